#pragma once

// Turns a physics shape into groups of points, one group per convex piece,
// in the space the given transform places it in; the rigid-body silhouette
// generator casts one silhouette per group.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/QsTransform/zvQsTransformf.h>
#include <Rigidsim/Collide/Shape/zvpShapeHierarchyWalker.h>

class zvpShape;

/// Appends each leaf's points, placed by the accumulated transform, and the leaf's point count.
class zvaiSilhouetteHierarchyWalker : public zvpShapeHierarchyWalker
{
public:
    zvaiSilhouetteHierarchyWalker(zvArray<zvVector4f>* pointsOut, zvArray<int>* sizesOut)
        : m_points(pointsOut), m_sizes(sizesOut)
    {
    }
    int visitLeaf(const zvpShape* shape, const zvQsTransformf& transform) override;

    zvArray<zvVector4f>* m_points;
    zvArray<int>* m_sizes;
};

class zvaiRigidsimSilhouetteBuilder
{
public:
    /// Walks the shape with a silhouette walker; the walk's control code.
    static int getSilhouettePoints(const zvpShape* shape, const zvQsTransformf& transform,
                                   zvArray<zvVector4f>& pointsOut, zvArray<int>& sizesOut);
    /// Containers by child key, wrappers with their placement composed, multi-spheres sphere by sphere.
    static int walkShapeHierarchy(const zvpShape* shape, zvpShapeHierarchyWalker& walker,
                                  const zvQsTransformf& transform);
    /// The points of one convex leaf in its own space; other shapes report and leave the output.
    static void getConvexShapePoints(const zvpShape* shape, zvArray<zvVector4f>& pointsOut);
};
