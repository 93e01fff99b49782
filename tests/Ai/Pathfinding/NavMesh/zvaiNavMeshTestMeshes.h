#pragma once

// Small meshes for the nav-mesh tests: a grid of linked unit quads and
// single polygons.

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Math/Aabb/zvAabbUtil.h>

#include <vector>

namespace zvaiTest
{
    /// nx x ny unit quads in the xy plane at height z, wound anticlockwise
    /// seen from +z; face y * nx + x owns edges 4f .. 4f + 3 (bottom, right,
    /// top, left) and neighbours are linked both ways.
    inline void buildGrid(zvaiNavMesh& mesh, int nx, int ny, float z = 0.0f)
    {
        const int vx = nx + 1;
        for (int y = 0; y <= ny; ++y)
        {
            for (int x = 0; x <= nx; ++x)
            {
                mesh.m_vertices.pushBack(zvVector4f(float(x), float(y), z, 0.0f));
            }
        }
        mesh.expandFacesBy(nx * ny);
        mesh.expandEdgesBy(4 * nx * ny);
        for (int y = 0; y < ny; ++y)
        {
            for (int x = 0; x < nx; ++x)
            {
                const int f = y * nx + x;
                zvaiNavMesh::Face& face = mesh.m_faces[f];
                face = zvaiNavMesh::Face();
                face.m_startEdgeIndex = 4 * f;
                face.m_numEdges = 4;
                const int v[4] = {y * vx + x, y * vx + x + 1, (y + 1) * vx + x + 1, (y + 1) * vx + x};
                // Neighbour face and its edge across each side, or -1.
                const int nf[4] = {y > 0 ? f - nx : -1, x + 1 < nx ? f + 1 : -1, y + 1 < ny ? f + nx : -1,
                                   x > 0 ? f - 1 : -1};
                for (int k = 0; k < 4; ++k)
                {
                    zvaiNavMesh::Edge& e = mesh.m_edges[4 * f + k];
                    e.m_a = v[k];
                    e.m_b = v[(k + 1) % 4];
                    e.m_flags = zvaiNavMesh::EDGE_ORIGINAL;
                    e.m_paddingByte = 0;
                    e.m_userEdgeCost.setBits(0);
                    e.m_oppositeFace = nf[k] < 0 ? ZVAI_INVALID_PACKED_KEY : zvUint32(nf[k]);
                    e.m_oppositeEdge = nf[k] < 0 ? ZVAI_INVALID_PACKED_KEY : zvUint32(4 * nf[k] + (k + 2) % 4);
                }
            }
        }
        zvAabbUtil::calcAabbOfPoints(mesh.m_vertices.begin(), mesh.getNumVertices(), mesh.m_aabb);
    }

    /// One face whose own edges run around the corners in order, all boundary edges.
    inline int addPolygon(zvaiNavMesh& mesh, const std::vector<zvVector4f>& corners)
    {
        const int v0 = mesh.getNumVertices();
        const int e0 = mesh.getNumEdges();
        const int n = int(corners.size());
        for (const zvVector4f& c : corners)
        {
            mesh.m_vertices.pushBack(c);
        }
        zvaiNavMesh::Face* face = mesh.expandFacesBy(1);
        *face = zvaiNavMesh::Face();
        face->m_startEdgeIndex = e0;
        face->m_numEdges = zvInt16(n);
        zvaiNavMesh::Edge* edges = mesh.expandEdgesBy(n);
        for (int k = 0; k < n; ++k)
        {
            edges[k].m_a = v0 + k;
            edges[k].m_b = v0 + (k + 1) % n;
            edges[k].m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
            edges[k].m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
            edges[k].m_flags = zvaiNavMesh::EDGE_ORIGINAL;
            edges[k].m_paddingByte = 0;
            edges[k].m_userEdgeCost.setBits(0);
        }
        zvAabbUtil::calcAabbOfPoints(mesh.m_vertices.begin(), mesh.getNumVertices(), mesh.m_aabb);
        return mesh.getNumFaces() - 1;
    }
} // namespace zvaiTest
