#pragma once

// Three-lane helpers the erosion's silhouette builders share: the band and fan
// arithmetic works on x, y and z alone, and the window masks compare exact
// signs, so everything stays in single precision.

#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

#include <cmath>

namespace zvaiErosionVec3
{
    const zvReal kPi = 3.1415927f;
    const zvReal kHalfPi = 1.5707964f;
    const zvReal kQuarterPi = 0.7853982f;
    const zvReal kEps = 1.1920929e-7f;
    /// The index part of a packed face or edge key.
    const zvUint32 kIndexMask = 0x3FFFFF;

    struct V3
    {
        zvReal x, y, z;
    };
    inline V3 v3(const zvVector4f& v)
    {
        return {v.getComponent(0), v.getComponent(1), v.getComponent(2)};
    }
    inline zvVector4f v4(const V3& v)
    {
        return zvVector4f(v.x, v.y, v.z, 0.0f);
    }
    inline V3 operator+(const V3& a, const V3& b)
    {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    inline V3 operator-(const V3& a, const V3& b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    inline V3 operator*(zvReal s, const V3& a)
    {
        return {s * a.x, s * a.y, s * a.z};
    }
    inline zvReal dot(const V3& a, const V3& b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }
    inline V3 cross(const V3& a, const V3& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    inline bool exactlyEqual(const V3& a, const V3& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
    inline bool isZero(const V3& a)
    {
        return a.x == 0.0f && a.y == 0.0f && a.z == 0.0f;
    }
    inline V3 normalized(const V3& a)
    {
        const zvReal len2 = dot(a, a);
        if (!(len2 > 0.0f))
        {
            return {0.0f, 0.0f, 0.0f};
        }
        return (1.0f / std::sqrt(len2)) * a;
    }
    inline zvReal length(const V3& a)
    {
        return std::sqrt(dot(a, a));
    }

    /// The rotation columns of m applied to a direction.
    inline V3 rotate(const zvMatrix4f& m, const V3& d)
    {
        return d.x * v3(m.m_col0) + d.y * v3(m.m_col1) + d.z * v3(m.m_col2);
    }
    /// The full affine product m p for a point.
    inline V3 transformPoint(const zvMatrix4f& m, const V3& p)
    {
        return rotate(m, p) + v3(m.m_col3);
    }
} // namespace zvaiErosionVec3
