/*
 * Checks how collections are matched child by child, from the dispatcher's table down to the
 * integer boxes used in the sweep. A convex body against a list gives single child keys, while two
 * collections give key pairs found by sweeping both sets of child boxes. These boxes are computed
 * from the child shapes or taken from a body's cached volumes, and continuous quality widens the
 * cached ones. Child agents are followed through the global child log.
 */
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpBvTreeAgent3.h>
#include <Rigidsim/Collide/Agent3/CollectionAgent3/zvpCollectionAgent3.h>
#include <Rigidsim/Collide/Agent3/CollectionCollectionAgent3/zvpCollectionCollectionAgent3.h>
#include <Rigidsim/Collide/Agent3/ListAgent3/zvpListAgent3.h>

#include <Common/Base/System/Error/zvError.h>
#include <Support/zvTestSupport.h>

#include "../zvpMidphaseAgentTestUtil.h"

#include <gtest/gtest.h>

using namespace zvTest;

namespace
{
    // Reads up to the closing entry, in which both keys are invalid. A pair with just one invalid
    // key does not end the list.
    std::vector<std::pair<zvUint32, zvUint32>> pairsOf(const zvpShapeKeyPair* p)
    {
        std::vector<std::pair<zvUint32, zvUint32>> v;
        for (; p->m_shapeKeyA != ZV_INVALID_SHAPE_KEY || p->m_shapeKeyB != ZV_INVALID_SHAPE_KEY; ++p)
            v.push_back({p->m_shapeKeyA, p->m_shapeKeyB});
        return v;
    }

    /// Child boxes in rows of 100 at spacing 2 along x, the rows 10 apart along z.
    std::vector<zvVector4f> grid(int n)
    {
        std::vector<zvVector4f> c;
        // Key 205, for example, lies in row 2 at x = 2 * 5 = 10, z = 20.
        for (int i = 0; i < n; ++i)
            c.push_back(zvVector4f(2.0f * zvReal(i % 100), 0, 10.0f * zvReal(i / 100)));
        return c;
    }
} // namespace

TEST(zvpCollectionAgent3, RegistrationServesCollectionsAndTrees)
{
    AgentDispatcher d;
    const zvpCollisionDispatcher& disp = *d.m_dispatcher;
    struct Row
    {
        int typeA, typeB;
        zvpCollisionDispatcher::Agent3ProcessFunc process;
        // The rows expect 1 where the collection is body B, 2 where it is body A, and 0 where both
        // bodies are collections.
        int symmetric;
    } rows[] = {
        {zvcdShapeType::SPHERE, zvcdShapeType::BV_TREE, zvpBvTreeAgent3_process, 1},
        {zvcdShapeType::BOX, zvcdShapeType::TAZU, zvpBvTreeAgent3_process, 1},
        {zvcdShapeType::TAZU, zvcdShapeType::SPHERE, zvpBvTreeAgent3_process, 2},
        {zvcdShapeType::SPHERE, zvcdShapeType::LIST, zvpCollectionAgent3_process, 1},
        {zvcdShapeType::LIST, zvcdShapeType::BOX, zvpCollectionAgent3_process, 2},
        {zvcdShapeType::LIST, zvcdShapeType::LIST, zvpCollectionCollectionAgent3_process, 0},
        {zvcdShapeType::TAZU, zvcdShapeType::BV_TREE, zvpCollectionCollectionAgent3_process, 0},
        {zvcdShapeType::LIST, zvcdShapeType::TAZU, zvpCollectionCollectionAgent3_process, 0},
    };
    for (const Row& r : rows)
        for (bool predictive : {false, true})
        {
            const zvpCollisionDispatcher::Agent3FuncsIntern& f =
                disp.getAgent3Funcs(disp.getAgent3Type(r.typeA, r.typeB, predictive));
            EXPECT_EQ(r.process, f.m_processFunc) << r.typeA << ", " << r.typeB;
            EXPECT_EQ(r.symmetric, f.m_symmetric) << r.typeA << ", " << r.typeB;
        }
    EXPECT_TRUE(disp.m_midphaseAgent3Registered);
}

TEST(zvpCollectionAgent3, ConvexBodyGetsExactlyTheChildrenItOverlaps)
{
    MidphaseFixture f;
    zvpListShape* list = makeBoxList(grid(5000));
    // The sphere spans x = 0.5 to 3.5. Box 0 ends at 0.4 and box 2 begins at 3.6, so both are a
    // gap of 0.1 away and come in through the tolerance alone. The next row, 10 away in z, is out
    // of reach.
    zvpSphereShape sphere(1.5f);
    // Reaching children 0 and 2 (x = 0, 4) from child 1.
    MovingBody a(&sphere, zvVector4f(2.0f, 0, 0)), b(list);
    const zvpCollisionDispatcher::Agent3Funcs funcs =
        zvpMidphaseAgent3_makeFuncs(zvpCollectionAgent3_process, zvpListAgent3_updateFilter);
    f.create(funcs, a, b);
    {
        MessageCapture capture;
        EXPECT_EQ((std::vector<zvUint32>{0, 1, 2}), f.step());
    }
    a.place(zvVector4f(-50, 0, 0));
    EXPECT_TRUE(f.step().empty());
    EXPECT_TRUE(g_childLog.live.empty());
    // Destroys the agent while the list and its child shapes still exist.
    f.destroy();
    list->removeReference();
}

TEST(zvpCollectionAgent3, ListPairsComeInTheMachinesOrder)
{
    MidphaseFixture f;
    // A: children at x = 0, 1, 2; B: children at x = 0.5, 1.5, 10.
    zvpListShape* listA = makeBoxList({zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(2, 0, 0)});
    zvpListShape* listB = makeBoxList({zvVector4f(0.5f, 0, 0), zvVector4f(1.5f, 0, 0), zvVector4f(10, 0, 0)});
    MovingBody a(listA), b(listB);
    const zvpCollisionDispatcher::Agent3Funcs funcs =
        zvpMidphaseAgent3_makeFuncs(zvpCollectionCollectionAgent3_process, zvpCollectionCollectionAgent3_updateFilter);
    f.create(funcs, a, b);

    // One entry more than the largest number of pairs, for the closing invalid pair.
    zvpShapeKeyPair pairs[ZV_COLLECTION_AGENT3_MAX_KEY_PAIRS + 1];
    EXPECT_EQ(4, zvpCollectionCollectionAgent3_findKeyPairs(f.m_in, listA, listB, pairs));
    // With half extents of 0.4, A's boxes span -0.4 to 0.4, 0.6 to 1.4 and 1.6 to 2.4; B's first
    // two span 0.1 to 0.9 and 1.1 to 1.9. A's middle box therefore meets both, and B's third box
    // meets none.
    const std::vector<std::pair<zvUint32, zvUint32>> expected = {{0, 0}, {1, 0}, {1, 1}, {2, 1}};
    EXPECT_EQ(expected, pairsOf(pairs));
    f.step();
    EXPECT_EQ(4u, g_childLog.live.size());

    a.place(zvVector4f(0, 5, 0));
    EXPECT_EQ(0, zvpCollectionCollectionAgent3_findKeyPairs(f.m_in, listA, listB, pairs));
    // With no overlap the closing pair is the first entry, so the array can be read even when the
    // count is 0.
    EXPECT_EQ(ZV_INVALID_SHAPE_KEY, pairs[0].m_shapeKeyA);
    EXPECT_EQ(ZV_INVALID_SHAPE_KEY, pairs[0].m_shapeKeyB);
    f.step();
    EXPECT_TRUE(g_childLog.live.empty());
    f.destroy();
    listA->removeReference();
    listB->removeReference();
}

TEST(zvpCollectionAgent3, ChildBoxesStayWithinTheirRoomAndTheIntegerSpace)
{
    MidphaseFixture f;
    zvpListShape* list = makeBoxList(grid(5));
    MovingBody body(list);
    zv1AxisSweep::AabbInt out[3];
    // A marker in the cell behind the capacity of 2; the list has five children, so the call has
    // to stop early.
    out[2].m_key = 0x12345678;
    {
        MessageCapture capture;
        EXPECT_EQ(2, zvpCollectionCollectionAgent3_calcChildAabbs(out, body, ZV_NULL, list, f.m_input, 2));
        EXPECT_TRUE(capture.hasId(0xAD9755BA));
    }
    EXPECT_EQ(0x12345678u, out[2].m_key) << "nothing written beyond the capacity";
    // (x + 1000) * 1000 for box 0 at x = 0 of half extent 0.4, tolerance 0.1.
    EXPECT_NEAR(999500.0, double(out[0].m_min[0]), 1.0);

    // Far outside the integer space: clamped to 0 and to 2^31 - 2^17.
    f.m_input.m_aabb32Info.m_bitScale = zvVector4f(1e9f, 1e9f, 1e9f, 0);
    EXPECT_EQ(2, zvpCollectionCollectionAgent3_calcChildAabbs(out, body, ZV_NULL, list, f.m_input, 2));
    EXPECT_EQ(0x7FFE0000u, out[0].m_max[0]);
    // The offset is added before scaling, so the lower side becomes about -1000 * 1e9 and is held
    // at 0.
    f.m_input.m_aabb32Info.m_bitOffsetLow = zvVector4f(-1e3f, -1e3f, -1e3f, 0);
    EXPECT_EQ(2, zvpCollectionCollectionAgent3_calcChildAabbs(out, body, ZV_NULL, list, f.m_input, 2));
    EXPECT_EQ(0u, out[0].m_min[0]);
    list->removeReference();
}

TEST(zvpCollectionAgent3, CachedChildBoxesWidenForContinuousQuality)
{
    MidphaseFixture f;
    zvpListShape* list = makeBoxList(grid(2));
    MovingBody body(list);
    zvpCollidableBoundingVolumeData& bv = body.m_collidable.m_boundingVolumeData;
    ASSERT_TRUE(body.m_collidable.allocateBoundingVolumeData(2));
    bv.m_min[0] = 0;
    bv.m_max[0] = 100;
    bv.m_expansionShift = 2;
    for (int i = 0; i < 2; ++i)
    {
        zvAabbUint32& c = bv.m_childShapeAabbs[i];
        c = zvAabbUint32();
        // Box 0 starts at 100 and box 1 at 50, so the stored order is not the order of the
        // minimums.
        c.m_min[0] = c.m_min[1] = c.m_min[2] = 100u - 50u * zvUint32(i);
        c.m_max[0] = c.m_max[1] = c.m_max[2] = 200;
        // The expansions are 10 and 30 and are shifted left by m_expansionShift before use, so
        // they count as 40 and 120.
        c.m_expansionMin[0] = zvUint8(10 + 20 * i);
        c.m_expansionMax[0] = 1;
        bv.m_childShapeKeys[i] = zvpShapeKey(7 + i);
    }
    zvpCollisionQualityInfo quality = *f.m_input.m_collisionQualityInfo;
    f.m_input.m_collisionQualityInfo = &quality;
    zv1AxisSweep::AabbInt out[2];
    for (int continuous : {0, 1})
    {
        quality.m_continuous = continuous;
        ASSERT_EQ(2, zvpCollectionCollectionAgent3_calcChildAabbs(out, body, ZV_NULL, list, f.m_input, 2));
        if (!continuous)
        {
            // Without continuous quality the cached boxes come out unwidened and in stored order:
            // key 7 stays first although key 8 starts lower.
            EXPECT_EQ(7u, out[0].m_key);
            EXPECT_EQ(100u, out[0].m_min[0]);
            EXPECT_EQ(200u, out[0].m_max[0]);
        }
        else
        {
            // Key 8 (min 50 - 30 * 4, held at 0) now sorts before key 7 (100 - 40).
            EXPECT_EQ(8u, out[0].m_key);
            EXPECT_EQ(0u, out[0].m_min[0]);
            EXPECT_EQ(60u, out[1].m_min[0]);
            // The upper side grows in the same way: 200 + 1 * 4.
            EXPECT_EQ(204u, out[1].m_max[0]);
        }
    }
    list->removeReference();
}

TEST(zvpCollectionAgent3, TreesWithoutListsWarnOnce)
{
    MidphaseFixture f;
    zvpListShape* list = makeBoxList(grid(3));
    BruteForceTree treeA(list), treeB(list);
    MovingBody a(&treeA), b(&treeB);
    // No agent is created here, so the input's bodies and transform are filled in by hand.
    f.m_in.m_bodyA = &a.m_collidable;
    f.m_in.m_bodyB = &b.m_collidable;
    f.m_in.m_aTb.setIdentity();
    zvpShapeKeyPair pairs[ZV_COLLECTION_AGENT3_MAX_KEY_PAIRS + 1];
    MessageCapture capture;
    // Both grids are the same and their boxes leave gaps of 1.2, so each child meets just its
    // twin.
    EXPECT_EQ(3, zvpCollectionCollectionAgent3_findKeyPairs(f.m_in, list, list, pairs));
    EXPECT_EQ(1, capture.countId(0xAD744AA3));
    zvpCollectionCollectionAgent3_findKeyPairs(f.m_in, list, list, pairs);
    EXPECT_EQ(1, capture.countId(0xAD744AA3));
    // The warning is switched off after its first report. That state sits in the shared error
    // handler and would outlast this test, so it is switched on again.
    if (zvError* handler = zvError::getInstancePtr())
        handler->setEnabled(0xAD744AA3, true);
    list->removeReference();
}
