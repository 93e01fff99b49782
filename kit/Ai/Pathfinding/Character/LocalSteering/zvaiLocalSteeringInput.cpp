/*
 * Fills and checks the record that carries one character's steering request. The constructor gives
 * each field a known value, and init starts again from those values before it copies in the
 * character's motion, so the desired velocity, goal plane, goal distance and switches have to be
 * set after init. validate then checks the finished record with asserts and changes nothing in it.
 */
#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringInput.h>

#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Ai/Pathfinding/Character/zvaiWarnOnce.h>
#include <Ai/Pathfinding/Common/zvaiReferenceFrame.h>

#include <cmath>

zvaiLocalSteeringInput::zvaiLocalSteeringInput(const zvaiCharacter* character)
    : m_distToLocalGoal(0.0f), m_character(character), m_referenceFrame(ZV_NULL), m_avoidanceProperties(ZV_NULL),
      m_applyKinematicConstraints(false), m_applyAvoidanceSteering(false), m_enableLocalSteering(true)
{
    m_currentPosition.setZero();
    m_currentForward.setZero();
    m_currentUp.setZero();
    m_currentVelocity.setZero();
    m_desiredVelocity.setZero();
    m_localGoalPlane.setZero();
    if (character != ZV_NULL)
    {
        m_avoidanceProperties = character->getAvoidanceProperties();
        // A character may have no avoidance properties, so the pointer is tested before the angle
        // is read. Angles up to 0.1 give no warning.
        if (m_avoidanceProperties != ZV_NULL && m_avoidanceProperties->m_wallFollowingAngle > 0.1f)
        {
            ZVAI_WARN_ONCE(0xFA10BE7A,
                           "Wall-following is in beta. Behavior or interface may change in future releases.");
        }
    }
}

// The block holds at least four vectors in the order position, forward, velocity, up, which is not
// the order of the fields. It must not lie inside this record, because the reset zeroes the fields
// before the block is read.
void zvaiLocalSteeringInput::init(const zvaiCharacter* character, const zvaiReferenceFrame* referenceFrame,
                                  const zvVector4f* positionForwardVelocityUp)
{
    *this = zvaiLocalSteeringInput(character);
    m_currentPosition = positionForwardVelocityUp[0];
    m_currentForward = positionForwardVelocityUp[1];
    m_currentVelocity = positionForwardVelocityUp[2];
    m_currentUp = positionForwardVelocityUp[3];
    m_referenceFrame = referenceFrame;
}

void zvaiLocalSteeringInput::validate() const
{
    ZV_ASSERT(0x746C65A9, m_character != ZV_NULL, "Local steering input m_character is not set");
    // With local steering off only the character is required; the remaining fields are not looked
    // at.
    if (!m_enableLocalSteering)
    {
        return;
    }
    ZV_ASSERT(0x746C65A0, m_currentPosition.isOk<3>(), "Local steering input m_currentPosition is invalid");
    ZV_ASSERT(0x746C65A1, m_currentForward.isOk<3>(), "Local steering input m_currentForward is invalid");
    {
        // The tolerance applies to the squared length: a length of 1.00004 gives about 1.00008 and
        // passes, 1.0001 gives about 1.0002 and fails. The zero case has to be exact.
        const zvReal len2 = m_currentForward.lengthSquared<3>().getReal();
        const bool normalized = std::fabs(len2 - 1.0f) < 1e-4f;
        const bool zero = m_currentForward.getComponent<0>() == 0.0f && m_currentForward.getComponent<1>() == 0.0f &&
                          m_currentForward.getComponent<2>() == 0.0f;
        ZV_ASSERT(0x746C65A2, normalized || zero, "Local steering input m_currentForward is not normalized or zero");
    }
    ZV_ASSERT(0x746C65A3, m_currentVelocity.isOk<4>(), "Local steering input m_currentVelocity is invalid");
    ZV_ASSERT(0x746C65A4, m_desiredVelocity.isOk<3>(), "Local steering input m_desiredVelocity is invalid");
    ZV_ASSERT(0x746C65A7, std::isfinite(m_distToLocalGoal) && m_distToLocalGoal >= 0.0f,
              "Local steering input m_distToLocalGoal is invalid");
    ZV_ASSERT(0x746C65A9, m_localGoalPlane.isOk<4>(), "Local steering input m_localGoalPlane is invalid");
    if (m_referenceFrame != ZV_NULL)
    {
        m_referenceFrame->validate();
    }
}
