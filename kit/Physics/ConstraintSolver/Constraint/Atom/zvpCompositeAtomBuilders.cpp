/*
 * Writes the solver schemas for stiff springs, pulleys, deformable linear and angular constraints,
 * rack-and-pinion or screw pairs, and cog wheels. A builder fills the schema at the
 * out.m_jacobianSchemas cursor, tags its type and steps the cursor past it; the pulley builder
 * hands this work to its geometry overload. The two gear builders also keep angles and revolution
 * counts in the constraint runtime, so that an angle that wraps at pi becomes a continuous turn
 * whose error goes to writeGearRow. On degenerate geometry they warn and return before changing
 * the runtime or the cursor, so that step gets no row.
 */
#include <Physics/ConstraintSolver/Constraint/Atom/zvpCompositeAtomBuilders.h>

#include <Physics/Constraint/Atom/zvpConstraintAtom.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/System/Error/zvError.h>

#include <cmath>
#include <cstdint>

namespace
{
    constexpr zvReal s_pi = 3.14159265f;
    constexpr zvReal s_twoPi = 6.28318531f;
    /// Stored for an initial angle offset that came out as 0, which means "not initialised".
    constexpr zvReal s_nonZeroOffset = 1.1920929e-8f;

    /// v in the body's principal frame with its length in w.
    zvVector4f principalLever(const zvpVelocityAccumulator& body, const zvVector4f& pivot)
    {
        zvVector4f r, l;
        r.setSub(pivot, body.m_centerOfMassInWorld);
        zvpToPrincipal(body, r, l);
        // Set after the rotation has filled l; length<3> reads only x, y and z, so the old w has
        // no influence.
        l.setW(l.length<3>());
        return l;
    }

    /// m_B / (m_A + m_B); an even split when the sum is below zvSimdReal_Eps squared.
    zvSimdReal shareOfA(const zvpConstraintQueryIn& in)
    {
        // The body with the larger inverse mass takes the smaller share: with inverse masses 1 for
        // A and 3 for B, A gets 3 / 4. A fixed A, with inverse mass 0, gets the whole.
        const zvSimdReal mA = in.m_bodyA->m_invMasses.getW();
        const zvSimdReal mB = in.m_bodyB->m_invMasses.getW();
        const zvSimdReal sum = mA + mB;
        if (sum.isLess(zvSimdReal(ZVP_MIN_INV_MASS_SUM)))
            return zvSimdReal_Half;
        // The unchecked division relies on the test above to keep a zero sum out, as with two
        // fixed bodies.
        return mB * sum.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>();
    }

    /// The four strength vectors times the micro-step delta time.
    template <class Atom, class Schema> void setStrengths(const Atom& atom, zvSimdReal microDt, Schema& s)
    {
        // These products cover w as well, so a caller that packs its own scalars into w has to do
        // so after this call.
        s.m_yieldStrengthDiag.setMul(atom.m_yieldStrengthDiag, microDt);
        s.m_yieldStrengthOffDiag.setMul(atom.m_yieldStrengthOffDiag, microDt);
        s.m_ultimateStrengthDiag.setMul(atom.m_ultimateStrengthDiag, microDt);
        s.m_ultimateStrengthOffDiag.setMul(atom.m_ultimateStrengthOffDiag, microDt);
    }

    /// The gear's runtime values at the atom's signed byte offsets from the results cursor.
    struct GearRuntime
    {
        zvReal* m_initialOffset;
        zvReal* m_previousAngle;
        zvInt32* m_revolutions;
    };

    // Only forms pointers into the runtime and leaves the cursor alone. Writes through them are
    // what the next step reads back. The cog wheel builder uses each pointer as an array of two,
    // element 0 for wheel A and 1 for wheel B.
    GearRuntime gearRuntime(const zvpConstraintQueryOut& out, int initialOffset, int previousAngle, int revolutions)
    {
        char* base = static_cast<char*>(out.m_constraintRuntime);
        return {reinterpret_cast<zvReal*>(base + initialOffset), reinterpret_cast<zvReal*>(base + previousAngle),
                reinterpret_cast<zvInt32*>(base + revolutions)};
    }

    // Angle of dir about the frame's column 0, taken from its projections on columns 1 and 2. A
    // component of dir along column 0 drops out, and the length of dir does not matter. The result
    // wraps at pi, so callers pass it on to unwrappedAngle.
    zvReal gearAngle(const zvTransformf& frame, const zvVector4f& dir)
    {
        const zvReal angle = zvVector4Util::atan2(frame.getRotation().getColumn<1>().dot<3>(dir),
                                                  frame.getRotation().getColumn<2>().dot<3>(dir))
                                 .getReal();
        ZV_ASSERT(0x2D85E701, angle >= -s_pi && angle <= s_pi, "Computed angle outside of expected bounds.");
        return angle;
    }

    /// Counts a jump of more than pi as a revolution and returns the continuous turn since the first step.
    zvReal unwrappedAngle(zvReal angle, zvReal initialOffset, zvReal& previous, zvInt32& revolutions)
    {
        // Going from 3.1 to -3.1 is a difference of -6.2, so one revolution is added and the
        // result is -3.1 + 6.283 = 3.183, less the initial offset. This holds only while the true
        // turn between two calls stays below pi; a larger one is counted in the wrong direction.
        if (angle - previous > s_pi)
            revolutions -= 1;
        if (angle - previous < -s_pi)
            revolutions += 1;
        // Must follow both comparisons, which need the angle of the last step. Repeating the call
        // with the same angle then changes nothing.
        previous = angle;
        return angle - initialOffset + s_twoPi * zvReal(revolutions);
    }

    // Keeps a true offset of 0 from being taken for the uninitialised mark, which would restart
    // the gear's reference on the next step.
    zvReal nonZero(zvReal offset)
    {
        return offset == 0.0f ? s_nonZeroOffset : offset;
    }

    /// The gear's row at the cursor: direction n, world angular parts, the query's tau and damping.
    void writeGearRow(const zvVector4f& n, const zvVector4f& angularA, const zvVector4f& angularB, zvReal rhs,
                      const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
    {
        zvpCheckBuildContext(in);
        auto* s = reinterpret_cast<zvpJacobian1dBilateralUserTauSchema*>(out.m_jacobianSchemas);
        // The angular parts come in ready-made because a gear's angular axes need not be a plain
        // lever arm cross product: the screw adds a term along its axis.
        zvpSetLinearRowFromAngular(n, angularA, angularB, zvSimdReal(in.m_virtMassFactor), zvSimdReal(rhs), in,
                                   s->m_jac);
        s->m_tau = in.m_tau;
        s->m_damping = in.m_damping;
        zvpJacobianSchema::setTypeInFirstFloat(s, zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL_USER_TAU);
        out.m_jacobianSchemas = out.m_jacobianSchemas->next(sizeof(*s));
    }
} // namespace

void zvpBuildStiffSpringSchema(const zvpStiffSpringConstraintAtom& atom, const zvpConstraintQueryIn& in,
                               const zvVector4f& leverArmA, const zvVector4f& leverArmB, zvpConstraintQueryOut& out)
{
    auto* s = reinterpret_cast<zvpStableStiffSpringSchema*>(out.m_jacobianSchemas);
    s->m_typeWord = 0.0f;
    s->m_length = atom.m_length;
    s->m_maxLength = atom.m_maxLength;
    // The velocity solver works per substep, so the position gain is stored already multiplied by
    // the inverse substep time.
    s->m_tauTimesInvDeltaTime = in.m_tau * in.m_substepInvDeltaTime;
    s->m_leverA = zvpUnitLeverWithLength(leverArmA);
    s->m_leverB = zvpUnitLeverWithLength(leverArmB);
    zvpJacobianSchema::setTypeInFirstFloat(s, zvpJacobianSchema::SCHEMA_TYPE_STABLE_STIFF_SPRING);
    out.m_jacobianSchemas = out.m_jacobianSchemas->next(sizeof(*s));
}

void zvpBuildPulleySchema(const zvTransformf& frameA, const zvTransformf& frameB, const zvpPulleyConstraintAtom& atom,
                          const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
{
    // The frame translations are the pivots that move with the bodies, while the fixed pivots are
    // taken from the atom in world space. The overload that takes a zvpPulleyGeometry receives the
    // cursor.
    zvpPulleyGeometry g;
    g.m_pivotA = frameA.getTranslation();
    g.m_pivotB = frameB.getTranslation();
    g.m_fixedPivotA = atom.m_fixedPivotAinWorld;
    g.m_fixedPivotB = atom.m_fixedPivotBinWorld;
    g.m_ropeLength = atom.m_ropeLength;
    g.m_leverageOnBodyB = atom.m_leverageOnBodyB;
    zvpBuildPulleySchema(g, in, out);
}

void zvpBuildDeformableLinSchema(const zvpDeformableLinConstraintAtom& atom, const zvpConstraintQueryIn& in,
                                 const zvVector4f& pivotA, const zvVector4f& pivotB, zvpConstraintQueryOut& out)
{
    zvpCheckBuildContext(in);
    auto* s = reinterpret_cast<zvpDeformableLinSchema*>(out.m_jacobianSchemas);
    setStrengths(atom, zvSimdReal(in.m_microStepDeltaTime), *s);
    // The w lanes carry scalars: tau here and tau over the substep time below. They are written
    // after setStrengths, which would otherwise overwrite them. The angular schema keeps the same
    // two values in its yield strength vectors instead.
    s->m_ultimateStrengthDiag.setW(zvSimdReal(in.m_tau));
    s->m_ultimateStrengthOffDiag.setW(zvSimdReal(in.m_substepInvDeltaTime * in.m_tau));
    s->m_leverA = principalLever(*in.m_bodyA, pivotA);
    s->m_leverB = principalLever(*in.m_bodyB, pivotB);

    zvVector4f o, oA, oB;
    // The rest offset is given in A's space. It is turned to world space first, then into each
    // body's principal frame, the same frame as the levers above.
    o.setRotatedDir(in.m_transformA->getRotation(), atom.m_offset);
    zvpToPrincipal(*in.m_bodyA, o, oA);
    zvpToPrincipal(*in.m_bodyB, o, oB);
    const zvSimdReal shareA = shareOfA(in);
    // The rest offset is split by inverse mass. With inverse masses 1 and 3 and an offset of
    // length 0.4, A carries 0.3 and B 0.1. B's share is 1 minus A's, so the two parts add up to
    // the whole even though the reciprocal is approximate.
    s->m_offsetA.setMul(oA, shareA);
    // The w lanes are set after the scaling so that they hold the full length and the atom's own
    // w, not a body's share of them.
    s->m_offsetA.setW(atom.m_offset.length<3>());
    s->m_offsetB.setMul(oB, zvSimdReal_1 - shareA);
    s->m_offsetB.setW(atom.m_offset.getW());
    zvpJacobianSchema::setTypeInFirstFloat(s, zvpJacobianSchema::SCHEMA_TYPE_DEFORMABLE_LINEAR);
    out.m_jacobianSchemas = out.m_jacobianSchemas->next(sizeof(*s));
}

void zvpBuildDeformableAngSchema(const zvMatrix3f& rotationA, const zvMatrix3f& rotationB,
                                 const zvpDeformableAngConstraintAtom& atom, const zvpConstraintQueryIn& in,
                                 zvpConstraintQueryOut& out)
{
    zvpCheckBuildContext(in);
    auto* s = reinterpret_cast<zvpDeformableAngSchema*>(out.m_jacobianSchemas);
    const zvVector4f& q = atom.m_offset.m_vec;
    setStrengths(atom, zvSimdReal(in.m_microStepDeltaTime), *s);
    s->m_yieldStrengthDiag.setW(zvSimdReal(in.m_tau));
    s->m_yieldStrengthOffDiag.setW(zvSimdReal(in.m_substepInvDeltaTime * in.m_tau));
    // Cosine of the rest angle: a unit quaternion's vector part has length sin(angle / 2), and 1 -
    // 2 sin^2(angle / 2) = cos(angle). A rest turn of 90 degrees has a squared length of 0.5 and
    // gives 0.
    s->m_ultimateStrengthDiag.setW(zvSimdReal_1 - zvSimdReal_2 * q.lengthSquared<3>());
    // Read from the atom, since the schema's copy was scaled by the time step and its w now holds
    // tau.
    s->m_ultimateStrengthOffDiag.setW(atom.m_yieldStrengthDiag.getW());

    zvQuaternionf fA, fB;
    zvpPrincipalFrameQuaternion(*in.m_bodyA, rotationA, fA);
    zvpPrincipalFrameQuaternion(*in.m_bodyB, rotationB, fB);
    s->m_fA = fA.m_vec;
    s->m_fB = fB.m_vec;

    // Starts from the identity quaternion, negated when q has a negative w. Both signs mean no
    // rotation, but the nearer one makes the blend below take the shorter arc.
    zvVector4f m = zvVector4f::getConstant<ZV_QUADREAL_0001>();
    if (m.dot<4>(q).isLessZero())
        m.setNeg<4>(m);
    zvVector4f l, d;
    d.setSub(q, m);
    // Moves from no rotation towards the rest rotation by A's share, then normalises. As m and q
    // are at most a quarter circle apart as 4D unit vectors, the squared length of l stays at 0.5
    // or more and the inverse root is well defined.
    l.setAddMul(m, d, shareOfA(in));
    zvVector4f oA;
    oA.setMul(l, l.lengthSquared<4>().sqrtInverse());
    // Conjugate of the rest rotation times oA.
    zvVector4f oB, t;
    // With this product, oA times the conjugate of oB gives back q, so the two bodies' parts
    // together make the full rest rotation. For a 90 degree rest turn and equal masses, oA is a
    // turn of 45 degrees and oB one of -45.
    oB.setMul(oA, q.getW());
    oB.subMul(q, oA.getW());
    t.setCross(oA, q);
    oB.add(t);
    // The real part of the product, wq * wA plus the dot of the vector parts. It comes last
    // because the vector operations above also write w.
    oB.setW(q.dot<4>(oA));
    s->m_offsetA = oA;
    s->m_offsetB = oB;
    zvpJacobianSchema::setTypeInFirstFloat(s, zvpJacobianSchema::SCHEMA_TYPE_DEFORMABLE_ANGULAR);
    out.m_jacobianSchemas = out.m_jacobianSchemas->next(sizeof(*s));
}

void zvpBuildRackAndPinionSchema(const zvTransformf& frameA, const zvTransformf& frameB,
                                 const zvpRackAndPinionConstraintAtom& atom, const zvpConstraintQueryIn& in,
                                 zvpConstraintQueryOut& out)
{
    const GearRuntime rt = gearRuntime(out, atom.m_memOffsetToInitialAngleOffset, atom.m_memOffsetToPrevAngle,
                                       atom.m_memOffsetToRevolutionCounter);
    zvpCheckSchemaAlignment(out.m_jacobianSchemas);
    // The sign is kept, so a negative value reverses the coupling. The negated comparison below
    // also turns away a NaN.
    const zvReal r = atom.m_pinionRadiusOrScrewPitch;
    // A zero radius or pitch would store a non-finite offset for good: the step is skipped instead.
    if (!(std::fabs(r) > 1e-5f))
    {
        ZV_WARN(0x2D85E702, "Pinion radius, screw pitch cannot be zero.");
        return;
    }
    const zvVector4f& a = frameA.getRotation().getColumn<0>();
    const zvVector4f& s = frameB.getRotation().getColumn<0>();
    zvVector4f pA = frameA.getTranslation();
    zvVector4f pB = frameB.getTranslation();
    zvVector4f c;
    if (atom.m_isScrew)
    {
        // Skips the step only when the axes are within about 6 degrees of perpendicular, since
        // asin(0.1) is 5.7 degrees.
        if (a.dot<3>(s).getReal() < 0.1f && a.dot<3>(s).getReal() > -0.1f)
        {
            ZV_WARN(0x2D85E703, "rackShiftAxis and pinionRotationAxis should be parallel for screw constraint. "
                                "Constraint is disabled for this frame.");
            return;
        }
        // The screw has no contact direction, so A's turn is measured against a direction fixed in
        // B.
        c = frameB.getRotation().getColumn<1>();
    }
    else
    {
        zvVector4f x;
        // The direction perpendicular to both the rack's shift axis and the pinion's axis leads
        // from the pinion's centre to the rack. It vanishes for parallel axes, hence the length
        // test before the inverse root.
        x.setCross(s, a);
        const zvSimdReal lenSqrd = x.lengthSquared<3>();
        if (lenSqrd.isLess(zvSimdReal(ZVP_MIN_INV_MASS_SUM)))
        {
            ZV_WARN(0x2D85E704, "rackShiftAxis and pinionRotationAxis cannot be parallel for rack-and-pinion "
                                "constraint. Constraint is disabled for this frame.");
            return;
        }
        c.setMul(x, lenSqrd.sqrtInverse());
        // Both points move by the same vector, so their gap, and with it d, is unchanged. The
        // shift matters for the lever arms, which must reach the point of contact on the rim.
        pA.addMul(c, zvSimdReal(r));
        pB.addMul(c, zvSimdReal(r));
    }

    const zvReal theta = gearAngle(frameA, c);
    zvVector4f gap;
    gap.setSub(pB, pA);
    const zvReal d = gap.dot<3>(s).getReal();
    // The offset makes the first turn match the current travel: with r = 0.5, d = 0.2 and theta =
    // 1.0 it is 0.6, and (1.0 - 0.6) * 0.5 = 0.2 = d. The revolution counter is not set here, so a
    // fresh runtime must start out all zero.
    if (*rt.m_initialOffset == 0.0f)
    {
        *rt.m_initialOffset = nonZero(theta - d / r);
        *rt.m_previousAngle = theta;
    }
    const zvReal phi = unwrappedAngle(theta, *rt.m_initialOffset, *rt.m_previousAngle, *rt.m_revolutions) * r;

    zvVector4f rA, rB, angA, angB;
    rA.setSub(pA, in.m_bodyA->m_centerOfMassInWorld);
    rB.setSub(pB, in.m_bodyB->m_centerOfMassInWorld);
    angA.setCross(rA, s);
    // The operands are swapped relative to A because B's motion enters the row with the opposite
    // sign.
    angB.setCross(s, rB);
    zvReal implied;
    if (atom.m_isScrew)
    {
        implied = phi * 0.15915494f;
        angA.addMul(s, zvSimdReal(r));
        angB.subMul(s, zvSimdReal(r));
    }
    else
    {
        zvVector4f ac;
        ac.setCross(a, c);
        // Equals the sine of the angle between the two axes, so it is 1 for a perpendicular pair
        // and shrinks as they tilt towards parallel.
        const zvReal t = ac.dot<3>(s).getReal();
        ZV_ASSERT(0x2D85E705, t > 0.0f, "Just make sure the direction is not reversed");
        implied = phi * t;
    }
    writeGearRow(s, angA, angB, (d - implied) * in.m_rhsFactor, in, out);
}

void zvpBuildCogWheelSchema(const zvTransformf& frameA, const zvTransformf& frameB,
                            const zvpCogWheelConstraintAtom& atom, const zvpConstraintQueryIn& in,
                            zvpConstraintQueryOut& out)
{
    const GearRuntime rt = gearRuntime(out, atom.m_memOffsetToInitialAngleOffset, atom.m_memOffsetToPrevAngle,
                                       atom.m_memOffsetToRevolutionCounter);
    zvpCheckSchemaAlignment(out.m_jacobianSchemas);
    const zvVector4f& aA = frameA.getRotation().getColumn<0>();
    const zvVector4f& aB = frameB.getRotation().getColumn<0>();
    const zvVector4f& pA = frameA.getTranslation();
    const zvVector4f& pB = frameB.getTranslation();
    const zvSimdReal tiny(ZVP_MIN_INV_MASS_SUM);

    zvVector4f g;
    g.setSub(pB, pA);
    if (g.lengthSquared<3>().isLess(tiny))
    {
        ZV_WARN(0x2D85E706, "cog wheel pivots are too close to each other. Such a setup is not supported by the "
                            "current implementation. The constraint is disabled for this frame.");
        return;
    }
    zvVector4f t, vA, vB;
    // The double cross products strip the part along each axis from the centre line. vA points
    // from A towards B in A's wheel plane; the swapped operands make vB point from B back towards
    // A.
    t.setCross(g, aA);
    vA.setCross(aA, t);
    t.setCross(aB, g);
    vB.setCross(aB, t);
    // A centre line along either axis leaves nothing in that wheel's plane, and normalising it
    // would divide by zero.
    if (vA.lengthSquared<3>().isLess(tiny) || vB.lengthSquared<3>().isLess(tiny))
    {
        ZV_WARN(0x2D85E707, "One wheel's pivot is oriented on the other wheel's axis. Such a setup is not supported "
                            "by the current implementation. The constraint is disabled for this frame.");
        return;
    }
    zvVector4f uA, uB, cA, cB;
    uA.setMul(vA, vA.lengthInverse<3>());
    uB.setMul(vB, vB.lengthInverse<3>());
    // The points on the two rims that face the other wheel; the lever arms below run to them.
    cA.setAddMul(pA, uA, zvSimdReal(atom.m_cogWheelRadiusA));
    cB.setAddMul(pB, uB, zvSimdReal(atom.m_cogWheelRadiusB));

    const zvReal thetaA = gearAngle(frameA, uA);
    const zvReal thetaB = gearAngle(frameB, uB);
    // Only wheel A's offset is tested, as both wheels are initialised together. Both turns then
    // start at practically zero, so the present pose becomes the reference.
    if (rt.m_initialOffset[0] == 0.0f)
    {
        rt.m_initialOffset[0] = nonZero(thetaA);
        rt.m_initialOffset[1] = nonZero(thetaB);
        rt.m_previousAngle[0] = thetaA;
        rt.m_previousAngle[1] = thetaB;
    }
    // Turn times radius is the arc length rolled off at the rim, which is what two meshing wheels
    // have in common.
    const zvReal phiA = unwrappedAngle(thetaA, rt.m_initialOffset[0], rt.m_previousAngle[0], rt.m_revolutions[0]) *
                        atom.m_cogWheelRadiusA;
    zvReal phiB = unwrappedAngle(thetaB, rt.m_initialOffset[1], rt.m_previousAngle[1], rt.m_revolutions[1]) *
                  atom.m_cogWheelRadiusB;

    zvVector4f tA, tB, v;
    tA.setCross(aA, uA);
    tB.setCross(aB, uB);
    // uA and uB face each other, so with axes pointing the same way the tangents oppose and the
    // wheels turn in opposite senses. With radii 1 and 2, turns of 0.5 and -0.25 give arcs of 0.5
    // and -0.5, which sum to 0. With axes pointing opposite ways the tangents agree, and B's arc
    // is negated to keep the same sum.
    if (tA.dot<3>(tB).isGreaterZero())
    {
        phiB = -phiB;
        v.setAdd(tA, tB);
    }
    else
    {
        v.setSub(tA, tB);
    }
    zvVector4f n;
    // The branch above adds or subtracts so that the unit tangents reinforce each other. The
    // squared length of v is therefore at least 2 and needs no zero test.
    n.setMul(v, v.lengthSquared<3>().sqrtInverse());

    zvVector4f rA, rB, angA, angB;
    rA.setSub(cA, in.m_bodyA->m_centerOfMassInWorld);
    rB.setSub(cB, in.m_bodyB->m_centerOfMassInWorld);
    angA.setCross(rA, n);
    angB.setCross(n, rB);
    // The gap between the rim points is not part of the error; only the difference in rolled arc
    // length is corrected.
    writeGearRow(n, angA, angB, -(phiA + phiB) * in.m_rhsFactor, in, out);
}
