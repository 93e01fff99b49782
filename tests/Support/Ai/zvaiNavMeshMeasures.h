#pragma once

// Measures of generated nav meshes for tests that compare drivers or scenes: total area, and the
// face a character standing at a point would be on.

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include <cmath>

namespace zvaiTest
{
    /// Sum of the faces' areas, each face measured in its own plane.
    inline double meshArea(const zvaiNavMesh& mesh)
    {
        double total = 0.0;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            zvVector4f n;
            total += zvaiNavMeshUtils::calcFaceNormal(mesh, f, n).getReal();
        }
        return total;
    }

    /// The face under or over p (a fan triangle of it contains p across z) within 0.2 along z, or -1.
    inline int faceAt(const zvaiNavMesh& mesh, const zvVector4f& p)
    {
        const double px = p.getComponent<0>(), py = p.getComponent<1>(), pz = p.getComponent<2>();
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            const zvVector4f& o = mesh.getVertex(mesh.getEdge(face.m_startEdgeIndex).m_a);
            for (int e = face.m_startEdgeIndex + 1; e + 1 < face.endEdgeIndex(); ++e)
            {
                const zvVector4f& q = mesh.getVertex(mesh.getEdge(e).m_a);
                const zvVector4f& r = mesh.getVertex(mesh.getEdge(e).m_b);
                const double ax = o.getComponent<0>(), ay = o.getComponent<1>();
                const double bx = q.getComponent<0>() - ax, by = q.getComponent<1>() - ay;
                const double cx = r.getComponent<0>() - ax, cy = r.getComponent<1>() - ay;
                const double det = bx * cy - by * cx;
                if (std::fabs(det) < 1e-12)
                    continue;
                const double u = ((px - ax) * cy - (py - ay) * cx) / det;
                const double w = (bx * (py - ay) - by * (px - ax)) / det;
                if (u < -1e-6 || w < -1e-6 || u + w > 1 + 1e-6)
                    continue;
                const double z = o.getComponent<2>() + u * (q.getComponent<2>() - o.getComponent<2>()) +
                                 w * (r.getComponent<2>() - o.getComponent<2>());
                if (std::fabs(z - pz) < 0.2)
                    return f;
            }
        }
        return -1;
    }

} // namespace zvaiTest
