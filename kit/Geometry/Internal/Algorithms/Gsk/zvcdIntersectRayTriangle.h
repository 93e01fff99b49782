#pragma once

// Ray, ray-bundle and sphere-cast tests against one triangle. Stateless;
// callers find the candidate triangles and keep the nearest hit.
// The fraction and normal outputs are written only on a hit, so a caller
// may pass its nearest hit so far straight in.

#include <Geometry/Internal/Algorithms/TreeQueries/zvcdRay.h>
#include <Common/Base/Math/Vector/zvFourTransposedPoints.h>

/// Four rays in transposed form; lane k belongs to ray k.
struct zvcdRayBundle
{
    zvVector4f m_start[3];
    zvVector4f m_end[3];
    /// All ones for a ray to be cast, zero for an idle lane.
    zvVector4fComparison m_activeMask;
};

/// Flag bits of the ray-triangle routines.
enum zvcdRayTriangleFlags
{
    ZVCD_RAY_TRIANGLE_REJECT_SIDE_1 = 1,
    ZVCD_RAY_TRIANGLE_REJECT_SIDE_2 = 2,
    ZVCD_RAY_TRIANGLE_TRIM_VERTICES = 8
};

/// Edge tolerance of zvcdIntersectRayTriangle: an absolute distance in all lanes (2e-4).
extern zvVector4f g_zvcdRayTriangleTolerance;

/// 0 no hit; 1 hit with the origin on the side (V2 - V0) x (V1 - V0) points to; 2 hit from the other side.
/// On a hit the fraction (lane x in: the segment end) becomes the hit fraction in all lanes and
/// normal the unnormalised face normal turned towards the origin.
int zvcdIntersectRayTriangle(const zvcdRay& ray, const zvVector4f& v0, const zvVector4f& v1, const zvVector4f& v2, int flags,
                             zvVector4f& fractionInOut, zvVector4f& normalOut);
/// As zvcdIntersectRayTriangle with exact edge signs (no tolerance, no trimming).
int zvcdIntersectRayTriangleFraction(const zvcdRay& ray, const zvVector4f& v0, const zvVector4f& v1, const zvVector4f& v2, int flags,
                                     zvVector4f& fractionInOut, zvVector4f& normalOut);
/// Hit mask of the four rays; hit lanes get their fraction and unit normal (facing the start).
zvVector4fComparison zvcdIntersectRayBundleTriangle(const zvcdRayBundle& bundle, const zvVector4f& v0, const zvVector4f& v1,
                                                    const zvVector4f& v2, zvSimdReal tolerance, zvFourTransposedPoints& normalsOut,
                                                    zvVector4f& fractionsInOut);
/// Sphere of radius swept along the ray (maximum fraction in the direction's w). 1 on a hit with
/// the fraction and the touching plane (unit normal, offset in w); 0 with nothing written.
int zvcdIntersectSphereCastTriangle(const zvcdRay& ray, zvSimdReal radius, const zvVector4f& v0, const zvVector4f& v1,
                                    const zvVector4f& v2, zvVector4f& fractionOut, zvVector4f& planeOut);
