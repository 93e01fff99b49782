#pragma once

// The node storage of every dynamic AABB tree: one growable array of 48-byte
// nodes linked by 32-bit indices, a free list threaded through the free
// records, and the tree's counters. Index 0 is never a node. Links are
// indices, so the array may move when it grows and is saved without fix-ups.
//
// The stored class chain is node layer (DynamicStorage0 over a metric and a
// codec), default storage, named storage, tree layer (Tree), named tree; the
// tree layer's counters sit in the node layer's tail padding, so the
// 48-byte storage keeps its layout (64-bit): nodes {pointer, size, capacity}
// 16, firstFree 16, numLeaves 20, path 24, root 28. The other codecs' chains
// are stored records only.

#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTree.h>
#include <Common/Base/Container/Array/zvArray.h>

namespace zvcdDynamicTree
{
    /// Node array and free-list head over a codec; the metric is an empty base.
    template <typename METRIC, typename NODE> class DynamicStorage0 : public METRIC
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::DynamicStorage0<METRIC, NODE>)

        typedef NODE Node;
        typedef METRIC Metric;
        typedef typename NODE::Index Index;

        DynamicStorage0() : m_firstFree(0) {}

        /// Public for in-place loading and reflection.
        zvArray<NODE> m_nodes;
        Index m_firstFree;
    };

    template <typename NODE> class DefaultDynamicStorage : public DynamicStorage0<AnisotropicMetric, NODE>
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::DefaultDynamicStorage<NODE>)
    };

    class DynamicStorage16 : public DefaultDynamicStorage<Codec32>
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::DynamicStorage16)
    };
    class DynamicStorage32 : public DefaultDynamicStorage<CodecRawUint>
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::DynamicStorage32)
    };
    class DynamicStorageInt16 : public DefaultDynamicStorage<CodecInt16>
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::DynamicStorageInt16)
    };
    class DynamicStoragePtr : public DefaultDynamicStorage<CodecRawUlong>
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::DynamicStoragePtr)
    };

    /// The tree layer's counters over a storage.
    template <typename STORAGE> class Tree : public STORAGE
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::Tree<STORAGE>)

        Tree() : m_numLeaves(0), m_path(0), m_root(0) {}

        /// Public for in-place loading and reflection.
        zvUint32 m_numLeaves;
        zvUint32 m_path;
        typename STORAGE::Index m_root;
    };

    /// Stored trees over the record-only codecs.
    class DefaultTree32Storage : public Tree<DynamicStorage16>
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::DefaultTree32Storage)
    };
    class DefaultTreeInt16Storage : public Tree<DynamicStorageInt16>
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::DefaultTreeInt16Storage)
    };
    class DefaultTreePtrStorage : public Tree<DynamicStoragePtr>
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::DefaultTreePtrStorage)
    };

    class DefaultTree48Storage : public Tree<DynamicStorage32>
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::DefaultTree48Storage)

        typedef CodecRawUint Node;
        typedef AnisotropicMetric Metric;

        DefaultTree48Storage() {}
        /// The owner calls releaseNodes first; the array itself frees nothing it does not own.
        ~DefaultTree48Storage() { releaseNodes(); }

        DefaultTree48Storage(const DefaultTree48Storage&) = delete;
        DefaultTree48Storage& operator=(const DefaultTree48Storage&) = delete;

        // Node storage

        /// At least n more nodes on the free list, handed out in ascending
        /// order before the nodes that were free already. n <= 0 does nothing.
        zvResult reserveNodes(int n);
        /// Frees the node buffer (when owned) and leaves the array empty; the counters stay.
        void releaseNodes();
        /// Pops the free list, reserving one node when it is empty; 0 and
        /// ZV_FAILURE when the array cannot grow.
        zvUint32 allocateNode(zvResult& resultOut);
        void releaseNode(zvUint32 index);
        /// Exchanges the node arrays; both must own their buffers or be empty.
        void swapNodes(DefaultTree48Storage& other);
        /// swapNodes and the free lists.
        void swap(DefaultTree48Storage& other);

        ZV_FORCE_INLINE Node& getNode(zvUint32 i) { return m_nodes.m_data[i]; }
        ZV_FORCE_INLINE const Node& getNode(zvUint32 i) const { return m_nodes.m_data[i]; }
        zvUint32 getNodeIndex(const Node* node) const;
        ZV_FORCE_INLINE zvUint32 getLeafData(zvUint32 i) const { return getNode(i).m_children[1]; }
        ZV_FORCE_INLINE bool isLeaf(zvUint32 i) const { return getNode(i).isLeaf(); }
        /// True when i names a record of the node array other than record 0.
        ZV_FORCE_INLINE bool isValidIndex(zvUint32 i) const { return i != 0 && i < zvUint32(m_nodes.getSize()); }

        /// 1 when the parent's second child is child, else 0 (asserting when neither is).
        int getChildSlot(zvUint32 parent, zvUint32 child) const;
        void replaceChild(zvUint32 parent, zvUint32 oldChild, zvUint32 newChild);
        /// Box = union of the children's boxes.
        ZV_FORCE_INLINE void refitNode(zvUint32 i)
        {
            Node& n = getNode(i);
            n.m_aabb.setUnion(getNode(n.m_children[0]).m_aabb, getNode(n.m_children[1]).m_aabb);
        }
        /// refitNode, then whether the new box contains b on x, y and z.
        bool refitNodeContains(zvUint32 i, const zvAabb& b);
        /// Climbs at most n parent links, stopping at the root.
        zvUint32 getAncestor(zvUint32 i, int n) const;

        /// The node after the whole subtree of node in pre-order, within the
        /// subtree of stop (0: the whole tree); 0 at the end.
        zvUint32 nextDepthFirst(zvUint32 node, zvUint32 stop) const;
        /// Pre-order successor: the first child of an internal node, else nextDepthFirst.
        ZV_FORCE_INLINE zvUint32 nextNode(zvUint32 node, zvUint32 stop) const
        {
            if (node == 0)
            {
                return 0;
            }
            const Node& n = getNode(node);
            return n.isInternal() ? n.m_children[0] : nextDepthFirst(node, stop);
        }

        void getNodeView(zvUint32 i, NodeView& viewOut) const;
        void getChildren(const NodeView& view, NodeViewPair& childrenOut) const;

        /// Replaces target's contents by this tree numbered densely from 1 in
        /// pre-order (first child before second). All memory is reserved
        /// first: on failure ZV_FAILURE and neither tree changes. Target may be this.
        zvResult copyCompactInto(DefaultTree48Storage& target) const;
        /// Renumbers the nodes in pre-order; root becomes 1. Unchanged on failure.
        zvResult compact();

        /// Bytes of the storage object and the nodes in use.
        int getMemoryFootprint() const;
        ZV_FORCE_INLINE bool isEmpty() const { return m_root == 0; }
        ZV_FORCE_INLINE zvUint32 getRoot() const { return m_root; }
        ZV_FORCE_INLINE int getNumLeaves() const { return int(m_numLeaves); }
        /// Frees the node buffer and resets every counter.
        void clear();

        // Editing

        /// Adds a leaf; both nodes it needs are obtained first. Returns 0 and
        /// leaves the tree unchanged when they cannot be, or when the box is
        /// not finite (after the assert).
        zvUint32 insert(const zvAabb& aabb, zvUint32 leafData);
        /// insert that reports: ZV_FAILURE and -1 (all bits) when no node can
        /// be obtained or the box is not finite; the tree is then unchanged.
        zvUint32 tryInsert(const zvAabb& aabb, zvUint32 leafData, zvResult& resultOut);
        void remove(zvUint32 leaf);
        /// Unlinks the leaf and inserts it again with the new box. A box that
        /// is not finite is reported and the leaf keeps its old one.
        void update(zvUint32 leaf, const zvAabb& aabb);
        /// update that re-inserts below the lowest ancestor whose refitted box
        /// holds the new box (the root when none does); nodes above it are left
        /// as they were, still covering it. Same failure handling as update.
        void updateLocal(zvUint32 leaf, const zvAabb& aabb);

        // Incremental optimisation

        /// count re-insertions of path leaves, each from levels above the
        /// lowest ancestor still covering it (levels < 0: from the root).
        void optimizeIncrementalSteps(int count, int levels);
        /// optimizeIncrementalSteps(factor x numLeaves, 2).
        void optimizeIncremental(int factor);
        /// The leaf the rotating path leads to; advances the path. 0 on an empty tree.
        zvUint32 getPathLeaf();
        /// Unlinks the leaf without freeing it; returns the lowest ancestor
        /// whose refitted box contains b (the root when none does), 0 when the
        /// leaf was the root.
        zvUint32 removeLeaf(zvUint32 leaf, const zvAabb& b);
        zvUint32 removeLeaf(zvUint32 leaf);
        /// Hangs an unlinked leaf below start, descending with box; the leaf's
        /// own box is not written. ZV_FAILURE (leaf left unlinked) when the
        /// internal node cannot be obtained.
        zvResult insertLeafAt(zvUint32 leaf, zvUint32 start, const zvAabb& box);
        zvResult insertLeaf(zvUint32 leaf, zvUint32 start);

        // SAH rebuild

        /// Rebuilds the subtree in place; leaves keep index, box and data. All
        /// working memory is reserved before the tree is touched, so a failure
        /// leaves the tree as it was. numBins and leafThreshold below 1 count as 1.
        zvResult rebuildSAH(zvUint32 subtreeRoot, bool minimize, int numBins, int leafThreshold);
        zvResult rebuildWithFlags(int flags, int numBins, int leafThreshold);

        /// Checks a storage whose bytes were loaded in place before any
        /// operation follows its links: the array's size and capacity, every
        /// link inside the array, every tree node reached once from the root
        /// with its parent pointing back, the leaf count, and a free list that
        /// ends without meeting a tree node or itself. On failure reports
        /// 0x3A7C1E50 and empties the storage; a buffer it does not own is
        /// left alone. Returns whether the storage was sound.
        bool checkLoadedNodes();

    private:
        /// At least two nodes on the free list (one when the tree is empty).
        zvResult reserveForInsert();
        /// Puts node m in d's place with children (d, leaf); m's box is d's grown by box.
        void linkAbove(zvUint32 d, zvUint32 m, zvUint32 leaf, const zvAabb& box);
        /// Greedy descent from start growing each visited box by box; returns the leaf reached.
        zvUint32 descend(zvUint32 start, const zvAabb& box);
        /// Unlinks leaf and releases its parent; returns the grandparent (0 when none).
        zvUint32 unlink(zvUint32 leaf);
    };

    static_assert(sizeof(DefaultTree48Storage) == 32, "nodes, firstFree, numLeaves, path, root (64-bit)");
    static_assert(sizeof(DynamicStorage32) == 24 && sizeof(DynamicStorage16) == 24 &&
                      sizeof(DynamicStorageInt16) == 24 && sizeof(DynamicStoragePtr) == 24,
                  "node array and free-list head (64-bit)");
    static_assert(sizeof(DefaultTree32Storage) == 32 && sizeof(DefaultTreeInt16Storage) == 32 &&
                      sizeof(DefaultTreePtrStorage) == 40,
                  "storage, numLeaves, path, root (64-bit)");
} // namespace zvcdDynamicTree
