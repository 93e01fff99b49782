#include <Physics/Constraint/Data/PointToPath/zvpLinearParametricCurve.h>

#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Data/Util/zvpConstraintFrameUtil.h>

namespace
{
    ZV_FORCE_INLINE zvVector4f lerp(const zvVector4f& a, const zvVector4f& b, zvReal u)
    {
        zvVector4f d = b;
        d.sub(a);
        zvVector4f p = a;
        p.addMul(d, zvSimdReal(u));
        return p;
    }

    ZV_FORCE_INLINE zvVector4f difference(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f d = a;
        d.sub(b);
        return d;
    }

    ZV_FORCE_INLINE zvReal dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.dot<3>(b).getReal();
    }

    /// Unit direction from a to b; zero for a zero-length segment.
    ZV_FORCE_INLINE zvVector4f unitDirection(const zvVector4f& a, const zvVector4f& b)
    {
        return zvpConstraintFrameUtil::normalized(difference(b, a));
    }

    /// Moves t towards d by (s - gap) / (2 s) of the way and normalises.
    ZV_FORCE_INLINE void blendTowards(zvVector4f& tangent, const zvVector4f& d, zvReal gap, zvReal s)
    {
        tangent.addMul(difference(d, tangent), zvSimdReal((s - gap) * 0.5f / s));
        tangent = zvpConstraintFrameUtil::normalized(tangent);
    }

    /// The segment index of a parameter; NaN and negatives give 0, and parameters too large for an int (a loaded
    /// curve's or runtime's damaged guess) a large index that the callers clamp to the last segment.
    ZV_FORCE_INLINE int integerPart(zvReal t)
    {
        return t > 0.0f ? (t < 1.0e9f ? int(t) : 1000000000) : 0;
    }
} // namespace

zvpLinearParametricCurve::zvpLinearParametricCurve()
    : m_smoothingFactor(0.01f), m_closedLoop(false), m_dirNotParallelToTangentAlongWholePath(0.0f, 1.0f, 0.0f, 0.0f)
{
}

void zvpLinearParametricCurve::addPoint(const zvVector4f& point)
{
    const int n = m_points.getSize();
    m_distance.pushBack(n == 0 ? 0.0f : m_distance[n - 1] + difference(point, m_points[n - 1]).length<3>().getReal());
    m_points.pushBack(point);
}

void zvpLinearParametricCurve::recomputeDistances()
{
    m_distance.clear();
    for (int i = 0; i < m_points.getSize(); ++i)
        m_distance.pushBack(
            i == 0 ? 0.0f : m_distance[i - 1] + difference(m_points[i], m_points[i - 1]).length<3>().getReal());
}

int zvpLinearParametricCurve::segmentOf(zvReal t) const
{
    const int i = integerPart(t);
    return i + 1 < m_points.getSize() ? i : m_points.getSize() - 2;
}

void zvpLinearParametricCurve::getPoint(zvReal t, zvVector4f& pointOut) const
{
    const int n = m_points.getSize();
    if (n == 0)
    {
        pointOut.setZero();
        return;
    }
    const int i = integerPart(t);
    if (i + 1 < n)
        pointOut = lerp(m_points[i], m_points[i + 1], t - zvReal(i));
    else
        pointOut = m_points[n - 1];
}

zvReal zvpLinearParametricCurve::nearestOnce(zvReal guess, const zvVector4f& point, zvVector4f& nearestOut) const
{
    const int last = m_points.getSize() - 1;
    int i = segmentOf(guess);
    zvReal u = 0.0f;
    // Points of a damaged curve can send the walk back and forth between two segments: it stops after as many
    // steps as a walk over every segment both ways takes, on the segment it has reached.
    for (int steps = 0;; ++steps)
    {
        if (steps > 2 * last)
        {
            u = u > 0.0f ? (u < 1.0f ? u : 1.0f) : 0.0f;
            break;
        }
        const zvVector4f c = difference(m_points[i + 1], m_points[i]);
        const zvReal lengthSquared = dot3(c, c);
        // A zero-length segment has every point at its start.
        u = lengthSquared > 0.0f ? dot3(difference(point, m_points[i]), c) / lengthSquared : 0.0f;
        if (u >= 0.0f)
        {
            const zvVector4f g = difference(point, m_points[i + 1]);
            if (dot3(g, c) <= 0.0f || i + 2 > last)
                break;
            const zvVector4f next = difference(m_points[i + 2], m_points[i + 1]);
            if (dot3(g, next) <= 0.0f)
            {
                // The corner region between the two segments.
                if (dot3(g, zvpConstraintFrameUtil::normalized(c)) < -dot3(g, zvpConstraintFrameUtil::normalized(next)))
                    u = 0.99f;
                else
                {
                    ++i;
                    u = 0.01f;
                }
                break;
            }
            ++i;
        }
        else
        {
            if (i == 0)
                break;
            --i;
        }
    }
    nearestOut = lerp(m_points[i], m_points[i + 1], u);
    return zvReal(i) + u;
}

zvReal zvpLinearParametricCurve::getNearestPoint(zvReal guess, const zvVector4f& point, zvVector4f& nearestOut) const
{
    if (m_points.getSize() < 2)
    {
        ZV_ASSERT(0x5967b43a, false, "m_points.getSize() > 1");
        getPoint(0.0f, nearestOut);
        return 0.0f;
    }
    const zvReal result = nearestOnce(guess, point, nearestOut);
    if (!m_closedLoop)
        return result;
    // Near either end of a loop the nearest point may lie across the seam: one retry from the
    // other end, never more, so the search always ends. The retry can run off that end of the
    // polyline, so the nearer of the two answers is kept.
    const zvReal last = getEnd();
    if (result >= 0.25f && result <= last - 0.25f)
        return result;
    const zvReal retryGuess = result < 0.25f ? last - (1.0f - result) : 1.0f - (last - result);
    zvVector4f retried;
    const zvReal retryResult = nearestOnce(retryGuess, point, retried);
    if (difference(retried, point).lengthSquared<3>().getReal() <
        difference(nearestOut, point).lengthSquared<3>().getReal())
    {
        nearestOut = retried;
        return retryResult;
    }
    return result;
}

void zvpLinearParametricCurve::getTangent(zvReal t, zvVector4f& tangentOut) const
{
    if (m_points.getSize() < 2)
    {
        tangentOut.setZero();
        return;
    }
    const int lastIndex = m_points.getSize() - 1;
    const zvReal s = m_smoothingFactor;
    int g = segmentOf(t);
    int h = g + 1;
    tangentOut = unitDirection(m_points[g], m_points[h]);
    if (s <= 0.0f)
        return;
    if (t - zvReal(g) < s && g > 0)
    {
        blendTowards(tangentOut, unitDirection(m_points[g - 1], m_points[g]), t - zvReal(g), s);
        --g;
        --h;
    }
    if (zvReal(h) - t < s && h < lastIndex)
        blendTowards(tangentOut, unitDirection(m_points[g + 1], m_points[h + 1]), zvReal(h) - t, s);
}

zvReal zvpLinearParametricCurve::getLengthFromStart(zvReal t) const
{
    const int n = m_distance.getSize();
    if (n < 2)
        return 0.0f;
    const int last = n - 1;
    const int i = integerPart(t);
    if (i < last)
        return m_distance[i] + (t - zvReal(i)) * (m_distance[i + 1] - m_distance[i]);
    return m_distance[last] + (t - zvReal(last)) * (m_distance[last] - m_distance[last - 1]);
}

void zvpLinearParametricCurve::getBinormal(zvReal t, zvVector4f& binormalOut) const
{
    zvVector4f tangent;
    getTangent(t, tangent);
    if (tangent.getComponent(1) < 0.98f)
    {
        zvVector4f b;
        b.setCross(tangent, m_dirNotParallelToTangentAlongWholePath);
        binormalOut = zvpConstraintFrameUtil::normalized(b);
    }
    else
        binormalOut = zvpConstraintFrameUtil::perpendicular(tangent);
}

void zvpLinearParametricCurve::getPointsToDraw(zvArray<zvVector4f>& pointsOut) const
{
    pointsOut.setSize(m_points.getSize());
    for (int i = 0; i < m_points.getSize(); ++i)
        pointsOut[i] = m_points[i];
}

void zvpLinearParametricCurve::transformPoints(const zvTransformf& t)
{
    for (zvVector4f& p : m_points)
    {
        zvVector4f moved;
        moved.setTransformedPos(t, p);
        p = moved;
    }
}

zvpParametricCurve* zvpLinearParametricCurve::clone() const
{
    zvpLinearParametricCurve* copy = new zvpLinearParametricCurve();
    for (const zvVector4f& p : m_points)
        copy->addPoint(p);
    copy->m_closedLoop = m_closedLoop;
    copy->m_dirNotParallelToTangentAlongWholePath = m_dirNotParallelToTangentAlongWholePath;
    copy->m_dirNotParallelToTangentAlongWholePath.zeroComponent3();
    for (int i = 0; i < m_distance.getSize(); ++i)
        copy->m_distance[i] = m_distance[i];
    // The smoothing belongs to the curve's shape: a copy that lost it would bend differently.
    copy->m_smoothingFactor = m_smoothingFactor;
    return copy;
}
