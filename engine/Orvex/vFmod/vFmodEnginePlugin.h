#pragma once

// Sounds as a recording stand-in: resources and instances keep their settings.

#include <Orvex/Engine/OrvEntity.h>

#include <string>

class VFmodSoundObject;

class VFmodSoundResource : public VRefCounter
{
public:
    explicit VFmodSoundResource(std::string file) : m_file(std::move(file)) {}
    /// A new instance at the position with the play flags and priority (recorded); the engine disposes it.
    VFmodSoundObject* CreateInstance(const zvvVec3& position, int flags, int priority);
    std::string m_file;
};

class VFmodSoundObject : public OrvTypedEngineObject_cl
{
public:
    VFmodSoundObject(VFmodSoundResource* resource, const zvvVec3& position, int flags, int priority = 128)
        : m_spResource(resource), m_vPosition(position), m_iFlags(flags), m_iPriority(priority)
    {
    }
    void SetPitch(float pitch);
    void Stop();
    void Play() { m_bPlaying = true; }
    bool IsPlaying() const { return m_bPlaying; }

    VSmartPtr<VFmodSoundResource> m_spResource;
    zvvVec3 m_vPosition;
    int m_iFlags;
    int m_iPriority;
    float m_fPitch = 1.0f;
    bool m_bPlaying = false;
};

class VFmodManager
{
public:
    static VFmodManager& GlobalManager();
    /// Every file loads (recorded).
    VFmodSoundResource* LoadSoundResource(const char* file, int flags);
    /// A new instance of the resource (recorded), null without one; the engine disposes it.
    VFmodSoundObject* CreateInstance(VFmodSoundResource* resource, const zvvVec3& position, int flags,
                                     int priority = 128);
};
