#pragma once

// A convex child offset by a translation; convex itself, so the narrow
// phase treats it as a primitive. Vertex ids are the child's.

#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShapeBase.h>

class alignas(16) zvpConvexTranslateShape : public zvpConvexTransformShapeBase
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpConvexTranslateShape(zvFinishFlag f) : zvpConvexTransformShapeBase(f) {}
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpConvexTranslateShape);

    /// The radius is the child's; translation.w is stored as 0. A null child
    /// asserts; the shape then answers empty results.
    zvpConvexTranslateShape(
        const zvpConvexShape* childShape, const zvVector4f& translation,
        zvpShapeContainer::ReferencePolicy referencePolicy = zvpShapeContainer::REFERENCE_POLICY_INCREMENT);

    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override;
    void castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                              zvpRayHitCollector& collector) const override;
    void getSupportingVertex(const zvVector4f& direction, zvcdVertex& supportingVertexOut) const override;
    void convertVertexIdsToVertices(const zvpVertexId* ids, int numIds, zvcdVertex* verticesOut) const override;
    void getCentre(zvVector4f& centreOut) const override;
    int getNumCollisionSpheres() const override;
    const zvSphere* getCollisionSpheres(zvSphere* sphereBuffer) const override;
    zvReal getMaximumProjection(const zvVector4f& direction) const override;
    int calcSizeForSpu(const CalcSizeForSpuInput& input, int spuBufferSizeLeft) const override;
    void getFirstVertex(zvVector4f& v) const override;

    ZV_FORCE_INLINE const zvVector4f& getTranslation() const { return m_translation; }

    /// w must be 0.
    zvVector4f m_translation;
};
static_assert(sizeof(zvpConvexTranslateShape) == 80, "zvpConvexTranslateShape layout (64-bit)");
