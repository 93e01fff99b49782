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

    struct Counts
    {
        int rays = 0, hits = 0, rimRays = 0, rimHits = 0;
    };

    /// Casts from -> to through the shape and the old formula from the same output (early fraction f).
    void check(const zvpCylinderShape& s, const zvVector4f& from, const zvVector4f& to, float f, bool rim,
               Counts& counts)
    {
        zvpShapeRayCastInput in;
        in.m_from = from;
        in.m_to = to;
        zvpShapeRayCastOutput now, before;
        now.m_hitFraction = before.m_hitFraction = f;
        const bool hitNow = s.castRay(in, now);
        const bool hitBefore = oldCylinderCastRay(s, in, before);
        ASSERT_EQ(hitNow, hitBefore) << "from (" << from.getComponent<0>() << ", " << from.getComponent<1>() << ", "
                                     << from.getComponent<2>() << ") to (" << to.getComponent<0>() << ", "
                                     << to.getComponent<1>() << ", " << to.getComponent<2>() << ")";
        ASSERT_TRUE(zvpAxisRayTestUtil::sameBits(now, before));
        ++counts.rays;
        counts.hits += hitNow;
        counts.rimRays += rim;
        counts.rimHits += rim && hitNow;
    }
} // namespace

TEST(zvpCylinderRayEarlyMiss, SameBitsAsTheFullCast)
{
    zvpAxisRayTestUtil::Rays rays(31);
    zvTest::MessageCapture cap;
    Counts counts;
    const float scales[] = {1e-3f, 1.0f, 1.0f, 1.0f, 1e3f};
    const float offsets[] = {0.0f, 0.0f, 10.0f, 1e4f};
    for (int shapeIndex = 0; shapeIndex < 80; ++shapeIndex)
    {
        const float scale = scales[shapeIndex % 5];
        const float offset = offsets[shapeIndex % 4];
        const zvVector4f centre(offset * rays.u(), offset * rays.u(), offset * rays.u(), 0.0f);
        const zvVector4f axisDir = rays.unit();
        const float halfLength = rays.size() * scale;
        zvVector4f a, b;
        a.setSubMul(centre, axisDir, zvSimdReal(halfLength));
        b.setAddMul(centre, axisDir, zvSimdReal(halfLength));
        const zvpCylinderShape s(a, b, rays.size() * 0.5f * scale, (shapeIndex % 3) * 0.05f * scale);
        const float R = s.m_cylRadius + s.m_radius;
        const float reach = 4.0f * (halfLength + R);

        for (int i = 0; i < 300; ++i)
        {
            const float f = (i % 5 == 0) ? 0.5f + 0.5f * std::abs(rays.u()) : 1.0f;
            // Random rays through the neighbourhood of the shape.
            {
                zvVector4f from, to;
                rays.random(centre, reach, from, to);
                check(s, from, to, f, false, counts);
            }
            // Rays whose line passes the axis line at R (1 + eps): the rim of the early test. The closest
            // point lies on the axis within or just beyond the caps.
            {
                zvVector4f from, to;
                rays.rim(centre, axisDir, 1.3f * halfLength, R, reach, i % 7 == 0, from, to);
                check(s, from, to, f, true, counts);
                if (i % 10 == 0)
                    check(s, from, from, f, true, counts); // zero length
            }
        }
    }
    zvpShapeRayCastInput nanRay;
    nanRay.m_from.set(std::nanf(""), 0.0f, 0.0f);
    nanRay.m_to.set(1.0f, 0.0f, 0.0f);
    const zvpCylinderShape s(zvVector4f(0, -1, 0), zvVector4f(0, 1, 0), 0.5f);
    Counts nan;
    check(s, nanRay.m_from, nanRay.m_to, 1.0f, false, nan);
    check(s, nanRay.m_to, nanRay.m_from, 1.0f, false, nan);

    // A wide cylinder and a very short ray: with denormals flushed, the squared lengths of the early test
    // vanish, and it must not cull what the full cast hits.
    {
        const unsigned int csr = _mm_getcsr();
        _mm_setcsr(csr | 0x8040u);
        const zvpCylinderShape wide(zvVector4f(0.0f, 1e4f, 0.0f), zvVector4f(0.0f, 1e4f, -1.0f), 2e4f, 0.0f);
        Counts tiny;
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
    Counts counts;
    check(thin, from, to, 1.0f, false, counts);
    _mm_setcsr(csr);
    EXPECT_EQ(counts.hits, 1);
}
