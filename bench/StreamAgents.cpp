// The stream agents in a narrowphase track, one discrete pass per step: a
// 20-layer box stack (box-box agent3, and the predictive GSK agent3 as the
// predictive table gives it) and 1000 convex hulls on a ground box, resting
// and sliding. The peer is Bullet's narrow phase on the same pairs: the
// collision dispatcher's pass over a fixed pair cache (the part of
// performDiscreteCollisionDetection after the broadphase), box pairs through
// its box-box algorithm and hulls through its convex-convex algorithm.

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpLinkedCollidable.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>

#include "Support/BenchContactMgr.h"
#include "Support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#endif

namespace
{
    constexpr zvReal DT = 1.0f / 60.0f;
    // Used in three places that have to agree: choosing the pairs, the kit's collision input and
    // Bullet's contact threshold.
    constexpr zvReal TOLERANCE = 0.1f;
    /// Convex radius of the kit's shapes and margin of the peer's.
    constexpr zvReal RADIUS = 0.01f;
    // The stack has 4 * 4 boxes per layer, 320 in total. The hulls stand in rows of 32: 31 full
    // rows and a last one of 8.
    constexpr int STACK_SIDE = 4, STACK_LAYERS = 20, NUM_HULLS = 1000, HULL_SIDE = 32;
    // Close enough to pair neighbours: two hulls reach 0.41 + 0.41 + 0.1 = 0.92 on x and z, more
    // than 0.9, so hulls side by side or diagonal to each other are tested as well as hull against
    // ground.
    constexpr zvReal HULL_SPACING = 0.9f;
    /// Sliding speed along x.
    constexpr zvReal SPEED = 1.0f;

    // The values index the shape arrays in both scenes, so those arrays must list ground, box and
    // hull in this order.
    enum Kind
    {
        GROUND = 0,
        BOX = 1,
        HULL = 2
    };
    const zvVector4f GROUND_HALF(40.0f, 0.5f, 40.0f);
    const zvVector4f BOX_HALF(0.5f, 0.5f, 0.5f);

    /// The hull's points (one shape shared by every hull body).
    std::vector<zvVector4f> hullPoints()
    {
        // A fixed seed gives the same points on every call. The layout and both scenes call this
        // separately and rely on getting one and the same hull.
        zvPseudoRandomGenerator r(1234);
        std::vector<zvVector4f> p;
        for (int i = 0; i < 24; ++i)
        {
            zvVector4f u(r.nextReal11(), r.nextReal11(), r.nextReal11());
            // Normalising puts the point on the unit sphere; the scaling below moves it onto an
            // ellipsoid with half axes 0.4, 0.3 and 0.4.
            u.normalize<3>();
            p.push_back(zvVector4f(0.4f * u.getComponent<0>(), 0.3f * u.getComponent<1>(), 0.4f * u.getComponent<2>()));
        }
        return p;
    }
    // The lowest y of the points, or 0 if none is below 0. The layout negates it to stand the hull
    // on the ground: with a bottom of -0.29 the centre goes to 0.29 + 0.02 - 0.005 = 0.305. The
    // 0.02 is the radius of the ground plus that of the hull.
    zvReal hullBottom(const std::vector<zvVector4f>& p)
    {
        zvReal y = 0;
        for (const zvVector4f& v : p)
            y = zvMin2(y, v.getComponent<1>());
        return y;
    }

    /// Bodies (kind and position) and the pairs whose boxes, grown by the tolerance, overlap.
    struct Layout
    {
        explicit Layout(bool stack)
        {
            // The ground is body 0 in both layouts, and both slide() methods start at index 1 to
            // leave it in place.
            m_kind.push_back(GROUND);
            // With a half height of 0.5 this puts the ground's flat top at y = 0, and its radius
            // raises the surface to 0.01.
            m_position.push_back(zvVector4f(0, -0.5f, 0));
            if (stack)
            {
                // Columns 0.03 apart; each layer 0.005 into the one below (the ground's top is RADIUS).
                const zvReal height = 2.0f * (BOX_HALF.getComponent<1>() + RADIUS);
                // The height of 1.02 less 0.005 spaces the layers 1.015 apart: the first centre is
                // at 0.01 + 0.5075 = 0.5175, the second at 1.5325.
                for (int layer = 0; layer < STACK_LAYERS; ++layer)
                    for (int i = 0; i < STACK_SIDE * STACK_SIDE; ++i)
                    {
                        m_kind.push_back(BOX);
                        // The remainder picks the column and the quotient the row: i = 6 gives x =
                        // 2.1 and z = 1.05.
                        m_position.push_back(zvVector4f(1.05f * zvReal(i % STACK_SIDE),
                                                        RADIUS + (height - 0.005f) * (zvReal(layer) + 0.5f),
                                                        1.05f * zvReal(i / STACK_SIDE)));
                    }
            }
            else
            {
                // 0.005 into the ground's top surface at RADIUS.
                const zvReal y = -hullBottom(hullPoints()) + 2.0f * RADIUS - 0.005f;
                for (int i = 0; i < NUM_HULLS; ++i)
                {
                    m_kind.push_back(HULL);
                    m_position.push_back(
                        zvVector4f(HULL_SPACING * zvReal(i % HULL_SIDE), y, HULL_SPACING * zvReal(i / HULL_SIDE)));
                }
            }
            // Bounds come from the ellipsoid's half axes, not the actual points, so they may be a
            // little larger than the hull but never smaller.
            const zvVector4f hull(0.4f + RADIUS, 0.3f + RADIUS, 0.4f + RADIUS);
            const zvVector4f box(BOX_HALF.getComponent<0>() + RADIUS, BOX_HALF.getComponent<1>() + RADIUS,
                                 BOX_HALF.getComponent<2>() + RADIUS);
            auto half = [&](int i) {
                return m_kind[size_t(i)] == GROUND ? GROUND_HALF : m_kind[size_t(i)] == BOX ? box : hull;
            };
            const int n = int(m_kind.size());
            // Starting j after i lists each pair once and puts the ground first in its pairs. The
            // search is quadratic, about 500,000 tests for the hulls, but runs once before timing
            // starts.
            for (int i = 0; i < n; ++i)
                for (int j = i + 1; j < n; ++j)
                {
                    zvVector4f d, reach;
                    d.setSub(m_position[size_t(i)], m_position[size_t(j)]);
                    d.setAbs(d);
                    reach.setAdd(half(i), half(j));
                    reach.add(zvVector4f(TOLERANCE, TOLERANCE, TOLERANCE));
                    // A pair is kept when the centres are within reach on x, y and z together. In
                    // the stack, boxes side by side are 1.05 apart against a reach of 1.12, while
                    // two columns over is 2.1 and fails. That gives 16 ground pairs, 42 in each
                    // layer and 100 between neighbouring layers, 2756 in total.
                    if (d.lessEqual(reach).allAreSet<zvVector4ComparisonMask::MASK_XYZ>())
                        m_pairs.push_back({i, j});
                }
        }
        std::vector<Kind> m_kind;
        std::vector<zvVector4f> m_position;
        std::vector<std::pair<int, int>> m_pairs;
    };

    /// Counts the points the pass reports.
    class CountingContactMgr : public zvBench::AcceptingContactMgr
    {
    public:
        void processContact(const zvpCollidable&, const zvpCollidable&, const zvpProcessCollisionInput&,
                            zvpProcessCollisionData& data) override
        {
            // Sums over all the steps; runKit divides by the step count at the end.
            m_points += data.getNumContactPoints();
        }
        long m_points = 0;
    };

    struct KitScene
    {
        KitScene(const Layout& layout, bool predictive)
            : m_dispatcher(new zvpCollisionDispatcher(zvpNullAgent::createNullAgent, ZV_NULL)),
              m_ground(GROUND_HALF, RADIUS), m_box(BOX_HALF, RADIUS), m_track(ZV_AGENT3_NARROWPHASE_TRACK)
        {
            // Registration comes before the pair loop below, which gets its agent types through
            // this dispatcher.
            zvpAgentRegisterUtil::registerAllAgents(m_dispatcher);
            m_dispatcher->initCollisionQualityInfo(zvpCollisionDispatcher::InitCollisionQualityInfo());
            const std::vector<zvVector4f> points = hullPoints();
            // The stride is that of a whole zvVector4f, so each vertex is read from the start of
            // its own vector and the fourth component is passed over.
            zvStridedVertices sv(reinterpret_cast<const zvFloat32*>(points.data()), int(points.size()),
                                 int(sizeof(zvVector4f)));
            zvArray<zvVector4f> noPlanes;
            m_hull = new zvpConvexVerticesShape(sv, noPlanes, RADIUS);
            m_input.m_dispatcher = m_dispatcher;
            m_input.m_tolerance = TOLERANCE;
            // Set before any agent is made, because the same input is passed when the agent type
            // is chosen and when the agent is created.
            m_input.m_createPredictiveAgents = predictive ? 1 : 0;
            m_input.m_stepInfo = zvStepInfo(0.0f, DT);
            m_input.m_collisionQualityInfo =
                m_dispatcher->getCollisionQualityInfo(zvpCollisionDispatcher::COLLISION_QUALITY_PSI);
            const zvpShape* shapes[] = {&m_ground, &m_box, m_hull};
            for (size_t i = 0; i < layout.m_kind.size(); ++i)
            {
                m_motions.emplace_back();
                // The motion state is complete before the collidable is given its address.
                m_motions.back().initMotionState(layout.m_position[i], zvQuaternionf::getIdentity());
                m_bodies.emplace_back(BROAD_PHASE_ENTITY);
                zvpLinkedCollidable& c = m_bodies.back();
                c.setShape(shapes[layout.m_kind[i]]);
                c.setMotionState(&m_motions.back());
                c.setAllowedPenetrationDepth(0.05f);
                c.getBroadPhaseHandle()->m_objectQualityType = 2;
            }
            for (const auto& pr : layout.m_pairs)
            {
                zvpLinkedCollidable* a = &m_bodies[size_t(pr.first)];
                zvpLinkedCollidable* b = &m_bodies[size_t(pr.second)];
                int type, flipped;
                // The type may call for the two bodies in the opposite order. They are swapped
                // before creation, so the agent gets its shapes in the order its type expects.
                zvAgentNnMachine_GetAgentType(a, b, m_input, type, flipped);
                if (flipped)
                    std::swap(a, b);
                m_entries.push_back(zvAgentNnMachine_CreateAgent(m_track, a, a, b, b, 0, type, m_input, &m_mgr));
            }
        }
        ~KitScene()
        {
            // From the back, each slot is freed without moving another entry.
            for (size_t i = m_entries.size(); i-- > 0;)
                zvAgentNnMachine_DestroyAgentEntry(m_track, m_entries[i], m_dispatcher, ZV_NULL);
            // Released only after the agents are gone, since destroying an entry still needs the
            // dispatcher.
            m_hull->removeReference();
            m_dispatcher->removeReference();
        }
        /// Moves every body but the ground by dx along x over the step ending at t1.
        void slide(zvReal dx, zvReal t0)
        {
            for (size_t i = 1; i < m_motions.size(); ++i)
            {
                zvMotionState& m = m_motions[i];
                // Copied by value before initMotionState overwrites the transform, because the
                // sweep still needs the old position as its start.
                const zvVector4f from = m.getTransform().getTranslation();
                zvVector4f to = from;
                to.add(zvVector4f(dx, 0, 0));
                m.initMotionState(to, zvQuaternionf::getIdentity());
                // The fourth components carry the timing: the start time with the first centre,
                // the inverse step length, 60, with the second. Both are written after
                // initMotionState so that it cannot overwrite them. The caller passes the start of
                // the step as t0, and it must match m_stepInfo.
                m.getSweptTransform().m_centerOfMass0.setXYZ_W(from, zvSimdReal(t0));
                m.getSweptTransform().m_centerOfMass1.setXYZ_W(to, zvSimdReal(1.0f / DT));
            }
        }

        zvpCollisionDispatcher* m_dispatcher;
        zvpBoxShape m_ground, m_box;
        zvpConvexVerticesShape* m_hull;
        zvpProcessCollisionInput m_input;
        // The agents are created with this member's address, so a KitScene must stay where it was
        // built and not be copied.
        CountingContactMgr m_mgr;
        // Deques, not vectors: collidables point at motions and agents are created from collidable
        // addresses. Growing a deque at its end leaves existing elements in place, while a vector
        // would move them.
        std::deque<zvMotionState> m_motions;
        std::deque<zvpLinkedCollidable> m_bodies;
        zvpAgentNnTrack m_track;
        std::vector<zvpAgentNnEntry*> m_entries;
    };

    // Builds the layout and scene untimed, then runs one discrete pass per iteration. In the
    // sliding case the moving of the bodies is timed too, as it is in runBullet.
    void runKit(benchmark::State& state, bool stack, bool predictive, bool sliding)
    {
        const Layout layout(stack);
        KitScene s(layout, predictive);
        zvReal t = 0.0f;
        long skipped = 0, steps = 0;
        for (auto _ : state)
        {
            // Moves the bodies first and with the same t, so their sweeps cover the interval the
            // pass is about to process. At SPEED 1 a step is 1/60 unit.
            if (sliding)
                s.slide(SPEED * DT, t);
            s.m_input.m_stepInfo = zvStepInfo(t, t + DT);
            skipped += zvAgentNnMachine_ProcessTrackDiscrete(ZV_NULL, s.m_track, s.m_input);
            t += DT;
            ++steps;
        }
        const double pairs = double(layout.m_pairs.size());
        state.counters["pairs"] = pairs;
        // The pass returns how many pairs it skipped, so the share is taken over pairs times
        // steps: 137,800 skipped in 100 steps of 2756 pairs is 50%. The test on steps avoids
        // dividing by zero.
        state.counters["timSkip%"] = steps ? 100.0 * double(skipped) / (pairs * double(steps)) : 0.0;
        state.counters["points"] = steps ? double(s.m_mgr.m_points) / double(steps) : 0.0;
    }
    void BM_KitBoxStack(benchmark::State& state)
    {
        runKit(state, true, false, false);
    }
    void BM_KitBoxStackPredictive(benchmark::State& state)
    {
        runKit(state, true, true, false);
    }
    void BM_KitHullsResting(benchmark::State& state)
    {
        runKit(state, false, true, false);
    }
    void BM_KitHullsSliding(benchmark::State& state)
    {
        runKit(state, false, true, true);
    }
    BENCHMARK(BM_KitBoxStack)->MinTime(0.5);
    BENCHMARK(BM_KitBoxStackPredictive)->MinTime(0.5);
    BENCHMARK(BM_KitHullsResting)->MinTime(0.5);
    BENCHMARK(BM_KitHullsSliding)->MinTime(0.5);

#if defined(ZV_BENCH_HAVE_BULLET)
    struct BulletScene
    {
        // Bullet's box takes its outer half extents with the margin included, while the kit adds
        // its radius outside the ones it is given. Adding RADIUS here gives both an outer half
        // extent of 0.51 for the stacked box. The hull needs no such change, as Bullet puts a
        // hull's margin outside its points.
        explicit BulletScene(const Layout& layout)
            : m_dispatcher(&m_config),
              m_ground(btVector3(GROUND_HALF.getComponent<0>() + RADIUS, GROUND_HALF.getComponent<1>() + RADIUS,
                                 GROUND_HALF.getComponent<2>() + RADIUS)),
              m_box(btVector3(BOX_HALF.getComponent<0>() + RADIUS, BOX_HALF.getComponent<1>() + RADIUS,
                              BOX_HALF.getComponent<2>() + RADIUS))
        {
            m_ground.setMargin(RADIUS);
            m_box.setMargin(RADIUS);
            // Passing false puts off the bounds update for each point; recalcLocalAabb then does
            // it once for the whole hull.
            for (const zvVector4f& p : hullPoints())
                m_hull.addPoint(btVector3(p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()), false);
            m_hull.recalcLocalAabb();
            m_hull.setMargin(RADIUS);
            btCollisionShape* shapes[] = {&m_ground, &m_box, &m_hull};
            const size_t n = layout.m_kind.size();
            // Objects are sized and proxies reserved up front because they point at each other and
            // the pair cache stores proxy addresses. Growth during the loop would leave those
            // pointers dangling.
            m_objects.resize(n);
            m_proxies.reserve(n);
            for (size_t i = 0; i < n; ++i)
            {
                btCollisionObject& o = m_objects[i];
                o.setCollisionShape(shapes[layout.m_kind[i]]);
                btTransform t;
                t.setIdentity();
                const zvVector4f& p = layout.m_position[i];
                t.setOrigin(btVector3(p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()));
                o.setWorldTransform(t);
                o.setContactProcessingThreshold(TOLERANCE);
                // The bounds can stay empty because no broadphase runs: the pairs come from the
                // layout. Group 1 with a mask of all bits lets any two proxies pair.
                m_proxies.emplace_back(btVector3(0, 0, 0), btVector3(0, 0, 0), &o, 1, -1);
                // The pair cache hashes and orders pairs by this id, so it has to differ between
                // proxies.
                m_proxies.back().m_uniqueId = int(i) + 1;
                o.setBroadphaseHandle(&m_proxies.back());
            }
            for (const auto& pr : layout.m_pairs)
                m_pairs.addOverlappingPair(&m_proxies[size_t(pr.first)], &m_proxies[size_t(pr.second)]);
            m_info.m_timeStep = DT;
        }
        ~BulletScene()
        {
            // Frees the pairs' algorithms and manifolds.
            for (btBroadphaseProxy& p : m_proxies)
                m_pairs.removeOverlappingPairsContainingProxy(&p, &m_dispatcher);
        }
        // Shifts the bodies by dx without a sweep, since the dispatcher pass reads only the
        // current transforms.
        void slide(btScalar dx)
        {
            for (size_t i = 1; i < m_objects.size(); ++i)
                m_objects[i].getWorldTransform().getOrigin() += btVector3(dx, 0, 0);
        }
        // The first pass creates each pair's algorithm; later passes find it in the cache and
        // reuse it with its manifold.
        void step() { m_dispatcher.dispatchAllCollisionPairs(&m_pairs, m_info, &m_dispatcher); }

        // The order of these members matters: the dispatcher is constructed from the
        // configuration's address, so the configuration must come first and be destroyed last.
        btDefaultCollisionConfiguration m_config;
        btCollisionDispatcher m_dispatcher;
        btHashedOverlappingPairCache m_pairs;
        btDispatcherInfo m_info;
        btBoxShape m_ground, m_box;
        btConvexHullShape m_hull;
        std::vector<btCollisionObject> m_objects;
        std::vector<btBroadphaseProxy> m_proxies;
    };

    void runBullet(benchmark::State& state, bool stack, bool sliding)
    {
        const Layout layout(stack);
        BulletScene s(layout);
        for (auto _ : state)
        {
            if (sliding)
                s.slide(SPEED * DT);
            s.step();
        }
        int points = 0;
        // Counts the contacts held in the manifolds after the last pass, so this is already a
        // figure for one step and is not divided, unlike the kit's running sum.
        for (int i = 0; i < s.m_dispatcher.getNumManifolds(); ++i)
            points += s.m_dispatcher.getManifoldByIndexInternal(i)->getNumContacts();
        state.counters["pairs"] = double(layout.m_pairs.size());
        state.counters["points"] = points;
    }
    void BM_BulletBoxStack(benchmark::State& state)
    {
        runBullet(state, true, false);
    }
    void BM_BulletHullsResting(benchmark::State& state)
    {
        runBullet(state, false, false);
    }
    void BM_BulletHullsSliding(benchmark::State& state)
    {
        runBullet(state, false, true);
    }
    // Same minimum time as the kit's cases, half a second each, so that both sides average over a
    // similar span.
    BENCHMARK(BM_BulletBoxStack)->MinTime(0.5);
    BENCHMARK(BM_BulletHullsResting)->MinTime(0.5);
    BENCHMARK(BM_BulletHullsSliding)->MinTime(0.5);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
