#pragma once

// Transform and swept transform of a moving body, with the per-body limits
// the integrator reads. The transform is always the body frame at the end of
// the sweep.

#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/SweptTransform/zvSweptTransformf.h>
#include <Common/Base/Math/Types/zvHalf.h>
#include <Common/Base/Math/Types/zvUFloat8.h>

class zvMotionState
{
public:
    zvMotionState() = default;

    /// Both centres at the position (w = 0), both rotations the quaternion, the limits reset.
    void initMotionState(const zvVector4f& position, const zvQuaternionf& rotation);

    ZV_FORCE_INLINE const zvTransformf& getTransform() const { return m_transform; }
    ZV_FORCE_INLINE zvTransformf& getTransform() { return m_transform; }
    ZV_FORCE_INLINE const zvSweptTransformf& getSweptTransform() const { return m_sweptTransform; }
    ZV_FORCE_INLINE zvSweptTransformf& getSweptTransform() { return m_sweptTransform; }

    zvTransformf m_transform;
    zvSweptTransformf m_sweptTransform;
    zvVector4f m_deltaAngle; ///< axis times angle of the last step; w the largest angle moved
    zvReal m_objectRadius;
    zvHalf m_linearDamping;
    zvHalf m_angularDamping;
    zvHalf m_timeFactor;
    zvUFloat8 m_maxLinearVelocity;
    zvUFloat8 m_maxAngularVelocity;
    zvUint8 m_deactivationClass;
};
static_assert(sizeof(zvMotionState) == 176 && alignof(zvMotionState) == 16);
