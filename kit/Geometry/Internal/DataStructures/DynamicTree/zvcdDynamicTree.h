#pragma once

// Records of the dynamic AABB tree: the 48-byte node, the node view handed to
// collectors, the insertion metric and the flags of the SAH rebuild.

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Geometry/Internal/DataStructures/zvcdTreeNodeView.h>

#include <cstring>

namespace zvcdDynamicTree
{
    /// One node, stored unchanged in files. Links are node indices; 0 is no node.
    /// Internal: both children set. Leaf: children[0] = 0, children[1] = leaf data.
    /// Free: the first word (the bits of min x) links to the next free node.
    struct CodecRawUint
    {
        zvAabb m_aabb;
        zvUint32 m_parent;
        zvUint32 m_children[2];
        zvUint32 m_padding;

        ZV_FORCE_INLINE bool isLeaf() const { return m_children[0] == 0; }
        ZV_FORCE_INLINE bool isInternal() const { return m_children[0] != 0; }
        ZV_FORCE_INLINE zvUint32 getLeafData() const { return m_children[1]; }

        // The free link is moved as an integer: as a float it is a denormal
        // that flush-to-zero arithmetic would wipe.
        ZV_FORCE_INLINE zvUint32 getNextFree() const
        {
            zvUint32 v;
            std::memcpy(&v, &m_aabb, sizeof(v));
            return v;
        }
        ZV_FORCE_INLINE void setNextFree(zvUint32 v) { std::memcpy(&m_aabb, &v, sizeof(v)); }
    };
    static_assert(sizeof(CodecRawUint) == 48 && alignof(CodecRawUint) == 16, "48-byte node record");

    /// A node of a dynamic tree as collectors see it.
    struct NodeView : public zvcdTreeNodeView
    {
        ZV_FORCE_INLINE const CodecRawUint* getNode() const { return static_cast<const CodecRawUint*>(m_node); }
    };

    /// The views of the two children of an internal node.
    struct NodeViewPair
    {
        NodeView m_first;
        NodeView m_second;
    };

    /// Insertion cost of the greedy descent: extents of the candidate grown by
    /// the leaf, times the squared distance of the doubled centres.
    class AnisotropicMetric
    {
    public:
        /// The leaf box reduced to what the cost needs: c = min + max, e = max - min.
        struct MetricData
        {
            zvVector4f m_center2;
            zvVector4f m_extent;
        };

        static ZV_FORCE_INLINE void getMetricData(const zvAabb& leaf, MetricData& out)
        {
            out.m_center2.setAdd(leaf.m_min, leaf.m_max);
            out.m_extent.setSub(leaf.m_max, leaf.m_min);
        }

        static ZV_FORCE_INLINE zvSimdReal cost(const zvAabb& b, const MetricData& leaf)
        {
            zvVector4f ext;
            ext.setSub(b.m_max, b.m_min);
            ext.add(leaf.m_extent);
            zvVector4f d;
            d.setAdd(b.m_min, b.m_max);
            d.sub(leaf.m_center2);
            return ext.horizontalAdd<3>() * d.lengthSquared<3>();
        }

        /// 1 when child 0 costs more than child 1; ties and unordered costs pick 0.
        static ZV_FORCE_INLINE int selectChild(const zvAabb& child0, const zvAabb& child1, const MetricData& leaf)
        {
            return cost(child0, leaf).isGreater(cost(child1, leaf)) ? 1 : 0;
        }
    };

    enum RebuildSAH_Flags
    {
        /// Run the rotation and child-ordering passes.
        RSAH_FLAG_MINIMIZE = 1,
        /// Compact the node array after a successful rebuild.
        RSAH_FLAG_COMPACT = 2,
        RSAH_FLAG_DEFAULT = 3
    };
} // namespace zvcdDynamicTree
