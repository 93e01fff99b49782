/*
 * Checks the sizes, alignments and offsets that zvStructureLayout works out for hand-built class
 * records, on targets with 4-byte and 8-byte pointers. Member records go into a TestClass, which
 * owns both the member table and the class record over it. Its layOut runs the layout, and the
 * results are read back from those same records. One layout therefore overwrites the one before,
 * so results have to be checked before the class is laid out under other rules. Unsupported shapes
 * are recognised by the message identifiers captured during the run.
 */
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Serialize/Util/zvStructureLayout.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    typedef zvClassMember M;
    typedef zvStructureLayout::LayoutRules Rules;

    // The first number is the pointer size. The third lets a derived class reuse the tail padding
    // of its base, and the fourth lets an empty base take no space; InheritanceFollowsTheRules
    // switches both.
    constexpr Rules R4 = {4, 1, 0, 1};
    constexpr Rules R8 = {8, 1, 0, 1};

    // The casts narrow without a check. The count goes through zvInt16, so the largest array a
    // test can describe has 32767 elements.
    M member(const char* name, int type, int subtype = 0, int count = 0, const zvClass* k = ZV_NULL, int flags = 0)
    {
        M r = {};
        r.m_name = name;
        r.m_type = zvUint8(type);
        r.m_subtype = zvUint8(subtype);
        r.m_cArraySize = zvInt16(count);
        r.m_class = k;
        r.m_flags = zvUint16(flags);
        return r;
    }

    // A writable class record over its own member table.
    struct TestClass
    {
        // m_class keeps a bare pointer into m_members. A copied TestClass would still point at the
        // table of its source, and growing m_members could move the table away from the record.
        // Changing an entry in place is fine and is seen through m_class at once.
        TestClass(const char* name, std::vector<M> members, const zvClass* parent = ZV_NULL, int interfaces = 0)
            : m_members(std::move(members))
        {
            m_class.m_name = name;
            m_class.m_parent = parent;
            m_class.m_numImplementedInterfaces = interfaces;
            m_class.m_declaredMembers = m_members.data();
            m_class.m_numDeclaredMembers = int(m_members.size());
        }
        int offset(int i) const { return m_members[size_t(i)].m_offset; }
        int size() const { return m_class.getObjectSize(); }
        // The map of finished classes starts empty on each call, so the class and its parent are
        // computed again even if an earlier call already did them under other rules.
        zvResult layOut(const Rules& rules)
        {
            zvStructureLayout::ClassesDone done;
            const zvResult r = zvStructureLayout(rules).computeLayout(m_class, done, true);
            done.clearAndDeallocate();
            return r;
        }

        std::vector<M> m_members;
        zvClass m_class;
    };
} // namespace

TEST(zvStructureLayout, MemberSizesAndAlignmentsScaleOnlyWithPointers)
{
    TestClass point("zvSlPoint", {member("x", M::TYPE_INT32), member("y", M::TYPE_INT32)});
    // The rows below ask for member sizes without laying out zvSlPoint first, so its size is set
    // by hand: two int32 make 8 bytes, and the array of two structs in the last row makes 16.
    point.m_class.setObjectSize(8);
    struct Row
    {
        M m;
        int size4, align4, size8, align8;
    };
    // The count multiplies plain members: four pointers take 4*4 = 16 or 4*8 = 32 bytes. It does
    // not multiply the array row, whose 3 leaves 12 and 16. Enum and zero members take their size
    // from the subtype, 1 for uint8 and 4 for int32.
    const Row rows[] = {
        {member("p", M::TYPE_POINTER), 4, 4, 8, 8},
        {member("s", M::TYPE_CSTRING), 4, 4, 8, 8},
        {member("sp", M::TYPE_STRINGPTR), 4, 4, 8, 8},
        {member("u", M::TYPE_ULONG), 4, 4, 8, 8},
        {member("p4", M::TYPE_POINTER, 0, 4), 16, 4, 32, 8},
        {member("a", M::TYPE_ARRAY, M::TYPE_INT32, 3), 12, 4, 16, 8},
        {member("sa", M::TYPE_SIMPLEARRAY, M::TYPE_INT32), 8, 4, 16, 8},
        {member("ha", M::TYPE_HOMOGENEOUSARRAY), 12, 4, 24, 8},
        {member("v", M::TYPE_VARIANT), 8, 4, 16, 8},
        {member("i", M::TYPE_INT32), 4, 4, 4, 4},
        {member("r", M::TYPE_REAL, 0, 3), 12, 4, 12, 4},
        {member("h", M::TYPE_HALF), 2, 2, 2, 2},
        {member("v4", M::TYPE_VECTOR4), 16, 16, 16, 16},
        {member("m3", M::TYPE_MATRIX3), 48, 16, 48, 16},
        {member("e", M::TYPE_ENUM, M::TYPE_UINT8), 1, 1, 1, 1},
        {member("z", M::TYPE_ZERO, M::TYPE_INT32), 4, 4, 4, 4},
        {member("rel", M::TYPE_RELARRAY, M::TYPE_INT32), 4, 2, 4, 2},
        {member("st", M::TYPE_STRUCT, 0, 2, &point.m_class), 16, 4, 16, 4},
    };
    for (const Row& row : rows)
    {
        const M::Type t = row.m.getType();
        EXPECT_EQ(zvStructureLayout::getMemberSize(row.m, R4, t), row.size4) << row.m.getName();
        EXPECT_EQ(zvStructureLayout::getMemberAlignment(row.m, t, 4), row.align4) << row.m.getName();
        EXPECT_EQ(zvStructureLayout::getMemberSize(row.m, R8, t), row.size8) << row.m.getName();
        EXPECT_EQ(zvStructureLayout::getMemberAlignment(row.m, t, 8), row.align8) << row.m.getName();
    }

    // In a class: the pointer follows the int32 at its own alignment.
    TestClass k("zvSlMixed", {member("i", M::TYPE_INT32), member("p", M::TYPE_POINTER), member("r", M::TYPE_REAL)});
    ASSERT_TRUE(k.layOut(R4).isSuccess());
    EXPECT_EQ(k.offset(1), 4);
    EXPECT_EQ(k.offset(2), 8);
    EXPECT_EQ(k.size(), 12);
    // With 8-byte pointers, p moves from 4 to 8 and r to 16. The data ends at 20, and the class
    // rounds up to its alignment of 8, giving 24.
    ASSERT_TRUE(k.layOut(R8).isSuccess());
    EXPECT_EQ(k.offset(1), 8);
    EXPECT_EQ(k.offset(2), 16);
    EXPECT_EQ(k.size(), 24);
}

TEST(zvStructureLayout, AlignmentFlagsRaiseTheMemberAndTheClass)
{
    TestClass a16("zvSlA16", {member("a", M::TYPE_INT32), member("b", M::TYPE_INT32, 0, 0, ZV_NULL, M::ALIGN_16)});
    // The flag moves b from 4 to 16, where it ends at 20. The class takes over the alignment of
    // 16, so its size rounds up to 32.
    ASSERT_TRUE(a16.layOut(R4).isSuccess());
    EXPECT_EQ(a16.offset(1), 16);
    EXPECT_EQ(a16.size(), 32);

    TestClass mixed("zvSlA8",
                    {member("a", M::TYPE_INT32), member("b", M::TYPE_INT32, 0, 0, ZV_NULL, M::ALIGN_8 | M::ALIGN_16)});
    ASSERT_TRUE(mixed.layOut(R4).isSuccess());
    EXPECT_EQ(mixed.offset(1), 8) << "a combination of flags forces 8";
    EXPECT_EQ(mixed.size(), 16);
}

TEST(zvStructureLayout, InheritanceFollowsTheRules)
{
    // The worked example: a virtual root {int32 a; bool b}, a derived class {int32 c}.
    TestClass root("zvSlRoot", {member("a", M::TYPE_INT32), member("b", M::TYPE_BOOL)}, ZV_NULL, 1);
    TestClass derived("zvSlDerived", {member("c", M::TYPE_INT32)}, &root.m_class);
    // Only the derived class is laid out by name; root gets its offsets because the parent is done
    // first. Its virtual table pointer fills bytes 0 to 3, a sits at 4 and b at 8, and the end at
    // 9 rounds up to 12, where c starts.
    ASSERT_TRUE(derived.layOut(R4).isSuccess());
    EXPECT_EQ(root.offset(0), 4);
    EXPECT_EQ(root.offset(1), 8);
    EXPECT_EQ(root.size(), 12);
    EXPECT_EQ(derived.offset(0), 12);
    EXPECT_EQ(derived.size(), 16);

    TestClass derivedBool("zvSlDerivedBool", {member("c", M::TYPE_BOOL)}, &root.m_class);
    ASSERT_TRUE(derivedBool.layOut({4, 1, 1, 1}).isSuccess());
    EXPECT_EQ(derivedBool.offset(0), 9) << "the tail padding of the base is reused";
    EXPECT_EQ(derivedBool.size(), 12);

    TestClass empty("zvSlEmpty", {});
    TestClass onEmpty("zvSlOnEmpty", {member("i", M::TYPE_INT32)}, &empty.m_class);
    ASSERT_TRUE(onEmpty.layOut({4, 1, 0, 1}).isSuccess());
    EXPECT_EQ(onEmpty.offset(0), 0);
    EXPECT_EQ(empty.size(), 1);
    ASSERT_TRUE(onEmpty.layOut({4, 1, 0, 0}).isSuccess());
    EXPECT_EQ(onEmpty.offset(0), 4) << "an empty base takes one byte without the optimisation";
}

TEST(zvStructureLayout, ReferencedClassesAreLaidOutOncePerMap)
{
    TestClass shared("zvSlShared", {member("p", M::TYPE_POINTER)});
    TestClass self("zvSlSelf", {member("next", M::TYPE_POINTER, M::TYPE_STRUCT, 0, ZV_NULL),
                                member("s", M::TYPE_STRUCT, 0, 0, &shared.m_class)});
    // The class can point to itself only once it exists, so the link is filled in afterwards. It
    // makes the layout meet zvSlSelf again while working on it.
    self.m_members[0].m_class = &self.m_class;
    TestClass other("zvSlOther", {member("s", M::TYPE_STRUCT, 0, 0, &shared.m_class)});

    zvTest::MessageCapture cap;
    zvStructureLayout layout(R8);
    zvStructureLayout::ClassesDone done;
    EXPECT_TRUE(layout.computeLayoutIfNew(self.m_class, done, true).isSuccess());
    EXPECT_TRUE(layout.computeLayoutIfNew(other.m_class, done, true).isSuccess());
    EXPECT_TRUE(layout.computeLayoutIfNew(self.m_class, done, true).isSuccess());
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
    // Three classes are recorded: self, shared and other. The repeated request for self finds its
    // entry and adds nothing.
    EXPECT_EQ(done.getSize(), 3);
    EXPECT_EQ(shared.size(), 8) << "the struct is sized for the target before its users";
    EXPECT_EQ(self.offset(1), 8);
    EXPECT_EQ(self.size(), 16);

    // computeLayout expects a class that is not yet in the map. Calling it for one that is raises
    // the assert, yet the layout still runs.
    layout.computeLayout(self.m_class, done, true);
    EXPECT_TRUE(cap.hasId(0x8301838B));
    EXPECT_TRUE(cap.contains("classesDone.hasKey( &topLevelClass ) == false"));
    EXPECT_EQ(self.size(), 16) << "laid out again to the same values";
    done.clearAndDeallocate();
}

TEST(zvStructureLayout, UnsupportedShapesAreReported)
{
    zvTest::MessageCapture cap;
    TestClass root("zvSlPlainRoot", {member("a", M::TYPE_INT32)});
    TestClass virtualDerived("zvSlVirtualDerived", {member("b", M::TYPE_INT32)}, &root.m_class, 1);
    virtualDerived.layOut(R4);
    EXPECT_TRUE(cap.hasId(0x45797D50));
    EXPECT_TRUE(cap.contains("Virtual class inheriting from nonvirtual class not supported"));

    cap.clear();
    TestClass inplace("zvSlInplace", {member("a", M::TYPE_INPLACEARRAY), member("b", M::TYPE_INT32)});
    inplace.layOut(R4);
    EXPECT_TRUE(cap.hasId(0x50A18B57));
    EXPECT_EQ(inplace.offset(1), 0) << "the in-place array takes no space";

    cap.clear();
    TestClass unknown("zvSlUnknown", {member("v", M::TYPE_VOID)});
    unknown.layOut(R4);
    EXPECT_TRUE(cap.hasId(0x50A18B58));
    EXPECT_TRUE(cap.contains("Unknown class member type in structureLayout::getMemberSize()."));
}

TEST(zvStructureLayout, AMemberBeyondTheOffsetRangeFailsAndChangesNothing)
{
    TestClass big("zvSlBig", {member("a", M::TYPE_POINTER, 0, 8000), member("b", M::TYPE_INT32)});
    // These are the values a 4-byte layout gives, 8000*4 = 32000. With 8-byte pointers b lands at
    // 64000, which is past 32767 but below 65535.
    big.m_members[1].m_offset = 32000;
    big.m_class.setObjectSize(32004);
    ASSERT_TRUE(big.layOut(R4).isSuccess());
    EXPECT_EQ(big.offset(1), 32000);

    ASSERT_TRUE(big.layOut(R8).isSuccess());
    EXPECT_EQ(big.offset(1), 64000) << "still inside the range";

    zvTest::MessageCapture cap;
    TestClass bigger("zvSlBigger", {member("a", M::TYPE_POINTER, 0, 9000), member("b", M::TYPE_INT32)});
    // 9000 pointers of 8 bytes would put b at 72000. The preset offset and size, from 9000*4 =
    // 36000, make it visible that the failed run wrote neither.
    bigger.m_members[1].m_offset = 36000;
    bigger.m_class.setObjectSize(36004);
    EXPECT_TRUE(bigger.layOut(R8).isFailure());
    EXPECT_TRUE(cap.hasId(0x50A18B59));
    EXPECT_EQ(bigger.offset(1), 36000);
    EXPECT_EQ(bigger.size(), 36004);
}
