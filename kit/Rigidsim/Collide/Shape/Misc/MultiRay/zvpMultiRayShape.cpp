/*
 * Builds line segments from start/end pairs and boxes them. The constructor does the costly work
 * once, storing each length and lengthened end, so getAabb only transforms stored points.
 */
#include <Rigidsim/Collide/Shape/Misc/MultiRay/zvpMultiRayShape.h>

#include <xmmintrin.h>

zvpMultiRayShape::zvpMultiRayShape(const Ray* rays, int numRays, zvReal rayPenetrationDistance)
    : zvpShape(zvcdShapeType::MULTI_RAY), m_rayPenetrationDistance(rayPenetrationDistance)
{
    if (rays == ZV_NULL || numRays <= 0)
        return;
    Ray* out = m_rays.expandBy(numRays);
    if (out == ZV_NULL)
        return;
    for (int i = 0; i < numRays; i++)
    {
        const zvVector4f& s = rays[i].m_start;
        const zvVector4f& e = rays[i].m_end;
        zvVector4f d;
        d.setSub(e, s);
        const zvReal l2 = d.lengthSquared<3>().getReal();
        zvReal length = 0.0f;
        zvVector4f dir;
        dir.setZero();
        if (l2 > 0.0f)
        {
            // One Newton step sharpens the rough inverse root r, and r * l2 then gives the length
            // without a division. From x = 0 to x = 4 with penetration 0.5, l2 is 16, r about
            // 0.25, length about 4 and the stored end about 4.5. A zero-length ray skips this and
            // keeps its end.
            const zvReal est = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(l2)));
            const zvReal r = 0.5f * est * (3.0f - l2 * est * est);
            length = r * l2;
            dir.setMul(d, zvSimdReal(r));
        }
        out[i].m_start.setXYZ_W(s, zvSimdReal(length));
        out[i].m_end.setAddMul(e, dir, zvSimdReal(m_rayPenetrationDistance));
    }
}

zvpMultiRayShape::~zvpMultiRayShape()
{
    m_rays.clearAndDeallocate();
}

void zvpMultiRayShape::getAabb(const zvTransformf& localToWorld, zvReal, zvAabb& out) const
{
    if (m_rays.isEmpty())
    {
        out.setEmpty();
        return;
    }
    zvVector4f mn(ZV_REAL_MAX, ZV_REAL_MAX, ZV_REAL_MAX, 0.0f), mx(-ZV_REAL_MAX, -ZV_REAL_MAX, -ZV_REAL_MAX, 0.0f);
    for (const Ray& r : m_rays)
    {
        zvVector4f a, b;
        a.setTransformedPos(localToWorld, r.m_start);
        b.setTransformedPos(localToWorld, r.m_end);
        // m_start.w carries a length, so w is cleared before it can reach the box.
        a.zeroComponent3();
        b.zeroComponent3();
        mn.setMin(mn, a);
        mn.setMin(mn, b);
        mx.setMax(mx, a);
        mx.setMax(mx, b);
    }
    out.m_min = mn;
    out.m_max = mx;
}
