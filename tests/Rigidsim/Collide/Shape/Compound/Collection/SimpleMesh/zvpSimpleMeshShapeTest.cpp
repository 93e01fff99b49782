/*
 * Tests a small triangle mesh whose vertex and triangle arrays are filled directly, with no build
 * step in between. One helper fills the arrays and another walks the shape keys, so a test can
 * compare the enumerated keys with the array positions. The checks follow a triangle from its
 * array entry to its key, its child shape and its ray hit, then cover bounds and welding words.
 */
#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>

#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // The w of each vertex equals its index, so an exact four-component comparison also shows that
    // w reaches the child triangle. The fourth number of a triangle is its welding word.
    void fill(zvpSimpleMeshShape& mesh, std::initializer_list<zvpSimpleMeshShape::Triangle> triangles)
    {
        mesh.m_vertices.pushBack(zvVector4f(0, 0, 0, 0));
        mesh.m_vertices.pushBack(zvVector4f(1, 0, 0, 1));
        mesh.m_vertices.pushBack(zvVector4f(0, 1, 0, 2));
        mesh.m_vertices.pushBack(zvVector4f(1, 1, 0, 3));
        for (const auto& t : triangles)
            mesh.m_triangles.pushBack(t);
    }

    std::vector<zvpShapeKey> keysOf(const zvpShapeContainer& c)
    {
        std::vector<zvpShapeKey> keys;
        for (zvpShapeKey k = c.getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = c.getNextKey(k))
            keys.push_back(k);
        return keys;
    }
} // namespace

TEST(zvpSimpleMeshShape, DegenerateAndBrokenTrianglesAreSkipped)
{
    zvpSimpleMeshShape mesh(0.1f);
    EXPECT_EQ(mesh.getType(), zvcdShapeType::TRIANGLE_COLLECTION);
    EXPECT_EQ(mesh.m_collectionType, zvpShapeCollection::COLLECTION_SIMPLE_MESH);
    fill(mesh, {{0, 1, 2, 5}, {0, 0, 1, 0}, {2, 3, 0, 0}});
    // Triangle 1 uses vertex 0 twice and drops out, yet triangle 2 keeps key 2: keys are array
    // positions, so gaps are not closed up.
    EXPECT_EQ(keysOf(mesh), (std::vector<zvpShapeKey>{0, 2}));
    EXPECT_EQ(mesh.getNumChildShapes(), 2);
    EXPECT_EQ(mesh.getCollisionFilterInfo(2), 0u);

    zvpShapeBufferStorage buffer;
    const zvpShape* child = mesh.getChildShape(0, buffer);
    ASSERT_EQ(child->getType(), zvcdShapeType::TRIANGLE);
    const zvpTriangleShape* tri = static_cast<const zvpTriangleShape*>(child);
    EXPECT_TRUE(tri->getVertex(2).allExactlyEqual<4>(zvVector4f(0, 1, 0, 2)));
    EXPECT_EQ(tri->getWeldingInfo(), 5);
    EXPECT_NEAR(tri->getRadius(), 0.1f, 1e-7f);

    // A corner past the vertices: reported, never enumerated or built.
    mesh.m_triangles.pushBack({0, 1, 9, 0});
    zvTest::MessageCapture cap;
    EXPECT_EQ(keysOf(mesh), (std::vector<zvpShapeKey>{0, 2}));
    // Key 3 names the triangle with the bad corner and key 4 lies past the array; both give null.
    EXPECT_EQ(mesh.getChildShape(3, buffer), nullptr);
    EXPECT_EQ(mesh.getChildShape(4, buffer), nullptr);
    EXPECT_TRUE(cap.contains("zvpShapeKey invalid"));

    zvpShapeRayCastOutput out;
    // At (0.2, 0.9) x + y is 1.1, outside triangle 0, but y exceeds x, which is inside triangle 2.
    EXPECT_TRUE(mesh.castRay(zvShapeTest::ray(zvVector4f(0.2f, 0.9f, 1), zvVector4f(0.2f, 0.9f, -1)), out));
    EXPECT_EQ(out.m_shapeKeys[0], 2u);
}

TEST(zvpSimpleMeshShape, AabbAndWelding)
{
    zvpSimpleMeshShape empty(0.1f);
    zvAabb box;
    empty.getAabb(zvTransformf::getIdentity(), 0.2f, box);
    // With no vertices the minimum stays at its huge start value, less radius 0.1 plus tolerance
    // 0.2.
    EXPECT_FLOAT_EQ(box.m_min.getComponent<0>(), ZV_REAL_MAX - 0.3f);
    EXPECT_EQ(empty.getFirstKey(), ZV_INVALID_SHAPE_KEY);

    zvpSimpleMeshShape mesh(0.1f);
    fill(mesh, {{0, 1, 2, 5}, {2, 3, 0, 6}});
    zvTransformf t;
    t.setIdentity();
    t.m_translation.set(0, 0, 3);
    mesh.getAabb(t, 0.2f, box);
    // The unit square moved to z = 3 grows by 0.3 on every side.
    EXPECT_TRUE(box.m_min.allEqual<3>(zvVector4f(-0.3f, -0.3f, 2.7f), zvSimdReal(1e-6f)));
    EXPECT_TRUE(box.m_max.allEqual<3>(zvVector4f(1.3f, 1.3f, 3.3f), zvSimdReal(1e-6f)));

    mesh.setWeldingInfo(1, 0x1111);
    EXPECT_EQ(mesh.m_triangles[1].m_weldingInfo, 0x1111);
    {
        zvTest::MessageCapture cap;
        mesh.setWeldingInfo(2, 0x2222);
        EXPECT_TRUE(cap.contains("zvpSimpleMeshShape does not have a triangle at index2"));
    }
    mesh.initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_NONE);
    EXPECT_EQ(mesh.m_triangles[0].m_weldingInfo, 0);
    EXPECT_EQ(mesh.m_triangles[1].m_weldingInfo, 0);
    mesh.initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_CLOCKWISE);
    zvpShapeBufferStorage buffer;
    // The welding type is kept by the mesh and handed to a child when it is built.
    EXPECT_EQ(static_cast<const zvpTriangleShape*>(mesh.getChildShape(0, buffer))->getWeldingType(),
              zvpWeldingUtility::WELDING_TYPE_CLOCKWISE);
}
