/*
 * Keeps one process-wide registry of loadable content, keyed by file name, and answers lookups on
 * it. The first call of a VCatalogue method creates the registry and runs VAddStandardContent, so
 * no set-up call is needed. Entries with a description or builder sit in maps, where adding a file
 * again replaces the earlier entry; entries that are bare names sit in lists that hold each name
 * once.
 */
#include <Orvex/Run/VCatalogue.h>

#include <algorithm>
#include <map>

void VAddStandardContent();

namespace
{
    struct Data
    {
        std::map<std::string, VModelDesc> models;
        std::map<std::string, VAnimSetDesc> animationSets;
        std::vector<std::string> transitionTables;
        std::vector<std::string> guiResources;
        std::vector<std::string> particleEffects;
        std::map<std::string, VTextureDesc> textures;
        std::map<std::string, VDialogDesc> dialogs;
        std::map<std::string, std::function<void()>> scenes;
        std::vector<std::string> navMeshes;
    };

    Data& data()
    {
        static Data d;
        static bool filled = false;
        if (!filled)
        {
            // Set before the call, so that an Add made from inside VAddStandardContent finds the
            // flag true and gets d at once instead of starting the fill again.
            filled = true;
            VAddStandardContent();
        }
        return d;
    }

    // The pointer refers to the value inside the map. It stays valid while other keys are added or
    // erased, and adding the same key again changes the value it points to.
    template <class Map> const typename Map::mapped_type* find(const Map& map, const std::string& key)
    {
        auto it = map.find(key);
        return it == map.end() ? nullptr : &it->second;
    }

    bool contains(const std::vector<std::string>& list, const std::string& file)
    {
        return std::find(list.begin(), list.end(), file) != list.end();
    }

    void addOnce(std::vector<std::string>& list, const std::string& file)
    {
        if (!contains(list, file))
        {
            list.push_back(file);
        }
    }
} // namespace

void VCatalogue::AddModel(const VModelDesc& model)
{
    data().models[model.file] = model;
}

void VCatalogue::AddAnimationSet(const VAnimSetDesc& set)
{
    data().animationSets[set.file] = set;
}

void VCatalogue::AddTransitionTable(const std::string& file)
{
    addOnce(data().transitionTables, file);
}

void VCatalogue::AddGuiResource(const std::string& file)
{
    addOnce(data().guiResources, file);
}

void VCatalogue::AddDialog(const VDialogDesc& dialog)
{
    data().dialogs[dialog.file] = dialog;
}

void VCatalogue::AddParticleEffect(const std::string& file)
{
    addOnce(data().particleEffects, file);
}

void VCatalogue::AddTexture(const VTextureDesc& texture)
{
    data().textures[texture.file] = texture;
}

void VCatalogue::AddScene(const std::string& file, std::function<void()> build)
{
    data().scenes[file] = std::move(build);
}

void VCatalogue::AddNavMesh(const std::string& file)
{
    if (!contains(data().navMeshes, file))
    {
        data().navMeshes.push_back(file);
    }
}

// Erasing an unknown file does nothing. A pointer that FindModel gave for this file must not be
// used afterwards, since the description is destroyed here.
void VCatalogue::RemoveModel(const std::string& file)
{
    data().models.erase(file);
}

const VModelDesc* VCatalogue::FindModel(const std::string& file)
{
    return find(data().models, file);
}

const VAnimSetDesc* VCatalogue::FindAnimationSet(const std::string& file)
{
    return find(data().animationSets, file);
}

bool VCatalogue::HasTransitionTable(const std::string& file)
{
    return contains(data().transitionTables, file);
}

bool VCatalogue::HasGuiResource(const std::string& file)
{
    return contains(data().guiResources, file);
}

const VDialogDesc* VCatalogue::FindDialog(const std::string& file)
{
    return find(data().dialogs, file);
}

bool VCatalogue::HasParticleEffect(const std::string& file)
{
    return contains(data().particleEffects, file);
}

const VTextureDesc* VCatalogue::FindTexture(const std::string& file)
{
    return find(data().textures, file);
}

const std::function<void()>* VCatalogue::FindScene(const std::string& file)
{
    return find(data().scenes, file);
}

bool VCatalogue::HasNavMesh(const std::string& file)
{
    return contains(data().navMeshes, file);
}
