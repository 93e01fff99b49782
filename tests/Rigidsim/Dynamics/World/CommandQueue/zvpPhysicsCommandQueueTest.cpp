/*
 * Exercises constraint commands at three stages: a raw queue writing into fixed storage, an owner
 * that gathers changes per entry and turns them into queued commands, and a machine that replays a
 * command buffer on a world. Sizes and capacities are in bytes at 16 per command, so two commands
 * give a size of 32. Made-up constraint pointers serve where only the address matters; tests that
 * look inside a constraint or add it to a world build real ones.
 */
#include <Rigidsim/Dynamics/World/CommandQueue/zvpPhysicsCommandQueue.h>

#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintTestSupport.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpDeferredConstraintOwner.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpBuildJacobianTask.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpIslandTestWorld.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Gives each index its own non-null address on a 16-byte boundary, such as 0x1000 for 0 and
    // 0x1010 for 1. No object lives there, so the result may be stored and compared but must not
    // be dereferenced.
    zvpConstraintInstance* fakeConstraint(int i)
    {
        return reinterpret_cast<zvpConstraintInstance*>(std::uintptr_t(0x1000 + 16 * i));
    }

    TEST(zvpPhysicsCommandQueue, FullQueueReportsAndWritesNothingPastItsCapacity)
    {
        // init receives a byte capacity and no pointer: the queue writes its commands to the
        // memory right behind itself. The storage therefore has to follow the queue directly, with
        // no padding between them.
        struct alignas(16)
        {
            zvpPhysicsCommandQueue m_queue;
            zvpPhysicsCommand m_storage[3];
        } block;
        block.m_queue.init(2 * zvpPhysicsCommandQueue::COMMAND_SIZE);
        // The third slot lies past the capacity of two. It is filled with 7, which neither an add
        // (0) nor a remove (1) writes, so a write beyond the end would show.
        block.m_storage[2] = {7, 7, ZV_NULL};
        zvTest::MessageCapture capture;
        EXPECT_TRUE(block.m_queue.addConstraint(fakeConstraint(0), 5));
        EXPECT_TRUE(block.m_queue.removeConstraint(fakeConstraint(1)));
        // Both slots are taken, 32 of 32 bytes, so this add returns false, reports the message and
        // leaves the size as it was.
        EXPECT_FALSE(block.m_queue.addConstraint(fakeConstraint(2), 0));
        EXPECT_TRUE(capture.hasId(0xF03234F5));
        EXPECT_EQ(block.m_queue.m_size, 32);
        EXPECT_EQ(block.m_storage[0].m_type, 0u);
        EXPECT_EQ(block.m_storage[0].m_callbackRequest, 5u);
        EXPECT_EQ(block.m_storage[1].m_type, 1u);
        EXPECT_EQ(block.m_storage[1].m_constraint, fakeConstraint(1));
        EXPECT_EQ(block.m_storage[2].m_type, 7u);
    }

    TEST(zvpPhysicsCommandQueue, FortyCommandsInOneJobAreAllKept)
    {
        zvTest::MessageCapture capture;
        zvpDeferredConstraintOwner owner;
        for (int i = 0; i < 40; i++)
        {
            owner.addConstraintToCriticalLockedIsland(fakeConstraint(i));
            // Closing the entry after each add yields one command per constraint, 40 * 16 = 640
            // bytes in total.
            owner.finishEntry();
        }
        // The queue grows into the heap: nothing ran out, so nothing is reported.
        EXPECT_EQ(capture.countId(0xF03234F5), 0);
        ASSERT_EQ(owner.getCommands().m_size, 40 * 16);
        for (int i = 0; i < 40; i++)
            EXPECT_EQ(owner.getCommands().begin()[i].m_constraint, fakeConstraint(i));

        // The job information of a collide task takes them all as well.
        zvpAgentSectorHeader* header = zvpAgentSectorHeader::allocate(2, 32);
        ASSERT_NE(header, nullptr);
        zvpConstraintInfo info = {1, 2, 3, 4};
        zvpAgentSectorHeader::JobInfo::store(header, 1, info, owner.getCommands());
        EXPECT_EQ(header->jobInfo(1)->m_commandQueue.m_size, 40 * 16);
        EXPECT_EQ(header->jobInfo(1)->m_commandQueue.begin()[39].m_constraint, fakeConstraint(39));
        EXPECT_EQ(header->jobInfo(1)->m_constraintInfo.m_numSolverElemTemps, 4);
        // Nothing was stored for job 0, so it still shows the starting capacity: 512 bytes, or 32
        // commands. The 40 commands of job 1 fit only because its queue grew.
        EXPECT_EQ(header->jobInfo(0)->m_commandQueue.m_capacity, 512);
        zvpAgentSectorHeader::deallocate(header);
    }

    // With the heap refusing, the queue cannot grow: each command past the in-place ones is dropped and
    // reported, and those kept stay intact.
    TEST(zvpPhysicsCommandQueue, CommandsPastARefusedGrowthAreReportedOneByOne)
    {
        zvTest::MessageCapture capture;
        zvTest::FailingAllocator refusing(0);
        // Declared before the owner and so destroyed after it: the owner spends its whole life
        // with the refusing heap.
        const zvTest::ScopedHeap scoped(refusing);
        zvpDeferredConstraintOwner owner;
        for (int i = 0; i < 40; i++)
        {
            owner.addConstraintToCriticalLockedIsland(fakeConstraint(i));
            owner.finishEntry();
        }
        EXPECT_EQ(capture.countId(0xF03234F5), 40 - zvpDeferredConstraintOwner::NUM_COMMANDS_IN_PLACE);
        ASSERT_EQ(owner.getCommands().m_size, zvpDeferredConstraintOwner::NUM_COMMANDS_IN_PLACE * 16);
        for (int i = 0; i < zvpDeferredConstraintOwner::NUM_COMMANDS_IN_PLACE; i++)
            EXPECT_EQ(owner.getCommands().begin()[i].m_constraint, fakeConstraint(i));
    }

    TEST(zvpPhysicsCommandQueue, OwnerTurnsNetChangesIntoCommands)
    {
        zvpDeferredConstraintOwner owner;
        // An add and a remove in one entry cancel out.
        owner.addConstraintToCriticalLockedIsland(fakeConstraint(0));
        // The owner compares adds and removes only when the entry is finished, so this pair leaves
        // no command at all.
        owner.removeConstraintFromCriticalLockedIsland(fakeConstraint(0));
        owner.finishEntry();
        EXPECT_EQ(owner.getCommands().m_size, 0);
        // A request before the constraint has its record goes with the add.
        zvTest::FakeConstraintData* data = new zvTest::FakeConstraintData();
        zvTest::IslandWorld w;
        zvpConstraintInstance* c = new zvpConstraintInstance(w.add(), w.add(), data);
        data->removeReference();
        owner.addConstraintToCriticalLockedIsland(c);
        // The request waits in m_callbackRequestForAddConstraint until finishEntry writes it into
        // the add command. Afterwards the field must be 0 again, or the request would leak into a
        // later add.
        owner.addCallbackRequest(c, 4);
        owner.finishEntry();
        // This remove belongs to a second entry, so it does not cancel the add before it; both
        // commands stay, in that order.
        owner.removeConstraintFromCriticalLockedIsland(c);
        owner.finishEntry();
        ASSERT_EQ(owner.getCommands().m_size, 32);
        EXPECT_EQ(owner.getCommands().begin()[0].m_type, 0u);
        EXPECT_EQ(owner.getCommands().begin()[0].m_callbackRequest, 4u);
        EXPECT_EQ(owner.getCommands().begin()[1].m_type, 1u);
        EXPECT_EQ(owner.m_callbackRequestForAddConstraint, 0u);
        c->removeReference();
    }

    // Holds one reference to each of three constraints, each joining two entities of its own. The
    // world's critical operations are locked from the end of the constructor to the end of the
    // destructor, so commands run under that lock.
    class CommandMachine : public ::testing::Test
    {
    protected:
        CommandMachine()
        {
            for (int i = 0; i < 3; i++)
            {
                zvTest::FakeConstraintData* data = new zvTest::FakeConstraintData();
                m_constraints.push_back(new zvpConstraintInstance(m_world.add(), m_world.add(), data));
                data->removeReference();
            }
            m_world.world()->lockCriticalOperations();
        }
        ~CommandMachine() override
        {
            for (zvpConstraintInstance* c : m_constraints)
            {
                // A constraint without an owner is not in the world and needs no removal. The
                // others are taken out before the fixture's reference is dropped and while the
                // lock is still held.
                if (c->getOwner() != ZV_NULL)
                    zvpWorldOperationUtil::removeConstraintImmediately(m_world.world(), c);
                c->removeReference();
            }
            m_world.world()->unlockCriticalOperations();
        }
        void run(const std::vector<zvpPhysicsCommand>& commands)
        {
            // The length is passed in bytes, so an empty list gives 0 and its data pointer, which
            // may be null, must not be read.
            zvpPhysicsCommandMachine::processCommands(m_world.world(), commands.data(), int(commands.size()) * 16);
        }

        zvTest::IslandWorld m_world;
        std::vector<zvpConstraintInstance*> m_constraints;
    };

    TEST_F(CommandMachine, RunsCommandsInOrder)
    {
        zvpConstraintInstance* a = m_constraints[0];
        zvpConstraintInstance* b = m_constraints[1];
        run({});
        EXPECT_EQ(a->getOwner(), nullptr);
        run({{zvpPhysicsCommand::TYPE_ADD_CONSTRAINT, 0, a}});
        ASSERT_NE(a->getOwner(), nullptr);
        // Only the low byte counts in both fields: 0x300 | TYPE_ADD_CONSTRAINT still runs as an
        // add, and a request of 0x102 arrives in the constraint's record as 2.
        run({{zvpPhysicsCommand::TYPE_REMOVE_CONSTRAINT, 0, a},
             {0x300 | zvpPhysicsCommand::TYPE_ADD_CONSTRAINT, 0x102, b}});
        EXPECT_EQ(a->getOwner(), nullptr);
        ASSERT_NE(b->m_internal, nullptr);
        EXPECT_EQ(b->m_internal->m_callbackRequest, 2);
    }

    TEST_F(CommandMachine, UnknownTypeEndsTheRun)
    {
        zvTest::MessageCapture capture;
        // Type 2 is neither add nor remove. The run stops there: the first add stays in effect,
        // and the third command is not reached although it is valid.
        run({{zvpPhysicsCommand::TYPE_ADD_CONSTRAINT, 0, m_constraints[0]},
             {2, 0, m_constraints[1]},
             {zvpPhysicsCommand::TYPE_ADD_CONSTRAINT, 0, m_constraints[2]}});
        EXPECT_TRUE(capture.hasId(0xF02DDD12));
        EXPECT_NE(m_constraints[0]->getOwner(), nullptr);
        EXPECT_EQ(m_constraints[1]->getOwner(), nullptr);
        EXPECT_EQ(m_constraints[2]->getOwner(), nullptr);
    }
} // namespace
