/*
 * Checks a triangulator that counts how often each constrained edge was inserted and uses the
 * parity of that count to split the plane into regions. The tests insert the corners of a square,
 * then its sides a chosen number of times, run floodFillRegionsEvenOdd and read the region inside.
 * Corners must go in before sides, and the fill must run again after a change for the regions to
 * follow. A separate test covers the projection of a point onto an axis plane.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenTriangulator.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    typedef zvaiNavMeshGenTriangulator Tri;
    typedef zvaiNavMeshGenTriangulatorEdgeData Data;

    const int LO = 1000;
    const int HI = 3000;
    const int corners[4][2] = {{LO, LO}, {HI, LO}, {HI, HI}, {LO, HI}};

    void insertSquareVertices(Tri& tri)
    {
        for (const auto& c : corners)
        {
            EXPECT_TRUE(tri.insertVertex(c[0], c[1], true).isSuccess());
        }
    }

    /// Side k of the square (from corner k to corner k+1) inserted times times, with data or without.
    void insertSide(Tri& tri, int k, int times, bool withData = true)
    {
        const Data value;
        const int* a = corners[k];
        const int* b = corners[(k + 1) % 4];
        for (int i = 0; i < times; i++)
        {
            // Alternate directions: both reach the same undirected edge.
            const int* s = i % 2 ? b : a;
            const int* e = i % 2 ? a : b;
            EXPECT_TRUE(tri.insertCrossingEdge(s[0], s[1], e[0], e[1], true, withData ? &value : ZV_NULL).isSuccess());
        }
    }

    /// The half-edge from (x0, y0) to (x1, y1).
    Tri::Edge findHalfEdge(const Tri& tri, int x0, int y0, int x1, int y1)
    {
        for (Tri::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int i = 0; i < 3; i++)
            {
                const Tri::Edge e(t, i);
                if (e.start()->m_x == x0 && e.start()->m_y == y0 && e.end()->m_x == x1 && e.end()->m_y == y1)
                {
                    return e;
                }
            }
        }
        return Tri::Edge();
    }

    /// The region every triangle inside the square has, or -1 when they disagree; outside
    /// triangles must all be region 0.
    int insideRegion(const Tri& tri)
    {
        // -2 means no inside triangle has been seen yet, and it is also the result when there is
        // none.
        int inside = -2;
        for (Tri::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            long cx = 0, cy = 0;
            for (int k = 0; k < 3; k++)
            {
                cx += t->vertices[k]->m_x;
                cy += t->vertices[k]->m_y;
            }
            // The sums are three times the centroid, so they are compared with three times the
            // bounds, 3000 and 9000, which avoids a division.
            const bool in = cx > 3 * LO && cx < 3 * HI && cy > 3 * LO && cy < 3 * HI;
            if (!in)
            {
                EXPECT_EQ(0, t->getRegion());
                continue;
            }
            inside = inside == -2 || inside == t->getRegion() ? t->getRegion() : -1;
        }
        return inside;
    }
} // namespace

TEST(zvaiNavMeshGenTriangulator, OddCountsSeparateRegions)
{
    // An edge separates regions only when its count is odd. With counts 2, 1, 1, 1 the even side
    // lets the fill through, so the inside joins region 0 although the other three sides are odd.
    // Sides inserted without data carry no count and separate nothing.
    struct Case
    {
        const char* m_name;
        int m_times[4];
        bool m_withData;
        int m_inside;
    };
    const Case cases[] = {
        {"each side once", {1, 1, 1, 1}, true, 1},      {"each side twice", {2, 2, 2, 2}, true, 0},
        {"one side twice", {2, 1, 1, 1}, true, 0},      {"each side three times", {3, 3, 3, 3}, true, 1},
        {"sides without data", {1, 1, 1, 1}, false, 0}, {"no constraints", {0, 0, 0, 0}, true, 0},
    };
    for (const Case& c : cases)
    {
        Tri tri;
        insertSquareVertices(tri);
        for (int k = 0; k < 4; k++)
        {
            insertSide(tri, k, c.m_times[k], c.m_withData);
        }
        ASSERT_EQ(ZV_SUCCESS, tri.floodFillRegionsEvenOdd()) << c.m_name;
        EXPECT_EQ(c.m_inside, insideRegion(tri)) << c.m_name;
        EXPECT_FALSE(tri.m_hasErrors) << c.m_name;
    }
}

TEST(zvaiNavMeshGenTriangulator, CountSitsOnTheCanonicalHalfEdgeOnly)
{
    Tri tri;
    insertSquareVertices(tri);
    // The two insertions run in opposite directions, yet both must be counted on the same
    // half-edge.
    insertSide(tri, 1, 2);
    // Side 1 runs from (HI, LO) up to (HI, HI): the lower start is canonical.
    const Tri::Edge up = findHalfEdge(tri, HI, LO, HI, HI);
    const Tri::Edge down = findHalfEdge(tri, HI, HI, HI, LO);
    ASSERT_TRUE(up.isValid() && down.isValid());
    ASSERT_NE(nullptr, tri.getEdgeData(up));
    EXPECT_EQ(2, tri.getEdgeData(up)->m_count);
    EXPECT_EQ(nullptr, tri.getEdgeData(down));
    // The half without data is still constrained, so a null result from getEdgeData does not mean
    // that the edge is free.
    EXPECT_TRUE(tri.isConstrained(down));
}

TEST(zvaiNavMeshGenTriangulator, SplittingAnEvenEdgeGivesOddHalves)
{
    Tri tri;
    insertSquareVertices(tri);
    insertSide(tri, 0, 2);
    for (int k = 1; k < 4; k++)
    {
        insertSide(tri, k, 1);
    }
    ASSERT_EQ(ZV_SUCCESS, tri.floodFillRegionsEvenOdd());
    EXPECT_EQ(0, insideRegion(tri));

    const int mx = (LO + HI) / 2;
    // The plain insertion only reports that the point lies on a constrained edge; the split is
    // done by the second call, which is given the location and a final true.
    const Tri::Insertion onEdge = tri.insertVertex(mx, LO, true);
    ASSERT_EQ(int(Tri::Insertion::ON_CONSTRAINED_EDGE), onEdge.m_type);
    const Tri::Insertion split = tri.insertVertexAtLocation(mx, LO, true, tri.locate(mx, LO), true);
    ASSERT_TRUE(split.isSuccess());
    for (const Tri::Edge& half : {findHalfEdge(tri, LO, LO, mx, LO), findHalfEdge(tri, mx, LO, HI, LO)})
    {
        ASSERT_TRUE(half.isValid());
        ASSERT_NE(nullptr, tri.getEdgeData(half));
        // The halves do not inherit the count of 2. Each starts at 1, so the bottom side turns
        // from even to odd and closes the square.
        EXPECT_EQ(1, tri.getEdgeData(half)->m_count);
    }
    ASSERT_EQ(ZV_SUCCESS, tri.floodFillRegionsEvenOdd());
    EXPECT_EQ(1, insideRegion(tri));
}

TEST(zvaiNavMeshGenTriangulator, ProjectionOntoAxisPlanes)
{
    // Index 1 is the point under test; the nines in front would show up if the wrong point were
    // read.
    const zvVector4f p[2] = {zvVector4f(9.0f, 9.0f, 9.0f, 0.0f), zvVector4f(1.0f, 2.0f, 3.0f, 0.0f)};
    // For the point (1, 2, 3), axes 0 and 3 drop x, 1 and 4 drop y, and 2 and 5 drop z, each pair
    // swapping the two remaining components. Axis 1 gives (x, -z) = (1, -3) and axis 4 gives (z,
    // -x) = (3, -1). An axis outside 0 to 5 gives (0, 0).
    const zvReal expected[8][2] = {{2, 3}, {1, -3}, {1, 2}, {3, 2}, {3, -1}, {2, 1}, {0, 0}, {0, 0}};
    const int axes[8] = {0, 1, 2, 3, 4, 5, 6, -1};
    for (int i = 0; i < 8; i++)
    {
        // Starting at 7 shows that the zeros for an invalid axis are really written.
        zvReal u = 7.0f, v = 7.0f;
        zvaiProjectToAxisPlane(p, 1, axes[i], u, v);
        EXPECT_EQ(expected[i][0], u) << axes[i];
        EXPECT_EQ(expected[i][1], v) << axes[i];
    }
}
