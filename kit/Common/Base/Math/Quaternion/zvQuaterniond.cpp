#include <Common/Base/Math/Quaternion/zvQuaterniond.h>
#include <Common/Base/Math/Matrix/zvMatrix3d.h>
#include <Common/Base/Math/zvMathd.h>

#include <cmath>

#include <bit>

void zvQuaterniond::setAxisAngle(const zvVector4d& axis, zvSimdDouble64 angle)
{
    ZV_ASSERT(0x34BD3B6E, axis.isNormalized<3>(zvSimdDouble64(0.0099999997764825821)),
              "Axis is not normalized in zvQuaterniond::setAxisAngle()");
    zvSimdDouble64 s, c;
    zvMath::sinCos(angle * zvSimdDouble64(0.5), s, c);
    zvVector4d v;
    v.setMul(axis, s);
    m_vec.setXYZ_W(v, zvVector4d(0.0, 0.0, 0.0, c.getReal()));
}

void zvQuaterniond::setFromEulerAngles(zvSimdDouble64 a1, zvSimdDouble64 a2, zvSimdDouble64 a3)
{
    const zvSimdDouble64 half(0.5);
    zvSimdDouble64 s1, c1, s2, c2, s3, c3;
    zvMath::sinCos(a1 * half, s1, c1);
    zvMath::sinCos(a2 * half, s2, c2);
    zvMath::sinCos(a3 * half, s3, c3);
    const zvSimdDouble64 x = c2 * c1 * s3 + s2 * s1 * c3;
    const zvSimdDouble64 y = c2 * s1 * c3 + s2 * c1 * s3;
    const zvSimdDouble64 z = s2 * c1 * c3 - c2 * s1 * s3;
    const zvSimdDouble64 w = c2 * c1 * c3 - s2 * s1 * s3;
    m_vec.set(x, y, z, w);
}

void zvQuaterniond::setFromEulerAngles(zvDouble64 a1, zvDouble64 a2, zvDouble64 a3)
{
    setFromEulerAngles(zvSimdDouble64(a1), zvSimdDouble64(a2), zvSimdDouble64(a3));
}

void zvQuaterniond::setMul(const zvQuaterniond& a, const zvQuaterniond& b)
{
    const zvDouble64 ax = a.m_vec.getComponent<0>(), ay = a.m_vec.getComponent<1>(), az = a.m_vec.getComponent<2>(),
                     aw = a.m_vec.getComponent<3>();
    const zvDouble64 bx = b.m_vec.getComponent<0>(), by = b.m_vec.getComponent<1>(), bz = b.m_vec.getComponent<2>(),
                     bw = b.m_vec.getComponent<3>();
    m_vec.set(aw * bx + bw * ax + (ay * bz - az * by), aw * by + bw * ay + (az * bx - ax * bz),
              aw * bz + bw * az + (ax * by - ay * bx), aw * bw - (ax * bx + ay * by + az * bz));
}

void zvQuaterniond::setSlerp(const zvQuaterniond& a, const zvQuaterniond& b, zvSimdDouble64 t)
{
    zvSimdDouble64 cosA = a.m_vec.dot<4>(b.m_vec);
    zvVector4d bb = b.m_vec;
    if (cosA.isLessZero())
    {
        bb.setNeg<4>(bb);
        cosA = -cosA;
    }
    const zvSimdDouble64 one(1.0);
    zvSimdDouble64 wa, wb;
    if (cosA.isGreaterEqual(zvSimdDouble64(std::bit_cast<zvDouble64>(0x3FEFF7CED9100000ull))))
    {
        wa = one - t;
        wb = t;
    }
    else
    {
        const zvSimdDouble64 angle = zvMath::acos(cosA);
        zvSimdDouble64 invSin;
        invSin.setSqrtInverse(one - cosA * cosA);
        wa = zvMath::sin((one - t) * angle) * invSin;
        wb = zvMath::sin(t * angle) * invSin;
    }
    zvVector4d r;
    r.setMul(a.m_vec, wa);
    r.addMul(bb, wb);
    m_vec = r;
}

void zvQuaterniond::setFromRotationNoCheck(const zvMatrix3d& r)
{
    const zvDouble64 trace = r.getElement(0, 0) + r.getElement(1, 1) + r.getElement(2, 2);
    alignas(32) zvDouble64 q[4];
    if (trace > 0.0)
    {
        const zvDouble64 s = std::sqrt(trace + 1.0);
        const zvDouble64 f = 0.5 / s;
        q[0] = (r.getElement(2, 1) - r.getElement(1, 2)) * f;
        q[1] = (r.getElement(0, 2) - r.getElement(2, 0)) * f;
        q[2] = (r.getElement(1, 0) - r.getElement(0, 1)) * f;
        q[3] = 0.5 * s;
    }
    else
    {
        static const int next[3] = {1, 2, 0};
        int i = r.getElement(0, 0) < r.getElement(1, 1) ? 1 : 0;
        if (r.getElement(2, 2) > r.getElement(i, i))
        {
            i = 2;
        }
        const int j = next[i];
        const int k = next[j];
        const zvDouble64 s = std::sqrt(r.getElement(i, i) - (r.getElement(k, k) + r.getElement(j, j)) + 1.0);
        q[i] = 0.5 * s;
        const zvDouble64 f = 0.5 / s;
        q[3] = (r.getElement(k, j) - r.getElement(j, k)) * f;
        q[j] = (r.getElement(j, i) + r.getElement(i, j)) * f;
        q[k] = (r.getElement(k, i) + r.getElement(i, k)) * f;
    }
    m_vec.load<4, ZV_IO_VECTOR_ALIGNED>(q);
}

void zvQuaterniond::setFromRotation(const zvMatrix3d& r)
{
    setFromRotationNoCheck(r);
    normalize();
    ZV_ASSERT(0x70DC41CC, isNormalized(), "zvRotationd used for zvQuaterniond construction is invalid.");
}

void zvQuaterniond::rotateDirection(const zvVector4d& v, zvVector4d& out) const
{
    // v + 2w (u x v) + 2 u x (u x v), u the imaginary part.
    const zvSimdDouble64 w = m_vec.getW();
    zvVector4d u;
    u.setXYZ_0(m_vec);
    zvVector4d uv, uuv;
    uv.setCross(u, v);
    uuv.setCross(u, uv);
    zvVector4d r;
    r.setXYZ_0(v);
    r.addMul(uv, w * zvSimdDouble64(2.0));
    r.addMul(uuv, zvSimdDouble64(2.0));
    out = r;
}
