#pragma once

// Wraps a constraint data and breaks it when the impulses the solver applies
// for it pass a limit: a broken constraint builds no rows, tells its
// listeners and the world's, and may remove itself or take back the velocity
// change of the step that broke it.

#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Physics/Constraint/Atom/zvpBridgeAtoms.h>
#include <Physics/Constraint/Data/zvpWrappedConstraintData.h>

class zvpConstraintInstance;

class zvpBreakableConstraintData : public zvpWrappedConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBreakableConstraintData)

    /// Behind the child's runtime: the broken flag and the velocities saved when the rows were built.
    struct Runtime
    {
        zvUint8 m_isBroken;
        zvUint8 m_pad[3];
        zvReal m_linearVelocityA[3];
        zvReal m_linearVelocityB[3];
        zvReal m_angularVelocityA[3];
        zvReal m_angularVelocityB[3];
    };
    static_assert(sizeof(Runtime) == 52);

    explicit zvpBreakableConstraintData(zvpConstraintData* child);
    /// For a wrapper loaded in place: every byte stays as loaded.
    explicit zvpBreakableConstraintData(zvFinishFlag) : zvpWrappedConstraintData(ZV_NULL) {}

    int getType() const override { return CONSTRAINT_TYPE_BREAKABLE; }
    void getConstraintInfo(ConstraintInfo& infoOut) const override;
    /// Always a runtime, whatever is asked: the child's bytes and results plus this wrapper's record.
    void getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& infoOut) const override;
    void buildJacobian(const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out) override;
    zvBool isBuildJacobianCallbackRequired() const override { return true; }
    void buildJacobianCallback(const zvpConstraintQueryIn& in, const zvpConstraintQueryOut& out) override;
    zvpWrappedConstraintData* clone() const override;

    /// Fires the broken or repaired callbacks when the state changes.
    void setBroken(zvpConstraintInstance* instance, zvBool broken, zvReal impulse = 0.0f);
    /// The wrapper's record inside a constraint's runtime.
    ZV_FORCE_INLINE Runtime* getRuntime(void* runtime) const
    {
        return reinterpret_cast<Runtime*>(static_cast<zvUint8*>(runtime) + m_childRuntimeSize);
    }
    /// The child's runtime bytes and solver results (0 without a child).
    void computeChildSizes();

    ZV_FORCE_INLINE void setSolverResultLimit(zvReal limit) { m_solverResultLimit = limit; }
    ZV_FORCE_INLINE zvReal getSolverResultLimit() const { return m_solverResultLimit; }
    ZV_FORCE_INLINE void setRemoveWhenBroken(zvBool remove) { m_removeWhenBroken = remove; }
    ZV_FORCE_INLINE zvBool getRemoveWhenBroken() const { return m_removeWhenBroken; }
    ZV_FORCE_INLINE void setRevertBackVelocityOnBreak(zvBool revert) { m_revertBackVelocityOnBreak = revert; }
    ZV_FORCE_INLINE zvBool getRevertBackVelocityOnBreak() const { return m_revertBackVelocityOnBreak; }

public:
    zvpBridgeAtoms m_atoms;
    zvUint16 m_childRuntimeSize;
    zvUint16 m_childNumSolverResults;
    zvReal m_solverResultLimit;
    zvBool m_removeWhenBroken;
    zvBool m_revertBackVelocityOnBreak;
};

/// The loaders' last step on a loaded breakable data (its "zv.PostFinish"): the child's runtime size and result
/// count are not stored, so they are asked of the wrapped data again.
void zvpBreakableConstraintData_postFinish(void* object);
