#pragma once

// A chain of powered links: a ball-and-socket between neighbouring bodies
// and three angular motors driving their relative orientation.

#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainData.h>

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>

class zvpConstraintChainInstance;
class zvpConstraintMotor;

struct zvpPoweredChainDataConstraintInfo
{
    zvVector4f m_pivotInA;
    zvVector4f m_pivotInB;
    /// The constraint frame in A and in B.
    zvQuaternionf m_aTc;
    zvQuaternionf m_bTc;
    /// One reference each.
    zvpConstraintMotor* m_motors[3];
    zvBool m_switchBodies;
};

class zvpPoweredChainData : public zvpConstraintChainDataBase<zvpPoweredChainDataConstraintInfo>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpPoweredChainData)
    typedef zvpPoweredChainDataConstraintInfo ConstraintInfo;

    zvpPoweredChainData();
    explicit zvpPoweredChainData(zvFinishFlag flag) : zvpConstraintChainDataBase(flag) {}
    /// Releases the motors.
    ~zvpPoweredChainData() override;

    /// Appends one link record; references the three motors, m_bTc the identity.
    void addConstraintInfo(const zvVector4f& pivotInA, const zvVector4f& pivotInB, const zvQuaternionf& aTc,
                           zvpConstraintMotor* xMotor, zvpConstraintMotor* yMotor, zvpConstraintMotor* zMotor);

    int getType() const override { return CONSTRAINT_TYPE_POWERED_CHAIN; }
    void getConstraintInfo(zvpConstraintData::ConstraintInfo& infoOut) const override;
    /// Always a runtime: results, motor states, previous frames.
    void getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& infoOut) const override;
    /// The runtime itself.
    zvpSolverResults* getSolverResults(void* runtime) const override;
    void buildJacobian(const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out) override;

    /// Motor motorIndex (0 to 2) of link constraintIndex takes part again (state 2 cleared to free).
    static void enableMotor(zvpConstraintChainInstance* instance, int constraintIndex, int motorIndex);
    /// Motor motorIndex of link constraintIndex is held off.
    static void disableMotor(zvpConstraintChainInstance* instance, int constraintIndex, int motorIndex);

    /// Runtime areas of n links: 6n results, n state bytes padded to 4, n previous frames.
    static int getRuntimeSize(int n) { return 64 * n + ((n + 3) & ~3); }
    static zvUint8* getMotorStates(void* runtime, int n) { return static_cast<zvUint8*>(runtime) + 48 * n; }
    /// The previous frames follow the state bytes, so they are only 4-byte aligned: read and
    /// write them as bytes (16 per link), never through a quaternion pointer.
    static zvUint8* getPreviousFrames(void* runtime, int n) { return getMotorStates(runtime, n) + ((n + 3) & ~3); }

    zvReal m_tau;
    zvReal m_damping;
    zvReal m_cfmLinAdd;
    zvReal m_cfmLinMul;
    zvReal m_cfmAngAdd;
    zvReal m_cfmAngMul;
    zvReal m_maxErrorDistance;
};
