#include <Orvex/Effects/OrvParticles.h>
#include <Orvex/Engine/OrvEngine.h>
#include <Orvex/Engine/VStreamingZone.h>
#include <Orvex/Gui/VGUI.h>
#include <Orvex/Mesh/VDynamicMesh.h>
#include <Orvex/Run/VScriptedRun.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

OrvPluginManager_cl Orvex::Plugins;
OrvWorldManager_cl Orvex::World;
OrvGameManager_cl Orvex::Game;
OrvVideo_cl Orvex::Video;
OrvCameraManager_cl Orvex::Camera;
OrvContextManager_cl Orvex::Contexts;
OrvCallbackManager_cl Orvex::Callbacks;
OrvProfiling_cl Orvex::Profiling;
VModule Orvex::g_engineModule = {1, "Engine", "", nullptr};

namespace
{
    struct EngineState
    {
        std::vector<OrvBaseEntity_cl*> entities; ///< each holds one reference
        std::vector<VModule*> modules;
        VSmartPtr<IVTimer> engineTimer;
        VSmartPtr<IVTimer> timer;
        OrvApplication_cl application;
        VisContextCamera_cl mainCamera;
        VisRenderContext_cl mainContext{&mainCamera};
        bool worldInitialized = false;
        int frame = 0;
        int nextSerial = 1;
        bool failed = false;
    };

    EngineState& state()
    {
        static EngineState s;
        return s;
    }

    void disposeAllEntities()
    {
        auto& list = state().entities;
        while (!list.empty())
        {
            OrvBaseEntity_cl* entity = list.back();
            // One whose disposal did not take it off the list is let go here.
            if (entity->IsObjectFlagSet(VOBJECTFLAG_DISPOSED))
            {
                OrvEngine::RemoveEntity(entity);
            }
            else
            {
                entity->DisposeObject();
            }
        }
        OrvParticleGroupManager_cl::GlobalManager().PurgeAll();
        VDynamicMesh::GetResourceManager().PurgeAll();
        VTransitionManager::GlobalManager().PurgeAll();
    }
} // namespace

void OrvEngine::ResetForRun()
{
    EngineState& s = state();
    disposeAllEntities();
    VStreamingZones::Clear();
    VGUIManager::GlobalManager().PurgeAll();
    s.modules.clear();
    s.engineTimer = new VFixStepTimer(60, true);
    s.timer = nullptr;
    s.application.SetSceneUpdateController(nullptr);
    s.mainCamera.SetPosition({});
    s.mainCamera.SetOrientation({});
    s.worldInitialized = false;
    s.frame = 0;
    s.nextSerial = 1;
    s.failed = false;
    Orvex::Profiling.SetDebugRenderFlags(0);
    VCallLog::Clear();
}

void OrvEngine::SetWorldInitialized(bool on)
{
    state().worldInitialized = on;
}

void OrvEngine::AddEntity(OrvBaseEntity_cl* entity)
{
    entity->AddRef();
    entity->SetSerial(state().nextSerial++);
    state().entities.push_back(entity);
}

void OrvEngine::RemoveEntity(OrvBaseEntity_cl* entity)
{
    auto& list = state().entities;
    auto it = std::find(list.begin(), list.end(), entity);
    if (it != list.end())
    {
        list.erase(it);
        entity->Release();
    }
}

void OrvEngine::TickComponents(float dt)
{
    const std::vector<VSmartPtr<OrvBaseEntity_cl>> entities(state().entities.begin(), state().entities.end());
    for (OrvBaseEntity_cl* entity : entities)
    {
        const std::vector<VSmartPtr<IOrvObjectComponent>> components(entity->Components().begin(),
                                                                     entity->Components().end());
        for (IOrvObjectComponent* component : components)
        {
            if (component->GetOwner() == entity)
            {
                component->OnTick(dt);
            }
        }
    }
}

void OrvEngine::ThinkEntities()
{
    // Entities created or disposed by a think function are safe: the walk holds its own references.
    const std::vector<VSmartPtr<OrvBaseEntity_cl>> entities(state().entities.begin(), state().entities.end());
    for (OrvBaseEntity_cl* entity : entities)
    {
        if (!entity->IsObjectFlagSet(VOBJECTFLAG_DISPOSED) && entity->GetThinkFunctionStatus())
        {
            entity->ThinkFunction();
        }
    }
}

void OrvEngine::SetCurrentFrame(int frame)
{
    state().frame = frame;
}

int OrvEngine::GetCurrentFrame()
{
    return state().frame;
}

void OrvEngine::FailRun(const std::string& message)
{
    zvvLog::EndMessage();
    std::fprintf(stderr, "%s\n", message.c_str());
    state().failed = true;
}

bool OrvEngine::HasRunFailed()
{
    return state().failed;
}

VModuleCleanup::~VModuleCleanup()
{
    Orvex::UnregisterModule(m_pModule);
}

VFixStepTimer::VFixStepTimer(int stepsPerSecond, bool)
    : m_iStepsPerSecond(stepsPerSecond > 0 ? stepsPerSecond : 60), m_fStep(1.0f / float(m_iStepsPerSecond))
{
}

int VFixStepSceneUpdateController::GetUpdateTickCount()
{
    return 1;
}

bool OrvWorldManager_cl::IsWorldInitialized() const
{
    return state().worldInitialized;
}

OrvBaseEntity_cl* OrvGameManager_cl::CreateEntity(const char* className, const zvvVec3& position, const char* modelFile,
                                                  const char* varString)
{
    OrvEntityTemplate_cl t;
    t.m_pEntityType = VType::FindType(className);
    if (!t.m_pEntityType)
    {
        zvvLog::Warning((std::string("Unknown entity class ") + (className ? className : "(null)")).c_str());
        return nullptr;
    }
    t.m_vPosition = position;
    t.m_szModelFile = modelFile;
    t.m_szVarString = varString;
    return CreateEntity(t);
}

OrvBaseEntity_cl* OrvGameManager_cl::CreateEntity(const OrvEntityTemplate_cl& t)
{
    if (!t.m_pEntityType || !t.m_pEntityType->IsDerivedFrom(OrvBaseEntity_cl::GetClassTypeId()))
    {
        return nullptr;
    }
    if (!t.m_vPosition.isValid())
    {
        VAssert(__FILE__, __LINE__, "m_vPosition.isValid()", "entity position is not a number");
    }
    VTypedObject* object = t.m_pEntityType->CreateInstance();
    auto* entity = static_cast<OrvBaseEntity_cl*>(object);
    if (!entity)
    {
        return nullptr;
    }
    entity->SetPosition(t.m_vPosition);
    entity->SetOrientation(t.m_vOrientation);
    entity->SetScaling(t.m_vScaling);
    if (t.m_szModelFile && *t.m_szModelFile && !entity->SetMesh(t.m_szModelFile))
    {
        zvvLog::Warning((std::string("Could not load model ") + t.m_szModelFile).c_str());
    }
    OrvEngine::AddEntity(entity);
    entity->InitFunction();
    return entity;
}

OrvBaseEntity_cl* OrvGameManager_cl::SearchEntity(const char* key) const
{
    for (OrvBaseEntity_cl* entity : state().entities)
    {
        if (key && entity->GetEntityKey() == key)
        {
            return entity;
        }
    }
    return nullptr;
}

OrvObject3D_cl* OrvGameManager_cl::SearchLightSource(const char* key) const
{
    // Headless, a light is an entity that a scene keys like any other.
    return SearchEntity(key);
}

VDynamicMesh* OrvGameManager_cl::LoadDynamicMesh(const char* file, bool, bool)
{
    return VDynamicMesh::GetResourceManager().LoadDynamicMesh(file);
}

const std::vector<OrvBaseEntity_cl*>& OrvGameManager_cl::GetEntities() const
{
    return state().entities;
}

VisContextCamera_cl* OrvCameraManager_cl::GetMainCamera() const
{
    return &state().mainCamera;
}

VisRenderContext_cl* OrvContextManager_cl::GetMainRenderContext() const
{
    return &state().mainContext;
}

void VisRenderContext_cl::GetTraceDirFromScreenPos(float x, float y, zvvVec3& direction, float length,
                                                   zvvVec3* start) const
{
    VCallLog::Record("GetTraceDirFromScreenPos " + std::to_string(int(std::lround(x))) + "," +
                     std::to_string(int(std::lround(y))));
    const float width = float(Orvex::Video.GetXRes()), height = float(Orvex::Video.GetYRes());
    // tan(45 degrees) across the width; the height keeps square pixels.
    const float right = (2.0f * x / width - 1.0f), up = (1.0f - 2.0f * y / height) * (height / width);
    const zvvMat3 r = m_pCamera->GetRotationMatrix();
    const zvvVec3 local(1.0f, -right, up);
    const zvvVec3 d = r * local;
    const float norm = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    direction = d * (length / norm);
    if (start)
    {
        *start = m_pCamera->GetPosition();
    }
}

void Orvex::RegisterModule(VModule* module)
{
    if (module && !IsModuleRegistered(module))
    {
        state().modules.push_back(module);
    }
}

void Orvex::UnregisterModule(VModule* module)
{
    auto& list = state().modules;
    list.erase(std::remove(list.begin(), list.end(), module), list.end());
}

bool Orvex::IsModuleRegistered(const VModule* module)
{
    const auto& list = state().modules;
    return std::find(list.begin(), list.end(), module) != list.end();
}

OrvApplication_cl* Orvex::GetApplication()
{
    return &state().application;
}

void Orvex::SetTimer(IVTimer* timer)
{
    state().timer = timer;
}

IVTimer* Orvex::GetTimer()
{
    EngineState& s = state();
    if (!s.engineTimer)
    {
        s.engineTimer = new VFixStepTimer(60, true);
    }
    return s.timer ? s.timer.GetPtr() : s.engineTimer.GetPtr();
}

void Orvex::DeInitWorld()
{
    EngineState& s = state();
    if (s.worldInitialized)
    {
        Callbacks.OnWorldDeInit.TriggerCallbacks();
    }
    // Entities created outside a scene go too.
    disposeAllEntities();
    VStreamingZones::Clear();
    s.worldInitialized = false;
}
