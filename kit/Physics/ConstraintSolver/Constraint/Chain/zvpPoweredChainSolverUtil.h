#pragma once

// The pieces of the powered-chain solve: the type 42 build with its
// assembled and factorized 6 x 6 blocks, the masking of held motor rows, the
// refactorization from a link on, the right-hand sides, the forward
// substitution and the two searches of the motor active set.

#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianChainSchemas.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfo.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverStepTemp.h>

struct zvpCfmParam
{
    zvReal cfmLinAdd;
    zvReal cfmLinMul;
    zvReal cfmAngAdd;
    zvReal cfmAngMul;
};

struct zvpPoweredChainBuildJacobianParams
{
    zvInt32 m_numConstraints;
    zvReal m_tau;
    zvReal m_damping;
    zvpCfmParam m_cfm;
    const zvpVelocityAccumulatorOffset* m_accumulators;
    const void* m_accumsBase;
    const zvp3dAngularMotorSolverInfo* m_motorsState;
    /// Copied into the schema, read by nobody.
    zvUint32 m_userWord;
    zvUint8* m_childConstraintStatusWriteBackBuffer;
    /// End of the angular rows the caller wrote.
    const void* m_jacobiansEnd;
};

/// One powered solve's view of its schema.
struct alignas(16) zvpChainSolverInfo
{
    const zvpSolverInfo* m_solverInfo;
    zvInt32 m_numLinks;
    zvVector4f m_tau;
    zvVector4f m_damping;
    const zvp1Lin2AngJacobian* m_j;
    const zvp2AngJacobian* m_jAng;
    const zvpVelocityAccumulatorOffset* m_va;
    zvpVelocityAccumulator* m_accumsBase;
    zvpConstraintChainMatrix6Triple* m_triples;
    zvp3dAngularMotorSolverInfo* m_motorsState;
    zvVector8f* m_gTempBuffer;
    zvVector8f* m_velocitiesBuffer;

    void set(const zvpSolverInfo& info, zvpVelocityAccumulator* accumulators, zvpJacobianPoweredChainSchema& schema);
    zvpVelocityAccumulator& body(int k) const
    {
        return *reinterpret_cast<zvpVelocityAccumulator*>(reinterpret_cast<char*>(m_accumsBase) + m_va[k]);
    }
};

/// Type 42 at the cursor over the rows the caller wrote at getElement(s, 0) and getElement(s, n).
void zvpBuildPoweredChainJacobian(const zvpPoweredChainBuildJacobianParams& params, zvpConstraintQueryOut& out);

namespace zvpPoweredChainSolverUtil
{
    typedef zvpVelocityAccumulatorOffset Offset;

    void buildDiagonalBlock(int i, const zvpCfmParam& cfm, const zvp1Lin2AngJacobian* linearRows,
                            const zvp2AngJacobian* angularRows, const Offset* offsets, const void* accumulatorsBase,
                            zvMatrix6f& out);
    void buildCouplingBlock(int i, const zvp1Lin2AngJacobian* linearRows, const zvp2AngJacobian* angularRows,
                            const Offset* offsets, const void* accumulatorsBase, zvMatrix6f& out);
    /// Assembles and factorizes all n links; outSize must be 960n bytes.
    void buildMatrixTriples(int n, const zvpCfmParam& cfm, const zvp3dAngularMotorSolverInfo* motors,
                            const zvp1Lin2AngJacobian* linearRows, const zvp2AngJacobian* angularRows,
                            const Offset* offsets, const void* accumulatorsBase,
                            zvpConstraintChainMatrix6Triple* triplesOut, int outSize);

    /// Matrices 0 to 2 of one link from its assembled blocks; coupling and previous carry the chain along.
    void factorizeLink(zvpConstraintChainMatrix6Triple& triple, const zvp3dAngularMotorSolverInfo& motor,
                       zvMatrix6f& coupling, const zvMatrix6f*& previousMultiplier);
    /// Refactorizes links max(k - 1, 0) to n - 1.
    void refactorizeFrom(int k, int n, const zvp3dAngularMotorSolverInfo* motors,
                         zvpConstraintChainMatrix6Triple* triples);
    /// Held rows lose their coupling to the next link...
    void maskCoupling(const zvp3dAngularMotorSolverInfo& motor, zvMatrix6f& coupling);
    /// ...and the previous link's coupling to them.
    void maskPreviousCoupling(const zvp3dAngularMotorSolverInfo& motor, zvMatrix6f& previousCoupling);

    void computeVelocities(const zvSolverStepTemp& step, const zvpChainSolverInfo& info, zvVector8f* velocitiesOut);
    void setHeldRhs(int i, int k, const zvp3dAngularMotorSolverInfo* motors, zvVector8f* velocities);
    void setFreeRhs(int i, int k, const zvpChainSolverInfo& info, zvVector8f* velocities);
    /// g(0) = 0, g(i + 1) = invPivot(i) (velocities(i) - previousCoupling(i) g(i)).
    void forwardSubstitute(const zvpChainSolverInfo& info, zvVector8f* g);

    /// A held row whose produced velocity crossed its free right-hand side; link -1 when none. The winner
    /// is freed.
    void findMotorToRelease(const zvpChainSolverInfo& info, int& linkOut, int& rowOut);
    /// A free row whose impulse leaves its bounds by more than 5 percent; link -1 when none. The winner is
    /// held at the bound it passed.
    void findMotorToHold(const zvpChainSolverInfo& info, int& linkOut, int& rowOut);
} // namespace zvpPoweredChainSolverUtil
