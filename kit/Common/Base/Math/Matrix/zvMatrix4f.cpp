/*
 * Fills a 4x4 float matrix from a rigid transform or sixteen floats, writes it back out, and
 * multiplies two matrices one result column at a time.
 */
#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>

void zvMatrix4f::set(const zvTransformf& t)
{
    m_col0.setXYZ_0(t.m_rotation.m_col0);
    m_col1.setXYZ_0(t.m_rotation.m_col1);
    m_col2.setXYZ_0(t.m_rotation.m_col2);
    m_col3.setXYZ_W(t.m_translation, zvVector4f::getConstant<ZV_QUADREAL_0001>());
}

void zvMatrix4f::set4x4ColumnMajor(const zvFloat32* p)
{
    m_col0.load<4, ZV_IO_VECTOR_ALIGNED>(p);
    m_col1.load<4, ZV_IO_VECTOR_ALIGNED>(p + 4);
    m_col2.load<4, ZV_IO_VECTOR_ALIGNED>(p + 8);
    m_col3.load<4, ZV_IO_VECTOR_ALIGNED>(p + 12);
}

void zvMatrix4f::get4x4ColumnMajor(zvFloat32* p) const
{
    m_col0.store<4, ZV_IO_VECTOR_ALIGNED>(p);
    m_col1.store<4, ZV_IO_VECTOR_ALIGNED>(p + 4);
    m_col2.store<4, ZV_IO_VECTOR_ALIGNED>(p + 8);
    m_col3.store<4, ZV_IO_VECTOR_ALIGNED>(p + 12);
}

namespace
{
    // Sums the columns of a weighted by the lanes of v: v = (1, 2, 0, 1) gives col0 + 2 col1 +
    // col3.
    ZV_FORCE_INLINE zvVector4f mulColumn(const zvMatrix4f& a, const zvVector4f& v)
    {
        zvVector4f r;
        r.setMul(a.m_col0, v.broadcast<0>());
        r.addMul(a.m_col1, v.broadcast<1>());
        r.addMul(a.m_col2, v.broadcast<2>());
        r.addMul(a.m_col3, v.broadcast<3>());
        return r;
    }
}

void zvMatrix4f::setMul(const zvMatrix4f& a, const zvMatrix4f& b)
{
    // Result columns go straight into this while a and b are still being read, so an aliased
    // operand would feed finished columns into the later ones.
    ZV_ASSERT(0x6D9D1D43, this != &a, "this != &a");
    ZV_ASSERT(0x64A8DF81, this != &b, "this != &b");
    m_col0 = mulColumn(a, b.m_col0);
    m_col1 = mulColumn(a, b.m_col1);
    m_col2 = mulColumn(a, b.m_col2);
    m_col3 = mulColumn(a, b.m_col3);
}
