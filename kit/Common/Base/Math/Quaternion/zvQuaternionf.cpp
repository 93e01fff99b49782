#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/Math/zvMath.h>

#include <bit>

void zvQuaternionf::setAxisAngle(const zvVector4f& axis, zvSimdReal angle)
{
    zvSimdReal d;
    d.setAbs(axis.lengthSquared<3>() - zvSimdReal_1);
    ZV_ASSERT(0x34BD3B6E, d.isLess(zvSimdReal(0.01f)), "Axis is not normalized in zvQuaternionf::setAxisAngle()");
    zvSimdReal s, c;
    zvMath::sinCos(angle * zvSimdReal_Inv_2, s, c);
    zvVector4f v;
    v.setMul(axis, s);
    m_vec.setXYZ_W(v, c);
}

void zvQuaternionf::setAxisAngleApproximate(const zvVector4f& axis, zvSimdReal angle)
{
    zvSimdReal d;
    d.setAbs(axis.lengthSquared<3>() - zvSimdReal_1);
    ZV_ASSERT(0x34BD3B6E, d.isLess(zvSimdReal(0.01f)), "Axis is not normalized in zvQuaternionf::setAxisAngle()");
    zvSimdReal s, c;
    zvMath::sinCosApproximation(angle * zvSimdReal_Inv_2, s, c);
    zvVector4f v;
    v.setMul(axis, s);
    m_vec.setXYZ_W(v, c);
}

void zvQuaternionf::setFromRotationNoCheck(const zvMatrix3f& r)
{
    const zvReal trace = r.getElement(0, 0) + r.getElement(1, 1) + r.getElement(2, 2);
    alignas(16) zvReal q[4];
    if (trace > 0.0f)
    {
        const zvReal s = zvMath::sqrt(trace + 1.0f);
        const zvReal f = 0.5f / s;
        q[0] = (r.getElement(2, 1) - r.getElement(1, 2)) * f;
        q[1] = (r.getElement(0, 2) - r.getElement(2, 0)) * f;
        q[2] = (r.getElement(1, 0) - r.getElement(0, 1)) * f;
        q[3] = 0.5f * s;
    }
    else
    {
        static const int next[3] = {1, 2, 0};
        int i = r.getElement(0, 0) < r.getElement(1, 1) ? 1 : 0;
        if (r.getElement(2, 2) > r.getElement(i, i))
            i = 2;
        const int j = next[i];
        const int k = next[j];
        const zvReal s = zvMath::sqrt(r.getElement(i, i) - (r.getElement(k, k) + r.getElement(j, j)) + 1.0f);
        q[i] = 0.5f * s;
        const zvReal f = 0.5f / s;
        q[3] = (r.getElement(k, j) - r.getElement(j, k)) * f;
        q[j] = (r.getElement(j, i) + r.getElement(i, j)) * f;
        q[k] = (r.getElement(k, i) + r.getElement(i, k)) * f;
    }
    m_vec.load<4, ZV_IO_VECTOR_ALIGNED>(q);
}

void zvQuaternionf::setFromRotation(const zvMatrix3f& r)
{
    setFromRotationNoCheck(r);
    normalize();
    ZV_ASSERT(0x70DC41CC, isNormalized(1e-3f), "zvRotationf used for zvQuaternionf construction is invalid.");
}

void zvQuaternionf::setSlerp(const zvQuaternionf& a, const zvQuaternionf& b, zvSimdReal t)
{
    zvSimdReal cosA = a.m_vec.dot<4>(b.m_vec);
    const zvVector4fComparison negative = cosA.lessZero();
    zvSimdReal::assertCompareMask(negative, 0x05831C04);
    zvVector4f bb;
    bb.setFlipSign(b.m_vec, negative);
    cosA = zvSimdReal(zvSseMath::select(negative.m_mask, (-cosA).m_real, cosA.m_real));

    zvSimdReal wa, wb;
    const zvSimdReal one = zvSimdReal_1;
    if (cosA.isGreaterEqual(zvSimdReal(std::bit_cast<zvReal>(0x3F7FBE77u))))
    {
        wa = one - t;
        wb = t;
    }
    else
    {
        const zvSimdReal angle = zvMath::acos(cosA);
        zvSimdReal invSin;
        invSin.setSqrtInverse<ZV_ACCURACY_FAST, ZV_SQRT_UNCHECKED>(one - cosA * cosA);
        const zvSimdReal u = zvMath::wrapAngle((one - t) * angle);
        const zvSimdReal v = zvMath::wrapAngle(t * angle);
        // Both sines in one pass: u in lane 0, v in lane 1.
        zvVector4f uv;
        uv.set(u, v, u, v);
        const zvVector4f s = zvMath::sin(uv);
        wa = s.broadcast<0>() * invSin;
        wb = s.broadcast<1>() * invSin;
    }
    zvVector4f r;
    r.setMul(a.m_vec, wa);
    r.addMul(bb, wb);
    r.normalize<4, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
    m_vec = r;
}

void zvQuaternionf::setBarycentric(const zvQuaternionf& q0, const zvQuaternionf& q1, const zvQuaternionf& q2, const zvVector4f& weights)
{
    const zvQuaternionf* q[3] = {&q0, &q1, &q2};
    const zvReal w0 = weights.getComponent<0>(), w1 = weights.getComponent<1>(), w2 = weights.getComponent<2>();
    const zvVector4f pairs(w1 + w2, w2 + w0, w0 + w1, 0.0f);
    const int d = pairs.getIndexOfMaxAbsComponent<3>();
    const int idxA = d, idxB = (d + 1) % 3, idxC = (d + 2) % 3;
    ZV_ASSERT(0x4890E973, (idxA >= 0) && (idxA <= 2) && (idxB >= 0) && (idxB <= 2) && (idxC >= 0) && (idxC <= 2),
              "(idxA >= 0) && (idxA <= 2) && (idxB >= 0) && (idxB <= 2) && (idxC >= 0) && (idxC <= 2)");

    const zvSimdReal t = zvSimdReal(pairs.getComponent(d));
    zvSimdReal tjk;
    zvSimdReal absT;
    absT.setAbs(t);
    if (absT.isGreater(zvSimdReal_Eps))
    {
        zvSimdReal inv;
        inv.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(t);
        tjk = zvSimdReal(weights.getComponent(idxC)) * inv;
    }
    else
    {
        tjk.setZero();
    }

    const zvQuaternionf& qi = *q[idxA];
    const zvQuaternionf& qj = *q[idxB];
    const zvQuaternionf& qk = *q[idxC];
    zvQuaternionf qiJ, qiK;
    qiJ.setClosest(qi, qj);
    qiK.setClosest(qi, qk);
    zvQuaternionf qa, qb;
    qa.setSlerp(qiJ, qj, t);
    qb.setSlerp(qiK, qk, t);
    zvQuaternionf qa2;
    qa2.setClosest(qa, qb);
    setSlerp(qa2, qb, tjk);
}

void zvQuaternionf::extractSwing(const zvVector4f& axis)
{
    zvVector4f moved;
    moved.setRotatedDirQuaternion(*this, axis);
    const zvSimdReal d = moved.dot<3>(axis);
    if ((d - zvSimdReal_1).isGreater(zvSimdReal(-0.001f)))
    {
        setIdentity();
    }
    else if ((d + zvSimdReal_1).isGreaterEqual(zvSimdReal(0.001f)))
    {
        const zvSimdReal angle = zvMath::acos(d);
        zvVector4f n;
        n.setCross(axis, moved);
        n.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
        setAxisAngle(n, angle);
    }
    else
    {
        zvVector4f p;
        zvVector4Util::computeUnitPerpendicular(axis, p);
        m_vec.setXYZ_0(p);
    }
}

void zvQuaternionf::decomposeSwingTwist(const zvVector4f& axis, zvQuaternionf& swingOut, zvSimdReal& twistAngleOut) const
{
    zvQuaternionf swing = *this;
    swing.extractSwing(axis);
    zvQuaternionf twist;
    twist.setInverseMul(swing, *this);
    twist.normalize();
    zvSimdReal angle = twist.getAngle();
    if ((axis.dot<3>(twist.m_vec) * twist.m_vec.getW()).isLessZero())
        angle = -angle;
    swingOut = swing;
    twistAngleOut = angle;
}

zvSimdReal zvQuaternionf::getAngle() const
{
    zvSimdReal a;
    a.setAbs(m_vec.getW());
    a.setMin(a, zvSimdReal_1);
    const zvSimdReal r = zvMath::acos(a);
    return r + r;
}

void zvQuaternionf::getAxis(zvVector4f& axisOut) const
{
    ZV_ASSERT(0x7E1A3C05, hasValidAxis(),
              "Cannot extract axis from a Quaternion representing (within numerical tolerance) the Identity rotation (or "
              "Quaternion may not be normalized).");
    zvVector4f a = m_vec;
    a.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
    a.setFlipSign(a, m_vec.getW().lessZero());
    axisOut.setXYZ_0(a);
}
