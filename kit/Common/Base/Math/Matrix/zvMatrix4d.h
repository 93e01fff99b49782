#pragma once

// 4x4 double matrix of four zvVector4d columns; element (r, k) is lane r of
// column k. Mirrors the general 4x4 operations of zvMatrix4f.

#include <Common/Base/Math/Matrix/zvMatrix3d.h>
#include <Common/Base/Math/Quaternion/zvQuaterniond.h>

class zvTransformd;
class zvQsTransformd;
class zvQTransformd;

class zvMatrix4d
{
public:
    zvMatrix4d() = default;

    void setIdentity();
    ZV_FORCE_INLINE void setColumns(const zvVector4d& c0, const zvVector4d& c1, const zvVector4d& c2,
                                    const zvVector4d& c3)
    {
        m_col0 = c0;
        m_col1 = c1;
        m_col2 = c2;
        m_col3 = c3;
    }
    const zvVector4d& getColumn(int i) const;
    zvVector4d& getColumn(int i);
    template <int I> ZV_FORCE_INLINE const zvVector4d& getColumn() const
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
    ZV_FORCE_INLINE zvDouble64 getElement(int r, int c) const { return getColumn(c).getComponent(r); }
    ZV_FORCE_INLINE void setElement(int r, int c, zvDouble64 v) { getColumn(c).setComponent(r, v); }
    /// Element (R, C) in both lanes.
    template <int R, int C> ZV_FORCE_INLINE zvSimdDouble64 getElement() const
    {
        return getColumn<C>().template broadcast<R>();
    }
    /// Row R as a vector.
    template <int R> ZV_FORCE_INLINE zvVector4d getRow() const
    {
        return zvVector4d(m_col0.getComponent<R>(), m_col1.getComponent<R>(), m_col2.getComponent<R>(),
                          m_col3.getComponent<R>());
    }
    /// (element (0, 0), (1, 1), (2, 2), (3, 3)).
    void getDiagonal(zvVector4d& out) const;

    /// Columns (c0, 0), (c1, 0), (c2, 0), (t, 1) of a rigid transform.
    void set(const zvTransformd& t);
    /// Rotation columns scaled by the scale (w = 0), translation in column 3 (w = 1).
    void setFromQsTransform(const zvQsTransformd& qs);
    /// Rotation columns (w = 0), translation in column 3 (w = 1).
    void setFromQTransform(const zvQTransformd& qt);
    /// Sixteen doubles, column major, 32-byte aligned.
    void set4x4ColumnMajor(const zvDouble64* p);
    void get4x4ColumnMajor(zvDouble64* p) const;

    void transpose();
    bool isOk() const;
    /// Elements (3, 0), (3, 1), (3, 2) exactly 0; (3, 3) is not examined.
    bool isAffineTransformation() const;
    /// Row 3 becomes (0, 0, 0, 1).
    void resetFourthRow();
    void add(const zvMatrix4d& m);
    void sub(const zvMatrix4d& m);
    /// this = a * b; this must be neither a nor b.
    void setMul(const zvMatrix4d& a, const zvMatrix4d& b);
    /// zvMatrix4Util::invert(m, *this, epsilon): ZV_FAILURE leaves this unchanged.
    zvResult setInverse(const zvMatrix4d& m, zvDouble64 epsilon);

    /// Index 4r + c holds element (r, c); doubles 32-byte, floats 16-byte aligned.
    void storeRowMajor(zvDouble64* p) const;
    void storeRowMajor(zvFloat32* p) const;
    void assignRowMajor(const zvDouble64* p);
    void assignRowMajor(const zvFloat32* p);
    /// Index 4c + r holds element (r, c).
    void storeColumnMajor(zvDouble64* p) const;
    void storeColumnMajor(zvFloat32* p) const;
    void assignAligned(const zvDouble64* p);
    void assignAligned(const zvFloat32* p);

    bool isApproximatelyEqual(const zvMatrix4d& m, zvDouble64 eps) const;

    zvVector4d m_col0;
    zvVector4d m_col1;
    zvVector4d m_col2;
    zvVector4d m_col3;
};
static_assert(sizeof(zvMatrix4d) == 128 && alignof(zvMatrix4d) == 32);

namespace zvMatrix4Util
{
    /// Translation, rotation, scale and skew of a general double 4x4 matrix.
    struct Decompositiond
    {
        zvVector4d m_translation; ///< w = 1
        zvQuaterniond m_rotation;
        zvVector4d m_scale; ///< w = 1
        zvMatrix4d m_scaleAndSkew;
        zvMatrix4d m_skew;
        zvRotationd m_basis; ///< orthonormal part found by the polar iteration
        zvBool m_hasScale;
        zvBool m_hasSkew;
        zvBool m_flips; ///< the basis mirrors an axis
    };
    static_assert(sizeof(Decompositiond) == 480 && alignof(Decompositiond) == 32);

    void decompose(const zvMatrix4d& m, Decompositiond& out);
    /// m as sixteen doubles, column major, 32-byte aligned.
    void decompose(const zvDouble64* m, Decompositiond& out);

    /// out = m^-1; ZV_FAILURE with out untouched when |det| < epsilon. out must not be m.
    zvResult invert(const zvMatrix4d& m, zvMatrix4d& out, zvDouble64 epsilon);
    zvResult invertInPlace(zvMatrix4d& m, zvDouble64 epsilon);
} // namespace zvMatrix4Util
