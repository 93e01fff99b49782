/*
 * Lays changeable edges over a shared graph whose own edges stay untouched. Edge indices below
 * m_numOriginalEdges read the original graph; higher ones, less that count, index m_ownedEdges and
 * the parallel m_userEdgeCount and m_ownedEdgeData. The added edges of a node form one consecutive
 * run, found through m_nodeMap and m_instancedNodes. Adding an edge moves the run to a block one
 * edge longer, and vacated blocks wait in m_freeEdgeBlocks, whose entry k lists the starts of
 * blocks of k + 1 edges. init() has to come first, because it builds the node map that adding and
 * removing need.
 */
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>

#include <Ai/Pathfinding/Utilities/zvaiUserDataUtils.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Math/zvMathTypes.h>

zvaiDirectedGraphInstance::zvaiDirectedGraphInstance()
    : m_numOriginalNodes(0), m_numOriginalEdges(0), m_edgeDataStriding(0), m_sectionUid(0xFFFFFFFFu),
      m_runtimeId(ZVAI_INVALID_RUNTIME_INDEX), m_originalGraph(ZV_NULL)
{
    m_transform.setIdentity();
}

zvaiDirectedGraphInstance::~zvaiDirectedGraphInstance()
{
    m_nodeMap.clearAndDeallocate();
    m_instancedNodes.clearAndDeallocate();
    m_ownedEdges.clearAndDeallocate();
    m_ownedEdgeData.clearAndDeallocate();
    m_userEdgeCount.clearAndDeallocate();
    m_freeEdgeBlocks.clearAndDeallocate();
    // Gives back the reference taken by init() or tempInit(), or the one that came with a loaded
    // instance.
    if (m_originalGraph)
    {
        m_originalGraph->removeReference();
    }
}

// A loaded instance is finished in the loader's order, so its graph may still be unfinished bytes:
// only the graph's stored arrays and striding are read, never through its virtual table.
__attribute__((no_sanitize("vptr"))) void zvaiDirectedGraphInstance::setOriginalPointers()
{
    m_numOriginalNodes = m_originalGraph ? m_originalGraph->m_nodes.getSize() : 0;
    m_numOriginalEdges = m_originalGraph ? m_originalGraph->m_edges.getSize() : 0;
    m_edgeDataStriding = m_originalGraph ? m_originalGraph->m_edgeDataStriding : 0;
}

void zvaiDirectedGraphInstance::init(zvaiDirectedGraphExplicitCost* graph, zvUint32 sectionUid, int edgeDataStriding)
{
    ZV_ASSERT(0x2A785955, m_runtimeId == ZVAI_INVALID_RUNTIME_INDEX, "m_runtimeId == ZVAI_INVALID_RUNTIME_INDEX");
    ZV_ASSERT(0x2A785956, !m_originalGraph, "!m_originalGraph");
    // Repeats the asserted conditions so that a second call returns early; going on would
    // overwrite the held pointer without giving up its reference.
    if (m_originalGraph || m_runtimeId != ZVAI_INVALID_RUNTIME_INDEX)
    {
        return;
    }
    m_originalGraph = graph;
    if (graph)
    {
        graph->addReference();
    }
    m_sectionUid = sectionUid;
    setOriginalPointers();
    // Comes after setOriginalPointers(), which would overwrite it with the graph's own striding.
    // With a graph striding of 2, an argument of -1 keeps 2, while 0 gives owned edges no data
    // words.
    if (edgeDataStriding >= 0)
    {
        m_edgeDataStriding = edgeDataStriding;
    }
    m_nodeMap.setSize(m_numOriginalNodes);
    for (int i = 0; i < m_nodeMap.getSize(); ++i)
    {
        m_nodeMap[i] = -1;
    }
}

// Sets up an instance without a node map, so for a graph with nodes canInstance() is false and
// edges cannot be added or removed.
void zvaiDirectedGraphInstance::tempInit(zvaiDirectedGraphExplicitCost* graph)
{
    ZV_ASSERT(0x2A785955, m_runtimeId == ZVAI_INVALID_RUNTIME_INDEX, "m_runtimeId == ZVAI_INVALID_RUNTIME_INDEX");
    ZV_ASSERT(0x2A785956, !m_originalGraph, "!m_originalGraph");
    if (m_originalGraph || m_runtimeId != ZVAI_INVALID_RUNTIME_INDEX)
    {
        return;
    }
    m_originalGraph = graph;
    if (graph)
    {
        graph->addReference();
    }
    m_runtimeId = 0;
    setOriginalPointers();
}

void zvaiDirectedGraphInstance::finishLoaded()
{
    // The loaded pointer is the instance's reference: only the views are taken again.
    setOriginalPointers();
}

zvResult zvaiDirectedGraphInstance::updateFromOriginalGraph()
{
    const int oldStriding = m_edgeDataStriding;
    const int newStriding = m_originalGraph ? m_originalGraph->m_edgeDataStriding : 0;
    // Re-lays the owned words before setOriginalPointers() replaces the old striding, so after a
    // failure striding and words still match. A different striding given to init() gives way to
    // the graph's here.
    if (oldStriding != newStriding &&
        zvaiUserDataUtils::restride(m_ownedEdgeData, m_ownedEdges.getSize(), oldStriding, newStriding, 0u).isFailure())
    {
        return ZV_FAILURE;
    }
    setOriginalPointers();
    return ZV_SUCCESS;
}

bool zvaiDirectedGraphInstance::canInstance() const
{
    const bool complete = m_nodeMap.getSize() == m_numOriginalNodes;
    ZV_ASSERT(0x2A785957, complete, "Can't instance nodes if zvaiDirectedGraphInstance::tempInit was used");
    return complete;
}

const zvaiDirectedGraphInstance::Edge& zvaiDirectedGraphInstance::getEdge(int e) const
{
    // With 10 original edges, e = 12 reads m_ownedEdges[2]. The index is not checked, so the
    // caller must pass an existing edge.
    return e < m_numOriginalEdges ? m_originalGraph->m_edges[e] : m_ownedEdges[e - m_numOriginalEdges];
}

zvaiDirectedGraphInstance::Edge* zvaiDirectedGraphInstance::getWritableEdge(int e)
{
    if (e < m_numOriginalEdges)
    {
        ZV_ASSERT(0x2A785951, false, "Can't get write access to an original edge.");
        return ZV_NULL;
    }
    return e - m_numOriginalEdges < m_ownedEdges.getSize() ? &m_ownedEdges[e - m_numOriginalEdges] : ZV_NULL;
}

zvaiDirectedGraphInstance::InstancedNode zvaiDirectedGraphInstance::getOwnedEdgeRun(int node) const
{
    // A node outside the map and one without an entry both give the empty run {-1, 0}; test the
    // count before using the start.
    const int mapped = node >= 0 && node < m_nodeMap.getSize() ? m_nodeMap[node] : -1;
    return mapped < 0 ? InstancedNode{-1, 0} : m_instancedNodes[mapped];
}

void zvaiDirectedGraphInstance::getNodePositionWorld(int node, zvVector4f& out) const
{
    out.setTransformedPos(m_transform, m_originalGraph->m_positions[node]);
}

zvaiPackedKey zvaiDirectedGraphInstance::getClosestNode(const zvVector4f& point) const
{
    zvReal best = ZV_REAL_MAX;
    int bestNode = -1;
    const int numNodes = m_originalGraph ? m_originalGraph->m_positions.getSize() : 0;
    for (int n = 0; n < numNodes && n < m_numOriginalNodes; ++n)
    {
        zvVector4f p;
        getNodePositionWorld(n, p);
        zvReal sq = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            const zvReal d = p.getComponent(i) - point.getComponent(i);
            sq += d * d;
        }
        // Strictly smaller only: ties keep the lower index and NaN never compares.
        if (sq < best)
        {
            best = sq;
            bestNode = n;
        }
    }
    // Reached with no graph, no nodes, or no distance below ZV_REAL_MAX, as when all are NaN.
    if (bestNode < 0)
        return ZVAI_INVALID_PACKED_KEY;
    return zvaiGetPackedKey(m_runtimeId < 0 ? 0 : m_runtimeId, bestNode);
}

int zvaiDirectedGraphInstance::takeFreeBlock(int n)
{
    // List k holds blocks of k + 1 edges, so the search starts at an exact fit and goes on to
    // longer blocks. n has to be at least 1.
    for (int k = n - 1; k < m_freeEdgeBlocks.getSize(); ++k)
    {
        zvArray<zvInt32>& list = m_freeEdgeBlocks[k].m_blocks;
        if (list.isEmpty())
        {
            continue;
        }
        const int start = list.back();
        // With n = 2 and a block of 5 edges at 40, the caller gets 40 and 41, and 42 goes into
        // list 2 as a block of 3. As n is at least 1, list k - n differs from list k.
        if (k + 1 > n)
        {
            // The remainder goes back as a block of its own size; pushed before the pop so that
            // running out of memory leaves the lists as they were.
            if (m_freeEdgeBlocks[k - n].m_blocks.reserve(m_freeEdgeBlocks[k - n].m_blocks.getSize() + 1).isFailure())
            {
                return -1;
            }
            m_freeEdgeBlocks[k - n].m_blocks.pushBackUnchecked(start + n);
        }
        list.popBack();
        return start;
    }
    return -1;
}

// Joins free blocks that touch and cuts a free tail off the owned arrays. True means that
// something changed and a new search is worthwhile; false means nothing to gain or too little
// memory.
bool zvaiDirectedGraphInstance::coalesceFreeBlocks()
{
    int total = 0;
    for (int k = 0; k < m_freeEdgeBlocks.getSize(); ++k)
    {
        total += m_freeEdgeBlocks[k].m_blocks.getSize();
    }
    if (total == 0)
    {
        return false;
    }
    zvLocalArray<zvaiInstancedEdgeRun> blocks(total);
    for (int k = 0; k < m_freeEdgeBlocks.getSize(); ++k)
    {
        const zvArray<zvInt32>& list = m_freeEdgeBlocks[k].m_blocks;
        for (int b = 0; b < list.getSize(); ++b)
        {
            // Sorted by start as they are gathered (few blocks: insertion).
            int at = blocks.getSize();
            blocks.pushBackUnchecked(zvaiInstancedEdgeRun{list[b], k + 1});
            while (at > 0 && blocks[at - 1].m_startEdgeIndex > blocks[at].m_startEdgeIndex)
            {
                const zvaiInstancedEdgeRun t = blocks[at - 1];
                blocks[at - 1] = blocks[at];
                blocks[at] = t;
                --at;
            }
        }
    }
    int merged = 0;
    for (int i = 1; i < blocks.getSize(); ++i)
    {
        zvaiInstancedEdgeRun& last = blocks[merged];
        // Sorted by start, touching blocks are neighbours. (20, 1), (21, 2) and (25, 1) become
        // (20, 3) and (25, 1), written over the front of the same array, at or before the entry
        // being read.
        if (last.m_startEdgeIndex + last.m_numEdges == blocks[i].m_startEdgeIndex)
        {
            last.m_numEdges += blocks[i].m_numEdges;
        }
        else
        {
            blocks[++merged] = blocks[i];
        }
    }
    ++merged;
    // A block that ends the owned edges is given back to the arrays instead.
    const zvaiInstancedEdgeRun& tail = blocks[merged - 1];
    const bool trimTail = tail.m_startEdgeIndex + tail.m_numEdges == getNumEdges();
    if (merged == total && !trimTail)
    {
        return false;
    }
    const int kept = trimTail ? merged - 1 : merged;
    int numLists = 0;
    for (int i = 0; i < kept; ++i)
    {
        // A block of m edges belongs in list m - 1, so the longest kept block sets how many lists
        // there must be.
        numLists = zvMax2(numLists, int(blocks[i].m_numEdges));
    }
    // All room first, so that running out of memory leaves the lists as they were.
    if (m_freeEdgeBlocks.reserve(numLists).isFailure())
    {
        return false;
    }
    while (m_freeEdgeBlocks.getSize() < numLists)
    {
        m_freeEdgeBlocks.pushBackUnchecked(FreeBlockList());
    }
    zvLocalArray<int> counts(m_freeEdgeBlocks.getSize());
    counts.setSizeUnchecked(m_freeEdgeBlocks.getSize());
    for (int k = 0; k < counts.getSize(); ++k)
    {
        counts[k] = 0;
    }
    for (int i = 0; i < kept; ++i)
    {
        ++counts[blocks[i].m_numEdges - 1];
    }
    for (int k = 0; k < counts.getSize(); ++k)
    {
        // The lists are emptied before they are refilled, so the room needed is the new count
        // alone, not old plus new.
        if (m_freeEdgeBlocks[k].m_blocks.reserve(counts[k]).isFailure())
        {
            return false;
        }
    }
    // Nothing allocates from here on; clear() has to keep the storage reserved above, because the
    // pushes below are unchecked.
    for (int k = 0; k < m_freeEdgeBlocks.getSize(); ++k)
    {
        m_freeEdgeBlocks[k].m_blocks.clear();
    }
    for (int i = 0; i < kept; ++i)
    {
        m_freeEdgeBlocks[blocks[i].m_numEdges - 1].m_blocks.pushBackUnchecked(blocks[i].m_startEdgeIndex);
    }
    if (trimTail)
    {
        // With 10 original edges, a tail that starts at 16 leaves 16 - 10 = 6 owned edges. The
        // tail was left out of the refilled lists, so they name no slot that is cut off here.
        const int numOwned = tail.m_startEdgeIndex - m_numOriginalEdges;
        m_ownedEdges.setSizeUnchecked(numOwned);
        m_userEdgeCount.setSizeUnchecked(numOwned);
        m_ownedEdgeData.setSizeUnchecked(numOwned * m_edgeDataStriding);
    }
    return true;
}

int zvaiDirectedGraphInstance::allocateBlock(int n)
{
    int reused = takeFreeBlock(n);
    // Removals free single slots that only runs of one could take again: joining neighbouring
    // free blocks before growing keeps sections that stream in and out from growing the storage.
    if (reused < 0 && coalesceFreeBlocks())
    {
        reused = takeFreeBlock(n);
    }
    if (reused >= 0)
    {
        // A reused block still holds the values of its former edges; the caller overwrites them.
        return reused;
    }
    // Read after coalesceFreeBlocks(), which may have shortened the arrays.
    const int numOwned = m_ownedEdges.getSize();
    const int stride = m_edgeDataStriding;
    if (m_ownedEdges.reserve(numOwned + n).isFailure() || m_userEdgeCount.reserve(numOwned + n).isFailure() ||
        m_ownedEdgeData.reserve((numOwned + n) * stride).isFailure())
    {
        return -1;
    }
    Edge unset;
    unset.m_cost.setBits(0);
    unset.m_flags = 0;
    unset.m_target = 0xFFFFFFFFu;
    for (int i = 0; i < n; ++i)
    {
        m_ownedEdges.pushBackUnchecked(unset);
        m_userEdgeCount.pushBackUnchecked(0);
    }
    for (int i = 0; i < n * stride; ++i)
    {
        m_ownedEdgeData.pushBackUnchecked(0);
    }
    // Block starts count the original edges too: with 10 original and 6 owned edges, the new block
    // starts at 16.
    return m_numOriginalEdges + numOwned;
}

zvResult zvaiDirectedGraphInstance::reserveFreeBlock(int size, int extra)
{
    if (m_freeEdgeBlocks.getSize() < size)
    {
        if (m_freeEdgeBlocks.reserve(size).isFailure())
        {
            return ZV_FAILURE;
        }
        while (m_freeEdgeBlocks.getSize() < size)
        {
            m_freeEdgeBlocks.pushBackUnchecked(FreeBlockList());
        }
    }
    zvArray<zvInt32>& list = m_freeEdgeBlocks[size - 1].m_blocks;
    return list.reserve(list.getSize() + extra);
}

zvResult zvaiDirectedGraphInstance::freeBlock(int start, int size)
{
    if (reserveFreeBlock(size, 1).isFailure())
    {
        return ZV_FAILURE;
    }
    m_freeEdgeBlocks[size - 1].m_blocks.pushBackUnchecked(start);
    return ZV_SUCCESS;
}

// Moves the node's run to a block one edge longer and returns the new last edge, reset for the
// caller to fill. The pointers lead into the owned arrays, so use them before adding another edge,
// which may move the run or the storage.
zvaiDirectedGraphInstance::Edge* zvaiDirectedGraphInstance::addEdgeForNode(int node, EdgeData*& dataOut,
                                                                           zvInt32** userEdgeCountOut)
{
    // Cleared first so that an early return hands out no stale pointers.
    dataOut = ZV_NULL;
    if (userEdgeCountOut)
    {
        *userEdgeCountOut = ZV_NULL;
    }
    ZV_ASSERT(0x2A785958, node >= 0 && node < m_numOriginalNodes, "n >= 0 && n < m_numOriginalNodes");
    if (node < 0 || node >= m_numOriginalNodes || !canInstance())
    {
        return ZV_NULL;
    }
    // Everything that can run out of memory comes before the first change.
    if (m_instancedNodes.reserve(m_instancedNodes.getSize() + 1).isFailure())
    {
        return ZV_NULL;
    }
    const InstancedNode run = getOwnedEdgeRun(node);
    const int count = run.m_numEdges;
    // Two: taking a larger free block may list its remainder in the same list first.
    if (count > 0 && reserveFreeBlock(count, 2).isFailure())
    {
        return ZV_NULL;
    }
    // Taken before the old run is freed, so the new block cannot overlap the run copied below. If
    // a run of 2 at 14 gets a block of 3 at 20, edges 14 and 15 go to 20 and 21, and 22 is the new
    // one.
    const int start = allocateBlock(count + 1);
    if (start < 0)
    {
        return ZV_NULL;
    }
    if (count > 0)
    {
        freeBlock(run.m_startEdgeIndex, count);
    }
    const int stride = m_edgeDataStriding;
    const int to = start - m_numOriginalEdges;
    const int from = run.m_startEdgeIndex - m_numOriginalEdges;
    for (int i = 0; i < count; ++i)
    {
        m_ownedEdges[to + i] = m_ownedEdges[from + i];
        m_userEdgeCount[to + i] = m_userEdgeCount[from + i];
        for (int k = 0; k < stride; ++k)
        {
            m_ownedEdgeData[(to + i) * stride + k] = m_ownedEdgeData[(from + i) * stride + k];
        }
    }
    const int last = to + count;
    Edge& edge = m_ownedEdges[last];
    // The slot may come from a reused block, so its old values are reset.
    edge.m_cost.setBits(0);
    edge.m_flags = 0;
    edge.m_target = 0xFFFFFFFFu;
    m_userEdgeCount[last] = 0;
    for (int k = 0; k < stride; ++k)
    {
        m_ownedEdgeData[last * stride + k] = 0;
    }
    // A node that lost its last edge keeps its entry, so it does not take another one here.
    if (m_nodeMap[node] < 0)
    {
        m_nodeMap[node] = m_instancedNodes.getSize();
        m_instancedNodes.pushBackUnchecked(InstancedNode{-1, 0});
    }
    m_instancedNodes[m_nodeMap[node]] = InstancedNode{start, count + 1};
    // Null with a striding of 0 even though the edge was added, so success is judged by the
    // returned edge and not by dataOut.
    dataOut = stride > 0 ? &m_ownedEdgeData[last * stride] : ZV_NULL;
    if (userEdgeCountOut)
    {
        *userEdgeCountOut = &m_userEdgeCount[last];
    }
    return &edge;
}

zvaiInstancedEdgeRun zvaiDirectedGraphInstance::getOriginalEdgeRun(int node) const
{
    // The graph's present node count is tested besides the cached one, as the graph may have
    // changed since setOriginalPointers() ran.
    if (!m_originalGraph || node < 0 || node >= m_numOriginalNodes || node >= m_originalGraph->getNumNodes())
    {
        return zvaiInstancedEdgeRun{0, 0};
    }
    const zvaiDirectedGraphExplicitCost::Node& n = m_originalGraph->m_nodes[node];
    return zvaiInstancedEdgeRun{n.m_startEdgeIndex, n.m_numEdges};
}

// Fills the gap with the run's last edge, so edge order is not kept and a caller walking the run
// must look at index e again. Removing 20 from a run of 20 to 22 moves 22 to 20 and frees slot 22.
void zvaiDirectedGraphInstance::removeOwnedEdge(int node, int e)
{
    if (node < 0 || node >= m_numOriginalNodes || !canInstance())
    {
        ZV_ASSERT(0x2A785958, node >= 0 && node < m_numOriginalNodes, "n >= 0 && n < m_numOriginalNodes");
        return;
    }
    ZV_ASSERT(0x2A785959, e >= m_numOriginalEdges, "Can only remove owned edges.");
    const int mapped = m_nodeMap[node];
    const InstancedNode run = mapped < 0 ? InstancedNode{-1, 0} : m_instancedNodes[mapped];
    const bool inRun = e >= run.m_startEdgeIndex && e < run.m_startEdgeIndex + run.m_numEdges;
    ZV_ASSERT(0x2A785952, inRun, "e >= node.m_startEdgeIndex && e < node.m_numEdges + node.m_startEdgeIndex");
    if (!inRun || e < m_numOriginalEdges)
    {
        return;
    }
    const int lastEdge = run.m_startEdgeIndex + run.m_numEdges - 1;
    // This step can fail, so it comes before the run changes. Listing the slot as free does not
    // touch its contents, which are still copied below.
    if (freeBlock(lastEdge, 1).isFailure())
    {
        return;
    }
    const int last = lastEdge - m_numOriginalEdges;
    const int at = e - m_numOriginalEdges;
    // The sole edge goes: at and last are the same slot, nothing has to move, and the node's entry
    // stays as an empty run.
    if (run.m_numEdges == 1)
    {
        m_instancedNodes[mapped] = InstancedNode{-1, 0};
        m_userEdgeCount[at] = 0;
        return;
    }
    const int stride = m_edgeDataStriding;
    m_ownedEdges[at] = m_ownedEdges[last];
    m_userEdgeCount[at] = m_userEdgeCount[last];
    m_userEdgeCount[last] = 0;
    for (int k = 0; k < stride; ++k)
    {
        m_ownedEdgeData[at * stride + k] = m_ownedEdgeData[last * stride + k];
    }
    m_instancedNodes[mapped].m_numEdges = run.m_numEdges - 1;
}

// The free lists go too, since they name slots that no longer exist. The runs in m_instancedNodes
// are left as they are; dropAllOwnedEdges() resets those as well.
void zvaiDirectedGraphInstance::clearOwnedEdges()
{
    m_ownedEdges.clear();
    m_ownedEdgeData.clear();
    m_userEdgeCount.clear();
    m_freeEdgeBlocks.clearAndDeallocate();
}

void zvaiDirectedGraphInstance::dropAllOwnedEdges()
{
    clearOwnedEdges();
    for (int i = 0; i < m_instancedNodes.getSize(); ++i)
    {
        // Entries are emptied, not removed, because m_nodeMap still holds their indices.
        m_instancedNodes[i] = InstancedNode{-1, 0};
    }
}

bool zvaiDirectedGraphInstance::validate() const
{
    bool ok = !m_originalGraph || m_originalGraph->validate();
    auto check = [&ok](bool condition) { return ok = ok && condition, condition; };
    const int numOwned = m_ownedEdges.getSize();
    ZV_ASSERT(0x2A785954, check(m_ownedEdgeData.getSize() == numOwned * m_edgeDataStriding),
              "m_ownedEdges.getSize() * m_edgeDataStriding == m_ownedEdgeData.getSize()");
    ZV_ASSERT(0x2A78595A, check(m_userEdgeCount.getSize() == numOwned),
              "m_ownedEdges.getSize() == m_userEdgeCount.getSize()");

    const int numEdges = m_numOriginalEdges + numOwned;
    // used marks edges in a node's run and isFree those in a free block, both over original and
    // owned indices; the last loop compares them.
    zvLocalArray<zvUint8> used(numEdges);
    zvLocalArray<zvUint8> isFree(numEdges);
    used.setSizeUnchecked(numEdges);
    isFree.setSizeUnchecked(numEdges);
    for (int e = 0; e < numEdges; ++e)
    {
        used[e] = 0;
        isFree[e] = 0;
    }
    auto markUsed = [&](int start, int count)
    {
        const bool inside = count == 0 || (count > 0 && start >= 0 && start <= numEdges - count);
        ZV_ASSERT(0x2A785953, check(inside), "e >= 0 && e < m_numOriginalEdges + m_ownedEdges.getSize()");
        for (int k = 0; inside && k < count; ++k)
        {
            ZV_ASSERT(0x2A78595B, check(used[start + k] == 0), "edgeUsed.get(e) == 0");
            used[start + k] = 1;
        }
    };
    // An empty map is accepted, as tempInit() leaves it so.
    const bool mapped = !m_nodeMap.isEmpty();
    ZV_ASSERT(0x2A78595C, check(!mapped || m_nodeMap.getSize() == m_numOriginalNodes),
              "m_nodeMap.getSize() == m_numOriginalNodes");
    for (int n = 0; n < m_numOriginalNodes; ++n)
    {
        const zvaiInstancedEdgeRun original = getOriginalEdgeRun(n);
        markUsed(original.m_startEdgeIndex, original.m_numEdges);
        const int entry = mapped && n < m_nodeMap.getSize() ? m_nodeMap[n] : -1;
        if (entry < 0)
        {
            continue;
        }
        const bool known = entry < m_instancedNodes.getSize();
        ZV_ASSERT(0x2A78595D, check(known), "m_nodeMap[n] < m_instancedNodes.getSize()");
        if (known && m_instancedNodes[entry].m_numEdges > 0)
        {
            const InstancedNode& run = m_instancedNodes[entry];
            ZV_ASSERT(0x2A78595E, check(run.m_startEdgeIndex >= m_numOriginalEdges), "Can only remove owned edges.");
            markUsed(run.m_startEdgeIndex, run.m_numEdges);
        }
    }
    // Every edge of every free block is marked, not only the first of each.
    for (int k = 0; k < m_freeEdgeBlocks.getSize(); ++k)
    {
        const zvArray<zvInt32>& list = m_freeEdgeBlocks[k].m_blocks;
        for (int b = 0; b < list.getSize(); ++b)
        {
            const int s = list[b];
            // With 18 edges in total, a block of 3 (k = 2) may start at 15 at the latest.
            const bool inside = s >= 0 && s <= numEdges - (k + 1);
            ZV_ASSERT(0x2A78595F, check(inside), "e >= 0 && e < m_numOriginalEdges + m_ownedEdges.getSize()");
            for (int i = 0; inside && i <= k; ++i)
            {
                ZV_ASSERT(0x2A785960, check(isFree[s + i] == 0), "edgeIsFree.get(k) == 0");
                isFree[s + i] = 1;
            }
        }
    }
    for (int e = 0; e < numEdges; ++e)
    {
        // An owned edge has to be in a run or in a free block, but not in both, or it would be
        // lost or handed out twice. An original edge must not be free, yet may belong to no node.
        if (e < m_numOriginalEdges || used[e])
        {
            ZV_ASSERT(0x2A785961, check(!isFree[e]), "!edgeIsFree.get(e)");
        }
        else
        {
            ZV_ASSERT(0x2A785962, check(isFree[e] != 0), "edgeIsFree.get(e)");
        }
    }
    return ok;
}
