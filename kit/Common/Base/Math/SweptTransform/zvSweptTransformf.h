#pragma once

// Motion of a rigid body over one step: centre of mass and orientation at
// the start and at the end.

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>

class zvSweptTransformf
{
public:
    zvSweptTransformf() = default;

    ZV_FORCE_INLINE zvSimdReal getBaseTime() const { return m_centerOfMass0.getW(); }
    ZV_FORCE_INLINE zvSimdReal getInvDeltaTime() const { return m_centerOfMass1.getW(); }

    zvVector4f m_centerOfMass0;     ///< world centre of mass at the start; w = start time t0
    zvVector4f m_centerOfMass1;     ///< world centre of mass at the end; w = inverse delta time (0: infinite step)
    zvQuaternionf m_rotation0;
    zvQuaternionf m_rotation1;
    zvVector4f m_centerOfMassLocal; ///< centre of mass in body space
};
static_assert(sizeof(zvSweptTransformf) == 80 && alignof(zvSweptTransformf) == 16);
