#pragma once

// The result of a memory scan: typed blocks (tracked ones first, in tracker
// order, then the buffers found inside them) and the references between
// them, as one concatenated list. Read-only once built; it holds the layout
// calculator so that the block types stay valid.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Memory/Allocator/FreeList/zvFreeList.h>
#include <Common/Base/Memory/System/Util/zvMemorySnapshot.h>
#include <Common/Base/Reflection/TypeTree/zvTrackerTypeTreeNode.h>

class zvTrackerSnapshot;
class zvTrackerLayoutCalculator;

class zvTrackerScanSnapshot : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvTrackerScanSnapshot)

    typedef zvTrackerTypeTreeNode Node;

    struct Block
    {
        /// May be null.
        const Node* m_type;
        const void* m_start;
        zvInt32 m_size;
        zvInt32 m_arraySize;
        /// First entry in the snapshot's reference list.
        zvInt32 m_startReferenceIndex;
        zvInt32 m_numReferences;
    };

    zvTrackerScanSnapshot();
    /// Takes over snapshot's raw snapshot (leaving it empty), copies its
    /// statistics text and references calc.
    zvTrackerScanSnapshot(zvTrackerSnapshot& snapshot, zvTrackerLayoutCalculator* calc);
    ~zvTrackerScanSnapshot() override;

    Block* addBlock(const Node* type, const void* start, int size);
    /// The block starting exactly at p.
    Block* getBlock(const void* p) const;
    /// The block at p, else the one at (p - 16) with bit 0 cleared.
    Block* findBlock(const void* p) const;
    Block* const* getBlockReferences(const Block* block) const;
    /// Position of target among block's references, -1 when absent.
    int findReferenceIndex(const Block* block, const Block* target) const;
    /// Blocks whose named type is spelt exactly typeName.
    void findBlocksOfType(const char* typeName, zvArray<const Block*>& blocksOut) const;

    /// Keeps an existing text (and asserts).
    void setText(const void* p, const char* text);
    const char* getText(const void* p) const;
    /// Null when there is none.
    const char* getStatistics() const;

    /// By start; the larger first at equal starts.
    void sortBlocks();
    /// Bytes covered by top-level blocks, over m_blocks as they are ordered.
    int calcTotalSize() const;
    /// The same over a sorted copy of blocks.
    static int calcTotalSize(const Block* const* blocks, int count);

    /// Appends a block's resolved references; used while the scan builds it.
    void setBlockReferences(Block* block, const void* const* values, int count);

    ZV_FORCE_INLINE const zvArray<Block*>& getBlocks() const { return m_blocks; }
    ZV_FORCE_INLINE const zvMemorySnapshot& getRawSnapshot() const { return m_rawSnapshot; }
    ZV_FORCE_INLINE zvTrackerLayoutCalculator* getLayoutCalculator() const { return m_layoutCalc; }

private:
    static int totalSizeOfSorted(const Block* const* blocks, int count);

    zvArray<Block*> m_blocks;
    zvPointerMap<const void*, Block*> m_blockMap;
    zvMemorySnapshot m_rawSnapshot;
    zvArray<Block*> m_references;
    zvFreeList m_blockFreeList;
    zvTrackerLayoutCalculator* m_layoutCalc;
    zvPointerMap<const void*, zvInt32> m_textMap;
    zvArray<char> m_text;
    zvArray<char> m_memSysStatistics;
};

static_assert(sizeof(zvTrackerScanSnapshot::Block) == 32, "scan block (64-bit)");
