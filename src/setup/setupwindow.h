/*
 * Qt windows for an interactive or a silent run. On Next, MainWindow collects the options from its
 * boxes, checks the destination, hides itself and shows a ProgressWindow that serves as the Ui for
 * RunInstallation, then quits the application. ProgressWindow repaints at each status text,
 * because the installation runs inside the click handler and the event loop would otherwise not
 * get a turn. installSilently takes the same path with the default destination and without the
 * window's own check. lines converts line ends for display.
 */
#pragma once
// setup's windows: the main window with the folders, the e-mail box and the two check boxes,
// and the progress window that shows each copy and any copy error.

#include "setup/install.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

namespace setup {

// Texts with CR LF or CR line ends, as shown in a window.
inline QString lines(const std::string& s) {
    // CR LF is replaced before a lone CR, because the other order would turn each CR LF into two
    // line breaks; "a\r\nb\rc" becomes three lines.
    return QString::fromStdString(s)
        .replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// Whether windows can be shown: a display, or a Qt platform named outright.
bool haveDisplay();

// The progress window: a header, the status text, two disabled buttons.
class ProgressWindow : public QWidget, public Ui {
public:
    // Made with Qt::Window, so it is a separate top-level window that still belongs to its owner.
    explicit ProgressWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
        setObjectName(QStringLiteral("ProgressWindow"));
        setWindowTitle(QStringLiteral("Tervalo Install"));
        setFixedSize(520, 360);
        setAutoFillBackground(true);
        auto* header = new QLabel(
            QStringLiteral("Installation of the program in progress... Please wait..."), this);
        header->setGeometry(-1, -1, width() + 1, 49);
        header->setAlignment(Qt::AlignCenter);
        header->setStyleSheet(QStringLiteral("background: white; font-weight: bold;"));
        text_ = new QLabel(this);
        text_->setObjectName(QStringLiteral("Status"));
        text_->setGeometry(10, 70, width() - 20, 200);
        text_->setAlignment(Qt::AlignCenter);
        text_->setWordWrap(true);
        text_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        text_->setStyleSheet(QStringLiteral("background: white;"));
        for (int y : {49, 279}) {
            auto* line = new QFrame(this);
            line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
            line->setGeometry(0, y, width(), 2);
        }
        auto* next = new QPushButton(QStringLiteral("Next >"), this);
        next->setGeometry(width() - 194, 290, 89, 25);
        // Both buttons stay disabled, so the run cannot be steered or stopped from this window.
        next->setEnabled(false);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setGeometry(width() - 97, 290, 89, 25);
        cancel->setEnabled(false);
    }
    void status(const std::string& s) override {
        text_->setText(lines(s));
        // Lets the new text paint while the installation keeps the event loop busy.
        QApplication::processEvents();
    }
    void message(const std::string& text, const std::string& caption) override {
        QMessageBox box(QMessageBox::Information,
                        caption.empty() ? QStringLiteral("Tervalo Install")
                                        : QString::fromStdString(caption),
                        lines(text), QMessageBox::Ok, this);
        // The box is modal, so the installation waits until the user confirms.
        box.exec();
    }

private:
    // Status label, a child that the window frees.
    QLabel* text_;
};

class MainWindow : public QWidget {
public:
    // Copies the record and the places. The line edits and check boxes are children of the window,
    // so Qt frees them with it.
    MainWindow(const InstallLog& log, const Places& places, const std::string& source)
        : log_(log), places_(places) {
        setObjectName(QStringLiteral("TervaloClass"));
        setWindowTitle(QStringLiteral("Tervalo Install"));
        setFixedSize(520, 470);
        const int cw = width();
        auto* title = new QLabel(QStringLiteral("Welcome to the installation program of ") +
                                     QString::fromStdString(log.programName) + QStringLiteral("!"),
                                 this);
        title->setGeometry(-1, -1, cw + 1, 49);
        title->setAlignment(Qt::AlignCenter);
        title->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        title->setStyleSheet(
            QStringLiteral("background: white; font-weight: bold; font-size: 14px;"));
        auto label = [this](const char* text, int y) {
            (new QLabel(QLatin1String(text), this))->setGeometry(8, y, 150, 21);
        };
        label("Source folder:", 64);
        sourceBox_ = new QLineEdit(QString::fromStdString(source), this);
        sourceBox_->setReadOnly(true);
        sourceBox_->setGeometry(160, 64, 347, 21);
        label("Destination folder:", 88);
        // Starts from the default destination, which the user may edit freely.
        destBox_ = new QLineEdit(QString::fromStdString(defaultDestination(log, places)), this);
        destBox_->setObjectName(QStringLiteral("Destination"));
        destBox_->setGeometry(160, 88, 347, 21);
        auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
        browse->setGeometry(160, 115, 89, 25);
        label("Your email address:", 148);
        email_ = new QLineEdit(this);
        email_->setObjectName(QStringLiteral("Email"));
        email_->setGeometry(160, 148, 347, 21);
        auto* about = new QLabel(
            QStringLiteral(
                "Enter your email address to subscribe to our newsletter. You will get "
                "information about new and updated software and special offers with discounts."),
            this);
        about->setWordWrap(true);
        about->setGeometry(8, 178, 492, 61);
        desktop_ = new QCheckBox(QStringLiteral("Create shortcut icon on desktop"), this);
        desktop_->setGeometry(8, 230, 300, 21);
        desktop_->setChecked(true);
        start_ = new QCheckBox(QStringLiteral("Start the program after installation"), this);
        start_->setGeometry(8, 251, 300, 21);
        start_->setChecked(true);
        auto* note =
            new QLabel(QStringLiteral("This program has an uninstall program. You find it in your "
                                      "desktop's application menu.\n\nWith the command line "
                                      "parameter -silent you can install without user interaction"),
                       this);
        note->setWordWrap(true);
        note->setGeometry(8, 304, 503, 83);
        for (int y : {49, 389}) {
            auto* line = new QFrame(this);
            line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
            line->setGeometry(0, y, cw, 2);
        }
        auto* next = new QPushButton(QStringLiteral("Next >"), this);
        next->setGeometry(cw - 194, 400, 89, 25);
        // Next is the default button, so Enter starts the installation.
        next->setDefault(true);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setGeometry(cw - 97, 400, 89, 25);
        // The e-mail box gets the first keystrokes.
        email_->setFocus();
        // A chosen folder gets the record's folder name and a trailing slash, so picking /opt/x
        // with the folder Foo gives /opt/x/Foo/.
        connect(browse, &QPushButton::clicked, this, [this] {
            const QString dir = QFileDialog::getExistingDirectory(
                this, QStringLiteral("Choose destination folder"));
            if (!dir.isEmpty())
                destBox_->setText(QDir(dir).filePath(QString::fromStdString(log_.folderName)) +
                                  QStringLiteral("/"));
        });
        // Cancel quits only after a Yes.
        connect(cancel, &QPushButton::clicked, this, [this] {
            if (QMessageBox::question(this, QStringLiteral("Quit program"),
                                      QStringLiteral("Do you really want to quit the program?")) ==
                QMessageBox::Yes)
                QApplication::quit();
        });
        connect(next, &QPushButton::clicked, this, [this] { install(); });
    }

    void install() {
        Options o;
        o.source = sourceBox_->text().toStdString();
        o.destination = destBox_->text().toStdString();
        // The e-mail is cut to 255 characters.
        o.email = email_->text().left(255).toStdString();
        o.desktopShortcut = desktop_->isChecked();
        o.startProgram = start_->isChecked();
        // A destination that cannot be used is said before anything is written, and the
        // window stays for another choice.
        if (const std::string why = checkDestination(o.destination, o.source); !why.empty()) {
            QMessageBox box(QMessageBox::Information, QStringLiteral("Tervalo Install"),
                            QString::fromStdString(why), QMessageBox::Ok, this);
            box.exec();
            return;
        }
        run(o);
        // Whatever the run's result, the application then ends and the main window does not come
        // back.
        QApplication::quit();
    }

    // "-silent": the defaults, the progress window and any copy error, no final message.
    bool installSilently() {
        Options o;
        o.source = sourceBox_->text().toStdString();
        // Takes the default destination, not the box, and skips checkDestination; any refusal is
        // left to RunInstallation and makes the result false.
        o.destination = defaultDestination(log_, places_);
        o.silent = true;
        return run(o).refused.empty();
    }

private:
    RunResult run(const Options& o) {
        // The main window hides for the run, and the progress window lives on the stack only as
        // long as the run.
        hide();
        ProgressWindow progress(this);
        if (const QScreen* s = QGuiApplication::primaryScreen())
            progress.move(s->size().width() / 2 - 260, s->size().height() / 2 - 180);
        progress.show();
        // One event pass paints the progress window before the blocking installation starts.
        QApplication::processEvents();
        return RunInstallation(log_, o, places_, progress);
    }

    // Copies, so the window does not depend on the caller's objects staying alive.
    InstallLog log_;
    Places places_;
    QLineEdit* sourceBox_;
    QLineEdit* destBox_;
    QLineEdit* email_;
    QCheckBox* desktop_;
    QCheckBox* start_;
};

} // namespace setup
