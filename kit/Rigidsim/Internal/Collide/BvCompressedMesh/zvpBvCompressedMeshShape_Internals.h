#pragma once

// Helpers of the compressed mesh shape: on the construction side the
// per-primitive word, the palette builders and their map key; on the query
// side the section-decoding record every query context starts with, the
// contexts of the shape's queries and the two-level tree walks.

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdRay.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdTreeQueriesStacks.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape.h>

class zvGeometry;
class zvpRayHitCollector;
class zvpAabbCastCollector;
class zvpCdBody;
struct zvpShapeRayCastInput;

/// Decodes the primitives of one section at a time. Made for a tree with no section selected;
/// selecting a section that is selected already does nothing.
struct zvpBvCompressedMeshShapeBaseQuery
{
    /// For the walks that hand out keys only: the shared vertices' parameters, which those never read, are
    /// left to the first selectSection.
    enum KeysOnly
    {
        KEYS_ONLY
    };

    explicit zvpBvCompressedMeshShapeBaseQuery(const zvpBvCompressedMeshShapeTree* tree);
    zvpBvCompressedMeshShapeBaseQuery(const zvpBvCompressedMeshShapeTree* tree, KeysOnly);

    /// Reports an index outside the sections and keeps the selection.
    void selectSection(int index);
    /// Only what the key walks read, for an index in range: the section, its primitives and its index. The
    /// vertex decoding is left as it was; a later selectSection sets it up.
    ZV_FORCE_INLINE void selectSectionPrimitives(int index)
    {
        const zvcdStaticMeshTreeBase::Section& s = m_tree->m_sections[index];
        m_section = &s;
        m_primitives = m_tree->m_primitives.begin() + s.m_primitives.getFirst();
        m_sectionIndex = index;
        m_sectionIndexCheck = -1;
    }

    ZV_FORCE_INLINE const zvcdStaticMeshTreeBase::Primitive& getPrimitive(int p) const { return m_primitives[p]; }
    /// Vertex slot v of the selected section.
    ZV_FORCE_INLINE zvVector4f decodeVertex(int v) const
    {
        if (v < m_numPackedVertices)
        {
            return zvcdStaticMeshTreeCodec::decode(zvcdStaticMeshTreeCodec::unpack32(m_packedVertices[v]),
                                                   m_sectionOffset, m_sectionScale);
        }
        return zvcdStaticMeshTreeCodec::decode(
            zvcdStaticMeshTreeCodec::unpack64(m_sharedVertexPage[m_sharedIndices[v - m_numPackedVertices]]),
            m_globalOffset, m_globalScale);
    }
    /// The four slots of a triangle or quad.
    ZV_FORCE_INLINE void decodeVertices(const zvcdStaticMeshTreeBase::Primitive& p, zvVector4f* out) const
    {
        for (int k = 0; k < 4; ++k)
        {
            out[k] = decodeVertex(p.m_indices[k]);
        }
    }
    /// The value of the run covering primitive p; 0 (reported) when no run does.
    zvUint32 getDataValue(int p) const;
    /// The custom record of primitive p: header, vertex block offset, tags.
    ZV_FORCE_INLINE const zvUint16* getCustomRecord(int p) const
    {
        return m_sharedIndices + (m_primitives[p].m_indices[0] - m_numPackedVertices);
    }
    /// Tag `tag` of custom primitive p; false after "Invalid tag index" when the record lacks it.
    bool getCustomTag(int p, int tag, zvReal& valueOut) const;
    /// Writes min(n, maxCount) of the primitive's n stored vertices (a box's 4 corners, not 8),
    /// quantised in box for the local methods; 0 after a report for method 3.
    int getCustomPrimitiveVertices(int p, const zvAabb& box, zvVector4f* out, int maxCount) const;

    zvVector4f m_globalOffset;
    zvVector4f m_globalScale;
    zvVector4f m_sectionOffset;
    zvVector4f m_sectionScale;
    const zvpBvCompressedMeshShapeTree* m_tree;
    const zvcdStaticMeshTreeBase::Section* m_section;
    const zvcdStaticMeshTreeBase::Primitive* m_primitives;
    const zvUint32* m_packedVertices;
    const zvUint64* m_sharedVertexPage;
    /// The section's first index entry; slot v >= the packed count reads entry v - count.
    const zvUint16* m_sharedIndices;
    const zvpBvCompressedMeshShapeTreeDataRun* m_dataRuns;
    int m_numPackedVertices;
    int m_sectionIndex;
    int m_sectionIndexCheck;
    /// False until m_globalOffset and m_globalScale are made.
    bool m_haveSharedParameters;
};

class zvpBvCompressedMeshShape_Internals : public zvpBvCompressedMeshShape
{
public:
    /// Bits 0-7 filter info, 8-15 user data, 16-31 welding information of a triangle.
    struct PrimitiveData
    {
        ZV_FORCE_INLINE zvUint32 getCollisionFilterInfo() const { return m_data & 0xFF; }
        ZV_FORCE_INLINE zvUint32 getUserData() const { return (m_data >> 8) & 0xFF; }
        ZV_FORCE_INLINE zvUint32 getWeldingInfo() const { return m_data >> 16; }
        /// Each setter keeps the other fields; the byte setters keep only the low 8 bits of their argument.
        ZV_FORCE_INLINE void setCollisionFilterInfo(zvUint32 v) { m_data = (m_data & ~0xFFu) | (v & 0xFF); }
        ZV_FORCE_INLINE void setUserData(zvUint32 v) { m_data = (m_data & ~0xFF00u) | ((v & 0xFF) << 8); }
        ZV_FORCE_INLINE void setWeldingInfo(zvUint16 v) { m_data = (m_data & 0xFFFFu) | (zvUint32(v) << 16); }

        zvUint32 m_data;
    };

    /// A palette map key: any 32-bit value, 0xFFFFFFFF included; only the flag marks an empty slot.
    struct MapKey32
    {
        MapKey32() : m_value(0), m_isValid(false) {}
        explicit MapKey32(zvUint32 value) : m_value(value), m_isValid(true) {}

        zvUint32 m_value;
        bool m_isValid;
    };

    struct MapOperationsMapKey32
    {
        static ZV_FORCE_INLINE MapKey32 getEmptyKey() { return MapKey32(); }
        static ZV_FORCE_INLINE bool isValid(const MapKey32& key) { return key.m_isValid; }
        /// On the value itself, not shifted as pointer keys are.
        static ZV_FORCE_INLINE zvUint32 hash(const MapKey32& key, zvUint32 mod)
        {
            return (key.m_value * 0x9E3779B1u) & mod;
        }
        static ZV_FORCE_INLINE bool equal(const MapKey32& a, const MapKey32& b)
        {
            return a.m_isValid == b.m_isValid && a.m_value == b.m_value;
        }
    };
    typedef zvMap<MapKey32, int, MapOperationsMapKey32> PaletteMap;

    /// Id of the once-per-process warning of a full palette.
    static constexpr zvUint32 ID_TOO_MANY_VALUES = 0x66B76B3D;

    /// Distinct values in order of first appearance go to palette (at most 2^bitsPerIndex of them);
    /// indicesOut gets one index per value. When the palette is full, later new values all take the
    /// last index (warned once per process). True when every distinct value got its own entry.
    static bool buildPalette(int bitsPerIndex, const zvArray<zvUint32>& values, zvArray<int>& indicesOut,
                             zvArray<zvUint32>& palette);
    /// As buildPalette over texts: equal texts share one entry, each entry an owned copy. A null string
    /// counts as the empty text.
    static bool buildStringPalette(int bitsPerIndex, const zvArray<zvStringPtr>& values, zvArray<int>& indicesOut,
                                   zvArray<zvStringPtr>& palette);

    /// What the tree build reads: the construction information's geometry, the per-primitive words and,
    /// per convex shape, the vertices of its custom primitive, made once on the first request.
    class GeometryProvider
    {
    public:
        /// One converted convex shape.
        struct Cache
        {
            ZV_DECLARE_CLASS_ALLOCATOR(zvpBvCompressedMeshShape_Internals::GeometryProvider::Cache)

            Cache() { m_aabb.setEmpty(); }

            zvAabb m_aabb;
            zvArray<zvVector4f> m_vertices;
        };

        /// The caller's vertices and triangles, read once: the build visits each many times, and a call
        /// through the construction info per visit cost more than the rest of the visit.
        struct FlatGeometry
        {
            /// True when every corner names a vertex of the geometry; false, with m_refused set, when
            /// the heap refuses the copy.
            bool read(const zvpBvCompressedMeshShapeCinfo& cinfo);

            zvArray<zvVector4f> m_vertices;
            zvArray<int> m_indices;
            bool m_refused = false;
        };

        GeometryProvider(const zvpBvCompressedMeshShapeCinfo* cinfo, const FlatGeometry* geometry,
                         const zvArray<PrimitiveData>* primitiveData);
        /// Reads the geometry of cinfo itself; its indices must name its vertices.
        GeometryProvider(const zvpBvCompressedMeshShapeCinfo* cinfo, const zvArray<PrimitiveData>* primitiveData);
        ~GeometryProvider();

        GeometryProvider(const GeometryProvider&) = delete;
        GeometryProvider& operator=(const GeometryProvider&) = delete;

        int getNumVertices() const { return m_geometry->m_vertices.getSize(); }
        int getNumTriangles() const { return m_geometry->m_indices.getSize() / 3; }
        int getNumCustomPrimitives() const { return m_meshCInfo->getNumConvexShapes(); }
        ZV_FORCE_INLINE void getVertex(int index, zvVector4f& vertexOut) const
        {
            vertexOut = m_geometry->m_vertices[index];
        }
        ZV_FORCE_INLINE void prefetchVertex(int index) const
        {
            _mm_prefetch(reinterpret_cast<const char*>(m_geometry->m_vertices.begin() + index), _MM_HINT_T0);
        }
        ZV_FORCE_INLINE void getTriangle(int index, int indicesOut[3]) const
        {
            const int* t = m_geometry->m_indices.begin() + 3 * index;
            indicesOut[0] = t[0];
            indicesOut[1] = t[1];
            indicesOut[2] = t[2];
        }
        zvUint32 getPrimitiveData(int triangle) const { return (*m_primitiveData)[triangle].m_data; }
        ZV_FORCE_INLINE void prefetchPrimitiveData(int triangle) const
        {
            _mm_prefetch(reinterpret_cast<const char*>(m_primitiveData->begin() + triangle), _MM_HINT_T0);
        }
        zvUint32 getCustomPrimitiveData(int custom) const
        {
            return (*m_primitiveData)[getNumTriangles() + custom].m_data;
        }
        /// Fills the record of convex shape index from its converted vertices (made on the first call).
        void getCustomPrimitive(int index, zvcdStaticMeshTreeBase::BuildCustomInfos& infos);
        /// Vertex k of the converted convex shape; getCustomPrimitive must have run for index.
        void getCustomPrimitiveVertex(int index, int k, zvVector4f& vertexOut) const;

        /// Set when the heap refused a block the geometry or a converted shape needed: what was built
        /// from them is incomplete.
        bool m_refused = false;
        const zvArray<PrimitiveData>* m_primitiveData;
        const zvpBvCompressedMeshShapeCinfo* m_meshCInfo;
        const FlatGeometry* m_geometry;
        FlatGeometry m_ownGeometry;
        zvArray<Cache*> m_caches;
    };

    /// One welding word per triangle of cinfo from the triangles within 0.05 of it; false, with
    /// weldingInfoOut empty, when the heap refuses a block.
    static bool computeTriangleWeldingInfo(const zvpBvCompressedMeshShapeCinfo& cinfo,
                                           zvArray<zvUint16>& weldingInfoOut, zvUint8 windingConsistency);
    /// The same words from the copy of cinfo's geometry, which must name only its own vertices.
    static bool computeTriangleWeldingInfo(const GeometryProvider::FlatGeometry& geometry,
                                           zvArray<zvUint16>& weldingInfoOut, zvUint8 windingConsistency);

    // Query side

    typedef zvcdStaticMeshTreeBase::Section Section;
    typedef zvcdStaticMeshTreeBase::Primitive Primitive;

    typedef zvpBvCompressedMeshShapeBaseQuery BaseQuery;

    struct RayCastQuery : public BaseQuery
    {
        RayCastQuery(const zvpBvCompressedMeshShape* shape, const zvpShapeRayCastInput& input, const zvpCdBody* body,
                     zvpRayHitCollector* collector);

        /// May be null: radius 0 for boxes and hulls, no filter, no child body.
        const zvpBvCompressedMeshShape* m_meshShape;
        const zvpShapeRayCastInput* m_input;
        /// Closest-hit mode: the key and the unnormalised normal of the closest hit so far.
        zvUint32 m_hitKey;
        zvVector4f m_hitNormal;
        const zvpCdBody* m_body;
        /// Null selects closest-hit mode.
        zvpRayHitCollector* m_collector;
    };

    struct AabbOverlaps : public BaseQuery
    {
        AabbOverlaps(const zvpBvCompressedMeshShapeTree* tree, zvArray<zvpShapeKey>* keys)
            : BaseQuery(tree, KEYS_ONLY), m_keysOut(keys)
        {
        }
        zvArray<zvpShapeKey>* m_keysOut;
    };

    struct AabbOverlapsWithMaxHits : public BaseQuery
    {
        AabbOverlapsWithMaxHits(const zvpBvCompressedMeshShapeTree* tree, zvpShapeKey* keys, int maxKeys)
            : BaseQuery(tree, KEYS_ONLY), m_keysOut(keys), m_maxKeys(maxKeys), m_numKeys(0)
        {
        }
        zvpShapeKey* m_keysOut;
        int m_maxKeys;
        /// Every key found, also those past m_maxKeys.
        int m_numKeys;
    };

    struct AabbCastQuery : public BaseQuery
    {
        AabbCastQuery(const zvpBvCompressedMeshShapeTree* tree, zvpAabbCastCollector* collector)
            : BaseQuery(tree, KEYS_ONLY), m_collector(collector)
        {
        }
        zvpAabbCastCollector* m_collector;
    };

    /// An entry of the traversal stack both tree levels share: a node with its decoded box.
    struct StackEntry
    {
        zvAabb m_box;
        int m_node;
        /// One past the last node of m_node's subtree, for the walks that take whole subtrees.
        int m_end;
        /// The code bytes of m_node's children, for the overlap walks (which read them ahead).
        zvUint64 m_codes;
    };
    static_assert(sizeof(StackEntry) == 48, "the codes fill the entry's padding");
    typedef zvcdTreeQueriesStack<StackEntry> Stack;

    struct RayWalkQuery
    {
        RayCastQuery* m_context;
        zvcdRay m_ray;
        /// Scratch of the ordered walks.
        int m_childOrder;
    };

    /// A box swept from its centre m_ray.m_origin along m_ray.m_direction.
    struct AabbCastWalkQuery
    {
        AabbCastQuery* m_context;
        zvcdRay m_ray;
        zvVector4f m_halfExtents;
        int m_childOrder;
    };

    struct AabbOverlapWalkQuery
    {
        BaseQuery* m_context;
        zvAabb m_box;
    };

    // Tree entry points: they prepare the ray or the sweep, own the traversal stack and answer the final
    // maximum fraction.

    /// Closest-hit mode: a hit was found exactly when the answer is below maxFraction.
    static zvSimdReal castRay(const zvpBvCompressedMeshShapeTree& tree, const zvVector4f& from, const zvVector4f& to,
                              RayCastQuery& context, zvSimdReal maxFraction);
    static zvSimdReal castRayPrepared(const zvpBvCompressedMeshShapeTree& tree, const zvcdRay& ray,
                                      RayCastQuery& context);
    static zvSimdReal castAabb(const zvpBvCompressedMeshShapeTree& tree, const zvAabb& from, const zvVector4f& to,
                               AabbCastQuery& context, zvSimdReal maxFraction);

    // Top-tree walks on a stack the caller holds; every section reached goes to its section walk.
    static void rayCastTopTree(const zvpBvCompressedMeshShapeTree& tree, Stack& stack, RayWalkQuery& query);
    static void aabbCastTopTree(const zvpBvCompressedMeshShapeTree& tree, Stack& stack, AabbCastWalkQuery& query);
    /// Into the key buffer of an AabbOverlapsWithMaxHits context.
    static void queryAabbFixedTopTree(const zvpBvCompressedMeshShapeTree& tree, Stack& stack,
                                      AabbOverlapWalkQuery& query);
    /// Into the growable array of an AabbOverlaps context.
    static void queryAabbTopTree(const zvpBvCompressedMeshShapeTree& tree, Stack& stack, AabbOverlapWalkQuery& query);

    // Section walks on the section selected into the query's context.
    static void rayCastSection(const Section& section, Stack& stack, RayWalkQuery& query);
    static void castAabbInSection(const Section& section, Stack& stack, AabbCastWalkQuery& query);
    static void queryAabbInSectionBounded(const Section& section, Stack& stack, AabbOverlapWalkQuery& query);
    static void queryAabbInSection(const Section& section, Stack& stack, AabbOverlapWalkQuery& query);

    /// The child of custom primitive p of the selected section, in buffer; null (reported) for an unknown kind,
    /// a missing tag or too few vertices.
    static zvpShape* buildCustomChild(const zvpBvCompressedMeshShape& shape, const BaseQuery& query, int p,
                                      zvpShapeBufferStorage& buffer);

    /// The calling thread's custom-vertex scratch of 256 vectors, valid until the thread decodes again.
    static zvVector4f* getThreadVertexBuffer();

    static ZV_FORCE_INLINE zvpBvCompressedMeshShapeTree* getTree(zvpBvCompressedMeshShape* shape)
    {
        return &shape->m_tree;
    }
    static ZV_FORCE_INLINE const zvpBvCompressedMeshShapeTree* getTree(const zvpBvCompressedMeshShape* shape)
    {
        return &shape->m_tree;
    }
};
static_assert(sizeof(zvpBvCompressedMeshShape_Internals::PrimitiveData) == 4, "one word per primitive");

extern template class zvMapBase<zvpBvCompressedMeshShape_Internals::MapKey32, int,
                                zvpBvCompressedMeshShape_Internals::MapOperationsMapKey32>;
