/*
 * Builds flat linked meshes from points and index loops, wraps a mesh in an instance, and measures
 * or validates that instance. Linking matches directed vertex pairs, so neighbouring loops must
 * share vertex indices and wind the same way round; equal positions alone do not connect them.
 */
#pragma once

// Meshes for the repair tests: faces over shared vertices, every pair of
// edges that run between the same two vertices in opposite directions linked.

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include <Common/Base/Math/Aabb/zvAabbUtil.h>

#include <Support/zvTestSupport.h>

#include "../zvaiNavMeshFaceBuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace zvaiRepairTest
{
    struct Point
    {
        float x, y;
    };

    /// Faces (loops of vertex indices) over the points at height 0, linked across shared sides.
    inline void buildLinkedMesh(zvaiNavMesh& mesh, const std::vector<Point>& points,
                                const std::vector<std::vector<int>>& loops)
    {
        // Points are appended in order, so on an empty mesh the indices in the loops are the
        // vertex indices.
        for (const Point& p : points)
        {
            mesh.m_vertices.pushBack(zvVector4f(p.x, p.y, 0.0f, 0.0f));
        }
        // Maps a directed side (start, end) to its edge and face. If two faces run along a side in
        // the same direction, the later one replaces the earlier.
        std::map<std::pair<int, int>, std::pair<int, int>> byEnds;
        for (const std::vector<int>& loop : loops)
        {
            const int e0 = mesh.getNumEdges();
            const int f = zvaiTest::addFaceOn(mesh, loop);
            for (int k = 0; k < int(loop.size()); k++)
            {
                zvaiNavMesh::Edge& e = mesh.m_edges[e0 + k];
                e.m_paddingByte = 0;
                e.m_userEdgeCost.setBits(0);
                byEnds[{e.m_a, e.m_b}] = {e0 + k, f};
            }
        }
        // Needs a pass of its own, since an edge's opposite may belong to a face added later. With
        // loops {0,1,4,3} and {1,2,5,4}, edge 1 runs 1 to 4; looking up (4, 1) finds edge 7 of
        // face 1.
        for (int e = 0; e < mesh.getNumEdges(); e++)
        {
            zvaiNavMesh::Edge& edge = mesh.m_edges[e];
            const auto it = byEnds.find({edge.m_b, edge.m_a});
            if (it != byEnds.end())
            {
                edge.m_oppositeEdge = zvUint32(it->second.first);
                edge.m_oppositeFace = zvUint32(it->second.second);
            }
        }
        zvAabbUtil::calcAabbOfPoints(mesh.m_vertices.begin(), mesh.getNumVertices(), mesh.m_aabb);
    }

    /// An instance of mesh with runtime id 0, the way the erosion's world holds it.
    struct InstanceOf
    {
        explicit InstanceOf(zvaiNavMesh* mesh) : m_mesh(mesh)
        {
            m_instance.init(m_mesh, 0, false);
            m_instance.setRuntimeId(0);
        }
        // Drops one reference, so the object takes over the one its creator held and the caller
        // must not release it again.
        ~InstanceOf() { m_mesh->removeReference(); }
        zvaiNavMesh* m_mesh;
        zvaiNavMeshInstance m_instance;
    };

    inline void expectValidInstance(const zvaiNavMeshInstance& instance)
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(zvaiNavMeshUtils::validateInstance(instance, false, false));
        EXPECT_EQ("", capture.text());
    }

    /// The visible faces' area in the xy plane.
    inline double visibleArea(const zvaiNavMeshInstance& instance)
    {
        double area = 0.0;
        for (int f = 0; f < instance.getNumFaces(); f++)
        {
            // Hidden faces must not count, or area that has been cut away would still appear in
            // the sum.
            if ((instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0)
            {
                continue;
            }
            const zvaiNavMesh::Face& face = instance.getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); e++)
            {
                const zvaiNavMesh::Edge& edge = instance.getEdge(e);
                const zvVector4f& a = instance.getVertexPositionLocal(edge.m_a);
                const zvVector4f& b = instance.getVertexPositionLocal(edge.m_b);
                // Shoelace sum over the face's closed loop. For the unit square the four sides
                // give 0, 0.5, 0.5 and 0, total 1. The result is signed: a clockwise face
                // subtracts its area. The casts make the products double, which limits rounding
                // when many faces are added.
                area += 0.5 * (double(a.getComponent<0>()) * b.getComponent<1>() -
                               double(b.getComponent<0>()) * a.getComponent<1>());
            }
        }
        return area;
    }
} // namespace zvaiRepairTest
