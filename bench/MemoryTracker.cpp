// The memory tracker on the allocation path, and the memory scan with its
// report over many tracked objects.

#include <Support/BenchSupport.h>

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/Memory/Tracker/Default/zvDefaultMemoryTracker.h>
#include <Common/Base/Memory/Tracker/Report/zvVdbStreamReportUtil.h>
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerSnapshot.h>
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerSnapshotUtil.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>
#include <Common/Base/System/Io/Writer/zvStreamWriter.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace
{
    /// The obvious alternative: one hash map under one mutex.
    class UnorderedMapTracker : public zvMemoryTracker
    {
    public:
        // What is kept for one live block, found by its address.
        struct Record
        {
            // Just the pointer is stored, not the text, so the name must stay valid while the
            // record exists.
            const char* m_typeName;
            int m_size;
            // 1 for referenced objects, 0 for plain objects and raw blocks.
            int m_flags;
        };

        void onNewReferencedObject(const char* t, int s, void* b) override { add(t, s, b, 1); }
        void onDeleteReferencedObject(void* b) override { remove(b); }
        void onNewObject(const char* t, int s, void* b) override { add(t, s, b, 0); }
        void onDeleteObject(void* b) override { remove(b); }
        void onNewRaw(const char* t, int s, void* b) override { add(t, s, b, 0); }
        void onDeleteRaw(void* b) override { remove(b); }
        void addTypeDefinition(const TypeDefinition&) override {}
        void clearTypeDefinitions() override {}
        // Type definitions are dropped on arrival, so lookups find nothing and this class serves
        // the allocation path alone.
        const TypeDefinition* findTypeDefinition(const char*) override { return ZV_NULL; }
        int getTypeDefinitions(const TypeDefinition**) override { return 0; }

    private:
        // The map's own node is allocated while the lock is held, so that cost holds up other
        // threads too. A second report for the same address replaces the first record.
        void add(const char* t, int s, void* b, int f)
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_records[b] = {t, s, f};
        }
        // An address that was never recorded is ignored, as erase() by key does nothing when the
        // key is absent.
        void remove(void* b)
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_records.erase(b);
        }

        std::mutex m_lock;
        std::unordered_map<void*, Record> m_records;
    };

    // Created on the first call and kept until the process ends. Several benchmark threads may
    // call this at once; initialization of a local static runs once even then.
    zvDefaultMemoryTracker* defaultTracker()
    {
        static zvDefaultMemoryTracker* t = new zvDefaultMemoryTracker(zvMallocAllocator::s_defaultMallocAllocator);
        return t;
    }

    UnorderedMapTracker* mapTracker()
    {
        static UnorderedMapTracker* t = new UnorderedMapTracker();
        return t;
    }

    /// Benchmark threads other than the main one get a router for the run.
    class ThreadRouterScope
    {
    public:
        // Does nothing on a thread that already has a router. m_router then stays null, which
        // tells the destructor that there is nothing to undo.
        ThreadRouterScope()
        {
            if (zvMemoryRouter::getInstancePtr())
                return;
            m_router = new zvMemoryRouter();
            zvMemorySystem::getInstance().initThreadRouter(*m_router, "bench", 0);
            // The router is initialized before it becomes the thread's current one.
            zvMemoryRouter::setThreadRouter(m_router);
        }
        ~ThreadRouterScope()
        {
            if (!m_router)
                return;
            // Undone in reverse: the router is detached from the thread first, so nothing there
            // can reach it while it is shut down and deleted.
            zvMemoryRouter::setThreadRouter(ZV_NULL);
            zvMemorySystem::getInstance().quitThreadRouter(*m_router, 0);
            delete m_router;
        }

    private:
        zvMemoryRouter* m_router = ZV_NULL;
    };

    constexpr int OBJECT_SIZE = 64;
    // Each thread holds 256 objects of 64 bytes, 16384 bytes, before it frees them.
    constexpr int BATCH = 256;

    /// Class-object allocation and free as every kit class does it, in batches.
    void allocFree(benchmark::State& state, zvMemoryTracker* tracker)
    {
        // Comes first because the allocations below need a router on this thread, and being a
        // local it is taken down last.
        ThreadRouterScope routerScope;
        // The tracker is shared, so one thread installs it. Benchmark threads wait for each other
        // at the start of the timing loop, so none allocates in the loop before this is done.
        if (state.thread_index() == 0)
            zvMemoryTracker::setInstance(tracker);
        void* objects[BATCH];
        for (auto _ : state)
        {
            for (void*& p : objects)
                p = zvMemoryAllocator::allocateClassObject(OBJECT_SIZE, OBJECT_SIZE, "Bench::getTypeIdentifier");
            benchmark::DoNotOptimize(objects);
            for (void* p : objects)
                zvMemoryAllocator::freeClassObject(p, OBJECT_SIZE, OBJECT_SIZE);
        }
        state.SetItemsProcessed(state.iterations() * BATCH);
        // The threads also meet at the end of the loop, so the last tracked free is over before
        // the tracker is taken away.
        if (state.thread_index() == 0)
            zvMemoryTracker::setInstance(ZV_NULL);
    }

    void BM_AllocFree_NoTracker(benchmark::State& state)
    {
        // The baseline: the same path with no tracker installed.
        allocFree(state, ZV_NULL);
    }
    void BM_AllocFree_DefaultTracker(benchmark::State& state)
    {
        allocFree(state, defaultTracker());
    }
    void BM_AllocFree_UnorderedMapMutex(benchmark::State& state)
    {
        allocFree(state, mapTracker());
    }

    // One thread shows the plain cost, eight show contention. Wall-clock time is used so that time
    // spent blocked on a lock counts.
    BENCHMARK(BM_AllocFree_NoTracker)->Threads(1)->Threads(8)->UseRealTime()->MinTime(0.1);
    BENCHMARK(BM_AllocFree_DefaultTracker)->Threads(1)->Threads(8)->UseRealTime()->MinTime(0.1);
    BENCHMARK(BM_AllocFree_UnorderedMapMutex)->Threads(1)->Threads(8)->UseRealTime()->MinTime(0.1);

    // A tree node with links both ways, giving the scan pointers to follow.
    struct BenchNode
    {
        zvArray<BenchNode*> m_children;
        BenchNode* m_parent;
    };

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // Describes the fields of BenchNode by offset and size. The sizes are written by hand for
    // 8-byte pointers and must be kept in line with the struct.
    const zvMemoryTracker::Member s_members[] = {
        {offsetof(BenchNode, m_children), 16, "zvArray<BenchNode*, zvContainerHeapAllocator>", "m_children", 0},
        {offsetof(BenchNode, m_parent), 8, "BenchNode*", "m_parent", 0},
    };
#pragma GCC diagnostic pop
    const zvMemoryTracker::ClassDefinition s_definition = {
        {"BenchNode", "bench", sizeof(BenchNode), alignof(BenchNode), zvMemoryTracker::TypeDefinition::TYPE_CLASS},
        s_members,
        ZV_NULL,
        2,
        false,
        0};
    zvMemoryTracker::zvTypeRegistrationNode s_registration = {&s_definition, ZV_NULL};

    /// Counts the report's bytes without keeping them.
    class CountingWriter : public zvStreamWriter
    {
    public:
        bool isOk() const override { return true; }
        // Reports the full length as written, so the stream carries on as if the data had been
        // stored.
        int write(const void*, int n) override
        {
            m_bytes += n;
            return n;
        }
        zvInt64 m_bytes = 0;
    };

    void BM_ScanAndReport(benchmark::State& state)
    {
        const int n = int(state.range(0));
        // A tracker of its own for this benchmark, so blocks recorded by the allocation benchmarks
        // don't show up in the scan.
        zvDefaultMemoryTracker tracker(zvMallocAllocator::s_defaultMallocAllocator);
        zvMemoryTracker::registerType(s_registration);
        zvMemoryTracker::setInstance(&tracker);
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        std::vector<BenchNode*> nodes(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            BenchNode* node = new (heap.allocateBlock(int(sizeof(BenchNode)))) BenchNode();
            // Builds a binary tree: nodes 1 and 2 hang below 0, nodes 3 and 4 below 1. The
            // parent's index is smaller than i, so that node already exists.
            node->m_parent = i ? nodes[size_t(i - 1) / 2] : ZV_NULL;
            if (i)
                node->m_parent->m_children.pushBack(node);
            // The node sits in a bare heap block, so the tracker is told its type by hand.
            tracker.onNewObject("!BenchNode", int(sizeof(BenchNode)), node);
            nodes[size_t(i)] = node;
        }
        zvInt64 bytes = 0;
        int blocks = 0;
        // A pass covers the snapshot, the scan and the report, each made anew.
        for (auto _ : state)
        {
            zvTrackerSnapshot snapshot;
            snapshot.init(ZV_NULL, &tracker);
            zvTrackerScanSnapshot* scan = zvTrackerSnapshotUtil::createSnapshot(snapshot, ZV_NULL);
            CountingWriter writer;
            {
                // The stream ends with this scope, before the byte count is read, so output it
                // might still hold back is counted.
                zvOstream os(&writer);
                zvVdbStreamReportUtil::generateReport(*scan, os);
            }
            bytes = writer.m_bytes;
            blocks = scan->getBlocks().getSize();
            // The scan result is released in each pass, after its block count has been read.
            scan->removeReference();
        }
        // Both counters show the values of the last pass.
        state.counters["blocks"] = blocks;
        state.counters["reportBytes"] = double(bytes);
        // The tracker is a local, so it must be uninstalled before it goes out of scope. Doing it
        // here also keeps the cleanup below from being tracked.
        zvMemoryTracker::setInstance(ZV_NULL);
        for (BenchNode* node : nodes)
        {
            // The nodes were made with placement new, so each is taken apart by hand: child array,
            // destructor, then the block with the size it was allocated with.
            node->m_children.clearAndDeallocate();
            node->~BenchNode();
            heap.freeBlock(node, int(sizeof(BenchNode)));
        }
    }

    // 100000 nodes make each pass long, so the count is fixed at three instead of being left to
    // the library.
    BENCHMARK(BM_ScanAndReport)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace

ZV_BENCHMARK_MAIN();
