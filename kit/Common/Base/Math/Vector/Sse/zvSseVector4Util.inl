#pragma once

#include <Common/Base/Math/Matrix/zvMatrix3f.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/System/Error/zvError.h>

ZV_FORCE_INLINE void zvVector4Util::computePerpendicular(const zvVector4f& v, zvVector4f& out)
{
    const zvReal x = v.getComponent<0>(), y = v.getComponent<1>(), z = v.getComponent<2>();
    if (x * x + y * y < x * x + z * z)
        out.set(-z, 0.0f, x, 0.0f);
    else
        out.set(-y, x, 0.0f, 0.0f);
}

ZV_FORCE_INLINE void zvVector4Util::computeUnitPerpendicular(const zvVector4f& v, zvVector4f& out)
{
    computePerpendicular(v, out);
    out.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
}

ZV_FORCE_INLINE void zvVector4Util::convertQuaternionToRotation(const zvQuaternionf& q, zvMatrix3f& out)
{
    ZV_ASSERT(0x1FF88F0E, q.isNormalized(1e-3f), "zvQuaternionf not normalized/invalid!");
    const zvReal x = q.m_vec.getComponent<0>(), y = q.m_vec.getComponent<1>();
    const zvReal z = q.m_vec.getComponent<2>(), w = q.m_vec.getComponent<3>();
    const zvReal xx = x * x, yy = y * y, zz = z * z;
    const zvReal xy = x * y, xz = x * z, yz = y * z, xw = x * w, yw = y * w, zw = z * w;
    out.m_col0.set(1.0f - 2.0f * (yy + zz), 2.0f * (xy + zw), 2.0f * (xz - yw), 0.0f);
    out.m_col1.set(2.0f * (xy - zw), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + xw), 0.0f);
    out.m_col2.set(2.0f * (xz + yw), 2.0f * (yz - xw), 1.0f - 2.0f * (xx + yy), 0.0f);
}
