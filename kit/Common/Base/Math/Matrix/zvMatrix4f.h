#pragma once

// 4x4 matrix of four column vectors; element (r, k) is lane r of column k.

#include <Common/Base/Math/Vector/zvVector4f.h>

class zvTransformf;
class zvQsTransformf;
class zvQTransformf;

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
    /// this = a * b for affine a and b (warns when either is not); this must be neither a nor b.
    void setMulAffine(const zvMatrix4f& a, const zvMatrix4f& b);

    // General 4x4 operations (definitions in zvMatrix4fOps.cpp).
    void transpose();
    /// No NaN in any of the 16 elements.
    bool isOk() const;
    /// Elements (3, 0), (3, 1), (3, 2) exactly 0; (3, 3) is not examined.
    bool isAffineTransformation() const;
    void add(const zvMatrix4f& m);
    void sub(const zvMatrix4f& m);
    /// zvMatrix4Util::invert(m, *this, epsilon): ZV_FAILURE leaves this unchanged; m must not be this.
    zvResult setInverse(const zvMatrix4f& m, zvReal epsilon);
    /// Rotation columns scaled by the scale, translation in column 3.
    void setFromQsTransform(const zvQsTransformf& qs);
    void setFromQTransform(const zvQTransformf& qt);
    /// Index 4r + c holds element (r, c); floats 16-byte, doubles 32-byte aligned.
    void storeRowMajor(zvFloat32* p) const;
    void storeRowMajor(zvDouble64* p) const;
    void assignRowMajor(const zvFloat32* p);
    void assignRowMajor(const zvDouble64* p);
    /// Index 4c + r holds element (r, c).
    void storeColumnMajor(zvFloat32* p) const;
    void storeColumnMajor(zvDouble64* p) const;
    void assignAligned(const zvFloat32* p);
    void assignAligned(const zvDouble64* p);
    /// Element (R, C) in all four lanes.
    template <int R, int C> ZV_FORCE_INLINE zvSimdReal getElement() const { return getColumn<C>().template broadcast<R>(); }
    /// Row R as a vector.
    template <int R> ZV_FORCE_INLINE zvVector4f getRow() const
    {
        return zvVector4f(m_col0.getComponent<R>(), m_col1.getComponent<R>(), m_col2.getComponent<R>(),
                          m_col3.getComponent<R>());
    }
    void getDiagonal(zvVector4f& out) const;

    zvVector4f m_col0;
    zvVector4f m_col1;
    zvVector4f m_col2;
    zvVector4f m_col3;
};
static_assert(sizeof(zvMatrix4f) == 64 && alignof(zvMatrix4f) == 16);
