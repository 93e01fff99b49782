#pragma once

// Double-precision members of the quaternion and vector utilities.

#include <Common/Base/Math/Matrix/zvMatrix3d.h>
#include <Common/Base/Math/Quaternion/zvQuaterniond.h>

namespace zvQuaternion
{
    /// The shortest-arc rotation taking the unit direction from to the unit direction to.
    void setShortestRotation(const zvVector4d& from, const zvVector4d& to, zvQuaterniond& out);
    ZV_FORCE_INLINE zvSimdDouble64 getAngle(const zvQuaterniond& q)
    {
        return q.getAngle();
    }
} // namespace zvQuaternion

namespace zvVector4Util
{
    /// (-z, 0, x) when x^2 + y^2 < x^2 + z^2, else (-y, x, 0); w = 0.
    void computePerpendicular(const zvVector4d& v, zvVector4d& out);
    /// The same normalised (zero rule).
    void computeUnitPerpendicular(const zvVector4d& v, zvVector4d& out);
    /// R * v for n vectors; n <= 0 asserts.
    void rotatePoints(const zvMatrix3d& r, const zvVector4d* in, int n, zvVector4d* out);
    /// R^T * v for n vectors; n <= 0 asserts.
    void rotateInversePoints(const zvMatrix3d& r, const zvVector4d* in, int n, zvVector4d* out);
    /// The rotation matrix of a unit quaternion (w lanes 0); asserts a NaN or non-unit quaternion.
    ZV_FORCE_INLINE void convertQuaternionToRotation(const zvQuaterniond& q, zvMatrix3d& out);
} // namespace zvVector4Util

#include <Common/Base/Math/Vector/Sse/zvSseVector4Util_D.inl>
