#pragma once

// Prepares meshes generated in pieces for streaming: which sections lie close
// enough to need connections, and, for one such pair, which boundary edges
// meet, recorded in the two meshes' streaming sets (and the matching
// cluster-node pairs in their graphs' sets).

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiNavMeshEdgeMatchingParameters.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingSet.h>
#include <Common/Base/Algorithm/Collide/1AxisSweep/zv1AxisSweep.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>

class zvaiNavMeshGenerationSettings;

class zvaiNavMesh;
class zvaiNavMeshInstance;
class zvaiNavMeshQueryMediator;
class zvaiDirectedGraphExplicitCost;

class zvaiStreamingUtils
{
public:
    struct SectionAabbInfo
    {
        SectionAabbInfo();
        void setFromMesh(const zvaiNavMesh& mesh, zvUint32 mask);

        zvAabb m_aabb;
        /// Sections depend on each other only when their masks share a bit.
        zvUint32 m_mask;
    };

    struct IndexPair
    {
        zvInt32 m_indexA;
        zvInt32 m_indexB;
    };

    struct FindEdgeOverlapsInput
    {
        FindEdgeOverlapsInput();

        zvaiNavMesh* m_meshA;
        zvaiNavMesh* m_meshB;
        /// Both must be set (not 0xFFFFFFFF) and differ.
        zvUint32 m_uidA;
        zvUint32 m_uidB;
        /// One over each mesh, in the mesh's own space.
        const zvaiNavMeshQueryMediator* m_mediatorA;
        const zvaiNavMeshQueryMediator* m_mediatorB;
        /// Optional: with both, the cluster-node pairs are recorded too.
        zvaiDirectedGraphExplicitCost* m_clusterGraphA;
        zvaiDirectedGraphExplicitCost* m_clusterGraphB;
        /// How far apart the ends of two meeting edges may lie, metres.
        zvReal m_edgeMatchTolerance;
        /// Must be set to a unit vector.
        zvVector4f m_up;
        zvaiNavMeshEdgeMatchingParameters m_edgeMatchingParams;
        /// Optional; without it m_edgeMatchingParams applies to every pair.
        const zvaiNavMeshGenerationSettings* m_generationSettings;
        zvTransformf m_transformA;
        zvTransformf m_transformB;
    };

    struct FaceEdgeKeys
    {
        zvaiPackedKey m_faceKey;
        zvaiPackedKey m_edgeKey;
    };

    /// Appends {i, j} for every two sections whose boxes, grown by tolerance, overlap and whose
    /// masks share a bit.
    static void findDependencies(const zvArray<SectionAabbInfo>& sections, zvArray<IndexPair>& pairsOut,
                                 zvReal tolerance);
    /// Rebuilds the mesh connections (and the graph connections) between the two meshes. Refused any room on
    /// the way, it says so and leaves none.
    static void setupStreaming(const FindEdgeOverlapsInput& input);
    static void findEdgeOverlaps(const FindEdgeOverlapsInput& input, zvaiStreamingSet& meshSetA,
                                 zvaiStreamingSet& meshSetB, zvaiStreamingSet* graphSetA, zvaiStreamingSet* graphSetB);
    /// Boxes (grown by tolerance) of the instance's edges without an opposite in the search box; false, with
    /// none appended, when the heap refused their room.
    static bool collectBoundaryEdgeAabbs(const zvaiNavMeshInstance& instance, const zvaiNavMeshQueryMediator& mediator,
                                         const zvAabb& searchBox, zvArray<zv1AxisSweep::AabbInt>& boxesOut,
                                         zvArray<FaceEdgeKeys>& faceEdgesOut, const zvVector4f& tolerance);
    /// Records the connection on both sides; false, with neither side changed, when the heap refused its room.
    static bool addConnection(const zvaiNavMesh& meshA, int faceA, int edgeA,
                              const zvaiDirectedGraphExplicitCost* graphA, zvaiStreamingSet& meshSetA,
                              zvaiStreamingSet* graphSetA, const zvaiNavMesh& meshB, int faceB, int edgeB,
                              const zvaiDirectedGraphExplicitCost* graphB, zvaiStreamingSet& meshSetB,
                              zvaiStreamingSet* graphSetB);
};
