/*
 * Checks a static tree of 6-byte nodes against the dynamic tree it is built from. Decoded boxes
 * may be larger than their sources but never smaller, so the comparisons ask that the static tree
 * reports at least what the dynamic one reports, not exactly the same. The fixture keeps the
 * source boxes beside both trees, with the leaf data as the index that connects them. Other tests
 * cover exact edge cases, unbuilt trees, failed builds, ownership of the storage and decoding in
 * place.
 */
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticAabbTree.h>

#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>
#include <Geometry/Internal/Support/zvcdTreeTestUtil.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

using namespace zvcdTreeTest;

namespace
{
    // Compares x, y and z only and counts touching faces as inside, so a box contains itself.
    bool contains(const zvAabb& outer, const zvAabb& inner)
    {
        return outer.m_min.lessEqual(inner.m_min).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
               inner.m_max.lessEqual(outer.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
    }

    // Works on a copy, leaving the collector's own order alone. The two trees may visit the same
    // leaves in different orders, so results are sorted before they are compared.
    std::vector<zvUint32> sorted(std::vector<zvUint32> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    }

    // Both inputs must be sorted. Repeats count: {3, 3} is not a subset of {3}, so a leaf reported
    // more often by the first tree fails the check.
    bool isSubset(const std::vector<zvUint32>& small, const std::vector<zvUint32>& big)
    {
        return std::includes(big.begin(), big.end(), small.begin(), small.end());
    }

    /// Walks the static tree from the root and checks nesting and the source boxes of the leaves.
    void checkNesting(const zvcdStaticTree::DefaultTreeStorage6& s, const std::vector<zvAabb>& sourceByData)
    {
        std::vector<zvcdStaticTree::NodeView> stack(1);
        s.getRoot(stack[0]);
        int leaves = 0;
        while (!stack.empty())
        {
            const zvcdStaticTree::NodeView v = stack.back();
            stack.pop_back();
            const auto* node = v.getNode<zvcdStaticTree::Codec3Axis6>();
            if (!node->isInternal())
            {
                leaves++;
                // The leaf data is used directly as an index, so the source boxes must have been
                // inserted with the data 0, 1, 2 and so on.
                ASSERT_TRUE(contains(v.m_aabb, sourceByData[node->getLeafData()])) << "leaf " << v.m_index;
                continue;
            }
            zvcdStaticTree::NodeView a, b;
            zvcdStaticTree::getChildren<zvcdStaticTree::Codec3Axis6>(v, a, b);
            // Nodes are stored in pre-order, with the first child right after its parent. Pushing
            // b before a makes the walk follow that same order.
            ASSERT_EQ(v.m_index + 1, a.m_index);
            ASSERT_TRUE(contains(v.m_aabb, a.m_aabb));
            ASSERT_TRUE(contains(v.m_aabb, b.m_aabb));
            stack.push_back(b);
            stack.push_back(a);
        }
        // Catches leaves that were lost or stored twice, which the nesting checks alone would
        // miss.
        EXPECT_EQ(int(sourceByData.size()), leaves);
    }

    // Holds a dynamic tree, the static tree built from it and the source boxes, where box i has
    // the leaf data i.
    struct StaticFixture : public ::testing::Test
    {
        // Call it once per test: a second call would add boxes but start the leaf data at 0 again,
        // breaking the link to m_boxes. The same seed repeats the same boxes. A failed assertion
        // here leaves only this method, not the test that called it.
        void build(int n, unsigned seed)
        {
            std::mt19937 rng(seed);
            for (int i = 0; i < n; ++i)
            {
                m_boxes.push_back(randomBox(rng, 100.0f, i % 5 == 0 ? 0.0f : 6.0f));
                m_dynamic.insert(m_boxes.back(), zvUint32(i));
            }
            ASSERT_TRUE(m_static.buildFromDynamicTree(m_dynamic).isSuccess());
        }

        zvcdDynamicAabbTree m_dynamic;
        zvcdStaticAabbTree m_static;
        std::vector<zvAabb> m_boxes;
    };
} // namespace

using zvcdStaticAabbTreeTest = StaticFixture;

TEST(zvcdStaticAabbTreeBuild, EmptyAndSingleLeafSources)
{
    static_assert(sizeof(zvcdStaticAabbTree) == 24);
    zvcdDynamicAabbTree dyn;
    zvcdStaticAabbTree st;
    ASSERT_TRUE(st.buildFromDynamicTree(dyn).isSuccess());
    EXPECT_EQ(0, st.m_treePtr->getNumNodes());
    EXPECT_EQ(0, st.getNumLeaves());
    // 48 bytes is the footprint without nodes; the single leaf below adds one 6-byte node and
    // gives 54.
    EXPECT_EQ(48, st.getMemoryFootprint());
    zvAabb empty;
    empty.setEmpty();
    EXPECT_TRUE(sameBox(empty, st.m_treePtr->m_domain));
    RecordingAabbCollector a;
    RecordingRayCollector r;
    RecordingPairCollector p;
    zvVector4f out;
    // An empty tree that has been built must answer without any message, unlike a tree that was
    // never built.
    zvTest::MessageCapture cap;
    st.queryAabb(box(-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f), &a);
    EXPECT_EQ(0, st.castRay(zvVector4f(0, 0, 0), zvVector4f(1, 1, 1), &r));
    EXPECT_EQ(-1, st.getClosestPoint(zvVector4f(0, 0, 0), zvSimdReal(1e6f), ZV_NULL, out));
    st.queryOverlapPairs(&p);
    EXPECT_TRUE(a.m_data.empty() && r.m_data.empty() && p.m_pairs.empty());
    EXPECT_TRUE(cap.lines().empty());

    dyn.insert(box(1, 2, 3, 4, 5, 6), 77);
    ASSERT_TRUE(st.buildFromDynamicTree(dyn).isSuccess());
    EXPECT_EQ(1, st.m_treePtr->getNumNodes());
    EXPECT_EQ(1, st.getNumLeaves());
    EXPECT_EQ(54, st.getMemoryFootprint());
    EXPECT_TRUE(sameBox(box(1, 2, 3, 4, 5, 6), st.m_treePtr->m_domain));
    // The query ends at the corner (1, 2, 3) where the leaf begins, so this also shows that
    // touching counts as overlap.
    st.queryAabb(box(0, 0, 0, 1, 2, 3), &a);
    EXPECT_EQ(std::vector<zvUint32>{77}, a.m_data);
}

TEST_F(zvcdStaticAabbTreeTest, LayoutNestingAndFootprint)
{
    build(700, 17);
    // A full binary tree with 700 leaves has 699 inner nodes, 1399 nodes in all, so the footprint
    // is 1399 * 6 + 48 = 8442 bytes.
    const int n = 2 * 700 - 1;
    EXPECT_EQ(n, m_static.m_treePtr->getNumNodes());
    EXPECT_EQ(700, m_static.getNumLeaves());
    EXPECT_EQ(n * 6 + 48, m_static.getMemoryFootprint());
    checkNesting(*m_static.m_treePtr, m_boxes);

    // Building again replaces the storage.
    m_dynamic.remove(1);
    ASSERT_TRUE(m_static.buildFromDynamicTree(m_dynamic).isSuccess());
    EXPECT_EQ(699, m_static.getNumLeaves());
}

TEST_F(zvcdStaticAabbTreeTest, ReportsEverythingTheDynamicTreeReports)
{
    build(600, 23);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> u(-10.0f, 110.0f);
    // Compared again after each round and at the end, so a query that left this position changed
    // would fail the test.
    void* top = stackTop();
    for (int i = 0; i < 150; ++i)
    {
        const zvAabb q = randomBox(rng, 100.0f, 15.0f);
        RecordingAabbCollector d, s;
        m_dynamic.queryAabb(q, &d);
        m_static.queryAabb(q, &s);
        const auto sd = sorted(s.m_data);
        // The dynamic result comes first because it is the smaller set: a grown static box can
        // meet a query that its source box misses.
        EXPECT_TRUE(isSubset(sorted(d.m_data), sd));
        // Every reported leaf's decoded box really overlaps the query.
        for (const zvAabb& b : s.m_boxes)
            EXPECT_TRUE(overlaps(b, q));
        zvArray<zvUint32, zvContainerTempAllocator> arr;
        ASSERT_TRUE(m_static.queryAabbIntoArray(q, arr).isSuccess());
        // The array form must give the same leaves as the collector form, which is a stricter
        // check than the subset test.
        EXPECT_EQ(sd, sorted(std::vector<zvUint32>(arr.begin(), arr.end())));

        const zvVector4f from(u(rng), u(rng), u(rng));
        const zvVector4f to(u(rng), u(rng), u(rng));
        RecordingRayCollector dr, sr;
        dr.m_hit = sr.m_hit = false;
        m_dynamic.castRay(from, to, &dr);
        m_static.castRay(from, to, &sr);
        EXPECT_TRUE(isSubset(sorted(dr.m_data), sorted(sr.m_data)));
        const zvVector4f radius(0.7f, 0.7f, 0.7f, 0.7f);
        RecordingRayCollector ds, ss;
        const bool dynamicHit = m_dynamic.castSphere(from, to, radius, &ds);
        const bool staticHit = m_static.castSphere(from, to, radius, &ss) != 0;
        // Reads as an implication: if the dynamic tree hits, the static tree must hit too. A hit
        // in the static tree alone is allowed.
        EXPECT_TRUE(staticHit || !dynamicHit);
        EXPECT_TRUE(isSubset(sorted(ds.m_data), sorted(ss.m_data)));

        zvVector4f dp, sp;
        const zvUint32 dl = m_dynamic.getClosestPoint(from, zvSimdReal(8.0f), ZV_NULL, dp);
        const int sl = m_static.getClosestPoint(from, zvSimdReal(8.0f), ZV_NULL, sp);
        // The dynamic tree marks no result with 0xFFFFFFFF and the static tree with -1. Nothing is
        // checked when the dynamic tree finds no point, since a grown box may still come within
        // the distance of 8.
        if (dl != 0xFFFFFFFFu)
        {
            // Grown boxes are never farther away.
            ASSERT_NE(-1, sl);
            EXPECT_LE(sp.distanceToSquared(from).getReal(), dp.distanceToSquared(from).getReal());
        }
        ASSERT_EQ(top, stackTop());
    }

    RecordingPairCollector dp, sp;
    m_dynamic.queryOverlapPairs(&dp);
    m_static.queryOverlapPairs(&sp);
    // Pairs are stored with the smaller number first, because the trees may report the same two
    // leaves in either order.
    std::set<std::pair<zvUint32, zvUint32>> dset, sset;
    for (auto p : dp.m_pairs)
        dset.insert({std::min(p.first, p.second), std::max(p.first, p.second)});
    for (auto p : sp.m_pairs)
    {
        EXPECT_NE(p.first, p.second);
        // The insert fails if the pair is already there, so this catches a pair reported twice,
        // even with its members swapped.
        EXPECT_TRUE(sset.insert({std::min(p.first, p.second), std::max(p.first, p.second)}).second);
    }
    EXPECT_TRUE(std::includes(sset.begin(), sset.end(), dset.begin(), dset.end()));

    RecordingPairCollector twice;
    m_static.queryOverlapPairsWith(m_static, &twice);
    // Querying the tree against itself as if it were another tree gives each pair in both orders
    // and each leaf with itself. With 600 leaves and 10 overlapping pairs that would be 2 * 10 +
    // 600 = 620.
    EXPECT_EQ(2 * sset.size() + m_boxes.size(), twice.m_pairs.size());
    EXPECT_EQ(top, stackTop());
}

TEST(zvcdStaticAabbTreeQueries, EdgeCases)
{
    zvcdDynamicAabbTree dyn;
    dyn.insert(box(0, 0, 0, 1, 1, 1), 0);
    dyn.insert(box(3, 0, 0, 4, 1, 1), 1);
    dyn.insert(box(0.5f, 0.5f, 0.5f, 2, 2, 2), 2);
    zvcdStaticAabbTree st;
    ASSERT_TRUE(st.buildFromDynamicTree(dyn).isSuccess());

    RecordingAabbCollector touch;
    // The query shares only the face x = 4 with box 1, while boxes 0 and 2 end at x = 1 and x = 2.
    st.queryAabb(box(4, 0, 0, 5, 1, 1), &touch);
    EXPECT_EQ(std::vector<zvUint32>{1}, touch.m_data);

    RecordingAabbCollector first;
    first.m_stopAfter = 1;
    st.queryAabb(box(-10, -10, -10, 10, 10, 10), &first);
    EXPECT_EQ(1u, first.m_data.size());

    RecordingRayCollector still;
    // Start and end are the same point inside box 1, so a ray of zero length must still report the
    // box around it.
    EXPECT_NE(0, st.castRay(zvVector4f(3.5f, 0.5f, 0.5f), zvVector4f(3.5f, 0.5f, 0.5f), &still));
    EXPECT_EQ(std::vector<zvUint32>{1}, still.m_data);

    zvVector4f out;
    // The nearest point of box 1 is (4, 0.5, 0.5), exactly 2 away. A distance limit of 2 finds
    // nothing and 2.5 finds it, so the limit itself is excluded. The point is exact because the
    // tree's domain also ends at x = 4.
    EXPECT_EQ(-1, st.getClosestPoint(zvVector4f(6, 0.5f, 0.5f), zvSimdReal(2.0f), ZV_NULL, out));
    EXPECT_EQ(1, st.getClosestPoint(zvVector4f(6, 0.5f, 0.5f), zvSimdReal(2.5f), ZV_NULL, out));
    EXPECT_TRUE(out.allExactlyEqual<3>(zvVector4f(4, 0.5f, 0.5f)));

    RecordingPairCollector pairs;
    st.queryOverlapPairs(&pairs);
    ASSERT_EQ(1u, pairs.m_pairs.size());
    // Only boxes 0 and 2 overlap. The sum accepts either order of the two numbers.
    EXPECT_EQ(2u, pairs.m_pairs[0].first + pairs.m_pairs[0].second);

    zvcdStaticAabbTree other;
    zvTest::MessageCapture cap;
    zvcdDynamicAabbTree one;
    one.insert(box(0, 0, 0, 1, 1, 1), 9);
    ASSERT_TRUE(other.buildFromDynamicTree(one).isSuccess());
    RecordingPairCollector none;
    other.queryOverlapPairs(&none);
    EXPECT_TRUE(none.m_pairs.empty());
    // The single unit box meets boxes 0 and 2 of the other tree, which gives two pairs, though it
    // has none within its own tree.
    other.queryOverlapPairsWith(st, &none);
    EXPECT_EQ(2u, none.m_pairs.size());
    EXPECT_TRUE(cap.lines().empty());
}

TEST(zvcdStaticAabbTreeQueries, UnbuiltTreeReportsAndAnswersEmpty)
{
    zvcdStaticAabbTree st;
    RecordingAabbCollector a;
    RecordingRayCollector r;
    RecordingPairCollector p;
    zvArray<zvUint32, zvContainerTempAllocator> arr;
    zvVector4f out;
    zvTest::MessageCapture cap;
    st.queryAabb(box(0, 0, 0, 1, 1, 1), &a);
    EXPECT_TRUE(st.queryAabbIntoArray(box(0, 0, 0, 1, 1, 1), arr).isFailure());
    // One message from each of the two box queries; the ray and sphere casts below share another
    // id in the same way.
    EXPECT_EQ(2, cap.countId(0x54fe485b));
    EXPECT_EQ(0, st.castRay(zvVector4f(0, 0, 0), zvVector4f(1, 1, 1), &r));
    EXPECT_EQ(0, st.castSphere(zvVector4f(0, 0, 0), zvVector4f(1, 1, 1), zvVector4f(1, 1, 1, 1), &r));
    EXPECT_EQ(2, cap.countId(0x54fe485a));
    EXPECT_EQ(-1, st.getClosestPoint(zvVector4f(1, 2, 3), zvSimdReal(10.0f), ZV_NULL, out));
    EXPECT_TRUE(cap.hasId(0x54fe485c));
    // With no tree to search, the output point is the query position itself.
    EXPECT_TRUE(out.allExactlyEqual<3>(zvVector4f(1, 2, 3)));
    EXPECT_TRUE(cap.contains("Call zvcdStaticAabbTree::buildFromDynamicTree() first!"));
    st.queryOverlapPairs(&p);
    st.queryOverlapPairsWith(st, &p);
    EXPECT_EQ(0, st.getNumLeaves());
    EXPECT_EQ(0, st.getMemoryFootprint());
    EXPECT_TRUE(a.m_data.empty() && r.m_data.empty() && p.m_pairs.empty() && arr.isEmpty());
}

TEST(zvcdStaticAabbTreeBuild, LeafDataBeyondTwentyThreeBitsFailsTheBuild)
{
    zvcdDynamicAabbTree dyn;
    // 0x7FFFFF is the largest value that fits in 23 bits, and 0x800000 in the next box is one
    // more, which alone makes the build fail.
    dyn.insert(box(0, 0, 0, 1, 1, 1), 0x7FFFFF);
    dyn.insert(box(2, 0, 0, 3, 1, 1), 0x800000);
    dyn.insert(box(4, 0, 0, 5, 1, 1), 3);
    zvcdStaticAabbTree st;
    zvTest::MessageCapture cap;
    EXPECT_TRUE(st.buildFromDynamicTree(dyn).isFailure());
    EXPECT_TRUE(cap.contains("Data overflow"));
    // After the failed build the storage exists but holds no leaves, so queries find nothing
    // rather than part of the source.
    ASSERT_NE(nullptr, st.m_treePtr);
    EXPECT_EQ(0, st.getNumLeaves());
    RecordingAabbCollector a;
    st.queryAabb(box(0, 0, 0, 10, 10, 10), &a);
    EXPECT_TRUE(a.m_data.empty());

    // The argument is the handle of a leaf, not its data: it takes out the box with 0x800000, and
    // the same static tree can then be built again.
    dyn.remove(2);
    ASSERT_TRUE(st.buildFromDynamicTree(dyn).isSuccess());
    st.queryAabb(box(0, 0, 0, 10, 10, 10), &a);
    EXPECT_EQ((std::vector<zvUint32>{3, 0x7FFFFF}), sorted(a.m_data));
}

TEST(zvcdStaticAabbTreeBuild, OutOfMemory)
{
    zvcdDynamicAabbTree dyn;
    std::mt19937 rng(8);
    for (zvUint32 i = 0; i < 50; ++i)
        dyn.insert(randomBox(rng), i);
    zvcdStaticAabbTree st;
    // Builds with 0, 1, 2 and 3 allowed allocations must each fail and leave no leaves. The limit
    // ends with each pass, so the build after the loop succeeds on the same object.
    for (int allowed = 0; allowed < 4; ++allowed)
    {
        LimitedHeap heap(allowed);
        EXPECT_TRUE(st.buildFromDynamicTree(dyn).isFailure());
        EXPECT_EQ(0, st.getNumLeaves());
    }
    ASSERT_TRUE(st.buildFromDynamicTree(dyn).isSuccess());

    zvArray<zvUint32, zvContainerTempAllocator> arr;
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& temp = router.temp();
    zvTest::FailingAllocator failing(0);
    router.setTemp(&failing);
    const zvResult r = st.queryAabbIntoArray(box(-1e3f, -1e3f, -1e3f, 1e3f, 1e3f, 1e3f), arr);
    // The old allocator goes back before the checks, so they don't run on the failing one, and the
    // router doesn't keep a pointer to a local object.
    router.setTemp(&temp);
    EXPECT_TRUE(r.isFailure());
    EXPECT_TRUE(arr.isEmpty());
}

TEST(zvcdStaticAabbTreeLoaded, TreeInsideABufferDoesNotFreeItsStorage)
{
    zvcdDynamicAabbTree dyn;
    dyn.insert(box(0, 0, 0, 1, 1, 1), 1);
    alignas(16) unsigned char buffer[sizeof(zvcdStaticAabbTree)];
    zvcdStaticAabbTree* t = new (buffer) zvcdStaticAabbTree();
    ASSERT_TRUE(t->buildFromDynamicTree(dyn).isSuccess());
    t->setNotOwned();
    t->finishLoadedObject(1);
    EXPECT_FALSE(t->m_shouldDeleteTree);
    // The pointer is saved first because the tree object is gone after its destructor runs. The
    // destructor is called by hand, as the object was placed in a buffer and can't be deleted.
    zvcdStaticTree::DefaultTreeStorage6* storage = t->m_treePtr;
    t->~zvcdStaticAabbTree();
    EXPECT_EQ(1, storage->getNumNodes());
    // The tree did not own its storage at the end, so the test frees the nodes and then the
    // storage itself.
    storage->m_nodes.clearAndDeallocate();
    delete storage;
}

TEST(zvcdStaticAabbTreeBuild, ChildrenDecodedIntoTheParentViewAreReportedAndRight)
{
    zvcdDynamicAabbTree dyn;
    dyn.insert(box(0, 0, 0, 1, 1, 1), 1);
    dyn.insert(box(5, 5, 5, 6, 6, 6), 2);
    zvcdStaticAabbTree st;
    ASSERT_TRUE(st.buildFromDynamicTree(dyn).isSuccess());
    zvcdStaticTree::NodeView root, a, b;
    st.m_treePtr->getRoot(root);
    zvcdStaticTree::getChildren<zvcdStaticTree::Codec3Axis6>(root, a, b);
    zvcdStaticTree::NodeView inPlace = root;
    zvcdStaticTree::NodeView second;
    zvTest::MessageCapture cap;
    // The parent view is also the first output, so writing child a overwrites the box that child b
    // is decoded from. Both children must still match the ones decoded into separate views.
    zvcdStaticTree::getChildren<zvcdStaticTree::Codec3Axis6>(inPlace, inPlace, second);
    EXPECT_TRUE(cap.hasId(0xf9acfca1));
    EXPECT_TRUE(sameBox(a.m_aabb, inPlace.m_aabb));
    EXPECT_EQ(a.m_index, inPlace.m_index);
    EXPECT_TRUE(sameBox(b.m_aabb, second.m_aabb));
    EXPECT_EQ(b.m_index, second.m_index);
}
