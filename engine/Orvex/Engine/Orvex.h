#pragma once

// The engine's managers: plug-ins, modules, world, game, timer, callbacks.

#include <Orvex/Base/VCallback.h>
#include <Orvex/Engine/OrvEntity.h>

#include <string>
#include <vector>

class VDynamicMesh;

/// An engine plug-in; the engine initialises each one once.
class IOrvPlugin_cl
{
public:
    constexpr IOrvPlugin_cl() = default;
    virtual ~IOrvPlugin_cl()
    {
        if (m_iInitCount != 0)
        {
            VAssert(__FILE__, __LINE__, "m_iInitCount==0");
        }
    }
    virtual void initPlugin() = 0;
    virtual void deInitPlugin() = 0;
    virtual const char* getPluginName() = 0;
    virtual int GetExportBehavior() { return 0; }

    /// Runs initPlugin on the first call only.
    void InitEnginePlugin()
    {
        if (m_iInitCount++ == 0)
        {
            initPlugin();
        }
    }
    /// Runs deInitPlugin when the last init is undone.
    void DeInitEnginePlugin()
    {
        if (m_iInitCount > 0 && --m_iInitCount == 0)
        {
            deInitPlugin();
        }
    }
    int GetInitCount() const { return m_iInitCount; }

protected:
    int m_iInitCount = 0;
    int m_iEngineVersion = 256;
    int m_iReserved = 0;
};

/// Takes a module down when the file that holds it goes away.
class VModuleCleanup
{
public:
    explicit VModuleCleanup(VModule* module) : m_pModule(module) {}
    ~VModuleCleanup();

private:
    VModule* m_pModule;
};

/// A timer that the engine advances once per frame.
class IVTimer : public VRefCounter
{
public:
    /// Seconds of the current frame.
    virtual float GetTimeDifference() const = 0;
    /// Seconds since the timer started.
    virtual float GetTickCount() const = 0;
    virtual void Start() = 0;
    virtual void Update() = 0;
};

/// Steps exactly 1/stepsPerSecond each frame.
class VFixStepTimer : public IVTimer
{
public:
    explicit VFixStepTimer(int stepsPerSecond = 60, bool fixed = true);
    float GetTimeDifference() const override { return m_iSteps ? m_fStep : 0.0f; }
    float GetTickCount() const override { return float(double(m_iSteps) / double(m_iStepsPerSecond)); }
    void Start() override { m_iSteps = 0; }
    void Update() override { ++m_iSteps; }
    long long GetStepCount() const { return m_iSteps; }

private:
    int m_iStepsPerSecond;
    float m_fStep;
    long long m_iSteps = 0;
};

/// Decides how many simulation ticks a frame runs.
class IVisSceneUpdateController_cl : public VRefCounter
{
public:
    virtual int GetUpdateTickCount() = 0;
};

class VFixStepSceneUpdateController : public IVisSceneUpdateController_cl
{
public:
    VFixStepSceneUpdateController(int ticksPerSecond, int maxTicksPerFrame, bool fixed)
        : m_iTicksPerSecond(ticksPerSecond), m_iMaxTicks(maxTicksPerFrame), m_bFixed(fixed)
    {
    }
    /// Headless frames last exactly one tick. Defined in the engine, so that a
    /// controller a plug-in created outlives the plug-in's file.
    int GetUpdateTickCount() override;
    int m_iTicksPerSecond, m_iMaxTicks;
    bool m_bFixed;
};

class OrvApplication_cl
{
public:
    void SetSceneUpdateController(IVisSceneUpdateController_cl* controller) { m_spController = controller; }
    IVisSceneUpdateController_cl* GetSceneUpdateController() const { return m_spController; }

private:
    VSmartPtr<IVisSceneUpdateController_cl> m_spController;
};

class OrvPluginManager_cl
{
public:
    /// Built-in plug-ins by name, else only "<name>.so" in the executable's
    /// own directory; the plug-in is initialised on its first load. Answers
    /// false when it cannot be found or has no entry point.
    bool LoadEnginePlugin(const char* name);
    bool IsPluginLoaded(const char* name) const;
    /// De-initialises the plug-ins in reverse order of loading and closes their files.
    void UnloadAllPlugins();
};

class OrvWorldManager_cl
{
public:
    bool IsWorldInitialized() const;
};

class OrvGameManager_cl
{
public:
    /// A new entity of the registered class at the position, with the model
    /// file (null or empty: no mesh); null when the class is unknown or no entity class.
    OrvBaseEntity_cl* CreateEntity(const char* className, const zvvVec3& position, const char* modelFile = nullptr,
                                   const char* varString = nullptr);
    OrvBaseEntity_cl* CreateEntity(const OrvEntityTemplate_cl& entityTemplate);
    /// The first entity with that key; null when none.
    OrvBaseEntity_cl* SearchEntity(const char* key) const;
    /// Lights are entities headless: the first entity with that key; null when none.
    OrvObject3D_cl* SearchLightSource(const char* key) const;
    /// The mesh of a model file; the flags ask for shared and full loading.
    VDynamicMesh* LoadDynamicMesh(const char* file, bool shared = true, bool loadAnimations = true);
    /// Entities in creation order, the disposed ones gone.
    const std::vector<OrvBaseEntity_cl*>& GetEntities() const;
};

/// The screen of the headless run.
class OrvVideo_cl
{
public:
    int GetXRes() const { return 1024; }
    int GetYRes() const { return 768; }
};

/// The main render context's camera.
class VisContextCamera_cl : public OrvObject3D_cl
{
};

class OrvCameraManager_cl
{
public:
    VisContextCamera_cl* GetMainCamera() const;
};

/// What a program draws through; headless nothing is drawn.
class IVRenderInterface
{
};

/// A view of the scene through a camera onto the screen.
class VisRenderContext_cl
{
public:
    explicit VisRenderContext_cl(VisContextCamera_cl* camera) : m_pCamera(camera) {}
    VisContextCamera_cl* GetCamera() const { return m_pCamera; }
    IVRenderInterface* GetRenderInterface() { return &m_renderInterface; }
    /// The direction of the given length from the camera through the screen
    /// pixel (x right, y down), for a 90-degree horizontal field of view with
    /// the camera looking along its x axis; start, when given, gets the
    /// camera's position (recorded).
    void GetTraceDirFromScreenPos(float x, float y, zvvVec3& direction, float length, zvvVec3* start = nullptr) const;

private:
    VisContextCamera_cl* m_pCamera;
    IVRenderInterface m_renderInterface;
};

/// Headless there is one render context, the main one, seen through the main camera.
class OrvContextManager_cl
{
public:
    VisRenderContext_cl* GetMainRenderContext() const;
    VisRenderContext_cl* GetCurrentContext() const { return GetMainRenderContext(); }
};

class OrvCallbackManager_cl
{
public:
    VCallback OnEngineInit;          ///< after the engine started
    VCallback OnAfterSceneLoaded;    ///< the scene's entities exist
    VCallback OnWorldDeInit;         ///< before the scene's entities go
    VCallback OnUpdateSceneFinished; ///< once per frame
};

class OrvProfiling_cl
{
public:
    unsigned GetDebugRenderFlags() const { return m_iDebugRenderFlags; }
    void SetDebugRenderFlags(unsigned flags) { m_iDebugRenderFlags = flags; }

private:
    unsigned m_iDebugRenderFlags = 0;
};

namespace Orvex
{
    extern OrvPluginManager_cl Plugins;
    extern OrvWorldManager_cl World;
    extern OrvGameManager_cl Game;
    extern OrvVideo_cl Video;
    extern OrvCameraManager_cl Camera;
    extern OrvContextManager_cl Contexts;
    extern OrvCallbackManager_cl Callbacks;
    extern OrvProfiling_cl Profiling;

    void RegisterModule(VModule* module);
    void UnregisterModule(VModule* module);
    bool IsModuleRegistered(const VModule* module);
    extern VModule g_engineModule;
    /// The record of the engine's own classes; constexpr so records using it are filled before start-up code.
    constexpr VModule* GetEngineModule()
    {
        return &g_engineModule;
    }
    OrvApplication_cl* GetApplication();

    /// Null puts the engine's own timer back.
    void SetTimer(IVTimer* timer);
    IVTimer* GetTimer();

    /// Fires the stop callback when a scene is loaded, disposes every entity and drops the scene's resources.
    void DeInitWorld();
} // namespace Orvex
