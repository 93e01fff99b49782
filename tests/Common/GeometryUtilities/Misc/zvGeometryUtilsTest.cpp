#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    void expectNear(const zvVector4f& v, float x, float y, float z)
    {
        EXPECT_NEAR(v.getComponent<0>(), x, 1e-5f);
        EXPECT_NEAR(v.getComponent<1>(), y, 1e-5f);
        EXPECT_NEAR(v.getComponent<2>(), z, 1e-5f);
    }
} // namespace

TEST(zvGeometryUtils, APlaneAlwaysLeavesFiveVerticesAndFourTriangles)
{
    zvGeometry g;
    for (int i = 0; i < 9; ++i)
        g.m_vertices.pushBack(zvVector4f(9, 9, 9));
    zvGeometryUtils::createPlaneGeometry(zvVector4f(0, 0, 1), zvVector4f(1, 0, 0), zvVector4f(0, 0, 5),
                                         zvVector4f(2, 3, 1), g);
    ASSERT_EQ(g.m_vertices.getSize(), 5);
    ASSERT_EQ(g.m_triangles.getSize(), 4);
    // p = (n x d) * e = (0, 3, 0), q = d * e = (2, 0, 0).
    expectNear(g.m_vertices[0], 2, 3, 5);
    expectNear(g.m_vertices[3], -2, -3, 5);
    expectNear(g.m_vertices[4], 0, 0, 5);
    EXPECT_EQ(g.m_triangles[0].m_a, 2);
    EXPECT_EQ(g.m_triangles[3].m_c, 1);
}

TEST(zvGeometryUtils, CylinderColumnsStartAtTheStartPoint)
{
    zvGeometry g;
    EXPECT_EQ(zvGeometryUtils::createCylinderGeometry(zvVector4f(2, 0, 0), zvVector4f(0, 0, 0), 1.0f, 3, 1, g), 8);
    ASSERT_EQ(g.m_triangles.getSize(), 12);
    expectNear(g.m_vertices[0], 0, 0, 0);
    expectNear(g.m_vertices[1], 2, 0, 0);
    // Along x the seed is the y axis: the first radial vector is normalise(x cross y) = z.
    expectNear(g.m_vertices[2], 0, 0, 1);
    expectNear(g.m_vertices[3], 2, 0, 1);
}

TEST(zvGeometryUtils, CapsulesPutPolesOnTheAxisAndTheLargerEndFar)
{
    zvGeometry g;
    zvGeometryUtils::createCapsuleGeometry(zvVector4f(0, 0, 0), zvVector4f(0, 0, 0), 0.5f, 2, 8,
                                           zvTransformf::getIdentity(), g);
    EXPECT_EQ(g.m_vertices.getSize(), 74);
    expectNear(g.m_vertices[0], 0, 0, 0.5f); // coinciding ends: identity frame

    zvGeometry t;
    zvGeometryUtils::createTaperedCapsuleGeometry(zvVector4f(0, 0, 4), zvVector4f(0, 0, 0), 0.5f, 1.0f, 1, 8,
                                                  zvTransformf::getIdentity(), t);
    // The second point has the larger radius and lies below: the far pole is under it.
    const float l = 4.0f + 1.1920929e-7f;
    expectNear(t.m_vertices[0], 0, 0, 2.0f - (l * 0.5f + 1.0f));
    expectNear(t.m_vertices[t.m_vertices.getSize() - 1], 0, 0, 2.0f + l * 0.5f + 0.5f);
    EXPECT_EQ(t.m_triangles.getSize(), 8 + 2 * 8 * (2 * 4 + 1 - 2) + 8);
}
