#pragma once

// What the patch functions share: checks of the stored members they read, so
// that an object a damaged or hostile file holds is reported and left alone
// instead of being half converted.

#include <Common/Serialize/Data/zvDataObject.h>
#include <Common/Serialize/Version/zvVersionPatchManager.h>

#include <initializer_list>

namespace zvPatchUtil
{
    /// Largest array a patch function builds from stored counts; arrays
    /// sized from other arrays are bounded by the data and only by the
    /// element index range.
    const zvInt64 MAX_ELEMENTS = zvInt64(1) << 20;
    const zvInt64 MAX_INDEXED = 0x7FFFFFFF;

    /// What a function reads or writes in a member.
    enum Kind
    {
        /// Byte or int.
        KIND_INT,
        KIND_REAL,
        /// Struct or pointer.
        KIND_OBJECT,
        /// Struct only (the function writes into it).
        KIND_STRUCT,
        KIND_ARRAY,
        /// A tuple of at least `count` reals.
        KIND_REALS,
        /// A tuple of at least `count` ints.
        KIND_INTS,
        KIND_STRING
    };

    struct Need
    {
        const char* member;
        Kind kind;
        int count;
    };

    /// Reports the function and member of a stored value the function cannot use.
    void reportBadValue(const char* function, const char* member, const char* problem);

    /// True when the object is not null and its class declares every member
    /// with the kind asked for; else reports the first that fails.
    bool check(const zvDataObject& obj, const char* function, std::initializer_list<Need> needs);

    /// True when the array's elements are of the kind (KIND_OBJECT: structs
    /// or pointers; KIND_REALS: tuples of `count` reals), else reports.
    bool checkElements(const zvDataArray& arr, const char* function, const char* member, Kind kind, int count = 0);

    /// True for a size from 0 to the limit, else reports.
    bool checkSize(zvInt64 size, const char* function, const char* member, zvInt64 limit);

    /// Reads byte member `from` into the `value` of struct member `to` (a
    /// zvUFloat8 the same patch added).
    void byteToUFloat8(const zvDataObject& obj, const char* function, const char* from, const char* to);

    /// Stores the object that reference member `from` holds into reference
    /// member `to`; a null reference leaves `to` null.
    void moveReference(const zvDataObject& obj, const char* function, const char* from, const char* to);

    /// Sizes array member `to` like array member `from` and stores element i
    /// of `from` (an object) into element i of `to` (a pointer or a struct of
    /// the same class).
    void moveObjectArray(const zvDataObject& obj, const char* function, const char* from, const char* to);

    /// Sizes string array member `to` like array member `from` (objects) and
    /// writes the string member `name` of element i into element i; a null
    /// element leaves its string unset.
    void copyObjectStrings(const zvDataObject& obj, const char* function, const char* from, const char* to,
                           const char* name);

    /// One member a function copies: KIND_INT, KIND_REAL or KIND_REALS.
    struct Copy
    {
        const char* from;
        const char* to;
        Kind kind;
        int count;
    };

    /// Copies members of the object into the members of its struct member
    /// `structMember`, in order; nothing is written unless every member of
    /// both sides has its kind.
    void copyIntoStruct(const zvDataObject& obj, const char* function, const char* structMember,
                        std::initializer_list<Copy> copies);

    /// Hands each record to the manager, in order.
    void addPatches(zvVersionPatchManager& man, const zvVersionPatchManager::PatchInfo* patches, int count);
} // namespace zvPatchUtil

/// Registers one table of records.
template <int N>
inline void zvAddPatchTable(zvVersionPatchManager& man, const zvVersionPatchManager::PatchInfo (&patches)[N])
{
    zvPatchUtil::addPatches(man, patches, N);
}
