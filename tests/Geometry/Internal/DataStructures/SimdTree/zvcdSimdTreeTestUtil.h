/*
 * Generates repeatable input for tree builds and verifies the result with stack-based walks over
 * the nodes. Cloud supplies boxes and keyed points, and fill() copies the points into a build
 * context. After a build, isSoundTree and walkQuery start at the root and turn leaf words back
 * into primitive keys through expandLeaf. That needs the context of the same build, because the
 * run length bits and the point order are read from it. The walks rely on links without cycles,
 * which isSoundTree enforces as it goes.
 */
#pragma once

// Shared helpers of the SIMD tree tests: keyed points, a structural check of
// a bulk-built tree against its provider boxes and a box walk.

#include <Geometry/Internal/DataStructures/SimdTree/zvcdSimdTreeUtils.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace zvcdSimdTreeTest
{
    typedef zvcdSimdTree::Node Node;

    inline zvAabb box(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        return zvAabb(zvVector4f(x0, y0, z0, 0.0f), zvVector4f(x1, y1, z1, 0.0f));
    }

    inline zvVector4f keyedPoint(float x, float y, float z, int key)
    {
        // The key travels in w as an integer and is read back with getInt24W(), so w of such a
        // point is not a usable float coordinate.
        zvVector4f p(x, y, z, 0.0f);
        p.setInt24W(key);
        return p;
    }

    inline float lane(const zvVector4f& v, int i)
    {
        return reinterpret_cast<const float*>(&v)[i];
    }

    inline bool sameBox(const zvAabb& a, const zvAabb& b)
    {
        // Exact comparison without tolerance, so a difference of one ulp counts. The w components
        // are ignored.
        return a.m_min.allExactlyEqual<3>(b.m_min) && a.m_max.allExactlyEqual<3>(b.m_max);
    }

    inline bool overlaps(const zvAabb& a, const zvAabb& b)
    {
        // The intervals are closed: boxes that merely touch, such as [0,1] and [1,2] on an axis,
        // overlap.
        return a.m_min.lessEqual(b.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
               b.m_min.lessEqual(a.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
    }

    /// Seeded boxes with centres in [0, extent)^3; points = centres keyed 0..n-1.
    struct Cloud
    {
        Cloud(int n, unsigned seed, float extent = 100.0f, float size = 3.0f)
        {
            std::mt19937 rng(seed);
            std::uniform_real_distribution<float> pos(0.0f, extent);
            std::uniform_real_distribution<float> len(0.0f, size);
            for (int i = 0; i < n; ++i)
            {
                // Separate declarators fix the order of the random draws. Drawn as function
                // arguments, their order would be unspecified and a seed could give different
                // clouds.
                const float x = pos(rng), y = pos(rng), z = pos(rng);
                const float hx = len(rng), hy = len(rng), hz = len(rng);
                aabbs.push_back(box(x - hx, y - hy, z - hz, x + hx, y + hy, z + hz));
                // The radius is the x half-extent alone, so a sphere is neither the bound nor the
                // inscribed sphere of its box in general.
                spheres.push_back(zvVector4f(x, y, z, hx));
                centres.push_back(keyedPoint(x, y, z, i));
            }
        }
        void fill(zvcdSimdTree::BuildContext& ctx) const
        {
            ctx.m_points.setSize(int(centres.size()));
            for (int i = 0; i < int(centres.size()); ++i)
                ctx.m_points[i] = centres[size_t(i)];
        }
        std::vector<zvAabb> aabbs;
        std::vector<zvVector4f> spheres;
        std::vector<zvVector4f> centres;
    };

    /// Leaves reached from the root, as (word >> 1) keys.
    inline std::vector<zvUint32> collectLeafKeys(const zvcdSimdTree& tree)
    {
        std::vector<zvUint32> keys;
        // One element of value 1, the root's index. Keys come out in stack order, unsorted, and a
        // leaf reached twice appears twice.
        std::vector<int> stack(1, 1);
        while (!stack.empty())
        {
            const int i = stack.back();
            stack.pop_back();
            const Node& n = tree.getNode(i);
            for (int s = 0; s < 4; ++s)
            {
                const zvUint32 w = n.data[s];
                if (w & 1)
                    keys.push_back(w >> 1);
                else if (w)
                    stack.push_back(int(w >> 1));
            }
        }
        return keys;
    }

    /// Primitive keys (w keys of the points) covered by a leaf key.
    inline void expandLeaf(const zvcdSimdTree::BuildContext& ctx, zvUint32 key, std::vector<zvUint32>& out)
    {
        const int b = ctx.m_leafRunBits;
        if (b == 0)
        {
            out.push_back(key);
            return;
        }
        // The low b bits hold the run length minus one and the rest the first point position. With
        // b = 2, key 22 gives first = 5 and len = 2 + 1 = 3, so points 5, 6 and 7.
        const int first = int(key >> b);
        const int len = int(key & ((1u << b) - 1)) + 1;
        for (int i = 0; i < len; ++i)
            out.push_back(zvUint32(ctx.m_points[first + i].getInt24W()));
    }

    /// The structural checks of a bulk-built tree over primitive boxes.
    template <typename BoxOf>
    ::testing::AssertionResult isSoundTree(const zvcdSimdTree& tree, const zvcdSimdTree::BuildContext& ctx, BoxOf boxOf,
                                           bool exactCount)
    {
        const int size = tree.getNumNodes();
        const int n = ctx.m_points.getSize();
        std::vector<int> parent(size_t(size), -1);
        // hits is indexed by primitive key and runHits by position in m_points; the two differ
        // once points are no longer in key order.
        std::vector<int> hits(size_t(n), 0);
        std::vector<int> runHits(size_t(n), 0);
        int used = 0;
        std::vector<int> stack(1, 1);
        while (!stack.empty())
        {
            const int i = stack.back();
            stack.pop_back();
            used++;
            const Node& nd = tree.getNode(i);
            for (int s = 0; s < 4; ++s)
            {
                const zvUint32 w = nd.data[s];
                if (w == 0)
                    continue;
                if (w & 1)
                {
                    std::vector<zvUint32> prims;
                    expandLeaf(ctx, w >> 1, prims);
                    // The lane box is compared with the exact union of its primitives' boxes, so a
                    // box that is merely large enough fails. Child lanes get no box check here;
                    // one that is too small shows up as keys missed by walkQuery.
                    zvAabb expect;
                    expect.setEmpty();
                    for (zvUint32 k : prims)
                    {
                        // Has to come before the counters are touched, since the key indexes hits
                        // directly.
                        if (k >= zvUint32(n))
                            return ::testing::AssertionFailure() << "leaf key out of range " << k;
                        hits[k]++;
                        expect.includeAabb(boxOf(k));
                    }
                    if (ctx.m_leafRunBits > 0)
                    {
                        const int first = int((w >> 1) >> ctx.m_leafRunBits);
                        for (size_t j = 0; j < prims.size(); ++j)
                            runHits[size_t(first) + j]++;
                    }
                    zvAabb got;
                    nd.getAabb(s, got);
                    if (!sameBox(got, expect))
                        return ::testing::AssertionFailure() << "leaf lane box differs at node " << i << " lane " << s;
                    continue;
                }
                const int c = int(w >> 1);
                // Requiring child indices to grow rules out cycles and links to nodes 0 and 1, so
                // the walk ends. The upper bound protects the parent lookup and the later
                // getNode().
                if (c <= i || c >= size)
                    return ::testing::AssertionFailure() << "child " << c << " not above parent " << i;
                if (parent[size_t(c)] != -1)
                    return ::testing::AssertionFailure() << "node " << c << " reached twice";
                parent[size_t(c)] = i;
                stack.push_back(c);
            }
        }
        // A primitive missing from the leaves shows a count of 0, a duplicated one 2 or more.
        for (int k = 0; k < n; ++k)
        {
            if (hits[size_t(k)] != 1)
                return ::testing::AssertionFailure() << "primitive " << k << " in " << hits[size_t(k)] << " leaves";
            if (ctx.m_leafRunBits > 0 && runHits[size_t(k)] != 1)
                return ::testing::AssertionFailure() << "point " << k << " in " << runHits[size_t(k)] << " runs";
        }
        // The 1 stands for node 0, which is never reached. Without exactCount, unreached nodes in
        // the array are accepted.
        if (exactCount && size != 1 + used)
            return ::testing::AssertionFailure() << "node count " << size << " but " << used << " used besides node 0";
        return ::testing::AssertionSuccess();
    }

    /// Primitive keys whose leaf lane overlaps the query, walking the tree by lane boxes.
    inline std::vector<zvUint32> walkQuery(const zvcdSimdTree& tree, const zvcdSimdTree::BuildContext& ctx,
                                           const zvAabb& q)
    {
        std::vector<zvUint32> out;
        std::vector<int> stack(1, 1);
        while (!stack.empty())
        {
            const int i = stack.back();
            stack.pop_back();
            const Node& nd = tree.getNode(i);
            for (int s = 0; s < 4; ++s)
            {
                const zvUint32 w = nd.data[s];
                if (w == 0)
                    continue;
                zvAabb lb;
                nd.getAabb(s, lb);
                // Skipping a lane drops its whole subtree, which is right as long as parent boxes
                // enclose their children.
                if (!overlaps(lb, q))
                    continue;
                // A run is added whole, including primitives whose own box misses the query, so
                // the result can be a superset of the true overlaps.
                if (w & 1)
                    expandLeaf(ctx, w >> 1, out);
                else
                    stack.push_back(int(w >> 1));
            }
        }
        // Sorting removes the dependence on walk order, so results can be compared directly;
        // duplicates are kept.
        std::sort(out.begin(), out.end());
        return out;
    }
} // namespace zvcdSimdTreeTest
