#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    typedef zvaiNavMeshSimplificationUtils Utils;

    zvVector4f p(float x, float y, float z = 0.0f)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    struct Limits
    {
        float m_sharedH, m_sharedV, m_boundaryH, m_boundaryV;
    };

    void setLimits(zvaiNavMeshGenerationSettings& settings, const Limits& l)
    {
        settings.m_up = zvVector4f(0, 0, 1, 0);
        settings.m_simplificationSettings.m_maxSharedVertexHorizontalError = l.m_sharedH;
        settings.m_simplificationSettings.m_maxSharedVertexVerticalError = l.m_sharedV;
        settings.m_simplificationSettings.m_maxBoundaryVertexHorizontalError = l.m_boundaryH;
        settings.m_simplificationSettings.m_maxBoundaryVertexVerticalError = l.m_boundaryV;
    }

    /// Two unit quads side by side whose seam at x = 1 has its own vertices on the right quad,
    /// moved by (dx, 0, dz); every seam vertex is a boundary vertex.
    void buildBoundarySeam(zvaiNavMesh& mesh, float dx, float dz)
    {
        zvaiTest::buildIndexedMesh(
            mesh, {p(0, 0), p(1, 0), p(1, 1), p(0, 1), p(1 + dx, 0, dz), p(2, 0), p(2, 1), p(1 + dx, 1, dz)},
            {{0, 1, 2, 3}, {4, 5, 6, 7}});
        // The seam: right side 1->2 of the left quad against left side 7->4 of the right quad.
        mesh.m_edges[1].m_oppositeEdge = 7;
        mesh.m_edges[1].m_oppositeFace = 1;
        mesh.m_edges[7].m_oppositeEdge = 1;
        mesh.m_edges[7].m_oppositeFace = 0;
    }

    /// A triangle glued back to back to a copy of itself (vertices 3..5, moved by (dx, 0, dz)):
    /// every edge has an opposite, so every vertex is interior.
    void buildInteriorSeam(zvaiNavMesh& mesh, float dx, float dz)
    {
        zvaiTest::buildIndexedMesh(mesh, {p(0, 0), p(1, 0), p(0, 1), p(dx, 0, dz), p(1 + dx, 0, dz), p(dx, 1, dz)},
                                   {{0, 1, 2}, {5, 4, 3}});
        // Edges 0..2: 0->1, 1->2, 2->0; edges 3..5: 5->4, 4->3, 3->5.
        const int pairs[3][2] = {{0, 4}, {1, 3}, {2, 5}};
        for (const auto& pr : pairs)
        {
            mesh.m_edges[pr[0]].m_oppositeEdge = zvUint32(pr[1]);
            mesh.m_edges[pr[0]].m_oppositeFace = 1;
            mesh.m_edges[pr[1]].m_oppositeEdge = zvUint32(pr[0]);
            mesh.m_edges[pr[1]].m_oppositeFace = 0;
        }
    }

    /// Vertex index that edge e's start now carries.
    int startOf(const zvaiNavMesh& mesh, int e)
    {
        return mesh.getEdge(e).m_a;
    }
} // namespace

TEST(zvaiNavMeshSimplificationCleanTest, SelectiveMergeJudgesEachSeamWithTheLimitsOfItsVertices)
{
    struct Row
    {
        const char* m_name;
        bool m_interior;
        float m_dx, m_dz;
        Limits m_limits;
        bool m_merged;
    };
    const Row rows[] = {
        {"boundary pair within the boundary limits", false, 0.05f, 0, {0, 0, 0.1f, 0.1f}, true},
        {"boundary pair only within the shared limits", false, 0.05f, 0, {0.1f, 0.1f, 0, 0}, false},
        {"boundary pair over the vertical limit", false, 0, 0.2f, {1, 1, 1, 0.1f}, false},
        {"interior pair within the shared limits", true, 0.05f, 0, {0.1f, 0.1f, 0, 0}, true},
        {"interior pair only within the boundary limits", true, 0.05f, 0, {0, 0, 0.1f, 0.1f}, false},
        {"all limits 0, identical positions", true, 0, 0, {0, 0, 0, 0}, true},
        {"all limits 0, positions 1e-6 apart", true, 1e-6f, 0, {0, 0, 0, 0}, false},
        {"1.0 away with the limit 1.0", true, 1.0f, 0, {1, 1, 0, 0}, true},
        {"1.0001 away with the limit 1.0", true, 1.0001f, 0, {1, 1, 0, 0}, false},
        // A step link, not a seam: the weld would lift the lower quad's edge off its surface.
        {"boundary step of 0.3 within the vertical limit 1.0", false, 0, 0.3f, {1, 1, 1, 1}, false},
        {"interior step of 0.3 within the vertical limit 1.0", true, 0, 0.3f, {1, 1, 1, 1}, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        zvaiNavMeshGenerationSettings settings;
        setLimits(settings, row.m_limits);
        zvaiNavMesh mesh;
        if (row.m_interior)
            buildInteriorSeam(mesh, row.m_dx, row.m_dz);
        else
            buildBoundarySeam(mesh, row.m_dx, row.m_dz);
        const int numVertices = mesh.getNumVertices();
        ASSERT_EQ(ZV_SUCCESS, Utils::mergeSharedVerticesSelectively(settings, mesh));
        EXPECT_EQ(numVertices, mesh.getNumVertices()) << "merged vertices stay in the array";
        // Left side's start 1 (boundary) or 0 (interior) against the right side's vertex there.
        const int mine = row.m_interior ? startOf(mesh, 0) : startOf(mesh, 1);
        const int theirs = row.m_interior ? mesh.getEdge(4).m_b : mesh.getEdge(7).m_b;
        EXPECT_EQ(row.m_merged, mine == theirs);
        if (row.m_merged)
        {
            EXPECT_EQ(zvMin2(row.m_interior ? 0 : 1, row.m_interior ? 3 : 4), mine) << "the smaller index survives";
            const zvVector4f& v = mesh.getVertex(mine);
            EXPECT_FLOAT_EQ((row.m_interior ? 0.0f : 1.0f) + 0.5f * row.m_dx, v.getComponent<0>());
        }
        else
        {
            EXPECT_FLOAT_EQ(row.m_interior ? row.m_dx : 1.0f + row.m_dx,
                            mesh.getVertex(row.m_interior ? 3 : 4).getComponent<0>());
        }
    }
}

TEST(zvaiNavMeshSimplificationCleanTest, SelectiveMergeLeavesASharedSeamAndJoinsThreeCopiesAtTheirAverage)
{
    zvaiNavMeshGenerationSettings settings;
    setLimits(settings, {1, 1, 1, 1});
    {
        zvaiNavMesh mesh;
        zvaiTest::buildGrid(mesh, 2, 1);
        zvaiNavMesh before;
        ASSERT_EQ(ZV_SUCCESS, before.copy(mesh));
        ASSERT_EQ(ZV_SUCCESS, Utils::mergeSharedVerticesSelectively(settings, mesh));
        for (int e = 0; e < mesh.getNumEdges(); ++e)
        {
            EXPECT_EQ(before.getEdge(e).m_a, mesh.getEdge(e).m_a);
            EXPECT_EQ(before.getEdge(e).m_b, mesh.getEdge(e).m_b);
        }
        for (int v = 0; v < mesh.getNumVertices(); ++v)
            EXPECT_TRUE(before.getVertex(v).allExactlyEqual<3>(mesh.getVertex(v)));
    }
    // Three triangles around the origin, each with its own copy of the centre (3, 4, 5).
    zvaiNavMesh mesh;
    zvaiTest::buildIndexedMesh(mesh, {p(1, 0), p(-0.5f, 0.9f), p(-0.5f, -0.9f), p(0.03f, 0), p(0, 0.06f), p(0, 0)},
                               {{3, 0, 1}, {4, 1, 2}, {5, 2, 0}});
    // The radial sides: c_i -> o_i+1 ... link o1->c0 (edge 2) with c1->o1 (edge 3), and so on.
    const int pairs[3][2] = {{2, 3}, {5, 6}, {8, 0}};
    for (const auto& pr : pairs)
    {
        mesh.m_edges[pr[0]].m_oppositeEdge = zvUint32(pr[1]);
        mesh.m_edges[pr[0]].m_oppositeFace = zvUint32(pr[1] / 3);
        mesh.m_edges[pr[1]].m_oppositeEdge = zvUint32(pr[0]);
        mesh.m_edges[pr[1]].m_oppositeFace = zvUint32(pr[0] / 3);
    }
    ASSERT_EQ(ZV_SUCCESS, Utils::mergeSharedVerticesSelectively(settings, mesh));
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(3, mesh.getEdge(3 * f).m_a) << "face " << f;
    for (int v = 3; v < 6; ++v)
    {
        EXPECT_FLOAT_EQ(0.01f, mesh.getVertex(v).getComponent<0>());
        EXPECT_FLOAT_EQ(0.02f, mesh.getVertex(v).getComponent<1>());
    }
}

TEST(zvaiNavMeshSimplificationCleanTest, WeldAndGroupingFollowOppositeEdgesWithoutLimits)
{
    zvaiNavMesh mesh;
    buildBoundarySeam(mesh, 0.5f, 0.5f);
    zvArray<int> perGroup, byGroup;
    ASSERT_EQ(ZV_SUCCESS, Utils::groupVerticesByOppositeEdges(mesh, perGroup, byGroup));
    ASSERT_EQ(6, perGroup.getSize()) << "8 vertices, two pairs joined";
    ASSERT_EQ(ZV_SUCCESS, Utils::weldVerticesByOppositeEdges(mesh));
    EXPECT_EQ(1, mesh.getEdge(7).m_b);
    EXPECT_EQ(2, mesh.getEdge(7).m_a);
    EXPECT_FLOAT_EQ(1.25f, mesh.getVertex(1).getComponent<0>());
    EXPECT_FLOAT_EQ(0.25f, mesh.getVertex(4).getComponent<2>());
}

TEST(zvaiNavMeshSimplificationCleanTest, VertexToleranceTakesEachVertexsOwnLimitsOnTheUpAxis)
{
    zvaiNavMeshSimplificationSettings s;
    s.m_maxSharedVertexHorizontalError = 1.0f;
    s.m_maxSharedVertexVerticalError = 0.5f;
    s.m_maxBoundaryVertexHorizontalError = 0.1f;
    s.m_maxBoundaryVertexVerticalError = 0.05f;
    const zvVector4f o = p(0, 0, 0);
    // Up axis 1: the y offset is vertical, x and z horizontal.
    EXPECT_TRUE(Utils::isVertexMergeWithinTolerance(1, s, o, o, p(0.6f, 0.5f, 0.8f), false, false));
    EXPECT_FALSE(Utils::isVertexMergeWithinTolerance(1, s, o, o, p(0.6f, 0.5001f, 0.8001f), false, false));
    EXPECT_FALSE(Utils::isVertexMergeWithinTolerance(1, s, o, o, p(0.6f, 0, 0), false, true));
    EXPECT_TRUE(Utils::isVertexMergeWithinTolerance(2, s, o, p(0.6f, 0, 0), p(0.6f, 0, 0), false, true));
}

TEST(zvaiNavMeshSimplificationCleanTest, ZeroLengthEdgesGoAndTheirCollapsedFacesJoinTheirNeighbours)
{
    // A sliver triangle (edges 0->1, 1->1, 1->0) between two triangles that each share one of
    // its sides.
    {
        zvaiNavMesh mesh;
        zvaiTest::buildIndexedMesh(mesh, {p(0, 0), p(1, 0), p(0, 0), p(0.5f, -1), p(0.5f, 1)},
                                   {{1, 0, 3}, {0, 1, 4}, {0, 1, 1}});
        // buildIndexedMesh linked 1->0 with 0->1 directly; relink both through the sliver.
        auto link = [&](int a, int b)
        {
            mesh.m_edges[a].m_oppositeEdge = zvUint32(b);
            mesh.m_edges[a].m_oppositeFace = zvUint32(b / 3);
            mesh.m_edges[b].m_oppositeEdge = zvUint32(a);
            mesh.m_edges[b].m_oppositeFace = zvUint32(a / 3);
        };
        link(0, 6);
        link(3, 8);
        ASSERT_EQ(1, mesh.getEdge(7).m_a);
        ASSERT_EQ(1, mesh.getEdge(7).m_b);
        Utils::matchDegenerateTwins(mesh);
        ASSERT_EQ(ZV_SUCCESS, Utils::removeDegenerateEdges(mesh));
        ASSERT_EQ(2, mesh.getNumFaces());
        ASSERT_EQ(6, mesh.getNumEdges());
        EXPECT_EQ(3u, mesh.getEdge(0).m_oppositeEdge);
        EXPECT_EQ(1u, mesh.getEdge(0).m_oppositeFace);
        EXPECT_EQ(0u, mesh.getEdge(3).m_oppositeEdge);
        EXPECT_EQ(0u, mesh.getEdge(3).m_oppositeFace);
        EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(mesh, true));
    }
    // A degenerate edge whose opposite is not: both go; the triangle left with two boundary
    // edges vanishes.
    {
        zvaiNavMesh mesh;
        zvaiTest::buildIndexedMesh(mesh, {p(0, 0), p(1, 0), p(1, 1), p(0, 1), p(0.5f, -1)}, {{0, 1, 2, 3}, {1, 0, 4}});
        mesh.setEdgeDataStriding(1, 0);
        for (int e = 0; e < mesh.getNumEdges(); ++e)
            mesh.getEdgeDataPtr(e)[0] = 100 + e;
        mesh.m_edges[4].m_a = 0; // 0->0 against the quad's 0->1
        Utils::matchDegenerateTwins(mesh);
        EXPECT_EQ(mesh.getEdge(0).m_a, mesh.getEdge(0).m_b);
        ASSERT_EQ(ZV_SUCCESS, Utils::removeDegenerateEdges(mesh));
        ASSERT_EQ(1, mesh.getNumFaces());
        ASSERT_EQ(3, mesh.getNumEdges());
        EXPECT_EQ(0, mesh.getFace(0).m_startEdgeIndex);
        for (int e = 0; e < 3; ++e)
        {
            EXPECT_EQ(101 + e, mesh.getEdgeDataPtr(e)[0]) << "edges and their data move down together";
            EXPECT_FALSE(mesh.getEdge(e).hasOpposite());
        }
        // The quad's loop stays open at the removed corner (3->0, then 1->2): only a weld of the
        // two vertices could close it, so no mesh check is made here.
    }
}
