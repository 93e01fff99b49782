#include <Ai/Pathfinding/World/zvaiWorld.h>

#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiSilhouetteGenerator.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/NavVolume/zvaiDynamicNavVolumeMediator.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeUtils.h>
#include <Common/Base/Memory/Router/zvAllocationWatch.h>

#include <cmath>

namespace
{
    // An object of a loaded block is never counted and may already be cleaned up with its file
    // (a world loaded in place): no call is made on it.
    template <typename T> void releaseAll(zvArray<T*>& objects)
    {
        for (int i = 0; i < objects.getSize(); ++i)
        {
            if (objects[i] && zvReferencedObject::isCounted(objects[i]))
            {
                objects[i]->removeReference();
            }
        }
        objects.clearAndDeallocate();
    }

    template <typename T> void release(T*& object)
    {
        if (object && zvReferencedObject::isCounted(object))
        {
            object->removeReference();
        }
        object = ZV_NULL;
    }

    /// A counted object on the heap, or null when the heap refuses the block (its constructor then does not run).
    template <typename T, typename... Args> T* newOrNull(Args&&... args)
    {
        void* p = T::operator new(sizeof(T));
        return p != ZV_NULL ? new (p) T(static_cast<Args&&>(args)...) : ZV_NULL;
    }

    /// A mesh the validation finds broken, or could not check for want of memory (said), is not loaded.
    bool validForLoad(const zvaiNavMesh& mesh)
    {
        zvAllocationWatch watch;
        if (zvaiNavMeshUtils::validateMesh(mesh, true))
        {
            return true;
        }
        if (watch.failed())
        {
            ZV_WARN(0x6C3A5E07, "Out of memory validating a nav mesh: it is not loaded.");
        }
        return false;
    }

    /// The axis the silhouettes' 2-D frame measures from: e x up, with e the axis after the
    /// largest component of up (the last of equal ones), so the axis never lies along up.
    zvVector4f silhouetteReferenceAxis(const zvVector4f& up)
    {
        const float a[3] = {std::fabs(up.getComponent<0>()), std::fabs(up.getComponent<1>()),
                            std::fabs(up.getComponent<2>())};
        const float largest = zvMax2(a[0], zvMax2(a[1], a[2]));
        int k = 0;
        for (int i = 0; i < 3; ++i)
        {
            if (a[i] == largest)
            {
                k = i;
            }
        }
        zvVector4f e;
        e.setZero();
        e.setComponent((k + 2) % 3, 1.0f);
        zvVector4f axis;
        axis.setCross(e, up);
        return axis;
    }
} // namespace

zvaiWorld::Cinfo::Cinfo()
{
    m_up.set(0.0f, 0.0f, 1.0f, 0.0f);
    m_pathfindingInput.m_searchParameters.m_useHierarchicalHeuristic = true;
}

zvaiWorld::zvaiWorld(const Cinfo& info)
    : m_streamingCollection(ZV_NULL), m_cutter(ZV_NULL), m_dynamicNavMeshMediator(ZV_NULL),
      m_dynamicNavVolumeMediator(ZV_NULL), m_overlapManager(ZV_NULL), m_avoidancePairProps(ZV_NULL),
      m_defaultPathfindingInput(info.m_pathfindingInput), m_defaultVolumePathfindingInput(info.m_volumePathfindingInput)
{
    m_silhouetteGenerationParameters.m_extraExpansion = 0.0f;
    m_silhouetteGenerationParameters.m_bevelThreshold = 0.4f;
    m_silhouetteGenerationParameters.m_maxSilhouetteSize = 50.0f;
    m_silhouetteGenerationParameters.m_simplify2dConvexHullThreshold = 0.005f;

    const float x = info.m_up.getComponent<0>();
    const float y = info.m_up.getComponent<1>();
    const float z = info.m_up.getComponent<2>();
    const bool unit =
        !std::isnan(x) && !std::isnan(y) && !std::isnan(z) && std::fabs(x * x + y * y + z * z - 1.0f) < 1e-4f;
    ZV_ASSERT(0x289772D6, unit,
              "Unnormalized up vector in zvaiWorld::Cinfo. If you haven't modified this vector, the problem may be "
              "due to a mismatch between Zentov's structure packing (the compiler default) and your engine.");

    m_up = info.m_up;
    m_performValidationChecks = info.m_performValidationChecks;
    m_silhouetteExtrusion = info.m_silhouetteExtrusion;
    m_forceSilhouetteUpdates = false;
    m_avoidancePairProps = info.m_avoidancePairProps;
    if (m_avoidancePairProps)
    {
        m_avoidancePairProps->addReference();
    }
    m_maxRequestsPerStep = info.m_maxRequestsPerStep;
    m_maxEstimatedIterationsPerStep = info.m_maxEstimatedIterationsPerStep;
    m_priorityThreshold = info.m_priorityThreshold;
    m_numPathRequestsPerTask = info.m_numPathRequestsPerTask;
    m_numBehaviorUpdatesPerTask = info.m_numBehaviorUpdatesPerTask;
    m_numCharactersPerAvoidanceTask = info.m_numCharactersPerAvoidanceTask;
    m_maxPathSearchEdgesOut = info.m_maxPathSearchEdgesOut;
    m_maxPathSearchPointsOut = info.m_maxPathSearchPointsOut;
    m_precomputeNavMeshClearance = info.m_precomputeNavMeshClearance;
    m_isPathRequestArrayLocked = false;
    // The defaults serve callers as templates; buffers of another run must not travel with them.
    m_defaultPathfindingInput.clearSearchBuffers();

    m_silhouetteGenerationParameters.m_referenceFrame.set(m_up, silhouetteReferenceAxis(m_up));
    m_silhouetteGenerationParameters.m_bevelThreshold = info.m_bevelThreshold;
    m_silhouetteGenerationParameters.m_maxSilhouetteSize = info.m_maxSilhouetteSize;
    m_silhouetteGenerationParameters.m_simplify2dConvexHullThreshold = info.m_simplify2dConvexHullThreshold;

    // Out of memory the world is left without any of its parts, so that a caller sees a null collection
    // and cutter and none is half set up.
    const auto abandon = [this]
    {
        release(m_dynamicNavVolumeMediator);
        release(m_dynamicNavMeshMediator);
        release(m_overlapManager);
        release(m_cutter);
        release(m_streamingCollection);
    };
    m_streamingCollection = newOrNull<zvaiStreamingCollection>();
    m_cutter = newOrNull<zvaiNavMeshCutter>();
    if (m_streamingCollection == ZV_NULL || m_cutter == ZV_NULL)
    {
        abandon();
        return;
    }
    m_cutter->init(m_up, m_streamingCollection);
    m_cutter->m_performValidationChecks = m_performValidationChecks;
    m_cutter->m_clearanceResetMethod = info.m_clearanceResetMethod;
    m_cutter->m_useNewCutter = !info.m_useOldCutter;
    m_cutter->m_recomputeClearanceAfterCutting = m_precomputeNavMeshClearance;

    zvaiReferenceFrameAndExtrusion frame;
    getReferenceFrameAndExtrusion(frame);
    m_overlapManager = newOrNull<zvaiOverlapManager>(m_streamingCollection, frame);
    if (m_overlapManager == ZV_NULL)
    {
        abandon();
        return;
    }
    m_overlapManager->m_maxCutFacesPerStep = info.m_maxCutFacesPerStep;

    m_streamingCollection->setTree();
    m_dynamicNavMeshMediator =
        newOrNull<zvaiDynamicNavMeshQueryMediator>(m_streamingCollection, m_streamingCollection->getTree(), m_cutter);
    m_dynamicNavVolumeMediator =
        newOrNull<zvaiDynamicNavVolumeMediator>(m_streamingCollection, m_streamingCollection->getTree());
    if (m_dynamicNavMeshMediator == ZV_NULL || m_dynamicNavVolumeMediator == ZV_NULL)
    {
        abandon();
    }
}

zvaiWorld::~zvaiWorld()
{
    for (int i = m_navMeshPathRequests.getSize() - 1; i >= 0; --i)
    {
        removeNavMeshPathRequestAt(i);
    }
    for (int i = m_navVolumePathRequests.getSize() - 1; i >= 0; --i)
    {
        removeNavVolumePathRequestAt(i);
    }
    forEachListener([&](Listener* listener) { listener->worldDeletedCallback(this); }, true);
    m_navMeshPathRequests.clearAndDeallocate();
    m_navVolumePathRequests.clearAndDeallocate();
    m_deferredNavMeshPathRequests.clearAndDeallocate();
    m_deferredNavVolumePathRequests.clearAndDeallocate();
    m_listeners.clearAndDeallocate();
    release(m_avoidancePairProps);
    releaseAll(m_obstacleGenerators);
    releaseAll(m_silhouetteGenerators);
    release(m_overlapManager);
    release(m_dynamicNavVolumeMediator);
    release(m_dynamicNavMeshMediator);
    release(m_cutter);
    release(m_streamingCollection);
}

bool zvaiWorld::loadNavMeshInstance(zvaiNavMeshInstance* instance, zvaiNavMeshQueryMediator* mediator,
                                    zvaiDirectedGraphInstance* graph)
{
    // A stored world may come without its collection: there is nothing to load into.
    ZV_ASSERT(0x2861CF81, m_streamingCollection, "m_streamingCollection");
    if (instance == ZV_NULL || m_streamingCollection == ZV_NULL)
    {
        return false;
    }
    const zvUint32 uid = instance->getSectionUid();
    const bool uidFree = m_streamingCollection->findSectionIdByUid(uid) == ZVAI_INVALID_RUNTIME_INDEX;
    ZV_ASSERT(0x28F816F8, uidFree,
              "m_streamingCollection->findSectionIdByUid(navMeshInstance->getSectionUid()) == "
              "ZVAI_INVALID_RUNTIME_INDEX\nAnother zvaiNavMeshInstance with that UID ("
                  << uid << ") is loaded. Make sure to set the UID before loading.");
    // A second section of one UID would make every key naming it ambiguous.
    if (!uidFree)
    {
        return false;
    }
    const zvUint32 layer = instance->m_layer;
    ZV_ASSERT(0x5687F792, layer != 0 && (layer & (layer - 1)) == 0, "Character must belong to exactly one layer.");

    // Validated before anyone hears of it, so that a broken mesh is never loaded.
    if (m_performValidationChecks && instance->getOriginalMesh() && !validForLoad(*instance->getOriginalMesh()))
    {
        return false;
    }

    forEachListener([&](Listener* listener)
                    { listener->navMeshInstanceLoadedCallback(this, instance, mediator, graph); });

    const zvaiNavMesh* mesh = instance->getOriginalMesh();
    for (int i = 0; i < m_streamingCollection->getNumInstanceInfos() && mesh; ++i)
    {
        const zvaiNavMeshInstance* other = m_streamingCollection->getInstanceAt(i);
        if (other == ZV_NULL || other->getOriginalMesh() == ZV_NULL)
        {
            continue;
        }
        const bool differentLayers = other->m_layer != layer;
        const bool radiiEqual =
            std::fabs(other->getOriginalMesh()->m_erosionRadius - mesh->m_erosionRadius) < 1.1920929e-7f;
        ZV_ASSERT(0x2059D236, differentLayers || radiiEqual, "differentLayers || radiiEqual");
    }

    // The parts below go on past a refused block (a short clearance layout, a section without its overlaps or
    // cut state, clearances never computed), so the load is taken back whole when the heap refused any.
    zvAllocationWatch watch;
    if (instance->hasClearanceInfo())
    {
        instance->initClearanceCache();
        instance->resetVertexClearances();
    }

    // The listeners already heard of it: a refused load is taken back, or one may keep a record of an instance
    // its owner frees next.
    const auto untell = [&]
    {
        if (watch.failed())
        {
            ZV_WARN(0x6C3A5E06, "Out of memory loading a nav-mesh instance: it is not loaded.");
        }
        forEachListener([&](Listener* listener) { listener->navMeshInstanceUnloadedCallback(this, instance, graph); });
    };
    if (watch.failed() || m_streamingCollection->addInstance(instance, mediator, graph).isFailure())
    {
        untell();
        return false;
    }

    ZV_ASSERT(0x23BBE0D8, m_overlapManager, "m_overlapManager");
    // A stored world without one: the section is loaded, but neither overlaps nor cuts follow it.
    const int runtimeId = instance->getRuntimeId();
    bool cut = false;
    if (m_overlapManager)
    {
        m_overlapManager->addSection(runtimeId, m_silhouetteGenerators);
        cut = m_cutter->addSection(runtimeId, instance, false).isSuccess();
        // Checked here, not by the cutter: after a refused block the check would assert on what is taken back.
        if (!watch.failed() && m_cutter->m_performValidationChecks)
        {
            zvaiStreamingCollection::validateCollection(*m_streamingCollection, true, true);
            ZV_ASSERT(0x6C3A5E08, m_cutter->isValid(), "m_cutter->isValid()");
        }
        if (m_precomputeNavMeshClearance && !watch.failed())
        {
            m_cutter->computeGlobalClearancesForSection(*instance);
        }
    }
    if (watch.failed())
    {
        untell();
        if (m_overlapManager)
        {
            m_overlapManager->removeSection(runtimeId);
            // Nothing of the section was cut yet; a cutter refused the section already holds nothing of it.
            if (cut)
            {
                m_cutter->removeSection(runtimeId, false);
            }
        }
        m_streamingCollection->removeInstance(instance, graph);
        return false;
    }
    ZV_ASSERT(0x69700232,
              m_dynamicNavMeshMediator == ZV_NULL ||
                  m_streamingCollection->getTree() == m_dynamicNavMeshMediator->m_aabbTree,
              "m_streamingCollection->getAabbTree() == m_dynamicNavMeshMediator->m_aabbTree");
    return true;
}

void zvaiWorld::unloadNavMeshInstance(zvaiNavMeshInstance* instance, zvaiDirectedGraphInstance* graph)
{
    if (instance == ZV_NULL || m_streamingCollection == ZV_NULL)
    {
        return;
    }
    const int runtimeId = instance->getRuntimeId();
    const bool loaded = runtimeId != ZVAI_INVALID_RUNTIME_INDEX;
    ZV_ASSERT(0x1E9AE873, loaded, "Trying to unload a mesh that wasn't loaded");
    const bool ours = loaded && runtimeId == m_streamingCollection->findSectionIdByUid(instance->getSectionUid()) &&
                      m_streamingCollection->getInstanceAt(runtimeId) == instance;
    ZV_ASSERT(0x1E9AE873, !loaded || ours, "Mismatch between instance and collection");
    // Removing what the collection does not hold for this instance would free another section.
    if (!ours)
    {
        return;
    }
    forEachListener([&](Listener* listener) { listener->navMeshInstanceUnloadedCallback(this, instance, graph); });
    if (m_overlapManager)
    {
        m_overlapManager->removeSection(runtimeId);
    }
    // Restores the section's cut faces and detaches its neighbours' pieces before it leaves; a stored world
    // without an overlap manager still has the cut pieces its file kept.
    if (m_cutter)
    {
        m_cutter->removeSection(runtimeId, true);
    }
    m_streamingCollection->removeInstance(instance, graph);
    if (m_performValidationChecks)
    {
        zvaiStreamingCollection::validateCollection(*m_streamingCollection, true, true);
    }
}

bool zvaiWorld::loadNavMesh(zvaiNavMesh* navMesh, zvaiNavMeshQueryMediator* mediator,
                            zvaiDirectedGraphExplicitCost* graph, bool initClearance)
{
    if (navMesh == ZV_NULL)
    {
        return false;
    }
    if (m_performValidationChecks && !validForLoad(*navMesh))
    {
        return false;
    }
    zvaiNavMeshInstance* instance = newOrNull<zvaiNavMeshInstance>();
    zvaiDirectedGraphInstance* graphInstance = graph ? newOrNull<zvaiDirectedGraphInstance>() : ZV_NULL;
    // Out of memory nothing is loaded.
    const bool allocated = instance != ZV_NULL && (graph == ZV_NULL || graphInstance != ZV_NULL);
    if (allocated)
    {
        instance->init(navMesh, 0, initClearance);
        if (graphInstance)
        {
            graphInstance->init(graph, 0);
        }
    }
    const bool loaded = allocated && loadNavMeshInstance(instance, mediator, graphInstance);
    release(instance);
    release(graphInstance);
    return loaded;
}

bool zvaiWorld::loadNavVolumeInstance(zvaiNavVolumeInstance* volume, zvaiNavVolumeMediator* mediator)
{
    if (volume == ZV_NULL || m_streamingCollection == ZV_NULL)
    {
        return false;
    }
    // Refused before anyone hears of it: a listener told of a second load, then of its refusal,
    // would drop the volume that is still loaded.
    if (m_streamingCollection->findVolumeIdByUid(volume->getSectionUid()) >= 0)
    {
        ZV_ASSERT(0x53BAB69A, false, "Another instance with that UID is already loaded!");
        return false;
    }
    if (m_performValidationChecks && !zvaiNavVolumeUtils::validateVolumeInstance(*volume))
    {
        return false;
    }
    forEachListener([&](Listener* listener) { listener->navVolumeInstanceLoadedCallback(this, volume, mediator); });
    if (m_streamingCollection->addVolume(volume, mediator).isFailure())
    {
        // As for a section: no listener keeps a volume that was not loaded.
        forEachListener([&](Listener* listener) { listener->navVolumeInstanceUnloadedCallback(this, volume); });
        return false;
    }
    return true;
}

void zvaiWorld::unloadNavVolumeInstance(zvaiNavVolumeInstance* volume)
{
    if (volume == ZV_NULL || m_streamingCollection == ZV_NULL)
    {
        return;
    }
    forEachListener([&](Listener* listener) { listener->navVolumeInstanceUnloadedCallback(this, volume); });
    // The collection may hold the only reference.
    volume->addReference();
    m_streamingCollection->removeVolume(volume);
    if (m_performValidationChecks)
    {
        zvaiStreamingCollection::validateCollection(*m_streamingCollection, true, true);
    }
    volume->removeReference();
}

bool zvaiWorld::loadGraph(zvaiDirectedGraphInstance* graph)
{
    if (graph == ZV_NULL || m_streamingCollection == ZV_NULL)
    {
        return false;
    }
    forEachListener([&](Listener* listener) { listener->graphLoadedCallback(this, graph); });
    if (m_streamingCollection->addGraph(graph).isFailure())
    {
        // Told as loaded, the listeners are told it went again, as for a refused mesh or volume.
        forEachListener([&](Listener* listener) { listener->graphUnloadedCallback(this, graph); });
        return false;
    }
    return true;
}

void zvaiWorld::unloadGraph(zvaiDirectedGraphInstance* graph)
{
    forEachListener([&](Listener* listener) { listener->graphUnloadedCallback(this, graph); });
    m_streamingCollection->removeGraph(graph);
    if (m_performValidationChecks)
    {
        zvaiStreamingCollection::validateCollection(*m_streamingCollection, true, true);
    }
}

void zvaiWorld::addListener(Listener* listener)
{
    ZV_ASSERT(0x3D03C6EA, m_listeners.indexOf(listener) < 0, "Trying to add a listener that is already in the world.");
    m_listeners.pushBack(listener);
}

void zvaiWorld::removeListener(Listener* listener)
{
    const int index = m_listeners.indexOf(listener);
    ZV_ASSERT(0x5456C92A, index >= 0, "Trying to remove a listener that isn't in the world.");
    if (index >= 0)
    {
        m_listeners.removeAt(index);
    }
}

void zvaiWorld::fireStepCallbacks(zvUlong value)
{
    forEachListener([&](Listener* listener) { listener->stepCallback(this, value); });
}

void zvaiWorld::getReferenceFrameAndExtrusion(zvaiReferenceFrameAndExtrusion& out) const
{
    out.m_up = m_up;
    out.m_cellExtrusion = m_silhouetteExtrusion;
    out.m_silhouetteRadiusExpasion = 0.0f;
}

void zvaiWorld::setAvoidancePairProperties(zvaiAvoidancePairProperties* properties)
{
    if (properties)
    {
        properties->addReference();
    }
    release(m_avoidancePairProps);
    m_avoidancePairProps = properties;
}

void zvaiWorld::shiftWorldSpace(const zvVector4f& offset)
{
    zvaiStreamingCollection& collection = *m_streamingCollection;
    for (int i = 0; i < collection.getNumInstanceInfos(); ++i)
    {
        const zvaiStreamingCollection::InstanceInfo& info = collection.m_instances[i];
        if (zvaiNavMeshInstance* instance = info.m_instancePtr)
        {
            zvTransformf transform = instance->getTransform();
            zvVector4f translation = transform.getTranslation();
            translation.add(offset);
            transform.setTranslation(translation);
            collection.setInstanceTransform(instance, transform);
        }
        if (zvaiNavVolumeInstance* volume = info.m_volumeInstancePtr)
        {
            zvVector4f translation = volume->m_translation;
            translation.add(offset);
            collection.setVolumeTranslation(volume, translation);
        }
    }
    for (int i = 0; i < m_silhouetteGenerators.getSize(); ++i)
    {
        m_silhouetteGenerators[i]->shiftWorldSpace(offset);
    }
    for (int i = 0; i < m_obstacleGenerators.getSize(); ++i)
    {
        m_obstacleGenerators[i]->shift(offset);
    }
    shiftPathRequests(offset);
}

namespace
{
    void shiftPoints(zvArray<zvVector4f>& points, const zvVector4f& offset)
    {
        for (int i = 0; i < points.getSize(); ++i)
        {
            points[i].add(offset);
        }
    }

    void shiftPath(zvArray<zvaiPath::PathPoint>& points, const zvVector4f& offset)
    {
        for (int i = 0; i < points.getSize(); ++i)
        {
            points[i].m_position.add(offset);
        }
    }

    template <typename Record> void shiftRequests(zvArray<Record>& queue, const zvVector4f& offset)
    {
        for (int i = 0; i < queue.getSize(); ++i)
        {
            Record& record = queue[i];
            if (record.m_markedForDeletion)
            {
                continue;
            }
            record.m_input->m_startPoint.add(offset);
            shiftPoints(record.m_input->m_goalPoints, offset);
            if (record.m_output)
            {
                shiftPath(record.m_output->m_pathOut, offset);
            }
        }
    }
} // namespace

void zvaiWorld::shiftPathRequests(const zvVector4f& offset)
{
    // Volume requests stay: their callers shift their own volume inputs.
    shiftRequests(m_navMeshPathRequests, offset);
}
