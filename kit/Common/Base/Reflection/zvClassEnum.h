#pragma once

// Reflection record of one declared enumeration: its items in declaration
// order, name lookups and the split of flag values into item names.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Reflection/zvCustomAttributes.h>

class zvStreamWriter;

class zvClassEnum
{
public:
    enum FlagValues
    {
        FLAGS_NONE = 0
    };

    struct Item
    {
        zvInt32 m_value;
        const char* m_name;

        ZV_FORCE_INLINE const char* getName() const { return m_name; }
        ZV_FORCE_INLINE int getValue() const { return m_value; }
    };

    ZV_FORCE_INLINE const char* getName() const { return m_name; }
    ZV_FORCE_INLINE int getNumItems() const { return m_numItems; }
    const Item& getItem(int i) const;

    /// Name of the first item of the value; ZV_FAILURE (output untouched) when none.
    zvResult getNameOfValue(int value, const char** nameOut) const;
    /// Value of the item named so, ignoring ASCII case.
    zvResult getValueOfName(const char* name, int* valueOut) const;
    /// Item names whose bits make up value (last item first); leftover bits
    /// are warned about and make the result ZV_FAILURE.
    zvResult decomposeFlags(int value, zvArray<const char*>& namesOut, int& bitsOverOut) const;

    const zvVariant* getAttribute(const char* name) const;

    void writeSignature(zvStreamWriter* writer) const;
    zvUint32 getSignature() const;

    const char* m_name;
    const Item* m_items;
    zvInt32 m_numItems;
    const zvCustomAttributes* m_attributes;
    zvUint32 m_flags;
};

typedef zvClassEnum::Item zvClassEnumItem;

static_assert(sizeof(zvClassEnum::Item) == 16, "{int32, name} (64-bit)");
static_assert(sizeof(zvClassEnum) == 40, "zvClassEnum layout (64-bit)");
