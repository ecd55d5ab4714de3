#pragma once
// What independent readers make of a PDF file: the pictures pdfimages lists in it, and a page
// rendered by pdftoppm.

#include <QImage>
#include <QString>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace pm::test {

struct PdfImage {
    int width = 0, height = 0;
    int xppi = 0, yppi = 0;
    std::string encoding;
};

inline std::string commandOutput(const std::string& cmd) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    if (!p)
        return out;
    std::array<char, 4096> buf;
    while (std::fgets(buf.data(), int(buf.size()), p.get()))
        out += buf.data();
    return out;
}

// "pdfimages -list": one row per picture after two header lines.
inline std::vector<PdfImage> pdfImages(const std::string& pdf) {
    std::istringstream in(commandOutput("pdfimages -list '" + pdf + "' 2>/dev/null"));
    std::vector<PdfImage> images;
    std::string line;
    for (int n = 0; std::getline(in, line); ++n) {
        if (n < 2)
            continue;
        std::istringstream row(line);
        std::string page, num, type, color, comp, bpc, interp, object, id;
        PdfImage img;
        row >> page >> num >> type >> img.width >> img.height >> color >> comp >> bpc >>
            img.encoding >> interp >> object >> id >> img.xppi >> img.yppi;
        if (row)
            images.push_back(img);
    }
    return images;
}

// The first page as pdftoppm renders it at `dpi`.
inline QImage pdfPage(const std::string& pdf, int dpi, const std::string& scratch) {
    const std::string cmd = "pdftoppm -png -singlefile -f 1 -l 1 -r " + std::to_string(dpi) + " '" +
                            pdf + "' '" + scratch + "'";
    if (std::system(cmd.c_str()) != 0)
        return {};
    return QImage(QString::fromStdString(scratch + ".png")).convertToFormat(QImage::Format_RGB32);
}

} // namespace pm::test
