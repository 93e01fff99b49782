/*
 * Captures the raw allocations, the statistics text and the tracker's records, then answers
 * address queries on them. init takes them in that order and sorts both the allocations and the
 * records. findClassAlloc and findAllocation are binary searches, and checkConsistency walks both
 * lists side by side, so all three need that order kept. The record and text arrays are given
 * m_mem on each call that allocates or frees, so their storage must go back to the same allocator.
 */
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerSnapshot.h>

#include <Common/Base/Memory/Allocator/Malloc/zvMallocAllocator.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>
#include <Common/Base/System/Io/Writer/zvStreamWriter.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>

#include <algorithm>
#include <cstring>

namespace
{
    /// Appends to a character array on a given allocator, keeping it zero-terminated.
    class CharArrayWriter : public zvStreamWriter
    {
    public:
        CharArrayWriter(zvArrayBase<char>& array, zvMemoryAllocator& mem) : m_array(array), m_mem(mem) {}

        bool isOk() const override { return true; }

        // Replaces the old terminator with the new bytes and a new terminator. With "ab" stored in
        // 3 bytes, writing "cd" pops one, expands by 3 and leaves "abcd" in 5.
        int write(const void* buf, int nbytes) override
        {
            if (nbytes <= 0)
            {
                return 0;
            }
            const int end = m_array.getSize() > 0 ? m_array.getSize() - 1 : 0;
            m_array.popBack(m_array.getSize() - end);
            char* dst = m_array._expandBy(m_mem, nbytes + 1);
            if (!dst)
            {
                return 0;
            }
            std::memcpy(dst, buf, size_t(nbytes));
            dst[nbytes] = 0;
            return nbytes;
        }

    private:
        zvArrayBase<char>& m_array;
        zvMemoryAllocator& m_mem;
    };

    // Compares addresses only; the stable sort keeps records with equal addresses in their earlier
    // order.
    bool byAddress(const zvTrackerSnapshot::ClassAlloc& a, const zvTrackerSnapshot::ClassAlloc& b)
    {
        return static_cast<const char*>(a.m_ptr) < static_cast<const char*>(b.m_ptr);
    }

    // One past the last byte, so ranges are half-open throughout.
    const char* endOf(const void* p, int size)
    {
        return static_cast<const char*>(p) + size;
    }
} // namespace

// m_rawSnapshot is constructed from m_mem, so m_mem must stay declared before it.
zvTrackerSnapshot::zvTrackerSnapshot() : m_mem(zvMallocAllocator::s_defaultMallocAllocator), m_rawSnapshot(m_mem) {}

zvTrackerSnapshot::zvTrackerSnapshot(zvMemoryAllocator* mem)
    : m_mem(mem ? mem : zvMallocAllocator::s_defaultMallocAllocator), m_rawSnapshot(m_mem)
{
}

zvTrackerSnapshot::zvTrackerSnapshot(const zvTrackerSnapshot& other)
    : m_mem(other.m_mem), m_rawSnapshot(other.m_rawSnapshot)
{
    m_classAllocs._copyFrom(*m_mem, other.m_classAllocs);
}

zvTrackerSnapshot::~zvTrackerSnapshot()
{
    // These arrays don't keep their allocator, so they have to be freed here by hand.
    m_classAllocs._clearAndDeallocate(*m_mem);
    m_memSysStatistics._clearAndDeallocate(*m_mem);
}

void zvTrackerSnapshot::swap(zvTrackerSnapshot& other)
{
    std::swap(m_mem, other.m_mem);
    m_classAllocs.swap(other.m_classAllocs);
}

zvResult zvTrackerSnapshot::init(zvMemorySystem* system, zvDefaultMemoryTracker* tracker)
{
    // The old records go before the tracker is checked, so they are gone even when init fails.
    m_classAllocs._clearAndDeallocate(*m_mem);

    if (!tracker)
    {
        zvMemoryTracker* installed = zvMemoryTracker::getInstancePtr();
        const zvClass* cls = installed ? installed->getReflectedClass() : ZV_NULL;
        // The name check has to pass before the static_cast below, since another kind of tracker
        // may be installed.
        if (!cls || !cls->getName() || std::strcmp(cls->getName(), "zvDefaultMemoryTracker") != 0)
        {
            return ZV_FAILURE;
        }
        tracker = static_cast<zvDefaultMemoryTracker*>(installed);
    }
    if (!system)
    {
        system = zvMemorySystem::getInstancePtr();
    }

    m_rawSnapshot.setAllocator(m_mem);
    if (system)
    {
        system->getMemorySnapshot(m_rawSnapshot);
    }
    // findAllocation and checkConsistency need this order.
    m_rawSnapshot.sort();

    m_memSysStatistics._clearAndDeallocate(*m_mem);
    if (system)
    {
        CharArrayWriter writer(m_memSysStatistics, *m_mem);
        {
            zvOstream os(&writer);
            system->printStatistics(os);
        }
    }

    // Sized and copied under the tracker's lock: other threads keep allocating.
    tracker->copyClassAllocs(m_classAllocs, *m_mem);
    for (const ClassAlloc& rec : m_classAllocs)
    {
        ZV_ASSERT(ID_NO_TYPE_NAME, rec.m_typeName != ZV_NULL, "dstClsAlloc.m_typeName");
    }

    if (const zvStackTracer::CallTree* tree = zvMultiThreadCheck::getStackTree())
    {
        // The stack tree gets a record of its own. Its name has the form of a member function,
        // from which the scan calculator takes the class name. The flag makes checkConsistency
        // skip it, as it need not lie in a raw allocation.
        ClassAlloc rec;
        rec.m_typeName = "zvStackTracer::CallTree::getTypeIdentifier";
        rec.m_size = int(sizeof(zvStackTracer::CallTree));
        rec.m_ptr = const_cast<zvStackTracer::CallTree*>(tree);
        rec.m_flags = ClassAlloc::FLAG_NOT_IN_ALLOCATION;
        m_classAllocs._pushBack(*m_mem, rec);
    }
    // Must follow the push above, which puts the tree's record at the end whatever its address.
    sortClassAllocs();
    return ZV_SUCCESS;
}

void zvTrackerSnapshot::sortClassAllocs()
{
    std::stable_sort(m_classAllocs.begin(), m_classAllocs.end(), byAddress);
}

const zvTrackerSnapshot::ClassAlloc* zvTrackerSnapshot::findClassAlloc(const void* p) const
{
    const char* c = static_cast<const char*>(p);
    int lo = 0;
    int hi = m_classAllocs.getSize();
    // Ends with lo as the number of records starting at or before p, so the candidate is the one
    // at lo - 1. With records (100, 16) and (200, 16), p = 108 gives lo = 1 and a hit, while p =
    // 120 also gives lo = 1 but misses, as the block ends at 116.
    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;
        if (static_cast<const char*>(m_classAllocs[mid].m_ptr) <= c)
        {
            lo = mid + 1;
        }
        else
        {
            hi = mid;
        }
    }
    // No records, or all of them start above p.
    if (lo == 0)
    {
        return ZV_NULL;
    }
    const ClassAlloc& rec = m_classAllocs[lo - 1];
    return c < endOf(rec.m_ptr, rec.m_size) ? &rec : ZV_NULL;
}

const zvTrackerSnapshot::Allocation* zvTrackerSnapshot::findAllocation(const ClassAlloc& record) const
{
    const zvArrayBase<Allocation>& allocs = m_rawSnapshot.getAllocations();
    const char* start = static_cast<const char*>(record.m_ptr);
    int lo = 0;
    int hi = allocs.getSize();
    // The same search as in findClassAlloc: lo - 1 becomes the last allocation starting at or
    // before the record.
    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;
        if (static_cast<const char*>(allocs[mid].m_start) <= start)
        {
            lo = mid + 1;
        }
        else
        {
            hi = mid;
        }
    }
    // Equal starts are sorted larger first: walk back to the largest one.
    for (int i = lo - 1; i >= 0; --i)
    {
        const Allocation& a = allocs[i];
        if (endOf(a.m_start, a.m_size) >= endOf(start, record.m_size))
        {
            return &a;
        }
        // Tested after the size check, so the nearest allocation with a lower start is still tried
        // before the walk ends. With allocations (0, 1000) and (100, 16), the record (104, 32)
        // ends at 136, doesn't fit below 116 and is found in the first.
        if (a.m_start != allocs[lo - 1].m_start)
        {
            break;
        }
    }
    return ZV_NULL;
}

zvResult zvTrackerSnapshot::checkConsistency() const
{
    if (!m_rawSnapshot.isSorted())
    {
        return ZV_FAILURE;
    }
    const zvArrayBase<Allocation>& allocs = m_rawSnapshot.getAllocations();
    // Moves only forward through the allocations. This works because the records are sorted too:
    // an allocation that ends before one record can't hold a later one.
    int a = 0;
    for (const ClassAlloc& rec : m_classAllocs)
    {
        if (rec.m_flags & ClassAlloc::FLAG_NOT_IN_ALLOCATION)
        {
            continue;
        }
        const char* start = static_cast<const char*>(rec.m_ptr);
        // An allocation ending exactly at start doesn't hold it: for a record at 64, the
        // allocation (0, 64) is passed over and (64, 64) is kept.
        while (a < allocs.getSize() && endOf(allocs[a].m_start, allocs[a].m_size) <= start)
        {
            a++;
        }
        if (a >= allocs.getSize())
        {
            return ZV_FAILURE;
        }
        const Allocation& alloc = allocs[a];
        // Fails when the record starts in a gap between allocations or runs past the end of this
        // one.
        if (start < static_cast<const char*>(alloc.m_start) ||
            endOf(start, rec.m_size) > endOf(alloc.m_start, alloc.m_size))
        {
            return ZV_FAILURE;
        }
    }
    return ZV_SUCCESS;
}

void zvTrackerSnapshot::addClassAlloc(const ClassAlloc& record)
{
    m_classAllocs._pushBack(*m_mem, record);
}

const char* zvTrackerSnapshot::getMemSysStatistics() const
{
    return m_memSysStatistics.getSize() > 0 ? m_memSysStatistics.begin() : ZV_NULL;
}

void zvTrackerSnapshot::setMemSysStatistics(const char* text)
{
    // The old text is freed before the new one is read, so text must not point into it. A null
    // text leaves the array empty, and getMemSysStatistics then returns null.
    m_memSysStatistics._clearAndDeallocate(*m_mem);
    if (text)
    {
        m_memSysStatistics._append(*m_mem, text, int(std::strlen(text)) + 1);
    }
}
