/*
 * Builds small worlds of rigid bodies, drives island operations on them and checks the bookkeeping
 * left behind: storage indices, action lists, and the active, inactive and dirty island lists.
 * Linking two moving bodies brings them into one island; unlinking leaves that island whole until
 * a dirty or split pass settles it. Several tests end by validating the whole world and treat a
 * captured message as a failure. Some resize an entity array by hand to imitate a full island, and
 * two refuse heap requests one at a time to walk through the failure paths.
 */
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>

#include <Common/Base/Algorithm/UnionFind/zvUnionFind.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityWorldAccess.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/Listener/zvpIslandActivationListener.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpIslandTestWorld.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace
{
    typedef zvpWorldOperationUtil Util;
} // namespace

TEST(zvpSimulationIsland, EntitiesAndActionsKeepTheirSlots)
{
    // Each added body starts in an island of its own. The two links merge the three islands, so
    // the checks below find one active island holding three entities.
    zvTest::IslandWorld w;
    zvpRigidBody* a = w.add();
    zvpRigidBody* b = w.add();
    zvpRigidBody* c = w.add();
    w.link(a, b);
    zvTest::Link* bc = w.link(b, c);
    zvpSimulationIsland* island = a->getSimulationIsland();
    ASSERT_EQ(3, island->getNumEntities());
    EXPECT_EQ(1, w.world()->m_activeSimulationIslands.getSize());

    // Removing the action keeps the array until the dirty pass squeezes it.
    w.unlink(bc);
    // The slot of the removed action is set to null rather than closed up, so the size stays 2
    // with index 1 empty. Code that walks m_actions before the dirty pass has to expect null
    // entries.
    EXPECT_EQ(2, island->m_actions.getSize());
    EXPECT_EQ(ZV_NULL, island->m_actions[1]);
    EXPECT_TRUE(island->m_needsSplitCheck && island->m_actionCompactionNeeded);
    // Compaction is work of the dirty pass, which walks the dirty list, so the island is listed
    // first. Two slots with one null come out as a single slot.
    Util::addIslandToDirtyList(w.world(), island);
    Util::processDirtyIslands(w.world());
    EXPECT_EQ(1, island->m_actions.getSize());
    EXPECT_FALSE(island->m_actionCompactionNeeded);

    // A middle entity leaves: only the last one moves and is renumbered.
    const int bIndex = b->m_storageIndex;
    // With bc gone, the last link left is the one between a and b. It goes first, so that b leaves
    // the island with no action still referring to it.
    w.unlink(w.m_links.back());
    w.world()->removeEntity(b);
    EXPECT_EQ(0, a->m_storageIndex);
    // Before the removal a, b and c sit in slots 0, 1 and 2. The last entity fills the hole, so c
    // goes from 2 to 1 and its stored index is rewritten, while a is untouched. An entity index
    // saved before a removal may therefore name another entity afterwards.
    EXPECT_EQ(bIndex, c->m_storageIndex);
    EXPECT_EQ(c, island->m_entities[bIndex]);
    EXPECT_EQ(ZV_INVALID_OBJECT_INDEX, b->m_storageIndex);
    EXPECT_EQ(ZV_NULL, b->getSimulationIsland());
}

TEST(zvpSimulationIsland, SolverMemoryEstimate)
{
    struct Case
    {
        int constraints, schemas, elemTemps, entities, bytes;
    };
    // c = constraints / 80; schemas + ((24c + 4 temps + 119) & ~15) + 128 entities + 32c + 288, and 28 bytes for
    // each build task past the 2 (constraints / 144) + 8 of full shares, up to one task per constraint, and 16.
    const Case cases[] = {{0, 0, 0, 0, 112 + 288},
                          {8, 0, 0, 2, 112 + 256 + 288},
                          {79, 1000, 10, 3, 1000 + 144 + 384 + 288 + 28 * 71 + 16},
                          {80, 0, 0, 1, 128 + 128 + 32 + 288 + 28 * 72 + 16},
                          {160, 64, 1, 2, 64 + 160 + 256 + 64 + 288 + 28 * 150 + 16}};
    zvTest::IslandWorld w;
    // The island stands alone and is not in the world's lists. Its counts are written directly
    // below, so the estimate can be tested without building real constraints.
    zvpSimulationIsland island(w.world());
    zvTest::MessageCapture capture;
    // The last row traced: c = 160 / 80 = 2, so 48 + 4 + 119 = 171 is rounded down to 160; two
    // entities add 256 and 32c adds 64. The full shares are 2 * (160 / 144) + 8 = 10, which leaves
    // 150 tasks of 28 bytes, plus 16. The row with 8 constraints stays within its 8 shares, so it
    // pays neither the tasks nor the 16.
    for (const Case& k : cases)
    {
        island.m_numConstraints = k.constraints;
        island.m_constraintInfo.m_sizeOfSchemas = k.schemas;
        island.m_constraintInfo.m_numSolverElemTemps = k.elemTemps;
        island.m_entities.setSize(k.entities);
        EXPECT_EQ(k.bytes, island.estimateSolverMemory()) << k.constraints << " constraints";
    }
    EXPECT_EQ(0, capture.countId(0xF0462376)) << "the estimate covers the solver's own layout";
    // The array was resized without putting bodies in it, so it must be emptied before the
    // island's destructor could take those slots for entities.
    island.m_entities.clear();
    island.m_numConstraints = 0;
}

TEST(zvpSimulationIsland, JoinedOnlyThroughAFixedBodyIsNotConnected)
{
    zvTest::IslandWorld w;
    zvpRigidBody* ground = w.add(zvpMotion::MOTION_FIXED);
    zvpRigidBody* a = w.add();
    zvpRigidBody* b = w.add();
    EXPECT_EQ(w.world()->m_fixedIsland, ground->getSimulationIsland());
    // This merge adds no action between a and b. They share an island, yet nothing in it joins
    // them, which is the state the connectivity check has to recognise.
    Util::mergeIslandsOfEntities(w.world(), a, b);
    w.link(a, ground);
    w.link(ground, b);
    zvpSimulationIsland* island = a->getSimulationIsland();
    // The actions form the path a, ground, b, but a fixed body does not carry a connection. If it
    // did, everything resting on the same ground would count as one connected group and could not
    // be split.
    EXPECT_FALSE(island->isFullyConnected());
    w.link(b, a);
    EXPECT_TRUE(island->isFullyConnected());
    // The fixed island counts as the same island for any partner here, because an action between a
    // moving and a fixed body needs no merge.
    EXPECT_TRUE(zvSimulationIsland_isSameIslandOrToBeMerged(w.world(), island, w.world()->m_fixedIsland));
    zvTest::MessageCapture capture;
    Util::validateWorld(w.world());
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

TEST(zvpSimulationIsland, FullIslandRefusesTheEntity)
{
    zvTest::IslandWorld w;
    zvpSimulationIsland island(w.world());
    // Only the size is raised to the limit; the slots hold no real bodies. The refusal must
    // therefore come from the count alone, and the array has to be cleared before the island is
    // destroyed.
    island.m_entities.setSize(zvpSimulationIsland::MAX_ENTITIES);
    zvpRigidBody* body = w.newBody();
    {
        zvTest::MessageCapture capture;
        EXPECT_FALSE(island.addEntity(body));
        EXPECT_TRUE(capture.hasId(0x6CF66CF3));
    }
    // A refused add leaves both sides as they were: the body has no island and the count has not
    // moved past the limit.
    EXPECT_EQ(ZV_NULL, body->getSimulationIsland());
    EXPECT_EQ(zvpSimulationIsland::MAX_ENTITIES, island.getNumEntities());
    island.m_entities.clear();

    // A world without islands whose single island is full refuses the add.
    zvpSimulationIsland* single = new zvpSimulationIsland(w.world());
    single->m_entities.setSize(zvpSimulationIsland::MAX_ENTITIES);
    // With islands switched off, addEntity uses the island already in the active list instead of
    // making a new one. Listing the full island here leads the add into the same refusal as above,
    // this time through the world.
    w.world()->m_wantSimulationIslands = false;
    w.world()->m_activeSimulationIslands.pushBack(single);
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(ZV_NULL, w.world()->addEntity(body));
        EXPECT_TRUE(capture.hasId(0x6CF66CF3));
    }
    EXPECT_EQ(ZV_NULL, body->getWorld());
    // The count is still the single reference from creation, so a refused add must not keep the
    // reference that a successful one would hold.
    EXPECT_EQ(1, body->getReferenceCount());
    // The test owns this island and deletes it itself, so it is taken off the world's list first.
    // Otherwise the world would be left with a pointer to a deleted island.
    w.world()->m_activeSimulationIslands.clear();
    single->m_entities.clear();
    delete single;
}

namespace
{
    // Keeps the callbacks in the order they arrive, with true for an activation and false for a
    // deactivation. It stores bare island pointers, so they may be compared but not followed once
    // an island has been merged away.
    struct ActivationLog : public zvpIslandActivationListener
    {
        void islandActivatedCallback(zvpSimulationIsland* island) override { m_events.push_back({island, true}); }
        void islandDeactivatedCallback(zvpSimulationIsland* island) override { m_events.push_back({island, false}); }
        std::vector<std::pair<zvpSimulationIsland*, bool>> m_events;
    };
} // namespace

TEST(zvpWorldOperationUtil, MergeKeepsTheBiggerIslandAndActivatesTheOther)
{
    zvTest::IslandWorld w;
    zvpWorld* world = w.world();
    zvpRigidBody* a = w.add();
    zvpRigidBody* b = w.add();
    zvpSimulationIsland* islandA = a->getSimulationIsland();
    // Equal sizes: A survives as its index is not greater.
    EXPECT_TRUE(Util::mergeIslands(world, islandA, b->getSimulationIsland()));
    EXPECT_EQ(islandA, b->getSimulationIsland());

    zvpRigidBody* c = w.add();
    zvpRigidBody* d = w.add();
    // Gives c and d an island of two, so that the sleeping island of one is the smaller side in
    // the merge below.
    Util::mergeIslandsOfEntities(world, c, d);
    zvpRigidBody* sleeper = w.add(zvpMotion::MOTION_DYNAMIC, ZV_ENTITY_ACTIVATION_DO_NOT_ACTIVATE);
    zvpSimulationIsland* inactive = sleeper->getSimulationIsland();
    EXPECT_FALSE(inactive->m_isInActiveIslandsArray);
    // This time and the frame count below are stale values planted on purpose. Without them, the
    // later checks could not tell a reset on waking from values that were zero all along.
    inactive->m_timeOfDeactivation = 2.0f;
    sleeper->getMotion()->m_deactivationNumInactiveFrames[0] = 0x1234;

    ActivationLog log;
    // The log lives on the stack and is registered only around the merge. It must be removed
    // before it goes out of scope, or the world would keep a dangling listener.
    world->addIslandActivationListener(&log);
    // Merging with an inactive island of fewer entities wakes it first.
    EXPECT_TRUE(Util::mergeIslands(world, inactive, c->getSimulationIsland()));
    world->removeIslandActivationListener(&log);
    ASSERT_EQ(1u, log.m_events.size());
    EXPECT_EQ(inactive, log.m_events[0].first);
    EXPECT_TRUE(log.m_events[0].second);
    zvpSimulationIsland* merged = sleeper->getSimulationIsland();
    EXPECT_EQ(merged, c->getSimulationIsland());
    EXPECT_TRUE(merged->m_isInActiveIslandsArray && merged->m_activeMark);
    // The mask looks at the low 14 bits alone. The planted 0x1234 lies wholly within them, so a
    // zero here proves that waking cleared the count, whatever the top two bits hold.
    EXPECT_EQ(0, sleeper->getMotion()->m_deactivationNumInactiveFrames[0] & 0x3FFF);
    EXPECT_EQ(0.0f, sleeper->getMotion()->m_motionState.getSweptTransform().getInvDeltaTime().getReal());
    EXPECT_EQ(0, world->m_inactiveSimulationIslands.getSize());
    zvTest::MessageCapture capture;
    Util::validateWorld(world);
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

TEST(zvpWorldOperationUtil, MergePastTheEntityLimitKeepsBoth)
{
    zvTest::IslandWorld w;
    zvpRigidBody* a = w.add();
    zvpRigidBody* b = w.add();
    zvpSimulationIsland* islandA = a->getSimulationIsland();
    zvpSimulationIsland* islandB = b->getSimulationIsland();
    // Resizing the array to the limit and back may lose slot 0, so the real body is remembered and
    // written back before the world walks the island again.
    zvpEntity* const filler = b;
    islandB->m_entities.setSize(zvpSimulationIsland::MAX_ENTITIES);
    {
        zvTest::MessageCapture capture;
        EXPECT_FALSE(Util::mergeIslands(w.world(), islandA, islandB));
        EXPECT_TRUE(capture.hasId(0x21DD55C2));
    }
    // The size goes back to one and the real body to slot 0 before anything else uses the island.
    // The other slots held no bodies.
    islandB->m_entities.setSize(1);
    islandB->m_entities[0] = filler;
    EXPECT_EQ(islandA, a->getSimulationIsland());
    EXPECT_EQ(2, w.world()->m_activeSimulationIslands.getSize());
}

// Two chains of linked bodies merged with each heap request refused in turn, the survivor's entity and
// action lists, the lists of islands and the dirty list all full: the merge happens whole, or both islands
// stay with a warning; every body is in a listed island at its own slot and every action in its island.
TEST(zvpWorldOperationUtil, AMergeRefusedItsRoomKeepsBothIslandsWhole)
{
    // Chain 0 with five bodies is the bigger island and chain 1 with three the smaller. The cases
    // differ in which lists the merge must touch: waking one side moves an island between the
    // active and inactive lists, and a dirty smaller island hands its mark to the survivor.
    enum Side
    {
        BOTH_AWAKE,
        SMALLER_ASLEEP,
        BIGGER_ASLEEP,
        SMALLER_DIRTY
    };
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (const Side side : {BOTH_AWAKE, SMALLER_ASLEEP, BIGGER_ASLEEP, SMALLER_DIRTY})
    {
        int kept = 0;
        // Each round builds a fresh world and refuses one later heap request. The loop ends when a
        // run makes too few requests to reach the refused one, since that run was undisturbed and
        // higher numbers would repeat it.
        for (int refuse = 0;; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << "case " << side << ", request " << refuse);
            zvTest::IslandWorld w;
            zvpWorld* world = w.world();
            world->m_wantDeactivation = true;
            std::vector<zvpRigidBody*> chains[2];
            for (int c = 0; c < 2; c++)
            {
                const bool asleep = (side == SMALLER_ASLEEP && c == 1) || (side == BIGGER_ASLEEP && c == 0);
                for (int i = 0; i < (c == 0 ? 5 : 3); i++)
                {
                    chains[c].push_back(w.add(zvpMotion::MOTION_DYNAMIC, asleep ? ZV_ENTITY_ACTIVATION_DO_NOT_ACTIVATE
                                                                               : ZV_ENTITY_ACTIVATION_DO_ACTIVATE));
                    if (i > 0)
                        w.link(chains[c][i - 1], chains[c][i]);
                }
            }
            zvpSimulationIsland* bigger = chains[0][0]->getSimulationIsland();
            zvpSimulationIsland* smaller = chains[1][0]->getSimulationIsland();
            ASSERT_NE(bigger, smaller);
            if (side == SMALLER_DIRTY)
                Util::addIslandToDirtyList(world, smaller);
            // Shrinking the arrays to their contents leaves no spare capacity, so every list that
            // has to grow must ask the heap. With slack left over, the refusal would hit fewer
            // steps and some failure paths would go untested.
            for (auto* list : {&bigger->m_entities, &smaller->m_entities})
                list->optimizeCapacity(0, true);
            for (auto* list : {&bigger->m_actions, &smaller->m_actions})
                list->optimizeCapacity(0, true);
            for (auto* list : {&world->m_activeSimulationIslands, &world->m_inactiveSimulationIslands,
                               &world->m_dirtySimulationIslands})
                list->optimizeCapacity(0, true);

            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = refuse;
            bool warned;
            {
                zvTest::MessageCapture capture;
                // The refusing heap is in force for the merge alone. Building the world and
                // checking it afterwards use the normal heap, so request numbers count from the
                // start of the merge.
                zvTest::ScopedHeap scope(refusing);
                Util::mergeIslandsOfEntities(world, chains[0][0], chains[1][0]);
                warned = capture.hasId(0x5A17E006);
            }
            const bool merged = chains[0][0]->getSimulationIsland() == chains[1][0]->getSimulationIsland();
            // A refused request need not stop the merge, so both outcomes are accepted. What is
            // not accepted is a pair left apart without a warning.
            if (!merged)
            {
                EXPECT_TRUE(warned);
                kept++;
            }
            int listed = 0;
            for (const auto* list : {&world->m_activeSimulationIslands, &world->m_inactiveSimulationIslands})
                for (int i = 0; i < list->getSize(); i++)
                {
                    const zvpSimulationIsland* island = (*list)[i];
                    EXPECT_EQ(i, int(island->m_storageIndex));
                    EXPECT_EQ(list == &world->m_activeSimulationIslands, bool(island->m_isInActiveIslandsArray));
                    listed += island->m_entities.getSize();
                }
            // Five plus three bodies: a smaller sum means a body was lost from the listed islands,
            // a larger one that a body was counted twice or that an emptied island is still
            // listed.
            EXPECT_EQ(8, listed);
            for (const auto& chain : chains)
                for (const zvpRigidBody* body : chain)
                {
                    const zvpSimulationIsland* island = body->getSimulationIsland();
                    EXPECT_EQ(chain[0]->getSimulationIsland(), island);
                    EXPECT_TRUE(std::count(island->m_entities.begin(), island->m_entities.end(), body) == 1);
                }
            for (const zvTest::Link* link : w.m_links)
            {
                const auto& actions = link->getSimulationIsland()->m_actions;
                EXPECT_TRUE(std::count(actions.begin(), actions.end(), link) == 1);
            }
            // Whether or not the merge went through, the island now holding the smaller chain must
            // be on the dirty list, and its index must point at its own slot. A lost mark would
            // leave its pending work undone.
            if (side == SMALLER_DIRTY)
            {
                const zvpSimulationIsland* island = chains[1][0]->getSimulationIsland();
                ASSERT_NE(ZV_INVALID_OBJECT_INDEX, int(island->m_dirtyListIndex));
                EXPECT_EQ(island, world->m_dirtySimulationIslands[island->m_dirtyListIndex]);
            }
            zvTest::MessageCapture capture;
            Util::validateWorld(world);
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
            // m_count at or below the refused number means that the refusal was not reached. A
            // failure also ends the loop, so the trace names the first bad request without repeats
            // of it.
            if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                break;
        }
        // Guards the test itself: if no refusal ever kept the islands apart, the failure paths
        // were not exercised and the checks above prove little.
        EXPECT_GT(kept, 0) << "case " << side;
    }
}

// A dirty chain of two bodies queued to merge, while the world is locked, with a chain of three and one of
// six, the dirty list full: the first merge to run marks its survivor dirty and leaves a hole where the
// removed island's mark was, and the second can mark its survivor in turn, so the queue needs two more
// places. With each heap request refused in turn, every merge answered as queued is made when the lock goes.
TEST(zvpWorldOperationUtil, QueuedMergesOfADirtyIslandAreMadeOnceQueued)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (const int second : {3, 6})
    {
        for (int refuse = 0;; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << "second chain " << second << ", request " << refuse);
            zvTest::IslandWorld w;
            zvpWorld* world = w.world();
            world->m_minDesiredIslandSize = 0;
            zvpRigidBody* heads[3];
            // With second = 3 the chains are 2, 3 and 6: the first merge gives 5, which then loses
            // to the 6, so the survivor changes. With second = 6 the first merge gives 8, which
            // also survives the second merge. The two orders cover both ways the dirty mark can
            // travel.
            const int lengths[3] = {2, second, 9 - second};
            for (int c = 0; c < 3; c++)
            {
                zvpRigidBody* before = ZV_NULL;
                for (int i = 0; i < lengths[c]; i++)
                {
                    zvpRigidBody* body = w.add();
                    if (before != ZV_NULL)
                        w.link(before, body);
                    else
                        heads[c] = body;
                    before = body;
                }
            }
            ASSERT_NE(heads[0]->getSimulationIsland(), heads[1]->getSimulationIsland());
            ASSERT_NE(heads[0]->getSimulationIsland(), heads[2]->getSimulationIsland());
            ASSERT_NE(heads[1]->getSimulationIsland(), heads[2]->getSimulationIsland());
            Util::addIslandToDirtyList(world, heads[0]->getSimulationIsland());
            // The list now holds one island and has no spare place, so any room the queued merges
            // need must be requested from the heap.
            world->m_dirtySimulationIslands.optimizeCapacity(0, true);

            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = refuse;
            bool queued[2];
            {
                zvTest::MessageCapture capture;
                zvTest::ScopedHeap scope(refusing);
                // While the lock is held a merge is only queued, and its return value tells
                // whether that worked. The unlock below runs the queue, so any memory shortage has
                // to show up in the return value, before the caller relies on it.
                zvpEntityWorldAccess::lockCriticalOperations(world);
                queued[0] = Util::mergeIslandsOfEntities(world, heads[0], heads[1]);
                queued[1] = Util::mergeIslandsOfEntities(world, heads[0], heads[2]);
                zvpEntityWorldAccess::unlockAndAttemptToExecutePendingOperations(world);
            }
            // Checked in both directions: a merge answered as queued must have been made, and one
            // answered as refused must have left the two islands apart.
            EXPECT_EQ(queued[0], heads[0]->getSimulationIsland() == heads[1]->getSimulationIsland());
            EXPECT_EQ(queued[1], heads[0]->getSimulationIsland() == heads[2]->getSimulationIsland());
            zvTest::MessageCapture capture;
            Util::validateWorld(world);
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
            if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                break;
        }
    }
}

TEST(zvpWorldOperationUtil, DirtyPassOrderAndRefusedDeactivation)
{
    zvTest::IslandWorld w;
    zvpWorld* world = w.world();
    // A braced list is evaluated from left to right, so the bodies are created, and get their
    // uids, in array order.
    zvpRigidBody* bodies[3] = {w.add(), w.add(), w.add()};
    ActivationLog log;
    world->addIslandActivationListener(&log);
    // Listed in reverse uid order, with a null slot from a removed island in between.
    for (int i = 2; i >= 0; i--)
    {
        // Marking alone changes no list of active or inactive islands; it clears the mark and
        // lists the island as dirty. After the loop the list reads body 2, body 1, null, body 0.
        Util::markIslandInactive(world, bodies[i]->getSimulationIsland());
        if (i == 1)
            world->m_dirtySimulationIslands.pushBack(ZV_NULL);
    }
    Util::processDirtyIslands(world);
    // Taken from the end of the sorted list: highest first-entity uid first.
    ASSERT_EQ(3u, log.m_events.size());
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(bodies[2 - i]->getSimulationIsland(), log.m_events[i].first);
    EXPECT_EQ(3, world->m_inactiveSimulationIslands.getSize());
    EXPECT_TRUE(world->m_dirtySimulationIslands.isEmpty());

    // Waking lists the island again; a refused deactivation puts the mark back.
    Util::markIslandActive(world, bodies[0]->getSimulationIsland());
    // The island was marked active while it was inactive, so this pass moves it back to the active
    // array.
    Util::processDirtyIslands(world);
    zvpSimulationIsland* awake = bodies[0]->getSimulationIsland();
    EXPECT_TRUE(awake->m_isInActiveIslandsArray);
    // The hook is a static function pointer, so the lambda captures nothing. It applies to every
    // world until it is reset, which is why it is cleared right after the pass.
    Util::s_deactivationCheck = [](zvpWorld*, zvpSimulationIsland*) { return false; };
    Util::markIslandInactive(world, awake);
    Util::processDirtyIslands(world);
    Util::s_deactivationCheck = ZV_NULL;
    // The refusal undoes the request in full: the mark is set again, the island stays active and
    // it is off the dirty list. A mark left cleared would disagree with the array the island is
    // in.
    EXPECT_TRUE(awake->m_activeMark && awake->m_isInActiveIslandsArray);
    EXPECT_EQ(ZV_INVALID_OBJECT_INDEX, awake->m_dirtyListIndex);
    world->removeIslandActivationListener(&log);
}

TEST(zvpWorldOperationUtil, SplitRules)
{
    struct Case
    {
        const char* name;
        bool loose;
        bool deactivation;
        zvUint32 minSize;
        std::vector<int> groupSizes; // consecutive bodies linked in a chain form one group
        std::vector<bool> resting;
        std::vector<size_t> expectedIslandSizes;
        std::vector<bool> expectedLoose;
    };
    // In the first row the group of 3 stays, the resting pair gets its own island and the two
    // moving single bodies share a loose one, giving 3, 2, 2. With a minimum of 0 nothing is
    // packed together, so each group becomes an island that is not loose.
    const Case cases[] = {
        // Moving groups go into one loosely connected island, each resting group gets its own;
        // the biggest group stays in the split island.
        {"dense", true, true, 0, {1, 2, 1, 3}, {false, true, false, true}, {3, 2, 2}, {false, false, true}},
        // Weights 5, 5, 5, 30, 5 packed below 30: the first collects the second, third and fifth.
        {"packing", false, false, 30, {5, 5, 5, 30, 5}, {}, {30, 20}, {false, true}},
        {"minimum 0", false, true, 0, {2, 1, 3}, {}, {3, 1, 2}, {false, false, false}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        zvTest::IslandWorld w;
        zvpWorld* world = w.world();
        world->m_wantDeactivation = k.deactivation;
        std::vector<zvpRigidBody*> firsts;
        zvpRigidBody* anchor = ZV_NULL;
        for (size_t g = 0; g < k.groupSizes.size(); g++)
        {
            zvpRigidBody* prev = w.add();
            firsts.push_back(prev);
            if (!k.resting.empty() && k.resting[g])
                zvTest::IslandWorld::rest(prev);
            for (int i = 1; i < k.groupSizes[g]; i++)
            {
                zvpRigidBody* next = w.add();
                if (!k.resting.empty() && k.resting[g])
                    zvTest::IslandWorld::rest(next);
                w.link(prev, next);
                prev = next;
            }
            // The groups are merged without any action between them. They end in one island whose
            // connected parts are exactly the groups, ready to be split.
            if (anchor == ZV_NULL)
                anchor = firsts[0];
            else
                Util::mergeIslandsOfEntities(world, anchor, firsts.back());
        }
        zvpSimulationIsland* island = anchor->getSimulationIsland();
        ASSERT_EQ(1, world->m_activeSimulationIslands.getSize());
        // These fields are set by hand once the island is complete, so that the linking and
        // merging above cannot change them before the split reads them.
        island->m_looselyConnected = k.loose;
        island->m_needsSplitCheck = 1;
        island->m_splitCheckCounter = 7;
        world->m_minDesiredIslandSize = k.minSize;
        Util::splitSimulationIslands(world);

        zvArray<zvpSimulationIsland*>& islands = world->m_activeSimulationIslands;
        ASSERT_EQ(int(k.expectedIslandSizes.size()), islands.getSize());
        for (int i = 0; i < islands.getSize(); i++)
        {
            EXPECT_EQ(k.expectedIslandSizes[i], size_t(islands[i]->getNumEntities())) << "island " << i;
            EXPECT_EQ(k.expectedLoose[i], bool(islands[i]->m_looselyConnected)) << "island " << i;
            EXPECT_EQ(i, islands[i]->m_storageIndex);
            if (i > 0)
            {
                // New islands take over the counter with an increasing offset: the first gets 7
                // and the second 8. Their later split checks are thereby spread over different
                // steps.
                EXPECT_EQ(7 + i - 1, islands[i]->m_splitCheckCounter);
            }
        }
        zvTest::MessageCapture capture;
        Util::validateWorld(world);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }
}

namespace
{
    // Returns the representative of i's set; a root is its own parent. It also shortens the path
    // by pointing entries at their grandparents: for 0 to 1 to 2 to 3 with root 3, looking up 0
    // sets parent[0] to 2 and returns 3. The vector must start with each entry as its own parent.
    int findRoot(std::vector<int>& parent, int i)
    {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    }
} // namespace

TEST(zvpWorldOperationUtil, SplitsMatchTheConnectedComponents)
{
    // The fixed seed makes a failing round repeat on the next run, so the round number in the
    // message is enough to find it again.
    std::mt19937 random(43);
    for (int round = 0; round < 20; round++)
    {
        zvTest::IslandWorld w;
        zvpWorld* world = w.world();
        world->m_wantDeactivation = false;
        world->m_minDesiredIslandSize = 0;
        zvpRigidBody* ground = w.add(zvpMotion::MOTION_FIXED);
        std::vector<zvpRigidBody*> bodies;
        for (int step = 0; step < 60; step++)
        {
            // Of ten values, three add a body, three link, two unlink and two split. Fewer than
            // two bodies forces an add, and an unlink with no links left falls through to a split.
            // One link in five goes to the ground, which must not join anything.
            const int what = int(random() % 10);
            if (what < 3 || bodies.size() < 2)
                bodies.push_back(w.add());
            else if (what < 6)
                w.link(bodies[random() % bodies.size()], random() % 5 ? bodies[random() % bodies.size()] : ground);
            else if (what < 8 && !w.m_links.empty())
                w.unlink(w.m_links[random() % w.m_links.size()]);
            else
                Util::splitSimulationIslands(world);
        }
        Util::splitSimulationIslands(world);
        // The first split handled the islands that were due. Raising the flag on all of them makes
        // the second split examine each one again, including islands it should leave as they are.
        for (zvpSimulationIsland* island : world->m_activeSimulationIslands)
            island->m_needsSplitCheck = 1;
        Util::splitSimulationIslands(world);

        std::vector<int> parent(bodies.size());
        for (size_t i = 0; i < bodies.size(); i++)
            parent[i] = int(i);
        auto indexOf = [&](zvpEntity* e) { return int(std::find(bodies.begin(), bodies.end(), e) - bodies.begin()); };
        // The expected answer is built independently from the surviving links. Links with a fixed
        // end are left out because they do not connect islands; this also keeps the ground, which
        // is not in bodies, away from indexOf.
        for (zvTest::Link* link : w.m_links)
            if (!link->getEntityA()->isFixed() && !link->getEntityB()->isFixed())
                parent[findRoot(parent, indexOf(link->getEntityA()))] = findRoot(parent, indexOf(link->getEntityB()));
        // Comparing every pair tests both directions: connected bodies must share an island, and
        // unconnected ones must not.
        for (size_t i = 0; i < bodies.size(); i++)
            for (size_t j = 0; j < bodies.size(); j++)
                EXPECT_EQ(findRoot(parent, int(i)) == findRoot(parent, int(j)),
                          bodies[i]->getSimulationIsland() == bodies[j]->getSimulationIsland())
                    << "round " << round << " bodies " << i << ", " << j;
        zvTest::MessageCapture capture;
        Util::validateWorld(world);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }
}

TEST(zvpSimulationIsland, DeprecatedDeactivateSplitsOffTheEntitysPartFirst)
{
    zvTest::MessageCapture capture;
    for (const bool locked : {false, true})
    {
        zvTest::IslandWorld w;
        zvpWorld* world = w.world();
        world->m_minDesiredIslandSize = 64; // the split must not keep small parts together
        zvpRigidBody* a = w.add();
        zvpRigidBody* b = w.add();
        zvpRigidBody* c = w.add();
        w.link(a, b);
        // Linking and unlinking at once leaves c in the island of a and b without an action to
        // hold it there, so the split check is pending when a is deactivated.
        w.unlink(w.link(b, c));
        zvpSimulationIsland* island = a->getSimulationIsland();
        ASSERT_EQ(island, c->getSimulationIsland());
        ASSERT_TRUE(island->m_needsSplitCheck);

        if (locked)
            zvpEntityWorldAccess::lockCriticalOperations(world);
        a->deactivate();
        if (locked)
            zvpEntityWorldAccess::unlockCriticalOperations(world);

        // Under the lock the island cannot be split, so the call reports that once and deactivates
        // the unsplit island, c included. Without the lock the split comes first and nothing is
        // reported.
        EXPECT_EQ(locked ? 1 : 0, capture.countId(0xf02343de)) << "locked " << locked;
        EXPECT_EQ(a->getSimulationIsland(), b->getSimulationIsland());
        EXPECT_EQ(locked, a->getSimulationIsland() == c->getSimulationIsland()) << "locked " << locked;
        // Deactivation marks a body by putting ZV_REAL_MAX in the fourth component of its
        // reference positions. Finding it on c shows that c was treated as part of the deactivated
        // island.
        const zvReal cMark = c->getMotion()->m_deactivationRefPosition[0].getComponent<3>();
        EXPECT_EQ(locked, cMark == ZV_REAL_MAX) << "only the deactivated part is marked, locked " << locked;
        EXPECT_EQ(ZV_REAL_MAX, b->getMotion()->m_deactivationRefPosition[1].getComponent<3>());
        zvArray<zvpSimulationIsland*>& dirty = world->m_dirtySimulationIslands;
        EXPECT_NE(-1, dirty.indexOf(a->getSimulationIsland()));
        // The split happens despite the minimum of 64, so the minimum must be put back to the
        // caller's value once the call is over.
        EXPECT_EQ(world->m_minDesiredIslandSize, 64u);
        capture.clear();
    }
    // The deprecation report turns itself off; later tests expect it on.
    if (zvError* handler = zvError::getInstancePtr())
        handler->setEnabled(0xf0ff0099, true);
}
