#include <Common/Base/Math/Matrix/zvMatrix4d.h>

void zvMatrix4d::setIdentity()
{
    m_col0 = zvVector4d::getConstant<ZV_QUADREAL_1000>();
    m_col1 = zvVector4d::getConstant<ZV_QUADREAL_0100>();
    m_col2 = zvVector4d::getConstant<ZV_QUADREAL_0010>();
    m_col3 = zvVector4d::getConstant<ZV_QUADREAL_0001>();
}

const zvVector4d& zvMatrix4d::getColumn(int i) const
{
    ZV_ASSERT(0x6D0C31DB, i >= 0 && i < 4, "column index");
    switch (i & 3)
    {
    case 0:
        return m_col0;
    case 1:
        return m_col1;
    case 2:
        return m_col2;
    default:
        return m_col3;
    }
}

zvVector4d& zvMatrix4d::getColumn(int i)
{
    return const_cast<zvVector4d&>(static_cast<const zvMatrix4d*>(this)->getColumn(i));
}

void zvMatrix4d::transpose()
{
    alignas(32) zvDouble64 a[16];
    storeColumnMajor(a);
    assignRowMajor(a);
}

bool zvMatrix4d::isOk() const
{
    return m_col0.isOk<4>() && m_col1.isOk<4>() && m_col2.isOk<4>() && m_col3.isOk<4>();
}

bool zvMatrix4d::isAffineTransformation() const
{
    return m_col0.getComponent<3>() == 0.0 && m_col1.getComponent<3>() == 0.0 && m_col2.getComponent<3>() == 0.0;
}

void zvMatrix4d::resetFourthRow()
{
    m_col0.zeroComponent3();
    m_col1.zeroComponent3();
    m_col2.zeroComponent3();
    m_col3.setXYZ_W(m_col3, zvVector4d::getConstant<ZV_QUADREAL_0001>());
}

void zvMatrix4d::add(const zvMatrix4d& m)
{
    m_col0.add(m.m_col0);
    m_col1.add(m.m_col1);
    m_col2.add(m.m_col2);
    m_col3.add(m.m_col3);
}

void zvMatrix4d::sub(const zvMatrix4d& m)
{
    m_col0.sub(m.m_col0);
    m_col1.sub(m.m_col1);
    m_col2.sub(m.m_col2);
    m_col3.sub(m.m_col3);
}

void zvMatrix4d::setMul(const zvMatrix4d& a, const zvMatrix4d& b)
{
    ZV_ASSERT(0x6D9D1D44, this != &a && this != &b, "this != &a && this != &b");
    zvMatrix4d r;
    for (int c = 0; c < 4; ++c)
    {
        const zvVector4d& bc = b.getColumn(c);
        zvVector4d v;
        v.setMul(a.m_col0, bc.getX());
        v.addMul(a.m_col1, bc.getY());
        v.addMul(a.m_col2, bc.getZ());
        v.addMul(a.m_col3, bc.getW());
        r.getColumn(c) = v;
    }
    *this = r;
}

zvResult zvMatrix4d::setInverse(const zvMatrix4d& m, zvDouble64 epsilon)
{
    return zvMatrix4Util::invert(m, *this, epsilon);
}

void zvMatrix4d::storeColumnMajor(zvDouble64* p) const
{
    m_col0.store<4, ZV_IO_VECTOR_ALIGNED>(p);
    m_col1.store<4, ZV_IO_VECTOR_ALIGNED>(p + 4);
    m_col2.store<4, ZV_IO_VECTOR_ALIGNED>(p + 8);
    m_col3.store<4, ZV_IO_VECTOR_ALIGNED>(p + 12);
}

void zvMatrix4d::storeColumnMajor(zvFloat32* p) const
{
    m_col0.store<4, ZV_IO_VECTOR_ALIGNED>(p);
    m_col1.store<4, ZV_IO_VECTOR_ALIGNED>(p + 4);
    m_col2.store<4, ZV_IO_VECTOR_ALIGNED>(p + 8);
    m_col3.store<4, ZV_IO_VECTOR_ALIGNED>(p + 12);
}

void zvMatrix4d::assignAligned(const zvDouble64* p)
{
    m_col0.load<4, ZV_IO_VECTOR_ALIGNED>(p);
    m_col1.load<4, ZV_IO_VECTOR_ALIGNED>(p + 4);
    m_col2.load<4, ZV_IO_VECTOR_ALIGNED>(p + 8);
    m_col3.load<4, ZV_IO_VECTOR_ALIGNED>(p + 12);
}

void zvMatrix4d::assignAligned(const zvFloat32* p)
{
    m_col0.load<4, ZV_IO_VECTOR_ALIGNED>(p);
    m_col1.load<4, ZV_IO_VECTOR_ALIGNED>(p + 4);
    m_col2.load<4, ZV_IO_VECTOR_ALIGNED>(p + 8);
    m_col3.load<4, ZV_IO_VECTOR_ALIGNED>(p + 12);
}

namespace
{
    template <typename T> void transposeArray(const T* in, T* out)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                out[4 * r + c] = in[4 * c + r];
    }
} // namespace

void zvMatrix4d::storeRowMajor(zvDouble64* p) const
{
    alignas(32) zvDouble64 a[16];
    alignas(32) zvDouble64 t[16];
    storeColumnMajor(a);
    transposeArray(a, t);
    zvMatrix4d m;
    m.assignAligned(t);
    m.storeColumnMajor(p);
}

void zvMatrix4d::storeRowMajor(zvFloat32* p) const
{
    alignas(32) zvDouble64 a[16];
    alignas(32) zvDouble64 t[16];
    storeColumnMajor(a);
    transposeArray(a, t);
    zvMatrix4d m;
    m.assignAligned(t);
    m.storeColumnMajor(p);
}

void zvMatrix4d::assignRowMajor(const zvDouble64* p)
{
    assignAligned(p);
    alignas(32) zvDouble64 a[16];
    alignas(32) zvDouble64 t[16];
    storeColumnMajor(a);
    transposeArray(a, t);
    assignAligned(t);
}

void zvMatrix4d::assignRowMajor(const zvFloat32* p)
{
    assignAligned(p);
    alignas(32) zvDouble64 a[16];
    alignas(32) zvDouble64 t[16];
    storeColumnMajor(a);
    transposeArray(a, t);
    assignAligned(t);
}

bool zvMatrix4d::isApproximatelyEqual(const zvMatrix4d& m, zvDouble64 eps) const
{
    const zvSimdDouble64 e(eps);
    return m_col0.allEqual<4>(m.m_col0, e) && m_col1.allEqual<4>(m.m_col1, e) && m_col2.allEqual<4>(m.m_col2, e) &&
           m_col3.allEqual<4>(m.m_col3, e);
}
