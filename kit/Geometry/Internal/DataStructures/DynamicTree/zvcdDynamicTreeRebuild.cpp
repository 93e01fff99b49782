#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>

#include <algorithm>

// Binned SAH rebuild of a subtree. The subtree's leaves sit in one array of
// (box, index) records, so the splits scan memory in order instead of
// chasing node indices; a task owns a contiguous range of it, and a binned
// split reorders that range bin by bin (a stable counting sort) into the same
// range of the other array, where its two halves stay. The working memory is a
// fixed set of arrays reserved before any node is released.

namespace zvcdDynamicTree
{
    /// A group of leaves still to be built into a subtree below parent's slot
    /// (-1 for the group that yields the new subtree root).
    struct RebuildTask
    {
        int m_begin;
        int m_count;
        zvUint32 m_parent;
        int m_slot;
        /// 1 when the group sits in the scratch array.
        int m_inScratch;
        /// 1 when m_domain holds the union of the group's boxes.
        int m_hasDomain;
        zvAabb m_domain;
    };

    /// A leaf, or a node built from leaves, with its box at hand.
    struct RebuildItem
    {
        zvAabb m_aabb;
        zvUint32 m_index;
        /// The leaf's bin on x, y, z in the split at work, kept from its binning for its distribution (in
        /// the record's padding).
        zvUint16 m_bin[3];
    };

    struct RebuildBin
    {
        zvAabb m_aabb;
        int m_count;
        float m_cost;
        /// Running write position of the bin's leaves while distributing.
        int m_offset;
    };
} // namespace zvcdDynamicTree

using namespace zvcdDynamicTree;

namespace
{
    /// Half the surface area: (dx dy + dy dz) + dz dx, in registers (a store and three scalar loads
    /// stalled on the store's forwarding).
    ZV_FORCE_INLINE float area(const zvAabb& b)
    {
        const __m128 d = _mm_sub_ps(b.m_max.m_quad, b.m_min.m_quad);
        const __m128 p = _mm_mul_ps(d, _mm_shuffle_ps(d, d, _MM_SHUFFLE(3, 0, 2, 1)));
        const __m128 s = _mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 1)));
        return _mm_cvtss_f32(_mm_add_ss(s, _mm_movehl_ps(p, p)));
    }

    ZV_FORCE_INLINE float unionArea(const zvAabb& a, const zvAabb& b)
    {
        zvAabb u;
        u.setUnion(a, b);
        return area(u);
    }

    /// Bin positions of a leaf centre on x, y, z: clamp((c - min) x scale + 0.5, 0, B - 1).
    ZV_FORCE_INLINE __m128 binPosition(const zvAabb& leaf, __m128 domainMin, __m128 scale, __m128 maxPos)
    {
        const __m128 c = _mm_mul_ps(_mm_add_ps(leaf.m_min.m_quad, leaf.m_max.m_quad), _mm_set1_ps(0.5f));
        const __m128 p = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(c, domainMin), scale), _mm_set1_ps(0.5f));
        return _mm_max_ps(_mm_setzero_ps(), _mm_min_ps(p, maxPos));
    }

    template <typename TREE> ZV_FORCE_INLINE void prefetchNode(const TREE& tree, zvUint32 i)
    {
        const char* p = reinterpret_cast<const char*>(&tree.getNode(i));
        _mm_prefetch(p, _MM_HINT_T0);
        _mm_prefetch(p + sizeof(typename TREE::Node) - 1, _MM_HINT_T0);
    }

    template <typename TREE> struct RebuildContext
    {
        TREE& m_tree;
        zvArray<RebuildItem>& m_leaves;
        zvArray<RebuildItem>& m_scratch;
        zvArray<RebuildTask>& m_tasks;
        zvArray<RebuildBin>& m_bins;
        int m_numBins;
        zvUint32 m_newRoot;
        /// No bound of any leaf is NaN: a split then gives each half the union of its boxes, made of
        /// its bins' boxes.
        bool m_ordered;

        ZV_FORCE_INLINE void linkToParent(zvUint32 node, const RebuildTask& t)
        {
            m_tree.getNode(node).setParent(t.m_parent);
            if (t.m_slot < 0)
            {
                m_newRoot = node;
            }
            else
            {
                m_tree.getNode(t.m_parent).setChild(t.m_slot, node);
            }
        }

        ZV_FORCE_INLINE zvUint32 takeNode()
        {
            // As many internal nodes were released as the build takes again.
            zvResult res;
            const zvUint32 node = m_tree.allocateNode(res);
            // The free list is a chain through the released nodes: its next link is fetched while this
            // node is built, not when the next one is taken.
            prefetchNode(m_tree, m_tree.m_firstFree);
            return node;
        }

        RebuildItem* itemsOf(const RebuildTask& t)
        {
            return (t.m_inScratch ? m_scratch.begin() : m_leaves.begin()) + t.m_begin;
        }

        /// Every bin empty: the constructor's state, and each split's once it is done with its bins.
        void clearBins(int first, int last)
        {
            for (int i = first; i <= last; ++i)
            {
                m_bins[i].m_aabb.setEmpty();
                m_bins[i].m_count = 0;
                m_bins[i].m_cost = 0.0f;
            }
        }

        void splitBinned(const RebuildTask& t)
        {
            const int B = m_numBins;
            RebuildItem* leaves = itemsOf(t);
            const int count = t.m_count;

            zvAabb domain;
            if (t.m_hasDomain)
            {
                domain = t.m_domain;
            }
            else
            {
                domain.setEmpty();
                for (int i = 0; i < count; ++i)
                {
                    domain.includeAabb(leaves[i].m_aabb);
                }
            }
            zvVector4f ext;
            ext.setSub(domain.m_max, domain.m_min);
            zvVector4f scale;
            scale.setDiv<ZV_ACCURACY_FULL, ZV_DIV_RESULT_ZERO>(zvVector4f(float(B), float(B), float(B), float(B)), ext);
            const __m128 maxPos = _mm_set1_ps(float(B - 1));

            const zvUint32 e = takeNode();
            m_tree.getNode(e).setAabb(domain);
            linkToParent(e, t);

            // Empty on entry; only the bins from a leaf's lowest to highest position on each axis fill.
            RebuildBin* bins = m_bins.begin();
            __m128 lowPos = _mm_set1_ps(float(B));
            __m128 highPos = _mm_setzero_ps();
            for (int i = 0; i < count; ++i)
            {
                const zvAabb& box = leaves[i].m_aabb;
                const __m128 pos = binPosition(box, domain.m_min.m_quad, scale.m_quad, maxPos);
                lowPos = _mm_min_ps(lowPos, pos);
                highPos = _mm_max_ps(highPos, pos);
                alignas(16) int idx[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(idx), _mm_cvttps_epi32(pos));
                for (int a = 0; a < 3; ++a)
                {
                    RebuildBin& bin = bins[a * B + idx[a]];
                    bin.m_aabb.includeAabb(box);
                    bin.m_count++;
                    leaves[i].m_bin[a] = zvUint16(idx[a]);
                }
            }

            alignas(16) int lo[4];
            alignas(16) int hi[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lo), _mm_cvttps_epi32(lowPos));
            _mm_store_si128(reinterpret_cast<__m128i*>(hi), _mm_cvttps_epi32(highPos));
            for (int a = 0; a < 3; ++a)
            {
                RebuildBin* axisBins = bins + a * B;
                zvAabb acc;
                acc.setEmpty();
                int n = 0;
                // An empty bin's cost is never read: it is never taken.
                for (int k = lo[a]; k <= hi[a]; ++k)
                {
                    acc.includeAabb(axisBins[k].m_aabb);
                    n += axisBins[k].m_count;
                    if (axisBins[k].m_count > 0)
                    {
                        axisBins[k].m_cost += area(acc) * float(n);
                    }
                }
                acc.setEmpty();
                n = 0;
                for (int k = hi[a]; k >= lo[a]; --k)
                {
                    acc.includeAabb(axisBins[k].m_aabb);
                    n += axisBins[k].m_count;
                    if (axisBins[k].m_count > 0)
                    {
                        axisBins[k].m_cost += area(acc) * float(n);
                    }
                }
            }

            // The first occupied bin is taken when none costs less than the start
            // value: boxes whose areas overflow give infinite or NaN costs, and an
            // empty bin would leave every leaf on one side, a task that never shrinks.
            // Bins outside [lo, hi] are empty and never taken.
            float best = ZV_REAL_MAX;
            int bestAxis = -1;
            int bestBin = 0;
            for (int a = 0; a < 3; ++a)
            {
                for (int k = lo[a]; k <= hi[a]; ++k)
                {
                    const RebuildBin& bin = bins[a * B + k];
                    if (bin.m_count >= 1 && bin.m_cost < best)
                    {
                        best = bin.m_cost;
                        bestAxis = a;
                        bestBin = k;
                    }
                }
            }
            if (bestAxis < 0)
            {
                bestAxis = 0;
                bestBin = lo[0];
            }

            // Bin by bin upward, each bin's leaves in their order, into the other array.
            RebuildBin* axisBins = bins + bestAxis * B;
            int offset = 0;
            for (int k = lo[bestAxis]; k <= hi[bestAxis]; ++k)
            {
                axisBins[k].m_offset = offset;
                offset += axisBins[k].m_count;
            }
            const int numBelow = axisBins[bestBin].m_offset;
            const int numSplit = axisBins[bestBin].m_count;
            const int numAbove = count - numBelow - numSplit;
            RebuildItem* scratch = (t.m_inScratch ? m_leaves.begin() : m_scratch.begin()) + t.m_begin;
            for (int i = 0; i < count; ++i)
            {
                scratch[axisBins[leaves[i].m_bin[bestAxis]].m_offset++] = leaves[i];
            }

            int numFirst;
            const bool halves = (numBelow == 0) == (numAbove == 0);
            if (!halves)
            {
                numFirst = numBelow == 0 ? numSplit : numBelow;
            }
            else
            {
                auto centre = [bestAxis](const RebuildItem& n)
                { return n.m_aabb.m_min.getComponent(bestAxis) + n.m_aabb.m_max.getComponent(bestAxis); };
                std::sort(scratch + numBelow, scratch + numBelow + numSplit,
                          [&centre](const RebuildItem& a, const RebuildItem& b) { return centre(a) < centre(b); });
                numFirst = numBelow + numSplit / 2;
            }

            const int inScratch = 1 - t.m_inScratch;
            RebuildTask first = {t.m_begin, numFirst, e, 0, inScratch, 0, zvAabb()};
            RebuildTask second = {t.m_begin + numFirst, count - numFirst, e, 1, inScratch, 0, zvAabb()};
            if (m_ordered)
            {
                // Each half's boxes in their order, folded bin by bin: without NaN a minimum or maximum
                // folded in runs is the one folded box by box, down to the sign of a zero (both keep the
                // last of the equal extremes). The sorted split bin is folded box by box.
                first.m_hasDomain = second.m_hasDomain = 1;
                first.m_domain.setEmpty();
                second.m_domain.setEmpty();
                for (int k = lo[bestAxis]; k < bestBin; ++k)
                {
                    first.m_domain.includeAabb(axisBins[k].m_aabb);
                }
                if (!halves)
                {
                    (numBelow == 0 ? first : second).m_domain.includeAabb(axisBins[bestBin].m_aabb);
                }
                else
                {
                    for (int i = numBelow; i < numFirst; ++i)
                    {
                        first.m_domain.includeAabb(scratch[i].m_aabb);
                    }
                    for (int i = numFirst; i < numBelow + numSplit; ++i)
                    {
                        second.m_domain.includeAabb(scratch[i].m_aabb);
                    }
                }
                for (int k = bestBin + 1; k <= hi[bestAxis]; ++k)
                {
                    second.m_domain.includeAabb(axisBins[k].m_aabb);
                }
            }
            for (int a = 0; a < 3; ++a)
            {
                clearBins(a * B + lo[a], a * B + hi[a]);
            }
            m_tasks.pushBackUnchecked(first);
            m_tasks.pushBackUnchecked(second);
        }

        /// Joins items bi < bj under a new node, which takes bi's place; the last item takes bj's.
        ZV_FORCE_INLINE void joinItems(RebuildItem* items, int bi, int bj, int k)
        {
            const zvUint32 d = takeNode();
            typename TREE::Node& dn = m_tree.getNode(d);
            dn.setUnion(items[bi].m_aabb, items[bj].m_aabb);
            dn.setChild(0, items[bi].m_index);
            dn.setChild(1, items[bj].m_index);
            m_tree.getNode(items[bi].m_index).setParent(d);
            m_tree.getNode(items[bj].m_index).setParent(d);
            items[bj] = items[k - 1];
            items[bi].m_aabb = dn.getAabb();
            items[bi].m_index = d;
        }

        static constexpr int MAX_CACHED_PAIRS = 32;

        /// True when no x, y or z bound of the items is NaN: then a union's area is the same in either
        /// order of its two boxes.
        static bool isOrdered(const RebuildItem* items, int k)
        {
            __m128 unordered = _mm_setzero_ps();
            for (int i = 0; i < k; ++i)
            {
                const __m128 lo = items[i].m_aabb.m_min.m_quad, hi = items[i].m_aabb.m_max.m_quad;
                unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(lo, hi));
            }
            return (_mm_movemask_ps(unordered) & 7) == 0;
        }

        void buildBottomUp(const RebuildTask& t)
        {
            RebuildItem* items = itemsOf(t);
            int k = t.m_count;
            if (k <= MAX_CACHED_PAIRS && isOrdered(items, k))
            {
                buildBottomUpCached(items, k);
                k = 1;
            }
            while (k > 1)
            {
                float best = ZV_REAL_MAX;
                int bi = 0;
                int bj = 1;
                for (int i = 0; i < k; ++i)
                {
                    const zvAabb& a = items[i].m_aabb;
                    for (int j = i + 1; j < k; ++j)
                    {
                        const float s = unionArea(a, items[j].m_aabb);
                        if (s < best)
                        {
                            best = s;
                            bi = i;
                            bj = j;
                        }
                    }
                }
                joinItems(items, bi, bj, k);
                k--;
            }
            ZV_ASSERT(0xdb697043, k == 1, "Invalid task");
            if (k == 1)
            {
                linkToParent(items[0].m_index, t);
            }
        }

        /// The joins of the loop above, in the same order, with each pair's union area kept from one
        /// round to the next: a join changes only the areas of the pairs with the new node and moves the
        /// last item's to the joined second item's place. Each round still scans the pairs in the same
        /// order for the first least area; the areas are the ones the loop computes, as neither order of
        /// two boxes without NaN bounds changes their union.
        void buildBottomUpCached(RebuildItem* items, int k)
        {
            float u[MAX_CACHED_PAIRS][MAX_CACHED_PAIRS];
            for (int i = 0; i < k; ++i)
            {
                for (int j = i + 1; j < k; ++j)
                {
                    u[i][j] = unionArea(items[i].m_aabb, items[j].m_aabb);
                }
            }
            while (k > 1)
            {
                float best = ZV_REAL_MAX;
                int bi = 0;
                int bj = 1;
                for (int i = 0; i < k; ++i)
                {
                    for (int j = i + 1; j < k; ++j)
                    {
                        const float s = u[i][j];
                        if (s < best)
                        {
                            best = s;
                            bi = i;
                            bj = j;
                        }
                    }
                }
                joinItems(items, bi, bj, k);
                const int last = k - 1;
                for (int i = 0; i < bj; ++i)
                {
                    u[i][bj] = u[i][last];
                }
                for (int i = bj + 1; i < last; ++i)
                {
                    u[bj][i] = u[i][last];
                }
                k--;
                for (int i = 0; i < bi; ++i)
                {
                    u[i][bi] = unionArea(items[i].m_aabb, items[bi].m_aabb);
                }
                for (int i = bi + 1; i < k; ++i)
                {
                    u[bi][i] = unionArea(items[bi].m_aabb, items[i].m_aabb);
                }
            }
        }
    };

    /// The rotation test of internal node n: swaps a grandchild between its children when that
    /// lowers their summed area; true when it did.
    template <typename TREE> ZV_FORCE_INLINE bool rotateNode(TREE& tree, zvUint32 n)
    {
        typename TREE::Node& node = tree.getNode(n);
        const zvUint32 l = node.getChild(0);
        const zvUint32 m = node.getChild(1);
        typename TREE::Node& ln = tree.getNode(l);
        typename TREE::Node& mn = tree.getNode(m);
        if (ln.isLeaf() || mn.isLeaf())
        {
            return false;
        }
        const zvUint32 w = ln.getChild(0);
        const zvUint32 x = ln.getChild(1);
        const zvUint32 y = mn.getChild(0);
        const zvUint32 z = mn.getChild(1);
        const zvAabb& wb = tree.getNode(w).getAabb();
        const zvAabb& xb = tree.getNode(x).getAabb();
        const zvAabb& yb = tree.getNode(y).getAabb();
        const zvAabb& zb = tree.getNode(z).getAabb();
        const float current = area(ln.getAabb()) + area(mn.getAabb());
        const float alt0 = unionArea(wb, yb) + unionArea(xb, zb);
        const float alt1 = unionArea(wb, zb) + unionArea(xb, yb);
        const bool takeAlt1 = alt1 <= alt0;
        if (!((takeAlt1 ? alt1 : alt0) < current))
        {
            return false;
        }
        // L = (W, a), M = (b, c) with {a, b, c} from the other three.
        const zvUint32 a = takeAlt1 ? z : y;
        const zvUint32 c = takeAlt1 ? y : z;
        ln.setChild(1, a);
        mn.setChild(0, x);
        mn.setChild(1, c);
        tree.getNode(a).setParent(l);
        tree.getNode(x).setParent(m);
        tree.getNode(c).setParent(m);
        tree.refitNode(l);
        tree.refitNode(m);
        return true;
    }

    /// One pass of child rotations below root in pre-order; true when something changed.
    template <typename TREE> bool rotationPass(TREE& tree, zvUint32 root)
    {
        bool changed = false;
        for (zvUint32 n = tree.getNode(root).getChild(0); n != 0; n = tree.nextNode(n, root))
        {
            if (tree.getNode(n).isInternal())
            {
                changed = rotateNode(tree, n) || changed;
            }
        }
        return changed;
    }

    /// Node marks of the rotation passes: the node's test may answer differently now, the node is a
    /// leaf, a node below it is to be tested in this pass, a node below it is to be tested in the next.
    enum
    {
        MARK_DIRTY = 1,
        MARK_LEAF = 2,
        MARK_BELOW = 4,
        MARK_BELOW_NEXT = 8
    };

    /// The pass above with the same rotations in the same order, for a whole tree's worth of passes.
    ///
    /// The walk is a chain of misses through every node, many times: here it keeps its pending second
    /// children on a stack and knows a leaf from its mark, so it never loads a leaf, and fetches the
    /// internal children as soon as they are known. A test reads a node's children and grandchildren
    /// only, and a rotation at n changes the children and boxes of n's two children and nothing else
    /// (n's box stays their union); so only the tests of n, its parent and its two children can answer
    /// differently after it, and a test runs only on a node marked since its last one.
    ///
    /// After the first pass few nodes are marked, so the walk enters only the subtrees that hold one:
    /// every strict ancestor of a node marked for the next pass carries MARK_BELOW_NEXT (set up the
    /// path from the rotated node, up to the first ancestor that has it, and moved with the
    /// grandchildren a rotation moves), which nextRotationPass turns into MARK_BELOW. The nodes left out
    /// hold no test, and the walk meets the others in the order of the whole walk. The first pass, with
    /// every node marked, walks them all.
    template <typename TREE> bool markedRotationPass(TREE& tree, zvUint32 root, zvUint8* marks, zvUint32* stack)
    {
        auto wanted = [marks](zvUint32 c)
        { return (marks[c] & MARK_LEAF) == 0 && (marks[c] & (MARK_DIRTY | MARK_BELOW)) != 0; };
        bool changed = false;
        int depth = 0;
        const zvUint32 r0 = tree.getNode(root).getChild(0), r1 = tree.getNode(root).getChild(1);
        if (wanted(r1))
        {
            stack[depth++] = r1;
        }
        zvUint32 n = r0;
        if (!wanted(r0))
        {
            if (depth == 0)
            {
                return false;
            }
            n = stack[--depth];
        }
        for (;;)
        {
            if (marks[n] & MARK_DIRTY)
            {
                marks[n] = zvUint8(marks[n] & ~MARK_DIRTY);
                if (rotateNode(tree, n))
                {
                    const typename TREE::Node& node = tree.getNode(n);
                    const zvUint32 l = node.getChild(0), m = node.getChild(1);
                    marks[n] |= MARK_DIRTY;
                    marks[l] |= MARK_DIRTY;
                    marks[m] |= MARK_DIRTY;
                    marks[node.getParent()] |= MARK_DIRTY;
                    // Both children are internal after a rotation; their grandchildren may have moved.
                    for (zvUint32 x : {l, m})
                    {
                        const typename TREE::Node& xn = tree.getNode(x);
                        if ((marks[xn.getChild(0)] | marks[xn.getChild(1)]) & (MARK_DIRTY | MARK_BELOW_NEXT))
                        {
                            marks[x] |= MARK_BELOW_NEXT;
                        }
                    }
                    for (zvUint32 a = n; (marks[a] & MARK_BELOW_NEXT) == 0; a = tree.getNode(a).getParent())
                    {
                        marks[a] |= MARK_BELOW_NEXT;
                        if (a == root)
                        {
                            break;
                        }
                    }
                    changed = true;
                }
            }
            const typename TREE::Node& node = tree.getNode(n);
            const zvUint32 c0 = node.getChild(0), c1 = node.getChild(1);
            const bool want0 = wanted(c0);
            if (wanted(c1))
            {
                prefetchNode(tree, c1);
                stack[depth++] = c1;
            }
            if (want0)
            {
                prefetchNode(tree, c0);
                n = c0;
                continue;
            }
            if (depth == 0)
            {
                break;
            }
            n = stack[--depth];
        }
        return changed;
    }

    /// Between two marked passes: what the last one marked for the next is what this one enters.
    void nextRotationPass(zvUint8* marks, int numNodes)
    {
        for (int i = 0; i < numNodes; ++i)
        {
            const zvUint8 m = marks[i];
            marks[i] = zvUint8((m & (MARK_DIRTY | MARK_LEAF)) | ((m & MARK_BELOW_NEXT) ? MARK_BELOW : 0));
        }
    }

    /// orderChildren with the walk of markedRotationPass: a test reads only the node's children's boxes,
    /// which no swap changes, so any order of the tests makes the same swaps. The children's records
    /// are read by the test, and their own children are fetched then, before the walk reaches them.
    template <typename TREE> void orderChildrenFetched(TREE& tree, zvUint32 root, zvUint32* stack)
    {
        int depth = 0;
        stack[depth++] = tree.getNode(root).getChild(1);
        zvUint32 n = tree.getNode(root).getChild(0);
        for (;;)
        {
            typename TREE::Node& node = tree.getNode(n);
            if (node.isInternal())
            {
                zvUint32 c0 = node.getChild(0);
                zvUint32 c1 = node.getChild(1);
                const typename TREE::Node& n0 = tree.getNode(c0);
                const typename TREE::Node& n1 = tree.getNode(c1);
                if (n1.isInternal())
                {
                    prefetchNode(tree, n1.getChild(0));
                    prefetchNode(tree, n1.getChild(1));
                }
                if (n0.isInternal())
                {
                    prefetchNode(tree, n0.getChild(0));
                    prefetchNode(tree, n0.getChild(1));
                }
                if (area(n0.getAabb()) < area(n1.getAabb()))
                {
                    node.setChild(0, c1);
                    node.setChild(1, c0);
                    std::swap(c0, c1);
                }
                stack[depth++] = c1;
                n = c0;
                continue;
            }
            if (depth == 0)
            {
                break;
            }
            n = stack[--depth];
        }
    }

    template <typename TREE> void orderChildren(TREE& tree, zvUint32 root)
    {
        for (zvUint32 n = tree.getNode(root).getChild(0); n != 0; n = tree.nextNode(n, root))
        {
            typename TREE::Node& node = tree.getNode(n);
            if (node.isInternal() &&
                area(tree.getNode(node.getChild(0)).getAabb()) < area(tree.getNode(node.getChild(1)).getAabb()))
            {
                const zvUint32 c = node.getChild(0);
                node.setChild(0, node.getChild(1));
                node.setChild(1, c);
            }
        }
    }
} // namespace

namespace
{
    /// The working memory of a rebuild over n leaves, all reserved before the tree is touched.
    struct RebuildArrays
    {
        zvArray<RebuildItem> m_leaves;
        zvArray<RebuildItem> m_scratch;
        zvArray<RebuildTask> m_tasks;
        zvArray<RebuildBin> m_bins;

        bool reserve(int numLeaves, int numBins)
        {
            if (m_leaves.reserveExactly(numLeaves).isFailure() || m_scratch.reserveExactly(numLeaves).isFailure() ||
                m_tasks.reserveExactly(numLeaves + 1).isFailure() || m_bins.reserveExactly(3 * numBins).isFailure())
            {
                return false;
            }
            m_bins.setSizeUnchecked(3 * numBins);
            return true;
        }

        /// Builds the leaves in m_leaves, in their order, into a new subtree of internal nodes taken from
        /// the free list (as many as were released or left for it) and returns its root; its parent link is
        /// the caller's to set. ordered: no leaf bound is NaN.
        template <typename TREE> zvUint32 build(TREE& tree, bool ordered, int numBins, int leafThreshold, bool minimize)
        {
            const int numLeaves = m_leaves.getSize();
            RebuildContext<TREE> ctx = {tree, m_leaves, m_scratch, m_tasks, m_bins, numBins, 0, ordered};
            ctx.clearBins(0, 3 * numBins - 1);
            const RebuildTask rootTask = {0, numLeaves, 0, -1, 0, 0, zvAabb()};
            m_tasks.pushBackUnchecked(rootTask);
            while (!m_tasks.isEmpty())
            {
                const RebuildTask t = m_tasks.back();
                m_tasks.popBack();
                if (t.m_count > leafThreshold || t.m_slot < 0)
                {
                    ctx.splitBinned(t);
                }
                else
                {
                    ctx.buildBottomUp(t);
                }
            }

            const zvUint32 newRoot = ctx.m_newRoot;
            if (minimize)
            {
                // Without room for the marks every pass walks and tests every node.
                zvArray<zvUint8> marks;
                zvArray<zvUint32> stack;
                const int numNodes = tree.m_nodes.getSize();
                if (marks.reserveExactly(numNodes).isSuccess() && stack.reserveExactly(numLeaves + 1).isSuccess())
                {
                    marks.setSizeUnchecked(numNodes);
                    for (int i = 0; i < numNodes; ++i)
                    {
                        marks[i] = zvUint8(MARK_DIRTY | (tree.getNode(zvUint32(i)).isLeaf() ? MARK_LEAF : 0));
                    }
                    while (markedRotationPass(tree, newRoot, marks.begin(), stack.begin()))
                    {
                        nextRotationPass(marks.begin(), numNodes);
                    }
                    orderChildrenFetched(tree, newRoot, stack.begin());
                }
                else
                {
                    while (rotationPass(tree, newRoot))
                    {
                    }
                    orderChildren(tree, newRoot);
                }
            }
            return newRoot;
        }
    };
} // namespace

template <typename BASE>
zvResult TreeOperations<BASE>::rebuildSAH(zvUint32 r, bool minimize, int numBins, int leafThreshold)
{
    if (r == 0 || m_numLeaves < 3 || !isValidIndex(r) || getNode(r).isLeaf())
    {
        return ZV_SUCCESS;
    }
    // Zero bins or a zero threshold would never divide a group.
    const int B = zvClamp(numBins, 1, 1 << 16);
    leafThreshold = zvMax2(leafThreshold, 1);

    int numLeaves = int(m_numLeaves);
    if (r != m_root)
    {
        numLeaves = 0;
        for (zvUint32 n = r; n != 0; n = nextNode(n, r))
        {
            numLeaves += getNode(n).isLeaf() ? 1 : 0;
        }
    }

    RebuildArrays arrays;
    if (!arrays.reserve(numLeaves, B))
    {
        return ZV_FAILURE;
    }

    const zvUint32 parent = getNode(r).getParent();
    const int slot = (parent != 0 && getNode(parent).getChild(1) == r) ? 1 : 0;

    // Pre-order: internal nodes go to the free list as they are passed (only
    // their first word changes, the links the walk follows stay intact).
    __m128 unordered = _mm_setzero_ps();
    for (zvUint32 n = r; n != 0;)
    {
        const zvUint32 next = nextNode(n, r);
        if (getNode(n).isInternal())
        {
            // The second child is reached after the whole first subtree: fetched now, it is there then.
            prefetchNode(*this, getNode(n).getChild(1));
        }
        if (getNode(n).isLeaf())
        {
            const RebuildItem item = {getNode(n).getAabb(), n, {0, 0, 0}};
            unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(item.m_aabb.m_min.m_quad, item.m_aabb.m_max.m_quad));
            arrays.m_leaves.pushBackUnchecked(item);
        }
        else
        {
            releaseNode(n);
        }
        n = next;
    }

    const zvUint32 newRoot = arrays.build(*this, _mm_movemask_ps(unordered) == 0, B, leafThreshold, minimize);
    getNode(newRoot).setParent(parent);
    if (parent != 0)
    {
        getNode(parent).setChild(slot, newRoot);
        for (zvUint32 a = parent; a != 0; a = getNode(a).getParent())
        {
            refitNode(a);
        }
    }
    else
    {
        m_root = newRoot;
    }
    return ZV_SUCCESS;
}

template <typename BASE>
zvResult TreeOperations<BASE>::buildSAHOverLeafNodes(int numLeaves, bool minimize, int numBins, int leafThreshold)
{
    // Record 0, the leaves and their numLeaves - 1 internal nodes.
    if (m_root != 0 || numLeaves < 3 || 2 * zvInt64(numLeaves) > zvInt64(m_nodes.getSize()))
    {
        return ZV_FAILURE;
    }
    const int B = zvClamp(numBins, 1, 1 << 16);
    leafThreshold = zvMax2(leafThreshold, 1);
    RebuildArrays arrays;
    if (!arrays.reserve(numLeaves, B))
    {
        return ZV_FAILURE;
    }
    // The rebuild takes the leaves in the order a pre-order walk of a tree with these leaves in this order
    // meets them, so it builds what rebuildSAH builds over such a tree.
    __m128 unordered = _mm_setzero_ps();
    for (int i = 1; i <= numLeaves; ++i)
    {
        // A node with children would be walked into as one: nothing is touched before this test.
        if (!getNode(zvUint32(i)).isLeaf())
        {
            return ZV_FAILURE;
        }
        const RebuildItem item = {getNode(zvUint32(i)).getAabb(), zvUint32(i), {0, 0, 0}};
        unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(item.m_aabb.m_min.m_quad, item.m_aabb.m_max.m_quad));
        arrays.m_leaves.pushBackUnchecked(item);
    }
    // Every node past the leaves is free, taken in ascending order.
    const int numNodes = m_nodes.getSize();
    for (int i = numLeaves + 1; i < numNodes; ++i)
    {
        getNode(zvUint32(i)).setNextFree(i + 1 < numNodes ? zvUint32(i + 1) : 0);
    }
    m_firstFree = zvUint32(numLeaves + 1);
    m_numLeaves = zvUint32(numLeaves);
    const zvUint32 newRoot = arrays.build(*this, _mm_movemask_ps(unordered) == 0, B, leafThreshold, minimize);
    getNode(newRoot).setParent(0);
    m_root = newRoot;
    return ZV_SUCCESS;
}

template <typename BASE> zvResult TreeOperations<BASE>::rebuildWithFlags(int flags, int numBins, int leafThreshold)
{
    if (rebuildSAH(m_root, (flags & RSAH_FLAG_MINIMIZE) != 0, numBins, leafThreshold).isFailure())
    {
        return ZV_FAILURE;
    }
    if (flags & RSAH_FLAG_COMPACT)
    {
        return compact();
    }
    return ZV_SUCCESS;
}

namespace zvcdDynamicTree
{
    template class TreeOperations<Tree<DynamicStorage32>>;
    template class TreeOperations<Tree<DynamicStorage16>>;
} // namespace zvcdDynamicTree
