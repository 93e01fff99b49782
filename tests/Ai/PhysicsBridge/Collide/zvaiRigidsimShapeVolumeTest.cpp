// A physics shape as an AI volume: its inside by the dispatcher's
// penetration test, its box, its geometry in volume space, and which shapes
// have an inside at all.

#include <Ai/PhysicsBridge/Collide/zvaiRigidsimShapeVolume.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/Error/zvWarnOnce.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/HeightField/Plane/zvpPlaneShape.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>
#include <Support/zvTestSupport.h>

#include <Common/Base/Container/BitField/zvBitField.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
    const char* const TRIANGLE_WARNING = "contains triangles";
    // This warning is matched by its id, so it can be counted and switched on again; the triangle
    // warning is matched by a piece of its text.
    const zvUint32 DISPATCHER_WARNING = 0x5B8E1D04;

    zvTransformf at(float x, float y, float z)
    {
        zvTransformf t;
        t.setIdentity();
        t.setTranslation(zvVector4f(x, y, z));
        return t;
    }

    // A unit square in the plane z = 0, made of two triangles that share the edge from vertex 1 to
    // vertex 2 and wind the same way. It is an open surface and so has no inside. The caller owns
    // the reference.
    zvpSimpleMeshShape* quadMesh()
    {
        zvpSimpleMeshShape* mesh = new zvpSimpleMeshShape(0.0f);
        mesh->m_vertices.pushBack(zvVector4f(0, 0, 0));
        mesh->m_vertices.pushBack(zvVector4f(1, 0, 0));
        mesh->m_vertices.pushBack(zvVector4f(0, 1, 0));
        mesh->m_vertices.pushBack(zvVector4f(1, 1, 0));
        mesh->m_triangles.pushBack({0, 1, 2, 0});
        mesh->m_triangles.pushBack({1, 3, 2, 0});
        return mesh;
    }

    class zvaiRigidsimShapeVolumeTest : public ::testing::Test
    {
    protected:
        // Runs before each test of the fixture, so no test depends on another having registered
        // the module first.
        void SetUp() override { zvModuleRegistration::registerModule(); }
    };
} // namespace

TEST_F(zvaiRigidsimShapeVolumeTest, ASphereMarksThePointsInsideItOnly)
{
    zvpSphereShape* sphere = new zvpSphereShape(1.0f);
    zvaiRigidsimShapeVolume* volume = new zvaiRigidsimShapeVolume(ZV_NULL, at(0, 0, 0), sphere);
    // Point 1 is the telling one: it lies within the sphere's box of -1 to 1, but at a distance of
    // about 1.13 from the centre, so a box check alone would mark it wrongly. Points 2 and 3 are
    // outside the box. Points 0 and 4 are inside the sphere, the last by only 0.01.
    const zvVector4f points[] = {zvVector4f(0.5f, 0, 0), zvVector4f(0.8f, 0.8f, 0), zvVector4f(2, 0, 0),
                                 zvVector4f(3, 0, 0), zvVector4f(0, 0, -0.99f)};
    // Bits of points outside the box keep what they held.
    zvBitField bits(5, 0);
    // Points 2 and 3 are both outside the box, but only bit 3 starts set. The loop below therefore
    // expects 0 for the one and 1 for the other.
    bits.set(3);
    zvTest::MessageCapture capture;
    // A warning given once stays off after its first report, and another test in the same process
    // may already have caused it. Switching it on here makes the count of one independent of the
    // order of the tests.
    zvError::getInstancePtr()->setEnabled(int(DISPATCHER_WARNING), true);
    volume->calcPointsInside(points, 5, bits);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bits.get(i), i == 0 || i == 3 || i == 4 ? 1 : 0) << i;
    EXPECT_EQ(capture.countId(DISPATCHER_WARNING), 1);
    ASSERT_NE(volume->m_dispatcher, ZV_NULL) << "a dispatcher is made";
    // The INVALID type has no agent of its own, so its entry shows what an unregistered pair looks
    // like. A different create function for box against sphere means that agents were registered
    // in the new dispatcher.
    EXPECT_NE(volume->m_dispatcher->getAgent2Funcs(zvcdShapeType::BOX, zvcdShapeType::SPHERE, false).m_createFunc,
              volume->m_dispatcher->getAgent2Funcs(zvcdShapeType::INVALID, zvcdShapeType::SPHERE, false).m_createFunc)
        << "with every agent";

    // A second volume without a dispatcher gets one too, without a second warning.
    zvaiRigidsimShapeVolume* other = new zvaiRigidsimShapeVolume(ZV_NULL, at(0, 0, 0), sphere);
    // Cleared so that bit 0 can't pass on the value left by the first volume.
    bits.assignAll(0);
    other->calcPointsInside(points, 1, bits);
    EXPECT_EQ(bits.get(0), 1);
    EXPECT_EQ(capture.countId(DISPATCHER_WARNING), 1);

    zvAabb box;
    volume->getAabb(box);
    EXPECT_FLOAT_EQ(box.m_max.getComponent(0), 1.0f);
    other->removeReference();
    volume->removeReference();
    sphere->removeReference();
}

TEST_F(zvaiRigidsimShapeVolumeTest, APlacedBoxWithManyPointsAndItsGeometry)
{
    // The convex radius rounds the box: its inside reaches 0.55 from the centre.
    zvpBoxShape* shape = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f, 0.0f), 0.05f);
    zvpCollisionDispatcher* dispatcher =
        new zvpCollisionDispatcher(&zvpNullAgent::createNullAgent, ZV_NULL);
    // A dispatcher passed in is used as it is, so its agents must be registered here; otherwise
    // the pairs would fall back to the null agent given above.
    zvpAgentRegisterUtil::registerAllAgents(dispatcher);
    zvaiRigidsimShapeVolume* volume = new zvaiRigidsimShapeVolume(dispatcher, at(10, 0, 0), shape);
    // 40 points along x across the box: bits past the first word are set too.
    zvVector4f points[40];
    for (int i = 0; i < 40; ++i)
    {
        // x runs from 9.01 to 10.96 in steps of 0.05. The extra 0.01 keeps the points off the
        // faces at 9.45 and 10.55, where rounding could decide the result: the first point inside
        // is 9.46 (i = 9) and the last is 10.51 (i = 30). The y and z values are well within the
        // box.
        points[i].set(9.0f + 0.05f * float(i) + 0.01f, 0.1f, -0.2f);
    }
    zvBitField bits(40, 0);
    zvTest::MessageCapture capture;
    volume->calcPointsInside(points, 40, bits);
    for (int i = 0; i < 40; ++i)
    {
        // The expected result needs x alone, since y and z are the same for all the points and
        // inside the box.
        const bool inside = std::abs(points[i].getComponent(0) - 10.0f) < 0.55f;
        const bool marked = bits.get(i) != 0;
        EXPECT_EQ(marked, inside) << i;
    }
    EXPECT_FALSE(capture.hasId(DISPATCHER_WARNING)) << "the given dispatcher is used";

    zvGeometry geometry;
    ASSERT_TRUE(volume->getGeometry(geometry).isSuccess());
    // A box has 8 corners, and its 6 faces give two triangles each.
    EXPECT_EQ(geometry.m_vertices.getSize(), 8);
    EXPECT_EQ(geometry.m_triangles.getSize(), 12);
    for (int i = 0; i < geometry.m_vertices.getSize(); ++i)
    {
        // The box display leaves the convex radius out.
        EXPECT_NEAR(std::abs(geometry.m_vertices[i].getComponent(0) - 10.0f), 0.5f, 1e-5f) << "in volume space";
    }
    // A second call appends to what is there: its corners name its own vertices.
    ASSERT_TRUE(volume->getGeometry(geometry).isSuccess());
    ASSERT_EQ(geometry.m_vertices.getSize(), 16);
    ASSERT_EQ(geometry.m_triangles.getSize(), 24);
    for (int t = 0; t < 12; ++t)
    {
        const zvGeometry::Triangle& a = geometry.m_triangles[t];
        const zvGeometry::Triangle& b = geometry.m_triangles[t + 12];
        // The second copy's vertices start at 8, so each of its corner indices must be moved up by
        // 8. Without that shift the new triangles would refer to the corners of the first copy.
        EXPECT_EQ(b.m_a, a.m_a + 8) << t;
        EXPECT_EQ(b.m_b, a.m_b + 8) << t;
        EXPECT_EQ(b.m_c, a.m_c + 8) << t;
    }
    // These are the cautious answers: false from a contains query and true from an overlap query
    // keep a caller from taking a region as wholly inside or wholly outside.
    EXPECT_FALSE(volume->containsTriangle(points[0], points[1], points[2]));
    EXPECT_FALSE(volume->containsAabb(zvAabb()));
    EXPECT_TRUE(volume->mayOverlapAabb(zvAabb()));
    volume->removeReference();
    dispatcher->removeReference();
    shape->removeReference();
}

TEST_F(zvaiRigidsimShapeVolumeTest, OnlyShapesWithAnInsideAreSolid)
{
    zvpBoxShape* box = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f, 0.0f), 0.0f);
    zvpSphereShape* sphere = new zvpSphereShape(1.0f);
    zvpCapsuleShape* capsule = new zvpCapsuleShape(zvVector4f(0, 0, 0), zvVector4f(0, 0, 1), 0.5f);
    // The fourth component is the sphere's radius.
    const zvVector4f spheres[] = {zvVector4f(0, 0, 0, 1.0f)};
    zvpMultiSphereShape* multi = new zvpMultiSphereShape(spheres, 1);
    zvpConvexTranslateShape* translated = new zvpConvexTranslateShape(box, zvVector4f(1, 0, 0));
    const zvpShape* boxes[] = {box, sphere};
    // A list is as solid as its children: this one holds a box and a sphere and counts as solid,
    // while the mixed list below holds the same box with a triangle and does not.
    zvpListShape* solidList = new zvpListShape(boxes, 2);
    zvpSimpleMeshShape* mesh = quadMesh();
    zvpTriangleShape* triangle = new zvpTriangleShape(0.0f);
    zvAabb aabb;
    aabb.m_min.set(-1, -1, -1);
    aabb.m_max.set(1, 1, 1);
    // A plane is given an extent box here, and it is expected to count as not solid, with the same
    // warning as the triangle shapes.
    zvpPlaneShape* plane = new zvpPlaneShape(zvVector4f(0, 0, 1, 0), aabb);
    const zvpShape* mixed[] = {box, triangle};
    zvpListShape* mixedList = new zvpListShape(mixed, 2);

    struct Case
    {
        const zvpShape* shape;
        bool solid;
    };
    const Case cases[] = {{box, true},   {sphere, true},  {capsule, true},   {multi, true},
                          {translated, true}, {solidList, true}, {mesh, false}, {triangle, false},
                          {plane, false}, {mixedList, false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(zvaiRigidsimShapeVolume::isSolid(c.shape), c.solid) << int(c.shape->getType());
        // A new capture for each case, made before the volume because the warning comes from the
        // constructor. Each of the four shapes that are not solid must warn by itself, so this
        // warning can't be one that is given only once.
        zvTest::MessageCapture capture;
        zvaiRigidsimShapeVolume* volume = new zvaiRigidsimShapeVolume(ZV_NULL, at(0, 0, 0), c.shape);
        EXPECT_EQ(capture.contains(TRIANGLE_WARNING), !c.solid) << int(c.shape->getType());
        volume->removeReference();
    }
    // The lists and the translated shape refer to other shapes, so they are released before the
    // ones they were built from. The casts give the braced list a single element type, which the
    // loop needs.
    for (const zvpShape* s : {static_cast<const zvpShape*>(mixedList), static_cast<const zvpShape*>(solidList),
                              static_cast<const zvpShape*>(translated), static_cast<const zvpShape*>(box),
                              static_cast<const zvpShape*>(sphere), static_cast<const zvpShape*>(capsule),
                              static_cast<const zvpShape*>(multi), static_cast<const zvpShape*>(mesh),
                              static_cast<const zvpShape*>(triangle), static_cast<const zvpShape*>(plane)})
    {
        s->removeReference();
    }
}

TEST_F(zvaiRigidsimShapeVolumeTest, AShapeTypePastTheTablesLeavesTheBitsAlone)
{
    zvpBoxShape* box = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f, 0.0f), 0.0f);
    zvaiRigidsimShapeVolume* volume = new zvaiRigidsimShapeVolume(ZV_NULL, at(0, 0, 0), box);
    // Changed only after the volume is built, because the constructor looks at the shape too. The
    // value 40 lies past the end of the dispatcher's tables, so looking up an agent with it would
    // read out of range.
    box->setType(zvcdShapeType::ShapeTypeEnum(40));
    // The centre of the box: with a valid type this point would be marked, so a clear bit 0 shows
    // that the test was skipped.
    const zvVector4f p(0, 0, 0);
    zvBitField bits(32, 0);
    // The last bit of the word is set beforehand, to show that the early exit neither clears nor
    // rewrites the field.
    bits.set(31);
    zvTest::MessageCapture capture;
    volume->calcPointsInside(&p, 1, bits);
    EXPECT_EQ(bits.get(0), 0);
    EXPECT_EQ(bits.get(31), 1);
    // The text is that of the failed condition. Its cast to unsigned makes a negative type fail as
    // well.
    EXPECT_TRUE(capture.contains("unsigned(typeA) < ZV_MAX_SHAPE_TYPE"));
    // The real type goes back before the releases, so that nothing that runs during clean-up sees
    // the value 40.
    box->setType(zvcdShapeType::BOX);
    volume->removeReference();
    box->removeReference();
}
