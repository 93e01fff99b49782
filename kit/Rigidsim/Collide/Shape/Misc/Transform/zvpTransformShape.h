#pragma once

// Places any shape under a rigid transform. The child is key 0.

#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpSingleShapeContainer.h>

class alignas(16) zvpTransformShape : public zvpShape
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpTransformShape(zvFinishFlag f) : zvpShape(f), m_childShape(f) {}
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpTransformShape);

    /// The child always gets a reference. A null child asserts; the shape then answers empty results.
    zvpTransformShape(const zvpShape* childShape, const zvTransformf& transform);

    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override;
    void castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                              zvpRayHitCollector& collector) const override;
    const zvpShapeContainer* getContainer() const override { return &m_childShape; }
    zvReal getMaximumProjection(const zvVector4f& direction) const override;
    int calcSizeForSpu(const CalcSizeForSpuInput& input, int spuBufferSizeLeft) const override;

    /// Sets the transform and the matching rotation quaternion.
    void setTransform(const zvTransformf& transform);
    ZV_FORCE_INLINE const zvTransformf& getTransform() const { return m_transform; }
    ZV_FORCE_INLINE const zvQuaternionf& getRotation() const { return m_rotation; }
    ZV_FORCE_INLINE const zvpShape* getChildShape() const { return m_childShape.getChild(); }

    zvpSingleShapeContainer m_childShape;
    /// Written by calcSizeForSpu only; not serialised.
    mutable zvInt32 m_childShapeSize;
    /// The rotation of m_transform, kept in step with it.
    zvQuaternionf m_rotation;
    /// Child space to this shape's space.
    zvTransformf m_transform;
};
static_assert(sizeof(zvpTransformShape) == 128, "zvpTransformShape layout (64-bit)");
