// The physics bridge's entries of the module's static class list and static
// type-info list, in link order, from the library's record list.

#ifndef ZV_AI_PHYSICS_BRIDGE_STATIC_LIST_DECLARATIONS
#define ZV_AI_PHYSICS_BRIDGE_STATIC_LIST_DECLARATIONS
#include <Ai/PhysicsBridge/Collide/zvaiRigidsimBodyObstacleGenerator.h>
#include <Ai/PhysicsBridge/Collide/zvaiRigidsimShapeVolume.h>
#include <Ai/PhysicsBridge/Registration/zvAiPhysicsBridgeClassRecords.h>
#include <Ai/PhysicsBridge/Silhouette/zvaiRigidsimBodySilhouetteGenerator.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#endif

#ifdef ZV_STATIC_LIST_ENTRY
ZVAI_PHYSICS_BRIDGE_CLASS_RECORDS(ZV_STATIC_LIST_ROW)
#endif
