/*
 * Implements rotation quaternions in double precision: building them from an axis and angle, Euler
 * angles or a matrix, then multiplying, blending and splitting them. The formulas rely on unit
 * length, because the inverse is taken as the conjugate. setBarycentric chains three setSlerp
 * calls after aligning signs, and decomposeSwingTwist runs extractSwing on a copy and takes the
 * twist from what remains. setSlerp and setFromRotation normalise their result, while products,
 * axis-angle and Euler results are left as computed.
 */
#include <Common/Base/Math/Quaternion/zvQuaterniond.h>
#include <Common/Base/Math/Matrix/zvMatrix3d.h>
#include <Common/Base/Math/zvMathd.h>

#include <cmath>

#include <bit>

// The axis is checked but not rescaled, so a length error within the tolerance carries over into
// the quaternion. A quarter turn about z gives (0, 0, 0.7071, 0.7071).
void zvQuaterniond::setAxisAngle(const zvVector4d& axis, zvSimdDouble64 angle)
{
    ZV_ASSERT(0x34BD3B6E, axis.isNormalized<3>(zvSimdDouble64(0.0099999997764825821)),
              "Axis is not normalized in zvQuaterniond::setAxisAngle()");
    zvSimdDouble64 s, c;
    zvMath::sinCos(angle * zvSimdDouble64(0.5), s, c);
    zvVector4d v;
    v.setMul(axis, s);
    m_vec.setXYZ_W(v, zvVector4d(0.0, 0.0, 0.0, c.getReal()));
}

void zvQuaterniond::setFromEulerAngles(zvSimdDouble64 a1, zvSimdDouble64 a2, zvSimdDouble64 a3)
{
    const zvSimdDouble64 half(0.5);
    zvSimdDouble64 s1, c1, s2, c2, s3, c3;
    zvMath::sinCos(a1 * half, s1, c1);
    zvMath::sinCos(a2 * half, s2, c2);
    zvMath::sinCos(a3 * half, s3, c3);
    // The product of the three half-angle quaternions written out; the x rotation acts first, then
    // z, then y. With a1 = a2 = 0 it reduces to (s3, 0, 0, c3).
    const zvSimdDouble64 x = c2 * c1 * s3 + s2 * s1 * c3;
    const zvSimdDouble64 y = c2 * s1 * c3 + s2 * c1 * s3;
    const zvSimdDouble64 z = s2 * c1 * c3 - c2 * s1 * s3;
    const zvSimdDouble64 w = c2 * c1 * c3 - s2 * s1 * s3;
    m_vec.set(x, y, z, w);
}

void zvQuaterniond::setFromEulerAngles(zvDouble64 a1, zvDouble64 a2, zvDouble64 a3)
{
    setFromEulerAngles(zvSimdDouble64(a1), zvSimdDouble64(a2), zvSimdDouble64(a3));
}

void zvQuaterniond::setMul(const zvQuaterniond& a, const zvQuaterniond& b)
{
    // Both operands are read in full before m_vec is written, so a or b may be this quaternion.
    const zvDouble64 ax = a.m_vec.getComponent<0>(), ay = a.m_vec.getComponent<1>(), az = a.m_vec.getComponent<2>(),
                     aw = a.m_vec.getComponent<3>();
    const zvDouble64 bx = b.m_vec.getComponent<0>(), by = b.m_vec.getComponent<1>(), bz = b.m_vec.getComponent<2>(),
                     bw = b.m_vec.getComponent<3>();
    m_vec.set(aw * bx + bw * ax + (ay * bz - az * by), aw * by + bw * ay + (az * bx - ax * bz),
              aw * bz + bw * az + (ax * by - ay * bx), aw * bw - (ax * bx + ay * by + az * bz));
}

namespace
{
    /// x wrapped into [-pi, pi]; a non-finite x is returned as it is (the loop would not end).
    zvDouble64 wrapAngle(zvDouble64 x)
    {
        const zvDouble64 pi = zvSimdDouble64::getConstant<ZV_QUADREAL_PI>().getReal();
        const zvDouble64 twoPi = zvSimdDouble64::getConstant<ZV_QUADREAL_TWO_PI>().getReal();
        if (!std::isfinite(x))
            return x;
        for (;;)
        {
            // Clamping leaves x unchanged exactly when it is in range, which makes this the exit
            // test. It is repeated because a rounded step can land just outside. For x = 4 the
            // floor is 1 and x becomes 4 - 2 pi = -2.2832.
            const zvDouble64 clamped = std::fmax(-pi, x < pi ? x : pi);
            if (clamped == x)
                return x;
            x -= std::floor((x + pi) * (1.0 / twoPi)) * twoPi;
        }
    }

    /// The parabola approximation of sine and cosine, argument in [-pi, pi).
    void sinCosApproximate(zvDouble64 x, zvDouble64& s, zvDouble64& c)
    {
        const zvDouble64 pi = zvSimdDouble64::getConstant<ZV_QUADREAL_PI>().getReal();
        // The cosine is taken as the sine of x + pi/2, which can pass pi and is then moved back by
        // one turn.
        zvDouble64 lanes[2] = {x, x + pi * 0.5};
        for (zvDouble64& l : lanes)
        {
            if (l >= pi)
                l -= 2.0 * pi;
            // The parabola is 0 at 0 and at both ends and 1 at pi/2; the next line pulls it
            // towards the sine. For l = pi/6, y is 0.5556 and the corrected value 0.5.
            const zvDouble64 y = 1.2732395447351628 * l - 0.4052847345693511 * l * std::fabs(l);
            l = y + 0.225 * (y * std::fabs(y) - y);
        }
        s = lanes[0];
        c = lanes[1];
    }

    /// (unit perpendicular of v, 0): (-z, 0, x) when x^2 + y^2 < x^2 + z^2, else (-y, x, 0).
    zvVector4d unitPerpendicular(const zvVector4d& v)
    {
        const zvDouble64 x = v.getComponent<0>(), y = v.getComponent<1>(), z = v.getComponent<2>();
        zvVector4d p = (x * x + y * y < x * x + z * z) ? zvVector4d(-z, 0.0, x, 0.0) : zvVector4d(-y, x, 0.0, 0.0);
        p.normalize<3>();
        return p;
    }
} // namespace

void zvQuaterniond::setAxisAngleApproximate(const zvVector4d& axis, zvSimdDouble64 angle)
{
    ZV_ASSERT(0x34BD3B6E, axis.isNormalized<3>(zvSimdDouble64(0.0099999997764825821)),
              "Axis is not normalized in zvQuaterniond::setAxisAngle()");
    zvDouble64 s, c;
    // The approximate pair is not renormalised, so its squared length is only near 1: an angle of
    // pi/3 gives about 0.5 and 0.8667, whose squares sum to 1.0011.
    sinCosApproximate(angle.getReal() * 0.5, s, c);
    zvVector4d v;
    v.setMul(axis, zvSimdDouble64(s));
    m_vec.setXYZ_W(v, zvVector4d(0.0, 0.0, 0.0, c));
}

void zvQuaterniond::setInverseMul(const zvQuaterniond& a, const zvQuaterniond& b)
{
    // The conjugate equals the inverse only for a unit quaternion.
    zvQuaterniond ca;
    ca.setInverse(a);
    setMul(ca, b);
}

void zvQuaterniond::setMulInverse(const zvQuaterniond& a, const zvQuaterniond& b)
{
    zvQuaterniond cb;
    cb.setInverse(b);
    setMul(a, cb);
}

void zvQuaterniond::setSlerp(const zvQuaterniond& a, const zvQuaterniond& b, zvSimdDouble64 t)
{
    zvSimdDouble64 cosA = a.m_vec.dot<4>(b.m_vec);
    zvVector4d bb = b.m_vec;
    // b and -b are the same rotation, so flipping b on a negative cosine makes the blend take the
    // shorter arc.
    if (cosA.isLessZero())
    {
        bb.setNeg<4>(bb);
        cosA = -cosA;
    }
    const zvSimdDouble64 one(1.0);
    zvSimdDouble64 wa, wb;
    // Near 1 the sine used as divisor gets small, and rounding can push the cosine above 1, so
    // linear weights take over. Below that, a cosine of 0.5 with t = 0.5 gives both weights sin(30
    // deg) / sin(60 deg) = 0.5774.
    if (cosA.isGreaterEqual(zvSimdDouble64(std::bit_cast<zvDouble64>(0x3FEFF7CED9100000ull))))
    {
        wa = one - t;
        wb = t;
    }
    else
    {
        const zvSimdDouble64 angle = zvMath::acos(cosA);
        const zvSimdDouble64 invSin(zvSseMathD::sqrtInverseFast((one - cosA * cosA).m_real));
        wa = zvMath::sin(zvSimdDouble64(wrapAngle(((one - t) * angle).getReal()))) * invSin;
        wb = zvMath::sin(zvSimdDouble64(wrapAngle((t * angle).getReal()))) * invSin;
    }
    zvVector4d r;
    r.setMul(a.m_vec, wa);
    r.addMul(bb, wb);
    r.normalize<4>();
    m_vec = r;
}

void zvQuaterniond::setBarycentric(const zvQuaterniond& q0, const zvQuaterniond& q1, const zvQuaterniond& q2,
                                   const zvVector4d& weights)
{
    const zvQuaterniond* q[3] = {&q0, &q1, &q2};
    const zvDouble64 w[3] = {weights.getComponent<0>(), weights.getComponent<1>(), weights.getComponent<2>()};
    // Each sum leaves out the weight of its own index, and the largest becomes the divisor t.
    // Weights (0.2, 0.3, 0.5) give (0.8, 0.7, 0.5), so q0 is the shared start, t = 0.8 and tjk =
    // 0.5 / 0.8 = 0.625.
    const zvDouble64 pairs[3] = {w[1] + w[2], w[2] + w[0], w[0] + w[1]};
    // Largest absolute pair sum, ties to the highest index.
    int d = 0;
    for (int i = 1; i < 3; i++)
    {
        if (std::fabs(pairs[i]) >= std::fabs(pairs[d]))
            d = i;
    }
    const int idxA = d, idxB = (d + 1) % 3, idxC = (d + 2) % 3;
    ZV_ASSERT(0x4890E973, (idxA >= 0) && (idxA <= 2) && (idxB >= 0) && (idxB <= 2) && (idxC >= 0) && (idxC <= 2),
              "(idxA >= 0) && (idxA <= 2) && (idxB >= 0) && (idxB <= 2) && (idxC >= 0) && (idxC <= 2)");
    const zvSimdDouble64 t(pairs[d]);
    zvSimdDouble64 tjk(0.0);
    if (std::fabs(pairs[d]) > zvSimdDouble64::getConstant<ZV_QUADREAL_EPS>().getReal())
    {
        tjk = zvSimdDouble64(w[idxC]) * zvSimdDouble64(zvSseMathD::reciprocalFast(t.m_real));
    }
    const zvQuaterniond& qi = *q[idxA];
    const zvQuaterniond& qj = *q[idxB];
    const zvQuaterniond& qk = *q[idxC];
    zvQuaterniond qiJ, qiK, qa, qb, qa2;
    qiJ.setClosest(qi, qj);
    qiK.setClosest(qi, qk);
    qa.setSlerp(qiJ, qj, t);
    qb.setSlerp(qiK, qk, t);
    qa2.setClosest(qa, qb);
    setSlerp(qa2, qb, tjk);
}

void zvQuaterniond::extractSwing(const zvVector4d& axis)
{
    zvVector4d moved;
    rotateDirection(axis, moved);
    const zvDouble64 d = moved.dot<3>(axis).getReal();
    // Below about 2.6 degrees the cross product is too short for a reliable axis, so the swing
    // counts as none. With the next test this also keeps the acos argument within +-0.999.
    if (d - 1.0 > -0.0010000000474974513)
    {
        setIdentity();
    }
    else if (d + 1.0 >= 0.0010000000474974513)
    {
        const zvSimdDouble64 angle = zvMath::acos(zvSimdDouble64(d));
        zvVector4d n;
        n.setCross(axis, moved);
        n.normalize<3>();
        setAxisAngle(n, angle);
    }
    else
    {
        m_vec = unitPerpendicular(axis);
    }
}

void zvQuaterniond::decomposeSwingTwist(const zvVector4d& axis, zvQuaterniond& swingOut,
                                        zvSimdDouble64& twistAngleOut) const
{
    zvQuaterniond swing = *this;
    swing.extractSwing(axis);
    zvQuaterniond twist;
    // The split is this = swing * twist, so a small swing that was replaced by identity ends up in
    // the twist.
    twist.setInverseMul(swing, *this);
    twist.m_vec.mul(zvSimdDouble64(zvSseMathD::sqrtInverseFast(twist.m_vec.lengthSquared<4>().m_real)));
    const zvSimdDouble64 angle = twist.getAngle();
    // getAngle works on abs(w) and carries no direction. The factor w makes the sign the same for
    // q and -q: about z, (0, 0, -0.7071, 0.7071) and its negation both give -0.5, hence -pi/2.
    const zvDouble64 sign = axis.dot<3>(twist.m_vec).getReal() * twist.m_vec.getComponent<3>();
    swingOut = swing;
    twistAngleOut = sign < 0.0 ? -angle : angle;
}

zvSimdDouble64 zvQuaterniond::getAngle() const
{
    // Rounding can leave abs(w) just above 1, where acos has no value. A NaN w also turns into 1,
    // because fmin returns its other operand.
    const zvDouble64 a = std::fmin(1.0, std::fabs(m_vec.getComponent<3>()));
    return zvSimdDouble64(2.0) * zvMath::acos(zvSimdDouble64(a));
}

void zvQuaterniond::setFromRotationNoCheck(const zvMatrix3d& r)
{
    const zvDouble64 trace = r.getElement(0, 0) + r.getElement(1, 1) + r.getElement(2, 2);
    alignas(32) zvDouble64 q[4];
    if (trace > 0.0)
    {
        // For a rotation trace + 1 is 4 w^2, so s is 2 w and greater than 1 in this branch, which
        // keeps f small.
        const zvDouble64 s = std::sqrt(trace + 1.0);
        const zvDouble64 f = 0.5 / s;
        q[0] = (r.getElement(2, 1) - r.getElement(1, 2)) * f;
        q[1] = (r.getElement(0, 2) - r.getElement(2, 0)) * f;
        q[2] = (r.getElement(1, 0) - r.getElement(0, 1)) * f;
        q[3] = 0.5 * s;
    }
    else
    {
        static const int next[3] = {1, 2, 0};
        int i = r.getElement(0, 0) < r.getElement(1, 1) ? 1 : 0;
        if (r.getElement(2, 2) > r.getElement(i, i))
        {
            i = 2;
        }
        const int j = next[i];
        const int k = next[j];
        // With w small, the largest imaginary component is solved first so that the divisor stays
        // away from zero. A half turn about y has the diagonal (-1, 1, -1), so i = 1, s = 2 and
        // the result is (0, 1, 0, 0).
        const zvDouble64 s = std::sqrt(r.getElement(i, i) - (r.getElement(k, k) + r.getElement(j, j)) + 1.0);
        q[i] = 0.5 * s;
        const zvDouble64 f = 0.5 / s;
        q[3] = (r.getElement(k, j) - r.getElement(j, k)) * f;
        q[j] = (r.getElement(j, i) + r.getElement(i, j)) * f;
        q[k] = (r.getElement(k, i) + r.getElement(i, k)) * f;
    }
    m_vec.load<4, ZV_IO_VECTOR_ALIGNED>(q);
}

void zvQuaterniond::setFromRotation(const zvMatrix3d& r)
{
    setFromRotationNoCheck(r);
    normalize();
    ZV_ASSERT(0x70DC41CC, isNormalized(), "zvRotationd used for zvQuaterniond construction is invalid.");
}

void zvQuaterniond::rotateInverseDirection(const zvVector4d& v, zvVector4d& out) const
{
    zvQuaterniond c;
    c.setInverse(*this);
    c.rotateDirection(v, out);
}

void zvQuaterniond::rotateDirection(const zvVector4d& v, zvVector4d& out) const
{
    // 2 ((u . v) u + (w^2 - 1/2) v + w (u x v)), u the imaginary part.
    const zvSimdDouble64 w = m_vec.getW();
    zvVector4d u;
    u.setXYZ_0(m_vec);
    zvVector4d uv;
    uv.setCross(u, v);
    zvVector4d r;
    r.setMul(u, u.dot<3>(v));
    // The factor w^2 - 1/2 holds only for a unit quaternion. Summing into r lets out be the same
    // vector as v. A quarter turn about z takes (1, 0, 0) to 2 * 0.7071 * (0, 0.7071, 0) = (0, 1,
    // 0).
    r.addMul(v, w * w - zvSimdDouble64(0.5));
    r.addMul(uv, w);
    r.mul(zvSimdDouble64(2.0));
    out.setXYZ_0(r);
}
