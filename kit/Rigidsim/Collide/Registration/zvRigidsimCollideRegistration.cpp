// Start-up registration of the collide library: the virtual tables of the
// type infos of its static lists, and the library's optional components,
// linked in their order around the static null agent (the agent's unit sits
// with it). Linking installs nothing: a slot or hook is set only when its
// component is requested.

#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Collide/Agent/HeightFieldAgent/zvpHeightFieldAgent.h>
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>
#include <Rigidsim/Collide/Registration/zvRigidsimCollideStaticLists.h>
#include <Rigidsim/Collide/Shape/HeightField/SampledHeightField/zvpSampledHeightFieldShape.h>

ZV_REGISTRATION_UNIT(zvRigidsimCollideTypeInfos, 100){ZVP_COLLIDE_CLASS_RECORDS(ZV_SET_LISTED_VTABLE)}

ZV_REGISTRATION_UNIT(zvRigidsimCollideComponents, 300)
{
    zvpSampledHeightField_AllCasts_registerComponent();
    zvp3AxisSweep_registerComponent();
    zvpHeightFieldAgent_registerComponent();
}

ZV_REGISTRATION_UNIT(zvRigidsimCollideCastComponents, 320)
{
    zvpSampledHeightFieldShape_DdaCast_registerComponent();
    zvpSampledHeightFieldShape_CoarseCast_registerComponent();
}
