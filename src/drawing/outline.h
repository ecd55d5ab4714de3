#pragma once
// The text outline ("Schrift umranden") drawn from a stamp made once per label: the pixels the
// 49 writes of the text in the outline colour, at offsets of -3 to 3 pixels, leave on any
// background. Each write lays the text's coverage over what is there with the raster engine's
// rule (dst = colour * a + dst * (255 - a), rounded as Qt rounds); the stamp keeps, per pixel,
// either "the outline colour" (some write covers it fully) or the coverages of the writes that
// touch it, in the order of the writes, and replays them on the background. So the pixels are
// those of the 49 writes, at the cost of one pass over the label's area.

#include "drawing/canvas.h"

#include <QFont>
#include <QGlyphRun>
#include <QList>

#include <cstdint>
#include <functional>
#include <vector>

class QImage;

namespace pm {

struct OutlineStamp {
    // The stamp's top-left pixel relative to the text position's whole pixel.
    int left = 0, top = 0;
    int width = 0, height = 0;
    struct Run {
        int y, x, length; // pixels that end in the outline colour
    };
    std::vector<Run> full;
    // Pixels that end between the background and the outline colour: the coverages of edge k
    // are coverage[first of k] up to the first of k + 1, in the order of the writes.
    struct Edge {
        std::uint16_t x, y;
        std::uint32_t first;
    };
    std::vector<Edge> edges; // and one more at the end, its `first` the end of `coverage`
    std::vector<std::uint8_t> coverage;
    // Per row of the stamp: the pixels from its first to its last touched one, where that row
    // keeps its place in a memo, and its first run and edge.
    struct Row {
        int x = 0, length = 0;
        std::uint32_t at = 0;
        std::uint32_t firstRun = 0, firstEdge = 0;
    };
    std::vector<Row> rows; // and one more at the end with the ends of the lists
    std::uint32_t rowPixels = 0;
    std::size_t edgeCount() const { return edges.empty() ? 0 : edges.size() - 1; }
    std::size_t bytes() const;
};

// The outline stamps of one shaped text (it keeps them), by direction, outline colour and the
// position's fraction of a pixel, each with the places it was drawn at and, per place, the
// memo of applyOutlineStamp.
class OutlineStamps {
public:
    // The text's own drawing, shaped: the runs drawn with their box's top-left at (x, y).
    using Draw = void (*)(class QPainter& p, double x, double y, const QList<QGlyphRun>& runs,
                          int escapement);

    // Lays the outline of the text's runs (the text drawn at device position x, y) onto
    // `image` (RGB32), clipped to it; `runs` is asked for them only when a stamp is made.
    // Returns the memory taken by what it made.
    std::size_t draw(QImage& image, double x, double y,
                     const std::function<QList<QGlyphRun>()>& runs, int escapement, int reach,
                     Rgb outline, Draw drawText);
    std::size_t count() const { return entries_.size(); }

private:
    struct Place {
        int x, y;
        std::vector<std::uint32_t> memo;
    };
    struct Key {
        int escapement;
        bool white;
        double fx, fy;
    };
    struct Entry {
        OutlineStamp stamp;
        std::vector<Place> places;
    };
    std::vector<Key> keys_; // keys_[i] is the key of entries_[i]
    std::vector<Entry> entries_;
};

// Makes the stamp of one text: `coverage` is the text drawn once in white on black (its
// coverage of every pixel), `glyphs` each of its glyphs drawn so on its own, in the order they
// are drawn; `cx`, `cy` where in them the text position's whole pixel lies. Where glyphs share
// a pixel, each lays its coverage in turn, as the raster engine blends them one by one; where
// the text is filled as one shape (large fonts), its coverage is one layer.
OutlineStamp makeOutlineStamp(const QImage& coverage, const std::vector<QImage>& glyphs, int cx,
                              int cy);

// Lays a stamp onto an RGB32 image with its text position's whole pixel at (px, py). `memo`,
// when given, keeps for each row's touched pixels the background met last and what the writes
// made of it, side by side in the image's own pixel format: a repaint of the same view meets
// the same background there and copies the row's result as it is.
void applyOutlineStamp(QImage& image, const OutlineStamp& stamp, int px, int py, Rgb outline,
                       std::vector<std::uint32_t>* memo = nullptr);

} // namespace pm
