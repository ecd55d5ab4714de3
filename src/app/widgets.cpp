/*
 * Supplies small widgets and helpers for the program's forms. A paint surface hands painting and
 * mouse events to callbacks set by its owner, and a color swatch reports presses. Tool icons are
 * vector drawings on a 24 by 24 grid, and a helper adds a shared OK and Cancel row. drawIcon
 * paints the icons through an icon engine that scales the grid to the requested rectangle, so they
 * come out sharp at any size. The callbacks are plain function members, and an empty one makes its
 * event do nothing.
 */
#include "app/widgets.h"

#include <cmath>

#include <QBoxLayout>
#include <QDialog>
#include <QIconEngine>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace pm {

PaintBox::PaintBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PaintBox1"));
    // Every pixel is drawn by the repaint: no background erase, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // A click takes the keyboard from the zoom field, so that Delete reaches "Löschen".
    setFocusPolicy(Qt::ClickFocus);
}

// onPaint gets a painter already open on the widget. Because the background is not erased, the
// callback has to cover every pixel.
void PaintBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (onPaint)
        onPaint(p);
}

namespace {
int buttonCode(Qt::MouseButton b) {
    // Right is 2, middle is 1, and left and every other button are 0, so a side button reports the
    // same as a left click.
    return b == Qt::RightButton ? 2 : b == Qt::MiddleButton ? 1 : 0;
}
} // namespace

void PaintBox::mousePressEvent(QMouseEvent* event) {
    if (onMouseDown)
        onMouseDown(buttonCode(event->button()), event->position().toPoint().x(),
                    event->position().toPoint().y());
}

// A double click is a second press, as every click counts.
void PaintBox::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void PaintBox::mouseMoveEvent(QMouseEvent* event) {
    // The third argument is true while any button is held, which tells a drag from a plain move.
    if (onMouseMove)
        onMouseMove(event->position().toPoint().x(), event->position().toPoint().y(),
                    event->buttons() != Qt::NoButton);
}

// On release, event->button() is the button that was let go.
void PaintBox::mouseReleaseEvent(QMouseEvent* event) {
    if (onMouseUp)
        onMouseUp(buttonCode(event->button()), event->position().toPoint().x(),
                  event->position().toPoint().y());
}

ColorSwatch::ColorSwatch(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("Shape1"));
    setFixedSize(40, 22);
    setCursor(Qt::PointingHandCursor);
}

void ColorSwatch::setColor(const QColor& c) {
    color_ = c;
    // update schedules a repaint with the new color.
    update();
}

void ColorSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), color_);
    p.setPen(Qt::black);
    // The rectangle is shrunk by one pixel at the right and bottom so that the one-pixel outline
    // lies inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ColorSwatch::mousePressEvent(QMouseEvent* event) {
    // Left and right presses both emit pressed; the middle button is ignored.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        emit pressed();
}

namespace {

void arrowHead(QPainter& p, QPointF tip, QPointF from) {
    // u is the unit vector from from to tip, and n is its normal. The head is a triangle reaching
    // 5 back from the tip and 2.5 to each side: a tip at (21,12) coming from (3,12) gives corners
    // (16,14.5) and (16,9.5).
    const QPointF d = tip - from;
    const double len = std::hypot(d.x(), d.y());
    const QPointF u = d / len, n(-u.y(), u.x());
    QPolygonF head;
    head << tip << tip - u * 5 + n * 2.5 << tip - u * 5 - n * 2.5;
    p.drawPolygon(head);
}

// Draws an icon on a 24 x 24 grid.
void drawIcon(QPainter& p, ToolIcon kind) {
    // All coordinates below are grid units; DrawnIconEngine scales them.
    const QColor ink(0x20, 0x30, 0x50), accent(0xD0, 0x20, 0x20);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (kind) {
    case ToolIcon::Zeiger: {
        QPolygonF arrow;
        arrow << QPointF(6, 3) << QPointF(6, 19) << QPointF(10, 15) << QPointF(13, 21)
              << QPointF(15.5, 20) << QPointF(12.5, 14) << QPointF(18, 14);
        p.setBrush(Qt::white);
        p.drawPolygon(arrow);
        break;
    }
    case ToolIcon::Hand: {
        p.setBrush(QColor(0xF4, 0xD8, 0xB0));
        QPainterPath hand;
        hand.addRoundedRect(QRectF(6, 11, 12, 10), 3, 3);
        p.drawPath(hand);
        for (int i = 0; i < 4; ++i)
            p.drawRoundedRect(QRectF(6.5 + i * 3, 4 + (i == 0 || i == 3 ? 2 : 0), 2.6, 9), 1.3,
                              1.3);
        break;
    }
    case ToolIcon::Dimension:
    case ToolIcon::Schraeg:
    case ToolIcon::Massstab: {
        const bool slanted = kind == ToolIcon::Schraeg;
        // Schraeg slopes from bottom left to top right, while the other two lie level at y 12;
        // both ends get arrowheads.
        const QPointF a(3, slanted ? 19 : 12), b(21, slanted ? 5 : 12);
        p.setBrush(ink);
        p.drawLine(a, b);
        arrowHead(p, a, b);
        arrowHead(p, b, a);
        if (slanted) {
            p.setPen(QPen(accent, 1.4));
            p.drawLine(QPointF(3, 21), QPointF(21, 21));
            // Qt arcs are measured in sixteenths of a degree, so 40 * 16 gives a 40 degree arc
            // rising from the baseline.
            p.drawArc(QRectF(-3, 15, 12, 12), 0, 40 * 16);
        } else if (kind == ToolIcon::Massstab) {
            p.setPen(QPen(accent, 1.4));
            // Five ticks stand 4.5 apart from x 3 to x 21; the even ones run down to 21 and the
            // odd ones stop at 19.
            for (int i = 0; i <= 4; ++i)
                p.drawLine(QPointF(3 + i * 4.5, 17), QPointF(3 + i * 4.5, i % 2 ? 19 : 21));
            p.drawLine(QPointF(3, 17), QPointF(21, 17));
        } else {
            p.drawLine(QPointF(3, 7), QPointF(3, 17));
            p.drawLine(QPointF(21, 7), QPointF(21, 17));
        }
        break;
    }
    case ToolIcon::Strecke: {
        QPolygonF path;
        path << QPointF(3, 19) << QPointF(9, 8) << QPointF(15, 15) << QPointF(21, 4);
        p.drawPolyline(path);
        p.setBrush(accent);
        p.setPen(Qt::NoPen);
        for (const QPointF& pt : path)
            p.drawEllipse(pt, 1.8, 1.8);
        break;
    }
    case ToolIcon::Polygon: {
        QPolygonF poly;
        poly << QPointF(4, 18) << QPointF(7, 5) << QPointF(17, 3) << QPointF(21, 14)
             << QPointF(12, 21);
        p.setBrush(QColor(0xD0, 0x20, 0x20, 60));
        p.drawPolygon(poly);
        break;
    }
    case ToolIcon::Rect:
        p.setBrush(QColor(0xD0, 0x20, 0x20, 60));
        p.drawRect(QRectF(3.5, 6.5, 17, 11));
        break;
    case ToolIcon::Circle:
        p.setBrush(QColor(0xD0, 0x20, 0x20, 60));
        p.drawEllipse(QRectF(2.5, 6, 19, 12));
        break;
    case ToolIcon::Text: {
        QFont f(QStringLiteral("DejaVu Serif"));
        f.setPixelSize(18);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("T"));
        break;
    }
    case ToolIcon::Winkel: {
        // Two arms from a vertex and the arc between them.
        const QPointF vertex(4, 19);
        p.drawLine(vertex, QPointF(21, 19));
        p.drawLine(vertex, QPointF(15, 4));
        p.setPen(QPen(accent, 1.6, Qt::SolidLine, Qt::RoundCap));
        const double r = 9;
        // atan2(15, 11) is about 53.7 degrees, the slope of the upper arm, since y grows downward
        // and the rise is 19 - 4. Times 16 this gives about 859 sixteenths for drawArc, counted
        // counterclockwise from the lower arm.
        const double arm = std::atan2(19.0 - 4.0, 15.0 - 4.0) * 180.0 / 3.14159265358979;
        p.drawArc(QRectF(vertex.x() - r, vertex.y() - r, 2 * r, 2 * r), 0, int(arm * 16));
        break;
    }
    case ToolIcon::Anzahl: {
        // Numbered rings, as the count draws its markers.
        const QPointF rings[] = {{6.5, 16.5}, {12, 7}, {18, 15.5}};
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(6);
        f.setBold(true);
        p.setFont(f);
        int n = 1;
        for (const QPointF& c : rings) {
            p.setPen(QPen(accent, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, 4, 4);
            p.setPen(ink);
            // n numbers the three rings 1 to 3.
            p.drawText(QRectF(c.x() - 4, c.y() - 4, 8, 8), Qt::AlignCenter, QString::number(n++));
        }
        break;
    }
    case ToolIcon::Open: {
        p.setBrush(QColor(0xF0, 0xC8, 0x50));
        QPolygonF folder;
        folder << QPointF(2, 6) << QPointF(9, 6) << QPointF(11, 8) << QPointF(21, 8)
               << QPointF(21, 19) << QPointF(2, 19);
        p.drawPolygon(folder);
        p.setBrush(QColor(0xF8, 0xE0, 0x90));
        QPolygonF flap;
        flap << QPointF(2, 19) << QPointF(6, 11) << QPointF(23, 11) << QPointF(21, 19);
        p.drawPolygon(flap);
        break;
    }
    }
}

class DrawnIconEngine : public QIconEngine {
public:
    explicit DrawnIconEngine(ToolIcon kind) : kind_(kind) {}
    void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        p->save();
        p->translate(rect.topLeft());
        // Maps the 24 by 24 grid onto rect: a 48 by 48 rect scales by 2, a 16 by 16 one by two
        // thirds. save and restore leave the caller's painter as it was.
        p->scale(rect.width() / 24.0, rect.height() / 24.0);
        if (mode == QIcon::Disabled)
            p->setOpacity(0.4);
        drawIcon(*p, kind_);
        p->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        // The transparent fill lets everything outside the drawing show through.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }
    // The clone keeps the kind, so a copied icon draws the same picture.
    QIconEngine* clone() const override { return new DrawnIconEngine(kind_); }

private:
    ToolIcon kind_;
};

} // namespace

QIcon toolIcon(ToolIcon kind) {
    // QIcon takes ownership of the engine.
    return QIcon(new DrawnIconEngine(kind));
}

// ok and cancel are out-parameters filled with the new buttons, both parented to the dialog. OK is
// the default button, so Enter accepts the dialog.
void addOkCancel(QDialog* dialog, QBoxLayout* box, QPushButton*& ok, QPushButton*& cancel) {
    ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("OkBtn"));
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Abbrechen"), dialog);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    box->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

} // namespace pm
