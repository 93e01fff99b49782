/*
 * Solves constraints against where the bodies will be at the end of the sub-step, so that position
 * error is corrected along with velocity. The entry functions at the end check the result pointer,
 * predict both transforms from the current velocities and pass them to a core, or in the spring's
 * case solve in place. A core forms a position error, builds rows and a 3 x 3 mass matrix in the
 * predicted pose, solves for an impulse, limits it and changes the accumulators' velocities. The
 * impulse is added to the caller's temps. Prediction must precede the velocity changes, as it
 * reads the same accumulators.
 */
#include <Physics/ConstraintSolver/Solve/zvpStabilizedSolvers.h>

#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverFunction.h>
#include <Physics/ConstraintSolver/Solve/zvpStabilizedSolverUtil.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstdint>

namespace
{
    /// Squared lengths not above this fall back to the x axis (zvSimdReal_Eps squared, 2^-46).
    constexpr zvReal MIN_LENGTH_SQRD = 1.4210855e-14f;
    /// Upper clamp of the conditioning factor, 2^64.
    constexpr zvReal MAX_CONDITIONING = 1.8446726e19f;

    // Result lane i comes from the source lane named by argument i; _MM_SHUFFLE lists the highest
    // lane first, hence the reversed order. permuted<1, 0, 0, 3> of (x, y, z, w) is (y, x, x, w).
    template <int X, int Y, int Z, int W> ZV_FORCE_INLINE zvVector4f permuted(const zvVector4f& v)
    {
        return zvVector4f(_mm_shuffle_ps(v.m_quad, v.m_quad, _MM_SHUFFLE(W, Z, Y, X)));
    }

    ZV_FORCE_INLINE zvVector4f vectorOf(zvSimdReal x, zvSimdReal y, zvSimdReal z)
    {
        zvVector4f v;
        v.set(x, y, z, zvSimdReal_0);
        return v;
    }

    void checkSolverContext(const zvpVelocityAccumulator& a, const zvpVelocityAccumulator& b)
    {
        ZV_ASSERT(0x3A51C601,
                  a.m_context == zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_SOLVER &&
                      b.m_context == zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_SOLVER,
                  "m_context == ACCUMULATOR_CONTEXT_SOLVER");
    }

    // Tests the two low address bits, that is, 4-byte alignment. A null pointer passes, yet the
    // solvers write through it: callers supply three elements, or one for the stiff spring.
    void checkTemps(const zvpSolverElemTemp* temps)
    {
        ZV_ASSERT(0x3A51C602, (reinterpret_cast<std::uintptr_t>(temps) & 3) == 0,
                  "pointer must be aligned to native size of zvFloat32.");
    }

    void checkNormalized(const zvQuaternionf& q)
    {
        ZV_ASSERT(0x3A51C603, q.isNormalized(1e-3f), "zvQuaternionf not normalized/invalid!");
    }

    // Adds to what is there, so the elements hold a running sum until their owner clears them.
    void addToTemps(const zvVector4f& impulse, zvpSolverElemTemp* temps)
    {
        temps[0].m_impulseApplied += impulse.getComponent<0>();
        temps[1].m_impulseApplied += impulse.getComponent<1>();
        temps[2].m_impulseApplied += impulse.getComponent<2>();
    }

    /// x' = x + h lin, o' = normalize(conj(p) (h/2 ang, 1)).
    void predictOne(zvSimdReal h, const zvVector4f& lin, const zvVector4f& ang, const zvpVelocityAccumulator& body,
                    zvpPredictedTransform& out)
    {
        out.m_centerOfMass.setAddMul(body.m_centerOfMassInWorld, lin, h);
        zvVector4f half;
        // Half the rotation vector with w = 1 is the small-angle form of a rotation quaternion: a
        // rate of 2 rad/s over 0.01 s gives 0.01 in its vector part, for a turn of 0.02 rad.
        half.setMul(ang, h * zvSimdReal_Inv_2);
        zvQuaternionf step;
        step.m_vec.setXYZ_W(half, zvSimdReal_1);
        zvQuaternionf orientation;
        // The accumulator holds the world-to-principal rotation, and the prediction needs the
        // opposite direction.
        orientation.setInverse(body.m_orientation);
        // The step goes on the right because angular velocity is given in the principal frame; on
        // the left it would be read as a world-space rate.
        out.m_orientation.setMul(orientation, step);
        // The step quaternion is longer than 1 as soon as the body spins, so the product has to be
        // brought back to unit length.
        out.m_orientation.normalize();
    }

    /// With the sums alone (f s, f q) or blended (v + (f - 1) s, w + (f - 1) q).
    template <bool FROM_SUMS>
    void predictPair(const zvpSolverInfo& info, const zvpVelocityAccumulator& bodyA,
                     const zvpVelocityAccumulator& bodyB, zvpPredictedTransform& outA, zvpPredictedTransform& outB)
    {
        checkSolverContext(bodyA, bodyB);
        const zvVector4f& f = info.m_invIntegrateVelocityFactor;
        zvVector4f fMinus1;
        // The factor is damping / tau: 1 / 0.6 gives 1.667 and leaves 0.667 as the weight of the
        // summed velocities.
        fMinus1.setSub(f, zvSimdReal_1);
        const zvSimdReal h(info.m_deltaTime);
        const zvpVelocityAccumulator* bodies[2] = {&bodyA, &bodyB};
        zvpPredictedTransform* outs[2] = {&outA, &outB};
        for (int i = 0; i < 2; i++)
        {
            const zvpVelocityAccumulator& b = *bodies[i];
            zvVector4f lin, ang;
            if constexpr (FROM_SUMS)
            {
                lin.setMul(f, b.m_sumLinearVel);
                ang.setMul(f, b.m_sumAngularVel);
            }
            else
            {
                // When the current and the summed velocity are equal, this yields f times that
                // velocity, the same as the sums-only branch; the two differ only by the part not
                // yet in the sum.
                lin.setAddMul(b.m_linearVel, fMinus1, b.m_sumLinearVel);
                ang.setAddMul(b.m_angularVel, fMinus1, b.m_sumAngularVel);
            }
            predictOne(h, lin, ang, b, *outs[i]);
        }
    }

    /// Columns of rows: R(pred)^-1 (arm x axis_i).
    void leverRows(const zvQuaternionf& predicted, const zvVector4f& worldArm, const zvMatrix3f& axes, zvMatrix3f& rows)
    {
        for (int i = 0; i < 3; i++)
        {
            zvVector4f c;
            // Both bodies' rows get the same sign. That leaves the mass matrix unchanged, since
            // each product there takes two rows of one body, but the impulse must then act on B
            // with the opposite sign. An arm of (1, 0, 0) and the y axis give (0, 0, 1).
            c.setCross(worldArm, axes.getColumn(i));
            // Rotated back into the principal frame, where the inverse inertia is diagonal and can
            // be multiplied lane by lane.
            rows.getColumn(i).setRotatedInverseDirQuaternion(predicted, c);
        }
    }

    /// K_ij = sum(a_i a_j wA) + sum(b_i b_j wB) + diag on i == j, with wA and wB already scaled.
    void rowMassMatrix(const zvMatrix3f& rowsA, const zvVector4f& weightA, const zvMatrix3f& rowsB,
                       const zvVector4f& weightB, zvSimdReal diag, zvMatrix3f& out)
    {
        for (int j = 0; j < 3; j++)
        {
            // Weighting one factor of each product is enough, as the weights are diagonal; the
            // result stays symmetric. Take A with inverse mass 1, inverse inertia 2 on each axis
            // and arm (1, 0, 0), and B fixed: the rows are 0, (0, 0, 1) and (0, -1, 0), so K is
            // diag(1, 3, 3).
            zvVector4f wa, wb;
            wa.setMul(rowsA.getColumn(j), weightA);
            wb.setMul(rowsB.getColumn(j), weightB);
            zvSimdReal k[3];
            for (int i = 0; i < 3; i++)
                k[i] = rowsA.getColumn(i).dot<3>(wa) + rowsB.getColumn(i).dot<3>(wb);
            out.getColumn(j) = vectorOf(k[0], k[1], k[2]);
            out.getColumn(j).addMul(zvMatrix3f::getIdentity().getColumn(j), diag);
        }
    }

    /// d (dK)^-1 e by the adjugate, with d = 1 / K_xx clamped into [1, 2^64]; zero when dK is singular.
    zvVector4f solveConditioned(const zvMatrix3f& k, const zvVector4f& e)
    {
        // Heavy bodies make K small and its determinant far smaller, so K is scaled up before
        // inversion. K_xx = 0.01 gives d = 100; K_xx = 4 would give 0.25 and is held at 1, so the
        // matrix is not scaled down.
        zvSimdReal d = k.getElement<0, 0>().reciprocal();
        d.setClamped(d, zvSimdReal_1, zvSimdReal(MAX_CONDITIONING));
        zvVector4f cx, cy, cz;
        cx.setMul(k.getColumn<0>(), d);
        cy.setMul(k.getColumn<1>(), d);
        cz.setMul(k.getColumn<2>(), d);
        zvVector4f r0, r1, r2;
        // The cross products of the columns are the rows of the adjugate, so their dot products
        // with e, divided by the determinant, give the solution.
        r0.setCross(cy, cz);
        r1.setCross(cz, cx);
        r2.setCross(cx, cy);
        const zvSimdReal det = cx.dot<3>(r0);
        zvVector4f ax, ay, az;
        ax.setAbs(cx);
        ay.setAbs(cy);
        az.setAbs(cz);
        // The bound grows with the product of the absolute column sums, which the determinant
        // cannot exceed, so the test measures how dependent the columns are and not how large they
        // are.
        const zvSimdReal bound =
            zvSimdReal(ZV_REAL_EPSILON) * ax.horizontalAdd<3>() * ay.horizontalAdd<3>() * az.horizontalAdd<3>();
        zvSimdReal absDet;
        absDet.setAbs(det);
        zvVector4f out;
        if (!absDet.isGreater(bound))
        {
            // No impulse is given when the matrix cannot be inverted, as with two fixed bodies,
            // where bound and determinant are both zero.
            out.setZero();
            return out;
        }
        out = vectorOf(r0.dot<3>(e), r1.dot<3>(e), r2.dot<3>(e));
        // Inverting dK leaves a factor 1/d, which the multiplication by d removes; the caller gets
        // the plain K^-1 e.
        out.mul(det.reciprocal() * d);
        return out;
    }

    /// v scaled down to length maxLen when longer; |v| from the refined reciprocal square root.
    zvVector4f clampedLength(const zvVector4f& v, zvSimdReal maxLen)
    {
        const zvSimdReal lenSqrd = v.lengthSquared<3>();
        const zvSimdReal inv = lenSqrd.sqrtInverse();
        zvVector4f out = v;
        // Scales the vector as a whole, so its direction is kept: (3, 4, 0) with a limit of 2 has
        // length 5, is multiplied by 0.4 and becomes (1.2, 1.6, 0).
        if ((lenSqrd * inv).isGreater(maxLen))
            out.mul(maxLen * inv);
        return out;
    }

    /// Rows of the angular lock for the relative rotation r between the frames fA and fB:
    /// JA_i = -1/2 R(fA) (r.w e_i + r.xyz x e_i), JB_i = 1/2 R(fB) (r.w e_i - r.xyz x e_i).
    void angularRows(const zvQuaternionf& r, const zvQuaternionf& frameA, const zvQuaternionf& frameB,
                     zvMatrix3f& rowsA, zvMatrix3f& rowsB)
    {
        zvMatrix3f cross;
        // Column i of this matrix is r.xyz x e_i, the term that is added for A and subtracted for
        // B.
        cross.setCrossSkewSymmetric(r.m_vec);
        zvMatrix3f scaledIdentity;
        scaledIdentity.setIdentity();
        scaledIdentity.mulScalar(r.getRealPart());
        for (int i = 0; i < 3; i++)
        {
            zvVector4f a, b;
            a.setAdd(scaledIdentity.getColumn(i), cross.getColumn(i));
            b.setSub(scaledIdentity.getColumn(i), cross.getColumn(i));
            // The half comes from the quaternion rate: a spin w changes the vector part of a small
            // rotation by w/2. The opposite signs for A and B are stored in the rows here, so
            // applyAngularRows adds for both bodies.
            a.mul(-zvSimdReal_Inv_2);
            b.mul(zvSimdReal_Inv_2);
            rowsA.getColumn(i).setRotatedDirQuaternion(frameA, a);
            rowsB.getColumn(i).setRotatedDirQuaternion(frameB, b);
        }
    }

    /// Both angular velocities gain m (J^T L); the signs are in the rows.
    void applyAngularRows(const zvMatrix3f& rowsA, const zvMatrix3f& rowsB, const zvVector4f& impulse,
                          zvpVelocityAccumulator& a, zvpVelocityAccumulator& b)
    {
        zvVector4f dA, dB;
        // The rows are stored as columns, so this matrix product is J^T times the impulse: the sum
        // of the rows weighted by its components.
        dA.setRotatedDir(rowsA, impulse);
        dB.setRotatedDir(rowsB, impulse);
        a.m_angularVel.addMul(a.m_invMasses, dA);
        b.m_angularVel.addMul(b.m_invMasses, dB);
    }

    // Reads one element of each off-diagonal pair, which is enough because the matrix is
    // symmetric. The order xy, yz, zx is the one that symmetricMul and the inversion expect.
    void toSymmetric(const zvMatrix3f& k, zvVector4f& diag, zvVector4f& offDiag)
    {
        diag = vectorOf(k.getElement<0, 0>(), k.getElement<1, 1>(), k.getElement<2, 2>());
        offDiag = vectorOf(k.getElement<0, 1>(), k.getElement<1, 2>(), k.getElement<2, 0>());
    }

    /// Symmetric matrix times v.
    zvVector4f symmetricMul(const zvVector4f& diag, const zvVector4f& offDiag, const zvVector4f& v)
    {
        // Row k: diag_k v_k + (xy, xy, zx) (v.y, v.x, v.x) + (zx, yz, yz) (v.z, v.z, v.y).
        zvVector4f out;
        // With diag (2, 3, 4), xy = 1, the other off-diagonals 0 and v = (1, 1, 1) the result is
        // (3, 4, 4). The w lane holds no usable value, as the schema matrices keep unrelated
        // scalars there.
        out.setMul(diag, v);
        out.addMul(permuted<0, 0, 2, 3>(offDiag), permuted<1, 0, 0, 3>(v));
        out.addMul(permuted<2, 1, 1, 3>(offDiag), permuted<2, 2, 1, 3>(v));
        return out;
    }

    /// Initial impulse K^-1 e, then four Jacobi passes each clamped to [-bound, +bound] (minimum first).
    zvVector4f boundedImpulse(const zvVector4f& diag, const zvVector4f& offDiag, const zvVector4f& error,
                              const zvVector4f& bound)
    {
        zvVector4f impulse;
        // The unbounded solution is the starting point, or zero for a singular matrix. If it lies
        // within the bounds, the passes below leave it as it is apart from rounding.
        zvpSolveSymmetricMatrix3(diag, offDiag, error, impulse);
        zvVector4f invDiag;
        invDiag.setReciprocal(diag);
        zvVector4f negBound;
        negBound.setNeg<4>(bound);
        zvVector4f noDiag;
        noDiag.setZero();
        for (int pass = 0; pass < 4; pass++)
        {
            zvVector4f l;
            // With a zero diagonal the product holds only the coupling to the other two axes,
            // taken from the previous pass. Thus when one axis hits its bound, the others take up
            // the load. For K = ((2, 1), (1, 2)), error (3, 3) and bounds (0.5, 10), the start (1,
            // 1) becomes (0.5, 1) and then (0.5, 1.25), where it stays.
            l.setSub(error, symmetricMul(noDiag, offDiag, impulse));
            l.mul(invDiag);
            l.setMin(l, bound);
            impulse.setMax(l, negBound);
        }
        // The w lane went through the reciprocal of a zero diagonal entry, so it is cleared before
        // the impulse reaches the bodies.
        impulse.zeroComponent3();
        return impulse;
    }

    /// Predicted pivot of B minus that of A; the world arms come out scaled by the lever lengths in w.
    zvVector4f pivotGap(const zvpPredictedTransform& predA, const zvpPredictedTransform& predB,
                        const zvVector4f& leverA, const zvVector4f& leverB, zvVector4f& armA, zvVector4f& armB)
    {
        armA.setRotatedDirQuaternion(predA.m_orientation, leverA);
        armB.setRotatedDirQuaternion(predB.m_orientation, leverB);
        // The levers are unit directions with the length in w, so the world arms reach full length
        // only here. The centres of mass below need that.
        armA.mul(leverA.getW());
        armB.mul(leverB.getW());
        zvVector4f gap;
        gap.setAdd(predB.m_centerOfMass, armB);
        gap.sub(predA.m_centerOfMass);
        gap.sub(armA);
        return gap;
    }

    zvVector4f unitOrX(const zvVector4f& v, zvSimdReal lenSqrd)
    {
        // Near zero length the normalisation would divide by almost nothing. The x axis still
        // gives callers a unit direction for their strength limits.
        if (!lenSqrd.isGreater(zvSimdReal(MIN_LENGTH_SQRD)))
            return zvVector4f::getConstant<ZV_QUADREAL_1000>();
        zvVector4f n;
        n.setMul(v, lenSqrd.sqrtInverse());
        return n;
    }
} // namespace

void zvpPredictBodyTransforms(const zvpSolverInfo& info, const zvpVelocityAccumulator& bodyA,
                              const zvpVelocityAccumulator& bodyB, zvpPredictedTransform& outA,
                              zvpPredictedTransform& outB)
{
    predictPair<false>(info, bodyA, bodyB, outA, outB);
}

void zvpPredictBodyTransformsFromSums(const zvpSolverInfo& info, const zvpVelocityAccumulator& bodyA,
                                      const zvpVelocityAccumulator& bodyB, zvpPredictedTransform& outA,
                                      zvpPredictedTransform& outB)
{
    predictPair<true>(info, bodyA, bodyB, outA, outB);
}

void zvpInvertSymmetricMatrix3(const zvVector4f& diag, const zvVector4f& offDiag, zvVector4f& invDiagOut,
                               zvVector4f& invOffDiagOut)
{
    zvVector4f ad, ao;
    ad.setAbs(diag);
    ao.setAbs(offDiag);
    zvVector4f m;
    m.setMax(ad, ao);
    // Scaling by the largest absolute element brings the entries into [-1, 1], so that one fixed
    // determinant threshold suits light and heavy bodies alike.
    const zvSimdReal largest = m.horizontalMax<3>();
    // An all-zero matrix keeps scale 1 to avoid 1/0; its determinant is then zero and the singular
    // branch below handles it.
    const zvSimdReal scale = largest.isEqualZero() ? zvSimdReal_1 : largest.reciprocal();
    zvVector4f a, o;
    a.setMul(diag, scale);
    o.setMul(offDiag, scale);

    // (xx, yy, zz) = (yy zz - yz^2, xx zz - zx^2, xx yy - xy^2)
    zvVector4f cd;
    cd.setMul(permuted<1, 0, 0, 3>(a), permuted<2, 2, 1, 3>(a));
    cd.subMul(permuted<1, 2, 0, 3>(o), permuted<1, 2, 0, 3>(o));
    // (xy, yz, zx) = (yz zx - xy zz, xy zx - xx yz, xy yz - yy zx)
    zvVector4f co;
    co.setMul(permuted<1, 0, 0, 3>(o), permuted<2, 2, 1, 3>(o));
    co.subMul(o, permuted<2, 0, 1, 3>(a));
    // Expansion along the first row, reusing the cofactors just computed.
    const zvSimdReal det = a.getX() * cd.getX() + o.getX() * co.getX() + o.getZ() * co.getZ();
    zvSimdReal absDet;
    absDet.setAbs(det);
    // The threshold applies to the scaled matrix, so very uneven entries also count as singular:
    // diag (1, 1e-4, 1e-4) has determinant 1e-8 and gives a zero inverse.
    if (!absDet.isGreater(zvSimdReal(ZV_REAL_EPSILON)))
    {
        invDiagOut.setZero();
        invOffDiagOut.setZero();
        return;
    }
    // The inverse of the scaled matrix is too small by the factor scale, which is multiplied back
    // in. For diag (4, 2, 2): scale 0.25, cofactors (0.25, 0.5, 0.5), determinant 0.25, f = 1, and
    // the inverse is (0.25, 0.5, 0.5).
    const zvSimdReal f = det.reciprocal() * scale;
    invDiagOut.setMul(cd, f);
    invOffDiagOut.setMul(co, f);
}

void zvpSolveSymmetricMatrix3(const zvVector4f& diag, const zvVector4f& offDiag, const zvVector4f& rhs, zvVector4f& out)
{
    zvVector4f invDiag, invOffDiag;
    zvpInvertSymmetricMatrix3(diag, offDiag, invDiag, invOffDiag);
    // A singular matrix arrives here as a zero inverse, so out is zero in x, y and z and callers
    // need no test of their own.
    out = symmetricMul(invDiag, invOffDiag, rhs);
}

void zvpComputeBallSocketMassMatrix(const zvMatrix3f& axes, zvSimdReal effLeverA, zvSimdReal effLeverB,
                                    const zvpPredictedTransform& predA, const zvpPredictedTransform& predB,
                                    const zvVector4f& armA, const zvVector4f& armB, const zvpVelocityAccumulator& bodyA,
                                    const zvpVelocityAccumulator& bodyB, zvMatrix3f& massOut, zvMatrix3f& rowsA,
                                    zvMatrix3f& rowsB)
{
    zvVector4f dirA, dirB;
    // These stay unit directions; the lengths enter through the weights below.
    dirA.setRotatedDirQuaternion(predA.m_orientation, armA);
    dirB.setRotatedDirQuaternion(predB.m_orientation, armB);
    leverRows(predA.m_orientation, dirA, axes, rowsA);
    leverRows(predB.m_orientation, dirB, axes, rowsB);
    zvVector4f weightA, weightB;
    // One factor is the real lever length, which turns spin into pivot velocity. The other is the
    // effective lever, by which the angular impulse is multiplied when applied. The two places
    // must use the same effective lever, or the impulse no longer removes the error it was solved
    // for.
    weightA.setMul(bodyA.m_invMasses, armA.getW() * effLeverA);
    weightB.setMul(bodyB.m_invMasses, armB.getW() * effLeverB);
    rowMassMatrix(rowsA, weightA, rowsB, weightB, bodyA.m_invMasses.getW() + bodyB.m_invMasses.getW(), massOut);
}

void zvpSolveStableBallSocketCore(const zvMatrix3f& axes, zvSimdReal effLeverA, zvSimdReal effLeverB,
                                  const zvpPredictedTransform& predA, const zvpPredictedTransform& predB,
                                  const zvVector4f& armA, const zvVector4f& armB, const zvVector4f& error,
                                  zvSimdReal maxLinearImpulse, zvSimdReal maxAngularImpulse,
                                  zvpVelocityAccumulator& bodyA, zvpVelocityAccumulator& bodyB,
                                  zvpSolverElemTemp* temps)
{
    zvMatrix3f k, rowsA, rowsB;
    zvpComputeBallSocketMassMatrix(axes, effLeverA, effLeverB, predA, predB, armA, armB, bodyA, bodyB, k, rowsA, rowsB);
    const zvVector4f impulse = solveConditioned(k, error);
    // Both parts come from the one solved impulse but have their own limits, so a tight angular
    // limit can cut the turning effect while the pull on the centres of mass stays whole.
    const zvVector4f linear = clampedLength(impulse, maxLinearImpulse);
    const zvVector4f angular = clampedLength(impulse, maxAngularImpulse);

    zvVector4f dA, dB;
    dA.setRotatedDir(rowsA, angular);
    dB.setRotatedDir(rowsB, angular);
    // Turns the impulse at the pivot into an angular impulse. The limit was applied before this,
    // so maxAngularImpulse is compared with the pivot impulse, not with a torque.
    dA.mul(effLeverA);
    dB.mul(effLeverB);
    zvpApplyBodyImpulses(linear, dA, dB, bodyA, bodyB);
    // Records the impulse before clamping, so the temps show what the solve asked for even when
    // the bodies received less.
    addToTemps(impulse, temps);
}

void zvpSolveStableAngularCore(zvSimdReal errorFactor, zvSimdReal maxImpulse, const zvQuaternionf& frameA,
                               const zvQuaternionf& frameB, const zvQuaternionf& predictedA,
                               const zvQuaternionf& predictedB, zvpVelocityAccumulator& bodyA,
                               zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps)
{
    checkNormalized(frameA);
    checkNormalized(frameB);
    ZV_ASSERT(0x3A51C604, maxImpulse.isGreaterEqualZero(), "maxLen >= zvSimdFloat32_0");
    zvQuaternionf a, b, r;
    a.setMul(predictedA, frameA);
    b.setMul(predictedB, frameB);
    // The rotation of frame B as seen from frame A; it is the identity when the lock holds.
    r.setInverseMul(a, b);
    zvVector4f error;
    // For a small angle the vector part is half the angle along its axis. A twist of 0.2 rad about
    // x gives about 0.1, and a factor of 10 an error of about -1. With unit inverse inertias the
    // bodies then turn against each other at about 2 rad/s, the factor times the angle. Negating r
    // negates error and rows together, so the velocity changes do not depend on the quaternion's
    // sign.
    error.setMul(r.m_vec, -errorFactor);

    zvMatrix3f rowsA, rowsB, k;
    angularRows(r, frameA, frameB, rowsA, rowsB);
    // Without a linear part the diagonal term is zero, so K is singular when neither body can
    // rotate, and the impulse comes out as zero.
    rowMassMatrix(rowsA, bodyA.m_invMasses, rowsB, bodyB.m_invMasses, zvSimdReal_0, k);
    // Here the clamped impulse is both applied and recorded, unlike in the ball-and-socket core.
    const zvVector4f impulse = clampedLength(solveConditioned(k, error), maxImpulse);
    applyAngularRows(rowsA, rowsB, impulse, bodyA, bodyB);
    addToTemps(impulse, temps);
}

void zvpComputePointMassMatrix(const zvQuaternionf& predictedA, const zvQuaternionf& predictedB,
                               const zvVector4f& worldArmA, const zvVector4f& worldArmB, const zvVector4f& invMassesA,
                               const zvVector4f& invMassesB, zvVector4f& diagOut, zvVector4f& offDiagOut,
                               zvMatrix3f& rowsA, zvMatrix3f& rowsB)
{
    checkNormalized(predictedA);
    checkNormalized(predictedB);
    // The identity axes make the three rows the world x, y and z directions, so the matrix and the
    // impulse solved from it are in world space.
    leverRows(predictedA, worldArmA, zvMatrix3f::getIdentity(), rowsA);
    leverRows(predictedB, worldArmB, zvMatrix3f::getIdentity(), rowsB);
    zvMatrix3f k;
    rowMassMatrix(rowsA, invMassesA, rowsB, invMassesB, invMassesA.getW() + invMassesB.getW(), k);
    toSymmetric(k, diagOut, offDiagOut);
}

void zvpComputeDeformableLimits(const zvVector4f& yieldDiag, const zvVector4f& yieldOffDiag,
                                const zvVector4f& ultimateDiag, const zvVector4f& ultimateOffDiag,
                                const zvVector4f& dir, zvSimdReal blend, zvVector4fComparison yielded, zvVector4f& out)
{
    zvVector4f y, u;
    y.setAbs(symmetricMul(yieldDiag, yieldOffDiag, dir));
    u.setAbs(symmetricMul(ultimateDiag, ultimateOffDiag, dir));
    zvVector4f blended;
    // The callers keep the blend at zero or above but set no upper limit. With y = 1 and u = 3 on
    // one axis a blend of 0.25 gives a bound of 1.5; without yielding the bound stays 1.
    blended.setInterpolate(y, u, blend);
    out.setSelect(yielded, blended, y);
}

void zvpSolveDeformableLinearCore(const zvpPredictedTransform& predA, const zvpPredictedTransform& predB,
                                  const zvpDeformableLinSchema& schema, zvpVelocityAccumulator& bodyA,
                                  zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps)
{
    zvVector4f armA, armB;
    // The xyz of this lever is used at full length as it stands, unlike the ball-and-socket lever,
    // whose length is in w.
    armA.setRotatedDirQuaternion(predA.m_orientation, schema.m_leverA);
    armB.setRotatedDirQuaternion(predB.m_orientation, schema.m_leverB);
    zvVector4f diag, offDiag;
    zvMatrix3f rowsA, rowsB;
    zvpComputePointMassMatrix(predA.m_orientation, predB.m_orientation, armA, armB, bodyA.m_invMasses,
                              bodyB.m_invMasses, diag, offDiag, rowsA, rowsB);

    zvVector4f pivotA, d;
    pivotA.setAdd(predA.m_centerOfMass, armA);
    d.setAdd(predB.m_centerOfMass, armB);
    // Points from the pivot of A to that of B, so a positive impulse moves A towards B.
    d.sub(pivotA);
    const zvSimdReal lenSqrd = d.lengthSquared<3>();
    const zvSimdReal len = lenSqrd.sqrt();
    const zvVector4f dir = unitOrX(d, lenSqrd);

    const zvSimdReal divisor = schema.m_offsetB.getW();
    zvSimdReal blend;
    // A straight ramp over the pivot distance, made of two scalars kept in w lanes. Divisor 0.2
    // and subtrahend 0.5 describe a ramp that starts at 0.1 and reaches 1 at 0.3: a distance of
    // 0.15 gives 0.75 - 0.5 = 0.25. Below the start the result would be negative and is held at
    // zero.
    blend.setDiv(len, divisor);
    blend.setMax(blend - schema.m_ultimateStrengthDiag.getW(), zvSimdReal_0);
    zvVector4f bound;
    zvpComputeDeformableLimits(schema.m_yieldStrengthDiag, schema.m_yieldStrengthOffDiag, schema.m_ultimateStrengthDiag,
                               schema.m_ultimateStrengthOffDiag, dir, blend,
                               (len - schema.m_offsetA.getW()).greaterZero(), bound);

    zvVector4f offA, offB, error;
    offA.setRotatedDirQuaternion(predA.m_orientation, schema.m_offsetA);
    offB.setRotatedDirQuaternion(predB.m_orientation, schema.m_offsetB);
    // The rest offset is split between the bodies, and each share turns with its own body. The
    // error is zero when the gap equals the sum of the two rotated shares, not when the pivots
    // meet.
    error.setSub(d, offA);
    error.sub(offB);
    error.mul(schema.m_ultimateStrengthOffDiag.getW());

    // The bound holds for each world axis on its own, so clamping can change the direction of the
    // impulse, not just its length.
    const zvVector4f impulse = boundedImpulse(diag, offDiag, error, bound);
    zvVector4f dA, dB;
    dA.setRotatedDir(rowsA, impulse);
    dB.setRotatedDir(rowsB, impulse);
    dA.mul(schema.m_leverA.getW());
    dB.mul(schema.m_leverB.getW());
    zvpApplyBodyImpulses(impulse, dA, dB, bodyA, bodyB);
    addToTemps(impulse, temps);
}

void zvpSolveDeformableAngularCore(const zvpPredictedTransform& predA, const zvpPredictedTransform& predB,
                                   const zvpDeformableAngSchema& schema, zvpVelocityAccumulator& bodyA,
                                   zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps)
{
    const zvQuaternionf frameA(schema.m_fA), frameB(schema.m_fB);
    const zvQuaternionf restA(schema.m_offsetA), restB(schema.m_offsetB);
    zvQuaternionf a, b, r;
    a.setMul(predA.m_orientation, frameA);
    b.setMul(predB.m_orientation, frameB);
    r.setInverseMul(a, b);

    // For a relative rotation by an angle t this is sin^2(t/2); ramp and yield test both work on
    // it, so no angle has to be computed.
    const zvSimdReal s = r.m_vec.lengthSquared<3>();
    const zvVector4f dir = unitOrX(r.m_vec, s);
    // (1 - cos t) / 2 equals sin^2(t/2), so a cosine in this w lane becomes a value on the same
    // scale as s.
    const zvSimdReal divisor = (zvSimdReal_1 - schema.m_ultimateStrengthOffDiag.getW()) * zvSimdReal_Inv_2;
    zvSimdReal blend;
    blend.setDiv(s, divisor);
    blend.setMax(blend - schema.m_yieldStrengthDiag.getW(), zvSimdReal_0);
    // 1 - 2s is the cosine of the angle, and a smaller cosine means a larger angle. At 60 degrees
    // s is 0.25 and the left side 0.5, so a stored 0.707 (45 degrees) counts as yielded.
    const zvVector4fComparison yielded = (zvSimdReal_1 - zvSimdReal_2 * s) < schema.m_ultimateStrengthDiag.getW();
    zvSimdReal::assertCompareMask(yielded, 0x3A51C605);
    zvVector4f bound;
    zvpComputeDeformableLimits(schema.m_yieldStrengthDiag, schema.m_yieldStrengthOffDiag, schema.m_ultimateStrengthDiag,
                               schema.m_ultimateStrengthOffDiag, dir, blend, yielded, bound);

    zvQuaternionf corrected, t;
    // Takes the rest orientation out of r: the result is the identity when the frames stand in
    // their rest pose, and the error below is then zero. The strength limits above use the
    // uncorrected rotation.
    t.setInverseMul(restA, r);
    corrected.setMul(t, restB);
    zvVector4f error;
    error.setMul(corrected.m_vec, -schema.m_yieldStrengthOffDiag.getW());

    zvQuaternionf composedA, composedB;
    // The corrected rotation is the one between these composed frames, so the rows have to be
    // built from them; the plain frames would give the rate of a different rotation.
    composedA.setMul(frameA, restA);
    composedB.setMul(frameB, restB);
    checkNormalized(composedA);
    checkNormalized(composedB);
    zvMatrix3f rowsA, rowsB, k;
    angularRows(corrected, composedA, composedB, rowsA, rowsB);
    rowMassMatrix(rowsA, bodyA.m_invMasses, rowsB, bodyB.m_invMasses, zvSimdReal_0, k);
    zvVector4f diag, offDiag;
    toSymmetric(k, diag, offDiag);

    const zvVector4f impulse = boundedImpulse(diag, offDiag, error, bound);
    applyAngularRows(rowsA, rowsB, impulse, bodyA, bodyB);
    addToTemps(impulse, temps);
}

void zvpSolveStableBallSocket(const zvpSolverInfo& info, const zvSolverStepTemp&,
                              const zvpStableBallSocketSchema& schema, zvpVelocityAccumulator& bodyA,
                              zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps)
{
    checkTemps(temps);
    zvpPredictedTransform predA, predB;
    zvpPredictBodyTransforms(info, bodyA, bodyB, predA, predB);
    zvVector4f armA, armB;
    zvVector4f error = pivotGap(predA, predB, schema.m_leverA, schema.m_leverB, armA, armB);
    // Turns the position gap into a velocity to be reached: a gap of 0.01 with a factor of 144
    // asks for 1.44 per unit of time.
    error.mul(zvSimdReal(schema.m_tauTimesInvDeltaTime));
    // Identity axes keep the impulse in world space, so the three temps receive its x, y and z
    // parts. The stabilization limit is passed as the bound for the angular part.
    zvpSolveStableBallSocketCore(zvMatrix3f::getIdentity(), zvSimdReal(schema.m_effectiveLeverLengthA),
                                 zvSimdReal(schema.m_effectiveLeverLengthB), predA, predB, schema.m_leverA,
                                 schema.m_leverB, error, zvSimdReal(schema.m_maxLinearImpulse),
                                 zvSimdReal(schema.m_stabilizationMaxLinearImpulse), bodyA, bodyB, temps);
}

void zvpSolveStableStiffSpring(const zvpSolverInfo& info, const zvSolverStepTemp&,
                               const zvpStableStiffSpringSchema& schema, zvpVelocityAccumulator& bodyA,
                               zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps)
{
    checkTemps(temps);
    zvpPredictedTransform predA, predB;
    zvpPredictBodyTransforms(info, bodyA, bodyB, predA, predB);
    zvVector4f armA, armB, d;
    // Negated, so the direction runs from the pivot of B to that of A and a positive impulse
    // pushes the bodies apart.
    d.setNeg<4>(pivotGap(predA, predB, schema.m_leverA, schema.m_leverB, armA, armB));
    const zvSimdReal lenSqrd = d.lengthSquared<3>();
    const bool coincident = lenSqrd.isLess(zvSimdReal(MIN_LENGTH_SQRD));
    zvVector4f dir;
    zvSimdReal len;
    if (coincident)
    {
        dir = zvVector4f::getConstant<ZV_QUADREAL_1000>();
        len = zvSimdReal_0;
    }
    else
    {
        const zvSimdReal inv = lenSqrd.sqrtInverse();
        dir.setMul(d, inv);
        len = lenSqrd * inv;
    }

    // Between the two lengths the target is the current length, so the gap is exactly zero and
    // bodies and temps stay untouched. With limits 1 and 1.2, a length of 1.5 gives a gap of -0.3
    // and pulls the pivots together, while 0.8 gives 0.2 and pushes them apart.
    zvSimdReal target = len;
    if (len.isGreater(zvSimdReal(schema.m_maxLength)))
        target = zvSimdReal(schema.m_maxLength);
    else if (len.isLess(zvSimdReal(schema.m_length)))
        target = zvSimdReal(schema.m_length);
    const zvSimdReal gap = target - len;
    if (gap.isEqualZero())
        return;

    zvVector4f cA, cB;
    cA.setCross(armA, dir);
    cB.setCross(armB, dir);
    zvVector4f k;
    k.setMul(cA, cA);
    k.mul(bodyA.m_invMasses);
    zvVector4f kB;
    kB.setMul(cB, cB);
    k.addMul(kB, bodyB.m_invMasses);
    zvSimdReal linear;
    // The floor keeps the reciprocal below finite when both inverse masses are zero.
    linear.setMax(bodyA.m_invMasses.getW() + bodyB.m_invMasses.getW(), zvSimdReal(MIN_LENGTH_SQRD));
    const zvSimdReal mass = k.horizontalAdd<3>() + linear;
    const zvSimdReal impulse = zvSimdReal(schema.m_tauTimesInvDeltaTime) * gap * mass.reciprocal();

    bodyA.m_linearVel.addMul(dir, impulse * bodyA.m_invMasses.getW());
    bodyB.m_linearVel.subMul(dir, impulse * bodyB.m_invMasses.getW());
    zvVector4f dA, dB;
    cA.mul(impulse);
    cB.mul(impulse);
    // Angular velocities are kept in the principal frames, so the world-space angular impulse is
    // rotated there before the inverse inertia scales it. B receives the opposite sign, as in the
    // linear part.
    dA.setRotatedInverseDirQuaternion(predA.m_orientation, cA);
    dB.setRotatedInverseDirQuaternion(predB.m_orientation, cB);
    bodyA.m_angularVel.addMul(bodyA.m_invMasses, dA);
    bodyB.m_angularVel.subMul(bodyB.m_invMasses, dB);
    temps[0].m_impulseApplied += impulse.getReal();
    zvpCheckUnitDirection(dir);
}

void zvpSolveStableAngular3d(const zvpSolverInfo& info, const zvSolverStepTemp&, const zvpStableAngularSchema3d& schema,
                             zvpVelocityAccumulator& bodyA, zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps)
{
    checkTemps(temps);
    zvpPredictedTransform predA, predB;
    zvpPredictBodyTransforms(info, bodyA, bodyB, predA, predB);
    // The two schema quaternions give the locked frames relative to the principal frames, and the
    // core asserts that they have unit length.
    zvpSolveStableAngularCore(zvSimdReal(schema.m_tauTimesInvDeltaTime), zvSimdReal(schema.m_maxAngularImpulse),
                              zvQuaternionf(schema.m_qA), zvQuaternionf(schema.m_qB), predA.m_orientation,
                              predB.m_orientation, bodyA, bodyB, temps);
}

void zvpSolveDeformableLinear(const zvpSolverInfo& info, const zvSolverStepTemp&, const zvpDeformableLinSchema& schema,
                              zvpVelocityAccumulator& bodyA, zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps)
{
    checkTemps(temps);
    zvpPredictedTransform predA, predB;
    // The blended velocities are used, so impulses that earlier constraints applied in this pass
    // already show in the predicted pose.
    zvpPredictBodyTransforms(info, bodyA, bodyB, predA, predB);
    zvpSolveDeformableLinearCore(predA, predB, schema, bodyA, bodyB, temps);
}

void zvpSolveDeformableAngular(const zvpSolverInfo& info, const zvSolverStepTemp&, const zvpDeformableAngSchema& schema,
                               zvpVelocityAccumulator& bodyA, zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps)
{
    checkTemps(temps);
    zvpPredictedTransform predA, predB;
    zvpPredictBodyTransforms(info, bodyA, bodyB, predA, predB);
    zvpSolveDeformableAngularCore(predA, predB, schema, bodyA, bodyB, temps);
}
