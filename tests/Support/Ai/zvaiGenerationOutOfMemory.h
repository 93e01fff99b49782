#pragma once

// Runs a whole nav-mesh generation with the heap refusing its first, second, third ... allocation
// until the run succeeds, checking that each refused run ends as an out-of-memory failure should.

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Support/zvTestSupport.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshOutOfMemory.h>

#include <gtest/gtest.h>

namespace zvaiTest
{
    /// run() answers a generation result; every answer but 5 must be 2 with the out-of-memory warning
    /// and leave mesh without faces. The number of refused runs, or -1 when no run succeeded.
    template <typename Run> int failGenerationInTurn(FailingHeap& heap, const zvaiNavMesh& mesh, Run run)
    {
        int failures = 0;
        const bool succeeded = heap.failEachAllocationInTurn(
            [&]() -> zvResult
            {
                zvTest::MessageCapture messages;
                const int r = run();
                if (r == 5)
                    return ZV_SUCCESS;
                EXPECT_EQ(2, r);
                EXPECT_TRUE(messages.hasId(0x5C604091)) << messages.text();
                EXPECT_EQ(0, mesh.getNumFaces());
                ++failures;
                return ZV_FAILURE;
            },
            [] {}, 100000);
        return succeeded ? failures : -1;
    }
} // namespace zvaiTest
