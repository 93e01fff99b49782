#pragma once

// The older compressed triangle mesh. Geometry lives in three kinds of pieces:
// chunks of 16-bit quantised vertices (triangle strips followed by a plain
// list), big triangles with full-precision vertices, and small quantised
// convex pieces. A chunk or convex piece may reference another one to instance
// its geometry under its own transform. Children are built on demand in the
// caller's buffer; there is no spatial acceleration.
//
// Key: bits 0..b-1 index, bit b winding (odd strip triangles), bits b+1..31
// section: 0 big triangles, 1..max-1 chunk section-1, all ones convex pieces.

#include <Rigidsim/Collide/Shape/Compound/Collection/zvpShapeCollection.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpMeshMaterial.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpNamedMeshMaterial.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/QsTransform/zvQsTransformf.h>

/// No reference, no transform.
inline constexpr zvUint16 ZV_CMS_NULL_REF = 0xFFFF;

class zvpCompressedMeshShape : public zvpShapeCollection
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpCompressedMeshShape);

    /// Most vertices a convex piece child can hold (8 blocks of 4).
    static constexpr int MAX_CONVEX_PIECE_VERTICES = 32;

    enum MaterialType
    {
        MATERIAL_NONE = 0,
        MATERIAL_SINGLE_VALUE_PER_CHUNK = 1,
        MATERIAL_ONE_BYTE_PER_TRIANGLE = 2,
        MATERIAL_TWO_BYTES_PER_TRIANGLE = 3,
        MATERIAL_FOUR_BYTES_PER_TRIANGLE = 4
    };

    struct Chunk
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvpCompressedMeshShape::Chunk);

        Chunk() : m_materialInfo(0), m_reference(ZV_CMS_NULL_REF), m_transformIndex(ZV_CMS_NULL_REF)
        {
            m_offset.setZero();
        }
        /// Loading in place: the loaded bytes are restored around it.
        explicit Chunk(zvFinishFlag) {}

        /// Index-list position of the next triangle after previous (-1: the first)
        /// with its winding bit, or -1 when there is none. An empty chunk is
        /// reported when asked for its first triangle and answers -1.
        int getNextIndex(int previous, int& winding) const;
        int getNumTriangles() const;
        /// The three dequantised, untransformed corners of m_indices[position .. position + 2].
        void getTriangle(int position, zvReal error, zvVector4f* verticesOut) const;
        /// Every dequantised vertex after transform; only for chunks holding geometry.
        void getVertices(zvReal error, const zvQsTransformf& transform, zvArray<zvVector4f>& verticesOut) const;

        ZV_FORCE_INLINE int getNumVertices() const { return m_vertices.getSize() / 3; }

        zvVector4f m_offset;
        zvArray<zvUint16> m_vertices;
        zvArray<zvUint16> m_indices;
        zvArray<zvUint16> m_stripLengths;
        zvArray<zvUint16> m_weldingInfo;
        zvUint32 m_materialInfo;
        zvUint16 m_reference;
        zvUint16 m_transformIndex;
    };

    struct BigTriangle
    {
        zvUint16 m_a = 0;
        zvUint16 m_b = 0;
        zvUint16 m_c = 0;
        zvUint32 m_material = 0;
        zvUint16 m_weldingInfo = 0;
        zvUint16 m_transformIndex = ZV_CMS_NULL_REF;
    };

    struct ConvexPiece
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvpCompressedMeshShape::ConvexPiece);

        ConvexPiece() : m_reference(ZV_CMS_NULL_REF), m_transformIndex(ZV_CMS_NULL_REF) { m_offset.setZero(); }
        /// Loading in place: the loaded bytes are restored around it.
        explicit ConvexPiece(zvFinishFlag) {}

        void getVertices(zvReal error, const zvQsTransformf& transform, zvArray<zvVector4f>& verticesOut) const;
        ZV_FORCE_INLINE int getNumVertices() const { return m_vertices.getSize() / 3; }

        zvVector4f m_offset;
        zvArray<zvUint16> m_vertices;
        zvUint16 m_reference;
        zvUint16 m_transformIndex;
    };

    zvpCompressedMeshShape(int bitsPerIndex, zvReal radius);
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpCompressedMeshShape(zvFinishFlag f) : zvpShapeCollection(f) {}

    /// Fix-ups of a shape loaded in place: shape and collection type, and the
    /// material base on the named materials when there are any.
    void finishLoadedData();
    /// Checks stored indices and counts of a loaded shape against their arrays:
    /// key bits, transform indices, chunk and convex-piece references, strip
    /// lengths, corner indices, convex-piece vertex counts and material indices.
    /// A shape failing the check reports once and is left without children and
    /// with an empty box. Returns whether the check passed.
    bool validateLoadedData();

    /// 1..29, and only while the shape holds no geometry.
    void setShapeKeyBitsPerIndex(int bitsPerIndex);

    // Shape
    /// The empty box while m_bounds is empty.
    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    int calcSizeForSpu(const CalcSizeForSpuInput& input, int spuBufferSizeLeft) const override;
    void initWeldingInfo(zvpWeldingUtility::WeldingType weldingType) override;
    /// Keys without a big triangle or chunk triangle store nothing and fail; a convex piece, which
    /// carries no word, succeeds.
    zvResult setWeldingInfo(zvpShapeKey key, zvInt16 weldingInfo) override;

    // Container
    zvpShapeKey getFirstKey() const override { return getNextKey(ZV_INVALID_SHAPE_KEY); }
    zvpShapeKey getNextKey(zvpShapeKey oldKey) const override;
    zvUint32 getCollisionFilterInfo(zvpShapeKey key) const override;
    /// A triangle or, for the convex section, a convex-vertices child whose
    /// vertices live in the calling thread's scratch until its next convex piece.
    /// Null for a key naming nothing.
    const zvpShape* getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const override;

    /// Null without materials, for convex pieces and for indices past the records.
    const zvpMeshMaterial* getMeshMaterial(zvpShapeKey key) const;

    void getChunkAabb(const Chunk& chunk, zvAabb& out) const;
    void getConvexPieceAabb(const ConvexPiece& piece, zvAabb& out) const;
    /// Corners of big triangle i, transformed when it has a transform.
    void getBigTriangle(int index, zvVector4f* verticesOut, zvUint16* weldingInfoOut = ZV_NULL) const;

    /// 0 valid; 1 big triangle with winding bit; 2 no such chunk; 3 not a
    /// triangle start; 4 wrong winding bit.
    int validateShapeKey(zvpShapeKey key) const;

    ZV_FORCE_INLINE zvUint32 getSection(zvpShapeKey key) const { return key >> m_bitsPerWIndex; }
    ZV_FORCE_INLINE zvUint32 getConvexSection() const { return (1u << (31 - m_bitsPerIndex)) - 1u; }

    zvInt32 m_bitsPerIndex;
    zvInt32 m_bitsPerWIndex;
    zvInt32 m_wIndexMask;
    zvInt32 m_indexMask;
    zvReal m_radius;
    /// A zvpWeldingUtility::WeldingType.
    zvUint8 m_weldingType;
    /// A MaterialType.
    zvUint8 m_materialType;
    zvArray<zvUint32> m_materials;
    zvArray<zvUint16> m_materials16;
    zvArray<zvUint8> m_materials8;
    zvArray<zvQsTransformf> m_transforms;
    zvArray<zvVector4f> m_bigVertices;
    zvArray<BigTriangle> m_bigTriangles;
    zvArray<Chunk> m_chunks;
    zvArray<ConvexPiece> m_convexPieces;
    zvReal m_error;
    zvAabb m_bounds;
    zvUint32 m_defaultCollisionFilterInfo;
    /// Not serialised: m_namedMaterials or records owned by the caller.
    const zvpMeshMaterial* m_meshMaterials;
    zvUint16 m_materialStriding;
    zvUint16 m_numMaterials;
    zvArray<zvpNamedMeshMaterial> m_namedMaterials;

protected:
    /// The chunk holding c's geometry: c itself or the chunk it references; null when broken.
    const Chunk* getGeometryChunk(int c) const;
    const ConvexPiece* getGeometryPiece(int p) const;
    void getTransform(zvUint16 transformIndex, zvQsTransformf& out) const;
    /// The chunk triangle's corners in key order; false when the key names none.
    bool getChunkTriangle(int chunkIndex, int position, int winding, zvVector4f* verticesOut,
                          zvUint16* weldingInfoOut) const;
    /// The material index of chunk-triangle material entry at; false when the entry is missing.
    bool getPerTriangleMaterial(zvUint64 at, zvUint32& materialOut) const;
    void setKeyFields(int bitsPerIndex);
    bool isTransformIndexValid(zvUint16 transformIndex) const;
    bool isLoadedChunkValid(int c) const;
    bool isLoadedPieceValid(int p) const;
    /// Whether a material index read by a query names a record.
    bool isMaterialIndexValid(zvUint64 index) const;
};
