/*
 * Checks the helpers that read, write, convert and resize reflected data through a type code and a
 * raw address. Most tests put a value in through one helper and read it back directly or through
 * its counterpart, so both directions must agree on the storage format. For unsupported input they
 * check the reported message together with the fallback result or the unchanged destination.
 * Message captures are cleared where a later check must not match an earlier report.
 */
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/Util/zvVariantDataUtil.h>
#include <Common/Base/Reflection/zvClass.h>

#include "../zvReflectionTestClasses.h"

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace zvReflTest;
namespace U = zvVariantDataUtil;
typedef zvClassMember M;

TEST(zvVariantDataUtil, IntegerConversions)
{
    zvInt8 i8 = -1;
    zvUint32 u32 = 0;
    // The signedness of the source decides how it widens: int8 -1 is sign-extended first and so
    // fills the 32 bits, while the uint8 255 below stays 255.
    U::convertTypes(M::TYPE_INT8, &i8, M::TYPE_UINT32, &u32, 1);
    EXPECT_EQ(u32, 0xFFFFFFFFu);

    zvUint8 u8 = 255;
    zvInt32 i32 = 0;
    U::convertTypes(M::TYPE_UINT8, &u8, M::TYPE_INT32, &i32, 1);
    EXPECT_EQ(i32, 255);

    zvInt32 m1 = -1;
    zvUint64 u64 = 0;
    U::convertTypes(M::TYPE_INT32, &m1, M::TYPE_UINT64, &u64, 1);
    EXPECT_EQ(u64, ~zvUint64(0));

    zvUint32 ones = 0xFFFFFFFFu;
    zvInt64 i64 = 0;
    // An unsigned source is zero-extended even into a signed target, so the result is 4294967295
    // and not -1.
    U::convertTypes(M::TYPE_UINT32, &ones, M::TYPE_INT64, &i64, 1);
    EXPECT_EQ(i64, zvInt64(0x00000000FFFFFFFFll));

    // Only bit 40 is set. Cutting the value to 32 bits before testing it would give 0, so the
    // whole source must be compared with zero.
    const zvInt64 high = zvInt64(1) << 40;
    zvUint8 b = 0;
    U::convertTypes(M::TYPE_INT64, &high, M::TYPE_BOOL, &b, 1);
    EXPECT_EQ(b, 1);

    // Bool input is normalised while it is read: a stored 5 becomes 1, not 5.
    const zvUint8 bools[3] = {0, 1, 5};
    zvUint64 wide[3] = {9, 9, 9};
    U::convertTypes(M::TYPE_BOOL, bools, M::TYPE_UINT64, wide, 3);
    EXPECT_EQ(wide[0], 0u);
    EXPECT_EQ(wide[1], 1u);
    EXPECT_EQ(wide[2], 1u);

    // More than one 64-element chunk of 16-bit values.
    zvInt16 shorts[100];
    zvInt64 longs[100];
    for (int i = 0; i < 100; ++i)
    {
        shorts[i] = zvInt16(-i);
    }
    U::convertTypes(M::TYPE_INT16, shorts, M::TYPE_INT64, longs, 100);
    EXPECT_EQ(longs[0], 0);
    // Index 99 lies in the second chunk (64 to 99), so this fails if the source or destination
    // pointer is not advanced between chunks.
    EXPECT_EQ(longs[99], -99);
}

TEST(zvVariantDataUtil, RealsHalvesAndUnhandled)
{
    const zvReal f[2] = {1.2345678f, -3.75f};
    zvUint16 h[2];
    zvReal back[2];
    U::convertTypes(M::TYPE_REAL, f, M::TYPE_HALF, h, 2);
    U::convertTypes(M::TYPE_HALF, h, M::TYPE_REAL, back, 2);
    for (int i = 0; i < 2; ++i)
    {
        zvUint32 a, c;
        std::memcpy(&a, &f[i], 4);
        std::memcpy(&c, &back[i], 4);
        // A half keeps the upper 16 bits of the float, so a round trip clears the lower 16 without
        // rounding. -3.75f is 0xC0700000 and comes back exact; 1.2345678f loses its low bits.
        EXPECT_EQ(c, a & 0xFFFF0000u);
    }

    zvInt32 dst = 42;
    zvTest::MessageCapture cap;
    U::convertTypes(M::TYPE_REAL, f, M::TYPE_INT32, &dst, 1);
    EXPECT_TRUE(cap.contains("Unhandled type conversion"));
    // An unhandled pair of types must leave the destination as it was.
    EXPECT_EQ(dst, 42);
    cap.clear();
    U::convertTypes(M::TYPE_INT32, &dst, M::TYPE_ULONG, &dst, 1);
    EXPECT_TRUE(cap.hasId(0x3242343A));
}

TEST(zvVariantDataUtil, ScalarAccess)
{
    zvUint8 bytes[8] = {0xFF, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(U::getIntOfBasicType(M::TYPE_INT8, bytes), -1);
    EXPECT_EQ(U::getIntOfBasicType(M::TYPE_UINT8, bytes), 255);
    // For an enum the second type gives the storage width. The bytes FF 00 read as a little-endian
    // uint16 make 255.
    EXPECT_EQ(U::getInt(M::TYPE_ENUM, M::TYPE_UINT16, bytes), 255);
    U::setInt(M::TYPE_FLAGS, M::TYPE_INT16, bytes, -2);
    EXPECT_EQ(U::getIntOfBasicType(M::TYPE_INT16, bytes), -2);
    // Any non-zero value is stored as 1 in a bool, and one byte is checked here.
    U::setIntOfBasicType(M::TYPE_BOOL, bytes, 77);
    EXPECT_EQ(bytes[0], 1);

    zvReal r = 0.0f;
    U::setReal(M::TYPE_REAL, &r, 2.5f);
    EXPECT_EQ(U::getReal(M::TYPE_REAL, &r), 2.5f);
    zvInt16 half = 0;
    U::setReal(M::TYPE_HALF, &half, 2.5f);
    EXPECT_EQ(U::getReal(M::TYPE_HALF, &half), 2.5f);

    zvTest::MessageCapture cap;
    // An unsupported type yields zero as well as a message, so a caller can't tell the failure
    // from a stored zero by the result alone.
    EXPECT_EQ(U::getReal(M::TYPE_INT32, &r), 0.0f);
    EXPECT_TRUE(cap.contains("Unsupported float type."));
    EXPECT_EQ(U::getIntOfBasicType(M::TYPE_REAL, &r), 0);
    EXPECT_TRUE(cap.hasId(0x35D68B15));

    zvStringPtr sp;
    U::setString(M::TYPE_STRINGPTR, &sp, "hello");
    EXPECT_STREQ(U::getString(M::TYPE_STRINGPTR, &sp), "hello");
    const char* cs = ZV_NULL;
    U::setString(M::TYPE_CSTRING, &cs, "lit");
    EXPECT_STREQ(U::getString(M::TYPE_CSTRING, &cs), "lit");

    // A count of 0 means a plain member, not an empty array, so one transform still has 12 reals.
    // Three vectors of 4 also give 12.
    EXPECT_EQ(U::getNumReals(M::TYPE_QSTRANSFORM, 0), 12);
    EXPECT_EQ(U::getNumReals(M::TYPE_VECTOR4, 3), 12);
    // The count of 4 does not multiply the array header's size. The enum below is multiplied: 3
    // elements of 2 bytes make 6.
    EXPECT_EQ(U::calcMemberSize(M::TYPE_ARRAY, M::TYPE_INT32, ZV_NULL, 4), int(sizeof(zvArray<int>)));
    EXPECT_EQ(U::calcMemberSize(M::TYPE_ENUM, M::TYPE_UINT16, ZV_NULL, 3), 6);
    EXPECT_EQ(U::calcMemberSize(M::TYPE_STRUCT, M::TYPE_VOID, &pointClass(), 2), int(2 * sizeof(Point)));
}

TEST(zvVariantDataUtil, StringPointerArrays)
{
    zvTypeInfoRegistry reg;
    zvArray<zvStringPtr> arr;
    // The header is a view of the same storage, so each resize through it shows up in arr at once.
    U::ArrayHeader& h = reinterpret_cast<U::ArrayHeader&>(arr);
    U::setArraySize(reg, h, M::TYPE_STRINGPTR, ZV_NULL, 3);
    ASSERT_EQ(arr.getSize(), 3);
    EXPECT_EQ(arr[2].cString(), nullptr);
    arr[0] = "a";
    arr[2] = "c";
    const void* data = arr.begin();
    // Asking for the current size must not reallocate: the data pointer stays the same.
    U::setArraySize(reg, h, M::TYPE_STRINGPTR, ZV_NULL, 3);
    EXPECT_EQ(arr.begin(), data);
    // Shrinking drops element 2, so its string "c" has to be released here, while element 0 keeps
    // its text.
    U::setArraySize(reg, h, M::TYPE_STRINGPTR, ZV_NULL, 1);
    EXPECT_EQ(arr.getSize(), 1);
    EXPECT_STREQ(arr[0].cString(), "a");
    U::clearArray(reg, h, M::TYPE_STRINGPTR, ZV_NULL);
    EXPECT_EQ(arr.getSize(), 0);
    // The memory system in checking mode reports any string left unreleased.
}

TEST(zvVariantDataUtil, ObjectVariants)
{
    zvVtableClassRegistry vreg;
    zvDefaultClassNameRegistry names;
    // Only Circle's table is registered. The Shape further down therefore has no entry and takes
    // the failure path.
    vreg.registerVtable(vtableOf<Circle>(), &circleClass());
    names.registerClass(&circleClass());

    Circle c;
    // For a pointer member the helper receives the address of the slot and follows it. For a
    // struct member, as with Point below, it receives the address of the object itself.
    void* slot = &c;
    zvVariant v = U::getObjectVariant(M::TYPE_POINTER, &shapeClass(), &vreg, &names, &slot);
    EXPECT_EQ(v.m_object, &c);
    // The declared class is Shape, but the table found in the object selects Circle.
    EXPECT_EQ(v.m_class, &circleClass());

    void* nullSlot = ZV_NULL;
    v = U::getObjectVariant(M::TYPE_POINTER, &shapeClass(), &vreg, &names, &nullSlot);
    EXPECT_EQ(v.m_object, nullptr);
    // A null pointer gives an empty variant, with no class either, even though the declared class
    // is known.
    EXPECT_EQ(v.m_class, nullptr);

    Point p;
    v = U::getObjectVariant(M::TYPE_STRUCT, &pointClass(), &vreg, &names, &p);
    EXPECT_EQ(v.m_object, &p);
    EXPECT_EQ(v.m_class, &pointClass());

    Shape s;
    void* shapeSlot = &s;
    zvTest::MessageCapture cap;
    v = U::getObjectVariant(M::TYPE_POINTER, &shapeClass(), &vreg, &names, &shapeSlot);
    EXPECT_EQ(v.m_object, nullptr);
    EXPECT_TRUE(cap.contains("Could not find the most derived class for virtual object zvReflTestShape at "));
    EXPECT_TRUE(cap.contains(". The object is replaced with ZV_NULL."));

    alignas(16) unsigned char raw[sizeof(Circle)];
    // The pattern makes bytes that initObject does not write stand out from those it clears.
    std::memset(raw, 0xAB, sizeof(raw));
    U::initObject(circleClass(), raw);
    zvUint32 word;
    std::memcpy(&word, raw + sizeof(void*), 4);
    // The word after the table pointer holds the object size in its upper half and 1 in its lower
    // half.
    EXPECT_EQ(word, (zvUint32(sizeof(Circle)) << 16) | 1u);
    EXPECT_EQ(raw[sizeof(Circle) - 1], 0);
}

TEST(zvVariantDataUtil, ConvertArrayStrided)
{
    // Tuples of two int16 in a stride of 8 bytes, to packed int32 pairs and back into a strided copy.
    zvInt16 src[4][4] = {{1, -2, 99, 99}, {3, -4, 99, 99}, {5, -6, 99, 99}};
    zvInt32 packed[3][2] = {};
    // The fields are element type, elements per tuple, data, number of tuples and stride in bytes.
    // Each source row is 4 int16, hence 8, and the 99s are gap values that must not reach the
    // output.
    U::StridedArray s = {M::TYPE_INT16, 2, src, 3, 8};
    U::StridedArray d = {M::TYPE_INT32, 2, packed, 3, 8};
    U::convertArray(s, d);
    EXPECT_EQ(packed[2][1], -6);
    EXPECT_EQ(packed[0][0], 1);

    zvInt16 copy[3][3] = {};
    // Both sides are int16 here, but the strides differ (8 and 6), so the block cannot be copied
    // in one piece.
    U::StridedArray c = {M::TYPE_INT16, 2, copy, 3, 6};
    U::convertArray(s, c);
    EXPECT_EQ(copy[1][0], 3);
    EXPECT_EQ(copy[1][1], -4);
    EXPECT_EQ(copy[1][2], 0) << "the gap between tuples is not written";

    zvInt64 wide[3][3] = {};
    // Three int64 per row give the stride of 24. The third one is the gap and has to stay 0.
    U::StridedArray w = {M::TYPE_INT64, 2, wide, 3, 24};
    U::convertArray(s, w);
    EXPECT_EQ(wide[2][1], -6);
    EXPECT_EQ(wide[2][2], 0);

    zvTest::MessageCapture cap;
    // Three source tuples against two in the destination is a mismatch that gets reported.
    U::StridedArray shorter = {M::TYPE_INT32, 2, packed, 2, 8};
    U::convertArray(s, shorter);
    EXPECT_TRUE(cap.hasId(0x2432A432));
}

TEST(zvVariantDataUtil, RealTuplesAndCountedPointers)
{
    zvInt16 halves[4] = {};
    const zvReal in[4] = {1.0f, -2.0f, 0.5f, 8.0f};
    U::setReals(M::TYPE_HALF, 4, in, halves);
    zvArray<char> scratch;
    // Halves have to be expanded to reals first, which is what the scratch array is for. It must
    // stay alive while the result is read.
    const zvReal* out = U::getReals(M::TYPE_HALF, 4, halves, scratch);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[1], -2.0f);
    EXPECT_EQ(out[3], 8.0f);
    EXPECT_EQ(U::getReals(M::TYPE_INT32, 1, halves, scratch), nullptr);

    zvReal v[4] = {};
    zvTest::MessageCapture cap;
    // Two reals are asked of a type that holds one. The call reports this and writes nothing, so
    // v[0] stays 0 although in[0] is 1.
    U::setReals(M::TYPE_REAL, 1, in, v, 2);
    EXPECT_TRUE(cap.contains("numReals <= typeNumReals"));
    EXPECT_EQ(v[0], 0.0f);

    Circle* a = new Circle();
    Circle* b = new Circle();
    void* slot = ZV_NULL;
    // With the flag set, the slot takes a reference: the count goes from the creator's 1 to 2.
    // Storing b next gives a's reference back and takes one on b.
    U::setPointer(circleClass(), a, &slot, true);
    EXPECT_EQ(a->getReferenceCount(), 2);
    U::setPointer(circleClass(), b, &slot, true);
    EXPECT_EQ(a->getReferenceCount(), 1);
    EXPECT_EQ(b->getReferenceCount(), 2);
    U::setPointer(circleClass(), ZV_NULL, &slot, false);
    EXPECT_EQ(b->getReferenceCount(), 2) << "without the flag only the pointer is stored";
    // The slot's reference to b was never given back, so b needs two removals in this block and a
    // needs one.
    b->removeReference();
    a->removeReference();
    b->removeReference();
}
