// The bulk fill of the vertex clearances with each heap request refused in turn.

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTraversalUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshClearanceTestWorld.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    std::vector<zvInt16> cacheBits(const zvaiNavMeshInstance& instance)
    {
        std::vector<zvInt16> bits;
        for (int v = 0; v < instance.getNumVertices(); ++v)
        {
            bits.push_back(instance.m_globalClearanceCache[v].getBits());
        }
        return bits;
    }

    // Every entry the fill leaves is the value it gives without refusals or no value at all, to be
    // filled when first read (a vertex kept the cap when the pairs' room was refused).
    TEST(NavMeshVertexClearanceRefusal, TheBulkFillLeavesExactValuesOrNoneUnderAnyRefusal)
    {
        const int n = 9;
        zvaiTest::ClearanceWorld world(zvaiTest::gridWithHoles(n, n, zvaiTest::randomHoles(n, n, 3)));
        zvaiNavMeshInstance& instance = world.add();
        instance.setMaxGlobalClearance(3.0f);
        instance.resetVertexClearances();
        const std::vector<zvInt16> none = cacheBits(instance);
        zvaiNavMeshTraversalUtils::calcGlobalVertexClearances(instance, zvaiTest::upZ());
        const std::vector<zvInt16> full = cacheBits(instance);
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        for (int refuse = 0; refuse < 64; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << "request " << refuse);
            instance.resetVertexClearances();
            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = refuse;
            {
                zvTest::ScopedHeap scope(refusing);
                zvaiNavMeshTraversalUtils::calcGlobalVertexClearances(instance, zvaiTest::upZ());
            }
            const std::vector<zvInt16> got = cacheBits(instance);
            for (int v = 0; v < instance.getNumVertices(); ++v)
            {
                EXPECT_TRUE(got[size_t(v)] == full[size_t(v)] || got[size_t(v)] == none[size_t(v)]) << "vertex " << v;
            }
            if (refusing.m_count <= refuse)
            {
                EXPECT_EQ(got, full);
            }
            if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                break;
        }
    }
} // namespace
