#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase32.h>

#include <Rigidsim/Internal/BroadPhase/zvpWorldBroadPhaseHooks.h>
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>
#include <Common/Base/Config/zvOptionalComponent.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include "zvpTreeBroadPhaseTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>
#include <vector>

using namespace zvTreeTest;
using zvBpTest::box;

namespace
{
    typedef zvArray<zvpBroadPhaseHandlePair> Pairs;
    typedef zvpTreeBroadPhase32 Tbp;

    typedef zvBpTest::CastRecorder Recorder;

    /// Counts the requests and refuses every one from the one counted m_from (from 0) on: a batch falls
    /// back on one object at a time when refused, so only a lasting refusal reaches the single removals.
    class RefuseFromAllocator : public zvTest::ForwardingAllocator
    {
    public:
        using ForwardingAllocator::ForwardingAllocator;
        void* allocateBlock(int size) override { return m_count++ >= m_from ? ZV_NULL : m_next.allocateBlock(size); }
        int m_count = 0;
        int m_from = 0;
    };

    struct TreeFixture : public ::testing::Test
    {
        void SetUp() override { bp = makeTree(); }
        void TearDown() override
        {
            if (bp)
            {
                bp->removeReference();
            }
        }
        /// Replaces the tree with one mirroring a fresh sweep child, which the tree keeps alive.
        zvp3AxisSweep* useHybrid(int markers)
        {
            zvp3AxisSweep* sweep = zvBpTest::makeSweep(100.0f, markers);
            bp->removeReference();
            bp = makeTree(sweep);
            sweep->removeReference();
            return sweep;
        }
        FakeBody& body(int motion = zvpRigidBodyAccess::MOTION_DYNAMIC, int type = BROAD_PHASE_ENTITY)
        {
            return bodies.emplace_back(motion, type);
        }
        int treeOf(zvpBroadPhaseHandle* h) const
        {
            const Tbp::HandleArray& t = bp->getHandles(Tbp::isUserId(h->m_id) ? 1 : 0);
            return t[int(h->m_id & ~Tbp::USER_ID_BIT)].getTreeIndex();
        }
        void expectConsistent() { zvTreeTest::expectConsistent(*bp); }
        /// n boxes along x, box i from step * i to step * i + width, with their pairs.
        std::vector<FakeBody*> row(int n, float step, float width, int motion = zvpRigidBodyAccess::MOTION_DYNAMIC)
        {
            std::vector<FakeBody*> b;
            Pairs pairs;
            for (int i = 0; i < n; i++)
            {
                b.push_back(&body(motion));
                bp->addObject(b.back()->handle(), box(step * float(i), 0, 0, step * float(i) + width, 1, 1), pairs);
            }
            return b;
        }
        /// n bodies not added yet and their boxes along x, box i from start + i to start + i + width.
        void unaddedRow(int n, float start, float width, zvArray<zvpBroadPhaseHandle*>& handles, zvArray<zvAabb>& boxes)
        {
            for (int i = 0; i < n; i++)
            {
                handles.pushBack(body().handle());
                boxes.pushBack(box(start + float(i), 0, 0, start + width + float(i), 1, 1));
            }
        }
        /// Removes the first listed object alone, or all of them as a batch.
        void removeAloneOrBatch(bool batch, const zvArray<zvpBroadPhaseHandle*>& list, Pairs& removed)
        {
            if (batch)
            {
                bp->removeObjectBatch(list, removed);
            }
            else
            {
                bp->removeObject(list[0], removed);
            }
        }
        /// Runs a case per variant and per heap request refused in turn, from request 0, on a fresh tree
        /// each time, until a case fails or refuses nothing; run(variant, refuse) returns the requests made.
        template <typename RUN> void eachRefusal(int variants, RUN run)
        {
            for (int variant = 0; variant < variants && !::testing::Test::HasFailure(); variant++)
            {
                for (int refuse = 0; refuse < 32; ++refuse)
                {
                    SCOPED_TRACE(testing::Message() << "variant " << variant << ", request " << refuse);
                    const int made = run(variant, refuse);
                    bp->removeReference();
                    bp = makeTree();
                    if (::testing::Test::HasFailure() || made <= refuse)
                    {
                        break;
                    }
                }
            }
        }

        ScopedFakeBodies fakes;
        std::deque<FakeBody> bodies;
        Tbp* bp = nullptr;
    };
} // namespace

// ---------------------------------------------------------------------------
// Construction, tuning, registration

TEST_F(TreeFixture, NewBroadPhaseIsEmpty)
{
    EXPECT_EQ(bp->getType(), zvpBroadPhase::BROADPHASE_TREE_32BIT);
    EXPECT_EQ(bp->getNumObjects(), 0);
    EXPECT_EQ(bp->getHandles(0).getSize(), 1);
    EXPECT_EQ(bp->getHandles(0)[0].m_bpHandle, nullptr);
    EXPECT_EQ(bp->getSize(), int(sizeof(Tbp)));
    // One word, five tree records, one record: 4 + 160 + 8 = 172 with 32-bit pointers.
    EXPECT_EQ(bp->getMemoryFootprint(), int(sizeof(void*) + 5 * sizeof(Tbp::Tree) + sizeof(Tbp::Handle)));
    EXPECT_EQ(bp->getMemoryFootprint(), 224);
    EXPECT_EQ(bp->getBroadPhaseWithCapability(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(bp->getAabbCacheSize(), 0);
    zvVector4f mn, mx;
    bp->getExtents(mn, mx);
    EXPECT_FLOAT_EQ(mn.getComponent<3>(), 3.40282e38f);
    EXPECT_FLOAT_EQ(mx.getComponent<0>(), -3.40282e38f);
    zvArray<zvAabb> all;
    all.pushBack(box(0, 0, 0, 1, 1, 1));
    bp->getAllAabbs(all);
    EXPECT_EQ(all.getSize(), 0);
}

TEST_F(TreeFixture, TuningValues)
{
    EXPECT_FLOAT_EQ(bp->getMargin().getComponent<2>(), 0.01f);
    EXPECT_FLOAT_EQ(bp->getOptimizeFraction().getComponent<0>(), 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(bp->getPredictionFactor().getComponent<3>(), 2.0f);
    EXPECT_EQ(bp->getNumReorderSteps(), 0u);
    bp->setNumReorderSteps(5);
    EXPECT_EQ(bp->getNumReorderSteps(), 5u);
    zvTest::MessageCapture cap;
    bp->setNumReorderSteps(0xFFFFFF);
    EXPECT_EQ(bp->getNumReorderSteps(), 0xFFFFFFu);
    EXPECT_FALSE(cap.hasId(0xf0781100));
    bp->setNumReorderSteps(0x1000005);
    EXPECT_TRUE(cap.hasId(0xf0781100));
}

TEST(zvpTreeBroadPhase32, ChildReferenceIsHeldAndReleased)
{
    zvp3AxisSweep* sweep = zvBpTest::makeSweep(100.0f, 0);
    const int before = sweep->getReferenceCount();
    zvpBroadPhase* tree = zvpTreeBroadPhase32_create(sweep);
    EXPECT_EQ(sweep->getReferenceCount(), before + 1);
    EXPECT_EQ(tree->getBroadPhaseWithCapability(zvpBroadPhase::CAPABILITY_RAY_CAST), sweep);
    tree->removeReference();
    EXPECT_EQ(sweep->getReferenceCount(), before);
    sweep->removeReference();
}

TEST_F(TreeFixture, ComponentFillsTheWorldStepHook)
{
    zvOptionalComponent& registered = zvpTreeBroadPhase32_registerComponent();
    zvOptionalComponent* listed = nullptr;
    for (zvOptionalComponent* c = zvOptionalComponent::getFirst(); c; c = c->getNext())
    {
        if (std::strcmp(c->getName(), "zvpTreeBroadPhase32") == 0)
        {
            listed = c;
        }
    }
    ASSERT_EQ(listed, &registered);

    zvpWorldBroadPhaseHooks::s_treeBroadPhase32StepHook = ZV_NULL;
    {
        zvTest::MessageCapture cap;
        zvpWorldBroadPhaseHooks::afterStep(bp, 0.5f);
        EXPECT_TRUE(cap.contains("zvpTreeBroadPhase32 is not registered"));
        EXPECT_EQ(bp->getPredictionTime(), 0.0f);
    }
    listed->request();
    EXPECT_EQ(zvpWorldBroadPhaseHooks::s_treeBroadPhase32StepHook, &zvpTreeBroadPhase32_stepHook);
    zvpWorldBroadPhaseHooks::afterStep(bp, 0.5f);
    EXPECT_FLOAT_EQ(bp->getPredictionTime(), 1.0f);
    EXPECT_TRUE(listed->isUsed());

    // Other broadphase types get no hook; handing one to the hook is refused.
    zvp3AxisSweep* sweep = zvBpTest::makeSweep(10.0f, 0);
    zvTest::MessageCapture cap;
    zvpWorldBroadPhaseHooks::afterStep(sweep, 0.5f);
    EXPECT_TRUE(cap.lines().empty());
    zvpTreeBroadPhase32_stepHook(sweep, 0.5f);
    EXPECT_TRUE(cap.hasId(0x1e490a16));
    EXPECT_TRUE(cap.contains("broadPhase->getType() == zvpBroadPhase::BROADPHASE_TREE_32BIT"));
    sweep->removeReference();
}

// ---------------------------------------------------------------------------
// Adding and removing

TEST_F(TreeFixture, IdsFollowRecordsAndRemovalRenumbers)
{
    Pairs pairs;
    FakeBody* b[3] = {&body(), &body(), &body()};
    for (int i = 0; i < 3; i++)
    {
        bp->addObject(b[i]->handle(), box(10.0f * float(i), 0, 0, 10.0f * float(i) + 1, 1, 1), pairs);
        EXPECT_EQ(b[i]->handle()->m_id, zvUint32(i + 1));
    }
    EXPECT_EQ(pairs.getSize(), 0);
    bp->removeObject(b[0]->handle(), pairs);
    EXPECT_EQ(b[0]->handle()->m_id, 0u);
    EXPECT_EQ(b[2]->handle()->m_id, 1u);
    EXPECT_EQ(b[1]->handle()->m_id, 2u);
    EXPECT_EQ(bp->getNumObjects(), 2);
    zvAabb got;
    bp->getAabb(b[2]->handle(), got);
    EXPECT_EQ(got.m_min.getComponent<0>(), 20.0f);
    expectConsistent();
}

TEST_F(TreeFixture, NineOverlappingInOneBatch)
{
    zvArray<zvpBroadPhaseHandle*> handles;
    zvArray<zvAabb> boxes;
    for (int i = 0; i < 9; i++)
    {
        handles.pushBack(body().handle());
        boxes.pushBack(box(0.1f * float(i), 0, 0, 5, 5, 5));
    }
    Pairs pairs;
    bp->addObjectBatch(handles, boxes, pairs);
    ASSERT_EQ(pairs.getSize(), 36);
    std::set<zvBpTest::Key> unique;
    for (int i = 0; i < 36; i++)
    {
        const zvpBroadPhaseHandlePair& p = pairs[i];
        EXPECT_NE(p.m_a, p.m_b);
        unique.insert(zvBpTest::key(p.m_a, p.m_b));
        if (i < 28)
        {
            EXPECT_NE(p.m_a, handles[8]);
            EXPECT_NE(p.m_b, handles[8]);
        }
        else
        {
            EXPECT_EQ(p.m_a, handles[8]);
        }
    }
    EXPECT_EQ(unique.size(), 36u);
    expectConsistent();
}

TEST_F(TreeFixture, TreesByKindAndTouchingBoxesPair)
{
    Pairs pairs;
    FakeBody& keyframed = body(zvpRigidBodyAccess::MOTION_KEYFRAMED);
    FakeBody& fixed = body(zvpRigidBodyAccess::MOTION_FIXED);
    FakeBody& dynamic = body(zvpRigidBodyAccess::MOTION_DYNAMIC);
    FakeBody& phantom = body(0, BROAD_PHASE_PHANTOM);
    FakeBody& border = body(0, BROAD_PHASE_BORDER);
    FakeBody& other = body(0, 6);
    bp->addObject(keyframed.handle(), box(0, 0, 0, 1, 1, 1), pairs);
    bp->addObject(fixed.handle(), box(1, 0, 0, 2, 1, 1), pairs);
    ASSERT_EQ(pairs.getSize(), 1);
    EXPECT_EQ(pairs[0].m_a, fixed.handle());
    EXPECT_EQ(pairs[0].m_b, keyframed.handle());
    bp->addObject(dynamic.handle(), box(20, 0, 0, 21, 1, 1), pairs);
    bp->addObject(phantom.handle(), box(30, 0, 0, 31, 1, 1), pairs);
    bp->addObject(border.handle(), box(40, 0, 0, 41, 1, 1), pairs);
    bp->addObject(other.handle(), box(50, 0, 0, 51, 1, 1), pairs);
    EXPECT_EQ(treeOf(keyframed.handle()), 2);
    EXPECT_EQ(treeOf(fixed.handle()), 2);
    EXPECT_EQ(treeOf(dynamic.handle()), 3);
    EXPECT_EQ(treeOf(phantom.handle()), 1);
    EXPECT_EQ(treeOf(border.handle()), 1);
    EXPECT_EQ(treeOf(other.handle()), 2);
    EXPECT_EQ(bp->getTree(0).getNumLeaves(), 0);
    EXPECT_EQ(pairs.getSize(), 1);
}

TEST_F(TreeFixture, BatchRemoveReportsMutualPairOnce)
{
    Pairs pairs;
    FakeBody& a = body();
    FakeBody& b = body();
    FakeBody& c = body(zvpRigidBodyAccess::MOTION_FIXED);
    bp->addObject(a.handle(), box(0, 0, 0, 2, 2, 2), pairs);
    bp->addObject(b.handle(), box(1, 1, 1, 3, 3, 3), pairs);
    bp->addObject(c.handle(), box(1.5f, 1.5f, 1.5f, 5, 5, 5), pairs);
    EXPECT_EQ(pairs.getSize(), 3);
    zvArray<zvpBroadPhaseHandle*> removeList;
    removeList.pushBack(a.handle());
    removeList.pushBack(b.handle());
    Pairs removed;
    bp->removeObjectBatch(removeList, removed);
    ASSERT_EQ(removed.getSize(), 3);
    int ab = 0;
    for (const zvpBroadPhaseHandlePair& p : removed)
    {
        if (zvBpTest::key(p.m_a, p.m_b) == zvBpTest::key(a.handle(), b.handle()))
        {
            ab++;
            EXPECT_EQ(p.m_a, a.handle());
        }
    }
    EXPECT_EQ(ab, 1);
    EXPECT_EQ(c.handle()->m_id, 1u);
    expectConsistent();
}

TEST_F(TreeFixture, UserObjectsAnswerQueriesButNeverPair)
{
    Pairs pairs;
    FakeBody& regular = body();
    bp->addObject(regular.handle(), box(0, 0, 0, 2, 2, 2), pairs);
    zvpBroadPhaseHandle users[3];
    zvpBroadPhaseHandle* userList[3] = {&users[0], &users[1], &users[2]};
    const zvAabb userBoxes[3] = {box(1, 1, 1, 3, 3, 3), box(10, 0, 0, 11, 1, 1), box(20, 0, 0, 21, 1, 1)};
    bp->addUserObjects(3, userList, userBoxes);
    EXPECT_EQ(users[0].m_id, 0x80000000u);
    EXPECT_EQ(users[2].m_id, 0x80000002u);
    EXPECT_EQ(bp->getTree(4).getNumLeaves(), 3);
    EXPECT_EQ(bp->getNumObjects(), 4);
    zvArray<zvAabb> all;
    bp->getAllAabbs(all);
    EXPECT_EQ(all.getSize(), 4);

    FakeBody& late = body();
    bp->addObject(late.handle(), box(1, 1, 1, 4, 4, 4), pairs);
    ASSERT_EQ(pairs.getSize(), 1);
    EXPECT_EQ(pairs[0].m_b, regular.handle());

    Pairs found;
    bp->querySingleAabb(box(0.5f, 0.5f, 0.5f, 1.5f, 1.5f, 1.5f), found);
    std::set<const zvpBroadPhaseHandle*> got;
    for (const zvpBroadPhaseHandlePair& p : found)
    {
        EXPECT_EQ(p.m_a, nullptr);
        got.insert(p.m_b);
    }
    EXPECT_EQ(got, (std::set<const zvpBroadPhaseHandle*>{regular.handle(), late.handle(), &users[0]}));

    // Removing the first user object moves the last into its place.
    bp->removeUserObjects(1, userList);
    EXPECT_EQ(users[0].m_id, 0u);
    EXPECT_EQ(users[2].m_id, 0x80000000u);
    EXPECT_EQ(users[1].m_id, 0x80000001u);
    expectConsistent();

    zvTest::MessageCapture cap;
    bp->removeUserObjects(1, userList);
    EXPECT_TRUE(cap.hasId(0xd2d7834a));
    users[0].m_id = 0x80000001u;
    bp->removeUserObjects(1, userList);
    EXPECT_TRUE(cap.hasId(0xd2d7834b));
    EXPECT_EQ(users[1].m_id, 0x80000001u);
    users[0].m_id = 0;
    cap.clear();
    expectConsistent();
}

// ---------------------------------------------------------------------------
// Updates and prediction

TEST_F(TreeFixture, PredictedBoxOfAMovingBody)
{
    Pairs pairs, added, removed;
    FakeBody& mover = body();
    FakeBody& still = body(zvpRigidBodyAccess::MOTION_FIXED);
    bp->addObject(still.handle(), box(50, 50, 50, 51, 51, 51), pairs);
    bp->addObject(mover.handle(), box(0, 0, 0, 1, 1, 1), pairs);
    zvpBroadPhaseHandle* h = mover.handle();

    const float v = 3.0f, t = 1.0f / 60.0f;
    mover.m_velocity.set(v, 0, 0);
    // Before the first step nothing is swept.
    zvAabb b = box(2, 0, 0, 3, 1, 1);
    bp->updateAabbs(&h, &b, 1, added, removed);
    zvAabb stored;
    bp->getAabb(h, stored);
    EXPECT_EQ(stored.m_max.getComponent<0>(), 3.0f);

    bp->step(t);
    EXPECT_FLOAT_EQ(bp->getPredictionTime(), 2 * t);
    b = box(5, 0, 0, 6, 1, 1);
    bp->updateAabbs(&h, &b, 1, added, removed);
    bp->getAabb(h, stored);
    EXPECT_EQ(stored.m_min.getComponent<0>(), 5.0f);
    EXPECT_FLOAT_EQ(stored.m_max.getComponent<0>(), 6.0f + 2 * t * v);
    EXPECT_EQ(stored.m_min.getComponent<1>(), 0.0f);
    EXPECT_EQ(stored.m_max.getComponent<2>(), 1.0f);

    // Inside the fat box nothing changes, except when the counter wraps to 0:
    // then the leaf takes the given box plus the margin.
    const zvUint32 before = bp->getHandles(0)[int(h->m_id)].getUpdateCount();
    auto snapshot = [this]()
    {
        const Tbp::Tree& t3 = bp->getTree(3);
        const char* p = reinterpret_cast<const char*>(t3.m_nodes.begin());
        return std::vector<char>(p, p + size_t(t3.m_nodes.getSize()) * sizeof(Tbp::Tree::Node));
    };
    std::vector<char> nodes = snapshot();
    zvAabb prev = stored;
    const zvAabb inside = box(5.01f, 0, 0, 6.01f, 1, 1);
    int changes = 0, exact = -1;
    for (int i = 1; i <= 128; i++)
    {
        bp->updateAabbs(&h, &inside, 1, added, removed);
        bp->getAabb(h, stored);
        if (std::memcmp(&stored, &prev, sizeof(zvAabb)) != 0)
        {
            changes++;
            exact = i;
            EXPECT_FLOAT_EQ(stored.m_min.getComponent<0>(), 5.01f - 0.01f);
            EXPECT_FLOAT_EQ(stored.m_max.getComponent<0>(), 6.01f + 0.01f);
            prev = stored;
            nodes = snapshot();
        }
        else
        {
            EXPECT_EQ(snapshot(), nodes) << i;
        }
    }
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(exact, int(128 - before));
    EXPECT_EQ(added.getSize(), 0);
    EXPECT_EQ(removed.getSize(), 0);
}

TEST_F(TreeFixture, FixedBodyGrowsByTheMarginOnEveryUpdate)
{
    Pairs pairs, added, removed;
    FakeBody& f = body(zvpRigidBodyAccess::MOTION_FIXED);
    FakeBody& near = body(zvpRigidBodyAccess::MOTION_FIXED);
    bp->addObject(f.handle(), box(0, 0, 0, 1, 1, 1), pairs);
    bp->addObject(near.handle(), box(1.005f, 0, 0, 2, 1, 1), pairs);
    zvpBroadPhaseHandle* h = f.handle();
    const zvAabb same = box(0, 0, 0, 1, 1, 1);
    bp->updateAabbs(&h, &same, 1, added, removed);
    zvAabb stored;
    bp->getAabb(h, stored);
    EXPECT_FLOAT_EQ(stored.m_min.getComponent<1>(), -0.01f);
    EXPECT_FLOAT_EQ(stored.m_max.getComponent<0>(), 1.01f);
    ASSERT_EQ(added.getSize(), 1);
    EXPECT_EQ(added[0].m_a, h);
    EXPECT_EQ(added[0].m_b, near.handle());
}

TEST_F(TreeFixture, UserObjectUpdatesWithAndWithoutVelocity)
{
    zvpBroadPhaseHandle u;
    zvpBroadPhaseHandle* list[1] = {&u};
    const zvAabb b0 = box(0, 0, 0, 1, 1, 1);
    bp->addUserObjects(1, list, &b0);
    bp->step(0.5f);
    const zvAabb b1 = box(3, 0, 0, 4, 1, 1);
    bp->updateUserObjects(1, list, &b1, ZV_NULL);
    zvAabb stored;
    bp->getAabb(&u, stored);
    EXPECT_EQ(stored.m_max.getComponent<0>(), 4.0f);
    // The factor enters twice: velocity x factor x (step time x factor).
    const zvVector4f vel(1, 0, 0);
    const zvAabb b2 = box(6, 0, 0, 7, 1, 1);
    bp->updateUserObjects(1, list, &b2, &vel);
    bp->getAabb(&u, stored);
    EXPECT_FLOAT_EQ(stored.m_max.getComponent<0>(), 7.0f + 1.0f * 2.0f * 1.0f);

    zvTest::MessageCapture cap;
    FakeBody& regular = body();
    Pairs pairs, added, removed;
    bp->addObject(regular.handle(), b0, pairs);
    zvpBroadPhaseHandle* r = regular.handle();
    bp->updateUserObjects(1, &r, &b1, ZV_NULL);
    EXPECT_TRUE(cap.hasId(0xd2d7834a));
    zvpBroadPhaseHandle* up = &u;
    bp->updateAabbs(&up, &b1, 1, added, removed);
    EXPECT_TRUE(cap.hasId(0x7762906f));
}

TEST_F(TreeFixture, ShiftsMoveNothingStandalone)
{
    Pairs pairs;
    FakeBody& a = body();
    bp->addObject(a.handle(), box(0, 0, 0, 1, 1, 1), pairs);
    zvVector4f eff(9, 9, 9, 9);
    bp->shiftAllObjects(zvVector4f(5, 5, 5), eff, pairs);
    EXPECT_TRUE(eff.allExactlyEqual<4>(zvVector4f(0, 0, 0, 0)));
    zvTest::MessageCapture cap;
    eff.set(9, 9, 9, 9);
    bp->shiftBroadPhase(zvVector4f(5, 5, 5), eff, pairs);
    EXPECT_TRUE(cap.hasId(0xa2b0295f));
    EXPECT_TRUE(eff.allExactlyEqual<4>(zvVector4f(0, 0, 0, 0)));
    zvAabb stored;
    bp->getAabb(a.handle(), stored);
    EXPECT_EQ(stored.m_min.getComponent<0>(), 0.0f);
    EXPECT_EQ(pairs.getSize(), 0);
}

// ---------------------------------------------------------------------------
// Queries and casts

TEST_F(TreeFixture, ObjectQueriesAndOverlapTests)
{
    Pairs pairs;
    FakeBody& a = body();
    FakeBody& b = body(zvpRigidBodyAccess::MOTION_FIXED);
    FakeBody& c = body(0, BROAD_PHASE_PHANTOM);
    FakeBody& far = body();
    bp->addObject(a.handle(), box(0, 0, 0, 2, 2, 2), pairs);
    bp->addObject(b.handle(), box(2, 0, 0, 3, 1, 1), pairs);
    bp->addObject(c.handle(), box(-1, -1, -1, 0.5f, 0.5f, 0.5f), pairs);
    bp->addObject(far.handle(), box(10, 10, 10, 11, 11, 11), pairs);
    Pairs mine;
    bp->queryObjectOverlaps(a.handle(), mine);
    ASSERT_EQ(mine.getSize(), 2);
    EXPECT_EQ(mine[0].m_a, a.handle());
    EXPECT_EQ(mine[1].m_a, a.handle());
    EXPECT_TRUE(bp->areAabbsOverlapping(a.handle(), b.handle()));
    EXPECT_FALSE(bp->areAabbsOverlapping(b.handle(), far.handle()));
    Recorder rec;
    bp->querySingleAabbWithCollector(box(1, 0, 0, 2, 1, 1), &rec);
    EXPECT_EQ(rec.hits.size(), 2u);
    EXPECT_EQ(rec.indices, (std::vector<int>{0, 0}));
}

TEST_F(TreeFixture, SingleRayKeepsItsFractionAcrossTrees)
{
    Pairs pairs;
    FakeBody& phantom = body(0, BROAD_PHASE_PHANTOM);         // tree 1
    FakeBody& fixed = body(zvpRigidBodyAccess::MOTION_FIXED); // tree 2
    bp->addObject(phantom.handle(), box(2, -1, -1, 3, 1, 1), pairs);
    bp->addObject(fixed.handle(), box(7, -1, -1, 8, 1, 1), pairs);
    const zvVector4f to[2] = {zvVector4f(10, 0, 0), zvVector4f(10, 0.1f, 0)};
    zvpBroadPhase::zvpCastRayInput in;
    in.m_from.set(0, 0, 0);
    in.m_toBase = to;
    Recorder rec;
    rec.answer = 0.5f;
    bp->castRay(in, &rec, 0);
    EXPECT_EQ(rec.hits, (std::vector<const zvpBroadPhaseHandle*>{phantom.handle()}));

    Recorder two;
    two.answer = 0.5f;
    in.m_numCasts = 2;
    bp->castRay(in, &two, 0);
    EXPECT_EQ(two.hits.size(), 4u);
    EXPECT_EQ(std::count(two.hits.begin(), two.hits.end(), fixed.handle()), 2);

    // No ray to cast reads no end point.
    Recorder none;
    in.m_numCasts = 0;
    in.m_toBase = nullptr;
    bp->castRay(in, &none, 0);
    EXPECT_TRUE(none.hits.empty());
}

TEST_F(TreeFixture, RayBundlesInGroupsOfFour)
{
    Pairs pairs;
    FakeBody& wall = body(zvpRigidBodyAccess::MOTION_FIXED);
    bp->addObject(wall.handle(), box(5, -10, -10, 6, 10, 10), pairs);
    for (int i = 0; i < 6; i++)
    {
        bp->addObject(body().handle(), box(20.0f + float(i), 50, 50, 21.0f + float(i), 51, 51), pairs);
    }
    std::vector<zvVector4f> to;
    for (int i = 0; i < 5; i++)
    {
        // Ray 1 turns away and misses: rays 0 and 2 are still reported.
        to.push_back(i == 1 ? zvVector4f(-10, 0, 0) : zvVector4f(10, float(i), 0));
    }
    zvpBroadPhase::zvpCastRayInput in;
    in.m_numCasts = 5;
    in.m_toBase = to.data();
    Recorder shared;
    bp->castRay(in, &shared, 0);
    EXPECT_EQ(shared.indices, (std::vector<int>{0, 2, 3, 4}));

    // One collector per ray: each sees cast index 0.
    Recorder own[5];
    bp->castRay(in, own, int(sizeof(Recorder)));
    for (int i = 0; i < 5; i++)
    {
        EXPECT_EQ(own[i].hits.size(), i == 1 ? 0u : 1u) << i;
        EXPECT_EQ(own[i].indices, (i == 1 ? std::vector<int>{} : std::vector<int>{0})) << i;
    }
}

TEST_F(TreeFixture, CastsReachUserObjectsAndStopAtZero)
{
    Pairs pairs;
    FakeBody& a = body();
    FakeBody& b = body();
    bp->addObject(a.handle(), box(2, -1, -1, 3, 1, 1), pairs);
    bp->addObject(b.handle(), box(5, -1, -1, 6, 1, 1), pairs);
    zvpBroadPhaseHandle u;
    zvpBroadPhaseHandle* ul[1] = {&u};
    const zvAabb ub = box(8, -1, -1, 9, 1, 1);
    bp->addUserObjects(1, ul, &ub);

    zvpBroadPhase::zvpCastAabbInput in;
    in.m_from.set(0, 3, 0);
    in.m_to.set(10, 3, 0);
    in.m_halfExtents.set(0.5f, 2.5f, 0.5f);
    Recorder all;
    bp->castAabb(in, all);
    EXPECT_EQ(all.hits.size(), 3u);
    in.m_halfExtents.set(0.5f, 1.5f, 0.5f);
    Recorder missed;
    bp->castAabb(in, missed);
    EXPECT_TRUE(missed.hits.empty());

    // A ray cut to 0 reaches no later tree.
    const zvVector4f to(10, 0, 0);
    zvpBroadPhase::zvpCastRayInput ray;
    ray.m_toBase = &to;
    Recorder stop;
    stop.answer = 0.0f;
    bp->castRay(ray, &stop, 0);
    ASSERT_FALSE(stop.hits.empty());
    EXPECT_EQ(stop.hits[0], a.handle());
    EXPECT_EQ(std::count(stop.hits.begin(), stop.hits.end(), &u), 0);
    Recorder through;
    bp->castRay(ray, &through, 0);
    EXPECT_EQ(std::count(through.hits.begin(), through.hits.end(), &u), 1);
}

TEST_F(TreeFixture, PlaneRegions)
{
    Pairs pairs;
    FakeBody* b[4];
    const float xs[4] = {3, -5, 1, 8};
    for (int i = 0; i < 4; i++)
    {
        b[i] = &body(i == 3 ? 0 : zvpRigidBodyAccess::MOTION_DYNAMIC, i == 3 ? BROAD_PHASE_PHANTOM : 1);
        bp->addObject(b[i]->handle(), box(xs[i], 0, 0, xs[i] + 1, 1, 1), pairs);
    }
    zvArray<zvpBroadPhaseHandle*> out;
    bp->queryTreesMasked(ZV_NULL, 0, out, 0x1E);
    EXPECT_EQ(out.getSize(), 4);
    out.clear();
    bp->queryTreesMasked(ZV_NULL, 0, out, 1 << 3);
    EXPECT_EQ(out.getSize(), 3);

    // x <= 3: the box starting at x = 3 touches the plane from outside and counts as inside.
    const zvVector4f plane(1, 0, 0, -3);
    out.clear();
    bp->queryTreesMasked(&plane, 1, out, 0x1E);
    std::set<zvpBroadPhaseHandle*> got(out.begin(), out.end());
    EXPECT_EQ(got, (std::set<zvpBroadPhaseHandle*>{b[0]->handle(), b[1]->handle(), b[2]->handle()}));

    bp->queryTreesMaskedSorted(zvVector4f(1, 0, 0), ZV_NULL, 0, out, 0x1E);
    ASSERT_EQ(out.getSize(), 4);
    EXPECT_EQ(out[0], b[1]->handle());
    EXPECT_EQ(out[1], b[2]->handle());
    EXPECT_EQ(out[2], b[0]->handle());
    EXPECT_EQ(out[3], b[3]->handle());
}

// ---------------------------------------------------------------------------
// Maintenance

TEST_F(TreeFixture, FirstStepRebuildsAndLaterStepsReinsertAShare)
{
    Pairs pairs;
    for (int i = 0; i < 10; i++)
    {
        bp->addObject(body().handle(), box(float(i), 0, 0, float(i) + 0.5f, 1, 1), pairs);
    }
    bp->step(1.0f / 60.0f);
    EXPECT_TRUE(bp->m_firstStepDone);
    EXPECT_EQ(bp->getTree(3).getRoot(), 1u);
    expectConsistent();
    // 10 leaves x 1/60 rounds to 0, raised to 1: one re-insertion follows one path.
    const zvUint32 path = bp->getTree(3).m_path;
    bp->step(1.0f / 60.0f);
    EXPECT_EQ(bp->getTree(3).m_path, path + 1);
    bp->setOptimizeFraction(0.0f);
    bp->step(1.0f / 60.0f);
    EXPECT_EQ(bp->getTree(3).m_path, path + 1);

    bp->setNumReorderSteps(3);
    bp->step(1.0f / 60.0f);
    EXPECT_EQ(bp->getTree(3).m_reorderCursor, 3u);
    EXPECT_EQ(bp->getTree(0).m_reorderCursor, 0u);
    EXPECT_EQ(bp->getTree(1).m_reorderCursor, 0u);
    for (int i = 0; i < 40; i++)
    {
        bp->step(1.0f / 60.0f);
    }
    expectConsistent();
    bp->compactTrees();
    EXPECT_EQ(bp->getTree(3).getRoot(), 1u);
    expectConsistent();
}

TEST(zvpTreeBroadPhase32, ReorderPathBringsLowSlotsUp)
{
    Tbp::Tree tree;
    ASSERT_TRUE(tree.reserveNodes(12).isSuccess());
    Tbp::Tree::Node& root = tree.getNode(5);
    root.m_aabb = box(0, 0, 0, 3, 1, 1);
    root.m_parent = 0;
    root.m_children[0] = 2;
    root.m_children[1] = 9;
    Tbp::Tree::Node& l = tree.getNode(2);
    l.m_aabb = box(0, 0, 0, 1, 1, 1);
    l.m_parent = 5;
    l.m_children[0] = 0;
    l.m_children[1] = 0;
    Tbp::Tree::Node& r = tree.getNode(9);
    r.m_aabb = box(2, 0, 0, 3, 1, 1);
    r.m_parent = 5;
    r.m_children[0] = 0;
    r.m_children[1] = 1;
    tree.m_root = 5;
    tree.m_numLeaves = 2;
    Tbp::HandleArray handles;
    zvpBroadPhaseHandle h[2];
    for (int i = 0; i < 2; i++)
    {
        Tbp::Handle rec;
        rec.m_bpHandle = &h[i];
        rec.m_bits = 0;
        rec.setUpdateCount(77);
        rec.setNodeIndex(i == 0 ? 2 : 9);
        handles.pushBack(rec);
    }
    Tbp::reorderPath(tree, 0, handles, 0xFFFF);
    EXPECT_EQ(tree.getRoot(), 2u);
    EXPECT_EQ(tree.getNode(2).m_children[0], 5u);
    EXPECT_EQ(tree.getNode(2).m_children[1], 9u);
    EXPECT_EQ(tree.getNode(2).m_parent, 0u);
    EXPECT_TRUE(tree.getNode(5).isLeaf());
    EXPECT_EQ(tree.getNode(5).getLeafData(), 0u);
    EXPECT_EQ(tree.getNode(5).m_parent, 2u);
    EXPECT_EQ(tree.getNode(9).m_parent, 2u);
    EXPECT_EQ(tree.getNode(5).m_aabb.m_max.getComponent<0>(), 1.0f);
    EXPECT_EQ(tree.getNode(2).m_aabb.m_max.getComponent<0>(), 3.0f);
    EXPECT_EQ(handles[0].getNodeIndex(), 5u);
    EXPECT_EQ(handles[0].getUpdateCount(), 77u);
    EXPECT_EQ(handles[1].getNodeIndex(), 9u);

    // A single leaf is left alone.
    Tbp::Tree one;
    const zvUint32 leaf = one.insert(box(0, 0, 0, 1, 1, 1), 0);
    Tbp::reorderPath(one, 0, handles, 0xFFFF);
    EXPECT_EQ(one.getRoot(), leaf);
}

// ---------------------------------------------------------------------------
// Hybrid

TEST_F(TreeFixture, HybridFollowsTheChildNumbering)
{
    zvp3AxisSweep* sweep = useHybrid(0);
    Pairs pairs;
    std::vector<FakeBody*> b;
    for (int i = 0; i < 6; i++)
    {
        b.push_back(&body(i % 2 ? zvpRigidBodyAccess::MOTION_FIXED : zvpRigidBodyAccess::MOTION_DYNAMIC));
        bp->addObject(b.back()->handle(), box(float(i), 0, 0, float(i) + 1.5f, 1, 1), pairs);
    }
    EXPECT_EQ(pairs.getSize(), 5);
    EXPECT_EQ(bp->getNumObjects(), 6);
    Pairs removed;
    bp->removeObject(b[2]->handle(), removed);
    zvArray<zvpBroadPhaseHandle*> batch;
    batch.pushBack(b[0]->handle());
    batch.pushBack(b[4]->handle());
    bp->removeObjectBatch(batch, removed);
    expectConsistent();
    zvTest::MessageCapture cap;
    for (int i = 0; i < 3; i++)
    {
        bp->addObject(body().handle(), box(float(i), 3, 0, float(i) + 1, 4, 1), pairs);
    }
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
    expectConsistent();

    bp->defragment();
    EXPECT_EQ(bp->getHandles(0).getSize(), bp->getNumObjects() + 1);
    expectConsistent();

    zvVector4f lo, hi, clo, chi;
    bp->get32BitOffsets(lo, hi);
    sweep->get32BitOffsets(clo, chi);
    EXPECT_TRUE(lo.allExactlyEqual<4>(clo));
    EXPECT_TRUE(hi.allExactlyEqual<4>(chi));

    // Queries stay on the trees, which also hold the user objects.
    zvpBroadPhaseHandle u;
    zvpBroadPhaseHandle* ul[1] = {&u};
    const zvAabb ub = box(0, 3, 0, 1, 4, 1);
    bp->addUserObjects(1, ul, &ub);
    Pairs found;
    bp->querySingleAabb(ub, found);
    EXPECT_EQ(found.getSize(), 3);
    zvAabb stored;
    bp->getAabb(&u, stored);
    EXPECT_EQ(stored.m_max.getComponent<1>(), 4.0f);
}

// ---------------------------------------------------------------------------
// Bad input is skipped

TEST_F(TreeFixture, InvalidHandlesAreSkipped)
{
    Pairs pairs, added, removed;
    FakeBody& a = body();
    FakeBody& b = body();
    bp->addObject(a.handle(), box(0, 0, 0, 1, 1, 1), pairs);
    bp->addObject(b.handle(), box(0, 0, 0, 1, 1, 1), pairs);
    zvTest::MessageCapture cap;
    FakeBody& stranger = body();
    zvpBroadPhaseHandle* s = stranger.handle();
    bp->removeObject(s, removed);
    s->m_id = 2;
    bp->removeObject(s, removed);
    const zvAabb moved = box(5, 5, 5, 6, 6, 6);
    bp->updateAabbs(&s, &moved, 1, added, removed);
    s->m_id = 77;
    bp->updateAabbs(&s, &moved, 1, added, removed);
    EXPECT_EQ(cap.count("Invalid handle"), 4);
    EXPECT_EQ(bp->getNumObjects(), 2);
    EXPECT_EQ(b.handle()->m_id, 2u);
    EXPECT_EQ(removed.getSize(), 0);
    EXPECT_EQ(added.getSize(), 0);
    cap.clear();
    expectConsistent();

    // A box the trees cannot hold is refused: no id, no pair.
    FakeBody& nan = body();
    bp->addObject(nan.handle(), box(0, 0, 0, std::nanf(""), 1, 1), pairs);
    EXPECT_TRUE(cap.hasId(0xefb14a14));
    EXPECT_EQ(nan.handle()->m_id, 0u);
    EXPECT_EQ(pairs.getSize(), 1);
    cap.clear();
    expectConsistent();
}

TEST_F(TreeFixture, FullTreeRefusesTheInsert)
{
    Pairs pairs;
    FakeBody& a = body();
    FakeBody& b = body();
    bp->addObject(a.handle(), box(0, 0, 0, 1, 1, 1), pairs);
    // Pretend tree 3 holds the most leaves its 21-bit node indices can name.
    Tbp::Tree& t3 = bp->getTree(3);
    const zvUint32 real = t3.m_numLeaves;
    t3.m_numLeaves = zvUint32(Tbp::MAX_LEAVES_PER_TREE);
    zvTest::MessageCapture cap;
    bp->addObject(b.handle(), box(0, 0, 0, 1, 1, 1), pairs);
    EXPECT_TRUE(cap.contains("is full"));
    t3.m_numLeaves = real;
    EXPECT_EQ(b.handle()->m_id, 0u);
    EXPECT_EQ(pairs.getSize(), 0);
    EXPECT_EQ(bp->getHandles(0).getSize(), 2);
    cap.clear();
    expectConsistent();
}

TEST_F(TreeFixture, HybridPadsOnlyForTheSweepsMarkers)
{
    useHybrid(4);
    Pairs pairs;
    FakeBody& first = body();
    bp->addObject(first.handle(), box(0, 0, 0, 1, 1, 1), pairs);
    const int size = bp->getHandles(0).getSize();
    ASSERT_GT(size, 2) << "the markers' ids stay empty records";
    EXPECT_EQ(zvUint32(size - 1), first.handle()->m_id);
    // A gap no larger than the marker count, but past the markers, is a numbering fault.
    zvTest::MessageCapture cap;
    FakeBody& stray = body();
    stray.handle()->m_id = zvUint32(size + 2);
    zvpBroadPhaseHandle* sh = stray.handle();
    const zvAabb sb = box(9, 0, 0, 10, 1, 1);
    bp->insertObjects(&sh, &sb, 1);
    EXPECT_TRUE(cap.hasId(0x07de8f72));
    EXPECT_EQ(size, bp->getHandles(0).getSize());
    stray.handle()->m_id = 0;
    cap.clear();
    expectConsistent();
}

TEST_F(TreeFixture, HybridSkipsBadNumbering)
{
    useHybrid(0);
    Pairs pairs;
    FakeBody* b[3] = {&body(), &body(), &body()};
    for (int i = 0; i < 3; i++)
    {
        bp->addObject(b[i]->handle(), box(2.0f * float(i), 0, 0, 2.0f * float(i) + 1, 1, 1), pairs);
    }
    zvTest::MessageCapture cap;
    // A handle numbered past the mirrored records is not appended.
    FakeBody& stray = body();
    stray.handle()->m_id = 7;
    zvpBroadPhaseHandle* sh = stray.handle();
    const zvAabb sb = box(9, 0, 0, 10, 1, 1);
    bp->insertObjects(&sh, &sb, 1);
    EXPECT_TRUE(cap.hasId(0x07de8f72));
    EXPECT_EQ(bp->getHandles(0).getSize(), 4);

    // A handle moved onto a held record leaves the mirror instead of overwriting it.
    b[2]->handle()->m_id = 2;
    bp->adoptChildNumbering(1);
    EXPECT_TRUE(cap.hasId(0x9f822ba3));
    EXPECT_EQ(bp->getHandles(0).getSize(), 3);
    EXPECT_EQ(bp->getHandles(0)[2].m_bpHandle, b[1]->handle());
    b[2]->handle()->m_id = 3;
    cap.clear();
    EXPECT_EQ(bp->getTree(3).getNumLeaves(), 2);
    expectConsistent();
}

// A removal the child sweep refuses (its pair list could not grow) leaves the object in the sweep: the
// mirror must then still hold it, and every other object, as the child numbers them. Alone or in a batch
// with the last object (which the sweep renumbers when an earlier one goes), the heap refusing every
// request from one on.
TEST_F(TreeFixture, HybridKeepsTheMirrorWhenTheChildRefusesARemoval)
{
    eachRefusal(2, [&](int batch, int refuse) -> int
    {
        zvp3AxisSweep* sweep = useHybrid(0);
        const std::vector<FakeBody*> b = row(4, 1.0f, 1.5f);
        Pairs removed;
        zvArray<zvpBroadPhaseHandle*> list;
        list.pushBack(b[1]->handle());
        list.pushBack(b[3]->handle());
        RefuseFromAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_from = refuse;
        zvTest::MessageCapture cap;
        {
            zvTest::ScopedHeap scope(refusing);
            removeAloneOrBatch(batch != 0, list, removed);
        }
        EXPECT_FALSE(cap.hasId(0x9f822ba3)) << cap.text();
        EXPECT_EQ(bp->getNumObjects(), sweep->getNumObjects());
        const Tbp::HandleArray& table = bp->getHandles(0);
        for (FakeBody* f : b)
        {
            zvpBroadPhaseHandle* h = f->handle();
            // Held by the child, so mirrored under the child's number with a leaf.
            EXPECT_LT(int(h->m_id), table.getSize());
            if (h->m_id != 0 && int(h->m_id) < table.getSize())
            {
                EXPECT_EQ(table[int(h->m_id)].m_bpHandle, h);
                EXPECT_NE(table[int(h->m_id)].getNodeIndex(), 0u);
            }
        }
        Pairs found;
        bp->querySingleAabb(box(1.2f, 0.2f, 0.2f, 1.3f, 0.8f, 0.8f), found);
        // b[0] and, when it stayed, b[1] cover x = 1.25.
        EXPECT_EQ(found.getSize(), b[1]->handle()->m_id != 0 ? 2 : 1);
        cap.clear();
        expectConsistent();
        // An object added afterwards is mirrored under the child's number.
        FakeBody& later = body();
        Pairs pairs;
        bp->addObject(later.handle(), box(20, 0, 0, 21, 1, 1), pairs);
        EXPECT_LT(int(later.handle()->m_id), bp->getHandles(0).getSize());
        EXPECT_FALSE(cap.hasId(0x07de8f72)) << cap.text();
        return refusing.m_count;
    });
}

// An object removed while the heap refuses the caller's pair list its growth either stays, or leaves with
// every pair it had listed: a pair left out would keep its agent, and the body it names, in the caller's hands.
// Alone, or in a batch with its neighbour, which meets it while it stays.
TEST_F(TreeFixture, RemovalListsEveryPairOrKeepsTheObjectUnderAnyRefusal)
{
    eachRefusal(2, [&](int batch, int refuse) -> int
    {
        const std::vector<FakeBody*> b = row(3, 1.0f, 1.5f);
        Pairs removed;
        zvArray<zvpBroadPhaseHandle*> list;
        list.pushBack(b[1]->handle());
        list.pushBack(b[2]->handle());
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        zvTest::MessageCapture cap;
        {
            zvTest::ScopedHeap scope(refusing);
            removeAloneOrBatch(batch != 0, list, removed);
        }
        // b[1] meets b[0] and b[2]; b[2] meets b[1] alone.
        const bool gone1 = b[1]->handle()->m_id == 0, gone2 = b[2]->handle()->m_id == 0;
        EXPECT_EQ(removed.getSize(), (gone1 ? 2 : 0) + (gone2 && !gone1 ? 1 : 0));
        EXPECT_EQ(bp->getNumObjects(), 3 - int(gone1) - int(gone2));
        if (refusing.m_count <= refuse)
        {
            // Nothing refused: every listed object went.
            EXPECT_TRUE(gone1);
            EXPECT_EQ(gone2, batch == 1);
        }
        cap.clear();
        expectConsistent();
        return refusing.m_count;
    });
}

// A move the child sweep refuses (its pair list could not grow) leaves the box where it was: the mirror,
// which answers the queries, must then not find it at the place it was refused. Float and grid boxes.
TEST_F(TreeFixture, HybridKeepsTheMirrorWhereTheChildRefusesAMove)
{
    eachRefusal(2, [&](int grid, int refuse) -> int
    {
        zvp3AxisSweep* sweep = useHybrid(0);
        const std::vector<FakeBody*> b = row(4, 3.0f, 1.0f);
        zvpBroadPhaseHandle* moved[1] = {b[0]->handle()};
        const zvAabb to = box(6.2f, 0, 0, 6.8f, 1, 1);
        zvAabbUint32 toGrid;
        quantize(to, toGrid);
        Pairs added, removed;
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        zvTest::MessageCapture cap;
        {
            zvTest::ScopedHeap scope(refusing);
            if (grid)
            {
                bp->updateAabbsUint32(moved, &toGrid, 1, added, removed);
            }
            else
            {
                bp->updateAabbs(moved, &to, 1, added, removed);
            }
        }
        zvAabb held;
        sweep->getAabb(b[0]->handle(), held);
        const bool stayed = held.m_min.getComponent<0>() < 3.0f;
        EXPECT_EQ(stayed, refusing.m_count > refuse);
        // On the way it begins and ends an overlap with b[1], and begins one with b[2]; kept, none.
        EXPECT_EQ(added.getSize(), stayed ? 0 : 2);
        EXPECT_EQ(removed.getSize(), stayed ? 0 : 1);
        Pairs found;
        bp->querySingleAabb(box(6.3f, 0.2f, 0.2f, 6.4f, 0.8f, 0.8f), found);
        // b[2] is there; b[0] only when the child moved it.
        EXPECT_EQ(found.getSize(), stayed ? 1 : 2);
        cap.clear();
        return refusing.m_count;
    });
}

// A move whose begun or ended overlaps the heap refuses the caller's lists leaves the box where it was, with
// the overlaps it had: a leaf moved unsaid would meet boxes whose agents the caller never made.
TEST_F(TreeFixture, MoveListsItsOverlapsOrStaysUnderAnyRefusal)
{
    eachRefusal(1, [&](int, int refuse) -> int
    {
        const std::vector<FakeBody*> b = row(4, 3.0f, 1.0f, zvpRigidBodyAccess::MOTION_FIXED);
        // b[0] meets b[1] at first; moved, it leaves b[1] and meets b[2].
        zvpBroadPhaseHandle* moved[1] = {b[0]->handle()};
        const zvAabb from = box(0, 0, 0, 3.2f, 1, 1), to = box(6.2f, 0, 0, 6.8f, 1, 1);
        Pairs added, removed;
        bp->updateAabbs(moved, &from, 1, added, removed);
        added.clear();
        removed.clear();
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        zvTest::MessageCapture cap;
        {
            zvTest::ScopedHeap scope(refusing);
            bp->updateAabbs(moved, &to, 1, added, removed);
        }
        Pairs atOld, atNew;
        bp->querySingleAabb(box(2.4f, 0.2f, 0.2f, 2.45f, 0.8f, 0.8f), atOld);
        bp->querySingleAabb(box(6.3f, 0.2f, 0.2f, 6.4f, 0.8f, 0.8f), atNew);
        const bool stayed = atOld.getSize() == 1;
        EXPECT_EQ(stayed, refusing.m_count > refuse);
        EXPECT_EQ(added.getSize(), stayed ? 0 : 1);
        EXPECT_EQ(removed.getSize(), stayed ? 0 : 1);
        // b[2] is there; b[0] only when it moved.
        EXPECT_EQ(atNew.getSize(), stayed ? 1 : 2);
        cap.clear();
        expectConsistent();
        return refusing.m_count;
    });
}

// A batch of two chunks along a row already in the tree, added under each heap request refused in turn:
// every object is added with all its pairs listed, or, refused, is out of the trees and of the pairs.
TEST_F(TreeFixture, BatchAddListsEveryPairOrLeavesTheObjectOutUnderAnyRefusal)
{
    eachRefusal(1, [&](int, int refuse) -> int
    {
        const std::vector<FakeBody*> old = row(4, 1.0f, 1.5f);
        // New box i overlaps new boxes i - 1 and i + 1 only; the first overlaps the row's last box too.
        const int n = 2 * Tbp::CHUNK_SIZE;
        zvArray<zvpBroadPhaseHandle*> handles;
        zvArray<zvAabb> boxes;
        unaddedRow(n, 3.6f, 1.5f, handles, boxes);
        Pairs pairs;
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        zvTest::MessageCapture cap;
        {
            zvTest::ScopedHeap scope(refusing);
            bp->addObjectBatch(handles, boxes, pairs);
        }
        const bool refused = refusing.m_count > refuse;
        std::set<zvBpTest::Key> expected, listed;
        int numIn = 0;
        for (int i = 0; i < n; i++)
        {
            zvpBroadPhaseHandle* h = handles[i];
            if (h->m_id == 0)
            {
                continue;
            }
            numIn++;
            Pairs found;
            bp->querySingleAabb(box(4.0f + float(i), 0.2f, 0.2f, 4.1f + float(i), 0.8f, 0.8f), found);
            bool holds = false;
            for (const zvpBroadPhaseHandlePair& p : found)
            {
                holds |= p.m_b == h;
            }
            EXPECT_TRUE(holds) << "object " << i << " is numbered but not found";
            zvpBroadPhaseHandle* before = i == 0 ? old[3]->handle() : handles[i - 1];
            if (before->m_id != 0)
            {
                expected.insert(zvBpTest::key(before, h));
            }
        }
        for (const zvpBroadPhaseHandlePair& p : pairs)
        {
            EXPECT_TRUE(listed.insert(zvBpTest::key(p.m_a, p.m_b)).second) << "a pair listed twice";
        }
        EXPECT_TRUE(expected == listed) << expected.size() << " pairs expected, " << listed.size() << " listed";
        EXPECT_EQ(bp->getNumObjects(), 4 + numIn);
        EXPECT_EQ(numIn < n, refused && cap.hasId(0x5A17E029)) << cap.text();
        if (!refused)
        {
            EXPECT_EQ(numIn, n);
        }
        cap.clear();
        expectConsistent();
        return refusing.m_count;
    });
}

// Box and region queries over a row of boxes under each heap request refused in turn: each lists every hit,
// in order when sorted, or says it could not (the box query reports; the region queries fail, the sorted one
// with nothing listed).
TEST_F(TreeFixture, QueriesListEveryHitOrSaySoUnderAnyRefusal)
{
    eachRefusal(3, [&](int query, int refuse) -> int
    {
        const int n = 40;
        const std::vector<FakeBody*> b = row(n, 1.0f, 0.5f);
        Pairs pairs;
        zvArray<zvpBroadPhaseHandle*> handles;
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        zvTest::MessageCapture cap;
        zvResult result = ZV_SUCCESS;
        {
            zvTest::ScopedHeap scope(refusing);
            if (query == 0)
                bp->querySingleAabb(box(-1, -1, -1, float(n) + 1, 2, 2), pairs);
            else if (query == 1)
                result = bp->queryTreesMasked(ZV_NULL, 0, handles, 0x1E);
            else
                result = bp->queryTreesMaskedSorted(zvVector4f(-1, 0, 0), ZV_NULL, 0, handles, 0x1E);
        }
        const bool refused = refusing.m_count > refuse;
        // A refusal some query absorbs (a first reserve that only saves growing) lists everything.
        const bool listed = query == 0 ? pairs.getSize() == n : handles.getSize() == n;
        EXPECT_TRUE(listed || refused);
        if (query == 0)
        {
            EXPECT_EQ(!listed, cap.hasId(0x5A17E1C3)) << cap.text();
        }
        else
        {
            EXPECT_EQ(result.isFailure(), !listed);
        }
        if (query == 2 && !listed)
        {
            EXPECT_EQ(handles.getSize(), 0);
        }
        else if (query == 2)
        {
            // Descending x: the row from its far end.
            for (int i = 0; i < n; i++)
            {
                EXPECT_EQ(handles[i], b[n - 1 - i]->handle()) << i;
            }
        }
        cap.clear();
        return refusing.m_count;
    });
}

// Objects added to a hybrid, alone or as a batch, under each heap request refused in turn: each is held by the
// child and mirrored under its number with a leaf (or, reported, without one), or is out of both, and an object
// added afterwards is mirrored under the child's number (a refused mirror record shifted every later one before).
TEST_F(TreeFixture, HybridAddMirrorsTheChildOrLeavesTheObjectOutUnderAnyRefusal)
{
    eachRefusal(2, [&](int batch, int refuse) -> int
    {
        zvp3AxisSweep* sweep = useHybrid(0);
        const std::vector<FakeBody*> old = row(2, 1.0f, 1.5f);
        zvArray<zvpBroadPhaseHandle*> handles;
        zvArray<zvAabb> boxes;
        unaddedRow(3, 1.5f, 1.5f, handles, boxes);
        Pairs pairs;
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        zvTest::MessageCapture cap;
        {
            zvTest::ScopedHeap scope(refusing);
            if (batch)
                bp->addObjectBatch(handles, boxes, pairs);
            else
                bp->addObject(handles[0], boxes[0], pairs);
        }
        EXPECT_FALSE(cap.hasId(0x07de8f72)) << cap.text();
        EXPECT_EQ(bp->getNumObjects(), sweep->getNumObjects());
        const Tbp::HandleArray& table = bp->getHandles(0);
        for (int i = 0; i < (batch ? 3 : 1); i++)
        {
            const zvpBroadPhaseHandle* h = handles[i];
            EXPECT_LT(int(h->m_id), table.getSize());
            if (h->m_id != 0 && int(h->m_id) < table.getSize())
            {
                EXPECT_EQ(table[int(h->m_id)].m_bpHandle, h);
                // Refused its leaf, the record only keeps the child's numbering, and that is said.
                EXPECT_TRUE(table[int(h->m_id)].getNodeIndex() != 0 || cap.hasId(0x5A17E1C5)) << cap.text();
            }
        }
        cap.clear();
        expectConsistent();
        FakeBody& later = body();
        Pairs more;
        bp->addObject(later.handle(), box(20, 0, 0, 21, 1, 1), more);
        EXPECT_NE(later.handle()->m_id, 0u);
        EXPECT_FALSE(cap.hasId(0x07de8f72)) << cap.text();
        return refusing.m_count;
    });
}

TEST_F(TreeFixture, HybridShiftMovesTheMirroredLeaves)
{
    useHybrid(0);
    Pairs pairs;
    FakeBody& a = body(zvpRigidBodyAccess::MOTION_FIXED);
    bp->addObject(a.handle(), box(0, 0, 0, 1, 1, 1), pairs);
    zvpBroadPhaseHandle u;
    zvpBroadPhaseHandle* ul[1] = {&u};
    const zvAabb ub = box(0, 0, 0, 1, 1, 1);
    bp->addUserObjects(1, ul, &ub);
    zvVector4f eff;
    bp->shiftAllObjects(zvVector4f(10, 0, 0), eff, pairs);
    const float dx = eff.getComponent<0>();
    EXPECT_NEAR(dx, 10.0f, 0.01f);
    const Tbp::Handle& rec = bp->getHandles(0)[int(a.handle()->m_id)];
    const zvAabb& leaf = bp->getTree(rec.getTreeIndex()).getNode(rec.getNodeIndex()).m_aabb;
    EXPECT_FLOAT_EQ(leaf.m_min.getComponent<0>(), dx);
    zvAabb user;
    bp->getAabb(&u, user);
    EXPECT_EQ(user.m_min.getComponent<0>(), 0.0f);
    expectConsistent();
}
