#pragma once

// Rotation quaternion: x, y, z the imaginary part (axis times sin(angle/2)),
// w the real part (cos(angle/2)). q and -q are the same rotation; blends and
// comparisons first make their four-lane dot product non-negative.

#include <Common/Base/Math/Vector/zvVector4f.h>

class zvMatrix3f;
class zvRotationf;

class zvQuaternionf
{
public:
    zvQuaternionf() = default;
    ZV_FORCE_INLINE zvQuaternionf(zvReal x, zvReal y, zvReal z, zvReal w) : m_vec(x, y, z, w) {}
    ZV_FORCE_INLINE explicit zvQuaternionf(const zvVector4f& v) : m_vec(v) {}

    ZV_FORCE_INLINE static const zvQuaternionf& getIdentity()
    {
        return *reinterpret_cast<const zvQuaternionf*>(&g_vectorConstants[ZV_QUADREAL_0001]);
    }
    ZV_FORCE_INLINE void setIdentity() { m_vec = zvVector4f::getConstant<ZV_QUADREAL_0001>(); }
    ZV_FORCE_INLINE void set(zvReal x, zvReal y, zvReal z, zvReal w) { m_vec.set(x, y, z, w); }
    ZV_FORCE_INLINE const zvVector4f& getImag() const { return m_vec; }
    ZV_FORCE_INLINE zvSimdReal getRealPart() const { return m_vec.getW(); }
    template <int I> ZV_FORCE_INLINE zvReal getComponent() const { return m_vec.getComponent<I>(); }

    /// From a unit axis and an angle (accurate sine and cosine); asserts a non-unit axis.
    void setAxisAngle(const zvVector4f& axis, zvSimdReal angle);
    void setAxisAngle(const zvVector4f& axis, zvReal angle) { setAxisAngle(axis, zvSimdReal(angle)); }
    /// The same with the fast sine and cosine; angle/2 must lie in [-pi, pi).
    void setAxisAngleApproximate(const zvVector4f& axis, zvSimdReal angle);

    /// From a rotation, normalised; asserts when the result is not a valid quaternion.
    void setFromRotation(const zvMatrix3f& r);
    /// The same conversion without normalisation or assert.
    void setFromRotationNoCheck(const zvMatrix3f& r);

    /// qY(a1) * qZ(a2) * qX(a3), angles in radians (lane 0), accurate sine and
    /// cosine of the half angles; not renormalised (definition in zvQuaternionfEuler.cpp).
    void setFromEulerAngles(zvSimdReal a1, zvSimdReal a2, zvSimdReal a3);
    void setFromEulerAngles(zvReal a1, zvReal a2, zvReal a3);

    /// a * b (apply b, then a)
    ZV_FORCE_INLINE void setMul(const zvQuaternionf& a, const zvQuaternionf& b);
    ZV_FORCE_INLINE void mul(const zvQuaternionf& b)
    {
        const zvQuaternionf a = *this;
        setMul(a, b);
    }
    /// conj(a) * b
    ZV_FORCE_INLINE void setInverseMul(const zvQuaternionf& a, const zvQuaternionf& b);
    /// a * conj(b)
    ZV_FORCE_INLINE void setMulInverse(const zvQuaternionf& a, const zvQuaternionf& b);
    /// The conjugate.
    ZV_FORCE_INLINE void setInverse(const zvQuaternionf& q) { m_vec.setNeg<3>(q.m_vec); }
    /// a, negated when dot<4>(a, reference) < 0.
    ZV_FORCE_INLINE void setClosest(const zvQuaternionf& a, const zvQuaternionf& reference)
    {
        m_vec.setFlipSign(a.m_vec, a.m_vec.dot<4>(reference.m_vec).lessZero());
    }
    ZV_FORCE_INLINE void setNeg(const zvQuaternionf& q) { m_vec.setNeg<4>(q.m_vec); }

    /// Spherical interpolation: a at t = 0, b (or -b) at t = 1.
    void setSlerp(const zvQuaternionf& a, const zvQuaternionf& b, zvSimdReal t);
    /// Interpolation of three quaternions by the weights in x, y, z.
    void setBarycentric(const zvQuaternionf& q0, const zvQuaternionf& q1, const zvQuaternionf& q2, const zvVector4f& weights);

    /// Replaces the quaternion by the shortest-arc rotation moving the unit axis where it moves it.
    void extractSwing(const zvVector4f& axis);
    /// Swing as extractSwing and the signed twist angle about the axis.
    void decomposeSwingTwist(const zvVector4f& axis, zvQuaternionf& swingOut, zvSimdReal& twistAngleOut) const;

    /// 2 * acos(min(1, abs(w))).
    zvSimdReal getAngle() const;
    /// The squared length of x, y, z is above 2^-46.
    ZV_FORCE_INLINE bool hasValidAxis() const { return m_vec.lengthSquared<3>().isGreater(zvSimdReal_EpsSqrd); }
    /// x, y, z normalised, negated when w is negative; asserts without a valid axis.
    void getAxis(zvVector4f& axisOut) const;

    /// No NaN lane and abs(lengthSquared<4> - 1) < eps.
    ZV_FORCE_INLINE bool isNormalized(zvSimdReal eps = zvSimdReal(1e-3f)) const { return m_vec.isNormalized<4>(eps); }
    ZV_FORCE_INLINE bool isNormalized(zvReal eps) const { return m_vec.isNormalized<4>(zvSimdReal(eps)); }
    ZV_FORCE_INLINE bool isOk() const { return m_vec.isOk<4>(); }
    ZV_FORCE_INLINE void normalize() { m_vec.normalize<4, ZV_ACCURACY_FAST, ZV_SQRT_UNCHECKED>(); }

    zvVector4f m_vec;
};
static_assert(sizeof(zvQuaternionf) == 16 && alignof(zvQuaternionf) == 16);

#include <Common/Base/Math/Quaternion/zvQuaternionf.inl>
