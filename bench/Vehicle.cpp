// The vehicles' share of a step: 1 and 100 four-wheel ray-cast cars resting
// on a flat box and on a 256 x 256 height field, each step running every
// car's action (wheel rays through its phantom, components, friction solve,
// velocity write-back); against Bullet's btRaycastVehicle::updateVehicle in a
// btDiscreteDynamicsWorld with equal mass, wheel radius, rest length and
// spring stiffness when the build finds Bullet. In that share the world
// around the cars is not stepped: both sides put the chassis velocities back
// to rest after each step so that every step sees the same scene.
//
// The manager set steps the same 100 cars on the height field through each
// vehicle manager (plain; multithreaded, ray-cast batching and linear-cast
// batching at 1, 2, 4 and 8 threads; the linear-cast batching cars sweep
// wheel cylinders), to be read against the peer's 100-car figure.
//
// The world-step pair steps the whole world with the cars as its actions
// (ours: a world of default settings with the discrete simulation; the
// peer's stepSimulation without substeps) after 300 settling steps, and
// gates on the rest: rest_gate is 1 when the springs carry the weight within
// 1 %. The kit's state hash is taken after the settling steps, whose number
// is fixed (the timed steps' is not); the cars never sleep, as the peer's.

#include <Support/BenchStateHash.h>
#include <Support/BenchSupport.h>
#include <Support/zvpPhantomTestWorld.h>

#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Rigidsim/Collide/Agent/HeightFieldAgent/zvpHeightFieldAgent.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/HeightField/StorageSampledHeightField/zvpStorageSampledHeightFieldShape.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Rigidsim/Vehicle/Manager/LinearCastBatchingManager/zvpVehicleLinearCastBatchingManager.h>
#include <Rigidsim/Vehicle/Manager/MultithreadedVehicleManager/zvpMultithreadedVehicleManager.h>
#include <Rigidsim/Vehicle/Manager/RayCastBatchingManager/zvpVehicleRayCastBatchingManager.h>
#include <Rigidsim/Vehicle/WheelCollide/LinearCast/zvpVehicleLinearCastWheelCollide.h>
#include <Rigidsim/Vehicle/WheelCollide/RayCast/zvpVehicleRayCastWheelCollide.h>

#include <Rigidsim/Vehicle/zvpVehicleTestSupport.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>
#endif

namespace
{
    constexpr int RES = 256;
    constexpr float DT = 1.0f / 60.0f;
    constexpr float MASS = 1000.0f, RADIUS = 0.4f, REST = 0.5f, STIFFNESS = 50.0f;
    /// Spring compression at rest: four springs of STIFFNESS * MASS carry MASS * g.
    constexpr float SAG = 9.81f / (4.0f * STIFFNESS);
    [[maybe_unused]] const float HARD_POINTS[4][3] = {
        {-0.8f, 0, 1.4f}, {0.8f, 0, 1.4f}, {-0.8f, 0, -1.4f}, {0.8f, 0, -1.4f}};

    /// Ground height under (x, z): 0 on the box, gentle waves on the field.
    float groundHeight(bool field, float x, float z)
    {
        return field ? 0.25f * std::sin(0.3f * x) * std::cos(0.2f * z) : 0.0f;
    }

    const std::vector<float>& fieldHeights()
    {
        static const std::vector<float> h = []
        {
            std::vector<float> v(RES * RES);
            for (int z = 0; z < RES; z++)
                for (int x = 0; x < RES; x++)
                    v[size_t(x + RES * z)] =
                        groundHeight(true, float(x) - 0.5f * (RES - 1), float(z) - 0.5f * (RES - 1));
            return v;
        }();
        return h;
    }

    /// Car i of n on a grid 8 m apart around the origin.
    void carPosition(int i, int n, bool field, float out[3])
    {
        const int side = int(std::ceil(std::sqrt(float(n))));
        out[0] = 8.0f * (float(i % side) - 0.5f * float(side - 1));
        out[2] = 8.0f * (float(i / side) - 0.5f * float(side - 1));
        out[1] = groundHeight(field, out[0], out[2]) + REST - SAG + RADIUS;
    }

    struct KitScene
    {
        /// The access checks the test world turns on stay off while the scene lives. A stepping scene
        /// is a world of default settings (discrete simulation) whose step runs the cars as actions;
        /// otherwise a world that does not step.
        KitScene(int numCars, bool field, bool stepping = false, bool linearCast = false)
        {
            zvMultiThreadCheck::globalQuit();
            zvpSampledHeightField_AllCasts_registerComponent().request();
            zvpHeightFieldAgent_registerComponent().request();
            zvpWorld::installWorldOperations();
            if (stepping)
            {
                zvModuleRegistration::registerModule();
                zvBaseSystem::initProductFeatures();
                zvpWorldCinfo info;
                info.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_DISCRETE;
                info.m_gravity.set(0.0f, -9.81f, 0.0f, 0.0f);
                m_steppingWorld = new zvpWorld(info, zvpWorld::KIT_VERSION);
                zvpAgentRegisterUtil::registerAllAgents(m_steppingWorld->m_collisionDispatcher);
                m_world = m_steppingWorld;
            }
            else
            {
                m_phantomWorld = std::make_unique<zvTest::PhantomWorld>(200.0f);
                m_world = m_phantomWorld->world();
                // The test world turns the checks on; they stay off while the scene lives.
                zvMultiThreadCheck::globalQuit();
            }
            zvTest::CarSetup setup;
            setup.m_mass = MASS;
            setup.m_radius = RADIUS;
            setup.m_restLength = REST;
            setup.m_strength = STIFFNESS;
            m_chassisShape = new zvpBoxShape(zvVector4f(1.0f, 0.5f, 2.0f), 0.0f);
            if (field)
            {
                zvpSampledHeightFieldBaseCinfo ci;
                ci.m_xRes = RES;
                ci.m_zRes = RES;
                m_groundShape = new zvpStorageSampledHeightFieldShape(ci, fieldHeights().data(), RES * RES);
            }
            else
                m_groundShape = new zvpBoxShape(zvVector4f(150.0f, 0.5f, 150.0f), 0.0f);
            const float offset = field ? -0.5f * (RES - 1) : 0.0f;
            m_ground = body(m_groundShape, zvpMotion::MOTION_FIXED, zvVector4f(offset, field ? 0.0f : -0.5f, offset));
            m_world->addEntity(m_ground);
            for (int i = 0; i < numCars; i++)
            {
                float p[3];
                carPosition(i, numCars, field, p);
                // As the peer's cars, the chassis never sleeps.
                zvpRigidBody* chassis =
                    body(m_chassisShape, zvpMotion::MOTION_BOX_INERTIA, zvVector4f(p[0], p[1], p[2]), false);
                zvpVehicleInstance* car = zvTest::makeCar(chassis, setup);
                car->m_wheelCollide->removeReference();
                if (linearCast)
                    car->m_wheelCollide = new zvpVehicleLinearCastWheelCollide;
                else
                    car->m_wheelCollide = new zvpVehicleRayCastWheelCollide;
                car->init();
                car->addToWorld(m_world);
                if (stepping)
                    m_world->addAction(car);
                m_cars.push_back(car);
            }
        }
        ~KitScene()
        {
            // Made unchecked: everything goes before the checks return.
            for (zvpVehicleInstance* car : m_cars)
            {
                if (car->getWorld() != ZV_NULL)
                    m_world->removeAction(car);
                car->removeFromWorld();
                car->removeReference();
            }
            m_world->removeEntity(m_ground);
            if (m_steppingWorld != ZV_NULL)
                m_steppingWorld->removeReference();
            m_phantomWorld.reset();
            for (zvpRigidBody* b : m_bodies)
                b->removeReference();
            m_groundShape->removeReference();
            m_chassisShape->removeReference();
            zvMultiThreadCheck::globalInit(&zvMemoryRouter::getInstance().heap());
        }
        zvpRigidBody* body(const zvpShape* shape, int motionType, const zvVector4f& position, bool deactivation = true)
        {
            const zvReal mass = motionType == zvpMotion::MOTION_FIXED ? 0.0f : MASS;
            m_bodies.push_back(zvTest::newTestBody(shape, motionType, position, mass, deactivation));
            return m_bodies.back();
        }
        /// Sum of the cars' suspension forces over their weight.
        double load() const
        {
            double sum = 0.0;
            for (const zvpVehicleInstance* car : m_cars)
                for (const zvpVehicleInstance::WheelInfo& w : car->m_wheelsInfo)
                    sum += double(STIFFNESS * (REST - w.m_currentSuspensionLength) * MASS);
            return sum / (double(m_cars.size()) * MASS * 9.81);
        }

        std::unique_ptr<zvTest::PhantomWorld> m_phantomWorld;
        zvpWorld* m_steppingWorld = ZV_NULL;
        zvpWorld* m_world;
        zvpShape* m_chassisShape;
        zvpShape* m_groundShape;
        zvpRigidBody* m_ground;
        std::vector<zvpRigidBody*> m_bodies;
        std::vector<zvpVehicleInstance*> m_cars;
    };

    void BM_KitVehicles(benchmark::State& state)
    {
        KitScene scene(int(state.range(0)), state.range(1) != 0);
        const zvStepInfo step(0.0f, DT);
        const zvVector4f rest(0, 0, 0, 0);
        for (auto _ : state)
            for (zvpVehicleInstance* car : scene.m_cars)
            {
                car->applyAction(step);
                car->getChassis()->setLinearVelocity(rest);
                car->getChassis()->setAngularVelocity(rest);
            }
        state.SetItemsProcessed(state.iterations() * state.range(0));
        state.counters["load/mg"] = scene.load();
    }
    BENCHMARK(BM_KitVehicles)->ArgNames({"cars", "field"})->ArgsProduct({{1, 100}, {0, 1}});

    enum ManagerKind
    {
        PLAIN_MANAGER,
        MULTITHREADED_MANAGER,
        RAY_CAST_BATCHING_MANAGER,
        LINEAR_CAST_BATCHING_MANAGER
    };

    /// The cars' share of a step through a vehicle manager on a job queue of the given threads (the
    /// plain manager always steps on the calling thread), chassis velocities put back to rest as above.
    void BM_KitVehicleManagers(benchmark::State& state)
    {
        const int kind = int(state.range(2));
        const int threads = int(state.range(3));
        KitScene scene(int(state.range(0)), state.range(1) != 0, false, kind == LINEAR_CAST_BATCHING_MANAGER);
        zvpVehicleManager* manager = kind == PLAIN_MANAGER           ? new zvpVehicleManager
                                     : kind == MULTITHREADED_MANAGER ? new zvpMultithreadedVehicleManager
                                     : kind == RAY_CAST_BATCHING_MANAGER
                                         ? static_cast<zvpVehicleManager*>(new zvpVehicleRayCastBatchingManager)
                                         : new zvpVehicleLinearCastBatchingManager;
        for (zvpVehicleInstance* car : scene.m_cars)
            manager->addVehicle(car);
        zvJobQueueCinfo queueInfo;
        queueInfo.m_jobQueueHwSetup.m_numCpuThreads = threads;
        zvJobQueue queue(queueInfo);
        zvCpuThreadPool* pool = ZV_NULL;
        if (threads > 1)
        {
            zvCpuThreadPoolCinfo poolInfo;
            poolInfo.m_numThreads = threads - 1;
            pool = new zvCpuThreadPool(poolInfo);
        }
        zvpVehicleManager::VehicleArray active;
        manager->getActiveVehicles(active);
        const zvStepInfo step(0.0f, DT);
        const zvVector4f rest(0, 0, 0, 0);
        // The managers mark the world themselves; the scene keeps the checks (one process-wide lock) off.
        scene.m_world->unmarkForWrite();
        for (auto _ : state)
        {
            if (kind == PLAIN_MANAGER)
            {
                scene.m_world->markForWrite();
                manager->stepVehicles(step);
                scene.m_world->unmarkForWrite();
            }
            else if (kind == MULTITHREADED_MANAGER)
                static_cast<zvpMultithreadedVehicleManager*>(manager)->stepVehiclesSynchronously(scene.m_world, step,
                                                                                                 pool, &queue, threads);
            else
                static_cast<zvpVehicleCastBatchingManager*>(manager)->stepVehiclesSynchronously(
                    scene.m_world, step, pool, &queue, 2 * threads, active);
            scene.m_world->markForWrite();
            for (zvpVehicleInstance* car : scene.m_cars)
            {
                car->getChassis()->setLinearVelocity(rest);
                car->getChassis()->setAngularVelocity(rest);
            }
            scene.m_world->unmarkForWrite();
        }
        scene.m_world->markForWrite();
        state.SetItemsProcessed(state.iterations() * state.range(0));
        state.counters["load/mg"] = scene.load();
        if (pool != ZV_NULL)
            pool->removeReference();
        manager->removeReference();
    }
    BENCHMARK(BM_KitVehicleManagers)
        ->ArgNames({"cars", "field", "manager", "threads"})
        ->Args({100, 1, PLAIN_MANAGER, 1})
        ->ArgsProduct({{100},
                       {1},
                       {MULTITHREADED_MANAGER, RAY_CAST_BATCHING_MANAGER, LINEAR_CAST_BATCHING_MANAGER},
                       {1, 2, 4, 8}})
        ->UseRealTime();

    /// Within 1 % of the weight: both sides must rest on their springs.
    double restGate(double loadOverWeight)
    {
        return std::fabs(loadOverWeight - 1.0) <= 0.01 ? 1.0 : 0.0;
    }
    constexpr int SETTLE_STEPS = 300;

    /// The whole world step with the cars as its actions, after the cars have settled.
    void BM_KitVehiclesWorldStep(benchmark::State& state)
    {
        KitScene scene(int(state.range(0)), state.range(1) != 0, true);
        for (int i = 0; i < SETTLE_STEPS; i++)
            scene.m_world->stepDeltaTime(DT);
        scene.m_world->markForRead();
        state.counters["state_hash"] = double(zvBench::stateHash(scene.m_bodies));
        scene.m_world->unmarkForRead();
        for (auto _ : state)
            scene.m_world->stepDeltaTime(DT);
        state.SetItemsProcessed(state.iterations() * state.range(0));
        state.counters["load/mg"] = scene.load();
        state.counters["rest_gate"] = restGate(scene.load());
    }
    BENCHMARK(BM_KitVehiclesWorldStep)->ArgNames({"cars", "field"})->ArgsProduct({{1, 100}, {0, 1}});

#if defined(ZV_BENCH_HAVE_BULLET)
    struct BulletScene
    {
        BulletScene(int numCars, bool field)
            : m_dispatcher(&m_config), m_world(&m_dispatcher, &m_broadphase, &m_solver, &m_config),
              m_raycaster(&m_world), m_chassisShape(btVector3(1.0f, 0.5f, 2.0f))
        {
            m_world.setGravity(btVector3(0, -9.81f, 0));
            if (field)
                m_groundShape = new btHeightfieldTerrainShape(RES, RES, fieldHeights().data(), 1.0f, -1.0f, 1.0f, 1,
                                                              PHY_FLOAT, false);
            else
                m_groundShape = new btBoxShape(btVector3(150.0f, 0.5f, 150.0f));
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(0, field ? 0.0f : -0.5f, 0));
            m_ground = new btRigidBody(0.0f, ZV_NULL, m_groundShape);
            m_ground->setWorldTransform(t);
            m_world.addRigidBody(m_ground);
            btVector3 inertia;
            m_chassisShape.calculateLocalInertia(MASS, inertia);
            btRaycastVehicle::btVehicleTuning tuning;
            tuning.m_suspensionStiffness = STIFFNESS;
            tuning.m_suspensionCompression = 4.0f;
            tuning.m_suspensionDamping = 4.0f;
            tuning.m_frictionSlip = 1.5f;
            for (int i = 0; i < numCars; i++)
            {
                float p[3];
                carPosition(i, numCars, field, p);
                t.setOrigin(btVector3(p[0], p[1], p[2]));
                btRigidBody* chassis = new btRigidBody(MASS, ZV_NULL, &m_chassisShape, inertia);
                chassis->setWorldTransform(t);
                chassis->setActivationState(DISABLE_DEACTIVATION);
                m_world.addRigidBody(chassis);
                btRaycastVehicle* car = new btRaycastVehicle(tuning, chassis, &m_raycaster);
                car->setCoordinateSystem(0, 1, 2);
                for (const float* h : HARD_POINTS)
                    car->addWheel(btVector3(h[0], h[1], h[2]), btVector3(0, -1, 0), btVector3(-1, 0, 0), REST, RADIUS,
                                  tuning, h[2] > 0.0f);
                m_world.addVehicle(car);
                m_cars.push_back(car);
                m_chassis.push_back(chassis);
            }
            m_world.updateAabbs();
            m_world.computeOverlappingPairs();
        }
        ~BulletScene()
        {
            for (size_t i = 0; i < m_cars.size(); i++)
            {
                m_world.removeVehicle(m_cars[i]);
                delete m_cars[i];
                m_world.removeRigidBody(m_chassis[i]);
                delete m_chassis[i];
            }
            m_world.removeRigidBody(m_ground);
            delete m_ground;
            delete m_groundShape;
        }
        double load() const
        {
            double sum = 0.0;
            for (btRaycastVehicle* car : m_cars)
                for (int w = 0; w < car->getNumWheels(); w++)
                    sum += double(car->getWheelInfo(w).m_wheelsSuspensionForce);
            return sum / (double(m_cars.size()) * MASS * 9.81);
        }

        btDefaultCollisionConfiguration m_config;
        btCollisionDispatcher m_dispatcher;
        btDbvtBroadphase m_broadphase;
        btSequentialImpulseConstraintSolver m_solver;
        btDiscreteDynamicsWorld m_world;
        btDefaultVehicleRaycaster m_raycaster;
        btBoxShape m_chassisShape;
        btCollisionShape* m_groundShape;
        btRigidBody* m_ground;
        std::vector<btRaycastVehicle*> m_cars;
        std::vector<btRigidBody*> m_chassis;
    };

    void BM_BulletVehicles(benchmark::State& state)
    {
        BulletScene scene(int(state.range(0)), state.range(1) != 0);
        const btVector3 rest(0, 0, 0);
        for (auto _ : state)
            for (size_t i = 0; i < scene.m_cars.size(); i++)
            {
                scene.m_cars[i]->updateVehicle(DT);
                scene.m_chassis[i]->setLinearVelocity(rest);
                scene.m_chassis[i]->setAngularVelocity(rest);
            }
        state.SetItemsProcessed(state.iterations() * state.range(0));
        state.counters["load/mg"] = scene.load();
    }
    BENCHMARK(BM_BulletVehicles)->ArgNames({"cars", "field"})->ArgsProduct({{1, 100}, {0, 1}});

    void BM_BulletVehiclesWorldStep(benchmark::State& state)
    {
        BulletScene scene(int(state.range(0)), state.range(1) != 0);
        for (int i = 0; i < SETTLE_STEPS; i++)
            scene.m_world.stepSimulation(DT, 0);
        for (auto _ : state)
            scene.m_world.stepSimulation(DT, 0);
        state.SetItemsProcessed(state.iterations() * state.range(0));
        state.counters["load/mg"] = scene.load();
        state.counters["rest_gate"] = restGate(scene.load());
    }
    BENCHMARK(BM_BulletVehiclesWorldStep)->ArgNames({"cars", "field"})->ArgsProduct({{1, 100}, {0, 1}});
#endif
} // namespace

ZV_BENCHMARK_MAIN();
