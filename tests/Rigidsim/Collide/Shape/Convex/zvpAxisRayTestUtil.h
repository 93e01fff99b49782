#pragma once

// Seeded rays for the bit-exact checks of the casts around an axis (the cylinder's and the capsule's early
// misses): random rays through a shape's neighbourhood, and rays aimed at the rim of the early test.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>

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

        std::mt19937 m_rng;
        std::uniform_real_distribution<float> m_u{-1.0f, 1.0f};
        std::uniform_real_distribution<float> m_size{0.2f, 2.0f};
        std::normal_distribution<float> m_g{0.0f, 1.0f};
    };
} // namespace zvpAxisRayTestUtil
