/*
 * Builds the input of one avoidance solve by hand: a steering agent, the world info and three
 * obstacle lists, with no character or world object behind them. The add methods append to the
 * lists, and solve() hands their storage to the agent, passes the solver a velocity change and
 * adds the change it leaves back onto the agent's velocity. Nothing here empties the lists, so
 * obstacles add up over the life of a scene. The agent and its neighbours share one avoidance
 * properties object, which the scene owns.
 */
#pragma once

// A steering agent on the xy plane (up z) with lists a test fills directly.

#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceSolver.h>

#include <vector>

namespace zvaiTest
{
    struct AvoidanceScene
    {
        AvoidanceScene()
        {
            m_properties = new zvaiAvoidanceProperties();
            m_properties->m_localSensorAabb = zvAabb(zvVector4f(-5, -5, -1), zvVector4f(5, 5, 1));
            m_world.m_up = zvVector4f(0, 0, 1);
            m_world.m_timestep.setAll(1.0f / 30.0f);
            // Has to come last: setAgent() reads m_properties through fill() and copies
            // m_world.m_up into the steering input.
            setAgent(zvVector4f(0, 0, 0), zvVector4f(0, 0, 0), 0.5f);
        }
        // Drops the reference that new gave. Copying is deleted below because two scenes would
        // each drop that one reference.
        ~AvoidanceScene() { m_properties->removeReference(); }
        AvoidanceScene(const AvoidanceScene&) = delete;
        AvoidanceScene& operator=(const AvoidanceScene&) = delete;

        void fill(zvaiAvoidanceSolver::ObstacleAgent& a, const zvVector4f& position, const zvVector4f& velocity,
                  zvReal radius) const
        {
            a.m_position = position;
            a.m_velocity = velocity;
            a.m_forward.setZero();
            a.m_avoidanceProperties = m_properties;
            a.m_priority = 1;
            a.m_radius = radius;
            a.m_boundaryRadius = radius;
            a.m_weight = 0.5f;
        }

        // Position and velocity are kept twice, on the agent and in its steering input, so change
        // them through this call to keep the two equal. The steering input is reset as a whole,
        // while the obstacle pointers are left for solve() to set.
        void setAgent(const zvVector4f& position, const zvVector4f& velocity, zvReal radius)
        {
            zvaiAvoidanceSolver::SteeringAgent& a = m_agent;
            fill(a, position, velocity, radius);
            a.m_localSteeringInput = zvaiLocalSteeringInput();
            a.m_localSteeringInput.m_currentPosition = position;
            a.m_localSteeringInput.m_currentVelocity = velocity;
            a.m_localSteeringInput.m_currentUp = m_world.m_up;
            a.m_reserved = 0;
        }

        // The reference points into the vector, so another addNeighbor() may leave it dangling;
        // finish adjusting a neighbour before adding the next.
        zvaiAvoidanceSolver::ObstacleAgent& addNeighbor(const zvVector4f& position, const zvVector4f& velocity,
                                                        zvReal radius)
        {
            zvaiAvoidanceSolver::ObstacleAgent o;
            fill(o, position, velocity, radius);
            m_neighbors.push_back(o);
            return m_neighbors.back();
        }
        void addBoundary(const zvVector4f& start, const zvVector4f& end) { m_boundaries.push_back({start, end}); }
        void addSphere(const zvVector4f& centre, zvReal radius, const zvVector4f& velocity)
        {
            zvaiAvoidanceSolver::SphereObstacle s;
            s.m_sphere = zvSphere(centre, zvSimdReal(radius));
            s.m_velocity = velocity;
            m_spheres.push_back(s);
        }

        /// Solves for the desired velocity; returns the chosen velocity.
        zvVector4f solve(const zvVector4f& desired, zvResult* resultOut = ZV_NULL, int* indexOut = ZV_NULL)
        {
            // The pointers are taken afresh on each solve because adding an obstacle may have
            // moved a vector's storage.
            m_agent.m_nearbyAgents = m_neighbors.data();
            m_agent.m_numNearbyAgents = int(m_neighbors.size());
            m_agent.m_boundaryObstacles = m_boundaries.data();
            m_agent.m_numBoundaryObstacles = int(m_boundaries.size());
            m_agent.m_sphereObstacles = m_spheres.data();
            m_agent.m_numSphereObstacles = int(m_spheres.size());
            m_agent.m_localSteeringInput.m_desiredVelocity = desired;
            zvVector4f delta;
            // The solver reads and writes a change of velocity. With the agent at (1, 0, 0) and
            // (3, 0, 0) desired it gets (2, 0, 0); if it leaves that as it is, the sum below gives
            // (3, 0, 0) again.
            delta.setSub(desired, m_agent.m_velocity);
            m_lastDelta = delta;
            const zvResult result = zvaiAvoidanceSolver::solveSingleAgent(m_world, m_agent, m_lastDelta, indexOut);
            if (resultOut != ZV_NULL)
                *resultOut = result;
            zvVector4f chosen;
            chosen.setAdd(m_agent.m_velocity, m_lastDelta);
            return chosen;
        }

        zvaiAvoidanceProperties* m_properties;
        zvaiAvoidanceSolver::WorldInfo m_world;
        zvaiAvoidanceSolver::SteeringAgent m_agent;
        std::vector<zvaiAvoidanceSolver::ObstacleAgent> m_neighbors;
        std::vector<zvaiAvoidanceSolver::BoundaryObstacle> m_boundaries;
        std::vector<zvaiAvoidanceSolver::SphereObstacle> m_spheres;
        // Holds what the latest solve() left; it has no value set before the first one.
        zvVector4f m_lastDelta;
    };
} // namespace zvaiTest
