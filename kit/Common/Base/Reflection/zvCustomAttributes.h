#pragma once

// Named values attached to classes, members and enums; lookups are
// case-sensitive and answer the value's address.

#include <Common/Base/Reflection/zvVariant.h>

struct zvCustomAttributesAttribute
{
    const char* m_name;
    zvVariant m_value;
};

struct zvCustomAttributes
{
    const zvCustomAttributesAttribute* m_attributes;
    zvInt32 m_numAttributes;

    /// Address of the named attribute's value, or null.
    const zvVariant* getAttribute(const char* name) const;
    /// The same on a possibly null attribute block.
    static const zvVariant* find(const zvCustomAttributes* attributes, const char* name);
};

static_assert(sizeof(zvCustomAttributesAttribute) == 24, "{name, variant} (64-bit)");
static_assert(sizeof(zvCustomAttributes) == 16, "{pointer, int32} (64-bit)");
