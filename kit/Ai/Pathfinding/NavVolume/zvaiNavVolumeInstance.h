#pragma once

// A section's navigation volume placed in the world by a translation. It
// reads the cells and edges of a shared zvaiNavVolume and owns the edges that
// exist only at run time (the joins to loaded neighbours): a cell's edges are
// its original run followed by its owned run. Also the mediator that answers
// spatial queries on a volume, of which only the slot exists so far.

#include <Ai/Pathfinding/NavVolume/zvaiNavVolume.h>
#include <Ai/Pathfinding/Utilities/zvaiOwnedEdgeRuns.h>

class zvaiNavVolumeInstance : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavVolumeInstance)

    typedef zvaiNavVolume::Edge Edge;
    typedef zvaiInstancedEdgeRun CellInstance;

    zvaiNavVolumeInstance();
    explicit zvaiNavVolumeInstance(zvFinishFlag) {}
    ~zvaiNavVolumeInstance() override;

    const zvClass* getReflectedClass() const override;
    /// After loading: the counts of the borrowed arrays are taken from the loaded volume.
    void finishLoaded();

    zvaiNavVolumeInstance(const zvaiNavVolumeInstance&) = delete;
    zvaiNavVolumeInstance& operator=(const zvaiNavVolumeInstance&) = delete;

    /// Binds the instance to volume (one reference held).
    void init(zvaiNavVolume* volume, zvUint32 sectionUid);

    ZV_FORCE_INLINE zvUint32 getSectionUid() const { return m_sectionUid; }
    ZV_FORCE_INLINE int getRuntimeId() const { return m_runtimeId; }
    ZV_FORCE_INLINE void setRuntimeId(int id) { m_runtimeId = id; }
    ZV_FORCE_INLINE const zvaiNavVolume* getOriginalVolume() const { return m_originalVolume; }
    ZV_FORCE_INLINE int getNumCells() const { return m_numOriginalCells; }
    ZV_FORCE_INLINE int getNumOriginalEdges() const { return m_numOriginalEdges; }

    const Edge& getEdge(int e) const;
    CellInstance getOwnedEdgeRun(int cell) const;
    /// A new owned edge of the cell (flags 0, no opposite); null when out of memory.
    Edge* addOwnedEdgeToCell(int cell);
    void removeOwnedEdge(int cell, int e);
    void dropAllOwnedEdges();
    /// The volume's bounds moved by the translation.
    void getAabbWorld(zvAabb& aabbOut) const;

    zvInt32 m_numOriginalCells;
    zvInt32 m_numOriginalEdges;
    /// One reference held.
    zvaiNavVolume* m_originalVolume;
    zvArray<zvInt32> m_cellMap;
    zvArray<CellInstance> m_instancedCells;
    zvArray<Edge> m_ownedEdges;
    zvUint32 m_sectionUid;
    zvInt32 m_runtimeId;
    zvUint32 m_layer;
    zvVector4f m_translation;

private:
    zvaiOwnedEdgeRuns<Edge> runs() const;
};

extern zvClass zvaiNavVolumeInstanceClass;
extern zvClass zvaiNavVolumeInstanceCellInstanceClass;
extern zvTypeInfo zvaiNavVolumeInstanceTypeInfo;
extern const zvTypeInfo zvaiNavVolumeInstanceCellInstanceTypeInfo;
void zvaiNavVolumeInstance_finishCtor(void* object, int finishFlag);
void zvaiNavVolumeInstance_cleanup(void* object);
const void* zvaiNavVolumeInstance_getVtable();

class zvaiNavVolumeMediator : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavVolumeMediator)
};

extern zvClass zvaiNavVolumeMediatorClass;
