/*
 * Queues path requests for the nav mesh and for nav volumes, picks the most urgent ones in each
 * step, searches them and hands the results to listeners. A request waits as a record without an
 * output; a step attaches one, and the record then stays in its queue, no longer pending, until it
 * is marked and removed. Cancelling or replacing a request marks its record, and the next
 * sortRequests drops the marked ones. A step locks the queues, builds a sorted list of pointers
 * into them, searches, raises the priorities and unlocks; requests made meanwhile go to the
 * deferred arrays, so those pointers hold. stepPathSearches searches one request after another,
 * while stepPathSearchesMT groups requests with equal parameters into commands for a task graph.
 */
#include <Ai/Pathfinding/World/zvaiWorld.h>

#include <Ai/Pathfinding/Graph/zvaiGraphUtils.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshSearchValidationUtils.h>
#include <Ai/Pathfinding/World/zvaiWorldPathSearchTasks.h>
#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Thread/Pool/zvThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskGraph.h>

#include <cstdint>

namespace
{
    const char* const LOCKED_TEXT = "Path cannot be requested or canceled while the AI world is being stepped.";

    // Sets a flag and moves nothing, so it can run during a step while the sorted list points into
    // the queue. Processed records of the owner are marked too, so their results go with the next
    // clean-up.
    template <typename Record> void markOwner(zvArray<Record>& queue, const zvaiPathRequestInfoOwner* owner)
    {
        for (int i = 0; i < queue.getSize(); ++i)
        {
            if (queue[i].m_owner == owner)
            {
                queue[i].m_markedForDeletion = true;
            }
        }
    }

    // The result points into the array's own storage and holds until the array grows, is sorted or
    // loses an element. queueRequest marks an owner's older records before it adds a new one, so
    // the first live match is the one that counts.
    template <typename Record> Record* findLive(zvArray<Record>& queue, const zvaiPathRequestInfoOwner* owner)
    {
        for (int i = 0; i < queue.getSize(); ++i)
        {
            if (queue[i].m_owner == owner && !queue[i].m_markedForDeletion)
            {
                return &queue[i];
            }
        }
        return ZV_NULL;
    }

    // Drops the references the record holds before the record goes. The output is null for a
    // request no step has taken up yet, hence the tests.
    template <typename Record> void removeAt(zvArray<Record>& queue, int index)
    {
        Record& record = queue[index];
        record.m_markedForDeletion = true;
        if (record.m_input)
        {
            record.m_input->removeReference();
        }
        if (record.m_output)
        {
            record.m_output->removeReference();
        }
        queue.removeAt(index);
    }

    // Strict comparison for a descending sort: equal priorities give false both ways, as a sort
    // needs, and their order among themselves is not defined here. The template lets it serve the
    // queue records and the SortedRequest entries alike.
    struct HigherPriority
    {
        template <typename T> bool operator()(const T& a, const T& b) const { return a.m_priority > b.m_priority; }
    };

    // Works in three passes whose order matters: remove, sort, then take addresses. Either of the
    // first two moves records, which would leave the pointers in the list aimed at the wrong ones.
    template <typename Record>
    void collectPendingRequests(zvArray<Record>& queue,
                                zvArray<zvaiWorld::SortedRequest, zvContainerTempAllocator>& list,
                                zvaiWorld::PathType type)
    {
        // Goes backwards, so whatever record a removal moves into place i has been checked already
        // and none is skipped.
        for (int i = queue.getSize() - 1; i >= 0; --i)
        {
            if (queue[i].m_markedForDeletion)
            {
                removeAt(queue, i);
            }
        }
        zvAlgorithm::sort(queue.begin(), queue.getSize(), HigherPriority());
        for (int i = 0; i < queue.getSize(); ++i)
        {
            // An output means an earlier step has processed the record; it stays in the queue for
            // its owner to find but is not searched again.
            if (queue[i].m_output == ZV_NULL)
            {
                zvaiWorld::SortedRequest entry = {&queue[i], type, queue[i].m_priority};
                list.pushBack(entry);
            }
        }
    }

    /// Keys a task wrote before the first -1, among the first maxKeys of the reserved storage
    /// (none for a request that got no command and so no storage).
    int countValidKeys(const zvArray<zvaiPackedKey>& keys, int maxKeys)
    {
        const zvaiPackedKey* data = keys.begin();
        // The array's size is still 0 here and only its capacity covers what the task wrote, so
        // the scan is bounded by capacity. With maxKeys 4 and storage holding 7, 9, -1 the result
        // is 2; with no -1 it stops at the bound, and a capacity of 0 reads nothing.
        maxKeys = zvMin2(maxKeys, keys.getCapacity());
        int n = 0;
        while (n < maxKeys && data[n] != ZVAI_INVALID_PACKED_KEY)
        {
            ++n;
        }
        return n;
    }

    /// Points a task wrote before the first terminator, within the reserved storage.
    int countValidPoints(const zvArray<zvaiPath::PathPoint>& points, int maxPoints)
    {
        const zvaiPath::PathPoint* data = points.begin();
        // Same bound as for the keys: a path that fills the storage has no terminator inside it,
        // and the scan must stop at the end.
        maxPoints = zvMin2(maxPoints, points.getCapacity());
        int n = 0;
        while (n < maxPoints && !data[n].isTerminator())
        {
            ++n;
        }
        return n;
    }

    /// Makes the array hold the first n points a task wrote into its reserved storage. Growing
    /// the size would construct the points over what the task wrote, so they are kept aside.
    void keepWrittenPoints(zvArray<zvaiPath::PathPoint>& points, int n)
    {
        // n must not exceed the capacity, which countValidPoints sees to, because the loop below
        // reads past the array's current size.
        zvArray<zvaiPath::PathPoint, zvContainerTempAllocator> written;
        written.reserve(n);
        for (int i = 0; i < n; ++i)
        {
            written.pushBack(points.begin()[i]);
        }
        points.setSize(n);
        for (int i = 0; i < n; ++i)
        {
            points[i] = written[i];
        }
    }

    bool equalParameters(const zvaiSearchParameters::BufferSizes& a, const zvaiSearchParameters::BufferSizes& b)
    {
        return a.m_maxOpenSetSizeBytes == b.m_maxOpenSetSizeBytes &&
               a.m_maxSearchStateSizeBytes == b.m_maxSearchStateSizeBytes;
    }

    // Decides whether two mesh requests may share a task, since a task has one set of search
    // parameters for all its commands. The floating-point values must match exactly, so a tiny
    // difference in m_heuristicWeight gives a separate task. m_up is not compared, as
    // findOrAddMeshTask replaces it with the world's. A new parameter that affects the search must
    // be added here, or requests would run with another request's value.
    bool equalParameters(const zvaiNavMeshPathSearchParameters& a, const zvaiNavMeshPathSearchParameters& b)
    {
        return a.m_costModifier == b.m_costModifier && a.m_edgeFilter == b.m_edgeFilter &&
               bool(a.m_validateInputs) == bool(b.m_validateInputs) && a.m_outputPathFlags == b.m_outputPathFlags &&
               a.m_lineOfSightFlags == b.m_lineOfSightFlags &&
               bool(a.m_useHierarchicalHeuristic) == bool(b.m_useHierarchicalHeuristic) &&
               bool(a.m_projectedRadiusCheck) == bool(b.m_projectedRadiusCheck) &&
               a.m_userEdgeTraversalTestType == b.m_userEdgeTraversalTestType &&
               bool(a.m_useGrandparentDistanceCalculation) == bool(b.m_useGrandparentDistanceCalculation) &&
               a.m_heuristicWeight == b.m_heuristicWeight && a.m_simpleRadiusThreshold == b.m_simpleRadiusThreshold &&
               a.m_maximumPathLength == b.m_maximumPathLength && a.m_searchSphereRadius == b.m_searchSphereRadius &&
               a.m_searchCapsuleRadius == b.m_searchCapsuleRadius &&
               equalParameters(a.m_bufferSizes, b.m_bufferSizes) &&
               equalParameters(a.m_hierarchyBufferSizes, b.m_hierarchyBufferSizes);
    }

    bool equalParameters(const zvaiNavVolumePathSearchParameters& a, const zvaiNavVolumePathSearchParameters& b)
    {
        return a.m_costModifier == b.m_costModifier && a.m_edgeFilter == b.m_edgeFilter &&
               a.m_lineOfSightFlags == b.m_lineOfSightFlags && a.m_heuristicWeight == b.m_heuristicWeight &&
               a.m_maximumPathLength == b.m_maximumPathLength && equalParameters(a.m_bufferSizes, b.m_bufferSizes);
    }

    // Tests for a 16-byte boundary by the low four bits: 0x1010 passes, 0x1018 leaves 8 and fails.
    bool aligned(const void* p)
    {
        return (std::uintptr_t(p) & 15) == 0;
    }

    /// What the nav-mesh and nav-volume commands share: the goals (the first inline, with two or
    /// more all of them by pointer), the limits and the agent, and the output buffers, reserved
    /// to the world's maxima so that the task writes into the output's own storage.
    template <typename Command, typename Input, typename Output>
    void fillCommand(Command& command, const Input& input, const zvArray<zvaiPackedKey>& goalKeys,
                     zvaiPackedKey& goalKey, const zvaiPackedKey*& multipleGoalKeys, zvArray<zvaiPackedKey>& keysOut,
                     zvaiPackedKey*& commandKeysOut, zvInt32& commandMaxKeys, Output& output, int maxKeys,
                     int maxPoints, const char* goalCountText, const char* goalKeysAlignmentText)
    {
        const zvArray<zvVector4f>& points = input.m_goalPoints;
        command.m_startPoint = input.m_startPoint;
        ZV_ASSERT(0x346B517A, points.getSize() < Command::MAX_GOALS, goalCountText);
        // Uses as many goals as have both a point and a key, so three points with two keys give
        // two goals and neither array is read past its end.
        const int g = zvMin2(points.getSize(), goalKeys.getSize());
        // Both pointers are cleared first, so that with one goal they stay null and the inline
        // goal is the one given.
        command.m_multipleGoalPoints = ZV_NULL;
        multipleGoalKeys = ZV_NULL;
        if (g >= 1)
        {
            command.m_goalPoint = points[0];
            goalKey = goalKeys[0];
        }
        if (g >= 2)
        {
            // These point into the input's own arrays and copy nothing, so the input must stay
            // alive and unchanged until the task has run.
            command.m_multipleGoalPoints = points.begin();
            multipleGoalKeys = goalKeys.begin();
            ZV_ASSERT(0xFF00FF00, aligned(command.m_multipleGoalPoints),
                      "(zvUlong(goalPoints) & ZV_NATIVE_ALIGN_CHECK) == 0");
            ZV_ASSERT(0xFF00FF00, aligned(multipleGoalKeys), goalKeysAlignmentText);
        }
        command.m_numGoals = g;
        command.m_maxNumberOfIterations = input.m_maxNumberOfIterations;
        command.m_agentInfo = input.m_agentInfo;

        // Reserving comes before the pointers are taken, because it may move the storage. The
        // sizes stay 0, and stepPathSearchesMT sets them once the tasks are done.
        keysOut.reserve(maxKeys);
        output.m_pathOut.reserve(maxPoints);
        commandKeysOut = keysOut.begin();
        // Passes on the capacity the array really has and not the one asked for, so the task's
        // limit matches the storage behind the pointer.
        commandMaxKeys = keysOut.getCapacity();
        command.m_pointsOut = output.m_pathOut.begin();
        command.m_maxPointsOut = output.m_pathOut.getCapacity();
        command.m_AStarOutput = &output.m_outputParameters;
    }
} // namespace

// Common path of requestPath and requestVolumePath. A null input fails before anything is changed.
// On success the queue holds its own reference on the input, which removeAt drops, and every older
// record of the owner is marked, so an owner has one live request of each type.
template <typename Record, typename Input>
zvResult zvaiWorld::queueRequest(zvArray<Record>& queue, zvArray<Record>& deferred, zvaiPathRequestInfoOwner* owner,
                                 Input* input, int priority, int ownerId)
{
    ZV_ASSERT(ownerId, owner != ZV_NULL, "owner");
    ZV_ASSERT(0x5699DDF1, !m_isPathRequestArrayLocked, LOCKED_TEXT);
    if (input == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    // During a step the queue must not move under the step's pointers into it.
    zvArray<Record>& into = m_isPathRequestArrayLocked ? deferred : queue;
    // Room first: a refused request leaves the owner's older one live and holds no reference on its input.
    if (into.reserve(into.getSize() + 1) != ZV_SUCCESS)
    {
        ZV_WARN(0x5A1D0A11, "Out of memory queueing a path request: it is not queued.");
        return ZV_FAILURE;
    }
    // The older request may sit in either array, so both are marked. This comes before the push,
    // or the new record would be marked along with the old ones.
    markOwner(queue, owner);
    markOwner(deferred, owner);
    Record record;
    input->addReference();
    record.m_input = input;
    record.m_priority = priority;
    record.m_owner = owner;
    // Needs no check, since the room was reserved above and marking changes no sizes.
    into.pushBackUnchecked(record);
    return ZV_SUCCESS;
}

// Moves the requests made during a step to the end of the real queue. It may reallocate that
// queue, so it must run when the step no longer uses its pointers into it. The references pass
// from one array to the other with no count changed.
template <typename Record> void zvaiWorld::appendDeferred(zvArray<Record>& queue, zvArray<Record>& deferred)
{
    if (deferred.isEmpty())
    {
        return;
    }
    // Refused room, the requests stay deferred, their references with them, and join a later step's queue.
    if (queue.reserve(queue.getSize() + deferred.getSize()) != ZV_SUCCESS)
    {
        ZV_WARN(0x5A1D0A12, "Out of memory moving the path requests made during a step into the queue: they wait "
                            "for a later step.");
        return;
    }
    for (int i = 0; i < deferred.getSize(); ++i)
    {
        queue.pushBackUnchecked(deferred[i]);
    }
    // The queue's copies hold the references now.
    for (int i = 0; i < deferred.getSize(); ++i)
    {
        deferred[i].m_input = ZV_NULL;
        deferred[i].m_output = ZV_NULL;
    }
    deferred.clear();
}

// From here to unlockRequests, queueRequest puts new records in the deferred arrays. It must come
// before sortRequests, which hands out the pointers that the lock protects.
void zvaiWorld::lockRequests()
{
    m_isPathRequestArrayLocked = true;
}

// Must be the step's last use of the queues: the appended records may make them grow and move,
// after which the entries of the sorted list are stale. Every way out of a step after lockRequests
// has to pass through here, or new requests would go on being deferred.
void zvaiWorld::unlockRequests()
{
    appendDeferred(m_navMeshPathRequests, m_deferredNavMeshPathRequests);
    appendDeferred(m_navVolumePathRequests, m_deferredNavVolumePathRequests);
    m_isPathRequestArrayLocked = false;
}

zvResult zvaiWorld::requestPath(zvaiPathRequestInfoOwner* owner, zvaiPathfindingUtil::FindPathInput* input,
                                int priority)
{
    // The last argument is the id of the owner assertion in queueRequest, so that a failure tells
    // mesh requests from volume requests.
    return queueRequest(m_navMeshPathRequests, m_deferredNavMeshPathRequests, owner, input, priority, 0x60F9B930);
}

zvResult zvaiWorld::requestVolumePath(zvaiPathRequestInfoOwner* owner,
                                      zvaiVolumePathfindingUtil::FindPathInput* input, int priority)
{
    return queueRequest(m_navVolumePathRequests, m_deferredNavVolumePathRequests, owner, input, priority, 0x60F9B931);
}

// Marks the record and leaves it, with its references, in place until the next sortRequests. The
// returned pointer can still be read until then, provided the array does not move; it is null if
// the owner has no live request. The deferred array is searched second, so a request made during a
// step can be found before it joins the queue.
zvaiNavMeshPathRequestInfo* zvaiWorld::cancelRequestedPath(const zvaiPathRequestInfoOwner* owner)
{
    ZV_ASSERT(0x60F9B932, owner != ZV_NULL, "owner");
    ZV_ASSERT(0x5699DDF1, !m_isPathRequestArrayLocked, LOCKED_TEXT);
    zvaiNavMeshPathRequestInfo* record = findLive(m_navMeshPathRequests, owner);
    if (record == ZV_NULL)
    {
        record = findLive(m_deferredNavMeshPathRequests, owner);
    }
    if (record)
    {
        record->m_markedForDeletion = true;
    }
    return record;
}

zvaiNavVolumePathRequestInfo* zvaiWorld::cancelRequestedVolumePath(const zvaiPathRequestInfoOwner* owner)
{
    ZV_ASSERT(0x60F9B933, owner != ZV_NULL, "owner");
    ZV_ASSERT(0x5699DDF1, !m_isPathRequestArrayLocked, LOCKED_TEXT);
    zvaiNavVolumePathRequestInfo* record = findLive(m_navVolumePathRequests, owner);
    if (record == ZV_NULL)
    {
        record = findLive(m_deferredNavVolumePathRequests, owner);
    }
    if (record)
    {
        record->m_markedForDeletion = true;
    }
    return record;
}

// Finds waiting and processed requests alike, so it is also the way to get at a result after a
// step. It has no lock assertion, unlike the request and cancel calls. The cost grows with the
// length of the two arrays, and the pointer should not be kept across a later request or step.
zvaiNavMeshPathRequestInfo* zvaiWorld::findPathRequest(const zvaiPathRequestInfoOwner* owner)
{
    ZV_ASSERT(0x60F9B934, owner != ZV_NULL, "owner");
    ZV_TIMER_BEGIN("TtlinearSearch");
    zvaiNavMeshPathRequestInfo* record = findLive(m_navMeshPathRequests, owner);
    if (record == ZV_NULL)
    {
        record = findLive(m_deferredNavMeshPathRequests, owner);
    }
    ZV_TIMER_END();
    return record;
}

const zvaiNavMeshPathRequestInfo* zvaiWorld::findPathRequest(const zvaiPathRequestInfoOwner* owner) const
{
    // The cast only shares the lookup with the non-const version, which changes no record.
    return const_cast<zvaiWorld*>(this)->findPathRequest(owner);
}

zvaiNavVolumePathRequestInfo* zvaiWorld::findVolumePathRequest(const zvaiPathRequestInfoOwner* owner)
{
    ZV_ASSERT(0x60F9B935, owner != ZV_NULL, "owner");
    ZV_TIMER_BEGIN("TtlinearSearch");
    zvaiNavVolumePathRequestInfo* record = findLive(m_navVolumePathRequests, owner);
    if (record == ZV_NULL)
    {
        record = findLive(m_deferredNavVolumePathRequests, owner);
    }
    ZV_TIMER_END();
    return record;
}

const zvaiNavVolumePathRequestInfo* zvaiWorld::findVolumePathRequest(const zvaiPathRequestInfoOwner* owner) const
{
    return const_cast<zvaiWorld*>(this)->findVolumePathRequest(owner);
}

// The index must be within the queue. Removal shifts records about, so indices and record pointers
// obtained earlier must be looked up again, and during a step it would upset the sorted list.
void zvaiWorld::removeNavMeshPathRequestAt(int index)
{
    removeAt(m_navMeshPathRequests, index);
}

void zvaiWorld::removeNavVolumePathRequestAt(int index)
{
    removeAt(m_navVolumePathRequests, index);
}

// Merges both types into one list by priority and cuts it to what this step may handle. Requests
// that are cut keep their place in the queue without an output and so compete again in the next
// step.
void zvaiWorld::sortRequests(zvArray<SortedRequest, zvContainerTempAllocator>& list)
{
    collectPendingRequests(m_navMeshPathRequests, list, PATH_TYPE_NAVMESH);
    collectPendingRequests(m_navVolumePathRequests, list, PATH_TYPE_NAVVOLUME);
    zvAlgorithm::sort(list.begin(), list.getSize(), HigherPriority());
    // The first m_maxRequestsPerStep entries are kept, and beyond them those that reach the
    // threshold. With a maximum of 2, a threshold of 10 and priorities 15, 12, 11, 4, keep goes
    // from 2 to 3 and the last one waits. A negative maximum counts as 0, which leaves just the
    // requests at or over the threshold.
    int keep = zvMax2(0, m_maxRequestsPerStep);
    while (keep < list.getSize() && list[keep].m_priority >= m_priorityThreshold)
    {
        ++keep;
    }
    // The maximum may be larger than the list, and the test keeps setSize from growing it with
    // empty entries.
    if (keep < list.getSize())
    {
        list.setSize(keep);
    }
}

// Ages the requests so that those left out of a step move up: with a threshold of 10, a priority
// of 7 reaches it after three steps. The deferred arrays are not touched, so a request made during
// a step joins the queue with the priority it was given.
void zvaiWorld::incrementRequestPriorities()
{
    for (int i = 0; i < m_navMeshPathRequests.getSize(); ++i)
    {
        m_navMeshPathRequests[i].m_priority++;
    }
    for (int i = 0; i < m_navVolumePathRequests.getSize(); ++i)
    {
        m_navVolumePathRequests[i].m_priority++;
    }
}

// Gives a request that was not searched a definite result. The 0 iterations also matter to
// stepPathSearches, which subtracts this number from its budget.
void zvaiWorld::markOutputInvalid(zvaiAstarOutputParameters& output)
{
    output.m_numIterations = 0;
    output.m_goalIndex = -1;
    output.m_status = zvaiAstarOutputParameters::SEARCH_INVALID;
}

// Both steps call this while the queues are locked, so a listener that makes a new request adds to
// a deferred array and the record it was handed does not move.
void zvaiWorld::fireNavMeshPathRequestProcessed(zvaiNavMeshPathRequestInfo& request)
{
    ZV_TIMER_BEGIN("Ttcallbacks");
    forEachListener([&](Listener* listener) { listener->navMeshPathRequestProcessedCallback(request); });
    ZV_TIMER_END();
}

void zvaiWorld::fireNavVolumePathRequestProcessed(zvaiNavVolumePathRequestInfo& request)
{
    ZV_TIMER_BEGIN("Ttcallbacks");
    forEachListener([&](Listener* listener) { listener->navVolumePathRequestProcessedCallback(request); });
    ZV_TIMER_END();
}

namespace
{
    /// A fresh output attached to the record (replacing one a faulty caller left there).
    template <typename Output, typename Record> Output& attachOutput(Record& record)
    {
        if (record.m_output)
        {
            record.m_output->removeReference();
        }
        // The record takes the new output over without adding a reference, and removeAt drops it
        // later. From now on the record counts as processed.
        record.m_output = new Output();
        return *record.m_output;
    }

    // Lowers the input's own limit and does not raise it: with a budget of 500, a limit of 2000
    // becomes 500 and one of 300 stays. A negative maxPerStep means the step has no limit and
    // leaves the input as it is.
    template <typename Input> void clampIterations(Input& input, int maxPerStep, int budget)
    {
        if (maxPerStep >= 0 && input.m_maxNumberOfIterations >= budget)
        {
            input.m_maxNumberOfIterations = budget;
        }
    }
} // namespace

// Runs on the calling thread in priority order, so the iteration budget goes to the most urgent
// requests first and the later ones get what is left.
void zvaiWorld::stepPathSearches()
{
    lockRequests();
    zvArray<SortedRequest, zvContainerTempAllocator> list;
    sortRequests(list);

    int budget = m_maxEstimatedIterationsPerStep < 0 ? 0x7FFFFFFF : m_maxEstimatedIterationsPerStep;
    // One pair of storages serves the whole step, which works because the searches run one at a
    // time.
    zvaiSearchMemoryStorage storage;
    zvaiSearchMemoryStorage hierarchyStorage;

    for (int i = 0; i < list.getSize(); ++i)
    {
        const SortedRequest& entry = list[i];
        if (entry.m_type == PATH_TYPE_NAVMESH)
        {
            zvaiNavMeshPathRequestInfo& record = *static_cast<zvaiNavMeshPathRequestInfo*>(entry.m_request);
            ZV_ASSERT(0x7E429973, !record.m_output, "!pathRequest.m_output");
            zvaiPathfindingUtil::FindPathOutput& output = attachOutput<zvaiPathfindingUtil::FindPathOutput>(record);
            if (record.m_owner && record.m_owner->prepareNavMeshPathRequest(record))
            {
                // Works on a copy, because the record's input is shared by reference: the lowered
                // iteration limit and the buffers of this step must not show up in the caller's
                // object.
                zvaiPathfindingUtil::FindPathInput input(*record.m_input);
                clampIterations(input, m_maxEstimatedIterationsPerStep, budget);
                input.clearSearchBuffers();
                if (input.setupSearchBuffers(storage, hierarchyStorage).isSuccess())
                {
                    zvaiPathfindingUtil::findPath(*m_streamingCollection, input, output);
                }
                else
                {
                    markOutputInvalid(output.m_outputParameters);
                }
                fireNavMeshPathRequestProcessed(record);
                budget -= output.m_outputParameters.m_numIterations;
            }
            else
            {
                // A request that its owner turns down, or that has no owner, ends here: it gets an
                // invalid output, costs no budget and is not reported to the listeners.
                markOutputInvalid(output.m_outputParameters);
            }
        }
        else if (entry.m_type == PATH_TYPE_NAVVOLUME)
        {
            zvaiNavVolumePathRequestInfo& record = *static_cast<zvaiNavVolumePathRequestInfo*>(entry.m_request);
            ZV_ASSERT(0x7E429974, !record.m_output, "!pathRequest.m_output");
            zvaiVolumePathfindingUtil::FindPathOutput& output =
                attachOutput<zvaiVolumePathfindingUtil::FindPathOutput>(record);
            if (record.m_owner)
            {
                // The result is not used, so unlike a mesh request a volume request is searched
                // whatever its owner answers.
                record.m_owner->prepareVolumePathRequest(record);
            }
            zvaiVolumePathfindingUtil::FindPathInput input(*record.m_input);
            clampIterations(input, m_maxEstimatedIterationsPerStep, budget);
            if (zvaiSearchParameters::allocateSearchBuffers(input.m_searchParameters.m_bufferSizes, storage,
                                                            input.m_searchBuffers, false)
                    .isSuccess())
            {
                zvaiVolumePathfindingUtil::findPath(*m_streamingCollection, input, output);
            }
            else
            {
                markOutputInvalid(output.m_outputParameters);
            }
            fireNavVolumePathRequestProcessed(record);
            budget -= output.m_outputParameters.m_numIterations;
        }
        else
        {
            ZV_ASSERT(0x37ACCCBF, false, "Undefined path type");
        }
    }

    // Comes before unlockRequests, so that requests deferred during this step are not aged by it.
    incrementRequestPriorities();
    unlockRequests();
}

// Multi-threaded step.

zvaiWorld::PathSearchTasks::~PathSearchTasks()
{
    m_meshTasks.clearAndDeallocate();
    m_meshCommands.clearAndDeallocate();
    m_volumeTasks.clearAndDeallocate();
    m_volumeCommands.clearAndDeallocate();
}

// Returns the index of the group for these parameters, which is the same in m_meshTasks and
// m_meshCommands; the two arrays must therefore grow together. The task stored here is a template
// without commands, which splitIntoTasks copies and fills in.
int zvaiWorld::PathSearchTasks::findOrAddMeshTask(const zvaiPathfindingUtil::FindPathInput& input)
{
    for (int i = 0; i < m_meshTasks.getSize(); ++i)
    {
        if (equalParameters(m_meshTasks[i].m_searchParameters, input.m_searchParameters))
        {
            return i;
        }
    }
    zvaiNavMeshAStarTask task(*m_world.m_streamingCollection);
    task.m_searchParameters = input.m_searchParameters;
    task.m_searchParameters.m_up = m_world.m_up;
    // Total for a task when the step has no iteration limit; splitIntoTasks replaces it when there
    // is one.
    task.m_maxNumIterationsTotal = 100000;
    m_meshTasks.pushBack(task);
    m_meshCommands.pushBack(MeshCommands());
    ZV_ASSERT(0x2861CF7D, m_meshTasks.getSize() == m_meshCommands.getSize(),
              "m_meshTasks.getSize() == m_meshCommands.getSize()");
    return m_meshTasks.getSize() - 1;
}

// Pairs m_volumeTasks with m_volumeCommands by index, in the same way as for the mesh.
int zvaiWorld::PathSearchTasks::findOrAddVolumeTask(const zvaiVolumePathfindingUtil::FindPathInput& input)
{
    for (int i = 0; i < m_volumeTasks.getSize(); ++i)
    {
        if (equalParameters(m_volumeTasks[i].m_searchParameters, input.m_searchParameters))
        {
            return i;
        }
    }
    zvaiNavVolumeAStarTask task(*m_world.m_streamingCollection);
    // Volume tasks keep the request's own up.
    task.m_searchParameters = input.m_searchParameters;
    task.m_maxNumIterationsTotal = 100000;
    m_volumeTasks.pushBack(task);
    m_volumeCommands.pushBack(VolumeCommands());
    ZV_ASSERT(0x2861CF7D, m_volumeTasks.getSize() == m_volumeCommands.getSize(),
              "m_volumeTasks.getSize() == m_volumeCommands.getSize()");
    return m_volumeTasks.getSize() - 1;
}

// The command refers to the goal arrays of the input and the storage of the output, so both must
// outlive the run of the tasks. The returned pointer holds until another command is added, which
// may move the array.
zvaiNavMeshAStarCommand* zvaiWorld::PathSearchTasks::addMeshCommand(const zvaiPathfindingUtil::FindPathInput& input,
                                                                    zvaiPathfindingUtil::FindPathOutput& output)
{
    // The group is looked up before the element is fetched, so a new group that makes
    // m_meshCommands grow does not leave this reference dangling.
    MeshCommands& commands = m_meshCommands[findOrAddMeshTask(input)];
    commands.pushBack(zvaiNavMeshAStarCommand());
    zvaiNavMeshAStarCommand& command = commands.back();
    command.m_startFaceKey = input.m_startFaceKey;
    fillCommand(command, input, input.m_goalFaceKeys, command.m_goalFaceKey, command.m_multipleGoalFaceKeys,
                output.m_visitedEdges, command.m_edgesOut, command.m_maxEdgesOut, output,
                m_world.m_maxPathSearchEdgesOut, m_world.m_maxPathSearchPointsOut,
                "numGoals < zvaiNavMeshAStarCommand::MAX_GOALS",
                "(zvUlong(goalFaceKeys) & ZV_NATIVE_ALIGN_CHECK) == 0");
    return &command;
}

// Visited cells take the place of visited edges here and share their limit,
// m_maxPathSearchEdgesOut.
zvaiNavVolumeAStarCommand*
zvaiWorld::PathSearchTasks::addVolumeCommand(const zvaiVolumePathfindingUtil::FindPathInput& input,
                                             zvaiVolumePathfindingUtil::FindPathOutput& output)
{
    VolumeCommands& commands = m_volumeCommands[findOrAddVolumeTask(input)];
    commands.pushBack(zvaiNavVolumeAStarCommand());
    zvaiNavVolumeAStarCommand& command = commands.back();
    command.m_startCellKey = input.m_startCellKey;
    fillCommand(command, input, input.m_goalCellKeys, command.m_goalCellKey, command.m_multipleGoalCellKeys,
                output.m_visitedCells, command.m_cellsOut, command.m_maxCellsOut, output,
                m_world.m_maxPathSearchEdgesOut, m_world.m_maxPathSearchPointsOut,
                "numGoals < zvaiNavVolumeAStarCommand::MAX_GOALS",
                "(zvUlong(goalCellKeys) & ZV_NATIVE_ALIGN_CHECK) == 0");
    return &command;
}

// Turns the step's budget into a limit per request, or -1 for no limit. Requests are spread over
// one lane more than there are threads, and a lane's requests share the budget. For a budget of
// 1000, 10 requests and 3 threads there are 4 lanes, at most 3 requests in each, and 1000 / 3
// rounded up gives 334.
int zvaiWorld::PathSearchTasks::iterationsPerRequest(int budget, int numRequests, int numThreads)
{
    if (budget < 0 || numRequests <= 0)
    {
        return -1;
    }
    const int lanes = zvMax2(numThreads, 0) + 1;
    const int perThread = (numRequests + lanes - 1) / lanes;
    // Both divisions round up, and the sum is done in 64 bits because a budget near the int
    // maximum would overflow.
    return int((zvInt64(budget) + perThread - 1) / perThread);
}

namespace
{
    // Cuts one group's commands into tasks of at most perTask, which must be 1 or more, and keeps
    // their sizes within one of each other. Ten commands at 4 per task give three tasks of 4, 3
    // and 3, not 4, 4 and 2.
    template <typename Task, typename Commands, typename Tasks>
    void splitIntoTasks(Task& templateTask, Commands& commands, int perTask, int iterationsPerRequest, Tasks& tasksOut)
    {
        if (iterationsPerRequest >= 0)
        {
            // Must come before the loop, which gives each task a range of positions in this array.
            zvaiWorld::PathSearchTasks::interleaveCommands(perTask, commands);
        }
        const int c = commands.getSize();
        // Rounds up by the remainder and not by adding perTask - 1, so a very large perTask cannot
        // overflow.
        const int g = c / perTask + (c % perTask != 0 ? 1 : 0);
        int next = 0;
        for (int k = 0; k < g; ++k)
        {
            const int remaining = c - next;
            // Shares what remains evenly among the tasks still to be made, rounded up: 10 over 3
            // is 4, then 6 over 2 is 3, then 3.
            const int count = (remaining + (g - k) - 1) / (g - k);
            // The tasks share the group's command array by pointer, so no command may be added
            // until they have run.
            templateTask.m_commands = commands.begin() + next;
            templateTask.m_numCommands = count;
            if (iterationsPerRequest >= 0)
            {
                // The task's total is the limit per request times its commands, so 4 commands at
                // 334 get 1336. The product is formed in 64 bits and capped at the int maximum.
                templateTask.m_maxNumIterationsTotal =
                    int(zvMin2(zvInt64(count) * iterationsPerRequest, zvInt64(0x7FFFFFFF)));
            }
            tasksOut.pushBack(templateTask);
            next += count;
        }
    }
} // namespace

// Appends finished tasks to the two arrays and leaves the commands where they are, so this object
// must outlive the tasks. Call it once all commands have been added.
void zvaiWorld::PathSearchTasks::buildTasks(int perTask, int iterationsPerRequest, MeshTasks& meshTasksOut,
                                            VolumeTasks& volumeTasksOut)
{
    for (int i = 0; i < m_meshTasks.getSize(); ++i)
    {
        splitIntoTasks(m_meshTasks[i], m_meshCommands[i], perTask, iterationsPerRequest, meshTasksOut);
    }
    for (int i = 0; i < m_volumeTasks.getSize(); ++i)
    {
        splitIntoTasks(m_volumeTasks[i], m_volumeCommands[i], perTask, iterationsPerRequest, volumeTasksOut);
    }
}

namespace
{
    // The graph is given the addresses of the array elements, so the arrays must be complete
    // before this call. The caller frees them and reads the outputs straight afterwards, which
    // relies on the tasks being finished when runTaskGraph returns.
    void runPathSearchTasks(zvaiWorld::PathSearchTasks::MeshTasks& meshTasks,
                            zvaiWorld::PathSearchTasks::VolumeTasks& volumeTasks, zvTaskQueue* taskQueue,
                            zvThreadPool* threadPool)
    {
        // Happens when each request of the step was turned down or failed validation, so that no
        // command was made.
        if (meshTasks.isEmpty() && volumeTasks.isEmpty())
        {
            return;
        }
        zvTaskGraph graph;
        auto add = [&graph](zvTask* task)
        {
            ZV_ASSERT(0x6C1D5E51, aligned(task), "(zvUlong(task) & ZV_NATIVE_ALIGN_CHECK) == 0");
            graph.addReferencedTask(task);
        };
        for (int i = 0; i < meshTasks.getSize(); ++i)
        {
            add(&meshTasks[i]);
        }
        for (int i = 0; i < volumeTasks.getSize(); ++i)
        {
            add(&volumeTasks[i]);
        }
        zvaiGraphUtils::runTaskGraph(graph, taskQueue, threadPool);
    }
} // namespace

// Works in three phases: owners are asked and commands built on the calling thread, the tasks run,
// and then the calling thread trims the outputs and informs the listeners in priority order.
// Owners and listeners are thus not called from inside the search tasks.
void zvaiWorld::stepPathSearchesMT(zvTaskQueue* taskQueue, zvThreadPool* threadPool)
{
    if (m_navMeshPathRequests.isEmpty() && m_navVolumePathRequests.isEmpty())
    {
        return;
    }
    ZV_TIMER_BEGIN_LIST("LtstepPathSearchesMT", "StsortRequests");
    lockRequests();
    zvArray<SortedRequest, zvContainerTempAllocator> list;
    sortRequests(list);
    if (list.isEmpty())
    {
        unlockRequests();
        ZV_TIMER_END_LIST();
        return;
    }

    ZV_TIMER_SPLIT_LIST("StsetupTasks");
    int perTask = m_numPathRequestsPerTask;
    ZV_ASSERT(0x2861CF7E, perTask >= 1, "m_numPathRequestsPerTask > 0");
    // A stored limit of 0 would divide by zero when splitting the commands.
    if (perTask < 1)
    {
        perTask = 1;
    }
    {
        // The inner block ends the life of the tasks and commands before unlockRequests runs.
        PathSearchTasks tasks(*this);
        for (int i = 0; i < list.getSize(); ++i)
        {
            const SortedRequest& entry = list[i];
            if (entry.m_type == PATH_TYPE_NAVMESH)
            {
                zvaiNavMeshPathRequestInfo& record = *static_cast<zvaiNavMeshPathRequestInfo*>(entry.m_request);
                ZV_ASSERT(0x5BB9EAD2, !record.isProcessed(), "!pathRequest.isProcessed()");
                // The owner is asked first because it gets the record as modifiable; the input is
                // read after that, so any change the owner makes is used.
                const bool wanted = record.m_owner && record.m_owner->prepareNavMeshPathRequest(record);
                zvaiPathfindingUtil::FindPathOutput& output = attachOutput<zvaiPathfindingUtil::FindPathOutput>(record);
                const zvaiPathfindingUtil::FindPathInput& input = *record.m_input;
                zvUint32 validGoals = 0;
                if (wanted &&
                    zvaiNavMeshSearchValidationUtils::validateFindPathInput(*m_streamingCollection, input, validGoals))
                {
                    // Passes the record's input itself and not a copy as in stepPathSearches,
                    // because the command keeps pointers to its goal arrays beyond this pass of
                    // the loop.
                    tasks.addMeshCommand(input, output);
                }
                else
                {
                    // No storage gets reserved for this output, so the result loop below counts 0
                    // keys and points for it.
                    markOutputInvalid(output.m_outputParameters);
                }
            }
            else if (entry.m_type == PATH_TYPE_NAVVOLUME)
            {
                zvaiNavVolumePathRequestInfo& record = *static_cast<zvaiNavVolumePathRequestInfo*>(entry.m_request);
                ZV_ASSERT(0x5BB9EAD2, !record.isProcessed(), "!pathRequest.isProcessed()");
                if (record.m_owner)
                {
                    record.m_owner->prepareVolumePathRequest(record);
                }
                zvaiVolumePathfindingUtil::FindPathOutput& output =
                    attachOutput<zvaiVolumePathfindingUtil::FindPathOutput>(record);
                tasks.addVolumeCommand(*record.m_input, output);
            }
            else
            {
                ZV_ASSERT(0x1FDA1F65, false, "Undefined path type");
            }
        }

        // The pool is asked for its thread count just when there is a limit to share out. The
        // number of requests is that of the whole list, including those that got no command.
        const int iterations = PathSearchTasks::iterationsPerRequest(
            m_maxEstimatedIterationsPerStep, list.getSize(),
            m_maxEstimatedIterationsPerStep >= 0 && threadPool ? threadPool->getNumThreads() : 0);

        ZV_TIMER_SPLIT_LIST("StprocessTasks");
        {
            PathSearchTasks::MeshTasks meshTasks;
            PathSearchTasks::VolumeTasks volumeTasks;
            tasks.buildTasks(perTask, iterations, meshTasks, volumeTasks);
            runPathSearchTasks(meshTasks, volumeTasks, taskQueue, threadPool);
            meshTasks.clearAndDeallocate();
            volumeTasks.clearAndDeallocate();
        }

        ZV_TIMER_SPLIT_LIST("StprocessResults");
        for (int i = 0; i < list.getSize(); ++i)
        {
            const SortedRequest& entry = list[i];
            if (entry.m_type == PATH_TYPE_NAVVOLUME)
            {
                zvaiNavVolumePathRequestInfo& record = *static_cast<zvaiNavVolumePathRequestInfo*>(entry.m_request);
                zvaiVolumePathfindingUtil::FindPathOutput& output = *record.m_output;
                // The task wrote into reserved storage while the size stayed 0; this makes the
                // size match what was written. Keys are sized in place, relying on setSize to
                // leave their values alone, whereas points need keepWrittenPoints.
                output.m_visitedCells.setSize(countValidKeys(output.m_visitedCells, m_maxPathSearchEdgesOut));
                keepWrittenPoints(output.m_pathOut, countValidPoints(output.m_pathOut, m_maxPathSearchPointsOut));
                fireNavVolumePathRequestProcessed(record);
            }
            else if (entry.m_type == PATH_TYPE_NAVMESH)
            {
                zvaiNavMeshPathRequestInfo& record = *static_cast<zvaiNavMeshPathRequestInfo*>(entry.m_request);
                zvaiPathfindingUtil::FindPathOutput& output = *record.m_output;
                const bool smoothed = (record.m_input->m_searchParameters.m_outputPathFlags &
                                       zvaiNavMeshPathSearchParameters::OUTPUT_PATH_SMOOTHED) != 0;
                output.m_visitedEdges.setSize(countValidKeys(output.m_visitedEdges, m_maxPathSearchEdgesOut));
                // Without OUTPUT_PATH_SMOOTHED the count is 0, so the point storage is not scanned
                // for a terminator and the path comes out empty.
                keepWrittenPoints(output.m_pathOut,
                                  smoothed ? countValidPoints(output.m_pathOut, m_maxPathSearchPointsOut) : 0);
                // Reached for each mesh request of the list, also those marked invalid above, so a
                // listener should look at the output's status before it uses the path.
                fireNavMeshPathRequestProcessed(record);
            }
            else
            {
                ZV_ASSERT(0x1FDA1F65, false, "Undefined path type");
            }
        }
    }

    incrementRequestPriorities();
    unlockRequests();
    ZV_TIMER_END_LIST();
}
