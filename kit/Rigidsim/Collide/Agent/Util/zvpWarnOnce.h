#pragma once

// Warnings shown once per process: a warning is reported while its id is
// enabled in the error handler and disables the id after the report.

#include <Common/Base/System/Error/zvError.h>

ZV_FORCE_INLINE bool zvpIsWarningEnabled(int id)
{
    zvError* handler = zvError::getInstancePtr();
    return handler == ZV_NULL || handler->isEnabled(id);
}

ZV_FORCE_INLINE void zvpDisableWarning(int id)
{
    if (zvError* handler = zvError::getInstancePtr())
        handler->setEnabled(id, false);
}

#define ZVP_WARN_ONCE(ID, MSG)                                                                   \
    do                                                                                           \
    {                                                                                            \
        if (zvpIsWarningEnabled(int(ID)))                                                        \
        {                                                                                        \
            ZV_WARN(ID, MSG);                                                                    \
            zvpDisableWarning(int(ID));                                                          \
        }                                                                                        \
    } while (0)
