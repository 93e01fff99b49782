#pragma once

// An allocator for the refusal tests that run out of memory for good: where one refused request is
// followed by room again, this one refuses every request from one on.

#include <Support/zvTestAllocators.h>

namespace zvTest
{
    /// Counts the requests and refuses every one from the one counted m_first on (from 0), passing the
    /// others to the allocator it forwards to.
    class RefuseFromAllocator : public ForwardingAllocator
    {
    public:
        using ForwardingAllocator::ForwardingAllocator;
        void* allocateBlock(int size) override { return m_count++ >= m_first ? ZV_NULL : m_next.allocateBlock(size); }
        int m_count = 0;
        int m_first = 0;
    };
} // namespace zvTest
