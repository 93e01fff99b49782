#include <Common/Base/Memory/System/Default/zvDefaultMemorySystem.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/System/Util/zvMemorySnapshot.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

#include <atomic>
#include <execinfo.h>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace
{
    class SystemAllocator;

    /// Freed large blocks kept for reuse. malloc maps a block this large afresh
    /// (or trims the heap under it) when it is freed, so every use faults its
    /// pages in again; the solver takes and frees a buffer of that size every
    /// step. The blocks are malloc's own (a free through another allocator stays
    /// harmless) and their capacities are looked up by address: a free goes by
    /// the block, not by the size the caller repeats, so a wrong size cannot send
    /// a plain block to the cache or a kept one to free.
    class LargeBlockCache
    {
    public:
        static constexpr size_t MIN_SIZE = size_t(zvDefaultMemorySystem::KEPT_BLOCK_MIN_SIZE);

        LargeBlockCache() = default;
        LargeBlockCache(const LargeBlockCache&) = delete;
        LargeBlockCache& operator=(const LargeBlockCache&) = delete;
        ~LargeBlockCache() { clear(); }

        /// A kept block that fits, else a new one with headroom; below the kept
        /// size a plain block. Null when malloc fails.
        void* allocate(size_t size)
        {
            if (size < MIN_SIZE)
            {
                void* p = std::malloc(size > 0 ? size : 1);
                if (p)
                {
                    // A large block freed through another allocator left its
                    // address behind.
                    std::lock_guard<std::mutex> guard(m_lock);
                    m_live.erase(p);
                }
                return p;
            }
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // The smallest kept block that fits, and only one not more than
                // twice the size: a big island's buffer is not given to a small one.
                int best = -1;
                for (int i = 0; i < m_numKept; ++i)
                {
                    const size_t c = m_kept[i].m_capacity;
                    if (c >= size && c / 2 <= size && (best < 0 || c < m_kept[best].m_capacity))
                        best = i;
                }
                if (best >= 0)
                {
                    const Block b = m_kept[best];
                    m_keptBytes -= b.m_capacity;
                    m_kept[best] = m_kept[--m_numKept];
                    m_live[b.m_block] = b.m_capacity;
                    return b.m_block;
                }
            }
            // A slowly growing island would need a new block every few steps.
            const size_t capacity = (size + size / HEADROOM_DIVISOR + ROUNDING - 1) / ROUNDING * ROUNDING;
            void* p = std::malloc(capacity);
            if (!p)
                return ZV_NULL;
            std::lock_guard<std::mutex> guard(m_lock);
            m_live[p] = capacity;
            return p;
        }

        /// Keeps a large block if the bounds allow, making room by dropping
        /// smaller kept blocks, else frees it.
        void release(void* p)
        {
            void* dropped[zvDefaultMemorySystem::MAX_KEPT_BLOCKS + 1];
            int numDropped = 0;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                const auto live = m_live.find(p);
                // A plain block, or one past the byte bound alone, which would
                // only empty the cache in vain.
                if (live == m_live.end() || live->second > size_t(zvDefaultMemorySystem::MAX_KEPT_BYTES))
                {
                    if (live != m_live.end())
                        m_live.erase(live);
                    dropped[numDropped++] = p;
                }
                else
                {
                    const Block b{p, live->second};
                    m_live.erase(live);
                    while (!fits(b.m_capacity))
                    {
                        const int smallest = findSmallest();
                        if (smallest < 0 || m_kept[smallest].m_capacity >= b.m_capacity)
                            break;
                        dropped[numDropped++] = m_kept[smallest].m_block;
                        m_keptBytes -= m_kept[smallest].m_capacity;
                        m_kept[smallest] = m_kept[--m_numKept];
                    }
                    if (fits(b.m_capacity))
                    {
                        m_kept[m_numKept++] = b;
                        m_keptBytes += b.m_capacity;
                    }
                    else
                        dropped[numDropped++] = p;
                }
            }
            // Unmapping is a system call: done outside the lock.
            for (int i = 0; i < numDropped; ++i)
                std::free(dropped[i]);
        }

        void clear()
        {
            void* dropped[zvDefaultMemorySystem::MAX_KEPT_BLOCKS];
            int numDropped = 0;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                for (int i = 0; i < m_numKept; ++i)
                    dropped[numDropped++] = m_kept[i].m_block;
                m_numKept = 0;
                m_keptBytes = 0;
            }
            for (int i = 0; i < numDropped; ++i)
                std::free(dropped[i]);
        }

        void getKept(int& numBlocks, zvInt64& numBytes)
        {
            std::lock_guard<std::mutex> guard(m_lock);
            numBlocks = m_numKept;
            numBytes = zvInt64(m_keptBytes);
        }

    private:
        struct Block
        {
            void* m_block;
            size_t m_capacity;
        };

        // Headroom of a quarter, in steps of 64 KiB: on the 10,000-box pile an
        // eighth or a half left more fresh mappings, and a quarter the lowest peak
        // resident size.
        static constexpr size_t HEADROOM_DIVISOR = 4;
        static constexpr size_t ROUNDING = size_t(64) << 10;

        bool fits(size_t capacity) const
        {
            return m_numKept < zvDefaultMemorySystem::MAX_KEPT_BLOCKS &&
                   m_keptBytes + capacity <= size_t(zvDefaultMemorySystem::MAX_KEPT_BYTES);
        }

        int findSmallest() const
        {
            int smallest = -1;
            for (int i = 0; i < m_numKept; ++i)
            {
                if (smallest < 0 || m_kept[i].m_capacity < m_kept[smallest].m_capacity)
                    smallest = i;
            }
            return smallest;
        }

        std::mutex m_lock;
        Block m_kept[zvDefaultMemorySystem::MAX_KEPT_BLOCKS];
        int m_numKept = 0;
        size_t m_keptBytes = 0;
        /// Capacity of every large block handed out and not yet back.
        std::unordered_map<const void*, size_t> m_live;
    };

    /// Address and size of every live block, kept in checking mode only.
    struct LiveBlockRegistry
    {
        /// Frames kept per block; the allocator's own frames are skipped.
        static constexpr int MAX_FRAMES = 16;
        static constexpr int SKIPPED_FRAMES = 2;

        struct Record
        {
            int m_size;
            SystemAllocator* m_allocator;
            int m_numFrames;
            zvUlong m_frames[MAX_FRAMES];
        };

        explicit LiveBlockRegistry(bool checking) : m_checking(checking), m_captureStacks(checking) {}

        const bool m_checking;
        std::atomic<bool> m_captureStacks;
        std::mutex m_lock;
        std::unordered_map<const void*, Record> m_blocks;
    };

    /// malloc-backed allocator shared by every thread's router.
    class SystemAllocator final : public zvMemoryAllocator
    {
    public:
        /// With keepLargeBlocks (ignored in checking mode, whose registry
        /// sees every block come and go) freed large blocks are kept for reuse.
        SystemAllocator(LiveBlockRegistry& registry, const char* name, bool keepLargeBlocks = false)
            : m_registry(registry), m_name(name), m_keepsLargeBlocks(keepLargeBlocks && !registry.m_checking)
        {
        }

        void* allocateBlock(int size) override { return allocate(size); }

        void freeBlock(void* p, int size) override { release(p, size); }

        // Buffers are blocks here; overriding them saves the base class's extra
        // virtual hop on every container growth.
        void* allocateBuffer(int& size) override { return allocate(size); }

        void freeBuffer(void* p, int size) override { release(p, size); }

        void* reallocateBuffer(void* p, int oldSize, int& newSize) override
        {
            // Checking mode keeps the registry exact through allocate and release,
            // and an allocator that keeps blocks tracks its large ones by address,
            // which realloc would move; odd sizes take the same path so that their
            // rules stay those of allocate (size 0 gets a block, a negative size
            // fails).
            if (m_registry.m_checking || m_keepsLargeBlocks || !p || oldSize < 0 || newSize <= 0)
                return zvMemoryAllocator::reallocateBuffer(p, oldSize, newSize);
            void* q;
            if (newSize < REALLOC_THRESHOLD)
            {
                // Small blocks: malloc and free take the allocator's per-thread
                // caches, which its realloc bypasses.
                q = std::malloc(size_t(newSize));
                if (!q)
                    return ZV_NULL;
                const int n = zvMin2(oldSize, newSize);
                if (n > 0)
                    std::memcpy(q, p, size_t(n));
                std::free(p);
            }
            else
            {
                // Large blocks may grow in place or by remapping.
                q = std::realloc(p, size_t(newSize));
                // On failure the old block stays allocated and intact.
                if (!q)
                    return ZV_NULL;
            }
            // Counted like the allocate-copy-free it replaces: the peak sees both
            // blocks, the block count does not change.
            const int inUseBefore = unpackBytes(m_blocksAndBytes.fetch_add(packDelta(0, newSize - oldSize), std::memory_order_relaxed));
            raisePeak(inUseBefore + newSize);
            return q;
        }

        void getStatistics(MemoryStatistics& stats) const override
        {
            stats.m_allocated = getInUse();
            stats.m_inUse = getInUse();
            stats.m_peakInUse = getPeakInUse();
        }

        int getAllocatedSize(const void*, int size) const override { return size; }

        void resetPeak() override { m_peakInUse.store(getInUse(), std::memory_order_relaxed); }

        int getNumBlocks() const { return unpackBlocks(m_blocksAndBytes.load(std::memory_order_relaxed)); }
        int getInUse() const { return unpackBytes(m_blocksAndBytes.load(std::memory_order_relaxed)); }
        int getPeakInUse() const { return m_peakInUse.load(std::memory_order_relaxed); }
        const char* getName() const { return m_name; }

        void dropKeptBlocks() { m_kept.clear(); }
        void getKeptBlocks(int& numBlocks, zvInt64& numBytes) { m_kept.getKept(numBlocks, numBytes); }

    private:
        static constexpr int REALLOC_THRESHOLD = 4096;

        void* allocate(int size)
        {
            if (size < 0)
                return ZV_NULL;
            void* p = m_keepsLargeBlocks ? m_kept.allocate(size_t(size)) : std::malloc(size_t(size > 0 ? size : 1));
            if (!p)
                return ZV_NULL;
            if (m_registry.m_checking)
            {
                LiveBlockRegistry::Record record;
                record.m_size = size;
                record.m_allocator = this;
                record.m_numFrames = 0;
                if (m_registry.m_captureStacks.load(std::memory_order_relaxed))
                {
                    void* frames[LiveBlockRegistry::MAX_FRAMES + LiveBlockRegistry::SKIPPED_FRAMES];
                    const int n = backtrace(frames, int(ZV_COUNT_OF(frames)));
                    for (int i = LiveBlockRegistry::SKIPPED_FRAMES; i < n; ++i)
                    {
                        record.m_frames[record.m_numFrames++] = reinterpret_cast<zvUlong>(frames[i]);
                    }
                }
                std::lock_guard<std::mutex> guard(m_registry.m_lock);
                m_registry.m_blocks[p] = record;
            }
            added(size);
            return p;
        }

        void release(void* p, int size)
        {
            if (!p)
                return;
            SystemAllocator* owner = this;
            if (m_registry.m_checking)
            {
                bool found = false;
                int recordedSize = 0;
                {
                    std::lock_guard<std::mutex> guard(m_registry.m_lock);
                    auto it = m_registry.m_blocks.find(p);
                    if (it != m_registry.m_blocks.end())
                    {
                        found = true;
                        recordedSize = it->second.m_size;
                        owner = it->second.m_allocator;
                        m_registry.m_blocks.erase(it);
                    }
                }
                // Reported outside the lock: the error handler may allocate.
                if (!found)
                {
                    // Freeing it would corrupt the heap: keep it.
                    ZV_ASSERT(zvDefaultMemorySystem::ID_UNKNOWN_BLOCK, found,
                              "Freeing a block that is not allocated: " << p << ", size " << size << " ("
                                                                         << m_name << ")");
                    return;
                }
                ZV_ASSERT(zvDefaultMemorySystem::ID_WRONG_FREE_SIZE, recordedSize == size,
                          "Block " << p << " of " << recordedSize << " bytes freed with size " << size << " ("
                                   << m_name << ")");
                size = recordedSize;
            }
            owner->removed(size);
            if (m_keepsLargeBlocks)
                m_kept.release(p);
            else
                std::free(p);
        }

        // Block count (high half) and bytes in use (low half, a signed 32-bit
        // value) share one word, so that a block costs a single atomic update.
        // The statistics order nothing else: relaxed operations suffice.
        static zvUint64 packDelta(int blocks, int bytes)
        {
            return (zvUint64(zvInt64(blocks)) << 32) + zvUint64(zvInt64(bytes));
        }
        static int unpackBytes(zvUint64 packed) { return int(zvInt32(zvUint32(packed))); }
        static int unpackBlocks(zvUint64 packed)
        {
            return int(zvInt32(zvUint32((packed - zvUint64(zvInt64(unpackBytes(packed)))) >> 32)));
        }

        void raisePeak(int inUse)
        {
            int peak = m_peakInUse.load(std::memory_order_relaxed);
            while (inUse > peak && !m_peakInUse.compare_exchange_weak(peak, inUse, std::memory_order_relaxed))
            {
            }
        }

        void added(int size)
        {
            const int inUse = unpackBytes(m_blocksAndBytes.fetch_add(packDelta(1, size), std::memory_order_relaxed)) + size;
            raisePeak(inUse);
        }

        void removed(int size) { m_blocksAndBytes.fetch_add(packDelta(-1, -size), std::memory_order_relaxed); }

        LiveBlockRegistry& m_registry;
        const char* m_name;
        const bool m_keepsLargeBlocks;
        LargeBlockCache m_kept;
        std::atomic<zvUint64> m_blocksAndBytes{0};
        std::atomic<int> m_peakInUse{0};
    };
}

struct zvDefaultMemorySystem::Implementation
{
    explicit Implementation(bool checking)
        : m_registry(checking), m_heap(m_registry, "heap"), m_temp(m_registry, "temp"), m_debug(m_registry, "debug"),
          m_solver(m_registry, "solver", /*keepLargeBlocks*/ true)
    {
    }

    SystemAllocator* m_allocators[4] = {&m_heap, &m_temp, &m_debug, &m_solver};

    LiveBlockRegistry m_registry;
    SystemAllocator m_heap;
    SystemAllocator m_temp;
    SystemAllocator m_debug;
    SystemAllocator m_solver;
    zvMemoryRouter* m_mainRouter = ZV_NULL;
};

zvDefaultMemorySystem::zvDefaultMemorySystem(bool checking) : m_impl(new Implementation(checking)) {}

zvDefaultMemorySystem::~zvDefaultMemorySystem()
{
    if (m_impl->m_mainRouter)
        mainQuit(0);
    delete m_impl;
}

zvMemoryRouter* zvDefaultMemorySystem::mainInit(int flags)
{
    if (!m_impl->m_mainRouter)
    {
        void* mem = std::malloc(sizeof(zvMemoryRouter));
        if (!mem)
            return ZV_NULL;
        m_impl->m_mainRouter = new (mem) zvMemoryRouter();
        initThreadRouter(*m_impl->m_mainRouter, "main", flags);
    }
    return m_impl->m_mainRouter;
}

zvResult zvDefaultMemorySystem::mainQuit(int flags)
{
    zvMemoryRouter* router = m_impl->m_mainRouter;
    if (!router)
        return ZV_FAILURE;
    if (zvMemoryRouter::getInstancePtr() == router)
        zvMemoryRouter::setThreadRouter(ZV_NULL);
    quitThreadRouter(*router, flags);
    router->~zvMemoryRouter();
    std::free(router);
    m_impl->m_mainRouter = ZV_NULL;
    m_impl->m_solver.dropKeptBlocks();
    return ZV_SUCCESS;
}

void zvDefaultMemorySystem::initThreadRouter(zvMemoryRouter& router, const char*, int)
{
    router.setHeap(&m_impl->m_heap);
    router.setTemp(&m_impl->m_temp);
    router.setDebug(&m_impl->m_debug);
    router.setSolver(&m_impl->m_solver);
    router.stack().init(&m_impl->m_heap, &m_impl->m_heap, &m_impl->m_heap);
}

void zvDefaultMemorySystem::quitThreadRouter(zvMemoryRouter& router, int)
{
    router.stack().quit();
    router.setHeap(ZV_NULL);
    router.setTemp(ZV_NULL);
    router.setDebug(ZV_NULL);
    router.setSolver(ZV_NULL);
}

void zvDefaultMemorySystem::printStatistics(zvOstream& os)
{
    for (SystemAllocator* a : m_impl->m_allocators)
    {
        os << a->getName() << ": " << a->getInUse() << " bytes in use, peak " << a->getPeakInUse() << ", "
           << a->getNumBlocks() << " blocks\n";
    }
}

void zvDefaultMemorySystem::getMemoryStatistics(zvMemoryAllocator::MemoryStatistics& stats)
{
    int inUse = 0;
    int peak = 0;
    for (SystemAllocator* a : m_impl->m_allocators)
    {
        inUse += a->getInUse();
        peak += a->getPeakInUse();
    }
    stats.m_allocated = inUse;
    stats.m_inUse = inUse;
    stats.m_peakInUse = peak;
}

int zvDefaultMemorySystem::reportLeaks()
{
    LiveBlockRegistry& registry = m_impl->m_registry;
    if (!registry.m_checking)
    {
        const int n = getNumLiveBlocks();
        ZV_WARN_IF(n > 0, ID_LEAK, n << " blocks still allocated");
        return n;
    }

    struct Leak
    {
        const void* m_block;
        LiveBlockRegistry::Record m_record;
    };
    std::vector<Leak> leaks;
    {
        std::lock_guard<std::mutex> guard(registry.m_lock);
        leaks.reserve(registry.m_blocks.size());
        for (const auto& entry : registry.m_blocks)
            leaks.push_back({entry.first, entry.second});
    }
    for (const Leak& leak : leaks)
    {
        ZV_WARN(ID_LEAK, "Leaked block " << leak.m_block << " of " << leak.m_record.m_size << " bytes ("
                                         << leak.m_record.m_allocator->getName() << ")");
    }
    return int(leaks.size());
}

void zvDefaultMemorySystem::garbageCollectShared() { m_impl->m_solver.dropKeptBlocks(); }

void zvDefaultMemorySystem::getKeptSolverBlocks(int& numBlocks, zvInt64& numBytes) const
{
    m_impl->m_solver.getKeptBlocks(numBlocks, numBytes);
}

bool zvDefaultMemorySystem::isChecking() const { return m_impl->m_registry.m_checking; }

int zvDefaultMemorySystem::getNumLiveBlocks() const
{
    int n = 0;
    for (SystemAllocator* a : m_impl->m_allocators)
        n += a->getNumBlocks();
    return n;
}

zvMemoryAllocator& zvDefaultMemorySystem::getHeapAllocator() { return m_impl->m_heap; }
zvMemoryAllocator& zvDefaultMemorySystem::getTempAllocator() { return m_impl->m_temp; }
zvMemoryAllocator& zvDefaultMemorySystem::getDebugAllocator() { return m_impl->m_debug; }
zvMemoryAllocator& zvDefaultMemorySystem::getSolverAllocator() { return m_impl->m_solver; }

zvResult zvDefaultMemorySystem::getMemorySnapshot(zvMemorySnapshot& snapshot) const
{
    const int system = snapshot.addProvider("system", -1);
    const int heap = snapshot.addProvider("heap", system);
    const int temp = snapshot.addProvider("temp", system);
    const int debug = snapshot.addProvider("debug", system);
    const int solver = snapshot.addProvider("solver", system);
    const int stack = snapshot.addProvider("stack", heap);
    snapshot.setRouterWiring(temp, stack, heap, debug, solver);

    LiveBlockRegistry& registry = m_impl->m_registry;
    if (!registry.m_checking)
    {
        return ZV_SUCCESS;
    }
    struct Live
    {
        const void* m_block;
        LiveBlockRegistry::Record m_record;
    };
    // Copied first: the snapshot's allocator may be one of this system's.
    std::vector<Live> live;
    {
        std::lock_guard<std::mutex> guard(registry.m_lock);
        live.reserve(registry.m_blocks.size());
        for (const auto& entry : registry.m_blocks)
            live.push_back({entry.first, entry.second});
    }
    for (const Live& l : live)
    {
        const SystemAllocator* a = l.m_record.m_allocator;
        const int provider = a == &m_impl->m_heap    ? heap
                             : a == &m_impl->m_temp  ? temp
                             : a == &m_impl->m_debug ? debug
                                                     : solver;
        const int index = snapshot.addItem(provider, zvMemorySnapshot::STATUS_USED, l.m_block, l.m_record.m_size);
        if (index >= 0 && l.m_record.m_numFrames > 0)
            snapshot.setCallStack(index, l.m_record.m_frames, l.m_record.m_numFrames);
    }
    return ZV_SUCCESS;
}

void zvDefaultMemorySystem::setCallStackCapture(bool enabled)
{
    m_impl->m_registry.m_captureStacks.store(enabled, std::memory_order_relaxed);
}
