/*
 * Checks how a native member, described by type, sub type, class name and count, maps to a type of
 * the type manager. One table pairs descriptions with the type expression they must equal, and
 * another pairs bad descriptions with the message they must raise along with a null type. Types
 * are compared by pointer, which relies on the manager returning the same object for the same type
 * however it was asked for. The last test repeats the mapping on a heap that refuses blocks.
 */
#include <Common/Serialize/Data/Util/zvDataObjectUtil.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
    typedef zvTypeManager::Type Type;
    typedef zvClassMember M;

    struct DataObjectUtilTest : ::testing::Test
    {
        DataObjectUtilTest() : tm(new zvTypeManager()) {}
        ~DataObjectUtilTest() override { tm->removeReference(); }
        // In the expressions, [] is an array, * a pointer, {4} a tuple of four and CA; the class
        // A, read from the outside in: {3}{4}r is three tuples of four reals.
        Type* expr(const char* e) { return tm->getTypeFromExpression(e); }
        zvTypeManager* tm;
    };
} // namespace

TEST_F(DataObjectUtilTest, MemberTypesMapToWorldTypes)
{
    struct Row
    {
        M::Type type;
        M::Type subType;
        const char* className;
        int count;
        const char* expected;
    };
    // The count wraps a plain member on the outside but goes inside an array: a VECTOR4 with count
    // 3 is {3}{4}r, while an ARRAY of REAL with count 2 is []{2}r. A count of 0 adds no tuple.
    const Row rows[] = {
        {M::TYPE_INT8, M::TYPE_VOID, ZV_NULL, 0, "i"},
        {M::TYPE_UINT8, M::TYPE_VOID, ZV_NULL, 0, "b"},
        {M::TYPE_BOOL, M::TYPE_VOID, ZV_NULL, 0, "b"},
        {M::TYPE_ULONG, M::TYPE_VOID, ZV_NULL, 0, "i"},
        {M::TYPE_HALF, M::TYPE_VOID, ZV_NULL, 0, "r"},
        {M::TYPE_STRINGPTR, M::TYPE_VOID, ZV_NULL, 0, "s"},
        {M::TYPE_ZERO, M::TYPE_VOID, ZV_NULL, 0, "v"},
        {M::TYPE_VECTOR4, M::TYPE_VOID, ZV_NULL, 3, "{3}{4}r"},
        {M::TYPE_QUATERNION, M::TYPE_VOID, ZV_NULL, 0, "{4}r"},
        {M::TYPE_ROTATION, M::TYPE_VOID, ZV_NULL, 0, "{12}r"},
        {M::TYPE_TRANSFORM, M::TYPE_VOID, ZV_NULL, 0, "{16}r"},
        {M::TYPE_INT32, M::TYPE_VOID, ZV_NULL, 2, "{2}i"},
        {M::TYPE_ARRAY, M::TYPE_REAL, ZV_NULL, 2, "[]{2}r"},
        {M::TYPE_ARRAY, M::TYPE_STRUCT, "A", 0, "[]CA;"},
        {M::TYPE_RELARRAY, M::TYPE_POINTER, "A", 0, "[]*CA;"},
        {M::TYPE_SIMPLEARRAY, M::TYPE_POINTER, ZV_NULL, 0, "[]*"},
        {M::TYPE_HOMOGENEOUSARRAY, M::TYPE_VECTOR4, ZV_NULL, 0, "[]{4}r"},
        {M::TYPE_POINTER, M::TYPE_STRUCT, "A", 0, "*CA;"},
        {M::TYPE_STRUCT, M::TYPE_VOID, "A", 4, "{4}CA;"},
        {M::TYPE_VARIANT, M::TYPE_VOID, ZV_NULL, 0, "*"},
        {M::TYPE_ENUM, M::TYPE_UINT16, ZV_NULL, 0, "i"},
        {M::TYPE_FLAGS, M::TYPE_UINT8, ZV_NULL, 0, "b"},
    };
    // A pointer without a class name points to the manager's homogenous class. The table writes it
    // as a bare *, which the loop below replaces with this type instead of parsing it.
    Type* genericPointer = tm->makePointer(tm->getHomogenousClass());
    for (const Row& r : rows)
    {
        Type* got = zvDataObjectUtil::getTypeFromMemberType(*tm, r.type, r.subType, r.className, r.count);
        Type* want = ZV_NULL;
        if (std::string(r.expected) == "*")
            want = genericPointer;
        else if (std::string(r.expected) == "[]*")
            want = tm->makeArray(genericPointer);
        else
            want = expr(r.expected);
        EXPECT_EQ(want, got) << r.type << " " << r.expected;
    }
    EXPECT_EQ(expr("CA;"), zvDataObjectUtil::getBasicType(*tm, M::TYPE_STRUCT, "A"));
    EXPECT_EQ(expr("i"), zvDataObjectUtil::getTypeFromMemberClass(*tm, M::TYPE_INT32, M::TYPE_VOID, ZV_NULL, 0));
}

TEST_F(DataObjectUtilTest, BadMemberTypesAreReported)
{
    struct Row
    {
        M::Type type;
        M::Type subType;
        const char* className;
        zvUint32 id;
        const char* text;
    };
    const Row rows[] = {
        {M::Type(36), M::TYPE_VOID, ZV_NULL, 0x56C8EB98, "unsigned(type) < ZV_COUNT_OF(s_lut)"},
        {M::Type(63), M::TYPE_VOID, ZV_NULL, 0x56C8EB98, "unsigned(type) < ZV_COUNT_OF(s_lut)"},
        {M::TYPE_ARRAY, M::Type(40), ZV_NULL, 0x56C8EB98, "unsigned(type) < ZV_COUNT_OF(s_lut)"},
        {M::TYPE_STRUCT, M::TYPE_VOID, ZV_NULL, 0x0432423A, "typeName"},
        {M::TYPE_ARRAY, M::TYPE_STRUCT, ZV_NULL, 0x23423432, "typeName"},
        {M::TYPE_ARRAY, M::TYPE_ARRAY, ZV_NULL, 0x24424332, "!\"Not a type that is basic\""},
        {M::TYPE_POINTER, M::TYPE_ENUM, ZV_NULL, 0x24424332, "Not a type that is basic"},
    };
    for (const Row& r : rows)
    {
        zvTest::MessageCapture cap;
        EXPECT_EQ(nullptr, zvDataObjectUtil::getTypeFromMemberType(*tm, r.type, r.subType, r.className, 0));
        EXPECT_TRUE(cap.hasId(r.id)) << r.type;
        EXPECT_TRUE(cap.contains(r.text)) << r.type;
        // A known member type also reports the null result itself.
        EXPECT_EQ(unsigned(r.type) < 36u, cap.hasId(0x02342423)) << r.type;
    }
    zvTest::MessageCapture cap;
    EXPECT_EQ(nullptr, zvDataObjectUtil::getBasicType(*tm, M::TYPE_ENUM, ZV_NULL));
    EXPECT_TRUE(cap.hasId(0x24424332));
}

TEST(DataObjectUtilRefusal, ARefusedTypeRecordBlockIsNotAnAssert)
{
    // The heap is the same refusing heap when the type manager is made and when a member's type is asked: a
    // refused block of the manager's record list is a refusal of the heap like any other, so the type is null
    // without an assert. The list keeps the heap it was made on, past the watch getTypeFromMemberType puts in
    // the heap's place, so only records that need no new block of the list are refused seen.
    zvTest::RefuseFromAllocator refusing(zvMemoryRouter::getInstance().heap());
    // Blocks are refused from number m_first onwards, so this huge value refuses none while the
    // manager is set up.
    refusing.m_first = 0x7FFFFFFF;
    zvTest::ScopedHeap scope(refusing);
    zvTypeManager* tm = new zvTypeManager();
    int asserted = 0;
    int refusedNull = 0;
    // Each pass asks for a tuple size the manager has not seen yet, so a new type has to be made.
    // The loop stops at the first assert.
    for (int n = 2; n < 300 && asserted == 0; ++n)
    {
        {
            zvTest::MessageCapture capture;
            // Refusing starts with the very next block and is lifted again right after the call.
            refusing.m_first = refusing.m_count;
            Type* t = zvDataObjectUtil::getTypeFromMemberType(*tm, M::TYPE_REAL, M::TYPE_VOID, ZV_NULL, n);
            refusing.m_first = 0x7FFFFFFF;
            refusedNull += t == ZV_NULL ? 1 : 0;
            if (capture.contains("] Assert:"))
            {
                asserted = n;
                ADD_FAILURE() << "tuple of " << n << ": " << capture.text();
            }
        }
        // With the heap working again the same size must succeed, so a refused attempt may not
        // leave a broken entry behind.
        ASSERT_NE(zvDataObjectUtil::getTypeFromMemberType(*tm, M::TYPE_REAL, M::TYPE_VOID, ZV_NULL, n), nullptr);
    }
    // Without at least one refused type the absence of asserts would prove nothing.
    EXPECT_GT(refusedNull, 0);
    EXPECT_EQ(asserted, 0);
    // Released while the refusing heap is still in place, since the manager's blocks came from it.
    tm->removeReference();
}
