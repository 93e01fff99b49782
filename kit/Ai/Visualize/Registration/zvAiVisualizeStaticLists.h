// The AI visualisation library's entries of the module's static class list
// and static type-info list, in link order, from the library's record list.

#ifndef ZV_AI_VISUALIZE_STATIC_LIST_DECLARATIONS
#define ZV_AI_VISUALIZE_STATIC_LIST_DECLARATIONS
#include <Ai/Visualize/Debug/zvaiGraphDebugUtils.h>
#include <Ai/Visualize/Debug/zvaiNavMeshDebugUtils.h>
#include <Ai/Visualize/Debug/zvaiNavVolumeDebugUtils.h>
#include <Ai/Visualize/Registration/zvAiVisualizeClassRecords.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiSilhouetteRecorder.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#endif

#ifdef ZV_STATIC_LIST_ENTRY
ZVAI_VISUALIZE_CLASS_RECORDS(ZV_STATIC_LIST_ROW)
#endif
