#include <Ai/Pathfinding/Utilities/zvaiPathProjectionUtil.h>

#include <Common/Base/Monitor/zvMonitorStream.h>

#include <cmath>

namespace
{
    zvReal dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.getComponent<0>() * b.getComponent<0>() + a.getComponent<1>() * b.getComponent<1>() +
               a.getComponent<2>() * b.getComponent<2>();
    }

    zvVector4f along(const zvVector4f& p, const zvVector4f& d, zvReal t)
    {
        return zvVector4f(p.getComponent<0>() + d.getComponent<0>() * t, p.getComponent<1>() + d.getComponent<1>() * t,
                          p.getComponent<2>() + d.getComponent<2>() * t, 0.0f);
    }

    zvVector4f cross3(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f c;
        c.setCross(a, b);
        return c;
    }
} // namespace

bool zvaiPathProjectionUtil::projectSegmentOntoFace(const zvArrayBase<zvVector4f>& faceLoop, int faceIndex,
                                                    const zvVector4f& start, const zvVector4f& end,
                                                    const zvVector4f& up, zvVector4f& clippedStartOut,
                                                    zvVector4f& clippedEndOut)
{
    (void)faceIndex;
    const int n = faceLoop.getSize() - 1;
    if (n < 3)
    {
        return false;
    }
    ZV_TIMER_BEGIN("TtprojectSegmentOntoFace");
    // Newell normal: its sign against up tells the winding, its direction the face's plane.
    zvVector4f normal(0.0f, 0.0f, 0.0f, 0.0f);
    zvVector4f centroid(0.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < n; ++i)
    {
        normal.setAdd(normal, cross3(faceLoop[i], faceLoop[i + 1]));
        centroid.setAdd(centroid, faceLoop[i]);
    }
    centroid = along(zvVector4f(0.0f, 0.0f, 0.0f, 0.0f), centroid, 1.0f / zvReal(n));
    const zvReal winding = dot3(normal, up) >= 0.0f ? 1.0f : -1.0f;

    zvVector4f d;
    d.setSub(end, start);
    zvReal lo = 0.0f;
    zvReal hi = 1.0f;
    for (int i = 0; i < n && lo <= hi; ++i)
    {
        zvVector4f e;
        e.setSub(faceLoop[i + 1], faceLoop[i]);
        // Inward normal of the edge within the plane across up.
        const zvVector4f inward = along(zvVector4f(0.0f, 0.0f, 0.0f, 0.0f), cross3(up, e), winding);
        zvVector4f rel;
        rel.setSub(start, faceLoop[i]);
        const zvReal dist0 = dot3(rel, inward);
        const zvReal rate = dot3(d, inward);
        if (rate == 0.0f)
        {
            if (dist0 < 0.0f)
            {
                lo = 1.0f;
                hi = 0.0f;
            }
            continue;
        }
        const zvReal t = -dist0 / rate;
        if (rate > 0.0f)
        {
            lo = t > lo ? t : lo;
        }
        else
        {
            hi = t < hi ? t : hi;
        }
    }
    const bool overlaps = hi > lo;
    if (overlaps)
    {
        const zvReal nUp = dot3(normal, up);
        zvVector4f ends[2] = {along(start, d, lo), along(start, d, hi)};
        for (zvVector4f& p : ends)
        {
            // Along up onto the plane; a face seen edge-on from up keeps the segment's point.
            if (std::fabs(nUp) > 1.1920929e-07f * std::sqrt(dot3(normal, normal)))
            {
                zvVector4f rel;
                rel.setSub(centroid, p);
                p = along(p, up, dot3(rel, normal) / nUp);
            }
        }
        clippedStartOut = ends[0];
        clippedEndOut = ends[1];
    }
    ZV_TIMER_END();
    return overlaps;
}
