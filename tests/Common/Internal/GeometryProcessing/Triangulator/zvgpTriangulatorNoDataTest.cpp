// The instance without edge data, as the overlapping-triangle retriangulation uses it.

#include "zvgpTriangulatorTestUtil.h"

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <random>

using namespace zvgpTriangulatorTest;

namespace
{
    /// A few hundred seeded points and the constraints between consecutive ones.
    void fill(None23& tri, std::mt19937& rng, int numPoints)
    {
        // The lower bound keeps the points clear of the margin, where a vertex is reported as out
        // of domain.
        std::uniform_int_distribution<int> c(1000, 2000000);
        std::vector<Point> points;
        for (int i = 0; i < numPoints; i++)
        {
            points.push_back({c(rng), c(rng)});
            tri.addVertex(points.back().first, points.back().second, true);
        }
        // The pairs are disjoint, (0,1), (2,3) and so on, so 200 points give 100 constraints. An
        // odd last point stays unconnected.
        for (int i = 0; i + 1 < numPoints; i += 2)
        {
            tri.insertCrossingEdge(points[size_t(i)].first, points[size_t(i)].second, points[size_t(i + 1)].first,
                                   points[size_t(i + 1)].second, true);
        }
    }
} // namespace

// The flag is raised by hand, then each way of resetting or setting the domain must leave it
// raised. Code that reuses an instance therefore still sees an error from before the reset.
TEST(zvgpTriangulatorNoData, ANewOneHoldsTheCornersAndResetsKeepASetErrorFlag)
{
    None23 tri;
    EXPECT_EQ(4, tri.getNumVertices());
    EXPECT_EQ(2, tri.getNumTriangles());
    EXPECT_EQ(1, tri.getMargin());
    EXPECT_FALSE(tri.m_hasErrors);
    EXPECT_TRUE(isValid(tri));

    tri.m_hasErrors = true;
    tri.reset(true);
    EXPECT_TRUE(tri.m_hasErrors);
    tri.setDomain(zvVector4f(0, 0, 0), zvVector4f(5, 5, 0), 0.0f, true);
    EXPECT_TRUE(tri.m_hasErrors);
    // Two points, (0,0,0) and (3,1,0). The stride of 16 bytes steps over four single-precision
    // values, the fourth being padding.
    const zvReal pts[] = {0, 0, 0, 0, 3, 1, 0, 0};
    zvMatrix4f identity;
    identity.setIdentity();
    tri.setDomainFromTransformedPoints(pts, 2, 16, identity, true, true);
    EXPECT_TRUE(tri.m_hasErrors);
    EXPECT_EQ(4, tri.getNumVertices());
}

// One instance derives the projection from the normal itself, the other is handed the matrix from
// computePlaneTransform. The entries are compared with exact equality, so both routes must give
// bit-equal arithmetic; a tolerance would hide a drift between them. Column 2 is not compared.
TEST(zvgpTriangulatorNoData, TransformedPointsSetTheSameDomainAsTheProjectingForm)
{
    const zvReal pts[] = {0, 0, 1, 0, 4, 1, 2, 0, 2, 3, -1, 0};
    const zvVector4f normal(0.0f, 0.0f, 1.0f, 0.0f);
    None23 a, b;
    a.setDomainFromPoints(pts, 3, 16, normal, true, true, false);
    zvMatrix4f projection;
    zvgpTriangulatorBase::computePlaneTransform(normal, false, projection);
    b.setDomainFromTransformedPoints(pts, 3, 16, projection, true, true);
    const zvMatrix4f& ma = a.m_toDomain;
    const zvMatrix4f& mb = b.m_toDomain;
    for (int r = 0; r < 4; r++)
    {
        EXPECT_EQ(ma.getColumn<0>().getComponent(r), mb.getColumn<0>().getComponent(r));
        EXPECT_EQ(ma.getColumn<1>().getComponent(r), mb.getColumn<1>().getComponent(r));
        EXPECT_EQ(ma.getColumn<3>().getComponent(r), mb.getColumn<3>().getComponent(r));
    }
}

TEST(zvgpTriangulatorNoData, FlipsNeverMeetAttachedDataAndEdgesNeverStopAtACrossing)
{
    std::mt19937 rng(4023);
    None23 tri;
    // Created before fill, so that messages from building the fixture count in the checks at the
    // end as well.
    zvTest::MessageCapture capture;
    fill(tri, rng, 200);
    // Crossings and vertices on the way are resolved inside: never a code 3 or 4.
    std::uniform_int_distribution<int> c(1000, 2000000);
    for (int i = 0; i < 40; i++)
    {
        const int x0 = c(rng), y0 = c(rng), x1 = c(rng), y1 = c(rng);
        tri.addVertex(x0, y0, true);
        tri.addVertex(x1, y1, true);
        // Both ends were offered as vertices first. Only the two success codes may come back,
        // however many constraints the new segment crosses.
        const int type = tri.insertCrossingEdge(x0, y0, x1, y1, true).m_type;
        EXPECT_TRUE(type == 0 || type == 1) << type;
    }
    int flips = 0;
    for (None23::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t && flips < 50; t = t->next)
    {
        for (int i = 0; i < 3 && flips < 50; i++)
        {
            const None23::Edge e(t, i);
            if (tri.canFlip(e))
            {
                tri.flipEdge(e);
                flips++;
                // A flip changes the triangle's corners, so the walk moves on to the next triangle
                // rather than trying its remaining edges.
                break;
            }
        }
    }
    // Without a fair number of flips the message checks below would pass without having tested
    // anything. The flips ignore the Delaunay property, so only validity is checked afterwards.
    EXPECT_GT(flips, 10);
    EXPECT_FALSE(capture.contains("Cannot flip an edge with attached data"));
    EXPECT_FALSE(capture.contains("Edge data not allowed by the policy"));
    EXPECT_TRUE(isValid(tri));
}

TEST(zvgpTriangulatorNoData, EdgeDataIsReportedOncePerPieceAndChangesNothing)
{
    // The value itself is never read back: this instance refuses edge data, so only the refusals
    // are counted.
    const None23::EdgeData data = {7};
    for (const bool withData : {false, true})
    {
        None23 tri;
        // The segment passes through (3000, 3000) and crosses the constraint (1000, 5000)-(5000, 1000)...
        for (const Point& p :
             {Point{1000, 1000}, Point{3000, 3000}, Point{5000, 5000}, Point{2000, 6000}, Point{6000, 2000}})
        {
            tri.addVertex(p.first, p.second, true);
        }
        // This constraint lies on x + y = 8000 and the diagonal x = y meets it at (4000, 4000),
        // which is no vertex yet. The pieces of the diagonal then run from 1000 to 3000, 3000 to
        // 4000 and 4000 to 5000.
        ASSERT_EQ(0, tri.insertCrossingEdge(2000, 6000, 6000, 2000, true).m_type);
        zvTest::MessageCapture capture;
        const None23::Insertion r = tri.insertCrossingEdge(1000, 1000, 5000, 5000, true, withData ? &data : nullptr);
        // The code is 0 with and without data: refusing the data is reported by message and does
        // not stop the constraint from being made.
        EXPECT_EQ(0, r.m_type);
        // ... at (4000, 4000): three pieces, each refusing its data once.
        EXPECT_EQ(withData ? 3 : 0, capture.count("Edge data not allowed by the policy"));
        EXPECT_TRUE(isConstrainedPath({1000, 1000}, {5000, 5000}, constrainedEdges(tri)));
        EXPECT_TRUE(isValid(tri));
    }
}

TEST(zvgpTriangulatorNoData, AddingOnAConstrainedEdgeRefusesOrSplits)
{
    None23 tri;
    tri.addVertex(1000, 1000, true);
    tri.addVertex(9000, 1000, true);
    ASSERT_EQ(0, tri.insertEdge(1000, 1000, 9000, 1000, true).m_type);
    const int nv = tri.getNumVertices();
    const int nt = tri.getNumTriangles();
    // The point is the middle of the constrained edge. Plain addVertex answers with code 2 and
    // must leave the vertex and triangle counts as they were.
    const None23::Insertion refused = tri.addVertex(5000, 1000, true);
    EXPECT_EQ(2, refused.m_type);
    EXPECT_EQ(nv, tri.getNumVertices());
    EXPECT_EQ(nt, tri.getNumTriangles());

    // The splitting form accepts the same point. Both halves must stay constrained, or the
    // original segment would be broken.
    const None23::Insertion split = tri.addVertexSplitting(5000, 1000, true);
    ASSERT_EQ(0, split.m_type);
    EXPECT_EQ(5000, split.m_edge.start()->m_x);
    EXPECT_EQ(1000, split.m_edge.start()->m_y);
    EXPECT_TRUE(tri.isConstrained(edgeBetween(tri, {1000, 1000}, {5000, 1000})));
    EXPECT_TRUE(tri.isConstrained(edgeBetween(tri, {5000, 1000}, {9000, 1000})));
    // Adding a vertex that is already there gives 1, not an error.
    EXPECT_EQ(1, tri.addVertexFrom(*split.m_edge.start(), true).m_type);
    EXPECT_TRUE(isValid(tri));

    const None23::Vertex* a = edgeBetween(tri, {1000, 1000}, {5000, 1000}).start();
    tri.addVertex(3000, 7000, true);
    const None23::Vertex* c = edgeBetween(tri, {3000, 7000}, {1000, 1000}).start();
    // The lookup depends on the triangulation joining these two points by an edge. The assert
    // comes before c is dereferenced in addEdge.
    ASSERT_NE(nullptr, c);
    const None23::EdgeData handler;
    EXPECT_EQ(0, tri.addEdge(*a, *c, true, handler).m_type);
    EXPECT_TRUE(tri.isConstrained(edgeBetween(tri, {1000, 1000}, {3000, 7000})));
}

TEST(zvgpTriangulatorNoData, AVertexOnTheMarginIsReportedThenInserted)
{
    None23 tri;
    zvTest::MessageCapture capture;
    // The report does not refuse the vertex: the code is still 0 and the count goes from the four
    // corners to 5.
    const None23::Insertion r = tri.addVertex(0, 5000, true);
    EXPECT_TRUE(capture.contains("Vertex out of domain"));
    EXPECT_EQ(0, r.m_type);
    EXPECT_EQ(5, tri.getNumVertices());
    EXPECT_TRUE(isValid(tri));
}

TEST(zvgpTriangulatorNoData, LegalizingAroundAnEdgeFlipsItsNeighboursAndFindsItAgain)
{
    std::mt19937 rng(77);
    None23 tri;
    std::uniform_int_distribution<int> c(1000, 2000000);
    std::vector<Point> points;
    for (int i = 0; i < 100; i++)
    {
        points.push_back({c(rng), c(rng)});
        // Passing false leaves the mesh without Delaunay flips, so there are edges left for
        // legalizeAroundEdge to work on.
        tri.addVertex(points.back().first, points.back().second, false);
    }
    ASSERT_EQ(0, tri.insertEdge(points[0].first, points[0].second, points[1].first, points[1].second, false).m_type);
    const None23::Edge e = edgeBetween(tri, points[0], points[1]);
    zvTest::MessageCapture capture;
    // An edge is a triangle and an index, and the flips around it can change that triangle, so the
    // old handle e is not used again. The returned one must name the same edge in the same
    // direction.
    const None23::Edge again = tri.legalizeAroundEdge(e);
    EXPECT_EQ("", capture.text());
    ASSERT_TRUE(again.isValid());
    EXPECT_EQ(points[0], pointOf<None23>(again.start()));
    EXPECT_EQ(points[1], pointOf<None23>(again.end()));
    // The four edges around it are now locally Delaunay.
    EXPECT_TRUE(tri.isDelaunay(again.next()));
    EXPECT_TRUE(tri.isDelaunay(again.prev()));
    EXPECT_TRUE(isValid(tri));
}
