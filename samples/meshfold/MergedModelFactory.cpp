/*
 * Builds the character from its model files, either as eleven separate entities sharing one idle
 * animation or as one entity whose mesh is merged from the selected parts. TogglePart changes the
 * selection and refreshes the preview; MergeModel reads that selection later to collect the
 * meshes. Both builders first call DeleteModels, which stores the pose of what stands in the
 * scene, so the character keeps its place and heading across the switch. The camera entity is made
 * once and is attached to each new character in turn.
 */
#include "MergedModelFactory.h"
#include "TransitionBarbarian.h"

#include <Orvex/Camera/VOrbitCamera.h>
#include <Orvex/Engine/Orvex.h>
#include <Orvex/Mesh/VDynamicMesh.h>

#include <string>

namespace
{
    const char* const kSource = "MergedModelFactory";
    const char* const kBodyAnimation = "Models/Barbarian/Barbarian_Body.anim";

    /// Model files by preview slot: the body, the eight optional parts in code order, axe, sword.
    const char* const kModelFiles[MergedModelFactory::PREVIEW_COUNT] = {
        "Models/Barbarian/Barbarian_Body.model",     "Models/Barbarian/Barbarian_Arm.model",
        "Models/Barbarian/Barbarian_Shoulder.model", "Models/Barbarian/Barbarian_Legs.model",
        "Models/Barbarian/Barbarian_Knee.model",     "Models/Barbarian/Barbarian_Accessoire.model",
        "Models/Barbarian/Barbarian_Belt.model",     "Models/Barbarian/Barbarian_Cloth.model",
        "Models/Barbarian/Barbarian_Beard.model",    "Models/Barbarian/Barbarian_Axe.model",
        "Models/Barbarian/Barbarian_Sword.model"};
    // The weapons follow the eight optional parts, so slots 1 to 8 equal the part codes, while
    // part code 9 is a switch between slots 9 and 10.
    constexpr int kAxeSlot = 9;
    constexpr int kSwordSlot = 10;
    constexpr unsigned kAllBits = 0xFFFFFFFFu;

    // The type id of T picks the class the engine builds, so the cast fits. The result can be
    // null, and both builders check for that.
    template <class T> T* createEntity(const char* modelFile, const zvvVec3& position)
    {
        OrvEntityTemplate_cl entityTemplate;
        entityTemplate.m_pEntityType = T::GetClassTypeId();
        entityTemplate.m_vPosition = position;
        entityTemplate.m_szModelFile = modelFile;
        return vchecked_cast<T*>(Orvex::Game.CreateEntity(entityTemplate));
    }

    /// Disposal that leaves alone an entity whose disposal has already begun.
    void dispose(OrvBaseEntity_cl* entity)
    {
        if (entity && !entity->IsObjectFlagSet(VOBJECTFLAG_DISPOSED))
        {
            entity->DisposeObject();
        }
    }

    void logMissing(const char* what, const char* name)
    {
        zvvGlobalLog::GetInstance()->Warning((std::string("Meshfold: ") + what + " " + name).c_str());
    }
} // namespace

MergedModelFactory::MergedModelFactory()
{
    m_pOrbitCamera = new VOrbitCamera(0);
    m_pOrbitCamera->Collides = 0;
    m_pOrbitCamera->Pan = 0;
    m_pOrbitCamera->FollowFixed = 1;
    m_pOrbitCamera->InitialYaw = 90.0f;
    m_pOrbitCamera->MinimalDistance = 100.0f;
    m_pOrbitCamera->MaximalDistance = 1000.0f;
    m_pOrbitCamera->RelativeLookAtHeight = 1.0f;
    // The camera component sits on an entity of its own, so it can move from one character to the
    // next while those are created and disposed.
    m_pCameraEntity = Orvex::Game.CreateEntity("OrvBaseEntity_cl", {0.0f, 0.0f, 100.0f}, "", nullptr);
    if (m_pCameraEntity)
    {
        m_pCameraEntity->AddComponent(m_pOrbitCamera);
    }
}

MergedModelFactory::~MergedModelFactory()
{
    dispose(m_pMergedModelEntity);
    m_pMergedModelEntity = nullptr;
    disposePreview();
}

// Slots without an entity are fine, since dispose skips null, and a second call returns at once
// because the array pointer has been cleared.
void MergedModelFactory::disposePreview()
{
    if (!m_pPreviewModelEntities)
    {
        return;
    }
    for (int i = 0; i < PREVIEW_COUNT; ++i)
    {
        dispose(m_pPreviewModelEntities[i]);
        m_pPreviewModelEntities[i] = nullptr;
    }
    // The array came from VBaseAlloc in PreviewModel, so it has to go back through VBaseDealloc
    // and not through delete[].
    VBaseDealloc(m_pPreviewModelEntities);
    m_pPreviewModelEntities = nullptr;
}

// Also gives null for a slot outside 0 to 10 and for an entity that could not be created.
OrvBaseEntity_cl* MergedModelFactory::GetPreviewEntity(int slot) const
{
    return m_pPreviewModelEntities && slot >= 0 && slot < PREVIEW_COUNT ? m_pPreviewModelEntities[slot] : nullptr;
}

// A code outside 1 to 9 changes no selection but still refreshes the preview. Outside the preview
// the selection changes all the same, and UpdatePreview then raises its assertion.
void MergedModelFactory::TogglePart(int part)
{
    if (part >= MESHFOLD_PART_ARM && part <= MESHFOLD_PART_BEARD)
    {
        // Codes start at 1 and the flags at 0: the first toggle of MESHFOLD_PART_KNEE, code 4,
        // sets m_bParts[3] and raises the count from 2 to 3; the next one puts both back.
        bool& selected = m_bParts[part - 1];
        selected = !selected;
        m_iModelsToMerge += selected ? 1 : -1;
    }
    else if (part == MESHFOLD_PART_WEAPON)
    {
        // The count stays as it is, because one weapon is merged either way.
        m_bAxe = !m_bAxe;
    }
    UpdatePreview();
}

// Sets slots 1 to 10 afresh from the flags and not from the last change, so it can run at any time
// during the preview. The body in slot 0 is not touched.
void MergedModelFactory::UpdatePreview()
{
    if (!m_pPreviewModelEntities)
    {
        // Outside the preview there is nothing to show or hide.
        VAssert(kSource, 235, "m_pPreviewModelEntities");
        return;
    }
    auto show = [this](int slot, bool on)
    {
        if (OrvBaseEntity_cl* entity = m_pPreviewModelEntities[slot])
        {
            entity->SetVisibleBitmask(on ? kAllBits : 0u);
        }
    };
    for (int part = MESHFOLD_PART_ARM; part <= MESHFOLD_PART_BEARD; ++part)
    {
        show(part, m_bParts[part - 1]);
    }
    show(kAxeSlot, m_bAxe);
    show(kSwordSlot, !m_bAxe);
}

// With a null entity the pose stored last stays in force.
void MergedModelFactory::takePose(const OrvBaseEntity_cl* entity)
{
    if (entity)
    {
        m_vModelPosition = entity->GetPosition();
        m_vModelOrientation = entity->GetOrientation();
    }
}

void MergedModelFactory::DeleteModels()
{
    // The camera lets go of its parent first, since that parent is about to be disposed.
    if (m_pCameraEntity)
    {
        m_pCameraEntity->DetachFromParent();
    }
    if (m_pPreviewModelEntities)
    {
        // The body's pose stands for the whole preview and must be read before disposePreview
        // clears the slot.
        takePose(m_pPreviewModelEntities[0]);
        disposePreview();
    }
    if (m_pMergedModelEntity)
    {
        takePose(m_pMergedModelEntity);
        // The mesh has to be fetched while the entity still exists. Each merge uses the resource
        // name MergedModel, so the old mesh leaves the manager before the next one is made.
        if (VDynamicMesh* mesh = m_pMergedModelEntity->GetMesh())
        {
            VDynamicMesh::GetResourceManager().RemoveResource(mesh);
        }
        dispose(m_pMergedModelEntity);
        m_pMergedModelEntity = nullptr;
    }
}

void MergedModelFactory::MergeModel()
{
    // The count runs from 2, body and weapon, to 10 with all eight parts; a value outside that
    // means it no longer matches the flags.
    if (!(m_iModelsToMerge > 1 && m_iModelsToMerge < 11))
    {
        VAssert(kSource, 109, "m_iModelsToMerge > 1 && m_iModelsToMerge < 11");
    }
    DeleteModels();

    MeshMergeInfo_t records[32];
    int count = 0;
    auto load = [&](int slot)
    {
        records[count].m_pMesh = Orvex::Game.LoadDynamicMesh(kModelFiles[slot], true, true);
        if (!records[count].m_pMesh)
        {
            logMissing("could not load", kModelFiles[slot]);
        }
        // A failed load still takes up a record, so the number of filled records stays equal to
        // m_iModelsToMerge, the length passed to MergeDynamicMeshes.
        ++count;
    };
    // Records follow slot order: with arm and beard selected and the sword chosen, slots 0, 1, 8
    // and 10 fill four records, and the count is 2 + 2 = 4.
    load(0);
    for (int part = MESHFOLD_PART_ARM; part <= MESHFOLD_PART_BEARD; ++part)
    {
        if (m_bParts[part - 1])
        {
            load(part);
        }
    }
    load(m_bAxe ? kAxeSlot : kSwordSlot);

    m_pMergedModelEntity = createEntity<KeyControlledTransitionBarbarian_cl>(kModelFiles[0], m_vModelPosition);
    if (!m_pMergedModelEntity)
    {
        return;
    }
    if (m_iModelsToMerge > 1)
    {
        VDynamicMesh* merged = VDynamicMesh::GetResourceManager().MergeDynamicMeshes(
            "MergedModel", records, m_iModelsToMerge, nullptr, zvvGlobalLog::GetInstance());
        if (!merged)
        {
            // The character keeps the body's mesh and animation.
            logMissing("merge gave no mesh for", "MergedModel");
        }
        else
        {
            // Held here: taking it off the entity drops the entity's reference.
            VSmartPtr<VTransitionStateMachine> stateMachine =
                m_pMergedModelEntity->GetComponentOfType<VTransitionStateMachine>();
            if (stateMachine)
            {
                m_pMergedModelEntity->RemoveComponent(stateMachine);
            }
            m_pMergedModelEntity->SetMesh(merged);
            // FindSequences looks for Idle, Walk and Run in the mesh's own collection, so the set
            // must be added before InitFunction runs below.
            if (OrvAnimSequenceSet* set = OrvAnimSequenceSetManager_cl::LoadAnimSequenceSet(kBodyAnimation))
            {
                merged->GetSequenceSetCollection().Add(set);
            }
            else
            {
                logMissing("could not load", kBodyAnimation);
            }
            if (stateMachine)
            {
                m_pMergedModelEntity->AddComponent(stateMachine);
            }
        }
    }
    // Runs once the final mesh is in place, so that the sequences and the transition table are
    // taken for that mesh.
    m_pMergedModelEntity->InitFunction();
    m_pMergedModelEntity->SetPosition(m_vModelPosition);
    m_pMergedModelEntity->SetOrientation(m_vModelOrientation);
    if (m_pCameraEntity)
    {
        m_pCameraEntity->AttachToParent(m_pMergedModelEntity);
    }
    m_pOrbitCamera->Pan = 0;
    // The merged character is followed with zoom on and mouse control off; PreviewModel sets the
    // two the other way round.
    m_pOrbitCamera->Zoom = 1;
    m_pOrbitCamera->MouseControl = 0;
    m_pOrbitCamera->MoveSmoothness = 0.3f;
}

void MergedModelFactory::PreviewModel()
{
    DeleteModels();
    // This is raw memory, so the loop below has to write each slot, null included, before anything
    // reads the array.
    m_pPreviewModelEntities = static_cast<OrvBaseEntity_cl**>(VBaseAlloc(sizeof(OrvBaseEntity_cl*) * PREVIEW_COUNT));
    for (int i = 0; i < PREVIEW_COUNT; ++i)
    {
        m_pPreviewModelEntities[i] = createEntity<OrvBaseEntity_cl>(kModelFiles[i], {});
        // A part without a mesh keeps its entity and slot; the animation step further down passes
        // over it through HasMesh.
        if (m_pPreviewModelEntities[i] && !m_pPreviewModelEntities[i]->HasMesh())
        {
            logMissing("could not load", kModelFiles[i]);
        }
    }

    // One idle animation drives every part, so they move in step.
    OrvBaseEntity_cl* body = m_pPreviewModelEntities[0];
    VDynamicMesh* bodyMesh = body ? body->GetMesh() : nullptr;
    OrvAnimSequence* idle =
        bodyMesh ? bodyMesh->GetSequenceSetCollection().GetSequence("Idle", VIS_MODELANIM_SKELETAL) : nullptr;
    VSmartPtr<OrvSkeletalAnimControl_cl> control;
    if (idle)
    {
        control = OrvSkeletalAnimControl_cl::Create(bodyMesh->GetSkeleton(), idle, 1, 1.0f, true);
    }
    else
    {
        logMissing("no idle animation in", kModelFiles[0]);
    }
    for (int i = 0; i < PREVIEW_COUNT; ++i)
    {
        OrvBaseEntity_cl* entity = m_pPreviewModelEntities[i];
        if (!entity)
        {
            continue;
        }
        if (control && entity->HasMesh())
        {
            OrvAnimFinalSkeletalResult_cl* finalResult = nullptr;
            // Config and final result are made for each part's own mesh; the control fed into them
            // is the one thing the parts share.
            OrvAnimConfig_cl* config = OrvAnimConfig_cl::CreateSkeletalConfig(entity->GetMesh(), &finalResult);
            config->SetFlags(config->GetFlags() | 1u);
            finalResult->SetSkeletalAnimInput(control);
            entity->SetAnimConfig(config);
        }
        entity->SetPosition(m_vModelPosition);
        entity->SetOrientation(m_vModelOrientation);
        entity->SetCastShadows(true);
    }

    const float cameraYaw = Orvex::Camera.GetMainCamera()->GetActualOrientation().x;
    if (m_pCameraEntity)
    {
        m_pCameraEntity->AttachToParent(body);
    }
    m_pOrbitCamera->Pan = 0;
    m_pOrbitCamera->Zoom = 0;
    m_pOrbitCamera->MouseControl = 1;
    m_pOrbitCamera->InitialYaw += m_vModelOrientation.x + 90.0f - cameraYaw;
    m_pOrbitCamera->InitialPitch = 180.0f;
    // The new entities do not know the selection yet, so the masks are applied last, when the
    // array is complete.
    UpdatePreview();
}
