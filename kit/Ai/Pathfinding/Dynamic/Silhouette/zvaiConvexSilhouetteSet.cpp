/*
 * Stores a generator's loops in one shared vertex pool, checks single loops for closure and
 * convexity, and builds the axes used to flatten them. The pool and its offsets are refilled
 * together by set, because a loop's end is read from the next offset or the pool's end. The checks
 * report through ZV_ASSERT and carry on, so one pass can reveal several broken rules.
 */
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiConvexSilhouetteSet.h>

#include <Common/Base/System/Error/zvError.h>

void zvaiConvexSilhouetteSet::set(const zvArrayBase<zvVector4f>& vertices, const zvArrayBase<int>& sizes,
                                  const zvQTransformf& transform, const zvVector4f& up)
{
    const int poolSize = vertices.getSize();
    if (m_vertexPool.getCapacity() < poolSize)
    {
        m_vertexPool.reserveExactly(poolSize);
    }
    m_vertexPool.setSize(poolSize);
    for (int i = 0; i < m_vertexPool.getSize(); ++i)
    {
        m_vertexPool[i] = vertices[i];
    }

    m_silhouetteOffsets.setSize(sizes.getSize());
    // Offsets are a running sum of the sizes: 9 vertices with sizes 5 and 4 give offsets 0 and 5,
    // and the last loop ends at 9. A further size would start at 9, so it is reported and dropped.
    int vertexPoolOffset = 0;
    int kept = 0;
    for (; kept < m_silhouetteOffsets.getSize(); ++kept)
    {
        if (vertexPoolOffset >= m_vertexPool.getSize())
        {
            ZV_ASSERT(0x1F1A5E10, false, "Insufficient vertex pool vertices for silhouettes");
            break;
        }
        m_silhouetteOffsets[kept] = vertexPoolOffset;
        vertexPoolOffset += sizes[kept];
    }
    // Every reader follows the offsets into the pool: a silhouette that would start past it is dropped.
    m_silhouetteOffsets.setSize(kept);
    // The sizes kept must use up the pool exactly. Sizes 5 and 6 over 9 vertices sum to 11 and are
    // reported, and the second loop then spans 5 to 9.
    ZV_ASSERT(0x1F1A5E11, m_vertexPool.getSize() == vertexPoolOffset, "m_vertexPool.getSize() == vertexPoolOffset");

    m_cachedTransform.m_rotation = transform.m_rotation;
    m_cachedTransform.m_translation = transform.m_translation;
    m_cachedUp = up;
}

namespace
{
    // The comparison is exact because the closing vertex should be a copy, not merely close; w is
    // ignored.
    bool sameXyz(const zvVector4f& a, const zvVector4f& b)
    {
        return a.getComponent<0>() == b.getComponent<0>() && a.getComponent<1>() == b.getComponent<1>() &&
               a.getComponent<2>() == b.getComponent<2>();
    }

    // A left turn about up is positive and a straight corner is 0, which fails. The value scales
    // with the edge lengths: (2, 0, 0) then (0, 3, 0) about +z gives 6.
    bool isConvexCorner(const zvVector4f& d1, const zvVector4f& d2, const zvVector4f& up)
    {
        zvVector4f c;
        c.setCross(d1, d2);
        const zvReal sineAngle = c.dot<3>(up).getReal();
        return sineAngle > 0.0f;
    }
} // namespace

bool zvaiConvexSilhouette::validateHull(const zvArrayBase<zvVector4f>& points, const zvVector4f& up)
{
    const int n = points.getSize();
    if (n <= 3)
    {
        ZV_ASSERT(0x6E3B0A01, false, "Hull is invalid : Must have at least 3 verts (plus one duplicate). ");
    }
    // Short loops are reported yet still examined, but an empty one must stop before points[n - 1]
    // is read.
    if (n == 0)
    {
        return false;
    }

    bool closed = true;
    if (!sameXyz(points[n - 1], points[0]))
    {
        closed = false;
        ZV_ASSERT(0x6E3B0A02, false, "Hull is invalid : Last vertex must be copy of first vertex.");
    }

    for (int i = 0; i < n - 2; ++i)
    {
        ZV_ASSERT(0x6E3B0A03, points[i].isOk<3>(), "points[i].isOk<3>()");
        zvVector4f d;
        d.setSub(points[i + 1], points[i]);
        const zvReal diffLength = d.length<3>().getReal();
        // Written as a negated greater-than so that a NaN length is reported too.
        if (!(diffLength > 1e-3f * 0.5f))
        {
            ZV_ASSERT(0x6E3B0A04, false,
                      "diffLength > 1e-3f * 0.5f\nHull is invalid : two points (" << i << "," << i + 1
                                                                                  << ") are too close to each other");
        }
    }

    for (int e = 1; e <= n - 2; ++e)
    {
        zvVector4f d1;
        zvVector4f d2;
        d1.setSub(points[e], points[e - 1]);
        d2.setSub(points[e + 1], points[e]);
        if (!isConvexCorner(d1, d2, up))
        {
            ZV_ASSERT(0x6E3B0A05, false, "sineAngle > 0.0f\nHull is invalid : edge " << e - 1 << " is concave");
        }
    }

    if (n >= 2)
    {
        // The corner at the repeated first point.
        zvVector4f d1;
        zvVector4f d2;
        // The edge arriving at the closing vertex is paired with the one leaving the first; for n
        // = 5 that is 3 to 4 against 0 to 1.
        d1.setSub(points[n - 1], points[n - 2]);
        d2.setSub(points[1], points[0]);
        if (!isConvexCorner(d1, d2, up))
        {
            ZV_ASSERT(0x6E3B0A05, false, "sineAngle > 0.0f\nHull is invalid : edge " << n - 2 << " is concave");
        }
    }
    return closed;
}

zvVector4f zvaiSilhouetteReferenceFrame::perpendicularAxis(const zvVector4f& n)
{
    const zvReal x = n.getComponent(0);
    const zvReal y = n.getComponent(1);
    const zvReal z = n.getComponent(2);
    zvVector4f r;
    // This amounts to y * y < z * z, and the larger of the two is kept so the result does not
    // collapse. For (0, 1, 0) the first form would be all zeros, while the second gives (-1, 0,
    // 0). The input must not be zero.
    if (x * x + y * y < x * x + z * z)
    {
        r.set(-z, 0.0f, x, 0.0f);
    }
    else
    {
        r.set(-y, x, 0.0f, 0.0f);
    }
    r.normalize<3>();
    return r;
}

bool zvaiSilhouetteReferenceFrame::set(const zvVector4f& up, const zvVector4f& referenceAxis)
{
    m_up = up;
    m_referenceAxis = referenceAxis;
    m_orthogonalAxis.setCross(up, referenceAxis);
    // Normalising gives the third axis unit length even if the inputs are not quite perpendicular.
    // isOk measures lengths only, so the angle between them is up to the caller, and the axes stay
    // stored even when it returns false.
    m_orthogonalAxis.normalize<3>();
    m_orthogonalAxis.zeroComponent3();
    return isOk();
}

namespace
{
    bool isUnitAxis(const zvVector4f& v)
    {
        if (!v.isOk<3>())
        {
            return false;
        }
        // The tolerance applies to the squared length, so the length itself may be off by about
        // 0.00005: 1.00004 passes and 1.0001 does not.
        const zvReal diff = v.lengthSquared<3>().getReal() - 1.0f;
        return (diff < 0.0f ? -diff : diff) < 1e-4f;
    }
} // namespace

bool zvaiSilhouetteReferenceFrame::isOk() const
{
    // Each axis is tested into its own flag before the flags are combined, so one bad axis does
    // not hide the report on another.
    const bool referenceOk = isUnitAxis(m_referenceAxis);
    ZV_ASSERT(0x3D5B7C01, referenceOk, "Invalid m_referenceAxis");
    const bool upOk = isUnitAxis(m_up);
    ZV_ASSERT(0x3D5B7C02, upOk, "Invalid m_up");
    const bool orthogonalOk = isUnitAxis(m_orthogonalAxis);
    ZV_ASSERT(0x3D5B7C03, orthogonalOk, "Invalid m_orthogonalAxis");
    return referenceOk && upOk && orthogonalOk;
}
