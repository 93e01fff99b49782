#pragma once

// Depth-first traversals of a dynamic tree storage with an explicit stack.
// Each takes the stack from its caller and stops when the stack is back at
// the size it had on entry, so one stack can serve nested or successive
// queries. Box tests are inclusive and read x, y and z only.

#include <Geometry/Internal/Algorithms/TreeQueries/zvcdAabbTreeQueries.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdRay.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdTreeQueriesStacks.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>

struct zvcdTreeQueries
{
    typedef zvcdDynamicTree::DefaultTree48Storage Tree;
    typedef zvcdTreeQueriesStack<zvUint32> Stack;
    typedef zvcdTreeQueriesStack<zvcdTreeQueriesIndexPair> PairStack;

    /// Leaves overlapping aabb, depth-first, first child first, until the collector returns false.
    static void aabbQuery(const Tree& tree, Stack& stack, const zvAabb& aabb,
                          zvcdAabbTreeQueries::AabbCollector* collector);
    /// Appends the data of every overlapping leaf; ZV_FAILURE (later leaves
    /// skipped) when the array cannot grow.
    static zvResult aabbQueryIntoArray(const Tree& tree, Stack& stack, const zvAabb& aabb,
                                       zvArray<zvUint32, zvContainerTempAllocator>& leavesOut);
    /// True when some collector call returned true. The collector may shorten the ray.
    static bool rayCast(const Tree& tree, Stack& stack, const zvcdRay& ray,
                        zvcdAabbTreeQueries::RaycastCollector* collector);
    /// Four rays at once, every box grown to [min + growMin, max + growMax]:
    /// a node is entered while some lane overlaps it (interval clipped to
    /// [0, fraction of that lane]) and the collector has not asked to stop.
    static void rayBundleCast(const Tree& tree, Stack& stack, const zvcdRay* rays, const zvVector4f& growMin,
                              const zvVector4f& growMax, zvVector4f& fractionsInOut,
                              zvcdAabbTreeQueries::RayBundleCollector* collector);
    /// rayCast against every box grown by radius on each side.
    static bool sphereCast(const Tree& tree, Stack& stack, const zvcdRay& ray, const zvVector4f& radius,
                           zvcdAabbTreeQueries::RaycastCollector* collector);
    /// Leaf data of the nearest leaf strictly within maxDistance, 0xFFFFFFFF
    /// when none; closestPointOut gets the point found (the query point when none).
    static zvUint32 closestPoint(const Tree& tree, Stack& stack, const zvVector4f& point, zvSimdReal maxDistance,
                                 zvcdAabbTreeQueries::ClosestPointCollector* collector, zvVector4f& closestPointOut);
    /// Every unordered pair of distinct overlapping leaves of one tree, once.
    /// Both arguments must be the same tree.
    static void allPairsSelf(const Tree& treeA, const Tree& treeB, PairStack& stack,
                             zvcdAabbTreeQueries::AllPairsCollector* collector);
    /// Every (leaf of A, leaf of B) pair with overlapping boxes.
    static void allPairs(const Tree& treeA, const Tree& treeB, PairStack& stack,
                         zvcdAabbTreeQueries::AllPairsCollector* collector);

    /// Inclusive overlap on x, y, z.
    static ZV_FORCE_INLINE bool overlaps(const zvAabb& a, const zvAabb& b)
    {
        const __m128 c =
            _mm_and_ps(_mm_cmple_ps(a.m_min.m_quad, b.m_max.m_quad), _mm_cmple_ps(b.m_min.m_quad, a.m_max.m_quad));
        return (_mm_movemask_ps(c) & 7) == 7;
    }

    /// Slab test: enter = max(0, max of near distances), exit = min(fraction,
    /// min of far distances); hit when enter <= exit. enterOut gets enter.
    static ZV_FORCE_INLINE bool rayHits(const zvcdRay& ray, __m128 fraction, __m128 bmin, __m128 bmax, __m128& enterOut)
    {
        const __m128 a = _mm_mul_ps(_mm_sub_ps(bmin, ray.m_origin.m_quad), ray.m_invDirection.m_quad);
        const __m128 b = _mm_mul_ps(_mm_sub_ps(bmax, ray.m_origin.m_quad), ray.m_invDirection.m_quad);
        const __m128 lo = _mm_min_ps(a, b);
        const __m128 hi = _mm_max_ps(a, b);
        __m128 enter = _mm_max_ps(_mm_shuffle_ps(lo, lo, _MM_SHUFFLE(0, 0, 0, 0)),
                                  _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 1, 1, 1)));
        enter = _mm_max_ps(enter, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(2, 2, 2, 2)));
        enter = _mm_max_ps(enter, _mm_setzero_ps());
        __m128 exit = _mm_min_ps(_mm_shuffle_ps(hi, hi, _MM_SHUFFLE(0, 0, 0, 0)),
                                 _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 1, 1, 1)));
        exit = _mm_min_ps(exit, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(2, 2, 2, 2)));
        exit = _mm_min_ps(exit, fraction);
        enterOut = enter;
        return _mm_comile_ss(enter, exit);
    }

    /// Squared distance from point to the box (point minus its clamp into the box).
    static ZV_FORCE_INLINE __m128 distanceSquared(const zvAabb& box, __m128 point)
    {
        const __m128 c = _mm_max_ps(box.m_min.m_quad, _mm_min_ps(point, box.m_max.m_quad));
        const __m128 d = _mm_sub_ps(point, c);
        const __m128 d2 = _mm_mul_ps(d, d);
        // (x^2 + y^2) + z^2 in lane 0.
        return _mm_add_ss(_mm_add_ss(d2, _mm_shuffle_ps(d2, d2, _MM_SHUFFLE(1, 1, 1, 1))),
                          _mm_shuffle_ps(d2, d2, _MM_SHUFFLE(2, 2, 2, 2)));
    }
};
