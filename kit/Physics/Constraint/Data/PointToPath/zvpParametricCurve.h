#pragma once

// A curve in its own space, walked by a real parameter: the path of the
// point-to-path joint.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvpParametricCurve : public zvReferencedObject
{
public:
    virtual void getPoint(zvReal t, zvVector4f& pointOut) const = 0;
    /// The parameter of the curve point nearest to point, searched from a guess.
    virtual zvReal getNearestPoint(zvReal guess, const zvVector4f& point, zvVector4f& nearestOut) const = 0;
    virtual void getTangent(zvReal t, zvVector4f& tangentOut) const = 0;
    virtual zvReal getStart() const = 0;
    virtual zvReal getEnd() const = 0;
    virtual zvReal getLengthFromStart(zvReal t) const = 0;
    virtual void getBinormal(zvReal t, zvVector4f& binormalOut) const = 0;
    virtual zvBool isClosedLoop() const = 0;
    virtual void getPointsToDraw(zvArray<zvVector4f>& pointsOut) const = 0;
    virtual void transformPoints(const zvTransformf& t) = 0;
    /// A new curve, one reference held by the caller.
    virtual zvpParametricCurve* clone() const = 0;
};
