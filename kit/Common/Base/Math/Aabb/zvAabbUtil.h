#pragma once

// Boxes of point sets, boxes moved by transforms and the transforms that
// cover a body's sweep over one step.

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>

class zvQTransformf;
class zvQsTransformf;
class zvMotionState;

namespace zvAabbUtil
{
    /// Transforms covering a body's motion over a step; each intermediate transform's
    /// translation w holds the expansion factor of its segment.
    struct SweptAabbInput
    {
        enum
        {
            MAX_TRANSFORMS = 4
        };

        const zvMotionState* m_motionState;
        zvTransformf m_transforms[MAX_TRANSFORMS];
        zvInt32 m_numTransforms;
        zvTransformf m_startTransform;
        zvTransformf m_endTransform;
    };
    static_assert(sizeof(SweptAabbInput) == 416 && alignof(SweptAabbInput) == 16);

    /// Lane-wise min and max over count points from the empty box; w lanes 0 when count > 0.
    void calcAabbOfPoints(const zvVector4f* points, int count, zvAabb& out);
    void calcAabbOfPointPointers(const zvVector4f* const* points, int count, zvAabb& out);
    /// count float triples, each strideBytes after the previous (4-byte aligned).
    void calcAabbOfFloat3Array(const zvFloat32* first, int count, int strideBytes, zvAabb& out);

    void transformAabb(const zvTransformf& t, const zvAabb& box, zvAabb& out);
    /// As transformAabb with extra added to the half extent.
    void transformAabbExpanded(const zvTransformf& t, const zvAabb& box, const zvVector4f& extra, zvAabb& out);
    void transformAabbByQTransform(const zvQTransformf& t, const zvAabb& box, zvAabb& out);
    void transformAabbByQsTransform(const zvQsTransformf& t, const zvAabb& box, zvAabb& out);
    /// The centre moved by the transform, the half extents by the absolute rotation.
    void transformAabbCenterHalfExtents(const zvTransformf& t, const zvVector4f& halfExtents, const zvVector4f& center, zvAabb& out);

    void initSweptAabbInput(const zvMotionState* ms, SweptAabbInput& out);
}
