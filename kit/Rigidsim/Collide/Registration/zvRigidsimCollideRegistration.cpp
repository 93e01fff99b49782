// Start-up registration of the collide library: the virtual tables of the
// type infos of its static lists.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Collide/Registration/zvRigidsimCollideStaticLists.h>

ZV_REGISTRATION_UNIT(zvRigidsimCollideTypeInfos, 100)
{
    ZVP_COLLIDE_CLASS_RECORDS(ZVP_SET_LISTED_VTABLE)
}
