#pragma once

// The AI's physics bridge registration table: its class records in link
// order with parents and versions, the shape volume's full rows, and its
// tracker layouts with the world listener's members (the form of
// Support/zvRecordsGolden.h).

inline const char zvAiRigidsimBridgeRecordsGolden[] = R"golden(
zvaiRigidsimShapeVolume : zvaiVolume version 2
  dispatcher TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  shape TYPE_POINTER TYPE_STRUCT zvpShape 0 0
  shapeTransform TYPE_TRANSFORM TYPE_VOID - 0 0
  geometry TYPE_STRUCT TYPE_VOID zvGeometry 0 0
zvaiRigidsimBodySilhouetteGenerator : zvaiPhysicsBodySilhouetteGeneratorBase version 2
zvaiRigidsimBodyObstacleGenerator : zvaiObstacleGenerator version 1
layouts zvaiRigidsimBridge
  zvaiRigidsimShapeVolume
  zvaiRigidsimBodyObstacleGenerator
  zvaiRigidsimBodySilhouetteGenerator
  zvaiRigidsimSilhouetteBuilder plain
  zvaiRigidsimWorldListener : zvaiPhysicsBridgeBase base
    zvpWorld* m_physicsWorld
    zvPointerMap<zvpEntity*, zvaiSilhouetteGenerator*, zvContainerHeapAllocator> m_entityToSilGenMap
    zvPointerMap<zvpEntity*, zvaiObstacleGenerator*, zvContainerHeapAllocator> m_entityToObsGenMap
)golden";
