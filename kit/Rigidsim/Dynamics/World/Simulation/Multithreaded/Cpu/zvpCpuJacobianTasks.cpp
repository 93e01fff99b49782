#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuJacobianTasks.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Physics/ConstraintSolver/Solve/zvpSolver.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainInstance.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpIslandPrefetch.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

namespace
{
    constexpr int TERMINATOR_BYTES = 16;
    /// Set-up callbacks are asked for by request bits 0, 1 and 3.
    constexpr zvUint8 SETUP_CALLBACK_BITS = 0x0B;
    constexpr zvUint8 FIRST_LATE_PRIORITY = zvpConstraintInstance::PRIORITY_TOI_HIGHER;
    constexpr int RECORDS_AHEAD = 8;
    /// A colour pass of at least this many entries sorts them into their batches on the step's free threads,
    /// a piece of listings each.
    constexpr int PARALLEL_SORT_MIN_ENTRIES = 8192;
    constexpr int SORT_PIECE_LISTINGS = 8;
    constexpr int NUM_COLOUR_BITS = 64;
    using CallbackPair = zvpBuildJacobianTaskCollection::CallbackPair;

    /// The listings' normal entries sorted by colour, a piece of listings at a time: each listing knows where
    /// its entries of every colour go (and where its leftovers, colour NUM_COLOUR_BITS, go), so the pieces
    /// write apart and the order is that of one walk over the listings.
    struct ColourSort
    {
        const zvpJacobianTaskListing* m_listings;
        int m_numListings;
        /// The first entry of every listing in the colour pass's order.
        const int* m_firstOfListing;
        const zvUint8* m_colours;
        /// Per listing, NUM_COLOUR_BITS + 1 places, moved on as the entries are written.
        int* m_places;
        zvpJacobianTaskEntry* m_batches;
        zvpJacobianTaskEntry* m_leftovers;
    };

    void sortListingsByColour(const ColourSort& sort, int firstListing, int endListing)
    {
        for (int p = firstListing; p < endListing; p++)
        {
            const zvpJacobianTaskEntry* entries = sort.m_listings[p].m_entries;
            const zvUint8* colours = sort.m_colours + sort.m_firstOfListing[p];
            int* places = sort.m_places + p * (NUM_COLOUR_BITS + 1);
            for (int j = 0; j < sort.m_listings[p].m_numNormal; j++)
            {
                const int colour = colours[j];
                (colour < NUM_COLOUR_BITS ? sort.m_batches : sort.m_leftovers)[places[colour]++] = entries[j];
            }
        }
    }

    void sortPiece(void* context, int piece)
    {
        const ColourSort& sort = *static_cast<const ColourSort*>(context);
        const int first = piece * SORT_PIECE_LISTINGS;
        sortListingsByColour(sort, first, zvMath::min2(first + SORT_PIECE_LISTINGS, sort.m_numListings));
    }

    constexpr int NUM_COLOUR_COUNTS = NUM_COLOUR_BITS + 1;

    /// A body's slot in the colour pass's bits: bodies outside the island share the last one.
    ZV_FORCE_INLINE zvUint32 colourSlot(zvUint16 index, zvUint32 outside)
    {
        return index == ZV_INVALID_OBJECT_INDEX ? outside : zvUint32(index);
    }

    /// The batches of the walks below, in one pass over the entries in order: an entry's batch is the first
    /// one none of the entries before it on its bodies is in, which is the batch whose walk first finds its
    /// bodies free. Each body keeps the batches it is in as bits; an entry on bodies in all of them gets
    /// NUM_COLOUR_BITS and waits for the walks. counts[colour] counts the entries of each colour.
    void colourEntries(const zvpJacobianTaskEntry* entries, int num, zvUint64* used, zvUint32 outside, zvUint8* colours,
                       int* counts)
    {
        for (int i = 0; i < num; i++)
        {
            const zvUint32 a = colourSlot(entries[i].m_bodyIndexA, outside);
            const zvUint32 b = colourSlot(entries[i].m_bodyIndexB, outside);
            const zvUint64 free = ~(used[a] | used[b]);
            const zvUint64 bit = free & (~free + 1);
            const int colour = std::countr_zero(free);
            used[a] |= bit;
            used[b] |= bit;
            used[outside] = 0;
            colours[i] = zvUint8(colour);
            counts[colour]++;
        }
    }

    /// The pass's block: the record, then the bits, the counts and the colours.
    constexpr int COLOUR_PASS_HEAD_BYTES = (int(sizeof(zvpJacobianColourPass)) + 15) & ~15;

    int colourPassBytes(int numEntities, int numListings, int numEntries)
    {
        return COLOUR_PASS_HEAD_BYTES + (numEntities + 1) * int(sizeof(zvUint64)) +
               numListings * NUM_COLOUR_COUNTS * int(sizeof(zvInt32)) + numEntries;
    }

    /// Set by the listing's piece once its entries are written; the colour pass reads them only then.
    bool isListed(const zvpJacobianTaskListing& listing)
    {
        return std::atomic_ref<zvUint8>(const_cast<zvUint8&>(listing.m_listed)).load() != 0;
    }

    /// Colours the pass's next listing, which must be listed; abandons the pass instead when the listing
    /// holds chains (no colour pass then) or more entries than the pass has room for.
    void colourListing(zvpJacobianColourPass& pass, const zvpJacobianTaskListing& listing)
    {
        if (listing.m_numChains > 0 || listing.m_numNormal > pass.m_capacity - pass.m_numColouredEntries)
        {
            pass.m_abandoned = 1;
            return;
        }
        colourEntries(listing.m_entries, listing.m_numNormal, pass.m_used, zvUint32(pass.m_numEntities),
                      pass.m_colours + pass.m_numColouredEntries,
                      pass.m_counts + pass.m_numColoured * NUM_COLOUR_COUNTS);
        pass.m_numColouredEntries += listing.m_numNormal;
        pass.m_numColoured++;
    }

    /// The header's colour pass with every listing coloured (they are all listed when the task creation
    /// runs), or null when there is none or it is of no use.
    zvpJacobianColourPass* finishColourPass(const zvpBuildJacobianTaskHeader& header, int numEntities)
    {
        zvpJacobianColourPass* pass = header.m_colourPass;
        if (pass == ZV_NULL || pass->m_numEntities != numEntities || pass->m_numListings != header.m_numListings)
            return ZV_NULL;
        while (pass->m_abandoned == 0 && pass->m_numColoured < header.m_numListings)
            colourListing(*pass, header.m_listings[pass->m_numColoured]);
        return pass->m_abandoned == 0 ? pass : ZV_NULL;
    }

    bool wantsSetupCallback(const zvConstraintInternal& c)
    {
        return (c.m_callbackRequest & SETUP_CALLBACK_BITS) != 0;
    }

    bool isAligned16(const void* p)
    {
        return (reinterpret_cast<std::uintptr_t>(p) & 0xF) == 0;
    }

    char* alignUp16(char* p)
    {
        return p + ((16 - (reinterpret_cast<std::uintptr_t>(p) & 0xF)) & 0xF);
    }

    template <typename T> T* heapNew()
    {
        void* p = zvMemoryRouter::getInstance().heap().allocateBlock(int(sizeof(T)));
        return p != ZV_NULL ? new (p) T() : ZV_NULL;
    }

    /// A build task left unset: its 144 atom records are 7 KB, and only the first m_numAtomInfos are written
    /// and read. It comes from the collection's shared block while that has room.
    zvpBuildJacobianTask* newBuildTask(zvpJacobianTaskBuildState& s)
    {
        zvpBuildJacobianTaskCollection& tasks = *s.m_tasks;
        void* p = s.m_numBlockTasksTaken < tasks.m_taskBlockCapacity
                      ? tasks.m_taskBlock + s.m_numBlockTasksTaken++
                      : zvMemoryRouter::getInstance().heap().allocateBlock(int(sizeof(zvpBuildJacobianTask)));
        if (p == ZV_NULL)
            return ZV_NULL;
        zvpBuildJacobianTask* task = new (p) zvpBuildJacobianTask;
        task->m_next = ZV_NULL;
        task->m_solveTask = ZV_NULL;
        task->m_claimed = 0;
        task->m_hasBodyPlace = 0;
        task->m_bodyPlace = 0;
        return task;
    }

    /// Gives the collection one block for numTasks tasks, unless it has one or the solver refuses it (the
    /// tasks then take a block each). The solver keeps a block that large for the next step, where a heap
    /// block of 7 KB for every task costs a search each.
    void takeTaskBlock(zvpBuildJacobianTaskCollection& tasks, int numTasks)
    {
        if (tasks.m_taskBlock != ZV_NULL || numTasks < 2)
            return;
        tasks.m_taskBlock = static_cast<zvpBuildJacobianTask*>(
            zvMemoryRouter::getInstance().solver().allocateBlock(numTasks * int(sizeof(zvpBuildJacobianTask))));
        tasks.m_taskBlockCapacity = tasks.m_taskBlock != ZV_NULL ? numTasks : 0;
    }

    template <typename T> void heapDelete(T* p)
    {
        zvMemoryRouter::getInstance().heap().freeBlock(p, int(sizeof(T)));
    }

    zvUint16 indexInIsland(const zvpEntity* e, const zvpSimulationIsland* island)
    {
        return e->getSimulationIsland() == island ? e->m_storageIndex : ZV_INVALID_OBJECT_INDEX;
    }

    bool isChain(const zvConstraintInternal& c)
    {
        return c.m_constraintType == zvpConstraintInstance::TYPE_CHAIN;
    }

    const zvArray<zvpEntity*>& chainEntities(const zvConstraintInternal& c)
    {
        return static_cast<const zvpConstraintChainInstance*>(c.m_constraint)->m_chainedEntities;
    }

    /// Gives the tasks of the finished batch the size and first task of the batch after it.
    void linkBatches(zvpSolveConstraintBatchTask* first, int count, zvpSolveConstraintBatchTask* next, int nextCount)
    {
        for (int i = 0; i < count; i++, first = first->m_next)
        {
            first->m_numTasksInNextBatch = zvUint16(nextCount);
            first->m_firstTaskInNextBatch = next;
        }
    }

    /// Schema bytes below which a part is not worth claiming on its own.
    constexpr int MIN_PART_BYTES = 2048;

    /// The parts each task of a batch of numTasks is cut into on numThreads threads: as few as give the
    /// batch a seventh fewer rounds of jobs (in a task's time) than one part fewer does, each part of the
    /// batch's largest task at least MIN_PART_BYTES.
    int partsOfBatch(int numTasks, int largestBytes, int numThreads)
    {
        using Task = zvpSolveConstraintBatchTask;
        // Rounds of k parts each: ceil(numTasks k / numThreads) / k, compared across k by cross-multiplying.
        auto rounds = [&](int k) { return (numTasks * k + numThreads - 1) / numThreads; };
        int best = 1;
        for (int k = 2; k <= Task::MAX_PARTS && largestBytes / k >= MIN_PART_BYTES; k++)
            if (7 * rounds(k) * best < 6 * rounds(best) * k)
                best = k;
        return best;
    }

    /// Closes the current batch: the previous one learns where its successor starts, its last task is marked
    /// and its tasks learn their parts.
    void closeBatch(zvpJacobianTaskBuildState& s)
    {
        int largest = 0;
        zvpSolveConstraintBatchTask* t = s.m_firstTaskOfCurrentBatch;
        for (int i = 0; i < s.m_numTasksInCurrentBatch; i++, t = t->m_next)
            largest = zvMath::max2(largest, int(t->m_sizeOfSchemaBuffer));
        const int parts = partsOfBatch(s.m_numTasksInCurrentBatch, largest, s.m_numSolveThreads);
        t = s.m_firstTaskOfCurrentBatch;
        for (int i = 0; i < s.m_numTasksInCurrentBatch; i++, t = t->m_next)
            t->m_numParts = zvUint8(parts);
        const int batchParts = zvMath::min2(s.m_numTasksInCurrentBatch * parts, 0xFFFF);
        s.m_solveTasks->m_widestBatchParts =
            zvUint16(zvMath::max2(int(s.m_solveTasks->m_widestBatchParts), batchParts));
        if (s.m_firstTaskOfPreviousBatch != ZV_NULL)
            linkBatches(s.m_firstTaskOfPreviousBatch, s.m_numTasksInPreviousBatch, s.m_firstTaskOfCurrentBatch,
                        s.m_numTasksInCurrentBatch);
        s.m_lastSolveTask->m_isLastTaskInBatch = 1;
    }

    /// The mean island index of the entries' bodies as a share of the island's bodies, 0 to 255.
    zvUint8 bodyPlace(const zvpJacobianTaskEntry* entries, int numEntries, int numBodies)
    {
        zvInt64 sum = 0;
        int count = 0;
        for (int i = 0; i < numEntries; i++)
            for (const zvUint16 body : {entries[i].m_bodyIndexA, entries[i].m_bodyIndexB})
                if (body < numBodies)
                {
                    sum += body;
                    count++;
                }
        return count > 0 ? zvUint8((sum << 8) / (zvInt64(count) * numBodies)) : 0;
    }

    bool createSolveTask(zvpJacobianTaskBuildState& s, zvpBuildJacobianTask& task, char* temps, int tempBytes,
                         int batchIndex, zvUint8 place)
    {
        zvpSolveConstraintBatchTask* solve = heapNew<zvpSolveConstraintBatchTask>();
        if (solve == ZV_NULL)
            return false;
        task.m_solveTask = solve;
        task.m_hasBodyPlace = 1;
        task.m_bodyPlace = place;
        if (s.m_lastSolveTask != ZV_NULL)
            s.m_lastSolveTask->m_next = solve;
        if (batchIndex != s.m_currentBatch)
        {
            ZV_ASSERT(0xAD876543, batchIndex == s.m_currentBatch + 1, "This cannot happen.");
            if (s.m_lastSolveTask == ZV_NULL)
                s.m_solveTasks->m_firstSolveJacobiansTask = solve;
            else
            {
                ZV_ASSERT(0xAD8757DD, s.m_firstTaskOfCurrentBatch != ZV_NULL,
                          "Internal error: firstTaskOfCurrentBatch and prevSolveTask inconsistent.");
                closeBatch(s);
            }
            s.m_firstTaskOfPreviousBatch = s.m_firstTaskOfCurrentBatch;
            s.m_numTasksInPreviousBatch = s.m_numTasksInCurrentBatch;
            s.m_firstTaskOfCurrentBatch = solve;
            s.m_numTasksInCurrentBatch = 0;
            s.m_currentBatch = batchIndex;
        }
        s.m_numTasksInCurrentBatch++;
        if (s.m_firstTaskOfPreviousBatch == ZV_NULL)
            s.m_solveTasks->m_firstBatchSize = zvUint16(s.m_numTasksInCurrentBatch);
        s.m_lastSolveTask = solve;

        solve->m_taskHeader = s.m_header;
        solve->m_accumulators = task.m_accumulators;
        solve->m_schemas = task.m_schemas;
        solve->m_solverElemTemp = temps;
        ZV_ASSERT(0xAD7854BD, isAligned16(temps), "SolverElemTemp buffer must be SIMD aligned.");
        solve->m_sizeOfSchemaBuffer =
            zvInt32(reinterpret_cast<char*>(task.m_schemasOfNextTask) - reinterpret_cast<char*>(task.m_schemas));
        solve->m_sizeOfSolverElemTempBuffer = tempBytes;
        solve->m_firstTaskInBatch = s.m_firstTaskOfCurrentBatch;
        solve->m_bodyPlace = place;
        return true;
    }

    /// The task's atom information from its constraints' records, and the pairs of those that asked for
    /// set-up callbacks from callbacks on (none recorded when null). Returns the number of pairs written.
    int fillTask(zvpBuildJacobianTask& task, const zvpJacobianTaskEntry* entries, CallbackPair* callbacks)
    {
        const CallbackPair* const firstCallback = callbacks;
        const int numEntries = task.m_numAtomInfos;
        for (int i = 0; i < numEntries; i++)
        {
            // The batches pick records all over the island: each one is a miss unless fetched ahead.
            if (i + RECORDS_AHEAD < numEntries)
                __builtin_prefetch(entries[i + RECORDS_AHEAD].m_internal, 0, 0);
            const zvConstraintInternal& c = *entries[i].m_internal;
            zvpBuildJacobianTask::AtomInfo& info = task.m_atomInfos[i];
            if (entries[i].m_wantsSetupCallback && callbacks != ZV_NULL)
                *callbacks++ = {&c, &info};
            info.m_atoms = c.m_atoms;
            info.m_atomsSize = c.m_atomsSize;
            info.m_instance = c.m_constraint;
            info.m_runtime = c.m_runtime;
            info.m_runtimeSize = c.m_runtimeSize;
            // The fixed accumulator is slot 0: a body outside the island (0xFFFF) wraps to it.
            info.m_accumulatorIndexA = zvUint16(entries[i].m_bodyIndexA + 1);
            info.m_accumulatorIndexB = zvUint16(entries[i].m_bodyIndexB + 1);
            info.m_transformA = &c.m_entities[0]->getMotion()->getTransform();
            info.m_transformB = &c.m_entities[1]->getMotion()->getTransform();
        }
        return firstCallback != ZV_NULL ? int(callbacks - firstCallback) : 0;
    }
} // namespace

zvpFilledCallbacks zvpFillJacobianTasks(const zvpJacobianTaskFills& fills, CallbackPair* callbacks, int first, int num)
{
    zvpFilledCallbacks filled = {0, 0};
    for (int f = first; f < first + num; f++)
    {
        const zvpJacobianTaskFills::Fill& fill = fills.m_fills[f];
        const bool recorded = callbacks != ZV_NULL && fill.m_firstCallback >= 0;
        const int n = fillTask(*fill.m_task, fills.m_entries.begin() + fill.m_firstEntry,
                               recorded ? callbacks + fill.m_firstCallback : ZV_NULL);
        if (n == 0)
            continue;
        // The tasks' callback slots follow one another in the tasks' order.
        ZV_ASSERT(0x5E7C0A11, filled.m_count == 0 || filled.m_first + filled.m_count == fill.m_firstCallback,
                  "Set-up callbacks of consecutive fills are consecutive");
        if (filled.m_count == 0)
            filled.m_first = fill.m_firstCallback;
        filled.m_count += n;
    }
    return filled;
}

namespace
{
    /// What a task's entries add up to: the areas and callback slots follow from these alone.
    struct TaskSizes
    {
        int m_schemaBytes;
        int m_tempBytes;
        int m_numCallbacks;
        zvUint8 m_bodyPlace;
    };

    /// The body place is found only for a solve task, the only one that keeps it.
    TaskSizes sizesOf(const zvpJacobianTaskEntry* entries, int numEntries, int numBodies, bool withPlace)
    {
        TaskSizes sizes = {0, 0, 0, withPlace ? bodyPlace(entries, numEntries, numBodies) : zvUint8(0)};
        for (int i = 0; i < numEntries; i++)
        {
            ZV_ASSERT(0xADBC87DA, entries[i].m_sizeOfSchemas % 16 == 0, "Schemas not SIMD aligned ?? !!");
            sizes.m_numCallbacks += entries[i].m_wantsSetupCallback;
            sizes.m_schemaBytes += entries[i].m_sizeOfSchemas;
            sizes.m_tempBytes += 4 * entries[i].m_numSolverElemTemps;
        }
        return sizes;
    }

    bool saveTask(zvpJacobianTaskBuildState& s, const zvpJacobianTaskEntry* entries, int numEntries, int batchIndex,
                  const TaskSizes& sizes)
    {
        ZV_ASSERT(0xAD5432AD, s.m_lastTask != ZV_NULL || s.m_tasks->m_numBuildJacobianTasks == 0,
                  "Illegal path for platforms without Spu's");
        zvpBuildJacobianTask* task = newBuildTask(s);
        if (task == ZV_NULL)
            return false;
        zvpJacobianSchema* schemaStart = reinterpret_cast<zvpJacobianSchema*>(s.m_schemas);
        if (s.m_lastTask != ZV_NULL)
        {
            s.m_lastTask->m_next = task;
            s.m_lastTask->m_schemasOfNextTask = schemaStart;
        }
        else
            s.m_tasks->m_buildJacobianTasks = task;
        s.m_tasks->m_numBuildJacobianTasks++;
        s.m_lastTask = task;
        task->m_taskHeader = s.m_header;
        task->m_accumulators = s.m_header->m_accumulatorsBase;
        task->m_schemas = schemaStart;
        task->m_numAtomInfos = numEntries;

        char* temps = s.m_solverTemps;
        s.m_schemas += sizes.m_schemaBytes;
        s.m_solverTemps += sizes.m_tempBytes;
        int firstCallback = -1;
        if (s.m_callbacks != ZV_NULL)
        {
            // The block holds the callbacks counted before the batches; none is written past it.
            ZV_ASSERT(0x3C91A5E7, s.m_numCallbacks + sizes.m_numCallbacks <= s.m_callbackCapacity,
                      "More set-up callbacks than counted");
            if (s.m_numCallbacks + sizes.m_numCallbacks <= s.m_callbackCapacity)
            {
                firstCallback = s.m_numCallbacks;
                s.m_numCallbacks += sizes.m_numCallbacks;
            }
        }
        if (s.m_deferredFills != ZV_NULL)
        {
            zvpJacobianTaskFills& fills = *s.m_deferredFills;
            const int firstEntry = s.m_numFillEntries;
            fills.m_fills.pushBack({task, firstEntry, firstCallback});
            const bool inPlace = firstEntry + numEntries <= fills.m_entries.getSize();
            ZV_ASSERT(0x5E1D0C3A, !inPlace || entries == fills.m_entries.begin() + firstEntry,
                      "Entries laid out in place belong to the next task");
            if (!inPlace)
                fills.m_entries.append(entries, numEntries);
            s.m_numFillEntries = firstEntry + numEntries;
        }
        else
            fillTask(*task, entries, firstCallback >= 0 ? s.m_callbacks + firstCallback : ZV_NULL);
        s.m_schemas += TERMINATOR_BYTES;
        task->m_schemasOfNextTask = reinterpret_cast<zvpJacobianSchema*>(s.m_schemas);
        s.m_solverTemps = alignUp16(s.m_solverTemps);
        if (s.m_makeSolveTasks)
            return createSolveTask(s, *task, temps, int(s.m_solverTemps - temps), batchIndex, sizes.m_bodyPlace);
        return true;
    }

    /// The coloured batches' tasks in order: colour c's entries, counts[c] of them, follow colour c - 1's.
    struct BatchTaskSizes
    {
        const zvpJacobianTaskEntry* m_batches;
        const int* m_counts;
        int m_numColours;
        int m_numBodies;
        bool m_withPlaces;
        TaskSizes* m_sizes;
    };

    /// Tasks of a piece of the batch sizes: a task's entries are 144 records written on other threads.
    constexpr int SIZE_PIECE_TASKS = 8;
    /// Fewer tasks than this add up on the task creation's own thread.
    constexpr int PARALLEL_SIZES_MIN_TASKS = 64;

    void sizesPiece(void* context, int piece)
    {
        constexpr int MAX_ENTRIES = zvpBuildJacobianTask::MAX_NUM_ATOM_INFOS;
        const BatchTaskSizes& b = *static_cast<const BatchTaskSizes*>(context);
        const int first = piece * SIZE_PIECE_TASKS;
        const int end = first + SIZE_PIECE_TASKS;
        const zvpJacobianTaskEntry* batch = b.m_batches;
        for (int c = 0, t = 0; c < b.m_numColours && t < end; c++)
        {
            const int numTasks = (b.m_counts[c] + MAX_ENTRIES - 1) / MAX_ENTRIES;
            for (int k = zvMath::max2(first - t, 0); k < numTasks && t + k < end; k++)
            {
                const int n = zvMath::min2(b.m_counts[c] - k * MAX_ENTRIES, MAX_ENTRIES);
                b.m_sizes[t + k] = sizesOf(batch + k * MAX_ENTRIES, n, b.m_numBodies, b.m_withPlaces);
            }
            t += numTasks;
            batch += b.m_counts[c];
        }
    }
} // namespace

bool zvpSaveBuildJacobianTask(zvpJacobianTaskBuildState& s, const zvpJacobianTaskEntry* entries, int numEntries,
                              int batchIndex)
{
    return saveTask(s, entries, numEntries, batchIndex,
                    sizesOf(entries, numEntries, s.m_header->m_numAllEntities, s.m_makeSolveTasks));
}

namespace
{
    /// Calls add(entry, late) for the constraints whose master is one of bodies [first, end), in order; every
    /// body gets its accumulator's offset.
    template <typename ADD>
    void listConstraints(const zvpSimulationIsland* island, int first, int end, int& numChains, int& numCallbacks,
                         ADD&& add)
    {
        for (int j = first; j < end; j++)
        {
            zvpIslandPrefetch::constraintsAhead(island->m_entities.begin(), end, j);
            zvpEntity* entity = island->m_entities[j];
            ZV_ASSERT(0xAD875DEF, entity->m_storageIndex == j, "Body storage index corrupted?");
            ZV_ASSERT(0xAD6754DD, j + 1 <= 0xFFFF, "Accumulator index to large.");
            const zvUint32 offset = zvUint32(j + 1) * ZV_ACCUMULATOR_BYTES;
            if (entity->m_solverData != offset)
                entity->m_solverData = offset;
            for (const zvConstraintInternal& c : entity->m_constraintsMaster)
            {
                ZV_ASSERT(0xAD875DDD, c.getMasterEntity()->m_storageIndex == j, "Body storage index corrupted?");
                numChains += isChain(c) ? 1 : 0;
                const bool callback = wantsSetupCallback(c);
                numCallbacks += callback ? 1 : 0;
                const zvpJacobianTaskEntry entry = {&c,
                                                    indexInIsland(c.m_entities[0], island),
                                                    indexInIsland(c.m_entities[1], island),
                                                    c.m_sizeOfSchemas,
                                                    c.m_numSolverElemTemps,
                                                    zvUint8(callback ? 1 : 0)};
                add(entry, c.m_priority >= FIRST_LATE_PRIORITY);
            }
        }
    }

    bool allListed(const zvpBuildJacobianTaskHeader& header)
    {
        if (header.m_listings == ZV_NULL)
            return false;
        for (int p = 0; p < header.m_numListings; p++)
            if (!isListed(header.m_listings[p]))
                return false;
        return true;
    }
} // namespace

bool zvpListJacobianTaskEntries(const zvpSimulationIsland* island, int first, int num, zvpJacobianTaskListing& listing)
{
    int capacity = 0;
    for (int j = first; j < first + num; j++)
        capacity += island->m_entities[j]->m_constraintsMaster.getSize();
    // The flag is only ever stored atomically: a colour pass on another thread may be looking at it.
    std::atomic_ref<zvUint8> listed(listing.m_listed);
    listed.store(0, std::memory_order_relaxed);
    listing.m_entries = ZV_NULL;
    listing.m_capacity = capacity;
    listing.m_numNormal = listing.m_numLate = listing.m_numChains = listing.m_numCallbacks = 0;
    if (capacity > 0)
    {
        listing.m_entries = static_cast<zvpJacobianTaskEntry*>(
            zvMemoryRouter::getInstance().heap().allocateBlock(capacity * int(sizeof(zvpJacobianTaskEntry))));
        if (listing.m_entries == ZV_NULL)
            return false;
    }
    listConstraints(island, first, first + num, listing.m_numChains, listing.m_numCallbacks,
                    [&](const zvpJacobianTaskEntry& e, bool late)
                    {
                        if (late)
                            listing.m_entries[capacity - 1 - listing.m_numLate++] = e;
                        else
                            listing.m_entries[listing.m_numNormal++] = e;
                    });
    // Sequentially consistent, as the colour pass's hand-over in zvpColourListingsAhead needs.
    listed.store(1);
    return true;
}

void zvpFreeJacobianTaskListings(zvpBuildJacobianTaskHeader& header)
{
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    if (zvpJacobianColourPass* pass = header.m_colourPass)
    {
        router.heap().freeBlock(pass, colourPassBytes(pass->m_numEntities, pass->m_numListings, pass->m_capacity));
        header.m_colourPass = ZV_NULL;
    }
    if (header.m_listings == ZV_NULL)
        return;
    for (int p = 0; p < header.m_numListings; p++)
        if (header.m_listings[p].m_entries != ZV_NULL)
            router.heap().freeBlock(header.m_listings[p].m_entries,
                                    header.m_listings[p].m_capacity * int(sizeof(zvpJacobianTaskEntry)));
    router.heap().freeBlock(header.m_listings, header.m_numListings * int(sizeof(zvpJacobianTaskListing)));
    header.m_listings = ZV_NULL;
    header.m_numListings = 0;
}

zvpJacobianColourPass* zvpAllocateJacobianColourPass(int numEntities, int numListings, int numEntries)
{
    const int bytes = colourPassBytes(numEntities, numListings, numEntries);
    char* block = static_cast<char*>(zvMemoryRouter::getInstance().heap().allocateBlock(bytes));
    if (block == ZV_NULL)
        return ZV_NULL;
    zvpJacobianColourPass* pass = new (block) zvpJacobianColourPass{};
    char* at = block + COLOUR_PASS_HEAD_BYTES;
    pass->m_used = reinterpret_cast<zvUint64*>(at);
    at += (numEntities + 1) * sizeof(zvUint64);
    pass->m_counts = reinterpret_cast<zvInt32*>(at);
    at += numListings * NUM_COLOUR_COUNTS * sizeof(zvInt32);
    pass->m_colours = reinterpret_cast<zvUint8*>(at);
    pass->m_numEntities = numEntities;
    pass->m_numListings = numListings;
    pass->m_capacity = numEntries;
    std::memset(pass->m_used, 0, std::size_t(at - reinterpret_cast<char*>(pass->m_used)));
    return pass;
}

void zvpColourListingsAhead(const zvpBuildJacobianTaskHeader& header)
{
    zvpJacobianColourPass* pass = header.m_colourPass;
    if (pass == ZV_NULL || pass->m_numListings != header.m_numListings)
        return;
    const int numListings = header.m_numListings;
    std::atomic_ref<zvUint8> busy(pass->m_busy);
    for (;;)
    {
        // The holder colours what this thread listed; it looks again after letting go.
        if (busy.exchange(1) != 0)
            return;
        while (pass->m_abandoned == 0 && pass->m_numColoured < numListings &&
               isListed(header.m_listings[pass->m_numColoured]))
            colourListing(*pass, header.m_listings[pass->m_numColoured]);
        const int next = pass->m_abandoned == 0 ? pass->m_numColoured : numListings;
        busy.store(0);
        // A listing done while this thread held the pass found it held. These operations are all
        // sequentially consistent, so either that listing's thread takes the pass or this one sees it.
        if (next == numListings || !isListed(header.m_listings[next]))
            return;
    }
}

namespace
{
    zvpSimulationIsland& islandOfFirstCallback(const zvpBuildJacobianTaskCollection& tasks)
    {
        return *tasks.m_callbackConstraints[0].m_callbackConstraints->getMasterEntity()->getSimulationIsland();
    }
} // namespace

void zvpReleaseJacobianCallbacks(zvpBuildJacobianTaskCollection& tasks)
{
    if (tasks.m_callbackConstraints == ZV_NULL)
        return;
    islandOfFirstCallback(tasks).m_islandAccessMark.unmarkForRead();
    zvMemoryRouter::getInstance().heap().freeBlock(tasks.m_callbackConstraints,
                                                   tasks.m_callbackCapacity * int(sizeof(CallbackPair)));
    tasks.m_callbackConstraints = ZV_NULL;
    tasks.m_numCallbackConstraints = 0;
    tasks.m_callbackCapacity = 0;
}

bool zvpCreateJacobianTasks(const zvpSimulationIsland* island, bool oneTaskPerBatch, zvpBuildJacobianTaskHeader* header,
                            zvpBuildJacobianTaskCollection& tasksOut, zvpSolveJacobiansTaskCollection& solveTasksOut,
                            zvpJacobianTaskFills* deferredFills, int numSolveThreads)
{
    ZV_TIMER_BEGIN("TtBuildJacTask");
    const int numEntities = island->getNumEntities();
    zvArray<zvpJacobianTaskEntry> lists[2];
    int numChains = 0;
    int numCallbacks = 0;
    // The normal entries stay in the listings when the colour pass below reads them there, which saves
    // copying a list as long as the island's constraints.
    const zvpJacobianTaskListing* normalListings = ZV_NULL;
    int numListed = 0;
    if (allListed(*header))
    {
        int numLate = 0;
        for (int p = 0; p < header->m_numListings; p++)
        {
            const zvpJacobianTaskListing& l = header->m_listings[p];
            numListed += l.m_numNormal + l.m_numLate;
            numLate += l.m_numLate;
            numChains += l.m_numChains;
            numCallbacks += l.m_numCallbacks;
        }
        if (numChains == 0 && !oneTaskPerBatch)
            normalListings = header->m_listings;
        else
            lists[0].reserve(numListed - numLate);
        lists[1].reserve(numLate);
        for (int p = 0; p < header->m_numListings; p++)
        {
            const zvpJacobianTaskListing& l = header->m_listings[p];
            if (normalListings == ZV_NULL)
                lists[0].append(l.m_entries, l.m_numNormal);
            for (int i = 0; i < l.m_numLate; i++)
                lists[1].pushBack(l.m_entries[l.m_capacity - 1 - i]);
        }
    }
    else
    {
        lists[0].reserve(island->m_numConstraints);
        listConstraints(island, 0, numEntities, numChains, numCallbacks,
                        [&](const zvpJacobianTaskEntry& e, bool late) { lists[late ? 1 : 0].pushBack(e); });
        numListed = lists[0].getSize() + lists[1].getSize();
    }
    ZV_MONITOR_ADD_VALUE("MiNumEntities", numEntities);
    ZV_MONITOR_ADD_VALUE("MiNumConstraints", island->m_numConstraints);
    ZV_MONITOR_ADD_VALUE("MiNumJacobians", island->m_constraintInfo.m_numSolverResults);

    zvpJacobianTaskBuildState s;
    s.m_header = header;
    s.m_tasks = &tasksOut;
    s.m_solveTasks = &solveTasksOut;
    tasksOut = {};
    solveTasksOut = {};
    s.m_makeSolveTasks = numChains == 0;
    s.m_numSolveThreads = numSolveThreads;
    s.m_deferredFills = deferredFills;
    if (deferredFills != ZV_NULL)
    {
        deferredFills->m_fills.clear();
        deferredFills->m_entries.clear();
        // Every task holds an entry at least, so neither array grows past this; refused, the layout fills
        // the tasks itself, since a task without its fill would be built from whatever its block held.
        if (deferredFills->m_entries.reserve(numListed).isFailure() ||
            deferredFills->m_fills.reserve(numListed).isFailure())
            s.m_deferredFills = ZV_NULL;
    }
    header->m_solveInSingleThread = header->m_solveInSingleThreadOnPpuOnly = s.m_makeSolveTasks ? 0 : 1;
    s.m_schemas = reinterpret_cast<char*>(header->m_schemasBase);
    s.m_solverTemps = static_cast<char*>(header->m_solverTempBase);
    // The tasks write the pairs straight into the block the callback job reads.
    bool callbacksRefused = false;
    if (numCallbacks > 0)
    {
        s.m_callbacks = static_cast<CallbackPair*>(
            zvMemoryRouter::getInstance().heap().allocateBlock(numCallbacks * int(sizeof(CallbackPair))));
        callbacksRefused = s.m_callbacks == ZV_NULL;
        s.m_callbackCapacity = callbacksRefused ? 0 : numCallbacks;
    }

    // One slot more: bodies outside the island (0xFFFF) mark the last one, which the plain walk clears again.
    zvArray<zvUint32> marks;
    marks.setSize(numEntities + 1);
    marks[numEntities] = 0;
    zvInplaceArray<zvpJacobianTaskEntry, zvpBuildJacobianTask::MAX_NUM_ATOM_INFOS> current;
    int batchIndex = -1;
    bool ok = true;
    // A body is used once per batch, so that a batch's constraints can be solved in any grouping. Every
    // batch walks the constraints left over: without chains the entries' body indices say it all, and
    // the constraint records (a cache miss each) are not read again.
    const bool anyChains = numChains > 0;
    auto usesChain = [&](const zvpJacobianTaskEntry& e) { return anyChains && isChain(*e.m_internal); };
    auto conflicts = [&](const zvpJacobianTaskEntry& e)
    {
        auto taken = [&](zvUint16 index) { return index != ZV_INVALID_OBJECT_INDEX && marks[index] != 0; };
        if (!usesChain(e))
            return taken(e.m_bodyIndexA) || taken(e.m_bodyIndexB);
        for (const zvpEntity* chained : chainEntities(*e.m_internal))
            if (taken(indexInIsland(chained, island)))
                return true;
        return false;
    };
    auto markBodies = [&](const zvpJacobianTaskEntry& e, zvUint32 mark)
    {
        auto set = [&](zvUint16 index)
        {
            if (index != ZV_INVALID_OBJECT_INDEX)
                marks[index] = mark;
        };
        if (!usesChain(e))
        {
            set(e.m_bodyIndexA);
            set(e.m_bodyIndexB);
            return;
        }
        for (const zvpEntity* chained : chainEntities(*e.m_internal))
            set(indexInIsland(chained, island));
    };
    auto saveCurrent = [&]()
    {
        ok = zvpSaveBuildJacobianTask(s, current.begin(), current.getSize(), batchIndex) && ok;
        current.clear();
    };
    // Without chains and with tasks of any number per batch, the same greedy walk without branches on
    // whether an entry conflicts (it is the coin flip a batch's walk is made of): each entry is written both
    // to the task and to the leftovers, and the one it belongs to moves on.
    const zvUint32 outside = zvUint32(numEntities);
    auto plainWalk = [&](zvArray<zvpJacobianTaskEntry>& list, zvUint32& mark) -> int
    {
        zvpJacobianTaskEntry* entries = list.begin();
        zvUint32* m = marks.begin();
        zvpJacobianTaskEntry task[zvpBuildJacobianTask::MAX_NUM_ATOM_INFOS + 1];
        int inTask = 0;
        int kept = 0;
        const int size = list.getSize();
        for (int i = 0; i < size; i++)
        {
            if (inTask == zvpBuildJacobianTask::MAX_NUM_ATOM_INFOS)
            {
                ok = zvpSaveBuildJacobianTask(s, task, inTask, batchIndex) && ok;
                inTask = 0;
                if (s.m_makeSolveTasks)
                    mark++;
            }
            const zvpJacobianTaskEntry e = entries[i];
            const zvUint32 a = colourSlot(e.m_bodyIndexA, outside);
            const zvUint32 b = colourSlot(e.m_bodyIndexB, outside);
            const bool taken = (m[a] | m[b]) != 0;
            entries[kept] = e;
            kept += taken ? 1 : 0;
            task[inTask] = e;
            inTask += taken ? 0 : 1;
            m[a] = taken ? m[a] : mark;
            m[b] = taken ? m[b] : mark;
            m[outside] = 0;
        }
        if (inTask > 0)
            ok = zvpSaveBuildJacobianTask(s, task, inTask, batchIndex) && ok;
        return kept;
    };

    // The batches the walks above make, in one colour pass (colourEntries): the first 64 batches come out
    // of it and a stable sort, and only what is left after them (bodies in all 64) goes through the walks.
    // Returns false, the list untouched, when the heap refused the working arrays.
    // The entries come from the list, or from the listings' normal entries when they are given, and what
    // is left after the 64 batches goes to the list then. The listings may have been coloured already,
    // while they were made: the header's colour pass then holds their colours.
    auto colouredBatches = [&](zvArray<zvpJacobianTaskEntry>& list, const zvpJacobianTaskListing* listings) -> bool
    {
        constexpr int NUM_BITS = NUM_COLOUR_BITS;
        int size = list.getSize();
        if (listings != ZV_NULL)
        {
            size = 0;
            for (int p = 0; p < header->m_numListings; p++)
                size += listings[p].m_numNormal;
        }
        // Calls f(entry, i) for the entries in order.
        auto forEachEntry = [&](auto&& f)
        {
            if (listings == ZV_NULL)
            {
                zvpJacobianTaskEntry* entries = list.begin();
                for (int i = 0; i < size; i++)
                    f(entries[i], i);
                return;
            }
            for (int p = 0, i = 0; p < header->m_numListings; p++)
            {
                const zvpJacobianTaskEntry* entries = listings[p].m_entries;
                for (int j = 0; j < listings[p].m_numNormal; j++, i++)
                    f(entries[j], i);
            }
        };
        zvpJacobianColourPass* const pass = listings != ZV_NULL ? finishColourPass(*header, numEntities) : ZV_NULL;
        zvArray<zvUint64> used;
        zvArray<zvUint8> ownColours;
        // With deferred fills the batches are sorted straight into the fills' entries, which have room for
        // every listed constraint, and the tasks take them there.
        zvArray<zvpJacobianTaskEntry> sorted;
        zvpJacobianTaskFills* const fills = s.m_deferredFills;
        const bool inPlace = fills != ZV_NULL && fills->m_entries.getSize() == s.m_numFillEntries &&
                             fills->m_entries.getCapacity() - s.m_numFillEntries >= size;
        if ((pass == ZV_NULL &&
             (used.reserveExactly(numEntities + 1).isFailure() || ownColours.reserveExactly(size).isFailure())) ||
            (!inPlace && sorted.reserveExactly(size).isFailure()))
            return false;
        // Listings sorted on the step's threads count their colours apart (the colour pass always does);
        // refused the counts, one walk sorts.
        const int numListings = listings != ZV_NULL ? header->m_numListings : 0;
        zvpBroadPhaseParallelFor* threads =
            listings != ZV_NULL && numListings > SORT_PIECE_LISTINGS
                ? zvpBroadPhaseParallelFor::getForThisThread(size, PARALLEL_SORT_MIN_ENTRIES)
                : ZV_NULL;
        zvArray<int> ownPlaces;
        zvArray<int> firstOfListing;
        if (pass == ZV_NULL && threads != ZV_NULL && ownPlaces.reserveExactly(numListings * (NUM_BITS + 1)).isFailure())
            threads = ZV_NULL;
        if (threads != ZV_NULL && firstOfListing.reserveExactly(numListings).isFailure())
            threads = ZV_NULL;
        const bool countsApart = pass != ZV_NULL || threads != ZV_NULL;
        if (threads != ZV_NULL)
        {
            firstOfListing.setSizeUnchecked(numListings);
            for (int p = 0, at = 0; p < numListings; p++)
            {
                firstOfListing[p] = at;
                at += listings[p].m_numNormal;
            }
        }
        const zvUint8* colours = pass != ZV_NULL ? pass->m_colours : ownColours.begin();
        // Per listing, its colours' counts when they are kept apart, then where its entries go.
        int* listingPlaces = pass != ZV_NULL ? pass->m_counts : ownPlaces.begin();
        int counts[NUM_BITS + 1] = {};
        if (pass == ZV_NULL)
        {
            used.setSizeUnchecked(numEntities + 1);
            ownColours.setSizeUnchecked(size);
            std::memset(used.begin(), 0, sizeof(zvUint64) * std::size_t(numEntities + 1));
            if (countsApart)
            {
                ownPlaces.setSizeUnchecked(numListings * (NUM_BITS + 1));
                std::memset(listingPlaces, 0, sizeof(int) * std::size_t(ownPlaces.getSize()));
            }
            if (listings == ZV_NULL)
                colourEntries(list.begin(), size, used.begin(), outside, ownColours.begin(), counts);
            else
                for (int p = 0, at = 0; p < numListings; p++)
                {
                    colourEntries(listings[p].m_entries, listings[p].m_numNormal, used.begin(), outside,
                                  ownColours.begin() + at, countsApart ? listingPlaces + p * (NUM_BITS + 1) : counts);
                    at += listings[p].m_numNormal;
                }
        }
        if (countsApart)
            for (int p = 0; p < numListings; p++)
                for (int c = 0; c <= NUM_BITS; c++)
                    counts[c] += listingPlaces[p * (NUM_BITS + 1) + c];
        if (listings != ZV_NULL && list.reserve(counts[NUM_BITS]).isFailure())
            return false;
        int starts[NUM_BITS + 1];
        int numColours = 0;
        for (int c = 0, at = 0; c < NUM_BITS; c++)
        {
            starts[c] = at;
            at += counts[c];
            numColours = counts[c] > 0 ? c + 1 : numColours;
        }
        const int numSorted = starts[NUM_BITS - 1] + counts[NUM_BITS - 1];
        zvpJacobianTaskEntry* batches = sorted.begin();
        if (inPlace)
        {
            batches = fills->m_entries.begin() + s.m_numFillEntries;
            fills->m_entries.setSizeUnchecked(s.m_numFillEntries + numSorted);
        }
        // Left in the list's front, the leftovers never overtake the entries still to be read there.
        int kept = 0;
        zvpJacobianTaskEntry* leftovers = list.begin();
        if (threads != ZV_NULL)
        {
            // Every listing's places follow from the counts of the listings before it.
            for (int p = 0; p < numListings; p++)
            {
                int* places = listingPlaces + p * (NUM_BITS + 1);
                for (int c = 0; c < NUM_BITS; c++)
                {
                    const int n = places[c];
                    places[c] = starts[c];
                    starts[c] += n;
                }
                const int n = places[NUM_BITS];
                places[NUM_BITS] = kept;
                kept += n;
            }
            ColourSort sort = {listings, numListings, firstOfListing.begin(), colours, listingPlaces,
                               batches,  leftovers};
            threads->run(&sortPiece, &sort, (numListings + SORT_PIECE_LISTINGS - 1) / SORT_PIECE_LISTINGS);
        }
        else
            forEachEntry(
                [&](const zvpJacobianTaskEntry& entry, int i)
                {
                    const zvpJacobianTaskEntry e = entry;
                    if (colours[i] < NUM_BITS)
                        batches[starts[colours[i]]++] = e;
                    else
                        leftovers[kept++] = e;
                });
        int numTasks = 0;
        for (int c = 0; c < numColours; c++)
            numTasks +=
                (counts[c] + zvpBuildJacobianTask::MAX_NUM_ATOM_INFOS - 1) / zvpBuildJacobianTask::MAX_NUM_ATOM_INFOS;
        takeTaskBlock(*s.m_tasks, numTasks);
        // The tasks' sizes add up on the step's free threads; the layout, which chains every task's areas to
        // the one before, stays in order here.
        zvLocalArray<TaskSizes> sizes(numTasks);
        zvpBroadPhaseParallelFor* sizeThreads =
            sizes.getCapacity() >= numTasks
                ? zvpBroadPhaseParallelFor::getForThisThread(numTasks, PARALLEL_SIZES_MIN_TASKS)
                : ZV_NULL;
        BatchTaskSizes batchSizes = {
            batches, counts, numColours, header->m_numAllEntities, s.m_makeSolveTasks, sizes.begin()};
        if (sizeThreads != ZV_NULL)
        {
            sizes.setSizeUnchecked(numTasks);
            sizeThreads->run(&sizesPiece, &batchSizes, (numTasks + SIZE_PIECE_TASKS - 1) / SIZE_PIECE_TASKS);
        }
        const zvpJacobianTaskEntry* batch = batches;
        for (int c = 0, t = 0; c < numColours && ok; c++)
        {
            batchIndex++;
            for (int first = 0; first < counts[c]; first += zvpBuildJacobianTask::MAX_NUM_ATOM_INFOS, t++)
            {
                const int n = zvMath::min2(counts[c] - first, int(zvpBuildJacobianTask::MAX_NUM_ATOM_INFOS));
                const TaskSizes taskSizes =
                    sizeThreads != ZV_NULL
                        ? sizes[t]
                        : sizesOf(batch + first, n, header->m_numAllEntities, s.m_makeSolveTasks);
                ok = saveTask(s, batch + first, n, batchIndex, taskSizes) && ok;
            }
            batch += counts[c];
        }
        // A refused task stops the saves: the entries it left behind belong to no task.
        if (inPlace)
            fills->m_entries.setSizeUnchecked(s.m_numFillEntries);
        list.setSizeUnchecked(kept);
        return true;
    };

    for (zvArray<zvpJacobianTaskEntry>& list : lists)
    {
        if (&list == &lists[0] && normalListings != ZV_NULL)
        {
            // Refused its arrays, the colour pass leaves the normal entries to the walks.
            if (!ok || !colouredBatches(list, normalListings))
                for (int p = 0; p < header->m_numListings; p++)
                    list.append(normalListings[p].m_entries, normalListings[p].m_numNormal);
        }
        else if (ok && !anyChains && !oneTaskPerBatch && !list.isEmpty())
            colouredBatches(list, ZV_NULL);
        while (ok && !list.isEmpty())
        {
            std::memset(marks.begin(), 0, sizeof(zvUint32) * std::size_t(numEntities));
            batchIndex++;
            zvUint32 mark = 1;
            ZV_ASSERT(0xAD78BCD1, current.isEmpty(), "Previous task must be saved before starting a new batch.");
            const int tasksBefore = tasksOut.m_numBuildJacobianTasks;
            int kept = 0;
            const int size = list.getSize();
            if (!anyChains && !oneTaskPerBatch)
                kept = plainWalk(list, mark);
            else
                for (int i = 0; i < size; i++)
                {
                    const zvpJacobianTaskEntry e = list[i];
                    ZV_ASSERT(0xAD765BCD, current.getSize() <= zvpBuildJacobianTask::MAX_NUM_ATOM_INFOS,
                              "This couldn't happen.");
                    if (current.getSize() == zvpBuildJacobianTask::MAX_NUM_ATOM_INFOS)
                    {
                        saveCurrent();
                        if (s.m_makeSolveTasks)
                            mark++;
                    }
                    if (oneTaskPerBatch && mark > 1)
                    {
                        for (; i < size; i++)
                            list[kept++] = list[i];
                        break;
                    }
                    if (conflicts(e))
                    {
                        list[kept++] = e;
                        continue;
                    }
                    current.pushBack(e);
                    markBodies(e, mark);
                }
            if (!current.isEmpty())
                saveCurrent();
            list.setSize(kept);
            if (s.m_makeSolveTasks)
            {
                ZV_ASSERT(0xAD53A212, tasksOut.m_numBuildJacobianTasks > tasksBefore,
                          "Internal error: No tasks saved in a batch!");
                ZV_ASSERT(0xAD654433, s.m_lastSolveTask != ZV_NULL || !ok,
                          "Internal error: A solve task must be created on the first pass of the loop.");
            }
        }
    }

    zvpFreeJacobianTaskListings(*header);

    if (s.m_makeSolveTasks && s.m_lastSolveTask != ZV_NULL)
    {
        ZV_ASSERT(0xAD67544D, s.m_numTasksInCurrentBatch > 0 && s.m_lastSolveTask->m_numTasksInNextBatch == 0,
                  "Batch sizes incorrect.");
        ZV_ASSERT(0xAD8759DD, s.m_firstTaskOfCurrentBatch != ZV_NULL,
                  "Internal error: firstTaskOfCurrentBatch and prevSolveTask inconsistent.");
        closeBatch(s);
    }
    header->m_accumulatorsEnd = reinterpret_cast<zvpVelocityAccumulator*>(
        reinterpret_cast<char*>(header->m_accumulatorsBase) + (numEntities + 1) * ZV_ACCUMULATOR_BYTES);
    header->m_numApplyGravityJobs = header->m_numIntegrateVelocitiesJobs = zvUint16(numEntities / 128 + 1);

    const char* bufferEnd = static_cast<const char*>(header->m_buffer) + header->m_bufferSize;
    ZV_ASSERT(0xF032EDDF, s.m_schemas <= bufferEnd, "(void*)schemas <= bufferEnd");
    ZV_ASSERT(0xF032EDDF, s.m_schemas <= static_cast<const char*>(header->m_solverTempBase),
              "(void*)schemas <= taskHeader->m_solverTempBase");

    if (s.m_numCallbacks > 0)
    {
        tasksOut.m_callbackConstraints = s.m_callbacks;
        tasksOut.m_numCallbackConstraints = s.m_numCallbacks;
        tasksOut.m_callbackCapacity = numCallbacks;
        // Held until the callbacks have run (their constraints are the island's own, so is their island).
        const_cast<zvpSimulationIsland*>(island)->m_islandAccessMark.markForRead();
    }
    else if (s.m_callbacks != ZV_NULL) // a refused task kept every callback out
        zvMemoryRouter::getInstance().heap().freeBlock(s.m_callbacks, numCallbacks * int(sizeof(CallbackPair)));
    ok = ok && !callbacksRefused;
    if (s.m_makeSolveTasks)
    {
        int numSolve = 0;
        for (const zvpSolveConstraintBatchTask* t = solveTasksOut.m_firstSolveJacobiansTask; t; t = t->m_next)
            numSolve++;
        ZV_ASSERT(0xAD7655DD, !ok || numSolve == tasksOut.m_numBuildJacobianTasks, "Number of tasks don't match");
    }
    ZV_TIMER_END();
    return ok;
}

void zvpFindSolveTaskParts(zvpSolveConstraintBatchTask& task)
{
    // Refused, the starts stay null as the task was made: its first part solves it all.
    int temps[zvpSolveConstraintBatchTask::MAX_PARTS - 1];
    if (!zvpFindSolveParts(task.m_schemas, task.m_numParts, task.m_partSchemas, temps))
        return;
    for (int j = 1; j < task.m_numParts; j++)
        task.m_partTemps[j - 1] = static_cast<zvpSolverElemTemp*>(task.m_solverElemTemp) + temps[j - 1];
}

void zvpFreeJacobianTasks(zvpBuildJacobianTaskCollection& tasks, zvpSolveJacobiansTaskCollection& solveTasks)
{
    const std::uintptr_t block = reinterpret_cast<std::uintptr_t>(tasks.m_taskBlock);
    const std::uintptr_t blockBytes = std::uintptr_t(tasks.m_taskBlockCapacity) * sizeof(zvpBuildJacobianTask);
    for (zvpBuildJacobianTask* t = tasks.m_buildJacobianTasks; t != ZV_NULL;)
    {
        zvpBuildJacobianTask* next = t->m_next;
        if (reinterpret_cast<std::uintptr_t>(t) - block >= blockBytes)
            heapDelete(t);
        t = next;
    }
    if (tasks.m_taskBlock != ZV_NULL)
        zvMemoryRouter::getInstance().solver().freeBlock(tasks.m_taskBlock,
                                                         tasks.m_taskBlockCapacity * int(sizeof(zvpBuildJacobianTask)));
    for (zvpSolveConstraintBatchTask* t = solveTasks.m_firstSolveJacobiansTask; t != ZV_NULL;)
    {
        zvpSolveConstraintBatchTask* next = t->m_next;
        heapDelete(t);
        t = next;
    }
    zvpReleaseJacobianCallbacks(tasks);
    tasks = {};
    solveTasks = {};
}
