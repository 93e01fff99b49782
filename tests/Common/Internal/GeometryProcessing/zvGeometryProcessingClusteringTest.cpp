/*
 * Feeds small inputs to clusterValues, clusterPoints and clusterAabbs and compares the clusters
 * with results worked out by hand or from a tree built in the test. The first two calls write one
 * cluster index per input, or -1 when there are no clusters to choose from. Box clustering writes
 * linked lists instead: first holds the head box of each cluster, and next gives the box that
 * follows each box, with -1 ending a list. The lists helper turns that form back into vectors and
 * checks it on the way. Output arrays are reused between calls, so old contents must be replaced
 * rather than appended to.
 */
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace zvgp = zvGeometryProcessing;

namespace
{
    // Copies into a std::vector so that gtest can compare whole arrays and print them on a
    // mismatch.
    std::vector<int> values(const zvArray<int>& a)
    {
        return std::vector<int>(a.begin(), a.end());
    }

    zvArray<float> floats(std::initializer_list<float> list)
    {
        zvArray<float> a;
        for (float f : list)
        {
            a.pushBack(f);
        }
        return a;
    }

    /// Every cluster list in order, checking that each box appears exactly once.
    std::vector<std::vector<int>> lists(const zvArray<int>& first, const zvArray<int>& next)
    {
        std::vector<std::vector<int>> out;
        std::set<int> seen;
        for (int head : first)
        {
            out.emplace_back();
            // With first {0, 2} and next {1, -1, -1} this walk gives {0, 1} and {2}.
            for (int i = head; i != -1; i = next[i])
            {
                EXPECT_TRUE(seen.insert(i).second);
                out.back().push_back(i);
            }
        }
        // A box that no list reaches leaves seen smaller than next, which has one entry per box.
        EXPECT_EQ(int(seen.size()), next.getSize());
        return out;
    }

    // Each x gives the box from (x, 0, 0) to (x + 1, 1, 1), so boxes whose x differ by more than 1
    // do not touch.
    std::vector<zvAabb> unitBoxesAlongX(const std::vector<float>& xs)
    {
        std::vector<zvAabb> boxes;
        for (float x : xs)
        {
            boxes.emplace_back(zvVector4f(x, 0, 0, 0), zvVector4f(x + 1, 1, 1, 0));
        }
        return boxes;
    }
} // namespace

// Value i starts in cluster i % k, which the call with zero iterations shows directly. For k = 2
// the start is {0, 1, 0, 1}, with centres (0 + 10) / 2 = 5 and (1 + 11) / 2 = 6. Then 0 and 1 are
// nearer to 5, 10 and 11 nearer to 6, so one iteration already gives the final answer and 512 must
// not change it.
TEST(zvGeometryProcessingClustering, ValuesSettleInTwoPasses)
{
    zvArray<int> assignments;
    const zvArray<float> v = floats({0, 1, 10, 11});
    zvgp::clusterValues(v, nullptr, 2, assignments, 1);
    EXPECT_EQ(values(assignments), (std::vector<int>{0, 0, 1, 1}));
    zvgp::clusterValues(v, nullptr, 2, assignments, 512);
    EXPECT_EQ(values(assignments), (std::vector<int>{0, 0, 1, 1}));
    zvgp::clusterValues(v, nullptr, 3, assignments, 0);
    EXPECT_EQ(values(assignments), (std::vector<int>{0, 1, 2, 0}));
    // The array still holds four assignments here, so an empty input has to shrink it to nothing.
    zvgp::clusterValues(floats({}), nullptr, 3, assignments, 10);
    EXPECT_EQ(assignments.getSize(), 0);
}

TEST(zvGeometryProcessingClustering, TiesGoToTheLowerCluster)
{
    // Cluster 0 starts with -1 and 1, cluster 1 with 0: both centres are 0.
    zvArray<int> assignments;
    zvgp::clusterValues(floats({-1, 0, 1}), nullptr, 2, assignments, 1);
    EXPECT_EQ(values(assignments), (std::vector<int>{0, 0, 0}));
}

// Values 0, 10 and 100 start in cluster 0. With weight 0 on 100 its centre is (0 + 10) / 2 = 5
// against 6 for cluster 1, so 100 itself lands in cluster 1: a weightless value pulls no centre
// but is still assigned.
TEST(zvGeometryProcessingClustering, WeightsMoveCentres)
{
    const zvArray<float> v = floats({0, 1, 10, 11, 100});
    zvArray<zvSimdReal> w;
    for (float f : {1.0f, 1.0f, 1.0f, 1.0f, 0.0f})
    {
        w.pushBack(zvSimdReal(f));
    }
    zvArray<int> weighted, plain;
    // Without its weight the far point would drag centre 0 to 37.
    zvgp::clusterValues(v, &w, 2, weighted, 1);
    EXPECT_EQ(values(weighted), (std::vector<int>{0, 0, 1, 1, 1}));

    // A short weight array is reported; the unweighted tail weighs 1.
    zvTest::MessageCapture capture;
    // Dropping the last weight makes 100 count fully again, so the result has to match the call
    // without weights.
    w.popBack();
    zvgp::clusterValues(v, &w, 2, weighted, 1);
    EXPECT_TRUE(capture.hasId(0x2A968155));
    zvgp::clusterValues(v, nullptr, 2, plain, 1);
    EXPECT_EQ(values(weighted), values(plain));
}

TEST(zvGeometryProcessingClustering, PointsWithoutClustersAreUnassigned)
{
    zvArray<zvVector4f> points;
    points.pushBack(zvVector4f(1, 2, 3, 0));
    points.pushBack(zvVector4f(4, 5, 6, 0));
    zvArray<int> assignments;
    zvTest::MessageCapture capture;
    zvgp::clusterPoints(points, nullptr, 0, assignments, 10);
    EXPECT_EQ(values(assignments), (std::vector<int>{-1, -1}));
    EXPECT_FALSE(capture.lines().empty());
}

// The points differ only in w: 0 for the first three, then 53, 54 and 55. If the distance ignored
// w they would all coincide and could not be told apart.
TEST(zvGeometryProcessingClustering, PointsUseAllFourLanes)
{
    zvArray<zvVector4f> points;
    for (int i = 0; i < 6; i++)
    {
        points.pushBack(zvVector4f(0, 0, 0, i < 3 ? 0.0f : 50.0f + float(i)));
    }
    zvArray<int> assignments;
    zvgp::clusterPoints(points, nullptr, 2, assignments, 100);
    const std::vector<int> a = values(assignments);
    EXPECT_EQ(a[0], a[1]);
    EXPECT_EQ(a[1], a[2]);
    EXPECT_EQ(a[3], a[4]);
    EXPECT_NE(a[0], a[3]);
}

TEST(zvGeometryProcessingClustering, FewBoxesAreSingletons)
{
    const std::vector<zvAabb> boxes = unitBoxesAlongX({0, 5, 9});
    zvArray<int> first, next;
    // A leftover entry that must be gone afterwards, since next is expected to hold exactly one -1
    // per box.
    next.pushBack(42);
    zvgp::clusterAabbs(boxes.data(), 3, 3, first, next);
    EXPECT_EQ(values(first), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(values(next), (std::vector<int>{-1, -1, -1}));
    zvgp::clusterAabbs(boxes.data(), 0, 3, first, next);
    EXPECT_EQ(first.getSize(), 0);
    EXPECT_EQ(next.getSize(), 0);
}

TEST(zvGeometryProcessingClustering, BoxesSplitAlongTheirTree)
{
    // The clusters follow the tree the boxes build: one list in its depth-first order,
    // then the leaves of the root's two children.
    std::vector<float> xs;
    for (int i = 0; i < 40; i++)
    {
        // Even indices lie at 0, 2, ... 38 and odd ones at 1000, 1002, ... 1038; box 6 is at 6 and
        // box 7 at 1006. Index order and position therefore disagree, and splitting the boxes by
        // index would not match the tree.
        xs.push_back(float(i / 2) * 2.0f + (i % 2 ? 1000.0f : 0.0f));
    }
    const std::vector<zvAabb> boxes = unitBoxesAlongX(xs);
    zvcdDynamicTree::DefaultTree48Storage tree;
    for (int i = 0; i < 40; i++)
    {
        tree.insert(boxes[i], zvUint32(i));
    }
    // The expected lists depend on the shape of this tree, so these steps and their arguments have
    // to stay in line with how clusterAabbs builds its own.
    ASSERT_TRUE(tree.rebuildSAH(tree.getRoot(), true, 32, 16).isSuccess());
    ASSERT_TRUE(tree.compact().isSuccess());
    zvArray<int> all, left, right;
    tree.collectLeaves(tree.getRoot(), all);
    tree.collectLeaves(tree.getNode(tree.getRoot()).getChild(0), left);
    tree.collectLeaves(tree.getNode(tree.getRoot()).getChild(1), right);

    zvArray<int> first, next;
    zvgp::clusterAabbs(boxes.data(), 40, 1, first, next);
    ASSERT_EQ(first.getSize(), 1);
    EXPECT_EQ(lists(first, next)[0], values(all));

    zvgp::clusterAabbs(boxes.data(), 40, 2, first, next);
    std::vector<std::vector<int>> groups = lists(first, next);
    ASSERT_EQ(groups.size(), 2u);
    // Which child becomes cluster 0 is left open, so the groups are sorted on both sides. The
    // order inside each group is not sorted and must match the leaf order.
    std::sort(groups.begin(), groups.end());
    std::vector<std::vector<int>> expected{values(left), values(right)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(groups, expected);

    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-50.0f, 50.0f);
    std::vector<zvAabb> many;
    for (int i = 0; i < 200; i++)
    {
        const zvVector4f c(u(rng), u(rng), u(rng), 0);
        zvVector4f lo, hi;
        lo.setSub(c, zvSimdReal(0.5f));
        hi.setAdd(c, zvSimdReal(0.5f));
        many.emplace_back(lo, hi);
    }
    // No reference tree here: with more boxes than clusters, exactly k lists must come back and
    // together cover all 200 boxes once.
    for (int k : {3, 17, 64})
    {
        zvgp::clusterAabbs(many.data(), 200, k, first, next);
        EXPECT_EQ(first.getSize(), k);
        lists(first, next);
    }
}

TEST(zvGeometryProcessingClustering, BadBoxArgumentsGiveEmptyOutputs)
{
    const std::vector<zvAabb> boxes = unitBoxesAlongX({0, 5});
    zvArray<int> first, next;
    // Both outputs start non-empty, so the size checks prove that a rejected call clears them.
    first.pushBack(1);
    next.pushBack(1);
    {
        zvTest::MessageCapture capture;
        zvgp::clusterAabbs(boxes.data(), -1, 2, first, next);
        EXPECT_TRUE(capture.hasId(0x32476294));
        EXPECT_EQ(first.getSize(), 0);
        EXPECT_EQ(next.getSize(), 0);
    }
    {
        // A fresh capture per call keeps the message of the first call from satisfying the check
        // on the second.
        zvTest::MessageCapture capture;
        zvgp::clusterAabbs(boxes.data(), 2, 0, first, next);
        EXPECT_TRUE(capture.hasId(0xD8DFC8D8));
        EXPECT_TRUE(capture.contains("Invalid number of clusters."));
        EXPECT_EQ(first.getSize(), 0);
        EXPECT_EQ(next.getSize(), 0);
    }
}
