/*
 * Tracks whether the pointer is inside the drawing area, whether Shift is down and where the mouse
 * is. It does so through event filters on the area and on the whole application. visible()
 * combines this state with the always-on option and the tool callback. update() calls the changed
 * callback only when visibility flips, or when the mouse moves while the magnifier shows. The
 * owner then repaints and calls paint(), which enlarges the frame around the mouse into a box in a
 * corner.
 */
#include "app/magnifier.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

namespace pm {

Magnifier::Magnifier(QWidget* area, std::function<bool()> toolWantsIt,
                     std::function<void()> changed, QObject* parent)
    : QObject(parent), area_(area), toolWantsIt_(std::move(toolWantsIt)),
      changed_(std::move(changed)) {
    area_->installEventFilter(this);
    // The application-wide filter sees Shift key events whichever widget has the focus; the
    // destructor removes it again.
    qApp->installEventFilter(this);
}

Magnifier::~Magnifier() {
    qApp->removeEventFilter(this);
}

void Magnifier::setAlwaysOn(bool on) {
    const bool before = visible();
    alwaysOn_ = on;
    if (visible() != before)
        changed_();
}

bool Magnifier::visible() const {
    // The tool callback is asked on each call rather than stored, so a tool change counts at the
    // next update or paint.
    return inside_ && (shift_ || alwaysOn_) && toolWantsIt_();
}

QRect Magnifier::placement(QSize area, QPoint mouse) {
    // Example: the box covers (6,6) to (181,181). Grown by the margin it covers 0..187, so a mouse
    // at (100,50) moves the box to the right. In an area 900 wide it then starts at 718, leaving 6
    // pixels on the right.
    const int margin = 6;
    QRect r(margin, margin, kSize, kSize);
    if (r.adjusted(-margin, -margin, margin, margin).contains(mouse))
        r.moveLeft(area.width() - kSize - margin);
    return r;
}

void Magnifier::update(bool shift, bool inside, QPoint mouse) {
    const bool was = visible();
    const QPoint before = mouse_;
    shift_ = shift;
    inside_ = inside;
    mouse_ = mouse;
    // A mouse move while the magnifier is hidden asks for no redraw.
    if (was != visible() || (visible() && before != mouse_))
        changed_();
}

bool Magnifier::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        if (watched == area_) {
            const auto* m = static_cast<QMouseEvent*>(event);
            // Every move reads the Shift state from the event itself, so a Shift change that the
            // key events missed is corrected here.
            update(m->modifiers() & Qt::ShiftModifier, true, m->position().toPoint());
        }
        break;
    case QEvent::Enter:
        // Entering carries no position in this filter, so the cursor's global position is mapped
        // into the area.
        if (watched == area_)
            update(shift_, true, area_->mapFromGlobal(QCursor::pos()));
        break;
    case QEvent::Leave:
        // Leaving keeps the last position; only the inside flag changes.
        if (watched == area_)
            update(shift_, false, mouse_);
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* k = static_cast<QKeyEvent*>(event);
        // Auto-repeated presses are skipped: they would only repeat the state Shift already has.
        if (k->key() == Qt::Key_Shift && !k->isAutoRepeat())
            update(event->type() == QEvent::KeyPress, inside_, mouse_);
        break;
    }
    case QEvent::ApplicationDeactivate:
        // A Shift release made while another application is active cannot reach this filter, so
        // deactivation counts as releasing Shift.
        update(false, inside_, mouse_);
        break;
    default:
        break;
    }
    // The base filter's result is returned, so every watched object still receives its events.
    return QObject::eventFilter(watched, event);
}

void Magnifier::paint(QPainter& p, const QImage& frame) const {
    if (!visible() || frame.isNull())
        return;
    const QRect target = placement(area_->size(), mouse_);
    // 176 / 4 gives 44 frame pixels across.
    const int span = kSize / kFactor; // frame pixels shown
    // Example: with the mouse at (100,100) the source square starts at (78,78) and is 44 pixels
    // wide.
    const QRect source(mouse_.x() - span / 2, mouse_.y() - span / 2, span, span);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.fillRect(target, Qt::white);
    // Each frame pixel becomes a 4 x 4 block; outside the frame stays white.
    const QRect inside = source.intersected(frame.rect());
    // Near the frame's edge only the overlap is drawn, offset in the box. Example: with the mouse
    // at (10,10) the source starts at (-12,-12) and the overlap is 32 x 32. It is drawn 48 pixels
    // in from the box's corner, 128 pixels wide.
    if (!inside.isEmpty()) {
        const QRect to(target.topLeft() + (inside.topLeft() - source.topLeft()) * kFactor,
                       inside.size() * kFactor);
        p.drawImage(to, frame, inside);
    }
    // The crosshair marks the pixel under the mouse and leaves it visible.
    const QPoint block = target.topLeft() + (mouse_ - source.topLeft()) * kFactor;
    // Centre of the mouse pixel's 4 x 4 block; with the source at 78 and the mouse at 100 the
    // block starts 88 pixels into the box.
    const int cx = block.x() + kFactor / 2, cy = block.y() + kFactor / 2;
    const int gap = kFactor;
    // A 3-pixel white line is drawn first and a 1-pixel black one over it, so the crosshair shows
    // on dark and light pictures. The lines stop a gap of kFactor short of the block.
    for (const auto& [color, width] : {std::pair{QColor(Qt::white), 3}, {QColor(Qt::black), 1}}) {
        p.setPen(QPen(color, width));
        p.drawLine(target.left(), cy, block.x() - gap, cy);
        p.drawLine(block.x() + kFactor + gap - 1, cy, target.right(), cy);
        p.drawLine(cx, target.top(), cx, block.y() - gap);
        p.drawLine(cx, block.y() + kFactor + gap - 1, cx, target.bottom());
    }
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(block.x() - 1, block.y() - 1, kFactor + 1, kFactor + 1);
    p.drawRect(target.adjusted(0, 0, -1, -1));
    p.restore();
}

} // namespace pm
