#pragma once

// Memory budgets of one A* search: the open set and the search state live in
// two caller buffers whose sizes these constants describe.

#include <Common/Base/Types/zvBaseTypes.h>

struct zvaiSearchParameters
{
    enum ElementSizes
    {
        OPENSET_ELEMENT_SIZE = 8,
        /// A 16-byte node plus its 2-byte chain link.
        SEARCH_STATE_ELEMENT_SIZE = 18,
        /// The 256 bucket heads in front of the nodes.
        SEARCH_STATE_OVERHEAD = 512
    };

    enum MemoryDefaultsSingleThreaded
    {
        OPEN_SET_SIZE_SINGLE_THREADED = 0x20000,
        SEARCH_STATE_SIZE_SINGLE_THREADED = 0x90200,
        HIERARCHY_OPEN_SET_SIZE_SINGLE_THREADED = 0x8000,
        HIERARCHY_SEARCH_STATE_SIZE_SINGLE_THREADED = 0x24200
    };

    enum MemoryDefaultsMultiThreaded
    {
        OPEN_SET_SIZE_MULTI_THREADED = 8192,
        SEARCH_STATE_SIZE_MULTI_THREADED = 37376,
        HIERARCHY_OPEN_SET_SIZE_MULTI_THREADED = 2048,
        HIERARCHY_SEARCH_STATE_SIZE_MULTI_THREADED = 9728
    };

    struct BufferSizes
    {
        enum ThreadingType
        {
            SINGLE_THREADED = 0,
            MULTI_THREADED = 1
        };

        enum SearchType
        {
            SEARCH_REGULAR = 0,
            SEARCH_HIERARCHICAL = 1
        };

        /// 0 or negative selects the default of the search's kind.
        zvInt32 m_maxOpenSetSizeBytes = 0;
        zvInt32 m_maxSearchStateSizeBytes = 0;
    };

    /// Caller memory; null makes the search allocate it.
    struct SearchBuffers
    {
        void* m_openSetBuffer = nullptr;
        void* m_searchStateBuffer = nullptr;
    };
};

// Every search-state default is the overhead plus whole nodes.
static_assert((zvaiSearchParameters::SEARCH_STATE_SIZE_SINGLE_THREADED - 512) == 18 * 32768);
static_assert((zvaiSearchParameters::HIERARCHY_SEARCH_STATE_SIZE_SINGLE_THREADED - 512) == 18 * 8192);
static_assert((zvaiSearchParameters::SEARCH_STATE_SIZE_MULTI_THREADED - 512) == 18 * 2048);
static_assert((zvaiSearchParameters::HIERARCHY_SEARCH_STATE_SIZE_MULTI_THREADED - 512) == 18 * 512);
