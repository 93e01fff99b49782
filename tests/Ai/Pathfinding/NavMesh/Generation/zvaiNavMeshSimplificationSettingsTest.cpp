/*
 * Checks the simplification settings and their nested extra vertex settings: the defaults through
 * reflection, then deep copying with and without enough room, then a copy refused by the heap.
 * User vertices are filled with their own index as x, so one element tells whether the right
 * contents arrived. The refusal test builds both records on the normal heap and swaps in the
 * failing one just for the assignment.
 */
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshSimplificationSettings.h>

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Support/zvTestAllocators.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    typedef zvaiNavMeshSimplificationSettings Settings;
    typedef zvaiNavMeshSimplificationExtraVertexSettings Extra;

    // Expected values are held as double so that one table covers every kind of member. A float
    // default such as 0.15f goes through the same widening on both sides and therefore compares
    // exactly. isInt matters just for members that are neither bool nor enum.
    struct DefaultRow
    {
        const zvClass* klass;
        const char* member;
        double value;
        bool isInt;
    };

    // Reads a member through its reflected offset and widens it to double. Bools and enums are
    // tested first and read as one byte, so their rows can leave isInt false. An unknown name
    // records a failure and returns a number that no row expects.
    double readMember(const void* object, const zvClass& klass, const char* name, bool isInt)
    {
        const int index = klass.getMemberIndexByName(name);
        EXPECT_GE(index, 0) << name;
        if (index < 0)
        {
            return -12345.0;
        }
        const char* at = static_cast<const char*>(object) + klass.getMember(index).getOffset();
        const zvClassMember::Type type = klass.getMember(index).getType();
        if (type == zvClassMember::TYPE_BOOL || type == zvClassMember::TYPE_ENUM)
        {
            return double(*reinterpret_cast<const zvUint8*>(at));
        }
        if (isInt)
        {
            zvInt32 v;
            std::memcpy(&v, at, sizeof(v));
            return double(v);
        }
        float f;
        std::memcpy(&f, at, sizeof(f));
        return double(f);
    }

    // Point i has x equal to i, so reading x back at an index shows which source element is there.
    void fill(zvArray<zvVector4f>& points, int n)
    {
        points.clear();
        for (int i = 0; i < n; ++i)
        {
            points.pushBack(zvVector4f(zvReal(i), 1.0f, 2.0f, 3.0f));
        }
    }
} // namespace

TEST(zvaiNavMeshSimplificationSettingsTest, DefaultsReadBackThroughTheirMemberNames)
{
    const zvClass* s = &zvaiNavMeshSimplificationUtilsSettingsClass;
    const zvClass* e = &zvaiNavMeshSimplificationUtilsExtraVertexSettingsClass;
    const DefaultRow rows[] = {
        {s, "maxBorderSimplifyArea", 1.5f, false},
        {s, "maxConcaveBorderSimplifyArea", 0.15f, false},
        {s, "minCorridorWidth", 0.4f, false},
        {s, "maxCorridorWidth", 0.6f, false},
        {s, "holeReplacementArea", 1.0f, false},
        {s, "aabbReplacementAreaFraction", 1.2f, false},
        {s, "maxLoopShrinkFraction", 0.75f, false},
        {s, "maxBorderHeightError", 1.5f, false},
        {s, "maxBorderDistanceError", 2.0f, false},
        {s, "maxPartitionSize", 40000, true},
        {s, "useHeightPartitioning", 0, false},
        {s, "maxPartitionHeightError", 100.0f, false},
        {s, "useConservativeHeightPartitioning", 0, false},
        {s, "hertelMehlhornHeightError", 0.01f, false},
        {s, "cosPlanarityThreshold", 0.99f, false},
        {s, "nonconvexityThreshold", 0.1f, false},
        {s, "boundaryEdgeFilterThreshold", 0.01f, false},
        {s, "maxSharedVertexHorizontalError", 1.0f, false},
        {s, "maxSharedVertexVerticalError", 1.0f, false},
        {s, "maxBoundaryVertexHorizontalError", 1.0f, false},
        {s, "maxBoundaryVertexVerticalError", 1.0f, false},
        {s, "mergeLongestEdgesFirst", 1, false},
        {s, "saveInputSnapshot", 0, false},
        {e, "vertexSelectionMethod", 0, false},
        {e, "vertexFraction", 0.025f, false},
        {e, "areaFraction", 0.000125f, false},
        {e, "minPartitionArea", 1000.0f, false},
        {e, "numSmoothingIterations", 20, true},
        {e, "iterationDamping", 0.05f, false},
        {e, "addVerticesOnBoundaryEdges", 1, false},
        {e, "addVerticesOnPartitionBorders", 1, false},
        {e, "boundaryEdgeSplitLength", 50.0f, false},
        {e, "partitionBordersSplitLength", 50.0f, false},
        {e, "userVertexOnBoundaryTolerance", 0.001f, false},
    };
    Settings settings;
    // The rows cover 23 members of the first class and 11 of the second. The rest, the nested
    // record, the file name and the vertex array, have no single number to compare and are checked
    // directly.
    EXPECT_EQ(25, s->getNumMembers());
    EXPECT_EQ(12, e->getNumMembers());
    for (const DefaultRow& row : rows)
    {
        // Offsets are relative to the class that declares the member, so rows of the nested class
        // need the nested record's address.
        const void* object = row.klass == s ? static_cast<const void*>(&settings)
                                            : static_cast<const void*>(&settings.m_extraVertexSettings);
        EXPECT_EQ(row.value, readMember(object, *row.klass, row.member, row.isInt)) << row.member;
    }
    EXPECT_EQ(ZV_NULL, settings.m_snapshotFilename.cString());
    EXPECT_EQ(0, settings.m_extraVertexSettings.m_userVertices.getSize());
    // Compares the whole word, so the flag bits of an empty array are checked along with its
    // capacity.
    EXPECT_EQ(int(0x80000000u), settings.m_extraVertexSettings.m_userVertices.getCapacityAndFlags());
}

// Assigning 3 vertices over 10 has to keep the storage, and assigning 10 over 3 has to grow it.
// The contents are checked in both cases, since a kept pointer alone would not show that the
// elements were copied.
TEST(zvaiNavMeshSimplificationSettingsTest, CopiesAreDeepAndReuseRoomThatSuffices)
{
    Settings source;
    source.m_snapshotFilename = "simplify.zvt";
    source.m_maxPartitionSize = 7;
    fill(source.m_extraVertexSettings.m_userVertices, 3);

    Settings roomy;
    fill(roomy.m_extraVertexSettings.m_userVertices, 10);
    const zvVector4f* roomyStorage = roomy.m_extraVertexSettings.m_userVertices.begin();
    EXPECT_TRUE(roomy.assign(source).isSuccess());
    EXPECT_EQ(roomyStorage, roomy.m_extraVertexSettings.m_userVertices.begin());
    EXPECT_EQ(3, roomy.m_extraVertexSettings.m_userVertices.getSize());
    EXPECT_EQ(2.0f, roomy.m_extraVertexSettings.m_userVertices[2].getComponent<0>());
    EXPECT_EQ(7, roomy.m_maxPartitionSize);

    fill(source.m_extraVertexSettings.m_userVertices, 10);
    Settings small;
    fill(small.m_extraVertexSettings.m_userVertices, 3);
    // Trims the array to exactly 3 elements of room. Spare capacity from growing could otherwise
    // already hold 10, and the assignment would not have to allocate.
    small.m_extraVertexSettings.m_userVertices.optimizeCapacity(0, true);
    ASSERT_EQ(3, small.m_extraVertexSettings.m_userVertices.getCapacity());
    EXPECT_TRUE(small.assign(source).isSuccess());
    EXPECT_GE(small.m_extraVertexSettings.m_userVertices.getCapacity(), 10);
    EXPECT_EQ(10, small.m_extraVertexSettings.m_userVertices.getSize());
    EXPECT_EQ(9.0f, small.m_extraVertexSettings.m_userVertices[9].getComponent<0>());

    {
        // The original lives on the heap so that it can be deleted before the copy's file name is
        // read; a shared string would be gone by then.
        Settings* doomed = new Settings;
        doomed->m_snapshotFilename = "gone.zvt";
        Settings copy(*doomed);
        EXPECT_NE(doomed->m_snapshotFilename.cString(), copy.m_snapshotFilename.cString());
        delete doomed;
        EXPECT_STREQ("gone.zvt", copy.m_snapshotFilename.cString());
    }
}

// A refused vertex allocation must come back as a failure, with the nested record as it was: same
// storage, same two points and the old iteration count.
TEST(zvaiNavMeshSimplificationSettingsTest, AFailedUserVertexCopyKeepsTheOldContentsAndSaysSo)
{
    Settings source;
    fill(source.m_extraVertexSettings.m_userVertices, 10);
    source.m_extraVertexSettings.m_numSmoothingIterations = 3;
    Settings target;
    fill(target.m_extraVertexSettings.m_userVertices, 2);
    const zvVector4f* kept = target.m_extraVertexSettings.m_userVertices.begin();
    // Starts as success, so the failure checked below can only come from the assignment.
    zvResult result = ZV_SUCCESS;
    {
        // Refuses from the first request on. The inner scope puts the normal heap back before the
        // checks run and before source and target are destroyed.
        zvTest::FailingAllocator failing(0);
        zvTest::ScopedHeap heap(failing);
        result = target.assign(source);
    }
    EXPECT_TRUE(result.isFailure());
    EXPECT_EQ(kept, target.m_extraVertexSettings.m_userVertices.begin());
    ASSERT_EQ(2, target.m_extraVertexSettings.m_userVertices.getSize());
    EXPECT_EQ(1.0f, target.m_extraVertexSettings.m_userVertices[1].getComponent<0>());
    // The source holds 3 and the default is 20, so the plain values of the nested record are not
    // copied either once its vertices fail.
    EXPECT_EQ(20, target.m_extraVertexSettings.m_numSmoothingIterations);
}
