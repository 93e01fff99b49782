/*
 * Compares the reflection records of the line of sight utility with the types they describe. One
 * test feeds a table of expected names, parents, sizes and member lists to the shared record
 * checker; the other follows members to the enum records they point at. Only the static records
 * are read, so no mesh is built and the tests may run in any order.
 */
#include <Ai/Pathfinding/Astar/zvaiAstarReflection.h>
#include <Ai/Pathfinding/Utilities/LineOfSight/zvaiLineOfSightUtil.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassEnum.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(zvaiLineOfSightRecordsTest, RecordsDescribeTheRequestsAndTheOutput)
{
    // A derived row lists just the members its own struct adds, since the inherited ones stand in
    // the row of its parent. The member names form one string split at spaces, so a literal
    // continued on the next line must keep its trailing space or two names would run together.
    const zvTest::RecordRow rows[] = {
        {&zvaiLineOfSightUtilInputBaseClass, "zvaiLineOfSightUtilInputBase", nullptr, 4,
         int(sizeof(zvaiLineOfSightUtil::InputBase)),
         "startPoint up startFaceKey maxNumberOfIterations agentInfo searchRadius maximumPathLength costModifier "
         "edgeFilter outputEdgesOnFailure projectedRadiusCheck exactInternalVertexHandling isWallClimbing mode "
         "userEdgeHandling ignoreBackfacingEdges"},
        {&zvaiLineOfSightUtilLineOfSightInputClass, "zvaiLineOfSightUtilLineOfSightInput",
         "zvaiLineOfSightUtilInputBase", 0, int(sizeof(zvaiLineOfSightUtil::LineOfSightInput)),
         "goalPoint goalFaceKey"},
        {&zvaiLineOfSightUtilDirectPathInputClass, "zvaiLineOfSightUtilDirectPathInput", "zvaiLineOfSightUtilInputBase",
         0, int(sizeof(zvaiLineOfSightUtil::DirectPathInput)), "direction"},
        {&zvaiLineOfSightUtilLineOfSightOutputClass, "zvaiLineOfSightUtilLineOfSightOutput", nullptr, 0,
         int(sizeof(zvaiLineOfSightUtil::LineOfSightOutput)),
         "visitedEdgesOut distancesOut pointsOut doNotExceedArrayCapacity numIterationsOut finalFaceKey "
         "accumulatedDistance finalPoint"},
        {&zvaiAgentTraversalInfoClass, "zvaiAgentTraversalInfo", nullptr, 1, 8, "diameter filterInfo"},
    };
    zvTest::expectRecordRows(rows, int(sizeof(rows) / sizeof(rows[0])));
}

TEST(zvaiLineOfSightRecordsTest, ModeAndUserEdgeHandlingNameTheDeclaredEnums)
{
    const zvClassMember* mode = zvaiLineOfSightUtilInputBaseClass.getDeclaredMemberByName("mode");
    const zvClassMember* handling = zvaiLineOfSightUtilInputBaseClass.getDeclaredMemberByName("userEdgeHandling");
    ASSERT_NE(nullptr, mode);
    ASSERT_NE(nullptr, handling);
    // Addresses are compared, not names: a member must refer to the very enum record its declaring
    // class holds. The mode enum belongs to the input base, the user edge flags to the utility
    // itself.
    EXPECT_EQ(&zvaiLineOfSightUtilInputBaseClass.getDeclaredEnum(0), mode->getEnumClass());
    EXPECT_EQ(&zvaiLineOfSightUtilClass.getDeclaredEnum(0), handling->getEnumClass());
    EXPECT_STREQ("UserEdgeFlagBits", handling->getEnumClass()->getName());
    // The utility's record only carries the enums, and is never stored.
    EXPECT_EQ(1, zvaiLineOfSightUtilClass.getObjectSize());
    EXPECT_EQ(0, zvaiLineOfSightUtilClass.getNumDeclaredMembers());
    EXPECT_NE(0u, zvaiLineOfSightUtilClass.getFlags() & zvClass::FLAGS_NOT_SERIALIZABLE);
    EXPECT_EQ(0u, zvaiLineOfSightUtilInputBaseClass.getFlags() & zvClass::FLAGS_NOT_SERIALIZABLE);
    EXPECT_STREQ("!zvaiLineOfSightUtil::InputBase", zvaiLineOfSightUtilInputBaseTypeInfo.getScopedNameRaw());
}
