#pragma once

// Meshes, soups and whole-mesh checks shared by the processing-mesh tests.

#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMesh.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zvgpMeshTest
{
    typedef zvgpMesh::Vertex Vertex;
    typedef zvgpMesh::Triangle Triangle;
    typedef zvgpMesh::Edge Edge;

    /// A mesh held by its reference.
    struct MeshRef
    {
        MeshRef() : m_mesh(new zvgpMesh()) {}
        explicit MeshRef(zvgpMesh* m) : m_mesh(m) {}
        ~MeshRef() { m_mesh->removeReference(); }
        zvgpMesh* operator->() const { return m_mesh; }
        zvgpMesh& operator*() const { return *m_mesh; }
        zvgpMesh* m_mesh;
    };

    struct Soup
    {
        Soup() : m_geometry(new zvGeometry()) {}
        ~Soup() { m_geometry->removeReference(); }
        int vertex(float x, float y, float z, float w = 0.0f)
        {
            m_geometry->m_vertices.pushBack(zvVector4f(x, y, z, w));
            return m_geometry->m_vertices.getSize() - 1;
        }
        void triangle(int a, int b, int c, int material = 0)
        {
            zvGeometry::Triangle t;
            t.set(a, b, c, material);
            m_geometry->m_triangles.pushBack(t);
        }
        /// An axis-aligned box with outward windings, two triangles per face;
        /// face f carries material materialBase + f.
        void box(float x0, float y0, float z0, float x1, float y1, float z1, int materialBase = 0)
        {
            const int b = m_geometry->m_vertices.getSize();
            for (int i = 0; i < 8; i++)
            {
                vertex(i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0);
            }
            const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                     {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
            for (int f = 0; f < 6; f++)
            {
                triangle(b + faces[f][0], b + faces[f][1], b + faces[f][2], materialBase + f);
                triangle(b + faces[f][0], b + faces[f][2], b + faces[f][3], materialBase + f);
            }
        }
        zvGeometry* m_geometry;
    };

    inline zvTransformf identity()
    {
        zvTransformf t;
        t.setIdentity();
        return t;
    }

    inline void append(zvgpMesh& mesh, const Soup& soup, bool flip = false, bool removeInvalid = false)
    {
        mesh.appendGeometry(*soup.m_geometry, identity(), -1, flip, removeInvalid);
    }

    inline int countNakedEdges(const zvgpMesh& mesh)
    {
        int n = 0;
        for (Triangle* t = mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int i = 0; i < 3; i++)
            {
                n += t->links[i] < 4 ? 1 : 0;
            }
        }
        return n;
    }

    inline std::vector<const Vertex*> vertexList(const zvgpMesh& mesh)
    {
        std::vector<const Vertex*> out;
        for (const Vertex* v = mesh.m_vertices.getFirst(); v; v = v->next)
        {
            out.push_back(v);
        }
        return out;
    }

    /// Every bound link points at a twin that runs the other way and points back.
    inline void expectConsistentLinks(const zvgpMesh& mesh)
    {
        for (Triangle* t = mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int i = 0; i < 3; i++)
            {
                const Edge e(t, i);
                if (e.isNaked())
                {
                    continue;
                }
                const Edge twin = e.link();
                EXPECT_EQ(twin.start(), e.end());
                EXPECT_EQ(twin.end(), e.start());
                EXPECT_TRUE(twin.link() == e);
            }
        }
    }
} // namespace zvgpMeshTest

namespace zvgpMeshTest
{
    /// Lattice point (x, y, z) of an n-grid mapped onto [-h, h]^3, optionally pushed onto the sphere of radius h.
    inline zvVector4f latticePoint(int x, int y, int z, int n, float h, bool sphere)
    {
        zvVector4f p(h * (2.0f * float(x) / float(n) - 1.0f), h * (2.0f * float(y) / float(n) - 1.0f),
                     h * (2.0f * float(z) / float(n) - 1.0f), 0.0f);
        if (sphere)
        {
            const float l = std::sqrt(p.lengthSquared<3>().getReal());
            p.mul(zvSimdReal(h / l));
        }
        return p;
    }

    /// A closed box (or, with sphere, a ball) of n x n quads per face, wound outwards;
    /// skip(face, i, j) leaves quads out.
    template <typename SKIP> void subdividedBox(Soup& soup, int n, float h, bool sphere, SKIP&& skip)
    {
        // Origin and the two axes of each face, u x v outwards.
        const int faces[6][3][3] = {
            {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
            {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        };
        for (int f = 0; f < 6; f++)
        {
            const int* o = faces[f][0];
            const int* u = faces[f][1];
            const int* v = faces[f][2];
            const auto corner = [&](int i, int j)
            {
                int c[3];
                for (int k = 0; k < 3; k++)
                {
                    c[k] = o[k] * n + u[k] * i + v[k] * j;
                }
                const zvVector4f p = latticePoint(c[0], c[1], c[2], n, h, sphere);
                return soup.vertex(p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>());
            };
            for (int i = 0; i < n; i++)
            {
                for (int j = 0; j < n; j++)
                {
                    if (skip(f, i, j))
                    {
                        continue;
                    }
                    const int a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1), d = corner(i, j + 1);
                    soup.triangle(a, b, c);
                    soup.triangle(a, c, d);
                }
            }
        }
    }

    inline void subdividedBox(Soup& soup, int n, float h, bool sphere = false)
    {
        subdividedBox(soup, n, h, sphere, [](int, int, int) { return false; });
    }

    /// A flat n x m grid of unit quads in z = 0 facing +z; skip(i, j) leaves quads out.
    template <typename SKIP> void flatGrid(Soup& soup, int n, int m, SKIP&& skip)
    {
        for (int i = 0; i < n; i++)
        {
            for (int j = 0; j < m; j++)
            {
                if (skip(i, j))
                {
                    continue;
                }
                const float x = float(i), y = float(j);
                const int a = soup.vertex(x, y, 0), b = soup.vertex(x + 1, y, 0), c = soup.vertex(x + 1, y + 1, 0),
                          d = soup.vertex(x, y + 1, 0);
                soup.triangle(a, b, c);
                soup.triangle(a, c, d);
            }
        }
    }

    /// Twice the area of the triangle.
    inline float crossLength(const zvgpMesh::Triangle* t)
    {
        zvVector4f ab, ac, n;
        ab.setSub(t->vertices[1]->m_position, t->vertices[0]->m_position);
        ac.setSub(t->vertices[2]->m_position, t->vertices[0]->m_position);
        n.setCross(ab, ac);
        return std::sqrt(n.lengthSquared<3>().getReal());
    }
} // namespace zvgpMeshTest
