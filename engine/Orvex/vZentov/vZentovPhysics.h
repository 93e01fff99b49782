#pragma once

// The physics module as a recording stand-in: it keeps the calls made on it
// and the components' settings, and steps nothing yet.

#include <Orvex/Base/VCallback.h>
#include <Orvex/Engine/OrvEntity.h>

class vZentovPhysicsModule
{
public:
    /// Null until the "vZentov" plug-in is loaded.
    static vZentovPhysicsModule* GetInstance();

    void WaitForSimulationToComplete() { ++m_iWaits; }
    void MarkForRead() { ++m_iReadMarks; }
    void UnmarkForRead() { --m_iReadMarks; }
    void MarkForWrite() { ++m_iWriteMarks; }
    void UnmarkForWrite() { --m_iWriteMarks; }
    /// Null: the stepping world is not part of the stand-in yet.
    void* GetPhysicsWorld() const { return nullptr; }
    void SetUseAsynchronousPhysics(bool on) { m_bAsynchronous = on; }
    bool GetUseAsynchronousPhysics() const { return m_bAsynchronous; }
    /// Runs the task once on every worker thread; headless that is the calling thread.
    void PerformTaskOnAllThreads(VThreadedTask& task) { task.Run(); }
    void SyncThreadLocalStaticsInZvThreadPool() {}
    /// One frame's step (recorded).
    void Step(float dt);

    static VCallback OnSyncStatics;
    static VCallback OnUnsyncStatics;
    static VCallback OnSyncThreadLocalStatics;
    static VCallback OnUnsyncThreadLocalStatics;

    int m_iWaits = 0;
    int m_iReadMarks = 0;
    int m_iWriteMarks = 0;
    long long m_iSteps = 0;
    bool m_bAsynchronous = false;
};

/// A rigid body of an entity; it keeps what it is given.
class vZentovRigidBody : public IOrvObjectComponent
{
    V_DECLARE_TYPE(vZentovRigidBody)
public:
    explicit vZentovRigidBody(int flags = 0) : m_iFlags(flags) {}
    void SetRestitution(float restitution) { m_fRestitution = restitution; }
    float GetRestitution() const { return m_fRestitution; }
    void SetPosition(const zvvVec3& position) { m_vPosition = position; }
    void SetLinearVelocity(const zvvVec3& velocity) { m_vLinearVelocity = velocity; }
    void SetAngularVelocity(const zvvVec3& velocity) { m_vAngularVelocity = velocity; }
    const zvvVec3& GetLinearVelocity() const { return m_vLinearVelocity; }
    const zvvVec3& GetAngularVelocity() const { return m_vAngularVelocity; }

    int m_iFlags;
    float m_fRestitution = 0.4f;
    zvvVec3 m_vPosition, m_vLinearVelocity, m_vAngularVelocity;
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
