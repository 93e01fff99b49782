#include <Common/Visualize/Shape/zvDisplayShapes.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    void expectNear(const zvVector4f& v, float x, float y, float z, float tol = 1e-5f)
    {
        EXPECT_NEAR(v.getComponent<0>(), x, tol);
        EXPECT_NEAR(v.getComponent<1>(), y, tol);
        EXPECT_NEAR(v.getComponent<2>(), z, tol);
    }

    struct Outline
    {
        zvArray<zvVector4f> m_lines;
        ~Outline() { m_lines.clearAndDeallocate(); }
        int of(zvDisplayGeometry& g)
        {
            g.getWireframeGeometry(m_lines, zvArray<zvVector4f>::getAllocator());
            return m_lines.getSize();
        }
    };

    float length3(const zvVector4f& v)
    {
        const float x = v.getComponent<0>(), y = v.getComponent<1>(), z = v.getComponent<2>();
        return std::sqrt(x * x + y * y + z * z);
    }
} // namespace

TEST(zvDisplayShapes, SphereRefinesTheIcosahedronWithoutSharingMidpoints)
{
    for (int depth : {0, 1})
    {
        zvDisplaySphere sphere(zvVector4f(5, 6, 7, 2), depth);
        expectNear(sphere.getTransform().getTranslation(), 5, 6, 7);
        sphere.buildGeometry();
        const zvGeometry& g = *sphere.getGeometry();
        EXPECT_EQ(g.m_vertices.getSize(), depth == 0 ? 12 : 72);
        EXPECT_EQ(g.m_triangles.getSize(), depth == 0 ? 20 : 80);
        for (const zvVector4f& v : g.m_vertices)
            EXPECT_NEAR(length3(v), 2.0f, 1e-5f);
    }
    zvDisplaySphere sphere(zvVector4f(0, 0, 0, 2), 0);
    Outline o;
    EXPECT_EQ(o.of(sphere), 60);
}

TEST(zvDisplayShapes, SphereDepthFromOutsideIsClampedForBuildingOnly)
{
    zvTest::MessageCapture capture;
    zvDisplaySphere sphere(zvVector4f(0, 0, 0, 1), 15);
    sphere.buildGeometry();
    EXPECT_EQ(sphere.getDepth(), 15);
    EXPECT_EQ(sphere.getGeometry()->m_triangles.getSize(), 20 * 65536);
    EXPECT_EQ(capture.lines().size(), 1u);
}

TEST(zvDisplayShapes, BoxAndAabbBuildTheTabledCornersAndOutlines)
{
    zvDisplayBox box(zvVector4f(1, 2, 3));
    box.buildGeometry();
    expectNear(box.getGeometry()->m_vertices[0], -1, 2, 3);
    EXPECT_EQ(box.getGeometry()->m_triangles.getSize(), 12);
    Outline bo;
    ASSERT_EQ(bo.of(box), 24);
    expectNear(bo.m_lines[0], 1, 2, 3);
    expectNear(bo.m_lines[1], -1, 2, 3);

    zvDisplayAABB aabb(zvVector4f(0, 0, 0), zvVector4f(1, 1, 1));
    aabb.buildGeometry();
    expectNear(aabb.getGeometry()->m_vertices[2], 1, 0, 1);
    Outline ao;
    for (int i = 0; i < 5; ++i)
        ao.m_lines.pushBack(zvVector4f(9, 9, 9));
    ASSERT_EQ(ao.of(aabb), 24);
    expectNear(ao.m_lines[0], 0, 0, 0);
    expectNear(ao.m_lines[1], 0, 1, 0);
}

TEST(zvDisplayShapes, ConeAndSemicircleFollowTheirSegments)
{
    zvDisplayCone cone(0.5f, 2.0f, 4, zvVector4f(0, 0, 1), zvVector4f(0, 0, 0));
    cone.buildGeometry();
    const zvGeometry& cg = *cone.getGeometry();
    ASSERT_EQ(cg.m_vertices.getSize(), 5);
    expectNear(cg.m_vertices[4], 0, 0, 0);
    ASSERT_EQ(cg.m_triangles.getSize(), 4);
    EXPECT_EQ(cg.m_triangles[3].m_a, 4);
    EXPECT_EQ(cg.m_triangles[3].m_b, 0);
    EXPECT_EQ(cg.m_triangles[3].m_c, 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(length3(cg.m_vertices[i]), 2.0f, 1e-5f);
    Outline co;
    EXPECT_EQ(co.of(cone), 16);

    const float pi = 3.14159265f;
    zvDisplaySemiCircle arc(zvVector4f(0, 0, 0), zvVector4f(0, 0, 1), zvVector4f(1, 0, 0), 0.0f, pi, 1.0f, 4);
    arc.buildGeometry();
    const zvGeometry& ag = *arc.getGeometry();
    ASSERT_EQ(ag.m_vertices.getSize(), 7);
    EXPECT_EQ(ag.m_triangles.getSize(), 4);
    expectNear(ag.m_vertices[5], std::cos(1.25f * pi), std::sin(1.25f * pi), 0);
    expectNear(ag.m_vertices[6], 0, 0, 0);
    Outline so;
    EXPECT_EQ(so.of(arc), 8);

    zvDisplayCone none(0.5f, 1.0f, 0, zvVector4f(0, 0, 1), zvVector4f(0, 0, 0));
    none.buildGeometry();
    EXPECT_EQ(none.getGeometry()->m_vertices.getSize(), 0);
}

TEST(zvDisplayShapes, ConvexOutlinesEachTriangleAndWireframeAppends)
{
    zvGeometry* g = new zvGeometry();
    g->m_vertices.pushBack(zvVector4f(0, 0, 0));
    g->m_vertices.pushBack(zvVector4f(1, 0, 0));
    g->m_vertices.pushBack(zvVector4f(0, 1, 0));
    zvGeometry::Triangle t;
    t.set(0, 1, 2);
    g->m_triangles.pushBack(t);
    zvDisplayConvex convex(g);
    Outline o;
    ASSERT_EQ(o.of(convex), 6);
    expectNear(o.m_lines[1], 1, 0, 0);
    expectNear(o.m_lines[3], 0, 1, 0);
    expectNear(o.m_lines[4], 1, 0, 0);

    zvDisplayWireframe wire;
    wire.m_lines.pushBack(zvVector4f(7, 7, 7));
    wire.m_lines.pushBack(zvVector4f(8, 8, 8));
    ASSERT_EQ(o.of(wire), 8);
    expectNear(o.m_lines[7], 8, 8, 8);

    zvDisplayCylinder cylinder(zvVector4f(0, 0, 0), zvVector4f(0, 0, 1), 1.0f, 6, 1);
    zvDisplayTaperedCapsule tapered(zvVector4f(0, 0, 0), zvVector4f(0, 0, 1), 1.0f, 0.5f, 6, 1);
    EXPECT_EQ(o.of(cylinder), 8);
    EXPECT_EQ(o.of(tapered), 8);
}

TEST(zvDisplayShapes, PlaneAndCapsulesBuildThroughTheGeometryUtilities)
{
    zvDisplayPlane plane(zvVector4f(0, 0, 1), zvVector4f(1, 0, 0), zvVector4f(0, 0, 0), zvVector4f(2, 2, 2));
    plane.buildGeometry();
    EXPECT_EQ(plane.getGeometry()->m_vertices.getSize(), 5);
    Outline po;
    EXPECT_EQ(po.of(plane), 12);

    zvTest::MessageCapture capture;
    zvDisplayCapsule capsule(zvVector4f(0, 0, 0), zvVector4f(0, 0, 2), 0.5f, 8, 2);
    capsule.buildGeometry();
    EXPECT_EQ(capsule.getGeometry()->m_vertices.getSize(), 74);
    EXPECT_EQ(capsule.getGeometry()->m_triangles.getSize(), 144);
    EXPECT_FALSE(capture.contains("Already built"));
    capsule.buildGeometry();
    EXPECT_TRUE(capture.contains("Already built"));
    EXPECT_EQ(capsule.getGeometry()->m_vertices.getSize(), 74);
    Outline co;
    EXPECT_GT(co.of(capsule), 0);

    zvDisplayCylinder cylinder(zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), 1.0f, 3, 1);
    cylinder.buildGeometry();
    EXPECT_EQ(cylinder.getGeometry()->m_vertices.getSize(), 8);
    EXPECT_EQ(cylinder.getGeometry()->m_triangles.getSize(), 12);
}

TEST(zvDisplayShapes, WorldSpaceShapesAssertOnATransformAndStillSetIt)
{
    zvTransformf t;
    t.setIdentity();
    t.setTranslation(zvVector4f(1, 2, 3));
    zvDisplayAABB aabb;
    zvDisplayCone cone;
    zvDisplaySemiCircle arc;
    zvDisplayPlane plane;
    zvDisplayBox box;
    zvDisplayGeometry* const worldSpace[] = {&aabb, &cone, &arc, &plane};
    for (zvDisplayGeometry* g : worldSpace)
    {
        zvTest::MessageCapture capture;
        g->setTransform(t);
        EXPECT_TRUE(capture.contains("This display shape does not permit a non-identity transform.")) << g->getType();
        EXPECT_TRUE(capture.hasId(0xB37AE889)) << g->getType();
        expectNear(g->getTransform().getTranslation(), 1, 2, 3);
        zvTest::MessageCapture again;
        g->setTranslation(zvVector4f(4, 5, 6));
        EXPECT_TRUE(again.hasId(0xB37AE889)) << g->getType();
        expectNear(g->getTransform().getTranslation(), 4, 5, 6);
    }
    zvTest::MessageCapture capture;
    box.setTransform(t);
    box.setTranslation(zvVector4f(4, 5, 6));
    EXPECT_TRUE(capture.lines().empty());
    expectNear(box.getTransform().getTranslation(), 4, 5, 6);
}
