#pragma once

// Stateless operations that turn velocities into motion over arrays of
// entities: the solver's accumulators from the motions and back, the
// integration of islands without constraints, the re-integration of the
// current step and the deactivation bookkeeping of every integrated motion.

#include <Common/Base/Math/Types/zvStepInfo.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvMotionState;
class zvpEntity;
class zvpMotion;
class zvpVelocityAccumulator;
struct zvpSolverInfo;

namespace zvpRigidMotionUtil
{
    /// Where each array element's motion lies: the entity's embedded motion, or the element itself.
    int entityMotionOffset();
    constexpr int MOTIONS_IN_ARRAY = 0;

    /// Result of the integrators when no motion was counted.
    constexpr int NO_MOTION_COUNTED = 0x7FFFFFFF;

    /// One accumulator per element, in order; returns the position behind the last one written.
    zvpVelocityAccumulator* buildAccumulators(const zvStepInfo& info, zvpEntity* const* entities, int numEntities,
                                              int motionOffset, zvpVelocityAccumulator* accumulatorsOut);
    /// For bodies solved outside an island: the motions' own velocities stay as they are.
    zvpVelocityAccumulator* buildAccumulatorsForBodies(const zvStepInfo& info, zvpEntity* const* entities,
                                                       int numEntities, zvpVelocityAccumulator* accumulatorsOut);

    /// Takes the solved velocities, integrates and runs the deactivation bookkeeping; returns the
    /// smallest over the motions of the larger of their two newest inactive-frame counts.
    int integrateFromAccumulators(const zvpSolverInfo& si, const zvStepInfo& info,
                                  const zvpVelocityAccumulator* accumulators, zvpEntity* const* entities,
                                  int numEntities, int motionOffset);
    /// Gravity, damping and integration of motions without constraints; result as above.
    int integrateUnconstrained(const zvpSolverInfo& si, const zvStepInfo& info, const zvVector4f& gravityPerStep,
                               zvpEntity* const* entities, int numEntities);
    /// Integrates every non-fixed motion over the step with its own (clamped) velocities; no gravity,
    /// damping or bookkeeping.
    void setSweptTransformsToTime(const zvStepInfo& info, zvpEntity* const* entities, int numEntities);

    /// True when every motion may deactivate now.
    bool checkMotions(const zvStepInfo& info, zvpEntity* const* entities, int numEntities);

    /// The bookkeeping of one motion; the larger of its two newest counts.
    int deactivationCheck(const zvpSolverInfo& si, zvpMotion& motion);
    /// The world-space velocities the motion state moved with in its last integration step, from its sweep;
    /// the stored velocities can differ from them after a constraint solve.
    void getMovedVelocities(const zvMotionState& state, zvVector4f& linearVelocity, zvVector4f& angularVelocity);
    /// Scales both velocities to the motion state's maxima.
    void clipVelocities(const zvMotionState& state, zvVector4f& linearVelocity, zvVector4f& angularVelocity);
    /// One step of the motion state with the given velocities, clamping them in place.
    void integrateMotionState(const zvStepInfo& info, zvVector4f& linearVelocity, zvVector4f& angularVelocity,
                              zvMotionState& state);
} // namespace zvpRigidMotionUtil
