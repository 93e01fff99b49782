/*
 * Tests collapseDegenerateFaces, which hides faces thinner than a threshold and links the faces on
 * either side to each other. Small hand-built meshes pin the exact edges, links and flags left
 * after a collapse, and the cases where nothing may change. One test covers the geometry helpers
 * by themselves. The last test builds seeded random grids, jitters their corners, welds them with
 * weldVertices and only then collapses them, comparing areas after each step. Meshes are edited
 * before an InstanceOf wraps them, and the collapse then works on that instance.
 */
#include <Ai/Internal/NavMesh/Erosion/zvaiVertexWelding.h>

#include "zvaiVertexWeldingTestMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using zvaiRepairTest::buildLinkedMesh;
using zvaiRepairTest::expectValidInstance;
using zvaiRepairTest::InstanceOf;
using zvaiRepairTest::Point;

namespace
{
    typedef zvaiVertexWelding W;
    typedef zvaiNavMesh::Edge Edge;

    const float kW = 0.001f;

    /// A 10 x 0.001 sliver (face 1) between a face below (0) and one above (2); with a middle
    /// vertex the sliver's top and the upper face's bottom pass through (5, 0.001).
    zvaiNavMesh* slab(bool middleVertex, bool withUpperFace = true)
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        // 0..3 the sliver's corners, 4..7 the outer corners, 8 the middle vertex.
        const std::vector<Point> points = {{0, 0},   {10, 0}, {10, kW}, {0, kW}, {0, -1},
                                           {10, -1}, {10, 1}, {0, 1},   {5, kW}};
        if (middleVertex)
        {
            // The loops run counterclockwise, so a shared edge appears in opposite directions in
            // its two faces: the lower face has 1 to 0 where the sliver has 0 to 1. Vertex 8 has
            // to be in both the sliver's and the upper face's loop, or their edges would not match
            // along y = 0.001.
            std::vector<std::vector<int>> loops = {{4, 5, 1, 0}, {0, 1, 2, 8, 3}, {3, 8, 2, 6, 7}};
            loops.resize(withUpperFace ? 3 : 2);
            buildLinkedMesh(*mesh, points, loops);
        }
        else
        {
            // This branch builds all three faces and does not read withUpperFace. Point 8 stays in
            // the vertex list, but no loop uses it.
            buildLinkedMesh(*mesh, points, {{4, 5, 1, 0}, {0, 1, 2, 3}, {3, 2, 6, 7}});
        }
        return mesh;
    }

    /// Every edge of the instance, for before-and-after comparison.
    std::vector<Edge> edgesOf(const zvaiNavMeshInstance& instance)
    {
        // Holds copies, so the list keeps the old values while a later collapse changes the
        // instance's own edges.
        std::vector<Edge> out;
        for (int e = 0; e < instance.getNumEdges(); e++)
        {
            out.push_back(instance.getEdge(e));
        }
        return out;
    }

    // Compares index by index, so the same edges in another order count as different, and so does
    // an added edge. The size check comes first because the loop indexes b by the length of a.
    bool sameEdges(const std::vector<Edge>& a, const std::vector<Edge>& b)
    {
        if (a.size() != b.size())
        {
            return false;
        }
        for (size_t i = 0; i < a.size(); i++)
        {
            if (a[i].m_a != b[i].m_a || a[i].m_b != b[i].m_b || a[i].m_oppositeEdge != b[i].m_oppositeEdge ||
                a[i].m_oppositeFace != b[i].m_oppositeFace || a[i].m_flags != b[i].m_flags)
            {
                return false;
            }
        }
        return true;
    }

    bool isHidden(const zvaiNavMeshInstance& instance, int f)
    {
        return (instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0;
    }

    /// The edges of face f that link into face g.
    std::vector<int> edgesInto(const zvaiNavMeshInstance& instance, int f, int g)
    {
        // Indices come out in loop order. The split test relies on this when it takes below[0] as
        // the piece that ends at the middle vertex and below[1] as the one that starts there.
        std::vector<int> out;
        const zvaiNavMesh::Face& face = instance.getFace(f);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); e++)
        {
            const Edge& edge = instance.getEdge(e);
            // A boundary edge has no opposite face, so hasOpposite must be asked before the face
            // index is compared.
            if (edge.hasOpposite() && edge.getOppositeFaceIndex() == g)
            {
                out.push_back(e);
            }
        }
        return out;
    }
} // namespace

TEST(zvaiDegenerateFaceCollapse, ASliverIsHiddenAndItsNeighboursBecomeOpposites)
{
    InstanceOf t(slab(false));
    zvaiNavMeshInstance& inst = t.m_instance;
    // The sliver is 0.001 wide, under the 0.005 threshold, while the faces around it are about 1
    // high. Without a middle vertex the lower face's edge 1 to 0 lies along the whole of the upper
    // face's edge 3 to 2, so one link each way is enough and no edge is split.
    W::collapseDegenerateFaces(inst, 0.005f);
    expectValidInstance(inst);
    EXPECT_TRUE(isHidden(inst, 1));
    EXPECT_FALSE(isHidden(inst, 0));
    const std::vector<int> below = edgesInto(inst, 0, 2);
    const std::vector<int> above = edgesInto(inst, 2, 0);
    ASSERT_EQ(1u, below.size());
    ASSERT_EQ(1u, above.size());
    // The links must be mutual: each edge names the other as its opposite.
    EXPECT_EQ(above[0], inst.getEdge(below[0]).getOppositeEdgeIndex());
    EXPECT_EQ(below[0], inst.getEdge(above[0]).getOppositeEdgeIndex());
    // No visible face may still link into the hidden one.
    EXPECT_TRUE(edgesInto(inst, 0, 1).empty());
    EXPECT_TRUE(edgesInto(inst, 2, 1).empty());

    // A second call finds the sliver hidden and changes nothing.
    const std::vector<Edge> before = edgesOf(inst);
    W::collapseDegenerateFaces(inst, 0.005f);
    EXPECT_TRUE(sameEdges(before, edgesOf(inst)));
    expectValidInstance(inst);
}

TEST(zvaiDegenerateFaceCollapse, AVertexOnOneSideSplitsTheOtherSidesNeighbour)
{
    InstanceOf t(slab(true));
    zvaiNavMeshInstance& inst = t.m_instance;
    // Measured before the collapse, since the instance is changed in place. Afterwards the
    // sliver's 10 x 0.001 = 0.01 is gone, and the lower face's top side bends through (5, 0.001).
    // That bend is a triangle of 0.5 x 10 x 0.001 = 0.005, which the tolerance of 6 kW = 0.006 has
    // room for.
    const double area = zvaiRepairTest::visibleArea(inst);
    W::collapseDegenerateFaces(inst, 0.005f);
    expectValidInstance(inst);
    ASSERT_TRUE(isHidden(inst, 1));
    const zvaiNavMesh::Face& lower = inst.getFace(0);
    // The lower face had four edges; its side 1 to 0 becomes 1 to 8 and 8 to 0, to match the upper
    // face's two bottom edges. The face is read after the collapse because its edge range can
    // change there.
    EXPECT_EQ(5, lower.m_numEdges);
    const std::vector<int> below = edgesInto(inst, 0, 2);
    ASSERT_EQ(2u, below.size());
    // The two pieces meet at the middle vertex.
    EXPECT_EQ(8, inst.getEdge(below[0]).m_b);
    EXPECT_EQ(8, inst.getEdge(below[1]).m_a);
    for (int e : below)
    {
        const Edge& opp = inst.getEdge(inst.getEdge(e).getOppositeEdgeIndex());
        EXPECT_EQ(e, opp.getOppositeEdgeIndex());
        EXPECT_EQ(0, opp.getOppositeFaceIndex());
    }
    // The sliver's area goes, and a little of the lower face with it.
    EXPECT_NEAR(area - 10.0 * kW, zvaiRepairTest::visibleArea(inst), 6.0 * kW);
}

TEST(zvaiDegenerateFaceCollapse, AWideEnoughFaceOrASharedCornerNeighbourIsLeftAlone)
{
    {
        SCOPED_TRACE("threshold below the width");
        InstanceOf t(slab(false));
        const std::vector<Edge> before = edgesOf(t.m_instance);
        // 0.0005 is less than the sliver's width of 0.001, so the face does not count as
        // degenerate and every edge must stay as it was.
        W::collapseDegenerateFaces(t.m_instance, 0.0005f);
        EXPECT_FALSE(isHidden(t.m_instance, 1));
        EXPECT_TRUE(sameEdges(before, edgesOf(t.m_instance)));
    }
    {
        SCOPED_TRACE("one neighbour on both edges at a caliper corner");
        zvaiNavMesh* mesh = new zvaiNavMesh();
        // Face 0 wraps around the sliver's lower left corner (0, 0): it borders its bottom and left.
        buildLinkedMesh(*mesh, {{0, 0}, {10, 0}, {10, kW}, {0, kW}, {-1, -1}, {10, -1}, {-1, kW}},
                        {{4, 5, 1, 0, 3, 6}, {0, 1, 2, 3}});
        InstanceOf t(mesh);
        const std::vector<Edge> before = edgesOf(t.m_instance);
        // Leaving this face alone is an expected outcome, so no message may be reported. Face 0
        // borders both sliver edges that meet at point 0, and closing the gap would bring two
        // edges of one face against each other.
        zvTest::MessageCapture capture;
        W::collapseDegenerateFaces(t.m_instance, 0.005f);
        EXPECT_EQ("", capture.text());
        EXPECT_FALSE(isHidden(t.m_instance, 1));
        EXPECT_TRUE(sameEdges(before, edgesOf(t.m_instance)));
        expectValidInstance(t.m_instance);
    }
}

TEST(zvaiDegenerateFaceCollapse, ABlockedSideKeepsItsNeighbourClosedWithWholePieces)
{
    // The lower face's side against the sliver is blocked on both halves; the sliver's top, with
    // its middle vertex, is a boundary: no chain step has an open side, yet the lower face's edge
    // is split and its pieces need their end points.
    zvaiNavMesh* mesh = slab(true, false);
    // Face 0's loop 4, 5, 1, 0 gives the edges 4 to 5, 5 to 1, 1 to 0 and 0 to 4, so index 2 is
    // its side against the sliver. The flag goes on both directions of the link, and before the
    // instance is made from the mesh.
    mesh->m_edges[2].m_flags |= zvaiNavMesh::EDGE_BLOCKED;
    mesh->m_edges[mesh->m_edges[2].getOppositeEdgeIndex()].m_flags |= zvaiNavMesh::EDGE_BLOCKED;
    InstanceOf t(mesh);
    zvaiNavMeshInstance& inst = t.m_instance;
    W::collapseDegenerateFaces(inst, 0.005f);
    expectValidInstance(inst);
    ASSERT_TRUE(isHidden(inst, 1));
    const zvaiNavMesh::Face& lower = inst.getFace(0);
    // An assertion that stops the test, because the offsets 2 and 3 below hold only for the split
    // loop 4 to 5, 5 to 1, 1 to 8, 8 to 0, 0 to 4.
    ASSERT_EQ(5, lower.m_numEdges);
    // The pieces keep the block, close the loop through the middle vertex and border nothing.
    const Edge& p0 = inst.getEdge(lower.m_startEdgeIndex + 2);
    const Edge& p1 = inst.getEdge(lower.m_startEdgeIndex + 3);
    EXPECT_TRUE(p0.isBlocked());
    EXPECT_TRUE(p1.isBlocked());
    EXPECT_EQ(1, p0.m_a);
    EXPECT_EQ(8, p0.m_b);
    EXPECT_EQ(8, p1.m_a);
    EXPECT_EQ(0, p1.m_b);
    EXPECT_FALSE(p0.hasOpposite());
    EXPECT_FALSE(p1.hasOpposite());
}

TEST(zvaiDegenerateFaceCollapse, CaliperHelpersFindTheFarthestPairAndTheWidth)
{
    zvArray<zvVector4f> pts;
    pts.pushBack(zvVector4f(0, 0, 0));
    pts.pushBack(zvVector4f(4, 0.5f, 0));
    pts.pushBack(zvVector4f(8, 0, 0));
    pts.pushBack(zvVector4f(3, -0.25f, 0));
    // Starting values that are no valid index, so a call that leaves them unset fails the checks.
    int i = -2, j = -2;
    W::findFaceCalipers(pts, i, j);
    EXPECT_EQ(0, i);
    EXPECT_EQ(2, j);
    zvVector4f w2;
    W::calcCaliperWidthSquared(w2, pts, i, j);
    // The points lie 0.5 above and 0.25 below the line from pts[0] to pts[2]. The width is the
    // larger distance, 0.5 squared = 0.25, and not the sum of both sides, which would give 0.5625.
    EXPECT_NEAR(0.25f, w2.getComponent<0>(), 1e-6f);
    EXPECT_EQ(w2.getComponent<0>(), w2.getComponent<3>());

    zvVector4f closest;
    // The line goes on past its end points: (12, 2) is 2 away from it, squared 4, and the fourth
    // component holds the position along it, 12 / 8 = 1.5. The segment stops at (8, 0), so its
    // distance is 4 squared + 2 squared = 20 and the position is clamped to exactly 1.
    EXPECT_NEAR(4.0f, W::pointToLineDistanceSquared(zvVector4f(12, 2, 0), pts[0], pts[2], &closest), 1e-5f);
    EXPECT_NEAR(1.5f, closest.getComponent<3>(), 1e-6f);
    EXPECT_NEAR(20.0f, W::pointToSegmentDistanceSquared(zvVector4f(12, 2, 0), pts[0], pts[2], &closest), 1e-4f);
    EXPECT_EQ(1.0f, closest.getComponent<3>());
    EXPECT_EQ(2, W::prevIndex(0, 3));
    EXPECT_EQ(0, W::nextIndex(2, 3));
}

namespace
{
    /// A seeded grid of unit columns whose rows are 1 high or slivers 0.002 high, some sliver tops
    /// with a middle vertex shared with the row above; then every face gets its own jittered copy
    /// of each corner, the links kept. sliverAreaOut: the slivers' area.
    zvaiNavMesh* jitteredSliverGrid(std::mt19937& rng, float jitter, double& sliverAreaOut)
    {
        std::uniform_int_distribution<int> size(2, 5);
        std::uniform_int_distribution<int> coin(0, 2);
        const int nx = size(rng);
        // At least three rows, the fewest that leave room for a sliver between a first and a last
        // row of full height.
        const int rows = size(rng) + 1;
        std::vector<float> ys = {0.0f};
        std::vector<bool> sliver;
        // Testing r > 0 first keeps sliver.back() from being called on an empty vector.
        for (int r = 0; r < rows; r++)
        {
            // No two slivers in a row, and none at the edges.
            const bool s = r > 0 && r + 1 < rows && !sliver.back() && coin(rng) == 0;
            sliver.push_back(s);
            ys.push_back(ys.back() + (s ? 0.002f : 1.0f));
        }
        std::vector<Point> points;
        auto grid = [&](int x, int y) { return y * (nx + 1) + x; };
        for (float y : ys)
        {
            for (int x = 0; x <= nx; x++)
            {
                points.push_back({float(x), y});
            }
        }
        std::vector<std::vector<int>> loops;
        sliverAreaOut = 0.0;
        // For each column, the middle vertex on the top side of the row just built, or -1 if there
        // is none. The next row reads it before storing its own.
        std::vector<int> middleAbove(size_t(nx), -1);
        for (int r = 0; r < rows; r++)
        {
            for (int x = 0; x < nx; x++)
            {
                std::vector<int> loop = {grid(x, r), grid(x + 1, r)};
                int middle = -1;
                if (sliver[size_t(r)] && coin(rng) != 0)
                {
                    middle = int(points.size());
                    points.push_back({float(x) + 0.3f + 0.1f * float(coin(rng)), ys[size_t(r + 1)]});
                }
                if (middle >= 0)
                {
                    loop.insert(loop.end(), {grid(x + 1, r + 1), middle, grid(x, r + 1)});
                }
                else
                {
                    loop.insert(loop.end(), {grid(x + 1, r + 1), grid(x, r + 1)});
                }
                // The row above shares the middle vertex on its bottom side.
                if (r > 0 && middleAbove[size_t(x)] >= 0)
                {
                    // Position 1 lies between the two bottom corners. The sliver passes through
                    // the vertex from right to left on its top, this face from left to right on
                    // its bottom, so the two halves match as opposite edges.
                    loop.insert(loop.begin() + 1, middleAbove[size_t(x)]);
                }
                loops.push_back(loop);
                if (sliver[size_t(r)])
                {
                    sliverAreaOut += 0.002;
                }
                middleAbove[size_t(x)] = middle;
            }
        }
        zvaiNavMesh* mesh = new zvaiNavMesh();
        buildLinkedMesh(*mesh, points, loops);
        // Own jittered corners for every face: only the weld's opposite-edge and distance rules join them.
        std::uniform_real_distribution<float> d(-jitter, jitter);
        // Each corner gets a new vertex, written as the start of its edge and the end of the
        // previous one, so the face's loop stays closed. Copies of one corner end up at most twice
        // the jitter apart on each axis: 0.0004 for a jitter of 0.0002, or about 0.00057
        // diagonally, within the 0.001 given to the weld. A sliver's top and bottom stay at least
        // 0.0016 apart.
        for (int f = 0; f < mesh->getNumFaces(); f++)
        {
            const zvaiNavMesh::Face& face = mesh->m_faces[f];
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); e++)
            {
                const int prev = e == face.m_startEdgeIndex ? face.endEdgeIndex() - 1 : e - 1;
                // Taken by value, because the pushBack below can move the vertex array.
                const zvVector4f p = mesh->m_vertices[mesh->m_edges[e].m_a];
                const int copy = mesh->getNumVertices();
                mesh->m_vertices.pushBack(
                    zvVector4f(p.getComponent<0>() + d(rng), p.getComponent<1>() + d(rng), 0.0f, 0.0f));
                mesh->m_edges[e].m_a = copy;
                mesh->m_edges[prev].m_b = copy;
            }
        }
        // Jittered copies can lie outside the old box, so it is computed again from all vertices.
        zvAabbUtil::calcAabbOfPoints(mesh->m_vertices.begin(), mesh->getNumVertices(), mesh->m_aabb);
        return mesh;
    }

    // Sums the edges of every face, so a side shared by two faces counts twice. Multiplied by a
    // small vertex shift, it estimates how far the summed face areas can drift.
    double perimeter(const zvaiNavMesh& mesh)
    {
        double length = 0.0;
        for (int e = 0; e < mesh.getNumEdges(); e++)
        {
            zvVector4f a, b;
            mesh.getEdgePoints(e, a, b);
            length += std::sqrt(double(a.distanceToSquared(b).getReal()));
        }
        return length;
    }
} // namespace

TEST(zvaiDegenerateFaceCollapse, SeededGridsWeldedAndCollapsedKeepTheirAreaAndLoseTheirZeroLengthEdges)
{
    // Both counts run over all seeds, since a single grid may hold no sliver. Without the minimum
    // checked at the end, the equality would also pass with 0 and 0.
    int numHidden = 0;
    int numSlivers = 0;
    for (int seed = 1; seed <= 40; seed++)
    {
        SCOPED_TRACE(seed);
        std::mt19937 rng(static_cast<unsigned>(seed));
        double sliverArea = 0.0;
        zvaiNavMesh* mesh = jitteredSliverGrid(rng, 0.0002f, sliverArea);
        // The weld changes mesh in place, so the area before it is measured on a separate copy.
        zvaiNavMesh* original = new zvaiNavMesh();
        ASSERT_TRUE(original->copy(*mesh).isSuccess());
        InstanceOf before(original);
        const double area = zvaiRepairTest::visibleArea(before.m_instance);
        const double boundary = perimeter(*mesh);

        zvReal q = 0.0f;
        {
            zvTest::MessageCapture capture;
            zvaiVertexWelding::weldVertices(*mesh, zvVector4f(0, 0, 1), 0.001f, q);
            EXPECT_EQ("", capture.text());
        }
        EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(*mesh, false));
        InstanceOf t(mesh);
        expectValidInstance(t.m_instance);
        const double welded = zvaiRepairTest::visibleArea(t.m_instance);
        EXPECT_NEAR(area, welded, double(q) * boundary);

        W::collapseDegenerateFaces(t.m_instance, 0.005f);
        expectValidInstance(t.m_instance);
        const double collapsed = zvaiRepairTest::visibleArea(t.m_instance);
        // The slivers' area goes, and at most as much again where a neighbour was split.
        EXPECT_LE(collapsed, welded - sliverArea + double(q) * boundary);
        // A split neighbour changes by a triangle of at most half its sliver: with the middle
        // vertex 0.002 off a side of length 1, that is 0.001 against the sliver's 0.002.
        EXPECT_GE(collapsed, welded - 2.0 * sliverArea - double(q) * boundary);
        const zvaiNavMeshInstance& inst = t.m_instance;
        // Each sliver added 0.002 to the sum. Rounding is needed because repeated addition can
        // land just below a whole multiple, which a plain cast would cut down by one.
        numSlivers += int(std::lround(sliverArea / 0.002));
        for (int f = 0; f < inst.getNumFaces(); f++)
        {
            if ((inst.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0)
            {
                numHidden++;
                // Hidden faces are only counted; the edge checks below apply to visible ones.
                continue;
            }
            const zvaiNavMesh::Face& face = inst.getFace(f);
            EXPECT_GE(face.m_numEdges, 3);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); e++)
            {
                zvVector4f a, b;
                inst.getEdgePointsLocal(e, a, b);
                EXPECT_GT(a.distanceToSquared(b).getReal(), 0.0f) << "face " << f << " edge " << e;
            }
        }
    }
    // Every sliver went (the grids hold some).
    EXPECT_GT(numSlivers, 10);
    EXPECT_EQ(numSlivers, numHidden);
}
