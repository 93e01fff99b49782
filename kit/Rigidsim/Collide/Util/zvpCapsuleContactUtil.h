#pragma once

// Closest points of two segments, the contact of two capsules and up to three contacts of a
// capsule against a triangle with a radius. A contact's normal points from the second shape
// towards the first, its w holds the signed distance (negative: penetration) and its position
// lies on the second shape's surface.

#include <Common/Base/Math/Collide/zvCollideCapsuleUtil.h>
#include <Rigidsim/Collide/Util/zvpCollideTriangleUtil.h>

namespace zvpCapsuleContactUtil
{
    using ContactPoint = zvCollideCapsuleUtil::ContactPoint;

    /// Parameters (0..1, replicated) of the closest points of segments A and B, each a start point
    /// and a direction. Parallel segments take A's end (s = 1).
    void closestSegmentParameters(const zvVector4f& aStart, const zvVector4f& aDir, const zvVector4f& bStart,
                                  const zvVector4f& bDir, zvVector4f& sOut, zvVector4f& tOut);

    /// Closest points as a point on A, the difference (A minus B) and its squared length. The end
    /// mask has lane 0 set when A's parameter is 1, lane 1 when it is 0, lanes 2 and 3 likewise for B.
    zvVector4fComparison closestSegmentPoints(zvVector4fComparison& endMaskOut, const zvVector4f& aStart,
                                              const zvVector4f& aDir, const zvVector4f& bStart, const zvVector4f& bDir,
                                              zvVector4f& pointAOut, zvVector4f& diffOut,
                                              zvSimdReal& distanceSquaredOut);

    /// ZV_FAILURE, with the output untouched, when the capsules are farther apart than the tolerance.
    zvResult closestPointCapsuleCapsule(const zvVector4f* capsuleA, zvReal radiusA, const zvVector4f* capsuleB,
                                        zvReal radiusB, zvReal tolerance, ContactPoint& pointOut);
    zvResult closestPointCapsuleCapsule(const zvVector4f& a0, const zvVector4f& a1, const zvVector4f& b0,
                                        const zvVector4f& b1, zvSimdReal radiusA, zvSimdReal radiusB,
                                        zvSimdReal tolerance, zvVector4f& positionOut, zvVector4f& normalOut);

    /// Writes all three slots; a slot whose distance is not below the caller's tolerance is no
    /// contact. With edgeMode set, a capsule beside the triangle is tested against its edges as
    /// capsules of the triangle's radius. features, when given, receives three records.
    void capsuleTriangleContacts(const zvVector4f* capsule, zvReal capsuleRadius, const zvVector4f* triangle,
                                 zvReal triangleRadius, const zvpCollideTriangleUtil::PointTriangleDistanceCache& cache,
                                 zvReal tolerance, bool edgeMode, ContactPoint* points,
                                 zvpFeatureOutput* features = nullptr);
} // namespace zvpCapsuleContactUtil
