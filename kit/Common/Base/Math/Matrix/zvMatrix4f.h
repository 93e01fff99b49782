#pragma once

// 4x4 matrix of four column vectors; element (r, k) is lane r of column k.

#include <Common/Base/Math/Vector/zvVector4f.h>

class zvTransformf;

class zvMatrix4f
{
public:
    zvMatrix4f() = default;

    ZV_FORCE_INLINE void setIdentity()
    {
        m_col0 = zvVector4f::getConstant<ZV_QUADREAL_1000>();
        m_col1 = zvVector4f::getConstant<ZV_QUADREAL_0100>();
        m_col2 = zvVector4f::getConstant<ZV_QUADREAL_0010>();
        m_col3 = zvVector4f::getConstant<ZV_QUADREAL_0001>();
    }
    ZV_FORCE_INLINE void setColumns(const zvVector4f& c0, const zvVector4f& c1, const zvVector4f& c2, const zvVector4f& c3)
    {
        m_col0 = c0;
        m_col1 = c1;
        m_col2 = c2;
        m_col3 = c3;
    }
    template <int I> ZV_FORCE_INLINE const zvVector4f& getColumn() const
    {
        static_assert(I >= 0 && I <= 3, "column index");
        if constexpr (I == 0)
            return m_col0;
        else if constexpr (I == 1)
            return m_col1;
        else if constexpr (I == 2)
            return m_col2;
        else
            return m_col3;
    }
    /// Columns (c0, 0), (c1, 0), (c2, 0), (t, 1) of a rigid transform.
    void set(const zvTransformf& t);
    /// Sixteen floats, column major, 16-byte aligned.
    void set4x4ColumnMajor(const zvFloat32* p);
    void get4x4ColumnMajor(zvFloat32* p) const;

    /// this = a * b; this must be neither a nor b.
    void setMul(const zvMatrix4f& a, const zvMatrix4f& b);

    zvVector4f m_col0;
    zvVector4f m_col1;
    zvVector4f m_col2;
    zvVector4f m_col3;
};
static_assert(sizeof(zvMatrix4f) == 64 && alignof(zvMatrix4f) == 16);
