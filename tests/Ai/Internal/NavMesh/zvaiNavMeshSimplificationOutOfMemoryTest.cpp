// Simplification with the heap refusing its first, second, third ... allocation: generation with the
// default settings answers out of resources with its warning and an empty mesh, simplification on its
// own answers failed, and neither keeps a block nor crashes.

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include "zvaiNavMeshOutOfMemoryScene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
    using namespace zvaiGenerationScenes;

    const zvUint32 kOutOfMemory = 0x5C604091;
    const int kSimplificationFailed = 1;
    const int kSimplificationOk = 2;

    /// The settings a scene simplifies with: the defaults, or every optional stage switched on and
    /// made to do work on a small floor (extra vertices on edges, borders and inside, a user vertex,
    /// height partitions and the double merge).
    enum class Stages
    {
        DEFAULTS,
        ALL,
        /// ALL on a larger floor with boxes, low steps and a notch, which give many partitions.
        ALL_MANY_OBSTACLES,
        /// The defaults on a mesh over every side of the box.
        WALL_CLIMBING
    };

    /// A floor with a box on it, generated into its mesh on the current heap.
    struct Scene : zvaiOutOfMemoryTest::GenerationScene
    {
        explicit Scene(bool simplify, Stages stages = Stages::DEFAULTS)
        {
            settings->m_enableSimplification = simplify;
            settings->m_wallClimbingSettings.m_enableWallClimbing = stages == Stages::WALL_CLIMBING;
            if (stages == Stages::ALL || stages == Stages::ALL_MANY_OBSTACLES)
            {
                zvaiNavMeshSimplificationSettings& s = settings->m_simplificationSettings;
                s.m_useHeightPartitioning = true;
                s.m_useConservativeHeightPartitioning = true;
                s.m_maxPartitionSize = 20;
                zvaiNavMeshSimplificationExtraVertexSettings& extra = s.m_extraVertexSettings;
                extra.m_vertexSelectionMethod = extra.PROPORTIONAL_TO_VERTICES;
                extra.m_vertexFraction = 0.5f;
                extra.m_minPartitionArea = 1.0f;
                extra.m_numSmoothingIterations = 3;
                extra.m_boundaryEdgeSplitLength = 1.5f;
                extra.m_partitionBordersSplitLength = 1.5f;
                extra.m_userVertices.pushBack(v(2.0f, 2.0f, 0.0f));
            }
            if (stages == Stages::ALL_MANY_OBSTACLES)
            {
                addFloor(*geometry, 0, 0, 12, 20, 0);
                addFloor(*geometry, 12, 0, 20, 8, 0);
                addFloor(*geometry, 12, 12, 20, 20, 0);
                for (int i = 0; i < 3; ++i)
                {
                    const float x = 2.0f + 3.5f * float(i);
                    addBox(*geometry, x, 3, 0, x + 1.5f, 4.5f, 1.5f);
                    addBox(*geometry, x, 10, 0, x + 2.0f, 12, 0.2f * float(i + 1));
                }
            }
            else
            {
                addFloorWithBox();
            }
        }
    };

    using zvaiOutOfMemoryTest::sameMesh;

    /// Refuses the allocation counted refuse from 0, and with fromThenOn every later one as well.
    class RefusingAllocator : public zvTest::ForwardingAllocator
    {
    public:
        explicit RefusingAllocator(zvMemoryAllocator& next) : ForwardingAllocator(next) {}
        void* allocateBlock(int size) override
        {
            const int index = m_count++;
            const bool refused = m_refuse >= 0 && (index == m_refuse || (m_fromThenOn && index > m_refuse));
            return refused ? ZV_NULL : m_next.allocateBlock(size);
        }

        int m_count = 0;
        int m_refuse = -1;
        bool m_fromThenOn = true;
    };

    /// The test's heap: counts the blocks in use below the refusing allocator.
    struct Heap
    {
        zvTest::FailingAllocator counting;
        zvTest::ScopedHeap countingScope{counting};
        RefusingAllocator refusing{counting};
        zvTest::ScopedHeap scope{refusing};
        /// The index the next armed run refuses, -1 for none.
        int pending = -1;

        /// Starts counting, and refusing, from the call under test on; what the run sets up before
        /// that is served.
        void arm()
        {
            refusing.m_count = 0;
            refusing.m_refuse = pending;
        }
        void disarm() { refusing.m_refuse = -1; }
    };

    /// Runs attempt with the heap refusing allocation 0, 1, 2 ... of it, from then on or that one
    /// alone, every index up to 300 and then every stride-th. attempt answers whether it succeeded and
    /// checks a failure's answer; a run refused from then on before its last allocation must fail,
    /// and no run may keep a block.
    void checkEachRefusal(Heap& heap, int needed, const std::function<bool()>& attempt)
    {
        const int inUse = heap.counting.getNumBlocksInUse();
        const int stride = needed > 2000 ? needed / 1000 : 1;
        for (bool fromThenOn : {true, false})
        {
            heap.refusing.m_fromThenOn = fromThenOn;
            for (int refused = 0; refused < needed; refused += refused < 300 ? 1 : stride)
            {
                SCOPED_TRACE(::testing::Message() << (fromThenOn ? "from " : "only ") << refused);
                heap.pending = refused;
                const bool succeeded = attempt();
                heap.pending = -1;
                // A run may need fewer allocations than the counted one (a block kept from before).
                EXPECT_FALSE(fromThenOn && succeeded && heap.refusing.m_count > refused);
                ASSERT_EQ(inUse, heap.counting.getNumBlocksInUse()) << "blocks leaked";
            }
        }
    }
} // namespace

class zvaiNavMeshSimplificationOutOfMemoryTest : public ::testing::TestWithParam<Stages>
{
};

INSTANTIATE_TEST_SUITE_P(Stages, zvaiNavMeshSimplificationOutOfMemoryTest,
                         ::testing::Values(Stages::DEFAULTS, Stages::ALL, Stages::ALL_MANY_OBSTACLES,
                                           Stages::WALL_CLIMBING));

TEST_P(zvaiNavMeshSimplificationOutOfMemoryTest, GenerationWithSimplificationGivesOutOfResourcesAnEmptyMeshAndNoLeak)
{
    // A first run on the usual heap, so that the warnings shown once are already in the error
    // handler's table of disabled ones, which would otherwise grow on the test's heap and stay.
    Scene reference(true, GetParam());
    {
        zvTest::MessageCapture quiet;
        ASSERT_EQ(GENERATION_SUCCESS, reference.generate());
    }
    Heap heap;
    int needed = 0;
    {
        Scene scene(true, GetParam());
        heap.arm();
        ASSERT_EQ(GENERATION_SUCCESS, scene.generate());
        ASSERT_FALSE(scene.meshEmpty());
        needed = heap.refusing.m_count;
    }
    ASSERT_EQ(0, heap.counting.getNumBlocksInUse());
    checkEachRefusal(heap, needed,
                     [&]()
                     {
                         Scene scene(true, GetParam());
                         zvTest::MessageCapture messages;
                         heap.arm();
                         const int result = scene.generate();
                         heap.disarm();
                         if (result == GENERATION_SUCCESS)
                         {
                             EXPECT_TRUE(sameMesh(*reference.mesh, *scene.mesh));
                             return true;
                         }
                         EXPECT_EQ(GENERATION_OUT_OF_RESOURCES, result);
                         EXPECT_TRUE(messages.hasId(kOutOfMemory));
                         EXPECT_TRUE(scene.meshEmpty());
                         return false;
                     });
}

TEST_P(zvaiNavMeshSimplificationOutOfMemoryTest, SimplifyingAMeshGivesFailedAndNoLeak)
{
    {
        Scene scene(false, GetParam());
        zvTest::MessageCapture quiet;
        ASSERT_EQ(GENERATION_SUCCESS, scene.generate());
        zvaiNavMesh out;
        zvaiSimplificationTimers timers;
        timers.clear();
        ASSERT_EQ(kSimplificationOk, zvaiNavMeshSimplificationUtils::simplifyNavMesh(*scene.settings, *scene.mesh, out,
                                                                                     timers, ZV_NULL, ZV_NULL));
    }
    Heap heap;
    Scene source(false, GetParam());
    ASSERT_EQ(GENERATION_SUCCESS, source.generate());
    ASSERT_FALSE(source.meshEmpty());
    // Simplifies a fresh copy of the unsimplified mesh, counting the allocations from the call on.
    auto simplify = [&](zvaiNavMesh& out)
    {
        zvaiNavMesh input;
        EXPECT_TRUE(input.copy(*source.mesh).isSuccess());
        EXPECT_TRUE(out.setEdgeDataStriding(1, 0).isSuccess());
        zvaiSimplificationTimers timers;
        timers.clear();
        zvTest::MessageCapture messages;
        heap.arm();
        const int result =
            zvaiNavMeshSimplificationUtils::simplifyNavMesh(*source.settings, input, out, timers, ZV_NULL, ZV_NULL);
        heap.disarm();
        return result;
    };
    zvaiNavMesh reference;
    ASSERT_EQ(kSimplificationOk, simplify(reference));
    const int needed = heap.refusing.m_count;
    checkEachRefusal(heap, needed,
                     [&]()
                     {
                         zvaiNavMesh out;
                         const int result = simplify(out);
                         if (result == kSimplificationOk)
                         {
                             // Only a block asked for again later, as an array's first growth after an empty start.
                             EXPECT_TRUE(sameMesh(reference, out));
                             return true;
                         }
                         EXPECT_EQ(kSimplificationFailed, result);
                         return false;
                     });
}
