/*
 * Runs zvClassUpdate::updateClasses over small hand-built class records and checks which rewrites
 * each stored version brings about. A Fixture links a Root and a Child record, hands both over in
 * a null-terminated list, and the tests then read the same records, because the update changes
 * them in place. A lower version runs more steps: 1 makes every change checked here, 3 leaves the
 * interface count alone, 4 also leaves character pointers alone, and 5 changes none of the checked
 * fields.
 */
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassUpdate.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    typedef zvClassMember M;

    zvClassMember member(const char* name, int type, int subtype, int offset, int flags = 0, const zvClass* k = ZV_NULL)
    {
        // Zeroes the whole record first, so a field not set below has a known value. The casts
        // below narrow silently: type and subtype must fit 8 bits, offset and flags 16.
        zvClassMember m = {};
        m.m_name = name;
        m.m_type = zvUint8(type);
        m.m_subtype = zvUint8(subtype);
        m.m_offset = zvUint16(offset);
        m.m_flags = zvUint16(flags);
        m.m_class = k;
        return m;
    }

    /// A stored description: mutable records laid out as current ones.
    struct Fixture
    {
        // Declaration order matters: each member array comes before the class that points to it,
        // and root comes before child, which takes its address. These pointers lead into the
        // Fixture itself, so a copied Fixture would still refer to the records of the first one.
        zvClassMember rootMembers[2] = {member("text", M::TYPE_POINTER, M::TYPE_CHAR, 0),
                                        member("zero", M::TYPE_ZERO, M::TYPE_INT32, 8)};
        zvClass root{"Root", ZV_NULL, 16, ZV_NULL, 0, ZV_NULL, 0, rootMembers, 2, ZV_NULL, ZV_NULL, 0, 0};
        // Two size bits are set at once, so the result shows which of them decides the subtype.
        zvClassMember childMembers[2] = {member("e", M::TYPE_ENUM, M::TYPE_VOID, 16, 8 | 32),
                                         member("s", M::TYPE_STRUCT, M::TYPE_VOID, 24, 0, &root)};
        zvClass child{"Child", &root, 48, ZV_NULL, 0, ZV_NULL, 0, childMembers, 2, ZV_NULL, ZV_NULL, 0, 0};

        // The 1 is a flag held in a pointer field, not an address, and must not be dereferenced.
        Fixture()
        {
            // Version-0 records keep the hasVtable flag where m_defaults is now.
            root.m_defaults = reinterpret_cast<const void*>(zvUlong(1));
            child.m_defaults = reinterpret_cast<const void*>(zvUlong(1));
        }
        void update(int version)
        {
            // Root is reachable three ways: from the list, as the parent of Child and as the class
            // of its member "s". Child stands first, so the list order does not put parents before
            // children.
            zvClass* list[] = {&child, &root, ZV_NULL};
            zvClassUpdate::updateClasses(list, version);
        }
    };
} // namespace

TEST(zvClassUpdate, VersionOneRunsEveryStepOncePerClass)
{
    Fixture f;
    f.update(1);
    // Both records carry the flag, but only Root, which has no parent, ends with a count of 1.
    EXPECT_EQ(f.root.m_numImplementedInterfaces, 1) << "root reached as parent and as member class counts once";
    EXPECT_EQ(f.child.m_numImplementedInterfaces, 0);
    EXPECT_EQ(f.root.m_defaults, nullptr);
    EXPECT_EQ(f.child.m_defaults, nullptr);
    EXPECT_EQ(f.rootMembers[0].m_type, M::TYPE_CSTRING);
    EXPECT_EQ(f.rootMembers[0].m_subtype, M::TYPE_VOID);
    EXPECT_EQ(f.rootMembers[1].m_type, M::TYPE_INT32);
    EXPECT_EQ(f.rootMembers[1].m_subtype, M::TYPE_VOID);
    // The subtype of a TYPE_ZERO member moves into its type, and the flag keeps the fact that it
    // is not serialized.
    EXPECT_EQ(f.rootMembers[1].m_flags, M::SERIALIZE_IGNORED);
    EXPECT_EQ(f.childMembers[0].m_subtype, M::TYPE_UINT32) << "the last set size bit wins";
    EXPECT_EQ(f.childMembers[0].m_flags, 0);

    // A second run changes nothing more.
    f.update(1);
    // A step applied twice would make this count 2.
    EXPECT_EQ(f.root.m_numImplementedInterfaces, 1);
    EXPECT_EQ(f.rootMembers[1].m_type, M::TYPE_INT32);
}

TEST(zvClassUpdate, LaterVersionsRunFewerSteps)
{
    // Each version needs a fresh Fixture, since an update leaves its records changed.
    Fixture v4;
    v4.update(4);
    EXPECT_EQ(v4.rootMembers[0].m_type, M::TYPE_POINTER) << "character pointers were fixed before version 4";
    EXPECT_EQ(v4.rootMembers[1].m_type, M::TYPE_INT32);
    EXPECT_NE(v4.root.m_defaults, nullptr);

    Fixture v3;
    v3.update(3);
    EXPECT_EQ(v3.rootMembers[0].m_type, M::TYPE_CSTRING);
    EXPECT_EQ(v3.root.m_numImplementedInterfaces, 0);

    Fixture v5;
    v5.update(5);
    EXPECT_EQ(v5.rootMembers[0].m_type, M::TYPE_POINTER);
    EXPECT_EQ(v5.rootMembers[1].m_type, M::TYPE_ZERO);
    EXPECT_EQ(v5.childMembers[0].m_flags, 8 | 32);
}

TEST(zvClassUpdate, ConstraintInstanceEntities)
{
    // This step depends on names: in a class called "zvpConstraintInstance", the third member
    // "entities" has its subtype changed from pointer to struct.
    zvClassMember ms[3] = {member("a", M::TYPE_INT32, 0, 0), member("b", M::TYPE_INT32, 0, 4),
                           member("entities", M::TYPE_ARRAY, M::TYPE_POINTER, 8)};
    zvClass k("zvpConstraintInstance", ZV_NULL, 32, ZV_NULL, 0, ZV_NULL, 0, ms, 3, ZV_NULL, ZV_NULL, 0, 0);
    zvClass* list[] = {&k, ZV_NULL};
    zvClassUpdate::updateClasses(list, 1);
    EXPECT_EQ(ms[2].m_subtype, M::TYPE_STRUCT);

    // Puts the subtype back but keeps a different name, so the second run meets the class without
    // the member it expects and reports that.
    ms[2].m_name = "other";
    ms[2].m_subtype = M::TYPE_POINTER;
    // Created after the first run, so the message found below can only come from the second.
    zvTest::MessageCapture cap;
    zvClassUpdate::updateClasses(list, 1);
    EXPECT_TRUE(cap.hasId(0x448B0625));
}
