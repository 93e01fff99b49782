#pragma once

// The points within a radius of the segment [m_vertexA, m_vertexB].
// Vertex ids: 0 for m_vertexA, 16 for m_vertexB.

#include <Rigidsim/Collide/Shape/Convex/zvpConvexShape.h>

class zvpCapsuleShape : public zvpConvexShape
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpCapsuleShape(zvFinishFlag f) : zvpConvexShape(f) {}
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpCapsuleShape);

    /// What a ray cast leaves in m_extraInfo.
    enum RayHitType
    {
        HIT_CAP0 = 0,
        HIT_CAP1 = 1,
        HIT_BODY = 2
    };

    /// Identical end points assert; the shape is kept.
    zvpCapsuleShape(const zvVector4f& vertexA, const zvVector4f& vertexB, zvReal radius);

    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override;
    void getSupportingVertex(const zvVector4f& direction, zvcdVertex& supportingVertexOut) const override;
    void convertVertexIdsToVertices(const zvpVertexId* ids, int numIds, zvcdVertex* verticesOut) const override;
    void getCentre(zvVector4f& centreOut) const override;
    int getNumCollisionSpheres() const override { return 2; }
    const zvSphere* getCollisionSpheres(zvSphere* sphereBuffer) const override;
    int calcSizeForSpu(const CalcSizeForSpuInput&, int) const override { return int(sizeof(*this)); }
    void getFirstVertex(zvVector4f& v) const override { v = m_vertexB; }
    int getObjectSize() const override { return int(sizeof(*this)); }

    ZV_FORCE_INLINE const zvVector4f& getVertex(int i) const { return i ? m_vertexB : m_vertexA; }

    /// The point of segment [a, b] nearest to p; a zero-length segment asserts and gives a.
    static void closestPointOnSegment(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b, zvVector4f& out);

    /// End points; the w lanes hold the radius.
    zvVector4f m_vertexA;
    zvVector4f m_vertexB;
};
static_assert(sizeof(zvpCapsuleShape) == 64);
