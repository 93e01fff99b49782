#pragma once

// Double-precision rotation quaternion: one zvVector4d (x, y, z imaginary,
// w real). q and -q are the same rotation.

#include <Common/Base/Math/Vector/zvVector4d.h>

class zvMatrix3d;

class zvQuaterniond
{
public:
    zvQuaterniond() = default;
    ZV_FORCE_INLINE zvQuaterniond(zvDouble64 x, zvDouble64 y, zvDouble64 z, zvDouble64 w) : m_vec(x, y, z, w) {}
    ZV_FORCE_INLINE explicit zvQuaterniond(const zvVector4d& v) : m_vec(v) {}

    ZV_FORCE_INLINE void setIdentity() { m_vec = zvVector4d::getConstant<ZV_QUADREAL_0001>(); }
    ZV_FORCE_INLINE void set(zvDouble64 x, zvDouble64 y, zvDouble64 z, zvDouble64 w) { m_vec.set(x, y, z, w); }
    ZV_FORCE_INLINE zvSimdDouble64 getRealPart() const { return m_vec.getW(); }

    /// From a unit axis and an angle; asserts a non-unit axis (0.01).
    void setAxisAngle(const zvVector4d& axis, zvSimdDouble64 angle);
    void setAxisAngle(const zvVector4d& axis, zvDouble64 angle) { setAxisAngle(axis, zvSimdDouble64(angle)); }
    /// The same with the fast sine and cosine; angle/2 must lie in [-pi, pi).
    void setAxisAngleApproximate(const zvVector4d& axis, zvSimdDouble64 angle);

    /// qY(a1) * qZ(a2) * qX(a3), angles in radians, accurate double sine and
    /// cosine of the half angles; not renormalised.
    void setFromEulerAngles(zvSimdDouble64 a1, zvSimdDouble64 a2, zvSimdDouble64 a3);
    void setFromEulerAngles(zvDouble64 a1, zvDouble64 a2, zvDouble64 a3);

    /// From a rotation, normalised; asserts when the result is not a valid quaternion.
    void setFromRotation(const zvMatrix3d& r);
    /// The same conversion without normalisation or assert.
    void setFromRotationNoCheck(const zvMatrix3d& r);

    /// v rotated by this (x, y, z; w = 0).
    void rotateDirection(const zvVector4d& v, zvVector4d& out) const;
    /// v rotated by conj(this) (x, y, z; w = 0).
    void rotateInverseDirection(const zvVector4d& v, zvVector4d& out) const;

    /// a * b (apply b, then a)
    void setMul(const zvQuaterniond& a, const zvQuaterniond& b);
    ZV_FORCE_INLINE void mul(const zvQuaterniond& b)
    {
        const zvQuaterniond a = *this;
        setMul(a, b);
    }
    /// conj(a) * b
    void setInverseMul(const zvQuaterniond& a, const zvQuaterniond& b);
    /// a * conj(b)
    void setMulInverse(const zvQuaterniond& a, const zvQuaterniond& b);
    ZV_FORCE_INLINE void setInverse(const zvQuaterniond& q) { m_vec.setNeg<3>(q.m_vec); }
    ZV_FORCE_INLINE void setNeg(const zvQuaterniond& q) { m_vec.setNeg<4>(q.m_vec); }
    /// a, negated when dot<4>(a, reference) < 0.
    ZV_FORCE_INLINE void setClosest(const zvQuaterniond& a, const zvQuaterniond& reference)
    {
        m_vec = a.m_vec;
        if (a.m_vec.dot<4>(reference.m_vec).isLessZero())
            m_vec.setNeg<4>(a.m_vec);
    }
    /// Spherical blend with signs aligned; linear when the cosine is >= 0.9989999999525025.
    void setSlerp(const zvQuaterniond& a, const zvQuaterniond& b, zvSimdDouble64 t);
    /// Interpolation of three quaternions by the weights in x, y, z.
    void setBarycentric(const zvQuaterniond& q0, const zvQuaterniond& q1, const zvQuaterniond& q2,
                        const zvVector4d& weights);
    /// Replaces the quaternion by the shortest-arc rotation moving the unit axis where it moves it.
    void extractSwing(const zvVector4d& axis);
    /// Swing as extractSwing and the signed twist angle about the axis.
    void decomposeSwingTwist(const zvVector4d& axis, zvQuaterniond& swingOut, zvSimdDouble64& twistAngleOut) const;
    /// 2 * acos(min(1, abs(w))).
    zvSimdDouble64 getAngle() const;

    /// Squared length within eps of 1 (0.001 in its float value).
    ZV_FORCE_INLINE bool isNormalized(zvDouble64 eps = 0.0010000000474974513) const
    {
        return m_vec.isNormalized<4>(zvSimdDouble64(eps));
    }
    ZV_FORCE_INLINE bool isOk() const { return m_vec.isOk<4>(); }
    /// Fast normalisation (about 23 correct bits).
    ZV_FORCE_INLINE void normalize() { m_vec.normalize<4>(); }

    zvVector4d m_vec;
};
static_assert(sizeof(zvQuaterniond) == 32 && alignof(zvQuaterniond) == 32);
