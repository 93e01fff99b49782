/*
 * Tests the golden-text checker itself on a tiny library defined here, so the result does not
 * depend on the real base records. Two class records and two tracker layouts are compared with
 * s_golden, which also names one record and one layout that do not exist. The first test expects a
 * match with those two reported back as not built; the second alters the text one place at a time
 * and expects a failure for each change. The fixture must register the layouts before either test
 * runs.
 */
#include <Support/zvRecordsGolden.h>

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

namespace
{
    // A small library of its own: two records outside the static lists and one tracker scope.
    struct Leaf
    {
        // The one-byte underlying type has to agree with the UINT8 subtype in the m_kind member
        // row below.
        enum Kind : zvUint8
        {
            KIND_A = 0,
            KIND_B = 1
        };
        zvUint8 m_kind;
        zvInt32 m_count;
        void* m_data;
    };
    struct Other
    {
        zvReal m_value;
    };

    constexpr zvClassEnum::Item s_kindItems[] = {ZV_ENUM_ITEM(Leaf, KIND_A), ZV_ENUM_ITEM(Leaf, KIND_B)};
    constexpr zvClassEnum s_leafEnums[] = {ZV_ENUM("Kind", s_kindItems)};
    constexpr zvClassMember s_leafMembers[] = {
        ZV_MEMBER(Leaf, m_kind, ENUM, UINT8, ZV_NULL, &s_leafEnums[0]),
        ZV_MEMBER(Leaf, m_count, INT32, VOID),
        ZV_MEMBER(Leaf, m_data, POINTER, VOID, ZV_NULL, ZV_NULL, zvClassMember::SERIALIZE_IGNORED),
    };
    // Holds one entry per member, in member order, followed by the stored values. An entry is
    // either a negative marker or the byte offset of its value from the start of this struct. For
    // m_count the offset is 12, past three 4-byte entries, and the 7 found there is printed as
    // =0x00000007; the markers print as -1 and -2.
    struct LeafDefaults
    {
        zvInt32 m_entries[3];
        zvInt32 m_count;
    };
    constexpr LeafDefaults s_leafDefaults = {
        {zvReflect::NO_DEFAULT, zvInt32(offsetof(LeafDefaults, m_count)), zvReflect::ZERO_DEFAULT}, 7};
    ZV_CLASS_RECORD(goldenTestLeaf, Leaf, ZV_NULL, 2, 0, s_leafEnums, s_leafMembers, &s_leafDefaults);
    // The parent is given by the record alone; Other does not derive from Leaf in C++. Version 0
    // leaves no version text in the golden line.
    ZV_CLASS_RECORD(goldenTestOther, Other, &goldenTestLeafClass, 0, zvClass::FLAGS_NOT_SERIALIZABLE, ZV_NULL, ZV_NULL,
                    ZV_NULL);

    constexpr zvMemoryTracker::Member s_leafTracked[] = {ZV_TRACKED(Leaf, m_data, void*), zvReflect::END_OF_MEMBERS};
    constexpr zvMemoryTracker::ClassDefinition s_layouts[] = {
        zvReflect::classLayout<Leaf>("goldenTestLeaf", "zvGoldenTest", s_leafTracked, ZV_NULL, false),
        zvReflect::basicLayoutRow<Other>("goldenTestOther", "zvGoldenTest"),
    };
    // Writable storage for the list links, one node for each row of s_layouts. It is static
    // because the tracker's list goes on using it.
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[2];

    const zvClass* const s_library[] = {&goldenTestLeafClass, &goldenTestOtherClass, ZV_NULL};

    // goldenTestNotYet and goldenTestLater have no counterpart in the code above. Record rows show
    // member names without the m_ prefix, while layout rows keep it.
    const char* const s_golden = R"golden(
goldenTestLeaf version 2 not listed
  enum Kind: KIND_A=0, KIND_B=1
  kind TYPE_ENUM TYPE_UINT8 enum:Kind 0 0
  count TYPE_INT32 TYPE_VOID - 0 0
  data TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  defaults -1 =0x00000007 -2
  fix-up kind from goldenTestLeaf::Kind
goldenTestNotYet : goldenTestLeaf
goldenTestOther : goldenTestLeaf not serializable not listed
layouts zvGoldenTest
  goldenTestLeaf
    void* m_data
  goldenTestLater plain
  goldenTestOther plain
)golden";

    struct GoldenChecker : public ::testing::Test
    {
        // Runs once before the first test of the suite, so both tests see the layouts even when
        // run alone.
        static void SetUpTestSuite() { zvReflect::registerLayouts(s_nodes, s_layouts); }
    };

    // Changes only the first occurrence, in its own copy of the text. The searched text must be
    // present: otherwise find yields npos and replace throws.
    std::string replaced(std::string text, const std::string& from, const std::string& to)
    {
        text.replace(text.find(from), from.size(), to);
        return text;
    }
} // namespace

TEST_F(GoldenChecker, PresentRowsMatchAndAbsentOnesAreNotBuilt)
{
    const std::vector<std::string> notBuilt = zvTest::expectRecordsMatchGolden(s_library, s_golden);
    // Rows found only in the golden text are returned to the caller and do not fail the test.
    EXPECT_EQ(notBuilt, (std::vector<std::string>{"record goldenTestNotYet", "layout zvGoldenTest goldenTestLater"}));
    EXPECT_EQ(zvTest::describeLayouts("zvGoldenTest"),
              "layouts zvGoldenTest\n  goldenTestLeaf\n    void* m_data\n  goldenTestOther plain\n");
}

TEST_F(GoldenChecker, EveryDifferenceFails)
{
    // clang-format off
    const std::pair<const char*, const char*> cases[] = {
        {"version 2 not listed", "not listed"},                          // header
        {"KIND_B=1", "KIND_B=2"},                                         // enum row
        {"count TYPE_INT32", "count TYPE_UINT32"},                        // member row
        {"=0x00000007", "=0x00000008"},                                   // default value
        {"fix-up kind from goldenTestLeaf::Kind", "fix-up count from goldenTestLeaf::Kind"},
        {"goldenTestOther : goldenTestLeaf not serializable not listed\n", ""}, // a record the golden lacks
        {"    void* m_data\n", "    char* m_data\n"},                     // a layout member
        {"  goldenTestOther plain\n", ""},                                 // a layout the golden lacks
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        const std::string golden = replaced(s_golden, c.first, c.second);
        // This macro demands exactly one non-fatal failure, so a difference must not set off
        // follow-up failures either.
        EXPECT_NONFATAL_FAILURE(zvTest::expectRecordsMatchGolden(s_library, golden.c_str()), "");
    }
    // Two present records in the other order.
    const std::string swapped =
        replaced(replaced(s_golden, "goldenTestOther : goldenTestLeaf not serializable not listed\n", ""),
                 "goldenTestLeaf version",
                 "goldenTestOther : goldenTestLeaf not serializable not listed\ngoldenTestLeaf version");
    // The inner call removed the goldenTestOther line and the outer one put it back ahead of
    // goldenTestLeaf, while s_library still has the leaf first. The content is equal, so only the
    // order can fail.
    EXPECT_NONFATAL_FAILURE(zvTest::expectRecordsMatchGolden(s_library, swapped.c_str()), "out of link order");
}
