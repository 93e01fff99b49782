/*
 * Checks the scaling from quantised cell corners to boxes, and the edges an instance adds to
 * single cells on top of those in its volume. An instance is bound once, by init for editing or by
 * tempInit for reading. Owned edges lie in one array shared by the edited cells, and their indices
 * continue after the original edges. The cell map leads from a cell to its instanced record, which
 * holds its run of owned edges; finishLoaded repairs both when their indices do not fit.
 */
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>

#include "zvaiNavVolumeTestVolumes.h"
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

using zvaiTest::p3;

TEST(zvaiNavVolumeTest, QuantisationMapsCellsToBoxes)
{
    zvaiNavVolume* volume = new zvaiNavVolume();
    zvAabb bounds;
    bounds.m_min = p3(0.0f, 0.0f, 0.0f);
    bounds.m_max = p3(10.0f, 20.0f, 40.0f);
    volume->setAabb(bounds, false);
    // The scale is box size over resolution on each axis: 10/10, 20/10 and 40/10 give 1, 2 and 4.
    // The flag passed here makes it take effect, as setAabb was told not to update it.
    volume->setResolution(10, 10, 10, true);
    EXPECT_TRUE(volume->m_quantizationScale.allExactlyEqual<4>(zvVector4f(1.0f, 2.0f, 4.0f, 0.0f)));
    EXPECT_TRUE(volume->m_quantizationOffset.allExactlyEqual<4>(zvVector4f(0.0f, 0.0f, 0.0f, 0.0f)));

    // Corners are multiplied by the scale axis by axis: minimum (1, 2, 3) becomes (1, 4, 12) and
    // maximum (2, 3, 4) becomes (2, 6, 16).
    const zvaiNavVolume::Cell cell = {{1, 2, 3}, 0, {2, 3, 4}, 0, 0};
    const zvaiNavVolume::Cell far = {{65535, 0, 0}, 0, {65535, 1, 1}, 0, 0};
    volume->m_cells.pushBack(cell);
    volume->m_cells.pushBack(far);
    zvAabb box;
    volume->getCellAabb(0, box);
    EXPECT_TRUE(box.m_min.allExactlyEqual<3>(p3(1.0f, 4.0f, 12.0f)));
    EXPECT_TRUE(box.m_max.allExactlyEqual<3>(p3(2.0f, 6.0f, 16.0f)));
    // 16-bit corners are unsigned.
    volume->getCellAabb(1, box);
    EXPECT_EQ(box.m_min.getComponent<0>(), 65535.0f);
    zvVector4f q = p3(65535.0f, 1.0f, 1.0f);
    volume->getPointFromQuantized(q);
    EXPECT_TRUE(q.allExactlyEqual<3>(p3(65535.0f, 2.0f, 4.0f)));
    // An offset box puts quantised 0 at its minimum corner.
    bounds.m_min = p3(-2.0f, 1.0f, 0.5f);
    volume->setAabb(bounds, true);
    EXPECT_TRUE(volume->m_quantizationOffset.allExactlyEqual<3>(bounds.m_min));
    // The new sizes 12, 19 and 39.5 over 10 steps are not all exact in float, hence the tolerance.
    EXPECT_TRUE(volume->m_quantizationScale.allEqual<3>(p3(1.2f, 1.9f, 3.95f), zvSimdReal(1e-6f)));

    zvaiNavVolume* copy = new zvaiNavVolume();
    copy->copy(*volume);
    EXPECT_EQ(copy->getNumCells(), 2);
    EXPECT_EQ(copy->m_res[2], 10);
    // Clearing the source after the copy shows that the copy holds its own cells; the swap below
    // then brings them back.
    volume->clear();
    EXPECT_EQ(volume->getNumCells(), 0);
    for (int a = 0; a < 3; ++a)
    {
        EXPECT_EQ(volume->m_res[a], -1);
    }
    volume->swap(*copy);
    EXPECT_EQ(volume->getNumCells(), 2);
    EXPECT_EQ(copy->m_res[0], -1);
    copy->removeReference();
    volume->removeReference();
}

TEST(zvaiNavVolumeInstanceTest, OwnedEdgesOfACell)
{
    zvaiTest::GridVolume grid(3, 1, 1);
    zvaiNavVolumeInstance* instance = new zvaiNavVolumeInstance();
    EXPECT_EQ(instance->m_layer, 1u);
    EXPECT_EQ(instance->getRuntimeId(), -1);
    EXPECT_EQ(instance->getSectionUid(), 0xFFFFFFFFu);
    instance->init(grid.m_volume, 7);
    ASSERT_EQ(instance->m_cellMap.getSize(), 3);
    // -1 marks a cell that has no instanced record yet.
    EXPECT_EQ(instance->m_cellMap[2], -1);
    const int originals = instance->getNumOriginalEdges();

    // The first owned edge takes record 0; the second moves the run to records 1 and 2.
    zvaiNavVolume::Edge* first = instance->addOwnedEdgeToCell(1);
    ASSERT_NE(first, nullptr);
    first->m_oppositeCell = 100;
    zvaiNavVolumeInstance::CellInstance run = instance->getOwnedEdgeRun(1);
    EXPECT_EQ(run.m_startEdgeIndex, originals);
    EXPECT_EQ(run.m_numEdges, 1);
    zvaiNavVolume::Edge* second = instance->addOwnedEdgeToCell(1);
    ASSERT_NE(second, nullptr);
    second->m_oppositeCell = 200;
    run = instance->getOwnedEdgeRun(1);
    // A run has to stay contiguous, so growing it copies edge 100 to a new place at the end.
    // Record 0 stays behind unused, which is why two edges take three records.
    EXPECT_EQ(instance->m_ownedEdges.getSize(), 3);
    EXPECT_EQ(run.m_startEdgeIndex, originals + 1);
    EXPECT_EQ(run.m_numEdges, 2);
    EXPECT_EQ(instance->getEdge(originals + 1).m_oppositeCell, 100u);
    EXPECT_EQ(instance->getEdge(originals + 2).m_oppositeCell, 200u);

    // Removing the first moves the second into its slot; removing the last empties the run.
    instance->removeOwnedEdge(1, originals + 1);
    run = instance->getOwnedEdgeRun(1);
    EXPECT_EQ(run.m_numEdges, 1);
    EXPECT_EQ(instance->getEdge(run.m_startEdgeIndex).m_oppositeCell, 200u);
    {
        zvTest::MessageCapture capture;
        // Index 0 lies below the original count, so it names an edge of the volume and the owned
        // run must stay as it was.
        instance->removeOwnedEdge(1, 0);
        EXPECT_TRUE(capture.contains("Can only remove owned edges."));
    }
    EXPECT_EQ(instance->getOwnedEdgeRun(1).m_numEdges, 1);
    instance->removeOwnedEdge(1, run.m_startEdgeIndex);
    run = instance->getOwnedEdgeRun(1);
    EXPECT_EQ(run.m_startEdgeIndex, -1);
    EXPECT_EQ(run.m_numEdges, 0);

    // World boxes follow the translation.
    instance->m_translation = p3(10.0f, 0.0f, -1.0f);
    zvAabb box;
    // Cell 2 spans x from 2 to 3 locally, so a shift of 10 gives 12 to 13, and z from 0 to 1
    // becomes -1 to 0.
    instance->getCellWorldAabb(2, box);
    EXPECT_TRUE(box.m_min.allExactlyEqual<3>(p3(12.0f, 0.0f, -1.0f)));
    EXPECT_TRUE(box.m_max.allExactlyEqual<3>(p3(13.0f, 1.0f, 0.0f)));
    instance->removeReference();
}

TEST(zvaiNavVolumeInstanceTest, LoadedMapEntriesAndRunsOutsideTheirArraysAreDropped)
{
    zvaiTest::GridVolume grid(3, 1, 1);
    zvaiNavVolumeInstance* instance = new zvaiNavVolumeInstance();
    instance->init(grid.m_volume, 7);
    // This gives cell 1 the first instanced record, the one spoilt below as m_instancedCells[0].
    // Cell 2 has none.
    ASSERT_NE(instance->addOwnedEdgeToCell(1), nullptr);
    {
        zvTest::MessageCapture capture;
        instance->finishLoaded();
        EXPECT_FALSE(capture.hasId(0x2CB149F0)) << "a sound instance is left as it is";
    }
    EXPECT_EQ(instance->getOwnedEdgeRun(1).m_numEdges, 1);

    // As a damaged file could store them: a map entry past the instanced cells, a run past the owned edges.
    instance->m_cellMap[2] = 1000;
    instance->m_instancedCells[0].m_numEdges = 50;
    {
        zvTest::MessageCapture capture;
        instance->finishLoaded();
        EXPECT_TRUE(capture.hasId(0x2CB149F0));
    }
    // The bad map entry goes back to -1, so cell 2 reads as never instanced, while the run of 50
    // over a single owned edge is emptied rather than shortened.
    EXPECT_EQ(instance->m_cellMap[2], -1);
    EXPECT_EQ(instance->getOwnedEdgeRun(2).m_numEdges, 0);
    EXPECT_EQ(instance->getOwnedEdgeRun(1).m_numEdges, 0);
    instance->removeReference();
}

TEST(zvaiNavVolumeInstanceTest, ATemporaryInstanceIsReadOnly)
{
    zvaiTest::GridVolume grid(2, 1, 1);
    zvaiNavVolumeInstance* instance = new zvaiNavVolumeInstance();
    instance->tempInit(grid.m_volume);
    EXPECT_EQ(instance->getRuntimeId(), 0);
    EXPECT_EQ(instance->getNumCells(), 2);
    EXPECT_TRUE(instance->m_cellMap.isEmpty());
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(instance->addOwnedEdgeToCell(0), nullptr);
        EXPECT_EQ(instance->instanceCell(1), nullptr);
        // The index is the first one past the original edges, so the refusal comes from the
        // temporary binding and not from the check for owned edges. Each of the three calls
        // reports once.
        instance->removeOwnedEdge(0, instance->getNumOriginalEdges());
        EXPECT_EQ(capture.count("Can't instance cell if zvaiNavVolumeInstance::tempInit was used"), 3);
    }
    EXPECT_TRUE(instance->m_cellMap.isEmpty());
    EXPECT_TRUE(instance->m_ownedEdges.isEmpty());
    EXPECT_TRUE(instance->m_instancedCells.isEmpty());
    // A second binding is refused.
    {
        zvTest::MessageCapture capture;
        // tempInit has already set the runtime id to 0, so init stops before it stores section uid
        // 3.
        instance->init(grid.m_volume, 3);
        EXPECT_TRUE(capture.contains("m_runtimeId == ZVAI_INVALID_RUNTIME_INDEX"));
    }
    EXPECT_EQ(instance->getSectionUid(), 0xFFFFFFFFu);
    instance->removeReference();
}
