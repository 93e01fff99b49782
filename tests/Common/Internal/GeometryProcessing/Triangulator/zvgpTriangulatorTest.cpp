/*
 * Checks a constrained Delaunay triangulator over integer coordinates by building small meshes and
 * comparing counts, result codes, reported messages and edge sets with worked-out values. Most
 * tests insert points first, then constraint edges between them, since an edge needs both ends to
 * be vertices, and finish with isValid or isConstrainedDelaunay. Insertions answer with a code and
 * an edge: 0 means done, 1 already there, and higher codes give the reason for a refusal. Tests
 * run the mesh with sparse, dense or no edge data, and with a heap or a failing allocator. The
 * failing allocator is one shared object, so tests that limit it lift the limit again and check
 * that no bytes remain in use.
 */
#include "zvgpTriangulatorTestUtil.h"

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <random>
#include <set>
#include <vector>

using namespace zvgpTriangulatorTest;

namespace
{
    // The corners of the mesh lie at 0 and M15 on both axes. With the default margin of 1, user
    // points clamp to 1..M15 - 1, which the quantize test shows as 1..32766.
    const int M15 = Sparse15::MAX_COORD;

    // Applies m_toDomain as an affine map: column 3 is the offset, columns 0 to 2 are scaled by x,
    // y and z. Unlike quantize it neither rounds nor clamps, so tests can see how exact the
    // mapping itself is.
    zvVector4f toDomain(const Sparse15& tri, float x, float y, float z)
    {
        zvVector4f q = tri.m_toDomain.getColumn<3>();
        q.addMul(tri.m_toDomain.getColumn<0>(), zvSimdReal(x));
        q.addMul(tri.m_toDomain.getColumn<1>(), zvSimdReal(y));
        q.addMul(tri.m_toDomain.getColumn<2>(), zvSimdReal(z));
        return q;
    }

    // Accepts only a new vertex (0) or a repeated one (1). Any other code, such as 2 for a point
    // on a constraint, fails the test but lets it run on, and the result is null when no edge came
    // back. Tests that expect another code call insertVertex themselves.
    template <typename TRI> typename TRI::Vertex* insert(TRI& tri, int x, int y, bool restore = true)
    {
        const typename TRI::Insertion r = tri.insertVertex(x, y, restore);
        EXPECT_TRUE(r.m_type == 0 || r.m_type == 1) << "code " << r.m_type << " at " << x << "," << y;
        return r.m_edge.isValid() ? r.m_edge.start() : ZV_NULL;
    }

    // Inserts in list order with Delaunay restoration on, because insert is called with its
    // default.
    template <typename TRI> void insertAll(TRI& tri, std::initializer_list<Point> points)
    {
        for (const Point& p : points)
        {
            insert(tri, p.first, p.second);
        }
    }

    // Keeps coordinates rather than vertex pointers, so a record stays readable whatever later
    // happens to the mesh.
    struct SplitRecord
    {
        Point m_a, m_b;
        float m_t, m_s;
        Point m_vertex;
    };
    template <typename TRI> struct RecordingListener
    {
        std::vector<SplitRecord> m_splits;
        // Handed to insertCrossingEdge, which reports each split of a crossed constraint here. An
        // empty list afterwards therefore shows that the segment got through without a new vertex.
        void onEdgeSplit(typename TRI::Vertex* a, typename TRI::Vertex* b, float t, float s, typename TRI::Vertex* v)
        {
            m_splits.push_back({pointOf<TRI>(a), pointOf<TRI>(b), t, s, pointOf<TRI>(v)});
        }
    };
} // namespace

// ---------------------------------------------------------------------------
// Object, domain and location

TEST(zvgpTriangulator, NewTriangulatorIsTwoCornerTrianglesAndLocatesExactly)
{
    Sparse15 tri;
    EXPECT_EQ(tri.getNumVertices(), 4);
    EXPECT_EQ(tri.getNumTriangles(), 2);
    EXPECT_TRUE(isValid(tri));
    EXPECT_FALSE(tri.m_hasErrors);

    // Location codes used throughout: 0 is inside a triangle, 1 on an edge, 2 on a vertex and 4 a
    // failure. For code 2 the returned edge starts at the vertex found.
    const Sparse15::Location corner = tri.locate(0, 0);
    ASSERT_EQ(corner.m_type, 2);
    EXPECT_EQ(pointOf<Sparse15>(corner.m_edge.start()), Point(0, 0));
    EXPECT_EQ(corner.m_edge.start()->m_data, Sparse15::CORNER_VERTEX_DATA);

    const Sparse15::Location diagonal = tri.locate(16383, 16383);
    ASSERT_EQ(diagonal.m_type, 1);
    const Point s = pointOf<Sparse15>(diagonal.m_edge.start()), e = pointOf<Sparse15>(diagonal.m_edge.end());
    // Either half-edge of the diagonal is a correct answer, so both directions are accepted.
    EXPECT_TRUE((s == Point(0, 0) && e == Point(M15, M15)) || (e == Point(0, 0) && s == Point(M15, M15)));
    // From either side of the diagonal the same edge is found.
    const Sparse15::Location fromTwin = tri.locateFrom(diagonal.m_edge.link(), 16383, 16383);
    EXPECT_EQ(fromTwin.m_type, 1);

    EXPECT_EQ(tri.locate(1, 2).m_type, 0);
}

TEST(zvgpTriangulator, InvalidDomainIsReported)
{
    Sparse15 tri;
    zvTest::MessageCapture capture;
    // Both corners have x = 2, so the rectangle has no width and no scale can be formed. The call
    // reports this and the two starting triangles stay.
    tri.setDomain(zvVector4f(2, 0, 0), zvVector4f(2, 5, 0), 0.0f, true);
    EXPECT_TRUE(capture.hasId(0x00454797));
    EXPECT_TRUE(capture.contains("Invalid domain"));
    EXPECT_EQ(tri.getNumTriangles(), 2);
}

TEST(zvgpTriangulator, QuantizeRoundsHalfAwayFromZeroAndClampsToTheMargin)
{
    Sparse15 tri;
    ASSERT_EQ(tri.getMargin(), 1);
    const struct
    {
        float m_in;
        int m_out;
    } cases[] = {{-5.0f, 1}, {40000.0f, 32766}, {2.5f, 3}, {-2.5f, 1}, {3e9f, 32766}, {100.49f, 100}};
    for (const auto& c : cases)
    {
        int x, y;
        tri.quantize(zvVector4f(c.m_in, c.m_in, 0), x, y);
        EXPECT_EQ(x, c.m_out) << c.m_in;
        EXPECT_EQ(y, c.m_out) << c.m_in;
    }
    // The last argument turns the margin off, so values outside the rectangle now clamp to the
    // border itself, 0 and M15, instead of 1 and M15 - 1.
    tri.setDomain(zvVector4f(-1, -1, 0), zvVector4f(1, 1, 0), 0.0f, false);
    int x, y;
    tri.quantize(zvVector4f(-2.5f, 40000.0f, 0), x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, M15);
}

TEST(zvgpTriangulator, DomainFromRectangleMapsMinAndMaxOntoTheMarginSquare)
{
    Sparse15 tri;
    // The 8 by 8 rectangle maps onto 1..32766, a scale of 32765 / 8 = 4095.625 on both axes. The
    // minimum corner must land on 1 and the maximum on 32766.
    tri.setDomain(zvVector4f(-3, 1, 0), zvVector4f(5, 9, 0), 0.0f, true);
    const zvVector4f lo = toDomain(tri, -3, 1, 0);
    const zvVector4f hi = toDomain(tri, 5, 9, 0);
    EXPECT_NEAR(lo.getComponent<0>(), 1.0f, 0.05f);
    EXPECT_NEAR(lo.getComponent<1>(), 1.0f, 0.05f);
    EXPECT_NEAR(hi.getComponent<0>(), 32766.0f, 0.05f);
    EXPECT_NEAR(hi.getComponent<1>(), 32766.0f, 0.05f);
}

TEST(zvgpTriangulator, DomainFromPointsWidensFlatAxesAndCentresTheShortAxis)
{
    Sparse15 tri;
    zvMatrix4f identity;
    identity.setIdentity();
    // m is the margin and n the width left between the two margins: 32767 - 2 = 32765.
    const float m = 1.0f, n = float(M15 - 2);

    // All points share x = 3: that axis is widened instead of dividing by zero.
    const float flat[] = {3, 0, 0, 3, 4, 0, 3, 9, 0};
    // The arguments after the array are the point count and the stride in bytes: 12 is three
    // packed floats. The last flag, off here and on in the second call, makes both axes share one
    // scale.
    tri.setDomainFromPoints(flat, 3, 12, identity, true, false);
    // The scale is about 1.4e9, so single precision places x = 3 only to within a few hundred units.
    EXPECT_NEAR(toDomain(tri, 3.0f, 0, 0).getComponent<0>(), m + n * 0.5f, 600.0f);
    // The flat axis gets a half-width of 1.1920929e-5, so its scale is 32765 / 2.38e-5, about
    // 1.37e9. Multiplied by x = 3 this is about 4.1e9, where neighbouring floats are 256 apart,
    // which is why the position check above needs such a wide tolerance.
    EXPECT_NEAR(tri.m_toDomain.getColumn<0>().getComponent<0>(), n / (2.0f * 1.1920929e-5f), 1e5f);
    EXPECT_NEAR(toDomain(tri, 3.0f, 9, 0).getComponent<1>(), m + n, 0.5f);
    EXPECT_EQ(tri.getNumTriangles(), 2);

    // 10 x 2 points made square: the short axis keeps its centre.
    const float wide[] = {0, 0, 0, 10, 2, 0, 5, 1, 0};
    tri.setDomainFromPoints(wide, 3, 12, identity, true, true);
    EXPECT_NEAR(toDomain(tri, 0, 1, 0).getComponent<0>(), m, 0.1f);
    EXPECT_NEAR(toDomain(tri, 10, 1, 0).getComponent<0>(), m + n, 0.1f);
    EXPECT_NEAR(toDomain(tri, 5, 1, 0).getComponent<1>(), m + n * 0.5f, 0.1f);
    // The long axis sets the scale to n / 10 for both axes. The centre y = 1 maps to m + n / 2, so
    // y = 2 lies one tenth of n above it, at 0.6 n.
    EXPECT_NEAR(toDomain(tri, 5, 2, 0).getComponent<1>(), m + n * 0.6f, 0.1f);
}

TEST(zvgpTriangulator, DomainFromPlaneKeepsTheNormalsCounterClockwiseOrder)
{
    Sparse15 tri;
    // Axis-aligned, normal -z: (x, y, z) -> (-x, y) before scaling.
    const float pts[] = {1, 0, 0, 3, 2, 5};
    tri.setDomainFromPlane(pts, 2, 12, zvVector4f(0, 0, -1), true, false, true);
    // x is mirrored, so 3 becomes the smallest value and maps to 1, while 1 becomes the largest
    // and maps to M15 - 1.
    EXPECT_NEAR(toDomain(tri, 3, 0, 0).getComponent<0>(), 1.0f, 0.1f);
    EXPECT_NEAR(toDomain(tri, 1, 0, 0).getComponent<0>(), float(M15 - 1), 0.1f);
    // z = 7 belongs to neither input point. The result must not depend on it, because the
    // projection runs along z.
    EXPECT_NEAR(toDomain(tri, 1, 0, 7).getComponent<1>(), 1.0f, 0.1f);
    EXPECT_NEAR(toDomain(tri, 1, 2, 7).getComponent<1>(), float(M15 - 1), 0.1f);

    // Any plane: a counter-clockwise triangle seen from its normal stays counter-clockwise.
    const float n = 1.0f / std::sqrt(3.0f);
    const float tilted[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (bool axisAligned : {false, true})
    {
        for (float sign : {1.0f, -1.0f})
        {
            tri.setDomainFromPlane(tilted, 3, 12, zvVector4f(sign * n, sign * n, sign * n), true, false, axisAligned);
            const zvVector4f a = toDomain(tri, 1, 0, 0), b = toDomain(tri, 0, 1, 0), c = toDomain(tri, 0, 0, 1);
            const float cross =
                (b.getComponent<0>() - a.getComponent<0>()) * (c.getComponent<1>() - a.getComponent<1>()) -
                (b.getComponent<1>() - a.getComponent<1>()) * (c.getComponent<0>() - a.getComponent<0>());
            // The three points turn counter-clockwise when seen from (1, 1, 1) and clockwise from
            // the opposite side. Multiplying by sign expects a positive area for the first normal
            // and a negative one for the second.
            EXPECT_GT(cross * sign, 0.0f) << "axisAligned " << axisAligned << " sign " << sign;
        }
    }
}

TEST(zvgpTriangulator, FindVertexAndFindEdge)
{
    Sparse15 tri;
    Sparse15::Vertex* a = insert(tri, 1000, 1000);
    Sparse15::Vertex* b = insert(tri, 3000, 1200);
    insert(tri, 2000, 4000);
    // An invalid edge is allowed as the starting hint; the search then has to find its own way to
    // the vertex.
    const Sparse15::Edge ea = tri.findVertex(Sparse15::Edge(), a);
    ASSERT_TRUE(ea.isValid());
    EXPECT_EQ(ea.start(), a);
    const Sparse15::Edge ab = tri.findEdge(ea, a, b);
    ASSERT_TRUE(ab.isValid());
    EXPECT_EQ(ab.start(), a);
    EXPECT_EQ(ab.end(), b);
    // Around a border vertex, from any outgoing edge.
    Sparse15::Vertex* corner = tri.locate(0, 0).m_edge.start();
    const Sparse15::Edge ca = tri.findEdge(Sparse15::Edge(), corner, a);
    ASSERT_TRUE(ca.isValid());
    EXPECT_EQ(ca.end(), a);

    zvTest::MessageCapture capture;
    // The two vertices exist but no edge joins them. The answer is an invalid edge together with a
    // message, so callers must test the result before using it.
    const Sparse15::Edge none = tri.findEdge(Sparse15::Edge(), a, tri.locate(M15, 0).m_edge.start());
    EXPECT_FALSE(none.isValid());
    EXPECT_TRUE(capture.hasId(0x00078754));
}

TEST(zvgpTriangulator, LocationOfPointsOutsideTheDomainFailsWithoutWalkingOff)
{
    Sparse15 tri;
    for (int i = 0; i < 50; i++)
    {
        // The factor 7919 shares no divisor with 30000, so the 50 y values are all different and
        // spread over the height. The walk then has many triangles to cross before it meets the
        // border.
        insert(tri, 300 + i * 600, 200 + (i * 7919) % 30000);
    }
    zvTest::MessageCapture capture;
    EXPECT_EQ(tri.locate(-10, 500).m_type, 4);
    EXPECT_EQ(tri.locate(500, M15 + 10).m_type, 4);
    EXPECT_TRUE(capture.hasId(0x09845757));
}

TEST(zvgpTriangulator, RegionsOfASquareLoopAndTheDataSide)
{
    Sparse15 tri;
    const Point sq[4] = {{10000, 10000}, {20000, 10000}, {20000, 20000}, {10000, 20000}};
    for (const Point& p : sq)
    {
        insert(tri, p.first, p.second);
    }
    insert(tri, 15000, 15000);
    insert(tri, 5000, 25000);
    for (int k = 0; k < 4; k++)
    {
        const Point p = sq[k], q = sq[(k + 1) % 4];
        // Counter-clockwise sides: their data lies on the inside half-edges.
        const Sparse15::EdgeData data = {k};
        // Data given to insertEdge goes on the half-edge running from the first point to the
        // second, so the order of the ends decides on which side of the loop it lies.
        const Sparse15::Insertion r = tri.insertEdge(p.first, p.second, q.first, q.second, true, &data);
        ASSERT_EQ(r.m_type, 0);
    }
    EXPECT_EQ(tri.computeRegions(), 2);
    for (Sparse15::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
    {
        const int cx = (t->vertices[0]->m_x + t->vertices[1]->m_x + t->vertices[2]->m_x) / 3;
        const int cy = (t->vertices[0]->m_y + t->vertices[1]->m_y + t->vertices[2]->m_y) / 3;
        // Constrained sides keep triangles from straddling the square, so the centroid alone tells
        // on which side a triangle lies. Region 0 is the part outside the loop and 1 the part
        // inside.
        const bool inside = cx > 10000 && cx < 20000 && cy > 10000 && cy < 20000;
        EXPECT_EQ(t->getRegion(), inside ? 1 : 0);
    }
    EXPECT_TRUE(tri.isEdgeDataInside());

    // The same loop with its data on the outer half-edges.
    Sparse15 cw;
    for (const Point& p : sq)
    {
        insert(cw, p.first, p.second);
    }
    for (int k = 0; k < 4; k++)
    {
        // Swapping the ends walks the square clockwise, which puts the data on the half-edges that
        // face outwards. The region count stays 2 and only isEdgeDataInside changes its answer.
        const Point p = sq[(k + 1) % 4], q = sq[k];
        const Sparse15::EdgeData data = {k};
        ASSERT_EQ(cw.insertEdge(p.first, p.second, q.first, q.second, true, &data).m_type, 0);
    }
    EXPECT_EQ(cw.computeRegions(), 2);
    EXPECT_FALSE(cw.isEdgeDataInside());
}

TEST(zvgpTriangulator, RegionsBeyondTheElevenBitFieldFail)
{
    // 2047 nested squares need region numbers 0..2047: the last one cannot be stored.
    Dense23 tri;
    const int numLoops = 2047;
    const int c = Dense23::MAX_COORD / 2;
    for (int k = 1; k <= numLoops; k++)
    {
        const int r = k * 1000;
        // Squares grow from the centre outwards in steps of 1000, up to a half-side of 2,047,000.
        // Each new one surrounds the earlier ones without touching them, so no corner falls on a
        // constraint and every side can be inserted.
        const Point sq[4] = {{c - r, c - r}, {c + r, c - r}, {c + r, c + r}, {c - r, c + r}};
        for (const Point& p : sq)
        {
            tri.insertVertex(p.first, p.second, false);
        }
        for (int i = 0; i < 4; i++)
        {
            ASSERT_EQ(
                tri.insertEdge(sq[i].first, sq[i].second, sq[(i + 1) % 4].first, sq[(i + 1) % 4].second, false).m_type,
                0);
        }
    }
    zvTest::MessageCapture capture;
    // 2047 loops and the outside make 2048 regions, and the count is replaced by -1 when they do
    // not fit.
    EXPECT_EQ(tri.computeRegions(), -1);
    EXPECT_TRUE(capture.contains("Too many regions"));
}

TEST(zvgpTriangulator, CopyToReproducesTheTriangulationWithItsData)
{
    Dense15 src;
    const Point pts[] = {{1000, 1000}, {9000, 2000}, {5000, 8000}, {3000, 3000}, {7000, 6000}};
    for (const Point& p : pts)
    {
        insert(src, p.first, p.second);
    }
    const Dense15::EdgeData data = {11, 12};
    ASSERT_EQ(src.insertEdge(1000, 1000, 7000, 6000, true, &data).m_type, 0);
    Dense15 dst;
    // Copying a triangulation onto itself must succeed and leave it usable as the target of the
    // next copy.
    ASSERT_EQ(dst.copyTo(dst), ZV_SUCCESS);
    ASSERT_EQ(src.copyTo(dst), ZV_SUCCESS);
    EXPECT_TRUE(isValid(dst));
    EXPECT_EQ(dst.getNumVertices(), src.getNumVertices());
    EXPECT_EQ(allEdges(dst), allEdges(src));
    EXPECT_EQ(constrainedEdges(dst), constrainedEdges(src));
    const Dense15::Edge e = edgeBetween(dst, {1000, 1000}, {7000, 6000});
    ASSERT_TRUE(e.isValid());
    ASSERT_NE(dst.getEdgeData(e), nullptr);
    EXPECT_EQ(*dst.getEdgeData(e), data);
    // Finding a vertex by position in the copy shows that its location structures work too, not
    // only its triangles.
    EXPECT_EQ(dst.locate(5000, 8000).m_type, 2);
    // The copy is independent: inserting into it leaves the source alone.
    insert(dst, 4000, 5000);
    EXPECT_EQ(dst.getNumVertices(), src.getNumVertices() + 1);
}

namespace
{
    /// Edge data that counts its live values, so a reset or a destruction that leaves some
    /// undestroyed shows.
    struct CountedData : TB::DefaultEdgeData
    {
        static int s_live;
        CountedData() { s_live++; }
        CountedData(std::initializer_list<int> values) : TB::DefaultEdgeData(values) { s_live++; }
        CountedData(const CountedData& o) : TB::DefaultEdgeData(o) { s_live++; }
        CountedData& operator=(const CountedData&) = default;
        ~CountedData() { s_live--; }
    };
    int CountedData::s_live = 0;
    typedef zvgpTriangulatorType<zvContainerHeapAllocator, TB::VertexBase, TB::TriangleBase, CountedData,
                                 TB::DenseEdgeDataPolicy, -1, 4, 15, 0>
        Counted15;
} // namespace

// Every dense slot filled is destroyed by the reset or destruction after it, including slots
// filled after an earlier reset and in a copy.
TEST(zvgpTriangulator, DenseDataIsDestroyedByEveryResetAndDestruction)
{
    const CountedData data = {1, 2, 3};
    // The local data object is itself one live value, so 1 and not 0 is the level each reset has
    // to return to.
    ASSERT_EQ(CountedData::s_live, 1);
    {
        Counted15 tri;
        // The second round fills slots in storage that has already been reset once, so a reset
        // that only works on a fresh mesh shows in round 1.
        for (int round = 0; round < 2; round++)
        {
            insertAll(tri, {{1000, 1000}, {9000, 2000}, {5000, 8000}, {7000, 6000}});
            ASSERT_EQ(tri.insertEdge(1000, 1000, 7000, 6000, true, &data).m_type, 0);
            EXPECT_GT(CountedData::s_live, 1);
            tri.reset(true);
            EXPECT_EQ(CountedData::s_live, 1) << "round " << round;
        }
        // A point set without data, then data: the slots filled after it still go.
        insertAll(tri, {{1000, 1000}, {7000, 6000}});
        tri.reset(true);
        insertAll(tri, {{1000, 1000}, {7000, 6000}});
        ASSERT_EQ(tri.insertEdge(1000, 1000, 7000, 6000, true, &data).m_type, 0);
        Counted15 copy;
        ASSERT_EQ(tri.copyTo(copy), ZV_SUCCESS);
        // One value is the local data object, and the original and the copy must each hold at
        // least one of their own. Both meshes end with this block, and the count must then be back
        // at 1.
        EXPECT_GT(CountedData::s_live, 2);
    }
    EXPECT_EQ(CountedData::s_live, 1);
}

// ---------------------------------------------------------------------------
// Vertex insertion

TEST(zvgpTriangulator, RepeatedPointClaimsTheVertex)
{
    Sparse15 tri;
    const Sparse15::Insertion first = tri.insertVertex(700, 900, true);
    ASSERT_EQ(first.m_type, 0);
    EXPECT_EQ(first.m_edge.start()->m_data, Sparse15::USER_VERTEX_DATA);
    // The same coordinates give code 1 and the vertex made before, so the total stays at the four
    // corners plus one.
    const Sparse15::Insertion again = tri.insertVertex(700, 900, true);
    EXPECT_EQ(again.m_type, 1);
    EXPECT_EQ(again.m_edge.start(), first.m_edge.start());
    EXPECT_EQ(tri.getNumVertices(), 5);
}

TEST(zvgpTriangulator, CornerWithoutMarginIsClaimedNotDuplicated)
{
    Sparse15 tri;
    // Without a margin a user point can fall on a corner that is already in the mesh.
    tri.setDomain(zvVector4f(0, 0, 0), zvVector4f(1, 1, 0), 0.0f, false);
    const Sparse15::Insertion r = tri.insertVertex(0, 0, true);
    // The first claim counts as a new insertion, code 0, although no vertex is added. It sets the
    // low bit of m_data, and from then on the corner behaves like any repeated point and answers
    // 1.
    EXPECT_EQ(r.m_type, 0);
    EXPECT_EQ(tri.getNumVertices(), 4);
    EXPECT_EQ(r.m_edge.start()->m_data & 1u, 1u);
    EXPECT_EQ(tri.insertVertex(0, 0, true).m_type, 1);
}

TEST(zvgpTriangulator, PointOnTheDiagonalSplitsBothTriangles)
{
    Sparse15 tri;
    const Sparse15::Insertion r = tri.insertVertex(12000, 12000, true);
    ASSERT_EQ(r.m_type, 0);
    EXPECT_EQ(tri.getNumVertices(), 5);
    // The diagonal has a triangle on both sides and each is cut in two: 2 triangles become 4. A
    // border edge has one triangle only, so the next point adds just one more and gives 5.
    EXPECT_EQ(tri.getNumTriangles(), 4);
    EXPECT_TRUE(isValid(tri));
    // A point on a border edge splits one triangle.
    ASSERT_EQ(tri.insertVertex(5000, 0, true).m_type, 0);
    EXPECT_EQ(tri.getNumTriangles(), 5);
    EXPECT_TRUE(isValid(tri));
}

TEST(zvgpTriangulator, PointOnAConstrainedEdgeIsRefusedUnlessSplitting)
{
    Sparse15 tri;
    insert(tri, 1000, 1000);
    insert(tri, 9000, 1000);
    insert(tri, 5000, 6000);
    insert(tri, 5000, 200);
    ASSERT_EQ(tri.insertEdge(1000, 1000, 9000, 1000, true).m_type, 0);
    const int nv = tri.getNumVertices(), nt = tri.getNumTriangles();
    // The point lies exactly on the constraint. Code 2 hands back that constrained edge, and the
    // counts taken before must not change, so a caller can decide what to do with an untouched
    // mesh.
    const Sparse15::Insertion r = tri.insertVertex(4000, 1000, true);
    EXPECT_EQ(r.m_type, 2);
    EXPECT_TRUE(tri.isConstrained(r.m_edge));
    EXPECT_EQ(tri.getNumVertices(), nv);
    EXPECT_EQ(tri.getNumTriangles(), nt);
}

TEST(zvgpTriangulator, WithoutRestorationExactlyThreeTrianglesSurroundTheNewPoint)
{
    Sparse15 tri;
    for (int i = 0; i < 30; i++)
    {
        insert(tri, 1000 + (i * 3371) % 30000, 1000 + (i * 7013) % 30000);
    }
    ASSERT_TRUE(isConstrainedDelaunay(tri));
    bool sawNonDelaunay = false;
    for (int k = 0; k < 200 && !sawNonDelaunay; k++)
    {
        const int x = 500 + (k * 9173) % 31000, y = 500 + (k * 4271) % 31000;
        // A point on an edge would be surrounded by four triangles and a point on a vertex would
        // add none, so only points strictly inside a triangle are tried.
        if (tri.locate(x, y).m_type != 0)
        {
            continue;
        }
        // Each try works on a fresh copy, so every insertion starts from a Delaunay mesh and a
        // violation found afterwards comes from that single point.
        Sparse15 probe;
        ASSERT_EQ(tri.copyTo(probe), ZV_SUCCESS);
        const Sparse15::Insertion r = probe.insertVertex(x, y, false);
        ASSERT_EQ(r.m_type, 0);
        EXPECT_EQ(trianglesAround(probe, r.m_edge.start()), 3);
        EXPECT_TRUE(isValid(probe));
        sawNonDelaunay = !isConstrainedDelaunay(probe);
    }
    EXPECT_TRUE(sawNonDelaunay) << "no insertion left a non-Delaunay outer edge";
}

TEST(zvgpTriangulator, SplittingAConstrainedEdgeKeepsBothHalvesAndTheirDirectionsData)
{
    Sparse15 tri;
    insert(tri, 1000, 1000);
    insert(tri, 9000, 1000);
    insert(tri, 5000, 6000);
    insert(tri, 5000, 200);
    const Sparse15::EdgeData forward = {5};
    ASSERT_EQ(tri.insertEdge(1000, 1000, 9000, 1000, true, &forward).m_type, 0);
    const Sparse15::Edge e = edgeBetween(tri, {1000, 1000}, {9000, 1000});
    ASSERT_TRUE(e.isValid());
    // The twin gets a different value, so a split that mixes up the two directions shows in the
    // table below.
    tri.setEdgeData(e.link(), {7});

    const Sparse15::Location loc = tri.locate(4000, 1000);
    ASSERT_EQ(loc.m_type, 1);
    // The last argument permits splitting a constraint, where plain insertVertex answers 2. The
    // location must come from the mesh as it is now, so nothing may be inserted between locate and
    // this call.
    const Sparse15::Insertion r = tri.insertVertexAt(4000, 1000, true, loc, true);
    ASSERT_EQ(r.m_type, 0);
    EXPECT_TRUE(isValid(tri));
    const Point s = {1000, 1000}, v = {4000, 1000}, t = {9000, 1000};
    const struct
    {
        Point m_from, m_to;
        int m_value;
    } halves[] = {{s, v, 5}, {v, t, 5}, {v, s, 7}, {t, v, 7}};
    for (const auto& h : halves)
    {
        const Sparse15::Edge he = edgeBetween(tri, h.m_from, h.m_to);
        ASSERT_TRUE(he.isValid());
        EXPECT_TRUE(tri.isConstrained(he));
        const Sparse15::EdgeData* d = tri.getEdgeData(he);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(*d, Sparse15::EdgeData({h.m_value}));
    }
    EXPECT_FALSE(edgeBetween(tri, s, t).isValid());
    // Two halves with two directions each make four records. More would mean that the old edge
    // left its own behind.
    EXPECT_EQ(tri.m_edgeData.m_table->getNumItems(), 4);
}

namespace
{
    /// Pages from a failing allocator, so that a split's triangle allocation can fail.
    struct FailingPages
    {
        static zvTest::FailingAllocator& get()
        {
            // All triangulations of the Failing type share this one allocator, so a limit set by
            // one test applies to the next until it is raised again.
            static zvTest::FailingAllocator s_alloc;
            return s_alloc;
        }
    };
    typedef zvgpTriangulatorType<FailingPages, TB::VertexBase, TB::TriangleBase, TB::DefaultEdgeData,
                                 TB::SparseEdgeDataPolicy, -1, 4, 15, 0>
        Failing;
} // namespace

TEST(zvgpTriangulator, FailedAllocationsAreReportedWithCode10)
{
    zvTest::FailingAllocator& alloc = FailingPages::get();
    {
        Failing tri;
        // Fill the first triangle page, so the next split needs a new one.
        int x = 100;
        // Each of these points lies strictly inside a triangle and adds two, so the count goes 2,
        // 4, ..., 30, 32 and the loop ends with a full page of 32.
        while (tri.getNumTriangles() < 31)
        {
            ASSERT_EQ(tri.insertVertex(x, 50, false).m_type, 0);
            x += 100;
        }
        // From here the very next allocation fails. The insertion must report code 10 and leave a
        // valid mesh, and with the limit lifted the same object must accept points again.
        alloc.setAllocationsBeforeFailure(0);
        const Failing::Insertion r = tri.insertVertex(20000, 20000, false);
        EXPECT_EQ(r.m_type, 10);
        EXPECT_TRUE(tri.m_hasErrors);
        EXPECT_TRUE(isValid(tri));
        alloc.setAllocationsBeforeFailure(0x7FFFFFFF);
        EXPECT_EQ(tri.insertVertex(20000, 21000, true).m_type, 0);
        EXPECT_TRUE(isValid(tri));

        // A record page that cannot be had leaves no entry behind.
        tri.insertVertex(3000, 3000, true);
        ASSERT_EQ(tri.insertEdge(3000, 3000, 20000, 21000, false).m_type, 0);
        const Failing::Edge e = edgeBetween(tri, {3000, 3000}, {20000, 21000});
        // The table and its buckets exist; the record page goes with its last record.
        tri.setEdgeData(e.link(), {1});
        tri.removeEdgeData(e.link());
        ASSERT_EQ(tri.m_edgeData.m_records.m_pages, nullptr);
        // The flag is still set from the failed insertion. Clearing it by hand makes the check
        // after setEdgeData speak for that call alone.
        tri.m_hasErrors = false;
        alloc.setAllocationsBeforeFailure(0);
        tri.setEdgeData(e, {4});
        EXPECT_TRUE(tri.m_hasErrors);
        ASSERT_NE(tri.m_edgeData.m_table, nullptr);
        // A key entered before its record was allocated would be left pointing at nothing, so the
        // failed call must leave the table empty and the lookup null.
        EXPECT_EQ(tri.m_edgeData.m_table->getNumItems(), 0);
        EXPECT_EQ(tri.getEdgeData(e), nullptr);
        alloc.setAllocationsBeforeFailure(0x7FFFFFFF);
        tri.setEdgeData(e, {4});
        ASSERT_NE(tri.getEdgeData(e), nullptr);
        EXPECT_EQ(*tri.getEdgeData(e), Failing::EdgeData({4}));
    }
    // The block above has ended, so the mesh is destroyed and every page, including those obtained
    // around the failures, must have been given back.
    EXPECT_EQ(alloc.getBytesInUse(), 0);
}

TEST(zvgpTriangulator, SortedInsertionOutOfMemoryKeepsWhatItTook)
{
    zvTest::FailingAllocator& alloc = FailingPages::get();
    {
        std::vector<int> xy;
        for (int k = 0; k < 200; k++)
        {
            // 7919 shares no divisor with 32000, so the 200 x values are all different and no
            // point repeats.
            xy.push_back(100 + (k * 7919) % 32000);
            xy.push_back(100 + (k * 104729) % 32000);
        }
        std::vector<Failing::Vertex*> vertices(200);
        Failing tri;
        // The sort's scratch first.
        alloc.setAllocationsBeforeFailure(0);
        EXPECT_EQ(tri.insertVertices(xy.data(), 200, vertices.data()), ZV_FAILURE);
        EXPECT_TRUE(tri.m_hasErrors);
        // The scratch memory is needed before any point goes in, so only the four corners exist
        // and every output pointer is null.
        EXPECT_EQ(tri.getNumVertices(), 4);
        EXPECT_EQ(std::count(vertices.begin(), vertices.end(), nullptr), 200);

        // Then a triangle page part of the way through.
        tri.m_hasErrors = false;
        // Three allocations succeed and the fourth fails, so the run stops after some points but
        // before the last.
        alloc.setAllocationsBeforeFailure(3);
        EXPECT_EQ(tri.insertVertices(xy.data(), 200, vertices.data()), ZV_FAILURE);
        alloc.setAllocationsBeforeFailure(0x7FFFFFFF);
        EXPECT_TRUE(tri.m_hasErrors);
        EXPECT_TRUE(isValid(tri));
        // A null entry marks a point that was not inserted, so the rest counts the points taken.
        const int taken = int(200 - std::count(vertices.begin(), vertices.end(), nullptr));
        EXPECT_GT(taken, 0);
        EXPECT_LT(taken, 200);
        for (int k = 0; k < 200; k++)
        {
            if (vertices[k])
            {
                // Points go in sorted order, but each result is stored at the index of its input
                // point. Points taken before the failure must still match their own coordinates.
                EXPECT_EQ(pointOf<Failing>(vertices[k]), Point(xy[2 * k], xy[2 * k + 1]));
            }
        }
    }
    EXPECT_EQ(alloc.getBytesInUse(), 0);
}

TEST(zvgpTriangulator, FailedEdgeSplitKeepsTheConstraintAndItsData)
{
    zvTest::FailingAllocator& alloc = FailingPages::get();
    {
        Failing tri;
        tri.setDomain(zvVector4f(0, 0, 0), zvVector4f(1, 1, 0), 0.0f, false);
        tri.insertVertex(1000, 1000, true);
        tri.insertVertex(9000, 1000, true);
        tri.insertVertex(5000, 6000, true);
        const Failing::EdgeData data = {5};
        ASSERT_EQ(tri.insertEdge(1000, 1000, 9000, 1000, true, &data).m_type, 0);
        // One free slot on the triangle page, so the split's second triangle needs a new page,
        // and room on the vertex page. Border points add one triangle each, inner points two.
        int x = 20000;
        // Three inner points give 8 triangles and 7 vertices. 23 border points then bring these to
        // 31 and 30, which meets both conditions. Should the vertex page be full at 31 triangles,
        // an inner point moves the two counts on by different amounts and the search continues.
        while (tri.getNumTriangles() % 32 != 31 || tri.getNumVertices() % 32 == 0)
        {
            const bool inner = tri.getNumTriangles() % 32 == 31;
            ASSERT_EQ(tri.insertVertex(x, inner ? 30000 : 0, false).m_type, 0);
            x += 50;
        }
        const int nt = tri.getNumTriangles();
        const Failing::Location loc = tri.locate(4000, 1000);
        ASSERT_EQ(loc.m_type, 1);
        // An edge with triangles on both sides needs two new triangles. The first takes the free
        // slot and the second finds no memory, so the split fails halfway and has to be undone
        // completely.
        ASSERT_FALSE(loc.m_edge.isNaked());
        alloc.setAllocationsBeforeFailure(0);
        const Failing::Insertion r = tri.insertVertexAt(4000, 1000, true, loc, true);
        alloc.setAllocationsBeforeFailure(0x7FFFFFFF);
        EXPECT_EQ(r.m_type, 10);
        EXPECT_TRUE(tri.m_hasErrors);
        EXPECT_EQ(tri.getNumTriangles(), nt);
        EXPECT_TRUE(isValid(tri));
        const Failing::Edge e = edgeBetween(tri, {1000, 1000}, {9000, 1000});
        ASSERT_TRUE(e.isValid());
        EXPECT_TRUE(tri.isConstrained(e));
        ASSERT_NE(tri.getEdgeData(e), nullptr);
        EXPECT_EQ(*tri.getEdgeData(e), data);
    }
    EXPECT_EQ(alloc.getBytesInUse(), 0);
}

// ---------------------------------------------------------------------------
// Flips

TEST(zvgpTriangulator, CoCircularPointsNeverFlipBetweenDiagonals)
{
    const Point square[4] = {{10000, 10000}, {20000, 10000}, {20000, 20000}, {10000, 20000}};
    // Different insertion orders can lead to either diagonal, and both are correct for four points
    // on one circle.
    const int orders[3][4] = {{0, 1, 2, 3}, {2, 0, 3, 1}, {3, 2, 1, 0}};
    for (const auto& order : orders)
    {
        Sparse15 tri;
        for (int k : order)
        {
            insert(tri, square[k].first, square[k].second);
        }
        const auto before = allEdges(tri);
        const bool d02 = before.count(segment(square[0], square[2])) > 0;
        const bool d13 = before.count(segment(square[1], square[3])) > 0;
        EXPECT_NE(d02, d13);
        const Sparse15::Edge diag =
            d02 ? edgeBetween(tri, square[0], square[2]) : edgeBetween(tri, square[1], square[3]);
        EXPECT_TRUE(tri.canFlip(diag));
        // The diagonal could be flipped, but a tie counts as Delaunay. If it counted as a
        // violation, the flipped diagonal would be one too and the sweep would go back and forth.
        EXPECT_TRUE(tri.isDelaunay(diag));
        tri.makeDelaunay();
        EXPECT_EQ(allEdges(tri), before);
    }
}

TEST(zvgpTriangulator, DriversNeverFlipAConstrainedEdge)
{
    Sparse15 tri;
    insert(tri, 1000, 5000);
    insert(tri, 9000, 5000);
    ASSERT_EQ(tri.insertEdge(1000, 5000, 9000, 5000, false).m_type, 0);
    insert(tri, 5000, 5400);
    insert(tri, 5000, 4600);
    const Sparse15::Edge e = edgeBetween(tri, {1000, 5000}, {9000, 5000});
    ASSERT_TRUE(e.isValid());
    const Sparse15::Vertex* s = e.start();
    const Sparse15::Vertex* t = e.end();
    // The circle through the two ends and (5000, 5400) has its centre at (5000, -14800) and radius
    // 20200. The other apex (5000, 4600) is 19400 away and so inside, for which inCircle answers
    // false. Without its constraint this edge would have to be flipped.
    EXPECT_FALSE(Sparse15::inCircle(e.apex(), s, t, e.link().apex()));
    EXPECT_TRUE(tri.isDelaunay(e));
    EXPECT_FALSE(tri.canFlip(e));
    {
        zvTest::MessageCapture capture;
        // A refused flip returns an invalid edge and a message, and the mesh is left as it was.
        EXPECT_FALSE(tri.flipEdge(e).isValid());
        EXPECT_TRUE(capture.hasId(0x00122374));
    }
    tri.makeDelaunay();
    EXPECT_TRUE(edgeBetween(tri, {1000, 5000}, {9000, 5000}).isValid());
    EXPECT_TRUE(isConstrainedDelaunay(tri));
}

TEST(zvgpTriangulator, MakeDelaunayFlipsConvexViolationsAndFlipEdgeRefusesTheRest)
{
    Sparse15 tri;
    // Without restoration the fan around each new point keeps bad edges.
    for (int i = 0; i < 40; i++)
    {
        tri.insertVertex(500 + (i * 5147) % 31000, 500 + (i * 2957) % 31000, false);
    }
    ASSERT_FALSE(isConstrainedDelaunay(tri));
    // Every remaining violation is a convex quadrilateral: the sweep removes them all.
    tri.makeDelaunay();
    EXPECT_TRUE(isValid(tri));
    EXPECT_TRUE(isConstrainedDelaunay(tri));

    // A concave quadrilateral: (a, b, c) and (b, a, d) with d beyond the line through c and a.
    Sparse15 quad;
    insert(quad, 10000, 10000);
    insert(quad, 20000, 10000);
    insert(quad, 15000, 12000);
    bool refused = false;
    for (Sparse15::Triangle* t = quad.m_mesh.m_triangles.getFirst(); t && !refused; t = t->next)
    {
        for (int i = 0; i < 3 && !refused; i++)
        {
            const Sparse15::Edge e(t, i);
            // Naked edges are refused for a different reason and are tested further down. Here the
            // first edge with two triangles that still cannot be flipped is wanted.
            if (e.isNaked() || quad.canFlip(e))
            {
                continue;
            }
            const auto edges = allEdges(quad);
            zvTest::MessageCapture capture;
            EXPECT_FALSE(quad.flipEdge(e).isValid());
            EXPECT_TRUE(capture.hasId(0x00122374));
            EXPECT_EQ(allEdges(quad), edges);
            EXPECT_TRUE(isValid(quad));
            refused = true;
        }
    }
    EXPECT_TRUE(refused);

    // A naked edge has no twin to flip with.
    zvTest::MessageCapture capture;
    Sparse15::Edge naked;
    for (Sparse15::Triangle* t = quad.m_mesh.m_triangles.getFirst(); t && !naked.isValid(); t = t->next)
    {
        for (int i = 0; i < 3; i++)
        {
            naked = Sparse15::Edge(t, i).isNaked() ? Sparse15::Edge(t, i) : naked;
        }
    }
    ASSERT_TRUE(naked.isValid());
    EXPECT_FALSE(quad.flipEdge(naked).isValid());
    EXPECT_TRUE(capture.hasId(0x00122374));
    EXPECT_TRUE(isValid(quad));
}

TEST(zvgpTriangulator, ConstrainedBitsAndDenseDataTravelWithTheirEdgesInAFlip)
{
    Dense15 tri;
    const Point a = {10000, 10000}, b = {20000, 10000}, c = {15000, 14000}, d = {15000, 6000};
    insertAll(tri, {a, b, c, d});
    const Dense15::EdgeData data = {9};
    ASSERT_EQ(tri.insertEdge(a.first, a.second, c.first, c.second, false, &data).m_type, 0);
    ASSERT_EQ(tri.insertEdge(d.first, d.second, b.first, b.second, false, &data).m_type, 0);
    // Which diagonal exists is left open. Either one has the two constrained sides in the
    // triangles beside it, so flipping it moves them to other slots.
    Dense15::Edge diag = edgeBetween(tri, c, d);
    if (!diag.isValid())
    {
        diag = edgeBetween(tri, a, b);
    }
    ASSERT_TRUE(diag.isValid());
    ASSERT_TRUE(tri.canFlip(diag));
    const Dense15::Edge flipped = tri.flipEdge(diag);
    ASSERT_TRUE(flipped.isValid());
    EXPECT_TRUE(isValid(tri));
    for (const auto& side : {std::make_pair(a, c), std::make_pair(d, b)})
    {
        const Dense15::Edge e = edgeBetween(tri, side.first, side.second);
        ASSERT_TRUE(e.isValid());
        EXPECT_TRUE(tri.isConstrained(e));
        ASSERT_NE(tri.getEdgeData(e), nullptr);
        EXPECT_EQ(*tri.getEdgeData(e), data);
        // The data was set in one direction only. A value on the twin would mean that the flip
        // copied a slot instead of moving it.
        EXPECT_EQ(tri.getEdgeData(e.link()), nullptr);
    }
    EXPECT_EQ(constrainedEdges(tri).size(), 2u);
}

TEST(zvgpTriangulator, FlipEdgeCheckedRefusesAnEdgeCarryingData)
{
    Sparse15 tri;
    const Point a = {10000, 10000}, b = {20000, 10000}, c = {15000, 14000}, d = {15000, 6000};
    insertAll(tri, {a, b, c, d});
    Sparse15::Edge diag = edgeBetween(tri, c, d);
    ASSERT_TRUE(diag.isValid());
    {
        // Data on an unconstrained edge is reported and kept.
        zvTest::MessageCapture capture;
        tri.setEdgeData(diag, {3});
        EXPECT_TRUE(capture.hasId(0x52FAA065));
        EXPECT_TRUE(capture.contains("Edge data are only accessible for constrained edges."));
    }
    zvTest::MessageCapture capture;
    // The checked flip refuses an edge that carries data, although it is not constrained, because
    // the edge would vanish and its data with it.
    EXPECT_FALSE(tri.flipEdgeChecked(diag).isValid());
    EXPECT_TRUE(capture.hasId(0x190FF717));
    EXPECT_TRUE(edgeBetween(tri, c, d).isValid());
    ASSERT_NE(tri.getEdgeData(diag), nullptr);
    // The drivers leave it alone too.
    tri.makeDelaunay();
    EXPECT_TRUE(edgeBetween(tri, c, d).isValid());
}

TEST(zvgpTriangulator, ConformEdgeReturnsTheSameVertices)
{
    Sparse15 tri;
    for (int i = 0; i < 60; i++)
    {
        insert(tri, 600 + (i * 4099) % 31000, 600 + (i * 6007) % 31000);
    }
    // These are the first and the last point of the loop. For i = 59 the formula gives (25441,
    // 14013).
    const Point p = {600, 600}, q = {600 + (59 * 4099) % 31000, 600 + (59 * 6007) % 31000};
    const Sparse15::Insertion r = tri.insertEdge(p.first, p.second, q.first, q.second, false);
    ASSERT_EQ(r.m_type, 0);
    // Flips around the edge can rearrange its triangles, so the returned edge is used from here on
    // and r.m_edge no longer.
    const Sparse15::Edge e = tri.conformEdge(r.m_edge);
    ASSERT_TRUE(e.isValid());
    EXPECT_EQ(pointOf<Sparse15>(e.start()), p);
    EXPECT_EQ(pointOf<Sparse15>(e.end()), q);
    EXPECT_TRUE(isValid(tri));
}

TEST(zvgpTriangulator, StackDriverStopsAfterItsBudget)
{
    Sparse15 tri;
    insert(tri, 5000, 5000);
    // One inner point makes 4 triangles, so the budget is 13 and 18 entries are pushed. The edge
    // is already Delaunay and no flip adds more, so exactly 5 entries remain when the driver gives
    // up.
    const int budget = 3 * tri.getNumTriangles() + 1;
    const Sparse15::Edge e = tri.locate(5000, 5000).m_edge;
    for (int i = 0; i < budget + 5; i++)
    {
        tri.m_stack.pushBack(e);
    }
    zvTest::MessageCapture capture;
    tri.flipStackedEdges();
    EXPECT_EQ(capture.countId(0x0D26E67E), 1);
    EXPECT_TRUE(capture.contains("Infinite cycle detected during triangulation"));
    EXPECT_EQ(tri.m_stack.getSize(), 5);
}

TEST(zvgpTriangulator, SweepStopsAfterItsBudgetWhenSinglePrecisionCycles)
{
    // Nearly co-circular points far apart on the wide domain: single precision can call both
    // diagonals of their quadrilateral bad, so the sweep would flip between them for ever.
    const Point quads[][4] = {{{1337225, 2951389}, {5719501, 1477411}, {7144589, 5196073}, {2863712, 7011617}},
                              {{8001412, 4226481}, {4117204, 8000767}, {399557, 3886056}, {4830735, 440629}},
                              {{1343009, 3907864}, {4483308, 1343268}, {7059868, 4215862}, {4079355, 7057643}},
                              {{1559305, 1998681}, {6272170, 1465487}, {6790924, 6435179}, {1701148, 6549754}},
                              {{6424691, 2323828}, {6125834, 6372029}, {2292167, 6397750}, {2175762, 2096972}}};
    int cycling = 0;
    for (const auto& quad : quads)
    {
        None23 tri;
        for (const Point& q : quad)
        {
            // Restoration is off, so the flips are left to the sweep below, whose budget is under
            // test.
            tri.insertVertex(q.first, q.second, false);
        }
        zvTest::MessageCapture capture;
        tri.makeDelaunay();
        const int warnings = capture.countId(0x0D26E67D);
        EXPECT_LE(warnings, 1);
        cycling += warnings;
        EXPECT_TRUE(isValid(tri));
    }
    // Which of the quadrilaterals cycles depends on rounding, so it is enough that one does. Each
    // sweep may warn once at most and must leave a valid mesh even when it gives up.
    EXPECT_GT(cycling, 0);
}

// ---------------------------------------------------------------------------
// Constraint edges

TEST(zvgpTriangulator, EdgeInsertionCodes)
{
    Sparse15 tri;
    const Point pts[] = {{1000, 1000}, {2000, 2000}, {3000, 3000}, {6000, 2000}, {8000, 2000}, {7000, 1000},
                         {7000, 3000}, {12000, 500}, {12500, 900}, {5000, 0},    {0, 7000},    {M15, 9000}};
    for (const Point& p : pts)
    {
        insert(tri, p.first, p.second);
    }
    ASSERT_EQ(tri.insertEdge(6000, 2000, 8000, 2000, false).m_type, 0);
    const Sparse15::Edge e12500 = edgeBetween(tri, {12000, 500}, {12500, 900});
    ASSERT_TRUE(e12500.isValid());

    const struct
    {
        Point m_p0, m_p1;
        int m_code;
        // Three kinds of expectation: real coordinates are the start of the returned edge, -2
        // stands for the constraint in the way, and -1 means that the edge is not checked.
        Point m_edgeStart;
    } cases[] = {
        {{12000, 500}, {12500, 900}, 0, {12000, 500}}, // an existing edge becomes constrained
        {{12000, 500}, {12500, 900}, 1, {12000, 500}}, // and is then already constrained
        {{12500, 900}, {12000, 500}, 1, {12500, 900}}, // from the other end too
        {{1000, 1000}, {15000, 9000}, 7, {-1, -1}},    // the end is not a vertex
        {{15000, 9000}, {1000, 1000}, 6, {-1, -1}},    // the start is not a vertex
        {{7000, 1000}, {7000, 3000}, 3, {-2, -2}},     // crosses the constraint 6000..8000
        {{1000, 1000}, {3000, 3000}, 4, {2000, 2000}}, // meets the vertex in between
        {{2000, 2000}, {2000, 2000}, 9, {-1, -1}},     // equal ends
        {{0, 0}, {M15, 0}, 8, {-1, -1}},               // along the border past a vertex, counter-clockwise
        {{M15, 0}, {M15, M15}, 8, {-1, -1}},
        {{0, M15}, {0, 0}, 8, {-1, -1}},
    };
    for (const auto& c : cases)
    {
        const Sparse15::Insertion r = tri.insertEdge(c.m_p0.first, c.m_p0.second, c.m_p1.first, c.m_p1.second, false);
        EXPECT_EQ(r.m_type, c.m_code) << c.m_p0.first << "," << c.m_p0.second << " -> " << c.m_p1.first << ","
                                      << c.m_p1.second;
        if (c.m_edgeStart.first >= 0)
        {
            ASSERT_TRUE(r.m_edge.isValid());
            EXPECT_EQ(pointOf<Sparse15>(r.m_edge.start()), c.m_edgeStart);
        }
        else if (c.m_edgeStart.first == -2)
        {
            ASSERT_TRUE(r.m_edge.isValid());
            EXPECT_TRUE(tri.isConstrained(r.m_edge));
            std::set<Point> ends = {pointOf<Sparse15>(r.m_edge.start()), pointOf<Sparse15>(r.m_edge.end())};
            EXPECT_EQ(ends, std::set<Point>({{6000, 2000}, {8000, 2000}}));
        }
        EXPECT_TRUE(isValid(tri));
    }
    // Only the edge inserted before the table and the one from its first row are constrained.
    // Refused cases must not leave part of a route behind.
    EXPECT_EQ(constrainedEdges(tri).size(), 2u);
}

// Enough constraints on a mesh of some thousand vertices, crowded into one cell of the location
// grid so that walks from the grid are long, that constraint insertion looks its start vertex
// up by coordinates: the lookup must follow vertices inserted in between (past its growth), the
// flips that move triangles away, a reset and a copy.
TEST(zvgpTriangulator, ConstraintsOnALargeMeshStartAtTheRightVertexAsItChanges)
{
    // A fixed seed gives the same raw numbers everywhere, but the standard leaves the
    // distributions' method open. The checks therefore accept a set of codes and a minimum count
    // instead of exact totals.
    std::mt19937 rng(11);
    const int side = 2000;
    std::uniform_int_distribution<int> any(1, side);
    // A new point may fall on a constraint (code 2): it is then no vertex and left out.
    auto add = [&](Sparse15& tri, std::vector<Point>& pts, std::set<Point>& used, Point p)
    {
        if (!used.count(p))
        {
            const int code = tri.insertVertex(p.first, p.second, true).m_type;
            EXPECT_TRUE(code == 0 || code == 2) << "code " << code;
            if (code == 0)
            {
                used.insert(p);
                pts.push_back(p);
            }
        }
        // True means that p is a vertex now, whether it was added by this call or earlier.
        return used.count(p) > 0;
    };
    auto fill = [&](Sparse15& tri, std::vector<Point>& pts, std::set<Point>& used, int n)
    {
        for (int i = 0; i < n; i++)
        {
            add(tri, pts, used, {any(rng), any(rng)});
        }
    };
    // Short constraints from old vertices to new ones beside them, the new ones inserted first
    // so that the grid names no triangle next to the start: most are free to insert.
    auto connect = [&](Sparse15& tri, std::vector<Point>& pts, std::set<Point>& used, int n)
    {
        std::uniform_int_distribution<int> offset(-100, 100);
        std::vector<std::pair<Point, Point>> pairs;
        for (int k = 0; k < n; k++)
        {
            const Point p = pts[std::uniform_int_distribution<int>(0, int(pts.size()) - 1)(rng)];
            // Clamping keeps the new point in the crowded square. Both offsets can be 0, which
            // makes the ends equal and explains why code 9 is accepted below.
            const Point q = {std::clamp(p.first + offset(rng), 1, side), std::clamp(p.second + offset(rng), 1, side)};
            if (add(tri, pts, used, q))
            {
                pairs.push_back({p, q});
            }
        }
        int made = 0;
        for (const auto& [p, q] : pairs)
        {
            const Sparse15::Insertion r = tri.insertEdge(p.first, p.second, q.first, q.second, true);
            if (r.m_type == 0)
            {
                made++;
                ASSERT_EQ(pointOf<Sparse15>(r.m_edge.start()), p);
                ASSERT_EQ(pointOf<Sparse15>(r.m_edge.end()), q);
            }
            ASSERT_TRUE(r.m_type == 0 || r.m_type == 1 || r.m_type == 3 || r.m_type == 4 || r.m_type == 9)
                << "code " << r.m_type;
        }
        EXPECT_GT(made, n / 4);
    };
    auto notVertex = [&](Sparse15& tri, const std::set<Point>& used, Point p)
    {
        ASSERT_EQ(used.count(p), 0u);
        // The other end is the corner (0, 0), which is a vertex, so 6 can only refer to p. A
        // lookup that still held a stale entry for p would give another code.
        EXPECT_EQ(tri.insertEdge(p.first, p.second, 0, 0, true).m_type, 6);
    };

    Sparse15 tri;
    std::vector<Point> pts;
    std::set<Point> used;
    fill(tri, pts, used, 1500);
    connect(tri, pts, used, 600);
    for (int round = 0; round < 8; round++)
    {
        fill(tri, pts, used, 600);
        connect(tri, pts, used, 60);
        // fill and connect use coordinates from 1 upwards, so no point with y = 0 is ever
        // inserted.
        notVertex(tri, used, {any(rng), 0}); // a border point on no vertex
    }
    ASSERT_TRUE(isValid(tri));

    Sparse15 copy;
    ASSERT_EQ(tri.copyTo(copy), ZV_SUCCESS);
    // The copy grows apart from the original, so it needs its own lists of points to choose from
    // and to compare with.
    std::vector<Point> copyPts = pts;
    std::set<Point> copyUsed = used;
    connect(copy, copyPts, copyUsed, 600);
    EXPECT_TRUE(isValid(copy));

    const std::vector<Point> old = pts;
    tri.reset(true);
    pts.clear();
    used.clear();
    fill(tri, pts, used, 1500);
    connect(tri, pts, used, 600);
    for (const Point& p : old)
    {
        // One old point that was not drawn again is enough: after the reset its position must no
        // longer be known as a vertex.
        if (!used.count(p))
        {
            notVertex(tri, used, p);
            break;
        }
    }
    EXPECT_TRUE(isValid(tri));
    EXPECT_EQ(tri.getNumVertices(), 4 + int(pts.size()));
}

TEST(zvgpTriangulator, ConstraintsFindTheirVerticesWhileTheVertexCountGrowsSeveralFold)
{
    // Four interleaved 40 x 40 lattices, each joined along its own rows once it is in: the
    // vertex lookups the later rows start from have to survive the mesh growing fourfold.
    const int layers[4][2] = {{5, 5}, {3, 1}, {7, 2}, {1, 3}};
    Sparse15 tri;
    int made = 0;
    for (const auto& layer : layers)
    {
        for (int j = 0; j < 40; j++)
        {
            for (int i = 0; i < 40; i++)
            {
                ASSERT_EQ(tri.insertVertex(10 * i + layer[0], 10 * j + layer[1], true).m_type, 0);
            }
        }
        for (int j = 0; j < 40; j++)
        {
            for (int i = 0; i + 1 < 40; i++)
            {
                const Point p = {10 * i + layer[0], 10 * j + layer[1]}, q = {p.first + 10, p.second};
                const Sparse15::Insertion r = tri.insertEdge(p.first, p.second, q.first, q.second, true);
                ASSERT_EQ(r.m_type, 0) << p.first << "," << p.second;
                ASSERT_EQ(pointOf<Sparse15>(r.m_edge.start()), p);
                ASSERT_EQ(pointOf<Sparse15>(r.m_edge.end()), q);
                made++;
            }
        }
    }
    EXPECT_EQ(tri.getNumVertices(), 4 + 4 * 1600);
    // Each of the 4 layers has 40 rows of 39 edges, 6240 in all. A lower count would mean that a
    // later insertion removed or merged an earlier constraint.
    EXPECT_EQ(int(constrainedEdges(tri).size()), made);
    EXPECT_TRUE(isValid(tri));
}

TEST(zvgpTriangulator, LongConstraintAcrossManyEdgesWithConformStaysDelaunayBesideIt)
{
    Sparse15 tri;
    for (int i = 0; i < 200; i++)
    {
        insert(tri, 300 + (i * 7919) % 32000, 300 + (i * 104729) % 32000);
    }
    insert(tri, 100, 16000);
    insert(tri, 32600, 16100);
    const Sparse15::Insertion r = tri.insertEdge(100, 16000, 32600, 16100, true);
    ASSERT_EQ(r.m_type, 0);
    EXPECT_EQ(pointOf<Sparse15>(r.m_edge.start()), Point(100, 16000));
    EXPECT_EQ(pointOf<Sparse15>(r.m_edge.end()), Point(32600, 16100));
    EXPECT_TRUE(tri.isConstrained(r.m_edge));
    EXPECT_TRUE(isValid(tri));
    // The triangles on both sides are Delaunay; the sweep makes the rest so.
    for (const Sparse15::Edge side : {r.m_edge, r.m_edge.link()})
    {
        // next and prev are the other two sides of the triangle beside the constraint. Checking
        // them on the edge and on its twin covers both triangles that the insertion left along it.
        EXPECT_TRUE(tri.isDelaunay(side.next()));
        EXPECT_TRUE(tri.isDelaunay(side.prev()));
    }
    tri.makeDelaunay();
    EXPECT_TRUE(isConstrainedDelaunay(tri));
    EXPECT_TRUE(tri.isConstrained(edgeBetween(tri, {100, 16000}, {32600, 16100})));
}

// ---------------------------------------------------------------------------
// Edge data

TEST(zvgpTriangulator, SparseDataIsASetPerHalfEdgeAndSurvivesReset)
{
    Sparse15 tri;
    insert(tri, 1000, 1000);
    insert(tri, 4000, 1500);
    ASSERT_EQ(tri.insertEdge(1000, 1000, 4000, 1500, false).m_type, 0);
    const Sparse15::Edge e = edgeBetween(tri, {1000, 1000}, {4000, 1500});
    EXPECT_EQ(tri.getEdgeData(e), nullptr);
    // The table is created by the first write, so a mesh with constraints but no data does not pay
    // for it.
    EXPECT_EQ(tri.m_edgeData.m_table, nullptr);
    tri.setEdgeData(e, {5});
    tri.setEdgeData(e, {5, 7});
    ASSERT_NE(tri.getEdgeData(e), nullptr);
    EXPECT_EQ(*tri.getEdgeData(e), Sparse15::EdgeData({5, 7}));
    EXPECT_EQ(tri.getEdgeData(e.link()), nullptr);
    // Writing adds to the set: 7 is already there and is skipped, while 1, 2 and 3 are appended
    // after 5 and 7.
    tri.setEdgeData(e, {1, 2, 3, 7});
    EXPECT_EQ(*tri.getEdgeData(e), Sparse15::EdgeData({5, 7, 1, 2, 3}));

    Sparse15::Holder holder;
    tri.takeEdgeData(e, holder);
    EXPECT_TRUE(holder.m_present[0]);
    EXPECT_FALSE(holder.m_present[1]);
    EXPECT_EQ(tri.getEdgeData(e), nullptr);
    // Slot 0 of the holder goes to whichever half-edge is named here. Taken from e and restored to
    // its twin, the set changes direction.
    tri.restoreEdgeData(e.link(), holder);
    EXPECT_EQ(*tri.getEdgeData(e.link()), Sparse15::EdgeData({5, 7, 1, 2, 3}));
    tri.removeEdgeData(e.link());
    EXPECT_EQ(tri.m_edgeData.m_table->getNumItems(), 0);

    tri.setEdgeData(e, {5});
    decltype(tri.m_edgeData)::Table* table = tri.m_edgeData.m_table;
    tri.reset(true);
    // reset empties the table but keeps it and its 1031 buckets, so the next write needs no new
    // table.
    EXPECT_EQ(tri.m_edgeData.m_table, table);
    EXPECT_EQ(table->getNumItems(), 0);
    EXPECT_EQ(table->getNumBuckets(), 1031);
    EXPECT_EQ(tri.m_edgeData.m_records.getSize(), 0);
    insert(tri, 1000, 1000);
    insert(tri, 4000, 1500);
    ASSERT_EQ(tri.insertEdge(1000, 1000, 4000, 1500, false).m_type, 0);
    // e refers to a triangle from before the reset, so the edge is looked up again by its
    // coordinates.
    tri.setEdgeData(edgeBetween(tri, {1000, 1000}, {4000, 1500}), {8});
    EXPECT_EQ(tri.m_edgeData.m_table, table);
    EXPECT_EQ(table->getNumItems(), 1);
}

TEST(zvgpTriangulator, NoDataPolicyRefusesData)
{
    None23 tri;
    tri.insertVertex(1000, 1000, true);
    tri.insertVertex(4000, 1500, true);
    const None23::EdgeData data = {3};
    zvTest::MessageCapture capture;
    const None23::Insertion r = tri.insertEdge(1000, 1000, 4000, 1500, false, &data);
    // The constraint itself still goes in. Only the data is refused, with a message, and reading
    // it gives null.
    ASSERT_EQ(r.m_type, 0);
    EXPECT_TRUE(capture.contains("Edge data not allowed by the policy"));
    EXPECT_EQ(tri.getEdgeData(r.m_edge), nullptr);
}

// ---------------------------------------------------------------------------
// Crossing constraints

TEST(zvgpTriangulator, CrossingOneConstraintSplitsItOnce)
{
    Dense15 tri;
    const Point a = {10000, 20000}, b = {30000, 20000}, p0 = {20000, 10000}, p1 = {20010, 30000};
    insertAll(tri, {a, b, p0, p1});
    const Dense15::EdgeData cData = {1};
    ASSERT_EQ(tri.insertEdge(a.first, a.second, b.first, b.second, true, &cData).m_type, 0);
    const int nv = tri.getNumVertices();
    RecordingListener<Dense15> listener;
    const Dense15::EdgeData sData = {2};
    const Dense15::Insertion r =
        tri.insertCrossingEdge(p0.first, p0.second, p1.first, p1.second, true, &listener, &sData);
    EXPECT_EQ(r.m_type, 0);
    EXPECT_EQ(tri.getNumVertices(), nv + 1);
    ASSERT_EQ(listener.m_splits.size(), 1u);
    const SplitRecord& s = listener.m_splits[0];
    const std::set<Point> ends = {s.m_a, s.m_b};
    EXPECT_EQ(ends, std::set<Point>({a, b}));
    // The segments meet at x = 20005, which is 0.50025 of the way from a or 0.49975 from b. The
    // tolerance covers both directions and the rounding of the new vertex to integers.
    EXPECT_NEAR(s.m_t, s.m_a == a ? 0.5f : 0.5f, 0.01f);
    EXPECT_NEAR(s.m_s, 0.5f, 0.01f);
    EXPECT_NEAR(s.m_vertex.first, 20005, 1);
    EXPECT_NEAR(s.m_vertex.second, 20000, 1);
    const auto constrained = constrainedEdges(tri);
    // One split turns the old constraint into two pieces and the new segment into two more, all
    // meeting in the new vertex.
    EXPECT_EQ(constrained.size(), 4u);
    const Point v = s.m_vertex;
    for (const Point& end : {a, b, p0, p1})
    {
        const Dense15::Edge e = edgeBetween(tri, end, v);
        ASSERT_TRUE(e.isValid());
        EXPECT_TRUE(tri.isConstrained(e));
    }
    // Each piece carries its own segment's data in the direction it was inserted.
    EXPECT_EQ(*tri.getEdgeData(edgeBetween(tri, a, v)), cData);
    EXPECT_EQ(*tri.getEdgeData(edgeBetween(tri, v, b)), cData);
    EXPECT_EQ(*tri.getEdgeData(edgeBetween(tri, p0, v)), sData);
    EXPECT_EQ(*tri.getEdgeData(edgeBetween(tri, v, p1)), sData);
    EXPECT_TRUE(isValid(tri));
}

TEST(zvgpTriangulator, CrossingThroughAVertexMakesTwoPieces)
{
    Dense15 tri;
    insertAll(tri, {Point{1000, 1000}, Point{2000, 2000}, Point{3000, 3000}, Point{1000, 3000}});
    RecordingListener<Dense15> listener;
    const int nv = tri.getNumVertices();
    const Dense15::Insertion r = tri.insertCrossingEdge(1000, 1000, 3000, 3000, false, &listener);
    EXPECT_EQ(r.m_type, 0);
    EXPECT_EQ(tri.getNumVertices(), nv);
    // (2000, 2000) lies exactly on the segment, so the route uses this vertex and no constraint is
    // split. insertEdge would stop there with code 4.
    EXPECT_TRUE(listener.m_splits.empty());
    const auto constrained = constrainedEdges(tri);
    EXPECT_EQ(constrained.size(), 2u);
    EXPECT_TRUE(isConstrainedChain(tri, {1000, 1000}, {3000, 3000}, constrained));
    // A piece that already exists merges the data.
    const Dense15::EdgeData data = {6};
    EXPECT_EQ(tri.insertCrossingEdge(1000, 1000, 2000, 2000, false, &data).m_type, 1);
    EXPECT_EQ(*tri.getEdgeData(edgeBetween(tri, {1000, 1000}, {2000, 2000})), data);
    // Ends that are not vertices behave as for insertEdge.
    EXPECT_EQ(tri.insertCrossingEdge(1500, 1000, 3000, 3000, false).m_type, 6);
    EXPECT_EQ(tri.insertCrossingEdge(1000, 1000, 3100, 3000, false).m_type, 7);
}

TEST(zvgpTriangulator, CrossingWithNoIntegerPointBesideItGoesThroughTheNearerEnd)
{
    // The constraint a-b's two triangles, with the apexes below and above, have area 1/2: no
    // integer point lies strictly inside them, so the segment p0-p1 is routed through a.
    const struct
    {
        Point m_p0, m_p1, m_a, m_b, m_below, m_above;
        bool m_alongBorder;
    } cases[] = {
        {{1030, 500}, {1030, 1500}, {1000, 1000}, {1100, 1001}, {1001, 1000}, {1099, 1001}, false},
        // From a on the left border the route runs down that border: reported, and the rest goes in.
        {{0, 1500}, {50, 500}, {0, 1000}, {100, 1001}, {1, 1000}, {99, 1001}, true},
    };
    for (const auto& c : cases)
    {
        Dense15 tri;
        tri.setDomain(zvVector4f(0, 0, 0), zvVector4f(1, 1, 0), 0.0f, false);
        for (const Point& p : {c.m_p0, c.m_p1, c.m_a, c.m_b})
        {
            insert(tri, p.first, p.second);
        }
        ASSERT_EQ(tri.insertEdge(c.m_a.first, c.m_a.second, c.m_b.first, c.m_b.second, false).m_type, 0);
        // The apexes go in after the constraint and without restoration, so no flip replaces the
        // thin triangles. The asserts below confirm that they lie on both sides of a-b.
        insert(tri, c.m_below.first, c.m_below.second, false);
        insert(tri, c.m_above.first, c.m_above.second, false);
        const Dense15::Edge e = edgeBetween(tri, c.m_a, c.m_b);
        ASSERT_TRUE(e.isValid());
        ASSERT_EQ(pointOf<Dense15>(e.apex()), c.m_above);
        ASSERT_EQ(pointOf<Dense15>(e.link().apex()), c.m_below);

        RecordingListener<Dense15> listener;
        const int nv = tri.getNumVertices();
        zvTest::MessageCapture capture;
        const Dense15::Insertion r =
            tri.insertCrossingEdge(c.m_p0.first, c.m_p0.second, c.m_p1.first, c.m_p1.second, false, &listener);
        // The result is 0 even when the stretch along the border was reported, so the message is
        // the only sign of it. No vertex is added and the listener hears nothing, since a-b is
        // passed at its end and not split.
        EXPECT_EQ(r.m_type, 0);
        EXPECT_EQ(tri.getNumVertices(), nv);
        EXPECT_TRUE(listener.m_splits.empty());
        EXPECT_EQ(capture.hasId(0x9CABCB60), c.m_alongBorder);
        EXPECT_EQ(capture.contains("Cannot insert crossing edge"), c.m_alongBorder);
        const auto constrained = constrainedEdges(tri);
        // Along the border the existing border edge is constrained or not: the route is reported either way.
        EXPECT_TRUE(c.m_alongBorder || constrained.count(segment(c.m_p0, c.m_a)));
        EXPECT_TRUE(constrained.count(segment(c.m_a, c.m_p1)));
        EXPECT_TRUE(constrained.count(segment(c.m_a, c.m_b)));
        EXPECT_TRUE(isValid(tri));
    }
}
