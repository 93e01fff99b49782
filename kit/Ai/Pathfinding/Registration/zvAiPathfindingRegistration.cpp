// Start-up registration of the path-finding library: the virtual tables of
// the type infos of its static lists.

#include <Ai/Pathfinding/Registration/zvAiPathfindingStaticLists.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

ZV_REGISTRATION_UNIT(zvAiPathfindingTypeInfos, 100)
{
    ZVAI_PATHFINDING_CLASS_RECORDS(ZV_SET_LISTED_VTABLE)
}
