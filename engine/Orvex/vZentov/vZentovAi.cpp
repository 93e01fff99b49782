/*
 * Answers AI calls by writing them with their arguments to VCallLog; no path is computed and no
 * mesh is read here. The plugin owns the single module instance, which exists from initPlugin to
 * deInitPlugin. Queries report failure, so callers take their branch for a missing mesh or path.
 */
#include <Orvex/Engine/OrvEngine.h>
#include <Orvex/Run/VScriptedRun.h>
#include <Orvex/vZentov/vZentovAi.h>

#include <cstdio>
#include <memory>

namespace
{
    std::unique_ptr<vZentovAiModule> s_instance;

    std::string vec(const zvvVec3& v)
    {
        char buffer[96];
        std::snprintf(buffer, sizeof(buffer), "(%.2f, %.2f, %.2f)", double(v.x), double(v.y), double(v.z));
        return buffer;
    }

    class AiPlugin final : public IOrvPlugin_cl
    {
    public:
        void initPlugin() override
        {
            // The AI module sits on the physics module.
            Orvex::Plugins.LoadEnginePlugin("vZentov");
            // Made after the physics plugin is loaded, because the module relies on it.
            // GetInstance returns null before this line and again after deInitPlugin.
            s_instance = std::make_unique<vZentovAiModule>();
            VCallLog::Record("vZentovAi init");
        }
        void deInitPlugin() override
        {
            s_instance.reset();
            VCallLog::Record("vZentovAi deinit");
        }
        const char* getPluginName() override { return "vZentovAi"; }
    };

    AiPlugin s_plugin;
} // namespace

IOrvPlugin_cl* OrvEngine::GetAiPlugin()
{
    return &s_plugin;
}

vZentovAiModule* vZentovAiModule::GetInstance()
{
    return s_instance.get();
}

bool vZentovAiModule::LoadNavMeshDeprecated(const char* file, std::vector<void*>*)
{
    VCallLog::Record(std::string("LoadNavMeshDeprecated ") + (file ? file : "(null)"));
    return false;
}

void vZentovAiModule::SetConnectToPhysicsWorld(bool connect, bool bidirectional)
{
    VCallLog::Record(std::string("SetConnectToPhysicsWorld ") + (connect ? "1 " : "0 ") + (bidirectional ? "1" : "0"));
}

void vZentovAiModule::DebugRender(float displayOffset, bool showConnections)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "DebugRender %.2f %d", double(displayOffset), int(showConnections));
    VCallLog::Record(buffer);
}

bool vZentovAiModule::ComputeAndDrawPath(IVRenderInterface* renderer, const zvvVec3& start, const zvvVec3& end,
                                         float radius, float height, float displayOffset, unsigned colour)
{
    char buffer[96];
    // The renderer is only tested for null, never called. Radius 0.5, height 2, offset 0.1 and
    // colour 0xFF00FF00 without a renderer give " 0.50 2.00 0.10 FF00FF00 no-renderer".
    std::snprintf(buffer, sizeof(buffer), " %.2f %.2f %.2f %08X%s", double(radius), double(height),
                  double(displayOffset), colour, renderer ? "" : " no-renderer");
    VCallLog::Record("ComputeAndDrawPath " + vec(start) + " " + vec(end) + buffer);
    return false;
}
