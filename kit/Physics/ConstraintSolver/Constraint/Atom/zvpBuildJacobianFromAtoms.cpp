/*
 * Walks a packed list of constraint atoms and writes the solver schemas for one constraint,
 * starting with a header. Frame and stabilization atoms write no rows but leave world frames,
 * lever arms and impulse limits in the walk state, so they must precede the atoms that use them.
 * The schema cursor moves inside the builders, while the results cursors move once after an atom
 * by the number of results it owns; the two must agree or later atoms read foreign results.
 * Modifier atoms build a child list or contact with a changed query, and those that alter the
 * solve-time bodies write a second schema that undoes the change.
 */
#include <Physics/ConstraintSolver/Constraint/Atom/zvpBuildJacobianFromAtoms.h>

#include <Physics/Constraint/Atom/zvpBridgeAtoms.h>
#include <Physics/Constraint/Atom/zvpConstraintAtom.h>
#include <Physics/Constraint/Atom/zvpModifierConstraintAtoms.h>
#include <Physics/Constraint/Atom/zvpMotorConstraintAtoms.h>
#include <Physics/Constraint/Atom/zvpWheelFrictionConstraintAtom.h>
#include <Physics/Constraint/Contact/zvpSimpleContactConstraintAtom.h>
#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Constraint/Atom/zvpAtomJacobianBuilders.h>
#include <Physics/ConstraintSolver/Constraint/Atom/zvpCompositeAtomBuilders.h>
#include <Physics/ConstraintSolver/Constraint/Atom/zvpWheelFrictionJacobianBuilder.h>
#include <Physics/ConstraintSolver/Constraint/Motor/zvpMotorSchemaBuilders.h>
#include <Physics/ConstraintSolver/Jacobian/zvpCompositeSchemaBuilders.h>
#include <Physics/ConstraintSolver/Jacobian/zvpElementaryRowBuilders.h>
#include <Rigidsim/Internal/Solver/Contact/zvpSimpleContactConstraintInfo.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstdint>
#include <cstring>

namespace
{
    /// What earlier atoms of a list leave for later ones.
    struct WalkState
    {
        // World frames whose translations are the pivots. They start as the body transforms and
        // are replaced whole or in part by the frame atoms.
        zvTransformf m_frameA;
        zvTransformf m_frameB;
        // Pivot arms from the centres of mass, in the principal frames. They stay zero until an
        // enabled stabilization atom fills them.
        zvVector4f m_leverArmA;
        zvVector4f m_leverArmB;
        // Impulse limits for the stable schemas, at the largest float until an enabled
        // stabilization atom lowers them.
        zvSimdReal m_maxAngularImpulse;
        zvSimdReal m_maxLinearImpulse;
        /// An angular limit written before the pivot row that holds its bodies.
        zvpJacobian1dAngularLimitsSchema* m_limitBeforePivot;
    };

    /// One body's share of the inverse mass of a turn about the row's axis when its pivot is held: the inertia
    /// about the pivot is the one about the centre of mass plus mass times the squared lever across the axis.
    zvReal pivotTurnInvMass(const zvpVelocityAccumulator& body, const zvVector4f& axis, const zvVector4f& pivot)
    {
        // With d the inverse inertia about the axis, m the inverse mass and r the lever across the
        // axis, 1 / (1/d + r*r/m) becomes d * m / (m + d*r*r). For d = 1, m = 1 and r = 2 the turn
        // about the pivot has the inverse inertia 1 / 5 = 0.2.
        zvVector4f v, lever;
        v.setSub(pivot, body.m_centerOfMassInWorld);
        // The pivot arm must be brought into the principal frame, because the row's axis and the
        // inertia diagonal are given there.
        zvpToPrincipal(body, v, lever);
        zvVector4f j2;
        // The squared components weight the inertia diagonal. The three-component dot keeps out w,
        // which holds the inverse mass and not an inertia.
        j2.setMul(axis, axis);
        const zvReal d = j2.dot<3>(body.m_invMasses).getReal();
        zvVector4f across;
        across.setCross(lever, axis);
        const zvReal invMass = body.m_invMasses.getW().getReal();
        // Both terms vanish for an immovable body; d is then returned as it is instead of dividing
        // by zero.
        const zvReal denom = invMass + d * across.lengthSquared<3>().getReal();
        return denom > 0.0f ? d * invMass / denom : d;
    }

    /// The angular limit only turns the bodies, and the pivot row solved after it turns a spin about a centre of
    /// mass off the pivot back into a swing about the pivot: with the mass about the centre a door kept three
    /// quarters of its swing after each pass of the two rows, with the mass about the pivots they stop it.
    void useMassAboutPivots(zvpJacobian1dAngularLimitsSchema* limit, const zvpJacobianSchema* pivotRow,
                            const WalkState& s, const zvpConstraintQueryIn& in)
    {
        // Three pivot rows along the world axes tell the limit how to turn the bodies about the pivots itself.
        const int type = pivotRow->getType();
        // A stable ball-socket schema leaves the offset unset. The distance is in bytes from the
        // limit to the pivot row, so it holds if the whole stream is moved but not if schemas are
        // inserted or removed between the two.
        if (type == zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL ||
            type == zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL_WITH_IMPULSE_LIMIT)
            limit->m_pivotRowOffset =
                zvInt32(reinterpret_cast<const char*>(pivotRow) - reinterpret_cast<const char*>(limit));
        // The epsilon keeps the division below finite when neither body can turn.
        const zvReal invMass = pivotTurnInvMass(*in.m_bodyA, limit->m_jac.m_angular[0], s.m_frameA.getTranslation()) +
                               pivotTurnInvMass(*in.m_bodyB, limit->m_jac.m_angular[1], s.m_frameB.getTranslation()) +
                               zvSimdReal_Eps.getReal();
        // Only w changes, which carries tau over the inverse mass; the axis in x, y and z stays as
        // the limit builder wrote it.
        limit->m_jac.m_angular[0].setW(zvSimdReal(limit->m_tauFactor / invMass));
    }

    /// Moves both results cursors over n results.
    ZV_FORCE_INLINE void advanceResults(zvpConstraintQueryOut& out, long n)
    {
        // The two cursors may point into different memory but describe the same results, so they
        // have to move by the same number of bytes.
        const long bytes = n * long(sizeof(zvpSolverResults));
        out.m_constraintRuntime = static_cast<char*>(out.m_constraintRuntime) + bytes;
        out.m_constraintRuntimeInMainMemory = static_cast<char*>(out.m_constraintRuntimeInMainMemory) + bytes;
    }

    /// The atom in place, or an aligned copy when a loaded list put it off its alignment.
    template <class T> ZV_FORCE_INLINE const T& view(const char* c, T& copy)
    {
        // alignof is a power of two, so for 16 the mask is 15 and tests the low four address bits.
        // A copy lives in the caller's scope: the returned reference must not outlive it, and
        // writes to the copy would not reach the list.
        if ((reinterpret_cast<std::uintptr_t>(c) & (alignof(T) - 1)) == 0)
            return *reinterpret_cast<const T*>(c);
        std::memcpy(static_cast<void*>(&copy), c, sizeof(T));
        return copy;
    }

    /// A stored axis field outside the frame gets a shift over the atom's results instead of its rows.
    ZV_FORCE_INLINE bool axisOrShift(int axis, int numResults, zvpConstraintQueryOut& out)
    {
        // The unsigned comparison also rejects negative values. numResults must equal the count
        // the walk advances by for the same atom, or the solve would apply later rows to the wrong
        // results.
        if (ZV_LIKELY(unsigned(axis) <= 2))
            return true;
        zvpCheckAtomAxis(axis);
        zvpWriteShiftSolverResultsSchema(out.m_jacobianSchemas, numResults);
        return false;
    }

    /// The child list with the modified query: the contact builder for a contact, else the walk. The modifier
    /// owns no results of its own.
    void buildChild(const zvpModifierConstraintAtom& modifier, const zvpConstraintQueryIn& in,
                    zvpConstraintQueryOut& out)
    {
        // A missing child with a size of zero passes this test and reaches the walk, which writes
        // a header and no rows.
        if (ZV_UNLIKELY(!modifier.m_child && modifier.m_childSize))
        {
            ZV_ASSERT(0x2C5E7A06, false, "The modifier has no child atoms.");
            return;
        }
        // The walk asserts that its list does not begin with a contact, so a contact has to branch
        // off here. The flag is true because no header for the contact has been written yet; the
        // moving surface writes one itself and passes false.
        if (modifier.m_child && modifier.m_child->m_type == zvpConstraintAtom::TYPE_CONTACT)
            zvSimpleContactGroup::buildJacobian(static_cast<zvpSimpleContactConstraintAtom*>(modifier.m_child), in,
                                                true, out);
        else
            zvpBuildJacobianFromAtoms(modifier.m_child, modifier.m_childSize, in, out);
    }

    /// The contact atom at the end of the modifier chain below, or null (reported) when the chain ends elsewhere.
    zvpSimpleContactConstraintAtom* findContact(const zvpModifierConstraintAtom& modifier)
    {
        zvpConstraintAtom* atom = modifier.m_child;
        // Modifier types form one contiguous range. The range test must hold before the cast,
        // since other atoms have no child pointer to follow.
        while (atom && atom->m_type >= zvpConstraintAtom::FIRST_MODIFIER_TYPE &&
               atom->m_type <= zvpConstraintAtom::LAST_MODIFIER_TYPE)
            atom = static_cast<zvpModifierConstraintAtom*>(atom)->m_child;
        if (atom && atom->m_type == zvpConstraintAtom::TYPE_CONTACT)
            return static_cast<zvpSimpleContactConstraintAtom*>(atom);
        // Changing a foreign atom as if it were a contact would corrupt it: the caller skips its change.
        ZV_ASSERT(0x2C5E7A07, false, "The modifier cannot find the contact atom.");
        return ZV_NULL;
    }

    void buildSoftContact(const zvpSoftContactModifierConstraintAtom& atom, const zvpConstraintQueryIn& in,
                          zvpConstraintQueryOut& out)
    {
        // The walk has already written a header for this list. It is dropped because the child's
        // builder starts with its own.
        zvpRewindJacobianHeader(out.m_jacobianSchemas);
        zvpSimpleContactConstraintAtom* contact = findContact(atom);
        if (!contact)
        {
            buildChild(atom, in, out);
            return;
        }
        // The changes go into a copy, so that the caller's query serves later atoms unchanged. A
        // tau of 0.5 halves all three factors.
        zvpConstraintQueryIn soft = in;
        soft.m_virtMassFactor *= atom.m_tau;
        soft.m_tau *= atom.m_tau;
        soft.m_damping *= atom.m_tau;
        // No point may be pushed out faster than the maximum acceleration allows.
        const zvReal reach = in.m_microStepDeltaTime * atom.m_maxAcceleration * in.m_substepDeltaTime / atom.m_tau;
        // Points and properties are matched by index. With a reach of 0.01 and a distance of -0.05
        // the bound is -0.04: a solver distance of -0.02 is lowered to it, one of -0.06 stays. The
        // write goes to the contact atom itself and not to a copy, so it lasts beyond this build.
        const zvContactPoint* points = contact->getContactPoints();
        const int n = contact->getNumActiveContactPoints();
        for (int k = 0; k < n; k++)
        {
            zvpContactPointProperties& p = *contact->getContactPointProperties(k);
            const zvReal bound = reach + points[k].getDistance();
            if (p.m_solverDistance > bound)
                p.m_solverDistance = bound;
        }
        buildChild(atom, soft, out);
    }

    void buildViscousSurface(const zvpViscousSurfaceModifierConstraintAtom& atom, const zvpConstraintQueryIn& in,
                             zvpConstraintQueryOut& out)
    {
        zvpRewindJacobianHeader(out.m_jacobianSchemas);
        // A chain that ends in no contact is reported by findContact and its child is still built,
        // just without the reset.
        if (zvpSimpleContactConstraintAtom* contact = findContact(atom))
        {
            // The friction starts without the right-hand sides the previous step left.
            zvpSimpleContactConstraintDataInfo& info = contact->m_info;
            // The contact's own record is changed in place, which has to happen before buildChild
            // reads it.
            info.m_rhsRolling[0].setBits(0);
            info.m_rhsRolling[1].setBits(0);
            info.m_data[1] = 0.0f;
            info.m_data[2] = 0.0f;
            info.m_data[3] = 0.0f;
        }
        buildChild(atom, in, out);
    }

    void buildMovingSurface(const zvpMovingSurfaceModifierConstraintAtom& atom, const zvpConstraintQueryIn& in,
                            zvpConstraintQueryOut& out)
    {
        zvpRewindJacobianHeader(out.m_jacobianSchemas);
        zvpConstraintAtom* child = atom.m_child;
        // Just the direct child is tested, unlike findContact: this function calls the contact
        // builder itself, so a modifier in between would be skipped.
        if (ZV_UNLIKELY(!child || child->m_type != zvpConstraintAtom::TYPE_CONTACT))
        {
            ZV_ASSERT(0x2C5E7A08, false, "child->m_type == child->TYPE_CONTACT");
            ZV_ASSERT(0x2C5E7A09, false, "Surface velocity modifier must be the last modifier.");
            // Without a contact below there is no surface to move: the child is built as it is.
            buildChild(atom, in, out);
            return;
        }
        auto* contact = static_cast<zvpSimpleContactConstraintAtom*>(child);
        // The header points at the contact's own point properties and their stride, since the
        // results of a contact live there and not in the constraint runtime.
        zvpWriteJacobianHeaderSchema(in, out.m_jacobianSchemas,
                                     reinterpret_cast<zvpSolverResults*>(contact->getContactPointPropertiesStream()),
                                     contact->m_contactPointPropertiesStriding);

        // Body A being the fixed world, the surface's motion is applied to B the other way round.
        const int moved = in.m_accumulatorIndexA == 0 ? 1 : 0;
        // setNeg<3> turns x, y and z round and leaves w alone.
        zvVector4f v = atom.m_velocity;
        if (moved)
            v.setNeg<3>(atom.m_velocity);
        // The normal of the first point serves for the whole contact. The part of the velocity
        // along it is removed, or the surface would push the bodies apart: n = (0, 1, 0) and v =
        // (2, 3, 0) leave (2, 0, 0), and the velocity added is (-2, 0, 0).
        const zvVector4f& n = contact->getContactPoints()[0].m_separatingNormal;
        zvVector4f tangential;
        tangential.setSubMul(v, n, v.dot<3>(n));
        zvVector4f add;
        add.setNeg<4>(tangential);
        zvpWriteAddVelocitySchema(add, moved, out);

        // The rows must be built from the velocity the solve will see after the schema above. The
        // addition is made on a local copy, because the real accumulator is shared with other
        // constraints.
        zvpVelocityAccumulator body = moved ? *in.m_bodyB : *in.m_bodyA;
        body.m_linearVel.add(add);
        zvpConstraintQueryIn surface = in;
        (moved ? surface.m_bodyB : surface.m_bodyA) = &body;
        zvSimpleContactGroup::buildJacobian(contact, surface, false, out);

        zvVector4f back;
        // The opposite amount takes the surface motion out again, so rows further on in the stream
        // solve with the body's true velocity.
        back.setNeg<4>(add);
        zvpWriteAddVelocitySchema(back, moved, out);
    }

    void buildMassChanger(const zvpMassChangerModifierConstraintAtom& atom, const zvpConstraintQueryIn& in,
                          zvpConstraintQueryOut& out)
    {
        // The factors scale all four lanes, inverse inertia in x, y, z and inverse mass in w: a w
        // factor of 0.5 makes the body twice as heavy, and zero makes it immovable in translation.
        zvpVelocityAccumulator bodyA = *in.m_bodyA, bodyB = *in.m_bodyB;
        bodyA.m_invMasses.mul(atom.m_factorA);
        bodyB.m_invMasses.mul(atom.m_factorB);
        zvpConstraintQueryIn scaled = in;
        scaled.m_bodyA = &bodyA;
        scaled.m_bodyB = &bodyB;
        // Local copies cover the build, this schema covers the solve. It has to stand before the
        // child's rows, because both sides must work with the same masses.
        zvpWriteSetMassSchema(bodyA.m_invMasses, bodyB.m_invMasses, out);
        buildChild(atom, scaled, out);
        // Restores the masses for the constraints that follow in the stream.
        zvpWriteSetMassSchema(in.m_bodyA->m_invMasses, in.m_bodyB->m_invMasses, out);
    }

    /// Moves the body's centre of mass by its rotated displacement d; change = [d]x times the principal-to-world
    /// rotation, and the copy's linear velocity follows the shifted point.
    void shiftCenterOfMass(zvpVelocityAccumulator& body, const zvTransformf& transform, const zvVector4f& displacement,
                           zvMatrix3f& change)
    {
        // The displacement is given in the body's axes and has to be turned into world space
        // before it moves the world centre of mass.
        zvVector4f d;
        d.setRotatedDir(transform.getRotation(), displacement);
        body.m_centerOfMassInWorld.add(d);
        zvMatrix3f cross;
        cross.setCrossSkewSymmetric(d);
        // The transpose leads from principal to world space, so change times the principal angular
        // velocity is d cross w in world space.
        change.setMulByTranspose(cross, body.getWorldToPrincipal());
        zvVector4f v;
        v.setRotatedDir(change, body.m_angularVel);
        // Subtracting d cross w adds w cross d, the extra velocity of the shifted point. For w =
        // (0, 0, 2) and d = (1, 0, 0), d cross w is (0, -2, 0) and the velocity gains (0, 2, 0).
        body.m_linearVel.sub(v);
    }

    void buildCenterOfMassChanger(const zvpCenterOfMassChangerModifierConstraintAtom& atom,
                                  const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
    {
        // Copies again, since the shift must hold for the child's rows and nothing else.
        zvpVelocityAccumulator bodyA = *in.m_bodyA, bodyB = *in.m_bodyB;
        zvMatrix3f kA, kB;
        shiftCenterOfMass(bodyA, *in.m_transformA, atom.m_displacementA, kA);
        shiftCenterOfMass(bodyB, *in.m_transformB, atom.m_displacementB, kB);
        zvpConstraintQueryIn shifted = in;
        shifted.m_bodyA = &bodyA;
        shifted.m_bodyB = &bodyB;
        // The copies were changed by minus change times w, so the solve gets the negated matrices
        // before the child's rows and the plain ones after them, which brings the velocities back
        // to the original centres.
        zvMatrix3f negA, negB;
        negA.setZero();
        negA.sub(kA);
        negB.setZero();
        negB.sub(kB);
        zvpWriteSetCenterOfMassSchema(negA, negB, out);
        buildChild(atom, shifted, out);
        zvpWriteSetCenterOfMassSchema(kA, kB, out);
    }
} // namespace

void zvpApplySetupStabilization(const zvpSetupStabilizationAtom& atom, const zvpConstraintQueryIn& in,
                                const zvTransformf& frameA, const zvTransformf& frameB, zvVector4f& leverArmA,
                                zvVector4f& leverArmB, zvSimdReal& maxAngularImpulse, zvSimdReal& maxLinearImpulse)
{
    if (!atom.m_enabled)
        return;
    // The rotation needed by zvpToPrincipal exists in the build context only; afterwards its
    // storage holds the summed velocities and the orientation.
    zvpCheckBuildContext(in);
    const zvpVelocityAccumulator& a = *in.m_bodyA;
    const zvpVelocityAccumulator& b = *in.m_bodyB;
    zvVector4f v;
    // The arms are taken from the frames as they stand now, so a frame atom later in the list
    // would not update them.
    v.setSub(frameA.getTranslation(), a.m_centerOfMassInWorld);
    zvpToPrincipal(a, v, leverArmA);
    v.setSub(frameB.getTranslation(), b.m_centerOfMassInWorld);
    zvpToPrincipal(b, v, leverArmB);
    // The largest diagonal entry belongs to the axis about which the body turns most easily, which
    // makes the limits hold for a turn about any axis.
    const zvSimdReal iA = a.m_invMasses.horizontalMax<3>();
    const zvSimdReal iB = b.m_invMasses.horizontalMax<3>();
    const zvSimdReal lenA = leverArmA.length<3>();
    const zvSimdReal lenB = leverArmB.length<3>();
    zvSimdReal m1, m2;
    // The epsilons keep the reciprocals finite for immovable bodies or pivots at the centres of
    // mass; the limits then become so large that the atom's own maxima decide.
    m1.setMax(iA, iB);
    m1.setMax(m1, zvSimdReal_Eps);
    m2.setMax(lenA * iA, lenB * iB);
    m2.setMax(m2, zvSimdReal_Eps);
    // The limit is the angular speed that covers the atom's angle in one substep. An angle of 0.1
    // at 60 substeps per second gives 6; with a largest inverse inertia of 2 the angular impulse
    // may reach 3, and with a lever of 0.5 the linear impulse may reach 6.
    const zvSimdReal limit = zvSimdReal(atom.m_maxAngle) * zvSimdReal(in.m_substepInvDeltaTime);
    maxAngularImpulse.setMin(limit * m1.reciprocal(), zvSimdReal(atom.m_maxAngImpulse));
    maxLinearImpulse.setMin(limit * m2.reciprocal(), zvSimdReal(atom.m_maxLinImpulse));
}

void zvpBuildJacobianFromAtoms(const zvpConstraintAtom* atoms, int sizeOfAllAtoms, const zvpConstraintQueryIn& in,
                               zvpConstraintQueryOut& out)
{
    const char* c = reinterpret_cast<const char*>(atoms);
    // A negative size counts as an empty list.
    const char* const end = c + (sizeOfAllAtoms > 0 ? sizeOfAllAtoms : 0);
    if (c < end)
    {
        // The type is copied out byte by byte, as the list may not be aligned for a direct read.
        zvUint16 first;
        std::memcpy(&first, c, sizeof(first));
        ZV_ASSERT(0x2C5E7A01, first != zvpConstraintAtom::TYPE_CONTACT,
                  "currentAtom->m_type != zvpConstraintAtom::TYPE_CONTACT");
    }

    WalkState s;
    // Without a frame atom the bodies' own origins and axes act as pivots and axes.
    s.m_frameA = *in.m_transformA;
    s.m_frameB = *in.m_transformB;
    s.m_leverArmA.setZero();
    s.m_leverArmB.setZero();
    s.m_maxAngularImpulse = zvSimdReal(ZV_REAL_MAX);
    s.m_maxLinearImpulse = zvSimdReal(ZV_REAL_MAX);
    s.m_limitBeforePivot = ZV_NULL;

    // The header is written before the atoms are looked at, even for an empty list. Bridges and
    // some modifiers rewind it, so they rely on it being the last schema written when their turn
    // comes.
    zvpWriteJacobianHeaderSchema(in, out.m_jacobianSchemas, static_cast<zvpSolverResults*>(out.m_constraintRuntime),
                                 int(sizeof(zvpSolverResults)));

    // These are references into the walk state, so a later frame atom shows through them; copies
    // would go stale.
    const zvMatrix3f& rotA = s.m_frameA.getRotation();
    const zvMatrix3f& rotB = s.m_frameB.getRotation();

// Reads the atom at c as T (in place or copied), moves c past it and sets the results it owns.
#define ZVP_ATOM(T, N)                                                                                                 \
    T copy_;                                                                                                           \
    if (ZV_UNLIKELY(c + sizeof(T) > end))                                                                              \
    {                                                                                                                  \
        ZV_ASSERT(0x2C5E7A04, false, "The atom runs past the end of the atom list.");                                  \
        return;                                                                                                        \
    }                                                                                                                  \
    const T& atom = view<T>(c, copy_);                                                                                 \
    c += sizeof(T);                                                                                                    \
    results = (N)

    // Addresses are compared as integers with less-than, because a padding step may carry c beyond
    // end without ever meeting it. ZVP_ATOM checks the atom's full size against end before reading
    // more than its type, and leaves the whole walk if it does not fit.
    while (reinterpret_cast<std::uintptr_t>(c) < reinterpret_cast<std::uintptr_t>(end))
    {
        ZV_ASSERT(0x2C5E7A02, (reinterpret_cast<std::uintptr_t>(c) & 3) == 0,
                  "Constraint atoms must be multiples of sizeof(zvVector4) in size. Add padding to your custom atom.");
        zvUint16 type;
        std::memcpy(&type, c, sizeof(type));
        // Padding and state atoms own no results and leave this at zero. ZVP_ATOM sets it after
        // the atom has been bound, which lets the count depend on the atom's own fields.
        long results = 0;
        switch (type)
        {
        case zvpConstraintAtom::TYPE_INVALID:
        {
            // Padding runs to the next 16-byte boundary; a zero word on one would not move, so it steps 16.
            const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(c);
            // An address ending in 0x4 moves on by 12 bytes to the next boundary; one ending in
            // 0x0 moves by the full 16, so the loop cannot stall.
            const std::uintptr_t next = (at + 16) & ~std::uintptr_t(15);
            c += next - at;
            break;
        }
        case zvpConstraintAtom::TYPE_BRIDGE:
        {
            ZVP_ATOM(zvpBridgeConstraintAtom, 100000);
            zvpBuildBridgeJacobian(atom, in, out);
            break;
        }
        case zvpConstraintAtom::TYPE_SET_LOCAL_TRANSFORMS:
        {
            ZVP_ATOM(zvpSetLocalTransformsConstraintAtom, 0);
            zvpComputeWorldFrames(atom, in, s.m_frameA, s.m_frameB);
            break;
        }
        case zvpConstraintAtom::TYPE_SET_LOCAL_TRANSLATIONS:
        {
            ZVP_ATOM(zvpSetLocalTranslationsConstraintAtom, 0);
            zvVector4f pA, pB;
            zvpComputeWorldPivots(atom, in, pA, pB);
            // Only the translations are replaced, so rotations from an earlier atom stay in force.
            s.m_frameA.setTranslation(pA);
            s.m_frameB.setTranslation(pB);
            break;
        }
        case zvpConstraintAtom::TYPE_SET_LOCAL_ROTATIONS:
        {
            ZVP_ATOM(zvpSetLocalRotationsConstraintAtom, 0);
            // Written in place into the walk state, which is how rotA and rotB pick up the new
            // axes while the pivots stay.
            zvpComputeWorldRotations(atom, in, s.m_frameA.getRotation(), s.m_frameB.getRotation());
            break;
        }
        case zvpConstraintAtom::TYPE_BALL_SOCKET:
        {
            ZVP_ATOM(zvpBallSocketConstraintAtom, 3);
            // The address is taken before the builder moves the cursor, as the limit adjustment
            // needs the first schema written for this atom.
            const zvpJacobianSchema* const pivotRow = out.m_jacobianSchemas;
            zvpBuildBallSocketJacobian(atom, in, s.m_frameA, s.m_frameB, s.m_leverArmA, s.m_leverArmB,
                                       s.m_maxAngularImpulse, s.m_maxLinearImpulse, out);
            // Without a pivot row the limit keeps the mass about the centres: its push would spin the bodies back.
            if (s.m_limitBeforePivot)
                useMassAboutPivots(s.m_limitBeforePivot, pivotRow, s, in);
            // One limit is matched with one pivot: a second ball socket in the list leaves the
            // limit alone.
            s.m_limitBeforePivot = ZV_NULL;
            break;
        }
        case zvpConstraintAtom::TYPE_STIFF_SPRING:
        {
            ZVP_ATOM(zvpStiffSpringConstraintAtom, 1);
            zvpBuildStiffSpringSchema(atom, in, s.m_leverArmA, s.m_leverArmB, out);
            break;
        }
        case zvpConstraintAtom::TYPE_LIN:
        {
            ZVP_ATOM(zvpLinConstraintAtom, 1);
            // The count passed here repeats the one given to ZVP_ATOM; the shift and the cursor
            // step must agree, here and in the cases below.
            if (axisOrShift(atom.m_axisIndex, 1, out))
                zvpBuildLinJacobian(atom, s.m_frameA, s.m_frameB, in, out);
            break;
        }
        case zvpConstraintAtom::TYPE_LIN_SOFT:
        {
            ZVP_ATOM(zvpLinSoftConstraintAtom, 1);
            if (axisOrShift(atom.m_axisIndex, 1, out))
                zvpBuildLinSoftJacobian(atom, s.m_frameA, s.m_frameB, in, out);
            break;
        }
        case zvpConstraintAtom::TYPE_LIN_LIMIT:
        {
            ZVP_ATOM(zvpLinLimitConstraintAtom, 1);
            if (axisOrShift(atom.m_axisIndex, 1, out))
                zvpBuildLinLimitJacobian(atom, s.m_frameA, s.m_frameB, in, out);
            break;
        }
        case zvpConstraintAtom::TYPE_LIN_FRICTION:
        {
            ZVP_ATOM(zvpLinFrictionConstraintAtom, 2);
            if (axisOrShift(atom.m_frictionAxis, 2, out))
                zvpBuildLinearFrictionSchema(atom, s.m_frameA, s.m_frameB, in, out);
            break;
        }
        case zvpConstraintAtom::TYPE_LIN_MOTOR:
        {
            ZVP_ATOM(zvpLinMotorConstraintAtom, 2);
            if (axisOrShift(atom.m_motorAxis, 2, out))
                zvpBuildLinMotorSchema(atom, s.m_frameA, s.m_frameB, in, out);
            break;
        }
        case zvpConstraintAtom::TYPE_2D_ANG:
        {
            ZVP_ATOM(zvp2dAngConstraintAtom, 2);
            if (axisOrShift(atom.m_freeRotationAxis, 2, out))
                zvpBuild2dAngJacobian(atom, rotA, rotB, in, out);
            break;
        }
        case zvpConstraintAtom::TYPE_ANG:
        {
            ZVP_ATOM(zvpAngConstraintAtom, atom.m_numConstrainedAxes);
            // The cyclic column table has nine entries: first + count + 1 must stay inside it.
            const int first = atom.m_firstConstrainedAxis;
            // first = 2 with a count of 3 reaches 6 and passes. A count of 8 from axis 0 reaches
            // 9, and the 3 passed on is no valid axis, so axisOrShift writes a shift over all 8
            // results.
            const int reach = first > 2 ? first : first + atom.m_numConstrainedAxes + 1;
            if (axisOrShift(reach > 8 ? 3 : first, atom.m_numConstrainedAxes, out))
                zvpBuildAngJacobian(atom, rotA, rotB, in, out);
            break;
        }
        case zvpConstraintAtom::TYPE_ANG_LIMIT:
        {
            ZVP_ATOM(zvpAngLimitConstraintAtom, 1);
            // A limit atom that is off leaves a shift schema at this address, so the type has to
            // be checked before the pointer is kept as a limit. The ball socket patches the schema
            // later through that pointer.
            zvpJacobianSchema* const written = out.m_jacobianSchemas;
            zvpBuildAngLimitJacobian(atom, rotA, rotB, in, out);
            if (written->getType() == zvpJacobianSchema::SCHEMA_TYPE_1D_ANGULAR_LIMITS)
                s.m_limitBeforePivot = reinterpret_cast<zvpJacobian1dAngularLimitsSchema*>(written);
            break;
        }
        case zvpConstraintAtom::TYPE_TWIST_LIMIT:
        {
            ZVP_ATOM(zvpTwistLimitConstraintAtom, 1);
            // Twist and cone limits are not remembered for the pivot, so they keep the mass about
            // the centres.
            zvpBuildTwistLimitJacobian(atom, rotA, rotB, in, out);
            break;
        }
        case zvpConstraintAtom::TYPE_CONE_LIMIT:
        {
            ZVP_ATOM(zvpConeLimitConstraintAtom, 1);
            zvpBuildConeLimitJacobian(atom, rotA, rotB, in, out);
            break;
        }
        case zvpConstraintAtom::TYPE_ANG_FRICTION:
        {
            // Axes beyond the third count here too, since the builder shifts over their results.
            ZVP_ATOM(zvpAngFrictionConstraintAtom, 2 * atom.m_numFrictionAxes);
            zvpBuildAngularFrictionAtomSchemas(atom, in, rotA, out);
            break;
        }
        case zvpConstraintAtom::TYPE_ANG_MOTOR:
        {
            ZVP_ATOM(zvpAngMotorConstraintAtom, 2);
            if (axisOrShift(atom.m_motorAxis, 2, out))
                zvpBuildAngMotorSchema(atom, rotA, rotB, in, out);
            break;
        }
        case zvpConstraintAtom::TYPE_RAGDOLL_MOTOR:
        {
            ZVP_ATOM(zvpRagdollMotorConstraintAtom, 6);
            zvpBuildRagdollMotorSchemas(atom, in, rotA, rotB, out);
            break;
        }
        case zvpConstraintAtom::TYPE_PULLEY:
        {
            ZVP_ATOM(zvpPulleyConstraintAtom, 1);
            zvpBuildPulleySchema(s.m_frameA, s.m_frameB, atom, in, out);
            break;
        }
        case zvpConstraintAtom::TYPE_RACK_AND_PINION:
        {
            ZVP_ATOM(zvpRackAndPinionConstraintAtom, 1);
            zvpBuildRackAndPinionSchema(s.m_frameA, s.m_frameB, atom, in, out);
            break;
        }
        case zvpConstraintAtom::TYPE_COG_WHEEL:
        {
            ZVP_ATOM(zvpCogWheelConstraintAtom, 1);
            zvpBuildCogWheelSchema(s.m_frameA, s.m_frameB, atom, in, out);
            break;
        }
        case zvpConstraintAtom::TYPE_SETUP_STABILIZATION:
        {
            ZVP_ATOM(zvpSetupStabilizationAtom, 0);
            zvpApplySetupStabilization(atom, in, s.m_frameA, s.m_frameB, s.m_leverArmA, s.m_leverArmB,
                                       s.m_maxAngularImpulse, s.m_maxLinearImpulse);
            break;
        }
        case zvpConstraintAtom::TYPE_3D_ANG:
        {
            // The atom is bound just to check its size and step past it; the row needs nothing but
            // the frames and the angular impulse limit.
            ZVP_ATOM(zvp3dAngConstraintAtom, 3);
            (void)atom;
            zvpBuildStableAngular3dSchema(rotA, rotB, in, s.m_maxAngularImpulse, out);
            break;
        }
        case zvpConstraintAtom::TYPE_DEFORMABLE_3D_LIN:
        {
            ZVP_ATOM(zvpDeformableLinConstraintAtom, 3);
            zvpBuildDeformableLinSchema(atom, in, s.m_frameA.getTranslation(), s.m_frameB.getTranslation(), out);
            break;
        }
        case zvpConstraintAtom::TYPE_DEFORMABLE_3D_ANG:
        {
            ZVP_ATOM(zvpDeformableAngConstraintAtom, 3);
            zvpBuildDeformableAngSchema(rotA, rotB, atom, in, out);
            break;
        }
        case zvpConstraintAtom::TYPE_WHEEL_FRICTION:
        {
            ZVP_ATOM(zvpWheelFrictionConstraintAtom, 0);
            // The solve writes the impulses back through the schema's pointer: it must be the list's own atom.
            if (&atom == &copy_)
            {
                // A shift over zero results fills the place of the row and leaves the solve's
                // results position unchanged.
                ZV_ASSERT(0x2C5E7A05, false, "The wheel friction atom is not aligned in its atom list.");
                zvpWriteShiftSolverResultsSchemaNoRangeCheck(out.m_jacobianSchemas, 0);
            }
            else
                zvpBuildWheelFrictionSchema(rotB, atom, in, s.m_frameA, out);
            break;
        }
        case zvpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT:
        {
            ZVP_ATOM(zvpIgnoreModifierConstraintAtom, 0);
            (void)atom;
            // Dropping the header leaves nothing of this list in the stream, and the modifier's
            // child is not visited at all.
            zvpRewindJacobianHeader(out.m_jacobianSchemas);
            break;
        }
        case zvpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER:
        {
            ZVP_ATOM(zvpMassChangerModifierConstraintAtom, 0);
            buildMassChanger(atom, in, out);
            break;
        }
        case zvpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT:
        {
            ZVP_ATOM(zvpSoftContactModifierConstraintAtom, 0);
            buildSoftContact(atom, in, out);
            break;
        }
        case zvpConstraintAtom::TYPE_MODIFIER_VISCOUS_SURFACE:
        {
            ZVP_ATOM(zvpViscousSurfaceModifierConstraintAtom, 0);
            buildViscousSurface(atom, in, out);
            break;
        }
        case zvpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE:
        {
            ZVP_ATOM(zvpMovingSurfaceModifierConstraintAtom, 0);
            buildMovingSurface(atom, in, out);
            break;
        }
        case zvpConstraintAtom::TYPE_MODIFIER_CENTER_OF_MASS_CHANGER:
        {
            ZVP_ATOM(zvpCenterOfMassChangerModifierConstraintAtom, 0);
            buildCenterOfMassChanger(atom, in, out);
            break;
        }
        default:
            // Its size cannot be known: stepping on by a guess would read foreign bytes as atoms.
            ZV_ASSERT(0x2C5E7A03, false, "0\nIllegal atom type: " << int(type));
            // Rows written so far remain in the stream, and the atoms behind this one are not
            // built.
            return;
        }
        // The step comes after the builder because limits and frictions read their previous
        // results at the old cursor position.
        advanceResults(out, results);
    }
#undef ZVP_ATOM
}
