#pragma once

// Evaluation of swept transforms at a time inside the step, and the
// operations that keep a motion state's transform, sweep and swept angle
// consistent.

#include <Common/Base/Math/SweptTransform/zvMotionState.h>
#include <Common/Base/Math/Types/zvStepInfo.h>

namespace zvSweptTransformfUtil
{
    void setTimeInformation(zvSimdReal startTime, zvSimdReal invDeltaTime, zvMotionState& ms);
    inline void setTimeInformation(zvReal startTime, zvReal invDeltaTime, zvMotionState& ms)
    {
        setTimeInformation(zvSimdReal(startTime), zvSimdReal(invDeltaTime), ms);
    }

    /// u = (time - t0 + offset) * inverse delta time, with the period and range checks.
    zvSimdReal getInterpolationValue(const zvSweptTransformf& st, zvSimdReal time, zvSimdReal offset);

    void calcTransformAtTime(const zvSweptTransformf& st, zvSimdReal time, zvTransformf& out);
    inline void calcTransformAtTime(const zvSweptTransformf& st, zvReal time, zvTransformf& out)
    {
        calcTransformAtTime(st, zvSimdReal(time), out);
    }
    inline void calcTransformAtTimeFloat(const zvSweptTransformf& st, zvReal time, zvTransformf& out)
    {
        calcTransformAtTime(st, zvSimdReal(time), out);
    }
    void calcTransformAtTimeOffset(const zvSweptTransformf& st, zvSimdReal time, zvSimdReal offset, zvTransformf& out);

    /// The approximate interpolation at a normalised time, without checks.
    void calcTransformAtT(const zvSweptTransformf& st, zvSimdReal u, zvTransformf& out);
    void calcRotationAtT(const zvSweptTransformf& st, zvSimdReal u, zvQuaternionf& out);

    void setMotionStatePositionAndRotation(const zvVector4f& position, const zvQuaternionf& q, zvMotionState& ms);
    void setMotionStatePosition(const zvVector4f& position, zvMotionState& ms);
    void setMotionStateRotation(const zvQuaternionf& q, zvMotionState& ms);
    void setMotionStateCenterOfMassLocal(const zvVector4f& centerOfMassLocal, zvMotionState& ms);
    void setMotionStateFromTransform(const zvTransformf& t, zvMotionState& ms);
    /// The old end becomes the start; the given centre of mass and orientation the end.
    void keyframeMotionState(const zvStepInfo& stepInfo, const zvVector4f& centerOfMass, const zvQuaternionf& q, zvMotionState& ms);
    /// Moves the end of the sweep back to the time.
    void backStepMotionState(zvSimdReal time, zvMotionState& ms);
    /// Collapses the sweep at the time.
    void freezeMotionState(zvSimdReal time, zvMotionState& ms);
}
