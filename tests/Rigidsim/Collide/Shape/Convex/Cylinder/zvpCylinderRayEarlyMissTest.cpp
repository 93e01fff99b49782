// Seeded bit-exact check of the early misses of the cylinder's ray cast: the
// cast must give exactly the answers (hit, fraction, normal, key) of the
// formula it had before the early test, kept here. Besides random rays the
// seeds aim rays at the rim of the early test (lines passing the axis at the
// radius, times 1 +- a few ulps to 1e-2), at shapes far from the origin, at
// tiny and huge scales, and nearly along the axis.

#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>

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
    zvSimdReal signedMaxOf(zvSimdReal s)
    {
        return s.isSignBitSet() ? zvSimdReal(-ZV_REAL_MAX) : zvSimdReal(ZV_REAL_MAX);
    }

    /// The cast of the flat-capped cylinder as it was, without the early test.
    bool oldRayCylinderUnitAxis(const zvVector4f& from, const zvVector4f& dir, const zvVector4f& a, const zvVector4f& b,
                                const zvVector4f& axis, zvSimdReal r, zvSimdReal& fractionInOut, zvVector4f& normalOut)
    {
        if (!from.isOk<3>() || !dir.isOk<3>())
            return false;

        // Slab of the two cap planes.
        zvVector4f pa, pb;
        pa.setSub(from, a);
        pb.setSub(from, b);
        const zvSimdReal pA = pa.dot<3>(axis);
        const zvSimdReal pB = pb.dot<3>(axis);
        const zvSimdReal dd = dir.dot<3>(axis);
        zvSimdReal tA, tB;
        if (dd.isNotEqualZero())
        {
            const zvSimdReal inv = dd.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_MAX>();
            tA = -pA * inv;
            tB = -pB * inv;
        }
        else
        {
            tA = signedMaxOf(pA);
            tB = signedMaxOf(pB);
        }
        zvSimdReal tEnter, tExit;
        tEnter.setMin(tA, tB);
        tExit.setMax(tA, tB);
        if (tEnter.isEqual(tExit))
            return false;
        const bool enterA = tA.isLess(tB);
        zvVector4f capNormal;
        capNormal.setNeg<4>(axis);
        if (!enterA)
            capNormal = axis;

        // Side of the cylinder.
        zvVector4f dPerp, qPerp;
        dPerp.setSubMul(dir, axis, dd);
        qPerp.setSubMul(pa, axis, pA);
        const zvSimdReal r2 = r * r;
        const zvSimdReal dPerp2 = dPerp.lengthSquared<3>();
        zvSimdReal t1, t2;
        zvVector4f normal = capNormal;
        if (dPerp2.isGreaterEqual(zvSimdReal(ZV_REAL_EPSILON)))
        {
            const zvSimdReal bq = qPerp.dot<3>(dPerp);
            const zvSimdReal cq = qPerp.lengthSquared<3>() - r2;
            const zvSimdReal disc = bq * bq - dPerp2 * cq;
            if (!disc.isGreaterEqualZero())
                return false;
            const zvSimdReal root = disc.sqrt();
            const zvSimdReal inv = dPerp2.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_MAX>();
            t1 = (-bq - root) * inv;
            t2 = (-bq + root) * inv;
            if (!t1.isLess(tEnter))
            {
                normal.setAddMul(qPerp, dPerp, t1);
                normal.normalize<3>();
            }
        }
        else
        {
            zvVector4f atEnter;
            atEnter.setAddMul(from, dir, tEnter);
            if (atEnter.distanceToSquared(enterA ? a : b).isGreater(r2))
                return false;
            t1 = zvSimdReal(-ZV_REAL_MAX);
            t2 = zvSimdReal(ZV_REAL_MAX);
        }

        zvSimdReal t, tLast;
        t.setMax(tEnter, t1);
        tLast.setMin(tExit, t2);
        if (!(t.isLess(fractionInOut) && t.isGreaterEqualZero() && t.isLessEqual(tLast)))
            return false;
        fractionInOut = t;
        normalOut = normal;
        return true;
    }

    bool oldCylinderCastRay(const zvpCylinderShape& s, const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output)
    {
        zvVector4f axis;
        axis.setSub(s.m_vertexB, s.m_vertexA);
        const zvSimdReal len2 = axis.lengthSquared<3>();
        zvVector4f normal;
        zvSimdReal fraction(output.m_hitFraction);
        bool hit = false;
        if (len2.isGreaterZero())
        {
            axis.mul(len2.sqrtInverse<ZV_ACCURACY_FULL>());
            const zvSimdReal radius(s.m_radius);
            zvVector4f a, b;
            a.setSubMul(s.m_vertexA, axis, radius);
            b.setAddMul(s.m_vertexB, axis, radius);
            zvVector4f dir;
            dir.setSub(input.m_to, input.m_from);
            hit = oldRayCylinderUnitAxis(input.m_from, dir, a, b, axis, zvSimdReal(s.m_cylRadius + s.m_radius),
                                         fraction, normal);
        }
        if (hit)
        {
            output.m_hitFraction = fraction.getReal();
            output.m_normal = normal;
            output.setKey(ZV_INVALID_SHAPE_KEY);
        }
        return hit;
    }

    /// Casts from -> to through the shape and the old formula from the same output (early fraction f).
    void check(const zvpCylinderShape& s, const zvVector4f& from, const zvVector4f& to, float f, bool rim,
               zvpAxisRayTestUtil::Counts& counts)
    {
        zvpShapeRayCastOutput now;
        zvpAxisRayTestUtil::expectSameAsOldCast(s, oldCylinderCastRay, from, to, f, rim, counts, now);
    }
} // namespace

TEST(zvpCylinderRayEarlyMiss, SameBitsAsTheFullCast)
{
    zvpAxisRayTestUtil::Rays rays(31);
    zvTest::MessageCapture cap;
    zvpAxisRayTestUtil::Counts counts;
    for (int shapeIndex = 0; shapeIndex < 80; ++shapeIndex)
    {
        const zvpAxisRayTestUtil::AxisShape axis = rays.axisShape(shapeIndex);
        const zvpCylinderShape s(axis.a, axis.b, rays.size() * 0.5f * axis.scale,
                                 (shapeIndex % 3) * 0.05f * axis.scale);
        const float R = s.m_cylRadius + s.m_radius;
        const float reach = 4.0f * (axis.halfLength + R);

        for (int i = 0; i < 300; ++i)
        {
            const float f = (i % 5 == 0) ? 0.5f + 0.5f * std::abs(rays.u()) : 1.0f;
            // Random rays, and rays whose line passes the axis line at R (1 + eps): the rim of the early test,
            // with the closest point on the axis within or just beyond the caps.
            rays.randomAndRimRays(axis, 1.3f * axis.halfLength, R, reach, i,
                                  [&](const zvVector4f& from, const zvVector4f& to, bool rim)
                                  { check(s, from, to, f, rim, counts); });
        }
    }
    const zvpCylinderShape s(zvVector4f(0, -1, 0), zvVector4f(0, 1, 0), 0.5f);
    zvpAxisRayTestUtil::Counts nan;
    zvpAxisRayTestUtil::nanRays([&](const zvVector4f& from, const zvVector4f& to)
                                { check(s, from, to, 1.0f, false, nan); });

    // A wide cylinder and a very short ray: with denormals flushed, the squared lengths of the early test
    // vanish, and it must not cull what the full cast hits.
    {
        const unsigned int csr = _mm_getcsr();
        _mm_setcsr(csr | 0x8040u);
        const zvpCylinderShape wide(zvVector4f(0.0f, 1e4f, 0.0f), zvVector4f(0.0f, 1e4f, -1.0f), 2e4f, 0.0f);
        zvpAxisRayTestUtil::Counts tiny;
        check(wide, zvVector4f(5e-20f, 0.0f, 5e-20f), zvVector4f(-5e-20f, 0.0f, -5e-20f), 1.0f, false, tiny);
        _mm_setcsr(csr);
        EXPECT_EQ(tiny.hits, 1);
    }

    // Both answers occurred often, also on the rim of the early test.
    EXPECT_GT(counts.hits, 2000);
    EXPECT_GT(counts.rays - counts.hits, 2000);
    EXPECT_GT(counts.rimHits, 1000);
    EXPECT_GT(counts.rimRays - counts.rimHits, 1000);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

// A thin cylinder at the origin and a long ray starting next to its axis: with denormals flushed, the
// squared positions of the early test's scale vanish while the tested excess does not, and the full cast
// (whose own squares flush too) hits at the start. The early test must leave such rays to it.
TEST(zvpCylinderRayEarlyMiss, PositionsFlushedToZero)
{
    const unsigned int csr = _mm_getcsr();
    _mm_setcsr(csr | 0x8040u);
    const zvpCylinderShape thin(zvVector4f(0.0f, 0.0f, 0.0f), zvVector4f(0.0f, 0x1p13f, 0.0f), 0x1p-65f, 0.0f);
    const zvVector4f from(0x1.6p-64f, 0.0f, 0.0f), to(0x1.6p-64f, 0.0f, 0x1p13f);
    zvpAxisRayTestUtil::Counts counts;
    check(thin, from, to, 1.0f, false, counts);
    _mm_setcsr(csr);
    EXPECT_EQ(counts.hits, 1);
}
