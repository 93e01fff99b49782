#pragma once

// 64 bits of property data: a number or a pointer, as the key's owner decides.

#include <Common/Base/Types/zvBaseTypes.h>

struct zvSimplePropertyValue
{
    zvUint64 m_data;
};
static_assert(sizeof(zvSimplePropertyValue) == 8);
