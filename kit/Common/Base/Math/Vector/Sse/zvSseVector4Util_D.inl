#pragma once

#include <Common/Base/System/Error/zvError.h>

ZV_FORCE_INLINE void zvVector4Util::convertQuaternionToRotation(const zvQuaterniond& q, zvMatrix3d& out)
{
    ZV_ASSERT(0x1FF88F0E, q.isOk() && q.isNormalized(), "zvQuaterniond not normalized/invalid!");
    const zvDouble64 x = q.m_vec.getComponent<0>(), y = q.m_vec.getComponent<1>(), z = q.m_vec.getComponent<2>(),
                     w = q.m_vec.getComponent<3>();
    const zvDouble64 x2 = x + x, y2 = y + y, z2 = z + z;
    const zvDouble64 xx = x * x2, yy = y * y2, zz = z * z2;
    const zvDouble64 xy = x * y2, xz = x * z2, yz = y * z2;
    const zvDouble64 wx = w * x2, wy = w * y2, wz = w * z2;
    out.m_col0.set(1.0 - (yy + zz), xy + wz, xz - wy, 0.0);
    out.m_col1.set(xy - wz, 1.0 - (xx + zz), yz + wx, 0.0);
    out.m_col2.set(xz + wy, yz - wx, 1.0 - (xx + yy), 0.0);
}
