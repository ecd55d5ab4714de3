#pragma once
// Adding and removing the corners of a polygon, the points of a path and the markers of a count,
// and finding which of them, or which edge, lies under the pointer.

#include "drawing/view.h"
#include "model/elemente.h"

namespace pm {

// The vertex of `e` under window position (X, Y) (3 pixels, as handles are grabbed), the last
// one in vertex order when several are; -1 when none is.
int hitVertex(const Telemente& e, int X, int Y, const View& view);
// The edge under (X, Y) (5 pixels, as outlines are hit): k for the edge from vertex k - 1 to
// vertex k; -1 when none is. Paths and polygons only.
int hitEdge(const Telemente& e, int X, int Y, const View& view);

// The point of the segment a-b nearest to p.
Pt nearestOnSegment(Pt a, Pt b, Pt p);

// Whether a polygon repeats its first corner as its last vertex, as a finished one does.
bool isClosedPolygon(const Telemente& e);
// Whether vertex j may go: a path keeps two points, a polygon three corners, a count one marker.
bool canDeleteVertex(const Telemente& e, int j);
// Removes vertex j; a closed polygon's first and last vertex go together and the new first
// corner closes it again. False when the vertex may not go.
bool deleteVertex(Telemente& e, int j);
// Inserts `p` as vertex k, on the edge from vertex k - 1 to vertex k. False when there is no
// such edge or memory ran out.
bool insertVertex(Telemente& e, int k, Pt p);

} // namespace pm
