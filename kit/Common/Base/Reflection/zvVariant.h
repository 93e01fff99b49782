#pragma once

// An untyped object reference paired with the record of its class. A plain
// value: it owns nothing.

#include <Common/Base/Types/zvBaseTypes.h>

class zvClass;

struct zvVariant
{
    void* m_object;
    const zvClass* m_class;
};

static_assert(sizeof(zvVariant) == 2 * sizeof(void*), "zvVariant is {object, class}");
