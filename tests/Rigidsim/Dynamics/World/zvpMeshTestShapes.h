#pragma once

// Mesh shapes for the world tests: a flat grid of unit quads at y = 0 and
// the same grid under a Tazu tree, which runs its pairs through the
// one-to-n agent machine.

#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuUtility.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Support/zvTestSupport.h>

namespace zvTest
{
    /// A side x side grid of unit quads in the y = 0 plane, its corner at (x0, 0, z0).
    inline zvpSimpleMeshShape* makeGridMesh(int side, float x0 = 0.0f, float z0 = 0.0f)
    {
        zvpSimpleMeshShape* mesh = new zvpSimpleMeshShape(0.0f);
        for (int z = 0; z <= side; ++z)
            for (int x = 0; x <= side; ++x)
                mesh->m_vertices.pushBack(zvVector4f(x0 + zvReal(x), 0.0f, z0 + zvReal(z)));
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x)
            {
                const int a = z * (side + 1) + x, b = a + 1, c = a + side + 1, d = c + 1;
                mesh->m_triangles.pushBack({a, c, b, 0});
                mesh->m_triangles.pushBack({b, c, d, 0});
            }
        return mesh;
    }

    /// The grid under a Tazu tree; holds its one reference of the tree shape.
    class TazuGrid
    {
    public:
        explicit TazuGrid(int side, float x0 = 0.0f, float z0 = 0.0f) : m_mesh(makeGridMesh(side, x0, z0))
        {
            MessageCapture capture; // building the code warns that it is slow
            zvpTazuCompilerInput in;
            m_code = zvpTazuUtility::buildTazuCode(m_mesh->getContainer(), in);
            m_shape = new zvpTazuBvTreeShape(m_mesh, m_code);
        }
        ~TazuGrid()
        {
            m_shape->removeReference();
            m_code->removeReference();
            m_mesh->removeReference();
        }
        TazuGrid(const TazuGrid&) = delete;
        TazuGrid& operator=(const TazuGrid&) = delete;

        zvpSimpleMeshShape* m_mesh;
        zvpTazuCode* m_code;
        zvpTazuBvTreeShape* m_shape;
    };
} // namespace zvTest
