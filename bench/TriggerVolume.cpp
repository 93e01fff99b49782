// 1,000 boxes falling through a trigger slab, one world step per iteration
// (ms per step, with the volume's end-of-step processing), against Bullet's
// btDiscreteDynamicsWorld with a btPairCachingGhostObject in the slab's
// place whose overlapping pairs are read every step, when the build finds
// Bullet. When the boxes have fallen through, they are put back above the
// slab outside the timing.

#include <Support/BenchSupport.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Utilities/Collide/TriggerVolume/zvpTriggerVolume.h>

#include <benchmark/benchmark.h>

#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletDynamicsCommon.h>
#endif

namespace
{
    constexpr int SIDE = 10; // 10 x 10 x 10 boxes
    // Cubes are 1 wide, so this leaves gaps of 0.5 and no two boxes touch at the start. Centres
    // run from 1.5 * (0 - 5) = -7.5 to 1.5 * (9 - 5) = 6 in x and z, which keeps the whole stack
    // over the slab's half width of 10.
    constexpr float SPACING = 1.5f;
    constexpr float STEP = 1.0f / 60.0f;
    constexpr float START_HEIGHT = 4.0f;
    constexpr float SLAB_HALF = 10.0f;
    /// Below this the last layer has left the slab.
    constexpr float BELOW = -20.0f;

    // Layer 0 starts at 4 and layer 9 at 4 + 1.5 * 9 = 17.5. Both benchmarks place their boxes
    // through this, so the drops match.
    float startY(int layer)
    {
        return START_HEIGHT + SPACING * float(layer);
    }

    class CountingVolume : public zvpTriggerVolume
    {
    public:
        using zvpTriggerVolume::zvpTriggerVolume;
        // Counts each callback whatever its event type, so one box can add several to the total
        // during a single fall.
        void triggerEventCallback(zvpRigidBody*, EventType) override { ++m_reports; }
        long m_reports = 0;
    };

    void BM_TriggerCrossing_Zv(benchmark::State& state)
    {
        zvModuleRegistration::registerModule();
        zvBaseSystem::initProductFeatures();
        zvpWorldCinfo info;
        info.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_DISCRETE;
        // The bounds must hold the whole fall. When the top layer passes -20 the bottom one is
        // 13.5 lower, near -34, still far inside.
        info.m_broadPhaseWorldAabb.m_min = zvVector4f(-100, -100, -100);
        info.m_broadPhaseWorldAabb.m_max = zvVector4f(100, 100, 100);
        zvpWorld* world = new zvpWorld(info, zvpWorld::KIT_VERSION);
        zvpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        world->markForWrite();

        zvpBoxShape* slab = new zvpBoxShape(zvVector4f(SLAB_HALF, 0.5f, SLAB_HALF), 0.0f);
        zvpBoxShape* cube = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f);
        zvpRigidBodyCinfo t;
        t.m_shape = slab;
        t.m_motionType = zvpMotion::MOTION_FIXED;
        zvpRigidBody* trigger = new zvpRigidBody(t);
        world->addEntity(trigger);
        // Nothing in the body info marks the slab as a trigger; the volume built on the body takes
        // that role.
        CountingVolume* volume = new CountingVolume(trigger);

        std::vector<zvpRigidBody*> boxes;
        for (int x = 0; x < SIDE; ++x)
            for (int y = 0; y < SIDE; ++y)
                for (int z = 0; z < SIDE; ++z)
                {
                    zvpRigidBodyCinfo c;
                    c.m_shape = cube;
                    c.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
                    c.m_mass = 1.0f;
                    // A solid cube of mass 1 and edge 1 has inertia 1/6, about 0.17, on each axis.
                    // The Bullet side computes the same from its shape.
                    c.m_inertiaTensor.setDiagonal(0.17f, 0.17f, 0.17f);
                    c.m_position = zvVector4f(SPACING * float(x - SIDE / 2), startY(y), SPACING * float(z - SIDE / 2));
                    boxes.push_back(new zvpRigidBody(c));
                    world->addEntity(boxes.back());
                }
        // Taken before the first step, in the order of boxes, so that index i in the reset below
        // restores the same box.
        const std::vector<zvVector4f> starts = [&]
        {
            std::vector<zvVector4f> s;
            for (zvpRigidBody* b : boxes)
                s.push_back(b->getPosition());
            return s;
        }();

        for (auto _ : state)
        {
            world->stepDeltaTime(STEP);
            // The last box pushed has x = y = z = 9, so it belongs to the top layer; once it is
            // below the limit, the layers under it have passed too.
            if (boxes.back()->getPosition().getComponent<1>() < BELOW)
            {
                state.PauseTiming();
                for (size_t i = 0; i < boxes.size(); ++i)
                {
                    // Velocities must be cleared with the position, or the next fall would begin
                    // at the speed already reached and spend fewer steps in the slab.
                    boxes[i]->setPosition(starts[i]);
                    boxes[i]->setLinearVelocity(zvVector4f(0, 0, 0));
                    boxes[i]->setAngularVelocity(zvVector4f(0, 0, 0));
                }
                state.ResumeTiming();
            }
        }
        state.counters["reports/step"] = double(volume->m_reports) / double(state.iterations());

        // Bodies leave the world before their creation reference is dropped. The volume goes
        // before the trigger body it was built on, and the shapes go last because the bodies use
        // them.
        for (zvpRigidBody* b : boxes)
        {
            world->removeEntity(b);
            b->removeReference();
        }
        world->removeEntity(trigger);
        volume->removeReference();
        world->removeReference();
        trigger->removeReference();
        slab->removeReference();
        cube->removeReference();
    }
    BENCHMARK(BM_TriggerCrossing_Zv)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    void BM_TriggerCrossing_Bullet(benchmark::State& state)
    {
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadPhase;
        btGhostPairCallback ghostCallback;
        // Without this callback the pair cache does not tell ghost objects about their overlaps,
        // and the count read in the loop would stay zero.
        broadPhase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadPhase, &solver, &configuration);
        // Set explicitly because Bullet's own default is -10.
        world.setGravity(btVector3(0, -9.81f, 0));

        btBoxShape slab(btVector3(SLAB_HALF, 0.5f, SLAB_HALF));
        btBoxShape cube(btVector3(0.5f, 0.5f, 0.5f));
        btPairCachingGhostObject ghost;
        ghost.setCollisionShape(&slab);
        // Overlaps are still found but produce no push. Otherwise the boxes would land on the
        // slab, and the reset height would not be reached.
        ghost.setCollisionFlags(ghost.getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        world.addCollisionObject(&ghost, btBroadphaseProxy::SensorTrigger,
                                 btBroadphaseProxy::AllFilter & ~btBroadphaseProxy::SensorTrigger);

        std::vector<btRigidBody*> boxes;
        std::vector<btDefaultMotionState*> states;
        btVector3 inertia;
        cube.calculateLocalInertia(1.0f, inertia);
        for (int x = 0; x < SIDE; ++x)
            for (int y = 0; y < SIDE; ++y)
                for (int z = 0; z < SIDE; ++z)
                {
                    btTransform start;
                    start.setIdentity();
                    start.setOrigin(btVector3(SPACING * float(x - SIDE / 2), startY(y), SPACING * float(z - SIDE / 2)));
                    states.push_back(new btDefaultMotionState(start));
                    boxes.push_back(new btRigidBody(1.0f, states.back(), &cube, inertia));
                    world.addRigidBody(boxes.back());
                }
        std::vector<btTransform> starts;
        for (btRigidBody* b : boxes)
            starts.push_back(b->getWorldTransform());

        // A running sum over steps: a box that overlaps for five steps adds five. It is not
        // comparable with reports/step and serves to keep the reads from being optimised away.
        long inside = 0;
        for (auto _ : state)
        {
            // Zero substeps makes Bullet advance once by exactly STEP instead of accumulating time
            // into fixed substeps, matching the one step per iteration above.
            world.stepSimulation(STEP, 0, STEP);
            // What a trigger reads: the bodies overlapping the ghost's box this step.
            inside += ghost.getNumOverlappingObjects();
            if (boxes.back()->getWorldTransform().getOrigin().y() < BELOW)
            {
                state.PauseTiming();
                for (size_t i = 0; i < boxes.size(); ++i)
                {
                    boxes[i]->setWorldTransform(starts[i]);
                    boxes[i]->setLinearVelocity(btVector3(0, 0, 0));
                    boxes[i]->setAngularVelocity(btVector3(0, 0, 0));
                    // Wakes the body and clears its idle timer, since a sleeping box would hang at
                    // its start position instead of falling again.
                    boxes[i]->activate(true);
                }
                state.ResumeTiming();
            }
        }
        benchmark::DoNotOptimize(inside);
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            // The body holds a pointer to its motion state, so it leaves the world first, then is
            // deleted, and the state follows.
            world.removeRigidBody(boxes[i]);
            delete boxes[i];
            delete states[i];
        }
        // The ghost is declared after the world and so is destroyed before it; it has to be taken
        // out here while both exist.
        world.removeCollisionObject(&ghost);
    }
    BENCHMARK(BM_TriggerCrossing_Bullet)->Unit(benchmark::kMillisecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
