/*
 * Adds the character's state to the frame's trace line and only reads from the factory. The mode
 * decides which fields follow: masks for a preview, mesh, state and yaw for a merged character,
 * and nothing more when there is neither.
 */
#include "MeshfoldApp.h"
#include "MergedModelFactory.h"
#include "TransitionBarbarian.h"

#include <Orvex/Mesh/VDynamicMesh.h>
#include <Orvex/Run/VScriptedRun.h>

#include <cstdio>

namespace
{
    /// "Models/Barbarian/Barbarian_Axe.model" -> "Axe".
    std::string partName(const std::string& file)
    {
        // Searching from the end finds the last underscore and the last dot. If either is missing
        // or the dot comes first, the whole path is returned.
        const std::size_t start = file.rfind('_');
        const std::size_t end = file.rfind('.');
        return start != std::string::npos && end != std::string::npos && end > start
                   ? file.substr(start + 1, end - start - 1)
                   : file;
    }
} // namespace

void MeshfoldTraceFrame(const MergedModelFactory* factory, bool menuOpen)
{
    VTrace::AddField("menu", menuOpen ? "open" : "closed");
    if (!factory)
    {
        VTrace::AddField("mode", "none");
        return;
    }
    if (factory->IsPreviewing())
    {
        VTrace::AddField("mode", "preview");
        std::string masks;
        // Slot 0, the body, is left out because the selection never hides it. With the arm
        // selected and the axe chosen the text is 1000000010.
        for (int slot = 1; slot < MergedModelFactory::PREVIEW_COUNT; ++slot)
        {
            const OrvBaseEntity_cl* entity = factory->GetPreviewEntity(slot);
            masks += entity && entity->GetVisibleBitmask() ? '1' : '0';
        }
        VTrace::AddField("masks", masks);
        return;
    }
    const KeyControlledTransitionBarbarian_cl* character = factory->GetMergedModelEntity();
    if (!character)
    {
        VTrace::AddField("mode", "none");
        return;
    }
    VTrace::AddField("mode", "merged");
    std::string parts;
    if (const VDynamicMesh* mesh = character->GetMesh())
    {
        parts = std::string(mesh->GetFilename()) + ":";
        for (const std::string& file : mesh->m_sourceFiles)
        {
            // The text ends in a colon only before the first part, which therefore gets no plus:
            // Body, Arm and Axe become Body+Arm+Axe.
            parts += (parts.back() == ':' ? "" : "+") + partName(file);
        }
    }
    VTrace::AddField("mesh", parts);
    const VTransitionStateMachine* stateMachine = character->GetStateMachine();
    const OrvAnimSequence* state = stateMachine ? stateMachine->GetActiveState() : nullptr;
    VTrace::AddField("state", state ? state->GetName() : "none");
    char yaw[32];
    std::snprintf(yaw, sizeof(yaw), "%.2f", double(character->GetOrientation().x));
    VTrace::AddField("yaw", yaw);
}
