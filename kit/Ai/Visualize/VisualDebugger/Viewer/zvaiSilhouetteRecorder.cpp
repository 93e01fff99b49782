/*
 * Turns each world callback into one event built on the stack and passed to sendEvent. Every
 * callback first goes through ensureWorldConnected, so the connect event precedes the others.
 * While an event lives it holds references on the objects it points to, and its destructor gives
 * them back, also when a step is abandoned half copied. The silhouette step is the one event that
 * copies arrays, so it alone checks for failed allocations before it is sent.
 */
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiSilhouetteRecorder.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeMediator.h>
#include <Common/Base/Memory/Router/zvAllocationWatch.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

namespace
{
    /// The event's own reference on what the world reported.
    template <typename T> T* held(const T* object)
    {
        // Null passes through, so an optional mediator or graph stays null in the event. The const
        // is cast away because the event members are non-const pointers.
        if (object != ZV_NULL)
        {
            object->addReference();
        }
        return const_cast<T*>(object);
    }

    // Counterpart of held. The pointer is set to null after its reference is dropped, so a second
    // call on the same member does nothing.
    template <typename T> void release(T*& object)
    {
        if (object != ZV_NULL)
        {
            object->removeReference();
            object = ZV_NULL;
        }
    }

    /// The unload events name what went by its section UID.
    template <typename E, typename T>
    void sendUnload(zvaiSilhouetteRecorder& recorder, zvaiWorld* world, const T* object)
    {
        // Comes before the event is built, as in the load callbacks, so an unload can be the first
        // thing a recorder hears of a world.
        recorder.ensureWorldConnected(world);
        E event;
        // Only the number is kept, so unlike the load events this one holds no reference. A null
        // object is reported as 0.
        event.m_sectionUid = object != ZV_NULL ? object->getSectionUid() : 0u;
        recorder.sendEvent(event);
    }
} // namespace

zvaiSilhouetteRecorder::WorldConnectedEvent::~WorldConnectedEvent()
{
    release(m_world);
}

zvaiSilhouetteRecorder::InstanceLoadedEvent::~InstanceLoadedEvent()
{
    release(m_instance);
    release(m_mediator);
    release(m_graph);
}

zvaiSilhouetteRecorder::SilhouettesSteppedEvent::~SilhouettesSteppedEvent()
{
    // The array holds plain pointers and would drop them without releasing, so each reference is
    // given back before the array is cleared. The bit field is left to its own destructor.
    for (int i = 0; i < m_generators.getSize(); ++i)
    {
        release(m_generators[i]);
    }
    m_generators.clearAndDeallocate();
    m_instanceTransforms.clearAndDeallocate();
    m_overlapManagerSections.clearAndDeallocate();
}

zvaiSilhouetteRecorder::VolumeLoadedEvent::~VolumeLoadedEvent()
{
    release(m_volume);
    release(m_mediator);
}

zvaiSilhouetteRecorder::GraphLoadedEvent::~GraphLoadedEvent()
{
    release(m_graph);
}

void zvaiSilhouetteRecorder::ensureWorldConnected(zvaiWorld* world)
{
    if (isWorldConnected(world))
    {
        return;
    }
    // Marked before the send, so a callback reached from inside sendEvent already finds the world
    // marked.
    setWorldConnected(world);
    WorldConnectedEvent event;
    event.m_world = held(world);
    sendEvent(event);
}

void zvaiSilhouetteRecorder::navMeshInstanceLoadedCallback(zvaiWorld* world, const zvaiNavMeshInstance* instance,
                                                           const zvaiNavMeshQueryMediator* mediator,
                                                           const zvaiDirectedGraphInstance* graph)
{
    ensureWorldConnected(world);
    InstanceLoadedEvent event;
    event.m_instance = held(instance);
    event.m_mediator = held(mediator);
    event.m_graph = held(graph);
    sendEvent(event);
}

void zvaiSilhouetteRecorder::navMeshInstanceUnloadedCallback(zvaiWorld* world, const zvaiNavMeshInstance* instance,
                                                             const zvaiDirectedGraphInstance*)
{
    // The graph argument is not used: the event has room for the section UID alone.
    sendUnload<InstanceUnloadedEvent>(*this, world, instance);
}

void zvaiSilhouetteRecorder::navVolumeInstanceLoadedCallback(zvaiWorld* world, const zvaiNavVolumeInstance* volume,
                                                             const zvaiNavVolumeMediator* mediator)
{
    ensureWorldConnected(world);
    VolumeLoadedEvent event;
    event.m_volume = held(volume);
    event.m_mediator = held(mediator);
    sendEvent(event);
}

void zvaiSilhouetteRecorder::navVolumeInstanceUnloadedCallback(zvaiWorld* world, const zvaiNavVolumeInstance* volume)
{
    sendUnload<VolumeUnloadedEvent>(*this, world, volume);
}

void zvaiSilhouetteRecorder::graphLoadedCallback(zvaiWorld* world, const zvaiDirectedGraphInstance* graph)
{
    ensureWorldConnected(world);
    GraphLoadedEvent event;
    event.m_graph = held(graph);
    sendEvent(event);
}

void zvaiSilhouetteRecorder::graphUnloadedCallback(zvaiWorld* world, const zvaiDirectedGraphInstance* graph)
{
    sendUnload<GraphUnloadedEvent>(*this, world, graph);
}

void zvaiSilhouetteRecorder::silhouetteStepCallback(zvaiWorld* world, zvaiWorld::StepThreading threading,
                                                    const zvBitField* sectionsToStep)
{
    ensureWorldConnected(world);
    SilhouettesSteppedEvent event;
    // Any value other than multi-threaded is recorded as single-threaded, so the event holds one
    // of these two.
    event.m_stepThreading = zvUint32(threading == zvaiWorld::STEP_MULTI_THREADED ? zvaiWorld::STEP_MULTI_THREADED
                                                                                 : zvaiWorld::STEP_SINGLE_THREADED);
    // An event short of a part would replay another step than the one taken: refused any, none is sent.
    zvAllocationWatch watch;
    const zvArray<zvaiSilhouetteGenerator*>& generators = world->m_silhouetteGenerators;
    // Reserving up front is what allows the unchecked pushes below. If it fails, no generator is
    // referenced, and whole stays false through the remaining blocks.
    bool whole = event.m_generators.reserve(generators.getSize()).isSuccess();
    for (int i = 0; whole && i < generators.getSize(); ++i)
    {
        event.m_generators.pushBackUnchecked(held(generators[i]));
    }
    if (whole && sectionsToStep != ZV_NULL)
    {
        // This copy reports no result here, so a failure in it can only show through the watch
        // tested further down.
        event.m_updatedSections = *sectionsToStep;
    }
    const zvaiOverlapManager* manager = world->m_overlapManager;
    if (whole && manager != ZV_NULL)
    {
        const int n = manager->m_sections.getSize();
        event.m_overlapManagerSections.setSize(n);
        // setSize returns nothing that is tested, so the size itself tells whether the room was
        // obtained; the loop must not index before that is known.
        whole = event.m_overlapManagerSections.getSize() == n;
        for (int s = 0; whole && s < n; ++s)
        {
            // Only what is stored: the lookup maps are rebuilt where the event is replayed.
            whole = event.m_overlapManagerSections[s].setStoredState(manager->m_sections[s]).isSuccess();
        }
    }
    const zvaiStreamingCollection* collection = world->m_streamingCollection;
    if (whole && collection != ZV_NULL)
    {
        // One entry per instance info, loaded or not, so an index means the same section in both
        // arrays. With three infos and no instance in the middle one, the result is transform,
        // identity, transform.
        const int n = collection->getNumInstanceInfos();
        event.m_instanceTransforms.setSize(n);
        whole = event.m_instanceTransforms.getSize() == n;
        for (int s = 0; whole && s < n; ++s)
        {
            const zvaiNavMeshInstance* instance = collection->getInstanceAt(s);
            if (instance != ZV_NULL)
            {
                event.m_instanceTransforms[s] = instance->getTransform();
            }
            else
            {
                event.m_instanceTransforms[s].setIdentity();
            }
        }
    }
    // Both tests count: whole covers the steps checked one by one, the watch those that report
    // nothing. Returning here still runs the event's destructor, which releases the generators
    // taken so far.
    if (!whole || watch.failed())
    {
        ZV_WARN(0x777A57BC, "Out of memory recording a silhouette step: the step is not recorded.");
        return;
    }
    // Generators that follow a body refresh what they store from it before they are written.
    for (int i = 0; i < event.m_generators.getSize(); ++i)
    {
        // The event shares the generators with the world, so this updates the world's own objects,
        // not copies. It runs after the check above, so an abandoned step leaves them as they
        // were.
        event.m_generators[i]->updateStoredState();
    }
    sendEvent(event);
}
