#pragma once

// Building blocks of the position-stabilised and deformable solves: where the
// bodies will be at the end of the sub-step, the 3 x 3 effective-mass
// matrices of a point and of a three-axis angular lock, and their inversion.
// Symmetric matrices travel as a diagonal (xx, yy, zz) and an off-diagonal
// (xy, yz, zx) vector.

#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfo.h>

/// A body at the end of the sub-step.
struct alignas(16) zvpPredictedTransform
{
    /// Principal frame to world.
    zvQuaternionf m_orientation;
    zvVector4f m_centerOfMass;
};

/// From the velocities blended with the summed ones by the inverse integration factor.
void zvpPredictBodyTransforms(const zvpSolverInfo& info, const zvpVelocityAccumulator& bodyA,
                              const zvpVelocityAccumulator& bodyB, zvpPredictedTransform& outA,
                              zvpPredictedTransform& outB);
/// From the summed velocities alone.
void zvpPredictBodyTransformsFromSums(const zvpSolverInfo& info, const zvpVelocityAccumulator& bodyA,
                                      const zvpVelocityAccumulator& bodyB, zvpPredictedTransform& outA,
                                      zvpPredictedTransform& outB);

/// Inverse of a symmetric matrix; zero when the matrix scaled by its largest element has |det| <= FLT_EPSILON.
void zvpInvertSymmetricMatrix3(const zvVector4f& diag, const zvVector4f& offDiag, zvVector4f& invDiagOut,
                               zvVector4f& invOffDiagOut);
/// The inverse of the same test applied to rhs.
void zvpSolveSymmetricMatrix3(const zvVector4f& diag, const zvVector4f& offDiag, const zvVector4f& rhs,
                              zvVector4f& out);

/// Rows of a three-axis point constraint along the columns of axes, from unit arms (length in w), and
/// K_ij = LA lA sum(jA_i jA_j mA) + LB lB sum(jB_i jB_j mB) + (mA.w + mB.w) on the diagonal.
/// Rows come out as the columns of rowsA and rowsB, in the principal frames.
void zvpComputeBallSocketMassMatrix(const zvMatrix3f& axes, zvSimdReal effLeverA, zvSimdReal effLeverB,
                                    const zvpPredictedTransform& predA, const zvpPredictedTransform& predB,
                                    const zvVector4f& armA, const zvVector4f& armB, const zvpVelocityAccumulator& bodyA,
                                    const zvpVelocityAccumulator& bodyB, zvMatrix3f& massOut, zvMatrix3f& rowsA,
                                    zvMatrix3f& rowsB);

/// Impulse d (dK)^-1 error; linear and angular parts clamped to their own lengths; the temps gain the
/// unclamped impulse.
void zvpSolveStableBallSocketCore(const zvMatrix3f& axes, zvSimdReal effLeverA, zvSimdReal effLeverB,
                                  const zvpPredictedTransform& predA, const zvpPredictedTransform& predB,
                                  const zvVector4f& armA, const zvVector4f& armB, const zvVector4f& error,
                                  zvSimdReal maxLinearImpulse, zvSimdReal maxAngularImpulse,
                                  zvpVelocityAccumulator& bodyA, zvpVelocityAccumulator& bodyB,
                                  zvpSolverElemTemp* temps);

/// Three-axis angular lock between the frames sA and sB (relative to the principal frames).
void zvpSolveStableAngularCore(zvSimdReal errorFactor, zvSimdReal maxImpulse, const zvQuaternionf& frameA,
                               const zvQuaternionf& frameB, const zvQuaternionf& predictedA,
                               const zvQuaternionf& predictedB, zvpVelocityAccumulator& bodyA,
                               zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps);

/// Point-constraint matrix from world arms, without lever scales; rows as for the ball-and-socket.
void zvpComputePointMassMatrix(const zvQuaternionf& predictedA, const zvQuaternionf& predictedB,
                               const zvVector4f& worldArmA, const zvVector4f& worldArmB, const zvVector4f& invMassesA,
                               const zvVector4f& invMassesB, zvVector4f& diagOut, zvVector4f& offDiagOut,
                               zvMatrix3f& rowsA, zvMatrix3f& rowsB);

/// Per-axis bounds |Y n| blended by t towards |U n| when the yield test holds (all lanes), else |Y n|.
void zvpComputeDeformableLimits(const zvVector4f& yieldDiag, const zvVector4f& yieldOffDiag,
                                const zvVector4f& ultimateDiag, const zvVector4f& ultimateOffDiag,
                                const zvVector4f& dir, zvSimdReal blend, zvVector4fComparison yielded, zvVector4f& out);

struct zvpDeformableLinSchema;
struct zvpDeformableAngSchema;
void zvpSolveDeformableLinearCore(const zvpPredictedTransform& predA, const zvpPredictedTransform& predB,
                                  const zvpDeformableLinSchema& schema, zvpVelocityAccumulator& bodyA,
                                  zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps);
void zvpSolveDeformableAngularCore(const zvpPredictedTransform& predA, const zvpPredictedTransform& predB,
                                   const zvpDeformableAngSchema& schema, zvpVelocityAccumulator& bodyA,
                                   zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps);
