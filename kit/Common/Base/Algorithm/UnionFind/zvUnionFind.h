#pragma once

// Connected components over a caller-owned parent array. An entry >= 0 is
// the parent node; a negative entry marks a root and is minus its group
// size. Unions keep the smaller index as root, so a group's root is always
// its smallest node and assignGroups can number the groups in one pass.
//
// Use: beginAddEdges, addEdge..., endAddEdges, assignGroups, then optionally
// moveBiggestGroupFirst, reindexGroups and sortByGroupId. After assignGroups
// the buffer holds each node's group index instead of parent links.
//
// Several threads may add edges at once between beginAddEdgesConcurrently and
// endAddEdgesConcurrently. Those unions keep the smaller root as well, so the
// groups and their roots are the ones the same edges give one at a time, in
// any order.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/LocalArray/zvLocalBuffer.h>

class zvUnionFind
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvUnionFind)

    /// parents must hold at least numNodes entries.
    zvUnionFind(zvLocalBuffer<int>& parents, int numNodes);

    /// Every node its own group.
    void clear();

    void beginAddEdges();
    void endAddEdges();
    void addEdge(int i, int j);

    /// beginAddEdges for a stretch in which only addEdgeConcurrently changes the nodes; roots lose their
    /// sizes until endAddEdgesConcurrently counts them again.
    void beginAddEdgesConcurrently();
    /// addEdge for one of several threads at once. An edge out of range is left out without a report,
    /// since the caller may be any thread.
    void addEdgeConcurrently(int i, int j);
    /// Call once every thread is done (and seen to be): points every node at its root and gives each
    /// root its size again. Edges may then follow one at a time, until endAddEdges.
    void endAddEdgesConcurrently();
    /// Root of i; every node on the way is pointed straight at it.
    int findRoot(int i);
    /// Joins two distinct roots.
    void unionRoots(int r1, int r2);
    /// Points every node at its root; returns the number of groups.
    int collapseTree();
    /// Adds every parent link of other as an edge.
    void merge(const zvUnionFind& other);

    /// Numbers the groups 0.. in order of their smallest node, replaces each
    /// node's entry by its group and fills elementsPerGroup (cleared first).
    zvResult assignGroups(zvArray<int>& elementsPerGroup);
    /// Swaps the largest group into index 0; returns its old index.
    int moveBiggestGroupFirst(zvArray<int>& elementsPerGroup);
    /// Group g becomes rindex[g]; several old groups may map to one.
    void reindexGroups(const zvArrayBase<int>& rindex, zvArray<int>& elementsPerGroup);
    /// The nodes listed group by group, ascending within a group.
    zvResult sortByGroupId(const zvArrayBase<int>& elementsPerGroup, zvArray<int>& sortedOut) const;

    ZV_FORCE_INLINE int getNumNodes() const { return m_numNodes; }

    zvLocalBuffer<int>& m_parents;
    int m_numNodes;
    bool m_isCollapsed;
    int m_numRoots;
    bool m_isAddingEdges;

private:
    ZV_FORCE_INLINE bool inRange(int i) const { return i >= 0 && i < m_numNodes; }
    void join(int r1, int r2);
};
