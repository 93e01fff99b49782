/*
 * Implements 6x6 arithmetic on four 3x3 blocks. Sums, transposes and products work on whole
 * blocks, while element access maps a (row, column) pair to a block and a position inside it.
 * Inversion instead unpacks the matrix into plain arrays, eliminates there, and writes the result
 * back element by element.
 */
#include <Common/Base/Math/Matrix/zvMatrix6f.h>

#include <cmath>

namespace
{
    // Reads x, y and z of v; its w lane plays no part.
    ZV_FORCE_INLINE zvVector4f mulVec(const zvMatrix3f& m, const zvVector4f& v)
    {
        zvVector4f r;
        r.setMul(m.m_col0, v.getX());
        r.addMul(m.m_col1, v.getY());
        r.addMul(m.m_col2, v.getZ());
        return r;
    }

    /// a * b + c * d, column by column.
    ZV_FORCE_INLINE void mulAdd(const zvMatrix3f& a, const zvMatrix3f& b, const zvMatrix3f& c, const zvMatrix3f& d,
                                zvMatrix3f& out)
    {
        // Columns of out are written while the inputs are still in use, so out must not be one of
        // the four operands; setMul passes blocks of a local.
        out.m_col0.setAdd(mulVec(a, b.m_col0), mulVec(c, d.m_col0));
        out.m_col1.setAdd(mulVec(a, b.m_col1), mulVec(c, d.m_col1));
        out.m_col2.setAdd(mulVec(a, b.m_col2), mulVec(c, d.m_col2));
    }

    // Picks the block by halves, and callers reduce the indices modulo 3: (4, 2) is element (1, 2)
    // of m_m10.
    ZV_FORCE_INLINE const zvMatrix3f& block(const zvMatrix6f& m, int r, int c)
    {
        return r < 3 ? (c < 3 ? m.m_m00 : m.m_m01) : (c < 3 ? m.m_m10 : m.m_m11);
    }
    ZV_FORCE_INLINE zvMatrix3f& block(zvMatrix6f& m, int r, int c)
    {
        return r < 3 ? (c < 3 ? m.m_m00 : m.m_m01) : (c < 3 ? m.m_m10 : m.m_m11);
    }

    void toArray(const zvMatrix6f& m, zvReal a[6][6])
    {
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c)
                a[r][c] = m.getElement(r, c);
    }
} // namespace

void zvMatrix6f::setIdentity()
{
    m_m00.setIdentity();
    m_m01.setZero();
    m_m10.setZero();
    m_m11.setIdentity();
}

void zvMatrix6f::setZero()
{
    m_m00.setZero();
    m_m01.setZero();
    m_m10.setZero();
    m_m11.setZero();
}

zvReal zvMatrix6f::getElement(int r, int c) const
{
    ZV_ASSERT(0x6D0C31D8, r >= 0 && r < 6 && c >= 0 && c < 6, "index out of bounds for element access");
    // Where the assert does not stop execution, clamping keeps the access inside the matrix: row 7
    // reads row 5.
    r = zvClamp(r, 0, 5);
    c = zvClamp(c, 0, 5);
    return block(*this, r, c).getColumn(c % 3).getComponent(r % 3);
}

void zvMatrix6f::setElement(int r, int c, zvReal v)
{
    ZV_ASSERT(0x6D0C31D8, r >= 0 && r < 6 && c >= 0 && c < 6, "index out of bounds for element access");
    r = zvClamp(r, 0, 5);
    c = zvClamp(c, 0, 5);
    block(*this, r, c).setElement(r % 3, c % 3, v);
}

void zvMatrix6f::setTranspose(const zvMatrix6f& m)
{
    // All four transposes are finished before any block is overwritten, because transpose() passes
    // this matrix as m.
    zvMatrix3f t00, t01, t10, t11;
    t00.setTranspose(m.m_m00);
    t01.setTranspose(m.m_m10);
    t10.setTranspose(m.m_m01);
    t11.setTranspose(m.m_m11);
    m_m00 = t00;
    m_m01 = t01;
    m_m10 = t10;
    m_m11 = t11;
}

void zvMatrix6f::transpose()
{
    setTranspose(*this);
}

void zvMatrix6f::add(const zvMatrix6f& m)
{
    m_m00.add(m.m_m00);
    m_m01.add(m.m_m01);
    m_m10.add(m.m_m10);
    m_m11.add(m.m_m11);
}

void zvMatrix6f::sub(const zvMatrix6f& m)
{
    m_m00.sub(m.m_m00);
    m_m01.sub(m.m_m01);
    m_m10.sub(m.m_m10);
    m_m11.sub(m.m_m11);
}

void zvMatrix6f::setMul(const zvMatrix6f& a, const zvMatrix6f& b)
{
    zvMatrix6f r;
    mulAdd(a.m_m00, b.m_m00, a.m_m01, b.m_m10, r.m_m00);
    mulAdd(a.m_m00, b.m_m01, a.m_m01, b.m_m11, r.m_m01);
    mulAdd(a.m_m10, b.m_m00, a.m_m11, b.m_m10, r.m_m10);
    mulAdd(a.m_m10, b.m_m01, a.m_m11, b.m_m11, r.m_m11);
    *this = r;
}

void zvMatrix6f::multiplyVector(const zvVector4f& a, const zvVector4f& b, zvVector4f& outA, zvVector4f& outB) const
{
    // Both products with a are taken before outA is written, so outA may be a and outB may be b.
    // outA must not be b, which is read again for outB.
    const zvVector4f ra = mulVec(m_m00, a);
    const zvVector4f rb = mulVec(m_m10, a);
    outA.setAdd(ra, mulVec(m_m01, b));
    outB.setAdd(rb, mulVec(m_m11, b));
}

zvResult zvMatrix6f::setInverse(const zvMatrix6f& m)
{
    // Working on copies lets m be this matrix and leaves this intact when a pivot fails.
    zvReal w[6][6];
    zvReal inv[6][6];
    toArray(m, w);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            inv[r][c] = (r == c) ? 1.0f : 0.0f;

    // Each pass turns column k of w into a unit column and repeats the same row operations on inv.
    // When w has become the identity, inv holds the inverse.
    for (int k = 0; k < 6; ++k)
    {
        // The largest remaining entry of the column as pivot: a zero (or tiny)
        // diagonal entry of an invertible matrix must not stop the inversion.
        int pivotRow = k;
        zvReal best = std::fabs(w[k][k]);
        for (int r = k + 1; r < 6; ++r)
        {
            // Magnitudes decide, so among candidates 0, 2 and -4 the row with -4 is chosen.
            const zvReal a = std::fabs(w[r][k]);
            if (a > best)
            {
                best = a;
                pivotRow = r;
            }
        }
        // Written as a negation so that a NaN in best fails too; best <= 0 would let it through.
        if (!(best > 0.0f))
        {
            ZV_ASSERT(0xAD7899DD, false, "Cannot inverse this matrix. Zero on the diagonal.");
            return ZV_FAILURE;
        }
        if (pivotRow != k)
        {
            // Rows are exchanged in both arrays, otherwise inv would no longer record the
            // operations done on w.
            for (int c = 0; c < 6; ++c)
            {
                zvReal t = w[k][c];
                w[k][c] = w[pivotRow][c];
                w[pivotRow][c] = t;
                t = inv[k][c];
                inv[k][c] = inv[pivotRow][c];
                inv[pivotRow][c] = t;
            }
        }
        // Taken before the loop, which changes w[k][k] itself to 1 on the way.
        const zvReal s = 1.0f / w[k][k];
        for (int c = 0; c < 6; ++c)
        {
            w[k][c] *= s;
            inv[k][c] *= s;
        }
        // Rows above k are cleared as well as those below, so no back substitution is needed.
        for (int r = 0; r < 6; ++r)
        {
            if (r == k)
                continue;
            // Saved first, since the loop below overwrites w[r][k] when c reaches k.
            const zvReal f = w[r][k];
            if (f == 0.0f)
                continue;
            for (int c = 0; c < 6; ++c)
            {
                w[r][c] -= f * w[k][c];
                inv[r][c] -= f * inv[k][c];
            }
        }
    }
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            setElement(r, c, inv[r][c]);
    return ZV_SUCCESS;
}

bool zvMatrix6f::isApproximatelyEqual(const zvMatrix6f& m, zvReal eps) const
{
    return m_m00.isApproximatelyEqual(m.m_m00, eps) && m_m01.isApproximatelyEqual(m.m_m01, eps) &&
           m_m10.isApproximatelyEqual(m.m_m10, eps) && m_m11.isApproximatelyEqual(m.m_m11, eps);
}
