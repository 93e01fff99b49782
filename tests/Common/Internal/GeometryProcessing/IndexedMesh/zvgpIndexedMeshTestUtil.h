#pragma once

// Shared by the indexed-mesh tests: builds a mesh from corner triples.

#include <Common/Internal/GeometryProcessing/IndexedMesh/zvgpIndexedMesh.h>

#include <array>
#include <vector>

namespace zvgpIndexedMeshTest
{
    typedef zvgpIndexedMesh::Edge Edge;
    typedef zvgpIndexedMesh::Triangle Triangle;
    typedef zvgpIndexedMesh::Vertex Vertex;

    /// Triangle i gets id i, material 0 and no flags; rejected triangles give null entries.
    inline std::vector<Triangle*> append(zvgpIndexedMesh& mesh, const std::vector<std::array<int, 3>>& tris)
    {
        std::vector<Triangle*> out;
        for (size_t i = 0; i < tris.size(); i++)
        {
            out.push_back(mesh.appendTriangle(tris[i][0], tris[i][1], tris[i][2], int(i), 0, 0));
        }
        return out;
    }
} // namespace zvgpIndexedMeshTest
