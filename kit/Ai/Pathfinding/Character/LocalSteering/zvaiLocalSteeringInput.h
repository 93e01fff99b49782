#pragma once

// One character's request for a steering velocity in one step: its state,
// the velocity path following wants, the local goal and the switches for
// avoidance and movement limits. A plain record, copied by value.

#include <Common/Base/Math/Vector/zvVector4f.h>

class zvaiCharacter;
class zvaiAvoidanceProperties;
struct zvaiReferenceFrame;

struct zvaiLocalSteeringInput
{
    zvaiLocalSteeringInput() : zvaiLocalSteeringInput(ZV_NULL) {}
    /// Zero vectors, the character's avoidance properties, local steering on, the rest off.
    explicit zvaiLocalSteeringInput(const zvaiCharacter* character);

    /// The constructor, then position, forward, velocity and up from the block, unchanged.
    void init(const zvaiCharacter* character, const zvaiReferenceFrame* referenceFrame,
              const zvVector4f* positionForwardVelocityUp);
    void validate() const;

    zvVector4f m_currentPosition;
    /// Unit length or zero.
    zvVector4f m_currentForward;
    zvVector4f m_currentUp;
    zvVector4f m_currentVelocity;
    zvVector4f m_desiredVelocity;
    /// Normal in xyz, offset in w: contacts beyond it are not penalised.
    zvVector4f m_localGoalPlane;
    /// >= 0; also widens the range in which boundaries count.
    zvReal m_distToLocalGoal;
    const zvaiCharacter* m_character;
    const zvaiReferenceFrame* m_referenceFrame;
    const zvaiAvoidanceProperties* m_avoidanceProperties;
    bool m_applyKinematicConstraints;
    bool m_applyAvoidanceSteering;
    bool m_enableLocalSteering;
};
