#pragma once

// The AI libraries' spelling of the base layer's warn-once helpers.

#include <Common/Base/System/Error/zvWarnOnce.h>

ZV_FORCE_INLINE bool zvaiIsWarningEnabled(int id) { return zvIsWarningEnabled(id); }
ZV_FORCE_INLINE void zvaiDisableWarning(int id) { zvDisableWarning(id); }

#define ZVAI_WARN_ONCE(ID, MSG) ZV_WARN_ONCE(ID, MSG)
