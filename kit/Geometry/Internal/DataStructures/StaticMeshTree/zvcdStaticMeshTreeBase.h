#pragma once

// Stored form of a compressed triangle mesh: a 5-byte-node static tree whose
// leaves are sections, each section a 4-byte-node static tree of its own
// whose leaves are primitives (triangles or quads). The records are laid out
// as they are in files.
//
// Layout (64-bit): base tree 0 (nodes 0, domain 16), numPrimitiveKeys 48,
// bitsPerKey 52, maxKeyValue 56, sections 64, primitives 80,
// sharedVerticesIndex 96; 112 bytes.

#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeStorages.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/Array/zvFixedInplaceArray.h>

class zvcdStaticMeshTreeBase : public zvcdStaticTree::Tree<zvcdStaticTree::DynamicStorage5>
{
public:
    enum CompressionMode
    {
        CM_GLOBAL = 0,
        CM_LOCAL_4 = 1,
        CM_LOCAL_2 = 2,
        CM_AUTO = 3
    };

    /// Keys and the mask address at most this many primitives per section.
    static constexpr int MAX_PRIMITIVES_PER_SECTION = 128;

    struct Primitive
    {
        enum Type
        {
            INVALID = 0,
            TRIANGLE = 1,
            QUAD = 2,
            CUSTOM = 3,
            NUM_TYPES = 4
        };

        static Type getType(zvUint8 a, zvUint8 b, zvUint8 c, zvUint8 d);
        ZV_FORCE_INLINE Type getType() const { return getType(m_indices[0], m_indices[1], m_indices[2], m_indices[3]); }
        /// Triangles (and so keys beyond the first) of a type: 0, 1, 2, 0.
        static ZV_FORCE_INLINE int getNumTriangles(Type t) { return int((0x0210u >> (4 * (int(t) & 3))) & 0xF); }

        zvUint8 m_indices[4];
    };

    /// A run of count primitives from index that share one value.
    template <typename T> struct PrimitiveDataRunBase
    {
        ZV_FORCE_INLINE int getIndex() const { return m_index; }
        ZV_FORCE_INLINE int getCount() const { return m_count; }
        /// Values that do not fit 8 bits are reported and stored truncated.
        void setIndex(int index)
        {
            ZV_ASSERT(0x5D3B88CE, index >= 0 && index <= 0xFF, "Index out-of-range");
            m_index = zvUint8(index);
        }
        void setCount(int count)
        {
            ZV_ASSERT(0x84FECDC3, count >= 0 && count <= 0xFF, "Count out-of-range");
            m_count = zvUint8(count);
        }

        T m_value;
        zvUint8 m_index;
        zvUint8 m_count;
    };

    /// (first index << 8) | count, count in the low byte.
    struct SectionRange
    {
        ZV_FORCE_INLINE int getFirst() const { return int(m_data >> 8); }
        ZV_FORCE_INLINE int getCount() const { return int(m_data & 0xFF); }
        ZV_FORCE_INLINE void set(zvUint32 first, zvUint32 count) { m_data = (first << 8) | (count & 0xFF); }
        ZV_FORCE_INLINE zvUint32 getOffset() const { return m_data >> 8; }
        /// Each setter keeps the other field's bits.
        ZV_FORCE_INLINE void setOffset(zvUint32 offset) { m_data = (offset << 8) | (m_data & 0xFF); }
        ZV_FORCE_INLINE void setCount(zvUint32 count) { m_data = (m_data & 0xFFFFFF00u) | (count & 0xFF); }

        zvUint32 m_data;
    };

    struct Section : public zvcdStaticTree::Tree<zvcdStaticTree::DynamicStorage4>
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdStaticMeshTreeBase::Section)

        struct SharedVertices : public SectionRange
        {
        };
        struct Primitives : public SectionRange
        {
        };
        struct DataRuns : public SectionRange
        {
        };

        enum Flags
        {
            SF_REQUIRE_TREE = 1
        };

        zvReal m_codecParms[6];
        zvUint32 m_firstPackedVertex;
        SharedVertices m_sharedVertices;
        Primitives m_primitives;
        DataRuns m_dataRuns;
        zvUint8 m_numPackedVertices;
        zvUint8 m_numSharedIndices;
        /// Node of this section's leaf in the base tree.
        zvUint16 m_leafIndex;
        zvUint8 m_page;
        zvUint8 m_flags;
        zvUint8 m_layerData;
        zvUint8 m_unusedData;
    };

    struct ExpandedPrimitiveKey
    {
        explicit ExpandedPrimitiveKey(zvUint32 key)
            : m_section(key >> 8), m_primitive((key >> 1) & 0x7F), m_triangle(key & 1)
        {
        }
        /// The signed form: a negative section names no primitive.
        ExpandedPrimitiveKey(int section, int primitive, int triangle)
            : m_section(zvUint32(section)), m_primitive(zvUint32(primitive)), m_triangle(zvUint32(triangle))
        {
        }

        /// ((section << 7 | primitive) << 1) | triangle, or 0xFFFFFFFF for a negative section.
        ZV_FORCE_INLINE zvUint32 getKey() const
        {
            if (zvInt32(m_section) < 0)
            {
                return 0xFFFFFFFFu;
            }
            return (((m_section << 7) | m_primitive) << 1) | m_triangle;
        }

        zvUint32 m_section;
        zvUint32 m_primitive;
        zvUint32 m_triangle;
    };

    /// Decoding of quantised words: position = integer fields * m_scale + m_offset, lane by lane.
    struct CodecParameters
    {
        zvVector4f m_offset;
        zvVector4f m_scale;
    };

    /// Bytes of a finished tree by use.
    struct MemoryStatistics
    {
        int m_collision;
        int m_geometry;
        int m_data;
        int m_total;
    };

    /// Bit length of maxKeyValue + 1: 1 for 0, 2 for 1, 9 for 255.
    static ZV_FORCE_INLINE int getBitsPerKey(zvUint32 maxKeyValue)
    {
        int bits = 0;
        for (zvUint64 v = zvUint64(maxKeyValue) + 1; v != 0; v >>= 1)
        {
            ++bits;
        }
        return bits;
    }

    static ZV_FORCE_INLINE zvUint32 makeKey(zvUint32 section, zvUint32 primitive, zvUint32 triangle)
    {
        return (section << 8) | (primitive << 1) | triangle;
    }

    /// Primitive key in bits 0-29, edge index (0-2) in bits 30-31.
    struct Edge
    {
        Edge() : m_value(0xFFFFFFFFu) {}
        explicit Edge(zvUint32 value) : m_value(value) {}
        Edge(zvUint32 key, int index) { set(key, index); }

        ZV_FORCE_INLINE void set(zvUint32 key, int index) { m_value = (key & 0x3FFFFFFF) | (zvUint32(index) << 30); }
        ZV_FORCE_INLINE bool isValid() const { return (m_value & 0xC0000000u) != 0xC0000000u; }
        ZV_FORCE_INLINE zvUint32 getKey() const { return m_value & 0x3FFFFFFF; }
        ZV_FORCE_INLINE int getIndex() const { return int(m_value >> 30); }
        ZV_FORCE_INLINE zvUint32 getSection() const { return m_value >> 8; }

        zvUint32 m_value;
    };

    /// Neighbour links across the edges of every primitive.
    struct Connectivity
    {
        struct SectionHeader
        {
            /// Byte offset of the section's link records in m_localLinks.
            zvUint32 m_baseLocal;
            /// (first global link of the section, in words) << 1, | 1 when all links are global.
            zvUint32 m_baseGlobal;
        };

        /// The edge across e, or an invalid edge (-1).
        Edge getNeighbour(Edge e) const;
        /// 1 or 2 from the primitive's local record; 0 for a key that names no record.
        int getNumTriangles(zvUint32 key) const;
        int getFootprint() const;
        void clear();

        zvArray<SectionHeader> m_headers;
        zvArray<zvUint8> m_localLinks;
        zvArray<zvUint32> m_globalLinks;

    private:
        const zvUint8* getLocalRecord(zvUint32 section, zvUint32 primitive) const;
        bool readGlobal(zvUint32 index, zvUint32& out) const;
    };

    // Build records

    /// What a build is asked to do; the constructor gives the defaults.
    struct BuildConfig
    {
        BuildConfig();

        /// Set: the best of several SAH rebuilds; clear: one SAH rebuild.
        zvUint8 m_rebuildBestOf;
        /// A section whose runs already occur earlier points at them.
        zvUint8 m_shareDataRuns;
        /// Pair triangles only when the fourth vertex is not below the first triangle.
        zvUint8 m_checkQuadPlanarity;
        /// Pair only a triangle's edge 2 with the other's edge 0, the edge-2 triangle first.
        zvUint8 m_keepTriangleOrder;
        /// A vertex whose fourth lane has bit 0 set is always stored shared.
        zvUint8 m_useVertexSharingFlags;
        /// Above 0: balance the primitive tree to this height difference.
        int m_maxBalanceDelta;
        /// 0 share when needed, 1 share every vertex, 2 store welded vertex indices (no quantisation).
        int m_vertexSharing;
        /// After the build: 1 mark degenerate triangles invalid, 2 drop them and build again.
        int m_degenerateHandling;
        /// Bit 0 progress reports, bit 1 statistics.
        int m_flags;
        zvUint8 m_weldVertices;
        zvReal m_weldTolerance;
        /// Every leaf box is grown by this.
        zvReal m_convexRadius;
        /// Negative: input triangles are not checked.
        zvReal m_degenerateTolerance;
        /// Largest distance of a packed vertex from its decoded position; 3.40282e38 or more is no limit.
        zvReal m_maxCompressionError;
    };

    /// Where every input triangle and convex piece ended up (0xFFFFFFFF: nowhere).
    struct BuildMapping
    {
        zvArray<zvUint32> m_triangleIndexToKey;
        zvArray<zvUint32> m_customIndexToKey;
        /// How far a paired triangle's corners turned inside its quad; 0 for the others.
        zvArray<zvUint8> m_triangleVertexRotations;
    };

    /// One convex piece as the build stores it.
    struct BuildCustomInfos
    {
        BuildCustomInfos();

        /// Bounds, convex radius included.
        zvAabb m_aabb;
        int m_numVertices;
        /// A custom primitive kind.
        int m_type;
        zvUint8 m_key;
        /// Packed radii, in the order pushed.
        zvFixedInplaceArray<zvUint16, 3> m_tags;
        zvReal m_maxCompressionError;
        /// A CompressionMode.
        int m_compression;
    };

    /// Counters of one build call: custom vertex bytes and vertices per mode (global, local 4, local 2), tags.
    struct BuildStatistics
    {
        int m_bytes[3];
        int m_vertices[3];
        int m_tags;
    };

    /// A subtree of the primitive tree tried as one section.
    struct SectionCandidate
    {
        SectionCandidate() : m_node(0), m_layerData(0), m_numPrimitives(0), m_numVertices(-1) {}

        int m_node;
        int m_layerData;
        int m_numPrimitives;
        /// Distinct vertex slots, -1 until counted.
        int m_numVertices;
    };

    /// Two triangles sharing an edge: per triangle, its index in bits 0-29 and the shared edge in bits 30-31.
    struct QuadEdges
    {
        ZV_FORCE_INLINE int getTriangle(int i) const { return int(m_edges[i] & 0x3FFFFFFF); }
        ZV_FORCE_INLINE int getEdge(int i) const { return int(m_edges[i] >> 30); }

        zvUint32 m_edges[2];
    };

    /// The sign, exponent and seven leading mantissa bits of radius * 1.00390625.
    static zvUint16 packRadiusTag(zvReal radius);

    ZV_DECLARE_CLASS_ALLOCATOR(zvcdStaticMeshTreeBase)

    zvcdStaticMeshTreeBase();
    ~zvcdStaticMeshTreeBase();

    zvcdStaticMeshTreeBase(const zvcdStaticMeshTreeBase&) = delete;
    zvcdStaticMeshTreeBase& operator=(const zvcdStaticMeshTreeBase&) = delete;

    /// A section's primitive count, reported and limited to 128 when the
    /// stored count exceeds what keys address.
    static int getNumPrimitivesInSection(const Section& s);

    /// The primitive a key names, or null when its section or index lies
    /// outside the arrays.
    const Primitive* getPrimitive(zvUint32 key) const;

    // Primitive mask: words 8s..8s+7 hold two bits per primitive of section s,
    // then one bit per base-tree node. Out-of-range keys and sections read
    // as "not set" and are never written.
    void setPrimitiveMaskBit(zvArray<zvUint32>& mask, zvUint32 key, bool on) const;
    bool isPrimitiveMaskBitSet(const zvArray<zvUint32>& mask, zvUint32 key) const;
    void setSectionMask(zvArray<zvUint32>& mask, int section, bool on) const;
    static bool sectionHasAnyMaskBit(const zvArray<zvUint32>& mask, int section);
    /// Resizes and fills the mask with every primitive on and the node bits
    /// that follow; returns the root's bit (0 for a tree without nodes).
    zvUint32 buildPrimitiveMask(zvArray<zvUint32>& mask) const;

    int m_numPrimitiveKeys;
    int m_bitsPerKey;
    zvUint32 m_maxKeyValue;
    zvArray<Section> m_sections;
    zvArray<Primitive> m_primitives;
    zvArray<zvUint16> m_sharedVerticesIndex;

private:
    /// The mask bits of key within its pair, or 0.
    zvUint32 getKeyBits(zvUint32 key) const;
    zvUint32 propagateNodeBits(zvArray<zvUint32>& mask, const zvcdStaticTree::NodeView& node) const;
};

/// The data run the mesh shapes store per section.
struct zvcdStaticMeshTreeDefaultDataRun : public zvcdStaticMeshTreeBase::PrimitiveDataRunBase<zvUint16>
{
};

static_assert(sizeof(zvcdStaticMeshTreeBase::Primitive) == 4, "stored record");
static_assert(sizeof(zvcdStaticMeshTreeDefaultDataRun) == 4, "stored record");
static_assert(sizeof(zvcdStaticMeshTreeBase::SectionRange) == 4, "stored record");
static_assert(sizeof(zvcdStaticMeshTreeBase::Section) == 96, "4-byte tree 48, then 48 bytes of section data");
static_assert(sizeof(zvcdStaticMeshTreeBase) == 112, "arrays at 64, 80, 96 (64-bit)");
static_assert(sizeof(zvcdStaticMeshTreeBase::Connectivity::SectionHeader) == 8, "stored record");

// Class records, type infos and loaded-object functions of the 4-byte mesh
// records. Their names are the flattened names stored in files.
class zvClass;
class zvTypeInfo;

extern const zvClass zvcdStaticMeshTreeBasePrimitiveClass;
extern const zvClass zvcdStaticMeshTreeBaseSectionSharedVerticesClass;
extern const zvClass zvcdStaticMeshTreeBaseSectionPrimitivesClass;
extern const zvClass zvcdStaticMeshTreeBaseSectionDataRunsClass;
extern const zvTypeInfo zvcdStaticMeshTreeBasePrimitiveTypeInfo;
extern const zvTypeInfo zvcdStaticMeshTreeBaseSectionSharedVerticesTypeInfo;
extern const zvTypeInfo zvcdStaticMeshTreeBaseSectionPrimitivesTypeInfo;
extern const zvTypeInfo zvcdStaticMeshTreeBaseSectionDataRunsTypeInfo;

const zvClass* zvcdStaticMeshTreeBasePrimitive_staticClass();
const zvClass* zvcdStaticMeshTreeBaseSectionSharedVertices_staticClass();
const zvClass* zvcdStaticMeshTreeBaseSectionPrimitives_staticClass();
const zvClass* zvcdStaticMeshTreeBaseSectionDataRuns_staticClass();

/// Cleans up a section in place: frees its node array when owned, never the object.
void zvcdStaticMeshTreeBaseSection_cleanup(void* object);
/// Runs the destructor in place (owned arrays only), never frees the object.
void zvcdStaticMeshTreeBase_cleanup(void* object);
