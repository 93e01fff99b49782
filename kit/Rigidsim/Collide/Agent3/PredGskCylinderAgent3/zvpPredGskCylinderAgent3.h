#pragma once

// The predictive GSK agent3 for a cylinder against any convex shape. Each
// cylinder may stand in as a slightly fatter capsule, whose contacts are
// steadier while it rolls; a hysteresis on the tilt of the axis against the
// separating normal and on the capsule's separation switches between them.

#include <Rigidsim/Collide/Agent3/PredGskAgent3/zvpPredGskAgent3.h>

namespace zvpPredGskCylinderAgent3
{
    /// The capsule's radius exceeds the cylinder's by this.
    constexpr zvReal CAPSULE_EXTRA_RADIUS = 0.002f;
    /// Capsule mode is left above this |cos| of the axis against the normal while the capsule penetrates.
    constexpr zvReal LEAVE_CAPSULE_COS = 0.1f;
    /// Capsule mode is resumed below this |cos| or when the capsule is farther apart than RESUME_DISTANCE.
    constexpr zvReal RESUME_CAPSULE_COS = 0.05f;
    constexpr zvReal RESUME_CAPSULE_DISTANCE = 0.01f;

    /// The cache as seen on the capsules of the bodies in capsule mode (ids 0 and 16 are the end points).
    void convertCacheToCapsules(zvUint8 flags, zvpGskCache& cache);
} // namespace zvpPredGskCylinderAgent3

/// Registers one record for (CYLINDER, CONVEX) and reuses it for (CONVEX, CYLINDER).
int zvpPredGskCylinderAgent3_registerAgent3(zvpCollisionDispatcher* dispatcher);
zvpAgentData* zvpPredGskCylinderAgent3_create(const zvpAgent3Input& input, zvpAgentEntry* entry, zvpAgentData* data);
zvpAgentData* zvpPredGskCylinderAgent3_process(const zvpAgent3ProcessInput& input, zvpAgentEntry* entry,
                                               zvpAgentData* data, zvVector4f* separatingNormal,
                                               zvpProcessCollisionOutput& output);
