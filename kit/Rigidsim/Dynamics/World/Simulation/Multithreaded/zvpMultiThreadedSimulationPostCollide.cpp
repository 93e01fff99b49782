// The post-collide job: the agent-sector tasks of one island recorded their
// constraint changes instead of making them; once the last task is done the
// results are merged into the island in task order, so the island's state
// does not depend on which thread ran which task.

#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMultiThreadedSimulation.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpWorldConstraintUtil.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintWorldOperations.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuBroadPhaseParallelFor.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuJobUtil.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpBuildJacobianTask.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJob.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpRepeatedKeys.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpMtThreadStructure.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <algorithm>

namespace
{
    /// Bytes of one record of the header's shape-key queue.
    constexpr int SHAPE_KEY_RECORD_BYTES = 16;
    /// Managers per block of spent ones: a narrow-phase job frees one block beside its own work.
    constexpr int SPENT_CONTACT_MGRS_PER_BLOCK = 64;

    int spentBlockBytes(int numMgrs)
    {
        return int(sizeof(zvpMultiThreadedSimulation::SpentContactMgrs)) + numMgrs * int(sizeof(zvpContactMgr*));
    }

    /// The commands of the tasks a job stored its results at, over all of them.
    int numStoredCommands(zvpAgentSectorHeader* header)
    {
        int n = 0;
        const zvUint8* stored = header->storedFlags();
        for (int i = 0; i < header->m_numTotalTasks; i++)
            if (stored[i] != 0)
                n += header->jobInfo(i)->m_commandQueue.m_size / zvpPhysicsCommandQueue::COMMAND_SIZE;
        return n;
    }

    /// Calls f(command) for those commands in task order, until it returns false; whether it never did.
    template <typename F> bool forEachStoredCommand(zvpAgentSectorHeader* header, F&& f)
    {
        const zvUint8* stored = header->storedFlags();
        for (int i = 0; i < header->m_numTotalTasks; i++)
        {
            if (stored[i] == 0)
                continue;
            const zvpPhysicsCommandQueue& queue = header->jobInfo(i)->m_commandQueue;
            for (int c = 0; c < queue.m_size / zvpPhysicsCommandQueue::COMMAND_SIZE; c++)
                if (!f(queue.begin()[c]))
                    return false;
        }
        return true;
    }

    /// The commands' constraints in order, and what adding or removing each reads, fetched in stages some
    /// commands ahead. The constraints, their bodies and the bodies' records were last written on the narrow
    /// phase's threads, so each is a miss of its own, and the records are only known once the constraint and
    /// its bodies are in. Everything is read as it is then: the commands before have all been run.
    class ConstraintRecordsAhead
    {
    public:
        /// Without room for the list nothing is fetched.
        explicit ConstraintRecordsAhead(zvpAgentSectorHeader* header)
            : ConstraintRecordsAhead(header, numStoredCommands(header))
        {
        }

        /// Before the command of index j (counted over all tasks) runs.
        void fetchFor(int j) const
        {
            if (const zvpConstraintInstance* c = at(j + CONSTRAINTS_AHEAD))
                __builtin_prefetch(c, 0, 0);
            if (const zvpConstraintInstance* c = at(j + BODIES_AHEAD))
            {
                __builtin_prefetch(c->m_internal, 0, 0);
                __builtin_prefetch(c->getData(), 0, 0);
                for (const zvpEntity* e : {c->getEntityA(), c->getEntityB()})
                {
                    __builtin_prefetch(&e->m_constraintsMaster, 0, 0);
                    __builtin_prefetch(&e->m_constraintsSlave, 0, 0);
                }
            }
            if (const zvpConstraintInstance* c = at(j + LISTS_AHEAD))
            {
                for (const zvpEntity* e : {c->getEntityA(), c->getEntityB()})
                {
                    for (const zvConstraintInternal& r : e->m_constraintsMaster)
                        __builtin_prefetch(&r, 0, 0);
                    if (!e->m_constraintsSlave.isEmpty())
                        __builtin_prefetch(&e->m_constraintsSlave.back(), 0, 0);
                    __builtin_prefetch(e->m_constraintRuntime.begin(), 0, 0);
                }
                if (const zvConstraintInternal* r = c->m_internal)
                    __builtin_prefetch(r->getSlaveEntity()->m_constraintsSlave.begin() + r->m_slaveIndex, 0, 0);
            }
            if (const zvpConstraintInstance* c = at(j + RECORDS_AHEAD))
            {
                // The master's records are searched by their constraints' ids and re-pointed after an edit.
                for (const zvpEntity* e : {c->getEntityA(), c->getEntityB()})
                    for (const zvConstraintInternal& r : e->m_constraintsMaster)
                        __builtin_prefetch(r.m_constraint, 0, 0);
                if (const zvConstraintInternal* r = c->m_internal)
                {
                    // A removal moves the slave list's last constraint into its place.
                    const zvArray<zvpConstraintInstance*>& slaves = r->getSlaveEntity()->m_constraintsSlave;
                    if (!slaves.isEmpty())
                        __builtin_prefetch(slaves.back(), 0, 0);
                }
            }
        }

    private:
        ConstraintRecordsAhead(zvpAgentSectorHeader* header, int count) : m_constraints(count)
        {
            if (m_constraints.getCapacity() < count)
                return;
            forEachStoredCommand(header,
                                 [this](const zvpPhysicsCommand& command)
                                 {
                                     m_constraints.pushBackUnchecked(namedConstraint(command));
                                     return true;
                                 });
        }

        static constexpr int CONSTRAINTS_AHEAD = 16;
        static constexpr int BODIES_AHEAD = 10;
        static constexpr int LISTS_AHEAD = 6;
        static constexpr int RECORDS_AHEAD = 3;

        /// Null for a command of an unknown type, which nothing is fetched for.
        static const zvpConstraintInstance* namedConstraint(const zvpPhysicsCommand& command)
        {
            const int type = int(command.m_type & 0xFF);
            const bool known =
                type == zvpPhysicsCommand::TYPE_ADD_CONSTRAINT || type == zvpPhysicsCommand::TYPE_REMOVE_CONSTRAINT;
            return known ? command.m_constraint : ZV_NULL;
        }

        /// The constraint of command k, when there is a command k and it names one.
        const zvpConstraintInstance* at(int k) const
        {
            return k < m_constraints.getSize() ? m_constraints[k] : ZV_NULL;
        }

        zvLocalArray<const zvpConstraintInstance*> m_constraints;
    };

    /// Commands below this many are merged one after another.
    constexpr int MIN_COMMANDS_ON_THREADS = 128;
    constexpr int COMMANDS_PER_PIECE = 32;
    /// The master-list pieces: each takes the masters whose address hashes to it.
    constexpr int MASTER_PIECE_BITS = 6;
    constexpr int MASTER_PIECES = 1 << MASTER_PIECE_BITS;

    zvUint8 masterPieceOf(const zvpEntity* master)
    {
        return zvUint8((reinterpret_cast<zvUlong>(master) * 0x9E3779B97F4A7C15ull) >> (64 - MASTER_PIECE_BITS));
    }

    /// One command of a merge on the step's threads.
    struct MergedCommand
    {
        zvpConstraintInstance* m_constraint;
        /// An addition's record, made ahead; the slave pass sets its slave index.
        zvConstraintInternal m_record;
        /// What the command adds to the island's totals (a removal: takes away).
        zvpConstraintInfo m_sizes;
        /// The bodies, and a removal's record as it lies before the master pass moves records.
        zvpEntity* m_master;
        zvpEntity* m_slave;
        zvConstraintInternal* m_removedRecord;
        zvUint8 m_add;
        zvUint8 m_callbackRequest;
        /// Set by the first pass when the command must go the one-by-one way (which reports what is wrong).
        zvUint8 m_refused;
    };

    struct Merge
    {
        const zvpWorld* m_world;
        zvpSimulationIsland* m_island;
        MergedCommand* m_commands;
        int m_numCommands;
        /// The commands by master piece, in command order within a piece: piece p's are
        /// m_byPiece[m_firstOfPiece[p]] up to m_byPiece[m_firstOfPiece[p + 1]].
        const int* m_byPiece;
        const int* m_firstOfPiece;
    };

    bool fitsRecord(const zvpConstraintInfo& sizes)
    {
        auto inRange = [](int value) { return value >= 0 && value <= 0xFFFF; };
        return inRange(sizes.m_numSolverResults) && inRange(sizes.m_numSolverElemTemps) &&
               inRange(sizes.m_sizeOfSchemas);
    }

    bool inIsland(const zvpEntity* entity, const zvpWorld* world, const zvpSimulationIsland* island)
    {
        return entity != ZV_NULL && entity->getWorld() == world &&
               (entity->isFixed() || entity->getSimulationIsland() == island);
    }

    /// What a command needs, read ahead on the threads; nothing of the world changes.
    void prepareCommand(const Merge& merge, MergedCommand& m)
    {
        zvpConstraintInstance* c = m.m_constraint;
        m.m_refused = 1;
        if (!c->m_listeners.isEmpty())
            return;
        if (m.m_add != 0)
        {
            if (c->getOwner() != ZV_NULL || c->m_internal != ZV_NULL ||
                !inIsland(c->m_entities[0], merge.m_world, merge.m_island) ||
                !inIsland(c->m_entities[1], merge.m_world, merge.m_island))
                return;
            zvpWorldConstraintUtil::makeRecord(c, m.m_record, m.m_sizes);
            if (m.m_record.getMasterEntity()->getSimulationIsland() != merge.m_island || !fitsRecord(m.m_sizes))
                return;
            m.m_record.m_sizeOfSchemas = zvUint16(m.m_sizes.m_sizeOfSchemas);
            m.m_record.m_numSolverResults = zvUint16(m.m_sizes.m_numSolverResults);
            m.m_record.m_numSolverElemTemps = zvUint16(m.m_sizes.m_numSolverElemTemps);
            m.m_master = m.m_record.getMasterEntity();
            m.m_slave = m.m_record.getSlaveEntity();
            m.m_removedRecord = ZV_NULL;
        }
        else
        {
            const zvConstraintInternal* r = c->m_internal;
            if (c->getOwner() != merge.m_island || r == ZV_NULL)
                return;
            m.m_sizes.m_maxSizeOfSchema = r->m_sizeOfSchemas;
            m.m_sizes.m_sizeOfSchemas = r->m_sizeOfSchemas;
            m.m_sizes.m_numSolverResults = r->m_numSolverResults;
            m.m_sizes.m_numSolverElemTemps = r->m_numSolverElemTemps;
            m.m_master = r->getMasterEntity();
            m.m_slave = r->getSlaveEntity();
            m.m_removedRecord = c->m_internal;
        }
        m.m_refused = 0;
    }

    void preparePiece(void* context, int piece)
    {
        const Merge& merge = *static_cast<const Merge*>(context);
        const int end = zvMin2(merge.m_numCommands, (piece + 1) * COMMANDS_PER_PIECE);
        // The constraints were last written on the narrow phase's threads: each one, then its data, bodies and
        // record, are fetched some commands ahead.
        constexpr int CONSTRAINTS_AHEAD = 6;
        constexpr int PARTS_AHEAD = 3;
        for (int k = piece * COMMANDS_PER_PIECE; k < end; k++)
        {
            if (k + CONSTRAINTS_AHEAD < end)
                __builtin_prefetch(merge.m_commands[k + CONSTRAINTS_AHEAD].m_constraint, 0, 0);
            if (k + PARTS_AHEAD < end)
            {
                const zvpConstraintInstance* c = merge.m_commands[k + PARTS_AHEAD].m_constraint;
                __builtin_prefetch(c->m_data, 0, 0);
                __builtin_prefetch(c->m_entities[0], 0, 0);
                __builtin_prefetch(c->m_entities[1], 0, 0);
                if (c->m_internal != ZV_NULL)
                    __builtin_prefetch(c->m_internal, 0, 0);
            }
            prepareCommand(merge, merge.m_commands[k]);
        }
    }

    /// A master's records change in command order, as one command after another would change them; the
    /// masters of other pieces are left alone.
    void masterPiece(void* context, int piece)
    {
        const Merge& merge = *static_cast<const Merge*>(context);
        const int end = merge.m_firstOfPiece[piece + 1];
        // A master's records and the constraints they point at, which the search and the re-pointing read,
        // some commands ahead.
        constexpr int LISTS_AHEAD = 4;
        constexpr int RECORDS_AHEAD = 2;
        auto masterOf = [&](int j) { return merge.m_commands[merge.m_byPiece[j]].m_master; };
        for (int j = merge.m_firstOfPiece[piece]; j < end; j++)
        {
            if (j + LISTS_AHEAD < end)
                __builtin_prefetch(&masterOf(j + LISTS_AHEAD)->m_constraintsMaster, 0, 0);
            if (j + RECORDS_AHEAD < end)
                for (const zvConstraintInternal& r : masterOf(j + RECORDS_AHEAD)->m_constraintsMaster)
                    __builtin_prefetch(r.m_constraint, 1, 0);
            MergedCommand& m = merge.m_commands[merge.m_byPiece[j]];
            zvpConstraintInstance* c = m.m_constraint;
            if (m.m_add != 0)
            {
                c->m_owner = merge.m_island;
                zvConstraintInternal& stored = zvpWorldConstraintUtil::insertRecord(m.m_record);
                stored.m_callbackRequest |= m.m_callbackRequest;
            }
            else
            {
                c->m_owner = ZV_NULL;
                zvpWorldConstraintUtil::eraseRecord(c);
            }
        }
    }

    /// The slave lists in command order: the one part of a command that edits the lists of bodies other
    /// commands' masters may own. Every constraint here has a record to keep its slave index in: an
    /// addition's is the one made ahead until the master pass stores it.
    void editSlaveLists(MergedCommand* commands, int numCommands)
    {
        // Each command's lines in stages, some commands ahead: the list's head, then its ends, then the
        // constraint a removal moves into the freed slot and the record that learns its new index.
        constexpr int LISTS_AHEAD = 8;
        constexpr int ENDS_AHEAD = 4;
        constexpr int MOVED_AHEAD = 2;
        constexpr int MOVED_RECORD_AHEAD = 1;
        for (int k = 0; k < numCommands; k++)
        {
            if (k + LISTS_AHEAD < numCommands)
            {
                const MergedCommand& next = commands[k + LISTS_AHEAD];
                __builtin_prefetch(&next.m_slave->m_constraintsSlave, 0, 0);
                __builtin_prefetch(next.m_add != 0 ? static_cast<const void*>(next.m_constraint) : next.m_removedRecord,
                                   1, 0);
            }
            if (k + ENDS_AHEAD < numCommands)
            {
                const MergedCommand& next = commands[k + ENDS_AHEAD];
                const zvArray<zvpConstraintInstance*>& slaves = next.m_slave->m_constraintsSlave;
                __builtin_prefetch(slaves.begin() + slaves.getSize(), 1, 0);
                if (next.m_add == 0)
                    __builtin_prefetch(slaves.begin() + next.m_removedRecord->m_slaveIndex, 1, 0);
            }
            if (k + MOVED_AHEAD < numCommands && commands[k + MOVED_AHEAD].m_add == 0)
            {
                const zvArray<zvpConstraintInstance*>& slaves = commands[k + MOVED_AHEAD].m_slave->m_constraintsSlave;
                if (!slaves.isEmpty())
                    __builtin_prefetch(slaves.back(), 0, 0);
            }
            if (k + MOVED_RECORD_AHEAD < numCommands && commands[k + MOVED_RECORD_AHEAD].m_add == 0)
            {
                const zvArray<zvpConstraintInstance*>& slaves =
                    commands[k + MOVED_RECORD_AHEAD].m_slave->m_constraintsSlave;
                if (!slaves.isEmpty())
                    __builtin_prefetch(slaves.back()->m_internal, 1, 0);
            }
            MergedCommand& m = commands[k];
            zvpConstraintInstance* c = m.m_constraint;
            if (m.m_add != 0)
            {
                c->addReference();
                zvpWorldConstraintUtil::linkToSlave(m.m_record);
                c->m_internal = &m.m_record;
            }
            else
                zvpWorldConstraintUtil::unlinkFromSlave(*m.m_removedRecord);
        }
    }

    /// Whether a constraint is named twice: the passes take each command's constraint as the one-by-one
    /// merge finds it after the commands before.
    bool namesAConstraintTwice(const MergedCommand* commands, int numCommands)
    {
        zvLocalArray<const zvpConstraintInstance*> named(numCommands);
        if (named.getCapacity() < numCommands)
            return true;
        for (int k = 0; k < numCommands; k++)
            named.pushBackUnchecked(commands[k].m_constraint);
        const zvpConstraintInstance* const none = ZV_NULL;
        return zvpRepeatedKeys::anyRepeated(named.begin(), numCommands, none, &zvpRepeatedKeys::hashPointer);
    }

    /// The header's commands merged on the step's threads: read ahead in pieces, the slave lists edited in
    /// order, then the masters' records in pieces of masters, each in order. The island ends as the
    /// one-by-one merge leaves it. False, with nothing changed, when the commands need that merge: a
    /// listener to call, a command of an unknown type, a constraint named twice, or one the checks of
    /// adding or removing it would report.
    bool mergeOnThreads(zvpWorld* world, zvpSimulationIsland* island, zvpAgentSectorHeader* header,
                        zvpCpuBroadPhaseParallelFor* threads)
    {
        if (threads == ZV_NULL || threads->getNumThreads() < 2 || !world->m_constraintListeners.isEmpty())
            return false;
        const int numCommands = numStoredCommands(header);
        if (numCommands < MIN_COMMANDS_ON_THREADS)
            return false;
        // The read-ahead and the masters' pieces are some tens of microseconds of slave edits apart: held as a
        // string, the helpers of the first wait for the second instead of being woken afresh for it, which
        // brought them when most of its pieces were done.
        const zvpCpuBroadPhaseParallelFor::RunsScope runs(threads);
        zvLocalArray<MergedCommand> commands(numCommands);
        zvLocalArray<int> byPiece(numCommands);
        if (commands.getCapacity() < numCommands || byPiece.getCapacity() < numCommands)
            return false;
        const bool known = forEachStoredCommand(
            header,
            [&commands](const zvpPhysicsCommand& command)
            {
                const int type = int(command.m_type & 0xFF);
                if (type != zvpPhysicsCommand::TYPE_ADD_CONSTRAINT && type != zvpPhysicsCommand::TYPE_REMOVE_CONSTRAINT)
                    return false;
                MergedCommand& m = *commands.expandByUnchecked(1);
                m.m_constraint = command.m_constraint;
                m.m_add = zvUint8(type == zvpPhysicsCommand::TYPE_ADD_CONSTRAINT ? 1 : 0);
                m.m_callbackRequest = zvUint8(command.m_callbackRequest);
                return true;
            });
        if (!known)
            return false;
        int firstOfPiece[MASTER_PIECES + 1] = {};
        Merge merge = {world, island, commands.begin(), numCommands, byPiece.begin(), firstOfPiece};
        threads->run(&preparePiece, &merge, (numCommands + COMMANDS_PER_PIECE - 1) / COMMANDS_PER_PIECE);
        for (const MergedCommand& m : commands)
            if (m.m_refused != 0)
                return false;
        if (namesAConstraintTwice(commands.begin(), numCommands))
            return false;
        // The commands by master piece, in order within each, so that a piece reads its own commands alone.
        for (const MergedCommand& m : commands)
            firstOfPiece[masterPieceOf(m.m_master) + 1]++;
        for (int p = 0; p < MASTER_PIECES; p++)
            firstOfPiece[p + 1] += firstOfPiece[p];
        byPiece.setSizeUnchecked(numCommands);
        {
            int next[MASTER_PIECES];
            std::copy(firstOfPiece, firstOfPiece + MASTER_PIECES, next);
            for (int k = 0; k < numCommands; k++)
                byPiece[next[masterPieceOf(commands[k].m_master)]++] = k;
        }

        editSlaveLists(commands.begin(), numCommands);
        threads->run(&masterPiece, &merge, MASTER_PIECES);

        // The totals' sums and largest schema come out the same in any order.
        int numRemoved = 0;
        for (const MergedCommand& m : commands)
        {
            if (m.m_add != 0)
            {
                zvpConstraintInfo& totals = island->m_constraintInfo;
                totals.m_maxSizeOfSchema =
                    zvMax2(totals.m_maxSizeOfSchema, zvMax2(m.m_sizes.m_maxSizeOfSchema, m.m_sizes.m_sizeOfSchemas));
                totals.add(m.m_sizes.m_sizeOfSchemas, m.m_sizes.m_numSolverResults, m.m_sizes.m_numSolverElemTemps);
                island->m_numConstraints++;
            }
            else
            {
                island->m_constraintInfo.add(-m.m_sizes.m_sizeOfSchemas, -m.m_sizes.m_numSolverResults,
                                             -m.m_sizes.m_numSolverElemTemps);
                island->m_numConstraints--;
                numRemoved++;
            }
        }
        if (numRemoved > 0 && zvpConstraintWorldOperations::s_requestSplitCheck != ZV_NULL)
            zvpConstraintWorldOperations::s_requestSplitCheck(island);
        // A removal drops the world's reference last, as the one-by-one merge does: it may destroy the constraint.
        for (const MergedCommand& m : commands)
            if (m.m_add == 0)
                m.m_constraint->removeReference();
        return true;
    }
} // namespace

zvJobQueue::JobStatus zvpProcessPostCollideJob(zvpMtThreadStructure& ts, zvJobQueue* queue, zvpPostCollideJob& job)
{
    ZV_TIMER_BEGIN_LIST("LtNarrowPhase", "StPostCollide");
    zvpSimulationIsland* island = job.m_island;
    zvpAgentSectorHeader* header = job.m_header;
    if (job.m_bodiesHeld)
        zvpCpuJobUtil::releaseReadMarks(
            island->m_entities.begin(), island->getNumEntities(),
            zvpCpuJobUtil::stepThreads(ts, &zvpMultiThreadedSimulation::m_broadPhaseParallelFor));
    // Lets the constraint modification below through without the world's write mark.
    island->m_collisionJobRunning = 1;
    zvpWorld* world = ts.m_world;
    world->beginConstraintModification(island);

    // Only the tasks a job stored its results at hold any: the other tasks' blocks are not fetched.
    const int numTasks = header->m_numTotalTasks;
    const zvUint8* stored = header->storedFlags();
    zvpCpuBroadPhaseParallelFor* const threads =
        world->m_simulationType == zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED
            ? &static_cast<zvpMultiThreadedSimulation*>(ts.m_simulation)->m_broadPhaseParallelFor
            : ZV_NULL;
    if (mergeOnThreads(world, island, header, threads))
    {
        for (int i = 0; i < numTasks; i++)
        {
            if (stored[i] == 0)
                continue;
            const zvpAgentSectorHeader::JobInfo* info = header->jobInfo(i);
            island->m_constraintInfo.add(info->m_constraintInfo);
            if (info->m_commandQueue.m_size != 0)
                ZV_MONITOR_ADD_VALUE("MinumCmds", info->m_commandQueue.m_size / zvpPhysicsCommandQueue::COMMAND_SIZE);
        }
    }
    else
    {
        const ConstraintRecordsAhead ahead(header);
        for (int i = 0, command = 0; i < numTasks; i++)
        {
            if (stored[i] == 0)
                continue;
            const zvpAgentSectorHeader::JobInfo* info = header->jobInfo(i);
            island->m_constraintInfo.add(info->m_constraintInfo);
            const zvpPhysicsCommandQueue& queue = info->m_commandQueue;
            if (queue.m_size != 0)
                ZV_MONITOR_ADD_VALUE("MinumCmds", queue.m_size / zvpPhysicsCommandQueue::COMMAND_SIZE);
            // An unknown command ends its task's run, as a whole queue's run ends.
            const int numCommands = queue.m_size / zvpPhysicsCommandQueue::COMMAND_SIZE;
            for (int c = 0; c < numCommands; c++)
            {
                ahead.fetchFor(command + c);
                if (!zvpPhysicsCommandMachine::processCommand(world, queue.begin()[c]))
                    break;
            }
            command += numCommands;
        }
    }
    if (header->m_numShapeKeys != 0)
    {
        zvMemoryRouter::getInstance().heap().freeBlock(header->m_shapeKeyQueue,
                                                       header->m_numShapeKeys * SHAPE_KEY_RECORD_BYTES);
        header->m_shapeKeyQueue = ZV_NULL;
        header->m_numShapeKeys = 0;
    }
    if (world->m_simulationType == zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED)
        static_cast<zvpMultiThreadedSimulation*>(world->m_simulation)->giveBackAgentSectorHeader(header);
    else
        zvpAgentSectorHeader::deallocate(header);
    job.m_header = ZV_NULL;

    world->endConstraintModification(island);
    island->m_collisionJobRunning = 0;
    ZV_TIMER_END_LIST();
    if (queue == ZV_NULL)
        return zvJobQueue::ALL_JOBS_FINISHED;
    zvJobQueue::JobQueueEntry& entry = *reinterpret_cast<zvJobQueue::JobQueueEntry*>(&job);
    return queue->finishJobAndGetNextJob(&entry, entry, zvJobQueue::WAIT_FOR_NEXT_JOB);
}

zvpAgentSectorHeader* zvpMultiThreadedSimulation::takeAgentSectorHeader(int numTasks, int numCommandsPerTask)
{
    const int jobInfoBytes = zvpAgentSectorHeader::getJobInfoSize(numCommandsPerTask);
    if (zvpAgentSectorHeader* spare = m_spareAgentSectorHeader.exchange(ZV_NULL, std::memory_order_acquire))
    {
        const bool fits = spare->m_sizeOfJobInfo == jobInfoBytes && spare->m_capacity >= numTasks;
        if (fits && spare->m_capacity <= 2 * numTasks)
        {
            spare->m_numTotalTasks = numTasks;
            spare->m_openJobs = numTasks;
            return spare;
        }
        keepSpareAgentSectorHeader(spare);
    }
    return zvpAgentSectorHeader::allocate(numTasks, numCommandsPerTask, numTasks + numTasks / 8);
}

void zvpMultiThreadedSimulation::giveBackAgentSectorHeader(zvpAgentSectorHeader* header)
{
    zvpAgentSectorHeader::reset(header);
    keepSpareAgentSectorHeader(header);
}

void zvpMultiThreadedSimulation::keepSpareAgentSectorHeader(zvpAgentSectorHeader* header)
{
    // Read before the header is offered: once in the slot another thread may take and free it.
    const int capacity = header->m_capacity;
    zvpAgentSectorHeader* other = m_spareAgentSectorHeader.exchange(header, std::memory_order_acq_rel);
    if (other == ZV_NULL)
        return;
    // Islands collided side by side give theirs back at once: the larger stays.
    if (other->m_capacity > capacity)
        other = m_spareAgentSectorHeader.exchange(other, std::memory_order_acq_rel);
    if (other != ZV_NULL)
        zvpAgentSectorHeader::deallocate(other);
}

int zvpMultiThreadedSimulation::keepSpentContactMgrs(zvpContactMgr* const* mgrs, int numMgrs)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    int kept = 0;
    while (kept < numMgrs)
    {
        const int n = zvMin2(numMgrs - kept, SPENT_CONTACT_MGRS_PER_BLOCK);
        SpentContactMgrs* block = static_cast<SpentContactMgrs*>(heap.allocateBlock(spentBlockBytes(n)));
        if (block == ZV_NULL)
            break;
        block->m_numMgrs = n;
        for (int i = 0; i < n; i++)
            block->mgrs()[i] = mgrs[kept + i];
        zvCriticalSectionLock lock(&m_spentContactMgrsSection);
        block->m_next = m_spentContactMgrs;
        m_spentContactMgrs = block;
        kept += n;
    }
    return kept;
}

bool zvpMultiThreadedSimulation::freeSpentContactMgrs()
{
    SpentContactMgrs* block;
    {
        zvCriticalSectionLock lock(&m_spentContactMgrsSection);
        block = m_spentContactMgrs;
        if (block == ZV_NULL)
            return false;
        m_spentContactMgrs = block->m_next;
    }
    for (int i = 0; i < block->m_numMgrs; i++)
        block->mgrs()[i]->cleanup();
    zvMemoryRouter::getInstance().heap().freeBlock(block, spentBlockBytes(block->m_numMgrs));
    return true;
}
