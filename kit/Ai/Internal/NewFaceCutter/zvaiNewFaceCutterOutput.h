#pragma once

// Writes the closed regions of a finished sweep as convex pieces and maps
// their vertices back onto the face.

#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterState.h>

struct zvaiFaceCutResults;

namespace zvaiNewFaceCutterUtil
{
    /// Drops back-and-forth edge pairs; false when the region collapsed.
    bool removeSpikes(State& state, zvInt32 region);
    void removeCollapsedRegions(State& state);
    /// False when the results block could not be had.
    bool writeResults(State& state, zvaiFaceCutResults& results, const zvVector4f* faceVertices, int numFaceVertices);
    /// Moves each point along up onto the face's fan of triangles around its centroid.
    void fitPlanes(const zvVector4f& up, const zvVector4f* faceVertices, int n, zvVector4f* points, int numPoints);
} // namespace zvaiNewFaceCutterUtil
