/*
 * Turns mouse presses, moves and releases on the drawing into edits of doc_.elemente: creating
 * measured elements click by click, selecting, moving an element, dragging its handles or
 * vertices, and panning. Flags keep one gesture at a time: inlinie while an element is being
 * created, and inmove, inhand and dragpoint for the pointer gestures. lastnr counts the clicks of
 * the current creation, and progressVert_ identifies the element it made. Each finished action is
 * committed to doc_.history as one named step. host_ supplies the view, the tool, repaints,
 * previews and option switches; dialogs_ asks for labels and slopes.
 */
#include "interaction/interaction.h"

#include "drawing/geometry.h"

#include <cmath>
#include <vector>

namespace pm {

// Tools whose first press starts a creation. Anzahl is dispatched to countClick before this is
// asked, and Text has its own path.
bool isDrawingTool(Tool t) {
    switch (t) {
    case Tool::Dimension:
    case Tool::Strecke:
    case Tool::Polygon:
    case Tool::Rect:
    case Tool::Circle:
    case Tool::Schraeg:
    case Tool::Massstab:
    case Tool::Winkel:
    case Tool::Anzahl:
        return true;
    default:
        return false;
    }
}

// Tools whose end point Ctrl or Alt pins horizontally or vertically; see lineConstraint.
bool isLineTool(Tool t) {
    return t == Tool::Massstab || t == Tool::Dimension || t == Tool::Schraeg ||
           t == Tool::Polygon || t == Tool::Strecke || t == Tool::Winkel;
}

// The name of the undo step that a finished creation is committed under.
std::u16string_view creationText(Tool t) {
    switch (t) {
    case Tool::Dimension:
        return u"Abstand messen";
    case Tool::Strecke:
        return u"Gesamtstrecke vermessen";
    case Tool::Polygon:
        return u"Polygon-Fläche messen";
    case Tool::Rect:
        return u"Rechteck messen";
    case Tool::Circle:
        return u"Ellipse messen";
    case Tool::Schraeg:
        return u"Geneigte Strecke messen";
    case Tool::Massstab:
        return u"Maßstab grafisch ermitteln";
    case Tool::Text:
        return u"Beschriftung hinzufügen";
    case Tool::Winkel:
        return u"Winkel messen";
    case Tool::Anzahl:
        return u"Zählen";
    default:
        return u"Element erstellen";
    }
}

// x and y are window pixels with the scroll added, as snap and pointerPress pass them. The point
// is scaled by the zoom without rounding, and a hit is a 7 × 7 pixel square around it. Example: z
// 200 and px 10 give wx 20, so x from 17 to 23 hits.
bool clickonpunkt(int x, int y, double px, double py, int z) {
    const double wx = z * px / 100.0;
    const double wy = z * py / 100.0;
    return wx - 3 <= x && x <= wx + 3 && wy - 3 <= y && y <= wy + 3;
}

// A hit needs the absolute value of linienabstand below t, and both end distances at most the
// segment length plus t; the second test limits the band to the segment and t beyond its ends.
// Example: for segment (0,0)-(10,0) with t 5, r is 15, so (14, 1) passes the end test (d1 ≈ 14.04)
// and (16, 0) fails it (d1 16).
bool ClickOnline(float x1, float y1, float x2, float y2, float px, float py, float t) {
    const double d = linienabstand(x1, y1, x2, y2, px, py);
    if (std::fabs(d) >= t)
        return false;
    const float len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    const float r = len + t;
    const float d1 = std::sqrt((px - x1) * (px - x1) + (py - y1) * (py - y1));
    const float d2 = std::sqrt((px - x2) * (px - x2) + (py - y2) * (py - y2));
    return !(d1 > r || d2 > r);
}

// The corners may be given in either order; the edges count as inside.
bool clickinbox(int x, int y, int left, int top, int right, int bottom) {
    const auto between = [](int v, int a, int b) {
        return a <= b ? a <= v && v <= b : b <= v && v <= a;
    };
    return between(x, left, right) && between(y, top, bottom);
}

// Gives the history a way to find the vertex array of the element being created. The destructor
// removes it, so the history does not call back into a destroyed interaction.
Interaction::Interaction(Document& doc, InteractionHost& host, DialogService& dialogs,
                         const KeyboardState& keys)
    : doc_(doc), host_(host), dialogs_(dialogs), keys_(keys) {
    doc_.history.elementInProgress = [this]() -> const TDynaArray* {
        const Telemente* e = inProgress();
        return e ? e->vert : nullptr;
    };
}

Interaction::~Interaction() {
    doc_.history.elementInProgress = nullptr;
}

// Window pixels to picture units; the view's scroll offsets are part of the conversion.
Pt Interaction::picture(int X, int Y) const {
    return host_.view().toPicture(X, Y);
}

Telemente* Interaction::last() {
    ElementList& list = doc_.elemente;
    return list.count() > 0 ? &list.at(list.count() - 1) : nullptr;
}

// Leaves x and y unchanged unless a stored point of some element lies within clickonpunkt's
// square; then the first such point in list order wins. The scroll is added because clickonpunkt
// compares unscrolled positions. Elements with typ above 1 offer four points, typ 1 offers three,
// and the rest offer two.
void Interaction::snap(int X, int Y, double& x, double& y) const {
    const View v = host_.view();
    const int vx = X + v.h, vy = Y + v.v;
    const ElementList& list = doc_.elemente;
    for (int i = 0; i < list.count(); ++i) {
        const Telemente& e = list.at(i);
        const Pt candidates[4] = {{e.x1, e.y1}, {e.x2, e.y2}, {e.x3, e.y3}, {e.x4, e.y4}};
        const int n = e.typ > 1 ? 4 : e.typ > 0 ? 3 : 2;
        for (int k = 0; k < n; ++k) {
            if (clickonpunkt(vx, vy, candidates[k].x, candidates[k].y, v.z)) {
                x = candidates[k].x;
                y = candidates[k].y;
                return;
            }
        }
    }
}

// Shortens the longer side to the shorter one, so the box becomes a square whose side is the
// smaller extent. Example: start (0,0) and cursor (10,4) make x 4, giving (4,4).
void Interaction::squareConstraint(double& x, double& y) const {
    const double dx = std::fabs(x - startx);
    const double dy = std::fabs(y - starty);
    if (dx > dy)
        x = x > startx ? startx + dy : startx - dy;
    else
        y = y > starty ? starty + dx : starty - dx;
}

// Ctrl pins y to the start for a horizontal line, and Alt pins x for a vertical one; both together
// give the start point itself.
void Interaction::lineConstraint(Tool t, double& x, double& y) const {
    if (!isLineTool(t))
        return;
    if (keys_.ctrlDown())
        y = starty;
    if (keys_.altDown())
        x = startx;
}

void Interaction::pointerOption() {
    if (host_.pointerOption())
        host_.setToolDown(Tool::Zeiger);
}

// The stored position serves endGestures() without arguments. The right button first finishes any
// left-button gesture. It then opens the context menu only for the pointer tool, with nothing
// being created and no gesture just ended; otherwise it finishes the creation. With the left
// button, the pointer, hand and count tools are dispatched before any creation check, so they
// never start or continue one.
void Interaction::PaintBox1MouseDown(MouseButton button, int X, int Y) {
    lastX_ = X;
    lastY_ = Y;
    if (button == MouseButton::Right) {
        // The left button may still hold a move, a pan or a drag: it ends before any dialog,
        // and such a right click only ends it.
        const bool gesture = inmove || inhand || dragpoint;
        endGestures(X, Y);
        if (!inlinie && host_.tool() == Tool::Zeiger) {
            if (!gesture)
                contextMenu(X, Y);
        } else {
            rightClick();
        }
        return;
    }
    if (button == MouseButton::Middle) { // the middle button pans with any tool
        startPan(X, Y);
        return;
    }
    const Tool t = host_.tool();
    endCreationOfOtherKind(t);
    if (t == Tool::Zeiger) {
        pointerPress(X, Y);
    } else if (t == Tool::Hand) {
        startPan(X, Y);
    } else if (t == Tool::Anzahl) {
        countClick(X, Y);
    } else if (inlinie && t == Tool::Text) {
        // A click with the text tool ends the element in progress and places a label; it
        // never makes an element of a kind no tool creates, nor leaves a polygon open.
        closeOrDropPolygonInProgress();
        inlinie = false;
        textClick(X, Y);
    } else if (inlinie) {
        continuationClick(t, X, Y);
    } else if (t == Tool::Text) {
        textClick(X, Y);
    } else if (isDrawingTool(t)) {
        inlinie = true;
        const Pt p = picture(X, Y);
        startx = p.x;
        starty = p.y;
        lastnr = 0;
        snap(X, Y, startx, starty);
    }
}

// Runs for each left click after the first while a creation is in progress. Snapping is skipped
// while Ctrl is down, because Ctrl then pins the line. Distance and angle tools take three clicks,
// the third setting point 3. Polygons and paths add a vertex per click until the right click.
// Rectangles, ellipses and the scale line finish on the second click.
void Interaction::continuationClick(Tool t, int X, int Y) {
    const Pt p = picture(X, Y);
    tempx = p.x;
    tempy = p.y;
    if ((t == Tool::Circle || t == Tool::Rect) && keys_.leftCtrlDown())
        squareConstraint(tempx, tempy);
    if (!keys_.ctrlDown())
        snap(X, Y, tempx, tempy);
    endx = tempx;
    endy = tempy;
    ElementList& list = doc_.elemente;
    // Only one scale line is kept: every earlier one is removed before the new one is appended.
    if (t == Tool::Massstab)
        for (int i = list.count() - 1; i >= 0; --i)
            if (list.at(i).typ == typMassstab)
                list.remove(i);
    lineConstraint(t, endx, endy);

    const double dist = std::hypot(endx - startx, endy - starty);
    const bool distanceTool = t == Tool::Dimension || t == Tool::Schraeg;
    const bool chainTool = t == Tool::Polygon || t == Tool::Strecke;
    const bool angleTool = t == Tool::Winkel;
    // lastnr above 0 means an element was created. If inProgress no longer finds it, because it
    // was undone or deleted, the creation stops instead of editing whatever is now last.
    if ((distanceTool || chainTool || angleTool) && lastnr > 0 && !inProgress()) {
        // The element in progress has left the list: the click must not change another one.
        inlinie = false;
        return;
    }
    if ((distanceTool || angleTool) && lastnr > 0) {
        Telemente* e = inProgress();
        e->x3 = endx;
        e->y3 = endy;
        ++lastnr;
    } else if (chainTool && lastnr > 0) {
        doc_.elemente.appendVertex(*inProgress(), endx, endy);
    } else {
        Telemente* e = list.append();
        if (!e) {
            inlinie = false;
            return;
        }
        switch (t) {
        case Tool::Polygon:
            e->typ = typPolygon;
            break;
        case Tool::Strecke:
            e->typ = typStrecke;
            break;
        case Tool::Massstab:
            e->typ = typMassstab;
            break;
        case Tool::Dimension:
        case Tool::Schraeg:
            e->typ = typAbstand;
            break;
        case Tool::Circle:
            e->typ = typEllipse;
            break;
        case Tool::Rect:
            e->typ = typRechteck;
            break;
        case Tool::Winkel:
            e->typ = typWinkel;
            break;
        default: // no drawing tool down (the pointer or hand tools dispatch elsewhere)
            e->typ = typLine;
            break;
        }
        e->x1 = startx;
        e->y1 = starty;
        // Point 3 starts at the end point, so a two-click element has all three points defined.
        e->x2 = e->x3 = endx;
        e->y2 = e->y3 = endy;
        e->nr = lastnr;
        // The vertex array pointer identifies this element later: inProgress compares it with the
        // last element's.
        progressVert_ = e->vert;
        if (chainTool) {
            list.appendVertex(*e, startx, starty);
            list.appendVertex(*e, endx, endy);
        }
        ++lastnr;
    }
    // The next segment's constraints and rubber band start from this click.
    startx = endx;
    starty = endy;
    if (const Telemente* e = inProgress(); angleTool && e) {
        // Both arms start at the vertex: the constraints of the second arm are taken from it.
        startx = e->x1;
        starty = e->y1;
    }

    if (angleTool) {
        host_.fullRepaint();
        if (lastnr > 1) {
            inlinie = false;
            Bezeichnungeingeben();
            doc_.history.commit(creationText(t));
            pointerOption();
        }
    } else if (distanceTool) {
        host_.fullRepaint();
        // lastnr reaches 2 on the third click. For a distance, click 1 records the start, click 2
        // creates the element (lastnr 1), and click 3 sets the dimension line offset (lastnr 2)
        // and finishes.
        if (lastnr > 1) {
            inlinie = false;
            Telemente* e = last();
            // x4 holds the slope of a distance; it stays 0 unless the slope dialog supplies one.
            e->x4 = 0;
            if (t == Tool::Schraeg) {
                double angle = 0;
                const bool ok = dialogs_.askSlope(angle);
                // The element is fetched again with last() after the dialog instead of reusing e.
                if (Telemente* again = last(); ok && again)
                    again->x4 = angle;
                host_.fullRepaint(); // the length with its slope, whatever the answer
            }
            Bezeichnungeingeben();
            doc_.history.commit(creationText(t));
            pointerOption();
        }
    } else if (t == Tool::Circle || t == Tool::Rect) {
        inlinie = false;
        host_.fullRepaint();
        Bezeichnungeingeben();
        doc_.history.commit(creationText(t));
        pointerOption();
    } else if (t == Tool::Massstab) {
        inlinie = false;
        // Both scale values start as the line's length in picture units.
        doc_.scale.mas1 = dist;
        doc_.scale.mas2 = dist;
        host_.numerisch();
        // The reference line, the removed earlier one and the scale are one step.
        doc_.history.commit(creationText(t));
        pointerOption();
    }
}

void Interaction::rightClick() {
    // Only an element in progress is finished: with nothing in progress the right click
    // neither relabels nor closes a finished element a second time.
    if (!inlinie)
        return;
    Telemente* e = inProgress();
    inlinie = false;
    // A polygon is closed by repeating its first vertex, but only while the polygon tool is still
    // down. The DXF outline export drops that duplicate again.
    if (e && e->typ == typPolygon && host_.tool() == Tool::Polygon && vertexCount(*e) > 0) {
        const Tvert first = vertexAt(*e, 0);
        doc_.elemente.appendVertex(*e, first.x, first.y);
    }
    host_.fullRepaint();
    if (e)
        Bezeichnungeingeben();
    doc_.history.commit(creationText(host_.tool()));
    pointerOption();
}

// Null unless a creation is in progress, an element was created (lastnr above 0), and the last
// element still has the vertex array recorded at creation. Appending, deleting or undoing breaks
// that match.
Telemente* Interaction::inProgress() {
    if (!inlinie || lastnr == 0 || !progressVert_)
        return nullptr;
    Telemente* e = last();
    return e && e->vert == progressVert_ ? e : nullptr;
}

// Three or more vertices are closed by repeating the first. With fewer, the element is removed;
// inProgress has already made sure it is the last one.
void Interaction::closeOrDropPolygonInProgress() {
    Telemente* e = inProgress();
    if (!e || e->typ != typPolygon)
        return;
    if (vertexCount(*e) >= 3) {
        const Tvert first = vertexAt(*e, 0);
        doc_.elemente.appendVertex(*e, first.x, first.y);
    } else { // two corners enclose nothing
        doc_.elemente.remove(doc_.elemente.count() - 1);
    }
}

// Removes only an element that inProgress still finds, so a creation whose element already left
// the list removes nothing.
void Interaction::cancelCreation() {
    if (!inlinie)
        return;
    const bool created = inProgress() != nullptr;
    inlinie = false;
    if (created)
        doc_.elemente.remove(doc_.elemente.count() - 1);
    progressVert_ = nullptr;
    host_.fullRepaint(); // the rubber band goes too
}

// Ends a move, pan or drag just as a left release at X, Y would, including its history step.
void Interaction::endGestures(int X, int Y) {
    if (inmove || inhand || dragpoint)
        PaintBox1MouseUp(MouseButton::Left, X, Y);
}

void Interaction::endGestures() {
    endGestures(lastX_, lastY_);
}

// Asks only when the host option is on and the list is not empty. The label goes to the last
// element, which is found again after the dialog.
void Interaction::Bezeichnungeingeben() {
    if (!host_.askLabelOption())
        return;
    if (!last())
        return;
    std::u16string text;
    const bool ok = dialogs_.askLabel(text);
    Telemente* e = last(); // the dialog is modal, but look again all the same
    if (ok && e)
        replacename(e->name, text);
    host_.fullRepaint(); // whatever the answer: what the dialog covered is drawn again
}

// A label element is appended only when the dialog is accepted; the commit and the repaint follow
// either way.
void Interaction::textClick(int X, int Y) {
    const Pt p = picture(X, Y);
    startx = endx = p.x;
    starty = endy = p.y;
    std::u16string text;
    if (dialogs_.askLabel(text)) {
        if (Telemente* e = doc_.elemente.append()) {
            e->typ = typText;
            e->x1 = e->x2 = p.x;
            e->y1 = e->y2 = p.y;
            storename(e->name, text);
        }
    }
    doc_.history.commit(creationText(Tool::Text));
    host_.fullRepaint();
    pointerOption();
}

// First clears every drag flag, then looks for handles of selected elements within clickonpunkt's
// square. Every matching handle is grabbed, so overlapping handles move together. Distances, scale
// lines and angles have three handles; rectangles, ellipses and labels have two. Polygons, paths
// and count markers offer each vertex; the last matching vertex wins, and its origin goes to ox1,
// oy1. Only when nothing is grabbed is the selection replaced by the first element, in list order,
// whose outline is hit, which starts a move.
void Interaction::pointerPress(int X, int Y) {
    ElementList& list = doc_.elemente;
    dragpoint = false;
    for (int i = 0; i < list.count(); ++i) {
        Telemente& e = list.at(i);
        e.dragvert = e.dragit1 = e.dragit2 = e.dragit3 = e.dragit4 = false;
    }
    const Pt p = picture(X, Y);
    dragx = p.x;
    dragy = p.y;
    const View v = host_.view();
    const int vx = X + v.h, vy = Y + v.v;
    for (int i = 0; i < list.count(); ++i) {
        Telemente& e = list.at(i);
        if (!e.selected)
            continue;
        const int handles = e.typ == typAbstand || e.typ == typMassstab || e.typ == typWinkel ? 3
                            : e.typ == typRechteck || e.typ == typEllipse || e.typ == typText ? 2
                                                                                              : 0;
        double* pts[3][2] = {{&e.x1, &e.y1}, {&e.x2, &e.y2}, {&e.x3, &e.y3}};
        double* origins[3][2] = {{&e.ox1, &e.oy1}, {&e.ox2, &e.oy2}, {&e.ox3, &e.oy3}};
        bool* flags[3] = {&e.dragit1, &e.dragit2, &e.dragit3};
        for (int k = 0; k < handles; ++k) {
            if (clickonpunkt(vx, vy, *pts[k][0], *pts[k][1], v.z)) {
                *flags[k] = true;
                *origins[k][0] = *pts[k][0];
                *origins[k][1] = *pts[k][1];
                dragpoint = true;
            }
        }
        if (e.typ == typPolygon || e.typ == typStrecke || e.typ == typAnzahl) {
            for (int j = 0; j < vertexCount(e); ++j) {
                const Tvert& t = vertexAt(e, j);
                if (clickonpunkt(vx, vy, t.x, t.y, v.z)) {
                    e.dragvert = true;
                    e.dragvertnr = j;
                    e.ox1 = t.x;
                    e.oy1 = t.y;
                    dragpoint = true;
                }
            }
        }
    }
    if (dragpoint)
        return;
    list.unselectall();
    for (int i = 0; i < list.count(); ++i) {
        if (hitsOutline(i, X, Y)) {
            list.at(i).selected = true;
            inmove = true;
            movex = X;
            movey = Y;
            moveobj = i;
            break;
        }
    }
    host_.fullRepaint();
}

// X and Y are window pixels; v.S already subtracts the scroll, so outlines are compared in window
// space with a 5 pixel band.
bool Interaction::hitsOutline(int i, int X, int Y) {
    Telemente& e = doc_.elemente.at(i);
    const View v = host_.view();
    const float mx = float(X), my = float(Y);
    auto seg = [&](Pt a, Pt b) {
        const Pt wa = v.S(a), wb = v.S(b);
        return ClickOnline(float(wa.x), float(wa.y), float(wb.x), float(wb.y), mx, my, 5.0f);
    };
    switch (e.typ) {
    case typRechteck:
        return seg({e.x1, e.y1}, {e.x2, e.y1}) || seg({e.x1, e.y2}, {e.x2, e.y2}) ||
               seg({e.x1, e.y1}, {e.x1, e.y2}) || seg({e.x2, e.y1}, {e.x2, e.y2});
    case typEllipse: {
        const Pt c{e.x1 + (e.x2 - e.x1) / 2, e.y1 + (e.y2 - e.y1) / 2};
        const double a = (e.x2 - e.x1) / 2, b = (e.y2 - e.y1) / 2;
        auto q = [&](int k) {
            // Fifty chords approximate the ellipse inscribed in the box.
            return Pt{c.x + a * std::sin(2 * kPi * k / 50), c.y + b * std::cos(2 * kPi * k / 50)};
        };
        for (int k = 1; k <= 50; ++k)
            if (seg(q(k - 1), q(k)))
                return true;
        return false;
    }
    case typAbstand:
    case typMassstab: {
        const Pt p1{e.x1, e.y1}, p2{e.x2, e.y2}, p3{e.x3, e.y3};
        const double len = std::hypot(e.x2 - e.x1, e.y2 - e.y1);
        if (len == 0) {
            // No direction for a dimension line: its end point and the line to p3 are hit.
            const Pt w = v.S(p1);
            return std::hypot(w.x - X, w.y - Y) <= 5 || seg(p1, p3);
        }
        // n is the unit normal of p1–p2. The dimension line is p1–p2 shifted along n by p3's
        // distance, and the two extension lines join it to p1 and p2.
        const Pt n{(e.y1 - e.y2) / len, (e.x2 - e.x1) / len};
        const Pt o = n * linienabstand(e.x1, e.y1, e.x2, e.y2, e.x3, e.y3);
        return seg(p1 + o, p2 + o) || seg(p1, p1 + o) || seg(p2, p2 + o);
    }
    case typPolygon:
    case typStrecke:
        for (int k = 1; k < vertexCount(e); ++k) {
            const Tvert a = vertexAt(e, k - 1), b = vertexAt(e, k);
            // Points 1 and 2 of the element are overwritten with each segment tested, so after a
            // hit they hold the segment that was hit.
            e.x1 = a.x;
            e.y1 = a.y;
            e.x2 = b.x;
            e.y2 = b.y;
            if (seg({a.x, a.y}, {b.x, b.y}))
                return true;
        }
        return false;
    case typWinkel:
        return seg({e.x1, e.y1}, {e.x2, e.y2}) || seg({e.x1, e.y1}, {e.x3, e.y3});
    case typAnzahl:
        // Within a marker's ring as drawn at the default arrow length.
        for (int k = 0; k < vertexCount(e); ++k) {
            const Pt w = v.S(vertexAt(e, k).x, vertexAt(e, k).y);
            if (std::hypot(w.x - X, w.y - Y) <= 7)
                return true;
        }
        return false;
    case typText: {
        const TextSize t = host_.labelExtent(labelOf(e));
        const Pt w = v.S(e.x1, e.y1);
        // The label's box runs up from its anchor by its height and right by its width; the
        // coordinates are truncated to whole pixels.
        return clickinbox(X, Y, int(w.x), int(w.y) - t.height, int(w.x) + t.width, int(w.y));
    }
    default:
        return false;
    }
}

// Points 1 to 3 and every vertex move; point 4 stays as it is.
void Interaction::moveShift(Telemente& e, double dx, double dy) {
    e.x1 += dx;
    e.y1 += dy;
    e.x2 += dx;
    e.y2 += dy;
    e.x3 += dx;
    e.y3 += dy;
    for (int k = 0; k < vertexCount(e); ++k) {
        Tvert& t = vertexAt(e, k);
        t.x += dx;
        t.y += dy;
    }
}

// Without a held button, any gesture whose release was missed is ended first.
void Interaction::PaintBox1MouseMove(int X, int Y, bool buttonHeld) {
    lastX_ = X;
    lastY_ = Y;
    if (!buttonHeld)
        endGestures(X, Y);
    ElementList& list = doc_.elemente;
    const Tool t = host_.tool();
    if (inmove) {
        if (moveobj >= list.count()) { // the list changed under the move
            inmove = false;
            return;
        }
        Telemente& e = list.at(moveobj);
        const double z = host_.view().z;
        // Shown moved, stored unchanged: the coordinates are put back exactly afterwards.
        const Telemente saved = e;
        std::vector<Tvert> vertices;
        for (int k = 0; k < vertexCount(e); ++k)
            vertices.push_back(vertexAt(e, k));
        // Window pixels to picture units: at z 200, a 30 pixel mouse move shifts the element by
        // 15.
        moveShift(e, (X - movex) * 100.0 / z, (Y - movey) * 100.0 / z);
        host_.fullRepaint();
        Telemente& again = list.at(moveobj);
        again.x1 = saved.x1;
        again.y1 = saved.y1;
        again.x2 = saved.x2;
        again.y2 = saved.y2;
        again.x3 = saved.x3;
        again.y3 = saved.y3;
        // The loop bound also guards against a vertex count that changed during the repaint.
        for (int k = 0; k < vertexCount(again) && k < int(vertices.size()); ++k)
            vertexAt(again, k) = vertices[std::size_t(k)];
    } else if (inhand) {
        // The scroll moves against the mouse: the offset at the press plus the press position
        // minus the current one.
        host_.setScroll(ooffx + dragxx - X, ooffy + dragyy - Y);
    } else if (t == Tool::Text) {
        const std::u16string word = host_.beschriftung();
        host_.preview([&](Canvas& c, const RenderContext& ctx) {
            const LabelFont& font = ctx.settings.font;
            c.setFont(font, scaledFontHeight(font.height, ctx.view.z), 0);
            c.setTextColor(font.color);
            const TextSize ts = c.textExtent(word);
            // The label is drawn with its bottom edge at the mouse, matching the box that
            // hitsOutline uses for labels.
            mytextout(c, X, Y - ts.height, word, ctx.settings.outline);
        });
    } else if (dragpoint) {
        const Pt p = picture(X, Y);
        // sx and sy are the displacement since the press. Each grabbed point is set to its origin
        // plus that displacement, so successive moves don't add up.
        sx = p.x - dragx;
        sy = p.y - dragy;
        for (int i = 0; i < list.count(); ++i) {
            Telemente& e = list.at(i);
            const int n = vertexCount(e);
            if (e.dragvert && e.dragvertnr >= 0 && e.dragvertnr < n) {
                const Tvert moved{e.ox1 + sx, e.oy1 + sy};
                // A finished polygon repeats its first vertex at the end; moving either one keeps
                // both equal.
                if (e.typ == typPolygon) {
                    if (e.dragvertnr == 0)
                        vertexAt(e, n - 1) = moved;
                    if (e.dragvertnr == n - 1)
                        vertexAt(e, 0) = moved;
                }
                vertexAt(e, e.dragvertnr) = moved;
            }
            if (e.dragit1) {
                e.x1 = e.ox1 + sx;
                e.y1 = e.oy1 + sy;
            }
            if (e.dragit2) {
                e.x2 = e.ox2 + sx;
                e.y2 = e.oy2 + sy;
            }
            if (e.dragit3) {
                e.x3 = e.ox3 + sx;
                e.y3 = e.oy3 + sy;
            }
            if (e.dragit4) {
                e.x4 = e.ox4 + sx;
                e.y4 = e.oy4 + sy;
            }
        }
        host_.fullRepaint();
    } else if (inlinie && t == Tool::Anzahl) {
        // Markers are placed by presses alone: nothing follows the mouse.
    } else if (inlinie && t == Tool::Winkel && lastnr >= 1) {
        anglePreview(X, Y);
    } else if (inlinie) {
        const bool distanceTool = t == Tool::Dimension || t == Tool::Schraeg;
        // Once a distance has its end point, point 3 follows the mouse directly, without snapping
        // or constraints.
        if (distanceTool && lastnr >= 1) {
            Telemente* e = inProgress();
            if (!e) { // gone: the offset must not move another distance's dimension line
                inlinie = false;
                return;
            }
            const Pt p = picture(X, Y);
            e->x3 = p.x;
            e->y3 = p.y;
            host_.fullRepaint();
            return;
        }
        // Snapping and the constraints are applied before the rubber band is drawn from the start
        // point.
        const Pt p = picture(X, Y);
        tempx = p.x;
        tempy = p.y;
        if (!keys_.ctrlDown())
            snap(X, Y, tempx, tempy);
        const bool box = t == Tool::Circle || t == Tool::Rect;
        if (box && keys_.leftCtrlDown())
            squareConstraint(tempx, tempy);
        if (!box)
            lineConstraint(t, tempx, tempy);
        host_.preview([&](Canvas& c, const RenderContext& ctx) {
            c.setPen(ctx.settings.lineColor, ctx.penWidth());
            const Pt a = ctx.view.S(startx, starty), b = ctx.view.S(tempx, tempy);
            if (box) {
                c.setBrushClear();
                if (t == Tool::Circle)
                    c.ellipse(a, b);
                else
                    c.rectangle(a, b);
                c.setBrushSolid();
            } else {
                c.line(a, b);
            }
        });
    }
}

void Interaction::PaintBox1MouseUp(MouseButton, int X, int Y) {
    // A pointer press and its release are one action: a plain click only selects, which makes
    // no step; a move or a drag is one step however far the mouse went.
    std::u16string_view step;
    if (inmove) {
        inmove = false;
        ElementList& list = doc_.elemente;
        if (moveobj < list.count()) {
            const double z = host_.view().z;
            // The stored element moves once, by the total distance since the press.
            moveShift(list.at(moveobj), (X - movex) * 100.0 / z, (Y - movey) * 100.0 / z);
        }
        step = u"Verschieben";
    }
    inhand = false;
    if (dragpoint) {
        dragpoint = false;
        host_.fullRepaint();
        step = u"Punkt verschieben";
    }
    if (!inlinie)
        doc_.history.commit(step);
}

void Interaction::endMoveAndDrag() {
    // The stored element is unchanged during a move: ending it drops the preview shift. A drag
    // has changed the points already and is kept as a step.
    inmove = false;
    if (dragpoint)
        doc_.history.commit(u"Punkt verschieben");
    dragpoint = false;
}

// Ends every gesture and drops any element being created.
void Interaction::cancelAction() {
    endMoveAndDrag();
    inhand = false;
    cancelCreation();
}

void Interaction::Lschen1Click() {
    endMoveAndDrag();
    // Deleting the element being created ends its creation, so later clicks cannot reach another
    // element.
    if (const Telemente* e = inProgress(); e && e->selected)
        inlinie = false; // its creation ends with it
    doc_.elemente.removeSelected();
    doc_.history.commit(u"Löschen");
    host_.fullRepaint();
}

// Only the copy buffer changes; this method commits no history step.
void Interaction::Kopieren1Click() {
    doc_.elemente.copySelectedToKopie();
    host_.fullRepaint();
}

void Interaction::Einfgen1Click() {
    ElementList& list = doc_.elemente;
    if (!list.kopiert)
        return;
    list.unselectall();
    Telemente* e = list.appendCopy(list.kopie);
    if (!e)
        return;
    // The paste is offset by 1000/z picture units, ten window pixels at any zoom: 10 units at 100
    // % and 2.5 at 400 %.
    const double d = 1000.0 / host_.view().z;
    e->x1 += d;
    e->y1 += d;
    e->x2 += d;
    e->y2 += d;
    if (e->typ == typWinkel) { // the second arm moves with the first, so the angle stays
        e->x3 += d;
        e->y3 += d;
    }
    for (int k = 0; k < vertexCount(*e); ++k) {
        Tvert& t = vertexAt(*e, k);
        t.x += d;
        t.y += d;
    }
    doc_.history.commit(u"Einfügen");
    host_.fullRepaint();
}

void Interaction::Beschreibungbearbeiten1Click() {
    ElementList& list = doc_.elemente;
    // Walks the list backwards and rechecks the index after each modal dialog, since the list
    // could change meanwhile; all the edits form one history step.
    for (int i = list.count() - 1; i >= 0; --i) {
        if (i >= list.count() || !list.at(i).selected)
            continue;
        std::u16string text(labelOf(list.at(i)));
        if (dialogs_.askLabel(text) && i < list.count())
            replacename(list.at(i).name, text);
    }
    doc_.history.commit(u"Bezeichnung bearbeiten");
    host_.fullRepaint();
}

} // namespace pm
