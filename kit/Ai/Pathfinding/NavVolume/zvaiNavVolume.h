#pragma once

// Free space for flying or swimming agents: axis-aligned box cells (corners
// quantised to 16 bits) joined by edges through shared faces, and the
// streaming sets joining the volume to its neighbours' volumes. Only what the
// streaming code reads is here so far.

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingSet.h>
#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvaiNavVolume : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavVolume)

    enum CellEdgeFlagBits
    {
        EDGE_EXTERNAL_OPPOSITE = 64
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
    ~zvaiNavVolume() override;

    /// The cell's box in the volume's own space.
    void getCellAabb(int cell, zvAabb& aabbOut) const;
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
};
