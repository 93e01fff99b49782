// Start-up registration of the internal collide library: the virtual tables
// of the type infos of its static lists.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Internal/Registration/zvRigidsimInternalStaticLists.h>

ZV_REGISTRATION_UNIT(zvRigidsimInternalTypeInfos, 100)
{
    ZVP_INTERNAL_COLLIDE_CLASS_RECORDS(ZV_SET_LISTED_VTABLE)
}
