/*
 * Runs box, ray, sphere, closest-point and pair queries on a dynamic box tree and compares them
 * with loops over a plain list of the same leaves. The fixture fills tree and list together, and
 * recording collectors gather what the tree reports. Results are sorted where visiting order is
 * not part of the contract and left unsorted where it is. Many tests also note the top of the
 * stack allocator beforehand and expect it back afterwards, so a traversal that leaves temporary
 * memory behind fails.
 */
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdTreeQueries.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

#include <Geometry/Internal/Support/zvcdTreeTestUtil.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zvcdTreeTest;

namespace
{
    struct Leaf
    {
        zvAabb m_aabb;
        zvUint32 m_data;
    };

    /// Boxes on a coarse grid so that many of them touch exactly.
    std::vector<Leaf> gridLeaves(std::mt19937& rng, int n)
    {
        // Corners fall on whole numbers from 0 to 22, which floats hold exactly. Shared faces are
        // then true equalities, and an overlap test using < instead of <= would give a different
        // result.
        std::uniform_int_distribution<int> cell(0, 19);
        std::uniform_int_distribution<int> len(1, 3);
        std::vector<Leaf> out;
        for (int i = 0; i < n; ++i)
        {
            const float x = float(cell(rng)), y = float(cell(rng)), z = float(cell(rng));
            out.push_back({box(x, y, z, x + float(len(rng)), y + float(len(rng)), z + float(len(rng))), zvUint32(i)});
        }
        return out;
    }

    // Keeps the tree and a flat copy of its leaves side by side. A test that inserts into m_tree
    // directly must fill m_leaves as well before it uses the brute-force helpers.
    struct QueryFixture : public ::testing::Test
    {
        void build(int n, unsigned seed = 42)
        {
            std::mt19937 rng(seed);
            // Each leaf's data equals its position in m_leaves. Tests depend on this when they use
            // reported data as an index to get the original box back.
            m_leaves = gridLeaves(rng, n);
            for (const Leaf& l : m_leaves)
                m_tree.insert(l.m_aabb, l.m_data);
        }

        // The reference answer for box queries: tests each leaf with the inclusive overlap rule
        // and returns the data sorted, so callers must sort the tree's answer too.
        std::vector<zvUint32> bruteAabb(const zvAabb& q) const
        {
            std::vector<zvUint32> out;
            for (const Leaf& l : m_leaves)
                if (overlaps(l.m_aabb, q))
                    out.push_back(l.m_data);
            std::sort(out.begin(), out.end());
            return out;
        }

        /// Leaves the full ray (fraction 1) reaches, with the box grown by r.
        std::vector<zvUint32> bruteRay(const zvVector4f& from, const zvVector4f& to, float r) const
        {
            zvcdRay ray;
            ray.setEndPoints(from, to);
            const __m128 rad = _mm_set1_ps(r);
            std::vector<zvUint32> out;
            for (const Leaf& l : m_leaves)
            {
                __m128 enter;
                // Uses the same hit test as the tree, so a mismatch points to the traversal and
                // not to the slab arithmetic. The limit stays at 1, which makes this valid only
                // for collectors that do not shorten the ray.
                if (zvcdTreeQueries::rayHits(ray, _mm_set1_ps(1.0f), _mm_sub_ps(l.m_aabb.m_min.m_quad, rad),
                                             _mm_add_ps(l.m_aabb.m_max.m_quad, rad), enter))
                    out.push_back(l.m_data);
            }
            std::sort(out.begin(), out.end());
            return out;
        }

        zvcdDynamicAabbTree m_tree;
        std::vector<Leaf> m_leaves;
    };

    // Takes its argument by value, so the collector's own record keeps the order in which leaves
    // were reported.
    std::vector<zvUint32> sorted(std::vector<zvUint32> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    }

    // Clamping the point to the box gives the nearest point of the box. A point inside is its own
    // clamp, so its distance is 0.
    float distanceSquared(const zvAabb& b, const zvVector4f& p)
    {
        zvVector4f c;
        c.setClamped(p, b.m_min, b.m_max);
        return c.distanceToSquared(p).getReal();
    }
} // namespace

using zvcdTreeQueriesTest = QueryFixture;

TEST_F(zvcdTreeQueriesTest, AabbQueriesMatchBruteForce)
{
    build(400);
    std::mt19937 rng(9);
    void* top = stackTop();
    for (int i = 0; i < 200; ++i)
    {
        // Queries come from the same grid as the leaves, so exact contact between query and leaf
        // is common.
        const zvAabb q = gridLeaves(rng, 1)[0].m_aabb;
        RecordingAabbCollector c;
        m_tree.queryAabb(q, &c);
        EXPECT_EQ(bruteAabb(q), sorted(c.m_data));
        for (size_t k = 0; k < c.m_data.size(); ++k)
            EXPECT_TRUE(sameBox(m_leaves[c.m_data[k]].m_aabb, c.m_boxes[k]));

        zvArray<zvUint32, zvContainerTempAllocator> arr;
        // A marker placed before the query shows that results are appended and existing entries
        // are kept.
        arr.pushBack(0xABCD);
        ASSERT_TRUE(m_tree.queryAabbIntoArray(q, arr).isSuccess());
        std::vector<zvUint32> got(arr.begin() + 1, arr.end());
        EXPECT_EQ(0xABCDu, arr[0]);
        EXPECT_EQ(bruteAabb(q), sorted(got));
        ASSERT_EQ(top, stackTop());
    }
}

TEST_F(zvcdTreeQueriesTest, BoxEdgeCases)
{
    m_leaves = {{box(0, 0, 0, 1, 1, 1), 0}, {box(5, 5, 5, 6, 6, 6), 1}};
    for (const Leaf& l : m_leaves)
        m_tree.insert(l.m_aabb, l.m_data);

    struct Case
    {
        const char* name;
        zvAabb query;
        std::vector<zvUint32> expected;
    };
    zvAabb empty;
    empty.setEmpty();
    // Overlap is inclusive on each axis. For the inverted query x runs from 0.9 down to 0.1: leaf
    // 0 passes because its min 0 <= 0.1 and its max 1 >= 0.9, while leaf 1 fails because its min 5
    // > 0.1.
    const Case cases[] = {
        {"touching face", box(1, 0, 0, 2, 1, 1), {0}},
        {"touching corner", box(6, 6, 6, 7, 7, 7), {1}},
        {"just apart", box(1.001f, 0, 0, 2, 1, 1), {}},
        {"empty box", empty, {}},
        // max < min on x: the same inclusive rule, met by a leaf reaching over both.
        {"inverted", box(0.9f, 0, 0, 0.1f, 6, 6), {0}},
    };
    for (const Case& c : cases)
    {
        zvTest::MessageCapture cap;
        RecordingAabbCollector col;
        m_tree.queryAabb(c.query, &col);
        EXPECT_EQ(c.expected, sorted(col.m_data)) << c.name;
        EXPECT_TRUE(cap.lines().empty()) << c.name;
    }

    // NaN makes the box neither empty nor valid, so unlike the cases above it must produce a
    // message.
    zvTest::MessageCapture cap;
    RecordingAabbCollector col;
    m_tree.queryAabb(box(std::numeric_limits<float>::quiet_NaN(), 0, 0, 1, 1, 1), &col);
    EXPECT_TRUE(cap.hasId(0x66104157));
    EXPECT_TRUE(cap.contains("aabb.isEmpty() || aabb.isValid()"));
}

TEST_F(zvcdTreeQueriesTest, CollectorReturningFalseStops)
{
    build(100);
    RecordingAabbCollector col;
    col.m_stopAfter = 1;
    // The query box encloses all 100 leaves, so only the collector's answer can end the walk this
    // early.
    m_tree.queryAabb(box(-100, -100, -100, 100, 100, 100), &col);
    EXPECT_EQ(1u, col.m_data.size());

    col.m_data.clear();
    col.m_stopAfter = 5;
    m_tree.queryAabb(box(-100, -100, -100, 100, 100, 100), &col);
    EXPECT_EQ(5u, col.m_data.size());
}

TEST_F(zvcdTreeQueriesTest, ArrayQueryReportsFailedGrowthAndKeepsWhatItHas)
{
    build(100);
    zvArray<zvUint32, zvContainerTempAllocator> arr;
    ASSERT_TRUE(arr.reserve(4).isSuccess());
    // Filling the array to its capacity means the first appended result has to grow it, and that
    // request meets the failing allocator.
    arr.setSize(arr.getCapacity());
    const int had = arr.getSize();
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& temp = router.temp();
    zvTest::FailingAllocator failing(0);
    router.setTemp(&failing);
    const zvResult r = m_tree.queryAabbIntoArray(box(-100, -100, -100, 100, 100, 100), arr);
    // The original allocator must be back before arr is destroyed, because arr's memory came from
    // it and has to be returned there.
    router.setTemp(&temp);
    EXPECT_TRUE(r.isFailure());
    EXPECT_EQ(had, arr.getSize());
}

TEST_F(zvcdTreeQueriesTest, RayAndSphereCastsMatchBruteForce)
{
    build(300);
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> u(-5.0f, 25.0f);
    void* top = stackTop();
    for (int i = 0; i < 200; ++i)
    {
        const zvVector4f from(u(rng), u(rng), u(rng));
        // Every fourth ray runs along an axis, to exercise zero components.
        zvVector4f to(u(rng), u(rng), u(rng));
        // Keeping x and y from the start point makes two direction components exactly zero, the
        // case in which an inverse direction cannot be had by plain division.
        if (i % 4 == 0)
            to.set(from.getComponent<0>(), from.getComponent<1>(), u(rng));
        RecordingRayCollector ray;
        // A collector that reports no hit makes castRay return false although leaves were visited.
        // The ray is not shortened either, so the fractions passed in stay at 1 and the full
        // brute-force list applies.
        ray.m_hit = false;
        EXPECT_FALSE(m_tree.castRay(from, to, &ray));
        EXPECT_EQ(bruteRay(from, to, 0.0f), sorted(ray.m_data));
        for (float f : ray.m_fractions)
            EXPECT_EQ(1.0f, f);

        RecordingRayCollector sphere;
        // This collector keeps its default answer, so the return value must be true exactly when
        // at least one leaf was reported. The radius is repeated in all four components and
        // matches boxes grown by 0.5 on each side.
        const bool hit = m_tree.castSphere(from, to, zvVector4f(0.5f, 0.5f, 0.5f, 0.5f), &sphere);
        EXPECT_EQ(!sphere.m_data.empty(), hit);
        EXPECT_EQ(bruteRay(from, to, 0.5f), sorted(sphere.m_data));
        ASSERT_EQ(top, stackTop());
    }
}

TEST_F(zvcdTreeQueriesTest, RayEdgeCases)
{
    m_leaves = {{box(0, 0, 0, 1, 1, 1), 0}, {box(3, 0, 0, 4, 1, 1), 1}, {box(6, 0, 0, 7, 1, 1), 2}};
    for (const Leaf& l : m_leaves)
        m_tree.insert(l.m_aabb, l.m_data);

    zvcdRay ray;
    // With equal end points the direction is zero on each axis, and the inverse is expected to be
    // ZV_REAL_MAX instead of infinity.
    ray.setEndPoints(zvVector4f(0.5f, 0.5f, 0.5f), zvVector4f(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(ZV_REAL_MAX, ray.m_invDirection.getComponent<0>());
    EXPECT_EQ(ZV_REAL_MAX, ray.m_invDirection.getComponent<2>());
    EXPECT_EQ(0x3F000007, ray.m_invDirection.getInt24W() | 0x3F000000);

    RecordingRayCollector still;
    // A ray of no length still hits the box it starts in.
    EXPECT_TRUE(m_tree.castRay(zvVector4f(0.5f, 0.5f, 0.5f), zvVector4f(0.5f, 0.5f, 0.5f), &still));
    EXPECT_EQ(std::vector<zvUint32>{0}, still.m_data);

    // Nearest first; a collector that stops the ray at 0 still gets what
    // was already pushed, but nothing away from the origin afterwards.
    RecordingRayCollector stop;
    stop.m_setFraction = 0.0f;
    m_tree.castRay(zvVector4f(-1, 0.5f, 0.5f), zvVector4f(10, 0.5f, 0.5f), &stop);
    ASSERT_FALSE(stop.m_data.empty());
    EXPECT_EQ(0u, stop.m_data[0]);
    EXPECT_LE(stop.m_data.size(), 2u);

    RecordingRayCollector all;
    all.m_hit = false;
    EXPECT_FALSE(m_tree.castRay(zvVector4f(-1, 0.5f, 0.5f), zvVector4f(10, 0.5f, 0.5f), &all));
    // Left unsorted on purpose, because the order is under test. Going from x = -1 to 10, the ray
    // enters the boxes at fractions 1/11, 4/11 and 7/11.
    EXPECT_EQ((std::vector<zvUint32>{0, 1, 2}), all.m_data);

    RecordingRayCollector miss;
    EXPECT_FALSE(m_tree.castRay(zvVector4f(-1, 5, 0.5f), zvVector4f(10, 5, 0.5f), &miss));
    EXPECT_TRUE(miss.m_data.empty());

    // An empty tree returns false without calling the collector, so miss can be reused and must
    // remain empty.
    zvcdDynamicAabbTree empty;
    EXPECT_FALSE(empty.castRay(zvVector4f(-1, 0, 0), zvVector4f(1, 0, 0), &miss));
    EXPECT_FALSE(empty.castSphere(zvVector4f(-1, 0, 0), zvVector4f(1, 0, 0), zvVector4f(1, 1, 1, 1), &miss));
    EXPECT_TRUE(miss.m_data.empty());
}

TEST_F(zvcdTreeQueriesTest, ClosestPointMatchesBruteForce)
{
    build(300);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-10.0f, 30.0f);
    void* top = stackTop();
    for (int i = 0; i < 200; ++i)
    {
        const zvVector4f p(u(rng), u(rng), u(rng));
        const float maxDist = 4.0f;
        // Starts at the squared limit, 16, and accepts only smaller values. This gives the
        // reference the same strict acceptance as the tree.
        float best = maxDist * maxDist;
        bool found = false;
        for (const Leaf& l : m_leaves)
        {
            const float d = distanceSquared(l.m_aabb, p);
            if (d < best)
            {
                best = d;
                found = true;
            }
        }
        zvVector4f out;
        const zvUint32 leaf = m_tree.getClosestPoint(p, zvSimdReal(maxDist), ZV_NULL, out);
        if (!found)
        {
            // When nothing is near enough the result is 0xFFFFFFFF and the output point is the
            // query point itself.
            EXPECT_EQ(0xFFFFFFFFu, leaf);
            EXPECT_TRUE(out.allExactlyEqual<3>(p));
        }
        else
        {
            ASSERT_NE(0xFFFFFFFFu, leaf);
            // Distances are compared, not leaf ids, since several grid boxes can be equally near
            // and the tree may return any of them.
            EXPECT_EQ(best, distanceSquared(m_leaves[leaf].m_aabb, p));
            zvVector4f clamped;
            clamped.setClamped(p, m_leaves[leaf].m_aabb.m_min, m_leaves[leaf].m_aabb.m_max);
            EXPECT_TRUE(out.allExactlyEqual<3>(clamped));
        }
        ASSERT_EQ(top, stackTop());
    }
}

TEST_F(zvcdTreeQueriesTest, ClosestPointAcceptanceIsStrict)
{
    m_tree.insert(box(0, 0, 0, 1, 1, 1), 7);
    zvVector4f out;
    // Inside the box, but a maximum distance of 0 accepts nothing.
    EXPECT_EQ(0xFFFFFFFFu, m_tree.getClosestPoint(zvVector4f(0.5f, 0.5f, 0.5f), zvSimdReal(0.0f), ZV_NULL, out));
    // Exactly at the maximum distance: not accepted.
    EXPECT_EQ(0xFFFFFFFFu, m_tree.getClosestPoint(zvVector4f(3, 0.5f, 0.5f), zvSimdReal(2.0f), ZV_NULL, out));
    // The point is 2 away from the face at x = 1. The squared distance 4 is not below 2 * 2, but
    // it is below 2.01 * 2.01 = 4.0401.
    EXPECT_EQ(7u, m_tree.getClosestPoint(zvVector4f(3, 0.5f, 0.5f), zvSimdReal(2.01f), ZV_NULL, out));
    EXPECT_TRUE(out.allExactlyEqual<3>(zvVector4f(1, 0.5f, 0.5f)));

    // Replaces the box distance with a custom one: it writes its own closest point and returns the
    // squared distance to it. From (3, 1, 1) to the corner (1, 1, 1) that is 4, below the limit of
    // 25.
    struct Collector : zvcdAabbTreeQueries::ClosestPointCollector
    {
        zvSimdReal processLeaf(zvUint32, const zvcdTreeNodeView& v, const zvVector4f& p, zvVector4f& cp,
                               zvSimdReal) override
        {
            cp = v.m_aabb.m_max;
            return cp.distanceToSquared(p);
        }
    } collector;
    EXPECT_EQ(7u, m_tree.getClosestPoint(zvVector4f(3, 1, 1), zvSimdReal(5.0f), &collector, out));
    EXPECT_TRUE(out.allExactlyEqual<3>(zvVector4f(1, 1, 1)));

    zvcdDynamicAabbTree empty;
    EXPECT_EQ(0xFFFFFFFFu, empty.getClosestPoint(zvVector4f(1, 2, 3), zvSimdReal(100.0f), ZV_NULL, out));
    EXPECT_TRUE(out.allExactlyEqual<3>(zvVector4f(1, 2, 3)));
}

TEST_F(zvcdTreeQueriesTest, PairQueries)
{
    build(250);
    // Holds each overlapping pair once, smaller data value first.
    std::set<std::pair<zvUint32, zvUint32>> expected;
    for (size_t i = 0; i < m_leaves.size(); ++i)
        for (size_t j = i + 1; j < m_leaves.size(); ++j)
            if (overlaps(m_leaves[i].m_aabb, m_leaves[j].m_aabb))
                expected.insert({zvUint32(i), zvUint32(j)});
    void* top = stackTop();

    RecordingPairCollector self;
    m_tree.queryOverlapPairs(&self);
    std::set<std::pair<zvUint32, zvUint32>> got;
    for (auto p : self.m_pairs)
    {
        EXPECT_NE(p.first, p.second);
        // The tree may report a pair in either order, so it is normalised before insertion. A
        // failed insertion then reveals a pair reported twice, even with its members swapped.
        EXPECT_TRUE(got.insert({std::min(p.first, p.second), std::max(p.first, p.second)}).second) << "reported twice";
    }
    EXPECT_EQ(expected, got);
    EXPECT_EQ(top, stackTop());

    // The same tree twice in the two-tree form: both orders and every leaf with itself.
    RecordingPairCollector twice;
    m_tree.queryOverlapPairsWith(m_tree, &twice);
    // Each overlapping pair appears in both orders, and each of the 250 leaves overlaps itself.
    EXPECT_EQ(2 * expected.size() + m_leaves.size(), twice.m_pairs.size());
    std::multiset<std::pair<zvUint32, zvUint32>> ordered(twice.m_pairs.begin(), twice.m_pairs.end());
    for (auto p : expected)
    {
        EXPECT_EQ(1u, ordered.count(p));
        EXPECT_EQ(1u, ordered.count({p.second, p.first}));
    }

    // Two different trees.
    zvcdDynamicAabbTree other;
    std::mt19937 rng(1234);
    std::vector<Leaf> otherLeaves = gridLeaves(rng, 120);
    for (const Leaf& l : otherLeaves)
        other.insert(l.m_aabb, l.m_data);
    // Both trees use data values counting from 0, so the position within a pair tells them apart:
    // first from m_tree, second from other. A multiset keeps duplicates visible.
    std::multiset<std::pair<zvUint32, zvUint32>> cross;
    for (const Leaf& a : m_leaves)
        for (const Leaf& b : otherLeaves)
            if (overlaps(a.m_aabb, b.m_aabb))
                cross.insert({a.m_data, b.m_data});
    RecordingPairCollector between;
    m_tree.queryOverlapPairsWith(other, &between);
    const std::multiset<std::pair<zvUint32, zvUint32>> reported(between.m_pairs.begin(), between.m_pairs.end());
    EXPECT_EQ(cross, reported);
    EXPECT_EQ(top, stackTop());
}

TEST(zvcdTreeQueriesPairs, SmallTreesAndMisuse)
{
    zvcdDynamicAabbTree t;
    RecordingPairCollector c;
    t.queryOverlapPairs(&c);
    t.insert(box(0, 0, 0, 1, 1, 1), 1);
    t.queryOverlapPairs(&c);
    EXPECT_TRUE(c.m_pairs.empty());
    t.insert(box(0.5f, 0.5f, 0.5f, 2, 2, 2), 2);
    // The collector is not cleared between calls. The single pair found here therefore also
    // confirms that the queries on zero and one leaf added nothing.
    t.queryOverlapPairs(&c);
    ASSERT_EQ(1u, c.m_pairs.size());

    zvcdDynamicAabbTree u;
    u.insert(box(0, 0, 0, 1, 1, 1), 1);
    zvTest::MessageCapture cap;
    zvcdTreeQueries::PairStack stack;
    // The self query takes the tree twice and requires both references to name one object. Here t
    // and u are separate trees, so the call has to report it.
    zvcdTreeQueries::allPairsSelf(*t.m_treePtr, *u.m_treePtr, stack, &c);
    EXPECT_TRUE(cap.hasId(0xbd212d59));
    EXPECT_TRUE(cap.contains("both tree must reference the same object"));
}

TEST_F(zvcdTreeQueriesTest, StacksGrowOntoTheHeapAndStayBalanced)
{
    build(500);
    const zvAabb q = box(-100, -100, -100, 100, 100, 100);
    void* top = stackTop();
    {
        // One entry on the stack allocator: every deeper push moves to the heap.
        zvcdTreeQueries::Stack stack(1);
        // A marker below the walk's own entries. The traversal must pop only what it pushed, so a
        // shared stack can already hold another caller's work.
        stack.push(12345);
        RecordingAabbCollector c;
        zvcdTreeQueries::aabbQuery(*m_tree.m_treePtr, stack, q, &c);
        EXPECT_EQ(m_leaves.size(), c.m_data.size());
        // The walk stops at the size it found.
        ASSERT_EQ(1, stack.getSize());
        EXPECT_EQ(12345u, stack.popIndex());

        zvTest::MessageCapture cap;
        // The marker was the last entry, so this pop finds the stack empty and must be reported.
        stack.popIndex();
        EXPECT_TRUE(cap.hasId(0x3ee6303f));
        EXPECT_TRUE(cap.contains("Stack underflow"));
    }
    EXPECT_EQ(top, stackTop());
    {
        zvcdTreeQueries::PairStack stack(1);
        RecordingPairCollector c;
        zvcdTreeQueries::allPairsSelf(*m_tree.m_treePtr, *m_tree.m_treePtr, stack, &c);
        RecordingPairCollector ref;
        m_tree.queryOverlapPairs(&ref);
        // Compared without sorting: moving the stack to the heap must not change even the order in
        // which pairs are reported.
        EXPECT_EQ(ref.m_pairs, c.m_pairs);
    }
    EXPECT_EQ(top, stackTop());
}
