#pragma once

// Free space for flying or swimming agents: axis-aligned box cells (corners
// quantised to 16 bits) joined by edges through shared faces, and the
// streaming sets joining the volume to its neighbours' volumes.

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingSet.h>
#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvTypeInfo;

class zvaiNavVolume : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavVolume)

    enum CellEdgeFlagBits
    {
        EDGE_EXTERNAL_OPPOSITE = 64
    };

    enum Constants
    {
        INVALID_CELL_INDEX = -1,
        INVALID_EDGE_INDEX = -1
    };

    struct Cell
    {
        zvUint16 m_min[3];
        zvInt16 m_numEdges;
        zvUint16 m_max[3];
        zvInt32 m_startEdgeIndex;
        zvInt32 m_data;
    };

    struct Edge
    {
        zvUint8 m_flags;
        /// A cell of this volume, or a packed key of another section's cell with EDGE_EXTERNAL_OPPOSITE.
        zvUint32 m_oppositeCell;
    };

    zvaiNavVolume();
    explicit zvaiNavVolume(zvFinishFlag) {}
    ~zvaiNavVolume() override;

    const zvClass* getReflectedClass() const override;

    ZV_FORCE_INLINE int getNumCells() const { return m_cells.getSize(); }
    ZV_FORCE_INLINE int getNumEdges() const { return m_edges.getSize(); }
    ZV_FORCE_INLINE const Cell& getCell(int cell) const { return m_cells[cell]; }
    ZV_FORCE_INLINE const Edge& getEdge(int edge) const { return m_edges[edge]; }

    /// A quantised point (in place) to the volume's own space.
    void getPointFromQuantized(zvVector4f& point) const;
    /// The cell's box in the volume's own space.
    void getCellAabb(int cell, zvAabb& aabbOut) const;
    void setAabb(const zvAabb& aabb, bool updateQuantization);
    void setResolution(int x, int y, int z, bool updateQuantization);
    /// Quantised 0 at the bounds' minimum corner and the resolution at the maximum corner.
    void updateQuantizationValues();
    void copy(const zvaiNavVolume& other);
    void swap(zvaiNavVolume& other);
    /// Frees the cells and edges; the resolutions become -1.
    void clear();
    /// The product of the cell box's extents, in all four lanes.
    static zvVector4f calcCellVolume(const zvaiNavVolume& volume, int cell);

    zvArray<Cell> m_cells;
    zvArray<Edge> m_edges;
    zvArray<zvaiStreamingSet> m_streamingSets;
    /// Bounds in the volume's own space.
    zvAabb m_aabb;
    /// One quantisation step per axis (w 0).
    zvVector4f m_quantizationScale;
    /// Where quantised 0 lies (w 0).
    zvVector4f m_quantizationOffset;
    /// Quantisation steps along x, y and z.
    zvInt32 m_res[3];
    /// Free for the application.
    zvUlong m_userData;
};

static_assert(sizeof(zvaiNavVolume::Cell) == 24);

extern zvClass zvaiNavVolumeClass;
extern zvClass zvaiNavVolumeCellClass;
extern zvClass zvaiNavVolumeEdgeClass;
extern zvTypeInfo zvaiNavVolumeTypeInfo;
extern const zvTypeInfo zvaiNavVolumeCellTypeInfo;
extern const zvTypeInfo zvaiNavVolumeEdgeTypeInfo;
void zvaiNavVolume_finishCtor(void* object, int finishFlag);
void zvaiNavVolume_cleanup(void* object);
const void* zvaiNavVolume_getVtable();
