/*
 * Turns a character's goal into a path request, the finished request into an edge path, and that
 * path into steering input one step at a time. The steering and the edge crossing both read and
 * advance one traversal state, so a state has to stay with the path it belongs to. Within a step
 * the input is initialised first, then steered, because steering writes the desired velocity and
 * goal distance only when it has a usable local goal. The crossing comes after the character's
 * move and changes the character's position and face directly.
 */
#include <Ai/Pathfinding/Character/Utilities/zvaiEdgePathFollowUtil.h>

#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringInput.h>
#include <Ai/Pathfinding/Character/Utilities/zvaiCharacterUtil.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Ai/Pathfinding/Character/zvaiEdgePathSteeringUtil.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Common/Base/System/Error/zvError.h>

zvaiPathfindingUtil::FindPathInput* zvaiEdgePathFollowUtil::createRequestInput(const zvaiWorld& world,
                                                                               const zvaiCharacter& character,
                                                                               const zvVector4f& goal)
{
    zvaiPathfindingUtil::FindPathInput* input =
        zvaiCharacterUtil::createPathfindingInputSingleGoal(world, character, goal);
    if (input == ZV_NULL)
    {
        // Refused its room; already said.
        return ZV_NULL;
    }
    // The input holds one reference owned by this method, so a failed setup has to drop it before
    // returning null; on success that reference passes to the caller.
    if (zvaiCharacterUtil::setupPathRequestInput(world, character, *input, zvVector4f(2, 2, 2, 2), 1.0f).isFailure())
    {
        // Without its start and goals it is no request; already said.
        input->removeReference();
        return ZV_NULL;
    }
    // Replaces whatever flags came with the copy of the world's default input.
    input->m_searchParameters.m_outputPathFlags = 0;
    return input;
}

zvaiEdgePath* zvaiEdgePathFollowUtil::createEdgePath(const zvaiWorld& world, const zvaiNavMeshPathRequestInfo& request,
                                                     zvReal radius, zvReal leftTurnRadius, zvReal rightTurnRadius,
                                                     const zvVector4f& up)
{
    const zvaiAstarOutputParameters& result = request.m_output->m_outputParameters;
    // A truncated result is accepted too: its corridor can be followed as far as it goes, and
    // steer asks for the rest near its end.
    const bool found = result.m_status == zvaiAstarOutputParameters::SEARCH_SUCCEEDED ||
                       result.m_status == zvaiAstarOutputParameters::SEARCH_SUCCEEDED_BUT_RESULTS_TRUNCATED;
    // A result that visited no edges still makes a path if it names a goal. Only a result with
    // neither edges nor a goal index is refused. The request must already have its output here.
    if (!found || (request.m_output->m_visitedEdges.isEmpty() && result.m_goalIndex < 0))
    {
        return ZV_NULL;
    }
    zvaiEdgePath* path = new zvaiEdgePath();
    if (path == ZV_NULL)
    {
        ZV_WARN(0x5A1D0A03, "Out of memory making an edge path: none is made.");
        return ZV_NULL;
    }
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
    // Reads the member directly, since getForward() warns for characters that are not
    // angular-constrained.
    input.m_currentForward = character.m_forward;
    input.m_applyKinematicConstraints = true;
    input.m_applyAvoidanceSteering = true;
    input.m_enableLocalSteering = true;
    // With zero as the starting value, a step in which steer finds no local goal asks the
    // character to stand still.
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
    // The first update is the strict one. Its failure means the character has left the corridor,
    // which is what raises the request for a new path.
    if (!path.updateTraversalState(state, character.getPosition(), character.getCurrentNavMeshFace(), true, 0.1f,
                                   collection, world.m_cutter))
    {
        wantsPath = true;
        // The second, lenient update has to start from the state before the failed one, not from
        // whatever that attempt left behind. Its own answer is not needed, as a new path is
        // already wanted.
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
    // Zero length is turned away as well, because the direction is divided by its length below.
    // The input keeps the velocity it came with.
    if ((result != zvaiEdgePathSteeringUtil::LOCAL_GOAL_FOUND &&
         result != zvaiEdgePathSteeringUtil::LOCAL_GOAL_OPEN_END) ||
        length <= 0.0f)
    {
        return wantsPath;
    }
    bool limited;
    const zvReal speed =
        zvaiEdgePathSteeringUtil::calcReachableSpeed(goalDistance, desiredSpeed, 0.0f, deceleration, limited);
    // The direction is not normalized: its length is the distance to the local goal. With length 4
    // and speed 2 the factor is 0.5, which gives a velocity of length 2.
    input.m_desiredVelocity.setMul(direction, zvSimdReal(speed / length));
    input.m_distToLocalGoal = length;
    return wantsPath;
}

namespace
{
    /// The user edge of the face whose end points are the path edge's (section-local), -1 for none.
    int findUserEdge(const zvaiNavMeshInstance& instance, const zvaiNavMesh::Face& face,
                     const zvaiEdgePath::Edge& pathEdge)
    {
        for (int i = 0; i < face.m_numUserEdges; ++i)
        {
            const int e = face.m_startUserEdgeIndex + i;
            zvVector4f a, b;
            instance.getEdgePointsLocal(e, a, b);
            // The comparison is exact and ordered, start against right and end against left. It
            // works only on section-local points that were never transformed; world-space points
            // could differ by rounding and match nothing.
            if (a.allExactlyEqual<3>(pathEdge.m_right) && b.allExactlyEqual<3>(pathEdge.m_left))
            {
                return e;
            }
        }
        return -1;
    }
} // namespace

bool zvaiEdgePathFollowUtil::crossUserEdge(const zvaiWorld& world, const zvaiEdgePath& path,
                                           zvaiEdgePath::TraversalState& state, zvaiCharacter& character,
                                           zvReal tolerance)
{
    const zvaiPackedKey faceKey = character.getCurrentNavMeshFace();
    if (faceKey == ZVAI_INVALID_PACKED_KEY || world.m_streamingCollection == ZV_NULL)
    {
        return false;
    }
    // The steering's own state update may already count the edge as passed while the character still
    // stands before it.
    const int e =
        state.m_lastPassedUserEdgeIndex >= 0 && state.m_currentEdgeIndex == state.m_lastPassedUserEdgeIndex + 1
            ? state.m_lastPassedUserEdgeIndex
            : state.m_currentEdgeIndex;
    // The path edge's face key goes through the cutter before it is compared with the character's
    // current face. The comparison also stops a second crossing: after landing, the same edge is
    // picked again, but the character stands on another face.
    if (e < 0 || e >= path.getNumEdges() || !path.getEdge(e).isUserEdge() ||
        zvaiNavMeshCutter::resolvePersistentFaceKey(world.m_cutter, path.getEdge(e).m_edge.m_faceKey) != faceKey)
    {
        return false;
    }
    const zvaiStreamingCollection& collection = *world.m_streamingCollection;
    const int section = int(zvaiGetRuntimeIdFromPacked(faceKey));
    const zvaiNavMeshInstance* instance = collection.getInstanceAt(section);
    const int userEdge =
        findUserEdge(*instance, instance->getFace(int(zvaiGetIndexFromPacked(faceKey))), path.getEdge(e));
    if (userEdge < 0)
    {
        return false;
    }
    const zvaiNavMesh::Edge& edge = instance->getEdge(userEdge);
    if (!edge.hasOpposite() || edge.isBlocked())
    {
        return false;
    }
    zvVector4f a, b;
    instance->getEdgePointsWorld(userEdge, a, b);
    zvVector4f ab, ap;
    ab.setSub(b, a);
    ap.setSub(character.getPosition(), a);
    const zvReal length2 = ab.lengthSquared<3>().getReal();
    // The fraction along the edge of the point nearest the character, held to the end points. For
    // a = (0,0,0), b = (4,0,0) and the character at (3,0.2,0) it is 12 / 16 = 0.75. An edge of no
    // length gives 0.
    const zvReal u = length2 > 0.0f ? zvClamp(ap.dot<3>(ab).getReal() / length2, 0.0f, 1.0f) : 0.0f;
    zvVector4f off;
    off.setSubMul(ap, ab, zvSimdReal(u));
    // Squared lengths avoid a root. In the example above the offset is (0,0.2,0), so 0.04 against
    // a tolerance of 0.3 squared, 0.09, lets the character cross. A distance equal to the
    // tolerance does not.
    if (off.lengthSquared<3>().getReal() >= tolerance * tolerance)
    {
        return false;
    }
    // An external edge stores its opposite as a packed key, possibly in another section; an
    // internal one stores a plain index, which has to be packed with this section's id.
    const zvaiPackedKey landingEdge =
        edge.isExternal() ? edge.m_oppositeEdge : zvaiGetPackedKey(section, edge.getOppositeEdgeIndex());
    const zvaiPackedKey landingFace =
        edge.isExternal() ? edge.m_oppositeFace : zvaiGetPackedKey(section, edge.getOppositeFaceIndex());
    // The opposite edge runs the other way.
    zvVector4f oa, ob, landing;
    collection.getEdgePointsByKey(landingEdge, oa, ob);
    // Hence the swapped ends: fraction 0, at a, lands on ob, and 0.75 lands three quarters of the
    // way from ob to oa.
    landing.setInterpolate(ob, oa, zvSimdReal(u));
    character.setPosition(landing);
    // Position and face change together, since setPosition does not touch the face and the next
    // step's traversal update reads both.
    character.setCurrentNavMeshFace(landingFace);
    state.m_lastPassedUserEdgeIndex = e;
    state.m_currentEdgeIndex = e + 1;
    state.m_faceEdgeIndex = e;
    return true;
}
