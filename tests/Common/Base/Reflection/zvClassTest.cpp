/*
 * Checks class descriptions: the CRC signature, member and enum lookup through the parent chain,
 * validation of member offsets, and default values. The signature tests rebuild the expected byte
 * stream by hand and compare checksums, so the order and width of each field written below are
 * part of the format. The default tests use blocks that begin with a table of byte offsets,
 * followed by the values these point to. Lookup covers two index spaces, one for the whole chain
 * and one for the class's own members.
 */
#include <Common/Base/Reflection/Util/zvCrc32StreamWriter.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Types/zvTypedUnion.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    typedef zvClassMember M;

    /// Little-endian byte stream built by hand, to compare with the class's own.
    struct Bytes
    {
        std::vector<zvUint8> b;
        void i32(zvInt32 v) { put(&v, 4); }
        void u16(zvUint16 v) { put(&v, 2); }
        // Text goes in without a terminator or a length, so the caller must not expect a field
        // boundary in the stream.
        void str(const char* s) { put(s, int(std::strlen(s))); }
        // Bytes are copied as they lie in memory, so the stream is little-endian only on a
        // little-endian host.
        void put(const void* p, int n)
        {
            const zvUint8* q = static_cast<const zvUint8*>(p);
            b.insert(b.end(), q, q + n);
        }
        zvUint32 crc() const { return zvCrc32::compute(b.data(), int(b.size())); }
    };

    // Fields not passed in stay zero from the initialiser. The offset comes fourth here, before
    // flags and array size, which is easy to mix up in the long calls below.
    zvClassMember member(const char* name, int type, int subtype, int offset, int flags = 0, int arraySize = 0,
                         const zvClass* klass = ZV_NULL, const zvClassEnum* e = ZV_NULL)
    {
        zvClassMember m = {};
        m.m_name = name;
        m.m_class = klass;
        m.m_enum = e;
        m.m_type = zvUint8(type);
        m.m_subtype = zvUint8(subtype);
        m.m_cArraySize = zvInt16(arraySize);
        m.m_flags = zvUint16(flags);
        m.m_offset = zvUint16(offset);
        return m;
    }

    // The object size is fixed at 64, and every class built here passes 0 for the last two
    // constructor arguments. Only the pointers are handed over, so the member arrays, enums and
    // default blocks of the callers have to outlive the class.
    zvClass makeClass(const char* name, const zvClass* parent, const zvClassMember* members, int n, int interfaces = 0,
                      const void* defaults = ZV_NULL, const zvClassEnum* enums = ZV_NULL, int numEnums = 0)
    {
        return zvClass(name, parent, 64, ZV_NULL, interfaces, enums, numEnums, members, n, defaults, ZV_NULL, 0, 0);
    }

    const zvClassEnum::Item s_items[] = {{1, "ONE"}, {2, "TWO"}, {4, "FOUR"}};
    const zvClassEnum s_enum = {"Flags", s_items, 3, ZV_NULL, 0};
} // namespace

TEST(zvCrc32StreamWriter, StandardCheckValueAndTable)
{
    // This is the published check value of the common CRC-32 for the digits 1 to 9.
    EXPECT_EQ(zvCrc32::compute("123456789", 9), 0xCBF43926u);
    // Continuing from a previous result gives the CRC of the whole text.
    EXPECT_EQ(zvCrc32::compute("6789", 4, zvCrc32::compute("12345", 5)), 0xCBF43926u);
    EXPECT_EQ(zvCrc32::computeTableEntry(1), 0x77073096u);
    EXPECT_EQ(zvCrc32::computeTableEntry(255), 0x2D02EF8Du);
}

TEST(zvClass, MemberlessSignatureIsCrcOfTwelveBytes)
{
    // Two leading words and the closing member count give the twelve bytes, which are zero here.
    // With no parent, the local and the full signature cover the same stream.
    const zvClass empty = makeClass("Empty", ZV_NULL, ZV_NULL, 0);
    EXPECT_EQ(empty.getSignature(), 0x7BD5C66Fu);
    EXPECT_EQ(empty.getSignature(zvClass::SIGNATURE_LOCAL), empty.getSignature());
    // Class names are not signed, so the interface count of 1 is what makes this signature differ
    // from the one above.
    const zvClass root = makeClass("Root", ZV_NULL, ZV_NULL, 0, 1);
    EXPECT_EQ(root.getSignature(), 0xE0708A00u);
}

TEST(zvClass, SignatureStreamOfMembers)
{
    // Enum members drop their subtype and carry 8 x storage size in the flags;
    // SERIALIZE_IGNORED members are written as TYPE_ZERO with the old type as subtype.
    const zvClassMember members[] = {
        member("e8", M::TYPE_ENUM, M::TYPE_UINT8, 0, 0, 0, ZV_NULL, &s_enum),
        member("r", M::TYPE_REAL, M::TYPE_VOID, 4, M::SERIALIZE_IGNORED),
        member("a", M::TYPE_ARRAY, M::TYPE_INT32, 8, M::SERIALIZE_IGNORED),
        member("v", M::TYPE_VECTOR4, M::TYPE_VOID, 32, M::ALIGN_16, 4),
    };
    const zvClass k = makeClass("K", ZV_NULL, members, 4);

    // An enum is signed as its name, then name and value of each item in order, then the item
    // count. Renaming, reordering or renumbering an item therefore changes every class signature
    // that includes it.
    Bytes enumBytes;
    enumBytes.str("Flags");
    for (const auto& it : s_items)
    {
        enumBytes.str(it.m_name);
        enumBytes.i32(it.m_value);
    }
    enumBytes.i32(3);
    EXPECT_EQ(s_enum.getSignature(), enumBytes.crc());

    Bytes s;
    s.i32(0);
    s.i32(0);
    // The enum's stream goes in ahead of the name of the member that uses it.
    s.put(enumBytes.b.data(), int(enumBytes.b.size()));
    s.str("e8");
    // After its name, a member has four 16-bit words: type, subtype, C array size and flags. The
    // enum's subtype is written as 0, and its uint8 storage shows up as 8 * 1 = 8 in the flags.
    s.u16(M::TYPE_ENUM);
    s.u16(0);
    s.u16(0);
    s.u16(8);
    s.str("r");
    // The real's own type moves to the second word. The flags word is 0, so SERIALIZE_IGNORED
    // itself does not enter the signature.
    s.u16(19);
    s.u16(11);
    s.u16(0);
    s.u16(0);
    s.str("a");
    // An ignored array takes five words where the ignored real takes four.
    s.u16(19);
    s.u16(22);
    s.u16(7);
    s.u16(0);
    s.u16(0);
    s.str("v");
    s.u16(M::TYPE_VECTOR4);
    s.u16(0);
    s.u16(4);
    s.u16(M::ALIGN_16);
    // The class's own member count closes the stream, after the members and not before them.
    s.i32(4);
    EXPECT_EQ(k.getSignature(), s.crc());
}

TEST(zvClass, SignatureIgnoresOffsetsAndSeesEverythingElse)
{
    const zvClassMember base[] = {member("x", M::TYPE_INT32, 0, 0), member("y", M::TYPE_REAL, 0, 4)};
    const zvClass k = makeClass("A", ZV_NULL, base, 2);
    const zvUint32 sig = k.getSignature();

    // Only the offsets change, as they would between platforms with different layouts, and the
    // signature has to stay equal.
    const zvClassMember moved[] = {member("x", M::TYPE_INT32, 0, 8), member("y", M::TYPE_REAL, 0, 16)};
    EXPECT_EQ(makeClass("B", ZV_NULL, moved, 2).getSignature(), sig) << "offsets and class names are not signed";

    // One signed property differs per row: name, type, subtype, array size and flags. In the
    // fourth row the offset of y moves as well, but that has no effect.
    const zvClassMember variants[][2] = {
        {member("x", M::TYPE_INT32, 0, 0), member("z", M::TYPE_REAL, 0, 4)},
        {member("x", M::TYPE_UINT32, 0, 0), member("y", M::TYPE_REAL, 0, 4)},
        {member("x", M::TYPE_INT32, M::TYPE_INT8, 0), member("y", M::TYPE_REAL, 0, 4)},
        {member("x", M::TYPE_INT32, 0, 0, 0, 2), member("y", M::TYPE_REAL, 0, 8)},
        {member("x", M::TYPE_INT32, 0, 0, M::NOT_OWNED), member("y", M::TYPE_REAL, 0, 4)},
    };
    for (const auto& v : variants)
    {
        EXPECT_NE(makeClass("A", ZV_NULL, v, 2).getSignature(), sig);
    }

    // Enums stored in 8 and 32 bits differ only by the flags value.
    const zvClassMember e8[] = {member("e", M::TYPE_ENUM, M::TYPE_INT8, 0, 0, 0, ZV_NULL, &s_enum)};
    const zvClassMember e32[] = {member("e", M::TYPE_ENUM, M::TYPE_INT32, 0, 0, 0, ZV_NULL, &s_enum)};
    // The storage size is combined with the flags by exclusive or. For 32-bit storage, 32 ^ (8 ^
    // 32) = 8, the same word that 8-bit storage gives with no flags, so the signatures collide by
    // construction.
    const zvClassMember e32as8[] = {member("e", M::TYPE_ENUM, M::TYPE_INT32, 0, 8 ^ 32, 0, ZV_NULL, &s_enum)};
    EXPECT_NE(makeClass("E", ZV_NULL, e8, 1).getSignature(), makeClass("E", ZV_NULL, e32, 1).getSignature());
    EXPECT_EQ(makeClass("E", ZV_NULL, e8, 1).getSignature(), makeClass("E", ZV_NULL, e32as8, 1).getSignature());
}

TEST(zvClass, SignatureChainsParentsAndStructMembers)
{
    const zvClassMember pm[] = {member("p", M::TYPE_INT32, 0, 0)};
    const zvClass parent = makeClass("P", ZV_NULL, pm, 1);
    const zvClassMember cm[] = {member("s", M::TYPE_STRUCT, 0, 16, 0, 0, &parent),
                                member("ptr", M::TYPE_POINTER, M::TYPE_STRUCT, 24, 0, 0, &parent)};
    const zvClass child = makeClass("C", &parent, cm, 2);

    // The full signature is one continuous CRC: first the class's own stream, then its parent's.
    // Reversing the two calls would give another value.
    zvCrc32StreamWriter whole;
    child.writeSignature(&whole);
    parent.writeSignature(&whole);
    EXPECT_EQ(child.getSignature(), whole.getCrc());
    zvCrc32StreamWriter local;
    child.writeSignature(&local);
    EXPECT_EQ(child.getSignature(zvClass::SIGNATURE_LOCAL), local.getCrc());

    // The struct member nests the full stream of its class; the pointer member does not.
    Bytes s;
    s.i32(0);
    s.i32(0);
    // The nested class begins here with its own two leading words, before the name of the member
    // s. It ends with its count of 1.
    s.i32(0);
    s.i32(0);
    s.str("p");
    s.u16(M::TYPE_INT32);
    s.u16(0);
    s.u16(0);
    s.u16(0);
    s.i32(1);
    s.str("s");
    s.u16(M::TYPE_STRUCT);
    s.u16(0);
    s.u16(0);
    s.u16(0);
    s.str("ptr");
    s.u16(M::TYPE_POINTER);
    s.u16(M::TYPE_STRUCT);
    s.u16(0);
    s.u16(0);
    // The count covers the two declared members only, not the inherited one.
    s.i32(2);
    EXPECT_EQ(local.getCrc(), s.crc());
}

TEST(zvClass, MemberAndEnumIndexSpaces)
{
    // Chain indices start at the root: a and b are 0 and 1, c and B are 2 and 3. Declared indices
    // restart at 0 in each class, so c is 2 in one space and 0 in the other. An index from one
    // space must not be passed to a method of the other.
    const zvClassMember rm[] = {member("a", M::TYPE_INT32, 0, 8), member("b", M::TYPE_INT32, 0, 12)};
    const zvClassMember dm[] = {member("c", M::TYPE_INT32, 0, 16), member("B", M::TYPE_INT32, 0, 20)};
    const zvClass root = makeClass("Root", ZV_NULL, rm, 2, 1, ZV_NULL, &s_enum, 1);
    const zvClass derived = makeClass("Derived", &root, dm, 2);

    EXPECT_EQ(derived.getNumMembers(), 4);
    EXPECT_STREQ(derived.getMember(0).getName(), "a");
    EXPECT_STREQ(derived.getMember(3).getName(), "B");
    EXPECT_EQ(derived.getMemberIndexByName("c"), 2);
    EXPECT_EQ(derived.getDeclaredMemberIndexByName("c"), 0);
    EXPECT_EQ(derived.getMemberIndexByName("b"), 1);
    EXPECT_EQ(derived.getMemberByName("missing"), nullptr);
    // The exact name is at index 3, yet the inherited b at index 1 wins because case is ignored.
    EXPECT_EQ(derived.getMemberIndexByNameNoCase("B"), 1) << "first case-insensitive match in index order";
    EXPECT_EQ(derived.getNumEnums(), 1);
    EXPECT_EQ(&derived.getEnum(0), &s_enum);
    EXPECT_EQ(derived.getEnumByName("Flags"), &s_enum);
    // The enum belongs to Root, so the declared lookup on Derived does not find it, while the
    // chain lookup above does.
    EXPECT_EQ(derived.getDeclaredEnumByName("Flags"), nullptr);

    EXPECT_TRUE(derived.hasVtable());
    EXPECT_EQ(derived.getNumInterfaces(), 1);
    // The depth counts the class itself, so a class with one parent has depth 2.
    EXPECT_EQ(derived.getInheritanceDepth(), 2);
    // The question is whether this class is a base of the argument, not the reverse.
    EXPECT_TRUE(root.isSuperClass(derived));
    EXPECT_FALSE(derived.isSuperClass(root));
    EXPECT_FALSE(derived.equals(ZV_NULL));
    // Equality goes by name: this class has no members, unlike root, and still compares equal.
    const zvClass sameName = makeClass("Root", ZV_NULL, ZV_NULL, 0);
    EXPECT_TRUE(sameName.equals(&root));

    zvTest::MessageCapture cap;
    derived.getMember(4);
    EXPECT_TRUE(cap.hasId(0x275D8B19));
    const zvClass badRoot = makeClass("BadRoot", ZV_NULL, ZV_NULL, 0, 0);
    // The interface is added only in the derived class. The table has to start at the root, so the
    // answer is false and a message is given.
    const zvClass vDerived = makeClass("VDerived", &badRoot, ZV_NULL, 0, 1);
    cap.clear();
    EXPECT_FALSE(vDerived.hasVtable());
    EXPECT_TRUE(cap.contains("Vtable is not in base class."));
}

TEST(zvClass, BadMemberOrderIsReportedWithText)
{
    const zvClassMember bad[] = {member("first", M::TYPE_INT32, 0, 8), member("second", M::TYPE_INT32, 0, 4)};
    const zvClassMember zeros[] = {member("z0", M::TYPE_ZERO, 0, 0), member("z1", M::TYPE_ZERO, 0, 0)};
    // The order check runs while a class is being constructed, so the capture has to exist before
    // the first makeClass call.
    zvTest::MessageCapture cap;
    // Equal offsets are accepted for these zero-type members; nothing is reported.
    makeClass("Zeros", ZV_NULL, zeros, 2);
    EXPECT_TRUE(cap.lines().empty());
    // The second member's offset of 4 lies before the first one's 8. The message has to name both
    // the class and the member that steps back.
    makeClass("Broken", ZV_NULL, bad, 2);
    EXPECT_EQ(cap.countId(0x1B2D0C4A), 1);
    EXPECT_TRUE(cap.contains("Broken")) << cap.text();
    EXPECT_TRUE(cap.contains("second"));
}

TEST(zvClass, Defaults)
{
    struct Block
    {
        zvInt32 offsets[4];
        zvReal realDefault;
        zvUint8 enumDefault;
    };
    // The table has one entry per member, holding a byte offset into this block. Four int32 take
    // 16 bytes, so 16 reaches realDefault and 20 reaches enumDefault. The entry -1 means no
    // default, and -2 means a default of zero that needs no storage in the block.
    Block block = {{16, -1, -2, 20}, 2.5f, 2};
    const zvClassMember ms[] = {member("r", M::TYPE_REAL, 0, 0), member("n", M::TYPE_INT32, 0, 4),
                                member("z", M::TYPE_VECTOR4, 0, 16),
                                member("e", M::TYPE_FLAGS, M::TYPE_UINT8, 32, 0, 0, ZV_NULL, &s_enum)};
    const zvClass k = makeClass("D", ZV_NULL, ms, 4, 0, &block);

    EXPECT_TRUE(k.hasDefault(0));
    EXPECT_FALSE(k.hasDefault(1));
    // A zero default points to a shared zero area, so the block does not have to contain a vector
    // of zeros.
    EXPECT_EQ(k.getDefaultAddress(2), zvClass::getZeroDefault());
    EXPECT_EQ(*static_cast<const zvReal*>(k.getDeclaredDefault(0)), 2.5f);

    zvCrc32StreamWriter w;
    EXPECT_TRUE(k.getDefault(0, &w).isSuccess());
    // The writer receives the raw bytes of the value and nothing else: 4 for a real.
    EXPECT_EQ(w.getCrc(), zvCrc32::compute(&block.realDefault, 4));
    // The entry is -1, so the call fails although the index itself is valid.
    EXPECT_TRUE(k.getDefault(1, &w).isFailure());

    zvTypedUnion u;
    EXPECT_TRUE(k.getDefault(0, u).isSuccess());
    EXPECT_EQ(u.getType(), M::TYPE_REAL);
    EXPECT_EQ(std::memcmp(&u.getStorage(), &block.realDefault, 4), 0);
    EXPECT_TRUE(k.getDeclaredDefault(3, u).isSuccess());
    // A flags member with uint8 storage arrives as an enum value, carrying the number and its enum
    // description together, so the storage width no longer matters to the reader.
    EXPECT_EQ(u.getType(), M::TYPE_ENUM);
    EXPECT_EQ(u.getEnumVariant().m_value, 2);
    EXPECT_EQ(u.getEnumVariant().m_enum, &s_enum);
    // A zero default still takes its type from the member, a vector here.
    EXPECT_TRUE(k.getDefault(2, u).isSuccess());
    EXPECT_EQ(u.getType(), M::TYPE_VECTOR4);

    // Without a block there is no table to read, so the same members have no defaults.
    const zvClass none = makeClass("N", ZV_NULL, ms, 4);
    EXPECT_FALSE(none.hasDefault(0));
    EXPECT_TRUE(none.getDefault(0, u).isFailure());
}

TEST(zvClass, MemberIndexOutsideTheChainHasNoOwner)
{
    // Each default block is followed by words that would read as a default
    // offset if an index ran past the class's own table.
    struct Block
    {
        // Two offsets and eight further words take 10 * 4 = 40 bytes, so 40 is the offset of
        // value. A read past the table would find 40 and look like a valid default, which is how
        // the test would notice it.
        zvInt32 offsets[2];
        zvInt32 past[8];
        zvReal value;
    };
    const Block rootBlock = {{40, 40}, {40, 40, 40, 40, 40, 40, 40, 40}, 1.0f};
    const Block midBlock = {{40, 40}, {40, 40, 40, 40, 40, 40, 40, 40}, 2.0f};
    const Block leafBlock = {{40, 40}, {40, 40, 40, 40, 40, 40, 40, 40}, 3.0f};
    const zvClassMember rm[] = {member("r0", M::TYPE_REAL, 0, 8), member("r1", M::TYPE_REAL, 0, 12)};
    const zvClassMember mm[] = {member("m0", M::TYPE_REAL, 0, 16)};
    const zvClassMember lm[] = {member("l0", M::TYPE_REAL, 0, 20), member("l1", M::TYPE_REAL, 0, 24)};
    // The chain holds 2, 3 and 5 members from root to leaf, so the boundary differs for each
    // class.
    const zvClass root = makeClass("Root", ZV_NULL, rm, 2, 0, &rootBlock);
    const zvClass mid = makeClass("Mid", &root, mm, 1, 0, &midBlock);
    const zvClass leaf = makeClass("Leaf", &mid, lm, 2, 0, &leafBlock);

    for (const zvClass* k : {&root, &mid, &leaf})
    {
        const int n = k->getNumMembers();
        // One index below the range, the first one past it and one further out. For leaf these are
        // -1, 5 and 10.
        for (int i : {-1, n, n + 5})
        {
            SCOPED_TRACE(testing::Message() << k->getName() << " index " << i);
            zvTest::MessageCapture cap;
            EXPECT_FALSE(k->hasDefault(i));
            EXPECT_EQ(k->getDefaultAddress(i), nullptr);
            zvCrc32StreamWriter w;
            EXPECT_TRUE(k->getDefault(i, &w).isFailure());
            zvTypedUnion u;
            EXPECT_TRUE(k->getDefault(i, u).isFailure());
            const zvClassMember& m = k->getMember(i);
            // getMember returns a reference, so a bad index has to yield some member: one with a
            // null name and type void.
            EXPECT_EQ(m.getName(), nullptr);
            EXPECT_EQ(m.m_type, M::TYPE_VOID);
            // Five calls were made with the bad index (hasDefault, getDefaultAddress, both forms
            // of getDefault, and getMember), and each must report exactly once. A nested check
            // that reported again would raise the count.
            EXPECT_EQ(cap.countId(0x275D8B19), 5) << cap.text();
            EXPECT_EQ(cap.countId(0x1036239F), 0) << cap.text();
        }
        // The last valid index still reaches this class's own last member.
        EXPECT_TRUE(k->hasDefault(n - 1));
    }
}

TEST(zvTypedUnion, SetSimpleRejectsTypesWithoutSize)
{
    zvTypedUnion u;
    const zvReal m[16] = {1, 2, 3};
    EXPECT_TRUE(u.setSimple(m, M::TYPE_TRANSFORM).isSuccess());
    zvTest::MessageCapture cap;
    EXPECT_TRUE(u.setSimple(m, M::TYPE_STRUCT).isFailure());
    EXPECT_TRUE(cap.hasId(0x773E3DAA));
    // The rejected call must not disturb the union: the type from the earlier successful call is
    // still there.
    EXPECT_EQ(u.getType(), M::TYPE_TRANSFORM);
}
