/*
 * Simulates groups of steered characters at 30 Hz and fails when they do not all arrive in time or
 * press too far into each other or into a wall. Each step has two passes: first every character
 * gathers its neighbours, builds a steering input, resets the shared collector and runs
 * setupAgent, then calcSteerVel; only afterwards are the new velocities applied and the positions
 * moved. Every character thus reacts to the same snapshot. Contact depth is measured on the moved
 * positions.
 */
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceSolverUtils.h>

#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiObstacleCollector.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    /// The steering input of a character that walks with the desired velocity, distance from its goal.
    zvaiLocalSteeringInput walkingInput(const zvaiCharacter* me, const zvVector4f& up, zvReal distance,
                                        const zvVector4f& desired)
    {
        zvaiLocalSteeringInput input(me);
        input.m_currentPosition = me->getPosition();
        input.m_currentVelocity = me->getLinearVelocity();
        input.m_currentUp = up;
        // The goal distance is passed apart from the desired velocity, which may aim at an
        // intermediate point, as in the doorway runs.
        input.m_distToLocalGoal = distance;
        input.m_applyKinematicConstraints = true;
        input.m_applyAvoidanceSteering = true;
        input.m_desiredVelocity = desired;
        return input;
    }
} // namespace

// Forty agents on a circle each walk to the opposite point across an open
// floor; neighbours are every agent whose centre lies in the sensor box,
// found by brute force, and positions are integrated here at 30 Hz.
TEST(zvaiAvoidanceCrowdTest, AntipodalSwapArrivesWithoutDeepOverlaps)
{
    // Starts lie about 1.9 apart on the circle, against an agent diameter of 1. The straight walk
    // of 24 takes 360 steps at speed 2, so the limit of 900 leaves time to get round the crush in
    // the middle.
    const int numAgents = 40;
    const zvReal circleRadius = 12.0f, agentRadius = 0.5f, speed = 2.0f, step = 1.0f / 30.0f;
    const zvVector4f up(0, 0, 1);
    zvaiAvoidanceProperties* properties = new zvaiAvoidanceProperties();
    properties->m_localSensorAabb = zvAabb(zvVector4f(-4, -4, -1), zvVector4f(4, 4, 1));
    std::vector<zvaiCharacter*> agents;
    std::vector<zvVector4f> goals;
    for (int i = 0; i < numAgents; ++i)
    {
        const zvReal angle = 2.0f * 3.14159265f * zvReal(i) / zvReal(numAgents);
        zvaiCharacter::Cinfo cinfo;
        cinfo.m_initialPosition = zvVector4f(circleRadius * std::cos(angle), circleRadius * std::sin(angle), 0);
        cinfo.m_up = up;
        cinfo.m_radius = agentRadius;
        cinfo.m_desiredSpeed = speed;
        cinfo.m_avoidanceProperties = properties;
        agents.push_back(new zvaiCharacter(cinfo));
        goals.push_back(
            zvVector4f(-cinfo.m_initialPosition.getComponent<0>(), -cinfo.m_initialPosition.getComponent<1>(), 0));
    }

    // One collector and one set of arrays serve all agents in turn, so each agent clears neighbors
    // and resets the collector before its own setup. Otherwise it would steer round what was
    // gathered for the previous agent.
    zvaiObstacleCollector collector;
    zvaiAvoidanceSolver::SteeringAgent agent;
    zvArray<const zvaiCharacter*> neighbors;
    zvArray<const zvaiObstacleGenerator*> generators;
    // New velocities wait here until every agent has chosen. Writing them to the agents at once
    // would let later agents react to a mixture of old and new state.
    std::vector<zvVector4f> velocities(numAgents);
    zvReal worstOverlap = 0.0f;
    int arrivedAt = -1;
    for (int s = 0; s < 900 && arrivedAt < 0; ++s)
    {
        bool allArrived = true;
        for (int i = 0; i < numAgents; ++i)
        {
            const zvaiCharacter* me = agents[i];
            zvAabb box;
            me->getSensorAabb(box);
            neighbors.clear();
            for (int j = 0; j < numAgents; ++j)
            {
                const zvVector4f& p = agents[j]->getPosition();
                // The agent itself is left out, since at distance zero it would count as
                // overlapping itself. The box limits are inclusive and apply to the centre, not
                // the disc.
                if (j != i && box.m_min.lessEqual(p).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
                    p.lessEqual(box.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>())
                    neighbors.pushBack(agents[j]);
            }
            zvVector4f toGoal;
            toGoal.setSub(goals[i], me->getPosition());
            const zvReal distance = toGoal.length<3>().getReal();
            // All agents have to be within 0.25 in the same step; one that arrived and was pushed
            // away again holds up the result.
            allArrived &= distance < 0.25f;
            zvVector4f desired(0, 0, 0);
            // The speed drops near the goal so that the desired velocity cannot overshoot: at
            // distance 0.05 it is 0.05 * 30 = 1.5, which ends on the goal. Below 1e-4 it stays
            // zero, which avoids dividing by a vanishing distance.
            if (distance > 1e-4f)
                desired.setMul(toGoal, zvSimdReal(zvMin2(speed, distance / step) / distance));
            const zvaiLocalSteeringInput input = walkingInput(me, up, distance, desired);
            collector.reset(neighbors.getSize(), me->getPosition(), up);
            // generators is empty here, so the neighbours are the only obstacles.
            zvaiAvoidanceSolverUtils::setupAgent(input, ZV_NULL, ZVAI_INVALID_PACKED_KEY, 0.0f, neighbors, generators,
                                                 ZV_NULL, agent, collector);
            zvVector4f forward;
            zvaiAvoidanceSolverUtils::calcSteerVel(zvSimdReal(step), up, agent, velocities[i], forward);
        }
        if (allArrived)
        {
            arrivedAt = s;
            break;
        }
        for (int i = 0; i < numAgents; ++i)
        {
            agents[i]->setLinearVelocity(velocities[i]);
            zvVector4f p = agents[i]->getPosition();
            p.addMul(velocities[i], zvSimdReal(step));
            p.zeroComponent3();
            agents[i]->setPosition(p);
        }
        for (int i = 0; i < numAgents; ++i)
        {
            // Each of the 780 pairs is looked at once. The depth is the sum of the radii less the
            // distance, so centres 0.95 apart overlap by 0.05; the negative depth of a separate
            // pair loses against the starting 0.
            for (int j = i + 1; j < numAgents; ++j)
            {
                const zvReal d =
                    agents[i]->getPosition().distanceTo<ZV_ACCURACY_FULL>(agents[j]->getPosition()).getReal();
                worstOverlap = zvMax2(worstOverlap, 2.0f * agentRadius - d);
            }
        }
    }
    EXPECT_GE(arrivedAt, 0) << "not all agents arrived within 900 steps; worst overlap " << worstOverlap;
    // The limit works out at 0.1, a tenth of the agent diameter.
    EXPECT_LE(worstOverlap, 0.1f * 2.0f * agentRadius) << "arrived after " << arrivedAt << " steps";
    RecordProperty("stepsToArrive", arrivedAt);
    for (zvaiCharacter* c : agents)
        c->removeReference();
    properties->removeReference();
}

// Characters meet head on in a 2 m doorway of a 1 m thick wall (y in
// [-0.5, 0.5], opening x in [-1, 1]); each walks straight at its goal across
// the wall. Neighbours are found by brute force and positions integrated here
// at 30 Hz, as in the crowd test.
namespace
{
    // Start and goal share x; the sign of fromY tells from which side of the wall the walker
    // comes.
    struct Walker
    {
        zvReal x, fromY, toY;
    };

    struct DoorwayCase
    {
        const char* name;
        std::vector<Walker> walkers;
    };

    void addWall(zvaiSimpleObstacleGenerator& generator, zvReal x0, zvReal x1)
    {
        // Clockwise seen from above: each side's front faces out of the wall.
        const zvVector4f a(x0, -0.5f, 0), b(x0, 0.5f, 0), c(x1, 0.5f, 0), d(x1, -0.5f, 0);
        // A segment's front is up cross its direction: a to b runs along +y, which gives -x, out
        // of the left side of the block. Reversing the order would turn the wall inside out.
        generator.m_boundaries.pushBack({a, b});
        generator.m_boundaries.pushBack({b, c});
        generator.m_boundaries.pushBack({c, d});
        generator.m_boundaries.pushBack({d, a});
    }

    // minSeparation is the smallest gap between two discs and turns negative on overlap, while
    // deepestInWall starts at 0 and can only grow. An arrivedAt of -1 means the step limit ran
    // out.
    struct DoorwayResult
    {
        int arrivedAt = -1;
        zvReal minSeparation = 1e30f;
        zvReal deepestInWall = 0.0f;
    };

    DoorwayResult walkThroughDoorway(const std::vector<Walker>& walkers, int maxSteps)
    {
        // Two discs need 1.4 of the opening's 2, so two streams can pass side by side with 0.6 to
        // spare in all.
        const zvReal radius = 0.35f, speed = 1.5f, step = 1.0f / 30.0f;
        const zvVector4f up(0, 0, 1);
        zvaiAvoidanceProperties* properties = new zvaiAvoidanceProperties();
        properties->m_movementProperties.m_maxVelocity = 2.0f;
        properties->m_localSensorAabb = zvAabb(zvVector4f(-3, -3, -1), zvVector4f(3, 3, 1));
        zvaiSimpleObstacleGenerator* walls = new zvaiSimpleObstacleGenerator();
        walls->m_useSpheres = false;
        walls->m_useBoundaries = true;
        addWall(*walls, -8.0f, -1.0f);
        addWall(*walls, 1.0f, 8.0f);
        // The generator caches the bounds of its obstacles, so this has to follow the last
        // addWall.
        walls->recalcCachedData();

        const int n = int(walkers.size());
        std::vector<zvaiCharacter*> agents;
        for (const Walker& w : walkers)
        {
            zvaiCharacter::Cinfo cinfo;
            cinfo.m_initialPosition = zvVector4f(w.x, w.fromY, 0);
            cinfo.m_up = up;
            cinfo.m_radius = radius;
            cinfo.m_desiredSpeed = speed;
            cinfo.m_avoidanceProperties = properties;
            agents.push_back(new zvaiCharacter(cinfo));
        }

        zvaiObstacleCollector collector;
        zvaiAvoidanceSolver::SteeringAgent agent;
        zvArray<const zvaiCharacter*> neighbors;
        zvArray<const zvaiObstacleGenerator*> generators;
        generators.pushBack(walls);
        std::vector<zvVector4f> velocities(walkers.size());
        DoorwayResult result;
        for (int s = 0; s < maxSteps && result.arrivedAt < 0; ++s)
        {
            bool allArrived = true;
            for (int i = 0; i < n; ++i)
            {
                const zvaiCharacter* me = agents[size_t(i)];
                neighbors.clear();
                // As in the character step: two characters with the same velocity are no neighbours
                // unless they touch.
                for (int j = 0; j < n; ++j)
                    if (j != i &&
                        (!me->getLinearVelocity().allEqual<3>(agents[size_t(j)]->getLinearVelocity(),
                                                              zvSimdReal(1e-6f)) ||
                         me->getPosition().distanceTo(agents[size_t(j)]->getPosition()).getReal() <= 2.0f * radius))
                        neighbors.pushBack(agents[size_t(j)]);
                // Short of the wall's middle line a character heads for the opening, then for its goal.
                const Walker& w = walkers[size_t(i)];
                const zvReal x = me->getPosition().getComponent<0>(), y = me->getPosition().getComponent<1>();
                // The product is positive while the character is still on its starting side. At x
                // = 0.9 it aims for (0.6, 0), where a disc of radius 0.35 ends at 0.95, short of
                // the jamb at 1; at x = 0.45 it heads straight for its goal.
                const bool beforeWall = y * w.fromY > 0.0f && std::fabs(x) > 0.6f;
                const zvVector4f target =
                    beforeWall ? zvVector4f(zvMax2(-0.6f, zvMin2(0.6f, x)), 0, 0) : zvVector4f(w.x, w.toY, 0);
                zvVector4f toGoal, toTarget;
                toGoal.setSub(zvVector4f(w.x, w.toY, 0), me->getPosition());
                toTarget.setSub(target, me->getPosition());
                const zvReal distance = toGoal.length<3>().getReal();
                const zvReal targetDistance = toTarget.length<3>().getReal();
                // In the largest case three goals lie 0.45 apart, closer than the disc diameter of
                // 0.7, so the walkers cannot all stand on theirs. An arrival radius of 0.5 lets
                // them count as arrived all the same.
                allArrived &= distance < 0.5f;
                zvVector4f desired(0, 0, 0);
                // targetDistance is not zero here: the target is either the goal, more than 0.5
                // away, or a point on the wall's middle line that the character has not yet
                // reached.
                if (distance > 0.5f)
                    desired.setMul(toTarget, zvSimdReal(speed / targetDistance));
                const zvaiLocalSteeringInput input = walkingInput(me, up, distance, desired);
                collector.reset(neighbors.getSize(), me->getPosition(), up);
                zvaiAvoidanceSolverUtils::setupAgent(input, ZV_NULL, ZVAI_INVALID_PACKED_KEY, 0.0f, neighbors,
                                                     generators, ZV_NULL, agent, collector);
                zvVector4f forward;
                zvaiAvoidanceSolverUtils::calcSteerVel(zvSimdReal(step), up, agent, velocities[size_t(i)], forward);
            }
            if (allArrived)
            {
                result.arrivedAt = s;
                break;
            }
            for (int i = 0; i < n; ++i)
            {
                zvaiCharacter* c = agents[size_t(i)];
                c->setLinearVelocity(velocities[size_t(i)]);
                zvVector4f p = c->getPosition();
                p.addMul(velocities[size_t(i)], zvSimdReal(step));
                p.zeroComponent3();
                c->setPosition(p);
                // How far the disc reaches into the wall: past a jamb inside the opening's
                // depth, or past a face outside it.
                const zvReal x = std::fabs(p.getComponent<0>()), y = std::fabs(p.getComponent<1>());
                // At x = 0.7, y = 0.2 the disc reaches 0.7 + 0.35 - 1 = 0.05 into the jamb. At x =
                // 2, y = 0.8 the centre is 0.3 from the face, so the disc reaches 0.35 - 0.3 =
                // 0.05 into it.
                const zvReal intoJamb = y < 0.5f ? x + radius - 1.0f : 0.0f;
                const zvReal intoFace = x > 1.0f ? radius - (y - 0.5f) : 0.0f;
                result.deepestInWall = zvMax2(result.deepestInWall, zvMax2(intoJamb, intoFace));
            }
            for (int i = 0; i < n; ++i)
                for (int j = i + 1; j < n; ++j)
                {
                    const zvReal d = agents[size_t(i)]
                                         ->getPosition()
                                         .distanceTo<ZV_ACCURACY_FULL>(agents[size_t(j)]->getPosition())
                                         .getReal();
                    result.minSeparation = zvMin2(result.minSeparation, d - 2.0f * radius);
                }
        }
        for (zvaiCharacter* c : agents)
            c->removeReference();
        walls->removeReference();
        properties->removeReference();
        return result;
    }
} // namespace

TEST(zvaiAvoidanceCrowdTest, HeadOnStreamsPassThroughADoorway)
{
    // The pairs are symmetric: on the axis under a half turn, off the axis under a mirror of
    // the wall's line, which hands the two characters mirror-image choices every step.
    const DoorwayCase cases[] = {
        {"pair on the axis", {{0.0f, -4.0f, 4.0f}, {0.0f, 4.0f, -4.0f}}},
        {"mirrored pair", {{0.3f, -4.0f, 4.0f}, {0.3f, 4.0f, -4.0f}}},
        {"two each way", {{-0.45f, -4.0f, 4.0f}, {0.45f, -4.0f, 4.0f}, {-0.45f, 4.0f, -4.0f}, {0.45f, 4.0f, -4.0f}}},
        {"three each way",
         {{-0.45f, -4.0f, 4.0f},
          {0.45f, -4.0f, 4.0f},
          {0.0f, -5.2f, 4.0f},
          {-0.45f, 4.0f, -4.0f},
          {0.45f, 4.0f, -4.0f},
          {0.0f, 5.2f, -4.0f}}},
    };
    for (const DoorwayCase& c : cases)
    {
        // The longest straight walk, 9.2 at speed 1.5, takes about 184 steps, so 600 allow for
        // waiting at the door but not for a deadlock. Discs may overlap each other and the wall by
        // up to 0.02.
        const DoorwayResult r = walkThroughDoorway(c.walkers, 600);
        EXPECT_GE(r.arrivedAt, 0) << c.name << ": not all arrived within 600 steps";
        EXPECT_GE(r.minSeparation, -0.02f) << c.name << ": arrived at step " << r.arrivedAt;
        EXPECT_LE(r.deepestInWall, 0.02f) << c.name << ": arrived at step " << r.arrivedAt;
    }
}
