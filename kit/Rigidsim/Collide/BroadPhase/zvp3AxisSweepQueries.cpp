// Queries, casts, caches, shifting and defragmentation of the 3-axis sweep.

#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweepUtil.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <new>

#include <emmintrin.h>

using namespace zvp3AxisSweepUtil;

namespace
{
    /// An end point's value moved by an even number of cells: the edge cells (0 and 1, 0xFFFC and above) stay,
    /// a value carried past an edge is clamped to its parity's edge cell.
    ZV_FORCE_INLINE zvUint16 shiftedValue(zvUint16 value, zvInt64 cells)
    {
        if (value < 2 || value > 0xFFFB)
        {
            return value;
        }
        const int parity = value & 1;
        const zvInt64 v = zvInt64(value) + cells;
        return v < 0 ? zvUint16(parity) : v > 0xFFFD ? zvUint16(0xFFFC | parity) : zvUint16(v);
    }

    /// Grid intervals of four nodes, lane-major, so that a ray tests four
    /// boxes with one slab computation.
    struct NodeBox4
    {
        zvReal m_min[3][4];
        zvReal m_max[3][4];
        int m_node[4];
    };

    struct CastHit
    {
        zvReal m_t;
        int m_node;
        bool operator<(const CastHit& o) const { return m_t < o.m_t || (m_t == o.m_t && m_node < o.m_node); }
    };

    /// A single ray longer than this many grid cells on two axes is cut into RAY_PIECES pieces, each with its
    /// own box, since the box around the whole ray holds far more nodes than it meets.
    constexpr zvReal LONG_RAY_CELLS = 4096.0f;
    constexpr int RAY_PIECES = 4;
    /// With the query grid, a ray crossing more than one of its cells on two axes is cut into about one piece
    /// per cell crossed, up to this many: a slanted ray over a crowded floor then gathers the cells along it,
    /// not every cell of its box.
    constexpr int MAX_RAY_PIECES = 64;

    /// Boxes under one bound in a batch of rays; a multiple of the four lanes of NodeBox4.
    constexpr int BOXES_PER_GROUP = 32;

    /// Lane l of group block k bounds boxes (4k + l) * BOXES_PER_GROUP onwards.
    void boundGroups(const zvArray<NodeBox4>& boxes, int numBoxes, zvArray<NodeBox4>& groups)
    {
        const int numGroups = (numBoxes + BOXES_PER_GROUP - 1) / BOXES_PER_GROUP;
        groups.setSize((numGroups + 3) / 4);
        // Refused, the rays test every box without the groups' bounds: slower, the same hits.
        if (groups.getSize() != (numGroups + 3) / 4)
        {
            groups.clear();
            return;
        }
        std::fill(groups.begin(), groups.end(), NodeBox4{});
        for (int g = 0; g < numGroups; g++)
        {
            NodeBox4& out = groups[g >> 2];
            const int lane = g & 3;
            for (int a = 0; a < 3; a++)
            {
                out.m_min[a][lane] = ZV_REAL_MAX;
                out.m_max[a][lane] = -ZV_REAL_MAX;
            }
            out.m_node[lane] = g;
            const int end = zvMin2((g + 1) * BOXES_PER_GROUP, numBoxes);
            for (int c = g * BOXES_PER_GROUP; c < end; c++)
            {
                const NodeBox4& b = boxes[c >> 2];
                for (int a = 0; a < 3; a++)
                {
                    out.m_min[a][lane] = zvMin2(out.m_min[a][lane], b.m_min[a][c & 3]);
                    out.m_max[a][lane] = zvMax2(out.m_max[a][lane], b.m_max[a][c & 3]);
                }
            }
        }
    }

    /// 10 bits of each coordinate, interleaved.
    ZV_FORCE_INLINE zvUint32 spreadBits(zvUint32 v)
    {
        v &= 0x3FF;
        v = (v | (v << 16)) & 0x030000FF;
        v = (v | (v << 8)) & 0x0300F00F;
        v = (v | (v << 4)) & 0x030C30C3;
        v = (v | (v << 2)) & 0x09249249;
        return v;
    }

    ZV_FORCE_INLINE bool isParallel(zvReal d, zvReal start, zvReal end)
    {
        const zvReal eps = 1.1920929e-7f;
        return std::fabs(d) < eps * std::fabs(end) || std::fabs(d) < eps * std::fabs(start) || d == 0.0f;
    }

    /// A box on the grid as a node's six positions, in their field order, are compared with it: a node meets
    /// the box on an axis when its minimum value lies below highValue and its maximum value at or above
    /// lowValue, that is when its minimum position is at most the last below highValue and its maximum
    /// position at least the first at or above lowValue. The maxima are bitwise inverted (see
    /// invertedPositions), so that every lane misses when it is greater; positions stay below 2^15, so
    /// signed comparisons order them.
    __m128i positionLimits(const zvp3AxisSweep::zvpBpAxis* axes, const int lowValue[3], const int highValue[3])
    {
        int lower[3], upper[3];
        for (int a = 0; a < 3; a++)
        {
            lower[a] = lowerBoundValue(axes[a].m_endPoints, lowValue[a]);
            upper[a] = lowerBoundValue(axes[a].m_endPoints, highValue[a]) - 1;
        }
        return _mm_setr_epi16(zvInt16(upper[1]), zvInt16(upper[2]), zvInt16(~lower[1]), zvInt16(~lower[2]),
                              zvInt16(upper[0]), zvInt16(~lower[0]), 0, 0);
    }

    ZV_FORCE_INLINE __m128i invertedPositions(const zvp3AxisSweep::zvpBpNode& node)
    {
        const __m128i invertMaxima = _mm_setr_epi16(0, 0, -1, -1, 0, -1, 0, 0);
        return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(node.positions())), invertMaxima);
    }

    ZV_FORCE_INLINE bool missesLimits(__m128i positions, __m128i limits)
    {
        return (_mm_movemask_epi8(_mm_cmpgt_epi16(positions, limits)) & 0x0FFF) != 0;
    }

    /// For each pattern of four passing nodes, their offsets packed to the front.
    struct PassOffsets
    {
        alignas(16) int m_offsets[16][4] = {};
        int m_count[16] = {};
        constexpr PassOffsets()
        {
            for (int p = 0; p < 16; p++)
            {
                int n = 0;
                for (int k = 0; k < 4; k++)
                {
                    m_offsets[p][k] = 0;
                    if (p & (1 << k))
                    {
                        m_offsets[p][n++] = k;
                    }
                }
                m_count[p] = n;
            }
        }
    };
    constexpr PassOffsets s_passOffsets;

    /// Reports, in index order, the nodes meeting the box of the limits. Branch-free, since a box query
    /// may keep any share of the nodes: a run of indices is gathered, then reported.
    template <typename REPORT>
    void scanNodes(const zvArray<zvp3AxisSweep::zvpBpNode>& nodes, __m128i limits, REPORT&& report)
    {
        constexpr int RUN = 256;
        alignas(16) int found[RUN + 4];
        // Locals only: with loose aliasing, the stores to found would reload anything reached through memory.
        const zvp3AxisSweep::zvpBpNode* const base = nodes.begin();
        const int numNodes = nodes.getSize();
        // The padding lanes past the six positions never miss.
        const __m128i padded = _mm_or_si128(limits, _mm_setr_epi16(0, 0, 0, 0, 0, 0, 0x7FFF, 0x7FFF));
        for (int first = 1; first < numNodes; first += RUN)
        {
            const int end = zvMin2(first + RUN, numNodes);
            int n = 0;
            int j = first;
            // Four nodes a step: their comparisons packed to one byte mask each, a byte trick turns the masks
            // into four pass bits, and a table stores the passing indices at once.
            for (; j + 3 < end; j += 4)
            {
                const __m128i f01 = _mm_packs_epi16(_mm_cmpgt_epi16(invertedPositions(base[j]), padded),
                                                    _mm_cmpgt_epi16(invertedPositions(base[j + 1]), padded));
                const __m128i f23 = _mm_packs_epi16(_mm_cmpgt_epi16(invertedPositions(base[j + 2]), padded),
                                                    _mm_cmpgt_epi16(invertedPositions(base[j + 3]), padded));
                // Byte k of fails is nonzero when node j + k misses; the top bit of its byte in nonzero then
                // says so, and the multiplication gathers the four top bits without carries.
                const zvUint32 m01 = zvUint32(_mm_movemask_epi8(f01)), m23 = zvUint32(_mm_movemask_epi8(f23));
                const zvUint32 fails = m01 | m23 << 16;
                const zvUint32 nonzero = (((fails & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | fails) & 0x80808080u;
                const zvUint32 pass = ((((~nonzero & 0x80808080u) >> 7) * 0x01020408u) >> 24) & 0xF;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(found + n),
                                 _mm_add_epi32(_mm_set1_epi32(j), _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                                      s_passOffsets.m_offsets[pass]))));
                n += s_passOffsets.m_count[pass];
            }
            for (; j < end; j++)
            {
                found[n] = j;
                n += missesLimits(invertedPositions(base[j]), limits) ? 0 : 1;
            }
            for (int k = 0; k < n; k++)
            {
                report(found[k]);
            }
        }
    }

    /// Warn-once: only while the identifier is enabled; the caller sends
    /// the warning and then calls disableWarning.
    bool isWarningEnabled(int id)
    {
        zvError* handler = zvError::getInstancePtr();
        return handler == ZV_NULL || handler->isEnabled(id);
    }

    void disableWarning(int id)
    {
        if (zvError* handler = zvError::getInstancePtr())
        {
            handler->setEnabled(id, false);
        }
    }
} // namespace

// ---------------------------------------------------------------------------
// Query grid
//
// Without markers a query would scan every node. Once a few queries have
// scanned the same nodes, a uniform grid over their grid-value boxes lists
// each node in the cells it meets (nodes meeting many cells, such as a
// ground, are listed once apart); a query then visits the nodes of its cells
// and keeps, by the scan's own test, exactly the nodes the scan keeps, in
// index order. Any change of the nodes leaves the grid stale; it is rebuilt
// by a later query.

namespace
{
    /// Scans of unchanged nodes before the grid pays for its build.
    constexpr int SCANS_BEFORE_GRID = 8;
    /// Fewer nodes are scanned faster than any grid answers.
    constexpr int MIN_GRID_NODES = 64;
    /// A node meeting more cells is listed apart and tested by every query.
    constexpr int MAX_CELLS_PER_NODE = 16;
    constexpr int MAX_CELLS_PER_AXIS = 256;
} // namespace

struct zvp3AxisSweep::QueryGrid
{
    std::mutex m_build;
    /// The change count the cells were built at; all ones before the first build.
    std::atomic<zvUint64> m_builtAt{~zvUint64(0)};
    /// Scans seen since the change count in m_scansAt.
    std::atomic<zvUint64> m_scansAt{~zvUint64(0)};
    std::atomic<int> m_scans{0};

    int m_origin[3] = {0, 0, 0};
    int m_shift[3] = {0, 0, 0};
    int m_dims[3] = {1, 1, 1};
    zvArray<int> m_cellStart;
    zvArray<zvUint16> m_entries;
    zvArray<zvUint16> m_wide;

    ZV_FORCE_INLINE int cellOf(int a, int value) const
    {
        const int d = value - m_origin[a];
        return d <= 0 ? 0 : zvMin2(d >> m_shift[a], m_dims[a] - 1);
    }

    /// False, with the cells emptied, when memory ran out: queries then scan.
    bool build(const zvp3AxisSweep& sweep);
};

zvp3AxisSweep::QueryGrid* zvp3AxisSweep::createQueryGrid()
{
    void* block = zvMemoryRouter::easyAlloc(zvMemoryRouter::getInstance().heap(), int(sizeof(QueryGrid)));
    // Without a grid every query scans.
    return block != ZV_NULL ? new (block) QueryGrid() : ZV_NULL;
}

void zvp3AxisSweep::destroyQueryGrid(QueryGrid* grid)
{
    if (grid != ZV_NULL)
    {
        grid->~QueryGrid();
        zvMemoryRouter::easyFree(zvMemoryRouter::getInstance().heap(), grid);
    }
}

bool zvp3AxisSweep::QueryGrid::build(const zvp3AxisSweep& sweep)
{
    const zvArray<zvpBpNode>& nodes = sweep.m_nodes;
    const int numNodes = nodes.getSize();
    auto valueBox = [&](int j, int mn[3], int mx[3])
    {
        for (int a = 0; a < 3; a++)
        {
            mn[a] = sweep.m_axis[a].m_endPoints[nodes[j].minPos(a)].m_value;
            mx[a] = sweep.m_axis[a].m_endPoints[nodes[j].maxPos(a)].m_value;
        }
    };
    // The cells span the nodes' centres but the farthest 1/64 on each side (a world's border objects, say);
    // boxes reaching past them fall into the border cells.
    int lo[3], hi[3];
    {
        zvArray<int> centres[3];
        for (int a = 0; a < 3; a++)
        {
            centres[a].setSize(numNodes - 1);
            if (centres[a].getSize() != numNodes - 1)
            {
                return false;
            }
        }
        for (int j = 1; j < numNodes; j++)
        {
            int mn[3], mx[3];
            valueBox(j, mn, mx);
            for (int a = 0; a < 3; a++)
            {
                centres[a][j - 1] = (mn[a] + mx[a]) >> 1;
            }
        }
        const int outliers = (numNodes - 1) / 64;
        for (int a = 0; a < 3; a++)
        {
            int* const c = centres[a].begin();
            const int n = centres[a].getSize();
            std::nth_element(c, c + outliers, c + n);
            lo[a] = c[outliers];
            std::nth_element(c, c + (n - 1 - outliers), c + n);
            hi[a] = c[n - 1 - outliers];
        }
    }
    // About one cell per node: a cube edge of (volume / nodes)^(1/3), an axis thinner than that one cell.
    double extent[3], volume = 1.0;
    int spread = 0;
    for (int a = 0; a < 3; a++)
    {
        extent[a] = double(zvMax2(hi[a] - lo[a], 1));
    }
    double edge = 1.0;
    for (int pass = 0; pass < 3; pass++)
    {
        volume = 1.0;
        spread = 0;
        for (int a = 0; a < 3; a++)
        {
            if (pass == 0 || extent[a] > edge)
            {
                volume *= extent[a];
                spread++;
            }
        }
        edge = spread > 0 ? std::pow(volume / double(numNodes), 1.0 / double(spread)) : 1.0;
    }
    int numCells = 1;
    for (int a = 0; a < 3; a++)
    {
        int shift = 0;
        while (shift < 16 && double(1 << (shift + 1)) <= edge)
        {
            shift++;
        }
        while ((extent[a] / double(1 << shift)) >= double(MAX_CELLS_PER_AXIS))
        {
            shift++;
        }
        m_origin[a] = lo[a];
        m_shift[a] = shift;
        m_dims[a] = ((hi[a] - lo[a]) >> shift) + 1;
        numCells *= m_dims[a];
    }

    // Count, offsets, fill.
    auto outOfMemory = [&]
    {
        m_cellStart.clearAndDeallocate();
        m_entries.clearAndDeallocate();
        m_wide.clearAndDeallocate();
        return false;
    };
    m_cellStart.setSize(numCells + 1);
    if (m_cellStart.getSize() != numCells + 1)
    {
        return outOfMemory();
    }
    std::fill(m_cellStart.begin(), m_cellStart.end(), 0);
    m_wide.clear();
    int numWide = 0;
    auto cellRange = [&](int j, int c0[3], int c1[3])
    {
        int mn[3], mx[3];
        valueBox(j, mn, mx);
        int count = 1;
        for (int a = 0; a < 3; a++)
        {
            c0[a] = cellOf(a, mn[a]);
            c1[a] = cellOf(a, mx[a]);
            count *= c1[a] - c0[a] + 1;
        }
        return count;
    };
    auto forCells = [&](const int c0[3], const int c1[3], auto&& visit)
    {
        for (int z = c0[2]; z <= c1[2]; z++)
        {
            for (int y = c0[1]; y <= c1[1]; y++)
            {
                const int row = (z * m_dims[1] + y) * m_dims[0];
                for (int x = c0[0]; x <= c1[0]; x++)
                {
                    visit(row + x);
                }
            }
        }
    };
    for (int j = 1; j < numNodes; j++)
    {
        int c0[3], c1[3];
        if (cellRange(j, c0, c1) > MAX_CELLS_PER_NODE)
        {
            m_wide.pushBack(zvUint16(j));
            numWide++;
            continue;
        }
        forCells(c0, c1, [&](int c) { m_cellStart[c + 1]++; });
    }
    for (int c = 0; c < numCells; c++)
    {
        m_cellStart[c + 1] += m_cellStart[c];
    }
    m_entries.setSize(m_cellStart[numCells]);
    zvArray<int> cursor;
    cursor.setSize(numCells);
    if (m_wide.getSize() != numWide || m_entries.getSize() != m_cellStart[numCells] || cursor.getSize() != numCells)
    {
        return outOfMemory();
    }
    std::copy(m_cellStart.begin(), m_cellStart.begin() + numCells, cursor.begin());
    for (int j = 1; j < numNodes; j++)
    {
        int c0[3], c1[3];
        if (cellRange(j, c0, c1) > MAX_CELLS_PER_NODE)
        {
            continue;
        }
        forCells(c0, c1, [&](int c) { m_entries[cursor[c]++] = zvUint16(j); });
    }
    return true;
}

const zvp3AxisSweep::QueryGrid* zvp3AxisSweep::currentQueryGrid() const
{
    QueryGrid* grid = m_queryGrid;
    if (grid == ZV_NULL || m_numMarkers > 0)
    {
        return ZV_NULL;
    }
    // Readers share the grid; the sweep does not change under them, so only the build needs the lock.
    if (grid->m_builtAt.load(std::memory_order_acquire) == m_changeCount)
    {
        return grid;
    }
    if (m_nodes.getSize() < MIN_GRID_NODES)
    {
        return ZV_NULL;
    }
    if (grid->m_scansAt.load(std::memory_order_relaxed) != m_changeCount)
    {
        grid->m_scansAt.store(m_changeCount, std::memory_order_relaxed);
        grid->m_scans.store(0, std::memory_order_relaxed);
    }
    if (grid->m_scans.fetch_add(1, std::memory_order_relaxed) + 1 < SCANS_BEFORE_GRID)
    {
        return ZV_NULL;
    }
    std::lock_guard<std::mutex> lock(grid->m_build);
    if (grid->m_builtAt.load(std::memory_order_relaxed) != m_changeCount)
    {
        if (!grid->build(*this))
        {
            // Tried again after as many scans more.
            grid->m_builtAt.store(~zvUint64(0), std::memory_order_relaxed);
            grid->m_scans.store(0, std::memory_order_relaxed);
            return ZV_NULL;
        }
        grid->m_builtAt.store(m_changeCount, std::memory_order_release);
    }
    return grid;
}

bool zvp3AxisSweep::gatherFromGrid(const QueryGrid& grid, int numBoxes, const int (*lowValue)[3],
                                   const int (*highValue)[3], __m128i limits, zvArray<int>& found) const
{
    constexpr int MAX_BOXES = 64;
    ZV_ASSERT(0x4a1c7e20, numBoxes <= MAX_BOXES, "Too many boxes for one grid gathering.");
    int c0[MAX_BOXES][3], c1[MAX_BOXES][3];
    int numCells = 0;
    for (int i = 0; i < numBoxes; i++)
    {
        int cells = 1;
        for (int a = 0; a < 3; a++)
        {
            if (highValue[i][a] <= 0)
            {
                cells = 0; // no minimum lies below it
            }
            c0[i][a] = grid.cellOf(a, lowValue[i][a]);
            c1[i][a] = grid.cellOf(a, highValue[i][a] - 1);
            cells *= c1[i][a] - c0[i][a] + 1;
        }
        if (cells == 0)
        {
            c1[i][2] = c0[i][2] - 1;
        }
        numCells += cells;
    }
    const int totalCells = grid.m_cellStart.getSize() - 1;
    if (numCells * 2 > totalCells + 8)
    {
        return false;
    }
    BitSet bits;
    if (!bits.reset(m_nodes.getSize()))
    {
        return false;
    }
    for (int i = 0; i < grid.m_wide.getSize(); i++)
    {
        bits.set(grid.m_wide[i]);
    }
    const zvUint16* const entries = grid.m_entries.begin();
    for (int i = 0; i < numBoxes; i++)
    {
        for (int z = c0[i][2]; z <= c1[i][2]; z++)
        {
            for (int y = c0[i][1]; y <= c1[i][1]; y++)
            {
                const int row = (z * grid.m_dims[1] + y) * grid.m_dims[0];
                for (int e = grid.m_cellStart[row + c0[i][0]], end = grid.m_cellStart[row + c1[i][0] + 1]; e < end; e++)
                {
                    bits.set(entries[e]);
                }
            }
        }
    }
    const zvpBpNode* const nodes = m_nodes.begin();
    const int numBefore = found.getSize();
    int numPushed = 0;
    for (int j = bits.nextSet(0); j >= 0; j = bits.nextSet(j + 1))
    {
        if (!missesLimits(invertedPositions(nodes[j]), limits))
        {
            found.pushBack(j);
            ++numPushed;
        }
    }
    // A refused growth dropped a node: the callers scan the nodes instead, as without the grid.
    if (found.getSize() != numBefore + numPushed)
    {
        found.setSize(numBefore);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Box queries

bool zvp3AxisSweep::collectCandidatesForValues(zvUint16 qMin, zvUint16 qMax, BitSet& bits) const
{
    if (!bits.reset(m_nodes.getSize()))
    {
        return false;
    }
    const zvpBpEndPoint* ep = m_axis[0].m_endPoints.begin();
    const int last = m_axis[0].m_endPoints.getSize() - 1;
    int p = 1;
    if (m_numMarkers > 0)
    {
        const int s = zvMin2(int(qMin >> (16 - m_log2NumMarkers)), m_numMarkers);
        if (s > 0)
        {
            const zvpBpMarker& marker = m_markers[s - 1];
            const zvpBpNode& mnode = m_nodes[marker.m_nodeIndex];
            bits.toggle(marker.m_nodeIndex);
            for (int i = 0; i < marker.m_overlappingObjects.getSize(); i++)
            {
                bits.toggle(marker.m_overlappingObjects[i]);
            }
            for (int q = mnode.min_x + 1; q < mnode.max_x; q++)
            {
                if (!ep[q].isMaxPoint())
                {
                    bits.clear(ep[q].m_nodeIndex);
                }
            }
            p = mnode.min_x + 1;
        }
    }
    if (p == 1 && qMin > ep[last >> 1].m_value)
    {
        // From the top: toggling every end point at or above qMin leaves set
        // exactly the nodes that contain qMin, as the walk from below does.
        int q = last - 1;
        for (; q > 0 && ep[q].m_value >= qMin; q--)
        {
            bits.toggle(ep[q].m_nodeIndex);
        }
        p = q + 1;
    }
    else
    {
        for (; p < last && ep[p].m_value < qMin; p++)
        {
            bits.toggle(ep[p].m_nodeIndex);
        }
    }
    for (; p < last && ep[p].m_value < qMax; p++)
    {
        if (!ep[p].isMaxPoint())
        {
            bits.toggle(ep[p].m_nodeIndex);
        }
    }
    return true;
}

namespace
{
    /// The nodes meeting a box on the grid, markers among them, by the walk along x that markers allow, in
    /// the order of their indices; false, with none reported, when the walk's bits are refused.
    template <typename Report>
    bool walkFromMarkers(const zvp3AxisSweep& sweep, const zvUint16 mn[3], const zvUint16 mx[3], Report&& report)
    {
        zvp3AxisSweep::BitSet bits;
        if (!sweep.collectCandidatesForValues(mn[0], mx[0], bits))
        {
            return false;
        }
        int lower[3], upper[3];
        for (int a = 1; a < 3; a++)
        {
            lower[a] = lowerBoundValue(sweep.m_axis[a].m_endPoints, mn[a]);
            upper[a] = lowerBoundValue(sweep.m_axis[a].m_endPoints, mx[a]) - 1;
        }
        const zvp3AxisSweep::zvpBpNode* nodes = sweep.m_nodes.begin();
        for (int j = bits.nextSet(0); j >= 0; j = bits.nextSet(j + 1))
        {
            const zvp3AxisSweep::zvpBpNode& node = nodes[j];
            if (node.min_y <= upper[1] && node.max_y >= lower[1] && node.min_z <= upper[2] && node.max_z >= lower[2])
            {
                report(j);
            }
        }
        return true;
    }
} // namespace

void zvp3AxisSweep::querySingle(const zvAabb& aabb, zvpBpQuerySingleType type, void* out) const
{
    if (!isGridSet(0xaf542fe6))
    {
        return;
    }
    if (!aabb.isValid())
    {
        ZV_ASSERT(0x4868f302, false,
                  "aabb.isValid()\nAABB at " << BoxText{aabb} << " was invalid. (Contains a NaN or min > max)");
    }
    zvUint16 mn[3], mx[3];
    quantize16(aabb, mn, mx);
    const zvpBpNode* nodes = m_nodes.begin();
    // The pushes are counted and the list's growth checked once, at the end: a refused growth drops a hit.
    int numPushed = 0;
    const int numBefore = type == QUERY_HANDLE_PAIRS ? static_cast<zvArray<zvpBroadPhaseHandlePair>*>(out)->getSize()
                          : type == QUERY_NODES      ? static_cast<zvArray<int>*>(out)->getSize()
                                                     : 0;
    const auto sayIfDropped = [&]
    {
        const int numAfter = type == QUERY_HANDLE_PAIRS ? static_cast<zvArray<zvpBroadPhaseHandlePair>*>(out)->getSize()
                             : type == QUERY_NODES      ? static_cast<zvArray<int>*>(out)->getSize()
                                                        : numPushed;
        if (numAfter != numBefore + numPushed)
        {
            // The callers' interface has no result: the report is all they get.
            ZV_WARN(0x5A17E1C3, "Out of memory querying the broadphase: some overlaps are not listed.");
        }
    };
    auto report = [&](int j)
    {
        const zvpBpNode& node = nodes[j];
        switch (type)
        {
        case QUERY_HANDLE_PAIRS:
            if (node.isNotMarker())
            {
                static_cast<zvArray<zvpBroadPhaseHandlePair>*>(out)->pushBack(
                    zvpBroadPhaseHandlePair(ZV_NULL, node.m_handle));
                ++numPushed;
            }
            break;
        case QUERY_NODES:
            static_cast<zvArray<int>*>(out)->pushBack(j);
            ++numPushed;
            break;
        case QUERY_COLLECTOR:
            if (node.isNotMarker())
            {
                static_cast<zvpBroadPhaseCastCollector*>(out)->addBroadPhaseHandle(node.m_handle, 0);
            }
            break;
        }
    };
    const int lowValue[3] = {mn[0], mn[1], mn[2]};
    const int highValue[3] = {mx[0], mx[1], mx[2]};
    if (m_numMarkers > 0 && walkFromMarkers(*this, mn, mx, report))
    {
        sayIfDropped();
        return;
    }
    // Without markers the x walk passes every end point below (or above) the box, so one pass over the nodes
    // (or the grid's cells, once built) costs no more and finds the same nodes in the same order; with markers
    // the pass is what is left when the walk's bits are refused.
    const __m128i limits = positionLimits(m_axis, lowValue, highValue);
    if (const QueryGrid* grid = m_numMarkers == 0 ? currentQueryGrid() : ZV_NULL)
    {
        zvInplaceArray<int, 256> found;
        if (gatherFromGrid(*grid, 1, &lowValue, &highValue, limits, found))
        {
            for (int k = 0; k < found.getSize(); k++)
            {
                report(found[k]);
            }
            sayIfDropped();
            return;
        }
    }
    scanNodes(m_nodes, limits, report);
    sayIfDropped();
}

void zvp3AxisSweep::querySingleAabb(const zvAabb& aabb, zvArray<zvpBroadPhaseHandlePair>& pairsOut) const
{
    markForRead();
    querySingle(aabb, QUERY_HANDLE_PAIRS, &pairsOut);
}

void zvp3AxisSweep::querySingleAabbWithCollector(const zvAabb& aabb, zvpBroadPhaseCastCollector* collector) const
{
    markForRead();
    querySingle(aabb, QUERY_COLLECTOR, collector);
}

void zvp3AxisSweep::queryObjectOverlaps(const zvpBroadPhaseHandle* object,
                                        zvArray<zvpBroadPhaseHandlePair>& pairsOut) const
{
    markForRead();
    if (!isValidHandle(object))
    {
        return;
    }
    const int id = int(object->m_id);
    const zvpBpNode& node = m_nodes[id];
    const int numBefore = pairsOut.getSize();
    int numPushed = 0;
    auto report = [&](int j)
    {
        const zvpBpNode& other = m_nodes[j];
        if (other.isNotMarker() && overlapsYZ(node, other))
        {
            pairsOut.pushBack(zvpBroadPhaseHandlePair(const_cast<zvpBroadPhaseHandle*>(object), other.m_handle));
            ++numPushed;
        }
    };
    BitSet bits;
    collectCandidates(id, m_axis[0].m_endPoints[node.min_x].m_value, node.min_x, node.max_x, bits);
    forEachCandidate(bits, m_nodes, id, node, report);
    if (pairsOut.getSize() != numBefore + numPushed)
    {
        ZV_WARN(0x5A17E1C3, "Out of memory querying the broadphase: some overlaps are not listed.");
    }
}

// ---------------------------------------------------------------------------
// AABB caches

void zvp3AxisSweep::buildCache(const int* nodeIndices, int numNodes, char* cacheOut) const
{
    const int headerBytes = 3 * int(sizeof(zvArray<zvpBpEndPoint>));
    const int capacity = 2 * numNodes + 2;
    zvpBpEndPoint* blocks = reinterpret_cast<zvpBpEndPoint*>(cacheOut + headerBytes);
    for (int a = 0; a < 3; a++)
    {
        zvpBpEndPoint* block = blocks + a * capacity;
        int n = 0;
        block[n++] = zvpBpEndPoint{0, 0};
        for (int i = 0; i < numNodes; i++)
        {
            const zvpBpNode& node = m_nodes[nodeIndices[i]];
            block[n++] = m_axis[a].m_endPoints[node.minPos(a)];
            block[n++] = m_axis[a].m_endPoints[node.maxPos(a)];
        }
        std::sort(block + 1, block + n, endPointLess);
        block[n++] = zvpBpEndPoint{0xFFFC, 0};
        new (cacheOut + a * int(sizeof(zvArray<zvpBpEndPoint>))) zvArray<zvpBpEndPoint>(block, n, capacity);
    }
}

void zvp3AxisSweep::calcAabbCacheForAabb(const zvAabb& aabb, char* aabbCacheOut) const
{
    markForRead();
    zvArray<int> found;
    found.reserve(m_nodes.getSize());
    querySingle(aabb, QUERY_NODES, &found);
    int numObjects = 0;
    for (int i = 0; i < found.getSize(); i++)
    {
        if (m_nodes[found[i]].isNotMarker())
        {
            found[numObjects++] = found[i];
        }
    }
    ZV_ASSERT(0x72dbfa0e, numObjects < m_nodes.getSize() - getNumMarkers(),
              "overlaps.getSize() < m_nodes.getSize() - getNumMarkers()");
    buildCache(found.begin(), numObjects, aabbCacheOut);
}

void zvp3AxisSweep::calcAabbCacheForCollidables(const zvArray<const zvpCollidable*>& collidables,
                                                char* aabbCacheOut) const
{
    markForRead();
    zvArray<int> nodes;
    nodes.reserve(collidables.getSize());
    for (int i = 0; i < collidables.getSize(); i++)
    {
        const zvpBroadPhaseHandle* handle = collidables[i]->getBroadPhaseHandle();
        if (isValidHandle(handle))
        {
            nodes.pushBack(int(handle->m_id));
        }
    }
    ZV_ASSERT(0x72dbfa0e, nodes.getSize() < m_nodes.getSize() - getNumMarkers(),
              "overlaps.getSize() < m_nodes.getSize() - getNumMarkers()");
    buildCache(nodes.begin(), nodes.getSize(), aabbCacheOut);
}

// Orders nodes along a space-filling curve through their grid centres, so that neighbours in the list
// are neighbours in space; ties keep node order.
void zvp3AxisSweep::sortNodesAlongCurve(zvArray<int>& nodes) const
{
    zvArray<zvUint64> keys;
    keys.setSize(nodes.getSize());
    // Refused its keys, the list keeps its order: the order only makes the groups of a batch compact.
    if (keys.getSize() != nodes.getSize())
    {
        return;
    }
    for (int i = 0; i < nodes.getSize(); i++)
    {
        const zvpBpNode& node = m_nodes[nodes[i]];
        zvUint32 code = 0;
        for (int a = 0; a < 3; a++)
        {
            const zvUint32 centre = (zvUint32(m_axis[a].m_endPoints[node.minPos(a)].m_value) +
                                     m_axis[a].m_endPoints[node.maxPos(a)].m_value) >>
                                    7;
            code |= spreadBits(centre) << a;
        }
        keys[i] = (zvUint64(code) << 32) | zvUint32(nodes[i]);
    }
    std::sort(keys.begin(), keys.end());
    for (int i = 0; i < nodes.getSize(); i++)
    {
        nodes[i] = int(keys[i] & 0xFFFFFFFFu);
    }
}

// The nodes a cast visits: those of the cache, or every object; false when the heap refused the list some.
static bool zvpCollectCastNodes(const zvArray<zvp3AxisSweep::zvpBpNode>& nodes, const char* cacheInfo,
                                zvArray<int>& out)
{
    int numPushed = 0;
    if (cacheInfo != ZV_NULL)
    {
        const zvArray<zvp3AxisSweep::zvpBpEndPoint>& xAxis =
            *reinterpret_cast<const zvArray<zvp3AxisSweep::zvpBpEndPoint>*>(cacheInfo);
        for (int i = 1; i < xAxis.getSize() - 1; i++)
        {
            const zvp3AxisSweep::zvpBpEndPoint& ep = xAxis[i];
            if (!ep.isMaxPoint() && ep.m_nodeIndex != 0 && ep.m_nodeIndex < nodes.getSize())
            {
                out.pushBack(ep.m_nodeIndex);
                ++numPushed;
            }
        }
        std::sort(out.begin(), out.end());
        return out.getSize() == numPushed;
    }
    out.reserve(nodes.getSize());
    for (int j = 1; j < nodes.getSize(); j++)
    {
        if (nodes[j].isNotMarker())
        {
            out.pushBack(j);
            ++numPushed;
        }
    }
    return out.getSize() == numPushed;
}

namespace
{
    void sayIfCastDropped(bool dropped)
    {
        if (dropped)
        {
            // The casts' interface has no result: the report is all the callers get.
            ZV_WARN(0x5A17E1C4, "Out of memory casting in the broadphase: some hits may be missing.");
        }
    }
} // namespace

// ---------------------------------------------------------------------------
// Casts
//
// Both casts work on the grid: a node's interval on an axis is [min, max] of
// its end-point values. Every node the cast reaches is entered at some ray
// parameter; nodes are reported in order of that parameter (nodes holding
// the start first, by index) until the collector's early-out fraction.

void zvp3AxisSweep::castRay(const zvpCastRayInput& input, zvpBroadPhaseCastCollector* collectorBase,
                            int collectorStriding) const
{
    markForRead();
    if (!input.m_from.isOk<3>())
    {
        ZV_ASSERT(0x46e24201, false, "zvp3AxisSweep::castRay has invalid 'from' vector.");
        return;
    }
    if (!isGridSet(0xaf542fe7) || input.m_numCasts <= 0 || input.m_toBase == ZV_NULL)
    {
        return;
    }

    zvArray<int> candidates;
    bool dropped = false;
    if (input.m_aabbCacheInfo != ZV_NULL)
    {
        dropped = !zvpCollectCastNodes(m_nodes, input.m_aabbCacheInfo, candidates);
    }

    zvVector4f worldMin, worldMax;
    getExtents(worldMin, worldMax);
    Floats wmin(worldMin), wmax(worldMax), from(input.m_from), lo(m_offsetLow), sc(m_scale);
    zvReal start[3];
    for (int a = 0; a < 3; a++)
    {
        start[a] = (from.v[a] + lo.v[a]) * sc.v[a];
    }

    // Grid intervals of the nodes a ray may reach. A single ray meets few nodes, so its arrays start on the
    // stack rather than in three heap blocks a ray.
    zvInplaceArray<NodeBox4, 16> boxes;
    int numBoxes = 0;
    auto gatherBoxes = [&](const zvArray<int>& nodes)
    {
        boxes.clear();
        boxes.reserve((nodes.getSize() + 3) / 4);
        numBoxes = 0;
        for (int c = 0; c < nodes.getSize(); c++)
        {
            const zvpBpNode& node = m_nodes[nodes[c]];
            if (!node.isNotMarker())
            {
                continue;
            }
            if ((numBoxes & 3) == 0)
            {
                boxes.pushBack(NodeBox4());
                if (boxes.getSize() * 4 == numBoxes)
                {
                    dropped = true;
                    return; // out of memory: test what was gathered
                }
            }
            NodeBox4& b = boxes.back();
            const int lane = numBoxes++ & 3;
            for (int a = 0; a < 3; a++)
            {
                b.m_min[a][lane] = zvReal(m_axis[a].m_endPoints[node.minPos(a)].m_value);
                b.m_max[a][lane] = zvReal(m_axis[a].m_endPoints[node.maxPos(a)].m_value);
            }
            b.m_node[lane] = nodes[c];
        }
    };
    // A batch shares the boxes, gathered in space-filling-curve order so that every run of
    // BOXES_PER_GROUP boxes is compact, with one bounding box per run: a ray tests a run's boxes only
    // when it meets the run's bounds. The bounds come from the same grid values through the same
    // monotonic arithmetic, so no box a ray meets is ever skipped.
    const bool shared = input.m_aabbCacheInfo != ZV_NULL || input.m_numCasts >= 8;
    zvArray<NodeBox4> groups;
    if (shared)
    {
        if (input.m_aabbCacheInfo == ZV_NULL)
        {
            dropped = !zvpCollectCastNodes(m_nodes, ZV_NULL, candidates);
        }
        sortNodesAlongCurve(candidates);
        gatherBoxes(candidates);
        boundGroups(boxes, numBoxes, groups);
    }

    zvInplaceArray<CastHit, 64> hits;
    zvInplaceArray<int, 256> near;
    for (int r = 0; r < input.m_numCasts; r++)
    {
        const zvVector4f& toVec = *reinterpret_cast<const zvVector4f*>(reinterpret_cast<const char*>(input.m_toBase) +
                                                                       zvLong(r) * input.m_toStriding);
        zvpBroadPhaseCastCollector* collector = reinterpret_cast<zvpBroadPhaseCastCollector*>(
            reinterpret_cast<char*>(collectorBase) + zvLong(r) * collectorStriding);
        if (!toVec.isOk<3>())
        {
            ZV_ASSERT(0x72865bd8, false, "zvp3AxisSweep::castRay has invalid 'to' vector.");
            continue;
        }
        Floats to(toVec);
        bool outside = false;
        for (int a = 0; a < 3; a++)
        {
            outside |= to.v[a] < wmin.v[a] - 1.0e-5f || to.v[a] > wmax.v[a] + 1.0e-5f;
        }
        if (outside && isWarningEnabled(0x38f1276d))
        {
            ZV_WARN(0x38f1276d, "Raycast target is outside the broadphase. False misses may be reported for objects "
                                "that are outside the broadphase.");
            disableWarning(0x38f1276d);
        }

        zvReal dir[3], inv[3];
        bool parallel[3];
        for (int a = 0; a < 3; a++)
        {
            const zvReal end = (to.v[a] + lo.v[a]) * sc.v[a];
            dir[a] = end - start[a];
            parallel[a] = isParallel(dir[a], start[a], end);
            inv[a] = parallel[a] ? 0.0f : 1.0f / dir[a];
        }

        // A few rays visit only the nodes meeting their bounding box; a
        // batch tests the boxes gathered once for all its rays.
        if (!shared)
        {
            zvAabb bounds;
            bounds.m_min.setMin(input.m_from, toVec);
            bounds.m_max.setMax(input.m_from, toVec);
            near.clear();
            bool walked = false;
            if (m_numMarkers > 0)
            {
                // The box query's walk, its refused pushes counted as the cast's loss; refused its bits, the
                // scan below finds the same nodes, as the box query's does.
                zvUint16 mn[3], mx[3];
                quantize16(bounds, mn, mx);
                int numNear = 0;
                walked = walkFromMarkers(*this, mn, mx,
                                         [&](int j)
                                         {
                                             near.pushBack(j);
                                             ++numNear;
                                         });
                dropped |= walked && near.getSize() != numNear;
            }
            if (!walked)
            {
                // The nodes meeting the ray's box, as querySingle finds them; a long slanted ray also cuts
                // them down to those meeting the box of one of its pieces, grown by two cells to hold
                // every node the slab test below can reach whatever its rounding.
                zvUint16 mn[3], mx[3];
                quantize16(bounds, mn, mx);
                const int lowValue[3] = {mn[0], mn[1], mn[2]};
                const int highValue[3] = {mx[0], mx[1], mx[2]};
                const __m128i rayLimits = positionLimits(m_axis, lowValue, highValue);
                const QueryGrid* const grid = currentQueryGrid();
                int numLong = 0;
                zvReal cellsCrossed = 0.0f;
                for (int a = 0; a < 3; a++)
                {
                    const zvReal cell = grid != ZV_NULL ? zvReal(1 << grid->m_shift[a]) : LONG_RAY_CELLS;
                    const zvReal crossed = std::fabs(dir[a]) / cell;
                    numLong += crossed > 1.0f ? 1 : 0;
                    cellsCrossed = zvMax2(cellsCrossed, crossed);
                }
                const int numPieces = numLong < 2       ? 1
                                      : grid != ZV_NULL ? zvMin2(int(cellsCrossed) + 1, MAX_RAY_PIECES)
                                                        : RAY_PIECES;
                int pieceLow[MAX_RAY_PIECES][3], pieceHigh[MAX_RAY_PIECES][3];
                for (int i = 0; i < numPieces && numPieces > 1; i++)
                {
                    for (int a = 0; a < 3; a++)
                    {
                        const zvReal p0 = start[a] + dir[a] * (zvReal(i) / zvReal(numPieces));
                        const zvReal p1 = start[a] + dir[a] * (zvReal(i + 1) / zvReal(numPieces));
                        pieceLow[i][a] = int(zvMax2(std::floor(zvMin2(p0, p1)) - 2.0f, 0.0f));
                        pieceHigh[i][a] = int(zvMin2(std::ceil(zvMax2(p0, p1)) + 2.0f, 65535.0f)) + 1;
                    }
                }
                // The grid's cells of the ray's box, or of each piece's part of it for a long ray, all in one
                // gathering; a scan keeps what the piece test below keeps of it.
                bool gathered = false;
                if (grid != ZV_NULL)
                {
                    if (numPieces == 1)
                    {
                        gathered = gatherFromGrid(*grid, 1, &lowValue, &highValue, rayLimits, near);
                    }
                    else
                    {
                        int partLow[MAX_RAY_PIECES][3], partHigh[MAX_RAY_PIECES][3];
                        for (int i = 0; i < numPieces; i++)
                        {
                            for (int a = 0; a < 3; a++)
                            {
                                partLow[i][a] = zvMax2(pieceLow[i][a], lowValue[a]);
                                partHigh[i][a] = zvMin2(pieceHigh[i][a], highValue[a]);
                            }
                        }
                        gathered = gatherFromGrid(*grid, numPieces, partLow, partHigh, rayLimits, near);
                    }
                }
                if (!gathered)
                {
                    int numNear = 0;
                    scanNodes(m_nodes, rayLimits,
                              [&](int j)
                              {
                                  near.pushBack(j);
                                  ++numNear;
                              });
                    dropped |= near.getSize() != numNear;
                }
                if (!gathered && numPieces > 1)
                {
                    __m128i pieces[MAX_RAY_PIECES];
                    for (int i = 0; i < numPieces; i++)
                    {
                        pieces[i] = positionLimits(m_axis, pieceLow[i], pieceHigh[i]);
                    }
                    const zvpBpNode* const nodes = m_nodes.begin();
                    int* const found = near.begin();
                    const int numFound = near.getSize();
                    int kept = 0;
                    for (int k = 0; k < numFound; k++)
                    {
                        const int j = found[k];
                        const __m128i positions = invertedPositions(nodes[j]);
                        bool miss = true;
                        for (int i = 0; i < numPieces; i++)
                        {
                            miss &= missesLimits(positions, pieces[i]);
                        }
                        found[kept] = j;
                        kept += miss ? 0 : 1;
                    }
                    near.setSize(kept);
                }
            }
            gatherBoxes(near);
        }
        hits.clear();
        // A ray hits each box once at most: with this room no push below grows the list. Refused it, the
        // pushes may still find room, so only a push that did not is a loss.
        hits.reserve(numBoxes);
        int numHits = 0;
        const NodeBox4* nb = boxes.begin();
        if (!parallel[0] && !parallel[1] && !parallel[2])
        {
            // Branch-free slabs, four boxes at a time. _mm_min_ps(y, x) is
            // zvMin2(x, y) bit for bit (and so for max), zeros and all.
            __m128 s4[3], inv4[3];
            for (int a = 0; a < 3; a++)
            {
                s4[a] = _mm_set1_ps(start[a]);
                inv4[a] = _mm_set1_ps(inv[a]);
            }
            // Lanes of four boxes that the ray meets, with their entry parameters.
            auto slabs = [&](const NodeBox4& b, int valid, __m128& tEnter)
            {
                tEnter = _mm_setzero_ps();
                __m128 tExit = _mm_set1_ps(1.0f);
                for (int a = 0; a < 3; a++)
                {
                    const __m128 t0 = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(b.m_min[a]), s4[a]), inv4[a]);
                    const __m128 t1 = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(b.m_max[a]), s4[a]), inv4[a]);
                    tEnter = _mm_max_ps(_mm_min_ps(t1, t0), tEnter);
                    tExit = _mm_min_ps(_mm_max_ps(t1, t0), tExit);
                }
                return _mm_movemask_ps(_mm_cmple_ps(tEnter, tExit)) & (valid >= 4 ? 0xF : (1 << valid) - 1);
            };
            auto testBoxes = [&](int first, int end)
            {
                for (int c = first; c < end; c += 4)
                {
                    const NodeBox4& b = nb[c >> 2];
                    __m128 tEnter;
                    if (const int mask = slabs(b, end - c, tEnter))
                    {
                        alignas(16) zvReal enter[4];
                        _mm_store_ps(enter, tEnter);
                        for (int lane = 0; lane < 4; lane++)
                        {
                            if (mask & (1 << lane))
                            {
                                hits.pushBack(CastHit{enter[lane], b.m_node[lane]});
                                ++numHits;
                            }
                        }
                    }
                }
            };
            const int numGroups = groups.isEmpty() ? 0 : (numBoxes + BOXES_PER_GROUP - 1) / BOXES_PER_GROUP;
            if (groups.isEmpty())
            {
                testBoxes(0, numBoxes);
            }
            for (int g = 0; g < numGroups; g += 4)
            {
                __m128 unused;
                const int mask = slabs(groups[g >> 2], numGroups - g, unused);
                for (int lane = 0; lane < 4; lane++)
                {
                    if (mask & (1 << lane))
                    {
                        const int first = (g + lane) * BOXES_PER_GROUP;
                        testBoxes(first, zvMin2(first + BOXES_PER_GROUP, numBoxes));
                    }
                }
            }
        }
        for (int c = 0; c < numBoxes && (parallel[0] || parallel[1] || parallel[2]); c++)
        {
            const NodeBox4& b = nb[c >> 2];
            const int lane = c & 3;
            zvReal tEnter = 0.0f, tExit = 1.0f;
            bool miss = false;
            for (int a = 0; a < 3 && !miss; a++)
            {
                const zvReal nmin = b.m_min[a][lane];
                const zvReal nmax = b.m_max[a][lane];
                if (parallel[a])
                {
                    miss = start[a] < nmin || start[a] > nmax;
                    continue;
                }
                zvReal t0 = (nmin - start[a]) * inv[a];
                zvReal t1 = (nmax - start[a]) * inv[a];
                if (t0 > t1)
                {
                    std::swap(t0, t1);
                }
                tEnter = zvMax2(tEnter, t0);
                tExit = zvMin2(tExit, t1);
                miss = tEnter > tExit;
            }
            if (!miss)
            {
                hits.pushBack(CastHit{tEnter, b.m_node[lane]});
                ++numHits;
            }
        }
        dropped |= hits.getSize() != numHits;
        std::sort(hits.begin(), hits.end());
        zvReal fraction = 1.0f;
        for (int h = 0; h < hits.getSize() && hits[h].m_t <= fraction; h++)
        {
            fraction = zvMin2(fraction, collector->addBroadPhaseHandle(m_nodes[hits[h].m_node].m_handle, r));
        }
    }
    sayIfCastDropped(dropped);
}

void zvp3AxisSweep::castAabb(const zvpCastAabbInput& input, zvpBroadPhaseCastCollector& collector) const
{
    markForRead();
    if (!isGridSet(0xaf542fe8))
    {
        return;
    }
    zvAabb startBox, endBox;
    startBox.m_min.setSub(input.m_from, input.m_halfExtents);
    startBox.m_max.setAdd(input.m_from, input.m_halfExtents);
    endBox.m_min.setSub(input.m_to, input.m_halfExtents);
    endBox.m_max.setAdd(input.m_to, input.m_halfExtents);
    if (!startBox.isValid() || !endBox.m_min.isOk<3>() || !endBox.m_max.isOk<3>())
    {
        ZV_ASSERT(0x4868f302, false,
                  "aabb.isValid()\nAABB at " << BoxText{startBox} << " was invalid. (Contains a NaN or min > max)");
        return;
    }
    {
        const bool inside = m_aabb.m_min.less(startBox.m_min).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
                            startBox.m_max.less(m_aabb.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
                            m_aabb.m_min.less(endBox.m_min).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
                            endBox.m_max.less(m_aabb.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
        if (!inside && isWarningEnabled(0xad367291))
        {
            ZV_WARN(0xad367291, "Linear cast is partially outside of broadphase. False misses may be reported for "
                                "objects that are outside the broadphase.");
            disableWarning(0xad367291);
        }
    }

    // The start box on the grid exactly as a box query puts it, so that a
    // cast of length 0 reports what the box query reports.
    zvUint16 qmn[3], qmx[3];
    quantize16(startBox, qmn, qmx);
    Floats from(input.m_from), to(input.m_to), lo(m_offsetLow), sc(m_scale);
    zvReal dir[3], inv[3];
    bool parallel[3];
    for (int a = 0; a < 3; a++)
    {
        const zvReal s = (from.v[a] + lo.v[a]) * sc.v[a];
        const zvReal e = (to.v[a] + lo.v[a]) * sc.v[a];
        dir[a] = e - s;
        parallel[a] = isParallel(dir[a], s, e);
        inv[a] = parallel[a] ? 0.0f : 1.0f / dir[a];
    }

    zvArray<int> candidates;
    bool dropped = !zvpCollectCastNodes(m_nodes, input.m_aabbCacheInfo, candidates);
    zvArray<CastHit> hits;
    // Each candidate is hit once at most: with this room no push below grows the list. Refused it, only a
    // push that found no room is a loss.
    hits.reserve(candidates.getSize());
    int numHits = 0;
    for (int c = 0; c < candidates.getSize(); c++)
    {
        const zvpBpNode& node = m_nodes[candidates[c]];
        zvReal tEnter = 0.0f, tExit = 1.0f;
        bool miss = false;
        for (int a = 0; a < 3 && !miss; a++)
        {
            const zvReal nmin = zvReal(m_axis[a].m_endPoints[node.minPos(a)].m_value);
            const zvReal nmax = zvReal(m_axis[a].m_endPoints[node.maxPos(a)].m_value);
            const zvReal bmin = zvReal(qmn[a]);
            const zvReal bmax = zvReal(qmx[a]);
            if (parallel[a])
            {
                miss = bmin > nmax || nmin > bmax;
                continue;
            }
            zvReal t0 = (nmin - bmax) * inv[a];
            zvReal t1 = (nmax - bmin) * inv[a];
            if (t0 > t1)
            {
                std::swap(t0, t1);
            }
            tEnter = zvMax2(tEnter, t0);
            tExit = zvMin2(tExit, t1);
            miss = tEnter > tExit;
        }
        if (!miss)
        {
            hits.pushBack(CastHit{tEnter, candidates[c]});
            ++numHits;
        }
    }
    dropped |= hits.getSize() != numHits;
    std::sort(hits.begin(), hits.end());
    zvReal fraction = 1.0f;
    for (int h = 0; h < hits.getSize() && hits[h].m_t <= fraction; h++)
    {
        fraction = zvMin2(fraction, collector.addBroadPhaseHandle(m_nodes[hits[h].m_node].m_handle, 0));
    }
    sayIfCastDropped(dropped);
}

// ---------------------------------------------------------------------------
// Shifting

void zvp3AxisSweep::shiftAllObjects(const zvVector4f& shiftDistance, zvVector4f& effectiveShiftDistanceOut,
                                    zvArray<zvpBroadPhaseHandlePair>& newCollisionPairs)
{
    markForWrite();
    const ChangeScope change(*this);
    effectiveShiftDistanceOut.setZero();
    if (m_numMarkers > 0)
    {
        ZV_ASSERT(0xf0160403, false, "You cannot use this function when markers are enabled");
        return;
    }
    if (!isGridSet(0xaf542fe9))
    {
        return;
    }
    Floats shift(shiftDistance), sc(m_scale);
    zvReal effective[3];
    zvInt64 step[3];
    for (int a = 0; a < 3; a++)
    {
        // An even number of cells keeps the parities; rounded towards zero.
        const zvInt64 cells = zvInt64(shift.v[a] * sc.v[a]);
        step[a] = cells >= 0 ? (cells & ~zvInt64(1)) : -((-cells) & ~zvInt64(1));
        effective[a] = zvReal(step[a]) / sc.v[a];
    }
    // Boxes clamped at the grid's edges may come out of order and overlap. Only then are pairs listed, and
    // the sweep is kept as it was until they all are: refused their room, nothing moves.
    bool reorders = false;
    for (int a = 0; a < 3 && !reorders; a++)
    {
        const zvArray<zvpBpEndPoint>& arr = m_axis[a].m_endPoints;
        for (int i = 2; i < arr.getSize() - 1 && step[a] != 0 && !reorders; i++)
        {
            const zvpBpEndPoint p{shiftedValue(arr[i - 1].m_value, step[a]), arr[i - 1].m_nodeIndex};
            const zvpBpEndPoint q{shiftedValue(arr[i].m_value, step[a]), arr[i].m_nodeIndex};
            reorders = endPointLess(q, p);
        }
    }
    zvArray<zvpBpNode> keptNodes;
    zvArray<zvpBpEndPoint> keptPoints[3];
    if (reorders)
    {
        bool room = keptNodes.reserveExactly(m_nodes.getSize()) == ZV_SUCCESS;
        for (int a = 0; a < 3 && room; a++)
        {
            room = keptPoints[a].reserveExactly(m_axis[a].m_endPoints.getSize()) == ZV_SUCCESS;
        }
        if (!room)
        {
            ZV_WARN(0x5A17E02C, "Out of memory shifting the broadphase: nothing moves.");
            return;
        }
        keptNodes.append(m_nodes.begin(), m_nodes.getSize());
        for (int a = 0; a < 3; a++)
        {
            keptPoints[a].append(m_axis[a].m_endPoints.begin(), m_axis[a].m_endPoints.getSize());
        }
    }
    for (int a = 0; a < 3; a++)
    {
        if (step[a] == 0)
        {
            continue;
        }
        zvArray<zvpBpEndPoint>& arr = m_axis[a].m_endPoints;
        for (int i = 1; i < arr.getSize() - 1; i++)
        {
            arr[i].m_value = shiftedValue(arr[i].m_value, step[a]);
        }
    }
    if (reorders)
    {
        const int numListed = newCollisionPairs.getSize();
        zvArray<zvpBroadPhaseHandlePair> removed;
        bool listed = true;
        for (int a = 0; a < 3; a++)
        {
            listed &= resortAxis(a, &newCollisionPairs, &removed);
        }
        ZV_ASSERT(0xf0234354, removed.getSize() == 0, "Found deleted pairs in shift broadphase.");
        if (!listed)
        {
            m_nodes.swap(keptNodes);
            for (int a = 0; a < 3; a++)
            {
                m_axis[a].m_endPoints.swap(keptPoints[a]);
            }
            newCollisionPairs.setSize(numListed);
            ZV_WARN(0x5A17E02C, "Out of memory shifting the broadphase: nothing moves.");
            return;
        }
    }
    effectiveShiftDistanceOut.set(effective[0], effective[1], effective[2], 0.0f);
}

void zvp3AxisSweep::shiftBroadPhase(const zvVector4f& shiftDistance, zvVector4f& effectiveShiftDistanceOut,
                                    zvArray<zvpBroadPhaseHandlePair>& newCollisionPairs)
{
    if (!isGridSet(0xaf542fea))
    {
        effectiveShiftDistanceOut.setZero();
        return;
    }
    zvVector4f negShift;
    negShift.setNeg<4>(shiftDistance);
    zvVector4f s;
    shiftAllObjects(negShift, s, newCollisionPairs);

    Floats sv(s), lo(m_offsetLow), sc(m_scale), lo32(m_offsetLow32bit), sc32(m_scale32bit);
    zvReal nlo[3], nhi[3], nlo32[3], nhi32[3];
    for (int a = 0; a < 3; a++)
    {
        nlo[a] = lo.v[a] + sv.v[a];
        nhi[a] = nlo[a] + refinedReciprocal(sc.v[a]);
        nlo32[a] = lo32.v[a] + sv.v[a];
        nhi32[a] = nlo32[a] + refinedReciprocal(sc32.v[a]);
    }
    m_offsetLow.set(nlo[0], nlo[1], nlo[2], 0.0f);
    m_offsetHigh.set(nhi[0], nhi[1], nhi[2], 0.0f);
    m_offsetLow32bit.set(nlo32[0], nlo32[1], nlo32[2], 0.0f);
    m_offsetHigh32bit.set(nhi32[0], nhi32[1], nhi32[2], 0.0f);
    effectiveShiftDistanceOut.setNeg<4>(s);
}

// ---------------------------------------------------------------------------
// Defragmentation

void zvp3AxisSweep::defragment()
{
    markForWrite();
    const ChangeScope change(*this);
    const int numNodes = m_nodes.getSize();
    if (numNodes <= 2)
    {
        return;
    }
    // Renumbering is only for locality: refused its room, the sweep keeps its numbers.
    zvArray<zvUint32> order;
    zvArray<zvUint16> newIndex;
    zvArray<zvpBpNode> copy;
    if (order.reserveExactly(numNodes - 1) != ZV_SUCCESS || newIndex.reserveExactly(numNodes) != ZV_SUCCESS ||
        copy.reserveExactly(numNodes) != ZV_SUCCESS)
    {
        ZV_WARN(0x5A17E02D, "Out of memory defragmenting the broadphase: the objects keep their ids.");
        return;
    }
    order.setSizeUnchecked(numNodes - 1);
    newIndex.setSizeUnchecked(numNodes);
    copy.setSizeUnchecked(numNodes);
    for (int j = 1; j < numNodes; j++)
    {
        order[j - 1] = (zvUint32(m_nodes[j].min_x) << 16) | zvUint32(j);
    }
    std::sort(order.begin(), order.end());

    newIndex[0] = 0;
    copy[0] = m_nodes[0];
    for (int i = 1; i < numNodes; i++)
    {
        const int old = int(order[i - 1] & 0xFFFF);
        newIndex[old] = zvUint16(i);
        copy[i] = m_nodes[old];
    }
    for (int i = 1; i < numNodes; i++)
    {
        zvpBpNode& node = copy[i];
        if (node.isNotMarker())
        {
            node.m_handle->m_id = zvUint32(i);
        }
        else
        {
            node.getMarker(m_markers).m_nodeIndex = zvUint16(i);
        }
    }
    m_nodes.swap(copy);
    for (int m = 0; m < m_numMarkers; m++)
    {
        zvArray<zvUint16>& list = m_markers[m].m_overlappingObjects;
        for (int k = 0; k < list.getSize(); k++)
        {
            list[k] = newIndex[list[k]];
        }
    }
    for (int a = 0; a < 3; a++)
    {
        zvArray<zvpBpEndPoint>& arr = m_axis[a].m_endPoints;
        for (int i = 0; i < arr.getSize(); i++)
        {
            arr[i].m_nodeIndex = newIndex[arr[i].m_nodeIndex];
        }
        // Only ties move, and tied values are of one kind (minima even, maxima odd): no overlap begins or
        // ends, so no marker's list asks for room.
        resortAxis(a, ZV_NULL, ZV_NULL);
    }
}
