// Declarations the class-declaration form must refuse to compile, one per
// ZV_CASE_* macro; ZV_CASE_VALID must compile, so that each failure comes
// from the check it names (tests/CMakeLists.txt runs the compiler on this
// file once per case and matches the check's name in its output).

#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <cstddef>

namespace
{
    struct Sample
    {
        zvInt32 m_count;
        zvReal m_weights[3];
        zvUint8 m_mode;
        const zvClass* m_klass;
        int* m_counter;
        zvInt32 m_limit;
        zvReal m_axis[4];
        zvInt32 m_lanes[4];
        const char* m_label;
    };

    struct Huge
    {
        char m_bytes[70000];
    };

    constexpr zvClassEnum::Item s_items[] = {{0, "A"}, {1, "B"}};
    constexpr zvClassEnum s_enums[] = {ZV_ENUM("Mode", s_items)};
} // namespace

#if defined(ZV_CASE_VALID)
constexpr zvClassMember s_members[] = {
    ZV_MEMBER(Sample, m_count, INT32, VOID),
    ZV_MEMBER(Sample, m_weights, REAL, VOID),
    ZV_MEMBER(Sample, m_mode, ENUM, UINT8, ZV_NULL, &s_enums[0]),
    ZV_MEMBER(Sample, m_klass, POINTER, STRUCT, ZV_NULL, ZV_NULL, zvClassMember::NOT_OWNED),
};
static_assert(s_members[1].m_cArraySize == 3 && s_members[1].m_offset == offsetof(Sample, m_weights));
ZV_CLASS_RECORD_NAMED(s_sampleClass, "Sample", Sample, ZV_NULL, 1, 0, s_enums, s_members, ZV_NULL);
constexpr zvMemoryTracker::Member s_tracked[] = {ZV_TRACKED(Sample, m_klass, zvClass*),
                                                 ZV_TRACKED(Sample, m_counter, int*),
                                                 ZV_TRACKED(Sample, m_counter, void*), zvReflect::END_OF_MEMBERS};
constexpr zvMemoryTracker::ClassDefinition s_layout =
    zvReflect::classLayout<Sample>("Sample", "zvTest", s_tracked, ZV_NULL, false);
static_assert(s_layout.m_numMembers == 3);
constexpr zvReal s_default = ZV_DEFAULT(Sample, m_weights[0], 1.0f);
// Values follow the entries in the order given, each at its own alignment, as a plain structure's fields would.
constexpr auto s_defaults =
    zvReflect::defaults(s_members, ZV_DEFAULT_VALUE(Sample, m_mode, zvUint8(1)), ZV_DEFAULT_VALUE(Sample, m_count, 7),
                        ZV_DEFAULT_ZERO(Sample, m_klass));
static_assert(s_defaults.m_entries[0] == 20 && s_defaults.m_entries[1] == zvReflect::NO_DEFAULT &&
              s_defaults.m_entries[2] == 16 && s_defaults.m_entries[3] == zvReflect::ZERO_DEFAULT &&
              s_defaults.m_values[0] == 1 && s_defaults.m_values[4] == 7);
ZV_CLASS_RECORD_NAMED(s_defaultedClass, "Defaulted", Sample, ZV_NULL, 1, 0, ZV_NULL, s_members, &s_defaults);
constexpr zvClassMember s_moreMembers[] = {
    ZV_MEMBER(Sample, m_count, INT32, VOID), ZV_MEMBER(Sample, m_weights, REAL, VOID),
    ZV_MEMBER(Sample, m_limit, INT32, VOID), ZV_MEMBER(Sample, m_axis, REAL, VOID)};
constexpr auto s_moreDefaults = zvReflect::defaults(
    s_moreMembers, ZV_DEFAULT_VALUE(Sample, m_count, 7), ZV_DEFAULT_ARRAY(Sample, m_weights, 1.0f, 2.0f, 3.0f),
    ZV_DEFAULT_SAME_AS(Sample, m_limit, m_count), ZV_DEFAULT_VECTOR(Sample, m_axis, 0, 0, 1, 0));
static_assert(s_moreDefaults.m_entries[0] == 16 && s_moreDefaults.m_entries[1] == 20 &&
              s_moreDefaults.m_entries[2] == 16 && s_moreDefaults.m_entries[3] == 32);
ZV_CLASS_RECORD_NAMED(s_moreClass, "More", Sample, ZV_NULL, 1, 0, ZV_NULL, s_moreMembers, &s_moreDefaults);
// A string member's text pointer is the first value, a field of its own; the other values follow it.
constexpr zvReflect::DefaultText s_label("label");
constexpr zvClassMember s_labelMembers[] = {ZV_MEMBER(Sample, m_count, INT32, VOID),
                                            ZV_MEMBER(Sample, m_label, CSTRING, VOID)};
constexpr auto s_labelDefaults = zvReflect::defaults(s_labelMembers, ZV_DEFAULT_TEXT(Sample, m_label, s_label),
                                                     ZV_DEFAULT_VALUE(Sample, m_count, 7));
static_assert(s_labelDefaults.m_entries[0] == 16 && s_labelDefaults.m_entries[1] == 8 &&
              s_labelDefaults.m_text == s_label.m_chars && s_labelDefaults.m_values[0] == 7);
ZV_CLASS_RECORD_NAMED(s_labelledClass, "Labelled", Sample, ZV_NULL, 1, 0, ZV_NULL, s_labelMembers, &s_labelDefaults);
#elif defined(ZV_CASE_SIZE)
// A 32-bit field described as a 16-bit member.
constexpr zvClassMember s_members[] = {ZV_MEMBER(Sample, m_count, INT16, VOID)};
#elif defined(ZV_CASE_ARRAY_SIZE)
// Three reals are not one vector.
constexpr zvClassMember s_members[] = {ZV_MEMBER(Sample, m_weights, VECTOR4, VOID)};
#elif defined(ZV_CASE_ORDER)
constexpr zvClassMember s_members[] = {ZV_MEMBER(Sample, m_mode, UINT8, VOID), ZV_MEMBER(Sample, m_count, INT32, VOID)};
ZV_CLASS_RECORD_NAMED(s_sampleClass, "Sample", Sample, ZV_NULL, 0, 0, ZV_NULL, s_members, ZV_NULL);
#elif defined(ZV_CASE_TRACKED_TYPE)
// The text says zvClass* but the field points to an int.
constexpr zvMemoryTracker::Member s_tracked[] = {ZV_TRACKED(Sample, m_counter, zvClass*), zvReflect::END_OF_MEMBERS};
#elif defined(ZV_CASE_WIDE_FLAGS)
constexpr zvClassMember s_members[] = {ZV_MEMBER(Sample, m_count, INT32, VOID, ZV_NULL, ZV_NULL, 0x10000)};
#elif defined(ZV_CASE_WIDE_SIZE)
// Tracker sizes are 16-bit.
constexpr zvMemoryTracker::TypeDefinition s_layout = zvReflect::basicLayout<Huge>("Huge", "zvTest");
#elif defined(ZV_CASE_WIDE_OFFSET)
struct Far
{
    char m_pad[70000];
    zvInt32 m_value;
};
constexpr zvClassMember s_members[] = {ZV_MEMBER(Far, m_value, INT32, VOID)};
#elif defined(ZV_CASE_DEFAULT_TYPE)
// A double for a real field.
constexpr double s_default = ZV_DEFAULT(Sample, m_weights[0], 1.0);
#elif defined(ZV_CASE_DEFAULT_NAME)
// m_counter has no member record.
constexpr zvClassMember s_members[] = {ZV_MEMBER(Sample, m_count, INT32, VOID)};
constexpr auto s_defaults = zvReflect::defaults(s_members, ZV_DEFAULT_ZERO(Sample, m_counter));
#elif defined(ZV_CASE_DEFAULT_TWICE)
constexpr zvClassMember s_members[] = {ZV_MEMBER(Sample, m_count, INT32, VOID)};
constexpr auto s_defaults =
    zvReflect::defaults(s_members, ZV_DEFAULT_ZERO(Sample, m_count), ZV_DEFAULT_VALUE(Sample, m_count, 3));
#elif defined(ZV_CASE_DEFAULT_VECTOR)
// Three reals are no vector.
constexpr auto s_default = ZV_DEFAULT_VECTOR(Sample, m_weights, 0, 0, 0, 0);
#elif defined(ZV_CASE_DEFAULT_VECTOR_INTS)
// Four integers have the size of a vector but not its bytes.
constexpr auto s_default = ZV_DEFAULT_VECTOR(Sample, m_lanes, 0, 0, 0, 0);
#elif defined(ZV_CASE_DEFAULT_ARRAY_SHORT)
// The third weight is missing.
constexpr auto s_default = ZV_DEFAULT_ARRAY(Sample, m_weights, 1.0f, 1.0f);
#elif defined(ZV_CASE_DEFAULT_ARRAY_TYPE)
// A double among the reals.
constexpr auto s_default = ZV_DEFAULT_ARRAY(Sample, m_weights, 1.0f, 1.0, 1.0f);
#elif defined(ZV_CASE_DEFAULT_OFFSET)
// A hand-made entry named like m_count but placed at m_mode.
constexpr zvClassMember s_members[] = {
    zvReflect::memberAt("count", offsetof(Sample, m_mode), zvClassMember::TYPE_INT32, zvClassMember::TYPE_VOID, 0)};
constexpr auto s_defaults = zvReflect::defaults(s_members, ZV_DEFAULT_VALUE(Sample, m_count, 3));
#elif defined(ZV_CASE_DEFAULT_SIZE)
// A hand-made one-byte entry at m_count's place, which a four-byte value would overrun.
constexpr zvClassMember s_members[] = {
    zvReflect::memberAt("count", offsetof(Sample, m_count), zvClassMember::TYPE_UINT8, zvClassMember::TYPE_VOID, 0)};
constexpr auto s_defaults = zvReflect::defaults(s_members, ZV_DEFAULT_VALUE(Sample, m_count, 3));
#elif defined(ZV_CASE_SHARED_NO_VALUE)
// m_count is all zero bytes, which leaves no value to share.
constexpr zvClassMember s_members[] = {ZV_MEMBER(Sample, m_count, INT32, VOID),
                                       ZV_MEMBER(Sample, m_limit, INT32, VOID)};
constexpr auto s_defaults =
    zvReflect::defaults(s_members, ZV_DEFAULT_ZERO(Sample, m_count), ZV_DEFAULT_SAME_AS(Sample, m_limit, m_count));
#elif defined(ZV_CASE_RECORD_DEFAULTS_COUNT)
// A block made over a one-member table given to the record of a two-member table.
constexpr zvClassMember s_countOnly[] = {ZV_MEMBER(Sample, m_count, INT32, VOID)};
constexpr zvClassMember s_members[] = {ZV_MEMBER(Sample, m_count, INT32, VOID), ZV_MEMBER(Sample, m_mode, UINT8, VOID)};
constexpr auto s_defaults = zvReflect::defaults(s_countOnly, ZV_DEFAULT_VALUE(Sample, m_count, 3));
ZV_CLASS_RECORD_NAMED(s_sampleClass, "Sample", Sample, ZV_NULL, 0, 0, ZV_NULL, s_members, &s_defaults);
#elif defined(ZV_CASE_TEXT_FIELD)
// A text for an integer field.
constexpr zvReflect::DefaultText s_label("label");
constexpr auto s_default = ZV_DEFAULT_TEXT(Sample, m_count, s_label);
#elif defined(ZV_CASE_TEXT_MEMBER)
// The field is a string, but its member record says it is a plain pointer.
constexpr zvReflect::DefaultText s_label("label");
constexpr zvClassMember s_members[] = {ZV_MEMBER(Sample, m_label, POINTER, VOID)};
constexpr auto s_defaults = zvReflect::defaults(s_members, ZV_DEFAULT_TEXT(Sample, m_label, s_label));
#elif defined(ZV_CASE_TEXT_NOT_FIRST)
// The text pointer must be the block's first value.
constexpr zvReflect::DefaultText s_label("label");
constexpr zvClassMember s_members[] = {ZV_MEMBER(Sample, m_count, INT32, VOID),
                                       ZV_MEMBER(Sample, m_label, CSTRING, VOID)};
constexpr auto s_defaults =
    zvReflect::defaults(s_members, ZV_DEFAULT_VALUE(Sample, m_count, 7), ZV_DEFAULT_TEXT(Sample, m_label, s_label));
#elif defined(ZV_CASE_ENUM_STORAGE)
constexpr zvClassMember s_members[] = {ZV_MEMBER(Sample, m_mode, ENUM, REAL, ZV_NULL, &s_enums[0])};
#elif defined(ZV_CASE_UNTERMINATED)
constexpr zvMemoryTracker::Member s_tracked[] = {ZV_TRACKED(Sample, m_klass, zvClass*)};
constexpr zvMemoryTracker::ClassDefinition s_layout =
    zvReflect::classLayout<Sample>("Sample", "zvTest", s_tracked, ZV_NULL, false);
#else
#error "define one ZV_CASE_* macro"
#endif
