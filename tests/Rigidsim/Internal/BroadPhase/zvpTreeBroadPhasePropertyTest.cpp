// Seeded property test of the tree broadphase, standalone and over a sweep:
// after removeDuplicates every operation's pair changes equal a brute-force
// oracle over the stored boxes, every record names its leaf, and user
// objects never pair. The sweep's own run is in the collide tests.

#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase32.h>

#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>
#include <Support/zvTestSupport.h>

#include "zvpTreeBroadPhaseTestUtil.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

using namespace zvTreeTest;
using namespace zvBpTest;

namespace
{
    typedef zvArray<zvpBroadPhaseHandlePair> Pairs;

    struct Mode
    {
        // Names the instantiated test, and so tells the two runs apart in test output.
        const char* name;
        // True puts a sweep under the tree as its child broadphase; false runs the tree alone, and
        // then an object query also returns user objects.
        bool hybrid;
        unsigned seed;
    };

    class TreeProperty : public ::testing::TestWithParam<Mode>
    {
    };
} // namespace

// Runs 400 random operations on one broadphase and replays the reported pair changes into a set.
// After each operation that set must equal the oracle's, so a change that is lost, doubled or
// reported late fails at the step that caused it.
TEST_P(TreeProperty, PairChangesMatchOracle)
{
    const Mode mode = GetParam();
    ScopedFakeBodies fakes;
    zvp3AxisSweep* sweep = mode.hybrid ? makeSweep(100.0f, 0) : nullptr;
    zvpTreeBroadPhase32* bp = makeTree(sweep);
    if (sweep)
    {
        // The tree now keeps the sweep alive, so the test gives up its own reference here. The raw
        // pointer stays in use for the consistency checks and is valid until the tree is released
        // at the end.
        sweep->removeReference();
    }
    bp->setNumReorderSteps(2);
    std::mt19937 rng(mode.seed);
    std::uniform_real_distribution<float> pos(-32.0f, 32.0f);
    std::uniform_real_distribution<float> size(0.0f, 24.0f);
    std::uniform_real_distribution<float> speed(-20.0f, 20.0f);
    // Minimum corners lie in -32..32 and sizes reach 24 (12 in z), so the largest coordinate is
    // 56. That stays inside the grid of half size 100 and nothing is clamped by quantize.
    auto randomBox = [&]()
    {
        const float x = pos(rng), y = pos(rng), z = pos(rng);
        return box(x, y, z, x + size(rng), y + size(rng), z + size(rng) * 0.5f);
    };

    // A deque because the handles collected below point into its elements: emplace_back leaves
    // existing elements where they are, and FakeBody cannot be copied.
    std::deque<FakeBody> storage;
    for (int i = 0; i < 300; i++)
    {
        // Of six kinds, 0 is fixed, 1 keyframed and 2 to 5 dynamic; kind 5 is also a phantom
        // rather than an entity.
        const int kind = int(rng() % 6);
        const int motion = kind == 0   ? zvpRigidBodyAccess::MOTION_FIXED
                           : kind == 1 ? zvpRigidBodyAccess::MOTION_KEYFRAMED
                                       : zvpRigidBodyAccess::MOTION_DYNAMIC;
        FakeBody& b = storage.emplace_back(motion, kind == 5 ? BROAD_PHASE_PHANTOM : BROAD_PHASE_ENTITY);
        b.m_velocity.set(speed(rng), speed(rng), speed(rng));
    }
    // Each body handle is in exactly one of these lists. Every add or remove must move the handle
    // across, since the oracle is computed over live.
    std::vector<zvpBroadPhaseHandle*> free, live;
    for (FakeBody& b : storage)
    {
        free.push_back(b.handle());
    }
    // User objects overlap everything and must never show up in a pair.
    zvpBroadPhaseHandle users[4];
    std::vector<zvpBroadPhaseHandle*> userList = {&users[0], &users[1], &users[2], &users[3]};
    const zvAabb userBoxes[4] = {box(-40, -40, -40, 40, 40, 40), box(0, 0, 0, 1, 1, 1), box(-5, -5, -5, 5, 5, 5),
                                 box(10, 10, 10, 20, 20, 20)};
    bp->addUserObjects(4, userList.data(), userBoxes);

    PairSet current;
    // The largest pair count seen, checked at the end so that a run in which hardly anything
    // overlapped cannot pass.
    size_t mostPairs = 0;
    // Applies one operation's changes to the model, removals before additions. The asserts return
    // from this lambda only, which is why the loop tests HasFatalFailure after calling it.
    auto apply = [&](Pairs& added, Pairs& removed, const char* what, int step)
    {
        zvpTypedBroadPhaseDispatcher::removeDuplicates(added, removed);
        for (const zvpBroadPhaseHandlePair& p : removed)
        {
            ASSERT_EQ(current.erase(key(p.m_a, p.m_b)), 1u) << what << " step " << step << ": removed unknown pair";
        }
        for (const zvpBroadPhaseHandlePair& p : added)
        {
            ASSERT_NE(p.m_a, p.m_b);
            ASSERT_FALSE(zvpTreeBroadPhase32::isUserId(p.m_a->m_id) || zvpTreeBroadPhase32::isUserId(p.m_b->m_id));
            ASSERT_TRUE(current.insert(key(p.m_a, p.m_b)).second) << what << " step " << step << ": added twice";
        }
        ASSERT_EQ(current, oracle(*bp, live)) << what << " step " << step;
        mostPairs = std::max(mostPairs, current.size());
    };

    zvTest::MessageCapture cap;
    for (int step = 0; step < 400; step++)
    {
        Pairs added, removed;
        const int op = int(rng() % 10);
        const char* what = "";
        // Operations 0 to 3 add, 4 and 5 remove, the rest update. Fewer than 10 live bodies force
        // an add; with 10 or fewer free ones an add turns into a remove, so 2 then behaves like 4.
        if ((op < 4 || live.size() < 10) && free.size() > 10)
        {
            what = "add";
            // Only operation 0 makes a batch, of 1 to 20; a draw of 1 takes the single path.
            const int n = (op == 0) ? 1 + int(rng() % 20) : 1;
            if (n == 1)
            {
                zvpBroadPhaseHandle* h = free.back();
                free.pop_back();
                const zvAabb b = randomBox();
                // The float and the integer entry points are chosen at random and must give pair
                // changes of the same kind.
                if (rng() % 2)
                {
                    bp->addObject(h, b, added);
                }
                else
                {
                    alignas(16) zvAabbUint32 ib;
                    quantize(b, ib);
                    bp->addObjectUint32(h, ib, added);
                }
                live.push_back(h);
            }
            else
            {
                what = "batch add";
                zvArray<zvpBroadPhaseHandle*> handles;
                zvArray<zvAabb> boxes;
                // More than 10 handles are free here but up to 20 are wanted, so the list can run
                // out before n is reached.
                for (int i = 0; i < n && !free.empty(); i++)
                {
                    handles.pushBack(free.back());
                    live.push_back(free.back());
                    free.pop_back();
                    boxes.pushBack(randomBox());
                }
                bp->addObjectBatch(handles, boxes, added);
            }
        }
        else if (op < 6)
        {
            what = "remove";
            const int n = 1 + int(rng() % 4);
            zvArray<zvpBroadPhaseHandle*> handles;
            for (int i = 0; i < n && !live.empty(); i++)
            {
                // Taking the handle out of live at once keeps a batch free of duplicates. At least
                // 10 bodies are live on this path, so a single removal has its handles[0].
                const size_t k = rng() % live.size();
                handles.pushBack(live[k]);
                free.push_back(live[k]);
                live.erase(live.begin() + long(k));
            }
            if (n == 1)
            {
                bp->removeObject(handles[0], removed);
            }
            else
            {
                bp->removeObjectBatch(handles, removed);
            }
        }
        else
        {
            what = "update";
            std::vector<zvpBroadPhaseHandle*> moved;
            std::vector<zvAabb> boxes;
            for (zvpBroadPhaseHandle* h : live)
            {
                if (rng() % 3 == 0)
                {
                    continue;
                }
                zvAabb b;
                if (rng() % 4 == 0)
                {
                    b = randomBox();
                }
                else
                {
                    // Starts from the stored box rather than a remembered one, so the move is
                    // relative to what the broadphase holds. With pos in -32..32 the offset is at
                    // most 0.064 or 1.6 per axis.
                    bp->getAabb(h, b);
                    // Small steps keep many moving bodies inside their predicted boxes.
                    const float s = (rng() % 2) ? 0.002f : 0.05f;
                    const zvVector4f d(pos(rng) * s, pos(rng) * s, pos(rng) * s);
                    b.m_min.add(d);
                    b.m_max.add(d);
                }
                moved.push_back(h);
                boxes.push_back(b);
            }
            // Even steps update through float boxes, odd ones through quantised boxes.
            if (step % 2 == 0)
            {
                bp->updateAabbs(moved.data(), boxes.data(), int(moved.size()), added, removed);
            }
            else
            {
                std::vector<zvAabbUint32> ints(boxes.size());
                for (size_t i = 0; i < boxes.size(); i++)
                {
                    quantize(boxes[i], ints[i]);
                }
                bp->updateAabbsUint32(moved.data(), ints.data(), int(moved.size()), added, removed);
            }
        }
        apply(added, removed, what, step);
        if (HasFatalFailure())
        {
            break;
        }
        if (step % 7 == 3)
        {
            bp->step(1.0f / 60.0f);
        }
        // Steps 49, 99, 149 and so on rebuild the layout, and every second of them also compacts.
        // No pairs are collected here: the set must still match after the next operation.
        if (step % 50 == 49)
        {
            bp->defragment();
            if (step % 100 == 99)
            {
                bp->compactTrees();
            }
        }
        if (step % 10 == 0 && !live.empty())
        {
            zvpBroadPhaseHandle* h = live[rng() % live.size()];
            Pairs mine;
            bp->queryObjectOverlaps(h, mine);
            PairSet expectMine, gotMine;
            for (const Key& k : current)
            {
                if (k.first == h || k.second == h)
                {
                    expectMine.insert(k);
                }
            }
            for (const zvpBroadPhaseHandlePair& p : mine)
            {
                // The queried object comes first in every pair it gets back.
                ASSERT_EQ(p.m_a, h);
                gotMine.insert(key(p.m_a, p.m_b));
            }
            // In the hybrid run nothing is filtered out, so a user object in the answer would fail
            // the comparison.
            if (!mode.hybrid)
            {
                // The tree finds user objects too.
                for (auto it = gotMine.begin(); it != gotMine.end();)
                {
                    it = zvpTreeBroadPhase32::isUserId(it->first->m_id) ||
                                 zvpTreeBroadPhase32::isUserId(it->second->m_id)
                             ? gotMine.erase(it)
                             : std::next(it);
                }
            }
            ASSERT_EQ(gotMine, expectMine) << "object query step " << step;
        }
        // Placed after the maintenance calls and the query, so that damage done by them is
        // reported in the same step. The checks report through messages, which the capture turns
        // into a failure.
        bp->checkConsistency();
        if (sweep)
        {
            sweep->checkConsistency();
        }
        ASSERT_TRUE(cap.lines().empty()) << what << " step " << step << ": " << cap.text();
    }
    EXPECT_GT(mostPairs, 20u) << live.size();
    EXPECT_GT(live.size(), 20u);
    // The four user objects are still the whole content of tree 4 after all the adds, removals and
    // compactions.
    EXPECT_EQ(bp->getTree(4).getNumLeaves(), 4);
    bp->removeReference();
}

INSTANTIATE_TEST_SUITE_P(Modes, TreeProperty,
                         ::testing::Values(Mode{"standalone", false, 4321u}, Mode{"hybrid", true, 8765u}),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });
