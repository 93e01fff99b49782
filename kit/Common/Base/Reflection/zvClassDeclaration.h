#pragma once

// The declarative form of a class's records: one declaration per class gives
// its class record, member, enum and defaults tables, its type info and its
// memory-tracker layout, each computed from the C++ declaration where it can
// be (names without the m_ prefix, offsets, sizes, array extents, alignment).
//
// Everything is checked while compiling. A member whose reflected type size
// times its array extent is not the field's size, members out of offset
// order, a tracked member whose declared type text is not the field's type,
// a value too wide for its 8- or 16-bit field, or a default of another type
// than its field each fail the build; the error names the failed check (a
// call to one of the non-constexpr functions below, or a static assertion).
//
// Files describing classes with a virtual table silence -Winvalid-offsetof:
// offsetof is conditionally supported there, and both compilers support it.
//
// How a library joins the module's registration (every library does it the
// same way, so its table can be checked against a golden):
//   - it is a zv_kit_library, so the module unit runs its registration units
//     and includes its <library>StaticLists.h;
//   - each class it reflects is declared in this form, in the library's
//     class-record unit, and tracked types in its tracker-layout unit, in
//     link order under the library's scope names;
//   - one list macro names its records in the table's order, with the kind
//     of each type info (an initialised one, a constant one, none); the
//     static-lists header expands it;
//   - its statics (singleton links, component links, content predicates,
//     exit hooks, constants) are set up by ZV_REGISTRATION_UNIT functions
//     of the library, in the table's order;
//   - its golden under tests/ (Support/zvRecordsGolden.h) passes with no row
//     left as not built for the classes the library brings.

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassEnum.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <array>
#include <bit>
#include <cstddef>
#include <limits>
#include <type_traits>

class zvVector4f;
class zvQuaternionf;
class zvStringPtr;

namespace zvReflect
{
    // Never defined as constexpr: reaching one while a record is being
    // constant-evaluated fails the build, and the compiler names it.
    void memberTypeSizeDiffersFromFieldSize();
    void memberOffsetsOutOfOrder();
    void enumStorageIsNotAnInteger();
    void valueTooWideForItsField();
    void trackedMemberListNotTerminated();
    void defaultNamesNoMember();
    void defaultGivenTwice();
    void sharedDefaultHasNoValue();
    void defaultNotAtItsMembersOffset();
    void defaultSizeDiffersFromMemberSize();
    void textDefaultForANonStringMember();

    /// Storage size of a member type as the reflection library assigns it
    /// (zvClassMember::getTypeProperties), -1 for types sized by something else.
    constexpr int typeSize(int type)
    {
        typedef zvClassMember M;
        constexpr int PTR = int(sizeof(void*));
        switch (type)
        {
        case M::TYPE_BOOL:
        case M::TYPE_CHAR:
        case M::TYPE_INT8:
        case M::TYPE_UINT8:
            return 1;
        case M::TYPE_INT16:
        case M::TYPE_UINT16:
        case M::TYPE_HALF:
            return 2;
        case M::TYPE_INT32:
        case M::TYPE_UINT32:
        case M::TYPE_REAL:
        case M::TYPE_RELARRAY:
            return 4;
        case M::TYPE_INT64:
        case M::TYPE_UINT64:
            return 8;
        case M::TYPE_VECTOR4:
        case M::TYPE_QUATERNION:
            return 16;
        case M::TYPE_MATRIX3:
        case M::TYPE_ROTATION:
        case M::TYPE_QSTRANSFORM:
            return 48;
        case M::TYPE_MATRIX4:
        case M::TYPE_TRANSFORM:
            return 64;
        case M::TYPE_POINTER:
        case M::TYPE_FUNCTIONPOINTER:
        case M::TYPE_CSTRING:
        case M::TYPE_STRINGPTR:
            return PTR;
        case M::TYPE_ULONG:
            return int(sizeof(zvUlong));
        case M::TYPE_ARRAY:
            return PTR + 8;
        case M::TYPE_SIMPLEARRAY:
        case M::TYPE_VARIANT:
            return 2 * PTR;
        case M::TYPE_HOMOGENEOUSARRAY:
            return 3 * PTR;
        default:
            return -1;
        }
    }

    /// value as To, or a failed build when it does not fit.
    template <typename To> consteval To fit(long long value)
    {
        if (value < static_cast<long long>(std::numeric_limits<To>::min()) ||
            value > static_cast<long long>(std::numeric_limits<To>::max()))
        {
            valueTooWideForItsField();
        }
        return To(value);
    }

    /// The reflected name of a data member: its name without the m_ prefix
    /// (the few plain structures with unprefixed fields keep their names).
    consteval const char* fieldName(const char* field)
    {
        return field[0] == 'm' && field[1] == '_' ? field + 2 : field;
    }

    /// Element count of a fixed-size array field (all extents), 0 for a non-array.
    template <typename Field> constexpr long long extentOf()
    {
        if constexpr (std::is_array_v<Field>)
        {
            return (long long)(sizeof(Field) / sizeof(std::remove_all_extents_t<Field>));
        }
        return 0;
    }

    /// A member record from its field's type, name and offset; the rest as given.
    template <typename Field>
    consteval zvClassMember member(const char* field, size_t offset, int type, int subtype,
                                   const zvClass* klass = ZV_NULL, const zvClassEnum* enumRecord = ZV_NULL,
                                   int flags = 0, const zvCustomAttributes* attributes = ZV_NULL)
    {
        const long long extent = extentOf<Field>();
        const bool isEnum = type == zvClassMember::TYPE_ENUM || type == zvClassMember::TYPE_FLAGS;
        if (isEnum && (subtype < zvClassMember::TYPE_INT8 || subtype > zvClassMember::TYPE_UINT32))
        {
            enumStorageIsNotAnInteger();
        }
        // A simple or homogeneous array is one field of its own, or is
        // described at its first field, a pointer, with the count (and data
        // pointer) fields following it.
        const bool spansFields =
            (type == zvClassMember::TYPE_SIMPLEARRAY || type == zvClassMember::TYPE_HOMOGENEOUSARRAY) && extent == 0 &&
            sizeof(Field) == sizeof(void*);
        const int size = spansFields ? int(sizeof(void*)) : typeSize(isEnum ? subtype : type);
        if (size > 0 && size * (extent > 0 ? extent : 1) != (long long)sizeof(Field))
        {
            memberTypeSizeDiffersFromFieldSize();
        }
        return zvClassMember{fieldName(field),
                             klass,
                             enumRecord,
                             fit<zvUint8>(type),
                             fit<zvUint8>(subtype),
                             fit<zvInt16>(extent),
                             fit<zvUint16>(flags),
                             fit<zvUint16>((long long)offset),
                             attributes};
    }

    /// A member record not backed by one data member of its own (a part of
    /// a wider word, a private field reached through a friend): everything
    /// is given, only the field widths are checked.
    consteval zvClassMember memberAt(const char* name, size_t offset, int type, int subtype, long long cArraySize,
                                     const zvClass* klass = ZV_NULL, const zvClassEnum* enumRecord = ZV_NULL,
                                     int flags = 0, const zvCustomAttributes* attributes = ZV_NULL)
    {
        return zvClassMember{name,
                             klass,
                             enumRecord,
                             fit<zvUint8>(type),
                             fit<zvUint8>(subtype),
                             fit<zvInt16>(cArraySize),
                             fit<zvUint16>(flags),
                             fit<zvUint16>((long long)offset),
                             attributes};
    }

    /// The class-record constructor's rule: offsets strictly increase, two
    /// consecutive members at offset 0 excepted.
    template <size_t N> consteval bool inOffsetOrder(const zvClassMember (&members)[N])
    {
        for (size_t i = 1; i < N; ++i)
        {
            const int prev = members[i - 1].m_offset;
            const int cur = members[i].m_offset;
            if (cur <= prev && !(cur == 0 && prev == 0))
            {
                memberOffsetsOutOfOrder();
            }
        }
        return true;
    }
    consteval bool inOffsetOrder(std::nullptr_t)
    {
        return true;
    }

    template <typename T, size_t N> constexpr const T* first(const T (&table)[N])
    {
        return table;
    }
    constexpr std::nullptr_t first(std::nullptr_t)
    {
        return ZV_NULL;
    }
    template <typename T, size_t N> constexpr int count(const T (&)[N])
    {
        return int(N);
    }
    constexpr int count(std::nullptr_t)
    {
        return 0;
    }
    /// A table of one record that is a named object of its own (an enum other units read too).
    template <typename T> struct Single
    {
        const T* m_record;
    };
    template <typename T> constexpr Single<T> single(const T& record)
    {
        return Single<T>{&record};
    }
    template <typename T> constexpr const T* first(Single<T> table)
    {
        return table.m_record;
    }
    template <typename T> constexpr int count(Single<T>)
    {
        return 1;
    }

    /// A default value for a field: it must have the field's own type
    /// (constness aside), so a value of another type fails the build.
    template <typename Field, typename Value> consteval Value defaultOf(Value value)
    {
        static_assert(std::is_same_v<std::remove_cvref_t<Field>, std::remove_cvref_t<Value>>,
                      "a default must have the type of its field");
        return value;
    }

    /// Defaults-block entry: -1 no default, -2 all zero bytes, else the offset.
    constexpr zvInt32 NO_DEFAULT = -1;
    constexpr zvInt32 ZERO_DEFAULT = -2;

    /// One entry of a class's defaults: the member it belongs to (by name,
    /// checked against the field's offset) and, unless the default is all
    /// zero bytes, the value stored for it.
    template <typename T> struct DefaultValue
    {
        const char* m_field;
        size_t m_offset;
        T m_value;
    };
    struct ZeroDefault
    {
        const char* m_field;
        size_t m_offset;
    };
    /// A member whose default is the value stored for another member of the same type.
    struct SharedDefault
    {
        const char* m_field;
        size_t m_offset;
        const char* m_sameAs;
        size_t m_sameAsOffset;
    };
    /// The bytes of a vector default, which the block keeps 16-byte aligned.
    struct alignas(16) VectorDefault
    {
        zvReal m_components[4];
    };
    /// The text a string member's default points to. A string pointer keeps its ownership flag in
    /// its low bit, so the text must start at an even address; a bare literal may be merged into the
    /// tail of another string and start anywhere, so a text default names one of these.
    template <size_t L> struct DefaultText
    {
        alignas(2) char m_chars[L];
        consteval DefaultText(const char (&text)[L]) : m_chars{}
        {
            for (size_t k = 0; k < L; ++k)
            {
                m_chars[k] = text[k];
            }
        }
    };
    /// A string member's default: the address of its text, which the block stores as a pointer.
    struct TextDefault
    {
        const char* m_field;
        size_t m_offset;
        const char* m_text;
    };

    template <typename Field>
    constexpr DefaultValue<std::remove_cvref_t<Field>> valueDefault(const char* field, size_t offset,
                                                                    std::remove_cvref_t<Field> value)
    {
        return {field, offset, value};
    }
    template <typename Field> constexpr ZeroDefault zeroDefault(const char* field, size_t offset)
    {
        return ZeroDefault{field, offset};
    }
    template <typename Field, typename Other>
    constexpr SharedDefault sharedDefault(const char* field, size_t offset, const char* sameAs, size_t sameAsOffset)
    {
        static_assert(std::is_same_v<Field, Other>, "a shared default must have the type of its field");
        return SharedDefault{field, offset, sameAs, sameAsOffset};
    }
    template <typename Field, size_t L>
    constexpr TextDefault textDefault(const char* field, size_t offset, const DefaultText<L>& text)
    {
        typedef std::remove_cv_t<Field> F;
        static_assert(std::is_same_v<F, zvStringPtr> || std::is_same_v<F, const char*> || std::is_same_v<F, char*>,
                      "a text default must stand for a string field");
        return TextDefault{field, offset, text.m_chars};
    }
    template <typename Field>
    constexpr DefaultValue<VectorDefault> vectorDefault(const char* field, size_t offset, zvReal x, zvReal y, zvReal z,
                                                        zvReal w)
    {
        typedef std::remove_cv_t<Field> F;
        static_assert(std::is_same_v<F, zvVector4f> || std::is_same_v<F, zvQuaternionf> || std::is_same_v<F, zvReal[4]>,
                      "a vector default must stand for a four-real field");
        return DefaultValue<VectorDefault>{field, offset, VectorDefault{{x, y, z, w}}};
    }

    /// A fixed-size array field's default: every element, each of the element type.
    template <typename Field, typename... Values>
    constexpr DefaultValue<std::array<std::remove_all_extents_t<Field>, size_t(extentOf<Field>())>>
    arrayDefault(const char* field, size_t offset, Values... values)
    {
        typedef std::remove_all_extents_t<Field> Element;
        static_assert(std::is_array_v<Field>, "an array default must stand for an array field");
        static_assert(sizeof...(Values) == size_t(extentOf<Field>()), "an array default must give all its elements");
        static_assert((std::is_same_v<Values, std::remove_cv_t<Element>> && ...),
                      "an array default's elements must have the type of its field");
        return {field, offset, {values...}};
    }

    constexpr size_t alignUp(size_t at, size_t alignment)
    {
        return (at + alignment - 1) / alignment * alignment;
    }

    template <typename Entry> struct DefaultStorage
    {
        static constexpr size_t size = 0;
        static constexpr size_t alignment = 1;
    };
    template <typename T> struct DefaultStorage<DefaultValue<T>>
    {
        static constexpr size_t size = sizeof(T);
        static constexpr size_t alignment = alignof(T);
    };
    template <> struct DefaultStorage<TextDefault>
    {
        static constexpr size_t size = sizeof(const char*);
        static constexpr size_t alignment = alignof(const char*);
    };

    /// End of the value bytes of a block of N entries whose values follow
    /// them as the fields of a plain structure would, in the order given.
    template <size_t N, typename... Entries> constexpr size_t defaultsEnd()
    {
        size_t at = N * sizeof(zvInt32);
        ((at = alignUp(at, DefaultStorage<Entries>::alignment) + DefaultStorage<Entries>::size), ...);
        return at;
    }

    /// A class's defaults block: an entry per declared member (-1 no default,
    /// -2 all zero bytes, else the offset of its value in the block), then the
    /// values.
    template <size_t N, size_t End> struct alignas(16) DefaultsBlock
    {
        static constexpr size_t valuesAt = N * sizeof(zvInt32);
        zvInt32 m_entries[N];
        unsigned char m_values[End > valuesAt ? End - valuesAt : 1];
    };
    /// A defaults block whose first value is a string member's text pointer: a pointer has no
    /// constant bytes, so it is a field of the block, the other values following it as bytes.
    template <size_t N, size_t End> struct alignas(16) TextDefaultsBlock
    {
        static constexpr size_t textAt = alignUp(N * sizeof(zvInt32), alignof(const char*));
        static constexpr size_t valuesAt = textAt + sizeof(const char*);
        zvInt32 m_entries[N];
        const char* m_text;
        unsigned char m_values[End > valuesAt ? End - valuesAt : 1];
    };

    template <size_t N>
    constexpr size_t memberIndex(const zvClassMember (&members)[N], const char* field, size_t offset)
    {
        const char* name = field[0] == 'm' && field[1] == '_' ? field + 2 : field;
        for (size_t i = 0; i < N; ++i)
        {
            const char* a = members[i].m_name;
            size_t k = 0;
            while (a[k] != 0 && a[k] == name[k])
            {
                ++k;
            }
            if (a[k] == name[k])
            {
                if (members[i].m_offset != offset)
                {
                    defaultNotAtItsMembersOffset();
                }
                return i;
            }
        }
        defaultNamesNoMember();
        return 0;
    }

    template <typename Block, size_t N>
    constexpr void placeDefault(Block& block, const zvClassMember (&members)[N], size_t&, const ZeroDefault& entry)
    {
        zvInt32& slot = block.m_entries[memberIndex(members, entry.m_field, entry.m_offset)];
        if (slot != NO_DEFAULT)
        {
            defaultGivenTwice();
        }
        slot = ZERO_DEFAULT;
    }

    template <typename Block, size_t N>
    constexpr void placeDefault(Block& block, const zvClassMember (&members)[N], size_t&, const SharedDefault& entry)
    {
        zvInt32& slot = block.m_entries[memberIndex(members, entry.m_field, entry.m_offset)];
        const zvInt32 value = block.m_entries[memberIndex(members, entry.m_sameAs, entry.m_sameAsOffset)];
        if (slot != NO_DEFAULT)
        {
            defaultGivenTwice();
        }
        if (value < 0)
        {
            sharedDefaultHasNoValue();
        }
        slot = value;
    }

    template <typename Block, size_t N, typename T>
    constexpr void placeDefault(Block& block, const zvClassMember (&members)[N], size_t& at,
                                const DefaultValue<T>& entry)
    {
        static_assert(!std::is_pointer_v<T>, "a pointer default has no constant bytes");
        const size_t index = memberIndex(members, entry.m_field, entry.m_offset);
        // The value is copied out at its member's size, so the two must agree.
        const zvClassMember& member = members[index];
        const bool isEnum = member.m_type == zvClassMember::TYPE_ENUM || member.m_type == zvClassMember::TYPE_FLAGS;
        const int size = typeSize(isEnum ? member.m_subtype : member.m_type);
        if (size > 0 && size_t(size) * size_t(member.m_cArraySize > 0 ? member.m_cArraySize : 1) != sizeof(T))
        {
            defaultSizeDiffersFromMemberSize();
        }
        zvInt32& slot = block.m_entries[index];
        if (slot != NO_DEFAULT)
        {
            defaultGivenTwice();
        }
        at = alignUp(at, alignof(T));
        slot = zvInt32(at);
        const auto bytes = std::bit_cast<std::array<unsigned char, sizeof(T)>>(entry.m_value);
        for (size_t k = 0; k < sizeof(T); ++k)
        {
            block.m_values[at - Block::valuesAt + k] = bytes[k];
        }
        at += sizeof(T);
    }

    /// The defaults block of a member table: members named by no entry have
    /// none; values are laid out in the order given.
    template <size_t N, typename... Entries>
    consteval DefaultsBlock<N, defaultsEnd<N, Entries...>()> defaults(const zvClassMember (&members)[N],
                                                                     Entries... entries)
    {
        static_assert((!std::is_same_v<Entries, TextDefault> && ...),
                      "a text default comes first in its block, and a block holds one");
        DefaultsBlock<N, defaultsEnd<N, Entries...>()> block{};
        for (size_t i = 0; i < N; ++i)
        {
            block.m_entries[i] = NO_DEFAULT;
        }
        size_t at = N * sizeof(zvInt32);
        (placeDefault(block, members, at, entries), ...);
        return block;
    }

    /// The same with a string member's text as the first value.
    template <size_t N, typename... Entries>
    consteval TextDefaultsBlock<N, defaultsEnd<N, TextDefault, Entries...>()>
    defaults(const zvClassMember (&members)[N], TextDefault text, Entries... entries)
    {
        static_assert((!std::is_same_v<Entries, TextDefault> && ...), "a block holds one text default");
        typedef TextDefaultsBlock<N, defaultsEnd<N, TextDefault, Entries...>()> Block;
        Block block{};
        for (size_t i = 0; i < N; ++i)
        {
            block.m_entries[i] = NO_DEFAULT;
        }
        const size_t index = memberIndex(members, text.m_field, text.m_offset);
        if (members[index].m_type != zvClassMember::TYPE_STRINGPTR &&
            members[index].m_type != zvClassMember::TYPE_CSTRING)
        {
            textDefaultForANonStringMember();
        }
        block.m_entries[index] = zvInt32(Block::textAt);
        block.m_text = text.m_text;
        size_t at = Block::valuesAt;
        (placeDefault(block, members, at, entries), ...);
        return block;
    }

    /// A record's defaults: a defaults block must have an entry per member
    /// of the record's own table; anything else passes as it is.
    template <size_t M, size_t End, size_t N, typename... Count>
    constexpr const DefaultsBlock<M, End>* defaultsFor(const DefaultsBlock<M, End>* block, const zvClassMember (&)[N],
                                                       const Count&...)
    {
        static_assert(M == N, "a defaults block must have an entry per member of its record");
        return block;
    }
    template <size_t M, size_t End, size_t N, typename... Count>
    constexpr const TextDefaultsBlock<M, End>* defaultsFor(const TextDefaultsBlock<M, End>* block,
                                                           const zvClassMember (&)[N], const Count&...)
    {
        static_assert(M == N, "a defaults block must have an entry per member of its record");
        return block;
    }
    template <typename Defaults, typename... Members>
    constexpr Defaults defaultsFor(Defaults defaults, const Members&...)
    {
        return defaults;
    }

    // Type texts of tracked members leave const out, at every level.
    template <typename T> struct Unconst
    {
        typedef std::remove_cv_t<T> type;
    };
    template <typename T> struct Unconst<T*>
    {
        typedef typename Unconst<std::remove_cv_t<T>>::type* type;
    };
    template <typename T> struct Unconst<T* const>
    {
        typedef typename Unconst<std::remove_cv_t<T>>::type* type;
    };
    template <typename T, size_t N> struct Unconst<T[N]>
    {
        typedef typename Unconst<T>::type type[N];
    };
    template <typename T, size_t N> struct Unconst<const T[N]>
    {
        typedef typename Unconst<T>::type type[N];
    };

    /// A tracker member entry; Declared is the type its text spells.
    template <typename Field, typename Declared>
    consteval zvMemoryTracker::Member tracked(size_t offset, const char* typeText, const char* fieldName)
    {
        // "void*" may stand for any data pointer: the tracker then follows it untyped.
        static_assert(std::is_same_v<typename Unconst<Field>::type, typename Unconst<Declared>::type> ||
                          (std::is_same_v<Declared, void*> && std::is_pointer_v<Field>),
                      "a tracked member's type text must spell the field's declared type");
        return zvMemoryTracker::Member{fit<zvUint16>((long long)offset), fit<zvUint16>((long long)sizeof(Field)),
                                       typeText, fieldName, 0};
    }

    constexpr zvMemoryTracker::Member END_OF_MEMBERS = {0, 0, ZV_NULL, ZV_NULL, 0};

    /// Number of entries before the all-zero terminator, which must close the table.
    template <size_t N> consteval zvUint16 countTracked(const zvMemoryTracker::Member (&members)[N])
    {
        const zvMemoryTracker::Member& last = members[N - 1];
        if (last.m_offset != 0 || last.m_size != 0 || last.m_typeName != ZV_NULL || last.m_name != ZV_NULL)
        {
            trackedMemberListNotTerminated();
        }
        return fit<zvUint16>((long long)N - 1);
    }

    template <typename T> consteval zvMemoryTracker::TypeDefinition basicLayout(const char* typeName, const char* scope)
    {
        return zvMemoryTracker::TypeDefinition{typeName, scope, fit<zvUint16>((long long)sizeof(T)),
                                               fit<zvUint8>((long long)alignof(T)),
                                               zvMemoryTracker::TypeDefinition::TYPE_BASIC};
    }

    /// basicLayout as a class definition with an empty class half, so that
    /// basic and class rows can share one array in registration order.
    template <typename T>
    consteval zvMemoryTracker::ClassDefinition basicLayoutRow(const char* typeName, const char* scope)
    {
        return zvMemoryTracker::ClassDefinition{basicLayout<T>(typeName, scope), ZV_NULL, ZV_NULL, 0, false, 0};
    }

    template <typename T, size_t N>
    consteval zvMemoryTracker::ClassDefinition classLayout(const char* typeName, const char* scope,
                                                           const zvMemoryTracker::Member (&members)[N],
                                                           const char* parentTypeName, bool isBaseObject)
    {
        return zvMemoryTracker::ClassDefinition{{typeName, scope, fit<zvUint16>((long long)sizeof(T)),
                                                 fit<zvUint8>((long long)alignof(T)),
                                                 zvMemoryTracker::TypeDefinition::TYPE_CLASS},
                                                members,
                                                parentTypeName,
                                                countTracked(members),
                                                isBaseObject,
                                                0};
    }

    /// A class without pointer-bearing members (an interface, say).
    template <typename T>
    consteval zvMemoryTracker::ClassDefinition classLayout(const char* typeName, const char* scope,
                                                           const char* parentTypeName, bool isBaseObject)
    {
        return zvMemoryTracker::ClassDefinition{{typeName, scope, fit<zvUint16>((long long)sizeof(T)),
                                                 fit<zvUint8>((long long)alignof(T)),
                                                 zvMemoryTracker::TypeDefinition::TYPE_CLASS},
                                                ZV_NULL,
                                                parentTypeName,
                                                0,
                                                isBaseObject,
                                                0};
    }

    /// A block scanned word by word for pointers.
    template <typename T>
    consteval zvMemoryTracker::ClassDefinition scanLayout(const char* typeName, const char* scope,
                                                          const char* parentTypeName, bool isBaseObject)
    {
        return zvMemoryTracker::ClassDefinition{{typeName, scope, fit<zvUint16>((long long)sizeof(T)),
                                                 fit<zvUint8>((long long)alignof(T)),
                                                 zvMemoryTracker::TypeDefinition::TYPE_SCAN},
                                                ZV_NULL,
                                                parentTypeName,
                                                0,
                                                isBaseObject,
                                                0};
    }

    /// Links a tracker unit's rows, in their order, through its node array; nodes already on the list are not
    /// linked again, so a repeated start-up adds nothing.
    template <size_t N>
    void registerLayouts(zvMemoryTracker::zvTypeRegistrationNode (&nodes)[N],
                         const zvMemoryTracker::ClassDefinition (&rows)[N])
    {
        for (size_t i = 0; i < N; ++i)
        {
            nodes[i].m_definition = &rows[i];
        }
        zvMemoryTracker::registerTypes(nodes, int(N));
    }
} // namespace zvReflect

/// One member row: ZV_MEMBER(Class, m_field, TYPE, SUBTYPE [, class record,
/// enum record, flags, attributes]); TYPE and SUBTYPE without TYPE_.
#define ZV_MEMBER(CLASS, FIELD, TYPE, SUBTYPE, ...)                                                                    \
    zvReflect::member<decltype(CLASS::FIELD)>(#FIELD, offsetof(CLASS, FIELD), zvClassMember::TYPE_##TYPE,              \
                                              zvClassMember::TYPE_##SUBTYPE __VA_OPT__(, ) __VA_ARGS__)

/// An enum item named after its enumerator.
#define ZV_ENUM_ITEM(SCOPE, ENUMERATOR)                                                                                \
    zvClassEnum::Item                                                                                                  \
    {                                                                                                                  \
        zvInt32(SCOPE::ENUMERATOR), #ENUMERATOR                                                                        \
    }

/// An enum record over an item table: ZV_ENUM("Name", items).
#define ZV_ENUM(NAME, ITEMS)                                                                                           \
    zvClassEnum                                                                                                        \
    {                                                                                                                  \
        NAME, ITEMS, zvReflect::count(ITEMS), ZV_NULL, 0                                                               \
    }

/// A default value checked against its field's type.
#define ZV_DEFAULT(CLASS, FIELD, VALUE) zvReflect::defaultOf<decltype(CLASS::FIELD)>(VALUE)

/// Entries of zvReflect::defaults: a member's value (of the field's own
/// type), a vector's four reals, a fixed array's elements, all zero bytes,
/// the value given before for another member of the same type, or a
/// string member's text.
#define ZV_DEFAULT_VALUE(CLASS, FIELD, VALUE)                                                                          \
    zvReflect::valueDefault<decltype(CLASS::FIELD)>(#FIELD, offsetof(CLASS, FIELD), ZV_DEFAULT(CLASS, FIELD, VALUE))
#define ZV_DEFAULT_VECTOR(CLASS, FIELD, X, Y, Z, W)                                                                    \
    zvReflect::vectorDefault<decltype(CLASS::FIELD)>(#FIELD, offsetof(CLASS, FIELD), zvReal(X), zvReal(Y), zvReal(Z),  \
                                                     zvReal(W))
#define ZV_DEFAULT_ARRAY(CLASS, FIELD, ...)                                                                            \
    zvReflect::arrayDefault<decltype(CLASS::FIELD)>(#FIELD, offsetof(CLASS, FIELD), __VA_ARGS__)
#define ZV_DEFAULT_SAME_AS(CLASS, FIELD, OTHER)                                                                        \
    zvReflect::sharedDefault<decltype(CLASS::FIELD), decltype(CLASS::OTHER)>(#FIELD, offsetof(CLASS, FIELD), #OTHER,   \
                                                                             offsetof(CLASS, OTHER))
#define ZV_DEFAULT_ZERO(CLASS, FIELD) zvReflect::zeroDefault<decltype(CLASS::FIELD)>(#FIELD, offsetof(CLASS, FIELD))
/// A string member's default, TEXT a zvReflect::DefaultText; it comes first in its block.
#define ZV_DEFAULT_TEXT(CLASS, FIELD, TEXT)                                                                            \
    zvReflect::textDefault<decltype(CLASS::FIELD)>(#FIELD, offsetof(CLASS, FIELD), TEXT)

/// The class record SYMBOL##Class, named SYMBOL: its size from the class,
/// its tables' counts from the tables (ZV_NULL for none); members are
/// checked for offset order.
#define ZV_CLASS_RECORD(SYMBOL, CLASS, PARENT, VERSION, FLAGS, ENUMS, MEMBERS, DEFAULTS)                               \
    ZV_CLASS_RECORD_WITH(SYMBOL##Class, #SYMBOL, CLASS, PARENT, VERSION, FLAGS, ENUMS, MEMBERS, DEFAULTS, 0, ZV_NULL)

/// ZV_CLASS_RECORD under a name of its own (a template instance, an older version of a record).
#define ZV_CLASS_RECORD_NAMED(VAR, NAME, CLASS, PARENT, VERSION, FLAGS, ENUMS, MEMBERS, DEFAULTS)                      \
    ZV_CLASS_RECORD_WITH(VAR, NAME, CLASS, PARENT, VERSION, FLAGS, ENUMS, MEMBERS, DEFAULTS, 0, ZV_NULL)

/// The full form, for the few classes that implement interfaces of their own or carry attributes.
#define ZV_CLASS_RECORD_WITH(VAR, NAME, CLASS, PARENT, VERSION, FLAGS, ENUMS, MEMBERS, DEFAULTS, INTERFACES,           \
                             ATTRIBUTES)                                                                               \
    ZV_CLASS_RECORD_DEFINED(, VAR, NAME, CLASS, PARENT, VERSION, FLAGS, ENUMS, MEMBERS, DEFAULTS, INTERFACES,          \
                            ATTRIBUTES)

/// ZV_CLASS_RECORD and ZV_CLASS_RECORD_WITH for libraries that declare their records const.
#define ZV_CONST_CLASS_RECORD(SYMBOL, CLASS, PARENT, VERSION, FLAGS, ENUMS, MEMBERS, DEFAULTS)                         \
    ZV_CLASS_RECORD_DEFINED(const, SYMBOL##Class, #SYMBOL, CLASS, PARENT, VERSION, FLAGS, ENUMS, MEMBERS, DEFAULTS, 0, \
                            ZV_NULL)
#define ZV_CONST_CLASS_RECORD_WITH(VAR, NAME, CLASS, PARENT, VERSION, FLAGS, ENUMS, MEMBERS, DEFAULTS, INTERFACES,     \
                                   ATTRIBUTES)                                                                         \
    ZV_CLASS_RECORD_DEFINED(const, VAR, NAME, CLASS, PARENT, VERSION, FLAGS, ENUMS, MEMBERS, DEFAULTS, INTERFACES,     \
                            ATTRIBUTES)

#define ZV_CLASS_RECORD_DEFINED(QUALIFIER, VAR, NAME, CLASS, PARENT, VERSION, FLAGS, ENUMS, MEMBERS, DEFAULTS,         \
                                INTERFACES, ATTRIBUTES)                                                                \
    static_assert(zvReflect::inOffsetOrder(MEMBERS));                                                                  \
    constinit QUALIFIER zvClass VAR(NAME, PARENT, zvReflect::fit<zvInt32>((long long)sizeof(CLASS)), ZV_NULL,          \
                                    INTERFACES, zvReflect::first(ENUMS), zvReflect::count(ENUMS),                      \
                                    zvReflect::first(MEMBERS), zvReflect::count(MEMBERS),                              \
                                    zvReflect::defaultsFor(DEFAULTS, MEMBERS), ATTRIBUTES, FLAGS, VERSION)

/// The type info SYMBOL##TypeInfo of the record named SYMBOL, scoped name "!SYMBOL", whose virtual
/// table the library's start-up fills in (so it is not const).
#define ZV_TYPE_INFO(SYMBOL, CLASS, FINISH, CLEANUP)                                                                   \
    constinit zvTypeInfo SYMBOL##TypeInfo(#SYMBOL, "!" #SYMBOL, FINISH, CLEANUP, ZV_NULL, int(sizeof(CLASS)))

/// The wholly constant type info SYMBOL##TypeInfo of the record named SYMBOL, scoped name "!SYMBOL".
#define ZV_TYPE_INFO_CONSTANT(SYMBOL, CLASS, FINISH, CLEANUP)                                                          \
    ZV_TYPE_INFO_NAMED(SYMBOL##TypeInfo, #SYMBOL, "!" #SYMBOL, CLASS, FINISH, CLEANUP)

/// The same for a nested class, with its scoped name ("!Outer::Inner").
#define ZV_TYPE_INFO_SCOPED(SYMBOL, SCOPED, CLASS, FINISH, CLEANUP)                                                    \
    ZV_TYPE_INFO_NAMED(SYMBOL##TypeInfo, #SYMBOL, SCOPED, CLASS, FINISH, CLEANUP)

/// A nested class's type info under its scoped name ("!Outer::Inner"), whose virtual table the
/// library's start-up fills in (so it is not const).
#define ZV_TYPE_INFO_NESTED(SYMBOL, SCOPED, CLASS, FINISH, CLEANUP)                                                    \
    constinit zvTypeInfo SYMBOL##TypeInfo(#SYMBOL, SCOPED, FINISH, CLEANUP, ZV_NULL, int(sizeof(CLASS)))

/// A constant type info under names of its own (a template instance).
#define ZV_TYPE_INFO_NAMED(VAR, NAME, SCOPED, CLASS, FINISH, CLEANUP)                                                  \
    constinit const zvTypeInfo VAR(NAME, SCOPED, FINISH, CLEANUP, ZV_NULL, int(sizeof(CLASS)))

/// A tracker member entry: ZV_TRACKED(Class, m_field, declared type...).
#define ZV_TRACKED(CLASS, FIELD, ...)                                                                                  \
    zvReflect::tracked<decltype(CLASS::FIELD), __VA_ARGS__>(offsetof(CLASS, FIELD), #__VA_ARGS__, #FIELD)
