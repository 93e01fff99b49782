// The per-step entry of the cutter: restore what the selector frees, cut
// what it names (one face cutter on this thread, or one task per face), and
// apply the pieces.

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutterInterface.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutterHelper.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutterSavepoint.h>
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiNavMeshSilhouetteSelector.h>
#include <Ai/Pathfinding/Graph/zvaiGraphUtils.h>
#include <Ai/Pathfinding/Multithreaded/Task/Dynamic/zvaiNavMeshCutFaceTask.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/UserEdge/zvaiUserEdgeUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Common/Base/Memory/Router/zvAllocationWatch.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

#include <algorithm>
#include <new>

namespace
{
    void removeSwapLast(zvArray<zvUint32>& keys, int i)
    {
        keys[i] = keys.back();
        keys.popBack();
    }

    /// The cluster-graph edges the face's user edges count on, both directions, read while their links are live.
    void findClusterEdges(const zvaiStreamingCollection& collection, zvUint32 faceKey,
                          zvArray<zvaiGraphUtils::ClusterUserEdge>& clusterEdges)
    {
        const int s = int(zvaiGetRuntimeIdFromPacked(faceKey));
        const zvaiNavMeshInstance* instance = faceKey != ZVAI_INVALID_PACKED_KEY && s < collection.getNumInstanceInfos()
                                                  ? collection.getInstanceAt(s)
                                                  : ZV_NULL;
        const int f = int(zvaiGetIndexFromPacked(faceKey));
        if (instance == ZV_NULL || f >= instance->getNumFaces())
        {
            return;
        }
        const zvaiNavMesh::Face& face = instance->getFace(f);
        zvaiGraphUtils::ClusterUserEdge found;
        for (int k = 0; k < face.m_numUserEdges && face.m_startUserEdgeIndex + k < instance->getNumEdges(); ++k)
        {
            const zvaiPackedKey edgeKey = zvaiGetPackedKey(s, face.m_startUserEdgeIndex + k);
            if (zvaiGraphUtils::findClusterUserEdge(faceKey, edgeKey, collection, found))
            {
                clusterEdges.pushBack(found);
            }
            const zvaiNavMesh::Edge& edge = instance->getEdge(face.m_startUserEdgeIndex + k);
            if (!edge.hasOpposite())
            {
                continue;
            }
            const zvUint32 base = zvUint32(s) << ZVAI_NUM_BITS_FOR_INDEX;
            const zvaiPackedKey partnerFace = edge.isExternal() ? edge.m_oppositeFace : (base | edge.m_oppositeFace);
            const zvaiPackedKey partnerEdge = edge.isExternal() ? edge.m_oppositeEdge : (base | edge.m_oppositeEdge);
            if (zvaiGraphUtils::findClusterUserEdge(partnerFace, partnerEdge, collection, found))
            {
                clusterEdges.pushBack(found);
            }
        }
    }

    /// Takes the faces' user edges off the nav mesh, which the step's save point puts back, and lists the
    /// cluster-graph edges they counted on, which no save point holds: the cluster graphs are counted down
    /// only once the step holds. A refused list fails the step through its allocation watch.
    int removeUserEdges(zvaiStreamingCollection* collection, const zvArray<zvUint32>& faceKeys, zvArray<int>& sections,
                        zvArray<zvaiGraphUtils::ClusterUserEdge>& clusterEdges)
    {
        if (collection == ZV_NULL || faceKeys.isEmpty())
        {
            return 0;
        }
        ZV_TIMER_BEGIN("TtremoveUserEdgesFromFaces");
        zvaiUserEdgeUtils::RemoveParameters params;
        params.m_updateClusterGraphs = false;
        int sum = 0;
        for (int i = 0; i < faceKeys.getSize(); ++i)
        {
            const int listed = clusterEdges.getSize();
            findClusterEdges(*collection, faceKeys[i], clusterEdges);
            const int removed = zvaiUserEdgeUtils::removeUserEdgesFromFace(*collection, faceKeys[i], &sections, params);
            if (removed == 0)
            {
                // Nothing came off the face (none there, or its face refused): nothing to count down.
                clusterEdges.setSize(listed);
            }
            sum += removed;
        }
        ZV_TIMER_END();
        return sum;
    }

    /// Keeps the first of every key: a face listed twice would be restored and cut twice.
    void dropRepeats(zvArray<zvUint32>& keys)
    {
        zvSetUint32 seen;
        seen.reserve(keys.getSize());
        int kept = 0;
        bool useSet = true;
        for (int i = 0; i < keys.getSize(); ++i)
        {
            bool first = useSet && seen.insert(keys[i]);
            if (!first && useSet && !seen.contains(keys[i]))
            {
                // From the first key the heap refused the set, the set misses a kept key: every key
                // from then on is looked for among those kept.
                useSet = false;
            }
            if (!useSet)
            {
                first = std::find(&keys[0], &keys[0] + kept, keys[i]) == &keys[0] + kept;
            }
            if (first)
            {
                keys[kept++] = keys[i];
            }
        }
        keys.setSize(kept);
    }

    /// Queues every face of the step to be cut again; the room was reserved before the step began.
    void queueAgain(zvArray<zvUint32>& queue, const zvArray<zvUint32>& keys)
    {
        zvaiNavMeshCutterHelper::queueAgain(queue, keys.getSize(), [&keys](int i) { return keys[i]; });
    }
} // namespace

void zvaiNavMeshCutter::gatherUpdatedSections(const zvArray<zvUint32>& updatedFaceKeys, zvArray<zvInt32>& sectionsOut)
{
    ZV_TIMER_BEGIN("TtdupCheck");
    for (int i = 0; i + 1 < updatedFaceKeys.getSize(); ++i)
    {
        ZV_ASSERT(0x14B76B59, updatedFaceKeys[i] < updatedFaceKeys[i + 1], "updatedFaceKeys[i] < updatedFaceKeys[i+1]");
    }
    ZV_TIMER_END();
    int last = -1;
    for (int i = 0; i < updatedFaceKeys.getSize(); ++i)
    {
        const int s = int(zvaiGetRuntimeIdFromPacked(updatedFaceKeys[i]));
        if (i == 0 || s != last)
        {
            sectionsOut.pushBack(s);
            last = s;
        }
    }
}

bool zvaiNavMeshCutter::cutSilhouettes(zvaiNavMeshSilhouetteSelector& selector,
                                       const zvaiSilhouetteGenerationParameters& params, zvArray<zvUint32>& cutFaceKeys,
                                       zvArray<zvUint32>& uncutFaceKeys, const zvBitField* sectionsToStep,
                                       zvTaskQueue* taskQueue, zvThreadPool* threadPool)
{
    ZV_TIMER_BEGIN_LIST("LtcutSilhouettes", "StgetUpdatedFaces");
    const bool startsEmpty = cutFaceKeys.isEmpty();
    ZV_ASSERT(0x3C0D23ED, startsEmpty, "cutFaceKeys.isEmpty()");
    // What the caller left in the list is not this step's work.
    cutFaceKeys.clear();
    selector.getUpdatedFaces(this, cutFaceKeys, uncutFaceKeys, sectionsToStep);
    // A block refused from here on, in whichever stage, leaves every face of the step queued to be cut
    // again, as a face the face cutter failed on: whatever the stages dropped is then made good.
    zvAllocationWatch watch;
    if (m_forceRecutFaceKeys.reserve(m_forceRecutFaceKeys.getSize() + cutFaceKeys.getSize() + uncutFaceKeys.getSize())
            .isFailure())
    {
        // Not even the queue can grow: the step changes nothing and keeps its faces for the next one,
        // handing the selector's array over when the queue is empty (which needs no block).
        ZV_ASSERT(0x7CCBCA2C, false, "Out of memory on PPU/CPU during nav mesh cutting.");
        if (m_forceRecutFaceKeys.isEmpty())
        {
            m_forceRecutFaceKeys.swap(cutFaceKeys);
        }
        queueAgain(m_forceRecutFaceKeys, cutFaceKeys);
        queueAgain(m_forceRecutFaceKeys, uncutFaceKeys);
        cutFaceKeys.clear();
        uncutFaceKeys.clear();
        ZV_TIMER_END_LIST();
        return false;
    }

    // Keys must name a loaded section's original face; anything else would index past the bookkeeping.
    const int numSlots = m_streamingCollection ? m_streamingCollection->getNumInstanceInfos() : 0;
    for (int pass = 0; pass < 2; ++pass)
    {
        zvArray<zvUint32>& keys = pass == 0 ? cutFaceKeys : uncutFaceKeys;
        for (int i = keys.getSize() - 1; i >= 0; --i)
        {
            const zvUint32 key = keys[i];
            const int s = key == ZVAI_INVALID_PACKED_KEY ? -1 : int(key >> ZVAI_NUM_BITS_FOR_INDEX);
            const zvaiNavMeshInstance* instance =
                s >= 0 && s < numSlots ? m_streamingCollection->getInstanceAt(s) : ZV_NULL;
            const int f = int(key & (ZVAI_MAX_NUM_FACES - 1));
            const bool usable = instance && s < m_meshInfos.getSize() && f < instance->getNumOriginalFaces();
            bool keep = usable;
            if (usable && pass == 1)
            {
                // Nothing to restore on a face that was never cut.
                keep = (instance->getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0;
            }
            if (!keep)
            {
                removeSwapLast(keys, i);
            }
        }
    }
    dropRepeats(cutFaceKeys);
    dropRepeats(uncutFaceKeys);

    if (!m_forceRecutFaceKeys.isEmpty())
    {
        for (int i = 0; i < m_forceRecutFaceKeys.getSize(); ++i)
        {
            const zvUint32 key = m_forceRecutFaceKeys[i];
            const int s = int(key >> ZVAI_NUM_BITS_FOR_INDEX);
            const zvaiNavMeshInstance* instance =
                key != ZVAI_INVALID_PACKED_KEY && s < numSlots ? m_streamingCollection->getInstanceAt(s) : ZV_NULL;
            // Stored keys are checked like the others: only a loaded section's original face can be re-cut.
            const int f = int(key & (ZVAI_MAX_NUM_FACES - 1));
            if (instance == ZV_NULL || s >= m_meshInfos.getSize() || f >= instance->getNumOriginalFaces())
            {
                continue;
            }
            const int inUncut = uncutFaceKeys.indexOf(key);
            if (inUncut >= 0)
            {
                removeSwapLast(uncutFaceKeys, inUncut);
                cutFaceKeys.pushBack(key);
            }
            else if (cutFaceKeys.indexOf(key) < 0)
            {
                cutFaceKeys.pushBack(key);
            }
        }
        m_forceRecutFaceKeys.clear();
    }
    // The step's faces wait in the queue (its room is reserved) until the step has run through.
    const int queuedBefore = m_forceRecutFaceKeys.getSize();
    queueAgain(m_forceRecutFaceKeys, cutFaceKeys);
    queueAgain(m_forceRecutFaceKeys, uncutFaceKeys);
    int queuedEnd = m_forceRecutFaceKeys.getSize();
    // A face both cut and restored is cut: restoring it is part of re-cutting.
    for (int i = uncutFaceKeys.getSize() - 1; i >= 0; --i)
    {
        if (cutFaceKeys.indexOf(uncutFaceKeys[i]) >= 0)
        {
            removeSwapLast(uncutFaceKeys, i);
        }
    }

    if (cutFaceKeys.isEmpty() && uncutFaceKeys.isEmpty() && m_forceClearanceCalcFaceKeys.isEmpty())
    {
        ZV_TIMER_END_LIST();
        return false;
    }

    zvArray<zvInt32> updatedSections;
    zvArray<int> userEdgeSectionList;
    zvaiNavMeshCutterSavepoint savepoint;
    zvSetUint32 userEdgeSections;
    const bool stepped = !cutFaceKeys.isEmpty() || !uncutFaceKeys.isEmpty();
    if (stepped)
    {
        ZV_ASSERT(0x3EC19D55, m_streamingCollection, "m_streamingCollection");

        // Restoring and cutting change the sections together: a block refused in either puts the
        // sections back as they were before both. The faces' user edges come off after the save, so
        // that a step put back keeps them; the sections they lead to are saved through those edges.
        savepoint.seedKeys(cutFaceKeys);
        savepoint.seedKeys(uncutFaceKeys);
        // Resetting them all, the clearance step below rebuilds every cache whatever the step does.
        const bool saved = savepoint.take(*m_streamingCollection, m_meshInfos, m_connectivityInfo.m_storage,
                                          cutFaceKeys, m_clearanceResetMethod == CLEARANCE_RESET_ALL) &&
                           !watch.failed();
        if (saved)
        {
            zvArray<zvaiGraphUtils::ClusterUserEdge> clusterEdges;
            const int count = removeUserEdges(m_streamingCollection, cutFaceKeys, userEdgeSectionList, clusterEdges);
            if (stepCuts(selector, params, cutFaceKeys, uncutFaceKeys, taskQueue, threadPool, watch, savepoint, count,
                         userEdgeSectionList, updatedSections, queuedEnd, clusterEdges))
            {
                for (int i = 0; i < clusterEdges.getSize(); ++i)
                {
                    zvaiGraphUtils::removeClusterUserEdge(clusterEdges[i], *m_streamingCollection);
                }
            }
        }
    }

    if (watch.failed())
    {
        ZV_ASSERT(0x7CCBCA2C, false, "Out of memory on PPU/CPU during nav mesh cutting.");
    }
    else if (queuedEnd > queuedBefore)
    {
        // Only the faces a failed face cut queued stay.
        m_forceRecutFaceKeys.removeAtAndCopy(queuedBefore, queuedEnd - queuedBefore);
    }

    ZV_TIMER_SPLIT_LIST("Streset clearance cache");
    for (int i = 0; i < userEdgeSectionList.getSize(); ++i)
    {
        userEdgeSections.insert(zvUint32(userEdgeSectionList[i]));
    }
    resetClearanceCaches(updatedSections, userEdgeSections, cutFaceKeys, &savepoint);
    if (stepped)
    {
        layOutPieceBoxes();
    }

    if (m_performValidationChecks)
    {
        ZV_TIMER_SPLIT_LIST("StValidate");
        ZV_ASSERT(0x5419B139, isValid(), "isValid()");
        zvaiStreamingCollection::validateCollection(*m_streamingCollection, true, true);
    }
    const bool changed = !cutFaceKeys.isEmpty() || !uncutFaceKeys.isEmpty();
    ZV_TIMER_END_LIST();
    return changed;
}

bool zvaiNavMeshCutter::stepCuts(zvaiNavMeshSilhouetteSelector& selector,
                                 const zvaiSilhouetteGenerationParameters& params, zvArray<zvUint32>& cutFaceKeys,
                                 zvArray<zvUint32>& uncutFaceKeys, zvTaskQueue* taskQueue, zvThreadPool* threadPool,
                                 const zvAllocationWatch& watch, zvaiNavMeshCutterSavepoint& savepoint, int count,
                                 zvArray<int>& userEdgeSectionList, zvArray<zvInt32>& updatedSections, int& queuedEnd,
                                 zvArray<zvaiGraphUtils::ClusterUserEdge>& clusterEdges)
{
    ZV_TIMER_SPLIT_LIST("Stuncut");
    zvArray<zvUint32> updatedFaceKeys;
    updatedFaceKeys.append(cutFaceKeys.begin(), cutFaceKeys.getSize());
    updatedFaceKeys.append(uncutFaceKeys.begin(), uncutFaceKeys.getSize());
    std::sort(updatedFaceKeys.begin(), updatedFaceKeys.end());

    SavedConnectivity changedEdges;
    zvArray<zvUint32> extraFaceKeys;
    restoreUncoveredNeighbours(selector, uncutFaceKeys, updatedFaceKeys, changedEdges, extraFaceKeys);
    // The neighbours restored with them are the step's faces too, queued only until it has run through.
    queuedEnd = m_forceRecutFaceKeys.getSize();
    if (!extraFaceKeys.isEmpty())
    {
        // Only faces not already updated: a repeat would be restored and cut twice.
        zvArray<zvUint32> fresh;
        for (int i = 0; i < extraFaceKeys.getSize(); ++i)
        {
            if (!std::binary_search(updatedFaceKeys.begin(), updatedFaceKeys.end(), extraFaceKeys[i]) &&
                fresh.indexOf(extraFaceKeys[i]) < 0)
            {
                fresh.pushBack(extraFaceKeys[i]);
            }
        }
        cutFaceKeys.append(fresh.begin(), fresh.getSize());
        queueAgain(m_forceRecutFaceKeys, fresh);
        queuedEnd = m_forceRecutFaceKeys.getSize();
        updatedFaceKeys.append(fresh.begin(), fresh.getSize());
        count += removeUserEdges(m_streamingCollection, fresh, userEdgeSectionList, clusterEdges);
        std::sort(updatedFaceKeys.begin(), updatedFaceKeys.end());
    }
    gatherUpdatedSections(updatedFaceKeys, updatedSections);
    uncutFaces(updatedSections, updatedFaceKeys, count == 0);
    restoreFaceConnectivity(*m_streamingCollection, extraFaceKeys, changedEdges);
    for (int i = 0; i < changedEdges.m_storage.getCapacity(); ++i)
    {
        if (changedEdges.m_storage.isSlotUsed(i))
        {
            m_connectivityInfo.m_storage.insert(changedEdges.m_storage.m_elem[i]);
        }
    }

    zvArray<zvaiFaceCutResults> results;
    results.setSize(cutFaceKeys.getSize());
    const bool bothThreading = taskQueue && threadPool;
    const bool oneThreading = (taskQueue == ZV_NULL) != (threadPool == ZV_NULL);
    ZV_ASSERT(0x75F934F2, !oneThreading, "Either both or neither taskQueue and threadPool should be provided.");
    if (results.getSize() != cutFaceKeys.getSize())
    {
        // The heap refused the results: nothing is cut, and the watch puts the step back for the next one.
    }
    else if (bothThreading)
    {
        ZV_TIMER_SPLIT_LIST("StintersectMT");
        intersectMT(cutFaceKeys, selector, params, taskQueue, threadPool, results);
    }
    else
    {
        ZV_TIMER_SPLIT_LIST("StintersectST");
        intersectST(cutFaceKeys, selector, params, results);
    }
    // A face the face cutter failed on is applied whole and cut again next step.
    for (int i = 0; i < results.getSize(); ++i)
    {
        if (results[i].m_resultBits & zvaiFaceCutResults::CUT_FAILED)
        {
            results[i].m_resultBits = zvaiFaceCutResults::NO_CUTS;
            m_forceRecutFaceKeys.pushBack(results[i].m_faceKey);
        }
    }
    const bool applied = applyCutsWatched(updatedSections, results, cutFaceKeys, watch, &savepoint, &updatedFaceKeys);
    if (!applied)
    {
        savepoint.restore();
    }
    results.clearAndDeallocate();
    return applied;
}

void zvaiNavMeshCutter::restoreUncoveredNeighbours(const zvaiNavMeshSilhouetteSelector& selector,
                                                   zvArray<zvUint32>& uncutFaceKeys, zvArray<zvUint32>& updatedFaceKeys,
                                                   SavedConnectivity& changedEdges, zvArray<zvUint32>& extraFaceKeys)
{
    // A hidden neighbour of the restored faces that no silhouette lists was cut only to link it to
    // them: kept, it would stay a piece for good, since no obstacle leaving it marks it for restoring.
    // It is restored with them, and its own neighbours are relinked in turn.
    zvArray<zvUint32> wave;
    prepareUncut(uncutFaceKeys, updatedFaceKeys, changedEdges, extraFaceKeys, &selector, &wave);
    while (!wave.isEmpty())
    {
        queueAgain(m_forceRecutFaceKeys, wave);
        uncutFaceKeys.append(wave.begin(), wave.getSize());
        updatedFaceKeys.append(wave.begin(), wave.getSize());
        std::sort(updatedFaceKeys.begin(), updatedFaceKeys.end());
        zvArray<zvUint32> restoring;
        restoring.swap(wave);
        prepareUncut(restoring, updatedFaceKeys, changedEdges, extraFaceKeys, &selector, &wave);
    }
}

void zvaiNavMeshCutter::intersectST(const zvArray<zvUint32>& cutFaceKeys, zvaiNavMeshSilhouetteSelector& selector,
                                    const zvaiSilhouetteGenerationParameters& params,
                                    zvArray<zvaiFaceCutResults>& results)
{
    const bool sizesAgree = results.getSize() == cutFaceKeys.getSize();
    ZV_ASSERT(0x67AAE2EC, sizesAgree, "results.getSize() == faceKeys.getSize()");
    const int n = zvMin2(results.getSize(), cutFaceKeys.getSize());
    if (zvaiFaceCutterHooks::s_create == ZV_NULL)
    {
        ZV_WARN(0x67AAE2EF, "No face cutter is registered; link the AI internal library to cut nav-mesh faces.");
        for (int i = 0; i < n; ++i)
        {
            results[i].m_faceKey = cutFaceKeys[i];
            results[i].m_resultBits = zvaiFaceCutResults::NO_CUTS;
        }
        return;
    }
    zvaiFaceCutterInterface* cutter = zvaiFaceCutterHooks::s_create(m_useNewCutter);
    if (cutter == ZV_NULL)
    {
        // The heap refused the face cutter: every face fails as it would on running out part-way.
        ZV_ASSERT(0x7CCBCA2C, false, "Out of memory on PPU/CPU during nav mesh cutting.");
        for (int i = 0; i < n; ++i)
        {
            results[i].releaseData();
            results[i].m_faceKey = cutFaceKeys[i];
            results[i].m_resultBits = zvaiFaceCutResults::NO_CUTS | zvaiFaceCutResults::CUT_FAILED;
        }
        return;
    }
    if (m_domainQuantum > 0.0f)
    {
        cutter->setDomainQuantum(m_domainQuantum);
    }
    for (int i = 0; i < n; ++i)
    {
        const zvUint32 key = cutFaceKeys[i];
        zvArray<zvArray<zvVector4f>> silhouettes;
        zvArray<zvInt32> materialIds;
        ZV_TIMER_BEGIN("TtgatherSilhouettes");
        selector.gatherSilhouettesForFace(this, key, params, silhouettes, materialIds);
        ZV_TIMER_END();
        const zvaiNavMeshInstance* instance =
            m_streamingCollection->getInstanceAt(int(zvaiGetRuntimeIdFromPacked(key)));
        const zvaiNavMesh* mesh = instance->getOriginalMesh();
        const bool climbing = mesh && (mesh->m_flags & zvaiNavMesh::MESH_CLIMBING) != 0;
        const zvaiNavMesh::Face& face = instance->getFace(int(zvaiGetIndexFromPacked(key)));
        zvArray<zvVector4f> loop;
        zvArray<zvInt32> remap;
        loop.reserve(face.m_numEdges + 1);
        remap.reserve(face.m_numEdges);
        bool ok = true;
        if (!silhouettes.isEmpty())
        {
            const zvReal s = params.m_maxSilhouetteSize;
            ok = cutter->addFaceLoop(*instance, m_up, climbing, key, zvVector4f(s, s, s, s), loop, remap);
        }
        else
        {
            cutter->reset(key);
        }
        for (int j = 0; j < silhouettes.getSize(); ++j)
        {
            const zvInt32 material = j < materialIds.getSize() ? materialIds[j] : -1;
            ok = cutter->addSilLoop(silhouettes[j].begin(), silhouettes[j].getSize(), material) && ok;
        }
        ok = cutter->computeCxDecompOfCutFace(results[i], loop, remap) && ok;
        ZV_ASSERT(0x7CCBCA2C, ok, "Out of memory on PPU/CPU during nav mesh cutting.");
        if (!ok)
        {
            results[i].releaseData();
            results[i].m_faceKey = key;
            results[i].m_resultBits = zvaiFaceCutResults::NO_CUTS | zvaiFaceCutResults::CUT_FAILED;
        }
    }
    zvaiFaceCutterHooks::s_destroy(cutter);
}

void zvaiNavMeshCutter::intersectMT(const zvArray<zvUint32>& cutFaceKeys, zvaiNavMeshSilhouetteSelector& selector,
                                    const zvaiSilhouetteGenerationParameters& params, zvTaskQueue* taskQueue,
                                    zvThreadPool* threadPool, zvArray<zvaiFaceCutResults>& results)
{
    const bool sizesAgree = results.getSize() == cutFaceKeys.getSize();
    ZV_ASSERT(0x67AAE2EC, sizesAgree, "results.getSize() == faceKeys.getSize()");
    const int n = zvMin2(results.getSize(), cutFaceKeys.getSize());
    if (n == 0)
    {
        return;
    }
    // One contiguous, aligned block: the graph holds plain pointers into it.
    void* block = ::operator new(sizeof(zvaiNavMeshCutFaceTask) * size_t(n), std::align_val_t(16));
    zvaiNavMeshCutFaceTask* tasks = static_cast<zvaiNavMeshCutFaceTask*>(block);
    zvArray<zvUint32> unfilled;
    zvArray<int> runnable;
    for (int i = 0; i < n; ++i)
    {
        zvaiNavMeshCutFaceTask* task = new (&tasks[i]) zvaiNavMeshCutFaceTask();
        task->m_results = &results[i];
        task->m_generationParams = &params;
        task->m_useNewCutter = m_useNewCutter;
        task->m_domainQuantum = m_domainQuantum;
        selector.setupMultithreadedFaceTask(this, cutFaceKeys[i], *task);
        ZV_ASSERT(0xFF00FF00, (zvUlong(task->m_results) & 15) == 0,
                  "(zvUlong(task.m_results) & ZV_NATIVE_ALIGN_CHECK) == 0");
        // A task the selector left unfilled has no face to cut: that face is cut here instead.
        if (task->m_meshInstance == ZV_NULL || task->m_faceKey != cutFaceKeys[i])
        {
            unfilled.pushBack(cutFaceKeys[i]);
        }
        else
        {
            runnable.pushBack(i);
        }
    }
    zvArray<zvaiNavMeshCutFaceTask*> run;
    for (int k = 0; k < runnable.getSize(); ++k)
    {
        run.pushBack(&tasks[runnable[k]]);
    }
    if (!run.isEmpty())
    {
        runCutFaceTasks(run, taskQueue, threadPool);
    }
    if (!unfilled.isEmpty())
    {
        zvArray<zvaiFaceCutResults> single;
        single.setSize(unfilled.getSize());
        intersectST(unfilled, selector, params, single);
        for (int i = 0, u = 0; i < n && u < unfilled.getSize(); ++i)
        {
            if (tasks[i].m_meshInstance == ZV_NULL || tasks[i].m_faceKey != cutFaceKeys[i])
            {
                results[i] = single[u++];
            }
        }
    }
    for (int i = n - 1; i >= 0; --i)
    {
        tasks[i].~zvaiNavMeshCutFaceTask();
    }
    ::operator delete(block, std::align_val_t(16));
}

void zvaiNavMeshCutter::runCutFaceTasks(const zvArray<zvaiNavMeshCutFaceTask*>& tasks, zvTaskQueue* taskQueue,
                                        zvThreadPool* threadPool)
{
    // A graph holds at most 0xFFFF tasks: more faces than that run as several graphs, one after another.
    for (int first = 0; first < tasks.getSize();)
    {
        zvTaskGraph graph;
        int i = first;
        for (; i < tasks.getSize() && graph.getNumTasks() < 0xFFFF; ++i)
        {
            ZV_ASSERT(0xFF00FF00, (zvUlong(tasks[i]) & 15) == 0, "(zvUlong(task) & ZV_NATIVE_ALIGN_CHECK) == 0");
            graph.addReferencedTask(tasks[i], 1);
        }
        zvaiGraphUtils::runTaskGraph(graph, taskQueue, threadPool);
        first = i;
    }
}
