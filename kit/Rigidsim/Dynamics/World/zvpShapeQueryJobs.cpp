/*
 * Checks, splits and runs two kinds of query job: rays against lists of collidables, and linear
 * casts of one collidable against another. A constructor fills the job, checks its settings and
 * commands, and stores the outcome in m_valid, from which the number of open tasks follows. The
 * queue entry is then cut into tasks by popTask, and the process functions run a task's commands
 * and finish it with the queue. Results and their counts go straight into the caller's commands
 * and buffers, so these must stay alive until the job is done. An invalid job runs no command but
 * still passes through the queue as a single task.
 */
#include <Rigidsim/Dynamics/World/zvpShapeQueryJobs.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJob.h>
#include <Rigidsim/Dynamics/World/zvpQueryJobUtil.h>

namespace
{
    using zvpQueryJobUtil::isAligned16;
    using zvpQueryJobUtil::isSetAndAligned16;

    /// A valid job is split into its tasks; anything else finishes once, so that its semaphore is still released.
    void setOpenTasks(zvpCollisionQueryJob& job)
    {
        if (!isSetAndAligned16(job.m_sharedJobHeaderOnPpu))
            return;
        // Rounds up, and must agree with the number of tasks popFirstTask produces: 10 commands at
        // 4 per task give 9 / 4 + 1 = 3, for tasks of 4, 4 and 2. The division is reached only for
        // a valid job, whose task size has been checked to be above zero.
        job.m_sharedJobHeaderOnPpu->m_openJobs =
            job.m_valid ? (job.m_numCommands - 1) / job.m_numCommandsPerTask + 1 : 1;
    }

    // Goes through all the checks instead of stopping at the first failure, so one run reports
    // everything that is wrong with a command. Entries of the collidable array are not looked at
    // here; castShapeRay skips null ones.
    bool checkShapeRayCommand(const zvpShapeRayCastCommand& c)
    {
        bool ok = true;
        if (c.m_collidables == ZV_NULL)
        {
            ZV_ASSERT(0xAF3647E4, false, "zvpShapeRayCastCommand::m_collidables has to be set.");
            ok = false;
        }
        else if (!isAligned16(c.m_collidables))
        {
            ZV_ASSERT(0xAF3647E6, false, "zvpShapeRayCastCommand::m_collidables has to be 16 byte aligned.");
            ok = false;
        }
        if (c.m_results == ZV_NULL)
        {
            ZV_ASSERT(0xAF3647E5, false, "zvpShapeRayCastCommand::m_results has to be set.");
            ok = false;
        }
        else if (!isAligned16(c.m_results))
        {
            ZV_ASSERT(0xAF3647E7, false, "zvpShapeRayCastCommand::m_results has to be 16 byte aligned.");
            ok = false;
        }
        if (c.m_numCollidables <= 0 || c.m_numCollidables > zvpShapeRayCastCommand::MAXIMUM_NUM_COLLIDABLES)
        {
            ZV_ASSERT(0xAF3648E0, false,
                      "zvpShapeRayCastCommand::m_numCollidables has to be > 0 and <= "
                          << zvpShapeRayCastCommand::MAXIMUM_NUM_COLLIDABLES << ".");
            ok = false;
        }
        if (c.m_resultsCapacity <= 0 || c.m_resultsCapacity > zvpShapeRayCastCommand::MAXIMUM_RESULTS_CAPACITY)
        {
            ZV_ASSERT(0xAF3648E2, false,
                      "zvpShapeRayCastCommand::m_resultsCapacity has to be > 0 and <= "
                          << zvpShapeRayCastCommand::MAXIMUM_RESULTS_CAPACITY << ".");
            ok = false;
        }
        return ok;
    }

    bool checkCastCollidable(const zvpCollidable* c, zvUint32 id, const char* which)
    {
        // The pointer test comes first, so getShape is not called through a null or misaligned
        // pointer.
        if (isSetAndAligned16(c) && c->getShape() != ZV_NULL)
            return true;
        ZV_ASSERT(id, false,
                  "zvpPairLinearCastCommand::" << which << " has to be set, 16 byte aligned and have a shape.");
        return false;
    }

    bool checkPairCommand(const zvpPairLinearCastCommand& c)
    {
        bool ok = checkCastCollidable(c.m_collidableA, 0xAF16E629, "m_collidableA");
        // The call stands left of && so that collidable B is checked and reported even when A has
        // already failed.
        ok = checkCastCollidable(c.m_collidableB, 0xAF16E630, "m_collidableB") && ok;
        // Start point results are optional: with a capacity of 0 their buffer may be null, and
        // castPair then passes no collector for them.
        if (!isSetAndAligned16(c.m_results) ||
            (c.m_startPointResultsCapacity > 0 && !isSetAndAligned16(c.m_startPointResults)))
        {
            ZV_ASSERT(0xAF2647FE, false,
                      "zvpPairLinearCastCommand::m_results (and m_startPointResults when used) has to be set and 16 "
                      "byte aligned.");
            ok = false;
        }
        if (c.m_resultsCapacity <= 0 || c.m_resultsCapacity > zvpPairLinearCastCommand::MAXIMUM_RESULTS_CAPACITY ||
            c.m_startPointResultsCapacity < 0 ||
            c.m_startPointResultsCapacity > zvpPairLinearCastCommand::MAXIMUM_START_POINT_RESULTS_CAPACITY)
        {
            ZV_ASSERT(0xAF2638E2, false,
                      "zvpPairLinearCastCommand::m_resultsCapacity has to be > 0 and <= "
                          << zvpPairLinearCastCommand::MAXIMUM_RESULTS_CAPACITY
                          << ", m_startPointResultsCapacity >= 0 and <= "
                          << zvpPairLinearCastCommand::MAXIMUM_START_POINT_RESULTS_CAPACITY << ".");
            ok = false;
        }
        return ok;
    }

    /// Commands are only looked at when the array itself passed.
    template <typename COMMAND, typename CHECK>
    bool checkEveryCommand(const COMMAND* commands, int numCommands, zvUint32 sharedId, CHECK&& checkCommand)
    {
        bool ok = true;
        // Does nothing for a count of zero or less, which the constructors report themselves. The
        // check is again called before ok is tested, so that later commands are reported too.
        for (int i = 0; i < numCommands; i++)
            ok = checkCommand(commands[i]) && ok;
        return zvpQueryJobUtil::checkSharedResults(commands, numCommands, sharedId) && ok;
    }

    // Casts one ray against the command's collidables and keeps the nearest hits, smallest
    // fraction first. With a capacity of 2, hits at 0.7, 0.3 and 0.5 end as 0.3 and 0.5: the
    // second moves 0.7 back, and the third takes its place.
    void castShapeRay(zvpShapeRayCastCommand& command)
    {
        // The copy carries over the other ray settings; only the end points and the collidable
        // change per iteration.
        zvpShapeRayCastInput input = command.m_rayInput;
        int count = 0;
        // Last to first, as a phantom casts its overlap set, so both find the same hit on ties.
        for (int i = command.m_numCollidables - 1; i >= 0; --i)
        {
            const zvpCollidable* collidable = command.m_collidables[i];
            if (collidable == ZV_NULL || collidable->getShape() == ZV_NULL)
                continue;
            const zvTransformf& transform = collidable->getTransform();
            // Shapes are cast in their own space, so the ray is moved there: for an unrotated
            // collidable at x = 5, a start at x = 0 becomes x = -5. Both points are taken from the
            // command, since input still holds the previous collidable's local ray. The hit
            // fraction is the same in either space, which makes hits on different collidables
            // comparable.
            input.m_from.setTransformedInversePos(transform, command.m_rayInput.m_from);
            input.m_to.setTransformedInversePos(transform, command.m_rayInput.m_to);
            input.m_collidable = collidable;
            zvpWorldRayCastOutput hit;
            hit.reset();
            if (!collidable->getShape()->castRay(input, hit))
                continue;
            hit.m_rootCollidable = collidable;
            // The shape reports the normal in its local space. It is copied first so that the
            // rotation does not read the vector it is writing, and it is only rotated because a
            // direction has no position.
            const zvVector4f local = hit.m_normal;
            hit.m_normal.setRotatedDir(transform.getRotation(), local);
            // A null slot means that the buffer is full of hits at least as near, so this one is
            // dropped. Otherwise nearestSlot has already made room and raised count if there was
            // space.
            if (zvpWorldRayCastOutput* slot =
                    zvpQueryJobUtil::nearestSlot(command.m_results, command.m_resultsCapacity, count, hit.m_hitFraction,
                                                 zvpQueryJobUtil::hitFractionOf))
                *slot = hit;
        }
        command.m_numResultsOut = count;
    }

    // Looks up the cast function for the two shape types and runs it with the settings of the job.
    // Only a valid job may get here, because shapes and buffers are used without another check.
    void castPair(const zvpPairLinearCastJob& job, zvpPairLinearCastCommand& command)
    {
        // Cleared first so that the early returns below leave a command with no results instead of
        // old counts.
        command.m_numResultsOut = 0;
        command.m_numStartPointResultsOut = 0;
        const zvpProcessCollisionInput& processInput = *job.m_collisionInput;
        const int typeA = command.m_collidableA->getShape()->getType();
        const int typeB = command.m_collidableB->getShape()->getType();
        // The unsigned comparison also rejects negative types, since -1 turns into the largest
        // unsigned value. Such a pair is left with zero results and without a report, as is one
        // that has no cast function.
        if (unsigned(typeA) >= ZV_MAX_SHAPE_TYPE || unsigned(typeB) >= ZV_MAX_SHAPE_TYPE)
            return;
        const zvpCollisionDispatcher::LinearCastFunc cast =
            processInput.m_dispatcher->getAgent2Funcs(typeA, typeB, false).m_linearCastFunc;
        if (cast == ZV_NULL)
            return;

        zvpCollisionAgentConfig config;
        // The job overrides two values, so it works on a local copy; the configuration behind
        // processInput may be in use by other tasks and is not changed.
        if (processInput.m_config != ZV_NULL)
            config = *processInput.m_config;
        config.m_iterativeLinearCastEarlyOutDistance = job.m_iterativeLinearCastEarlyOutDistance;
        config.m_iterativeLinearCastMaxIterations = job.m_iterativeLinearCastMaxIterations;
        zvpLinearCastCollisionInput input;
        // Assigns only the common base part, so the fields particular to a linear cast still have
        // to be filled in below.
        static_cast<zvpCollisionInput&>(input) = processInput;
        zvVector4f path;
        // The end points matter only through their difference: from x = 1 to x = 4 gives a path of
        // 3 along x, and shifting both by the same amount changes nothing. Where the cast starts
        // is therefore up to the collidables.
        path.setSub(command.m_to, command.m_from);
        input.setPathAndTolerance(path, job.m_startPointTolerance);
        input.m_maxExtraPenetration = job.m_maxExtraPenetration;
        // Points at a local variable, which is enough because input is used only for the cast call
        // in this function.
        input.m_config = &config;

        zvpWorldQueryJobs::NearestCdPoints hits(command.m_results, command.m_resultsCapacity);
        hits.m_earlyOutDistance = 1.0f;
        zvpWorldQueryJobs::NearestCdPoints startPoints(command.m_startPointResults,
                                                       command.m_startPointResultsCapacity);
        cast(*command.m_collidableA, *command.m_collidableB, input, hits,
             command.m_startPointResultsCapacity > 0 ? &startPoints : ZV_NULL);
        command.m_numResultsOut = hits.m_count;
        command.m_numStartPointResultsOut = startPoints.m_count;
    }

    // Cuts one task off the front of the entry in the queue. The entry stays queued while commands
    // are left over, and the last task takes the remainder and removes it.
    template <typename JOB> zvJobQueue::JobPopFuncResult popFirstTask(JOB& in, JOB& out)
    {
        // Copied before in is advanced, so out keeps the start of the current range along with all
        // the job settings.
        out = in;
        // An invalid job is handed out whole, which matches the single open task set for it. Its
        // counts may be unusable, so they must not be used for splitting.
        if (!in.m_valid || in.m_numCommands <= in.m_numCommandsPerTask)
            return zvJobQueue::POP_QUEUE_ENTRY;
        out.m_numCommands = in.m_numCommandsPerTask;
        // With 10 commands at 4 per task, in goes from 10 to 6 to 2 while its array pointer moves
        // on by 4 each time, so the tasks cover separate ranges and can run side by side.
        in.m_commandArray += in.m_numCommandsPerTask;
        in.m_numCommands -= in.m_numCommandsPerTask;
        return zvJobQueue::DO_NOT_POP_QUEUE_ENTRY;
    }
} // namespace

zvpShapeRayCastJob::zvpShapeRayCastJob(const zvpProcessCollisionInput* input, zvpCollisionQueryJobHeader* header,
                                       zvpShapeRayCastCommand* commands, int numCommands, zvSemaphore* semaphore,
                                       int numCommandsPerTask)
    : zvpCollisionQueryJob(SUB_TYPE, ZV_JOB_TYPE_RAYCAST_QUERY, ZV_JOB_SPU_TYPE_ENABLED, sizeof(zvpShapeRayCastJob)),
      m_commandArray(commands)
{
    // Filled before the checks, so that even a rejected job carries its header and semaphore to
    // the end.
    zvpWorldQueryJobs::fillJob(*this, input, header, numCommands, ZV_NULL, semaphore, numCommandsPerTask);
    bool ok = true;
    if (header == ZV_NULL)
    {
        ZV_ASSERT(0xAF236153, false, "jobHeader has to be set.");
        ok = false;
    }
    else if (!isAligned16(header))
    {
        ZV_ASSERT(0xAF236158, false, "jobHeader has to be 16 byte aligned.");
        ok = false;
    }
    if (numCommands <= 0)
    {
        ZV_ASSERT(0xAF3647F2, false, "numCommands has to be > 0.");
        ok = false;
    }
    bool arrayOk = true;
    if (commands == ZV_NULL)
    {
        ZV_ASSERT(0xAF3647E3, false, "commandArray has to be set.");
        arrayOk = false;
    }
    else if (!isAligned16(commands))
    {
        ZV_ASSERT(0xAF3647E9, false, "commandArray has to be 16 byte aligned.");
        arrayOk = false;
    }
    if (numCommandsPerTask <= 0 || numCommandsPerTask > MAXIMUM_NUMBER_OF_COMMANDS_PER_TASK)
    {
        ZV_ASSERT(0xAF3647FF, false,
                  "numCommandsPerTask has to be > 0 and <= " << int(MAXIMUM_NUMBER_OF_COMMANDS_PER_TASK) << ".");
        ok = false;
    }
    // The commands are read only if their array is usable, but they are checked even when another
    // argument has failed.
    if (arrayOk)
        ok = checkEveryCommand(commands, numCommands, 0xAF253411, checkShapeRayCommand) && ok;
    m_valid = ok && arrayOk;
    // Must come after m_valid is set, because the number of open tasks depends on it.
    setOpenTasks(*this);
}

zvpPairLinearCastJob::zvpPairLinearCastJob(const zvpProcessCollisionInput* input, zvpCollisionQueryJobHeader* header,
                                           zvpPairLinearCastCommand* commands, int numCommands, zvSemaphore* semaphore,
                                           zvReal maxExtraPenetration, zvReal startPointTolerance,
                                           zvReal iterativeLinearCastEarlyOutDistance,
                                           int iterativeLinearCastMaxIterations, int numCommandsPerTask)
    : zvpCollisionQueryJob(SUB_TYPE, ZV_JOB_TYPE_COLLISION_QUERY, ZV_JOB_SPU_TYPE_ENABLED,
                           sizeof(zvpPairLinearCastJob)),
      m_maxExtraPenetration(maxExtraPenetration), m_startPointTolerance(startPointTolerance),
      m_iterativeLinearCastEarlyOutDistance(iterativeLinearCastEarlyOutDistance),
      m_iterativeLinearCastMaxIterations(iterativeLinearCastMaxIterations), m_commandArray(commands)
{
    zvpWorldQueryJobs::fillJob(*this, input, header, numCommands, ZV_NULL, semaphore, numCommandsPerTask);
    bool ok = true;
    if (!isSetAndAligned16(header))
    {
        ZV_ASSERT(0xAF136151, false, "jobHeader has to be set and be 16 byte aligned.");
        ok = false;
    }
    if (numCommands <= 0)
    {
        ZV_ASSERT(0xAF1647F5, false, "numCommands has to be > 0.");
        ok = false;
    }
    // Kept apart from ok because it alone decides whether the commands may be read; a bad header
    // or task size does not prevent that.
    const bool arrayOk = isSetAndAligned16(commands);
    if (!arrayOk)
        ZV_ASSERT(0xAF1647E0, false, "commandArray has to be set and 16 byte aligned.");
    if (numCommandsPerTask <= 0 || numCommandsPerTask > MAXIMUM_NUMBER_OF_COMMANDS_PER_TASK)
    {
        // The limit comes with the job type; no further identifier is fixed for it.
        ZV_ASSERT(0xAF1647FF, false,
                  "numCommandsPerTask has to be > 0 and <= " << int(MAXIMUM_NUMBER_OF_COMMANDS_PER_TASK) << ".");
        ok = false;
    }
    if (arrayOk)
        ok = checkEveryCommand(commands, numCommands, 0xAF253413, checkPairCommand) && ok;
    // The process and pop functions go by this flag alone and do not repeat the checks.
    m_valid = ok && arrayOk;
    setOpenTasks(*this);
}

// Runs on a task that popTask has cut off, so m_numCommands is the size of that task and not of
// the whole job. An invalid job skips the loop but still reaches finishJobAndGetNextJob, without
// which whoever waits for it would not be woken. The entry is then reused for the next job.
zvJobQueue::JobStatus zvpShapeQueryJobs::processShapeRayCastJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& entry)
{
    zvpShapeRayCastJob& job = zvpJobOf<zvpShapeRayCastJob>(entry);
    if (job.m_valid)
        for (int i = 0; i < job.m_numCommands; i++)
            castShapeRay(job.m_commandArray[i]);
    return queue.finishJobAndGetNextJob(&entry, entry, zvJobQueue::WAIT_FOR_NEXT_JOB);
}

zvJobQueue::JobStatus zvpShapeQueryJobs::processPairLinearCastJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& entry)
{
    zvpPairLinearCastJob& job = zvpJobOf<zvpPairLinearCastJob>(entry);
    if (job.m_valid)
        for (int i = 0; i < job.m_numCommands; i++)
            castPair(job, job.m_commandArray[i]);
    return queue.finishJobAndGetNextJob(&entry, entry, zvJobQueue::WAIT_FOR_NEXT_JOB);
}

// Both job types share this function, and the type in the entry selects the class to treat it as.
// Whatever is not a ray cast is taken for a pair cast, so entries of other types must not be sent
// here.
zvJobQueue::JobPopFuncResult zvpShapeQueryJobs::popTask(zvJobQueue::JobQueueEntry& in, zvJobQueue::JobQueueEntry& out)
{
    if (in.job().m_jobType == ZV_JOB_TYPE_RAYCAST_QUERY)
        return popFirstTask(zvpJobOf<zvpShapeRayCastJob>(in), zvpJobOf<zvpShapeRayCastJob>(out));
    return popFirstTask(zvpJobOf<zvpPairLinearCastJob>(in), zvpJobOf<zvpPairLinearCastJob>(out));
}
