/*
 * Finds which vertex or edge of an element lies under the pointer and changes an element's vertex
 * array. nearestOnSegment places an inserted point on the hit edge. canDeleteVertex guards
 * deleteVertex with per-kind minimums. A closed polygon repeats its first corner as its last
 * vertex, and deleteVertex keeps that repeat in place.
 */
#include "interaction/vertexedit.h"

#include "drawing/geometry.h"
#include "interaction/interaction.h"

namespace pm {

int hitVertex(const Telemente& e, int X, int Y, const View& view) {
    if (e.typ != typPolygon && e.typ != typStrecke && e.typ != typAnzahl)
        return -1;
    int hit = -1;
    for (int j = 0; j < vertexCount(e); ++j) {
        const Tvert& t = vertexAt(e, j);
        // The window position is shifted by the scroll offsets before the test. The loop does not
        // stop at a hit, so the last matching vertex wins.
        if (clickonpunkt(X + view.h, Y + view.v, t.x, t.y, view.z))
            hit = j;
    }
    return hit;
}

int hitEdge(const Telemente& e, int X, int Y, const View& view) {
    if (e.typ != typPolygon && e.typ != typStrecke)
        return -1;
    for (int k = 1; k < vertexCount(e); ++k) {
        const Tvert a = vertexAt(e, k - 1), b = vertexAt(e, k);
        // Both ends go through view.S, so the 5-pixel tolerance is measured in window pixels.
        const Pt wa = view.S(a.x, a.y), wb = view.S(b.x, b.y);
        if (ClickOnline(float(wa.x), float(wa.y), float(wb.x), float(wb.y), float(X), float(Y),
                        5.0f))
            return k;
    }
    return -1;
}

Pt nearestOnSegment(Pt a, Pt b, Pt p) {
    const Pt d = b - a;
    const double len2 = d.x * d.x + d.y * d.y;
    if (len2 == 0)
        return a;
    // t is the projection parameter, clamped to [0,1]. For example, a=(0,0), b=(10,0) and p=(15,3)
    // give t=1.5, which is clamped to 1, so the result is b.
    double t = ((p.x - a.x) * d.x + (p.y - a.y) * d.y) / len2;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return a + d * t;
}

bool isClosedPolygon(const Telemente& e) {
    const int n = vertexCount(e);
    if (e.typ != typPolygon || n < 2)
        return false;
    const Tvert& a = vertexAt(e, 0);
    const Tvert& b = vertexAt(e, n - 1);
    return a.x == b.x && a.y == b.y;
}

bool canDeleteVertex(const Telemente& e, int j) {
    const int n = vertexCount(e);
    if (j < 0 || j >= n)
        return false;
    switch (e.typ) {
    case typStrecke:
        return n > 2;
    case typPolygon:
        // The repeated closing vertex is not a corner: a closed polygon with 5 vertices has 4
        // corners and may lose one.
        return (isClosedPolygon(e) ? n - 1 : n) > 3;
    case typAnzahl:
        return n > 1;
    default:
        return false;
    }
}

bool deleteVertex(Telemente& e, int j) {
    if (!canDeleteVertex(e, j))
        return false;
    const int n = vertexCount(e);
    // Deleting either copy of the closing corner removes index 0. For example, [A,B,C,D,A] becomes
    // [B,C,D,A], then index n-2 = 3 is overwritten with B, giving [B,C,D,B].
    const bool closing = isClosedPolygon(e) && (j == 0 || j == n - 1);
    e.vert->Delete(closing ? 0 : j);
    if (vertexCount(e) == n) // the array could not shrink: nothing changed
        return false;
    if (closing) // the second corner becomes the first, and closes the polygon again
        vertexAt(e, n - 2) = vertexAt(e, 0);
    return true;
}

bool insertVertex(Telemente& e, int k, Pt p) {
    if ((e.typ != typPolygon && e.typ != typStrecke) || k < 1 || k >= vertexCount(e))
        return false;
    // Only k from 1 to n-1 gets here, which matches the edge numbers hitEdge returns. A null slot
    // from Insert makes the call return false.
    auto* v = static_cast<Tvert*>(e.vert->Insert(k));
    if (!v)
        return false;
    v->x = p.x;
    v->y = p.y;
    return true;
}

} // namespace pm
