/*
 * Computes barycentric weights, plane cuts and a corner test for one triangle at a time, on small
 * vector helpers local to the file. Both weight functions first try the area solution and, when
 * the triangle has no usable area, fall back to the position along its longest edge. The plane cut
 * gives each corner a side and picks its case from the three sides. Weights and cut points go to
 * storage the caller provides.
 */
#include <Geometry/Internal/Util/zvcdTriangleUtil.h>

#include <cmath>

namespace
{
    ZV_FORCE_INLINE zvReal refinedReciprocal(zvReal s)
    {
        // Zero is not checked here, so callers keep it out: barycentricOfPoint tests its sum,
        // edgeParameter has a floor, and crossing branches first.
        return zvSimdReal(s).reciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>().getReal();
    }

    ZV_FORCE_INLINE zvReal dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.dot<3>(b).getReal();
    }

    ZV_FORCE_INLINE zvVector4f sub(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setSub(a, b);
        return r;
    }

    ZV_FORCE_INLINE zvVector4f cross(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setCross(a, b);
        return r;
    }

    /// Edge parameter of p along from -> to, with the refined reciprocal of max(|to - from|^2, eps).
    ZV_FORCE_INLINE zvReal edgeParameter(const zvVector4f& p, const zvVector4f& from, const zvVector4f& to)
    {
        const zvVector4f e = sub(to, from);
        const zvReal len2 = dot3(e, e);
        // Below the floor the parameter comes out smaller than the true one. The result is not
        // clamped, so p beyond an end of the edge gives a value below 0 or above 1.
        const zvReal denom = len2 > 1.1920929e-07f ? len2 : 1.1920929e-07f;
        return dot3(sub(p, from), e) * refinedReciprocal(denom);
    }

    /// Crossing parameter num / (num - other); a zero denominator gives 2^64 with the numerator's sign.
    ZV_FORCE_INLINE zvReal crossing(zvReal num, zvReal other)
    {
        // Signed distances 1 and -3 give 1 / 4 = 0.25, a quarter of the way from the first corner.
        const zvReal d = num - other;
        if (d == 0.0f)
            return std::copysign(1.8446726e19f, num);
        return num * refinedReciprocal(d);
    }

    ZV_FORCE_INLINE zvVector4f along(const zvVector4f& from, const zvVector4f& to, zvReal t)
    {
        zvVector4f r;
        r.setInterpolate(from, to, zvSimdReal(t));
        return r;
    }
} // namespace

void zvcdTriangleUtil::barycentricOfPoint(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b,
                                          const zvVector4f& c, zvVector4f& out)
{
    const zvVector4f n = cross(sub(b, a), sub(c, a));
    const zvVector4f pa = sub(a, p), pb = sub(b, p), pc = sub(c, p);
    // Each weight measures the sub-triangle opposite its corner, negative when p is beyond that
    // edge. With a (0,0,0), b (1,0,0), c (0,1,0) and p (0.25,0.25,0) they are 0.5, 0.25 and 0.25.
    const zvReal wa = dot3(n, cross(pb, pc));
    const zvReal wb = dot3(n, cross(pc, pa));
    const zvReal wc = dot3(n, cross(pa, pb));
    const zvReal s = wa + wb + wc;
    // The self-comparison rejects NaN, which would pass the test against zero.
    if (s != 0.0f && s == s)
    {
        const zvReal r = refinedReciprocal(s);
        out.set(wa * r, wb * r, wc * r, 0.0f);
        return;
    }

    // Degenerate: the longest edge decides, the first on a tie.
    const zvReal lab = sub(b, a).lengthSquared<3>().getReal();
    const zvReal lbc = sub(c, b).lengthSquared<3>().getReal();
    const zvReal lca = sub(a, c).lengthSquared<3>().getReal();
    if (lab >= lbc && lab >= lca)
    {
        if (!(lab > 0.0f))
        {
            out.setZero();
            return;
        }
        const zvReal t = edgeParameter(p, a, b);
        out.set(1.0f - t, t, 0.0f, 0.0f);
    }
    else if (lbc >= lca)
    {
        const zvReal t = edgeParameter(p, b, c);
        out.set(0.0f, 1.0f - t, t, 0.0f);
    }
    else
    {
        const zvReal t = edgeParameter(p, c, a);
        out.set(t, 0.0f, 1.0f - t, 0.0f);
    }
}

void zvcdTriangleUtil::projectedBarycentric(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b,
                                            const zvVector4f& c, zvReal* out)
{
    const zvVector4f ea = sub(a, b), ec = sub(c, b);
    const zvReal la = dot3(ea, ea), lc = dot3(ec, ec), d = dot3(ea, ec);
    const zvReal det = la * lc - d * d;
    if (det > 0.0f)
    {
        const zvVector4f w = sub(b, p);
        const zvReal da = dot3(w, ea), dc = dot3(w, ec);
        // Cramer's rule for p - b = x * ea + y * ec; w points from p to b, so the terms are
        // ordered to cancel its sign. With b (0,0,0), a (2,0,0), c (0,1,0) and p (1,0.25,0), det
        // is 4, s 2 and t 1, giving 0.5, 0.25, 0.25.
        const zvReal s = dc * d - da * lc;
        const zvReal t = da * d - dc * la;
        out[0] = s / det;
        out[1] = (det - s - t) / det;
        out[2] = t / det;
        return;
    }

    // No usable area: the longest edge decides, ac winning a tie. For finite lengths the chosen
    // divisor is positive, since it beat a shorter edge or was tested against zero.
    const zvReal lab = la, lcb = lc, lac = sub(a, c).lengthSquared<3>().getReal();
    auto edgeAc = [&]()
    {
        const zvReal u = dot3(sub(p, c), sub(a, c)) / lac;
        out[0] = u;
        out[1] = 0.0f;
        out[2] = 1.0f - u;
    };
    if (lab >= lcb)
    {
        if (lac >= lab)
        {
            if (lac <= 0.0f)
            {
                out[0] = out[1] = out[2] = 0.0f;
                return;
            }
            edgeAc();
            return;
        }
        const zvReal u = dot3(sub(p, b), sub(a, b)) / lab;
        out[0] = u;
        out[1] = 1.0f - u;
        out[2] = 0.0f;
        return;
    }
    if (lac >= lcb)
    {
        edgeAc();
        return;
    }
    const zvReal u = dot3(sub(p, b), sub(c, b)) / lcb;
    out[0] = 0.0f;
    out[1] = 1.0f - u;
    out[2] = u;
}

int zvcdTriangleUtil::intersectWithPlane(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                                         const zvVector4f& plane, const zvVector4f& tolerance, zvVector4f* out)
{
    zvReal d[3];
    const zvVector4f* v[3] = {&a, &b, &c};
    int cls[3];
    for (int i = 0; i < 3; ++i)
    {
        d[i] = dot3(plane, *v[i]) + plane.getComponent<3>();
        // Snapping to exactly zero makes the class and the crossing parameters agree that this
        // corner is on the plane.
        if (std::fabs(d[i]) < tolerance.getComponent(i))
            d[i] = 0.0f;
        cls[i] = d[i] == 0.0f ? 0 : (d[i] < 0.0f ? 1 : 2);
    }
    // The classes are base-3 digits, a first: 0 is all on the plane, 13 (1,1,1) all below, 26
    // (2,2,2) all above.
    const int code = 9 * cls[0] + 3 * cls[1] + cls[2];
    if (code == 0)
    {
        out[0] = a;
        out[1] = b;
        out[2] = b;
        out[3] = c;
        out[4] = c;
        out[5] = a;
        return 3;
    }
    if (code == 13 || code == 26)
        return 0;

    // Computed before the case is known. A pair on one side gives a point off its edge; the cases
    // below use only pairs on opposite sides.
    const zvVector4f pab = along(a, b, crossing(d[0], d[1]));
    const zvVector4f pac = along(a, c, crossing(d[0], d[2]));
    const zvVector4f pbc = along(b, c, crossing(d[1], d[2]));
    const int onPlane = (cls[0] == 0) + (cls[1] == 0) + (cls[2] == 0);
    if (onPlane == 2)
    {
        out[0] = cls[0] == 0 ? a : b;
        out[1] = cls[2] == 0 ? c : b;
        return 1;
    }
    if (onPlane == 1)
    {
        const int q = cls[0] == 0 ? 0 : (cls[1] == 0 ? 1 : 2);
        const int o1 = (q + 1) % 3, o2 = (q + 2) % 3;
        if (cls[o1] == cls[o2])
        {
            // The triangle only touches the plane here, so the one segment returned has zero
            // length.
            out[0] = out[1] = *v[q];
            return 1;
        }
        if (q == 0)
        {
            out[0] = a;
            out[1] = pbc;
        }
        else if (q == 1)
        {
            out[0] = b;
            out[1] = pac;
        }
        else
        {
            out[0] = pab;
            out[1] = c;
        }
        return 1;
    }
    // No vertex on the plane: the one alone on its side names the two cut edges.
    if (cls[1] == cls[2])
    {
        out[0] = pab;
        out[1] = pac;
    }
    else if (cls[0] == cls[2])
    {
        out[0] = pab;
        out[1] = pbc;
    }
    else
    {
        out[0] = pac;
        out[1] = pbc;
    }
    return 1;
}

bool zvcdTriangleUtil::isCoplanarInCorner(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                                          const zvVector4f& p, zvReal tolerance)
{
    zvVector4f n = cross(sub(b, a), sub(c, a));
    const zvReal len2 = n.lengthSquared<3>().getReal();
    if (len2 > 0.0f)
        n.mul(zvSimdReal(len2).sqrtInverse<ZV_ACCURACY_FAST, ZV_SQRT_UNCHECKED>());
    else
        n.setZero();

    const zvReal off = std::fabs(dot3(n, sub(a, p)));
    if (off > tolerance)
        return false;

    // In-plane edge normals pointing into the triangle, normalised with the bare estimate.
    auto estimateNormalised = [](const zvVector4f& m)
    {
        const __m128 r = _mm_rsqrt_ps(m.dot<3>(m).m_real);
        zvVector4f out;
        out.setMul(m, zvSimdReal(r));
        return out;
    };
    const zvVector4f mab = estimateNormalised(cross(n, sub(b, a)));
    const zvVector4f mbc = estimateNormalised(cross(n, sub(c, b)));
    // Positive when p is outside that edge's line. The edge ca is not tested, so points beyond it
    // can pass.
    const zvReal sab = dot3(mab, sub(a, p));
    const zvReal sbc = dot3(mbc, sub(c, p));
    // A zero n or an edge without length makes the estimate infinite and its product with zero
    // NaN; p then counts as inside.
    if (sab != sab || sbc != sbc)
        return true;
    return (sab > sbc ? sab : sbc) < tolerance;
}
