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
#include <Rigidsim/Utilities/VisualDebugger/Viewer/zvpShapeDisplayBuilder.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // An empty box grows to the first vertex, so a geometry without vertices would leave it empty.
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

// Runs a table of shapes with known bounds through the converter, then treats the plane apart
// because it is checked by its counts alone.
TEST(zvpShapeConverter, ShapesBecomeTrianglesInTheirOwnSpace)
{
    // With a convex radius of 0 nothing is left out of the display, so the box's corners can be
    // compared almost exactly.
    zvpBoxShape* box = new zvpBoxShape(zvVector4f(0.5f, 1.0f, 1.5f, 0.0f), 0.0f);
    zvpSphereShape* sphere = new zvpSphereShape(2.0f);
    // The capsule's round ends reach past its end points by the radius, giving -0.5 to 2.5 along
    // z; the cylinder on the same points ends flat at 0 and 2.
    zvpCapsuleShape* capsule = new zvpCapsuleShape(zvVector4f(0, 0, 0), zvVector4f(0, 0, 2), 0.5f);
    zvpCylinderShape* cylinder = new zvpCylinderShape(zvVector4f(0, 0, 0), zvVector4f(0, 0, 2), 0.5f);
    // Shares the box above instead of copying it. In the list the two lie side by side, so the
    // bounds along x run from -0.5 to 10.5.
    zvpConvexTranslateShape* moved = new zvpConvexTranslateShape(box, zvVector4f(10, 0, 0));
    const zvpShape* children[] = {box, moved};
    zvpListShape* list = new zvpListShape(children, 2);
    // The smallest mesh possible, one triangle in the plane z = 0, so its bounds have no depth.
    zvpSimpleMeshShape* mesh = new zvpSimpleMeshShape(0.0f);
    mesh->m_vertices.pushBack(zvVector4f(0, 0, 0));
    mesh->m_vertices.pushBack(zvVector4f(1, 0, 0));
    mesh->m_vertices.pushBack(zvVector4f(0, 1, 0));
    mesh->m_triangles.pushBack({0, 1, 2, 0});
    zvAabb aabb;
    aabb.m_min.set(-1, -2, -3);
    aabb.m_max.set(1, 2, 3);
    zvpPlaneShape* plane = new zvpPlaneShape(zvVector4f(0, 0, 1, 0), aabb);

    // A count of -1 means the shape is tessellated: its exact counts are left open and its bounds
    // are compared loosely.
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
        // Covers a single conversion, so that a message can be tied to the shape that caused it.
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
            // The first pair of checks allows a distance either way; the second pair forbids
            // sticking out by more than 1e-5. A sphere of radius 2 may therefore end at 1.85 but
            // not at 2.01.
            EXPECT_NEAR(b.m_min.getComponent(k), c.min.getComponent(k), tolerance) << c.name << " " << k;
            EXPECT_NEAR(b.m_max.getComponent(k), c.max.getComponent(k), tolerance) << c.name << " " << k;
            EXPECT_GE(b.m_min.getComponent(k), c.min.getComponent(k) - 1e-5f) << c.name << " " << k;
            EXPECT_LE(b.m_max.getComponent(k), c.max.getComponent(k) + 1e-5f) << c.name << " " << k;
        }
        // A conversion that succeeds must do so without a message.
        EXPECT_EQ(capture.text(), "") << c.name;
        g->removeReference();
    }

    // A plane gives its polygon inside its box.
    zvGeometry* g = zvpShapeConverter::convertShapeToGeometry(plane);
    ASSERT_NE(g, ZV_NULL);
    // The plane is cut to a quad, four corners and two triangles.
    EXPECT_EQ(g->m_vertices.getSize(), 4);
    EXPECT_EQ(g->m_triangles.getSize(), 2);
    // The clone is an object of its own with its own reference, so both must be released.
    zvGeometry* copy = zvpShapeConverter::cloneGeometry(*g);
    EXPECT_EQ(copy->m_vertices.getSize(), g->m_vertices.getSize());
    copy->removeReference();
    g->removeReference();

    // A loop over a braced list needs elements of one type, hence the casts to the base class.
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
    // A count of zero means the null vertex pointer is not read. The shape exists but has no
    // corners, so there is no display to append.
    zvpConvexVerticesShape* empty = new zvpConvexVerticesShape(zvStridedVertices(ZV_NULL, 0, 16), planes, 0.0f);
    zvTest::MessageCapture capture;
    EXPECT_EQ(zvpShapeConverter::convertShapeToGeometry(empty), ZV_NULL);
    EXPECT_TRUE(capture.contains("Appending geometries failed."));
    // A null shape is accepted as input and gives null back.
    EXPECT_EQ(zvpShapeConverter::convertShapeToGeometry(ZV_NULL), ZV_NULL);
    empty->removeReference();
}

// Degenerate shapes must still produce valid triangles and not count as a failed conversion. Only
// validity and a count above zero are checked, since the triangles have no volume.
TEST(zvpShapeConverter, DegenerateRoundShapesGiveTheirFlatDisplays)
{
    // Nothing is lost for a shape that has shrunk to a point or a line: its display's
    // triangles come out, flat, where the shape is.
    zvpSphereShape* sphere = new zvpSphereShape(0.0f);
    zvpCapsuleShape* capsule = new zvpCapsuleShape(zvVector4f(0, 0, 0), zvVector4f(0, 0, 2), 0.0f);
    // Both ends are the same point, so the axis has no length and gives no direction to build the
    // side from.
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

namespace
{
    /// Draws a convex display holding a NaN corner and a box display beside it.
    void nanAndBox(const zvpShape*, const zvTransformf&, zvArrayBase<zvDisplayGeometry*>& list, zvpShapeDisplayBuilder*)
    {
        zvGeometry* bad = new zvGeometry();
        bad->m_vertices.pushBack(zvVector4f(0, 0, 0));
        // One NaN coordinate is enough to make the whole geometry invalid, although its indices
        // are in range.
        bad->m_vertices.pushBack(zvVector4f(std::nanf(""), 0, 0));
        bad->m_vertices.pushBack(zvVector4f(0, 1, 0));
        bad->m_triangles.expandBy(1)->set(0, 1, 2);
        // The base array type knows no allocator, so it is named in each push. The display takes
        // over the creation reference of the geometry, which is why it is not released here.
        list._pushBack(zvContainerHeapAllocator::get(), new zvDisplayConvex(bad));
        list._pushBack(zvContainerHeapAllocator::get(), new zvDisplayBox(zvVector4f(1, 1, 1)));
    }

    // Carries nothing but a user type number, so its display can come only from the builder
    // registered for that number.
    class UserTypeShape : public zvpShape
    {
    public:
        UserTypeShape() : zvpShape(zvcdShapeType::USER2) {}
    };
} // namespace

// Fixes the order in which displays are joined, last to first, and checks that an invalid display
// is left out without failing the rest.
TEST(zvpShapeConverter, TheLastDisplayComesFirstAndAnInvalidOneIsSkipped)
{
    zvpSphereShape* sphere = new zvpSphereShape(1.0f);
    zvpBoxShape* box = new zvpBoxShape(zvVector4f(1, 2, 3, 0), 0.0f);
    // The sphere goes in first and the box second, so the box must open the result.
    const zvpShape* children[] = {sphere, box};
    zvpListShape* list = new zvpListShape(children, 2);
    zvGeometry* g = zvpShapeConverter::convertShapeToGeometry(list);
    ASSERT_NE(g, ZV_NULL);
    // Also guards the indexing below: vertex 6 is read directly.
    ASSERT_GT(g->m_vertices.getSize(), 8);
    // The box display's own corners and triangles open the result.
    EXPECT_TRUE(g->m_vertices[0].allExactlyEqual<3>(zvVector4f(-1, 2, 3)));
    EXPECT_TRUE(g->m_vertices[6].allExactlyEqual<3>(zvVector4f(1, -2, -3)));
    EXPECT_EQ(g->m_triangles[0].m_a, 3);
    // The box has 12 triangles over vertices 0 to 7, so triangle 11 must stay below 8 and triangle
    // 12, the sphere's first, must start at 8 or above.
    for (int t = 0; t < g->m_triangles.getSize(); ++t)
    {
        const zvGeometry::Triangle& tri = g->m_triangles[t];
        const int low = zvMin2(tri.m_a, zvMin2(tri.m_b, tri.m_c)), high = zvMax2(tri.m_a, zvMax2(tri.m_b, tri.m_c));
        // The sphere's triangles follow, offset by the box's corners.
        EXPECT_TRUE(t < 12 ? high < 8 : low >= 8) << t;
    }
    g->removeReference();

    zvpUserShapeDisplayBuilder& users = zvpUserShapeDisplayBuilder::getInstance();
    // The builder registry is shared by the whole process. Its size is remembered so that the
    // entry added here can be cut off again and later tests do not see it.
    const int before = users.m_userShapeBuilders.getSize();
    users.registerUserShapeDisplayBuilder(nanAndBox, zvcdShapeType::USER2);
    UserTypeShape* user = new UserTypeShape();
    {
        zvTest::MessageCapture capture;
        g = zvpShapeConverter::convertShapeToGeometry(user);
        // The invalid display is reported, yet the conversion goes on with what remains.
        EXPECT_TRUE(capture.hasId(0x6F7A9E3B));
        ASSERT_NE(g, ZV_NULL);
        EXPECT_EQ(g->m_vertices.getSize(), 8) << "only the box";
        g->removeReference();
    }
    // Truncating to the old size removes exactly the entry registered above, as it was appended
    // last.
    users.m_userShapeBuilders.setSize(before);
    user->removeReference();
    list->removeReference();
    sphere->removeReference();
    box->removeReference();
}

namespace
{
    /// Nine convex displays with a NaN corner each: more than the converter's local room, none usable.
    void nineInvalid(const zvpShape* s, const zvTransformf& t, zvArrayBase<zvDisplayGeometry*>& list,
                     zvpShapeDisplayBuilder* b)
    {
        for (int i = 0; i < 9; ++i)
        {
            // Each call appends the invalid convex and then a box. The box is released and popped
            // again, so nine rounds leave nine invalid displays.
            nanAndBox(s, t, list, b);
            // Must come before the pop: the array holds a bare pointer, and popping it would not
            // give the reference back.
            list[list.getSize() - 1]->removeReference();
            list.popBack();
        }
    }

    // Uses a different type number from the shape above, so each has its own builder.
    class OtherUserTypeShape : public zvpShape
    {
    public:
        OtherUserTypeShape() : zvpShape(zvcdShapeType::USER0) {}
    };
} // namespace

// Counts heap events around a conversion that fails and one that succeeds, each with nine
// displays, and expects as many frees as allocations.
TEST(zvpShapeConverter, AFailedConversionLeavesNothingBehindHoweverManyDisplaysItHad)
{
    zvpUserShapeDisplayBuilder& users = zvpUserShapeDisplayBuilder::getInstance();
    const int before = users.m_userShapeBuilders.getSize();
    users.registerUserShapeDisplayBuilder(nineInvalid, zvcdShapeType::USER0);
    OtherUserTypeShape* invalid = new OtherUserTypeShape();
    zvpBoxShape* box = new zvpBoxShape(zvVector4f(1, 1, 1, 0), 0.0f);
    // The same box nine times is enough to get nine valid displays, and 9 x 8 = 72 vertices.
    const zvpShape* nineBoxes[9] = {box, box, box, box, box, box, box, box, box};
    zvpListShape* boxes = new zvpListShape(nineBoxes, 9);
    struct Case
    {
        const zvpShape* shape;
        bool converts;
    };
    for (const Case& c : {Case{invalid, false}, Case{boxes, true}})
    {
        // Declared outside the recording scope; afterwards it is compared with null and not
        // followed, since the geometry has been released by then.
        zvGeometry* g = ZV_NULL;
        int allocations = 0, frees = 0;
        {
            zvTest::MessageCapture capture;
            // Starts after the shapes are built, so their memory is not counted. The result is
            // released while recording still runs; otherwise its frees would be missed and the
            // counts could not match.
            zvTest::ScopedRecordingHeap heap;
            g = zvpShapeConverter::convertShapeToGeometry(c.shape);
            if (g != ZV_NULL)
            {
                EXPECT_EQ(g->m_vertices.getSize(), 9 * 8);
                g->removeReference();
            }
            for (const zvTest::RecordingAllocator::Event& e : heap.m_events)
            {
                (e.m_isAlloc ? allocations : frees)++;
            }
            // The message appears exactly when the conversion is expected to fail.
            EXPECT_EQ(capture.contains("Appending geometries failed."), !c.converts);
        }
        EXPECT_EQ(g != ZV_NULL, c.converts);
        // Without this the balance below would also hold for 0 and 0, when nothing had been
        // recorded.
        EXPECT_GT(allocations, 0);
        EXPECT_EQ(allocations, frees) << "every block taken is given back";
    }
    users.m_userShapeBuilders.setSize(before);
    boxes->removeReference();
    box->removeReference();
    invalid->removeReference();
}
