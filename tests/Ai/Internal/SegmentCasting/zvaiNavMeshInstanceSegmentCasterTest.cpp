#include <Ai/Internal/SegmentCasting/zvaiNavMeshInstanceSegmentCaster.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>

#include "zvaiIntervalPartitionTestUtil.h"

#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace zvaiIntervalPartitionTest;

namespace
{
    typedef zvaiNavMeshInstanceSegmentCaster Caster;
    typedef zvaiIntervalPartition P;

    zvVector4f v(float x, float y, float z = 0.0f)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    const zvVector4f s_up = v(0.0f, 0.0f, 1.0f);

    /// The walk of a mesh from a start face, through a caster without acceleration data.
    P walk(const zvaiNavMesh& mesh, const zvVector4f& l, const zvVector4f& r, const zvVector4f& d, int startFace)
    {
        zvaiNavMeshInstance instance;
        instance.init(const_cast<zvaiNavMesh*>(&mesh), 0, false);
        Caster caster(&instance, nullptr);
        P p;
        caster.castSegmentFromFace(l, r, d, s_up, startFace, p);
        return p;
    }

    zvaiNavMesh::Edge& edgeOf(zvaiNavMesh& mesh, int face, zvaiTest::GridSide side)
    {
        return mesh.m_edges[mesh.m_faces[face].m_startEdgeIndex + int(side)];
    }

    /// Cells of a unit grid with holes and blocked sides, marched in 2-D.
    struct GridOracle
    {
        int m_nx, m_ny;
        std::vector<int> m_faceOfCell;
        std::vector<std::pair<int, zvaiTest::GridSide>> m_blocked;

        bool open(int cx, int cy) const
        {
            return cx >= 0 && cy >= 0 && cx < m_nx && cy < m_ny && m_faceOfCell[size_t(cy * m_nx + cx)] >= 0;
        }
        bool isBlocked(int cell, zvaiTest::GridSide side) const
        {
            return std::find(m_blocked.begin(), m_blocked.end(), std::make_pair(cell, side)) != m_blocked.end();
        }

        /// The first t in [0, 1] at which p + t d leaves the open cells (or, unless crossBlocked,
        /// crosses a blocked side), with the edge left through; t > 1 when there is none.
        float firstWall(float px, float py, float dx, float dy, bool crossBlocked, int& edgeOut) const
        {
            int cx = int(std::floor(px)), cy = int(std::floor(py));
            const int sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
            float tx = dx != 0 ? ((dx > 0 ? float(cx + 1) : float(cx)) - px) / dx : 2.0f;
            float ty = dy != 0 ? ((dy > 0 ? float(cy + 1) : float(cy)) - py) / dy : 2.0f;
            const float stepX = dx != 0 ? std::fabs(1.0f / dx) : 2.0f, stepY = dy != 0 ? std::fabs(1.0f / dy) : 2.0f;
            for (;;)
            {
                const bool alongX = tx < ty;
                const float t = alongX ? tx : ty;
                if (t > 1.0f)
                    return 2.0f;
                const int cell = cy * m_nx + cx;
                const zvaiTest::GridSide side = alongX ? (sx > 0 ? zvaiTest::SIDE_RIGHT : zvaiTest::SIDE_LEFT)
                                                       : (sy > 0 ? zvaiTest::SIDE_TOP : zvaiTest::SIDE_BOTTOM);
                const int nx = alongX ? cx + sx : cx, ny = alongX ? cy : cy + sy;
                if (!open(nx, ny) || (!crossBlocked && isBlocked(cell, side)))
                {
                    edgeOut = 4 * m_faceOfCell[size_t(cell)] + int(side);
                    return t;
                }
                cx = nx;
                cy = ny;
                (alongX ? tx : ty) += alongX ? stepX : stepY;
            }
        }

        /// The expected answer at position x of the segment from l to r walked from its midpoint.
        bool expect(const zvVector4f& l, const zvVector4f& r, const zvVector4f& d, float x, float& yOut,
                    int& dataOut) const
        {
            const float lx = l.getComponent<0>(), ly = l.getComponent<1>();
            const float ex = r.getComponent<0>() - lx, ey = r.getComponent<1>() - ly;
            const float mx = lx + 0.5f * ex, my = ly + 0.5f * ey;
            const float px = lx + x * ex, py = ly + x * ey;
            int edge = -1;
            if (firstWall(mx, my, px - mx, py - my, true, edge) < 1.0f)
            {
                yOut = 0.0f;
                dataOut = -1;
                return true;
            }
            const float t = firstWall(px, py, d.getComponent<0>(), d.getComponent<1>(), false, edge);
            yOut = t;
            dataOut = edge;
            return t <= 1.0f;
        }
    };
} // namespace

TEST(zvaiNavMeshInstanceSegmentCaster, WalkCasesOfOneFace)
{
    zvaiNavMesh square;
    zvaiTest::buildGrid(square, 1, 1);
    const int top = 2;

    // Far side beyond the displacement: nothing.
    EXPECT_EQ(0, walk(square, v(0.2f, 0.2f), v(0.8f, 0.2f), v(0.0f, 0.5f), 0).getNumIntervals());
    // The top edge half-way along the displacement.
    EXPECT_TRUE(matches(walk(square, v(0.2f, 0.2f), v(0.8f, 0.2f), v(0.0f, 1.6f), 0), {{0, 1, 0, 0.5f, top}}, 1e-4f));
    // A slanted displacement: the right end reaches the right edge first.
    EXPECT_TRUE(matches(walk(square, v(0.2f, 0.2f), v(0.8f, 0.2f), v(0.6f, 1.6f), 0),
                        {{0, 5.0f / 6.0f, 0, 0.5f, top}, {5.0f / 6.0f, 1, -1, 4.0f / 3.0f, 1}}, 1e-4f));

    // Sticking out over the left boundary: off the mesh up to x = 0, then the top edge.
    const P out = walk(square, v(-0.5f, 0.2f), v(0.5f, 0.2f), v(0.0f, 1.6f), 0);
    EXPECT_TRUE(matches(out, {{0, 0.5f, 0, 0, -1}, {0.5f, 1, 0, 0.5f, top}}, 1e-4f)) << describe(out);
    // The same segment with its ends exchanged: the mirrored pieces.
    const P swapped = walk(square, v(0.5f, 0.2f), v(-0.5f, 0.2f), v(0.0f, 1.6f), 0);
    EXPECT_TRUE(matches(swapped, {{0, 0.5f, 0, 0.5f, top}, {0.5f, 1, 0, 0, -1}}, 1e-4f)) << describe(swapped);
    // A walk that starts with the segment wholly outside the right of the face keeps it in order.
    const P right = walk(square, v(0.5f, 0.2f), v(1.5f, 0.2f), v(0.0f, 1.6f), 0);
    EXPECT_TRUE(matches(right, {{0, 0.5f, 0, 0.5f, top}, {0.5f, 1, 0, 0, -1}}, 1e-4f)) << describe(right);
}

TEST(zvaiNavMeshInstanceSegmentCaster, WalkCrossesIntoNeighboursUnlessWalled)
{
    // Two cells side by side: the segment starts in the right one and continues into the left.
    zvaiNavMesh row;
    zvaiTest::buildGrid(row, 2, 1);
    const P across = walk(row, v(0.5f, 0.2f), v(1.5f, 0.2f), v(0.0f, 1.6f), 1);
    EXPECT_TRUE(matches(across, {{0, 0.5f, 0, 0.5f, 2}, {0.5f, 1, 0, 0.5f, 6}}, 1e-4f)) << describe(across);

    // Two cells stacked: the top of the lower one is no wall, unless blocked or its twin runs the same way.
    zvaiNavMesh column;
    zvaiTest::buildGrid(column, 1, 2);
    const zvVector4f l = v(0.2f, 0.2f), r = v(0.8f, 0.2f), d = v(0.0f, 1.6f);
    EXPECT_EQ(0, walk(column, l, r, d, 0).getNumIntervals());
    const P further = walk(column, l, r, v(0.0f, 3.6f), 0);
    EXPECT_TRUE(matches(further, {{0, 1, 0, 0.5f, 6}}, 1e-4f)) << describe(further);

    zvaiNavMesh blocked;
    zvaiTest::buildGrid(blocked, 1, 2);
    edgeOf(blocked, 0, zvaiTest::SIDE_TOP).m_flags |= zvaiNavMesh::EDGE_BLOCKED;
    EXPECT_TRUE(matches(walk(blocked, l, r, d, 0), {{0, 1, 0, 0.5f, 2}}, 1e-4f));

    zvaiNavMesh sameStart;
    zvaiTest::buildGrid(sameStart, 1, 2);
    zvaiNavMesh::Edge& twin = edgeOf(sameStart, 1, zvaiTest::SIDE_BOTTOM);
    std::swap(twin.m_a, twin.m_b);
    EXPECT_TRUE(matches(walk(sameStart, l, r, d, 0), {{0, 1, 0, 0.5f, 2}}, 1e-4f));

    zvaiNavMesh external;
    zvaiTest::buildGrid(external, 1, 2);
    edgeOf(external, 0, zvaiTest::SIDE_TOP).m_flags |= zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE;
    EXPECT_TRUE(matches(walk(external, l, r, d, 0), {{0, 1, 0, 0.5f, 2}}, 1e-4f));
}

TEST(zvaiNavMeshInstanceSegmentCaster, LoopingLinksAndEmptyFacesEndTheWalk)
{
    // A quad with a slanted top whose opposite links lead back into itself: every visit sweeps
    // further, so only the bound on visits stops the walk.
    zvaiNavMesh loop;
    const int f = zvaiTest::addPolygon(loop, {v(0, 0), v(1, 0), v(1, 1.2f), v(0, 0.8f)});
    zvaiNavMesh::Edge& topEdge = loop.m_edges[loop.m_faces[f].m_startEdgeIndex + 2];
    topEdge.m_oppositeEdge = zvUint32(loop.m_faces[f].m_startEdgeIndex);
    topEdge.m_oppositeFace = zvUint32(f);
    {
        zvTest::MessageCapture capture;
        const P p = walk(loop, v(0.2f, 0.1f), v(0.8f, 0.1f), v(0.0f, 3.0f), f);
        EXPECT_EQ(1, capture.countId(0x3A1D6E10)) << capture.text();
        EXPECT_TRUE(p.isOk());
    }

    // A neighbour without edges cannot be walked: it is reported and left out.
    zvaiNavMesh hollow;
    zvaiTest::buildGrid(hollow, 1, 2);
    hollow.m_faces[1].m_numEdges = 0;
    zvTest::MessageCapture capture;
    EXPECT_EQ(0, walk(hollow, v(0.2f, 0.2f), v(0.8f, 0.2f), v(0.0f, 3.6f), 0).getNumIntervals());
    EXPECT_TRUE(capture.contains("minUOffset != -1"));

    // A degenerate frame is reported, and nothing is walked.
    capture.clear();
    zvaiNavMesh square;
    zvaiTest::buildGrid(square, 1, 1);
    EXPECT_EQ(0, walk(square, v(0.2f, 0.2f), v(0.8f, 0.2f), v(0.0f, 0.0f, 1.0f), 0).getNumIntervals());
    EXPECT_TRUE(capture.contains("!displacementProj.allEqualZero<3>(zvSimdReal_Eps)"));
}

TEST(zvaiNavMeshInstanceSegmentCaster, WalkMatchesARayMarchOnGridsWithHolesAndBlockedEdges)
{
    std::mt19937 rng(212105);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float pi = 3.14159265f;
    int compared = 0, walls = 0, offMesh = 0;
    zvTest::MessageCapture capture;
    for (int layout = 0; layout < 6; ++layout)
    {
        zvaiTest::GridOptions options;
        options.m_nx = 8;
        options.m_ny = 8;
        options.m_faceDataStriding = 0;
        options.m_edgeDataStriding = 0;
        for (int c = 0; c < 64; ++c)
        {
            if (unit(rng) < 0.1f)
                options.m_holes.push_back(c);
            else if (unit(rng) < 0.15f)
                options.m_blocked.push_back({c, zvaiTest::GridSide(int(unit(rng) * 4.0f) % 4)});
        }
        zvaiNavMesh mesh;
        GridOracle oracle;
        oracle.m_nx = 8;
        oracle.m_ny = 8;
        oracle.m_faceOfCell = zvaiTest::buildGrid(mesh, options);
        // Blocked sides are blocked from both cells.
        for (const auto& b : options.m_blocked)
        {
            oracle.m_blocked.push_back(b);
            const int cx = b.first % 8, cy = b.first / 8;
            const int dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
            const int ox = cx + dx[b.second], oy = cy + dy[b.second];
            if (oracle.open(ox, oy))
                oracle.m_blocked.push_back({oy * 8 + ox, zvaiTest::GridSide((int(b.second) + 2) % 4)});
        }
        zvaiNavMeshInstance instance;
        instance.init(&mesh, 0, false);
        Caster caster(&instance, nullptr);

        for (int round = 0; round < 40; ++round)
        {
            int cell;
            do
                cell = int(unit(rng) * 64.0f) % 64;
            while (oracle.m_faceOfCell[size_t(cell)] < 0);
            const float mx = float(cell % 8) + 0.05f + 0.9f * unit(rng),
                        my = float(cell / 8) + 0.05f + 0.9f * unit(rng);
            const float a = 2.0f * pi * unit(rng), half = 0.3f + 1.2f * unit(rng);
            const float b = a + (0.2f + 0.8f * unit(rng)) * pi * (unit(rng) < 0.5f ? 1.0f : -1.0f);
            const float len = 0.5f + 3.5f * unit(rng);
            const zvVector4f l = v(mx - half * std::cos(a), my - half * std::sin(a));
            const zvVector4f r = v(mx + half * std::cos(a), my + half * std::sin(a));
            const zvVector4f d = v(len * std::cos(b), len * std::sin(b));
            P got;
            caster.castSegmentFromFace(l, r, d, s_up, oracle.m_faceOfCell[size_t(cell)], got);
            ASSERT_TRUE(got.isOk());

            for (int s = 1; s < 500; ++s)
            {
                const float x = float(s) / 500.0f;
                float y = 0, yBefore = 0, yAfter = 0;
                int data = -1, dataBefore = -1, dataAfter = -1;
                const bool hit = oracle.expect(l, r, d, x, y, data);
                // Skip where the answer changes nearby: edge crossings and corners.
                if (hit != oracle.expect(l, r, d, x - 2e-3f, yBefore, dataBefore) ||
                    hit != oracle.expect(l, r, d, x + 2e-3f, yAfter, dataAfter) || data != dataBefore ||
                    data != dataAfter)
                    continue;
                float gotY = 0;
                const int i = got.findInterval(x);
                const bool gotHit = got.evaluate(x, gotY);
                ASSERT_EQ(hit, gotHit) << "layout " << layout << " round " << round << " x " << x << ": "
                                       << describe(got);
                if (!hit)
                    continue;
                EXPECT_NEAR(y, gotY, 1e-4f) << "layout " << layout << " round " << round << " x " << x;
                EXPECT_EQ(data, got.getInterval(i).m_intData) << "layout " << layout << " round " << round;
                ++compared;
                walls += data >= 0;
                offMesh += data < 0;
            }
        }
    }
    EXPECT_FALSE(capture.contains("uVals.allEqual")) << capture.text();
    EXPECT_FALSE(capture.contains("vVals.allEqual")) << capture.text();
    EXPECT_GT(walls, 1000);
    EXPECT_GT(offMesh, 100);
}

TEST(zvaiNavMeshInstanceSegmentCaster, CastSegmentHitsVisibleFacesInWorldSpace)
{
    zvaiNavMesh mesh;
    zvaiTest::buildGrid(mesh, 2, 2);
    zvaiNavMeshInstance instance;
    instance.init(&mesh, 0, false);
    instance.getReferenceFrame().m_transform.setTranslation(v(10.0f, 0.0f, 0.0f));
    while (instance.m_faceFlags.getSize() < instance.getNumFaces())
        instance.m_faceFlags.pushBack(0);
    instance.m_faceFlags[0] = zvUint8(instance.m_faceFlags[0] | zvaiNavMesh::FACE_HIDDEN);

    Caster::AccelerationData* data = Caster::buildAccelerationData(instance);
    EXPECT_EQ(3, data->m_tree->getNumLeaves());
    EXPECT_GT(data->getMemorySize(), int(sizeof(Caster::AccelerationData)));
    Caster caster(&instance, data);
    data->removeReference();

    const zvVector4f down = v(0.0f, 0.0f, -2.0f);
    // Across faces 0 (hidden) and 1 at their world place: only face 1 is hit, half-way down.
    P p;
    caster.castSegment(v(10.5f, 0.5f, 1.0f), v(11.5f, 0.5f, 1.0f), down, p);
    EXPECT_TRUE(matches(p, {{0.5f, 1, 0, 0.5f, 1}}, 1e-4f)) << describe(p);
    // Over faces 2 and 3: one piece each.
    p.clear();
    caster.castSegment(v(10.5f, 1.5f, 1.0f), v(11.5f, 1.5f, 1.0f), down, p);
    EXPECT_TRUE(matches(p, {{0, 0.5f, 0, 0.5f, 2}, {0.5f, 1, 0, 0.5f, 3}}, 1e-4f)) << describe(p);
    // Where the stored positions lie there is nothing in world space.
    p.clear();
    caster.castSegment(v(0.5f, 1.5f, 1.0f), v(1.5f, 1.5f, 1.0f), down, p);
    EXPECT_EQ(0, p.getNumIntervals());
}
