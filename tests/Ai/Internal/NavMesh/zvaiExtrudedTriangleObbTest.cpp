#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <gtest/gtest.h>

namespace
{
    typedef zvaiNavMeshGenerationUtils U;

    zvVector4f v(float x, float y, float z)
    {
        zvVector4f r;
        r.set(x, y, z, 0.0f);
        return r;
    }

    void expectNear(const zvVector4f& want, const zvVector4f& got)
    {
        for (int i = 0; i < 3; i++)
        {
            EXPECT_NEAR(want.getComponent(i), got.getComponent(i), 1e-5f) << i;
        }
    }
} // namespace

TEST(zvaiExtrudedTriangleObb, BoxOfARightTriangle)
{
    U::ExtrudedTriangleObb box;
    U::ExtrudedTriangleObb::setFromTriangle(box, v(0, 0, 0), v(4, 0, 0), v(0, 3, 0), v(0, 0, 1), zvSimdReal(2.0f));
    expectNear(v(1.28f, 0.54f, 2), box.m_center);
    expectNear(v(0, 0, 1), box.m_axes[0]);
    expectNear(v(-0.8f, 0.6f, 0), box.m_axes[1]);
    expectNear(v(-0.6f, -0.8f, 0), box.m_axes[2]);
    const float m = 9.9999997e-05f;
    EXPECT_NEAR(2 + m, box.m_halfExtents.getComponent<0>(), 1e-6f);
    EXPECT_NEAR(2.5f + m, box.m_halfExtents.getComponent<1>(), 1e-6f);
    EXPECT_NEAR(1.2f + m, box.m_halfExtents.getComponent<2>(), 1e-6f);

    // The far face lies at z = 4 (within the margin), the triangle's plane at z = 0.
    EXPECT_TRUE(U::ExtrudedTriangleObb::overlapsTriangle(box, v(0.5f, 0.5f, 4), v(1.5f, 0.5f, 4), v(0.5f, 1.5f, 4)));
    EXPECT_FALSE(
        U::ExtrudedTriangleObb::overlapsTriangle(box, v(0.5f, 0.5f, 4.01f), v(1.5f, 0.5f, 4.01f), v(0.5f, 1.5f, 4.01f)));
    // A vertical wall through the box; one beyond the hypotenuse does not reach it.
    EXPECT_TRUE(U::ExtrudedTriangleObb::overlapsTriangle(box, v(1, -1, 1), v(1, 2, 1), v(1, 0.5f, 3)));
    EXPECT_FALSE(U::ExtrudedTriangleObb::overlapsTriangle(box, v(4, 3, -1), v(5, 3, 1), v(4, 4, 1)));
}

TEST(zvaiExtrudedTriangleObb, PointOnTriangleAndClosestPoint)
{
    const zvVector4f t0 = v(0, 0, 0), t1 = v(4, 0, 0), t2 = v(0, 3, 0);
    const zvSimdReal tol(0.01f);
    EXPECT_TRUE(U::isPointOnTriangle(t1, t0, v(0, 0, 0), t2, tol));     // a vertex
    EXPECT_TRUE(U::isPointOnTriangle(t1, t0, v(2, 0, 0.005f), t2, tol)); // on an edge, within the tolerance
    EXPECT_TRUE(U::isPointOnTriangle(t1, t0, v(1, 1, 0), t2, tol));
    EXPECT_FALSE(U::isPointOnTriangle(t1, t0, v(2, -0.001f, 0), t2, tol)); // just outside one edge
    EXPECT_FALSE(U::isPointOnTriangle(t1, t0, v(1, 1, 0.02f), t2, tol));   // off the plane
    // Degenerate (collinear) triangle: nothing lies on it.
    EXPECT_FALSE(U::isPointOnTriangle(v(2, 0, 0), t0, v(1, 0, 0), v(4, 0, 0), tol));
    EXPECT_FALSE(U::isPointOnTriangle(t0, t0, v(0, 0, 0), t0, tol));

    zvVector4f out;
    U::closestPointOnLine(v(5, 5, 5), v(1, 2, 3), v(1, 2, 3), out);
    expectNear(v(1, 2, 3), out);
    U::closestPointOnLine(v(5, 5, 0), v(0, 0, 0), v(1, 0, 0), out);
    expectNear(v(5, 0, 0), out); // not clamped
}
