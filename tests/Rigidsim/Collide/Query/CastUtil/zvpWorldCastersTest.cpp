/*
 * Checks the world ray and linear casters against answers got without the broadphase. Seeded
 * scenes are filled through CastScene, the same cast is run once through a caster and once body by
 * body, and the hits must agree. Hand-placed scenes then cover what random ones do not pin down:
 * which body wins, what a filter blocks and which misuse is reported. The WorldCasters tests run
 * once on a sweep broadphase and once on a tree; the last test feeds a closest-hit collector by
 * hand and needs no broadphase.
 */
#include <Rigidsim/Collide/Query/CastUtil/zvpSimpleWorldRayCaster.h>
#include <Rigidsim/Collide/Query/CastUtil/zvpWorldLinearCaster.h>
#include <Rigidsim/Collide/Query/CastUtil/zvpWorldRayCaster.h>

#include <Rigidsim/Collide/Agent/zvpAgentTestUtil.h>
#include <Rigidsim/Collide/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase.h>
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweepTestUtil.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Query/CastUtil/zvpWorldCasterTestUtil.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPoint.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpLinearCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>

namespace
{
    enum BroadPhaseKind
    {
        SWEEP,
        TREE
    };

    // Returns a broadphase on which the caller owns one reference; every use here hands it
    // straight to a CastScene, whose destructor releases it.
    zvpBroadPhase* makeBroadPhase(BroadPhaseKind kind)
    {
        if (kind == SWEEP)
            return zvBpTest::makeSweep(100.0f, 0);
        zvpTreeBroadPhase* tree = new zvpTreeBroadPhase();
        zvBpTest::setWorldGrid(*tree, zvVector4f(-100, -100, -100), zvVector4f(100, 100, 100));
        return tree;
    }

    /// Lets nothing through.
    class RejectAll : public zvpNullCollisionFilter
    {
    public:
        bool isCollisionEnabled(const zvpCollidable&, const zvpCollidable&) const override { return false; }
        bool isCollisionEnabled(const zvpWorldRayCastInput&, const zvpCollidable&) const override { return false; }
    };

    zvpWorldRayCastInput ray(const zvVector4f& from, const zvVector4f& to)
    {
        zvpWorldRayCastInput in;
        in.m_from = from;
        in.m_to = to;
        return in;
    }

    /// Every point of a linear cast with the root it hit.
    class CastHits : public zvpCdPointCollector
    {
    public:
        // Leaves the early-out distance alone, so a near point does not stop farther ones from
        // being reported and the set of hits does not depend on the order in which bodies are met.
        void addCdPoint(const zvpCdPoint& p) override
        {
            m_hits.emplace_back(p.m_contact.getDistance(), p.m_cdBodyB->getRootCollidable());
        }
        // Pairs sort by distance, then by collidable address. The address order means nothing in
        // itself, but two collectors filled from the same scene break ties alike, so their lists
        // can be compared element by element.
        std::vector<std::pair<zvReal, const zvpCollidable*>> sorted() const
        {
            auto h = m_hits;
            std::sort(h.begin(), h.end());
            return h;
        }
        std::vector<std::pair<zvReal, const zvpCollidable*>> m_hits;
    };

    /// A mixed scene: spheres, rotated boxes and lists of three spheres, seeded.
    struct MixedScene : zvTest::CastScene
    {
        MixedScene(BroadPhaseKind kind, int count, unsigned seed) : zvTest::CastScene(makeBroadPhase(kind))
        {
            // All three children are the one small sphere at the list's origin, so a ray that hits
            // one hits them all at the same fraction, and the reported child key hangs on how ties
            // are settled.
            const zvpShape* three[] = {&m_small, &m_small, &m_small};
            m_list = std::make_unique<zvpListShape>(three, 3);
            // The seed repeats the scene on one toolchain only: what the distributions return and
            // the order in which the pos(rng) arguments are evaluated are left to the library and
            // compiler. Checks must therefore compare casters with each other and not expect fixed
            // poses.
            std::mt19937 rng(seed);
            std::uniform_real_distribution<float> pos(-12.0f, 12.0f), angle(-3.0f, 3.0f);
            for (int i = 0; i < count; ++i)
            {
                zvVector4f axis(pos(rng), pos(rng), pos(rng) + 0.1f);
                axis.normalize<3>();
                zvQuaternionf q;
                q.setAxisAngle(axis, angle(rng));
                zvTransformf t;
                t.set(q, zvVector4f(pos(rng), pos(rng), pos(rng)));
                const zvpShape* shapes[] = {&m_sphere, &m_box, m_list.get()};
                add(shapes[i % 3], t);
            }
        }
        zvpSphereShape m_sphere{0.8f};
        zvpSphereShape m_small{0.4f};
        zvpBoxShape m_box{zvVector4f(1.0f, 0.5f, 0.7f)};
        std::unique_ptr<zvpListShape> m_list;
    };

    /// The closest hit over every collidable, cast one by one.
    void bruteForceRay(const zvTest::CastScene& scene, const zvpWorldRayCastInput& in, zvpClosestRayHitCollector& out)
    {
        for (const auto& body : scene.m_bodies)
        {
            const zvpCollidable& c = body->m_collidable;
            zvpShapeRayCastInput local;
            // Shapes are cast in their own space, so both ends go through the inverse of the
            // body's pose. A rigid transform keeps ratios along the segment, so fractions from
            // different bodies compare directly and one collector can keep the smallest.
            local.m_from.setTransformedInversePos(body->m_transform, in.m_from);
            local.m_to.setTransformedInversePos(body->m_transform, in.m_to);
            local.m_collidable = &c;
            c.getShape()->castRayWithCollector(local, c, out);
        }
    }

    // Carries no state; each test builds its own scene from GetParam(), so nothing added for one
    // broadphase kind reaches the other.
    class WorldCasters : public ::testing::TestWithParam<BroadPhaseKind>
    {
    };
} // namespace

TEST_P(WorldCasters, RaysMatchEveryCollidableCastOneByOne)
{
    MixedScene scene(GetParam(), 150, 7);
    zvpNullCollisionFilter filter;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-15.0f, 15.0f);
    int hits = 0;
    for (int i = 0; i < 200; ++i)
    {
        const zvpWorldRayCastInput in = ray(zvVector4f(u(rng), u(rng), u(rng)), zvVector4f(u(rng), u(rng), u(rng)));
        // New collectors for each ray: they start at fraction 1, and one that still holds a hit is
        // reported as misuse, as the filter test below shows.
        zvpClosestRayHitCollector world, brute;
        zvpWorldRayCaster().castRay(*scene.m_broadPhase, in, &filter, ZV_NULL, world);
        bruteForceRay(scene, in, brute);
        zvpWorldRayCastOutput simple;
        zvpSimpleWorldRayCaster().castRay(*scene.m_broadPhase, in, &filter, ZV_NULL, simple);

        ASSERT_EQ(brute.hasHit(), world.hasHit()) << "ray " << i;
        ASSERT_EQ(brute.hasHit(), simple.hasHit()) << "ray " << i;
        if (!brute.hasHit())
            continue;
        ++hits;
        const zvpWorldRayCastOutput& b = brute.getHit();
        const zvpWorldRayCastOutput& w = world.getHit();
        // The collector-based cast must match bit for bit, while the simple caster is allowed 1e-6
        // in the fraction and 1e-5 in the normal.
        EXPECT_EQ(b.m_hitFraction, w.m_hitFraction) << "ray " << i;
        EXPECT_EQ(b.m_rootCollidable, w.m_rootCollidable) << "ray " << i;
        EXPECT_TRUE(std::equal(b.m_shapeKeys, b.m_shapeKeys + 2, w.m_shapeKeys)) << "ray " << i;
        EXPECT_TRUE(b.m_normal.allEqual<3>(w.m_normal, zvSimdReal(1e-6f))) << "ray " << i;
        EXPECT_NEAR(b.m_hitFraction, simple.m_hitFraction, 1e-6f) << "ray " << i;
        EXPECT_EQ(b.m_rootCollidable, simple.m_rootCollidable) << "ray " << i;
        EXPECT_TRUE(b.m_normal.allEqual<3>(simple.m_normal, zvSimdReal(1e-5f))) << "world-space normal, ray " << i;
    }
    // Without this, a scene that every ray missed would pass the loop with nothing compared.
    EXPECT_GT(hits, 40) << "the scene is meant to be hit often";

    // Groups and rays from one point give each ray what it gets alone.
    zvpWorldRayCastInput group[5];
    // All five share the start (-15, 0, 0), which castRaysFromSinglePoint depends on; only the
    // ends differ.
    for (int i = 0; i < 5; ++i)
        group[i] = ray(zvVector4f(-15, 0, 0), zvVector4f(15, u(rng), u(rng)));
    zvpClosestRayHitCollector grouped[5], fromPoint[5];
    // The last argument is the byte step from one ray's collector to the next, so it must be the
    // size of the concrete collector type in the array.
    zvpWorldRayCaster().castRayGroup(*scene.m_broadPhase, group, 5, &filter, grouped,
                                     sizeof(zvpClosestRayHitCollector));
    zvpWorldRayCaster().castRaysFromSinglePoint(*scene.m_broadPhase, group, 5, &filter, ZV_NULL, fromPoint,
                                                sizeof(zvpClosestRayHitCollector));
    zvpWorldRayCastOutput simpleGroup[5];
    zvpSimpleWorldRayCaster().castRayGroup(*scene.m_broadPhase, group, 5, &filter, simpleGroup);
    for (int i = 0; i < 5; ++i)
    {
        zvpClosestRayHitCollector alone;
        zvpWorldRayCaster().castRay(*scene.m_broadPhase, group[i], &filter, ZV_NULL, alone);
        EXPECT_EQ(alone.getHit().m_rootCollidable, grouped[i].getHit().m_rootCollidable) << i;
        EXPECT_EQ(alone.getHit().m_hitFraction, grouped[i].getHit().m_hitFraction) << i;
        EXPECT_EQ(alone.getHit().m_rootCollidable, fromPoint[i].getHit().m_rootCollidable) << i;
        EXPECT_EQ(alone.getHit().m_hitFraction, fromPoint[i].getHit().m_hitFraction) << i;
        EXPECT_EQ(alone.getHit().m_rootCollidable, simpleGroup[i].m_rootCollidable) << i;
    }
}

TEST_P(WorldCasters, NearerBodyWinsWhateverTheOrder)
{
    zvpSphereShape sphere(0.5f);
    zvpNullCollisionFilter filter;
    for (bool nearFirst : {true, false})
    {
        zvTest::CastScene scene(makeBroadPhase(GetParam()));
        const zvpCollidable* nearBody = ZV_NULL;
        const zvpCollidable* farBody = ZV_NULL;
        if (nearFirst)
        {
            nearBody = &scene.add(&sphere, zvVector4f(3, 0, 0));
            farBody = &scene.add(&sphere, zvVector4f(6, 0, 0));
        }
        else
        {
            farBody = &scene.add(&sphere, zvVector4f(6, 0, 0));
            nearBody = &scene.add(&sphere, zvVector4f(3, 0, 0));
        }
        // Cast both ways: the body first met differs.
        struct Way
        {
            zvVector4f from, to;
            const zvpCollidable* expected;
            zvReal fraction;
        };
        // Fractions are to the sphere's near surface over a length of 10: from 0 the sphere at 3
        // starts at 3 - 0.5 = 2.5, giving 0.25; from 10 the sphere at 6 starts at 6.5, which is
        // 3.5 along the ray, giving 0.35.
        const Way ways[] = {{zvVector4f(0, 0, 0), zvVector4f(10, 0, 0), nearBody, 0.25f},
                            {zvVector4f(10, 0, 0), zvVector4f(0, 0, 0), farBody, 0.35f}};
        for (const Way& w : ways)
        {
            zvpClosestRayHitCollector c;
            zvpWorldRayCaster().castRay(*scene.m_broadPhase, ray(w.from, w.to), &filter, ZV_NULL, c);
            ASSERT_TRUE(c.hasHit());
            EXPECT_EQ(w.expected, c.getHit().m_rootCollidable);
            EXPECT_NEAR(w.fraction, c.getHit().m_hitFraction, 1e-6f);
            EXPECT_EQ(c.getHit().m_hitFraction, c.m_earlyOutHitFraction);
            EXPECT_EQ(ZV_INVALID_SHAPE_KEY, c.getHit().m_shapeKeys[0]) << "the root's own shape";

            zvpWorldRayCastOutput simple;
            zvpSimpleWorldRayCaster().castRayUncached(*scene.m_broadPhase, ray(w.from, w.to), &filter, simple);
            EXPECT_EQ(w.expected, simple.m_rootCollidable);
        }
    }
}

TEST_P(WorldCasters, LinearCastsMatchTheDispatcherCellsAndNeverReportA)
{
    MixedScene scene(GetParam(), 150, 3);
    zvTest::AgentDispatcher agents;
    zvpNullCollisionFilter filter;
    zvpCollisionAgentConfig config;
    zvpBoxShape box(zvVector4f(0.6f, 0.4f, 0.5f));
    // Added last, which is what makes m_bodies.back() the swept body in the loop. At x = -16 it
    // starts clear of the others: its face is at -15.4, while a rotated box centred at -12 reaches
    // no farther than about -13.3.
    const zvpCollidable& a = scene.add(&box, zvVector4f(-16, 0, 0));

    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-12.0f, 12.0f);
    int hits = 0;
    for (int i = 0; i < 30; ++i)
    {
        zvTest::PosedBody& posedA = *scene.m_bodies.back();
        // The collidable points at this transform, so writing it moves the swept box. The
        // broadphase still holds the bounds taken in add(); only the other bodies' bounds decide
        // which hits are expected.
        posedA.m_transform.setTranslation(zvVector4f(-16, u(rng), u(rng)));
        zvpLinearCastInput in;
        in.m_to.set(16, u(rng), u(rng));
        CastHits world;
        zvpWorldLinearCaster().linearCast(*scene.m_broadPhase, &a, in, &filter, agents.m_input, &config, ZV_NULL, world,
                                          ZV_NULL);

        CastHits brute;
        zvpLinearCastCollisionInput shapeInput;
        static_cast<zvpCollisionInput&>(shapeInput) = agents.m_input;
        shapeInput.m_config = &config;
        zvVector4f path;
        // in.m_to is an end position, while the shape cast takes a displacement, so the start is
        // subtracted: from x = -16 to x = 16 the path is 32 long in x.
        path.setSub(in.m_to, posedA.m_transform.getTranslation());
        shapeInput.setPathAndTolerance(path, in.m_startPointTolerance);
        shapeInput.m_maxExtraPenetration = in.m_maxExtraPenetration;
        for (const auto& body : scene.m_bodies)
        {
            const zvpCollidable& b = body->m_collidable;
            if (&b == &a)
                continue;
            agents.m_dispatcher->getAgent2Funcs(box.getType(), b.getShape()->getType(), false)
                .m_linearCastFunc(a, b, shapeInput, brute, ZV_NULL);
        }
        const auto w = world.sorted();
        const auto b = brute.sorted();
        ASSERT_EQ(b.size(), w.size()) << "cast " << i;
        for (size_t k = 0; k < w.size(); ++k)
        {
            EXPECT_NE(&a, w[k].second);
            EXPECT_EQ(b[k], w[k]) << "cast " << i;
        }
        hits += int(w.size());
    }
    EXPECT_GT(hits, 10);
}

TEST_P(WorldCasters, FiltersAndUnresetCollectors)
{
    zvpSphereShape sphere(0.5f);
    zvpBoxShape box(zvVector4f(0.5f, 0.5f, 0.5f));
    zvTest::CastScene scene(makeBroadPhase(GetParam()));
    const zvpCollidable& a = scene.add(&box, zvVector4f(-3, 0, 0));
    scene.add(&sphere, zvVector4f(3, 0, 0));
    const zvpWorldRayCastInput in = ray(zvVector4f(-10, 0, 0), zvVector4f(10, 0, 0));
    zvTest::AgentDispatcher agents;
    zvpCollisionAgentConfig config;
    zvpLinearCastInput sweep;
    sweep.m_to.set(6, 0, 0);

    RejectAll reject;
    struct Case
    {
        const zvpCollisionFilter* filter;
        zvUint32 report;
    };
    // A refusing filter and a missing one must give the same empty result. The difference is that
    // the null filter must also leave three report ids behind after the three casts; a report of 0
    // skips those checks.
    for (const Case& c : {Case{&reject, 0}, Case{ZV_NULL, 0x4527A42F}})
    {
        zvTest::MessageCapture capture;
        zvpClosestRayHitCollector collector;
        zvpWorldRayCaster().castRay(*scene.m_broadPhase, in, c.filter, ZV_NULL, collector);
        EXPECT_FALSE(collector.hasHit());
        EXPECT_EQ(1.0f, collector.m_earlyOutHitFraction);
        zvpWorldRayCastOutput simple;
        zvpSimpleWorldRayCaster().castRay(*scene.m_broadPhase, in, c.filter, ZV_NULL, simple);
        EXPECT_FALSE(simple.hasHit());
        CastHits hits;
        zvpWorldLinearCaster().linearCast(*scene.m_broadPhase, &a, sweep, c.filter, agents.m_input, &config, ZV_NULL,
                                          hits, ZV_NULL);
        EXPECT_TRUE(hits.m_hits.empty());
        EXPECT_EQ(ZV_REAL_MAX, hits.getEarlyOutDistance());
        if (c.report)
        {
            EXPECT_TRUE(capture.hasId(c.report));
            EXPECT_TRUE(capture.hasId(0x2D198B3B));
            EXPECT_TRUE(capture.hasId(0x4E6207E1));
        }
    }

    // A collector that already holds a hit is reported.
    zvpNullCollisionFilter filter;
    zvpClosestRayHitCollector used;
    zvpWorldRayCaster().castRay(*scene.m_broadPhase, in, &filter, ZV_NULL, used);
    ASSERT_TRUE(used.hasHit());
    // This capture stays open to the end of the test, so it also collects the reports checked
    // further down.
    zvTest::MessageCapture capture;
    zvpWorldRayCaster().castRay(*scene.m_broadPhase, in, &filter, ZV_NULL, used);
    EXPECT_TRUE(capture.hasId(0x381FAADF));

    // A handle whose owner was never set is reported and skipped, not followed to a wrong address.
    zvTest::PosedBody& sphereBody = *scene.m_bodies.back();
    // The ray from x = 10 meets the sphere first, at 3.5, and would normally end there. With the
    // owner unknown the cast must go on to the box face at -2.5, a fraction of 12.5 / 20 = 0.625.
    sphereBody.m_collidable.getBroadPhaseHandle()->m_ownerOffset = zvpTypedBroadPhaseHandle::OFFSET_INVALID;
    zvpClosestRayHitCollector unowned;
    zvpWorldRayCaster().castRay(*scene.m_broadPhase, ray(zvVector4f(10, 0, 0), zvVector4f(-10, 0, 0)), &filter, ZV_NULL,
                                unowned);
    EXPECT_TRUE(capture.hasId(0xFE456F35));
    EXPECT_EQ(&a, unowned.getHit().m_rootCollidable) << "the box behind it is still found";
    // Restored before the scene is used again, so the handle leads back to its collidable.
    sphereBody.m_collidable.getBroadPhaseHandle()->m_ownerOffset = zvInt8(zvpCollidable::getHandleOwnerOffset());

    // A sweep without a body to sweep is reported and casts nothing.
    CastHits hits;
    zvpWorldLinearCaster().linearCast(*scene.m_broadPhase, ZV_NULL, sweep, &filter, agents.m_input, &config, ZV_NULL,
                                      hits, ZV_NULL);
    EXPECT_TRUE(capture.hasId(0x4E6207E2));
    EXPECT_TRUE(hits.m_hits.empty());
}

// The generator names the runs Sweep and Tree in place of the default index, so a failing
// broadphase shows in the test name.
INSTANTIATE_TEST_SUITE_P(BroadPhases, WorldCasters, ::testing::Values(SWEEP, TREE),
                         [](const ::testing::TestParamInfo<BroadPhaseKind>& info)
                         { return info.param == SWEEP ? "Sweep" : "Tree"; });

TEST(zvpClosestRayHitCollector, KeepsTheStrictlyNearerWholeHit)
{
    zvpSphereShape sphere(0.5f);
    zvTransformf t = zvTransformf::getIdentity();
    zvpCollidable root(&sphere, &t);
    zvpCdBody child(&root);
    child.setShape(&sphere, 2);

    auto hitAt = [](zvReal f, int extra)
    {
        zvpShapeRayCastCollectorOutput h;
        h.m_normal.set(0, 0, 1, 0);
        h.m_hitFraction = f;
        h.m_extraInfo = extra;
        h.m_pad[0] = extra + 1;
        h.m_pad[1] = extra + 2;
        return h;
    };
    zvpClosestRayHitCollector c;
    c.addRayHit(root, hitAt(1.0f, 1));
    c.addRayHit(root, hitAt(1.5f, 1));
    EXPECT_FALSE(c.hasHit()) << "hits at 1 or beyond never enter";
    EXPECT_EQ(1.0f, c.m_earlyOutHitFraction);

    // Only a fraction below the current early-out enters: 0.5 beats 1, then 0.5 < 0.5 and 0.7 <
    // 0.5 both fail, so the hit marked 10 stays.
    c.addRayHit(child, hitAt(0.5f, 10));
    c.addRayHit(root, hitAt(0.5f, 20)); // a tie keeps the first
    c.addRayHit(root, hitAt(0.7f, 30)); // farther
    ASSERT_TRUE(c.hasHit());
    const zvpWorldRayCastOutput& h = c.getHit();
    EXPECT_EQ(10, h.m_extraInfo);
    EXPECT_EQ(11, h.m_pad[0]) << "the words after the extra information are copied too";
    EXPECT_EQ(12, h.m_pad[1]);
    EXPECT_EQ(0.5f, c.m_earlyOutHitFraction);
    EXPECT_EQ(2u, h.m_shapeKeys[0]) << "one level below the root";
    EXPECT_EQ(ZV_INVALID_SHAPE_KEY, h.m_shapeKeys[1]);
    EXPECT_EQ(&root, h.m_rootCollidable);
}
