/*
 * Answers box, ray, sphere, nearest-point and leaf-pair queries by walking the node array of a
 * dynamic tree with a loop and the caller's stack instead of recursion. The two box queries share
 * one walk, as do the ray and sphere casts and the two pair queries, while the bundle cast and the
 * nearest-point search run their own loops. Boxes are tested before a node is entered or pushed,
 * except for a node paired with itself. Leaves go to a visitor or collector, which may end the
 * reporting, shorten a ray or shrink the search distance for the rest of the walk. Node pointers
 * are fetched once per query, so a callback must not change the tree.
 */
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdTreeQueries.h>

typedef zvcdDynamicTree::DefaultTree48Storage::Node Node;

namespace
{
    // The view copies the box but points into the node array, so it is good only while that array
    // stays in place.
    ZV_FORCE_INLINE void makeView(const Node* nodes, zvUint32 i, zvcdDynamicTree::NodeView& view)
    {
        view.m_aabb = nodes[i].m_aabb;
        view.m_node = nodes + i;
        view.m_index = i;
    }

    /// The shared walk of the box queries; visit(leaf) returns false to stop reporting.
    template <typename VISIT>
    ZV_FORCE_INLINE void aabbWalk(const zvcdTreeQueries::Tree& tree, zvcdTreeQueries::Stack& stack, const zvAabb& aabb,
                                  VISIT& visit)
    {
        const zvUint32 root = tree.getRoot();
        // Index 0 stands for "no node", so a root of 0 means an empty tree.
        if (root == 0)
        {
            return;
        }
        const Node* nodes = tree.m_nodes.begin();
        // The loop tests only children, so the root needs its own test here; after it, each node
        // reached is known to overlap.
        if (!zvcdTreeQueries::overlaps(nodes[root].m_aabb, aabb))
        {
            return;
        }
        const int entrySize = stack.getSize();
        // Once go turns false no node is expanded or visited, but the loop keeps popping, so the
        // stack is back at its entry size on return.
        bool go = true;
        zvUint32 n = root;
        for (;;)
        {
            const Node& node = nodes[n];
            if (node.isInternal())
            {
                if (go)
                {
                    const zvUint32 c0 = node.m_children[0];
                    const zvUint32 c1 = node.m_children[1];
                    const bool o0 = zvcdTreeQueries::overlaps(nodes[c0].m_aabb, aabb);
                    const bool o1 = zvcdTreeQueries::overlaps(nodes[c1].m_aabb, aabb);
                    if (o0)
                    {
                        if (o1)
                        {
                            // The first child is entered directly and only the second waits on the
                            // stack, which gives first-child-first order and saves a push and pop
                            // per level.
                            stack.push(c1);
                        }
                        n = c0;
                        continue;
                    }
                    if (o1)
                    {
                        n = c1;
                        continue;
                    }
                }
            }
            else if (go)
            {
                go = visit(n);
            }
            // Entries at or below entrySize belong to the caller, so this check has to come before
            // the pop.
            if (stack.getSize() <= entrySize)
            {
                return;
            }
            n = stack.popIndex();
        }
    }

    /// Slab walk shared by ray and sphere casts; radius grows every box.
    template <bool GROW>
    bool rayWalk(const zvcdTreeQueries::Tree& tree, zvcdTreeQueries::Stack& stack, const zvcdRay& ray, __m128 radius,
                 zvcdAabbTreeQueries::RaycastCollector* collector)
    {
        const zvUint32 root = tree.getRoot();
        if (root == 0)
        {
            return false;
        }
        const Node* nodes = tree.m_nodes.begin();
        // The current ray limit. Collectors can lower it at a leaf, and later box tests then use
        // the lower value.
        __m128 f = ray.m_direction.getW().m_real;
        __m128 enter0;
        __m128 enter1;
        // GROW is a compile-time constant, so the plain ray cast does no arithmetic with radius.
        auto boxMin = [radius](const zvAabb& b) { return GROW ? _mm_sub_ps(b.m_min.m_quad, radius) : b.m_min.m_quad; };
        auto boxMax = [radius](const zvAabb& b) { return GROW ? _mm_add_ps(b.m_max.m_quad, radius) : b.m_max.m_quad; };
        if (!zvcdTreeQueries::rayHits(ray, f, boxMin(nodes[root].m_aabb), boxMax(nodes[root].m_aabb), enter0))
        {
            return false;
        }
        const int entrySize = stack.getSize();
        bool hit = false;
        zvUint32 n = root;
        for (;;)
        {
            const Node& node = nodes[n];
            if (node.isInternal())
            {
                const zvUint32 c0 = node.m_children[0];
                const zvUint32 c1 = node.m_children[1];
                const bool h0 =
                    zvcdTreeQueries::rayHits(ray, f, boxMin(nodes[c0].m_aabb), boxMax(nodes[c0].m_aabb), enter0);
                const bool h1 =
                    zvcdTreeQueries::rayHits(ray, f, boxMin(nodes[c1].m_aabb), boxMax(nodes[c1].m_aabb), enter1);
                if (h0 && h1)
                {
                    // The child entered first along the ray is walked first, ties going to c0, so
                    // that a hit there can lower f before the other subtree is expanded. A pushed
                    // node is not tested again when popped: if c1 is a leaf entered at 0.6 and a
                    // hit under c0 lowers f to 0.3, c1 still reaches the collector, with fraction
                    // 0.3.
                    if (_mm_comile_ss(enter0, enter1))
                    {
                        stack.push(c1);
                        n = c0;
                    }
                    else
                    {
                        stack.push(c0);
                        n = c1;
                    }
                    continue;
                }
                if (h0 || h1)
                {
                    n = h0 ? c0 : c1;
                    continue;
                }
            }
            else
            {
                zvcdDynamicTree::NodeView view;
                makeView(nodes, n, view);
                zvSimdReal fraction(f);
                // A hit does not end the walk; it is only recorded, and pruning comes solely from
                // a lowered fraction.
                hit |= collector->processLeaf(node.m_children[1], view, fraction);
                f = fraction.m_real;
                // The limit is taken back from lane 3 and spread to all lanes, because rayHits
                // compares lane 0. A collector that changes the fraction must therefore have the
                // new value in w.
                f = _mm_shuffle_ps(f, f, _MM_SHUFFLE(3, 3, 3, 3));
            }
            if (stack.getSize() <= entrySize)
            {
                return hit;
            }
            n = stack.popIndex();
        }
    }

    /// The pair walk of both pair queries; SELF starts at (root, root) without a box test.
    template <bool SELF>
    void pairWalk(const zvcdTreeQueries::Tree& ta, const zvcdTreeQueries::Tree& tb, zvcdTreeQueries::PairStack& stack,
                  zvcdAabbTreeQueries::AllPairsCollector* collector)
    {
        const zvUint32 ra = ta.getRoot();
        const zvUint32 rb = tb.getRoot();
        if (ra == 0 || rb == 0)
        {
            return;
        }
        const Node* na = ta.m_nodes.begin();
        const Node* nb = tb.m_nodes.begin();
        // A tree always has to be searched against itself, so the root test applies only to the
        // two-tree walk.
        if (!SELF && !zvcdTreeQueries::overlaps(na[ra].m_aabb, nb[rb].m_aabb))
        {
            return;
        }
        const int entrySize = stack.getSize();
        zvcdTreeQueriesIndexPair p = {ra, rb};
        // Testing before the push keeps non-overlapping pairs off the stack, so a popped pair of
        // different nodes needs no further test.
        auto pushIf = [&stack, na, nb](zvUint32 a, zvUint32 b)
        {
            if (zvcdTreeQueries::overlaps(na[a].m_aabb, nb[b].m_aabb))
            {
                const zvcdTreeQueriesIndexPair e = {a, b};
                stack.push(e);
            }
        };
        for (;;)
        {
            const Node& a = na[p.m_a];
            const Node& b = nb[p.m_b];
            // A node paired with itself splits into (c0, c0), (c0, c1) and (c1, c1). Leaving out
            // (c1, c0) is what reports each pair once. With c0 holding leaves A and B, c1 being
            // leaf C and all boxes overlapping, the reports are AB, AC, BC. A leaf paired with
            // itself falls through to the pop and reports nothing.
            if (SELF && p.m_a == p.m_b)
            {
                if (a.isInternal())
                {
                    const zvUint32 c0 = a.m_children[0];
                    const zvUint32 c1 = a.m_children[1];
                    const zvcdTreeQueriesIndexPair e11 = {c1, c1};
                    stack.push(e11);
                    pushIf(c0, c1);
                    p.m_a = c0;
                    p.m_b = c0;
                    continue;
                }
            }
            else if (a.isInternal())
            {
                if (b.isInternal())
                {
                    // Pushed in reverse, since the stack returns the last entry first: (0, 0) is
                    // handled before (0, 1), (1, 0) and (1, 1).
                    pushIf(a.m_children[1], b.m_children[1]);
                    pushIf(a.m_children[1], b.m_children[0]);
                    pushIf(a.m_children[0], b.m_children[1]);
                    pushIf(a.m_children[0], b.m_children[0]);
                }
                else
                {
                    // A leaf on one side stays fixed while the other side descends, so trees of
                    // different depth still end in leaf-leaf pairs.
                    pushIf(a.m_children[1], p.m_b);
                    pushIf(a.m_children[0], p.m_b);
                }
            }
            else if (b.isInternal())
            {
                pushIf(p.m_a, b.m_children[1]);
                pushIf(p.m_a, b.m_children[0]);
            }
            else
            {
                zvcdDynamicTree::NodeView va;
                zvcdDynamicTree::NodeView vb;
                makeView(na, p.m_a, va);
                makeView(nb, p.m_b, vb);
                collector->processPair(a.m_children[1], va, b.m_children[1], vb);
            }
            if (stack.getSize() <= entrySize)
            {
                return;
            }
            p = stack.popIndex();
        }
    }
} // namespace

void zvcdTreeQueries::aabbQuery(const Tree& tree, Stack& stack, const zvAabb& aabb,
                                zvcdAabbTreeQueries::AabbCollector* collector)
{
    ZV_ASSERT(0x66104157, aabb.isEmpty() || aabb.isValid(), "aabb.isEmpty() || aabb.isValid()");
    const Node* nodes = tree.m_nodes.begin();
    auto visit = [nodes, collector](zvUint32 n)
    {
        zvcdDynamicTree::NodeView view;
        makeView(nodes, n, view);
        // A leaf keeps its data in m_children[1], the slot that holds the second child's index in
        // an internal node.
        return collector->processLeaf(nodes[n].m_children[1], view);
    };
    aabbWalk(tree, stack, aabb, visit);
}

zvResult zvcdTreeQueries::aabbQueryIntoArray(const Tree& tree, Stack& stack, const zvAabb& aabb,
                                             zvArray<zvUint32, zvContainerTempAllocator>& leavesOut)
{
    ZV_ASSERT(0x66104157, aabb.isEmpty() || aabb.isValid(), "aabb.isEmpty() || aabb.isValid()");
    const Node* nodes = tree.m_nodes.begin();
    zvResult result = ZV_SUCCESS;
    // This visitor always returns true, so after a failed reserve the walk runs on without
    // appending. Leaves added before the failure stay in the array, as do entries the caller had
    // there already.
    auto visit = [nodes, &leavesOut, &result](zvUint32 n)
    {
        if (result.isSuccess())
        {
            // Room is ensured here because pushBackUnchecked relies on a free slot.
            if (leavesOut.getSize() == leavesOut.getCapacity() &&
                leavesOut.reserve(leavesOut.getSize() + 1).isFailure())
            {
                result = ZV_FAILURE;
                return true;
            }
            leavesOut.pushBackUnchecked(nodes[n].m_children[1]);
        }
        return true;
    };
    aabbWalk(tree, stack, aabb, visit);
    return result;
}

bool zvcdTreeQueries::rayCast(const Tree& tree, Stack& stack, const zvcdRay& ray,
                              zvcdAabbTreeQueries::RaycastCollector* collector)
{
    return rayWalk<false>(tree, stack, ray, _mm_setzero_ps(), collector);
}

namespace
{
    // Returns a mask of the rays that hit the grown box; hits by rays 0 and 2 give 1 | 4 = 5. Both
    // grow vectors are added, so growing by 0.5 on each side takes -0.5 in growMin and +0.5 in
    // growMax. All four rays are read, but a negative fraction rules its lane out, because the
    // entry value is never below 0.
    ZV_FORCE_INLINE int bundleLanes(const zvcdRay* rays, const zvVector4f& fractions, const zvAabb& box,
                                    const zvVector4f& growMin, const zvVector4f& growMax)
    {
        const __m128 lo = _mm_add_ps(box.m_min.m_quad, growMin.m_quad);
        const __m128 hi = _mm_add_ps(box.m_max.m_quad, growMax.m_quad);
        int lanes = 0;
        for (int i = 0; i < 4; i++)
        {
            __m128 enter;
            const __m128 f = _mm_set1_ps(fractions.getComponent(i));
            if (zvcdTreeQueries::rayHits(rays[i], f, lo, hi, enter))
            {
                lanes |= 1 << i;
            }
        }
        return lanes;
    }
} // namespace

void zvcdTreeQueries::rayBundleCast(const Tree& tree, Stack& stack, const zvcdRay* rays, const zvVector4f& growMin,
                                    const zvVector4f& growMax, zvVector4f& fractionsInOut,
                                    zvcdAabbTreeQueries::RayBundleCollector* collector)
{
    const zvUint32 root = tree.getRoot();
    if (root == 0)
    {
        return;
    }
    const Node* nodes = tree.m_nodes.begin();
    if (bundleLanes(rays, fractionsInOut, nodes[root].m_aabb, growMin, growMax) == 0)
    {
        return;
    }
    const int entrySize = stack.getSize();
    bool go = true;
    zvUint32 n = root;
    for (;;)
    {
        const Node& node = nodes[n];
        if (go)
        {
            if (node.isInternal())
            {
                const zvUint32 c0 = node.m_children[0];
                const zvUint32 c1 = node.m_children[1];
                // Children are taken in stored order rather than by distance, as the four rays may
                // disagree about which is nearer.
                const bool h0 = bundleLanes(rays, fractionsInOut, nodes[c0].m_aabb, growMin, growMax) != 0;
                const bool h1 = bundleLanes(rays, fractionsInOut, nodes[c1].m_aabb, growMin, growMax) != 0;
                if (h0 || h1)
                {
                    if (h0 && h1)
                    {
                        stack.push(c1);
                    }
                    n = h0 ? c0 : c1;
                    continue;
                }
            }
            else
            {
                // Lanes are re-tested: an earlier leaf may have shortened some rays.
                const int lanes = bundleLanes(rays, fractionsInOut, node.m_aabb, growMin, growMax);
                if (lanes != 0)
                {
                    zvcdDynamicTree::NodeView view;
                    makeView(nodes, n, view);
                    // The caller's fractions are passed straight through, so a lowered limit
                    // counts from the next box test and is also what the caller gets back.
                    go = collector->processLeaf(node.m_children[1], view, lanes, fractionsInOut);
                }
            }
        }
        if (stack.getSize() <= entrySize)
        {
            return;
        }
        n = stack.popIndex();
    }
}

bool zvcdTreeQueries::sphereCast(const Tree& tree, Stack& stack, const zvcdRay& ray, const zvVector4f& radius,
                                 zvcdAabbTreeQueries::RaycastCollector* collector)
{
    // Boxes grow by radius along each axis and keep square corners, so a leaf can be reported
    // although the sphere passes its corner; the collector has to decide the exact hit.
    return rayWalk<true>(tree, stack, ray, radius.m_quad, collector);
}

zvUint32 zvcdTreeQueries::closestPoint(const Tree& tree, Stack& stack, const zvVector4f& point, zvSimdReal maxDistance,
                                       zvcdAabbTreeQueries::ClosestPointCollector* collector,
                                       zvVector4f& closestPointOut)
{
    // Distances are compared squared, so a maxDistance of 3 starts best at 9. If the square
    // overflows to infinity, the search is in effect unlimited.
    __m128 best = _mm_mul_ps(maxDistance.m_real, maxDistance.m_real);
    zvVector4f bestPoint;
    bestPoint.setXYZ_W(point, zvSimdReal(best));
    zvUint32 bestLeaf = 0xFFFFFFFFu;
    const zvUint32 root = tree.getRoot();
    const Node* nodes = tree.m_nodes.begin();
    // Nodes are entered on <= but a leaf is accepted only on <. With maxDistance 3, a leaf exactly
    // 3 away passes here (9 <= 9) yet fails below (9 < 9), and a maxDistance of 0 finds nothing.
    // Among equally near leaves the first one visited wins.
    if (root != 0 && _mm_comile_ss(distanceSquared(nodes[root].m_aabb, point.m_quad), best))
    {
        const int entrySize = stack.getSize();
        zvUint32 n = root;
        for (;;)
        {
            const Node& node = nodes[n];
            if (node.isInternal())
            {
                const zvUint32 c0 = node.m_children[0];
                const zvUint32 c1 = node.m_children[1];
                const __m128 d0 = distanceSquared(nodes[c0].m_aabb, point.m_quad);
                const __m128 d1 = distanceSquared(nodes[c1].m_aabb, point.m_quad);
                const bool p0 = _mm_comile_ss(d0, best);
                const bool p1 = _mm_comile_ss(d1, best);
                if (p0 && p1)
                {
                    // Visiting the nearer child first tends to shrink best early, which prunes
                    // more of the subtree left on the stack.
                    if (_mm_comilt_ss(d1, d0))
                    {
                        stack.push(c0);
                        n = c1;
                    }
                    else
                    {
                        stack.push(c1);
                        n = c0;
                    }
                    continue;
                }
                if (p0 || p1)
                {
                    n = p0 ? c0 : c1;
                    continue;
                }
            }
            else
            {
                zvVector4f candidate;
                __m128 d;
                if (collector)
                {
                    zvcdDynamicTree::NodeView view;
                    makeView(nodes, n, view);
                    // Preset to the query point, so the candidate is defined even if the collector
                    // does not write it.
                    candidate = point;
                    d = collector->processLeaf(node.m_children[1], view, point, candidate, zvSimdReal(best)).m_real;
                }
                else
                {
                    // Without a collector the leaf's box stands in for its shape: the nearest
                    // point is the query point clamped into the box, at distance 0 when it lies
                    // inside.
                    candidate.setClamped(point, node.m_aabb.m_min, node.m_aabb.m_max);
                    d = distanceSquared(node.m_aabb, point.m_quad);
                }
                if (_mm_comilt_ss(d, best))
                {
                    // distanceSquared leaves its sum in lane 0 only, so it is spread to all lanes
                    // before best is handed to a collector as a zvSimdReal.
                    best = _mm_shuffle_ps(d, d, _MM_SHUFFLE(0, 0, 0, 0));
                    bestPoint = candidate;
                    bestLeaf = node.m_children[1];
                }
            }
            if (stack.getSize() <= entrySize)
            {
                break;
            }
            n = stack.popIndex();
        }
    }
    closestPointOut = bestPoint;
    return bestLeaf;
}

void zvcdTreeQueries::allPairsSelf(const Tree& treeA, const Tree& treeB, PairStack& stack,
                                   zvcdAabbTreeQueries::AllPairsCollector* collector)
{
    ZV_ASSERT(0xbd212d59, &treeA == &treeB, "both tree must reference the same object");
    // treeA is passed twice because the walk recognises a node paired with itself by equal
    // indices, which means something only within one node array.
    pairWalk<true>(treeA, treeA, stack, collector);
}

void zvcdTreeQueries::allPairs(const Tree& treeA, const Tree& treeB, PairStack& stack,
                               zvcdAabbTreeQueries::AllPairsCollector* collector)
{
    // Giving the same tree twice here is not a self query: two overlapping leaves would produce
    // four calls, each leaf with itself and the pair in both orders.
    pairWalk<false>(treeA, treeB, stack, collector);
}
