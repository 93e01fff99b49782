// Class records and type infos of the silhouette replay events: what a client
// reads from the object packets and loads back to replay.

#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiOverlapManagerReflection.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiSilhouetteGenerator.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeMediator.h>
#include <Ai/Pathfinding/World/zvaiWorldReflection.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiSilhouetteRecorder.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // Short names for the tables below; the macros further down spell out the full class names.
    typedef zvaiSilhouetteRecorder R;
    typedef R::ReplayEvent Event;
    typedef R::SilhouettesSteppedEvent Stepped;

    // Each item pairs a constant's name with its value, 0 to 7. An event stores only the number,
    // so renumbering the constants would change what already stored events mean.
    constexpr zvClassEnum::Item s_eventTypeItems[] = {
        ZV_ENUM_ITEM(Event, EVENT_CONNECT_TO_WORLD),  ZV_ENUM_ITEM(Event, EVENT_INSTANCE_LOADED),
        ZV_ENUM_ITEM(Event, EVENT_INSTANCE_UNLOADED), ZV_ENUM_ITEM(Event, EVENT_STEP_SILHOUETTES),
        ZV_ENUM_ITEM(Event, EVENT_VOLUME_LOADED),     ZV_ENUM_ITEM(Event, EVENT_VOLUME_UNLOADED),
        ZV_ENUM_ITEM(Event, EVENT_GRAPH_LOADED),      ZV_ENUM_ITEM(Event, EVENT_GRAPH_UNLOADED),
    };
    // Must stand before the member table, which takes the address of its first entry.
    constexpr zvClassEnum s_eventEnums[] = {ZV_ENUM("ReplayEventType", s_eventTypeItems)};
    // The declared type is the enum, the stored one a single unsigned byte, matching the zvUint8
    // field. The two must change together.
    constexpr zvClassMember s_eventMembers[] = {
        ZV_MEMBER(Event, m_eventType, ENUM, UINT8, ZV_NULL, &s_eventEnums[0]),
    };

    // A pointer member names the class record of what it points to, which describes the world
    // itself beyond the event's own fields.
    constexpr zvClassMember s_connectedMembers[] = {
        ZV_MEMBER(R::WorldConnectedEvent, m_world, POINTER, STRUCT, &zvaiWorldClass),
    };
    // Listed in the order in which the class declares them, as in the other tables. A field added
    // to the event but not here would be missing from its description.
    constexpr zvClassMember s_instanceLoadedMembers[] = {
        ZV_MEMBER(R::InstanceLoadedEvent, m_instance, POINTER, STRUCT, &zvaiNavMeshInstanceClass),
        ZV_MEMBER(R::InstanceLoadedEvent, m_mediator, POINTER, STRUCT, &zvaiNavMeshQueryMediatorClass),
        ZV_MEMBER(R::InstanceLoadedEvent, m_graph, POINTER, STRUCT, &zvaiDirectedGraphInstanceClass),
    };
    // The field is declared in the SectionUnloadedEvent template, which has no record of its own.
    // Each of the three unload events therefore lists it in its own table, as if it were declared
    // there.
    constexpr zvClassMember s_instanceUnloadedMembers[] = {
        ZV_MEMBER(R::InstanceUnloadedEvent, m_sectionUid, UINT32, VOID),
    };
    // The arrays differ in what they hold: generators are pointers to shared objects, sections are
    // structures stored in place, and both need a class record. Transforms are a built-in type and
    // need none. The threading enum is borrowed from the world by position, so reordering
    // zvaiWorldEnums would attach another enum here.
    constexpr zvClassMember s_steppedMembers[] = {
        ZV_MEMBER(Stepped, m_stepThreading, ENUM, UINT32, ZV_NULL, &zvaiWorldEnums[0]),
        ZV_MEMBER(Stepped, m_generators, ARRAY, POINTER, &zvaiSilhouetteGeneratorClass),
        ZV_MEMBER(Stepped, m_instanceTransforms, ARRAY, TRANSFORM),
        ZV_MEMBER(Stepped, m_overlapManagerSections, ARRAY, STRUCT, &zvaiOverlapManagerSectionClass),
        ZV_MEMBER(Stepped, m_updatedSections, STRUCT, VOID, &zvBitFieldClass),
    };
    // Matches the value the event's constructor sets, and the two should stay equal. Only the
    // threading mode is given a default; the arrays and the bit field have none listed.
    constexpr auto s_steppedDefaults = zvReflect::defaults(
        s_steppedMembers, ZV_DEFAULT_VALUE(Stepped, m_stepThreading, zvUint32(zvaiWorld::STEP_SINGLE_THREADED)));
    // Volume and mediator are two separate references in the event, and each names its own class.
    constexpr zvClassMember s_volumeLoadedMembers[] = {
        ZV_MEMBER(R::VolumeLoadedEvent, m_volume, POINTER, STRUCT, &zvaiNavVolumeInstanceClass),
        ZV_MEMBER(R::VolumeLoadedEvent, m_mediator, POINTER, STRUCT, &zvaiNavVolumeMediatorClass),
    };
    constexpr zvClassMember s_volumeUnloadedMembers[] = {
        ZV_MEMBER(R::VolumeUnloadedEvent, m_sectionUid, UINT32, VOID),
    };
    // The graph is described by the same class record as the graph of a loaded instance, though
    // here it comes as an event by itself.
    constexpr zvClassMember s_graphLoadedMembers[] = {
        ZV_MEMBER(R::GraphLoadedEvent, m_graph, POINTER, STRUCT, &zvaiDirectedGraphInstanceClass),
    };
    constexpr zvClassMember s_graphUnloadedMembers[] = {
        ZV_MEMBER(R::GraphUnloadedEvent, m_sectionUid, UINT32, VOID),
    };
} // namespace

// Root of the event records: its parent is the referenced object, and the event type with its enum
// is described here once for all derived events.
ZV_CLASS_RECORD(zvaiSilhouetteRecorderReplayEvent, Event, &zvReferencedObjectClass, 0, 0, s_eventEnums, s_eventMembers,
                ZV_NULL);
// Taking the parent's address needs only the extern declaration in the header, so the records may
// stand in any order.
ZV_CLASS_RECORD(zvaiSilhouetteRecorderWorldConnectedEvent, R::WorldConnectedEvent,
                &zvaiSilhouetteRecorderReplayEventClass, 1, 0, ZV_NULL, s_connectedMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiSilhouetteRecorderInstanceLoadedEvent, R::InstanceLoadedEvent,
                &zvaiSilhouetteRecorderReplayEventClass, 1, 0, ZV_NULL, s_instanceLoadedMembers, ZV_NULL);
// The one record here with a defaults table; the others pass null in that place.
ZV_CLASS_RECORD(zvaiSilhouetteRecorderSilhouettesSteppedEvent, Stepped, &zvaiSilhouetteRecorderReplayEventClass, 3, 0,
                ZV_NULL, s_steppedMembers, &s_steppedDefaults);
// The parent given is ReplayEvent, although the C++ base is the SectionUnloadedEvent template in
// between. That step is skipped because the template has no record, and its only field is in this
// event's member table.
ZV_CLASS_RECORD(zvaiSilhouetteRecorderInstanceUnloadedEvent, R::InstanceUnloadedEvent,
                &zvaiSilhouetteRecorderReplayEventClass, 0, 0, ZV_NULL, s_instanceUnloadedMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiSilhouetteRecorderVolumeLoadedEvent, R::VolumeLoadedEvent, &zvaiSilhouetteRecorderReplayEventClass,
                1, 0, ZV_NULL, s_volumeLoadedMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiSilhouetteRecorderVolumeUnloadedEvent, R::VolumeUnloadedEvent,
                &zvaiSilhouetteRecorderReplayEventClass, 0, 0, ZV_NULL, s_volumeUnloadedMembers, ZV_NULL);
// The first argument has to match the event's class name after the common prefix: the macro below
// pastes that name together with Class to find this record.
ZV_CLASS_RECORD(zvaiSilhouetteRecorderGraphLoadedEvent, R::GraphLoadedEvent, &zvaiSilhouetteRecorderReplayEventClass, 1,
                0, ZV_NULL, s_graphLoadedMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiSilhouetteRecorderGraphUnloadedEvent, R::GraphUnloadedEvent,
                &zvaiSilhouetteRecorderReplayEventClass, 0, 0, ZV_NULL, s_graphUnloadedMembers, ZV_NULL);

// The reflection functions, the record getter and the type info of each event; the type infos'
// virtual tables are filled at start-up.
#define ZVAI_REPLAY_EVENT_DEFINE(EVENT)                                                                                \
    void zvaiSilhouetteRecorder::EVENT##_finishCtor(void* object, int finishFlag)                                      \
    {                                                                                                                  \
        zvFinishInPlace<EVENT>(object, finishFlag);                                                                    \
    }                                                                                                                  \
    void zvaiSilhouetteRecorder::EVENT##_cleanup(void* object)                                                         \
    {                                                                                                                  \
        zvCleanupInPlace<EVENT>(object);                                                                               \
    }                                                                                                                  \
    const void* zvaiSilhouetteRecorder::EVENT##_getVtable()                                                            \
    {                                                                                                                  \
        return zvVtableOf<EVENT>();                                                                                    \
    }                                                                                                                  \
    const zvClass* zvaiSilhouetteRecorder::EVENT::getReflectedClass() const                                            \
    {                                                                                                                  \
        return &zvaiSilhouetteRecorder##EVENT##Class;                                                                  \
    }                                                                                                                  \
    ZV_TYPE_INFO_NESTED(zvaiSilhouetteRecorder##EVENT, "!zvaiSilhouetteRecorder::" #EVENT,                             \
                        zvaiSilhouetteRecorder::EVENT, zvaiSilhouetteRecorder::EVENT##_finishCtor,                     \
                        zvaiSilhouetteRecorder::EVENT##_cleanup);

// For ReplayEvent the pasted names are ReplayEvent_finishCtor, ReplayEvent_cleanup,
// ReplayEvent_getVtable and zvaiSilhouetteRecorderReplayEventClass. Since getReflectedClass is
// virtual, a recorder given a plain ReplayEvent reference still gets the record of the actual
// event. A new event needs a line here; without it, its virtual getReflectedClass stays undefined
// and the program does not link.
ZVAI_REPLAY_EVENT_DEFINE(ReplayEvent)
ZVAI_REPLAY_EVENT_DEFINE(WorldConnectedEvent)
ZVAI_REPLAY_EVENT_DEFINE(InstanceLoadedEvent)
ZVAI_REPLAY_EVENT_DEFINE(SilhouettesSteppedEvent)
ZVAI_REPLAY_EVENT_DEFINE(InstanceUnloadedEvent)
ZVAI_REPLAY_EVENT_DEFINE(VolumeLoadedEvent)
ZVAI_REPLAY_EVENT_DEFINE(VolumeUnloadedEvent)
ZVAI_REPLAY_EVENT_DEFINE(GraphLoadedEvent)
ZVAI_REPLAY_EVENT_DEFINE(GraphUnloadedEvent)
#undef ZVAI_REPLAY_EVENT_DEFINE

ZV_REGISTRATION_UNIT(zvAiVisualizeReplayEventTypeInfos, 100)
{
// An assignment made at run time, since the table's address comes from a function call and is not
// part of the type info's definition above.
#define ZVAI_REPLAY_EVENT_VTABLE(EVENT)                                                                                \
    zvaiSilhouetteRecorder##EVENT##TypeInfo.m_vtable = zvaiSilhouetteRecorder::EVENT##_getVtable();
    // Has to name the same nine events as the definitions above. One left out here would still
    // build, but its type info would not receive its virtual table from this unit.
    ZVAI_REPLAY_EVENT_VTABLE(ReplayEvent)
    ZVAI_REPLAY_EVENT_VTABLE(WorldConnectedEvent)
    ZVAI_REPLAY_EVENT_VTABLE(InstanceLoadedEvent)
    ZVAI_REPLAY_EVENT_VTABLE(SilhouettesSteppedEvent)
    ZVAI_REPLAY_EVENT_VTABLE(InstanceUnloadedEvent)
    ZVAI_REPLAY_EVENT_VTABLE(VolumeLoadedEvent)
    ZVAI_REPLAY_EVENT_VTABLE(VolumeUnloadedEvent)
    ZVAI_REPLAY_EVENT_VTABLE(GraphLoadedEvent)
    ZVAI_REPLAY_EVENT_VTABLE(GraphUnloadedEvent)
#undef ZVAI_REPLAY_EVENT_VTABLE
}
