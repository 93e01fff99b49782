// Seeded bit-exact check of the capsule's ray cast against the formula it had
// before the early miss test (and before the start-inside test moved behind the
// hit), kept here: hit, fraction, normal, extra info and key must agree. Besides
// random rays the seeds aim rays at the rim of the early test (lines passing the
// axis line at the radius, times 1 +- a few ulps to 1e-2), start rays inside and
// on the surface, and cover far shapes, tiny and huge scales and near-axial rays.

#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>

#include <Common/Base/Math/Collide/zvLineSegmentUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereRayCast.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Support/zvTestSupport.h>
#include "../zvpAxisRayTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include <xmmintrin.h>

namespace
{
    /// The capsule's cast as it was: the exact distance of the lines first, then the start-inside test.
    bool oldCapsuleCastRay(const zvpCapsuleShape& shape, const zvpShapeRayCastInput& input,
                           zvpShapeRayCastOutput& output)
    {
        const zvVector4f& p = input.m_from;
        const zvVector4f& A = shape.m_vertexA;
        const zvVector4f& B = shape.m_vertexB;
        const zvSimdReal r(shape.m_radius);
        const zvSimdReal r2 = r * r;
        zvVector4f d, ab;
        d.setSub(input.m_to, p);
        ab.setSub(B, A);
        if (!p.isOk<3>() || !d.isOk<3>())
            return false;
        zvLineSegmentUtil::ClosestPointInfLineInfLineResult lines;
        zvLineSegmentUtil::closestPointInfLineInfLine(p, d, A, ab, lines);
        const zvSimdReal dist2(lines.m_distanceSquared);
        const zvSimdReal s(lines.m_fractionA);
        if (dist2.isGreater(r2))
            return false;

        zvVector4f c;
        zvpCapsuleShape::closestPointOnSegment(p, A, B, c);
        if (r2.isGreater(p.distanceToSquared(c)))
            return false;

        const zvSimdReal ab2 = ab.lengthSquared<3>();
        zvVector4f l;
        zvSimdReal h;
        if (ab2.isGreater(zvSimdReal(ZV_REAL_EPSILON)))
        {
            h = ab2.sqrt<ZV_ACCURACY_FULL>();
            l.setMul(ab, h.reciprocal<ZV_ACCURACY_FULL>());
        }
        else
        {
            h.setZero();
            l.setZero();
        }

        zvVector4f dPerp;
        dPerp.setSubMul(d, l, l.dot<3>(d));
        const zvSimdReal u = dPerp.lengthSquared<3>();
        zvSimdReal v;
        if (u.isNotEqualZero())
            v = s - ((r2 - dist2) / u).sqrt();
        else
            v = zvSimdReal_Minus1;

        const zvSimdReal early(output.m_hitFraction);
        if (!v.isLess(early))
            return false;

        zvVector4f x;
        x.setAddMul(p, d, v);
        const zvSimdReal g = x.dot<3>(l) - A.dot<3>(l);
        if (v.isGreaterEqualZero() && g.isGreaterZero() && g.isLess(h))
        {
            zvVector4f onAxis, n;
            onAxis.setAddMul(A, l, g);
            n.setSub(x, onAxis);
            n.normalize<3>();
            output.m_normal = n;
            output.m_hitFraction = v.getReal();
            output.m_extraInfo = zvpCapsuleShape::HIT_BODY;
            output.setKey(ZV_INVALID_SHAPE_KEY);
            return true;
        }

        if (v.isLessZero())
        {
            zvVector4f onAxis;
            onAxis.setAddMul(A, l, p.dot<3>(l) - A.dot<3>(l));
            if (p.distanceToSquared(onAxis).isGreater(r2))
                return false;
        }
        const bool capB = g.isGreaterZero();
        const zvVector4f& centre = capB ? B : A;
        zvVector4f from, to;
        from.setSub(p, centre);
        to.setSub(input.m_to, centre);
        zvSimdReal fraction = early;
        zvVector4f n;
        // The sphere's exact path, without its own early miss.
        if (zvpSphereRayCast::castRayAgainstSphere<false>(from, to, r, false, fraction, n) ==
            zvpSphereShape::RAY_SPHERE_MISS)
            return false;
        output.m_normal = n;
        output.m_hitFraction = fraction.getReal();
        output.m_extraInfo = capB ? zvpCapsuleShape::HIT_CAP1 : zvpCapsuleShape::HIT_CAP0;
        output.setKey(ZV_INVALID_SHAPE_KEY);
        return true;
    }

    void check(const zvpCapsuleShape& s, const zvVector4f& from, const zvVector4f& to, float f, bool rim,
               zvpAxisRayTestUtil::Counts& counts)
    {
        zvpShapeRayCastOutput now;
        const int hits = counts.hits;
        zvpAxisRayTestUtil::expectSameAsOldCast(s, oldCapsuleCastRay, from, to, f, rim, counts, now);
        counts.capHits += counts.hits > hits && now.m_extraInfo != zvpCapsuleShape::HIT_BODY;
    }
} // namespace

TEST(zvpCapsuleRayEarlyMiss, SameBitsAsTheFullCast)
{
    zvpAxisRayTestUtil::Rays rays(47);
    zvTest::MessageCapture cap;
    zvpAxisRayTestUtil::Counts counts;
    for (int shapeIndex = 0; shapeIndex < 80; ++shapeIndex)
    {
        const zvpAxisRayTestUtil::AxisShape axis = rays.axisShape(shapeIndex);
        const float R = rays.size() * 0.5f * axis.scale;
        const zvpCapsuleShape s(axis.a, axis.b, R);
        const float reach = 4.0f * (axis.halfLength + R);

        for (int i = 0; i < 300; ++i)
        {
            const float f = (i % 5 == 0) ? 0.5f + 0.5f * std::abs(rays.u()) : 1.0f;
            // Random rays, and rays whose line passes the axis line at R (1 + eps): the rim of the early test,
            // with the closest point on the axis within or beyond the caps.
            rays.randomAndRimRays(axis, 1.6f * axis.halfLength, R, reach, i,
                                  [&](const zvVector4f& from, const zvVector4f& to, bool rim)
                                  { check(s, from, to, f, rim, counts); });
            // Starts inside, near and on the surface: the start-inside test decides these.
            {
                zvVector4f start;
                start.setAddMul(axis.centre, axis.axisDir, zvSimdReal(1.2f * axis.halfLength * rays.u()));
                start.addMul(rays.unit(), zvSimdReal(R * (1.0f + rays.relative())));
                zvVector4f to;
                to.setAddMul(start, rays.unit(), zvSimdReal(reach));
                check(s, start, to, f, false, counts);
            }
        }
    }
    const zvpCapsuleShape s(zvVector4f(0, -1, 0), zvVector4f(0, 1, 0), 0.5f);
    zvpAxisRayTestUtil::Counts nan;
    zvpAxisRayTestUtil::nanRays([&](const zvVector4f& from, const zvVector4f& to)
                                { check(s, from, to, 1.0f, false, nan); });

    // Starts exactly on a cap (squared distance r^2 in floats) aimed inwards: not inside, so they hit.
    {
        const zvpCapsuleShape exact(zvVector4f(0.0f, 0.0f, 0.0f), zvVector4f(0.0f, 2.0f, 0.0f), 0.5f);
        const float rays[][6] = {{0.0f, -0.5f, 0.0f, 0.0f, 1.0f, 0.0f},
                                 {0.0f, 2.5f, 0.0f, 0.0f, 1.0f, 0.0f},
                                 {0.3f, 2.4f, 0.0f, -0.3f, 2.0f, 0.1f},
                                 {0.0f, -0.3f, 0.4f, 0.0f, 0.5f, -0.4f}};
        zvpAxisRayTestUtil::Counts surface;
        for (const float* q : rays)
            check(exact, zvVector4f(q[0], q[1], q[2]), zvVector4f(q[3], q[4], q[5]), 1.0f, false, surface);
        EXPECT_EQ(surface.capHits, 4);
    }

    // Both answers occurred often, also on the rim of the early test, and caps were hit.
    EXPECT_GT(counts.hits, 2000);
    EXPECT_GT(counts.rays - counts.hits, 2000);
    EXPECT_GT(counts.rimHits, 1000);
    EXPECT_GT(counts.rimRays - counts.rimHits, 1000);
    EXPECT_GT(counts.capHits, 500);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

// A thin capsule at the origin and a long ray starting next to its end point: with denormals flushed, the
// squared positions of the early test's scale vanish while the tested excess does not, and the full cast
// (whose own squares flush too) hits. The early test must leave such rays to it.
TEST(zvpCapsuleRayEarlyMiss, PositionsFlushedToZero)
{
    const unsigned int csr = _mm_getcsr();
    _mm_setcsr(csr | 0x8040u);
    const zvpCapsuleShape thin(zvVector4f(0.0f, 0.0f, 0.0f), zvVector4f(0.0f, 0x1p13f, 0.0f), 0x1p-65f);
    const zvVector4f from(0x1.6p-64f, 0.0f, 0.0f), to(0x1.6p-64f, 0.0f, 0x1p13f);
    zvpAxisRayTestUtil::Counts counts;
    check(thin, from, to, 1.0f, false, counts);
    _mm_setcsr(csr);
    EXPECT_EQ(counts.hits, 1);
}
