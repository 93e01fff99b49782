#pragma once

// A zvMatrix3f expected to be orthonormal with determinant +1.

#include <Common/Base/Math/Matrix/zvMatrix3f.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>

class zvRotationf : public zvMatrix3f
{
public:
    zvRotationf() = default;

    /// From a unit quaternion; asserts when it is not normalised within 0.001.
    void setFromQuaternion(const zvQuaternionf& q);
    /// From a unit axis and an angle, through a quaternion (with its axis assert).
    void setAxisAngle(const zvVector4f& axis, zvSimdReal angle);
    void setAxisAngle(const zvVector4f& axis, zvReal angle) { setAxisAngle(axis, zvSimdReal(angle)); }
    /// Makes the rotation orthonormal again through a quaternion.
    void renormalize();
    /// Columns not longer than 1 + eps (squared) and c0 x c1 within eps of c2.
    bool isOrthonormal(zvReal eps = 1e-5f) const;
    /// isOrthonormal(1e-5) and no NaN.
    bool isOk() const;
};
static_assert(sizeof(zvRotationf) == 48 && alignof(zvRotationf) == 16);
