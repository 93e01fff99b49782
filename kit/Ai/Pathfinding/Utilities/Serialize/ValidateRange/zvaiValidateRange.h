#pragma once

// Reports the members of a reflected object whose values lie outside the
// ranges their range attributes give: outside the absolute range as an
// assertion, outside the recommended range as a warning. Nothing is changed;
// each answers whether every value lies within its absolute range, so that a
// caller reading outside input can refuse it.

#include <Common/Base/Types/zvBaseTypes.h>

class zvClass;
class zvClassMember;
struct zvRangeRealAttribute;
struct zvRangeInt32Attribute;

class zvaiValidateRange
{
public:
    /// Walks the members of object, laid out as klass describes, the parents' members first; embedded
    /// structs and the struct elements of arrays are walked with their own classes.
    static bool validateObject(const void* object, const zvClass& klass);

    /// A NaN counts as outside the absolute range.
    static bool validateReal(const zvClass& klass, const zvRangeRealAttribute* range, zvReal value,
                             const zvClassMember& member);
    static bool validateInt(zvInt32 value, const zvClass& klass, const zvClassMember& member,
                            const zvRangeInt32Attribute* range);
};
