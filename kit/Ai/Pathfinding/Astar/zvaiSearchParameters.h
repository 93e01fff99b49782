#pragma once

// Memory budgets of one A* search: the open set and the search state live in
// two caller buffers whose sizes these constants describe.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/LocalArray/zvLocalBuffer.h>
#include <Common/Base/Memory/Router/zvContainerAllocators.h>

struct zvaiSearchMemoryStorage;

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

    /// Caller memory; null makes the search allocate it. A caller buffer must be
    /// at least as large as the matching size says: nothing can check it.
    struct SearchBuffers
    {
        void* m_openSetBuffer = nullptr;
        void* m_searchStateBuffer = nullptr;
    };

    /// The most a search ever uses: 32768 nodes and as many open-set entries.
    enum MemoryLimits
    {
        MAX_OPEN_SET_SIZE_BYTES = OPENSET_ELEMENT_SIZE * 32768,
        MAX_SEARCH_STATE_SIZE_BYTES = SEARCH_STATE_SIZE_SINGLE_THREADED
    };

    /// The sizes, or the single-threaded defaults where they are not positive,
    /// clamped to what a search can use.
    static void resolveSizes(const BufferSizes& sizes, bool hierarchical, int& openSetBytes, int& searchStateBytes);
    /// The same with the multi-threaded defaults, which tasks take from the stack allocator.
    static void resolveSizesMultiThreaded(const BufferSizes& sizes, bool hierarchical, int& openSetBytes,
                                          int& searchStateBytes);

    /// Allocates both buffers into `storage` (which must outlive the searches) and
    /// points `buffersOut` at them.
    static zvResult allocateSearchBuffers(const BufferSizes& sizes, zvaiSearchMemoryStorage& storage,
                                          SearchBuffers& buffersOut, bool hierarchical);
};

/// What a search is initialised with.
struct zvaiSearchMemoryInfo
{
    void* m_openSetBuffer = nullptr;
    void* m_searchStateBuffer = nullptr;
    zvInt32 m_openSetSize = 0;
    zvInt32 m_searchStateSize = 0;
};

/// Holds the memory of a search when the caller gave none; caller memory is
/// only wrapped, never owned or freed.
struct zvaiSearchMemoryStorage : public zvaiSearchMemoryInfo
{
    zvaiSearchMemoryStorage() = default;
    zvaiSearchMemoryStorage(const zvaiSearchMemoryStorage&) = delete;
    zvaiSearchMemoryStorage& operator=(const zvaiSearchMemoryStorage&) = delete;

    /// Null buffers are allocated at their size; on failure the storage holds nothing.
    zvResult setup(int openSetBytes, int searchStateBytes, void* openSetBuffer, void* searchStateBuffer);

    zvArray<char, zvContainerTempAllocator> m_openSetStorage;
    zvArray<char, zvContainerTempAllocator> m_searchStateStorage;
};

/// The memory of a search run inside a task: both buffers come from the calling thread's stack
/// allocator and go back, in reverse order, when the storage is destroyed. Sizes of 0 take nothing.
struct zvaiSearchMemoryLocalStorage : public zvaiSearchMemoryInfo
{
    zvaiSearchMemoryLocalStorage(int openSetBytes, int searchStateBytes);
    zvaiSearchMemoryLocalStorage(const zvaiSearchMemoryLocalStorage&) = delete;
    zvaiSearchMemoryLocalStorage& operator=(const zvaiSearchMemoryLocalStorage&) = delete;

    zvLocalBuffer<char> m_openSetStorage;
    zvLocalBuffer<char> m_searchStateStorage;
};

// Every search-state default is the overhead plus whole nodes.
static_assert((zvaiSearchParameters::SEARCH_STATE_SIZE_SINGLE_THREADED - 512) == 18 * 32768);
static_assert((zvaiSearchParameters::HIERARCHY_SEARCH_STATE_SIZE_SINGLE_THREADED - 512) == 18 * 8192);
static_assert((zvaiSearchParameters::SEARCH_STATE_SIZE_MULTI_THREADED - 512) == 18 * 2048);
static_assert((zvaiSearchParameters::HIERARCHY_SEARCH_STATE_SIZE_MULTI_THREADED - 512) == 18 * 512);
