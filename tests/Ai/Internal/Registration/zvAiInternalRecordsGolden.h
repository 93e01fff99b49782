#pragma once

// The AI internal library's registration table: its class records in link
// order with parents, versions, scoped names, the edge-matching parameters'
// full rows, each attributed member's attributes, the member fix-ups, and its
// tracker layouts under its three scopes (the form of
// Support/zvRecordsGolden.h). Rows of classes the kit does not have yet are
// listed too.

inline const char zvAiInternalRecordsGolden[] = R"golden(
zvaiNavVolumeGenerationSettingsMaterialConstructionInfo version 2 scoped !zvaiNavVolumeGenerationSettings::MaterialConstructionInfo
  fix-up flags from zvaiNavVolumeGenerationSettings::MaterialFlagsBits
zvaiNavVolumeGenerationSettingsChunkSettings version 1 scoped !zvaiNavVolumeGenerationSettings::ChunkSettings
  attrs maxChunkSizeX zv.RangeInt32(absmin=0 absmax=65535 softmin=0 softmax=65535)
  attrs maxChunkSizeY zv.RangeInt32(absmin=0 absmax=65535 softmin=0 softmax=65535)
  attrs maxChunkSizeZ zv.RangeInt32(absmin=0 absmax=65535 softmin=0 softmax=65535)
zvaiNavVolumeGenerationSettingsMergingSettings version 3 scoped !zvaiNavVolumeGenerationSettings::MergingSettings
  attrs multiplier zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x7F7FFFEE)
zvaiNavVolumeGenerationSettings : zvReferencedObject version 11
  attrs maxHorizontalRange zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x7F7FFFEE)
  attrs maxVerticalRange zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x7F7FFFEE)
  attrs characterHeight zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x41200000),zv.Description(string="The character height used to extrude the input geometry.")
  attrs characterDepth zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x41200000),zv.Description(string="The character depth used to extrude the input geometry.")
  attrs characterWidth zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x41200000),zv.Description(string="The character width used to extrude the input geometry.")
  attrs cellWidth zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x7F7FFFEE)
  attrs border zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x7F7FFFEE)
  attrs minRegionVolume zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x7F7FFFEE)
  fix-up resolutionRoundingMode from zvaiNavVolumeGenerationSettings::CellWidthToResolutionRounding
zvaiNavMeshSimplificationUtilsExtraVertexSettings version 4 scoped !zvaiNavMeshSimplificationUtils::ExtraVertexSettings
  attrs vertexFraction zv.RangeReal(absmin=0x00000000 absmax=0x3F800000 softmin=0x00000000 softmax=0x3F800000)
  attrs areaFraction zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x3F800000)
  attrs minPartitionArea zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x461C4000)
  attrs iterationDamping zv.RangeReal(absmin=0x00000000 absmax=0x3F800000 softmin=0x00000000 softmax=0x3F800000)
  attrs boundaryEdgeSplitLength zv.RangeReal(absmin=0x00800000 absmax=0x7F7FFFEE softmin=0x3F800000 softmax=0x7F7FFFEE)
  attrs partitionBordersSplitLength zv.RangeReal(absmin=0x00800000 absmax=0x7F7FFFEE softmin=0x3F800000 softmax=0x7F7FFFEE)
  fix-up vertexSelectionMethod from zvaiNavMeshSimplificationUtilsExtraVertexSettings::VertexSelectionMethod
zvaiNavMeshSimplificationUtilsSettings version 13 scoped !zvaiNavMeshSimplificationUtils::Settings
  attrs maxBorderSimplifyArea zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x40A00000)
  attrs maxConcaveBorderSimplifyArea zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x3F800000)
  attrs minCorridorWidth zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x40A00000)
  attrs maxCorridorWidth zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x41200000)
  attrs holeReplacementArea zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x42C80000)
  attrs aabbReplacementAreaFraction zv.RangeReal(absmin=0x3F800000 absmax=0x7F7FFFEE softmin=0x3F800000 softmax=0x40A00000)
  attrs maxLoopShrinkFraction zv.RangeReal(absmin=0x00000000 absmax=0x3F800000 softmin=0x00000000 softmax=0x3F800000)
  attrs maxBorderHeightError zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x7F7FFFEE)
  attrs maxPartitionSize zv.RangeInt32(absmin=0 absmax=2147483647 softmin=0 softmax=2147483647)
  attrs maxPartitionHeightError zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x461C4000)
  attrs cosPlanarityThreshold zv.RangeReal(absmin=0xBF800000 absmax=0x3F800000 softmin=0x3F666666 softmax=0x3F800000)
zvaiNavMeshGenerationSettingsMaterialConstructionPair scoped !zvaiNavMeshGenerationSettings::MaterialConstructionPair
  fix-up flags from zvaiNavMeshGenerationSettings::ConstructionFlagsBits
zvaiNavMeshGenerationSettingsOverrideSettings version 4 scoped !zvaiNavMeshGenerationSettings::OverrideSettings
  attrs maxWalkableSlope zv.RangeReal(absmin=0x00000000 absmax=0x3FC8F5C3 softmin=0x00000000 softmax=0x3FC8F5C3)
  fix-up characterWidthUsage from zvaiNavMeshGenerationSettings::CharacterWidthUsage
zvaiNavMeshGenerationSettingsRegionPruningSettings version 2 scoped !zvaiNavMeshGenerationSettings::RegionPruningSettings
  attrs minRegionArea zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x7F7FFFEE)
  attrs minDistanceToSeedPoints zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x7F7FFFEE)
  attrs borderPreservationTolerance zv.RangeReal(absmin=0xFF7FFFEE absmax=0x7F7FFFEE softmin=0xC1200000 softmax=0x41200000)
zvaiNavMeshGenerationSettingsWallClimbingSettings version 1 scoped !zvaiNavMeshGenerationSettings::WallClimbingSettings
zvaiNavMeshGenerationSettings : zvReferencedObject version 29
  attrs characterHeight zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x41200000),zv.Description(string="The character height used to extrude the input geometry.")
  attrs quantizationGridSize zv.RangeReal(absmin=0x00800000 absmax=0x7F7FFFEE softmin=0x00800000 softmax=0x3F800000)
  attrs maxWalkableSlope zv.RangeReal(absmin=0x00000000 absmax=0x3FC8F5C3 softmin=0x00000000 softmax=0x3FC8F5C3),zv.Description(string="The maximum walkable slope. Stored in radians."),zv.Semantics(type=ANGLE)
  attrs degenerateAreaThreshold zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x3F800000)
  attrs degenerateWidthThreshold zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x3F800000)
  attrs convexThreshold zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x3E19999A)
  attrs maxNumEdgesPerFace zv.RangeInt32(absmin=3 absmax=2147483647 softmin=10 softmax=2147483647)
  attrs edgeConnectionIterations zv.RangeInt32(absmin=1 absmax=2147483647 softmin=1 softmax=10)
  attrs weldThreshold zv.RangeReal(absmin=0x00800000 absmax=0x7F7FFFEE softmin=0x00800000 softmax=0x41200000)
  attrs minCharacterWidth zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x41200000)
  fix-up triangleWinding from zvaiNavMeshGenerationSettings::TriangleWinding
  fix-up edgeMatchingMetric from zvaiNavMeshGenerationSettings::EdgeMatchingMetric
  fix-up defaultConstructionProperties from zvaiNavMeshGenerationSettings::ConstructionFlagsBits
  fix-up characterWidthUsage from zvaiNavMeshGenerationSettings::CharacterWidthUsage
zvaiNavMeshEdgeMatchingParameters version 9
  maxStepHeight TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00800000 absmax=0x7F7FFFEE softmin=0x00800000 softmax=0x41200000),zv.Description(string="The maximum vertical distance allowed between edges."),zv.Semantics(type=DISTANCE)
  maxSeparation TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00800000 absmax=0x7F7FFFEE softmin=0x00800000 softmax=0x41200000),zv.Description(string="The maximum horizontal distance allowed between edges."),zv.Semantics(type=DISTANCE)
  maxOverhang TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x41200000),zv.Description(string="The maximum overhang allowed between edges."),zv.Semantics(type=DISTANCE)
  behindFaceTolerance TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x3F800000),zv.Description(string="The maximum amount that a face can be behind the opposite edge."),zv.Semantics(type=DISTANCE)
  cosPlanarAlignmentAngle TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0xBF800000 absmax=0x3F800000 softmin=0xBF800000 softmax=0x3F800000),zv.Description(string="The minimum planar alignment required when considering connecting a pair of edges."),zv.Semantics(type=COSINE_ANGLE)
  cosVerticalAlignmentAngle TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0xBF800000 absmax=0x3F800000 softmin=0xBF800000 softmax=0x3F800000),zv.Description(string="The minimum vertical alignment required when considering connecting a pair of edges."),zv.Semantics(type=COSINE_ANGLE)
  minEdgeOverlap TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x3F800000),zv.Description(string="The minimum overlap required when considering connecting a pair of edges.")
  edgeTraversibilityHorizontalEpsilon TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x3F800000),zv.Description(string="Internal Use. Horizontal traversabilty-test epsilon")
  edgeTraversibilityVerticalEpsilon TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x7F7FFFEE softmin=0x00000000 softmax=0x3F800000),zv.Description(string="Internal Use. Vertical traversabilty-test epsilon")
  cosClimbingFaceNormalAlignmentAngle TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0xBF800000 absmax=0x3F800000 softmin=0xBF800000 softmax=0x3F800000),zv.Description(string="The minimum face normal alignment required when considering connecting a pair of edges."),zv.Semantics(type=COSINE_ANGLE)
  cosClimbingEdgeAlignmentAngle TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0xBF800000 absmax=0x3F800000 softmin=0xBF800000 softmax=0x3F800000),zv.Description(string="The minimum edge alignment required when considering connecting a pair of edges."),zv.Semantics(type=COSINE_ANGLE)
  minAngleBetweenFaces TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x3FC8F5C3 softmin=0x00000000 softmax=0x3FC8F5C3),zv.Description(string="The minimum allowed angle (in radians) between faces when considering connecting a pair of edges."),zv.Semantics(type=ANGLE)
  edgeParallelTolerance TYPE_REAL TYPE_VOID - 0 0
  useSafeEdgeTraversibilityHorizontalEpsilon TYPE_BOOL TYPE_VOID - 0 0
  defaults =0x3F000000 =0x3DCCCCCD =0x3C23D70A =0x38D1B717 =0x3F7F069E =0x3F000000 =0x3CA3D70A =0x3C23D70A =0x3C23D70A =0xBF000000 =0x3F7F069E =0x3FC25C20 =0x3727C5AC -2
zvaiEdgeGeometryEdge scoped !zvaiEdgeGeometry::Edge
zvaiEdgeGeometryFace version 1 scoped !zvaiEdgeGeometry::Face
  fix-up flags from zvaiEdgeGeometry::FaceFlagBits
zvaiEdgeGeometry : zvReferencedObject
layouts zvaiInternal
  zvaiEdgeGeometryHitFilter
  zvaiPositionHitFilter
  zvaiRemoveUnreachableHitFilter
  zvaiEdgeGeometryRaycaster
  zvaiEdgeGeometryRaycaster::BundleEarlyOut plain
  zvaiCarverTree
  zvaiGeometryCarverExtractor
  zvaiGeometryToEdgeGeometryConverter
  zvaiGeometryToEdgeGeometryConverter::Triangle plain
  zvaiGeometryToEdgeGeometryConverter::TriangleArea
  zvaiEdgeGeometry
  zvaiEdgeGeometry::FaceFlagBits plain
  zvaiEdgeGeometry::Edge plain
  zvaiEdgeGeometry::Face plain
  zvaiGeometryExtrudeUtil
  zvaiGeometryExtrudeUtil::IndexMap
  zvaiEdgeGeometryUtil plain
  zvaiEdgeGeometryValidator
  zvaiFaceEdges
  zvaiFaceEdges::EdgeFacePair
  zvaiUniqueEdges
  zvaiArrayUtil plain
  zvaiNavMeshErosion::ErodeNavMeshResult plain
  zvaiNavMeshErosion::EdgeDataValues plain
  zvaiNavMeshErosion::ErosionSettings plain
  zvaiNavMeshEdgeMatchingParameters plain
  zvaiNavMeshGenerationProgressCallbackContext
  zvaiNavMeshGenerationProgressCallback
  zvaiNavMeshGenerationProgressCallback::NavMeshGenerationStep plain
  zvaiNavMeshGenerationSettings
  zvaiNavMeshGenerationSettings::ConstructionFlagsBits plain
  zvaiNavMeshGenerationSettings::CharacterWidthUsage plain
  zvaiNavMeshGenerationSettings::TriangleWinding plain
  zvaiNavMeshGenerationSettings::EdgeMatchingMetric plain
  zvaiNavMeshGenerationSettings::MaterialConstructionPair plain
  zvaiNavMeshGenerationSettings::OverrideSettings
  zvaiNavMeshGenerationSettings::RegionPruningSettings
  zvaiNavMeshGenerationSettings::WallClimbingSettings plain
  zvaiCsgTriangulateTimers
  zvaiCsgGetNearbyGeomTimers
  zvaiExtractCarversTimers
  zvaiCsgTimers
  zvaiRemoveUnreachableTimers
  zvaiConnectEdgesTimers
  zvaiSimplifySegmentsConvexTimers
  zvaiSimplifySegmentsTimers
  zvaiPartitionTimers
  zvaiSimplificationTimers
  zvaiNavMeshGenerationConnectivityResult plain
  zvaiNavMeshGenerationOutputs
  zvaiNavMeshGenerationResult plain
  zvaiNavMeshGenerationUtils plain
  zvaiNavMeshGenerationUtils::ConnectivityType plain
  zvaiNavMeshGenerationUtils::ValidationSettings plain
  zvaiNavMeshGenerationUtils::DeprecatedGenerationOutputs
  zvaiNavMeshGenerationUtils::HertelMehlhornStorage
  zvaiNavMeshGenerationUtils::EdgePair plain
  zvaiNavMeshGenerationUtils::PairListEntry
  zvaiNavMeshGenerationUtils::EdgeSplit
  zvaiNavMeshGenerationUtils::ExtrudedTriangleObb plain
  zvaiNavMeshSimplificationUtils plain
  zvaiNavMeshSimplificationUtils::SimplificationResult plain
  zvaiNavMeshSimplificationUtils::ExtraVertexSettings
  zvaiNavMeshSimplificationUtils::ExtraVertexSettings::VertexSelectionMethod plain
  zvaiNavMeshSimplificationUtils::Settings
  zvaiNavMeshSimplificationUtils::Segment
  zvaiNavMeshSimplificationUtils::SegmentIdxPid plain
  zvaiNavMeshSimplificationUtils::PlaneFitter
  zvaiNavVolumeRLEVoxelization
  zvaiNavVolumeRLEVoxelization::Interval plain
  zvaiNavVolumeRLEVoxelization::IntervalList
  zvaiNavVolumeRLEVoxelization::VoxelEvaluator
  zvaiNavVolumeBuilder
  zvaiNavVolumeBuilder::IntAabb plain
  zvaiNavVolumeBuilder::SubDomain plain
  zvaiNavVolumeBuilder::TerminalDomain plain
  zvaiNavVolumeGenerationSettings
  zvaiNavVolumeGenerationSettings::MaterialFlagsBits plain
  zvaiNavVolumeGenerationSettings::CellWidthToResolutionRounding plain
  zvaiNavVolumeGenerationSettings::MaterialConstructionInfo plain
  zvaiNavVolumeGenerationSettings::ChunkSettings plain
  zvaiNavVolumeGenerationSettings::MergingSettings plain
  zvaiNavVolumeChunkDomainOverrideCallback
  zvaiNavVolumeMerger plain
  zvaiNavVolumeMerger::Cell
  zvaiNavVolumeMerger::CellManager
  zvaiNavVolumeMerger::CellManager::SingleSwapResult plain
  zvaiNavVolumeMerger::CellManager::CostInfo plain
  zvaiNavVolumeMerger::CellManager::Annealer plain
  zvaiNavVolumeMerger::CellManager::ReportEntry plain
  zvaiGeometrySegmentCaster
  zvaiGeometrySegmentCaster::HitType plain
  zvaiGeometrySegmentCaster::ExtrudedEdge plain
  zvaiGeometrySegmentCaster::AccelerationData
  zvaiGeometrySegmentCaster::Geometry
  zvaiIntervalPartition
  zvaiIntervalPartition::Op plain
  zvaiIntervalPartition::Combiner plain
  zvaiIntervalPartition::Interval plain
  zvaiNavMeshInstanceSegmentCaster
  zvaiNavMeshInstanceSegmentCaster::AccelerationData
  zvaiNavMeshSegmentCaster
  zvaiNavMeshSegmentCaster::AccelerationData
  zvaiAbstractFaceCutter
  zvaiFaceCutResults
  zvaiFaceCutResults::ConnectivityTypes plain
  zvaiFaceCutResults::ConnectivitySpecialValues plain
  zvaiFaceCutResults::ResultsBits plain
layouts zvaiInternalInternal
  zvaiBooleanFaceFaceIntersects
  zvaiBooleanFaceFaceIntersects::Intersect plain
  zvaiBooleanFilter
  zvaiBooleanOperation
  zvaiBooleanOperation::ShadowResult plain
  zvaiBooleanOperation::GeometricInfo
  zvaiBooleanOperation::SortVertex plain
  zvaiBooleanOperation::FacePair plain
  zvaiBooleanOperation::EdgeEdgeIntersect plain
  zvaiSelfIntersectBooleanFilter2
  zvaiNavMeshGenTriangulatorEdgeData plain
  zvaiCleanEdgesOutput
  zvaiCleanEdgesOutput::CleanEdge plain
  zvaiNavMeshTriangulationInfo
  zvaiNewFaceCutter
  zvaiNewFaceCutterUtil::Event plain
  zvaiNewFaceCutterUtil::Event::Type plain
  zvaiNewFaceCutterUtil::Event::StartSegmentData plain
  zvaiNewFaceCutterUtil::Event::EndSegmentData plain
  zvaiNewFaceCutterUtil::Event::IntersectionData plain
  zvaiNewFaceCutterUtil::EventLessComparator plain
  zvaiNewFaceCutterUtil::EventQueue
  zvaiNewFaceCutterUtil::Membership plain
  zvaiNewFaceCutterUtil::Difference plain
  zvaiNewFaceCutterUtil::AngleComparator plain
  zvaiNewFaceCutterUtil::RegionEdgeConnectivity plain
  zvaiNewFaceCutterUtil::RegionEdge plain
  zvaiNewFaceCutterUtil::Region plain
  zvaiNewFaceCutterUtil::Segment plain
  zvaiNewFaceCutterUtil::State
  zvaiNewFaceCutterUtil::OutgoingSegmentLessComparator plain
  zvaiNewFaceCutterUtil::SweepState plain
  zvaiNewFaceCutterUtil::Vec2 plain
  zvaiNewFaceCutterUtil::LessLexComparator plain
  zvaiNewFaceCutterUtil::LessLexYComparator plain
  zvaiFaceCutter
  zvaiFaceCutter::LoopType plain
  zvaiFaceCutter::MaterialLimits plain
  zvaiRuntimeTriangulatorEdgeData plain
layouts zvaiInternalClient
  zvaiDegenerateFaceCutter
  zvaiDegenerateFaceCutter::IntervalType plain
  zvaiDegenerateFaceCutter::Interval plain
  zvaiDegenerateFaceCutter::IntervalList
)golden";
