/*
 * Stores the blocks of a scan, finds them by start address and answers queries about references,
 * types, texts and sizes. Blocks live in a free list, while the block array, the map and the
 * reference list just point to them. The references of all blocks share one array, in which a
 * block owns the run given by its start index and count. Texts are packed into one character array
 * in the same way and found by offset. Add all blocks before setting references, and sort them
 * before asking for the total size.
 */
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerScanSnapshot.h>

#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutCalculator.h>
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerSnapshot.h>
#include <Common/Base/System/Error/zvError.h>

#include <algorithm>
#include <cstring>

namespace
{
    typedef zvTrackerScanSnapshot::Block Block;

    // Puts an enclosing block ahead of those inside it, which totalSizeOfSorted depends on: at
    // start 100, size 64 comes before size 16.
    bool byStartLargerFirst(const Block* a, const Block* b)
    {
        if (a->m_start != b->m_start)
        {
            return static_cast<const char*>(a->m_start) < static_cast<const char*>(b->m_start);
        }
        return a->m_size > b->m_size;
    }
} // namespace

zvTrackerScanSnapshot::zvTrackerScanSnapshot()
    : m_blockFreeList(int(sizeof(Block)), int(alignof(Block)), 4096, ZV_NULL), m_layoutCalc(ZV_NULL)
{
}

zvTrackerScanSnapshot::zvTrackerScanSnapshot(zvTrackerSnapshot& snapshot, zvTrackerLayoutCalculator* calc)
    : m_blockFreeList(int(sizeof(Block)), int(alignof(Block)), 4096, ZV_NULL), m_layoutCalc(calc)
{
    if (m_layoutCalc)
    {
        // Balanced by removeReference in the destructor.
        m_layoutCalc->addReference();
    }
    m_rawSnapshot.swap(snapshot.getRawSnapshot());
    if (const char* stats = snapshot.getMemSysStatistics())
    {
        // The extra byte copies the terminator, so getStatistics can return the array as a C
        // string.
        m_memSysStatistics.append(stats, int(std::strlen(stats)) + 1);
    }
}

zvTrackerScanSnapshot::~zvTrackerScanSnapshot()
{
    // Gives back all blocks together. The containers cleared next hold only pointers to them and
    // don't own them.
    m_blockFreeList.releaseAll();
    m_blocks.clearAndDeallocate();
    m_blockMap.clearAndDeallocate();
    m_references.clearAndDeallocate();
    m_textMap.clearAndDeallocate();
    m_text.clearAndDeallocate();
    m_memSysStatistics.clearAndDeallocate();
    if (m_layoutCalc)
    {
        m_layoutCalc->removeReference();
    }
}

zvTrackerScanSnapshot::Block* zvTrackerScanSnapshot::addBlock(const Node* type, const void* start, int size)
{
    Block* b = static_cast<Block*>(m_blockFreeList.alloc());
    if (!b)
    {
        return ZV_NULL;
    }
    b->m_type = type;
    b->m_start = start;
    b->m_size = size;
    b->m_arraySize = -1;
    // An empty run at the current end of the list, so the block passes the range check in
    // getBlockReferences before its references are set.
    b->m_startReferenceIndex = m_references.getSize();
    b->m_numReferences = 0;
    m_blocks.pushBack(b);
    m_blockMap.insert(start, b);
    return b;
}

zvTrackerScanSnapshot::Block* zvTrackerScanSnapshot::getBlock(const void* p) const
{
    // Only an exact start matches; a pointer into the middle of a block gives null.
    return m_blockMap.getWithDefault(p, ZV_NULL);
}

zvTrackerScanSnapshot::Block* zvTrackerScanSnapshot::findBlock(const void* p) const
{
    if (Block* b = getBlock(p))
    {
        return b;
    }
    // Steps back over 16 bytes and clears the low bit: 0x2010 and 0x2011 both lead to the block at
    // 0x2000.
    const zvUlong header = (zvUlong(p) - 16) & ~zvUlong(1);
    return getBlock(reinterpret_cast<const void*>(header));
}

zvTrackerScanSnapshot::Block* const* zvTrackerScanSnapshot::getBlockReferences(const Block* block) const
{
    // An index equal to the list size is accepted, since a block without references may have it.
    // The result may then be one past the end, so read no more than m_numReferences entries.
    const bool ok =
        block && block->m_startReferenceIndex >= 0 && block->m_startReferenceIndex <= m_references.getSize();
    ZV_ASSERT(0x32432432, ok,
              "block->m_startReferenceIndex >= 0 && block->m_startReferenceIndex <= m_references.getSize()");
    if (!ok)
    {
        return ZV_NULL;
    }
    return m_references.begin() + block->m_startReferenceIndex;
}

int zvTrackerScanSnapshot::findReferenceIndex(const Block* block, const Block* target) const
{
    Block* const* refs = getBlockReferences(block);
    if (!refs)
    {
        return -1;
    }
    // Keeps the search inside the list: with start 8, count 5 and 10 entries in total, only 2 are
    // looked at.
    const int n = zvMin2(block->m_numReferences, m_references.getSize() - block->m_startReferenceIndex);
    for (int i = 0; i < n; ++i)
    {
        if (refs[i] == target)
        {
            return i;
        }
    }
    return -1;
}

void zvTrackerScanSnapshot::findBlocksOfType(const char* typeName, zvArray<const Block*>& blocksOut) const
{
    if (!typeName)
    {
        return;
    }
    for (const Block* b : m_blocks)
    {
        // Blocks with a null or unnamed type are skipped. Matches are appended, and what blocksOut
        // already holds stays.
        if (b->m_type && b->m_type->isNamedType() && b->m_type->m_name.equalsCString(typeName))
        {
            blocksOut.pushBack(b);
        }
    }
}

void zvTrackerScanSnapshot::setText(const void* p, const char* text)
{
    if (!text)
    {
        return;
    }
    const bool present = m_textMap.hasKey(p);
    ZV_ASSERT(0x424AA234, !present, "Snapshot already has text assoicated with the address");
    if (present)
    {
        return;
    }
    // The map stores an offset, not a pointer, because appending can move the array. If "ab" is
    // stored at 0 it takes 3 bytes, and the next text starts at 3.
    const int offset = m_text.getSize();
    m_text.append(text, int(std::strlen(text)) + 1);
    if (m_text.getSize() > offset)
    {
        m_textMap.insert(p, offset);
    }
}

const char* zvTrackerScanSnapshot::getText(const void* p) const
{
    const auto it = m_textMap.findKey(p);
    if (!m_textMap.isValid(it))
    {
        return ZV_NULL;
    }
    // The pointer is good only until a later setText makes the array grow.
    return m_text.begin() + m_textMap.getValue(it);
}

const char* zvTrackerScanSnapshot::getStatistics() const
{
    return m_memSysStatistics.getSize() > 0 ? m_memSysStatistics.begin() : ZV_NULL;
}

void zvTrackerScanSnapshot::sortBlocks()
{
    // Ends the tracked-first order of m_blocks. The map and the references hold block pointers,
    // not indices, and stay valid.
    std::stable_sort(m_blocks.begin(), m_blocks.end(), byStartLargerFirst);
}

// Adds up top-level blocks only. A block starting before the end of the current top block counts
// as nested and adds nothing: (0, 100), (20, 30), (100, 50) as start and size give 150. The input
// must be in byStartLargerFirst order, which the asserts check.
int zvTrackerScanSnapshot::totalSizeOfSorted(const Block* const* blocks, int count)
{
    if (count <= 0)
    {
        return 0;
    }
    const Block* top = blocks[0];
    const Block* last = blocks[0];
    int total = top->m_size;
    for (int i = 1; i < count; ++i)
    {
        const Block* block = blocks[i];
        ZV_ASSERT(0x32423A32, (const char*)last->m_start <= (const char*)block->m_start,
                  "(char*)lastBlock->m_start <= (char*)block->m_start");
        ZV_ASSERT(0x23432432, last->m_start != block->m_start || last->m_size >= block->m_size,
                  "lastBlock->m_start != block->m_start || lastBlock->m_size >= block->m_size");
        const char* topEnd = static_cast<const char*>(top->m_start) + top->m_size;
        if (static_cast<const char*>(block->m_start) >= topEnd)
        {
            top = block;
            total += block->m_size;
        }
        last = block;
    }
    return total;
}

int zvTrackerScanSnapshot::calcTotalSize() const
{
    // Call sortBlocks first: buffers are added after the tracked blocks, so the order left by a
    // scan need not be by address.
    return totalSizeOfSorted(m_blocks.begin(), m_blocks.getSize());
}

int zvTrackerScanSnapshot::calcTotalSize(const Block* const* blocks, int count)
{
    if (!blocks || count <= 0)
    {
        return 0;
    }
    // Sorting a copy leaves the caller's array in its order.
    zvArray<const Block*> sorted;
    sorted.append(blocks, count);
    std::stable_sort(sorted.begin(), sorted.end(), byStartLargerFirst);
    const int total = totalSizeOfSorted(sorted.begin(), sorted.getSize());
    sorted.clearAndDeallocate();
    return total;
}

void zvTrackerScanSnapshot::setBlockReferences(Block* block, const void* const* values, int count)
{
    if (!block)
    {
        return;
    }
    // A block's references must lie next to each other, so they are all appended in this one call.
    // Calling again for the same block starts a new run at the end and leaves the old entries in
    // the list.
    block->m_startReferenceIndex = m_references.getSize();
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        // Values that are not the exact start of a block are dropped, and repeated ones are kept.
        // Three values of which two resolve give m_numReferences 2.
        if (Block* target = getBlock(values[i]))
        {
            m_references.pushBack(target);
            n++;
        }
    }
    block->m_numReferences = n;
}
