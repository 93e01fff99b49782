#pragma once

// An integer value whose keys are items of a name table.

#include <Common/SceneData/Attributes/zvxAttribute.h>

class zvxEnum : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxEnum)
    ~zvxEnum() override;

    struct Item
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvxEnum::Item)
        Item() {}
        explicit Item(zvFinishFlag) {}

        zvInt32 m_value = 0;
        zvStringPtr m_name;
    };

    /// The name of the first item holding the value; the output is untouched on failure.
    zvResult findName(int value, const char*& nameOut) const;
    /// The value of the first item whose name equals name when only the letters
    /// A to Z are folded to small ones; a null name, or an item without a
    /// name, never matches. The output is untouched on failure.
    zvResult getValueOfName(const char* name, int& valueOut) const;
    zvResult findValue(const char* name, int& valueOut) const { return getValueOfName(name, valueOut); }

    zvArray<Item> m_items;
};

class zvxSparselyAnimatedEnum : public zvxSparselyAnimatedInt
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvxSparselyAnimatedEnum)
    zvxSparselyAnimatedEnum() {}
    explicit zvxSparselyAnimatedEnum(zvFinishFlag f) : zvxSparselyAnimatedInt(f) {}
    ~zvxSparselyAnimatedEnum() override;

    zvxEnum* m_enum = ZV_NULL;
};
