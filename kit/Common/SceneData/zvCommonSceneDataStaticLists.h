// The scene-data library's entries of the module's static class list and
// static type-info list, in registration order.

#ifndef ZV_COMMON_SCENE_DATA_STATIC_LIST_DECLARATIONS
#define ZV_COMMON_SCENE_DATA_STATIC_LIST_DECLARATIONS
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/SceneData/Reflection/zvxSceneDataClassRecords.h>
#endif

#ifdef ZV_STATIC_LIST_ENTRY
ZVX_SCENE_DATA_CLASS_RECORDS(ZV_STATIC_LIST_ROW)
#endif
