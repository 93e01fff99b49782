#pragma once

// A joint between two bodies, described as a packed block of constraint atoms.
// Instances share the data; the world asks it how much solver memory, how many
// solver results and how much per-instance runtime memory it needs.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Physics/Constraint/Atom/zvpConstraintAtom.h>

class zvpConstraintQueryIn;
class zvpConstraintQueryOut;
class zvpSolverResults;

class zvpConstraintData : public zvReferencedObject
{
public:
    enum ConstraintType
    {
        CONSTRAINT_TYPE_BALLANDSOCKET = 0,
        CONSTRAINT_TYPE_HINGE = 1,
        CONSTRAINT_TYPE_LIMITEDHINGE = 2,
        CONSTRAINT_TYPE_POINTTOPATH = 3,
        CONSTRAINT_TYPE_PRISMATIC = 6,
        CONSTRAINT_TYPE_RAGDOLL = 7,
        CONSTRAINT_TYPE_STIFFSPRING = 8,
        CONSTRAINT_TYPE_WHEEL = 9,
        CONSTRAINT_TYPE_GENERIC = 10,
        CONSTRAINT_TYPE_CONTACT = 11,
        CONSTRAINT_TYPE_BREAKABLE = 12,
        CONSTRAINT_TYPE_MALLEABLE = 13,
        CONSTRAINT_TYPE_POINTTOPLANE = 14,
        CONSTRAINT_TYPE_PULLEY = 15,
        CONSTRAINT_TYPE_ROTATIONAL = 16,
        CONSTRAINT_TYPE_HINGE_LIMITS = 18,
        CONSTRAINT_TYPE_RAGDOLL_LIMITS = 19,
        CONSTRAINT_TYPE_CUSTOM = 20,
        CONSTRAINT_TYPE_RACK_AND_PINION = 21,
        CONSTRAINT_TYPE_COG_WHEEL = 22,
        CONSTRAINT_TYPE_FIXED = 23,
        CONSTRAINT_TYPE_DEFORMABLE_FIXED = 24,
        CONSTRAINT_TYPE_LINEAR_SLACK = 25,
        BEGIN_CONSTRAINT_CHAIN_TYPES = 100,
        CONSTRAINT_TYPE_STIFF_SPRING_CHAIN = 100,
        CONSTRAINT_TYPE_BALL_SOCKET_CHAIN = 101,
        CONSTRAINT_TYPE_POWERED_CHAIN = 102
    };

    /// Solver sizes of the data, filled by getConstraintInfo.
    struct ConstraintInfo : public zvpConstraintInfo
    {
        const zvpConstraintAtom* m_atoms;
        zvUint32 m_sizeOfAllAtoms;
        /// Set to 0 by the caller; the atom walk only adds to it.
        zvInt32 m_extraSchemaBytes;
    };

    struct RuntimeInfo
    {
        /// Bytes of per-instance runtime; it starts with m_numSolverResults 8-byte solver results.
        zvInt32 m_sizeOfRuntime;
        zvInt32 m_numSolverResults;
    };

    zvpConstraintData() : m_userData(0) {}

    virtual int getType() const = 0;
    virtual void getConstraintInfo(ConstraintInfo& infoOut) const = 0;
    virtual zvBool isValid() const = 0;

    /// Unsupported here: warns and changes nothing.
    virtual void setMaximumLinearImpulse(zvReal maxImpulse);
    /// Unsupported here: warns and changes nothing.
    virtual void setMaximumAngularImpulse(zvReal maxImpulse);
    virtual void setBreachImpulse(zvReal breachImpulse);
    virtual zvReal getMaximumLinearImpulse() const;
    virtual zvReal getMaximumAngularImpulse() const;
    virtual zvReal getBreachImpulse() const;

    /// Body 0 (A) or 1 (B) gets the breach notifications.
    virtual void setBodyToNotify(int bodyIdx);
    /// Unsupported here: asserts and answers 255.
    virtual zvUint8 getNotifiedBodyIndex() const;
    /// zvpConstraintAtom::SolvingMethod.
    virtual void setSolvingMethod(int method);
    virtual zvResult setInertiaStabilizationFactor(zvReal inertiaStabilizationFactor);
    virtual zvResult getInertiaStabilizationFactor(zvReal& inertiaStabilizationFactorOut) const;

    virtual void getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& infoOut) const = 0;
    /// The solver results at the start of an instance runtime.
    virtual zvpSolverResults* getSolverResults(void* runtime) const;
    /// Zeroes size bytes of the runtime when it is given.
    virtual void initRuntime(void* runtime, int size) const;

    /// Jacobians of a data that is not described by atoms alone (bridge atom).
    virtual void buildJacobian(const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out);
    virtual zvBool isBuildJacobianCallbackRequired() const;
    virtual void buildJacobianCallback(const zvpConstraintQueryIn& in, const zvpConstraintQueryOut& out);

    /// Walks an atom block and fills the solver sizes; m_extraSchemaBytes is only added to.
    /// An illegal atom, or one running past sizeOfAllAtoms, asserts and ends the walk.
    static void getConstraintInfoUtil(const zvpConstraintAtom* atoms, zvUint32 sizeOfAllAtoms, ConstraintInfo& infoOut);

    /// {sizeOfRuntime, numSolverResults} when needed, else {0, 0}.
    ZV_FORCE_INLINE static void setRuntimeInfo(bool needed, int sizeOfRuntime, int numSolverResults,
                                               RuntimeInfo& infoOut)
    {
        infoOut.m_sizeOfRuntime = needed ? sizeOfRuntime : 0;
        infoOut.m_numSolverResults = needed ? numSolverResults : 0;
    }

    zvUint32 m_userData;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The user word fills the tail of the reference word's 8 bytes; the atoms record starts at 16.
static_assert(offsetof(zvpConstraintData, m_userData) == 12 && sizeof(zvpConstraintData) == 16);
#pragma GCC diagnostic pop

/// The breach-notification and stabilized-solving operations that the joints
/// holding a ball-socket atom and a stabilization atom share.
namespace zvpBallSocketAtomOps
{
    void setBodyToNotify(zvpBallSocketConstraintAtom& ballSocket, int bodyIdx);
    zvUint8 getNotifiedBodyIndex(const zvpBallSocketConstraintAtom& ballSocket);
    void setSolvingMethod(zvpBallSocketConstraintAtom& ballSocket, zvpSetupStabilizationAtom& stabilization,
                          int method);
    /// Stores the impulse and turns the linear impulse limit on below ZV_REAL_MAX.
    void setMaximumLinearImpulse(zvpBallSocketConstraintAtom& ballSocket, zvpSetupStabilizationAtom& stabilization,
                                 zvReal maxImpulse);
    /// Stabilized solving is valid only with the stabilization atom enabled.
    ZV_FORCE_INLINE bool isSolvingMethodConsistent(const zvpBallSocketConstraintAtom& ballSocket,
                                                   const zvpSetupStabilizationAtom& stabilization)
    {
        return ballSocket.m_solvingMethod != zvpConstraintAtom::METHOD_STABILIZED || stabilization.m_enabled;
    }
    /// A runtime is needed when wanted or when a breach impulse is set.
    ZV_FORCE_INLINE bool needsRuntime(const zvpBallSocketConstraintAtom& ballSocket, zvBool wantRuntime)
    {
        return wantRuntime || ballSocket.m_breachImpulse != ZV_REAL_MAX;
    }
} // namespace zvpBallSocketAtomOps

/// getConstraintInfo of a class whose atoms record ATOMS is its atom block.
#define ZVP_ATOMS_CONSTRAINT_INFO(ATOMS)                                                                               \
    void getConstraintInfo(ConstraintInfo& infoOut) const override                                                     \
    {                                                                                                                  \
        getConstraintInfoUtil(ATOMS.getAtoms(), ATOMS.getSizeOfAllAtoms(), infoOut);                                   \
    }

/// The notified-body, solving-method and inertia-stabilization slots of a
/// joint whose atoms record ATOMS holds m_ballSocket and m_setupStabilization.
#define ZVP_BALL_SOCKET_ATOM_OPERATIONS(ATOMS)                                                                         \
    void setBodyToNotify(int bodyIdx) override                                                                         \
    {                                                                                                                  \
        zvpBallSocketAtomOps::setBodyToNotify(ATOMS.m_ballSocket, bodyIdx);                                            \
    }                                                                                                                  \
    zvUint8 getNotifiedBodyIndex() const override                                                                      \
    {                                                                                                                  \
        return zvpBallSocketAtomOps::getNotifiedBodyIndex(ATOMS.m_ballSocket);                                         \
    }                                                                                                                  \
    void setSolvingMethod(int method) override                                                                         \
    {                                                                                                                  \
        zvpBallSocketAtomOps::setSolvingMethod(ATOMS.m_ballSocket, ATOMS.m_setupStabilization, method);                \
    }                                                                                                                  \
    zvResult setInertiaStabilizationFactor(zvReal factor) override                                                     \
    {                                                                                                                  \
        ATOMS.m_ballSocket.setInertiaStabilizationFactor(factor);                                                      \
        return ZV_SUCCESS;                                                                                             \
    }                                                                                                                  \
    zvResult getInertiaStabilizationFactor(zvReal& factorOut) const override                                           \
    {                                                                                                                  \
        factorOut = ATOMS.m_ballSocket.m_inertiaStabilizationFactor;                                                   \
        return ZV_SUCCESS;                                                                                             \
    }

/// The breach-impulse slots of a joint whose atoms record ATOMS holds m_ballSocket.
#define ZVP_BREACH_IMPULSE_OPERATIONS(ATOMS)                                                                           \
    void setBreachImpulse(zvReal impulse) override                                                                     \
    {                                                                                                                  \
        ATOMS.m_ballSocket.setBreachImpulse(impulse);                                                                  \
    }                                                                                                                  \
    zvReal getBreachImpulse() const override                                                                           \
    {                                                                                                                  \
        return ATOMS.m_ballSocket.m_breachImpulse;                                                                     \
    }
