// Undo and redo against the project file: for every kind of change, undo gives back the bytes of
// the project before it and redo the bytes after it.
#include "acquire/rasterio.h"
#include "drawing/geometry.h"
#include "interaction/interaction.h"
#include "model/document.h"
#include "model/text.h"
#include "results/projectext.h"
#include "results/projectfile.h"
#include "support/elements.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace pm {
namespace {

// The window as far as the mouse handling sees it; every repaint recomputes the results.
class Host : public InteractionHost {
public:
    explicit Host(Document& doc) : doc_(doc) {}
    // The view, the tool and the menu entry come from public fields a test sets before it presses;
    // setToolDown lets the mouse handling switch the tool.
    View view() const override { return v; }
    Tool tool() const override { return t; }
    void setToolDown(Tool tool) override { t = tool; }
    bool askLabelOption() const override { return true; }
    bool pointerOption() const override { return false; }
    void fullRepaint() override {
        // Recomputes every element's results against the document's current scale into its sums,
        // so the bytes written after a change hold fresh results.
        for (int i = 0; i < doc_.elemente.count(); ++i)
            CalcElement(doc_.elemente.at(i), doc_.scale, doc_.sums);
    }
    // Previews and scrolling do nothing here; the tests read only the document.
    void preview(const std::function<void(Canvas&, const RenderContext&)>&) override {}
    void setScroll(int, int) override {}
    // Eight pixels per code unit and 16 high, so label sizes are the same everywhere; "Giebel"
    // measures 48 × 16.
    TextSize labelExtent(std::u16string_view text) override { return {int(text.size()) * 8, 16}; }
    // The scale dialog as a user fills it after marking 40 pixels: "10 mm".
    void numerisch() override {
        doc_.scale.mas2 = 10;
        doc_.scale.einh = u"mm";
    }
    std::u16string beschriftung() override { return u"Beschriftung"; }
    // The entry a user picks from a context menu.
    void contextMenu(const std::vector<MenuChoice>&, int, int,
                     std::function<void(int)> chosen) override {
        // A pick below zero calls nothing back, as when a menu closes without a choice.
        if (menuPick >= 0)
            chosen(menuPick);
    }
    int menuPick = -1;
    View v;
    Tool t = Tool::None;

private:
    Document& doc_;
};

// Builds a w × h picture from a zeroed header buffer and fills every row byte with i × 7 + seed,
// wrapping at 256, so pictures of the same size differ by seed.
void fillPicture(dib& p, int w, int h, int bits, std::uint8_t seed) {
    std::uint8_t info[kInfoHeaderSize + 1024] = {};
    newdib(p, w, h, bits, info, 0);
    for (std::size_t i = 0; i < std::size_t(p.bytew) * std::size_t(h); ++i)
        p.poi[i] = std::uint8_t(i * 7 + seed);
}

struct Bench {
    // Lays out one element of each kind on a 40 × 30 picture. Index 0 is the distance and 1 the
    // square polygon from (100, 100) to (200, 200), closed through its first corner. Index 2 is
    // the rectangle from (300, 20) to (380, 70), 3 the text, 4 the scale, 5 the angle with its
    // vertex at (500, 300), and 6 the count with three markers.
    Bench() {
        dib p;
        fillPicture(p, 40, 30, 24, 1);
        doc.replacePicture(p);
        test::addElement(list, typAbstand, {10, 10}, {90, 10}, {50, 30});
        Telemente& poly = test::addElement(list, typPolygon, {100, 100}, {200, 100});
        for (Pt q : {Pt{100, 100}, Pt{200, 100}, Pt{200, 200}, Pt{100, 200}, Pt{100, 100}})
            list.appendVertex(poly, q.x, q.y);
        storename(poly.name, u"Fläche");
        test::addElement(list, typRechteck, {300, 20}, {380, 70}, {380, 70});
        storename(test::addElement(list, typText, {20, 300}, {20, 300}).name, u"Notiz");
        test::addElement(list, typMassstab, {0, 400}, {50, 400}, {50, 400});
        storename(test::addElement(list, typWinkel, {500, 300}, {600, 300}, {500, 220}).name,
                  u"Giebel");
        Telemente& count = test::addElement(list, typAnzahl, {650, 50}, {650, 50}, {650, 50});
        for (Pt q : {Pt{650, 50}, Pt{680, 60}, Pt{700, 90}})
            list.appendVertex(count, q.x, q.y);
        // Results are computed before the history is reset, so the start is clean, has no step and
        // already holds its computed results.
        host.fullRepaint();
        doc.history.reset();
    }
    void click(int x, int y, MouseButton b = MouseButton::Left) {
        // Press and release at the same point: a click without movement.
        ia.PaintBox1MouseDown(b, x, y);
        ia.PaintBox1MouseUp(b, x, y);
    }
    void drag(Tool tool, Pt from, Pt to) {
        host.t = tool;
        ia.PaintBox1MouseDown(MouseButton::Left, int(from.x), int(from.y));
        // Four moves at quarters of the way, truncated to whole pixels. From (340, 20) to (390,
        // 95) they pass (352, 38), (365, 57), (377, 76) and (390, 95).
        for (int k = 1; k <= 4; ++k)
            ia.PaintBox1MouseMove(int(from.x + (to.x - from.x) * k / 4),
                                  int(from.y + (to.y - from.y) * k / 4));
        ia.PaintBox1MouseUp(MouseButton::Left, int(to.x), int(to.y));
    }
    void select(int x, int y) {
        // The pointer tool acts on whatever lies under the point.
        host.t = Tool::Zeiger;
        click(x, y);
    }
    // The project file as the program writes it after the repaint every command ends with.
    std::string bytes() {
        host.fullRepaint();
        // Only the drawing settings part comes from the document; the rest of ProjectSettings
        // keeps its defaults, the same before and after every change.
        ProjectSettings s;
        static_cast<DrawingSettings&>(s) = doc.settings;
        return projectBytes(list, doc.di, s, projectExtension(doc.scale, u"Pixel"));
    }

    // Members start in this order. doc comes before host, and doc, host, dialogs and keys all come
    // before ia, which is given references to them.
    Document doc;
    Host host{doc};
    test::FakeDialogs dialogs;
    test::FakeKeyboard keys;
    Interaction ia{doc, host, dialogs, keys};
    ElementList& list = doc.elemente;
};

// Empty when equal; otherwise where the two files part, which says more than two dumps.
std::string differ(const std::string& a, const std::string& b) {
    // "abc" against "abd" gives "sizes 3 and 3, first difference at byte 2"; when one string is a
    // prefix of the other, the byte given is the shorter size.
    if (a == b)
        return {};
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at byte " + std::to_string(i);
}

// Each row's change must make exactly one history step, named by text, starting from a fresh Bench
// after prepare.
struct Change {
    const char* name;
    std::u16string text;                 // what "Rückgängig" names
    std::function<void(Bench&)> prepare; // before the change: no step of its own
    std::function<void(Bench&)> change;
};

// Edits the settings and commits once, so each settings row makes one step.
void settingsChange(Bench& b, std::u16string_view text,
                    const std::function<void(DrawingSettings&)>& f) {
    f(b.doc.settings);
    b.doc.history.commit(text);
}

const Change kChanges[] = {
    {"distance", u"Abstand messen", nullptr,
     [](Bench& b) {
         // The two ends go at (10, 200) and (110, 200), a move shows the offset, and the last
         // click places the offset point; the label typed is "Wand".
         b.host.t = Tool::Dimension;
         b.dialogs.labelTyped = u"Wand";
         b.click(10, 200);
         b.click(110, 200);
         b.ia.PaintBox1MouseMove(60, 220);
         b.click(60, 230);
     }},
    {"slanted distance", u"Geneigte Strecke messen", nullptr,
     [](Bench& b) {
         // The same three clicks, with a slope of 30 typed into the dialog.
         b.host.t = Tool::Schraeg;
         b.dialogs.slopeTyped = 30;
         b.click(10, 200);
         b.click(110, 200);
         b.click(60, 230);
     }},
    {"path", u"Gesamtstrecke vermessen", nullptr,
     [](Bench& b) {
         // Three points are placed, and then a right click ends the path.
         b.host.t = Tool::Strecke;
         b.click(400, 400);
         b.click(450, 400);
         b.click(450, 470);
         b.click(0, 0, MouseButton::Right);
     }},
    {"polygon", u"Polygon-Fläche messen", nullptr,
     [](Bench& b) {
         // Three corners are placed before the right click ends the polygon.
         b.host.t = Tool::Polygon;
         b.click(400, 400);
         b.click(450, 400);
         b.click(450, 470);
         b.click(0, 0, MouseButton::Right);
     }},
    {"rectangle", u"Rechteck messen", nullptr,
     [](Bench& b) {
         // Opposite corners of a 60 × 30 pixel box; the ellipse below uses the same box.
         b.host.t = Tool::Rect;
         b.click(500, 500);
         b.click(560, 530);
     }},
    {"ellipse", u"Ellipse messen", nullptr,
     [](Bench& b) {
         b.host.t = Tool::Circle;
         b.click(500, 500);
         b.click(560, 530);
     }},
    {"graphical scale replacing the earlier one, with the scale", u"Maßstab grafisch ermitteln",
     nullptr,
     [](Bench& b) {
         // Marks 40 pixels; Host::numerisch then answers 10 mm for them.
         b.host.t = Tool::Massstab;
         b.click(600, 100);
         b.click(640, 100);
     }},
    {"text label", u"Beschriftung hinzufügen", nullptr,
     [](Bench& b) {
         b.host.t = Tool::Text;
         b.dialogs.labelTyped = u"Eingang";
         b.click(250, 250);
     }},
    {"angle", u"Winkel messen", nullptr,
     [](Bench& b) {
         // The vertex first, then the end of each arm, at the same points as the Bench's angle.
         b.host.t = Tool::Winkel;
         b.dialogs.labelTyped = u"First";
         b.click(500, 300);
         b.click(600, 300);
         b.click(500, 220);
     }},
    {"count", u"Zählen", nullptr,
     [](Bench& b) {
         // The three markers are placed on the Bench's own markers, and the right click ends the
         // counting.
         b.host.t = Tool::Anzahl;
         b.dialogs.labelTyped = u"Dosen";
         b.click(650, 50);
         b.click(680, 60);
         b.click(700, 90);
         b.click(0, 0, MouseButton::Right);
     }},
    {"drag an angle's second arm", u"Punkt verschieben", [](Bench& b) { b.select(500, 250); },
     [](Bench& b) {
         // prepare selects the angle on its second arm at (500, 250); the drag then takes that
         // arm's end from (500, 220).
         b.drag(Tool::Zeiger, {500, 220}, {540, 200});
     }},
    {"drag a count marker", u"Punkt verschieben", [](Bench& b) { b.select(680, 60); },
     [](Bench& b) {
         // The marker at (680, 60), selected in prepare, is dragged to (720, 40).
         b.drag(Tool::Zeiger, {680, 60}, {720, 40});
     }},
    {"insert a point on a polygon edge", u"Punkt einfügen", nullptr,
     [](Bench& b) {
         b.host.t = Tool::Zeiger;
         b.host.menuPick = 0;
         // A right click one pixel below the polygon's top edge opens the menu, where entry 0
         // inserts a point there.
         b.click(150, 101, MouseButton::Right);
     }},
    {"delete a polygon corner", u"Punkt löschen", nullptr,
     [](Bench& b) {
         b.host.t = Tool::Zeiger;
         b.host.menuPick = 1;
         // A right click on the corner (200, 200) with entry 1 deletes it, leaving a triangle.
         b.click(200, 200, MouseButton::Right);
     }},
    {"delete a count marker", u"Punkt löschen", nullptr,
     [](Bench& b) {
         b.host.t = Tool::Zeiger;
         b.host.menuPick = 1;
         // Entry 1 on the marker at (700, 90) deletes it, and two markers remain.
         b.click(700, 90, MouseButton::Right);
     }},
    {"move", u"Verschieben", nullptr,
     [](Bench& b) {
         // The press lands on the rectangle's top edge at (340, 20), so the whole rectangle moves
         // by (50, 75).
         b.drag(Tool::Zeiger, {340, 20}, {390, 95});
     }},
    {"drag a polygon corner (first and last vertex together)", u"Punkt verschieben",
     [](Bench& b) { b.select(150, 100); },
     [](Bench& b) {
         // The press at (100, 100) grabs the square's corner that is stored at both ends of its
         // vertex list.
         b.drag(Tool::Zeiger, {100, 100}, {80, 130});
     }},
    {"drag the end of a distance", u"Punkt verschieben", [](Bench& b) { b.select(50, 30); },
     [](Bench& b) {
         // prepare selects the distance through its offset point (50, 30); then its second end is
         // dragged from (90, 10).
         b.drag(Tool::Zeiger, {90, 10}, {120, 45});
     }},
    {"delete", u"Löschen", [](Bench& b) { b.select(150, 100); },
     [](Bench& b) { b.ia.Lschen1Click(); }},
    {"paste", u"Einfügen",
     [](Bench& b) {
         // Copying in prepare makes no step; only the paste is the change.
         b.select(150, 100);
         b.ia.Kopieren1Click();
     },
     [](Bench& b) { b.ia.Einfgen1Click(); }},
    {"label edit", u"Bezeichnung bearbeiten", [](Bench& b) { b.select(150, 100); },
     [](Bench& b) {
         // The label "Hof" is typed for the selected polygon.
         b.dialogs.labelTyped = u"Hof";
         b.ia.Beschreibungbearbeiten1Click();
     }},
    {"Linien Neu", u"Linien Neu", nullptr,
     [](Bench& b) {
         // Removing everything and committing once makes one step, and its undo must bring back
         // all seven elements.
         b.list.removeAll();
         b.doc.history.commit(u"Linien Neu");
     }},
    {"numeric scale", u"Maßstab", nullptr,
     [](Bench& b) {
         // Replaces the whole scale at once.
         b.doc.scale = Scale{200, 50, u"Fuß"};
         b.doc.history.commit(u"Maßstab");
     }},
    {"drawing colour", u"Farbe wählen", nullptr,
     [](Bench& b) {
         settingsChange(b, u"Farbe wählen", [](auto& s) { s.color = {0, 128, 255}; });
     }},
    {"line width", u"Linienbreite", nullptr,
     [](Bench& b) { settingsChange(b, u"Linienbreite", [](auto& s) { s.lineWidth = 4.5; }); }},
    {"arrow length", u"Pfeillänge", nullptr,
     [](Bench& b) { settingsChange(b, u"Pfeillänge", [](auto& s) { s.arrowLength = 12; }); }},
    {"label font", u"Schriftart", nullptr,
     [](Bench& b) {
         settingsChange(b, u"Schriftart", [](auto& s) {
             s.font.face = u"DejaVu Serif";
             s.font.height = -22;
             s.font.italic = true;
         });
     }},
    {"option Anzeigen", u"Anzeigen", nullptr,
     [](Bench& b) {
         settingsChange(b, u"Anzeigen", [](auto& s) { s.options[optAnzeigen] = false; });
     }},
    {"option results list", u"Ergebnissliste anzeigen", nullptr,
     [](Bench& b) {
         settingsChange(b, u"Ergebnissliste anzeigen",
                        [](auto& s) { s.options[optErgebnisliste] = false; });
     }},
    {"option outline", u"Schrift umranden, um die Lesbarkeit zu verbessern", nullptr,
     [](Bench& b) {
         settingsChange(b, u"Schrift umranden, um die Lesbarkeit zu verbessern",
                        [](auto& s) { s.options[optSchriftUmranden] = true; });
     }},
    {"option pointer", u"Nach Messung wieder den Zeiger auswählen", nullptr,
     [](Bench& b) {
         settingsChange(b, u"Nach Messung wieder den Zeiger auswählen",
                        [](auto& s) { s.options[optZeigerNachMessung] = true; });
     }},
    {"option labels", u"Bezeichnung für Elemente gleich mit abfragen", nullptr,
     [](Bench& b) {
         settingsChange(b, u"Bezeichnung für Elemente gleich mit abfragen",
                        [](auto& s) { s.options[optBezeichnungAbfragen] = false; });
     }},
    {"option fit", u"Pfeillänge und Schriftgröße dem Bild anpassen", nullptr,
     [](Bench& b) {
         settingsChange(b, u"Pfeillänge und Schriftgröße dem Bild anpassen",
                        [](auto& s) { s.options[optPfeillaengeAnpassen] = false; });
     }},
    {"picture opened, arrows and labels fitted to it", u"Bild öffnen", nullptr,
     [](Bench& b) {
         // Between beginGroup and endGroup the picture, the arrow length and the font height
         // change. The commit inside the group makes no step of its own, and endGroup turns all of
         // it into one step called "Bild öffnen".
         b.doc.history.beginGroup();
         dib p;
         fillPicture(p, 17, 9, 8, 3);
         b.doc.replacePicture(p);
         b.doc.settings.arrowLength = 60;
         b.doc.settings.font.height = -30;
         b.doc.history.commit(u"ignored inside the group");
         b.doc.history.endGroup(u"Bild öffnen");
     }},
};

TEST(History, EveryChangeIsUndoneAndRedoneToTheProjectBytes) {
    for (const Change& c : kChanges) {
        SCOPED_TRACE(c.name);
        // Each row starts from a fresh Bench, so rows do not affect each other.
        Bench b;
        if (c.prepare)
            c.prepare(b);
        // Whatever prepare does, such as selecting or copying, must leave the history without a
        // step.
        EXPECT_FALSE(b.doc.history.canUndo()) << "preparing made a step";
        const std::string before = b.bytes();
        c.change(b);
        const std::string after = b.bytes();
        // A row that leaves the file unchanged would prove nothing about undo and redo.
        ASSERT_NE(before, after) << "the change changed nothing";
        EXPECT_EQ(b.doc.history.count(), 1u);
        EXPECT_EQ(toUtf8(b.doc.history.undoText()), toUtf8(c.text));
        EXPECT_FALSE(b.doc.history.isClean());
        // Two rounds show that a step undone and redone can be undone again with the same bytes.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(b.doc.history.undo());
            EXPECT_EQ(differ(b.bytes(), before), "");
            // Undoing back to the reset start reaches the clean state.
            EXPECT_TRUE(b.doc.history.isClean());
            EXPECT_EQ(toUtf8(b.doc.history.redoText()), toUtf8(c.text));
            ASSERT_TRUE(b.doc.history.redo());
            EXPECT_EQ(differ(b.bytes(), after), "");
        }
        EXPECT_FALSE(b.doc.history.canRedo());
    }
}

// The file without what only the pointer's presses set (selection, grabbed handles, their
// origins) and without the points the outline test and the repaint use as working storage:
// selecting between changes makes no step, so undo does not bring them back.
std::string userBytes(Bench& b) {
    std::string out = b.bytes();
    // Element records are taken to start at byte 4 of the file, and each field range below is
    // relative to the start of one record.
    std::size_t at = 4;
    for (int i = 0; i < b.list.count(); ++i) {
        const Telemente& e = b.list.at(i);
        std::fill(out.begin() + long(at), out.begin() + long(at) + 4, '\0');         // dragvertnr
        std::fill(out.begin() + long(at) + 100, out.begin() + long(at) + 164, '\0'); // ox1 .. oy4
        std::fill(out.begin() + long(at) + 165, out.begin() + long(at) + 171, '\0'); // flags
        if (e.typ == typPolygon || e.typ == typStrecke)
            std::fill(out.begin() + long(at) + 36, out.begin() + long(at) + 68, '\0'); // p1, p2
        if (e.typ == typText)
            std::fill(out.begin() + long(at) + 52, out.begin() + long(at) + 68, '\0'); // p2
        // The next record follows the record itself, four bytes, 16 bytes per vertex, four more
        // bytes and two bytes per label code unit. The Bench's square, with five vertices and the
        // label "Fläche", takes kElementRecordSize + 4 + 80 + 4 + 12 bytes.
        at += kElementRecordSize + 4 + 16 * std::size_t(vertexCount(e)) + 4 + 2 * labelOf(e).size();
    }
    return out;
}

TEST(History, AllChangesInARowGoBackAndForthStepByStep) {
    Bench b;
    std::vector<std::string> before, after;
    // All rows run on one Bench one after another, so later rows meet whatever earlier rows left.
    for (const Change& c : kChanges) {
        if (c.prepare)
            c.prepare(b);
        // index is the position in the history; a row that made its step moved it by exactly one.
        const std::size_t steps = b.doc.history.index();
        const std::string was = userBytes(b);
        c.change(b);
        if (b.doc.history.index() == steps) // a change whose element is gone makes none
            continue;
        ASSERT_EQ(b.doc.history.index(), steps + 1) << c.name;
        before.push_back(was);
        after.push_back(userBytes(b));
    }
    // More than 20 rows must still have found their element.
    ASSERT_GT(before.size(), 20u);
    // Undo walks the steps back newest first, reaching each time the bytes from before that step;
    // afterwards one more undo must fail.
    for (std::size_t i = before.size(); i-- > 0;) {
        ASSERT_TRUE(b.doc.history.undo());
        ASSERT_EQ(differ(userBytes(b), before[i]), "") << "undo of step " << i;
    }
    EXPECT_FALSE(b.doc.history.undo());
    // Redo then replays the steps oldest first, reaching the bytes from after each.
    for (std::size_t i = 0; i < after.size(); ++i) {
        ASSERT_TRUE(b.doc.history.redo());
        ASSERT_EQ(differ(userBytes(b), after[i]), "") << "redo of step " << i;
    }
    EXPECT_FALSE(b.doc.history.redo());
}

TEST(History, SelectingAndRecomputedResultsMakeNoStep) {
    Bench b;
    b.select(150, 100);   // press and release on the polygon
    b.select(700, 700);   // on nothing: unselects
    b.doc.scale.mas1 = 1; // unchanged values
    b.host.fullRepaint();
    // This commit finds nothing changed since the start, so it makes no step.
    b.doc.history.commit(u"nothing");
    // A drag with the hand tool makes no step either.
    b.drag(Tool::Hand, {10, 10}, {60, 60});
    EXPECT_FALSE(b.doc.history.canUndo());
    EXPECT_TRUE(b.doc.history.isClean());
}

TEST(History, AMoveIsOneStepAndAPlainClickOnAnElementNone) {
    Bench b;
    b.host.t = Tool::Zeiger;
    b.ia.PaintBox1MouseDown(MouseButton::Left, 340, 20);
    // Twenty moves of three pixels between press and release still make only one step.
    for (int x = 341; x < 400; x += 3)
        b.ia.PaintBox1MouseMove(x, 20);
    b.ia.PaintBox1MouseUp(MouseButton::Left, 400, 20);
    EXPECT_EQ(b.doc.history.count(), 1u);
    // The rectangle moved by 400 − 340 = 60, from 300 to 360.
    EXPECT_EQ(b.list.at(2).x1, 360);
    b.click(400, 20); // selects the rectangle where it now is, moves nothing
    EXPECT_EQ(b.doc.history.count(), 1u);
    // One undo takes the rectangle back to 300.
    ASSERT_TRUE(b.doc.history.undo());
    EXPECT_EQ(b.list.at(2).x1, 300);
}

TEST(History, HoldingASpinArrowIsOneStepAndComingBackIsNone) {
    Bench b;
    const std::string start = b.bytes();
    constexpr int kWidth = 7;
    // Four commits in a row with the same id merge into one step.
    for (double w : {2.1, 2.2, 2.3, 2.4}) {
        b.doc.settings.lineWidth = w;
        b.doc.history.commit(u"Linienbreite", kWidth);
    }
    EXPECT_EQ(b.doc.history.count(), 1u);
    b.doc.settings.arrowLength = 31; // another field: a step of its own
    // A different id starts a step of its own.
    b.doc.history.commit(u"Pfeillänge", 8);
    EXPECT_EQ(b.doc.history.count(), 2u);
    ASSERT_TRUE(b.doc.history.undo());
    // Two undos reach the start bytes: the merged step goes back to width 2, the value from before
    // the first of the four commits.
    ASSERT_TRUE(b.doc.history.undo());
    EXPECT_EQ(differ(b.bytes(), start), "");

    // Back to where the arrow started: the step disappears and the document is clean again.
    b.doc.settings.lineWidth = 2.5;
    b.doc.history.commit(u"Linienbreite", kWidth);
    b.doc.settings.lineWidth = 2.0;
    // The merged step now leads from 2.0 to 2.0, so it is dropped and the history is clean again.
    b.doc.history.commit(u"Linienbreite", kWidth);
    EXPECT_FALSE(b.doc.history.canUndo());
    EXPECT_TRUE(b.doc.history.isClean());
}

TEST(History, StepsDoNotMergeAcrossAnUndoOrTheSavedState) {
    Bench b;
    b.doc.settings.lineWidth = 3;
    b.doc.history.commit(u"Linienbreite", 7);
    // The saved state lies between the two commits, so the second commit with id 7 starts a new
    // step instead of merging.
    b.doc.history.setClean();
    b.doc.settings.lineWidth = 4;
    b.doc.history.commit(u"Linienbreite", 7);
    EXPECT_EQ(b.doc.history.count(), 2u) << "the saved state stays reachable";
    ASSERT_TRUE(b.doc.history.undo());
    EXPECT_TRUE(b.doc.history.isClean());
    // After an undo, a commit with id 7 does not merge with the step before it. It replaces the
    // redo step, so the count stays 2 and one undo gives width 3.
    b.doc.settings.lineWidth = 5;
    b.doc.history.commit(u"Linienbreite", 7);
    EXPECT_EQ(b.doc.history.count(), 2u);
    ASSERT_TRUE(b.doc.history.undo());
    EXPECT_EQ(b.doc.settings.lineWidth, 3);
}

TEST(History, CleanStateFollowsUndoRedoAndIsLostWithTheRedoSteps) {
    Bench b;
    for (double w : {3.0, 4.0, 5.0}) {
        b.doc.settings.lineWidth = w;
        b.doc.history.commit(u"Linienbreite");
    }
    // Steps for widths 3, 4 and 5 exist. After one undo the saved state is set at width 4; a redo
    // leaves it, and two undos reach width 3, which is not the saved state.
    b.doc.history.undo();
    b.doc.history.setClean(); // saved at width 4
    EXPECT_TRUE(b.doc.history.isClean());
    b.doc.history.redo();
    EXPECT_FALSE(b.doc.history.isClean());
    b.doc.history.undo();
    b.doc.history.undo();
    EXPECT_FALSE(b.doc.history.isClean());
    b.doc.settings.lineWidth = 9; // a new step after width 3 drops widths 4 and 5
    b.doc.history.commit(u"Linienbreite");
    EXPECT_FALSE(b.doc.history.canRedo());
    b.doc.history.undo();
    EXPECT_FALSE(b.doc.history.isClean()) << "width 4 cannot be reached any more";
    b.doc.history.setDirty();
    EXPECT_FALSE(b.doc.history.isClean());
}

TEST(History, OldestStepsGoFirstWithinTheBudgetAndAPictureTooLargeClearsAll) {
    Document doc;
    doc.history.setBudget(70000); // pictures of 100 x 100 at 24 bits take 30 000 bytes
    auto openPicture = [&](int w) {
        dib p;
        fillPicture(p, w, 100, 24, std::uint8_t(w));
        doc.replacePicture(p);
        doc.history.commit(u"Bild öffnen");
    };
    for (int w : {100, 101, 102}) // the first keeps the white start picture (307 KB): too large
        openPicture(w);
    // Opening width 100 made a step holding the start picture, which is over budget, so that step
    // is dropped. The steps for 101 and 102 hold the 100 and 101 pictures, about 30 000 bytes
    // each, within 70 000.
    EXPECT_EQ(doc.history.count(), 2u);
    EXPECT_LE(doc.history.bytes(), 70000u);
    // Dropping steps does not make the document clean.
    EXPECT_FALSE(doc.history.isClean());
    ASSERT_TRUE(doc.history.undo());
    ASSERT_TRUE(doc.history.undo());
    // Two undos reach width 100, the oldest state still kept.
    EXPECT_EQ(dibwidth(doc.di), 100);
    EXPECT_FALSE(doc.history.canUndo());
    ASSERT_TRUE(doc.history.redo());
    ASSERT_TRUE(doc.history.redo());
    EXPECT_EQ(dibwidth(doc.di), 102);

    // A picture step larger than the whole budget clears everything before it.
    dib big;
    fillPicture(big, 400, 100, 24, 9);
    doc.replacePicture(big);
    doc.history.commit(u"Bild öffnen");
    dib huge;
    fillPicture(huge, 500, 100, 24, 9);
    doc.replacePicture(huge); // the step keeps the 400 x 100 picture: 120 000 bytes
    doc.history.commit(u"Bild öffnen");
    // The step for width 500 would hold 120 000 bytes, more than the whole budget. So every step
    // goes, the new one too, and the picture stays at width 500.
    EXPECT_FALSE(doc.history.canUndo());
    EXPECT_FALSE(doc.history.canRedo());
    EXPECT_EQ(doc.history.bytes(), 0u);
    EXPECT_EQ(dibwidth(doc.di), 500);
}

TEST(History, UndoEndsAnElementInProgressFirst) {
    Bench b;
    const std::string start = b.bytes();
    b.host.t = Tool::Polygon;
    b.click(400, 400);
    b.click(450, 400);
    b.click(450, 470);
    EXPECT_TRUE(b.ia.inlinie);
    // cancelAction, called with three corners down, ends the polygon in progress; the file bytes
    // then match the start and no step is left.
    b.ia.cancelAction();
    EXPECT_FALSE(b.ia.inlinie);
    EXPECT_FALSE(b.doc.history.canUndo());
    EXPECT_EQ(differ(b.bytes(), start), "");
}

TEST(History, ASettingChangedWhileDrawingLeavesTheElementInProgressOut) {
    Bench b;
    b.host.t = Tool::Polygon;
    b.click(400, 400);
    b.click(450, 400); // the polygon is in the list now, still being drawn
    b.doc.settings.lineWidth = 5;
    // Committing while the polygon is drawn records only the width. The polygon, though already in
    // the list, joins the history only when the right click finishes it, so the width step comes
    // first and the polygon step second.
    b.doc.history.commit(u"Linienbreite");
    b.click(450, 470);
    b.click(0, 0, MouseButton::Right);
    ASSERT_EQ(b.doc.history.count(), 2u);
    EXPECT_EQ(toUtf8(b.doc.history.undoText()), "Polygon-Fläche messen");
    const int withPolygon = b.list.count();
    // The first undo removes the polygon and keeps width 5; the second restores width 2 and must
    // not bring the polygon back.
    ASSERT_TRUE(b.doc.history.undo());
    EXPECT_EQ(b.list.count(), withPolygon - 1);
    EXPECT_EQ(b.doc.settings.lineWidth, 5);
    ASSERT_TRUE(b.doc.history.undo());
    EXPECT_EQ(b.doc.settings.lineWidth, 2);
    EXPECT_EQ(b.list.count(), withPolygon - 1);
}

TEST(History, TheWordForPixelsFollowsTheLanguageWithoutAStep) {
    Bench b;
    b.doc.scale = Scale{1, 1, u"Pixel"};
    // The reset makes the start, with the pixel word as unit, the clean state.
    b.doc.history.reset();
    b.doc.scale = Scale{200, 50, u"mm"};
    b.doc.history.commit(u"Maßstab");
    // Renaming the pixel word rewrites it in the kept steps where it is the unit, and in the
    // document only when it is in use there.
    b.doc.history.renameUnit(u"Pixel", u"Pixels");
    EXPECT_EQ(b.doc.scale.einh, u"mm"); // a calibrated unit stays as it is
    ASSERT_TRUE(b.doc.history.undo());
    EXPECT_EQ(b.doc.scale.einh, u"Pixels") << "undo brought back the word of the old language";
    // Renaming marks nothing as changed, so the undone state still counts as the saved one.
    EXPECT_TRUE(b.doc.history.isClean());

    // The word in use: renamed in the document, and no step comes of it.
    b.doc.history.renameUnit(u"Pixels", u"Piksele");
    EXPECT_EQ(b.doc.scale.einh, u"Piksele");
    // The commit sees no change from the renaming, so it makes no step and the index stays 0.
    b.doc.history.commit(u"nothing");
    EXPECT_EQ(b.doc.history.index(), 0u);
    EXPECT_TRUE(b.doc.history.isClean());
    // Redo and undo then go between mm and the new word.
    ASSERT_TRUE(b.doc.history.redo());
    EXPECT_EQ(b.doc.scale.einh, u"mm");
    ASSERT_TRUE(b.doc.history.undo());
    EXPECT_EQ(b.doc.scale.einh, u"Piksele");
}

TEST(History, AChangeNobodyRecordedIsTakenBackFirst) {
    Bench b;
    b.doc.settings.lineWidth = 3;
    b.doc.history.commit(u"Linienbreite");
    const std::string mid = b.bytes();
    Telemente& e = b.list.at(0);
    e.x1 = 5; // a change without a recording point
    // Undo first takes back the unrecorded change to x1, returning to the bytes of the last
    // commit; only the next undo reverses the line width.
    ASSERT_TRUE(b.doc.history.undo());
    EXPECT_EQ(differ(b.bytes(), mid), "");
    EXPECT_TRUE(b.doc.history.undo());
    EXPECT_EQ(b.doc.settings.lineWidth, 2.0);
}

} // namespace
} // namespace pm
