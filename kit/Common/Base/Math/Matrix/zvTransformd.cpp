/*
 * Composes, inverts, applies and compares rigid double transforms, and converts them to and from
 * 4x4 arrays and quaternion forms. Inverses use the transposed rotation, so they hold only while
 * the rotation is orthonormal. The composing methods finish their result in a local before
 * assigning it, since later steps still read the operands.
 */
#include <Common/Base/Math/Matrix/zvTransformd.h>
#include <Common/Base/Math/QsTransform/zvQsTransformd.h>
#include <Common/Base/Math/Quaternion/zvQuaterniond.h>

void zvTransformd::setIdentity()
{
    m_rotation.setIdentity();
    m_translation.setZero();
}

void zvTransformd::set(const zvQuaterniond& q, const zvVector4d& t)
{
    m_rotation.setFromQuaternion(q);
    m_translation = t;
}

void zvTransformd::setMul(const zvTransformd& a, const zvTransformd& b)
{
    ZV_ASSERT(0x4763DA71, this != &a, "tOut != &aTb");
    // Because r is assigned last, b may be this transform.
    zvTransformd r;
    r.m_rotation.setMul(a.m_rotation, b.m_rotation);
    // The product's translation is where a takes b's origin: Ra tb + ta.
    a.transformPosition(b.m_translation, r.m_translation);
    *this = r;
}

void zvTransformd::setMulEq(const zvTransformd& b)
{
    // The copy satisfies the aliasing assert in setMul, which rejects this as its first operand.
    const zvTransformd a = *this;
    setMul(a, b);
}

void zvTransformd::setMulInverseMul(const zvTransformd& a, const zvTransformd& b)
{
    ZV_ASSERT(0xF0345456, this != &a, "&bTa != this");
    zvTransformd r;
    r.m_rotation.setTransposeMul(a.m_rotation, b.m_rotation);
    zvVector4d d;
    // Subtracting before rotating expresses the offset in a's frame. With identity rotations, ta =
    // (1, 0, 0) and tb = (3, 0, 0) give (2, 0, 0).
    d.setSub(b.m_translation, a.m_translation);
    d.setRotatedInverseDir(a.m_rotation, d);
    r.m_translation = d;
    *this = r;
}

void zvTransformd::setMulMulInverse(const zvTransformd& a, const zvTransformd& b)
{
    zvTransformd r;
    // The combined rotation comes first because it is what carries tb in the next step.
    r.m_rotation.setMulByTranspose(a.m_rotation, b.m_rotation);
    zvVector4d rt;
    rt.setRotatedDir(r.m_rotation, b.m_translation);
    r.m_translation.setSub(a.m_translation, rt);
    *this = r;
}

void zvTransformd::setInverse(const zvTransformd& t)
{
    // Solving q = R p + t for p gives R^T q - R^T t, hence the negated rotated translation. The
    // local allows t to be this transform.
    zvTransformd r;
    r.m_rotation.setTranspose(t.m_rotation);
    r.m_rotation.multiplyVector(t.m_translation, r.m_translation);
    r.m_translation.setNeg<4>(r.m_translation);
    *this = r;
}

void zvTransformd::transformPosition(const zvVector4d& p, zvVector4d& out) const
{
    // out is written last, so it may be the same vector as p.
    zvVector4d r;
    m_rotation.multiplyVector(p, r);
    r.add(m_translation);
    out = r;
}

void zvTransformd::transformInversePosition(const zvVector4d& p, zvVector4d& out) const
{
    zvVector4d d;
    d.setSub(p, m_translation);
    out.setRotatedInverseDir(m_rotation, d);
}

bool zvTransformd::isApproximatelyEqual(const zvTransformd& b, zvSimdDouble64 eps) const
{
    // Folds the four columns into one vector of per-axis maxima, so a single comparison decides: y
    // differences of 0.001 and 0.003 leave 0.003 to test against eps.
    zvVector4d d[4];
    d[0].setSub(m_rotation.m_col0, b.m_rotation.m_col0);
    d[1].setSub(m_rotation.m_col1, b.m_rotation.m_col1);
    d[2].setSub(m_rotation.m_col2, b.m_rotation.m_col2);
    d[3].setSub(m_translation, b.m_translation);
    zvVector4d m;
    m.setZero();
    for (zvVector4d& c : d)
    {
        c.setAbs(c);
        // A NaN difference must not pass: max would drop it.
        if (!c.isOk<3>())
            return false;
        m.setMax(m, c);
    }
    zvVector4d zero;
    zero.setZero();
    return m.allEqual<3>(zero, eps);
}

bool zvTransformd::isApproximatelyEqual(const zvTransformd& b, zvDouble64 eps) const
{
    return m_rotation.isApproximatelyEqual(b.m_rotation, eps) &&
           m_translation.allEqual<3>(b.m_translation, zvSimdDouble64(eps));
}

bool zvTransformd::isOk() const
{
    return m_translation.isOk<3>() && m_rotation.isOk();
}

namespace
{
    // T selects the float or double store. Lane 3 is set explicitly, so stray w values in the
    // transform never reach the array; p[12] to p[14] hold the translation and p[15] is 1.
    template <typename T> void store4x4(const zvTransformd& t, T* p)
    {
        const zvVector4d& one = zvVector4d::getConstant<ZV_QUADREAL_0001>();
        zvVector4d c;
        c.setXYZ_0(t.m_rotation.m_col0);
        c.store<4, ZV_IO_VECTOR_ALIGNED>(p);
        c.setXYZ_0(t.m_rotation.m_col1);
        c.store<4, ZV_IO_VECTOR_ALIGNED>(p + 4);
        c.setXYZ_0(t.m_rotation.m_col2);
        c.store<4, ZV_IO_VECTOR_ALIGNED>(p + 8);
        c.setXYZ_W(t.m_translation, one);
        c.store<4, ZV_IO_VECTOR_ALIGNED>(p + 12);
    }
} // namespace

void zvTransformd::get4x4ColumnMajor(zvFloat32* p) const
{
    store4x4(*this, p);
}

void zvTransformd::get4x4ColumnMajor(zvDouble64* p) const
{
    store4x4(*this, p);
}

void zvTransformd::set4x4ColumnMajor(const zvDouble64* p)
{
    // The upper 3x3 part is taken over without orthonormalising it, so the caller must supply a
    // rigid matrix for the transpose-based inverses to work.
    const zvVector4d& one = zvVector4d::getConstant<ZV_QUADREAL_0001>();
    zvVector4d c;
    c.load<4, ZV_IO_VECTOR_ALIGNED>(p);
    m_rotation.m_col0.setXYZ_0(c);
    c.load<4, ZV_IO_VECTOR_ALIGNED>(p + 4);
    m_rotation.m_col1.setXYZ_0(c);
    c.load<4, ZV_IO_VECTOR_ALIGNED>(p + 8);
    m_rotation.m_col2.setXYZ_0(c);
    c.load<4, ZV_IO_VECTOR_ALIGNED>(p + 12);
    m_translation.setXYZ_W(c, one);
}

void zvTransformd::setFromQsTransformNoScale(const zvQsTransformd& qs)
{
    // Leaving the scale out keeps the rotation free of stretching, as the inverse operations
    // require.
    m_rotation.setFromQuaternion(qs.m_rotation);
    m_translation = qs.m_translation;
}
