#pragma once

// A box of half-precision coordinates in 16 bytes: eight 16-bit words, whose
// meaning belongs to the code that packs them (the stored layout only keeps them).

#include <Common/Base/Types/zvBaseTypes.h>

struct alignas(16) zvAabbHalf
{
    zvUint16 m_data[8];
};
static_assert(sizeof(zvAabbHalf) == 16 && alignof(zvAabbHalf) == 16);
