#pragma once

// Requests and results of path finding over nav meshes and graphs, and the
// setting-up of their search memory.

#include <Ai/Pathfinding/Astar/CostModifier/zvaiAstarCostModifier.h>
#include <Ai/Pathfinding/Astar/zvaiAstarOutputParameters.h>
#include <Ai/Pathfinding/Astar/zvaiSearchParameters.h>
#include <Ai/Pathfinding/Character/zvaiPath.h>
#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvaiStreamingCollection;
class zvaiNavMesh;
class zvaiDirectedGraphExplicitCost;

struct zvaiNavMeshPathSearchParameters
{
    enum OutputPathFlags
    {
        OUTPUT_PATH_SMOOTHED = 1,
        OUTPUT_PATH_PROJECTED = 2,
        OUTPUT_PATH_COMPUTE_NORMALS = 4
    };

    enum LineOfSightFlags
    {
        NO_LINE_OF_SIGHT_CHECK = 0,
        EARLY_OUT_IF_NO_COST_MODIFIER = 1,
        HANDLE_INTERNAL_VERTICES = 2,
        EARLY_OUT_ALWAYS = 4
    };

    enum UserEdgeTraversalTestType
    {
        USER_EDGE_TRAVERSAL_TEST_DISABLED = 0,
        USER_EDGE_TRAVERSAL_TEST_ENABLED = 1
    };

    zvaiNavMeshPathSearchParameters() { m_up.setZero(); }

    /// Must be set to a unit vector.
    zvVector4f m_up;
    const zvaiAstarCostModifier* m_costModifier = nullptr;
    const zvaiAstarEdgeFilter* m_edgeFilter = nullptr;
    bool m_validateInputs = true;
    zvUint8 m_outputPathFlags = OUTPUT_PATH_SMOOTHED | OUTPUT_PATH_PROJECTED;
    zvUint8 m_lineOfSightFlags = EARLY_OUT_IF_NO_COST_MODIFIER;
    bool m_useHierarchicalHeuristic = false;
    bool m_projectedRadiusCheck = true;
    zvUint8 m_userEdgeTraversalTestType = USER_EDGE_TRAVERSAL_TEST_DISABLED;
    bool m_useGrandparentDistanceCalculation = true;
    zvReal m_heuristicWeight = 1.0f;
    /// Agents wider than twice this get width checks.
    zvReal m_simpleRadiusThreshold = 0.01f;
    zvReal m_maximumPathLength = ZV_REAL_MAX;
    /// Negative: off.
    zvReal m_searchSphereRadius = -1.0f;
    zvReal m_searchCapsuleRadius = -1.0f;
    zvaiSearchParameters::BufferSizes m_bufferSizes;
    zvaiSearchParameters::BufferSizes m_hierarchyBufferSizes;
};

struct zvaiGraphPathSearchParameters
{
    zvReal m_heuristicWeight = 1.0f;
    bool m_useHierarchicalHeuristic = true;
    const zvaiAstarCostModifier* m_costModifier = nullptr;
    const zvaiAstarEdgeFilter* m_edgeFilter = nullptr;
    zvaiSearchParameters::BufferSizes m_bufferSizes;
    zvaiSearchParameters::BufferSizes m_hierarchyBufferSizes;
};

class zvaiPathfindingUtil
{
public:
    class FindPathInput : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(FindPathInput)

        explicit FindPathInput(int numGoals = 0);
        /// Loading in place: members keep their loaded values.
        explicit FindPathInput(zvFinishFlag) {}
        const zvClass* getReflectedClass() const override;

        /// Allocates the regular (and hierarchy) buffers from their sizes into storages
        /// that must outlive every search using them.
        zvResult setupSearchBuffers(zvaiSearchMemoryStorage& storage, zvaiSearchMemoryStorage& hierarchyStorage);
        zvResult setupSearchBuffers(zvaiSearchMemoryStorage& storage);
        /// What a stored input must not keep: buffers of another run.
        void clearSearchBuffers();

        zvVector4f m_startPoint;
        zvArray<zvVector4f> m_goalPoints;
        zvaiPackedKey m_startFaceKey = ZVAI_INVALID_PACKED_KEY;
        zvArray<zvaiPackedKey> m_goalFaceKeys;
        zvInt32 m_maxNumberOfIterations = 100000;
        zvaiAgentTraversalInfo m_agentInfo;
        zvaiNavMeshPathSearchParameters m_searchParameters;
        zvaiSearchParameters::SearchBuffers m_searchBuffers;
        zvaiSearchParameters::SearchBuffers m_hierarchySearchBuffers;
    };

    class FindPathOutput : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(FindPathOutput)

        /// The edges crossed, from the start.
        zvArray<zvaiPackedKey> m_visitedEdges;
        zvArray<zvaiPath::PathPoint> m_pathOut;
        zvaiAstarOutputParameters m_outputParameters;
    };

    struct FindGraphPathInput
    {
        void setStartNode(zvaiPackedKey key);
        void setGoalNode(zvaiPackedKey key);
        /// A start at fraction t along the graph edge from the node to its target: both ends
        /// become start nodes, each with the cost of the part of the edge left to it. False
        /// (nothing changed) when the edge or its target is not loaded.
        bool setStartOnEdge(const zvaiStreamingCollection& collection, zvaiPackedKey nodeKey, zvaiPackedKey edgeKey,
                            zvReal t);
        bool setGoalOnEdge(const zvaiStreamingCollection& collection, zvaiPackedKey nodeKey, zvaiPackedKey edgeKey,
                           zvReal t);

        zvResult setupSearchBuffers(zvaiSearchMemoryStorage& storage, zvaiSearchMemoryStorage& hierarchyStorage);
        zvResult setupSearchBuffers(zvaiSearchMemoryStorage& storage);
        void clearSearchBuffers();

        zvArray<zvaiPackedKey> m_startNodeKeys;
        zvArray<zvReal> m_initialCosts;
        zvArray<zvaiPackedKey> m_goalNodeKeys;
        /// One per goal node, or empty for none.
        zvArray<zvReal> m_finalCosts;
        zvInt32 m_maxNumberOfIterations = 100000;
        zvaiAgentTraversalInfo m_agentInfo;
        zvaiGraphPathSearchParameters m_searchParameters;
        zvaiSearchParameters::SearchBuffers m_searchBuffers;
        zvaiSearchParameters::SearchBuffers m_hierarchySearchBuffers;
    };

    struct FindGraphPathOutput
    {
        zvArray<zvaiPackedKey> m_pathNodes;
        zvaiAstarOutputParameters m_outputParameters;
    };

    struct NearestFeatureInput
    {
        NearestFeatureInput()
        {
            m_startPoint.setZero();
            m_up.setZero();
        }

        zvaiPackedKey m_startFaceKey = ZVAI_INVALID_PACKED_KEY;
        zvVector4f m_startPoint;
        zvInt32 m_maxNumberOfIterations = 100000;
        /// 0: the default of the search.
        zvInt32 m_openSetSize = 0;
        zvInt32 m_searchStateSize = 0;
        zvaiAgentTraversalInfo m_agentInfo;
        const zvaiAstarCostModifier* m_costModifier = nullptr;
        const zvaiAstarEdgeFilter* m_edgeFilter = nullptr;
        /// Negative: unlimited.
        zvReal m_searchRadius = -1.0f;
        bool m_projectedRadiusCheck = true;
        zvReal m_simpleRadiusThreshold = 0.01f;
        zvVector4f m_up;
    };

    enum NearestFeatureType
    {
        CALLBACK_EDGE = 0,
        CALLBACK_FACE = 1
    };

    class NearestFeatureCallback
    {
    public:
        virtual ~NearestFeatureCallback() = default;
        /// False stops the search.
        virtual bool edgeCallback(zvaiPackedKey edgeKey, const zvaiAgentTraversalInfo& agentInfo) = 0;
        virtual bool faceCallback(zvaiPackedKey faceKey, const zvaiAgentTraversalInfo& agentInfo) = 0;
    };

    /// A path over the loaded nav-mesh sections from the start to the nearest reachable goal: the
    /// straight line when it is clear, else A* over the crossed edges, then string pulling or
    /// smoothing into pathOut. visitedEdges must be empty on entry.
    static void findPath(const zvaiStreamingCollection& collection, const FindPathInput& input, FindPathOutput& output);
    /// findPath over one bare mesh, through a temporary instance and collection.
    static void findPathInCollection(zvaiNavMesh& navMesh, const FindPathInput& input, FindPathOutput& output);
    /// Whether the straight line from the start reaches the goal of that index; with an output, its
    /// status, the edges crossed and (on success) the line's length.
    static bool checkDirectPath(const zvaiStreamingCollection& collection, const FindPathInput& input, int goalIndex,
                                FindPathOutput* output);
    /// The straight line to the goal across the output's visited edges as the result; a smoothed path the
    /// heap refused a point leaves the result invalid, without edges or points. edgeEnds, when it holds the
    /// line-of-sight walk's two ends of every visited edge, spares the path reading the edges again.
    static void writeDirectPathOutput(const zvaiStreamingCollection& collection, const FindPathInput& input,
                                      int goalIndex, FindPathOutput& output,
                                      const zvArrayBase<zvVector4f>* edgeEnds = ZV_NULL);

    /// A* over the collection's graphs from the start nodes (with their initial costs) to the nearest
    /// goal node; clusterCollection (or null) holds cluster graphs for the heuristic. The route keeps
    /// its start and goal nodes.
    static void findGraphPath(const zvaiStreamingCollection& collection, const FindGraphPathInput& input,
                              FindGraphPathOutput& output, const zvaiStreamingCollection* clusterCollection);
    /// findGraphPath over one graph (and its cluster graph or null), through temporary instances.
    static void findGraphPathInGraph(zvaiDirectedGraphExplicitCost& graph, const FindGraphPathInput& input,
                                     FindGraphPathOutput& output, zvaiDirectedGraphExplicitCost* clusterGraph);

    /// A cost-ordered flood from the start face telling the callback of each face (or edge) reached.
    static void findNearestFaces(const zvaiStreamingCollection& collection, const NearestFeatureInput& input,
                                 NearestFeatureCallback& callback, zvaiAstarOutputParameters* outputParameters);
    static void findNearestEdges(const zvaiStreamingCollection& collection, const NearestFeatureInput& input,
                                 NearestFeatureCallback& callback, zvaiAstarOutputParameters* outputParameters);

private:
    static void findNearestFeatures(const zvaiStreamingCollection& collection, const NearestFeatureInput& input,
                                    NearestFeatureCallback& callback, zvaiAstarOutputParameters* outputParameters,
                                    NearestFeatureType type);
};
