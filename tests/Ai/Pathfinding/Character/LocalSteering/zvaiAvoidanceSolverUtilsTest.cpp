/*
 * Drives the avoidance helpers with small hand-placed scenes and checks the numbers that come out.
 * In the steering tests control runs in a fixed order: a collector is reset, setupAgent fills a
 * SteeringAgent from the input, neighbours, generators and optional nav mesh, and calcSteerVel
 * turns that agent into a velocity. The fixture supplies the shared avoidance properties, the
 * characters, the collector and the agent. Other tests call the collector, the kinematic limits,
 * the movement properties and the interval remapping directly, without an agent.
 */
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceSolverUtils.h>

#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiObstacleCollector.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    const zvVector4f s_up(0, 0, 1);
    // One frame at 30 steps per second. A rate limit of 30 units per second squared therefore
    // allows a speed change of 1 in a single step.
    const zvSimdReal s_step(1.0f / 30.0f);

    // GoogleTest builds a new fixture for every test, so changes to the properties, agent or
    // collector do not leak into the next one.
    struct zvaiAvoidanceSolverUtilsTest : public ::testing::Test
    {
        zvaiAvoidanceSolverUtilsTest()
        {
            m_properties = new zvaiAvoidanceProperties();
            // The box reaches 5 units sideways from its centre, which leaves room for the
            // neighbours and the sphere obstacle the tests place, at most about 2.5 units from the
            // steering character.
            m_properties->m_localSensorAabb = zvAabb(zvVector4f(-5, -5, -1), zvVector4f(5, 5, 1));
        }
        ~zvaiAvoidanceSolverUtilsTest() override
        {
            // Gives up the creation reference held for each character, then the fixture's own
            // reference to the properties they were created with.
            for (zvaiCharacter* c : m_characters)
                c->removeReference();
            m_properties->removeReference();
        }

        // Creates a character with radius 0.5 that uses the fixture's m_properties. The fixture
        // keeps the reference, so a test must not release the returned pointer.
        zvaiCharacter* addCharacter(const zvVector4f& position, const zvVector4f& velocity = zvVector4f(0, 0, 0))
        {
            zvaiCharacter::Cinfo cinfo;
            cinfo.m_initialPosition = position;
            cinfo.m_up = s_up;
            cinfo.m_radius = 0.5f;
            cinfo.m_desiredSpeed = 2.0f;
            cinfo.m_avoidanceProperties = m_properties;
            zvaiCharacter* c = new zvaiCharacter(cinfo);
            c->setLinearVelocity(velocity);
            m_characters.push_back(c);
            return c;
        }

        // Takes position and velocity from the character at the time of the call, so later changes
        // to the character need a new input. The current forward and the kinematic constraint flag
        // are not set here; a test that depends on them sets them itself.
        zvaiLocalSteeringInput inputFor(const zvaiCharacter* c, const zvVector4f& desired) const
        {
            zvaiLocalSteeringInput input(c);
            input.m_currentPosition = c->getPosition();
            input.m_currentVelocity = c->getLinearVelocity();
            input.m_currentUp = s_up;
            input.m_desiredVelocity = desired;
            input.m_applyAvoidanceSteering = true;
            return input;
        }

        zvaiAvoidanceProperties* m_properties;
        // Owning raw pointers: one reference per entry, released in the destructor.
        std::vector<zvaiCharacter*> m_characters;
        zvaiObstacleCollector m_collector;
        zvaiAvoidanceSolver::SteeringAgent m_agent;
    };

    // Empty lists for setupAgent arguments a test does not need. They are shared by the tests and
    // not const, so pushing into one would change the scenes of tests that run later.
    zvArray<const zvaiCharacter*> noCharacters;
    zvArray<const zvaiObstacleGenerator*> noGenerators;
} // namespace

TEST_F(zvaiAvoidanceSolverUtilsTest, MaskZeroGivesTheDesiredVelocity)
{
    zvaiCharacter* me = addCharacter(zvVector4f(0, 0, 0), zvVector4f(1, 0, 0));
    zvaiCharacter* other = addCharacter(zvVector4f(1.5f, 0, 0));
    me->setAvoidanceEnabledMask(zvaiCharacter::AVOID_NONE);
    zvArray<const zvaiCharacter*> neighbors;
    neighbors.pushBack(other);
    // The collector is reset before setupAgent with the number of neighbours about to be passed
    // and the position of the steering character.
    m_collector.reset(1, me->getPosition(), s_up);
    const zvVector4f desired(2, 0.5f, 0);
    const zvaiLocalSteeringInput input = inputFor(me, desired);
    zvaiAvoidanceSolverUtils::setupAgent(input, ZV_NULL, ZVAI_INVALID_PACKED_KEY, 0.0f, neighbors, noGenerators,
                                         ZV_NULL, m_agent, m_collector);
    EXPECT_EQ(0, m_agent.m_numNearbyAgents);
    EXPECT_EQ(0, m_agent.m_numBoundaryObstacles);
    EXPECT_EQ(0, m_agent.m_numSphereObstacles);
    zvVector4f velocity, forward;
    EXPECT_TRUE(zvaiAvoidanceSolverUtils::calcSteerVel(s_step, s_up, m_agent, velocity, forward).isSuccess());
    // An exact comparison, without tolerance: with avoidance masked off the desired velocity has
    // to come through unchanged, although a neighbour stands 1.5 units away.
    EXPECT_TRUE(velocity.allExactlyEqual<3>(desired));
}

TEST_F(zvaiAvoidanceSolverUtilsTest, ACharacterWithoutPropertiesIsReportedAndKeepsItsDesiredVelocity)
{
    zvaiCharacter* me = addCharacter(zvVector4f(0, 0, 0));
    zvaiCharacter* other = addCharacter(zvVector4f(1, 0, 0));
    // Only this character loses its properties; the neighbour keeps them, and the fixture's own
    // reference is untouched.
    me->setAvoidanceProperties(ZV_NULL);
    zvArray<const zvaiCharacter*> neighbors;
    neighbors.pushBack(other);
    m_collector.reset(1, me->getPosition(), s_up);
    const zvVector4f desired(1, 1, 0);
    // Capturing starts before setupAgent and is checked after calcSteerVel, so the message may
    // come from either call.
    zvTest::MessageCapture capture;
    zvaiAvoidanceSolverUtils::setupAgent(inputFor(me, desired), ZV_NULL, ZVAI_INVALID_PACKED_KEY, 0.0f, neighbors,
                                         noGenerators, ZV_NULL, m_agent, m_collector);
    EXPECT_EQ(0, m_agent.m_numNearbyAgents);
    zvVector4f velocity, forward;
    EXPECT_TRUE(zvaiAvoidanceSolverUtils::calcSteerVel(s_step, s_up, m_agent, velocity, forward).isSuccess());
    EXPECT_TRUE(capture.hasId(0x2223CA78));
    EXPECT_TRUE(velocity.allExactlyEqual<3>(desired));
}

TEST_F(zvaiAvoidanceSolverUtilsTest, NeighbourRecordsTakeTheirShareFromThePairProperties)
{
    zvaiCharacter* me = addCharacter(zvVector4f(0, 0, 0));
    zvaiCharacter* other = addCharacter(zvVector4f(2, 0, 0.3f), zvVector4f(-1, 0, 0.5f));
    other->m_avoidanceType = 2;
    // The value has a bit set above the low 16, and the record is expected to hold only 5.
    other->m_agentPriority = 0x10005;
    zvaiAvoidancePairProperties* pairs = new zvaiAvoidancePairProperties();
    // The neighbour's type is 2, while the steering character keeps its default type. The weight
    // 0.8 in the record shows that this pair was the one looked up.
    pairs->addPair(2, 1, 0.8f);
    zvArray<const zvaiCharacter*> neighbors;
    neighbors.pushBack(other);
    m_collector.reset(1, me->getPosition(), s_up);
    zvaiAvoidanceSolverUtils::setupAgent(inputFor(me, zvVector4f(1, 0, 0)), ZV_NULL, ZVAI_INVALID_PACKED_KEY, 0.2f,
                                         neighbors, noGenerators, pairs, m_agent, m_collector);
    ASSERT_EQ(1, m_agent.m_numNearbyAgents);
    const zvaiAvoidanceSolver::ObstacleAgent& record = m_agent.m_nearbyAgents[0];
    EXPECT_FLOAT_EQ(0.8f, record.m_weight);
    EXPECT_EQ(5, record.m_priority);
    // The neighbour sits at height 0.3 and climbs at 0.5, yet both vertical parts are 0 in the
    // record: avoidance works in the plane across the up axis.
    EXPECT_EQ(0.0f, record.m_position.getComponent<2>());
    EXPECT_EQ(0.0f, record.m_velocity.getComponent<2>());
    // The radius 0.5 less the 0.2 passed to setupAgent.
    EXPECT_FLOAT_EQ(0.3f, m_agent.m_boundaryRadius);
    pairs->removeReference();

    zvTest::MessageCapture capture;
    // The steering character is now in its own neighbour list, which has to be reported.
    neighbors.pushBack(me);
    m_collector.reset(2, me->getPosition(), s_up);
    zvaiAvoidanceSolverUtils::setupAgent(inputFor(me, zvVector4f(1, 0, 0)), ZV_NULL, ZVAI_INVALID_PACKED_KEY, 0.0f,
                                         neighbors, noGenerators, ZV_NULL, m_agent, m_collector);
    EXPECT_TRUE(capture.hasId(0x5F4ACAFE));
    // The list still holds two characters but the collector is reset for one, and this mismatch
    // has its own message.
    m_collector.reset(1, me->getPosition(), s_up);
    zvaiAvoidanceSolverUtils::setupAgent(inputFor(me, zvVector4f(1, 0, 0)), ZV_NULL, ZVAI_INVALID_PACKED_KEY, 0.0f,
                                         neighbors, noGenerators, ZV_NULL, m_agent, m_collector);
    EXPECT_TRUE(capture.hasId(0x5AC90185));
}

TEST_F(zvaiAvoidanceSolverUtilsTest, NavMeshBoundariesAndGeneratorsReachTheAgent)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 4, 4);
    zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
    instance->init(mesh, 1, false);
    zvaiStreamingCollection collection;
    ASSERT_TRUE(collection.addInstance(instance, ZV_NULL).isSuccess());
    zvaiObstacleGenerator* generator = new zvaiObstacleGenerator();
    zvaiAvoidanceSolver::SphereObstacle sphere;
    sphere.m_sphere = zvSphere(zvVector4f(2, 3, 0), zvSimdReal(0.4f));
    sphere.m_velocity.setZero();
    generator->m_spheres.pushBack(sphere);
    zvArray<const zvaiObstacleGenerator*> generators;
    generators.pushBack(generator);

    zvaiCharacter* me = addCharacter(zvVector4f(2.5f, 0.6f, 0));
    // The face key has to match the start position, because the boundary search begins from that
    // face.
    const zvaiPackedKey face = zvaiGetPackedKey(0, 2);
    for (zvUint8 type :
         {zvUint8(zvaiAvoidanceProperties::SEARCH_FLOOD_FILL), zvUint8(zvaiAvoidanceProperties::SEARCH_NEIGHBORS)})
    {
        m_properties->m_nearbyBoundariesSearchType = type;
        m_collector.reset(0, me->getPosition(), s_up);
        // Boundaries count within the radius plus the distance to the local goal.
        zvaiLocalSteeringInput input = inputFor(me, zvVector4f(0, -2, 0));
        input.m_distToLocalGoal = 2.0f;
        zvaiAvoidanceSolverUtils::setupAgent(input, &collection, face, 0.0f, noCharacters, generators, ZV_NULL, m_agent,
                                             m_collector);
        EXPECT_GT(m_agent.m_numBoundaryObstacles, 0) << int(type);
        // Still 1 on the second pass with the same agent, so obstacles from the first pass do not
        // pile up.
        EXPECT_EQ(1, m_agent.m_numSphereObstacles);
        // Heading out of the mesh through its lower edge is refused.
        zvVector4f velocity, forward;
        zvaiAvoidanceSolverUtils::calcSteerVel(s_step, s_up, m_agent, velocity, forward);
        // The desired velocity is 2 units per second downwards; less than half of that may remain.
        EXPECT_GT(velocity.getComponent<1>(), -1.0f) << int(type);
    }
    generator->removeReference();
    // The collection lives until the end of the test, so it is emptied before the instance and
    // mesh references are given up.
    collection.clear();
    instance->removeReference();
    mesh->removeReference();
}

TEST_F(zvaiAvoidanceSolverUtilsTest, TheThirtyThirdBoundaryReplacesTheFarthestOnlyWhenNearer)
{
    zvaiObstacleCollector collector(0, zvVector4f(0, 0, 0), s_up);
    // Fills the collector to its limit of 32 with edges at distances 1 to 32, which leaves the
    // farthest in slot 31.
    for (int i = 0; i < 32; ++i)
    {
        const zvReal y = 1.0f + zvReal(i);
        collector.addBoundary(zvVector4f(-1, y, 0), zvVector4f(1, y, 0));
    }
    // At distance 40 this edge is farther than all those stored, so it is dropped and slot 31
    // keeps 32.
    collector.addBoundary(zvVector4f(-1, 40, 0), zvVector4f(1, 40, 0));
    ASSERT_EQ(32, collector.m_boundaries.getSize());
    EXPECT_EQ(32.0f, collector.m_boundaries[31].m_start.getComponent<1>());
    // At 0.5 it is nearer than the farthest entry and takes over slot 31 in place. Its end point
    // is raised to 0.7 to show that stored edges are flattened.
    collector.addBoundary(zvVector4f(-1, 0.5f, 0), zvVector4f(1, 0.5f, 0.7f));
    EXPECT_EQ(0.5f, collector.m_boundaries[31].m_start.getComponent<1>());
    EXPECT_EQ(0.0f, collector.m_boundaries[31].m_end.getComponent<2>());

    for (int i = 0; i < 33; ++i)
    {
        zvaiAvoidanceSolver::SphereObstacle s;
        // Spheres arrive from far to near, at 40 down to 8. The first 32 fill the slots, and the
        // last one, at 8, replaces the farthest, which is the one at 40 in slot 0.
        s.m_sphere = zvSphere(zvVector4f(zvReal(40 - i), 0, 0), zvSimdReal(0.5f));
        s.m_velocity.setZero();
        collector.addSphere(s);
    }
    ASSERT_EQ(32, collector.m_spheres.getSize());
    EXPECT_EQ(8.0f, collector.m_spheres[0].m_sphere.getPosition().getComponent<0>());
}

TEST_F(zvaiAvoidanceSolverUtilsTest, LinearLimitsDependOnTheDirectionOfTheChange)
{
    zvaiMovementProperties movement;
    // Set high so that the speed cap stays out of the way and only the acceleration limits act.
    movement.m_maxVelocity = 100.0f;
    const zvVector4f current(10, 0, 0), forward(1, 0, 0);
    struct Row
    {
        zvVector4f wanted;
        // The limit is a rate per second. Speeding up allows 20 and braking 30, while a change at
        // right angles to the motion gets 25, halfway between. Each row asks for a change of 10,
        // far above the 2, 3 and 2.5 that a step of 0.1 permits, so the limit always applies.
        zvReal allowedChange;
    } rows[] = {{zvVector4f(20, 0, 0), 20.0f}, {zvVector4f(0, 0, 0), 30.0f}, {zvVector4f(10, 10, 0), 25.0f}};
    for (const Row& row : rows)
    {
        zvVector4f out;
        zvaiAvoidanceSolverUtils::applyKineConst(zvSimdReal(0.1f), movement, s_up, current, forward, row.wanted, out,
                                                 true);
        zvVector4f change;
        change.setSub(out, current);
        EXPECT_NEAR(row.allowedChange * 0.1f, change.length<3>().getReal(), 1e-4f);
    }
    movement.m_kinematicConstraintType = zvaiMovementProperties::CONSTRAINTS_NONE;
    zvVector4f out;
    zvaiAvoidanceSolverUtils::applyKineConst(zvSimdReal(0.1f), movement, s_up, current, forward, zvVector4f(0, 9, 0),
                                             out, true);
    // Without constraints even a jump from (10, 0, 0) to (0, 9, 0) in one step passes unaltered.
    EXPECT_TRUE(out.allExactlyEqual<3>(zvVector4f(0, 9, 0)));
}

TEST_F(zvaiAvoidanceSolverUtilsTest, AngularLimitsTurnAtMostTheMaximumRate)
{
    zvaiMovementProperties movement;
    movement.m_kinematicConstraintType = zvaiMovementProperties::CONSTRAINTS_LINEAR_AND_ANGULAR;
    const zvVector4f current(2, 0, 0), forward(1, 0, 0);
    zvVector4f out;
    zvaiAvoidanceSolverUtils::applyKineConst(zvSimdReal(0.1f), movement, s_up, current, forward, zvVector4f(0, 2, 0),
                                             out, true);
    const zvReal angle = std::atan2(out.getComponent<1>(), out.getComponent<0>());
    // A quarter turn is requested, and the velocity may swing only by the maximum rate times the
    // step. The positive angle also checks that it turns left, towards the wanted direction.
    EXPECT_NEAR(movement.m_maxAngularVelocity * 0.1f, angle, 1e-4f);

    zvVector4f angular, newForward;
    zvaiAvoidanceSolverUtils::calcAngVel(zvVector4f(0, 2, 0), forward, s_up, movement, zvSimdReal(0.1f), angular,
                                         newForward);
    // The turn rate is returned in component 0, not as a vector along the up axis.
    EXPECT_NEAR(movement.m_maxAngularVelocity, angular.getComponent<0>(), 1e-4f);
    EXPECT_NEAR(1.0f, newForward.length<3>().getReal(), 1e-5f);
    // A zero step must give a turn rate of 0 rather than a division by zero.
    zvaiAvoidanceSolverUtils::calcAngVel(zvVector4f(0, 2, 0), forward, s_up, movement, zvSimdReal(0.0f), angular,
                                         newForward);
    EXPECT_EQ(0.0f, angular.getComponent<0>());

    // Both velocities point along the forward direction, so there is no turn to restrict the speed
    // and the largest real is returned.
    EXPECT_EQ(ZV_REAL_MAX,
              zvaiAvoidanceSolverUtils::calcTurnSpeed(forward, zvVector4f(1, 0, 0), zvVector4f(2, 0, 0), s_up));
}

TEST_F(zvaiAvoidanceSolverUtilsTest, AFailedAngularAvoidanceSkipsTheLimits)
{
    m_properties->m_movementProperties.m_kinematicConstraintType =
        zvaiMovementProperties::CONSTRAINTS_LINEAR_AND_ANGULAR;
    zvaiCharacter::Cinfo cinfo;
    zvaiCharacter* me = addCharacter(zvVector4f(0, 0, 0), zvVector4f(0.1f, 0, 0));
    me->m_forward = zvVector4f(1, 0, 0);
    // With radii of 0.5 the two characters overlap at a distance of 0.6, so the solver starts from
    // a collision.
    zvaiCharacter* other = addCharacter(zvVector4f(0.6f, 0, 0));
    other->m_forward = zvVector4f(1, 0, 0);
    zvArray<const zvaiCharacter*> neighbors;
    neighbors.pushBack(other);
    zvaiLocalSteeringInput input = inputFor(me, zvVector4f(1, 0, 0));
    input.m_currentForward = zvVector4f(1, 0, 0);
    input.m_applyKinematicConstraints = true;
    m_collector.reset(1, me->getPosition(), s_up);
    zvaiAvoidanceSolverUtils::setupAgent(input, ZV_NULL, ZVAI_INVALID_PACKED_KEY, 0.0f, neighbors, noGenerators,
                                         ZV_NULL, m_agent, m_collector);
    zvVector4f velocity, forward;
    EXPECT_TRUE(zvaiAvoidanceSolverUtils::calcSteerVel(s_step, s_up, m_agent, velocity, forward).isFailure());
    // The push out leads backwards at a speed no single step's deceleration would allow.
    EXPECT_LT(velocity.getComponent<0>(), -1.0f);
}

TEST(zvaiMovementPropertiesTest, DeprecatedAngularVelocityWarnsOnce)
{
    // The enabled state belongs to the global error handler, so the id is switched on first in
    // case an earlier use has already silenced it.
    zvError::getInstance().setEnabled(0x148DE185, true);
    zvaiMovementProperties movement;
    zvTest::MessageCapture capture;
    EXPECT_FLOAT_EQ(3.9269910f, movement.getMaxAngularVelocity());
    movement.getMaxAngularVelocity();
    EXPECT_EQ(1, capture.countId(0x148DE185));
    EXPECT_FLOAT_EQ(5.64f, movement.getTurnVelocityLimit());
    movement.m_kinematicConstraintType = zvaiMovementProperties::CONSTRAINTS_LINEAR_AND_ANGULAR;
    // Exactly half of the limit without angular constraints.
    EXPECT_FLOAT_EQ(2.82f, movement.getTurnVelocityLimit());
}

TEST(zvaiAvoidanceMathTest, RemapInterval)
{
    // 0 lies halfway through -1 to 1, so the result is halfway from 30 to 20. The target interval
    // may run downwards.
    EXPECT_FLOAT_EQ(25.0f, zvaiAvoidanceSolverUtils::remapInterval(0.0f, -1.0f, 1.0f, 30.0f, 20.0f));
    zvTest::MessageCapture capture;
    // The source interval has no width, so the start of the target interval is returned and a
    // message raised instead of dividing by zero.
    EXPECT_FLOAT_EQ(7.0f, zvaiAvoidanceSolverUtils::remapInterval(3.0f, 1.0f, 1.0f, 7.0f, 9.0f));
    EXPECT_TRUE(capture.hasId(0x02342AB9));
}
