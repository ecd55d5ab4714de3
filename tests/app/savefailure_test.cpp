// A write that fails in the window: the message, the file and why, in the system's words; and
// never another format's bytes under a picture's name.
#include "app/mainform.h"
#include "support/appconfig.h"
#include "support/fakes.h"

#include <QAction>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace pm {
namespace {

namespace fs = std::filesystem;

TEST(SaveFailure, EveryFailedWriteSaysWhy) {
    QTemporaryDir dir;
    test::FakeMessages msgs;
    test::FakeFiles files;
    test::FakeDialogs dialogs;
    AppConfig config = test::isolatedConfig(dir);
    config.messages = &msgs;
    config.files = &files;
    config.dialogs = &dialogs;
    TMainForm form(config);
    form.show();
    Telemente* line = form.document().elemente.append();
    line->typ = typLine;
    line->x2 = 50;
    const std::string folder = dir.path().toStdString();
    // Every file kind through a link to a device that is always full: the link is followed,
    // the device written directly and never replaced.
    struct Case {
        const char* action;
        const char* file;
        std::string expected; // the whole message
        MsgIcon icon;
    } cases[] = {
        {"Projektspeichern1", "full.ver", "Konnte Datei nicht erzeugen.\nNo space left on device",
         MsgIcon::None},
        {"MessergebnissealsCSVDateiexportieren1", "full.csv",
         "Konnte Datei nicht erzeugen.\n" + folder + "/full.csv\nNo space left on device",
         MsgIcon::Error},
        {"LinienalsDXFexportieren1", "full.emf",
         "Konnte Datei nicht erzeugen.\n" + folder + "/full.emf\nNo space left on device",
         MsgIcon::Error},
        {"LinienalsSVGspeichern1", "full.svg",
         "Konnte Datei nicht erzeugen.\n" + folder + "/full.svg\nNo space left on device",
         MsgIcon::Error},
        {"LinienDXFfrCNCexportierenKreisbgenkeineSplines1", "full.dxf",
         "Konnte diese Datei nicht erstellen: " + folder + "/full.dxf\nNo space left on device",
         MsgIcon::Error},
        {"AlsBildspeichern1", "full.png",
         "Konnte Datei nicht erzeugen.\n" + folder + "/full.png\nNo space left on device",
         MsgIcon::Error},
        {"AlsBildspeichernnurLinien1", "plan.gif",
         "Konnte Datei nicht erzeugen.\n" + folder +
             "/plan.gif\nBilder dieser Art können nicht geschrieben werden.",
         MsgIcon::Error},
    };
    for (const Case& c : cases) {
        const fs::path file = fs::path(folder) / c.file;
        if (std::string(c.file).rfind("full", 0) == 0)
            fs::create_symlink("/dev/full", file);
        msgs.shown.clear();
        files.next = file.string();
        form.action(QLatin1String(c.action))->trigger();
        ASSERT_EQ(msgs.shown.size(), 1u) << c.action;
        EXPECT_EQ(msgs.shown[0].text, c.expected) << c.action;
        EXPECT_EQ(msgs.shown[0].caption, "") << c.action;
        EXPECT_EQ(msgs.shown[0].icon, c.icon) << c.action;
    }
    EXPECT_FALSE(fs::exists(fs::path(folder) / "plan.gif"));
    // Only the links (and the window's own files) are there: no temporary file is left.
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name.rfind("full.", 0) == 0 ? fs::is_symlink(e.symlink_status())
                                                : name[0] != '.')
            << name;
    }
    EXPECT_TRUE(fs::is_character_file("/dev/full"));

    // The picture would be too large to hold.
    form.zoomed->setValue(30000);
    msgs.shown.clear();
    files.next = folder + "/huge.png";
    form.action(QStringLiteral("AlsBildspeichern1"))->trigger();
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text, "Konnte Datei nicht erzeugen.\n" + folder +
                                      "/huge.png\nDas Bild hätte 96000 × 96000 Pixel bei Zoom "
                                      "30000.");
    EXPECT_FALSE(fs::exists(folder + "/huge.png"));
}

} // namespace
} // namespace pm
