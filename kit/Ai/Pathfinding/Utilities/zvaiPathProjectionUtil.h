#pragma once

// Projection of segments onto nav-mesh faces along the up direction.

#include <Ai/Pathfinding/Character/zvaiPath.h>
#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvaiSectionAccessor;

class zvaiPathProjectionUtil
{
public:
    /// Lifts the point along d onto the face loop (first vertex repeated at the end) by the weights
    /// of the first fan triangle holding it. False when none does: the point is then reduced to its
    /// component across d.
    static bool calcBary(const zvArrayBase<zvVector4f>& faceLoop, const zvVector4f& d, zvVector4f& pointInOut);
    /// calcBary onto the face of a loaded section named by its key.
    static bool projectPointOntoFace(zvaiSectionAccessor& accessor, const zvVector4f& d, zvaiPackedKey faceKey,
                                     zvVector4f& pointInOut);
    /// Appends the points to the path, merging points nearer than mergeDistance and dropping points
    /// on a straight run, within one section and between points of agreeing normals.
    static void simplifyPath(const zvArrayBase<zvaiPath::PathPoint>& points, zvaiPath& pathOut, zvReal mergeDistance,
                             zvReal straightCosine, zvReal normalCosine);

    /// Whether part of segment start..end, projected along up, lies inside the convex face whose
    /// vertex loop (first vertex repeated at the end) is given; clippedStartOut and clippedEndOut
    /// are the ends of that part, moved along up onto the face's plane. Either winding is accepted.
    static bool projectSegmentOntoFace(const zvArrayBase<zvVector4f>& faceLoop, int faceIndex, const zvVector4f& start,
                                       const zvVector4f& end, const zvVector4f& up, zvVector4f& clippedStartOut,
                                       zvVector4f& clippedEndOut);
};
