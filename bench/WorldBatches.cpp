// Bringing 10,000 boxes into a physics world and taking them out again: as
// one batch each way and one body at a time; against Bullet's
// btDiscreteDynamicsWorld::addRigidBody / removeRigidBody over a btAxisSweep3
// of the same extents when the build finds Bullet.

#include <Support/BenchSupport.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <btBulletDynamicsCommon.h>
#endif

namespace
{
    constexpr int NUM_BOXES = 10000;
    constexpr float WORLD = 500.0f;
    /// The boxes fill the middle of the world loosely: about one overlap for every two boxes.
    constexpr float SPREAD = 30.0f;

    std::vector<zvVector4f> positions()
    {
        // The fixed seed gives the same sequence on each call, so the kit's benchmarks and
        // Bullet's get identical boxes.
        std::mt19937 random(10000);
        std::uniform_real_distribution<float> c(-SPREAD, SPREAD);
        std::vector<zvVector4f> p;
        for (int i = 0; i < NUM_BOXES; i++)
            p.emplace_back(c(random), c(random), c(random), 0.0f);
        return p;
    }

    // Owns the world and one reference to each body. The world stays marked for write from the
    // constructor to the destructor, so the timed loops can add and remove without marking it
    // themselves.
    struct KitWorld
    {
        KitWorld()
        {
            zvModuleRegistration::registerModule();
            zvBaseSystem::initProductFeatures();
            // No simulation is stepped here.
            zvpWorld::s_simulationSlots.m_createDiscrete = [](zvpWorld*) -> zvpSimulation* { return ZV_NULL; };
            zvpWorldCinfo info;
            info.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_DISCRETE;
            // The size is the full edge: 2 * 500 = 1000, the same span as the -500 to 500 corners
            // given to Bullet's sweep.
            info.setBroadPhaseWorldSize(2.0f * WORLD);
            m_world = new zvpWorld(info, zvpWorld::KIT_VERSION);
            zvpAgentRegisterUtil::registerAllAgents(m_world->m_collisionDispatcher);
            m_world->markForWrite();
            zvpBoxShape* shape = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f);
            for (const zvVector4f& p : positions())
            {
                zvpRigidBodyCinfo c;
                c.m_shape = shape;
                c.m_position = p;
                m_bodies.push_back(new zvpRigidBody(c));
            }
            // Drops only the creating reference; the bodies built above keep the shared shape
            // alive.
            shape->removeReference();
        }
        ~KitWorld()
        {
            // The write mark taken in the constructor has to end before the world goes. The bodies
            // outlive it because m_bodies holds their own references, which are dropped last.
            m_world->unmarkForWrite();
            m_world->removeReference();
            for (zvpEntity* body : m_bodies)
                body->removeReference();
        }
        zvpWorld* m_world;
        std::vector<zvpEntity*> m_bodies;
    };

    void BM_KitBatchAddRemove(benchmark::State& state)
    {
        // Built outside the timed loop, so creating 10,000 bodies is not measured.
        KitWorld w;
        for (auto _ : state)
        {
            w.m_world->addEntityBatch(w.m_bodies.data(), NUM_BOXES);
            // Emptying the world again lets the next iteration add the same bodies, each of which
            // would otherwise be in it already.
            w.m_world->removeEntityBatch(w.m_bodies.data(), NUM_BOXES);
        }
        // A box counts as one item although it goes both in and out.
        state.SetItemsProcessed(state.iterations() * NUM_BOXES);
    }
    BENCHMARK(BM_KitBatchAddRemove)->Unit(benchmark::kMillisecond);

    void BM_KitSingleAddRemove(benchmark::State& state)
    {
        KitWorld w;
        for (auto _ : state)
        {
            for (zvpEntity* body : w.m_bodies)
                w.m_world->addEntity(body);
            // Removal runs in the order of insertion, as on Bullet's side.
            for (zvpEntity* body : w.m_bodies)
                w.m_world->removeEntity(body);
        }
        state.SetItemsProcessed(state.iterations() * NUM_BOXES);
    }
    BENCHMARK(BM_KitSingleAddRemove)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    void BM_BulletAddRemove(benchmark::State& state)
    {
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        // The sweep's handle capacity is fixed at construction: 10,016 here, 16 more than the
        // boxes need.
        btAxisSweep3 broadPhase(btVector3(-WORLD, -WORLD, -WORLD), btVector3(WORLD, WORLD, WORLD), NUM_BOXES + 16);
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadPhase, &solver, &configuration);
        btBoxShape shape(btVector3(0.5f, 0.5f, 0.5f));
        btVector3 inertia;
        shape.calculateLocalInertia(1.0f, inertia);
        std::vector<btDefaultMotionState> motions;
        // Each body keeps a pointer to its motion state. Without the reserve, growing the vector
        // would move the states and leave earlier bodies with dangling pointers.
        motions.reserve(NUM_BOXES);
        std::vector<btRigidBody*> bodies;
        for (const zvVector4f& p : positions())
        {
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()));
            motions.emplace_back(t);
            // Bullet wants the local inertia with a non-zero mass; all boxes share the value
            // computed once above. The body takes its starting transform from the motion state.
            bodies.push_back(new btRigidBody(1.0f, &motions.back(), &shape, inertia));
        }
        for (auto _ : state)
        {
            for (btRigidBody* body : bodies)
                world.addRigidBody(body);
            for (btRigidBody* body : bodies)
                world.removeRigidBody(body);
        }
        state.SetItemsProcessed(state.iterations() * NUM_BOXES);
        // The last iteration has taken the bodies out of the world, so it no longer refers to them
        // when they are deleted.
        for (btRigidBody* body : bodies)
            delete body;
    }
    BENCHMARK(BM_BulletAddRemove)->Unit(benchmark::kMillisecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
