#pragma once

// An integer key with a real value: the element of zvSetIntFloatPair.

#include <Common/Base/Types/zvBaseTypes.h>

struct zvIntRealPair
{
    zvInt32 m_key;
    zvReal m_value;
};
static_assert(sizeof(zvIntRealPair) == 8);
