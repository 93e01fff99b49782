#include <Common/Base/Memory/System/Util/zvMemorySnapshot.h>

#include <Common/Base/Memory/Allocator/Malloc/zvMallocAllocator.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

#include <algorithm>

namespace
{
    zvMemoryAllocator* orDefault(zvMemoryAllocator* a)
    {
        return a ? a : zvMallocAllocator::s_defaultMallocAllocator;
    }

    bool before(const zvMemorySnapshot::Allocation& a, const zvMemorySnapshot::Allocation& b)
    {
        if (a.m_start != b.m_start)
        {
            return static_cast<const char*>(a.m_start) < static_cast<const char*>(b.m_start);
        }
        return a.m_size > b.m_size;
    }
} // namespace

zvMemorySnapshot::zvMemorySnapshot(zvMemoryAllocator* allocator)
    : m_mem(orDefault(allocator)), m_routerWiring{-1, -1, -1, -1, -1}, m_callTree(m_mem)
{
}

zvMemorySnapshot::zvMemorySnapshot(const zvMemorySnapshot& other)
    : m_mem(other.m_mem), m_routerWiring{-1, -1, -1, -1, -1}, m_callTree(other.m_mem)
{
    copyFrom(other);
}

zvMemorySnapshot::~zvMemorySnapshot()
{
    clear();
}

void zvMemorySnapshot::copyFrom(const zvMemorySnapshot& other)
{
    if (!m_mem)
    {
        return;
    }
    m_allocations._copyFrom(*m_mem, other.m_allocations);
    for (const Provider& p : other.m_providers)
    {
        const int index = addProvider(p.m_name, -1);
        if (index < 0)
        {
            break;
        }
        m_providers[index].m_parentIndices._copyFrom(*m_mem, p.m_parentIndices);
    }
    for (int i = 0; i < ROUTER_COUNT; ++i)
    {
        m_routerWiring[i] = other.m_routerWiring[i];
    }
    m_callTree = other.m_callTree;
}

void zvMemorySnapshot::clear()
{
    if (m_mem)
    {
        for (Provider& p : m_providers)
        {
            p.m_parentIndices._clearAndDeallocate(*m_mem);
        }
        m_providers._clearAndDeallocate(*m_mem);
        m_allocations._clearAndDeallocate(*m_mem);
    }
    m_callTree.quit();
}

void zvMemorySnapshot::setAllocator(zvMemoryAllocator* allocator)
{
    clear();
    m_mem = orDefault(allocator);
    m_callTree.init(m_mem);
}

void zvMemorySnapshot::swap(zvMemorySnapshot& other)
{
    clear();
    m_mem = other.m_mem;
    m_allocations.swap(other.m_allocations);
    m_providers.swap(other.m_providers);
    m_callTree.swap(other.m_callTree);
    for (int i = 0; i < ROUTER_COUNT; ++i)
    {
        m_routerWiring[i] = other.m_routerWiring[i];
    }
    other.m_mem = ZV_NULL;
}

void zvMemorySnapshot::setRouterWiring(int temp, int stack, int heap, int debug, int solver)
{
    m_routerWiring[ROUTER_TEMP] = temp;
    m_routerWiring[ROUTER_STACK] = stack;
    m_routerWiring[ROUTER_HEAP] = heap;
    m_routerWiring[ROUTER_DEBUG] = debug;
    m_routerWiring[ROUTER_SOLVER] = solver;
}

int zvMemorySnapshot::addProvider(const char* name, int parentIndex)
{
    if (!m_mem)
    {
        return -1;
    }
    Provider* p = m_providers._expandBy(*m_mem, 1);
    if (!p)
    {
        return -1;
    }
    new (p) Provider();
    int i = 0;
    for (; name && name[i] && i < Provider::NAME_SIZE - 1; ++i)
    {
        p->m_name[i] = name[i];
    }
    p->m_name[i] = 0;
    const int index = m_providers.getSize() - 1;
    if (parentIndex != -1)
    {
        addParentProvider(index, parentIndex);
    }
    return index;
}

void zvMemorySnapshot::addParentProvider(int providerIndex, int parentIndex)
{
    if (!m_mem || providerIndex < 0 || providerIndex >= m_providers.getSize())
    {
        return;
    }
    m_providers[providerIndex].m_parentIndices._pushBack(*m_mem, parentIndex);
}

int zvMemorySnapshot::addItem(int providerIndex, StatusBits status, const void* start, int size)
{
    if (!m_mem)
    {
        return -1;
    }
    Allocation* a = m_allocations._expandBy(*m_mem, 1);
    if (!a)
    {
        return -1;
    }
    a->m_start = start;
    a->m_size = size;
    a->m_sourceId = providerIndex;
    a->m_traceId = -1;
    a->m_status = status;
    return m_allocations.getSize() - 1;
}

void zvMemorySnapshot::setCallStack(int allocationIndex, const zvUlong* addresses, int numAddresses)
{
    if (allocationIndex < 0 || allocationIndex >= m_allocations.getSize())
    {
        return;
    }
    m_allocations[allocationIndex].m_traceId = m_callTree.insertCallStack(addresses, numAddresses);
}

void zvMemorySnapshot::sort()
{
    std::stable_sort(m_allocations.begin(), m_allocations.end(), before);
}

bool zvMemorySnapshot::isSorted() const
{
    return std::is_sorted(m_allocations.begin(), m_allocations.end(), before);
}

void zvMemorySnapshot::dumpAllocation(const Allocation& allocation, zvOstream& os) const
{
    os.printf("Alloc: %p Size: %i\n", allocation.m_start, allocation.m_size);
    os.printf("%p Provider: %i\n", allocation.m_start, allocation.m_sourceId);
    const char* status = allocation.m_status == STATUS_OVERHEAD ? "overhead"
                         : allocation.m_status == STATUS_USED   ? "used"
                                                                : "unused";
    os.printf("%p Status: %s\n", allocation.m_start, status);
    if (allocation.m_traceId < 0)
    {
        os.writeText("No stack trace\n");
        return;
    }
    m_callTree.dumpCallStack(allocation.m_traceId, os);
}

void zvMemorySnapshot::allocationDiff(const zvMemorySnapshot& a, const zvMemorySnapshot& b,
                                      zvArray<Allocation>& onlyInA, zvArray<Allocation>& onlyInB)
{
    onlyInA.clear();
    onlyInB.clear();
    const zvArrayBase<Allocation>& x = a.m_allocations;
    const zvArrayBase<Allocation>& y = b.m_allocations;
    int i = 0;
    int j = 0;
    while (i < x.getSize())
    {
        if (j >= y.getSize())
        {
            onlyInA.pushBack(x[i++]);
            continue;
        }
        const Allocation& p = x[i];
        const Allocation& q = y[j];
        if (p.m_start == q.m_start)
        {
            if (!(p == q))
            {
                onlyInA.pushBack(p);
                onlyInB.pushBack(q);
            }
            i++;
            j++;
        }
        else if (static_cast<const char*>(p.m_start) < static_cast<const char*>(q.m_start))
        {
            onlyInA.pushBack(p);
            i++;
        }
        else
        {
            onlyInB.pushBack(q);
            j++;
        }
    }
    for (; j < y.getSize(); ++j)
    {
        onlyInB.pushBack(y[j]);
    }
}
