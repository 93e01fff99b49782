#pragma once

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>

namespace zvQuaternion
{
    /// The shortest-arc rotation taking the unit direction from to the unit direction to.
    void setShortestRotation(const zvVector4f& from, const zvVector4f& to, zvQuaternionf& out);
    /// Rotation angle 2*acos(abs(w)) with abs(w) clamped to 1.
    ZV_FORCE_INLINE zvSimdReal getAngle(const zvQuaternionf& q) { return q.getAngle(); }
}
