#pragma once

// Turns a tracker snapshot into a scan snapshot: a type per tracked block,
// the pointers each holds and the buffers each owns.

#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerScanSnapshot.h>

class zvTrackerScanCalculator
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvTrackerScanCalculator)

    zvTrackerScanCalculator() : m_scanSnapshot(ZV_NULL) {}

    /// A new scan snapshot (one reference, the caller's). The installed
    /// tracker holds the registered definitions only while the scan runs.
    zvTrackerScanSnapshot* createSnapshot(zvTrackerSnapshot& snapshot, zvTrackerLayoutCalculator* calc);

private:
    zvTrackerScanSnapshot* m_scanSnapshot;
};
