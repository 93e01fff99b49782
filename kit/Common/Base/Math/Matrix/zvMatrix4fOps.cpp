/*
 * Holds the general operations on a 4x4 float matrix: transposition, sums, affine products,
 * inversion, and conversion from transforms and flat arrays. Storage is by column, so the
 * column-major routines copy the four vectors as they are, and the row-major ones are built from
 * them plus a transpose. The transform conversions turn a quaternion into rotation columns first
 * and then fix the fourth row at (0, 0, 0, 1).
 */
#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/Base/Math/Matrix/zvMatrix4Util.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/Base/Math/QTransform/zvQTransformf.h>
#include <Common/Base/Math/QsTransform/zvQsTransformf.h>

void zvMatrix4f::transpose()
{
    _MM_TRANSPOSE4_PS(m_col0.m_quad, m_col1.m_quad, m_col2.m_quad, m_col3.m_quad);
}

bool zvMatrix4f::isOk() const
{
    return m_col0.isOk<4>() && m_col1.isOk<4>() && m_col2.isOk<4>() && m_col3.isOk<4>();
}

bool zvMatrix4f::isAffineTransformation() const
{
    // Lane 3 is a filler of 1 that the three-lane comparison skips, which is why element (3, 3)
    // has no influence.
    const zvVector4f row3(m_col0.getComponent<3>(), m_col1.getComponent<3>(), m_col2.getComponent<3>(), 1.0f);
    return row3.allExactlyEqual<3>(zvVector4f::getConstant<ZV_QUADREAL_0001>());
}

void zvMatrix4f::setMulAffine(const zvMatrix4f& a, const zvMatrix4f& b)
{
    // The warnings do not stop the call: the full 4x4 product follows, so it also holds for
    // operands that are not affine.
    ZV_WARN_IF(!a.isAffineTransformation(), 0x872BBF1D, "Matrix A in setMulAffine() is not an affine transformation");
    ZV_WARN_IF(!b.isAffineTransformation(), 0x872BBF1E, "Matrix B in setMulAffine() is not an affine transformation");
    setMul(a, b);
}

void zvMatrix4f::add(const zvMatrix4f& m)
{
    m_col0.add(m.m_col0);
    m_col1.add(m.m_col1);
    m_col2.add(m.m_col2);
    m_col3.add(m.m_col3);
}

void zvMatrix4f::sub(const zvMatrix4f& m)
{
    m_col0.sub(m.m_col0);
    m_col1.sub(m.m_col1);
    m_col2.sub(m.m_col2);
    m_col3.sub(m.m_col3);
}

zvResult zvMatrix4f::setInverse(const zvMatrix4f& m, zvReal epsilon)
{
    return zvMatrix4Util::invert(m, *this, epsilon);
}

void zvMatrix4f::setFromQsTransform(const zvQsTransformf& qs)
{
    zvRotationf r;
    r.setFromQuaternion(qs.m_rotation);
    // Scaling columns rather than rows applies the scale before the rotation: scale (2, 1, 1)
    // doubles column 0 alone.
    m_col0.setMul(r.m_col0, qs.m_scale.getX());
    m_col1.setMul(r.m_col1, qs.m_scale.getY());
    m_col2.setMul(r.m_col2, qs.m_scale.getZ());
    // The products above also scale whatever lane 3 of the rotation columns holds, so it is
    // cleared afterwards to keep the matrix affine.
    m_col0.zeroComponent3();
    m_col1.zeroComponent3();
    m_col2.zeroComponent3();
    m_col3.setXYZ_W(qs.m_translation, zvVector4f::getConstant<ZV_QUADREAL_0001>());
}

void zvMatrix4f::setFromQTransform(const zvQTransformf& qt)
{
    zvRotationf r;
    r.setFromQuaternion(qt.m_rotation);
    m_col0.setXYZ_0(r.m_col0);
    m_col1.setXYZ_0(r.m_col1);
    m_col2.setXYZ_0(r.m_col2);
    m_col3.setXYZ_W(qt.m_translation, zvVector4f::getConstant<ZV_QUADREAL_0001>());
}

void zvMatrix4f::storeRowMajor(zvFloat32* p) const
{
    // The copy keeps this const. Once transposed, its column r is row r of this, so element (1, 2)
    // lands at index 6.
    zvMatrix4f t = *this;
    t.transpose();
    t.storeColumnMajor(p);
}

void zvMatrix4f::storeRowMajor(zvDouble64* p) const
{
    zvMatrix4f t = *this;
    t.transpose();
    t.storeColumnMajor(p);
}

void zvMatrix4f::assignRowMajor(const zvFloat32* p)
{
    // Rows are first loaded as columns, then turned: p[6] arrives as element (2, 1) and ends as
    // (1, 2).
    assignAligned(p);
    transpose();
}

void zvMatrix4f::assignRowMajor(const zvDouble64* p)
{
    assignAligned(p);
    transpose();
}

void zvMatrix4f::storeColumnMajor(zvFloat32* p) const
{
    m_col0.store<4, ZV_IO_VECTOR_ALIGNED>(p);
    m_col1.store<4, ZV_IO_VECTOR_ALIGNED>(p + 4);
    m_col2.store<4, ZV_IO_VECTOR_ALIGNED>(p + 8);
    m_col3.store<4, ZV_IO_VECTOR_ALIGNED>(p + 12);
}

void zvMatrix4f::storeColumnMajor(zvDouble64* p) const
{
    m_col0.store<4, ZV_IO_VECTOR_ALIGNED>(p);
    m_col1.store<4, ZV_IO_VECTOR_ALIGNED>(p + 4);
    m_col2.store<4, ZV_IO_VECTOR_ALIGNED>(p + 8);
    m_col3.store<4, ZV_IO_VECTOR_ALIGNED>(p + 12);
}

void zvMatrix4f::assignAligned(const zvFloat32* p)
{
    m_col0.load<4, ZV_IO_VECTOR_ALIGNED>(p);
    m_col1.load<4, ZV_IO_VECTOR_ALIGNED>(p + 4);
    m_col2.load<4, ZV_IO_VECTOR_ALIGNED>(p + 8);
    m_col3.load<4, ZV_IO_VECTOR_ALIGNED>(p + 12);
}

void zvMatrix4f::assignAligned(const zvDouble64* p)
{
    m_col0.load<4, ZV_IO_VECTOR_ALIGNED>(p);
    m_col1.load<4, ZV_IO_VECTOR_ALIGNED>(p + 4);
    m_col2.load<4, ZV_IO_VECTOR_ALIGNED>(p + 8);
    m_col3.load<4, ZV_IO_VECTOR_ALIGNED>(p + 12);
}

void zvMatrix4f::getDiagonal(zvVector4f& out) const
{
    // Each unit vector keeps just the diagonal lane of its column. The sum is built in d because
    // out may be one of the columns still to be read.
    zvVector4f d;
    d.setMul(m_col0, zvVector4f::getConstant<ZV_QUADREAL_1000>());
    d.addMul(m_col1, zvVector4f::getConstant<ZV_QUADREAL_0100>());
    d.addMul(m_col2, zvVector4f::getConstant<ZV_QUADREAL_0010>());
    d.addMul(m_col3, zvVector4f::getConstant<ZV_QUADREAL_0001>());
    out = d;
}
