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
// 16, firstFree 16, numLeaves 20, path 24, root 28.
//
// One set of operations (TreeOperations) serves the 48-byte nodes with
// 32-bit links and the 32-byte nodes with 16-bit links packed into the box's
// w lanes; it reaches a node only through its codec's accessors. The other
// codecs' chains are stored records only.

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

    /// The operations of a tree layer over a node codec. Indices are handled
    /// as 32-bit values and stored in the codec's link width.
    template <typename BASE> class TreeOperations : public BASE
    {
    public:
        typedef typename BASE::Node Node;
        typedef AnisotropicMetric Metric;
        typedef typename Node::Index Index;
        /// Most node slots (record 0 included) the array may hold.
        static constexpr int MAX_SLOTS = Node::MAX_SLOTS;

        using BASE::m_firstFree;
        using BASE::m_nodes;
        using BASE::m_numLeaves;
        using BASE::m_path;
        using BASE::m_root;

        TreeOperations() {}
        /// The owner calls releaseNodes first; the array itself frees nothing it does not own.
        ~TreeOperations() { releaseNodes(); }

        TreeOperations(const TreeOperations&) = delete;
        TreeOperations& operator=(const TreeOperations&) = delete;

        // Node storage

        /// At least n more nodes on the free list, handed out in ascending
        /// order before the nodes that were free already; the array grows to
        /// max(size + n + 1, 2 x capacity) slots, at most MAX_SLOTS. n <= 0
        /// does nothing. ZV_FAILURE (tree unchanged) when it cannot grow.
        zvResult reserveNodes(int n);
        ZV_FORCE_INLINE zvResult reserveLeaves(int n) { return reserveNodes(2 * n); }
        /// Frees the node buffer (when owned) and leaves the array empty; the counters stay.
        void releaseNodes();
        /// Pops the free list, reserving one node when it is empty; 0 and
        /// ZV_FAILURE when the array cannot grow.
        ZV_FORCE_INLINE zvUint32 allocateNode(zvResult& resultOut);
        ZV_FORCE_INLINE void releaseNode(zvUint32 index);
        /// Exchanges the node arrays; both must own their buffers or be empty.
        void swapNodes(TreeOperations& other);
        /// swapNodes and the free lists.
        void swap(TreeOperations& other);

        ZV_FORCE_INLINE Node& getNode(zvUint32 i) { return m_nodes.m_data[i]; }
        ZV_FORCE_INLINE const Node& getNode(zvUint32 i) const { return m_nodes.m_data[i]; }
        zvUint32 getNodeIndex(const Node* node) const;
        ZV_FORCE_INLINE zvUint32 getLeafData(zvUint32 i) const { return getNode(i).getLeafData(); }
        ZV_FORCE_INLINE bool isLeaf(zvUint32 i) const { return getNode(i).isLeaf(); }
        /// True when i names a record of the node array other than record 0.
        ZV_FORCE_INLINE bool isValidIndex(zvUint32 i) const { return i != 0 && i < zvUint32(m_nodes.getSize()); }

        /// 1 when the parent's second child is child, else 0 (asserting when neither is).
        ZV_FORCE_INLINE int getChildSlot(zvUint32 parent, zvUint32 child) const;
        ZV_FORCE_INLINE void replaceChild(zvUint32 parent, zvUint32 oldChild, zvUint32 newChild);
        /// Box = union of the children's boxes.
        ZV_FORCE_INLINE void refitNode(zvUint32 i)
        {
            Node& n = getNode(i);
            n.setUnion(getNode(n.getChild(0)).getAabb(), getNode(n.getChild(1)).getAabb());
        }
        /// refitNode, then whether the new box contains b on x, y and z.
        ZV_FORCE_INLINE bool refitNodeContains(zvUint32 i, const zvAabb& b);
        /// Climbs at most n parent links, stopping at the root.
        zvUint32 getAncestor(zvUint32 i, int n) const;

        /// The node after the whole subtree of node in pre-order, within the
        /// subtree of stop (0: the whole tree); 0 at the end.
        zvUint32 nextSkippingChildren(zvUint32 node, zvUint32 stop) const;
        /// Pre-order successor: the first child of an internal node, else nextSkippingChildren.
        ZV_FORCE_INLINE zvUint32 nextNode(zvUint32 node, zvUint32 stop) const
        {
            if (node == 0)
            {
                return 0;
            }
            const Node& n = getNode(node);
            return n.isInternal() ? zvUint32(n.getChild(0)) : nextSkippingChildren(node, stop);
        }

        /// The root's box; the empty box (min ZV_REAL_MAX, max -ZV_REAL_MAX) for an empty tree.
        void getRootAabb(zvAabb& aabbOut) const;
        /// Appends the box of every leaf below root (root itself when a leaf), in pre-order.
        void collectLeafAabbs(zvUint32 root, zvArray<zvAabb>& aabbsOut) const;
        void appendNodeAabb(zvArray<zvAabb>& aabbsOut, zvUint32 i) const;

        /// Replaces target's contents by this tree numbered densely from 1 in
        /// pre-order (first child before second). All memory is reserved
        /// first: on failure ZV_FAILURE and neither tree changes. Target may be this.
        zvResult copyCompactInto(TreeOperations& target) const;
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

        /// One walk from the root down the path of the bits (bit 0 first; 0
        /// takes the smaller child index), at most maxLevels levels: each
        /// node's children are ordered by index, and a node whose smaller
        /// child lies in a lower slot trades slots with it, so indices grow
        /// from parents to children along walked paths. onLeafMoved(leafData,
        /// newIndex) follows every leaf that changes slot.
        template <typename ON_LEAF_MOVED>
        void sortNodesAlongPath(zvUint32 pathBits, int maxLevels, ON_LEAF_MOVED&& onLeafMoved);

        // SAH rebuild

        /// Rebuilds the subtree in place; leaves keep index, box and data. All
        /// working memory is reserved before the tree is touched, so a failure
        /// leaves the tree as it was. numBins and leafThreshold below 1 count as 1.
        zvResult rebuildSAH(zvUint32 subtreeRoot, bool minimize, int numBins, int leafThreshold);
        /// The tree rebuildSAH makes of a whole tree whose pre-order walk meets its leaves in the order
        /// of nodes 1 to numLeaves, built straight from those nodes: the tree has no root, nodes 1 to
        /// numLeaves hold the leaves' boxes and data, and every later node is free (the array holds at
        /// least 2 x numLeaves slots). ZV_FAILURE, the tree untouched, for fewer than three leaves, a tree
        /// with a root, too few slots, one of those nodes not a leaf, or without memory for the rebuild.
        zvResult buildSAHOverLeafNodes(int numLeaves, bool minimize, int numBins, int leafThreshold);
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
        /// Exchanges the records of slots j and i (j the child of i), mending every link to them.
        template <typename ON_LEAF_MOVED> void swapWithChild(zvUint32 i, zvUint32 j, ON_LEAF_MOVED& onLeafMoved);
    };

    /// The tree of 48-byte nodes with 32-bit links.
    class DefaultTree48Storage : public TreeOperations<Tree<DynamicStorage32>>
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::DefaultTree48Storage)

        DefaultTree48Storage() {}

        /// nextSkippingChildren.
        ZV_FORCE_INLINE zvUint32 nextDepthFirst(zvUint32 node, zvUint32 stop) const
        {
            return nextSkippingChildren(node, stop);
        }
        /// Leaves below node, 1 for a leaf, 0 for node 0.
        int countLeaves(zvUint32 node) const;
        /// Appends the leaf data of the leaves below node (node itself when a leaf) in
        /// depth-first order, first child before second.
        void collectLeaves(zvUint32 node, zvArray<int>& leafDataOut) const;

        void getNodeView(zvUint32 i, NodeView& viewOut) const;
        void getChildren(const NodeView& view, NodeViewPair& childrenOut) const;

        /// Levels below node: 0 for a leaf or node 0, else 1 + the higher child's.
        int getHeight(zvUint32 node) const;
        /// Moves the subtree of node into branchOut (cleared first, numbered from 1 in pre-order,
        /// leaves keeping box and data) and leaves node in its place as a leaf with leafData and
        /// its box. ZV_FAILURE, both trees unchanged, when memory runs out.
        zvResult extractBranch(zvUint32 node, zvUint32 leafData, DefaultTree48Storage& branchOut);
        /// Balances the children of node (0: the root), then rotates at node while its children's
        /// heights differ by more than maxDelta and each rotation lessens the difference. Reports
        /// a maxDelta below 1 and does nothing then.
        void balance(int maxDelta, zvUint32 node);
        /// Lifts node's second child r into node's place: r's first child becomes node's second, node
        /// becomes r's first. Returns r, or 0 (nothing done) when node or r is a leaf.
        zvUint32 rotateLeft(zvUint32 node);
        /// The mirror of rotateLeft: lifts the first child.
        zvUint32 rotateRight(zvUint32 node);
        /// Sum over internal nodes of half surface S(n) above 1e-7 of (S(c0) leaves(c0) + S(c1) leaves(c1)) / S(n);
        /// 0 for an empty tree.
        zvReal computeSahCost() const;
        /// SAH rebuilds with bin counts first, first + step, ... up to last; the tree ends as the cheapest of
        /// them and the tree it started as, compact. ZV_FAILURE (tree as it was or as last rebuilt) without memory.
        zvResult rebuildBestOf(int first, int last, int step);
        /// The SAH rebuild of the whole tree (rotations, 32 bins, 16 leaves per sweep), then compact.
        zvResult optimize();
        /// optimize() over the leaves laid out as buildSAHOverLeafNodes takes them. Without compact the
        /// same tree stays in the nodes the build took, not numbered in pre-order.
        zvResult optimizeLeafNodes(int numLeaves, bool compact = true);
        /// Appends the data of every leaf whose box overlaps box (touching counts) in depth-first
        /// order, first child first; the walk stack starts in the object and moves to the heap
        /// only for a deep tree. ZV_FAILURE when the heap refuses the stack or the output room: the
        /// output then holds only part of the hits.
        zvResult queryAabbWithStack(const zvAabb& box, zvArray<zvUint32>& leafDataOut) const;
    };

    /// The broadphase's tree: 32-byte nodes with 16-bit links (Codec32), at
    /// most 0xFFFF node slots. Leaf data is 16 bits.
    class DefaultTree32Storage : public TreeOperations<Tree<DynamicStorage16>>
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::DefaultTree32Storage)

        /// A visited node: its box with max.w cleared, its record and index.
        struct NodeContext
        {
            zvAabb m_aabb;
            const Node* m_node;
            zvUint16 m_index;
        };

        DefaultTree32Storage() {}

        /// Pre-order successor within stop's subtree (0: the whole tree); 0 at the end.
        ZV_FORCE_INLINE zvUint32 nextDepthFirst(zvUint32 node, zvUint32 stop) const { return nextNode(node, stop); }

        void getRoot(NodeContext& contextOut) const;
        void getChildren(const NodeContext& context, NodeContext& firstOut, NodeContext& secondOut) const;
        using TreeOperations::getRoot;

        /// rebuildWithFlags with option bit 0 (rotations) and bit 1 (compact afterwards).
        ZV_FORCE_INLINE zvResult rebuild(int options, int numBins, int leafThreshold)
        {
            return rebuildWithFlags(options, numBins, leafThreshold);
        }
    };

    /// A 32-byte node as the generic tree walks read it: box with max.w
    /// cleared, links widened to 32 bits.
    struct DecodedNode32
    {
        zvAabb m_aabb;
        zvUint32 m_parent;
        zvUint32 m_children[2];

        ZV_FORCE_INLINE bool isLeaf() const { return m_children[0] == 0; }
        ZV_FORCE_INLINE zvUint32 getLeafData() const { return m_children[1]; }
    };

    /// The view of a DefaultTree32Storage the generic walks take: getRoot and
    /// getNode like the 48-byte storage, nodes decoded on the fly.
    struct Tree32WalkView
    {
        const DefaultTree32Storage& m_tree;

        ZV_FORCE_INLINE zvUint32 getRoot() const { return m_tree.m_root; }
        ZV_FORCE_INLINE DecodedNode32 getNode(zvUint32 i) const
        {
            const Codec32& n = m_tree.getNode(i);
            DecodedNode32 d;
            d.m_aabb = n.getAabb();
            d.m_parent = n.getParent();
            d.m_children[0] = n.getChild(0);
            d.m_children[1] = n.getChild(1);
            return d;
        }
    };

    /// What the generic walks take for a storage: the 48-byte storage itself, a decoding view of the 32-byte one.
    ZV_FORCE_INLINE const DefaultTree48Storage& getWalkView(const DefaultTree48Storage& t)
    {
        return t;
    }
    ZV_FORCE_INLINE Tree32WalkView getWalkView(const DefaultTree32Storage& t)
    {
        return Tree32WalkView{t};
    }

    extern template class TreeOperations<Tree<DynamicStorage32>>;
    extern template class TreeOperations<Tree<DynamicStorage16>>;

    static_assert(sizeof(DefaultTree48Storage) == 32, "nodes, firstFree, numLeaves, path, root (64-bit)");
    static_assert(sizeof(DynamicStorage32) == 24 && sizeof(DynamicStorage16) == 24 &&
                      sizeof(DynamicStorageInt16) == 24 && sizeof(DynamicStoragePtr) == 24,
                  "node array and free-list head (64-bit)");
    static_assert(sizeof(DefaultTree32Storage) == 32 && sizeof(DefaultTreeInt16Storage) == 32 &&
                      sizeof(DefaultTreePtrStorage) == 40,
                  "storage, numLeaves, path, root (64-bit)");

    // The edits run these at every level they visit: inline, so the walks
    // are not broken by calls.
    template <typename BASE> ZV_FORCE_INLINE zvUint32 TreeOperations<BASE>::allocateNode(zvResult& resultOut)
    {
        if (m_firstFree == 0 && reserveNodes(1).isFailure())
        {
            resultOut = ZV_FAILURE;
            return 0;
        }
        const zvUint32 i = m_firstFree;
        m_firstFree = getNode(i).getNextFree();
        resultOut = ZV_SUCCESS;
        return i;
    }

    template <typename BASE> ZV_FORCE_INLINE void TreeOperations<BASE>::releaseNode(zvUint32 index)
    {
        ZV_ASSERT(0xc53db6f6, index != 0, "Null node");
        // Pushing record 0 would end the free list there and lose every node behind it.
        if (index == 0)
        {
            return;
        }
        getNode(index).setNextFree(m_firstFree);
        m_firstFree = index;
    }

    template <typename BASE>
    ZV_FORCE_INLINE int TreeOperations<BASE>::getChildSlot(zvUint32 parent, zvUint32 child) const
    {
        const Node& p = getNode(parent);
        if (p.getChild(1) == child)
        {
            return 1;
        }
        ZV_ASSERT(0xf2f5b098, p.getChild(0) == child, "Node do not reference child");
        return 0;
    }

    template <typename BASE>
    ZV_FORCE_INLINE void TreeOperations<BASE>::replaceChild(zvUint32 parent, zvUint32 oldChild, zvUint32 newChild)
    {
        getNode(parent).setChild(getChildSlot(parent, oldChild), newChild);
    }

    template <typename BASE> ZV_FORCE_INLINE bool TreeOperations<BASE>::refitNodeContains(zvUint32 i, const zvAabb& b)
    {
        refitNode(i);
        const zvAabb& a = getNode(i).getAabb();
        zvVector4fComparison c;
        c.setAnd(a.m_min.lessEqual(b.m_min), b.m_max.lessEqual(a.m_max));
        return c.allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
    }

    template <typename BASE>
    template <typename ON_LEAF_MOVED>
    void TreeOperations<BASE>::swapWithChild(zvUint32 i, zvUint32 j, ON_LEAF_MOVED& onLeafMoved)
    {
        Node up = getNode(i);
        Node down = getNode(j);
        // The child's record goes to slot i.
        if (down.isInternal())
        {
            getNode(down.getChild(0)).setParent(i);
            getNode(down.getChild(1)).setParent(i);
        }
        else
        {
            onLeafMoved(zvUint32(down.getLeafData()), i);
        }
        down.setParent(j);
        // The parent's record goes to slot j.
        const zvUint32 p = up.getParent();
        if (p != 0)
        {
            replaceChild(p, i, j);
        }
        else
        {
            m_root = Index(j);
        }
        up.setChild(0, i);
        getNode(up.getChild(1)).setParent(j);
        getNode(j) = up;
        getNode(i) = down;
    }

    template <typename BASE>
    template <typename ON_LEAF_MOVED>
    void TreeOperations<BASE>::sortNodesAlongPath(zvUint32 pathBits, int maxLevels, ON_LEAF_MOVED&& onLeafMoved)
    {
        auto orderChildren = [this](zvUint32 i)
        {
            Node& n = getNode(i);
            const zvUint32 c0 = n.getChild(0);
            const zvUint32 c1 = n.getChild(1);
            if (c1 < c0)
            {
                n.setChildren(c1, c0);
            }
        };
        zvUint32 i = m_root;
        for (int level = 0; i != 0 && getNode(i).isInternal() && level < maxLevels; ++level)
        {
            orderChildren(i);
            const zvUint32 j = getNode(i).getChild(0);
            if (j < i)
            {
                swapWithChild(i, j, onLeafMoved);
                i = j;
                orderChildren(i);
            }
            i = getNode(i).getChild(int(pathBits & 1));
            pathBits >>= 1;
        }
    }
} // namespace zvcdDynamicTree
