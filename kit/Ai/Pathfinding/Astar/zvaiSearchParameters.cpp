/*
 * Turns requested buffer sizes into usable ones and provides the memory for a search. Sizes are
 * resolved first, by default and then by clamp, and the results go to a storage object that fills
 * its `zvaiSearchMemoryInfo` base with the pointers and sizes. One storage uses arrays that
 * allocate or wrap caller memory, the other takes stack-allocator blocks in its constructor.
 */
#include <Ai/Pathfinding/Astar/zvaiSearchParameters.h>

namespace
{
    // The clamp also applies to the default. An open-set request of 1000000 bytes becomes 262144
    // (8 * 32768), while 0 gives the default.
    int resolveOne(int requested, int defaultBytes, int maxBytes)
    {
        const int bytes = requested > 0 ? requested : defaultBytes;
        return bytes < maxBytes ? bytes : maxBytes;
    }

    // Wraps caller memory without owning it, or allocates the size and takes it as the size.
    zvResult setupOne(zvArray<char, zvContainerTempAllocator>& array, int bytes, void* buffer)
    {
        // Drops whatever an earlier setup left, so a storage can be set up again.
        array.clearAndDeallocate();
        if (buffer)
        {
            // The wrapped array has size 0 and only its capacity equals `bytes`, which is why
            // `setup` reads capacities and not sizes.
            array.setDataUserFree(static_cast<char*>(buffer), 0, bytes);
            return ZV_SUCCESS;
        }
        if (array.reserve(bytes).isFailure())
            return ZV_FAILURE;
        array.setSize(bytes);
        return ZV_SUCCESS;
    }
} // namespace

void zvaiSearchParameters::resolveSizes(const BufferSizes& sizes, bool hierarchical, int& openSetBytes,
                                        int& searchStateBytes)
{
    // A stored size may ask for far more than a search can index; the rest would sit unused.
    openSetBytes = resolveOne(sizes.m_maxOpenSetSizeBytes,
                              hierarchical ? HIERARCHY_OPEN_SET_SIZE_SINGLE_THREADED : OPEN_SET_SIZE_SINGLE_THREADED,
                              MAX_OPEN_SET_SIZE_BYTES);
    searchStateBytes =
        resolveOne(sizes.m_maxSearchStateSizeBytes,
                   hierarchical ? HIERARCHY_SEARCH_STATE_SIZE_SINGLE_THREADED : SEARCH_STATE_SIZE_SINGLE_THREADED,
                   MAX_SEARCH_STATE_SIZE_BYTES);
}

void zvaiSearchParameters::resolveSizesMultiThreaded(const BufferSizes& sizes, bool hierarchical, int& openSetBytes,
                                                     int& searchStateBytes)
{
    BufferSizes defaults;
    defaults.m_maxOpenSetSizeBytes =
        hierarchical ? HIERARCHY_OPEN_SET_SIZE_MULTI_THREADED : OPEN_SET_SIZE_MULTI_THREADED;
    defaults.m_maxSearchStateSizeBytes =
        hierarchical ? HIERARCHY_SEARCH_STATE_SIZE_MULTI_THREADED : SEARCH_STATE_SIZE_MULTI_THREADED;
    // Each size falls back separately: a regular search asking for 0 and 20000 gets 8192 and
    // 20000. Passing the 0 on would select the far larger single-threaded 0x20000.
    BufferSizes chosen;
    chosen.m_maxOpenSetSizeBytes =
        sizes.m_maxOpenSetSizeBytes > 0 ? sizes.m_maxOpenSetSizeBytes : defaults.m_maxOpenSetSizeBytes;
    chosen.m_maxSearchStateSizeBytes =
        sizes.m_maxSearchStateSizeBytes > 0 ? sizes.m_maxSearchStateSizeBytes : defaults.m_maxSearchStateSizeBytes;
    // Positive sizes never take the single-threaded defaults: only the clamp applies.
    resolveSizes(chosen, hierarchical, openSetBytes, searchStateBytes);
}

zvResult zvaiSearchParameters::allocateSearchBuffers(const BufferSizes& sizes, zvaiSearchMemoryStorage& storage,
                                                     SearchBuffers& buffersOut, bool hierarchical)
{
    int openSetBytes, searchStateBytes;
    resolveSizes(sizes, hierarchical, openSetBytes, searchStateBytes);
    // Null buffers make the storage allocate. If that fails, the storage has been reset, so both
    // pointers copied below are null.
    const zvResult result = storage.setup(openSetBytes, searchStateBytes, nullptr, nullptr);
    buffersOut.m_openSetBuffer = storage.m_openSetBuffer;
    buffersOut.m_searchStateBuffer = storage.m_searchStateBuffer;
    return result;
}

zvResult zvaiSearchMemoryStorage::setup(int openSetBytes, int searchStateBytes, void* openSetBuffer,
                                        void* searchStateBuffer)
{
    if (setupOne(m_openSetStorage, openSetBytes, openSetBuffer).isFailure() ||
        setupOne(m_searchStateStorage, searchStateBytes, searchStateBuffer).isFailure())
    {
        // Either array may already hold memory when the other fails, so both are released. The
        // base is reset too, or it would keep pointers from an earlier setup to memory just given
        // back.
        m_openSetStorage.clearAndDeallocate();
        m_searchStateStorage.clearAndDeallocate();
        *static_cast<zvaiSearchMemoryInfo*>(this) = zvaiSearchMemoryInfo();
        return ZV_FAILURE;
    }
    m_openSetBuffer = m_openSetStorage.begin();
    m_searchStateBuffer = m_searchStateStorage.begin();
    m_openSetSize = m_openSetStorage.getCapacity();
    m_searchStateSize = m_searchStateStorage.getCapacity();
    return ZV_SUCCESS;
}

zvaiSearchMemoryLocalStorage::zvaiSearchMemoryLocalStorage(int openSetBytes, int searchStateBytes)
    : m_openSetStorage(openSetBytes), m_searchStateStorage(searchStateBytes)
{
    // A block the stack could not give leaves its buffer empty: the search then starts full.
    m_openSetBuffer = m_openSetStorage.begin();
    m_searchStateBuffer = m_searchStateStorage.begin();
    // Sizes are read from the blocks, not from the arguments, so they match what was really
    // obtained.
    m_openSetSize = m_openSetStorage.getSize();
    m_searchStateSize = m_searchStateStorage.getSize();
}
