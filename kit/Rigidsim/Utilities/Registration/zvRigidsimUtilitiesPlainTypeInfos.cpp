// Wholly constant type infos of the physics utilities' plain records: nothing
// to finish (their loaded bytes are their values), counted by the tracker
// under their nested names.

#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Rigidsim/Utilities/Collide/TriggerVolume/zvpTriggerVolume.h>
#include <Rigidsim/Utilities/Constraint/Chain/zvpPoweredChainMapper.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSerializedAgentNnEntry.h>
#include <Rigidsim/Utilities/Registration/zvRigidsimUtilitiesClassRecords.h>
#include <Rigidsim/Utilities/Serialize/zvpSerializedDisplayRecords.h>

// SYMBOL is the flattened identifier from the class record list, SCOPED the readable name with a
// leading exclamation mark, and TYPE the real C++ type. The null argument is the absent finish
// step. Cleanup is instantiated per TYPE, which is why the owning headers are included.
#define ZVP_PLAIN_TYPE_INFO(SYMBOL, SCOPED, TYPE)                                                                      \
    ZV_TYPE_INFO_SCOPED(SYMBOL, SCOPED, TYPE, ZV_NULL, &zvCleanupInPlace<TYPE>)

ZVP_PLAIN_TYPE_INFO(zvpTriggerVolumeEventInfo, "!zvpTriggerVolume::EventInfo", zvpTriggerVolume::EventInfo);
// This record owns heap sectors and sub-tracks, so its cleanup has to be instantiated for this
// exact type.
ZVP_PLAIN_TYPE_INFO(zvpSerializedTrack1nInfo, "!zvpSerializedTrack1nInfo", zvpSerializedTrack1nInfo);
// The base destructor is not virtual, so the derived record names its own type and does not borrow
// the base's cleanup.
ZVP_PLAIN_TYPE_INFO(zvpSerializedSubTrack1nInfo, "!zvpSerializedSubTrack1nInfo", zvpSerializedSubTrack1nInfo);
ZVP_PLAIN_TYPE_INFO(zvpSerializedDisplayRbTransformsDisplayTransformPair,
                    "!zvpSerializedDisplayRbTransforms::DisplayTransformPair",
                    zvpSerializedDisplayRbTransforms::DisplayTransformPair);
// SYMBOL drops the scope operator, while the string keeps it.
ZVP_PLAIN_TYPE_INFO(zvpPoweredChainMapperTarget, "!zvpPoweredChainMapper::Target", zvpPoweredChainMapper::Target);
ZVP_PLAIN_TYPE_INFO(zvpPoweredChainMapperLinkInfo, "!zvpPoweredChainMapper::LinkInfo", zvpPoweredChainMapper::LinkInfo);
