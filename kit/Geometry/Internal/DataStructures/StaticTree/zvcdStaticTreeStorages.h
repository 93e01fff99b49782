#pragma once

// Storages of the static trees: a flat node array in depth-first pre-order
// (first child of node i at i + 1, second at i + offset) and the domain, the
// root's float box. Only the domain is kept as floats; every other box is
// decoded top-down from it.
//
// Layout (64-bit): nodes {pointer, size, capacity} 0 (a storage alone is 16
// bytes), domain 16 (min 16, max 32); 48 bytes.

#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeCodecs.h>
#include <Geometry/Internal/DataStructures/zvcdTreeNodeView.h>
#include <Common/Base/Container/Array/zvArray.h>

namespace zvcdDynamicTree
{
    class DefaultTree48Storage;
}

namespace zvcdStaticTree
{
    /// A node of a static tree as collectors see it: decoded box, index, record.
    struct NodeView : public zvcdTreeNodeView
    {
        template <typename NODE> ZV_FORCE_INLINE const NODE* getNode() const
        {
            return static_cast<const NODE*>(m_node);
        }
    };

    template <typename NODE> struct DynamicStorage
    {
        typedef NODE Node;

        ZV_FORCE_INLINE int getNumNodes() const { return m_nodes.getSize(); }
        ZV_FORCE_INLINE const NODE& getNode(int i) const { return m_nodes[i]; }
        ZV_FORCE_INLINE NODE& getNode(int i) { return m_nodes[i]; }

        /// Empties the node array and frees its storage when the array owns it
        /// (a loaded array, capacity bit 31 set, is only dropped).
        void releaseNodes() { m_nodes.clearAndDeallocate(); }
        /// As releaseNodes, returning owned storage to the given allocator.
        void releaseNodes(zvMemoryAllocator& allocator) { m_nodes._clearAndDeallocate(allocator); }

        zvArray<NODE> m_nodes;
    };

    struct DynamicStorage4 : public DynamicStorage<Codec3Axis4>
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdStaticTree::DynamicStorage4)
    };
    struct DynamicStorage5 : public DynamicStorage<Codec3Axis5>
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdStaticTree::DynamicStorage5)
    };
    struct DynamicStorage6 : public DynamicStorage<Codec3Axis6>
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdStaticTree::DynamicStorage6)
    };
    struct DynamicStorage32 : public DynamicStorage<CodecRaw>
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdStaticTree::DynamicStorage32)
    };

    static_assert(sizeof(DynamicStorage4) == 16 && sizeof(DynamicStorage5) == 16 && sizeof(DynamicStorage6) == 16 &&
                      sizeof(DynamicStorage32) == 16,
                  "one node array (64-bit)");

    template <typename STORAGE> struct Tree : public STORAGE
    {
        Tree() { m_domain.setEmpty(); }

        /// No nodes and the empty domain.
        void clear()
        {
            this->m_nodes.clear();
            m_domain.setEmpty();
        }

        /// Rebuilds this tree from a dynamic tree: a compact pre-order copy
        /// quantised top-down, each child coded against its parent's decoded
        /// box; the domain becomes the source's root box. Leaf data or a
        /// second-child offset that the node cannot hold, or exhausted memory,
        /// fail the conversion (reported for the limits) and leave an empty
        /// tree: a truncated link would send every walk astray.
        zvResult convertFromDynamicTree(const zvcdDynamicTree::DefaultTree48Storage& source);

        /// Box = domain, index 0, the first record; the tree must have nodes.
        void getRoot(NodeView& viewOut) const
        {
            viewOut.m_aabb = m_domain;
            viewOut.m_node = &this->getNode(0);
            viewOut.m_index = 0;
        }

        zvAabb m_domain;
    };

    /// Both children of an internal node, decoded from the parent view's box
    /// with one shared extent computation. Output boxes aliasing the parent's
    /// are reported and still decoded correctly.
    template <typename NODE> void getChildren(const NodeView& parent, NodeView& firstOut, NodeView& secondOut);

    struct DefaultTreeStorage4 : public Tree<DynamicStorage4>
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdStaticTree::DefaultTreeStorage4)
    };
    struct DefaultTreeStorage5 : public Tree<DynamicStorage5>
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdStaticTree::DefaultTreeStorage5)
    };
    struct DefaultTreeStorage32 : public Tree<DynamicStorage32>
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdStaticTree::DefaultTreeStorage32)
    };

    struct DefaultTreeStorage6 : public Tree<DynamicStorage6>
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdStaticTree::DefaultTreeStorage6)
    };

    static_assert(sizeof(DefaultTreeStorage4) == 48 && sizeof(DefaultTreeStorage5) == 48 &&
                      sizeof(DefaultTreeStorage6) == 48 && sizeof(DefaultTreeStorage32) == 48,
                  "node array, padding, domain (64-bit)");
} // namespace zvcdStaticTree

#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeStorages.inl>
