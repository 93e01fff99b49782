#pragma once

// Grids loaded as sections with their clearance caches set up, for the
// clearance, crossing and line-of-sight tests.

#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryTestWorld.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTraversalUtils.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>

#include <vector>

namespace zvaiTest
{
    inline zvVector4f at(float x, float y, float z = 0.0f)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    inline zvVector4f upZ()
    {
        return at(0.0f, 0.0f, 1.0f);
    }

    /// Cuts every link between face f of a grid mesh and its neighbours, from both sides.
    inline void unlinkFace(zvaiNavMesh& mesh, int f)
    {
        const zvaiNavMesh::Face& face = mesh.m_faces[f];
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            zvaiNavMesh::Edge& edge = mesh.m_edges[e];
            if (edge.hasOpposite())
            {
                zvaiNavMesh::Edge& back = mesh.m_edges[edge.getOppositeEdgeIndex()];
                back.m_oppositeEdge = back.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
                edge.m_oppositeEdge = edge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
            }
        }
    }

    /// An nx x ny grid whose faces of the given indices are holes (cut off from their neighbours).
    inline zvaiNavMesh* gridWithHoles(int nx, int ny, const std::vector<int>& holes)
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        buildGrid(*mesh, nx, ny);
        for (int f : holes)
        {
            unlinkFace(*mesh, f);
        }
        return mesh;
    }

    /// About one face in eight of an nx x ny grid, chosen by the seed.
    inline std::vector<int> randomHoles(int nx, int ny, zvUint32 seed)
    {
        zvPseudoRandomGenerator random{seed};
        std::vector<int> holes;
        for (int f = 0; f < nx * ny; ++f)
        {
            if (random.getRandChar(8) == 0)
            {
                holes.push_back(f);
            }
        }
        return holes;
    }

    inline bool isHole(const std::vector<int>& holes, int f)
    {
        for (int h : holes)
        {
            if (h == f)
            {
                return true;
            }
        }
        return false;
    }

    /// A query world whose sections have their clearance caches.
    struct ClearanceWorld : public QueryWorld
    {
        explicit ClearanceWorld(zvaiNavMesh* mesh) : QueryWorld(mesh) {}

        zvaiNavMeshInstance& add(const zvVector4f& offset = at(0.0f, 0.0f))
        {
            zvaiNavMeshInstance* instance = addSection(offset);
            instance->initClearanceCache();
            instance->resetVertexClearances();
            return *instance;
        }

        zvaiNavMeshInstance& section(int i) { return *m_sections[i]; }
    };
} // namespace zvaiTest
