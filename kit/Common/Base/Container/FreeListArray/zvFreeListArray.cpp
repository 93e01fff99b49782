/*
 * Out-of-line assert that fails on every call; callers test the handle first.
 */
#include <Common/Base/Container/FreeListArray/zvFreeListArray.h>
#include <Common/Base/System/Error/zvError.h>

void zvFreeListArrayUtil::reportBadHandle()
{
    ZV_ASSERT(0xF03465FC, false, "m_value != (TYPE)INVALID_VALUE");
}
