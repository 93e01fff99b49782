/*
 * Connects characters to the pathfinding queries: it finds the face under a point, builds path
 * inputs, turns search results into paths and moves characters along their velocity. A request
 * starts as a copy of the world's default input, then has its start and goals put on the mesh or
 * volume, and after the search its output is checked and simplified into a new path.
 * getFaceForPath does the mesh projection both for requests and for the per-step motion. The
 * motion can be shared out over a thread pool, where an atomic counter deals out ranges of
 * characters. Nav-mesh and nav-volume variants share templates and differ mainly in the names of
 * their key fields.
 */
#include <Ai/Pathfinding/Character/Utilities/zvaiCharacterUtil.h>

#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Ai/Pathfinding/Character/zvaiPath.h>
#include <Ai/Pathfinding/Character/zvaiWarnOnce.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/NavVolume/zvaiDynamicNavVolumeMediator.h>
#include <Ai/Pathfinding/Utilities/zvaiPathProjectionUtil.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Memory/Router/zvContainerAllocators.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Common/Base/Thread/Pool/zvThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskGraph.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>

#include <atomic>
#include <cmath>

namespace
{
    const zvReal s_mergeDistance = 0.1f;
    // As a cosine, 0.998 is an angle of about 3.6 degrees. Both output processors pass the same
    // three limits, so a path is simplified alike with or without a character.
    const zvReal s_straightCosine = 0.998f;
    const zvReal s_normalCosine = 0.998f;

    // The closest-point query takes a single radius, so the largest of x, y and z is used to cover
    // the extents; w is ignored.
    zvReal largestLane3(const zvVector4f& v)
    {
        return zvMax2(v.getComponent<0>(), zvMax2(v.getComponent<1>(), v.getComponent<2>()));
    }

    /// The loaded instance of the key's section; null for an invalid key or an empty slot, and
    /// (after the index report) for a section past the collection.
    const zvaiNavMeshInstance* instanceOfFace(const zvaiStreamingCollection& collection, zvaiPackedKey faceKey)
    {
        if (faceKey == ZVAI_INVALID_PACKED_KEY)
        {
            return ZV_NULL;
        }
        const int section = int(zvaiGetRuntimeIdFromPacked(faceKey));
        // The range is tested apart from the assert, so that a build without asserts still returns
        // null instead of indexing past the collection.
        const bool inRange = section >= 0 && section < collection.getNumInstanceInfos();
        ZV_ASSERT(0x394E9C6C, inRange, "i >= 0 && i < m_size");
        return inRange ? collection.getInstanceAt(section) : ZV_NULL;
    }

    /// What the coherent queries remember: the point, its face hint and the tolerances.
    zvaiNavMeshQueryMediator::CoherentInput
    coherentInput(const zvVector4f& point, const zvVector4f& up,
                  const zvaiCharacterUtil::GetFaceForPathfindingSettings& settings, zvReal maxCoherentDistance)
    {
        zvaiNavMeshQueryMediator::CoherentInput coherent;
        coherent.m_previousPosition = point;
        coherent.m_up = up;
        coherent.m_previousFaceKey = settings.m_faceHint;
        // The tolerance is kept as a vector, but the x lane alone is read here.
        coherent.m_insideFaceTolerance = settings.m_hintTolerance.getComponent<0>();
        coherent.m_maxCoherentDistance = maxCoherentDistance;
        return coherent;
    }

    // These two overloads hide the one difference between the requests that checkRequest meets: a
    // mesh start is a face key, a volume start a cell key.
    zvaiPackedKey startKey(const zvaiNavMeshPathRequestInfo& request)
    {
        return request.m_input->m_startFaceKey;
    }
    zvaiPackedKey startKey(const zvaiNavVolumePathRequestInfo& request)
    {
        return request.m_input->m_startCellKey;
    }

    /// The statuses shared by both processors; true when a path is to be built.
    template <typename Request> bool checkRequest(const Request& request, zvaiCharacterUtil::ProcessedPath& out)
    {
        // This test has to come first, as the status further down is read through m_output.
        if (request.m_output == ZV_NULL)
        {
            out = zvaiCharacterUtil::ProcessedPath(zvaiCharacterUtil::PATH_NO_OUTPUT);
            return false;
        }
        // Tested before the status, so a start without a key is reported as off the mesh whatever
        // the search itself returned. The setup methods leave such a key when they find no face or
        // cell for the character.
        if (request.m_input == ZV_NULL || startKey(request) == ZVAI_INVALID_PACKED_KEY)
        {
            out = zvaiCharacterUtil::ProcessedPath(zvaiCharacterUtil::PATH_START_OFF_MESH);
            return false;
        }
        const zvUint8 status = request.m_output->m_outputParameters.m_status;
        if (status == zvaiAstarOutputParameters::SEARCH_INVALID)
        {
            out = zvaiCharacterUtil::ProcessedPath(zvaiCharacterUtil::PATH_SEARCH_INVALID);
            return false;
        }
        if (status == zvaiAstarOutputParameters::SEARCH_UNREACHABLE)
        {
            out = zvaiCharacterUtil::ProcessedPath(zvaiCharacterUtil::PATH_UNREACHABLE);
            return false;
        }
        // Any status other than the two above builds a path, a truncated result included; the
        // callers look at truncation themselves.
        return true;
    }

    /// A new world-frame path with room for numPoints points, so that no point of it is refused; null, said,
    /// when the heap refuses either.
    zvaiPath* newPathWithRoom(int numPoints)
    {
        zvaiPath* path = new zvaiPath(zvaiPath::REFERENCE_FRAME_WORLD);
        // The reserve is made up front so that a refusal shows here, while the path can still be
        // dropped whole, and not halfway through adding points.
        if (path != ZV_NULL && path->m_points.reserve(numPoints).isFailure())
        {
            path->removeReference();
            path = ZV_NULL;
        }
        if (path == ZV_NULL)
        {
            ZV_WARN(0x5A1C7A03, "Out of memory building a path from a search: none is built.");
        }
        return path;
    }

    // Turns a finished search into a path that starts where the search started. The character
    // variant below may put a point in front and judges completeness more strictly.
    template <typename Request> zvaiCharacterUtil::ProcessedPath processOutput(const Request& request)
    {
        zvaiCharacterUtil::ProcessedPath out;
        if (!checkRequest(request, out))
        {
            return out;
        }
        const zvaiAstarOutputParameters& parameters = request.m_output->m_outputParameters;
        const bool truncated = parameters.m_status == zvaiAstarOutputParameters::SEARCH_SUCCEEDED_BUT_RESULTS_TRUNCATED;
        // The simplification only merges and drops points: the search's count is room enough.
        zvaiPath* path = newPathWithRoom(request.m_output->m_pathOut.getSize());
        if (path == ZV_NULL)
        {
            // A refused allocation shares the status of a missing output, so a caller can tell the
            // two apart only by the warning.
            return zvaiCharacterUtil::ProcessedPath(zvaiCharacterUtil::PATH_NO_OUTPUT);
        }
        if (truncated)
        {
            ZVAI_WARN_ONCE(0x492F3B02, "A successful path search result was truncated; consider increasing "
                                       "zvaiWorld::Cinfo::m_maxPathSearchEdgesOut and "
                                       "zvaiWorld::Cinfo::m_maxPathSearchPointsOut to improve efficiency.");
        }
        zvaiPathProjectionUtil::simplifyPath(request.m_output->m_pathOut, *path, s_mergeDistance, s_straightCosine,
                                             s_normalCosine);
        ZV_ASSERT(0x3350762B, path->m_points.getSize() > 0, "path->getNumPositions() > 0");
        // A truncated result still reached its goal: it is complete here, though not for a character.
        return zvaiCharacterUtil::ProcessedPath(path, zvaiCharacterUtil::PATH_BUILT, parameters.m_goalIndex >= 0);
    }

    // Builds the path for a character that may have moved since the request was made: if it has
    // left the start point by more than threshold, the path begins at its present position. The
    // request's input must still hold the start point that was searched from, as the offset is
    // measured against it.
    template <typename Request>
    zvaiCharacterUtil::ProcessedPath processOutputForCharacter(const Request& request, const zvaiCharacter& character,
                                                               zvReal threshold)
    {
        zvaiCharacterUtil::ProcessedPath out;
        if (!checkRequest(request, out))
        {
            return out;
        }
        const zvaiAstarOutputParameters& parameters = request.m_output->m_outputParameters;
        const zvArray<zvaiPath::PathPoint>& points = request.m_output->m_pathOut;
        // The search's points and the character's own in front of them.
        zvaiPath* path = newPathWithRoom(points.getSize() + 1);
        if (path == ZV_NULL)
        {
            return zvaiCharacterUtil::ProcessedPath(zvaiCharacterUtil::PATH_NO_OUTPUT);
        }
        const zvVector4f& up = character.getUp();
        zvVector4f offset;
        offset.setSub(character.getPosition(), request.m_input->m_startPoint);
        // Removes the height part, so a character standing above its projected start does not
        // count as having moved. With up along z and an offset of (0.3, 0.4, 2), what is left is
        // (0.3, 0.4, 0), of length 0.5: a threshold of 0.25 adds the point, and one of 0.5 does
        // not, since the test is strict.
        offset.subMul(up, offset.dot<3>(up));
        if (offset.length<3, ZV_ACCURACY_FULL>().getReal() > threshold)
        {
            // The added point borrows the normal of the first searched point; with an empty result
            // the character's up stands in, as there is no element 0 to read.
            const zvVector4f& normal = points.isEmpty() ? up : points[0].m_normal;
            const zvaiPackedKey face = character.getCurrentNavMeshFace();
            // A character on no face gets section -1, because an invalid key has no runtime id to
            // unpack.
            const int section = face == ZVAI_INVALID_PACKED_KEY ? -1 : int(zvaiGetRuntimeIdFromPacked(face));
            path->addPoint(character.getPosition(), normal, section, 0, 0);
        }
        zvaiPathProjectionUtil::simplifyPath(points, *path, s_mergeDistance, s_straightCosine, s_normalCosine);
        ZV_ASSERT(0x3350762B, path->m_points.getSize() > 0, "path->getNumPositions() > 0");
        const bool truncated = parameters.m_status == zvaiAstarOutputParameters::SEARCH_SUCCEEDED_BUT_RESULTS_TRUNCATED;
        // Stricter than processOutput: a truncated result counts as incomplete for a character
        // even when it has a goal index.
        return zvaiCharacterUtil::ProcessedPath(path, zvaiCharacterUtil::PATH_BUILT,
                                                !truncated && parameters.m_goalIndex >= 0);
    }

    /// Room for every goal's point and key, so that a goal kept is never refused one of them; false, said
    /// (the request then keeps its start and goals as they were), when the heap refuses it.
    bool takeGoalRoom(int numGoals, zvArray<zvVector4f>& points, zvArray<zvaiPackedKey>& keys)
    {
        // Both arrays get room for all the goals before any is projected, which is what lets the
        // setup methods use pushBackUnchecked in their loops.
        if (points.reserve(numGoals).isFailure() || keys.reserve(numGoals).isFailure())
        {
            ZV_WARN(0x5A1C7A02, "Out of memory setting up a path request: its start and goals are left as they were.");
            return false;
        }
        return true;
    }

    /// A deep copy of the world's default input, set up for the character, with the goals
    /// appended to the default's; the caller clears the key arrays, whose names differ.
    template <typename Input>
    Input* newInputFor(const Input& defaults, const zvaiWorld& world, const zvaiCharacter& character,
                       const zvVector4f* goals, int numGoals)
    {
        // The caller receives the one reference to the new input and has to release it; the
        // failure branch below releases it itself and returns null.
        Input* input = new Input();
        if (input != ZV_NULL)
        {
            *input = defaults;
        }
        // A copy short of the default's goals, or without room for the character's, is no input for it.
        if (input == ZV_NULL || input->m_goalPoints.getSize() != defaults.m_goalPoints.getSize() ||
            input->m_goalPoints.reserve(defaults.m_goalPoints.getSize() + numGoals).isFailure())
        {
            if (input != ZV_NULL)
            {
                input->removeReference();
            }
            ZV_WARN(0x5A1C7A01, "Out of memory making a character's path input: none is made.");
            return ZV_NULL;
        }
        // The full width of the character. setupPathRequestInput later replaces it with a diameter
        // that allows for the mesh's erosion; the volume setup leaves it as it is.
        input->m_agentInfo.m_diameter = 2.0f * character.getRadius();
        input->m_agentInfo.m_filterInfo = character.getAgentFilterInfo();
        input->m_searchParameters.m_up = world.m_up;
        input->m_searchParameters.m_costModifier = character.getCostModifier();
        input->m_searchParameters.m_edgeFilter = character.getEdgeFilter();
        input->m_startPoint = character.getPosition();
        for (int i = 0; i < numGoals; ++i)
        {
            // Unchecked because of the reserve above, which counted the default's goals too: one
            // default goal and two given ones make three, the default's first.
            input->m_goalPoints.pushBackUnchecked(goals[i]);
        }
        return input;
    }
} // namespace

// With these defaults a mesh without erosion gives a clearance of 0.5 * 1.5 = 0.75. The face hint
// is on but holds no face until a caller sets m_faceHint.
zvaiCharacterUtil::GetFaceForPathfindingSettings::GetFaceForPathfindingSettings()
    : m_verticalRayExtent(2.0f, 2.0f, 2.0f, 2.0f), m_closestPointExtents(2.0f, 2.0f, 2.0f, 2.0f),
      m_applyClearance(true), m_characterRadius(0.5f), m_clearanceScale(1.5f), m_useFaceHint(true),
      m_hintTolerance(0.001f, 0.001f, 0.001f, 0.001f), m_faceHint(ZVAI_INVALID_PACKED_KEY)
{
}

zvaiCharacterUtil::ProjectToMeshSettings::ProjectToMeshSettings()
    : m_closestPointExtents(1.0f, 1.0f, 1.0f, 1.0f), m_verticalRayExtent(0.25f, 0.25f, 0.25f, 0.25f),
      m_projectionFraction(0.75f, 0.75f, 0.75f, 0.75f), m_useFaceHint(true),
      m_hintTolerance(0.001f, 0.001f, 0.001f, 0.001f)
{
}

// Finds the face for a point in two tries: a ray along up, then, if that gives no face, the
// closest point within the extents. The point found is then moved off nearby edges when clearance
// is asked for. Returns the invalid key when both fail; pointOut is written in either case, so
// callers must judge by the key and not by the point.
zvaiPackedKey zvaiCharacterUtil::getFaceForPath(const zvaiStreamingCollection& collection, const zvVector4f& point,
                                                const zvVector4f& up, const zvaiNavMeshQueryMediator& mediator,
                                                const zvaiNavMeshQueryMediator::QueryInputBase& queryInput,
                                                const GetFaceForPathfindingSettings& settings, zvVector4f& pointOut)
{
    ZV_TIMER_BEGIN("TtgetFaceForPath");
    // Starts as the input point, so pointOut has a defined value even if no query writes to it.
    zvVector4f found = point;
    zvaiPackedKey face = ZVAI_INVALID_PACKED_KEY;

    zvaiNavMeshQueryMediator::BidirectionalRaycastInput ray(queryInput);
    ray.m_from = point;
    ray.m_to.setAddMul(point, up, settings.m_verticalRayExtent);
    zvaiNavMeshQueryMediator::HitDetails hit;
    bool hasHit;
    if (settings.m_useFaceHint)
    {
        // The reach of the remembered result differs between the two queries: the ray passes the
        // vertical extent, the closest point further down only the hint tolerance.
        const zvaiNavMeshQueryMediator::CoherentInput coherent =
            coherentInput(point, up, settings, settings.m_verticalRayExtent.getComponent<0>());
        hasHit = mediator.coherentBrc(collection, ray, coherent, hit);
    }
    else
    {
        hasHit = mediator.castBidirectionalRay(ray, hit);
    }
    if (hasHit)
    {
        zvVector4f d;
        d.setSub(ray.m_to, ray.m_from);
        // The hit is a fraction of the way from m_from to m_to. From height 10 with an extent of 2
        // along up, a fraction of 0.25 gives 10 + 0.25 * 2 = 10.5.
        found.setAddMul(ray.m_from, d, hit.m_hitFraction);
        face = hit.m_hitFaceKey;
        ZV_ASSERT(0x51A650ED, found.isOk<3>(), "closestPoint.isOk<3>()");
    }

    // A hit that names no face counts as a miss, since the callers need a key; the closest-point
    // query then gets to replace both the point and the face.
    if (!hasHit || face == ZVAI_INVALID_PACKED_KEY)
    {
        zvaiNavMeshQueryMediator::GetClosestPointInput closest(queryInput);
        closest.m_position = point;
        closest.m_queryRadius = largestLane3(settings.m_closestPointExtents);
        closest.m_navMeshCutter = ZV_NULL;
        if (settings.m_useFaceHint)
        {
            const zvaiNavMeshQueryMediator::CoherentInput coherent =
                coherentInput(point, up, settings, settings.m_hintTolerance.getComponent<0>());
            face = mediator.coherentGCP(collection, closest, coherent, found);
        }
        else
        {
            face = mediator.getClosestPoint(closest, found);
        }
    }

    // Computed even when the clearance is not wanted or no face was found; the condition below
    // decides whether it is used.
    const zvReal clearance =
        calcClearanceDistance(collection, face, settings.m_characterRadius, settings.m_clearanceScale);
    // The face test is needed because an invalid key still yields a clearance, of radius times
    // scale. A margin that is zero or nearly so skips the edge query and keeps the point as found.
    if (settings.m_applyClearance && face != ZVAI_INVALID_PACKED_KEY && clearance > 1.1920929e-7f)
    {
        // Its failure is advisory: refused the walls' list, which it reports, it hands back the point found,
        // still on the face; only the clearance is missing, which the search's validation warns of in turn.
        zvaiNavMeshUtils::resolveEdgePenetrations(collection, mediator, queryInput, found, face, zvSimdReal(clearance),
                                                  pointOut);
    }
    else
    {
        pointOut = found;
    }
    ZV_TIMER_END();
    return face;
}

// Copies the character's filters, layer and user data, so that queries made on its behalf see the
// mesh by its own rules. No position is set, which lets one input serve both the start and the
// goals.
void zvaiCharacterUtil::setupQueryInput(const zvaiCharacter& character, zvaiNavMeshQueryMediator::QueryInputBase& input)
{
    input.m_filterInfo = character.getAgentFilterInfo();
    input.m_layerMask = character.getLayer();
    input.m_userData = character.m_userData;
    input.m_hitFilter = character.getHitFilter();
}

void zvaiCharacterUtil::setupClosestPointInput(const zvaiCharacter& character,
                                               zvaiNavMeshQueryMediator::GetClosestPointInput& input)
{
    setupQueryInput(character, input);
    input.m_position = character.getPosition();
}

// Fills the same fields as the two nav-mesh setups together. The user data is converted to 32 bits
// here, whereas the mesh input takes it without a cast.
void zvaiCharacterUtil::setupVolumeClosestPointInput(const zvaiCharacter& character,
                                                     zvaiNavVolumeMediator::GetClosestPointInput& input)
{
    input.m_filterInfo = character.getAgentFilterInfo();
    input.m_layerMask = character.getLayer();
    input.m_filterUserData = zvUint32(character.m_userData);
    input.m_hitFilter = character.getHitFilter();
    input.m_position = character.getPosition();
}

// Reads the erosion from the instance's original mesh. No instance or no mesh gives 0, which
// calcClearanceDistance treats as a mesh that keeps no distance from its walls.
zvReal zvaiCharacterUtil::getErosionRadius(const zvaiStreamingCollection& collection, zvaiPackedKey faceKey)
{
    const zvaiNavMeshInstance* instance = instanceOfFace(collection, faceKey);
    const zvaiNavMesh* mesh = instance != ZV_NULL ? instance->getOriginalMesh() : ZV_NULL;
    return mesh != ZV_NULL ? mesh->m_erosionRadius : 0.0f;
}

// The mesh edge already stands off by the erosion radius, so only what the character needs beyond
// that is scaled. Radius 0.5, erosion 0.3 and scale 1.5 give 0.2 * 1.5 = 0.3; radius 0.25 on the
// same mesh gives 0, not a negative distance.
zvReal zvaiCharacterUtil::calcClearanceDistance(const zvaiStreamingCollection& collection, zvaiPackedKey faceKey,
                                                zvReal radius, zvReal scale)
{
    // Has to come before the erosion lookup, which returns 0 for such a key and would so turn it
    // into the full radius. An invalid key passes on purpose and does get radius times scale.
    if (faceKey != ZVAI_INVALID_PACKED_KEY &&
        int(zvaiGetRuntimeIdFromPacked(faceKey)) >= collection.getNumInstanceInfos())
    {
        // A key naming no section of the collection gets no clearance at all.
        ZV_ASSERT(0x394E9C6C, false, "i >= 0 && i < m_size");
        return 0.0f;
    }
    const zvReal margin = radius - getErosionRadius(collection, faceKey);
    return (margin > 0.0f ? margin : 0.0f) * scale;
}

// Returns the frame of the instance the character stands on, or null when it has no face, the
// world has no collection, or the section is out of range or unloaded. The pointer refers into the
// instance, so it must not be kept past the instance's life.
const zvaiReferenceFrame* zvaiCharacterUtil::getCharacterReferenceFrame(const zvaiCharacter& character,
                                                                        const zvaiWorld& world)
{
    const zvaiPackedKey face = character.getCurrentNavMeshFace();
    if (face == ZVAI_INVALID_PACKED_KEY || world.m_streamingCollection == ZV_NULL)
    {
        return ZV_NULL;
    }
    const zvaiStreamingCollection& collection = *world.m_streamingCollection;
    const int section = int(zvaiGetRuntimeIdFromPacked(face));
    if (section < 0 || section >= collection.getNumInstanceInfos())
    {
        ZV_ASSERT(0x394E9C6C, false, "i >= 0 && i < m_size");
        return ZV_NULL;
    }
    const zvaiNavMeshInstance* instance = collection.getInstanceAt(section);
    if (instance == ZV_NULL)
    {
        ZVAI_WARN_ONCE(0x54766208, "Character is associated with an unloaded instance");
        return ZV_NULL;
    }
    return &instance->getReferenceFrame();
}

// Moves each character by velocity times timestep without touching the mesh; the projecting
// variants below are separate and do not call this one.
void zvaiCharacterUtil::integrateMotion(zvSimdReal timestep, zvaiCharacter* const* characters, int numCharacters)
{
    for (int i = 0; i < numCharacters; ++i)
    {
        zvaiCharacter& character = *characters[i];
        const zvaiAvoidanceProperties* properties = character.getAvoidanceProperties();
        if (properties != ZV_NULL && properties->m_movementProperties.m_kinematicConstraintType ==
                                         zvaiMovementProperties::CONSTRAINTS_LINEAR_AND_ANGULAR)
        {
            // For unit vectors the check fails once the absolute dot product reaches 0.75, about
            // 41 degrees or less between forward and the up axis. It applies to characters with
            // both linear and angular constraints and changes nothing in the motion itself.
            const zvReal d = std::fabs(character.getForward().dot<3>(character.getUp()).getReal());
            ZV_ASSERT(0x275BA4DE, 1.0f - d > 0.25f,
                      "Forward and up vectors are too coincident for steering, check forward vector integration.");
        }
        zvVector4f position;
        position.setAddMul(character.getPosition(), character.getLinearVelocity(), timestep);
        character.setPosition(position);
    }
}

namespace
{
    /// Moves characters [begin, end) and projects each onto the mesh; every character's result
    /// depends on its own state alone, so any thread may take any of them.
    void integrateAndProject(zvSimdReal timestep, const zvaiWorld& world, zvaiCharacter* const* characters, int begin,
                             int end, const zvaiCharacterUtil::ProjectToMeshSettings& settings)
    {
        zvaiCharacterUtil::GetFaceForPathfindingSettings faceSettings;
        faceSettings.m_closestPointExtents = settings.m_closestPointExtents;
        faceSettings.m_verticalRayExtent = settings.m_verticalRayExtent;
        // Motion wants the plain mesh point: radius 0 and no clearance keep the query from pushing
        // a character away from walls at each step.
        faceSettings.m_characterRadius = 0.0f;
        faceSettings.m_applyClearance = false;
        faceSettings.m_useFaceHint = settings.m_useFaceHint;
        faceSettings.m_hintTolerance = settings.m_hintTolerance;
        const zvaiNavMeshQueryMediator* mediator = world.getDynamicQueryMediator();
        for (int i = begin; i < end; ++i)
        {
            zvaiCharacter& character = *characters[i];
            // The step's steering, on other cores, read the positions: the next one's line is
            // asked for in the state its store needs while this character's query runs.
            if (i + 1 < end)
            {
                // The guard keeps the read inside this range. In a shared run the entry after the
                // range belongs to another piece, which another thread may be writing.
                zvPrefetchForWrite(&characters[i + 1]->m_position);
            }
            zvVector4f p;
            p.setAddMul(character.getPosition(), character.getLinearVelocity(), timestep);
            // Stays equal to p when no query runs, so the correction below is zero and the
            // character is simply integrated.
            zvVector4f q = p;
            // A stored world without a mediator or collection only integrates.
            if (mediator != ZV_NULL && world.m_streamingCollection != ZV_NULL)
            {
                zvaiNavMeshQueryMediator::QueryInputBase input;
                zvaiCharacterUtil::setupQueryInput(character, input);
                // The face the character already has serves as the hint. The face found by the
                // query is not stored here: the return value is dropped and the position alone is
                // updated.
                faceSettings.m_faceHint = character.getCurrentNavMeshFace();
                zvaiCharacterUtil::getFaceForPath(*world.m_streamingCollection, p, character.getUp(), *mediator, input,
                                                  faceSettings, q);
            }
            zvVector4f moved;
            moved.setSub(q, p);
            zvVector4f position;
            // Goes part of the way from the integrated point p to the mesh point q. With p at
            // height 10, q at 9 and a fraction of 0.75 the character ends at 9.25; the rest of the
            // gap is left for later steps.
            position.setAddMul(p, moved, settings.m_projectionFraction);
            character.setPosition(position);
        }
    }

    /// The characters of one parallel integration, taken a piece at a time by its tasks and the
    /// calling thread until none is left.
    struct SharedIntegration
    {
        /// A character's query takes a fraction of a microsecond: pieces of this many keep the
        /// taking cheap against the work while a late thread still finds some.
        static constexpr int CHARACTERS_PER_PIECE = 8;
        /// Fewer characters than this per thread do not pay for handing the work out.
        static constexpr int MIN_CHARACTERS_PER_THREAD = 16;

        // The pointers are borrowed from the call that fills them in, so this object and what it
        // points to must outlive the last task that takes pieces.
        zvSimdReal m_timestep;
        const zvaiWorld* m_world;
        zvaiCharacter* const* m_characters;
        int m_numCharacters;
        const zvaiCharacterUtil::ProjectToMeshSettings* m_settings;
        // The first index not yet taken. It runs past m_numCharacters at the end, as each thread
        // adds one more piece before it finds that nothing is left.
        std::atomic<int> m_next{0};

        void takePieces()
        {
            // The addition is atomic, so no two threads get the same first index. Relaxed order is
            // enough for that, as the counter deals out numbers and is not used to publish the
            // characters' data.
            for (int first = m_next.fetch_add(CHARACTERS_PER_PIECE, std::memory_order_relaxed); first < m_numCharacters;
                 first = m_next.fetch_add(CHARACTERS_PER_PIECE, std::memory_order_relaxed))
            {
                integrateAndProject(m_timestep, *m_world, m_characters, first,
                                    zvMin2(m_numCharacters, first + CHARACTERS_PER_PIECE), *m_settings);
            }
        }
    };

    // One worker's share of the run. A task owns no range of its own; it takes pieces until the
    // shared counter is spent, so a task that starts late may find nothing to do.
    class alignas(16) IntegrationTask : public zvTask
    {
    public:
        void process() override
        {
            // The projection gives the calling thread's bits only with denormals flushed.
            zvMath::checkFlushDenormals();
            m_work->takePieces();
        }
        // Must be set before the task is queued, as process uses it without a test.
        SharedIntegration* m_work = ZV_NULL;
    };
} // namespace

// Runs all the characters on the calling thread, as one range.
void zvaiCharacterUtil::integrateMotionAndProjectToMesh(zvSimdReal timestep, const zvaiWorld& world,
                                                        zvaiCharacter* const* characters, int numCharacters,
                                                        const ProjectToMeshSettings& settings)
{
    ZV_TIMER_BEGIN("TtintegrateMotionAndProjectToMesh");
    integrateAndProject(timestep, world, characters, 0, numCharacters, settings);
    ZV_TIMER_END();
}

// Spreads the same work over the pool and returns when it is done. Without a queue or pool, with
// too few characters, or when the heap refuses the tasks, it falls back to one range on the
// calling thread.
void zvaiCharacterUtil::integrateMotionAndProjectToMesh(zvSimdReal timestep, const zvaiWorld& world,
                                                        zvaiCharacter* const* characters, int numCharacters,
                                                        zvTaskQueue* taskQueue, zvThreadPool* threadPool,
                                                        const ProjectToMeshSettings& settings)
{
    ZV_TIMER_BEGIN("TtintegrateMotionAndProjectToMesh");
    // Counts the calling thread as one. With 3 pool threads, 100 characters give min(4, 6) = 4, so
    // 3 tasks; 40 give min(4, 2) = 2, so 1 task; 31 give 1, which is run directly.
    const int numTasks =
        taskQueue != ZV_NULL && threadPool != ZV_NULL
            ? zvMin2(threadPool->getNumThreads() + 1, numCharacters / SharedIntegration::MIN_CHARACTERS_PER_THREAD)
            : 0;
    zvArray<IntegrationTask, zvContainerTempAllocator> tasks;
    // The count is tested first, so that the reserve is not asked for zero or fewer tasks. Its
    // success also means the later setSize has its room.
    if (numTasks < 2 || tasks.reserveExactly(numTasks - 1).isFailure())
    {
        integrateAndProject(timestep, world, characters, 0, numCharacters, settings);
        ZV_TIMER_END();
        return;
    }
    // Lives on this stack frame and is shared by pointer, which is why the function has to wait
    // for the workers before it returns.
    SharedIntegration work;
    work.m_timestep = timestep;
    work.m_world = &world;
    work.m_characters = characters;
    work.m_numCharacters = numCharacters;
    work.m_settings = &settings;
    // The calling thread takes pieces itself, so the tasks are for the workers alone.
    tasks.setSize(numTasks - 1);
    // The tasks differ in nothing: all point at the same counter, so it does not matter which
    // thread runs which.
    for (IntegrationTask& task : tasks)
    {
        task.m_work = &work;
    }
    {
        // Gone before the tasks can be: it holds a reference on each.
        zvTaskGraph graph;
        // Both of the graph's lists get their room before a task is added, so the graph holds
        // either all the tasks or none. If either is refused, no graph is queued.
        const bool listed =
            graph.m_tasks.reserve(tasks.getSize()).isSuccess() && graph.m_heldTasks.reserve(tasks.getSize()).isSuccess();
        for (int t = 0; t < tasks.getSize() && listed; ++t)
        {
            graph.addReferencedTask(&tasks[t]);
        }
        // The graph goes in, and the queue closes, before any worker is there to be woken by
        // either: a closed queue still hands out what it holds, and a worker that finds no task
        // left leaves at once. Refused the graph, the calling thread takes every piece.
        taskQueue->open();
        const zvTaskQueue::GraphId id =
            listed ? taskQueue->addGraph(graph, 0, zvTaskScheduler::POLICY_KEEP_ORDER) : zvTaskQueue::GraphId();
        taskQueue->close();
        // An invalid id means nothing was queued, so no worker is started; takePieces below then
        // does the whole job on this thread.
        if (id.isValid())
        {
            threadPool->processTaskQueueWithThreads(taskQueue, tasks.getSize());
        }
        // Returns when the counter is spent, which is not yet the end of the work: workers may
        // still be inside their last pieces.
        work.takePieces();
        if (id.isValid())
        {
            // Waits for the graph to finish, and lets this thread run tasks that no worker has
            // picked up. Such a task finds the counter spent and ends at once.
            taskQueue->processTasks(id, zvTaskQueue::WAIT_UNTIL_TASK_READY_OR_GRAPH_FINISHED);
        }
        // The workers must be done before the graph is removed and before work, graph and tasks go
        // away, since they reach all of these through pointers.
        threadPool->waitForCompletion();
        if (id.isValid())
        {
            taskQueue->removeGraph(id);
        }
    }
    // Comes after the block above, whose end destroyed the graph and with it the references it
    // held on these tasks.
    tasks.clearAndDeallocate();
    ZV_TIMER_END();
}

// Makes an input that is not yet ready to search: it has the character's settings and raw goal
// points but no start face or goal faces. setupPathRequestInput fills those in. Returns null when
// memory runs out; otherwise the caller owns the reference.
zvaiPathfindingUtil::FindPathInput* zvaiCharacterUtil::createPathfindingInput(const zvaiWorld& world,
                                                                              const zvaiCharacter& character,
                                                                              const zvVector4f* goals, int numGoals)
{
    zvaiPathfindingUtil::FindPathInput* input =
        newInputFor(world.m_defaultPathfindingInput, world, character, goals, numGoals);
    if (input == ZV_NULL)
    {
        return ZV_NULL;
    }
    input->m_startFaceKey = ZVAI_INVALID_PACKED_KEY;
    // The keys copied from the default would no longer pair up with the goal points, which now
    // include the character's.
    input->m_goalFaceKeys.clear();
    return input;
}

zvaiPathfindingUtil::FindPathInput* zvaiCharacterUtil::createPathfindingInputSingleGoal(const zvaiWorld& world,
                                                                                        const zvaiCharacter& character,
                                                                                        const zvVector4f& goal)
{
    // The address of the parameter is good enough, as the goal is copied into the input before the
    // call returns.
    return createPathfindingInput(world, character, &goal, 1);
}

// The volume counterpart of createPathfindingInput, with the same ownership and null result;
// setupVolumePathRequestInput supplies the cell keys left empty here.
zvaiVolumePathfindingUtil::FindPathInput*
zvaiCharacterUtil::createVolumePathfindingInput(const zvaiWorld& world, const zvaiCharacter& character,
                                                const zvVector4f* goals, int numGoals)
{
    zvaiVolumePathfindingUtil::FindPathInput* input =
        newInputFor(world.m_defaultVolumePathfindingInput, world, character, goals, numGoals);
    if (input == ZV_NULL)
    {
        return ZV_NULL;
    }
    input->m_startCellKey = ZVAI_INVALID_PACKED_KEY;
    input->m_goalCellKeys.clear();
    return input;
}

zvaiVolumePathfindingUtil::FindPathInput*
zvaiCharacterUtil::createVolumePathfindingInputSingleGoal(const zvaiWorld& world, const zvaiCharacter& character,
                                                          const zvVector4f& goal)
{
    return createVolumePathfindingInput(world, character, &goal, 1);
}

// Puts the character's position and the input's goals on the mesh and stores them with their
// faces. Success means that the queries were run, not that they found anything: the start face may
// be invalid and the goal lists may come back empty, so both need a look before a search. The
// input's former start point is not read; the character's position is used.
zvResult zvaiCharacterUtil::setupPathRequestInput(const zvaiWorld& world, const zvaiCharacter& character,
                                                  zvaiPathfindingUtil::FindPathInput& input, const zvVector4f& extents,
                                                  zvReal clearanceScale)
{
    ZV_TIMER_BEGIN("TtutilPathReq");
    const zvaiNavMeshQueryMediator* mediator = world.getDynamicQueryMediator();
    if (mediator == ZV_NULL || world.m_streamingCollection == ZV_NULL)
    {
        // Nothing to put the start and goals on: the input is no request.
        input.m_goalPoints.clear();
        input.m_goalFaceKeys.clear();
        ZV_WARN(0x6C3A5E01, "A world without a nav-mesh query mediator or collection sets up no path request.");
        // The timer is ended by hand on each way out, so a new early return needs this call too.
        ZV_TIMER_END();
        return ZV_FAILURE;
    }
    const zvaiStreamingCollection& collection = *world.m_streamingCollection;
    GetFaceForPathfindingSettings settings;
    // One set of extents serves both tries of getFaceForPath: the reach of the ray and the radius
    // of the closest-point search.
    settings.m_verticalRayExtent = extents;
    settings.m_closestPointExtents = extents;
    settings.m_characterRadius = character.getRadius();
    settings.m_applyClearance = true;
    settings.m_clearanceScale = clearanceScale;
    zvaiNavMeshQueryMediator::QueryInputBase query;
    setupQueryInput(character, query);

    zvArray<zvVector4f> goalPoints;
    zvArray<zvaiPackedKey> goalFaces;
    // Taken before the input is touched, so a refusal leaves it unchanged. That differs from the
    // missing mediator above, which empties the goals.
    if (!takeGoalRoom(input.m_goalPoints.getSize(), goalPoints, goalFaces))
    {
        ZV_TIMER_END();
        return ZV_FAILURE;
    }
    zvVector4f startPoint;
    // The start is sought along the character's own up, the goals along the world's, since a goal
    // has no character standing on it.
    const zvaiPackedKey startFace =
        getFaceForPath(collection, character.getPosition(), character.getUp(), *mediator, query, settings, startPoint);
    for (int i = 0; i < input.m_goalPoints.getSize(); ++i)
    {
        zvVector4f projected;
        const zvaiPackedKey face =
            getFaceForPath(collection, input.m_goalPoints[i], world.m_up, *mediator, query, settings, projected);
        // Goals off the mesh are dropped, which moves the later ones forward: of A, B and C with B
        // off the mesh, A and C remain, and C is now index 1. A goal index in this list may
        // therefore differ from the caller's own numbering.
        if (face != ZVAI_INVALID_PACKED_KEY)
        {
            goalPoints.pushBackUnchecked(projected);
            goalFaces.pushBackUnchecked(face);
        }
    }
    input.m_startPoint = startPoint;
    input.m_startFaceKey = startFace;
    // Points and keys were filled in pairs and are swapped in together, so entry i of one belongs
    // to entry i of the other. Swapping needs no memory and cannot fail at this point.
    input.m_goalFaceKeys.swap(goalFaces);
    input.m_goalPoints.swap(goalPoints);
    // Uses the erosion of the start's section for the whole request. Radius 0.5, erosion 0.3 and
    // scale 1.5 give a diameter of 0.6; with no start face it is 2 * 0.5 * 1.5 = 1.5.
    input.m_agentInfo.m_diameter =
        2.0f * calcClearanceDistance(collection, startFace, character.getRadius(), clearanceScale);
    ZV_TIMER_END();
    return ZV_SUCCESS;
}

// The volume version of the setup above: one closest-point query each for the start and the goals,
// with no ray, no clearance and no change to the agent's diameter. Here too an unfound start is
// reported by its key and not by the result.
zvResult zvaiCharacterUtil::setupVolumePathRequestInput(const zvaiWorld& world, const zvaiCharacter& character,
                                                        zvaiVolumePathfindingUtil::FindPathInput& input,
                                                        const zvVector4f& extents)
{
    ZV_TIMER_BEGIN("TtutilPathReq");
    const zvaiNavVolumeMediator* mediator = world.getDynamicNavVolumeMediator();
    if (mediator == ZV_NULL)
    {
        input.m_goalPoints.clear();
        input.m_goalCellKeys.clear();
        ZV_WARN(0x6C3A5E02, "A world without a nav-volume mediator sets up no volume path request.");
        ZV_TIMER_END();
        return ZV_FAILURE;
    }
    zvaiNavVolumeMediator::GetClosestPointInput query;
    setupVolumeClosestPointInput(character, query);
    // Takes the extents as a vector, unlike the mesh query, which is reduced to the largest lane.
    query.m_queryRadius = extents;
    zvArray<zvVector4f> goalPoints;
    zvArray<zvaiPackedKey> goalCells;
    if (!takeGoalRoom(input.m_goalPoints.getSize(), goalPoints, goalCells))
    {
        ZV_TIMER_END();
        return ZV_FAILURE;
    }
    zvVector4f startPoint;
    // Has to run before the loop, which reuses the query and overwrites the character's position
    // that the setup put in it.
    const zvaiPackedKey startCell = mediator->getClosestPoint(query, startPoint);
    for (int i = 0; i < input.m_goalPoints.getSize(); ++i)
    {
        query.m_position = input.m_goalPoints[i];
        zvVector4f projected;
        const zvaiPackedKey cell = mediator->getClosestPoint(query, projected);
        // As on the mesh, a goal without a cell is left out of both lists, so the two stay paired.
        if (cell != ZVAI_INVALID_PACKED_KEY)
        {
            goalPoints.pushBackUnchecked(projected);
            goalCells.pushBackUnchecked(cell);
        }
    }
    input.m_startPoint = startPoint;
    input.m_startCellKey = startCell;
    input.m_goalCellKeys.swap(goalCells);
    input.m_goalPoints.swap(goalPoints);
    ZV_TIMER_END();
    return ZV_SUCCESS;
}

// The result holds a path only for PATH_BUILT; for the other statuses no path is built.
zvaiCharacterUtil::ProcessedPath zvaiCharacterUtil::processPathOutput(const zvaiNavMeshPathRequestInfo& request)
{
    return processOutput(request);
}

zvaiCharacterUtil::ProcessedPath zvaiCharacterUtil::processPathOutput(const zvaiNavVolumePathRequestInfo& request)
{
    return processOutput(request);
}

// Variant for a character that may have moved since the request; threshold is the distance across
// its up beyond which its present position is put in front of the path.
zvaiCharacterUtil::ProcessedPath
zvaiCharacterUtil::processPathOutputForCharacter(const zvaiNavMeshPathRequestInfo& request, const void* unused,
                                                 const zvaiCharacter& character, zvReal threshold)
{
    (void)unused;
    return processOutputForCharacter(request, character, threshold);
}

// Works as the mesh variant does, through the same template. The section of an added point still
// comes from the character's nav-mesh face, and is -1 when it has none.
zvaiCharacterUtil::ProcessedPath
zvaiCharacterUtil::processPathOutputForCharacter(const zvaiNavVolumePathRequestInfo& request, const void* unused,
                                                 const zvaiCharacter& character, zvReal threshold)
{
    (void)unused;
    return processOutputForCharacter(request, character, threshold);
}
