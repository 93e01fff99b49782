#pragma once

// Seeded rays for the bit-exact checks of the casts around an axis (the cylinder's and the capsule's early
// misses): random rays through a shape's neighbourhood, and rays aimed at the rim of the early test.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace zvpAxisRayTestUtil
{
    /// Every field a cast writes, bit for bit (the deeper key levels are never set here).
    inline bool sameBits(const zvpShapeRayCastOutput& x, const zvpShapeRayCastOutput& y)
    {
        return std::memcmp(&x.m_normal, &y.m_normal, sizeof(x.m_normal)) == 0 &&
               std::memcmp(&x.m_hitFraction, &y.m_hitFraction, sizeof(x.m_hitFraction)) == 0 &&
               x.m_extraInfo == y.m_extraInfo && x.m_shapeKeys[0] == y.m_shapeKeys[0] &&
               x.m_shapeKeyIndex == y.m_shapeKeyIndex;
    }

    struct Counts
    {
        int rays = 0, hits = 0, rimRays = 0, rimHits = 0, capHits = 0;
    };

    /// Casts from -> to through the shape and through oldCast, both from an output whose fraction is f, and
    /// expects the same answer bit for bit; now is the shape's output.
    template <class Shape, class OldCast>
    void expectSameAsOldCast(const Shape& s, OldCast oldCast, const zvVector4f& from, const zvVector4f& to, float f,
                             bool rim, Counts& counts, zvpShapeRayCastOutput& now)
    {
        zvpShapeRayCastInput in;
        in.m_from = from;
        in.m_to = to;
        zvpShapeRayCastOutput before;
        now.m_hitFraction = before.m_hitFraction = f;
        const bool hitNow = s.castRay(in, now);
        const bool hitBefore = oldCast(s, in, before);
        ASSERT_EQ(hitNow, hitBefore) << "from (" << from.getComponent<0>() << ", " << from.getComponent<1>() << ", "
                                     << from.getComponent<2>() << ") to (" << to.getComponent<0>() << ", "
                                     << to.getComponent<1>() << ", " << to.getComponent<2>() << ")";
        ASSERT_TRUE(sameBits(now, before));
        ++counts.rays;
        counts.hits += hitNow;
        counts.rimRays += rim;
        counts.rimHits += rim && hitNow;
    }

    /// A ray with a NaN start, both ways, through check(from, to).
    template <class Check> void nanRays(Check check)
    {
        const zvVector4f nanPoint(std::nanf(""), 0.0f, 0.0f), other(1.0f, 0.0f, 0.0f);
        check(nanPoint, other);
        check(other, nanPoint);
    }

    /// One shape of the seeded sweep: an axis from a to b, halfLength either side of centre.
    struct AxisShape
    {
        float scale;
        zvVector4f centre, axisDir;
        float halfLength;
        zvVector4f a, b;
    };

    struct Rays
    {
        explicit Rays(unsigned seed) : m_rng(seed) {}

        float u() { return m_u(m_rng); }
        float size() { return m_size(m_rng); }
        /// +-2^-k, k in [0, 23]: from a few ulps to the whole value.
        float relative() { return std::ldexp(u(), -int(m_rng() % 24)); }
        zvVector4f unit()
        {
            zvVector4f v(m_g(m_rng), m_g(m_rng), m_g(m_rng), 0.0f);
            v.normalize<3>();
            return v;
        }

        /// The shapeIndex-th shape of the sweep: scales from 1e-3 to 1e3, centres up to 1e4 from the origin.
        AxisShape axisShape(int shapeIndex)
        {
            static constexpr float SCALES[] = {1e-3f, 1.0f, 1.0f, 1.0f, 1e3f};
            static constexpr float OFFSETS[] = {0.0f, 0.0f, 10.0f, 1e4f};
            AxisShape s;
            s.scale = SCALES[shapeIndex % 5];
            const float offset = OFFSETS[shapeIndex % 4];
            s.centre = zvVector4f(offset * u(), offset * u(), offset * u(), 0.0f);
            s.axisDir = unit();
            s.halfLength = size() * s.scale;
            s.a.setSubMul(s.centre, s.axisDir, zvSimdReal(s.halfLength));
            s.b.setAddMul(s.centre, s.axisDir, zvSimdReal(s.halfLength));
            return s;
        }

        /// From distance reach of the centre through its neighbourhood, and on for up to as far again.
        void random(const zvVector4f& centre, float reach, zvVector4f& from, zvVector4f& to)
        {
            zvVector4f aim;
            from.setAddMul(centre, unit(), zvSimdReal(reach));
            aim.setAddMul(centre, unit(), zvSimdReal(reach * 0.3f * std::abs(u())));
            to.setSub(aim, from);
            to.setAddMul(from, to, zvSimdReal(1.0f + std::abs(u())));
        }

        /// A line passing the axis line at radius (1 + relative()), closest to it up to along from the
        /// centre; a steep ray runs nearly along the axis.
        void rim(const zvVector4f& centre, const zvVector4f& axisDir, float along, float radius, float reach,
                 bool steep, zvVector4f& from, zvVector4f& to)
        {
            zvVector4f side = unit();
            side.setSubMul(side, axisDir, side.dot<3>(axisDir));
            side.normalize<3>();
            zvVector4f dir;
            dir.setCross(side, axisDir);
            dir.addMul(axisDir, zvSimdReal(u() * (steep ? 1e3f : 1.0f)));
            dir.normalize<3>();
            const float rel = relative();
            zvVector4f closest;
            closest.setAddMul(centre, axisDir, zvSimdReal(along * u()));
            closest.addMul(side, zvSimdReal(radius * (1.0f + rel)));
            from.setSubMul(closest, dir, zvSimdReal(reach));
            to.setAddMul(closest, dir, zvSimdReal(reach * (0.5f + std::abs(u()))));
        }

        /// Ray i of a shape's round, through check(from, to, rim): a random ray, a ray on the early test's
        /// rim whose closest point lies up to along from the centre (every seventh nearly along the axis),
        /// and every tenth time that rim ray's start as a zero-length ray.
        template <class Check>
        void randomAndRimRays(const AxisShape& shape, float along, float radius, float reach, int i, Check check)
        {
            {
                zvVector4f from, to;
                random(shape.centre, reach, from, to);
                check(from, to, false);
            }
            {
                zvVector4f from, to;
                rim(shape.centre, shape.axisDir, along, radius, reach, i % 7 == 0, from, to);
                check(from, to, true);
                if (i % 10 == 0)
                    check(from, from, true);
            }
        }

        std::mt19937 m_rng;
        std::uniform_real_distribution<float> m_u{-1.0f, 1.0f};
        std::uniform_real_distribution<float> m_size{0.2f, 2.0f};
        std::normal_distribution<float> m_g{0.0f, 1.0f};
    };
} // namespace zvpAxisRayTestUtil
