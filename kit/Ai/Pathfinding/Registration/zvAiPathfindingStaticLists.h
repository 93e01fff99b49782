// The path-finding library's entries of the module's static class list and
// static type-info list, in link order, from the library's record list
// (VTABLE: the type info's virtual table is filled at start-up; NONE: a
// record without type info).

#ifndef ZV_AI_PATHFINDING_STATIC_LIST_DECLARATIONS
#define ZV_AI_PATHFINDING_STATIC_LIST_DECLARATIONS
#include <Ai/Pathfinding/Astar/zvaiAstarReflection.h>
#include <Ai/Pathfinding/Astar/zvaiDefaultAstarReflection.h>
#include <Ai/Pathfinding/Character/zvaiCharacterReflection.h>
#include <Ai/Pathfinding/Character/zvaiEdgePath.h>
#include <Ai/Pathfinding/Common/zvaiCarver.h>
#include <Ai/Pathfinding/Common/zvaiMaterialPainter.h>
#include <Ai/Pathfinding/Common/zvaiPlaneVolume.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicMediatorReflection.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeMediatorReflection.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiOverlapManagerReflection.h>
#include <Ai/Pathfinding/Common/zvaiVolume.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/SilhouetteGenerator/PhysicsBodyBase/zvaiPhysicsBodySilhouetteGeneratorBase.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiPointCloudSilhouetteGenerator.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryMediator.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Ai/Pathfinding/NavMesh/UserEdge/zvaiUserEdgeUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/Registration/zvAiPathfindingClassRecords.h>
#include <Ai/Pathfinding/Utilities/LineOfSight/zvaiLineOfSightUtil.h>
#include <Ai/Pathfinding/Utilities/OverlappingTriangles/zvaiOverlappingTriangles.h>
#include <Ai/Pathfinding/Utilities/Serialize/Generation/zvaiNavMeshGenerationSnapshot.h>
#include <Ai/Pathfinding/Utilities/Serialize/Generation/zvaiNavVolumeGenerationSnapshot.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiCuttingGeometryInfo.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationSnapshot.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtilReflection.h>
#include <Ai/Pathfinding/World/zvaiWorldReflection.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringReflection.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#endif

#ifdef ZV_STATIC_LIST_ENTRY
// Expands the record list through ZV_STATIC_LIST_ROW, as the including file defines it. This line
// stands outside the include guard, so the header can be included again and again: the guarded
// includes take effect once, while the rows appear at each inclusion for which
// ZV_STATIC_LIST_ENTRY is defined. Without that macro the header yields declarations only. The
// rows keep the order of the record list, from zvaiVolume to zvaiCarver. The start-up unit runs
// the same list through ZV_SET_LISTED_VTABLE, so a class added to the list reaches both places,
// and its header must then be among the includes above.
ZVAI_PATHFINDING_CLASS_RECORDS(ZV_STATIC_LIST_ROW)
#endif
