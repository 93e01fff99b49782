/*
 * Gives the tree tests their inputs, checks and recording callbacks. Boxes come from box and
 * randomBox; isValidTree walks a storage from its root and then its free list, using one table of
 * visited records for both. collectLeaves and sameLeaves take and compare snapshots of the leaves,
 * for instance before and after an operation. LimitedHeap replaces the router's heap for as long
 * as it lives, and stackTop gives an address to compare around a call. The collectors store what a
 * query passes to them and return answers the test can set.
 */
#pragma once

// Shared helpers of the tree tests: seeded boxes, a full structural check of
// a dynamic tree storage, a heap that runs out on request and a probe that
// the stack allocator came back to where it was.

#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdAabbTreeQueries.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace zvcdTreeTest
{
    // The fourth lane is set to 0 and takes no part in sameBox or overlaps.
    inline zvAabb box(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        return zvAabb(zvVector4f(x0, y0, z0, 0.0f), zvVector4f(x1, y1, z1, 0.0f));
    }

    /// A box with corner in [0, extent) and sides in [0, size).
    inline zvAabb randomBox(std::mt19937& rng, float extent = 100.0f, float size = 5.0f)
    {
        std::uniform_real_distribution<float> pos(0.0f, extent);
        std::uniform_real_distribution<float> len(0.0f, size);
        // The three corner draws happen in the order x, y, z, since the declarators are evaluated
        // one after another.
        const float x = pos(rng), y = pos(rng), z = pos(rng);
        return box(x, y, z, x + len(rng), y + len(rng), z + len(rng));
    }

    // Exact comparison of x, y and z without a tolerance; the fourth lane is ignored.
    inline bool sameBox(const zvAabb& a, const zvAabb& b)
    {
        return a.m_min.allExactlyEqual<3>(b.m_min) && a.m_max.allExactlyEqual<3>(b.m_max);
    }

    // Boxes that only touch count as overlapping: with x ranges [0, 1] and [1, 2] both tests hold,
    // as 0 <= 2 and 1 <= 1. All three axes must pass.
    inline bool overlaps(const zvAabb& a, const zvAabb& b)
    {
        return a.m_min.lessEqual(b.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
               b.m_min.lessEqual(a.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
    }

    /// Every link consistent, every internal box exactly the union of its
    /// children, leaf count right, 2n - 1 nodes in use and every other record
    /// (but 0) on the free list exactly once. On the 32-byte nodes every tree
    /// node's parent word also keeps its 0x3F000000 tag. Without exactBoxes
    /// an internal box need only contain its children's (local re-insertion
    /// leaves the boxes above the re-insertion point as they were).
    template <typename STORAGE>::testing::AssertionResult isValidTree(const STORAGE& t, bool exactBoxes = true)
    {
        const int size = t.m_nodes.getSize();
        // One mark per record, shared by the tree walk and the free list walk, so a record that is
        // reached twice or belongs to both is caught.
        std::vector<char> seen(size_t(size), 0);
        int leaves = 0;
        int used = 0;
        // Root 0 stands for an empty tree; the walk is skipped and both counters stay 0.
        if (t.m_root != 0)
        {
            if (t.m_root >= zvUint32(size))
                return ::testing::AssertionFailure() << "root out of range";
            if (t.getNode(t.m_root).getParent() != 0)
                return ::testing::AssertionFailure() << "root has a parent";
            std::vector<zvUint32> stack(1, t.m_root);
            while (!stack.empty())
            {
                const zvUint32 n = stack.back();
                stack.pop_back();
                // The check for repeated nodes also guarantees that the walk ends, even when
                // damaged links form a cycle.
                if (n == 0 || n >= zvUint32(size) || seen[n])
                    return ::testing::AssertionFailure() << "bad or repeated node " << n;
                seen[n] = 1;
                used++;
                const auto& node = t.getNode(n);
                if constexpr (sizeof(node) == 32)
                {
                    // Reads the four bytes at offset 12 through memcpy, which avoids accessing the
                    // node through a pointer of another type.
                    zvUint32 w;
                    std::memcpy(&w, reinterpret_cast<const char*>(&node) + 12, sizeof(w));
                    // Only the upper 16 bits are compared: 0x3F000005 passes and 0x00000005 fails.
                    if ((w & 0xFFFF0000u) != 0x3F000000u)
                        return ::testing::AssertionFailure() << "parent word of node " << n << " lost its tag";
                }
                if (node.isLeaf())
                {
                    leaves++;
                    continue;
                }
                for (int s = 0; s < 2; ++s)
                {
                    const zvUint32 c = node.getChild(s);
                    // The range tests come first so that getNode is not called with a bad index.
                    // The child must also name this node as its parent, which checks the link in
                    // both directions.
                    if (c == 0 || c >= zvUint32(size) || t.getNode(c).getParent() != n)
                        return ::testing::AssertionFailure() << "bad child link " << n << " -> " << c;
                    stack.push_back(c);
                }
                zvAabb u;
                u.setUnion(t.getNode(node.getChild(0)).getAabb(), t.getNode(node.getChild(1)).getAabb());
                zvAabb own = node.getAabb();
                const bool holds = own.m_min.lessEqual(u.m_min).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
                                   u.m_max.lessEqual(own.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
                // With child x ranges [0, 1] and [2, 3] the union is [0, 3]. A node box of [0, 4]
                // fails when exactBoxes is set and passes otherwise, while [0, 2] fails in both
                // modes.
                if (exactBoxes ? !sameBox(u, own) : !holds)
                    return ::testing::AssertionFailure() << "box of node " << n << " is not the union of its children";
            }
        }
        if (leaves != int(t.m_numLeaves))
            return ::testing::AssertionFailure() << "numLeaves " << t.m_numLeaves << " but " << leaves << " leaves";
        // In a tree whose internal nodes have two children, 3 leaves need 2 * 3 - 1 = 5 nodes; no
        // leaves need none.
        if (used != (leaves ? 2 * leaves - 1 : 0))
            return ::testing::AssertionFailure() << used << " nodes for " << leaves << " leaves";
        int freeCount = 0;
        // Index 0 ends the list. Marking records in the same table as the tree walk stops a
        // looping list and finds a record that is both free and in use.
        for (zvUint32 f = t.m_firstFree; f != 0; f = t.getNode(f).getNextFree())
        {
            if (f >= zvUint32(size) || seen[f])
                return ::testing::AssertionFailure() << "free node " << f << " in use, repeated or out of range";
            seen[f] = 1;
            freeCount++;
        }
        // Record 0 belongs to neither group, hence size - 1. With 8 records and 3 leaves, 5 used
        // and 2 free make 7. A storage with no records at all skips the test.
        if (size > 0 && used + freeCount != size - 1)
            return ::testing::AssertionFailure()
                   << used << " used + " << freeCount << " free of " << size << " records";
        return ::testing::AssertionSuccess();
    }

    /// Leaves as (index, data) pairs in index order, with their boxes.
    struct LeafRecord
    {
        zvUint32 m_index;
        zvUint32 m_data;
        zvAabb m_aabb;
    };

    // Follows nextNode from the root until it returns 0 and keeps the leaves. Sorting by index
    // makes the result independent of the order of the walk, so two snapshots can be compared item
    // by item.
    template <typename STORAGE> std::vector<LeafRecord> collectLeaves(const STORAGE& t)
    {
        std::vector<LeafRecord> out;
        for (zvUint32 n = t.m_root; n != 0; n = t.nextNode(n, 0))
        {
            if (t.getNode(n).isLeaf())
                out.push_back({n, t.getNode(n).getLeafData(), t.getNode(n).getAabb()});
        }
        std::sort(out.begin(), out.end(),
                  [](const LeafRecord& a, const LeafRecord& b) { return a.m_index < b.m_index; });
        return out;
    }

    // Expects both lists in the index order collectLeaves produces. A leaf that kept its data and
    // box but moved to another index counts as different.
    inline bool sameLeaves(const std::vector<LeafRecord>& a, const std::vector<LeafRecord>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
        {
            if (a[i].m_index != b[i].m_index || a[i].m_data != b[i].m_data || !sameBox(a[i].m_aabb, b[i].m_aabb))
                return false;
        }
        return true;
    }

    /// Forwards to the heap it replaces and fails every allocation once the
    /// given number has been served; frees always go through.
    class LimitedHeap : public zvMemoryAllocator
    {
    public:
        // Remembers the current heap before putting itself in its place; the other way round it
        // would forward to itself. With allowed at 0 the very first request fails.
        explicit LimitedHeap(int allowed)
            : m_router(zvMemoryRouter::getInstance()), m_inner(&m_router.heap()), m_allowed(allowed)
        {
            m_router.setHeap(this);
        }
        // Puts the old heap back. Blocks still held then can be freed directly to it, since they
        // came from it in the first place. Nested instances must go away in reverse order, or the
        // wrong heap is restored.
        ~LimitedHeap() override { m_router.setHeap(m_inner); }

        void* allocateBlock(int size) override
        {
            // With 2 allowed, two requests are forwarded; the third and later ones return null and
            // raise m_failures.
            if (m_allowed <= 0)
            {
                m_failures++;
                return ZV_NULL;
            }
            // A forwarded request uses up one unit even if the inner heap itself returns null.
            m_allowed--;
            return m_inner->allocateBlock(size);
        }
        void freeBlock(void* p, int size) override { m_inner->freeBlock(p, size); }
        // Draws on the same budget as allocateBlock. On a refusal, size is left as the caller
        // passed it.
        void* allocateBuffer(int& size) override
        {
            if (m_allowed <= 0)
            {
                m_failures++;
                return ZV_NULL;
            }
            m_allowed--;
            return m_inner->allocateBuffer(size);
        }
        void freeBuffer(void* p, int size) override { m_inner->freeBuffer(p, size); }
        void* reallocateBuffer(void* p, int oldSize, int& newSize) override
        {
            // A refused reallocation touches neither the old buffer nor newSize, so the caller
            // still owns p with its old size.
            if (m_allowed <= 0)
            {
                m_failures++;
                return ZV_NULL;
            }
            m_allowed--;
            return m_inner->reallocateBuffer(p, oldSize, newSize);
        }
        void getStatistics(MemoryStatistics& stats) const override { m_inner->getStatistics(stats); }
        int getAllocatedSize(const void* p, int size) const override { return m_inner->getAllocatedSize(p, size); }

        // Public so that a test can confirm the limit was really reached, not just that the call
        // survived.
        int m_failures = 0;

    private:
        // Must stay declared ahead of m_inner, whose initialiser reads it; members are initialised
        // in order of declaration.
        zvMemoryRouter& m_router;
        zvMemoryAllocator* m_inner;
        int m_allowed;
    };

    /// The next address the calling thread's stack allocator would hand out.
    inline void* stackTop()
    {
        zvLifoAllocator& s = zvMemoryRouter::getInstance().stack();
        // Allocates and frees the same 16 bytes at once, so the probe itself leaves nothing on the
        // stack. The address is for comparison only: equal values before and after a call show
        // that the top is back in place.
        void* p = s.fastAllocate(16);
        s.fastFree(p, 16);
        return p;
    }

    // Collectors that record what they are given.

    struct RecordingAabbCollector : public zvcdAabbTreeQueries::AabbCollector
    {
        bool processLeaf(zvUint32 data, const zvcdTreeNodeView& view) override
        {
            m_data.push_back(data);
            m_boxes.push_back(view.m_aabb);
            // The leaf is recorded before the limit is tested. With m_stopAfter at 3 the calls
            // return true, true and false, and the third leaf is still in the lists.
            return int(m_data.size()) < m_stopAfter;
        }
        std::vector<zvUint32> m_data;
        std::vector<zvAabb> m_boxes;
        int m_stopAfter = 0x7FFFFFFF;
    };

    struct RecordingRayCollector : public zvcdAabbTreeQueries::RaycastCollector
    {
        bool processLeaf(zvUint32 data, const zvcdTreeNodeView&, zvSimdReal& fraction) override
        {
            m_data.push_back(data);
            // Stores the incoming fraction before it may be overwritten below, so the list shows
            // what the query passed in.
            m_fractions.push_back(fraction.getReal());
            // A negative m_setFraction, the default, leaves the query's fraction alone; 0 counts
            // as a value to set.
            if (m_setFraction >= 0.0f)
                fraction = zvSimdReal(m_setFraction);
            return m_hit;
        }
        std::vector<zvUint32> m_data;
        std::vector<float> m_fractions;
        float m_setFraction = -1.0f;
        bool m_hit = true;
    };

    struct RecordingPairCollector : public zvcdAabbTreeQueries::AllPairsCollector
    {
        void processPair(zvUint32 a, const zvcdTreeNodeView&, zvUint32 b, const zvcdTreeNodeView&) override
        {
            // Keeps pairs in the order and orientation they arrive, so (1, 2) and (2, 1) stay
            // distinct and repeats remain visible.
            m_pairs.push_back({a, b});
        }
        std::vector<std::pair<zvUint32, zvUint32>> m_pairs;
    };
} // namespace zvcdTreeTest
