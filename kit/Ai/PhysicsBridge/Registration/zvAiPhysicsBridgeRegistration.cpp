// Start-up registration of the physics bridge: the virtual tables of the
// type infos of its static lists.

#include <Ai/PhysicsBridge/Registration/zvAiPhysicsBridgeStaticLists.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

ZV_REGISTRATION_UNIT(zvAiPhysicsBridgeTypeInfos, 100)
{
    ZVAI_PHYSICS_BRIDGE_CLASS_RECORDS(ZV_SET_LISTED_VTABLE)
}
