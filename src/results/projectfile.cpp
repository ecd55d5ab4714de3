/*
 * Builds the project file in one fixed order. First comes the element count, and for each element
 * its packed record, vertex count, raw vertices and label. Then come the picture's header with its
 * palette, the pixel rows, the settings with the label font, and last any extension bytes.
 * headPart and tailPart build the pieces around the rows, so saveprojekt can write the rows from
 * the picture's memory without copying them; projectBytes joins all three into one string. The
 * font is stored in points and turned back into a height by the same rounded multiply-divide.
 */
#include "results/projectfile.h"

#include "acquire/rasterio.h"
#include "model/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pm {

namespace {

void put32(std::string& out, std::int32_t v) {
    unsigned char b[4];
    putLE32(b, v);
    out.append(reinterpret_cast<const char*>(b), 4);
}

void putDouble(std::string& out, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        out.push_back(char(bits >> (8 * i) & 0xFF));
}

void putString(std::string& out, std::u16string_view s) {
    put32(out, std::int32_t(s.size()));
    for (char16_t c : s) {
        out.push_back(char(c & 0xFF));
        out.push_back(char(c >> 8));
    }
}

// Red goes in the low byte and blue in bits 16 to 23, with the top byte zero; the reader's
// colorFrom takes it apart the same way.
std::int32_t colorValue(Rgb c) {
    return std::int32_t(std::uint32_t(c.r) | std::uint32_t(c.g) << 8 | std::uint32_t(c.b) << 16);
}

// Rounded a * b / c, halves away from zero, as the platform's MulDiv.
int mulDiv(int a, int b, int c) {
    // A zero divisor gives 0 instead of dividing. Halves round away from zero: mulDiv(-5, 1, 2)
    // gives -3.
    if (c == 0)
        return 0;
    const double v = double(a) * b / c;
    return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

} // namespace

ProjectData::~ProjectData() {
    freedib(picture);
}

void packElement(const Telemente& e, unsigned char* out) {
    // Zeroed first, so the eight bytes from 171 on, which no field fills, go out as zero.
    std::memset(out, 0, kElementRecordSize);
    putLE32(out + 0, e.dragvertnr);
    putLE32(out + 4, e.nr);
    putLE32(out + 8, e.typ);
    const double doubles[] = {e.lang, e.flaeche, e.winkel, e.x1,  e.y1,  e.x2,  e.y2,
                              e.x3,   e.y3,      e.x4,     e.y4,  e.ox1, e.oy1, e.ox2,
                              e.oy2,  e.ox3,     e.oy3,    e.ox4, e.oy4};
    for (int i = 0; i < 19; ++i) { // offsets 12 to 163
        std::uint64_t bits;
        std::memcpy(&bits, &doubles[i], 8);
        for (int k = 0; k < 8; ++k)
            out[12 + 8 * i + k] = std::uint8_t(bits >> (8 * k));
    }
    const bool flags[] = {e.closed,  e.dragvert, e.selected, e.dragit1,
                          e.dragit2, e.dragit3,  e.dragit4};
    // One byte per flag, at offsets 164 to 170: 1 for true, 0 for false.
    for (int i = 0; i < 7; ++i)
        out[164 + i] = flags[i] ? 1 : 0;
}

// The height is negated, so a negative height gives positive points. A height of -16 at 96 pixels
// per inch gives 12 points, and fontHeight(12, 96) gives -16 back.
int fontPoints(int height, int pixelsPerInch) {
    return mulDiv(-height, 72, pixelsPerInch);
}

int fontHeight(int points, int pixelsPerInch) {
    return -mulDiv(points, pixelsPerInch, 72);
}

namespace {

// A picture whose height is not positive gives no rows, rather than a wrapped-around size.
std::size_t rowBytes(const dib& picture) {
    return std::size_t(std::max(0, dibheight(picture))) * std::size_t(picture.bytew);
}

// Everything before the pixel rows.
std::string headPart(const ElementList& list, const dib& picture) {
    std::string out;
    const int bits = dibbitcount(picture);
    // The palette holds 2, 16 or 256 entries for 1, 4 or 8 bits; deeper pictures have none.
    const std::int32_t P = bits >= 1 && bits <= 8 ? 1 << bits : 0;
    out.reserve(std::size_t(list.count()) * 200 + 1200);
    put32(out, list.count());
    unsigned char record[kElementRecordSize];
    for (int i = 0; i < list.count(); ++i) {
        const Telemente& e = list.at(i);
        packElement(e, record);
        out.append(reinterpret_cast<const char*>(record), kElementRecordSize);
        // An element without a vertex array is written with count 0 and no vertex bytes; the
        // vertices otherwise go out as they lie, 16 bytes each.
        const std::uint32_t V = e.vert ? e.vert->count() : 0;
        put32(out, std::int32_t(V));
        if (V)
            out.append(reinterpret_cast<const char*>(e.vert->data()),
                       std::size_t(V) * sizeof(Tvert));
        putString(out, labelOf(e));
    }
    // The header is 40 bytes plus 4 per palette entry, 1064 for an 8-bit picture, all copied from
    // pmi, so pmi must hold that many bytes.
    const std::int32_t S = 40 + 4 * P;
    put32(out, S);
    put32(out, P);
    out.append(reinterpret_cast<const char*>(picture.pmi), std::size_t(S));
    return out;
}

// Everything after the pixel rows.
std::string tailPart(const ProjectSettings& s) {
    std::string out;
    put32(out, colorValue(s.color));
    putDouble(out, s.lineWidth);
    putDouble(out, s.arrowLength);
    for (bool o : s.options)
        out.push_back(o ? 1 : 0);
    putDouble(out, s.zoom);
    const LabelFont& f = s.font;
    out.push_back(char(std::uint8_t(f.charset)));
    put32(out, colorValue(f.color));
    // The count byte keeps only the low eight bits of the name's length, and the loop writes
    // exactly that many units, so count and units agree.
    out.push_back(char(std::uint8_t(f.face.size())));
    for (std::size_t i = 0; i < (f.face.size() & 0xFF); ++i) {
        out.push_back(char(f.face[i] & 0xFF));
        out.push_back(char(f.face[i] >> 8));
    }
    out.push_back(char(std::uint8_t(f.pitch)));
    put32(out, f.pixelsPerInch);
    // Stored in points, not as the pixel height the font holds.
    put32(out, fontPoints(f.height, f.pixelsPerInch));
    out.push_back(char((f.bold ? 1 : 0) | (f.italic ? 2 : 0) | (f.underline ? 4 : 0) |
                       (f.strikeout ? 8 : 0)));
    return out;
}

} // namespace

std::string projectHead(const ElementList& list, const dib& picture) {
    return headPart(list, picture);
}

// A view into the picture's memory, usable only while the picture lives unchanged.
std::string_view projectRows(const dib& picture) {
    return {reinterpret_cast<const char*>(picture.poi), rowBytes(picture)};
}

std::string projectTail(const ProjectSettings& s, std::string_view extension) {
    return tailPart(s) + std::string(extension);
}

std::string projectBytes(const ElementList& list, const dib& picture, const ProjectSettings& s,
                         std::string_view extension) {
    return headPart(list, picture) +
           std::string(reinterpret_cast<const char*>(picture.poi), rowBytes(picture)) +
           tailPart(s) + std::string(extension);
}

SaveResult saveprojekt(const std::string& fileName, const ElementList& list, const dib& picture,
                       const ProjectSettings& s, const SaveProgress& progress,
                       std::string_view extension) {
    static_assert(sizeof(Tvert) == 16, "vertices are written as they lie in memory");
    // The pieces are chained with &&, so once a write fails no later piece is written.
    const std::string head = headPart(list, picture), tail = tailPart(s) + std::string(extension);
    const std::string_view rows(reinterpret_cast<const char*>(picture.poi), rowBytes(picture));
    // The rows go from the picture's memory straight to the file, as they lie.
    return writeFileSafely(
        fileName, [&](SafeFile& f) { f.write(head) && f.write(rows) && f.write(tail); }, progress,
        head.size() + rows.size() + tail.size());
}

// Clamped, then cut toward zero: 5 opens at 10, 150.9 at 150, 45000 at 30000, and NaN or an
// infinity at 100.
int projectZoom(double stored) {
    return std::isfinite(stored) ? int(std::clamp(stored, 10.0, 30000.0)) : 100;
}

} // namespace pm
