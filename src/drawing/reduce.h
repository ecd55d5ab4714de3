#pragma once
// "Glatte Darstellung": below 100 % the picture is drawn from area-averaged reductions, each
// half the size of the one before, made once per picture. Drawn from the level just smaller
// than the zoom needs and widened by at most 2, no row or column of the picture is left out, so
// the thin lines of a plan keep their trace at fit zoom instead of vanishing between the rows
// the plain drawing picks. The levels together take at most a third of the picture's memory.

#include "drawing/dib.h"

#include <cstdint>
#include <vector>

namespace pm {

class PictureReductions {
public:
    PictureReductions() = default;
    ~PictureReductions();
    PictureReductions(const PictureReductions&) = delete;
    PictureReductions& operator=(const PictureReductions&) = delete;

    // The reduction to draw `picture` from at zoom z (percent), or null to draw the picture
    // itself (100 % and above, or no level small enough). The levels are made on the first
    // call for a picture; `generation` tells pictures apart that happen to lie at the same
    // address (the document counts its pictures).
    const dib* levelFor(const dib& picture, std::uint64_t generation, int zoom);
    void clear();
    std::size_t bytes() const;
    // The first level made (a level k is 2^k times smaller); 0 when none.
    int firstLevel() const { return first_; }

private:
    void make(const dib& picture);

    const std::uint8_t* made_ = nullptr; // the pixels the levels were made from
    std::uint64_t generation_ = 0;
    int width_ = 0, height_ = 0, bits_ = 0;
    int first_ = 0;
    std::vector<dib> levels_; // levels first_, first_ + 1, ...
};

// Level k of a picture, area-averaged over blocks of 2^k x 2^k pixels (fewer at the right and
// bottom edges): 24 bits, or 8-bit grey when `grey`. Exposed for tests.
void reduceDib(dib& out, const dib& picture, int k, bool grey);
// The same from the level before: 2 x 2 blocks.
void halveDib(dib& out, const dib& level);

} // namespace pm
