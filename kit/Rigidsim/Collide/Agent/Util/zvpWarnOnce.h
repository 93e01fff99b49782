#pragma once

// The physics libraries' spelling of the base layer's warn-once helpers.

#include <Common/Base/System/Error/zvWarnOnce.h>

ZV_FORCE_INLINE bool zvpIsWarningEnabled(int id) { return zvIsWarningEnabled(id); }
ZV_FORCE_INLINE void zvpDisableWarning(int id) { zvDisableWarning(id); }

#define ZVP_WARN_ONCE(ID, MSG) ZV_WARN_ONCE(ID, MSG)
