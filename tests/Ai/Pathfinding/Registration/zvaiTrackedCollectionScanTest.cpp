// A tracker scan follows a streaming collection's slots to the sections they hold: the slot
// array's member type is looked up as its holders declare it.

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Common/Base/Memory/Allocator/Malloc/zvMallocAllocator.h>
#include <Common/Base/Memory/Tracker/Default/zvDefaultMemoryTracker.h>
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerScanSnapshot.h>
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerSnapshotUtil.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(zvaiTrackedCollection, ScanFollowsTheSlotsToTheirSections)
{
    // Registration comes before the snapshot, since the scan looks up the types of the blocks it
    // walks through.
    zvModuleRegistration::registerModule();
    // The tracker is installed before the mesh, instances and collection are created, so their
    // allocations can be known to it when the snapshot is taken.
    zvDefaultMemoryTracker* tracker = new zvDefaultMemoryTracker(zvMallocAllocator::s_defaultMallocAllocator);
    zvMemoryTracker::setInstance(tracker);
    // The findings go into flags that outlive the block, so they can be checked after the tracker
    // is gone.
    bool slotsReferenced = false;
    bool sectionsReferenced[2] = {false, false};
    zvTest::MessageCapture capture;
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, 2, 2);
        zvaiStreamingCollection* collection = new zvaiStreamingCollection();
        zvaiNavMeshInstance* instances[2];
        for (int i = 0; i < 2; i++)
        {
            instances[i] = new zvaiNavMeshInstance();
            instances[i]->init(mesh, zvUint32(i + 1), false);
            instances[i]->getReferenceFrame().m_transform.setTranslation(zvVector4f(10.0f * zvReal(i), 0.0f, 0.0f));
            ASSERT_TRUE(collection->addInstance(instances[i], ZV_NULL).isSuccess());
        }

        zvTrackerScanSnapshot* scan = zvTrackerSnapshotUtil::createSnapshot();
        ASSERT_NE(scan, nullptr);
        const zvTrackerScanSnapshot::Block* collectionBlock = scan->getBlock(collection);
        // The slot array is a separate allocation from the collection, so it is looked up by the
        // address of its first slot. The expected chain is collection, slot array, instance.
        const zvTrackerScanSnapshot::Block* slotBlock = scan->getBlock(collection->m_instances.begin());
        ASSERT_NE(collectionBlock, nullptr);
        ASSERT_NE(slotBlock, nullptr);
        // Index 0 is a valid reference, so found means not negative.
        slotsReferenced = scan->findReferenceIndex(collectionBlock, slotBlock) >= 0;
        for (int i = 0; i < 2; i++)
        {
            const zvTrackerScanSnapshot::Block* instanceBlock = scan->getBlock(instances[i]);
            ASSERT_NE(instanceBlock, nullptr);
            sectionsReferenced[i] = scan->findReferenceIndex(slotBlock, instanceBlock) >= 0;
        }
        // The block pointers come from the snapshot, so nothing uses them after this release.
        scan->removeReference();

        // Released in the reverse order of creation: collection, instances, then the mesh they
        // were initialised with.
        collection->removeReference();
        for (zvaiNavMeshInstance* instance : instances)
        {
            instance->removeReference();
        }
        mesh->removeReference();
    }
    // Uninstalled before deletion, so no later allocation is reported to a destroyed tracker.
    zvMemoryTracker::setInstance(ZV_NULL);
    delete tracker;

    EXPECT_TRUE(slotsReferenced);
    EXPECT_TRUE(sectionsReferenced[0]);
    EXPECT_TRUE(sectionsReferenced[1]);
    EXPECT_FALSE(capture.contains("Layout not found for type: zvaiStreamingCollection")) << capture.text();
}
