#pragma once

// Construction-side helpers of the compressed mesh shape: the per-primitive
// word, the palette builders and their map key, and the tree accessor.

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape.h>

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

        GeometryProvider(const zvpBvCompressedMeshShapeCinfo* cinfo, const zvArray<PrimitiveData>* primitiveData);
        ~GeometryProvider();

        GeometryProvider(const GeometryProvider&) = delete;
        GeometryProvider& operator=(const GeometryProvider&) = delete;

        int getNumVertices() const { return m_meshCInfo->getNumVertices(); }
        int getNumTriangles() const { return m_meshCInfo->getNumTriangles(); }
        int getNumCustomPrimitives() const { return m_meshCInfo->getNumConvexShapes(); }
        void getVertex(int index, zvVector4f& vertexOut) const { m_meshCInfo->getVertex(index, vertexOut); }
        void getTriangle(int index, int indicesOut[3]) const { m_meshCInfo->getIndices(index, indicesOut); }
        zvUint32 getPrimitiveData(int triangle) const { return (*m_primitiveData)[triangle].m_data; }
        zvUint32 getCustomPrimitiveData(int custom) const
        {
            return (*m_primitiveData)[m_meshCInfo->getNumTriangles() + custom].m_data;
        }
        /// Fills the record of convex shape index from its converted vertices (made on the first call).
        void getCustomPrimitive(int index, zvcdStaticMeshTreeBase::BuildCustomInfos& infos);
        /// Vertex k of the converted convex shape; getCustomPrimitive must have run for index.
        void getCustomPrimitiveVertex(int index, int k, zvVector4f& vertexOut) const;

        const zvArray<PrimitiveData>* m_primitiveData;
        const zvpBvCompressedMeshShapeCinfo* m_meshCInfo;
        zvArray<Cache*> m_caches;
    };

    /// One welding word per triangle of cinfo from the triangles within 0.05 of it.
    static void computeTriangleWeldingInfo(const zvpBvCompressedMeshShapeCinfo& cinfo,
                                           zvArray<zvUint16>& weldingInfoOut, zvUint8 windingConsistency);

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
