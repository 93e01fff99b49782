#pragma once

// The tracker's records, the memory system's blocks and its statistics text,
// frozen at one moment. All storage comes from one allocator (by default the
// static malloc allocator), so that taking the snapshot does not disturb the
// memory it describes.

#include <Common/Base/Memory/System/Util/zvMemorySnapshot.h>
#include <Common/Base/Memory/Tracker/Default/zvDefaultMemoryTracker.h>

class zvMemorySystem;

class zvTrackerSnapshot
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvTrackerSnapshot)

    typedef zvDefaultMemoryTracker::ClassAlloc ClassAlloc;
    typedef zvMemorySnapshot::Allocation Allocation;

    static constexpr zvUint32 ID_NO_TYPE_NAME = 0x24343242;

    /// On the static malloc allocator.
    zvTrackerSnapshot();
    explicit zvTrackerSnapshot(zvMemoryAllocator* mem);
    /// Same allocator; records and raw snapshot copied, statistics text empty.
    zvTrackerSnapshot(const zvTrackerSnapshot& other);
    ~zvTrackerSnapshot();
    zvTrackerSnapshot& operator=(const zvTrackerSnapshot&) = delete;

    /// Exchanges allocators and record arrays.
    void swap(zvTrackerSnapshot& other);

    /// Fills the snapshot from system (the process's when null) and tracker
    /// (the installed one when null, which must then be a default tracker).
    /// ZV_FAILURE, with nothing else changed, when there is no default tracker.
    zvResult init(zvMemorySystem* system = ZV_NULL, zvDefaultMemoryTracker* tracker = ZV_NULL);

    void sortClassAllocs();
    /// The record whose block contains p (records sorted), or null.
    const ClassAlloc* findClassAlloc(const void* p) const;
    /// The raw allocation that holds the record's whole block, or null.
    const Allocation* findAllocation(const ClassAlloc& record) const;
    /// Raw allocations sorted, and every record without bit 1 inside one allocation.
    zvResult checkConsistency() const;

    /// Appends a record (for snapshots built by hand); sort afterwards.
    void addClassAlloc(const ClassAlloc& record);

    ZV_FORCE_INLINE zvMemoryAllocator* getAllocator() const { return m_mem; }
    ZV_FORCE_INLINE const zvArrayBase<ClassAlloc>& getClassAllocs() const { return m_classAllocs; }
    ZV_FORCE_INLINE zvMemorySnapshot& getRawSnapshot() { return m_rawSnapshot; }
    ZV_FORCE_INLINE const zvMemorySnapshot& getRawSnapshot() const { return m_rawSnapshot; }
    /// Zero-terminated statistics text, null when there is none.
    const char* getMemSysStatistics() const;
    void setMemSysStatistics(const char* text);

private:
    zvMemoryAllocator* m_mem;
    zvArrayBase<ClassAlloc> m_classAllocs;
    zvMemorySnapshot m_rawSnapshot;
    zvArrayBase<char> m_memSysStatistics;
};
