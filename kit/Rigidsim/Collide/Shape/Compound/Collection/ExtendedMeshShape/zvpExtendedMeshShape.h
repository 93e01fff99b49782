#pragma once

// The general mesh collection: children are triangles read from caller
// vertex and index buffers (triangles subparts) or convex shapes supplied in
// groups that share a rigid transform (shapes subparts). The buffers are not
// copied: the caller keeps them alive and unchanged for the shape's life.
//
// Shape keys, n = m_numBitsForSubpartIndex: bit 31 the subpart kind (1 =
// shapes), bits 30..32-n the subpart index, bits 31-n..0 the child's index
// in its subpart. Children are built on demand in the caller's buffer.

#include <Rigidsim/Collide/Shape/Compound/Collection/zvpShapeCollection.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpMeshMaterial.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/QsTransform/zvQsTransformf.h>

class zvClass;
class zvpConvexShape;

class zvpExtendedMeshShape : public zvpShapeCollection
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpExtendedMeshShape(zvFinishFlag f) : zvpShapeCollection(f) {}
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpExtendedMeshShape);

    enum SubpartType
    {
        SUBPART_TRIANGLES = 0,
        SUBPART_SHAPE = 1,
        SUBPART_TYPE_MAX = 2
    };

    enum IndexStridingType
    {
        INDICES_INVALID = 0,
        INDICES_INT8 = 1,
        INDICES_INT16 = 2,
        INDICES_INT32 = 3,
        INDICES_MAX_ID = 4
    };

    enum MaterialIndexStridingType
    {
        MATERIAL_INDICES_INVALID = 0,
        MATERIAL_INDICES_INT8 = 1,
        MATERIAL_INDICES_INT16 = 2,
        MATERIAL_INDICES_MAX_ID = 3
    };

    enum SubpartTypesAndFlags
    {
        SUBPART_TYPE_MASK = 1,
        SUBPART_MATERIAL_INDICES_MASK = 6,
        SUBPART_MATERIAL_INDICES_SHIFT = 1,
        SUBPART_NUM_MATERIALS_MASK = 0xFFF8,
        SUBPART_NUM_MATERIALS_SHIFT = 3
    };

    /// Transform kinds of a shapes subpart (bits of the w lane of its translation).
    enum
    {
        TRANSFORM_KIND_TRANSLATION = 1,
        TRANSFORM_KIND_ROTATION = 2
    };

    /// The common head of both subpart kinds.
    struct Subpart
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvpExtendedMeshShape::Subpart)

        explicit Subpart(SubpartType type = SUBPART_TRIANGLES);

        ZV_FORCE_INLINE SubpartType getType() const { return SubpartType(m_typeAndFlags & SUBPART_TYPE_MASK); }
        ZV_FORCE_INLINE MaterialIndexStridingType getMaterialIndexStridingType() const
        {
            return MaterialIndexStridingType((m_typeAndFlags & SUBPART_MATERIAL_INDICES_MASK) >>
                                             SUBPART_MATERIAL_INDICES_SHIFT);
        }
        ZV_FORCE_INLINE void setMaterialIndexStridingType(MaterialIndexStridingType t)
        {
            m_typeAndFlags = zvUint16((m_typeAndFlags & ~SUBPART_MATERIAL_INDICES_MASK) |
                                      ((int(t) << SUBPART_MATERIAL_INDICES_SHIFT) & SUBPART_MATERIAL_INDICES_MASK));
        }
        ZV_FORCE_INLINE int getNumMaterials() const { return m_typeAndFlags >> SUBPART_NUM_MATERIALS_SHIFT; }
        /// At most 8191.
        ZV_FORCE_INLINE void setNumMaterials(int n)
        {
            m_typeAndFlags = zvUint16((m_typeAndFlags & ~SUBPART_NUM_MATERIALS_MASK) |
                                      ((n << SUBPART_NUM_MATERIALS_SHIFT) & SUBPART_NUM_MATERIALS_MASK));
        }

        /// Bit 0 the type, bits 1-2 the material index type, bits 3-15 the number of materials.
        zvUint16 m_typeAndFlags;
        /// Free for the user.
        zvUint16 m_shapeInfo;
        /// Bytes between material records; 0 or less: no material records.
        zvInt16 m_materialStriding;
        /// Bytes between the material indices of consecutive children; 0: every child uses the first.
        zvUint16 m_materialIndexStriding;
        /// First material index (8 or 16 bit); null: no materials.
        const void* m_materialIndexBase;
        /// First material record; each begins with a zvpMeshMaterial.
        const void* m_materialBase;
        /// Copied into every triangle child.
        zvUint32 m_userData;
    };

    struct alignas(16) TrianglesSubpart : public Subpart
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvpExtendedMeshShape::TrianglesSubpart)

        TrianglesSubpart();

        ZV_FORCE_INLINE void setTransform(const zvQsTransformf& t) { m_transform = t; }

        zvInt32 m_numTriangleShapes;
        /// Three consecutive floats per vertex.
        const zvFloat32* m_vertexBase;
        zvInt32 m_numVertices;
        /// First index triple.
        const void* m_indexBase;
        /// Bytes between vertices (at least 4).
        zvUint16 m_vertexStriding;
        /// This subpart's first triangle in m_weldingInfo.
        zvInt32 m_triangleOffset;
        /// Bytes between the first indices of consecutive triangles (at least 2).
        zvUint16 m_indexStriding;
        /// An IndexStridingType.
        zvInt8 m_stridingType;
        /// 1 for strips whose odd triangles have their second and third corners swapped.
        zvInt8 m_flipAlternateTriangles;
        zvVector4f m_extrusion;
        /// v' = translation + rotation(scale * v); translation.w 0 once the box accounts for it.
        zvQsTransformf m_transform;
    };

    /// Convex children sharing one rotation and translation; holds a reference on each child.
    struct alignas(16) ShapesSubpart : public Subpart
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvpExtendedMeshShape::ShapesSubpart)

        ShapesSubpart();
        ShapesSubpart(const zvpConvexShape* const* childShapes, int numChildShapes, const zvVector4f& translation);
        ShapesSubpart(const zvpConvexShape* const* childShapes, int numChildShapes, const zvTransformf& transform);
        ShapesSubpart(const ShapesSubpart& other);
        ShapesSubpart& operator=(const ShapesSubpart& other);
        ~ShapesSubpart();

        ZV_FORCE_INLINE int getTransformKind() const { return m_translation.getInt24W(); }

        zvArray<const zvpConvexShape*> m_childShapes;
        zvQuaternionf m_rotation;
        /// w holds the transform kind.
        zvVector4f m_translation;

    private:
        void setChildren(const zvpConvexShape* const* childShapes, int numChildShapes);
        void releaseChildren();
    };

    /// A numBitsForSubpartIndex outside 1..31 asserts and is clamped into that range.
    zvpExtendedMeshShape(zvReal triangleRadius = 0.05f, int numBitsForSubpartIndex = 12);
    ~zvpExtendedMeshShape() override;

    /// Copies the record in. A subpart that fails validation asserts and is not added.
    virtual void addTrianglesSubpart(const TrianglesSubpart& part);
    /// Copies the record in (with references on its children); answers its index,
    /// or -1 when it fails validation and is not added.
    virtual int addShapesSubpart(const ShapesSubpart& part);

    ZV_FORCE_INLINE int getNumTrianglesSubparts() const { return m_trianglesSubparts.getSize(); }
    ZV_FORCE_INLINE int getNumShapesSubparts() const { return m_shapesSubparts.getSize(); }
    const TrianglesSubpart& getTrianglesSubpartAt(int i) const;
    TrianglesSubpart& getTrianglesSubpartAt(int i);
    const ShapesSubpart& getShapesSubpartAt(int i) const;

    ZV_FORCE_INLINE SubpartType getSubpartType(zvpShapeKey key) const { return SubpartType(key >> 31); }
    ZV_FORCE_INLINE int getSubpartIndex(zvpShapeKey key) const
    {
        return int((key & 0x7FFFFFFFu) >> (32 - m_numBitsForSubpartIndex));
    }
    ZV_FORCE_INLINE int getTerminalIndexInSubPart(zvpShapeKey key) const
    {
        return int(key & (0xFFFFFFFFu >> m_numBitsForSubpartIndex));
    }
    ZV_FORCE_INLINE zvpShapeKey composeKey(SubpartType type, int subpart, int terminal) const
    {
        return (zvUint32(type) << 31) | (zvUint32(subpart) << (32 - m_numBitsForSubpartIndex)) | zvUint32(terminal);
    }

    /// The material record of the key's child, or null.
    const zvpMeshMaterial* getMeshMaterial(zvpShapeKey key) const;

    /// Recomputes the cached box from all subparts.
    void recalcAabbExtents();

    /// Fix-ups of a shape loaded in place: collection type, material index
    /// types, transform kinds, the embedded first subpart, a stored count of -1.
    void finishLoadedData();
    /// Checks the loaded subparts against their buffers; on a failure (after
    /// the report) the shape keeps no subparts and answers as empty.
    bool validateLoadedData();

    // zvpShape
    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    int calcSizeForSpu(const CalcSizeForSpuInput& input, int spuBufferSizeLeft) const override;

    // zvpShapeCollection
    void initWeldingInfo(zvpWeldingUtility::WeldingType weldingType) override;
    /// A shapes-subpart key stores nothing and succeeds; a triangle key fails when the words' array
    /// is refused.
    zvResult setWeldingInfo(zvpShapeKey key, zvInt16 weldingInfo) override;

    // zvpShapeContainer
    int getNumChildShapes() const override;
    zvpShapeKey getFirstKey() const override;
    zvpShapeKey getNextKey(zvpShapeKey oldKey) const override;
    zvUint32 getCollisionFilterInfo(zvpShapeKey key) const override;
    const zvpShape* getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const override;

    TrianglesSubpart m_embeddedTrianglesSubpart;
    mutable zvVector4f m_aabbHalfExtents;
    mutable zvVector4f m_aabbCenter;
    /// Class of the material records; null for plain zvpMeshMaterial. Not owned.
    const zvClass* m_materialClass;
    zvInt32 m_numBitsForSubpartIndex;
    zvArray<TrianglesSubpart> m_trianglesSubparts;
    zvArray<ShapesSubpart> m_shapesSubparts;
    zvArray<zvUint16> m_weldingInfo;
    /// A zvpWeldingUtility::WeldingType.
    zvUint8 m_weldingType;
    zvUint32 m_defaultCollisionFilterInfo;
    /// Negative until counted.
    mutable zvInt32 m_cachedNumChildShapes;
    zvReal m_triangleRadius;

protected:
    void computeTrianglesSubpartAabb(TrianglesSubpart& part, zvAabb& out) const;
    void computeShapesSubpartAabb(const ShapesSubpart& part, zvAabb& out) const;
    void mergeIntoCachedAabb(const zvAabb& box);
    bool validateTrianglesSubpart(const TrianglesSubpart& part) const;
    bool validateShapesSubpart(const ShapesSubpart& part) const;
    /// Forgets every subpart of a loaded shape that failed validation.
    void clearLoadedSubparts();
    /// Keys from key (inclusive) onwards that are not degenerate triangles; the first such.
    zvpShapeKey skipDegenerate(zvpShapeKey key) const;
    zvpShapeKey nextCandidate(zvpShapeKey key) const;
    bool isDegenerateChild(zvpShapeKey key) const;
    int countChildrenByEnumeration() const;
    /// False when the array could not take a word for every triangle.
    bool resizeWeldingInfo();
    void readTriangleIndices(const TrianglesSubpart& part, int terminal, zvUint32 indices[3]) const;
    void triangleCorners(const TrianglesSubpart& part, const zvUint32 indices[3], zvVector4f corners[3]) const;
};

/// Loader entry points of the plain shapes subpart record: finishing keeps the
/// loaded children and transform (the shape's own fix-ups recompute the
/// transform kind); cleanup releases the children and frees an owned array.
void zvpExtendedMeshShapeShapesSubpart_finishCtor(void* object, int finishFlag);
void zvpExtendedMeshShapeShapesSubpart_cleanup(void* object);
