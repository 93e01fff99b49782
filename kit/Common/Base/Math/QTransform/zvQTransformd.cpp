#include <Common/Base/Math/QTransform/zvQTransformd.h>

void zvQTransformd::setInverse(const zvQTransformd& t)
{
    zvQTransformd r;
    r.m_rotation.setInverse(t.m_rotation);
    r.m_rotation.rotateDirection(t.m_translation, r.m_translation);
    r.m_translation.setNeg<4>(r.m_translation);
    *this = r;
}

void zvQTransformd::setMul(const zvQTransformd& a, const zvQTransformd& b)
{
    zvQTransformd r;
    r.m_rotation.setMul(a.m_rotation, b.m_rotation);
    a.transformPosition(b.m_translation, r.m_translation);
    *this = r;
}

void zvQTransformd::transformPosition(const zvVector4d& p, zvVector4d& out) const
{
    zvVector4d r;
    m_rotation.rotateDirection(p, r);
    r.add(m_translation);
    out = r;
}

bool zvQTransformd::isOk() const
{
    return m_translation.isOk<3>() && m_rotation.isOk() && m_rotation.isNormalized();
}
