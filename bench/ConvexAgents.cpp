// processCollision of the closed-form and predictive GSKf agents, per pair and
// step, over 10^4 pairs resting or moving, against the peer's collision world
// running its sphere-sphere, sphere-box, box-box and convex-convex algorithms
// on the same pairs (its narrow-phase dispatch only, after a first full
// detection that creates the pairs).

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Math/SweptTransform/zvMotionState.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Support/BenchContactMgr.h>
#include <Support/BenchSupport.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <btBulletCollisionCommon.h>
#endif

namespace
{
    // Must stay a multiple of 100 to fill the grid in poseOf(). Shapes are about 1 across and
    // shift by at most 0.2, so a spacing of 10 keeps each pair clear of its neighbours and
    // contacts arise only within a pair.
    constexpr int NUM_PAIRS = 10000;
    constexpr float SPACING = 10.0f;

    // The values are passed as benchmark arguments and cast back. pairs() loops from the first to
    // the last enumerator, so a new kind has to sit between them, and it needs a shape choice in
    // both scenes.
    enum Kind
    {
        SPHERE_SPHERE,
        SPHERE_BOX,
        CAPSULE_CAPSULE,
        BOX_BOX,
        HULL_HULL
    };

    /// Points of the hull: 32 on a sphere of radius 0.5.
    const std::vector<zvVector4f>& hullPoints()
    {
        // The fixed seed and the static make both peers collide exactly the same hull, built once
        // per process.
        static std::vector<zvVector4f> points = []
        {
            std::mt19937 rng(41);
            std::normal_distribution<float> g;
            std::vector<zvVector4f> p;
            for (int i = 0; i < 32; ++i)
            {
                // Three normally distributed coordinates, once normalised, spread the directions
                // evenly over the sphere, without the crowding towards corners that uniform
                // coordinates would give.
                zvVector4f v(g(rng), g(rng), g(rng));
                v.normalize<3>();
                v.mul(zvSimdReal(0.5f));
                p.push_back(v);
            }
            return p;
        }();
        return points;
    }

    /// Resting contact distance of the pair's centres along z.
    float restHeight(Kind k)
    {
        // Slightly less than touching, so resting pairs overlap: two radii of 0.5, or two half
        // extents, touch at 1.0 and rest at 0.99, while capsules of radius 0.25 touch at 0.5 and
        // rest at 0.49. Hulls have their points on a sphere of radius 0.5 and lie inside it, so
        // they touch at less than 1.0 and get a smaller value.
        switch (k)
        {
        case SPHERE_SPHERE:
        case SPHERE_BOX:
        case BOX_BOX:
            return 0.99f;
        case CAPSULE_CAPSULE:
            return 0.49f;
        default:
            return 0.85f;
        }
    }

    /// A's pose at a step: resting on B, or moving up and down, sideways and (boxes, hulls) turning.
    void poseOf(Kind k, bool moving, int pair, int step, float base[3], float& z, float& x, float& angle)
    {
        // Fills a grid of 100 columns: pair 205 lands in column 5 and row 2, at (50, 20, 0).
        base[0] = SPACING * float(pair % 100);
        base[1] = SPACING * float(pair / 100);
        base[2] = 0.0f;
        // The offset per pair spreads the pairs over the cycle, so a moving step holds a mix of
        // near, touching and overlapping pairs instead of all of them changing together.
        const float phase = 0.05f * float(step) + 0.37f * float(pair);
        // A moving sphere pair swings between 0.84 and 1.14, that is from 0.16 deep to 0.14 apart.
        z = restHeight(k) + (moving ? 0.15f * std::sin(phase) : 0.0f);
        x = moving ? 0.2f * std::cos(phase) : 0.0f;
        // Half the phase, so boxes and hulls turn by 0.025 radians a step about z. Spheres and
        // capsules keep angle 0.
        angle = (moving && (k == BOX_BOX || k == HULL_HULL)) ? 0.5f * phase : 0.0f;
    }

    /// Pairs per second, time per pair and the points of the last step per pair.
    void report(benchmark::State& state, int points)
    {
        state.SetItemsProcessed(state.iterations() * NUM_PAIRS);
        state.counters["points"] = float(points) / NUM_PAIRS;
        // The rate flag divides the pair count by the elapsed time and the invert flag turns that
        // over, giving seconds per pair. 10000 pairs in 1 ms come out as 1e-7, which is 100 ns.
        state.counters["ns_per_pair"] = benchmark::Counter(double(state.iterations()) * NUM_PAIRS,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    // ---------------------------------------------------------------- kit

    struct KitBody
    {
        // The collidable holds pointers to m_spare and, after place(), to m_motion, both inside
        // this same object. Copying or moving a KitBody would leave them pointing at the old one.
        explicit KitBody(const zvpShape* shape) : m_collidable(shape, &m_spare) { m_spare.setIdentity(); }
        // Describes a sweep from one centre to another that starts at time t0. The rotation is
        // given for the end of the step only.
        void place(const zvVector4f& from, const zvVector4f& to, float angle, float t0)
        {
            zvQuaternionf q;
            q.setAxisAngle(zvVector4f(0, 0, 1), angle);
            m_motion.initMotionState(to, q);
            // Written after initMotionState() so that the start and end centres and their w values
            // replace what it set up from the end position alone.
            m_motion.m_sweptTransform.m_centerOfMass0.setXYZ_W(from, zvSimdReal(t0));
            m_motion.m_sweptTransform.m_centerOfMass1.setXYZ_W(to, zvSimdReal(1.0f));
            // The same 0.025 that poseOf() turns a moving box or hull by in a step. It is set on
            // every body, including those that do not turn.
            m_motion.m_deltaAngle.set(0, 0, 0, 0.025f);
            m_motion.m_objectRadius = 0.5f;
            m_collidable.setMotionState(&m_motion);
        }
        zvTransformf m_spare;
        zvMotionState m_motion;
        zvpCollidable m_collidable;
    };

    struct KitScene
    {
        KitScene(Kind kind, bool moving) : m_kind(kind), m_moving(moving)
        {
            m_dispatcher = new zvpCollisionDispatcher(zvpNullAgent::createNullAgent, ZV_NULL);
            zvpAgentRegisterUtil::registerAllAgents(m_dispatcher);
            m_dispatcher->initCollisionQualityInfo(zvpCollisionDispatcher::InitCollisionQualityInfo());
            m_input.m_dispatcher = m_dispatcher;
            // Moving sphere pairs reach a gap of 0.14, so they pass this distance in both
            // directions during a run.
            m_input.m_tolerance = 0.1f;
            m_input.m_collisionQualityInfo =
                m_dispatcher->getCollisionQualityInfo(zvpCollisionDispatcher::COLLISION_QUALITY_PSI);
            const std::vector<zvVector4f>& hull = hullPoints();
            // The points are read as floats with the stride of a whole zvVector4f, so the fourth
            // component of each is stepped over.
            zvStridedVertices sv(reinterpret_cast<const zvFloat32*>(hull.data()), int(hull.size()),
                                 int(sizeof(zvVector4f)));
            zvArray<zvVector4f> noPlanes;
            m_hull = std::make_unique<zvpConvexVerticesShape>(sv, noPlanes, 0.0f);
            // The first branch's cast to the base class gives the conditional a common type. In
            // the last branch the sphere serves both sphere kinds as A; for B the last branch is
            // the box, which serves SPHERE_BOX and BOX_BOX.
            const zvpShape* a = kind == CAPSULE_CAPSULE ? static_cast<const zvpShape*>(&m_capsuleY)
                                : kind == BOX_BOX       ? static_cast<const zvpShape*>(&m_box)
                                : kind == HULL_HULL     ? static_cast<const zvpShape*>(m_hull.get())
                                                        : &m_sphere;
            const zvpShape* b = kind == SPHERE_SPHERE     ? static_cast<const zvpShape*>(&m_sphere)
                                : kind == CAPSULE_CAPSULE ? static_cast<const zvpShape*>(&m_capsuleX)
                                : kind == HULL_HULL       ? static_cast<const zvpShape*>(m_hull.get())
                                                          : &m_box;
            for (int i = 0; i < NUM_PAIRS; ++i)
            {
                m_a.emplace_back(a);
                m_b.emplace_back(b);
            }
            // Gives each collidable its motion state, and B its only placement, before the agents
            // are created from them below.
            place(0);
            for (int i = 0; i < NUM_PAIRS; ++i)
                m_agents.push_back(
                    m_dispatcher->getNewCollisionAgent(m_a[i].m_collidable, m_b[i].m_collidable, m_input, &m_mgr));
        }
        ~KitScene()
        {
            // The agents were obtained through the dispatcher, so they are cleaned up before its
            // reference is dropped.
            for (zvpCollisionAgent* agent : m_agents)
                agent->cleanup(ZV_NULL);
            m_dispatcher->removeReference();
        }
        void place(int step)
        {
            for (int i = 0; i < NUM_PAIRS; ++i)
            {
                float base[3], z, x, angle, z0, x0, angle0;
                poseOf(m_kind, m_moving, i, step, base, z, x, angle);
                // The previous step's pose is the start of the sweep, so A's motion joins up from
                // step to step. For resting pairs both poses are equal and the sweep has no
                // length.
                poseOf(m_kind, m_moving, i, step - 1, base, z0, x0, angle0);
                m_a[i].place(zvVector4f(base[0] + x0, base[1], z0), zvVector4f(base[0] + x, base[1], z), angle,
                             float(step));
                // B does not move, so it is placed once, in the constructor's call with step 0,
                // and left alone afterwards.
                if (step == 0)
                    m_b[i].place(zvVector4f(base[0], base[1], 0), zvVector4f(base[0], base[1], 0), 0.0f, 0.0f);
            }
        }
        /// One step over every pair; the points written.
        int step(int s)
        {
            // This runs inside the timed loop, so the moving figures include the cost of placing
            // the bodies, for the peer as well.
            if (m_moving)
                place(s);
            // The interval starts at s, the same start time that place(s) has just written into
            // A's sweep.
            m_input.m_stepInfo = zvStepInfo(float(s), float(s + 1));
            int points = 0;
            for (int i = 0; i < NUM_PAIRS; ++i)
            {
                // One output is reused for all pairs. Without the reset, points of earlier pairs
                // would still be in it and be counted again.
                m_output->reset();
                m_agents[i]->processCollision(m_a[i].m_collidable, m_b[i].m_collidable, m_input, *m_output);
                points += m_output->getNumContactPoints();
            }
            return points;
        }

        Kind m_kind;
        bool m_moving;
        zvpCollisionDispatcher* m_dispatcher;
        zvpProcessCollisionInput m_input;
        zvBench::AcceptingContactMgr m_mgr;
        std::unique_ptr<zvpProcessCollisionOutput> m_output = std::make_unique<zvpProcessCollisionOutput>();
        zvpSphereShape m_sphere{0.5f};
        zvpBoxShape m_box{zvVector4f(0.5f, 0.5f, 0.5f)};
        // A's capsule lies along y and B's along x, so they cross at right angles. The sideways
        // shift of at most 0.2 stays within the half length of 0.5, so the distance between the
        // axes remains z itself.
        zvpCapsuleShape m_capsuleX{zvVector4f(-0.5f, 0, 0), zvVector4f(0.5f, 0, 0), 0.25f};
        zvpCapsuleShape m_capsuleY{zvVector4f(0, -0.5f, 0), zvVector4f(0, 0.5f, 0), 0.25f};
        std::unique_ptr<zvpConvexVerticesShape> m_hull;
        std::deque<KitBody> m_a, m_b; // collidables do not move
        std::vector<zvpCollisionAgent*> m_agents;
    };

    void BM_Kit(benchmark::State& state)
    {
        KitScene scene(Kind(state.range(0)), state.range(1) != 0);
        // Step 0 was placed by the constructor. The step number keeps rising over the iterations,
        // so the motion goes on smoothly and the agents keep what they cached, and building the
        // scene is not timed.
        int s = 1;
        int points = 0;
        for (auto _ : state)
            points = scene.step(s++);
        report(state, points);
    }

#if defined(ZV_BENCH_HAVE_BULLET)
    // ---------------------------------------------------------------- peer

    struct PeerScene
    {
        // Bullet's capsule height is the length between the end sphere centres, so 1.0 matches the
        // other scene's segment from -0.5 to 0.5. btCapsuleShapeX lies along x and btCapsuleShape
        // along y.
        PeerScene(Kind kind, bool moving)
            : m_kind(kind), m_moving(moving), m_dispatcher(&m_config), m_world(&m_dispatcher, &m_broadphase, &m_config),
              m_sphere(0.5f), m_box(btVector3(0.5f, 0.5f, 0.5f)), m_capsuleX(0.25f, 1.0f), m_capsuleY(0.25f, 1.0f)
        {
            // The false skips recomputing the bounds for each added point; one recalcLocalAabb()
            // after the loop does it for all 32.
            for (const zvVector4f& p : hullPoints())
                m_hull.addPoint(btVector3(p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()), false);
            m_hull.recalcLocalAabb();
            // The default margins would round the peer's boxes and hulls: the kit's have none.
            m_box.setMargin(0.0f);
            m_hull.setMargin(0.0f);
            btCollisionShape* a = kind == CAPSULE_CAPSULE ? static_cast<btCollisionShape*>(&m_capsuleY)
                                  : kind == BOX_BOX       ? static_cast<btCollisionShape*>(&m_box)
                                  : kind == HULL_HULL     ? static_cast<btCollisionShape*>(&m_hull)
                                                          : &m_sphere;
            btCollisionShape* b = kind == SPHERE_SPHERE     ? static_cast<btCollisionShape*>(&m_sphere)
                                  : kind == CAPSULE_CAPSULE ? static_cast<btCollisionShape*>(&m_capsuleX)
                                  : kind == HULL_HULL       ? static_cast<btCollisionShape*>(&m_hull)
                                                            : &m_box;
            // Sized before any address is taken, because the world stores pointers to these
            // elements and later growth would leave them dangling.
            m_a.resize(NUM_PAIRS);
            m_b.resize(NUM_PAIRS);
            for (int i = 0; i < NUM_PAIRS; ++i)
            {
                m_a[i].setCollisionShape(a);
                m_b[i].setCollisionShape(b);
            }
            // Poses come before addCollisionObject(), which computes an object's bounds from its
            // current transform and enters them in the broad phase.
            place(0);
            for (int i = 0; i < NUM_PAIRS; ++i)
            {
                float base[3], z, x, angle;
                poseOf(kind, false, i, 0, base, z, x, angle);
                m_b[i].getWorldTransform().setIdentity();
                m_b[i].getWorldTransform().setOrigin(btVector3(base[0], base[1], 0));
                m_world.addCollisionObject(&m_a[i]);
                m_world.addCollisionObject(&m_b[i]);
            }
            // Finds the overlapping pairs and creates their algorithms. step() does not run the
            // broad phase again, so it works on the pairs found here.
            m_world.performDiscreteCollisionDetection();
        }
        ~PeerScene()
        {
            for (int i = 0; i < NUM_PAIRS; ++i)
            {
                // The object vectors are declared last and so are destroyed before the world,
                // which must no longer point to them by then.
                m_world.removeCollisionObject(&m_a[i]);
                m_world.removeCollisionObject(&m_b[i]);
            }
        }
        void place(int step)
        {
            for (int i = 0; i < NUM_PAIRS; ++i)
            {
                float base[3], z, x, angle;
                // Bullet gets only the pose at this step, with no sweep from the one before.
                poseOf(m_kind, m_moving, i, step, base, z, x, angle);
                btTransform& t = m_a[i].getWorldTransform();
                t.setRotation(btQuaternion(btVector3(0, 0, 1), angle));
                t.setOrigin(btVector3(base[0] + x, base[1], z));
            }
        }
        int step(int s)
        {
            if (m_moving)
                place(s);
            // Runs the narrow phase alone over the cached pairs, the counterpart of the loop over
            // processCollision().
            m_dispatcher.dispatchAllCollisionPairs(m_broadphase.getOverlappingPairCache(), m_world.getDispatchInfo(),
                                                   &m_dispatcher);
            int points = 0;
            // Manifolds persist between steps, so this counts the contacts they hold after the
            // dispatch, including ones kept from earlier steps.
            for (int i = 0; i < m_dispatcher.getNumManifolds(); ++i)
                points += m_dispatcher.getManifoldByIndexInternal(i)->getNumContacts();
            return points;
        }

        Kind m_kind;
        bool m_moving;
        btDefaultCollisionConfiguration m_config;
        btCollisionDispatcher m_dispatcher;
        btDbvtBroadphase m_broadphase;
        btCollisionWorld m_world;
        btSphereShape m_sphere;
        btBoxShape m_box;
        btCapsuleShapeX m_capsuleX;
        btCapsuleShape m_capsuleY;
        btConvexHullShape m_hull;
        std::vector<btCollisionObject> m_a, m_b;
    };

    void BM_Peer(benchmark::State& state)
    {
        PeerScene scene(Kind(state.range(0)), state.range(1) != 0);
        int s = 1;
        int points = 0;
        for (auto _ : state)
            points = scene.step(s++);
        report(state, points);
    }
#endif

    // Applied to both benchmarks, so each runs the same five kinds, resting and moving, and the
    // ten results can be compared line by line.
    void pairs(benchmark::internal::Benchmark* b)
    {
        b->ArgNames({"kind", "moving"});
        for (int kind = SPHERE_SPHERE; kind <= HULL_HULL; ++kind)
            for (int moving = 0; moving < 2; ++moving)
                b->Args({kind, moving});
        b->Unit(benchmark::kMillisecond)->MinTime(0.2);
    }

    BENCHMARK(BM_Kit)->Apply(pairs);
#if defined(ZV_BENCH_HAVE_BULLET)
    BENCHMARK(BM_Peer)->Apply(pairs);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
