#pragma once

// Face clustering: groups the faces of one nav mesh into clusters of about a
// wanted size (a k-medoids variant run per connected region, over bounded
// graph distances between faces), writes each face's cluster index and
// builds the mesh's cluster graph, whose edges are weighed by nav-mesh paths
// between the clusters' representatives. The hierarchical heuristics read
// both. A preprocessing step: it runs on the calling thread and writes the
// mesh and the graph without locks.

#include <Ai/Pathfinding/Utilities/Hierarchy/zvaiNavMeshFaceGraph.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

class zvaiDirectedGraphExplicitCost;
class zvPseudoRandomGenerator;
struct zvaiSearchMemoryStorage;

class zvaiHierarchyUtils
{
public:
    struct ClusterSettings
    {
        ZV_DECLARE_CLASS_ALLOCATOR(ClusterSettings)

        /// Target face count of a cluster, >= 1.
        zvInt32 m_desiredFacesPerCluster = 20;
        /// Parameters of the path searches that weigh the cluster-graph edges.
        zvaiNavMeshPathSearchParameters m_searchParameters;
        zvaiAgentTraversalInfo m_agentInfo;
    };

    /// A representative face and its group; arrays of them are sorted by representative.
    struct RepGroupPair
    {
        zvInt32 m_rep;
        zvInt32 m_group;
    };
    static_assert(sizeof(RepGroupPair) == 8);

    /// A square table of distances that stores only the entries written, each row sorted by column.
    class SemiSparse2dArraySorted
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(SemiSparse2dArraySorted)

        struct Cost
        {
            /// Column: a face index.
            zvInt32 m_t;
            zvReal m_cost;
        };

        SemiSparse2dArraySorted() = default;
        ~SemiSparse2dArraySorted() { clear(); }
        SemiSparse2dArraySorted(const SemiSparse2dArraySorted&) = delete;
        SemiSparse2dArraySorted& operator=(const SemiSparse2dArraySorted&) = delete;

        /// n empty rows; absent entries read defaultValue.
        void init(int n, zvReal defaultValue);
        zvReal get(int row, int column) const;
        /// Overwrites the entry, or inserts it where the row stays sorted.
        void set(int row, int column, zvReal cost);
        /// The entry's index, or -1 with the insertion position in insertAtOut. The row must not be empty.
        int findColumn(int row, int column, int& insertAtOut) const;
        /// The group of the cheapest recorded representative below the default (ties: the smaller
        /// face index), and its cost; -1 and the default when the row records none.
        int findClosest(int row, const zvArray<RepGroupPair>& pairs, zvReal& costOut) const;
        void clear();

        int getNumColumns() const { return m_numColumns; }
        zvReal getDefaultValue() const { return m_defaultValue; }
        const zvArray<Cost>& getRow(int row) const { return m_costs[row]; }

        zvReal m_defaultValue = 0.0f;
        zvArray<zvArray<Cost>> m_costs;
        zvInt32 m_numColumns = 0;
    };

    /// The g costs of a search from one face, kept in that face's row of the table.
    struct CostAdaptor
    {
        zvReal getCost(zvaiPackedKey key) const;
        void setCost(zvaiPackedKey key, zvReal cost) const;

        SemiSparse2dArraySorted* m_table;
        zvInt32 m_row;
    };

    /// Accumulated ticks and calls of the stages of one region's clustering.
    struct KMeansTimers
    {
        void clear() { *this = KMeansTimers(); }

        zvMonitorStream::MultiTimerCommand m_nearestNeighbors = {};
        zvMonitorStream::MultiTimerCommand m_initSeeding = {};
        zvMonitorStream::MultiTimerCommand m_kMeans = {};
        zvMonitorStream::MultiTimerCommand m_closestRep = {};
        zvMonitorStream::MultiTimerCommand m_updateRep = {};
    };

    /// Buffers of one bounded face search: 128 open entries and 128 nodes.
    static constexpr int NEIGHBOR_OPEN_SET_BYTES = 1024;
    static constexpr int NEIGHBOR_SEARCH_STATE_BYTES = 2816;
    static constexpr int NEIGHBOR_SEARCH_MAX_NODES = 128;

    /// Distances are capped here: a row's absent entries and the assignment's straight-line bound.
    static constexpr zvReal FAR_DISTANCE = 1000000.0f;
    /// clusterIndex and the cluster-pair keys hold 16 bits per cluster.
    static constexpr int MAX_CLUSTERS = 32767;
    static constexpr zvUint32 CLUSTER_SEED = 413;

    /// Clusters the mesh, writes every face's clusterIndex and fills the graph's positions, nodes and
    /// edges (its data, stridings and streaming sets are kept). Default settings when none are given.
    /// A cluster size below 1, more than 32767 clusters or a failed region labelling are reported
    /// and refused (ZV_FAILURE) with mesh and graph untouched.
    static zvResult clusterNavMesh(zvaiNavMesh& mesh, zvaiDirectedGraphExplicitCost& graph,
                                   const ClusterSettings* settings = ZV_NULL);

    /// The clustering proper over the face graph's one section, about numClusters clusters in all
    /// (at least one per region). Refuses like clusterNavMesh, outputs then empty.
    static zvResult generateClusters(const zvaiNavMeshFaceGraph& graph, int numClusters, zvArray<int>& faceToClusterOut,
                                     zvArray<int>& representativesOut, zvUint32 seed);

    /// The cluster graph: a node per cluster at its position, one edge each way between clusters that
    /// share a traversable mesh edge, both weighed by the path between their representatives.
    static zvResult generateGraph(const zvaiNavMeshFaceGraph& graph, zvaiDirectedGraphExplicitCost& graphOut,
                                  const zvArray<int>& faceToCluster, const zvArray<int>& representatives,
                                  const zvArray<zvVector4f>& clusterPositions,
                                  const zvaiNavMeshPathSearchParameters& searchParameters,
                                  const zvaiAgentTraversalInfo& agentInfo);

    /// Length of the nav-mesh path from a's centroid to b's (as far as the search got); 3.40282e38
    /// when b cannot be reached.
    static zvReal calcClusterEdgeCost(zvaiSearchMemoryStorage& memory, int a, const zvaiNavMeshFaceGraph& graph, int b,
                                      const zvaiNavMeshPathSearchParameters& searchParameters,
                                      const zvaiAgentTraversalInfo& agentInfo);

    /// For every face of the region, a bounded uniform-cost search over the face graph records the
    /// costs of the faces it reaches in the face's row.
    static void nearestNeighbors(const zvaiNavMeshFaceGraph& graph, const zvArray<int>& regionFaces,
                                 SemiSparse2dArraySorted& table);

    /// k distinct faces of the region, as the shuffle orders them.
    static void initSeeding(const zvArray<int>& nodesForRegion, int k, zvPseudoRandomGenerator& random,
                            zvArray<int>& groupRepsOut);
    /// The group of the face's nearest representative: by table distance, else by centroid distance.
    static int closestRep(const zvaiNavMeshFaceGraph& graph, const SemiSparse2dArraySorted& table,
                          const zvArray<RepGroupPair>& pairs, const zvArray<int>& groupReps, int face);
    /// Moves each representative to its member nearest the members' mean centroid; true when any moved.
    static bool updateRep(const zvaiNavMeshFaceGraph& graph, const zvArray<int>& nodesForRegion,
                          const zvArray<int>& groups, zvArray<int>& groupReps);
    static void countFacesPerRegion(const zvArray<int>& regions, int numRegions, zvArray<int>& countsOut);
    static void shuffleFaces(zvArray<int>& faces, zvPseudoRandomGenerator& random);

    /// The number of clusters generateClusters makes of regions with these face counts (in region
    /// order), asking for numClusters.
    static int countClusters(const zvArray<int>& facesPerRegion, int numFaces, int numClusters);
};
