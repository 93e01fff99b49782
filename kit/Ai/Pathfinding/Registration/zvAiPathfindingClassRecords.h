#pragma once

// The path-finding library's class records in registration order, each with
// TYPE_INFO when the loader creates the class (finish constructor over loaded
// bytes, in-place clean-up, virtual table and a type info whose table is
// filled at start-up) or NONE for a record only (nested records, named outer
// and inner run together); the library's static lists and start-up are made
// from it.

#define ZVAI_PATHFINDING_CLASS_RECORDS(X)                                                                              \
    X(zvaiNavVolumeMediator, NONE)                                                                                     \
    X(zvaiNavMeshQueryMediator, NONE)                                                                                  \
    X(zvaiAstarEdgeFilter, NONE)                                                                                       \
    X(zvaiAstarCostModifier, NONE)                                                                                     \
    X(zvaiUserEdgePairArray, TYPE_INFO)                                                                                \
    X(zvaiUserEdgeSetupArray, TYPE_INFO)                                                                               \
    X(zvaiUserEdgeUtilsObb, CONSTANT)                                                                                  \
    X(zvaiUserEdgeUtilsUserEdgeSetup, CONSTANT)                                                                        \
    X(zvaiUserEdgeUtilsUserEdgePair, CONSTANT)                                                                         \
    X(zvaiUserEdgeUtils, CONSTANT)                                                                                     \
    X(zvaiStreamingSetNavMeshConnection, NONE)                                                                         \
    X(zvaiStreamingSetGraphConnection, NONE)                                                                           \
    X(zvaiStreamingSetVolumeConnection, NONE)                                                                          \
    X(zvaiStreamingSet, NONE)                                                                                          \
    X(zvaiStreamingCollection, TYPE_INFO)                                                                              \
    X(zvaiStreamingCollectionInstanceInfo, NONE)                                                                       \
    X(zvaiReferenceFrame, NONE)                                                                                        \
    X(zvaiNavVolumeInstanceCellInstance, NONE)                                                                         \
    X(zvaiNavVolumeInstance, TYPE_INFO)                                                                                \
    X(zvaiNavVolumeCell, NONE)                                                                                         \
    X(zvaiNavVolumeEdge, NONE)                                                                                         \
    X(zvaiNavVolume, TYPE_INFO)                                                                                        \
    X(zvaiNavMeshFace, NONE)                                                                                           \
    X(zvaiNavMeshEdge, NONE)                                                                                           \
    X(zvaiNavMesh, TYPE_INFO)                                                                                          \
    X(zvaiLineOfSightUtilInputBase, CONSTANT)                                                                          \
    X(zvaiLineOfSightUtilLineOfSightInput, CONSTANT)                                                                   \
    X(zvaiLineOfSightUtilDirectPathInput, CONSTANT)                                                                    \
    X(zvaiLineOfSightUtilLineOfSightOutput, CONSTANT)                                                                  \
    X(zvaiLineOfSightUtil, CONSTANT)                                                                                   \
    X(zvaiDirectedGraphInstanceFreeBlockList, NONE)                                                                    \
    X(zvaiDirectedGraphInstance, TYPE_INFO)                                                                            \
    X(zvaiDirectedGraphExplicitCostNode, NONE)                                                                         \
    X(zvaiDirectedGraphExplicitCostEdge, NONE)                                                                         \
    X(zvaiDirectedGraphExplicitCost, TYPE_INFO)                                                                        \
    X(zvaiAgentTraversalInfo, CONSTANT)                                                                                \
    X(zvaiNavMeshInstance, TYPE_INFO)
