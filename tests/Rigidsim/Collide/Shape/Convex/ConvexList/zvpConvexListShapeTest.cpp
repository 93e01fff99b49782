/*
 * Tests a list of convex children that answers as one convex shape: child keys, combined vertex
 * ids, boxes, ray casts, collision spheres and the reports on bad input. Most tests share a
 * fixture whose list holds two rounded cubes at x = 0 and x = 2, and the expected numbers are
 * worked out from their surfaces. Shapes are reference counted, so whatever a test creates it also
 * releases. Reports are read through a message capture, which has to exist before the call that is
 * expected to report.
 */
#include <Rigidsim/Collide/Shape/Convex/ConvexList/zvpConvexListShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdVertex.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /// A cube of half extent 0.5 and the given radius, centred at (x, 0, 0).
    class Cube
    {
    public:
        Cube(zvReal x, zvReal radius)
        {
            zvpBoxShape* box = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), radius);
            m_shape = new zvpConvexTranslateShape(box, zvVector4f(x, 0, 0));
            // Drops the creator's reference, which leaves the box to live as long as the wrapper
            // that uses it.
            box->removeReference();
        }
        ~Cube() { m_shape->removeReference(); }
        // A copy would release the same wrapper a second time, as the destructor drops a reference
        // that the copy had not added.
        Cube(const Cube&) = delete;
        Cube& operator=(const Cube&) = delete;
        zvpConvexTranslateShape* m_shape;
    };

    // Keeps one entry per hit in each vector, so an index means the same hit in all four. The keys
    // of interest sit one level above the reported body, hence the steps through getParent; a body
    // without a parent is stored as the invalid key and nulls.
    struct Hits : public zvpRayHitCollector
    {
        void addRayHit(const zvpCdBody& body, const zvpShapeRayCastCollectorOutput& hit) override
        {
            // The bodies live only during the call: keep what they say.
            const zvpCdBody* parent = body.getParent();
            m_parentKeys.push_back(parent ? parent->getShapeKey() : ZV_INVALID_SHAPE_KEY);
            m_parentShapes.push_back(parent ? parent->getShape() : ZV_NULL);
            // This pointer is kept only to be compared with the test's own root body, which
            // outlives the cast.
            m_grandParents.push_back(parent ? parent->getParent() : ZV_NULL);
            m_fractions.push_back(hit.m_hitFraction);
        }
        std::vector<zvpShapeKey> m_parentKeys;
        std::vector<const zvpShape*> m_parentShapes;
        std::vector<const zvpCdBody*> m_grandParents;
        std::vector<zvReal> m_fractions;
    };

    struct ConvexListShape : public ::testing::Test
    {
        ConvexListShape() : m_a(0.0f, 0.05f), m_b(2.0f, 0.05f)
        {
            const zvpConvexShape* shapes[] = {m_a.m_shape, m_b.m_shape};
            m_list = new zvpConvexListShape(shapes, 2);
        }
        // The destructor body runs before the members are destroyed, so the list lets go of the
        // children before the cubes drop their own references.
        ~ConvexListShape() override { m_list->removeReference(); }
        // With the radius counted, the cubes cover x from -0.55 to 0.55 and from 1.45 to 2.55.
        Cube m_a, m_b;
        zvpConvexListShape* m_list;
    };

    // A ray along x at y = z = 0.1, which is inside the side faces of both cubes, so it crosses
    // both when x0 and x1 lie on opposite sides of them.
    zvpShapeRayCastInput ray(zvReal x0, zvReal x1)
    {
        zvpShapeRayCastInput in;
        in.m_from.set(x0, 0.1f, 0.1f);
        in.m_to.set(x1, 0.1f, 0.1f);
        return in;
    }
}

TEST_F(ConvexListShape, HeaderKeysAndChildren)
{
    EXPECT_EQ(m_list->getType(), zvcdShapeType::CONVEX_LIST);
    EXPECT_TRUE(m_list->isConvex());
    EXPECT_FLOAT_EQ(m_list->getRadius(), 0.05f);
    EXPECT_FLOAT_EQ(m_list->m_minDistanceToUseConvexHullForGetClosestPoints, 1.0f);
    EXPECT_TRUE(m_list->getUseCachedAabb());
    EXPECT_EQ(m_list->getContainer(), static_cast<const zvpShapeContainer*>(m_list));

    Cube c(4.0f, 0.05f);
    const zvpConvexShape* three[] = {m_a.m_shape, m_b.m_shape, c.m_shape};
    zvpConvexListShape* list3 = new zvpConvexListShape(three, 3);
    std::vector<zvpShapeKey> keys;
    // The limit of 8 ends the loop even if the invalid key never comes, so a broken iteration
    // fails the comparison below instead of hanging.
    for (zvpShapeKey k = list3->getFirstKey(); k != ZV_INVALID_SHAPE_KEY && keys.size() < 8; k = list3->getNextKey(k))
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<zvpShapeKey>{0, 1, 2}));
    EXPECT_EQ(list3->getNextKey(ZV_INVALID_SHAPE_KEY), ZV_INVALID_SHAPE_KEY);
    EXPECT_EQ(list3->getNumChildShapes(), 3);
    zvpShapeBufferStorage buffer;
    EXPECT_EQ(list3->getChildShape(2, buffer), c.m_shape);
    EXPECT_EQ(list3->getChildShape(3, buffer), nullptr);
    list3->removeReference();
}

TEST_F(ConvexListShape, SupportVertexCombinesChildIndexAndId)
{
    // The small y and z parts break the tie between the four corners of the cube's +x face, so one
    // corner wins clearly.
    const zvVector4f dir(1.0f, -0.1f, -0.1f);
    zvcdVertex childVertex;
    m_b.m_shape->getSupportingVertex(dir, childVertex);
    zvcdVertex v;
    m_list->getSupportingVertex(dir, v);
    // The child index starts at bit 8 and the child's own vertex id sits below it: id 3 of child 1
    // would give 0x3F000103.
    EXPECT_EQ(v.getWBits(), 0x3F000000 + (1 << 8) + childVertex.getId());
    EXPECT_FLOAT_EQ(v.getComponent<0>(), childVertex.getComponent<0>());
    // The support vertex lies on the core, 2 + 0.5, without the radius of 0.05.
    EXPECT_FLOAT_EQ(v.getComponent<0>(), 2.5f);

    // The opposite way the nearer cube wins.
    zvcdVertex back;
    const zvVector4f negDir(-1.0f, -0.1f, -0.1f);
    m_list->getSupportingVertex(negDir, back);
    // The shift binds tighter than the mask, so this reads bits 8 to 23, the child index.
    EXPECT_EQ(back.getWBits() >> 8 & 0xFFFF, 0);
    EXPECT_FLOAT_EQ(back.getComponent<0>(), -0.5f);

    // The combined ids convert back into the same vertices.
    const zvpVertexId ids[2] = {zvpVertexId(v.getWBits() & 0xFFFF), zvpVertexId(back.getWBits() & 0xFFFF)};
    zvcdVertex out[2];
    m_list->convertVertexIdsToVertices(ids, 2, out);
    EXPECT_EQ(out[0].getWBits(), v.getWBits());
    EXPECT_FLOAT_EQ(out[0].getComponent<0>(), 2.5f);
    EXPECT_EQ(out[1].getWBits(), back.getWBits());
    EXPECT_FLOAT_EQ(out[1].getComponent<0>(), -0.5f);

    // An id naming a child past the list is reported, not read.
    zvTest::MessageCapture cap;
    const zvpVertexId bad = zvpVertexId(5 << 8);
    m_list->convertVertexIdsToVertices(&bad, 1, out);
    EXPECT_TRUE(cap.hasId(0x394E9C6C));
}

TEST(ConvexListShapeRadii, ConstructorAndSetShapesReportDifferentRadii)
{
    struct Case
    {
        zvReal r1;
        int constructorMessages; // 0xf032da3a: assert above 0.1, warning above 0.01
    };
    // The radii differ from 0.05 by 0.005, 0.02 and 0.15: below both limits, above the warning
    // limit only, and above both, which gives 0, 1 and 2 messages.
    for (const Case& c : {Case{0.055f, 0}, Case{0.07f, 1}, Case{0.2f, 2}})
    {
        Cube a(0.0f, 0.05f), b(2.0f, c.r1);
        const zvpConvexShape* shapes[] = {a.m_shape, b.m_shape};
        // The capture starts after the cubes are built, so it counts what the list reports.
        zvTest::MessageCapture cap;
        zvpConvexListShape* list = new zvpConvexListShape(shapes, 2);
        EXPECT_EQ(cap.count("[0xF032DA3A]"), c.constructorMessages) << c.r1;
        EXPECT_EQ(cap.count("[0xA456BDBD]"), 1) << c.r1;
        EXPECT_EQ(cap.count("[0x17969F14]"), 1) << c.r1;
        EXPECT_TRUE(cap.contains("Use of zvpConvexListShape is deprecated. Please use an alternate shape."));
        if (c.constructorMessages)
        {
            EXPECT_TRUE(cap.contains("All child shapes of a zvpConvexListShape must have identical radius"));
        }
        EXPECT_FLOAT_EQ(list->getRadius(), 0.05f);
        list->removeReference();
    }
    // Equal radii: only the deprecation notice.
    Cube a(0.0f, 0.05f), b(2.0f, 0.05f);
    const zvpConvexShape* shapes[] = {a.m_shape, b.m_shape};
    zvTest::MessageCapture cap;
    zvpConvexListShape* list = new zvpConvexListShape(shapes, 2);
    EXPECT_EQ(cap.lines().size(), 1u);
    // setShapes once only.
    list->setShapes(shapes, 2);
    // The second call is reported and the list keeps its two children.
    EXPECT_TRUE(cap.hasId(0x282822c7));
    EXPECT_EQ(list->getNumChildShapes(), 2);
    list->removeReference();
}

TEST_F(ConvexListShape, CachedBoxIsLargerByTheRadius)
{
    zvTransformf t;
    t.setIdentity();
    t.getTranslation().set(1.0f, 2.0f, 3.0f);
    zvAabb cached, uncached;
    // The fixture's list starts with the cached box switched on, so this call must come before the
    // switch below.
    m_list->getAabb(t, 0.1f, cached);
    m_list->setUseCachedAabb(false);
    m_list->getAabb(t, 0.1f, uncached);
    // Per axis: translation, then 0.5 half extent plus 0.05 radius, then the tolerance of 0.1. On
    // x the far cube adds its centre at 2, hence 2.55.
    const zvReal minExpected[3] = {1.0f - 0.55f - 0.1f, 2.0f - 0.55f - 0.1f, 3.0f - 0.55f - 0.1f};
    const zvReal maxExpected[3] = {1.0f + 2.55f + 0.1f, 2.0f + 0.55f + 0.1f, 3.0f + 0.55f + 0.1f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(uncached.m_min.getComponent(i), minExpected[i], 1e-5f) << i;
        EXPECT_NEAR(uncached.m_max.getComponent(i), maxExpected[i], 1e-5f) << i;
        // The cached box counts the radius once more on both sides: the minimum x is 0.35 uncached
        // and 0.3 cached.
        EXPECT_NEAR(cached.m_min.getComponent(i), minExpected[i] - 0.05f, 1e-5f) << i;
        EXPECT_NEAR(cached.m_max.getComponent(i), maxExpected[i] + 0.05f, 1e-5f) << i;
    }
}

TEST_F(ConvexListShape, RayCastsReportTheNearerChild)
{
    zvpShapeRayCastOutput out;
    ASSERT_TRUE(m_list->castRay(ray(-5, 5), out));
    // The ray is 10 long and meets the first cube at x = -0.55, after 4.45 units, so the fraction
    // is 0.445.
    EXPECT_NEAR(out.m_hitFraction, (5.0f - 0.55f) / 10.0f, 1e-5f);
    // Level 1 and below belong to the translate wrapper of the child.
    EXPECT_EQ(out.m_shapeKeys[0], 0u);
    // The key depth has to be back at the list's own level once the cast has returned from the
    // child.
    EXPECT_EQ(out.m_shapeKeyIndex, 0);

    zvpShapeRayCastOutput outBack;
    ASSERT_TRUE(m_list->castRay(ray(5, -5), outBack));
    // From the other end the surface at x = 2.55 is met after 2.45 units, a fraction of 0.245, and
    // the second child wins.
    EXPECT_NEAR(outBack.m_hitFraction, (5.0f - 2.55f) / 10.0f, 1e-5f);
    EXPECT_EQ(outBack.m_shapeKeys[0], 1u);

    zvpShapeRayCastOutput miss;
    zvpShapeRayCastInput above = ray(-5, 5);
    above.m_from.set(-5, 3, 0);
    above.m_to.set(5, 3, 0);
    EXPECT_FALSE(m_list->castRay(above, miss));

    Hits hits;
    zvpCdBody body(m_list, &zvTransformf::getIdentity());
    m_list->castRayWithCollector(ray(-5, 5), body, hits);
    // Each leaf body is the translate wrapper's child; its parent is the list's child body.
    EXPECT_EQ(hits.m_parentKeys, (std::vector<zvpShapeKey>{0, 1}));
    EXPECT_EQ(hits.m_parentShapes, (std::vector<const zvpShape*>{m_a.m_shape, m_b.m_shape}));
    EXPECT_EQ(hits.m_grandParents, (std::vector<const zvpCdBody*>{&body, &body}));
}

TEST_F(ConvexListShape, CollisionSpheresFollowChildOrderAndFilterInfoWarnsOnce)
{
    // Eight spheres per cube, one for each corner.
    ASSERT_EQ(m_list->getNumCollisionSpheres(), 16);
    zvSphere spheres[16];
    const zvSphere* s = m_list->getCollisionSpheres(spheres);
    EXPECT_EQ(s, spheres);
    for (int i = 0; i < 8; ++i)
    {
        // The plane x = 1 lies between the cubes, so the first eight spheres must come from child
        // 0 and the next eight from child 1.
        EXPECT_LT(s[i].m_pos.getComponent<0>(), 1.0f) << i;
        EXPECT_GT(s[8 + i].m_pos.getComponent<0>(), 1.0f) << i;
    }

    // This warning is given once and then stays silent. Enabling its id first makes the count
    // independent of earlier tests, and enabling it again at the end leaves it ready for later
    // ones.
    zvError::getInstance().setEnabled(int(0xeaab8764), true);
    zvTest::MessageCapture cap;
    EXPECT_EQ(m_list->getCollisionFilterInfo(0), 0u);
    EXPECT_EQ(m_list->getCollisionFilterInfo(1), 0u);
    EXPECT_EQ(cap.count("[0xEAAB8764]"), 1);
    EXPECT_TRUE(cap.contains("Collision filtering does not work for zvConvexListShapes"));
    zvError::getInstance().setEnabled(int(0xeaab8764), true);
}

TEST(ConvexListShapeBadInput, NullChildrenAreSkippedAndAnEmptyListAnswersEmpty)
{
    Cube a(0.0f, 0.05f), b(2.0f, 0.05f);
    const zvpConvexShape* withNull[] = {ZV_NULL, a.m_shape, ZV_NULL, b.m_shape};
    zvTest::MessageCapture cap;
    zvpConvexListShape* list = new zvpConvexListShape(withNull, 4);
    EXPECT_EQ(cap.count("[0xFEAF9625]"), 2);
    EXPECT_EQ(list->getNumChildShapes(), 2);
    EXPECT_FLOAT_EQ(list->getRadius(), 0.05f);
    zvpShapeRayCastOutput out;
    EXPECT_TRUE(list->castRay(ray(5, -5), out));
    // Skipped nulls leave no gaps in the keys: the second cube was entry 3 of the input but is
    // child 1 of the list.
    EXPECT_EQ(out.m_shapeKeys[0], 1u);
    list->removeReference();

    zvpConvexListShape* empty = new zvpConvexListShape(ZV_NULL, 0);
    EXPECT_TRUE(cap.hasId(0x221e5b17));
    EXPECT_EQ(empty->getFirstKey(), ZV_INVALID_SHAPE_KEY);
    EXPECT_EQ(empty->getNumCollisionSpheres(), 0);
    zvAabb box;
    empty->getAabb(zvTransformf::getIdentity(), 0.0f, box);
    EXPECT_TRUE(box.isEmpty());
    // The empty list has to give an empty box on the uncached path as well as on the cached one.
    empty->setUseCachedAabb(false);
    empty->getAabb(zvTransformf::getIdentity(), 0.0f, box);
    EXPECT_TRUE(box.isEmpty());
    zvpShapeRayCastOutput emptyOut;
    EXPECT_FALSE(empty->castRay(ray(-5, 5), emptyOut));
    zvcdVertex v;
    // No result is checked for these two queries; they only have to return when there is no child
    // to ask.
    empty->getSupportingVertex(zvVector4f(1, 0, 0), v);
    zvVector4f first;
    empty->getFirstVertex(first);
    empty->removeReference();
}
