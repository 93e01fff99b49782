/*
 * Supplies the default behaviour of constraint data, the walk that sizes an atom block for the
 * solver, and the helpers for joints with a ball-socket atom. The defaults stand for a joint
 * without the optional feature: setters change nothing, limits read as ZV_REAL_MAX, and some calls
 * warn, assert or answer ZV_FAILURE. getConstraintInfoUtil steps through the block by byte offset;
 * addAtomAt picks the struct from the type word, and addAtom checks that it fits, adds its sizes
 * and returns where the next atom starts. A negative offset ends the walk.
 */
#include <Physics/Constraint/Data/zvpConstraintData.h>

#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Atom/zvpMotorConstraintAtoms.h>
#include <Physics/Constraint/Atom/zvpWheelFrictionConstraintAtom.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>

#include <cstring>

void zvpConstraintData::setMaximumLinearImpulse(zvReal)
{
    ZV_WARN(0xad809031, "setMaximumLinearImpulse() called on a constraint that doesn't support it.");
}

void zvpConstraintData::setMaximumAngularImpulse(zvReal)
{
    ZV_WARN(0xad809032, "setMaximumAngularImpulse() called on a constraint that doesn't support it.");
}

// Ignored silently, unlike the maximum-impulse setters above, which warn.
void zvpConstraintData::setBreachImpulse(zvReal) {}

zvReal zvpConstraintData::getMaximumLinearImpulse() const
{
    return ZV_REAL_MAX;
}

zvReal zvpConstraintData::getMaximumAngularImpulse() const
{
    return ZV_REAL_MAX;
}

// ZV_REAL_MAX means that no breach impulse is set; needsRuntime compares against the same value.
zvReal zvpConstraintData::getBreachImpulse() const
{
    return ZV_REAL_MAX;
}

void zvpConstraintData::setBodyToNotify(int) {}

zvUint8 zvpConstraintData::getNotifiedBodyIndex() const
{
    ZV_ASSERT(0xad809034, false, "getNotifiedBodyIndex() called on a constaint that doesn't support it.");
    // Lies outside the valid body indices 0 and 1, so it can't be mistaken for a body.
    return 255;
}

void zvpConstraintData::setSolvingMethod(int) {}

// The failure result is the only sign that the factor was not stored; joints that support it
// override both this and the getter.
zvResult zvpConstraintData::setInertiaStabilizationFactor(zvReal)
{
    return ZV_FAILURE;
}

// The output reference is left unwritten, so callers must check the result before using it.
zvResult zvpConstraintData::getInertiaStabilizationFactor(zvReal&) const
{
    return ZV_FAILURE;
}

// Just a cast, valid because the solver results sit at the start of the runtime; a null runtime
// gives a null result. A class that lays out its runtime differently has to override this.
zvpSolverResults* zvpConstraintData::getSolverResults(void* runtime) const
{
    return static_cast<zvpSolverResults*>(runtime);
}

void zvpConstraintData::initRuntime(void* runtime, int size) const
{
    if (runtime)
    {
        // The size is converted to an unsigned type, so it must not be negative, and it must not
        // exceed the memory behind the pointer.
        std::memset(runtime, 0, size_t(size));
    }
}

void zvpConstraintData::buildJacobian(const zvpConstraintQueryIn&, zvpConstraintQueryOut&)
{
    ZV_ASSERT(0xad567bbd, false, "Function deprecated");
}

// A class that answers true here must also override buildJacobianCallback, whose default only
// asserts.
zvBool zvpConstraintData::isBuildJacobianCallbackRequired() const
{
    return false;
}

void zvpConstraintData::buildJacobianCallback(const zvpConstraintQueryIn&, const zvpConstraintQueryOut&)
{
    ZV_ASSERT(0xad567bbd, false, "This function must be overwritten, if the constraint requires a callback.");
}

namespace
{
    /// Adds one atom of type ATOM at offset to the sums and answers its end, or
    /// -1 when the atom does not fit in the block (a loaded block may be cut short).
    template <class ATOM>
    zvInt64 addAtom(const char* block, zvInt64 offset, zvInt64 size, zvpConstraintData::ConstraintInfo& info)
    {
        // Computed in 64 bits, so adding an atom's size to an offset near the 32-bit limit of the
        // block size can't wrap around.
        const zvInt64 end = offset + zvInt64(sizeof(ATOM));
        // An atom that ends exactly at the block's end is accepted: a 16-byte atom at offset 32
        // fits a 48-byte block, but in a 40-byte block it ends the walk.
        if (end > size)
        {
            ZV_ASSERT(0xad67de77, false, "Illegal atom.");
            return -1;
        }
        // Copied out: an atom of a loaded block need not sit on its alignment.
        alignas(ATOM) unsigned char copy[sizeof(ATOM)];
        std::memcpy(copy, block + offset, sizeof(ATOM));
        reinterpret_cast<const ATOM*>(copy)->addToConstraintInfo(info);
        // A constant of the atom type, not read from the block. This sum is not reset by the walk,
        // so it builds on the caller's starting value.
        info.m_extraSchemaBytes += ATOM::EXTRA_SCHEMA_BYTES;
        return end;
    }

    /// The end of the atom at offset after adding it, or -1 to end the walk.
    zvInt64 addAtomAt(const char* block, zvInt64 offset, zvInt64 size, zvpConstraintData::ConstraintInfo& info)
    {
        zvUint16 type;
        // Copied bytewise because the offset may be unaligned; the caller has already checked that
        // these two bytes lie inside the block.
        std::memcpy(&type, block + offset, sizeof(type));
        // Each type must be paired with its own struct, since the struct's size decides where the
        // next type word is read. A wrong pairing would misread everything after it, and a new
        // atom type needs a case here.
        switch (type)
        {
        case zvpConstraintAtom::TYPE_INVALID:
            // Filler up to the next 16-byte boundary.
            return (offset + 16) & ~15;
        case zvpConstraintAtom::TYPE_SET_LOCAL_TRANSFORMS:
            return addAtom<zvpSetLocalTransformsConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_SET_LOCAL_TRANSLATIONS:
            return addAtom<zvpSetLocalTranslationsConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_SET_LOCAL_ROTATIONS:
            return addAtom<zvpSetLocalRotationsConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_BALL_SOCKET:
            return addAtom<zvpBallSocketConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_STIFF_SPRING:
            return addAtom<zvpStiffSpringConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_LIN:
            return addAtom<zvpLinConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_LIN_SOFT:
            return addAtom<zvpLinSoftConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_LIN_LIMIT:
            return addAtom<zvpLinLimitConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_LIN_FRICTION:
            return addAtom<zvpLinFrictionConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_LIN_MOTOR:
            return addAtom<zvpLinMotorConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_2D_ANG:
            return addAtom<zvp2dAngConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_ANG:
            return addAtom<zvpAngConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_ANG_LIMIT:
            return addAtom<zvpAngLimitConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_TWIST_LIMIT:
            return addAtom<zvpTwistLimitConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_CONE_LIMIT:
            return addAtom<zvpConeLimitConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_ANG_FRICTION:
            return addAtom<zvpAngFrictionConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_ANG_MOTOR:
            return addAtom<zvpAngMotorConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_RAGDOLL_MOTOR:
            return addAtom<zvpRagdollMotorConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_PULLEY:
            return addAtom<zvpPulleyConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_RACK_AND_PINION:
            return addAtom<zvpRackAndPinionConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_COG_WHEEL:
            return addAtom<zvpCogWheelConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_SETUP_STABILIZATION:
            return addAtom<zvpSetupStabilizationAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_3D_ANG:
            return addAtom<zvp3dAngConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_DEFORMABLE_3D_LIN:
            return addAtom<zvpDeformableLinConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_DEFORMABLE_3D_ANG:
            return addAtom<zvpDeformableAngConstraintAtom>(block, offset, size, info);
        case zvpConstraintAtom::TYPE_WHEEL_FRICTION:
            return addAtom<zvpWheelFrictionConstraintAtom>(block, offset, size, info);
        // These types are recognised but have no sizes to add here, so they end the walk as an
        // unknown type does.
        case zvpConstraintAtom::TYPE_BRIDGE:
        case zvpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT:
        case zvpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER:
        case zvpConstraintAtom::TYPE_MODIFIER_VISCOUS_SURFACE:
        case zvpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE:
        case zvpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT:
            ZV_ASSERT(0x74890f9d, false, "What do we do here ?");
            return -1;
        default:
            ZV_ASSERT(0xad67de77, false, "Illegal atom.");
            return -1;
        }
    }
} // namespace

// Sums up the solver needs of a whole atom block. If the walk ends early, infoOut keeps what was
// added up to that point, and no error is returned.
void zvpConstraintData::getConstraintInfoUtil(const zvpConstraintAtom* atoms, zvUint32 sizeOfAllAtoms,
                                              ConstraintInfo& infoOut)
{
    infoOut.m_atoms = atoms;
    infoOut.m_sizeOfAllAtoms = sizeOfAllAtoms;
    // Inherited from zvpConstraintInfo, so it can't reach the fields ConstraintInfo adds;
    // m_extraSchemaBytes must therefore be zeroed by the caller.
    infoOut.clear();

    // The size test comes first so that the type word of an empty block is not read.
    ZV_ASSERT(0x7896e9f7, sizeOfAllAtoms < sizeof(zvUint16) || atoms->m_type != zvpConstraintAtom::TYPE_CONTACT,
              "atoms->m_type != zvpConstraintAtom::TYPE_CONTACT");

    // The header the builders write first (pointer-sized members make it 32 bytes).
    infoOut.m_sizeOfSchemas += int(sizeof(zvpJacobianHeaderSchema));

    const char* block = reinterpret_cast<const char*>(atoms);
    // An atom's type word must lie inside the block before it is read.
    const zvInt64 size = sizeOfAllAtoms;
    // Ends on -1 or when fewer than two bytes remain: with a size of 48, offset 48 stops because
    // 50 exceeds 48. An empty block adds only the header.
    for (zvInt64 offset = 0; offset >= 0 && offset + zvInt64(sizeof(zvUint16)) <= size;)
    {
        offset = addAtomAt(block, offset, size, infoOut);
    }
}

namespace zvpBallSocketAtomOps
{
    void setBodyToNotify(zvpBallSocketConstraintAtom& ballSocket, int bodyIdx)
    {
        ZV_ASSERT(0xad808071, bodyIdx >= 0 && bodyIdx <= 1, "Notify body index must be 0 or 1.");
        // Stores a bit mask rather than an index: body 0 becomes 1 and body 1 becomes 2. Masking
        // with 7 keeps the shift within the 8-bit field.
        ballSocket.m_bodiesToNotify = zvUint8(1u << (bodyIdx & 7));
    }

    zvUint8 getNotifiedBodyIndex(const zvpBallSocketConstraintAtom& ballSocket)
    {
        ZV_ASSERT(0xad809032, (ballSocket.m_bodiesToNotify & 3) != 0, "Body to be notified not set.");
        // Reverses the mask written by setBodyToNotify: 1 gives body 0 and 2 gives body 1. An
        // unset mask would also read as body 0, hence the assert.
        return zvUint8(ballSocket.m_bodiesToNotify >> 1);
    }

    void setSolvingMethod(zvpBallSocketConstraintAtom& ballSocket, zvpSetupStabilizationAtom& stabilization, int method)
    {
        // The atom's method and the stabilization flag change together, which keeps
        // isSolvingMethodConsistent true. An unknown method leaves both untouched.
        switch (method)
        {
        case zvpConstraintAtom::METHOD_STABILIZED:
            stabilization.m_enabled = true;
            ballSocket.m_solvingMethod = zvpConstraintAtom::METHOD_STABILIZED;
            break;
        case zvpConstraintAtom::METHOD_OLD:
            stabilization.m_enabled = false;
            ballSocket.m_solvingMethod = zvpConstraintAtom::METHOD_OLD;
            break;
        default:
            ZV_ASSERT(0x3ce72932, false,
                      "Unknown solving method! Please use one of the values in zvpConstraintAtom::SolvingMethod!");
            break;
        }
    }

    void setMaximumLinearImpulse(zvpBallSocketConstraintAtom& ballSocket, zvpSetupStabilizationAtom& stabilization,
                                 zvReal maxImpulse)
    {
        stabilization.m_maxLinImpulse = maxImpulse;
        // ZV_REAL_MAX itself switches the limit off, while a value such as 500 switches it on. The
        // value lives in the stabilization atom and the flag in the ball-socket atom, so both must
        // be set together.
        ballSocket.m_enableLinearImpulseLimit = maxImpulse < ZV_REAL_MAX;
    }
} // namespace zvpBallSocketAtomOps
