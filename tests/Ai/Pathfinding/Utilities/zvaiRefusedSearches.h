#pragma once

// One search run under each refusal in turn: the first run has every block refused, each later one a
// block more granted, until a run is granted fewer blocks than it was allowed (nothing was refused).

#include <Ai/Pathfinding/Astar/zvaiAstarOutputParameters.h>
#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace zvaiTest
{
    /// Runs search(output) on a fresh OUTPUT under each refusal and checks that every run which says it
    /// succeeded gives the reference route (route(output) its keys) and leaves no block behind; true
    /// when some run failed instead, so that the refusals reached the route.
    template <typename OUTPUT, typename SEARCH, typename ROUTE>
    bool eachRefusalGivesTheRouteOrAFailure(const std::vector<zvaiPackedKey>& reference, SEARCH search, ROUTE route)
    {
        int failed = 0;
        for (int allowed = 0;; ++allowed)
        {
            zvTest::MessageCapture capture;
            zvTest::FailingAllocator heap;
            int status = -1;
            int granted = 0;
            std::vector<zvaiPackedKey> keys;
            {
                zvTest::ScopedHeap scope(heap);
                OUTPUT* out = new OUTPUT();
                const int before = heap.getNumAllocations();
                heap.setAllocationsBeforeFailure(allowed);
                search(*out);
                heap.setAllocationsBeforeFailure(0x7FFFFFFF);
                granted = heap.getNumAllocations() - before;
                status = out->m_outputParameters.m_status;
                const auto& found = route(*out);
                keys.assign(found.begin(), found.end());
                out->removeReference();
            }
            EXPECT_EQ(heap.getBytesInUse(), 0) << allowed;
            if (status == zvaiAstarOutputParameters::SEARCH_SUCCEEDED)
            {
                EXPECT_EQ(keys, reference) << "refusing request " << allowed;
            }
            else
            {
                ++failed;
            }
            if (granted < allowed)
            {
                return failed > 0;
            }
        }
    }
} // namespace zvaiTest
