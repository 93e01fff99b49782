// Cutting a few boxes out of a floor with the heap refusing one allocation after another: a step
// either cuts as it would with room or fails without a crash, leaving bookkeeping and links that
// validate and faces that the next step with room cuts to the same floor; no block is lost.

#include "zvaiCuttingScene.h"

#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiNavMeshSilhouetteSelector.h>
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiOverlapManager.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    /// Area of the faces a character can stand on: the cut faces' pieces stand in for them.
    double walkableArea(const zvaiNavMeshInstance& instance)
    {
        double area = 0.0;
        for (int f = 0; f < instance.getNumFaces(); ++f)
        {
            if (instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN)
            {
                continue;
            }
            const zvaiNavMesh::Face& face = instance.getFace(f);
            double twice = 0.0;
            for (int k = 0; k < face.m_numEdges; ++k)
            {
                const zvaiNavMesh::Edge& edge = instance.getEdge(face.m_startEdgeIndex + k);
                const zvVector4f& a = instance.getVertexPositionLocal(edge.m_a);
                const zvVector4f& b = instance.getVertexPositionLocal(edge.m_b);
                twice += double(a.getComponent(0)) * b.getComponent(1) - double(b.getComponent(0)) * a.getComponent(1);
            }
            area += 0.5 * twice;
        }
        return area;
    }

    /// Whether the clearance caches are laid out for the instance's faces and vertices and hold
    /// nothing but the reset values, as resetting them all after every step leaves them, refused
    /// or not.
    ::testing::AssertionResult clearanceReset(const zvaiNavMeshInstance& instance)
    {
        int start = 0;
        for (int f = 0; f < instance.getNumFaces(); ++f)
        {
            if (f >= instance.m_faceClearanceIndices.getSize() || instance.m_faceClearanceIndices[f] != start)
            {
                return ::testing::AssertionFailure() << "face " << f << " is not laid out at " << start;
            }
            start += zvMax2(3 * int(instance.getFace(f).m_numEdges) - 6, 0);
        }
        if (instance.m_clearanceCache.getSize() != start ||
            instance.m_globalClearanceCache.getSize() != instance.getNumVertices())
        {
            return ::testing::AssertionFailure() << "caches of " << instance.m_clearanceCache.getSize() << " and "
                                                 << instance.m_globalClearanceCache.getSize() << " entries";
        }
        for (int i = 0; i < start; ++i)
        {
            if (instance.m_clearanceCache[i].getBits() != zvaiNavMeshInstance::CLEARANCE_NOT_COMPUTED)
            {
                return ::testing::AssertionFailure() << "face entry " << i << " kept a value";
            }
        }
        for (int v = 0; v < instance.getNumVertices(); ++v)
        {
            if (instance.m_globalClearanceCache[v].getBits() != zvaiNavMeshInstance::GLOBAL_CLEARANCE_RESET)
            {
                return ::testing::AssertionFailure() << "vertex " << v << " kept a value";
            }
        }
        return ::testing::AssertionSuccess();
    }

    /// The world's overlap manager, with the heap's refusals starting only once it has named the
    /// faces: what it loses while naming them is its own matter, not the cut's.
    struct RefusingAfterNaming : public zvaiNavMeshSilhouetteSelector
    {
        RefusingAfterNaming(zvaiNavMeshSilhouetteSelector& inner, zvTest::FailingAllocator& heap, int granted)
            : m_inner(inner), m_heap(heap), m_granted(granted)
        {
        }
        void getUpdatedFaces(zvaiNavMeshCutter* cutter, zvArray<zvaiPackedKey>& cut, zvArray<zvaiPackedKey>& uncut,
                             const zvBitField* sections) override
        {
            m_inner.getUpdatedFaces(cutter, cut, uncut, sections);
            m_named = m_heap.getNumAllocations();
            m_heap.setAllocationsBeforeFailure(m_granted);
        }
        void gatherSilhouettesForFace(const zvaiNavMeshCutter* cutter, zvaiPackedKey key,
                                      const zvaiSilhouetteGenerationParameters& params,
                                      zvArray<zvArray<zvVector4f>>& loops, zvArray<zvInt32>& materials) override
        {
            m_inner.gatherSilhouettesForFace(cutter, key, params, loops, materials);
        }
        void setupMultithreadedFaceTask(const zvaiNavMeshCutter* cutter, zvaiPackedKey key,
                                        zvaiNavMeshCutFaceTask& task) const override
        {
            m_inner.setupMultithreadedFaceTask(cutter, key, task);
        }

        zvaiNavMeshSilhouetteSelector& m_inner;
        zvTest::FailingAllocator& m_heap;
        int m_granted;
        int m_named = 0;
    };

    /// Four boxes over a 6 x 6 floor; the first step cuts them, a move and the second step re-cuts.
    struct Boxes
    {
        Boxes() : m_scene(6, 6, 4, 7) {}

        zvaiWorld& world() { return m_scene.world(); }
        zvaiNavMeshCutter& cutter() { return *world().m_cutter; }

        /// The overlaps with room, then the cut alone under whatever heap stands.
        void updateOverlaps()
        {
            world().m_overlapManager->updateOverlaps(world().m_silhouetteGenerators, ZV_NULL,
                                                     zvaiOverlapManager::UPDATE_NORMAL);
        }
        void cut(zvTaskQueue* queue, zvThreadPool* pool, zvaiNavMeshSilhouetteSelector* selector = ZV_NULL)
        {
            zvArray<zvaiPackedKey> cutFaces;
            zvArray<zvaiPackedKey> uncutFaces;
            cutter().cutSilhouettes(selector ? *selector : *world().m_overlapManager,
                                    world().m_silhouetteGenerationParameters, cutFaces, uncutFaces, ZV_NULL, queue,
                                    pool);
            world().m_overlapManager->advanceStep();
        }
        bool valid()
        {
            return cutter().isValid() &&
                   zvaiStreamingCollection::validateCollection(*world().m_streamingCollection, true, true);
        }

        zvaiTest::CuttingScene m_scene;
    };

    struct Threads
    {
        zvTaskQueue* queue = ZV_NULL;
        zvThreadPool* pool = ZV_NULL;
    };

    /// Runs the re-cut step (recut) or the first one with the heap refusing its first, second ...
    /// allocation from then on, until a step runs through.
    void checkEachRefusal(bool recut, const Threads& threads)
    {
        zvTest::FailingAllocator heap;
        zvTest::ScopedHeap scoped(heap);
        const auto prepare = [recut, &threads](Boxes& boxes)
        {
            if (recut)
            {
                boxes.updateOverlaps();
                boxes.cut(threads.queue, threads.pool);
                boxes.m_scene.move(0.4f);
            }
            boxes.updateOverlaps();
            // Values a search would have filled in since the last step: the cut must drop them all.
            zvaiNavMeshInstance& instance = *boxes.world().m_streamingCollection->getInstanceAt(0);
            for (int i = 0; i < instance.m_clearanceCache.getSize(); ++i)
            {
                instance.m_clearanceCache[i].setReal(0.25f);
            }
            for (int i = 0; i < instance.m_globalClearanceCache.getSize(); ++i)
            {
                instance.m_globalClearanceCache[i].setReal(0.5f);
            }
        };
        double areaWithRoom = 0.0;
        std::vector<unsigned char> withRoom;
        int needed = 0;
        {
            Boxes boxes;
            prepare(boxes);
            RefusingAfterNaming selector(*boxes.world().m_overlapManager, heap, 0x7FFFFFFF);
            boxes.cut(threads.queue, threads.pool, &selector);
            needed = heap.getNumAllocations() - selector.m_named;
            ASSERT_TRUE(boxes.valid());
            withRoom = zvaiTest::snapshot(boxes.m_scene.instance());
            areaWithRoom = walkableArea(boxes.m_scene.instance());
        }
        ASSERT_GT(needed, 0);
        const int blocksBefore = heap.getNumBlocksInUse();
        int failed = 0;
        for (int granted = 0; granted < needed; ++granted)
        {
            SCOPED_TRACE(granted);
            {
                Boxes boxes;
                prepare(boxes);
                {
                    zvTest::MessageCapture messages;
                    RefusingAfterNaming selector(*boxes.world().m_overlapManager, heap, granted);
                    boxes.cut(threads.queue, threads.pool, &selector);
                    heap.setAllocationsBeforeFailure(0x7FFFFFFF);
                    const bool valid = boxes.valid();
                    ASSERT_TRUE(valid) << messages.text();
                }
                // A step refused before it changed anything keeps the values; one that went further
                // resets them all, restored or not.
                if (boxes.cutter().m_forceRecutFaceKeys.isEmpty() ||
                    boxes.m_scene.instance().m_globalClearanceCache[0].getReal() != 0.5f)
                {
                    EXPECT_TRUE(clearanceReset(boxes.m_scene.instance()));
                }
                if (zvaiTest::snapshot(boxes.m_scene.instance()) != withRoom)
                {
                    ++failed;
                    // Every face the refusal left whole is cut by the next step with room.
                    ASSERT_FALSE(boxes.cutter().m_forceRecutFaceKeys.isEmpty());
                    boxes.updateOverlaps();
                    boxes.cut(threads.queue, threads.pool);
                    ASSERT_TRUE(boxes.valid());
                    EXPECT_TRUE(boxes.cutter().m_forceRecutFaceKeys.isEmpty());
                    EXPECT_NEAR(areaWithRoom, walkableArea(boxes.m_scene.instance()), 1e-4);
                }
            }
            ASSERT_EQ(blocksBefore, heap.getNumBlocksInUse()) << "blocks leaked";
        }
        // Most refusals change the step: the test reaches the failure paths, not only retries.
        EXPECT_GT(failed, needed / 2);
    }

    /// Refuses two requests in a row, counted from 0 once armed, and grants everything after them.
    class RefuseTwoAllocator : public zvTest::ForwardingAllocator
    {
    public:
        explicit RefuseTwoAllocator(zvMemoryAllocator& next) : ForwardingAllocator(next) {}
        void* allocateBlock(int size) override
        {
            const int i = m_count++;
            return m_first >= 0 && (i == m_first || i == m_first + 1) ? ZV_NULL : m_next.allocateBlock(size);
        }
        void arm(int first)
        {
            m_count = 0;
            m_first = first;
        }

        int m_count = 0;
        int m_first = -1;
    };

    /// The world's overlap manager naming every face to cut twice, and the heap armed once it has.
    struct NamingTwice : public RefusingAfterNaming
    {
        NamingTwice(zvaiNavMeshSilhouetteSelector& inner, zvTest::FailingAllocator& heap, RefuseTwoAllocator& refusing,
                    int first)
            : RefusingAfterNaming(inner, heap, 0x7FFFFFFF), m_refusing(refusing), m_first(first)
        {
        }
        void getUpdatedFaces(zvaiNavMeshCutter* cutter, zvArray<zvaiPackedKey>& cut, zvArray<zvaiPackedKey>& uncut,
                             const zvBitField* sections) override
        {
            m_inner.getUpdatedFaces(cutter, cut, uncut, sections);
            const int n = cut.getSize();
            for (int i = 0; i < n; ++i)
            {
                cut.pushBack(cut[i]);
            }
            m_refusing.arm(m_first);
        }

        RefuseTwoAllocator& m_refusing;
        int m_first;
    };
} // namespace

TEST(zvaiCutterOutOfMemoryTest, FirstCutUnderEachRefusalCutsAsWithRoomOrFailsCleanly)
{
    checkEachRefusal(false, Threads());
}

TEST(zvaiCutterOutOfMemoryTest, RecutUnderEachRefusalCutsAsWithRoomOrFailsCleanly)
{
    checkEachRefusal(true, Threads());
}

// A heap that refuses a block and then grants again: a face named twice is still cut once.
TEST(zvaiCutterOutOfMemoryTest, FacesNamedTwiceUnderPassingRefusalsAreCutOnce)
{
    zvTest::FailingAllocator heap;
    RefuseTwoAllocator refusing(heap);
    zvTest::ScopedHeap scoped(refusing);
    std::vector<unsigned char> withRoom;
    double areaWithRoom = 0.0;
    int needed = 0;
    {
        Boxes boxes;
        boxes.updateOverlaps();
        NamingTwice selector(*boxes.world().m_overlapManager, heap, refusing, -1);
        boxes.cut(ZV_NULL, ZV_NULL, &selector);
        needed = refusing.m_count;
        ASSERT_TRUE(boxes.valid());
        withRoom = zvaiTest::snapshot(boxes.m_scene.instance());
        areaWithRoom = walkableArea(boxes.m_scene.instance());
    }
    ASSERT_GT(needed, 0);
    const int blocksBefore = heap.getNumBlocksInUse();
    for (int first = 0; first < needed; ++first)
    {
        SCOPED_TRACE(first);
        {
            Boxes boxes;
            boxes.updateOverlaps();
            {
                zvTest::MessageCapture messages;
                NamingTwice selector(*boxes.world().m_overlapManager, heap, refusing, first);
                zvArray<zvaiPackedKey> cutFaces;
                zvArray<zvaiPackedKey> uncutFaces;
                boxes.cutter().cutSilhouettes(selector, boxes.world().m_silhouetteGenerationParameters, cutFaces,
                                              uncutFaces, ZV_NULL, ZV_NULL, ZV_NULL);
                boxes.world().m_overlapManager->advanceStep();
                refusing.arm(-1);
                std::vector<zvaiPackedKey> cut(cutFaces.begin(), cutFaces.end());
                std::sort(cut.begin(), cut.end());
                EXPECT_TRUE(std::adjacent_find(cut.begin(), cut.end()) == cut.end()) << "a face cut twice";
                const bool valid = boxes.valid();
                ASSERT_TRUE(valid) << messages.text();
            }
            if (zvaiTest::snapshot(boxes.m_scene.instance()) != withRoom)
            {
                boxes.updateOverlaps();
                boxes.cut(ZV_NULL, ZV_NULL);
                ASSERT_TRUE(boxes.valid());
                EXPECT_NEAR(areaWithRoom, walkableArea(boxes.m_scene.instance()), 1e-4);
            }
        }
        ASSERT_EQ(blocksBefore, heap.getNumBlocksInUse()) << "blocks leaked";
    }
}
