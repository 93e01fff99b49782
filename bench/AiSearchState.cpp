// The A* open set and hash search state on an expansion-like workload (a
// uniform-cost sweep over a grid with costs that vary per edge) against
// std::priority_queue with std::unordered_map.

#include <Support/BenchSupport.h>

#include <Ai/Pathfinding/Astar/OpenSet/zvaiHeapOpenSet.h>
#include <Ai/Pathfinding/Astar/SearchState/zvaiHashSearchState.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <queue>
#include <unordered_map>
#include <vector>

namespace
{
    // A square grid whose cells stand in for search nodes. The side is rounded down, so 2048
    // requested nodes give a side of 45 and 2025 cells, and 32768 give 181 and 32761.
    struct Grid
    {
        explicit Grid(int nodes) : m_side(int(std::sqrt(double(nodes)))) {}
        // The low three bits of the cell index go to bit 22 and up, the rest to the low bits. Cell
        // 13 has low bits 5 and rest 1, so its key is (5 << 22) | 1 = 20971521.
        int m_side;
        // Keys spread over sections as packed keys are.
        static zvUint32 key(int i) { return (zvUint32(i & 7) << 22) | zvUint32(i >> 3); }
        // Inverse of key(): for 20971521 the low 22 bits are 1 and the high part is 5, so (1 << 3)
        // | 5 gives 13 again. It holds while i >> 3 fits in 22 bits.
        static int index(zvUint32 k) { return int((k & 0x3FFFFF) << 3 | (k >> 22)); }
        // Costs run from 1.0 to 1.875 in steps of 0.125 and depend on direction: 0 to 1 costs
        // 1.125, 1 to 0 costs 1.875. Multiples of an eighth add up exactly in float at these path
        // lengths, and since no edge is free, a node taken at the minimum cost is not improved
        // later.
        zvReal cost(int a, int b) const { return 1.0f + zvReal((a * 31 + b * 17) & 7) * 0.125f; }
        // Writes two to four cells for a grid of side two or more and returns how many. The x
        // tests stop a step from wrapping into the next row, the y tests from leaving the array of
        // cells.
        int neighbors(int i, int out[4]) const
        {
            int n = 0;
            const int x = i % m_side, y = i / m_side;
            if (x > 0)
                out[n++] = i - 1;
            if (x + 1 < m_side)
                out[n++] = i + 1;
            if (y > 0)
                out[n++] = i - m_side;
            if (y + 1 < m_side)
                out[n++] = i + m_side;
            return n;
        }
    };

    // A zero estimate leaves the cost so far as the sole ordering, which makes A* the uniform-cost
    // sweep that the standard containers run below.
    struct NoHeuristic
    {
        zvReal getHeuristic(zvUint32) const { return 0.0f; }
    };

    void BM_KitExpansion(benchmark::State& state)
    {
        const int nodes = int(state.range(0));
        const Grid grid(nodes);
        std::vector<zvaiHeapOpenSet::IndexCostPair> openBuffer(16384);
        struct alignas(16) Block
        {
            char b[16];
        };
        // For 2048 nodes this is 512 + 36864 = 37376 bytes. The extra block in the vector covers
        // the remainder when the size is no multiple of 16, and Block's alignment carries over to
        // the buffer.
        const int stateBytes = 512 + 18 * nodes;
        std::vector<Block> stateBuffer(size_t(stateBytes) / 16 + 1);
        NoHeuristic h;
        std::int64_t expanded = 0;
        for (auto _ : state)
        {
            // The open set and search state are set up anew over the same two buffers in each
            // iteration, so their setup is timed but the buffers' allocation is not.
            zvaiHeapOpenSet open;
            open.bind(openBuffer.data(), int(openBuffer.size() * 8));
            zvaiHashSearchState search;
            search.init(stateBuffer.data(), stateBytes);
            search.setStartNode(h, Grid::key(0), 0.0f);
            open.insert(Grid::key(0), 0.0f);
            while (!open.isEmpty())
            {
                const zvUint32 k = open.popMinimum();
                search.nextNode(k);
                const zvReal g = search.getGCost(k);
                const int i = Grid::index(k);
                int nb[4];
                const int n = grid.neighbors(i, nb);
                for (int j = 0; j < n; ++j)
                {
                    const zvUint32 nk = Grid::key(nb[j]);
                    // Once the table is full, a neighbour with no flags set is passed over before
                    // setCurrentNeighbor is called for it; nodes with flags can still be improved.
                    if (search.isFull() && search.getNode(nk)->m_flags == 0)
                        continue;
                    search.setCurrentNeighbor(nk);
                    const zvaiSearchStateNode* node = search.getNode(nk);
                    const zvReal ng = g + grid.cost(i, nb[j]);
                    // Ties are dropped too, so a node is touched again just for a strictly cheaper
                    // path.
                    if (ng >= node->m_gCost)
                        continue;
                    const bool wasOpen = node->hasFlag(zvaiSearchStateNode::NODE_OPEN);
                    search.setGCost(h, nk, ng);
                    search.setParent(nk, k);
                    // A node already in the heap has its entry moved; inserting it again would
                    // leave two entries for one key. When the heap is full, the node keeps its new
                    // cost and parent but is not queued.
                    if (wasOpen)
                        open.adjustValue(nk, ng);
                    else if (!open.isFull())
                    {
                        search.openNode(nk);
                        open.insert(nk, ng);
                    }
                }
                search.closeNode(k);
                ++expanded;
            }
            benchmark::DoNotOptimize(search.getNumNodes());
        }
        state.counters["nodes/iter"] = benchmark::Counter(double(expanded) / double(state.iterations()));
    }

    void BM_StdExpansion(benchmark::State& state)
    {
        const int nodes = int(state.range(0));
        const Grid grid(nodes);
        struct Node
        {
            zvReal g;
            int parent;
            bool closed;
        };
        std::int64_t expanded = 0;
        for (auto _ : state)
        {
            using Entry = std::pair<zvReal, zvUint32>;
            // std::greater turns the default max-heap into a min-heap; pairs compare by cost
            // first, then by key.
            std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
            std::unordered_map<zvUint32, Node> table;
            table.reserve(size_t(nodes));
            table[Grid::key(0)] = Node{0.0f, -1, false};
            open.emplace(0.0f, Grid::key(0));
            while (!open.empty())
            {
                const auto [f, k] = open.top();
                open.pop();
                // This reference stays valid through the try_emplace calls below, since
                // unordered_map does not move its elements even when it rehashes.
                Node& cur = table[k];
                // A node queued at 3.0 and again at 2.5 is expanded at 2.5; the 3.0 entry surfaces
                // later and is dropped here.
                if (cur.closed || f > cur.g)
                    continue; // a stale entry: the queue has no decrease-key
                cur.closed = true;
                const int i = Grid::index(k);
                int nb[4];
                const int n = grid.neighbors(i, nb);
                for (int j = 0; j < n; ++j)
                {
                    const zvUint32 nk = Grid::key(nb[j]);
                    const zvReal ng = cur.g + grid.cost(i, nb[j]);
                    // An existing entry is left as it is and fresh is false, so one lookup serves
                    // both the new node and the comparison below.
                    auto [it, fresh] = table.try_emplace(nk, Node{ng, i, false});
                    if (!fresh)
                    {
                        if (ng >= it->second.g)
                            continue;
                        it->second.g = ng;
                        it->second.parent = i;
                    }
                    open.emplace(ng, nk);
                }
                ++expanded;
            }
            benchmark::DoNotOptimize(table.size());
        }
        state.counters["nodes/iter"] = benchmark::Counter(double(expanded) / double(state.iterations()));
    }
} // namespace

BENCHMARK(BM_KitExpansion)->Arg(2048)->Arg(32768)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdExpansion)->Arg(2048)->Arg(32768)->Unit(benchmark::kMicrosecond);

ZV_BENCHMARK_MAIN();
