#pragma once

// A stored 16-bit real: the raw bits only; the code that reads it decodes them.

#include <Common/Base/Types/zvBaseTypes.h>

struct zvFloat16
{
    zvUint16 m_value;
};
static_assert(sizeof(zvFloat16) == 2);
