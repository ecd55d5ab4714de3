// setup's windows on the offscreen platform: what a user sees when a copy fails during a silent
// installation, and when the chosen destination cannot be used.
#include "setup/sandbox.h"
#include "setup/setupwindow.h"

#include <QTimer>

namespace setup {
namespace {

using namespace test;

// Answers every message box that comes up, noting its text and what else was showing.
class BoxWatcher {
public:
    // Polls every 10 ms. While a modal box waits, its own event loop still runs this timer, so the
    // box is answered from inside the call that showed it.
    explicit BoxWatcher(QWidget* main) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, main] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // No box, or not yet shown: try again on the next tick.
            if (!box || !box->isVisible())
                return;
            Seen s;
            s.text = box->text().toStdString();
            s.mainShown = main->isVisible();
            // The progress window is found by object name among the top-level windows, and its
            // "Status" label gives the line shown when the box came up.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("ProgressWindow") && w->isVisible()) {
                    s.progressShown = true;
                    if (auto* status = w->findChild<QLabel*>(QStringLiteral("Status")))
                        s.status = status->text().toStdString();
                }
            seen.push_back(s);
            // Accepting closes the box, so the code under test goes on.
            box->accept();
        });
        timer_.start();
    }
    struct Seen {
        std::string text, status;
        bool mainShown = false, progressShown = false;
    };
    // One record per box answered, in the order they came up.
    std::vector<Seen> seen;

private:
    QTimer timer_;
};

// A silent installation with a display shows the progress window and the copy error but never
// shows the main window.
TEST_F(Sandbox, SilentWithADisplayShowsTheProgressWindowAndTheCopyError) {
    fs::remove(root / "src/sub/data.txt");
    // Taken again from the fixture's sandbox before the window is built from it.
    places = detectPlaces();
    MainWindow window(log, places, (root / "src/").string());
    BoxWatcher boxes(&window);
    EXPECT_TRUE(window.installSilently());
    ASSERT_EQ(boxes.seen.size(), 1u); // the copy error, and no final message
    const BoxWatcher::Seen& s = boxes.seen[0];
    // rfind with position 0 only matches at the start, so this checks that the text begins with
    // the error and path.
    EXPECT_EQ(
        s.text.rfind("Error while copying the file \n" + (root / "src/sub/data.txt").string(), 0),
        0u)
        << s.text;
    EXPECT_TRUE(s.progressShown);
    EXPECT_FALSE(s.mainShown); // made, never shown
    EXPECT_EQ(s.status.rfind("Copy " + (root / "src/sub/data.txt").string(), 0), 0u) << s.status;
    EXPECT_TRUE(exists("home/.local/share/Prog/prog"));
    EXPECT_TRUE(exists("home/.local/share/Prog/.uninstall.log"));
}

// Three unusable destinations: the source, a not yet existing folder inside it, and a relative
// name. Each gets a box while the main window stays up, and nothing is written.
TEST_F(Sandbox, NextWithTheSourceAsDestinationSaysWhyAndKeepsTheWindow) {
    const auto before = everything();
    places = detectPlaces();
    MainWindow window(log, places, (root / "src/").string());
    window.show();
    auto* dest = window.findChild<QLineEdit*>(QStringLiteral("Destination"));
    ASSERT_NE(dest, nullptr);
    QPushButton* next = nullptr;
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Next >"))
            next = b;
    ASSERT_NE(next, nullptr);
    BoxWatcher boxes(&window);
    for (const fs::path& d : {root / "src", root / "src/sub/more", fs::path("Prog")}) {
        dest->setText(QString::fromStdString(d.string()));
        // The box comes up during click() and is answered there, so each click has been handled by
        // the time the loop ends.
        next->click();
    }
    ASSERT_EQ(boxes.seen.size(), 3u);
    for (const BoxWatcher::Seen& s : boxes.seen) {
        EXPECT_TRUE(s.mainShown) << s.text; // still there for another choice
        EXPECT_FALSE(s.progressShown) << s.text;
    }
    EXPECT_NE(boxes.seen[0].text.find("must not be the folder setup runs from"), std::string::npos);
    EXPECT_NE(boxes.seen[1].text.find("must not be the folder setup runs from"), std::string::npos);
    EXPECT_NE(boxes.seen[2].text.find("must be a full path"), std::string::npos);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(everything(), before);
}

} // namespace
} // namespace setup
