#pragma once

// Particle effects and screen masks as the game uses them. The engine stand-in
// has neither yet, so the plug-in keeps here what it sets on them; the
// headless run shows their state in its trace.

#include <Orvex/Base/VBase.h>

#include <string>

class DunerigParticleEffect
{
public:
    void SetAmbientColor(int red, int green, int blue, int alpha)
    {
        m_color[0] = red;
        m_color[1] = green;
        m_color[2] = blue;
        m_color[3] = alpha;
    }
    void SetPause(bool paused) { m_paused = paused; }
    bool IsPaused() const { return m_paused; }
    /// The emission intensity the game drives with the car's speed.
    void SetIntensity(float intensity) { m_intensity = intensity; }
    float GetIntensity() const { return m_intensity; }
    void SetPosition(const zvvVec3& position) { m_position = position; }
    const zvvVec3& GetPosition() const { return m_position; }

private:
    int m_color[4] = {255, 255, 255, 255};
    bool m_paused = false;
    float m_intensity = 1.0f;
    zvvVec3 m_position;
};

/// An effect file: every instance is the game's to keep until the file goes.
class DunerigParticleEffectFile
{
public:
    explicit DunerigParticleEffectFile(std::string file) : m_file(std::move(file)) {}
    /// Null when the file is not one of the game's effects.
    static DunerigParticleEffectFile* LoadFromFile(const char* file);
    DunerigParticleEffect* CreateParticleEffectInstance(const zvvVec3& position, const zvvVec3& orientation);

    std::string m_file;
    DunerigParticleEffect m_instances[4];
    int m_numInstances = 0;
};

/// A textured rectangle on the screen, in pixels.
class DunerigScreenMask : public VRefCounter
{
public:
    enum
    {
        STATE_FLAG_8 = 8,
        STATE_FLAG_16 = 16
    };
    static constexpr float TEXTURE_SIZE = 128.0f;

    explicit DunerigScreenMask(const char* file) : m_file(file ? file : "") {}
    void SetTransparency(int type)
    {
        m_transparency = type;
        m_stateFlags &= ~unsigned(STATE_FLAG_16);
    }
    void ClearStateFlag(unsigned flag) { m_stateFlags &= ~flag; }
    void SetFiltering(int on) { m_filtering = on; }
    void SetOrder(int order) { m_order = order; }
    void GetTargetSize(float& w, float& h) const
    {
        w = m_width;
        h = m_height;
    }
    void SetRotationCenter(float x, float y)
    {
        m_centerX = x;
        m_centerY = y;
    }
    /// Degrees; 360 is a full turn.
    void SetRotationAngle(float angle) { m_angle = angle; }
    void SetUseRotation(bool on) { m_rotate = on; }
    void SetPos(float x, float y)
    {
        m_x = x;
        m_y = y;
    }
    void Unload() { m_loaded = false; }

    std::string m_file;
    int m_transparency = 0;
    unsigned m_stateFlags = STATE_FLAG_8 | STATE_FLAG_16;
    int m_filtering = 0;
    int m_order = 0;
    float m_width = TEXTURE_SIZE, m_height = TEXTURE_SIZE;
    float m_centerX = 0.0f, m_centerY = 0.0f;
    float m_angle = 0.0f;
    bool m_rotate = false;
    float m_x = 0.0f, m_y = 0.0f;
    bool m_loaded = true;
};
