#pragma once

// Walks over binary AABB trees, generic over the node storage and the
// collector, shared by the tree broadphases: tree against tree (or itself),
// box query, ray, ray bundle, swept box and plane region.
//
// A storage gives getRoot() and getNode(i); a node gives m_aabb,
// m_parent, m_children[2] and isLeaf(). Node index 0 is no node; a leaf has
// child 0 = 0. Every walk records the stack size on entry and stops when the
// stack is back to it, so walks may share one stack. Only x, y and z of a box
// take part in any test.

#include <Geometry/Internal/Algorithms/TreeQueries/zvcdTreeQueries.h>
#include <Common/Base/System/Error/zvError.h>

#include <type_traits>

struct zvcdTreeWalks
{
    typedef zvcdTreeQueriesStack<zvUint32> Stack;
    typedef zvcdTreeQueriesStack<zvcdTreeQueriesIndexPair> PairStack;

    /// Masks a bundle walk keeps beside its node stack; deeper entries fall back to the full mask.
    static constexpr int MASK_STACK_SIZE = 128;

    /// Box classes of the plane walk.
    enum PlaneClass
    {
        PLANES_OUTSIDE = 0,
        PLANES_STRADDLING = 1,
        PLANES_INSIDE = 2
    };

    static ZV_FORCE_INLINE bool overlaps(const zvAabb& a, const zvAabb& b) { return zvcdTreeQueries::overlaps(a, b); }

    /// collector.processPair(nodeA, nodeB) for every pair of overlapping
    /// leaves. With sameTree both trees must be one object and every
    /// unordered pair of distinct leaves is met once; child 0 is explored
    /// before child 1 on both sides.
    template <typename TREE_A, typename TREE_B, typename COLLECTOR>
    static void walkTreePairs(bool sameTree, const TREE_A& treeA, const TREE_B& treeB, PairStack& stack,
                              COLLECTOR& collector)
    {
        if (sameTree)
        {
            ZV_ASSERT(0xbd212d59, static_cast<const void*>(&treeA) == static_cast<const void*>(&treeB),
                      "both tree must reference the same object");
            if (static_cast<const void*>(&treeA) != static_cast<const void*>(&treeB))
            {
                return;
            }
        }
        const zvUint32 ra = treeA.getRoot();
        const zvUint32 rb = treeB.getRoot();
        if (ra == 0 || rb == 0)
        {
            return;
        }
        if (!sameTree && !overlaps(treeA.getNode(ra).m_aabb, treeB.getNode(rb).m_aabb))
        {
            return;
        }
        const int entrySize = stack.getSize();
        zvcdTreeQueriesIndexPair p = {ra, rb};
        auto pushIf = [&stack, &treeA, &treeB](zvUint32 a, zvUint32 b)
        {
            if (overlaps(treeA.getNode(a).m_aabb, treeB.getNode(b).m_aabb))
            {
                const zvcdTreeQueriesIndexPair e = {a, b};
                stack.push(e);
            }
        };
        for (;;)
        {
            const auto& a = treeA.getNode(p.m_a);
            const auto& b = treeB.getNode(p.m_b);
            if (sameTree && p.m_a == p.m_b)
            {
                if (!a.isLeaf())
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
            else if (!a.isLeaf())
            {
                if (!b.isLeaf())
                {
                    // All four tests see the boxes before any push.
                    const zvUint32 a0 = a.m_children[0], a1 = a.m_children[1];
                    const zvUint32 b0 = b.m_children[0], b1 = b.m_children[1];
                    pushIf(a1, b1);
                    pushIf(a1, b0);
                    pushIf(a0, b1);
                    pushIf(a0, b0);
                }
                else
                {
                    pushIf(a.m_children[1], p.m_b);
                    pushIf(a.m_children[0], p.m_b);
                }
            }
            else if (!b.isLeaf())
            {
                pushIf(p.m_a, b.m_children[1]);
                pushIf(p.m_a, b.m_children[0]);
            }
            else
            {
                collector.processPair(a, b);
            }
            if (stack.getSize() <= entrySize)
            {
                return;
            }
            p = stack.popIndex();
        }
    }

    /// query.processLeaf(node) for every leaf passing query.testBox(box);
    /// a node is entered only when its box passes too.
    template <typename TREE, typename QUERY> static void walkBoxQuery(const TREE& tree, Stack& stack, QUERY& query)
    {
        zvUint32 n = tree.getRoot();
        if (n == 0 || !query.testBox(tree.getNode(n).m_aabb))
        {
            return;
        }
        const int entrySize = stack.getSize();
        for (;;)
        {
            const auto& node = tree.getNode(n);
            if (!node.isLeaf())
            {
                const zvUint32 c0 = node.m_children[0];
                const zvUint32 c1 = node.m_children[1];
                const bool t0 = query.testBox(tree.getNode(c0).m_aabb);
                const bool t1 = query.testBox(tree.getNode(c1).m_aabb);
                if (t0)
                {
                    if (t1)
                    {
                        stack.push(c1);
                    }
                    n = c0;
                    continue;
                }
                if (t1)
                {
                    n = c1;
                    continue;
                }
            }
            else
            {
                query.processLeaf(node);
            }
            if (stack.getSize() <= entrySize)
            {
                return;
            }
            n = stack.popIndex();
        }
    }

    /// Nearest child first; collector.processLeaf(node) returns the ray's
    /// new fraction, which replaces the old one whether smaller or not. A
    /// popped node is not tested again. The ray's fraction is left in it.
    template <typename TREE, typename COLLECTOR>
    static void walkRay(const TREE& tree, Stack& stack, zvcdRay& ray, COLLECTOR& collector)
    {
        rayWalk<false>(tree, stack, ray, _mm_setzero_ps(), collector);
    }

    /// walkRay with every node box grown by halfExtents on each side.
    template <typename TREE, typename COLLECTOR>
    static void walkSweptBox(const TREE& tree, Stack& stack, zvcdRay& ray, const zvVector4f& halfExtents,
                             COLLECTOR& collector)
    {
        rayWalk<true>(tree, stack, ray, halfExtents.m_quad, collector);
    }

    /// Up to four rays sharing one descent. collector.processLeaf(node, i)
    /// for ray i of the group returns that ray's new fraction.
    template <typename TREE, typename COLLECTOR>
    static void walkRayBundle(const TREE& tree, Stack& stack, zvcdRay* rays, int numRays, COLLECTOR& collector)
    {
        if (numRays <= 0)
        {
            return;
        }
        const int fullMask = (1 << zvMin2(numRays, 4)) - 1;
        zvUint32 n = tree.getRoot();
        if (n == 0)
        {
            return;
        }
        int mask = bundleMask(tree.getNode(n), rays, fullMask);
        if (mask == 0)
        {
            return;
        }
        zvUint8 masks[MASK_STACK_SIZE];
        int pending = 0;
        const int entrySize = stack.getSize();
        for (;;)
        {
            const auto& node = tree.getNode(n);
            if (!node.isLeaf())
            {
                const zvUint32 c0 = node.m_children[0];
                const zvUint32 c1 = node.m_children[1];
                const int m0 = bundleMask(tree.getNode(c0), rays, mask);
                const int m1 = bundleMask(tree.getNode(c1), rays, mask);
                if (m0 != 0 && m1 != 0)
                {
                    stack.push(c1);
                    if (pending < MASK_STACK_SIZE)
                    {
                        masks[pending] = zvUint8(m1);
                    }
                    pending++;
                    n = c0;
                    mask = m0;
                    continue;
                }
                if (m0 != 0 || m1 != 0)
                {
                    n = m0 != 0 ? c0 : c1;
                    mask = m0 != 0 ? m0 : m1;
                    continue;
                }
            }
            else
            {
                for (int i = 0; i < 4; i++)
                {
                    if (mask & (1 << i))
                    {
                        rays[i].setFraction(zvSimdReal(collector.processLeaf(node, i)));
                    }
                }
            }
            if (stack.getSize() <= entrySize)
            {
                break;
            }
            ZV_ASSERT(0x2897d5b9, pending > 0, "Stack underflow");
            if (pending > 0)
            {
                pending--;
            }
            mask = pending < MASK_STACK_SIZE ? masks[pending] : fullMask;
            n = stack.popIndex();
        }
        ZV_ASSERT(0x28a7d5c9, pending == 0, "Stack not empty");
    }

    /// Class of a box against planes (x, y, z the normal n, w the offset d;
    /// inside is n.p + d <= 0 for every plane). A box whose low value is
    /// exactly 0 for a plane counts as inside it.
    static ZV_FORCE_INLINE int classifyBox(const zvAabb& box, const zvVector4f* planes, int numPlanes)
    {
        int result = PLANES_INSIDE;
        for (int i = 0; i < numPlanes; i++)
        {
            const __m128 pl = planes[i].m_quad;
            const __m128 a = _mm_mul_ps(pl, box.m_min.m_quad);
            const __m128 b = _mm_mul_ps(pl, box.m_max.m_quad);
            const __m128 lo3 = _mm_min_ps(a, b);
            const __m128 hi3 = _mm_max_ps(a, b);
            const __m128 d = _mm_shuffle_ps(pl, pl, _MM_SHUFFLE(3, 3, 3, 3));
            const __m128 lo = _mm_add_ss(d, sum3(lo3));
            const __m128 hi = _mm_add_ss(d, sum3(hi3));
            if (_mm_movemask_ps(_mm_mul_ss(lo, hi)) & 1)
            {
                result = PLANES_STRADDLING;
            }
            else if (_mm_comigt_ss(lo, _mm_setzero_ps()))
            {
                return PLANES_OUTSIDE;
            }
        }
        return result;
    }

    /// collector.processLeaf(node) for every leaf inside or straddling the
    /// region; subtrees found inside are collected whole, child 0 first.
    template <typename TREE, typename COLLECTOR>
    static void walkPlanes(const TREE& tree, Stack& stack, const zvVector4f* planes, int numPlanes,
                           COLLECTOR& collector)
    {
        zvUint32 n = tree.getRoot();
        if (n == 0)
        {
            return;
        }
        const int rootClass = classifyBox(tree.getNode(n).m_aabb, planes, numPlanes);
        if (rootClass == PLANES_OUTSIDE)
        {
            return;
        }
        if (rootClass == PLANES_INSIDE)
        {
            collectSubtree(tree, n, collector);
            return;
        }
        const int entrySize = stack.getSize();
        for (;;)
        {
            const auto& node = tree.getNode(n);
            if (!node.isLeaf())
            {
                const zvUint32 c0 = node.m_children[0];
                const zvUint32 c1 = node.m_children[1];
                const int k0 = classifyBox(tree.getNode(c0).m_aabb, planes, numPlanes);
                if (k0 == PLANES_INSIDE)
                {
                    collectSubtree(tree, c0, collector);
                }
                const int k1 = classifyBox(tree.getNode(c1).m_aabb, planes, numPlanes);
                if (k1 == PLANES_INSIDE)
                {
                    collectSubtree(tree, c1, collector);
                }
                const bool s0 = k0 == PLANES_STRADDLING;
                const bool s1 = k1 == PLANES_STRADDLING;
                if (s0 && s1)
                {
                    stack.push(c1);
                    n = c0;
                    continue;
                }
                if (s0 || s1)
                {
                    n = s0 ? c0 : c1;
                    continue;
                }
            }
            else
            {
                collector.processLeaf(node);
            }
            if (stack.getSize() <= entrySize)
            {
                return;
            }
            n = stack.popIndex();
        }
    }

    /// Every leaf below node, child 0 first, through the parent links.
    template <typename TREE, typename COLLECTOR>
    static void collectSubtree(const TREE& tree, zvUint32 top, COLLECTOR& collector)
    {
        zvUint32 n = top;
        for (;;)
        {
            while (!tree.getNode(n).isLeaf())
            {
                n = tree.getNode(n).m_children[0];
            }
            collector.processLeaf(tree.getNode(n));
            for (;;)
            {
                if (n == top)
                {
                    return;
                }
                const zvUint32 p = tree.getNode(n).m_parent;
                if (tree.getNode(p).m_children[0] == n)
                {
                    n = tree.getNode(p).m_children[1];
                    break;
                }
                n = p;
            }
        }
    }

private:
    static ZV_FORCE_INLINE __m128 sum3(__m128 v)
    {
        return _mm_add_ss(_mm_add_ss(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))),
                          _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)));
    }

    /// A hint only; a leaf's link words are no node, which does no harm.
    template <typename TREE> static ZV_FORCE_INLINE void prefetchNode(const TREE& tree, zvUint32 i)
    {
        if constexpr (std::is_reference_v<decltype(tree.getNode(i))>)
        {
            _mm_prefetch(reinterpret_cast<const char*>(&tree.getNode(i)), _MM_HINT_T0);
        }
        else
        {
            _mm_prefetch(reinterpret_cast<const char*>(&tree.m_tree.getNode(i)), _MM_HINT_T0);
        }
    }

    static ZV_FORCE_INLINE bool rayReaches(const zvcdRay& ray, const zvAabb& box)
    {
        __m128 enter;
        const __m128 f = _mm_shuffle_ps(ray.m_direction.m_quad, ray.m_direction.m_quad, _MM_SHUFFLE(3, 3, 3, 3));
        return zvcdTreeQueries::rayHits(ray, f, box.m_min.m_quad, box.m_max.m_quad, enter);
    }

    /// Inner node: the set bits of mask from the first ray that reaches it
    /// on (conservative, one test in the common case). Leaf: exactly the
    /// rays of mask that reach it.
    template <typename NODE> static ZV_FORCE_INLINE int bundleMask(const NODE& node, const zvcdRay* rays, int mask)
    {
        if (!node.isLeaf())
        {
            for (int i = __builtin_ctz(unsigned(mask)); (mask >> i) != 0; i++)
            {
                if (rayReaches(rays[i], node.m_aabb))
                {
                    return mask & ~((1 << i) - 1);
                }
            }
            return 0;
        }
        int result = 0;
        for (int i = 0; i < 4; i++)
        {
            if ((mask & (1 << i)) && rayReaches(rays[i], node.m_aabb))
            {
                result |= 1 << i;
            }
        }
        return result;
    }

    template <bool GROW, typename TREE, typename COLLECTOR>
    static void rayWalk(const TREE& tree, Stack& stack, zvcdRay& ray, __m128 grow, COLLECTOR& collector)
    {
        zvUint32 n = tree.getRoot();
        if (n == 0)
        {
            return;
        }
        __m128 f = _mm_shuffle_ps(ray.m_direction.m_quad, ray.m_direction.m_quad, _MM_SHUFFLE(3, 3, 3, 3));
        __m128 enter0, enter1;
        auto hits = [&ray, grow, &f](const zvAabb& b, __m128& enter)
        {
            const __m128 mn = GROW ? _mm_sub_ps(b.m_min.m_quad, grow) : b.m_min.m_quad;
            const __m128 mx = GROW ? _mm_add_ps(b.m_max.m_quad, grow) : b.m_max.m_quad;
            return zvcdTreeQueries::rayHits(ray, f, mn, mx, enter);
        };
        if (!hits(tree.getNode(n).m_aabb, enter0))
        {
            return;
        }
        const int entrySize = stack.getSize();
        for (;;)
        {
            const auto& node = tree.getNode(n);
            if (!node.isLeaf())
            {
                const zvUint32 c0 = node.m_children[0];
                const zvUint32 c1 = node.m_children[1];
                const auto n0 = tree.getNode(c0);
                const auto n1 = tree.getNode(c1);
                // The walk waits on each level's nodes in turn: the grandchildren are fetched while the
                // children are tested.
                prefetchNode(tree, n0.m_children[0]);
                prefetchNode(tree, n0.m_children[1]);
                prefetchNode(tree, n1.m_children[0]);
                prefetchNode(tree, n1.m_children[1]);
                const bool h0 = hits(n0.m_aabb, enter0);
                const bool h1 = hits(n1.m_aabb, enter1);
                if (h0 && h1)
                {
                    // Equal entries take child 0 first.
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
                f = _mm_set1_ps(collector.processLeaf(node));
                ray.setFraction(zvSimdReal(f));
            }
            if (stack.getSize() <= entrySize)
            {
                return;
            }
            n = stack.popIndex();
        }
    }
};
