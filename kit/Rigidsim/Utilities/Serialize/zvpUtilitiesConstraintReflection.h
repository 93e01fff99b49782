#pragma once

// Class records, type info and loader hooks of the powered chain mapper and
// its two plain records.

#include <Physics/Constraint/Registration/zvpFinishHooks.h>

ZVP_DECLARE_FINISH_HOOKS(zvpPoweredChainMapper)
ZVP_DECLARE_CLASS_RECORD(zvpPoweredChainMapperTarget)
ZVP_DECLARE_CLASS_RECORD(zvpPoweredChainMapperLinkInfo)
