// Memory-tracker layouts of the visualisation library, all in one scope, in
// link order. Plain types are TYPE_BASIC, classes list their pointer-bearing
// members only. Sizes, alignments and offsets come from the compiler.

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Visualize/Process/zvMemorySnapshotProcess.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeIStream.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>
#include <Common/Visualize/zvCommandRouter.h>
#include <Common/Visualize/zvDebugDisplay.h>
#include <Common/Visualize/zvDebugDisplayProcess.h>
#include <Common/Visualize/zvDisplayGeometryBuilder.h>
#include <Common/Visualize/zvProcessFactory.h>
#include <Common/Visualize/zvServerDebugDisplayHandler.h>
#include <Common/Visualize/zvServerProcessHandler.h>
#include <Common/Visualize/zvVisualDebugger.h>
#include <Common/Visualize/zvVisualDebuggerProtocol.h>
#include <Common/Visualize/Process/zvObjectWatchProcess.h>
#include <Common/Visualize/Process/zvRemoteObjectProcess.h>
#include <Common/Visualize/Process/zvStatisticsProcess.h>
#include <Common/Visualize/Shape/zvDisplayMesh.h>
#include <Common/Base/Reflection/Registration/zvTrackerLayoutChecks.h>
#include <Common/Visualize/Serialize/zvObjectSerialize.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// A process's row lists its process part's streams and handlers with its own members.
#define ZV_PROCESS_PART(CLASS)                                                                                         \
    ZV_TRACKED(CLASS, m_inStream, zvDisplaySerializeIStream*),                                                         \
        ZV_TRACKED(CLASS, m_outStream, zvDisplaySerializeOStream*),                                                    \
        ZV_TRACKED(CLASS, m_displayHandler, zvDebugDisplayHandler*),                                                   \
        ZV_TRACKED(CLASS, m_processHandler, zvProcessHandler*)

// The member tables of classes whose members are not public; the classes name it a friend.
struct zvCommonVisualizeTrackerLayouts
{
    ZV_LAYOUT_ENDS_WITH(zvInspectProcess, m_sentClassRecords);
    static constexpr zvMemoryTracker::Member s_inspectProcessMembers[] = {
        ZV_PROCESS_PART(zvInspectProcess),
        ZV_TRACKED(zvInspectProcess, m_autoUpdateList, zvArray<zvInspectProcess::ObjectPair, zvContainerHeapAllocator>),
        ZV_TRACKED(zvInspectProcess, m_vdb, zvVisualDebugger*),
        ZV_TRACKED(zvInspectProcess, m_cache, zvPlatformObjectWriter::Cache*),
        ZV_TRACKED(zvInspectProcess, m_sentClassRecords,
                   zvPointerMap<const void*, const zvClass*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
};

namespace
{
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    typedef zvMemoryTracker::Member Member;
    typedef zvServerDebugDisplayHandler ServerDisplay;
    typedef zvServerProcessHandler ServerProcesses;

    const char s_scope[] = "zvVisualize";
    const char s_ref[] = "zvReferencedObject";

    constexpr Member s_geometryMembers[] = {ZV_TRACKED(zvDisplayGeometry, m_geometry, zvGeometry*),
                                            zvReflect::END_OF_MEMBERS};
    // The mesh display's row names its inherited geometry with its body and the body's tagfile bytes.
    ZV_LAYOUT_ENDS_WITH(zvDisplayMesh, m_meshAsTagfile);
    constexpr Member s_displayMeshMembers[] = {
        ZV_TRACKED(zvDisplayMesh, m_geometry, zvGeometry*), ZV_TRACKED(zvDisplayMesh, m_mesh, zvMeshBody*),
        ZV_TRACKED(zvDisplayMesh, m_meshAsTagfile, zvArray<char, zvContainerHeapAllocator>), zvReflect::END_OF_MEMBERS};
    constexpr Member s_wireframeMembers[] = {
        ZV_TRACKED(zvDisplayWireframe, m_lines, zvArray<zvVector4f, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    constexpr Member s_routerMembers[] = {
        ZV_TRACKED(zvCommandRouter, m_commandMap,
                   zvMultiMap<zvUlong, zvUlong, zvMultiMapOperations<zvUlong>, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    constexpr Member s_debugDisplayMembers[] = {
        ZV_TRACKED(zvDebugDisplay, m_debugDisplayHandlers, zvArray<zvDebugDisplayHandler*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvDebugDisplay, m_arrayLock, zvCriticalSection*), zvReflect::END_OF_MEMBERS};
    constexpr Member s_processMembers[] = {ZV_PROCESS_PART(zvProcess), zvReflect::END_OF_MEMBERS};
    constexpr Member s_contextMembers[] = {
        ZV_TRACKED(zvProcessContext, m_owner, zvVisualDebugger*),
        ZV_TRACKED(zvProcessContext, m_monitorStreamBegins, zvInplaceArray<const char*, 6>),
        ZV_TRACKED(zvProcessContext, m_monitorStreamEnds, zvInplaceArray<const char*, 6>), zvReflect::END_OF_MEMBERS};
    constexpr Member s_factoryMembers[] = {
        ZV_TRACKED(zvProcessFactory, m_name2creationFunction,
                   zvArray<zvProcessFactory::ProcessIdPair, zvContainerHeapAllocator>),
        ZV_TRACKED(zvProcessFactory, m_criticalSection, zvCriticalSection*), zvReflect::END_OF_MEMBERS};
    constexpr Member s_idPairMembers[] = {ZV_TRACKED(zvProcessFactory::ProcessIdPair, m_name, zvStringPtr),
                                          zvReflect::END_OF_MEMBERS};
    constexpr Member s_serverDisplayMembers[] = {
        ZV_TRACKED(ServerDisplay, m_outstreamLock, zvCriticalSection*),
        ZV_TRACKED(ServerDisplay, m_geometriesAwaitingRequests,
                   zvArray<zvServerDebugDisplayHandler::UnbuiltGeometryInfo, zvContainerHeapAllocator>),
        ZV_TRACKED(ServerDisplay, m_geometriesAwaitingDeparture,
                   zvArray<zvServerDebugDisplayHandler::UnbuiltGeometryInfo, zvContainerHeapAllocator>),
        ZV_TRACKED(ServerDisplay, m_continueData, zvReferencedObject*),
        ZV_TRACKED(ServerDisplay, m_hashCountMap, zvPointerMap<zvUint64, int, zvContainerHeapAllocator>),
        ZV_TRACKED(ServerDisplay, m_batch, zvArray<char, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    constexpr Member s_unbuiltMembers[] = {
        ZV_TRACKED(ServerDisplay::UnbuiltGeometryInfo, m_source, void*),
        ZV_TRACKED(ServerDisplay::UnbuiltGeometryInfo, m_builder, zvDisplayGeometryBuilder*),
        zvReflect::END_OF_MEMBERS};
    constexpr Member s_serverProcessesMembers[] = {
        ZV_TRACKED(ServerProcesses, m_commandRouter, zvCommandRouter),
        ZV_TRACKED(ServerProcesses, m_processList, zvArray<zvProcess*, zvContainerHeapAllocator>),
        ZV_TRACKED(ServerProcesses, m_contexts, zvArray<zvProcessContext*, zvContainerHeapAllocator>),
        ZV_TRACKED(ServerProcesses, m_serverDisplayHandler, zvServerDebugDisplayHandler*),
        ZV_TRACKED(ServerProcesses, m_deferredDeletes, zvArray<zvProcess*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    constexpr Member s_clientMembers[] = {ZV_TRACKED(zvVisualDebuggerClient, m_socket, zvSocket*),
                                          ZV_TRACKED(zvVisualDebuggerClient, m_processHandler, zvServerProcessHandler*),
                                          zvReflect::END_OF_MEMBERS};
    constexpr Member s_trackedMembers[] = {ZV_TRACKED(zvVisualDebuggerTrackedObject, m_ptr, void*),
                                           ZV_TRACKED(zvVisualDebuggerTrackedObject, m_class, zvClass*),
                                           zvReflect::END_OF_MEMBERS};
    constexpr Member s_serverMembers[] = {
        ZV_TRACKED(zvVisualDebugger, m_server, zvSocket*),
        ZV_TRACKED(zvVisualDebugger, m_clients, zvArray<zvVisualDebuggerClient, zvContainerHeapAllocator>),
        ZV_TRACKED(zvVisualDebugger, m_contexts, zvArray<zvProcessContext*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvVisualDebugger, m_trackedObjects,
                   zvArray<zvVisualDebuggerTrackedObject, zvContainerHeapAllocator>),
        ZV_TRACKED(zvVisualDebugger, m_trackCallbacks,
                   zvArray<zvVisualDebugger::TrackedObjectCallback, zvContainerHeapAllocator>),
        ZV_TRACKED(zvVisualDebugger, m_trackCallbackHandles, zvArray<void*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvVisualDebugger, m_classReg, zvVtableClassRegistry*),
        ZV_TRACKED(zvVisualDebugger, m_defaultProcesses, zvArray<zvStringPtr, zvContainerHeapAllocator>),
        ZV_TRACKED(zvVisualDebugger, m_requiredProcesses, zvArray<zvStringPtr, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    ZV_LAYOUT_ENDS_WITH(zvInspectProcess::ObjectPair, klass);
    ZV_LAYOUT_ENDS_WITH(zvRemoteObjectProcess, m_inputBroken);
    ZV_LAYOUT_ENDS_WITH(zvStatisticsProcess, m_strBuffer);
    constexpr Member s_objectPairMembers[] = {ZV_TRACKED(zvInspectProcess::ObjectPair, obj, const void*),
                                              ZV_TRACKED(zvInspectProcess::ObjectPair, klass, const zvClass*),
                                              zvReflect::END_OF_MEMBERS};
    constexpr Member s_remoteObjectProcessMembers[] = {
        ZV_PROCESS_PART(zvRemoteObjectProcess),
        ZV_TRACKED(zvRemoteObjectProcess, m_listeners,
                   zvArray<zvRemoteObjectServerSideListener*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    constexpr Member s_statisticsProcessMembers[] = {
        ZV_PROCESS_PART(zvStatisticsProcess),
        ZV_TRACKED(zvStatisticsProcess, m_contexts, zvArray<zvProcessContext*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvStatisticsProcess, m_infoBuffer, zvArray<char, zvContainerHeapAllocator>),
        ZV_TRACKED(zvStatisticsProcess, m_strBuffer, zvArray<char, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    // The scope's other types belong to parts of the library not built yet.
    constexpr ClassDef s_rows[] = {
        zvReflect::classLayout<zvDebugDisplayProcess>("zvDebugDisplayProcess", s_scope, s_ref, true),
        zvReflect::classLayout<zvInspectProcess>(
            "zvInspectProcess", s_scope, zvCommonVisualizeTrackerLayouts::s_inspectProcessMembers, ZV_NULL, false),
        zvReflect::classLayout<zvInspectProcess::ObjectPair>("zvInspectProcess::ObjectPair", s_scope,
                                                             s_objectPairMembers, ZV_NULL, false),
        zvReflect::classLayout<zvMemorySnapshotProcess>("zvMemorySnapshotProcess", s_scope, s_ref, true),
        zvReflect::classLayout<zvRemoteObjectServerSideListener>("zvRemoteObjectServerSideListener", s_scope, ZV_NULL,
                                                                 false),
        zvReflect::classLayout<zvRemoteObjectProcess>("zvRemoteObjectProcess", s_scope, s_remoteObjectProcessMembers,
                                                      ZV_NULL, false),
        zvReflect::basicLayoutRow<zvRemoteObjectProcess::SendObjectType>("zvRemoteObjectProcess::SendObjectType",
                                                                         s_scope),
        zvReflect::classLayout<zvStatisticsProcess>("zvStatisticsProcess", s_scope, s_statisticsProcessMembers, ZV_NULL,
                                                    false),
        zvReflect::classLayout<zvDisplaySerializeIStream>("zvDisplaySerializeIStream", s_scope, "zvIArchive", true),
        zvReflect::classLayout<zvDisplaySerializeOStream>("zvDisplaySerializeOStream", s_scope, "zvOArchive", true),
        zvReflect::basicLayoutRow<zvObjectSerialize>("zvObjectSerialize", s_scope),
        zvReflect::basicLayoutRow<zvObjectSerialize::LocalFixup>("zvObjectSerialize::LocalFixup", s_scope),
        zvReflect::basicLayoutRow<zvObjectSerialize::GlobalFixup>("zvObjectSerialize::GlobalFixup", s_scope),
        zvReflect::classLayout<zvDisplayAABB>("zvDisplayAABB", s_scope, "zvDisplayGeometry", true),
        zvReflect::classLayout<zvDisplayBox>("zvDisplayBox", s_scope, "zvDisplayGeometry", true),
        zvReflect::classLayout<zvDisplayCapsule>("zvDisplayCapsule", s_scope, "zvDisplayGeometry", true),
        zvReflect::classLayout<zvDisplayCone>("zvDisplayCone", s_scope, "zvDisplayGeometry", true),
        zvReflect::classLayout<zvDisplayConvex>("zvDisplayConvex", s_scope, "zvDisplayGeometry", true),
        zvReflect::classLayout<zvDisplayCylinder>("zvDisplayCylinder", s_scope, "zvDisplayCapsule", true),
        zvReflect::classLayout<zvDisplayGeometry>("zvDisplayGeometry", s_scope, s_geometryMembers, s_ref, true),
        zvReflect::basicLayoutRow<zvDisplayGeometryType>("zvDisplayGeometryType", s_scope),
        zvReflect::classLayout<zvDisplayMesh>("zvDisplayMesh", s_scope, s_displayMeshMembers, ZV_NULL, false),
        zvReflect::classLayout<zvDisplayPlane>("zvDisplayPlane", s_scope, "zvDisplayGeometry", true),
        zvReflect::classLayout<zvDisplaySemiCircle>("zvDisplaySemiCircle", s_scope, "zvDisplayGeometry", true),
        zvReflect::classLayout<zvDisplaySphere>("zvDisplaySphere", s_scope, "zvDisplayGeometry", true),
        zvReflect::classLayout<zvDisplayTaperedCapsule>("zvDisplayTaperedCapsule", s_scope, "zvDisplayGeometry", true),
        zvReflect::classLayout<zvDisplayWireframe>("zvDisplayWireframe", s_scope, s_wireframeMembers,
                                                   "zvDisplayGeometry", true),
        zvReflect::classLayout<zvCommandRouter>("zvCommandRouter", s_scope, s_routerMembers, s_ref, true),
        zvReflect::classLayout<zvDebugDisplay>("zvDebugDisplay", s_scope, s_debugDisplayMembers, s_ref, true),
        zvReflect::classLayout<zvDisplayGeometryBuilder>("zvDisplayGeometryBuilder", s_scope, s_ref, true),
        zvReflect::classLayout<zvProcess>("zvProcess", s_scope, s_processMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvProcess::ProcessType>("zvProcess::ProcessType", s_scope),
        zvReflect::classLayout<zvProcessContext>("zvProcessContext", s_scope, s_contextMembers, ZV_NULL, false),
        zvReflect::classLayout<zvProcessFactory>("zvProcessFactory", s_scope, s_factoryMembers, s_ref, true),
        zvReflect::classLayout<zvProcessFactory::ProcessIdPair>("zvProcessFactory::ProcessIdPair", s_scope,
                                                                s_idPairMembers, ZV_NULL, false),
        zvReflect::classLayout<ServerDisplay>("zvServerDebugDisplayHandler", s_scope, s_serverDisplayMembers, s_ref,
                                              true),
        zvReflect::classLayout<ServerDisplay::UnbuiltGeometryInfo>("zvServerDebugDisplayHandler::UnbuiltGeometryInfo",
                                                                   s_scope, s_unbuiltMembers, ZV_NULL, false),
        zvReflect::classLayout<ServerProcesses>("zvServerProcessHandler", s_scope, s_serverProcessesMembers, s_ref,
                                                true),
        zvReflect::classLayout<zvVisualDebuggerClient>("zvVisualDebuggerClient", s_scope, s_clientMembers, ZV_NULL,
                                                       false),
        zvReflect::classLayout<zvVisualDebuggerTrackedObject>("zvVisualDebuggerTrackedObject", s_scope,
                                                              s_trackedMembers, ZV_NULL, false),
        zvReflect::classLayout<zvVisualDebugger>("zvVisualDebugger", s_scope, s_serverMembers, s_ref, true),
        zvReflect::basicLayoutRow<zvVisualDebuggerProtocol::ServerToClientCommands>(
            "zvVisualDebuggerProtocol::ServerToClientCommands", s_scope),
        zvReflect::basicLayoutRow<zvVisualDebuggerProtocol::BidirectionalCommands>(
            "zvVisualDebuggerProtocol::BidirectionalCommands", s_scope),
        zvReflect::basicLayoutRow<zvVisualDebuggerProtocol::ClientToServerCommands>(
            "zvVisualDebuggerProtocol::ClientToServerCommands", s_scope),
    };
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[ZV_COUNT_OF(s_rows)];
} // namespace

ZV_REGISTRATION_UNIT(zvCommonVisualizeTrackerLayouts, 200)
{
    zvReflect::registerLayouts(s_nodes, s_rows);
}
