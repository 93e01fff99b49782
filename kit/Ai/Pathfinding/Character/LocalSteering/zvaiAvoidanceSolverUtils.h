#pragma once

// Between characters and the avoidance solver: gathers what one character
// avoids, fills the solver's steering agent, runs the solver, applies the
// movement limits and turns the result into an angular velocity and a new
// forward direction. Called once per character per step in the order reset
// collector, setupAgent, calcSteerVel (or calcUnsteeredVelocity alone).

#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceSolver.h>
#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Container/Array/zvArray.h>

class zvaiCharacter;
class zvaiObstacleCollector;
class zvaiObstacleGenerator;
class zvaiStreamingCollection;

class zvaiAvoidanceSolverUtils
{
public:
    /// collection may be null (no nav-mesh boundaries); faceKey is the character's current face.
    /// worldVertices: the collection's vertex positions in world space for the boundary flood, or
    /// null (see zvaiNavMeshUtils::getNearbyBoundariesFlood).
    static void setupAgent(const zvaiLocalSteeringInput& input, const zvaiStreamingCollection* collection,
                           zvaiPackedKey faceKey, zvReal erosionRadius,
                           const zvArrayBase<const zvaiCharacter*>& neighbors,
                           const zvArrayBase<const zvaiObstacleGenerator*>& generators,
                           const zvaiAvoidancePairProperties* pairProperties,
                           zvaiAvoidanceSolver::SteeringAgent& agentOut, zvaiObstacleCollector& collector,
                           const zvVector4f* const* worldVertices = ZV_NULL);

    /// Velocity in xyz with the angular velocity about up in w; ZV_FAILURE on a penetration.
    static zvResult calcSteerVel(zvSimdReal timestep, const zvVector4f& up,
                                 const zvaiAvoidanceSolver::SteeringAgent& agent, zvVector4f& velocityOut,
                                 zvVector4f& forwardOut);
    /// The movement limits alone, for characters that do not avoid.
    static void calcUnsteeredVelocity(zvSimdReal timestep, const zvVector4f& up, const zvaiMovementProperties& movement,
                                      const zvaiLocalSteeringInput& input, zvVector4f& velocityOut,
                                      zvVector4f& forwardOut);
    static void applyKineConst(zvSimdReal timestep, const zvaiMovementProperties& movement, const zvVector4f& up,
                               const zvVector4f& currentVelocity, const zvVector4f& currentForward,
                               const zvVector4f& newVelocity, zvVector4f& velocityOut, bool capAtTurnVelocity);
    /// Speed along d where the line through c and n meets the heading line; ZV_REAL_MAX for none.
    static zvReal calcTurnSpeed(const zvVector4f& direction, const zvVector4f& currentVelocity,
                                const zvVector4f& newVelocity, const zvVector4f& up);
    static void calcAngVel(const zvVector4f& velocity, const zvVector4f& currentForward, const zvVector4f& up,
                           const zvaiMovementProperties& movement, zvSimdReal timestep, zvVector4f& angularVelocityOut,
                           zvVector4f& forwardOut);
    /// (x - a) (d - c) / (b - a) + c.
    static zvReal remapInterval(zvReal x, zvReal a, zvReal b, zvReal c, zvReal d);

    static void gatherNavMeshBoundaries(const zvaiCharacter& character, const zvaiStreamingCollection* collection,
                                        zvaiPackedKey faceKey, zvaiObstacleCollector& collector,
                                        const zvVector4f* const* worldVertices = ZV_NULL);
    static void gatherGeneratorObstacles(const zvaiCharacter& character,
                                         const zvArrayBase<const zvaiObstacleGenerator*>& generators,
                                         zvaiObstacleCollector& collector);
};
