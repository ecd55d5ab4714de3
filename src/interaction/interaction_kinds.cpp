// The angle and count tools, the middle-button pan and the pointer's context menu: the parts of
// the mouse handling added beside the described ones.
#include "interaction/interaction.h"

#include "drawing/geometry.h"
#include "interaction/vertexedit.h"

namespace pm {

namespace {

bool isNewKind(int typ) {
    return typ == typWinkel || typ == typAnzahl;
}

int kindOf(Tool t) {
    return t == Tool::Winkel ? typWinkel : t == Tool::Anzahl ? typAnzahl : -1;
}

} // namespace

void Interaction::startPan(int X, int Y) {
    inhand = true;
    dragxx = X;
    dragyy = Y;
    ooffx = host_.view().h;
    ooffy = host_.view().v;
}

void Interaction::endCreationOfOtherKind(Tool t) {
    if (!inlinie || (!isDrawingTool(t) && t != Tool::Text))
        return;
    const Telemente* e = inProgress();
    const int wanted = kindOf(t);
    const bool clash = e ? (isNewKind(e->typ) || wanted >= 0) && e->typ != wanted
                         : t == Tool::Anzahl; // a first point alone: counting starts afresh
    if (!clash)
        return;
    closeOrDropPolygonInProgress();
    inlinie = false;
    progressVert_ = nullptr;
    doc_.history.commit(creationText(Tool::None));
    host_.fullRepaint();
}

void Interaction::countClick(int X, int Y) {
    // A marker stands where it is placed: no snapping, no constraint.
    const Pt p = picture(X, Y);
    Telemente* e = inProgress();
    if (!e || e->typ != typAnzahl) {
        e = doc_.elemente.append();
        if (!e) {
            inlinie = false;
            return;
        }
        e->typ = typAnzahl;
        e->x1 = e->x2 = e->x3 = p.x;
        e->y1 = e->y2 = e->y3 = p.y;
        inlinie = true;
        lastnr = 1;
        progressVert_ = e->vert;
    }
    doc_.elemente.appendVertex(*e, p.x, p.y);
    startx = endx = p.x;
    starty = endy = p.y;
    host_.fullRepaint();
}

void Interaction::anglePreview(int X, int Y) {
    Telemente* e = inProgress();
    if (!e || e->typ != typWinkel) {
        inlinie = false;
        return;
    }
    // The second arm follows the mouse as the third press would place it.
    const Pt p = picture(X, Y);
    tempx = p.x;
    tempy = p.y;
    if (!keys_.ctrlDown())
        snap(X, Y, tempx, tempy);
    lineConstraint(Tool::Winkel, tempx, tempy);
    e->x3 = tempx;
    e->y3 = tempy;
    host_.fullRepaint();
}

void Interaction::contextMenu(int X, int Y) {
    ElementList& list = doc_.elemente;
    const View v = host_.view();
    int element = -1, vertex = -1, edge = -1;
    for (int i = 0; i < list.count() && element < 0; ++i) {
        const int j = hitVertex(list.at(i), X, Y, v);
        if (j >= 0 || hitsOutline(i, X, Y)) {
            element = i;
            vertex = j;
            edge = j >= 0 ? -1 : hitEdge(list.at(i), X, Y, v);
        }
    }
    if (element < 0)
        return;
    list.unselectall();
    list.at(element).selected = true;
    host_.fullRepaint();
    const Telemente& e = list.at(element);
    const std::vector<MenuChoice> items = {
        {u"Punkt einfügen", edge >= 0},
        {u"Punkt löschen", vertex >= 0 && canDeleteVertex(e, vertex)},
        {u"Bezeichnung bearbeiten...", true},
        {u"Löschen", true},
    };
    // The menu may answer later: the element is found again by its vertex array, which no
    // change of the list around it replaces.
    const TDynaArray* id = e.vert;
    const Pt at = picture(X, Y);
    host_.contextMenu(items, X, Y, [this, id, vertex, edge, at](int chosen) {
        contextChoice(id, vertex, edge, at, chosen);
    });
}

void Interaction::contextChoice(const TDynaArray* id, int vertex, int edge, Pt at, int chosen) {
    ElementList& list = doc_.elemente;
    int element = -1;
    for (int i = 0; i < list.count(); ++i)
        if (list.at(i).vert == id)
            element = i;
    if (element < 0 || inlinie || inmove || dragpoint)
        return;
    Telemente& e = list.at(element);
    switch (chosen) {
    case 0:
        if (edge < 1 || edge >= vertexCount(e))
            return;
        {
            const Tvert a = vertexAt(e, edge - 1), b = vertexAt(e, edge);
            if (insertVertex(e, edge, nearestOnSegment({a.x, a.y}, {b.x, b.y}, at)))
                doc_.history.commit(u"Punkt einfügen");
        }
        host_.fullRepaint();
        break;
    case 1:
        if (deleteVertex(e, vertex))
            doc_.history.commit(u"Punkt löschen");
        host_.fullRepaint();
        break;
    case 2:
    case 3:
        // The commands act on the selection: that element alone.
        list.unselectall();
        e.selected = true;
        if (chosen == 2)
            Beschreibungbearbeiten1Click();
        else
            Lschen1Click();
        break;
    default:
        break;
    }
}

} // namespace pm
