#pragma once

// Free vector helpers: perpendiculars, quaternion to rotation conversion,
// batch rotations and transforms, and the four-lane arctangent.

#include <Common/Base/Math/Vector/zvVector4f.h>

class zvMatrix3f;
class zvTransformf;
class zvQuaternionf;

namespace zvVector4Util
{
    /// (-z, 0, x) when x^2 + y^2 < x^2 + z^2, else (-y, x, 0); normalised (zero rule), w = 0.
    ZV_FORCE_INLINE void computeUnitPerpendicular(const zvVector4f& v, zvVector4f& out);
    /// The same without normalisation.
    ZV_FORCE_INLINE void computePerpendicular(const zvVector4f& v, zvVector4f& out);

    /// Rotation matrix of a unit quaternion; asserts when it is not normalised within 0.001.
    ZV_FORCE_INLINE void convertQuaternionToRotation(const zvQuaternionf& q, zvMatrix3f& out);

    /// out[i] = R * in[i]; n >= 1.
    void rotatePoints(const zvMatrix3f& r, const zvVector4f* in, int n, zvVector4f* out);
    /// out[i] = R^T * in[i]; n >= 1.
    void rotateInversePoints(const zvMatrix3f& r, const zvVector4f* in, int n, zvVector4f* out);
    /// out[i] = R * in[i] + t with the w of in[i] kept, walking from the last point to the first
    /// (so out may be in); n >= 1.
    void transformPoints(const zvTransformf& t, const zvVector4f* in, int n, zvVector4f* out);

    /// One byte per component of a vector with components in [-1.1, 1.1]: x * 116.36363 + 0.5
    /// truncated, plus 128, low byte; x in bits 0-7 up to w in bits 24-31.
    zvUint32 packQuaternionIntoUint32(const zvVector4f& q);
    /// The inverse: each byte minus 128, times 1.1 / 128.
    void unpackUint32IntoQuaternion(zvUint32 packed, zvVector4f& out);

    /// Four-lane atan2(s, c); 0 when both are 0.
    zvVector4f atan2(const zvVector4f& s, const zvVector4f& c);
    zvSimdReal atan2(zvSimdReal s, zvSimdReal c);
} // namespace zvVector4Util

#include <Common/Base/Math/Vector/Sse/zvSseVector4Util.inl>
