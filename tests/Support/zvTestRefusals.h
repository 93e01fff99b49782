#pragma once

// The loop that refuses each heap request of an operation in turn.

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace zvTest
{
    /// Runs prepare on the heap and then make under each heap request refused in turn, until a run is refused
    /// nothing or a check fails; check is handed whether a request was refused and the messages of that run, in
    /// which no assert may be. Answers the number of runs refused.
    template <typename Prepare, typename Make, typename Check>
    int underEachRefusal(Prepare prepare, Make make, Check check)
    {
        int numRefused = 0;
        for (int refuse = 0; refuse < 100000; ++refuse)
        {
            SCOPED_TRACE(::testing::Message() << "request " << refuse);
            RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = refuse;
            MessageCapture capture;
            prepare();
            {
                ScopedHeap scope(refusing);
                make();
            }
            const bool refused = refusing.m_count > refuse;
            numRefused += refused ? 1 : 0;
            EXPECT_FALSE(capture.contains("] Assert:")) << capture.text();
            check(refused, capture);
            if (::testing::Test::HasFailure() || !refused)
                break;
        }
        return numRefused;
    }

    template <typename Make, typename Check> int underEachRefusal(Make make, Check check)
    {
        return underEachRefusal([] {}, make, check);
    }
} // namespace zvTest
