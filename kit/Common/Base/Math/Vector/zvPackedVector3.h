#pragma once

// A direction or small offset packed into four 16-bit integers.

#include <Common/Base/Types/zvBaseTypes.h>

struct alignas(8) zvPackedVector3
{
    zvInt16 m_values[4];
};
static_assert(sizeof(zvPackedVector3) == 8);
