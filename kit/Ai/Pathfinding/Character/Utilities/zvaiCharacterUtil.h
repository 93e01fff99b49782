#pragma once

// Between characters, the nav mesh and path search: the face a point stands
// on (a short vertical ray, then a closest-point query, then a push away
// from walls), motion integration that can keep characters on the mesh,
// path inputs prepared for a character, and finished requests turned into
// a path and a status a behaviour can act on. Stateless: the face search
// only reads the collection and the mediator, so behaviour tasks may call it
// concurrently.

#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryMediator.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeMediator.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>
#include <Ai/Pathfinding/Utilities/zvaiVolumePathfindingUtil.h>

class zvaiCharacter;
class zvTaskQueue;
class zvThreadPool;
class zvaiPath;
class zvaiStreamingCollection;
class zvaiWorld;
class zvaiNavMeshPathRequestInfo;
class zvaiNavVolumePathRequestInfo;
struct zvaiReferenceFrame;

class zvaiCharacterUtil
{
public:
    struct GetFaceForPathfindingSettings
    {
        GetFaceForPathfindingSettings();

        /// The ray runs from the point to point + up * this, and as far the other way.
        zvVector4f m_verticalRayExtent;
        /// Search extents of the closest-point query (the largest lane bounds the distance).
        zvVector4f m_closestPointExtents;
        /// Push the found point away from boundary edges closer than the clearance.
        bool m_applyClearance;
        /// Metres, >= 0: the clearance is computed from it.
        zvReal m_characterRadius;
        zvReal m_clearanceScale;
        /// Start the queries from m_faceHint.
        bool m_useFaceHint;
        zvVector4f m_hintTolerance;
        /// The face the point was on before.
        zvaiPackedKey m_faceHint;
    };

    struct ProjectToMeshSettings
    {
        ProjectToMeshSettings();

        zvVector4f m_closestPointExtents;
        zvVector4f m_verticalRayExtent;
        /// Per lane, how far the integrated position moves towards the point on the mesh; 1 snaps.
        zvVector4f m_projectionFraction;
        bool m_useFaceHint;
        zvVector4f m_hintTolerance;
    };

    enum ProcessedPathStatus
    {
        PATH_BUILT = 0,
        PATH_START_OFF_MESH = 1,
        PATH_SEARCH_INVALID = 2,
        PATH_UNREACHABLE = 3,
        PATH_NO_OUTPUT = 4
    };

    struct ProcessedPath
    {
        ProcessedPath() : m_path(ZV_NULL), m_status(PATH_NO_OUTPUT), m_pathIsComplete(false) {}
        explicit ProcessedPath(int status) : m_path(ZV_NULL), m_status(status), m_pathIsComplete(false) {}
        ProcessedPath(zvaiPath* path, int status, bool complete)
            : m_path(path), m_status(status), m_pathIsComplete(complete)
        {
        }

        /// A new path whose single reference belongs to the receiver, or null.
        zvaiPath* m_path;
        zvInt32 m_status;
        /// False for a partial path (truncated, or no goal reached).
        bool m_pathIsComplete;
    };

    /// The face under the point and, in pointOut, the point on it (pushed off walls when asked);
    /// ZVAI_INVALID_PACKED_KEY and the point itself when none is found.
    static zvaiPackedKey getFaceForPath(const zvaiStreamingCollection& collection, const zvVector4f& point,
                                        const zvVector4f& up, const zvaiNavMeshQueryMediator& mediator,
                                        const zvaiNavMeshQueryMediator::QueryInputBase& queryInput,
                                        const GetFaceForPathfindingSettings& settings, zvVector4f& pointOut);

    /// The character's filter info, layer, user data and hit filter.
    static void setupQueryInput(const zvaiCharacter& character, zvaiNavMeshQueryMediator::QueryInputBase& input);
    static void setupClosestPointInput(const zvaiCharacter& character,
                                       zvaiNavMeshQueryMediator::GetClosestPointInput& input);
    static void setupVolumeClosestPointInput(const zvaiCharacter& character,
                                             zvaiNavVolumeMediator::GetClosestPointInput& input);

    /// The erosion radius of the face's nav mesh; 0 for an invalid key, a section without a loaded
    /// instance, or (after a report) a section outside the collection.
    static zvReal getErosionRadius(const zvaiStreamingCollection& collection, zvaiPackedKey faceKey);
    /// max(0, radius - erosion radius of the face's mesh) * scale.
    static zvReal calcClearanceDistance(const zvaiStreamingCollection& collection, zvaiPackedKey faceKey, zvReal radius,
                                        zvReal scale);
    /// The frame of the instance of the character's face; null without one.
    static const zvaiReferenceFrame* getCharacterReferenceFrame(const zvaiCharacter& character, const zvaiWorld& world);

    /// position += velocity * timestep in every lane.
    static void integrateMotion(zvSimdReal timestep, zvaiCharacter* const* characters, int numCharacters);
    /// integrateMotion, then each character moves part of the way onto the mesh.
    static void integrateMotionAndProjectToMesh(zvSimdReal timestep, const zvaiWorld& world,
                                                zvaiCharacter* const* characters, int numCharacters,
                                                const ProjectToMeshSettings& settings = ProjectToMeshSettings());
    /// The same on the pool's workers and the calling thread, to the same bits: each character is
    /// moved once, by whichever thread takes it. The queue must not be open. Without a queue and
    /// a pool, for too few characters to share, or refused the room for the tasks, the calling
    /// thread moves them all.
    static void integrateMotionAndProjectToMesh(zvSimdReal timestep, const zvaiWorld& world,
                                                zvaiCharacter* const* characters, int numCharacters,
                                                zvTaskQueue* taskQueue, zvThreadPool* threadPool,
                                                const ProjectToMeshSettings& settings = ProjectToMeshSettings());

    /// A copy of the world's default input set up for the character and the goals; one reference,
    /// the caller's. Null, said, when the heap refuses its room: check before setting it up.
    static zvaiPathfindingUtil::FindPathInput* createPathfindingInput(const zvaiWorld& world,
                                                                      const zvaiCharacter& character,
                                                                      const zvVector4f* goals, int numGoals);
    static zvaiPathfindingUtil::FindPathInput*
    createPathfindingInputSingleGoal(const zvaiWorld& world, const zvaiCharacter& character, const zvVector4f& goal);
    static zvaiVolumePathfindingUtil::FindPathInput* createVolumePathfindingInput(const zvaiWorld& world,
                                                                                  const zvaiCharacter& character,
                                                                                  const zvVector4f* goals,
                                                                                  int numGoals);
    static zvaiVolumePathfindingUtil::FindPathInput*
    createVolumePathfindingInputSingleGoal(const zvaiWorld& world, const zvaiCharacter& character,
                                           const zvVector4f& goal);

    /// Puts start and goals of the input onto the mesh; goals off the mesh are dropped. ZV_FAILURE, said,
    /// when the heap refuses the room for the goals (the input keeps its start and goals as they were) or the
    /// world has no mediator or collection (its goals are emptied): no request for the world.
    static zvResult setupPathRequestInput(const zvaiWorld& world, const zvaiCharacter& character,
                                          zvaiPathfindingUtil::FindPathInput& input, const zvVector4f& extents,
                                          zvReal clearanceScale);
    /// The same in the nav volume, its start and goals on cells.
    static zvResult setupVolumePathRequestInput(const zvaiWorld& world, const zvaiCharacter& character,
                                                zvaiVolumePathfindingUtil::FindPathInput& input,
                                                const zvVector4f& extents);

    /// A path refused its room is none, said, with PATH_NO_OUTPUT, as for a request without output.
    static ProcessedPath processPathOutput(const zvaiNavMeshPathRequestInfo& request);
    static ProcessedPath processPathOutput(const zvaiNavVolumePathRequestInfo& request);
    /// Starts the path at the character when it stands farther than the threshold (across up)
    /// from the search's start.
    static ProcessedPath processPathOutputForCharacter(const zvaiNavMeshPathRequestInfo& request, const void* unused,
                                                       const zvaiCharacter& character, zvReal threshold);
    static ProcessedPath processPathOutputForCharacter(const zvaiNavVolumePathRequestInfo& request, const void* unused,
                                                       const zvaiCharacter& character, zvReal threshold);
};
