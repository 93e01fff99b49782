/*
 * Builds a rotation from three Euler angles by writing out the product of three single-axis
 * quaternions; the scalar overload forwards to the SIMD one.
 */
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Math/zvMath.h>

void zvQuaternionf::setFromEulerAngles(zvSimdReal a1, zvSimdReal a2, zvSimdReal a3)
{
    const zvSimdReal half(0.5f);
    zvSimdReal s1, c1, s2, c2, s3, c3;
    zvMath::sinCos(a1 * half, s1, c1);
    zvMath::sinCos(a2 * half, s2, c2);
    zvMath::sinCos(a3 * half, s3, c3);
    // With a1 = pi/2 and the other angles 0, only y and w survive, both 0.7071.
    const zvSimdReal x = c2 * c1 * s3 + s2 * s1 * c3;
    const zvSimdReal y = c2 * s1 * c3 + s2 * c1 * s3;
    const zvSimdReal z = s2 * c1 * c3 - c2 * s1 * s3;
    const zvSimdReal w = c2 * c1 * c3 - s2 * s1 * s3;
    m_vec.set(x, y, z, w);
}

void zvQuaternionf::setFromEulerAngles(zvReal a1, zvReal a2, zvReal a3)
{
    setFromEulerAngles(zvSimdReal(a1), zvSimdReal(a2), zvSimdReal(a3));
}
