/*
 * Prepares a character for local avoidance and turns the solver's answer into a velocity and a
 * facing for the step. setupAgent comes first: it fills the collector with boundaries, generator
 * obstacles and neighbour records, then points the steering agent at those lists. calcSteerVel
 * takes that agent, runs the solver when there is something to avoid, limits the result with
 * applyKineConst and derives the turn with calcAngVel. calcUnsteeredVelocity goes through the same
 * last two stages without an agent or solver. Both return the linear velocity in xyz and the
 * angular velocity in w. Nearly all the vector work happens in the plane perpendicular to up, so
 * up has to be a unit vector.
 */
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceSolverUtils.h>

#include <Ai/Pathfinding/Astar/EdgeFilter/zvaiAstarEdgeFilter.h>
#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiObstacleCollector.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Ai/Pathfinding/Common/zvaiReferenceFrame.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

#include <cmath>

namespace
{
    const zvReal s_pi = 3.14159265f;

    // Removes the part of v along up, leaving its component in the steering plane: (1, 2, 3) with
    // up (0, 0, 1) becomes (1, 2, 0). The formula holds only for a unit up, and the result is
    // generally shorter than v, so a projected unit vector must be normalised again.
    zvVector4f projected(const zvVector4f& v, const zvVector4f& up)
    {
        zvVector4f out;
        out.setSubMul(v, up, v.dot<3>(up));
        return out;
    }

    /// Unit v, or zero for a zero vector.
    zvVector4f normalizedOrZero(const zvVector4f& v)
    {
        const zvReal len = v.length<3, ZV_ACCURACY_FULL>().getReal();
        zvVector4f out;
        if (len > 0.0f)
            out.setMul(v, zvSimdReal(1.0f / len));
        else
            out.setZero();
        // Clears w, which could otherwise carry something over from v, such as the angular
        // velocity that packVelocity stores there.
        out.zeroComponent3();
        return out;
    }

    // Signed area spanned by x and y as seen from above up: positive when y lies counterclockwise
    // of x, zero when they are parallel. calcTurnSpeed relies on both the sign and the zero.
    zvReal cross2(const zvVector4f& x, const zvVector4f& y, const zvVector4f& up)
    {
        zvVector4f c;
        c.setCross(x, y);
        return c.dot<3>(up).getReal();
    }

    // The box is only moved to the character's position, never rotated with its facing. The
    // character must have avoidance properties; setupAgent gathers nothing without them, which
    // keeps this dereference valid.
    void sensorAabb(const zvaiCharacter& character, zvAabb& box)
    {
        const zvAabb& local = character.getAvoidanceProperties()->m_localSensorAabb;
        box.m_min.setAdd(character.getPosition(), local.m_min);
        box.m_max.setAdd(character.getPosition(), local.m_max);
    }

    // Looks up the weight for an ordered pair of avoidance types. With no table, or no entry for
    // the pair, the result is 0.5, an equal split of the effort.
    zvReal pairWeight(const zvaiAvoidancePairProperties* pairs, zvUint16 first, zvUint16 second)
    {
        zvaiAvoidancePairProperties::PairData data;
        if (pairs != ZV_NULL && pairs->getPairData(first, second, data))
            return data.m_weight;
        return 0.5f;
    }

    bool isAngular(const zvaiMovementProperties& movement)
    {
        return movement.m_kinematicConstraintType == zvaiMovementProperties::CONSTRAINTS_LINEAR_AND_ANGULAR;
    }

    // Packs the linear velocity into xyz and the angular velocity into w. Reading x alone is
    // enough because calcAngVel writes the same value to every component.
    void packVelocity(const zvVector4f& velocity, const zvVector4f& angular, zvVector4f& out)
    {
        out.setXYZ_W(velocity, angular.getX());
    }
} // namespace

// Maps x linearly so that a gives c and b gives d, without clamping, so an x outside [a, b]
// extrapolates. Mapping 0 from [-1, 1] to [20, 10] has factor -5 and gives 1 * -5 + 20 = 15. An
// empty interval asserts and then returns c, avoiding a division by zero.
zvReal zvaiAvoidanceSolverUtils::remapInterval(zvReal x, zvReal a, zvReal b, zvReal c, zvReal d)
{
    ZV_ASSERT(0x02342AB9, a != b, "no proper interval defined!");
    const zvReal factor = b != a ? (d - c) / (b - a) : 0.0f;
    return (x - a) * factor + c;
}

// Collects the mesh edges near the character as a flat list of points and hands them to the
// collector in pairs. Without a collection the list stays empty and no boundary is added.
void zvaiAvoidanceSolverUtils::gatherNavMeshBoundaries(const zvaiCharacter& character,
                                                       const zvaiStreamingCollection* collection, zvaiPackedKey faceKey,
                                                       zvaiObstacleCollector& collector,
                                                       const zvVector4f* const* worldVertices)
{
    zvAabb box;
    sensorAabb(character, box);
    zvLocalArray<zvVector4f> points(32);
    zvaiAgentTraversalInfo traversal;
    traversal.m_diameter = 2.0f * character.getRadius();
    traversal.m_filterInfo = character.getAgentFilterInfo();
    const zvaiAvoidanceProperties* properties = character.getAvoidanceProperties();
    // Any setting other than flood fill ends up as the neighbour search.
    const zvaiNavMeshUtils::NearbyBoundariesSearchType searchType =
        properties->m_nearbyBoundariesSearchType == zvaiAvoidanceProperties::SEARCH_FLOOD_FILL
            ? zvaiNavMeshUtils::SEARCH_FLOOD_FILL
            : zvaiNavMeshUtils::SEARCH_NEIGHBORS;
    if (collection != ZV_NULL)
    {
        zvaiNavMeshUtils::getNearbyBoundaries(collection->m_instances.begin(), collection->m_instances.getSize(),
                                              faceKey, box, &traversal, character.getEdgeFilter(), searchType,
                                              character.getPosition(), character.getUp(), points, worldVertices);
    }
    ZV_ASSERT(0x679751BF, (points.getSize() % 2) == 0, "(boundaryPoints.getSize() % 2) == 0");
    // Points 0 and 1 form the first edge, 2 and 3 the second, and so on. The order within a pair
    // must be kept, because the walkable side is defined as the left of start to end. Testing i +
    // 1 keeps the loop inside the array even if the count were odd.
    for (int i = 0; i + 1 < points.getSize(); i += 2)
    {
        collector.addBoundary(points[i], points[i + 1]);
    }
}

// Lets each generator add its own obstacles for the sensor box. These may be boundaries as well as
// spheres, which is why setupAgent publishes the boundary list for AVOID_OBSTACLES too.
void zvaiAvoidanceSolverUtils::gatherGeneratorObstacles(const zvaiCharacter& character,
                                                        const zvArrayBase<const zvaiObstacleGenerator*>& generators,
                                                        zvaiObstacleCollector& collector)
{
    zvAabb box;
    sensorAabb(character, box);
    for (const zvaiObstacleGenerator* generator : generators)
    {
        generator->collectObstacles(box, collector);
    }
}

// Gathers what the avoidance mask allows, then fills agentOut. The caller must already have sized
// collector.m_neighborAgents to match neighbors, since the records are written in place. agentOut
// keeps pointers into the collector's arrays, so the collector must outlive it and must not be
// refilled while it is in use.
void zvaiAvoidanceSolverUtils::setupAgent(const zvaiLocalSteeringInput& input,
                                          const zvaiStreamingCollection* collection, zvaiPackedKey faceKey,
                                          zvReal erosionRadius, const zvArrayBase<const zvaiCharacter*>& neighbors,
                                          const zvArrayBase<const zvaiObstacleGenerator*>& generators,
                                          const zvaiAvoidancePairProperties* pairProperties,
                                          zvaiAvoidanceSolver::SteeringAgent& agentOut,
                                          zvaiObstacleCollector& collector, const zvVector4f* const* worldVertices)
{
    ZV_TIMER_BEGIN_LIST("LtsetupAgent", "Stinit");
    const zvaiCharacter& character = *input.m_character;
    const zvUint8 mask = character.getAvoidanceEnabledMask();
    const zvVector4f& up = input.m_currentUp;
    const zvaiAvoidanceProperties* ownProperties = character.getAvoidanceProperties();
    // Without properties (reported at construction) there is no sensor box to gather in.
    const bool runObstacles =
        ownProperties != ZV_NULL && (mask & zvaiCharacter::AVOID_ALL) != 0 &&
        (faceKey != ZVAI_INVALID_PACKED_KEY || neighbors.getSize() > 0 || generators.getSize() > 0);

    ZV_TIMER_SPLIT_LIST("StobstacleSetup");
    if (runObstacles)
    {
        // On a worker the neighbours' lines were last written on the stepping thread: asked for
        // now, they arrive while the boundaries are gathered instead of one after the other below.
        if (mask & zvaiCharacter::AVOID_CHARACTERS)
        {
            for (const zvaiCharacter* other : neighbors)
            {
                __builtin_prefetch(&other->m_position, 0, 3);
                __builtin_prefetch(&other->m_radius, 0, 3);
                __builtin_prefetch(&other->m_avoidanceType, 0, 3);
            }
        }
        // The collector holds the reference frame only while boundaries and generator obstacles
        // are added. Neighbours do not go through it; they are converted explicitly in the loop
        // below.
        collector.m_referenceFrame = input.m_referenceFrame;
        if (mask & zvaiCharacter::AVOID_BOUNDARIES)
            gatherNavMeshBoundaries(character, collection, faceKey, collector, worldVertices);
        if (mask & zvaiCharacter::AVOID_OBSTACLES)
            gatherGeneratorObstacles(character, generators, collector);
        collector.m_referenceFrame = ZV_NULL;
        if (mask & zvaiCharacter::AVOID_CHARACTERS)
        {
            ZV_ASSERT(0x5AC90185, collector.m_neighborAgents.getSize() == neighbors.getSize(),
                      "neighborsForAgentOut.getSize() == neighbors.getSize()");
            const bool angular = ownProperties != ZV_NULL && isAngular(ownProperties->m_movementProperties);
            // The smaller count bounds the loop, so neither array is read past its end if the
            // sizes disagree.
            const int n = zvMin2(collector.m_neighborAgents.getSize(), neighbors.getSize());
            for (int i = 0; i < n; ++i)
            {
                const zvaiCharacter& other = *neighbors[i];
                ZV_ASSERT(0x5F4ACAFE, &other != &character, "Character detects himself as neighbour.");
                zvaiAvoidanceSolver::ObstacleAgent& record = collector.m_neighborAgents[i];
                zvVector4f position = other.getPosition();
                zvVector4f velocity = other.getLinearVelocity();
                zvVector4f forward;
                // Neighbour facings are read only when the steering agent itself has angular
                // constraints; otherwise they stay zero, and the projection below leaves them
                // zero.
                if (angular)
                    forward = other.getForward();
                else
                    forward.setZero();
                // With a reference frame, the neighbour's state is brought into the frame's local
                // space before projection, so it can be compared with the agent's own input state.
                // The transformed up is not used; the projections keep the agent's up.
                if (input.m_referenceFrame != ZV_NULL)
                {
                    zvVector4f localUp;
                    input.m_referenceFrame->transformStateToLocal(other.getPosition(), forward,
                                                                  other.getLinearVelocity(), up, position, forward,
                                                                  velocity, localUp);
                }
                // Dropping the component along up makes distances between agents purely planar, so
                // a height difference does not count as separation.
                record.m_position = projected(position, up);
                record.m_velocity = projected(velocity, up);
                record.m_forward = projected(forward, up);
                record.m_avoidanceProperties = other.getAvoidanceProperties();
                record.m_priority = zvUint16(other.m_agentPriority);
                record.m_radius = other.getRadius();
                record.m_boundaryRadius = other.getRadius();
                // The neighbour's type comes first and the character's own second, so a table with
                // different weights for the two orders is read from the neighbour's side.
                record.m_weight = pairWeight(pairProperties, other.m_avoidanceType, character.m_avoidanceType);
            }
        }
    }

    ZV_TIMER_SPLIT_LIST("StagentSetup");
    agentOut.m_position = projected(input.m_currentPosition, up);
    agentOut.m_velocity = projected(input.m_currentVelocity, up);
    // Projected first and normalised second, so a tilted forward still ends up with unit length in
    // the plane. applyKineConst needs that for its cosine and its rotation. A forward parallel to
    // up becomes zero.
    agentOut.m_forward = normalizedOrZero(projected(input.m_currentForward, up));
    agentOut.m_localSteeringInput = input;
    agentOut.m_avoidanceProperties = ownProperties;
    // Null lists with zero counts are the state for an agent with nothing to avoid, and
    // calcSteerVel then skips the solver. The block below replaces them only for the kinds enabled
    // in the mask.
    agentOut.m_nearbyAgents = ZV_NULL;
    agentOut.m_boundaryObstacles = ZV_NULL;
    agentOut.m_sphereObstacles = ZV_NULL;
    agentOut.m_numNearbyAgents = 0;
    agentOut.m_numBoundaryObstacles = 0;
    agentOut.m_numSphereObstacles = 0;
    agentOut.m_priority = zvUint16(character.m_agentPriority);
    agentOut.m_radius = character.getRadius();
    // An eroded mesh already keeps its edges away from walls, so only the rest of the radius is
    // held off from them. Radius 0.5 with erosion 0.3 leaves 0.2, while radius 0.3 with erosion
    // 0.5 is held at 0.
    const zvReal boundaryRadius = character.getRadius() - erosionRadius;
    agentOut.m_boundaryRadius = boundaryRadius > 0.0f ? boundaryRadius : 0.0f;
    agentOut.m_weight = 0.5f;
    agentOut.m_reserved = 0;
    if (runObstacles)
    {
        if (mask & zvaiCharacter::AVOID_CHARACTERS)
        {
            agentOut.m_nearbyAgents = collector.m_neighborAgents.begin();
            agentOut.m_numNearbyAgents = collector.m_neighborAgents.getSize();
        }
        if (mask & (zvaiCharacter::AVOID_BOUNDARIES | zvaiCharacter::AVOID_OBSTACLES))
        {
            agentOut.m_boundaryObstacles = collector.m_boundaries.begin();
            agentOut.m_numBoundaryObstacles = collector.m_boundaries.getSize();
        }
        if (mask & zvaiCharacter::AVOID_OBSTACLES)
        {
            agentOut.m_sphereObstacles = collector.m_spheres.begin();
            agentOut.m_numSphereObstacles = collector.m_spheres.getSize();
        }
        agentOut.m_weight = pairWeight(pairProperties, character.m_avoidanceType, character.m_avoidanceType);
    }
    zvaiAvoidanceSolver::validateSteeringAgent(agentOut);
    ZV_TIMER_END_LIST();
}

// Computes the velocity and facing for one step from an agent filled by setupAgent. The result is
// the solver's, or ZV_SUCCESS when the solver was not needed.
zvResult zvaiAvoidanceSolverUtils::calcSteerVel(zvSimdReal timestep, const zvVector4f& up,
                                                const zvaiAvoidanceSolver::SteeringAgent& agent,
                                                zvVector4f& velocityOut, zvVector4f& forwardOut)
{
    ZV_TIMER_BEGIN_LIST("LtcalcSteerVel", "Stinit");
    ZV_ASSERT(0x2223CA78, agent.m_avoidanceProperties != ZV_NULL, "agentIn.m_avoidanceProperties != ZV_NULL");
    const zvaiLocalSteeringInput& input = agent.m_localSteeringInput;
    // The change is measured from the projected velocity and projected again, so it lies wholly in
    // the plane. It goes into the solver as desired minus current and comes back as chosen minus
    // current; without obstacles it stays as it is.
    zvVector4f delta;
    delta.setSub(input.m_desiredVelocity, agent.m_velocity);
    delta = projected(delta, up);
    zvResult result = ZV_SUCCESS;

    ZV_TIMER_SPLIT_LIST("StapplyKineConst1");
    ZV_TIMER_SPLIT_LIST("StsolveSingleAgent");
    if (agent.m_avoidanceProperties != ZV_NULL &&
        (agent.m_numNearbyAgents > 0 || agent.m_numBoundaryObstacles > 0 || agent.m_numSphereObstacles > 0))
    {
        zvaiAvoidanceSolver::WorldInfo world;
        world.m_up = up;
        world.m_timestep.setAll(timestep);
        result = zvaiAvoidanceSolver::solveSingleAgent(world, agent, delta);
        ZV_ASSERT(0x3BA75D31, delta.isOk<3>(), "deltaVelocity.isOk<3>()");
    }
    // The change is added to the unprojected current velocity, so any motion along up is carried
    // over at this point. Current (1, 0, -2) with desired (3, 0, 0) and up along z gives (3, 0,
    // -2).
    zvVector4f newVelocity;
    newVelocity.setAdd(input.m_currentVelocity, delta);

    ZV_TIMER_SPLIT_LIST("StapplyKineConst2");
    zvaiMovementProperties defaults;
    const zvaiMovementProperties& movement =
        agent.m_avoidanceProperties != ZV_NULL ? agent.m_avoidanceProperties->m_movementProperties : defaults;
    // After a failure, which includes overlapping an obstacle, an agent with angular constraints
    // skips the limits. Those would bend the velocity to within one step's turn of its forward and
    // could cancel the push out of the overlap. Linear limits still apply, as they do not tie the
    // motion to the facing.
    if (input.m_applyKinematicConstraints && !(isAngular(movement) && result.isFailure()))
    {
        zvVector4f limited;
        applyKineConst(timestep, movement, up, agent.m_velocity, agent.m_forward, newVelocity, limited, true);
        newVelocity = limited;
    }

    ZV_TIMER_SPLIT_LIST("StcalcAngVel");
    zvVector4f angular;
    calcAngVel(newVelocity, input.m_currentForward, input.m_currentUp, movement, timestep, angular, forwardOut);
    packVelocity(newVelocity, angular, velocityOut);
    ZV_TIMER_END_LIST();
    return result;
}

// The counterpart of calcSteerVel for a character that needs no avoidance: the desired velocity
// goes straight to the limits. Without kinematic constraints it passes through unchanged,
// including any part along up.
void zvaiAvoidanceSolverUtils::calcUnsteeredVelocity(zvSimdReal timestep, const zvVector4f& up,
                                                     const zvaiMovementProperties& movement,
                                                     const zvaiLocalSteeringInput& input, zvVector4f& velocityOut,
                                                     zvVector4f& forwardOut)
{
    ZV_TIMER_BEGIN_LIST("LtcalcUnsteeredVelocity", "Stinit");
    const zvVector4f current = projected(input.m_currentVelocity, up);
    const zvVector4f forward = projected(normalizedOrZero(input.m_currentForward), up);
    zvVector4f newVelocity = input.m_desiredVelocity;
    ZV_TIMER_SPLIT_LIST("StapplyKineConst");
    if (input.m_applyKinematicConstraints)
    {
        applyKineConst(timestep, movement, up, current, forward, input.m_desiredVelocity, newVelocity, true);
    }
    ZV_TIMER_SPLIT_LIST("StcalcAngVel");
    zvVector4f angular;
    calcAngVel(newVelocity, input.m_currentForward, input.m_currentUp, movement, timestep, angular, forwardOut);
    packVelocity(newVelocity, angular, velocityOut);
    ZV_TIMER_END_LIST();
}

// Finds the speed t at which the ray along direction meets the segment from the current to the new
// velocity, solving t * direction = current + s * delta. For current (1, 0), new (0, 1) and
// direction (0.707, 0.707), e is 1.414, s is 0.5 and t is 0.707. ZV_REAL_MAX stands for no
// crossing, and applyKineConst then keeps the new speed as its target.
zvReal zvaiAvoidanceSolverUtils::calcTurnSpeed(const zvVector4f& direction, const zvVector4f& currentVelocity,
                                               const zvVector4f& newVelocity, const zvVector4f& up)
{
    zvVector4f delta;
    delta.setSub(newVelocity, currentVelocity);
    const zvReal e = cross2(direction, delta, up);
    // Direction and delta are parallel, or delta is zero, so there is no single crossing and the
    // divisions below would be by zero.
    if (e == 0.0f)
    {
        return ZV_REAL_MAX;
    }
    const zvReal t = cross2(currentVelocity, delta, up) / e;
    const zvReal s = cross2(currentVelocity, direction, up) / e;
    // The ray's line crosses outside the stretch between the two velocities.
    if (s < 0.0f || s > 1.0f)
    {
        return ZV_REAL_MAX;
    }
    if (t > 0.0f)
    {
        return t;
    }
    // Here the crossing is at the origin or behind it. The side of delta on which direction lies
    // decides: to its right the answer is a full stop, otherwise no crossing.
    zvVector4f side;
    side.setCross(up, normalizedOrZero(delta));
    return side.dot<3>(direction).getReal() < 0.0f ? 0.0f : ZV_REAL_MAX;
}

// Limits newVelocity to what the movement properties allow in one step. The linear mode limits the
// change of the velocity vector whatever the facing; the angular mode first limits the turn away
// from currentForward and then the speed along the resulting direction. The angular mode expects
// currentForward to be a unit vector in the plane.
void zvaiAvoidanceSolverUtils::applyKineConst(zvSimdReal timestepIn, const zvaiMovementProperties& movement,
                                              const zvVector4f& up, const zvVector4f& currentVelocity,
                                              const zvVector4f& currentForward, const zvVector4f& newVelocity,
                                              zvVector4f& velocityOut, bool capAtTurnVelocity)
{
    const zvReal timestep = timestepIn.getReal();
    switch (movement.m_kinematicConstraintType)
    {
    case zvaiMovementProperties::CONSTRAINTS_NONE:
        velocityOut = newVelocity;
        return;
    case zvaiMovementProperties::CONSTRAINTS_LINEAR_ONLY:
    {
        const zvVector4f e = projected(currentVelocity, up);
        zvVector4f delta;
        delta.setSub(projected(newVelocity, up), e);
        const zvReal deltaLength = delta.length<3, ZV_ACCURACY_FULL>().getReal();
        const zvVector4f deltaDir = normalizedOrZero(delta);
        const zvVector4f currentDir = normalizedOrZero(e);
        // The limit blends from deceleration to acceleration by the cosine between the change and
        // the current motion. With deceleration 20 and acceleration 10, braking straight back gets
        // 20, speeding up gets 10 and a sideways change gets 15. A standing agent has a zero
        // direction, so it also gets the middle value.
        const zvReal limit = remapInterval(deltaDir.dot<3>(currentDir).getReal(), -1.0f, 1.0f,
                                           movement.m_maxDeceleration, movement.m_maxAcceleration);
        // Taking the smaller value stops the step from overshooting the wanted velocity when it is
        // within reach.
        const zvReal step = zvMin2(deltaLength, limit * timestep);
        zvVector4f v;
        v.setAddMul(e, deltaDir, zvSimdReal(step));
        const zvReal speed = v.length<3, ZV_ACCURACY_FULL>().getReal();
        if (speed > movement.m_maxVelocity)
            v.mul(zvSimdReal(movement.m_maxVelocity / speed));
        velocityOut = v;
        return;
    }
    default:
        break;
    }

    const bool known = isAngular(movement);
    ZV_ASSERT(0x308BFE35, known,
              "movementLimits.m_kinematicConstraintType == "
              "zvaiAvoidanceSolver::MovementProperties::CONSTRAINTS_LINEAR_AND_ANGULAR");
    // The forward's component along up must stay below 0.75, which for unit vectors means at least
    // about 41 degrees from the up axis. Nearer to it, up cross forward becomes too short to serve
    // as the sideways axis of the rotation.
    ZV_ASSERT(0x275BA4DE, 1.0f - std::fabs(up.dot<3>(currentForward).getReal()) > 0.25f,
              "Forward and up vectors are too coincident for steering, check forward vector integration.");
    const zvReal newSpeed = newVelocity.length<3, ZV_ACCURACY_FULL>().getReal();
    // Too slow to give a reliable direction, and a zero speed would divide by zero below, so the
    // velocity is returned before any turn or speed limit.
    if (newSpeed <= 0.001f)
    {
        velocityOut = newVelocity;
        return;
    }
    zvVector4f direction;
    direction.setMul(newVelocity, zvSimdReal(1.0f / newSpeed));
    const zvReal currentSpeed = currentVelocity.length<3, ZV_ACCURACY_FULL>().getReal();
    const zvReal maxTurn = movement.m_maxAngularVelocity * timestep;
    const zvReal cosTurn = direction.dot<3>(currentForward).getReal();
    ZV_ASSERT(0x41278654, std::fabs(cosTurn) < 1.001f, "zvMath::fabs(r) < 1.001f");
    // The clamp keeps rounding from producing NaN: a cosine slightly above 1 is outside the domain
    // of acos.
    const zvReal turnNeeded = std::acos(zvClamp(cosTurn, -1.0f, 1.0f));
    zvReal target = newSpeed;
    // The wanted direction is out of reach this step, so the forward is rotated by the full
    // allowed angle towards it. With 2 rad/s and a 0.1 s step that is 0.2 rad; the sign comes from
    // which side of the forward the direction lies on.
    if (turnNeeded > maxTurn)
    {
        zvVector4f side;
        side.setCross(up, currentForward);
        const zvReal angle = side.dot<3>(direction).getReal() < 0.0f ? -maxTurn : maxTurn;
        zvVector4f rotated;
        rotated.setMul(currentForward, zvSimdReal(std::cos(angle)));
        rotated.addMul(side, zvSimdReal(std::sin(angle)));
        const zvReal t = calcTurnSpeed(rotated, currentVelocity, newVelocity, up);
        if (t < ZV_REAL_MAX)
        {
            const zvReal turnCap = known ? movement.m_maxTurnVelocity : movement.m_maxVelocity;
            // m is a floor for the target speed, so a turning agent does not slow to the crossing
            // speed when that is very low. With new speed 5 and turn velocity 2, a crossing at 0.5
            // gives 2 and one at 3 stays 3. With capAtTurnVelocity false, the minimum velocity is
            // the floor instead.
            const zvReal m = capAtTurnVelocity ? zvMin2(newSpeed, turnCap) : movement.m_minVelocity;
            target = zvMin2(zvMax2(t, m), movement.m_maxVelocity);
        }
        direction = rotated;
    }
    // Moves the speed towards the target by at most one step of acceleration or deceleration: from
    // 2 towards 5 with acceleration 10 and a 0.1 s step gives 3. The clamp to the velocity range
    // comes last and so takes precedence, even if it needs a larger change than that.
    zvReal speed = currentSpeed + zvClamp(target - currentSpeed, -movement.m_maxDeceleration * timestep,
                                          movement.m_maxAcceleration * timestep);
    speed = zvClamp(speed, movement.m_minVelocity, movement.m_maxVelocity);
    velocityOut.setMul(direction, zvSimdReal(speed));
}

// Turns the facing towards the direction of motion and reports the matching angular velocity about
// up. The angular mode aims straight at the velocity, while the other modes ease towards it at a
// rate that grows with speed. Both respect the maximum angular velocity.
void zvaiAvoidanceSolverUtils::calcAngVel(const zvVector4f& velocity, const zvVector4f& currentForward,
                                          const zvVector4f& up, const zvaiMovementProperties& movement,
                                          zvSimdReal timestepIn, zvVector4f& angularVelocityOut, zvVector4f& forwardOut)
{
    const zvVector4f vp = projected(velocity, up);
    const zvReal eps = 1.1920929e-7f;
    angularVelocityOut.setZero();
    // A velocity with practically no planar part gives no direction to face, so the facing is kept
    // and the angular velocity stays zero.
    if (std::fabs(vp.getComponent<0>()) <= eps && std::fabs(vp.getComponent<1>()) <= eps &&
        std::fabs(vp.getComponent<2>()) <= eps)
    {
        forwardOut = currentForward;
        return;
    }
    const zvReal timestep = timestepIn.getReal();
    // A zero timestep yields a zero angular velocity instead of a division by zero.
    const zvReal invStep = timestep != 0.0f ? 1.0f / timestep : 0.0f;
    zvReal omega;
    zvVector4f forward;
    if (isAngular(movement))
    {
        zvVector4f side;
        side.setCross(up, currentForward);
        const zvReal turnCos = currentForward.dot<3>(vp).getReal();
        const zvReal turnSin = side.dot<3>(vp).getReal();
        ZV_ASSERT(0x2A97658F, std::isfinite(turnCos) && std::isfinite(turnSin),
                  "zvMath::isFinite(turnCos.getReal()) && zvMath::isFinite(turnSin.getReal())");
        // atan2 depends only on the ratio of its arguments, so vp needs no normalising. Clamping
        // the rate before the angle is taken from it keeps the facing and the reported angular
        // velocity consistent.
        omega = std::atan2(turnSin, turnCos) * invStep;
        omega = zvClamp(omega, -movement.m_maxAngularVelocity, movement.m_maxAngularVelocity);
        const zvReal angle = omega * timestep;
        forward.setMul(currentForward, zvSimdReal(std::cos(angle)));
        forward.addMul(side, zvSimdReal(std::sin(angle)));
    }
    else
    {
        const zvVector4f f = normalizedOrZero(projected(currentForward, up));
        zvVector4f side;
        side.setCross(up, f);
        zvVector4f wanted;
        // Adding the velocity scaled by twice the timestep makes faster agents turn sooner. At
        // speed 3 straight sideways and a step of 1/60 s, 0.1 is added to the unit forward, a turn
        // of about 0.1 rad.
        wanted.setAddMul(f, vp, zvSimdReal(2.0f * timestep));
        forward = normalizedOrZero(wanted);
        const zvReal c = forward.dot<3>(f).getReal();
        const zvReal s = forward.dot<3>(side).getReal();
        const zvReal limit = movement.m_maxAngularVelocity * timestep;
        // Compares cosines instead of angles: a larger cosine for the limit means the wanted turn
        // exceeds it. This works only up to pi, where the cosine stops falling, and a limit of pi
        // or more cannot restrict a turn anyway.
        if (limit < s_pi && std::cos(limit) > c)
        {
            forward.setMul(f, zvSimdReal(std::cos(limit)));
            forward.addMul(side, zvSimdReal(s < 0.0f ? -std::sin(limit) : std::sin(limit)));
        }
        // Measured from the forward after limiting, so the angular velocity describes the turn
        // actually made.
        omega = std::atan2(forward.dot<3>(side).getReal(), forward.dot<3>(f).getReal()) * invStep;
    }
    angularVelocityOut.setAll(omega);
    forwardOut = normalizedOrZero(forward);
}
