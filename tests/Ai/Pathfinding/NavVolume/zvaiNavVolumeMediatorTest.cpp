/*
 * Checks closest-point and box queries over nav volumes, first through one volume's tree and then
 * through a collection of sections. The tree mediator finds cells by their boxes, asks the hit
 * filter about them and returns packed keys, adding the section and translation when an instance
 * is given. The dynamic mediator passes a world-space query on to the mediators of the sections it
 * meets and combines their answers. A tree mediator accepts a volume only once, and a failed
 * set-up must leave it holding nothing.
 */
#include <Ai/Pathfinding/NavVolume/zvaiAabbTreeNavVolumeMediator.h>

#include "zvaiNavVolumeTestVolumes.h"
#include <Ai/Pathfinding/Collide/NavMesh/zvaiSpatialQueryHitFilter.h>
#include <Ai/Pathfinding/NavVolume/zvaiDynamicNavVolumeMediator.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticAabbTree.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <limits>

using zvaiTest::p3;
typedef zvaiNavVolumeMediator Mediator;

namespace
{
    /// Refuses one cell of every volume.
    class RefuseCell : public zvaiSpatialQueryHitFilter
    {
    public:
        explicit RefuseCell(int cell) : m_cell(cell) {}
        bool isNavMeshInstanceEnabled(const zvaiNavMeshInstance*, zvUint32, zvUlong) const override { return true; }
        bool isNavMeshFaceEnabled(const zvaiNavMeshInstance*, int, zvUint32, zvUlong) const override { return true; }
        bool isNavVolumeInstanceEnabled(const zvaiNavVolumeInstance*, zvUint32, zvUlong) const override { return true; }
        bool isNavVolumeCellEnabled(const zvaiNavVolumeInstance*, int cellIndex, zvUint32 filterInfo,
                                    zvUlong userData) const override
        {
            // The expectations sit inside the filter, so each cell the query asks about also
            // proves that filter info and user data arrive unchanged.
            EXPECT_EQ(filterInfo, 0x12u);
            EXPECT_EQ(userData, zvUlong(0x34));
            return cellIndex != m_cell;
        }
        int m_cell;
    };

    // Sets no instance, translation or filter, so answers to this input are in the volume's own
    // space and their keys are plain cell indices.
    Mediator::GetClosestPointInput closestInput(const zvVector4f& p, zvReal radius)
    {
        Mediator::GetClosestPointInput input;
        input.m_position = p;
        input.m_queryRadius.setAll(radius);
        return input;
    }
} // namespace

TEST(zvaiAabbTreeNavVolumeMediatorTest, ClosestCells)
{
    // Cells x in [0, 4), one unit each.
    zvaiTest::GridVolume grid(4, 1, 1);
    zvaiAabbTreeNavVolumeMediator* mediator = zvaiNavVolumeUtils::createAabbTreeMediator(grid.m_volume);
    ASSERT_NE(mediator, nullptr);
    zvVector4f out;
    EXPECT_EQ(mediator->getClosestPoint(closestInput(p3(2.5f, 0.5f, 0.25f), 1.0f), out), zvaiPackedKey(2));
    EXPECT_TRUE(out.allExactlyEqual<3>(p3(2.5f, 0.5f, 0.25f)));
    // Outside, within the radius: the nearest cell and the clamped point.
    EXPECT_EQ(mediator->getClosestPoint(closestInput(p3(5.0f, 0.5f, 2.0f), 2.0f), out), zvaiPackedKey(3));
    EXPECT_TRUE(out.allExactlyEqual<3>(p3(4.0f, 0.5f, 1.0f)));
    // The clamped point (4, 0.5, 1) is one unit away in both x and z, about 1.41 in all: inside a
    // radius of 2 but outside a radius of 1.
    EXPECT_EQ(mediator->getClosestPoint(closestInput(p3(5.0f, 0.5f, 2.0f), 1.0f), out), ZVAI_INVALID_PACKED_KEY);

    // A refused cell gives way to the next nearest.
    RefuseCell refuse(2);
    // The point lies in refused cell 2. Cell 1 ends 0.4 away at x = 2 and cell 3 starts 0.6 away
    // at x = 3, so cell 1 wins.
    Mediator::GetClosestPointInput filtered = closestInput(p3(2.4f, 0.5f, 0.5f), 1.0f);
    filtered.m_hitFilter = &refuse;
    filtered.m_filterInfo = 0x12;
    filtered.m_filterUserData = 0x34;
    EXPECT_EQ(mediator->getClosestPoint(filtered, out), zvaiPackedKey(1));
    EXPECT_TRUE(out.allExactlyEqual<3>(p3(2.0f, 0.5f, 0.5f)));

    // Through a translated instance the answer is in world space, keyed by its section.
    grid.load(p3(100.0f, 0.0f, 0.0f));
    // World x = 105 is local x = 5, which clamps to 4 at the end of cell 3 and comes back as 104.
    Mediator::GetClosestPointInput moved = closestInput(p3(105.0f, 0.5f, 0.5f), 2.0f);
    moved.m_instance = grid.m_instance;
    moved.m_translation = &grid.m_instance->m_translation;
    const int section = grid.m_instance->getRuntimeId();
    EXPECT_EQ(mediator->getClosestPoint(moved, out), zvaiGetPackedKey(section, 3));
    EXPECT_TRUE(out.allExactlyEqual<3>(p3(104.0f, 0.5f, 0.5f)));
    // A mask of 0 shares no bit with the instance's layer, so even a cell within the radius is not
    // returned.
    moved.m_layerMask = 0;
    EXPECT_EQ(mediator->getClosestPoint(moved, out), ZVAI_INVALID_PACKED_KEY);
    Mediator::AabbQueryInput box;
    box.m_aabb.m_min = p3(0.0f, 0.0f, 0.0f);
    box.m_aabb.m_max = p3(10.0f, 1.0f, 1.0f);
    box.m_layerMask = 0;
    box.m_instance = grid.m_instance;
    zvArray<zvaiPackedKey> keys;
    mediator->queryAabb(box, keys);
    EXPECT_TRUE(keys.isEmpty());

    // A mediator is built once.
    const zvcdStaticAabbTree* tree = mediator->m_tree;
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(mediator->setVolume(grid.m_volume).isFailure());
        EXPECT_TRUE(capture.contains("Can't rebuild mediator"));
    }
    EXPECT_EQ(mediator->m_tree, tree);
    mediator->removeReference();
}

TEST(zvaiAabbTreeNavVolumeMediatorTest, BoxQueries)
{
    zvaiTest::GridVolume grid(4, 2, 1);
    zvaiAabbTreeNavVolumeMediator* mediator = zvaiNavVolumeUtils::createAabbTreeMediator(grid.m_volume);
    Mediator::AabbQueryInput input;
    input.m_aabb.m_min = p3(0.5f, 0.5f, 0.5f);
    input.m_aabb.m_max = p3(1.5f, 0.7f, 0.6f);
    zvArray<zvaiPackedKey> keys;
    // A key already in the array must survive, as the query appends its results and does not clear
    // the array.
    keys.pushBack(77);
    mediator->queryAabb(input, keys);
    ASSERT_EQ(keys.getSize(), 3);
    EXPECT_EQ(keys[0], 77u);
    // The order in which the tree yields cells is not part of the contract, so the two keys are
    // compared as a smaller and a larger one.
    EXPECT_EQ(std::min(keys[1], keys[2]), zvaiPackedKey(grid.cell(0, 0, 0)));
    EXPECT_EQ(std::max(keys[1], keys[2]), zvaiPackedKey(grid.cell(1, 0, 0)));

    keys.clear();
    input.m_aabb.setEmpty();
    mediator->queryAabb(input, keys);
    EXPECT_TRUE(keys.isEmpty());
    // A NaN corner and inverted boxes (on one axis or on all) are reported and find nothing.
    const zvAabb bad[] = {{p3(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f), p3(1.0f, 1.0f, 1.0f)},
                          {p3(1.5f, 0.0f, 0.0f), p3(0.5f, 1.0f, 1.0f)},
                          {p3(2.0f, 1.0f, 1.0f), p3(1.0f, 0.0f, 0.0f)}};
    // The keys are not cleared between the boxes, so the check after the loop covers all three.
    for (const zvAabb& box : bad)
    {
        zvTest::MessageCapture capture;
        input.m_aabb = box;
        mediator->queryAabb(input, keys);
        EXPECT_EQ(1, capture.countId(0x4B1D7A06));
    }
    EXPECT_TRUE(keys.isEmpty());
    mediator->removeReference();
}

TEST(zvaiAabbTreeNavVolumeMediatorTest, APreparedTreeMustHaveALeafPerCell)
{
    zvaiTest::GridVolume grid(3, 1, 1);
    zvcdDynamicAabbTree* dynamic = new zvcdDynamicAabbTree();
    zvAabb box;
    // The value stored with each leaf is the cell index, which the query later returns as its key.
    // Only cells 0 and 1 are inserted, leaving the tree one leaf short.
    for (int c = 0; c < 2; ++c)
    {
        grid.m_volume->getCellAabb(c, box);
        dynamic->insert(box, zvUint32(c));
    }
    zvcdStaticAabbTree* tree = new zvcdStaticAabbTree();
    ASSERT_TRUE(tree->buildFromDynamicTree(*dynamic).isSuccess());
    zvaiAabbTreeNavVolumeMediator* mediator = new zvaiAabbTreeNavVolumeMediator();
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(mediator->setVolumeAndTree(grid.m_volume, tree).isFailure());
        EXPECT_TRUE(capture.contains("navVolume->getNumCells() == staticTree->getNumLeaves()\nMismatch between nav "
                                     "volume and tree size: 3 cells, but 2 leaves in tree."));
    }
    EXPECT_EQ(mediator->m_navVolume, nullptr);
    grid.m_volume->getCellAabb(2, box);
    dynamic->insert(box, 2);
    zvcdStaticAabbTree* full = new zvcdStaticAabbTree();
    ASSERT_TRUE(full->buildFromDynamicTree(*dynamic).isSuccess());
    // The earlier failure stored no volume, so the same mediator can still be set up. A query that
    // ends in cell 2 shows that the leaf added last is used.
    EXPECT_TRUE(mediator->setVolumeAndTree(grid.m_volume, full).isSuccess());
    zvVector4f out;
    EXPECT_EQ(mediator->getClosestPoint(closestInput(p3(2.5f, 0.5f, 0.5f), 1.0f), out), zvaiPackedKey(2));
    mediator->removeReference();
    full->removeReference();
    tree->removeReference();
    dynamic->removeReference();
}

TEST(zvaiDynamicNavVolumeMediatorTest, SectionsAnswerInWorldSpaceAndASectionWithoutMediatorIsSkipped)
{
    zvaiTest::GridVolume near(2, 1, 1);
    near.load(p3(10.0f, 0.0f, 0.0f));
    zvaiStreamingCollection& collection = *near.m_collection;
    // A second section of the same shape further out, and a third loaded without a mediator.
    zvaiTest::GridVolume farGrid(2, 1, 1);
    zvaiNavVolumeInstance* far = new zvaiNavVolumeInstance();
    far->init(farGrid.m_volume, 2);
    far->m_translation = p3(20.0f, 0.0f, 0.0f);
    zvaiAabbTreeNavVolumeMediator* farMediator = zvaiNavVolumeUtils::createAabbTreeMediator(farGrid.m_volume);
    ASSERT_TRUE(collection.addVolume(far, farMediator).isSuccess());
    zvaiTest::GridVolume bareGrid(2, 1, 1);
    zvaiNavVolumeInstance* bare = new zvaiNavVolumeInstance();
    bare->init(bareGrid.m_volume, 3);
    // The sections span x from 10 to 12 (near), 16 to 18 (this one) and 20 to 22 (far).
    bare->m_translation = p3(16.0f, 0.0f, 0.0f);
    ASSERT_TRUE(collection.addVolume(bare, ZV_NULL).isSuccess());

    zvaiDynamicNavVolumeMediator* dynamic = new zvaiDynamicNavVolumeMediator(&collection, collection.getTree());
    zvVector4f out;
    zvaiPackedKey key;
    {
        zvTest::MessageCapture capture;
        // The point at x = 17 is inside the section without a mediator. Skipping that one leaves
        // near at distance 5 and far at distance 3, so the answer is far's first cell at x = 20.
        key = dynamic->getClosestPoint(closestInput(p3(17.0f, 0.5f, 0.5f), 10.0f), out);
        EXPECT_TRUE(capture.contains("mediator"));
    }
    EXPECT_EQ(key, zvaiGetPackedKey(far->getRuntimeId(), 0));
    EXPECT_TRUE(out.allExactlyEqual<3>(p3(20.0f, 0.5f, 0.5f)));
    key = dynamic->getClosestPoint(closestInput(p3(11.5f, 0.5f, 0.5f), 1.0f), out);
    EXPECT_EQ(key, zvaiGetPackedKey(near.m_instance->getRuntimeId(), 1));
    EXPECT_TRUE(out.allExactlyEqual<3>(p3(11.5f, 0.5f, 0.5f)));
    // The nearest section starts 10 units away, twice the radius.
    EXPECT_EQ(dynamic->getClosestPoint(closestInput(p3(0.0f, 0.5f, 0.5f), 5.0f), out), ZVAI_INVALID_PACKED_KEY);

    // The box runs from near's cell 1, across the section without a mediator, into far's cell 0.
    // Two keys are expected, and either may come first.
    Mediator::AabbQueryInput box;
    box.m_aabb.m_min = p3(11.5f, 0.0f, 0.0f);
    box.m_aabb.m_max = p3(20.5f, 1.0f, 1.0f);
    zvArray<zvaiPackedKey> keys;
    {
        zvTest::MessageCapture capture;
        dynamic->queryAabb(box, keys);
    }
    ASSERT_EQ(keys.getSize(), 2);
    EXPECT_EQ(keys[0] == zvaiGetPackedKey(near.m_instance->getRuntimeId(), 1) ? keys[1] : keys[0],
              zvaiGetPackedKey(far->getRuntimeId(), 0));

    // The two sections added here are taken out by hand before their references are dropped. The
    // near section and the collection itself are released by the GridVolume destructor.
    dynamic->removeReference();
    collection.removeVolume(bare);
    collection.removeVolume(far);
    bare->removeReference();
    far->removeReference();
    farMediator->removeReference();
}

TEST(zvaiAabbTreeNavVolumeMediatorTest, ARefusedHeapAtEachAllocationGivesNoMediatorAndKeepsNothing)
{
    zvaiTest::GridVolume grid(4, 2, 1);
    zvMemoryAllocator* saved = &zvMemoryRouter::getInstance().heap();
    zvTest::FailingAllocator failing;
    zvMemoryRouter::getInstance().setHeap(&failing);
    zvaiAabbTreeNavVolumeMediator* mediator = ZV_NULL;
    int allowed = 0;
    // Each round lets one more allocation succeed, so the failure moves through every step of the
    // build in turn until one build completes. The bound of 64 ends the loop if none does.
    for (; mediator == ZV_NULL && allowed < 64; ++allowed)
    {
        zvTest::MessageCapture capture;
        failing.setAllocationsBeforeFailure(allowed);
        mediator = zvaiNavVolumeUtils::createAabbTreeMediator(grid.m_volume);
        // The limit is lifted before the checks, so nothing they allocate can fail.
        failing.setAllocationsBeforeFailure(0x7FFFFFFF);
        if (mediator == ZV_NULL)
        {
            EXPECT_EQ(0, failing.getNumBlocksInUse()) << allowed;
            // A count of 1 is the grid's own reference: the failed build must have given back any
            // it took.
            EXPECT_EQ(1, grid.m_volume->getReferenceCount()) << allowed;
        }
    }
    ASSERT_NE(ZV_NULL, mediator);
    // The loop adds one more after the successful round, so a value above 3 means that at least
    // three allocations were allowed when the build succeeded, and several failure points were
    // tried.
    EXPECT_GT(allowed, 3);
    EXPECT_EQ(8, mediator->m_tree->getNumLeaves());
    // Released while the counting allocator is still installed, since the mediator's blocks came
    // from it; the last check then expects none left.
    mediator->removeReference();
    zvMemoryRouter::getInstance().setHeap(saved);
    EXPECT_EQ(0, failing.getNumBlocksInUse());
}
