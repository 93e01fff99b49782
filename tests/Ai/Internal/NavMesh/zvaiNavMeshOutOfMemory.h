#pragma once

// Runs a mesh operation with the heap refusing its first, second, third ...
// allocation until it succeeds. The heap is installed before the test builds
// its mesh, so every block the operation frees or grows is the heap's own.

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace zvaiTest
{
    class FailingHeap
    {
    public:
        FailingHeap() : m_saved(zvMemoryRouter::getInstance().heap())
        {
            zvMemoryRouter::getInstance().setHeap(&m_heap);
        }
        ~FailingHeap()
        {
            zvMemoryRouter::getInstance().setHeap(&m_saved);
            EXPECT_EQ(0, m_heap.getNumBlocksInUse()) << "blocks leaked";
        }

        /// op() answers a zvResult; after every ZV_FAILURE, checkUnharmed() runs. False when op never succeeded.
        template <typename Op, typename Check>
        bool failEachAllocationInTurn(Op op, Check checkUnharmed, int maxTries = 500)
        {
            return failEachAllocationInTurn([] {}, op, checkUnharmed, maxTries);
        }

        /// The same with prepare() run before each try with the heap granting everything.
        template <typename Prepare, typename Op, typename Check>
        bool failEachAllocationInTurn(Prepare prepare, Op op, Check checkUnharmed, int maxTries)
        {
            zvTest::MessageCapture outOfMemoryReports;
            for (int granted = 0; granted < maxTries; ++granted)
            {
                SCOPED_TRACE(granted);
                prepare();
                m_heap.setAllocationsBeforeFailure(granted);
                const zvResult r = op();
                m_heap.setAllocationsBeforeFailure(0x7FFFFFFF);
                if (r == ZV_SUCCESS)
                {
                    return true;
                }
                checkUnharmed();
                if (::testing::Test::HasFatalFailure())
                {
                    return false;
                }
            }
            return false;
        }

    private:
        zvMemoryAllocator& m_saved;
        zvTest::FailingAllocator m_heap;
    };
} // namespace zvaiTest
