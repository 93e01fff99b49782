#pragma once

// Shows a sampled height field as a collection of triangles, two per cell, so
// that the collection and tree agents and the welding set-up can treat terrain
// like any mesh. Key of a triangle: (z << 16) | (x << 1) | triangle, which
// limits the field to 32767 points along x and 65535 along z.

#include <Rigidsim/Collide/Shape/Compound/Collection/zvpShapeCollection.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvpSampledHeightFieldShape;

class zvpTriSampledHeightFieldCollection : public zvpShapeCollection
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpTriSampledHeightFieldCollection);

    /// Holds one reference to the field. A null field asserts and gives a collection without children.
    explicit zvpTriSampledHeightFieldCollection(const zvpSampledHeightFieldShape* heightfield, zvReal radius = 0.05f);
    ~zvpTriSampledHeightFieldCollection() override;
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpTriSampledHeightFieldCollection(zvFinishFlag f) : zvpShapeCollection(f) {}

    /// A loaded collection needs a sampled height field; without one it is
    /// reported and left without children.
    bool validateLoadedData();

    ZV_FORCE_INLINE const zvpSampledHeightFieldShape* getHeightField() const { return m_heightfield; }
    ZV_FORCE_INLINE zvReal getRadius() const { return m_radius; }
    ZV_FORCE_INLINE const zvVector4f& getTriangleExtrusion() const { return m_triangleExtrusion; }
    ZV_FORCE_INLINE void setTriangleExtrusion(const zvVector4f& e) { m_triangleExtrusion = e; }

    /// The field's box grown by the radius, then stretched along the extrusion (unrotated).
    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    int calcSizeForSpu(const CalcSizeForSpuInput& input, int spuBufferSizeLeft) const override;

    /// Anticlockwise sizes the per-triangle welding array, none frees it.
    void initWeldingInfo(zvpWeldingUtility::WeldingType weldingType) override;
    /// A key without a triangle asserts and stores nothing.
    zvResult setWeldingInfo(zvpShapeKey key, zvInt16 weldingInfo) override;
    zvUint16 getWeldingInfo(zvpShapeKey key) const;

    int getNumChildShapes() const override;
    zvpShapeKey getFirstKey() const override;
    zvpShapeKey getNextKey(zvpShapeKey oldKey) const override;
    zvUint32 getCollisionFilterInfo(zvpShapeKey) const override { return 0; }
    /// Null for a key whose cell lies outside the field.
    const zvpShape* getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const override;

    /// One welding entry per triangle, row by row; -1 for a key outside the field.
    int getWeldingIndex(zvpShapeKey key) const;
    /// True when the field has at least one cell.
    bool hasCells() const;

    const zvpSampledHeightFieldShape* m_heightfield;
    /// Field size of the last calcSizeForSpu; 0 when the field sits right behind this object.
    mutable zvInt32 m_childSize;
    /// Convex radius of every triangle.
    zvReal m_radius;
    /// Indexed by getWeldingIndex; empty when welding is off.
    zvArray<zvUint16> m_weldingInfo;
    /// Extrusion of every triangle; zero for none.
    zvVector4f m_triangleExtrusion;
};
static_assert(sizeof(zvpTriSampledHeightFieldCollection) == 96, "zvpTriSampledHeightFieldCollection layout (64-bit)");
