#pragma once

// Scalar helpers shared by the segment simplification's geometry, queries and
// pass. The measures work on x, y, z as plain floats, so every run gives the
// same bits whatever the vector unit does with the w lane.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvcdDynamicAabbTree;

namespace zvaiSimplificationMath
{
    struct Vec3
    {
        zvReal x, y, z;

        zvReal operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
        zvReal& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    };

    inline Vec3 load(const zvVector4f& v)
    {
        return {v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>()};
    }
    inline zvVector4f store(const Vec3& v, zvReal w = 0.0f)
    {
        return zvVector4f(v.x, v.y, v.z, w);
    }
    inline Vec3 sub(const Vec3& a, const Vec3& b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    inline Vec3 add(const Vec3& a, const Vec3& b)
    {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    inline Vec3 addMul(const Vec3& a, const Vec3& b, zvReal t)
    {
        return {a.x + b.x * t, a.y + b.y * t, a.z + b.z * t};
    }
    inline zvReal dot(const Vec3& a, const Vec3& b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }
    inline Vec3 cross(const Vec3& a, const Vec3& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }

    /// A point of an axis frame.
    struct Uv
    {
        zvReal u, v;
    };

    /// World component read as u and v, and their signs, per axis code.
    struct FrameAxes
    {
        int m_u;
        zvReal m_signU;
        int m_v;
        zvReal m_signV;
    };
    inline FrameAxes frameAxes(int axisCode)
    {
        static const FrameAxes table[6] = {{1, 1.0f, 2, 1.0f}, {0, 1.0f, 2, -1.0f}, {0, 1.0f, 1, 1.0f},
                                           {2, 1.0f, 1, 1.0f}, {2, 1.0f, 0, -1.0f}, {1, 1.0f, 0, 1.0f}};
        return table[(axisCode >= 0 && axisCode < 6) ? axisCode : 2];
    }
    inline Uv toUv(const Vec3& p, int axisCode)
    {
        const FrameAxes f = frameAxes(axisCode);
        return {f.m_signU * p[f.m_u], f.m_signV * p[f.m_v]};
    }
    /// (u, v) through the three columns of a frame.
    inline Uv applyFrame(const zvVector4f* frame, const zvVector4f& p)
    {
        const Vec3 c0 = load(frame[0]), c1 = load(frame[1]), c2 = load(frame[2]), q = load(p);
        return {c0.x * q.x + c1.x * q.y + c2.x * q.z, c0.y * q.x + c1.y * q.y + c2.y * q.z};
    }
    inline zvReal cross2(const Uv& a, const Uv& b)
    {
        return a.u * b.v - a.v * b.u;
    }
    inline Uv sub2(const Uv& a, const Uv& b)
    {
        return {a.u - b.u, a.v - b.v};
    }
    inline zvReal dot2(const Uv& a, const Uv& b)
    {
        return a.u * b.u + a.v * b.v;
    }
    /// (p - o) x (q - o) in the orientation the corridor gathering uses.
    inline zvReal orientation(const Uv& o, const Uv& p, const Uv& q)
    {
        return (p.v - o.v) * (q.u - o.u) - (q.v - o.v) * (p.u - o.u);
    }
    /// Both parameters of the crossing of a0-a1 with b0-b1 in [0, 1]; parallel: false.
    inline bool intersect2d(const Uv& a0, const Uv& a1, const Uv& b0, const Uv& b1, Uv& hitOut)
    {
        const Uv da = sub2(a1, a0), db = sub2(b1, b0);
        const zvReal den = cross2(da, db);
        if (den == 0.0f || den != den)
        {
            return false;
        }
        const Uv ab = sub2(b0, a0);
        const zvReal s = cross2(ab, db) / den;
        const zvReal t = cross2(ab, da) / den;
        if (!(s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f))
        {
            return false;
        }
        hitOut = {a0.u + da.u * s, a0.v + da.v * s};
        return true;
    }

    /// Fills an empty tree with the neighbour boxes (index in the minimum's w lane). The pass
    /// fills it at the first crossing or corridor test, so a segment that never asks pays nothing.
    zvResult fillNeighbourTree(zvcdDynamicAabbTree& tree, const zvArrayBase<zvAabb>& boxes);
} // namespace zvaiSimplificationMath
