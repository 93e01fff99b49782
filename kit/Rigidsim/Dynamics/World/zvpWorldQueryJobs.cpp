/*
 * Runs ray casts, linear casts and closest-point queries as jobs over arrays of commands. A job's
 * constructor checks the input and sets the open-job count in a header shared by the batch; the
 * job may run only if m_valid came out true. A process function then answers the commands one by
 * one, keeping the nearest hits in each command's own result buffer. As jobs finish, the shared
 * count falls, and the last one releases the semaphore that waitForBatch acquires. Handlers must
 * be registered with the queue before jobs are put into it.
 */
#include <Rigidsim/Dynamics/World/zvpWorldQueryJobs.h>

#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJob.h>
#include <Rigidsim/Dynamics/World/zvpQueryJobUtil.h>
#include <Rigidsim/Dynamics/World/zvpShapeQueryJobs.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/Pool/zvThreadPool.h>
#include <Common/Base/Thread/Semaphore/zvSemaphore.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Query/CastUtil/zvpWorldLinearCaster.h>
#include <Rigidsim/Collide/Query/CastUtil/zvpWorldRayCaster.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>

namespace
{
    using zvpQueryJobUtil::isSetAndAligned16;

    /// Keeps the nearest `capacity` hits in the command's results, nearest first.
    class NearestRayHits : public zvpRayHitCollector
    {
    public:
        // The results buffer belongs to the command and is written in place. It needs room for at
        // least capacity entries, and capacity must be above zero, which the job's constructor has
        // checked.
        NearestRayHits(zvpWorldRayCastOutput* results, int capacity) : m_results(results), m_capacity(capacity) {}

        // Takes hits in whatever order the caster finds them. With capacity 2 and fractions 0.5,
        // 0.2, 0.3 the list becomes {0.5}, then {0.2, 0.5}, then {0.2, 0.3}.
        void addRayHit(const zvpCdBody& cdBody, const zvpShapeRayCastCollectorOutput& hit) override
        {
            zvpWorldRayCastOutput* out = zvpQueryJobUtil::nearestSlot(m_results, m_capacity, m_count, hit.m_hitFraction,
                                                                      zvpQueryJobUtil::hitFractionOf);
            // No slot means the list is full of hits that are at least as near, so this one is
            // dropped.
            if (out == ZV_NULL)
                return;
            out->reset();
            // The assignment goes through the base type and copies just that part of the hit; the
            // shape keys and the root collidable are filled in separately below.
            static_cast<zvpShapeRayCastCollectorOutput&>(*out) = hit;
            shapeKeysFromCdBody(out->m_shapeKeys, zvpShapeRayCastOutput::MAX_HIERARCHY_DEPTH, cdBody);
            out->m_rootCollidable = cdBody.getRootCollidable();
            // Once the list is full, a hit beyond its last entry cannot get in, so the caster may
            // stop there. Before that the limit must stay, or hits that still have room would be
            // lost.
            if (m_count == m_capacity)
                m_earlyOutHitFraction = m_results[m_count - 1].m_hitFraction;
        }

        zvpWorldRayCastOutput* m_results;
        int m_capacity;
        int m_count = 0;
    };

    /// The checks every query job makes of its header, array and slicing; false when one failed.
    bool checkJob(zvpCollisionQueryJob& job, const void* commands, int numCommands, int numCommandsPerTask,
                  zvUint32 headerId, zvUint32 countId, zvUint32 arrayId, zvUint32 perTaskId)
    {
        // Failures are collected instead of returning at the first, so one run reports each
        // problem of the job. The ids are passed in because the job types report under different
        // ones.
        bool ok = true;
        if (!isSetAndAligned16(job.m_sharedJobHeaderOnPpu))
        {
            ZV_ASSERT(headerId, false, "jobHeader has to be set and be 16 byte aligned.");
            ok = false;
        }
        // A countId of 0 turns this check off. The ray cast job uses that: an empty array is not
        // reported there, but it still leaves the job invalid.
        if (countId != 0 && numCommands <= 0)
        {
            ZV_ASSERT(countId, false, "numCommands has to be > 0.");
            ok = false;
        }
        // The array is looked at only when there are commands, so a null array with a count of 0
        // passes this check.
        if (numCommands > 0 && !isSetAndAligned16(commands))
        {
            ZV_ASSERT(arrayId, false, "commandArray has to be set and 16 byte aligned.");
            ok = false;
        }
        if (numCommandsPerTask <= 0 || numCommandsPerTask > zvpCollisionQueryJob::MAXIMUM_NUMBER_OF_COMMANDS_PER_TASK)
        {
            ZV_ASSERT(perTaskId, false,
                      "numCommandsPerTask > 0 && numCommandsPerTask <= MAXIMUM_NUMBER_OF_COMMANDS_PER_TASK\n"
                      "numCommandsPerTask has to be > 0 and <= "
                          << zvpCollisionQueryJob::MAXIMUM_NUMBER_OF_COMMANDS_PER_TASK << ".");
            ok = false;
        }
        return ok;
    }

    /// Per command: results set and aligned, capacity in range; then the first two results buffers differ.
    template <typename COMMAND, typename CAPACITY_CHECK>
    bool checkCommands(const COMMAND* commands, int numCommands, zvUint32 resultsId, const char* resultsText,
                       zvUint32 sharedId, CAPACITY_CHECK&& capacityOk)
    {
        // Reads the commands, so the array must already have passed checkJob; the constructors
        // ensure this by testing jobOk first.
        bool ok = true;
        for (int i = 0; i < numCommands; i++)
        {
            if (!isSetAndAligned16(commands[i].m_results))
            {
                ZV_ASSERT(resultsId, false, resultsText);
                ok = false;
            }
            // The capacity check stands on the left of && so that it still runs, and reports,
            // after an earlier failure. The shared-results check in the return statement is placed
            // first for the same reason.
            ok = capacityOk(commands[i]) && ok;
        }
        return zvpQueryJobUtil::checkSharedResults(commands, numCommands, sharedId) && ok;
    }

    void setOpenJobs(zvpCollisionQueryJob& job, int numCommands, int numCommandsPerTask)
    {
        // Rounds up to the number of slices: 10 commands at 4 per task give 9 / 4 + 1 = 3, and 8
        // give 7 / 4 + 1 = 2. An empty batch counts as one job. The constructors call this even
        // after failed checks, so a null header or a slice size of 0 must be skipped here.
        if (job.m_sharedJobHeaderOnPpu != ZV_NULL && numCommandsPerTask > 0)
            job.m_sharedJobHeaderOnPpu->m_openJobs = numCommands > 0 ? (numCommands - 1) / numCommandsPerTask + 1 : 1;
    }

    /// A world query job is taken from the queue whole, the shape and pair casts one task at a time.
    zvJobQueue::JobPopFuncResult popQuery(zvJobQueue&, zvJobQueue::DynamicData*, zvJobQueue::JobQueueEntry& in,
                                          zvJobQueue::JobQueueEntry& out)
    {
        const zvJob& job = in.job();
        // Type and subtype are compared together, because each job type has its own table of
        // subtypes.
        if ((job.m_jobType == ZV_JOB_TYPE_RAYCAST_QUERY && job.m_jobSubType == zvpShapeRayCastJob::SUB_TYPE) ||
            (job.m_jobType == ZV_JOB_TYPE_COLLISION_QUERY && job.m_jobSubType == zvpPairLinearCastJob::SUB_TYPE))
            return zvpShapeQueryJobs::popTask(in, out);
        // The whole entry goes to one thread, whose process function then loops over all
        // m_numCommands commands in it.
        out = in;
        return zvJobQueue::POP_QUEUE_ENTRY;
    }

    /// Runs under the queue's lock: the last open job of a batch releases its semaphore.
    zvJobQueue::JobCreationStatus finishQuery(zvJobQueue&, zvJobQueue::DynamicData*,
                                              const zvJobQueue::JobQueueEntry& in, zvJobQueue::JobQueueEntryInput&)
    {
        const zvpCollisionQueryJob& job = *reinterpret_cast<const zvpCollisionQueryJob*>(in.m_data);
        // The plain decrement relies on the queue's lock to keep two finishing threads apart. A
        // batch of 3 jobs counts 2, 1, 0 and releases once; a job without a semaphore just counts
        // down.
        if (--job.m_sharedJobHeaderOnPpu->m_openJobs == 0 && job.m_semaphore)
            job.m_semaphore->release();
        return zvJobQueue::NO_JOB_CREATED;
    }

} // namespace

// Sets the fields common to the query jobs. The constructors call it first, since checkJob and
// setOpenJobs read the header from the job and not from an argument.
void zvpWorldQueryJobs::fillJob(zvpCollisionQueryJob& job, const zvpProcessCollisionInput* input,
                                zvpCollisionQueryJobHeader* header, int numCommands, const zvpBroadPhase* broadphase,
                                zvSemaphore* semaphore, int numCommandsPerTask)
{
    job.m_threadAffinity = -1;
    job.m_semaphore = semaphore;
    job.m_sharedJobHeaderOnPpu = header;
    job.m_collisionInput = input;
    job.m_broadphase = broadphase;
    job.m_numCommandsPerTask = numCommandsPerTask;
    job.m_numCommands = numCommands;
}

// Same scheme as NearestRayHits, but ordered by contact distance. A point that finds no slot is
// dropped.
void zvpWorldQueryJobs::NearestCdPoints::addCdPoint(const zvpCdPoint& point)
{
    zvpRootCdPoint* slot =
        zvpQueryJobUtil::nearestSlot(m_results, m_capacity, m_count, point.m_contact.getDistance(),
                                     [](const zvpRootCdPoint& p) { return p.m_contact.getDistance(); });
    if (slot == ZV_NULL)
        return;
    zvpRootCdPoint& out = *slot;
    out.m_contact = point.m_contact;
    // The bodies are reduced to root collidable and shape key, so the stored result does not point
    // to the cdBody objects passed in with the point.
    out.m_rootCollidableA = point.m_cdBodyA->getRootCollidable();
    out.m_shapeKeyA = point.m_cdBodyA->getShapeKey();
    out.m_rootCollidableB = point.m_cdBodyB->getRootCollidable();
    out.m_shapeKeyB = point.m_cdBodyB->getShapeKey();
    // The early-out distance is tightened only when the buffer is full, to the distance of the
    // farthest point kept. With distances {0.1, 0.4} and capacity 2 it becomes 0.4.
    if (m_count == m_capacity)
        m_earlyOutDistance = m_results[m_count - 1].m_contact.getDistance();
}

zvpWorldRayCastJob::zvpWorldRayCastJob(const zvpProcessCollisionInput* input, zvpCollisionQueryJobHeader* header,
                                       zvpWorldRayCastCommand* commands, int numCommands,
                                       const zvpBroadPhase* broadphase, zvSemaphore* semaphore, int numCommandsPerTask)
    : zvpCollisionQueryJob(SUB_TYPE, ZV_JOB_TYPE_RAYCAST_QUERY, ZV_JOB_SPU_TYPE_ENABLED, sizeof(zvpWorldRayCastJob)),
      m_commandArray(commands)
{
    zvpWorldQueryJobs::fillJob(*this, input, header, numCommands, broadphase, semaphore, numCommandsPerTask);
    // The 0 stands in the place of the count id, so an empty ray batch raises no assert.
    const bool jobOk =
        checkJob(*this, commands, numCommands, numCommandsPerTask, 0xAF236152, 0, 0xAF3647F7, 0xAF3647FD);
    const bool commandsOk =
        jobOk && checkCommands(commands, numCommands, 0xAF3647FE,
                               "zvpWorldRayCastCommand::m_results has to be set and 16 byte aligned.", 0xAF253412,
                               [](const zvpWorldRayCastCommand& c)
                               {
                                   // Capacity must lie between 1 and the maximum, both included.
                                   // NearestRayHits depends on the lower bound, as it reads entry
                                   // m_count - 1 of a full list.
                                   if (c.m_resultsCapacity > 0 &&
                                       c.m_resultsCapacity <= zvpWorldRayCastCommand::MAXIMUM_RESULTS_CAPACITY)
                                       return true;
                                   ZV_ASSERT(0xAF3638E2, false,
                                             "command->m_resultsCapacity > 0 && command->m_resultsCapacity <= "
                                             "zvpWorldRayCastCommand::MAXIMUM_RESULTS_CAPACITY\n"
                                             "zvpWorldRayCastCommand::m_resultsCapacity has to be > 0 and <= "
                                                 << zvpWorldRayCastCommand::MAXIMUM_RESULTS_CAPACITY << ".");
                                   return false;
                               });
    // The count has to be tested here because checkJob was told to skip it; without this an empty
    // batch would count as valid.
    m_valid = commandsOk && numCommands > 0;
    setOpenJobs(*this, numCommands, numCommandsPerTask);
}

zvpWorldLinearCastJob::zvpWorldLinearCastJob(const zvpProcessCollisionInput* input, zvpCollisionQueryJobHeader* header,
                                             zvpWorldLinearCastCommand* commands, int numCommands,
                                             const zvpBroadPhase* broadphase, zvSemaphore* semaphore,
                                             int numCommandsPerTask)
    : zvpCollisionQueryJob(SUB_TYPE, ZV_JOB_TYPE_COLLISION_QUERY, ZV_JOB_SPU_TYPE_DISABLED,
                           sizeof(zvpWorldLinearCastJob)),
      m_commandArray(commands)
{
    zvpWorldQueryJobs::fillJob(*this, input, header, numCommands, broadphase, semaphore, numCommandsPerTask);
    // A count id is given here, so a count of 0 or less already fails checkJob and m_valid needs
    // no count test of its own.
    const bool jobOk =
        checkJob(*this, commands, numCommands, numCommandsPerTask, 0xAF736152, 0xAF7647F6, 0xAF7647F7, 0xAF7647F8);
    m_valid =
        jobOk && checkCommands(commands, numCommands, 0xAF7647F9,
                               "zvpWorldLinearCastCommand::m_results has to be set and 16 byte aligned.", 0xAF253414,
                               [](const zvpWorldLinearCastCommand& c)
                               {
                                   if (c.m_resultsCapacity > 0 &&
                                       c.m_resultsCapacity <= zvpWorldLinearCastCommand::MAXIMUM_RESULTS_CAPACITY)
                                       return true;
                                   ZV_ASSERT(0xAF7647FB, false,
                                             "command->m_resultsCapacity > 0 && command->m_resultsCapacity <= "
                                             "zvpWorldLinearCastCommand::MAXIMUM_RESULTS_CAPACITY\n"
                                             "zvpWorldLinearCastCommand::m_resultsCapacity has to be > 0 and <= "
                                                 << zvpWorldLinearCastCommand::MAXIMUM_RESULTS_CAPACITY << ".");
                                   return false;
                               });
    setOpenJobs(*this, numCommands, numCommandsPerTask);
}

zvpWorldGetClosestPointsJob::zvpWorldGetClosestPointsJob(const zvpProcessCollisionInput* input,
                                                         zvpCollisionQueryJobHeader* header,
                                                         zvpWorldGetClosestPointsCommand* commands, int numCommands,
                                                         const zvpBroadPhase* broadphase, zvReal tolerance,
                                                         zvSemaphore* semaphore, int numCommandsPerTask)
    : zvpCollisionQueryJob(SUB_TYPE, ZV_JOB_TYPE_COLLISION_QUERY, ZV_JOB_SPU_TYPE_DISABLED,
                           sizeof(zvpWorldGetClosestPointsJob)),
      m_tolerance(tolerance), m_commandArray(commands)
{
    zvpWorldQueryJobs::fillJob(*this, input, header, numCommands, broadphase, semaphore, numCommandsPerTask);
    const bool jobOk =
        checkJob(*this, commands, numCommands, numCommandsPerTask, 0xAF236152, 0xAF3647F6, 0xAF3647F7, 0xAF3647FD);
    m_valid = jobOk &&
              checkCommands(commands, numCommands, 0xAF3647FB,
                            "zvpWorldGetClosestPointsCommand::m_results has to be set and 16 byte aligned.", 0xAF253417,
                            [](const zvpWorldGetClosestPointsCommand& c)
                            {
                                // Unlike the two cast jobs, this one sets no upper limit on the
                                // capacity.
                                if (c.m_resultsCapacity > 0)
                                    return true;
                                ZV_ASSERT(0xAF3647F9, false,
                                          "zvpWorldGetClosestPointsCommand::m_resultsCapacity has to be > 0.");
                                return false;
                            });
    // The counts are cleared even when a command failed its check, so a caller reading a batch
    // that was not run finds 0 results. This needs jobOk, since otherwise the array itself may be
    // null or misaligned.
    if (jobOk)
        for (int i = 0; i < numCommands; i++)
            commands[i].m_numResultsOut = 0;
    setOpenJobs(*this, numCommands, numCommandsPerTask);
}

// Shared by the world's single query and the batched job, which work out the expansion themselves.
// The callback returns true in each case, so no candidate ends the search early.
void zvpWorldQueryJobs::getClosestPoints(const zvpBroadPhase& broadPhase, const zvpCollidable& collidable,
                                         const zvpCollisionInput& input, zvReal expansion,
                                         zvpCdPointCollector& collector)
{
    forEachCandidate(broadPhase, collidable, input, expansion,
                     [&](const zvpCollidable& other, const zvpCollisionDispatcher::AgentFuncs& funcs)
                     {
                         funcs.m_getClosestPointsFunc(collidable, other, input, collector);
                         return true;
                     });
}

zvJobQueue::JobStatus zvpWorldQueryJobs::processRayCastJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& entry)
{
    const zvpWorldRayCastJob& job = zvpJobOf<zvpWorldRayCastJob>(entry);
    const zvpCollisionFilter* filter = static_cast<const zvpCollisionFilter*>(job.m_collisionInput->m_filter);
    for (int i = 0; i < job.m_numCommands; i++)
    {
        zvpWorldRayCastCommand& command = job.m_commandArray[i];
        // A new collector for each command, so that hit count and early-out limit of one ray do
        // not carry over to the next.
        NearestRayHits hits(command.m_results, command.m_resultsCapacity);
        zvpWorldRayCaster caster;
        caster.castRay(*job.m_broadphase, command.m_rayInput, filter, ZV_NULL, hits);
        command.m_numResultsOut = hits.m_count;
    }
    // The entry is both the finished job and the place for the next one, so job, which is read
    // from the entry, must not be used after this call.
    return queue.finishJobAndGetNextJob(&entry, entry, zvJobQueue::WAIT_FOR_NEXT_JOB);
}

zvJobQueue::JobStatus zvpWorldQueryJobs::processLinearCastJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& entry)
{
    const zvpWorldLinearCastJob& job = zvpJobOf<zvpWorldLinearCastJob>(entry);
    const zvpProcessCollisionInput& input = *job.m_collisionInput;
    for (int i = 0; i < job.m_numCommands; i++)
    {
        zvpWorldLinearCastCommand& command = job.m_commandArray[i];
        zvpWorldQueryJobs::NearestCdPoints points(command.m_results, command.m_resultsCapacity);
        // Set explicitly, so that casts start from this limit whatever the collector's default is.
        // addCdPoint replaces it once the buffer is full.
        points.m_earlyOutDistance = 1.0f;
        zvpWorldLinearCaster caster;
        // The last argument is the start-point collector; with null there, the batched cast
        // gathers no separate start points.
        caster.linearCast(*job.m_broadphase, command.m_collidable, command.m_input, input.m_filter, input,
                          input.m_config, ZV_NULL, points, ZV_NULL);
        command.m_numResultsOut = points.m_count;
    }
    return queue.finishJobAndGetNextJob(&entry, entry, zvJobQueue::WAIT_FOR_NEXT_JOB);
}

zvJobQueue::JobStatus zvpWorldQueryJobs::processGetClosestPointsJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& entry)
{
    const zvpWorldGetClosestPointsJob& job = zvpJobOf<zvpWorldGetClosestPointsJob>(entry);
    // The input is copied because the tolerance is changed next; the original is shared with the
    // world and with other jobs that may be running.
    zvpCollisionInput input = *job.m_collisionInput;
    input.m_tolerance = job.m_tolerance;
    // Half the world's tolerance is taken from the original input, not from the changed copy. A
    // job tolerance of 0.3 and a world tolerance of 0.1 give 0.25; the copy would give 0.15.
    const zvReal expansion = job.m_tolerance - 0.5f * job.m_collisionInput->m_tolerance;
    for (int i = 0; i < job.m_numCommands; i++)
    {
        zvpWorldGetClosestPointsCommand& command = job.m_commandArray[i];
        zvpWorldQueryJobs::NearestCdPoints points(command.m_results, command.m_resultsCapacity);
        getClosestPoints(*job.m_broadphase, *command.m_collidable, input, expansion, points);
        command.m_numResultsOut = points.m_count;
    }
    return queue.finishJobAndGetNextJob(&entry, entry, zvJobQueue::WAIT_FOR_NEXT_JOB);
}

void zvpWorldQueryJobs::registerJobHandlers(zvJobQueue& queue)
{
    // The tables are static because the queue keeps a pointer to them after this method returns.
    // Functions are found by subtype, so the order of the entries matters and the nulls below hold
    // places without a function. The counts 2 and 5 in the registration must match the table
    // lengths.
    static zvJobQueue::ProcessJobFunc rayFuncs[] = {&zvpShapeQueryJobs::processShapeRayCastJob, &processRayCastJob};
    static zvJobQueue::ProcessJobFunc queryFuncs[] = {ZV_NULL, ZV_NULL, &processGetClosestPointsJob,
                                                      &zvpShapeQueryJobs::processPairLinearCastJob,
                                                      &processLinearCastJob};
    queue.registerJobHandler(ZV_JOB_TYPE_RAYCAST_QUERY, {rayFuncs, 2, &popQuery, &finishQuery});
    queue.registerJobHandler(ZV_JOB_TYPE_COLLISION_QUERY, {queryFuncs, 5, &popQuery, &finishQuery});
}

void zvpWorldQueryJobs::registerJobHandlersOnce(zvJobQueue& queue)
{
    // The ray cast entry stands for both job types, as registerJobHandlers sets them together. A
    // second call on the same queue therefore does nothing.
    if (queue.m_jobFuncs[ZV_JOB_TYPE_RAYCAST_QUERY].m_processJobFuncs == ZV_NULL)
        registerJobHandlers(queue);
}

void zvpWorldQueryJobs::waitForBatch(const zvpCollisionQueryJob& job, zvJobQueue* queue, zvThreadPool* pool)
{
    // The pool is started first, so that its threads share the queue with the calling thread,
    // which works on it too. With a null pool the calling thread runs the jobs alone.
    if (pool)
        pool->processJobQueue(queue);
    queue->processAllJobs();
    if (pool)
        pool->waitForCompletion();
    // Takes the one release made by the last finishing job, which leaves the semaphore ready for
    // another batch. The job must have a semaphore, as it is used here without a null test.
    job.m_semaphore->acquire();
}
