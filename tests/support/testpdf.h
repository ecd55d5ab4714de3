#pragma once
// A plan of two pages with known vector lines, written by Qt's PDF writer in points.

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

namespace pm::test {

// Page 1: A4 upright, a line 4 points thick at 144 points from the top, 72 to 360 points across.
// Page 2: A3 across, a blue frame 36 points in, a black square from 100 to 172 points, a red
// line down the whole page from (600, 0) to (640, 842).
inline bool writeTwoPagePdf(const QString& fileName) {
    QPdfWriter w(fileName);
    w.setResolution(72);
    w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter p;
    if (!p.begin(&w))
        return false;
    p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(72, 144, 360, 144);
    w.setPageLayout(QPageLayout(QPageSize(QPageSize::A3), QPageLayout::Landscape, QMarginsF()));
    w.newPage();
    p.setPen(QPen(Qt::blue, 3));
    p.drawRect(36, 36, 1190 - 72, 842 - 72);
    p.fillRect(QRectF(100, 100, 72, 72), Qt::black);
    p.setPen(QPen(Qt::red, 2));
    p.drawLine(600, 0, 640, 842);
    return p.end();
}

} // namespace pm::test
