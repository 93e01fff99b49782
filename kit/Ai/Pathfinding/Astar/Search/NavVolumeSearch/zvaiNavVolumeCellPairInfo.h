#pragma once

// The cells of one nav-volume search step, as edge filters and cost
// modifiers are told: the current cell, the adjacent cell and the edge
// between them.

#include <Ai/Pathfinding/NavVolume/zvaiNavVolume.h>
#include <Ai/Pathfinding/zvaiBaseTypes.h>

struct zvaiNavVolumeCellPairInfo
{
    struct CellInfo
    {
        zvaiPackedKey m_cellKey = ZVAI_INVALID_PACKED_KEY;
        const zvaiNavVolume::Cell* m_cell = nullptr;
    };

    CellInfo m_currentCellInfo;
    CellInfo m_adjacentCellInfo;
    zvaiPackedKey m_edgeKey = ZVAI_INVALID_PACKED_KEY;
    const zvaiNavVolume::Edge* m_edge = nullptr;
};
