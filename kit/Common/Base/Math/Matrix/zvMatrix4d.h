#pragma once

// 4x4 double matrix of four zvVector4d columns; element (r, k) is lane r of
// column k. Mirrors the general 4x4 operations of zvMatrix4f.

#include <Common/Base/Math/Vector/zvVector4d.h>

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
    ZV_FORCE_INLINE zvDouble64 getElement(int r, int c) const { return getColumn(c).getComponent(r); }
    ZV_FORCE_INLINE void setElement(int r, int c, zvDouble64 v) { getColumn(c).setComponent(r, v); }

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
    /// out = m^-1; ZV_FAILURE with out untouched when |det| < epsilon. out must not be m.
    zvResult invert(const zvMatrix4d& m, zvMatrix4d& out, zvDouble64 epsilon);
    zvResult invertInPlace(zvMatrix4d& m, zvDouble64 epsilon);
} // namespace zvMatrix4Util
