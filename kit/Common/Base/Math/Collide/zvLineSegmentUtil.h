#pragma once

// Closest points between segments and lines, and line-plane intersection.
// Segments are a start point and a direction (end = start + direction);
// parameters run from 0 at the start to 1 at the end.

#include <Common/Base/Math/Vector/zvVector4f.h>

namespace zvLineSegmentUtil
{
    /// Clamp flags of the segment queries.
    enum ClampFlags
    {
        CLAMP_A_END = 1,
        CLAMP_A_START = 2,
        CLAMP_B_END = 4,
        CLAMP_B_START = 8
    };

    struct ClosestLineSegLineSegResult
    {
        zvVector4f m_closestPointA;
        zvVector4f m_closestAminusClosestB;
        zvReal m_distanceSquared;
        zvSimdReal m_t; ///< parameter on A
        zvSimdReal m_u; ///< parameter on B
    };
    static_assert(sizeof(ClosestLineSegLineSegResult) == 80);

    struct ClosestPointInfLineInfLineResult
    {
        zvReal m_distanceSquared;
        zvReal m_fractionA;
        zvReal m_fractionB;
        zvVector4f m_closestPointA;
        zvVector4f m_closestPointB;
    };

    struct IntersectionLinePlaneResult
    {
        zvSimdReal m_fraction;
        zvVector4f m_pointOnPlane;
    };

    /// Closest point of segment [a, b] to p: flags 8 at a, 4 at b, 0 inside.
    int closestPointLineSeg(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b, zvVector4f& out);
    int closestLineSegLineSeg(const zvVector4f& aStart, const zvVector4f& aDir, const zvVector4f& bStart, const zvVector4f& bDir,
                              ClosestLineSegLineSegResult& out);
    /// ZV_FAILURE for parallel lines (parameter A then 0).
    zvResult closestPointInfLineInfLine(const zvVector4f& aPoint, const zvVector4f& aDir, const zvVector4f& bPoint,
                                        const zvVector4f& bDir, ClosestPointInfLineInfLineResult& out);
    /// plane: normal in x, y, z, offset in w. ZV_FAILURE when the line is parallel to it.
    zvResult intersectLinePlane(const zvVector4f& start, const zvVector4f& dir, const zvVector4f& plane, IntersectionLinePlaneResult& out);
}
