/*
 * Accounts for what a chain of modifiers costs the solver, and applies modifiers to a single
 * collision response by editing its inputs and velocities. The accounting walks from a modifier
 * through its children, summing schema bytes and response bits until it meets the constraint's own
 * atoms. The response side works in pairs: a begin call changes masses, arms or velocities, the
 * caller computes the response, and the end call takes the velocity change back or blends it. Both
 * calls of a pair need the same contact point, transforms and modifier values, because the end
 * recomputes its correction instead of remembering it. The soft contact is the exception, as it
 * gets its saved velocities back from the caller.
 */
#include <Physics/Constraint/Atom/zvpModifierConstraintAtoms.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>
#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Physics/ConstraintSolver/SimpleConstraints/zvpSimpleConstraintUtil.h>

namespace
{
    /// What an ignore modifier takes back: the cost of the constraint's own atoms, so that a
    /// disabled constraint costs nothing. Contacts and bridges cost nothing here to begin with.
    void subtractOwnAtoms(const zvpModifierConstraintAtom* modifier, zvpConstraintInfo& info)
    {
        const zvpConstraintAtom* atom = modifier;
        int leafSize = 0;
        while (atom->isModifierType())
        {
            const zvpModifierConstraintAtom* m = static_cast<const zvpModifierConstraintAtom*>(atom);
            // A null child means the chain does not yet lead to a constraint, so there is no cost
            // to look up and info is left untouched.
            if (m->m_child == ZV_NULL)
            {
                ZV_ASSERT(0xad3423ab, false,
                          "This function can only be called once the modifier is attached to a constraint.");
                return;
            }
            // Overwritten at each step, so after the loop it holds the size recorded by the last
            // modifier, which is the byte length of the constraint's own atoms and not of any
            // modifier between.
            leafSize = m->m_childSize;
            atom = m->m_child;
        }
        ZV_ASSERT(0xad875533, leafSize != 0, "Leaf atoms size is zero.");
        // Only the first own atom decides this; the size passed below lets the cost cover the
        // whole list.
        if (atom->getType() == zvpConstraintAtom::TYPE_CONTACT || atom->getType() == zvpConstraintAtom::TYPE_BRIDGE)
            return;
        zvpConstraintData::ConstraintInfo own = {};
        zvpConstraintData::getConstraintInfoUtil(atom, zvUint32(leafSize), own);
        // Only the own atoms are taken back, so other modifiers in the chain still count. With own
        // atoms of 100 schema bytes and a mass changer of 80, info goes 100, 180, then 80.
        info.add(-own.m_sizeOfSchemas, -own.m_numSolverResults, -own.m_numSolverElemTemps);
    }
} // namespace

zvUint8 zvpModifierConstraintAtom::getResponseBit(int type)
{
    switch (type)
    {
    case TYPE_MODIFIER_SOFT_CONTACT:
        return RESPONSE_SOFT_CONTACT;
    case TYPE_MODIFIER_MASS_CHANGER:
        return RESPONSE_MASS_CHANGER;
    case TYPE_MODIFIER_VISCOUS_SURFACE:
        return RESPONSE_VISCOUS_SURFACE;
    case TYPE_MODIFIER_MOVING_SURFACE:
        return RESPONSE_MOVING_SURFACE;
    case TYPE_MODIFIER_CENTER_OF_MASS_CHANGER:
        return RESPONSE_CENTER_OF_MASS_CHANGER;
    // An ignore modifier lands here too, and its 0 leaves the flags unchanged when it is ORed in.
    default:
        return 0;
    }
}

int zvpModifierConstraintAtom::addModifierInfo(const zvpModifierConstraintAtom* modifier, zvpConstraintInfo& info,
                                               zvUint8& flags)
{
    switch (modifier->getType())
    {
    // These two need no extra schema bytes but still leave through the break, so that their
    // response bit is set below.
    case TYPE_MODIFIER_SOFT_CONTACT:
    case TYPE_MODIFIER_VISCOUS_SURFACE:
        break;
    case TYPE_MODIFIER_MASS_CHANGER:
        info.m_sizeOfSchemas += zvpMassChangerModifierConstraintAtom::SCHEMA_BYTES;
        break;
    case TYPE_MODIFIER_MOVING_SURFACE:
        info.m_sizeOfSchemas += zvpMovingSurfaceModifierConstraintAtom::SCHEMA_BYTES;
        break;
    case TYPE_MODIFIER_CENTER_OF_MASS_CHANGER:
        info.m_sizeOfSchemas += zvpCenterOfMassChangerModifierConstraintAtom::SCHEMA_BYTES;
        break;
    case TYPE_MODIFIER_IGNORE_CONSTRAINT:
        subtractOwnAtoms(modifier, info);
        break;
    // An unknown type returns before the flags are touched, so neither info nor flags change for
    // it.
    default:
        ZV_ASSERT(0xaf673682, false, "Unknown constraint modifier type.");
        return 0;
    }
    flags = zvUint8(flags | getResponseBit(modifier->getType()));
    return 0;
}

int zvpModifierConstraintAtom::addModifierChainInfo(const zvpModifierConstraintAtom* first, zvpConstraintInfo& info,
                                                    zvUint8& flags)
{
    int request = 0;
    // Stops at the first atom that is not a modifier, or at a null child; a null first gives 0 and
    // changes nothing. A mass changer followed by a centre of mass changer adds 80 + 208 = 288
    // schema bytes and sets flags 0x01 | 0x02 = 0x03.
    for (const zvpConstraintAtom* atom = first; atom != ZV_NULL && atom->isModifierType();
         atom = static_cast<const zvpModifierConstraintAtom*>(atom)->m_child)
        request |= addModifierInfo(static_cast<const zvpModifierConstraintAtom*>(atom), info, flags);
    return request;
}

namespace
{
    /// The world displacement R d and the velocity w x (R d) it gives.
    ZV_FORCE_INLINE void displacedPointVelocity(const zvpSimpleConstraintInfoInitInput& in, const zvVector4f& local,
                                                const zvVector4f& angular, zvVector4f& worldOut,
                                                zvVector4f& velocityOut)
    {
        // Only the rotation is applied, since a displacement is a direction and not a point. With
        // no rotation, d = (1, 0, 0) and w = (0, 0, 2) give the velocity (0, 2, 0).
        worldOut.setRotatedDir(in.m_transform->getRotation(), local);
        velocityOut.setCross(angular, worldOut);
    }

    /// out = M^T in M with M = R (toBody) or M = R^T.
    void conjugate(const zvRotationf& r, bool toBody, const zvReal in[3][3], zvReal out[3][3])
    {
        // Swapping row and column gives the transpose, so one loop serves both directions. The
        // input is read again for every output element, so in and out must be different arrays.
        const auto m = [&r, toBody](int row, int column)
        { return toBody ? r.getElement(row, column) : r.getElement(column, row); };
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
            {
                zvReal sum = 0.0f;
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 3; ++l)
                        sum += m(k, i) * in[k][l] * m(l, j);
                out[i][j] = sum;
            }
    }

    /// Mass inverse scaled lane by lane; inertia inverse scaled along the body axes.
    void scaleMass(zvpSimpleConstraintInfoInitInput& in, const zvVector4f& factor)
    {
        // All four lanes of the factor act on the masses, while the inertia below uses only the
        // first three.
        in.m_invMasses.mul(factor);
        const zvReal f[3] = {factor.getComponent(0), factor.getComponent(1), factor.getComponent(2)};
        // An equal factor on all three axes does not depend on orientation, so the world rows can
        // be scaled directly without the two rotations.
        if (f[0] == f[1] && f[0] == f[2])
        {
            for (zvVector4f& row : in.m_invInertia)
                row.mul(zvSimdReal(f[0]));
            return;
        }
        // Into body space (R^T I R), scale the diagonal, back (R I' R^T).
        const zvRotationf& r = in.m_transform->getRotation();
        zvReal world[3][3], body[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                world[i][j] = in.m_invInertia[i].getComponent(j);
        // Example: a body turned 90 degrees about z with world diagonal (2, 1, 3) has body
        // diagonal (1, 2, 3). Factors (4, 1, 1) make that (4, 2, 3), which is (2, 4, 3) back in
        // world space. Scaling the world diagonal directly would have changed the wrong axis.
        conjugate(r, true, world, body);
        for (int i = 0; i < 3; ++i)
            body[i][i] *= f[i];
        conjugate(r, false, body, world);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                in.m_invInertia[i].setComponent(j, world[i][j]);
    }

    /// v - (n . v) n over x, y, z.
    ZV_FORCE_INLINE zvVector4f tangentialPart(const zvVector4f& v, const zvVector4f& n)
    {
        // The normal must have unit length for the projection to be exact: v = (3, 4, 0) with n =
        // (0, 1, 0) leaves (3, 0, 0).
        zvVector4f t = v;
        t.subMul(n, v.dot<3>(n));
        // The fourth lane takes no part in the projection, and clearing it keeps it out of the
        // linear velocity this result is added to.
        t.zeroComponent3();
        return t;
    }

    // A tau of 0 restores the saved velocity and 1 keeps the response in full; saved 2, current 6
    // and tau 0.25 give 3. Tau is not clamped here.
    ZV_FORCE_INLINE void blend(zvVector4f& current, const zvVector4f& saved, zvReal tau)
    {
        zvVector4f change = current;
        change.sub(saved);
        // The change has to be taken before this line, which overwrites the velocity it is
        // measured from.
        current = saved;
        current.addMul(change, zvSimdReal(tau));
    }
} // namespace

void zvpSoftContactModifierConstraintAtom::collisionResponseBegin(const zvContactPoint&,
                                                                  zvpSimpleConstraintInfoInitInput&,
                                                                  zvpBodyVelocity& velA,
                                                                  zvpSimpleConstraintInfoInitInput&,
                                                                  zvpBodyVelocity& velB, SavedVelocities& saved) const
{
    // The warning switches its own id off once issued, so it is not repeated for every contact
    // while the id stays disabled. Without an error handler it is skipped, but the velocities are
    // saved either way.
    zvError* handler = zvError::getInstancePtr();
    if (handler != ZV_NULL && handler->isEnabled(0x12015a6e))
    {
        ZV_WARN(0x12015a6e, "Using soft contacts (scaling of response force) in TOI events. This may cause a "
                            "significant performance drop. This pair of bodies should not use continuous collision "
                            "detection. Reduce the quality type of either of the bodies.");
        handler->setEnabled(0x12015a6e, false);
    }
    saved.m_linearA = velA.m_linear;
    saved.m_angularA = velA.m_angular;
    saved.m_linearB = velB.m_linear;
    saved.m_angularB = velB.m_angular;
}

// Must get the velocities filled in by the begin call of the same response, since the blend scales
// only what changed between the two calls.
void zvpSoftContactModifierConstraintAtom::collisionResponseEnd(
    const zvContactPoint&, zvReal, zvpSimpleConstraintInfoInitInput&, zvpBodyVelocity& velA,
    zvpSimpleConstraintInfoInitInput&, zvpBodyVelocity& velB, const SavedVelocities& saved) const
{
    blend(velA.m_linear, saved.m_linearA, m_tau);
    blend(velA.m_angular, saved.m_angularA, m_tau);
    blend(velB.m_linear, saved.m_linearB, m_tau);
    blend(velB.m_angular, saved.m_angularB, m_tau);
}

// This has no matching end: the scaling stays in the inputs. A second call on the same inputs
// would compound, so a factor of 2 applied twice gives 4. The default factors of 1 change nothing.
void zvpMassChangerModifierConstraintAtom::collisionResponseBegin(const zvContactPoint&,
                                                                  zvpSimpleConstraintInfoInitInput& inA,
                                                                  zvpBodyVelocity&,
                                                                  zvpSimpleConstraintInfoInitInput& inB,
                                                                  zvpBodyVelocity&) const
{
    scaleMass(inA, m_factorA);
    scaleMass(inB, m_factorB);
}

// Only body B is given the surface velocity, so the response sees the relative sliding motion. The
// part along the normal is left out, so the surface does not push the bodies together or apart.
void zvpMovingSurfaceModifierConstraintAtom::collisionResponseBegin(const zvContactPoint& cp,
                                                                    zvpSimpleConstraintInfoInitInput&, zvpBodyVelocity&,
                                                                    zvpSimpleConstraintInfoInitInput&,
                                                                    zvpBodyVelocity& velB) const
{
    velB.m_linear.add(tangentialPart(m_velocity, cp.getSeparatingNormal()));
}

// What remains is the change the response made. If B is at rest and the surface moves at 3, the
// response sees 3; if it leaves 1, B ends at -2. The normal must be the same as at the begin, or
// the two parts do not cancel.
void zvpMovingSurfaceModifierConstraintAtom::collisionResponseEnd(const zvContactPoint& cp, zvReal,
                                                                  zvpSimpleConstraintInfoInitInput&, zvpBodyVelocity&,
                                                                  zvpSimpleConstraintInfoInitInput&,
                                                                  zvpBodyVelocity& velB) const
{
    velB.m_linear.sub(tangentialPart(m_velocity, cp.getSeparatingNormal()));
}

namespace
{
    /// Begin: the arm loses R d and the linear velocity gains w x (R d); end: the velocity loses it.
    void shiftCenterOfMass(zvpSimpleConstraintInfoInitInput& in, zvpBodyVelocity& vel, const zvVector4f& local,
                           bool begin)
    {
        // The angular velocity is read at the time of the call, so the end uses the one the
        // response produced. With d = (1, 0, 0), a spin about z of 2 adds (0, 2, 0) at the begin;
        // if the response lowers it to 1, the end subtracts (0, 1, 0).
        zvVector4f d, v;
        displacedPointVelocity(in, local, vel.m_angular, d, v);
        if (begin)
        {
            // Both changes belong together: v + w x d + w x (r - d) equals v + w x r, so the
            // contact point keeps its velocity while the centre of mass moves. The arm is not
            // moved back at the end.
            in.m_massRelPos.sub(d);
            vel.m_linear.add(v);
        }
        else
            vel.m_linear.sub(v);
    }
} // namespace

void zvpCenterOfMassChangerModifierConstraintAtom::collisionResponseBegin(const zvContactPoint&,
                                                                          zvpSimpleConstraintInfoInitInput& inA,
                                                                          zvpBodyVelocity& velA,
                                                                          zvpSimpleConstraintInfoInitInput& inB,
                                                                          zvpBodyVelocity& velB) const
{
    shiftCenterOfMass(inA, velA, m_displacementA, true);
    shiftCenterOfMass(inB, velB, m_displacementB, true);
}

// Converts the linear velocities back to the original centres of mass; the transforms must still
// hold the rotation used at the begin.
void zvpCenterOfMassChangerModifierConstraintAtom::collisionResponseEnd(const zvContactPoint&, zvReal,
                                                                        zvpSimpleConstraintInfoInitInput& inA,
                                                                        zvpBodyVelocity& velA,
                                                                        zvpSimpleConstraintInfoInitInput& inB,
                                                                        zvpBodyVelocity& velB) const
{
    shiftCenterOfMass(inA, velA, m_displacementA, false);
    shiftCenterOfMass(inB, velB, m_displacementB, false);
}
