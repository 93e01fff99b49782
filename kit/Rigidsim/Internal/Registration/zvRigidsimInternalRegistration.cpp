// Start-up registration of the internal collide library: the virtual tables
// of the type infos of its static lists, and the tree broadphases' component
// links (a program requests them through its product features).

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Collide/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase.h>
#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase32.h>
#include <Rigidsim/Internal/Registration/zvRigidsimInternalStaticLists.h>

ZV_REGISTRATION_UNIT(zvRigidsimInternalTypeInfos, 100){ZVP_INTERNAL_COLLIDE_CLASS_RECORDS(ZV_SET_LISTED_VTABLE)}

ZV_REGISTRATION_UNIT(zvRigidsimInternalComponents, 300)
{
    zvpTreeBroadPhase32_registerComponent();
    zvpTreeBroadPhase_registerComponent();
}
