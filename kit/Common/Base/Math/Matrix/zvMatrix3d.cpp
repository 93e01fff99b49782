#include <Common/Base/Math/Matrix/zvMatrix3d.h>
#include <Common/Base/Math/Quaternion/zvQuaterniond.h>

#include <initializer_list>

void zvMatrix3d::setIdentity()
{
    m_col0 = zvVector4d::getConstant<ZV_QUADREAL_1000>();
    m_col1 = zvVector4d::getConstant<ZV_QUADREAL_0100>();
    m_col2 = zvVector4d::getConstant<ZV_QUADREAL_0010>();
}

void zvMatrix3d::setZero()
{
    m_col0.setZero();
    m_col1.setZero();
    m_col2.setZero();
}

const zvVector4d& zvMatrix3d::getColumn(int i) const
{
    ZV_ASSERT(0x6D0C31DA, i >= 0 && i < 3, "column index");
    return i <= 0 ? m_col0 : (i == 1 ? m_col1 : m_col2);
}

zvVector4d& zvMatrix3d::getColumn(int i)
{
    ZV_ASSERT(0x6D0C31DA, i >= 0 && i < 3, "column index");
    return i <= 0 ? m_col0 : (i == 1 ? m_col1 : m_col2);
}

void zvMatrix3d::setTranspose(const zvMatrix3d& m)
{
    zvMatrix3d t;
    t.m_col0.set(m.m_col0.getComponent<0>(), m.m_col1.getComponent<0>(), m.m_col2.getComponent<0>(), 0.0);
    t.m_col1.set(m.m_col0.getComponent<1>(), m.m_col1.getComponent<1>(), m.m_col2.getComponent<1>(), 0.0);
    t.m_col2.set(m.m_col0.getComponent<2>(), m.m_col1.getComponent<2>(), m.m_col2.getComponent<2>(), 0.0);
    *this = t;
}

void zvMatrix3d::transpose()
{
    setTranspose(*this);
}

void zvMatrix3d::multiplyVector(const zvVector4d& v, zvVector4d& out) const
{
    zvVector4d r;
    r.setMul(m_col0, v.getX());
    r.addMul(m_col1, v.getY());
    r.addMul(m_col2, v.getZ());
    out = r;
}

void zvMatrix3d::setMul(const zvMatrix3d& a, const zvMatrix3d& b)
{
    ZV_ASSERT(0x6D9D1D43, this != &a && this != &b, "this != &aTb");
    zvMatrix3d r;
    a.multiplyVector(b.m_col0, r.m_col0);
    a.multiplyVector(b.m_col1, r.m_col1);
    a.multiplyVector(b.m_col2, r.m_col2);
    *this = r;
}

void zvMatrix3d::add(const zvMatrix3d& m)
{
    m_col0.add(m.m_col0);
    m_col1.add(m.m_col1);
    m_col2.add(m.m_col2);
}

void zvMatrix3d::sub(const zvMatrix3d& m)
{
    m_col0.sub(m.m_col0);
    m_col1.sub(m.m_col1);
    m_col2.sub(m.m_col2);
}

void zvMatrix3d::mulScalar(zvSimdDouble64 s)
{
    m_col0.mul(s);
    m_col1.mul(s);
    m_col2.mul(s);
}

zvSimdDouble64 zvMatrix3d::getDeterminant() const
{
    zvVector4d c;
    c.setCross(m_col0, m_col1);
    return c.dot<3>(m_col2);
}

zvResult zvMatrix3d::invert(zvSimdDouble64 eps)
{
    zvVector4d r0, r1, r2;
    r0.setCross(m_col1, m_col2);
    r1.setCross(m_col2, m_col0);
    r2.setCross(m_col0, m_col1);
    const zvSimdDouble64 det = r2.dot<3>(m_col2);
    zvSimdDouble64 absDet;
    absDet.setAbs(det);
    if (!absDet.isGreater(eps))
    {
        return ZV_FAILURE;
    }
    const zvSimdDouble64 inv = zvSimdDouble64(1.0) / det;
    r0.mul(inv);
    r1.mul(inv);
    r2.mul(inv);
    // The cross products are the rows of the inverse.
    m_col0 = r0;
    m_col1 = r1;
    m_col2 = r2;
    transpose();
    return ZV_SUCCESS;
}

bool zvMatrix3d::isApproximatelyEqual(const zvMatrix3d& b, zvDouble64 eps) const
{
    const zvSimdDouble64 e(eps);
    return m_col0.allEqual<3>(b.m_col0, e) && m_col1.allEqual<3>(b.m_col1, e) && m_col2.allEqual<3>(b.m_col2, e);
}

void zvRotationd::setFromQuaternion(const zvQuaterniond& q)
{
    ZV_ASSERT(0x1FF88F0E, q.isOk() && q.isNormalized(), "zvQuaterniond not normalized/invalid!");
    const zvDouble64 x = q.m_vec.getComponent<0>(), y = q.m_vec.getComponent<1>(), z = q.m_vec.getComponent<2>(),
                     w = q.m_vec.getComponent<3>();
    const zvDouble64 x2 = x + x, y2 = y + y, z2 = z + z;
    const zvDouble64 xx = x * x2, yy = y * y2, zz = z * z2;
    const zvDouble64 xy = x * y2, xz = x * z2, yz = y * z2;
    const zvDouble64 wx = w * x2, wy = w * y2, wz = w * z2;
    m_col0.set(1.0 - (yy + zz), xy + wz, xz - wy, 0.0);
    m_col1.set(xy - wz, 1.0 - (xx + zz), yz + wx, 0.0);
    m_col2.set(xz + wy, yz - wx, 1.0 - (xx + yy), 0.0);
}

bool zvRotationd::isOrthonormal(zvDouble64 eps) const
{
    const zvSimdDouble64 e(eps);
    for (const zvVector4d* c : {&m_col0, &m_col1, &m_col2})
    {
        zvSimdDouble64 d;
        d.setAbs(c->lengthSquared<3>() - zvSimdDouble64(1.0));
        if (!d.isLessEqual(e))
            return false;
    }
    zvVector4d cr;
    cr.setCross(m_col0, m_col1);
    return cr.allEqual<3>(m_col2, e);
}

bool zvRotationd::isOk() const
{
    return zvMatrix3d::isOk() && isOrthonormal(1e-5);
}
