#pragma once

// What the headless engine can load by name: models, animation sets,
// transition tables, GUI files, dialogs, particle effects, textures,
// scenes built in code and nav meshes generated from a scene.

#include <Orvex/Base/VBase.h>

#include <functional>
#include <string>
#include <vector>

class VDynamicMesh;
class OrvAnimSequenceSet;

struct VModelDesc
{
    std::string file;
    zvvVec3 boxMin, boxMax;
    std::string skeleton;                ///< empty: none
    std::vector<std::string> animations; ///< animation set files it loads with
};

struct VAnimSetDesc
{
    std::string file;
    struct Sequence
    {
        std::string name;
        float moveSpeed; ///< engine units per second along the entity's heading
    };
    std::vector<Sequence> sequences; ///< skeletal sequences, one second each
};

struct VTextureDesc
{
    std::string file;
    int width, height; ///< pixels
};

struct VControlDesc
{
    std::string name;
    std::string className; ///< "VCheckBox" or "VPushButton"
    float x, y, width, height;
    bool checked = false;
};

struct VDialogDesc
{
    std::string file;
    std::string className; ///< registered class the GUI creates
    float width, height;
    std::vector<VControlDesc> controls;
};

class VCatalogue
{
public:
    static void AddModel(const VModelDesc& model);
    static void AddAnimationSet(const VAnimSetDesc& set);
    static void AddTransitionTable(const std::string& file);
    static void AddGuiResource(const std::string& file);
    static void AddDialog(const VDialogDesc& dialog);
    static void AddParticleEffect(const std::string& file);
    static void AddTexture(const VTextureDesc& texture);
    /// A scene: its builder creates the entities.
    static void AddScene(const std::string& file, std::function<void()> build);
    /// A nav-mesh file: the AI module generates it from the loaded scene's statics.
    static void AddNavMesh(const std::string& file);
    /// Takes one away again (a test's own entries).
    static void RemoveModel(const std::string& file);

    static const VModelDesc* FindModel(const std::string& file);
    static const VAnimSetDesc* FindAnimationSet(const std::string& file);
    static bool HasTransitionTable(const std::string& file);
    static bool HasGuiResource(const std::string& file);
    static const VDialogDesc* FindDialog(const std::string& file);
    static bool HasParticleEffect(const std::string& file);
    static const VTextureDesc* FindTexture(const std::string& file);
    static const std::function<void()>* FindScene(const std::string& file);
    static bool HasNavMesh(const std::string& file);
};
