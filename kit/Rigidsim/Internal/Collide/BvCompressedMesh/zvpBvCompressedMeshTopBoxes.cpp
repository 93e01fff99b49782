#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshTopBoxes.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape_Internals.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace
{
    // An open-addressed table keyed by the tree's address. Queries read it without a lock: a writer fills an
    // entry before it publishes the key and withdraws the key before it frees the boxes, and a query only
    // reads the entry of its own tree, which no other thread builds or frees while it queries.
    constexpr int NUM_SLOTS = 4096;
    constexpr std::uintptr_t EMPTY = 0;
    constexpr std::uintptr_t REMOVED = 1;

    struct Entry
    {
        std::atomic<std::uintptr_t> m_key;
        /// The node array and count the boxes were decoded from: a tree rebuilt or cleared since has no copy.
        const void* m_nodes;
        int m_numNodes;
        int m_numBytes;
        zvAabb* m_boxes;
        zvMemoryAllocator* m_allocator;
    };

    Entry s_entries[NUM_SLOTS];
    std::mutex s_writeLock;

    ZV_FORCE_INLINE int home(std::uintptr_t key)
    {
        return int(((key >> 4) * 0x9E3779B97F4A7C15ull) >> 52);
    }
    static_assert(NUM_SLOTS == 1 << 12, "home() answers 12 bits");

    ZV_FORCE_INLINE std::uintptr_t keyOf(const zvpBvCompressedMeshShapeTree& tree)
    {
        return reinterpret_cast<std::uintptr_t>(&tree);
    }

    /// The entry of key, or null; probes up to the first slot never used.
    Entry* findEntry(std::uintptr_t key)
    {
        for (int i = home(key), n = 0; n < NUM_SLOTS; i = (i + 1) & (NUM_SLOTS - 1), ++n)
        {
            const std::uintptr_t k = s_entries[i].m_key.load(std::memory_order_acquire);
            if (k == key)
            {
                return &s_entries[i];
            }
            if (k == EMPTY)
            {
                return ZV_NULL;
            }
        }
        return ZV_NULL;
    }

    /// Under the write lock.
    void removeLocked(std::uintptr_t key)
    {
        Entry* e = findEntry(key);
        if (e == ZV_NULL)
        {
            return;
        }
        e->m_key.store(REMOVED, std::memory_order_release);
        e->m_allocator->freeBlock(e->m_boxes, e->m_numBytes);
        e->m_boxes = ZV_NULL;
    }
} // namespace

bool zvpBvCompressedMeshTopBoxes::attach(const zvpBvCompressedMeshShapeTree& tree)
{
    const std::uintptr_t key = keyOf(tree);
    const std::lock_guard<std::mutex> lock(s_writeLock);
    removeLocked(key);
    const int numNodes = tree.m_nodes.getSize();
    if (numNodes == 0 || numNodes > (0x7FFFFFFF / int(sizeof(zvAabb))) - 1)
    {
        return false;
    }
    Entry* slot = ZV_NULL;
    for (int i = home(key), n = 0; n < NUM_SLOTS && slot == ZV_NULL; i = (i + 1) & (NUM_SLOTS - 1), ++n)
    {
        const std::uintptr_t k = s_entries[i].m_key.load(std::memory_order_relaxed);
        if (k == EMPTY || k == REMOVED)
        {
            slot = &s_entries[i];
        }
    }
    if (slot == ZV_NULL)
    {
        return false;
    }
    // One block: the boxes, then a reached flag per node used while decoding.
    const int boxBytes = numNodes * int(sizeof(zvAabb));
    const int numBytes = boxBytes + ((numNodes + 15) & ~15);
    if (numBytes < boxBytes)
    {
        return false;
    }
    zvMemoryAllocator& allocator = zvMemoryRouter::getInstance().heap();
    void* block = allocator.allocateBlock(numBytes);
    if (block == ZV_NULL)
    {
        return false;
    }
    zvAabb* boxes = static_cast<zvAabb*>(block);
    if (!zvpBvCompressedMeshShape_Internals::decodeTopBoxes(tree, boxes, static_cast<zvUint8*>(block) + boxBytes))
    {
        allocator.freeBlock(block, numBytes);
        return false;
    }
    slot->m_nodes = tree.m_nodes.begin();
    slot->m_numNodes = numNodes;
    slot->m_numBytes = numBytes;
    slot->m_boxes = boxes;
    slot->m_allocator = &allocator;
    slot->m_key.store(key, std::memory_order_release);
    return true;
}

void zvpBvCompressedMeshTopBoxes::detach(const zvpBvCompressedMeshShapeTree& tree)
{
    const std::lock_guard<std::mutex> lock(s_writeLock);
    removeLocked(keyOf(tree));
}

const zvAabb* zvpBvCompressedMeshTopBoxes::find(const zvpBvCompressedMeshShapeTree& tree)
{
    const Entry* e = findEntry(keyOf(tree));
    if (e == ZV_NULL || e->m_nodes != tree.m_nodes.begin() || e->m_numNodes != tree.m_nodes.getSize())
    {
        return ZV_NULL;
    }
    return e->m_boxes;
}

int zvpBvCompressedMeshTopBoxes::getNumBytes(const zvpBvCompressedMeshShapeTree& tree)
{
    const std::lock_guard<std::mutex> lock(s_writeLock);
    return find(tree) ? findEntry(keyOf(tree))->m_numBytes : 0;
}
