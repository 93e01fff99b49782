#pragma once

// Operations on arrays of 2-D points: convex hulls (as indices or points,
// of a point set or of a simple polyline) and the smallest-area oriented
// rectangle. Scratch comes from the calling thread's stack allocator.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector2f.h>

class zvVector2fUtil
{
public:
    /// Appends the input indices of the hull, counter-clockwise and closed
    /// (first index repeated). indicesOut must be empty with room for the
    /// number of distinct points + 1; less room is reported and fails.
    /// Points on a hull edge are left out. ZV_FAILURE without scratch memory.
    static zvResultEnum convexHullIndices(const zvArrayBase<zvVector2f>& points, zvArrayBase<int>& indicesOut);

    /// The closed hull as points, appended to the empty hullOut.
    static zvResultEnum convexHull(const zvArrayBase<zvVector2f>& points, zvArray<zvVector2f>& hullOut);

    /// Hull of a simple polyline (points in order, at least 3) by the deque
    /// method; replaces the contents of indicesOut with the closed hull.
    static zvResultEnum convexHullSimplePolyline(const zvArrayBase<zvVector2f>& points, zvArray<int>& indicesOut);

    /// The oriented rectangle of least area around the points: centre and
    /// two half-axes. Returns the area; 3.40282002e38 with the outputs
    /// untouched when no hull edge gave a rectangle (fewer than 2 distinct points).
    static zvReal minimumAreaRectangle(const zvArrayBase<zvVector2f>& points, zvVector2f& centreOut,
                                       zvVector2f& halfAxis0Out, zvVector2f& halfAxis1Out, zvResult& resultOut);

    /// True when the segments cross strictly inside both (parallel or touching: false).
    static bool segmentsIntersectStrictly(const zvVector2f& p0, const zvVector2f& p1, const zvVector2f& p2,
                                          const zvVector2f& p3);
};
