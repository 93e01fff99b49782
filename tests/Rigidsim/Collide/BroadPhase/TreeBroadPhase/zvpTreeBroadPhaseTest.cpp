// The 16-bit tree broadphase: what it adds to the operations it shares with
// the 32-bit one (type, capabilities, registration, the 16-bit limits, the
// mended group choice) and the behaviours the world relies on.

#include <Rigidsim/Collide/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase.h>

#include <Rigidsim/Internal/BroadPhase/zvpWorldBroadPhaseHooks.h>
#include <Rigidsim/Internal/BroadPhase/zvpTreeBroadPhaseTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <random>
#include <deque>
#include <vector>

using namespace zvTreeTest;
using zvBpTest::box;

namespace
{
    typedef zvArray<zvpBroadPhaseHandlePair> Pairs;
    typedef zvpTreeBroadPhase Tbp;

    typedef zvBpTest::CastRecorder Recorder;

    struct Tree16 : public ::testing::Test
    {
        void SetUp() override { bp = makeTree<Tbp>(); }
        void TearDown() override { bp->removeReference(); }
        FakeBody& body(int motion = zvpRigidBodyAccess::MOTION_DYNAMIC, int type = BROAD_PHASE_ENTITY)
        {
            return bodies.emplace_back(motion, type);
        }
        const zvpTreeBroadPhaseHandle& recordOf(const zvpBroadPhaseHandle* h) const
        {
            return bp->getHandles(Tbp::isUserId(h->m_id) ? 1 : 0)[int(h->m_id & ~Tbp::USER_ID_BIT)];
        }
        zvAabb leafBox(const zvpBroadPhaseHandle* h) const
        {
            zvAabb b;
            bp->getAabb(h, b);
            return b;
        }
        void expectConsistent() { zvTreeTest::expectConsistent(*bp); }

        ScopedFakeBodies fakes;
        std::deque<FakeBody> bodies;
        Tbp* bp = nullptr;
    };

    /// A handle of the entity type whose owner offset leads to a collidable of another kind.
    struct ForeignOwner
    {
        ForeignOwner() : m_handle(BROAD_PHASE_ENTITY), m_owner(BROAD_PHASE_PHANTOM)
        {
            const std::ptrdiff_t d = reinterpret_cast<char*>(&m_owner) - reinterpret_cast<char*>(&m_handle);
            EXPECT_LT(d, 127);
            m_handle.m_ownerOffset = zvInt8(d);
        }
        zvpTypedBroadPhaseHandle m_handle;
        zvpCollidable m_owner;
    };
} // namespace

TEST_F(Tree16, NewObjectTuningIdsAndCapabilities)
{
    EXPECT_EQ(zvpBroadPhase::BROADPHASE_TREE_16BIT, bp->getType());
    EXPECT_EQ(2, int(bp->getType()));
    EXPECT_EQ(0, bp->getNumObjects());
    EXPECT_EQ(1, bp->getHandles(0).getSize());
    EXPECT_EQ(0x3C23D70Au, std::bit_cast<zvUint32>(bp->getAabbMargin().getComponent<0>()));
    EXPECT_EQ(0x3C888889u, std::bit_cast<zvUint32>(bp->getOptimizationFraction().getComponent<1>()));
    EXPECT_EQ(2.0f, bp->getVelocityMultiplier().getComponent<2>());
    EXPECT_EQ(0u, bp->getNumSortingPasses());
    EXPECT_EQ(bp, bp->getBroadPhaseWithCapability(zvpBroadPhase::CAPABILITY_RAY_CAST));
    EXPECT_EQ(nullptr, bp->getBroadPhaseWithCapability(0));
    EXPECT_EQ(int(sizeof(Tbp) + sizeof(zvpTreeBroadPhaseHandle)), bp->getStorageSize());

    Pairs pairs;
    FakeBody& a = body();
    bp->addObject(a.handle(), box(0, 0, 0, 1, 1, 1), pairs);
    zvpBroadPhaseHandle user;
    zvpBroadPhaseHandle* users[1] = {&user};
    const zvAabb userBox = box(0, 0, 0, 1, 1, 1);
    bp->addUserObjects(1, users, &userBox);
    EXPECT_EQ(1u, a.handle()->m_id);
    EXPECT_EQ(0x80000000u, user.m_id);
    EXPECT_EQ(0, pairs.getSize());
    // Both trees' nodes are 32 bytes.
    EXPECT_EQ(int(sizeof(Tbp) + 3 * sizeof(zvpTreeBroadPhaseHandle)) +
                  32 * (bp->getTree(3).m_nodes.getSize() + bp->getTree(4).m_nodes.getSize()),
              bp->getStorageSize());
    bp->removeUserObjects(1, users);
}

TEST(zvpTreeBroadPhase, ChildAnswersWhatTheTreesDoNot)
{
    zvp3AxisSweep* sweep = zvBpTest::makeSweep(100.0f, 0);
    zvpBroadPhase* tree = zvpTreeBroadPhase_create(sweep);
    sweep->removeReference();
    EXPECT_EQ(tree, tree->getBroadPhaseWithCapability(7));
    EXPECT_EQ(sweep->getBroadPhaseWithCapability(0), tree->getBroadPhaseWithCapability(0));
    tree->removeReference();
}

TEST_F(Tree16, ComponentFillsBothSlotsAndEmptySlotsAreReported)
{
    zvpBroadPhase::s_createTreeBroadPhaseFunction = ZV_NULL;
    zvpWorldBroadPhaseHooks::s_treeBroadPhaseStepHook = ZV_NULL;
    {
        zvTest::MessageCapture cap;
        EXPECT_EQ(nullptr, zvpWorldBroadPhaseHooks::createTreeBroadPhase(ZV_NULL));
        zvpWorldBroadPhaseHooks::afterStep(bp, 0.5f);
        EXPECT_EQ(2, cap.count("zvpTreeBroadPhase is not registered"));
        EXPECT_EQ(0.0f, bp->getPredictionTime());
    }
    zvOptionalComponent& component = zvpTreeBroadPhase_registerComponent();
    EXPECT_STREQ("zvpTreeBroadPhase", component.getName());
    component.request();
    EXPECT_EQ(&zvpTreeBroadPhase_create, zvpBroadPhase::s_createTreeBroadPhaseFunction);
    EXPECT_EQ(&zvpTreeBroadPhase_stepUpdateFunction, zvpWorldBroadPhaseHooks::s_treeBroadPhaseStepHook);
    zvpWorldBroadPhaseHooks::afterStep(bp, 0.5f);
    EXPECT_EQ(1.0f, bp->getPredictionTime());

    zvpBroadPhase* made = zvpWorldBroadPhaseHooks::createTreeBroadPhase(ZV_NULL);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(zvpBroadPhase::BROADPHASE_TREE_16BIT, made->getType());
    // The function leaves a broadphase of another type alone after the report.
    zvpTreeBroadPhase32* other = makeTree<zvpTreeBroadPhase32>();
    zvTest::MessageCapture cap;
    zvpTreeBroadPhase_stepUpdateFunction(other, 0.5f);
    EXPECT_TRUE(cap.hasId(0x1e490a16));
    EXPECT_EQ(0.0f, other->getPredictionTime());
    other->removeReference();
    made->removeReference();
}

TEST_F(Tree16, GroupsByHandleTypeAndUnreachableBodiesStayStill)
{
    struct Row
    {
        int motion;
        int type;
        int group;
    };
    const Row rows[] = {{zvpRigidBodyAccess::MOTION_FIXED, BROAD_PHASE_ENTITY, 2},
                        {zvpRigidBodyAccess::MOTION_KEYFRAMED, BROAD_PHASE_ENTITY, 2},
                        {zvpRigidBodyAccess::MOTION_DYNAMIC, BROAD_PHASE_ENTITY, 3},
                        {0, BROAD_PHASE_PHANTOM, 1},
                        {0, BROAD_PHASE_BORDER, 1},
                        {0, BROAD_PHASE_INVALID, 2}};
    Pairs pairs;
    for (const Row& r : rows)
    {
        FakeBody& b = body(r.motion, r.type);
        bp->addObject(b.handle(), box(0, 0, 0, 1, 1, 1), pairs);
        EXPECT_EQ(r.group, recordOf(b.handle()).getTreeIndex()) << r.motion << " " << r.type;
    }

    // No owner, or an owner that is no rigid body: reported, then kept with the fixed bodies, at rest.
    zvpTypedBroadPhaseHandle unowned(BROAD_PHASE_ENTITY);
    ForeignOwner foreign;
    zvTest::MessageCapture cap;
    bp->addObject(&unowned, box(5, 5, 5, 6, 6, 6), pairs);
    EXPECT_TRUE(cap.hasId(0xfe456f35));
    bp->addObject(&foreign.m_handle, box(5, 5, 5, 6, 6, 6), pairs);
    EXPECT_TRUE(cap.hasId(0xad904061));
    EXPECT_EQ(2, recordOf(&unowned).getTreeIndex());
    EXPECT_EQ(2, recordOf(&foreign.m_handle).getTreeIndex());
    bp->removeObject(&unowned, pairs);
    bp->removeObject(&foreign.m_handle, pairs);
    cap.clear();
    expectConsistent();
}

TEST_F(Tree16, IntegerBoxesUseTheOffsetAndScaleAndAreReportedOnceWithout)
{
    alignas(16) zvAabbUint32 q = {};
    zvAabb out;
    Tbp* raw = new Tbp();
    {
        zvTest::MessageCapture cap;
        raw->convertAabb(q, out);
        raw->convertAabb(q, out);
        EXPECT_EQ(1, cap.countId(0x2b7a0a12));
    }
    raw->set32BitOffsetAndScale(zvVector4f(-10, -10, -10), zvVector4f(-10, -10, -10), zvVector4f(2, 2, 2));
    raw->convertAabb(q, out);
    EXPECT_TRUE(out.m_min.allExactlyEqual<3>(zvVector4f(10, 10, 10)));
    EXPECT_TRUE(out.m_max.allExactlyEqual<3>(zvVector4f(10, 10, 10)));
    zvVector4f lo, hi;
    raw->get32BitOffsets(lo, hi);
    EXPECT_EQ(-10.0f, lo.getComponent<0>());
    raw->removeReference();
}

TEST_F(Tree16, PairsOfBatchesAndRenumberingOnRemoval)
{
    zvArray<zvpBroadPhaseHandle*> handles;
    zvArray<zvAabb> boxes;
    for (int i = 0; i < 9; i++)
    {
        handles.pushBack(body().handle());
        boxes.pushBack(i < 8 ? box(10.0f * float(i), 0, 0, 10.0f * float(i) + 1, 1, 1) : box(-1, 0, 0, 80, 1, 1));
    }
    Pairs pairs;
    bp->addObjectBatch(handles, boxes, pairs);
    // The ninth is in a chunk of its own and still meets the first eight, once each.
    ASSERT_EQ(8, pairs.getSize());
    for (const zvpBroadPhaseHandlePair& p : pairs)
        EXPECT_EQ(handles[8], p.m_a);

    Pairs removed;
    zvpBroadPhaseHandle* third = handles[2];
    bp->removeObject(third, removed);
    EXPECT_EQ(0u, third->m_id);
    EXPECT_EQ(3u, handles[8]->m_id) << "the last record takes the freed id";
    ASSERT_EQ(1, removed.getSize());
    EXPECT_EQ(third, removed[0].m_a);
    EXPECT_EQ(handles[8], removed[0].m_b);
    expectConsistent();
}

TEST_F(Tree16, MovingBodiesRefreshOnTheirScheduleAndFixedOnesOnEveryUpdate)
{
    Pairs pairs, added, removed;
    FakeBody& dynamic = body();
    FakeBody& fixed = body(zvpRigidBodyAccess::MOTION_FIXED);
    const zvAabb d = box(0, 0, 0, 1, 1, 1);
    const zvAabb f = box(10, 0, 0, 11, 1, 1);
    bp->addObject(dynamic.handle(), d, pairs);
    bp->addObject(fixed.handle(), f, pairs);
    zvpBroadPhaseHandle* both[2] = {dynamic.handle(), fixed.handle()};
    const zvAabb boxes[2] = {d, f};
    auto grown = [](const zvAabb& b, float m)
    {
        return box(b.m_min.getComponent<0>() - m, b.m_min.getComponent<1>() - m, b.m_min.getComponent<2>() - m,
                   b.m_max.getComponent<0>() + m, b.m_max.getComponent<1>() + m, b.m_max.getComponent<2>() + m);
    };
    // Id 1 counts from 1: its refresh comes with update 127.
    for (int update = 1; update <= 127; update++)
    {
        bp->updateAabbs(both, boxes, 2, added, removed);
        const zvAabb leaf = leafBox(dynamic.handle());
        if (update < 127)
            ASSERT_TRUE(leaf.m_max.allExactlyEqual<3>(d.m_max)) << "update " << update;
        else
            EXPECT_TRUE(leaf.m_max.allExactlyEqual<3>(grown(d, 0.01f).m_max));
        ASSERT_TRUE(leafBox(fixed.handle()).m_min.allExactlyEqual<3>(grown(f, 0.01f).m_min));
    }
    EXPECT_EQ(0, added.getSize());
    EXPECT_EQ(0, removed.getSize());
}

TEST_F(Tree16, CastFractionsCarryAcrossGroupsAndBundlesNameTheirRays)
{
    Pairs pairs;
    FakeBody& phantom = body(0, BROAD_PHASE_PHANTOM);
    FakeBody& near = body();
    FakeBody& far = body();
    bp->addObject(phantom.handle(), box(4, -1, -1, 5, 1, 1), pairs);
    bp->addObject(near.handle(), box(2, -1, -1, 3, 1, 1), pairs);
    bp->addObject(far.handle(), box(8, -1, -1, 9, 1, 1), pairs);

    zvpBroadPhase::zvpCastRayInput in;
    in.m_from.set(0, 0, 0);
    const zvVector4f to(10, 0, 0);
    in.m_numCasts = 1;
    in.m_toBase = &to;
    Recorder r;
    r.answer = 0.5f;
    bp->castRay(in, &r, 0);
    // Group 1 answers 0.5 first: group 3 is then searched only to x = 5.
    EXPECT_EQ((std::vector<const zvpBroadPhaseHandle*>{phantom.handle(), near.handle()}), r.hits);

    zvVector4f ends[5];
    for (int i = 0; i < 5; i++)
        ends[i].set(10, 0, 0.01f * float(i));
    in.m_numCasts = 5;
    in.m_toBase = ends;
    in.m_toStriding = int(sizeof(zvVector4f));
    Recorder shared;
    bp->castRay(in, &shared, 0);
    std::vector<int> nearIndices;
    for (size_t i = 0; i < shared.hits.size(); i++)
    {
        if (shared.hits[i] == near.handle())
            nearIndices.push_back(shared.indices[i]);
    }
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), nearIndices);
}

TEST_F(Tree16, StepUpdateSetsThePredictionOptimisesAndRebuildsOnce)
{
    zvArray<zvpBroadPhaseHandle*> handles;
    zvArray<zvAabb> boxes;
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> pos(-50.0f, 50.0f);
    for (int i = 0; i < 120; i++)
    {
        handles.pushBack(body().handle());
        const float x = pos(rng), y = pos(rng), z = pos(rng);
        boxes.pushBack(box(x, y, z, x + 1, y + 1, z + 1));
    }
    Pairs pairs;
    bp->addObjectBatch(handles, boxes, pairs);
    bp->stepUpdate(0.25f);
    EXPECT_EQ(0.5f, bp->getPredictionTime());
    EXPECT_EQ(2u, bp->getTree(3).m_path) << "120 leaves / 60, rounded";
    EXPECT_EQ(1u, bp->getTree(3).m_root) << "rebuilt and compacted";
    for (zvpBroadPhaseHandle* h : handles)
    {
        const zvUint32 leaf = recordOf(h).getNodeIndex();
        ASSERT_TRUE(bp->getTree(3).isLeaf(leaf));
        ASSERT_EQ(h->m_id, bp->getTree(3).getLeafData(leaf));
    }
    EXPECT_TRUE(bp->m_firstStepDone);
    // Later steps optimise again without rebuilding: the sorted layout drifts.
    bp->stepUpdate(0.0f);
    EXPECT_EQ(0.0f, bp->getPredictionTime());
    EXPECT_EQ(4u, bp->getTree(3).m_path);
    expectConsistent();
}

TEST_F(Tree16, HybridDefragmentSeatsRecordsAtTheirIdsAndCastsStillSearchTheTrees)
{
    bp->removeReference();
    zvp3AxisSweep* sweep = zvBpTest::makeSweep(100.0f, 0);
    bp = makeTree<Tbp>(sweep);
    sweep->removeReference();
    Pairs pairs, removed;
    std::vector<zvpBroadPhaseHandle*> handles;
    for (int i = 0; i < 6; i++)
    {
        handles.push_back(body().handle());
        bp->addObject(handles.back(), box(3.0f * float(i), 0, 0, 3.0f * float(i) + 1, 1, 1), pairs);
    }
    bp->removeObject(handles[1], removed);
    bp->removeObject(handles[3], removed);
    bp->defragment();
    const zvpTreeBroadPhaseHandleArray& table = bp->getHandles(0);
    EXPECT_NE(nullptr, table[table.getSize() - 1].m_bpHandle);
    for (int i = 1; i < table.getSize(); i++)
    {
        if (table[i].m_bpHandle != nullptr)
        {
            EXPECT_EQ(zvUint32(i), table[i].m_bpHandle->m_id);
        }
    }
    expectConsistent();

    zvpBroadPhase::zvpCastAabbInput in;
    in.m_from.set(-5, 0.5f, 0.5f);
    in.m_to.set(20, 0.5f, 0.5f);
    in.m_halfExtents.set(0.1f, 0.1f, 0.1f);
    Recorder r;
    bp->castAabb(in, r);
    EXPECT_EQ(4u, r.hits.size());
}

TEST_F(Tree16, SortedConvexVolumeOrdersHitsAcrossGroupsNearestFirst)
{
    Pairs pairs;
    FakeBody& phantom = body(0, BROAD_PHASE_PHANTOM);
    FakeBody& fixed = body(zvpRigidBodyAccess::MOTION_FIXED);
    FakeBody& dynamic = body();
    bp->addObject(phantom.handle(), box(4, 0, 0, 5, 1, 1), pairs);
    bp->addObject(fixed.handle(), box(1, 0, 0, 2, 1, 1), pairs);
    bp->addObject(dynamic.handle(), box(3, 0, 0, 4, 1, 1), pairs);
    zvpBroadPhaseHandle user;
    zvpBroadPhaseHandle* users[1] = {&user};
    const zvAabb userBox = box(2, 0, 0, 3, 1, 1);
    bp->addUserObjects(1, users, &userBox);
    // Everything with x >= 0.5 and x <= 4.5.
    const zvVector4f planes[2] = {zvVector4f(-1, 0, 0, 0.5f), zvVector4f(1, 0, 0, -4.5f)};

    zvArray<zvpBroadPhaseHandle*> found;
    found.pushBack(&user);
    bp->queryConvexVolumeSorted(zvVector4f(1, 0, 0), planes, 2, found, 0);
    EXPECT_EQ(0, found.getSize());
    bp->queryConvexVolumeSorted(zvVector4f(1, 0, 0), planes, 2, found, Tbp::GROUPS_ALL);
    ASSERT_EQ(4, found.getSize());
    EXPECT_EQ(fixed.handle(), found[0]);
    EXPECT_EQ(&user, found[1]);
    EXPECT_EQ(dynamic.handle(), found[2]);
    EXPECT_EQ(phantom.handle(), found[3]);
    // Unsorted, the groups come in order and the array is appended to.
    bp->queryConvexVolume(planes, 2, found, Tbp::GROUPS_PHANTOMS | Tbp::GROUPS_USER_OBJECTS);
    ASSERT_EQ(6, found.getSize());
    EXPECT_EQ(phantom.handle(), found[4]);
    EXPECT_EQ(&user, found[5]);
    bp->removeUserObjects(1, users);
}
