// Shapes described as display objects: primitives, wrappers, containers,
// instances, user builders and the shared triangle display.

#include <Common/Base/Math/QsTransform/zvQsTransformf.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/StorageExtendedMesh/zvpStorageExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/CompressedMesh/zvpCompressedMeshShape.h>
#include <Rigidsim/Collide/Shape/HeightField/Plane/zvpPlaneShape.h>
#include <Rigidsim/Collide/Shape/HeightField/zvpHeightFieldTestUtil.h>
#include <Rigidsim/Collide/Shape/Misc/Bv/zvpBvShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiRay/zvpMultiRayShape.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape.h>
#include <Rigidsim/Utilities/VisualDebugger/Viewer/zvpShapeDisplayBuilder.h>
#include <Support/zvTestProgramStartup.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    /// A shape of any type with a fixed box: stands for the types without a display of their own.
    class TypedBoxShape : public zvpShape
    {
    public:
        // The type is handed to the base unchecked, so a shape can claim to be a height field
        // without being one.
        TypedBoxShape(zvcdShapeType::ShapeTypeEnum type, const zvVector4f& mn, const zvVector4f& mx)
            : zvpShape(type), m_box(mn, mx)
        {
        }
        // The transform is ignored and the stored box returned as it is. Any shift seen in the
        // displays must therefore come from the builder's own placement.
        void getAabb(const zvTransformf&, zvReal, zvAabb& out) const override { out = m_box; }
        zvAabb m_box;
    };

    /// Display objects of one build, released at the end.
    struct Displays
    {
        // The list holds one reference to each display, so a display taken out of it must not be
        // released again by the test.
        ~Displays()
        {
            for (zvDisplayGeometry* g : list)
            {
                g->removeReference();
            }
        }
        zvDisplayGeometry* operator[](int i) const { return list[i]; }
        int size() const { return list.getSize(); }
        zvArray<zvDisplayGeometry*> list;
    };

    void build(const zvpShape* shape, Displays& out)
    {
        // The extra parentheses around the argument matter: without them the line would declare a
        // function instead of creating a builder.
        zvpShapeDisplayBuilder builder((zvpShapeDisplayBuilder::zvpShapeDisplayBuilderEnvironment()));
        builder.buildDisplayGeometries(shape, out.list);
    }

    void buildScaled(const zvpShape* shape, const zvVector4f& scale, Displays& out)
    {
        zvpShapeDisplayBuilder builder((zvpShapeDisplayBuilder::zvpShapeDisplayBuilderEnvironment()));
        // Uses the lower-level entry, which takes a start transform and an optional scale. The
        // scale goes in by pointer, and leaving it out means that there is none.
        builder.buildShapeDisplay(shape, zvTransformf::getIdentity(), out.list, &scale);
    }

    // Compares x, y and z within 1e-5 and leaves the fourth component alone.
    void expectVector(const zvVector4f& v, float x, float y, float z, const char* what)
    {
        EXPECT_NEAR(v.getComponent<0>(), x, 1e-5f) << what;
        EXPECT_NEAR(v.getComponent<1>(), y, 1e-5f) << what;
        EXPECT_NEAR(v.getComponent<2>(), z, 1e-5f) << what;
    }

    zvTransformf translation(float x, float y, float z)
    {
        zvTransformf t;
        t.setIdentity();
        t.setTranslation(zvVector4f(x, y, z, 0));
        return t;
    }

    /// A quarter turn about z: maps x to y, so a wrong composition order shows.
    zvTransformf quarterTurnAboutZ(const zvVector4f& translation)
    {
        zvQuaternionf q;
        q.setAxisAngle(zvVector4f(0, 0, 1, 0), zvReal(0.5 * 3.14159265358979));
        zvTransformf t;
        t.setRotation(q);
        t.setTranslation(translation);
        return t;
    }

    // Triangle geometry is expected under the convex display type. A wrong type is reported but
    // does not stop the test, so callers still get the geometry.
    const zvGeometry& trianglesOf(const Displays& d, int i)
    {
        EXPECT_EQ(d[i]->getType(), ZV_DISPLAY_CONVEX);
        return *d[i]->getGeometry();
    }
} // namespace

// Covers the sphere, capsule and box, a scale that a wrapper cannot pass on, and a convex shape
// without vertices. Each display is checked for both its size and its place, since these reach it
// by different paths.
TEST(zvpShapeDisplayBuilder, PrimitivesTakeTheAccumulatedTransformAndTheirScale)
{
    zvpSphereShape* sphere = new zvpSphereShape(1.0f);
    zvpTransformShape* moved = new zvpTransformShape(sphere, translation(0, 5, 0));
    {
        Displays d;
        build(moved, d);
        ASSERT_EQ(d.size(), 1);
        ASSERT_EQ(d[0]->getType(), ZV_DISPLAY_SPHERE);
        const zvDisplaySphere* s = static_cast<const zvDisplaySphere*>(d[0]);
        EXPECT_FLOAT_EQ(s->getSphere().getComponent<3>(), 1.0f);
        EXPECT_EQ(s->getDepth(), 2);
        expectVector(s->getTransform().getTranslation(), 0, 5, 0, "sphere placed by the transform shape");
    }

    zvpCapsuleShape* capsule = new zvpCapsuleShape(zvVector4f(0, 0, -1), zvVector4f(0, 1, 1), 0.25f);
    // The second scale is uneven. The capsule still doubles throughout: its end (0, 1, 1) becomes
    // (0, 2, 2), not (0, 3, 2), and the radius goes from 0.25 to 0.5.
    for (const zvVector4f& scale : {zvVector4f(2, 2, 2), zvVector4f(2, 3, 2)})
    {
        zvTest::MessageCapture capture;
        Displays d;
        buildScaled(capsule, scale, d);
        ASSERT_EQ(d.size(), 1);
        const zvDisplayCapsule* c = static_cast<const zvDisplayCapsule*>(d[0]);
        expectVector(c->getStart(), 0, 0, -2, "capsule start doubled");
        expectVector(c->getEnd(), 0, 2, 2, "capsule end doubled");
        EXPECT_FLOAT_EQ(c->getRadius(), 0.5f);
        EXPECT_EQ(c->getNumSides(), 6);
        // The report must appear for the uneven scale and stay away for the even one, so one line
        // checks both passes of the loop.
        EXPECT_EQ(capture.hasId(0x39D9A3A3), scale.getComponent<1>() != 2.0f);
    }

    zvpBoxShape* box = new zvpBoxShape(zvVector4f(1, 2, 3, 0), 0.1f);
    {
        Displays d;
        // A mirrored axis must not give a negative size: half extents (1, 2, 3) under (-2, 1, 1)
        // become (2, 2, 3). The box's radius of 0.1 is not added.
        buildScaled(box, zvVector4f(-2, 1, 1), d);
        ASSERT_EQ(d.size(), 1);
        expectVector(static_cast<const zvDisplayBox*>(d[0])->getHalfExtents(), 2, 2, 3, "box scaled per axis");
    }
    {
        // A scale reaching a type that cannot take one is reported and dropped.
        zvTest::MessageCapture capture;
        Displays d;
        // The wrapper is asked to scale by 3, and the sphere inside keeps its radius of 1 while
        // still being drawn.
        buildScaled(moved, zvVector4f(3, 3, 3), d);
        EXPECT_TRUE(capture.hasId(0x5BA9C97F));
        ASSERT_EQ(d.size(), 1);
        EXPECT_FLOAT_EQ(static_cast<const zvDisplaySphere*>(d[0])->getSphere().getComponent<3>(), 1.0f);
    }
    {
        zvArray<zvVector4f> planes;
        // No vertices and no planes: the build must report this and add no display, not even an
        // empty one.
        zvpConvexVerticesShape* empty = new zvpConvexVerticesShape(zvStridedVertices(ZV_NULL, 0, 16), planes, 0.0f);
        zvTest::MessageCapture capture;
        Displays d;
        build(empty, d);
        EXPECT_EQ(d.size(), 0);
        EXPECT_TRUE(capture.hasId(0x1E70EA5E));
        empty->removeReference();
    }
    moved->removeReference();
    sphere->removeReference();
    capsule->removeReference();
    box->removeReference();
}

// Covers shapes that hold others. Placements are composed on the way down, so the cases use turns,
// offsets and scales whose results differ when the order of the product is wrong.
TEST(zvpShapeDisplayBuilder, ContainersWrappersAndInstancesComposeTheirPlacements)
{
    zvpSphereShape* small = new zvpSphereShape(1.0f);
    zvpSphereShape* large = new zvpSphereShape(2.0f);
    zvpBoxShape* box = new zvpBoxShape(zvVector4f(1, 1, 1, 0), 0.0f);
    const zvpShape* children[] = {small, box, large};
    zvpListShape* list = new zvpListShape(children, 3);
    // The middle child is switched off, so a builder that merely counted children, or stopped at
    // the gap, would be caught: the radii 1 and 2 must both appear.
    list->disableChild(1);
    {
        Displays d;
        build(list, d);
        ASSERT_EQ(d.size(), 2) << "the disabled box is skipped";
        EXPECT_FLOAT_EQ(static_cast<const zvDisplaySphere*>(d[0])->getSphere().getComponent<3>(), 1.0f);
        EXPECT_FLOAT_EQ(static_cast<const zvDisplaySphere*>(d[1])->getSphere().getComponent<3>(), 2.0f);
    }
    {
        zvpBvShape* bv = new zvpBvShape(box, small);
        Displays d;
        build(bv, d);
        ASSERT_EQ(d.size(), 1);
        EXPECT_EQ(d[0]->getType(), ZV_DISPLAY_BOX) << "the bounding volume shows, not the child";
        bv->removeReference();
    }
    {
        // Instances: P x I; a unit product builds without scale, another hands the product on.
        zvpStaticCompoundShape* compound = new zvpStaticCompoundShape();
        zvQsTransformf unit;
        unit.setIdentity();
        unit.m_translation.set(1, 0, 0);
        zvQsTransformf scaled;
        scaled.setIdentity();
        scaled.m_translation.set(0, 2, 0);
        scaled.m_scale.set(2, 2, 2, 1);
        compound->addInstance(box, unit);
        compound->addInstance(box, scaled);
        compound->bake();
        zvpShapeDisplayBuilder builder((zvpShapeDisplayBuilder::zvpShapeDisplayBuilderEnvironment()));
        Displays d;
        const zvVector4f half(0.5f, 0.5f, 0.5f);
        // With P scaling by 0.5 and moving by 10 along z, the first instance's offset (1, 0, 0)
        // becomes (0.5, 0, 10) and its box shrinks to 0.5. The second's (0, 2, 0) becomes (0, 1,
        // 10); its own scale of 2 cancels P's, so the box is back at 1.
        builder.buildShapeDisplay(compound, translation(0, 0, 10), d.list, &half);
        ASSERT_EQ(d.size(), 2);
        expectVector(d[0]->getTransform().getTranslation(), 0.5f, 0, 10, "instance translation scaled by P");
        expectVector(static_cast<const zvDisplayBox*>(d[0])->getHalfExtents(), 0.5f, 0.5f, 0.5f, "P scale");
        expectVector(d[1]->getTransform().getTranslation(), 0, 1, 10, "second instance");
        expectVector(static_cast<const zvDisplayBox*>(d[1])->getHalfExtents(), 1, 1, 1, "unit product");

        // A turning P carries its turn into the instance translations and the instances' axes.
        Displays turned;
        // No scale this time. The quarter turn takes the offset (1, 0, 0) to (0, 1, 0) and (0, 2,
        // 0) to (-2, 0, 0), and P then adds 10 along z. Adding the offsets unturned would leave
        // them on their old axes.
        builder.buildShapeDisplay(compound, quarterTurnAboutZ(zvVector4f(0, 0, 10, 0)), turned.list);
        ASSERT_EQ(turned.size(), 2);
        expectVector(turned[0]->getTransform().getTranslation(), 0, 1, 10, "instance translation turned by P");
        expectVector(turned[0]->getTransform().getColumn<0>(), 0, 1, 0, "instance x axis turned by P");
        expectVector(turned[1]->getTransform().getTranslation(), -2, 0, 10, "second instance turned");
        compound->removeReference();
    }
    {
        // The translate applies in the turned frame: T x local, not local x T.
        zvpConvexTranslateShape* shifted = new zvpConvexTranslateShape(box, zvVector4f(1, 0, 0, 0));
        zvpTransformShape* turned = new zvpTransformShape(shifted, quarterTurnAboutZ(zvVector4f(0, 0, 0, 0)));
        Displays d;
        build(turned, d);
        ASSERT_EQ(d.size(), 1);
        ASSERT_EQ(d[0]->getType(), ZV_DISPLAY_BOX);
        // The offset (1, 0, 0) turns into (0, 1, 0). With the factors swapped the centre would
        // stay at (1, 0, 0).
        expectVector(d[0]->getTransform().getTranslation(), 0, 1, 0, "box centre after the turn");
        turned->removeReference();
        shifted->removeReference();
    }
    {
        // Multi-sphere spheres sit where the shape is placed, not only at their centres.
        const zvVector4f spheres[] = {zvVector4f(1, 0, 0, 0.5f), zvVector4f(0, 0, 3, 0.25f)};
        // Each vector holds a centre and, in its fourth component, a radius. Moved by (0, 5, 0),
        // the centre (1, 0, 0) is expected at (1, 5, 0), and the radius must not be affected.
        zvpMultiSphereShape* multi = new zvpMultiSphereShape(spheres, 2);
        zvpTransformShape* moved = new zvpTransformShape(multi, translation(0, 5, 0));
        Displays d;
        build(moved, d);
        ASSERT_EQ(d.size(), 2);
        expectVector(d[0]->getTransform().getTranslation(), 1, 5, 0, "first sphere");
        expectVector(d[1]->getTransform().getTranslation(), 0, 5, 3, "second sphere");
        EXPECT_FLOAT_EQ(static_cast<const zvDisplaySphere*>(d[1])->getSphere().getComponent<3>(), 0.25f);
        moved->removeReference();
        multi->removeReference();
    }
    list->removeReference();
    small->removeReference();
    large->removeReference();
    box->removeReference();
}

// The fallback for a type without a display: the shape's box drawn as twelve thin boxes. It is
// built once directly and once under a transform shape, to show that the edges follow the
// placement.
TEST(zvpShapeDisplayBuilder, AnUnknownTypeIsDrawnAsTheTwelveEdgesOfItsBox)
{
    // Labelled a height field but not built as one, so the builder has to notice that the type
    // alone is not enough to draw it.
    TypedBoxShape* field = new TypedBoxShape(zvcdShapeType::HEIGHT_FIELD, zvVector4f(0, 0, 0), zvVector4f(6, 6, 6));
    zvpTransformShape* moved = new zvpTransformShape(field, translation(0, 100, 0));
    for (const zvpShape* shape : {static_cast<const zvpShape*>(field), static_cast<const zvpShape*>(moved)})
    {
        // The shape reports the same box either way, so the extra 100 has to come from the
        // transform the builder accumulated.
        const float up = shape == moved ? 100.0f : 0.0f;
        zvTest::MessageCapture capture;
        Displays d;
        build(shape, d);
        EXPECT_TRUE(capture.contains("Shape type unsupported. Using current aabb for display geometry"));
        ASSERT_EQ(d.size(), 12);
        // Along x first: thickness t = 3 / 6; the offsets (0, 0), (1, 0), (0, 1), (1, 1) in y then z.
        const float y[4] = {0, 6, 0, 6}, z[4] = {0, 0, 6, 6};
        // The box is 6 wide, so an edge has a half length of 3. The thickness of 0.5 is added at
        // the ends as well, which makes 3.5 and lets the edges meet at the corners.
        for (int i = 0; i < 4; ++i)
        {
            expectVector(static_cast<const zvDisplayBox*>(d[i])->getHalfExtents(), 3.5f, 0.5f, 0.5f, "x edge");
            expectVector(d[i]->getTransform().getTranslation(), 3, y[i] + up, z[i], "x edge centre");
        }
        expectVector(static_cast<const zvDisplayBox*>(d[4])->getHalfExtents(), 0.5f, 3.5f, 0.5f, "y edge");
        // The y edges take places 4 to 7 and the z edges 8 to 11. Number 5 is offset along x
        // alone, so it stands at x = 6, z = 0; number 11 is offset along both x and y.
        expectVector(d[5]->getTransform().getTranslation(), 6, 3 + up, 0, "second y edge");
        expectVector(static_cast<const zvDisplayBox*>(d[11])->getHalfExtents(), 0.5f, 0.5f, 3.5f, "z edge");
        expectVector(d[11]->getTransform().getTranslation(), 6, 6 + up, 3, "last z edge");
    }
    moved->removeReference();
    field->removeReference();
}

namespace
{
    // Counts the calls of either user builder, so a test can tell that exactly one was asked, and
    // once.
    int s_userCalls = 0;
    void userBoxes(const zvpShape*, const zvTransformf& t, zvArrayBase<zvDisplayGeometry*>& list,
                   zvpShapeDisplayBuilder*)
    {
        ++s_userCalls;
        // A size of 7 occurs in no shape of this test, so it marks displays made by this function.
        zvDisplayBox* box = new zvDisplayBox(zvVector4f(7, 7, 7));
        box->setTransform(t);
        // The list comes as the base array type, so the allocator for growing it has to be named
        // in the call. The new display's first reference passes to the list.
        list._pushBack(zvContainerHeapAllocator::get(), box);
    }
    // Adds no display. Had this builder replaced the first one, the list would come out empty.
    void userNothing(const zvpShape*, const zvTransformf&, zvArrayBase<zvDisplayGeometry*>&, zvpShapeDisplayBuilder*)
    {
        ++s_userCalls;
    }
} // namespace

// Checks that a registered function is used instead of the built-in code, and that a second
// registration for the same type is reported and ignored.
TEST(zvpShapeDisplayBuilder, UserBuildersAreAskedFirstAndKeepTheirFirstRegistration)
{
    zvpUserShapeDisplayBuilder& users = zvpUserShapeDisplayBuilder::getInstance();
    // The registry is one object for the whole program; its size is noted so that it can be cut
    // back to this at the end.
    const int before = users.m_userShapeBuilders.getSize();
    users.registerUserShapeDisplayBuilder(userBoxes, zvcdShapeType::USER1);
    {
        zvTest::MessageCapture capture;
        users.registerUserShapeDisplayBuilder(userNothing, zvcdShapeType::USER1);
        EXPECT_TRUE(capture.hasId(0x7BBFA3C4));
        EXPECT_TRUE(capture.contains("You have registered two shape display builders for user type20. Do you have "
                                     "two different shapes with this type?"));
    }
    // A built-in type can be taken over too.
    users.registerUserShapeDisplayBuilder(userBoxes, zvcdShapeType::PLANE);

    TypedBoxShape* user = new TypedBoxShape(zvcdShapeType::USER1, zvVector4f(0, 0, 0), zvVector4f(1, 1, 1));
    zvAabb aabb;
    aabb.m_min.set(-1, -1, -1);
    aabb.m_max.set(1, 1, 1);
    zvpPlaneShape* plane = new zvpPlaneShape(zvVector4f(0, 1, 0, 0), aabb);
    for (const zvpShape* shape : {static_cast<const zvpShape*>(user), static_cast<const zvpShape*>(plane)})
    {
        s_userCalls = 0;
        zvTest::MessageCapture capture;
        Displays d;
        build(shape, d);
        // One call and one box of size 7 together show that the first registration ran and that
        // the built-in code or the fallback added nothing of its own.
        EXPECT_EQ(s_userCalls, 1);
        ASSERT_EQ(d.size(), 1);
        expectVector(static_cast<const zvDisplayBox*>(d[0])->getHalfExtents(), 7, 7, 7, "the first registration");
        EXPECT_FALSE(capture.contains("Shape type unsupported"));
    }
    // Registrations are never removed; the test takes its own back so that the other tests see the built-ins.
    users.m_userShapeBuilders.setSize(before);
    user->removeReference();
    plane->removeReference();
}

// Triangles from different children of one build go into one display, with indices counted on from
// the vertices already there. The extruded triangle checks a fixed order of corners.
TEST(zvpShapeDisplayBuilder, TrianglesOfOneBuildShareOneDisplayInTheirOrder)
{
    zvpTriangleShape* tri = new zvpTriangleShape(0.0f);
    tri->setVertex(0, zvVector4f(0, 0, 0));
    tri->setVertex(1, zvVector4f(1, 0, 0));
    tri->setVertex(2, zvVector4f(0, 1, 0));
    zvpMultiRayShape::Ray rays[2];
    rays[0].m_start.set(0, 0, 0);
    rays[0].m_end.set(0, 0, -1);
    rays[1].m_start.set(1, 0, 0);
    rays[1].m_end.set(1, 0, -1);
    // Each ray is drawn as a thin triangle of its own. One triangle and two rays therefore give 3
    // + 3 + 3 = 9 vertices and 3 triangles.
    zvpMultiRayShape* multiRay = new zvpMultiRayShape(rays, 2, 0.0f);
    const zvpShape* children[] = {tri, multiRay};
    zvpListShape* list = new zvpListShape(children, 2);
    {
        Displays d;
        build(list, d);
        ASSERT_EQ(d.size(), 1);
        const zvGeometry& g = trianglesOf(d, 0);
        ASSERT_EQ(g.m_vertices.getSize(), 9);
        ASSERT_EQ(g.m_triangles.getSize(), 3);
        EXPECT_EQ(g.m_triangles[1].m_a, 3) << "the rays continue after the triangle";
        EXPECT_EQ(g.m_triangles[2].m_c, 8);
        // The second ray owns vertices 6 to 8. It starts at (1, 0, 0), and its middle vertex lies
        // 0.01 beside that start, which gives the ray enough width to be a triangle.
        expectVector(g.m_vertices[7], 1.01f, 0, 0, "the ray's side point");
    }
    {
        // Changes the shape after the first display was built and released, so this build must
        // read the extrusion anew.
        tri->setExtrusion(zvVector4f(0, 0, 1));
        Displays d;
        build(tri, d);
        const zvGeometry& g = trianglesOf(d, 0);
        ASSERT_EQ(g.m_vertices.getSize(), 6);
        ASSERT_EQ(g.m_triangles.getSize(), 8);
        // Corners 0 to 2 are the triangle and 3 to 5 the same corners moved by the extrusion. Two
        // caps and two triangles for each of three sides make eight; the caps are the first and
        // the last row, with the last wound the other way.
        const int prism[8][3] = {{0, 1, 2}, {3, 1, 0}, {3, 4, 1}, {4, 5, 1}, {5, 2, 1}, {5, 0, 2}, {5, 3, 0}, {5, 4, 3}};
        for (int t = 0; t < 8; ++t)
        {
            EXPECT_EQ(g.m_triangles[t].m_a, prism[t][0]) << t;
            EXPECT_EQ(g.m_triangles[t].m_b, prism[t][1]) << t;
            EXPECT_EQ(g.m_triangles[t].m_c, prism[t][2]) << t;
            // The material is compared for each triangle because a field left unset could hold
            // anything.
            EXPECT_EQ(g.m_triangles[t].m_material, -1) << t;
        }
        // Corner c at (0, 1, 0) plus the extrusion (0, 0, 1).
        expectVector(g.m_vertices[5], 0, 1, 1, "extruded c");
    }
    list->removeReference();
    tri->removeReference();
    multiRay->removeReference();
}

// A plane has no end, so it is drawn as a polygon cut off at its box. One case keeps the four
// corners; the other loses one and gains two crossing points.
TEST(zvpShapeDisplayBuilder, APlaneIsClippedToItsBox)
{
    struct Case
    {
        const char* name;
        zvVector4f plane;
        int vertices;
        int triangles;
    };
    // At x = z = -1 the tilted plane has a height of -0.5 - 0.7 - 0.5 = -1.7, below the box. At
    // the other three corners it is -0.7, -0.3 and 0.7, inside. So 4 - 1 + 2 = 5 vertices remain,
    // and a fan over five corners has three triangles.
    const Case cases[] = {
        {"level", zvVector4f(0, 1, 0, 0), 4, 2},
        // y = 0.5 x + 0.7 z - 0.5 leaves the box only at the corner x = z = -1.
        {"one corner out", zvVector4f(-0.5f, 1, -0.7f, 0.5f), 5, 3},
    };
    for (const Case& c : cases)
    {
        zvAabb aabb;
        aabb.m_min.set(-1, -1, -1);
        aabb.m_max.set(1, 1, 1);
        zvpPlaneShape* plane = new zvpPlaneShape(c.plane, aabb);
        Displays d;
        build(plane, d);
        const zvGeometry& g = trianglesOf(d, 0);
        ASSERT_EQ(g.m_vertices.getSize(), c.vertices) << c.name;
        ASSERT_EQ(g.m_triangles.getSize(), c.triangles) << c.name;
        for (const zvVector4f& v : g.m_vertices)
        {
            // Holds for the clipped corners too, whose height is computed rather than copied from
            // the box, hence the small tolerance.
            EXPECT_LE(std::fabs(v.getComponent<1>()), 1.0f + 1e-5f) << c.name;
        }
        for (const zvGeometry::Triangle& t : g.m_triangles)
        {
            EXPECT_EQ(t.m_material, -1) << c.name << ": no uninitialised material";
        }
        if (c.vertices == 5)
        {
            // The plane meets y = -1 on the corner's two edges: at z = 0 on x = -1 and at x = 0.4 on z = -1.
            const float crossings[2][2] = {{-1.0f, 0.0f}, {0.4f, -1.0f}};
            for (const auto& xz : crossings)
            {
                int found = 0;
                for (const zvVector4f& v : g.m_vertices)
                {
                    // The height is compared exactly, since a clipped vertex must lie on the box
                    // face itself; x and z are computed and get a tolerance. Adding up the matches
                    // also catches a crossing that was written twice.
                    found += v.getComponent<1>() == -1.0f && std::fabs(v.getComponent<0>() - xz[0]) < 1e-5f &&
                             std::fabs(v.getComponent<2>() - xz[1]) < 1e-5f;
                }
                EXPECT_EQ(found, 1) << "crossing at x = " << xz[0] << ", z = " << xz[1];
            }
        }
        if (c.vertices == 4)
        {
            // Normal along +y: the fan is reversed.
            EXPECT_EQ(g.m_triangles[0].m_b, 2);
            EXPECT_EQ(g.m_triangles[0].m_c, 1);
            expectVector(g.m_vertices[0], -1, 0, -1, "first corner");
        }
        plane->removeReference();
    }
}

// Grid vertices must appear once however many cells touch them. The cases cover both diagonals, a
// field one sample wide and a field with an inner vertex.
TEST(zvpShapeDisplayBuilder, AHeightFieldSharesItsGridVertices)
{
    struct Case
    {
        int xRes, zRes;
        bool flip;
        int vertices, triangles;
    };
    // Vertices are xRes * zRes and triangles 2 * (xRes - 1) * (zRes - 1). So 3 by 3 gives 9 and 8,
    // while 1 by 5 still gives its 5 vertices but has no cell and so no triangle.
    const Case cases[] = {{2, 2, false, 4, 2}, {2, 2, true, 4, 2}, {1, 5, false, 5, 0}, {3, 3, false, 9, 8}};
    for (const Case& c : cases)
    {
        // The height x + 2 z differs at the four samples of a cell, so a vertex taken from the
        // wrong sample would show; sample (1, 1) has the height 3. The field is a local object, so
        // it must outlive the build and is not released.
        zvHeightFieldTest::FunctionField field(zvHeightFieldTest::cinfo(c.xRes, c.zRes, 0.0f, 10.0f),
                                               [](int x, int z) { return zvReal(x + 2 * z); }, c.flip);
        Displays d;
        build(&field, d);
        const zvGeometry& g = trianglesOf(d, 0);
        ASSERT_EQ(g.m_vertices.getSize(), c.vertices) << c.xRes << "x" << c.zRes;
        ASSERT_EQ(g.m_triangles.getSize(), c.triangles) << c.xRes << "x" << c.zRes;
        if (c.xRes == 2 && c.zRes == 2)
        {
            expectVector(g.m_vertices[3], 1, 3, 1, "vertex (1, 1)");
            // The first set splits the cell between vertices 1 and 2, the flipped one between 0
            // and 3. The flag picks the set, false counting as 0 and true as 1.
            const int expected[2][2][3] = {{{0, 1, 2}, {1, 3, 2}}, {{0, 1, 3}, {0, 3, 2}}};
            for (int t = 0; t < 2; ++t)
            {
                EXPECT_EQ(g.m_triangles[t].m_a, expected[c.flip][t][0]) << t;
                EXPECT_EQ(g.m_triangles[t].m_b, expected[c.flip][t][1]) << t;
                EXPECT_EQ(g.m_triangles[t].m_c, expected[c.flip][t][2]) << t;
            }
        }
    }
}

namespace
{
    /// Four vertices of a unit square at z = 0, copied into a storage mesh.
    struct SquareMesh
    {
        SquareMesh(const zvUint16* indices, int numTriangles, bool flip)
        {
            // The array is gone when the constructor returns, so the mesh must have its own copy
            // by then. Three floats per vertex make the striding of 12 bytes, and three 16-bit
            // indices per triangle make 6.
            const zvFloat32 v[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
            zvpExtendedMeshShape::TrianglesSubpart part;
            part.m_vertexBase = v;
            part.m_vertexStriding = 12;
            part.m_numVertices = 4;
            part.m_indexBase = indices;
            part.m_indexStriding = 6;
            part.m_stridingType = zvpExtendedMeshShape::INDICES_INT16;
            part.m_numTriangleShapes = numTriangles;
            part.m_flipAlternateTriangles = flip ? 1 : 0;
            mesh = new zvpStorageExtendedMeshShape(0.0f);
            mesh->addTrianglesSubpart(part);
        }
        ~SquareMesh() { mesh->removeReference(); }
        zvpStorageExtendedMeshShape* mesh;
    };

    // Checks the material along with the corners, so that an unset one is noticed wherever a
    // triangle is compared.
    void expectTriangle(const zvGeometry::Triangle& t, int a, int b, int c, const char* what)
    {
        EXPECT_EQ(t.m_a, a) << what;
        EXPECT_EQ(t.m_b, b) << what;
        EXPECT_EQ(t.m_c, c) << what;
        EXPECT_EQ(t.m_material, -1) << what;
    }
} // namespace

namespace
{
    /// The classes in the registries, as a program's start-up puts them: the storage mesh is told from
    /// other extended meshes by its exact class.
    class RegisteredShapeDisplay : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { zvTest::registerModuleAsAProgramDoes(); }
    };
} // namespace

// Reads a mesh that keeps its own vertices and indices. After one good mesh come three damaged
// ones, each of which must leave a valid display and a single report behind.
TEST_F(RegisteredShapeDisplay, StorageMeshTrianglesReadTheirIndicesAndSkipStrayOnes)
{
    // The second and third triangles hold the same corners in opposite order. With alternate
    // flipping the second, (0, 2, 3), turns into (0, 3, 2), while the third is even and stays (0,
    // 3, 2), so both read alike.
    const zvUint16 indices[9] = {0, 1, 2, 0, 2, 3, 0, 3, 2};
    {
        SquareMesh square(indices, 3, true);
        Displays d;
        build(square.mesh, d);
        const zvGeometry& g = trianglesOf(d, 0);
        ASSERT_EQ(g.m_vertices.getSize(), 4) << "the storage's vertices, each once";
        ASSERT_EQ(g.m_triangles.getSize(), 3);
        expectTriangle(g.m_triangles[0], 0, 1, 2, "even triangle as stored");
        expectTriangle(g.m_triangles[1], 0, 3, 2, "odd triangle flipped");
        expectTriangle(g.m_triangles[2], 0, 3, 2, "even again");
    }
    {
        // Stored indices beyond the vertices (as a loaded file may hold) drop their triangles alone, with
        // one report for the mesh.
        SquareMesh square(indices, 3, false);
        zvpStorageExtendedMeshShape::MeshSubpartStorage& storage = *square.mesh->m_meshstorage[0];
        // The storage's own striding in bytes, halved to count 16-bit indices. Using it instead of
        // a fixed 3 keeps the writes below on the intended triangles whatever the layout.
        const int stride = square.mesh->getTrianglesSubpartAt(0).m_indexStriding / 2;
        // There are four vertices, so 3 is the largest valid index. The 9 spoils the second
        // triangle and the 7 the third, which leaves one to draw.
        storage.m_indices16[stride + 1] = 9;
        storage.m_indices16[2 * stride + 1] = 7;
        zvTest::MessageCapture capture;
        Displays d;
        build(square.mesh, d);
        const zvGeometry& g = trianglesOf(d, 0);
        ASSERT_EQ(g.m_triangles.getSize(), 1);
        EXPECT_TRUE(g.isValid());
        // Two triangles were dropped but a single line is allowed, so reports must be gathered for
        // the mesh, not written per triangle.
        EXPECT_EQ(capture.lines().size(), 1u) << capture.text();
    }
    {
        // A stored triangle count past the index array: nothing is read beyond it.
        SquareMesh square(indices, 3, false);
        // Three triangles are stored but 1000 are claimed. The whole part is then refused: not
        // even the three good ones are drawn.
        square.mesh->getTrianglesSubpartAt(0).m_numTriangleShapes = 1000;
        zvTest::MessageCapture capture;
        Displays d;
        build(square.mesh, d);
        EXPECT_EQ(trianglesOf(d, 0).m_triangles.getSize(), 0);
        EXPECT_EQ(capture.lines().size(), 1u) << capture.text();
    }
    {
        // A striding of 0 would keep a huge count inside the indices: refused, not appended.
        SquareMesh square(indices, 3, false);
        square.mesh->getTrianglesSubpartAt(0).m_indexStriding = 0;
        square.mesh->getTrianglesSubpartAt(0).m_numTriangleShapes = 1 << 28;
        zvTest::MessageCapture capture;
        Displays d;
        build(square.mesh, d);
        EXPECT_EQ(trianglesOf(d, 0).m_triangles.getSize(), 0);
        // The report is counted by its id, and the line count after it shows that nothing else was
        // written.
        EXPECT_EQ(capture.countId(0x5E1D0A17), 1) << capture.text();
        EXPECT_EQ(capture.lines().size(), 1u) << capture.text();
    }
}

namespace
{
    /// An older compressed mesh with quantisation step 0.5 and one chunk of a square.
    struct OldMesh : zvpCompressedMeshShape
    {
        // With a step of 0.5, a stored coordinate of 2 stands for 1.0 before the chunk's offset is
        // added.
        OldMesh() : zvpCompressedMeshShape(8, 0.0f) { m_error = 0.5f; }
        Chunk& addSquare(zvUint16 reference, zvUint16 transformIndex)
        {
            m_chunks.pushBack(Chunk());
            // The returned reference points into the chunk array and may be left dangling by the
            // next call, which can move the array; use it before adding another chunk.
            Chunk& c = m_chunks[m_chunks.getSize() - 1];
            c.m_reference = reference;
            c.m_transformIndex = transformIndex;
            // 0xFFFF marks a chunk that carries its own data. Any other number names the chunk to
            // take the data from, so nothing is filled in here for it, not even an offset.
            if (reference == 0xFFFF)
            {
                c.m_offset = zvVector4f(10, 0, 0, 0);
                const zvUint16 q[12] = {0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 2, 0};
                for (zvUint16 v : q)
                    c.m_vertices.pushBack(v);
                // One strip of four (two triangles), then one plain triangle.
                const zvUint16 idx[7] = {0, 1, 2, 3, 0, 3, 2};
                for (zvUint16 i : idx)
                    c.m_indices.pushBack(i);
                // The strip covers the first four indices and yields 4 - 2 = 2 triangles. The
                // three indices left after the strips form the plain one.
                c.m_stripLengths.pushBack(4);
            }
            return c;
        }
    };
} // namespace

// Builds one mesh out of big triangles, chunks and a convex piece, with good and bad entries
// mixed, and checks that the good ones arrive complete and in order. A second mesh tries strip
// lengths with an overflowing sum.
TEST(zvpShapeDisplayBuilder, OlderCompressedMeshChunksShareDataAndSkipWhatPointsOutside)
{
    OldMesh* mesh = new OldMesh();
    zvQsTransformf up;
    up.setIdentity();
    up.m_translation.set(0, 0, 5);
    mesh->m_transforms.pushBack(up);
    mesh->addSquare(0xFFFF, 0xFFFF);
    // Takes the data of chunk 0 but stands under transform 0, five units up along z.
    mesh->addSquare(0, 0);
    mesh->addSquare(7, 0xFFFF);  // no such chunk
    mesh->addSquare(0xFFFF, 3);  // no such transform
    mesh->m_bigVertices.pushBack(zvVector4f(0, 0, 0));
    mesh->m_bigVertices.pushBack(zvVector4f(1, 0, 0));
    mesh->m_bigVertices.pushBack(zvVector4f(0, 1, 0));
    zvpCompressedMeshShape::BigTriangle big;
    big.m_a = 0;
    big.m_b = 1;
    big.m_c = 2;
    mesh->m_bigTriangles.pushBack(big);
    // There are three big vertices, so index 40 points outside and this second big triangle must
    // be dropped.
    big.m_c = 40;
    mesh->m_bigTriangles.pushBack(big);
    // A tetrahedron piece: its hull comes last.
    mesh->m_convexPieces.pushBack(zvpCompressedMeshShape::ConvexPiece());
    // Four corners that do not lie in one plane; their hull is a tetrahedron with four vertices
    // and four triangles.
    const zvUint16 corners[12] = {0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2};
    for (zvUint16 q : corners)
        mesh->m_convexPieces[0].m_vertices.pushBack(q);

    zvTest::MessageCapture capture;
    Displays d;
    build(mesh, d);
    const zvGeometry& g = trianglesOf(d, 0);
    EXPECT_TRUE(g.isValid());
    // The big triangle, the two good chunks of four vertices and three triangles each, and the piece's hull.
    ASSERT_EQ(g.m_vertices.getSize(), 3 + 4 + 4 + 4);
    ASSERT_EQ(g.m_triangles.getSize(), 1 + 3 + 3 + 4);
    // The triangles before the hull number 1 + 3 + 3 = 7 and the vertices 3 + 4 + 4 = 11. The
    // smallest index of a hull triangle must reach 11, or it would borrow a vertex from an earlier
    // part.
    for (int t = 7; t < 11; ++t)
    {
        EXPECT_EQ(g.m_triangles[t].m_material, -1) << "piece triangle " << t;
        EXPECT_GE(zvMin2(g.m_triangles[t].m_a, zvMin2(g.m_triangles[t].m_b, g.m_triangles[t].m_c)), 11);
    }
    expectTriangle(g.m_triangles[0], 0, 1, 2, "big triangle");
    expectTriangle(g.m_triangles[1], 3, 4, 5, "strip, even");
    // The chunk's vertices start at 3, after the big ones. The strip 0, 1, 2, 3 gives (0, 1, 2)
    // and then, turned to keep the winding, (1, 3, 2); with 3 added these are (3, 4, 5) and (4, 6,
    // 5).
    expectTriangle(g.m_triangles[2], 4, 6, 5, "strip, odd");
    expectTriangle(g.m_triangles[3], 3, 6, 5, "plain triangle");
    expectTriangle(g.m_triangles[4], 7, 8, 9, "the referencing chunk's own vertices");
    // The stored x of 2 times the step 0.5 is 1, and the chunk's offset adds 10.
    expectVector(g.m_vertices[4], 11, 0, 0, "dequantised");
    // The same corner seen through the referencing chunk: the offset of 10 comes from chunk 0, the
    // 5 along z from its own transform.
    expectVector(g.m_vertices[8], 11, 0, 5, "the referenced data under the chunk's own transform");
    // One bad reference, one bad transform and one bad big triangle share a single report.
    EXPECT_EQ(capture.lines().size(), 1u) << capture.text();
    mesh->removeReference();

    // Strip lengths whose sum passes the int range must not pass for fewer indices.
    OldMesh* strips = new OldMesh();
    zvpCompressedMeshShape::Chunk& chunk = strips->addSquare(0xFFFF, 0xFFFF);
    // Three indices would make one plain triangle if the strips were thought to use none of them.
    chunk.m_indices.setSize(3);
    chunk.m_stripLengths.clear();
    // 32769 times 65535 is 2147516415, just past the int limit of 2147483647; one strip fewer
    // would still fit. A sum kept in 32 bits would turn negative and seem to fit the three
    // indices.
    for (int k = 0; k < 32769; ++k)
    {
        chunk.m_stripLengths.pushBack(0xFFFF);
    }
    zvTest::MessageCapture stripCapture;
    Displays none;
    build(strips, none);
    EXPECT_EQ(trianglesOf(none, 0).m_triangles.getSize(), 0);
    EXPECT_TRUE(stripCapture.hasId(0x5E1D0A17)) << stripCapture.text();
    strips->removeReference();
}

namespace
{
    /// One budgeted portion: its display objects are taken (and released) before the next.
    bool portion(zvpShapeDisplayBuilder& builder, const zvpShape* shape, int budget, zvReferencedObject* data,
                 int& displays, int* budgetLeft = ZV_NULL)
    {
        Displays d;
        // The budget is this function's own copy, so the caller's number stays as it is; what the
        // builder left of it goes out through the optional last parameter.
        const bool done = builder.buildPartialDisplayGeometries(shape, budget, data, d.list);
        displays = d.size();
        if (budgetLeft != ZV_NULL)
        {
            *budgetLeft = budget;
        }
        return done;
    }
} // namespace

// A build can be spread over several calls: the continue record remembers the place, and each call
// makes at most as many displays as its budget. The cases stop between children, inside a child
// and between the cells of a field.
TEST(zvpShapeDisplayBuilder, BudgetedPortionsResumeWhereTheyStopped)
{
    zvpShapeDisplayBuilder builder((zvpShapeDisplayBuilder::zvpShapeDisplayBuilderEnvironment()));
    zvpSphereShape* sphere = new zvpSphereShape(1.0f);
    {
        const zvpShape* tens[10] = {sphere, sphere, sphere, sphere, sphere, sphere, sphere, sphere, sphere, sphere};
        zvpListShape* list = new zvpListShape(tens, 10);
        zvReferencedObject* data = builder.getInitialContinueData(list);
        // The extra reference keeps the record alive past the last portion, so that its count can
        // still be read. Ten spheres at four per call come as 4, 4 and 2.
        data->addReference();
        int n = 0;
        EXPECT_FALSE(portion(builder, list, 4, data, n));
        EXPECT_EQ(n, 4);
        EXPECT_FALSE(portion(builder, list, 4, data, n));
        EXPECT_EQ(n, 4);
        EXPECT_TRUE(portion(builder, list, 4, data, n));
        EXPECT_EQ(n, 2);
        // Two references were held and the last portion gave up one. Without the extra one the
        // record would be gone here.
        EXPECT_EQ(data->getReferenceCount(), 1) << "the finishing portion released the caller's record";
        data->removeReference();
        list->removeReference();
    }
    {
        const zvVector4f five[5] = {zvVector4f(0, 0, 0, 1), zvVector4f(1, 0, 0, 1), zvVector4f(2, 0, 0, 1),
                                    zvVector4f(3, 0, 0, 1), zvVector4f(4, 0, 0, 1)};
        zvpMultiSphereShape* multi = new zvpMultiSphereShape(five, 5);
        const zvpShape* children[] = {multi, sphere, sphere};
        zvpListShape* list = new zvpListShape(children, 3);
        zvReferencedObject* data = builder.getInitialContinueData(list);
        int n = 0, left = 0;
        // Five spheres and two children make seven displays, three per call. This call stops
        // inside the multi-sphere, so the record has to remember a place below the list and not
        // just the list's child.
        EXPECT_FALSE(portion(builder, list, 3, data, n));
        EXPECT_EQ(n, 3);
        EXPECT_FALSE(portion(builder, list, 3, data, n, &left));
        EXPECT_EQ(n, 3) << "the last two spheres, then the list's next child";
        EXPECT_EQ(left, 0);
        EXPECT_TRUE(portion(builder, list, 3, data, n, &left));
        EXPECT_EQ(n, 1);
        // One display was left to make, so two of the three units come back unspent for a caller
        // to use on the next shape.
        EXPECT_EQ(left, 2);
        list->removeReference();
        multi->removeReference();
    }
    {
        zvHeightFieldTest::FunctionField field(zvHeightFieldTest::cinfo(3, 3, 0.0f, 10.0f),
                                               [](int x, int z) { return zvReal(x * z); });
        // Three by three samples make four cells, and a budget of 1 pays for one cell per call.
        zvReferencedObject* data = builder.getInitialContinueData(&field);
        for (int call = 0; call < 4; ++call)
        {
            Displays d;
            int budget = 1;
            const bool done = builder.buildPartialDisplayGeometries(&field, budget, data, d.list);
            // The fourth call reports the end together with the last cell; no extra empty call is
            // needed to find out.
            EXPECT_EQ(done, call == 3) << call;
            ASSERT_EQ(d.size(), 1) << call;
            // Each portion has a display of its own, so its cell brings its four corners along
            // instead of sharing them with the cells before.
            EXPECT_EQ(d[0]->getGeometry()->m_vertices.getSize(), 4) << call;
            EXPECT_EQ(d[0]->getGeometry()->m_triangles.getSize(), 2) << call;
            if (call == 3)
            {
                // The last cell ends at sample (2, 2), where the height is 2 * 2 = 4.
                expectVector(d[0]->getGeometry()->m_vertices[3], 2, 4, 2, "the last cell's far corner");
            }
        }
    }
    {
        // Nothing to draw and nothing spent: a type without a display of its own, a field without cells.
        TypedBoxShape* unknown = new TypedBoxShape(zvcdShapeType::HEIGHT_FIELD, zvVector4f(0, 0, 0), zvVector4f(1, 1, 1));
        // No samples along x means no cells, although the other side has four.
        zvHeightFieldTest::FunctionField flat(zvHeightFieldTest::cinfo(0, 4, 0.0f, 1.0f),
                                              [](int, int) { return zvReal(0); });
        for (const zvpShape* shape : {static_cast<const zvpShape*>(unknown), static_cast<const zvpShape*>(&flat)})
        {
            zvTest::MessageCapture capture;
            int n = 0, left = 0;
            // The full build would draw this unknown type as twelve edges with a message. The
            // budgeted one draws nothing, says nothing and counts as finished at once, so a caller
            // does not keep asking.
            EXPECT_TRUE(portion(builder, shape, 2, builder.getInitialContinueData(shape), n, &left));
            EXPECT_EQ(left, 2);
            EXPECT_FALSE(capture.contains("Shape type unsupported"));
        }
        unknown->removeReference();
    }
    sphere->removeReference();
}

// Checks the budgeted build with input it cannot work with: no budget, no record, and a record
// whose keys do not belong to the shape.
TEST(zvpShapeDisplayBuilder, ABudgetedBuildReportsAnEmptyBudgetAndAForeignRecord)
{
    zvpShapeDisplayBuilder builder((zvpShapeDisplayBuilder::zvpShapeDisplayBuilderEnvironment()));
    zvpSphereShape* sphere = new zvpSphereShape(1.0f);
    {
        zvReferencedObject* data = builder.getInitialContinueData(sphere);
        zvTest::MessageCapture capture;
        int n = 0;
        // A budget of 0 makes no progress and so must not count as finished; it is reported
        // instead.
        EXPECT_FALSE(portion(builder, sphere, 0, data, n));
        EXPECT_TRUE(capture.hasId(0x3E421E73));
        EXPECT_EQ(n, 0);
        // The build did not finish, so the record was not given up and is still the test's to
        // release.
        data->removeReference();
        // Without a record the whole shape comes in one portion rather than never finishing.
        EXPECT_TRUE(portion(builder, sphere, 1, ZV_NULL, n));
        EXPECT_EQ(n, 1);
    }
    {
        // A key stack deeper than the hierarchy: the multi-sphere finds two keys above it where there is one.
        const zvVector4f two[2] = {zvVector4f(0, 0, 0, 1), zvVector4f(1, 0, 0, 1)};
        zvpMultiSphereShape* multi = new zvpMultiSphereShape(two, 2);
        const zvpShape* children[] = {multi};
        zvpListShape* list = new zvpListShape(children, 1);
        zvpShapeContinueData* data = static_cast<zvpShapeContinueData*>(builder.getInitialContinueData(list));
        // The first key belongs to the list. The second is one level too many, for the
        // multi-sphere below has no children that could have left it.
        data->m_shapeKeys.pushBack(0);
        data->m_shapeKeys.pushBack(0);
        zvTest::MessageCapture capture;
        int n = 0;
        // Neither the return value nor the number of displays is checked here; the report is what
        // counts.
        portion(builder, list, 5, data, n);
        EXPECT_TRUE(capture.hasId(0x3E421E82));
        list->removeReference();
        multi->removeReference();
    }
    sphere->removeReference();
}
