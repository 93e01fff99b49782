/*
 * Implements the double-precision 4x4 matrix, held as four column vectors, and its decomposition.
 * Array input and output goes through storeColumnMajor and assignAligned, with row-major forms
 * adding a transposed copy, so the alignment those two need applies to callers' arrays too. The
 * setters taking a transform write (0, 0, 0, 1) as the fourth row. The decomposition finds a
 * rotation by polar iteration, strips it and the translation from the input, and splits the
 * remainder into scale and skew.
 */
#include <Common/Base/Math/Matrix/zvMatrix4d.h>
#include <Common/Base/Math/Matrix/zvTransformd.h>
#include <Common/Base/Math/QTransform/zvQTransformd.h>
#include <Common/Base/Math/QsTransform/zvQsTransformd.h>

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
    // The mask keeps the selection within the four columns even where the assertion does not stop
    // execution: 5 selects column 1 and -1 column 3.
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
    // Shares the index check with the const overload. Casting const away is valid because this
    // overload is called on a non-const matrix.
    return const_cast<zvVector4d&>(static_cast<const zvMatrix4d*>(this)->getColumn(i));
}

void zvMatrix4d::transpose()
{
    // Storing by columns and reading the same array back as rows swaps the two; the buffer holds
    // all elements before any member changes.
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
    // Compares exactly, so a rounding residue such as 1e-17 in a w lane gives false;
    // resetFourthRow clears such residues. The w of the fourth column is not examined.
    return m_col0.getComponent<3>() == 0.0 && m_col1.getComponent<3>() == 0.0 && m_col2.getComponent<3>() == 0.0;
}

void zvMatrix4d::resetFourthRow()
{
    // Forces the row to (0, 0, 0, 1), discarding whatever projective part it held, while the upper
    // three rows keep their values.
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
    ZV_ASSERT(0x6D9D1D43, this != &a, "this != &a");
    ZV_ASSERT(0x64A8DF81, this != &b, "this != &b");
    zvMatrix4d r;
    for (int c = 0; c < 4; ++c)
    {
        // Column c of the product is the sum of a's columns weighted by column c of b. With b's
        // column (2, 0, 0, 1) it is 2 * a.m_col0 + a.m_col3.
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
    // m must be a different matrix, as invert asserts. epsilon is an absolute bound on |det|, and
    // on failure this matrix keeps its contents.
    return zvMatrix4Util::invert(m, *this, epsilon);
}

void zvMatrix4d::storeColumnMajor(zvDouble64* p) const
{
    // p must meet the vector alignment; each column then starts 32 bytes after the previous one
    // and stays aligned.
    m_col0.store<4, ZV_IO_VECTOR_ALIGNED>(p);
    m_col1.store<4, ZV_IO_VECTOR_ALIGNED>(p + 4);
    m_col2.store<4, ZV_IO_VECTOR_ALIGNED>(p + 8);
    m_col3.store<4, ZV_IO_VECTOR_ALIGNED>(p + 12);
}

void zvMatrix4d::storeColumnMajor(zvFloat32* p) const
{
    // Narrows to float, so digits are lost and magnitudes beyond the float range become infinite.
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
    // Widening float to double is exact, so no value changes on the way in.
    m_col0.load<4, ZV_IO_VECTOR_ALIGNED>(p);
    m_col1.load<4, ZV_IO_VECTOR_ALIGNED>(p + 4);
    m_col2.load<4, ZV_IO_VECTOR_ALIGNED>(p + 8);
    m_col3.load<4, ZV_IO_VECTOR_ALIGNED>(p + 12);
}

namespace
{
    // Element (r, c) moves from 4 * c + r to 4 * r + c, for example in[4] to out[1]. The arrays
    // must not overlap: writing out[1] in place would destroy in[1] before it is copied to out[4].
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
    // Loading the transposed array into a matrix lets the column-major store write the rows out,
    // under the same alignment rule for p.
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
    // Transposition ran in double; the narrowing to float happens once, in this store.
    m.storeColumnMajor(p);
}

void zvMatrix4d::assignRowMajor(const zvDouble64* p)
{
    // Reads the rows as if they were columns, so this matrix briefly holds the transpose of the
    // result; the swap through a and t puts it right.
    assignAligned(p);
    alignas(32) zvDouble64 a[16];
    alignas(32) zvDouble64 t[16];
    storeColumnMajor(a);
    transposeArray(a, t);
    assignAligned(t);
}

void zvMatrix4d::assignRowMajor(const zvFloat32* p)
{
    // Widens the floats first, so the swap below works on doubles just like the other overload.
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

void zvMatrix4d::getDiagonal(zvVector4d& out) const
{
    zvVector4d d;
    // Multiplying by a unit vector keeps one lane of each column, and the sum gathers the four
    // diagonal elements. Collecting them in d lets out be a column of this matrix.
    d.setMul(m_col0, zvVector4d::getConstant<ZV_QUADREAL_1000>());
    d.addMul(m_col1, zvVector4d::getConstant<ZV_QUADREAL_0100>());
    d.addMul(m_col2, zvVector4d::getConstant<ZV_QUADREAL_0010>());
    d.addMul(m_col3, zvVector4d::getConstant<ZV_QUADREAL_0001>());
    out = d;
}

void zvMatrix4d::set(const zvTransformd& t)
{
    // Clears w explicitly, so stray values in the rotation's fourth lanes cannot reach the bottom
    // row.
    m_col0.setXYZ_0(t.m_rotation.m_col0);
    m_col1.setXYZ_0(t.m_rotation.m_col1);
    m_col2.setXYZ_0(t.m_rotation.m_col2);
    m_col3.setXYZ_W(t.m_translation, zvVector4d::getConstant<ZV_QUADREAL_0001>());
}

void zvMatrix4d::setFromQsTransform(const zvQsTransformd& qs)
{
    zvRotationd r;
    r.setFromQuaternion(qs.m_rotation);
    // Scaling the columns gives R * S, so scale acts along the local axes before rotation. A scale
    // of (2, 1, 1) with 90 degrees about z yields the first column (0, 2, 0).
    m_col0.setMul(r.m_col0, qs.m_scale.getX());
    m_col1.setMul(r.m_col1, qs.m_scale.getY());
    m_col2.setMul(r.m_col2, qs.m_scale.getZ());
    // The multiplication carried the rotation's w lanes along, so they are cleared afterwards.
    m_col0.zeroComponent3();
    m_col1.zeroComponent3();
    m_col2.zeroComponent3();
    m_col3.setXYZ_W(qs.m_translation, zvVector4d::getConstant<ZV_QUADREAL_0001>());
}

void zvMatrix4d::setFromQTransform(const zvQTransformd& qt)
{
    zvRotationd r;
    r.setFromQuaternion(qt.m_rotation);
    m_col0.setXYZ_0(r.m_col0);
    m_col1.setXYZ_0(r.m_col1);
    m_col2.setXYZ_0(r.m_col2);
    m_col3.setXYZ_W(qt.m_translation, zvVector4d::getConstant<ZV_QUADREAL_0001>());
}

void zvMatrix4d::set4x4ColumnMajor(const zvDouble64* p)
{
    assignAligned(p);
}

void zvMatrix4d::get4x4ColumnMajor(zvDouble64* p) const
{
    storeColumnMajor(p);
}

void zvMatrix4Util::decompose(const zvMatrix4d& m, Decompositiond& out)
{
    const zvVector4d& one = zvVector4d::getConstant<ZV_QUADREAL_0001>();
    const zvSimdDouble64 eps = zvSimdDouble64::getConstant<ZV_QUADREAL_EPS>();
    out.m_translation.setXYZ_W(m.m_col3, one);

    zvMatrix3d q;
    q.m_col0.setXYZ_0(m.m_col0);
    q.m_col1.setXYZ_0(m.m_col1);
    q.m_col2.setXYZ_0(m.m_col2);

    // Polar iteration towards the nearest orthonormal matrix.
    const zvSimdDouble64 half = zvSimdDouble64::getConstant<ZV_QUADREAL_INV_2>();
    for (int step = 0; step < 30; step++)
    {
        // Averaging with the inverse transpose pulls stretch factors to 1 from either side: 0.5
        // becomes (0.5 + 2) / 2 = 1.25, then 1.025. For a singular q the unchanged copy makes the
        // step average q with its own transpose.
        zvMatrix3d inv = q;
        inv.invert(eps); // a singular part leaves the copy unchanged
        zvMatrix3d next;
        next.setTranspose(inv);
        next.add(q);
        next.mulScalar(half);
        const bool converged = next.isApproximatelyEqual(q, eps);
        q = next;
        if (converged)
            break;
    }
    static_cast<zvMatrix3d&>(out.m_basis) = q;

    zvVector4d bx = q.m_col0, by = q.m_col1, bz = q.m_col2;
    bx.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
    by.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
    bz.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
    zvVector4d c;
    c.setCross(by, bz);
    // The sign gives the handedness. A mirror on any axis ends up on x: diag(1, -2, 1) yields a
    // half turn about z and scale (-1, 2, 1).
    out.m_flips = c.dot<3>(bx).isLessZero();
    if (out.m_flips)
        bx.setNeg<4>(bx);

    zvMatrix3d r;
    r.setColumns(bx, by, bz);
    out.m_rotation.setFromRotationNoCheck(r);
    out.m_rotation.m_vec.normalize<4, ZV_ACCURACY_FAST, ZV_SQRT_UNCHECKED>();

    zvTransformd t, tInv;
    t.set(out.m_rotation, out.m_translation);
    tInv.setInverse(t);
    zvMatrix4d tInv4;
    tInv4.set(tInv);
    // Removes translation and rotation from the left, so both must be final by now. setMul asserts
    // that its destination is neither operand, so m must not be out.m_scaleAndSkew.
    out.m_scaleAndSkew.setMul(tInv4, m);

    const zvMatrix4d& s = out.m_scaleAndSkew;
    out.m_scale.set(s.m_col0.getComponent<0>(), s.m_col1.getComponent<1>(), s.m_col2.getComponent<2>(), 1.0);
    zvVector4d d;
    d.setSub(out.m_scale, zvVector4d::getConstant<ZV_QUADREAL_1>());
    // This is 0.001f widened to double, so both precisions switch their scale and skew flags at
    // the same deviation.
    const zvSimdDouble64 tol(0.0010000000474974513);
    out.m_hasScale = !d.allEqualZero<4>(tol);

    zvVector4d inv;
    inv.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(out.m_scale);
    // Sets w to exactly 1, so the fourth row passes into the skew matrix unscaled.
    inv.setXYZ_W(inv, one);
    out.m_skew.m_col0.setMul(inv, s.m_col0);
    out.m_skew.m_col1.setMul(inv, s.m_col1);
    out.m_skew.m_col2.setMul(inv, s.m_col2);
    out.m_skew.m_col3.setMul(inv, s.m_col3);

    zvMatrix4d id;
    id.setIdentity();
    zvVector4d e0, e1, e2, e3;
    e0.setSub(out.m_skew.m_col0, id.m_col0);
    e1.setSub(out.m_skew.m_col1, id.m_col1);
    e2.setSub(out.m_skew.m_col2, id.m_col2);
    e3.setSub(out.m_skew.m_col3, id.m_col3);
    e0.setAbs(e0);
    e1.setAbs(e1);
    e2.setAbs(e2);
    e3.setAbs(e3);
    // Checked ahead of the maxima because they can lose a NaN; m_hasSkew is then true rather than
    // hiding it.
    const bool finite = e0.isOk<4>() && e1.isOk<4>() && e2.isOk<4>() && e3.isOk<4>();
    e0.setMax(e0, e1);
    e2.setMax(e2, e3);
    e0.setMax(e0, e2);
    out.m_hasSkew = !(finite && e0.allEqualZero<4>(tol));
}

void zvMatrix4Util::decompose(const zvDouble64* p, Decompositiond& out)
{
    zvMatrix4d m;
    // The array is read with aligned loads, so p needs the same alignment as in assignAligned.
    m.set4x4ColumnMajor(p);
    decompose(m, out);
}
