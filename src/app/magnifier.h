#pragma once
// The magnifier: while a tool that places points is down and Shift is held (or "Lupe" is on), a
// 4x view of the mouse's neighbourhood with a crosshair stands in a corner of the drawing area.
// It is drawn over the presented frame, so a mouse move costs no repaint of the scene.

#include <QObject>
#include <QPoint>
#include <QRect>

#include <functional>

class QImage;
class QPainter;
class QWidget;

namespace pm {

class Magnifier : public QObject {
    Q_OBJECT
public:
    static constexpr int kFactor = 4;
    static constexpr int kSize = 176; // window pixels; 44 pixels of the frame around the mouse

    // `area` is the drawing area; `toolWantsIt` says whether the tool now down places points;
    // `changed` asks for the overlay to be drawn again.
    Magnifier(QWidget* area, std::function<bool()> toolWantsIt, std::function<void()> changed,
              QObject* parent = nullptr);
    ~Magnifier() override;

    void setAlwaysOn(bool on); // the menu option "Lupe"
    bool alwaysOn() const { return alwaysOn_; }
    bool visible() const;
    QPoint mouse() const { return mouse_; }
    // Where the magnifier stands: the top-left corner, or the top-right one while the mouse is
    // near the first.
    static QRect placement(QSize area, QPoint mouse);
    // Draws it over `frame` (the presented bitmap) when it is visible.
    void paint(QPainter& p, const QImage& frame) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update(bool shift, bool inside, QPoint mouse);
    QWidget* area_;
    std::function<bool()> toolWantsIt_;
    std::function<void()> changed_;
    bool alwaysOn_ = false;
    bool shift_ = false;
    bool inside_ = false;
    QPoint mouse_;
};

} // namespace pm
