#pragma once

// Stored potentially-visible-set data: a 6-byte-node static tree of cells,
// the visibility bits of every cell packed in blocks, the cell-to-block map
// and the block headers. Records are laid out as they are in files.
//
// Layout (64-bit): cells 0, bytesPerCells 48, cellsPerBlock 52, pvs 56,
// map 72, blocks 88; 112 bytes.

#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeStorages.h>
#include <Common/Base/Container/Array/zvArray.h>

class zvcdStaticPvs
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvcdStaticPvs)

    /// Where one block's bytes lie in pvs.
    struct BlockHeader
    {
        zvUint32 m_offset;
        zvUint32 m_length;
    };

    zvcdStaticPvs();
    /// Frees, when owned, blocks, map and pvs, then the cell tree's nodes.
    ~zvcdStaticPvs();

    zvcdStaticPvs(const zvcdStaticPvs&) = delete;
    zvcdStaticPvs& operator=(const zvcdStaticPvs&) = delete;

    zvcdStaticTree::Tree<zvcdStaticTree::DynamicStorage6> m_cells;
    int m_bytesPerCells;
    int m_cellsPerBlock;
    zvArray<zvUint8> m_pvs;
    zvArray<zvUint16> m_map;
    zvArray<BlockHeader> m_blocks;
};

static_assert(sizeof(zvcdStaticPvs::BlockHeader) == 8, "stored record");
static_assert(sizeof(zvcdStaticPvs) == 112, "arrays at 56, 72, 88 (64-bit)");
