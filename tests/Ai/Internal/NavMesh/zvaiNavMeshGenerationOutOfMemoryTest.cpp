// Generation of a small scene with the heap refusing its first, second, third ... allocation, from
// then on or that one alone: every run that fails answers out of resources with its warning, leaves
// the caller's mesh empty and gives back every block it took; a run that succeeds gives the mesh of a
// run with room.

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include "zvaiNavMeshOutOfMemoryScene.h"

#include <gtest/gtest.h>

namespace
{
    const zvUint32 kOutOfMemory = 0x5C604091;

    /// The floor with a box, generated without simplification and, given a width, shrunk by it.
    struct Scene : zvaiOutOfMemoryTest::GenerationScene
    {
        explicit Scene(float erosionWidth)
        {
            settings->m_enableSimplification = false;
            if (erosionWidth > 0.0f)
            {
                settings->m_characterWidthUsage = zvaiNavMeshGenerationSettings::SHRINK_NAV_MESH;
                settings->m_minCharacterWidth = erosionWidth;
            }
            addFloorWithBox();
        }
    };

    using zvaiOutOfMemoryTest::sameMesh;

    /// Generates the scene with the heap refusing its first, second, third ... allocation until a run
    /// succeeds: each refusal before then gives out of resources, an empty mesh and no leak.
    void checkEachRefusal(float erosionWidth)
    {
        // A first run on the usual heap, so that the warnings shown once are already in the error
        // handler's table of disabled ones, which would otherwise grow on the test's heap and stay.
        {
            Scene scene(erosionWidth);
            zvTest::MessageCapture quiet;
            ASSERT_EQ(GENERATION_SUCCESS, scene.generate());
        }
        zvTest::FailingAllocator heap;
        zvTest::ScopedHeap scoped(heap);
        int needed = 0;
        {
            Scene scene(erosionWidth);
            const int before = heap.getNumAllocations();
            ASSERT_EQ(GENERATION_SUCCESS, scene.generate());
            ASSERT_FALSE(scene.meshEmpty());
            needed = heap.getNumAllocations() - before;
        }
        ASSERT_EQ(0, heap.getNumBlocksInUse());
        // Every index up to 200, then every stride-th, so that the run stays short on a larger scene.
        const int stride = needed > 2000 ? needed / 1000 : 1;
        int failures = 0;
        bool succeeded = false;
        for (int granted = 0; granted <= needed && !succeeded; granted += granted < 200 ? 1 : stride)
        {
            SCOPED_TRACE(granted);
            {
                Scene scene(erosionWidth);
                zvTest::MessageCapture messages;
                heap.setAllocationsBeforeFailure(granted);
                const int result = scene.generate();
                heap.setAllocationsBeforeFailure(0x7FFFFFFF);
                succeeded = result == GENERATION_SUCCESS;
                if (!succeeded)
                {
                    ++failures;
                    ASSERT_EQ(GENERATION_OUT_OF_RESOURCES, result);
                    EXPECT_TRUE(messages.hasId(kOutOfMemory));
                    EXPECT_TRUE(scene.meshEmpty());
                }
            }
            ASSERT_EQ(0, heap.getNumBlocksInUse()) << "blocks leaked";
        }
        EXPECT_TRUE(succeeded);
        // Each refusal before the last allocation the run needs is a failure: none is swallowed.
        EXPECT_EQ(needed, failures);
    }
} // namespace

TEST(zvaiNavMeshGenerationOutOfMemoryTest, EachRefusedAllocationGivesOutOfResourcesAnEmptyMeshAndNoLeak)
{
    checkEachRefusal(0.0f);
}

// With the mesh shrunk by the character's width the refusals also reach erosion's cut, where the
// nav-mesh cutter applies its pieces.
TEST(zvaiNavMeshGenerationOutOfMemoryTest, ErodedEachRefusedAllocationGivesOutOfResourcesAnEmptyMeshAndNoLeak)
{
    checkEachRefusal(0.5f);
}

TEST(zvaiNavMeshGenerationOutOfMemoryTest, ASingleRefusedAllocationFailsTheRunOrLeavesItsMeshAsWithRoom)
{
    Scene reference(0.0f);
    ASSERT_EQ(GENERATION_SUCCESS, reference.generate());
    zvTest::FailingAllocator counting;
    zvTest::ScopedHeap countingScope(counting);
    zvTest::RefuseOneAllocator heap(counting);
    zvTest::ScopedHeap scoped(heap);
    int needed = 0;
    {
        Scene scene(0.0f);
        heap.m_count = 0;
        ASSERT_EQ(GENERATION_SUCCESS, scene.generate());
        needed = heap.m_count;
    }
    int failures = 0;
    for (int refused = 0; refused < needed; ++refused)
    {
        SCOPED_TRACE(refused);
        {
            Scene scene(0.0f);
            zvTest::MessageCapture messages;
            heap.m_count = 0;
            heap.m_refuse = refused;
            const int result = scene.generate();
            heap.m_refuse = -1;
            if (result == GENERATION_SUCCESS)
            {
                // A block asked for again later, as an array's first growth after an empty start.
                EXPECT_TRUE(sameMesh(*reference.mesh, *scene.mesh));
            }
            else
            {
                ++failures;
                ASSERT_EQ(GENERATION_OUT_OF_RESOURCES, result);
                EXPECT_TRUE(messages.hasId(kOutOfMemory));
                EXPECT_TRUE(scene.meshEmpty());
            }
        }
        ASSERT_EQ(0, counting.getNumBlocksInUse()) << "blocks leaked";
    }
    EXPECT_GT(failures, needed / 2);
}

// The input weld with each heap request refused in turn: it welds as with room, or fails with the geometry as
// it was, at a tolerance and exactly (the weld's own blocks beyond the reserved scratch were refused unsaid and
// the unwelded geometry passed as welded).
TEST(zvaiNavMeshGenerationOutOfMemoryTest, ARefusedInputWeldFailsOrWeldsAsWithRoom)
{
    // Three quads in a row, each with its own copies of the edges it shares, the last pair nudged apart within
    // the tolerance.
    zvGeometry input;
    const float spans[3][2] = {{0.0f, 1.0f}, {1.0f, 2.0f}, {2.0005f, 3.0f}};
    for (const auto& span : spans)
    {
        const int v = input.m_vertices.getSize();
        const float x0 = span[0], x1 = span[1];
        input.m_vertices.pushBack(zvVector4f(x0, 0, 0));
        input.m_vertices.pushBack(zvVector4f(x1, 0, 0));
        input.m_vertices.pushBack(zvVector4f(x1, 0, 1));
        input.m_vertices.pushBack(zvVector4f(x0, 0, 1));
        input.m_triangles.expandBy(1)->set(v, v + 2, v + 1, 0);
        input.m_triangles.expandBy(1)->set(v, v + 3, v + 2, 0);
    }
    for (const float tolerance : {0.001f, 0.0f})
    {
        SCOPED_TRACE(testing::Message() << "tolerance " << tolerance);
        zvGeometry expected(input);
        ASSERT_EQ(ZV_SUCCESS, zvaiNavMeshGenerationUtils::weldWithReservedScratch(expected, tolerance));
        ASSERT_LT(expected.m_vertices.getSize(), input.m_vertices.getSize());
        int numFailed = 0;
        for (int refuse = 0; refuse < 1000; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << "request " << refuse);
            zvGeometry g(input);
            zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = refuse;
            zvResult welded;
            {
                zvTest::MessageCapture quiet;
                zvTest::ScopedHeap scope(refusing);
                welded = zvaiNavMeshGenerationUtils::weldWithReservedScratch(g, tolerance);
            }
            const zvGeometry& want = welded.isSuccess() ? expected : input;
            numFailed += welded.isFailure() ? 1 : 0;
            ASSERT_EQ(want.m_vertices.getSize(), g.m_vertices.getSize());
            ASSERT_EQ(want.m_triangles.getSize(), g.m_triangles.getSize());
            for (int i = 0; i < g.m_vertices.getSize(); ++i)
                EXPECT_TRUE(want.m_vertices[i].allExactlyEqual<4>(g.m_vertices[i])) << "vertex " << i;
            for (int i = 0; i < g.m_triangles.getSize(); ++i)
            {
                EXPECT_EQ(want.m_triangles[i].m_a, g.m_triangles[i].m_a) << "triangle " << i;
                EXPECT_EQ(want.m_triangles[i].m_b, g.m_triangles[i].m_b) << "triangle " << i;
                EXPECT_EQ(want.m_triangles[i].m_c, g.m_triangles[i].m_c) << "triangle " << i;
            }
            if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                break;
        }
        EXPECT_GT(numFailed, 6);
    }
}
