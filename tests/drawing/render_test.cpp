/*
 * Tests renderElements by drawing small scenes onto a recording canvas and checking the operations
 * it records: arrow heads, dimension and extension lines, path chains, selection handles, the
 * scale bar, labels, curves, angles and counts. Most tests build a Scene, add elements through add
 * or chain, call render, and then filter the canvas operations by kind, by text, or as marks. The
 * Scene owns every input renderElements needs, so one scene can be changed and rendered again.
 * Expected coordinates are window pixels after the view mapping. The last few label tests call
 * valueText, scaledFontHeight and mytextout directly.
 */
#include "drawing/render.h"
#include "support/recordingcanvas.h"

#include "support/elements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace pm {
namespace {

using test::Op;

// Bundles one render's inputs and its recording canvas. The constructor points ctx.unit at the
// member unit, so assigning s.unit later, as the box label test does, reaches the next render. A
// copied Scene would still point at the original's unit.
struct Scene {
    ElementList list;
    Scale scale;
    MeasureSums sums;
    std::u16string unit = u"mm";
    RenderContext ctx;
    test::RecordingCanvas canvas;

    Scene() { ctx.unit = &unit; }
    // Forwards to test::addElement and sets the selection flag, which decides whether handles are
    // drawn.
    Telemente& add(int typ, Pt p1, Pt p2, Pt p3 = {}, bool selected = false) {
        Telemente& e = test::addElement(list, typ, p1, p2, p3);
        e.selected = selected;
        return e;
    }
    // Creates the element with empty points and then appends each vertex in order. This is how
    // paths, counts and polygons get their point lists.
    Telemente& chain(int typ, std::initializer_list<Pt> pts, bool selected = false) {
        Telemente& e = add(typ, {}, {}, {}, selected);
        for (const Pt& p : pts)
            list.appendVertex(e, p.x, p.y);
        return e;
    }
    // Clears the recorded operations first, so each call sees only its own drawing. The curve,
    // scale and count tests render one scene twice and rely on this.
    void render() {
        canvas.ops.clear();
        renderElements(canvas, ctx, list, scale, sums);
    }
};

// ASSERT_EQ in this void helper returns only from the helper, so a size mismatch skips the point
// checks but the calling test goes on.
void expectPoints(const std::vector<Pt>& got, const std::vector<Pt>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << what << " point " << i;
        EXPECT_EQ(got[i].y, want[i].y) << what << " point " << i;
    }
}

TEST(RenderDistance, ShortDistanceGetsHeadsOfAThirdOfItsLength) {
    Scene s;
    s.ctx.view.z = 1000; // enlarged, so that the rounding shows the head's size
    s.add(typAbstand, {0, 0}, {40, 0}, {20, 0});
    s.render();
    const auto fills = s.canvas.of(Op::Fill);
    ASSERT_EQ(fills.size(), 2u);
    // Length 40 / 3 = 13.33..., half width 13.33... * 7 / 30 = 3.11...
    expectPoints(fills[0].pts, {{0, 0}, {133, 31}, {133, -31}}, "first head");
    // The second head mirrors the first from the far end: 400 - 133 = 267.
    expectPoints(fills[1].pts, {{400, 0}, {267, 31}, {267, -31}}, "second head");
    EXPECT_EQ(fills[0].penWidth, 1);
    // p3 on the line: no offset, the extension lines run from p - Q to p + Q.
    const auto lines = s.canvas.of(Op::Line);
    ASSERT_EQ(lines.size(), 3u);
    expectPoints(lines[0].pts, {{0, 0}, {400, 0}}, "dimension line");
    expectPoints(lines[1].pts, {{0, -31}, {0, 31}}, "first extension");
    expectPoints(lines[2].pts, {{400, -31}, {400, 31}}, "second extension");
    EXPECT_EQ(lines[0].penWidth, 20); // R(2 * 1000 / 100)
}

TEST(RenderDistance, ExtensionLinesOvershootTheDimensionLine) {
    Scene s;
    s.add(typAbstand, {0, 0}, {100, 0}, {50, 3});
    s.render();
    auto lines = s.canvas.of(Op::Line);
    ASSERT_EQ(lines.size(), 3u);
    // O = (0, 3), E = (0, 7), F = (0, 0).
    expectPoints(lines[0].pts, {{0, 3}, {100, 3}}, "dimension line");
    expectPoints(lines[1].pts, {{0, 0}, {0, 10}}, "first extension");
    expectPoints(lines[2].pts, {{100, 0}, {100, 10}}, "second extension");

    // A diagonal line with p3 slightly off it checks that the offset and the overshoot follow the
    // line's normal, not the axes.
    Scene diag;
    diag.add(typAbstand, {0, 0}, {100, 100}, {52, 48});
    diag.render();
    lines = diag.canvas.of(Op::Line);
    // O = (2, -2), E = F = (4.95, -4.95): the extension starts behind the measured point.
    expectPoints(lines[0].pts, {{2, -2}, {102, 98}}, "diagonal dimension line");
    expectPoints(lines[1].pts, {{-5, 5}, {7, -7}}, "diagonal first extension");
    expectPoints(lines[2].pts, {{95, 105}, {107, 93}}, "diagonal second extension");
}

// The test reads fills 0 and 1 as the distance's heads and fills 2 and 3 as the path's, in the
// order the elements were added. Each head's width is its second point's x minus its tip's x.
TEST(RenderArrows, DistanceHeadsGrowWithZoomPathHeadsWithItsSquare) {
    Scene s;
    s.ctx.view.z = 200;
    s.add(typAbstand, {0, 0}, {200, 0}, {100, 0});
    s.chain(typStrecke, {{0, 100}, {200, 100}});
    s.render();
    const auto fills = s.canvas.of(Op::Fill);
    ASSERT_EQ(fills.size(), 4u);
    EXPECT_EQ(fills[0].pts[1].x - fills[0].pts[0].x, 60);  // distance: 30 * 2
    EXPECT_EQ(fills[2].pts[1].x - fills[2].pts[0].x, 120); // path: 30 * 2 * 2
}

TEST(RenderChains, PathArrowsTicksAndLastSegmentStored) {
    Scene s;
    // The repeated first point makes a zero-length segment. The finiteness check below guards
    // against it producing NaN coordinates.
    Telemente& path = s.chain(typStrecke, {{0, 0}, {0, 0}, {100, 0}, {100, 100}});
    s.render();
    for (const Op& op : s.canvas.ops)
        for (const Pt& p : op.pts)
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    // After rendering, the element holds its last segment, (100, 0) to (100, 100), in x1..y2.
    EXPECT_EQ(path.x1, 100);
    EXPECT_EQ(path.y1, 0);
    EXPECT_EQ(path.x2, 100);
    EXPECT_EQ(path.y2, 100);
    // The summed length is 0 + 100 + 100 for the three segments.
    EXPECT_DOUBLE_EQ(path.lang, 200);
    ASSERT_EQ(s.canvas.texts(u"200.0000 mm").size(), 1u);
    const auto polylines = s.canvas.of(Op::Polyline);
    ASSERT_FALSE(polylines.empty());
    // The polyline keeps all four vertices, including the duplicate.
    EXPECT_EQ(polylines[0].pts.size(), 4u);
}

TEST(RenderMarks, SelectedElementsShowTheirHandlesUnlessTheHandIsDown) {
    const struct {
        const char* what;
        int marks;
        bool hand;
    } cases[] = {{"marks", 2 + 3 + 3 + 1, false}, {"hand tool down", 0, true}};
    for (const auto& c : cases) {
        Scene s;
        s.ctx.settings.handTool = c.hand;
        s.add(typRechteck, {10, 10}, {50, 30}, {}, true);
        s.add(typAbstand, {0, 0}, {100, 0}, {50, 10}, true);
        s.chain(typStrecke, {{0, 0}, {10, 0}, {10, 10}}, true);
        Telemente& t = s.add(typText, {5, 50}, {5, 50}, {}, true);
        storename(t.name, u"Hallo");
        s.add(typRechteck, {60, 60}, {70, 70}); // not selected
        s.render();
        EXPECT_EQ(s.canvas.marks().size(), std::size_t(c.marks)) << c.what;
    }
}

TEST(RenderScale, GraphicalScaleOnlyWhileShown) {
    Scene s;
    s.scale = {100, 25, u"mm"};
    // The element is 100 pixels long, the scale's first value. The expected lang of 25 is the
    // scale's second value.
    Telemente& m = s.add(typMassstab, {0, 0}, {100, 0}, {100, 0});
    m.lang = 7;
    s.ctx.settings.showScale = false;
    s.render();
    // With the scale hidden, nothing is drawn at all, and lang keeps its stale 7.
    EXPECT_TRUE(s.canvas.ops.empty());
    EXPECT_EQ(m.lang, 7); // not recomputed either
    s.ctx.settings.showScale = true;
    s.render();
    EXPECT_EQ(m.lang, 25);
    EXPECT_EQ(s.canvas.texts(u"M: 25.00 mm").size(), 1u);
}

TEST(Labels, BoxLabelHangsCentredUnderTheBox) {
    Scene s;
    s.canvas.charWidth = 6;
    Telemente& r = s.add(typRechteck, {10, 10}, {50, 30});
    storename(r.name, u"Raum");
    s.unit = u"Pixel";
    s.render();
    // "800.0000 Pixel²" is 15 characters, 90 pixels: centred on x = 30.
    const auto value = s.canvas.texts(u"800.0000 Pixel²");
    ASSERT_EQ(value.size(), 1u);
    EXPECT_EQ(value[0].pts[0], (Pt{30 - 45, 30}));
    // "Raum" is 4 characters of 6 pixels, so 24 wide, centred on x = 30 and placed one line of 16
    // below the value.
    const auto name = s.canvas.texts(u"Raum");
    ASSERT_EQ(name.size(), 1u);
    EXPECT_EQ(name[0].pts[0], (Pt{30 - 12, 30 + 16}));
    ASSERT_EQ(s.canvas.of(Op::Rectangle).size(), 1u);
    // The rectangle is drawn as an outline only, with no solid fill.
    EXPECT_FALSE(s.canvas.of(Op::Rectangle)[0].brushSolid);
}

TEST(Labels, LineLabelsNeverReadUpsideDown) {
    // The same line drawn either way: same angle and the same place.
    const struct {
        Pt p1, p2;
        // Escapement is in tenths of a degree: -900 is a vertical label.
        int escapement;
    } pairs[][2] = {
        {{{0, 0}, {100, 0}, 0}, {{100, 0}, {0, 0}, 0}},
        {{{0, 100}, {0, 0}, -900}, {{0, 0}, {0, 100}, -900}},
    };
    for (const auto& pair : pairs) {
        std::vector<Pt> at;
        for (const auto& c : pair) {
            Scene s;
            s.add(typAbstand, c.p1, c.p2, c.p1);
            s.render();
            const auto texts = s.canvas.of(Op::Text);
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_EQ(texts[0].escapement, c.escapement);
            at.push_back(texts[0].pts[0]);
        }
        // Drawing the line from either end must give the same label origin, not only the same
        // angle.
        EXPECT_EQ(at[0], at[1]);
    }
    // Below the line as the text reads: 80 pixels of "100.00 mm" centred, a' = 7 below.
    Scene s;
    s.add(typAbstand, {0, 0}, {100, 0}, {0, 0});
    s.render();
    EXPECT_EQ(s.canvas.of(Op::Text)[0].pts[0], (Pt{50 - 36, 7}));

    Scene steep; // -75.5 degrees turns to 104.5
    steep.add(typAbstand, {0, 0},
              {std::cos(-75.5 * kPi / 180) * 100, std::sin(-75.5 * kPi / 180) * 100});
    steep.render();
    EXPECT_EQ(steep.canvas.of(Op::Text)[0].escapement, -1045);
}

TEST(Labels, ValueTextsPerKind) {
    LabelTexts texts;
    Telemente e{};
    e.typ = typAbstand;
    e.lang = 4.5;
    e.x4 = 30;
    // A nonzero x4 adds the slope in degrees. With x4 = 0 the suffix disappears.
    EXPECT_EQ(valueText(e, u"m", texts), u"4.50 m (30.00° Neigung)");
    e.x4 = 0;
    EXPECT_EQ(valueText(e, u"m", texts), u"4.50 m");
    e.typ = typMassstab;
    e.lang = 200;
    EXPECT_EQ(valueText(e, u"mm", texts), u"M: 200.00 mm");
    e.typ = typPolygon;
    e.flaeche = 12.5;
    // Areas and path lengths use four decimals; distances, scales and angles use two; counts use
    // none.
    EXPECT_EQ(valueText(e, u"cm", texts), u"12.5000 cm²");
    e.typ = typStrecke;
    e.lang = 3;
    EXPECT_EQ(valueText(e, u"cm", texts), u"3.0000 cm");
    e.typ = typWinkel;
    e.winkel = 47.126;
    EXPECT_EQ(valueText(e, u"cm", texts), u"47.13°");
    e.typ = typAnzahl;
    e.lang = 12;
    EXPECT_EQ(valueText(e, u"cm", texts), u"12");
    EXPECT_EQ(scaledFontHeight(-15, 10), -2);
    EXPECT_EQ(scaledFontHeight(-1, 10), 1);
}

TEST(Labels, TextLabelStandsOnItsAnchorAndStoresItsCorner) {
    Scene s;
    s.ctx.view.z = 200;
    s.canvas.textHeight = 16;
    Telemente& t = s.add(typText, {100, 200}, {100, 200});
    storename(t.name, u"Fenst"); // 5 characters of 8 pixels: 40 x 16
    s.render();
    const auto texts = s.canvas.of(Op::Text);
    ASSERT_EQ(texts.size(), 1u);
    // At zoom 200 the anchor (100, 200) maps to (200, 400). The text's top is drawn 16 pixels
    // higher, so the text stands on the anchor.
    EXPECT_EQ(texts[0].pts[0], (Pt{200, 400 - 16}));
    // The stored corner is in picture units: 40 × 16 pixels at zoom 200 is 20 × 8, giving 100 + 20
    // and 200 - 8.
    EXPECT_EQ(t.x2, 120);
    EXPECT_EQ(t.y2, 192);
    EXPECT_EQ(texts[0].fontHeight, -30);
}

TEST(Labels, OutlineContrastsWithTheTextColour) {
    const struct {
        Rgb color;
        Rgb outline;
    } cases[] = {{{255, 0, 0}, kWhite}, {{255, 255, 0}, kBlack}, {{128, 128, 128}, kBlack}};
    for (const auto& c : cases) {
        test::RecordingCanvas canvas;
        canvas.setTextColor(c.color);
        mytextout(canvas, 10, 20, u"x", true);
        const auto texts = canvas.of(Op::Text);
        // 49 outline copies on a 7 × 7 grid of offsets from -3 to +3 come first, then the text
        // itself: 49 + 1 = 50. The first copy is at (10 - 3, 20 - 3) and the last at (10 + 3, 20 +
        // 3).
        ASSERT_EQ(texts.size(), 50u);
        // Red gets a white outline, while yellow and mid-grey get black.
        EXPECT_EQ(texts[0].textColor, c.outline);
        EXPECT_EQ(texts[0].pts[0], (Pt{7, 17}));
        EXPECT_EQ(texts[48].pts[0], (Pt{13, 23}));
        EXPECT_EQ(texts[49].textColor, c.color);
        EXPECT_EQ(texts[49].pts[0], (Pt{10, 20}));
    }
}

TEST(RenderCurves, ControlLinesMarksAndClosingLine) {
    Scene s;
    s.add(typLine, {0, 0}, {30, 0});
    Telemente& quad = s.add(typQuadCurve, {30, 0}, {60, 30}, {60, 0});
    quad.nr = 1;
    // The cubic's fields are p1 start (60, 30), p2 end (0, 30), p3 first control (60, 60), and
    // x4/y4 second control (0, 60).
    Telemente& cubic = s.add(typCubicCurve, {60, 30}, {0, 30}, {60, 60});
    cubic.x4 = 0;
    cubic.y4 = 60;
    cubic.nr = 2;
    cubic.closed = true;
    s.render();
    const auto beziers = s.canvas.of(Op::Bezier);
    ASSERT_EQ(beziers.size(), 2u);
    // The quadratic curve as a cubic: controls 2/3 of the way to its control point.
    expectPoints(beziers[0].pts, {{30, 0}, {50, 0}, {60, 10}, {60, 30}}, "quadratic");
    expectPoints(beziers[1].pts, {{60, 30}, {60, 60}, {0, 60}, {0, 30}}, "cubic");
    // Marks: line 2, quadratic 2 (it continues a chain), cubic 3.
    EXPECT_EQ(s.canvas.marks().size(), 7u);
    const auto lines = s.canvas.of(Op::Line);
    // The closed cubic adds a final line from its end, (0, 30), back to the chain's start, (0, 0).
    expectPoints(lines.back().pts, {{0, 30}, {0, 0}}, "closing line");
    int thick = 0; // control lines: black, 3 wide (quadratic 1, cubic 2)
    for (const Op& op : s.canvas.of(Op::Polyline))
        thick += op.penWidth == 3 && op.pen == kBlack;
    EXPECT_EQ(thick, 3);

    // With noendpunkte set, the same scene renders without handles and without control lines.
    s.ctx.settings.noendpunkte = true;
    s.render();
    EXPECT_TRUE(s.canvas.marks().empty());
    EXPECT_TRUE(s.canvas.of(Op::Polyline).empty()); // no control lines either
}

TEST(RenderAngle, ArmsArcAndValueOnTheBisector) {
    const struct {
        const char* what;
        int z;
        Pt vertex, a, b;
        const char16_t* value;
        double radius; // window pixels
    } cases[] = {
        {"right angle, arrow length limits the arc",
         100,
         {100, 100},
         {300, 100},
         {100, 300},
         u"90.00°",
         30},
        {"short arms limit the arc", 100, {100, 100}, {120, 100}, {100, 50}, u"90.00°", 8},
        {"zoom 200 doubles it", 200, {100, 100}, {300, 100}, {100, 300}, u"90.00°", 60},
        {"obtuse, arms given clockwise", 100, {0, 0}, {-100, 0}, {100, -100}, u"135.00°", 30},
    };
    for (const auto& c : cases) {
        Scene s;
        s.ctx.view.z = c.z;
        Telemente& e = s.add(typWinkel, c.vertex, c.a, c.b);
        storename(e.name, u"Giebel");
        s.render();
        // v is the vertex in window pixels. Every check below compares window coordinates.
        const Pt v = s.ctx.view.S(c.vertex);
        const auto lines = s.canvas.of(Op::Line);
        ASSERT_EQ(lines.size(), 2u) << c.what;
        expectPoints(lines[0].pts, {v, s.ctx.view.S(c.a)}, c.what);
        expectPoints(lines[1].pts, {v, s.ctx.view.S(c.b)}, c.what);
        const auto arcs = s.canvas.of(Op::Polyline);
        ASSERT_EQ(arcs.size(), 1u) << c.what;
        const std::vector<Pt>& arc = arcs[0].pts;
        for (const Pt& p : arc)
            EXPECT_NEAR(std::hypot(p.x - v.x, p.y - v.y), c.radius, 1e-9) << c.what;
        // From the first arm to the second, through the inside of the angle only.
        const Pt ua = s.ctx.view.S(c.a) - v, ub = s.ctx.view.S(c.b) - v;
        // Returns the cosine of the angle between p and dir. A value of 1 means p points exactly
        // along dir.
        auto along = [](Pt p, Pt dir) {
            return (p.x * dir.x + p.y * dir.y) / std::hypot(p.x, p.y) / std::hypot(dir.x, dir.y);
        };
        EXPECT_NEAR(along(arc.front() - v, ua), 1, 1e-12) << c.what;
        EXPECT_NEAR(along(arc.back() - v, ub), 1, 1e-12) << c.what;
        // Adds up the angle between consecutive arc points. The total equals the angle's value
        // only if the arc sweeps the inside once and never the reflex side.
        double turned = 0;
        for (std::size_t i = 1; i < arc.size(); ++i)
            turned += std::acos(std::clamp(along(arc[i] - v, arc[i - 1] - v), -1.0, 1.0));
        EXPECT_NEAR(turned * 180 / kPi, e.winkel, 1e-6) << c.what;
        // The value, then the name below it, centred on the bisector beyond the arc.
        const auto value = s.canvas.texts(c.value);
        ASSERT_EQ(value.size(), 1u) << c.what;
        const auto name = s.canvas.texts(u"Giebel");
        ASSERT_EQ(name.size(), 1u) << c.what;
        // The label's centre is recovered from its origin, assuming 8-pixel characters, so half
        // the width is 4 per character, and one 16-pixel line down.
        const Pt centre{value[0].pts[0].x + std::u16string_view(c.value).size() * 4.0,
                        value[0].pts[0].y + 16};
        const Pt toLabel = centre - v;
        const Pt bisector = ua / std::hypot(ua.x, ua.y) + ub / std::hypot(ub.x, ub.y);
        EXPECT_GT(std::hypot(toLabel.x, toLabel.y), c.radius) << c.what;
        EXPECT_GT(along(toLabel, bisector), 0.999) << c.what;
        EXPECT_EQ(name[0].pts[0].y, value[0].pts[0].y + 16) << c.what;
        // Unselected angles draw no handles.
        EXPECT_TRUE(s.canvas.marks().empty()) << c.what;
    }
}

TEST(RenderAngle, DegenerateArmsDrawNoArcAndSelectedShowsThreeHandles) {
    Scene s;
    // The first arm ends on the vertex, so it has no direction. The angle shows as 0.00° and no
    // arc is drawn.
    s.add(typWinkel, {50, 50}, {50, 50}, {90, 10}, true);
    s.render();
    EXPECT_TRUE(s.canvas.of(Op::Polyline).size() == 2 * 3) << "only the three marks' squares";
    EXPECT_EQ(s.canvas.texts(u"0.00°").size(), 1u);
    // All three handles are still listed, including the coinciding vertex and arm point.
    expectPoints(s.canvas.marks(), {{50, 50}, {50, 50}, {90, 10}}, "handles");
}

TEST(RenderCount, NumberedRingsAndTheNumberOfMarkersUnderThem) {
    Scene s;
    s.ctx.view.z = 200;
    Telemente& e = s.chain(typAnzahl, {{10, 10}, {60, 10}, {35, 40}});
    storename(e.name, u"Steckdosen");
    s.render();
    // lang holds the number of markers, 3.
    EXPECT_EQ(e.lang, 3);
    const auto rings = s.canvas.of(Op::Ellipse);
    ASSERT_EQ(rings.size(), 3u);
    const double r = 14; // half the arrow head's width (7) at 200 %
    // Each point doubled by zoom 200: (10,10) becomes (20,20), (60,10) becomes (120,20), and
    // (35,40) becomes (70,80).
    const Pt centres[] = {{20, 20}, {120, 20}, {70, 80}};
    for (int i = 0; i < 3; ++i) {
        expectPoints(rings[std::size_t(i)].pts, {centres[i] - Pt{r, r}, centres[i] + Pt{r, r}},
                     "ring");
        EXPECT_FALSE(rings[std::size_t(i)].brushSolid);
        const std::u16string number(1, char16_t(u'1' + i));
        const auto t = s.canvas.texts(number);
        ASSERT_EQ(t.size(), i == 2 ? 2u : 1u) << i; // "3" is also the total
        // Each ring's number starts one pixel right of the ring.
        EXPECT_EQ(t[0].pts[0].x, centres[i].x + r + 1) << i;
    }
    // The total hangs under the rings' box, centred, with the name below.
    const auto total = s.canvas.texts(u"3");
    // The total sits at the lowest ring's bottom, 80 + 14. It is centred on the rings' box centre,
    // x = (20 + 120) / 2 = 70, less half of one 8-pixel character.
    EXPECT_EQ(total[1].pts[0].y, 80 + r);
    EXPECT_EQ(total[1].pts[0].x, 70 - 4);
    EXPECT_EQ(s.canvas.texts(u"Steckdosen")[0].pts[0].y, 80 + r + 16);
    // Markers show handles only while the element is selected, then one handle per marker.
    EXPECT_TRUE(s.canvas.marks().empty());
    e.selected = true;
    s.render();
    expectPoints(s.canvas.marks(), {{20, 20}, {120, 20}, {70, 80}}, "one mark per marker");
}

TEST(Render, EmptyListDrawsNothing) {
    Scene s;
    s.render();
    EXPECT_TRUE(s.canvas.ops.empty());
}

} // namespace
} // namespace pm
