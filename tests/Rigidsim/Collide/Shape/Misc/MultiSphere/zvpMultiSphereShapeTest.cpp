/*
 * Casts rays at sets of unit spheres placed at known distances, and checks bounding boxes,
 * warnings and the limit on the sphere count. Each test creates its shape with new and gives up
 * that reference with removeReference at the end. MessageCapture has to exist before the call
 * whose warning it counts, and the enabled state of a message id is shared through the zvError
 * singleton.
 */
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>

#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    class AllHits : public zvpRayHitCollector
    {
    public:
        // Stores the hit and leaves m_earlyOutHitFraction alone, so the number and order of
        // reported hits stay visible.
        void addRayHit(const zvpCdBody&, const zvpShapeRayCastCollectorOutput& hit) override { m_hits.push_back(hit); }
        std::vector<zvpShapeRayCastCollectorOutput> m_hits;
    };

    // x, y and z hold the centre and w the radius, so there is a gap between x = 1 and x = 2.
    const zvVector4f kTwo[2] = {zvVector4f(0, 0, 0, 1), zvVector4f(3, 0, 0, 1)};

    zvpShapeRayCastInput ray(const zvVector4f& from, const zvVector4f& to)
    {
        zvpShapeRayCastInput in;
        in.m_from = from;
        in.m_to = to;
        return in;
    }
}

TEST(zvpMultiSphereShape, CastsReportSpheresNearestFirst)
{
    zvpMultiSphereShape* s = new zvpMultiSphereShape(kTwo, 2);
    EXPECT_FALSE(s->isConvex());
    // The ray is 10 long and enters sphere 0 at x = -1, which is 4 / 10 = 0.4, and sphere 1 at x =
    // 2, which is 7 / 10 = 0.7.
    const zvpShapeRayCastInput in = ray(zvVector4f(-5, 0, 0), zvVector4f(5, 0, 0));
    zvpShapeRayCastOutput out;
    ASSERT_TRUE(s->castRay(in, out));
    EXPECT_NEAR(out.m_hitFraction, 0.4f, 1e-5f);
    EXPECT_EQ(out.m_extraInfo, 0);
    EXPECT_NEAR(out.m_normal.getComponent<0>(), -1.0f, 1e-4f);
    EXPECT_EQ(out.m_shapeKeys[0], ZV_INVALID_SHAPE_KEY);

    zvpShapeRayCastOutput limited;
    // The fraction already in the output is an upper bound for castRay: the nearest entry, at 0.4,
    // lies past 0.3.
    limited.m_hitFraction = 0.3f;
    EXPECT_FALSE(s->castRay(in, limited));

    // From the centre of sphere 0 only sphere 1 is hit; moving away from both, none.
    zvpShapeRayCastOutput fromInside;
    ASSERT_TRUE(s->castRay(ray(zvVector4f(0, 0, 0), zvVector4f(10, 0, 0)), fromInside));
    EXPECT_EQ(fromInside.m_extraInfo, 1);
    zvpShapeRayCastOutput away;
    EXPECT_FALSE(s->castRay(ray(zvVector4f(-2, 0, 0), zvVector4f(-9, 0, 0)), away));

    zvTransformf t;
    t.setIdentity();
    zvpCdBody body(s, &t);
    AllHits c;
    c.m_earlyOutHitFraction = 0.1f; // not consulted
    s->castRayWithCollector(in, body, c);
    ASSERT_EQ(c.m_hits.size(), 2u);
    EXPECT_NEAR(c.m_hits[0].m_hitFraction, 0.4f, 1e-5f);
    EXPECT_NEAR(c.m_hits[1].m_hitFraction, 0.7f, 1e-5f);
    EXPECT_EQ(c.m_hits[1].m_extraInfo, 1);
    s->removeReference();
}

TEST(zvpMultiSphereShape, DeprecationWarningStopsAfterTheFirstBox)
{
    // An earlier box query in the same process may have silenced the id, so it is enabled before
    // counting starts.
    zvError::getInstance().setEnabled(0x758787be, true);
    zvTest::MessageCapture cap;
    zvpMultiSphereShape* a = new zvpMultiSphereShape(kTwo, 2);
    EXPECT_EQ(cap.countId(0x758787be), 1);
    zvAabb box;
    a->getAabb(zvTransformf::getIdentity(), 0.5f, box);
    EXPECT_EQ(cap.countId(0x758787be), 2);
    // Centre, radius and tolerance add up: 0 - 1 - 0.5 = -1.5 on the near side and 3 + 1 + 0.5 =
    // 4.5 on the far side.
    EXPECT_FLOAT_EQ(box.m_min.getComponent<0>(), -1.5f);
    EXPECT_FLOAT_EQ(box.m_max.getComponent<0>(), 4.5f);
    EXPECT_FLOAT_EQ(box.m_max.getComponent<1>(), 1.5f);
    a->getAabb(zvTransformf::getIdentity(), 0.0f, box);
    zvpMultiSphereShape* b = new zvpMultiSphereShape(kTwo, 2);
    EXPECT_EQ(cap.countId(0x758787be), 2);
    // The first box query left the id silent; enabling it again keeps that from reaching later
    // tests.
    zvError::getInstance().setEnabled(0x758787be, true);
    a->removeReference();
    b->removeReference();
}

TEST(zvpMultiSphereShape, MoreThanEightSpheresKeepTheFirstEight)
{
    std::vector<zvVector4f> many;
    for (int i = 0; i < 12; i++)
        many.push_back(zvVector4f(zvReal(3 * i), 0, 0, 1));
    zvTest::MessageCapture cap;
    zvpMultiSphereShape* s = new zvpMultiSphereShape(many.data(), 12);
    EXPECT_TRUE(cap.hasId(0x6d7430b4));
    EXPECT_EQ(s->getNumCollisionSpheres(), 8);
    zvSphere buffer[8];
    const zvSphere* spheres = s->getCollisionSpheres(buffer);
    // Centres lie 3 apart, so the eighth is at 3 * 7 = 21.
    EXPECT_EQ(spheres[7].getPosition().getComponent<0>(), 21.0f);
    s->removeReference();
}
