/*
 * Checks editing of the vertex lists of paths, polygons and count elements. canDeleteVertex and
 * deleteVertex must agree on which deletions each kind allows. hitVertex and hitEdge find the
 * vertex or edge under a screen point through a View. nearestOnSegment gives the point where an
 * insertion lands, and insertVertex puts a new vertex before the end vertex of the edge that
 * hitEdge reports.
 */
#include "interaction/vertexedit.h"

#include "drawing/geometry.h"
#include "support/elements.h"

#include <gtest/gtest.h>

#include <vector>

namespace pm {
namespace {

// Copies the vertices into Pts, so a whole vertex list can be compared in one EXPECT_EQ.
std::vector<Pt> points(const Telemente& e) {
    std::vector<Pt> out;
    for (int k = 0; k < vertexCount(e); ++k)
        out.push_back({vertexAt(e, k).x, vertexAt(e, k).y});
    return out;
}

// The rows set these rules. A path keeps at least two points. A polygon stored closed keeps three
// corners plus its closing vertex. Deleting its first corner or its closing vertex removes the
// same corner and closes the polygon again on the new first corner, (4, 0). A count keeps its last
// marker. An index past the end, or any index on a rectangle, is refused.
TEST(VertexEdit, DeletingKeepsTheLeastEachKindNeedsAndPolygonsClosed) {
    const struct {
        const char* what;
        int typ;
        std::vector<Pt> before;
        int j;
        bool deleted;
        std::vector<Pt> after;
    } cases[] = {
        {"path middle point", typStrecke, {{0, 0}, {1, 0}, {2, 0}}, 1, true, {{0, 0}, {2, 0}}},
        {"path end point", typStrecke, {{0, 0}, {1, 0}, {2, 0}}, 2, true, {{0, 0}, {1, 0}}},
        {"path of two keeps both", typStrecke, {{0, 0}, {1, 0}}, 0, false, {{0, 0}, {1, 0}}},
        {"polygon corner",
         typPolygon,
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}},
         2,
         true,
         {{0, 0}, {4, 0}, {0, 4}, {0, 0}}},
        {"polygon first corner",
         typPolygon,
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}},
         0,
         true,
         {{4, 0}, {4, 4}, {0, 4}, {4, 0}}},
        {"polygon closing vertex",
         typPolygon,
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}},
         4,
         true,
         {{4, 0}, {4, 4}, {0, 4}, {4, 0}}},
        {"triangle keeps its corners",
         typPolygon,
         {{0, 0}, {4, 0}, {4, 4}, {0, 0}},
         1,
         false,
         {{0, 0}, {4, 0}, {4, 4}, {0, 0}}},
        {"open polygon from a file",
         typPolygon,
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}},
         0,
         true,
         {{4, 0}, {4, 4}, {0, 4}}},
        {"count marker", typAnzahl, {{1, 1}, {2, 2}}, 0, true, {{2, 2}}},
        {"the last marker stays", typAnzahl, {{1, 1}}, 0, false, {{1, 1}}},
        {"no such vertex",
         typStrecke,
         {{0, 0}, {1, 0}, {2, 0}},
         3,
         false,
         {{0, 0}, {1, 0}, {2, 0}}},
        {"rectangles have no vertices", typRechteck, {}, 0, false, {}},
    };
    for (const auto& c : cases) {
        ElementList list;
        // The element starts with no points, so only the vertices appended from c.before count.
        Telemente& e = test::addElement(list, c.typ, {}, {});
        for (const Pt& p : c.before)
            list.appendVertex(e, p.x, p.y);
        // Asking first must change nothing, because the same index is deleted next and must give
        // the same answer.
        EXPECT_EQ(canDeleteVertex(e, c.j), c.deleted) << c.what;
        EXPECT_EQ(deleteVertex(e, c.j), c.deleted) << c.what;
        EXPECT_EQ(points(e), c.after) << c.what;
    }
}

TEST(VertexEdit, InsertingOnAnEdgeAndFindingWhatIsUnderThePointer) {
    ElementList list;
    Telemente& path = test::addElement(list, typStrecke, {}, {});
    for (Pt p : {Pt{0, 0}, Pt{100, 0}, Pt{100, 100}})
        list.appendVertex(path, p.x, p.y);
    const View zoomed{200, 50, 0}; // the path at (−50, 0), (150, 0), (150, 200)
    // Vertex 1 lies at screen (150, 0). (152, 2) is about 2.8 pixels away and hits; (154, 2) is
    // about 4.5 away and misses.
    EXPECT_EQ(hitVertex(path, 152, 2, zoomed), 1);
    EXPECT_EQ(hitVertex(path, 154, 2, zoomed), -1);
    // hitEdge answers with the index of the vertex where the edge ends. (100, 4) lies near the
    // screen edge from vertex 0 to vertex 1, (148, 100) near the edge from 1 to 2 at screen x 150,
    // and (100, 60) near neither.
    EXPECT_EQ(hitEdge(path, 100, 4, zoomed), 1);
    EXPECT_EQ(hitEdge(path, 148, 100, zoomed), 2);
    EXPECT_EQ(hitEdge(path, 100, 60, zoomed), -1);
    // The projection is clamped to the segment's ends, and a segment of zero length gives back its
    // one point.
    EXPECT_EQ(nearestOnSegment({0, 0}, {100, 0}, {30, 7}), (Pt{30, 0}));
    EXPECT_EQ(nearestOnSegment({0, 0}, {100, 0}, {-30, 7}), (Pt{0, 0}));
    EXPECT_EQ(nearestOnSegment({5, 5}, {5, 5}, {9, 9}), (Pt{5, 5}));
    // Inserting at 2 puts the point between vertices 1 and 2, on the edge hitEdge reports as 2.
    EXPECT_TRUE(insertVertex(path, 2, {100, 40}));
    EXPECT_EQ(points(path), (std::vector<Pt>{{0, 0}, {100, 0}, {100, 40}, {100, 100}}));
    EXPECT_FALSE(insertVertex(path, 0, {1, 1})); // no edge ends at the first point
    // After the insert the path has four vertices, so index 4 names no edge.
    EXPECT_FALSE(insertVertex(path, 4, {1, 1}));
    Telemente& count = test::addElement(list, typAnzahl, {}, {});
    list.appendVertex(count, 1, 1);
    list.appendVertex(count, 2, 2);
    EXPECT_FALSE(insertVertex(count, 1, {1.5, 1.5})); // markers are placed, not inserted
    // Markers form no edges, but each marker can still be hit as a vertex.
    EXPECT_EQ(hitEdge(count, 1, 1, View{}), -1);
    EXPECT_EQ(hitVertex(count, 2, 2, View{}), 1);
}

} // namespace
} // namespace pm
