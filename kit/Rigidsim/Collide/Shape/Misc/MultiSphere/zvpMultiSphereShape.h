#pragma once

// Deprecated: up to eight spheres, each with its own centre and radius, in
// shape space. Collision goes through its sphere representation; the shape
// answers the box, the ray casts and the sphere list.

#include <Rigidsim/Collide/Shape/SphereRep/zvpSphereRepShape.h>

class zvpMultiSphereShape : public zvpSphereRepShape
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpMultiSphereShape(zvFinishFlag f) : zvpSphereRepShape(f) {}
    /// A loaded sphere count outside 0..MAX_SPHERES is reported and gives an empty shape.
    bool validateLoadedData();
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpMultiSphereShape);

    enum
    {
        MAX_SPHERES = 8
    };

    /// Centre in x, y, z and radius in w per sphere. More than 8 assert and only the first 8 are kept.
    zvpMultiSphereShape(const zvVector4f* spheres, int numSpheres);

    bool isConvex() const override { return false; }
    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    /// Nearest sphere hit; m_extraInfo names the sphere.
    bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override;
    /// Every sphere hit, nearest first; the collector's early-out fraction is not consulted.
    void castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                              zvpRayHitCollector& collector) const override;
    int getNumCollisionSpheres() const override { return m_numSpheres; }
    const zvSphere* getCollisionSpheres(zvSphere* sphereBuffer) const override;
    int calcSizeForSpu(const CalcSizeForSpuInput&, int) const override { return -1; }

    ZV_FORCE_INLINE int getNumSpheres() const { return m_numSpheres; }
    ZV_FORCE_INLINE const zvVector4f* getSpheres() const { return m_spheres; }

    zvInt32 m_numSpheres;
    zvVector4f m_spheres[MAX_SPHERES];

private:
    struct Hit
    {
        int m_index;
        zvReal m_fraction;
    };
    int collectHits(const zvpShapeRayCastInput& input, Hit* hits) const;
    /// Writes the nearest of hits below output.m_hitFraction; returns its position in hits or -1.
    int chooseHit(const zvpShapeRayCastInput& input, const Hit* hits, int numHits, zvpShapeRayCastOutput& output) const;
};
static_assert(sizeof(zvpMultiSphereShape) == 160, "zvpMultiSphereShape layout (64-bit)");
