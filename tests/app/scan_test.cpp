// Scanning through SANE's own test backend, set up in a configuration folder of the test's.
#include "acquire/rasterio.h"
#include "app/mainform.h"
#include "app/scansettingsform.h"
#include "app/widgets.h"
#include "support/appconfig.h"
#include "support/fakes.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace pm {
namespace {

class ScanTest : public testing::Test {
protected:
    // SANE reads its configuration once per process; each test runs in a process of its own.
    void configure(const QByteArray& dll, const QByteArray& testConf) {
        QFile d(dir.filePath(QStringLiteral("dll.conf")));
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        d.write(dll);
        d.close();
        QFile t(dir.filePath(QStringLiteral("test.conf")));
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write(testConf);
        t.close();
        setenv("SANE_CONFIG_DIR", dir.path().toLocal8Bit().constData(), 1);
        // The test backend keeps its read buffer when a scan is cancelled. Kept loaded after
        // SANE lets it go, its name stays known, and the leak checker's list of system leaks
        // can name it.
        dlopen("/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1", RTLD_NOW | RTLD_NODELETE);
        config = test::isolatedConfig(dir);
        config.messages = &msgs;
        config.dialogs = realDialogs ? nullptr : &dialogs;
        config.readScanOptions = [this](const std::string& device, ScanChoices& choices,
                                        ScanSettings& current, std::string& error) {
            gate.pass();
            return scanChoices(device, choices, current, error);
        };
        form = std::make_unique<TMainForm>(config);
        form->show();
    }
    void TearDown() override {
        gate.open(); // a read still held ends, so the window can go
        form.reset();
    }
    // Holds the reading of a device's options until the test lets it go, as a network scanner
    // that takes its time to answer.
    struct Gate {
        void pass() {
            std::unique_lock<std::mutex> lock(m);
            ++reads;
            cv.wait(lock, [this] { return opened; });
        }
        void open() {
            std::lock_guard<std::mutex> lock(m);
            opened = true;
            cv.notify_all();
        }
        void close() {
            std::lock_guard<std::mutex> lock(m);
            opened = false;
        }
        int count() {
            std::lock_guard<std::mutex> lock(m);
            return reads;
        }
        std::mutex m;
        std::condition_variable cv;
        bool opened = true;
        int reads = 0;
    } gate;
    bool realDialogs = false;
    void waitForScan() {
        QElapsedTimer t;
        t.start();
        while (form->scanRunning() && t.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_FALSE(form->scanRunning());
    }
    QTemporaryDir dir;
    test::FakeMessages msgs;
    test::FakeDialogs dialogs;
    AppConfig config;
    std::unique_ptr<TMainForm> form;
};

TEST_F(ScanTest, ColourScanBecomesTheTrueColourPictureKeepingElementsAndZoom) {
    configure("test\n", "mode Color\ntest-picture \"Color pattern\"\nresolution 50\n");
    Telemente* e = form->document().elemente.append();
    e->typ = typRechteck;
    e->x2 = 10;
    form->zoomed->setValue(150);
    form->action(QStringLiteral("Scannerwhlen1"))->trigger();
    ASSERT_FALSE(dialogs.scannersSeen.empty());
    EXPECT_NE(dialogs.scannersSeen[0].find("test:0"), std::string::npos);
    form->action(QStringLiteral("Scannen1"))->trigger();
    waitForScan();
    const dib& di = form->document().di;
    EXPECT_EQ(dibbitcount(di), 24);
    EXPECT_GT(dibwidth(di), 100); // 80 mm at 50 dpi
    EXPECT_NE(dibwidth(di), 320);
    // The colour pattern has colours, not just grey.
    bool coloured = false;
    for (int x = 0; x < dibwidth(di) && !coloured; ++x) {
        const std::uint32_t c = getcolor(di, x, dibheight(di) / 2);
        coloured = (c >> 16 & 0xFF) != (c & 0xFF);
    }
    EXPECT_TRUE(coloured);
    EXPECT_EQ(form->document().elemente.count(), 1);
    EXPECT_EQ(form->zoomed->value(), 150);
    EXPECT_TRUE(msgs.shown.empty());
}

TEST_F(ScanTest, LookingForScannersKeepsTheWindowGoingBehindABusyIndicator) {
    configure("test\n", "");
    // Posted before the search: handled while it goes on only when the window's events keep
    // flowing, after it when the search holds the window.
    struct During {
        bool ran = false, listShown = false, busyShown = false, painted = false;
    } during;
    QTimer::singleShot(0, form.get(), [&] {
        during.ran = true;
        during.listShown = !dialogs.scannersSeen.empty();
        auto* busy = form->findChild<QProgressDialog*>(QStringLiteral("ScannerSearch"));
        during.busyShown = busy && busy->isVisible() && busy->isModal();
        form->PaintBox1->repaint();
        during.painted = true;
    });
    form->action(QStringLiteral("Scannerwhlen1"))->trigger();
    EXPECT_TRUE(during.ran);
    EXPECT_FALSE(during.listShown); // it came before the list
    EXPECT_TRUE(during.busyShown);
    EXPECT_TRUE(during.painted);
    ASSERT_FALSE(dialogs.scannersSeen.empty());
    EXPECT_NE(dialogs.scannersSeen[0].find("test:0"), std::string::npos);
    EXPECT_EQ(form->findChild<QProgressDialog*>(QStringLiteral("ScannerSearch")), nullptr);
    EXPECT_FALSE(form->scanRunning());
}

TEST_F(ScanTest, GreyScanIsEightBits) {
    configure("test\n", "mode Gray\ntest-picture \"Grid\"\nresolution 50\n");
    form->action(QStringLiteral("Scannen1"))->trigger();
    waitForScan();
    EXPECT_EQ(dibbitcount(form->document().di), 8);
    // The resolution it was scanned at, in the picture header: round(50 / 0.0254).
    EXPECT_EQ(dibResolution(form->document().di), (PixelsPerMetre{1969, 1969}));
}

// Another resolution: another header, and a picture of as many more pixels.
TEST_F(ScanTest, TheScansResolutionReachesThePictureHeader) {
    configure("test\n", "mode Gray\ntest-picture \"Grid\"\nresolution 100\n");
    form->action(QStringLiteral("Scannen1"))->trigger();
    waitForScan();
    EXPECT_EQ(dibResolution(form->document().di), (PixelsPerMetre{3937, 3937}));
    // The test device's page is 8 cm across at 50 dpi 157 pixels: twice that at 100 dpi.
    EXPECT_NEAR(dibwidth(form->document().di), 2 * 157, 2);
}

TEST_F(ScanTest, AScannedPictureIsOneStepThatUndoTakesBack) {
    configure("test\n", "mode Gray\nresolution 50\n");
    form->action(QStringLiteral("Scannerwhlen1"))->trigger();
    form->action(QStringLiteral("Scannen1"))->trigger();
    waitForScan();
    const int scanned = dibwidth(form->document().di);
    ASSERT_NE(scanned, 320);
    EXPECT_EQ(form->action(QStringLiteral("Rckgngig1"))->text(),
              QStringLiteral("Rückgängig: Scannen"));
    form->action(QStringLiteral("Rckgngig1"))->trigger();
    EXPECT_EQ(dibwidth(form->document().di), 320);
    form->action(QStringLiteral("Wiederholen1"))->trigger();
    EXPECT_EQ(dibwidth(form->document().di), scanned);
}

TEST_F(ScanTest, CancelledScanLeavesTheDocumentAlone) {
    // A large scan (about 50 MB at 1200 dots per inch), so that the cancel arrives in time.
    configure("test\n", "mode Color\nresolution 1200\n");
    form->action(QStringLiteral("Scannen1"))->trigger();
    ASSERT_TRUE(form->scanRunning());
    QApplication::processEvents();
    auto* progress = form->findChild<QProgressDialog*>(QStringLiteral("ScanProgress"));
    ASSERT_NE(progress, nullptr);
    emit progress->canceled(); // what its Cancel button does
    waitForScan();
    EXPECT_EQ(dibwidth(form->document().di), 320);
    EXPECT_TRUE(msgs.shown.empty());
}

TEST_F(ScanTest, NoScannerSaysSo) {
    configure("", "");
    form->action(QStringLiteral("Scannen1"))->trigger();
    EXPECT_FALSE(form->scanRunning());
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text, "Es wurde kein Scanner gefunden.");
    form->action(QStringLiteral("Scannerwhlen1"))->trigger();
    EXPECT_EQ(msgs.shown.size(), 2u);
    EXPECT_EQ(dibwidth(form->document().di), 320);
}

TEST_F(ScanTest, TokenWithoutPictureChangesNothing) {
    configure("", "");
    ScanReadyEvent nothing(12345);
    QApplication::sendEvent(form.get(), &nothing);
    QApplication::processEvents();
    EXPECT_EQ(dibwidth(form->document().di), 320);
    EXPECT_TRUE(msgs.shown.empty());
}

// The device's options are read on the scanning thread: the settings dialog opens at once and
// shows that it is busy, the window goes on, and the options fill the dialog when they come.
TEST_F(ScanTest, TheSettingsDialogIsBusyWhileTheOptionsAreReadAndTheWindowGoesOn) {
    realDialogs = true;
    configure("test\n", "mode Gray\ntest-picture \"Grid\"\nresolution 50\n");
    QSettings(config.settingsFile, QSettings::IniFormat)
        .setValue(QStringLiteral("Scanner/Device"), QStringLiteral("test:0"));
    gate.close();
    struct Seen {
        bool open = false, busy = false, held = false, painted = false, filled = false;
        QStringList modes;
        QString dpi;
    } seen;
    QTimer::singleShot(0, form.get(), [&] {
        auto* d = form->findChild<TScanSettingsForm*>();
        if (!d)
            return;
        seen.open = d->isVisible();
        seen.busy = d->busy() && d->BusyLabel->isVisibleTo(d) && d->BusyBar->isVisibleTo(d);
        seen.held = !d->OkBtn->isEnabled() && !d->ModeBox->isEnabled() && d->CancelBtn->isEnabled();
        form->PaintBox1->repaint(); // the window's thread is free
        seen.painted = true;
        gate.open();
        seen.filled = QTest::qWaitFor([&] { return !d->busy(); }, 20000);
        for (int i = 0; i < d->ModeBox->count(); ++i)
            seen.modes << d->ModeBox->itemData(i).toString();
        seen.dpi = d->DpiBox->currentText();
        if (d->OkBtn->isEnabled())
            d->OkBtn->click();
    });
    form->action(QStringLiteral("Scannen1"))->trigger();
    EXPECT_TRUE(seen.open);
    EXPECT_TRUE(seen.busy);
    EXPECT_TRUE(seen.held);
    EXPECT_TRUE(seen.painted);
    ASSERT_TRUE(seen.filled);
    EXPECT_EQ(seen.modes.join(QLatin1Char('|')), QStringLiteral("Gray|Color"));
    EXPECT_EQ(seen.dpi, QStringLiteral("50"));
    waitForScan();
    EXPECT_EQ(dibbitcount(form->document().di), 8);
    EXPECT_EQ(gate.count(), 1);
    EXPECT_TRUE(msgs.shown.empty());
}

// Cancel and the close box end the dialog at once, while the device has not answered yet. The
// next scan waits for that same answer instead of asking the device a second time; and a window
// that goes while a read is held neither waits for it nor hears of it afterwards.
TEST_F(ScanTest, TheBusySettingsDialogCanBeCancelledAndTheWindowClosedSafely) {
    realDialogs = true;
    configure("test\n", "mode Color\ntest-picture \"Color pattern\"\nresolution 50\n");
    QSettings(config.settingsFile, QSettings::IniFormat)
        .setValue(QStringLiteral("Scanner/Device"), QStringLiteral("test:0"));
    gate.close();
    auto whileBusy = [&](std::function<void(TScanSettingsForm&)> then) {
        bool ran = false;
        QTimer::singleShot(0, form.get(), [&, then] {
            auto* d = form->findChild<TScanSettingsForm*>();
            if (!d || !d->isVisible() || !d->busy())
                return;
            ran = true;
            then(*d);
        });
        form->action(QStringLiteral("Scannen1"))->trigger();
        return ran;
    };
    EXPECT_TRUE(whileBusy([](TScanSettingsForm& d) { d.CancelBtn->click(); }));
    EXPECT_FALSE(form->findChild<TScanSettingsForm*>()->isVisible());
    EXPECT_FALSE(form->scanRunning());
    EXPECT_TRUE(whileBusy([](TScanSettingsForm& d) { d.close(); }));
    EXPECT_FALSE(form->scanRunning());
    EXPECT_EQ(gate.count(), 1) << "the second dialog waited for the first read";
    EXPECT_EQ(dibwidth(form->document().di), 320);

    // Now the device answers: the dialog open then gets the options and scans.
    EXPECT_TRUE(whileBusy([&](TScanSettingsForm& d) {
        gate.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.busy(); }, 20000));
        d.OkBtn->click();
    }));
    waitForScan();
    EXPECT_EQ(dibbitcount(form->document().di), 24);
    EXPECT_EQ(gate.count(), 1);

    // The window goes while a read is held, without waiting for it (the gate is still closed
    // when it has gone); the answer that comes later reaches nobody.
    gate.close();
    EXPECT_TRUE(whileBusy([](TScanSettingsForm& d) { d.CancelBtn->click(); }));
    form->close();
    form.reset();
    EXPECT_EQ(ScanReadRunning::count(), 1);
    gate.open();
    EXPECT_TRUE(QTest::qWaitFor([] { return ScanReadRunning::count() == 0; }, 20000));
    EXPECT_EQ(gate.count(), 2);
    EXPECT_TRUE(msgs.shown.empty());
}

// A device that cannot be opened: the busy dialog closes by itself and the scan says why.
TEST_F(ScanTest, OptionsThatCannotBeReadLeaveTheScanToSayWhy) {
    realDialogs = true;
    configure("test\n", "");
    QSettings(config.settingsFile, QSettings::IniFormat)
        .setValue(QStringLiteral("Scanner/Device"), QStringLiteral("test:9"));
    form->action(QStringLiteral("Scannen1"))->trigger();
    waitForScan();
    EXPECT_FALSE(form->findChild<TScanSettingsForm*>()->isVisible());
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text.rfind("Das Scannen ist fehlgeschlagen:", 0), 0u)
        << msgs.shown[0].text;
    EXPECT_EQ(dibwidth(form->document().di), 320);
}

// Before a scan the settings come from the device's options; mode, resolution and area change
// the picture, and the choice is offered again next time.
TEST_F(ScanTest, TheSettingsComeFromTheDeviceChangeThePictureAndAreRemembered) {
    configure("test\n", "mode Gray\ntest-picture \"Color pattern\"\nresolution 50\n");
    form->action(QStringLiteral("Scannen1"))->trigger();
    waitForScan();
    ASSERT_EQ(dialogs.scanSettingsShown, 1);
    const ScanChoices& c = dialogs.scanChoicesSeen;
    EXPECT_EQ(c.modes, (std::vector<std::string>{"Gray", "Color"}));
    EXPECT_TRUE(c.resolutions.empty());
    EXPECT_EQ(c.minDpi, 1);
    EXPECT_EQ(c.maxDpi, 1200);
    EXPECT_GT(c.width, 80);
    EXPECT_GT(c.height, 100);
    EXPECT_EQ(dialogs.scanSettingsSeen.mode, "Gray"); // what the device holds
    EXPECT_EQ(dialogs.scanSettingsSeen.dpi, 50);
    EXPECT_EQ(dibbitcount(form->document().di), 8);

    // Colour at 100 dpi, 40 x 30 mm from 10 mm in and 20 mm down.
    const ScanSettings typed{"Color", 100, 10, 20, 50, 50};
    dialogs.scanSettingsTyped = typed;
    form->action(QStringLiteral("Scannen1"))->trigger();
    waitForScan();
    const dib& di = form->document().di;
    EXPECT_EQ(dibbitcount(di), 24);
    EXPECT_EQ(dibResolution(di), (PixelsPerMetre{3937, 3937}));
    EXPECT_NEAR(dibwidth(di), 40 / 25.4 * 100, 2);
    EXPECT_NEAR(dibheight(di), 30 / 25.4 * 100, 2);
    EXPECT_TRUE(msgs.shown.empty());

    // Offered again, even by a window started later; cancelled, nothing is scanned.
    form.reset();
    form = std::make_unique<TMainForm>(config);
    form->show();
    dialogs.scanSettingsOk = false;
    form->action(QStringLiteral("Scannen1"))->trigger();
    EXPECT_FALSE(form->scanRunning());
    EXPECT_EQ(dialogs.scanSettingsShown, 3);
    EXPECT_EQ(dialogs.scanSettingsSeen, typed);
    EXPECT_EQ(dibwidth(form->document().di), 320); // the empty drawing's picture
}

} // namespace
} // namespace pm

#include "app/scansettingsform.h"

#include <QComboBox>
#include <QDoubleSpinBox>

namespace pm {
namespace {

TEST(ScanSettingsForm, OffersTheDevicesModesResolutionsAndArea) {
    TScanSettingsForm f;
    f.translate = [](const QString& t) {
        return t == QStringLiteral("Farbe") ? QStringLiteral("Colour") : t;
    };
    ScanChoices c;
    c.modes = {"Color", "Gray", "Halftone"};
    c.minDpi = 75;
    c.maxDpi = 600;
    c.width = 215.9;
    c.height = 297;
    // A remembered resolution between the usual steps stays offered; the whole area is 0.
    f.fill(c, {"Gray", 120, 0, 0, 0, 0});
    QStringList modes, dpis;
    for (int i = 0; i < f.ModeBox->count(); ++i)
        modes << f.ModeBox->itemText(i);
    for (int i = 0; i < f.DpiBox->count(); ++i)
        dpis << f.DpiBox->itemText(i);
    EXPECT_EQ(modes.join(QLatin1Char('|')), QStringLiteral("Colour|Graustufen|Halftone"));
    EXPECT_EQ(dpis.join(QLatin1Char('|')), QStringLiteral("75|100|120|150|200|300|400|600"));
    EXPECT_EQ(f.current(), (ScanSettings{"Gray", 120, 0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(f.RightEd->value(), 215.9);
    EXPECT_DOUBLE_EQ(f.BottomEd->value(), 297);

    f.ModeBox->setCurrentIndex(0);
    f.DpiBox->setCurrentIndex(f.DpiBox->findText(QStringLiteral("300")));
    f.LeftEd->setValue(10);
    f.BottomEd->setValue(100);
    EXPECT_EQ(f.current(), (ScanSettings{"Color", 300, 10, 0, 215.9, 100}));
    f.RightEd->setValue(5); // no area left: the whole glass
    EXPECT_EQ(f.current(), (ScanSettings{"Color", 300, 0, 0, 0, 0}));
    f.RightEd->setValue(1000); // bounded by the glass
    EXPECT_DOUBLE_EQ(f.RightEd->value(), 215.9);

    // A device with a list of resolutions and no area.
    ScanChoices list;
    list.resolutions = {150, 300};
    f.fill(list, {"", 300, 0, 0, 0, 0});
    EXPECT_EQ(f.DpiBox->count(), 2);
    EXPECT_EQ(f.DpiBox->currentText(), QStringLiteral("300"));
    EXPECT_FALSE(f.ModeBox->isEnabled());
    EXPECT_FALSE(f.LeftEd->isEnabled());
    EXPECT_EQ(f.current(), (ScanSettings{"", 300, 0, 0, 0, 0}));
}

} // namespace
} // namespace pm
