// A plug-in that reports its init and de-init through the host's call log.

#include <Orvex/Engine/Orvex.h>
#include <Orvex/Run/VScriptedRun.h>

namespace
{
    class TestPlugin final : public IOrvPlugin_cl
    {
    public:
        void initPlugin() override { VCallLog::Record("zvTestPlugin init"); }
        void deInitPlugin() override { VCallLog::Record("zvTestPlugin deinit"); }
        const char* getPluginName() override { return "zvTestPlugin"; }
    };

    TestPlugin s_plugin;
} // namespace

extern "C" __attribute__((visibility("default"))) IOrvPlugin_cl* GetEnginePlugin()
{
    return &s_plugin;
}
