#pragma once

// Line segments a body carries as collision geometry, read by the multi-ray
// agent. The shape answers only its box; rays cast against it hit nothing.

#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Common/Base/Container/Array/zvArray.h>

class zvpMultiRayShape : public zvpShape
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpMultiRayShape(zvFinishFlag f) : zvpShape(f) {}
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpMultiRayShape);

    struct Ray
    {
        /// Start point; w holds the length the caller gave.
        zvVector4f m_start;
        /// The given end moved on by the penetration distance along the ray.
        zvVector4f m_end;
    };

    /// rays holds numRays given start/end pairs (m_start, m_end as given).
    zvpMultiRayShape(const Ray* rays, int numRays, zvReal rayPenetrationDistance);
    ~zvpMultiRayShape() override;

    bool isConvex() const override { return false; }
    /// Box of every start and end point; the tolerance is not added. Without rays: the empty box.
    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    bool castRay(const zvpShapeRayCastInput&, zvpShapeRayCastOutput&) const override { return false; }
    void castRayWithCollector(const zvpShapeRayCastInput&, const zvpCdBody&, zvpRayHitCollector&) const override {}
    int calcSizeForSpu(const CalcSizeForSpuInput&, int) const override { return -1; }

    ZV_FORCE_INLINE const zvArray<Ray>& getRays() const { return m_rays; }

    zvArray<Ray> m_rays;
    zvReal m_rayPenetrationDistance;
};
