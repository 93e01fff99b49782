#pragma once

// Double transform with scale: translation, rotation, scale; a point is
// scaled, then rotated, then translated.

#include <Common/Base/Math/Quaternion/zvQuaterniond.h>

class zvTransformd;
class zvQTransformd;
class zvMatrix4d;

class zvQsTransformd
{
public:
    zvQsTransformd() = default;

    ZV_FORCE_INLINE void setIdentity()
    {
        m_translation.setZero();
        m_rotation.setIdentity();
        m_scale = zvVector4d::getConstant<ZV_QUADREAL_1>();
    }
    ZV_FORCE_INLINE void set(const zvVector4d& t, const zvQuaterniond& q, const zvVector4d& s)
    {
        m_translation = t;
        m_rotation = q;
        m_scale = s;
    }
    ZV_FORCE_INLINE const zvVector4d& getTranslation() const { return m_translation; }
    ZV_FORCE_INLINE const zvQuaterniond& getRotation() const { return m_rotation; }
    ZV_FORCE_INLINE const zvVector4d& getScale() const { return m_scale; }
    /// rotate(q, s * p) + t
    ZV_FORCE_INLINE void transformPosition(const zvVector4d& p, zvVector4d& out) const
    {
        zvVector4d sp;
        sp.setMul(p, m_scale);
        m_rotation.rotateDirection(sp, out);
        out.add(m_translation);
    }
    /// Translation copied, rotation by setFromRotationNoCheck, scale (1, 1, 1, 1).
    void setFromTransformNoScale(const zvTransformd& t);
    /// Rotation and translation copied, scale (1, 1, 1, 1).
    void setFromTransform(const zvQTransformd& t);
    /// Columns R(q) * diag(s) and (t, 1): sixteen floats (16-byte aligned) or doubles (32-byte aligned).
    void get4x4ColumnMajor(zvFloat32* p) const;
    void get4x4ColumnMajor(zvDouble64* p) const;
    /// Translation and scale within eps (x, y, z), rotations equal up to sign within eps (four lanes).
    bool isApproximatelyEqual(const zvQsTransformd& b, zvDouble64 eps = 0.0010000000474974513) const;
    /// Translation and scale x, y, z not NaN and the rotation normalised within eps.
    bool isOk(zvDouble64 eps = 0.0010000000474974513) const;
    /// Decomposition of a 4x4 matrix (zvMatrix4Util::decompose); true when it has no skew.
    /// A matrix with skew still gives a pose; only the result reports it.
    bool setFromMatrix4(const zvMatrix4d& m);
    /// The same from sixteen column-major doubles (32-byte aligned) or floats (16-byte aligned).
    bool setFromMatrix4(const zvDouble64* m);
    bool setFromMatrix4(const zvFloat32* m);
    /// Blend normalisation: translation and scale times 1/weight, rotations normalised.
    static void renormalizeBatch(zvQsTransformd* poses, const zvDouble64* weights, int n);
    static void renormalizeBatchUniform(zvQsTransformd* poses, zvDouble64 totalWeight, int n);

    zvVector4d m_translation;
    zvQuaterniond m_rotation;
    zvVector4d m_scale;
};
static_assert(sizeof(zvQsTransformd) == 96 && alignof(zvQsTransformd) == 32);
