/*
 * Checks the starting values of a new serialized record, the mapping from a dispatcher's agent3
 * types to serialized agent kinds, and the solver sizes computed from a contact atom. The first
 * and last tests use standalone objects, while the mapping test needs a ContactScene because it
 * reads the process functions registered in a live dispatcher. None of them steps the world.
 */
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSaveContactPointsTestSupport.h>

#include <Rigidsim/Collide/Agent3/BoxBoxAgent3/zvpBoxBoxAgent3.h>
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpBvTreeAgent3.h>
#include <Rigidsim/Collide/Agent3/CapsuleTriangleAgent3/zvpCapsuleTriangleAgent3.h>
#include <Rigidsim/Collide/Agent3/CollectionAgent3/zvpCollectionAgent3.h>
#include <Rigidsim/Collide/Agent3/CollectionCollectionAgent3/zvpCollectionCollectionAgent3.h>
#include <Rigidsim/Collide/Agent3/ConvexListAgent3/zvpConvexListAgent3.h>
#include <Rigidsim/Collide/Agent3/ListAgent3/zvpListAgent3.h>
#include <Rigidsim/Collide/Agent3/PredGskCylinderAgent3/zvpPredGskCylinderAgent3.h>

#include <gtest/gtest.h>
#include <Support/zvTestSupport.h>

#include <cstring>

namespace
{
    typedef zvpSerializedAgentNnEntry Record;
}

TEST(zvpSerializedAgentNnEntry, DefaultsOfANewRecord)
{
    // Records are reference counted: the test owns the reference that comes from new and gives it
    // up with removeReference() below instead of delete.
    Record* r = new Record;
    EXPECT_EQ(r->m_memSizeAndRefCount, 0xFFFF0001u);
    EXPECT_EQ(r->m_bodyA, nullptr);
    EXPECT_EQ(r->m_bodyB, nullptr);
    EXPECT_EQ(r->m_bodyAId, 0xFFFFFFFFu);
    EXPECT_EQ(r->m_bodyBId, 0xFFFFFFFFu);
    EXPECT_FALSE(r->m_useEntityIds);
    EXPECT_EQ(r->m_agentType, Record::INVALID_AGENT_TYPE);
    EXPECT_EQ(r->m_atom.getType(), 29);
    EXPECT_EQ(r->m_atom.m_numContactPoints, 0);
    EXPECT_EQ(r->m_atom.m_info.m_flags, 0);
    EXPECT_EQ(r->m_atom.m_info.m_biNormalAxis, 3);
    EXPECT_EQ(r->m_atom.m_info.m_rollingFrictionMultiplier.m_value, 0);
    EXPECT_EQ(r->m_atom.m_info.m_contactRadius, 0.0f);
    const unsigned char mark[4] = {0x03, 0x01, 0x00, 0x00};
    // Compared byte by byte, so the check covers the order in memory and not just an integer
    // value.
    EXPECT_EQ(std::memcmp(r->m_endianCheckBuffer, mark, 4), 0);
    EXPECT_TRUE(r->isNativeByteOrder());
    EXPECT_EQ(r->m_version, 1u);
    EXPECT_EQ(r->m_pointerSize, 8u);
    EXPECT_TRUE(r->m_propertiesStream.isEmpty() && r->m_contactPoints.isEmpty() && r->m_cpIdMgr.isEmpty());
    EXPECT_TRUE(r->m_trackInfo.m_sectors.isEmpty() && r->m_trackInfo.m_subTracks.isEmpty());
    r->removeReference();

    zvpSerializedSubTrack1nInfo sub;
    // An index of -1 cannot be mistaken for a real sector, as 0 could.
    EXPECT_EQ(sub.m_sectorIndex, -1);
}

TEST(zvpSerializedAgentNnEntry, NineAgentKindsMapToTheirTypesAndOthersToZero)
{
    zvTest::SceneShapes shapes;
    zvTest::ContactScene scene(shapes);
    // The list agent3 is not among the default registrations.
    zvpListAgent3_registerAgent3(scene.m_world->m_collisionDispatcher);
    const zvpCollisionDispatcher& d = *scene.m_world->m_collisionDispatcher;
    // The order matters: the expected kind is the position in this array plus one, which leaves 0
    // for everything else. zvpListAgent3_process sits at index 5, so it must map to 6.
    const zvpCollisionDispatcher::Agent3ProcessFunc kinds[] = {
        zvpBoxBoxAgent3_process,          zvpCapsuleTriangleAgent3_process,      zvpPredGskAgent3_process,
        zvpPredGskCylinderAgent3_process, zvpConvexListAgent3_process,           zvpListAgent3_process,
        zvpBvTreeAgent3_process,          zvpCollectionCollectionAgent3_process, zvpCollectionAgent3_process};
    bool found[9] = {};
    int others = 0;
    for (int t = 0; t < d.getNumAgent3Types(); ++t)
    {
        int expected = 0;
        // Types are recognised by their process function, not by their number, so the test does
        // not depend on registration order. A type that runs zvpBvTreeAgent3_process matches at k
        // = 6 and expects 7.
        for (int k = 0; k < 9; ++k)
            if (d.getAgent3Funcs(t).m_processFunc == kinds[k])
                expected = k + 1;
        EXPECT_EQ(zvpSaveContactPointsUtil::getSerializedAgentType(d, t), expected) << "agent3 type " << t;
        if (expected)
            found[expected - 1] = true;
        else
            ++others;
    }
    // Without this check an unregistered kind would go unnoticed, since the loop above only visits
    // types the dispatcher has.
    for (int k = 0; k < 9; ++k)
        EXPECT_TRUE(found[k]) << "kind " << k + 1 << " is registered";
    EXPECT_GT(others, 0) << "the bridge and other agents map to 0";

    // Capturing starts after the loop, so the message checked below belongs to the call with type
    // 18.
    zvTest::MessageCapture capture;
    EXPECT_EQ(zvpSaveContactPointsUtil::getSerializedAgentType(d, 18), 0);
    EXPECT_TRUE(capture.contains("Invalid agent type"));
}

TEST(zvpSaveContactPointsUtil, ConstraintInfoOfAContactAtom)
{
    // The 64-bit schemas: header 32 and 2d friction 112 bytes, 3d friction 48 more, rolling friction 80.
    struct Row
    {
        int n;
        bool rolling;
        int size, maxSize, results, temps;
    };
    // Points add 48 bytes singly and 112 per pair. One point needs 32 + 112 + 48 = 192; three need
    // 32 + 112 + 48 + 112 + 48 = 352, including the 3d friction. The maximum differs from the size
    // only for one point, where it is 48 larger. Rolling friction adds 80 bytes, two results and
    // three temps in every row.
    const Row rows[] = {
        {1, false, 192, 240, 3, 4}, {2, false, 304, 304, 5, 6}, {3, false, 352, 352, 6, 7}, {4, false, 416, 416, 7, 8},
        {1, true, 272, 320, 5, 7},  {2, true, 384, 384, 7, 9},  {3, true, 432, 432, 8, 10}, {4, true, 496, 496, 9, 11},
    };
    for (const Row& row : rows)
    {
        zvpSimpleContactConstraintAtom atom;
        atom.m_numContactPoints = zvUint16(row.n);
        // Zero is the multiplier's default and stands for no rolling friction; the rolling rows
        // only need a nonzero raw value.
        atom.m_info.m_rollingFrictionMultiplier.m_value = row.rolling ? 0x3F00 : 0;
        zvpConstraintInfo info;
        zvpSaveContactPointsUtil::getConstraintInfo(atom, info);
        EXPECT_EQ(info.m_sizeOfSchemas, row.size) << row.n << " " << row.rolling;
        EXPECT_EQ(info.m_maxSizeOfSchema, row.maxSize) << row.n << " " << row.rolling;
        EXPECT_EQ(info.m_numSolverResults, row.results) << row.n << " " << row.rolling;
        EXPECT_EQ(info.m_numSolverElemTemps, row.temps) << row.n << " " << row.rolling;
    }
}
