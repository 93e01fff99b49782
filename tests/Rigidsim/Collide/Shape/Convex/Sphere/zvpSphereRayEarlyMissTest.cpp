// Seeded bit-exact check of the sphere cast's early miss: with and without it
// the cast must give the same answer, fraction and normal bits, with and
// without inside hits (the sphere's own cast, the capsule's caps and
// raySphere are thin wrappers of it). Besides random rays the seeds aim lines
// at the rim of the early test (passing the centre at the radius, times
// 1 +- a few ulps to 1), start rays inside and on the surface, and cover far
// spheres, tiny and huge scales, zero-length rays and NaN and inf inputs, each
// with denormals kept and flushed.

#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereRayCast.h>

#include "../zvpAxisRayTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <xmmintrin.h>

namespace
{
    struct Counts
    {
        int rays = 0, hits = 0, rimRays = 0, rimHits = 0, insideHits = 0;
    };

    bool sameBits(const zvVector4f& x, const zvVector4f& y)
    {
        return std::memcmp(&x, &y, sizeof(x)) == 0;
    }

    /// The ray from -> to against the sphere of radius r at centre, with early fraction f, through the cast
    /// with and without its early miss, for both settings of hitFromInside.
    void check(const zvVector4f& centre, float r, const zvVector4f& from, const zvVector4f& to, float f, bool rim,
               Counts& counts)
    {
        zvVector4f p, q;
        p.setSub(from, centre);
        q.setSub(to, centre);
        for (const bool inside : {false, true})
        {
            zvSimdReal fractions[2] = {zvSimdReal(f), zvSimdReal(f)};
            // Equal w lanes: the cast leaves the normal's w unspecified.
            zvVector4f normals[2] = {zvVector4f(7.0f, 7.0f, 7.0f, 7.0f), zvVector4f(7.0f, 7.0f, 7.0f, 7.0f)};
            const int now =
                zvpSphereRayCast::castRayAgainstSphere<true>(p, q, zvSimdReal(r), inside, fractions[0], normals[0]);
            const int exact =
                zvpSphereRayCast::castRayAgainstSphere<false>(p, q, zvSimdReal(r), inside, fractions[1], normals[1]);
            ASSERT_EQ(now, exact) << "from (" << p.getComponent<0>() << ", " << p.getComponent<1>() << ", "
                                  << p.getComponent<2>() << ") to (" << q.getComponent<0>() << ", "
                                  << q.getComponent<1>() << ", " << q.getComponent<2>() << ") r " << r;
            const float a = fractions[0].getReal(), b = fractions[1].getReal();
            ASSERT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
            ASSERT_TRUE(sameBits(normals[0], normals[1]));
            ++counts.rays;
            counts.hits += now != zvpSphereShape::RAY_SPHERE_MISS;
            counts.rimRays += rim;
            counts.rimHits += rim && now != zvpSphereShape::RAY_SPHERE_MISS;
            counts.insideHits += now == zvpSphereShape::RAY_SPHERE_HIT_FROM_INSIDE;
        }
    }

    /// The seeded sweep at one floating-point mode.
    void sweep(unsigned seed, Counts& counts)
    {
        zvpAxisRayTestUtil::Rays rays(seed);
        static constexpr float SCALES[] = {0x1p-40f, 1e-3f, 1.0f, 1.0f, 1.0f, 1e3f, 0x1p40f};
        static constexpr float OFFSETS[] = {0.0f, 0.0f, 10.0f, 1e4f};
        for (int shapeIndex = 0; shapeIndex < 84; ++shapeIndex)
        {
            const float scale = SCALES[shapeIndex % 7];
            const float offset = OFFSETS[shapeIndex % 4] * scale;
            const zvVector4f centre(offset * rays.u(), offset * rays.u(), offset * rays.u(), 0.0f);
            const float r = rays.size() * scale;
            for (int i = 0; i < 200; ++i)
            {
                const float f = (i % 5 == 0) ? 0.5f + 0.5f * std::abs(rays.u()) : 1.0f;
                {
                    zvVector4f from, to;
                    rays.random(centre, 4.0f * r * (1.0f + 3.0f * std::abs(rays.u())), from, to);
                    check(centre, r, from, to, f, false, counts);
                }
                // The line passes the centre at r (1 + relative()), from far or near.
                {
                    const zvVector4f dir = rays.unit();
                    zvVector4f side = rays.unit();
                    side.setSubMul(side, dir, side.dot<3>(dir));
                    side.normalize<3>();
                    zvVector4f closest;
                    closest.setAddMul(centre, side, zvSimdReal(r * (1.0f + rays.relative())));
                    const float reach = r * ((i % 3 == 0) ? 1e3f : 3.0f * std::abs(rays.u()));
                    zvVector4f from, to;
                    from.setSubMul(closest, dir, zvSimdReal(reach));
                    to.setAddMul(closest, dir, zvSimdReal(reach * (0.2f + 2.0f * std::abs(rays.u()))));
                    check(centre, r, from, to, f, true, counts);
                    if (i % 10 == 0)
                        check(centre, r, from, from, f, true, counts);
                }
                // Starts inside, near and on the surface.
                {
                    zvVector4f from, to;
                    from.setAddMul(centre, rays.unit(), zvSimdReal(r * (1.0f + rays.relative())));
                    to.setAddMul(from, rays.unit(), zvSimdReal(3.0f * r));
                    check(centre, r, from, to, f, false, counts);
                }
            }
        }
        // NaN and inf in the ray or the radius, and a radius whose square overflows.
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        const zvVector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
        const zvVector4f far(5.0f, 0.3f, 0.0f, 0.0f), near(-5.0f, 0.2f, 0.0f, 0.0f);
        const zvVector4f bad[] = {zvVector4f(nan, 0.0f, 0.0f, 0.0f), zvVector4f(inf, 0.0f, 0.0f, 0.0f),
                                  zvVector4f(-inf, 1.0f, 0.0f, 0.0f), zvVector4f(3e38f, 3e38f, 0.0f, 0.0f)};
        for (const zvVector4f& v : bad)
        {
            check(zero, 1.0f, v, near, 1.0f, false, counts);
            check(zero, 1.0f, far, v, 1.0f, false, counts);
        }
        for (const float r : {nan, inf, 0.0f, 2e19f, 1e-30f})
            check(zero, r, far, near, 1.0f, false, counts);
    }
} // namespace

TEST(zvpSphereRayEarlyMiss, SameBitsAsTheExactCast)
{
    const unsigned int csr = _mm_getcsr();
    Counts counts[2];
    for (int mode = 0; mode < 2; ++mode)
    {
        // Denormals kept, then flushed (flush-to-zero and denormals-are-zero), as in the kit's threads.
        _mm_setcsr(mode ? (csr | 0x8040u) : (csr & ~0x8040u));
        sweep(61, counts[mode]);
        _mm_setcsr(csr);
        if (HasFatalFailure())
            return;
    }
    // Both answers occurred often in each mode, also on the rim of the early test, and inside hits too.
    for (const Counts& c : counts)
    {
        EXPECT_GT(c.hits, 10000);
        EXPECT_GT(c.rays - c.hits, 10000);
        EXPECT_GT(c.rimHits, 3000);
        EXPECT_GT(c.rimRays - c.rimHits, 3000);
        EXPECT_GT(c.insideHits, 3000);
    }
}
