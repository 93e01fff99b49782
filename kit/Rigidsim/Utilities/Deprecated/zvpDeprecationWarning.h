#pragma once

// The deprecated classes' construction warning: reported, then switched off
// for the rest of the run when once is set.

#include <Common/Base/System/Error/zvError.h>

inline void zvpWarnDeprecated(int id, const char* text, bool once)
{
    zvError* handler = zvError::getInstancePtr();
    if (handler != ZV_NULL && !handler->isEnabled(id))
        return;
    ZV_WARN(id, text);
    if (once && handler != ZV_NULL)
        handler->setEnabled(id, false);
}

inline void zvpWarnDeprecatedOnce(int id, const char* text)
{
    zvpWarnDeprecated(id, text, true);
}
