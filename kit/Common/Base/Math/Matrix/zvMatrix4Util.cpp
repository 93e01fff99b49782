/*
 * Splits a 4x4 matrix into translation, rotation, scale and skew. A polar iteration turns the
 * upper 3x3 part into an orthonormal basis, which becomes the quaternion once any mirroring is
 * removed. The inverse of that rigid transform times the input leaves scale and skew, whose
 * diagonal is taken as the scale. The steps depend on each other in this order, and m is read
 * again late, so it must not be part of out.
 */
#include <Common/Base/Math/Matrix/zvMatrix4Util.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>

void zvMatrix4Util::decompose(const zvMatrix4f& m, Decomposition& out)
{
    const zvVector4f& one = zvVector4f::getConstant<ZV_QUADREAL_0001>();
    out.m_translation.setXYZ_W(m.m_col3, one);

    zvMatrix3f q;
    q.m_col0.setXYZ_0(m.m_col0);
    q.m_col1.setXYZ_0(m.m_col1);
    q.m_col2.setXYZ_0(m.m_col2);

    // Polar iteration towards the nearest orthonormal matrix.
    const zvSimdReal half = zvSimdReal_Inv_2;
    for (int step = 0; step < 30; step++)
    {
        // Each step averages q with its inverse transpose, which drives every stretch factor
        // towards 1: 2 becomes (2 + 0.5) / 2 = 1.25, then 1.025. The step limit ends the loop when
        // the tolerance is not met.
        zvMatrix3f inv = q;
        inv.invert(zvSimdReal_Eps); // a singular part leaves the copy unchanged
        zvMatrix3f next;
        next.setTranspose(inv);
        next.add(q);
        next.mulScalar(half);
        const bool converged = next.isApproximatelyEqual(q, zvSimdReal_Eps);
        q = next;
        if (converged)
            break;
    }
    static_cast<zvMatrix3f&>(out.m_basis) = q;

    zvVector4f bx = q.m_col0, by = q.m_col1, bz = q.m_col2;
    bx.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
    by.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
    bz.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
    zvVector4f c;
    c.setCross(by, bz);
    // A negative triple product means a left-handed basis, which no quaternion can express.
    // Negating x moves the mirror into the scale: diag(-2, 1, 1) gives an identity rotation and
    // scale x = -2. m_basis keeps the mirrored form.
    out.m_flips = c.dot<3>(bx).isLessZero();
    if (out.m_flips)
        bx.setNeg<4>(bx);

    zvMatrix3f r;
    r.setColumns(bx, by, bz);
    out.m_rotation.setFromRotationNoCheck(r);
    out.m_rotation.normalize();

    zvTransformf t, tInv;
    t.set(out.m_rotation, out.m_translation);
    tInv.setInverse(t);
    zvMatrix4f tInv4;
    tInv4.set(tInv);
    out.m_scaleAndSkew.setMul(tInv4, m);

    const zvMatrix4f& s = out.m_scaleAndSkew;
    out.m_scale.set(s.m_col0.getComponent<0>(), s.m_col1.getComponent<1>(), s.m_col2.getComponent<2>(), 1.0f);
    zvVector4f d;
    d.setSub(out.m_scale, zvVector4f::getConstant<ZV_QUADREAL_1>());
    out.m_hasScale = !d.allEqualZero<4>(zvSimdReal(0.001f));

    zvVector4f inv;
    inv.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(out.m_scale);
    inv.setXYZ_W(inv, one);
    // Divides row i by scale i, so the diagonal becomes 1: with x scale 2, an element 1 in row 0
    // becomes 0.5.
    out.m_skew.m_col0.setMul(inv, s.m_col0);
    out.m_skew.m_col1.setMul(inv, s.m_col1);
    out.m_skew.m_col2.setMul(inv, s.m_col2);
    out.m_skew.m_col3.setMul(inv, s.m_col3);

    zvMatrix4f id;
    id.setIdentity();
    zvVector4f e0, e1, e2, e3;
    e0.setSub(out.m_skew.m_col0, id.m_col0);
    e1.setSub(out.m_skew.m_col1, id.m_col1);
    e2.setSub(out.m_skew.m_col2, id.m_col2);
    e3.setSub(out.m_skew.m_col3, id.m_col3);
    e0.setAbs(e0);
    e1.setAbs(e1);
    e2.setAbs(e2);
    e3.setAbs(e3);
    // Tested before the maxima, which can drop a NaN; a NaN therefore reports skew.
    const bool finite = e0.isOk<4>() && e1.isOk<4>() && e2.isOk<4>() && e3.isOk<4>();
    e0.setMax(e0, e1);
    e2.setMax(e2, e3);
    e0.setMax(e0, e2);
    out.m_hasSkew = !(finite && e0.allEqualZero<4>(zvSimdReal(0.001f)));
}

void zvMatrix4Util::decompose(const zvFloat32* p, Decomposition& out)
{
    zvMatrix4f m;
    m.set4x4ColumnMajor(p);
    decompose(m, out);
}
