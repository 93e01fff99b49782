#pragma once

// One convex child under translation, rotation and per-axis scale, convex
// itself. The scale applies to the child's core; the extra scale corrects
// offsets from the core centre so that the scaled core plus the kept radius
// fills the scaled extent of the child. A shape too thin for the radius gets
// a smaller one. Non-uniform scale is meant for box and convex-vertices children.
//
// Vertex mapping: p = t + rotate(q, s*v + e*(v - c)); the core centre c sits
// in the w lanes: c.x in t.w, c.y in s.w, c.z in e.w.

#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShapeBase.h>
#include <Common/Base/Math/QsTransform/zvQsTransformf.h>

class alignas(16) zvpConvexTransformShape : public zvpConvexTransformShapeBase
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpConvexTransformShape(zvFinishFlag f) : zvpConvexTransformShapeBase(f) {}
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpConvexTransformShape);

    zvpConvexTransformShape(
        const zvpConvexShape* childShape, const zvQsTransformf& transform,
        zvpShapeContainer::ReferencePolicy referencePolicy = zvpShapeContainer::REFERENCE_POLICY_INCREMENT);
    /// Unit scale; the radius is the child's.
    zvpConvexTransformShape(
        const zvpConvexShape* childShape, const zvTransformf& transform,
        zvpShapeContainer::ReferencePolicy referencePolicy = zvpShapeContainer::REFERENCE_POLICY_INCREMENT);

    /// Stores the transform and derives the radius and the extra scale.
    void setTransform(const zvQsTransformf& transform);
    /// Unit scale, no extra scale; the radius is not changed.
    void setTransform(const zvTransformf& transform);

    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override;
    void castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                              zvpRayHitCollector& collector) const override;
    void getSupportingVertex(const zvVector4f& direction, zvcdVertex& supportingVertexOut) const override;
    void convertVertexIdsToVertices(const zvpVertexId* ids, int numIds, zvcdVertex* verticesOut) const override;
    void getCentre(zvVector4f& centreOut) const override;
    int getNumCollisionSpheres() const override;
    const zvSphere* getCollisionSpheres(zvSphere* sphereBuffer) const override;
    int calcSizeForSpu(const CalcSizeForSpuInput& input, int spuBufferSizeLeft) const override;
    void getFirstVertex(zvVector4f& v) const override;

    /// A child-space point mapped into this shape's space; w kept.
    void transformVertex(const zvVector4f& v, zvVector4f& out) const;

    ZV_FORCE_INLINE const zvQsTransformf& getQsTransform() const { return m_transform; }
    ZV_FORCE_INLINE const zvVector4f& getExtraScale() const { return m_extraScale; }

    zvQsTransformf m_transform;
    zvVector4f m_extraScale;
};
static_assert(sizeof(zvpConvexTransformShape) == 128, "zvpConvexTransformShape layout (64-bit)");
