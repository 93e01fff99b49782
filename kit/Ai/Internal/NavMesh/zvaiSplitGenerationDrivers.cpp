// The split-generation drivers: the chunk boxes, one generation per chunk
// (on the calling thread, or as tasks on a queue and pool), each chunk's
// objects shelved, then the chunks combined. A chunk whose generation ran out
// of resources, or that could not be shelved, fails the run: combining it as
// it stands would hand out a mesh with a hole.

#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationUtils.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/Graph/zvaiGraphUtils.h>
#include <Ai/Pathfinding/Multithreaded/Task/Generation/zvaiNavMeshGenerationTask.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/Utilities/Hierarchy/zvaiHierarchyUtils.h>
#include <Ai/Pathfinding/Utilities/Serialize/ValidateRange/zvaiValidateRange.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiChunkShelver.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiCuttingGeometryInfo.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationSnapshot.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Error/zvWarnOnce.h>
#include <Common/Base/System/Hardware/zvStopwatch.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace
{
    // Runs split nav mesh generation from input geometry to one combined mesh. Both public drivers
    // go through runSplit, which computes the chunk boxes, lets the driver fill a shelver with
    // each chunk's objects, and then combines what was shelved. The shelver is the only link
    // between the chunk step and the combination, and objects are kept in it by zero-based chunk
    // index. The serial path finishes one chunk before it starts the next, while the task path
    // plans all chunks, runs them, and then shelves on the calling thread. A snapshot of the input
    // can be saved first and replayed later through the serial driver.
    typedef zvaiSplitGenerationUtils Utils;

    // This one test decides in both chunk paths whether a graph is made and shelved, so the two
    // must keep sharing it. With simplification all at once or in two passes, no chunk gets a
    // graph even when m_generateClusterGraphs is set.
    bool usesClusterGraphs(const Utils::Settings& splitSettings)
    {
        return splitSettings.m_generateClusterGraphs &&
               splitSettings.m_simplificationOptions != Utils::SIMPLIFY_ALL_AT_ONCE &&
               splitSettings.m_simplificationOptions != Utils::SIMPLIFY_TWO_PASS;
    }

    /// The name of chunk i's generation snapshot, empty when the run writes none.
    zvStringPtr chunkSnapshotName(const zvaiNavMeshGenerationSettings& settings, int chunk)
    {
        if (settings.m_snapshotFilename.cString() == ZV_NULL || settings.m_snapshotFilename.cString()[0] == '\0')
        {
            return zvStringPtr("");
        }
        return Utils::SerializingChunkShelver::makeChunkFilename(settings.m_snapshotFilename.cString(),
                                                                 "_meshsnapshot_%d.zvt", chunk);
    }

    void fillClusterSettings(const zvaiNavMeshGenerationSettings& settings, const Utils::Settings& splitSettings,
                             zvaiHierarchyUtils::ClusterSettings& out)
    {
        // Only these three fields are set; the others keep what the ClusterSettings constructor
        // gave them. The cost modifier is passed on as a pointer, so it must stay alive until
        // clustering has ended.
        out.m_desiredFacesPerCluster = splitSettings.m_desiredFacesPerCluster;
        out.m_searchParameters.m_up = settings.m_up;
        out.m_searchParameters.m_costModifier = splitSettings.m_costModifier;
    }

    float secondsSince(zvUint64 start)
    {
        // The subtraction is done on the unsigned tick values and only the difference is made
        // signed, so a large absolute count does no harm.
        return float(zvStopwatch::ticksToSeconds(zvInt64(zvStopwatch::getTickCounter() - start)));
    }

    // A chunk that skips generation has nobody to compute its bounds, so its mesh gets this box by
    // hand before it is shelved.
    void setZeroAabb(zvaiNavMesh& mesh)
    {
        mesh.m_aabb.m_min.setZero();
        mesh.m_aabb.m_max.setZero();
    }

    /// Runs a driver's chunk step between the chunk boxes and the combination.
    template <typename GenerateFn>
    zvResult runSplit(const zvaiNavMeshGenerationSettings& settings, const Utils::Settings& splitSettings,
                      const zvGeometry& geometry, zvaiNavMesh& meshOut, zvaiDirectedGraphExplicitCost* graphOut,
                      Utils::ProgressListener* listener, GenerateFn generate)
    {
        if (splitSettings.m_saveInputSnapshot)
        {
            // Saved before the boxes are computed, so the input is on disk even when a later step
            // fails. A snapshot that can't be written gives a warning and does not stop the run.
            Utils::saveInputSnapshot(settings, splitSettings, geometry);
        }
        const int upAxis = Utils::getUpAxis(settings.m_up);
        zvArray<zvAabb> boxes;
        if (Utils::computeChunkAabbs(geometry, splitSettings, upAxis, settings.m_boundsAabb, boxes).isFailure())
        {
            return ZV_FAILURE;
        }
        // Lives on this stack frame until combineChunks has returned, which is why the chunk step
        // and the combination sit in the same function. It is made even when the caller supplies a
        // shelver, and then stays unused.
        Utils::MemoryChunkShelver ownShelver(boxes.getSize());
        Utils::ChunkShelver& shelver = splitSettings.m_shelver != ZV_NULL ? *splitSettings.m_shelver : ownShelver;
        if (generate(shelver, boxes).isFailure())
        {
            return ZV_FAILURE;
        }
        return Utils::combineChunks(shelver, boxes.getSize(), settings, splitSettings, meshOut, graphOut, listener);
    }
} // namespace

zvResult zvaiSplitGenerationUtils::generateSplitNavMesh(const zvaiNavMeshGenerationSettings& settings,
                                                        const Settings& splitSettings, const zvGeometry& geometry,
                                                        zvaiNavMesh& meshOut, zvaiDirectedGraphExplicitCost* graphOut,
                                                        ProgressListener* listener)
{
    // The lambda captures by reference, which works because runSplit calls it before returning and
    // does not keep it.
    return runSplit(
        settings, splitSettings, geometry, meshOut, graphOut, listener,
        [&](ChunkShelver& shelver, const zvArray<zvAabb>& boxes)
        { return generateChunks(shelver, boxes.getSize(), geometry, settings, splitSettings, boxes, listener); });
}

zvResult zvaiSplitGenerationUtils::generateSplitNavMeshMultithreaded(const zvaiNavMeshGenerationSettings& settings,
                                                                     const Settings& splitSettings,
                                                                     const TaskContext& context,
                                                                     const zvGeometry& geometry, zvaiNavMesh& meshOut,
                                                                     zvaiDirectedGraphExplicitCost* graphOut)
{
    // The null listener means that the combination reports no progress here either. The context is
    // seen only by the chunk step, so its abort flag is not passed to combineChunks.
    return runSplit(settings, splitSettings, geometry, meshOut, graphOut, ZV_NULL,
                    [&](ChunkShelver& shelver, const zvArray<zvAabb>& boxes) {
                        return generateChunksMultithreaded(shelver, geometry, settings, splitSettings, context, boxes);
                    });
}

// Stops at the first failed chunk. Chunks shelved before it stay in the shelver, which matters to
// a caller that passed in its own.
zvResult zvaiSplitGenerationUtils::generateChunks(ChunkShelver& shelver, int numChunks, const zvGeometry& geometry,
                                                  const zvaiNavMeshGenerationSettings& settings,
                                                  const Settings& splitSettings, const zvArray<zvAabb>& chunkAabbs,
                                                  ProgressListener* listener)
{
    for (int i = 0; i < numChunks; ++i)
    {
        const zvResult result =
            generateChunk(i, numChunks, shelver, geometry, settings, splitSettings, chunkAabbs, listener);
        // Comes before the result is tested, so maintenance also runs after a failed chunk. By
        // then generateChunk has given up its own references to the chunk's objects.
        if (zvMemorySystem* memorySystem = zvMemorySystem::getInstancePtr())
        {
            memorySystem->runMaintenance();
        }
        if (result.isFailure())
        {
            return ZV_FAILURE;
        }
    }
    return ZV_SUCCESS;
}

// Generates, clusters and shelves a single chunk. After the setup, failures are gathered in ok
// instead of returning early, so that every path reaches the removeReference calls at the end. The
// mesh is shelved last and only if all before it worked, so a failed chunk may leave cutting
// geometry or a graph on the shelf without a mesh.
zvResult zvaiSplitGenerationUtils::generateChunk(int chunk, int numChunks, ChunkShelver& shelver,
                                                 const zvGeometry& geometry,
                                                 const zvaiNavMeshGenerationSettings& settings,
                                                 const Settings& splitSettings, const zvArray<zvAabb>& chunkAabbs,
                                                 ProgressListener* listener)
{
    // numChunks and the box array come in separately. With numChunks 5 and four boxes, chunks 0 to
    // 3 run and chunk 4 fails here instead of reading past the array.
    if (chunk < 0 || chunk >= chunkAabbs.getSize())
    {
        return ZV_FAILURE;
    }
    const zvStringPtr snapshotName = chunkSnapshotName(settings, chunk);
    zvaiNavMeshGenerationSettings* chunkSettings = new zvaiNavMeshGenerationSettings;
    zvaiNavMesh* mesh = new zvaiNavMesh;
    if (chunkSettings == ZV_NULL || mesh == ZV_NULL)
    {
        // One of the two allocations may have worked, so each is tested and released by itself.
        if (chunkSettings != ZV_NULL)
            chunkSettings->removeReference();
        if (mesh != ZV_NULL)
            mesh->removeReference();
        return ZV_FAILURE;
    }
    setupChunkSettings(settings, splitSettings, chunkAabbs[chunk], snapshotName.cString(), *chunkSettings);

    // Listeners count chunks from 1, the shelver and file names from 0: index 0 of 4 is reported
    // as chunk 1 of 4.
    if (listener != ZV_NULL)
        listener->chunkStarted(chunk + 1, numChunks);
    const zvUint64 start = zvStopwatch::getTickCounter();
    bool ok = true;
    // This looks at the whole input, not at the chunk's box. A chunk with an empty box still goes
    // through generation here, whereas the multithreaded path skips it.
    if (geometry.m_triangles.getSize() > 0)
    {
        // Null has two meanings here: cutting geometry is not wanted, or its allocation failed.
        // The test after generation calls needsCuttingGeometry again to tell them apart, and only
        // the second fails the chunk.
        zvaiCuttingGeometryInfo* cutting = needsCuttingGeometry(splitSettings) ? new zvaiCuttingGeometryInfo : ZV_NULL;
        zvaiNavMeshGenerationOutputs outputs;
        outputs.m_navMesh = mesh;
        if (cutting != ZV_NULL)
        {
            // Generation writes straight into the members of cutting, so that object must outlive
            // the call.
            outputs.m_weldedGeometry = &cutting->m_geometry;
            outputs.m_cuttingTriangles = &cutting->m_cuttingTriangles;
        }
        const zvaiNavMeshGenerationResult generated =
            zvaiNavMeshGenerationUtils::generateNavMeshOutputs(*chunkSettings, geometry, outputs, ZV_NULL);
        // An empty chunk is normal; one that ran out of resources is not a part of the level.
        ok = generated != GENERATION_OUT_OF_RESOURCES && (!needsCuttingGeometry(splitSettings) || cutting != ZV_NULL);
        if (cutting != ZV_NULL)
        {
            ZV_ASSERT(
                0x192B1A5F, cutting->m_geometry.m_triangles.getSize() == cutting->m_cuttingTriangles.getSize(),
                "cuttingGeometry->m_geometry.m_triangles.getSize() == cuttingGeometry->m_cuttingTriangles.getSize()");
            // The && keeps the output of a failed generation off the shelf, while the release
            // below happens either way.
            ok = ok && shelver.shelveCuttingGeometry(chunk, cutting).isSuccess();
            cutting->removeReference();
        }
    }
    else
    {
        setZeroAabb(*mesh);
    }
    // Sent for a failed chunk too, so a listener can't take this call as a sign of success.
    if (listener != ZV_NULL)
        listener->chunkGenerated(chunk + 1, *mesh, numChunks, secondsSince(start));

    if (ok && usesClusterGraphs(splitSettings))
    {
        zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost;
        if (graph == ZV_NULL)
        {
            ok = false;
        }
        else
        {
            if (listener != ZV_NULL)
                listener->clusteringStarted(chunk + 1, numChunks);
            zvaiHierarchyUtils::ClusterSettings clusterSettings;
            fillClusterSettings(settings, splitSettings, clusterSettings);
            // Clustering comes before the mesh is shelved, so the shelved mesh is the one the
            // graph was made from.
            zvaiHierarchyUtils::clusterNavMesh(*mesh, *graph, &clusterSettings);
            // A plain assignment loses no earlier failure, since this branch is entered only while
            // ok is true.
            ok = shelver.shelveClusterGraph(chunk, graph).isSuccess();
            // The time still counts from the start of generation, so it covers generation and
            // clustering together. With 2 s of generation and 1 s of clustering the listener gets
            // about 3, not 1.
            if (listener != ZV_NULL)
                listener->chunkClustered(chunk + 1, *mesh, *graph, numChunks, secondsSince(start));
            graph->removeReference();
        }
    }
    ok = ok && shelver.shelveNavMesh(chunk, mesh).isSuccess();
    mesh->removeReference();
    chunkSettings->removeReference();
    return ok ? zvResult(ZV_SUCCESS) : zvResult(ZV_FAILURE);
}

// Returns nothing: a missing name, a failed allocation and a failed save all end in the same
// warning, and the caller carries on.
void zvaiSplitGenerationUtils::saveInputSnapshot(const zvaiNavMeshGenerationSettings& settings,
                                                 const Settings& splitSettings, const zvGeometry& geometry)
{
    const char* fileName = splitSettings.m_snapshotFilename.cString();
    bool written = false;
    if (fileName != ZV_NULL && fileName[0] != '\0')
    {
        zvaiSplitGenerationSnapshot* snapshot = new zvaiSplitGenerationSnapshot(geometry, settings, splitSettings);
        if (snapshot != ZV_NULL)
        {
            // A failed save leaves the snapshot that was there whole.
            written =
                zvSerializeUtil::saveTagfileToFile(snapshot, zvaiSplitGenerationSnapshotClass, fileName).isSuccess();
            delete snapshot;
        }
    }
    if (!written)
    {
        ZV_WARN_ONCE(0x73955703, "Couldn't create snapshot.");
    }
}

namespace
{
    /// A rerun reads outside input: it must write no files of its own and must not run with settings
    /// the generation cannot take.
    void clearSnapshotSwitches(zvaiNavMeshGenerationSettings& settings, Utils::Settings& splitSettings)
    {
        settings.m_saveInputSnapshot = false;
        settings.m_snapshotFilename = "";
        settings.m_simplificationSettings.m_saveInputSnapshot = false;
        settings.m_simplificationSettings.m_snapshotFilename = "";
        // Each override entry carries simplification settings of its own with a separate snapshot
        // switch, so clearing the main ones is not enough.
        for (zvaiNavMeshGenerationSettings::OverrideSettings& entry : settings.m_overrideSettings)
        {
            entry.m_simplificationSettings.m_saveInputSnapshot = false;
            entry.m_simplificationSettings.m_snapshotFilename = "";
        }
        splitSettings.m_saveInputSnapshot = false;
        splitSettings.m_snapshotFilename = "";
        // With a null shelver runSplit falls back to its own in-memory one, and the null cost
        // modifier is what fillClusterSettings then hands to clustering. No pointer from the
        // loaded object is followed for either.
        splitSettings.m_shelver = ZV_NULL;
        splitSettings.m_costModifier = ZV_NULL;
    }
} // namespace

// Loads a snapshot, clears its switches, checks the ranges and runs the serial driver without a
// listener. If loading or checking fails, meshOut and graphOut have not been touched.
zvResult zvaiSplitGenerationUtils::generateFromSnapshotFile(const char* fileName, zvaiNavMesh& meshOut,
                                                            zvaiDirectedGraphExplicitCost* graphOut)
{
    zvaiSplitGenerationSnapshot* snapshot = ZV_NULL;
    if (fileName != ZV_NULL)
    {
        if (zvObjectResource* resource = zvSerializeUtil::loadFromFile(fileName))
        {
            // Stealing moves ownership of the contents from the resource to this function. That is
            // why the resource can be released at once and the snapshot has to be deleted on each
            // later path.
            snapshot = static_cast<zvaiSplitGenerationSnapshot*>(
                resource->stealContentsPointer(zvaiSplitGenerationSnapshotClass.getName(),
                                               zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry()));
            resource->removeReference();
        }
    }
    if (snapshot == ZV_NULL)
    {
        ZV_WARN(0x11D3F5C9, "Couldn't load snapshot.");
        return ZV_FAILURE;
    }
    zvaiNavMeshGenerationSettings& settings = snapshot->m_generationSnapshot.m_settings;
    clearSnapshotSwitches(settings, snapshot->m_splitSettings);
    // Kept in a variable so that both objects are validated even if the first is out of range;
    // putting both calls into one && would skip the second.
    const bool inRange = zvaiValidateRange::validateObject(&settings, zvaiNavMeshGenerationSettingsClass);
    if (!(zvaiValidateRange::validateObject(&snapshot->m_splitSettings, zvaiSplitGenerationUtilsSettingsClass) &&
          inRange))
    {
        ZV_WARN(0x11D3F5C9, "Couldn't load snapshot.");
        delete snapshot;
        return ZV_FAILURE;
    }
    const zvResult result = generateSplitNavMesh(settings, snapshot->m_splitSettings,
                                                 snapshot->m_generationSnapshot.m_geometry, meshOut, graphOut, ZV_NULL);
    // The settings and geometry passed to the driver are references into the snapshot, so it can
    // go only after the run has returned.
    delete snapshot;
    return result;
}

namespace
{
    /// The task graph takes tasks on 16-byte boundaries only; an array of these keeps every element on one.
    template <typename Task> struct alignas(16) OnTaskBoundary
    {
        Task m_task;
    };
} // namespace

// Works in stages: plan the tasks for all chunks, run them, check their results, then shelve. The
// shelver is called only from this thread, after the tasks, so it needs no locking for this use. A
// failure anywhere clears ok and falls through to the common release at the end.
zvResult zvaiSplitGenerationUtils::generateChunksMultithreaded(ChunkShelver& shelver, const zvGeometry& geometry,
                                                               const zvaiNavMeshGenerationSettings& settings,
                                                               const Settings& splitSettings,
                                                               const TaskContext& context,
                                                               const zvArray<zvAabb>& chunkAabbs)
{
    const int n = chunkAabbs.getSize();
    const bool needsCut = needsCuttingGeometry(splitSettings);
    const bool withGraphs = usesClusterGraphs(splitSettings);

    // These arrays are indexed by chunk number, not by the sorted order used below. An entry stays
    // null until its object is made, and the release loop relies on that after an early break.
    std::vector<zvaiNavMeshGenerationSettings*> chunkSettings(size_t(n), ZV_NULL);
    std::vector<zvaiNavMesh*> meshes(size_t(n), ZV_NULL);
    std::vector<zvaiCuttingGeometryInfo*> cutting(size_t(n), ZV_NULL);
    std::vector<zvaiDirectedGraphExplicitCost*> graphs(size_t(n), ZV_NULL);
    // Given its full size now because clustering tasks keep pointers to its elements; growing it
    // later would leave them dangling.
    std::vector<zvaiHierarchyUtils::ClusterSettings> clusterSettings(static_cast<size_t>(n));
    std::vector<OnTaskBoundary<zvaiNavMeshGenerationTask>> generationTasks;
    std::vector<OnTaskBoundary<zvaiNavMeshClusteringTask>> clusteringTasks;
    // Reserved before the first task is made: the graph holds pointers into both arrays.
    generationTasks.reserve(size_t(n));
    clusteringTasks.reserve(size_t(n));
    zvArray<zvTask*> tasks;
    zvArray<zvaiGraphUtils::TaskDependency> dependencies;
    // A chunk adds at most two tasks and one dependency. For 4 chunks that is at most 8 tasks and
    // 4 dependencies, so the pushBack calls below stay within the reserved space.
    bool ok = tasks.reserve(2 * n).isSuccess() && dependencies.reserve(2 * n).isSuccess();

    // Largest chunks first, so that no long chunk starts last; ties in chunk order.
    std::vector<std::pair<int, int>> order;
    order.reserve(size_t(n));
    for (int c = 0; c < n; ++c)
    {
        // For triangle counts 10, 50, 0, 50 in chunks 0 to 3, the sorted order is 1, 3, 0, 2.
        order.emplace_back(countTrianglesInAabb(geometry, chunkAabbs[c]), c);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    for (const std::pair<int, int>& entry : order)
    {
        if (!ok)
            break;
        // From here on c is the real chunk number, so results land on the right shelf whatever
        // order the tasks were queued in.
        const int c = entry.second;
        const zvStringPtr snapshotName = chunkSnapshotName(settings, c);
        chunkSettings[c] = new zvaiNavMeshGenerationSettings;
        meshes[c] = new zvaiNavMesh;
        if (chunkSettings[c] == ZV_NULL || meshes[c] == ZV_NULL)
        {
            ok = false;
            break;
        }
        setupChunkSettings(settings, splitSettings, chunkAabbs[c], snapshotName.cString(), *chunkSettings[c]);
        if (entry.first > 0)
        {
            // Built as a local and then copied into the array, so whatever is set on it must also
            // be carried over by the task's copy constructor.
            zvaiNavMeshGenerationTask generation(chunkSettings[c], &geometry, meshes[c]);
            generation.m_abortFlag = context.m_abortFlag;
            generation.m_sharedCounter = context.m_counter;
            if (needsCut)
            {
                cutting[c] = new zvaiCuttingGeometryInfo;
                ok = cutting[c] != ZV_NULL;
                if (ok)
                {
                    generation.m_outputs.m_weldedGeometry = &cutting[c]->m_geometry;
                    generation.m_outputs.m_cuttingTriangles = &cutting[c]->m_cuttingTriangles;
                }
            }
            generationTasks.push_back({generation});
            // A task is identified by its position in tasks. If the first chunk has a graph,
            // generation is 0 and clustering 1, with the dependency 0 before 1; the next such
            // chunk gets 2 and 3.
            const int generationPosition = tasks.getSize();
            tasks.pushBack(&generationTasks.back().m_task);
            if (withGraphs)
            {
                graphs[c] = new zvaiDirectedGraphExplicitCost;
                // Keeps the earlier value of ok, because the cutting geometry allocation above may
                // already have failed.
                ok = ok && graphs[c] != ZV_NULL;
                fillClusterSettings(settings, splitSettings, clusterSettings[size_t(c)]);
                zvaiNavMeshClusteringTask clustering(meshes[c], graphs[c]);
                clustering.m_clusterSettings = &clusterSettings[size_t(c)];
                clustering.m_abortFlag = context.m_abortFlag;
                clustering.m_sharedCounter = context.m_counter;
                clusteringTasks.push_back({clustering});
                zvaiGraphUtils::TaskDependency dependency;
                dependency.m_first = zvaiGraphUtils::TaskId(generationPosition);
                dependency.m_second = zvaiGraphUtils::TaskId(tasks.getSize());
                tasks.pushBack(&clusteringTasks.back().m_task);
                dependencies.pushBack(dependency);
            }
        }
        else
        {
            // No task is made for a chunk without triangles, but its mesh, and its graph if
            // wanted, are still shelved so that each chunk has an entry. Its cutting geometry
            // stays null and is passed over.
            setZeroAabb(*meshes[c]);
            if (withGraphs)
            {
                graphs[c] = new zvaiDirectedGraphExplicitCost;
                ok = graphs[c] != ZV_NULL;
            }
        }
    }

    if (ok && !tasks.isEmpty())
    {
        // Task results are read right after this call, so it must not return before the tasks have
        // ended. With no tasks at all the call is skipped and the empty meshes are shelved as
        // usual.
        zvaiGraphUtils::buildTaskGraph(tasks, dependencies, context.m_taskQueue, context.m_threadPool);
    }
    // A stopped run is not a level: nothing of it is combined.
    if (ExitOnFlagCallback::isAborted(context.m_abortFlag))
    {
        ok = false;
    }
    for (const OnTaskBoundary<zvaiNavMeshGenerationTask>& entry : generationTasks)
    {
        // A task that never ran still holds GENERATION_ABORTED from its constructor, so it fails
        // the run just like one that was stopped midway.
        const zvaiNavMeshGenerationResult result = entry.m_task.m_result;
        ok = ok && result != GENERATION_OUT_OF_RESOURCES && result != GENERATION_ABORTED;
    }
    // The three loops go by kind: cutting geometry, then graphs, then meshes. Each stops at the
    // first failure, and so do the loops after it.
    for (int c = 0; c < n && ok; ++c)
    {
        if (needsCut && cutting[c] != ZV_NULL)
            ok = shelver.shelveCuttingGeometry(c, cutting[c]).isSuccess();
    }
    for (int c = 0; c < n && ok; ++c)
    {
        if (withGraphs)
            ok = graphs[c] != ZV_NULL && shelver.shelveClusterGraph(c, graphs[c]).isSuccess();
    }
    for (int c = 0; c < n && ok; ++c)
    {
        ok = meshes[c] != ZV_NULL && shelver.shelveNavMesh(c, meshes[c]).isSuccess();
    }

    // The tasks hold raw pointers to the objects released below, so they are destroyed first.
    generationTasks.clear();
    clusteringTasks.clear();
    // Gives up this function's reference on success and failure alike.
    for (int c = 0; c < n; ++c)
    {
        for (zvReferencedObject* object :
             {static_cast<zvReferencedObject*>(chunkSettings[c]), static_cast<zvReferencedObject*>(meshes[c]),
              static_cast<zvReferencedObject*>(cutting[c]), static_cast<zvReferencedObject*>(graphs[c])})
        {
            if (object != ZV_NULL)
                object->removeReference();
        }
    }
    return ok ? zvResult(ZV_SUCCESS) : zvResult(ZV_FAILURE);
}
