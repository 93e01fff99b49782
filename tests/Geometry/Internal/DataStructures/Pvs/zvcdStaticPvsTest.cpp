/*
 * Checks what a static PVS record returns to the heap. One test deletes a record that owns its
 * arrays and compares the frees, in order, with an expected list; the other cleans up a record
 * whose arrays point at stack buffers and expects no heap traffic. Both install a recording
 * allocator before the record is created, so allocations and frees land in one log.
 */
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeRecords.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Puts the previous heap back on destruction, so declare it after the allocator it installs,
    // which must outlive the swap.
    struct ScopedHeap
    {
        explicit ScopedHeap(zvMemoryAllocator& a) : m_saved(&zvMemoryRouter::getInstance().heap())
        {
            zvMemoryRouter::getInstance().setHeap(&a);
        }
        ~ScopedHeap() { zvMemoryRouter::getInstance().setHeap(m_saved); }
        zvMemoryAllocator* m_saved;
    };

    /// (pointer, size) of every free, in order.
    std::vector<std::pair<void*, int>> frees(const zvTest::RecordingAllocator& rec)
    {
        std::vector<std::pair<void*, int>> out;
        for (const auto& e : rec.m_events)
            if (!e.m_isAlloc)
                out.push_back({e.m_ptr, e.m_size});
        return out;
    }
} // namespace

TEST(zvcdStaticPvs, DeletionFreesBlocksMapPvsCellsThenTheObject)
{
    zvTest::RecordingAllocator rec;
    ScopedHeap scoped(rec);
    zvcdStaticPvs* pvs = new zvcdStaticPvs();
    ASSERT_NE(nullptr, pvs);
    pvs->m_pvs.reserveExactly(7);
    pvs->m_map.reserveExactly(3);
    pvs->m_blocks.reserveExactly(2);
    pvs->m_cells.m_nodes.reserveExactly(5);
    // The addresses are read before the delete, as the arrays are gone afterwards. Sizes are
    // capacity times element size: 5 cells of 6 bytes give 30.
    const std::vector<std::pair<void*, int>> expected = {{pvs->m_blocks.begin(), 2 * 8},
                                                         {pvs->m_map.begin(), 3 * 2},
                                                         {pvs->m_pvs.begin(), 7 * 1},
                                                         {pvs->m_cells.m_nodes.begin(), 5 * 6},
                                                         {pvs, 112}};
    delete pvs;
    EXPECT_EQ(expected, frees(rec));
}

TEST(zvcdStaticPvs, CleanupOfALoadedRecordFreesNothing)
{
    zvTest::RecordingAllocator rec;
    ScopedHeap scoped(rec);
    zvUint8 bits[4] = {};
    zvUint16 map[2] = {};
    zvcdStaticPvs::BlockHeader blocks[1] = {};
    zvcdStaticTree::Codec3Axis6 cells[1] = {};
    alignas(16) unsigned char bytes[sizeof(zvcdStaticPvs)];
    // Placement new keeps the record itself off the recorded heap.
    zvcdStaticPvs* pvs = ::new (bytes) zvcdStaticPvs();
    pvs->m_pvs.setDataUserFree(bits, 4, 4);
    pvs->m_map.setDataUserFree(map, 2, 2);
    pvs->m_blocks.setDataUserFree(blocks, 1, 1);
    pvs->m_cells.m_nodes.setDataUserFree(cells, 1, 1);
    zvcdStaticPvs_finishCtor(bytes, 1);
    zvcdStaticPvs_cleanup(bytes);
    EXPECT_TRUE(rec.m_events.empty());
}
