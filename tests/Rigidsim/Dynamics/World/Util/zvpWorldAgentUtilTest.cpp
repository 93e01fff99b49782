#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>

#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Dynamics/World/ContactMgr/zvpNullContactMgr.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpIslandTestWorld.h>

#include <gtest/gtest.h>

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
