#pragma once

// A transform stored as twelve 16-bit reals.

#include <Common/Base/Math/Types/zvFloat16.h>

struct zvFloat16Transform
{
    zvFloat16 m_elements[12];
};
static_assert(sizeof(zvFloat16Transform) == 24);
