#pragma once

// A section's navigation volume placed in the world by a translation. It
// reads the cells and edges of a shared zvaiNavVolume and owns the edges that
// exist only at run time (the joins to loaded neighbours): a cell's edges are
// its original run followed by its owned run. An instance bound with tempInit
// has no cell map and is read-only.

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

    /// Binds the instance to volume (one reference held) with a cell map that lets cells gain owned edges.
    void init(zvaiNavVolume* volume, zvUint32 sectionUid);
    /// Binds a temporary, read-only instance (runtime id 0, no cell map).
    void tempInit(zvaiNavVolume* volume);

    ZV_FORCE_INLINE zvUint32 getSectionUid() const { return m_sectionUid; }
    ZV_FORCE_INLINE int getRuntimeId() const { return m_runtimeId; }
    ZV_FORCE_INLINE void setRuntimeId(int id) { m_runtimeId = id; }
    ZV_FORCE_INLINE const zvaiNavVolume* getOriginalVolume() const { return m_originalVolume; }
    ZV_FORCE_INLINE int getNumCells() const { return m_numOriginalCells; }
    ZV_FORCE_INLINE int getNumOriginalEdges() const { return m_numOriginalEdges; }

    ZV_FORCE_INLINE const zvaiNavVolume::Cell& getCell(int cell) const { return m_originalVolume->m_cells[cell]; }
    ZV_FORCE_INLINE int getNumEdges() const { return m_numOriginalEdges + m_ownedEdges.getSize(); }
    const Edge& getEdge(int e) const;
    CellInstance getOwnedEdgeRun(int cell) const;
    /// The cell's instanced record, created as {-1, 0} when missing; null (reported) for a tempInit
    /// instance or when out of memory.
    CellInstance* instanceCell(int cell);
    /// A new owned edge of the cell (flags 0, no opposite); null when out of memory or read-only.
    Edge* addOwnedEdgeToCell(int cell);
    void removeOwnedEdge(int cell, int e);
    void dropAllOwnedEdges();
    /// The volume's bounds moved by the translation.
    void getAabbWorld(zvAabb& aabbOut) const;
    void getCellAabbLocal(int cell, zvAabb& aabbOut) const { m_originalVolume->getCellAabb(cell, aabbOut); }
    /// The cell's box moved by the translation.
    void getCellWorldAabb(int cell, zvAabb& aabbOut) const;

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
    /// Takes a reference to the volume and its counts; false (reported) when already bound.
    bool bind(zvaiNavVolume* volume);
    /// False (reported) for an instance without a complete cell map.
    bool canModify() const;
};

extern zvClass zvaiNavVolumeInstanceClass;
extern zvClass zvaiNavVolumeInstanceCellInstanceClass;
extern zvTypeInfo zvaiNavVolumeInstanceTypeInfo;
extern const zvTypeInfo zvaiNavVolumeInstanceCellInstanceTypeInfo;
void zvaiNavVolumeInstance_finishCtor(void* object, int finishFlag);
void zvaiNavVolumeInstance_cleanup(void* object);
const void* zvaiNavVolumeInstance_getVtable();

#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeMediator.h>
