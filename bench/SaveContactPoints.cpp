// Saving and restoring the contact state of a 1,000-box pile (10 x 10
// columns of 10 boxes, neighbours touching along x: about 1,900 touching
// pairs) against Bullet's btDiscreteDynamicsWorld::serialize into a
// btDefaultSerializer with contact manifolds, the nearest peer: Bullet has
// no in-process restore of manifolds, so the load figure has no peer.

#include <Support/BenchSupport.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSaveContactPointsUtil.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <LinearMath/btSerializer.h>
#include <Support/BenchBullet.h>
#include <btBulletDynamicsCommon.h>
#endif

namespace
{
    // Measures how long it takes to save the contacts of a settled box pile to records and to load
    // them back, with Bullet's world serializer as the counterpart of the save. KitPile and
    // BulletPile build the same layout from columnX, columnZ and the constants here, then step it
    // WARM_STEPS times so that contacts exist before any timing starts. The benchmarks never step
    // a pile afterwards, so each iteration works on the same contact state. The "pairs" counters
    // let the two piles be compared.
    constexpr float STEP = 1.0f / 60.0f;
    constexpr int SIDE = 10, HEIGHT = 10;
    /// Steps before the snapshot: the pile has all its contacts.
    constexpr int WARM_STEPS = 10;
    // Boxes are 1 wide, so a spacing of 1 makes neighbours touch along x, while 1.5 leaves a gap
    // of 0.5 along z. That gives 9 * 10 * 10 = 900 side pairs and 100 * 10 = 1000 vertical ones,
    // the ground included.
    constexpr float X_SPACING = 1.0f, Z_SPACING = 1.5f;

    typedef zvpSaveContactPointsUtil Util;

    // Centres the row on the origin: x = 0 gives -4.5 and x = 9 gives 4.5.
    float columnX(int x)
    {
        return X_SPACING * float(x) - 0.5f * X_SPACING * float(SIDE - 1);
    }
    float columnZ(int z)
    {
        return Z_SPACING * float(z) - 0.5f * Z_SPACING * float(SIDE - 1);
    }

    // The constructor leaves the world marked for write, and it stays so through the benchmarks
    // and into the destructor; only the warm-up steps lift the mark.
    struct KitPile
    {
        KitPile()
        {
            // A function-local static, so registration runs once per process however many piles
            // the benchmarks build; the comma operator keeps it ahead of initProductFeatures.
            static const bool registered =
                (zvModuleRegistration::registerModule(), zvBaseSystem::initProductFeatures(), true);
            (void)registered;
            zvpWorldCinfo info;
            info.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_DISCRETE;
            info.m_broadPhaseQuerySize = 8192;
            m_world = new zvpWorld(info, zvpWorld::KIT_VERSION);
            // The agents are registered before the first body enters the world.
            zvpAgentRegisterUtil::registerAllAgents(m_world->m_collisionDispatcher);
            m_world->markForWrite();
            m_box = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f, 0.0f));
            m_groundShape = new zvpBoxShape(zvVector4f(100.0f, 0.5f, 100.0f, 0.0f));
            zvpRigidBodyCinfo ground;
            ground.m_shape = m_groundShape;
            ground.m_motionType = zvpMotion::MOTION_FIXED;
            // The ground's half height is 0.5, so its top face lies at y = 0.
            ground.m_position.set(0.0f, -0.5f, 0.0f);
            add(ground);
            zvpRigidBodyCinfo c;
            c.m_shape = m_box;
            c.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
            c.m_restitution = 0.0f;
            zvMassProperties mass;
            zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(0.5f, 0.5f, 0.5f, 0.0f), 1.0f, mass);
            c.setMassProperties(mass);
            for (int y = 0; y < HEIGHT; ++y)
                for (int z = 0; z < SIDE; ++z)
                    for (int x = 0; x < SIDE; ++x)
                    {
                        // Layers rest exactly on each other: y = 3 puts the centre at 3.5 and the
                        // bottom face at 3, the top of the layer below.
                        c.m_position.set(columnX(x), 0.5f + float(y), columnZ(z));
                        add(c);
                    }
            for (int i = 0; i < WARM_STEPS; ++i)
            {
                // The mark is lifted for the step and taken again at once, so the loop ends in the
                // state it began in.
                m_world->unmarkForWrite();
                m_world->stepDeltaTime(STEP);
                m_world->markForWrite();
            }
        }
        ~KitPile()
        {
            clear();
            m_world->removeReference();
            // The creation reference kept by add lets each body outlive the world; it is dropped
            // here, before the shapes are released.
            for (zvpRigidBody* body : m_bodies)
            {
                body->markForWrite();
                body->removeReference();
            }
            m_box->removeReference();
            m_groundShape->removeReference();
        }
        void add(const zvpRigidBodyCinfo& info)
        {
            m_bodies.push_back(new zvpRigidBody(info));
            m_world->addEntity(m_bodies.back());
        }
        // The array does not release its entries, so each record's reference is dropped before the
        // storage goes. A second call finds an empty array and does nothing, which is why the
        // destructor can call it after BM_KitSave has.
        void clear()
        {
            for (zvpSerializedAgentNnEntry* r : m_records)
                r->removeReference();
            m_records.clearAndDeallocate();
        }

        zvpWorld* m_world;
        zvpShape* m_box;
        zvpShape* m_groundShape;
        std::vector<zvpRigidBody*> m_bodies;
        Util::Records m_records;
    };

    void BM_KitSave(benchmark::State& state)
    {
        KitPile pile;
        for (auto _ : state)
        {
            Util::saveContactPoints(Util::SavePointsInput(), pile.m_world, pile.m_records);
            state.counters["pairs"] = double(pile.m_records.getSize());
            // Freeing the records is not timed. As clear also gives back the array's storage,
            // every save starts from an empty array and pays for its growth.
            state.PauseTiming();
            pile.clear();
            state.ResumeTiming();
        }
    }
    BENCHMARK(BM_KitSave)->Unit(benchmark::kMillisecond);

    /// Restores the snapshot into the world it was taken from: every pair's agent is rebuilt from its record.
    void BM_KitLoad(benchmark::State& state)
    {
        KitPile pile;
        // One snapshot serves all iterations; the records stay alive until the pile's destructor
        // clears them.
        Util::saveContactPoints(Util::SavePointsInput(), pile.m_world, pile.m_records);
        state.counters["pairs"] = double(pile.m_records.getSize());
        for (auto _ : state)
            Util::loadContactPoints(Util::LoadPointsInput(), pile.m_records, pile.m_world);
    }
    BENCHMARK(BM_KitLoad)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    // Members are destroyed in reverse order of declaration, so the bodies go first, then the
    // shapes, then the world and the parts it was built from.
    struct BulletPile
    {
        BulletPile()
            : m_dispatcher(&m_config), m_world(&m_dispatcher, &m_broadphase, &m_solver, &m_config),
              m_ground(btVector3(100.0f, 0.5f, 100.0f)), m_box(btVector3(0.5f, 0.5f, 0.5f))
        {
            m_world.setGravity(btVector3(0, -9.8f, 0));
            add(&m_ground, 0.0f, btVector3(0, -0.5f, 0));
            for (int y = 0; y < HEIGHT; ++y)
                for (int z = 0; z < SIDE; ++z)
                    for (int x = 0; x < SIDE; ++x)
                        add(&m_box, 1.0f, btVector3(columnX(x), 0.5f + float(y), columnZ(z)));
            // Zero substeps makes Bullet advance by exactly STEP in each call, without its
            // accumulator, so the step count equals the kit's.
            for (int i = 0; i < WARM_STEPS; ++i)
                m_world.stepSimulation(STEP, 0);
        }
        // The world holds plain pointers to the bodies and is destroyed after them, so they have
        // to be taken out of it first.
        ~BulletPile()
        {
            for (auto& body : m_bodies)
                m_world.removeRigidBody(body.get());
        }
        void add(btCollisionShape* shape, float mass, const btVector3& position)
        {
            zvBench::addBulletBody(m_world, m_bodies, shape, mass, position);
        }

        btDefaultCollisionConfiguration m_config;
        btCollisionDispatcher m_dispatcher;
        btDbvtBroadphase m_broadphase;
        btSequentialImpulseConstraintSolver m_solver;
        btDiscreteDynamicsWorld m_world;
        btBoxShape m_ground;
        btBoxShape m_box;
        std::vector<std::unique_ptr<btRigidBody>> m_bodies;
    };

    /// range(0): 1 with the contact manifolds, 0 without.
    void BM_BulletSerialize(benchmark::State& state)
    {
        BulletPile pile;
        int touching = 0;
        // Bullet also keeps manifolds for pairs that are merely close; only those with at least
        // one contact point are counted.
        for (int i = 0; i < pile.m_dispatcher.getNumManifolds(); ++i)
            touching += pile.m_dispatcher.getManifoldByIndexInternal(i)->getNumContacts() > 0;
        state.counters["pairs"] = double(touching);
        for (auto _ : state)
        {
            // A fresh serializer per iteration, so its set-up, buffers and destruction are timed
            // too. The flag has to be set before serialize, which reads it; the run without it
            // shows what the bodies and shapes alone cost.
            btDefaultSerializer serializer;
            if (state.range(0))
                serializer.setSerializationFlags(BT_SERIALIZE_CONTACT_MANIFOLDS);
            pile.m_world.serialize(&serializer);
            state.counters["bytes"] = double(serializer.getCurrentBufferSize());
        }
    }
    BENCHMARK(BM_BulletSerialize)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
