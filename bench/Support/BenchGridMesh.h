#pragma once

// A triangle mesh over a grid of quads with the heights of a function, and
// the kit's Tazu tree over it, for the mesh benchmarks.

#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuUtility.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>

#include <vector>

namespace zvBench
{
    /// sideX * sideZ quads of size cell from the origin, two triangles each.
    struct GridMesh
    {
        GridMesh(int sideX, int sideZ, zvReal cell, zvReal (*heightAt)(zvReal x, zvReal z))
        {
            const int vx = sideX + 1, vz = sideZ + 1;
            for (int z = 0; z < vz; ++z)
                for (int x = 0; x < vx; ++x)
                {
                    m_vertices.push_back(zvFloat32(x * cell));
                    m_vertices.push_back(zvFloat32(heightAt(x * cell, z * cell)));
                    m_vertices.push_back(zvFloat32(z * cell));
                }
            for (int z = 0; z < sideZ; ++z)
                for (int x = 0; x < sideX; ++x)
                {
                    const int a = z * vx + x, b = a + 1, c = a + vx, d = c + 1;
                    m_indices.insert(m_indices.end(), {a, c, b, b, c, d});
                }
        }
        int numTriangles() const { return int(m_indices.size() / 3); }
        int numVertices() const { return int(m_vertices.size() / 3); }

        std::vector<zvFloat32> m_vertices;
        std::vector<zvInt32> m_indices;
    };

    /// An extended mesh shape over a grid mesh (welding off: the bench child agents have no
    /// potential-contact side) and the Tazu tree over it.
    struct KitMeshTree
    {
        explicit KitMeshTree(const GridMesh& mesh)
        {
            m_shape = new zvpExtendedMeshShape(0.0f);
            zvpExtendedMeshShape::TrianglesSubpart part;
            part.m_numTriangleShapes = mesh.numTriangles();
            part.m_vertexBase = mesh.m_vertices.data();
            part.m_numVertices = mesh.numVertices();
            part.m_vertexStriding = zvUint16(3 * sizeof(zvFloat32));
            part.m_indexBase = mesh.m_indices.data();
            part.m_indexStriding = zvUint16(3 * sizeof(zvInt32));
            part.m_stridingType = zvpExtendedMeshShape::INDICES_INT32;
            m_shape->addTrianglesSubpart(part);
            m_shape->m_disableWelding = true;
            zvpTazuCompilerInput cin;
            m_code = zvpTazuUtility::buildTazuCode(m_shape->getContainer(), cin);
            m_tree = new zvpTazuBvTreeShape(m_shape, m_code);
        }
        ~KitMeshTree()
        {
            m_tree->removeReference();
            m_code->removeReference();
            m_shape->removeReference();
        }
        KitMeshTree(const KitMeshTree&) = delete;
        KitMeshTree& operator=(const KitMeshTree&) = delete;

        zvpExtendedMeshShape* m_shape;
        zvpTazuCode* m_code;
        zvpTazuBvTreeShape* m_tree;
    };
} // namespace zvBench
