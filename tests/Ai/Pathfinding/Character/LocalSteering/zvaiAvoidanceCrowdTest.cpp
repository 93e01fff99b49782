#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceSolverUtils.h>

#include <Ai/Pathfinding/Character/LocalSteering/zvaiObstacleCollector.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Forty agents on a circle each walk to the opposite point across an open
// floor; neighbours are every agent whose centre lies in the sensor box,
// found by brute force, and positions are integrated here at 30 Hz.
TEST(zvaiAvoidanceCrowdTest, AntipodalSwapArrivesWithoutDeepOverlaps)
{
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

    zvaiObstacleCollector collector;
    zvaiAvoidanceSolver::SteeringAgent agent;
    zvArray<const zvaiCharacter*> neighbors;
    zvArray<const zvaiObstacleGenerator*> generators;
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
                if (j != i && box.m_min.lessEqual(p).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
                    p.lessEqual(box.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>())
                    neighbors.pushBack(agents[j]);
            }
            zvVector4f toGoal;
            toGoal.setSub(goals[i], me->getPosition());
            const zvReal distance = toGoal.length<3>().getReal();
            allArrived &= distance < 0.25f;
            zvaiLocalSteeringInput input(me);
            input.m_currentPosition = me->getPosition();
            input.m_currentVelocity = me->getLinearVelocity();
            input.m_currentUp = up;
            input.m_distToLocalGoal = distance;
            input.m_applyKinematicConstraints = true;
            input.m_applyAvoidanceSteering = true;
            if (distance > 1e-4f)
                input.m_desiredVelocity.setMul(toGoal, zvSimdReal(zvMin2(speed, distance / step) / distance));
            collector.reset(neighbors.getSize(), me->getPosition(), up);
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
            for (int j = i + 1; j < numAgents; ++j)
            {
                const zvReal d =
                    agents[i]->getPosition().distanceTo<ZV_ACCURACY_FULL>(agents[j]->getPosition()).getReal();
                worstOverlap = zvMax2(worstOverlap, 2.0f * agentRadius - d);
            }
        }
    }
    EXPECT_GE(arrivedAt, 0) << "not all agents arrived within 900 steps";
    EXPECT_LE(worstOverlap, 0.1f * 2.0f * agentRadius);
    RecordProperty("stepsToArrive", arrivedAt);
    std::printf("crowd: arrived after %d steps, worst overlap %.4f\n", arrivedAt, worstOverlap);
    for (zvaiCharacter* c : agents)
        c->removeReference();
    properties->removeReference();
}
