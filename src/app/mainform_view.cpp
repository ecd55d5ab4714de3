// Main window: the view commands, the links between the results list and the drawing, the
// status bar and the magnifier.
#include "app/magnifier.h"
#include "app/mainform.h"
#include "app/qtext.h"
#include "app/resultspanel.h"
#include "app/statusbar.h"
#include "app/widgets.h"
#include "drawing/navigation.h"
#include "interaction/livemeasure.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QWheelEvent>

namespace pm {

void TMainForm::buildViewMenu() {
    // "Ansicht" goes between "Einstellungen" and "Maßstab".
    auto* menu = new QMenu(QStringLiteral("Ansicht"), menuBar());
    menu->setObjectName(QStringLiteral("Ansicht1"));
    QAction* before = nullptr;
    for (QAction* a : menuBar()->actions())
        if (a->text() == QStringLiteral("Maßstab"))
            before = a;
    menuBar()->insertMenu(before, menu);
    struct Item {
        const char* name;
        const char* caption;
        QList<QKeySequence> keys;
        void (TMainForm::*handler)();
    };
    const Item items[] = {
        {"GanzesBild1",
         "Ganzes Bild",
         {QKeySequence(Qt::CTRL | Qt::Key_0)},
         &TMainForm::GanzesBild1Click},
        {"Breiteanpassen1", "Breite anpassen", {}, &TMainForm::Breiteanpassen1Click},
        {"Vergroessern1",
         "Vergrößern",
         {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal), QKeySequence::ZoomIn},
         &TMainForm::Vergroessern1Click},
        {"Verkleinern1",
         "Verkleinern",
         {QKeySequence(Qt::Key_Minus), QKeySequence::ZoomOut},
         &TMainForm::Verkleinern1Click},
    };
    for (const Item& item : items) {
        QAction* a = menu->addAction(QString::fromUtf8(item.caption));
        a->setObjectName(QLatin1String(item.name));
        a->setShortcuts(item.keys);
        actions_.insert(a->objectName(), a);
        connect(a, &QAction::triggered, this, item.handler);
    }
    menu->addSeparator();
    QAction* lupe = menu->addAction(QStringLiteral("Lupe"));
    lupe->setObjectName(QStringLiteral("Lupe1"));
    lupe->setCheckable(true);
    actions_.insert(lupe->objectName(), lupe);
    connect(lupe, &QAction::triggered, this, &TMainForm::Lupe1Click);
}

void TMainForm::setView(int z, int h, int v) {
    donotpaintnow = true;
    ScrollBar1->setValue(h);
    ScrollBar2->setValue(v);
    donotpaintnow = false;
    if (zoomed->value() != z) {
        const QSignalBlocker block(zoomed);
        zoomed->setValue(z);
    }
    PaintBox1Paint();
}

void TMainForm::GanzesBild1Click() {
    const int pw = dibwidth(doc_->di), ph = dibheight(doc_->di);
    const int w = PaintBox1->width(), h = PaintBox1->height();
    const int z = fitZoom(pw, ph, w, h, false);
    // Centred in the drawing area.
    const View v{z, 0, 0};
    setView(z, int((v.size(pw) - w) / 2), int((v.size(ph) - h) / 2));
}

void TMainForm::Breiteanpassen1Click() {
    const int z = fitZoom(dibwidth(doc_->di), dibheight(doc_->di), PaintBox1->width(),
                          PaintBox1->height(), true);
    // The picture row at the top of the area stays there.
    setView(z, 0, int(R(double(ScrollBar2->value()) * z / zoomed->value())));
}

namespace {
// Keys zoom about the mouse when it is over the drawing area, else about its middle.
QPoint zoomCentre(const QWidget* area) {
    const QPoint m = area->mapFromGlobal(QCursor::pos());
    return area->rect().contains(m) ? m : area->rect().center();
}
} // namespace

void TMainForm::Vergroessern1Click() {
    const QPoint c = zoomCentre(PaintBox1);
    zoomAt(1, c.x(), c.y());
}

void TMainForm::Verkleinern1Click() {
    const QPoint c = zoomCentre(PaintBox1);
    zoomAt(-1, c.x(), c.y());
}

void TMainForm::zoomAt(int notches, int X, int Y) {
    View v = currentView();
    v.forExport = false;
    const int z = zoomStep(v.z, notches);
    if (z == v.z)
        return;
    const ScrollPos s = zoomAbout(v, z, X, Y);
    setView(z, s.h, s.v);
}

void TMainForm::zoomWheel(QWheelEvent& event) {
    event.accept();
    const int notches = zoomNotches_.add(event.angleDelta().y());
    if (notches == 0)
        return;
    const QPoint m = PaintBox1->mapFromGlobal(event.globalPosition().toPoint());
    const QPoint c = PaintBox1->rect().contains(m) ? m : PaintBox1->rect().center();
    zoomAt(notches, c.x(), c.y());
}

bool TMainForm::edgeScrolling() const {
    return edgeTimer_ && edgeTimer_->isActive();
}

void TMainForm::edgeScroll(int X, int Y, bool buttonHeld) {
    if (!edgeTimer_) {
        edgeTimer_ = new QTimer(this);
        edgeTimer_->setInterval(40);
        connect(edgeTimer_, &QTimer::timeout, this, &TMainForm::edgeScrollTick);
    }
    edgeMouse_ = {X, Y};
    const Interaction& ia = *interaction_;
    const ScrollPos step = edgeScrollStep(X, Y, PaintBox1->width(), PaintBox1->height());
    if (buttonHeld && (ia.dragpoint || ia.inmove) && (step.h || step.v)) {
        if (!edgeTimer_->isActive())
            edgeTimer_->start();
    } else {
        edgeTimer_->stop();
    }
}

void TMainForm::edgeScrollTick() {
    Interaction& ia = *interaction_;
    const ScrollPos step =
        edgeScrollStep(edgeMouse_.x(), edgeMouse_.y(), PaintBox1->width(), PaintBox1->height());
    const int h0 = ScrollBar1->value(), v0 = ScrollBar2->value();
    if (ia.dragpoint || ia.inmove) {
        donotpaintnow = true;
        ScrollBar1->setValue(h0 + step.h);
        ScrollBar2->setValue(v0 + step.v);
        donotpaintnow = false;
    }
    const int dh = ScrollBar1->value() - h0, dv = ScrollBar2->value() - v0;
    if (dh == 0 && dv == 0) { // at the end of the range, or the drag is over
        if (edgeTimer_)
            edgeTimer_->stop();
        return;
    }
    // The dragged point or element stays under the mouse while the view moves on.
    if (ia.inmove) {
        ia.movex -= dh;
        ia.movey -= dv;
    }
    interaction_->PaintBox1MouseMove(edgeMouse_.x(), edgeMouse_.y(), true);
    updateStatus(edgeMouse_.x(), edgeMouse_.y());
}

void TMainForm::Lupe1Click() {
    magnifier->setAlwaysOn(checked(QStringLiteral("Lupe1")));
}

void TMainForm::overlayChanged() {
    // The frame on screen is current: only the overlay is drawn anew.
    if (!bit_.isNull() && bit_.size() == PaintBox1->size())
        frameFresh_ = true;
    PaintBox1->update();
}

void TMainForm::showElement(int i) {
    if (i < 0 || i >= doc_->elemente.count())
        return;
    Pt min, max;
    if (!elementBounds(doc_->elemente.at(i), min, max))
        return;
    View v = currentView();
    v.forExport = false;
    if (const auto s = scrollToShow(v, PaintBox1->width(), PaintBox1->height(), min, max)) {
        donotpaintnow = true;
        ScrollBar1->setValue(s->h);
        ScrollBar2->setValue(s->v);
        donotpaintnow = false;
    }
}

void TMainForm::selectFromList(const std::vector<int>& elements) {
    ElementList& list = doc_->elemente;
    list.unselectall();
    for (int e : elements)
        if (e >= 0 && e < list.count())
            list.at(e).selected = true;
    // A recording point that makes no step: an undo later brings back this selection, not the
    // one of the last change.
    record(u"");
    if (!elements.empty())
        showElement(elements.front());
    PaintBox1Paint();
}

void TMainForm::editLabelFromList(int element) {
    if (element < 0 || element >= doc_->elemente.count())
        return;
    selectFromList({element});
    Beschreibungbearbeiten1Click();
}

void TMainForm::contextMenu(const std::vector<MenuChoice>& items, int X, int Y,
                            std::function<void(int)> chosen) {
    // A popup that answers when an entry is triggered: the mouse handler returns at once, as
    // after any other press.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (std::size_t i = 0; i < items.size(); ++i) {
        QAction* a = menu->addAction(qs(trUi(items[i].text)));
        a->setEnabled(items[i].enabled);
        connect(a, &QAction::triggered, this, [chosen, i] { chosen(int(i)); });
    }
    menu->popup(PaintBox1->mapToGlobal(QPoint(X, Y)));
}

std::u16string TMainForm::trUi(std::u16string_view german) {
    if (translator_.language() == 0)
        return std::u16string(german);
    return translator_.TranslateText(german);
}

void TMainForm::updateStatus(int X, int Y) {
    View v = currentView();
    v.forExport = false;
    const Interaction& ia = *interaction_;
    StatusBar1->showPosition(
        qs(positionText(v.toPicture(X, Y), doc_->scale, translator_.GetMessageText(3))));
    const ElementList& list = doc_->elemente;
    const Telemente* last = list.count() > 0 ? &list.at(list.count() - 1) : nullptr;
    const LiveMeasure m = liveMeasure(tool(), ia.inlinie, ia.lastnr, {ia.startx, ia.starty},
                                      {ia.tempx, ia.tempy}, last, doc_->scale);
    StatusBar1->showLive(
        qs(liveText(m, doc_->scale.einh, [this](std::u16string_view t) { return trUi(t); })));
}

} // namespace pm
