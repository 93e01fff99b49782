#pragma once

// A visitor over a shape tree: called for every shape before and after its
// children and for every leaf, each with the transform accumulated down to
// it. Control codes: 0 continue, 1 stop the whole walk, 2 skip the rest of
// this branch.

#include <Common/Base/Math/QsTransform/zvQsTransformf.h>

class zvpShape;

class zvpShapeHierarchyWalker
{
public:
    enum ControlCode
    {
        CONTINUE = 0,
        STOP = 1,
        SKIP_BRANCH = 2
    };

    virtual ~zvpShapeHierarchyWalker() {}
    virtual int visitLeaf(const zvpShape*, const zvQsTransformf&) { return CONTINUE; }
    virtual int preVisit(const zvpShape*, const zvQsTransformf&) { return CONTINUE; }
    virtual int postVisit(const zvpShape*, const zvQsTransformf&) { return CONTINUE; }

    /// Walks the shape: containers child by child, wrappers with their placement composed with the
    /// transform, multi-spheres as one sphere leaf each, everything else as a leaf. 1 when stopped, else 0.
    static int walk(const zvpShape* shape, zvpShapeHierarchyWalker& walker, const zvQsTransformf& transform);
    /// Height-field collections, lists, trees, meshes and other shapes whose children come by key.
    static bool isContainerType(int type);
    /// t + R (s * p): a leaf's point placed by the accumulated transform.
    static void placePoint(const zvQsTransformf& t, const zvVector4f& p, zvVector4f& out);
};
