#pragma once

// Warnings shown once per process: sent while the identifier is enabled in
// the error handler, which is then told to drop it.

#include <Common/Base/System/Error/zvError.h>

ZV_FORCE_INLINE bool zvaiIsWarningEnabled(int id)
{
    zvError* handler = zvError::getInstancePtr();
    return handler == ZV_NULL || handler->isEnabled(id);
}

ZV_FORCE_INLINE void zvaiDisableWarning(int id)
{
    if (zvError* handler = zvError::getInstancePtr())
        handler->setEnabled(id, false);
}

#define ZVAI_WARN_ONCE(ID, MSG)                                                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        if (zvaiIsWarningEnabled(int(ID)))                                                                             \
        {                                                                                                              \
            ZV_WARN(ID, MSG);                                                                                          \
            zvaiDisableWarning(int(ID));                                                                               \
        }                                                                                                              \
    } while (0)
