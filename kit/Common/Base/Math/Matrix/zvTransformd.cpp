#include <Common/Base/Math/Matrix/zvTransformd.h>
#include <Common/Base/Math/Quaternion/zvQuaterniond.h>

void zvTransformd::setIdentity()
{
    m_rotation.setIdentity();
    m_translation.setZero();
}

void zvTransformd::set(const zvQuaterniond& q, const zvVector4d& t)
{
    m_rotation.setFromQuaternion(q);
    m_translation = t;
}

void zvTransformd::setMul(const zvTransformd& a, const zvTransformd& b)
{
    zvTransformd r;
    r.m_rotation.setMul(a.m_rotation, b.m_rotation);
    a.transformPosition(b.m_translation, r.m_translation);
    *this = r;
}

void zvTransformd::setInverse(const zvTransformd& t)
{
    zvTransformd r;
    r.m_rotation.setTranspose(t.m_rotation);
    r.m_rotation.multiplyVector(t.m_translation, r.m_translation);
    r.m_translation.setNeg<4>(r.m_translation);
    *this = r;
}

void zvTransformd::transformPosition(const zvVector4d& p, zvVector4d& out) const
{
    zvVector4d r;
    m_rotation.multiplyVector(p, r);
    r.add(m_translation);
    out = r;
}
