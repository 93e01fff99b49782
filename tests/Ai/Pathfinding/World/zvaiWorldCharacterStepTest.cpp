/*
 * Runs character steps on small test worlds and reads the outcome from what the step leaves
 * behind: velocities, forwards, faces, reference counts, captured message ids and listener
 * records. The fixture's add() registers a character both in its own list and with its behaviour,
 * so the argument-less step() passes two sets that agree, while tests of bad input call the longer
 * step() with sets of their own. Neighbour detection is observed indirectly, through the shrinking
 * of a character's adaptive range. Steps change character state that persists, so tests that loop
 * over rows or rounds put back the fields they compare. The last test needs no fixture and also
 * integrates motion, so that a character really travels along its path.
 */
#include <Ai/Pathfinding/World/zvaiWorldCharacterStep.h>

#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringFilter.h>
#include <Ai/Pathfinding/Common/zvaiReferenceFrame.h>
#include <Support/Ai/zvaiTestBehaviors.h>
#include <Ai/Pathfinding/World/zvaiWorldTestWorld.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

namespace
{
    /// Counts the two character-step callbacks and what their contexts held.
    struct StepListener : public zvaiWorld::Listener
    {
        void preCharacterStepCallback(const void* context) override
        {
            const auto& c = *static_cast<const zvaiWorld::CharacterStepCallbackContext*>(context);
            // Stores -1 for a null inputs pointer, so that an absent array can be told from an
            // empty one, which would store 0.
            m_pre.push_back(c.m_localSteeringInputs ? c.m_localSteeringInputs->getSize() : -1);
            EXPECT_EQ(c.m_callbackType, zvaiWorld::CALLBACK_PRECHARACTER_STEP);
        }
        void postCharacterStepCallback(const void* context) override
        {
            const auto& c = *static_cast<const zvaiWorld::CharacterStepCallbackContext*>(context);
            m_post.push_back(c.m_localSteeringInputs ? c.m_localSteeringInputs->getSize() : -1);
            EXPECT_EQ(c.m_callbackType, zvaiWorld::CALLBACK_POSTCHARACTER_STEP);
            // The expected count is 0 unless the test sets it, so a test whose step reaches this
            // callback must fill in m_expectedCharacters first.
            EXPECT_EQ(c.m_characters->getSize(), m_expectedCharacters);
        }
        std::vector<int> m_pre;
        std::vector<int> m_post;
        int m_expectedCharacters = 0;
    };

    /// Refuses one particular other character.
    struct IgnoreOne : public zvaiLocalSteeringFilter
    {
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(IgnoreOne)
        explicit IgnoreOne(const zvaiCharacter* ignored) : m_ignored(ignored) {}
        bool isCharacterEnabled(const zvaiCharacter*, const zvaiCharacter* other) const override
        {
            // Compares addresses only and never dereferences m_ignored; every other character
            // passes. The refusal is one way: the other character's view depends on its own
            // filter.
            return other != m_ignored;
        }
        bool isObstacleGeneratorEnabled(const zvaiCharacter*, const zvaiObstacleGenerator*) const override
        {
            return true;
        }
        // A bare pointer without a reference; the filter does not keep this character alive.
        const zvaiCharacter* m_ignored;
    };

    /// A 6 x 6 grid world, properties with a 2 m sensor and no neighbour allowance (so that the
    /// range factor shrinks by 1/1.05 exactly when a character has a neighbour), and a behaviour.
    struct zvaiWorldCharacterStepTest : public ::testing::Test
    {
        zvaiWorldCharacterStepTest() : m_world(zvaiTest::grid(6, 6))
        {
            m_properties = newProperties(zvaiMovementProperties::CONSTRAINTS_LINEAR_ONLY);
            // The behaviour is built on the world, which the initializer list has already made by
            // this point.
            m_behavior = new zvaiTest::StraightToGoalBehavior(m_world.m_world);
        }
        // The body runs before the members are destroyed, so the behaviour, the characters and the
        // properties are released while m_world still exists.
        ~zvaiWorldCharacterStepTest() override
        {
            m_behavior->removeReference();
            for (zvaiCharacter* c : m_characters)
                c->removeReference();
            m_properties->removeReference();
        }

        // The caller owns the one reference the new object starts with. The fixture releases
        // m_properties itself, but a test that makes a second set has to release that one.
        static zvaiAvoidanceProperties* newProperties(zvUint8 constraints)
        {
            zvaiAvoidanceProperties* p = new zvaiAvoidanceProperties();
            p->m_localSensorAabb = zvAabb(zvVector4f(-2, -2, -1), zvVector4f(2, 2, 1));
            // With an allowance of 0, a single neighbour is already one too many, which turns the
            // range into a yes-or-no detector for neighbours.
            p->m_maxNeighbors = 0;
            p->m_movementProperties.m_kinematicConstraintType = constraints;
            return p;
        }

        /// A character driven by the behaviour towards goal (its own position by default).
        zvaiCharacter* add(const zvVector4f& position, const zvVector4f* goal = ZV_NULL,
                           zvaiAvoidanceProperties* properties = ZV_NULL)
        {
            zvaiCharacter* c = zvaiTest::makeCharacter(position, properties ? properties : m_properties);
            // The list takes over the creating reference and the destructor releases it, so tests
            // must not release characters they got from here.
            m_characters.push_back(c);
            // Registration follows the order of m_characters, so input i of the fixture's
            // behaviour belongs to character i of the argument-less step().
            m_behavior->add(c, goal ? *goal : position);
            return c;
        }

        // Passes the sets on unchanged, without any check here, so a test can hand over empty,
        // mismatched or repeating ones on purpose.
        void step(const std::vector<zvaiCharacter*>& characters, const std::vector<zvaiBehavior*>& behaviors)
        {
            zvArray<zvaiCharacter*> c;
            for (zvaiCharacter* x : characters)
                c.pushBack(x);
            zvArray<zvaiBehavior*> b;
            for (zvaiBehavior* x : behaviors)
                b.pushBack(x);
            m_world.m_world->stepCharactersDefault(1.0f / 30.0f, c, b);
        }
        // Requires that characters were added through add() alone; one pushed straight into
        // m_characters would be unknown to the behaviour.
        void step() { step(m_characters, {m_behavior}); }

        zvaiTest::MeshWorld m_world;
        zvaiAvoidanceProperties* m_properties;
        zvaiTest::StraightToGoalBehavior* m_behavior;
        std::vector<zvaiCharacter*> m_characters;
    };

    // One shrink from a range of 1: 1 / 1.05 = 0.952381. Tests compare it exactly, so the range
    // must be set to 1 before each step; a second shrink would give about 0.907.
    const zvReal s_shrunk = 0.952381f;
} // namespace

TEST_F(zvaiWorldCharacterStepTest, AnEmptyCharacterArrayStillChecksTheBehaviorsAndMakesNoCallback)
{
    StepListener listener;
    m_world.m_world->addListener(&listener);
    add(zvVector4f(1, 1, 0));
    zvTest::MessageCapture capture;
    // The behaviour drives one character but the array holds none, so the counts 0 and 1 disagree
    // and the message appears although there is nobody to step.
    step({}, {m_behavior});
    EXPECT_TRUE(capture.hasId(0x1A71752F));
    EXPECT_TRUE(listener.m_pre.empty());
    EXPECT_TRUE(listener.m_post.empty());
    // The behaviour is not updated either: with no characters the step ends before that stage.
    EXPECT_EQ(m_behavior->m_updates, 0);

    capture.clear();
    // With no behaviours the expected count is 0 too, so the sets agree and nothing at all may be
    // logged.
    step({}, {});
    EXPECT_TRUE(capture.lines().empty());
}

// The behaviour drives a and b. Each row is built to get past the conditions of the rows before
// it, so that its own mismatch is the one at issue.
TEST_F(zvaiWorldCharacterStepTest, CharacterAndBehaviorSetsMustAgree)
{
    zvaiCharacter* a = add(zvVector4f(1, 1, 0));
    zvaiCharacter* b = add(zvVector4f(4, 4, 0));
    zvaiCharacter* stranger = zvaiTest::makeCharacter(zvVector4f(3, 1, 0), m_properties);
    struct Row
    {
        const char* name;
        std::vector<zvaiCharacter*> characters;
        zvUint32 id;
    };
    // {a} has one entry against two driven characters. {a, stranger} has the right count, but the
    // behaviour does not know the second. {a, a} has the right count and only known characters,
    // but repeats one and leaves b out.
    const Row rows[] = {
        {"counts", {a}, 0x1A71752F},
        {"membership", {a, stranger}, 0x3CDB82A9},
        {"duplicates", {a, a}, 0x3BDE3E79},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        zvTest::MessageCapture capture;
        step(row.characters, {m_behavior});
        EXPECT_TRUE(capture.hasId(row.id));
    }
    (void)b;
    // The stranger never went through add(), so the destructor does not know it and the test
    // releases it here.
    stranger->removeReference();
}

TEST_F(zvaiWorldCharacterStepTest, SetsAgreeInAnyOrderAndEveryRepeatIsReported)
{
    zvaiCharacter* a = add(zvVector4f(1, 1, 0));
    zvaiCharacter* b = add(zvVector4f(4, 4, 0));
    // A behaviour that drives each character twice, so that the array may repeat them too.
    zvaiTest::StraightToGoalBehavior* twice = new zvaiTest::StraightToGoalBehavior(m_world.m_world);
    // Gives this behaviour the list a, a, b, b, so an array of four entries matches it in count
    // and in members.
    for (zvaiCharacter* c : {a, a, b, b})
        twice->add(c, c->getPosition());
    struct Row
    {
        const char* name;
        std::vector<zvaiCharacter*> characters;
        zvaiBehavior* behavior;
        int repeats;
    };
    // Repeats are counted per extra occurrence: in {a, b, a, b} the second a and the second b make
    // 2, the same as when the copies stand side by side. Detection therefore must not depend on
    // equal entries being adjacent.
    const Row rows[] = {
        {"the behaviour's order", {a, b}, m_behavior, 0},
        {"another order", {b, a}, m_behavior, 0},
        {"each twice, in the behaviour's order", {a, a, b, b}, twice, 2},
        {"each twice, interleaved", {a, b, a, b}, twice, 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        zvTest::MessageCapture capture;
        step(row.characters, {row.behavior});
        EXPECT_EQ(capture.countId(0x3BDE3E79), row.repeats);
        // A repeat that the behaviour shares is reported, but must not be mistaken for a wrong
        // count or a foreign character.
        EXPECT_FALSE(capture.hasId(0x1A71752F));
        EXPECT_FALSE(capture.hasId(0x3CDB82A9));
    }
    twice->removeReference();
}

TEST_F(zvaiWorldCharacterStepTest, InputsNoBehaviorWroteAreNeverRead)
{
    // The goal lies at a greater x than both characters, so a positive x velocity is the sign that
    // a character's input was used.
    const zvVector4f goal(5, 1, 0);
    zvaiCharacter* a = add(zvVector4f(1, 1, 0), &goal);
    zvaiCharacter* b = add(zvVector4f(1, 4, 0), &goal);
    struct Row
    {
        const char* name;
        int written;
        int overrun;
        std::vector<zvUint32> ids;
        bool bMoves;
    };
    // With one input written, a moves and b must stay at rest. With none, neither moves. With two
    // written and three claimed, the excess claim is reported and both real inputs still count.
    const Row rows[] = {
        {"one of two written", 1, 0, {0x29032E1C, 0x6C904DCD}, false},
        {"none written", 0, 0, {0x29032E1C, 0x6C904DCD}, false},
        {"one too many claimed", 2, 1, {0x6ECD8A9A}, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Velocities left by the previous row would otherwise pass for movement in this one.
        for (zvaiCharacter* c : {a, b})
            c->setLinearVelocity(zvVector4f(0, 0, 0));
        m_behavior->m_numWritten = row.written;
        m_behavior->m_overrun = row.overrun;
        zvTest::MessageCapture capture;
        step();
        for (zvUint32 id : row.ids)
            EXPECT_TRUE(capture.hasId(id)) << std::hex << id;
        // The first input belongs to a, so a moves as soon as at least one input is written.
        EXPECT_EQ(a->getLinearVelocity().getComponent<0>() > 0.0f, row.written > 0);
        EXPECT_EQ(b->getLinearVelocity().getComponent<0>() > 0.0f, row.bMoves);
    }
}

TEST_F(zvaiWorldCharacterStepTest, NeighboursAreCharactersWhoseVelocitiesDifferOrWhoCanMeetInTheStep)
{
    // Radii 0.5: the bodies touch with their centres 1 m apart, overlap by half a metre at
    // 0.5 m, and beyond 1 m only their sensors overlap. Each may change its velocity by 1 m/s in
    // the step of 1/30 s (the deceleration limit of 30 m/s^2), so two with the same velocity can
    // meet from centres up to 1 + 2 / 30 m apart.
    zvaiCharacter* a = add(zvVector4f(2, 2, 0));
    zvaiCharacter* b = add(zvVector4f(2.5f, 2, 0));
    struct Row
    {
        const char* name;
        zvReal bX;
        zvVector4f velocityA;
        zvVector4f velocityB;
        bool filterA; // a refuses b
        bool aSees;
        bool bSees;
    };
    // a stands at x = 2, so bX - 2 is the distance between centres. At equal velocities the limit
    // is 1 + 2 / 30 = 1.0667 m: 3.06 gives 1.06 m and counts, 3.07 gives 1.07 m and does not. At
    // 3.5 the bodies are 1.5 m apart, and only differing velocities make them neighbours.
    const Row rows[] = {
        {"both at rest, apart", 3.5f, zvVector4f(0, 0, 0), zvVector4f(0, 0, 0), false, false, false},
        {"same velocity, apart", 3.5f, zvVector4f(0.5f, 0.25f, 0), zvVector4f(0.5f, 0.25f, 0), false, false, false},
        {"both at rest, overlapping", 2.5f, zvVector4f(0, 0, 0), zvVector4f(0, 0, 0), false, true, true},
        {"same velocity, overlapping", 2.5f, zvVector4f(0.5f, 0.25f, 0), zvVector4f(0.5f, 0.25f, 0), false, true, true},
        {"same velocity, centres the radius sum apart", 3.0f, zvVector4f(0.5f, 0.25f, 0), zvVector4f(0.5f, 0.25f, 0),
         false, true, true},
        {"same velocity, just beyond the radius sum", std::nextafter(3.0f, 4.0f), zvVector4f(0.5f, 0.25f, 0),
         zvVector4f(0.5f, 0.25f, 0), false, true, true},
        {"both at rest, a step's reach apart", 3.06f, zvVector4f(0, 0, 0), zvVector4f(0, 0, 0), false, true, true},
        {"both at rest, beyond a step's reach", 3.07f, zvVector4f(0, 0, 0), zvVector4f(0, 0, 0), false, false, false},
        {"same velocity, beyond a step's reach", 3.07f, zvVector4f(0.5f, 0.25f, 0), zvVector4f(0.5f, 0.25f, 0), false,
         false, false},
        {"both at rest, overlapping, one way", 2.5f, zvVector4f(0, 0, 0), zvVector4f(0, 0, 0), true, false, true},
        {"one moves", 3.5f, zvVector4f(0.5f, 0, 0), zvVector4f(0, 0, 0), false, true, true},
        {"one way", 3.5f, zvVector4f(0.5f, 0, 0), zvVector4f(0, 0, 0), true, false, true},
    };
    IgnoreOne* filter = new IgnoreOne(b);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Set anew for each row, with null removing the filter, so that a refusal does not carry
        // over into the next row.
        a->setSteeringFilter(row.filterA ? filter : ZV_NULL);
        a->setPosition(zvVector4f(2, 2, 0));
        b->setPosition(zvVector4f(row.bX, 2, 0));
        // The range keeps its value between steps, so without this reset a row would start from
        // the shrunken range of the row before.
        a->m_adaptiveRanger.m_curRange = 1.0f;
        b->m_adaptiveRanger.m_curRange = 1.0f;
        a->setLinearVelocity(row.velocityA);
        b->setLinearVelocity(row.velocityB);
        step();
        // The two ranges are checked separately because seeing is not mutual: where a refuses b, a
        // keeps 1 while b still shrinks.
        EXPECT_EQ(a->m_adaptiveRanger.m_curRange, row.aSees ? s_shrunk : 1.0f);
        EXPECT_EQ(b->m_adaptiveRanger.m_curRange, row.bSees ? s_shrunk : 1.0f);
    }
    // Detached before the test gives up its own reference, so that a is not left pointing at a
    // filter that is gone.
    a->setSteeringFilter(ZV_NULL);
    filter->removeReference();
}

TEST_F(zvaiWorldCharacterStepTest, GeneratorsPairOnlyWithCharactersAndLeaveTheRangeAlone)
{
    zvaiCharacter* a = add(zvVector4f(2, 2, 0));
    std::vector<zvaiSimpleObstacleGenerator*> generators;
    for (int i = 0; i < 2; ++i)
    {
        zvaiSimpleObstacleGenerator* g = new zvaiSimpleObstacleGenerator();
        zvaiAvoidanceSolver::SphereObstacle s;
        // The spheres sit at x = 2.8 and 2.9 with radius 0.3, well inside a's 2 m sensor, and they
        // overlap each other.
        s.m_sphere = zvSphere(zvVector4f(2.8f + 0.1f * zvReal(i), 2, 0), zvSimdReal(0.3f));
        s.m_velocity.setZero();
        g->m_spheres.pushBack(s);
        // Must come after the spheres are filled in, as the cached data is computed from them.
        g->recalcCachedData();
        m_world.m_world->addObstacleGenerator(g);
        generators.push_back(g);
    }
    // One reference from new and one taken by the world on registration.
    EXPECT_EQ(generators[0]->getReferenceCount(), 2);
    a->setLinearVelocity(zvVector4f(0.1f, 0, 0));
    step();
    // With a neighbour allowance of 0, even one generator counted as a neighbour would have shrunk
    // the range.
    EXPECT_EQ(a->m_adaptiveRanger.m_curRange, 1.0f);

    zvaiSimpleObstacleGenerator* unregistered = new zvaiSimpleObstacleGenerator();
    // Removing a generator that was never added must leave the list and the registered ones as
    // they are.
    m_world.m_world->removeObstacleGenerator(unregistered);
    EXPECT_EQ(m_world.m_world->m_obstacleGenerators.getSize(), 2);
    m_world.m_world->removeObstacleGenerator(generators[0]);
    ASSERT_EQ(m_world.m_world->m_obstacleGenerators.getSize(), 1);
    EXPECT_EQ(m_world.m_world->m_obstacleGenerators[0], generators[1]);
    // Removal gives back the world's reference, which leaves the test's own.
    EXPECT_EQ(generators[0]->getReferenceCount(), 1);
    unregistered->removeReference();
    for (zvaiSimpleObstacleGenerator* g : generators)
        g->removeReference();
}

TEST_F(zvaiWorldCharacterStepTest, EqualPositionsWarnEveryTime)
{
    zvaiCharacter* a = add(zvVector4f(2, 2, 0));
    zvaiCharacter* b = add(zvVector4f(2, 2, 0));
    zvTest::MessageCapture capture;
    for (int i = 0; i < 2; ++i)
    {
        // Restored in each round because the step overwrites velocities, and two characters with
        // the same position should also start with different velocities both times.
        a->setLinearVelocity(zvVector4f(0.5f, 0, 0));
        b->setLinearVelocity(zvVector4f(0, 0, 0));
        step();
    }
    // Two steps give two messages: the warning is not limited to its first occurrence, and the
    // pair is reported once per step, not once for each of its characters.
    EXPECT_EQ(capture.countId(0x66E9FF19), 2);
}

TEST(zvaiLocalSteeringOutputTest, ResultsTravelInTheForwardsWLane)
{
    struct Row
    {
        zvUint32 result;
        zvUint32 bits;
        int reports;
    };
    // The result fills the low 24 bits under a fixed top byte of 0x3F, so W stays an ordinary
    // float between 0.5 and just under 2. 0xFFFFFF is the largest that fits; 0x1000000 needs a
    // 25th bit, is reported, and leaves the low bits 0.
    const Row rows[] = {
        {0, 0x3F000000u, 0}, {1, 0x3F000001u, 0}, {0xFFFFFF, 0x3FFFFFFFu, 0}, {0x1000000, 0x3F000000u, 1}};
    for (const Row& row : rows)
    {
        zvTest::MessageCapture capture;
        zvVector4f forward(1, 0, 0, 0);
        zvaiLocalSteeringOutput::packResult(row.result, forward);
        // Compares the bit pattern, since the result lives in individual bits of the float and not
        // in its numeric value.
        EXPECT_EQ(std::bit_cast<zvUint32>(forward.getComponent<3>()), row.bits);
        EXPECT_EQ(capture.countId(0xF0781100), row.reports);
        // A result that does not fit loses its high bit and cannot be read back, so the round trip
        // is checked for the others only.
        if (row.reports == 0)
        {
            EXPECT_EQ(zvaiLocalSteeringOutput::unpackResult(forward), row.result);
        }
    }
}

TEST_F(zvaiWorldCharacterStepTest, WriteBackFollowsConstraintsStateAndSwitches)
{
    zvaiAvoidanceProperties* angular = newProperties(zvaiMovementProperties::CONSTRAINTS_LINEAR_AND_ANGULAR);
    const zvVector4f north(2, 5, 0);
    zvaiCharacter* linear = add(zvVector4f(2, 2, 0), &north);
    zvaiCharacter* turning = add(zvVector4f(4.5f, 2, 0), &north, angular);
    step();
    EXPECT_TRUE(linear->m_forward.allExactlyEqual<4>(zvVector4f(0, 0, 0, 0)))
        << "only angular characters get a forward";
    EXPECT_GT(linear->getLinearVelocity().getComponent<1>(), 0.0f);
    EXPECT_GT(turning->m_forward.getComponent<1>(), 0.0f);
    // A packed result of 0 would read as 0.5 in W, so exactly 0 shows that the result lane does
    // not reach the character's forward.
    EXPECT_EQ(turning->m_forward.getComponent<3>(), 0.0f);
    EXPECT_EQ(linear->m_avoidanceState, 0.0f);

    // Local steering off: velocity, forward, avoidance state and range stay as they are.
    m_behavior->m_enableLocalSteering = false;
    // These values differ from what steering towards the goal to the north would write, so finding
    // them unchanged proves that nothing was written back.
    linear->setLinearVelocity(zvVector4f(0.25f, 0, 0));
    turning->setLinearVelocity(zvVector4f(0.5f, 0, 0));
    turning->m_avoidanceState = 0.5f;
    turning->m_adaptiveRanger.m_curRange = 0.7f;
    const zvVector4f forward = turning->m_forward;
    step();
    EXPECT_EQ(linear->getLinearVelocity().getComponent<0>(), 0.25f);
    EXPECT_EQ(turning->getLinearVelocity().getComponent<0>(), 0.5f);
    EXPECT_TRUE(turning->m_forward.allExactlyEqual<4>(forward));
    EXPECT_EQ(turning->m_avoidanceState, 0.5f);
    EXPECT_EQ(turning->m_adaptiveRanger.m_curRange, 0.7f);
    angular->removeReference();
}

TEST_F(zvaiWorldCharacterStepTest, ManualControlKeepsItsFace)
{
    zvaiCharacter* c = add(zvVector4f(2.5f, 2.5f, 0));
    const zvaiPackedKey stale = zvaiGetPackedKey(0, 0);
    // The character stands at (2.5, 2.5), in column 2 of row 2 on a grid six faces wide, which
    // gives index 2 * 6 + 2 = 14. The stale key names face 0 in the corner.
    const zvaiPackedKey under = zvaiGetPackedKey(0, 2 * 6 + 2);
    for (bool manual : {true, false})
    {
        c->setState(manual ? zvaiCharacter::STATE_MANUAL_CONTROL : zvaiCharacter::STATE_FOLLOWING_PATH);
        // Both rounds start from the wrong face. Under manual control the step must leave it
        // there; while following a path it must replace it with the face underfoot.
        c->setCurrentNavMeshFace(stale);
        step();
        EXPECT_EQ(c->getCurrentNavMeshFace(), manual ? stale : under);
    }
}

TEST_F(zvaiWorldCharacterStepTest, AReferenceFrameAddsItsOwnVelocity)
{
    zvaiCharacter* c = add(zvVector4f(2, 2, 0));
    zvaiReferenceFrame frame;
    // Added to the rotation part (-1, 1, 0), this gives (0, 1, 0). Without the linear part x would
    // be -1, and without the rotation the result would be (1, 0, 0), so either omission shows.
    frame.m_linearVelocity = zvVector4f(1, 0, 0);
    frame.m_angularVelocity = zvVector4f(0, 0, 0.5f);
    m_behavior->m_referenceFrame = &frame;
    m_behavior->m_avoid = false;
    step();
    // The character stands still in the frame: w x p = (0, 0, 0.5) x (2, 2, 0) = (-1, 1, 0).
    EXPECT_NEAR(c->getLinearVelocity().getComponent<0>(), 0.0f, 1e-6f);
    EXPECT_NEAR(c->getLinearVelocity().getComponent<1>(), 1.0f, 1e-6f);
}

TEST_F(zvaiWorldCharacterStepTest, MovementLimitsAndForwardAreCheckedPerCharacter)
{
    zvaiAvoidanceProperties* angular = newProperties(zvaiMovementProperties::CONSTRAINTS_LINEAR_AND_ANGULAR);
    zvaiCharacter* a = add(zvVector4f(1, 1, 0), ZV_NULL, angular);
    zvaiCharacter* b = add(zvVector4f(4, 4, 0), ZV_NULL, angular);
    // Both characters share this one properties object, yet each is expected to report it, hence
    // the counts of 2 below.
    angular->m_movementProperties.m_maxTurnVelocity = 10.0f;
    // The length is practically 1, as 0.99995 squared plus 0.01 squared is about 1. What is wrong
    // with this vector is its tilt out of the ground plane.
    a->m_forward = zvVector4f(0.99995f, 0, 0.01f);
    b->m_forward = zvVector4f(0.99995f, 0, 0.01f);
    zvTest::MessageCapture capture;
    step();
    EXPECT_EQ(capture.countId(0x538AC4F7), 2);
    EXPECT_EQ(capture.countId(0x44CC0253), 2);
    angular->removeReference();
}

TEST_F(zvaiWorldCharacterStepTest, ListenersHearBeforeAndAfterAndBehaviorsAfterThem)
{
    StepListener listener;
    listener.m_expectedCharacters = 2;
    m_world.m_world->addListener(&listener);
    add(zvVector4f(1, 1, 0));
    add(zvVector4f(4, 4, 0));
    step();
    EXPECT_EQ(listener.m_pre, std::vector<int>{2});
    // The inputs pointer is null in the second callback, so listeners must take inputs from the
    // first one.
    EXPECT_EQ(listener.m_post, std::vector<int>{-1});
    EXPECT_EQ(m_behavior->m_updates, 1);
    m_world.m_world->removeListener(&listener);
}

namespace
{
    /// Keeps the recordable form of every callback, as a debugger's queue does.
    struct RecordingListener : public zvaiWorld::Listener
    {
        // Releases the records even when a failed ASSERT leaves the test early.
        ~RecordingListener() override { clear(); }
        void preCharacterStepCallback(const void* context) override
        {
            const auto& c = *static_cast<const zvaiWorld::CharacterStepCallbackContext*>(context);
            // A record made and dropped inside the callback leaves the step's inputs alone.
            const zvaiLocalSteeringInput first = (*c.m_localSteeringInputs)[0];
            (new zvaiWorld::CharacterStepSerializableContext(c))->removeReference();
            EXPECT_EQ(c.m_localSteeringInputs->getSize(), c.m_characters->getSize());
            EXPECT_TRUE((*c.m_localSteeringInputs)[0].m_desiredVelocity.allExactlyEqual<4>(first.m_desiredVelocity));
            // The reference from new passes to m_kept, and clear() gives it back.
            m_kept.push_back(new zvaiWorld::CharacterStepSerializableContext(c));
        }
        void postCharacterStepCallback(const void* context) override
        {
            m_kept.push_back(new zvaiWorld::CharacterStepSerializableContext(
                *static_cast<const zvaiWorld::CharacterStepCallbackContext*>(context)));
        }
        void clear()
        {
            for (zvaiWorld::CharacterStepSerializableContext* c : m_kept)
                c->removeReference();
            // Emptying the list lets the destructor call clear() again without releasing anything
            // twice.
            m_kept.clear();
        }
        std::vector<zvaiWorld::CharacterStepSerializableContext*> m_kept;
    };
} // namespace

TEST_F(zvaiWorldCharacterStepTest, KeptContextsOwnTheirInputsAndReferenceCharactersAndGenerators)
{
    const zvVector4f goal(5, 5, 0);
    zvaiCharacter* a = add(zvVector4f(1, 1, 0), &goal);
    zvaiCharacter* b = add(zvVector4f(1, 4, 0), &goal);
    zvaiSimpleObstacleGenerator* generator = new zvaiSimpleObstacleGenerator();
    m_world.m_world->addObstacleGenerator(generator);
    RecordingListener listener;
    m_world.m_world->addListener(&listener);
    // Taken after add() and before the step, so the difference later on comes from the records
    // alone.
    const int before = a->getReferenceCount();
    step();
    m_world.m_world->removeListener(&listener);

    ASSERT_EQ(listener.m_kept.size(), 2u);
    const zvaiWorld::CharacterStepSerializableContext& pre = *listener.m_kept[0];
    const zvaiWorld::CharacterStepSerializableContext& post = *listener.m_kept[1];
    EXPECT_EQ(pre.m_callbackType, zvUint8(zvaiWorld::CALLBACK_PRECHARACTER_STEP));
    EXPECT_EQ(post.m_callbackType, zvUint8(zvaiWorld::CALLBACK_POSTCHARACTER_STEP));
    EXPECT_EQ(pre.m_timestep, 1.0f / 30.0f);
    EXPECT_EQ(pre.m_world, m_world.m_world);
    // The step has freed its inputs by now; the kept copy still reads back what the behaviour wrote.
    ASSERT_EQ(pre.m_localSteeringInputs.getSize(), 2);
    // The inputs keep the order of the characters: a is entry 0 and b is entry 1.
    EXPECT_EQ(pre.m_localSteeringInputs[1].m_character, b);
    EXPECT_GT(pre.m_localSteeringInputs[0].m_desiredVelocity.getComponent<0>(), 0.0f);
    EXPECT_TRUE(post.m_localSteeringInputs.isEmpty());
    // Both records hold the characters and the generators; they differ in the inputs, which the
    // second one lacks.
    for (const zvaiWorld::CharacterStepSerializableContext* c : listener.m_kept)
    {
        ASSERT_EQ(c->m_characters.getSize(), 2);
        EXPECT_EQ(c->m_characters[0], a);
        ASSERT_EQ(c->m_obstacleGenerators.getSize(), 1);
        EXPECT_EQ(c->m_obstacleGenerators[0], generator);
    }
    // One reference for each kept record. The record that the listener made and dropped at once
    // must have given its own back, or this would be 3.
    EXPECT_EQ(a->getReferenceCount(), before + 2);
    // One from new, one from the world and one from each of the two records.
    EXPECT_EQ(generator->getReferenceCount(), 4);
    listener.clear();
    EXPECT_EQ(a->getReferenceCount(), before);
    EXPECT_EQ(generator->getReferenceCount(), 2);
    generator->removeReference();
}

TEST(zvaiWorldCharacterStepPathTest, ACharacterFollowsThePathOfItsProcessedRequestAroundAHole)
{
    zvaiTest::MeshWorld world(zvaiTest::roomAroundAWall());
    zvaiAvoidanceProperties* properties = new zvaiAvoidanceProperties();
    properties->m_localSensorAabb = zvAabb(zvVector4f(-2, -2, -1), zvVector4f(2, 2, 1));
    zvaiCharacter* c = zvaiTest::makeCharacter(zvVector4f(0.8f, 0.8f, 0), properties, 0.3f, 1.5f);
    const zvVector4f goal(4.5f, 0.5f, 0);
    zvaiTest::PathFollowingBehavior* behavior = new zvaiTest::PathFollowingBehavior(world.m_world, c, goal);
    ASSERT_TRUE(behavior->requestPath().isSuccess());
    // Processes the queued request; the behaviour has no path to follow until this has run.
    world.m_world->stepPathSearches();
    zvArray<zvaiCharacter*> characters;
    characters.pushBack(c);
    zvArray<zvaiBehavior*> behaviors;
    behaviors.pushBack(behavior);
    zvReal highest = 0.0f;
    // 600 steps of 1/30 s make 20 s. Climbing from y = 0.8 past 5 and coming down to the goal
    // takes at least 8.4 m in y alone.
    for (int s = 0; s < 600; ++s)
    {
        world.m_world->stepCharactersDefault(1.0f / 30.0f, characters, behaviors);
        // Has to follow the step, since it moves the character by the velocity just computed and
        // puts it back on the mesh.
        zvaiCharacterUtil::integrateMotionAndProjectToMesh(zvSimdReal(1.0f / 30.0f), *world.m_world, characters.begin(),
                                                           1);
        // Start and goal both lie at low y, so the final position says nothing about the route;
        // the highest y reached does.
        highest = zvMax2(highest, c->getPosition().getComponent<1>());
    }
    EXPECT_EQ(behavior->m_status, 0);
    ASSERT_NE(behavior->m_path, nullptr);
    EXPECT_GT(highest, 5.0f) << "the way round leads through the top row";
    zvVector4f d;
    d.setSub(goal, c->getPosition());
    d.zeroComponent3();
    EXPECT_LT(d.length<3>().getReal(), 0.3f);
    behaviors.clearAndDeallocate();
    characters.clearAndDeallocate();
    behavior->removeReference();
    c->removeReference();
    properties->removeReference();
}
