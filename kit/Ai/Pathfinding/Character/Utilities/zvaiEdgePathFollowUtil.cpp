#include <Ai/Pathfinding/Character/Utilities/zvaiEdgePathFollowUtil.h>

#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringInput.h>
#include <Ai/Pathfinding/Character/Utilities/zvaiCharacterUtil.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Ai/Pathfinding/Character/zvaiEdgePathSteeringUtil.h>
#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>

zvaiPathfindingUtil::FindPathInput* zvaiEdgePathFollowUtil::createRequestInput(const zvaiWorld& world,
                                                                               const zvaiCharacter& character,
                                                                               const zvVector4f& goal)
{
    zvaiPathfindingUtil::FindPathInput* input =
        zvaiCharacterUtil::createPathfindingInputSingleGoal(world, character, goal);
    zvaiCharacterUtil::setupPathRequestInput(world, character, *input, zvVector4f(2, 2, 2, 2), 1.0f);
    input->m_searchParameters.m_outputPathFlags = 0;
    return input;
}

zvaiEdgePath* zvaiEdgePathFollowUtil::createEdgePath(const zvaiWorld& world, const zvaiNavMeshPathRequestInfo& request,
                                                     zvReal radius, zvReal leftTurnRadius, zvReal rightTurnRadius,
                                                     const zvVector4f& up)
{
    const zvaiAstarOutputParameters& result = request.m_output->m_outputParameters;
    const bool found = result.m_status == zvaiAstarOutputParameters::SEARCH_SUCCEEDED ||
                       result.m_status == zvaiAstarOutputParameters::SEARCH_SUCCEEDED_BUT_RESULTS_TRUNCATED;
    if (!found || (request.m_output->m_visitedEdges.isEmpty() && result.m_goalIndex < 0))
    {
        return ZV_NULL;
    }
    zvaiEdgePath* path = new zvaiEdgePath();
    zvaiSectionAccessor accessor(*world.m_streamingCollection);
    path->init(*request.m_input, *request.m_output, radius, leftTurnRadius, rightTurnRadius, up, accessor,
               world.m_cutter);
    return path;
}

void zvaiEdgePathFollowUtil::initSteeringInput(const zvaiCharacter& character, zvaiLocalSteeringInput& input)
{
    input = zvaiLocalSteeringInput(&character);
    input.m_currentPosition = character.getPosition();
    input.m_currentVelocity = character.getLinearVelocity();
    input.m_currentUp = character.getUp();
    input.m_currentForward = character.m_forward;
    input.m_applyKinematicConstraints = true;
    input.m_applyAvoidanceSteering = true;
    input.m_enableLocalSteering = true;
    input.m_desiredVelocity.setZero();
    input.m_distToLocalGoal = 0.0f;
}

bool zvaiEdgePathFollowUtil::steer(const zvaiWorld& world, zvaiEdgePath& path, zvaiEdgePath::TraversalState& state,
                                   const zvaiCharacter& character, zvReal goalDistance, zvReal desiredSpeed,
                                   zvReal deceleration, zvaiLocalSteeringInput& input)
{
    const zvaiStreamingCollection& collection = *world.m_streamingCollection;
    bool wantsPath = false;
    // Others push a character out of its corridor; steering on from the last corridor face would walk it
    // back there. Keep going from that face and ask for a path from where it stands.
    const zvaiEdgePath::TraversalState before = state;
    if (!path.updateTraversalState(state, character.getPosition(), character.getCurrentNavMeshFace(), true, 0.1f,
                                   collection, world.m_cutter))
    {
        wantsPath = true;
        state = before;
        path.updateTraversalState(state, character.getPosition(), character.getCurrentNavMeshFace(), false, 0.1f,
                                  collection, world.m_cutter);
    }
    zvVector4f direction, sideNormal, corner, plane;
    const int result = zvaiEdgePathSteeringUtil::calcLocalGoal(path, state, character.getPosition(), -1, &collection,
                                                               direction, sideNormal, corner, plane);
    const zvReal length = direction.length<3>().getReal();
    if (result == zvaiEdgePathSteeringUtil::LOCAL_GOAL_OPEN_END && length < 1.0f)
    {
        // A truncated corridor ends here: ask for the rest.
        wantsPath = true;
    }
    if ((result != zvaiEdgePathSteeringUtil::LOCAL_GOAL_FOUND &&
         result != zvaiEdgePathSteeringUtil::LOCAL_GOAL_OPEN_END) ||
        length <= 0.0f)
    {
        return wantsPath;
    }
    bool limited;
    const zvReal speed =
        zvaiEdgePathSteeringUtil::calcReachableSpeed(goalDistance, desiredSpeed, 0.0f, deceleration, limited);
    input.m_desiredVelocity.setMul(direction, zvSimdReal(speed / length));
    input.m_distToLocalGoal = length;
    return wantsPath;
}
