#pragma once

// A point at the origin of its own space, grown by the convex radius.

#include <Rigidsim/Collide/Shape/Convex/zvpConvexShape.h>

class zvpSphereShape : public zvpConvexShape
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpSphereShape(zvFinishFlag f) : zvpConvexShape(f) {}
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpSphereShape);

    /// Result of raySphere.
    enum RayHitResult
    {
        RAY_SPHERE_MISS = 0,
        RAY_SPHERE_HIT = 1,
        /// With hitFromInside: the ray started inside and hits where it leaves.
        RAY_SPHERE_HIT_FROM_INSIDE = 5
    };

    explicit zvpSphereShape(zvReal radius);

    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override;
    zvVector4fComparison castRayBundle(const zvpShapeRayBundleCastInput& input, zvpShapeRayBundleCastOutput& output,
                                       zvVector4fComparison mask) const override;
    void getSupportingVertex(const zvVector4f& direction, zvcdVertex& supportingVertexOut) const override;
    void convertVertexIdsToVertices(const zvpVertexId* ids, int numIds, zvcdVertex* verticesOut) const override;
    void getCentre(zvVector4f& centreOut) const override;
    int getNumCollisionSpheres() const override { return 1; }
    const zvSphere* getCollisionSpheres(zvSphere* sphereBuffer) const override;
    int calcSizeForSpu(const CalcSizeForSpuInput& input, int spuBufferSizeLeft) const override;
    void getFirstVertex(zvVector4f& v) const override;
    int getObjectSize() const override { return int(sizeof(*this)); }

    /// Ray from -> to against the sphere of radius r at the origin, only hits
    /// below fractionInOut, which is lowered on a hit; normalOut is the unit
    /// normal there (w unspecified). Starts inside miss unless hitFromInside.
    static int raySphere(const zvVector4f& from, const zvVector4f& to, zvSimdReal radius, bool hitFromInside,
                         zvSimdReal& fractionInOut, zvVector4f& normalOut);
};
static_assert(sizeof(zvpSphereShape) == 32);
