/*
 * Inverts 4x4 matrices in single and double precision through one template working on plain
 * row-by-column arrays. The public functions unpack the column-major matrix into such an array,
 * run invert4 and pack the result only if it succeeded. The in-place forms add a temporary, so a
 * failed inversion keeps the old matrix.
 */
#include <Common/Base/Math/Matrix/zvMatrix4Util.h>
#include <Common/Base/Math/Matrix/zvMatrix4d.h>

namespace
{
    /// Inverse of a[r][c] through its cofactors; false when |det| < eps.
    template <typename T> bool invert4(const T a[4][4], T out[4][4], T eps)
    {
        // 2x2 determinants of rows 2-3 and rows 0-1, columns (i, j).
        const T s01 = a[2][0] * a[3][1] - a[2][1] * a[3][0];
        const T s02 = a[2][0] * a[3][2] - a[2][2] * a[3][0];
        const T s03 = a[2][0] * a[3][3] - a[2][3] * a[3][0];
        const T s12 = a[2][1] * a[3][2] - a[2][2] * a[3][1];
        const T s13 = a[2][1] * a[3][3] - a[2][3] * a[3][1];
        const T s23 = a[2][2] * a[3][3] - a[2][3] * a[3][2];
        // Each 3x3 minor below combines one row with a 2x2 determinant of the opposite row pair,
        // so these twelve values serve all sixteen cofactors.
        const T t01 = a[0][0] * a[1][1] - a[0][1] * a[1][0];
        const T t02 = a[0][0] * a[1][2] - a[0][2] * a[1][0];
        const T t03 = a[0][0] * a[1][3] - a[0][3] * a[1][0];
        const T t12 = a[0][1] * a[1][2] - a[0][2] * a[1][1];
        const T t13 = a[0][1] * a[1][3] - a[0][3] * a[1][1];
        const T t23 = a[0][2] * a[1][3] - a[0][3] * a[1][2];

        // Cofactors C[r][c].
        T c[4][4];
        // The first column of cofactors is enough for the determinant, so a singular matrix is
        // rejected before the other twelve are computed.
        c[0][0] = a[1][1] * s23 - a[1][2] * s13 + a[1][3] * s12;
        c[1][0] = -(a[0][1] * s23 - a[0][2] * s13 + a[0][3] * s12);
        c[2][0] = a[3][1] * t23 - a[3][2] * t13 + a[3][3] * t12;
        c[3][0] = -(a[2][1] * t23 - a[2][2] * t13 + a[2][3] * t12);

        const T det = a[0][0] * c[0][0] + a[1][0] * c[1][0] + a[2][0] * c[2][0] + a[3][0] * c[3][0];
        const T absDet = det < T(0) ? -det : det;
        // The negated form also rejects a NaN determinant, for which absDet < eps would be false.
        // The threshold is absolute and depends on scale: diag(0.01, 0.01, 0.01, 1) has
        // determinant 1e-6 and fails with eps = 1e-5.
        if (!(absDet >= eps))
        {
            return false;
        }

        c[0][1] = -(a[1][0] * s23 - a[1][2] * s03 + a[1][3] * s02);
        c[0][2] = a[1][0] * s13 - a[1][1] * s03 + a[1][3] * s01;
        c[0][3] = -(a[1][0] * s12 - a[1][1] * s02 + a[1][2] * s01);
        c[1][1] = a[0][0] * s23 - a[0][2] * s03 + a[0][3] * s02;
        c[1][2] = -(a[0][0] * s13 - a[0][1] * s03 + a[0][3] * s01);
        c[1][3] = a[0][0] * s12 - a[0][1] * s02 + a[0][2] * s01;
        c[2][1] = -(a[3][0] * t23 - a[3][2] * t03 + a[3][3] * t02);
        c[2][2] = a[3][0] * t13 - a[3][1] * t03 + a[3][3] * t01;
        c[2][3] = -(a[3][0] * t12 - a[3][1] * t02 + a[3][2] * t01);
        c[3][1] = a[2][0] * t23 - a[2][2] * t03 + a[2][3] * t02;
        c[3][2] = -(a[2][0] * t13 - a[2][1] * t03 + a[2][3] * t01);
        c[3][3] = a[2][0] * t12 - a[2][1] * t02 + a[2][2] * t01;

        const T inv = T(1) / det;
        // The inverse is the transposed cofactor matrix over the determinant, hence c[k][r]. out
        // is first written here, so a false return leaves it alone.
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                out[r][k] = c[k][r] * inv;
        return true;
    }

    void toRows(const zvMatrix4f& m, zvReal a[4][4])
    {
        // Column-major layout puts row r of column k at 4 * k + r: row 1, column 2 is cols[9].
        ZV_ALIGN16 zvReal cols[16];
        m.get4x4ColumnMajor(cols);
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                a[r][k] = cols[4 * k + r];
    }
} // namespace

zvResult zvMatrix4Util::invert(const zvMatrix4f& m, zvMatrix4f& out, zvReal epsilon)
{
    ZV_ASSERT(0x2454A322, &out != &m, "&out != &m");
    zvReal a[4][4];
    zvReal r[4][4];
    toRows(m, a);
    if (!invert4(a, r, epsilon))
    {
        return ZV_FAILURE;
    }
    ZV_ALIGN16 zvReal cols[16];
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            cols[4 * k + i] = r[i][k];
    out.set4x4ColumnMajor(cols);
    return ZV_SUCCESS;
}

zvResult zvMatrix4Util::invertInPlace(zvMatrix4f& m, zvReal epsilon)
{
    // invert asserts that its output differs from its input, so the result needs its own matrix.
    zvMatrix4f t;
    if (invert(m, t, epsilon).isFailure())
    {
        return ZV_FAILURE;
    }
    m = t;
    return ZV_SUCCESS;
}

zvResult zvMatrix4Util::invert(const zvMatrix4d& m, zvMatrix4d& out, zvDouble64 epsilon)
{
    ZV_ASSERT(0x2454A322, &out != &m, "&out != &m");
    // Four doubles fill 32 bytes, so this alignment puts each column on a vector boundary for the
    // aligned store and load.
    alignas(32) zvDouble64 cols[16];
    m.storeColumnMajor(cols);
    zvDouble64 a[4][4];
    zvDouble64 r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            a[i][k] = cols[4 * k + i];
    // epsilon is compared in double precision here, so it can be far smaller than in the float
    // overload.
    if (!invert4(a, r, epsilon))
    {
        return ZV_FAILURE;
    }
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            cols[4 * k + i] = r[i][k];
    out.assignAligned(cols);
    return ZV_SUCCESS;
}

zvResult zvMatrix4Util::invertInPlace(zvMatrix4d& m, zvDouble64 epsilon)
{
    zvMatrix4d t;
    if (invert(m, t, epsilon).isFailure())
    {
        return ZV_FAILURE;
    }
    m = t;
    return ZV_SUCCESS;
}
