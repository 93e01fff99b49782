#pragma once

// A direction packed into four 8-bit integers.

#include <Common/Base/Types/zvBaseTypes.h>

struct alignas(4) zvPackedVector8_3
{
    zvInt8 m_values[4];
};
static_assert(sizeof(zvPackedVector8_3) == 4);
