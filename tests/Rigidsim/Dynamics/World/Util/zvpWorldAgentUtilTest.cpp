#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>

#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Dynamics/World/ContactMgr/zvpNullContactMgr.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpMaxSizeMotion.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpIslandTestWorld.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace
{
    zvpAgentData* agentCreate(const zvpAgent3Input&, zvpAgentEntry*, zvpAgentData* data)
    {
        return reinterpret_cast<zvpAgentData*>(reinterpret_cast<char*>(data) + 16);
    }
    void agentDestroy(zvpAgentEntry*, zvpAgentData*, zvpContactMgr*, zvpConstraintOwner*, zvpCollisionDispatcher*) {}

    /// Counts the managers alive; the last operation of a manager deletes it.
    class CountedMgr : public zvpNullContactMgr
    {
    public:
        CountedMgr() { ++s_alive; }
        ~CountedMgr() override { --s_alive; }
        void cleanup() override { removeReference(); }
        static inline int s_alive = 0;
    };

    class Factory : public zvpContactMgrFactory
    {
    public:
        zvpContactMgr* createContactMgr(const zvpCollidable&, const zvpCollidable&, const zvpCollisionInput&) override
        {
            return new CountedMgr;
        }
    };

    /// An island world whose collision input has a dispatcher with a box-box agent.
    struct AgentWorld : zvTest::IslandWorld
    {
        AgentWorld() : m_dispatcher(new zvpCollisionDispatcher(zvpNullAgent::createNullAgent, &m_factory))
        {
            zvpCollisionDispatcher::Agent3Funcs f;
            f.m_createFunc = agentCreate;
            f.m_destroyFunc = agentDestroy;
            m_dispatcher->registerAgent3(f, zvcdShapeType::BOX, zvcdShapeType::BOX);
            m_dispatcher->initCollisionQualityInfo(zvpCollisionDispatcher::InitCollisionQualityInfo());
            m_input.m_dispatcher = m_dispatcher;
            m_input.m_stepInfo = zvStepInfo(0.0f, 1.0f);
            m_input.m_collisionQualityInfo = m_dispatcher->getCollisionQualityInfo(1);
            world()->m_collisionInput = &m_input;
        }
        ~AgentWorld()
        {
            for (zvpRigidBody* body : m_bodies)
                while (!body->getCollidable()->getCollisionEntries().isEmpty())
                    zvpWorldAgentUtil::removeAgentOnly(body->getCollidable()->getCollisionEntries()[0].m_agentEntry,
                                                       world());
            world()->m_collisionInput = ZV_NULL;
            m_dispatcher->removeReference();
        }
        zvpAgentNnEntry* agent(zvpRigidBody* a, zvpRigidBody* b)
        {
            return zvpWorldAgentUtil::addAgent(a->getCollidableRw(), b->getCollidableRw(), m_input);
        }
        /// Keeps every island as the test builds it: none put to sleep, none joined to reach a size.
        zvpWorld* keepIslands()
        {
            world()->m_wantDeactivation = false;
            world()->m_minDesiredIslandSize = 0;
            return world();
        }
        /// Two islands, each a movable body on twelve fixed bodies of its own.
        void makeTwoGroundedIslands(std::vector<zvpRigidBody*>& bodies, int& numAgents)
        {
            keepIslands();
            for (int i = 0; i < 2; i++)
            {
                bodies.push_back(add());
                for (int k = 0; k < 12; k++, numAgents++)
                    ASSERT_NE(ZV_NULL, agent(add(zvpMotion::MOTION_FIXED), bodies.back()));
            }
            ASSERT_NE(bodies[0]->getSimulationIsland(), bodies[1]->getSimulationIsland());
        }
        /// Chains of the given sizes, each link and about two in three bodies touching a fixed ground with an
        /// agent (made in a shuffled order), merged into one island whose track spans several sectors.
        void makeChains(const std::vector<int>& sizes, unsigned seed, std::vector<zvpRigidBody*>& bodies,
                        int& numAgents)
        {
            keepIslands();
            zvpRigidBody* ground = add(zvpMotion::MOTION_FIXED);
            std::mt19937 random(seed);
            std::vector<std::pair<zvpRigidBody*, zvpRigidBody*>> pairs;
            for (int size : sizes)
                for (int i = 0; i < size; i++)
                {
                    bodies.push_back(add());
                    if (i > 0)
                        pairs.emplace_back(bodies[bodies.size() - 2], bodies.back());
                    if (random() % 3 != 0)
                        pairs.emplace_back(ground, bodies.back());
                }
            std::shuffle(pairs.begin(), pairs.end(), random);
            for (const auto& [a, b] : pairs)
                ASSERT_NE(ZV_NULL, agent(a, b));
            for (zvpRigidBody* body : bodies)
                if (body->getSimulationIsland() != bodies[0]->getSimulationIsland())
                    zvpWorldOperationUtil::mergeIslandsOfEntities(world(), bodies[0], body);
            numAgents = int(pairs.size());
            ASSERT_EQ(1, world()->m_activeSimulationIslands.getSize());
            ASSERT_GT(bodies[0]->getSimulationIsland()->m_narrowphaseAgentTrack.m_sectors.getSize(), 4);
        }
        /// Chains of the given sizes, every body on a fixed ground and joined to the one before it (agents
        /// made in that order), merged into one island, with the world's list of islands trimmed to hold
        /// only it: a split must grow that list.
        void makeGroundedChains(const std::vector<int>& sizes, std::vector<zvpRigidBody*>& bodies, int& numAgents)
        {
            keepIslands();
            zvpRigidBody* ground = add(zvpMotion::MOTION_FIXED);
            numAgents = 0;
            for (int size : sizes)
                for (int i = 0; i < size; i++)
                {
                    bodies.push_back(add());
                    if (i > 0)
                    {
                        ASSERT_NE(ZV_NULL, agent(bodies[bodies.size() - 2], bodies.back()));
                        numAgents++;
                    }
                    ASSERT_NE(ZV_NULL, agent(ground, bodies.back()));
                    numAgents++;
                }
            for (zvpRigidBody* body : bodies)
                if (body->getSimulationIsland() != bodies[0]->getSimulationIsland())
                    zvpWorldOperationUtil::mergeIslandsOfEntities(world(), bodies[0], body);
            ASSERT_EQ(1, world()->m_activeSimulationIslands.getSize());
            world()->m_activeSimulationIslands.optimizeCapacity(0, true);
        }

        Factory m_factory;
        zvpCollisionDispatcher* m_dispatcher;
        zvpProcessCollisionInput m_input;
    };
} // namespace

TEST(zvpWorldAgentUtil, AgentsChooseAndMergeTheirIslands)
{
    AgentWorld w;
    zvpRigidBody* ground = w.add(zvpMotion::MOTION_FIXED);
    zvpRigidBody* a = w.add();
    zvpRigidBody* b = w.add();

    // A dynamic body against a fixed one: the agent lives in the dynamic island.
    zvpAgentNnEntry* onGround = w.agent(ground, a);
    ASSERT_NE(ZV_NULL, onGround);
    EXPECT_EQ(1, a->getSimulationIsland()->m_narrowphaseAgentTrack.getNumEntries());
    EXPECT_EQ(0, w.world()->m_fixedIsland->m_narrowphaseAgentTrack.getNumEntries());

    // Two dynamic bodies of two islands: merged first.
    zvpAgentNnEntry* pair = w.agent(a, b);
    EXPECT_EQ(a->getSimulationIsland(), b->getSimulationIsland());
    EXPECT_EQ(2, a->getSimulationIsland()->m_narrowphaseAgentTrack.getNumEntries());
    EXPECT_EQ(1, w.world()->m_activeSimulationIslands.getSize());
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(pair, w.agent(b, a));
        EXPECT_TRUE(capture.hasId(0xAD000710));
    }
    EXPECT_EQ(2, CountedMgr::s_alive);
    {
        zvTest::MessageCapture capture;
        zvpWorldOperationUtil::validateWorld(w.world());
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }

    // Removal inside one island asks for a split check; the manager goes with the agent.
    zvpSimulationIsland* island = a->getSimulationIsland();
    island->m_needsSplitCheck = 0;
    zvpWorldAgentUtil::removeAgentOnly(pair, w.world());
    EXPECT_TRUE(island->m_needsSplitCheck);
    EXPECT_EQ(1, CountedMgr::s_alive);
    zvpWorldOperationUtil::splitSimulationIslands(w.world());
    EXPECT_NE(a->getSimulationIsland(), b->getSimulationIsland());
    EXPECT_EQ(1, a->getSimulationIsland()->m_narrowphaseAgentTrack.getNumEntries()); // moved with its body
    zvpWorldAgentUtil::removeAgentOnly(onGround, w.world());
    EXPECT_EQ(0, CountedMgr::s_alive);
}

TEST(zvpWorldAgentUtil, OutOfRangeTypesCreateNoAgent)
{
    AgentWorld w;
    zvpRigidBody* a = w.add();
    zvpRigidBody* b = w.add();
    a->getMaterial().m_responseType = 8;
    zvTest::MessageCapture capture;
    EXPECT_EQ(ZV_NULL, w.agent(a, b));
    EXPECT_TRUE(capture.hasId(0x34F4A8BD));
    EXPECT_TRUE(a->getCollidable()->getCollisionEntries().isEmpty());
    EXPECT_EQ(0, CountedMgr::s_alive);
    a->getMaterial().m_responseType = 1;

    // The broadphase listener refuses quality types of 10 and more.
    zvpEntityEntityBroadPhaseListener listener(w.world());
    a->getCollidableRw()->getBroadPhaseHandle()->m_objectQualityType = 10;
    zvpTypedBroadPhaseHandlePair pair(a->getCollidableRw()->getBroadPhaseHandle(),
                                      b->getCollidableRw()->getBroadPhaseHandle());
    listener.addCollisionPair(pair);
    EXPECT_TRUE(capture.hasId(0xF056AEF3));
    EXPECT_TRUE(a->getCollidable()->getCollisionEntries().isEmpty());
}

// Each request of an agent's creation refused in turn (its contact manager, its track's sector and the sector
// list, either body's records): the pair gets the whole agent or none, with no manager left over and neither
// body holding a record.
TEST(zvpWorldAgentUtil, ACreationRefusedItsMemoryLeavesThePairWithoutAnAgent)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    int refused = 0;
    for (int refuse = 0;; ++refuse)
    {
        AgentWorld w;
        zvpRigidBody* ground = w.add(zvpMotion::MOTION_FIXED);
        zvpRigidBody* a = w.add();
        const zvpAgentNnTrack& track = a->getSimulationIsland()->m_narrowphaseAgentTrack;
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        zvpAgentNnEntry* entry;
        {
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            entry = w.agent(ground, a);
        }
        if (refusing.m_count <= refuse)
        {
            ASSERT_NE(ZV_NULL, entry);
            EXPECT_EQ(1, track.getNumEntries());
            EXPECT_EQ(1, CountedMgr::s_alive);
            break;
        }
        ++refused;
        EXPECT_EQ(ZV_NULL, entry) << "request " << refuse;
        EXPECT_EQ(0, track.getNumEntries()) << "request " << refuse;
        EXPECT_EQ(0, CountedMgr::s_alive) << "request " << refuse;
        EXPECT_TRUE(a->getCollidable()->getCollisionEntries().isEmpty()) << "request " << refuse;
        EXPECT_TRUE(ground->getCollidable()->getCollisionEntries().isEmpty()) << "request " << refuse;
        EXPECT_EQ(ZV_NULL, zvAgentNnMachine_FindAgent(a->getCollidable(), ground->getCollidable()));
        zvTest::MessageCapture capture;
        zvpWorldOperationUtil::validateWorld(w.world());
        EXPECT_TRUE(capture.lines().empty()) << "request " << refuse << ": " << capture.text();
    }
    EXPECT_EQ(4, refused) << "the manager, the sector and the two bodies' records";
}

namespace
{
    typedef std::pair<const zvpRigidBody*, const zvpRigidBody*> AgentBodies;

    std::vector<AgentBodies> entriesOf(const zvpAgentNnTrack& track)
    {
        std::vector<AgentBodies> out;
        for (int s = 0; s < track.m_sectors.getSize(); s++)
            for (int offset = 0; offset < track.getSectorSize(s); offset += track.getEntrySize())
            {
                const zvpAgentNnEntry* e =
                    reinterpret_cast<const zvpAgentNnEntry*>(track.m_sectors[s]->m_data + offset);
                out.emplace_back(zvpGetRigidBodyFromCollidable(e->m_collidable[0]),
                                 zvpGetRigidBodyFromCollidable(e->m_collidable[1]));
            }
        return out;
    }

    const zvpSimulationIsland* islandOf(const AgentBodies& agent)
    {
        return agent.first->isFixed() ? agent.second->getSimulationIsland() : agent.first->getSimulationIsland();
    }
} // namespace

TEST(zvpWorldAgentUtil, SplitMovesAgentsInTheOrderOfAWalkThatFillsEachGapWithTheLastEntry)
{
    // Chains of bodies joined by agents, some on the ground, in one island with their agents interleaved
    // across many sectors: the split must leave every track as the walk over the old track would, which
    // takes each moving entry out in turn and moves the track's last entry into its slot. So must a split
    // whose heap refuses the per-entry targets of the track, and one where a few bodies leave a long chain
    // (only the leavers' agents are asked then).
    const std::vector<std::vector<int>> chains = {{9, 3, 6, 1, 4, 2, 7}, {300, 2, 1, 3}};
    for (const std::vector<int>& sizes : chains)
        for (const bool refuse : {false, true})
        {
            SCOPED_TRACE(refuse);
            SCOPED_TRACE(sizes.size());
            AgentWorld w;
            zvpWorld* world = w.world();
            std::vector<zvpRigidBody*> bodies;
            int numAgents = 0;
            ASSERT_NO_FATAL_FAILURE(w.makeChains(sizes, 0x5B1, bodies, numAgents));
            zvpSimulationIsland* island = bodies[0]->getSimulationIsland();
            std::vector<AgentBodies> staying = entriesOf(island->m_narrowphaseAgentTrack);

            island->m_needsSplitCheck = 1;
            zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
            zvTest::RefuseOneSizeAllocator refusing(heap, refuse ? int(staying.size() * sizeof(zvpAgentNnTrack*)) : -1);
            zvMemoryRouter::getInstance().setHeap(&refusing);
            zvpWorldOperationUtil::splitSimulationIslands(world);
            zvMemoryRouter::getInstance().setHeap(&heap);
            EXPECT_EQ(refuse, refusing.m_refused > 0);
            ASSERT_EQ(int(sizes.size()), world->m_activeSimulationIslands.getSize());

            std::map<const zvpSimulationIsland*, std::vector<AgentBodies>> moved;
            for (std::size_t p = 0; p < staying.size();)
            {
                if (islandOf(staying[p]) == island)
                {
                    p++;
                    continue;
                }
                moved[islandOf(staying[p])].push_back(staying[p]);
                staying[p] = staying.back();
                staying.pop_back();
            }
            EXPECT_EQ(staying, entriesOf(island->m_narrowphaseAgentTrack));
            for (const zvpSimulationIsland* split : world->m_activeSimulationIslands)
                if (split != island)
                {
                    EXPECT_EQ(moved[split], entriesOf(split->m_narrowphaseAgentTrack));
                }
            zvTest::MessageCapture capture;
            zvpWorldOperationUtil::validateWorld(world);
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
        }
}

namespace
{
    /// Every agent lies in the track of its bodies' island, each once, and the world validates.
    void expectAgentsInTheirIslands(zvpWorld* world, std::size_t numAgents, int refuse)
    {
        std::size_t found = 0;
        std::vector<const zvpSimulationIsland*> islands(world->m_activeSimulationIslands.begin(),
                                                        world->m_activeSimulationIslands.end());
        islands.insert(islands.end(), world->m_inactiveSimulationIslands.begin(),
                       world->m_inactiveSimulationIslands.end());
        islands.push_back(world->m_fixedIsland);
        for (const zvpSimulationIsland* island : islands)
            for (const zvpAgentNnTrack* track : {&island->m_narrowphaseAgentTrack, &island->m_midphaseAgentTrack})
                for (const AgentBodies& agent : entriesOf(*track))
                {
                    EXPECT_EQ(island, islandOf(agent)) << "request " << refuse;
                    found++;
                }
        EXPECT_EQ(numAgents, found) << "request " << refuse;
        zvTest::MessageCapture capture;
        zvpWorldOperationUtil::validateWorld(world);
        EXPECT_TRUE(capture.lines().empty()) << "request " << refuse << ": " << capture.text();
    }
} // namespace

// Each heap request of a split refused in turn, over chains whose agents fill many sectors: the split
// happens whole or leaves the island whole with a warning, never an agent in a track of another island or a
// body's record pointing at a freed slot; a later split then makes the islands, and the bodies leave cleanly.
TEST(zvpWorldAgentUtil, ASplitRefusedItsMemoryKeepsEveryAgentInItsIsland)
{
    const std::vector<int> sizes = {9, 3, 6, 1, 4};
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    int keptWhole = 0;
    for (int refuse = 0;; ++refuse)
    {
        AgentWorld w;
        zvpWorld* world = w.world();
        std::vector<zvpRigidBody*> bodies;
        int numAgents = 0;
        ASSERT_NO_FATAL_FAILURE(w.makeChains(sizes, 0x5B2, bodies, numAgents));

        bodies[0]->getSimulationIsland()->m_needsSplitCheck = 1;
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        bool warned;
        {
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            zvpWorldOperationUtil::splitSimulationIslands(world);
            warned = capture.hasId(0x5A17E004);
        }
        expectAgentsInTheirIslands(world, numAgents, refuse);
        if (refusing.m_count <= refuse)
        {
            EXPECT_EQ(int(sizes.size()), world->m_activeSimulationIslands.getSize());
            break;
        }
        if (world->m_activeSimulationIslands.getSize() == 1)
        {
            EXPECT_TRUE(warned) << "request " << refuse;
            keptWhole++;
        }
        zvpWorldOperationUtil::splitSimulationIslands(world);
        EXPECT_EQ(int(sizes.size()), world->m_activeSimulationIslands.getSize()) << "request " << refuse;
        expectAgentsInTheirIslands(world, numAgents, refuse);
    }
    EXPECT_GT(keptWhole, 0) << "no refusal reached the agents' room";
}

// A body's change to fixed and back while the heap refuses agent sectors, the body between two movable
// partners and on the ground, whose agent must go to another track: the change is refused with a warning and
// the motion type kept, with every agent where it was; once the heap gives, the change is made whole.
TEST(zvpWorldAgentUtil, AMotionTypeChangeRefusedItsAgentsRoomKeepsEveryAgentInItsIsland)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (const bool toFixed : {true, false})
    {
        SCOPED_TRACE(toFixed);
        AgentWorld w;
        w.world()->m_wantDeactivation = false;
        zvpRigidBody* ground = w.add(zvpMotion::MOTION_FIXED);
        std::vector<zvpRigidBody*> chain;
        std::vector<std::pair<zvpRigidBody*, zvpRigidBody*>> pairs;
        for (int i = 0; i < 7; i++)
        {
            chain.push_back(w.add());
            if (i > 0)
                pairs.emplace_back(chain[i - 1], chain[i]);
            pairs.emplace_back(ground, chain[i]);
        }
        for (const auto& [a, b] : pairs)
            ASSERT_NE(ZV_NULL, w.agent(a, b));
        zvpRigidBody* body = chain[3];
        const zvpMotion::MotionType dynamic = zvpMotion::MotionType(body->getMotionType());
        if (!toFixed)
            body->setMotionType(zvpMotion::MOTION_FIXED);
        const int before = body->getMotionType();
        const zvpMotion::MotionType wanted = toFixed ? zvpMotion::MOTION_FIXED : dynamic;
        zvTest::RefuseOneSizeAllocator refusing(heap, int(sizeof(zvpAgentNnSector)));
        {
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            body->setMotionType(wanted);
            EXPECT_TRUE(capture.hasId(0x5A17E002)) << capture.text();
        }
        EXPECT_GT(refusing.m_refused, 0);
        EXPECT_EQ(before, body->getMotionType());
        expectAgentsInTheirIslands(w.world(), pairs.size(), 0);
        body->setMotionType(wanted);
        EXPECT_EQ(int(wanted), body->getMotionType());
        expectAgentsInTheirIslands(w.world(), pairs.size(), 0);
    }
}

// The split of an island whose list of islands is full: growing that list is a heap request too, and a
// refused one must not leave a split island outside every list with bodies and agents in it.
TEST(zvpWorldAgentUtil, ASplitRefusedRoomInTheIslandListKeepsEveryBodyInAListedIsland)
{
    const std::vector<int> sizes = {9, 3, 6, 1, 4};
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (int refuse = 0; refuse < 64; ++refuse)
    {
        AgentWorld w;
        zvpWorld* world = w.world();
        std::vector<zvpRigidBody*> bodies;
        int numAgents = 0;
        ASSERT_NO_FATAL_FAILURE(w.makeGroundedChains(sizes, bodies, numAgents));
        ASSERT_EQ(1, world->m_activeSimulationIslands.getCapacity());

        bodies[0]->getSimulationIsland()->m_needsSplitCheck = 1;
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        {
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            zvpWorldOperationUtil::splitSimulationIslands(world);
        }
        bool allListed = true;
        for (zvpRigidBody* body : bodies)
        {
            const zvpSimulationIsland* island = body->getSimulationIsland();
            const auto& active = world->m_activeSimulationIslands;
            const bool listed = std::find(active.begin(), active.end(), island) != active.end();
            EXPECT_TRUE(listed) << "request " << refuse;
            allListed &= listed;
        }
        if (!allListed)
            break; // the world cannot be taken down with an island it does not know
        expectAgentsInTheirIslands(world, numAgents, refuse);
        if (refusing.m_count <= refuse)
            break;
    }
}


namespace
{
    /// Refuses the request counted m_refuse from 0 and, after it, every agent sector.
    class RefuseOneThenSectors : public zvTest::ForwardingAllocator
    {
    public:
        using zvTest::ForwardingAllocator::ForwardingAllocator;
        void* allocateBlock(int size) override
        {
            const int k = m_count++;
            if (k == m_refuse || (k > m_refuse && size == int(sizeof(zvpAgentNnSector))))
                return ZV_NULL;
            return m_next.allocateBlock(size);
        }
        int m_count = 0;
        int m_refuse = -1;
    };
} // namespace

// The same split refused its island list's growth and then its agents' room: undone, it must take away
// the islands it made and no other, and leave every body in a listed island.
TEST(zvpWorldAgentUtil, AnUndoneSplitTakesAwayOnlyTheIslandsItListed)
{
    const std::vector<int> sizes = {9, 3, 6, 1, 4};
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (int refuse = 0; refuse < 64; ++refuse)
    {
        AgentWorld w;
        zvpWorld* world = w.world();
        std::vector<zvpRigidBody*> bodies;
        int numAgents = 0;
        ASSERT_NO_FATAL_FAILURE(w.makeGroundedChains(sizes, bodies, numAgents));

        bodies[0]->getSimulationIsland()->m_needsSplitCheck = 1;
        RefuseOneThenSectors refusing(heap);
        refusing.m_refuse = refuse;
        {
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            zvpWorldOperationUtil::splitSimulationIslands(world);
            EXPECT_FALSE(capture.hasId(0x5A17E005)) << "request " << refuse << ": " << capture.text();
        }
        bool allListed = true;
        for (zvpRigidBody* body : bodies)
        {
            const auto& active = world->m_activeSimulationIslands;
            allListed &= std::find(active.begin(), active.end(), body->getSimulationIsland()) != active.end();
        }
        EXPECT_TRUE(allListed) << "request " << refuse;
        if (!allListed || refusing.m_count <= refuse)
            break; // a world with a body in no listed island cannot be taken down
    }
}

namespace
{
    /// RefuseOneAllocator that passes the saved dynamic motion's block through uncounted (its refusal is
    /// another fault).
    class RefuseOneButSavedMotion : public zvTest::ForwardingAllocator
    {
    public:
        using zvTest::ForwardingAllocator::ForwardingAllocator;
        void* allocateBlock(int size) override
        {
            if (size == int(sizeof(zvpMaxSizeMotion)))
                return m_next.allocateBlock(size);
            return m_count++ == m_refuse ? ZV_NULL : m_next.allocateBlock(size);
        }
        int m_count = 0;
        int m_refuse = -1;
    };
} // namespace

// A body on many fixed bodies made fixed: its agents with them go to the fixed island's track through a
// temporary one of several sectors. With each heap request refused in turn, every agent ends in the track
// of its island, each once, whether the change is made or refused.
TEST(zvpWorldAgentUtil, ABodyOnManyFixedBodiesMadeFixedUnderAnyRefusalKeepsEveryAgent)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (int refuse = 0; refuse < 400; ++refuse)
    {
        AgentWorld w;
        w.world()->m_wantDeactivation = false;
        zvpRigidBody* body = w.add();
        std::vector<std::pair<zvpRigidBody*, zvpRigidBody*>> pairs;
        for (int i = 0; i < 40; i++)
        {
            zvpRigidBody* ground = w.add(zvpMotion::MOTION_FIXED);
            pairs.emplace_back(ground, body);
        }
        for (const auto& [a, b] : pairs)
            ASSERT_NE(ZV_NULL, w.agent(a, b));
        RefuseOneButSavedMotion refusing(heap);
        refusing.m_refuse = refuse;
        std::string text;
        {
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            body->setMotionType(zvpMotion::MOTION_FIXED);
            text = capture.text();
        }
        SCOPED_TRACE(text);
        expectAgentsInTheirIslands(w.world(), pairs.size(), refuse);
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
}

// Two islands, each of bodies on fixed ground, merged with each heap request refused in turn: the merge
// happens whole or both islands stay with a warning, and every agent lies once in its island's track.
TEST(zvpWorldAgentUtil, AMergeRefusedItsRoomKeepsEveryAgentInItsIsland)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (int refuse = 0; refuse < 64; ++refuse)
    {
        AgentWorld w;
        zvpWorld* world = w.world();
        std::vector<zvpRigidBody*> bodies;
        int numAgents = 0;
        ASSERT_NO_FATAL_FAILURE(w.makeTwoGroundedIslands(bodies, numAgents));
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        {
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            zvpWorldOperationUtil::mergeIslandsOfEntities(world, bodies[0], bodies[1]);
        }
        expectAgentsInTheirIslands(world, std::size_t(numAgents), refuse);
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
}

// A dynamic body made fixed keeps its dynamic motion to come back to; refused that block, the change is
// refused or made without it, never written through a null block. Likewise a body made dynamic again,
// refused a new island.
TEST(zvpWorldAgentUtil, AMotionTypeChangeRefusedItsSavedMotionOrIslandDoesNotCrash)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (const int size : {int(sizeof(zvpMaxSizeMotion)), int(sizeof(zvpSimulationIsland))})
    {
        AgentWorld w;
        w.world()->m_wantDeactivation = false;
        zvpRigidBody* ground = w.add(zvpMotion::MOTION_FIXED);
        zvpRigidBody* body = w.add();
        ASSERT_NE(ZV_NULL, w.agent(ground, body));
        const zvpMotion::MotionType dynamic = zvpMotion::MotionType(body->getMotionType());
        if (size == int(sizeof(zvpSimulationIsland)))
            body->setMotionType(zvpMotion::MOTION_FIXED);
        zvTest::RefuseOneSizeAllocator refusing(heap, size);
        {
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            body->setMotionType(size == int(sizeof(zvpSimulationIsland)) ? dynamic : zvpMotion::MOTION_FIXED);
        }
        EXPECT_GT(refusing.m_refused, 0);
        zvTest::MessageCapture capture;
        zvpWorldOperationUtil::validateWorld(w.world());
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }
}

namespace
{
    /// Refuses every request from the one counted m_from (from 0) on.
    class RefuseFrom : public zvTest::ForwardingAllocator
    {
    public:
        using zvTest::ForwardingAllocator::ForwardingAllocator;
        void* allocateBlock(int size) override { return m_count++ >= m_from ? ZV_NULL : m_next.allocateBlock(size); }
        int m_count = 0;
        int m_from = 0x7FFFFFFF;
    };
} // namespace

// A fixed body on many fixed bodies and touching a movable chain made dynamic again, with each heap request
// refused in turn and with every request refused from one on: its agents with the fixed bodies join the
// chain's island, whose full sector lists must grow for them, after the merges, or the change is refused;
// either way every agent lies once in its island's track.
TEST(zvpWorldAgentUtil, ABodyOnManyFixedBodiesMadeDynamicUnderAnyRefusalKeepsEveryAgent)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (const bool fromOn : {false, true})
    {
        int changed = 0;
        for (int refuse = 0;; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << (fromOn ? "from request " : "request ") << refuse);
            AgentWorld w;
            w.keepIslands();
            zvpRigidBody* body = w.add();
            std::vector<zvpRigidBody*> chain;
            std::vector<std::pair<zvpRigidBody*, zvpRigidBody*>> pairs;
            for (int i = 0; i < 40; i++)
                pairs.emplace_back(w.add(zvpMotion::MOTION_FIXED), body);
            for (int i = 0; i < 3; i++)
            {
                chain.push_back(w.add());
                pairs.emplace_back(i == 0 ? body : chain[i - 1], chain[i]);
                for (int k = 0; k < 12; k++)
                    pairs.emplace_back(w.add(zvpMotion::MOTION_FIXED), chain[i]);
            }
            for (const auto& [a, b] : pairs)
                ASSERT_NE(ZV_NULL, w.agent(a, b));
            const zvpMotion::MotionType dynamic = zvpMotion::MotionType(body->getMotionType());
            body->setMotionType(zvpMotion::MOTION_FIXED);
            zvpSimulationIsland* chainIsland = chain[0]->getSimulationIsland();
            ASSERT_EQ(chainIsland, chain[2]->getSimulationIsland());
            zvpAgentNnTrack& chainTrack = chainIsland->m_narrowphaseAgentTrack;
            ASSERT_GT(chainTrack.m_sectors.getSize(), 1);
            chainTrack.m_sectors.optimizeCapacity(0, true);

            RefuseFrom refusing(heap);
            zvTest::RefuseOneAllocator refusingOne(heap);
            (fromOn ? refusing.m_from : refusingOne.m_refuse) = refuse;
            std::string text;
            {
                zvTest::MessageCapture capture;
                zvTest::ScopedHeap scope(fromOn ? static_cast<zvMemoryAllocator&>(refusing) : refusingOne);
                body->setMotionType(dynamic);
                text = capture.text();
            }
            SCOPED_TRACE(text);
            if (body->getMotionType() == dynamic)
                changed++;
            expectAgentsInTheirIslands(w.world(), pairs.size(), refuse);
            if (::testing::Test::HasFailure() || (fromOn ? refusing.m_count : refusingOne.m_count) <= refuse)
                break;
        }
        EXPECT_GT(changed, 1);
    }
}

// Two islands, each a body on fixed ground, joined by an agent with each heap request refused in turn: the
// pair gets an agent only in an island that holds both bodies, and the world validates.
TEST(zvpWorldAgentUtil, AnAgentAcrossIslandsUnderAnyRefusalLeavesItsBodiesInOneIsland)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    int mergesRefused = 0;
    for (int refuse = 0; refuse < 64; ++refuse)
    {
        AgentWorld w;
        zvpWorld* world = w.world();
        std::vector<zvpRigidBody*> bodies;
        int numAgents = 0;
        ASSERT_NO_FATAL_FAILURE(w.makeTwoGroundedIslands(bodies, numAgents));
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        zvpAgentNnEntry* entry;
        {
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            entry = w.agent(bodies[0], bodies[1]);
            mergesRefused += capture.hasId(0x5A17E006) ? 1 : 0;
        }
        if (entry != ZV_NULL)
        {
            EXPECT_EQ(bodies[0]->getSimulationIsland(), bodies[1]->getSimulationIsland()) << "request " << refuse;
        }
        {
            zvTest::MessageCapture capture;
            zvpWorldOperationUtil::validateWorld(world);
            EXPECT_TRUE(capture.lines().empty()) << "request " << refuse << ": " << capture.text();
        }
        if (refusing.m_count <= refuse)
            break;
    }
    EXPECT_GT(mergesRefused, 0) << "no refusal reached the merge";
}

namespace
{
    bool listedInItsIsland(const zvpEntity* body)
    {
        const zvpSimulationIsland* island = body->getSimulationIsland();
        return island != ZV_NULL && body->m_storageIndex < island->m_entities.getSize() &&
               island->m_entities[body->m_storageIndex] == body;
    }
} // namespace

// A fixed body touching twelve bodies of islands of their own, made dynamic with every heap request from
// one on refused: whatever the change keeps or drops, each of its agents still lies in a listed island's
// track.
TEST(zvpWorldAgentUtil, ABodyMadeDynamicUnderRefusalsFromAnyRequestOnKeepsEveryAgentInATrack)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (int from = 0; from < 200; ++from)
    {
        AgentWorld w;
        zvpWorld* world = w.keepIslands();
        zvpRigidBody* body = w.add();
        body->setMotionType(zvpMotion::MOTION_FIXED);
        const int numAgents = 12;
        for (int k = 0; k < numAgents; k++)
            ASSERT_NE(ZV_NULL, w.agent(body, w.add()));
        RefuseFrom refusing(heap);
        refusing.m_from = from;
        std::string text;
        {
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            body->setMotionType(zvpMotion::MOTION_DYNAMIC);
            text = capture.text();
        }
        int found = 0;
        std::vector<const zvpSimulationIsland*> islands(world->m_activeSimulationIslands.begin(),
                                                        world->m_activeSimulationIslands.end());
        islands.insert(islands.end(), world->m_inactiveSimulationIslands.begin(),
                       world->m_inactiveSimulationIslands.end());
        islands.push_back(world->m_fixedIsland);
        for (const zvpSimulationIsland* island : islands)
            for (const zvpAgentNnTrack* track : {&island->m_narrowphaseAgentTrack, &island->m_midphaseAgentTrack})
                found += int(entriesOf(*track).size());
        EXPECT_EQ(numAgents, found) << "refused from request " << from << ": " << text;
        if (::testing::Test::HasFailure())
            return; // agents in no track cannot be taken down
        if (refusing.m_count <= from)
            break;
    }
}

// Two islands of two joined bodies each, their entity lists full, merged with every heap request from one on
// refused: the merge happens or both islands stay, and every body is listed by the island it names.
TEST(zvpWorldAgentUtil, AMergeUnderRefusalsFromAnyRequestOnLeavesEveryBodyListed)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (int from = 0; from < 64; ++from)
    {
        AgentWorld w;
        zvpWorld* world = w.keepIslands();
        std::vector<zvpRigidBody*> bodies;
        for (int i = 0; i < 2; i++)
        {
            bodies.push_back(w.add());
            bodies.push_back(w.add());
            ASSERT_NE(ZV_NULL, w.agent(bodies[2 * i], bodies[2 * i + 1]));
            const zvpSimulationIsland* island = bodies[2 * i]->getSimulationIsland();
            ASSERT_EQ(island->m_entities.getSize(), island->m_entities.getCapacity());
        }
        RefuseFrom refusing(heap);
        refusing.m_from = from;
        {
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            zvpWorldOperationUtil::mergeIslandsOfEntities(world, bodies[0], bodies[2]);
        }
        for (const zvpRigidBody* body : bodies)
            EXPECT_TRUE(listedInItsIsland(body)) << "refused from request " << from;
        if (::testing::Test::HasFailure())
            return; // a body in no list cannot be taken down
        if (refusing.m_count <= from)
            break;
    }
}

// A fixed body touching three bodies of islands of their own, made dynamic with each heap request refused in
// turn: the type changes with the four bodies in one island, or stays with a warning, every agent in a
// listed island's track either way.
TEST(zvpWorldAgentUtil, ABodyMadeDynamicJoinsEveryPartnersIslandOrKeepsItsType)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    int kept = 0, changed = 0;
    for (int refuse = -1;; ++refuse) // -1: none refused
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        AgentWorld w;
        zvpWorld* world = w.keepIslands();
        zvpRigidBody* hub = w.add();
        const zvpMotion::MotionType dynamic = zvpMotion::MotionType(hub->getMotionType());
        hub->setMotionType(zvpMotion::MOTION_FIXED);
        zvpRigidBody* partners[3] = {w.add(), w.add(), w.add()};
        for (zvpRigidBody* partner : partners)
            ASSERT_NE(ZV_NULL, w.agent(hub, partner));
        ASSERT_NE(partners[0]->getSimulationIsland(), partners[1]->getSimulationIsland());
        ASSERT_NE(partners[1]->getSimulationIsland(), partners[2]->getSimulationIsland());
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        {
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            hub->setMotionType(dynamic);
            if (hub->getMotionType() == dynamic)
                changed++;
            else
            {
                kept++;
                EXPECT_TRUE(capture.hasId(0x5A17E002)) << capture.text();
            }
        }
        if (hub->getMotionType() == dynamic)
        {
            for (const zvpRigidBody* partner : partners)
            {
                EXPECT_EQ(hub->getSimulationIsland(), partner->getSimulationIsland());
            }
        }
        expectAgentsInTheirIslands(world, 3, refuse);
        {
            zvTest::MessageCapture capture;
            zvpWorldOperationUtil::validateWorld(world);
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
        }
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(changed, 1);
}
