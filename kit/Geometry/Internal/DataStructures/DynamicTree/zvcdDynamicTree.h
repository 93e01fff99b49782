#pragma once

// Records of the dynamic AABB tree: the node records (codecs), the node view
// handed to collectors, the insertion metrics and the flags of the SAH
// rebuild. The 48-byte node with 32-bit links (CodecRawUint) and the 32-byte
// node with 16-bit links (Codec32) have operations; the other codecs and the
// other metrics are stored records only.

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Aabb/zvAabb16.h>
#include <Common/Base/Math/Aabb/zvAabbHalf.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <Geometry/Internal/DataStructures/zvcdTreeNodeView.h>

#include <cstring>

namespace zvcdDynamicTree
{
    /// A node with a full box and links of type T. Links are node indices; 0 is no node.
    /// Internal: both children set. Leaf: children[0] = 0, children[1] = leaf data.
    /// Free: the first word (the bits of min x) links to the next free node.
    template <typename T> struct CodecRaw
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::CodecRaw<T>)

        /// Type of the links, the free-list head and the root of storages over this node.
        typedef T Index;

        zvAabb m_aabb;
        T m_parent;
        T m_children[2];

        /// Node slots an array of these nodes may hold (the array's own limit).
        static constexpr int MAX_SLOTS = 0x3FFFFFFF;

        ZV_FORCE_INLINE bool isLeaf() const { return m_children[0] == 0; }
        ZV_FORCE_INLINE bool isInternal() const { return m_children[0] != 0; }
        ZV_FORCE_INLINE T getLeafData() const { return m_children[1]; }

        // The accessors the shared storage operations use; the 32-byte node
        // has the same set over its packed lanes.
        ZV_FORCE_INLINE T getParent() const { return m_parent; }
        ZV_FORCE_INLINE void setParent(zvUint32 p) { m_parent = T(p); }
        ZV_FORCE_INLINE T getChild(int i) const { return m_children[i]; }
        ZV_FORCE_INLINE void setChild(int i, zvUint32 c) { m_children[i] = T(c); }
        ZV_FORCE_INLINE void setChildren(zvUint32 c0, zvUint32 c1)
        {
            m_children[0] = T(c0);
            m_children[1] = T(c1);
        }
        ZV_FORCE_INLINE const zvAabb& getAabb() const { return m_aabb; }
        ZV_FORCE_INLINE void setAabb(const zvAabb& b) { m_aabb = b; }
        ZV_FORCE_INLINE void includeAabb(const zvAabb& b) { m_aabb.includeAabb(b); }
        ZV_FORCE_INLINE void setUnion(const zvAabb& a, const zvAabb& b) { m_aabb.setUnion(a, b); }

        // The free link is moved as an integer: as a float it is a denormal
        // that flush-to-zero arithmetic would wipe.
        ZV_FORCE_INLINE T getNextFree() const
        {
            T v;
            std::memcpy(&v, &m_aabb, sizeof(v));
            return v;
        }
        ZV_FORCE_INLINE void setNextFree(T v) { std::memcpy(&m_aabb, &v, sizeof(v)); }
    };

    /// The node of every dynamic AABB tree, stored unchanged in files
    /// (32-bit links, 4 bytes of padding to the 16-byte alignment).
    struct CodecRawUint : public CodecRaw<zvUint32>
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::CodecRawUint)
    };
    static_assert(sizeof(CodecRawUint) == 48 && alignof(CodecRawUint) == 16, "48-byte node record");

    /// The node with pointer-sized links: 64 bytes here, links of 8 bytes.
    struct CodecRawUlong : public CodecRaw<unsigned long>
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::CodecRawUlong)
    };
    static_assert(sizeof(unsigned long) == sizeof(void*), "ulong is pointer-sized");
    static_assert(sizeof(CodecRawUlong) == 64 && alignof(CodecRawUlong) == 16, "box and three 8-byte links");

    /// A full box whose w lanes carry the links: min.w the parent as the float
    /// of bits 0x3F000000 | index (a finite float, so the box stays valid),
    /// bytes 28-29 and 30-31 the two 16-bit children. A free node links to the
    /// next in bytes 0-1. Boxes are written on x, y and z only, so no refit or
    /// edit ever touches a link; they are read with max.w cleared.
    struct Codec32
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::Codec32)
        typedef zvUint16 Index;

        /// 16-bit links: index 0xFFFF is the last slot.
        static constexpr int MAX_SLOTS = 0xFFFF;
        static constexpr zvUint32 PARENT_TAG = 0x3F000000u;

        zvAabb m_aabb;

        ZV_FORCE_INLINE zvUint16 getParent() const { return getHalf(12); }
        ZV_FORCE_INLINE void setParent(zvUint32 p)
        {
            const zvUint32 w = PARENT_TAG | (p & 0xFFFFu);
            std::memcpy(reinterpret_cast<char*>(this) + 12, &w, sizeof(w));
        }
        ZV_FORCE_INLINE zvUint16 getChild(int i) const { return getHalf(28 + 2 * i); }
        ZV_FORCE_INLINE void setChild(int i, zvUint32 c) { setHalf(28 + 2 * i, c); }
        ZV_FORCE_INLINE void setChildren(zvUint32 c0, zvUint32 c1)
        {
            const zvUint32 w = (c0 & 0xFFFFu) | (c1 << 16);
            std::memcpy(reinterpret_cast<char*>(this) + 28, &w, sizeof(w));
        }
        ZV_FORCE_INLINE bool isLeaf() const { return getChild(0) == 0; }
        ZV_FORCE_INLINE bool isInternal() const { return getChild(0) != 0; }
        ZV_FORCE_INLINE zvUint16 getLeafData() const { return getChild(1); }
        // Moved as an integer: as a float the link is a denormal that
        // flush-to-zero arithmetic would wipe.
        ZV_FORCE_INLINE zvUint16 getNextFree() const { return getHalf(0); }
        ZV_FORCE_INLINE void setNextFree(zvUint32 v) { setHalf(0, v); }

        /// min as stored, max with w cleared.
        ZV_FORCE_INLINE zvAabb getAabb() const
        {
            zvAabb b;
            b.m_min = m_aabb.m_min;
            b.m_max.m_quad = _mm_and_ps(m_aabb.m_max.m_quad, xyzMask());
            return b;
        }
        /// Writes x, y and z; the link lanes stay.
        ZV_FORCE_INLINE void setAabb(const zvAabb& b) { setXyz(b.m_min.m_quad, b.m_max.m_quad); }
        ZV_FORCE_INLINE void includeAabb(const zvAabb& b)
        {
            setXyz(_mm_min_ps(m_aabb.m_min.m_quad, b.m_min.m_quad), _mm_max_ps(m_aabb.m_max.m_quad, b.m_max.m_quad));
        }
        ZV_FORCE_INLINE void setUnion(const zvAabb& a, const zvAabb& b)
        {
            setXyz(_mm_min_ps(a.m_min.m_quad, b.m_min.m_quad), _mm_max_ps(a.m_max.m_quad, b.m_max.m_quad));
        }

    private:
        static ZV_FORCE_INLINE __m128 xyzMask() { return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)); }
        ZV_FORCE_INLINE zvUint16 getHalf(int byteOffset) const
        {
            zvUint16 v;
            std::memcpy(&v, reinterpret_cast<const char*>(this) + byteOffset, sizeof(v));
            return v;
        }
        ZV_FORCE_INLINE void setHalf(int byteOffset, zvUint32 v)
        {
            const zvUint16 h = zvUint16(v);
            std::memcpy(reinterpret_cast<char*>(this) + byteOffset, &h, sizeof(h));
        }
        ZV_FORCE_INLINE void setXyz(__m128 mn, __m128 mx)
        {
            const __m128 m = xyzMask();
            m_aabb.m_min.m_quad = _mm_or_ps(_mm_and_ps(m, mn), _mm_andnot_ps(m, m_aabb.m_min.m_quad));
            m_aabb.m_max.m_quad = _mm_or_ps(_mm_and_ps(m, mx), _mm_andnot_ps(m, m_aabb.m_max.m_quad));
        }
    };
    static_assert(sizeof(Codec32) == 32, "32-byte node record");

    /// A box in 16-bit integer coordinates with 32-bit links.
    struct CodecInt16
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::CodecInt16)
        typedef zvUint32 Index;

        struct IntAabb : public zvAabb16
        {
        };

        IntAabb m_aabb;
        zvUint32 m_parent;
        zvUint32 m_children[2];
        zvUint32 m_pad;
    };
    static_assert(sizeof(CodecInt16::IntAabb) == 16 && sizeof(CodecInt16) == 32, "32-byte node record");

// The stored record is 18 bytes: the half-precision box loses its 16-byte
// alignment inside it, which is what the file layout asks for.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpacked-not-aligned"
#endif
#pragma pack(push, 1)
    /// A half-precision box and a 16-bit parent link.
    struct Codec18
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::Codec18)

        zvAabbHalf m_aabb;
        zvUint16 m_parent;
    };
#pragma pack(pop)
#pragma GCC diagnostic pop
    static_assert(sizeof(Codec18) == 18, "18-byte node record");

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
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::AnisotropicMetric)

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

    /// Stored metric records without data or operations.
    class BalanceMetric
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::BalanceMetric)
    };
    class CentroidMetric
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdDynamicTree::CentroidMetric)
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
