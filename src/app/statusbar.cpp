/*
 * Sets up the status bar with a position label of at least 300 pixels and a live label that takes
 * the remaining width; the show methods set text only when it differs, sparing a relayout on mouse
 * moves that leave the text the same.
 */
#include "app/statusbar.h"

#include <QLabel>

namespace pm {

MeasureStatusBar::MeasureStatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("StatusBar1"));
    setSizeGripEnabled(true);
    position = new QLabel(this);
    position->setObjectName(QStringLiteral("PositionLabel"));
    position->setProperty("untranslated", true); // numbers, set as the mouse moves
    position->setMinimumWidth(300);
    live = new QLabel(this);
    live->setObjectName(QStringLiteral("LiveLabel"));
    live->setProperty("untranslated", true);
    addWidget(position);
    addWidget(live, 1);
}

void MeasureStatusBar::showPosition(const QString& text) {
    if (position->text() != text)
        position->setText(text);
}

void MeasureStatusBar::showLive(const QString& text) {
    if (live->text() != text)
        live->setText(text);
}

} // namespace pm
