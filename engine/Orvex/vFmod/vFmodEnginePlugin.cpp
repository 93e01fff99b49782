/*
 * Keeps sounds as plain objects and writes plugin start and stop, loads, new instances and stops
 * to VCallLog. The manager turns a file name into a resource, and the resource makes the
 * instances. A pitch change is kept on the object without a log entry.
 */
#include <Orvex/Engine/OrvEngine.h>
#include <Orvex/Run/VScriptedRun.h>
#include <Orvex/vFmod/vFmodEnginePlugin.h>

#include <cstdio>

namespace
{
    class SoundPlugin final : public IOrvPlugin_cl
    {
    public:
        void initPlugin() override { VCallLog::Record("vFmodEnginePlugin init"); }
        void deInitPlugin() override { VCallLog::Record("vFmodEnginePlugin deinit"); }
        const char* getPluginName() override { return "vFmodEnginePlugin"; }
    };

    SoundPlugin s_plugin;
} // namespace

IOrvPlugin_cl* OrvEngine::GetSoundPlugin()
{
    return &s_plugin;
}

void VFmodSoundObject::SetPitch(float pitch)
{
    m_fPitch = pitch;
}

void VFmodSoundObject::Stop()
{
    m_bPlaying = false;
    VCallLog::Record("sound stop " + m_spResource->m_file);
}

VFmodManager& VFmodManager::GlobalManager()
{
    static VFmodManager manager;
    return manager;
}

VFmodSoundResource* VFmodManager::LoadSoundResource(const char* file, int)
{
    VCallLog::Record(std::string("LoadSoundResource ") + (file ? file : "(null)"));
    // The request is logged even for a null file, which then yields null. Loading one file twice
    // gives two separate resources.
    return file ? new VFmodSoundResource(file) : nullptr;
}

VFmodSoundObject* VFmodManager::CreateInstance(VFmodSoundResource* resource, const zvvVec3& position, int flags,
                                               int priority)
{
    // Without a resource there is no log entry either; otherwise the resource writes it.
    return resource ? resource->CreateInstance(position, flags, priority) : nullptr;
}

VFmodSoundObject* VFmodSoundResource::CreateInstance(const zvvVec3& position, int flags, int priority)
{
    VCallLog::Record("sound instance " + m_file);
    return new VFmodSoundObject(this, position, flags, priority);
}
