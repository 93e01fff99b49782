/*
 * Casts a ray against a capsule by finding where it enters the infinite cylinder around the axis,
 * then testing one cap sphere if that entry is not on the side. A start inside is either rejected
 * or turned into a backward cast from beyond the exit, so the later steps only look for entries.
 * Apart from the result, which starts as no hit, the outputs are written only by the report
 * lambda, so a miss leaves them untouched.
 */
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshRayCapsule.h>

#include <Common/Base/System/Error/zvError.h>

#include <cmath>

namespace
{
    struct V3
    {
        zvReal x, y, z;

        explicit V3(const zvVector4f& v) : x(v.getComponent<0>()), y(v.getComponent<1>()), z(v.getComponent<2>()) {}
        V3(zvReal a, zvReal b, zvReal c) : x(a), y(b), z(c) {}
        V3 operator+(const V3& o) const { return V3(x + o.x, y + o.y, z + o.z); }
        V3 operator-(const V3& o) const { return V3(x - o.x, y - o.y, z - o.z); }
        V3 operator*(zvReal s) const { return V3(x * s, y * s, z * s); }
        zvReal dot(const V3& o) const { return x * o.x + y * o.y + z * o.z; }
        zvVector4f toVector() const { return zvVector4f(x, y, z, 0.0f); }
    };

    constexpr zvReal EPSILON = 1.1920929e-7f;

    /// The unit vector of v, zero for a zero vector.
    V3 normalised(const V3& v)
    {
        const zvReal l2 = v.dot(v);
        return l2 > 0.0f ? v * (1.0f / std::sqrt(l2)) : V3(0.0f, 0.0f, 0.0f);
    }

    /// Squared distance from q to the nearest point of the segment p0 + u * s, u in [0, 1].
    zvReal segmentDistanceSquared(const V3& q, const V3& p0, const V3& s)
    {
        const zvReal ss = s.dot(s);
        // A segment of zero length keeps u at 0, which measures the distance to p0 without
        // dividing by zero.
        zvReal u = ss > 0.0f ? (q - p0).dot(s) / ss : 0.0f;
        u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
        const V3 d = q - (p0 + s * u);
        return d.dot(d);
    }

    /// The nearer root of the ray against the sphere; false when it is imaginary, behind the origin or
    /// not below maxFraction.
    bool raySphere(const V3& origin, const V3& d, const V3& centre, zvReal r, zvReal maxFraction, zvReal& tOut)
    {
        ZV_ASSERT(0x6C989739, r >= 0.0f, "sphere radius should not be negative");
        const zvReal dd = d.dot(d);
        if (!(dd > 0.0f))
        {
            return false;
        }
        const V3 g = origin - centre;
        const zvReal b = -d.dot(g);
        // q is the offset from the centre to the line's nearest point. With the origin 5 before
        // the centre, d of length 10 and r = 1: b = 50, dd = 100, q = 0, disc = 100, so t = (50 -
        // 10) / 100 = 0.4.
        const V3 q = g + d * (b / dd);
        const zvReal disc = (r * r - q.dot(q)) * dd;
        if (disc < 0.0f)
        {
            return false;
        }
        const zvReal t = (b - std::sqrt(disc)) / dd;
        if (t < 0.0f || !(t < maxFraction))
        {
            return false;
        }
        tOut = t;
        return true;
    }
} // namespace

void zvpBvCompressedMesh::castRayCapsule(int& resultOut, const zvcdRay& ray, const zvVector4f& vertex0,
                                         const zvVector4f& vertex1, zvReal radius, zvReal& fractionInOut,
                                         zvVector4f& normalOut, int& hitPartOut, int flags)
{
    resultOut = CAPSULE_NO_HIT;
    V3 origin(ray.m_origin);
    V3 d(ray.m_direction);
    const V3 p0(vertex0);
    const V3 p1(vertex1);
    const V3 s = p1 - p0;
    const zvReal r = radius;
    if (d.dot(d) == 0.0f)
    {
        return;
    }
    zvReal maxFraction = fractionInOut;
    const zvReal r2 = r * r;

    // A start inside is turned around: the cast then looks for the exit point from beyond it.
    int code = CAPSULE_HIT;
    zvReal turnLength = 0.0f;
    if (segmentDistanceSquared(origin, p0, s) < r2)
    {
        if (!(flags & CAPSULE_CAST_FROM_INSIDE))
        {
            return;
        }
        // A capsule is convex, so if the far end is inside too, the ray never leaves it.
        if (segmentDistanceSquared(origin + d * maxFraction, p0, s) < r2)
        {
            return;
        }
        const zvReal dl = std::sqrt(d.dot(d));
        // No chord is longer than the segment plus 2r, so this reach ends past the exit.
        const zvReal reach = std::sqrt(s.dot(s)) + 4.0f * r;
        const zvReal m = (reach < dl * maxFraction ? reach : dl * maxFraction) / dl;
        origin = origin + d * m;
        d = d * -m;
        maxFraction = 1.0f;
        turnLength = m;
        code = CAPSULE_HIT_FROM_INSIDE;
    }
    auto report = [&](zvReal t, const V3& n, int part)
    {
        // Maps a turned cast back to the caller's ray. With d of length 10, a segment of 2 and r =
        // 1, reach is 6 and turnLength 0.6; a hit at t = 0.5 becomes (1 - 0.5) * 0.6 = 0.3.
        fractionInOut = code == CAPSULE_HIT_FROM_INSIDE ? (1.0f - t) * turnLength : t;
        normalOut = normalised(n).toVector();
        hitPartOut = part;
        resultOut = code;
    };

    const zvReal ss = s.dot(s);
    const zvReal dd = d.dot(d);
    ZV_ASSERT(0x7B0F0426, dd > 0.0f && ss > 0.0f, "Edge lengths must be nonzero");
    if (!(ss > 0.0f))
    {
        // No axis: the sphere around p0.
        zvReal t;
        if (raySphere(origin, d, p0, r, maxFraction, t))
        {
            report(t, origin + d * t - p0, CAPSULE_CAP_0);
        }
        return;
    }

    // Closest approach of the two lines.
    const V3 w0 = p0 - origin;
    const zvReal ds = d.dot(s);
    const zvReal det = ss * dd - ds * ds;
    // det is ss * dd times the squared sine of the angle, so the test does not depend on the
    // lengths; it trips below roughly 0.0014 radians. Any tc then gives nearly the same distance
    // to the axis.
    const bool parallel = !(det > 8.0f * EPSILON * (ds * ds + ss * dd));
    const zvReal tc = parallel ? 1.0f : (ss * w0.dot(d) - w0.dot(s) * ds) / det;
    // For a tiny segment the axis stays zero, h becomes 0 and the cast ends at the sphere of cap
    // 0.
    const V3 a = ss > EPSILON ? s * (1.0f / std::sqrt(ss)) : V3(0.0f, 0.0f, 0.0f);
    const V3 closest = origin + d * tc;
    const V3 rel = closest - p0;
    const V3 perp = rel - a * rel.dot(a);
    const zvReal dist2 = perp.dot(perp);
    if (dist2 > r2)
    {
        return;
    }

    // Entry into the infinite cylinder.
    const V3 dPerp = d - a * d.dot(a);
    const zvReal dPerp2 = dPerp.dot(dPerp);
    // Kept when the ray runs exactly along the axis: the point one d behind the origin then shows
    // which end the ray comes from.
    zvReal entry = -1.0f;
    if (dPerp2 != 0.0f)
    {
        const zvReal arg = (r2 - dist2) / dPerp2;
        entry = tc - (arg > 0.0f ? std::sqrt(arg) : 0.0f);
    }
    // The capsule lies within the cylinder, so nothing can be hit before this entry.
    if (!(entry < maxFraction))
    {
        return;
    }
    const zvReal length = std::sqrt(ss);
    const V3 entryPoint = origin + d * entry;
    const zvReal h = a.dot(entryPoint - p0);
    if (entry >= 0.0f && h > 0.0f && h < length)
    {
        report(entry, entryPoint - (p0 + s * (h / length)), CAPSULE_SIDE);
        return;
    }

    // The caps, when the ray enters ahead of its origin or runs within r of the axis.
    const V3 o0 = origin - p0;
    const V3 originPerp = o0 - a * o0.dot(a);
    // An entry behind the origin with the origin outside the cylinder means the ray has already
    // passed it. An origin within the cylinder but beyond an end can still meet a cap.
    if (!(entry >= 0.0f || originPerp.dot(originPerp) <= r2))
    {
        return;
    }
    // One cap is enough: a ray entering the cylinder beyond an end must cross that end's sphere
    // before it can reach the side.
    const bool cap0 = h <= 0.0f;
    const V3 centre = cap0 ? p0 : p1;
    zvReal t;
    if (raySphere(origin, d, centre, r, maxFraction, t))
    {
        report(t, origin + d * t - centre, cap0 ? CAPSULE_CAP_0 : CAPSULE_CAP_1);
    }
}
