/*
 * Checks the hand-linked reflection records of the internal collide library against the C++ types
 * they describe. A table of expected rows is compared with the records by shared helpers, covering
 * name, parent, size and member names, and the records are then looked up in the static lists. A
 * second test follows individual members of the code and convex piece records down to their type,
 * element type and enum, and confirms that records of the collide library refer to these same
 * objects.
 */
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideClassRecords.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>

#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Compiler/zvpTazuCompilerChunkInfo.h>
#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceStreamData.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Support/zvClassRecordChecks.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
    typedef zvClassMember M;

    typedef zvTest::RecordRow Expected;
} // namespace

TEST(zvpInternalCollideClassRecords, ListHoldsEveryRecordInOrderAndEachIsSound)
{
    // Each row pairs a record with its expected name, parent name, object size and member names in
    // order. The sizes come from sizeof, so a changed class layout shows up here; a null parent
    // means the type has no reflected base.
    const Expected expected[] = {
        {zvpTazuCodeCodeInfo_staticClass(), "zvpTazuCodeCodeInfo", nullptr, 0, int(sizeof(zvpTazuCode::CodeInfo)),
         "offset"},
        {zvpTazuCode_staticClass(), "zvpTazuCode", "zvReferencedObject", 0, int(sizeof(zvpTazuCode)),
         "info data buildType"},
        {zvpTazuCodeReindexedTerminal_staticClass(), "zvpTazuCodeReindexedTerminal", nullptr, 0,
         int(sizeof(zvpTazuCodeReindexedTerminal)), "origShapeKey reindexedShapeKey"},
        {zvpConvexPieceStreamData_staticClass(), "zvpConvexPieceStreamData", "zvReferencedObject", 0,
         int(sizeof(zvpConvexPieceStreamData)), "convexPieceStream convexPieceOffsets convexPieceSingleTriangles"},
    };
    zvTest::expectRecordRows(expected, ZV_COUNT_OF(expected));
    // The string repeats the record names in the order of the rows above.
    zvTest::expectRecordsInStaticLists(
        expected, ZV_COUNT_OF(expected),
        "zvpTazuCodeCodeInfo zvpTazuCode zvpTazuCodeReindexedTerminal zvpConvexPieceStreamData");
    for (const Expected& e : expected)
    {
        // Adds the record's name to failures raised inside the shared helper.
        SCOPED_TRACE(e.m_name);
        EXPECT_EQ(e.m_record->m_defaults, nullptr);
        zvTest::expectSoundClassRecord(*e.m_record);
    }
}

TEST(zvpInternalCollideClassRecords, TazuCodeDescribesItsInfoDataAndBuildType)
{
    const zvClass& code = zvpTazuCodeClass;
    // The code class is a referenced object and has a vtable; its nested info struct is plain
    // data.
    EXPECT_TRUE(code.hasVtable());
    EXPECT_FALSE(zvpTazuCodeCodeInfoClass.hasVtable());

    const zvClassMember* info = code.getDeclaredMemberByName("info");
    // Stops the test here, since the lines below dereference the member.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getType(), M::TYPE_STRUCT);
    EXPECT_EQ(info->getClass(), &zvpTazuCodeCodeInfoClass);

    const zvClassMember* data = code.getDeclaredMemberByName("data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getType(), M::TYPE_ARRAY);
    EXPECT_EQ(data->getSubType(), M::TYPE_UINT8);

    const zvClassMember* buildType = code.getDeclaredMemberByName("buildType");
    ASSERT_NE(buildType, nullptr);
    // The type says enum, while the subtype gives the stored width, one signed byte.
    EXPECT_EQ(buildType->getType(), M::TYPE_ENUM);
    EXPECT_EQ(buildType->getSubType(), M::TYPE_INT8);
    // The member must point at the very enum object declared by the class, not at an equal copy.
    ASSERT_EQ(buildType->getEnumClass(), code.getDeclaredEnumByName("BuildType"));
    const zvClassEnum& e = *buildType->getEnumClass();
    // Asserted first, because the items are then read by index up to 2.
    ASSERT_EQ(e.getNumItems(), 3);
    EXPECT_STREQ(e.getItem(0).getName(), "BUILT_WITH_CHUNK_SUBDIVISION");
    EXPECT_STREQ(e.getItem(1).getName(), "BUILT_WITHOUT_CHUNK_SUBDIVISION");
    EXPECT_STREQ(e.getItem(2).getName(), "BUILD_NOT_SET");
    EXPECT_EQ(e.getItem(2).getValue(), 2);

    // The collide library's trees and convex piece meshes point at these very records.
    EXPECT_EQ(zvTazuBvTreeShapeBaseClass.getDeclaredMemberByName("code")->getClass(), &zvpTazuCodeClass);
    EXPECT_EQ(zvpConvexPieceMeshShapeClass.getDeclaredMemberByName("convexPieceStream")->getClass(),
              &zvpConvexPieceStreamDataClass);
    // Covers whatever members the record declares: each has to be an array of 32-bit unsigned
    // integers.
    for (int i = 0; i < zvpConvexPieceStreamDataClass.getNumDeclaredMembers(); ++i)
    {
        const zvClassMember& m = zvpConvexPieceStreamDataClass.getDeclaredMember(i);
        EXPECT_EQ(m.getType(), M::TYPE_ARRAY) << m.getName();
        EXPECT_EQ(m.getSubType(), M::TYPE_UINT32) << m.getName();
    }
}
