/*
 * Clips segments to nav-mesh faces, lifts points onto them and thins finished paths. Faces come in
 * as vertex loops whose first vertex is repeated at the end, so edge i runs from entry i to entry
 * i + 1 without wrapping round. A segment is cut against every edge of a convex face, a point is
 * placed by the weights of a fan triangle, and path points are compared with the tail of the path
 * as they are appended. Nothing is kept between calls: results go into the out parameters.
 */
#include <Ai/Pathfinding/Utilities/zvaiPathProjectionUtil.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

#include <cmath>

namespace
{
    zvReal dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.getComponent<0>() * b.getComponent<0>() + a.getComponent<1>() * b.getComponent<1>() +
               a.getComponent<2>() * b.getComponent<2>();
    }

    // With the zero vector as p this scales d by t, which is how the methods below use it. The w
    // of the result is 0 whatever the inputs held.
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
    // The repeated vertex is not counted: a triangle comes as 4 entries and gives n = 3. Fewer
    // than three edges enclose no area, and the test also keeps 1 / n below from dividing by zero.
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

    // The segment is start + t * d with t in 0..1, and each edge narrows lo..hi to the part on its
    // inner side. Example: the square (0,0) (2,0) (2,2) (0,2) with up along z and a segment from
    // (-1,1) to (3,1), so d = (4,0). The edge at x = 0 gives dist0 = -2, rate = 8 and lo = 0.25;
    // the edge at x = 2 gives dist0 = 6, rate = -8 and hi = 0.75. The ends are (0,1) and (2,1).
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
        // Parallel to the edge, the segment lies wholly on one side. Outside, the range is turned
        // inside out (1 to 0), which ends the loop and fails the overlap test; inside or exactly
        // on the edge it stays as it is.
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
        // A growing distance means the segment enters across this edge, a shrinking one that it
        // leaves. The latest entry and the earliest exit bound the part inside.
        if (rate > 0.0f)
        {
            lo = t > lo ? t : lo;
        }
        else
        {
            hi = t < hi ? t : hi;
        }
    }
    // Strict, so a segment that only touches a corner does not count. A zero-length segment inside
    // the face does: all its rates are 0, the range stays 0 to 1 and both ends come out as the
    // same point. The out parameters are written only on overlap.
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
                // The step s along up solves dot(p + s * up - centroid, normal) = 0, which is why
                // nUp must not be near zero here.
                p = along(p, up, dot3(rel, normal) / nUp);
            }
        }
        clippedStartOut = ends[0];
        clippedEndOut = ends[1];
    }
    ZV_TIMER_END();
    return overlaps;
}

bool zvaiPathProjectionUtil::calcBary(const zvArrayBase<zvVector4f>& faceLoop, const zvVector4f& d,
                                      zvVector4f& pointInOut)
{
    ZV_TIMER_BEGIN("TtcalcBary");
    // Drops the part of the point along d, which takes a unit d. The triangles are flattened the
    // same way below, so the weights depend only on the view along d.
    const zvVector4f q = along(pointInOut, d, -dot3(pointInOut, d));
    const int count = faceLoop.getSize();
    bool found = false;
    // Every triangle shares entry 0. A quad has 5 entries, so i takes 1 and 2 and gives the
    // triangles 0 1 2 and 0 2 3; a loop of fewer than 4 entries gives none.
    for (int i = 1; i + 2 < count && !found; ++i)
    {
        const zvVector4f& v0 = faceLoop[0];
        const zvVector4f& v1 = faceLoop[i];
        const zvVector4f& v2 = faceLoop[i + 1];
        const zvVector4f p0 = along(v0, d, -dot3(v0, d));
        const zvVector4f p1 = along(v1, d, -dot3(v1, d));
        const zvVector4f p2 = along(v2, d, -dot3(v2, d));
        zvVector4f e1;
        e1.setSub(p0, p2);
        zvVector4f e2;
        e2.setSub(p1, p2);
        zvVector4f r;
        r.setSub(q, p2);
        const zvReal l1 = dot3(e1, e1);
        const zvReal l2 = dot3(e2, e2);
        const zvReal c = dot3(e1, e2);
        const zvReal den = l1 * l2 - c * c;
        // Slivers seen along d (cosine squared at or above 0.998001) have no stable weights.
        if (den == 0.0f || c * c >= 0.99800104f * (l1 * l2))
        {
            continue;
        }
        // Solves r = u * e1 + v * e2 in the flattened triangle. With p0 = (1,0), p1 = (0,1), p2 =
        // (0,0) and q = (0.25,0.25) this gives u = 0.25, v = 0.25 and w = 0.5.
        const zvReal u = (l2 * dot3(r, e1) - c * dot3(r, e2)) / den;
        const zvReal v = (l1 * dot3(r, e2) - c * dot3(r, e1)) / den;
        const zvReal w = 1.0f - u - v;
        // The small slack keeps a point on the edge shared by two fan triangles from being
        // rejected by both through rounding.
        const zvReal lo = -1e-5f;
        const zvReal hi = 1.0f + 1e-5f;
        if (u >= lo && u <= hi && v >= lo && v <= hi && w >= lo && w <= hi)
        {
            // The weights are applied to the unflattened vertices, which brings the height along d
            // back. Heights 4, 0 and 2 under weights 0.25, 0.25 and 0.5 give 2.
            pointInOut = along(along(along(zvVector4f(0.0f, 0.0f, 0.0f, 0.0f), v0, u), v1, v), v2, w);
            found = true;
        }
    }
    if (!found)
    {
        pointInOut = q;
    }
    ZV_TIMER_END();
    return found;
}

bool zvaiPathProjectionUtil::projectPointOntoFace(zvaiSectionAccessor& accessor, const zvVector4f& d,
                                                  zvaiPackedKey faceKey, zvVector4f& pointInOut)
{
    ZV_TIMER_BEGIN("TtcalcBary");
    const zvaiNavMesh::Face& face = accessor.getFaceByKey(faceKey);
    zvLocalArray<zvVector4f> loop(face.m_numEdges + 1);
    loop.setSize(face.m_numEdges + 1);
    zvaiNavMeshUtils::getFaceVerticesWorld(*accessor.getInstance(), face, loop);
    // Works on a copy, because calcBary overwrites its point even when it fails. The caller's
    // point changes only on success.
    zvVector4f p = pointInOut;
    const bool ok = calcBary(loop, d, p);
    if (ok)
    {
        pointInOut = p;
    }
    ZV_TIMER_END();
    return ok;
}

void zvaiPathProjectionUtil::simplifyPath(const zvArrayBase<zvaiPath::PathPoint>& points, zvaiPath& pathOut,
                                          zvReal mergeDistance, zvReal straightCosine, zvReal normalCosine)
{
    zvArray<zvaiPath::PathPoint>& out = pathOut.m_points;
    // Merging pops a point before its replacement is pushed: without room for every point first, a refused push
    // would lose both.
    const int need = out.getSize() + points.getSize();
    if (need > out.getCapacity() && out.reserve(need).isFailure())
    {
        ZV_WARN(0x5A1D0A05, "Out of memory simplifying a path: its points are left as they were.");
        return;
    }
    for (int k = 0; k < points.getSize(); ++k)
    {
        zvaiPath::PathPoint n = points[k];
        const int size = out.getSize();
        // The last point can be merged or dropped only when another precedes it, so the first
        // point of the path stays put. A last point with either of the two low flag bits set is
        // kept as well, as is one from another section.
        if (size >= 2 && out[size - 1].m_sectionId == n.m_sectionId && (out[size - 1].m_flags & 3) == 0)
        {
            const zvaiPath::PathPoint& last = out[size - 1];
            const zvReal ln = dot3(last.m_normal, last.m_normal);
            const zvReal nn = dot3(n.m_normal, n.m_normal);
            const zvReal eps = 1.1920929e-07f;
            ZV_ASSERT(0x5A1C0E20,
                      ((std::fabs(ln - 1.0f) < 1e-4f) == (std::fabs(nn - 1.0f) < 1e-4f)) ||
                          ((std::sqrt(ln) < eps) == (std::sqrt(nn) < eps)),
                      "(lastNormal.isNormalized<3>() == currentNormal.isNormalized<3>()) || (( "
                      "lastNormal.length<3>() < zvSimdReal_Eps ) == (currentNormal.length<3>() < zvSimdReal_Eps))");
            // For unit normals ln is 1 and this compares their cosine with normalCosine. Two zero
            // normals pass as 0 >= 0, and the zero axis then removes nothing, so the distance
            // below is the full one.
            if (dot3(n.m_normal, last.m_normal) >= normalCosine * ln)
            {
                const zvVector4f& axis = n.m_normal;
                const zvVector4f nr = along(n.m_position, axis, -dot3(n.m_position, axis));
                const zvVector4f lr = along(last.m_position, axis, -dot3(last.m_position, axis));
                zvVector4f delta;
                delta.setSub(nr, lr);
                if (std::sqrt(dot3(delta, delta)) < mergeDistance)
                {
                    // The last point is read through a reference into the path, so the pop has to
                    // come after both blends.
                    n.m_position.setInterpolate(n.m_position, last.m_position, zvSimdReal(0.5f));
                    n.m_normal.setAdd(n.m_normal, last.m_normal);
                    n.m_normal.normalize<3>();
                    out.popBack();
                }
                else
                {
                    zvVector4f before;
                    before.setSub(lr, out[size - 2].m_position);
                    const zvReal a = std::sqrt(dot3(delta, delta));
                    const zvReal b = std::sqrt(dot3(before, before));
                    // The last point is dropped when the way into it and the way out of it nearly
                    // agree. With zero normals and points at x = 0, 1 and 2 both steps are
                    // (1,0,0), the cosine is 1 and the middle point goes. The tests above zero
                    // guard the division.
                    if (a > 0.0f && b > 0.0f && dot3(delta, before) / (a * b) > straightCosine)
                    {
                        out.popBack();
                    }
                }
            }
        }
        out.pushBackUnchecked(n);
    }
}
