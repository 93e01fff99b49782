// Shapes turned into one triangle soup in their own space.

#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/HeightField/Plane/zvpPlaneShape.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Rigidsim/Utilities/Collide/ShapeUtils/ShapeConverter/zvpShapeConverter.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    zvAabb boundsOf(const zvGeometry& g)
    {
        zvAabb box;
        box.setEmpty();
        for (int i = 0; i < g.m_vertices.getSize(); ++i)
        {
            box.m_min.setMin(box.m_min, g.m_vertices[i]);
            box.m_max.setMax(box.m_max, g.m_vertices[i]);
        }
        return box;
    }
} // namespace

TEST(zvpShapeConverter, ShapesBecomeTrianglesInTheirOwnSpace)
{
    zvpBoxShape* box = new zvpBoxShape(zvVector4f(0.5f, 1.0f, 1.5f, 0.0f), 0.0f);
    zvpSphereShape* sphere = new zvpSphereShape(2.0f);
    zvpCapsuleShape* capsule = new zvpCapsuleShape(zvVector4f(0, 0, 0), zvVector4f(0, 0, 2), 0.5f);
    zvpCylinderShape* cylinder = new zvpCylinderShape(zvVector4f(0, 0, 0), zvVector4f(0, 0, 2), 0.5f);
    zvpConvexTranslateShape* moved = new zvpConvexTranslateShape(box, zvVector4f(10, 0, 0));
    const zvpShape* children[] = {box, moved};
    zvpListShape* list = new zvpListShape(children, 2);
    zvpSimpleMeshShape* mesh = new zvpSimpleMeshShape(0.0f);
    mesh->m_vertices.pushBack(zvVector4f(0, 0, 0));
    mesh->m_vertices.pushBack(zvVector4f(1, 0, 0));
    mesh->m_vertices.pushBack(zvVector4f(0, 1, 0));
    mesh->m_triangles.pushBack({0, 1, 2, 0});
    zvAabb aabb;
    aabb.m_min.set(-1, -2, -3);
    aabb.m_max.set(1, 2, 3);
    zvpPlaneShape* plane = new zvpPlaneShape(zvVector4f(0, 0, 1, 0), aabb);

    struct Case
    {
        const char* name;
        const zvpShape* shape;
        int vertices;
        int triangles;
        zvVector4f min, max;
    };
    const Case cases[] = {
        {"box", box, 8, 12, zvVector4f(-0.5f, -1, -1.5f), zvVector4f(0.5f, 1, 1.5f)},
        {"list with a translated box", list, 16, 24, zvVector4f(-0.5f, -1, -1.5f), zvVector4f(10.5f, 1, 1.5f)},
        {"mesh", mesh, 3, 1, zvVector4f(0, 0, 0), zvVector4f(1, 1, 0)},
        {"sphere", sphere, -1, -1, zvVector4f(-2, -2, -2), zvVector4f(2, 2, 2)},
        {"capsule", capsule, -1, -1, zvVector4f(-0.5f, -0.5f, -0.5f), zvVector4f(0.5f, 0.5f, 2.5f)},
        {"cylinder", cylinder, -1, -1, zvVector4f(-0.5f, -0.5f, 0), zvVector4f(0.5f, 0.5f, 2)},
    };
    for (const Case& c : cases)
    {
        zvTest::MessageCapture capture;
        zvGeometry* g = zvpShapeConverter::convertShapeToGeometry(c.shape);
        ASSERT_NE(g, ZV_NULL) << c.name;
        EXPECT_TRUE(g->isValid()) << c.name;
        if (c.vertices >= 0)
        {
            EXPECT_EQ(g->m_vertices.getSize(), c.vertices) << c.name;
            EXPECT_EQ(g->m_triangles.getSize(), c.triangles) << c.name;
        }
        else
        {
            EXPECT_GT(g->m_triangles.getSize(), 8) << c.name << " is tessellated";
        }
        const zvAabb b = boundsOf(*g);
        for (int k = 0; k < 3; ++k)
        {
            // Tessellated round shapes lie within their surface, a little short of it.
            const float tolerance = c.vertices >= 0 ? 1e-5f : 0.2f;
            EXPECT_NEAR(b.m_min.getComponent(k), c.min.getComponent(k), tolerance) << c.name << " " << k;
            EXPECT_NEAR(b.m_max.getComponent(k), c.max.getComponent(k), tolerance) << c.name << " " << k;
            EXPECT_GE(b.m_min.getComponent(k), c.min.getComponent(k) - 1e-5f) << c.name << " " << k;
            EXPECT_LE(b.m_max.getComponent(k), c.max.getComponent(k) + 1e-5f) << c.name << " " << k;
        }
        EXPECT_EQ(capture.text(), "") << c.name;
        g->removeReference();
    }

    // A plane gives its polygon inside its box.
    zvGeometry* g = zvpShapeConverter::convertShapeToGeometry(plane);
    ASSERT_NE(g, ZV_NULL);
    EXPECT_EQ(g->m_vertices.getSize(), 4);
    EXPECT_EQ(g->m_triangles.getSize(), 2);
    zvGeometry* copy = zvpShapeConverter::cloneGeometry(*g);
    EXPECT_EQ(copy->m_vertices.getSize(), g->m_vertices.getSize());
    copy->removeReference();
    g->removeReference();

    for (const zvpShape* s : {static_cast<const zvpShape*>(list), static_cast<const zvpShape*>(moved),
                              static_cast<const zvpShape*>(box), static_cast<const zvpShape*>(sphere),
                              static_cast<const zvpShape*>(capsule), static_cast<const zvpShape*>(cylinder),
                              static_cast<const zvpShape*>(mesh), static_cast<const zvpShape*>(plane)})
    {
        s->removeReference();
    }
}

TEST(zvpShapeConverter, AShapeWithNothingToShowGivesNull)
{
    zvArray<zvVector4f> planes;
    zvpConvexVerticesShape* empty = new zvpConvexVerticesShape(zvStridedVertices(ZV_NULL, 0, 16), planes, 0.0f);
    zvTest::MessageCapture capture;
    EXPECT_EQ(zvpShapeConverter::convertShapeToGeometry(empty), ZV_NULL);
    EXPECT_TRUE(capture.contains("Appending geometries failed."));
    EXPECT_EQ(zvpShapeConverter::convertShapeToGeometry(ZV_NULL), ZV_NULL);
    empty->removeReference();
}

TEST(zvpShapeConverter, DegenerateRoundShapesGiveTheirFlatDisplays)
{
    // Nothing is lost for a shape that has shrunk to a point or a line: its display's
    // triangles come out, flat, where the shape is.
    zvpSphereShape* sphere = new zvpSphereShape(0.0f);
    zvpCapsuleShape* capsule = new zvpCapsuleShape(zvVector4f(0, 0, 0), zvVector4f(0, 0, 2), 0.0f);
    zvpCylinderShape* cylinder = new zvpCylinderShape(zvVector4f(1, 2, 3), zvVector4f(1, 2, 3), 0.5f);
    for (const zvpShape* shape : {static_cast<const zvpShape*>(sphere), static_cast<const zvpShape*>(capsule),
                                  static_cast<const zvpShape*>(cylinder)})
    {
        zvTest::MessageCapture capture;
        zvGeometry* geometry = zvpShapeConverter::convertShapeToGeometry(shape);
        ASSERT_NE(geometry, ZV_NULL) << shape->getType();
        EXPECT_TRUE(geometry->isValid()) << shape->getType();
        EXPECT_GT(geometry->m_triangles.getSize(), 0) << shape->getType();
        EXPECT_FALSE(capture.contains("Appending geometries failed.")) << shape->getType();
        geometry->removeReference();
    }
    sphere->removeReference();
    capsule->removeReference();
    cylinder->removeReference();
}
