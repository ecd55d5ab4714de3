#include "app/mainform.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Picmetra"));
    QApplication::setOrganizationName(QStringLiteral("Tervalo"));
    // The desktop's entry and icon, when installed (the package or setup put them there).
    QGuiApplication::setDesktopFileName(QStringLiteral("picmetra"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("picmetra")));

    pm::AppConfig config;
    config.arguments = app.arguments().mid(1);
    pm::TMainForm form(config);
    form.show();
    return app.exec();
}
