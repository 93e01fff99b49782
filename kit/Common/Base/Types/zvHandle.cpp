/*
 * Raises the invalid-handle assertion here, keeping the error header out of zvHandle.h.
 */
#include <Common/Base/Types/zvHandle.h>
#include <Common/Base/System/Error/zvError.h>

void zvHandleUtil::reportInvalid()
{
    ZV_ASSERT(0xF03465FC, false, "m_value != (TYPE)INVALID_VALUE");
}
