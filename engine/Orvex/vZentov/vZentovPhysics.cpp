/*
 * Runs a rigid body world behind the engine's components and keeps the two in step. The plugin
 * creates the module, which starts the kit if nobody has, then builds the world and a pool of
 * worker threads. Components wait in a shared list from the moment they get an owner; their bodies
 * are created at once if a world exists, otherwise when the module starts or steps. After a step,
 * OnTick copies the place of dynamic bodies back to their owners. Lengths and angles are converted
 * at each crossing, and the world is marked for reading or writing around each access to a body in
 * it.
 */
#include <Orvex/Engine/OrvEngine.h>
#include <Orvex/Mesh/VDynamicMesh.h>
#include <Orvex/Run/VRunState.h>
#include <Orvex/Run/VScriptedRun.h>
#include <Orvex/vZentov/vZentovPhysics.h>

#include <Common/Base/Memory/System/Default/zvDefaultMemorySystem.h>
#include <Common/Base/Memory/System/Util/zvMemoryInitUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>
#include <xmmintrin.h>

V_IMPLEMENT_TYPE(vZentovRigidBody, IOrvObjectComponent, Orvex::GetEngineModule());
V_IMPLEMENT_TYPE(vZentovCharacterController, IOrvObjectComponent, Orvex::GetEngineModule());
V_REGISTER_CLASS(vZentovRigidBody);
V_REGISTER_CLASS(vZentovCharacterController);

VCallback vZentovPhysicsModule::OnSyncStatics;
VCallback vZentovPhysicsModule::OnUnsyncStatics;
VCallback vZentovPhysicsModule::OnSyncThreadLocalStatics;
VCallback vZentovPhysicsModule::OnUnsyncThreadLocalStatics;
VCallback vZentovVisualDebugger::OnCreatingContexts;

namespace
{
    // Factors for toKit and toEngine: the first pair is for lengths and linear velocities, the
    // second for angular velocities, which the engine side keeps in degrees.
    constexpr float TO_KIT = vZentovConversionUtils::m_cachedOrvex2ZentovScale;
    constexpr float TO_ENGINE = vZentovConversionUtils::m_cachedZentov2OrvexScale;
    constexpr float DEGREES_TO_RADIANS = 3.14159265358979f / 180.0f;
    constexpr float RADIANS_TO_DEGREES = 180.0f / 3.14159265358979f;
    /// The box of a body with unset extents and no mesh: a 1 m cube.
    constexpr float DEFAULT_HALF_EXTENT = 50.0f;

    std::unique_ptr<vZentovPhysicsModule> s_instance;
    /// The memory system of a kit that the module started.
    std::unique_ptr<zvDefaultMemorySystem> s_memorySystem;
    /// Components with an owner, in the order they got it: bodies enter the world in this order.
    std::vector<vZentovRigidBody*> s_components;

    int reportToStderr(const char* text, void*)
    {
        zvvLog::EndMessage();
        std::fputs(text, stderr);
        return 0;
    }

    zvVector4f toKit(const zvvVec3& v, float scale)
    {
        return zvVector4f(v.x * scale, v.y * scale, v.z * scale, 0.0f);
    }

    zvvVec3 toEngine(const zvVector4f& v, float scale)
    {
        return {v.getComponent<0>() * scale, v.getComponent<1>() * scale, v.getComponent<2>() * scale};
    }

    /// Stops the kit that the module started, or tried to.
    void stopOwnKit()
    {
        // The base system goes first, as it still uses the memory system. The memory object is
        // freed last, once the kit no longer points to it.
        zvBaseSystem::quit();
        s_memorySystem->mainQuit(0);
        zvMemorySystem::replaceInstance(ZV_NULL);
        s_memorySystem.reset();
    }

    void createPendingBodies()
    {
        // Walks a copy, so a change to the list during the loop cannot invalidate the iteration.
        // Components that already have a body or were refused return early, which makes it fine to
        // call this on each step.
        for (vZentovRigidBody* component : std::vector<vZentovRigidBody*>(s_components))
        {
            component->CreateBody();
        }
    }

    /// Read or write access to the world for one scope; nothing without a world.
    class WorldMark
    {
    public:
        WorldMark(zvpWorld* world, bool write) : m_world(world), m_write(write)
        {
            if (m_world)
            {
                m_write ? m_world->markForWrite() : m_world->markForRead();
            }
        }
        ~WorldMark()
        {
            if (m_world)
            {
                m_write ? m_world->unmarkForWrite() : m_world->unmarkForRead();
            }
        }
        // A copy would unmark the world a second time when it is destroyed.
        WorldMark(const WorldMark&) = delete;
        WorldMark& operator=(const WorldMark&) = delete;

    private:
        zvpWorld* m_world;
        bool m_write;
    };

    zvpWorld* worldOf(const zvpRigidBody* body)
    {
        return body ? body->getWorld() : nullptr;
    }

    bool isFinite(const zvvVec3& v)
    {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    }

    /// A body from these settings would be degenerate or carry non-numbers into the world.
    bool settingsAreValid(const vZentovRigidBody& c, const zvvVec3& position)
    {
        // Checks the resolved extents, not the raw setting, since all zeros there means "take the
        // mesh or the default". Mass counts for dynamic bodies only: a fixed body with mass 0
        // passes, a dynamic one is refused.
        const zvvVec3 e = c.GetResolvedHalfExtents();
        const bool extents = isFinite(e) && e.x > 0.0f && e.y > 0.0f && e.z > 0.0f;
        const bool mass = c.Motion_Type != vZentovRigidBody::MOTION_DYNAMIC || (std::isfinite(c.Mass) && c.Mass > 0.0f);
        return extents && mass && isFinite(position) && std::isfinite(c.Friction);
    }

    /// Runs an engine task on the worker that takes it, then holds that worker
    /// until every worker has an instance, so that no worker runs two.
    class OncePerWorkerTask final : public zvTask
    {
    public:
        OncePerWorkerTask(VThreadedTask& task, int numWorkers) : m_task(task), m_numWorkers(numWorkers) {}

        void process() override
        {
            // Runs outside the lock, so the workers execute the task at the same time and it must
            // cope with that.
            m_task.Run();
            std::unique_lock<std::mutex> lock(m_mutex);
            // With 4 workers the first three wait here and the fourth raises the count to 4 and
            // wakes them. A worker that left early could fetch a second instance, and another
            // worker would then get none.
            if (++m_numArrived == m_numWorkers)
            {
                m_allArrived.notify_all();
            }
            m_allArrived.wait(lock, [this] { return m_numArrived == m_numWorkers; });
        }

        // Called by the thread that started the work. On return each instance has run the task,
        // but workers may still be leaving process(), so this object must not be destroyed yet.
        void waitForAllWorkers()
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_allArrived.wait(lock, [this] { return m_numArrived == m_numWorkers; });
        }

    private:
        VThreadedTask& m_task;
        const int m_numWorkers;
        int m_numArrived = 0;
        std::mutex m_mutex;
        std::condition_variable m_allArrived;
    };

    class TriggerTask final : public VThreadedTask
    {
    public:
        explicit TriggerTask(VCallback& callback) : m_callback(callback) {}
        void Run() override { m_callback.TriggerCallbacks(); }

    private:
        VCallback& m_callback;
    };

    class PhysicsPlugin final : public IOrvPlugin_cl
    {
    public:
        void initPlugin() override
        {
            // A negative thread count becomes 0, which leaves the pool without workers; per-worker
            // callbacks are then skipped.
            const int workers = std::clamp(VRunState::Get().options.m_iThreads, 0, zvCpuThreadPool::MAX_NUM_THREADS);
            // The pointer is assigned only after the constructor has returned, so GetInstance
            // still gives null to callbacks triggered in there. CreateBody finds the world through
            // GetInstance, hence the pending bodies come after this line.
            s_instance = std::make_unique<vZentovPhysicsModule>(workers);
            // Components that got their owner before the module existed.
            createPendingBodies();
            Orvex::RegisterModule(&m_module);
            VCallLog::Record("vZentov init");
        }
        void deInitPlugin() override
        {
            Orvex::UnregisterModule(&m_module);
            s_instance.reset();
            VCallLog::Record("vZentov deinit");
        }
        const char* getPluginName() override { return "vZentov"; }

    private:
        VModule m_module = {1, "vZentov", "", this};
    };

    PhysicsPlugin s_plugin;
} // namespace

IOrvPlugin_cl* OrvEngine::GetPhysicsPlugin()
{
    return &s_plugin;
}

vZentovPhysicsModule* vZentovPhysicsModule::GetInstance()
{
    return s_instance.get();
}

vZentovPhysicsModule::vZentovPhysicsModule(int workerThreads)
{
    // The kit's arithmetic expects flush-to-zero and denormals-are-zero; the pool's workers set it themselves.
    _mm_setcsr(_mm_getcsr() | 0x8040);
    // A kit that is already running is used as it is and left running; m_bOwnsKit records which
    // case applies, for the destructor.
    if (!zvBaseSystem::isInitialized())
    {
        s_memorySystem = std::make_unique<zvDefaultMemorySystem>();
        zvMemorySystem::replaceInstance(s_memorySystem.get());
        zvMemoryRouter* router = s_memorySystem->mainInit(0);
        // The kit's libraries register their classes and singletons once a process.
        static const bool registered = (zvModuleRegistration::registerModule(), true);
        (void)registered;
        // On failure the half-started kit is taken down here and m_bOwnsKit is not set, so the
        // destructor does not stop it again. The module then lives on without a world, which is
        // why its methods test m_pWorld.
        if (router == ZV_NULL || zvBaseSystem::init(router, reportToStderr) != ZV_SUCCESS)
        {
            stopOwnKit();
            zvvLog::FatalError("vZentov: the physics kit did not start");
            return;
        }
        m_bOwnsKit = true;
    }

    zvpWorldCinfo info;
    // In the kit's metres, not engine units; z points up.
    info.m_gravity.set(0.0f, 0.0f, -9.81f, 0.0f);
    m_pWorld = new zvpWorld(info, zvpWorld::KIT_VERSION);
    zvpAgentRegisterUtil::registerAllAgents(m_pWorld->m_collisionDispatcher);

    zvCpuThreadPoolCinfo poolInfo;
    poolInfo.m_numThreads = workerThreads;
    poolInfo.m_threadName = "vZentov";
    m_pThreadPool = new zvCpuThreadPool(poolInfo);

    // Process-wide statics are synced before the thread-local ones; the destructor undoes them in
    // reverse.
    OnSyncStatics.TriggerCallbacks();
    triggerOnEveryWorker(OnSyncThreadLocalStatics);
}

vZentovPhysicsModule::~vZentovPhysicsModule()
{
    if (m_pWorld)
    {
        // Needs the workers, so it has to run before the pool is released.
        triggerOnEveryWorker(OnUnsyncThreadLocalStatics);
        OnUnsyncStatics.TriggerCallbacks();
        // Bodies leave before their world goes. The components stay in the list, so a module
        // started later creates their bodies anew.
        for (vZentovRigidBody* component : std::vector<vZentovRigidBody*>(s_components))
        {
            component->ReleaseBody();
        }
        m_pThreadPool->removeReference();
        // Tearing the world down changes it, which needs write access. There is no matching unmark
        // because the reference is given up right after.
        m_pWorld->markForWrite();
        m_pWorld->removeReference();
    }
    // Last, because the world and the pool live in the kit's memory.
    if (m_bOwnsKit)
    {
        stopOwnKit();
    }
}

void vZentovPhysicsModule::MarkForRead()
{
    if (m_pWorld)
    {
        m_pWorld->markForRead();
    }
}

void vZentovPhysicsModule::UnmarkForRead()
{
    if (m_pWorld)
    {
        m_pWorld->unmarkForRead();
    }
}

void vZentovPhysicsModule::MarkForWrite()
{
    if (m_pWorld)
    {
        m_pWorld->markForWrite();
    }
}

void vZentovPhysicsModule::UnmarkForWrite()
{
    if (m_pWorld)
    {
        m_pWorld->unmarkForWrite();
    }
}

void vZentovPhysicsModule::SyncThreadLocalStaticsInZvThreadPool()
{
    // Repeats the constructor's per-worker callbacks, for those added since then.
    triggerOnEveryWorker(OnSyncThreadLocalStatics);
}

void vZentovPhysicsModule::PerformTaskOnAllThreads(VThreadedTask& task)
{
    // Without a pool or workers the task does not run at all, not even on the calling thread.
    const int numWorkers = m_pThreadPool ? m_pThreadPool->getNumThreads() : 0;
    if (numWorkers == 0)
    {
        return;
    }
    OncePerWorkerTask once(task, numWorkers);
    zvTaskGraph graph;
    // One task object, queued as many times as there are workers; the barrier inside it gives each
    // worker exactly one.
    graph.addTask(&once, numWorkers);
    zvTaskQueue* queue = new zvTaskQueue();
    const zvTaskQueue::GraphId id = queue->addGraph(graph, 0);
    m_pThreadPool->processTaskQueue(queue);
    once.waitForAllWorkers();
    // Each worker finishes its instance on its next fetch, which the closed queue ends.
    queue->close();
    // The task and the graph are on this stack, so the workers must be done with them before the
    // function returns.
    m_pThreadPool->waitForCompletion();
    queue->removeGraph(id);
    queue->removeReference();
}

void vZentovPhysicsModule::triggerOnEveryWorker(VCallback& callback)
{
    // Spares waking all workers when nobody listens.
    if (callback.GetCallbackCount() != 0)
    {
        TriggerTask task(callback);
        PerformTaskOnAllThreads(task);
    }
}

void vZentovPhysicsModule::Step(float dt)
{
    if (!m_pWorld)
    {
        return;
    }
    // Runs even when dt is 0, so a paused world still receives new bodies. Only a positive dt
    // advances the simulation and the step count.
    createPendingBodies();
    if (dt > 0.0f)
    {
        m_pWorld->stepDeltaTime(dt);
        ++m_iSteps;
    }
}

void vZentovPhysicsModuleGetSyncInfo(zvMemoryInitUtil::SyncInfo& info)
{
    // Hands out pointers to the kit's shared objects, not copies. They must not be used after the
    // kit has stopped, when the module's own memory system is freed.
    info.m_memoryRouter = zvMemoryRouter::getInstancePtr();
    info.m_memorySystem = zvMemorySystem::getInstancePtr();
    info.m_singletonInitList = zvSingletonInitNode::s_head;
    info.m_stackTracerImpl = zvStackTracer::getImplementation();
    info.m_mtCheckSection = zvMultiThreadCheck::getGlobalCriticalSection();
    info.m_monitorStream = zvMonitorStream::getInstance();
    info.m_mtCheckStackTree = zvMultiThreadCheck::getSharedStackTree();
}

void vZentovConversionUtils::PhysTransformToOrvMatVec(const zvTransformf& transform, zvvMat3& matrix, zvvVec3& position)
{
    const zvRotationf& r = transform.getRotation();
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            // The kit gives the rotation by columns, the engine matrix is indexed by row first:
            // component 1 of column 0 lands in m[1][0]. CreateBody does the reverse, and the two
            // must stay matched.
            matrix.m[row][column] = r.getColumn(column).getComponent(row);
        }
    }
    position = toEngine(transform.getTranslation(), TO_ENGINE);
}

vZentovRigidBody::~vZentovRigidBody()
{
    ReleaseBody();
    // Otherwise the list would keep a dangling pointer for the next step to use.
    s_components.erase(std::remove(s_components.begin(), s_components.end(), this), s_components.end());
}

void vZentovRigidBody::SetOwner(OrvObject3D_cl* owner)
{
    if (owner == GetOwner())
    {
        return;
    }
    // The old body goes while the old owner is still set. The component then moves to the end of
    // the list, and a new owner clears an earlier refusal, so creation is tried again. A null
    // owner leaves it without a body and off the list.
    ReleaseBody();
    s_components.erase(std::remove(s_components.begin(), s_components.end(), this), s_components.end());
    IOrvObjectComponent::SetOwner(owner);
    m_bRefused = false;
    if (owner)
    {
        s_components.push_back(this);
        CreateBody();
    }
}

zvvVec3 vZentovRigidBody::GetResolvedHalfExtents() const
{
    const zvvVec3& e = Shape_HalfExtents;
    // One component other than 0 makes the setting count as given: (50, 0, 0) is returned
    // unchanged and then refused by settingsAreValid, not filled up from the mesh.
    if (e.x != 0.0f || e.y != 0.0f || e.z != 0.0f)
    {
        return e;
    }
    const OrvBaseEntity_cl* entity = vdynamic_cast<OrvBaseEntity_cl*>(GetOwner());
    const VDynamicMesh* mesh = entity ? entity->GetMesh() : nullptr;
    if (!mesh)
    {
        return {DEFAULT_HALF_EXTENT, DEFAULT_HALF_EXTENT, DEFAULT_HALF_EXTENT};
    }
    zvvVec3 boxMin, boxMax;
    mesh->GetBoundingBox(boxMin, boxMax);
    const zvvVec3& s = entity->GetScaling();
    // Half the box size times the scaling: from -30 to 30 with scaling 2 gives 0.5 * 60 * 2 = 60.
    return {0.5f * (boxMax.x - boxMin.x) * s.x, 0.5f * (boxMax.y - boxMin.y) * s.y, 0.5f * (boxMax.z - boxMin.z) * s.z};
}

void vZentovRigidBody::CreateBody()
{
    vZentovPhysicsModule* module = vZentovPhysicsModule::GetInstance();
    zvpWorld* world = module ? module->GetPhysicsWorld() : nullptr;
    OrvObject3D_cl* owner = GetOwner();
    // Makes repeated calls harmless: there is at most one body, and a component still lacking a
    // world or an owner just waits for a later call.
    if (m_pBody || m_bRefused || !world || !owner)
    {
        return;
    }
    if (!settingsAreValid(*this, owner->GetPosition()))
    {
        // Remembered so that the warning does not come back on each step; only a change of owner
        // clears it.
        m_bRefused = true;
        zvvLog::Warning("vZentovRigidBody: no body; half extents and a dynamic body's mass must be finite and above 0, "
                        "friction and the owner's place finite");
        return;
    }
    const zvVector4f halfExtents = toKit(GetResolvedHalfExtents(), TO_KIT);
    zvpBoxShape* shape = new zvpBoxShape(halfExtents);

    zvpRigidBodyCinfo info;
    info.m_shape = shape;
    info.m_position = toKit(owner->GetPosition(), TO_KIT);
    const zvvMat3 m = owner->GetRotationMatrix();
    zvRotationf rotation;
    for (int column = 0; column < 3; ++column)
    {
        rotation.getColumn(column).set(m.m[0][column], m.m[1][column], m.m[2][column], 0.0f);
    }
    info.m_rotation.setFromRotation(rotation);
    info.m_friction = Friction;
    info.m_restitution = m_fRestitution;
    if (Motion_Type == MOTION_DYNAMIC)
    {
        info.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
        zvMassProperties mass;
        // Derives the inertia from the solid box and the mass, so it uses the same converted
        // extents as the shape.
        zvInertiaTensorComputer::computeBoxVolumeMassProperties(halfExtents, Mass, mass);
        info.setMassProperties(mass);
        // Velocities set before the body existed take effect here. An angular velocity of 180
        // degrees per second becomes about 3.14 radians per second.
        info.m_linearVelocity = toKit(m_vLinearVelocity, TO_KIT);
        info.m_angularVelocity = toKit(m_vAngularVelocity, DEGREES_TO_RADIANS);
    }
    else
    {
        // Anything neither dynamic nor fixed becomes keyframed.
        info.m_motionType = Motion_Type == MOTION_FIXED ? zvpMotion::MOTION_FIXED : zvpMotion::MOTION_KEYFRAMED;
    }
    m_pBody = new zvpRigidBody(info);
    // The body holds its own reference to the shape, so the one from new is dropped and the shape
    // goes with the body.
    shape->removeReference();
    WorldMark write(world, true);
    world->addEntity(m_pBody);
}

void vZentovRigidBody::ReleaseBody()
{
    if (!m_pBody)
    {
        return;
    }
    // Asked of the body, not of the module: while the module is being destroyed, GetInstance
    // already returns null.
    zvpWorld* world = worldOf(m_pBody);
    {
        // The inner scope ends the write access to the world before the body itself is marked and
        // released.
        WorldMark write(world, true);
        if (world)
        {
            world->removeEntity(m_pBody);
        }
    }
    m_pBody->markForWrite();
    m_pBody->removeReference();
    m_pBody = nullptr;
}

void vZentovRigidBody::SetRestitution(float restitution)
{
    // Kept even without a body, for CreateBody to use later.
    m_fRestitution = restitution;
    if (m_pBody)
    {
        WorldMark write(worldOf(m_pBody), true);
        m_pBody->setRestitution(restitution);
    }
}

void vZentovRigidBody::SetPosition(const zvvVec3& position)
{
    // The owner moves even without a body, and CreateBody starts from the owner's place. The owner
    // takes engine units, the body the converted ones.
    if (OrvObject3D_cl* owner = GetOwner())
    {
        owner->SetPosition(position);
    }
    if (m_pBody)
    {
        WorldMark write(worldOf(m_pBody), true);
        m_pBody->setPosition(toKit(position, TO_KIT));
    }
}

void vZentovRigidBody::SetLinearVelocity(const zvvVec3& velocity)
{
    m_vLinearVelocity = velocity;
    // A fixed body cannot move, so only the stored value changes.
    if (m_pBody && !m_pBody->isFixed())
    {
        WorldMark write(worldOf(m_pBody), true);
        m_pBody->setLinearVelocity(toKit(velocity, TO_KIT));
    }
}

void vZentovRigidBody::SetAngularVelocity(const zvvVec3& velocity)
{
    m_vAngularVelocity = velocity;
    if (m_pBody && !m_pBody->isFixed())
    {
        WorldMark write(worldOf(m_pBody), true);
        m_pBody->setAngularVelocity(toKit(velocity, DEGREES_TO_RADIANS));
    }
}

zvvVec3 vZentovRigidBody::GetLinearVelocity() const
{
    // Before the body exists this is the last value set; afterwards it is what the simulation has
    // made of it.
    if (!m_pBody)
    {
        return m_vLinearVelocity;
    }
    WorldMark read(worldOf(m_pBody), false);
    return toEngine(m_pBody->getLinearVelocity(), TO_ENGINE);
}

zvvVec3 vZentovRigidBody::GetAngularVelocity() const
{
    if (!m_pBody)
    {
        return m_vAngularVelocity;
    }
    WorldMark read(worldOf(m_pBody), false);
    // 1 radian per second reads as about 57.3 degrees per second.
    return toEngine(m_pBody->getAngularVelocity(), RADIANS_TO_DEGREES);
}

void vZentovRigidBody::OnTick(float)
{
    OrvObject3D_cl* owner = GetOwner();
    // Only dynamic bodies drive their owner; fixed and keyframed ones are placed from the engine
    // side.
    if (!m_pBody || !owner || m_pBody->isFixedOrKeyframed())
    {
        return;
    }
    zvvMat3 matrix;
    zvvVec3 position;
    WorldMark read(worldOf(m_pBody), false);
    vZentovConversionUtils::PhysTransformToOrvMatVec(m_pBody->getTransform(), matrix, position);
    // Goes to the owner directly, as this component's own SetPosition would write the place back
    // into the body.
    owner->SetPosition(position);
    owner->SetRotationMatrix(matrix);
}
