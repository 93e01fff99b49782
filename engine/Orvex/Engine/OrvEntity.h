#pragma once

// Engine objects, components and entities.

#include <Orvex/Base/VType.h>

#include <string>
#include <vector>

class VDynamicMesh;
class OrvAnimConfig_cl;
class OrvObject3D_cl;

/// Object flag set once disposal of an object has begun.
constexpr unsigned VOBJECTFLAG_DISPOSED = 0x40;

/// A counted engine object that can be disposed.
class OrvTypedEngineObject_cl : public VTypedObject, public VRefCounter
{
    V_DECLARE_TYPE(OrvTypedEngineObject_cl)
public:
    unsigned GetObjectFlags() const { return m_iObjectFlags; }
    bool IsObjectFlagSet(unsigned flag) const { return (m_iObjectFlags & flag) != 0; }
    /// Marks the object disposed, lets it take itself down and drops the
    /// engine's hold on it; a second call does nothing.
    void DisposeObject();

protected:
    /// What disposal takes down before the engine lets go.
    virtual void OnDispose() {}

    unsigned m_iObjectFlags = 0;
};

/// A component that an object owns.
class IOrvObjectComponent : public OrvTypedEngineObject_cl
{
    V_DECLARE_TYPE(IOrvObjectComponent)
public:
    OrvObject3D_cl* GetOwner() const { return m_pOwner; }
    /// Called when the component is added to an owner (non-null) or removed (null).
    virtual void SetOwner(OrvObject3D_cl* owner) { m_pOwner = owner; }
    /// Once per frame, before the think functions.
    virtual void OnTick(float /*dt*/) {}

protected:
    void OnDispose() override;

private:
    OrvObject3D_cl* m_pOwner = nullptr;
};

/// An object with a place in the world, its components and a parent to follow.
class OrvObject3D_cl : public OrvTypedEngineObject_cl
{
    V_DECLARE_TYPE(OrvObject3D_cl)
public:
    ~OrvObject3D_cl() override;

    /// World position; an attached object keeps its offset in the parent's frame.
    zvvVec3 GetPosition() const;
    void SetPosition(const zvvVec3& position);
    /// Euler angles in degrees, yaw first.
    const zvvVec3& GetOrientation() const { return m_vOrientation; }
    void SetOrientation(const zvvVec3& orientation) { m_vOrientation = orientation; }
    void IncOrientation(const zvvVec3& change) { m_vOrientation += change; }
    /// Orientation in the world: the parent's added for an attached object.
    zvvVec3 GetActualOrientation() const;
    zvvMat3 GetRotationMatrix() const;
    /// Sets the orientation whose rotation matrix (in the world) is the given one.
    void SetRotationMatrix(const zvvMat3& matrix);

    void AttachToParent(OrvObject3D_cl* parent);
    void DetachFromParent();
    OrvObject3D_cl* GetParent() const { return m_pParent; }

    /// The object holds a reference on each component.
    void AddComponent(IOrvObjectComponent* component);
    void RemoveComponent(IOrvObjectComponent* component);
    IOrvObjectComponent* GetComponentOfType(const VType* type) const;
    template <class T> T* GetComponentOfType() const
    {
        return static_cast<T*>(GetComponentOfType(T::GetClassTypeId()));
    }
    const std::vector<IOrvObjectComponent*>& Components() const { return m_components; }

protected:
    void OnDispose() override;

private:
    zvvVec3 m_vPosition; ///< local to the parent when attached
    zvvVec3 m_vOrientation;
    OrvObject3D_cl* m_pParent = nullptr;
    std::vector<OrvObject3D_cl*> m_children;
    std::vector<IOrvObjectComponent*> m_components;
};

/// What Orvex::Game.CreateEntity builds an entity from.
class OrvEntityTemplate_cl
{
public:
    VType* m_pEntityType = nullptr;
    zvvVec3 m_vPosition;
    zvvVec3 m_vOrientation;
    zvvVec3 m_vScaling = {1.0f, 1.0f, 1.0f};
    const char* m_szModelFile = nullptr;
    const char* m_szVarString = nullptr;
};

/// The engine's entity: a mesh, a visibility mask, an animation and a think
/// function that the engine calls once per frame.
class OrvBaseEntity_cl : public OrvObject3D_cl
{
    V_DECLARE_TYPE(OrvBaseEntity_cl)
public:
    OrvBaseEntity_cl();
    ~OrvBaseEntity_cl() override;

    virtual void InitFunction() {}
    virtual void DeInitFunction() {}
    virtual void ThinkFunction() {}
    virtual void MessageFunction(int /*id*/, std::intptr_t /*param1*/, std::intptr_t /*param2*/) {}

    /// Adds the entity class's own variables to a variable list.
    static void OrvBaseEntity_cl_BuildVarList(OrvVariableList* list);

    VDynamicMesh* GetMesh() const { return m_spMesh; }
    bool HasMesh() const { return m_spMesh != nullptr; }
    void SetMesh(VDynamicMesh* mesh);
    /// Loads the model file; an unknown file leaves the entity without a mesh.
    bool SetMesh(const char* modelFile);

    void SetVisibleBitmask(unsigned mask) { m_iVisibleMask = mask; }
    unsigned GetVisibleBitmask() const { return m_iVisibleMask; }
    void SetCastShadows(bool on) { m_bCastShadows = on; }
    bool GetCastShadows() const { return m_bCastShadows; }
    void SetScaling(const zvvVec3& scale) { m_vScaling = scale; }
    const zvvVec3& GetScaling() const { return m_vScaling; }
    void SetAnimConfig(OrvAnimConfig_cl* config);
    OrvAnimConfig_cl* GetAnimConfig() const { return m_spAnimConfig; }
    void SetThinkFunctionStatus(bool on) { m_bThink = on; }
    bool GetThinkFunctionStatus() const { return m_bThink; }
    void SetEntityKey(const char* key) { m_key = key ? key : ""; }
    const std::string& GetEntityKey() const { return m_key; }
    /// Creation number of the entity in the run, from 1.
    int GetSerial() const { return m_iSerial; }
    void SetSerial(int serial) { m_iSerial = serial; }

protected:
    void OnDispose() override;

private:
    VSmartPtr<VDynamicMesh> m_spMesh;
    VSmartPtr<OrvAnimConfig_cl> m_spAnimConfig;
    unsigned m_iVisibleMask = 0xFFFFFFFFu;
    bool m_bCastShadows = false;
    bool m_bThink = true;
    zvvVec3 m_vScaling = {1.0f, 1.0f, 1.0f};
    std::string m_key;
    int m_iSerial = 0;
};
