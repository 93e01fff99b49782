#pragma once

// Sampling avoidance: of 128 candidate velocities in the plane perpendicular
// to up, each scored by how close it stays to the desired velocity minus a
// penalty growing as its first contact with a neighbour, a moving sphere or
// a one-sided boundary comes nearer, the best is chosen. Neighbours share
// the effort reciprocally; overlaps push the agent out.

#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringInput.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>

class zvaiVelocityCandidateGenerator;
class zvaiVelocityCandidateScores;

class zvaiAvoidanceSolver
{
public:
    typedef zvaiMovementProperties MovementProperties;

    struct SphereObstacle
    {
        /// Centre in xyz, radius in w.
        zvSphere m_sphere;
        zvVector4f m_velocity;
    };

    /// The walkable side is to the left of start -> end seen from above.
    struct BoundaryObstacle
    {
        zvVector4f m_start;
        zvVector4f m_end;
    };

    struct WorldInfo
    {
        zvVector4f m_up;
        zvVector4f m_timestep;
    };

    struct ObstacleAgent
    {
        zvVector4f m_position;
        zvVector4f m_velocity;
        zvVector4f m_forward;
        const zvaiAvoidanceProperties* m_avoidanceProperties;
        zvUint16 m_priority;
        zvReal m_radius;
        /// The steering agent's radius less its mesh's erosion radius (>= 0); a neighbour's radius.
        zvReal m_boundaryRadius;
        /// Share of the avoidance effort the steering agent takes against this neighbour.
        zvReal m_weight;
    };

    /// The lists are borrowed from the obstacle collector.
    struct SteeringAgent : public ObstacleAgent
    {
        zvaiLocalSteeringInput m_localSteeringInput;
        const ObstacleAgent* m_nearbyAgents;
        int m_numNearbyAgents;
        const BoundaryObstacle* m_boundaryObstacles;
        int m_numBoundaryObstacles;
        const SphereObstacle* m_sphereObstacles;
        int m_numSphereObstacles;
        int m_reserved;
    };

    /// deltaVelocity: desired minus current velocity on entry, chosen minus current on exit.
    /// ZV_FAILURE when the agent overlapped an obstacle or the scores held no maximum.
    /// chosenIndexOut, when given, receives the index of the chosen candidate.
    static zvResult solveSingleAgent(const WorldInfo& worldInfo, const SteeringAgent& agent, zvVector4f& deltaVelocity,
                                     int* chosenIndexOut = ZV_NULL);
    static void validateSteeringAgent(const SteeringAgent& agent);

    // The scoring stages, public for the tests that drive them one by one.

    /// The plane of the candidates: F, R, the (clamped) velocity and speeds.
    struct Frame
    {
        zvVector4f m_forward;
        zvVector4f m_right;
        zvVector4f m_up;
        zvReal m_maxSpeed;
        zvReal m_desiredSpeed;
    };
    /// True on a penetration. Times only shrink: an overlap gives those heading into it the overlap time or less.
    static bool scoreMovingDisc(const Frame& frame, const zvaiVelocityCandidateGenerator& generator,
                                const zvVector4f& position, const zvVector4f& centre, zvReal radius,
                                const zvVector4f& discVelocity, zvReal penetrationPenalty,
                                zvaiVelocityCandidateScores& times, zvVector4f& push);
    static bool scoreBoundaryObstacle(const Frame& frame, const zvaiVelocityCandidateGenerator& generator,
                                      const zvVector4f& position, const BoundaryObstacle& boundary, zvReal radius,
                                      zvReal range, zvReal penetrationPenalty, zvaiVelocityCandidateScores& times,
                                      zvVector4f& push);
    /// scoreBoundaryObstacle over a list, with the same times, push and answer.
    static bool scoreBoundaryObstacles(const Frame& frame, const zvaiVelocityCandidateGenerator& generator,
                                       const zvVector4f& position, const BoundaryObstacle* boundaries,
                                       int numBoundaries, zvReal radius, zvReal range, zvReal penetrationPenalty,
                                       zvaiVelocityCandidateScores& times, zvVector4f& push);
    static bool scoreAgentObstacle(const Frame& frame, const zvaiVelocityCandidateGenerator& generator,
                                   const ObstacleAgent& me, const ObstacleAgent& other, zvReal penetrationPenalty,
                                   zvReal sidednessPenalty, zvaiVelocityCandidateScores& times,
                                   zvaiVelocityCandidateScores& adjustments, zvVector4f& push);
    /// The effort factor l: a candidate v is tested with the relative velocity l v + (1 - l) v_me - v_other.
    /// 0 when the neighbour is ignored (weight 0, or no effort to share).
    static zvReal calcEffortFactor(const Frame& frame, const ObstacleAgent& me, const ObstacleAgent& other);
    /// Index of the best candidate, or -1 (after the reports) when the scores have no maximum.
    static int chooseBestCandidate(const Frame& frame, const zvaiVelocityCandidateGenerator& generator,
                                   const zvaiVelocityCandidateScores& times,
                                   const zvaiVelocityCandidateScores& adjustments, const zvVector4f& push,
                                   const zvaiAvoidanceProperties& properties, zvReal radius,
                                   const zvVector4f& localGoalPlane);
    /// Wall direction in candidate coordinates (forward in x, right in y); false when none.
    static bool findWallFollowingDirection(const zvaiVelocityCandidateGenerator& generator,
                                           const zvaiVelocityCandidateScores& times, zvReal radius,
                                           zvReal wallFollowingAngle, zvReal& dirForward, zvReal& dirRight);
    /// 1 - max(0, 2 (1 - cos angle)).
    static zvReal calcWallFactor(zvReal wallFollowingAngle);
};
