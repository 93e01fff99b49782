#pragma once

// The parts of the collision input that the GSK agent steps read.

#include <Common/Base/Math/Types/zvStepInfo.h>
#include <Rigidsim/Internal/Collide/Gjk/Agent/zvpCollisionQualityInfo.h>

struct zvpProcessCollisionInput
{
    /// Largest gap between surfaces for which contact points are reported.
    zvReal m_tolerance;
    zvStepInfo m_stepInfo;
    const zvpCollisionQualityInfo* m_collisionQualityInfo;
    /// Nonzero: a new point whose B feature is not a triangle is not registered with the
    /// contact manager during the step (it becomes a potential contact instead).
    zvInt32 m_deferContactCreation;
};
