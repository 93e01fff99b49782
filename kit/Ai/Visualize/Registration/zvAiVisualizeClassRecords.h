#pragma once

// The AI visualisation library's class records in registration order, each
// CONSTANT (a wholly static type info: plain settings records, cleaned up in
// place); the library's static lists are made from it.

#define ZVAI_VISUALIZE_CLASS_RECORDS(X)                                                                                \
    X(zvaiNavVolumeDebugUtilsDebugInfo, CONSTANT)                                                                      \
    X(zvaiNavVolumeDebugUtilsGeomteryBuildSettings, CONSTANT)                                                          \
    X(zvaiNavVolumeDebugUtilsGeomteryDisplaySettings, CONSTANT)                                                        \
    X(zvaiNavMeshDebugUtilsSmallEdgeSettings, CONSTANT)                                                                \
    X(zvaiNavMeshDebugUtilsNonplanarFacesSettings, CONSTANT)                                                           \
    X(zvaiNavMeshDebugUtilsFaceNormalSettings, CONSTANT)                                                               \
    X(zvaiNavMeshDebugUtilsDebugInfo, CONSTANT)                                                                        \
    X(zvaiGraphDebugUtilsDebugInfo, CONSTANT)
