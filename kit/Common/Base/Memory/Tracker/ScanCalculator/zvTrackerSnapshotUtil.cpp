/*
 * Turns a tracker snapshot into a scan snapshot, supplying whichever inputs the caller leaves out.
 * The shorter overloads feed the longer ones: a temporary tracker snapshot is made, then
 * initialised, then scanned. The overload that takes a calculator does not call init, so its
 * caller must pass a snapshot that is ready to scan.
 */
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerSnapshotUtil.h>

#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutCalculator.h>
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerScanCalculator.h>
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerSnapshot.h>

zvTrackerScanSnapshot* zvTrackerSnapshotUtil::createSnapshot(zvTrackerSnapshot& snapshot,
                                                             zvTrackerLayoutCalculator* calc)
{
    zvTrackerScanCalculator scanCalc;
    if (calc)
    {
        return scanCalc.createSnapshot(snapshot, calc);
    }
    zvTrackerTypeTreeCache* cache = new zvTrackerTypeTreeCache();
    zvTrackerLayoutCalculator* ownCalc = cache ? new zvTrackerLayoutCalculator(cache) : ZV_NULL;
    if (cache)
    {
        // The calculator holds the only reference from here on.
        cache->removeReference();
    }
    // The local reference keeps the calculator alive during the scan, so it is dropped only
    // afterwards.
    zvTrackerScanSnapshot* scan = scanCalc.createSnapshot(snapshot, ownCalc);
    if (ownCalc)
    {
        ownCalc->removeReference();
    }
    return scan;
}

zvTrackerScanSnapshot* zvTrackerSnapshotUtil::createSnapshot(zvTrackerSnapshot& snapshot)
{
    snapshot.init(ZV_NULL, ZV_NULL);
    return createSnapshot(snapshot, ZV_NULL);
}

zvTrackerScanSnapshot* zvTrackerSnapshotUtil::createSnapshot()
{
    zvTrackerSnapshot snapshot;
    return createSnapshot(snapshot);
}

zvTrackerScanSnapshot* zvTrackerSnapshotUtil::createSnapshot(zvMemoryAllocator* mem)
{
    zvTrackerSnapshot snapshot(mem);
    return createSnapshot(snapshot);
}
