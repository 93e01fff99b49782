// The AI internal library's entries of the module's static class list and
// static type-info list, in link order (TYPE_INFO: the type info's virtual
// table is filled at start-up; CONSTANT: a wholly constant type info). Its
// edge-matching record and the nav-volume generation settings are defined
// with their structures in the path-finding library, whose records embed them.

#ifndef ZV_AI_INTERNAL_STATIC_LIST_DECLARATIONS
#define ZV_AI_INTERNAL_STATIC_LIST_DECLARATIONS
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiNavMeshEdgeMatchingParameters.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeGenerationSettings.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#define ZVAI_INTERNAL_CLASS_RECORDS(X)                                                                                 \
    X(zvaiNavVolumeGenerationSettingsMaterialConstructionInfo, CONSTANT)                                               \
    X(zvaiNavVolumeGenerationSettingsChunkSettings, CONSTANT)                                                          \
    X(zvaiNavVolumeGenerationSettingsMergingSettings, CONSTANT)                                                        \
    X(zvaiNavVolumeGenerationSettings, TYPE_INFO)                                                                      \
    X(zvaiNavMeshSimplificationUtilsExtraVertexSettings, CONSTANT)                                                     \
    X(zvaiNavMeshSimplificationUtilsSettings, CONSTANT)                                                                \
    X(zvaiNavMeshGenerationSettingsMaterialConstructionPair, CONSTANT)                                                 \
    X(zvaiNavMeshGenerationSettingsOverrideSettings, CONSTANT)                                                         \
    X(zvaiNavMeshGenerationSettingsRegionPruningSettings, CONSTANT)                                                    \
    X(zvaiNavMeshGenerationSettingsWallClimbingSettings, CONSTANT)                                                     \
    X(zvaiNavMeshGenerationSettings, TYPE_INFO)                                                                        \
    X(zvaiNavMeshEdgeMatchingParameters, CONSTANT)
#endif

#ifdef ZV_STATIC_LIST_ENTRY
ZVAI_INTERNAL_CLASS_RECORDS(ZV_STATIC_LIST_ROW)
#endif
