/*
 * Builds the single-precision quaternion that turns one unit vector onto another, choosing by
 * their dot product between identity, a half turn about a computed perpendicular and the general
 * half-angle formula.
 */
#include <Common/Base/Math/Quaternion/zvQuaternionUtil.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>

#include <bit>

void zvQuaternion::setShortestRotation(const zvVector4f& from, const zvVector4f& to, zvQuaternionf& out)
{
    const zvSimdReal eps(1e-4f);
    ZV_ASSERT(0xAD87BA22, from.isNormalized<3>(eps) && to.isNormalized<3>(eps),
              "zvQuaternion::setShortestRotation input vectors are not normalized.");
    const zvSimdReal d = from.dot<3>(to);
    const zvSimdReal limit(std::bit_cast<zvReal>(0x3F7FFF58u));
    if (d.isGreater(limit))
    {
        out.setIdentity();
    }
    else if (d.isLess(-limit))
    {
        zvVector4f p;
        zvVector4Util::computeUnitPerpendicular(from, p);
        out.m_vec.setXYZ_0(p);
    }
    else
    {
        // c is cos^2(angle/2), so c * r is cos(angle/2), and the cross product, of length
        // sin(angle), times r/2 has length sin(angle/2). For d = 0, c = 0.5, r = 1.4142 and both
        // come to 0.7071.
        const zvSimdReal c = zvSimdReal_Inv_2 * d + zvSimdReal_Inv_2;
        zvSimdReal r;
        r.setSqrtInverse<ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>(c);
        zvVector4f n;
        n.setCross(from, to);
        if (d.isGreaterEqual(zvSimdReal(-0.999f)))
        {
            n.mul(zvSimdReal_Inv_2 * r);
        }
        else
        {
            // Nearly opposite: the cross product is short, so scale it to sin(angle/2) directly.
            const zvSimdReal s = c - d;
            zvSimdReal sqrtS;
            sqrtS.setSqrt<ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>(s);
            n.mul(sqrtS * n.lengthInverse<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>());
        }
        out.m_vec.setXYZ_W(n, c * r);
    }
    ZV_ASSERT(0xAD78999D, out.isNormalized(1e-3f), "Resulting quaternion is not normalized.");
}
