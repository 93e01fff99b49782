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
};
