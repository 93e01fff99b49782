/*
 * Builds double-precision scaled poses from rigid transforms or 4x4 matrices, writes them back as
 * matrices, and renormalises them after weighted blending. The raw-array overloads of
 * setFromMatrix4 load a zvMatrix4d and share one decomposition, and both get4x4ColumnMajor
 * overloads share store4x4. The batch functions divide translation and scale by the weight, then
 * handle the rotations in a separate pass.
 */
#include <Common/Base/Math/QsTransform/zvQsTransformd.h>
#include <Common/Base/Math/Matrix/zvTransformd.h>
#include <Common/Base/Math/Matrix/zvMatrix4d.h>
#include <Common/Base/Math/QTransform/zvQTransformd.h>

void zvQsTransformd::setFromTransformNoScale(const zvTransformd& t)
{
    m_translation = t.m_translation;
    // This conversion does not check the matrix, so the caller must supply a proper rotation.
    m_rotation.setFromRotationNoCheck(t.m_rotation);
    m_scale = zvVector4d::getConstant<ZV_QUADREAL_1>();
}

void zvQsTransformd::setFromTransform(const zvQTransformd& t)
{
    m_translation = t.m_translation;
    m_rotation = t.m_rotation;
    m_scale = zvVector4d::getConstant<ZV_QUADREAL_1>();
}

namespace
{
    template <typename T> void store4x4(const zvQsTransformd& qs, T* p)
    {
        zvRotationd r;
        r.setFromQuaternion(qs.m_rotation);
        zvVector4d c;
        // Each column is multiplied by one scale component, which gives R * diag(s), so the scale
        // acts before the rotation. A scale of (2, 1, 1) doubles the first column only.
        c.setMul(r.m_col0, qs.m_scale.broadcast<0>());
        // The w lane is cleared after the multiplication, so nothing left in the column's fourth
        // lane reaches the bottom row of the matrix.
        c.setXYZ_0(c);
        c.store<4, ZV_IO_VECTOR_ALIGNED>(p);
        c.setMul(r.m_col1, qs.m_scale.broadcast<1>());
        c.setXYZ_0(c);
        c.store<4, ZV_IO_VECTOR_ALIGNED>(p + 4);
        c.setMul(r.m_col2, qs.m_scale.broadcast<2>());
        c.setXYZ_0(c);
        c.store<4, ZV_IO_VECTOR_ALIGNED>(p + 8);
        c.setXYZ_W(qs.m_translation, zvVector4d::getConstant<ZV_QUADREAL_0001>());
        c.store<4, ZV_IO_VECTOR_ALIGNED>(p + 12);
    }

    /// Groups of four rotations share the zero rule (a zero rotation stays zero); the remainder
    /// is normalised one by one under the same rule, so a zero rotation there stays zero too.
    void normalizeRotations(zvQsTransformd* poses, int n)
    {
        for (int i = 0; i < n; i++)
        {
            poses[i].m_rotation.m_vec.normalize<4>();
        }
    }
} // namespace

void zvQsTransformd::get4x4ColumnMajor(zvFloat32* p) const
{
    store4x4(*this, p);
}

void zvQsTransformd::get4x4ColumnMajor(zvDouble64* p) const
{
    store4x4(*this, p);
}

bool zvQsTransformd::isApproximatelyEqual(const zvQsTransformd& b, zvDouble64 eps) const
{
    const zvSimdDouble64 e(eps);
    if (!m_translation.allEqual<3>(b.m_translation, e) || !m_scale.allEqual<3>(b.m_scale, e))
        return false;
    zvQuaterniond qb;
    // Matches the sign first, because a pose holding -q has the same orientation as one holding q.
    qb.setClosest(b.m_rotation, m_rotation);
    return m_rotation.m_vec.allEqual<4>(qb.m_vec, e);
}

bool zvQsTransformd::isOk(zvDouble64 eps) const
{
    // eps limits only the quaternion's length error. The scale is tested just for NaN, so a zero
    // scale passes.
    return m_translation.isOk<3>() && m_scale.isOk<3>() && m_rotation.isNormalized(eps);
}

bool zvQsTransformd::setFromMatrix4(const zvMatrix4d& m)
{
    zvMatrix4Util::Decompositiond d;
    zvMatrix4Util::decompose(m, d);
    m_translation = d.m_translation;
    m_rotation = d.m_rotation;
    m_scale = d.m_scale;
    return !d.m_hasSkew;
}

bool zvQsTransformd::setFromMatrix4(const zvDouble64* p)
{
    zvMatrix4d m;
    m.set4x4ColumnMajor(p);
    return setFromMatrix4(m);
}

bool zvQsTransformd::setFromMatrix4(const zvFloat32* p)
{
    zvMatrix4d m;
    // Widens the floats to double, so the decomposition runs in double precision for both array
    // types.
    m.assignAligned(p);
    return setFromMatrix4(m);
}

void zvQsTransformd::renormalizeBatch(zvQsTransformd* poses, const zvDouble64* weights, int n)
{
    for (int i = 0; i < n; i++)
    {
        // Each weight must be nonzero, as it is inverted without a test. An accumulated
        // translation of (3, 0, 0) with weight 0.75 becomes about (4, 0, 0).
        const zvSimdDouble64 r(zvSseMathD::reciprocalFast(_mm_set1_pd(weights[i])));
        poses[i].m_translation.mul(r);
        poses[i].m_scale.mul(r);
    }
    // The rotations need no division by weight, since normalising cancels a common positive
    // factor.
    normalizeRotations(poses, n);
}

void zvQsTransformd::renormalizeBatchUniform(zvQsTransformd* poses, zvDouble64 totalWeight, int n)
{
    // One reciprocal serves the whole batch, so totalWeight must be nonzero and must apply to all
    // n poses.
    const zvSimdDouble64 r(zvSseMathD::reciprocalFast(_mm_set1_pd(totalWeight)));
    for (int i = 0; i < n; i++)
    {
        poses[i].m_translation.mul(r);
        poses[i].m_scale.mul(r);
    }
    normalizeRotations(poses, n);
}
