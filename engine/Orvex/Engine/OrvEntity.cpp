#include <Orvex/Engine/OrvEngine.h>
#include <Orvex/Mesh/VDynamicMesh.h>

#include <algorithm>
#include <cmath>

V_IMPLEMENT_TYPE(OrvTypedEngineObject_cl, VTypedObject, Orvex::GetEngineModule());
V_IMPLEMENT_TYPE(IOrvObjectComponent, OrvTypedEngineObject_cl, Orvex::GetEngineModule());
V_IMPLEMENT_TYPE(OrvObject3D_cl, OrvTypedEngineObject_cl, Orvex::GetEngineModule());
V_IMPLEMENT_TYPE(OrvBaseEntity_cl, OrvObject3D_cl, Orvex::GetEngineModule());
V_REGISTER_CLASS(OrvBaseEntity_cl);

void OrvTypedEngineObject_cl::DisposeObject()
{
    if (IsObjectFlagSet(VOBJECTFLAG_DISPOSED))
    {
        return;
    }
    m_iObjectFlags |= VOBJECTFLAG_DISPOSED;
    // Held across the take-down; deleted here when nobody else holds it.
    AddRef();
    OnDispose();
    Release();
}

void IOrvObjectComponent::OnDispose()
{
    if (m_pOwner)
    {
        m_pOwner->RemoveComponent(this);
    }
}

OrvObject3D_cl::~OrvObject3D_cl()
{
    DetachFromParent();
    while (!m_children.empty())
    {
        m_children.back()->DetachFromParent();
    }
    for (IOrvObjectComponent* component : m_components)
    {
        component->SetOwner(nullptr);
        component->Release();
    }
}

void OrvObject3D_cl::OnDispose()
{
    DetachFromParent();
    while (!m_children.empty())
    {
        m_children.back()->DetachFromParent();
    }
    while (!m_components.empty())
    {
        RemoveComponent(m_components.back());
    }
}

zvvVec3 OrvObject3D_cl::GetPosition() const
{
    return m_pParent ? m_pParent->GetPosition() + m_pParent->GetRotationMatrix() * m_vPosition : m_vPosition;
}

void OrvObject3D_cl::SetPosition(const zvvVec3& position)
{
    m_vPosition =
        m_pParent ? m_pParent->GetRotationMatrix().transposed() * (position - m_pParent->GetPosition()) : position;
}

zvvVec3 OrvObject3D_cl::GetActualOrientation() const
{
    return m_pParent ? m_pParent->GetActualOrientation() + m_vOrientation : m_vOrientation;
}

zvvMat3 OrvObject3D_cl::GetRotationMatrix() const
{
    const zvvVec3 o = GetActualOrientation();
    zvvMat3 r;
    r.setRotationMatrix(o.x, o.y, o.z);
    return r;
}

void OrvObject3D_cl::SetRotationMatrix(const zvvMat3& r)
{
    // The angles of Rz(yaw) * Ry(pitch) * Rx(roll); pitch stays within +-90 degrees.
    const double toDegrees = 180.0 / 3.14159265358979323846;
    const double yaw = std::atan2(double(r.m[1][0]), double(r.m[0][0]));
    const double pitch = std::atan2(-double(r.m[2][0]), std::hypot(double(r.m[2][1]), double(r.m[2][2])));
    const double roll = std::atan2(double(r.m[2][1]), double(r.m[2][2]));
    const zvvVec3 world = {float(yaw * toDegrees), float(pitch * toDegrees), float(roll * toDegrees)};
    m_vOrientation = m_pParent ? world - m_pParent->GetActualOrientation() : world;
}

void OrvObject3D_cl::AttachToParent(OrvObject3D_cl* parent)
{
    if (parent == m_pParent)
    {
        return;
    }
    // A parent may not follow its own child.
    for (OrvObject3D_cl* p = parent; p; p = p->m_pParent)
    {
        if (p == this)
        {
            return;
        }
    }
    DetachFromParent();
    if (!parent)
    {
        return;
    }
    const zvvVec3 world = GetPosition();
    m_pParent = parent;
    parent->m_children.push_back(this);
    SetPosition(world);
}

void OrvObject3D_cl::DetachFromParent()
{
    if (!m_pParent)
    {
        return;
    }
    const zvvVec3 world = GetPosition();
    auto& siblings = m_pParent->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_pParent = nullptr;
    m_vPosition = world;
}

void OrvObject3D_cl::AddComponent(IOrvObjectComponent* component)
{
    if (!component || component->GetOwner() == this)
    {
        return;
    }
    if (OrvObject3D_cl* previous = component->GetOwner())
    {
        previous->RemoveComponent(component);
    }
    component->AddRef();
    m_components.push_back(component);
    component->SetOwner(this);
}

void OrvObject3D_cl::RemoveComponent(IOrvObjectComponent* component)
{
    auto it = std::find(m_components.begin(), m_components.end(), component);
    if (it == m_components.end())
    {
        return;
    }
    m_components.erase(it);
    component->SetOwner(nullptr);
    component->Release();
}

IOrvObjectComponent* OrvObject3D_cl::GetComponentOfType(const VType* type) const
{
    for (IOrvObjectComponent* component : m_components)
    {
        if (component->IsOfType(type))
        {
            return component;
        }
    }
    return nullptr;
}

OrvBaseEntity_cl::OrvBaseEntity_cl() = default;
OrvBaseEntity_cl::~OrvBaseEntity_cl() = default;

void OrvBaseEntity_cl::OrvBaseEntity_cl_BuildVarList(OrvVariableList* list)
{
    list->Add(new OrvVariable_cl("ModelFile", ""));
    list->Add(new OrvVariable_cl("CastShadows", "FALSE"));
}

void OrvBaseEntity_cl::SetMesh(VDynamicMesh* mesh)
{
    m_spMesh = mesh;
}

bool OrvBaseEntity_cl::SetMesh(const char* modelFile)
{
    VDynamicMesh* mesh = Orvex::Game.LoadDynamicMesh(modelFile);
    SetMesh(mesh);
    return mesh != nullptr;
}

void OrvBaseEntity_cl::SetAnimConfig(OrvAnimConfig_cl* config)
{
    m_spAnimConfig = config;
}

void OrvBaseEntity_cl::OnDispose()
{
    DeInitFunction();
    OrvObject3D_cl::OnDispose();
    OrvEngine::RemoveEntity(this);
}
