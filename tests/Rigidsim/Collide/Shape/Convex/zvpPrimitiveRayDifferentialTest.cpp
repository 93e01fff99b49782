// Seeded differential test: each primitive's castRay against a
// double-precision reference. The reference finds the ray's entry by
// minimising the shape's signed distance along the ray (convex, so a ternary
// search finds the minimum) and bisecting from the start to that minimum.
// Rays that graze the surface or start on it are skipped: there single
// precision may decide either way.

#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>

#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace
{
    // Holds doubles so that the reference does not share the rounding of the single-precision
    // casts it judges.
    struct D3
    {
        double x, y, z;
        D3 operator+(const D3& o) const { return {x + o.x, y + o.y, z + o.z}; }
        D3 operator-(const D3& o) const { return {x - o.x, y - o.y, z - o.z}; }
        D3 operator*(double s) const { return {x * s, y * s, z * s}; }
        double dot(const D3& o) const { return x * o.x + y * o.y + z * o.z; }
        double len() const { return std::sqrt(dot(*this)); }
    };

    // Widening a float to double is exact, so the reference works on the very ray and shape values
    // that the cast sees. The w component is dropped.
    D3 toD(const zvVector4f& v)
    {
        return {v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>()};
    }

    // Must be positive outside, negative inside and convex in the point; the searches in
    // reference() depend on all three.
    typedef std::function<double(const D3&)> SignedDistance;

    // At most one of inside, ambiguous and hit is set, and t means something only with hit. With
    // all three false the segment misses the shape.
    struct Reference
    {
        bool inside;    ///< the start lies inside (or on) the surface
        bool ambiguous; ///< grazing or starting on the surface
        bool hit;
        double t;
    };

    /// Entry of the segment from + t*d, t in [0, 1], into {sd <= 0}; tol is a distance.
    Reference reference(const SignedDistance& sd, const D3& from, const D3& to, double tol)
    {
        Reference r = {false, false, false, 0.0};
        const D3 d = to - from;
        const double s0 = sd(from);
        // Tested before the sign, because within tol of the surface rounding could turn an inside
        // start into an outside one.
        if (std::abs(s0) < tol)
        {
            r.ambiguous = true;
            return r;
        }
        if (s0 < 0)
        {
            r.inside = true;
            return r;
        }
        double lo = 0, hi = 1;
        // Each round keeps two thirds of the interval, so 200 rounds shrink it far below double
        // resolution and no convergence test is needed.
        for (int i = 0; i < 200; ++i)
        {
            const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
            // Convexity is what allows a third to be thrown away: the minimum can't lie beyond the
            // higher of the two samples. On a tie it lies between them, so either choice keeps it.
            if (sd(from + d * m1) < sd(from + d * m2))
                hi = m2;
            else
                lo = m1;
        }
        const double tMin = 0.5 * (lo + hi);
        const double sMin = sd(from + d * tMin);
        // The closest approach is nearly touching, so whether the cast reports a hit is down to
        // rounding.
        if (std::abs(sMin) < tol)
        {
            r.ambiguous = true;
            return r;
        }
        // Even the nearest point of the segment is outside.
        if (sMin > 0)
            return r;
        // The distance is positive at 0 and negative at tMin, and on a convex shape it changes
        // sign once in between. The loop keeps lo outside and hi inside, so both close in on the
        // entry and not on the exit.
        lo = 0;
        hi = tMin;
        for (int i = 0; i < 200; ++i)
        {
            const double m = 0.5 * (lo + hi);
            if (sd(from + d * m) > 0)
                lo = m;
            else
                hi = m;
        }
        r.hit = true;
        r.t = 0.5 * (lo + hi);
        return r;
    }

    double sdSphere(const D3& p, double r)
    {
        return p.len() - r;
    }

    double sdBox(const D3& p, const D3& e)
    {
        // Per axis, the distance past the face, negative within the slab. With e = (1, 1, 1), the
        // point (3, 0, 0) gives (2, -1, -1) and a result of 2.
        const D3 q = {std::abs(p.x) - e.x, std::abs(p.y) - e.y, std::abs(p.z) - e.z};
        const D3 outside = {std::max(q.x, 0.0), std::max(q.y, 0.0), std::max(q.z, 0.0)};
        // The first term is zero inside the box, where the second gives minus the distance to the
        // nearest face; outside, the second is zero. For (0.5, 0, 0) in a unit box the result is
        // -0.5.
        return outside.len() + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0);
    }

    double sdCapsule(const D3& p, const D3& a, const D3& b, double r)
    {
        const D3 ab = b - a;
        // Clamping picks the nearest point of the segment, so the ends become round caps. The ends
        // must differ, or this divides by zero.
        const double h = std::clamp((p - a).dot(ab) / ab.dot(ab), 0.0, 1.0);
        return (p - (a + ab * h)).len() - r;
    }

    /// Flat-capped cylinder of radius r between the cap centres a and b.
    double sdCylinder(const D3& p, const D3& a, const D3& b, double r)
    {
        const D3 ab = b - a;
        const double len = ab.len();
        const D3 axis = ab * (1.0 / len);
        const double along = (p - a).dot(axis);
        const double radial = (p - a - axis * along).len();
        const double dr = radial - r;
        // Distance past the nearer cap plane, negative between the caps: with len 2, along 2.5
        // gives 0.5 and along 0.5 gives -0.5.
        const double da = std::max(-along, along - len);
        const double ox = std::max(dr, 0.0), oy = std::max(da, 0.0);
        // Beyond both side and cap the nearest point is on the rim, hence the root; inside, the
        // nearer of side and cap decides.
        return std::sqrt(ox * ox + oy * oy) + std::min(std::max(dr, da), 0.0);
    }

    /// Numerical gradient of sd: the outward normal where the surface is smooth.
    D3 gradient(const SignedDistance& sd, const D3& p)
    {
        // Central differences over a small step. The factor 1 / (2h) is left out because the
        // result is normalised anyway.
        const double h = 1e-6;
        D3 g = {sd(p + D3{h, 0, 0}) - sd(p - D3{h, 0, 0}), sd(p + D3{0, h, 0}) - sd(p - D3{0, h, 0}),
                sd(p + D3{0, 0, h}) - sd(p - D3{0, 0, h})};
        return g * (1.0 / g.len());
    }

    // The counts overlap: a start inside is expected to miss, so it adds to insides and, when the
    // cast agrees, to misses too.
    struct Stats
    {
        int hits = 0, misses = 0, insides = 0, skipped = 0;
    };

    /// Casts count random rays; the caller's edge test says where the normal is not defined.
    Stats runRays(const zvpConvexShape& shape, const SignedDistance& sd, std::mt19937& rng, int count, double extent,
                  const std::function<bool(const D3&)>& nearEdge)
    {
        Stats st;
        std::uniform_real_distribution<float> u(-float(extent), float(extent));
        std::uniform_real_distribution<float> early(0.2f, 1.0f);
        for (int i = 0; i < count; ++i)
        {
            const zvVector4f from(u(rng), u(rng), u(rng), 0);
            // Aim through a point near the shape so that about half the rays hit.
            const zvVector4f aim(u(rng) * 0.4f, u(rng) * 0.4f, u(rng) * 0.4f, 0);
            zvVector4f to;
            to.setSub(aim, from);
            // The factor runs from 1 to 1.5, so the ray ends at the aim point or up to half its
            // length beyond it.
            to.mul(zvSimdReal(1.0f + 0.5f * std::abs(u(rng)) / float(extent)));
            to.add(from);
            // Every fourth ray gets a random cut-off, so that real hits are also rejected for
            // lying too far along.
            const zvReal earlyOut = (i % 4 == 0) ? early(rng) : 1.0f;

            const D3 f = toD(from), t = toD(to);
            const double rayLen = (t - f).len();
            // The tolerance is a distance and grows with the ray, as single-precision error does.
            const Reference ref = reference(sd, f, t, 2e-4 * std::max(1.0, rayLen));
            // A hit within 1e-4 of the cut-off could fall on either side of it. With a cut-off of
            // 1 this also skips entries right at the ray's end.
            if (ref.ambiguous || (ref.hit && std::abs(ref.t - earlyOut) < 1e-4))
            {
                ++st.skipped;
                continue;
            }
            zvpShapeRayCastInput in;
            in.m_from = from;
            in.m_to = to;
            zvpShapeRayCastOutput out;
            out.m_hitFraction = earlyOut;
            const bool hit = shape.castRay(in, out);
            const bool expectHit = ref.hit && ref.t < earlyOut;
            EXPECT_EQ(hit, expectHit) << "ray " << i << " from (" << f.x << ", " << f.y << ", " << f.z << ") to ("
                                      << t.x << ", " << t.y << ", " << t.z << ") ref t " << ref.t << " inside "
                                      << ref.inside;
            if (ref.inside)
                ++st.insides;
            // A disagreement has been recorded above and leaves nothing to compare, so only agreed
            // hits go on to the fraction and normal.
            if (!hit || !expectHit)
            {
                if (!hit)
                {
                    ++st.misses;
                    EXPECT_EQ(out.m_hitFraction, earlyOut);
                }
                continue;
            }
            ++st.hits;
            // The same error in distance is a larger fraction of a short ray: a length of 2 allows
            // 1e-4, while 10 or more allows 2e-5.
            EXPECT_NEAR(out.m_hitFraction, ref.t, 2e-5 * std::max(1.0, 10.0 / rayLen)) << "ray " << i;
            // Built from the reference's own t, so the normal is judged at a point that owes
            // nothing to the cast.
            const D3 p = f + (t - f) * ref.t;
            // At an edge the gradient blends two faces while the cast has to choose one, so the
            // directions may rightly differ.
            if (!nearEdge(p))
            {
                const D3 g = gradient(sd, p);
                // A dot product above 0.9999 keeps the two unit directions within about 0.8
                // degrees.
                EXPECT_GT(toD(out.m_normal).dot(g), 0.9999) << "ray " << i;
            }
            EXPECT_NEAR(toD(out.m_normal).len(), 1.0, 1e-4);
        }
        return st;
    }
} // namespace

TEST(zvpPrimitiveRayDifferential, AgreesWithDoubleReference)
{
    // A fixed seed lets a failing ray be reproduced.
    std::mt19937 rng(20261219);
    std::uniform_real_distribution<float> size(0.3f, 2.0f);
    // Stays alive through all the casts, so the last check can demand that none of them sent a
    // message.
    zvTest::MessageCapture cap;
    Stats total[4];

    for (int round = 0; round < 6; ++round)
    {
        {
            const zvpSphereShape s(size(rng));
            // Read back from the shape, so the reference uses the stored single-precision value.
            const double rf = s.m_radius;
            const Stats st = runRays(
                s, [&](const D3& p) { return sdSphere(p, rf); }, rng, 400, 5.0, [](const D3&) { return false; });
            total[0].hits += st.hits, total[0].misses += st.misses, total[0].insides += st.insides;
        }
        {
            const zvVector4f he(size(rng), size(rng), size(rng), 0);
            const zvpBoxShape b(he, size(rng) * 0.2f);
            // The box cast moves its faces out by the convex radius and keeps the corners sharp,
            // so the reference is a larger plain box and not a rounded one.
            const D3 e = toD(b.m_halfExtents) + D3{b.m_radius, b.m_radius, b.m_radius};
            // Counts the axes on which the point lies within 1e-3 of a face plane; two or more
            // mean an edge or a corner.
            auto nearEdge = [e](const D3& p)
            {
                const double q[3] = {std::abs(std::abs(p.x) - e.x), std::abs(std::abs(p.y) - e.y),
                                     std::abs(std::abs(p.z) - e.z)};
                int onFace = 0;
                for (double v : q)
                    onFace += v < 1e-3;
                return onFace > 1;
            };
            const Stats st = runRays(
                b, [e](const D3& p) { return sdBox(p, e); }, rng, 400, 5.0, nearEdge);
            total[1].hits += st.hits, total[1].misses += st.misses, total[1].insides += st.insides;
        }
        {
            const zvVector4f a(size(rng) - 1.2f, size(rng) - 1.2f, size(rng) - 1.2f, 0);
            const zvVector4f bb(size(rng) - 1.0f, size(rng), size(rng) - 1.0f, 0);
            const zvpCapsuleShape c(a, bb, size(rng) * 0.5f);
            const D3 da = toD(c.m_vertexA), db = toD(c.m_vertexB);
            const double r = c.m_radius;
            const Stats st = runRays(
                c, [=](const D3& p) { return sdCapsule(p, da, db, r); }, rng, 400, 5.0,
                [](const D3&) { return false; });
            total[2].hits += st.hits, total[2].misses += st.misses, total[2].insides += st.insides;
        }
        {
            const zvVector4f a(size(rng) - 1.2f, size(rng) - 1.2f, size(rng) - 1.2f, 0);
            const zvVector4f bb(size(rng) - 1.0f, size(rng), size(rng) - 1.0f, 0);
            const zvpCylinderShape c(a, bb, size(rng) * 0.6f, size(rng) * 0.1f);
            // The cast uses the flat-capped cylinder of radius disc + convex radius, caps pushed out by the convex
            // radius.
            const D3 da = toD(c.m_vertexA), db = toD(c.m_vertexB);
            const D3 axis = (db - da) * (1.0 / (db - da).len());
            const double cr = c.m_radius;
            const D3 pa = da - axis * cr, pb = db + axis * cr;
            const double R = double(c.m_cylRadius) + cr;
            const double len = (pb - pa).len();
            // The normal is undefined on the two rims, where the point is at the full radius and
            // at a cap plane at the same time.
            auto nearEdge = [=](const D3& p)
            {
                const double along = (p - pa).dot(axis);
                const double radial = (p - pa - axis * along).len();
                return std::abs(radial - R) < 1e-3 && (std::abs(along) < 1e-3 || std::abs(along - len) < 1e-3);
            };
            const Stats st = runRays(
                c, [=](const D3& p) { return sdCylinder(p, pa, pb, R); }, rng, 400, 5.0, nearEdge);
            total[3].hits += st.hits, total[3].misses += st.misses, total[3].insides += st.insides;
        }
    }
    // Each shape saw many hits, misses and inside starts: the comparison covered every path.
    for (const Stats& st : total)
    {
        // Each shape gets six rounds of 400 rays. These floors stop the test from passing when
        // nearly all the rays were skipped or fell on one side.
        EXPECT_GT(st.hits, 300);
        EXPECT_GT(st.misses, 300);
        EXPECT_GT(st.insides, 5);
    }
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}
