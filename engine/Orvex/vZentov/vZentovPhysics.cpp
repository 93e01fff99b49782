#include <Orvex/Engine/OrvEngine.h>
#include <Orvex/Run/VScriptedRun.h>
#include <Orvex/vZentov/vZentovPhysics.h>

#include <memory>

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
    std::unique_ptr<vZentovPhysicsModule> s_instance;

    class PhysicsPlugin final : public IOrvPlugin_cl
    {
    public:
        void initPlugin() override
        {
            s_instance = std::make_unique<vZentovPhysicsModule>();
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

void vZentovPhysicsModule::Step(float)
{
    ++m_iSteps;
}
