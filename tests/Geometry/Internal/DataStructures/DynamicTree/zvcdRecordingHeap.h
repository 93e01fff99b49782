#pragma once

// The calling thread's heap replaced by a recording allocator while the
// object lives, so tests of loaded objects can tell what was taken and
// whether a block of a loaded buffer was ever handed back.

#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <Support/zvTestAllocators.h>

namespace zvcdTreeTest
{
    struct RecordingHeap
    {
        RecordingHeap() : m_saved(&zvMemoryRouter::getInstance().heap())
        {
            zvMemoryRouter::getInstance().setHeap(&m_rec);
        }
        ~RecordingHeap() { zvMemoryRouter::getInstance().setHeap(m_saved); }
        RecordingHeap(const RecordingHeap&) = delete;
        RecordingHeap& operator=(const RecordingHeap&) = delete;

        /// Blocks taken and not returned.
        int balance() const
        {
            int n = 0;
            for (const auto& e : m_rec.m_events)
                n += e.m_isAlloc ? 1 : -1;
            return n;
        }
        bool freed(const void* p) const
        {
            for (const auto& e : m_rec.m_events)
                if (!e.m_isAlloc && e.m_ptr == p)
                    return true;
            return false;
        }

        zvTest::RecordingAllocator m_rec;
        zvMemoryAllocator* m_saved;
    };
} // namespace zvcdTreeTest
