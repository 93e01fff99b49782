/*
 * Splits points, scalar values or boxes into a requested number of groups. Points go through a
 * weighted k-means that alternates between averaging each cluster and moving points to the nearest
 * average; scalars are widened to vectors and take the same path. Boxes are not iterated on: they
 * go into an AABB tree whose subtrees are split, largest first, until there are enough of them,
 * and the leaves of each subtree are then chained into a list. Results are indices written to the
 * caller's arrays.
 */
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>

#include <Common/Base/Container/Tree/zvSortedTree.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>

namespace
{
    /// A subtree of the box tree waiting to be split, ordered by its leaf count.
    struct Branch
    {
        zvUint32 m_node;
        int m_numLeaves;
        // Ordering by leaf count makes the sorted tree's maximum the branch to split next.
        ZV_FORCE_INLINE bool operator<(const Branch& other) const { return m_numLeaves < other.m_numLeaves; }
    };
} // namespace

// The start is a fixed assignment, not a random one, so equal input gives equal clusters. A
// cluster can end up without points.
void zvGeometryProcessing::clusterPoints(const zvArray<zvVector4f>& points, const zvArray<zvSimdReal>* weights,
                                         int numClusters, zvArray<int>& assignments, int maxIterations)
{
    const int n = points.getSize();
    const int k = numClusters;
    if (weights)
    {
        ZV_ASSERT(0x2A968155, weights->getSize() == n,
                  "The weights array should have the same size as the data array or be set to ZV_NULL");
    }
    assignments.setSize(n);
    if (n == 0)
    {
        return;
    }
    if (k < 1)
    {
        ZV_ASSERT(0x2A968156, false, "The number of clusters should be at least 1");
        for (int& a : assignments)
        {
            // Without clusters there is no valid index, so each point gets -1.
            a = -1;
        }
        return;
    }
    for (int i = 0; i < n; i++)
    {
        // Round robin: 5 points in 2 clusters start as 0, 1, 0, 1, 0. With more clusters than
        // points, the clusters from n on start empty.
        assignments[i] = i % k;
    }
    if (maxIterations <= 0)
    {
        return;
    }
    zvArray<zvVector4f> centers;
    zvArray<zvVector4f> sums;
    centers.setSize(k);
    sums.setSize(k);
    // When the working arrays cannot be sized, the round-robin assignment stands as the result.
    if (centers.getSize() != k || sums.getSize() != k)
    {
        return;
    }
    const int numWeights = weights ? weights->getSize() : 0;
    for (int pass = 0; pass < maxIterations; pass++)
    {
        for (int j = 0; j < k; j++)
        {
            centers[j].setZero();
            sums[j].setZero();
        }
        for (int i = 0; i < n; i++)
        {
            const int c = assignments[i];
            const zvSimdReal w = i < numWeights ? (*weights)[i] : zvSimdReal(1.0f);
            // The weight is added to all lanes of the sum; the division below reads lane 0.
            sums[c].add(w);
            centers[c].addMul(points[i], w);
        }
        for (int j = 0; j < k; j++)
        {
            const float sum = sums[j].getComponent<0>();
            // A cluster whose weights sum to 0 gets the factor 0 instead of a division by zero,
            // which leaves its centre at the origin.
            centers[j].mul(zvSimdReal(sum != 0.0f ? 1.0f / sum : 0.0f));
        }
        int changes = 0;
        for (int i = 0; i < n; i++)
        {
            int best = -1;
            float bestDistance = 3.40282002e+38f;
            for (int j = 0; j < k; j++)
            {
                zvVector4f d;
                d.setSub(points[i], centers[j]);
                const float distance = d.lengthSquared<4>().getReal();
                // The strict comparison gives a tie to the lowest cluster index.
                if (distance < bestDistance)
                {
                    best = j;
                    bestDistance = distance;
                }
            }
            // A point no centre is nearer than the largest float (NaN, infinity) keeps its cluster.
            if (best >= 0 && best != assignments[i])
            {
                changes++;
                assignments[i] = best;
            }
        }
        // No point moved, so the next pass would compute the same centres again.
        if (changes == 0)
        {
            break;
        }
    }
    centers.clearAndDeallocate();
    sums.clearAndDeallocate();
}

void zvGeometryProcessing::clusterValues(const zvArray<float>& values, const zvArray<zvSimdReal>* weights,
                                         int numClusters, zvArray<int>& assignments, int maxIterations)
{
    zvArray<zvVector4f> points;
    points.setSize(values.getSize());
    if (points.getSize() != values.getSize())
    {
        assignments.clear();
        return;
    }
    for (int i = 0; i < values.getSize(); i++)
    {
        // The three zero lanes add nothing to the four-lane distance, which becomes the squared
        // difference of the values.
        points[i].set(values[i], 0.0f, 0.0f, 0.0f);
    }
    clusterPoints(points, weights, numClusters, assignments, maxIterations);
    points.clearAndDeallocate();
}

void zvGeometryProcessing::clusterAabbs(const zvAabb* aabbs, int numAabbs, int numClusters, zvArray<int>& clusterFirst,
                                        zvArray<int>& nextInCluster)
{
    const int n = numAabbs;
    const int k = numClusters;
    ZV_ASSERT(0x32476294, n >= 0, "Invalid number of AABBs.");
    ZV_ASSERT(0xD8DFC8D8, k >= 1, "Invalid number of clusters.");
    clusterFirst.clear();
    if (n <= 0 || k < 1)
    {
        nextInCluster.clear();
        return;
    }
    nextInCluster.setSize(n);
    for (int& next : nextInCluster)
    {
        next = -1;
    }
    // With a cluster to spare for every box, each box is a list of its own and all the links stay
    // -1.
    if (k >= n)
    {
        clusterFirst.setSize(n);
        for (int i = 0; i < clusterFirst.getSize(); i++)
        {
            clusterFirst[i] = i;
        }
        return;
    }

    zvcdDynamicTree::DefaultTree48Storage tree;
    for (int i = 0; i < n; i++)
    {
        // The leaf data is the box's index, which collectLeaves hands back below.
        tree.insert(aabbs[i], zvUint32(i));
    }
    if (tree.getRoot() != 0 && tree.rebuildSAH(tree.getRoot(), true, 32, 16).isSuccess())
    {
        tree.compact();
    }

    zvSortedTree<Branch> branches;
    branches.clear(0);
    branches.reserve(k);
    // The root is read after the rebuild and the compaction, so that the branches refer to nodes
    // of the final tree.
    const zvUint32 root = tree.getRoot();
    if (root != 0)
    {
        branches.insert({root, tree.countLeaves(root)});
    }
    // Each round replaces one branch by its two children and so adds one to the count; it stops at
    // exactly k.
    while (branches.getNumValues() > 0 && branches.getNumValues() < k)
    {
        const int largest = branches.getMax();
        const zvUint32 node = branches.getValue(largest).m_node;
        // When the largest branch is a leaf, every branch is, and nothing is left to split.
        if (tree.isLeaf(node))
        {
            break;
        }
        branches.remove(largest);
        const zvUint32 first = tree.getNode(node).getChild(0);
        const zvUint32 second = tree.getNode(node).getChild(1);
        branches.insert({first, tree.countLeaves(first)});
        branches.insert({second, tree.countLeaves(second)});
    }

    zvArray<int> leaves;
    for (int item = branches.getFirst(); item != 0; item = branches.getNext(item))
    {
        leaves.clear();
        tree.collectLeaves(branches.getValue(item).m_node, leaves);
        if (leaves.isEmpty())
        {
            continue;
        }
        clusterFirst.pushBack(leaves[0]);
        for (int i = 1; i < leaves.getSize(); i++)
        {
            // Leaves 4, 1, 7 give a first box of 4, then next[4] = 1 and next[1] = 7; next[7]
            // keeps the -1 that ends the list.
            nextInCluster[leaves[i - 1]] = leaves[i];
        }
    }
    leaves.clearAndDeallocate();
}
