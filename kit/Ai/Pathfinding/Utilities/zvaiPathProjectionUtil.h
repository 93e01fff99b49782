#pragma once

// Projection of segments onto nav-mesh faces along the up direction.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvaiPathProjectionUtil
{
public:
    /// Whether part of segment start..end, projected along up, lies inside the convex face whose
    /// vertex loop (first vertex repeated at the end) is given; clippedStartOut and clippedEndOut
    /// are the ends of that part, moved along up onto the face's plane. Either winding is accepted.
    static bool projectSegmentOntoFace(const zvArrayBase<zvVector4f>& faceLoop, int faceIndex, const zvVector4f& start,
                                       const zvVector4f& end, const zvVector4f& up, zvVector4f& clippedStartOut,
                                       zvVector4f& clippedEndOut);
};
