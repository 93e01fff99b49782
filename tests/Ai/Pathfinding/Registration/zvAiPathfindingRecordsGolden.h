#pragma once

// The path-finding library's registration table: its class records in link
// order with parents, versions, flags, list membership, scoped names and
// member fix-ups, and its tracker layouts (the form of
// Support/zvRecordsGolden.h). Rows of classes not built yet are listed too.

inline const char zvAiPathfindingRecordsGolden[] = R"golden(
zvaiVolume : zvReferencedObject no type info
zvaiSilhouetteGenerator : zvReferencedObject version 4 no type info
  fix-up type from zvaiSilhouetteGenerator::GeneratorType
zvaiPhysicsBodySilhouetteGeneratorBase : zvaiPointCloudSilhouetteGenerator version 1 no type info
zvaiNavVolumeMediator : zvReferencedObject no type info
zvaiNavMeshQueryMediator : zvReferencedObject no type info
zvaiAstarEdgeFilter : zvReferencedObject no type info
  fix-up type from zvaiAstarEdgeFilter::EdgeFilterType
zvaiAstarCostModifier : zvReferencedObject version 3 no type info
  fix-up type from zvaiAstarCostModifier::CostModifierType
zvaiVolumePathfindingUtilFindPathInput : zvReferencedObject version 6 scoped !zvaiVolumePathfindingUtil::FindPathInput
zvaiVolumePathfindingUtilFindPathOutput : zvReferencedObject scoped !zvaiVolumePathfindingUtil::FindPathOutput
zvaiVolumePathfindingUtil
zvaiUserEdgePairArray : zvReferencedObject
zvaiUserEdgeSetupArray : zvReferencedObject
zvaiUserEdgeUtilsObb scoped !zvaiUserEdgeUtils::Obb
zvaiUserEdgeUtilsUserEdgeSetup version 2 scoped !zvaiUserEdgeUtils::UserEdgeSetup
  fix-up direction from zvaiUserEdgeUtils::UserEdgeDirection
  fix-up space from zvaiUserEdgeUtils::UserEdgeSetupSpace
zvaiUserEdgeUtilsUserEdgePair version 1 scoped !zvaiUserEdgeUtils::UserEdgePair
  fix-up direction from zvaiUserEdgeUtils::UserEdgeDirection
zvaiUserEdgeUtils
zvaiStreamingSetNavMeshConnection scoped !zvaiStreamingSet::NavMeshConnection
zvaiStreamingSetGraphConnection version 3 scoped !zvaiStreamingSet::GraphConnection
zvaiStreamingSetVolumeConnection scoped !zvaiStreamingSet::VolumeConnection
zvaiStreamingSet
zvaiStreamingCollection : zvReferencedObject version 2
zvaiStreamingCollectionInstanceInfo version 4 scoped !zvaiStreamingCollection::InstanceInfo
zvaiCuttingGeometryInfo : zvReferencedObject version 1
zvaiSplitGenerationUtilsSettings version 4
  fix-up simplificationOptions from zvaiSplitGenerationUtils::SplitAndGenerateOptions
  fix-up splitMethod from zvaiSplitGenerationUtils::SplitMethod
zvaiSplitGenerationUtils
zvaiSplitGenerationSnapshot
zvaiSilhouetteReferenceFrame
zvaiSilhouetteGeneratorSectionContext version 1
zvaiConvexHullSilhouetteMerger : zvaiSilhouetteMerger
zvaiSilhouetteGenerationParameters
zvaiSilhouetteMerger : zvReferencedObject
  fix-up mergeType from zvaiSilhouetteMerger::MergeType
zvaiSimpleSilhouetteMerger : zvaiSilhouetteMerger
zvaiSearchParametersBufferSizes scoped !zvaiSearchParameters::BufferSizes
zvaiSearchParametersSearchBuffers scoped !zvaiSearchParameters::SearchBuffers
zvaiSearchParameters
zvaiReferenceFrameAndExtrusion version 1
  fix-up upTransformMethod from zvaiReferenceFrameAndExtrusion::UpVectorTransformMethod
zvaiReferenceFrame
zvaiNavMeshCutterSavedConnectivity version 1 scoped !zvaiNavMeshCutter::SavedConnectivity
zvaiNavMeshCutterMeshInfo scoped !zvaiNavMeshCutter::MeshInfo
zvaiNavMeshCutter : zvReferencedObject version 15
  fix-up clearanceResetMethod from zvaiNavMeshCutter::ClearanceResetMethod
zvaiPersistentEdgeKey
zvaiPersistentFaceKey
zvaiPathfindingUtilFindPathInput : zvReferencedObject version 10 scoped !zvaiPathfindingUtil::FindPathInput
zvaiPathfindingUtilFindPathOutput : zvReferencedObject scoped !zvaiPathfindingUtil::FindPathOutput
zvaiPathfindingUtilFindGraphPathInput version 2 scoped !zvaiPathfindingUtil::FindGraphPathInput
zvaiPathfindingUtil
zvaiPathPathPoint version 3 scoped !zvaiPath::PathPoint
  fix-up flags from zvaiPath::PathPointBits
zvaiPath : zvReferencedObject version 10
  fix-up referenceFrame from zvaiPath::ReferenceFrame
zvaiOverlappingTrianglesSettings scoped !zvaiOverlappingTriangles::Settings
  fix-up walkableTriangleSettings from zvaiOverlappingTriangles::WalkableTriangleSettings
zvaiOverlappingTriangles
zvaiOverlapManager : zvReferencedObject version 1
zvaiOverlapManagerSectionGeneratorData : zvReferencedObject scoped !zvaiOverlapManagerSection::GeneratorData
zvaiOverlapManagerSection version 1
zvaiNavVolumePathSearchParameters version 6
  fix-up lineOfSightFlags from zvaiNavVolumePathSearchParameters::LineOfSightFlags
zvaiNavVolumeInstanceCellInstance scoped !zvaiNavVolumeInstance::CellInstance
zvaiNavVolumeInstance : zvReferencedObject version 1
zvaiNavVolumeGenerationSnapshot version 1
zvaiNavVolumeCell scoped !zvaiNavVolume::Cell
  min TYPE_UINT16 TYPE_VOID - 3 0
  numEdges TYPE_INT16 TYPE_VOID - 0 0
  max TYPE_UINT16 TYPE_VOID - 3 0
  startEdgeIndex TYPE_INT32 TYPE_VOID - 0 0
  data TYPE_INT32 TYPE_VOID - 0 0
zvaiNavVolumeEdge version 1 scoped !zvaiNavVolume::Edge
  fix-up flags from zvaiNavVolume::CellEdgeFlagBits
zvaiNavVolume : zvReferencedObject version 10
zvaiNavMeshSimplificationSnapshot version 1
zvaiNavMeshPathSearchParameters version 11
  fix-up outputPathFlags from zvaiNavMeshPathSearchParameters::OutputPathFlags
  fix-up lineOfSightFlags from zvaiNavMeshPathSearchParameters::LineOfSightFlags
  fix-up userEdgeTraversalTestType from zvaiNavMeshPathSearchParameters::UserEdgeTraversalTestType
zvaiNavMeshGenerationSnapshot version 1
zvaiNavMeshFace version 6 scoped !zvaiNavMesh::Face
zvaiNavMeshEdge version 8 scoped !zvaiNavMesh::Edge
  fix-up flags from zvaiNavMesh::EdgeFlagBits
zvaiNavMesh : zvReferencedObject version 14
zvaiAvoidancePairPropertiesPairData version 1 scoped !zvaiAvoidancePairProperties::PairData
zvaiAvoidancePairProperties : zvReferencedObject version 2
zvaiAvoidanceProperties : zvReferencedObject version 13
  fix-up nearbyBoundariesSearchType from zvaiAvoidanceProperties::NearbyBoundariesSearchType
zvaiAvoidanceSolverSphereObstacle scoped !zvaiAvoidanceSolver::SphereObstacle
zvaiAvoidanceSolverBoundaryObstacle scoped !zvaiAvoidanceSolver::BoundaryObstacle
zvaiMovementProperties version 8
  fix-up kinematicConstraintType from zvaiMovementProperties::KinematicConstraintType
zvaiLocalSteeringInput version 7
zvaiLineOfSightUtilInputBase version 4 scoped !zvaiLineOfSightUtil::InputBase
  fix-up mode from zvaiLineOfSightUtilInputBase::QueryMode
  fix-up userEdgeHandling from zvaiLineOfSightUtil::UserEdgeFlagBits
zvaiLineOfSightUtilLineOfSightInput : zvaiLineOfSightUtilInputBase scoped !zvaiLineOfSightUtil::LineOfSightInput
zvaiLineOfSightUtilDirectPathInput : zvaiLineOfSightUtilInputBase scoped !zvaiLineOfSightUtil::DirectPathInput
zvaiLineOfSightUtilLineOfSightOutput scoped !zvaiLineOfSightUtil::LineOfSightOutput
zvaiLineOfSightUtil not serializable
zvaiHierarchyUtilsClusterSettings version 2 scoped !zvaiHierarchyUtils::ClusterSettings
zvaiHierarchyUtils
zvaiGraphPathSearchParameters version 2
zvaiEdgePathFollowingCornerInfo version 1 scoped !zvaiEdgePath::FollowingCornerInfo
zvaiEdgePathEdge version 2 scoped !zvaiEdgePath::Edge
  fix-up flags from zvaiNavMesh::EdgeFlagBits
zvaiEdgePath : zvReferencedObject version 1
zvaiDirectedGraphInstanceFreeBlockList scoped !zvaiDirectedGraphInstance::FreeBlockList
zvaiDirectedGraphInstance : zvReferencedObject version 1
zvaiDirectedGraphExplicitCostNode version 1 scoped !zvaiDirectedGraphExplicitCost::Node
zvaiDirectedGraphExplicitCostEdge version 1 scoped !zvaiDirectedGraphExplicitCost::Edge
  fix-up flags from zvaiDirectedGraphExplicitCost::EdgeBits
zvaiDirectedGraphExplicitCost : zvReferencedObject version 7
zvaiAstarOutputParameters version 2
  fix-up status from zvaiAstarOutputParameters::SearchStatus
  fix-up terminationCause from zvaiAstarOutputParameters::TerminationCause
zvaiAgentTraversalInfo version 1
zvaiAdaptiveRanger
zvaiNavMeshPathRequestInfo : zvReferencedObject
zvaiNavVolumePathRequestInfo : zvReferencedObject
zvaiWorldCharacterStepSerializableContext : zvReferencedObject version 2 scoped !zvaiWorld::CharacterStepSerializableContext
  fix-up callbackType from zvaiWorld::CharacterCallbackType
zvaiWorld : zvReferencedObject version 34
zvaiStaticTreeNavMeshQueryMediator : zvaiNavMeshQueryMediator
  tree TYPE_POINTER TYPE_STRUCT zvcdStaticAabbTree 0 0
  navMesh TYPE_POINTER TYPE_STRUCT zvaiNavMesh 0 0
zvaiSimpleObstacleGenerator : zvaiObstacleGenerator
zvaiPointCloudSilhouetteGenerator : zvaiSilhouetteGenerator version 1
  fix-up silhouetteDetailLevel from zvaiPointCloudSilhouetteGenerator::DetailLevel
  fix-up flags from zvaiPointCloudSilhouetteGenerator::PointCloudFlagBits
zvaiPlaneVolume : zvaiVolume version 2
zvaiPathFollowingProperties : zvReferencedObject version 6
zvaiObstacleGenerator : zvReferencedObject
zvaiNavMeshInstance : zvReferencedObject version 6
zvaiMaterialPainter : zvReferencedObject
zvaiInvertedAabbVolume : zvaiVolume
zvaiDynamicNavVolumeMediator : zvaiNavVolumeMediator
zvaiDynamicNavMeshQueryMediator : zvaiNavMeshQueryMediator version 4
zvaiDefaultAstarEdgeFilter : zvaiAstarEdgeFilter version 2
  edgeMaskLookupTable TYPE_UINT32 TYPE_VOID - 32 ALIGN_16
  cellMaskLookupTable TYPE_UINT32 TYPE_VOID - 0 ALIGN_16
zvaiDefaultAstarCostModifier : zvaiAstarCostModifier version 3
  maxCostPenalty TYPE_REAL TYPE_VOID - 0 0
  costMultiplierLookupTable TYPE_HALF TYPE_VOID - 32 0
  defaults =0x3F800000 -1
zvaiConvexSilhouetteSet : zvReferencedObject version 2
zvaiCharacter : zvReferencedObject version 29
  fix-up avoidanceEnabledMask from zvaiCharacter::AvoidanceEnabledMaskBits
  fix-up state from zvaiCharacter::State
zvaiCarver : zvReferencedObject version 1
  fix-up flags from zvaiCarver::FlagBits
zvaiAabbTreeNavVolumeMediator : zvaiNavVolumeMediator
layouts zvaiPathfinding
  zvaiAstarCostModifier
  zvaiAstarCostModifier::CostModifierType plain
  zvaiAstarCostModifier::NavMeshGetModifiedCostCallbackContext
  zvaiAstarCostModifier::NavVolumeGetModifiedCostCallbackContext
  zvaiAstarCostModifier::DirectedGraphGetModifiedCostCallbackContext
  zvaiDefaultAstarCostModifier
  zvaiAstarEdgeFilter
  zvaiAstarEdgeFilter::EdgeFilterType plain
  zvaiAstarEdgeFilter::NavMeshIsEnabledCallbackContext
  zvaiAstarEdgeFilter::NavVolumeIsEnabledCallbackContext
  zvaiAstarEdgeFilter::DirectedGraphIsEnabledCallbackContext
  zvaiDefaultAstarEdgeFilter : zvaiAstarEdgeFilter base
  zvaiHierarchicalGraphHeuristic
  zvaiHierarchicalNavMeshHeuristic
  zvaiHeapOpenSet
  zvaiHeapOpenSet::IndexCostPair plain
  zvaiNullSearchParent plain
  zvaiDirectedGraphEuclideanSearch
  zvaiDirectedGraphSearch
  zvaiDirectedGraphSearch::StartGoalInfo
  zvaiNavMeshSearch
  zvaiNavMeshSearch::DmaGroups plain
  zvaiNavMeshSearch::StartGoalInfo
  zvaiNavVolumeSearch
  zvaiNavVolumeSearch::DmaGroups plain
  zvaiNavVolumeSearch::StartGoalInfo
  zvaiSearchParameters plain
  zvaiSearchParameters::ElementSizes plain
  zvaiSearchParameters::MemoryDefaultsSingleThreaded plain
  zvaiSearchParameters::MemoryDefaultsMultiThreaded plain
  zvaiSearchParameters::BufferSizes plain
  zvaiSearchParameters::SearchBuffers
  zvaiSearchMemoryInfo
  zvaiSearchMemoryStorage : zvaiSearchMemoryInfo
  zvaiSearchMemoryLocalStorage
  zvaiHashSearchState
  zvaiSearchStateNode plain
  zvaiDeprecatedSearchStateNode plain
  zvaiSearchStateUtils plain
  zvaiAstarOutputParameters plain
  zvaiBehavior
  zvaiBehavior::ImmediatePathInfo plain
  zvaiEdgeFollowingBehavior
  zvaiEdgeFollowingBehavior::Cinfo
  zvaiEdgeFollowingBehavior::CornerPredictorInitInfo plain
  zvaiPathFollowingBehavior
  zvaiPathFollowingBehavior::PathType plain
  zvaiPathFollowingBehavior::Cinfo
  zvaiSingleCharacterBehavior
  zvaiSingleCharacterBehavior::RequestedGoalPoint plain
  zvaiCornerPredictor
  zvaiCornerPredictor::StepForwardResult plain
  zvaiCornerPredictor::UserEdgeTraversal
  zvaiCornerPredictor::Prediction
  zvaiEdgePath
  zvaiEdgePath::PpivResult plain
  zvaiEdgePath::FollowingCornerInfo plain
  zvaiEdgePath::Edge plain
  zvaiEdgePath::TraversalState plain
  zvaiEdgePathSteeringUtil plain
  zvaiObstacleCollector
  zvaiObstacleGenerator
  zvaiSimpleObstacleGenerator
  zvaiVelocityCandidateGenerator
  zvaiVelocityCandidateScores
  zvaiVelocityCandidateScoringParameters plain
  zvaiVelocityCandidateScoringUtil plain
  zvaiMovementProperties plain
  zvaiAvoidanceProperties
  zvaiAvoidanceProperties::NearbyBoundariesSearchType plain
  zvaiAvoidancePairProperties
  zvaiAvoidancePairProperties::PairData plain
  zvaiAvoidanceSolver plain
  zvaiAvoidanceSolver::WorldInfo plain
  zvaiAvoidanceSolver::SphereObstacle plain
  zvaiAvoidanceSolver::BoundaryObstacle plain
  zvaiAvoidanceSolver::ObstacleAgent
  zvaiAvoidanceSolver::SteeringAgent
  zvaiAvoidanceSolverUtils plain
  zvaiLocalSteeringFilter
  zvaiLocalSteeringInput
  zvaiLocalSteeringOutput plain
  zvaiAdaptiveRanger plain
  zvaiCharacterUtil plain
  zvaiCharacterUtil::CallbackType plain
  zvaiCharacterUtil::ProcessedPath
  zvaiCharacterUtil::GetFaceForPathfindingSettings plain
  zvaiCharacterUtil::ProjectToMeshSettings plain
  zvaiPathFollowingProperties
  zvaiPathFollowingCharacterState plain
  zvaiPathFollowingUtil plain
  zvaiPathFollowingUtil::PathPosition plain
  zvaiCharacter
  zvaiCharacter::State plain
  zvaiCharacter::AvoidanceEnabledMaskBits plain
  zvaiCharacter::AvoidanceState plain
  zvaiCharacter::BehaviorListener
  zvaiCharacter::BehaviorListener::FailureCause plain
  zvaiCharacter::BehaviorListener::UserEdgeEntry
  zvaiCharacter::Cinfo
  zvaiCharacterRepathListener
  zvaiPath
  zvaiPath::PathPointBits plain
  zvaiPath::ReferenceFrame plain
  zvaiPath::PathPoint plain
  zvaiPathUtil plain
  zvaiDynamicNavMeshQueryMediator
  zvaiNavMeshQueryMediator
  zvaiNavMeshQueryMediator::QueryInputBase
  zvaiNavMeshQueryMediator::GetClosestPointInput
  zvaiNavMeshQueryMediator::GetClosestBoundaryEdgeInput plain
  zvaiNavMeshQueryMediator::RaycastInput plain
  zvaiNavMeshQueryMediator::SphereCastInput plain
  zvaiNavMeshQueryMediator::BidirectionalRaycastInput plain
  zvaiNavMeshQueryMediator::HitDetails plain
  zvaiNavMeshQueryMediator::AabbQueryInput plain
  zvaiNavMeshQueryMediator::CoherentInput plain
  zvaiStaticTreeNavMeshQueryMediator
  zvaiAabbTreeNavVolumeMediator
  zvaiDynamicNavVolumeMediator
  zvaiNavVolumeMediator
  zvaiNavVolumeMediator::QueryInputBase
  zvaiNavVolumeMediator::GetClosestPointInput plain
  zvaiNavVolumeMediator::AabbQueryInput plain
  zvaiSpatialQueryHitFilter
  zvaiCarver
  zvaiCarver::FlagBits plain
  zvaiInvertedAabbVolume
  zvaiMaterialPainter
  zvaiMaterialPainter::ResolveOverlapCallback
  zvaiPlaneVolume
  zvaiReferenceFrame plain
  zvaiVolume
  zvaiPersistentFaceKey plain
  zvaiPersistentEdgeKey plain
  zvaiNavMeshCutter
  zvaiNavMeshCutter::ClearanceResetMethod plain
  zvaiNavMeshCutter::GatherCutEdgesMode plain
  zvaiNavMeshCutter::SavedConnectivity
  zvaiNavMeshCutter::FaceEdgePair plain
  zvaiNavMeshCutter::MeshInfo
  zvaiNavMeshCutterHelper plain
  zvaiCutPieceBoxes
  zvaiCutPieceBoxes::Section
  zvaiNavMeshSilhouetteSelector
  zvaiOverlapManagerSection
  zvaiOverlapManagerSection::GeneratorData
  zvaiOverlapManager
  zvaiOverlapManager::UpdateFlags plain
  zvaiReferenceFrameAndExtrusion plain
  zvaiSilhouetteGeneratorSectionContext
  zvaiSilhouettePriorityController
  zvaiDefaultSilhouettePriorityController
  zvaiPhysicsBridgeBase
  zvaiPhysicsBridgeBase::BodyTypeFlagBits plain
  zvaiConvex2dUtils plain
  zvaiConvex2dUtils::Convex2DHullInput plain
  zvaiPhysicsBodySilhouetteGeneratorBase
  zvaiPointCloudSilhouetteGenerator
  zvaiPointCloudSilhouetteGenerator::DetailLevel plain
  zvaiPointCloudSilhouetteGenerator::PointCloudFlagBits plain
  zvaiSilhouetteGenerationParameters plain
  zvaiSilhouetteMerger
  zvaiSilhouetteMerger::MergeType plain
  zvaiSimpleSilhouetteMerger
  zvaiConvexHullSilhouetteMerger
  zvaiSilhouetteGenerator
  zvaiSilhouetteGenerator::GeneratorType plain
  zvaiSilhouetteGenerator::ForceGenerateOntoPpuReasons plain
  zvaiSilhouetteGenerator::ExpansionFlags plain
  zvaiSilhouetteMergerUtils plain
  zvaiSilhouetteReferenceFrame plain
  zvaiConvexSilhouetteSet
  zvaiConvexSilhouetteUtil plain
  zvaiAgentTraversalInfo plain
  zvaiDirectedGraphExplicitCost
  zvaiDirectedGraphExplicitCost::Constants plain
  zvaiDirectedGraphExplicitCost::EdgeBits plain
  zvaiDirectedGraphExplicitCost::Node plain
  zvaiDirectedGraphExplicitCost::Edge plain
  zvaiGraphBuilder
  zvaiDirectedGraphExplicitCostBuilder
  zvaiDirectedGraphExplicitCostBuilder::BuildOptions plain
  zvaiDirectedGraphExplicitCostBuilder::Link plain
  zvaiHashingDirectedGraphBuilder
  zvaiDirectedGraphInstance
  zvaiDirectedGraphInstance::FreeBlockList
  zvaiDirectedGraphNodePairInfo
  zvaiDirectedGraphNodePairInfo::NodeInfo
  zvaiDirectedGraphVisitor
  zvaiGraphPathSearchParameters
  zvaiGraphUtils plain
  zvaiNavMeshFaceGraph
  zvaiNavMeshSectionGraph
  zvaiNavMeshSectionGraph::Flags plain
  zvaiNavVolumeGraph
  zvaiNavMeshCutFaceTask
  zvaiGraphClusterUpdateTask
  zvaiNavMeshClusteringTask
  zvaiNavMeshGenerationTask
  zvaiNavVolumeGenerationTask
  zvaiAvoidanceSolverCommand
  zvaiAvoidanceSolverTask
  zvaiBehaviorCalcVelocitiesTask
  zvaiDirectedGraphAStarCommand
  zvaiDirectedGraphAStarTask
  zvaiNavMeshAStarTask
  zvaiNavMeshLineOfSightTask
  zvaiNavMeshPathfindingTask
  zvaiNavMeshPathfindingTask::TaskType plain
  zvaiNavMeshAStarCommand
  zvaiNavMeshLineOfSightCommand
  zvaiNavVolumeAStarTask
  zvaiNavVolumeLineOfSightTask
  zvaiNavVolumePathfindingTask
  zvaiNavVolumePathfindingTask::TaskType plain
  zvaiNavVolumeAStarCommand
  zvaiNavVolumeLineOfSightCommand
  zvaiNavGenerationMultithreadedUtils plain
  zvaiTaskQueueUtils plain
  zvaiDefaultTask
  zvaiDefaultTask::SpuType plain
  zvaiNavMeshPathSmoothingUtil plain
  zvaiStringPulling
  zvaiStringPulling::Side plain
  zvaiStringPulling::Type plain
  zvaiStringPulling::Vertex plain
  zvaiStringPulling::Funnel
  zvaiStringPulling::Funnel::Iterator plain
  zvaiStringPulling::PathEdgeCache
  zvaiStringPulling::PathEdgeCache::PathEdge plain
  zvaiStreamingCollectionInstanceInfo
  zvaiStreamingCollection
  zvaiStreamingManager
  zvaiStreamingSet
  zvaiStreamingSet::NavMeshConnection plain
  zvaiStreamingSet::GraphConnection plain
  zvaiStreamingSet::VolumeConnection plain
  zvaiStreamingUtils plain
  zvaiStreamingUtils::FindEdgeOverlapInput
  zvaiStreamingUtils::AabbInfo plain
  zvaiNavMeshTraversability::BoundaryEdge plain
  zvaiUserEdgeUtils plain
  zvaiUserEdgeUtils::UserEdgeDirection plain
  zvaiUserEdgeUtils::UserEdgeSetupSpace plain
  zvaiUserEdgeUtils::ClearanceResetMode plain
  zvaiUserEdgeUtils::Obb plain
  zvaiUserEdgeUtils::UserEdgeSetup plain
  zvaiUserEdgeUtils::UserEdgePair plain
  zvaiUserEdgeUtils::UpdateParameters plain
  zvaiUserEdgeUtils::CutMeshUpdateParameters plain
  zvaiUserEdgeUtils::RemoveParameters plain
  zvaiUserEdgeSetupArray
  zvaiUserEdgePairArray
  zvaiGeneralAccessor
  zvaiNavMesh : zvReferencedObject base
  zvaiNavMesh::FaceFlagBits plain
  zvaiNavMesh::NavMeshFlagBits plain
  zvaiNavMesh::Constants plain
  zvaiNavMesh::EdgeFlagBits plain
  zvaiNavMesh::Face plain
  zvaiNavMesh::Edge plain
  zvaiNavMesh::AddEdgeContext plain
  zvaiNavMeshEdgePairInfo
  zvaiNavMeshEdgePairInfo::QueryType plain
  zvaiNavMeshEdgePairInfo::EdgeInfo
  zvaiNavMeshInstance : zvReferencedObject base
  zvaiNavMeshInstance::DebugValues plain
  zvaiNavMeshInstance::CutInfoValues plain
  zvaiNavMeshInstance::AddFaceContext plain
  zvaiNavMeshInstance::AddEdgeContext plain
  zvaiNavMeshPathSearchParameters
  zvaiNavMeshPathSearchParameters::OutputPathFlags plain
  zvaiNavMeshPathSearchParameters::UserEdgeTraversalTestType plain
  zvaiNavMeshPathSearchParameters::LineOfSightFlags plain
  zvaiNavMeshSearchValidationUtils plain
  zvaiNavMeshTraversalUtils plain
  zvaiNavMeshTraversalUtils::FaceStackNode plain
  zvaiNavMeshTraversalUtils::Angle plain
  zvaiNavMeshTraversalUtils::ClearanceValue plain
  zvaiNavMeshUtils plain
  zvaiNavMeshUtils::RemoveOwnedFacesMode plain
  zvaiNavMeshUtils::AabbMode plain
  zvaiNavMeshUtils::MediatorType plain
  zvaiNavMeshUtils::ClosestBoundaryInput
  zvaiNavMeshUtils::ClosestBoundaryOutput plain
  zvaiNavMeshUtils::FaceEdgeKeyPair plain
  zvaiVolumePathSmoothingUtil plain
  zvaiNavVolume
  zvaiNavVolume::Constants plain
  zvaiNavVolume::CellEdgeFlagBits plain
  zvaiNavVolume::Cell plain
  zvaiNavVolume::Edge plain
  zvaiNavVolumeCellPairInfo
  zvaiNavVolumeCellPairInfo::QueryType plain
  zvaiNavVolumeCellPairInfo::CellInfo
  zvaiNavVolumeInstance
  zvaiNavVolumeInstance::CellInstance plain
  zvaiNavVolumePathSearchParameters
  zvaiNavVolumePathSearchParameters::LineOfSightFlags plain
  zvaiNavVolumeUtils plain
  zvaiComputeRegionUtils::Constants plain
  zvaiGraphClusteringUtils plain
  zvaiGraphClusteringUtils::ClusterMethod plain
  zvaiGraphClusteringUtils::ClusterCostCalculation plain
  zvaiGraphClusteringUtils::ClusterSettings
  zvaiHierarchyUtils plain
  zvaiHierarchyUtils::ClusterSettings
  zvaiHierarchyUtils::RepGroupPair plain
  zvaiHierarchyUtils::SemiSparse2dArraySorted
  zvaiHierarchyUtils::SemiSparse2dArraySorted::Cost plain
  zvaiHierarchyUtils::CostAdaptor plain
  zvaiNavMeshClustering
  zvaiNavMeshClustering::Weights plain
  zvaiNavMeshClustering::Cluster plain
  zvaiNavMeshClustering::Merge
  zvaiNavMeshClustering::MergeListBase
  zvaiLineOfSightUtil plain
  zvaiLineOfSightUtil::UserEdgeFlagBits plain
  zvaiLineOfSightUtil::LineOfSightResult plain
  zvaiLineOfSightUtil::InputBase
  zvaiLineOfSightUtil::InputBase::QueryMode plain
  zvaiLineOfSightUtil::LineOfSightInput plain
  zvaiLineOfSightUtil::DirectPathInput plain
  zvaiLineOfSightUtil::LineOfSightOutput
  zvaiVolumeLineOfSightUtil plain
  zvaiVolumeLineOfSightUtil::LineOfSightInput
  zvaiOverlappingTriangles plain
  zvaiOverlappingTriangles::WalkableTriangleSettings plain
  zvaiOverlappingTriangles::Settings plain
  zvaiPathWriter
  zvaiNavMeshGenerationSnapshot
  zvaiNavMeshSimplificationSnapshot
  zvaiNavVolumeGenerationSnapshot
  zvaiValidateRange plain
  zvaiSplitGenerationSnapshot
  zvaiCuttingGeometryInfo
  zvaiVisibilityUtil plain
  zvaiVisibilityUtil::InitialIntersectionBehavior plain
  zvaiVisibilityUtil::FindVisibleSetInput plain
  zvaiVisibilityUtil::VisibleSet
  zvaiVisibilityUtil::VisibleSet::Arc plain
  zvaiVisibilityUtil::VisibleSetCallback
  zvaiPathfindingUtil plain
  zvaiPathfindingUtil::NearestFeatureType plain
  zvaiPathfindingUtil::FindPathInput
  zvaiPathfindingUtil::FindPathOutput
  zvaiPathfindingUtil::NearestFeatureInput
  zvaiPathfindingUtil::NearestFeatureCallback
  zvaiPathfindingUtil::FindGraphPathInput
  zvaiPathfindingUtil::FindGraphPathOutput
  zvaiUserDataUtils plain
  zvaiVolumePathfindingUtil plain
  zvaiVolumePathfindingUtil::FindPathInput
  zvaiVolumePathfindingUtil::FindPathOutput
  zvaiNavMeshPathRequestInfo
  zvaiNavVolumePathRequestInfo
  zvaiWorld
  zvaiWorld::StepThreading plain
  zvaiWorld::CharacterCallbackType plain
  zvaiWorld::PathType plain
  zvaiWorld::Cinfo
  zvaiWorld::NavMeshModifiedCallbackContext
  zvaiWorld::CharacterStepCallbackContext
  zvaiWorld::CharacterStepSerializableContext
  zvaiWorld::Listener
  zvaiWorld::SortedRequest
  zvaiIndices plain
)golden";
