#pragma once

// Warnings shown once per process: a warning is reported while its id is
// enabled in the error handler and disables the id after the report, so the
// handler (and a test) can enable it again.

#include <Common/Base/System/Error/zvError.h>

ZV_FORCE_INLINE bool zvIsWarningEnabled(int id)
{
    zvError* handler = zvError::getInstancePtr();
    return handler == ZV_NULL || handler->isEnabled(id);
}

ZV_FORCE_INLINE void zvDisableWarning(int id)
{
    if (zvError* handler = zvError::getInstancePtr())
        handler->setEnabled(id, false);
}

#define ZV_WARN_ONCE(ID, MSG)                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        if (zvIsWarningEnabled(int(ID)))                                                                               \
        {                                                                                                              \
            ZV_WARN(ID, MSG);                                                                                          \
            zvDisableWarning(int(ID));                                                                                 \
        }                                                                                                              \
    } while (0)
