#pragma once

// Fixed-size elements carved from blocks of an element allocator. Free
// elements are chained through their own first word, so no element carries a
// header; blocks whose elements are all free can be found and given back by
// garbage collection. One owner serialises all access.

#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

class zvFreeList
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvFreeList)

    struct Element
    {
        Element* m_next;
    };

    /// Block header: inside the block (m_memory null) or from the block allocator.
    struct Block
    {
        Block* m_next;
        /// Element buffer when the header is separate; null when the header lies in it.
        char* m_memory;
        char* m_start;
        int m_numElements;
    };
    static_assert(sizeof(Block) == 32, "block header (64-bit)");

    /// A free element holds a pointer: the smallest element and alignment.
    static constexpr int MIN_ALIGNMENT = int(sizeof(Element));

    /// Receives every element slot of every block.
    typedef void (*MemoryWalkCallback)(void* element, int size, bool inUse, void* userArgs);

    zvFreeList();
    /// See init.
    zvFreeList(int elementSize, int alignment, int blockSize, zvMemoryAllocator* elementAllocator = ZV_NULL,
               zvMemoryAllocator* blockAllocator = ZV_NULL);
    ~zvFreeList();

    zvFreeList(const zvFreeList&) = delete;
    zvFreeList& operator=(const zvFreeList&) = delete;

    /// Releases everything held, then sets up: elements of elementSize rounded up
    /// to a multiple of alignment (at least alignment), blocks of blockSize bytes
    /// from elementAllocator (the calling thread's heap when null) and, when a
    /// block allocator is given, separate headers from it.
    void init(int elementSize, int alignment, int blockSize, zvMemoryAllocator* elementAllocator = ZV_NULL,
              zvMemoryAllocator* blockAllocator = ZV_NULL);

    /// Null when the element allocator has no memory.
    ZV_FORCE_INLINE void* alloc()
    {
        if (m_free != ZV_NULL)
        {
            Element* e = m_free;
            m_free = e->m_next;
            m_numFreeElements--;
            return e;
        }
        if (m_top < m_blockEnd)
        {
            char* e = m_top;
            m_top += m_elementSize;
            m_numFreeElements--;
            return e;
        }
        return allocateSlow();
    }

    ZV_FORCE_INLINE void free(void* p)
    {
        Element* e = static_cast<Element*>(p);
        e->m_next = m_free;
        m_free = e;
        m_numFreeElements++;
    }

    void* allocateSlow();

    /// Moves every block whose elements are all free to the free-block list.
    int garbageCollect();
    /// Continues the collection over at most numBlocks blocks; true when the
    /// pass reached the end.
    bool incrementalGarbageCollect(int numBlocks, int* numProcessedOut = ZV_NULL);
    /// Gives every free block back; returns their number.
    int freeAllFreeBlocks();
    /// Every element free again; the blocks are kept for reuse.
    void freeAll();
    /// Gives all blocks back; counters 0.
    void releaseAll();

    ZV_FORCE_INLINE int getNumFreeElements() const { return m_numFreeElements; }
    ZV_FORCE_INLINE int getTotalNumElements() const { return m_totalNumElements; }
    ZV_FORCE_INLINE int getNumUsedElements() const { return m_totalNumElements - m_numFreeElements; }
    ZV_FORCE_INLINE int getElementSize() const { return int(m_elementSize); }
    ZV_FORCE_INLINE int getAlignment() const { return m_align; }
    ZV_FORCE_INLINE int getBlockSize() const { return m_blockSize; }
    ZV_FORCE_INLINE int getNumElementsPerBlock() const { return m_numElementsPerBlock; }
    int getNumBlocks() const { return countBlocks(m_blocks); }
    int getNumFreeBlocks() const { return countBlocks(m_freeBlocks); }

    int _calcNumFreeElements() const;
    int _calcTotalNumElements() const;
    /// Counts agree and every listed free element lies on a slot of a used block.
    bool isFreeElementListValid() const;

    void walkMemory(MemoryWalkCallback callback, void* userArgs);
    void getMemoryStatistics(zvMemoryAllocator::MemoryStatistics& stats) const;

    /// Links the unused rest of the current block into the free list.
    void addSpaceToFreeList();

private:
    friend struct zvBaseTrackerLayouts;
    static int countBlocks(const Block* b);
    static Element* sortFreeList(Element* list);
    /// Sorts the block list by element address; returns the number of blocks.
    int sortBlocks();
    void releaseBlock(Block* b);
    bool blockContains(const Block* b, const void* p) const
    {
        const char* c = static_cast<const char*>(p);
        return c >= b->m_start && c < b->m_start + zvUlong(b->m_numElements) * m_elementSize;
    }

    Element* m_free;
    zvUint32 m_elementSize;
    int m_collectCount;
    Block* m_blocks;
    Block* m_freeBlocks;
    int m_blockSize;
    int m_align;
    int m_numElementsPerBlock;
    char* m_top;
    char* m_blockEnd;
    zvMemoryAllocator* m_elementAllocator;
    zvMemoryAllocator* m_blockAllocator;
    int m_totalNumElements;
    int m_numFreeElements;
};
