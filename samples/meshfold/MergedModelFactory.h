/*
 * Holds the selection and the character in both of its forms. TogglePart writes the selection,
 * UpdatePreview applies it to the preview, and MergeModel turns it into a mesh. MergeModel and
 * PreviewModel clear the scene through DeleteModels first, so at most one of m_pMergedModelEntity
 * and m_pPreviewModelEntities is set, and the pose members carry place and heading from one to the
 * other.
 */
#pragma once

// Keeps the selection of the character's parts and shows it either as a
// preview of separate part entities or as one merged, keyboard-driven character.

#include "MeshfoldCommon.h"

#include <Orvex/Base/VBase.h>

class KeyControlledTransitionBarbarian_cl;
class OrvBaseEntity_cl;
class VOrbitCamera;

/// Part codes of TogglePart: 1 to 8 the optional parts, 9 the weapon switch.
enum MeshfoldPart
{
    MESHFOLD_PART_ARM = 1,
    MESHFOLD_PART_SHOULDER,
    MESHFOLD_PART_LEGS,
    MESHFOLD_PART_KNEE,
    MESHFOLD_PART_ACCESSOIRE,
    MESHFOLD_PART_BELT,
    MESHFOLD_PART_CLOTH,
    MESHFOLD_PART_BEARD,
    MESHFOLD_PART_WEAPON,
};

class MergedModelFactory
{
    MESHFOLD_ENGINE_ALLOCATED
public:
    // One body, eight optional parts and two weapons: 1 + 8 + 2.
    static constexpr int PREVIEW_COUNT = 11;
    static constexpr int OPTIONAL_PARTS = 8;

    MergedModelFactory();
    ~MergedModelFactory();
    MergedModelFactory(const MergedModelFactory&) = delete;
    MergedModelFactory& operator=(const MergedModelFactory&) = delete;

    void MergeModel();
    void PreviewModel();
    void TogglePart(int part);
    void UpdatePreview();
    void DeleteModels();

    KeyControlledTransitionBarbarian_cl* GetMergedModelEntity() const { return m_pMergedModelEntity; }
    /// Null when not previewing.
    OrvBaseEntity_cl* GetPreviewEntity(int slot) const;
    bool IsPreviewing() const { return m_pPreviewModelEntities != nullptr; }
    OrvBaseEntity_cl* GetCameraEntity() const { return m_pCameraEntity; }
    VOrbitCamera* GetOrbitCamera() const { return m_pOrbitCamera; }
    int GetModelsToMerge() const { return m_iModelsToMerge; }
    const zvvVec3& GetModelPosition() const { return m_vModelPosition; }
    const zvvVec3& GetModelOrientation() const { return m_vModelOrientation; }
    // The part must be a code from 1 to 8; the weapon switch has no entry in m_bParts.
    bool IsPartSelected(int part) const { return m_bParts[part - 1]; }
    bool IsAxeSelected() const { return m_bAxe; }

private:
    void takePose(const OrvBaseEntity_cl* entity);
    void disposePreview();

    KeyControlledTransitionBarbarian_cl* m_pMergedModelEntity = nullptr;
    // Allocated for the length of a preview, which is why IsPreviewing only tests the pointer.
    // Single slots may be null.
    OrvBaseEntity_cl** m_pPreviewModelEntities = nullptr;
    OrvBaseEntity_cl* m_pCameraEntity = nullptr;
    VOrbitCamera* m_pOrbitCamera = nullptr;
    // Body and weapon are part of each merge, so this is 2 plus the number of true flags in
    // m_bParts.
    int m_iModelsToMerge = 2;
    zvvVec3 m_vModelPosition = {0.0f, 0.0f, -20.0f};
    zvvVec3 m_vModelOrientation;
    bool m_bParts[OPTIONAL_PARTS] = {};
    bool m_bAxe = true;
};
