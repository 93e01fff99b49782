/*
 * Serves fixed-size elements from larger blocks and counts what is free. A free element sits in
 * one of three places: the linked list m_free, the unused range from m_top to m_blockEnd, or a
 * wholly free block on m_freeBlocks. m_numFreeElements covers all three, so moving elements
 * between them leaves it unchanged. Collection moves wholly free blocks from m_blocks to
 * m_freeBlocks, where allocateSlow can reuse them or freeAllFreeBlocks can return their memory.
 * init sets the element size and allocators and has to run before the first allocation.
 */
#include <Common/Base/Memory/Allocator/FreeList/zvFreeList.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>

#include <algorithm>

zvFreeList::zvFreeList()
    : m_free(ZV_NULL), m_elementSize(0), m_collectCount(0), m_blocks(ZV_NULL), m_freeBlocks(ZV_NULL), m_blockSize(0),
      m_align(MIN_ALIGNMENT), m_numElementsPerBlock(0), m_top(ZV_NULL), m_blockEnd(ZV_NULL),
      m_elementAllocator(ZV_NULL), m_blockAllocator(ZV_NULL), m_totalNumElements(0), m_numFreeElements(0)
{
}

zvFreeList::zvFreeList(int elementSize, int alignment, int blockSize, zvMemoryAllocator* elementAllocator,
                       zvMemoryAllocator* blockAllocator)
    : zvFreeList()
{
    init(elementSize, alignment, blockSize, elementAllocator, blockAllocator);
}

zvFreeList::~zvFreeList()
{
    releaseAll();
}

void zvFreeList::init(int elementSize, int alignment, int blockSize, zvMemoryAllocator* elementAllocator,
                      zvMemoryAllocator* blockAllocator)
{
    // Old blocks go back before the fields change, since releaseBlock needs the block size and
    // allocators they were obtained with. Elements still in use become invalid.
    if (m_elementAllocator != ZV_NULL)
    {
        releaseAll();
    }
    ZV_ASSERT(0x32423432, blockSize > 0, "blockSize > 0");
    if (elementAllocator == ZV_NULL)
    {
        ZV_ASSERT(0x32423423, zvMemoryRouter::getInstancePtr(), "zvMemoryRouter::getInstancePtr()");
        if (zvMemoryRouter::getInstancePtr() != ZV_NULL)
        {
            elementAllocator = &zvMemoryRouter::getInstance().heap();
        }
        ZV_ASSERT(0x324A3432, elementAllocator, "elementAllocator");
    }
    m_free = ZV_NULL;
    m_blocks = ZV_NULL;
    m_freeBlocks = ZV_NULL;
    m_top = ZV_NULL;
    m_blockEnd = ZV_NULL;
    m_totalNumElements = 0;
    m_numFreeElements = 0;
    m_elementAllocator = elementAllocator;
    // A null block allocator is a valid choice: the block header then lives at the start of the
    // element buffer.
    m_blockAllocator = blockAllocator;
    m_collectCount = 0;

    if (alignment < MIN_ALIGNMENT || (alignment & (alignment - 1)) != 0)
    {
        ZV_ASSERT(0x324AB235, alignment >= MIN_ALIGNMENT, "align >= sizeof(Element)");
        alignment = zvMax2(alignment, MIN_ALIGNMENT);
        // Round a non-power-of-two up so the address arithmetic stays valid.
        int a = MIN_ALIGNMENT;
        while (a < alignment)
        {
            a <<= 1;
        }
        alignment = a;
    }
    m_align = alignment;
    // Rounds the size up to a multiple of the alignment, so aligning the first element of a block
    // aligns the rest: 20 bytes at alignment 16 become (20 + 15) & ~15 = 32.
    m_elementSize =
        elementSize >= alignment ? zvUint32((elementSize + alignment - 1) & ~(alignment - 1)) : zvUint32(alignment);
    m_blockSize = zvMax2(blockSize, 0);
    m_numElementsPerBlock = m_blockSize / int(m_elementSize);
}

// Opens a block and returns its first element, or null on failure. It overwrites m_top and
// m_blockEnd, so the previous range has to be used up first; elements left there would still be
// counted as free but be out of reach.
void* zvFreeList::allocateSlow()
{
    if (m_freeBlocks != ZV_NULL)
    {
        Block* b = m_freeBlocks;
        m_freeBlocks = b->m_next;
        b->m_next = m_blocks;
        m_blocks = b;
        m_top = b->m_start + m_elementSize;
        m_blockEnd = b->m_start + zvUlong(b->m_numElements) * m_elementSize;
        // The block's elements were already counted as free while it was parked, so only the one
        // handed out is subtracted and the total stays.
        m_numFreeElements--;
        return b->m_start;
    }

    if (m_blockSize == 0)
    {
        if (m_elementSize == 0)
        {
            ZV_ASSERT(0x324A2434, false, "The freelist probably has not been initialized - either in init or ctor.");
            return ZV_NULL;
        }
        // A zero block size is replaced on first use by about 256 bytes of elements, at least one,
        // plus room for the header or alignment gap. For 48-byte elements that is 5 * 48 = 240
        // bytes plus the extra.
        m_blockSize = int(m_elementSize) * zvMax2(256 / int(m_elementSize), 1) + zvMax2(m_align, int(sizeof(Block)));
        m_numElementsPerBlock = m_blockSize / int(m_elementSize);
    }
    if (m_elementAllocator == ZV_NULL)
    {
        return ZV_NULL;
    }

    Block* b;
    char* first;
    int count;
    if (m_blockAllocator != ZV_NULL)
    {
        b = static_cast<Block*>(m_blockAllocator->allocateBlock(int(sizeof(Block))));
        if (b == ZV_NULL)
        {
            return ZV_NULL;
        }
        if (m_blockAllocator->getAllocatedSize(b, int(sizeof(Block))) >= 48 && zvError::getInstancePtr() != ZV_NULL &&
            zvError::getInstance().isEnabled(0x343A4324))
        {
            ZV_WARN(0x343A4324, "Allocator is wasting significant memory, for 'Block' allocations");
            zvError::getInstance().setEnabled(0x343A4324, false);
        }
        int granted = m_blockSize;
        char* buffer = static_cast<char*>(m_elementAllocator->allocateBuffer(granted));
        if (buffer == ZV_NULL)
        {
            // The header was obtained first, so it has to be given back when the element buffer
            // fails.
            m_blockAllocator->freeBlock(b, int(sizeof(Block)));
            return ZV_NULL;
        }
        // Moves up to the next aligned address: 0x1008 at alignment 16 becomes 0x1010. The
        // precomputed count holds only if nothing was skipped and the granted size is the one
        // asked for; otherwise it is worked out from the bytes left.
        first = reinterpret_cast<char*>((zvUlong(buffer) + zvUlong(m_align - 1)) & ~zvUlong(m_align - 1));
        count = (first == buffer && granted == m_blockSize) ? m_numElementsPerBlock
                                                            : int((buffer + granted - first) / m_elementSize);
        b->m_memory = buffer;
    }
    else
    {
        int granted = m_blockSize;
        char* buffer = static_cast<char*>(m_elementAllocator->allocateBuffer(granted));
        if (buffer == ZV_NULL)
        {
            return ZV_NULL;
        }
        b = reinterpret_cast<Block*>(buffer);
        // Null marks a header that shares the buffer with its elements. releaseBlock relies on
        // this to choose between one free and two.
        b->m_memory = ZV_NULL;
        first =
            reinterpret_cast<char*>((zvUlong(buffer) + sizeof(Block) + zvUlong(m_align - 1)) & ~zvUlong(m_align - 1));
        count = buffer + granted > first ? int((buffer + granted - first) / m_elementSize) : 0;
    }
    if (count <= 0)
    {
        // A block size that cannot hold one element behind its header.
        b->m_start = first;
        // The block has not been added to the counters yet, so a count of 0 makes the subtractions
        // in releaseBlock change nothing.
        b->m_numElements = 0;
        releaseBlock(b);
        return ZV_NULL;
    }
    b->m_start = first;
    b->m_numElements = count;
    b->m_next = m_blocks;
    m_blocks = b;
    m_top = first + m_elementSize;
    m_blockEnd = first + zvUlong(count) * m_elementSize;
    m_totalNumElements += count;
    // One less than the total grows by, because the first element is returned to the caller.
    m_numFreeElements += count - 1;
    return first;
}

// Expects a block that is already unlinked and whose elements all count as free, as it lowers both
// counters by the full element count. The header is gone afterwards, so callers read m_next
// beforehand.
void zvFreeList::releaseBlock(Block* b)
{
    m_totalNumElements -= b->m_numElements;
    m_numFreeElements -= b->m_numElements;
    if (b->m_memory != ZV_NULL)
    {
        // The buffer goes first because its address is stored in the header. The size passed is
        // m_blockSize, so that field must stay unchanged while blocks exist.
        m_elementAllocator->freeBuffer(b->m_memory, m_blockSize);
        m_blockAllocator->freeBlock(b, int(sizeof(Block)));
    }
    else
    {
        m_elementAllocator->freeBuffer(b, m_blockSize);
    }
}

int zvFreeList::countBlocks(const Block* b)
{
    int n = 0;
    for (; b != ZV_NULL; b = b->m_next)
    {
        n++;
    }
    return n;
}

// Turns the unused range into ordinary list entries, so that later steps have one list to look at.
// The free count already includes these elements.
void zvFreeList::addSpaceToFreeList()
{
    // Pushed from the end so the rest comes out in address order.
    if (m_top != ZV_NULL)
    {
        for (char* p = m_blockEnd - m_elementSize; p >= m_top; p -= m_elementSize)
        {
            Element* e = reinterpret_cast<Element*>(p);
            e->m_next = m_free;
            m_free = e;
        }
    }
    m_top = ZV_NULL;
    m_blockEnd = ZV_NULL;
}

// Sorts by address by relinking, with no recursion or extra memory. For addresses 3, 1, 2 the
// first pass merges runs of one into 1, 3 and 2; the second merges those into 1, 2, 3.
zvFreeList::Element* zvFreeList::sortFreeList(Element* list)
{
    if (list == ZV_NULL || list->m_next == ZV_NULL)
    {
        return list;
    }
    // Bottom-up merge sort, runs doubling from 1.
    for (int run = 1;; run *= 2)
    {
        Element* p = list;
        Element* head = ZV_NULL;
        Element** tail = &head;
        int merges = 0;
        while (p != ZV_NULL)
        {
            merges++;
            Element* q = p;
            int psize = 0;
            for (int i = 0; i < run && q != ZV_NULL; i++)
            {
                psize++;
                q = q->m_next;
            }
            int qsize = run;
            while (psize > 0 || (qsize > 0 && q != ZV_NULL))
            {
                Element* e;
                if (psize == 0)
                {
                    e = q;
                    q = q->m_next;
                    qsize--;
                }
                else if (qsize == 0 || q == ZV_NULL || p <= q)
                {
                    e = p;
                    p = p->m_next;
                    psize--;
                }
                else
                {
                    e = q;
                    q = q->m_next;
                    qsize--;
                }
                *tail = e;
                tail = &e->m_next;
            }
            p = q;
        }
        *tail = ZV_NULL;
        list = head;
        // A pass with a single merge covered the whole list in one pair of runs, so the list is
        // sorted.
        if (merges <= 1)
        {
            return list;
        }
    }
}

int zvFreeList::sortBlocks()
{
    int n = countBlocks(m_blocks);
    if (n < 2)
    {
        return n;
    }
    zvLocalArray<Block*> blocks(n);
    for (Block* b = m_blocks; b != ZV_NULL; b = b->m_next)
    {
        blocks.pushBack(b);
    }
    std::sort(blocks.begin(), blocks.end(), [](const Block* a, const Block* b) { return a->m_start < b->m_start; });
    for (int i = 0; i < n; i++)
    {
        blocks[i]->m_next = i + 1 < n ? blocks[i + 1] : ZV_NULL;
    }
    m_blocks = blocks[0];
    return n;
}

// Parks the wholly free blocks on m_freeBlocks and returns how many moved; their memory stays
// held. With blocks and free elements both in address order, the free elements of a block form one
// run, so a single walk over both lists is enough.
int zvFreeList::garbageCollect()
{
    if (m_blocks == ZV_NULL)
    {
        return 0;
    }
    sortBlocks();
    // Has to come before the sort so the unused elements are counted too. It also clears m_top,
    // which could otherwise point into a block that gets parked.
    addSpaceToFreeList();
    m_free = sortFreeList(m_free);

    Element* kept = ZV_NULL;
    Element** keptTail = &kept;
    Element* cur = m_free;
    Block** link = &m_blocks;
    int moved = 0;
    while (Block* b = *link)
    {
        // Skip (and keep) free elements below the block; none should exist.
        while (cur != ZV_NULL && reinterpret_cast<char*>(cur) < b->m_start)
        {
            *keptTail = cur;
            keptTail = &cur->m_next;
            cur = cur->m_next;
        }
        Element* first = cur;
        int n = 0;
        while (cur != ZV_NULL && blockContains(b, cur))
        {
            n++;
            cur = cur->m_next;
        }
        if (n == b->m_numElements)
        {
            *link = b->m_next;
            // The run of this block is not appended to the kept list, which removes its elements
            // from m_free without touching them one by one.
            b->m_next = m_freeBlocks;
            m_freeBlocks = b;
            moved++;
        }
        else
        {
            if (n > 0)
            {
                *keptTail = first;
                // Finds the last link of the run. That link still leads to the following block's
                // elements until the next append or the final assignment overwrites it.
                for (Element* e = first; e != cur; e = e->m_next)
                {
                    keptTail = &e->m_next;
                }
            }
            link = &b->m_next;
        }
    }
    *keptTail = cur;
    m_free = kept;
    m_collectCount = 0;
    return moved;
}

// Examines up to numBlocks blocks per call and returns true once the end of the list is reached.
// m_collectCount is the position to resume from and grows only for blocks that stay. With three
// blocks, a limit of 2 and the first one wholly free, it ends at 1, which is then the index of the
// third block.
bool zvFreeList::incrementalGarbageCollect(int numBlocks, int* numProcessedOut)
{
    int processed = 0;
    Block** link = &m_blocks;
    for (int i = 0; i < m_collectCount && *link != ZV_NULL; i++)
    {
        link = &(*link)->m_next;
    }
    while (*link != ZV_NULL && processed < numBlocks)
    {
        Block* b = *link;
        processed++;
        // The end address counts as inside because m_top equals it once the block is used up;
        // unused is then 0.
        bool isCurrent =
            m_top != ZV_NULL && m_top >= b->m_start && m_top <= b->m_start + zvUlong(b->m_numElements) * m_elementSize;
        int unused = isCurrent ? int((m_blockEnd - m_top) / m_elementSize) : 0;

        zvLocalArray<Element*> inside(b->m_numElements);
        // Takes the block's elements out of m_free. The whole list is scanned for each block
        // examined, so the cost grows with the number of free elements.
        Element** fl = &m_free;
        while (*fl != ZV_NULL)
        {
            if (blockContains(b, *fl))
            {
                inside.pushBack(*fl);
                *fl = (*fl)->m_next;
            }
            else
            {
                fl = &(*fl)->m_next;
            }
        }
        if (inside.getSize() + unused == b->m_numElements)
        {
            if (isCurrent)
            {
                // The range has to be dropped with the block: allocateSlow hands a parked block
                // out again from its start, and a leftover m_top would give out the same elements
                // twice.
                m_top = ZV_NULL;
                m_blockEnd = ZV_NULL;
            }
            *link = b->m_next;
            b->m_next = m_freeBlocks;
            m_freeBlocks = b;
        }
        else
        {
            std::sort(inside.begin(), inside.end());
            // Pushing from the highest address down leaves the lowest at the head of the list.
            for (int k = inside.getSize() - 1; k >= 0; k--)
            {
                inside[k]->m_next = m_free;
                m_free = inside[k];
            }
            link = &b->m_next;
            m_collectCount++;
        }
    }
    if (numProcessedOut)
    {
        *numProcessedOut = processed;
    }
    bool done = *link == ZV_NULL;
    if (done)
    {
        m_collectCount = 0;
    }
    return done;
}

int zvFreeList::freeAllFreeBlocks()
{
    int n = 0;
    while (Block* b = m_freeBlocks)
    {
        m_freeBlocks = b->m_next;
        releaseBlock(b);
        n++;
    }
    return n;
}

// Makes all elements free at once but keeps the memory for reuse. Pointers handed out earlier
// become invalid. m_free can simply be dropped because a parked block is carved anew when it is
// reopened.
void zvFreeList::freeAll()
{
    while (Block* b = m_blocks)
    {
        m_blocks = b->m_next;
        b->m_next = m_freeBlocks;
        m_freeBlocks = b;
    }
    m_free = ZV_NULL;
    m_top = ZV_NULL;
    m_blockEnd = ZV_NULL;
    m_collectCount = 0;
    m_numFreeElements = m_totalNumElements;
}

void zvFreeList::releaseAll()
{
    // Moves the blocks in use to the parked list first, so the next call returns all of them.
    // Element size, block size and allocators survive, and the list can allocate again.
    freeAll();
    freeAllFreeBlocks();
    m_free = ZV_NULL;
    m_top = ZV_NULL;
    m_blockEnd = ZV_NULL;
    m_totalNumElements = 0;
    m_numFreeElements = 0;
    m_collectCount = 0;
}

// Recounts the three places a free element can be in, as a check on the running counter.
int zvFreeList::_calcNumFreeElements() const
{
    int n = 0;
    for (const Element* e = m_free; e != ZV_NULL; e = e->m_next)
    {
        n++;
    }
    if (m_top != ZV_NULL)
    {
        n += int((m_blockEnd - m_top) / m_elementSize);
    }
    for (const Block* b = m_freeBlocks; b != ZV_NULL; b = b->m_next)
    {
        n += b->m_numElements;
    }
    return n;
}

int zvFreeList::_calcTotalNumElements() const
{
    int n = 0;
    for (const Block* b = m_blocks; b != ZV_NULL; b = b->m_next)
    {
        n += b->m_numElements;
    }
    for (const Block* b = m_freeBlocks; b != ZV_NULL; b = b->m_next)
    {
        n += b->m_numElements;
    }
    return n;
}

bool zvFreeList::isFreeElementListValid() const
{
    if (_calcNumFreeElements() != m_numFreeElements || _calcTotalNumElements() != m_totalNumElements)
    {
        return false;
    }
    for (const Element* e = m_free; e != ZV_NULL; e = e->m_next)
    {
        bool found = false;
        for (const Block* b = m_blocks; b != ZV_NULL && !found; b = b->m_next)
        {
            // A list entry must lie in a block of m_blocks, not a parked one, and start on an
            // element boundary.
            found = blockContains(b, e) && zvUlong(reinterpret_cast<const char*>(e) - b->m_start) % m_elementSize == 0;
        }
        if (!found)
        {
            return false;
        }
    }
    return true;
}

// Reports the elements with their size and whether they are in use, parked blocks first. It
// reorders blocks and free elements on the way, and the callback must not allocate from or free to
// this list, because the walk follows its links.
void zvFreeList::walkMemory(MemoryWalkCallback callback, void* userArgs)
{
    ZV_ASSERT(0x00342434, _calcNumFreeElements() == m_numFreeElements && _calcTotalNumElements() == m_totalNumElements,
              "_calcNumFreeElements() == m_numFreeElements && _calcTotalNumElements() == m_totalNumElements");
    for (Block* b = m_freeBlocks; b != ZV_NULL; b = b->m_next)
    {
        for (int i = 0; i < b->m_numElements; i++)
        {
            callback(b->m_start + zvUlong(i) * m_elementSize, int(m_elementSize), false, userArgs);
        }
    }
    if (m_blocks == ZV_NULL)
    {
        ZV_ASSERT(0x00F23434, m_top == m_blockEnd, "m_top == m_blockEnd");
        ZV_ASSERT(0x00F23434, m_numFreeElements == m_totalNumElements, "m_numFreeElements == m_totalNumElements");
        return;
    }
    sortBlocks();
    addSpaceToFreeList();
    m_free = sortFreeList(m_free);
    const Element* next = m_free;
    for (Block* b = m_blocks; b != ZV_NULL; b = b->m_next)
    {
        for (int i = 0; i < b->m_numElements; i++)
        {
            char* p = b->m_start + zvUlong(i) * m_elementSize;
            // Both sequences ascend, so comparing with the next free element is enough. With
            // elements 1 and 3 of four free, the reports are used, free, used, free.
            bool isFree = next != ZV_NULL && reinterpret_cast<const char*>(next) == p;
            if (isFree)
            {
                next = next->m_next;
            }
            callback(p, int(m_elementSize), !isFree, userArgs);
        }
    }
}

void zvFreeList::getMemoryStatistics(zvMemoryAllocator::MemoryStatistics& stats) const
{
    int allocated = 0;
    for (const Block* lists[2] = {m_blocks, m_freeBlocks}; const Block* first : lists)
    {
        for (const Block* b = first; b != ZV_NULL; b = b->m_next)
        {
            if (b->m_memory != ZV_NULL)
            {
                // Asks the allocators for real sizes, so m_allocated includes headers, alignment
                // gaps and rounding that the element-based figures below leave out.
                allocated += m_elementAllocator->getAllocatedSize(b->m_memory, m_blockSize);
                allocated += m_blockAllocator->getAllocatedSize(b, int(sizeof(Block)));
            }
            else
            {
                allocated += m_elementAllocator->getAllocatedSize(b, m_blockSize);
            }
        }
    }
    stats.m_allocated = allocated;
    // Ten elements of 48 bytes with three free give 7 * 48 = 336 bytes in use and 144 available.
    stats.m_inUse = (m_totalNumElements - m_numFreeElements) * int(m_elementSize);
    stats.m_available = m_numFreeElements * int(m_elementSize);
    stats.m_totalAvailable = stats.m_available;
    stats.m_largestBlock = int(m_elementSize);
}
