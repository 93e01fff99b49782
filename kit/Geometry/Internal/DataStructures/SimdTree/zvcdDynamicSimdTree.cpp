/*
 * Edits a four-way box tree in place, one leaf at a time. Child words and back links mirror each
 * other: a lane's word names a leaf or node, and that leaf's or node's Location names the lane, so
 * code that moves a lane rewrites both. Node 0 stands for none and node 1 is the root. Insertion
 * enlarges boxes on the way down, while removal and box changes go through one upward refit.
 * Emptied nodes return to a free list or to the caller's spare list, already cleared for the next
 * split.
 */
#include <Geometry/Internal/DataStructures/SimdTree/zvcdDynamicSimdTree.h>

#include <cstring>

namespace
{
    typedef zvcdSimdTree::Node Node;

    ZV_FORCE_INLINE float lane(const zvVector4f& v, int i)
    {
        return reinterpret_cast<const float*>(&v)[i & 3];
    }

    /// Lane s of src (six bounds and word) into lane d of dst.
    ZV_FORCE_INLINE void copyLane(const Node& src, int s, Node& dst, int d)
    {
        zvAabb b;
        src.getAabb(s, b);
        dst.setChild(d, b, src.data[s]);
    }

    // Exact comparison on purpose: a tolerance would let small changes pile up unseen in the
    // ancestors. A NaN bound compares unequal, so the refit then keeps climbing.
    ZV_FORCE_INLINE bool sameAsLane(const zvAabb& b, const Node& n, int s)
    {
        return lane(b.m_min, 0) == lane(n.lx, s) && lane(b.m_min, 1) == lane(n.ly, s) &&
               lane(b.m_min, 2) == lane(n.lz, s) && lane(b.m_max, 0) == lane(n.hx, s) &&
               lane(b.m_max, 1) == lane(n.hy, s) && lane(b.m_max, 2) == lane(n.hz, s);
    }

    ZV_FORCE_INLINE bool laneContains(const Node& n, int s, const zvAabb& b)
    {
        return lane(n.lx, s) <= lane(b.m_min, 0) && lane(n.ly, s) <= lane(b.m_min, 1) &&
               lane(n.lz, s) <= lane(b.m_min, 2) && lane(n.hx, s) >= lane(b.m_max, 0) &&
               lane(n.hy, s) >= lane(b.m_max, 1) && lane(n.hz, s) >= lane(b.m_max, 2);
    }

    ZV_FORCE_INLINE void enlargeLane(Node& n, int s, const zvAabb& b)
    {
        zvAabb l;
        n.getAabb(s, l);
        l.includeAabb(b);
        n.setAabb(s, l);
    }

    ZV_FORCE_INLINE zvcdDynamicSimdTree::Location makeLocation(int node, int lane)
    {
        zvcdDynamicSimdTree::Location l;
        l.set(node, lane);
        return l;
    }
} // namespace

zvcdDynamicSimdTree::zvcdDynamicSimdTree() : m_numNodeAllocations(0)
{
    // Creates slot 0 and the root, which insertLeaf reads without checking that they exist.
    clear(false);
}

zvcdDynamicSimdTree::~zvcdDynamicSimdTree()
{
    m_freeLeaves.clearAndDeallocate();
    m_freeNodes.clearAndDeallocate();
    m_nodesParents.clearAndDeallocate();
    m_leavesLocations.clearAndDeallocate();
}

void zvcdDynamicSimdTree::clear(bool keepLeaves)
{
    zvcdSimdTree::clear();
    m_freeNodes.clear();
    // Two entries to match slot 0 and the root; both stay without a parent, which is what ends
    // every upward walk.
    m_nodesParents.setSize(2);
    for (Location& l : m_nodesParents)
    {
        l.clear();
    }
    if (!keepLeaves)
    {
        m_leavesLocations.clear();
        m_freeLeaves.clear();
    }
    // With keepLeaves the ids and the free id list survive, but the nodes they pointed at are
    // gone, so each location is reset to "not in the tree".
    for (Location& l : m_leavesLocations)
    {
        l.clear();
    }
    m_numNodeAllocations = 0;
}

void zvcdDynamicSimdTree::reserve(int numLeaves, bool resizeLeaves)
{
    // With two or more children in every node but the root, L leaves need fewer than L nodes once
    // L is 2 or more. For 8 leaves that is at most 7 nodes plus slot 0, within the 10 reserved
    // here.
    m_nodes.reserve(numLeaves + 2);
    // Follows the node capacity, not numLeaves, because a locked allocateNode refuses to grow when
    // either array is full.
    m_nodesParents.reserve(m_nodes.getCapacity());
    m_leavesLocations.reserve(numLeaves);
    if (resizeLeaves)
    {
        const int old = m_leavesLocations.getSize();
        m_leavesLocations.setSize(numLeaves);
        for (int i = old; i < m_leavesLocations.getSize(); ++i)
        {
            m_leavesLocations[i].clear();
        }
    }
}

int zvcdDynamicSimdTree::allocateLeaf()
{
    int id;
    if (!m_freeLeaves.isEmpty())
    {
        id = m_freeLeaves.back();
        m_freeLeaves.popBack();
    }
    else
    {
        id = m_leavesLocations.getSize();
        Location none;
        none.clear();
        m_leavesLocations.pushBack(none);
        // A push that could not get memory leaves the size unchanged, and the caller gets -1
        // instead of an id without a slot.
        if (m_leavesLocations.getSize() != id + 1)
        {
            return -1;
        }
    }
    m_leavesLocations[id].clear();
    return id;
}

void zvcdDynamicSimdTree::releaseLeaf(int leafId)
{
    if (!isLeafId(leafId))
    {
        ZV_ASSERT(0x1ED45E20, false, "Invalid leaf id " << leafId << ".");
        return;
    }
    const bool inTree = locationOf(leafId).isInTree();
    ZV_ASSERT(0xD10C9D56, !inTree, "Invalid leaf state.");
    if (inTree)
    {
        // Reusing the id would leave the tree pointing at whoever gets it next.
        removeLeaf(leafId);
    }
    locationOf(leafId).clear();
    m_freeLeaves.pushBack(leafId);
}

void zvcdDynamicSimdTree::getLeafAabb(int leafId, zvAabb& aabbOut) const
{
    const bool inTree = isLeafId(leafId) && locationOf(leafId).isInTree();
    ZV_ASSERT(0x1ED45E1F, inTree, "Invalid handle");
    if (!inTree)
    {
        aabbOut.setEmpty();
        return;
    }
    const Location l = locationOf(leafId);
    node(l.getNode()).getAabb(l.getLane(), aabbOut);
}

int zvcdDynamicSimdTree::setLeafAabb(int leafId, const zvAabb& aabb)
{
    const bool inTree = isLeafId(leafId) && locationOf(leafId).isInTree();
    ZV_ASSERT(0x1ED45E1F, inTree, "Invalid handle");
    if (!inTree)
    {
        return 0;
    }
    const Location l = locationOf(leafId);
    // The leaf keeps its lane even if the box moved far away; only boxes change here, so no links
    // need updating. updateLeaf is the call that looks for a better place.
    node(l.getNode()).setAabb(l.getLane(), aabb);
    return refitUpwards(l.getNode());
}

int zvcdDynamicSimdTree::chooseLane(const Node& n, const zvAabb& aabb) const
{
    zvVector4f c;
    // Compares min + max sums, which are doubled centres, since halving both sides would not
    // change which lane is nearest. The distance is the largest squared difference over the three
    // axes. On x alone, a box from 1 to 3 gives 4; a lane from 0 to 2 gives 2 and scores 4, a lane
    // from 5 to 7 gives 12 and scores 64, so the first wins. insertLeaf asks only for full nodes,
    // so empty lanes never compete.
    c.setAdd(aabb.m_min, aabb.m_max);
    zvVector4f dx, dy, dz;
    dx.setAdd(n.lx, n.hx);
    dx.sub(c.getX());
    dx.mul(dx);
    dy.setAdd(n.ly, n.hy);
    dy.sub(c.getY());
    dy.mul(dy);
    dz.setAdd(n.lz, n.hz);
    dz.sub(c.getZ());
    dz.mul(dz);
    zvVector4f d;
    d.setMax(dx, dy);
    d.setMax(d, dz);
    return d.getIndexOfMinComponent<4>();
}

int zvcdDynamicSimdTree::takeSpareNode(zvArray<int>* spareNodes)
{
    if (spareNodes && !spareNodes->isEmpty())
    {
        const int i = spareNodes->back();
        spareNodes->popBack();
        return i;
    }
    // Passing a spare list marks the caller as one of several threads, so once the list is empty
    // the shared pool is used under the lock and without growing. A null list means a single
    // editor, who may grow the arrays.
    return allocateNode(spareNodes != ZV_NULL);
}

int zvcdDynamicSimdTree::insertLeaf(int leafId, const zvAabb& aabb, int startNode, zvArray<int>* spareNodes)
{
    if (!isLeafId(leafId))
    {
        ZV_ASSERT(0x1ED45E20, false, "Invalid leaf id " << leafId << ".");
        return 0;
    }
    ZV_ASSERT(0xB48F945E, locationOf(leafId).isNotInTree(), "Invalid leaf state.");
    // Boxes above startNode are not enlarged here. The caller must start where the parent's lane
    // already contains the box, as findInsertionNode arranges, or call refitAncestors on startNode
    // afterwards.
    if (startNode <= 0 || startNode >= m_nodes.getSize())
    {
        startNode = 1;
    }

    // The path depends only on the lanes read before they are enlarged, so a
    // first walk tells whether a split node is needed; it is taken before
    // any box changes, and a failure leaves the tree as it was.
    int split = 0;
    {
        int n = startNode;
        for (;;)
        {
            const Node& nd = node(n);
            if (nd.getUsedMask() != 0xF)
            {
                break;
            }
            const zvUint32 w = nd.data[chooseLane(nd, aabb)];
            if (w & 1)
            {
                // Allocation may move the node array, so it happens while no node reference is
                // needed any more; the second walk allocates nothing and can hold its references.
                split = takeSpareNode(spareNodes);
                if (split == 0)
                {
                    return 0;
                }
                break;
            }
            n = int(w >> 1);
        }
    }

    int n = startNode;
    int target;
    for (;;)
    {
        Node& nd = node(n);
        const int used = nd.getUsedMask();
        if (used != 0xF)
        {
            // Takes the lowest empty lane: with lanes 0 and 1 used the mask is 3, its complement
            // in four bits is 12, and the leaf goes to lane 2.
            target = g_vectorLowestLane[~used & 0xF];
            break;
        }
        const int v = chooseLane(nd, aabb);
        const zvUint32 w = nd.data[v];
        if (w & 1)
        {
            const int e = split;
            parentOf(e) = makeLocation(n, v);
            Node& en = node(e);
            // Must precede the two writes to this lane below, so that the old leaf takes its own
            // word and its box before enlargement. Example: leaf 5 meets leaf 9 (word 19) and the
            // split node is 7. Lane 0 of node 7 receives word 19, the lane here becomes 14, and
            // leaf 5 lands in lane 1 of node 7 as word 11.
            copyLane(nd, v, en, 0);
            nd.data[v] = zvUint32(e) * 2;
            locationOf(int(w >> 1)) = makeLocation(e, 0);
            enlargeLane(nd, v, aabb);
            n = e;
            target = 1;
            break;
        }
        enlargeLane(nd, v, aabb);
        n = int(w >> 1);
    }
    node(n).setChild(target, aabb, zvUint32(leafId) * 2 + 1);
    locationOf(leafId) = makeLocation(n, target);
    return n;
}

void zvcdDynamicSimdTree::giveBackNode(int nodeIndex, zvArray<int>* spareNodes)
{
    // A private list needs no lock; the shared free list does, as other threads may be taking from
    // it.
    if (spareNodes)
    {
        spareNodes->pushBack(nodeIndex);
        return;
    }
    zvCriticalSectionLock lock(&m_criticalSection);
    m_freeNodes.pushBack(nodeIndex);
}

int zvcdDynamicSimdTree::removeLeaf(int leafId, zvArray<int>* spareNodes)
{
    if (!isLeafId(leafId) || locationOf(leafId).isNotInTree())
    {
        // Also wipes a reserved mark, which counts as not in the tree. Returning the root lets
        // updateLeaf insert such a leaf like any other.
        if (isLeafId(leafId))
        {
            locationOf(leafId).clear();
        }
        return 1;
    }
    const Location l = locationOf(leafId);
    int n = l.getNode();
    node(n).clearLane(l.getLane());
    locationOf(leafId).clear();

    // Collapses a non-root node left with one child by lifting that child into the parent's lane.
    // Say node 6 hangs in lane 3 of node 2 and holds leaves 4 and 8. Removing 4 moves word 17 to
    // lane 3 of node 2, leaf 8's location becomes (2, 3), and node 6 is given back. The parent's
    // child count is unchanged, so the next pass normally stops. The root may keep a single child.
    while (parentOf(n).hasNode())
    {
        const Location up = parentOf(n);
        const int p = up.getNode();
        const int s = up.getLane();
        Node& nd = node(n);
        const int used = nd.getUsedMask();
        if (g_vectorLaneCount[used] >= 2)
        {
            break;
        }
        if (used)
        {
            const int e = g_vectorLowestLane[used];
            const zvUint32 w = nd.data[e];
            copyLane(nd, e, node(p), s);
            if (w & 1)
            {
                locationOf(int(w >> 1)) = makeLocation(p, s);
            }
            else
            {
                parentOf(int(w >> 1)) = makeLocation(p, s);
            }
            // allocateNode hands out recycled nodes without clearing them, so a node must be empty
            // in all lanes before it is given back.
            nd.clearLane(e);
        }
        else
        {
            // Only a tree that broke the two-children rule gets here: the
            // parent must not keep naming the node given back.
            node(p).clearLane(s);
        }
        parentOf(n).clear();
        giveBackNode(n, spareNodes);
        n = p;
    }
    return refitUpwards(n);
}

bool zvcdDynamicSimdTree::updateLeaf(int leafId, const zvAabb& aabb, bool fromRoot, zvArray<int>* spareNodes)
{
    if (!isLeafId(leafId))
    {
        ZV_ASSERT(0x1ED45E20, false, "Invalid leaf id " << leafId << ".");
        return false;
    }
    // Read before removal, which clears the location. The search for a start then runs on the
    // collapsed tree, from a node that is still linked.
    const int old = locationOf(leafId).getNode();
    int start = removeLeaf(leafId, spareNodes);
    start = fromRoot ? 1 : findInsertionNode(aabb, start);
    return insertLeaf(leafId, aabb, start, spareNodes) == old;
}

int zvcdDynamicSimdTree::refitUpwards(int start)
{
    int c = start;
    while (parentOf(c).hasNode())
    {
        const Location up = parentOf(c);
        zvAabb b;
        node(c).getCompoundAabb(b);
        Node& p = node(up.getNode());
        // A lane that already equals its child's compound box leaves everything above it
        // unchanged, so the climb can end. This relies on the ancestors having fitted their
        // children before the edit.
        if (sameAsLane(b, p, up.getLane()))
        {
            return up.getNode();
        }
        p.setAabb(up.getLane(), b);
        c = up.getNode();
    }
    return start;
}

int zvcdDynamicSimdTree::refitAncestors(int nodeIndex)
{
    if (nodeIndex <= 0 || nodeIndex >= m_nodes.getSize())
    {
        return nodeIndex;
    }
    return refitUpwards(nodeIndex);
}

int zvcdDynamicSimdTree::refitLeaves(int nodeIndex, const AabbProvider& provider, int* stopNodeOut)
{
    int localStop;
    int& stop = stopNodeOut ? *stopNodeOut : localStop;
    stop = 0;
    if (nodeIndex <= 0 || nodeIndex >= m_nodes.getSize())
    {
        return 0;
    }
    Node& nd = node(nodeIndex);
    const int leaves = nd.getLeafMask();
    if (!leaves)
    {
        return 0;
    }
    // Works on a copy because compacting packs the leaf words to the front, and the node must keep
    // its lanes.
    zvUint32 words[4] = {nd.data[0], nd.data[1], nd.data[2], nd.data[3]};
    const int count = compactLanes(leaves, words);
    int ids[4];
    for (int k = 0; k < count; ++k)
    {
        ids[k] = int(words[k] >> 1);
    }
    zvAabb boxes[4];
    provider.getAabbs(ids, count, boxes);
    for (int k = 0; k < count; ++k)
    {
        // The index k no longer tells the lane after compacting, so the leaf's location supplies
        // it. With leaves in lanes 1 and 3, boxes 0 and 1 go back to lanes 1 and 3. Lanes holding
        // child nodes are not recomputed here.
        nd.setAabb(locationOf(ids[k]).getLane(), boxes[k]);
    }
    stop = refitUpwards(nodeIndex);
    return count;
}

int zvcdDynamicSimdTree::findInsertionNode(const zvAabb& aabb, int nodeIndex) const
{
    if (nodeIndex <= 0 || nodeIndex >= m_nodes.getSize())
    {
        return 1;
    }
    int n = nodeIndex;
    while (parentOf(n).hasNode())
    {
        const Location up = parentOf(n);
        // Tests the box stored in the parent's lane, since that is the one insertLeaf will not
        // enlarge. The root has no such box and accepts anything.
        if (laneContains(node(up.getNode()), up.getLane(), aabb))
        {
            return n;
        }
        n = up.getNode();
    }
    return n;
}

int zvcdDynamicSimdTree::allocateNode(bool locked)
{
    if (locked)
    {
        m_criticalSection.enter();
    }
    // Counts requests, including recycled nodes and calls that end up returning 0.
    m_numNodeAllocations++;
    int result = 0;
    if (!m_freeNodes.isEmpty())
    {
        result = m_freeNodes.back();
        m_freeNodes.popBack();
    }
    else
    {
        const int size = m_nodes.getSize();
        if (locked && (size >= m_nodes.getCapacity() || size >= m_nodesParents.getCapacity()))
        {
            // Growing would move storage other threads are using.
            ZV_ERROR(0xFDBC34BE,
                     "Nodes array has been reallocated, this will break the data-structure in multithreaded.");
        }
        else
        {
            m_nodes.setSize(size + 1);
            m_nodesParents.setSize(size + 1);
            if (m_nodes.getSize() == size + 1 && m_nodesParents.getSize() == size + 1)
            {
                m_nodes[size].clear();
                m_nodesParents[size].clear();
                result = size;
            }
            else
            {
                // Both arrays are cut back together, because a node index must be valid in each of
                // them.
                m_nodes.setSize(size);
                m_nodesParents.setSize(size);
            }
        }
    }
    if (locked)
    {
        m_criticalSection.leave();
    }
    return result;
}

int zvcdDynamicSimdTree::allocateNodeAt(Location parent, zvArray<int>* spareNodes)
{
    const int i = takeSpareNode(spareNodes);
    if (i == 0)
    {
        return 0;
    }
    // Links both directions but writes no box: the parent's lane bounds remain for the caller to
    // set. Node 9 is stored as word 18. A parent of node 0 yields an unlinked node.
    parentOf(i) = parent;
    if (parent.getNode() != 0)
    {
        node(parent.getNode()).data[parent.getLane()] = zvUint32(i) * 2;
    }
    return i;
}

void zvcdDynamicSimdTree::distributeFreeNodes(ThreadContext* contexts, int count, int minFreeNodes)
{
    ZV_ASSERT(0xEAEDCDE3, count >= 1, "count >= 1");
    if (count < 1)
    {
        return;
    }
    const int total = m_freeNodes.getSize();
    // Ten free nodes over three contexts give 3 each, and the one left over, at index 9, goes to
    // context 0. Fewer than count nodes are left over, so no context gets more than one extra.
    const int share = total / count;
    for (int i = 0; i < count; ++i)
    {
        ZV_ASSERT(0xEAEDCDE2, contexts[i].isEmpty(), "Inconsistent state, contexts should be empty.");
        contexts[i].append(m_freeNodes.begin() + i * share, share);
    }
    for (int j = share * count; j < total; ++j)
    {
        contexts[j % count].pushBack(m_freeNodes[j]);
    }
    m_freeNodes.clear();
    for (int i = 0; i < count; ++i)
    {
        const int missing = minFreeNodes - contexts[i].getSize();
        if (missing <= 0)
        {
            continue;
        }
        const int first = m_nodes.getSize();
        // Grows the arrays without the lock, so this has to finish before threads start editing.
        // If memory runs out, the remaining contexts keep what they have and later fall back on
        // the locked allocation.
        m_nodes.setSize(first + missing);
        m_nodesParents.setSize(first + missing);
        if (m_nodes.getSize() != first + missing || m_nodesParents.getSize() != first + missing)
        {
            m_nodes.setSize(first);
            m_nodesParents.setSize(first);
            return;
        }
        for (int k = first; k < first + missing; ++k)
        {
            m_nodes[k].clear();
            m_nodesParents[k].clear();
            contexts[i].pushBack(k);
        }
    }
}

void zvcdDynamicSimdTree::gatherFreeNodes(ThreadContext* contexts, int count)
{
    ZV_ASSERT(0xEAEDCDE1, m_freeNodes.isEmpty(), "Inconsistent state, free node list should be empty.");
    for (int i = 0; i < count; ++i)
    {
        m_freeNodes.append(contexts[i].begin(), contexts[i].getSize());
        // Emptied so that the next distributeFreeNodes finds the contexts as it expects them, and
        // no node is owned twice.
        contexts[i].clear();
    }
}

void zvcdDynamicSimdTree::validate() const
{
    zvcdSimdTree::validate();
    const int numNodes = m_nodes.getSize();
    const int numLeaves = m_leavesLocations.getSize();
    const int numParents = m_nodesParents.getSize();

    // Checks from leaf to lane; the walk below checks from lane to leaf. Both are needed, since a
    // stale word in a lane would not show up from the leaf's side.
    for (int id = 0; id < numLeaves; ++id)
    {
        const Location l = m_leavesLocations[id];
        if (l.isInTree() && (l.getNode() >= numNodes || m_nodes[l.getNode()].data[l.getLane()] != zvUint32(id) * 2 + 1))
        {
            ZV_ERROR(0x237BBADD, "Invalid leaf informations.");
        }
    }
    if (numNodes < 2)
    {
        return;
    }

    zvArray<zvUint8> reached;
    reached.setSize(numNodes);
    if (reached.getSize() != numNodes)
    {
        return;
    }
    std::memset(reached.begin(), 0, size_t(numNodes));
    zvInplaceArray<int, 64> stack;
    reached[1] = 1;
    stack.pushBack(1);
    while (!stack.isEmpty())
    {
        const int r = stack.back();
        stack.popBack();
        const Node& nd = m_nodes[r];
        for (int s = 0; s < 4; ++s)
        {
            const zvUint32 d = nd.data[s];
            if (d == 0)
            {
                continue;
            }
            if (d & 1)
            {
                const zvUint32 id = d >> 1;
                if (id >= zvUint32(numLeaves))
                {
                    ZV_ERROR(0x236BB5DF, "Leaf data out-of-range.");
                    continue;
                }
                if (!(m_leavesLocations[int(id)] == makeLocation(r, s)))
                {
                    ZV_ERROR(0x236BB5DE, "Invalid handle location.");
                }
                continue;
            }
            const zvUint32 c = d >> 1;
            if (c >= zvUint32(numParents) || c >= zvUint32(numNodes))
            {
                continue;
            }
            if (!(m_nodesParents[int(c)] == makeLocation(r, s)))
            {
                ZV_ERROR(0x236BB5DD, "Invalid parent.");
            }
            // Visits each node once, so damaged links that form a cycle or share a child cannot
            // keep the walk going forever.
            if (!reached[int(c)])
            {
                reached[int(c)] = 1;
                stack.pushBack(int(c));
            }
        }
    }

    for (int i = 0; i < numNodes; ++i)
    {
        // Nodes outside the walk, such as slot 0 and spare nodes, are exempt from the child count
        // rules.
        if (!reached[i])
        {
            continue;
        }
        const Node& nd = m_nodes[i];
        const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(nd.data));
        // One bit per lane in use. The signed comparison works because a 30-bit node index doubled
        // still fits below the sign bit.
        const int p = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(w, _mm_setzero_si128())));
        const bool hasParent = i < numParents && m_nodesParents[i].hasNode();
        if (p == 0)
        {
            if (hasParent)
            {
                ZV_ERROR(0xB35EF6EF, "Valid parent from invalid node.");
            }
        }
        else if (!hasParent)
        {
            // Only the root may hold children without having a parent, and for the same reason it
            // escapes the two-children check below.
            if (i != 1)
            {
                ZV_ERROR(0xB35EF6EF, "Invalid parent from valid node.");
            }
        }
        else if (g_vectorLaneCount[p] < 2)
        {
            ZV_ERROR(0xB35EF6EF, "Node contains only one valid child.");
        }
    }
}
