// setup: installs a program from the folder it is started from, as Install.log says.
#include "setup/install.h"
#include "setup/setupwindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include <iostream>
#include <unistd.h>

namespace {

using namespace setup;

// Standard-error output for a silent run without a display: status lines are dropped and only
// messages are printed.
class StderrUi : public Ui {
public:
    void status(const std::string&) override {}
    void message(const std::string& text, const std::string&) override {
        std::cerr << text << "\n";
    }
};

const char* const kCorrupted =
    "The file Install.log is corrupted! The installation can not be done!";

} // namespace

int main(int argc, char** argv) {
    const bool silent = argc > 1 && std::string(argv[1]) == "-silent";
    // The source folder is the folder of the running executable, with its trailing slash. readlink
    // adds no terminator, so the length it returns is used; argv[0] is used only when the link
    // cannot be read.
    const std::string source = [&] {
        std::string self = argv[0];
        char buf[4096];
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0)
            self.assign(buf, std::size_t(n));
        const auto slash = self.find_last_of('/');
        return slash == std::string::npos ? std::string("./") : self.substr(0, slash + 1);
    }();
    InstallLog log;
    bool ok = ReadInstallLogFile(source + "Install.log", log);
    const Places places = detectPlaces();
    // Line 4 with its base folder must fit in 255 characters.
    if (ok && defaultDestination(log, places).size() > 255)
        ok = false;
    // Without a display no QApplication is made at all, so a silent run works on a bare console.
    // The exit code is 1 for a corrupted record or a refused destination.
    if (silent && !haveDisplay()) {
        if (!ok) {
            std::cerr << kCorrupted << "\n";
            return 1;
        }
        Options o;
        o.source = source;
        o.destination = defaultDestination(log, places);
        o.silent = true;
        StderrUi ui;
        return RunInstallation(log, o, places, ui).refused.empty() ? 0 : 1;
    }
    // From here on Qt is needed, and a corrupted record is reported in a box, even with -silent.
    QApplication app(argc, argv);
    if (!ok) {
        QMessageBox::information(nullptr, QStringLiteral("Installation canceled!"),
                                 QLatin1String(kCorrupted));
        return 1;
    }
    MainWindow window(log, places, source);
    if (silent) // the main window is made but never shown
        return window.installSilently() ? 0 : 1;
    if (const QScreen* s = QGuiApplication::primaryScreen())
        window.move((s->size().width() - 512) / 2, (s->size().height() - 360) / 2);
    window.show();
    return app.exec();
}
