#pragma once

// Stand-ins for the current classes of a patch run over a stored world that
// has no registered classes behind it: the patch tests and the tagfile fuzz
// target use them. Header-only: the support library does not link the
// serialisation library.

#include <Common/Serialize/Data/zvDataWorld.h>
#include <Common/Serialize/Version/zvVersionPatchManager.h>

#include <cstring>

namespace zvTest
{
    /// The version every registered chain through the class ends at; for a
    /// class the patches only depend on, the version they name; else -1.
    inline int patchEndVersion(zvVersionPatchManager& man, const char* name)
    {
        for (int i = 0; i < man.getNumPatches(); i++)
        {
            const zvVersionPatchManager::PatchInfo* p = man.getPatch(i);
            const char* n = p->newName ? p->newName : p->oldName;
            if (p->newVersion != ZV_CLASS_REMOVED && std::strcmp(n, name) == 0 &&
                man.getPatchIndex(man.getUid(name, p->newVersion)) < 0)
            {
                return p->newVersion;
            }
        }
        for (int i = 0; i < man.getNumPatches(); i++)
        {
            const zvVersionPatchManager::PatchInfo* p = man.getPatch(i);
            for (int c = 0; c < p->numComponents; c++)
            {
                const auto* d = static_cast<const zvVersionPatchManager::DependsPatch*>(p->components[c].patch);
                if (p->components[c].type == zvVersionPatchManager::PATCH_DEPENDS && std::strcmp(d->name, name) == 0)
                {
                    return d->version;
                }
            }
        }
        return -1;
    }

    /// A stored class the patches do not change is its own current class
    /// (copied from the stored world); any other class is an empty class at
    /// the version its chains end at.
    class PatchEndClasses : public zvVersionPatchManager::ClassWrapper
    {
    public:
        PatchEndClasses(zvVersionPatchManager& man, const zvDataWorld& stored) : m_man(man), m_stored(stored)
        {
            setNotOwned();
        }
        zvDataClassImpl* wrapClass(zvDataWorld& world, const char* name) override
        {
            if (zvDataClassImpl* found = world.findClass(name))
            {
                return found;
            }
            const zvDataClassImpl* stored = m_stored.findClass(name);
            const int version = stored && m_man.getPatchIndex(m_man.getUid(name, stored->getVersion())) < 0
                                    ? stored->getVersion()
                                    : patchEndVersion(m_man, name);
            if (version < 0)
            {
                return ZV_NULL;
            }
            if (stored && stored->getVersion() == version)
            {
                return world.copyClassFromWorld(name, m_stored);
            }
            zvDataClass::Cinfo ci;
            ci.name = name;
            ci.version = version;
            return world.newClass(ci);
        }

    private:
        zvVersionPatchManager& m_man;
        const zvDataWorld& m_stored;
    };
} // namespace zvTest
