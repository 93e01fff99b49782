/*
 * Builds a binary tree over primitive records by recursive cutting: buildTree sizes and sets up
 * one temporary block, build handles one slice of records per call, sweep scores candidate cuts
 * along a direction, and distribute rearranges the slice into two child slices. Nodes come from
 * two bitmap free lists over the caller's scratch arrays; the assembler receives the splitter
 * itself and can hand nodes back through releaseNode. Within a node the order is fixed: project
 * the records on a direction, sort them by minimum, sweep, and project again on the chosen
 * direction if another was swept last, because sweep and distribute both read m_extent from the
 * records.
 */
#include <Rigidsim/Internal/Collide/Tazu/Builder/Splitter/zvpTazuDefaultSplitter.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Splitter/zvpTazuCostFunction.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Splitter/zvpTazuKeySort.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Mediator/zvpTazuMediator.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Assembler/zvpTazuAssembler.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <cstring>
#include <xmmintrin.h>

template <typename Record>
void zvpTazuDefaultSplitter::zvpFreeList<Record>::init(Record* records, int numRecords, zvUint64* bits)
{
    m_records = records;
    m_bits = bits;
    m_numRecords = zvMax2(numRecords, 0);
    m_firstWord = 0;
    m_count = zvUint32(m_numRecords);
    const int words = numWords(int(m_numRecords));
    for (int i = 0; i < words; ++i)
        m_bits[i] = ~zvUint64(0);
    // The last word gets bits only for records that exist, so pop cannot hand out one past the
    // end: 70 records use two words, and the second becomes (1 << 6) - 1, six set bits. A multiple
    // of 64 fills its last word and needs no trimming.
    if (m_numRecords & 63)
        m_bits[words - 1] = (zvUint64(1) << (m_numRecords & 63)) - 1;
}

template <typename Record> void zvpTazuDefaultSplitter::zvpFreeList<Record>::push(Record* n)
{
    // Unsigned, so that an address below the records gives an index beyond them.
    const zvUint64 i = (zvUint64(reinterpret_cast<zvUlong>(n)) - zvUint64(reinterpret_cast<zvUlong>(m_records))) /
                       sizeof(Record);
    const zvUint64 bit = zvUint64(1) << (i & 63);
    // The division rounds a pointer into the middle of a record down to a valid index, so
    // m_records + i is compared with n as well. The range test comes first, which keeps the bit
    // lookup inside the array.
    if (i >= zvUint64(m_numRecords) || m_records + i != n || (m_bits[i >> 6] & bit))
    {
        ZV_ASSERT(0x7A5C7D73, false, "A node record released twice or not taken from this list");
        return;
    }
    m_bits[i >> 6] |= bit;
    // pop starts its search at m_firstWord, so a release below it has to pull it back or the
    // record would not be found again.
    m_firstWord = zvMin2(m_firstWord, zvInt64(i >> 6));
    ++m_count;
}

template <typename Record> Record* zvpTazuDefaultSplitter::zvpFreeList<Record>::pop()
{
    if (m_count == 0)
    {
        ZV_ASSERT(0x7A5C7D70, false, "m_elems");
        return ZV_NULL;
    }
    // This needs no end test: m_count is above zero, so a set bit exists, and none lies below
    // m_firstWord.
    while (m_bits[m_firstWord] == 0)
        ++m_firstWord;
    zvUint64& word = m_bits[m_firstWord];
    Record* const base = m_records + m_firstWord * 64;
    Record* n = base + std::countr_zero(word);
    // Clears the lowest set bit, the one countr_zero just found: 0b10100 gives record 2 and leaves
    // 0b10000.
    word &= word - 1;
    // Released records come back cold: the next one is asked for now, while
    // this one's node is built.
    if (word)
        _mm_prefetch(reinterpret_cast<const char*>(base + std::countr_zero(word)), _MM_HINT_T0);
    --m_count;
    n->m_parent = ZV_NULL;
    return n;
}

// The member bodies are in this source file, so both record types are instantiated here for other
// users of the header.
template struct zvpTazuDefaultSplitter::zvpFreeList<zvpTazuTreeInternalNode>;
template struct zvpTazuDefaultSplitter::zvpFreeList<zvpTazuTreeTerminal>;

zvpTazuDefaultSplitter::zvpTazuDefaultSplitter()
    : m_costFunction(ZV_NULL), m_assembler(ZV_NULL), m_mediator(ZV_NULL), m_rootNode(ZV_NULL), m_numPlaneDirections(0),
      m_planeDirections(ZV_NULL), m_balanceDepthLimit(0), m_outOfNodes(false)
{
}

void zvpTazuDefaultSplitter::releaseNode(zvpTazuTreeNode* node)
{
    if (!node)
        return;
    // The flag alone picks the list, so build sets it right after taking a node and it must still
    // be right at release.
    if (node->m_isTerminal)
        m_freeTerminals.push(static_cast<zvpTazuTreeTerminal*>(node));
    else
        m_freeNodes.push(static_cast<zvpTazuTreeInternalNode*>(node));
}

zvReal zvpTazuDefaultSplitter::calcAxisPenalty(zvReal E, zvReal e)
{
    // With E above zero and e between 0 and E the result runs from 0 for equal lengths to 16 for a
    // flat axis; E = 8 and e = 4 give 0.5^3 * 16 = 2. The negated test also turns away a NaN.
    if (!(E > 0.0f))
        return 0.0f;
    const zvReal r = (E - e) / E;
    return r * r * r * 16.0f;
}

void zvpTazuDefaultSplitter::sortByMinimum(zvpTazuCompilerPrimitive* p, int n)
{
    zvpTazuSortRecords(p, n);
}

zvpTazuDefaultSplitter::zvpTazuBuildPlan zvpTazuDefaultSplitter::plan(const zvpTazuSplitParams& params,
                                                                       int numPrimitives)
{
    zvpTazuBuildPlan p;
    const zvInt64 splits = zvMax2(params.m_maxTotalPrimitiveSplits, 0);
    // A binary tree with one terminal per record has one internal node fewer than terminals, and
    // splits add at most their budget in records, so this count suffices for either kind.
    // Interleaved building works with a fixed pool instead and refills it by having the assembler
    // run during the build.
    p.m_numNodes = params.m_interleavedBuilding ? 4096 : zvInt64(zvMax2(numPrimitives, 0)) + splits;
    // A node's sweep keeps at most one maximum more than the splits it may make, and inserts one more
    // before it trims; no node may make more splits than the whole build.
    p.m_listSize = zvMin2(zvInt64(zvMax2(params.m_maxPrimitiveSplitsPerNode, 0)), splits) + 2;
    // The extra element holds the sentinel in front of the list, and rounding up to 8 keeps the
    // 64-bit words behind it aligned. With a 4-byte zvReal, 1000 primitives, 100 splits in total
    // and 50 per node: the list size is 52, the maxima take 53 * 4 = 212 bytes padded to 216, each
    // list has 18 words, and the block is 216 + 2 * 18 * 8 = 504 bytes.
    p.m_maximaBytes = ((p.m_listSize + 1) * zvInt64(sizeof(zvReal)) + 7) & ~zvInt64(7);
    p.m_wordsPerList = (p.m_numNodes + 63) / 64;
    p.m_blockBytes = p.m_maximaBytes + 2 * p.m_wordsPerList * zvInt64(sizeof(zvUint64));
    return p;
}

zvpTazuTreeNode* zvpTazuDefaultSplitter::buildTree(zvpTazuMediator* mediator, zvpTazuCostFunction* costFunction,
                                                   zvpTazuAssembler* assembler, const zvpTazuSplitParams& params,
                                                   const zvpTazuScratchArea& scratch)
{
    m_mediator = mediator;
    m_costFunction = costFunction;
    m_assembler = assembler;
    m_compileParams = params;
    m_rootNode = ZV_NULL;
    m_outOfNodes = false;

    const int n = mediator->getNumPrimitives();
    // A negative budget splits nothing: as a slice's budget it would place the right records before the
    // left ones' end.
    zvpTazuPrimitiveArray root = {scratch.m_primitives, n, zvMax2(params.m_maxTotalPrimitiveSplits, 0)};
    // Ends as the number of bits in n, roughly the depth of a balanced tree: 1000 primitives give
    // 10.
    m_balanceDepthLimit = 0;
    for (unsigned v = unsigned(zvMax2(n, 0)); v; v >>= 1)
        ++m_balanceDepthLimit;

    const zvpTazuBuildPlan plan = zvpTazuDefaultSplitter::plan(params, n);
    // The clamps only keep the conversions defined. When one of them takes effect, plan.fits() is
    // false and no block is requested, so a clamped size is not used to lay out memory.
    const int M = int(zvMin2(plan.m_numNodes, zvInt64(ZV_INT32_MAX)));
    const int maximaBytes = int(zvMin2(plan.m_maximaBytes, zvInt64(ZV_INT32_MAX)));
    const int wordsPerList = int(zvMin2(plan.m_wordsPerList, zvInt64(ZV_INT32_MAX)));
    const int blockBytes = int(zvMin2(plan.m_blockBytes, zvInt64(ZV_INT32_MAX)));
    m_numPlaneDirections = assembler->getNumSplittingPlaneDirections();
    m_planeDirections = assembler->getSplittingPlaneDirections();

    // One block: the sweep's list of maxima, then the free lists' bits. One no int can size is not asked for.
    zvMemoryAllocator& temp = zvMemoryRouter::getInstance().temp();
    zvReal* maximaBlock = plan.fits() ? static_cast<zvReal*>(temp.allocateBlock(blockBytes)) : ZV_NULL;
    m_freeNodes = zvpFreeList<zvpTazuTreeInternalNode>();
    m_freeTerminals = zvpFreeList<zvpTazuTreeTerminal>();
    if (!maximaBlock)
    {
        // The sweep cannot run without its list.
        ZV_WARN(0x7A5C7D72, "The TAZU tree could not be built: out of temporary memory");
        m_maxList = zvpTazuMaxList();
        m_mediator = ZV_NULL;
        m_costFunction = ZV_NULL;
        m_assembler = ZV_NULL;
        return ZV_NULL;
    }
    zvUint64* bits = reinterpret_cast<zvUint64*>(reinterpret_cast<char*>(maximaBlock) + maximaBytes);
    m_freeNodes.init(scratch.m_nodes, M, bits);
    m_freeTerminals.init(scratch.m_terminals, M, bits + wordsPerList);
    maximaBlock[0] = std::numeric_limits<zvReal>::infinity();
    m_maxList.m_maxima = maximaBlock + 1;
    m_maxList.m_sizeOfArray = plan.m_listSize;
    m_maxList.clear();

    // The root must be dropped when a list ran dry, but the assembler is still called below, then
    // with a null root.
    zvpTazuTreeNode* rootNode = build(ZV_NULL, root, false, 0);
    if (m_outOfNodes)
        rootNode = ZV_NULL;
    m_rootNode = rootNode;

    assembler->assemble(rootNode, this, 2 * M);
    // Nodes live in the caller's scratch arrays, not in the temporary block, so the root can still
    // be read here and returned after the block is freed.
    if (rootNode && !rootNode->m_assemblerData.m_emitted)
    {
        ZV_WARN(0x7A5C7D71, "The TAZU tree could not be written completely");
        rootNode = ZV_NULL;
    }

    m_planeDirections = ZV_NULL;
    m_numPlaneDirections = 0;
    temp.freeBlock(maximaBlock, blockBytes);
    // The free lists and the list of maxima point into the block just freed, so they are reset
    // along with the borrowed pointers; a later getNumFreeNodes reports zero.
    m_freeNodes = zvpFreeList<zvpTazuTreeInternalNode>();
    m_freeTerminals = zvpFreeList<zvpTazuTreeTerminal>();
    m_maxList = zvpTazuMaxList();
    m_mediator = ZV_NULL;
    m_costFunction = ZV_NULL;
    m_assembler = ZV_NULL;
    m_rootNode = ZV_NULL;
    return rootNode;
}

zvpTazuTreeNode* zvpTazuDefaultSplitter::takeNode(bool terminal)
{
    const bool empty = terminal ? m_freeTerminals.isEmpty() : m_freeNodes.isEmpty();
    // Only a build that already has a root can be written out early. If the assembler returns no
    // node of the wanted kind, pop yields null and m_outOfNodes makes the remaining build calls
    // return at once.
    if (m_compileParams.m_interleavedBuilding && empty && m_rootNode)
        m_assembler->assemble(m_rootNode, this, 2048);
    zvpTazuTreeNode* n = terminal ? static_cast<zvpTazuTreeNode*>(m_freeTerminals.pop()) : m_freeNodes.pop();
    if (!n)
        m_outOfNodes = true;
    return n;
}

void zvpTazuDefaultSplitter::calcStatistics(zvpTazuTreeNode* node, const zvpTazuPrimitiveArray& slice,
                                            zvUint32 minId, zvUint32 maxId)
{
    // Starts as an inverted range, minimum above maximum, so that the first value found can
    // replace both ends.
    zvUint32 minValue = 0xFFFFFFFFu, maxValue = 0;
    const int numProperties =
        m_mediator->getPropertyRange(slice.m_primitives, slice.m_numPrimitives, minValue, maxValue);
    node->m_numPrimitives = slice.m_numPrimitives;
    node->m_minPrimitiveId = minId;
    node->m_maxPrimitiveId = maxId;
    node->m_numProperties = numProperties;
    node->m_minPropertyValue = minValue;
    node->m_maxPropertyValue = maxValue;
}

zvpTazuTreeNode* zvpTazuDefaultSplitter::build(zvpTazuTreeInternalNode* parent, const zvpTazuPrimitiveArray& slice,
                                               bool isRightChild, int depth)
{
    // distribute gives both children at least one record, so only an empty input to the whole
    // build gets here.
    if (slice.m_numPrimitives <= 0)
    {
        ZV_ASSERT(0x1A2ED314, false,
                  "No primitives to build TAZU around. This normally happens when the zvpShapeCollection used to "
                  "build the TAZU returns no leaf nodes, either because the zvpShapeCollection is empty or it "
                  "contains only degenerate triangles e.g. triangles that all fail the degeneracy tests in "
                  "zvpTriangleUtil::isDegenerate().");
        return ZV_NULL;
    }
    if (m_outOfNodes)
        return ZV_NULL;

    if (slice.m_numPrimitives == 1)
    {
        zvpTazuTreeTerminal* t = static_cast<zvpTazuTreeTerminal*>(takeNode(true));
        if (!t)
            return ZV_NULL;
        t->m_assemblerData.reset();
        t->m_isTerminal = true;
        t->m_parent = parent;
        // The terminal points at the record inside the slice, so that record may not move
        // afterwards. This holds because child slices do not overlap and a slice is rearranged
        // only before its children are built.
        t->m_primitive = slice.m_primitives;
        calcStatistics(t, slice, slice.m_primitives[0].m_primitiveId, slice.m_primitives[0].m_primitiveId);
        m_mediator->projectPrimitiveOnAxes(slice.m_primitives[0], m_planeDirections, t->m_extents);
        return t;
    }

    zvpTazuTreeInternalNode* node = static_cast<zvpTazuTreeInternalNode*>(takeNode(false));
    if (!node)
        return ZV_NULL;
    node->m_assemblerData.reset();
    node->m_isTerminal = false;
    // A null plane means that no cut was found yet. Since m_bestCost starts at 1e6, a cut has to
    // cost less than that to be taken.
    node->m_plane = ZV_NULL;
    node->m_planeRightPosition = 1e10f;
    node->m_planeLeftPosition = 1e10f;
    node->m_bestCost = 1e6f;
    node->m_leftBranch = ZV_NULL;
    node->m_rightBranch = ZV_NULL;
    node->m_numPrimitives = slice.m_numPrimitives;
    node->m_numPrimitivesAtCreation = slice.m_numPrimitives;
    node->m_parent = parent;
    if (!parent)
    {
        // The node is linked to the tree before its children exist, because takeNode may run the
        // assembler from m_rootNode while they are being built.
        m_rootNode = node;
        for (int a = 0; a < 3; ++a)
            node->m_extents[a][0] = node->m_extents[a][1] = 0.0f;
    }
    else
    {
        (isRightChild ? parent->m_rightBranch : parent->m_leftBranch) = node;
        std::memcpy(node->m_extents, parent->m_extents, sizeof(node->m_extents));
    }

    // Axis order: the longest first, the parent's own split axis shortened.
    zvReal e[3] = {0, 0, 0};
    // The order comes from the parent's extents, as this node's own are measured only in the loop
    // below. Parent extents of 10, 8 and 6 with a cut on axis 0 give e = 6.6, 8, 6 and the order
    // 1, 0, 2; the penalties are then 0, about 0.0043 and 0.0125. A root has no parent and takes
    // 0, 1, 2 without penalties.
    if (parent)
        for (int a = 0; a < 3; ++a)
        {
            e[a] = parent->m_extents[a][1] - parent->m_extents[a][0];
            if (parent->m_plane && parent->m_plane->m_directionIndex == a)
                e[a] *= 0.66f;
        }
    int first = 0;
    zvReal best = 0.0f;
    for (int a = 0; a < 3; ++a)
        if (e[a] > best)
        {
            best = e[a];
            first = a;
        }
    int order[3] = {first, (first + 1) % 3, (first + 2) % 3};
    if (e[order[2]] > e[order[1]])
        std::swap(order[1], order[2]);
    zvReal penalty[3] = {0, 0, 0};
    if (parent)
        for (int i = 1; i < 3; ++i)
            penalty[i] = calcAxisPenalty(e[first], e[order[i]]) * 0.05f;

    int lastSwept = -1;
    bool stopped = false;
    // Every sweep passes all records; the node has a plane only if one ran.
    zvUint32 minId = 0xFFFFFFFFu, maxId = 0;
    for (int i = 0; i < 3; ++i)
    {
        const int a = order[i];
        const zvpTazuSplittingPlaneDirection& dir = m_planeDirections[a];
        // An axis whose penalty and own cost already exceed the best complete cut is not swept,
        // nor are the shorter axes after it. They are still projected, because distribute and the
        // children's axis order read all three extents.
        if (!stopped && penalty[i] + dir.m_cost > node->m_bestCost)
            stopped = true;
        if (stopped)
        {
            m_mediator->projectPrimitives(dir.m_direction, a, slice.m_primitives, slice.m_numPrimitives,
                                          node->m_extents[a][0], node->m_extents[a][1]);
            continue;
        }
        m_mediator->projectAndStorePrimitives(dir.m_direction, a, slice.m_primitives, slice.m_numPrimitives,
                                              node->m_extents[a][0], node->m_extents[a][1]);
        sortByMinimum(slice.m_primitives, slice.m_numPrimitives);
        sweep(node, dir, slice, node->m_extents[a][0], node->m_extents[a][1], depth, minId, maxId);
        lastSwept = a;
    }
    // The link is cleared before the node is released, so that the tree holds no pointer to a free
    // record.
    if (!node->m_plane)
    {
        ZV_WARN(0xABBA2344, "Could not find splitting plane for child");
        if (parent)
            (isRightChild ? parent->m_rightBranch : parent->m_leftBranch) = ZV_NULL;
        else
            m_rootNode = ZV_NULL;
        releaseNode(node);
        return ZV_NULL;
    }

    for (int d = 3; d < m_numPlaneDirections; ++d)
    {
        const zvpTazuSplittingPlaneDirection& dir = m_planeDirections[d];
        // The search ends at the first direction that alone costs more than the best cut; those
        // after it are skipped whatever their cost.
        if (dir.m_cost > node->m_bestCost)
            break;
        zvReal lo, hi;
        m_mediator->projectAndStorePrimitives(dir.m_direction, dir.m_directionIndex, slice.m_primitives,
                                              slice.m_numPrimitives, lo, hi);
        sortByMinimum(slice.m_primitives, slice.m_numPrimitives);
        sweep(node, dir, slice, lo, hi, depth, minId, maxId);
        lastSwept = d;
    }

    calcStatistics(node, slice, minId, maxId);

    // distribute compares m_extent with the chosen bounds, so the records must hold their extents
    // along the chosen direction. No sort is needed, since its partition works in any order.
    if (node->m_plane->m_directionIndex != lastSwept)
    {
        zvReal lo, hi;
        m_mediator->projectAndStorePrimitives(node->m_plane->m_direction, node->m_plane->m_directionIndex,
                                              slice.m_primitives, slice.m_numPrimitives, lo, hi);
    }

    zvpTazuPrimitiveArray left, right;
    distribute(node, slice, left, right);

    // The right child is built first, and the left one only if that succeeded. A null from either
    // makes this node null as well, and so on up to the root, so one failure gives up the whole
    // tree.
    zvpTazuTreeNode* r = build(node, right, true, depth + 1);
    if (r)
    {
        r->m_parent = node;
        node->m_rightBranch = r;
    }
    zvpTazuTreeNode* l = r ? build(node, left, false, depth + 1) : ZV_NULL;
    if (l)
    {
        l->m_parent = node;
        node->m_leftBranch = l;
    }
    if (!r || !l)
    {
        if (parent)
            (isRightChild ? parent->m_rightBranch : parent->m_leftBranch) = ZV_NULL;
        else
            m_rootNode = ZV_NULL;
        releaseNode(node);
        return ZV_NULL;
    }
    return node;
}

void zvpTazuDefaultSplitter::sweep(zvpTazuTreeInternalNode* node, const zvpTazuSplittingPlaneDirection& dir,
                                   const zvpTazuPrimitiveArray& slice, zvReal lo, zvReal hi, int depth,
                                   zvUint32& minIdOut, zvUint32& maxIdOut)
{
    const int n = slice.m_numPrimitives;
    const zvReal ext = hi - lo;
    // Both the slice's free slots and the per-node setting bound the duplicates. k duplicates use
    // the entry at index k, hence a list one longer than the limit.
    const int limit = zvMax2(zvMin2(slice.m_maxPrimitiveSplits, m_compileParams.m_maxPrimitiveSplitsPerNode), 0);
    const zvInt64 listCap = zvInt64(limit) + 1;
    const int half = m_compileParams.m_splitCountSearchWidth / 2;
    const bool useWindow = m_compileParams.m_useSplitCountWindow > 0;

    zvpTazuCostFunction::zvpPlanesParams p;
    p.m_depth = depth;
    p.m_balanceDepthLimit = m_balanceDepthLimit;
    p.m_lo = lo;
    p.m_hi = hi;
    p.m_invExt = ext < 0.001f ? 1.0f : 1.0f / ext;
    p.m_invN = 1.0f / zvReal(n);
    p.m_plane = &dir;
    p.m_minId = 0xFFFFFFFFu;
    p.m_maxId = 0;
    // A copy of the weights that the loop's stores through node and list
    // cannot alias, so they stay in registers instead of reloading.
    const zvpTazuCostFunction cost(m_costFunction->m_params);
    const zvReal normaliser = cost.calcNormaliser(p);
    zvpTazuCompilerPrimitive* const prims = slice.m_primitives;

    // The list and the best cost live in locals for the loop: with their
    // homes in memory every store in it would make them reload.
    m_maxList.clear();
    zvpTazuMaxList list = m_maxList;
    zvReal bestCost = node->m_bestCost;
    int prevK = 0;
    for (int j = 0; j < n; ++j)
    {
        const zvpTazuCompilerPrimitive* rec = &prims[j];
        const zvReal G = rec->m_extent.m_min;
        p.m_minId = zvMin2(p.m_minId, rec->m_primitiveId);
        p.m_maxId = zvMax2(p.m_maxId, rec->m_primitiveId);

        // The records are sorted by minimum, so G never falls: a maximum below it belongs to a
        // record that ends before this and every later right bound and will not straddle again.
        // The list is largest first, so such entries sit at its end.
        while (list.m_maxima[list.m_currentNumElements - 1] < G)
            list.removeLast();
        // Drops the smallest maxima, as choosing a left bound that low would take more duplicates
        // than allowed. With a limit of 2 and maxima 9, 7, 5 the choices are L = 9 with no
        // duplicate, 7 with one and 5 with two.
        while (list.m_currentNumElements > listCap)
            list.removeLast();

        p.m_G = G;
        p.m_numLeft = j;
        const zvReal planeCost = cost.calcPlaneRightCost(p, normaliser);

        // Left bounds to try, k primitives duplicated: the maxima of the
        // list's first k + 1 records, or with an empty list the one last removed.
        const int size = int(list.m_currentNumElements);
        const zvReal* candidates = list.m_maxima;
        zvReal lastRemovedMax = 0.0f;
        bool scan = false;
        int kHigh = 0, kLow = 0;
        // Entries leave in rising order, so when the list has run empty the last one removed is
        // the largest maximum on the left. Using it as L leaves a gap between the children and
        // needs no duplicates. At j = 0 nothing was removed, so a cut with an empty left side is
        // not scored.
        if (size == 0)
        {
            scan = list.m_removedAny;
            lastRemovedMax = list.m_lastRemovedMax;
            candidates = &lastRemovedMax;
            kHigh = 1;
        }
        else if (!(planeCost > bestCost))
        {
            scan = true;
            kHigh = size;
            if (useWindow)
            {
                // The window lies around the last good k: prevK = 5, half = 3 and 20 entries try k
                // from 7 down to 2.
                kHigh = zvMin2(prevK + half, size);
                kLow = zvMax2(prevK - half, 0);
            }
        }
        if (scan)
        {
            zvReal bestForJ = 1e7f;
            for (int k = kHigh - 1; k >= kLow; --k)
            {
                const zvReal L = candidates[k];
                p.m_k = k;
                p.m_numRight = n - j + k;
                p.m_L = L;
                const zvReal total = planeCost + cost.calcPlanesCost(p, normaliser);
                // The comparisons are strict and k falls, so among equal costs the larger k stays,
                // and an earlier record or direction beats a later one.
                if (total < bestForJ)
                {
                    bestForJ = total;
                    prevK = k;
                    if (total < bestCost)
                    {
                        bestCost = total;
                        node->m_bestCost = total;
                        node->m_plane = &dir;
                        node->m_planeRightPosition = G;
                        node->m_planeLeftPosition = L;
                        // A new best cut extends the scan below the window, so that it goes on
                        // while the cost improves. With half = 3, a best at k = 3 lowers kLow from
                        // 2 to 0.
                        kLow = zvMin2(kLow, zvMax2(k - half, 0));
                    }
                }
            }
            // Moves the window down by one for the next record. With prevK = 10, half = 2 and 4
            // entries the scan would run from 3 down to 8, which is empty; without this step it
            // would stay so until the list grew.
            --prevK;
        }
        // Inserted only after scoring, because record j is itself on the right of the cut at its
        // own minimum. The trim above leaves at most limit + 1 entries, so this one still fits
        // m_sizeOfArray.
        list.insert(rec->m_extent.m_max);
    }
    m_maxList.clear();
    minIdOut = p.m_minId;
    maxIdOut = p.m_maxId;
}

void zvpTazuDefaultSplitter::distribute(zvpTazuTreeInternalNode* node, const zvpTazuPrimitiveArray& in,
                                        zvpTazuPrimitiveArray& leftOut, zvpTazuPrimitiveArray& rightOut)
{
    zvpTazuCompilerPrimitive* prims = in.m_primitives;
    const int n = in.m_numPrimitives;
    const zvReal G = node->m_planeRightPosition;
    zvReal& L = node->m_planeLeftPosition;

    // Three-way partition: left and straddling | right | middle.
    int lo = 0, mid = 0, hi = n;
    // Records before lo stay left, those from lo to mid go right, and those from hi on are middle
    // ones that fit either child. With G = 4 and L = 6, [1, 5] is left, [2, 8] straddles, [5, 9]
    // is right and [4, 6] is middle. After a middle record is swapped away mid stays put, since
    // the record swapped in is not classified yet.
    while (mid < hi)
    {
        const PrimitiveClass c = classifyPrimitive(prims[mid], G, L);
        if (c == CLASS_LEFT || c == CLASS_STRADDLING)
        {
            // Until the first right record the two are one: records sorted
            // along the split stay put without a swap each.
            if (lo != mid)
                std::swap(prims[lo], prims[mid]);
            ++lo;
            ++mid;
        }
        else if (c == CLASS_RIGHT)
            ++mid;
        else
            std::swap(prims[mid], prims[--hi]);
    }
    const int leftEnd0 = lo, middleStart0 = hi;

    // Straddling records stay left; their duplicates go into the free slots.
    int budget = in.m_maxPrimitiveSplits;
    int numSplits = 0;
    const zvVector4f& d = node->m_plane->m_direction;
    zvVector4f negD;
    negD.setNeg<4>(d);
    // Taken before the loop, which may widen L, so all straddling records are cut at the same
    // place.
    const zvReal splitPos = (G + L) * 0.5f;
    for (int i = 0; i < leftEnd0; ++i)
    {
        if (classifyPrimitive(prims[i], G, L) != CLASS_STRADDLING)
            continue;
        if (budget <= 0)
        {
            // No duplicate left: keep the record whole on the left and widen that child's bound.
            L = zvMax2(L, prims[i].m_extent.m_max);
            continue;
        }
        --budget;
        // The duplicate has to be written first: the second call overwrites the record that both
        // are made from.
        m_mediator->splitPrimitive(prims[i], d, splitPos, 0, prims[n + numSplits]);
        m_mediator->splitPrimitive(prims[i], negD, -splitPos, 0, prims[i]);
        ++numSplits;
    }
    // Moves the duplicates in front of the middle records, so that the right ones are contiguous.
    // With n = 10, middle records from 8 and two duplicates in slots 10 and 11, the duplicates end
    // up in 8 and 9 and the middle records in 10 and 11.
    std::rotate(prims + middleStart0, prims + n, prims + n + numSplits);
    int leftEnd = leftEnd0;
    int middle = middleStart0 + numSplits;
    const int total = n + numSplits;

    if (middle < total)
    {
        int axis = -1;
        zvReal bestExt = 0.0f;
        for (int a = 0; a < 3; ++a)
        {
            if (node->m_plane->m_directionIndex == a)
                continue;
            const zvReal ext = node->m_extents[a][1] - node->m_extents[a][0];
            if (axis < 0 || ext > bestExt)
            {
                axis = a;
                bestExt = ext;
            }
        }
        zvReal mlo, mhi;
        // From here the middle records hold extents along another axis than the rest. Nothing
        // below compares the two, and the fallback projects all of them again.
        m_mediator->projectAndStorePrimitives(m_planeDirections[axis].m_direction, axis, prims + middle, total - middle,
                                              mlo, mhi);
        sortByMinimum(prims + middle, total - middle);
        // Sorted middle records are dealt out in runs, so that neighbours stay together, and a
        // side keeps receiving until it is four times the other. With 4 left and 6 right, the next
        // 20 go left, up to 24 = 4 * 6; then the right side takes over until it exceeds 4 * 24.
        bool flag = leftEnd < (middle - leftEnd);
        while (middle < total)
        {
            const int l = leftEnd, r = middle - leftEnd;
            const bool goLeft = flag ? (l < 4 * r) : (4 * l < r);
            if (goLeft)
            {
                // The first right record moves to the end of the right range, which keeps that
                // range contiguous and leaves the order of the undealt records alone.
                std::swap(prims[leftEnd], prims[middle]);
                ++leftEnd;
                flag = true;
            }
            else
                flag = false;
            ++middle;
        }
    }

    int numLeft = leftEnd;
    int numRight = total - leftEnd;
    // An empty child would make build fail, whereas total is at least 2 here and halving leaves a
    // record on both sides.
    if (numLeft == 0 || numRight == 0)
    {
        // Cannot happen with the sweep's own bounds; fall back to halves with bounds that cover them.
        zvReal a, b;
        m_mediator->projectAndStorePrimitives(d, node->m_plane->m_directionIndex, prims, total, a, b);
        sortByMinimum(prims, total);
        numLeft = total / 2;
        numRight = total - numLeft;
        zvReal newL = prims[0].m_extent.m_max, newG = prims[numLeft].m_extent.m_min;
        for (int i = 0; i < numLeft; ++i)
            newL = zvMax2(newL, prims[i].m_extent.m_max);
        for (int i = numLeft; i < total; ++i)
            newG = zvMin2(newG, prims[i].m_extent.m_min);
        node->m_planeLeftPosition = newL;
        node->m_planeRightPosition = newG;
    }

    // The unused budget is shared in proportion to the left count, with a 64-bit product against
    // overflow. For n = 10, two splits made, 5 left over and 6 records on each side: the left gets
    // 6 * 5 / 10 = 3 slots and the right 2, which fills the slice's 17 slots exactly.
    const int leftBudget = int(zvInt64(numLeft) * budget / zvMax2(n, 1));
    leftOut.m_primitives = prims;
    leftOut.m_numPrimitives = numLeft;
    leftOut.m_maxPrimitiveSplits = leftBudget;
    rightOut.m_primitives = prims + numLeft + leftBudget;
    rightOut.m_numPrimitives = numRight;
    rightOut.m_maxPrimitiveSplits = budget - leftBudget;
    // The left child's free slots open up between the two sides. The shift can be shorter than the
    // right range, so source and target may overlap, which memmove allows.
    if (leftBudget)
        std::memmove(static_cast<void*>(rightOut.m_primitives), prims + numLeft,
                     sizeof(zvpTazuCompilerPrimitive) * numRight);
}
