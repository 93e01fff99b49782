#pragma once

// The older triangle mesh collection: triangles read from caller vertex and
// index buffers grouped in subparts, with one uniform scaling. The buffers
// are not copied; the caller keeps them alive and unchanged. Superseded by
// zvpExtendedMeshShape, to which createExtendedMeshShape converts.
//
// Shape keys, n = m_numBitsForSubpartIndex: the top n bits hold the subpart
// index, the low 32 - n bits the triangle index. At most 2^n - 1 subparts, so
// the all-ones key is never valid.

#include <Rigidsim/Collide/Shape/Compound/Collection/zvpShapeCollection.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpMeshMaterial.h>
#include <Common/Base/Container/Array/zvArray.h>

class zvpExtendedMeshShape;

class zvpMeshShape : public zvpShapeCollection
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpMeshShape);

    /// Numbered differently from the extended mesh shape's index types.
    enum MeshShapeIndexStridingType
    {
        INDICES_INVALID = 0,
        INDICES_INT16 = 1,
        INDICES_INT32 = 2,
        INDICES_MAX_ID = 3
    };

    enum MeshShapeMaterialIndexStridingType
    {
        MATERIAL_INDICES_INVALID = 0,
        MATERIAL_INDICES_INT8 = 1,
        MATERIAL_INDICES_INT16 = 2,
        MATERIAL_INDICES_MAX_ID = 3
    };

    struct Subpart
    {
        Subpart();

        /// First vertex, three floats.
        const zvFloat32* m_vertexBase;
        /// Bytes between vertices (at least 4).
        zvInt32 m_vertexStriding;
        zvInt32 m_numVertices;
        /// First index triple.
        const void* m_indexBase;
        /// A MeshShapeIndexStridingType.
        zvInt8 m_stridingType;
        /// A MeshShapeMaterialIndexStridingType.
        zvInt8 m_materialIndexStridingType;
        /// Bytes between the first indices of consecutive triangles (at least 2).
        zvInt32 m_indexStriding;
        /// 1 for strips whose odd triangles have their second and third corners swapped.
        zvInt32 m_flipAlternateTriangles;
        zvInt32 m_numTriangles;
        /// First material index; null: no materials.
        const void* m_materialIndexBase;
        /// Bytes between material indices; 0: every triangle uses the first.
        zvInt32 m_materialIndexStriding;
        /// First material record; each begins with a zvpMeshMaterial.
        const zvpMeshMaterial* m_materialBase;
        zvInt32 m_materialStriding;
        zvInt32 m_numMaterials;
        /// This subpart's first triangle in m_weldingInfo.
        zvInt32 m_triangleOffset;
    };
    static_assert(sizeof(Subpart) == 80, "zvpMeshShape::Subpart layout (64-bit)");

    /// A numBitsForSubpartIndex outside 1..31 asserts and is clamped into that
    /// range, so that key shifts stay defined.
    zvpMeshShape(zvReal radius = 0.05f, int numBitsForSubpartIndex = 12);
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpMeshShape(zvFinishFlag f) : zvpShapeCollection(f) {}
    ~zvpMeshShape() override;

    /// Validates and appends a copy. A subpart that fails validation asserts
    /// and is not added.
    virtual void addSubpart(const Subpart& part);

    ZV_FORCE_INLINE int getNumSubparts() const { return m_subparts.getSize(); }
    /// Asserts on an index outside the array and answers a default subpart then.
    const Subpart& getSubpartAt(int i) const;

    ZV_FORCE_INLINE int getSubpartIndex(zvpShapeKey key) const { return int(key >> (32 - m_numBitsForSubpartIndex)); }
    ZV_FORCE_INLINE int getTriangleIndex(zvpShapeKey key) const
    {
        return int(key & (0xFFFFFFFFu >> m_numBitsForSubpartIndex));
    }
    ZV_FORCE_INLINE zvpShapeKey composeKey(int subpart, int triangle) const
    {
        return (zvUint32(subpart) << (32 - m_numBitsForSubpartIndex)) | zvUint32(triangle);
    }

    /// The key's material index, or -1 without material indices or for a key naming no triangle.
    int getMeshMaterialIndex(zvpShapeKey key) const;
    /// The key's material record, or null (also for an index past m_numMaterials).
    const zvpMeshMaterial* getMeshMaterial(zvpShapeKey key) const;

    /// A new extended mesh shape over the same buffers: same keys and
    /// triangles, the scaling carried into every subpart's transform.
    zvpExtendedMeshShape* createExtendedMeshShape() const;

    /// Fix-ups of a shape loaded in place: material index types, shape and
    /// collection type.
    void finishLoadedData();
    /// Checks the stored counts, key bits and (where the buffers are set) the
    /// triangle indices of a loaded shape. A shape failing the check reports
    /// once and is left without subparts. Returns whether the check passed.
    bool validateLoadedData();

    // zvpShape
    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;

    // zvpShapeCollection
    void initWeldingInfo(zvpWeldingUtility::WeldingType weldingType) override;
    /// Writes nothing for a key without a welding word.
    zvResult setWeldingInfo(zvpShapeKey key, zvInt16 weldingInfo) override;

    // zvpShapeContainer
    zvpShapeKey getFirstKey() const override;
    zvpShapeKey getNextKey(zvpShapeKey oldKey) const override;
    zvUint32 getCollisionFilterInfo(zvpShapeKey key) const override;
    /// Null for a key without a (valid) triangle.
    const zvpShape* getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const override;

    /// Lane by lane factor of every vertex; (1, 1, 1) after construction.
    zvVector4f m_scaling;
    zvInt32 m_numBitsForSubpartIndex;
    zvArray<Subpart> m_subparts;
    /// One word per triangle at m_triangleOffset + triangle; empty when none were built.
    zvArray<zvUint16> m_weldingInfo;
    /// A zvpWeldingUtility::WeldingType.
    zvUint8 m_weldingType;
    zvReal m_radius;

protected:
    /// The subpart checks; false (after the asserts) when the record is unusable.
    bool validateSubpart(const Subpart& part) const;
    /// The key's subpart, or null (after an assert) when it has none.
    const Subpart* subpartOfKey(zvpShapeKey key) const;
    /// The corner indices of a triangle; false when one names no vertex.
    bool readTriangleIndices(const Subpart& part, int triangle, zvUint32 indices[3]) const;
    /// The first triangle whose corners do not all name vertices of the subpart, or -1.
    int firstTriangleOutside(const Subpart& part) const;
    /// The checks of one loaded subpart; its triangle indices only where its buffers are set.
    bool checkLoadedSubpart(const Subpart& part) const;
    /// Whether the loaded key bit count and subpart count fit the keys. The
    /// count is clamped either way, so key shifts stay defined for a shape that fails.
    bool checkLoadedKeyBits();
    /// The mesh shape's child construction, shared with the fast mesh shape.
    const zvpShape* buildTriangle(zvpShapeKey key, zvpShapeBufferStorage& buffer) const;
    /// The first key from (subpart, triangle) on whose child exists and is not degenerate.
    zvpShapeKey firstUsableFrom(int subpart, int triangle) const;
    zvUint16 weldingWord(const Subpart& part, int triangle) const;
};
static_assert(sizeof(zvpMeshShape) == 112, "zvpMeshShape layout (64-bit)");
