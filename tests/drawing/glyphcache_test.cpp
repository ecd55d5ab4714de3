// The shaped texts kept across repaints: a drawing with more texts than the cache used to hold
// is not shaped again on every repaint, texts no repaint asks for go once the cache is large,
// and whatever the cache keeps or lets go, a repaint draws what a fresh cache draws.
#include "drawing/qtcanvas.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pm {
namespace {

struct Label {
    std::u16string text;
    int height; // two fonts: -9 and -12
};

std::vector<Label> labels(int n, int from = 0) {
    std::vector<Label> out;
    for (int i = from; i < from + n; ++i) {
        const std::string t = "Wand " + std::to_string(i);
        out.push_back({std::u16string(t.begin(), t.end()), i % 3 == 0 ? -12 : -9});
    }
    return out;
}

// One repaint: each label measured, then drawn where its width puts it, as the labels are;
// those from `inView` on are measured and placed out of view.
QImage repaint(const std::vector<Label>& list, GlyphCache* cache,
               std::size_t inView = std::size_t(-1)) {
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QPainterCanvas canvas(p, cache);
    LabelFont font;
    font.face = u"DejaVu Sans";
    for (std::size_t i = 0; i < list.size(); ++i) {
        canvas.setFont(font, list[i].height, 0);
        const TextSize t = canvas.textExtent(list[i].text);
        canvas.setTextColor(kBlack);
        canvas.textOut(double(i % 7) * 55 + 60 - t.width / 2.0,
                       double(i / 7 % 25) * 12 + (i < inView ? 0 : 1000), list[i].text);
    }
    return img;
}

TEST(GlyphCache, ADrawingLargerThanTheSmallSizeIsShapedOnceAndDrawnAsAFreshCacheDrawsIt) {
    GlyphCache cache(4 << 10, 64 << 20); // keeps a few texts only when unused
    const std::vector<Label> list = labels(600);
    const QImage first = repaint(list, &cache);
    EXPECT_EQ(cache.shapings(), 600u);
    EXPECT_GT(cache.bytes(), std::size_t(4 << 10));
    for (int pass = 0; pass < 40; ++pass)
        ASSERT_EQ(repaint(list, &cache), first) << pass;
    EXPECT_EQ(cache.shapings(), 600u) << "repaints shaped texts again";
    EXPECT_EQ(first, repaint(list, nullptr));
}

// A repaint asks in the last one's order; where the drawing changed (labels added, removed,
// renamed, a text in the other font) the text asked for is the one drawn.
TEST(GlyphCache, ARepaintOfAChangedDrawingDrawsItsOwnTexts) {
    GlyphCache cache;
    std::vector<Label> list = labels(120);
    repaint(list, &cache);
    std::vector<Label> changed = list;
    changed.erase(changed.begin() + 10, changed.begin() + 13);
    changed.insert(changed.begin() + 40, {u"Neu 1", -9});
    changed.insert(changed.begin() + 41, {u"Wand 50", -9});
    changed[60].text = u"Umbenannt";
    changed[70].height = changed[70].height == -9 ? -12 : -9;
    std::swap(changed[80], changed[81]);
    changed.resize(100);
    for (const auto& drawing : {changed, list, changed}) {
        const QImage cached = repaint(drawing, &cache);
        EXPECT_EQ(cached, repaint(drawing, nullptr));
    }
}

TEST(GlyphCache, TextsNoRepaintAsksForGoOnceTheCacheIsLarge) {
    GlyphCache cache(16 << 10, 64 << 20);
    const std::vector<Label> kept = labels(100), dropped = labels(100, 1000);
    std::vector<Label> both = kept;
    both.insert(both.end(), dropped.begin(), dropped.end());
    repaint(both, &cache);
    ASSERT_EQ(cache.texts(), 200u);
    for (int pass = 0; pass < 40; ++pass)
        repaint(kept, &cache);
    EXPECT_EQ(cache.texts(), 100u);
    EXPECT_EQ(cache.shapings(), 200u);
    EXPECT_EQ(repaint(both, &cache), repaint(both, nullptr));
    EXPECT_EQ(cache.shapings(), 300u) << "the dropped texts shaped again, the kept ones not";

    // Small caches keep what they hold.
    GlyphCache roomy;
    repaint(both, &roomy);
    for (int pass = 0; pass < 40; ++pass)
        repaint(kept, &roomy);
    EXPECT_EQ(roomy.texts(), 200u);
}

// Out of view (a large drawing at 100 %) a label is measured on every repaint but not drawn:
// once the cache is large only its width stays, and its glyphs are made again when it comes
// into view.
TEST(GlyphCache, TextsMeasuredButNotDrawnLatelyKeepOnlyTheirWidth) {
    GlyphCache cache(16 << 10, 64 << 20);
    const std::vector<Label> list = labels(150);
    const QImage all = repaint(list, &cache);
    const std::size_t full = cache.bytes();
    EXPECT_EQ(cache.bareTexts(), 0u);
    QImage part;
    for (int pass = 0; pass < 40; ++pass)
        part = repaint(list, &cache, 100);
    EXPECT_EQ(cache.bareTexts(), 50u);
    EXPECT_EQ(cache.texts(), 150u);
    EXPECT_LT(cache.bytes(), full);
    EXPECT_EQ(cache.shapings(), 150u) << "measuring needs no shaping";
    EXPECT_EQ(part, repaint(list, nullptr, 100));
    EXPECT_EQ(repaint(list, &cache), all);
    EXPECT_EQ(cache.shapings(), 200u) << "the 50 shaped again when drawn";
    EXPECT_EQ(cache.bareTexts(), 0u);
}

TEST(GlyphCache, PastTheBoundEverythingIsMadeAfresh) {
    GlyphCache cache(4 << 10, 32 << 10);
    const std::vector<Label> list = labels(400);
    const QImage first = repaint(list, &cache);
    ASSERT_GT(cache.bytes(), std::size_t(32 << 10));
    EXPECT_EQ(repaint(list, &cache), first);
    EXPECT_EQ(cache.shapings(), 800u);
    EXPECT_EQ(cache.texts(), 400u);
}

} // namespace
} // namespace pm
