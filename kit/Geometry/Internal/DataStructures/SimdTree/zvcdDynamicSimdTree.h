#pragma once

// A zvcdSimdTree that grows and shrinks leaf by leaf. Leaf lanes hold
// id * 2 + 1; every leaf id knows its (node, lane) and every node the lane
// that points at it. Insertion descends towards the closest lane and
// enlarges boxes on the way, removal collapses nodes left with one child and
// refits upwards only while boxes change. Threads that edit disjoint
// subtrees at once take spare nodes from their own ThreadContext.
//
// Layout (64-bit): base 24, m_freeLeaves 24 (16 + 256), m_freeNodes,
// m_nodesParents, m_leavesLocations, m_criticalSection, m_numNodeAllocations.

#include <Geometry/Internal/DataStructures/SimdTree/zvcdSimdTree.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>

class zvcdDynamicSimdTree : public zvcdSimdTree
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicSimdTree)

    /// Node index in bits 0-29, lane in bits 30-31; node 0 means none.
    struct Location
    {
        static constexpr zvUint32 RESERVED = 0x0FFFFFFF;

        ZV_FORCE_INLINE void set(int node, int lane)
        {
            m_value = (zvUint32(node) & 0x3FFFFFFF) | (zvUint32(lane) << 30);
        }
        ZV_FORCE_INLINE void clear() { m_value = 0; }
        ZV_FORCE_INLINE int getNode() const { return int(m_value & 0x3FFFFFFF); }
        ZV_FORCE_INLINE int getLane() const { return int(m_value >> 30); }
        ZV_FORCE_INLINE bool hasNode() const { return getNode() != 0; }
        ZV_FORCE_INLINE bool isReserved() const { return zvUint32(getNode()) == RESERVED; }
        ZV_FORCE_INLINE bool isInTree() const { return hasNode() && !isReserved(); }
        ZV_FORCE_INLINE bool isNotInTree() const { return !isInTree(); }
        ZV_FORCE_INLINE bool operator==(const Location& o) const { return m_value == o.m_value; }

        zvUint32 m_value;
    };

    /// A thread's own spare nodes.
    struct ThreadContext : public zvInplaceArray<int, 64>
    {
    };

    /// Boxes of leaves, fetched a node at a time.
    class AabbProvider
    {
    public:
        virtual ~AabbProvider() {}
        /// One box per id, in the order of the ids.
        virtual void getAabbs(const int* leafIds, int count, zvAabb* aabbsOut) const = 0;
    };

    zvcdDynamicSimdTree();
    ~zvcdDynamicSimdTree() override;

    /// The empty tree; unless keepLeaves the leaf ids are forgotten too, else they all leave the tree.
    void clear(bool keepLeaves = false);
    /// Room for numLeaves leaves; with resizeLeaves the id count becomes numLeaves.
    void reserve(int numLeaves, bool resizeLeaves);

    int allocateLeaf();
    /// A leaf still in the tree is reported and taken out first.
    void releaseLeaf(int leafId);
    void getLeafAabb(int leafId, zvAabb& aabbOut) const;
    /// Writes the box and refits upwards; returns where the refit stopped.
    int setLeafAabb(int leafId, const zvAabb& aabb);

    /// Inserts below startNode; returns the leaf's node, or 0 (tree unchanged)
    /// when no node could be had for a split.
    int insertLeaf(int leafId, const zvAabb& aabb, int startNode = 1, zvArray<int>* spareNodes = ZV_NULL);
    /// Returns the node where the upward refit stopped (1 for a leaf not in the tree).
    int removeLeaf(int leafId, zvArray<int>* spareNodes = ZV_NULL);
    /// True when the leaf stayed in the same node.
    bool updateLeaf(int leafId, const zvAabb& aabb, bool fromRoot, zvArray<int>* spareNodes = ZV_NULL);
    /// Fetches the boxes of the node's leaves and refits upwards; returns the leaf count.
    int refitLeaves(int nodeIndex, const AabbProvider& provider, int* stopNodeOut = ZV_NULL);
    /// Refits the ancestors of the node while their boxes change.
    int refitAncestors(int nodeIndex);
    /// The lowest node from nodeIndex up whose box contains the box, else the root.
    int findInsertionNode(const zvAabb& aabb, int nodeIndex) const;

    /// A spare or new all-empty node; 0 when none can be had (a locked call never grows the arrays).
    int allocateNode(bool locked);
    /// A node linked below the location.
    int allocateNodeAt(Location parent, zvArray<int>* spareNodes);

    /// Hands the spare nodes out to the contexts and tops each up to minFreeNodes.
    void distributeFreeNodes(ThreadContext* contexts, int count, int minFreeNodes);
    /// Takes the contexts' spare nodes back.
    void gatherFreeNodes(ThreadContext* contexts, int count);

    void validate() const override;

    ZV_FORCE_INLINE int getNumLeafIds() const { return m_leavesLocations.getSize(); }
    ZV_FORCE_INLINE Location getLeafLocation(int leafId) const { return m_leavesLocations[leafId]; }
    ZV_FORCE_INLINE Location getNodeParent(int nodeIndex) const { return m_nodesParents[nodeIndex]; }

    zvInplaceArray<int, 64> m_freeLeaves;
    zvInplaceArray<int, 64> m_freeNodes;
    zvArray<Location> m_nodesParents;
    zvArray<Location> m_leavesLocations;
    zvCriticalSection m_criticalSection;
    int m_numNodeAllocations;

private:
    // Raw element access: threads editing disjoint subtrees read these arrays
    // while no one resizes them.
    ZV_FORCE_INLINE Node& node(int i) const { return m_nodes.m_data[i]; }
    ZV_FORCE_INLINE Location& parentOf(int i) const { return m_nodesParents.m_data[i]; }
    ZV_FORCE_INLINE Location& locationOf(int id) const { return m_leavesLocations.m_data[id]; }
    ZV_FORCE_INLINE bool isLeafId(int id) const { return id >= 0 && id < m_leavesLocations.getSize(); }
    int takeSpareNode(zvArray<int>* spareNodes);
    void giveBackNode(int nodeIndex, zvArray<int>* spareNodes);
    int refitUpwards(int start);
    int chooseLane(const Node& n, const zvAabb& aabb) const;
};

static_assert(sizeof(zvcdDynamicSimdTree::Location) == 4, "one word");
