#pragma once

#include <Common/Base/System/Error/zvError.h>

ZV_FORCE_INLINE void zvVector4dComparison::set(int mask)
{
    ZV_ASSERT(0x557DAC2A, mask >= 0 && mask <= 15, "illegal mask value handed in");
    setFromLaneMaskTable(mask);
}
