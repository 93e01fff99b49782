#pragma once

// An infinite plane limited to an axis-aligned box. A point p lies on it when
// n . p + w = 0 and in front of it when the value is positive; the normal is
// taken as given, not normalised.

#include <Rigidsim/Collide/Shape/HeightField/zvpHeightFieldShape.h>

class zvpPlaneShape : public zvpHeightFieldShape
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpPlaneShape(zvFinishFlag f) : zvpHeightFieldShape(f) {}
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpPlaneShape);

    zvpPlaneShape(const zvVector4f& plane, const zvAabb& aabb);
    zvpPlaneShape(const zvVector4f& direction, const zvVector4f& centre, const zvVector4f& halfExtents);

    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    /// Hits only rays that go from the front side to the back side inside the box.
    bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override;
    void castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                              zvpRayHitCollector& collector) const override;
    void collideSpheres(const CollideSpheresInput& input, zvVector4f* outputArray) const override;
    void castSphere(const zvpSphereCastInput& input, const zvpCdBody& cdBody,
                    zvpRayHitCollector& collector) const override;

    zvVector4f m_plane;
    zvVector4f m_aabbCenter;
    zvVector4f m_aabbHalfExtents;

private:
    bool isInsideBox(const zvVector4f& p) const;
};
static_assert(sizeof(zvpPlaneShape) == 80, "zvpPlaneShape layout (64-bit)");
