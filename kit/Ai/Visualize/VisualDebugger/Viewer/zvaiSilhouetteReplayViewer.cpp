#include <Ai/Visualize/VisualDebugger/Viewer/zvaiSilhouetteReplayViewer.h>

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeUtils.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Base/Memory/Router/zvAllocationWatch.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

ZVAI_DEFINE_VIEWER(zvaiSilhouetteReplayViewer, "AI - Silhouette Replay")

zvaiSilhouetteReplayViewer::zvaiSilhouetteReplayViewer(const zvArrayBase<zvProcessContext*>& contexts)
    : zvaiViewerBase(contexts), m_worldConnected(false)
{
}

zvaiSilhouetteReplayViewer::~zvaiSilhouetteReplayViewer()
{
    removeFromContextWorlds(this);
}

void zvaiSilhouetteReplayViewer::sendEvent(const ReplayEvent& event)
{
    ZV_TIMER_BEGIN("TtzvaiSilhouetteReplayViewer::sendEvent");
    sendObjectToClient(&event);
    ZV_TIMER_END();
}

namespace
{
    typedef zvaiSilhouetteRecorder Recorder;

    /// The section index found for an unload, reported when there is none.
    bool foundSection(int index)
    {
        ZV_ASSERT(0x5C1E7A02, index != ZVAI_INVALID_RUNTIME_INDEX, "idToUnload != ZVAI_INVALID_RUNTIME_INDEX");
        return index != ZVAI_INVALID_RUNTIME_INDEX;
    }

    /// Recorded generators and generator data come from outside bytes: a null entry would be
    /// dereferenced by the world.
    bool holdsEveryObject(const Recorder::SilhouettesSteppedEvent& se)
    {
        for (int i = 0; i < se.m_generators.getSize(); ++i)
        {
            if (se.m_generators[i] == ZV_NULL)
            {
                return false;
            }
        }
        for (int s = 0; s < se.m_overlapManagerSections.getSize(); ++s)
        {
            const zvArray<zvaiOverlapManagerSection::GeneratorData*>& data =
                se.m_overlapManagerSections[s].m_generatorData;
            for (int i = 0; i < data.getSize(); ++i)
            {
                if (data[i] == ZV_NULL || data[i]->m_context.m_generator == ZV_NULL)
                {
                    return false;
                }
            }
        }
        return true;
    }

    /// A recorded section replaces the world's section of its index, and the cutter then reads the
    /// section's faces by the recorded count: it must be the count of the faces the world has there.
    bool fitsTheWorld(const Recorder::SilhouettesSteppedEvent& se, const zvaiWorld* world)
    {
        const zvaiOverlapManager* manager = world->m_overlapManager;
        const int n =
            manager != ZV_NULL ? zvMin2(se.m_overlapManagerSections.getSize(), manager->m_sections.getSize()) : 0;
        for (int s = 0; s < n; ++s)
        {
            if (se.m_overlapManagerSections[s].m_numOriginalFaces != manager->m_sections[s].m_numOriginalFaces)
            {
                return false;
            }
        }
        return true;
    }

    /// The filter's words and bit count are loaded apart: the step reads a word for every bit, and
    /// takes the bits for the world's sections.
    bool filterFits(const zvBitField& filter, const zvaiStreamingCollection* collection)
    {
        const int numBits = filter.getSize();
        const int numSections = collection != ZV_NULL ? collection->getNumInstanceInfos() : 0;
        // The count test comes first: a loaded count near the top of int would overflow the rounding.
        return (numBits == 0 || numBits == numSections) && numBits >= 0 &&
               filter.m_storage.m_words.getSize() == ((numBits + 31) >> 5);
    }

    bool replayStep(const Recorder::SilhouettesSteppedEvent& se, zvaiWorld* world, zvTaskQueue* taskQueue,
                    zvThreadPool* threadPool, bool diverged)
    {
        const bool complete = holdsEveryObject(se);
        ZV_ASSERT(0x5C1E7A08, complete, "Replayed silhouette step holds a null generator: skipped");
        const bool fits = complete && fitsTheWorld(se, world);
        zvaiStreamingCollection* collection = world->m_streamingCollection;
        if (complete && diverged && !(fits && filterFits(se.m_updatedSections, collection)))
        {
            // The world lacks a section the recording has: the misfit is the skip's, not the recording's.
            ZV_WARN(0x5C1E7A1A, "Replayed silhouette step does not fit a world that skipped a load for want of "
                                "room: skipped");
            return false;
        }
        ZV_ASSERT(0x5C1E7A0D, !complete || fits,
                  "Replayed silhouette step's sections do not match the world's faces: skipped");
        const bool filtered = fits && filterFits(se.m_updatedSections, collection);
        ZV_ASSERT(0x5C1E7A0E, !fits || filtered,
                  "Replayed silhouette step's section filter does not match the world's sections: skipped");
        if (!filtered)
        {
            return false;
        }
        // Refused, the world keeps its own state, said: stepping it would not be the recorded step.
        if (world->restoreSilhouetteState(se.m_generators, se.m_overlapManagerSections).isFailure())
        {
            return false;
        }
        const int numSections = collection != ZV_NULL ? collection->getNumInstanceInfos() : 0;
        for (int i = 0; i < se.m_instanceTransforms.getSize() && i < numSections; ++i)
        {
            const bool ok = se.m_instanceTransforms[i].isOk();
            ZV_ASSERT(0x5C1E7A0F, ok, "Replayed section transform is not a rigid transform: skipped");
            const zvaiNavMeshInstance* instance = collection->getInstanceAt(i);
            if (ok && instance != ZV_NULL)
            {
                collection->setInstanceTransform(instance, se.m_instanceTransforms[i]);
            }
        }
        if (se.m_stepThreading != zvaiWorld::STEP_SINGLE_THREADED)
        {
            ZV_ASSERT(0x5C1E7A03, se.m_stepThreading == zvaiWorld::STEP_MULTI_THREADED,
                      "se.m_stepThreading == zvaiWorld::STEP_MULTI_THREADED");
            ZV_ASSERT(0x5C1E7A04, taskQueue != ZV_NULL && threadPool != ZV_NULL,
                      "Original step was multithreaded, but a task queue and thread pool weren't provided for the "
                      "replay.");
            world->stepSilhouettes(&se.m_updatedSections, taskQueue, threadPool);
        }
        else
        {
            world->stepSilhouettesAllSections(ZV_NULL);
        }
        return true;
    }

    /// The event as the class its type names: the type byte and the loaded class both come from outside
    /// bytes, and a type that promises members its object lacks is reported and skipped.
    template <typename E> const E* as(const Recorder::ReplayEvent& event)
    {
        const E* e = dynamic_cast<const E*>(&event);
        ZV_ASSERT(0x5C1E7A0B, e != ZV_NULL, "Replayed event's type does not match its class: skipped");
        return e;
    }

    /// The section an unload event names, by find; ZVAI_INVALID_RUNTIME_INDEX when the event is not of
    /// its class (reported) or no section matches.
    template <typename E>
    int findSection(const Recorder::ReplayEvent& event, const zvaiStreamingCollection* collection,
                    int (zvaiStreamingCollection::*find)(zvUint32) const)
    {
        const E* e = as<E>(event);
        if (e == ZV_NULL)
        {
            return ZVAI_INVALID_RUNTIME_INDEX;
        }
        return collection != ZV_NULL ? (collection->*find)(e->m_sectionUid) : ZVAI_INVALID_RUNTIME_INDEX;
    }

    /// A loaded instance whose faces, edges and vertices do not hold together would be walked out of its
    /// arrays by the world's load; the check itself reads nothing outside them.
    bool consistent(const zvaiNavMeshInstance& instance)
    {
        // A check the heap refused says nothing of the bytes: the instance is skipped, said, without an assert.
        zvAllocationWatch watch;
        const bool ok = zvaiNavMeshUtils::validateInstance(instance, false, false);
        if (!ok && watch.failed())
        {
            ZV_WARN(0x5C1E7A15, "Out of memory checking a replayed nav-mesh instance: skipped");
            return false;
        }
        ZV_ASSERT(0x5C1E7A0C, ok, "Replayed nav-mesh instance is inconsistent: skipped");
        return ok;
    }

    /// The world's graph load indexes a graph's node map, node runs and its original's nodes unchecked.
    bool consistent(const zvaiDirectedGraphInstance* graph)
    {
        const zvaiDirectedGraphExplicitCost* original = graph->getOriginalGraph();
        const bool ok =
            original != ZV_NULL && graph->m_numOriginalNodes == original->getNumNodes() && graph->validate();
        ZV_ASSERT(0x5C1E7A10, ok, "Replayed graph instance is inconsistent: skipped");
        return ok;
    }

    /// The world checks a volume only when the stored world asks it to, and that flag is outside bytes too.
    bool consistent(const zvaiNavVolumeInstance& volume)
    {
        const bool ok = zvaiNavVolumeUtils::validateVolumeInstance(volume);
        ZV_ASSERT(0x5C1E7A12, ok, "Replayed nav-volume instance is inconsistent: skipped");
        return ok;
    }

    /// The stored world's own sections came with its bytes, as later loads do, and are checked as those
    /// are; the overlap manager's sections are what a step's recorded sections are matched against, so
    /// each must count its slot's faces, and none may lie past the collection's slots.
    bool loadedSectionsHold(const zvaiWorld* world)
    {
        const zvaiStreamingCollection* collection = world->m_streamingCollection;
        const int numSlots = collection->getNumInstanceInfos();
        for (int i = 0; i < numSlots; ++i)
        {
            const zvaiStreamingCollection::InstanceInfo& info = collection->m_instances[i];
            if ((info.m_instancePtr != ZV_NULL && !consistent(*info.m_instancePtr)) ||
                (info.m_clusterGraphInstance != ZV_NULL && !consistent(info.m_clusterGraphInstance)) ||
                (info.m_volumeInstancePtr != ZV_NULL && !consistent(*info.m_volumeInstancePtr)))
            {
                return false;
            }
        }
        const zvaiOverlapManager* manager = world->m_overlapManager;
        if (manager == ZV_NULL)
        {
            return true;
        }
        if (manager->m_sections.getSize() > numSlots)
        {
            return false;
        }
        for (int s = 0; s < manager->m_sections.getSize(); ++s)
        {
            const zvaiNavMeshInstance* instance = collection->m_instances[s].m_instancePtr;
            const int faces = instance != ZV_NULL ? instance->getNumOriginalFaces() : 0;
            if (manager->m_sections[s].m_numOriginalFaces != faces)
            {
                return false;
            }
        }
        return true;
    }

    /// A stored world's members are what the replayed events lean on: every load goes into the
    /// streaming collection, and a section given to the overlap manager is also given to the cutter.
    bool usable(const zvaiWorld* world)
    {
        const bool ok = world->m_streamingCollection != ZV_NULL &&
                        (world->m_overlapManager == ZV_NULL || world->m_cutter != ZV_NULL);
        ZV_ASSERT(0x5C1E7A11, ok, "Replayed world lacks its streaming collection or cutter: refused");
        const bool holds = ok && loadedSectionsHold(world);
        ZV_ASSERT(0x5C1E7A14, !ok || holds, "Replayed world's loaded sections do not hold together: refused");
        return holds;
    }

    /// A load event whose object is null: reported, and the world is not asked to load it.
    bool present(const void* object)
    {
        ZV_ASSERT(0x5C1E7A09, object != ZV_NULL, "Replayed load event without its object: skipped");
        return object != ZV_NULL;
    }
} // namespace

namespace
{
    /// The event replayed into world; true when it changed the world (a world connected, a part loaded
    /// or unloaded, a step taken).
    bool replayInto(const Recorder::ReplayEvent& event, zvaiWorld*& world, zvTaskQueue* taskQueue,
                    zvThreadPool* threadPool, bool diverged)
    {
        typedef Recorder::ReplayEvent ReplayEvent;
        typedef Recorder::WorldConnectedEvent WorldConnectedEvent;
        typedef Recorder::InstanceLoadedEvent InstanceLoadedEvent;
        typedef Recorder::InstanceUnloadedEvent InstanceUnloadedEvent;
        typedef Recorder::SilhouettesSteppedEvent SilhouettesSteppedEvent;
        typedef Recorder::VolumeLoadedEvent VolumeLoadedEvent;
        typedef Recorder::VolumeUnloadedEvent VolumeUnloadedEvent;
        typedef Recorder::GraphLoadedEvent GraphLoadedEvent;
        typedef Recorder::GraphUnloadedEvent GraphUnloadedEvent;
        if (event.m_eventType == ReplayEvent::EVENT_CONNECT_TO_WORLD)
        {
            const WorldConnectedEvent* connect = as<WorldConnectedEvent>(event);
            ZV_ASSERT(0x5C1E7A01, world == ZV_NULL, "world == ZV_NULL");
            if (connect == ZV_NULL || !present(connect->m_world) || !usable(connect->m_world))
            {
                return false;
            }
            connect->m_world->addReference();
            if (world != ZV_NULL)
            {
                world->removeReference();
            }
            world = connect->m_world;
            return true;
        }
        if (event.m_eventType > ReplayEvent::EVENT_GRAPH_UNLOADED)
        {
            ZV_ASSERT(0x5C1E7A05, false, "Unknown event type");
            return false;
        }
        // Every other event acts on the world a connect event gave.
        ZV_ASSERT(0x5C1E7A0A, world != ZV_NULL, "Replayed event before the world it belongs to: skipped");
        if (world == ZV_NULL)
        {
            return false;
        }
        const zvaiStreamingCollection* collection = world->m_streamingCollection;
        switch (event.m_eventType)
        {
        case ReplayEvent::EVENT_INSTANCE_LOADED:
        {
            const InstanceLoadedEvent* e = as<InstanceLoadedEvent>(event);
            if (e != ZV_NULL && present(e->m_instance) && consistent(*e->m_instance) &&
                (e->m_graph == ZV_NULL || consistent(e->m_graph)))
            {
                return world->loadNavMeshInstance(e->m_instance, e->m_mediator, e->m_graph);
            }
            return false;
        }
        case ReplayEvent::EVENT_INSTANCE_UNLOADED:
        {
            const int id =
                findSection<InstanceUnloadedEvent>(event, collection, &zvaiStreamingCollection::findSectionIdByUid);
            if (foundSection(id))
            {
                const zvaiStreamingCollection::InstanceInfo& info = collection->m_instances[id];
                world->unloadNavMeshInstance(info.m_instancePtr, info.m_clusterGraphInstance);
                return true;
            }
            return false;
        }
        case ReplayEvent::EVENT_STEP_SILHOUETTES:
            if (const SilhouettesSteppedEvent* e = as<SilhouettesSteppedEvent>(event))
            {
                return replayStep(*e, world, taskQueue, threadPool, diverged);
            }
            return false;
        case ReplayEvent::EVENT_VOLUME_LOADED:
        {
            const VolumeLoadedEvent* e = as<VolumeLoadedEvent>(event);
            if (e != ZV_NULL && present(e->m_volume) && consistent(*e->m_volume))
            {
                return world->loadNavVolumeInstance(e->m_volume, e->m_mediator);
            }
            return false;
        }
        case ReplayEvent::EVENT_VOLUME_UNLOADED:
        {
            const int id =
                findSection<VolumeUnloadedEvent>(event, collection, &zvaiStreamingCollection::findVolumeIdByUid);
            if (foundSection(id))
            {
                world->unloadNavVolumeInstance(collection->m_instances[id].m_volumeInstancePtr);
                return true;
            }
            return false;
        }
        case ReplayEvent::EVENT_GRAPH_LOADED:
        {
            const GraphLoadedEvent* e = as<GraphLoadedEvent>(event);
            if (e != ZV_NULL && present(e->m_graph) && consistent(e->m_graph))
            {
                return world->loadGraph(e->m_graph);
            }
            return false;
        }
        default: // EVENT_GRAPH_UNLOADED
        {
            const int id =
                findSection<GraphUnloadedEvent>(event, collection, &zvaiStreamingCollection::findGraphIdByUid);
            if (foundSection(id))
            {
                world->unloadGraph(collection->m_instances[id].m_clusterGraphInstance);
                return true;
            }
            return false;
        }
        }
    }
} // namespace

void zvaiSilhouetteReplayViewer::replayEvent(const ReplayEvent& event, zvaiWorld*& world, zvTaskQueue* taskQueue,
                                             zvThreadPool* threadPool)
{
    replayInto(event, world, taskQueue, threadPool, false);
}

void zvaiSilhouetteReplayViewer::ReplayedWorld::reset()
{
    // The world first: its destruction still reads the trees its loads hold.
    if (m_world != ZV_NULL)
    {
        m_world->removeReference();
        m_world = ZV_NULL;
    }
    releaseLoads();
    m_diverged = false;
}

void zvaiSilhouetteReplayViewer::ReplayedWorld::releaseLoads()
{
    for (int i = 0; i < m_sectionLoads.getSize(); ++i)
    {
        m_sectionLoads[i].m_load->removeReference();
    }
    m_sectionLoads.clearAndDeallocate();
    if (m_stepLoad != ZV_NULL)
    {
        m_stepLoad->removeReference();
        m_stepLoad = ZV_NULL;
    }
    if (m_worldLoad != ZV_NULL)
    {
        m_worldLoad->removeReference();
        m_worldLoad = ZV_NULL;
    }
}

void zvaiSilhouetteReplayViewer::ReplayedWorld::releaseSectionLoads(const void* part0, const void* part1)
{
    for (int i = m_sectionLoads.getSize() - 1; i >= 0; --i)
    {
        const void* part = m_sectionLoads[i].m_part;
        if (part != ZV_NULL && (part == part0 || part == part1))
        {
            m_sectionLoads[i].m_load->removeReference();
            m_sectionLoads.removeAtAndCopy(i);
        }
    }
}

namespace
{
    /// The world's parts an unload event will drop, found before they go: the section's instance and
    /// graph, or its volume.
    void partsToUnload(const Recorder::ReplayEvent& event, const zvaiWorld* world, const void*& part0,
                       const void*& part1)
    {
        const zvaiStreamingCollection* collection = world != ZV_NULL ? world->m_streamingCollection : ZV_NULL;
        if (collection == ZV_NULL)
        {
            return;
        }
        int id = ZVAI_INVALID_RUNTIME_INDEX;
        if (const Recorder::InstanceUnloadedEvent* e = dynamic_cast<const Recorder::InstanceUnloadedEvent*>(&event))
        {
            id = collection->findSectionIdByUid(e->m_sectionUid);
        }
        else if (const Recorder::VolumeUnloadedEvent* v = dynamic_cast<const Recorder::VolumeUnloadedEvent*>(&event))
        {
            id = collection->findVolumeIdByUid(v->m_sectionUid);
        }
        else if (const Recorder::GraphUnloadedEvent* g = dynamic_cast<const Recorder::GraphUnloadedEvent*>(&event))
        {
            id = collection->findGraphIdByUid(g->m_sectionUid);
        }
        if (id == ZVAI_INVALID_RUNTIME_INDEX || id < 0 || id >= collection->m_instances.getSize())
        {
            return;
        }
        const zvaiStreamingCollection::InstanceInfo& info = collection->m_instances[id];
        switch (event.m_eventType)
        {
        case Recorder::ReplayEvent::EVENT_INSTANCE_UNLOADED:
            part0 = info.m_instancePtr;
            part1 = info.m_clusterGraphInstance;
            break;
        case Recorder::ReplayEvent::EVENT_VOLUME_UNLOADED:
            part0 = info.m_volumeInstancePtr;
            break;
        case Recorder::ReplayEvent::EVENT_GRAPH_UNLOADED:
            part0 = info.m_clusterGraphInstance;
            break;
        default:
            break;
        }
    }

    /// The part a load event gives the world, which its load must outlive.
    const void* loadedPart(const Recorder::ReplayEvent& event)
    {
        if (const Recorder::InstanceLoadedEvent* e = dynamic_cast<const Recorder::InstanceLoadedEvent*>(&event))
        {
            return e->m_instance;
        }
        if (const Recorder::VolumeLoadedEvent* v = dynamic_cast<const Recorder::VolumeLoadedEvent*>(&event))
        {
            return v->m_volume;
        }
        if (const Recorder::GraphLoadedEvent* g = dynamic_cast<const Recorder::GraphLoadedEvent*>(&event))
        {
            return g->m_graph;
        }
        return ZV_NULL;
    }
} // namespace

void zvaiSilhouetteReplayViewer::replayEvent(const zvObjectSerialize::LoadedObject& loaded, ReplayedWorld& world,
                                             zvTaskQueue* taskQueue, zvThreadPool* threadPool)
{
    const ReplayEvent* event = dynamic_cast<const ReplayEvent*>(loaded.m_object);
    ZV_ASSERT(0x5C1E7A13, event != ZV_NULL, "Replayed object is not a silhouette event: skipped");
    if (event == ZV_NULL || loaded.m_resource == ZV_NULL)
    {
        return;
    }
    const void* dropped0 = ZV_NULL;
    const void* dropped1 = ZV_NULL;
    partsToUnload(*event, world.m_world, dropped0, dropped1);
    // A load's part lives in its resource: the world may take the part only once its load can be held.
    const bool loads = event->m_eventType == ReplayEvent::EVENT_INSTANCE_LOADED ||
                       event->m_eventType == ReplayEvent::EVENT_VOLUME_LOADED ||
                       event->m_eventType == ReplayEvent::EVENT_GRAPH_LOADED;
    if (loads && world.m_sectionLoads.reserve(world.m_sectionLoads.getSize() + 1).isFailure())
    {
        ZV_WARN(0x5C1E7A16, "Out of memory holding a replayed load: skipped");
        world.m_diverged = true;
        return;
    }
    zvAllocationWatch watch;
    if (!replayInto(*event, world.m_world, taskQueue, threadPool, world.m_diverged))
    {
        // A load the heap refused part of was skipped, said where it was refused.
        world.m_diverged = world.m_diverged || (loads && watch.failed());
        return;
    }
    zvResource* load = loaded.m_resource;
    switch (event->m_eventType)
    {
    case ReplayEvent::EVENT_CONNECT_TO_WORLD:
    {
        // The replaced world's reference is dropped: so are the loads it used.
        world.releaseLoads();
        world.m_diverged = false;
        load->addReference();
        world.m_worldLoad = load;
        break;
    }
    case ReplayEvent::EVENT_INSTANCE_LOADED:
    case ReplayEvent::EVENT_VOLUME_LOADED:
    case ReplayEvent::EVENT_GRAPH_LOADED:
    {
        load->addReference();
        world.m_sectionLoads.pushBackUnchecked(ReplayedWorld::SectionLoad{loadedPart(*event), load});
        break;
    }
    case ReplayEvent::EVENT_STEP_SILHOUETTES:
        // The world now holds this step's generators and dropped the previous ones.
        load->addReference();
        if (world.m_stepLoad != ZV_NULL)
        {
            world.m_stepLoad->removeReference();
        }
        world.m_stepLoad = load;
        break;
    default:
        world.releaseSectionLoads(dropped0, dropped1);
        break;
    }
}
