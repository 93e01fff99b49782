#pragma once

// One call from the live process (or a tracker snapshot) to a scan snapshot.

#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerScanSnapshot.h>

class zvTrackerSnapshot;
class zvTrackerLayoutCalculator;
class zvMemoryAllocator;

class zvTrackerSnapshotUtil
{
public:
    /// Without calc, a fresh type cache and calculator serve this scan only.
    static zvTrackerScanSnapshot* createSnapshot(zvTrackerSnapshot& snapshot, zvTrackerLayoutCalculator* calc);
    /// init with the current memory system and tracker (its result ignored), then scan.
    static zvTrackerScanSnapshot* createSnapshot(zvTrackerSnapshot& snapshot);
    /// On a temporary tracker snapshot over the static malloc allocator.
    static zvTrackerScanSnapshot* createSnapshot();
    /// On a temporary tracker snapshot over mem.
    static zvTrackerScanSnapshot* createSnapshot(zvMemoryAllocator* mem);
};
