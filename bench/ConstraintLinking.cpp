// Adding and removing constraints in a world: 10^4 hinges along a chain of
// bodies (one record per master, no shifting) and 10^3 hinges on one master
// body (sorted records and runtime blocks shifted on every change), against
// the peer's world constraint list.

#include <Support/BenchSupport.h>

#include <Physics/Constraint/Data/Hinge/zvpHingeConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpWorldConstraintUtil.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>

#include <benchmark/benchmark.h>

#include <vector>

#if ZV_BENCH_HAVE_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace
{
    // Times linking a list of hinges and unlinking it again, on hand-made entities that belong to
    // an island but to no world, and on a Bullet world when that library is available. A scene
    // builds its bodies and constraints once, before the timed loop, as a chain or as a star
    // around body 0. The loop then adds the whole list and removes it in the same order, so every
    // iteration starts with nothing linked. Both sides use the same body and hinge counts, which
    // keeps their item rates comparable.
    class BenchEntity : public zvpEntity
    {
    public:
        explicit BenchEntity(zvUint32 uid, zvpSimulationIsland* island) : zvpEntity(ZV_NULL)
        {
            m_uid = uid;
            m_motion.m_type = zvUint8(zvpMotion::MOTION_BOX_INERTIA);
            // All bodies point to the one island owned by the scene, which must therefore outlive
            // them.
            m_simulationIsland = island;
        }
    };

    /// Bodies 0..n and n hinges; chain: i to i+1, star: 0 to i+1.
    struct OurScene
    {
        OurScene(int n, bool star) : m_island(ZV_NULL), m_data(new zvpHingeConstraintData)
        {
            // n hinges need n + 1 bodies in either layout, so the loop includes n.
            for (int i = 0; i <= n; ++i)
                m_bodies.push_back(new BenchEntity(zvUint32(i), &m_island));
            for (int i = 0; i < n; ++i)
            {
                // With n = 3 the chain links 0-1, 1-2, 2-3 and the star links 0-1, 0-2, 0-3.
                zvpConstraintInstance* c = new zvpConstraintInstance(m_bodies[star ? 0 : i], m_bodies[i + 1], m_data);
                // Set by hand to the list index, which makes it unique within the scene.
                c->m_uid = zvUint32(i);
                m_constraints.push_back(c);
            }
        }
        ~OurScene()
        {
            // Constraints go first, as they refer to the bodies and the data. The island is a
            // member and is destroyed after this body has run.
            for (zvpConstraintInstance* c : m_constraints)
                c->removeReference();
            for (BenchEntity* e : m_bodies)
                e->removeReference();
            m_data->removeReference();
        }

        zvpSimulationIsland m_island;
        zvpHingeConstraintData* m_data;
        std::vector<BenchEntity*> m_bodies;
        std::vector<zvpConstraintInstance*> m_constraints;
    };

    void addAndRemove(benchmark::State& state, bool star)
    {
        OurScene scene(int(state.range(0)), star);
        for (auto _ : state)
        {
            // The world argument is null here, since the entities were never added to one.
            for (zvpConstraintInstance* c : scene.m_constraints)
                zvpWorldConstraintUtil::addConstraint(ZV_NULL, c);
            for (zvpConstraintInstance* c : scene.m_constraints)
                zvpWorldConstraintUtil::removeConstraintImmediately(c);
        }
        // One item is a hinge added and removed again, not a single call.
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }

    void BM_AddRemoveHingeChain(benchmark::State& state)
    {
        addAndRemove(state, false);
    }
    void BM_AddRemoveHingesOnOneMaster(benchmark::State& state)
    {
        addAndRemove(state, true);
    }
    BENCHMARK(BM_AddRemoveHingeChain)->Arg(10000)->Unit(benchmark::kMicrosecond);
    BENCHMARK(BM_AddRemoveHingesOnOneMaster)->Arg(1000)->Unit(benchmark::kMicrosecond);

#if ZV_BENCH_HAVE_BULLET
    // Bullet counterpart with the same chain and star layouts. The bodies are never added to the
    // world; they serve as the ends of the hinges.
    struct BulletScene
    {
        BulletScene(int n, bool star)
            : m_dispatcher(&m_config), m_world(&m_dispatcher, &m_broadphase, &m_solver, &m_config),
              m_shape(btVector3(0.5f, 0.5f, 0.5f))
        {
            btVector3 inertia;
            // Fills the inertia the bodies need, so it must run before they are created. A unit
            // cube of mass 1 gets 1/6 on each axis.
            m_shape.calculateLocalInertia(1.0f, inertia);
            for (int i = 0; i <= n; ++i)
                m_bodies.push_back(new btRigidBody(1.0f, ZV_NULL, &m_shape, inertia));
            for (int i = 0; i < n; ++i)
                m_constraints.push_back(new btHingeConstraint(*m_bodies[star ? 0 : i], *m_bodies[i + 1],
                                                              btVector3(0.5f, 0, 0), btVector3(-0.5f, 0, 0),
                                                              btVector3(0, 0, 1), btVector3(0, 0, 1)));
        }
        ~BulletScene()
        {
            // The hinges hold references to the bodies, so they are deleted first.
            for (btHingeConstraint* c : m_constraints)
                delete c;
            for (btRigidBody* b : m_bodies)
                delete b;
        }

        // Declaration order matters: members are constructed from top to bottom, and the world
        // takes pointers to the four before it. Destruction runs in reverse, so the world goes
        // before the parts it uses.
        btDefaultCollisionConfiguration m_config;
        btCollisionDispatcher m_dispatcher;
        btDbvtBroadphase m_broadphase;
        btSequentialImpulseConstraintSolver m_solver;
        btDiscreteDynamicsWorld m_world;
        btBoxShape m_shape;
        std::vector<btRigidBody*> m_bodies;
        std::vector<btHingeConstraint*> m_constraints;
    };

    void bulletAddAndRemove(benchmark::State& state, bool star)
    {
        BulletScene scene(int(state.range(0)), star);
        for (auto _ : state)
        {
            // Linked bodies do not collide: each body keeps its constraint references, as ours does.
            for (btHingeConstraint* c : scene.m_constraints)
                scene.m_world.addConstraint(c, true);
            // Empties the world again, so the next iteration does not add a hinge twice and no
            // hinge is still registered when the scene deletes it.
            for (btHingeConstraint* c : scene.m_constraints)
                scene.m_world.removeConstraint(c);
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }

    void BM_BulletAddRemoveHingeChain(benchmark::State& state)
    {
        bulletAddAndRemove(state, false);
    }
    void BM_BulletAddRemoveHingesOnOneMaster(benchmark::State& state)
    {
        bulletAddAndRemove(state, true);
    }
    // The sizes match the runs above, 10,000 hinges in the chain and 1,000 on one body, so the
    // results can be set side by side.
    BENCHMARK(BM_BulletAddRemoveHingeChain)->Arg(10000)->Unit(benchmark::kMicrosecond);
    BENCHMARK(BM_BulletAddRemoveHingesOnOneMaster)->Arg(1000)->Unit(benchmark::kMicrosecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
