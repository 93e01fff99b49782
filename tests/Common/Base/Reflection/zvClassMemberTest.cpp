/*
 * Checks member descriptions: which types are simple, how type text is parsed and printed, and how
 * size and alignment follow from type, subtype, flags, array size and class. A second part checks
 * enum lookups by value and name and the splitting of a flags value into item names. Members are
 * built by a small helper with no registered class behind them. Failure paths are checked by the
 * reported message and by the value returned or left untouched.
 */
#include <Common/Base/Reflection/zvClass.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    typedef zvClassMember M;

    // The description is zero-filled first, so the offset stays 0 and a test that needs another
    // one must set it afterwards.
    zvClassMember member(const char* name, int type, int subtype, int flags = 0, int arraySize = 0,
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
        return m;
    }

    const zvClassEnum s_enum = {"Mode", ZV_NULL, 0, ZV_NULL, 0};
} // namespace

TEST(zvClassMember, SimpleTypesAndTableRows)
{
    // The loop runs past both ends of the type range, where the answer has to be false.
    for (int t = -3; t <= M::TYPE_MAX + 2; ++t)
    {
        const bool expected = (t >= 0 && t <= 19) || t == 28 || t == 29 || t == 30 || t == 32 || t == 33;
        EXPECT_EQ(M::isSimpleType(t), expected) << t;
    }
    EXPECT_STREQ(M::getTypeProperties(M::TYPE_CSTRING).m_name, "char*");
    EXPECT_STREQ(M::getTypeProperties(M::TYPE_MAX).m_name, "zvTypeMax");
    EXPECT_EQ(M::getTypeProperties(M::TYPE_MATRIX3).m_size, 48);
    // Pointer-holding types take this build's pointer width.
    EXPECT_EQ(M::getTypeProperties(M::TYPE_POINTER).m_size, int(sizeof(void*)));
    EXPECT_EQ(M::getTypeProperties(M::TYPE_ARRAY).m_size, int(sizeof(zvArray<int>)));
    EXPECT_EQ(M::getTypeProperties(M::TYPE_VARIANT).m_size, int(sizeof(zvVariant)));
    EXPECT_EQ(M::getTypeProperties(M::TYPE_ULONG).m_size, int(sizeof(zvUlong)));
}

TEST(zvClassMember, TypeOfText)
{
    // The third column depends on the text: the element type for array templates, but the element
    // count for a bracketed C array. The count follows C number prefixes, so 0x10 is 16 and 010 is
    // 8. The last row shows that a mere prefix of a type name does not match.
    const struct
    {
        const char* text;
        int type;
        int arrayType;
    } rows[] = {
        {"zvArray<zvReal>", M::TYPE_ARRAY, M::TYPE_REAL},
        {"zvSimpleArray<zvInt32>", M::TYPE_SIMPLEARRAY, M::TYPE_INT32},
        {"zvRelArray<zvUint16>", M::TYPE_RELARRAY, M::TYPE_UINT16},
        {"zvVector4[4]", M::TYPE_VECTOR4, 4},
        {"zvInt8[0x10]", M::TYPE_INT8, 16},
        {"zvInt8[010]", M::TYPE_INT8, 8},
        {"enum zvFoo", M::TYPE_ENUM, 0},
        {"flags zvFoo", M::TYPE_FLAGS, 0},
        {"char*", M::TYPE_CSTRING, 0},
        {"zvStringPtr", M::TYPE_STRINGPTR, 0},
        {"struct zvAabb*", M::TYPE_POINTER, 0},
        {"zvTransform", M::TYPE_TRANSFORM, 0},
        {"zvNotAType", M::TYPE_VOID, 0},
        {"zvRe", M::TYPE_VOID, 0},
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ(M::getTypeOf(r.text), r.type) << r.text;
        EXPECT_EQ(M::getArrayTypeOf(r.text), r.arrayType) << r.text;
    }
    zvTest::MessageCapture cap;
    // The count is still parsed when the closing bracket is absent, but the condition is reported.
    EXPECT_EQ(M::getArrayTypeOf("zvInt8[3"), 3);
    EXPECT_TRUE(cap.contains("q != ZV_NULL"));
}

TEST(zvClassMember, SizesAndAlignment)
{
    const zvClassMember inner[] = {member("a", M::TYPE_INT8, 0), member("v", M::TYPE_VECTOR4, 0)};
    zvClassMember innerMembers[2] = {inner[0], inner[1]};
    // The vector needs 16-byte alignment, so it starts at 16 and the struct takes 32 bytes.
    innerMembers[1].m_offset = 16;
    const zvClass innerClass("Inner", ZV_NULL, 32, ZV_NULL, 0, ZV_NULL, 0, innerMembers, 2, ZV_NULL, ZV_NULL, 0, 0);

    // Alignment is the larger of the type's own and the flag's: ALIGN_16 raises an int8 to 16,
    // while ALIGN_8 cannot lower a vector below 16. With two flags the larger one counts.
    EXPECT_EQ(member("i8", M::TYPE_INT8, 0, M::ALIGN_16).getAlignment(), 16);
    EXPECT_EQ(member("v", M::TYPE_VECTOR4, 0, M::ALIGN_8).getAlignment(), 16);
    EXPECT_EQ(member("i8", M::TYPE_INT8, 0, M::ALIGN_8 | M::ALIGN_32).getAlignment(), 32);
    // An enum aligns as its storage type, a uint16 here, and a struct as its most strictly aligned
    // member, the vector in innerClass.
    EXPECT_EQ(member("e", M::TYPE_ENUM, M::TYPE_UINT16, 0, 0, ZV_NULL, &s_enum).getAlignment(), 2);
    EXPECT_EQ(member("s", M::TYPE_STRUCT, 0, 0, 0, &innerClass).getAlignment(), 16);

    // Sizes multiply by the C array count: 3 reals are 12 bytes, 2 uint32 flags 8 and 2 structs of
    // 32 bytes 64. A count of 0 stands for one element, as in the pointer case.
    EXPECT_EQ(member("x", M::TYPE_REAL, 0, 0, 3).getSizeInBytes(), 12);
    EXPECT_EQ(member("e", M::TYPE_FLAGS, M::TYPE_UINT32, 0, 2, ZV_NULL, &s_enum).getSizeInBytes(), 8);
    EXPECT_EQ(member("s", M::TYPE_STRUCT, 0, 0, 2, &innerClass).getSizeInBytes(), 64);
    EXPECT_EQ(member("p", M::TYPE_POINTER, M::TYPE_STRUCT).getSizeInBytes(), int(sizeof(void*)));

    EXPECT_EQ(member("a", M::TYPE_ARRAY, M::TYPE_STRUCT, 0, 0, &innerClass).getArrayMemberSize(), 32);
    EXPECT_EQ(member("a", M::TYPE_SIMPLEARRAY, M::TYPE_REAL).getArrayMemberSize(), 4);
    EXPECT_EQ(member("a", M::TYPE_ARRAY, M::TYPE_REAL).getArrayType(), M::TYPE_REAL);

    zvTest::MessageCapture cap;
    // Failure is reported as -1, not 0, so callers must test for it before using the size in
    // arithmetic.
    EXPECT_EQ(member("z", M::TYPE_ZERO, 0).getSizeInBytes(), -1);
    EXPECT_TRUE(cap.hasId(0x11DB32D6));
    EXPECT_TRUE(cap.hasId(0x7741C584));
    cap.clear();
    EXPECT_EQ(member("a", M::TYPE_ARRAY, M::TYPE_ENUM).getArrayMemberSize(), -1);
    EXPECT_TRUE(cap.contains("Arrays of enums/flags are not supported yet..."));
    cap.clear();
    member("r", M::TYPE_REAL, 0).getArrayType();
    EXPECT_TRUE(cap.hasId(0x3DCF4BBD));
}

TEST(zvClassMember, TypeNames)
{
    const zvClass target("zvAabb", ZV_NULL, 32, ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, ZV_NULL, 0, 0);
    // Angle brackets are expected in escaped form, so the text can go into markup as it is. A
    // pointer element drops the word struct, a struct element keeps it, and an absent class or
    // enum prints as void or unknown according to the type.
    const struct
    {
        zvClassMember m;
        const char* text;
    } rows[] = {
        {member("p", M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, &target), "struct zvAabb*"},
        {member("p", M::TYPE_POINTER, M::TYPE_CHAR), "char*"},
        {member("p", M::TYPE_POINTER, M::TYPE_VOID), "void*"},
        {member("a", M::TYPE_ARRAY, M::TYPE_REAL), "zvArray&lt;zvReal&gt;"},
        {member("a", M::TYPE_SIMPLEARRAY, M::TYPE_POINTER, 0, 0, &target), "zvSimpleArray&lt;zvAabb*&gt;"},
        {member("a", M::TYPE_RELARRAY, M::TYPE_POINTER), "zvRelArray&lt;void*&gt;"},
        {member("a", M::TYPE_ARRAY, M::TYPE_STRUCT, 0, 0, &target), "zvArray&lt;struct zvAabb&gt;"},
        {member("e", M::TYPE_ENUM, M::TYPE_INT8, 0, 0, ZV_NULL, &s_enum), "enum Mode"},
        {member("e", M::TYPE_FLAGS, M::TYPE_INT8), "flags unknown"},
        {member("s", M::TYPE_STRUCT, 0, 0, 3, &target), "struct zvAabb[3]"},
        {member("s", M::TYPE_STRUCT, 0), "struct unknown"},
        {member("v", M::TYPE_VECTOR4, 0, 0, 4), "zvVector4[4]"},
        {member("h", M::TYPE_HOMOGENEOUSARRAY, 0), "zvHomogeneousArray"},
    };
    for (const auto& r : rows)
    {
        char buf[64];
        // The result is the text length without the terminator.
        EXPECT_EQ(r.m.getTypeName(buf, sizeof(buf)), int(std::strlen(r.text)));
        EXPECT_STREQ(buf, r.text);
    }

    // Bounded copy: no terminator when the text fills the buffer.
    char small[4];
    std::memset(small, 'x', sizeof(small));
    // The return value is the full length, 9 for zvVector4, even though only 4 characters fit. A
    // caller can compare it with the buffer size to notice truncation, and must not treat a full
    // buffer as a terminated string.
    EXPECT_EQ(member("v", M::TYPE_VECTOR4, 0).getTypeName(small, 4), 9);
    EXPECT_EQ(std::memcmp(small, "zvVe", 4), 0);

    zvTest::MessageCapture cap;
    char buf[32] = "junk";
    EXPECT_EQ(member("f", M::TYPE_FUNCTIONPOINTER, 0).getTypeName(buf, sizeof(buf)), 0);
    // The old content must be cleared on failure, or the caller would print "junk" as a type name.
    EXPECT_STREQ(buf, "");
    EXPECT_TRUE(cap.contains("Unsupported type."));
    cap.clear();
    member("bad", M::TYPE_ARRAY, M::TYPE_INPLACEARRAY).getTypeName(buf, sizeof(buf));
    EXPECT_TRUE(cap.contains("Array of unsupported types: bad"));
}

TEST(zvClassEnum, LookupsAndFlagDecomposition)
{
    const zvClassEnum::Item items[] = {{0, "NONE"}, {1, "A"}, {2, "B"}, {3, "AB"}, {8, "D"}};
    const zvClassEnum e = {"Bits", items, 5, ZV_NULL, 0};

    const char* name = "untouched";
    EXPECT_TRUE(e.getNameOfValue(2, &name).isSuccess());
    EXPECT_STREQ(name, "B");
    // No single item equals 5, and lookup by value does not combine flags. The output keeps "B"
    // from the previous call.
    EXPECT_TRUE(e.getNameOfValue(5, &name).isFailure());
    EXPECT_STREQ(name, "B");
    int value = -7;
    // Names match without regard to case but as a whole: "ab" finds AB with value 3, not A or B.
    EXPECT_TRUE(e.getValueOfName("ab", &value).isSuccess());
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(e.getValueOfName("C", &value).isFailure());
    EXPECT_EQ(value, 3);

    zvArray<const char*> names;
    int left = -1;
    // Zero decomposes into an empty list. The item NONE with value 0 is not added, since it covers
    // no bit.
    EXPECT_TRUE(e.decomposeFlags(0, names, left).isSuccess());
    EXPECT_EQ(names.getSize(), 0);
    EXPECT_EQ(left, 0);

    // 11 is 8 + 3. D takes the 8 and AB the 3 in one step, so A and B are not listed separately.
    // This depends on the combined item being tried before the single ones.
    EXPECT_TRUE(e.decomposeFlags(11, names, left).isSuccess());
    ASSERT_EQ(names.getSize(), 2);
    EXPECT_STREQ(names[0], "D");
    EXPECT_STREQ(names[1], "AB");

    zvTest::MessageCapture cap;
    // Bit 4 is covered by no item: D (8) and AB (3) are taken, 4 stays over.
    EXPECT_TRUE(e.decomposeFlags(8 | 4 | 3, names, left).isFailure());
    EXPECT_EQ(left, 4);
    EXPECT_EQ(cap.countId(0x0E7254D4), 0) << "no item shares bit 4";
    const zvClassEnum::Item items2[] = {{1, "A"}, {6, "BC"}};
    const zvClassEnum e2 = {"Bits2", items2, 2, ZV_NULL, 0};
    // A takes bit 1 of the value 3. BC needs 2 and 4 together, so it cannot be used and 2 is left
    // over. Since BC does share that bit, the extra message appears, unlike in the case above.
    EXPECT_TRUE(e2.decomposeFlags(1 | 2, names, left).isFailure());
    EXPECT_EQ(left, 2);
    EXPECT_EQ(cap.countId(0x0E7254D4), 1);
}
