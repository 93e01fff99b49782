#pragma once

// A keyed 64-bit value; the padding word keeps the value 8-aligned in stored data.

#include <Common/Base/Types/Properties/zvSimplePropertyValue.h>

struct zvSimpleProperty
{
    zvUint32 m_key;
    zvUint32 m_alignmentPadding;
    zvSimplePropertyValue m_value;
};
static_assert(sizeof(zvSimpleProperty) == 16);
