/*
 * Compares, validates and converts rigid matrix transforms. Only x, y and z of each column carry
 * meaning, so the comparisons ignore w, while the array conversions write the w lanes explicitly.
 * Array offsets count elements: the rotation columns start at 0, 4 and 8 and the translation at
 * 12.
 */
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/QsTransform/zvQsTransformf.h>

bool zvTransformf::isApproximatelyEqual(const zvTransformf& b, zvSimdReal eps) const
{
    zvVector4f d0, d1, d2, d3;
    d0.setSub(m_rotation.m_col0, b.m_rotation.m_col0);
    d1.setSub(m_rotation.m_col1, b.m_rotation.m_col1);
    d2.setSub(m_rotation.m_col2, b.m_rotation.m_col2);
    d3.setSub(m_translation, b.m_translation);
    d0.setAbs(d0);
    d1.setAbs(d1);
    d2.setAbs(d2);
    d3.setAbs(d3);
    // NaN has to be caught before the maxima, because an SSE maximum can drop it and let the
    // comparison pass. Equal infinities also fail here, since their difference is NaN.
    if (!(d0.isOk<3>() && d1.isOk<3>() && d2.isOk<3>() && d3.isOk<3>()))
        return false;
    // Folds twelve differences into three lanes so that one comparison decides. If only
    // translation x differs, by 0.5, the lanes end as (0.5, 0, 0).
    d0.setMax(d0, d1);
    d2.setMax(d2, d3);
    d0.setMax(d0, d2);
    return d0.allLessEqual3(eps);
}

bool zvTransformf::isApproximatelyEqual(const zvTransformf& b, zvReal eps) const
{
    zvVector4f d;
    d.setSub(m_translation, b.m_translation);
    return m_rotation.isApproximatelyEqual(b.m_rotation, eps) && d.allEqualZero<3>(zvSimdReal(eps));
}

bool zvTransformf::isOk() const { return m_translation.isOk<3>() && m_rotation.isOk(); }

void zvTransformf::get4x4ColumnMajor(zvFloat32* p) const
{
    const zvVector4f& one = zvVector4f::getConstant<ZV_QUADREAL_0001>();
    zvVector4f c;
    c.setXYZ_0(m_rotation.m_col0);
    c.store<4, ZV_IO_VECTOR_ALIGNED>(p);
    c.setXYZ_0(m_rotation.m_col1);
    c.store<4, ZV_IO_VECTOR_ALIGNED>(p + 4);
    c.setXYZ_0(m_rotation.m_col2);
    c.store<4, ZV_IO_VECTOR_ALIGNED>(p + 8);
    c.setXYZ_W(m_translation, one);
    c.store<4, ZV_IO_VECTOR_ALIGNED>(p + 12);
}

void zvTransformf::get4x4ColumnMajor(zvDouble64* p) const
{
    // Each column is four doubles, 32 bytes, so p + 4, p + 8 and p + 12 keep the alignment of p
    // that the aligned stores need.
    const zvVector4f& one = zvVector4f::getConstant<ZV_QUADREAL_0001>();
    zvVector4f c;
    c.setXYZ_0(m_rotation.m_col0);
    c.store<4, ZV_IO_VECTOR_ALIGNED>(p);
    c.setXYZ_0(m_rotation.m_col1);
    c.store<4, ZV_IO_VECTOR_ALIGNED>(p + 4);
    c.setXYZ_0(m_rotation.m_col2);
    c.store<4, ZV_IO_VECTOR_ALIGNED>(p + 8);
    c.setXYZ_W(m_translation, one);
    c.store<4, ZV_IO_VECTOR_ALIGNED>(p + 12);
}

void zvTransformf::set4x4ColumnMajor(const zvDouble64* p)
{
    const zvVector4f& one = zvVector4f::getConstant<ZV_QUADREAL_0001>();
    zvVector4f c;
    // Values are narrowed to float. The input must already be rigid: its bottom row is dropped,
    // and scale in the first three columns would stay in the rotation.
    c.load<4, ZV_IO_VECTOR_ALIGNED>(p);
    m_rotation.m_col0.setXYZ_0(c);
    c.load<4, ZV_IO_VECTOR_ALIGNED>(p + 4);
    m_rotation.m_col1.setXYZ_0(c);
    c.load<4, ZV_IO_VECTOR_ALIGNED>(p + 8);
    m_rotation.m_col2.setXYZ_0(c);
    c.load<4, ZV_IO_VECTOR_ALIGNED>(p + 12);
    m_translation.setXYZ_W(c, one);
}

void zvTransformf::setFromQsTransformNoScale(const zvQsTransformf& qs)
{
    m_rotation.setFromQuaternion(qs.m_rotation);
    m_translation = qs.m_translation;
}
