#include <Ai/Visualize/VisualDebugger/Viewer/zvaiSilhouetteReplayViewer.h>

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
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
        return numBits >= 0 && filter.m_storage.m_words.getSize() == ((numBits + 31) >> 5) &&
               (numBits == 0 || numBits == numSections);
    }

    void replayStep(const Recorder::SilhouettesSteppedEvent& se, zvaiWorld* world, zvTaskQueue* taskQueue,
                    zvThreadPool* threadPool)
    {
        const bool complete = holdsEveryObject(se);
        ZV_ASSERT(0x5C1E7A08, complete, "Replayed silhouette step holds a null generator: skipped");
        const bool fits = complete && fitsTheWorld(se, world);
        ZV_ASSERT(0x5C1E7A0D, !complete || fits,
                  "Replayed silhouette step's sections do not match the world's faces: skipped");
        zvaiStreamingCollection* collection = world->m_streamingCollection;
        const bool filtered = fits && filterFits(se.m_updatedSections, collection);
        ZV_ASSERT(0x5C1E7A0E, !fits || filtered,
                  "Replayed silhouette step's section filter does not match the world's sections: skipped");
        if (!filtered)
        {
            return;
        }
        world->restoreSilhouetteState(se.m_generators, se.m_overlapManagerSections);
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
        const bool ok = zvaiNavMeshUtils::validateInstance(instance, false, false);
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

    /// A stored world's members are what the replayed events lean on: every load goes into the
    /// streaming collection, and a section given to the overlap manager is also given to the cutter.
    bool usable(const zvaiWorld* world)
    {
        const bool ok = world->m_streamingCollection != ZV_NULL &&
                        (world->m_overlapManager == ZV_NULL || world->m_cutter != ZV_NULL);
        ZV_ASSERT(0x5C1E7A11, ok, "Replayed world lacks its streaming collection or cutter: refused");
        return ok;
    }

    /// A load event whose object is null: reported, and the world is not asked to load it.
    bool present(const void* object)
    {
        ZV_ASSERT(0x5C1E7A09, object != ZV_NULL, "Replayed load event without its object: skipped");
        return object != ZV_NULL;
    }
} // namespace

void zvaiSilhouetteReplayViewer::replayEvent(const ReplayEvent& event, zvaiWorld*& world, zvTaskQueue* taskQueue,
                                             zvThreadPool* threadPool)
{
    if (event.m_eventType == ReplayEvent::EVENT_CONNECT_TO_WORLD)
    {
        const WorldConnectedEvent* connect = as<WorldConnectedEvent>(event);
        ZV_ASSERT(0x5C1E7A01, world == ZV_NULL, "world == ZV_NULL");
        if (connect == ZV_NULL || !present(connect->m_world) || !usable(connect->m_world))
        {
            return;
        }
        connect->m_world->addReference();
        if (world != ZV_NULL)
        {
            world->removeReference();
        }
        world = connect->m_world;
        return;
    }
    if (event.m_eventType > ReplayEvent::EVENT_GRAPH_UNLOADED)
    {
        ZV_ASSERT(0x5C1E7A05, false, "Unknown event type");
        return;
    }
    // Every other event acts on the world a connect event gave.
    ZV_ASSERT(0x5C1E7A0A, world != ZV_NULL, "Replayed event before the world it belongs to: skipped");
    if (world == ZV_NULL)
    {
        return;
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
            world->loadNavMeshInstance(e->m_instance, e->m_mediator, e->m_graph);
        }
        break;
    }
    case ReplayEvent::EVENT_INSTANCE_UNLOADED:
    {
        const int id =
            findSection<InstanceUnloadedEvent>(event, collection, &zvaiStreamingCollection::findSectionIdByUid);
        if (foundSection(id))
        {
            const zvaiStreamingCollection::InstanceInfo& info = collection->m_instances[id];
            world->unloadNavMeshInstance(info.m_instancePtr, info.m_clusterGraphInstance);
        }
        break;
    }
    case ReplayEvent::EVENT_STEP_SILHOUETTES:
        if (const SilhouettesSteppedEvent* e = as<SilhouettesSteppedEvent>(event))
        {
            replayStep(*e, world, taskQueue, threadPool);
        }
        break;
    case ReplayEvent::EVENT_VOLUME_LOADED:
    {
        const VolumeLoadedEvent* e = as<VolumeLoadedEvent>(event);
        if (e != ZV_NULL && present(e->m_volume))
        {
            world->loadNavVolumeInstance(e->m_volume, e->m_mediator);
        }
        break;
    }
    case ReplayEvent::EVENT_VOLUME_UNLOADED:
    {
        const int id = findSection<VolumeUnloadedEvent>(event, collection, &zvaiStreamingCollection::findVolumeIdByUid);
        if (foundSection(id))
        {
            world->unloadNavVolumeInstance(collection->m_instances[id].m_volumeInstancePtr);
        }
        break;
    }
    case ReplayEvent::EVENT_GRAPH_LOADED:
    {
        const GraphLoadedEvent* e = as<GraphLoadedEvent>(event);
        if (e != ZV_NULL && present(e->m_graph) && consistent(e->m_graph))
        {
            world->loadGraph(e->m_graph);
        }
        break;
    }
    default: // EVENT_GRAPH_UNLOADED
    {
        const int id = findSection<GraphUnloadedEvent>(event, collection, &zvaiStreamingCollection::findGraphIdByUid);
        if (foundSection(id))
        {
            world->unloadGraph(collection->m_instances[id].m_clusterGraphInstance);
        }
        break;
    }
    }
}
