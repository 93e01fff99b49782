/*
 * Checks the version utilities on hand-built class records: copying one member between an old and
 * a new layout, writing defaults for members the old layout lacks, and laying records out for the
 * host. The records s_old and s_new share one name and describe plain byte buffers, so the tests
 * compare raw bytes and can tell a written byte from an untouched one. Messages are checked by id
 * through a capture that is created before the call.
 */
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Serialize/Version/zvVersionUtil.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    typedef zvClassMember M;

    M member(const char* name, int type, int offset, int count = 0)
    {
        M r = {};
        r.m_name = name;
        r.m_type = zvUint8(type);
        r.m_cArraySize = zvInt16(count);
        r.m_offset = zvUint16(offset);
        return r;
    }

    // Old: {int32 a; int16 small}. New: {int32 a; int32 small; int32 added = 77}.
    const M s_oldMembers[] = {member("a", M::TYPE_INT32, 0), member("small", M::TYPE_INT16, 4)};
    const zvClass s_old("zvVuThing", ZV_NULL, 8, ZV_NULL, 0, ZV_NULL, 0, s_oldMembers, 2, ZV_NULL, ZV_NULL, 0, 0);

    const M s_newMembers[] = {member("a", M::TYPE_INT32, 0), member("small", M::TYPE_INT32, 4),
                              member("added", M::TYPE_INT32, 8)};
    struct NewDefaults
    {
        // One entry per member of s_newMembers, in the same order. The entry for "added" is 12,
        // the byte offset of m_added behind three 4-byte entries; "a" and "small" have -1 because
        // the struct holds no value for them.
        zvInt32 m_entries[3];
        zvInt32 m_added;
    };
    const NewDefaults s_newDefaults = {{-1, -1, 12}, 77};
    const zvClass s_new("zvVuThing", ZV_NULL, 12, ZV_NULL, 0, ZV_NULL, 0, s_newMembers, 3, &s_newDefaults, ZV_NULL, 0,
                        1);
} // namespace

TEST(zvVersionUtil, CurrentVersion)
{
    EXPECT_STREQ(zvVersionUtil::getCurrentVersion(), "zv_2014.1.0-r1");
}

TEST(zvVersionUtil, CopyMemberCopiesOnlyWhatBothMembersHold)
{
    // The old object sits at the end of a block so that reading past its
    // two-byte member would read the guard.
    unsigned char oldBytes[8] = {1, 0, 0, 0, 0x34, 0x12, 0xEE, 0xEE};
    unsigned char newBytes[12];
    std::memset(newBytes, 0, sizeof(newBytes));
    const zvVariant oldObj = {oldBytes, &s_old};
    const zvVariant newObj = {newBytes, &s_new};

    zvTest::MessageCapture cap;
    zvVersionUtil::copyMember(oldObj, "a", newObj, "a");
    zvVersionUtil::copyMember(oldObj, "missing", newObj, "added");
    EXPECT_TRUE(cap.lines().empty()) << "a member the old class lacks is skipped silently";
    EXPECT_EQ(newBytes[0], 1);
    EXPECT_EQ(newBytes[8], 0);

    // The types differ, INT16 against INT32, so a message is expected. Copying four bytes would
    // carry the 0xEE guard from old bytes 6 and 7 into new bytes 6 and 7.
    zvVersionUtil::copyMember(oldObj, "small", newObj, "small");
    EXPECT_TRUE(cap.hasId(0x2912EFC3));
    const unsigned char expected[4] = {0x34, 0x12, 0, 0};
    EXPECT_EQ(std::memcmp(newBytes + 4, expected, 4), 0) << "only the old member's two bytes are copied";
}

TEST(zvVersionUtil, WriteNewMemberDefaultsWritesOnlyNewMembers)
{
    unsigned char object[12];
    std::memset(object, 0xAB, sizeof(object));
    zvVersionUtil::writeNewMemberDefaults(object, s_old, s_new);
    zvInt32 added;
    std::memcpy(&added, object + 8, 4);
    EXPECT_EQ(added, 77);
    EXPECT_EQ(object[0], 0xAB);
    EXPECT_EQ(object[4], 0xAB) << "a member the old class has is left alone";

    std::memset(object, 0xAB, sizeof(object));
    // With one record on both sides no member is new, so even "added", which has a default, stays
    // unwritten.
    zvVersionUtil::writeNewMemberDefaults(object, s_new, s_new);
    for (unsigned char b : object)
    {
        EXPECT_EQ(b, 0xAB);
    }
}

TEST(zvVersionUtil, UpdateClassDescriptionsLaysTheListOutForTheHost)
{
    // Offsets 0 and 1 with object size 5 are a packed layout with a 4-byte pointer. With 8-byte
    // pointers the update must move "p" to 8 and grow the object to 16.
    M members[] = {member("b", M::TYPE_BOOL, 0), member("p", M::TYPE_POINTER, 1)};
    zvClass k("zvVuOld", ZV_NULL, 5, ZV_NULL, 0, ZV_NULL, 0, members, 2, ZV_NULL, ZV_NULL, 0, 0);
    zvClass* list[] = {&k, ZV_NULL};

    zvTest::MessageCapture cap;
    zvVersionUtil::updateClassDescriptions(list, 0);
    EXPECT_TRUE(cap.hasId(0x67B28C08));
    EXPECT_TRUE(cap.contains("classVersion > 0"));
    EXPECT_EQ(members[1].getOffset(), int(sizeof(void*))) << "the update still runs";
    EXPECT_EQ(k.getObjectSize(), int(2 * sizeof(void*)));

    cap.clear();
    zvClass* empty[] = {ZV_NULL};
    zvVersionUtil::updateClassDescriptions(empty, 3);
    EXPECT_TRUE(cap.lines().empty());
}
