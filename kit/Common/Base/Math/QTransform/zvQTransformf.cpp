/*
 * Single-precision arithmetic on rigid transforms held as a quaternion and a translation. Matrix
 * operands are first converted by setFromTransform, whose assertion expects a proper rotation, and
 * then passed to the overloads that take two quaternion transforms. Those write straight into the
 * members, so the order of their statements matters when the destination is also an operand.
 */
#include <Common/Base/Math/QTransform/zvQTransformf.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>

void zvQTransformf::setFromTransform(const zvTransformf& t)
{
    m_rotation.setFromRotation(t.m_rotation);
    m_translation = t.m_translation;
}

void zvQTransformf::setInverse(const zvQTransformf& t)
{
    ZV_ASSERT(0x2A561056, this != &t, "Using unsafe references in math operation");
    zvVector4f p;
    p.setRotatedInverseDirQuaternion(t.m_rotation, t.m_translation);
    m_translation.setNeg<4>(p);
    m_rotation.setInverse(t.m_rotation);
}

void zvQTransformf::setMul(const zvQTransformf& a, const zvQTransformf& b)
{
    zvVector4f t;
    // Computed before m_rotation is written: when this is a, the position of b must still be
    // turned by the old rotation of a, not by the product.
    t.setTransformedPos(a, b.m_translation);
    m_rotation.setMul(a.m_rotation, b.m_rotation);
    m_translation = t;
}

void zvQTransformf::setMul(const zvTransformf& a, const zvQTransformf& b)
{
    zvQTransformf qa;
    qa.setFromTransform(a);
    setMul(qa, b);
}

void zvQTransformf::setMul(const zvQTransformf& a, const zvTransformf& b)
{
    zvQTransformf qb;
    qb.setFromTransform(b);
    setMul(a, qb);
}

void zvQTransformf::setMul(const zvTransformf& a, const zvTransformf& b)
{
    zvQTransformf qa, qb;
    qa.setFromTransform(a);
    qb.setFromTransform(b);
    setMul(qa, qb);
}

void zvQTransformf::setMulInverseMul(const zvQTransformf& a, const zvQTransformf& b)
{
    zvVector4f d;
    d.setSub(b.m_translation, a.m_translation);
    zvVector4f t;
    // The translation is finished in t before either member changes, because it needs the old
    // rotation of a and both old translations.
    t.setRotatedInverseDirQuaternion(a.m_rotation, d);
    m_rotation.setInverseMul(a.m_rotation, b.m_rotation);
    m_translation = t;
}

void zvQTransformf::setMulInverseMul(const zvTransformf& a, const zvQTransformf& b)
{
    zvQTransformf qa;
    qa.setFromTransform(a);
    setMulInverseMul(qa, b);
}

void zvQTransformf::setMulInverseMul(const zvQTransformf& a, const zvTransformf& b)
{
    zvQTransformf qb;
    qb.setFromTransform(b);
    setMulInverseMul(a, qb);
}

void zvQTransformf::setMulInverseMul(const zvTransformf& a, const zvTransformf& b)
{
    zvQTransformf qa, qb;
    qa.setFromTransform(a);
    qb.setFromTransform(b);
    setMulInverseMul(qa, qb);
}

void zvQTransformf::setMulMulInverse(const zvQTransformf& a, const zvQTransformf& b)
{
    zvQuaternionf q;
    // q comes first because the translation below is rotated by it. Both members are written only
    // after q and p are complete.
    q.setMulInverse(a.m_rotation, b.m_rotation);
    zvVector4f p;
    p.setRotatedDirQuaternion(q, b.m_translation);
    m_translation.setSub(a.m_translation, p);
    m_rotation = q;
}

void zvQTransformf::setInterpolate(const zvQTransformf& a, const zvQTransformf& b, zvSimdReal t)
{
    zvQuaternionf qb;
    // Without the sign match, a pair such as q and -q, which are equal rotations, would cancel to
    // zero halfway through the blend.
    qb.setClosest(b.m_rotation, a.m_rotation);
    zvVector4f q;
    q.setInterpolate(a.m_rotation.m_vec, qb.m_vec, t);
    // The unchecked square root relies on a nonzero blend, which unit inputs, matched signs and t
    // from 0 to 1 provide. Normalising a straight blend keeps the path but not a constant turning
    // speed.
    q.normalize<4, ZV_ACCURACY_FAST, ZV_SQRT_UNCHECKED>();
    m_translation.setInterpolate(a.m_translation, b.m_translation, t);
    m_rotation.m_vec = q;
}

bool zvQTransformf::isApproximatelyEqual(const zvQTransformf& b, zvReal eps) const
{
    zvQuaternionf qb;
    qb.setClosest(b.m_rotation, m_rotation);
    const zvSimdReal e(eps);
    zvVector4f d;
    // The tolerance applies to quaternion lanes, not to an angle. Against identity, a turn of
    // 0.003 radians about x differs by sin(0.0015), about 0.0015, and so fails the default eps of
    // 0.001.
    d.setSub(m_rotation.m_vec, qb.m_vec);
    if (!d.allEqualZero<4>(e))
        return false;
    d.setSub(m_translation, b.m_translation);
    return d.allEqualZero<3>(e);
}

bool zvQTransformf::isOk() const { return m_translation.isOk<3>() && m_rotation.isNormalized(1e-3f); }
