#pragma once

// Particle effects: files that load by name and the effect instances made
// from them. Headless nothing is simulated; an instance keeps its settings,
// and where it runs unpaused the picture shows what it leaves on the ground.

#include <Orvex/Engine/OrvEntity.h>

#include <string>
#include <vector>

class OrvParticleEffectFile_cl;

/// A running effect at a place in the world; the engine owns it until the scene goes.
class OrvParticleEffect_cl : public OrvObject3D_cl
{
public:
    OrvParticleEffect_cl(OrvParticleEffectFile_cl* file, float scaling, unsigned randomSeed, int serial);

    void SetAmbientColor(VColorRef colour) { m_ambientColor = colour; }
    VColorRef GetAmbientColor() const { return m_ambientColor; }
    /// A paused effect emits nothing (recorded).
    void SetPause(bool paused);
    bool IsPaused() const { return m_bPaused; }
    /// How strongly the effect emits; 1 at creation.
    void SetIntensity(float intensity) { m_fIntensity = intensity; }
    float GetIntensity() const { return m_fIntensity; }

    OrvParticleEffectFile_cl* GetSourceEffect() const { return m_pFile; }
    float GetScaling() const { return m_fScaling; }
    unsigned GetRandomSeed() const { return m_iRandomSeed; }
    /// Creation number of the instance in the run, from 1.
    int GetSerial() const { return m_iSerial; }

private:
    OrvParticleEffectFile_cl* m_pFile; ///< the manager keeps the file while the instance lives
    float m_fScaling;
    unsigned m_iRandomSeed;
    int m_iSerial;
    VColorRef m_ambientColor;
    bool m_bPaused = false;
    float m_fIntensity = 1.0f;
};

/// A loaded effect file.
class OrvParticleEffectFile_cl : public VRefCounter
{
public:
    OrvParticleEffectFile_cl(std::string file, int index) : m_file(std::move(file)), m_iIndex(index) {}
    const std::string& GetFilename() const { return m_file; }
    /// Load order of the file in the run, from 0.
    int GetIndex() const { return m_iIndex; }
    /// A new running instance (recorded); the engine owns it.
    OrvParticleEffect_cl* CreateParticleEffectInstance(const zvvVec3& position, const zvvVec3& orientation,
                                                       float scaling = 1.0f, unsigned randomSeed = 0);

private:
    std::string m_file;
    int m_iIndex;
};

class OrvParticleGroupManager_cl
{
public:
    static OrvParticleGroupManager_cl& GlobalManager();
    /// The effect file of that name (loaded once unless forceUnique); null
    /// with a warning when the engine has no such effect (recorded).
    OrvParticleEffectFile_cl* LoadFromFile(const char* file, bool forceUnique = false);
    /// Live instances in creation order.
    const std::vector<VSmartPtr<OrvParticleEffect_cl>>& Instances() const { return m_instances; }
    /// Drops every instance and file: the scene's resources go.
    void PurgeAll();

private:
    friend class OrvParticleEffectFile_cl;
    std::vector<VSmartPtr<OrvParticleEffectFile_cl>> m_files;
    std::vector<VSmartPtr<OrvParticleEffect_cl>> m_instances;
    int m_iNextSerial = 1;
};
