/*
 * Converts single-precision scaled poses to and from matrices and rigid transforms, compares them,
 * and finishes weighted blends. After a blend has summed its poses, a renormalizeBatch function
 * divides translation and scale by the weight, and normalizeRotations then restores unit
 * quaternions, four at a time where it can. Both batch functions work in place on the caller's
 * array.
 */
#include <Common/Base/Math/QsTransform/zvQsTransformf.h>
#include <Common/Base/Math/Matrix/zvMatrix4Util.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/QTransform/zvQTransformf.h>

void zvQsTransformf::setFromTransformNoScale(const zvTransformf& t)
{
    m_translation = t.m_translation;
    // The unchecked conversion leaves it to the caller to pass a proper rotation.
    m_rotation.setFromRotationNoCheck(t.m_rotation);
    m_scale = zvVector4f::getConstant<ZV_QUADREAL_1>();
}

void zvQsTransformf::setFromTransform(const zvQTransformf& t)
{
    m_translation = t.m_translation;
    m_rotation = t.m_rotation;
    m_scale = zvVector4f::getConstant<ZV_QUADREAL_1>();
}

void zvQsTransformf::get4x4ColumnMajor(zvFloat32* p) const
{
    zvRotationf r;
    // The quaternion must have unit length, which this conversion asserts, so blended poses have
    // to be renormalised before they are written as matrices.
    r.setFromQuaternion(m_rotation);
    zvVector4f c;
    // Scaling whole columns gives R * diag(s). With scale (1, 3, 1) only the second column grows,
    // to length 3.
    c.setMul(r.m_col0, m_scale.broadcast<0>());
    c.setXYZ_0(c);
    c.store<4, ZV_IO_VECTOR_ALIGNED>(p);
    c.setMul(r.m_col1, m_scale.broadcast<1>());
    c.setXYZ_0(c);
    c.store<4, ZV_IO_VECTOR_ALIGNED>(p + 4);
    c.setMul(r.m_col2, m_scale.broadcast<2>());
    c.setXYZ_0(c);
    c.store<4, ZV_IO_VECTOR_ALIGNED>(p + 8);
    c.setXYZ_W(m_translation, zvVector4f::getConstant<ZV_QUADREAL_0001>());
    c.store<4, ZV_IO_VECTOR_ALIGNED>(p + 12);
}

bool zvQsTransformf::isApproximatelyEqual(const zvQsTransformf& b, zvReal eps) const
{
    const zvSimdReal e(eps);
    zvVector4f d;
    d.setSub(m_translation, b.m_translation);
    if (!d.allEqualZero<3>(e))
        return false;
    d.setSub(m_scale, b.m_scale);
    if (!d.allEqualZero<3>(e))
        return false;
    zvQuaternionf qb;
    // Takes the sign of b's quaternion that lies nearer to this one; otherwise equal orientations
    // stored as q and -q would compare as different.
    qb.setClosest(b.m_rotation, m_rotation);
    d.setSub(m_rotation.m_vec, qb.m_vec);
    return d.allEqualZero<4>(e);
}

bool zvQsTransformf::isOk(zvReal eps) const
{
    return m_translation.isOk<3>() && m_scale.isOk<3>() && m_rotation.isNormalized(eps);
}

bool zvQsTransformf::setFromMatrix4(const zvMatrix4f& m)
{
    zvMatrix4Util::Decomposition d;
    zvMatrix4Util::decompose(m, d);
    // The pose is overwritten whether or not the matrix has skew, so a false result does not mean
    // the old value was kept.
    m_translation = d.m_translation;
    m_rotation = d.m_rotation;
    m_scale = d.m_scale;
    return !d.m_hasSkew;
}

bool zvQsTransformf::setFromMatrix4(const zvFloat32* p)
{
    zvMatrix4f m;
    m.set4x4ColumnMajor(p);
    return setFromMatrix4(m);
}

namespace
{
    /// Four rotations normalised together; a zero rotation stays zero. The remainder is
    /// normalised one by one under the same zero rule, so a zero rotation there stays zero too.
    void normalizeRotations(zvQsTransformf* poses, int n)
    {
        int i = 0;
        // With n = 6 this loop handles poses 0 to 3 and leaves i at 4, where the loop below
        // continues with poses 4 and 5.
        for (; i + 4 <= n; i += 4)
        {
            zvVector4f& q0 = poses[i].m_rotation.m_vec;
            zvVector4f& q1 = poses[i + 1].m_rotation.m_vec;
            zvVector4f& q2 = poses[i + 2].m_rotation.m_vec;
            zvVector4f& q3 = poses[i + 3].m_rotation.m_vec;
            __m128 a = _mm_mul_ps(q0.m_quad, q0.m_quad);
            __m128 b = _mm_mul_ps(q1.m_quad, q1.m_quad);
            __m128 c = _mm_mul_ps(q2.m_quad, q2.m_quad);
            __m128 d = _mm_mul_ps(q3.m_quad, q3.m_quad);
            // Before the transpose each register holds the squares of one quaternion; afterwards a
            // holds the four x squares, b the y, c the z and d the w. Adding them gives one
            // squared length per lane, with lane k belonging to pose i + k.
            _MM_TRANSPOSE4_PS(a, b, c, d);
            const __m128 len2 = _mm_add_ps(_mm_add_ps(a, b), _mm_add_ps(c, d));
            // A zero length yields a factor of zero, not infinity, which would turn 0 * infinity
            // into NaN. For q0 = (0, 0, 3, 4), lane 0 goes from 25 to about 0.2, and q0 becomes
            // about (0, 0, 0.6, 0.8).
            const __m128 inv = zvSseMath::quadSqrtInverse<ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>(len2);
            // Spreads one lane over the whole register so that all four components of a quaternion
            // get the same factor.
            q0.mul(zvSimdReal(_mm_shuffle_ps(inv, inv, _MM_SHUFFLE(0, 0, 0, 0))));
            q1.mul(zvSimdReal(_mm_shuffle_ps(inv, inv, _MM_SHUFFLE(1, 1, 1, 1))));
            q2.mul(zvSimdReal(_mm_shuffle_ps(inv, inv, _MM_SHUFFLE(2, 2, 2, 2))));
            q3.mul(zvSimdReal(_mm_shuffle_ps(inv, inv, _MM_SHUFFLE(3, 3, 3, 3))));
        }
        for (; i < n; i++)
            poses[i].m_rotation.m_vec.normalize<4, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
    }
}

void zvQsTransformf::renormalizeBatch(zvQsTransformf* poses, const zvReal* weights, int n)
{
    for (int i = 0; i < n; i++)
    {
        zvSimdReal r;
        // The division is unchecked, so no weight may be zero. The fast reciprocal is approximate,
        // so even a weight of 1 may change the values slightly.
        r.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(zvSimdReal(weights[i]));
        poses[i].m_translation.mul(r);
        poses[i].m_scale.mul(r);
    }
    // Runs after the loop and needs no weights: a quaternion's length carries the weight, and
    // normalising removes it.
    normalizeRotations(poses, n);
}

void zvQsTransformf::renormalizeBatchUniform(zvQsTransformf* poses, zvReal totalWeight, int n)
{
    zvSimdReal r;
    // Computed once, before the loop, because the same total applies to each pose; it must be
    // nonzero here too.
    r.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(zvSimdReal(totalWeight));
    for (int i = 0; i < n; i++)
    {
        poses[i].m_translation.mul(r);
        poses[i].m_scale.mul(r);
    }
    normalizeRotations(poses, n);
}
