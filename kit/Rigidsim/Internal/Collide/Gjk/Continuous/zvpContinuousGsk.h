#pragma once

// Time of impact of two moving convex shapes by conservative advancement
// over the step's swept transforms, then secant refinement.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Rigidsim/Internal/Collide/Gjk/Continuous/zvp4dGskTolerances.h>

struct zvpAgent3ProcessInput;
struct zvpGskCache;
struct zvpProcessCollisionOutput;

namespace zvpContinuousGsk
{
    /// The safest step of normalised time when the quality settings give none: the search
    /// then takes at most 1 / this many steps instead of looping.
    const zvReal MIN_TIME_STEP_FLOOR = 1e-4f;

    /// relativeLinearTravel: B's travel minus A's over the step (world). The pair record's bodies
    /// must carry motion states. separatingNormal (world, distance in w) is read and rewritten.
    void processCollisionContinuous(const zvpAgent3ProcessInput& input, const zvVector4f& relativeLinearTravel,
                                    const zvVector4f& allowedPenetrationDepth, zvReal advanceSeparation, zvReal toiSeparation,
                                    zvpGskCache& cache, zvVector4f& separatingNormal, zvpProcessCollisionOutput& output);

    /// The tolerances from the quality record; warns when a safety value is not above epsilon.
    void calcTolerances(const zvpAgent3ProcessInput& input, zvReal allowedPenetrationDepth, zvReal advanceSeparation,
                        zvReal toiSeparation, zvp4dGskTolerances& out);
}
