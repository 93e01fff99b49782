/*
 * Loads effect files by name and creates effect instances from them, all held by one global
 * manager. LoadFromFile gives the file object, whose CreateParticleEffectInstance adds the new
 * instance to the manager's list. Both lists hold references until PurgeAll, and the main steps
 * are recorded in the call log.
 */
#include <Orvex/Effects/OrvParticles.h>
#include <Orvex/Run/VCatalogue.h>
#include <Orvex/Run/VScriptedRun.h>

OrvParticleEffect_cl::OrvParticleEffect_cl(OrvParticleEffectFile_cl* file, float scaling, unsigned randomSeed,
                                           int serial)
    : m_pFile(file), m_fScaling(scaling), m_iRandomSeed(randomSeed), m_iSerial(serial)
{
}

void OrvParticleEffect_cl::SetPause(bool paused)
{
    m_bPaused = paused;
    VCallLog::Record((paused ? "effect pause #" : "effect run #") + std::to_string(m_iSerial));
}

OrvParticleEffect_cl* OrvParticleEffectFile_cl::CreateParticleEffectInstance(const zvvVec3& position,
                                                                             const zvvVec3& orientation, float scaling,
                                                                             unsigned randomSeed)
{
    OrvParticleGroupManager_cl& manager = OrvParticleGroupManager_cl::GlobalManager();
    auto* effect = new OrvParticleEffect_cl(this, scaling, randomSeed, manager.m_iNextSerial++);
    effect->SetPosition(position);
    effect->SetOrientation(orientation);
    // The list takes a counted reference, while the caller gets a plain pointer that holds none.
    manager.m_instances.emplace_back(effect);
    VCallLog::Record("effect #" + std::to_string(effect->GetSerial()) + " " + m_file);
    return effect;
}

OrvParticleGroupManager_cl& OrvParticleGroupManager_cl::GlobalManager()
{
    static OrvParticleGroupManager_cl manager;
    return manager;
}

OrvParticleEffectFile_cl* OrvParticleGroupManager_cl::LoadFromFile(const char* file, bool forceUnique)
{
    const std::string name = file ? file : "";
    VCallLog::Record("LoadFromFile " + name);
    if (!VCatalogue::HasParticleEffect(name))
    {
        zvvLog::Warning(("Could not load particle effect " + name).c_str());
        return nullptr;
    }
    if (!forceUnique)
    {
        // The first match wins: after loading a name normally and then with forceUnique, the files
        // have indices 0 and 1, and a further normal load answers index 0.
        for (OrvParticleEffectFile_cl* loaded : m_files)
        {
            if (loaded->GetFilename() == name)
            {
                return loaded;
            }
        }
    }
    m_files.emplace_back(new OrvParticleEffectFile_cl(name, int(m_files.size())));
    return m_files.back();
}

void OrvParticleGroupManager_cl::PurgeAll()
{
    // Instances go first because each keeps an uncounted pointer to its file. Serials and file
    // indices then start afresh, at 1 and 0.
    m_instances.clear();
    m_files.clear();
    m_iNextSerial = 1;
}
