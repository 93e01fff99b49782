#pragma once

// The AI visualisation library's class records in registration order, each
// CONSTANT (a wholly static type info: plain settings records, cleaned up in
// place) or TYPE_INFO (the replay events, which the loader creates: their
// type infos' virtual tables are filled at start-up); the library's static
// lists are made from it.

#define ZVAI_VISUALIZE_CLASS_RECORDS(X)                                                                                \
    X(zvaiNavVolumeDebugUtilsDebugInfo, CONSTANT)                                                                      \
    X(zvaiNavVolumeDebugUtilsGeomteryBuildSettings, CONSTANT)                                                          \
    X(zvaiNavVolumeDebugUtilsGeomteryDisplaySettings, CONSTANT)                                                        \
    X(zvaiNavMeshDebugUtilsSmallEdgeSettings, CONSTANT)                                                                \
    X(zvaiNavMeshDebugUtilsNonplanarFacesSettings, CONSTANT)                                                           \
    X(zvaiNavMeshDebugUtilsFaceNormalSettings, CONSTANT)                                                               \
    X(zvaiNavMeshDebugUtilsDebugInfo, CONSTANT)                                                                        \
    X(zvaiGraphDebugUtilsDebugInfo, CONSTANT)                                                                          \
    X(zvaiSilhouetteRecorderReplayEvent, TYPE_INFO)                                                                    \
    X(zvaiSilhouetteRecorderWorldConnectedEvent, TYPE_INFO)                                                            \
    X(zvaiSilhouetteRecorderInstanceLoadedEvent, TYPE_INFO)                                                            \
    X(zvaiSilhouetteRecorderSilhouettesSteppedEvent, TYPE_INFO)                                                        \
    X(zvaiSilhouetteRecorderInstanceUnloadedEvent, TYPE_INFO)                                                          \
    X(zvaiSilhouetteRecorderVolumeLoadedEvent, TYPE_INFO)                                                              \
    X(zvaiSilhouetteRecorderVolumeUnloadedEvent, TYPE_INFO)                                                            \
    X(zvaiSilhouetteRecorderGraphLoadedEvent, TYPE_INFO)                                                               \
    X(zvaiSilhouetteRecorderGraphUnloadedEvent, TYPE_INFO)
