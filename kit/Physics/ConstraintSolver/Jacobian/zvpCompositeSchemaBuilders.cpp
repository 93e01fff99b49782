/*
 * Writes one pulley row or one three-axis angular schema at the stream cursor, then moves the
 * cursor past it, so the order of calls is the order of the schemas in the stream. The pulley
 * reduces two rope segments to a single row with one effective mass shared by both bodies. The
 * angular builder stores two principal-frame quaternions with a stiffness term and an impulse
 * limit, and computes no effective mass.
 */
#include <Physics/ConstraintSolver/Jacobian/zvpCompositeSchemaBuilders.h>

namespace
{
    /// v / |v| and |v| (0 for a non-positive square); the fallback when |v|^2 is not above zvSimdReal_Eps.
    zvSimdReal unitOr(const zvVector4f& v, const zvVector4f& fallback, zvVector4f& unit)
    {
        const zvSimdReal lenSqrd = v.lengthSquared<3>();
        const zvSimdReal inv = lenSqrd.sqrtInverse();
        if (lenSqrd.isGreater(zvSimdReal_Eps))
            unit.setMul(v, inv);
        else
            unit = fallback;
        // Taken from v itself even when the fallback direction is used, so a nearly collapsed
        // segment still counts with its own length.
        return lenSqrd * inv;
    }
} // namespace

void zvpBuildPulleySchema(const zvpPulleyGeometry& g, const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
{
    zvpCheckBuildContext(in);
    auto* s = reinterpret_cast<zvpJacobian1dPulleySchema*>(out.m_jacobianSchemas);
    const zvpVelocityAccumulator& a = *in.m_bodyA;
    const zvpVelocityAccumulator& b = *in.m_bodyB;

    zvVector4f eA, eB, uA, uB;
    // The segments run in opposite senses, A towards its fixed pivot and B away from its own,
    // because the two bodies enter the row with opposite signs.
    eA.setSub(g.m_fixedPivotA, g.m_pivotA);
    eB.setSub(g.m_pivotB, g.m_fixedPivotB);
    const zvSimdReal lenA = unitOr(eA, zvVector4f(1.0f, 0.0f, 0.0f), uA);
    const zvSimdReal lenB = unitOr(eB, zvVector4f(-1.0f, 0.0f, 0.0f), uB);
    const zvSimdReal leverage(g.m_leverageOnBodyB);
    zvVector4f wB;
    wB.setMul(uB, leverage);

    zvVector4f rA, rB, cA, cB, angA, angB;
    rA.setSub(g.m_pivotA, a.m_centerOfMassInWorld);
    rB.setSub(g.m_pivotB, b.m_centerOfMassInWorld);
    cA.setCross(rA, uA);
    // The swapped operands give -(rB x wB), so body B's angular part needs no separate negation.
    cB.setCross(wB, rB);
    zvpToPrincipal(a, cA, angA);
    zvpToPrincipal(b, cB, angB);

    // Leverage is squared because it scales both B's velocity and the impulse on B: leverage 2
    // with inverse mass 0.5 adds 2. The epsilon keeps the unchecked reciprocal from dividing by
    // zero when neither body can move.
    const zvSimdReal diag = zvpAngularDiag(in, angA, angB) + a.m_invMasses.getW() +
                            leverage * leverage * b.m_invMasses.getW() + zvSimdReal_Eps;
    const zvSimdReal mass = zvSimdReal(in.m_virtMassFactor) * diag.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>();
    // Positive when the rope is too long: lengths 3 and 2, leverage 2 and rope length 6 give 3 + 4
    // - 6 = 1 before the time factor.
    const zvSimdReal rhs = (lenA + leverage * lenB - zvSimdReal(g.m_ropeLength)) * zvSimdReal(in.m_substepInvDeltaTime);

    s->m_jac.m_linear[0].setXYZ_W(uA, rhs);
    s->m_jac.m_linear[1] = wB;
    s->m_jac.m_angular[0].setXYZ_W(angA, mass);
    s->m_jac.m_angular[1] = angB;
    zvpJacobianSchema::setTypeInFirstFloat(s, zvpJacobianSchema::SCHEMA_TYPE_1D_PULLEY);
    out.m_jacobianSchemas = out.m_jacobianSchemas->next(sizeof(*s));
}

void zvpPrincipalFrameQuaternion(const zvpVelocityAccumulator& body, const zvMatrix3f& frameRotation,
                                 zvQuaternionf& out)
{
    zvMatrix3f m;
    // Takes the frame's axes from world to principal space; frameRotation must be a pure rotation
    // for the quaternion to be valid.
    m.setMul(body.getWorldToPrincipal(), frameRotation);
    out.setFromRotation(m);
}

void zvpBuildStableAngular3dSchema(const zvMatrix3f& rotationA, const zvMatrix3f& rotationB,
                                   const zvpConstraintQueryIn& in, zvSimdReal maxAngularImpulse,
                                   zvpConstraintQueryOut& out)
{
    zvpCheckBuildContext(in);
    auto* s = reinterpret_cast<zvpStableAngularSchema3d*>(out.m_jacobianSchemas);
    zvQuaternionf qA, qB;
    zvpPrincipalFrameQuaternion(*in.m_bodyA, rotationA, qA);
    zvpPrincipalFrameQuaternion(*in.m_bodyB, rotationB, qB);
    // Cleared before the type is set below; the reverse order would erase the type.
    s->m_typeWord = 0.0f;
    s->m_tauTimesInvDeltaTime = in.m_substepInvDeltaTime * in.m_tau;
    // Stored unscaled, so the caller must pass an impulse and not a torque.
    s->m_maxAngularImpulse = maxAngularImpulse.getReal();
    s->m_unused = 0.0f;
    s->m_qA = qA.m_vec;
    s->m_qB = qB.m_vec;
    zvpJacobianSchema::setTypeInFirstFloat(s, zvpJacobianSchema::SCHEMA_TYPE_STABLE_ANGULAR_3D);
    out.m_jacobianSchemas = out.m_jacobianSchemas->next(sizeof(*s));
}
