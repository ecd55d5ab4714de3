// "Glatte Darstellung" in the window: in the menu "Einstellungen", off at first, kept with the
// settings, and a thin plan line at fit zoom shown with it on, lost with it off as described.
#include "acquire/rasterio.h"
#include "app/mainform.h"
#include "support/appconfig.h"
#include "support/fakes.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pm {
namespace {

// A fresh configuration shows the action checkable and unchecked, in the same menu as the font
// action; once checked, a second window built from the same config starts with it checked.
TEST(SmoothPicture, InTheSettingsMenuOffAtFirstAndKept) {
    QTemporaryDir dir;
    test::FakeMessages msgs;
    AppConfig config = test::isolatedConfig(dir);
    config.messages = &msgs;
    {
        // The first window is destroyed at the end of this block, so the second one is created
        // only after it has gone and reads the stored state.
        TMainForm form(config);
        form.show();
        QAction* smooth = form.action(QStringLiteral("GlatteDarstellung1"));
        ASSERT_NE(smooth, nullptr);
        EXPECT_TRUE(smooth->isCheckable());
        EXPECT_FALSE(smooth->isChecked());
        const auto menus = form.menuBar()->findChildren<QMenu*>();
        // The settings menu is taken to be whichever menu-bar child holds the smooth action.
        const auto settings = std::find_if(menus.begin(), menus.end(),
                                           [&](QMenu* m) { return m->actions().contains(smooth); });
        ASSERT_NE(settings, menus.end());
        EXPECT_TRUE((*settings)->actions().contains(form.action(QStringLiteral("Schriftart1"))));
        smooth->trigger();
        EXPECT_TRUE(smooth->isChecked());
    }
    TMainForm again(config);
    again.show();
    EXPECT_TRUE(again.action(QStringLiteral("GlatteDarstellung1"))->isChecked());
}

TEST(SmoothPicture, AThinLineStaysInTheWindowAtFitZoom) {
    QTemporaryDir dir;
    test::FakeMessages msgs;
    AppConfig config = test::isolatedConfig(dir);
    config.messages = &msgs;
    TMainForm form(config);
    form.show();
    dib plan;
    // A 3000 x 3000 white 24-bit picture with a single black row; the memset over bytew per row
    // also whites out any row padding.
    newdib(plan, 3000, 3000, 24, nullptr, 0);
    std::memset(plan.poi, 255, std::size_t(plan.bytew) * 3000);
    std::memset(dibRowFromTop(plan, 1501), 0, 3 * 3000); // one black row
    form.document().replacePicture(plan);
    // At zoom 27 the 3000 rows become about 810 on screen, roughly one row in 3.7.
    form.zoomed->setValue(27);
    // Repaints and returns the smallest blue value in the first 500 columns; 255 means nothing
    // dark was drawn.
    auto darkest = [&] {
        form.PaintBox1Paint();
        int low = 255;
        const QImage& bit = form.bit();
        for (int y = 0; y < bit.height(); ++y)
            for (int x = 0; x < std::min(bit.width(), 500); ++x)
                low = std::min(low, qBlue(bit.pixel(x, y)));
        return low;
    };
    EXPECT_EQ(darkest(), 255) << "drawn as described, the row falls between the rows taken";
    form.action(QStringLiteral("GlatteDarstellung1"))->trigger();
    // With smoothing the black row is blended into what is shown, so some pixel drops below 224.
    EXPECT_LT(darkest(), 224);
    form.action(QStringLiteral("GlatteDarstellung1"))->trigger();
    EXPECT_EQ(darkest(), 255);
}

} // namespace
} // namespace pm
