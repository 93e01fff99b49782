#pragma once

// The split-generation tests' scene (a floor with boxes on and beside the
// borders of a 2 x 2 split) and their bit-for-bit comparisons.

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>

#include "zvaiNavMeshGenerationScenes.h"

#include <cstring>

namespace zvaiSplitTest
{
    inline void addFloorWithBoxes(zvGeometry& g)
    {
        using namespace zvaiGenerationScenes;
        addFloor(g, 0, 0, 40, 40, 0);
        addBox(g, 5, 5, 0, 9, 9, 2.0f);
        addBox(g, 18, 25, 0, 23, 29, 2.0f);
        addBox(g, 28, 12, 0, 32, 22, 2.0f);
    }

    template <typename T> bool sameArray(const zvArray<T>& a, const zvArray<T>& b)
    {
        return a.getSize() == b.getSize() && std::memcmp(a.begin(), b.begin(), sizeof(T) * size_t(a.getSize())) == 0;
    }

    /// Faces, edges, vertices, face and edge data.
    inline bool sameMesh(const zvaiNavMesh& a, const zvaiNavMesh& b)
    {
        return sameArray(a.m_faces, b.m_faces) && sameArray(a.m_edges, b.m_edges) &&
               sameArray(a.m_vertices, b.m_vertices) && sameArray(a.m_edgeData, b.m_edgeData) &&
               sameArray(a.m_faceData, b.m_faceData);
    }

    inline bool sameGraph(const zvaiDirectedGraphExplicitCost& a, const zvaiDirectedGraphExplicitCost& b)
    {
        return sameArray(a.m_positions, b.m_positions) && sameArray(a.m_nodes, b.m_nodes) &&
               sameArray(a.m_edges, b.m_edges);
    }
} // namespace zvaiSplitTest
