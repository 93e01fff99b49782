/*
 * Composes, inverts, blends and compares rigid transforms held as a double quaternion and a
 * translation. The products do their arithmetic in the overloads that take two quaternion
 * transforms; the matrix overloads convert their operands with setFromTransform and forward to
 * those. Results are built in locals and stored at the end, so an operand is not overwritten while
 * it is still being read.
 */
#include <Common/Base/Math/QTransform/zvQTransformd.h>
#include <Common/Base/Math/Matrix/zvTransformd.h>

void zvQTransformd::setFromTransform(const zvTransformd& t)
{
    m_rotation.setFromRotation(t.m_rotation);
    m_translation = t.m_translation;
}

void zvQTransformd::setInverse(const zvQTransformd& t)
{
    ZV_ASSERT(0x2A561056, this != &t, "Using unsafe references in math operation");
    zvQTransformd r;
    r.m_rotation.setInverse(t.m_rotation);
    // Solving p' = q p + t for p gives conj(q) p' - conj(q) t. For 90 degrees about z and t = (1,
    // 0, 0), the inverse rotation gives (0, -1, 0), and negation makes it (0, 1, 0).
    t.m_rotation.rotateInverseDirection(t.m_translation, r.m_translation);
    r.m_translation.setNeg<4>(r.m_translation);
    *this = r;
}

void zvQTransformd::setMul(const zvQTransformd& a, const zvQTransformd& b)
{
    zvQTransformd r;
    r.m_rotation.setMul(a.m_rotation, b.m_rotation);
    // Takes the origin of b through a. With a turning 90 degrees about z and moving by (1, 0, 0),
    // b at (2, 0, 0) lands at (0, 2, 0) + (1, 0, 0) = (1, 2, 0).
    a.transformPosition(b.m_translation, r.m_translation);
    *this = r;
}

void zvQTransformd::setMul(const zvTransformd& a, const zvQTransformd& b)
{
    zvQTransformd qa;
    qa.setFromTransform(a);
    setMul(qa, b);
}

void zvQTransformd::setMul(const zvQTransformd& a, const zvTransformd& b)
{
    zvQTransformd qb;
    qb.setFromTransform(b);
    setMul(a, qb);
}

void zvQTransformd::setMul(const zvTransformd& a, const zvTransformd& b)
{
    zvQTransformd qa, qb;
    qa.setFromTransform(a);
    qb.setFromTransform(b);
    setMul(qa, qb);
}

void zvQTransformd::setMulInverseMul(const zvQTransformd& a, const zvQTransformd& b)
{
    zvVector4d d;
    // Subtracting before rotating needs one rotation, where inverting a and then multiplying would
    // need two.
    d.setSub(b.m_translation, a.m_translation);
    zvQTransformd r;
    a.m_rotation.rotateInverseDirection(d, r.m_translation);
    r.m_rotation.setInverseMul(a.m_rotation, b.m_rotation);
    *this = r;
}

void zvQTransformd::setMulInverseMul(const zvTransformd& a, const zvQTransformd& b)
{
    zvQTransformd qa;
    qa.setFromTransform(a);
    setMulInverseMul(qa, b);
}

void zvQTransformd::setMulInverseMul(const zvQTransformd& a, const zvTransformd& b)
{
    zvQTransformd qb;
    qb.setFromTransform(b);
    setMulInverseMul(a, qb);
}

void zvQTransformd::setMulInverseMul(const zvTransformd& a, const zvTransformd& b)
{
    zvQTransformd qa, qb;
    qa.setFromTransform(a);
    qb.setFromTransform(b);
    setMulInverseMul(qa, qb);
}

void zvQTransformd::setMulMulInverse(const zvQTransformd& a, const zvQTransformd& b)
{
    zvQuaterniond q;
    q.setMulInverse(a.m_rotation, b.m_rotation);
    zvVector4d p;
    // Uses the combined rotation q, not that of b: the translation of inverse(b) is -conj(qb) tb,
    // and rotating it by qa gives -(q tb).
    q.rotateDirection(b.m_translation, p);
    m_translation.setSub(a.m_translation, p);
    m_rotation = q;
}

void zvQTransformd::setInterpolate(const zvQTransformd& a, const zvQTransformd& b, zvSimdDouble64 t)
{
    zvQuaterniond qb;
    // q and -q are the same rotation, so the sign nearer to a is used to blend along the shorter
    // arc.
    qb.setClosest(b.m_rotation, a.m_rotation);
    zvVector4d q;
    q.setInterpolate(a.m_rotation.m_vec, qb.m_vec, t);
    // With unit inputs of matching sign and t from 0 to 1, the squared length stays at or above
    // 0.5, so the root is not taken of zero. t is not clamped here.
    q.mul(zvSimdDouble64(zvSseMathD::sqrtInverseFast(q.lengthSquared<4>().m_real)));
    m_translation.setInterpolate(a.m_translation, b.m_translation, t);
    m_rotation.m_vec = q;
}

void zvQTransformd::transformPosition(const zvVector4d& p, zvVector4d& out) const
{
    // The local r lets out be the same vector as p.
    zvVector4d r;
    m_rotation.rotateDirection(p, r);
    r.add(m_translation);
    out = r;
}

bool zvQTransformd::isApproximatelyEqual(const zvQTransformd& b, zvDouble64 eps) const
{
    zvQuaterniond qb;
    qb.setClosest(b.m_rotation, m_rotation);
    const zvSimdDouble64 e(eps);
    return m_rotation.m_vec.allEqual<4>(qb.m_vec, e) && m_translation.allEqual<3>(b.m_translation, e);
}

bool zvQTransformd::isOk() const
{
    return m_translation.isOk<3>() && m_rotation.isNormalized();
}
