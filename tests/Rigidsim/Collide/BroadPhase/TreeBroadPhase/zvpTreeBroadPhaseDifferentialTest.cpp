// One seeded script of adds, batches, updates, removals, user objects and
// steps run on the 16-bit and the 32-bit tree broadphase side by side,
// standalone and over a sweep: after removeDuplicates each operation's pair
// changes are the same on both and equal a brute-force oracle over the
// stored boxes; ray casts find what a loop over the leaf boxes finds, and
// every live object holds a leaf, also over a sweep with markers.

#include <Rigidsim/Collide/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase.h>

#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>
#include <Rigidsim/Internal/BroadPhase/zvpTreeBroadPhaseTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>
#include <set>
#include <vector>

using namespace zvTreeTest;
using namespace zvBpTest;

namespace
{
    typedef zvArray<zvpBroadPhaseHandlePair> Pairs;
    typedef std::set<std::pair<int, int>> IndexPairs;

    /// Every hit, the fraction left as it was.
    struct HitSet : public zvpBroadPhaseCastCollector
    {
        zvReal addBroadPhaseHandle(const zvpBroadPhaseHandle* h, int) override
        {
            // A set, so an object reported more than once during a cast counts as one hit.
            m_hits.insert(h);
            return 1.0f;
        }
        std::set<const zvpBroadPhaseHandle*> m_hits;
    };

    // Clips the segment against the three pairs of box planes and keeps the range of fractions
    // inside all of them. From x 0 to 10 against a box from 2 to 4, x allows 0.2 to 0.4. A segment
    // that just touches the box counts as a hit. Each axis divides by the segment's extent, so the
    // segment has to move along all three.
    bool segmentHits(const zvVector4f& from, const zvVector4f& to, const zvAabb& b)
    {
        float enter = 0.0f, exit = 1.0f;
        for (int a = 0; a < 3; a++)
        {
            const float o = from.getComponent(a), d = to.getComponent(a) - o;
            const float t1 = (b.m_min.getComponent(a) - o) / d, t2 = (b.m_max.getComponent(a) - o) / d;
            enter = std::max(enter, std::min(t1, t2));
            exit = std::min(exit, std::max(t1, t2));
        }
        return enter <= exit;
    }

    /// The objects of both sides, by the same index.
    template <typename BP> struct Side
    {
        Side(bool hybrid, int markers, int numBodies, std::mt19937& rng)
        {
            zvp3AxisSweep* sweep = hybrid ? makeSweep(100.0f, markers) : nullptr;
            m_bp = makeTree<BP>(sweep);
            if (sweep)
            {
                // Gives up the reference from creating the sweep, so the tree is what keeps it
                // alive and the destructor has only the tree to release.
                sweep->removeReference();
            }
            std::uniform_real_distribution<float> speed(-20.0f, 20.0f);
            for (int i = 0; i < numBodies; i++)
            {
                // The kinds repeat every six bodies: one fixed, one keyframed, four dynamic, and
                // the last of those is a phantom. 240 bodies give forty of each kind.
                const int kind = i % 6;
                const int motion = kind == 0   ? zvpRigidBodyAccess::MOTION_FIXED
                                   : kind == 1 ? zvpRigidBodyAccess::MOTION_KEYFRAMED
                                               : zvpRigidBodyAccess::MOTION_DYNAMIC;
                FakeBody& b = m_bodies.emplace_back(motion, kind == 5 ? BROAD_PHASE_PHANTOM : BROAD_PHASE_ENTITY);
                b.m_velocity.set(speed(rng), speed(rng), speed(rng));
                m_index[b.handle()] = i;
            }
            for (int i = 0; i < 8; i++)
            {
                // User objects take the indices after the bodies, so with 240 bodies they are 240
                // to 247 and one integer names an object of either sort.
                m_index[&m_users[i]] = numBodies + i;
            }
        }
        ~Side() { m_bp->removeReference(); }

        zvpBroadPhaseHandle* handle(int i)
        {
            return i < int(m_bodies.size()) ? m_bodies[size_t(i)].handle() : &m_users[i - int(m_bodies.size())];
        }

        /// The changes of one operation, duplicates folded, as index pairs; the
        /// running pair set follows them.
        IndexPairs apply(Pairs& added, Pairs& removed, IndexPairs& current)
        {
            zvpTypedBroadPhaseDispatcher::removeDuplicates(added, removed);
            IndexPairs changes;
            // The removed pairs are taken out of the running set before the added ones go in, and
            // each step checks itself: an unknown removal or a repeated addition fails here.
            for (const zvpBroadPhaseHandlePair& p : removed)
            {
                const std::pair<int, int> k = ordered(p);
                EXPECT_EQ(1u, current.erase(k)) << "removed an unknown pair";
                // A removal is stored with a negative first index so that it cannot be mistaken
                // for an addition. The extra -1 is needed for index 0: removing (0, 7) gives (-1,
                // 7), and removing (3, 7) gives (-4, 7).
                changes.insert({-1 - k.first, k.second});
            }
            for (const zvpBroadPhaseHandlePair& p : added)
            {
                const std::pair<int, int> k = ordered(p);
                EXPECT_TRUE(current.insert(k).second) << "added twice";
                changes.insert(k);
            }
            return changes;
        }

        // Puts the smaller index first, so the two trees may report the same pair in either order
        // and still compare equal. A handle that this side does not own makes the lookup throw.
        std::pair<int, int> ordered(const zvpBroadPhaseHandlePair& p)
        {
            const int a = m_index.at(p.m_a), b = m_index.at(p.m_b);
            EXPECT_LT(a, int(m_bodies.size()));
            EXPECT_LT(b, int(m_bodies.size())) << "a user object paired";
            return a < b ? std::pair<int, int>(a, b) : std::pair<int, int>(b, a);
        }

        IndexPairs oracleOf(const std::vector<int>& live)
        {
            std::vector<zvpBroadPhaseHandle*> handles;
            for (int i : live)
                handles.push_back(handle(i));
            IndexPairs out;
            // The oracle works with handles, which differ between the two sides, so its pairs are
            // turned into indices before they are compared.
            for (const Key& k : oracle(*m_bp, handles))
                out.insert(std::minmax(m_index.at(k.first), m_index.at(k.second)));
            return out;
        }

        /// Objects whose leaf box the segment meets, by a loop over every leaf.
        std::set<int> bruteRay(const zvVector4f& from, const zvVector4f& to)
        {
            std::set<int> out;
            for (int t = 1; t <= 4; t++)
            {
                const auto& tree = m_bp->getTree(t);
                // Trees 1 to 3 look up their leaves in handle table 0 and tree 4 in table 1, so
                // the same leaf number means different objects depending on the tree.
                const zvpTreeBroadPhaseHandleArray& table = m_bp->getHandles(t == 4 ? 1 : 0);
                // Node 0 ends the walk, and an empty tree has it as its root, so the loop body
                // does not run for one.
                for (zvUint32 n = tree.getRoot(); n != 0; n = tree.nextNode(n, 0))
                {
                    if (tree.isLeaf(n) && segmentHits(from, to, tree.getNode(n).getAabb()))
                        out.insert(m_index.at(table[int(tree.getLeafData(n))].m_bpHandle));
                }
            }
            return out;
        }

        /// The objects that hold a leaf of trees 1 to 3.
        std::set<int> mirrored()
        {
            // Compared with the list of live bodies, this catches both a body that lost its leaf
            // and a leaf left behind by a removed one. Tree 4 is left out, and a user object
            // turning up in the first three trees would fail the comparison too.
            std::set<int> out;
            for (int t = 1; t <= 3; t++)
            {
                const auto& tree = m_bp->getTree(t);
                for (zvUint32 n = tree.getRoot(); n != 0; n = tree.nextNode(n, 0))
                {
                    if (tree.isLeaf(n))
                        out.insert(m_index.at(m_bp->getHandles(0)[int(tree.getLeafData(n))].m_bpHandle));
                }
            }
            return out;
        }

        std::set<int> castRay(const zvVector4f& from, const zvVector4f& to)
        {
            zvpBroadPhase::zvpCastRayInput in;
            in.m_from = from;
            // One cast with a single end point, so m_toBase can point straight at the argument,
            // which outlives the call.
            in.m_numCasts = 1;
            in.m_toBase = &to;
            HitSet hits;
            m_bp->castRay(in, &hits, 0);
            std::set<int> out;
            for (const zvpBroadPhaseHandle* h : hits.m_hits)
                out.insert(m_index.at(h));
            return out;
        }

        // Released in the destructor body, which runs before the members are destroyed, so the
        // bodies and user handles still exist while the tree goes away.
        BP* m_bp;
        // A deque, because m_index uses the handle addresses as keys and growing at the end of a
        // deque does not move the elements already there.
        std::deque<FakeBody> m_bodies;
        zvpBroadPhaseHandle m_users[8];
        std::map<const zvpBroadPhaseHandle*, int> m_index;
    };

    struct Mode
    {
        const char* m_name;
        bool m_hybrid;
        // Has an effect only together with m_hybrid, as without it no sweep is made.
        int m_markers;
        unsigned m_seed;
    };

    class TreeDifferential : public ::testing::TestWithParam<Mode>
    {
    };
} // namespace

TEST_P(TreeDifferential, PairChangesAndCastsMatchThe32BitTreeAndTheOracle)
{
    const Mode mode = GetParam();
    // Declared ahead of both sides, so it is destroyed after them.
    ScopedFakeBodies fakes;
    constexpr int NUM_BODIES = 240;
    std::mt19937 bodyRng(mode.m_seed);
    Side<zvpTreeBroadPhase> narrow(mode.m_hybrid, mode.m_markers, NUM_BODIES, bodyRng);
    // A second generator with the same seed gives the wide side the same body velocities as the
    // narrow one. Sharing one generator would give the two sides different bodies.
    std::mt19937 bodyRng2(mode.m_seed);
    Side<zvpTreeBroadPhase32> wide(mode.m_hybrid, mode.m_markers, NUM_BODIES, bodyRng2);
    narrow.m_bp->setNumSortingPasses(2);
    wide.m_bp->setNumReorderSteps(2);

    std::mt19937 rng(mode.m_seed + 1);
    std::uniform_real_distribution<float> pos(-40.0f, 40.0f);
    std::uniform_real_distribution<float> size(0.0f, 20.0f);
    auto randomBox = [&]()
    {
        const float x = pos(rng), y = pos(rng), z = pos(rng);
        return box(x, y, z, x + size(rng), y + size(rng), z + size(rng) * 0.5f);
    };
    // Pools of indices, not handles, so one choice applies to both sides. They are filled from
    // high to low and taken from the back, so body 0 is the first to be added.
    std::vector<int> free, live, users, freeUsers;
    for (int i = NUM_BODIES - 1; i >= 0; i--)
        free.push_back(i);
    for (int i = 7; i >= 0; i--)
        freeUsers.push_back(NUM_BODIES + i);

    IndexPairs currentNarrow, currentWide;
    size_t mostPairs = 0;
    int casts = 0;
    zvTest::MessageCapture cap;
    for (int step = 0; step < 300; step++)
    {
        Pairs na, nr, wa, wr;
        // Of twelve values, four add, two remove, four update and two work on user objects.
        const int op = int(rng() % 12);
        // Fewer than ten live bodies force an addition, so the later branches have something to
        // work on. Once only ten free ones remain, the values meant for adding fall through to the
        // removal branch.
        if ((op < 4 || live.size() < 10) && free.size() > 10)
        {
            // Only the value 0 asks for a batch, of 1 to 20 bodies, and a batch of one goes
            // through the single object calls below.
            const int n = op == 0 ? std::min(1 + int(rng() % 20), int(free.size())) : 1;
            zvArray<zvpBroadPhaseHandle*> nh, wh;
            zvArray<zvAabb> boxes;
            for (int i = 0; i < n; i++)
            {
                const int k = free.back();
                free.pop_back();
                live.push_back(k);
                nh.pushBack(narrow.handle(k));
                wh.pushBack(wide.handle(k));
                boxes.pushBack(randomBox());
            }
            if (n > 1)
            {
                narrow.m_bp->addObjectBatch(nh, boxes, na);
                wide.m_bp->addObjectBatch(wh, boxes, wa);
            }
            else if (rng() % 2)
            {
                narrow.m_bp->addObject(nh[0], boxes[0], na);
                wide.m_bp->addObject(wh[0], boxes[0], wa);
            }
            else
            {
                // The same box handed over as integers, so both ways of adding an object are mixed
                // within one run.
                alignas(16) zvAabbUint32 q;
                quantize(boxes[0], q);
                narrow.m_bp->addObjectUint32(nh[0], q, na);
                wide.m_bp->addObjectUint32(wh[0], q, wa);
            }
        }
        else if (op < 6)
        {
            zvArray<zvpBroadPhaseHandle*> nh, wh;
            const int n = 1 + int(rng() % 4);
            for (int i = 0; i < n && !live.empty(); i++)
            {
                const size_t k = rng() % live.size();
                nh.pushBack(narrow.handle(live[k]));
                wh.pushBack(wide.handle(live[k]));
                // A removed body goes to the back of the free list and is the next to be added
                // again, so its handle is soon reused. Erasing it from live at once keeps it from
                // being picked twice for the same batch.
                free.push_back(live[k]);
                live.erase(live.begin() + long(k));
            }
            narrow.m_bp->removeObjectBatch(nh, nr);
            wide.m_bp->removeObjectBatch(wh, wr);
        }
        else if (op < 10)
        {
            std::vector<zvpBroadPhaseHandle*> nh, wh;
            std::vector<zvAabb> boxes;
            for (int k : live)
            {
                // About a third of the bodies are left out, so moved boxes also have to be tested
                // against ones that stay where they are.
                if (rng() % 3 == 0)
                    continue;
                zvAabb b;
                // The start box is read from the narrow side only and then given to both, so the
                // two trees cannot drift apart through different inputs.
                narrow.m_bp->getAabb(narrow.handle(k), b);
                if (rng() % 4 == 0)
                    b = randomBox();
                else
                {
                    // Shifts reach 40 * 0.002 = 0.08 or 40 * 0.05 = 2 on an axis, so a run has
                    // tiny moves as well as larger ones, besides the boxes replaced outright.
                    const float s = rng() % 2 ? 0.002f : 0.05f;
                    const zvVector4f d(pos(rng) * s, pos(rng) * s, pos(rng) * s);
                    b.m_min.add(d);
                    b.m_max.add(d);
                }
                nh.push_back(narrow.handle(k));
                wh.push_back(wide.handle(k));
                boxes.push_back(b);
            }
            // Odd steps pass the boxes as floats and even steps as integers.
            if (step % 2)
            {
                narrow.m_bp->updateAabbs(nh.data(), boxes.data(), int(nh.size()), na, nr);
                wide.m_bp->updateAabbs(wh.data(), boxes.data(), int(wh.size()), wa, wr);
            }
            else
            {
                std::vector<zvAabbUint32> q(boxes.size());
                for (size_t i = 0; i < boxes.size(); i++)
                    quantize(boxes[i], q[i]);
                narrow.m_bp->updateAabbsUint32(nh.data(), q.data(), int(nh.size()), na, nr);
                wide.m_bp->updateAabbsUint32(wh.data(), q.data(), int(wh.size()), wa, wr);
            }
        }
        else
        {
            // User objects: added, moved with a velocity, or removed; never paired.
            const int choice = int(rng() % 3);
            // When no user object is free, this choice ends up in the removal below. A move or a
            // removal with none present does nothing. The pair lists are not passed to these calls
            // and stay empty.
            if (choice == 0 && !freeUsers.empty())
            {
                const int k = freeUsers.back();
                freeUsers.pop_back();
                users.push_back(k);
                const zvAabb b = randomBox();
                zvpBroadPhaseHandle* nh = narrow.handle(k);
                zvpBroadPhaseHandle* wh = wide.handle(k);
                narrow.m_bp->addUserObjects(1, &nh, &b);
                wide.m_bp->addUserObjects(1, &wh, &b);
            }
            else if (choice == 1 && !users.empty())
            {
                const int k = users[rng() % users.size()];
                const zvAabb b = randomBox();
                const zvVector4f v(pos(rng), pos(rng), pos(rng));
                zvpBroadPhaseHandle* nh = narrow.handle(k);
                zvpBroadPhaseHandle* wh = wide.handle(k);
                narrow.m_bp->updateUserObjects(1, &nh, &b, &v);
                wide.m_bp->updateUserObjects(1, &wh, &b, &v);
            }
            else if (!users.empty())
            {
                const size_t i = rng() % users.size();
                zvpBroadPhaseHandle* nh = narrow.handle(users[i]);
                zvpBroadPhaseHandle* wh = wide.handle(users[i]);
                narrow.m_bp->removeUserObjects(1, &nh);
                wide.m_bp->removeUserObjects(1, &wh);
                freeUsers.push_back(users[i]);
                users.erase(users.begin() + long(i));
            }
        }

        const IndexPairs nc = narrow.apply(na, nr, currentNarrow);
        const IndexPairs wc = wide.apply(wa, wr, currentWide);
        // Equal changes at every step keep the two running sets equal, so comparing the narrow set
        // with the oracle covers the wide one as well.
        ASSERT_EQ(wc, nc) << "step " << step;
        ASSERT_EQ(narrow.oracleOf(live), currentNarrow) << "step " << step;
        ASSERT_EQ(std::set<int>(live.begin(), live.end()), narrow.mirrored()) << "step " << step;
        ASSERT_EQ(std::set<int>(live.begin(), live.end()), wide.mirrored()) << "step " << step;
        mostPairs = std::max(mostPairs, currentNarrow.size());

        // The step calls report no pairs, so whatever they rearrange must leave the results of
        // later operations and casts unchanged.
        if (step % 7 == 3)
        {
            narrow.m_bp->stepUpdate(1.0f / 60.0f);
            wide.m_bp->step(1.0f / 60.0f);
        }
        if (step % 5 == 0)
        {
            // Random ends on all three axes keep the segment from being parallel to a box plane,
            // which the brute force test relies on. User objects can be hit too, as that loop
            // includes tree 4.
            const zvVector4f from(pos(rng), pos(rng), pos(rng)), to(pos(rng), pos(rng), pos(rng) + 0.5f);
            const std::set<int> got = narrow.castRay(from, to);
            ASSERT_EQ(narrow.bruteRay(from, to), got) << "ray at step " << step;
            ASSERT_EQ(wide.castRay(from, to), got) << "ray at step " << step;
            casts += int(got.size());
        }
        // Run before the message check, so anything it reports fails the same step that caused it.
        narrow.m_bp->checkConsistency();
        ASSERT_TRUE(cap.lines().empty()) << "step " << step << ": " << cap.text();
    }
    // These limits keep the test from passing on an empty run: some step must have held more than
    // 20 pairs, and the casts together must have hit more than 20 objects.
    EXPECT_GT(mostPairs, 20u);
    EXPECT_GT(casts, 20);
}

// Each mode has its own seed and therefore its own script. The names become part of the test
// names, where only letters, digits and underscores are accepted.
INSTANTIATE_TEST_SUITE_P(Modes, TreeDifferential,
                         ::testing::Values(Mode{"standalone", false, 0, 2718u}, Mode{"hybrid", true, 0, 3141u},
                                           Mode{"hybridOverMarkers", true, 4, 1618u}),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.m_name); });
