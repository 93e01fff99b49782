/*
 * Checks the reflection records of the user-edge types, so that a change of size, member order,
 * offset or enum binding fails a test. The first test compares one row per class record, then
 * looks up chosen members by name to compare their offsets. The second follows members to the enum
 * records they refer to and checks names and a size held in the type infos.
 */
#include <Ai/Pathfinding/NavMesh/UserEdge/zvaiUserEdgeUtils.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassEnum.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(zvaiUserEdgeRecordsTest, RecordsDescribeThePairsSetupsAndTheirArrays)
{
    // The array classes are measured with sizeof, but the other sizes are literals, so a setup
    // that grows past 224 bytes or a pair past 80 fails here. The utility lists no members, and
    // C++ gives even an empty class a size of 1.
    const zvTest::RecordRow rows[] = {
        {&zvaiUserEdgePairArrayClass, "zvaiUserEdgePairArray", "zvReferencedObject", 0,
         int(sizeof(zvaiUserEdgePairArray)), "edgePairs"},
        {&zvaiUserEdgeSetupArrayClass, "zvaiUserEdgeSetupArray", "zvReferencedObject", 0,
         int(sizeof(zvaiUserEdgeSetupArray)), "edgeSetups"},
        {&zvaiUserEdgeUtilsObbClass, "zvaiUserEdgeUtilsObb", nullptr, 0, 80, "transform halfExtents"},
        {&zvaiUserEdgeUtilsUserEdgeSetupClass, "zvaiUserEdgeUtilsUserEdgeSetup", nullptr, 2, 224,
         "obbA obbB userDataA userDataB costAtoB costBtoA worldUpA worldUpB direction space forceAlign"},
        {&zvaiUserEdgeUtilsUserEdgePairClass, "zvaiUserEdgeUtilsUserEdgePair", nullptr, 1, 80,
         "x y z instanceUidA instanceUidB faceA faceB userDataA userDataB costAtoB costBtoA direction"},
        {&zvaiUserEdgeUtilsClass, "zvaiUserEdgeUtils", nullptr, 0, 1, ""},
    };
    zvTest::expectRecordRows(rows, int(sizeof(rows) / sizeof(rows[0])));

    // Stored files rely on these offsets.
    const struct
    {
        const zvClass* m_class;
        const char* m_member;
        // Byte offset from the start of the class. In the pair, costBtoA at 74 and direction at 76
        // leave two bytes for the cost, the size of a half.
        int m_offset;
    } offsets[] = {
        {&zvaiUserEdgeUtilsObbClass, "halfExtents", 64},
        {&zvaiUserEdgeUtilsUserEdgeSetupClass, "obbB", 80},
        {&zvaiUserEdgeUtilsUserEdgeSetupClass, "costBtoA", 172},
        {&zvaiUserEdgeUtilsUserEdgeSetupClass, "worldUpB", 192},
        {&zvaiUserEdgeUtilsUserEdgeSetupClass, "space", 209},
        {&zvaiUserEdgeUtilsUserEdgeSetupClass, "forceAlign", 210},
        {&zvaiUserEdgeUtilsUserEdgePairClass, "instanceUidA", 48},
        {&zvaiUserEdgeUtilsUserEdgePairClass, "faceB", 60},
        {&zvaiUserEdgeUtilsUserEdgePairClass, "costBtoA", 74},
        {&zvaiUserEdgeUtilsUserEdgePairClass, "direction", 76},
    };
    for (const auto& row : offsets)
    {
        const zvClassMember* member = row.m_class->getDeclaredMemberByName(row.m_member);
        // Asserting ends the test before a missing member is dereferenced on the next line.
        ASSERT_NE(nullptr, member) << row.m_member;
        EXPECT_EQ(row.m_offset, member->getOffset()) << row.m_member;
    }
}

TEST(zvaiUserEdgeRecordsTest, DirectionAndSpaceNameTheUtilitysEnums)
{
    const zvClassMember* setupDirection = zvaiUserEdgeUtilsUserEdgeSetupClass.getDeclaredMemberByName("direction");
    const zvClassMember* space = zvaiUserEdgeUtilsUserEdgeSetupClass.getDeclaredMemberByName("space");
    const zvClassMember* pairDirection = zvaiUserEdgeUtilsUserEdgePairClass.getDeclaredMemberByName("direction");
    ASSERT_NE(nullptr, setupDirection);
    ASSERT_NE(nullptr, space);
    ASSERT_NE(nullptr, pairDirection);
    // Addresses are compared, so a separate enum record with equal contents would fail. Index 0 is
    // the direction enum, shared by setup and pair; index 1 is the space enum.
    EXPECT_EQ(&zvaiUserEdgeUtilsClass.getDeclaredEnum(0), setupDirection->getEnumClass());
    EXPECT_EQ(&zvaiUserEdgeUtilsClass.getDeclaredEnum(0), pairDirection->getEnumClass());
    EXPECT_EQ(&zvaiUserEdgeUtilsClass.getDeclaredEnum(1), space->getEnumClass());
    EXPECT_STREQ("UserEdgeDirection", pairDirection->getEnumClass()->getName());
    EXPECT_STREQ("UserEdgeSetupSpace", space->getEnumClass()->getName());
    EXPECT_EQ(zvClassMember::TYPE_HALF,
              zvaiUserEdgeUtilsUserEdgePairClass.getDeclaredMemberByName("costAtoB")->getType());
    // The raw scoped name starts with '!' and keeps the C++ nesting, unlike the flat name in the
    // class record.
    EXPECT_STREQ("!zvaiUserEdgeUtils::UserEdgePair", zvaiUserEdgeUtilsUserEdgePairTypeInfo.getScopedNameRaw());
    EXPECT_STREQ("!zvaiUserEdgePairArray", zvaiUserEdgePairArrayTypeInfo.getScopedNameRaw());
    EXPECT_EQ(int(sizeof(zvaiUserEdgeSetupArray)), zvaiUserEdgeSetupArrayTypeInfo.getSize());
}
