// "Aus Zeichnungsmaßstab...": a plan calibrated from its scale and the picture's resolution.
#include "acquire/rasterio.h"
#include "app/drawingscaleform.h"
#include "app/mainform.h"
#include "model/units.h"
#include "support/appconfig.h"
#include "support/fakes.h"
#include "support/testpdf.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace pm {
namespace {

class DrawingScaleTest : public testing::Test {
protected:
    void SetUp() override {
        // The fakes are hooked into the config only after isolatedConfig builds it, so every form
        // made from this config reports its messages, file choices and dialogs to this fixture.
        config = test::isolatedConfig(dir);
        config.messages = &msgs;
        config.files = &files;
        config.dialogs = &dialogs;
    }
    std::unique_ptr<TMainForm> make() {
        // The form is shown before it is returned, since the tests trigger its actions and read
        // its widgets as a user would.
        auto form = std::make_unique<TMainForm>(config);
        form->show();
        return form;
    }
    // Page 2 of the test plan at 200 dpi.
    void openPlan(TMainForm& form) {
        const QString plan = dir.filePath(QStringLiteral("plan.pdf"));
        ASSERT_TRUE(test::writeTwoPagePdf(plan));
        // The fake page dialog answers page index 1, the second page, at 200 dpi.
        dialogs.pageTyped = {1, 200};
        form.LadeBild(plan);
        // 200 dpi is 200 / 0.0254 ≈ 7874 pixels per metre on both axes; every number in the
        // calibration checks below rests on this resolution.
        ASSERT_EQ(dibResolution(form.document().di), (PixelsPerMetre{7874, 7874}));
    }
    QTemporaryDir dir;
    test::FakeMessages msgs;
    test::FakeFiles files;
    test::FakeDialogs dialogs;
    AppConfig config;
};

TEST_F(DrawingScaleTest, OneToHundredAtTwoHundredDpiMeasuresTheWallInMetresAndCanBeUndone) {
    auto form = make();
    openPlan(*form);
    // A wall 40 mm long on the plan: 4 m in reality, 314.96 pixels at 200 dpi.
    Telemente* e = form->document().elemente.append();
    e->typ = typAbstand;
    e->x1 = 100;
    // One pixel at 200 dpi is 25.4 / 200 = 0.127 mm of paper, so 40 mm spans 40 / 0.127 = 4000 /
    // 12.7 ≈ 314.96 pixels.
    e->x2 = 100 + 4000 / 12.7;
    e->y1 = e->y2 = e->y3 = 300;
    // The wall is committed on its own, so the calibration becomes a separate history step and the
    // undo below steps back over it alone.
    form->document().history.commit(u"Abstand");
    const Scale before = form->document().scale;
    dialogs.drawingTyped.scale = "1 : 100";
    dialogs.drawingTyped.unit = u"m";
    form->action(QStringLiteral("AusZeichnungsmastab1"))->trigger();
    ASSERT_EQ(dialogs.drawingShown, 1);
    // The dialog is offered the picture's 200 dpi, a default of 1 : 100 and millimetres, whatever
    // the fake then answers.
    EXPECT_EQ(dialogs.drawingSeen.dpi, 200);
    EXPECT_EQ(dialogs.drawingSeen.scale, "1 : 100"); // the first time
    EXPECT_EQ(dialogs.drawingSeen.unit, u"mm");
    const Scale& s = form->document().scale;
    EXPECT_EQ(s.mas1, 1);
    // mas1 stays 1 while mas2 is the length of one pixel: 0.127 mm × 100 = 12.7 mm = 0.0127 m.
    EXPECT_NEAR(s.mas2, 0.0127, 1e-15);
    EXPECT_EQ(s.einh, u"m");
    EXPECT_NEAR(form->document().elemente.at(0).lang, 4.0, 1e-9); // the repaint's result
    EXPECT_TRUE(msgs.shown.empty());

    // The last scale and unit are offered again.
    dialogs.drawingOk = false;
    form->action(QStringLiteral("AusZeichnungsmastab1"))->trigger();
    EXPECT_EQ(dialogs.drawingSeen.scale, "1 : 100");
    EXPECT_EQ(dialogs.drawingSeen.unit, u"m");
    EXPECT_EQ(form->document().scale.einh, u"m"); // cancelled: unchanged

    // A calibration like any other: one step back.
    ASSERT_TRUE(form->document().history.undo());
    EXPECT_EQ(form->document().scale.mas2, before.mas2);
    EXPECT_EQ(form->document().scale.einh, before.einh);
    ASSERT_TRUE(form->document().history.redo());
    EXPECT_EQ(form->document().scale.einh, u"m");
}

TEST_F(DrawingScaleTest, WithoutOneResolutionItSaysWhyAndChangesNothing) {
    auto form = make();
    const struct {
        PixelsPerMetre ppm;
        const char* says;
    } cases[] = {{{}, "keine Auflösung"}, {{7874, 3937}, "waagerecht und senkrecht"}};
    for (const auto& c : cases) {
        // Cleared for each case, so the size check counts only this trigger's messages.
        msgs.shown.clear();
        setDibResolution(form->document().di, c.ppm);
        const Scale before = form->document().scale;
        form->action(QStringLiteral("AusZeichnungsmastab1"))->trigger();
        ASSERT_EQ(msgs.shown.size(), 1u);
        EXPECT_NE(msgs.shown[0].text.find(c.says), std::string::npos) << msgs.shown[0].text;
        // Still 0 after both cases: a refused resolution never opens the dialog.
        EXPECT_EQ(dialogs.drawingShown, 0);
        EXPECT_EQ(form->document().scale.einh, before.einh);
    }
}

TEST_F(DrawingScaleTest, TheDialogShowsWhatOnePixelWillMeasure) {
    TZeichnungsmassstabForm f;
    f.fill({200, "1 : 100", u"m"});
    EXPECT_EQ(f.ResolutionLabel->text(), QStringLiteral("200 dpi"));
    // Each row types a scale and a unit into the dialog's combo boxes. At 200 dpi one pixel is
    // 0.127 mm of paper, so 1:50 gives 6.35 mm = 0.635 cm, 2 : 1 halves it to 0.0635 mm, and 1 :
    // 100 gives 12.7 mm = 0.5 inch. A scale without a colon, or with 0 as its second number, shows
    // nothing.
    const struct {
        const char* scale;
        const char* unit;
        const char* shows; // empty: OK refused
    } cases[] = {
        {"1 : 100", "m", "1 Pixel = 0.0127 m"},
        {"1:50", "cm", "1 Pixel = 0.635 cm"},
        {"2 : 1", "mm", "1 Pixel = 0.0635 mm"},
        {"1 : 100", "Inch", "1 Pixel = 0.5 Inch"}, // 12.7 mm
        {"100", "m", ""},
        {"1 : 0", "m", ""},
    };
    for (const auto& c : cases) {
        f.ScaleEd->setCurrentText(QLatin1String(c.scale));
        f.UnitEd->setCurrentText(QLatin1String(c.unit));
        EXPECT_EQ(f.ResultLabel->text().toStdString(), c.shows) << c.scale;
        // `*c.shows != 0` is true just for a non-empty expected text, so OK must be enabled
        // exactly when a result is shown.
        EXPECT_EQ(f.OkBtn->isEnabled(), *c.shows != 0) << c.scale;
    }
    // current() hands back the last scale text as typed, even the refused "1 : 0", together with
    // the dpi set by fill.
    EXPECT_EQ(f.current().scale, "1 : 0");
    EXPECT_EQ(f.current().dpi, 200);
}

TEST_F(DrawingScaleTest, InEnglishTheUnitsAreTheEnglishLengths) {
    // The shipped translation table is copied into the test's directory before the form is made;
    // the checks below expect English action text, title and unit names.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PICMETRA_TRANSLATE_DAT),
                            dir.filePath(QStringLiteral("translate.dat"))));
    config.dialogs = nullptr; // the real dialog, driven through its controls
    auto form = make();
    // The translator's row count right after loading, compared with the count once the dialog has
    // been used.
    const int shipped = form->translator().rowCount();
    EXPECT_EQ(form->action(QStringLiteral("AusZeichnungsmastab1"))->text(),
              QStringLiteral("From drawing scale..."));
    TZeichnungsmassstabForm& f = *form->ZeichnungsmassstabForm;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("From drawing scale"));
    EXPECT_GE(f.UnitEd->findText(QStringLiteral("Feet")), 0);
    EXPECT_GE(f.UnitEd->findText(QStringLiteral("Nautical miles")), 0);
    setDibResolution(form->document().di, {7874, 7874}); // a plan at 200 dpi
    // trigger() returns only once the dialog has closed, so the user's choice is queued as a zero
    // timer. The timer runs inside the dialog's own event loop, picks Feet and clicks OK.
    QTimer::singleShot(0, &f, [&f] {
        f.UnitEd->setCurrentText(QStringLiteral("Feet"));
        f.OkBtn->click();
    });
    form->action(QStringLiteral("AusZeichnungsmastab1"))->trigger();
    EXPECT_EQ(form->document().scale.einh, u"Feet");
    // One pixel at 1 : 100 is 12.7 mm, and a foot is 304.8 mm.
    EXPECT_NEAR(form->document().scale.mas2, 12.7 / 304.8, 1e-15);
    // An unchanged row count is what this test takes as every text shown having been found in the
    // table.
    EXPECT_EQ(form->translator().rowCount(), shipped) << "a text the table does not hold";
}

// The DXF export of the calibrated plan for the workshop, through the window's DXF command.
TEST_F(DrawingScaleTest, DxfInRealUnitsNeedsTheCalibrationAndThenWritesMillimetres) {
    auto form = make();
    openPlan(*form);
    Telemente* e = form->document().elemente.append();
    e->typ = typLine;
    e->x1 = 100;
    e->x2 = 100 + 4000 / 12.7;
    e->y1 = e->y2 = 300;
    const QString dxf = dir.filePath(QStringLiteral("plan.dxf"));
    // The fake save dialog answers plan.dxf, and the export dialog answers with real units ticked.
    files.next = dxf.toStdString();
    dialogs.realUnitsTyped = true;
    // In pixels, not a length: said, and no file.
    form->action(QStringLiteral("LinienDXFfrCNCexportierenKreisbgenkeineSplines1"))->trigger();
    ASSERT_EQ(msgs.shown.size(), 1u);
    // Exactly one message, and the missing file below, show that the export stopped before
    // writing.
    EXPECT_EQ(msgs.shown[0].text, "Für echte Einheiten braucht die Zeichnung eine Kalibrierung in "
                                  "einer bekannten Längeneinheit.");
    EXPECT_FALSE(QFile::exists(dxf));

    dialogs.drawingTyped.scale = "1 : 100";
    dialogs.drawingTyped.unit = u"m";
    form->action(QStringLiteral("AusZeichnungsmastab1"))->trigger();
    form->action(QStringLiteral("LinienDXFfrCNCexportierenKreisbgenkeineSplines1"))->trigger();
    // Still one message in total: once calibrated, the export raises none.
    EXPECT_EQ(msgs.shown.size(), 1u);
    QFile f(dxf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // In DXF, $INSUNITS with group code 70 and value 4 declares millimetres. A pixel is 12.7 mm
    // here, so x = 100 × 12.7 = 1270 mm and the end is at 1270 + 4000 = 5270 mm. The y value is
    // 300 × 12.7 = 3810 mm, written negated.
    const QByteArray text = f.readAll();
    // The unit first, then the 4 m wall as 4000 mm from x = 1270 mm.
    EXPECT_TRUE(
        text.startsWith(" 0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$INSUNITS\r\n 70\r\n4\r\n"));
    EXPECT_TRUE(text.contains("10\r\n1270\r\n20\r\n-3810\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("10\r\n5270\r\n20\r\n-3810\r\n")) << text.toStdString();
    // The dialog starts from the last choice; unticked, the file is the plain one again.
    dialogs.realUnitsTyped = false;
    form->action(QStringLiteral("LinienDXFfrCNCexportierenKreisbgenkeineSplines1"))->trigger();
    // The dialog was offered the tick from the previous export, even though the fake now answers
    // unticked.
    EXPECT_TRUE(dialogs.realUnitsSeen);
    // Closing and reopening reads the rewritten file from its start.
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("$INSUNITS"));
}

} // namespace
} // namespace pm
