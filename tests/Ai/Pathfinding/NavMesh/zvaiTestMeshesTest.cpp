// The shared AI meshes and graphs are sound: every mesh validates and is
// connected the way it says, and the graphs validate and join when loaded.

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include "zvaiNavMeshTestMeshes.h"

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /// Faces reached from start across linked edges (user edges too), not across blocked ones.
    std::vector<bool> reached(const zvaiNavMesh& mesh, int start)
    {
        std::vector<bool> seen(size_t(mesh.getNumFaces()), false);
        std::vector<int> stack{start};
        seen[size_t(start)] = true;
        while (!stack.empty())
        {
            const zvaiNavMesh::Face& f = mesh.m_faces[stack.back()];
            stack.pop_back();
            const int runs[2][2] = {{f.m_startEdgeIndex, f.m_numEdges}, {f.m_startUserEdgeIndex, f.m_numUserEdges}};
            for (const auto& run : runs)
            {
                for (int k = 0; run[0] >= 0 && k < run[1]; ++k)
                {
                    const zvaiNavMesh::Edge& e = mesh.m_edges[run[0] + k];
                    if (e.m_oppositeFace == ZVAI_INVALID_PACKED_KEY || e.isExternal() ||
                        (e.m_flags & zvaiNavMesh::EDGE_BLOCKED))
                        continue;
                    const int g = int(e.m_oppositeFace & (ZVAI_MAX_NUM_EDGES - 1));
                    if (!seen[size_t(g)])
                    {
                        seen[size_t(g)] = true;
                        stack.push_back(g);
                    }
                }
            }
        }
        return seen;
    }

    int count(const std::vector<bool>& v)
    {
        int n = 0;
        for (bool b : v)
            n += b ? 1 : 0;
        return n;
    }
} // namespace

TEST(zvaiTestMeshesTest, GridsWithHolesBlockedEdgesDataAndUserEdgesValidate)
{
    zvaiTest::GridOptions options;
    options.m_nx = 5;
    options.m_ny = 3;
    // A wall of holes down column 2 but its top cell, and the way round it blocked.
    options.m_holes = {2, 7};
    options.m_blocked = {{12, zvaiTest::SIDE_RIGHT}};
    options.m_faceDataStriding = 2;
    options.m_edgeDataStriding = 1;
    zvaiNavMesh mesh;
    const std::vector<int> faceOf = zvaiTest::buildGrid(mesh, options);
    EXPECT_EQ(13, mesh.getNumFaces());
    EXPECT_EQ(-1, faceOf[2]);
    EXPECT_EQ(11, faceOf[13]);
    EXPECT_EQ(faceOf[5] * 16 + 1, mesh.getFaceDataPtr(faceOf[5])[1]);
    EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(mesh, true));
    // The left part (columns 0, 1 and the top cell of column 2) no longer reaches the right part.
    EXPECT_EQ(7, count(reached(mesh, faceOf[0])));

    // A user edge from the bottom-left cell to the bottom-right one joins them again.
    const int f0 = faceOf[0];
    const int f4 = faceOf[4];
    const int user = zvaiTest::addUserEdgePair(mesh, f0, mesh.m_faces[f0].m_startEdgeIndex, f4,
                                               mesh.m_faces[f4].m_startEdgeIndex, 2.0f);
    EXPECT_EQ(user, mesh.m_faces[f0].m_startUserEdgeIndex);
    EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(mesh, true));
    EXPECT_EQ(13, count(reached(mesh, f0)));
}

TEST(zvaiTestMeshesTest, TwoSectionsJoinAcrossTheirBorderWhenLoaded)
{
    zvaiNavMesh* meshes[2] = {new zvaiNavMesh(), new zvaiNavMesh()};
    zvaiTest::buildTwoSections(*meshes[0], *meshes[1], 3);
    zvaiStreamingCollection collection;
    collection.setTree();
    zvaiNavMeshInstance* instances[2];
    for (int s = 0; s < 2; ++s)
    {
        EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(*meshes[s], true));
        instances[s] = new zvaiNavMeshInstance();
        instances[s]->init(meshes[s], zvUint32(20 + s));
        ASSERT_TRUE(collection.addInstance(instances[s], ZV_NULL).isSuccess());
        EXPECT_EQ(s, instances[s]->m_runtimeId);
    }
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(zvaiStreamingCollection::validateCollection(collection, true, true)) << capture.text();
    }
    collection.clear();
    for (int s = 0; s < 2; ++s)
    {
        instances[s]->removeReference();
        meshes[s]->removeReference();
    }
}

TEST(zvaiTestMeshesTest, ClimbingAndTwoStoreyMeshesAreConnectedThroughout)
{
    zvaiNavMesh climbing;
    zvaiTest::buildClimbingMesh(climbing, 3, 2);
    EXPECT_EQ(15, climbing.getNumFaces());
    EXPECT_TRUE(climbing.m_flags & zvaiNavMesh::MESH_CLIMBING);
    EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(climbing, true));
    EXPECT_EQ(15, count(reached(climbing, 0)));

    zvaiNavMesh storeys;
    zvaiTest::buildTwoStoreys(storeys);
    EXPECT_EQ(320, storeys.getNumFaces());
    EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(storeys, true));
    // From the lower floor's first face, up the ramp, over the landing and bridge, to every face.
    EXPECT_EQ(320, count(reached(storeys, 0)));
    // The upper floor lies right above the lower one.
    const zvaiNavMesh::Edge& lower = storeys.m_edges[storeys.m_faces[0].m_startEdgeIndex];
    const zvaiNavMesh::Edge& upper = storeys.m_edges[storeys.m_faces[144].m_startEdgeIndex];
    EXPECT_EQ(storeys.m_vertices[lower.m_a].getComponent(0), storeys.m_vertices[upper.m_a].getComponent(0));
    EXPECT_EQ(3.0f, storeys.m_vertices[upper.m_a].getComponent(2) - storeys.m_vertices[lower.m_a].getComponent(2));
}

TEST(zvaiTestMeshesTest, GraphsValidateAndTwoSectionsJoinWhenLoaded)
{
    zvaiDirectedGraphExplicitCost five;
    zvaiTest::buildFiveNodeGraph(five);
    EXPECT_EQ(5, five.getNumNodes());
    EXPECT_EQ(16, five.getNumEdges());
    EXPECT_TRUE(five.validate());

    zvaiDirectedGraphExplicitCost* graphs[2] = {new zvaiDirectedGraphExplicitCost(),
                                                new zvaiDirectedGraphExplicitCost()};
    zvaiTest::buildTwoSectionGraphs(*graphs[0], *graphs[1], 4, 30, 31);
    zvaiStreamingCollection collection;
    zvaiDirectedGraphInstance* instances[2];
    for (int g = 0; g < 2; ++g)
    {
        EXPECT_TRUE(graphs[g]->validate());
        instances[g] = new zvaiDirectedGraphInstance();
        instances[g]->init(graphs[g], zvUint32(30 + g));
        ASSERT_TRUE(collection.addGraph(instances[g]).isSuccess());
    }
    // Loading the second joins the two border nodes both ways through their streaming sets.
    EXPECT_EQ(1, instances[0]->getOwnedEdgeRun(3).m_numEdges);
    EXPECT_EQ(1, instances[1]->getOwnedEdgeRun(0).m_numEdges);
    const zvaiDirectedGraphExplicitCost::Edge& join =
        instances[0]->getEdge(instances[0]->getOwnedEdgeRun(3).m_startEdgeIndex);
    EXPECT_EQ(zvaiGetPackedKey(1, 0), join.m_target);
    EXPECT_TRUE(instances[0]->validate());
    EXPECT_TRUE(instances[1]->validate());
    collection.clear();
    for (int g = 0; g < 2; ++g)
    {
        instances[g]->removeReference();
        graphs[g]->removeReference();
    }
}
