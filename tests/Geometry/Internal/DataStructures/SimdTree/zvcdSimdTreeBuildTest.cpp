/*
 * Exercises building and refitting a SIMD tree from a set of points that carry their keys in w. A
 * build orders the points, writes node words and then computes lane boxes bottom-up through a
 * provider, which may be plain boxes, compressed boxes, spheres or a callback. Small cases check
 * exact node words, the split helpers are called directly, and a property test compares tree
 * queries with a linear scan. The recording doubles show which callbacks ran and in what order,
 * while captured messages show whether an input was refused.
 */
#include "zvcdSimdTreeTestUtil.h"

#include <Support/zvTestSupport.h>

#include <bit>
#include <map>

using namespace zvcdSimdTreeTest;
using namespace zvcdSimdTreeUtils::Build;

namespace
{
    // Keeps the arguments of the last start notification and counts the calls, so a test can tell
    // a refused or refit-only run, which adds none, from a real build.
    struct RecordingContext : public zvcdSimdTree::BuildContext
    {
        void onBuildStarted(bool parallel, int numSubtrees, int nodeCount) override
        {
            calls++;
            lastParallel = parallel;
            lastSubtrees = numSubtrees;
            lastNodeCount = nodeCount;
        }
        int calls = 0;
        bool lastParallel = false;
        int lastSubtrees = 0;
        int lastNodeCount = 0;
    };

    /// Runs everything inline and logs the protocol.
    struct InlineExecutor : public zvcdSimdTree::IParallelBuild
    {
        // The runs happen one after another on the calling thread, which gives the log one fixed
        // order to compare with.
        void execute(IRunnable* r, int count) override
        {
            log.push_back("execute " + std::to_string(count));
            for (int i = 0; i < count; ++i)
                r->run();
        }
        void subtreeDone(int subtree, int root, int first, int num) override
        {
            log.push_back("done " + std::to_string(subtree) + " " + std::to_string(root) + " " + std::to_string(first) +
                          " " + std::to_string(num));
        }
        void wait() override { log.push_back("wait"); }
        std::vector<std::string> log;
    };

    /// Boxes from an array, recording the keys asked for.
    struct RecordingRefit : public zvcdSimdTree::ICustomRefit
    {
        void getLeafAabb(zvUint32 key, zvAabb& out) const override
        {
            keys.push_back(key);
            // Without an array, key k gets the box k..k+1 in x and 0..1 in y and z, so a lane's
            // box reveals which keys went into it.
            out = boxes.empty() ? box(float(key), 0, 0, float(key) + 1, 1, 1) : boxes[key];
        }
        std::vector<zvAabb> boxes;
        mutable std::vector<zvUint32> keys;
    };

    void setPoints(zvcdSimdTree::BuildContext& ctx, const std::vector<zvVector4f>& pts)
    {
        ctx.m_points.setSize(int(pts.size()));
        for (size_t i = 0; i < pts.size(); ++i)
            ctx.m_points[int(i)] = pts[i];
    }

    std::vector<zvVector4f> linePoints(int n, float step = 1.0f)
    {
        std::vector<zvVector4f> pts;
        for (int i = 0; i < n; ++i)
            pts.push_back(keyedPoint(float(i) * step, 0, 0, i));
        return pts;
    }

    // Odd words are leaves, so key 5 gives 11. Even words are child node indices times two, and 0
    // is an empty lane.
    zvUint32 leafWord(int key)
    {
        return zvUint32(key) * 2 + 1;
    }
} // namespace

TEST(zvcdSimdTreeBuild, NoPointsCallsNothing)
{
    zvcdSimdTree t;
    // Stale nodes are put in first to show that an empty build cuts the array back to the two
    // nodes of an empty tree.
    t.m_nodes.setSize(9);
    RecordingContext ctx;
    InlineExecutor exec;
    ctx.m_parallel = &exec;
    RecordingRefit refit;
    t.buildWithCustomRefit(ctx, &refit);
    EXPECT_EQ(t.getNumNodes(), 2);
    EXPECT_EQ(t.getNode(1).getUsedMask(), 0);
    EXPECT_EQ(ctx.calls, 0);
    EXPECT_TRUE(refit.keys.empty());
    EXPECT_TRUE(exec.log.empty());
}

TEST(zvcdSimdTreeBuild, SmallInputs)
{
    {
        zvcdSimdTree t;
        RecordingContext ctx;
        setPoints(ctx, {keyedPoint(1, 2, 3, 5)});
        RecordingRefit refit;
        t.buildWithCustomRefit(ctx, &refit);
        EXPECT_EQ(t.getNumNodes(), 2);
        // A single point becomes a leaf of the root itself; from two points on, the leaves go into
        // a node of their own.
        EXPECT_EQ(t.getNode(1).data[0], leafWord(5));
        EXPECT_EQ(t.getNode(1).getUsedMask(), 1);
        EXPECT_EQ(ctx.calls, 1);
        EXPECT_FALSE(ctx.lastParallel);
        EXPECT_EQ(ctx.lastSubtrees, 1);
    }
    for (int n = 2; n <= 4; ++n)
    {
        SCOPED_TRACE(n);
        zvcdSimdTree t;
        RecordingContext ctx;
        setPoints(ctx, linePoints(n));
        RecordingRefit refit;
        t.buildWithCustomRefit(ctx, &refit);
        ASSERT_EQ(t.getNumNodes(), 3);
        // Word 4 is node 2, the root's only child. It holds the leaves in point order and its
        // remaining lanes stay 0.
        EXPECT_EQ(t.getNode(1).data[0], 4u);
        EXPECT_EQ(t.getNode(1).getUsedMask(), 1);
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(t.getNode(2).data[j], j < n ? leafWord(j) : 0u);
        zvTest::MessageCapture cap;
        t.validate();
        EXPECT_TRUE(cap.lines().empty());
    }
}

TEST(zvcdSimdTreeBuild, FivePointsOnALine)
{
    zvcdSimdTree t;
    RecordingContext ctx;
    // The threshold lies above the five points, which keeps the four-way split out of this case.
    ctx.m_fourWaySplitThreshold = 6;
    setPoints(ctx, linePoints(5));
    RecordingRefit refit;
    t.buildWithCustomRefit(ctx, &refit);
    ASSERT_EQ(t.getNumNodes(), 3);
    const Node& root = t.getNode(1);
    // The points end up in three groups: 0 and 1 are leaves of the root, while 2, 3 and 4 share
    // node 2. The box of lane 1 spans x 2..5, because the box of key 4 ends at 5.
    EXPECT_EQ(root.data[0], leafWord(0));
    EXPECT_EQ(root.data[1], 4u);
    EXPECT_EQ(root.data[2], leafWord(1));
    EXPECT_EQ(root.data[3], 0u);
    const Node& n2 = t.getNode(2);
    EXPECT_EQ(n2.data[0], leafWord(2));
    EXPECT_EQ(n2.data[1], leafWord(3));
    EXPECT_EQ(n2.data[2], leafWord(4));
    EXPECT_EQ(n2.data[3], 0u);
    EXPECT_EQ(lane(root.lx, 1), 2.0f);
    EXPECT_EQ(lane(root.hx, 1), 5.0f);
}

TEST(zvcdSimdTreeBuild, LeafRuns)
{
    {
        // b = 2 and four points: one run at the root.
        zvcdSimdTree t;
        RecordingContext ctx;
        ctx.m_leafRunBits = 2;
        setPoints(ctx, linePoints(4));
        RecordingRefit refit;
        t.buildWithCustomRefit(ctx, &refit);
        EXPECT_EQ(t.getNumNodes(), 2);
        // The run's key is its first point shifted left by the run bits, with the count minus one
        // below: (0 << 2) | 3 is 3, and as a leaf word 3 * 2 + 1 is 7.
        EXPECT_EQ(t.getNode(1).data[0], 7u);
        EXPECT_EQ(lane(t.getNode(1).hx, 0), 4.0f);
    }
    {
        // A run over points 8-10 gets key 34, word 69; its box unites the three w keys' boxes.
        zvcdSimdTree::BuildContext ctx;
        ctx.m_leafRunBits = 2;
        std::vector<zvVector4f> pts = linePoints(12);
        pts[9] = keyedPoint(9, 0, 0, 40); // the run reads w keys, not positions
        setPoints(ctx, pts);
        zvArray<Node> nodes;
        nodes.setSize(2);
        nodes[1].clear();
        NodeCursor cursor = {nodes.begin(), 2, 2, &nodes};
        zvInplaceArray<Range, 4> stack;
        const Range child(8, 3, 0);
        emitChildren(ctx, &child, 1, cursor, 1, stack);
        // The run starts at point 8 and has three points: (8 << 2) | 2 is 34, and 34 * 2 + 1 is
        // 69. As the run is a leaf, nothing is left on the stack to split.
        EXPECT_EQ(nodes[1].data[0], 69u);
        EXPECT_TRUE(stack.isEmpty());

        RecordingRefit refit;
        const LeafRunView<GetLeafAabbFromICustomRefit> view(GetLeafAabbFromICustomRefit(&refit), ctx.m_points.begin(),
                                                            2);
        zvAabb b;
        view.getLeafAabb(34, b);
        EXPECT_EQ(refit.keys, (std::vector<zvUint32>{8, 40, 10}));
        EXPECT_EQ(lane(b.m_min, 0), 8.0f);
        // Key 40 has the box 40..41 while keys 8 and 10 end at 9 and 11, so the far edge comes
        // from the replaced key.
        EXPECT_EQ(lane(b.m_max, 0), 41.0f);
        nodes.clearAndDeallocate();
    }
}

TEST(zvcdSimdTreeBuild, ThreeOrFourPointsWithOneRunBitMakeALeafNode)
{
    for (int n = 3; n <= 4; ++n)
    {
        SCOPED_TRACE(n);
        zvcdSimdTree t;
        RecordingContext ctx;
        ctx.m_leafRunBits = 1;
        setPoints(ctx, linePoints(n));
        RecordingRefit refit;
        zvTest::MessageCapture cap;
        t.buildWithCustomRefit(ctx, &refit);
        ASSERT_EQ(t.getNumNodes(), 3);
        EXPECT_EQ(t.getNode(1).data[0], 4u);
        // One run bit allows two points per run, so three or four cannot form a single run. Each
        // point becomes a run of one instead: point 3 has key 3 << 1 = 6 and word 13.
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(t.getNode(2).data[j], j < n ? leafWord(j << 1) : 0u);
        t.validate();
        EXPECT_TRUE(cap.lines().empty());
    }
}

TEST(zvcdSimdTreeBuild, IdenticalPointsAreCutByCount)
{
    zvcdSimdTree t;
    RecordingContext ctx;
    std::vector<zvVector4f> pts;
    for (int i = 0; i < 8; ++i)
        pts.push_back(keyedPoint(3, 3, 3, i));
    setPoints(ctx, pts);
    RecordingRefit refit;
    zvTest::MessageCapture cap;
    t.buildWithCustomRefit(ctx, &refit);
    // No plane can separate equal points, so the eight are halved by count and keep their order:
    // keys 0 to 3 in node 2, keys 4 to 7 in node 3.
    ASSERT_EQ(t.getNumNodes(), 4);
    EXPECT_EQ(t.getNode(1).data[0], 4u);
    EXPECT_EQ(t.getNode(1).data[1], 6u);
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ(t.getNode(2).data[j], leafWord(j));
        EXPECT_EQ(t.getNode(3).data[j], leafWord(4 + j));
    }
    EXPECT_TRUE(cap.lines().empty());
}

TEST(zvcdSimdTreeBuild, EqualExtentsSplitOnZ)
{
    zvcdSimdTree::BuildContext ctx;
    std::vector<zvVector4f> pts;
    // The bits of i give the corners of a unit cube, so the three extents are equal and the choice
    // of axis is a tie.
    for (int i = 0; i < 8; ++i)
        pts.push_back(keyedPoint(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1), i));
    // Unswapped, the points would already be ordered by z and the check below would pass without a
    // single move.
    std::swap(pts[0], pts[7]);
    setPoints(ctx, pts);
    Range lo, hi;
    splitTwoWay(ctx, Range(0, 8, 1), lo, hi);
    EXPECT_EQ(lo.m_count, 4);
    EXPECT_EQ(hi.m_count, 4);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(lane(ctx.m_points[i], 2), i < 4 ? 0.0f : 1.0f);
}

TEST(zvcdSimdTreeBuild, PartitionByPlane)
{
    zvcdSimdTree::BuildContext ctx;
    setPoints(ctx, {keyedPoint(5, 0, 0, 0), keyedPoint(1, 0, 0, 1), keyedPoint(3, 0, 0, 2), keyedPoint(0, 0, 0, 3),
                    keyedPoint(3, 0, 0, 4), keyedPoint(2, 0, 0, 5)});
    Range l, r;
    zvTest::MessageCapture cap;
    // The points at 1, 0 and 2 lie below the plane. The two exactly on it go right together with
    // 5, so the left side is strictly less.
    partitionByPlane(ctx, Range(0, 6, 1), 0, zvSimdReal(_mm_set1_ps(3.0f)), 1, l, r);
    EXPECT_EQ(l.m_first, 0);
    EXPECT_EQ(l.m_count, 3);
    EXPECT_EQ(r.m_first, 3);
    EXPECT_EQ(r.m_count, 3);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(lane(ctx.m_points[i], 0) < 3.0f, i < 3) << i;
    EXPECT_TRUE(cap.lines().empty());

    // Everything below the plane: the empty side makes it a cut by count.
    partitionByPlane(ctx, Range(0, 6, 1), 0, zvSimdReal(_mm_set1_ps(100.0f)), 1, l, r);
    EXPECT_EQ(l.m_count, 3);
    EXPECT_EQ(r.m_first, 3);
    EXPECT_EQ(r.m_count, 3);
    // A five-point range cuts 2 | 3.
    partitionByPlane(ctx, Range(1, 5, 1), 0, zvSimdReal(_mm_set1_ps(-1.0f)), 1, l, r);
    // Half of five rounds down to 2, and the right part starts at 1 + 2 = 3.
    EXPECT_EQ(l.m_count, 2);
    EXPECT_EQ(r.m_first, 3);
    EXPECT_EQ(r.m_count, 3);
}

TEST(zvcdSimdTreeBuild, RangeMeanBoundsAndProviders)
{
    zvcdSimdTree::BuildContext ctx;
    setPoints(ctx, {keyedPoint(1, -2, 3, 9)});
    zvVector4f mean;
    zvAabb b;
    // With one point the mean and both corners equal it exactly. All four components are compared,
    // so w has to come through as well.
    computeRangeMeanAndBounds(ctx, Range(0, 1, 1), mean, b);
    EXPECT_TRUE(mean.allExactlyEqual<4>(ctx.m_points[0]));
    EXPECT_TRUE(b.m_min.allExactlyEqual<4>(ctx.m_points[0]));
    EXPECT_TRUE(b.m_max.allExactlyEqual<4>(ctx.m_points[0]));

    zvVector4f p(0, 0, 0, 0);
    // The key shares the w bits with 0x3F000000, which must be stripped when it is read back.
    p.m_quad = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, int(0x3F000005)));
    EXPECT_EQ(getPointKey(p), 5u);

    const zvVector4f sphere(1, 2, 3, 0.5f);
    // The sphere's radius is in w, so 0.5 around (1, 2, 3) gives 0.5..1.5 in x.
    GetLeafAabbFromSpheres(&sphere).getLeafAabb(0, b);
    EXPECT_TRUE(sameBox(b, box(0.5f, 1.5f, 2.5f, 1.5f, 2.5f, 3.5f)));

    Node n;
    n.clear();
    zvAabb e;
    // An empty lane yields an inverted box, with a huge positive minimum and a huge negative
    // maximum. It is therefore neutral in a union, which the last check confirms, and parents need
    // no special case for empty lanes.
    getChildAabb(&n, n, 2, GetLeafAabbFromSpheres(&sphere), e);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(std::bit_cast<zvUint32>(lane(e.m_min, i)), 0x7F7FFFEEu);
        EXPECT_EQ(std::bit_cast<zvUint32>(lane(e.m_max, i)), 0xFF7FFFEEu);
    }
    zvAabb u;
    u.setUnion(e, box(1, 2, 3, 4, 5, 6));
    EXPECT_TRUE(sameBox(u, box(1, 2, 3, 4, 5, 6)));
}

TEST(zvcdSimdTreeBuild, FourWayThresholdZeroSplitsEveryRangeFourWays)
{
    const Cloud cloud(64, 3);
    zvcdSimdTree t;
    zvcdSimdTree::BuildContext ctx;
    ctx.m_fourWaySplitThreshold = 0;
    cloud.fill(ctx);
    t.buildFromAabbs(ctx, cloud.aabbs.data());
    // A mask of 0xF means that the first split already filled the root's four lanes.
    EXPECT_EQ(t.getNode(1).getUsedMask(), 0xF);
    auto boxOf = [&](zvUint32 k) { return cloud.aabbs[k]; };
    EXPECT_TRUE(isSoundTree(t, ctx, boxOf, true));
}

TEST(zvcdSimdTreeBuild, KeysThatDoNotFitAWordLeaveTheTreeEmpty)
{
    {
        zvcdSimdTree t;
        RecordingContext ctx;
        std::vector<zvVector4f> pts = linePoints(6);
        // One point with such a w word is enough to refuse the whole build: the root stays empty
        // and the context is not told of a start.
        pts[3].m_quad = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, int(0x40000001)));
        setPoints(ctx, pts);
        RecordingRefit refit;
        zvTest::MessageCapture cap;
        t.buildWithCustomRefit(ctx, &refit);
        EXPECT_EQ(cap.countId(0xB4529BE8), 1);
        EXPECT_EQ(t.getNumNodes(), 2);
        EXPECT_EQ(t.getNode(1).getUsedMask(), 0);
        EXPECT_EQ(ctx.calls, 0);
    }
    {
        zvcdSimdTree t;
        RecordingContext ctx;
        // With 31 run bits and the leaf bit, a 32-bit word has no room left for the index of a
        // run's first point.
        ctx.m_leafRunBits = 31;
        setPoints(ctx, linePoints(6));
        RecordingRefit refit;
        zvTest::MessageCapture cap;
        t.buildWithCustomRefit(ctx, &refit);
        EXPECT_EQ(cap.countId(0xB4529BE9), 1);
        EXPECT_EQ(t.getNode(1).getUsedMask(), 0);
    }
}

TEST(zvcdSimdTreeBuild, PointsOnALineOutgrowTheNodeBudget)
{
    // Evenly spaced points keep producing two-point leaf nodes: 6157 of them
    // need a few hundred nodes beyond (n / 2 + 67), and the build must find
    // the room and trim the array to what it used.
    const int n = 6157;
    zvcdSimdTree t;
    RecordingContext ctx;
    // Set far above the point count so that ranges are not split four ways.
    ctx.m_fourWaySplitThreshold = 1 << 30;
    const std::vector<zvVector4f> pts = linePoints(n);
    setPoints(ctx, pts);
    std::vector<zvAabb> boxes;
    for (int i = 0; i < n; ++i)
        boxes.push_back(box(float(i), 0, 0, float(i), 0, 0));
    zvTest::MessageCapture cap;
    t.buildFromAabbs(ctx, boxes.data());
    t.validate();
    EXPECT_TRUE(cap.lines().empty());
    auto boxOf = [&](zvUint32 k) { return boxes[k]; };
    EXPECT_TRUE(isSoundTree(t, ctx, boxOf, true));
    // The context is told the budget, not the final size: 6157 / 2 + 67 is 3145, rounded down to a
    // multiple of four 3144, plus 2 is 3146. The finished tree must hold more nodes than that.
    EXPECT_EQ(ctx.lastNodeCount, 2 + ((n / 2 + 67) & ~3));
    EXPECT_GT(t.getNumNodes(), ctx.lastNodeCount);
}

namespace
{
    // The property test loops from the first value to the last, so a new provider belongs between
    // AABBS and CUSTOM.
    enum ProviderKind
    {
        AABBS,
        AABBS16,
        SPHERES,
        CUSTOM
    };

    // Only points at the boxes, so the vector must stay alive and unchanged for as long as a build
    // or refit uses it.
    struct CloudRefit : public zvcdSimdTree::ICustomRefit
    {
        void getLeafAabb(zvUint32 key, zvAabb& out) const override { out = (*boxes)[key]; }
        const std::vector<zvAabb>* boxes = nullptr;
    };

    /// Builds the cloud's tree through one provider; returns the primitive boxes it sees.
    std::vector<zvAabb> buildWith(ProviderKind kind, const Cloud& cloud, zvcdSimdTree& t,
                                  zvcdSimdTree::BuildContext& ctx,
                                  std::vector<zvAabb16, std::allocator<zvAabb16>>& storage16, CloudRefit& custom)
    {
        const int n = int(cloud.aabbs.size());
        // Starts as the exact boxes and is overwritten where the provider delivers something else.
        // Compressed boxes are restored from their records and spheres turned into bounds, so the
        // checks compare the tree with what the build really read.
        std::vector<zvAabb> seen(cloud.aabbs);
        switch (kind)
        {
        case AABBS:
            t.buildFromAabbs(ctx, cloud.aabbs.data());
            break;
        case AABBS16:
        {
            const zvIntSpaceUtil space(box(-10, -10, -10, 110, 110, 110));
            // Stride of two records: every other record is a decoy.
            storage16.assign(size_t(2 * n + 1), zvAabb16{});
            for (int i = 0; i < n; ++i)
            {
                space.convertAabb(cloud.aabbs[size_t(i)], storage16[size_t(2 * i)]);
                space.restoreAabb(storage16[size_t(2 * i)], seen[size_t(i)]);
            }
            // The stride is in bytes: 32 spans two records, so key i reads the record at 2 * i and
            // skips the decoy after it.
            t.buildFromAabbs16(ctx, space, storage16.data(), 32);
            break;
        }
        case SPHERES:
            for (int i = 0; i < n; ++i)
                GetLeafAabbFromSpheres(cloud.spheres.data()).getLeafAabb(zvUint32(i), seen[size_t(i)]);
            t.buildFromSpheres(ctx, cloud.spheres.data());
            break;
        case CUSTOM:
            custom.boxes = &cloud.aabbs;
            t.buildWithCustomRefit(ctx, &custom);
            break;
        }
        return seen;
    }
} // namespace

TEST(zvcdSimdTreeBuild, PropertyEveryProviderSizeAndRunLength)
{
    std::vector<int> sizes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 10000};
    std::mt19937 rng(0x5EED);
    for (int n : sizes)
    {
        for (int b = 0; b <= 2; ++b)
        {
            for (int kind = AABBS; kind <= CUSTOM; ++kind)
            {
                SCOPED_TRACE(::testing::Message() << "n " << n << " b " << b << " provider " << kind);
                const Cloud cloud(n, unsigned(n * 31 + b * 7 + kind));
                zvcdSimdTree t;
                zvcdSimdTree::BuildContext ctx;
                ctx.m_leafRunBits = b;
                // Mixes both kinds of split. With 100 points the sphere provider, kind 2, gets 16
                // because 102 is divisible by 3, and the other three get a threshold no size here
                // reaches.
                ctx.m_fourWaySplitThreshold = (n + kind) % 3 == 0 ? 16 : 1 << 20;
                cloud.fill(ctx);
                std::vector<zvAabb16> storage16;
                CloudRefit custom;
                zvTest::MessageCapture cap;
                const std::vector<zvAabb> seen = buildWith(ProviderKind(kind), cloud, t, ctx, storage16, custom);
                t.validate();
                EXPECT_TRUE(cap.lines().empty()) << (cap.lines().empty() ? "" : cap.lines()[0]);
                auto boxOf = [&](zvUint32 k) { return seen[k]; };
                ASSERT_TRUE(isSoundTree(t, ctx, boxOf, true));

                std::uniform_real_distribution<float> pos(-5.0f, 105.0f);
                for (int q = 0; q < 8; ++q)
                {
                    // Query sizes run from 0 to 28 in steps of 4, so the first query is a single
                    // point.
                    const float x = pos(rng), y = pos(rng), z = pos(rng), s = q * 4.0f;
                    const zvAabb query = box(x, y, z, x + s, y + s, z + s);
                    std::vector<zvUint32> walked;
                    for (zvUint32 k : walkQuery(t, ctx, query))
                        if (overlaps(seen[k], query))
                            walked.push_back(k);
                    std::vector<zvUint32> scanned;
                    for (int k = 0; k < n; ++k)
                        if (overlaps(seen[size_t(k)], query))
                            scanned.push_back(zvUint32(k));
                    // Both lists passed the same overlap test, so a difference means that the walk
                    // missed or repeated a key. The scan is ascending, and the walk has to match
                    // that order too.
                    EXPECT_EQ(walked, scanned);
                }
            }
        }
    }
}

TEST(zvcdSimdTreeRefit, NodesAreVisitedFromTheHighestIndexDown)
{
    zvArray<Node> nodes;
    nodes.setSize(9);
    for (Node& n : nodes)
        n.clear();
    // Each node holds one leaf whose key is the node's own index, so the logged keys give the
    // order of the visits.
    for (int i = 5; i <= 7; ++i)
        nodes[i].data[0] = leafWord(i);
    RecordingRefit custom;
    const RefitT<GetLeafAabbFromICustomRefit> refit{GetLeafAabbFromICustomRefit(&custom)};
    // Starts at node 5 and covers three nodes, visited as 7, 6, 5. Going down means that a child
    // stored after its parent already has its box when the parent reads it.
    refit.refitNodes(ZV_NULL, 0, nodes.begin(), 5, 3);
    EXPECT_EQ(custom.keys, (std::vector<zvUint32>{7, 6, 5}));
    EXPECT_EQ(lane(nodes[6].lx, 0), 6.0f);
    EXPECT_EQ(std::bit_cast<zvUint32>(lane(nodes[6].lx, 1)), 0x7F7FFFEEu);
    EXPECT_EQ(std::bit_cast<zvUint32>(lane(nodes[6].hz, 3)), 0xFF7FFFEEu);

    // A count of zero is valid and does nothing; a negative one is reported and asks for no leaf.
    custom.keys.clear();
    refit.refitNodes(ZV_NULL, 0, nodes.begin(), 5, 0);
    EXPECT_TRUE(custom.keys.empty());
    {
        zvTest::MessageCapture cap;
        refit.refitNodes(ZV_NULL, 0, nodes.begin(), 5, -1);
        EXPECT_EQ(cap.countId(0xB03E8324), 1);
        EXPECT_TRUE(cap.contains("Assert: numNodes >= 0"));
        EXPECT_TRUE(custom.keys.empty());
    }
    // A child node whose lanes are all empty gives its parent's lane the empty box.
    nodes[8].clear();
    nodes[4].clear();
    // Word 16 is a child link to node 8, since 16 / 2 is 8.
    nodes[4].data[1] = 16;
    refit.refitNode(ZV_NULL, 0, nodes.begin(), &nodes[4]);
    EXPECT_EQ(std::bit_cast<zvUint32>(lane(nodes[4].lx, 1)), 0x7F7FFFEEu);
    EXPECT_EQ(std::bit_cast<zvUint32>(lane(nodes[4].hy, 1)), 0xFF7FFFEEu);
    nodes.clearAndDeallocate();
}

TEST(zvcdSimdTreeRefit, RefitOnlyChangesBoxesOnly)
{
    Cloud cloud(500, 11);
    for (int withExecutor = 0; withExecutor < 2; ++withExecutor)
    {
        zvcdSimdTree t;
        RecordingContext ctx;
        // The second pass also uses leaf runs, so the refit is covered with single leaves and with
        // runs of up to two points.
        ctx.m_leafRunBits = withExecutor;
        cloud.fill(ctx);
        t.buildFromAabbs(ctx, cloud.aabbs.data());
        // The child words are the tree's topology. They and the point order are saved because a
        // refit may rewrite lane boxes but must leave both alone.
        std::vector<zvUint32> words;
        for (int i = 0; i < t.getNumNodes(); ++i)
            words.insert(words.end(), t.getNode(i).data, t.getNode(i).data + 4);
        std::vector<zvVector4f> order(ctx.m_points.begin(), ctx.m_points.end());

        std::vector<zvAabb> moved(cloud.aabbs);
        for (size_t i = 0; i < moved.size(); ++i)
        {
            const zvVector4f d(float(i % 7) - 3.0f, 2.0f, float(i % 3), 0.0f);
            moved[i].m_min.add(d);
            moved[i].m_max.add(d);
        }
        InlineExecutor exec;
        // The flag turns the same build call into a refit, which relies on the nodes and points
        // the first call left behind.
        ctx.m_refitOnly = true;
        ctx.m_parallel = withExecutor ? &exec : ZV_NULL;
        const int calls = ctx.calls;
        zvTest::MessageCapture cap;
        t.buildFromAabbs(ctx, moved.data());
        // Only the second pass has an executor. It is reported once and not used, as its empty log
        // shows, and the refit still completes.
        EXPECT_EQ(cap.countId(0xB4529BE7), withExecutor);
        EXPECT_EQ(cap.count("Refit not supported with multithreading."), withExecutor);
        EXPECT_TRUE(exec.log.empty());
        EXPECT_EQ(ctx.calls, calls);
        cap.clear();
        t.validate();
        EXPECT_TRUE(cap.lines().empty());
        std::vector<zvUint32> after;
        for (int i = 0; i < t.getNumNodes(); ++i)
            after.insert(after.end(), t.getNode(i).data, t.getNode(i).data + 4);
        EXPECT_EQ(after, words);
        for (int i = 0; i < ctx.m_points.getSize(); ++i)
            EXPECT_TRUE(ctx.m_points[i].allExactlyEqual<4>(order[size_t(i)]));
        auto boxOf = [&](zvUint32 k) { return moved[k]; };
        EXPECT_TRUE(isSoundTree(t, ctx, boxOf, true));
    }
}

TEST(zvcdSimdTreeRefit, RefitOnlyOfABrokenTopologyIsRefused)
{
    zvcdSimdTree t;
    // Links the root to node 77, which a new tree does not have. The refit must notice this before
    // it asks for a leaf box.
    t.getNode(1).data[0] = 2 * 77;
    zvcdSimdTree::BuildContext ctx;
    ctx.m_refitOnly = true;
    RecordingRefit refit;
    zvTest::MessageCapture cap;
    t.buildWithCustomRefit(ctx, &refit);
    EXPECT_EQ(cap.countId(0xB36BB5DF), 1);
    EXPECT_TRUE(refit.keys.empty());
}

TEST(zvcdSimdTreeRefit, MisalignedAabb16IsReportedAndReadUnaligned)
{
    const zvIntSpaceUtil space(box(0, 0, 0, 10, 10, 10));
    alignas(16) zvUint8 raw[64] = {};
    zvAabb16 rec;
    space.convertAabb(box(1, 2, 3, 4, 5, 6), rec);
    // An offset of 8 into a buffer aligned to 16 leaves the record misaligned.
    std::memcpy(raw + 8, &rec, sizeof(rec));
    const GetLeafAabbFromAabbs16 provider(space, reinterpret_cast<const zvAabb16*>(raw + 8), 16);
    // The provider already exists when the capture starts, so both messages come from reading the
    // box, not from construction.
    zvTest::MessageCapture cap;
    zvAabb got, expect;
    provider.getLeafAabb(0, got);
    space.restoreAabb(rec, expect);
    EXPECT_EQ(cap.countId(0x2B9D4A61), 1);
    EXPECT_EQ(cap.countId(0x64211C2F), 1);
    EXPECT_TRUE(cap.contains("Your input data is not aligned"));
    EXPECT_TRUE(cap.contains("pointer must be aligned for SIMD."));
    EXPECT_TRUE(sameBox(got, expect));
}

TEST(zvcdSimdTreeBuild, SerialBuildWithAnExecutorDrivesTheProtocolOnce)
{
    const Cloud cloud(100, 5);
    zvcdSimdTree t;
    RecordingContext ctx;
    InlineExecutor exec;
    ctx.m_parallel = &exec;
    cloud.fill(ctx);
    t.buildFromAabbs(ctx, cloud.aabbs.data());
    // A hundred points stay serial even with an executor: one run, one subtree numbered 0 with
    // root 1 covering points 0 to 99, then a wait.
    EXPECT_EQ(exec.log, (std::vector<std::string>{"execute 1", "done 0 1 0 100", "wait"}));
    EXPECT_EQ(ctx.calls, 1);
    EXPECT_FALSE(ctx.lastParallel);
    // 100 / 2 + 67 is 117, rounded down to 116, plus 2 gives 118.
    EXPECT_EQ(ctx.lastNodeCount, 2 + ((100 / 2 + 67) & ~3));
}
