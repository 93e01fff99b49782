#pragma once

// The silhouette recorder: turns the world events dynamic cutting depends on
// (loaded and unloaded sections, volumes and graphs, and every silhouette
// step with the generators, the overlap manager's sections and where each
// instance stands) into self-contained reflected events, so the cutting can
// be reproduced elsewhere. A concrete recorder decides where the events go.

#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiOverlapManager.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvaiNavVolumeInstance;
class zvaiNavVolumeMediator;

class zvaiSilhouetteRecorder : public zvaiWorld::Listener
{
public:
    /// Every event starts at a reference count of one with null pointers and empty arrays, and
    /// releases what it holds when destroyed. Pointer members hold one reference each.
    class ReplayEvent : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiSilhouetteRecorder::ReplayEvent)

        enum ReplayEventType
        {
            EVENT_CONNECT_TO_WORLD = 0,
            EVENT_INSTANCE_LOADED = 1,
            EVENT_INSTANCE_UNLOADED = 2,
            EVENT_STEP_SILHOUETTES = 3,
            EVENT_VOLUME_LOADED = 4,
            EVENT_VOLUME_UNLOADED = 5,
            EVENT_GRAPH_LOADED = 6,
            EVENT_GRAPH_UNLOADED = 7
        };

        explicit ReplayEvent(ReplayEventType type) : m_eventType(zvUint8(type)) {}
        explicit ReplayEvent(zvFinishFlag) {}
        const zvClass* getReflectedClass() const override;

        /// A ReplayEventType.
        zvUint8 m_eventType;
    };

    class WorldConnectedEvent : public ReplayEvent
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiSilhouetteRecorder::WorldConnectedEvent)
        WorldConnectedEvent() : ReplayEvent(EVENT_CONNECT_TO_WORLD), m_world(ZV_NULL) {}
        explicit WorldConnectedEvent(zvFinishFlag f) : ReplayEvent(f) {}
        ~WorldConnectedEvent() override;
        const zvClass* getReflectedClass() const override;

        zvaiWorld* m_world;
    };

    class InstanceLoadedEvent : public ReplayEvent
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiSilhouetteRecorder::InstanceLoadedEvent)
        InstanceLoadedEvent()
            : ReplayEvent(EVENT_INSTANCE_LOADED), m_instance(ZV_NULL), m_mediator(ZV_NULL), m_graph(ZV_NULL)
        {
        }
        explicit InstanceLoadedEvent(zvFinishFlag f) : ReplayEvent(f) {}
        ~InstanceLoadedEvent() override;
        const zvClass* getReflectedClass() const override;

        zvaiNavMeshInstance* m_instance;
        zvaiNavMeshQueryMediator* m_mediator;
        zvaiDirectedGraphInstance* m_graph;
    };

    /// The unload events of instances, volumes and graphs: the section UID of what went.
    template <ReplayEvent::ReplayEventType TYPE> class SectionUnloadedEvent : public ReplayEvent
    {
    public:
        SectionUnloadedEvent() : ReplayEvent(TYPE), m_sectionUid(0) {}
        explicit SectionUnloadedEvent(zvFinishFlag f) : ReplayEvent(f) {}

        zvUint32 m_sectionUid;
    };

    class InstanceUnloadedEvent : public SectionUnloadedEvent<ReplayEvent::EVENT_INSTANCE_UNLOADED>
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiSilhouetteRecorder::InstanceUnloadedEvent)
        InstanceUnloadedEvent() = default;
        explicit InstanceUnloadedEvent(zvFinishFlag f) : SectionUnloadedEvent(f) {}
        const zvClass* getReflectedClass() const override;
    };

    class SilhouettesSteppedEvent : public ReplayEvent
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiSilhouetteRecorder::SilhouettesSteppedEvent)
        SilhouettesSteppedEvent()
            : ReplayEvent(EVENT_STEP_SILHOUETTES), m_stepThreading(zvaiWorld::STEP_SINGLE_THREADED)
        {
        }
        explicit SilhouettesSteppedEvent(zvFinishFlag f) : ReplayEvent(f) {}
        ~SilhouettesSteppedEvent() override;
        const zvClass* getReflectedClass() const override;

        /// A zvaiWorld::StepThreading.
        zvUint32 m_stepThreading;
        zvArray<zvaiSilhouetteGenerator*> m_generators;
        /// One per section of the streaming collection; the identity where a section has no instance.
        zvArray<zvTransformf> m_instanceTransforms;
        /// The stored state of each overlap-manager section; their lookup maps stay empty.
        zvArray<zvaiOverlapManagerSection> m_overlapManagerSections;
        /// The world's section filter; empty when it stepped every section.
        zvBitField m_updatedSections;
    };

    class VolumeLoadedEvent : public ReplayEvent
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiSilhouetteRecorder::VolumeLoadedEvent)
        VolumeLoadedEvent() : ReplayEvent(EVENT_VOLUME_LOADED), m_volume(ZV_NULL), m_mediator(ZV_NULL) {}
        explicit VolumeLoadedEvent(zvFinishFlag f) : ReplayEvent(f) {}
        ~VolumeLoadedEvent() override;
        const zvClass* getReflectedClass() const override;

        zvaiNavVolumeInstance* m_volume;
        zvaiNavVolumeMediator* m_mediator;
    };

    class VolumeUnloadedEvent : public SectionUnloadedEvent<ReplayEvent::EVENT_VOLUME_UNLOADED>
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiSilhouetteRecorder::VolumeUnloadedEvent)
        VolumeUnloadedEvent() = default;
        explicit VolumeUnloadedEvent(zvFinishFlag f) : SectionUnloadedEvent(f) {}
        const zvClass* getReflectedClass() const override;
    };

    class GraphLoadedEvent : public ReplayEvent
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiSilhouetteRecorder::GraphLoadedEvent)
        GraphLoadedEvent() : ReplayEvent(EVENT_GRAPH_LOADED), m_graph(ZV_NULL) {}
        explicit GraphLoadedEvent(zvFinishFlag f) : ReplayEvent(f) {}
        ~GraphLoadedEvent() override;
        const zvClass* getReflectedClass() const override;

        zvaiDirectedGraphInstance* m_graph;
    };

    class GraphUnloadedEvent : public SectionUnloadedEvent<ReplayEvent::EVENT_GRAPH_UNLOADED>
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiSilhouetteRecorder::GraphUnloadedEvent)
        GraphUnloadedEvent() = default;
        explicit GraphUnloadedEvent(zvFinishFlag f) : SectionUnloadedEvent(f) {}
        const zvClass* getReflectedClass() const override;
    };

    // The reflection functions of the events: the finish constructor over loaded bytes (nothing for
    // null), the in-place clean-up and the virtual table.
#define ZVAI_REPLAY_EVENT_REFLECTION(EVENT)                                                                            \
    static void EVENT##_finishCtor(void* object, int finishFlag);                                                      \
    static void EVENT##_cleanup(void* object);                                                                         \
    static const void* EVENT##_getVtable();
    ZVAI_REPLAY_EVENT_REFLECTION(ReplayEvent)
    ZVAI_REPLAY_EVENT_REFLECTION(WorldConnectedEvent)
    ZVAI_REPLAY_EVENT_REFLECTION(InstanceLoadedEvent)
    ZVAI_REPLAY_EVENT_REFLECTION(InstanceUnloadedEvent)
    ZVAI_REPLAY_EVENT_REFLECTION(SilhouettesSteppedEvent)
    ZVAI_REPLAY_EVENT_REFLECTION(VolumeLoadedEvent)
    ZVAI_REPLAY_EVENT_REFLECTION(VolumeUnloadedEvent)
    ZVAI_REPLAY_EVENT_REFLECTION(GraphLoadedEvent)
    ZVAI_REPLAY_EVENT_REFLECTION(GraphUnloadedEvent)
#undef ZVAI_REPLAY_EVENT_REFLECTION

    // zvaiWorld::Listener: one event each, after the connect event when none was sent yet.

    void silhouetteStepCallback(zvaiWorld* world, zvaiWorld::StepThreading threading,
                                const zvBitField* sectionsToStep) override;
    void navMeshInstanceLoadedCallback(zvaiWorld* world, const zvaiNavMeshInstance* instance,
                                       const zvaiNavMeshQueryMediator* mediator,
                                       const zvaiDirectedGraphInstance* graph) override;
    void navMeshInstanceUnloadedCallback(zvaiWorld* world, const zvaiNavMeshInstance* instance,
                                         const zvaiDirectedGraphInstance* graph) override;
    void navVolumeInstanceLoadedCallback(zvaiWorld* world, const zvaiNavVolumeInstance* volume,
                                         const zvaiNavVolumeMediator* mediator) override;
    void navVolumeInstanceUnloadedCallback(zvaiWorld* world, const zvaiNavVolumeInstance* volume) override;
    void graphLoadedCallback(zvaiWorld* world, const zvaiDirectedGraphInstance* graph) override;
    void graphUnloadedCallback(zvaiWorld* world, const zvaiDirectedGraphInstance* graph) override;

    /// Whether the connect event was already sent.
    virtual bool isWorldConnected(zvaiWorld* world) = 0;
    virtual void setWorldConnected(zvaiWorld* world) = 0;
    /// Delivers one event, valid only during the call.
    virtual void sendEvent(const ReplayEvent& event) = 0;

    /// Sends the connect event for world unless isWorldConnected says it went already.
    void ensureWorldConnected(zvaiWorld* world);
};

// The 64-bit layouts of the events (the stored form has 4-byte pointers; the member order is kept).
static_assert(sizeof(zvaiSilhouetteRecorder::ReplayEvent) == 16);
static_assert(sizeof(zvaiSilhouetteRecorder::WorldConnectedEvent) == 24);
static_assert(sizeof(zvaiSilhouetteRecorder::InstanceLoadedEvent) == 40);
static_assert(sizeof(zvaiSilhouetteRecorder::InstanceUnloadedEvent) == 24);
static_assert(sizeof(zvaiSilhouetteRecorder::SilhouettesSteppedEvent) == 96);
static_assert(sizeof(zvaiSilhouetteRecorder::VolumeLoadedEvent) == 32);
static_assert(sizeof(zvaiSilhouetteRecorder::VolumeUnloadedEvent) == 24);
static_assert(sizeof(zvaiSilhouetteRecorder::GraphLoadedEvent) == 24);
static_assert(sizeof(zvaiSilhouetteRecorder::GraphUnloadedEvent) == 24);

extern zvClass zvaiSilhouetteRecorderReplayEventClass;
extern zvClass zvaiSilhouetteRecorderWorldConnectedEventClass;
extern zvClass zvaiSilhouetteRecorderInstanceLoadedEventClass;
extern zvClass zvaiSilhouetteRecorderSilhouettesSteppedEventClass;
extern zvClass zvaiSilhouetteRecorderInstanceUnloadedEventClass;
extern zvClass zvaiSilhouetteRecorderVolumeLoadedEventClass;
extern zvClass zvaiSilhouetteRecorderVolumeUnloadedEventClass;
extern zvClass zvaiSilhouetteRecorderGraphLoadedEventClass;
extern zvClass zvaiSilhouetteRecorderGraphUnloadedEventClass;
extern zvTypeInfo zvaiSilhouetteRecorderReplayEventTypeInfo;
extern zvTypeInfo zvaiSilhouetteRecorderWorldConnectedEventTypeInfo;
extern zvTypeInfo zvaiSilhouetteRecorderInstanceLoadedEventTypeInfo;
extern zvTypeInfo zvaiSilhouetteRecorderSilhouettesSteppedEventTypeInfo;
extern zvTypeInfo zvaiSilhouetteRecorderInstanceUnloadedEventTypeInfo;
extern zvTypeInfo zvaiSilhouetteRecorderVolumeLoadedEventTypeInfo;
extern zvTypeInfo zvaiSilhouetteRecorderVolumeUnloadedEventTypeInfo;
extern zvTypeInfo zvaiSilhouetteRecorderGraphLoadedEventTypeInfo;
extern zvTypeInfo zvaiSilhouetteRecorderGraphUnloadedEventTypeInfo;
