/*
 * Holds double-precision vector helpers and the shortest-arc quaternion between two unit vectors.
 * The quaternion code falls back on the unit perpendicular when the inputs point in opposite
 * directions, since their cross product then gives no usable axis. The batch rotations stand apart
 * and apply one matrix to an array.
 */
#include <Common/Base/Math/Quaternion/zvQuaternionUtild.h>
#include <Common/Base/Math/Matrix/zvMatrix3d.h>

#include <bit>

void zvVector4Util::computePerpendicular(const zvVector4d& v, zvVector4d& out)
{
    const zvDouble64 x = v.getComponent<0>(), y = v.getComponent<1>(), z = v.getComponent<2>();
    // The test amounts to abs(y) < abs(z), so the larger of the two is kept and a nonzero v does
    // not give a zero result: (1, 2, 3) gives (-3, 0, 1).
    if (x * x + y * y < x * x + z * z)
        out.set(-z, 0.0, x, 0.0);
    else
        out.set(-y, x, 0.0, 0.0);
}

void zvVector4Util::computeUnitPerpendicular(const zvVector4d& v, zvVector4d& out)
{
    computePerpendicular(v, out);
    out.normalize<3>();
}

void zvVector4Util::rotatePoints(const zvMatrix3d& r, const zvVector4d* in, int n, zvVector4d* out)
{
    ZV_ASSERT(0xF0237AC0, n > 0, "At least one element required");
    // Running from the last element down lets out start at a higher element of the same buffer as
    // in, because each input is read before its slot is overwritten.
    for (int i = n - 1; i >= 0; i--)
        out[i].setRotatedDir(r, in[i]);
}

void zvVector4Util::rotateInversePoints(const zvMatrix3d& r, const zvVector4d* in, int n, zvVector4d* out)
{
    ZV_ASSERT(0xF0237AC1, n > 0, "At least one element required");
    for (int i = n - 1; i >= 0; i--)
        out[i].setRotatedInverseDir(r, in[i]);
}

void zvQuaternion::setShortestRotation(const zvVector4d& from, const zvVector4d& to, zvQuaterniond& out)
{
    // Float tolerances keep their float values.
    const zvSimdDouble64 eps(zvDouble64(1e-4f));
    ZV_ASSERT(0xAD87BA22, from.isNormalized<3>(eps) && to.isNormalized<3>(eps),
              "zvQuaternion::setShortestRotation input vectors are not normalized.");
    const zvSimdDouble64 d = from.dot<3>(to);
    const zvSimdDouble64 limit(zvDouble64(std::bit_cast<zvReal>(0x3F7FFF58u)));
    if (d.isGreater(limit))
    {
        out.setIdentity();
    }
    else if (d.isLess(-limit))
    {
        zvVector4d p;
        zvVector4Util::computeUnitPerpendicular(from, p);
        out.m_vec.setXYZ_0(p);
    }
    else
    {
        const zvSimdDouble64 half(0.5);
        const zvSimdDouble64 c = half * d + half;
        zvSimdDouble64 r;
        r.setSqrtInverse(c);
        zvVector4d n;
        n.setCross(from, to);
        if (d.isGreaterEqual(zvSimdDouble64(zvDouble64(-0.999f))))
        {
            n.mul(half * r);
        }
        else
        {
            // Nearly opposite: the cross product is short, so scale it to sin(angle/2) directly.
            const zvSimdDouble64 s = c - d;
            zvSimdDouble64 invS;
            invS.setSqrtInverse(s);
            // s is sin^2(angle/2) and close to 1 here, so s * invS is its square root with no
            // small divisor.
            n.mul(s * invS * n.lengthInverse<3>());
        }
        out.m_vec.setXYZ_W(n, zvVector4d(0.0, 0.0, 0.0, (c * r).getReal()));
    }
    ZV_ASSERT(0xAD78999D, out.isNormalized(), "Resulting quaternion is not normalized.");
}
