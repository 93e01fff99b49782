#pragma once

// Meshes, their merge, skeletal animation and animation transitions.

#include <Orvex/Engine/OrvEntity.h>

#include <memory>
#include <string>
#include <vector>

class zvvGlobalLog;

/// A skeleton that meshes and animation controls share.
class VisSkeleton_cl : public VRefCounter
{
public:
    explicit VisSkeleton_cl(std::string name) : m_name(std::move(name)) {}
    std::string m_name;
};

/// Animation type of a skeletal sequence.
constexpr int VIS_MODELANIM_SKELETAL = 2;

class OrvAnimSequence : public VRefCounter
{
public:
    OrvAnimSequence(std::string name, int type, float length, float moveSpeed = 0.0f)
        : m_name(std::move(name)), m_iType(type), m_fLength(length), m_fMoveSpeed(moveSpeed)
    {
    }
    /// How fast the sequence's motion carries an entity forward, units per second.
    float GetMoveSpeed() const { return m_fMoveSpeed; }
    const char* GetName() const { return m_name.c_str(); }
    int GetType() const { return m_iType; }
    float GetLength() const { return m_fLength; }

private:
    std::string m_name;
    int m_iType;
    float m_fLength;
    float m_fMoveSpeed;
};

/// The sequences of one animation file.
class OrvAnimSequenceSet : public VRefCounter
{
public:
    explicit OrvAnimSequenceSet(std::string file) : m_file(std::move(file)) {}
    const std::string& GetFilename() const { return m_file; }
    void Add(OrvAnimSequence* sequence) { m_sequences.emplace_back(sequence); }
    OrvAnimSequence* GetSequence(const char* name, int type) const;

private:
    std::string m_file;
    std::vector<VSmartPtr<OrvAnimSequence>> m_sequences;
};

/// The sequence sets of a mesh; the collection holds a reference on each.
class OrvAnimSequenceSetCollection_cl
{
public:
    void Add(OrvAnimSequenceSet* set) { m_sets.emplace_back(set); }
    int Count() const { return int(m_sets.size()); }
    OrvAnimSequenceSet* GetSet(int i) const { return m_sets[std::size_t(i)]; }
    /// First sequence of that name and type over the sets; null when none.
    OrvAnimSequence* GetSequence(const char* name, int type) const;

private:
    std::vector<VSmartPtr<OrvAnimSequenceSet>> m_sets;
};

class OrvAnimSequenceSetManager_cl
{
public:
    /// The set of an animation file the engine knows; null otherwise.
    static OrvAnimSequenceSet* LoadAnimSequenceSet(const char* file);
};

class VResource : public VRefCounter
{
public:
    explicit VResource(std::string name) : m_name(std::move(name)) {}
    const char* GetFilename() const { return m_name.c_str(); }

private:
    std::string m_name;
};

/// A mesh that entities show; bounds in engine units.
class VDynamicMesh : public VResource
{
public:
    using VResource::VResource;

    static class VMeshManager& GetResourceManager();

    zvvVec3 m_vBoxMin, m_vBoxMax;
    VSmartPtr<VisSkeleton_cl> m_spSkeleton;
    OrvAnimSequenceSetCollection_cl m_sequenceSets;
    /// For a merged mesh: the files of the meshes it was merged from.
    std::vector<std::string> m_sourceFiles;

    VisSkeleton_cl* GetSkeleton() const { return m_spSkeleton; }
    /// The bounds; reports a box that holds a value that is not a number.
    void GetBoundingBox(zvvVec3& boxMin, zvvVec3& boxMax) const;
    OrvAnimSequenceSetCollection_cl& GetSequenceSetCollection() { return m_sequenceSets; }
};

/// One mesh of a merge; the other members keep their defaults.
struct MeshMergeInfo_t
{
    VDynamicMesh* m_pMesh = nullptr;
    int m_iSurfaceMask = -1;
    bool m_bMergeAnimations = true;
};

class VResourceManager
{
public:
    virtual ~VResourceManager() = default;
    /// Forgets the resource; answers false when it was not held.
    bool RemoveResource(VResource* resource);

protected:
    std::vector<VSmartPtr<VResource>> m_resources;
};

class VMeshManager : public VResourceManager
{
public:
    /// The mesh of a model file the engine knows, loaded once; null otherwise.
    VDynamicMesh* LoadDynamicMesh(const char* file);
    /// A new mesh made of the records' meshes; null when a record has none or
    /// the count is below 1. The call is recorded.
    VDynamicMesh* MergeDynamicMeshes(const char* name, const MeshMergeInfo_t* infos, int count,
                                     VisSkeleton_cl* skeleton, zvvGlobalLog* log);
    VDynamicMesh* FindMesh(const char* name) const;
    int GetResourceCount() const { return int(m_resources.size()); }
    /// Drops every mesh (the scene is unloaded).
    void PurgeAll() { m_resources.clear(); }
};

/// Plays one sequence on a skeleton; shared by the entities it drives.
class OrvSkeletalAnimControl_cl : public VRefCounter
{
public:
    static OrvSkeletalAnimControl_cl* Create(VisSkeleton_cl* skeleton, OrvAnimSequence* sequence, int flags,
                                             float speed, bool play);
    VSmartPtr<VisSkeleton_cl> m_spSkeleton;
    VSmartPtr<OrvAnimSequence> m_spSequence;
    int m_iFlags = 0;
    float m_fSpeed = 1.0f;
    bool m_bPlaying = false;
};

class OrvAnimFinalSkeletalResult_cl : public VRefCounter
{
public:
    void SetSkeletalAnimInput(OrvSkeletalAnimControl_cl* input) { m_spInput = input; }
    OrvSkeletalAnimControl_cl* GetSkeletalAnimInput() const { return m_spInput; }

private:
    VSmartPtr<OrvSkeletalAnimControl_cl> m_spInput;
};

class OrvAnimConfig_cl : public VRefCounter
{
public:
    /// A configuration for the mesh; its final result is handed out too.
    static OrvAnimConfig_cl* CreateSkeletalConfig(VDynamicMesh* mesh, OrvAnimFinalSkeletalResult_cl** finalResult);
    unsigned GetFlags() const { return m_iFlags; }
    void SetFlags(unsigned flags) { m_iFlags = flags; }
    OrvAnimFinalSkeletalResult_cl* GetFinalResult() const { return m_spFinal; }

private:
    VSmartPtr<VDynamicMesh> m_spMesh;
    VSmartPtr<OrvAnimFinalSkeletalResult_cl> m_spFinal;
    unsigned m_iFlags = 0;
};

/// The transitions between a mesh's sequences, from a transition file.
class VTransitionTable : public VRefCounter
{
public:
    VTransitionTable(std::string file, VDynamicMesh* mesh) : m_file(std::move(file)), m_spMesh(mesh) {}
    bool IsLoaded() const { return m_bLoaded; }
    const std::string& GetFilename() const { return m_file; }
    VDynamicMesh* GetMesh() const { return m_spMesh; }
    bool m_bLoaded = true;

private:
    std::string m_file;
    VSmartPtr<VDynamicMesh> m_spMesh;
};

class VTransitionManager
{
public:
    static VTransitionManager& GlobalManager();
    /// The table of a transition file the engine knows, for the mesh; null otherwise.
    VTransitionTable* LoadTransitionTable(VDynamicMesh* mesh, const char* file);
    void PurgeAll() { m_tables.clear(); }

private:
    std::vector<VSmartPtr<VTransitionTable>> m_tables;
};

/// Plays the sequence of the state it was asked for; a request for the state
/// it is in changes nothing.
class VTransitionStateMachine : public IOrvObjectComponent
{
    V_DECLARE_TYPE(VTransitionStateMachine)
public:
    void SetTransitionTable(VTransitionTable* table) { m_spTable = table; }
    VTransitionTable* GetTransitionTable() const { return m_spTable; }
    /// Answers false without a table or a sequence.
    bool SetState(OrvAnimSequence* sequence);
    OrvAnimSequence* GetActiveState() const { return m_spState; }
    /// Moves the owner along its heading by the active sequence's motion.
    void OnTick(float dt) override;
    int GetStateChangeCount() const { return m_iChanges; }

private:
    VSmartPtr<VTransitionTable> m_spTable;
    VSmartPtr<OrvAnimSequence> m_spState;
    int m_iChanges = 0;
};
