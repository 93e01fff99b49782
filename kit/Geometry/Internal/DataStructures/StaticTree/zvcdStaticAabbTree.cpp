/*
 * Runs box, ray, swept-box, nearest-point and overlapping-pair queries over a binary tree kept in
 * one flat node array, and manages the life of that array. A node holds its box only relative to
 * its parent's box, so each walk starts from the storage's domain and decodes boxes on the way
 * down, carrying them in stack entries. The box query and the ray query share one walk each, and
 * the public methods wrap these with a collector; the nearest-point and pair queries have loops of
 * their own. The walks follow child offsets without checks, so loaded storage has to go through
 * finishLoadedObject() before the first query. One flag beside the storage pointer says whether
 * the tree frees the storage or merely lets go of it.
 */
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticAabbTree.h>

#include <Geometry/Internal/Algorithms/TreeQueries/zvcdTreeQueries.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

typedef zvcdStaticTree::Codec3Axis6 Node;

namespace
{
    /// A pending node: its box exists only while its parent is visited, so it travels with it.
    struct Entry
    {
        zvAabb m_aabb;
        zvUint32 m_index;
    };
    // The box takes two 16-byte vectors and the index 4 bytes; 16-byte alignment pads the 36 bytes
    // to 48.
    static_assert(sizeof(Entry) == 48);

    struct PairEntry
    {
        Entry m_a;
        Entry m_b;
    };
    static_assert(sizeof(PairEntry) == 96);

    /// Size nodes backed by a block at least that large.
    bool hasSoundNodeHeader(const zvArray<Node>& nodes)
    {
        const int size = nodes.getSize();
        // An empty array may have a null data pointer; a non-empty one may not. The capacity test
        // also rejects a size that reaches past the block.
        return size >= 0 && size <= nodes.getCapacity() && (size == 0 || nodes.begin() != ZV_NULL);
    }

    typedef zvcdTreeQueriesStack<Entry> Stack;
    typedef zvcdTreeQueriesStack<PairEntry> PairStack;

    ZV_FORCE_INLINE void makeView(const Node* nodes, zvUint32 i, const zvAabb& box, zvcdStaticTree::NodeView& view)
    {
        view.m_aabb = box;
        // The view points into the node array, so it must not outlive the storage or a rebuild of
        // the tree.
        view.m_node = nodes + i;
        view.m_index = i;
    }

    /// The two children of internal node i, decoded against its box.
    ZV_FORCE_INLINE void decodeChildren(const Node* nodes, zvUint32 i, const zvAabb& box, Entry& c0, Entry& c1)
    {
        const Node& n = nodes[i];
        // Nodes lie in pre-order: the first child directly follows its parent, and the offset
        // jumps over the whole first subtree to the second child. With i = 4 and an offset of 6,
        // the children are nodes 5 and 10, and nodes 5 to 9 form the first subtree.
        c0.m_index = i + 1;
        c1.m_index = i + zvUint32(n.getChildOffsetUnchecked());
        // The step size depends on the parent box alone, so one computation serves both children.
        // The box must not be the one inside c0 or c1, because it is read again after c0 has been
        // written; callers decode into fresh entries and assign to their current entry afterwards.
        const __m128 e = zvcdStaticTree::Codec3Axis::getStepSize(box);
        zvcdStaticTree::Codec3Axis::decode(box, e, nodes[c0.m_index].m_xyz, c0.m_aabb);
        zvcdStaticTree::Codec3Axis::decode(box, e, nodes[c1.m_index].m_xyz, c1.m_aabb);
    }

    // Depth-first walk that hands each leaf whose box overlaps the query to visit, which returns
    // false to end the search. An entry is tested for overlap before it becomes current or is
    // pushed, so popped entries need no second test. Leaves arrive in ascending node order, since
    // the first child is taken before the second.
    template <typename VISIT>
    void aabbWalk(const zvcdStaticTree::DefaultTreeStorage6& tree, const zvAabb& aabb, VISIT& visit)
    {
        // The root has no parent to test it, so its box, the domain, is tested here.
        if (tree.getNumNodes() == 0 || !zvcdTreeQueries::overlaps(tree.m_domain, aabb))
        {
            return;
        }
        const Node* nodes = tree.m_nodes.begin();
        Stack stack;
        Entry cur = {tree.m_domain, 0};
        // Once visit has returned false, this stays false: the entries left on the stack are
        // popped without being decoded or visited, and the walk ends when the stack is empty.
        bool go = true;
        for (;;)
        {
            if (nodes[cur.m_index].isInternal())
            {
                if (go)
                {
                    Entry c0, c1;
                    decodeChildren(nodes, cur.m_index, cur.m_aabb, c0, c1);
                    const bool o0 = zvcdTreeQueries::overlaps(c0.m_aabb, aabb);
                    const bool o1 = zvcdTreeQueries::overlaps(c1.m_aabb, aabb);
                    if (o0 || o1)
                    {
                        if (o0 && o1)
                        {
                            stack.push(c1);
                        }
                        // With both children hit, the second is already pending and the first is
                        // taken. With one hit, the walk moves to that child without touching the
                        // stack.
                        cur = o0 ? c0 : c1;
                        continue;
                    }
                }
            }
            else if (go)
            {
                go = visit(cur);
            }
            if (stack.isEmpty())
            {
                return;
            }
            cur = stack.popIndex();
        }
    }

    // Casts a ray against the node boxes grown by radius on each axis, and returns 1 if the
    // collector accepted at least one leaf, else 0. A zero radius gives a plain ray cast.
    int rayWalk(const zvcdStaticTree::DefaultTreeStorage6& tree, const zvcdRay& ray, __m128 radius,
                zvcdAabbTreeQueries::RaycastCollector* collector)
    {
        if (tree.getNumNodes() == 0)
        {
            return 0;
        }
        const Node* nodes = tree.m_nodes.begin();
        // The current maximum fraction starts from the w component of the ray's direction and is
        // replaced after each leaf by what the collector leaves in it.
        __m128 f = ray.m_direction.getW().m_real;
        __m128 enter0, enter1;
        // The fraction is captured by reference, so each test uses the value as lowered so far.
        // Growing the box instead of the ray keeps the ray a line: a side from 2 to 3 with radius
        // 0.5 is tested as 1.5 to 3.5.
        auto hits = [&ray, radius, &f](const zvAabb& b, __m128& enter)
        {
            return zvcdTreeQueries::rayHits(ray, f, _mm_sub_ps(b.m_min.m_quad, radius),
                                            _mm_add_ps(b.m_max.m_quad, radius), enter);
        };
        if (!hits(tree.m_domain, enter0))
        {
            return 0;
        }
        Stack stack;
        Entry cur = {tree.m_domain, 0};
        int hit = 0;
        for (;;)
        {
            const Node& node = nodes[cur.m_index];
            if (node.isInternal())
            {
                Entry c0, c1;
                decodeChildren(nodes, cur.m_index, cur.m_aabb, c0, c1);
                const bool h0 = hits(c0.m_aabb, enter0);
                const bool h1 = hits(c1.m_aabb, enter1);
                if (h0 && h1)
                {
                    // The child entered first is walked first and a tie goes to c0. A hit found
                    // there can shorten the ray enough to drop the other child when it is popped.
                    if (_mm_comile_ss(enter0, enter1))
                    {
                        stack.push(c1);
                        cur = c0;
                    }
                    else
                    {
                        stack.push(c0);
                        cur = c1;
                    }
                    continue;
                }
                if (h0 || h1)
                {
                    cur = h0 ? c0 : c1;
                    continue;
                }
            }
            else
            {
                zvcdStaticTree::NodeView view;
                makeView(nodes, cur.m_index, cur.m_aabb, view);
                zvSimdReal fraction(f);
                // The results are combined with OR, so a later leaf that is refused does not erase
                // an earlier hit.
                hit |= collector->processLeaf(node.getLeafDataUnchecked(), view, fraction) ? 1 : 0;
                // Copies the top lane of the collector's fraction into all four lanes, so that the
                // packed box tests see the same limit in each.
                f = _mm_shuffle_ps(fraction.m_real, fraction.m_real, _MM_SHUFFLE(3, 3, 3, 3));
            }
            // A pending node was tested against the fraction of its time; a leaf since may have lowered it.
            do
            {
                if (stack.isEmpty())
                {
                    return hit;
                }
                // Entries that the shortened ray no longer reaches are discarded here before their
                // children are decoded. The entry fraction written by this test is not used.
                cur = stack.popIndex();
            } while (!hits(cur.m_aabb, enter0));
        }
    }
} // namespace

// The unbuilt state: no storage, with the flag set so that storage made later is freed by the
// tree.
zvcdStaticAabbTree::zvcdStaticAabbTree() : m_shouldDeleteTree(true), m_treePtr(ZV_NULL) {}

zvcdStaticAabbTree::~zvcdStaticAabbTree()
{
    releaseStorage();
}

// Frees the storage if the tree owns it, otherwise just drops the pointer. The nodes go first
// because they are reached through the storage object. The pointer ends up null in both cases, so
// a second call does nothing.
void zvcdStaticAabbTree::releaseStorage()
{
    if (m_treePtr && m_shouldDeleteTree)
    {
        m_treePtr->m_nodes.clearAndDeallocate();
        delete m_treePtr;
    }
    m_treePtr = ZV_NULL;
}

void zvcdStaticAabbTree::finishLoadedObject(int flag)
{
    // With a zero flag nothing is changed or checked, including the ownership flag.
    if (!flag)
    {
        return;
    }
    // The stored storage belongs to the load (a loaded buffer, or an uncounted
    // block the loaded resource frees), never to the tree.
    m_shouldDeleteTree = false;
    // The queries follow stored offsets unchecked, so a loaded tree is
    // walked once here rather than on every query.
    if (m_treePtr && !isValidStorage(*m_treePtr))
    {
        ZV_ASSERT(ID_CORRUPT_LOADED_TREE, false, "Loaded static AABB tree is corrupt; it is left empty");
        // A block named by a broken header is only dropped: its size is not known.
        if (hasSoundNodeHeader(m_treePtr->m_nodes))
        {
            m_treePtr->releaseNodes();
        }
        else
        {
            m_treePtr->m_nodes.setDataUserFree(ZV_NULL, 0, 0);
        }
        // The domain is emptied along with the nodes, so that no box remains of the rejected tree.
        m_treePtr->m_domain.setEmpty();
    }
}

// Checks the nodes by splitting index ranges: an internal node must divide the rest of its range
// into two subtrees, and a leaf must fill its range exactly. For three nodes with a root offset of
// 2, the range [0, 3) becomes [1, 2) and [2, 3); both hold one leaf, so the storage is valid. Had
// node 1 been internal, its offset could not fit in a range of one node and the result would be
// false.
bool zvcdStaticAabbTree::isValidStorage(const zvcdStaticTree::DefaultTreeStorage6& storage)
{
    if (!hasSoundNodeHeader(storage.m_nodes))
    {
        return false;
    }
    const int numNodes = storage.m_nodes.getSize();
    if (numNodes == 0)
    {
        return true;
    }
    // Pending subtrees as [first, end) node ranges; ranges are disjoint, so
    // every node is visited at most once and the walk cannot loop.
    struct Range
    {
        int m_first;
        int m_end;
    };
    zvArray<Range> stack;
    Range cur = {0, numNodes};
    for (;;)
    {
        const Node& node = storage.m_nodes[cur.m_first];
        if (node.isInternal())
        {
            const int offset = node.getChildOffsetUnchecked();
            const int second = cur.m_first + offset;
            // Both subtrees must be non-empty and lie inside the parent's range.
            if (offset < 2 || offset >= cur.m_end - cur.m_first)
            {
                return false;
            }
            // The push below does not check for room, so it is made here. If memory runs out, the
            // storage counts as invalid, since the check could not be completed.
            if (stack.getSize() == stack.getCapacity() && stack.reserve(stack.getSize() + 1).isFailure())
            {
                return false;
            }
            const Range right = {second, cur.m_end};
            stack.pushBackUnchecked(right);
            cur.m_end = second;
            cur.m_first++;
            continue;
        }
        // A leaf with nodes left over in its range means some nodes belong to no subtree.
        if (cur.m_end != cur.m_first + 1)
        {
            return false;
        }
        if (stack.isEmpty())
        {
            return true;
        }
        cur = stack.back();
        stack.popBack();
    }
}

zvResult zvcdStaticAabbTree::buildFromDynamicTree(const zvcdDynamicAabbTree& tree)
{
    // Must come before the flag is set below: the flag still describes the old storage, and
    // setting it first would free storage that belongs to a load.
    releaseStorage();
    m_treePtr = new zvcdStaticTree::DefaultTreeStorage6();
    // A loaded tree rebuilt this way owns its new storage.
    m_shouldDeleteTree = true;
    if (!m_treePtr)
    {
        return ZV_FAILURE;
    }
    // A dynamic tree without storage gives a built but empty tree, which counts as success;
    // queries on it find nothing and do not report an unbuilt tree.
    if (!tree.m_treePtr)
    {
        return ZV_SUCCESS;
    }
    return m_treePtr->convertFromDynamicTree(*tree.m_treePtr);
}

int zvcdStaticAabbTree::getNumLeaves() const
{
    // In a full binary tree, n leaves come with n - 1 internal nodes. Five nodes give (5 + 1) / 2
    // = 3 leaves, and an empty tree gives 1 / 2 = 0 in integer division.
    return m_treePtr ? (m_treePtr->getNumNodes() + 1) / 2 : 0;
}

int zvcdStaticAabbTree::getMemoryFootprint() const
{
    // Counts the nodes in use, not the capacity of the array. A built but empty tree still counts
    // its storage object.
    return m_treePtr ? m_treePtr->getNumNodes() * int(sizeof(Node)) + int(sizeof(zvcdStaticTree::DefaultTreeStorage6))
                     : 0;
}

void zvcdStaticAabbTree::queryAabb(const zvAabb& aabb, zvcdAabbTreeQueries::AabbCollector* collector) const
{
    ZV_ASSERT(0x54fe485b, m_treePtr, "Call zvcdStaticAabbTree::buildFromDynamicTree() first!");
    ZV_ASSERT(0x66104157, aabb.isEmpty() || aabb.isValid(), "aabb.isEmpty() || aabb.isValid()");
    if (!m_treePtr)
    {
        return;
    }
    queryAabb(*m_treePtr, aabb, collector);
}

void zvcdStaticAabbTree::queryAabb(const zvcdStaticTree::DefaultTreeStorage6& storage, const zvAabb& aabb,
                                   zvcdAabbTreeQueries::AabbCollector* collector)
{
    const Node* nodes = storage.m_nodes.begin();
    auto visit = [nodes, collector](const Entry& e)
    {
        zvcdStaticTree::NodeView view;
        makeView(nodes, e.m_index, e.m_aabb, view);
        // The collector's return value goes straight to the walk, so false ends the query early.
        return collector->processLeaf(nodes[e.m_index].getLeafDataUnchecked(), view);
    };
    aabbWalk(storage, aabb, visit);
}

int zvcdStaticAabbTree::castRay(const zvcdStaticTree::DefaultTreeStorage6& storage, const zvcdRay& ray,
                                zvcdAabbTreeQueries::RaycastCollector* collector)
{
    return rayWalk(storage, ray, _mm_setzero_ps(), collector);
}

int zvcdStaticAabbTree::castAabb(const zvcdStaticTree::DefaultTreeStorage6& storage, const zvcdRay& ray,
                                 const zvVector4f& halfExtents, zvcdAabbTreeQueries::RaycastCollector* collector)
{
    return rayWalk(storage, ray, halfExtents.m_quad, collector);
}

// Appends the data of the overlapping leaves to leavesOut. The array is not cleared first, so
// earlier contents stay in front.
zvResult zvcdStaticAabbTree::queryAabbIntoArray(const zvAabb& aabb,
                                                zvArray<zvUint32, zvContainerTempAllocator>& leavesOut) const
{
    ZV_ASSERT(0x54fe485b, m_treePtr, "Call zvcdStaticAabbTree::buildFromDynamicTree() first!");
    ZV_ASSERT(0x66104157, aabb.isEmpty() || aabb.isValid(), "aabb.isEmpty() || aabb.isValid()");
    if (!m_treePtr)
    {
        return ZV_FAILURE;
    }
    const Node* nodes = m_treePtr->m_nodes.begin();
    zvResult result = ZV_SUCCESS;
    auto visit = [nodes, &leavesOut, &result](const Entry& e)
    {
        // After a failed reserve, the remaining leaves are passed over; the array keeps those
        // added before the failure and the caller gets ZV_FAILURE.
        if (result.isSuccess())
        {
            if (leavesOut.getSize() == leavesOut.getCapacity() &&
                leavesOut.reserve(leavesOut.getSize() + 1).isFailure())
            {
                result = ZV_FAILURE;
                return true;
            }
            leavesOut.pushBackUnchecked(nodes[e.m_index].getLeafDataUnchecked());
        }
        return true;
    };
    aabbWalk(*m_treePtr, aabb, visit);
    return result;
}

int zvcdStaticAabbTree::castRay(const zvVector4f& from, const zvVector4f& to,
                                zvcdAabbTreeQueries::RaycastCollector* collector) const
{
    ZV_ASSERT(0x54fe485a, m_treePtr, "Call zvcdStaticAabbTree::buildFromDynamicTree() first!");
    if (!m_treePtr)
    {
        return 0;
    }
    zvcdRay ray;
    ray.setEndPoints(from, to);
    return rayWalk(*m_treePtr, ray, _mm_setzero_ps(), collector);
}

int zvcdStaticAabbTree::castSphere(const zvVector4f& from, const zvVector4f& to, const zvVector4f& radius,
                                   zvcdAabbTreeQueries::RaycastCollector* collector) const
{
    ZV_ASSERT(0x54fe485a, m_treePtr, "Call zvcdStaticAabbTree::buildFromDynamicTree() first!");
    if (!m_treePtr)
    {
        return 0;
    }
    zvcdRay ray;
    ray.setEndPoints(from, to);
    // The radius grows the boxes by the same amount on each axis and does not round their corners.
    // A leaf can therefore reach the collector although its box is slightly farther from the path
    // than the radius; the exact test is left to the collector.
    return rayWalk(*m_treePtr, ray, radius.m_quad, collector);
}

// Walks the tree with the nearer child first and keeps the smallest squared distance found.
// Without a collector, the distance to the leaf's box decides; with one, the collector supplies
// both distance and point.
int zvcdStaticAabbTree::getClosestPoint(const zvVector4f& point, zvSimdReal maxDistance,
                                        zvcdAabbTreeQueries::ClosestPointCollector* collector,
                                        zvVector4f& closestPointOut) const
{
    ZV_ASSERT(0x54fe485c, m_treePtr, "Call zvcdStaticAabbTree::buildFromDynamicTree() first!");
    // Distances are compared squared, which avoids square roots: a maximum distance of 3 starts
    // the search at 9. A collector must therefore return a squared distance too.
    __m128 best = _mm_mul_ps(maxDistance.m_real, maxDistance.m_real);
    // When no leaf is near enough, closestPointOut receives the query point itself and the result
    // is -1. Leaf data is stored in 23 bits, so it cannot be mistaken for -1.
    zvVector4f bestPoint = point;
    int bestLeaf = -1;
    if (m_treePtr && m_treePtr->getNumNodes() > 0 &&
        _mm_comile_ss(zvcdTreeQueries::distanceSquared(m_treePtr->m_domain, point.m_quad), best))
    {
        const Node* nodes = m_treePtr->m_nodes.begin();
        Stack stack;
        Entry cur = {m_treePtr->m_domain, 0};
        for (;;)
        {
            const Node& node = nodes[cur.m_index];
            if (node.isInternal())
            {
                Entry c0, c1;
                decodeChildren(nodes, cur.m_index, cur.m_aabb, c0, c1);
                const __m128 d0 = zvcdTreeQueries::distanceSquared(c0.m_aabb, point.m_quad);
                const __m128 d1 = zvcdTreeQueries::distanceSquared(c1.m_aabb, point.m_quad);
                // Boxes pass when their distance equals the best, but a leaf must be strictly
                // nearer to win. A leaf at exactly the maximum distance is thus visited and not
                // returned.
                const bool p0 = _mm_comile_ss(d0, best);
                const bool p1 = _mm_comile_ss(d1, best);
                if (p0 && p1)
                {
                    // Taking the nearer child first lowers the best distance early, so more of the
                    // later children are rejected. A tie goes to c0.
                    if (_mm_comilt_ss(d1, d0))
                    {
                        stack.push(c0);
                        cur = c1;
                    }
                    else
                    {
                        stack.push(c1);
                        cur = c0;
                    }
                    continue;
                }
                if (p0 || p1)
                {
                    cur = p0 ? c0 : c1;
                    continue;
                }
            }
            else
            {
                zvVector4f candidate;
                __m128 d;
                if (collector)
                {
                    zvcdStaticTree::NodeView view;
                    makeView(nodes, cur.m_index, cur.m_aabb, view);
                    // The candidate starts as the query point, so it has a defined value even if
                    // the collector does not write it.
                    candidate = point;
                    d = collector->processLeaf(node.getLeafDataUnchecked(), view, point, candidate, zvSimdReal(best))
                            .m_real;
                }
                else
                {
                    // Clamping the point to the box gives the nearest point of the box, or the
                    // point itself, at distance 0, when it lies inside.
                    candidate.setClamped(point, cur.m_aabb.m_min, cur.m_aabb.m_max);
                    d = zvcdTreeQueries::distanceSquared(cur.m_aabb, point.m_quad);
                }
                // Of two leaves at the same distance, the one visited first is kept.
                if (_mm_comilt_ss(d, best))
                {
                    best = _mm_shuffle_ps(d, d, _MM_SHUFFLE(0, 0, 0, 0));
                    bestPoint = candidate;
                    bestLeaf = int(node.getLeafDataUnchecked());
                }
            }
            if (stack.isEmpty())
            {
                break;
            }
            // Pending entries are not compared again with the lowered best distance; the strict
            // test at the leaves keeps a farther one from replacing the result.
            cur = stack.popIndex();
        }
    }
    closestPointOut = bestPoint;
    return bestLeaf;
}

void zvcdStaticAabbTree::queryOverlapPairs(zvcdAabbTreeQueries::AllPairsCollector* collector) const
{
    pairWalk(*this, *this, true, collector);
}

void zvcdStaticAabbTree::queryOverlapPairsWith(const zvcdStaticAabbTree& other,
                                               zvcdAabbTreeQueries::AllPairsCollector* collector) const
{
    pairWalk(*this, other, false, collector);
}

// Walks two trees together, or one tree against itself, and reports pairs of leaves whose boxes
// overlap. In self mode, an unordered pair is reported at most once, with the lower node index
// first, and a leaf is not paired with itself.
void zvcdStaticAabbTree::pairWalk(const zvcdStaticAabbTree& ta, const zvcdStaticAabbTree& tb, bool self,
                                  zvcdAabbTreeQueries::AllPairsCollector* collector) const
{
    ZV_ASSERT(0xbd212d59, !self || &ta == &tb, "both tree must reference the same object");
    if (!ta.m_treePtr || !tb.m_treePtr || ta.m_treePtr->getNumNodes() == 0 || tb.m_treePtr->getNumNodes() == 0)
    {
        return;
    }
    const zvcdStaticTree::DefaultTreeStorage6& a = *ta.m_treePtr;
    const zvcdStaticTree::DefaultTreeStorage6& b = self ? a : *tb.m_treePtr;
    // Skipped in self mode, where both sides start at the same root.
    if (!self && !zvcdTreeQueries::overlaps(a.m_domain, b.m_domain))
    {
        return;
    }
    const Node* na = a.m_nodes.begin();
    const Node* nb = b.m_nodes.begin();
    PairStack stack;
    // Tests the pair before storing it, so a popped pair is known to overlap and two leaves can be
    // reported without another test.
    auto pushIf = [&stack](const Entry& x, const Entry& y)
    {
        if (zvcdTreeQueries::overlaps(x.m_aabb, y.m_aabb))
        {
            const PairEntry e = {x, y};
            stack.push(e);
        }
    };
    PairEntry cur = {{a.m_domain, 0}, {b.m_domain, 0}};
    for (;;)
    {
        const bool ai = na[cur.m_a.m_index].isInternal();
        const bool bi = nb[cur.m_b.m_index].isInternal();
        // Equal indices mean the same node only in self mode; in two different trees they are
        // unrelated nodes.
        if (self && cur.m_a.m_index == cur.m_b.m_index)
        {
            if (ai)
            {
                Entry c0, c1;
                decodeChildren(na, cur.m_a.m_index, cur.m_a.m_aabb, c0, c1);
                // A node against itself splits into three pairs: each child with itself, and the
                // two children with each other. The mirrored pair (c1, c0) is left out, which
                // prevents double reports. For a root with leaves 1 and 2, (2, 2) and, if they
                // overlap, (1, 2) are pushed and (1, 1) is taken; only (1, 2) reaches the
                // collector.
                const PairEntry e11 = {c1, c1};
                stack.push(e11);
                pushIf(c0, c1);
                cur.m_a = c0;
                cur.m_b = c0;
                continue;
            }
        }
        else if (ai && bi)
        {
            Entry a0, a1, b0, b1;
            decodeChildren(na, cur.m_a.m_index, cur.m_a.m_aabb, a0, a1);
            decodeChildren(nb, cur.m_b.m_index, cur.m_b.m_aabb, b0, b1);
            // Pushed in reverse, so that (a0, b0) is popped first.
            pushIf(a1, b1);
            pushIf(a1, b0);
            pushIf(a0, b1);
            pushIf(a0, b0);
        }
        else if (ai)
        {
            Entry a0, a1;
            decodeChildren(na, cur.m_a.m_index, cur.m_a.m_aabb, a0, a1);
            // The other side is already a leaf, so it is kept whole, with its box, while this side
            // goes down a level.
            pushIf(a1, cur.m_b);
            pushIf(a0, cur.m_b);
        }
        else if (bi)
        {
            Entry b0, b1;
            decodeChildren(nb, cur.m_b.m_index, cur.m_b.m_aabb, b0, b1);
            pushIf(cur.m_a, b1);
            pushIf(cur.m_a, b0);
        }
        else
        {
            zvcdStaticTree::NodeView va, vb;
            makeView(na, cur.m_a.m_index, cur.m_a.m_aabb, va);
            makeView(nb, cur.m_b.m_index, cur.m_b.m_aabb, vb);
            // The first leaf comes from ta and the second from tb, whichever side was split on the
            // way down.
            collector->processPair(na[cur.m_a.m_index].getLeafDataUnchecked(), va,
                                   nb[cur.m_b.m_index].getLeafDataUnchecked(), vb);
        }
        if (stack.isEmpty())
        {
            return;
        }
        cur = stack.popIndex();
    }
}
