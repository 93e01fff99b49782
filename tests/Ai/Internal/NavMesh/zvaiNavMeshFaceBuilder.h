#pragma once

// Faces over vertices already in a mesh, the way a welded triangulation
// leaves them before edge connection: every edge a boundary edge.

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>

#include <vector>

namespace zvaiTest
{
    inline int addFaceOn(zvaiNavMesh& mesh, const std::vector<int>& loop)
    {
        const int e0 = mesh.getNumEdges();
        const int n = int(loop.size());
        zvaiNavMesh::Face* face = mesh.expandFacesBy(1);
        *face = zvaiNavMesh::Face();
        face->m_startEdgeIndex = e0;
        face->m_numEdges = zvInt16(n);
        zvaiNavMesh::Edge* edges = mesh.expandEdgesBy(n);
        for (int k = 0; k < n; ++k)
        {
            edges[k] = zvaiNavMesh::Edge();
            edges[k].m_a = loop[size_t(k)];
            edges[k].m_b = loop[size_t((k + 1) % n)];
            edges[k].m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
            edges[k].m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
            edges[k].m_flags = zvaiNavMesh::EDGE_ORIGINAL;
        }
        return mesh.getNumFaces() - 1;
    }
} // namespace zvaiTest
