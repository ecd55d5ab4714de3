// Renders an SVG icon into the PNG sizes of the hicolor icon theme.
// Usage: make_icons SVG ROOT CONTEXT NAME SIZE... writes ROOT/<S>x<S>/CONTEXT/NAME.png
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    // SVG, ROOT, CONTEXT, NAME and at least one size make argc at least 6; usage and size errors
    // exit with 2, read and write failures with 1.
    if (argc < 6) {
        std::cerr << "usage: make_icons SVG ROOT CONTEXT NAME SIZE...\n";
        return 2;
    }
    // This must be set before QGuiApplication is constructed so that Qt loads the offscreen
    // platform and needs no display; the final 1 overrides any existing value.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::cerr << "make_icons: cannot read " << argv[1] << "\n";
        return 1;
    }
    // Sizes are handled in order, so a bad size stops the run after the earlier PNGs are already
    // written.
    for (int i = 5; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 1 || size > 1024) {
            std::cerr << "make_icons: bad size " << argv[i] << "\n";
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, so it is cleared to transparent first.
        image.fill(Qt::transparent);
        {
            // The painter is destroyed at the closing brace, so painting is finished before the
            // image is saved.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            svg.render(&p, QRectF(0, 0, size, size));
        }
        // %2 appears twice and gets the size both times, e.g. ROOT icons, size 48 and CONTEXT apps
        // give icons/48x48/apps.
        const QString folder = QStringLiteral("%1/%2x%2/%3")
                                   .arg(QString::fromLocal8Bit(argv[2]))
                                   .arg(size)
                                   .arg(QString::fromLocal8Bit(argv[3]));
        const QString file =
            folder + QLatin1Char('/') + QString::fromLocal8Bit(argv[4]) + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !image.save(file, "PNG")) {
            std::cerr << "make_icons: cannot write " << file.toStdString() << "\n";
            return 1;
        }
    }
    return 0;
}
