#pragma once

// Class records of the action bases, which the stored actions derive from.

#include <Common/Base/Reflection/zvClass.h>

extern const zvClass zvpActionClass;
extern const zvClass zvpUnaryActionClass;
extern const zvClass zvpBinaryActionClass;
extern const zvClass zvpArrayActionClass;

/// A version-0 action record with members only (no enums, defaults or class attributes).
template <int N>
constexpr zvClass zvpActionClassRecord(const char* name, const zvClass* parent, int size,
                                       const zvClassMember (&members)[N])
{
    return zvClass(name, parent, size, ZV_NULL, 0, ZV_NULL, 0, members, N, ZV_NULL, ZV_NULL, 0, 0);
}
