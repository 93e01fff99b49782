// Memory-tracker layouts of the path-finding library, all in one scope, in
// link order. Plain types are TYPE_BASIC, classes list their pointer-bearing
// members only. Sizes, alignments and offsets come from the compiler.

#include <Ai/Pathfinding/Astar/CostModifier/zvaiDefaultAstarCostModifier.h>
#include <Ai/Pathfinding/Astar/EdgeFilter/zvaiDefaultAstarEdgeFilter.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeNavMeshQueryMediator.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiCuttingGeometryInfo.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationSnapshot.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphVisitor.h>
#include <Ai/Pathfinding/Astar/OpenSet/zvaiHeapOpenSet.h>
#include <Ai/Pathfinding/Astar/zvaiSearchParameters.h>
#include <Ai/Pathfinding/Astar/SearchState/zvaiHashSearchState.h>
#include <Ai/Pathfinding/Astar/zvaiAstarOutputParameters.h>
#include <Ai/Pathfinding/Character/zvaiEdgePath.h>
#include <Ai/Pathfinding/Character/zvaiEdgePathSteeringUtil.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceSolver.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceSolverUtils.h>
#include <Ai/Pathfinding/Multithreaded/Task/LocalSteering/zvaiLocalSteeringOutput.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Ai/Pathfinding/Character/Utilities/zvaiCharacterUtil.h>
#include <Ai/Pathfinding/Character/zvaiPath.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryMediator.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeMediator.h>
#include <Ai/Pathfinding/Common/zvaiCarver.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiCutPieceBoxes.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutterHelper.h>
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiOverlapManager.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiSilhouetteGenerator.h>
#include <Ai/Pathfinding/Dynamic/PhysicsBridge/zvaiPhysicsBridgeBase.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiConvex2dUtils.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiPointCloudSilhouetteGenerator.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiConvexSilhouetteSet.h>
#include <Ai/Pathfinding/Astar/EdgeFilter/zvaiAstarEdgeFilter.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/Graph/zvaiGraphBuilder.h>
#include <Ai/Pathfinding/Graph/zvaiGraphUtils.h>
#include <Ai/Pathfinding/Astar/Search/NavMeshSearch/zvaiNavMeshSectionGraph.h>
#include <Ai/Pathfinding/Multithreaded/Task/zvaiDefaultTask.h>
#include <Ai/Pathfinding/NavMesh/Smoothing/zvaiNavMeshPathSmoothingUtil.h>
#include <Ai/Pathfinding/NavMesh/Smoothing/zvaiStringPulling.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingUtils.h>
#include <Ai/Pathfinding/NavMesh/UserEdge/zvaiUserEdgeUtils.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshSearchValidationUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTraversalUtils.h>
#include <Ai/Pathfinding/Utilities/LineOfSight/zvaiVolumeLineOfSightUtil.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolume.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Ai/Pathfinding/Utilities/zvaiVolumePathfindingUtil.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeUtils.h>
#include <Ai/Pathfinding/Utilities/Hierarchy/zvaiHierarchyUtils.h>
#include <Ai/Pathfinding/Utilities/LineOfSight/zvaiLineOfSightUtil.h>
#include <Ai/Pathfinding/Utilities/OverlappingTriangles/zvaiOverlappingTriangles.h>
#include <Ai/Pathfinding/Utilities/Serialize/ValidateRange/zvaiValidateRange.h>
#include <Common/Base/Reflection/Registration/zvTrackerLayoutChecks.h>
#include <Ai/Pathfinding/World/zvaiWorldPathSearchTasks.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringFilter.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiSpatialQueryHitFilter.h>
#include <Ai/Pathfinding/Common/zvaiMaterialPainter.h>
#include <Ai/Pathfinding/Common/zvaiVolume.h>
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiNavMeshSilhouetteSelector.h>
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiSilhouettePriorityController.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Ai/Pathfinding/Astar/Search/DirectedGraphSearch/zvaiDirectedGraphSearch.h>
#include <Ai/Pathfinding/Character/LocalSteering/Sampling/zvaiVelocityCandidateGenerator.h>
#include <Ai/Pathfinding/Character/LocalSteering/Sampling/zvaiVelocityCandidateScores.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>
#include <Ai/Pathfinding/NavVolume/zvaiAabbTreeNavVolumeMediator.h>
#include <Ai/Pathfinding/NavVolume/zvaiDynamicNavVolumeMediator.h>
#include <Ai/Pathfinding/Common/zvaiPlaneVolume.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/Multithreaded/Task/Dynamic/zvaiNavMeshCutFaceTask.h>
#include <Ai/Pathfinding/Character/Behavior/zvaiBehavior.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiObstacleCollector.h>
#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>
#include <Ai/Pathfinding/Multithreaded/Task/LocalSteering/zvaiAvoidanceSolverTask.h>
#include <Ai/Pathfinding/Multithreaded/Task/LocalSteering/zvaiBehaviorCalcVelocitiesTask.h>
#include <Ai/Pathfinding/Multithreaded/Task/zvaiNavMeshAStarTask.h>
#include <Ai/Pathfinding/Multithreaded/Task/zvaiNavVolumeAStarTask.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshEdgePairInfo.h>
#include <Ai/Pathfinding/Astar/Search/NavVolumeSearch/zvaiNavVolumeCellPairInfo.h>
#include <Ai/Pathfinding/Astar/Search/NavMeshSearch/zvaiNavMeshSearch.h>
#include <Ai/Pathfinding/Astar/Search/NavVolumeSearch/zvaiNavVolumeSearch.h>
#include <Ai/Pathfinding/Astar/Search/NavVolumeSearch/zvaiNavVolumeGraph.h>
#include <Ai/Pathfinding/Astar/Search/DirectedGraphSearch/zvaiDirectedGraphEuclideanSearch.h>
#include <Ai/Pathfinding/Astar/Heuristic/zvaiHierarchicalGraphHeuristic.h>
#include <Ai/Pathfinding/Astar/Heuristic/zvaiHierarchicalNavMeshHeuristic.h>
#include <Ai/Pathfinding/Multithreaded/Task/Generation/zvaiNavMeshGenerationTask.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingManager.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/SilhouetteGenerator/PhysicsBodyBase/zvaiPhysicsBodySilhouetteGeneratorBase.h>
#include <Ai/Pathfinding/Utilities/Serialize/Generation/zvaiNavMeshGenerationSnapshot.h>
#include <Ai/Pathfinding/Utilities/Serialize/Generation/zvaiNavVolumeGenerationSnapshot.h>
#include <Ai/Pathfinding/World/zvaiWorldCharacterStep.h>

#include <cstddef>
#include <type_traits>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// The member tables of classes whose members are private; the classes name it a friend.
struct zvAiPathfindingTrackerLayouts
{
    // The heap storage is the one pointer followed here; its IndexCostPair elements have a plain
    // row, so the walk ends there. No length is handed over with a table, so END_OF_MEMBERS has to
    // stay the last entry. As static constexpr members these tables are implicitly inline and need
    // no definition outside the struct.
    static constexpr zvMemoryTracker::Member s_heapOpenSetMembers[] = {
        ZV_TRACKED(zvaiHeapOpenSet, m_heap, zvaiHeapOpenSet::IndexCostPair*), zvReflect::END_OF_MEMBERS};
    // The bucket heads may be the owner's (the nav-mesh search holds them in place), bound after the nodes.
    ZV_LAYOUT_ENDS_WITH(zvaiHashSearchState, m_bucketMask);
    // The node, chain and head arrays are separate blocks, so each has an entry. m_hashFirst and
    // m_ownHeads are both listed because the heads in use may be the owner's, in which case the
    // two pointers differ. The mask named in the check above is no pointer and has no entry.
    static constexpr zvMemoryTracker::Member s_hashSearchStateMembers[] = {
        ZV_TRACKED(zvaiHashSearchState, m_nodes, zvaiSearchStateNode*),
        ZV_TRACKED(zvaiHashSearchState, m_hashNext, zvInt16*),
        ZV_TRACKED(zvaiHashSearchState, m_hashFirst, zvInt16*),
        ZV_TRACKED(zvaiHashSearchState, m_currentNodeState, zvaiSearchStateNode*),
        ZV_TRACKED(zvaiHashSearchState, m_parentNodeState, zvaiSearchStateNode*),
        ZV_TRACKED(zvaiHashSearchState, m_ownHeads, zvInt16*),
        zvReflect::END_OF_MEMBERS};

    // Names the edge cache as the visitor's last member. The table below is written by hand, so a
    // pointer added to the class later would go unnoticed there; whoever adds a member behind this
    // one has to revisit both the table and this line.
    ZV_LAYOUT_ENDS_WITH(zvaiDirectedGraphVisitor, m_edgeCache);
    // The visitor reaches graphs, streaming info, filter, cost modifier and search state through
    // raw pointers, and the edge cache is the one container it holds in place. The array type is
    // spelled with its allocator, since both are part of the member's type.
    static constexpr zvMemoryTracker::Member s_directedGraphVisitorMembers[] = {
        ZV_TRACKED(zvaiDirectedGraphVisitor, m_streamingInfo, const zvaiStreamingInfoArray*),
        ZV_TRACKED(zvaiDirectedGraphVisitor, m_incomingGraph, const zvaiDirectedGraphInstance*),
        ZV_TRACKED(zvaiDirectedGraphVisitor, m_outgoingGraph, const zvaiDirectedGraphInstance*),
        ZV_TRACKED(zvaiDirectedGraphVisitor, m_generalGraph, const zvaiDirectedGraphInstance*),
        ZV_TRACKED(zvaiDirectedGraphVisitor, m_costModifier, const zvaiAstarCostModifier*),
        ZV_TRACKED(zvaiDirectedGraphVisitor, m_edgeFilter, const zvaiAstarEdgeFilter*),
        ZV_TRACKED(zvaiDirectedGraphVisitor, m_searchState, zvaiHashSearchState*),
        ZV_TRACKED(zvaiDirectedGraphVisitor, m_goalNodes, const zvUint32*),
        ZV_TRACKED(zvaiDirectedGraphVisitor, m_finalCosts, const zvReal*),
        ZV_TRACKED(zvaiDirectedGraphVisitor, m_edgeCache,
                   zvArray<zvaiDirectedGraphExplicitCost::Edge, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    // The searches embed their distance heuristics, which have no layout of their own: a heuristic's graph
    // pointer is tracked as a member of the search that holds it.
    ZV_LAYOUT_ENDS_WITH(zvaiDirectedGraphEuclideanSearch, m_memory);
    // Guards the entry for m_heuristic.m_graph below. The heuristic has no row, so a pointer added
    // to it would have to be listed in the table of the search that embeds it.
    ZV_LAYOUT_ENDS_WITH(zvaiGraphDistanceHeuristic, m_goalPosition);
    // State, open set and memory info lie inside the search, and their own rows say which pointers
    // they contain. The nested entry for the heuristic's graph counts its offset from the start of
    // the search: if the heuristic lay at 96 and its graph pointer 8 bytes into it, the entry
    // would hold 104.
    static constexpr zvMemoryTracker::Member s_directedGraphEuclideanSearchMembers[] = {
        ZV_TRACKED(zvaiDirectedGraphEuclideanSearch, m_graph, zvaiDirectedGraphVisitor*),
        ZV_TRACKED(zvaiDirectedGraphEuclideanSearch, m_state, zvaiHashSearchState),
        ZV_TRACKED(zvaiDirectedGraphEuclideanSearch, m_openSet, zvaiHeapOpenSet),
        ZV_TRACKED(zvaiDirectedGraphEuclideanSearch, m_heuristic.m_graph, zvaiDirectedGraphVisitor*),
        ZV_TRACKED(zvaiDirectedGraphEuclideanSearch, m_memory, zvaiSearchMemoryInfo),
        zvReflect::END_OF_MEMBERS};
    // The class ends with m_singleGoal, which has no entry in the table. Anything placed behind it
    // has to be judged anew: a pointer needs an entry, a plain value doesn't.
    ZV_LAYOUT_ENDS_WITH(zvaiHierarchicalGraphHeuristic, m_singleGoal);
    // The coarse search is a complete Euclidean search held by value, so its state, open set and
    // memory info are reached through that search's row. The graphs are only pointed to, and the
    // goal keys are a raw pointer to words.
    static constexpr zvMemoryTracker::Member s_hierarchicalGraphHeuristicMembers[] = {
        ZV_TRACKED(zvaiHierarchicalGraphHeuristic, m_originalGraph, zvaiDirectedGraphVisitor*),
        ZV_TRACKED(zvaiHierarchicalGraphHeuristic, m_clusterGraph, zvaiDirectedGraphVisitor*),
        ZV_TRACKED(zvaiHierarchicalGraphHeuristic, m_coarseSearch, zvaiDirectedGraphEuclideanSearch),
        ZV_TRACKED(zvaiHierarchicalGraphHeuristic, m_goalNodeKeys, const zvUint32*), zvReflect::END_OF_MEMBERS};
    // m_stateFullAtStart closes the search and is not tracked. The check keeps the end of the
    // class and the table below in step.
    ZV_LAYOUT_ENDS_WITH(zvaiDirectedGraphSearch, m_stateFullAtStart);
    // The layouts nest here: the search holds the hierarchical heuristic, which holds a coarse
    // search of its own. One such search therefore contains two hash states, two open sets and two
    // memory infos, and the tracker finds the inner ones by following the rows. The cluster graph
    // is a visitor held by value, while the heuristic has just a pointer to one.
    static constexpr zvMemoryTracker::Member s_directedGraphSearchMembers[] = {
        ZV_TRACKED(zvaiDirectedGraphSearch, m_graph, zvaiDirectedGraphVisitor*),
        ZV_TRACKED(zvaiDirectedGraphSearch, m_state, zvaiHashSearchState),
        ZV_TRACKED(zvaiDirectedGraphSearch, m_openSet, zvaiHeapOpenSet),
        ZV_TRACKED(zvaiDirectedGraphSearch, m_heuristic, zvaiHierarchicalGraphHeuristic),
        ZV_TRACKED(zvaiDirectedGraphSearch, m_clusterGraph, zvaiDirectedGraphVisitor),
        ZV_TRACKED(zvaiDirectedGraphSearch, m_memory, zvaiSearchMemoryInfo),
        zvReflect::END_OF_MEMBERS};
    // Behind the memory info: the bucket heads, plain words, and the heap-position table, a pointer to
    // the caller's scratch that the search neither owns nor frees: nothing there is tracked.
    ZV_LAYOUT_ENDS_WITH(zvaiNavMeshSearch, m_nodePositions);
    // Built like the directed graph search, with a section graph in place of a visitor and the
    // nav-mesh heuristic in place of the graph one. Member names are used to form the offsets, so
    // they follow the class exactly, including m_openset without a capital. The heuristic's table
    // stands in the unnamed namespace further down.
    static constexpr zvMemoryTracker::Member s_navMeshSearchMembers[] = {
        ZV_TRACKED(zvaiNavMeshSearch, m_graph, zvaiNavMeshSectionGraph*),
        ZV_TRACKED(zvaiNavMeshSearch, m_state, zvaiHashSearchState),
        ZV_TRACKED(zvaiNavMeshSearch, m_openset, zvaiHeapOpenSet),
        ZV_TRACKED(zvaiNavMeshSearch, m_heuristic, zvaiHierarchicalNavMeshHeuristic),
        ZV_TRACKED(zvaiNavMeshSearch, m_spuClusterGraph, zvaiDirectedGraphVisitor),
        ZV_TRACKED(zvaiNavMeshSearch, m_memory, zvaiSearchMemoryInfo),
        zvReflect::END_OF_MEMBERS};
    // The memory info is the last member and is tracked as well, so the table below reaches to the
    // very end of the class.
    ZV_LAYOUT_ENDS_WITH(zvaiNavVolumeSearch, m_memory);
    // The multi-goal heuristic has no row either, and its graph pointer is listed by the volume
    // search. This check watches its end, m_goals, for members that the search's table would have
    // to take up.
    ZV_LAYOUT_ENDS_WITH(zvaiGraphMultiDistanceHeuristic, m_goals);
    // The volume search has no cluster graph and no hierarchical heuristic, so there is no nested
    // coarse search to follow. The heuristic's graph pointer is to a const graph while the
    // search's own pointer isn't, and each entry spells the type as the member has it.
    static constexpr zvMemoryTracker::Member s_navVolumeSearchMembers[] = {
        ZV_TRACKED(zvaiNavVolumeSearch, m_graph, zvaiNavVolumeGraph*),
        ZV_TRACKED(zvaiNavVolumeSearch, m_state, zvaiHashSearchState),
        ZV_TRACKED(zvaiNavVolumeSearch, m_openset, zvaiHeapOpenSet),
        ZV_TRACKED(zvaiNavVolumeSearch, m_heuristic.m_graph, const zvaiNavVolumeGraph*),
        ZV_TRACKED(zvaiNavVolumeSearch, m_memory, zvaiSearchMemoryInfo),
        zvReflect::END_OF_MEMBERS};

    // The deferred volume requests are the last member of the world and the last entry of the
    // table. A member added behind them must be entered below if it holds or points to memory.
    ZV_LAYOUT_ENDS_WITH(zvaiWorld, m_deferredNavVolumePathRequests);
    // The world mixes three kinds of entry: pointers to single objects such as the cutter and the
    // overlap manager, arrays of pointers such as the listeners and generators, and arrays of
    // request records held by value. Pending and deferred requests are separate arrays and need
    // separate entries. The two default inputs are embedded objects, whose rows lead to their goal
    // arrays and search buffers.
    static constexpr zvMemoryTracker::Member s_worldMembers[] = {
        ZV_TRACKED(zvaiWorld, m_streamingCollection, zvaiStreamingCollection*),
        ZV_TRACKED(zvaiWorld, m_cutter, zvaiNavMeshCutter*),
        ZV_TRACKED(zvaiWorld, m_dynamicNavMeshMediator, zvaiDynamicNavMeshQueryMediator*),
        ZV_TRACKED(zvaiWorld, m_dynamicNavVolumeMediator, zvaiDynamicNavVolumeMediator*),
        ZV_TRACKED(zvaiWorld, m_overlapManager, zvaiOverlapManager*),
        ZV_TRACKED(zvaiWorld, m_listeners, zvArray<zvaiWorld::Listener*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiWorld, m_silhouetteGenerators, zvArray<zvaiSilhouetteGenerator*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiWorld, m_obstacleGenerators, zvArray<zvaiObstacleGenerator*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiWorld, m_avoidancePairProps, zvaiAvoidancePairProperties*),
        ZV_TRACKED(zvaiWorld, m_navMeshPathRequests, zvArray<zvaiNavMeshPathRequestInfo, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiWorld, m_navVolumePathRequests, zvArray<zvaiNavVolumePathRequestInfo, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiWorld, m_defaultPathfindingInput, zvaiPathfindingUtil::FindPathInput),
        ZV_TRACKED(zvaiWorld, m_defaultVolumePathfindingInput, zvaiVolumePathfindingUtil::FindPathInput),
        ZV_TRACKED(zvaiWorld, m_deferredNavMeshPathRequests,
                   zvArray<zvaiNavMeshPathRequestInfo, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiWorld, m_deferredNavVolumePathRequests,
                   zvArray<zvaiNavVolumePathRequestInfo, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    // The path edges are a local array on the calling thread's stack, a type the tracker has no layout for; the
    // section accessor and the point buffer have none either and are followed untyped.
    ZV_LAYOUT_ENDS_WITH(zvaiStringPulling, m_startFaceKey);
    // Of the three members, the funnel alone has a layout to descend into: its row leads on to the
    // vertex array. The void pointers stop the typed walk, although the members behind them are
    // still reached as pointers.
    static constexpr zvMemoryTracker::Member s_stringPullingMembers[] = {
        ZV_TRACKED(zvaiStringPulling, m_accessor, void*),
        ZV_TRACKED(zvaiStringPulling, m_funnel, zvaiStringPulling::Funnel),
        ZV_TRACKED(zvaiStringPulling, m_buffer, void*), zvReflect::END_OF_MEMBERS};
};

namespace
{
    // The aliases shorten the tables and rows. Mesh, Instance and Set stand only where a class is
    // named to the compiler; in the member types and in the name strings the full class name is
    // written out, because the tracker finds a member's layout by the spelled type name.
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    typedef zvMemoryTracker::Member Member;
    typedef zvaiNavMesh Mesh;
    typedef zvaiNavMeshInstance Instance;
    typedef zvaiStreamingSet Set;

    // One named array serves as the scope of every row below. It has static storage and constant
    // contents, so its address may be used in the constexpr rows.
    const char s_scope[] = "zvaiPathfinding";

    // Tables stand in this namespace when the class's members can be named from outside; a class
    // with private members needs the befriended struct above, or its offsets wouldn't compile. The
    // three connection types have plain rows, so the walk ends at these arrays. Meshes, volumes
    // and explicit-cost graphs each hold an array of such sets.
    constexpr Member s_setMembers[] = {
        ZV_TRACKED(Set, m_meshConnections, zvArray<zvaiStreamingSet::NavMeshConnection, zvContainerHeapAllocator>),
        ZV_TRACKED(Set, m_graphConnections, zvArray<zvaiStreamingSet::GraphConnection, zvContainerHeapAllocator>),
        ZV_TRACKED(Set, m_volumeConnections, zvArray<zvaiStreamingSet::VolumeConnection, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    // The mesh's row names zvReferencedObject as its base, so just the mesh's own members are
    // listed. Faces and edges are plain elements, while each streaming set holds arrays again and
    // is followed through its own row. Face and edge data are flat arrays of integers.
    constexpr Member s_meshMembers[] = {
        ZV_TRACKED(Mesh, m_faces, zvArray<zvaiNavMesh::Face, zvContainerHeapAllocator>),
        ZV_TRACKED(Mesh, m_edges, zvArray<zvaiNavMesh::Edge, zvContainerHeapAllocator>),
        ZV_TRACKED(Mesh, m_vertices, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(Mesh, m_streamingSets, zvArray<zvaiStreamingSet, zvContainerHeapAllocator>),
        ZV_TRACKED(Mesh, m_faceData, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Mesh, m_edgeData, zvArray<zvInt32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    // Two groups of members have to be told apart. The original faces, edges, vertices and data
    // are raw const pointers next to the pointer to the mesh itself, while the maps and the
    // instanced, owned and cached data are arrays held by the instance. Element types differ in
    // width, such as zvUint8 for flags, zvUint16 for cutting info and zvHalf for clearances, so
    // each entry must spell its member's exact type.
    constexpr Member s_instanceMembers[] = {
        ZV_TRACKED(Instance, m_originalFaces, const zvaiNavMesh::Face*),
        ZV_TRACKED(Instance, m_originalEdges, const zvaiNavMesh::Edge*),
        ZV_TRACKED(Instance, m_originalVertices, const zvVector4f*),
        ZV_TRACKED(Instance, m_originalFaceData, const zvInt32*),
        ZV_TRACKED(Instance, m_originalEdgeData, const zvInt32*),
        ZV_TRACKED(Instance, m_originalMesh, zvaiNavMesh*),
        ZV_TRACKED(Instance, m_edgeMap, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_faceMap, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_instancedFaces, zvArray<zvaiNavMesh::Face, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_instancedEdges, zvArray<zvaiNavMesh::Edge, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_ownedFaces, zvArray<zvaiNavMesh::Face, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_ownedEdges, zvArray<zvaiNavMesh::Edge, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_ownedVertices, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_faceFlags, zvArray<zvUint8, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_cuttingInfo, zvArray<zvUint16, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_instancedFaceData, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_instancedEdgeData, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_ownedFaceData, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_ownedEdgeData, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_clearanceCache, zvArray<zvHalf, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_globalClearanceCache, zvArray<zvHalf, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_faceClearanceIndices, zvArray<zvInt32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    // The row names no base class, so these two pointers are all that is followed for this
    // mediator: the tree it searches and the mesh the tree belongs to.
    constexpr Member s_staticTreeMediatorMembers[] = {
        ZV_TRACKED(zvaiStaticTreeNavMeshQueryMediator, m_tree, zvcdStaticAabbTree*),
        ZV_TRACKED(zvaiStaticTreeNavMeshQueryMediator, m_navMesh, zvaiNavMesh*), zvReflect::END_OF_MEMBERS};

    // Both buffers are untyped memory, so the tracker can follow the pointers but knows no layout
    // for what lies behind them. The path inputs embed this pair by value; those for meshes and
    // graphs do so twice, the second time for the hierarchy search.
    constexpr Member s_searchParametersSearchBuffersMembers[] = {
        ZV_TRACKED(zvaiSearchParameters::SearchBuffers, m_openSetBuffer, void*),
        ZV_TRACKED(zvaiSearchParameters::SearchBuffers, m_searchStateBuffer, void*), zvReflect::END_OF_MEMBERS};
    // The same two untyped buffers as in the search parameters, here in the form that the searches
    // embed as m_memory. The row of zvaiSearchMemoryStorage names this class as its base, so a
    // change to this table reaches that class too.
    constexpr Member s_searchMemoryInfoMembers[] = {ZV_TRACKED(zvaiSearchMemoryInfo, m_openSetBuffer, void*),
                                                    ZV_TRACKED(zvaiSearchMemoryInfo, m_searchStateBuffer, void*),
                                                    zvReflect::END_OF_MEMBERS};
    // An agent seen as an obstacle carries one pointer worth following, to const avoidance
    // properties. The obstacle collector keeps such agents in an array, and a steering agent
    // points to them as its nearby agents.
    constexpr Member s_avoidanceSolverObstacleAgentMembers[] = {
        ZV_TRACKED(zvaiAvoidanceSolver::ObstacleAgent, m_avoidanceProperties, const zvaiAvoidanceProperties*),
        zvReflect::END_OF_MEMBERS};
    // This record is embedded by value in the solver command and the steering agent, stored in an
    // array by the world's step context and pointed to by the velocity task. Each of those finds
    // the three pointers through this one table, so a pointer member added to the record has to be
    // entered just here.
    constexpr Member s_localSteeringInputMembers[] = {
        ZV_TRACKED(zvaiLocalSteeringInput, m_character, const zvaiCharacter*),
        ZV_TRACKED(zvaiLocalSteeringInput, m_referenceFrame, const zvaiReferenceFrame*),
        ZV_TRACKED(zvaiLocalSteeringInput, m_avoidanceProperties, const zvaiAvoidanceProperties*),
        zvReflect::END_OF_MEMBERS};
    // The enclosing utility class has a plain row, and this nested record needs its own because it
    // points to a path. The path's row then leads to the points.
    constexpr Member s_characterUtilProcessedPathMembers[] = {
        ZV_TRACKED(zvaiCharacterUtil::ProcessedPath, m_path, zvaiPath*), zvReflect::END_OF_MEMBERS};
    // The class is nested two levels deep, and its row spells the name with both enclosing
    // classes. The entry data is a raw pointer to const words with no count in the table, and the
    // world is pointed to, not held.
    constexpr Member s_characterBehaviorListenerUserEdgeEntryMembers[] = {
        ZV_TRACKED(zvaiCharacter::BehaviorListener::UserEdgeEntry, m_entryDataPtr, const zvUint32*),
        ZV_TRACKED(zvaiCharacter::BehaviorListener::UserEdgeEntry, m_world, const zvaiWorld*),
        zvReflect::END_OF_MEMBERS};
    // The construction info points to the same kind of avoidance properties as the character does,
    // also non-const, so the type spelled here matches the one in the character's table.
    constexpr Member s_characterCinfoMembers[] = {
        ZV_TRACKED(zvaiCharacter::Cinfo, m_avoidanceProperties, zvaiAvoidanceProperties*), zvReflect::END_OF_MEMBERS};
    // The inputs refer to filter, instance and transform by const pointer. A row can stand for
    // inherited members only if it names a base, and the closest-point input below names none, so
    // it lists these three again.
    constexpr Member s_navMeshQueryMediatorQueryInputBaseMembers[] = {
        ZV_TRACKED(zvaiNavMeshQueryMediator::QueryInputBase, m_hitFilter, const zvaiSpatialQueryHitFilter*),
        ZV_TRACKED(zvaiNavMeshQueryMediator::QueryInputBase, m_instance, const zvaiNavMeshInstance*),
        ZV_TRACKED(zvaiNavMeshQueryMediator::QueryInputBase, m_localToWorldTransform, const zvTransformf*),
        zvReflect::END_OF_MEMBERS};
    // The volume queries place an instance by a translation vector, where the mesh queries use a
    // full transform, hence the different third entry. Here the derived closest-point and box
    // inputs have plain rows.
    constexpr Member s_navVolumeMediatorQueryInputBaseMembers[] = {
        ZV_TRACKED(zvaiNavVolumeMediator::QueryInputBase, m_hitFilter, const zvaiSpatialQueryHitFilter*),
        ZV_TRACKED(zvaiNavVolumeMediator::QueryInputBase, m_instance, const zvaiNavVolumeInstance*),
        ZV_TRACKED(zvaiNavVolumeMediator::QueryInputBase, m_translation, const zvVector4f*), zvReflect::END_OF_MEMBERS};
    // The goal positions are the final member and at the same time the final tracked pointer, so
    // the table below covers the class up to its end.
    ZV_LAYOUT_ENDS_WITH(zvaiHierarchicalNavMeshHeuristic, m_goalPositions);
    // Matches the graph heuristic in having two graphs and an embedded coarse search, but its
    // original graph is a const section graph and its goals are given as face keys plus positions.
    // The coarse search still runs on a directed graph, so it has the same type in both
    // heuristics.
    constexpr Member s_hierarchicalNavMeshHeuristicMembers[] = {
        ZV_TRACKED(zvaiHierarchicalNavMeshHeuristic, m_originalGraph, const zvaiNavMeshSectionGraph*),
        ZV_TRACKED(zvaiHierarchicalNavMeshHeuristic, m_clusterGraph, zvaiDirectedGraphVisitor*),
        ZV_TRACKED(zvaiHierarchicalNavMeshHeuristic, m_coarseSearch, zvaiDirectedGraphEuclideanSearch),
        ZV_TRACKED(zvaiHierarchicalNavMeshHeuristic, m_goalFaceKeys, const zvaiPackedKey*),
        ZV_TRACKED(zvaiHierarchicalNavMeshHeuristic, m_goalPositions, const zvVector4f*),
        zvReflect::END_OF_MEMBERS};
    // The cutter is the member that ends this input. Checking the derived class, and not only its
    // base, catches members added to either of them.
    ZV_LAYOUT_ENDS_WITH(zvaiNavMeshQueryMediator::GetClosestPointInput, m_navMeshCutter);
    // The first three entries repeat those of QueryInputBase because the row names no base. Their
    // offsets are taken within the derived class, so they are right wherever the base part lies in
    // it. The cutter is this input's own addition.
    constexpr Member s_navMeshQueryMediatorGetClosestPointInputMembers[] = {
        ZV_TRACKED(zvaiNavMeshQueryMediator::GetClosestPointInput, m_hitFilter, const zvaiSpatialQueryHitFilter*),
        ZV_TRACKED(zvaiNavMeshQueryMediator::GetClosestPointInput, m_instance, const zvaiNavMeshInstance*),
        ZV_TRACKED(zvaiNavMeshQueryMediator::GetClosestPointInput, m_localToWorldTransform, const zvTransformf*),
        ZV_TRACKED(zvaiNavMeshQueryMediator::GetClosestPointInput, m_navMeshCutter, zvaiNavMeshCutter*),
        zvReflect::END_OF_MEMBERS};
    // The flags close the section graph and are no pointer, so they don't appear in the table.
    ZV_LAYOUT_ENDS_WITH(zvaiNavMeshSectionGraph, m_flags);
    // m_streamingInfoArray points to an array object, while m_streamingInfo points directly at
    // instance infos, so the types differ by more than a name. The cached edge pair info is held
    // by value and brings in further pointers to edges and faces through its row. The two cached
    // instances are const pointers into the streamed sections.
    constexpr Member s_navMeshSectionGraphMembers[] = {
        ZV_TRACKED(zvaiNavMeshSectionGraph, m_streamingInfoArray,
                   const zvArray<zvaiStreamingCollectionInstanceInfo, zvContainerHeapAllocator>*),
        ZV_TRACKED(zvaiNavMeshSectionGraph, m_streamingInfo, const zvaiStreamingCollectionInstanceInfo*),
        ZV_TRACKED(zvaiNavMeshSectionGraph, m_cachedEdgePairInfo, zvaiNavMeshEdgePairInfo),
        ZV_TRACKED(zvaiNavMeshSectionGraph, m_endPoints, const zvVector4f*),
        ZV_TRACKED(zvaiNavMeshSectionGraph, m_endFaceKeys, const zvaiPackedKey*),
        ZV_TRACKED(zvaiNavMeshSectionGraph, m_costModifier, const zvaiAstarCostModifier*),
        ZV_TRACKED(zvaiNavMeshSectionGraph, m_edgeFilter, const zvaiAstarEdgeFilter*),
        ZV_TRACKED(zvaiNavMeshSectionGraph, m_searchState, zvaiHashSearchState*),
        ZV_TRACKED(zvaiNavMeshSectionGraph, m_cachedIncomingNavMesh, const zvaiNavMeshInstance*),
        ZV_TRACKED(zvaiNavMeshSectionGraph, m_cachedOutgoingNavMesh, const zvaiNavMeshInstance*),
        zvReflect::END_OF_MEMBERS};
    // The cached pair info is last in the class and is tracked, as it contains pointers of its
    // own.
    ZV_LAYOUT_ENDS_WITH(zvaiNavVolumeGraph, m_cachedModifierInfo);
    // The volume graph does with a single streaming info pointer and keeps no cached instances, so
    // its table is shorter than that of the section graph. m_cachedModifierInfo is an embedded
    // object: its row leads to the current cell, the adjacent cell and the edge between them.
    constexpr Member s_navVolumeGraphMembers[] = {
        ZV_TRACKED(zvaiNavVolumeGraph, m_streamingInfo, const zvaiStreamingCollectionInstanceInfo*),
        ZV_TRACKED(zvaiNavVolumeGraph, m_costModifier, const zvaiAstarCostModifier*),
        ZV_TRACKED(zvaiNavVolumeGraph, m_edgeFilter, const zvaiAstarEdgeFilter*),
        ZV_TRACKED(zvaiNavVolumeGraph, m_endPoints, const zvVector4f*),
        ZV_TRACKED(zvaiNavVolumeGraph, m_endCellKeys, const zvaiPackedKey*),
        ZV_TRACKED(zvaiNavVolumeGraph, m_searchState, zvaiHashSearchState*),
        ZV_TRACKED(zvaiNavVolumeGraph, m_cachedModifierInfo, zvaiNavVolumeCellPairInfo),
        zvReflect::END_OF_MEMBERS};
    // m_result ends the task and has no entry. The check makes a member added behind it visible to
    // whoever maintains the table.
    ZV_LAYOUT_ENDS_WITH(zvaiNavMeshGenerationTask, m_result);
    // Settings and geometry are const pointers, so the task reads them in place. The counter and
    // the abort flag are pointers to plain integers that live outside the task, and the outputs
    // are an object embedded in it.
    constexpr Member s_navMeshGenerationTaskMembers[] = {
        ZV_TRACKED(zvaiNavMeshGenerationTask, m_sharedCounter, zvUint32*),
        ZV_TRACKED(zvaiNavMeshGenerationTask, m_settings, const zvaiNavMeshGenerationSettings*),
        ZV_TRACKED(zvaiNavMeshGenerationTask, m_geometry, const zvGeometry*),
        ZV_TRACKED(zvaiNavMeshGenerationTask, m_abortFlag, zvInt32*),
        ZV_TRACKED(zvaiNavMeshGenerationTask, m_outputs, zvaiNavMeshGenerationOutputs),
        zvReflect::END_OF_MEMBERS};
    // The cluster graph pointer is the last member, and it is tracked as the last entry below.
    ZV_LAYOUT_ENDS_WITH(zvaiNavMeshClusteringTask, m_clusterGraph);
    // Mesh and cluster graph are non-const here, whereas the settings are const. The settings are
    // themselves a tracked class, whose row leads to the search parameters and from there to the
    // cost modifier and edge filter.
    constexpr Member s_navMeshClusteringTaskMembers[] = {
        ZV_TRACKED(zvaiNavMeshClusteringTask, m_sharedCounter, zvUint32*),
        ZV_TRACKED(zvaiNavMeshClusteringTask, m_navMesh, zvaiNavMesh*),
        ZV_TRACKED(zvaiNavMeshClusteringTask, m_clusterSettings, const zvaiHierarchyUtils::ClusterSettings*),
        ZV_TRACKED(zvaiNavMeshClusteringTask, m_abortFlag, zvInt32*),
        ZV_TRACKED(zvaiNavMeshClusteringTask, m_clusterGraph, zvaiDirectedGraphExplicitCost*),
        zvReflect::END_OF_MEMBERS};
    // Equal sizes show that the set is all the class holds, so the single entry below covers it. A
    // second data member would break the build here before it could be overlooked in the table.
    static_assert(sizeof(zvaiNavMeshCutter::SavedConnectivity) == sizeof(zvSetUint32));
    // The storage is a set held by value, named by its exact type so that the tracker can look up
    // that type's layout. The cutter embeds this class as m_connectivityInfo.
    constexpr Member s_navMeshCutterSavedConnectivityMembers[] = {
        ZV_TRACKED(zvaiNavMeshCutter::SavedConnectivity, m_storage, zvSetUint32), zvReflect::END_OF_MEMBERS};
    // The piece boxes pointer ends the cutter and is tracked, so the table runs to the end of the
    // class.
    ZV_LAYOUT_ENDS_WITH(zvaiNavMeshCutter, m_pieceBoxes);
    // The mesh infos are elements with an array of their own, so the tracker goes on from this
    // array into each of them. The two lists of face keys hold plain words. Streaming collection,
    // generation settings and piece boxes are separate objects that the cutter points to.
    constexpr Member s_navMeshCutterMembers[] = {
        ZV_TRACKED(zvaiNavMeshCutter, m_meshInfos, zvArray<zvaiNavMeshCutter::MeshInfo, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiNavMeshCutter, m_connectivityInfo, zvaiNavMeshCutter::SavedConnectivity),
        ZV_TRACKED(zvaiNavMeshCutter, m_streamingCollection, zvaiStreamingCollection*),
        ZV_TRACKED(zvaiNavMeshCutter, m_forceRecutFaceKeys, zvArray<zvUint32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiNavMeshCutter, m_forceClearanceCalcFaceKeys, zvArray<zvUint32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiNavMeshCutter, m_generationSettings, const zvaiNavMeshGenerationSettings*),
        ZV_TRACKED(zvaiNavMeshCutter, m_pieceBoxes, zvaiCutPieceBoxes*),
        zvReflect::END_OF_MEMBERS};
    // The sections are class objects and not plain data, so this array is walked element by
    // element through the row of zvaiCutPieceBoxes::Section.
    constexpr Member s_cutPieceBoxesMembers[] = {
        ZV_TRACKED(zvaiCutPieceBoxes, m_sections, zvArray<zvaiCutPieceBoxes::Section, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Boxes and blocks are both arrays of vectors and so have the same type; just the member name,
    // and with it the offset, tells the two entries apart.
    constexpr Member s_cutPieceBoxesSectionMembers[] = {
        ZV_TRACKED(zvaiCutPieceBoxes::Section, m_boxes, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiCutPieceBoxes::Section, m_blocks, zvArray<zvVector4f, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The slot's layout goes by its reflected name, which is also a typedef of the slot type: every holder's row
    // spells its members with that name, so that the tracker's lookup by member type finds the layout.
    ZV_LAYOUT_ENDS_WITH(zvaiStreamingCollection::InstanceInfo, m_treeNode);
    // Besides a mesh instance, a slot has pointers for a volume instance, a cluster graph instance
    // and a mediator for each of mesh and volume. The tree node that ends the slot has no entry.
    // The mediators are typed by their interfaces, zvaiNavMeshQueryMediator and
    // zvaiNavVolumeMediator, whose rows list no members.
    constexpr Member s_streamingCollectionInstanceInfoMembers[] = {
        ZV_TRACKED(zvaiStreamingCollection::InstanceInfo, m_instancePtr, zvaiNavMeshInstance*),
        ZV_TRACKED(zvaiStreamingCollection::InstanceInfo, m_volumeInstancePtr, zvaiNavVolumeInstance*),
        ZV_TRACKED(zvaiStreamingCollection::InstanceInfo, m_clusterGraphInstance, zvaiDirectedGraphInstance*),
        ZV_TRACKED(zvaiStreamingCollection::InstanceInfo, m_mediator, zvaiNavMeshQueryMediator*),
        ZV_TRACKED(zvaiStreamingCollection::InstanceInfo, m_volumeMediator, zvaiNavVolumeMediator*),
        zvReflect::END_OF_MEMBERS};
    // Only static operations: no storage at all.
    static_assert(std::is_empty_v<zvaiStreamingManager>);
    // The layer is the character's last member and has no entry in the table.
    ZV_LAYOUT_ENDS_WITH(zvaiCharacter, m_layer);
    // Modifier, filters and avoidance properties are single pointers. The listeners are an array
    // of pointers, so the tracked block is the pointer table, and the listeners themselves are
    // objects elsewhere. BehaviorListener has a row without members.
    constexpr Member s_characterMembers[] = {
        ZV_TRACKED(zvaiCharacter, m_costModifier, zvaiAstarCostModifier*),
        ZV_TRACKED(zvaiCharacter, m_edgeFilter, zvaiAstarEdgeFilter*),
        ZV_TRACKED(zvaiCharacter, m_hitFilter, zvaiSpatialQueryHitFilter*),
        ZV_TRACKED(zvaiCharacter, m_steeringFilter, zvaiLocalSteeringFilter*),
        ZV_TRACKED(zvaiCharacter, m_avoidanceProperties, zvaiAvoidanceProperties*),
        ZV_TRACKED(zvaiCharacter, m_behaviorListeners,
                   zvArray<zvaiCharacter::BehaviorListener*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The face priorities have no layout of their own: their set and arrays are tracked in the section.
    ZV_LAYOUT_ENDS_WITH(zvaiFacePriorities, m_slots);
    // The face priorities are the section's last member. Together with the check on their own last
    // member, this fixes both ends that the nested entries below depend on.
    ZV_LAYOUT_ENDS_WITH(zvaiOverlapManagerSection, m_facePriorities);
    // The generator map is pointed to, while the generator data and the face lists are arrays in
    // the section. The face map is an array of arrays, so each face's inner array is a block of
    // its own. The last three entries reach into m_facePriorities, and their offsets count from
    // the start of the section, not from the embedded object.
    constexpr Member s_overlapManagerSectionMembers[] = {
        ZV_TRACKED(zvaiOverlapManagerSection, m_generatorDataMap,
                   zvPointerMap<const zvaiSilhouetteGenerator*, int, zvContainerHeapAllocator>*),
        ZV_TRACKED(zvaiOverlapManagerSection, m_generatorData,
                   zvArray<zvaiOverlapManagerSection::GeneratorData*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiOverlapManagerSection, m_faceToGeneratorsMap,
                   zvArray<zvArray<zvaiSilhouetteGeneratorSectionContext*, zvContainerHeapAllocator>,
                           zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiOverlapManagerSection, m_facePriorities.m_stored, zvSetIntFloatPair),
        ZV_TRACKED(zvaiOverlapManagerSection, m_facePriorities.m_pairs,
                   zvArray<zvIntRealPair, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiOverlapManagerSection, m_facePriorities.m_slots, zvArray<zvInt32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The priority controller pointer ends the manager and is listed below as the last entry.
    ZV_LAYOUT_ENDS_WITH(zvaiOverlapManager, m_priorityController);
    // The sections are held by value in one array, so the tracker steps through them with the
    // section's row. The collection, the filter and the controller are objects that the manager
    // points to, the controller by its interface type.
    constexpr Member s_overlapManagerMembers[] = {
        ZV_TRACKED(zvaiOverlapManager, m_navMeshCollection, zvaiStreamingCollection*),
        ZV_TRACKED(zvaiOverlapManager, m_sections, zvArray<zvaiOverlapManagerSection, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiOverlapManager, m_silhouetteFilter, zvaiSpatialQueryHitFilter*),
        ZV_TRACKED(zvaiOverlapManager, m_priorityController, zvaiSilhouettePriorityController*),
        zvReflect::END_OF_MEMBERS};
    // A class of plain members only: the tracker has nothing to follow in it.
    ZV_LAYOUT_ENDS_WITH(zvaiAvoidanceProperties, m_maxNeighbors);
    // The volume is typed by its abstract class, whose row lists no members. The storage of a
    // concrete volume, such as the planes of zvaiPlaneVolume, is described by the row of that
    // class.
    constexpr Member s_carverMembers[] = {ZV_TRACKED(zvaiCarver, m_volume, const zvaiVolume*),
                                          zvReflect::END_OF_MEMBERS};
    // Like the carver, the painter has a const pointer to a volume as its one tracked member. The
    // nested overlap callback has a row of its own without members.
    constexpr Member s_materialPainterMembers[] = {ZV_TRACKED(zvaiMaterialPainter, m_volume, const zvaiVolume*),
                                                   zvReflect::END_OF_MEMBERS};
    // A graph instance holds an array of these lists, m_freeEdgeBlocks, so the tracker meets an
    // array whose elements each own a further array of integers. That is why the small class needs
    // a row and can't be a plain type.
    constexpr Member s_directedGraphInstanceFreeBlockListMembers[] = {
        ZV_TRACKED(zvaiDirectedGraphInstance::FreeBlockList, m_blocks, zvArray<zvInt32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // One end of a node pair. The pair info embeds this record twice, for the current and the
    // adjacent node, and both find their const node pointer through this table.
    constexpr Member s_directedGraphNodePairInfoNodeInfoMembers[] = {
        ZV_TRACKED(zvaiDirectedGraphNodePairInfo::NodeInfo, m_node, const zvaiDirectedGraphExplicitCost::Node*),
        zvReflect::END_OF_MEMBERS};
    // These two pointers recur in the search parameters for graphs, meshes and volumes. Each of
    // those classes has its own table, because the rows name no common base.
    constexpr Member s_graphPathSearchParametersMembers[] = {
        ZV_TRACKED(zvaiGraphPathSearchParameters, m_costModifier, const zvaiAstarCostModifier*),
        ZV_TRACKED(zvaiGraphPathSearchParameters, m_edgeFilter, const zvaiAstarEdgeFilter*), zvReflect::END_OF_MEMBERS};
    // The centroids and normals are arrays that the graph holds itself, while the collection and
    // the mesh are const objects it just reads. The search state is a non-const pointer, so this
    // graph can change it.
    constexpr Member s_navMeshFaceGraphMembers[] = {
        ZV_TRACKED(zvaiNavMeshFaceGraph, m_collection, const zvaiStreamingCollection*),
        ZV_TRACKED(zvaiNavMeshFaceGraph, m_mesh, const zvaiNavMesh*),
        ZV_TRACKED(zvaiNavMeshFaceGraph, m_searchState, zvaiHashSearchState*),
        ZV_TRACKED(zvaiNavMeshFaceGraph, m_centroids, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiNavMeshFaceGraph, m_normals, zvArray<zvVector4f, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The other tasks list the shared counter in their own tables too, since their rows name no
    // base from which it could come. A pointer member added to this class must therefore be
    // entered in the tables of the classes derived from it as well.
    constexpr Member s_defaultTaskMembers[] = {ZV_TRACKED(zvaiDefaultTask, m_sharedCounter, zvUint32*),
                                               zvReflect::END_OF_MEMBERS};
    // The setups have a plain row, so the tracker records the array's block and looks for nothing
    // inside the elements.
    constexpr Member s_userEdgeSetupArrayMembers[] = {
        ZV_TRACKED(zvaiUserEdgeSetupArray, m_edgeSetups,
                   zvArray<zvaiUserEdgeUtils::UserEdgeSetup, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Built like the setup array, with edge pairs as its plain elements. The allocator in the type
    // shows that the block comes from the container heap.
    constexpr Member s_userEdgePairArrayMembers[] = {
        ZV_TRACKED(zvaiUserEdgePairArray, m_edgePairs,
                   zvArray<zvaiUserEdgeUtils::UserEdgePair, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // An edge and its data are two separate const pointers, because a mesh keeps them in two
    // arrays. The pair info embeds this record for the incoming and the outgoing edge.
    constexpr Member s_navMeshEdgePairInfoEdgeInfoMembers[] = {
        ZV_TRACKED(zvaiNavMeshEdgePairInfo::EdgeInfo, m_edge, const zvaiNavMesh::Edge*),
        ZV_TRACKED(zvaiNavMeshEdgePairInfo::EdgeInfo, m_edgeData, const zvaiNavMesh::EdgeData*),
        zvReflect::END_OF_MEMBERS};
    // The parameters are embedded by value in the path input, the cluster settings and the
    // nav-mesh tasks. Each of those classes reaches the modifier and the filter through this table
    // and doesn't list them itself.
    constexpr Member s_navMeshPathSearchParametersMembers[] = {
        ZV_TRACKED(zvaiNavMeshPathSearchParameters, m_costModifier, const zvaiAstarCostModifier*),
        ZV_TRACKED(zvaiNavMeshPathSearchParameters, m_edgeFilter, const zvaiAstarEdgeFilter*),
        zvReflect::END_OF_MEMBERS};
    // Unlike the mesh's edge info, this record has no data pointer beside the element, so the
    // const cell is the single entry.
    constexpr Member s_navVolumeCellPairInfoCellInfoMembers[] = {
        ZV_TRACKED(zvaiNavVolumeCellPairInfo::CellInfo, m_cell, const zvaiNavVolume::Cell*), zvReflect::END_OF_MEMBERS};
    // The counterpart of the mesh parameters. It is embedded in the volume path input and in the
    // two volume tasks, which get both pointers by way of this row.
    constexpr Member s_navVolumePathSearchParametersMembers[] = {
        ZV_TRACKED(zvaiNavVolumePathSearchParameters, m_costModifier, const zvaiAstarCostModifier*),
        ZV_TRACKED(zvaiNavVolumePathSearchParameters, m_edgeFilter, const zvaiAstarEdgeFilter*),
        zvReflect::END_OF_MEMBERS};
    // The two tracked pointers belong to the common base of the queries. The types
    // LineOfSightInput and DirectPathInput have plain rows, so this is the one place in the
    // utility's layouts where the modifier and the filter are listed.
    constexpr Member s_lineOfSightUtilInputBaseMembers[] = {
        ZV_TRACKED(zvaiLineOfSightUtil::InputBase, m_costModifier, const zvaiAstarCostModifier*),
        ZV_TRACKED(zvaiLineOfSightUtil::InputBase, m_edgeFilter, const zvaiAstarEdgeFilter*),
        zvReflect::END_OF_MEMBERS};
    // The results are arrays inside the output object, so one output can have up to three blocks
    // on the container heap. Edges, distances and points each have another element type, and the
    // entries spell it out.
    constexpr Member s_lineOfSightUtilLineOfSightOutputMembers[] = {
        ZV_TRACKED(zvaiLineOfSightUtil::LineOfSightOutput, m_visitedEdgesOut,
                   zvArray<zvUint32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiLineOfSightUtil::LineOfSightOutput, m_distancesOut, zvArray<zvReal, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiLineOfSightUtil::LineOfSightOutput, m_pointsOut, zvArray<zvVector4f, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The volume query lists the modifier and the filter in its own table, where the mesh version
    // leaves them to InputBase.
    constexpr Member s_volumeLineOfSightUtilLineOfSightInputMembers[] = {
        ZV_TRACKED(zvaiVolumeLineOfSightUtil::LineOfSightInput, m_costModifier, const zvaiAstarCostModifier*),
        ZV_TRACKED(zvaiVolumeLineOfSightUtil::LineOfSightInput, m_edgeFilter, const zvaiAstarEdgeFilter*),
        zvReflect::END_OF_MEMBERS};
    // Geometry and bit field are objects held by value. The entries give their types, and any
    // memory they hold is found through the layouts registered under those names.
    constexpr Member s_cuttingGeometryInfoMembers[] = {
        ZV_TRACKED(zvaiCuttingGeometryInfo, m_geometry, zvGeometry),
        ZV_TRACKED(zvaiCuttingGeometryInfo, m_cuttingTriangles, zvBitField), zvReflect::END_OF_MEMBERS};
    // Both members are arrays in the output: keys of the visited edges and the points of the path.
    // PathPoint has a plain row, so nothing in a point is followed further.
    constexpr Member s_pathfindingUtilFindPathOutputMembers[] = {
        ZV_TRACKED(zvaiPathfindingUtil::FindPathOutput, m_visitedEdges,
                   zvArray<zvaiPackedKey, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiPathfindingUtil::FindPathOutput, m_pathOut,
                   zvArray<zvaiPath::PathPoint, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The nearest-feature search takes its modifier and filter directly and not inside a parameter
    // object, so both stand here. The callback class that goes with it has a row without members.
    constexpr Member s_pathfindingUtilNearestFeatureInputMembers[] = {
        ZV_TRACKED(zvaiPathfindingUtil::NearestFeatureInput, m_costModifier, const zvaiAstarCostModifier*),
        ZV_TRACKED(zvaiPathfindingUtil::NearestFeatureInput, m_edgeFilter, const zvaiAstarEdgeFilter*),
        zvReflect::END_OF_MEMBERS};
    // A graph path consists of node keys alone, so in contrast to the mesh and volume outputs
    // there is no array of points to track.
    constexpr Member s_pathfindingUtilFindGraphPathOutputMembers[] = {
        ZV_TRACKED(zvaiPathfindingUtil::FindGraphPathOutput, m_pathNodes,
                   zvArray<zvaiPackedKey, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The same shape as the mesh output, with cells in place of edges. Both outputs use the path
    // point type of zvaiPath, and so share that one plain row.
    constexpr Member s_volumePathfindingUtilFindPathOutputMembers[] = {
        ZV_TRACKED(zvaiVolumePathfindingUtil::FindPathOutput, m_visitedCells,
                   zvArray<zvaiPackedKey, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiVolumePathfindingUtil::FindPathOutput, m_pathOut,
                   zvArray<zvaiPath::PathPoint, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The world keeps these records by value in its pending and deferred arrays. Input and output
    // lie behind pointers, so growing or reordering those arrays moves just the small records and
    // never the goal arrays inside an input.
    constexpr Member s_navMeshPathRequestInfoMembers[] = {
        ZV_TRACKED(zvaiNavMeshPathRequestInfo, m_input, zvaiPathfindingUtil::FindPathInput*),
        ZV_TRACKED(zvaiNavMeshPathRequestInfo, m_output, zvaiPathfindingUtil::FindPathOutput*),
        ZV_TRACKED(zvaiNavMeshPathRequestInfo, m_owner, zvaiPathRequestInfoOwner*), zvReflect::END_OF_MEMBERS};
    // The volume requests differ from the mesh requests in the types of input and output only; the
    // owner type is the same. As the types are spelled per entry, the two can't share one table.
    constexpr Member s_navVolumePathRequestInfoMembers[] = {
        ZV_TRACKED(zvaiNavVolumePathRequestInfo, m_input, zvaiVolumePathfindingUtil::FindPathInput*),
        ZV_TRACKED(zvaiNavVolumePathRequestInfo, m_output, zvaiVolumePathfindingUtil::FindPathOutput*),
        ZV_TRACKED(zvaiNavVolumePathRequestInfo, m_owner, zvaiPathRequestInfoOwner*), zvReflect::END_OF_MEMBERS};

    // The context lives around a callback and refers to its data by const pointers. The node pair
    // info it points to has a row that leads on to nodes and edge, while the agent info is plain.
    constexpr Member s_astarCostModifierDirectedGraphGetModifiedCostCallbackContextMembers[] = {
        ZV_TRACKED(zvaiAstarCostModifier::DirectedGraphGetModifiedCostCallbackContext, m_streamingInfo,
                   const zvaiStreamingInfoArray*),
        ZV_TRACKED(zvaiAstarCostModifier::DirectedGraphGetModifiedCostCallbackContext, m_agentInfo,
                   const zvaiAgentTraversalInfo*),
        ZV_TRACKED(zvaiAstarCostModifier::DirectedGraphGetModifiedCostCallbackContext, m_nodePairInfo,
                   const zvaiDirectedGraphNodePairInfo*),
        zvReflect::END_OF_MEMBERS};
    // The same three pointers as in the cost modifier's context. The classes are unrelated nested
    // types, so each needs offsets formed from its own definition.
    constexpr Member s_astarEdgeFilterDirectedGraphIsEnabledCallbackContextMembers[] = {
        ZV_TRACKED(zvaiAstarEdgeFilter::DirectedGraphIsEnabledCallbackContext, m_streamingInfo,
                   const zvaiStreamingInfoArray*),
        ZV_TRACKED(zvaiAstarEdgeFilter::DirectedGraphIsEnabledCallbackContext, m_agentInfo,
                   const zvaiAgentTraversalInfo*),
        ZV_TRACKED(zvaiAstarEdgeFilter::DirectedGraphIsEnabledCallbackContext, m_nodePairInfo,
                   const zvaiDirectedGraphNodePairInfo*),
        zvReflect::END_OF_MEMBERS};
    // Only the goals are pointers here, one to points and one to face keys. Compare the directed
    // graph's start and goal info, which also points to start keys and to costs.
    constexpr Member s_navMeshSearchStartGoalInfoMembers[] = {
        ZV_TRACKED(zvaiNavMeshSearch::StartGoalInfo, m_goalPoints, const zvVector4f*),
        ZV_TRACKED(zvaiNavMeshSearch::StartGoalInfo, m_goalFaceKeys, const zvaiPackedKey*), zvReflect::END_OF_MEMBERS};
    // Differs from the mesh version in naming cells instead of faces. The keys have the same
    // packed type in both.
    constexpr Member s_navVolumeSearchStartGoalInfoMembers[] = {
        ZV_TRACKED(zvaiNavVolumeSearch::StartGoalInfo, m_goalPoints, const zvVector4f*),
        ZV_TRACKED(zvaiNavVolumeSearch::StartGoalInfo, m_goalCellKeys, const zvaiPackedKey*),
        zvReflect::END_OF_MEMBERS};
    // The local storage's two stack blocks are tracked through the buffers that hold them, as local buffers have no
    // layout of their own; the memory info's pointers come first.
    ZV_LAYOUT_ENDS_WITH(zvaiSearchMemoryLocalStorage, m_searchStateStorage);
    // The row names no base, so the two buffer pointers of the memory info are listed here along
    // with the storage. The last two entries go through the buffer objects to their m_localMemory,
    // so their offsets are counted from the start of the whole storage object.
    constexpr Member s_searchMemoryLocalStorageMembers[] = {
        ZV_TRACKED(zvaiSearchMemoryLocalStorage, m_openSetBuffer, void*),
        ZV_TRACKED(zvaiSearchMemoryLocalStorage, m_searchStateBuffer, void*),
        ZV_TRACKED(zvaiSearchMemoryLocalStorage, m_openSetStorage.m_localMemory, char*),
        ZV_TRACKED(zvaiSearchMemoryLocalStorage, m_searchStateStorage.m_localMemory, char*), zvReflect::END_OF_MEMBERS};
    // Only the class's own arrays are listed: its row names zvaiSearchMemoryInfo as the base, and
    // the two buffer pointers come from there. The local storage above does it the other way
    // round. These arrays use the temporary allocator, which is part of their type.
    constexpr Member s_searchMemoryStorageMembers[] = {
        ZV_TRACKED(zvaiSearchMemoryStorage, m_openSetStorage, zvArray<char, zvContainerTempAllocator>),
        ZV_TRACKED(zvaiSearchMemoryStorage, m_searchStateStorage, zvArray<char, zvContainerTempAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The velocity task reaches behaviours through pointers to this class, so the world pointer is
    // what the tracker can rely on whatever the concrete behaviour is.
    constexpr Member s_behaviorMembers[] = {ZV_TRACKED(zvaiBehavior, m_world, zvaiWorld*), zvReflect::END_OF_MEMBERS};
    // The edge data lies in a flat integer array beside the edges, as in a mesh. The edges have a
    // plain row, so both arrays end the walk.
    constexpr Member s_edgePathMembers[] = {
        ZV_TRACKED(zvaiEdgePath, m_edges, zvArray<zvaiEdgePath::Edge, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiEdgePath, m_edgeData, zvArray<zvInt32, zvContainerHeapAllocator>), zvReflect::END_OF_MEMBERS};
    // The collector gathers its obstacles in arrays from the temporary allocator, whereas the
    // generators below keep the same element types on the heap. The allocator is spelled in the
    // type, so these entries can't be copied from one table to the other. Spheres and boundaries
    // are plain, but each agent has a pointer to follow.
    constexpr Member s_obstacleCollectorMembers[] = {
        ZV_TRACKED(zvaiObstacleCollector, m_spheres,
                   zvArray<zvaiAvoidanceSolver::SphereObstacle, zvContainerTempAllocator>),
        ZV_TRACKED(zvaiObstacleCollector, m_boundaries,
                   zvArray<zvaiAvoidanceSolver::BoundaryObstacle, zvContainerTempAllocator>),
        ZV_TRACKED(zvaiObstacleCollector, m_neighborAgents,
                   zvArray<zvaiAvoidanceSolver::ObstacleAgent, zvContainerTempAllocator>),
        ZV_TRACKED(zvaiObstacleCollector, m_referenceFrame, const zvaiReferenceFrame*), zvReflect::END_OF_MEMBERS};
    // Two arrays of plain obstacles on the container heap. The world and the step context hold
    // pointers to generators, and through them this table is applied.
    constexpr Member s_obstacleGeneratorMembers[] = {
        ZV_TRACKED(zvaiObstacleGenerator, m_spheres,
                   zvArray<zvaiAvoidanceSolver::SphereObstacle, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiObstacleGenerator, m_boundaries,
                   zvArray<zvaiAvoidanceSolver::BoundaryObstacle, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Lists the same two arrays as zvaiObstacleGenerator, since its row names no base. An array
    // added to the general generator has to be added here as well if this class inherits it.
    constexpr Member s_simpleObstacleGeneratorMembers[] = {
        ZV_TRACKED(zvaiSimpleObstacleGenerator, m_spheres,
                   zvArray<zvaiAvoidanceSolver::SphereObstacle, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiSimpleObstacleGenerator, m_boundaries,
                   zvArray<zvaiAvoidanceSolver::BoundaryObstacle, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The member is called a map but is an array of pair records. The solver task has a raw
    // pointer to the same record type, and the record itself is plain.
    constexpr Member s_avoidancePairPropertiesMembers[] = {
        ZV_TRACKED(zvaiAvoidancePairProperties, m_avoidancePairDataMap,
                   zvArray<zvaiAvoidancePairProperties::PairData, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Points are the one block a path has. The point type, its flag bits and the reference frame
    // are plain rows next to the path's own row.
    constexpr Member s_pathMembers[] = {
        ZV_TRACKED(zvaiPath, m_points, zvArray<zvaiPath::PathPoint, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The steering input is embedded, so its character, frame and property pointers are reached
    // through its row. Nearby characters and generators are const tables of const pointers: the
    // command can change neither the tables nor the objects. The output pointer is the one through
    // which results can be written.
    constexpr Member s_avoidanceSolverCommandMembers[] = {
        ZV_TRACKED(zvaiAvoidanceSolverCommand, m_localSteeringInput, zvaiLocalSteeringInput),
        ZV_TRACKED(zvaiAvoidanceSolverCommand, m_nearbyCharacters, const zvaiCharacter* const*),
        ZV_TRACKED(zvaiAvoidanceSolverCommand, m_obstacleGenerators, const zvaiObstacleGenerator* const*),
        ZV_TRACKED(zvaiAvoidanceSolverCommand, m_output, zvaiLocalSteeringOutput*), zvReflect::END_OF_MEMBERS};
    // The streaming collection and the pair data are read through const pointers, and the commands
    // are a non-const pointer. The table has no count for the commands, since it records where
    // pointers lie and not how many elements follow.
    constexpr Member s_avoidanceSolverTaskMembers[] = {
        ZV_TRACKED(zvaiAvoidanceSolverTask, m_sharedCounter, zvUint32*),
        ZV_TRACKED(zvaiAvoidanceSolverTask, m_sectionInfo, const zvaiStreamingCollection*),
        ZV_TRACKED(zvaiAvoidanceSolverTask, m_avoidancePairData, const zvaiAvoidancePairProperties::PairData*),
        ZV_TRACKED(zvaiAvoidanceSolverTask, m_commands, zvaiAvoidanceSolverCommand*), zvReflect::END_OF_MEMBERS};
    // The outputs are typed as local steering inputs: what the behaviours calculate here has the
    // form that the solver command carries as its input. The behaviours come as a const table of
    // non-const pointers, so they may be changed while the table may not.
    constexpr Member s_behaviorCalcVelocitiesTaskMembers[] = {
        ZV_TRACKED(zvaiBehaviorCalcVelocitiesTask, m_sharedCounter, zvUint32*),
        ZV_TRACKED(zvaiBehaviorCalcVelocitiesTask, m_behaviors, zvaiBehavior* const*),
        ZV_TRACKED(zvaiBehaviorCalcVelocitiesTask, m_outputs, zvaiLocalSteeringInput*), zvReflect::END_OF_MEMBERS};
    // Goals come in through const pointers, and results go out through three non-const ones: the
    // search result, the edge keys and the path points. All five refer to memory outside the
    // command, so the command can be copied without copying goals or paths.
    constexpr Member s_navMeshAStarCommandMembers[] = {
        ZV_TRACKED(zvaiNavMeshAStarCommand, m_multipleGoalPoints, const zvVector4f*),
        ZV_TRACKED(zvaiNavMeshAStarCommand, m_multipleGoalFaceKeys, const zvaiPackedKey*),
        ZV_TRACKED(zvaiNavMeshAStarCommand, m_AStarOutput, zvaiAstarOutputParameters*),
        ZV_TRACKED(zvaiNavMeshAStarCommand, m_edgesOut, zvaiPackedKey*),
        ZV_TRACKED(zvaiNavMeshAStarCommand, m_pointsOut, zvaiPath::PathPoint*),
        zvReflect::END_OF_MEMBERS};
    // Repeats the mesh command with cell keys for goals and results. The search result and the
    // path points have the same types as there, so they share those rows.
    constexpr Member s_navVolumeAStarCommandMembers[] = {
        ZV_TRACKED(zvaiNavVolumeAStarCommand, m_multipleGoalPoints, const zvVector4f*),
        ZV_TRACKED(zvaiNavVolumeAStarCommand, m_multipleGoalCellKeys, const zvaiPackedKey*),
        ZV_TRACKED(zvaiNavVolumeAStarCommand, m_AStarOutput, zvaiAstarOutputParameters*),
        ZV_TRACKED(zvaiNavVolumeAStarCommand, m_cellsOut, zvaiPackedKey*),
        ZV_TRACKED(zvaiNavVolumeAStarCommand, m_pointsOut, zvaiPath::PathPoint*),
        zvReflect::END_OF_MEMBERS};
    // The scores' blocks lie inside the object: their pointer is the in-place vector's.
    static_assert(sizeof(zvaiVelocityCandidateScores) ==
                  sizeof(zvInplaceVectorNf<zvaiVelocityCandidateScores::NUM_SCORES>));
    // The size check above shows that the score vector is the whole class, so one nested entry is
    // enough. It goes through m_scores to the vector's element pointer, which is why the type is
    // zvVector4f and not the vector class.
    constexpr Member s_velocityCandidateScoresMembers[] = {
        ZV_TRACKED(zvaiVelocityCandidateScores, m_scores.m_elements, zvVector4f*), zvReflect::END_OF_MEMBERS};
    // The funnel is embedded in the string pulling object and reached from there. Its vertices are
    // plain, so the array is where the walk ends.
    constexpr Member s_stringPullingFunnelMembers[] = {
        ZV_TRACKED(zvaiStringPulling::Funnel, m_data, zvArray<zvaiStringPulling::Vertex, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The slots are spelled with the flat name zvaiStreamingCollectionInstanceInfo, the same
    // string under which the nested type is registered. Written as
    // zvaiStreamingCollection::InstanceInfo, the type would be the same for the compiler but
    // wouldn't match the registered name.
    constexpr Member s_streamingCollectionMembers[] = {
        ZV_TRACKED(zvaiStreamingCollection, m_tree, zvcdDynamicAabbTree*),
        ZV_TRACKED(zvaiStreamingCollection, m_instances,
                   zvArray<zvaiStreamingCollectionInstanceInfo, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Two embedded edge infos and two direct pointers for the face between them. The section graph
    // caches one such object by value, so the pointers lie inside the graph's own memory.
    constexpr Member s_navMeshEdgePairInfoMembers[] = {
        ZV_TRACKED(zvaiNavMeshEdgePairInfo, m_incomingEdgeInfo, zvaiNavMeshEdgePairInfo::EdgeInfo),
        ZV_TRACKED(zvaiNavMeshEdgePairInfo, m_outgoingEdgeInfo, zvaiNavMeshEdgePairInfo::EdgeInfo),
        ZV_TRACKED(zvaiNavMeshEdgePairInfo, m_face, const zvaiNavMesh::Face*),
        ZV_TRACKED(zvaiNavMeshEdgePairInfo, m_faceData, const zvaiNavMesh::FaceData*), zvReflect::END_OF_MEMBERS};
    // Cells and edges are plain elements, and the streaming sets have arrays of their own. The
    // entries record where the array objects lie in the volume, not the blocks they use, so they
    // stay valid when zvaiNavVolumeUtils::removeCells swaps in new arrays.
    constexpr Member s_navVolumeMembers[] = {
        ZV_TRACKED(zvaiNavVolume, m_cells, zvArray<zvaiNavVolume::Cell, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiNavVolume, m_edges, zvArray<zvaiNavVolume::Edge, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiNavVolume, m_streamingSets, zvArray<zvaiStreamingSet, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The volume version of the edge pair info: two cell infos held by value and the const edge
    // that joins them. There is no separate data pointer.
    constexpr Member s_navVolumeCellPairInfoMembers[] = {
        ZV_TRACKED(zvaiNavVolumeCellPairInfo, m_currentCellInfo, zvaiNavVolumeCellPairInfo::CellInfo),
        ZV_TRACKED(zvaiNavVolumeCellPairInfo, m_adjacentCellInfo, zvaiNavVolumeCellPairInfo::CellInfo),
        ZV_TRACKED(zvaiNavVolumeCellPairInfo, m_edge, const zvaiNavVolume::Edge*), zvReflect::END_OF_MEMBERS};
    // The costs are an array of arrays, so the outer block holds array objects that each may have
    // a block of their own. Both levels name the heap allocator, and both must be spelled for the
    // type to match.
    constexpr Member s_hierarchyUtilsSemiSparse2dArraySortedMembers[] = {
        ZV_TRACKED(zvaiHierarchyUtils::SemiSparse2dArraySorted, m_costs,
                   zvArray<zvArray<zvaiHierarchyUtils::SemiSparse2dArraySorted::Cost, zvContainerHeapAllocator>,
                           zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The snapshot holds its own geometry and settings by value, so it doesn't depend on objects
    // elsewhere. Both are found by their type names.
    constexpr Member s_navMeshGenerationSnapshotMembers[] = {
        ZV_TRACKED(zvaiNavMeshGenerationSnapshot, m_geometry, zvGeometry),
        ZV_TRACKED(zvaiNavMeshGenerationSnapshot, m_settings, zvaiNavMeshGenerationSettings),
        zvReflect::END_OF_MEMBERS};
    // In contrast to the generation snapshot, geometry and unsimplified mesh are const pointers
    // here, while the triangle bits and the settings are held by value. The carvers are an array
    // of const pointers, so the array's block belongs to the snapshot and the carvers lie
    // elsewhere.
    constexpr Member s_navMeshSimplificationSnapshotMembers[] = {
        ZV_TRACKED(zvaiNavMeshSimplificationSnapshot, m_geometry, const zvGeometry*),
        ZV_TRACKED(zvaiNavMeshSimplificationSnapshot, m_carvers, zvArray<const zvaiCarver*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiNavMeshSimplificationSnapshot, m_cuttingTriangles, zvBitField),
        ZV_TRACKED(zvaiNavMeshSimplificationSnapshot, m_settings, zvaiNavMeshGenerationSettings),
        ZV_TRACKED(zvaiNavMeshSimplificationSnapshot, m_unsimplifiedNavMesh, const zvaiNavMesh*),
        zvReflect::END_OF_MEMBERS};
    // The same two members as the mesh snapshot, but with the volume's own settings type, which is
    // why a second table is needed.
    constexpr Member s_navVolumeGenerationSnapshotMembers[] = {
        ZV_TRACKED(zvaiNavVolumeGenerationSnapshot, m_geometry, zvGeometry),
        ZV_TRACKED(zvaiNavVolumeGenerationSnapshot, m_settings, zvaiNavVolumeGenerationSettings),
        zvReflect::END_OF_MEMBERS};
    // Starts and goals are both given as arrays of keys with a separate array of costs, so there
    // are four blocks to follow. The two sets of search buffers have the same type, one for the
    // search itself and one for the hierarchy, and need an entry each because they lie at
    // different offsets.
    constexpr Member s_pathfindingUtilFindGraphPathInputMembers[] = {
        ZV_TRACKED(zvaiPathfindingUtil::FindGraphPathInput, m_startNodeKeys,
                   zvArray<zvaiPackedKey, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiPathfindingUtil::FindGraphPathInput, m_initialCosts, zvArray<zvReal, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiPathfindingUtil::FindGraphPathInput, m_goalNodeKeys,
                   zvArray<zvaiPackedKey, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiPathfindingUtil::FindGraphPathInput, m_finalCosts, zvArray<zvReal, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiPathfindingUtil::FindGraphPathInput, m_searchParameters, zvaiGraphPathSearchParameters),
        ZV_TRACKED(zvaiPathfindingUtil::FindGraphPathInput, m_searchBuffers, zvaiSearchParameters::SearchBuffers),
        ZV_TRACKED(zvaiPathfindingUtil::FindGraphPathInput, m_hierarchySearchBuffers,
                   zvaiSearchParameters::SearchBuffers),
        zvReflect::END_OF_MEMBERS};
    // The cut and uncut faces are pointers to const array objects and not arrays in the context.
    // The tracker thus follows a pointer to an array, and from there to the keys.
    constexpr Member s_worldNavMeshModifiedCallbackContextMembers[] = {
        ZV_TRACKED(zvaiWorld::NavMeshModifiedCallbackContext, m_world, zvaiWorld*),
        ZV_TRACKED(zvaiWorld::NavMeshModifiedCallbackContext, m_cutFaceKeys,
                   const zvArray<zvaiPackedKey, zvContainerHeapAllocator>*),
        ZV_TRACKED(zvaiWorld::NavMeshModifiedCallbackContext, m_uncutFaceKeys,
                   const zvArray<zvaiPackedKey, zvContainerHeapAllocator>*),
        zvReflect::END_OF_MEMBERS};
    // This context holds its arrays by value, unlike the callback context further down, which only
    // points to arrays. Characters and generators are stored as pointers, whereas the steering
    // inputs are whole records with three pointers each.
    constexpr Member s_worldCharacterStepSerializableContextMembers[] = {
        ZV_TRACKED(zvaiWorld::CharacterStepSerializableContext, m_world, zvaiWorld*),
        ZV_TRACKED(zvaiWorld::CharacterStepSerializableContext, m_characters,
                   zvArray<zvaiCharacter*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiWorld::CharacterStepSerializableContext, m_localSteeringInputs,
                   zvArray<zvaiLocalSteeringInput, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiWorld::CharacterStepSerializableContext, m_obstacleGenerators,
                   zvArray<zvaiObstacleGenerator*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The request is an untyped pointer, so the tracker follows it without a layout for its
    // target. The rest of the record is left out of the table.
    constexpr Member s_worldSortedRequestMembers[] = {ZV_TRACKED(zvaiWorld::SortedRequest, m_request, void*),
                                                      zvReflect::END_OF_MEMBERS};

    // A directed graph search takes several starts as well as several goals, each with costs,
    // hence four raw pointers where the mesh and volume versions have two. All are const, so the
    // search can't change the caller's lists.
    constexpr Member s_directedGraphSearchStartGoalInfoMembers[] = {
        ZV_TRACKED(zvaiDirectedGraphSearch::StartGoalInfo, m_startNodeKeys, const zvUint32*),
        ZV_TRACKED(zvaiDirectedGraphSearch::StartGoalInfo, m_initialCosts, const zvReal*),
        ZV_TRACKED(zvaiDirectedGraphSearch::StartGoalInfo, m_goalNodeKeys, const zvUint32*),
        ZV_TRACKED(zvaiDirectedGraphSearch::StartGoalInfo, m_finalCosts, const zvReal*), zvReflect::END_OF_MEMBERS};
    // The generator refers to its template by three const pointers: bytes for the template itself
    // and vectors for its forward and right directions. The vectors are reached by pointer
    // although they are small, so they need entries.
    constexpr Member s_velocityCandidateGeneratorMembers[] = {
        ZV_TRACKED(zvaiVelocityCandidateGenerator, m_template, const zvUint8*),
        ZV_TRACKED(zvaiVelocityCandidateGenerator, m_templateForward, const zvVector4f*),
        ZV_TRACKED(zvaiVelocityCandidateGenerator, m_templateRight, const zvVector4f*), zvReflect::END_OF_MEMBERS};
    // The agent leads to avoidance properties in two ways, by its own pointer and by the one
    // inside the embedded steering input. Nearby agents and both kinds of obstacles are raw const
    // pointers, as the solver reads them where they lie.
    constexpr Member s_avoidanceSolverSteeringAgentMembers[] = {
        ZV_TRACKED(zvaiAvoidanceSolver::SteeringAgent, m_avoidanceProperties, const zvaiAvoidanceProperties*),
        ZV_TRACKED(zvaiAvoidanceSolver::SteeringAgent, m_localSteeringInput, zvaiLocalSteeringInput),
        ZV_TRACKED(zvaiAvoidanceSolver::SteeringAgent, m_nearbyAgents, const zvaiAvoidanceSolver::ObstacleAgent*),
        ZV_TRACKED(zvaiAvoidanceSolver::SteeringAgent, m_boundaryObstacles,
                   const zvaiAvoidanceSolver::BoundaryObstacle*),
        ZV_TRACKED(zvaiAvoidanceSolver::SteeringAgent, m_sphereObstacles, const zvaiAvoidanceSolver::SphereObstacle*),
        zvReflect::END_OF_MEMBERS};
    // Besides the collection and the tree, the mesh mediator has a pointer to the cutter, which
    // its volume counterpart below lacks.
    constexpr Member s_dynamicNavMeshQueryMediatorMembers[] = {
        ZV_TRACKED(zvaiDynamicNavMeshQueryMediator, m_collection, zvaiStreamingCollection*),
        ZV_TRACKED(zvaiDynamicNavMeshQueryMediator, m_aabbTree, zvcdDynamicAabbTree*),
        ZV_TRACKED(zvaiDynamicNavMeshQueryMediator, m_cutter, zvaiNavMeshCutter*), zvReflect::END_OF_MEMBERS};
    // This is the class that zvaiNavVolumeUtils::createAabbTreeMediator makes and hands a volume.
    // The tree is of the static kind, whereas the dynamic mediators use zvcdDynamicAabbTree.
    constexpr Member s_aabbTreeNavVolumeMediatorMembers[] = {
        ZV_TRACKED(zvaiAabbTreeNavVolumeMediator, m_navVolume, zvaiNavVolume*),
        ZV_TRACKED(zvaiAabbTreeNavVolumeMediator, m_tree, zvcdStaticAabbTree*), zvReflect::END_OF_MEMBERS};
    // The collection supplies the sections and the tree is the dynamic kind. There is no cutter
    // among the tracked members.
    constexpr Member s_dynamicNavVolumeMediatorMembers[] = {
        ZV_TRACKED(zvaiDynamicNavVolumeMediator, m_collection, zvaiStreamingCollection*),
        ZV_TRACKED(zvaiDynamicNavVolumeMediator, m_aabbTree, zvcdDynamicAabbTree*), zvReflect::END_OF_MEMBERS};
    // The geometry is held by value and is the single entry; whatever else the class has is plain
    // data that the tracker needn't know about.
    constexpr Member s_invertedAabbVolumeMembers[] = {ZV_TRACKED(zvaiInvertedAabbVolume, m_geometry, zvGeometry),
                                                      zvReflect::END_OF_MEMBERS};
    // Planes are stored as vectors in an array, next to a geometry object held by value. Carvers
    // and painters reach this class through a pointer to zvaiVolume.
    constexpr Member s_planeVolumeMembers[] = {
        ZV_TRACKED(zvaiPlaneVolume, m_planes, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiPlaneVolume, m_geometry, zvGeometry), zvReflect::END_OF_MEMBERS};
    // The cutter has an array of these infos, so each element brings one more integer array. A row
    // is needed for that reason, even for a single member.
    constexpr Member s_navMeshCutterMeshInfoMembers[] = {
        ZV_TRACKED(zvaiNavMeshCutter::MeshInfo, m_magic, zvArray<zvInt32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The section stores generator data as an array of pointers, so the records, with the contexts
    // embedded in them, keep their addresses when that array grows. The context's row supplies the
    // generator pointer, and the overlapped faces are a block of each record.
    constexpr Member s_overlapManagerSectionGeneratorDataMembers[] = {
        ZV_TRACKED(zvaiOverlapManagerSection::GeneratorData, m_context, zvaiSilhouetteGeneratorSectionContext),
        ZV_TRACKED(zvaiOverlapManagerSection::GeneratorData, m_overlappedFaces,
                   zvArray<zvInt32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The context is met in two ways: embedded in the generator data, and by pointer in the
    // section's face lists and in the cut-face task. Both lead to the generator through this
    // entry.
    constexpr Member s_silhouetteGeneratorSectionContextMembers[] = {
        ZV_TRACKED(zvaiSilhouetteGeneratorSectionContext, m_generator, zvaiSilhouetteGenerator*),
        zvReflect::END_OF_MEMBERS};
    // The AI world is the bridge's one tracked pointer. The flag bits for body types are an
    // enumeration with a plain row.
    constexpr Member s_physicsBridgeBaseMembers[] = {ZV_TRACKED(zvaiPhysicsBridgeBase, m_aiWorld, zvaiWorld*),
                                                     zvReflect::END_OF_MEMBERS};
    // The cached silhouettes are listed here again, as in the general generator's table, because
    // the row names no base. The points and the silhouette sizes are arrays that the point cloud
    // adds.
    constexpr Member s_pointCloudSilhouetteGeneratorMembers[] = {
        ZV_TRACKED(zvaiPointCloudSilhouetteGenerator, m_cachedSilhouettes, zvaiConvexSilhouetteSet*),
        ZV_TRACKED(zvaiPointCloudSilhouetteGenerator, m_localPoints, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiPointCloudSilhouetteGenerator, m_silhouetteSizes, zvArray<zvInt32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Adds only its velocity to the point cloud: the point cloud's arrays at their place in it.
    ZV_LAYOUT_ENDS_WITH(zvaiPhysicsBodySilhouetteGeneratorBase, m_linearVelocityAndThreshold);
    // All three members stem from the point cloud, yet the offsets are formed in this class, since
    // its row names no base. A pointer added to the point cloud needs an entry in both tables.
    constexpr Member s_physicsBodySilhouetteGeneratorBaseMembers[] = {
        ZV_TRACKED(zvaiPhysicsBodySilhouetteGeneratorBase, m_cachedSilhouettes, zvaiConvexSilhouetteSet*),
        ZV_TRACKED(zvaiPhysicsBodySilhouetteGeneratorBase, m_localPoints,
                   zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiPhysicsBodySilhouetteGeneratorBase, m_silhouetteSizes,
                   zvArray<zvInt32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The general class has just the cached silhouettes to follow. The classes built on it repeat
    // this entry in their tables, so a change of the member's type has to be made in each of them.
    constexpr Member s_silhouetteGeneratorMembers[] = {
        ZV_TRACKED(zvaiSilhouetteGenerator, m_cachedSilhouettes, zvaiConvexSilhouetteSet*), zvReflect::END_OF_MEMBERS};
    // All silhouettes of a set share one vertex array, with a second array for their offsets. Two
    // blocks are therefore enough, however many silhouettes there are.
    constexpr Member s_convexSilhouetteSetMembers[] = {
        ZV_TRACKED(zvaiConvexSilhouetteSet, m_vertexPool, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiConvexSilhouetteSet, m_silhouetteOffsets, zvArray<zvInt32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Nodes, edges and positions are separate arrays of plain elements, and node and edge data are
    // flat arrays of words. Only the streaming sets contain further arrays, found through the
    // set's row.
    constexpr Member s_directedGraphExplicitCostMembers[] = {
        ZV_TRACKED(zvaiDirectedGraphExplicitCost, m_positions, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiDirectedGraphExplicitCost, m_nodes,
                   zvArray<zvaiDirectedGraphExplicitCost::Node, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiDirectedGraphExplicitCost, m_edges,
                   zvArray<zvaiDirectedGraphExplicitCost::Edge, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiDirectedGraphExplicitCost, m_nodeData, zvArray<zvUint32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiDirectedGraphExplicitCost, m_edgeData, zvArray<zvUint32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiDirectedGraphExplicitCost, m_streamingSets, zvArray<zvaiStreamingSet, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The builder collects positions and links in arrays of its own. Links have a plain row, like
    // the build options.
    constexpr Member s_directedGraphExplicitCostBuilderMembers[] = {
        ZV_TRACKED(zvaiDirectedGraphExplicitCostBuilder, m_positions, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiDirectedGraphExplicitCostBuilder, m_links,
                   zvArray<zvaiDirectedGraphExplicitCostBuilder::Link, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Positions and links are listed again because the row names no base, and the link type is
    // spelled with the other builder's name, where it is declared. The map from 64-bit keys to
    // indices is held by value, whereas the overlap section points to its map.
    constexpr Member s_hashingDirectedGraphBuilderMembers[] = {
        ZV_TRACKED(zvaiHashingDirectedGraphBuilder, m_positions, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiHashingDirectedGraphBuilder, m_links,
                   zvArray<zvaiDirectedGraphExplicitCostBuilder::Link, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiHashingDirectedGraphBuilder, m_keyToIndexMap,
                   zvPointerMap<zvUint64, zvInt32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The original graph is pointed to, and the remaining members are the instance's own arrays.
    // The element types are spelled with the instance's nested names. The free edge blocks are the
    // one array here whose elements have a member table, as each list owns an array.
    constexpr Member s_directedGraphInstanceMembers[] = {
        ZV_TRACKED(zvaiDirectedGraphInstance, m_originalGraph, zvaiDirectedGraphExplicitCost*),
        ZV_TRACKED(zvaiDirectedGraphInstance, m_nodeMap, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiDirectedGraphInstance, m_instancedNodes,
                   zvArray<zvaiDirectedGraphInstance::InstancedNode, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiDirectedGraphInstance, m_ownedEdges,
                   zvArray<zvaiDirectedGraphInstance::Edge, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiDirectedGraphInstance, m_ownedEdgeData,
                   zvArray<zvaiDirectedGraphInstance::EdgeData, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiDirectedGraphInstance, m_userEdgeCount, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiDirectedGraphInstance, m_freeEdgeBlocks,
                   zvArray<zvaiDirectedGraphInstance::FreeBlockList, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Both ends are embedded records with one node pointer each, and the edge is a direct pointer.
    // The callback contexts of the cost modifier and the edge filter point to this class.
    constexpr Member s_directedGraphNodePairInfoMembers[] = {
        ZV_TRACKED(zvaiDirectedGraphNodePairInfo, m_currentNodeInfo, zvaiDirectedGraphNodePairInfo::NodeInfo),
        ZV_TRACKED(zvaiDirectedGraphNodePairInfo, m_adjacentNodeInfo, zvaiDirectedGraphNodePairInfo::NodeInfo),
        ZV_TRACKED(zvaiDirectedGraphNodePairInfo, m_edge, const zvaiDirectedGraphExplicitCost::Edge*),
        zvReflect::END_OF_MEMBERS};
    // The instance and the parameters are const, so the task reads them, while the results pointer
    // is writable. The generator contexts are a const table of pointers, which the rows follow
    // from table to context to generator.
    constexpr Member s_navMeshCutFaceTaskMembers[] = {
        ZV_TRACKED(zvaiNavMeshCutFaceTask, m_sharedCounter, zvUint32*),
        ZV_TRACKED(zvaiNavMeshCutFaceTask, m_meshInstance, const zvaiNavMeshInstance*),
        ZV_TRACKED(zvaiNavMeshCutFaceTask, m_generatorContexts, zvaiSilhouetteGeneratorSectionContext* const*),
        ZV_TRACKED(zvaiNavMeshCutFaceTask, m_results, zvaiFaceCutResults*),
        ZV_TRACKED(zvaiNavMeshCutFaceTask, m_generationParams, const zvaiSilhouetteGenerationParameters*),
        zvReflect::END_OF_MEMBERS};
    // The search parameters are a copy inside the task, so the modifier and the filter are reached
    // through the row of the parameters. The streaming info is a pointer to the whole const array
    // object, not to its first element.
    constexpr Member s_navMeshAStarTaskMembers[] = {
        ZV_TRACKED(zvaiNavMeshAStarTask, m_sharedCounter, zvUint32*),
        ZV_TRACKED(zvaiNavMeshAStarTask, m_searchParameters, zvaiNavMeshPathSearchParameters),
        ZV_TRACKED(zvaiNavMeshAStarTask, m_streamingSectionInfo,
                   const zvArray<zvaiStreamingCollectionInstanceInfo, zvContainerHeapAllocator>*),
        ZV_TRACKED(zvaiNavMeshAStarTask, m_commands, zvaiNavMeshAStarCommand*), zvReflect::END_OF_MEMBERS};
    // Has the same entries as the A* task and the same command type. The two are distinct classes,
    // so the offsets have to be formed separately for each, even where they turn out equal.
    constexpr Member s_navMeshPathfindingTaskMembers[] = {
        ZV_TRACKED(zvaiNavMeshPathfindingTask, m_sharedCounter, zvUint32*),
        ZV_TRACKED(zvaiNavMeshPathfindingTask, m_searchParameters, zvaiNavMeshPathSearchParameters),
        ZV_TRACKED(zvaiNavMeshPathfindingTask, m_streamingSectionInfo,
                   const zvArray<zvaiStreamingCollectionInstanceInfo, zvContainerHeapAllocator>*),
        ZV_TRACKED(zvaiNavMeshPathfindingTask, m_commands, zvaiNavMeshAStarCommand*), zvReflect::END_OF_MEMBERS};
    // Follows the mesh A* task with volume parameters and volume commands. The streaming info has
    // the same type in both, since one slot can hold mesh and volume instances alike.
    constexpr Member s_navVolumeAStarTaskMembers[] = {
        ZV_TRACKED(zvaiNavVolumeAStarTask, m_sharedCounter, zvUint32*),
        ZV_TRACKED(zvaiNavVolumeAStarTask, m_searchParameters, zvaiNavVolumePathSearchParameters),
        ZV_TRACKED(zvaiNavVolumeAStarTask, m_streamingSectionInfo,
                   const zvArray<zvaiStreamingCollectionInstanceInfo, zvContainerHeapAllocator>*),
        ZV_TRACKED(zvaiNavVolumeAStarTask, m_commands, zvaiNavVolumeAStarCommand*), zvReflect::END_OF_MEMBERS};
    // Shares the command type with the volume A* task, just as the two mesh tasks share theirs.
    // Its nested TaskType enumeration has a plain row.
    constexpr Member s_navVolumePathfindingTaskMembers[] = {
        ZV_TRACKED(zvaiNavVolumePathfindingTask, m_sharedCounter, zvUint32*),
        ZV_TRACKED(zvaiNavVolumePathfindingTask, m_searchParameters, zvaiNavVolumePathSearchParameters),
        ZV_TRACKED(zvaiNavVolumePathfindingTask, m_streamingSectionInfo,
                   const zvArray<zvaiStreamingCollectionInstanceInfo, zvContainerHeapAllocator>*),
        ZV_TRACKED(zvaiNavVolumePathfindingTask, m_commands, zvaiNavVolumeAStarCommand*), zvReflect::END_OF_MEMBERS};
    // The original volume is a pointer that the helpers in zvaiNavVolumeUtils follow for
    // validation and cell volumes. The cell map, the instanced cells and the owned edges are the
    // instance's own blocks, and the cell instances are plain.
    constexpr Member s_navVolumeInstanceMembers[] = {
        ZV_TRACKED(zvaiNavVolumeInstance, m_originalVolume, zvaiNavVolume*),
        ZV_TRACKED(zvaiNavVolumeInstance, m_cellMap, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiNavVolumeInstance, m_instancedCells,
                   zvArray<zvaiNavVolumeInstance::CellInstance, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiNavVolumeInstance, m_ownedEdges, zvArray<zvaiNavVolumeInstance::Edge, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The parameters are embedded, so the settings themselves have no direct pointer. The entry is
    // still needed: without it the modifier and the filter inside the parameters wouldn't be found
    // from here.
    constexpr Member s_hierarchyUtilsClusterSettingsMembers[] = {
        ZV_TRACKED(zvaiHierarchyUtils::ClusterSettings, m_searchParameters, zvaiNavMeshPathSearchParameters),
        zvReflect::END_OF_MEMBERS};
    // Goals are arrays held by the input, so a request can have many of them. The same buffer type
    // appears twice, once for the search on the mesh and once for the search on the cluster graph,
    // and each has its own pair of untyped pointers.
    constexpr Member s_pathfindingUtilFindPathInputMembers[] = {
        ZV_TRACKED(zvaiPathfindingUtil::FindPathInput, m_goalPoints, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiPathfindingUtil::FindPathInput, m_goalFaceKeys,
                   zvArray<zvaiPackedKey, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiPathfindingUtil::FindPathInput, m_searchParameters, zvaiNavMeshPathSearchParameters),
        ZV_TRACKED(zvaiPathfindingUtil::FindPathInput, m_searchBuffers, zvaiSearchParameters::SearchBuffers),
        ZV_TRACKED(zvaiPathfindingUtil::FindPathInput, m_hierarchySearchBuffers, zvaiSearchParameters::SearchBuffers),
        zvReflect::END_OF_MEMBERS};
    // There is one set of search buffers here, not two as for meshes, which fits the volume search
    // having no coarse search. Goals are named by cell keys.
    constexpr Member s_volumePathfindingUtilFindPathInputMembers[] = {
        ZV_TRACKED(zvaiVolumePathfindingUtil::FindPathInput, m_goalPoints,
                   zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiVolumePathfindingUtil::FindPathInput, m_goalCellKeys,
                   zvArray<zvaiPackedKey, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiVolumePathfindingUtil::FindPathInput, m_searchParameters, zvaiNavVolumePathSearchParameters),
        ZV_TRACKED(zvaiVolumePathfindingUtil::FindPathInput, m_searchBuffers, zvaiSearchParameters::SearchBuffers),
        zvReflect::END_OF_MEMBERS};
    // Mirrors the world's own members: the avoidance pair properties as a pointer and the two
    // default path inputs by value. Through those inputs the construction info also leads to goal
    // arrays and search buffers.
    constexpr Member s_worldCinfoMembers[] = {
        ZV_TRACKED(zvaiWorld::Cinfo, m_avoidancePairProps, zvaiAvoidancePairProperties*),
        ZV_TRACKED(zvaiWorld::Cinfo, m_pathfindingInput, zvaiPathfindingUtil::FindPathInput),
        ZV_TRACKED(zvaiWorld::Cinfo, m_volumePathfindingInput, zvaiVolumePathfindingUtil::FindPathInput),
        zvReflect::END_OF_MEMBERS};
    // Characters and steering inputs are pointers to const zvArrayBase objects, so the allocator
    // isn't part of these types, unlike in the serialisable context. The callback sees the arrays
    // without holding them.
    constexpr Member s_worldCharacterStepCallbackContextMembers[] = {
        ZV_TRACKED(zvaiWorld::CharacterStepCallbackContext, m_world, zvaiWorld*),
        ZV_TRACKED(zvaiWorld::CharacterStepCallbackContext, m_characters, const zvArrayBase<zvaiCharacter*>*),
        ZV_TRACKED(zvaiWorld::CharacterStepCallbackContext, m_localSteeringInputs,
                   const zvArrayBase<zvaiLocalSteeringInput>*),
        zvReflect::END_OF_MEMBERS};

    // One row for each type. The template argument gives the compiler the real type, and the
    // string is the name by which the tracker finds it, so the two must be kept in agreement by
    // hand. Types with a member table are class rows, interfaces and classes without tracked
    // members pass no table, and plain data, enumerations and purely static helpers use basic
    // rows. A base name is given in a few rows only; elsewhere a table must repeat inherited
    // pointers. The rows are constant, so they are ready before any start-up code runs.
    constexpr ClassDef s_rows[] = {
        zvReflect::classLayout<zvaiAstarCostModifier>("zvaiAstarCostModifier", s_scope, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiAstarCostModifier::CostModifierType>("zvaiAstarCostModifier::CostModifierType",
                                                                           s_scope),
        zvReflect::classLayout<zvaiAstarCostModifier::DirectedGraphGetModifiedCostCallbackContext>(
            "zvaiAstarCostModifier::DirectedGraphGetModifiedCostCallbackContext", s_scope,
            s_astarCostModifierDirectedGraphGetModifiedCostCallbackContextMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiDefaultAstarCostModifier>("zvaiDefaultAstarCostModifier", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiAstarEdgeFilter>("zvaiAstarEdgeFilter", s_scope, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiAstarEdgeFilter::EdgeFilterType>("zvaiAstarEdgeFilter::EdgeFilterType", s_scope),
        zvReflect::classLayout<zvaiAstarEdgeFilter::DirectedGraphIsEnabledCallbackContext>(
            "zvaiAstarEdgeFilter::DirectedGraphIsEnabledCallbackContext", s_scope,
            s_astarEdgeFilterDirectedGraphIsEnabledCallbackContextMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiDefaultAstarEdgeFilter>("zvaiDefaultAstarEdgeFilter", s_scope, "zvaiAstarEdgeFilter",
                                                           true),
        zvReflect::classLayout<zvaiHierarchicalGraphHeuristic>(
            "zvaiHierarchicalGraphHeuristic", s_scope,
            zvAiPathfindingTrackerLayouts::s_hierarchicalGraphHeuristicMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiHierarchicalNavMeshHeuristic>("zvaiHierarchicalNavMeshHeuristic", s_scope,
                                                                 s_hierarchicalNavMeshHeuristicMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiHeapOpenSet>("zvaiHeapOpenSet", s_scope,
                                                zvAiPathfindingTrackerLayouts::s_heapOpenSetMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiHeapOpenSet::IndexCostPair>("zvaiHeapOpenSet::IndexCostPair", s_scope),
        zvReflect::classLayout<zvaiDirectedGraphEuclideanSearch>(
            "zvaiDirectedGraphEuclideanSearch", s_scope,
            zvAiPathfindingTrackerLayouts::s_directedGraphEuclideanSearchMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiDirectedGraphSearch>("zvaiDirectedGraphSearch", s_scope,
                                                        zvAiPathfindingTrackerLayouts::s_directedGraphSearchMembers,
                                                        ZV_NULL, false),
        zvReflect::classLayout<zvaiDirectedGraphSearch::StartGoalInfo>(
            "zvaiDirectedGraphSearch::StartGoalInfo", s_scope, s_directedGraphSearchStartGoalInfoMembers, ZV_NULL,
            false),
        zvReflect::classLayout<zvaiNavMeshSearch>(
            "zvaiNavMeshSearch", s_scope, zvAiPathfindingTrackerLayouts::s_navMeshSearchMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavMeshSearch::StartGoalInfo>("zvaiNavMeshSearch::StartGoalInfo", s_scope,
                                                                 s_navMeshSearchStartGoalInfoMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavVolumeSearch>(
            "zvaiNavVolumeSearch", s_scope, zvAiPathfindingTrackerLayouts::s_navVolumeSearchMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavVolumeSearch::StartGoalInfo>(
            "zvaiNavVolumeSearch::StartGoalInfo", s_scope, s_navVolumeSearchStartGoalInfoMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiSearchParameters>("zvaiSearchParameters", s_scope),
        zvReflect::basicLayoutRow<zvaiSearchParameters::ElementSizes>("zvaiSearchParameters::ElementSizes", s_scope),
        zvReflect::basicLayoutRow<zvaiSearchParameters::MemoryDefaultsSingleThreaded>(
            "zvaiSearchParameters::MemoryDefaultsSingleThreaded", s_scope),
        zvReflect::basicLayoutRow<zvaiSearchParameters::MemoryDefaultsMultiThreaded>(
            "zvaiSearchParameters::MemoryDefaultsMultiThreaded", s_scope),
        zvReflect::basicLayoutRow<zvaiSearchParameters::BufferSizes>("zvaiSearchParameters::BufferSizes", s_scope),
        zvReflect::classLayout<zvaiSearchParameters::SearchBuffers>(
            "zvaiSearchParameters::SearchBuffers", s_scope, s_searchParametersSearchBuffersMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiSearchMemoryInfo>("zvaiSearchMemoryInfo", s_scope, s_searchMemoryInfoMembers,
                                                     ZV_NULL, false),
        zvReflect::classLayout<zvaiSearchMemoryStorage>("zvaiSearchMemoryStorage", s_scope,
                                                        s_searchMemoryStorageMembers, "zvaiSearchMemoryInfo", false),
        zvReflect::classLayout<zvaiSearchMemoryLocalStorage>("zvaiSearchMemoryLocalStorage", s_scope,
                                                             s_searchMemoryLocalStorageMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiHashSearchState>(
            "zvaiHashSearchState", s_scope, zvAiPathfindingTrackerLayouts::s_hashSearchStateMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiSearchStateNode>("zvaiSearchStateNode", s_scope),
        zvReflect::basicLayoutRow<zvaiAstarOutputParameters>("zvaiAstarOutputParameters", s_scope),
        zvReflect::classLayout<zvaiBehavior>("zvaiBehavior", s_scope, s_behaviorMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiEdgePath>("zvaiEdgePath", s_scope, s_edgePathMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiEdgePath::PpivResult>("zvaiEdgePath::PpivResult", s_scope),
        zvReflect::basicLayoutRow<zvaiEdgePath::FollowingCornerInfo>("zvaiEdgePath::FollowingCornerInfo", s_scope),
        zvReflect::basicLayoutRow<zvaiEdgePath::Edge>("zvaiEdgePath::Edge", s_scope),
        zvReflect::basicLayoutRow<zvaiEdgePath::TraversalState>("zvaiEdgePath::TraversalState", s_scope),
        zvReflect::basicLayoutRow<zvaiEdgePathSteeringUtil>("zvaiEdgePathSteeringUtil", s_scope),
        zvReflect::classLayout<zvaiObstacleCollector>("zvaiObstacleCollector", s_scope, s_obstacleCollectorMembers,
                                                      ZV_NULL, false),
        zvReflect::classLayout<zvaiObstacleGenerator>("zvaiObstacleGenerator", s_scope, s_obstacleGeneratorMembers,
                                                      ZV_NULL, false),
        zvReflect::classLayout<zvaiSimpleObstacleGenerator>("zvaiSimpleObstacleGenerator", s_scope,
                                                            s_simpleObstacleGeneratorMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiVelocityCandidateGenerator>("zvaiVelocityCandidateGenerator", s_scope,
                                                               s_velocityCandidateGeneratorMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiVelocityCandidateScores>("zvaiVelocityCandidateScores", s_scope,
                                                            s_velocityCandidateScoresMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiMovementProperties>("zvaiMovementProperties", s_scope),
        zvReflect::classLayout<zvaiAvoidanceProperties>("zvaiAvoidanceProperties", s_scope, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiAvoidanceProperties::NearbyBoundariesSearchType>(
            "zvaiAvoidanceProperties::NearbyBoundariesSearchType", s_scope),
        zvReflect::classLayout<zvaiAvoidancePairProperties>("zvaiAvoidancePairProperties", s_scope,
                                                            s_avoidancePairPropertiesMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiAvoidancePairProperties::PairData>("zvaiAvoidancePairProperties::PairData",
                                                                         s_scope),
        zvReflect::basicLayoutRow<zvaiAvoidanceSolver>("zvaiAvoidanceSolver", s_scope),
        zvReflect::basicLayoutRow<zvaiAvoidanceSolver::WorldInfo>("zvaiAvoidanceSolver::WorldInfo", s_scope),
        zvReflect::basicLayoutRow<zvaiAvoidanceSolver::SphereObstacle>("zvaiAvoidanceSolver::SphereObstacle", s_scope),
        zvReflect::basicLayoutRow<zvaiAvoidanceSolver::BoundaryObstacle>("zvaiAvoidanceSolver::BoundaryObstacle",
                                                                         s_scope),
        zvReflect::classLayout<zvaiAvoidanceSolver::ObstacleAgent>(
            "zvaiAvoidanceSolver::ObstacleAgent", s_scope, s_avoidanceSolverObstacleAgentMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiAvoidanceSolver::SteeringAgent>(
            "zvaiAvoidanceSolver::SteeringAgent", s_scope, s_avoidanceSolverSteeringAgentMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiAvoidanceSolverUtils>("zvaiAvoidanceSolverUtils", s_scope),
        zvReflect::classLayout<zvaiLocalSteeringFilter>("zvaiLocalSteeringFilter", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiLocalSteeringInput>("zvaiLocalSteeringInput", s_scope, s_localSteeringInputMembers,
                                                       ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiLocalSteeringOutput>("zvaiLocalSteeringOutput", s_scope),
        zvReflect::basicLayoutRow<zvaiAdaptiveRanger>("zvaiAdaptiveRanger", s_scope),
        zvReflect::basicLayoutRow<zvaiCharacterUtil>("zvaiCharacterUtil", s_scope),
        zvReflect::classLayout<zvaiCharacterUtil::ProcessedPath>("zvaiCharacterUtil::ProcessedPath", s_scope,
                                                                 s_characterUtilProcessedPathMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiCharacterUtil::GetFaceForPathfindingSettings>(
            "zvaiCharacterUtil::GetFaceForPathfindingSettings", s_scope),
        zvReflect::basicLayoutRow<zvaiCharacterUtil::ProjectToMeshSettings>("zvaiCharacterUtil::ProjectToMeshSettings",
                                                                            s_scope),
        zvReflect::classLayout<zvaiCharacter>("zvaiCharacter", s_scope, s_characterMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiCharacter::State>("zvaiCharacter::State", s_scope),
        zvReflect::basicLayoutRow<zvaiCharacter::AvoidanceEnabledMaskBits>("zvaiCharacter::AvoidanceEnabledMaskBits",
                                                                           s_scope),
        zvReflect::basicLayoutRow<zvaiCharacter::AvoidanceState>("zvaiCharacter::AvoidanceState", s_scope),
        zvReflect::classLayout<zvaiCharacter::BehaviorListener>("zvaiCharacter::BehaviorListener", s_scope, ZV_NULL,
                                                                false),
        zvReflect::basicLayoutRow<zvaiCharacter::BehaviorListener::FailureCause>(
            "zvaiCharacter::BehaviorListener::FailureCause", s_scope),
        zvReflect::classLayout<zvaiCharacter::BehaviorListener::UserEdgeEntry>(
            "zvaiCharacter::BehaviorListener::UserEdgeEntry", s_scope, s_characterBehaviorListenerUserEdgeEntryMembers,
            ZV_NULL, false),
        zvReflect::classLayout<zvaiCharacter::Cinfo>("zvaiCharacter::Cinfo", s_scope, s_characterCinfoMembers, ZV_NULL,
                                                     false),
        zvReflect::classLayout<zvaiPath>("zvaiPath", s_scope, s_pathMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiPath::PathPointBits>("zvaiPath::PathPointBits", s_scope),
        zvReflect::basicLayoutRow<zvaiPath::ReferenceFrame>("zvaiPath::ReferenceFrame", s_scope),
        zvReflect::basicLayoutRow<zvaiPath::PathPoint>("zvaiPath::PathPoint", s_scope),
        zvReflect::classLayout<zvaiDynamicNavMeshQueryMediator>("zvaiDynamicNavMeshQueryMediator", s_scope,
                                                                s_dynamicNavMeshQueryMediatorMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavMeshQueryMediator>("zvaiNavMeshQueryMediator", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavMeshQueryMediator::QueryInputBase>(
            "zvaiNavMeshQueryMediator::QueryInputBase", s_scope, s_navMeshQueryMediatorQueryInputBaseMembers, ZV_NULL,
            false),
        zvReflect::classLayout<zvaiNavMeshQueryMediator::GetClosestPointInput>(
            "zvaiNavMeshQueryMediator::GetClosestPointInput", s_scope,
            s_navMeshQueryMediatorGetClosestPointInputMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiNavMeshQueryMediator::GetClosestBoundaryEdgeInput>(
            "zvaiNavMeshQueryMediator::GetClosestBoundaryEdgeInput", s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshQueryMediator::RaycastInput>("zvaiNavMeshQueryMediator::RaycastInput",
                                                                          s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshQueryMediator::SphereCastInput>(
            "zvaiNavMeshQueryMediator::SphereCastInput", s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshQueryMediator::BidirectionalRaycastInput>(
            "zvaiNavMeshQueryMediator::BidirectionalRaycastInput", s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshQueryMediator::HitDetails>("zvaiNavMeshQueryMediator::HitDetails",
                                                                        s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshQueryMediator::AabbQueryInput>("zvaiNavMeshQueryMediator::AabbQueryInput",
                                                                            s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshQueryMediator::CoherentInput>("zvaiNavMeshQueryMediator::CoherentInput",
                                                                           s_scope),
        zvReflect::classLayout<zvaiStaticTreeNavMeshQueryMediator>("zvaiStaticTreeNavMeshQueryMediator", s_scope,
                                                                   s_staticTreeMediatorMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiAabbTreeNavVolumeMediator>("zvaiAabbTreeNavVolumeMediator", s_scope,
                                                              s_aabbTreeNavVolumeMediatorMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiDynamicNavVolumeMediator>("zvaiDynamicNavVolumeMediator", s_scope,
                                                             s_dynamicNavVolumeMediatorMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavVolumeMediator>("zvaiNavVolumeMediator", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavVolumeMediator::QueryInputBase>(
            "zvaiNavVolumeMediator::QueryInputBase", s_scope, s_navVolumeMediatorQueryInputBaseMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiNavVolumeMediator::GetClosestPointInput>(
            "zvaiNavVolumeMediator::GetClosestPointInput", s_scope),
        zvReflect::basicLayoutRow<zvaiNavVolumeMediator::AabbQueryInput>("zvaiNavVolumeMediator::AabbQueryInput",
                                                                         s_scope),
        zvReflect::classLayout<zvaiSpatialQueryHitFilter>("zvaiSpatialQueryHitFilter", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiCarver>("zvaiCarver", s_scope, s_carverMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiCarver::FlagBits>("zvaiCarver::FlagBits", s_scope),
        zvReflect::classLayout<zvaiInvertedAabbVolume>("zvaiInvertedAabbVolume", s_scope, s_invertedAabbVolumeMembers,
                                                       ZV_NULL, false),
        zvReflect::classLayout<zvaiMaterialPainter>("zvaiMaterialPainter", s_scope, s_materialPainterMembers, ZV_NULL,
                                                    false),
        zvReflect::classLayout<zvaiMaterialPainter::ResolveOverlapCallback>(
            "zvaiMaterialPainter::ResolveOverlapCallback", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiPlaneVolume>("zvaiPlaneVolume", s_scope, s_planeVolumeMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiReferenceFrame>("zvaiReferenceFrame", s_scope),
        zvReflect::classLayout<zvaiVolume>("zvaiVolume", s_scope, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiPersistentFaceKey>("zvaiPersistentFaceKey", s_scope),
        zvReflect::basicLayoutRow<zvaiPersistentEdgeKey>("zvaiPersistentEdgeKey", s_scope),
        zvReflect::classLayout<zvaiNavMeshCutter>("zvaiNavMeshCutter", s_scope, s_navMeshCutterMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiNavMeshCutter::ClearanceResetMethod>("zvaiNavMeshCutter::ClearanceResetMethod",
                                                                           s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshCutter::GatherCutEdgesMode>("zvaiNavMeshCutter::GatherCutEdgesMode",
                                                                         s_scope),
        zvReflect::classLayout<zvaiNavMeshCutter::SavedConnectivity>(
            "zvaiNavMeshCutter::SavedConnectivity", s_scope, s_navMeshCutterSavedConnectivityMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiNavMeshCutter::FaceEdgePair>("zvaiNavMeshCutter::FaceEdgePair", s_scope),
        zvReflect::classLayout<zvaiNavMeshCutter::MeshInfo>("zvaiNavMeshCutter::MeshInfo", s_scope,
                                                            s_navMeshCutterMeshInfoMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiNavMeshCutterHelper>("zvaiNavMeshCutterHelper", s_scope),
        zvReflect::classLayout<zvaiCutPieceBoxes>("zvaiCutPieceBoxes", s_scope, s_cutPieceBoxesMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiCutPieceBoxes::Section>("zvaiCutPieceBoxes::Section", s_scope,
                                                           s_cutPieceBoxesSectionMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavMeshSilhouetteSelector>("zvaiNavMeshSilhouetteSelector", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiOverlapManagerSection>("zvaiOverlapManagerSection", s_scope,
                                                          s_overlapManagerSectionMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiOverlapManagerSection::GeneratorData>(
            "zvaiOverlapManagerSection::GeneratorData", s_scope, s_overlapManagerSectionGeneratorDataMembers, ZV_NULL,
            false),
        zvReflect::classLayout<zvaiOverlapManager>("zvaiOverlapManager", s_scope, s_overlapManagerMembers, ZV_NULL,
                                                   false),
        zvReflect::basicLayoutRow<zvaiOverlapManager::UpdateFlags>("zvaiOverlapManager::UpdateFlags", s_scope),
        zvReflect::basicLayoutRow<zvaiReferenceFrameAndExtrusion>("zvaiReferenceFrameAndExtrusion", s_scope),
        zvReflect::classLayout<zvaiSilhouetteGeneratorSectionContext>("zvaiSilhouetteGeneratorSectionContext", s_scope,
                                                                      s_silhouetteGeneratorSectionContextMembers,
                                                                      ZV_NULL, false),
        zvReflect::classLayout<zvaiSilhouettePriorityController>("zvaiSilhouettePriorityController", s_scope, ZV_NULL,
                                                                 false),
        zvReflect::classLayout<zvaiDefaultSilhouettePriorityController>("zvaiDefaultSilhouettePriorityController",
                                                                        s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiPhysicsBridgeBase>("zvaiPhysicsBridgeBase", s_scope, s_physicsBridgeBaseMembers,
                                                      ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiPhysicsBridgeBase::BodyTypeFlagBits>("zvaiPhysicsBridgeBase::BodyTypeFlagBits",
                                                                           s_scope),
        zvReflect::basicLayoutRow<zvaiConvex2dUtils>("zvaiConvex2dUtils", s_scope),
        zvReflect::classLayout<zvaiPhysicsBodySilhouetteGeneratorBase>(
            "zvaiPhysicsBodySilhouetteGeneratorBase", s_scope, s_physicsBodySilhouetteGeneratorBaseMembers, ZV_NULL,
            false),
        zvReflect::classLayout<zvaiPointCloudSilhouetteGenerator>(
            "zvaiPointCloudSilhouetteGenerator", s_scope, s_pointCloudSilhouetteGeneratorMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiPointCloudSilhouetteGenerator::DetailLevel>(
            "zvaiPointCloudSilhouetteGenerator::DetailLevel", s_scope),
        zvReflect::basicLayoutRow<zvaiPointCloudSilhouetteGenerator::PointCloudFlagBits>(
            "zvaiPointCloudSilhouetteGenerator::PointCloudFlagBits", s_scope),
        zvReflect::basicLayoutRow<zvaiSilhouetteGenerationParameters>("zvaiSilhouetteGenerationParameters", s_scope),
        zvReflect::classLayout<zvaiSilhouetteGenerator>("zvaiSilhouetteGenerator", s_scope,
                                                        s_silhouetteGeneratorMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiSilhouetteGenerator::GeneratorType>("zvaiSilhouetteGenerator::GeneratorType",
                                                                          s_scope),
        zvReflect::basicLayoutRow<zvaiSilhouetteGenerator::ForceGenerateOntoPpuReasons>(
            "zvaiSilhouetteGenerator::ForceGenerateOntoPpuReasons", s_scope),
        zvReflect::basicLayoutRow<zvaiSilhouetteGenerator::ExpansionFlags>("zvaiSilhouetteGenerator::ExpansionFlags",
                                                                           s_scope),
        zvReflect::basicLayoutRow<zvaiSilhouetteReferenceFrame>("zvaiSilhouetteReferenceFrame", s_scope),
        zvReflect::classLayout<zvaiConvexSilhouetteSet>("zvaiConvexSilhouetteSet", s_scope,
                                                        s_convexSilhouetteSetMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiAgentTraversalInfo>("zvaiAgentTraversalInfo", s_scope),
        zvReflect::classLayout<zvaiDirectedGraphExplicitCost>("zvaiDirectedGraphExplicitCost", s_scope,
                                                              s_directedGraphExplicitCostMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiDirectedGraphExplicitCost::Constants>("zvaiDirectedGraphExplicitCost::Constants",
                                                                            s_scope),
        zvReflect::basicLayoutRow<zvaiDirectedGraphExplicitCost::Node>("zvaiDirectedGraphExplicitCost::Node", s_scope),
        zvReflect::basicLayoutRow<zvaiDirectedGraphExplicitCost::Edge>("zvaiDirectedGraphExplicitCost::Edge", s_scope),
        zvReflect::classLayout<zvaiGraphBuilder>("zvaiGraphBuilder", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiDirectedGraphExplicitCostBuilder>(
            "zvaiDirectedGraphExplicitCostBuilder", s_scope, s_directedGraphExplicitCostBuilderMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiDirectedGraphExplicitCostBuilder::BuildOptions>(
            "zvaiDirectedGraphExplicitCostBuilder::BuildOptions", s_scope),
        zvReflect::basicLayoutRow<zvaiDirectedGraphExplicitCostBuilder::Link>(
            "zvaiDirectedGraphExplicitCostBuilder::Link", s_scope),
        zvReflect::classLayout<zvaiHashingDirectedGraphBuilder>("zvaiHashingDirectedGraphBuilder", s_scope,
                                                                s_hashingDirectedGraphBuilderMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiDirectedGraphInstance>("zvaiDirectedGraphInstance", s_scope,
                                                          s_directedGraphInstanceMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiDirectedGraphInstance::FreeBlockList>(
            "zvaiDirectedGraphInstance::FreeBlockList", s_scope, s_directedGraphInstanceFreeBlockListMembers, ZV_NULL,
            false),
        zvReflect::classLayout<zvaiDirectedGraphNodePairInfo>("zvaiDirectedGraphNodePairInfo", s_scope,
                                                              s_directedGraphNodePairInfoMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiDirectedGraphNodePairInfo::NodeInfo>(
            "zvaiDirectedGraphNodePairInfo::NodeInfo", s_scope, s_directedGraphNodePairInfoNodeInfoMembers, ZV_NULL,
            false),
        zvReflect::classLayout<zvaiDirectedGraphVisitor>("zvaiDirectedGraphVisitor", s_scope,
                                                         zvAiPathfindingTrackerLayouts::s_directedGraphVisitorMembers,
                                                         ZV_NULL, false),
        zvReflect::classLayout<zvaiGraphPathSearchParameters>("zvaiGraphPathSearchParameters", s_scope,
                                                              s_graphPathSearchParametersMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiGraphUtils>("zvaiGraphUtils", s_scope),
        zvReflect::classLayout<zvaiNavMeshFaceGraph>("zvaiNavMeshFaceGraph", s_scope, s_navMeshFaceGraphMembers,
                                                     ZV_NULL, false),
        zvReflect::classLayout<zvaiNavMeshSectionGraph>("zvaiNavMeshSectionGraph", s_scope,
                                                        s_navMeshSectionGraphMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiNavMeshSectionGraph::Flags>("zvaiNavMeshSectionGraph::Flags", s_scope),
        zvReflect::classLayout<zvaiNavVolumeGraph>("zvaiNavVolumeGraph", s_scope, s_navVolumeGraphMembers, ZV_NULL,
                                                   false),
        zvReflect::classLayout<zvaiNavMeshCutFaceTask>("zvaiNavMeshCutFaceTask", s_scope, s_navMeshCutFaceTaskMembers,
                                                       ZV_NULL, false),
        zvReflect::classLayout<zvaiNavMeshClusteringTask>("zvaiNavMeshClusteringTask", s_scope,
                                                          s_navMeshClusteringTaskMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavMeshGenerationTask>("zvaiNavMeshGenerationTask", s_scope,
                                                          s_navMeshGenerationTaskMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiAvoidanceSolverCommand>("zvaiAvoidanceSolverCommand", s_scope,
                                                           s_avoidanceSolverCommandMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiAvoidanceSolverTask>("zvaiAvoidanceSolverTask", s_scope,
                                                        s_avoidanceSolverTaskMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiBehaviorCalcVelocitiesTask>("zvaiBehaviorCalcVelocitiesTask", s_scope,
                                                               s_behaviorCalcVelocitiesTaskMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavMeshAStarTask>("zvaiNavMeshAStarTask", s_scope, s_navMeshAStarTaskMembers,
                                                     ZV_NULL, false),
        zvReflect::classLayout<zvaiNavMeshPathfindingTask>("zvaiNavMeshPathfindingTask", s_scope,
                                                           s_navMeshPathfindingTaskMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiNavMeshPathfindingTask::TaskType>("zvaiNavMeshPathfindingTask::TaskType",
                                                                        s_scope),
        zvReflect::classLayout<zvaiNavMeshAStarCommand>("zvaiNavMeshAStarCommand", s_scope,
                                                        s_navMeshAStarCommandMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavVolumeAStarTask>("zvaiNavVolumeAStarTask", s_scope, s_navVolumeAStarTaskMembers,
                                                       ZV_NULL, false),
        zvReflect::classLayout<zvaiNavVolumePathfindingTask>("zvaiNavVolumePathfindingTask", s_scope,
                                                             s_navVolumePathfindingTaskMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiNavVolumePathfindingTask::TaskType>("zvaiNavVolumePathfindingTask::TaskType",
                                                                          s_scope),
        zvReflect::classLayout<zvaiNavVolumeAStarCommand>("zvaiNavVolumeAStarCommand", s_scope,
                                                          s_navVolumeAStarCommandMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiDefaultTask>("zvaiDefaultTask", s_scope, s_defaultTaskMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiDefaultTask::SpuType>("zvaiDefaultTask::SpuType", s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshPathSmoothingUtil>("zvaiNavMeshPathSmoothingUtil", s_scope),
        zvReflect::classLayout<zvaiStringPulling>(
            "zvaiStringPulling", s_scope, zvAiPathfindingTrackerLayouts::s_stringPullingMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiStringPulling::Side>("zvaiStringPulling::Side", s_scope),
        zvReflect::basicLayoutRow<zvaiStringPulling::Type>("zvaiStringPulling::Type", s_scope),
        zvReflect::basicLayoutRow<zvaiStringPulling::Vertex>("zvaiStringPulling::Vertex", s_scope),
        zvReflect::classLayout<zvaiStringPulling::Funnel>("zvaiStringPulling::Funnel", s_scope,
                                                          s_stringPullingFunnelMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiStringPulling::Funnel::Iterator>("zvaiStringPulling::Funnel::Iterator", s_scope),
        zvReflect::classLayout<zvaiStreamingCollection::InstanceInfo>(
            "zvaiStreamingCollectionInstanceInfo", s_scope, s_streamingCollectionInstanceInfoMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiStreamingCollection>("zvaiStreamingCollection", s_scope,
                                                        s_streamingCollectionMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiStreamingManager>("zvaiStreamingManager", s_scope, ZV_NULL, false),
        zvReflect::classLayout<Set>("zvaiStreamingSet", s_scope, s_setMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<Set::NavMeshConnection>("zvaiStreamingSet::NavMeshConnection", s_scope),
        zvReflect::basicLayoutRow<Set::GraphConnection>("zvaiStreamingSet::GraphConnection", s_scope),
        zvReflect::basicLayoutRow<Set::VolumeConnection>("zvaiStreamingSet::VolumeConnection", s_scope),
        zvReflect::basicLayoutRow<zvaiStreamingUtils>("zvaiStreamingUtils", s_scope),
        zvReflect::basicLayoutRow<zvaiUserEdgeUtils>("zvaiUserEdgeUtils", s_scope),
        zvReflect::basicLayoutRow<zvaiUserEdgeUtils::UserEdgeDirection>("zvaiUserEdgeUtils::UserEdgeDirection",
                                                                        s_scope),
        zvReflect::basicLayoutRow<zvaiUserEdgeUtils::UserEdgeSetupSpace>("zvaiUserEdgeUtils::UserEdgeSetupSpace",
                                                                         s_scope),
        zvReflect::basicLayoutRow<zvaiUserEdgeUtils::ClearanceResetMode>("zvaiUserEdgeUtils::ClearanceResetMode",
                                                                         s_scope),
        zvReflect::basicLayoutRow<zvaiUserEdgeUtils::Obb>("zvaiUserEdgeUtils::Obb", s_scope),
        zvReflect::basicLayoutRow<zvaiUserEdgeUtils::UserEdgeSetup>("zvaiUserEdgeUtils::UserEdgeSetup", s_scope),
        zvReflect::basicLayoutRow<zvaiUserEdgeUtils::UserEdgePair>("zvaiUserEdgeUtils::UserEdgePair", s_scope),
        zvReflect::basicLayoutRow<zvaiUserEdgeUtils::UpdateParameters>("zvaiUserEdgeUtils::UpdateParameters", s_scope),
        zvReflect::basicLayoutRow<zvaiUserEdgeUtils::CutMeshUpdateParameters>(
            "zvaiUserEdgeUtils::CutMeshUpdateParameters", s_scope),
        zvReflect::basicLayoutRow<zvaiUserEdgeUtils::RemoveParameters>("zvaiUserEdgeUtils::RemoveParameters", s_scope),
        zvReflect::classLayout<zvaiUserEdgeSetupArray>("zvaiUserEdgeSetupArray", s_scope, s_userEdgeSetupArrayMembers,
                                                       ZV_NULL, false),
        zvReflect::classLayout<zvaiUserEdgePairArray>("zvaiUserEdgePairArray", s_scope, s_userEdgePairArrayMembers,
                                                      ZV_NULL, false),
        zvReflect::classLayout<Mesh>("zvaiNavMesh", s_scope, s_meshMembers, "zvReferencedObject", true),
        zvReflect::basicLayoutRow<Mesh::FaceFlagBits>("zvaiNavMesh::FaceFlagBits", s_scope),
        zvReflect::basicLayoutRow<Mesh::NavMeshFlagBits>("zvaiNavMesh::NavMeshFlagBits", s_scope),
        zvReflect::basicLayoutRow<Mesh::Constants>("zvaiNavMesh::Constants", s_scope),
        zvReflect::basicLayoutRow<Mesh::EdgeFlagBits>("zvaiNavMesh::EdgeFlagBits", s_scope),
        zvReflect::basicLayoutRow<Mesh::Face>("zvaiNavMesh::Face", s_scope),
        zvReflect::basicLayoutRow<Mesh::Edge>("zvaiNavMesh::Edge", s_scope),
        zvReflect::basicLayoutRow<Mesh::AddEdgeContext>("zvaiNavMesh::AddEdgeContext", s_scope),
        zvReflect::classLayout<zvaiNavMeshEdgePairInfo>("zvaiNavMeshEdgePairInfo", s_scope,
                                                        s_navMeshEdgePairInfoMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavMeshEdgePairInfo::EdgeInfo>("zvaiNavMeshEdgePairInfo::EdgeInfo", s_scope,
                                                                  s_navMeshEdgePairInfoEdgeInfoMembers, ZV_NULL, false),
        zvReflect::classLayout<Instance>("zvaiNavMeshInstance", s_scope, s_instanceMembers, "zvReferencedObject", true),
        zvReflect::basicLayoutRow<Instance::DebugValues>("zvaiNavMeshInstance::DebugValues", s_scope),
        zvReflect::basicLayoutRow<Instance::CutInfoValues>("zvaiNavMeshInstance::CutInfoValues", s_scope),
        zvReflect::basicLayoutRow<Instance::AddFaceContext>("zvaiNavMeshInstance::AddFaceContext", s_scope),
        zvReflect::basicLayoutRow<Instance::AddEdgeContext>("zvaiNavMeshInstance::AddEdgeContext", s_scope),
        zvReflect::classLayout<zvaiNavMeshPathSearchParameters>("zvaiNavMeshPathSearchParameters", s_scope,
                                                                s_navMeshPathSearchParametersMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiNavMeshPathSearchParameters::OutputPathFlags>(
            "zvaiNavMeshPathSearchParameters::OutputPathFlags", s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshPathSearchParameters::UserEdgeTraversalTestType>(
            "zvaiNavMeshPathSearchParameters::UserEdgeTraversalTestType", s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshPathSearchParameters::LineOfSightFlags>(
            "zvaiNavMeshPathSearchParameters::LineOfSightFlags", s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshSearchValidationUtils>("zvaiNavMeshSearchValidationUtils", s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshTraversalUtils>("zvaiNavMeshTraversalUtils", s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshTraversalUtils::Angle>("zvaiNavMeshTraversalUtils::Angle", s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshTraversalUtils::ClearanceValue>(
            "zvaiNavMeshTraversalUtils::ClearanceValue", s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshUtils>("zvaiNavMeshUtils", s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshUtils::MediatorType>("zvaiNavMeshUtils::MediatorType", s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshUtils::FaceEdgeKeyPair>("zvaiNavMeshUtils::FaceEdgeKeyPair", s_scope),
        zvReflect::basicLayoutRow<zvaiVolumePathSmoothingUtil>("zvaiVolumePathSmoothingUtil", s_scope),
        zvReflect::classLayout<zvaiNavVolume>("zvaiNavVolume", s_scope, s_navVolumeMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiNavVolume::Constants>("zvaiNavVolume::Constants", s_scope),
        zvReflect::basicLayoutRow<zvaiNavVolume::CellEdgeFlagBits>("zvaiNavVolume::CellEdgeFlagBits", s_scope),
        zvReflect::basicLayoutRow<zvaiNavVolume::Cell>("zvaiNavVolume::Cell", s_scope),
        zvReflect::basicLayoutRow<zvaiNavVolume::Edge>("zvaiNavVolume::Edge", s_scope),
        zvReflect::classLayout<zvaiNavVolumeCellPairInfo>("zvaiNavVolumeCellPairInfo", s_scope,
                                                          s_navVolumeCellPairInfoMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavVolumeCellPairInfo::CellInfo>(
            "zvaiNavVolumeCellPairInfo::CellInfo", s_scope, s_navVolumeCellPairInfoCellInfoMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavVolumeInstance>("zvaiNavVolumeInstance", s_scope, s_navVolumeInstanceMembers,
                                                      ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiNavVolumeInstance::CellInstance>("zvaiNavVolumeInstance::CellInstance", s_scope),
        zvReflect::classLayout<zvaiNavVolumePathSearchParameters>(
            "zvaiNavVolumePathSearchParameters", s_scope, s_navVolumePathSearchParametersMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiNavVolumePathSearchParameters::LineOfSightFlags>(
            "zvaiNavVolumePathSearchParameters::LineOfSightFlags", s_scope),
        zvReflect::basicLayoutRow<zvaiNavVolumeUtils>("zvaiNavVolumeUtils", s_scope),
        zvReflect::basicLayoutRow<zvaiHierarchyUtils>("zvaiHierarchyUtils", s_scope),
        zvReflect::classLayout<zvaiHierarchyUtils::ClusterSettings>(
            "zvaiHierarchyUtils::ClusterSettings", s_scope, s_hierarchyUtilsClusterSettingsMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiHierarchyUtils::RepGroupPair>("zvaiHierarchyUtils::RepGroupPair", s_scope),
        zvReflect::classLayout<zvaiHierarchyUtils::SemiSparse2dArraySorted>(
            "zvaiHierarchyUtils::SemiSparse2dArraySorted", s_scope, s_hierarchyUtilsSemiSparse2dArraySortedMembers,
            ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiHierarchyUtils::SemiSparse2dArraySorted::Cost>(
            "zvaiHierarchyUtils::SemiSparse2dArraySorted::Cost", s_scope),
        zvReflect::basicLayoutRow<zvaiHierarchyUtils::CostAdaptor>("zvaiHierarchyUtils::CostAdaptor", s_scope),
        zvReflect::basicLayoutRow<zvaiLineOfSightUtil>("zvaiLineOfSightUtil", s_scope),
        zvReflect::basicLayoutRow<zvaiLineOfSightUtil::UserEdgeFlagBits>("zvaiLineOfSightUtil::UserEdgeFlagBits",
                                                                         s_scope),
        zvReflect::basicLayoutRow<zvaiLineOfSightUtil::LineOfSightResult>("zvaiLineOfSightUtil::LineOfSightResult",
                                                                          s_scope),
        zvReflect::classLayout<zvaiLineOfSightUtil::InputBase>("zvaiLineOfSightUtil::InputBase", s_scope,
                                                               s_lineOfSightUtilInputBaseMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiLineOfSightUtil::InputBase::QueryMode>(
            "zvaiLineOfSightUtil::InputBase::QueryMode", s_scope),
        zvReflect::basicLayoutRow<zvaiLineOfSightUtil::LineOfSightInput>("zvaiLineOfSightUtil::LineOfSightInput",
                                                                         s_scope),
        zvReflect::basicLayoutRow<zvaiLineOfSightUtil::DirectPathInput>("zvaiLineOfSightUtil::DirectPathInput",
                                                                        s_scope),
        zvReflect::classLayout<zvaiLineOfSightUtil::LineOfSightOutput>(
            "zvaiLineOfSightUtil::LineOfSightOutput", s_scope, s_lineOfSightUtilLineOfSightOutputMembers, ZV_NULL,
            false),
        zvReflect::basicLayoutRow<zvaiVolumeLineOfSightUtil>("zvaiVolumeLineOfSightUtil", s_scope),
        zvReflect::classLayout<zvaiVolumeLineOfSightUtil::LineOfSightInput>(
            "zvaiVolumeLineOfSightUtil::LineOfSightInput", s_scope, s_volumeLineOfSightUtilLineOfSightInputMembers,
            ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiOverlappingTriangles>("zvaiOverlappingTriangles", s_scope),
        zvReflect::basicLayoutRow<zvaiOverlappingTriangles::WalkableTriangleSettings>(
            "zvaiOverlappingTriangles::WalkableTriangleSettings", s_scope),
        zvReflect::basicLayoutRow<zvaiOverlappingTriangles::Settings>("zvaiOverlappingTriangles::Settings", s_scope),
        zvReflect::classLayout<zvaiNavMeshGenerationSnapshot>("zvaiNavMeshGenerationSnapshot", s_scope,
                                                              s_navMeshGenerationSnapshotMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavMeshSimplificationSnapshot>(
            "zvaiNavMeshSimplificationSnapshot", s_scope, s_navMeshSimplificationSnapshotMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavVolumeGenerationSnapshot>("zvaiNavVolumeGenerationSnapshot", s_scope,
                                                                s_navVolumeGenerationSnapshotMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiValidateRange>("zvaiValidateRange", s_scope),
        zvReflect::classLayout<zvaiSplitGenerationSnapshot>("zvaiSplitGenerationSnapshot", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiCuttingGeometryInfo>("zvaiCuttingGeometryInfo", s_scope,
                                                        s_cuttingGeometryInfoMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiPathfindingUtil>("zvaiPathfindingUtil", s_scope),
        zvReflect::basicLayoutRow<zvaiPathfindingUtil::NearestFeatureType>("zvaiPathfindingUtil::NearestFeatureType",
                                                                           s_scope),
        zvReflect::classLayout<zvaiPathfindingUtil::FindPathInput>(
            "zvaiPathfindingUtil::FindPathInput", s_scope, s_pathfindingUtilFindPathInputMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiPathfindingUtil::FindPathOutput>(
            "zvaiPathfindingUtil::FindPathOutput", s_scope, s_pathfindingUtilFindPathOutputMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiPathfindingUtil::NearestFeatureInput>(
            "zvaiPathfindingUtil::NearestFeatureInput", s_scope, s_pathfindingUtilNearestFeatureInputMembers, ZV_NULL,
            false),
        zvReflect::classLayout<zvaiPathfindingUtil::NearestFeatureCallback>(
            "zvaiPathfindingUtil::NearestFeatureCallback", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiPathfindingUtil::FindGraphPathInput>(
            "zvaiPathfindingUtil::FindGraphPathInput", s_scope, s_pathfindingUtilFindGraphPathInputMembers, ZV_NULL,
            false),
        zvReflect::classLayout<zvaiPathfindingUtil::FindGraphPathOutput>(
            "zvaiPathfindingUtil::FindGraphPathOutput", s_scope, s_pathfindingUtilFindGraphPathOutputMembers, ZV_NULL,
            false),
        zvReflect::basicLayoutRow<zvaiVolumePathfindingUtil>("zvaiVolumePathfindingUtil", s_scope),
        zvReflect::classLayout<zvaiVolumePathfindingUtil::FindPathInput>(
            "zvaiVolumePathfindingUtil::FindPathInput", s_scope, s_volumePathfindingUtilFindPathInputMembers, ZV_NULL,
            false),
        zvReflect::classLayout<zvaiVolumePathfindingUtil::FindPathOutput>(
            "zvaiVolumePathfindingUtil::FindPathOutput", s_scope, s_volumePathfindingUtilFindPathOutputMembers, ZV_NULL,
            false),
        zvReflect::classLayout<zvaiNavMeshPathRequestInfo>("zvaiNavMeshPathRequestInfo", s_scope,
                                                           s_navMeshPathRequestInfoMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavVolumePathRequestInfo>("zvaiNavVolumePathRequestInfo", s_scope,
                                                             s_navVolumePathRequestInfoMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiWorld>("zvaiWorld", s_scope, zvAiPathfindingTrackerLayouts::s_worldMembers, ZV_NULL,
                                          false),
        zvReflect::basicLayoutRow<zvaiWorld::StepThreading>("zvaiWorld::StepThreading", s_scope),
        zvReflect::basicLayoutRow<zvaiWorld::CharacterCallbackType>("zvaiWorld::CharacterCallbackType", s_scope),
        zvReflect::basicLayoutRow<zvaiWorld::PathType>("zvaiWorld::PathType", s_scope),
        zvReflect::classLayout<zvaiWorld::Cinfo>("zvaiWorld::Cinfo", s_scope, s_worldCinfoMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiWorld::NavMeshModifiedCallbackContext>(
            "zvaiWorld::NavMeshModifiedCallbackContext", s_scope, s_worldNavMeshModifiedCallbackContextMembers, ZV_NULL,
            false),
        zvReflect::classLayout<zvaiWorld::CharacterStepCallbackContext>(
            "zvaiWorld::CharacterStepCallbackContext", s_scope, s_worldCharacterStepCallbackContextMembers, ZV_NULL,
            false),
        zvReflect::classLayout<zvaiWorld::CharacterStepSerializableContext>(
            "zvaiWorld::CharacterStepSerializableContext", s_scope, s_worldCharacterStepSerializableContextMembers,
            ZV_NULL, false),
        zvReflect::classLayout<zvaiWorld::Listener>("zvaiWorld::Listener", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiWorld::SortedRequest>("zvaiWorld::SortedRequest", s_scope,
                                                         s_worldSortedRequestMembers, ZV_NULL, false),
    };
    // The nodes are writable, unlike the rows, and stay in static storage for the life of the
    // program. Their number is taken from s_rows, so a new row gets its node without a second
    // edit.
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[ZV_COUNT_OF(s_rows)];
} // namespace

// Runs at start-up and is the one place where this table is handed over. The member tables and
// rows it relies on are compile-time constants, so it depends on no initialisation order within
// this source.
ZV_REGISTRATION_UNIT(zvAiPathfindingTrackerLayouts, 200)
{
    // Nodes and rows go in together as two arrays of equal length, with one node available for
    // each row.
    zvReflect::registerLayouts(s_nodes, s_rows);
}
