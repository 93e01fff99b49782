/*
 * Supplies meshes with their skeletons and animation sets from catalogue descriptions, merges
 * meshes, and moves an object at the speed of its current sequence. LoadDynamicMesh is the main
 * path: it looks in the resource list first, and on a miss fills a new mesh with its box, shared
 * skeleton and animation sets before it lists it. MergeDynamicMeshes puts its result in the same
 * list, so both kinds are found by name. Transition tables belong to a mesh, and a state machine
 * needs one before it accepts a sequence.
 */
#include <Orvex/Engine/Orvex.h>
#include <Orvex/Mesh/VDynamicMesh.h>
#include <Orvex/Run/VCatalogue.h>
#include <Orvex/Run/VScriptedRun.h>

#include <algorithm>
#include <cstring>

V_IMPLEMENT_TYPE(VTransitionStateMachine, IOrvObjectComponent, Orvex::GetEngineModule());
V_REGISTER_CLASS(VTransitionStateMachine);

namespace
{
    /// Animation sets loaded once per run, shared by the meshes that use them.
    std::vector<VSmartPtr<OrvAnimSequenceSet>>& loadedSets()
    {
        static std::vector<VSmartPtr<OrvAnimSequenceSet>> sets;
        return sets;
    }

    std::vector<VSmartPtr<VisSkeleton_cl>>& skeletons()
    {
        static std::vector<VSmartPtr<VisSkeleton_cl>> list;
        return list;
    }

    VisSkeleton_cl* skeletonNamed(const std::string& name)
    {
        for (VisSkeleton_cl* s : skeletons())
        {
            if (s->m_name == name)
            {
                return s;
            }
        }
        // The first request for a name creates the skeleton; later ones get the same object, so
        // meshes that name one skeleton share its pointer.
        skeletons().emplace_back(new VisSkeleton_cl(name));
        return skeletons().back();
    }
} // namespace

OrvAnimSequence* OrvAnimSequenceSet::GetSequence(const char* name, int type) const
{
    for (OrvAnimSequence* s : m_sequences)
    {
        // Both type and name must match; a null name matches nothing.
        if (s->GetType() == type && name && std::strcmp(s->GetName(), name) == 0)
        {
            return s;
        }
    }
    return nullptr;
}

OrvAnimSequence* OrvAnimSequenceSetCollection_cl::GetSequence(const char* name, int type) const
{
    // The first set with a match wins, so it hides a sequence of the same name and type in a later
    // set.
    for (OrvAnimSequenceSet* set : m_sets)
    {
        if (OrvAnimSequence* s = set->GetSequence(name, type))
        {
            return s;
        }
    }
    return nullptr;
}

OrvAnimSequenceSet* OrvAnimSequenceSetManager_cl::LoadAnimSequenceSet(const char* file)
{
    if (!file)
    {
        return nullptr;
    }
    for (OrvAnimSequenceSet* set : loadedSets())
    {
        if (set->GetFilename() == file)
        {
            return set;
        }
    }
    const VAnimSetDesc* desc = VCatalogue::FindAnimationSet(file);
    if (!desc)
    {
        // Nothing is stored for an unknown file, so the next call asks the catalogue again.
        return nullptr;
    }
    auto* set = new OrvAnimSequenceSet(file);
    for (const VAnimSetDesc::Sequence& s : desc->sequences)
    {
        set->Add(new OrvAnimSequence(s.name, VIS_MODELANIM_SKELETAL, 1.0f, s.moveSpeed));
    }
    loadedSets().emplace_back(set);
    return set;
}

VMeshManager& VDynamicMesh::GetResourceManager()
{
    static VMeshManager manager;
    return manager;
}

bool VResourceManager::RemoveResource(VResource* resource)
{
    auto it = std::find(m_resources.begin(), m_resources.end(), resource);
    if (it == m_resources.end())
    {
        return false;
    }
    // Once off the list the resource is no longer found by name, and loading its file again builds
    // a new one.
    m_resources.erase(it);
    return true;
}

VDynamicMesh* VMeshManager::FindMesh(const char* name) const
{
    for (VResource* r : m_resources)
    {
        if (name && std::strcmp(r->GetFilename(), name) == 0)
        {
            // The cast is unchecked, so this manager's list must hold nothing but dynamic meshes;
            // the load and merge methods below add only those.
            return static_cast<VDynamicMesh*>(r);
        }
    }
    return nullptr;
}

VDynamicMesh* VMeshManager::LoadDynamicMesh(const char* file)
{
    // Merged meshes are in the list too, so one can be fetched here by its name without a
    // catalogue entry.
    if (VDynamicMesh* mesh = FindMesh(file))
    {
        return mesh;
    }
    const VModelDesc* desc = file ? VCatalogue::FindModel(file) : nullptr;
    if (!desc)
    {
        return nullptr;
    }
    auto* mesh = new VDynamicMesh(file);
    mesh->m_vBoxMin = desc->boxMin;
    mesh->m_vBoxMax = desc->boxMax;
    if (!desc->skeleton.empty())
    {
        mesh->m_spSkeleton = skeletonNamed(desc->skeleton);
    }
    for (const std::string& anim : desc->animations)
    {
        // An animation file the catalogue does not know is skipped, and the mesh loads without it.
        if (OrvAnimSequenceSet* set = OrvAnimSequenceSetManager_cl::LoadAnimSequenceSet(anim.c_str()))
        {
            mesh->m_sequenceSets.Add(set);
        }
    }
    m_resources.emplace_back(mesh);
    return mesh;
}

VDynamicMesh* VMeshManager::MergeDynamicMeshes(const char* name, const MeshMergeInfo_t* infos, int count,
                                               VisSkeleton_cl* skeleton, zvvGlobalLog* log)
{
    std::string entry = std::string("MergeDynamicMeshes ") + (name ? name : "(null)") + " " + std::to_string(count);
    for (int i = 0; infos && i < count; ++i)
    {
        entry += std::string(" ") + (infos[i].m_pMesh ? infos[i].m_pMesh->GetFilename() : "(none)");
    }
    entry += skeleton ? " skeleton" : " no-skeleton";
    // Recorded before the arguments are checked, so a refused merge shows up in the log as well.
    // Merging a and b into body gives "MergeDynamicMeshes body 2 a b no-skeleton" when no skeleton
    // is passed.
    VCallLog::Record(entry);
    if (!name || !infos || count < 1)
    {
        return nullptr;
    }
    auto* merged = new VDynamicMesh(name);
    for (int i = 0; i < count; ++i)
    {
        const VDynamicMesh* part = infos[i].m_pMesh;
        if (!part)
        {
            if (log)
            {
                log->Warning("MergeDynamicMeshes: a record has no mesh");
            }
            // The merged mesh joins the list only after the loop, so it can be deleted here and a
            // failed merge leaves no entry behind.
            delete merged;
            return nullptr;
        }
        // The first part seeds the box, so the values a new mesh starts with play no role in the
        // minimum and maximum.
        if (i == 0)
        {
            merged->m_vBoxMin = part->m_vBoxMin;
            merged->m_vBoxMax = part->m_vBoxMax;
        }
        for (int k = 0; k < 3; ++k)
        {
            // Grows the box axis by axis: parts that span 0 to 2 and -1 to 1 on an axis give -1 to
            // 2.
            merged->m_vBoxMin[k] = std::min(merged->m_vBoxMin[k], part->m_vBoxMin[k]);
            merged->m_vBoxMax[k] = std::max(merged->m_vBoxMax[k], part->m_vBoxMax[k]);
        }
        merged->m_sourceFiles.emplace_back(part->GetFilename());
    }
    // Falls back on the first part's skeleton. That part cannot be null here, because count is at
    // least 1 and the loop returns on a missing mesh.
    merged->m_spSkeleton = skeleton ? skeleton : infos[0].m_pMesh->GetSkeleton();
    m_resources.emplace_back(merged);
    return merged;
}

void VDynamicMesh::GetBoundingBox(zvvVec3& boxMin, zvvVec3& boxMax) const
{
    boxMin = m_vBoxMin;
    boxMax = m_vBoxMax;
    // The outputs are already written when the check runs, so it reports bad values but does not
    // replace them.
    if (!boxMin.isValid() || !boxMax.isValid())
    {
        VAssert(__FILE__, __LINE__, "isValid()", "bounding box holds a value that is not a number");
    }
}

OrvSkeletalAnimControl_cl* OrvSkeletalAnimControl_cl::Create(VisSkeleton_cl* skeleton, OrvAnimSequence* sequence,
                                                             int flags, float speed, bool play)
{
    auto* control = new OrvSkeletalAnimControl_cl;
    control->m_spSkeleton = skeleton;
    control->m_spSequence = sequence;
    control->m_iFlags = flags;
    control->m_fSpeed = speed;
    control->m_bPlaying = play;
    return control;
}

OrvAnimConfig_cl* OrvAnimConfig_cl::CreateSkeletalConfig(VDynamicMesh* mesh,
                                                         OrvAnimFinalSkeletalResult_cl** finalResult)
{
    auto* config = new OrvAnimConfig_cl;
    config->m_spMesh = mesh;
    config->m_spFinal = new OrvAnimFinalSkeletalResult_cl;
    // The caller gets a plain pointer to the result, while the config holds the reference; it must
    // not be used beyond the config's life unless the caller takes a reference.
    if (finalResult)
    {
        *finalResult = config->m_spFinal;
    }
    return config;
}

VTransitionManager& VTransitionManager::GlobalManager()
{
    static VTransitionManager manager;
    return manager;
}

VTransitionTable* VTransitionManager::LoadTransitionTable(VDynamicMesh* mesh, const char* file)
{
    if (!mesh || !file || !VCatalogue::HasTransitionTable(file))
    {
        return nullptr;
    }
    for (VTransitionTable* table : m_tables)
    {
        // The mesh is part of the match, so one file used with two meshes gives two tables.
        if (table->GetMesh() == mesh && table->GetFilename() == file)
        {
            return table;
        }
    }
    m_tables.emplace_back(new VTransitionTable(file, mesh));
    return m_tables.back();
}

bool VTransitionStateMachine::SetState(OrvAnimSequence* sequence)
{
    if (!m_spTable || !sequence)
    {
        return false;
    }
    // Setting the current sequence again succeeds but is no change: starting empty, the calls A,
    // A, B leave m_iChanges raised by 2.
    if (sequence != m_spState.GetPtr())
    {
        m_spState = sequence;
        ++m_iChanges;
    }
    return true;
}

void VTransitionStateMachine::OnTick(float dt)
{
    OrvObject3D_cl* owner = GetOwner();
    // There is no state until SetState has accepted a sequence; a sequence with no move speed
    // leaves the position alone.
    if (!owner || !m_spState || m_spState->GetMoveSpeed() == 0.0f)
    {
        return;
    }
    // Forward is the local x axis turned by the owner's rotation. With a move speed of 200 and a
    // dt of 0.05, the owner advances 10 units along it.
    const zvvVec3 forward = owner->GetRotationMatrix() * zvvVec3(1.0f, 0.0f, 0.0f);
    owner->SetPosition(owner->GetPosition() + forward * (m_spState->GetMoveSpeed() * dt));
}
