#pragma once

// The physics module: a kit world that steps once a frame, its thread pool,
// the rigid-body component that puts an entity's body in it, and the record
// through which a plug-in with its own kit copy shares the host's kit statics.

#include <Orvex/Base/VCallback.h>
#include <Orvex/Engine/OrvEntity.h>

class zvpWorld;
class zvpRigidBody;
class zvCpuThreadPool;
class zvTransformf;
namespace zvMemoryInitUtil
{
    struct SyncInfo;
}

class vZentovPhysicsModule
{
public:
    /// Null until the "vZentov" plug-in is loaded.
    static vZentovPhysicsModule* GetInstance();

    /// Starts the kit (unless the program did), builds the world with gravity
    /// (0, 0, -9.81) m/s^2 and a pool of workerThreads threads, and fires the
    /// sync callbacks on this thread and on every worker.
    explicit vZentovPhysicsModule(int workerThreads);
    /// Fires the unsync callbacks, releases every body, the world and the pool
    /// and stops the kit when it started it.
    ~vZentovPhysicsModule();
    vZentovPhysicsModule(const vZentovPhysicsModule&) = delete;
    vZentovPhysicsModule& operator=(const vZentovPhysicsModule&) = delete;

    /// Steps are synchronous: the last one has finished when Step returned.
    void WaitForSimulationToComplete() { ++m_iWaits; }
    void MarkForRead();
    void UnmarkForRead();
    void MarkForWrite();
    void UnmarkForWrite();
    zvpWorld* GetPhysicsWorld() const { return m_pWorld; }
    zvCpuThreadPool* GetThreadPool() const { return m_pThreadPool; }
    void SetUseAsynchronousPhysics(bool on) { m_bAsynchronous = on; }
    bool GetUseAsynchronousPhysics() const { return m_bAsynchronous; }
    /// Runs the task once on every worker thread, which headless are the pool's,
    /// and returns when all have run it.
    void PerformTaskOnAllThreads(VThreadedTask& task);
    /// Fires OnSyncThreadLocalStatics once on every thread of the module's pool.
    void SyncThreadLocalStaticsInZvThreadPool();
    /// One frame: bodies of new components enter the world, then the world
    /// steps dt seconds (nothing for dt <= 0).
    void Step(float dt);

    static VCallback OnSyncStatics;
    static VCallback OnUnsyncStatics;
    static VCallback OnSyncThreadLocalStatics;
    static VCallback OnUnsyncThreadLocalStatics;

    int m_iWaits = 0;
    long long m_iSteps = 0;
    bool m_bAsynchronous = false;

private:
    /// Fires the callback once on each worker of the pool.
    void triggerOnEveryWorker(VCallback& callback);

    zvpWorld* m_pWorld = nullptr;
    zvCpuThreadPool* m_pThreadPool = nullptr;
    bool m_bOwnsKit = false;
};

/// Fills info from the host's kit statics: the calling thread's router and
/// monitor stream, the memory system, the singleton list, the stack tracer and
/// the thread checks' statics. All null while the kit is not started.
void vZentovPhysicsModuleGetSyncInfo(zvMemoryInitUtil::SyncInfo& info);

/// Engine units are centimetres, the kit's metres.
class vZentovConversionUtils
{
public:
    static constexpr float m_cachedOrvex2ZentovScale = 0.01f;
    static constexpr float m_cachedZentov2OrvexScale = 100.0f;

    /// The transform's rotation as an engine matrix and its translation in engine units.
    static void PhysTransformToOrvMatVec(const zvTransformf& transform, zvvMat3& matrix, zvvVec3& position);
};

/// An entity's rigid body: a box of the given half extents, placed where the
/// owner is when the body is made. Dynamic bodies carry their owner each frame.
class vZentovRigidBody : public IOrvObjectComponent
{
    V_DECLARE_TYPE(vZentovRigidBody)
public:
    enum MotionType
    {
        MOTION_DYNAMIC,
        MOTION_KEYFRAMED,
        MOTION_FIXED
    };

    explicit vZentovRigidBody(int flags = 0) : m_iFlags(flags) {}
    ~vZentovRigidBody() override;

    /// The kit body; null while there is no owner or no physics module.
    zvpRigidBody* GetZvRigidBody() const { return m_pBody; }

    void SetRestitution(float restitution);
    float GetRestitution() const { return m_fRestitution; }
    /// Engine units; moves the body and its owner.
    void SetPosition(const zvvVec3& position);
    /// Linear in engine units per second, angular in degrees per second (the engine's angle unit).
    void SetLinearVelocity(const zvvVec3& velocity);
    void SetAngularVelocity(const zvvVec3& velocity);
    zvvVec3 GetLinearVelocity() const;
    zvvVec3 GetAngularVelocity() const;

    void SetOwner(OrvObject3D_cl* owner) override;
    /// The owner takes the body's place and rotation.
    void OnTick(float dt) override;

    /// Makes the body when there is an owner and a module (a no-op otherwise);
    /// settings that would make a degenerate body are reported and refused.
    void CreateBody();
    /// Takes the body out of its world and lets go of it.
    void ReleaseBody();

    int m_iFlags;
    /// Set before the body is made, engine units. Unset (all 0): half the owner's mesh box times its
    /// scaling, or a 1 m cube for an owner without a mesh.
    zvvVec3 Shape_HalfExtents = {0.0f, 0.0f, 0.0f};
    /// The half extents the body is made with (engine units), as resolved for the owner.
    zvvVec3 GetResolvedHalfExtents() const;
    float Mass = 1.0f; ///< kg
    float Friction = 0.5f;
    int Motion_Type = MOTION_DYNAMIC;

private:
    float m_fRestitution = 0.4f;
    zvvVec3 m_vLinearVelocity, m_vAngularVelocity;
    zvpRigidBody* m_pBody = nullptr;
    /// The settings were refused (reported once); a new owner tries again.
    bool m_bRefused = false;
};

/// A character's capsule; it keeps its settings, the entity moves unhindered.
class vZentovCharacterController : public IOrvObjectComponent
{
    V_DECLARE_TYPE(vZentovCharacterController)
public:
    void Initialize() { m_bInitialized = true; }

    bool m_bInitialized = false;
    float Capsule_Radius = 30.0f;
    zvvVec3 Character_Top = {0.0f, 0.0f, 150.0f};
    zvvVec3 Character_Bottom = {0.0f, 0.0f, 30.0f};
    float Static_Friction = 0.0f;
    float Dynamic_Friction = 0.8f;
    float Max_Slope = 60.0f; ///< degrees
};

class vZentovVisualDebugger
{
public:
    static VCallback OnCreatingContexts;
};
