#pragma once
// The status bar: the mouse position in picture pixels and in the calibrated unit, and while an
// element is being drawn its live length, angle or area.

#include <QStatusBar>

class QLabel;

namespace pm {

class MeasureStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit MeasureStatusBar(QWidget* parent = nullptr);
    void showPosition(const QString& text);
    void showLive(const QString& text);
    QLabel* position;
    QLabel* live;
};

} // namespace pm
