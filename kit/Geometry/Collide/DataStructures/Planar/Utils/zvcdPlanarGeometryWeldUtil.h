#pragma once

// Plane and vertex welding of the exact planar geometry. Equality is decided
// on the integer equations only; the coarse direction key just brings the
// candidates together.

#include <Common/Base/Algorithm/Collide/1AxisSweep/zv1AxisSweep.h>
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPlanesCollection.h>

class zvcdPlanarGeometryWeldUtil
{
public:
    typedef zvcdPlanarGeometryPrimitives::Plane Plane;

    /// kx, ky, kz: equal for equal and opposite normals; then the plane's index.
    struct PlaneSortKey
    {
        zvInt32 m_k[3];
        zvInt32 m_index;
    };

    /// The 32-bit direction of the plane's packed normal.
    static void computePlaneSortKey(const Plane& plane, zvIntVector& keyOut);
    static ZV_FORCE_INLINE bool lessPlaneSortKey(const PlaneSortKey& a, const PlaneSortKey& b)
    {
        if (a.m_k[0] != b.m_k[0])
            return a.m_k[0] < b.m_k[0];
        if (a.m_k[1] != b.m_k[1])
            return a.m_k[1] < b.m_k[1];
        return a.m_k[2] < b.m_k[2];
    }

    /// 0 different, 1 identical integer equations, 2 b is the exact negation of a.
    static int comparePlanes(const Plane& a, const Plane& b);

    /// planesOut = the six bounds, then one plane per group of identical or
    /// opposite planes of planesIn; remapOut gets one id per input plane.
    /// Refused room on the heap it fails with planesOut empty.
    static zvResult weldPlanes(const zvArray<Plane>& planesIn, zvArray<Plane>& planesOut, zvArray<int>& remapOut);

    /// For each plane of a, the id of the identical or opposite plane of b, or unmatchedId.
    static void computePlaneRemap(const zvArray<Plane>& planesA, const zvArray<Plane>& planesB, zvArray<int>& remapOut,
                                  int unmatchedId);

    /// Appends the pairs of vertices (x, y, z, unused) whose coordinates
    /// differ by at most 2 tolerance on every axis after float rounding.
    /// Refused the room of the boxes or a pair, fails and appends none.
    static zvResult findNearbyVertexPairs(const zvArray<zvIntVector>& vertices, zvUint32 tolerance,
                                          zvArray<zvKeyPair>& pairsOut);
};
