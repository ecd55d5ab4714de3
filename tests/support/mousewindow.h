#pragma once
// The real main window on the offscreen platform, with scripted dialogs and keyboard, driven
// by mouse events sent to its drawing area.

#include "app/mainform.h"
#include "app/widgets.h"
#include "support/appconfig.h"
#include "support/fakes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace pm::test {

class MouseWindow : public testing::Test {
protected:
    void SetUp() override {
        config = isolatedConfig(dir);
        config.messages = &msgs;
        config.dialogs = &dialogs;
        config.keyboard = &keys;
        form = std::make_unique<TMainForm>(config);
        form->show();
    }
    // `held`: the buttons down after the event; by default the event's own button until it
    // is released.
    void send(QEvent::Type type, Qt::MouseButton b, int x, int y,
              std::optional<Qt::MouseButtons> held = std::nullopt) {
        const Qt::MouseButtons down = held                                 ? *held
                                      : type == QEvent::MouseButtonRelease ? Qt::NoButton
                                                                           : Qt::MouseButtons(b);
        QMouseEvent e(type, QPointF(x, y), form->PaintBox1->mapToGlobal(QPointF(x, y)), b, down,
                      Qt::NoModifier);
        QApplication::sendEvent(form->PaintBox1, &e);
    }
    void click(int x, int y, Qt::MouseButton b = Qt::LeftButton) {
        send(QEvent::MouseButtonPress, b, x, y);
        send(QEvent::MouseButtonRelease, b, x, y);
    }
    void move(int x, int y) { send(QEvent::MouseMove, Qt::NoButton, x, y); }
    void tool(const char* name) { form->findChild<QToolButton*>(QLatin1String(name))->click(); }
    ElementList& list() { return form->document().elemente; }

    QTemporaryDir dir;
    FakeMessages msgs;
    FakeDialogs dialogs;
    FakeKeyboard keys;
    AppConfig config;
    std::unique_ptr<TMainForm> form;
};

} // namespace pm::test
