#pragma once

// The path-finding library's class records in registration order, each with
// TYPE_INFO when the loader creates the class (finish constructor over loaded
// bytes, in-place clean-up, virtual table and a type info whose table is
// filled at start-up), CONSTANT for a wholly static type info (plain and
// nested records: in-place clean-up only) or NONE for a record only (the
// interfaces); the library's static lists and start-up are made from it.

#define ZVAI_PATHFINDING_CLASS_RECORDS(X)                                                                              \
    X(zvaiVolume, NONE)                                                                                                \
    X(zvaiSilhouetteGenerator, NONE)                                                                                   \
    X(zvaiPhysicsBodySilhouetteGeneratorBase, NONE)                                                                    \
    X(zvaiNavVolumeMediator, NONE)                                                                                     \
    X(zvaiNavMeshQueryMediator, NONE)                                                                                  \
    X(zvaiAstarEdgeFilter, NONE)                                                                                       \
    X(zvaiAstarCostModifier, NONE)                                                                                     \
    X(zvaiVolumePathfindingUtilFindPathInput, TYPE_INFO)                                                               \
    X(zvaiUserEdgePairArray, TYPE_INFO)                                                                                \
    X(zvaiUserEdgeSetupArray, TYPE_INFO)                                                                               \
    X(zvaiUserEdgeUtilsObb, CONSTANT)                                                                                  \
    X(zvaiUserEdgeUtilsUserEdgeSetup, CONSTANT)                                                                        \
    X(zvaiUserEdgeUtilsUserEdgePair, CONSTANT)                                                                         \
    X(zvaiUserEdgeUtils, CONSTANT)                                                                                     \
    X(zvaiStreamingSetNavMeshConnection, CONSTANT)                                                                     \
    X(zvaiStreamingSetGraphConnection, CONSTANT)                                                                       \
    X(zvaiStreamingSetVolumeConnection, CONSTANT)                                                                      \
    X(zvaiStreamingSet, CONSTANT)                                                                                      \
    X(zvaiStreamingCollection, TYPE_INFO)                                                                              \
    X(zvaiStreamingCollectionInstanceInfo, CONSTANT)                                                                   \
    X(zvaiSilhouetteReferenceFrame, CONSTANT)                                                                          \
    X(zvaiSilhouetteGeneratorSectionContext, CONSTANT)                                                                 \
    X(zvaiSilhouetteGenerationParameters, CONSTANT)                                                                    \
    X(zvaiSearchParametersBufferSizes, CONSTANT)                                                                       \
    X(zvaiSearchParametersSearchBuffers, CONSTANT)                                                                     \
    X(zvaiSearchParameters, CONSTANT)                                                                                  \
    X(zvaiReferenceFrameAndExtrusion, CONSTANT)                                                                        \
    X(zvaiReferenceFrame, CONSTANT)                                                                                    \
    X(zvaiNavMeshCutterSavedConnectivity, CONSTANT)                                                                    \
    X(zvaiNavMeshCutterMeshInfo, CONSTANT)                                                                             \
    X(zvaiNavMeshCutter, TYPE_INFO)                                                                                    \
    X(zvaiPersistentEdgeKey, CONSTANT)                                                                                 \
    X(zvaiPersistentFaceKey, CONSTANT)                                                                                 \
    X(zvaiPathfindingUtilFindPathInput, TYPE_INFO)                                                                     \
    X(zvaiPathPathPoint, CONSTANT)                                                                                     \
    X(zvaiPath, TYPE_INFO)                                                                                             \
    X(zvaiOverlappingTrianglesSettings, CONSTANT)                                                                      \
    X(zvaiOverlappingTriangles, CONSTANT)                                                                              \
    X(zvaiOverlapManager, TYPE_INFO)                                                                                   \
    X(zvaiOverlapManagerSectionGeneratorData, TYPE_INFO)                                                               \
    X(zvaiOverlapManagerSection, CONSTANT)                                                                             \
    X(zvaiNavVolumePathSearchParameters, CONSTANT)                                                                     \
    X(zvaiNavVolumeInstanceCellInstance, CONSTANT)                                                                     \
    X(zvaiNavVolumeInstance, TYPE_INFO)                                                                                \
    X(zvaiNavVolumeGenerationSnapshot, CONSTANT)                                                                       \
    X(zvaiNavVolumeCell, CONSTANT)                                                                                     \
    X(zvaiNavVolumeEdge, CONSTANT)                                                                                     \
    X(zvaiNavVolume, TYPE_INFO)                                                                                        \
    X(zvaiNavMeshSimplificationSnapshot, CONSTANT)                                                                     \
    X(zvaiNavMeshPathSearchParameters, CONSTANT)                                                                       \
    X(zvaiNavMeshGenerationSnapshot, CONSTANT)                                                                         \
    X(zvaiNavMeshFace, CONSTANT)                                                                                       \
    X(zvaiNavMeshEdge, CONSTANT)                                                                                       \
    X(zvaiNavMesh, TYPE_INFO)                                                                                          \
    X(zvaiAvoidancePairPropertiesPairData, CONSTANT)                                                                   \
    X(zvaiAvoidancePairProperties, TYPE_INFO)                                                                          \
    X(zvaiAvoidanceProperties, TYPE_INFO)                                                                              \
    X(zvaiAvoidanceSolverSphereObstacle, CONSTANT)                                                                     \
    X(zvaiAvoidanceSolverBoundaryObstacle, CONSTANT)                                                                   \
    X(zvaiMovementProperties, CONSTANT)                                                                                \
    X(zvaiLocalSteeringInput, CONSTANT)                                                                                \
    X(zvaiLineOfSightUtilInputBase, CONSTANT)                                                                          \
    X(zvaiLineOfSightUtilLineOfSightInput, CONSTANT)                                                                   \
    X(zvaiLineOfSightUtilDirectPathInput, CONSTANT)                                                                    \
    X(zvaiLineOfSightUtilLineOfSightOutput, CONSTANT)                                                                  \
    X(zvaiLineOfSightUtil, CONSTANT)                                                                                   \
    X(zvaiHierarchyUtilsClusterSettings, CONSTANT)                                                                     \
    X(zvaiHierarchyUtils, CONSTANT)                                                                                    \
    X(zvaiEdgePathFollowingCornerInfo, CONSTANT)                                                                       \
    X(zvaiEdgePathEdge, CONSTANT)                                                                                      \
    X(zvaiEdgePath, TYPE_INFO)                                                                                         \
    X(zvaiDirectedGraphInstanceFreeBlockList, CONSTANT)                                                                \
    X(zvaiDirectedGraphInstance, TYPE_INFO)                                                                            \
    X(zvaiDirectedGraphExplicitCostNode, CONSTANT)                                                                     \
    X(zvaiDirectedGraphExplicitCostEdge, CONSTANT)                                                                     \
    X(zvaiDirectedGraphExplicitCost, TYPE_INFO)                                                                        \
    X(zvaiAgentTraversalInfo, CONSTANT)                                                                                \
    X(zvaiAdaptiveRanger, CONSTANT)                                                                                    \
    X(zvaiNavMeshPathRequestInfo, TYPE_INFO)                                                                           \
    X(zvaiNavVolumePathRequestInfo, TYPE_INFO)                                                                         \
    X(zvaiWorldCharacterStepSerializableContext, TYPE_INFO)                                                            \
    X(zvaiWorld, TYPE_INFO)                                                                                            \
    X(zvaiStaticTreeNavMeshQueryMediator, TYPE_INFO)                                                                   \
    X(zvaiSimpleObstacleGenerator, TYPE_INFO)                                                                          \
    X(zvaiPointCloudSilhouetteGenerator, TYPE_INFO)                                                                    \
    X(zvaiPlaneVolume, TYPE_INFO)                                                                                      \
    X(zvaiObstacleGenerator, TYPE_INFO)                                                                                \
    X(zvaiNavMeshInstance, TYPE_INFO)                                                                                  \
    X(zvaiMaterialPainter, TYPE_INFO)                                                                                  \
    X(zvaiInvertedAabbVolume, TYPE_INFO)                                                                               \
    X(zvaiDynamicNavVolumeMediator, TYPE_INFO)                                                                         \
    X(zvaiDynamicNavMeshQueryMediator, TYPE_INFO)                                                                      \
    X(zvaiDefaultAstarEdgeFilter, TYPE_INFO)                                                                           \
    X(zvaiDefaultAstarCostModifier, TYPE_INFO)                                                                         \
    X(zvaiConvexSilhouetteSet, TYPE_INFO)                                                                              \
    X(zvaiCharacter, TYPE_INFO)                                                                                        \
    X(zvaiCarver, TYPE_INFO)
