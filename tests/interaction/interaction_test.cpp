/*
 * Drives Interaction through its mouse handlers and menu commands, then checks the element list,
 * the selection, the view's scroll and the undo history it leaves behind. FakeHost implements
 * InteractionHost by recording repaints, previews, scale dialogs and context menus, with a label
 * measuring 8 pixels per character by 16 high. test::FakeDialogs and test::FakeKeyboard supply
 * typed answers and modifier keys. Bench owns one Document and wires it with these into an
 * Interaction, and a click is a press followed by a release at the same point. Mouse positions are
 * window pixels, turned into picture pixels by the view's zoom and scroll.
 */
#include "drawing/geometry.h"
#include "interaction/interaction.h"
#include "support/fakes.h"
#include "support/recordingcanvas.h"

#include "support/elements.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pm {
namespace {

class FakeHost : public InteractionHost {
public:
    explicit FakeHost(Document& doc) : doc_(doc) {}
    View view() const override { return v; }
    Tool tool() const override { return t; }
    void setToolDown(Tool tool) override { t = tool; }
    bool askLabelOption() const override { return labelOption; }
    bool pointerOption() const override { return pointer; }
    // onRepaint lets a test look at the list in the middle of a move, before the release stores
    // the shift.
    void fullRepaint() override {
        ++repaints;
        if (onRepaint)
            onRepaint();
    }
    void preview(const std::function<void(Canvas&, const RenderContext&)>& draw) override {
        ++previews;
        // Clearing first leaves only the latest preview's drawing in canvas for the test to
        // inspect.
        canvas.ops.clear();
        RenderContext ctx;
        ctx.view = v;
        draw(canvas, ctx);
    }
    void setScroll(int h, int vv) override {
        // The ±10000 clamp gives panning a range to stop at, and each scroll counts as a repaint.
        v.h = std::clamp(h, -10000, 10000);
        v.v = std::clamp(vv, -10000, 10000);
        ++repaints;
    }
    // With 8 pixels per character and a height of 16, "abcd" measures 32 × 16, and the text tool's
    // preview sits 16 pixels above the mouse.
    TextSize labelExtent(std::u16string_view text) override { return {int(text.size()) * 8, 16}; }
    void numerisch() override {
        ++scaleDialogs;
        // Copies the document's scale at the moment the dialog would open, so a test sees what a
        // new graphical scale set.
        scaleSeen = doc_.scale;
    }
    std::u16string beschriftung() override { return u"Beschriftung"; }
    void contextMenu(const std::vector<MenuChoice>& items, int, int,
                     std::function<void(int)> chosen) override {
        // Every shown menu is kept, so tests can check how many appeared and each entry's text and
        // enabled flag.
        menus.push_back(items);
        pending = chosen;
        // With menuPick at −1 nothing is chosen, as when the user dismisses the menu.
        if (menuPick >= 0 && items[std::size_t(menuPick)].enabled)
            chosen(menuPick); // a disabled entry cannot be picked
    }
    std::function<void(int)> pending; // the last menu's answer, for one that comes late

    std::vector<std::vector<MenuChoice>> menus;
    int menuPick = -1;
    View v;
    Tool t = Tool::None;
    bool labelOption = true;
    bool pointer = false;
    int repaints = 0, previews = 0, scaleDialogs = 0;
    Scale scaleSeen;
    std::function<void()> onRepaint;
    test::RecordingCanvas canvas;

private:
    Document& doc_;
};

// Members are built in declaration order, so doc exists before host and ia, which hold references
// to it. list refers to doc's own element list, not a copy.
struct Bench {
    Document doc;
    FakeHost host{doc};
    test::FakeDialogs dialogs;
    test::FakeKeyboard keys;
    Interaction ia{doc, host, dialogs, keys};
    ElementList& list = doc.elemente;

    // Pressing and releasing at the same point lets a pointer click select without moving
    // anything.
    void click(int x, int y, MouseButton b = MouseButton::Left) {
        ia.PaintBox1MouseDown(b, x, y);
        ia.PaintBox1MouseUp(b, x, y);
    }
    void rightClick(int x = 0, int y = 0) { click(x, y, MouseButton::Right); }
    // Requires a non-empty list.
    Telemente& lastElement() { return list.at(list.count() - 1); }
    Telemente& add(int typ, Pt p1, Pt p2, Pt p3 = {}) {
        return test::addElement(list, typ, p1, p2, p3);
    }
    // Copies only the x and y of each vertex, so the result compares directly with lists of Pt.
    std::vector<Pt> vertices(const Telemente& e) {
        std::vector<Pt> out;
        for (int k = 0; k < vertexCount(e); ++k)
            out.push_back({vertexAt(e, k).x, vertexAt(e, k).y});
        return out;
    }
};

TEST(HitTests, PointHitIsThreeWindowPixelsInclusiveAtEveryZoom) {
    const struct {
        int x, y;
        double px, py;
        int z;
        bool hit;
    } cases[] = {{13, 10, 10, 10, 100, true}, {14, 10, 10, 10, 100, false},
                 {7, 7, 10, 10, 100, true},   {6, 10, 10, 10, 100, false},
                 {23, 17, 10, 10, 200, true}, {24, 20, 10, 10, 200, false},
                 {1, 2, 2.5, 2.5, 50, true},  {5, 5, 2.5, 2.5, 50, false}};
    // The point is scaled by zoom/100 to window pixels before the 3-pixel test. At zoom 200,
    // (10,10) is (20,20), so (23,17) hits and (24,20) misses; at zoom 50, (2.5,2.5) is
    // (1.25,1.25).
    for (const auto& c : cases)
        EXPECT_EQ(clickonpunkt(c.x, c.y, c.px, c.py, c.z), c.hit)
            << c.x << "," << c.y << " z" << c.z;
}

TEST(HitTests, SegmentAndBox) {
    // With a tolerance of 5, a point 4 pixels off the segment hits and one 5 pixels off misses,
    // while along the line's extension a point up to 5 past the end still hits.
    EXPECT_TRUE(ClickOnline(100, 100, 200, 100, 150, 104, 5));
    EXPECT_FALSE(ClickOnline(100, 100, 200, 100, 150, 105, 5));
    EXPECT_TRUE(ClickOnline(100, 100, 200, 100, 205, 100, 5)); // 5 beyond the end
    EXPECT_FALSE(ClickOnline(100, 100, 200, 100, 206, 100, 5));
    EXPECT_FALSE(ClickOnline(100, 100, 100, 100, 100, 100, 5)); // no direction: never
    EXPECT_TRUE(clickinbox(5, 5, 10, 10, 0, 0));
    // The box's corners may come in either order, and the edge itself counts as inside.
    EXPECT_TRUE(clickinbox(10, 0, 0, 0, 10, 10));
    EXPECT_FALSE(clickinbox(11, 5, 0, 0, 10, 10));
    // A zero-length segment gives a distance of 1000, far beyond any tolerance.
    EXPECT_EQ(linienabstand(0, 0, 0, 0, 5, 5), 1000);
}

TEST(Creation, DistanceTakesThreeClicksAndAsksForItsLabel) {
    Bench b;
    b.host.t = Tool::Dimension;
    b.dialogs.labelTyped = u"Wand";
    // The first click only records the start, and the list stays empty until the second.
    b.click(10, 20);
    EXPECT_TRUE(b.ia.inlinie);
    EXPECT_EQ(b.list.count(), 0);
    b.click(110, 20);
    ASSERT_EQ(b.list.count(), 1);
    b.ia.PaintBox1MouseMove(60, 40); // the dimension line follows the mouse
    EXPECT_EQ(b.lastElement().y3, 40);
    b.click(60, 50);
    Telemente& e = b.lastElement();
    EXPECT_FALSE(b.ia.inlinie);
    EXPECT_EQ(e.typ, typAbstand);
    EXPECT_EQ((Pt{e.x1, e.y1}), (Pt{10, 20}));
    EXPECT_EQ((Pt{e.x2, e.y2}), (Pt{110, 20}));
    EXPECT_EQ((Pt{e.x3, e.y3}), (Pt{60, 50}));
    EXPECT_EQ(e.x4, 0);
    EXPECT_EQ(e.nr, 0);
    EXPECT_EQ(labelOf(e), u"Wand");
    // The label dialog opened exactly once, starting with empty text.
    EXPECT_EQ(b.dialogs.labelsSeen, (std::vector<std::string>{""}));
}

TEST(Creation, SlopeDialogOpensWithZeroAndOnlyOkStoresTheAngle) {
    for (bool ok : {true, false}) {
        Bench b;
        b.host.t = Tool::Schraeg;
        b.dialogs.slopeTyped = 35;
        b.dialogs.slopeOk = ok;
        b.click(0, 0);
        b.click(100, 0);
        b.click(50, 10);
        // The dialog always starts at 0, and the typed 35 reaches x4 only when OK is pressed.
        EXPECT_EQ(b.dialogs.slopeSeen, 0);
        EXPECT_EQ(b.lastElement().x4, ok ? 35 : 0);
    }
}

TEST(Creation, PolygonClosesOnRightClickPathStaysOpen) {
    for (Tool t : {Tool::Polygon, Tool::Strecke}) {
        Bench b;
        b.host.t = t;
        b.click(0, 0);
        b.click(100, 0);
        b.click(100, 100);
        EXPECT_TRUE(b.ia.inlinie);
        // The right click's own position (500,500) adds no vertex. A polygon repeats its first
        // vertex to close, a path does not.
        b.rightClick(500, 500);
        EXPECT_FALSE(b.ia.inlinie);
        ASSERT_EQ(b.list.count(), 1);
        const auto v = b.vertices(b.lastElement());
        if (t == Tool::Polygon)
            EXPECT_EQ(v, (std::vector<Pt>{{0, 0}, {100, 0}, {100, 100}, {0, 0}}));
        else
            EXPECT_EQ(v, (std::vector<Pt>{{0, 0}, {100, 0}, {100, 100}}));
        EXPECT_EQ(b.lastElement().typ, t == Tool::Polygon ? typPolygon : typStrecke);
    }
}

TEST(Creation, LeftCtrlMakesSquaresKeepingTheQuadrant) {
    const struct {
        bool left, right;
        int x, y;
        Pt end;
    } cases[] = {{true, false, 10, 4, {4, 4}},
                 {true, false, -10, 4, {-4, 4}},
                 {true, false, 3, -9, {3, -3}},
                 {false, true, 10, 4, {10, 4}}};
    // Left CTRL shortens the longer side to the shorter one, keeping each sign: (10,4) → (4,4),
    // (−10,4) → (−4,4), (3,−9) → (3,−3). Right CTRL leaves the point as clicked.
    for (const auto& c : cases) {
        Bench b;
        b.host.t = Tool::Rect;
        b.host.v.h = -100; // picture (0, 0) at window (100, 100)
        b.host.v.v = -100;
        b.click(100, 100);
        b.keys.leftCtrl = c.left;
        b.keys.rightCtrl = c.right;
        b.click(c.x + 100, c.y + 100);
        const Telemente& e = b.lastElement();
        EXPECT_EQ((Pt{e.x2, e.y2}), c.end) << c.x << "," << c.y;
        EXPECT_FALSE(b.ia.inlinie);
    }
}

TEST(Creation, CtrlHorizontalAltVerticalBothZeroLength) {
    const struct {
        bool ctrl, alt;
        Pt end;
    } cases[] = {{true, false, {40, 10}}, {false, true, {10, 30}}, {true, true, {10, 10}}};
    // From the start (10,10) and a press at (40,30), CTRL keeps the start's y, giving (40,10). ALT
    // keeps its x, giving (10,30), and both together keep both, a zero-length line.
    for (const auto& c : cases) {
        Bench b;
        b.host.t = Tool::Dimension;
        b.click(10, 10);
        b.keys.leftCtrl = c.ctrl;
        b.keys.alt = c.alt;
        b.click(40, 30);
        EXPECT_EQ((Pt{b.lastElement().x2, b.lastElement().y2}), c.end);
    }
}

TEST(Creation, SnappingTakesExistingPointsUnlessCtrlIsDown) {
    Bench b;
    b.add(typRechteck, {50, 50}, {80, 80});
    b.host.t = Tool::Dimension;
    b.click(53, 47); // within 3: snaps to (50, 50)
    EXPECT_EQ(b.ia.startx, 50);
    EXPECT_EQ(b.ia.starty, 50);
    b.click(84, 80); // 4 away: does not snap
    EXPECT_EQ(b.lastElement().x2, 84);
    // Ends the distance in progress, so the next click starts a new one.
    b.rightClick();

    b.keys.rightCtrl = true; // CTRL: continuation clicks do not snap, first clicks still do
    b.click(82, 81);
    EXPECT_EQ(b.ia.startx, 80);
    b.click(51, 52);
    EXPECT_EQ((Pt{b.lastElement().x2, b.lastElement().y2}), (Pt{51, 80})); // and horizontal

    Bench origin; // p4 of most elements is (0, 0)
    origin.add(typAbstand, {100, 100}, {200, 100}, {150, 100});
    origin.host.t = Tool::Rect;
    // (2,3) lies within 3 of the distance's p4 at (0,0), so even a far-away element supplies that
    // snap point.
    origin.click(2, 3);
    EXPECT_EQ(origin.ia.startx, 0);
    EXPECT_EQ(origin.ia.starty, 0);
}

TEST(Creation, NewGraphicalScaleReplacesTheOldOneAtItsSecondClick) {
    Bench b;
    b.host.t = Tool::Massstab;
    b.add(typMassstab, {0, 0}, {10, 0});
    b.click(0, 100);
    EXPECT_EQ(b.list.count(), 1); // both still there until the second click
    b.click(30, 140);
    ASSERT_EQ(b.list.count(), 1);
    EXPECT_EQ(b.lastElement().y1, 100);
    // The second click removed the old scale and kept the new one. Its length from (0,100) to
    // (30,140) is 50, which the scale dialog sees in both mas1 and mas2.
    EXPECT_EQ(b.host.scaleDialogs, 1);
    EXPECT_EQ(b.host.scaleSeen.mas1, 50);
    EXPECT_EQ(b.host.scaleSeen.mas2, 50);
    EXPECT_TRUE(b.dialogs.labelsSeen.empty()); // no label for the scale
}

TEST(Creation, RightClickWithADistanceLeavesItWhereTheMouseWas) {
    Bench b;
    b.host.t = Tool::Dimension;
    b.click(0, 0);
    b.click(100, 0);
    // The last mouse position places the dimension line, and the right click's own position is
    // ignored.
    b.ia.PaintBox1MouseMove(70, 33);
    b.dialogs.labelTyped = u"halb";
    b.rightClick(300, 300);
    const Telemente& e = b.lastElement();
    EXPECT_EQ((Pt{e.x3, e.y3}), (Pt{70, 33}));
    EXPECT_EQ(labelOf(e), u"halb");
    EXPECT_FALSE(b.ia.inlinie);
}

TEST(Creation, TextLabelOnlyWhenConfirmedEvenWhenEmpty) {
    Bench b;
    b.host.t = Tool::Text;
    b.host.labelOption = false; // the text tool always asks
    b.dialogs.labelTyped = u"";
    b.click(40, 50);
    ASSERT_EQ(b.list.count(), 1);
    EXPECT_EQ(b.lastElement().typ, typText);
    EXPECT_EQ(labelOf(b.lastElement()), u"");
    // A confirmed empty label still stores a name. Cancelling the dialog on the next click creates
    // no element at all.
    EXPECT_NE(b.lastElement().name, nullptr);
    b.dialogs.labelOk = false;
    b.click(60, 70);
    EXPECT_EQ(b.list.count(), 1);
}

TEST(Creation, PreviewsDrawTheRubberBandAndTheWordUnderTheMouse) {
    Bench b;
    b.host.t = Tool::Circle;
    b.click(10, 10);
    b.keys.leftCtrl = true;
    // From (10,10) to (50,30), left CTRL takes the shorter side, 20, so the circle's box ends at
    // (30,30).
    b.ia.PaintBox1MouseMove(50, 30);
    const auto ellipses = b.host.canvas.of(test::Op::Ellipse);
    ASSERT_EQ(ellipses.size(), 1u);
    EXPECT_EQ(ellipses[0].pts[1], (Pt{30, 30})); // a circle while left CTRL is down
    EXPECT_FALSE(ellipses[0].brushSolid);
    EXPECT_EQ(b.list.count(), 0); // the preview never changes the list

    b.keys.leftCtrl = false;
    b.host.t = Tool::Text;
    b.ia.PaintBox1MouseMove(100, 200);
    const auto texts = b.host.canvas.texts(u"Beschriftung");
    ASSERT_EQ(texts.size(), 1u);
    // The text preview is raised by the label height of 16, so it sits above the mouse.
    EXPECT_EQ(texts[0].pts[0], (Pt{100, 200 - 16}));
}

TEST(OpenCases, NothingBreaksWhenTheElementInProgressIsGone) {
    Bench b;
    b.host.t = Tool::Dimension;
    b.click(0, 0);
    b.click(100, 0);
    b.list.removeAll(); // "Linien Neu" while the distance waits for its third click
    // Moving and clicking after the list was emptied must neither crash nor bring the distance
    // back.
    b.ia.PaintBox1MouseMove(50, 50);
    b.click(50, 50);
    EXPECT_EQ(b.list.count(), 0);
    b.host.t = Tool::Polygon;
    b.rightClick();
    // Labelling with nothing in progress leaves the list alone.
    b.ia.Bezeichnungeingeben();
    EXPECT_EQ(b.list.count(), 0);

    Bench t; // a click with the text tool while a path is in progress places a text label
    t.host.t = Tool::Strecke;
    t.click(0, 0);
    t.host.t = Tool::Text;
    t.dialogs.labelTyped = u"Notiz";
    // The path had only one point, so it leaves nothing behind, and the text label is the only
    // element.
    t.click(30, 30);
    ASSERT_EQ(t.list.count(), 1);
    EXPECT_EQ(t.lastElement().typ, typText);
    EXPECT_FALSE(t.ia.inlinie);
}

TEST(Pointer, PressOnAnEdgeSelectsUpToFivePixelsAway) {
    const struct {
        int x, y;
        bool hit;
    } cases[] = {{150, 104, true},
                 {150, 105, false},
                 {150, 96, true},
                 {205, 100, true}, // on the edge's extension, 5 beyond the corner
                 {206, 100, false}};
    // The rectangle's top edge is y = 100 from x 100 to 200. A press 4 pixels off it hits, 5
    // misses, and 5 along the edge's extension still hits.
    for (const auto& c : cases) {
        Bench b;
        b.host.t = Tool::Zeiger;
        b.add(typRechteck, {100, 100}, {200, 150});
        b.click(c.x, c.y);
        EXPECT_EQ(b.list.at(0).selected, c.hit) << c.x << "," << c.y;
    }
}

TEST(Pointer, EveryKindIsHitOnItsOutline) {
    Bench b;
    b.host.t = Tool::Zeiger;
    b.add(typEllipse, {0, 0}, {100, 50});             // 0
    b.add(typAbstand, {200, 0}, {300, 0}, {250, 20}); // 1: dimension line at y = 20
    Telemente& path = b.add(typStrecke, {}, {});      // 2
    b.list.appendVertex(path, 0, 200);
    b.list.appendVertex(path, 100, 200);
    Telemente& text = b.add(typText, {300, 300}, {300, 300}); // 3
    storename(text.name, u"abcd");                            // 32 x 16 above its anchor
    b.add(typAbstand, {400, 400}, {400, 400}, {400, 450});    // 4: no direction
    const struct {
        int x, y, index;
    } presses[] = {{50, 2, 0},    {250, 21, 1},  {200, 10, 1},  {50, 203, 2},
                   {310, 290, 3}, {402, 401, 4}, {400, 430, 4}, {50, 25, -1}};
    // Each press selects only what it hits and clears the rest. (200,10) hits the distance's
    // extension line down from p1 (200,0). (402,401) hits the no-direction distance's point, and
    // (400,430) its line to p3. (50,25) lies inside the ellipse but off its outline, so nothing is
    // selected.
    for (const auto& p : presses) {
        b.click(p.x, p.y);
        int selected = -1;
        for (int i = 0; i < b.list.count(); ++i)
            if (b.list.at(i).selected)
                selected = i;
        EXPECT_EQ(selected, p.index) << p.x << "," << p.y;
    }
}

TEST(Pointer, HandleOfSelectedElementStartsADragAndKeepsTheSelection) {
    Bench b;
    b.host.t = Tool::Zeiger;
    Telemente& r = b.add(typRechteck, {100, 100}, {200, 150});
    b.add(typRechteck, {90, 90}, {300, 300}); // overlapping, later in the list
    b.click(150, 100);                        // selects the first: the earlier element wins
    EXPECT_TRUE(b.list.at(0).selected);
    EXPECT_FALSE(b.list.at(1).selected);
    EXPECT_EQ(r.x1, 100); // a plain click leaves it where it was
    // Saving the repaint count lets the next checks show that a press on a handle does not
    // repaint.
    const int repaints = b.host.repaints;
    b.ia.PaintBox1MouseDown(MouseButton::Left, 202, 148); // p2's handle
    EXPECT_TRUE(b.ia.dragpoint);
    EXPECT_EQ(b.host.repaints, repaints);
    // The displacement (10,20) from the press applies to p2 alone.
    b.ia.PaintBox1MouseMove(212, 168);
    b.ia.PaintBox1MouseUp(MouseButton::Left, 212, 168);
    EXPECT_EQ((Pt{r.x2, r.y2}), (Pt{210, 170})); // moved by the mouse's displacement
    EXPECT_EQ((Pt{r.x1, r.y1}), (Pt{100, 100}));
    EXPECT_TRUE(r.selected);
}

TEST(Pointer, ClosedPolygonMovesFirstAndLastVertexTogether) {
    for (int typ : {typPolygon, typStrecke}) {
        Bench b;
        b.host.t = Tool::Zeiger;
        Telemente& e = b.add(typ, {}, {});
        for (Pt p : {Pt{0, 0}, Pt{100, 0}, Pt{100, 100}, Pt{0, 0}})
            b.list.appendVertex(e, p.x, p.y);
        e.selected = true;
        // (1,1) is within reach of vertices 0 and 3, which both sit at (0,0).
        b.ia.PaintBox1MouseDown(MouseButton::Left, 1, 1);
        b.ia.PaintBox1MouseMove(11, 6);
        b.ia.PaintBox1MouseUp(MouseButton::Left, 11, 6);
        const auto v = b.vertices(e);
        // The press hits vertex 0 and vertex 3; the last in vertex order is dragged.
        EXPECT_EQ(v.back(), (Pt{10, 5}));
        // A polygon moves its first vertex together with the closing one; a path does not.
        EXPECT_EQ(v.front(), typ == typPolygon ? (Pt{10, 5}) : (Pt{0, 0})) << typ;
    }
}

TEST(Pointer, MoveShowsTheShiftAndStoresItOnRelease) {
    Bench b;
    b.host.t = Tool::Zeiger;
    b.host.v.z = 200;
    Telemente& d = b.add(typAbstand, {10, 10}, {60, 10}, {35, 20});
    d.x4 = 7;
    double seenX1 = 0;
    // The hook records x1 as the repaint draws it, while the move is still in progress.
    b.host.onRepaint = [&] { seenX1 = b.list.at(0).x1; };
    // At zoom 200, window (70,40) is picture (35,20).
    b.ia.PaintBox1MouseDown(MouseButton::Left, 70, 40); // on the dimension line at y = 20
    ASSERT_TRUE(b.ia.inmove);
    b.ia.PaintBox1MouseMove(90, 60);
    EXPECT_EQ(seenX1, 20); // drawn 20 window pixels = 10 picture pixels further
    EXPECT_EQ(d.x1, 10);   // stored unchanged meanwhile
    // Only the release position counts. 10 window pixels to the right is 5 picture pixels, so p1
    // goes to (15,10) and p3 to (40,20), though the last move reached further.
    b.ia.PaintBox1MouseUp(MouseButton::Left, 80, 40);
    EXPECT_EQ((Pt{d.x1, d.y1}), (Pt{15, 10}));
    EXPECT_EQ((Pt{d.x3, d.y3}), (Pt{40, 20}));
    EXPECT_EQ(d.x4, 7); // p4 never moves
}

TEST(Pointer, DeletingDuringAMoveEndsTheMoveFirst) {
    Bench b;
    b.host.t = Tool::Zeiger;
    b.add(typRechteck, {0, 0}, {100, 100});
    b.ia.PaintBox1MouseDown(MouseButton::Left, 50, 0);
    ASSERT_TRUE(b.ia.inmove);
    // Deleting during a move clears inmove before the element goes, so the later move and release
    // find nothing to shift.
    b.ia.Lschen1Click();
    EXPECT_FALSE(b.ia.inmove);
    EXPECT_EQ(b.list.count(), 0);
    b.ia.PaintBox1MouseMove(60, 10);
    b.ia.PaintBox1MouseUp(MouseButton::Left, 60, 10);
    EXPECT_EQ(b.list.count(), 0);
}

TEST(Pan, FollowsTheMouseAndStopsAtTheRange) {
    Bench b;
    b.host.t = Tool::Hand;
    b.host.v.h = 100;
    b.ia.PaintBox1MouseDown(MouseButton::Left, 50, 50);
    // Panning follows the mouse backwards: a mouse shift of (−20,+20) raises h by 20 to 120 and
    // lowers v to −20.
    b.ia.PaintBox1MouseMove(30, 70);
    EXPECT_EQ(b.host.v.h, 120);
    EXPECT_EQ(b.host.v.v, -20);
    // The host's clamp stops h at 10000.
    b.ia.PaintBox1MouseMove(-50000, 50);
    EXPECT_EQ(b.host.v.h, 10000);
    b.ia.PaintBox1MouseUp(MouseButton::Left, 0, 0);
    EXPECT_FALSE(b.ia.inhand);
}

TEST(Editing, CopyPasteOffsetsPointsButNotTheDimensionLine) {
    Bench b;
    // At 50 %, the paste offset of 10 window pixels is 20 picture pixels.
    b.host.v.z = 50;
    Telemente& d = b.add(typAbstand, {10, 10}, {110, 10}, {60, 30});
    storename(d.name, u"A");
    d.selected = true;
    b.ia.Kopieren1Click();
    b.list.unselectall();
    b.ia.Kopieren1Click(); // nothing selected: the copy stays
    b.ia.Einfgen1Click();
    // Both pastes use the same copy and the same offset, so the two copies land on top of each
    // other rather than stepping further.
    b.ia.Einfgen1Click();
    ASSERT_EQ(b.list.count(), 3);
    for (int i : {1, 2}) {
        const Telemente& p = b.list.at(i);
        EXPECT_EQ((Pt{p.x1, p.y1}), (Pt{30, 30})); // 10 window pixels at 50 %
        EXPECT_EQ((Pt{p.x3, p.y3}), (Pt{60, 30}));
        EXPECT_EQ(labelOf(p), u"A");
    }
    // Only the element pasted last stays selected.
    EXPECT_FALSE(b.list.at(1).selected);
    EXPECT_TRUE(b.list.at(2).selected);
}

TEST(Editing, RelabelAsksForEachSelectedElementWithItsLabel) {
    Bench b;
    Telemente& a = b.add(typRechteck, {0, 0}, {1, 1});
    storename(a.name, u"alt");
    a.selected = true;
    b.add(typRechteck, {0, 0}, {1, 1});
    b.dialogs.labelTyped = u"neu";
    // Only the selected element is asked about, with its current label as the dialog's starting
    // text. The unselected one still has no name.
    b.ia.Beschreibungbearbeiten1Click();
    EXPECT_EQ(b.dialogs.labelsSeen, (std::vector<std::string>{"alt"}));
    EXPECT_EQ(labelOf(b.list.at(0)), u"neu");
    EXPECT_EQ(b.list.at(1).name, nullptr);
}

TEST(Options, PointerOptionReturnsToThePointerAfterAMeasurement) {
    Bench b;
    b.host.pointer = true;
    b.host.labelOption = false;
    b.host.t = Tool::Rect;
    b.click(0, 0);
    // Once the rectangle is done, the tool goes back to the pointer, and with the label option off
    // no label is asked.
    b.click(10, 10);
    EXPECT_EQ(b.host.t, Tool::Zeiger);
    EXPECT_TRUE(b.dialogs.labelsSeen.empty());
}

} // namespace
} // namespace pm

namespace pm {
namespace {

TEST(Angle, ThreePressesVertexThenBothArmsWithItsLabel) {
    Bench b;
    b.host.t = Tool::Winkel;
    b.dialogs.labelTyped = u"Giebel";
    b.click(100, 100);
    EXPECT_TRUE(b.ia.inlinie);
    EXPECT_EQ(b.list.count(), 0);
    b.ia.PaintBox1MouseMove(200, 100); // the first arm is a rubber band
    EXPECT_EQ(b.host.previews, 1);
    // The second press creates the element but asks for no label yet.
    b.click(200, 100);
    ASSERT_EQ(b.list.count(), 1);
    EXPECT_TRUE(b.dialogs.labelsSeen.empty());
    b.ia.PaintBox1MouseMove(100, 30); // the second arm follows the mouse
    Telemente& e = b.lastElement();
    EXPECT_EQ((Pt{e.x3, e.y3}), (Pt{100, 30}));
    b.click(100, 20);
    EXPECT_FALSE(b.ia.inlinie);
    EXPECT_EQ(e.typ, typWinkel);
    EXPECT_EQ((Pt{e.x1, e.y1}), (Pt{100, 100}));
    EXPECT_EQ((Pt{e.x2, e.y2}), (Pt{200, 100}));
    EXPECT_EQ((Pt{e.x3, e.y3}), (Pt{100, 20}));
    EXPECT_EQ(labelOf(e), u"Giebel");
    EXPECT_EQ(b.dialogs.labelsSeen.size(), 1u);
    // CalcElement computes the opening between the arms (100,100)–(200,100) and
    // (100,100)–(100,20), a right angle.
    CalcElement(e, b.doc.scale, b.doc.sums);
    EXPECT_DOUBLE_EQ(e.winkel, 90);
    EXPECT_EQ(b.doc.history.undoText(), u"Winkel messen");
    // A single undo step removes the whole angle.
    EXPECT_TRUE(b.doc.history.undo());
    EXPECT_EQ(b.list.count(), 0);
}

TEST(Angle, SnapsAndTakesTheConstraintsFromTheVertex) {
    const struct {
        const char* what;
        bool ctrl, alt;
        Pt want; // the end of the second arm, for the press at (160, 63)
    } cases[] = {
        {"free", false, false, {160, 63}},
        {"CTRL: horizontal from the vertex", true, false, {160, 52}},
        {"ALT: vertical from the vertex", false, true, {48, 63}},
    };
    // The constraints are taken from the snapped vertex (48,52): CTRL keeps y = 52, and ALT keeps
    // x = 48.
    for (const auto& c : cases) {
        Bench b;
        b.add(typRechteck, {300, 300}, {48, 52}); // p2 is a point to snap to
        b.host.t = Tool::Winkel;
        b.dialogs.labelOk = false;
        b.click(50, 50); // snaps to (48, 52)
        b.click(150, 20);
        b.keys.leftCtrl = c.ctrl;
        b.keys.alt = c.alt;
        b.ia.PaintBox1MouseMove(160, 63); // the preview already constrained
        Telemente& e = b.lastElement();
        EXPECT_EQ((Pt{e.x3, e.y3}), c.want) << c.what;
        b.click(160, 63);
        EXPECT_EQ((Pt{e.x1, e.y1}), (Pt{48, 52})) << c.what;
        EXPECT_EQ((Pt{e.x2, e.y2}), (Pt{150, 20})) << c.what; // placed before the keys
        EXPECT_EQ((Pt{e.x3, e.y3}), c.want) << c.what;
    }
}

TEST(Count, EveryPressAMarkerTheRightClickEndsTheGroup) {
    Bench b;
    b.add(typRechteck, {100, 100}, {10, 10}); // markers never snap to its corner
    b.host.t = Tool::Anzahl;
    b.dialogs.labelTyped = u"Steckdosen";
    // (12,11) is within 3 of the rectangle's corner (10,10), yet the marker stays where it was
    // pressed. The list now holds the rectangle and the count.
    b.click(12, 11);
    ASSERT_EQ(b.list.count(), 2);
    EXPECT_EQ(b.lastElement().typ, typAnzahl);
    EXPECT_EQ(b.host.repaints, 1); // the first marker shows at once
    b.ia.PaintBox1MouseMove(70, 70);
    EXPECT_EQ(b.host.previews, 0); // nothing follows the mouse
    b.click(40, 10);
    b.click(70, 80);
    EXPECT_EQ(b.vertices(b.lastElement()), (std::vector<Pt>{{12, 11}, {40, 10}, {70, 80}}));
    EXPECT_TRUE(b.dialogs.labelsSeen.empty());
    // The right click ends the group, asks for the label once and records one undo step for the
    // whole group.
    b.rightClick(300, 300);
    EXPECT_FALSE(b.ia.inlinie);
    EXPECT_EQ(vertexCount(b.lastElement()), 3); // the right click adds no marker
    EXPECT_EQ(labelOf(b.lastElement()), u"Steckdosen");
    EXPECT_EQ(b.doc.history.undoText(), u"Zählen");
    // The next press starts a new group.
    b.click(5, 5);
    EXPECT_EQ(b.list.count(), 3);
    EXPECT_EQ(vertexCount(b.lastElement()), 1);
}

TEST(Count, OtherToolsEndItAndItEndsOthers) {
    Bench b;
    b.dialogs.labelOk = false;
    b.host.t = Tool::Polygon;
    b.click(0, 0);
    b.click(100, 0);
    b.click(100, 100);
    b.host.t = Tool::Anzahl; // the polygon is closed first, then counting starts
    b.click(50, 50);
    ASSERT_EQ(b.list.count(), 2);
    // Three corners plus the closing vertex.
    EXPECT_EQ(vertexCount(b.list.at(0)), 4);
    EXPECT_EQ(b.lastElement().typ, typAnzahl);
    b.host.t = Tool::Dimension; // a distance never turns the markers into its points
    b.click(200, 200);
    EXPECT_EQ(vertexCount(b.list.at(1)), 1);
    b.click(300, 200);
    b.click(250, 250);
    ASSERT_EQ(b.list.count(), 3);
    EXPECT_EQ(b.lastElement().typ, typAbstand);
    // The distance starts at its own press (200,200), not at a marker.
    EXPECT_EQ(b.lastElement().x1, 200);
    b.host.t = Tool::Winkel;
    b.click(0, 300);
    b.click(50, 300);
    b.host.t = Tool::Polygon; // nor does a polygon's right click add a corner to an angle
    // The right click finishes the angle after two presses, and the angle keeps its points in x/y
    // fields with no vertex list.
    b.rightClick();
    EXPECT_EQ(b.lastElement().typ, typWinkel);
    EXPECT_EQ(vertexCount(b.lastElement()), 0);
}

TEST(Pointer, AnglesAndCountsAreHitDraggedMovedAndPasted) {
    Bench b;
    Telemente& a = b.add(typWinkel, {100, 100}, {200, 100}, {100, 20});
    Telemente& c = b.add(typAnzahl, {300, 300}, {300, 300});
    b.list.appendVertex(c, 300, 300);
    b.list.appendVertex(c, 340, 310);
    b.host.t = Tool::Zeiger;
    // hitsOutline takes an element index and a window point, and the angle is hit only along its
    // two arms.
    EXPECT_TRUE(b.ia.hitsOutline(0, 150, 103)); // on the first arm
    EXPECT_TRUE(b.ia.hitsOutline(0, 97, 60));   // on the second
    EXPECT_FALSE(b.ia.hitsOutline(0, 150, 60)); // inside the angle
    // (345,314) is about 6.4 pixels from the marker at (340,310), while (320,305) lies between the
    // markers.
    EXPECT_TRUE(b.ia.hitsOutline(1, 345, 314)); // on a marker's ring
    EXPECT_FALSE(b.ia.hitsOutline(1, 320, 305));

    // Select the angle on its arm and drag the end of its second arm.
    b.click(150, 100);
    ASSERT_TRUE(a.selected);
    // (101,21) is within reach of p3 (100,20), so the drag of (−41,+19) moves p3 alone to (59,39).
    b.ia.PaintBox1MouseDown(MouseButton::Left, 101, 21);
    b.ia.PaintBox1MouseMove(60, 40);
    b.ia.PaintBox1MouseUp(MouseButton::Left, 60, 40);
    EXPECT_EQ((Pt{a.x3, a.y3}), (Pt{59, 39}));
    EXPECT_EQ((Pt{a.x1, a.y1}), (Pt{100, 100}));
    // A marker is a handle of a selected count.
    b.click(300, 306);
    ASSERT_TRUE(b.list.at(1).selected);
    // A press right on a marker of the selected count drags that marker alone, by (10,20).
    b.ia.PaintBox1MouseDown(MouseButton::Left, 340, 310);
    b.ia.PaintBox1MouseMove(350, 330);
    b.ia.PaintBox1MouseUp(MouseButton::Left, 350, 330);
    EXPECT_EQ(b.vertices(b.list.at(1)), (std::vector<Pt>{{300, 300}, {350, 330}}));
    // Moving the count (pressed on a ring, off its handles) moves all its markers.
    b.ia.PaintBox1MouseDown(MouseButton::Left, 306, 300);
    // No move event is needed: the release, (+10,−10) from the press, shifts every marker.
    b.ia.PaintBox1MouseUp(MouseButton::Left, 316, 290);
    EXPECT_EQ(b.vertices(b.list.at(1)), (std::vector<Pt>{{310, 290}, {360, 320}}));
    // A pasted angle keeps its opening: all three points move.
    b.click(150, 100);
    b.ia.Kopieren1Click();
    b.ia.Einfgen1Click();
    Telemente& pasted = b.lastElement();
    // At zoom 100 the paste offset of 10 pixels takes p1 to (110,110) and p3 from (59,39) to
    // (69,49).
    EXPECT_EQ((Pt{pasted.x1, pasted.y1}), (Pt{110, 110}));
    EXPECT_EQ((Pt{pasted.x3, pasted.y3}), (Pt{69, 49}));
}

TEST(Pan, MiddleButtonPansWithAnyToolAndLeavesTheElementInProgress) {
    for (Tool t : {Tool::Zeiger, Tool::Polygon, Tool::Anzahl, Tool::Text}) {
        Bench b;
        b.host.t = t;
        b.dialogs.labelOk = false;
        if (t == Tool::Polygon) {
            b.click(10, 10);
            b.click(50, 10);
        }
        const int before = b.list.count();
        // The middle button pans with any tool: moving from (100,100) to (70,60) scrolls by
        // (30,40).
        b.ia.PaintBox1MouseDown(MouseButton::Middle, 100, 100);
        b.ia.PaintBox1MouseMove(70, 60);
        b.ia.PaintBox1MouseUp(MouseButton::Middle, 70, 60);
        EXPECT_EQ(b.host.v.h, 30) << int(t);
        EXPECT_EQ(b.host.v.v, 40) << int(t);
        EXPECT_EQ(b.list.count(), before) << int(t);
        EXPECT_TRUE(b.dialogs.labelsSeen.empty()) << int(t);
        // A polygon in progress stays in progress through the pan, and the other tools had nothing
        // started.
        EXPECT_EQ(b.ia.inlinie, t == Tool::Polygon) << int(t);
    }
}

// The pointer's context menu. Entries: insert point, delete point, edit label, delete.
struct MenuBench : Bench {
    // A closed square with sides of 100: four corners plus the repeated first one, five vertices
    // in all.
    Telemente& polygon() {
        Telemente& p = add(typPolygon, {}, {});
        for (Pt q : {Pt{100, 100}, Pt{200, 100}, Pt{200, 200}, Pt{100, 200}, Pt{100, 100}})
            list.appendVertex(p, q.x, q.y);
        return p;
    }
    // Returns the enabled flags of the most recently shown menu, so at least one menu must have
    // appeared.
    std::vector<bool> enabled() {
        std::vector<bool> out;
        for (const MenuChoice& m : host.menus.back())
            out.push_back(m.enabled);
        return out;
    }
};

TEST(ContextMenu, OnlyWithThePointerNothingInProgressAndAnElementUnderIt) {
    MenuBench b;
    b.polygon();
    b.host.t = Tool::Zeiger;
    b.rightClick(400, 400); // nothing there
    EXPECT_TRUE(b.host.menus.empty());
    b.rightClick(150, 102);
    ASSERT_EQ(b.host.menus.size(), 1u);
    EXPECT_TRUE(b.list.at(0).selected); // the user sees which element it is about
    ASSERT_EQ(b.host.menus[0].size(), 4u);
    EXPECT_EQ(b.host.menus[0][0].text, u"Punkt einfügen");
    EXPECT_EQ(b.host.menus[0][1].text, u"Punkt löschen");
    EXPECT_EQ(b.host.menus[0][2].text, u"Bezeichnung bearbeiten...");
    EXPECT_EQ(b.host.menus[0][3].text, u"Löschen");
    EXPECT_EQ(b.enabled(), (std::vector<bool>{true, false, true, true})); // on an edge
    b.host.t = Tool::Polygon;
    // Starts a polygon, so an element is in progress.
    b.click(500, 500);
    b.host.t = Tool::Zeiger;
    b.dialogs.labelOk = false;
    b.rightClick(150, 102); // an element in progress: the right click finishes it instead
    EXPECT_EQ(b.host.menus.size(), 1u);
}

TEST(ContextMenu, InsertAndDeletePointsKeepingPolygonsClosed) {
    MenuBench b;
    Telemente& p = b.polygon();
    b.doc.history.reset(); // the polygon is where the history starts
    b.host.t = Tool::Zeiger;
    b.host.menuPick = 0; // insert on the top edge, where it was clicked
    // (150,103) is on the top edge, and the new vertex lands on the edge at (150,100), right after
    // vertex 0.
    b.rightClick(150, 103);
    EXPECT_EQ(
        b.vertices(p),
        (std::vector<Pt>{{100, 100}, {150, 100}, {200, 100}, {200, 200}, {100, 200}, {100, 100}}));
    EXPECT_EQ(b.doc.history.undoText(), u"Punkt einfügen");
    // Deleting the first corner takes the closing vertex with it and closes anew.
    b.host.menuPick = 1;
    // (101,99) is on the corner (100,100), so insert is off and delete is on.
    b.rightClick(101, 99);
    EXPECT_EQ(b.enabled(), (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(b.vertices(p),
              (std::vector<Pt>{{150, 100}, {200, 100}, {200, 200}, {100, 200}, {150, 100}}));
    // The pick is still 1, so this right click deletes the corner at (200,200).
    b.rightClick(200, 200);
    EXPECT_EQ(b.vertices(p), (std::vector<Pt>{{150, 100}, {200, 100}, {100, 200}, {150, 100}}));
    // Three corners are the least a polygon keeps.
    b.rightClick(200, 100);
    // Delete is disabled, so the host does not pick it and the polygon keeps its four vertices.
    EXPECT_EQ(b.enabled(), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(vertexCount(p), 4);
    // Each edit is a step of its own.
    EXPECT_TRUE(b.doc.history.undo());
    EXPECT_TRUE(b.doc.history.undo());
    ASSERT_EQ(b.list.count(), 1);
    // Undoing the two deletions brings back the six vertices, and the third undo removes the
    // insertion.
    EXPECT_EQ(vertexCount(b.list.at(0)), 6);
    EXPECT_TRUE(b.doc.history.undo());
    EXPECT_EQ(vertexCount(b.list.at(0)), 5);
    // The reset before the edits leaves nothing older to undo.
    EXPECT_FALSE(b.doc.history.canUndo());
}

TEST(ContextMenu, EditLabelAndDeleteActOnTheElementUnderThePointer) {
    MenuBench b;
    b.add(typRechteck, {0, 0}, {50, 50}).selected = true;
    b.add(typAbstand, {100, 100}, {200, 100}, {150, 100});
    b.host.t = Tool::Zeiger;
    b.host.menuPick = 2;
    b.dialogs.labelTyped = u"Wand";
    // (150,101) is on the distance's line, so the label goes to the distance and not to the
    // selected rectangle. A distance offers no point entries.
    b.rightClick(150, 101);
    EXPECT_EQ(labelOf(b.list.at(1)), u"Wand");
    EXPECT_EQ(labelOf(b.list.at(0)), u"");
    EXPECT_EQ(b.enabled(), (std::vector<bool>{false, false, true, true}));
    b.host.menuPick = 3;
    b.rightClick(150, 101);
    ASSERT_EQ(b.list.count(), 1);
    EXPECT_EQ(b.list.at(0).typ, typRechteck); // only the element under the pointer
    b.host.menuPick = -1;                     // dismissed: nothing changes
    // (25,1) is on the rectangle's top edge, and with no entry picked the menu changes nothing.
    b.rightClick(25, 1);
    EXPECT_EQ(b.list.count(), 1);
}

TEST(ContextMenu, AnAnswerForAnElementThatIsGoneChangesNothing) {
    MenuBench b;
    b.polygon();
    b.polygon();
    b.host.t = Tool::Zeiger;
    // Both polygons sit in the same place, and the press hits the first. The menu's answer waits
    // in pending.
    b.rightClick(101, 100); // on the first polygon's corner; the menu stays open
    ASSERT_TRUE(b.host.pending);
    b.doc.history.reset();
    b.list.remove(0); // meanwhile the element goes
    // Answering delete point and then delete after element 0 is gone touches neither the remaining
    // polygon nor the history.
    b.host.pending(1);
    b.host.pending(3);
    ASSERT_EQ(b.list.count(), 1);
    EXPECT_EQ(vertexCount(b.list.at(0)), 5);
    EXPECT_FALSE(b.doc.history.canUndo()); // no step was recorded for it
}

} // namespace
} // namespace pm
