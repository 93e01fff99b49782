// Deep copy of a 10^5-object pointer graph (each node points at the next
// one and at a scattered earlier one) into one block, against a plain copy
// of the same number of bytes. The clone's size is reported ("bytes"), and
// a hash of its ids and pointers as offsets into the block (the label).

#include <Support/BenchSupport.h>

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Serialize/Copier/zvDeepCopier.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
    // Clones one large pointer graph through its reflection data and measures the same number of
    // bytes copied flat as a baseline. The graph is built on first use together with the class
    // description that the copier follows, so graph() has to be called before s_nodeClass is used.
    // Both benchmarks start from the first node, from which the chain of m_next pointers reaches
    // every other one. The hash is taken outside the timing and lets two runs be compared by the
    // layout of the clone.
    const int NUM_OBJECTS = 100000;

    struct Node
    {
        zvInt32 m_id;
        Node* m_next;
        Node* m_earlier;
    };

    // The class and its member table refer to each other: the pointer members name s_nodeClass,
    // and the class needs the table. So it starts out blank, and graph() fills it in later.
    zvClass s_nodeClass;
    const zvClassMember s_members[] = {
        {"id", ZV_NULL, ZV_NULL, zvClassMember::TYPE_INT32, zvClassMember::TYPE_VOID, 0, 0, offsetof(Node, m_id),
         ZV_NULL},
        {"next", &s_nodeClass, ZV_NULL, zvClassMember::TYPE_POINTER, zvClassMember::TYPE_STRUCT, 0, 0,
         offsetof(Node, m_next), ZV_NULL},
        {"earlier", &s_nodeClass, ZV_NULL, zvClassMember::TYPE_POINTER, zvClassMember::TYPE_STRUCT, 0, 0,
         offsetof(Node, m_earlier), ZV_NULL},
    };

    std::vector<Node>& graph()
    {
        static std::vector<Node> nodes;
        if (nodes.empty())
        {
            s_nodeClass.m_name = "BenchNode";
            s_nodeClass.m_objectSize = int(sizeof(Node));
            s_nodeClass.m_declaredMembers = s_members;
            s_nodeClass.m_numDeclaredMembers = 3;
            // The vector gets its final size before any address is taken. Growing it later would
            // move the nodes and leave every stored pointer dangling.
            nodes.resize(NUM_OBJECTS);
            for (int i = 0; i < NUM_OBJECTS; ++i)
            {
                nodes[size_t(i)].m_id = i;
                nodes[size_t(i)].m_next = i + 1 < NUM_OBJECTS ? &nodes[size_t(i) + 1] : ZV_NULL;
                // The product modulo i + 1 lies between 0 and i, so the pointer never leads
                // forward and node 0 points at itself. Node 6 gives 15926614566 % 7 = 2 and points
                // at node 2. The 64-bit type keeps the product from wrapping.
                nodes[size_t(i)].m_earlier = &nodes[size_t((zvUint64(i) * 2654435761u) % zvUint64(i + 1))];
            }
        }
        return nodes;
    }

    /// FNV-1a over every copy's id and the offsets its pointers hold, in block order.
    zvUint32 cloneHash(const void* clone)
    {
        const char* base = static_cast<const char*>(clone);
        zvUint32 h = 2166136261u;
        const auto mix = [&h](zvInt64 v)
        {
            // Takes the value apart by shifts, low byte first, so the result does not depend on
            // the byte order of the machine.
            for (int b = 0; b < 8; ++b)
            {
                h = (h ^ zvUint32((v >> (8 * b)) & 0xFF)) * 16777619u;
            }
        };
        // Measuring from the start of the block removes the address the allocator happened to
        // return, so equal layouts hash alike. Null becomes -1, which no real pointer into the
        // block can give.
        const auto offset = [base](const Node* p)
        { return p != ZV_NULL ? zvInt64(reinterpret_cast<const char*>(p) - base) : -1; };
        const Node* node = static_cast<const Node*>(clone);
        // Walks the m_next chain from the first node. The count stops the walk even if a faulty
        // clone has a loop in its chain.
        for (int i = 0; i < NUM_OBJECTS && node != ZV_NULL; ++i, node = node->m_next)
        {
            mix(node->m_id);
            mix(offset(node->m_next));
            mix(offset(node->m_earlier));
        }
        return h;
    }

    void BM_DeepCopy(benchmark::State& state)
    {
        zvBench::init();
        std::vector<Node>& nodes = graph();
        int bytes = 0;
        zvUint32 hash = 0;
        for (auto _ : state)
        {
            void* clone = zvDeepCopier::cloneObject(nodes.data(), s_nodeClass);
            benchmark::DoNotOptimize(clone);
            // The size is asked of the allocator, so this has to come before the clone is freed.
            bytes = zvMemoryRouter::getEasyAllocSize(zvMemoryRouter::getInstance().heap(), clone);
            state.PauseTiming();
            hash = cloneHash(clone);
            state.ResumeTiming();
            // Freeing is timed here, and BM_PlainCopy times its own free too, so the two loops
            // differ only in how the bytes are copied.
            zvDeepCopier::freeClone(clone);
        }
        state.counters["bytes"] = bytes;
        char label[32];
        std::snprintf(label, sizeof(label), "hash=%08x", unsigned(hash));
        state.SetLabel(label);
        state.SetItemsProcessed(state.iterations() * NUM_OBJECTS);
    }
    BENCHMARK(BM_DeepCopy)->Unit(benchmark::kMillisecond);

    /// The clone's bytes copied with memcpy into a fresh block, pointers left as they are.
    void BM_PlainCopy(benchmark::State& state)
    {
        zvBench::init();
        std::vector<Node>& nodes = graph();
        void* clone = zvDeepCopier::cloneObject(nodes.data(), s_nodeClass);
        const int bytes = zvMemoryRouter::getEasyAllocSize(zvMemoryRouter::getInstance().heap(), clone);
        // Keeps the clone's bytes in a buffer of their own so that the clone can be freed before
        // the loop. The pointers inside then lead nowhere, which does no harm because they are
        // copied but never followed.
        std::vector<char> source(static_cast<char*>(clone), static_cast<char*>(clone) + bytes);
        zvDeepCopier::freeClone(clone);
        for (auto _ : state)
        {
            void* block = zvMemoryRouter::easyAlloc(zvMemoryRouter::getInstance().heap(), bytes);
            std::memcpy(block, source.data(), size_t(bytes));
            benchmark::DoNotOptimize(block);
            // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy into
            // a block that is freed right away.
            benchmark::ClobberMemory();
            zvMemoryRouter::easyFree(zvMemoryRouter::getInstance().heap(), block);
        }
        state.counters["bytes"] = bytes;
        state.SetItemsProcessed(state.iterations() * NUM_OBJECTS);
    }
    BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);
} // namespace

ZV_BENCHMARK_MAIN();
