#pragma once

#include <Common/Base/System/Error/zvError.h>

ZV_FORCE_INLINE void zvVector4fComparison::set(int mask)
{
    ZV_ASSERT(0x557DAC2A, mask >= 0 && mask <= 15, "illegal mask value handed in");
    m_mask = _mm_load_ps(reinterpret_cast<const float*>(g_vectorLaneMasks[mask & 15].v));
}
