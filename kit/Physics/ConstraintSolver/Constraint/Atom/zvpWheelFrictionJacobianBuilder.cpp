/*
 * Turns an enabled wheel friction atom into one schema with a forward and a side row, both taken
 * at the contact point. The rows are first built independently and then coupled: their 2 x 2
 * effective-mass matrix is inverted here, so the stored terms yield both impulses together.
 * Disabled or malformed atoms still emit a schema, a shift of zero.
 */
#include <Physics/ConstraintSolver/Constraint/Atom/zvpWheelFrictionJacobianBuilder.h>

#include <Physics/Constraint/Atom/zvpWheelFrictionConstraintAtom.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/System/Error/zvError.h>

void zvpBuildWheelFrictionSchema(const zvMatrix3f& axes, const zvpWheelFrictionConstraintAtom& atom,
                                 const zvpConstraintQueryIn& in, const zvTransformf& contactFrame,
                                 zvpConstraintQueryOut& out)
{
    // The negated comparison also sends a NaN force limit down this path, which a plain <= 0 test
    // would let through.
    if (!atom.m_isEnabled || !(atom.m_maxFrictionForce > 0.0f))
    {
        zvpWriteShiftSolverResultsSchemaNoRangeCheck(out.m_jacobianSchemas, 0);
        return;
    }
    // Stored data may name one column twice (a singular pair) or a column outside the frame.
    if (ZV_UNLIKELY(atom.m_forwardAxis > 2 || atom.m_sideAxis > 2 || atom.m_forwardAxis == atom.m_sideAxis))
    {
        ZV_ASSERT(0x5E1A0C02, false, "The wheel friction axes must be two different columns of the frame");
        zvpWriteShiftSolverResultsSchemaNoRangeCheck(out.m_jacobianSchemas, 0);
        return;
    }
    zvpCheckBuildContext(in);

    auto& schema = *reinterpret_cast<zvpJacobianWheelFrictionSchema*>(out.m_jacobianSchemas);
    const zvVector4f& f = axes.getColumn(atom.m_forwardAxis);
    const zvVector4f& s = axes.getColumn(atom.m_sideAxis);
    const zvVector4f& p = contactFrame.getTranslation();
    const zvSimdReal virtMassFactor(in.m_virtMassFactor);
    zvp1Lin2AngJacobian& rowF = schema.m_jac[0];
    zvp1Lin2AngJacobian& rowS = schema.m_jac[1];
    zvpSetLinearRow(f, p, p, virtMassFactor, zvSimdReal_0, in, rowF);
    zvpSetLinearRow(s, p, p, virtMassFactor, zvSimdReal_0, in, rowS);

    zvVector4f angA, angB;
    angA.setMul(rowF.m_angular[0], rowS.m_angular[0]);
    angA.mul(in.m_bodyA->m_invMasses);
    angB.setMul(rowF.m_angular[1], rowS.m_angular[1]);
    angB.mul(in.m_bodyB->m_invMasses);
    angA.add(angB);
    const zvSimdReal masses = in.m_bodyA->m_invMasses.getW() + in.m_bodyB->m_invMasses.getW();
    // Off-diagonal term of J M^-1 J^T. Its linear part vanishes for perpendicular axes, since f .
    // s is then 0.
    const zvSimdReal k = angA.horizontalAdd<3>() + f.dot<3>(s) * masses;
    const zvSimdReal diagF = rowF.getDiag();
    const zvSimdReal diagS = rowS.getDiag();
    // With diagF = 2, diagS = 3, k = 1 and a factor of 1, det is 5 and g is 0.2, so the rows store
    // 0.6 and 0.4 and m_offDiag is -0.2. The division is unchecked, so det must not be zero.
    const zvSimdReal det = diagF * diagS - k * k;
    const zvSimdReal g = virtMassFactor * det.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>();

    rowF.m_angular[1].setW(g * diagS);
    rowS.m_angular[1].setW(g * diagF);
    schema.m_offDiag = (-k * g).getReal();
    // Force times micro-step time: 1000 over 0.005 gives a limit of 5.
    schema.m_maxFrictionImpulse = in.m_microStepDeltaTime * atom.m_maxFrictionForce;
    // The solve adds the wheel's impulses to the atom through this pointer.
    schema.m_frictionAtom = const_cast<zvpWheelFrictionConstraintAtom*>(&atom);
    zvpJacobianSchema::setTypeInFirstFloat(&schema, zvpJacobianSchema::SCHEMA_TYPE_WHEEL_FRICTION);
    out.m_jacobianSchemas = out.m_jacobianSchemas->next(sizeof(zvpJacobianWheelFrictionSchema));
}
