#pragma once

// A polyline whose parameter i is point i, with a tangent blended between
// neighbouring segments over a small parameter range. Fewer than two points,
// or a segment of zero length, answer neutral values instead of dividing by
// zero: the last point, a zero tangent, length 0.

#include <Physics/Constraint/Data/PointToPath/zvpParametricCurve.h>

class zvpLinearParametricCurve : public zvpParametricCurve
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpLinearParametricCurve)

    zvpLinearParametricCurve();

    /// Appends the point and its arc length from the first point.
    void addPoint(const zvVector4f& point);

    void getPoint(zvReal t, zvVector4f& pointOut) const override;
    zvReal getNearestPoint(zvReal guess, const zvVector4f& point, zvVector4f& nearestOut) const override;
    void getTangent(zvReal t, zvVector4f& tangentOut) const override;
    zvReal getStart() const override { return 0.0f; }
    zvReal getEnd() const override { return zvReal(m_points.getSize() - 1); }
    zvReal getLengthFromStart(zvReal t) const override;
    void getBinormal(zvReal t, zvVector4f& binormalOut) const override;
    zvBool isClosedLoop() const override { return m_closedLoop; }
    void getPointsToDraw(zvArray<zvVector4f>& pointsOut) const override;
    void transformPoints(const zvTransformf& t) override;
    zvpParametricCurve* clone() const override;

    ZV_FORCE_INLINE void setSmoothingFactor(zvReal s) { m_smoothingFactor = s; }
    ZV_FORCE_INLINE zvReal getSmoothingFactor() const { return m_smoothingFactor; }
    ZV_FORCE_INLINE void setClosedLoop(zvBool closed) { m_closedLoop = closed; }
    /// m_distance rebuilt from m_points: one running length per point.
    void recomputeDistances();

public:
    zvReal m_smoothingFactor;
    zvBool m_closedLoop;
    zvVector4f m_dirNotParallelToTangentAlongWholePath;
    zvArray<zvVector4f> m_points;
    zvArray<zvReal> m_distance;

private:
    /// The segment (i, i + 1) holding t, the last one past the end; needs two points.
    int segmentOf(zvReal t) const;
    zvReal nearestOnce(zvReal guess, const zvVector4f& point, zvVector4f& nearestOut) const;
};
