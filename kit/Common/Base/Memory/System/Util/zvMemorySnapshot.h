#pragma once

// The memory system's blocks at one moment: which allocator ("provider")
// holds each, how providers nest, how the thread router is wired to them,
// and optionally the call stack that allocated each block. Built once by one
// thread, sorted, then read.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/System/StackTracer/zvStackTracer.h>

class zvOstream;

class zvMemorySnapshot
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvMemorySnapshot)

    enum StatusBits : zvUint8
    {
        STATUS_OVERHEAD = 0,
        STATUS_USED = 1,
        STATUS_UNUSED = 2
    };

    struct Allocation
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvMemorySnapshot::Allocation)

        /// Start, size, provider and status equal; the trace is not compared.
        bool operator==(const Allocation& o) const
        {
            return m_start == o.m_start && m_size == o.m_size && m_sourceId == o.m_sourceId && m_status == o.m_status;
        }

        const void* m_start;
        zvInt32 m_size;
        /// Index of the provider.
        zvInt32 m_sourceId;
        /// Call-tree node of the allocating stack; -1 none.
        zvInt32 m_traceId;
        zvUint8 m_status;
    };

    struct Provider
    {
        static constexpr int NAME_SIZE = 32;

        Provider() { m_name[0] = 0; }
        Provider(Provider&& other) noexcept
        {
            for (int i = 0; i < NAME_SIZE; ++i)
            {
                m_name[i] = other.m_name[i];
            }
            m_parentIndices.swap(other.m_parentIndices);
        }
        Provider(const Provider&) = delete;
        Provider& operator=(const Provider&) = delete;

        /// At most 31 characters, zero-terminated.
        char m_name[NAME_SIZE];
        /// Providers this one obtains its memory from.
        zvArrayBase<zvInt32> m_parentIndices;
    };

    explicit zvMemorySnapshot(zvMemoryAllocator* allocator = ZV_NULL);
    /// Same allocator; copies everything, call stacks included.
    zvMemorySnapshot(const zvMemorySnapshot& other);
    ~zvMemorySnapshot();
    zvMemorySnapshot& operator=(const zvMemorySnapshot&) = delete;

    /// For an empty snapshot: replaces the allocator of the arrays and the call tree.
    void setAllocator(zvMemoryAllocator* allocator);
    ZV_FORCE_INLINE zvMemoryAllocator* getAllocator() const { return m_mem; }
    /// Takes other's arrays and call tree (other keeps empty ones and no
    /// allocator) and copies its router wiring.
    void swap(zvMemorySnapshot& other);
    /// Frees everything; the allocator stays.
    void clear();

    void setRouterWiring(int temp, int stack, int heap, int debug, int solver);
    /// Name cut to 31 characters; a parent of -1 adds none. -1 when out of memory.
    int addProvider(const char* name, int parentIndex);
    void addParentProvider(int providerIndex, int parentIndex);
    /// Index of the new allocation (trace -1), or -1 when out of memory.
    int addItem(int providerIndex, StatusBits status, const void* start, int size);
    /// Stores the stack (innermost first) in the call tree for the allocation.
    void setCallStack(int allocationIndex, const zvUlong* addresses, int numAddresses);

    /// By start; the larger block first at equal starts.
    void sort();
    bool isSorted() const;

    /// Start, size, provider, status and up to 16 frames of its stack.
    void dumpAllocation(const Allocation& allocation, zvOstream& os) const;

    /// Records of a not in b and of b not in a; both snapshots sorted. The
    /// outputs grow on the heap container allocator.
    static void allocationDiff(const zvMemorySnapshot& a, const zvMemorySnapshot& b, zvArray<Allocation>& onlyInA,
                               zvArray<Allocation>& onlyInB);

    ZV_FORCE_INLINE const zvArrayBase<Allocation>& getAllocations() const { return m_allocations; }
    ZV_FORCE_INLINE const zvArrayBase<Provider>& getProviders() const { return m_providers; }
    ZV_FORCE_INLINE const zvStackTracer::CallTree& getCallTree() const { return m_callTree; }
    ZV_FORCE_INLINE const int* getRouterWiring() const { return m_routerWiring; }

    enum RouterWiring
    {
        ROUTER_TEMP = 0,
        ROUTER_STACK,
        ROUTER_HEAP,
        ROUTER_DEBUG,
        ROUTER_SOLVER,
        ROUTER_COUNT
    };

private:
    void copyFrom(const zvMemorySnapshot& other);

    zvMemoryAllocator* m_mem;
    zvArrayBase<Allocation> m_allocations;
    zvArrayBase<Provider> m_providers;
    int m_routerWiring[ROUTER_COUNT];
    zvStackTracer::CallTree m_callTree;
};

static_assert(sizeof(zvMemorySnapshot::Allocation) == 24, "snapshot allocation (64-bit)");
