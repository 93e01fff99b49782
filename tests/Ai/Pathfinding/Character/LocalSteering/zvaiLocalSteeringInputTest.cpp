/*
 * Checks the local steering input through a fixture with one character and its avoidance
 * properties: what construction and init() copy, what validate() reports, and a warning raised
 * while an input is constructed. The validation test starts from an input that passes, spoils one
 * field and counts the reports by id and in total. Since the character refers to the fixture's
 * properties object, a change made there reaches the inputs built afterwards.
 */
#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringInput.h>

#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Ai/Pathfinding/Common/zvaiReferenceFrame.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    struct zvaiLocalSteeringInputTest : public ::testing::Test
    {
        zvaiLocalSteeringInputTest()
        {
            // The fixture keeps the references that new gives for both objects, and the destructor
            // drops them.
            m_properties = new zvaiAvoidanceProperties();
            m_properties->m_localSensorAabb = zvAabb(zvVector4f(-4, -4, -1), zvVector4f(4, 4, 1));
            zvaiCharacter::Cinfo cinfo;
            cinfo.m_up = zvVector4f(0, 0, 1);
            cinfo.m_radius = 0.5f;
            cinfo.m_desiredSpeed = 1.0f;
            cinfo.m_avoidanceProperties = m_properties;
            m_character = new zvaiCharacter(cinfo);
        }
        ~zvaiLocalSteeringInputTest() override
        {
            m_character->removeReference();
            m_properties->removeReference();
        }

        zvaiAvoidanceProperties* m_properties;
        zvaiCharacter* m_character;
    };
} // namespace

TEST_F(zvaiLocalSteeringInputTest, ConstructionAndInit)
{
    zvaiLocalSteeringInput input(m_character);
    EXPECT_EQ(m_character, input.m_character);
    EXPECT_EQ(m_properties, input.m_avoidanceProperties);
    EXPECT_TRUE(input.m_enableLocalSteering);
    EXPECT_FALSE(input.m_applyAvoidanceSteering);
    EXPECT_FALSE(input.m_applyKinematicConstraints);
    EXPECT_EQ(0.0f, input.m_distToLocalGoal);
    // The entries are position, forward, velocity and up, in that order. The velocity has a fourth
    // component of 7, so comparing four lanes also shows that w is copied.
    const zvVector4f block[4] = {zvVector4f(1, 2, 3), zvVector4f(0, 1, 0), zvVector4f(4, 5, 6, 7), zvVector4f(0, 0, 1)};
    zvaiReferenceFrame frame;
    input.init(m_character, &frame, block);
    EXPECT_TRUE(input.m_currentPosition.allExactlyEqual<4>(block[0]));
    EXPECT_TRUE(input.m_currentForward.allExactlyEqual<4>(block[1]));
    EXPECT_TRUE(input.m_currentVelocity.allExactlyEqual<4>(block[2]));
    EXPECT_TRUE(input.m_currentUp.allExactlyEqual<4>(block[3]));
    EXPECT_EQ(&frame, input.m_referenceFrame);
}

TEST_F(zvaiLocalSteeringInputTest, ValidationNamesEachBadField)
{
    const zvReal nan = std::nanf("");
    // Here id is the report the spoiled field must cause exactly once, and reports is the total of
    // all ids. The total catches extra messages: a NaN forward gives two, one for not being finite
    // and one for its length.
    struct Row
    {
        zvUint32 id;
        int reports;
        std::function<void(zvaiLocalSteeringInput&)> spoil;
    } rows[] = {
        {0x746C65A0, 1, [&](zvaiLocalSteeringInput& i) { i.m_currentPosition = zvVector4f(0, nan, 0); }},
        // NaN is not normalised either.
        {0x746C65A1, 2, [&](zvaiLocalSteeringInput& i) { i.m_currentForward = zvVector4f(nan, 0, 0); }},
        {0x746C65A2, 1, [&](zvaiLocalSteeringInput& i) { i.m_currentForward = zvVector4f(0.5f, 0, 0); }},
        {0x746C65A3, 1, [&](zvaiLocalSteeringInput& i) { i.m_currentVelocity = zvVector4f(0, 0, 0, nan); }},
        {0x746C65A4, 1, [&](zvaiLocalSteeringInput& i) { i.m_desiredVelocity = zvVector4f(0, 0, nan); }},
        {0x746C65A7, 1, [&](zvaiLocalSteeringInput& i) { i.m_distToLocalGoal = -1.0f; }},
        {0x746C65A7, 1, [&](zvaiLocalSteeringInput& i) { i.m_distToLocalGoal = INFINITY; }},
        {0x746C65A9, 1, [&](zvaiLocalSteeringInput& i) { i.m_localGoalPlane = zvVector4f(0, 0, 1, nan); }},
        {0x746C65A9, 1, [&](zvaiLocalSteeringInput& i) { i.m_character = ZV_NULL; }},
    };
    for (const Row& row : rows)
    {
        zvaiLocalSteeringInput input(m_character);
        // A unit forward lets the untouched input pass. The count of zero before spoil() then
        // proves that whatever is counted later comes from the spoiled field.
        input.m_currentForward = zvVector4f(0, 1, 0);
        zvTest::MessageCapture capture;
        input.validate();
        EXPECT_EQ(0, capture.count("[0x"));
        row.spoil(input);
        input.validate();
        EXPECT_EQ(1, capture.countId(row.id)) << std::hex << row.id;
        EXPECT_EQ(row.reports, capture.count("[0x")) << capture.text();
    }

    // Switched off, only the character is needed.
    zvaiLocalSteeringInput off(m_character);
    // With steering on, a NaN position and a negative goal distance are each reported, as the rows
    // above show. With it off the same values must pass in silence.
    off.m_enableLocalSteering = false;
    off.m_currentPosition = zvVector4f(nan, nan, nan);
    off.m_distToLocalGoal = -5.0f;
    zvTest::MessageCapture capture;
    off.validate();
    EXPECT_EQ(0, capture.count("[0x"));

    // A bad reference frame is reported through the input.
    zvaiReferenceFrame frame;
    frame.m_angularVelocity = zvVector4f(0, nan, 0);
    zvaiLocalSteeringInput framed(m_character);
    framed.m_referenceFrame = &frame;
    framed.validate();
    // This is the capture that counted zero just above, so the id can come only from the framed
    // input. Other reports are not counted here.
    EXPECT_TRUE(capture.hasId(0x4DFA1872));
}

TEST_F(zvaiLocalSteeringInputTest, WallFollowingBetaWarnsOnceAboveTheDefault)
{
    // A warning given once would stay silent if an earlier test in the process had raised it, so
    // the id is enabled again before counting.
    zvError::getInstance().setEnabled(0xFA10BE7A, true);
    zvTest::MessageCapture capture;
    zvaiLocalSteeringInput atDefault(m_character);
    EXPECT_FALSE(capture.hasId(0xFA10BE7A));
    // Both later inputs see 0.2 through the shared properties, and constructing them is all that
    // happens. Two constructions and one message show that the second is held back.
    m_properties->m_wallFollowingAngle = 0.2f;
    zvaiLocalSteeringInput first(m_character);
    zvaiLocalSteeringInput second(m_character);
    EXPECT_EQ(1, capture.countId(0xFA10BE7A));
}
