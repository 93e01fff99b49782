/*
 * Checks ray casts, linear casts, list order and cloning of zvpAabbPhantom, which tests only the
 * collidables overlapping its box. Each test adds bodies and a phantom to a small world, in either
 * order, and then queries the phantom. Results come back through an output record or through the
 * collectors defined here, and misuse is seen as a captured message id. The last test compares the
 * phantom with a plain loop over all bodies in random scenes.
 */
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpLinearCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastOutput.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpPhantomTestWorld.h>

#include "zvpPhantomTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

using namespace zvTest;

namespace
{
    // Never lowers m_earlyOutHitFraction, so a near hit does not cut off the farther ones and each
    // hit is recorded.
    struct HitRecorder : public zvpRayHitCollector
    {
        void addRayHit(const zvpCdBody& body, const zvpShapeRayCastCollectorOutput& hit) override
        {
            m_hits.push_back({body.getRootCollidable(), hit.m_hitFraction});
        }
        std::vector<std::pair<const zvpCollidable*, float>> m_hits;
    };

    // Keeps the root collidable of body B, the one that was hit and not the one being cast. Being
    // a set, it counts a body once however many points it yields.
    struct PointRecorder : public zvpCdPointCollector
    {
        void addCdPoint(const zvpCdPoint& point) override { m_bodies.insert(point.m_cdBodyB->getRootCollidable()); }
        std::set<const zvpCollidable*> m_bodies;
    };

    /// Lets everything collide except pairs with m_refused.
    struct RefusingFilter : public zvpNullCollisionFilter
    {
        using zvpNullCollisionFilter::isCollisionEnabled;
        // The using declaration above keeps the base class's other overloads visible, which this
        // override would otherwise hide.
        bool isCollisionEnabled(const zvpCollidable& a, const zvpCollidable& b) const override
        {
            return &a != m_refused && &b != m_refused;
        }
        // Null refuses nothing, since no collidable in a pair has a null address.
        const zvpCollidable* m_refused = ZV_NULL;
    };

    // Hit fractions are relative to this segment: 0.2 from x = 0 to x = 10 means a hit at x = 2.
    zvpWorldRayCastInput ray(const zvVector4f& from, const zvVector4f& to)
    {
        zvpWorldRayCastInput in;
        in.m_from = from;
        in.m_to = to;
        return in;
    }

    // The angle is in radians and the axis should have unit length, so callers with an arbitrary
    // axis normalize it first.
    zvTransformf placed(const zvVector4f& position, const zvVector4f& axis, float angle)
    {
        zvTransformf t;
        t.getRotation().setAxisAngle(axis, angle);
        t.setTranslation(position);
        return t;
    }

    // The half extents differ in x and y, which makes a quarter turn about z visible in the
    // results.
    struct AabbPhantom : PhantomFixture
    {
        AabbPhantom() : PhantomFixture(zvVector4f(0.5f, 1.0f, 0.5f)) {}
    };
} // namespace

TEST_F(AabbPhantom, OutputFormReturnsTheCloserHitWithAWorldNormalEvenForARayLeavingTheBox)
{
    zvpAabbPhantom* p = addAabbPhantom(box(-1, -2, -2, 11, 2, 2));
    // The nearer box is turned a quarter about z: its face towards the ray is a local y face.
    StaticBody* nearBox = m_world.addBody(m_box, placed(zvVector4f(3, 0, 0), zvVector4f(0, 0, 1), 1.5707964f));
    m_world.addBox(m_box, zvVector4f(6, 0, 0));

    zvpWorldRayCastOutput out;
    p->castRay(ray(zvVector4f(0, 0, 0), zvVector4f(10, 0, 0)), out);
    ASSERT_EQ(out.m_rootCollidable, &nearBox->m_collidable);
    // Turned, the near box reaches 1 along x and not 0.5, so its face is at 3 - 1 = 2 and the
    // fraction is 2 / 10. Without the turn it would be 0.25.
    EXPECT_NEAR(out.m_hitFraction, 0.2f, 1e-5f);
    // The normal has to be rotated into world space; left in the box's own space it would point
    // along y.
    EXPECT_NEAR(out.m_normal.getComponent<0>(), -1.0f, 1e-5f);
    EXPECT_NEAR(out.m_normal.getComponent<1>(), 0.0f, 1e-5f);

    MessageCapture cap;
    zvpWorldRayCastOutput outside;
    // The phantom's box ends at x = 11, so this ray leaves it. That is reported, but the cast
    // still runs and finds the same face at 2 / 20 = 0.1.
    p->castRay(ray(zvVector4f(0, 0, 0), zvVector4f(20, 0, 0)), outside);
    EXPECT_TRUE(cap.hasId(0x26c49b67));
    EXPECT_EQ(outside.m_rootCollidable, &nearBox->m_collidable);
    EXPECT_NEAR(outside.m_hitFraction, 0.1f, 1e-5f);
}

TEST_F(AabbPhantom, CollectorFormReturnsEveryHitAndUnresetRecordsAreReported)
{
    zvpAabbPhantom* p = addAabbPhantom(box(-1, -2, -2, 11, 2, 2));
    m_world.addBox(m_box, zvVector4f(3, 0, 0));
    m_world.addBox(m_box, zvVector4f(6, 0, 0));

    HitRecorder all;
    p->castRay(ray(zvVector4f(0, 0, 0), zvVector4f(10, 0, 0)), all);
    EXPECT_EQ(all.m_hits.size(), 2u);

    MessageCapture cap;
    HitRecorder outside;
    p->castRay(ray(zvVector4f(0, 0, 0), zvVector4f(0, 0, 30)), outside);
    EXPECT_TRUE(cap.hasId(0x7a3770bc));

    HitRecorder unreset;
    // The faces lie at 2.5 and 5.5, fractions 0.25 and 0.55. A collector that starts at 0.5 is
    // reported as not reset, and only the first hit gets through.
    unreset.m_earlyOutHitFraction = 0.5f;
    p->castRay(ray(zvVector4f(0, 0, 0), zvVector4f(10, 0, 0)), unreset);
    EXPECT_TRUE(cap.hasId(0x5fc4e16f));
    EXPECT_EQ(unreset.m_hits.size(), 1u);

    zvpWorldRayCastOutput used;
    // An output that already names a collidable counts as used and not reset.
    used.m_rootCollidable = p->getCollidable();
    p->castRay(ray(zvVector4f(0, 0, 0), zvVector4f(10, 0, 0)), used);
    EXPECT_TRUE(cap.hasId(0x1344cc46));
}

TEST_F(AabbPhantom, DeterministicOrderSortsByHandleIdOnlyAfterAChange)
{
    std::vector<StaticBody*> bodies;
    for (int i = 0; i < 5; i++)
        bodies.push_back(m_world.addBox(m_box, zvVector4f(float(i), 0, 0)));
    zvpAabbPhantom* p = addAabbPhantom(box(-1, -2, -2, 6, 2, 2));
    // Taking out a body from the middle of the list changes it, so the next
    // ensureDeterministicOrder has to sort.
    m_world.removeBody(bodies[1]);
    p->ensureDeterministicOrder();
    EXPECT_FALSE(p->m_orderDirty);
    const zvArray<zvpCollidable*>& list = p->getOverlappingCollidables();
    ASSERT_EQ(list.getSize(), 4);
    for (int i = 1; i < list.getSize(); i++)
        EXPECT_LT(list[i - 1]->getBroadPhaseHandle()->m_id, list[i]->getBroadPhaseHandle()->m_id);

    // Swaps two entries behind the phantom's back, without marking the order dirty. The next call
    // must then leave the wrong order in place, which shows that it sorts only when marked. list
    // refers to the live array, so it sees the swap.
    std::swap(p->m_overlappingCollidables[0], p->m_overlappingCollidables[3]);
    const zvpCollidable* first = list[0];
    p->ensureDeterministicOrder();
    EXPECT_EQ(list[0], first);

    // A removal of a collidable the phantom never listed is heard but changes nothing.
    RecordingOverlapListener listener(m_log, "l");
    p->addPhantomOverlapListener(&listener);
    p->removeOverlappingCollidable(&bodies[1]->m_collidable);
    EXPECT_EQ(m_log, std::vector<std::string>{"l-?"});
    EXPECT_FALSE(p->m_orderDirty);
    EXPECT_EQ(list.getSize(), 4);
    // The listener is a local object, so it has to be taken off before it goes out of scope.
    p->removePhantomOverlapListener(&listener);
}

TEST_F(AabbPhantom, LinearCastSkipsTheCastCollidableAndFilteredPairs)
{
    RefusingFilter filter;
    StaticBody* cast = m_world.addBox(m_box, zvVector4f(0, 0, 0));
    StaticBody* hit = m_world.addBox(m_box, zvVector4f(4, 0, 0));
    filter.m_refused = &m_world.addBox(m_box, zvVector4f(7, 0, 0))->m_collidable;
    zvpAabbPhantom* p = addAabbPhantom(box(-1, -2, -2, 11, 2, 2));
    // All three boxes are listed because the refusing filter is installed only afterwards.
    // Whatever is absent from the result was therefore skipped by the cast itself.
    ASSERT_EQ(p->getOverlappingCollidables().getSize(), 3);
    m_world->m_collisionFilter = &filter;

    zvpLinearCastInput input;
    input.m_to = zvVector4f(10, 0, 0);
    PointRecorder points, start;
    // points collects hits along the way, start collects overlaps at the starting position.
    p->linearCast(&cast->m_collidable, input, points, &start);
    EXPECT_EQ(points.m_bodies, std::set<const zvpCollidable*>{&hit->m_collidable});
    // Cast against itself, the collidable would overlap at the start.
    EXPECT_TRUE(start.m_bodies.empty());
    // The filter is a local object, so the world gets its own one back before this one is
    // destroyed.
    m_world->m_collisionFilter = &m_world.m_filter;
}

TEST_F(AabbPhantom, LinearCastReturnsAfterReportingWhatIsMissing)
{
    zvpAabbPhantom* p = addAabbPhantom(box(-1, -2, -2, 11, 2, 2));
    StaticBody* cast = m_world.addBox(m_box, zvVector4f(0, 0, 0));
    zvpLinearCastInput input;
    input.m_to = zvVector4f(10, 0, 0);
    PointRecorder points;
    MessageCapture cap;
    // Each of the three calls lacks one thing: the collidable, the world's filter, or an entry of
    // the list.
    p->linearCast(ZV_NULL, input, points, ZV_NULL);
    EXPECT_TRUE(cap.hasId(0xdbc00004));
    m_world->m_collisionFilter = ZV_NULL;
    p->linearCast(&cast->m_collidable, input, points, ZV_NULL);
    EXPECT_TRUE(cap.hasId(0xdbc00002));
    // The filter must be back in place, or the next call would stop at the missing filter and
    // never get to the null entry.
    m_world->m_collisionFilter = &m_world.m_filter;
    p->m_overlappingCollidables.pushBack(ZV_NULL);
    p->linearCast(&cast->m_collidable, input, points, ZV_NULL);
    EXPECT_TRUE(cap.hasId(0xdbc00003));
    // Removes the null entry again, so that the list is whole when the phantom is used or taken
    // down later.
    p->m_overlappingCollidables.popBack();
    EXPECT_TRUE(points.m_bodies.empty());
}

TEST_F(AabbPhantom, CloneKeepsBoxFilterInfoAndListenersButNoOverlaps)
{
    // Created outside the world, so that both listeners are attached before the first overlap
    // arrives.
    zvpAabbPhantom* p = newPhantom<zvpAabbPhantom>(box(-1, -2, -2, 11, 2, 2), 0x1234u);
    RecordingOverlapListener a(m_log, "a"), b(m_log, "b");
    p->addPhantomOverlapListener(&a);
    p->addPhantomOverlapListener(&b);
    m_world->addPhantom(p);
    m_world.addBox(m_box, zvVector4f(3, 0, 0));
    ASSERT_EQ(p->getOverlappingCollidables().getSize(), 1);

    zvpAabbPhantom* c = static_cast<zvpAabbPhantom*>(p->clone());
    c->markForWrite();
    // The original is in a world and lists one body; the clone starts with neither.
    EXPECT_EQ(c->getWorld(), nullptr);
    EXPECT_TRUE(c->getOverlappingCollidables().isEmpty());
    EXPECT_TRUE(c->getAabb().m_max.allExactlyEqual<3>(p->getAabb().m_max));
    EXPECT_EQ(c->getCollidable()->getBroadPhaseHandle()->getCollisionFilterInfo(), 0x1234u);
    ASSERT_EQ(c->getPhantomOverlapListeners().getSize(), 2);
    // The clone holds the same listener objects in the same order, not copies of them.
    EXPECT_EQ(c->getPhantomOverlapListeners()[0], &a);
    EXPECT_EQ(c->getPhantomOverlapListeners()[1], &b);
    // clone() leaves its caller with a reference to release.
    c->removeReference();
    // p is still in the world while a and b are locals, so they are removed before they go out of
    // scope.
    p->removePhantomOverlapListener(&a);
    p->removePhantomOverlapListener(&b);
    p->removeReference();
}

TEST_F(AabbPhantom, SeededRaysHitWhatABruteForceCastOverTheBodiesHits)
{
    // The seed makes runs repeatable with one toolchain. Standard libraries may implement the
    // distributions differently, and the order in which constructor arguments draw numbers is
    // unspecified, so another compiler can build another scene. The checks must hold for any of
    // them.
    std::mt19937 rng(46);
    std::uniform_real_distribution<float> pos(-12.0f, 12.0f), unit(-1.0f, 1.0f), size(0.2f, 1.5f);
    std::vector<zvpShape*> shapes;
    for (int i = 0; i < 60; i++)
    {
        zvpShape* shape = (i % 3 == 0) ? static_cast<zvpShape*>(new zvpSphereShape(size(rng)))
                                       : new zvpBoxShape(zvVector4f(size(rng), size(rng), size(rng)));
        // Adding 2 keeps z at 1 or above, so the axis is never close to zero length and can be
        // normalized.
        zvVector4f axis(unit(rng), unit(rng), unit(rng) + 2.0f);
        axis.normalize<3, ZV_ACCURACY_FULL>();
        m_world.addBody(shape, placed(zvVector4f(pos(rng), pos(rng), pos(rng)), axis, 3.0f * unit(rng)));
        shapes.push_back(shape);
    }
    // Bodies are spread over -12 to 12 but the region covers only -6 to 6, so many of them need
    // not be listed.
    const zvAabb region = box(-6, -6, -6, 6, 6, 6);
    zvpAabbPhantom* p = addAabbPhantom(region);
    p->ensureDeterministicOrder();
    // Both ends of each ray lie inside the region, so the whole segment does too, as the cast
    // expects.
    std::uniform_real_distribution<float> inside(-6.0f, 6.0f);
    int hits = 0;
    for (int r = 0; r < 300; r++)
    {
        const zvpWorldRayCastInput in =
            ray(zvVector4f(inside(rng), inside(rng), inside(rng)), zvVector4f(inside(rng), inside(rng), inside(rng)));
        zvpWorldRayCastOutput out;
        p->castRay(in, out);
        HitRecorder all;
        p->castRay(in, all);

        // Every body, not only the listed ones: a hit inside the box can only be on a body overlapping it.
        zvpShapeRayCastOutput best;
        const zvpCollidable* bestBody = ZV_NULL;
        size_t bodiesHit = 0;
        for (const std::unique_ptr<StaticBody>& body : m_world.m_bodies)
        {
            zvpShapeRayCastInput local;
            // The shape is cast in its own space. A rigid transform keeps lengths, so the
            // fractions of different bodies can be compared directly.
            local.m_from.setTransformedInversePos(body->m_transform, in.m_from);
            local.m_to.setTransformedInversePos(body->m_transform, in.m_to);
            // A new output per body, so an earlier hit cannot cut short the cast against the next
            // one.
            zvpShapeRayCastOutput single;
            if (body->m_collidable.getShape()->castRay(local, single))
            {
                bodiesHit++;
                if (single.m_hitFraction < best.m_hitFraction)
                {
                    best = single;
                    bestBody = &body->m_collidable;
                }
            }
        }
        // On a miss bestBody is still null, so this also checks that the phantom reports no
        // collidable.
        ASSERT_EQ(out.m_rootCollidable, bestBody) << "ray " << r;
        EXPECT_EQ(all.m_hits.size(), bodiesHit) << "ray " << r;
        if (bestBody)
        {
            hits++;
            EXPECT_FLOAT_EQ(out.m_hitFraction, best.m_hitFraction);
        }
    }
    // Guards against a scene where nearly all rays miss and the comparisons above would prove
    // little.
    EXPECT_GT(hits, 30);
    for (zvpShape* shape : shapes)
        shape->removeReference();
}
