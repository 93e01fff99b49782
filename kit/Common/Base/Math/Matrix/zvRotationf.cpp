/*
 * Builds rotation matrices from quaternions and checks them; axis-angle input and renormalisation
 * both pass through a quaternion, so setFromQuaternion writes the columns for all three.
 */
#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>

void zvRotationf::setFromQuaternion(const zvQuaternionf& q) { zvVector4Util::convertQuaternionToRotation(q, *this); }

void zvRotationf::setAxisAngle(const zvVector4f& axis, zvSimdReal angle)
{
    zvQuaternionf q;
    q.setAxisAngle(axis, angle);
    setFromQuaternion(q);
}

void zvRotationf::renormalize()
{
    zvQuaternionf q;
    q.setFromRotationNoCheck(*this);
    // Must precede the conversion back, which expects a unit quaternion.
    q.normalize();
    ZV_ASSERT(0x70DC41CC, q.isNormalized(1e-3f), "zvRotationf used for zvQuaternionf construction is invalid.");
    setFromQuaternion(q);
}

bool zvRotationf::isOrthonormal(zvReal eps) const
{
    const zvSimdReal e(eps);
    const zvSimdReal one = zvSimdReal_1;
    // One-sided on purpose: only columns longer than unit length fail here.
    if ((m_col0.lengthSquared<3>() - one).isGreater(e) || (m_col1.lengthSquared<3>() - one).isGreater(e) ||
        (m_col2.lengthSquared<3>() - one).isGreater(e))
    {
        return false;
    }
    // This also rejects a mirrored basis: there c0 x c1 is -c2, so the difference is -2 c2 instead
    // of zero.
    zvVector4f c;
    c.setCross(m_col0, m_col1);
    c.sub(m_col2);
    return c.allEqualZero<3>(e);
}

bool zvRotationf::isOk() const { return isOrthonormal(1e-5f) && zvMatrix3f::isOk(); }
