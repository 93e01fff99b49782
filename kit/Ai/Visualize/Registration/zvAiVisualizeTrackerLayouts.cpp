// Memory-tracker layouts of the AI viewers, in the library's scope and link
// order. Classes list their pointer-bearing members only.

#include <Ai/Visualize/VisualDebugger/Viewer/zvaiCharacterViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiDynamicObstacleViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiNavMeshViewers.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiNavVolumeViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiPathRequestViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiSensorViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiSilhouetteReplayViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiTraversalAnnotationViewer.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Ai/Visualize/Debug/zvaiGraphDebugUtils.h>
#include <Ai/Visualize/Debug/zvaiNavMeshDebugUtils.h>
#include <Ai/Visualize/Debug/zvaiNavVolumeDebugUtils.h>
#include <Ai/Visualize/Debug/zvaiZirWriter.h>
#include <Common/Base/Reflection/Registration/zvTrackerLayoutChecks.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// The member tables of classes whose members are private; the classes name it a friend.
struct zvAiVisualizeTrackerLayouts
{
    // The output stream has no layout and is followed untyped.
    ZV_LAYOUT_ENDS_WITH(zvaiZirWriter, m_existingNames);
    // It sits inside the struct because only the befriended struct can name zvaiZirWriter's
    // private members; s_rows below reads the table through the struct's qualified name. The
    // ends-with line names m_existingNames, which is also the last entry here, so a member
    // appended to the writer calls for a look at both.
    static constexpr zvMemoryTracker::Member s_zirWriterMembers[] = {
        ZV_TRACKED(zvaiZirWriter, m_out, void*),
        ZV_TRACKED(zvaiZirWriter, m_prefixCounters, zvStringMap<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiZirWriter, m_existingNames, zvArray<zvStringPtr, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
};

namespace
{
    // Short names for the two tracker types that the tables and rows below are built from.
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    typedef zvMemoryTracker::Member Member;
    // The alias names the same type as the full spelling, so offsets and element types below may
    // use either.
    typedef zvaiNavMeshGeometryViewer GeometryViewer;

    // One array shared by the rows. It has static storage, so its address is a constant expression
    // and can be used in the constexpr s_rows.
    const char s_scope[] = "zvaiVisualize";

    // The random generator holds no storage of its own.
    constexpr Member s_characterViewerMembers[] = {
        ZV_TRACKED(zvaiCharacterViewer, m_colors, zvArray<zvUint32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The elements are pointers, so the array's buffer and the boxes it points to are separate
    // allocations; the element type in the entry keeps that distinction.
    constexpr Member s_sensorViewerMembers[] = {
        ZV_TRACKED(zvaiSensorViewer, m_boxes, zvArray<zvDisplayAABB*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The element type contains a comma, so ZV_TRACKED receives it split over several macro
    // arguments; the type therefore has to stay last in the entry. The elements themselves are
    // described by the separate NavMeshInfo row.
    constexpr Member s_geometryViewerMembers[] = {
        ZV_TRACKED(GeometryViewer, m_instances,
                   zvArray<zvaiNavMeshGeometryViewer::NavMeshInfo, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The members are named through InstanceDisplay, but the table is attached to the NavMeshInfo
    // row. It holds only while these three members lie at the same offsets in both types, so a
    // change to either type has to be checked against the other. The element type
    // OriginalFaceBlock has a basic row of its own, without a member table.
    constexpr Member s_navMeshInfoMembers[] = {
        ZV_TRACKED(GeometryViewer::InstanceDisplay, m_instance, const zvaiNavMeshInstance*),
        ZV_TRACKED(GeometryViewer::InstanceDisplay, m_world, zvaiWorld*),
        ZV_TRACKED(GeometryViewer::InstanceDisplay, m_blocks,
                   zvArray<zvaiNavMeshGeometryViewer::OriginalFaceBlock, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Same pairing as in the geometry viewer: this table covers the array, and the NavVolumeInfo
    // row covers what each element points to.
    constexpr Member s_volumeViewerMembers[] = {
        ZV_TRACKED(zvaiNavVolumeViewer, m_volumes,
                   zvArray<zvaiNavVolumeViewer::NavVolumeInfo, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Named through VolumeDisplay and used for the NavVolumeInfo row, so the two must agree on the
    // offsets of both members. Unlike the nav mesh table there is no block array to follow, just
    // the two pointers.
    constexpr Member s_navVolumeInfoMembers[] = {
        ZV_TRACKED(zvaiNavVolumeViewer::VolumeDisplay, m_volume, const zvaiNavVolumeInstance*),
        ZV_TRACKED(zvaiNavVolumeViewer::VolumeDisplay, m_world, zvaiWorld*), zvReflect::END_OF_MEMBERS};
    // Shortens the nested event names. The strings in s_rows still spell out
    // zvaiSilhouetteRecorder, since an alias is not visible in the text of a string.
    typedef zvaiSilhouetteRecorder Recorder;
    // The loaded, connected and stepped events carry pointers or containers and have tables. The
    // three unloaded events pass ZV_NULL in the table's place in s_rows; an event that gains a
    // pointer needs a table here and the longer row form there.
    constexpr Member s_connectedMembers[] = {ZV_TRACKED(Recorder::WorldConnectedEvent, m_world, zvaiWorld*),
                                             zvReflect::END_OF_MEMBERS};
    // Three independent pointers, each with its own type, so the instance, its mediator and its
    // graph can each be told apart.
    constexpr Member s_instanceLoadedMembers[] = {
        ZV_TRACKED(Recorder::InstanceLoadedEvent, m_instance, zvaiNavMeshInstance*),
        ZV_TRACKED(Recorder::InstanceLoadedEvent, m_mediator, zvaiNavMeshQueryMediator*),
        ZV_TRACKED(Recorder::InstanceLoadedEvent, m_graph, zvaiDirectedGraphInstance*), zvReflect::END_OF_MEMBERS};
    // The event with the most to follow: three arrays and a bit field. Only the generators are
    // held through pointers; transforms and sections lie by value in their arrays' buffers. The
    // bit field is listed because it is a container too, not a plain number.
    constexpr Member s_steppedMembers[] = {ZV_TRACKED(Recorder::SilhouettesSteppedEvent, m_generators,
                                                      zvArray<zvaiSilhouetteGenerator*, zvContainerHeapAllocator>),
                                           ZV_TRACKED(Recorder::SilhouettesSteppedEvent, m_instanceTransforms,
                                                      zvArray<zvTransformf, zvContainerHeapAllocator>),
                                           ZV_TRACKED(Recorder::SilhouettesSteppedEvent, m_overlapManagerSections,
                                                      zvArray<zvaiOverlapManagerSection, zvContainerHeapAllocator>),
                                           ZV_TRACKED(Recorder::SilhouettesSteppedEvent, m_updatedSections, zvBitField),
                                           zvReflect::END_OF_MEMBERS};
    // The volume counterpart of the instance table, with one pointer fewer because this event
    // lists no graph.
    constexpr Member s_volumeLoadedMembers[] = {
        ZV_TRACKED(Recorder::VolumeLoadedEvent, m_volume, zvaiNavVolumeInstance*),
        ZV_TRACKED(Recorder::VolumeLoadedEvent, m_mediator, zvaiNavVolumeMediator*), zvReflect::END_OF_MEMBERS};
    // A graph loaded by itself; the instance event above lists a graph pointer of the same type
    // among its own members.
    constexpr Member s_graphLoadedMembers[] = {
        ZV_TRACKED(Recorder::GraphLoadedEvent, m_graph, zvaiDirectedGraphInstance*), zvReflect::END_OF_MEMBERS};

    // The context pointer is listed with the class that declares it. A derived viewer's table,
    // such as the character viewer's, names only what that viewer adds and does not repeat
    // m_context.
    constexpr Member s_viewerBaseMembers[] = {ZV_TRACKED(zvaiViewerBase, m_context, zvaiViewerContext*),
                                              zvReflect::END_OF_MEMBERS};
    // All three arrays hold pointers, so the context's own storage is just the three buffers;
    // worlds, libraries and listeners are separate objects. The listener type has its own row
    // without a member table.
    constexpr Member s_contextMembers[] = {
        ZV_TRACKED(zvaiViewerContext, m_worlds, zvArray<zvaiWorld*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiViewerContext, m_traversalAnnotationLibraries,
                   zvArray<zvaiTraversalAnnotationLibrary*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiViewerContext, m_listeners, zvArray<zvaiViewerContextWorldListener*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    // The debug drawing's settings: each table ends where its class ends.
    typedef zvaiGraphDebugUtils::DebugInfo GraphInfo;
    // Three different structs are called DebugInfo, one in each debug utility class. The aliases
    // keep them apart here, while the row strings keep the qualified names.
    typedef zvaiNavMeshDebugUtils::DebugInfo MeshInfo;
    // The volume version of the settings, with a table close to the mesh one but without cluster
    // graph settings.
    typedef zvaiNavVolumeDebugUtils::DebugInfo VolumeInfo;
    // The row's string for this type has to follow the class's declared spelling, as the alias
    // does.
    typedef zvaiNavVolumeDebugUtils::GeomteryBuildSettings BuildSettings;
    // Names the same member that closes s_graphInfoMembers. When a member is appended to the
    // class, this line and the table are to be looked at together.
    ZV_LAYOUT_ENDS_WITH(GraphInfo, m_instanceEnabled);
    // The mesh settings also end with the bit field, after the embedded graph settings.
    ZV_LAYOUT_ENDS_WITH(MeshInfo, m_instanceEnabled);
    // As for the mesh settings, the bit field is both the class's end and the table's last entry.
    ZV_LAYOUT_ENDS_WITH(VolumeInfo, m_instanceEnabled);
    // The allowed cells are this class's last member and also the single entry of its table.
    ZV_LAYOUT_ENDS_WITH(zvaiNavVolumeDebugUtils::SetFilter, m_allowedCells);
    // The filter pointer comes last in the class. Anything declared before it that holds no
    // pointer is left out of the table, so a one-entry table does not mean a one-member class.
    ZV_LAYOUT_ENDS_WITH(BuildSettings, m_filter);
    // The suffix closes both the class and its table; the prefix stands before it.
    ZV_LAYOUT_ENDS_WITH(zvaiZirWriter::NamePattern, m_suffix);
    // Here m_materialColors is an array held by value, so the settings own a buffer. The mesh and
    // volume settings use the same member name for a bare pointer, so entries cannot be copied
    // from one table to another without checking the type.
    constexpr Member s_graphInfoMembers[] = {
        ZV_TRACKED(GraphInfo, m_materialColors, zvArray<zvUint32, zvContainerHeapAllocator>),
        ZV_TRACKED(GraphInfo, m_instanceEnabled, zvBitField), zvReflect::END_OF_MEMBERS};
    // The region map is a pointer to an array, not an array, and the colours are a pointer whose
    // type carries no element count. m_clusterGraphSettings is a whole graph DebugInfo embedded by
    // value; what it points to is described by the GraphInfo row, so its members are not repeated
    // here.
    constexpr Member s_meshInfoMembers[] = {
        ZV_TRACKED(MeshInfo, m_regionMap, const zvArray<int, zvContainerHeapAllocator>*),
        ZV_TRACKED(MeshInfo, m_materialColors, const zvUint32*),
        ZV_TRACKED(MeshInfo, m_clusterGraphSettings, zvaiGraphDebugUtils::DebugInfo),
        ZV_TRACKED(MeshInfo, m_instanceEnabled, zvBitField), zvReflect::END_OF_MEMBERS};
    // Mirrors the mesh table minus the embedded graph settings. The region map and colours are
    // again pointers to const data.
    constexpr Member s_volumeInfoMembers[] = {
        ZV_TRACKED(VolumeInfo, m_regionMap, const zvArray<int, zvContainerHeapAllocator>*),
        ZV_TRACKED(VolumeInfo, m_materialColors, const zvUint32*),
        ZV_TRACKED(VolumeInfo, m_instanceEnabled, zvBitField), zvReflect::END_OF_MEMBERS};
    // The set keeps its elements in storage of its own, which is why a filter made of plain cell
    // numbers still needs a table. GeometryBuildFilter and MaterialFilter have rows without one.
    constexpr Member s_setFilterMembers[] = {
        ZV_TRACKED(zvaiNavVolumeDebugUtils::SetFilter, m_allowedCells, zvSetUint32), zvReflect::END_OF_MEMBERS};
    // Typed as a pointer to GeometryBuildFilter, the type the member is declared with, whatever
    // concrete filter it points to at run time.
    constexpr Member s_buildSettingsMembers[] = {
        ZV_TRACKED(BuildSettings, m_filter, const zvaiNavVolumeDebugUtils::GeometryBuildFilter*),
        zvReflect::END_OF_MEMBERS};
    // Both parts are plain character pointers, so the table gives their type but neither a length
    // nor an owner.
    constexpr Member s_namePatternMembers[] = {ZV_TRACKED(zvaiZirWriter::NamePattern, m_prefix, const char*),
                                               ZV_TRACKED(zvaiZirWriter::NamePattern, m_suffix, const char*),
                                               zvReflect::END_OF_MEMBERS};

    // One row for each class, in three forms. basicLayoutRow takes just a name and the scope;
    // classLayout without a table is for a class that lists no pointer members of its own;
    // classLayout with a table names one of the arrays above. When a class gains its first
    // pointer-bearing member, its row moves to the longer form. The template argument and the
    // string are written separately and nothing here ties them together, so a renamed or moved
    // class needs both changed. Keep the order when adding rows.
    constexpr ClassDef s_rows[] = {
        zvReflect::basicLayoutRow<zvaiGraphDebugUtils>("zvaiGraphDebugUtils", s_scope),
        zvReflect::classLayout<GraphInfo>("zvaiGraphDebugUtils::DebugInfo", s_scope, s_graphInfoMembers, ZV_NULL,
                                          false),
        zvReflect::basicLayoutRow<zvaiNavMeshDebugUtils>("zvaiNavMeshDebugUtils", s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshDebugUtils::SmallEdgeSettings>("zvaiNavMeshDebugUtils::SmallEdgeSettings",
                                                                            s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshDebugUtils::NonplanarFacesSettings>(
            "zvaiNavMeshDebugUtils::NonplanarFacesSettings", s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshDebugUtils::FaceNormalSettings>(
            "zvaiNavMeshDebugUtils::FaceNormalSettings", s_scope),
        zvReflect::classLayout<MeshInfo>("zvaiNavMeshDebugUtils::DebugInfo", s_scope, s_meshInfoMembers, ZV_NULL,
                                         false),
        zvReflect::basicLayoutRow<zvaiNavVolumeDebugUtils>("zvaiNavVolumeDebugUtils", s_scope),
        zvReflect::classLayout<VolumeInfo>("zvaiNavVolumeDebugUtils::DebugInfo", s_scope, s_volumeInfoMembers, ZV_NULL,
                                           false),
        zvReflect::classLayout<zvaiNavVolumeDebugUtils::GeometryBuildFilter>(
            "zvaiNavVolumeDebugUtils::GeometryBuildFilter", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavVolumeDebugUtils::SetFilter>("zvaiNavVolumeDebugUtils::SetFilter", s_scope,
                                                                   s_setFilterMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavVolumeDebugUtils::MaterialFilter>("zvaiNavVolumeDebugUtils::MaterialFilter",
                                                                        s_scope, ZV_NULL, false),
        zvReflect::classLayout<BuildSettings>("zvaiNavVolumeDebugUtils::GeomteryBuildSettings", s_scope,
                                              s_buildSettingsMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiNavVolumeDebugUtils::GeomteryDisplaySettings>(
            "zvaiNavVolumeDebugUtils::GeomteryDisplaySettings", s_scope),
        zvReflect::classLayout<zvaiZirWriter>("zvaiZirWriter", s_scope, zvAiVisualizeTrackerLayouts::s_zirWriterMembers,
                                              ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiZirWriter::Color>("zvaiZirWriter::Color", s_scope),
        zvReflect::basicLayoutRow<zvaiZirWriter::Shape>("zvaiZirWriter::Shape", s_scope),
        zvReflect::basicLayoutRow<zvaiZirWriter::Stroke>("zvaiZirWriter::Stroke", s_scope),
        zvReflect::basicLayoutRow<zvaiZirWriter::PointStyle>("zvaiZirWriter::PointStyle", s_scope),
        zvReflect::basicLayoutRow<zvaiZirWriter::SegmentStyle>("zvaiZirWriter::SegmentStyle", s_scope),
        zvReflect::basicLayoutRow<zvaiZirWriter::PolygonStyle>("zvaiZirWriter::PolygonStyle", s_scope),
        zvReflect::classLayout<zvaiZirWriter::NamePattern>("zvaiZirWriter::NamePattern", s_scope, s_namePatternMembers,
                                                           ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiZirWriter::Window>("zvaiZirWriter::Window", s_scope),
        zvReflect::classLayout<zvaiCharacterViewer>("zvaiCharacterViewer", s_scope, s_characterViewerMembers, ZV_NULL,
                                                    false),
        zvReflect::classLayout<zvaiDynamicObstacleViewer>("zvaiDynamicObstacleViewer", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavMeshBaseViewer>("zvaiNavMeshBaseViewer", s_scope, ZV_NULL, false),
        zvReflect::classLayout<GeometryViewer>("zvaiNavMeshGeometryViewer", s_scope, s_geometryViewerMembers, ZV_NULL,
                                               false),
        zvReflect::basicLayoutRow<GeometryViewer::OriginalFaceBlock>("zvaiNavMeshGeometryViewer::OriginalFaceBlock",
                                                                     s_scope),
        zvReflect::classLayout<GeometryViewer::NavMeshInfo>("zvaiNavMeshGeometryViewer::NavMeshInfo", s_scope,
                                                            s_navMeshInfoMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavMeshVertexNormalsViewer>("zvaiNavMeshVertexNormalsViewer", s_scope, ZV_NULL,
                                                               false),
        zvReflect::classLayout<zvaiNavMeshEdgeNormalsViewer>("zvaiNavMeshEdgeNormalsViewer", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavMeshFaceNormalsViewer>("zvaiNavMeshFaceNormalsViewer", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavMeshVertexLabelsViewer>("zvaiNavMeshVertexLabelsViewer", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavMeshEdgeLabelsViewer>("zvaiNavMeshEdgeLabelsViewer", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavMeshFaceLabelsViewer>("zvaiNavMeshFaceLabelsViewer", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavVolumeViewer>("zvaiNavVolumeViewer", s_scope, s_volumeViewerMembers, ZV_NULL,
                                                    false),
        zvReflect::classLayout<zvaiNavVolumeViewer::NavVolumeInfo>("zvaiNavVolumeViewer::NavVolumeInfo", s_scope,
                                                                   s_navVolumeInfoMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiPathRequestViewer>("zvaiPathRequestViewer", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiSensorViewer>("zvaiSensorViewer", s_scope, s_sensorViewerMembers, ZV_NULL, false),
        zvReflect::classLayout<Recorder>("zvaiSilhouetteRecorder", s_scope, ZV_NULL, false),
        zvReflect::classLayout<Recorder::ReplayEvent>("zvaiSilhouetteRecorder::ReplayEvent", s_scope, ZV_NULL, false),
        zvReflect::basicLayoutRow<Recorder::ReplayEvent::ReplayEventType>(
            "zvaiSilhouetteRecorder::ReplayEvent::ReplayEventType", s_scope),
        zvReflect::classLayout<Recorder::WorldConnectedEvent>("zvaiSilhouetteRecorder::WorldConnectedEvent", s_scope,
                                                              s_connectedMembers, ZV_NULL, false),
        zvReflect::classLayout<Recorder::InstanceLoadedEvent>("zvaiSilhouetteRecorder::InstanceLoadedEvent", s_scope,
                                                              s_instanceLoadedMembers, ZV_NULL, false),
        zvReflect::classLayout<Recorder::SilhouettesSteppedEvent>("zvaiSilhouetteRecorder::SilhouettesSteppedEvent",
                                                                  s_scope, s_steppedMembers, ZV_NULL, false),
        zvReflect::classLayout<Recorder::InstanceUnloadedEvent>("zvaiSilhouetteRecorder::InstanceUnloadedEvent",
                                                                s_scope, ZV_NULL, false),
        zvReflect::classLayout<Recorder::VolumeLoadedEvent>("zvaiSilhouetteRecorder::VolumeLoadedEvent", s_scope,
                                                            s_volumeLoadedMembers, ZV_NULL, false),
        zvReflect::classLayout<Recorder::VolumeUnloadedEvent>("zvaiSilhouetteRecorder::VolumeUnloadedEvent", s_scope,
                                                              ZV_NULL, false),
        zvReflect::classLayout<Recorder::GraphLoadedEvent>("zvaiSilhouetteRecorder::GraphLoadedEvent", s_scope,
                                                           s_graphLoadedMembers, ZV_NULL, false),
        zvReflect::classLayout<Recorder::GraphUnloadedEvent>("zvaiSilhouetteRecorder::GraphUnloadedEvent", s_scope,
                                                             ZV_NULL, false),
        zvReflect::classLayout<zvaiSilhouetteReplayViewer>("zvaiSilhouetteReplayViewer", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiTraversalAnnotationViewer>("zvaiTraversalAnnotationViewer", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiViewerBase>("zvaiViewerBase", s_scope, s_viewerBaseMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiViewerContextWorldListener>("zvaiViewerContextWorldListener", s_scope, ZV_NULL,
                                                               false),
        zvReflect::classLayout<zvaiViewerContext>("zvaiViewerContext", s_scope, s_contextMembers, ZV_NULL, false),
    };
    // Writable storage beside the constant rows, one node for each row. The bound is computed from
    // s_rows, so adding a row adds its node with no second count to maintain. Static storage keeps
    // the nodes alive after the registration body has returned.
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[ZV_COUNT_OF(s_rows)];
} // namespace

// The code above is constant data and empty storage; this body is the one place in it that hands
// the tables over. Without it the rows would compile but never be registered.
ZV_REGISTRATION_UNIT(zvAiVisualizeTrackerLayouts, 200)
{
    // Both arrays go in together and have equal length by construction: a list of 3 rows would
    // come with exactly 3 nodes.
    zvReflect::registerLayouts(s_nodes, s_rows);
}
