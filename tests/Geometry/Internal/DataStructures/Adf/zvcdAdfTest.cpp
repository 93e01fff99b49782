/*
 * Records what the heap is asked to free when a zvcdAdf is deleted or cleaned up, and checks the
 * order, addresses and byte counts of those calls.
 */
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeRecords.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(zvcdAdf, DeletionFreesVoxelsNodesThenTheObjectAndCleanupKeepsTheObject)
{
    zvTest::RecordingAllocator rec;
    zvMemoryAllocator* saved = &zvMemoryRouter::getInstance().heap();
    zvMemoryRouter::getInstance().setHeap(&rec);
    {
        zvcdAdf* adf = new zvcdAdf();
        ASSERT_NE(nullptr, adf);
        adf->m_nodes.reserveExactly(3);
        adf->m_voxels.reserveExactly(5);
        void* voxels = adf->m_voxels.begin();
        void* nodes = adf->m_nodes.begin();
        // Drops the events from construction and reservation, so that index 0 below is the first
        // free made by the deletion.
        rec.m_events.clear();
        delete adf;
        ASSERT_EQ(3u, rec.m_events.size());
        EXPECT_EQ(voxels, rec.m_events[0].m_ptr);
        // Sizes are in bytes: five voxels of two bytes here, three nodes of four bytes next.
        EXPECT_EQ(5 * 2, rec.m_events[0].m_size);
        EXPECT_EQ(nodes, rec.m_events[1].m_ptr);
        EXPECT_EQ(3 * 4, rec.m_events[1].m_size);
        EXPECT_EQ(static_cast<void*>(adf), rec.m_events[2].m_ptr);
        EXPECT_EQ(128, rec.m_events[2].m_size);
    }
    {
        // Cleanup frees the owned arrays and never the object; a loaded array stays.
        zvUint16 fileVoxels[2] = {};
        zvcdAdf adf;
        adf.m_nodes.reserveExactly(2);
        adf.m_voxels.setDataUserFree(fileVoxels, 2, 2);
        rec.m_events.clear();
        zvcdAdf_cleanup(&adf);
        ASSERT_EQ(1u, rec.m_events.size());
        EXPECT_EQ(2 * 4, rec.m_events[0].m_size);
    }
    // The recording allocator is a local object, so the router must stop pointing to it before the
    // test returns.
    zvMemoryRouter::getInstance().setHeap(saved);
}
