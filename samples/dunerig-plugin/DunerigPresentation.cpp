/*
 * Keeps the game's two particle effect files and hands out effect instances from a fixed pool
 * inside each.
 */
#include "DunerigPresentation.h"

#include <cstring>
#include <memory>

namespace
{
    const char* const s_effectFiles[] = {"Particles\\Car_DustTrail_Sand_SingleTire.xml",
                                         "Particles\\Car_Tyremark_Sand.xml"};
    std::unique_ptr<DunerigParticleEffectFile> s_loaded[2];
} // namespace

DunerigParticleEffectFile* DunerigParticleEffectFile::LoadFromFile(const char* file)
{
    // A file is created on its first request and kept, so later calls return the same object. A
    // null name matches nothing.
    for (int i = 0; i < 2; ++i)
    {
        if (file && std::strcmp(file, s_effectFiles[i]) == 0)
        {
            if (!s_loaded[i])
            {
                s_loaded[i] = std::make_unique<DunerigParticleEffectFile>(file);
            }
            return s_loaded[i].get();
        }
    }
    return nullptr;
}

DunerigParticleEffect* DunerigParticleEffectFile::CreateParticleEffectInstance(const zvvVec3& position, const zvvVec3&)
{
    // The game creates one instance per wheel and game start; a restart reuses them.
    DunerigParticleEffect& effect = m_instances[m_numInstances];
    // The index wraps after four: a fifth call resets slot 0 and returns the address the first
    // call gave out.
    m_numInstances = (m_numInstances + 1) % 4;
    effect = DunerigParticleEffect();
    effect.SetPosition(position);
    return &effect;
}
