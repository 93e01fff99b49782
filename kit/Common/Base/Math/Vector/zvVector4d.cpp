#include <Common/Base/Math/Vector/zvVector4d.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

void initVectorConstantsDouble() {}

void zvVector4d::set(const zvVector4f& v)
{
    m_xy = _mm_cvtps_pd(v.m_quad);
    m_zw = _mm_cvtps_pd(_mm_movehl_ps(v.m_quad, v.m_quad));
}
