/*
 * Serves scratch memory from the top of a stack of equal-sized slabs and keeps track of blocks
 * freed out of turn. The inline fast paths move m_cur and come here when the current slab is full,
 * a block exceeds a slab, or a free is not a plain pop. Out-of-turn frees become gap records; once
 * the top drops onto the end of a gap, popGaps swallows it and retires emptied slabs. m_slabEnd
 * and m_lastGapEnd mirror the last slab and last gap, so code changing either list must refresh
 * them. init comes first, and quit expects the blocks to be freed.
 */
#include <Common/Base/Memory/Allocator/Lifo/zvLifoAllocator.h>

#include <Common/Base/System/Error/zvError.h>

#include <cstring>
#include <new>

namespace
{
    /// Plain growable array over an explicit allocator: the bookkeeping must
    /// come from the internal allocator, never from the router being served.
    template <typename T> struct LifoArray
    {
        T* m_data = ZV_NULL;
        int m_size = 0;
        int m_capacity = 0;

        bool isEmpty() const { return m_size == 0; }
        T& back() { return m_data[m_size - 1]; }

        /// Room for one more element; grows to max(2 * capacity, size + 1).
        bool reserveOneMore(zvMemoryAllocator& a)
        {
            if (m_size < m_capacity)
                return true;
            // Capacity runs 0, 1, 2, 4, 8; the size + 1 term gets it off zero.
            const int newCapacity = zvMax2(2 * m_capacity, m_size + 1);
            T* data = static_cast<T*>(a.allocateBlock(int(sizeof(T)) * newCapacity));
            if (!data)
                return false;
            if (m_size)
                std::memcpy(static_cast<void*>(data), m_data, sizeof(T) * size_t(m_size));
            // Clears m_data and m_capacity but leaves m_size, so the elements just copied stay
            // counted.
            release(a);
            m_data = data;
            m_capacity = newCapacity;
            return true;
        }

        /// Capacity must have been reserved.
        void insertAt(int index, const T& value)
        {
            // Elements are shifted as raw bytes, so T must be trivially copyable. With index ==
            // m_size nothing moves and this is an append.
            std::memmove(static_cast<void*>(m_data + index + 1), m_data + index, sizeof(T) * size_t(m_size - index));
            m_data[index] = value;
            ++m_size;
        }

        // Does not check capacity: a reserveOneMore must have succeeded first.
        void pushBack(const T& value) { m_data[m_size++] = value; }
        void popBack() { --m_size; }

        void release(zvMemoryAllocator& a)
        {
            if (m_capacity)
                a.freeBlock(m_data, int(sizeof(T)) * m_capacity);
            m_data = ZV_NULL;
            m_capacity = 0;
        }
    };
}

struct zvLifoAllocator::Implementation
{
    /// Memory below the top that is already free.
    struct NonLifoFree
    {
        char* m_start;
        // For the gap left when a new slab is opened this is the start of that next slab, so m_end
        // - m_start is not always a byte count.
        char* m_end;
        // Slabs may lie at any address, so age order has to come from the index, not from
        // comparing pointers.
        int m_slabIndex;
    };

    /// Sorted by slab index, then by address.
    LifoArray<NonLifoFree> m_nonLifoFrees;
    /// Start of every slab in use, oldest first; the last is the current slab.
    LifoArray<char*> m_slabPtrs;
    int m_numExternalAllocations = 0;
};

zvLifoAllocator::zvLifoAllocator(int slabSize)
    : m_impl(ZV_NULL), m_slabSize(slabSize), m_cur(ZV_NULL), m_slabEnd(ZV_NULL), m_lastGapEnd(ZV_NULL),
      m_spareSlab(ZV_NULL), m_slabAllocator(ZV_NULL), m_largeBlockAllocator(ZV_NULL), m_internalAllocator(ZV_NULL)
{
}

zvLifoAllocator::~zvLifoAllocator() {}

void zvLifoAllocator::init(zvMemoryAllocator* slabAllocator, zvMemoryAllocator* largeBlockAllocator,
                           zvMemoryAllocator* internalAllocator)
{
    ZV_ASSERT(0x13AB261C, !m_impl, "!m_impl");
    m_impl = ZV_NULL;
    m_cur = ZV_NULL;
    m_slabEnd = ZV_NULL;
    m_lastGapEnd = ZV_NULL;
    m_spareSlab = ZV_NULL;
    m_slabAllocator = slabAllocator;
    m_largeBlockAllocator = largeBlockAllocator;
    m_internalAllocator = internalAllocator;

    // If this fails m_impl stays null; with m_cur and m_slabEnd null as well, requests of non-zero
    // size reach allocateSlow and get null.
    void* mem = internalAllocator->allocateBlock(int(sizeof(Implementation)));
    ZV_WARN_IF(!mem, 0x1AF0A347, "Couldn't allocate the stack allocator's bookkeeping");
    if (mem)
        m_impl = new (mem) Implementation();
}

void zvLifoAllocator::quit(Allocators* allocatorsOut)
{
    if (m_impl)
    {
        Implementation& impl = *m_impl;
        ZV_ASSERT(0x76A17B03, impl.m_nonLifoFrees.isEmpty(), "m_impl->m_nonLifoFrees.isEmpty()");
        const int numSlabs = impl.m_slabPtrs.m_size;
        if (m_cur)
        {
            ZV_ASSERT(0x38873491, numSlabs == 1, "m_impl->m_slabPtrs.getSize() == 1");
            ZV_ASSERT(0x12BB6E86, numSlabs > 0 && m_cur == impl.m_slabPtrs.m_data[0],
                      "m_cur == m_impl->m_slabPtrs[0]");
        }
        else
        {
            ZV_ASSERT(0x38873491, numSlabs == 0, "m_impl->m_slabPtrs.isEmpty()");
        }
        // Every slab goes back to where it came from, also after the checks
        // above failed, so misuse does not leak whole slabs.
        for (int i = numSlabs - 1; i >= 0; --i)
        {
            // Matches allocateSlow, which takes slabs 0 and 1 from the internal allocator and
            // later ones from the slab allocator.
            zvMemoryAllocator* from = i < 2 ? m_internalAllocator : m_slabAllocator;
            from->freeBlock(impl.m_slabPtrs.m_data[i], m_slabSize);
        }
        if (m_spareSlab)
        {
            // While two or more slabs are in use the spare came from the slab allocator.
            zvMemoryAllocator* from = numSlabs >= 2 ? m_slabAllocator : m_internalAllocator;
            from->freeBlock(m_spareSlab, m_slabSize);
        }
        // The arrays have no destructor that frees their storage, so it must be returned while
        // m_impl still exists.
        impl.m_nonLifoFrees.release(*m_internalAllocator);
        impl.m_slabPtrs.release(*m_internalAllocator);
        m_impl->~Implementation();
        m_internalAllocator->freeBlock(m_impl, int(sizeof(Implementation)));
        m_impl = ZV_NULL;
    }
    m_cur = ZV_NULL;
    m_slabEnd = ZV_NULL;
    m_lastGapEnd = ZV_NULL;
    m_spareSlab = ZV_NULL;

    if (allocatorsOut)
    {
        allocatorsOut->m_slabAllocator = m_slabAllocator;
        allocatorsOut->m_largeBlockAllocator = m_largeBlockAllocator;
        allocatorsOut->m_internalAllocator = m_internalAllocator;
    }
}

int zvLifoAllocator::numExternalAllocations() const { return m_impl ? m_impl->m_numExternalAllocations : 0; }

bool zvLifoAllocator::isCompact() const
{
    // One slab counts as compact because popGaps keeps the first slab even when it is empty.
    return !m_impl || (m_impl->m_nonLifoFrees.isEmpty() && m_impl->m_slabPtrs.m_size <= 1);
}

void* zvLifoAllocator::reallocateBuffer(void* p, int oldSize, int& newSize)
{
    const int newRounded = roundUp(newSize);
    // Written before any allocation, so the caller sees the rounded size even when null is
    // returned.
    newSize = newRounded;
    const int oldRounded = roundUp(oldSize);

    // Resizes in place when the block is the top one and the result fits the slab: with p at
    // offset 64, old size 32 and new size 100 (rounded to 112), m_cur moves from 96 to 176. The
    // size checks keep out large blocks, which belong to another allocator even if they happen to
    // end at m_cur.
    if (p && zvUint32(oldRounded) <= zvUint32(m_slabSize) && zvUint32(newRounded) <= zvUint32(m_slabSize) &&
        zvUlong(p) + zvUlong(oldRounded) == zvUlong(m_cur) &&
        zvUlong(p) + zvUlong(newRounded) <= zvUlong(m_slabEnd))
    {
        m_cur = static_cast<char*>(p) + newRounded;
        return p;
    }

    void* q = fastAllocate(newRounded);
    // Without a new block the caller keeps the old one and its contents.
    if (!q)
        return ZV_NULL;
    if (p)
    {
        const int n = zvMin2(oldRounded, newRounded);
        if (n > 0)
            std::memcpy(q, p, size_t(n));
        // If the new block came from the same slab it now lies above the old one, so this free
        // records a gap.
        fastFree(p, oldRounded);
    }
    return q;
}

void zvLifoAllocator::getStatistics(MemoryStatistics&) const {}

int zvLifoAllocator::getAllocatedSize(const void*, int size) const { return size; }

void* zvLifoAllocator::allocateSlow(int m)
{
    if (m < 0)
    {
        ZV_ASSERT(0x1AF0A348, m >= 0, "Negative allocation size " << m);
        return ZV_NULL;
    }
    if (!m_impl)
    {
        ZV_ASSERT(0x1AF0A349, m_impl, "Stack allocator used without init");
        return ZV_NULL;
    }
    Implementation& impl = *m_impl;

    if (m > m_slabSize)
    {
        void* block = m_largeBlockAllocator->allocateBlock(m);
        if (!block)
        {
            ZV_WARN(0x7D73EDE7, "Couldn't allocate block. The code may crash soon after this.");
            return ZV_NULL;
        }
        impl.m_numExternalAllocations += 1;
        return block;
    }

    const int numSlabs = impl.m_slabPtrs.m_size;
    // Room in the bookkeeping first, so that a failure leaves everything as it was.
    const bool haveRoom = impl.m_slabPtrs.reserveOneMore(*m_internalAllocator) &&
                          (numSlabs == 0 || impl.m_nonLifoFrees.reserveOneMore(*m_internalAllocator));

    char* slab = ZV_NULL;
    if (haveRoom)
    {
        // A spare is reused without touching the external count: if it came from the slab
        // allocator it has stayed counted while parked.
        if (m_spareSlab)
        {
            slab = m_spareSlab;
            m_spareSlab = ZV_NULL;
        }
        else if (numSlabs < 2)
        {
            slab = static_cast<char*>(m_internalAllocator->allocateBlock(m_slabSize));
        }
        else
        {
            slab = static_cast<char*>(m_slabAllocator->allocateBlock(m_slabSize));
            if (slab)
                impl.m_numExternalAllocations += 1;
        }
    }
    if (!slab)
    {
        ZV_WARN(0x1AF0A345, "Couldn't allocate block. The code may crash soon after this.");
        return ZV_NULL;
    }

    // With 0x8000-byte slabs and the top at offset 0x7000, a request for 0x2000 leaves 0x1000
    // bytes unused. The record runs from that old top to the new slab's start, so emptying the new
    // slab brings m_cur back to 0x7000.
    if (numSlabs > 0)
    {
        // The unused rest of the current slab links the new slab back to the old top.
        impl.m_nonLifoFrees.pushBack({m_cur, slab, numSlabs - 1});
        m_lastGapEnd = slab;
    }
    m_slabEnd = slab + m_slabSize;
    m_cur = slab + m;
    impl.m_slabPtrs.pushBack(slab);
    return slab;
}

void zvLifoAllocator::freeSlow(void* p, int m)
{
    if (!p)
        return;
    if (m < 0)
    {
        ZV_ASSERT(0x1AF0A348, m >= 0, "Negative allocation size " << m);
        return;
    }
    if (!m_impl)
    {
        ZV_ASSERT(0x1AF0A349, m_impl, "Stack allocator used without init");
        return;
    }

    // The same threshold as in allocateSlow picks the owner, so the caller must pass the size it
    // allocated with.
    if (m > m_slabSize)
    {
        m_impl->m_numExternalAllocations -= 1;
        ZV_ASSERT(0x5403DABD, m_impl->m_numExternalAllocations >= 0, "m_impl->m_numExternalAllocations >= 0");
        m_largeBlockAllocator->freeBlock(p, m);
        return;
    }

    char* cp = static_cast<char*>(p);
    // A top block still arrives here when it starts at m_lastGapEnd: the fast path refuses it
    // because the gap below must be popped too.
    if (zvUlong(cp) + zvUlong(m) == zvUlong(m_cur))
    {
        m_cur = cp;
        popGaps();
        return;
    }
    recordGap(cp, m);
}

void zvLifoAllocator::popGaps()
{
    Implementation& impl = *m_impl;
    auto& gaps = impl.m_nonLifoFrees;
    auto& slabs = impl.m_slabPtrs;

    // Loops because gaps can abut. If the first block of slab B was freed early, its gap ends at
    // the new top and starts at B, where the link gap from the older slab ends; both go in one
    // call.
    while (!gaps.isEmpty() && gaps.back().m_end == m_cur)
    {
        m_cur = gaps.back().m_start;
        gaps.popBack();
    }

    // Several slabs can empty at once. With slabs 0, 1 and 2 in use and slab 1 already wholly
    // free, emptying slab 2 parks 2 as the spare, then returns it and parks 1 instead.
    while (slabs.m_size >= 2)
    {
        char* s = slabs.back();
        // The top is at the slab's start or lies in an older slab: s is empty.
        if (m_cur == s || zvUlong(m_cur) - zvUlong(s) > zvUlong(m_slabSize))
        {
            // A spare found here came from the slab allocator: slab 1 becomes the spare only when
            // one slab remains, which ends the loop.
            if (m_spareSlab)
            {
                m_slabAllocator->freeBlock(m_spareSlab, m_slabSize);
                impl.m_numExternalAllocations -= 1;
            }
            m_spareSlab = s;
            slabs.popBack();
        }
        else
        {
            break;
        }
    }

    // The top may now be in an older slab, so the fast path needs that slab's limit.
    m_slabEnd = slabs.isEmpty() ? ZV_NULL : slabs.back() + m_slabSize;
    m_lastGapEnd = gaps.isEmpty() ? ZV_NULL : gaps.back().m_end;
}

void zvLifoAllocator::recordGap(char* p, int m)
{
    Implementation& impl = *m_impl;
    auto& gaps = impl.m_nonLifoFrees;
    auto& slabs = impl.m_slabPtrs;

    ZV_WARN_IF(gaps.m_size == 100, 0x38D9223E,
               "Many non-lifo allocations at this point.\nThe temp allocator is probably being used incorrectly");

    int slabIndex = slabs.m_size - 1;
    // The unsigned difference wraps to a huge value when p lies below the slab, so one compare
    // tests both bounds.
    while (slabIndex >= 0 && !(zvUlong(p) - zvUlong(slabs.m_data[slabIndex]) < zvUlong(m_slabSize)))
        --slabIndex;
    if (slabIndex < 0)
    {
        ZV_ASSERT(0x552DCF6D, slabIndex >= 0, "slabIndex >= 0");
        return;
    }

    // Scans from the newest gap down and stops at the first entry that sorts before p, leaving i +
    // 1 as the insert position.
    int i = gaps.m_size - 1;
    for (; i >= 0; --i)
    {
        Implementation::NonLifoFree& e = gaps.m_data[i];
        if (e.m_slabIndex > slabIndex)
            continue;
        if (e.m_slabIndex < slabIndex)
            break;
        if (e.m_end == p)
        {
            e.m_end = p + m;
            m_lastGapEnd = gaps.back().m_end;
            return;
        }
        // Merges with one neighbour only. With gaps [0,32) and [64,96), freeing [32,64) gives
        // [32,96) beside [0,32); popGaps later takes them one after the other.
        if (e.m_start == p + m)
        {
            e.m_start = p;
            m_lastGapEnd = gaps.back().m_end;
            return;
        }
        if (e.m_start < p)
            break;
    }

    if (!gaps.reserveOneMore(*m_internalAllocator))
    {
        // The block stays unusable, but nothing else is touched.
        ZV_WARN(0x1AF0A346, "Couldn't record an out-of-order free of " << m << " bytes");
        return;
    }
    gaps.insertAt(i + 1, {p, p + m, slabIndex});
    m_lastGapEnd = gaps.back().m_end;
}
