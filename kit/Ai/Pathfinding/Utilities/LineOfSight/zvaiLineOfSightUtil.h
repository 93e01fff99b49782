#pragma once

// Walks a straight line across nav-mesh faces, face by face, through the
// loaded sections: whether an agent can go straight from a start to a goal
// (checkLineOfSight, which the path search tries before A*), and how far it
// gets in a direction before something stops it (findDirectPath). The walk
// only reads the sections, so walks may run on several threads at once
// while the collection does not change.

#include <Ai/Pathfinding/Astar/CostModifier/zvaiAstarCostModifier.h>
#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>

struct zvcdRay;
class zvClass;
class zvTypeInfo;

class zvaiLineOfSightUtil
{
public:
    typedef zvaiStreamingCollection::InstanceInfo InstanceInfo;

    enum UserEdgeFlagBits
    {
        USER_EDGE_IGNORE = 0,
        /// A user edge that cannot be traversed counts as a boundary.
        USER_EDGE_UNTRAVERSABLE_AS_BOUNDARY = 1,
        /// Every user edge counts as a boundary in the nearby-boundary check.
        USER_EDGE_ALL_AS_BOUNDARY = 2,
        /// User edges are exit candidates.
        USER_EDGE_FOLLOW = 4,
        USER_EDGE_PRIORITIZE_REGULAR_EDGE = 8,
        /// A user edge may be crossed in either direction.
        USER_EDGE_IGNORE_WINDING = 16,
        /// No nearby-boundary check on a segment that leaves through a user edge.
        USER_EDGE_IGNORE_BOUNDARIES_WHEN_TRAVERSING = 32,
        /// Direct paths turn their direction with the user edge.
        USER_EDGE_ROTATE_DIRECTION = 64,
        USER_EDGE_DISABLED_DEFAULT = 0,
        USER_EDGE_ENABLED_DEFAULT = 124
    };

    enum LineOfSightResult
    {
        RESULT_INVALID_INPUT = 0,
        RESULT_CANT_ADVANCE = 1,
        RESULT_REACHED_BOUNDARY_CHECK_LIMIT = 2,
        RESULT_IN_PROGRESS = 3,
        RESULT_HIT_BOUNDARY_EDGE = 4,
        RESULT_HIT_REJECTED_EDGE = 5,
        RESULT_REACHED_RADIUS_LIMIT = 6,
        RESULT_REACHED_PATH_LENGTH_LIMIT = 7,
        RESULT_REACHED_ITERATION_LIMIT = 8,
        RESULT_REACHED_GOAL = 9
    };

    struct InputBase
    {
        enum QueryMode
        {
            MODE_LINE_OF_SIGHT = 0,
            MODE_DIRECT_PATH = 1
        };

        explicit InputBase(QueryMode mode);

        /// World space.
        zvVector4f m_startPoint;
        /// Unit length.
        zvVector4f m_up;
        zvaiPackedKey m_startFaceKey;
        /// Faces the walk may process.
        zvInt32 m_maxNumberOfIterations;
        /// The agent's radius is half its diameter.
        zvaiAgentTraversalInfo m_agentInfo;
        /// When > 0, the agent may get no farther than this minus its radius from the start.
        zvReal m_searchRadius;
        /// Upper bound on the accumulated length (or cost).
        zvReal m_maximumPathLength;
        /// Not owned; when set, every travelled segment's cost comes from it.
        const zvaiAstarCostModifier* m_costModifier;
        /// Not owned; when set, every crossed edge must pass it.
        const zvaiAstarEdgeFilter* m_edgeFilter;
        /// Line-of-sight mode keeps the visited edges of a failed walk.
        zvBool m_outputEdgesOnFailure;
        /// Search radius and clearance are measured across up.
        zvBool m_projectedRadiusCheck;
        /// Exit edges by the centre line, nearby boundaries checked exactly.
        zvBool m_exactInternalVertexHandling;
        /// Up follows the face normals.
        zvBool m_isWallClimbing;
        /// QueryMode.
        zvUint8 m_mode;
        /// UserEdgeFlagBits.
        zvUint8 m_userEdgeHandling;
        /// Boundaries the agent moves away from do not stop it.
        zvBool m_ignoreBackfacingEdges;
    };

    struct LineOfSightInput : public InputBase
    {
        LineOfSightInput();

        zvVector4f m_goalPoint;
        zvaiPackedKey m_goalFaceKey;
    };

    struct DirectPathInput : public InputBase
    {
        DirectPathInput();

        /// Unit length.
        zvVector4f m_direction;
    };

    struct LineOfSightOutput
    {
        LineOfSightOutput();

        /// The edges through which the walk left each face.
        zvArray<zvUint32> m_visitedEdgesOut;
        /// Accumulated length (or cost) after each face.
        zvArray<zvReal> m_distancesOut;
        /// The start point, then the point reached in each face.
        zvArray<zvVector4f> m_pointsOut;
        /// Nothing is appended to a full array; the arrays never grow.
        zvBool m_doNotExceedArrayCapacity;
        zvInt32 m_numIterationsOut;
        zvUint32 m_finalFaceKey;
        zvReal m_accumulatedDistance;
        zvVector4f m_finalPoint;
    };

    /// True only when the walk reaches the goal; false without touching the output for an invalid key.
    static bool checkLineOfSight(const InstanceInfo* sections, const LineOfSightInput& input,
                                 LineOfSightOutput& output);
    static bool checkLineOfSight(const zvaiStreamingCollection& collection, const LineOfSightInput& input,
                                 LineOfSightOutput& output);
    /// checkLineOfSight keeping only the edges crossed (into edgesOut, emptied first) and the length walked; no
    /// points or distances are recorded. When given, outputRefusedOut tells whether a false answer came from an
    /// output that could not grow rather than from the mesh. edgeEndsOut, when given and the walk is plain (no
    /// callbacks, user-edge following or wall climbing), gets each crossed edge's two ends in world space as the walk
    /// read them, in the edges' order; it falls short of twice the edges when it could not grow, or the walk was not
    /// plain.
    static bool checkLineOfSightEdges(const InstanceInfo* sections, const LineOfSightInput& input,
                                      zvArray<zvUint32>& edgesOut, zvReal& lengthOut, bool* outputRefusedOut = ZV_NULL,
                                      zvArray<zvVector4f>* edgeEndsOut = ZV_NULL);
    static LineOfSightResult findDirectPath(const zvaiStreamingCollection& collection, const DirectPathInput& input,
                                            LineOfSightOutput& output);
    static LineOfSightResult walkMesh(const zvVector4f& direction, const zvVector4f& targetPoint,
                                      zvaiPackedKey goalFaceKey, const InstanceInfo* sections, const InputBase& input,
                                      LineOfSightOutput& output);
    /// walkMesh's body; PLAIN: a line of sight without callbacks, user-edge following or wall climbing; TRACE: the
    /// points and distances are recorded. outputRefusedOut, when given, is set when the walk stopped because an
    /// output could not grow (RESULT_CANT_ADVANCE also means the walk found no exit). edgeEndsOut as for
    /// checkLineOfSightEdges, PLAIN walks only.
    template <bool PLAIN, bool TRACE>
    static LineOfSightResult walkFaces(const zvVector4f& direction, const zvVector4f& targetPoint,
                                       zvaiPackedKey goalFaceKey, const InstanceInfo* sections, const InputBase& input,
                                       LineOfSightOutput& output, bool* outputRefusedOut = ZV_NULL,
                                       zvArray<zvVector4f>* edgeEndsOut = ZV_NULL);

    /// Boundaries within r of the segment p0 -> p1, flooding from startFaceKey over at most 64 faces;
    /// a touch writes its fraction.
    static LineOfSightResult checkAgainstNearbyBoundaries(const zvVector4f& p0, const zvVector4f& p1,
                                                          const zvVector4f& up, zvSimdReal radius,
                                                          zvaiSectionAccessor& accessor, const InputBase& input,
                                                          zvaiPackedKey startFaceKey, zvSimdReal& fractionInOut);
    /// Whether the agent touches edge [a, b] before fractionInOut along p0 -> p1 (updated when it does).
    static bool sweepAgainstEdge(const zvVector4f& p0, const zvVector4f& p1, zvSimdReal radius, bool projected,
                                 const zvVector4f& up, const zvVector4f& a, const zvVector4f& b,
                                 zvSimdReal& fractionInOut);
    /// The earliest fraction of the ray (its w bound excluded) at which a sphere of the radius touches
    /// segment [a, b]; 0 when it starts touching.
    static bool sweepSphereAgainstEdge(zvSimdReal radius, const zvcdRay& ray, const zvVector4f& a, const zvVector4f& b,
                                       zvSimdReal& fractionOut);
    /// Whether the line crosses the user edge (ends at signed distances a, b) ahead of q along direction.
    static bool crossesUserEdge(zvReal a, zvReal b, zvReal lowerBound, zvReal upperBound, const InputBase& input,
                                const zvVector4f& direction, const zvVector4f& q, const zvVector4f& edgeA,
                                const zvVector4f& edgeB);
};

extern zvClass zvaiLineOfSightUtilInputBaseClass;
extern zvClass zvaiLineOfSightUtilLineOfSightInputClass;
extern zvClass zvaiLineOfSightUtilDirectPathInputClass;
extern zvClass zvaiLineOfSightUtilLineOfSightOutputClass;
extern zvClass zvaiLineOfSightUtilClass;
extern const zvTypeInfo zvaiLineOfSightUtilInputBaseTypeInfo;
extern const zvTypeInfo zvaiLineOfSightUtilLineOfSightInputTypeInfo;
extern const zvTypeInfo zvaiLineOfSightUtilDirectPathInputTypeInfo;
extern const zvTypeInfo zvaiLineOfSightUtilLineOfSightOutputTypeInfo;
extern const zvTypeInfo zvaiLineOfSightUtilTypeInfo;
