#pragma once

// Turning point clouds and boxes into silhouettes: closed convex loops
// counter-clockwise about the up axis, flattened onto the plane through the
// origin perpendicular to up, simplified and grown by a safety distance.
// Output loops keep the capacity their caller gave them: a routine that
// needs more room fails, or, for bevels, falls back to mitre points.

#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiConvexSilhouetteSet.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/QTransform/zvQTransformf.h>

class zvaiConvex2dUtils
{
public:
    /// The hull of the points (generator space) about up, placed by the transform; false, with the
    /// output empty, when the output cannot hold the hull and its closing point.
    static bool buildConvexHull(const zvVector4f* points, int numPoints, const zvVector4f& up,
                                const zvVector4f& referenceAxis, const zvQTransformf& transform,
                                zvArrayBase<zvVector4f>& loopOut);

    /// Hull, flattening, welding, simplification and growth by the parameters' and the extra
    /// expansion; false for a degenerate hull (3 points or fewer) or one the output cannot hold.
    static bool getSilhouetteFromPointCloud(const zvVector4f* points, int numPoints,
                                            const zvaiSilhouetteGenerationParameters& params,
                                            const zvQTransformf& transform, zvSimdReal extraExpansion,
                                            zvSimdReal weldTolerance, zvArrayBase<zvVector4f>& loopOut);

    /// The hull of the grown box's corners (corner 0 the maximum corner); the output needs room for 9.
    static void getSilhouetteFromAabb(const zvaiSilhouetteGenerationParameters& params, const zvAabb& box,
                                      const zvQTransformf& transform, zvSimdReal extraExpansion,
                                      zvArrayBase<zvVector4f>& loopOut);
    static void getSilhouetteFromAabb(const zvaiSilhouetteGenerationParameters& params, const zvAabb& box,
                                      zvSimdReal extraExpansion, zvArrayBase<zvVector4f>& loopOut);

    /// Drops points closer than the tolerance (a squared distance) to their predecessor; never below 4.
    static void weld(zvArrayBase<zvVector4f>& loop, zvSimdReal tolerance);

    /// Drops nearly straight corners, relative to the loop's largest extent; never below 4 points.
    static void removeColinear(zvSimdReal relativeThreshold, const zvVector4f& up, zvArrayBase<zvVector4f>& loop);

    /// Grows a counter-clockwise loop outward by radius: mitres, or two bevel points at corners whose
    /// half-turn cosine is below the threshold while the loop has spare capacity.
    static void expandByRad2(zvArrayBase<zvVector4f>& loop, const zvVector4f& up, zvSimdReal radius,
                             zvReal bevelThreshold);

    /// Reports input points outside the hull (projected along up) and, unless allowed, repeated hull points.
    static bool validateHull(const zvArrayBase<zvVector4f>& inputPoints, const zvVector4f& up,
                             const zvArrayBase<zvVector4f>& hull, bool allowDuplicates);
};
