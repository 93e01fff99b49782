// A cutting step's savepoint keeps the maps, the face bookkeeping and the flags as the blocks that
// hold other values than the usual one; put back after anything a step may do to them, they are
// as they were, whether the saved links name every edge copy or the map is read whole.

#include "zvaiCuttingScene.h"

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutterSavepoint.h>
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiOverlapManager.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    template <typename T> std::vector<T> contents(const zvArray<T>& a)
    {
        return std::vector<T>(a.begin(), a.end());
    }

    /// Writes over every entry and changes the size, as a step may (never giving the room back).
    template <typename T> void scribble(zvArray<T>& a, int newSize)
    {
        a.setSize(newSize);
        for (int i = 0; i < a.getSize(); ++i)
        {
            a[i] = T(i % 5 + 3);
        }
    }

    struct SparseCase
    {
        const char* name;
        int size;
        std::vector<int> others; ///< entries holding another value than the fill
        int sizeAfter;           ///< the size the step leaves
    };

    template <typename T> void checkSparse(const SparseCase& c, T fill)
    {
        SCOPED_TRACE(c.name);
        zvArray<T> live;
        live.setSize(c.size);
        std::fill(live.begin(), live.end(), fill);
        for (int i : c.others)
        {
            live[i] = T(i % 7 == 0 ? 9 : i % 7);
        }
        const std::vector<T> before = contents(live);
        const int blockEntries = zvaiNavMeshCutterSparseCopy<T>::BLOCK;
        for (int form = 0; form < 2; ++form)
        {
            SCOPED_TRACE(form == 0 ? "read whole" : "entries given");
            zvaiNavMeshCutterSparseCopy<T> saved;
            zvArray<int> entries;
            entries.append(c.others.data(), int(c.others.size()));
            ASSERT_TRUE(form == 0 ? saved.take(live, fill, false) : saved.takeEntries(live, fill, entries));
            // Only the blocks with other values are kept, each once.
            std::vector<int> blocks;
            for (int i : c.others)
            {
                if (blocks.empty() || blocks.back() != i / blockEntries)
                {
                    blocks.push_back(i / blockEntries);
                }
            }
            EXPECT_EQ(blocks, contents(saved.m_blocks));
            scribble(live, c.sizeAfter);
            saved.putBack(live);
            EXPECT_EQ(before, contents(live));
        }
    }
} // namespace

TEST(zvaiCutterSavepointTest, SparseCopiesPutBackEveryEntryAndSize)
{
    // 64-byte blocks: 16 words or 64 bytes.
    const std::vector<SparseCase> words = {
        {"empty", 0, {}, 5},
        {"all fill", 40, {}, 12},
        {"first and last of a block", 64, {0, 15, 16, 63}, 64},
        {"in a short last block", 37, {2, 33, 36}, 80},
        {"shorter than a block", 9, {8}, 0},
        {"grown by the step", 50, {20}, 200},
    };
    for (const SparseCase& c : words)
    {
        checkSparse<zvInt32>(c, -1);
    }
    const std::vector<SparseCase> bytes = {
        {"bytes in a short last block", 130, {1, 64, 129}, 300},
        {"bytes all fill", 128, {}, 3},
    };
    for (const SparseCase& c : bytes)
    {
        checkSparse<zvUint8>(c, 0);
    }
}

TEST(zvaiCutterSavepointTest, SparseCopyUnderEachRefusalFailsOrKeepsEverything)
{
    zvTest::FailingAllocator heap;
    zvTest::ScopedHeap scoped(heap);
    zvArray<zvInt32> live;
    live.setSize(100);
    std::fill(live.begin(), live.end(), -1);
    live[3] = 7;
    live[40] = 2;
    live[99] = 5;
    const std::vector<zvInt32> before = contents(live);
    const int blocksBefore = heap.getNumBlocksInUse();
    bool ranThrough = false;
    for (int granted = 0; !ranThrough; ++granted)
    {
        SCOPED_TRACE(granted);
        ASSERT_LT(granted, 16);
        {
            zvaiNavMeshCutterSparseCopy<zvInt32> saved;
            zvTest::MessageCapture messages;
            heap.setAllocationsBeforeFailure(granted);
            ranThrough = saved.take(live, -1, false);
            heap.setAllocationsBeforeFailure(0x7FFFFFFF);
            if (ranThrough)
            {
                scribble(live, 60);
                saved.putBack(live);
                EXPECT_EQ(before, contents(live));
            }
        }
        ASSERT_EQ(blocksBefore, heap.getNumBlocksInUse()) << "blocks leaked";
    }
}

TEST(zvaiCutterSavepointTest, CutFloorPutBackExactlyWithAndWithoutTheSavedLinks)
{
    // Three boxes over a 7 x 5 floor (140 edges: the edge map ends in a short block), cut and
    // moved, so that edges have copies and their links are saved.
    zvaiTest::CuttingScene scene(7, 5, 3, 11);
    zvaiWorld& world = scene.world();
    for (int step = 0; step < 3; ++step)
    {
        world.stepSilhouettes(ZV_NULL, ZV_NULL, ZV_NULL);
        scene.move(0.4f);
    }
    zvaiNavMeshCutter& cutter = *world.m_cutter;
    zvaiNavMeshInstance& instance = *world.m_streamingCollection->getInstanceAt(0);
    zvArray<zvInt32>& magic = cutter.m_meshInfos[0].m_magic;
    zvSetUint32& links = cutter.m_connectivityInfo.m_storage;
    const int numCopies = instance.m_instancedEdges.getSize();
    ASSERT_GT(numCopies, 0);
    // The saved links' originals name every copy, as each step leaves them.
    int named = 0;
    for (int k = 0; k < links.getCapacity(); ++k)
    {
        if (links.isSlotUsed(k) && zvaiGetRuntimeIdFromPacked(links.m_elem[k]) == 0)
        {
            named += instance.m_edgeMap[int(zvaiGetIndexFromPacked(links.m_elem[k]))] >= 0 ? 1 : 0;
        }
    }
    ASSERT_EQ(numCopies, named);

    const std::vector<zvInt32> edgeMap = contents(instance.m_edgeMap);
    const std::vector<zvInt32> faceMap = contents(instance.m_faceMap);
    const std::vector<zvInt32> magicBefore = contents(magic);
    const std::vector<zvUint8> flags = contents(instance.m_faceFlags);
    const std::vector<unsigned char> rest = zvaiTest::snapshot(instance);
    // Links that leave a copy unnamed, or none: the map is read whole.
    zvSetUint32 allButOne;
    bool left = false;
    for (int k = 0; k < links.getCapacity(); ++k)
    {
        const zvUint32 key = links.m_elem[k];
        if (links.isSlotUsed(k))
        {
            const bool copied = zvaiGetRuntimeIdFromPacked(key) == 0 &&
                                instance.m_edgeMap[int(zvaiGetIndexFromPacked(key))] >= 0;
            if (!copied || left)
            {
                allButOne.insert(key);
            }
            left = left || copied;
        }
    }
    zvSetUint32 noLinks;
    for (zvSetUint32* given : {&links, &allButOne, &noLinks})
    {
        SCOPED_TRACE(given == &links ? "saved links" : given == &noLinks ? "no links" : "a copy unnamed");
        zvArray<zvUint32> keys;
        zvaiNavMeshCutterSavepoint savepoint;
        savepoint.seedSection(0);
        ASSERT_TRUE(savepoint.take(*world.m_streamingCollection, cutter.m_meshInfos, *given, keys));
        // Every copy's entry moves, new originals get copies, faces and pieces come and go.
        scribble(instance.m_edgeMap, instance.m_edgeMap.getSize());
        scribble(instance.m_faceMap, instance.m_faceMap.getSize() + 3);
        scribble(magic, magic.getSize() + 9);
        scribble(instance.m_faceFlags, instance.m_faceFlags.getSize() / 2);
        savepoint.restore();
        EXPECT_EQ(edgeMap, contents(instance.m_edgeMap));
        EXPECT_EQ(faceMap, contents(instance.m_faceMap));
        EXPECT_EQ(magicBefore, contents(magic));
        EXPECT_EQ(flags, contents(instance.m_faceFlags));
        EXPECT_EQ(rest, zvaiTest::snapshot(instance));
    }
    EXPECT_TRUE(cutter.isValid());
}
