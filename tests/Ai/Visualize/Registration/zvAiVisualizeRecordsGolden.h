#pragma once

// The AI visualisation library's registration table: its class records in
// link order with flags, versions, scoped names, the replay events' and the
// face-normal settings' full rows and the member fix-ups, and its tracker
// layouts (the form of Support/zvRecordsGolden.h).

inline const char zvAiVisualizeRecordsGolden[] = R"golden(
zvaiNavVolumeDebugUtilsDebugInfo not serializable scoped !zvaiNavVolumeDebugUtils::DebugInfo
zvaiNavVolumeDebugUtilsGeomteryBuildSettings not serializable scoped !zvaiNavVolumeDebugUtils::GeomteryBuildSettings
zvaiNavVolumeDebugUtilsGeomteryDisplaySettings not serializable scoped !zvaiNavVolumeDebugUtils::GeomteryDisplaySettings
zvaiNavMeshDebugUtilsSmallEdgeSettings not serializable scoped !zvaiNavMeshDebugUtils::SmallEdgeSettings
zvaiNavMeshDebugUtilsNonplanarFacesSettings not serializable scoped !zvaiNavMeshDebugUtils::NonplanarFacesSettings
zvaiNavMeshDebugUtilsFaceNormalSettings not serializable scoped !zvaiNavMeshDebugUtils::FaceNormalSettings
  highlightFaceNormals TYPE_BOOL TYPE_VOID - 0 0
  drawFaceNormal TYPE_BOOL TYPE_VOID - 0 0
  scaleMultiplier TYPE_REAL TYPE_VOID - 0 0
  cosAngleThreshold TYPE_REAL TYPE_VOID - 0 0
  up TYPE_VECTOR4 TYPE_VOID - 0 0
zvaiNavMeshDebugUtilsDebugInfo not serializable scoped !zvaiNavMeshDebugUtils::DebugInfo
zvaiGraphDebugUtilsDebugInfo not serializable scoped !zvaiGraphDebugUtils::DebugInfo
zvaiSilhouetteRecorderReplayEvent : zvReferencedObject scoped !zvaiSilhouetteRecorder::ReplayEvent
  enum ReplayEventType: EVENT_CONNECT_TO_WORLD=0, EVENT_INSTANCE_LOADED=1, EVENT_INSTANCE_UNLOADED=2, EVENT_STEP_SILHOUETTES=3, EVENT_VOLUME_LOADED=4, EVENT_VOLUME_UNLOADED=5, EVENT_GRAPH_LOADED=6, EVENT_GRAPH_UNLOADED=7
  eventType TYPE_ENUM TYPE_UINT8 enum:ReplayEventType 0 0
  fix-up eventType from zvaiSilhouetteRecorderReplayEvent::ReplayEventType
zvaiSilhouetteRecorderWorldConnectedEvent : zvaiSilhouetteRecorderReplayEvent version 1 scoped !zvaiSilhouetteRecorder::WorldConnectedEvent
zvaiSilhouetteRecorderInstanceLoadedEvent : zvaiSilhouetteRecorderReplayEvent version 1 scoped !zvaiSilhouetteRecorder::InstanceLoadedEvent
zvaiSilhouetteRecorderSilhouettesSteppedEvent : zvaiSilhouetteRecorderReplayEvent version 3 scoped !zvaiSilhouetteRecorder::SilhouettesSteppedEvent
  stepThreading TYPE_ENUM TYPE_UINT32 enum:StepThreading 0 0
  generators TYPE_ARRAY TYPE_POINTER zvaiSilhouetteGenerator 0 0
  instanceTransforms TYPE_ARRAY TYPE_TRANSFORM - 0 0
  overlapManagerSections TYPE_ARRAY TYPE_STRUCT zvaiOverlapManagerSection 0 0
  updatedSections TYPE_STRUCT TYPE_VOID zvBitField 0 0
  defaults =0x00000000 -1 -1 -1 -1
  fix-up stepThreading from zvaiWorld::StepThreading
zvaiSilhouetteRecorderInstanceUnloadedEvent : zvaiSilhouetteRecorderReplayEvent scoped !zvaiSilhouetteRecorder::InstanceUnloadedEvent
zvaiSilhouetteRecorderVolumeLoadedEvent : zvaiSilhouetteRecorderReplayEvent version 1 scoped !zvaiSilhouetteRecorder::VolumeLoadedEvent
zvaiSilhouetteRecorderVolumeUnloadedEvent : zvaiSilhouetteRecorderReplayEvent scoped !zvaiSilhouetteRecorder::VolumeUnloadedEvent
zvaiSilhouetteRecorderGraphLoadedEvent : zvaiSilhouetteRecorderReplayEvent version 1 scoped !zvaiSilhouetteRecorder::GraphLoadedEvent
zvaiSilhouetteRecorderGraphUnloadedEvent : zvaiSilhouetteRecorderReplayEvent scoped !zvaiSilhouetteRecorder::GraphUnloadedEvent
layouts zvaiVisualize
  zvaiWorldViewer
  zvaiEdgeGeometryDebugUtils plain
  zvaiEdgeGeometryDebugUtils::DebugDisplayInfo plain
  zvaiGraphDebugUtils plain
  zvaiGraphDebugUtils::DebugInfo
  zvaiNavMeshDebugUtils plain
  zvaiNavMeshDebugUtils::SmallEdgeSettings plain
  zvaiNavMeshDebugUtils::NonplanarFacesSettings plain
  zvaiNavMeshDebugUtils::FaceNormalSettings plain
  zvaiNavMeshDebugUtils::DebugInfo
  zvaiNavVolumeDebugUtils plain
  zvaiNavVolumeDebugUtils::DebugInfo
  zvaiNavVolumeDebugUtils::GeometryBuildFilter
  zvaiNavVolumeDebugUtils::SetFilter
  zvaiNavVolumeDebugUtils::MaterialFilter
  zvaiNavVolumeDebugUtils::GeomteryBuildSettings
  zvaiNavVolumeDebugUtils::GeomteryDisplaySettings plain
  zvaiPolygon3dDebugUtils plain
  zvaiZirWriter
  zvaiZirWriter::Color plain
  zvaiZirWriter::Shape plain
  zvaiZirWriter::Stroke plain
  zvaiZirWriter::PointStyle plain
  zvaiZirWriter::SegmentStyle plain
  zvaiZirWriter::PolygonStyle plain
  zvaiZirWriter::NamePattern
  zvaiZirWriter::Window plain
  zvaiCharacterViewer
  zvaiDynamicObstacleViewer
  zvaiNavMeshBaseViewer
  zvaiNavMeshGeometryViewer
  zvaiNavMeshGeometryViewer::OriginalFaceBlock plain
  zvaiNavMeshGeometryViewer::NavMeshInfo
  zvaiNavMeshVertexNormalsViewer
  zvaiNavMeshEdgeNormalsViewer
  zvaiNavMeshFaceNormalsViewer
  zvaiNavMeshVertexLabelsViewer
  zvaiNavMeshEdgeLabelsViewer
  zvaiNavMeshFaceLabelsViewer
  zvaiNavVolumeViewer
  zvaiNavVolumeViewer::NavVolumeInfo
  zvaiPathRequestViewer
  zvaiSensorViewer
  zvaiSilhouetteRecorder
  zvaiSilhouetteRecorder::ReplayEvent
  zvaiSilhouetteRecorder::ReplayEvent::ReplayEventType plain
  zvaiSilhouetteRecorder::WorldConnectedEvent
  zvaiSilhouetteRecorder::InstanceLoadedEvent
  zvaiSilhouetteRecorder::SilhouettesSteppedEvent
  zvaiSilhouetteRecorder::InstanceUnloadedEvent
  zvaiSilhouetteRecorder::VolumeLoadedEvent
  zvaiSilhouetteRecorder::VolumeUnloadedEvent
  zvaiSilhouetteRecorder::GraphLoadedEvent
  zvaiSilhouetteRecorder::GraphUnloadedEvent
  zvaiSilhouetteReplayViewer
  zvaiTraversalAnnotationViewer
  zvaiViewerBase
  zvaiViewerContextWorldListener
  zvaiViewerContext
)golden";
