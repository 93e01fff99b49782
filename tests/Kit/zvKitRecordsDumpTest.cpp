// Dumps every record a module linking the whole kit reaches, field by field,
// and compares the text with zvKitRecords.golden. Rewriting how a table is
// declared must not change a byte of what the tables describe; the list rows
// a change adds on purpose are named in s_addedRows below.
//
// Records are reached from the module's static lists, from the layout list
// and from a few names for records that are in neither list; every parent,
// member class, enum and attribute class reached from them is dumped too.
// Records are written sorted by name, so moving a record into a list changes
// the list section only. Function pointers are written as set or null; a
// virtual table as the class whose table it is.
//
// ZV_UPDATE_GOLDEN=1 rewrites the golden file instead of comparing.

#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/Memory/Tracker/Default/zvDefaultMemoryTracker.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Object/zvSingleton.h>
#include <Common/Base/Reflection/Registration/zvContentPredicate.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionOlderRecords.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassEnum.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Base/Reflection/zvCustomAttributes.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeBase.h>
#include <Geometry/Internal/Types/zvcdShapeReflection.h>
#include <Rigidsim/Dynamics/Action/zvpActionClassRecords.h>
#include <Rigidsim/Dynamics/Collide/zvpSimpleConstraintContactMgr.h>
#include <Rigidsim/Dynamics/World/Memory/zvWorldMemoryAvailableWatchDog.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/ToiResourceMgr/Default/zvpDefaultToiResourceMgr.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/ToiResourceMgr/zvpToiResourceMgr.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesSerializeReflection.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    // Rows added to the lists on purpose since the golden was written, as
    // "list: name"; the comparison drops them from the actual list sections.
    // "typeinfo: name" and "layout: name" name records added with them, which
    // the comparison drops from the records part.
    // clang-format off
    const char* const s_addedRows[] = {
        // The geometry collide records: the shape root and its enum holders.
        "classes: zvcdShape",
        "classes: zvcdShapeDispatchType",
        "classes: zvcdShapeInfoCodecType",
        "classes: zvcdShapeType",
        "typeinfos: zvcdShape",
        "typeinfos: zvcdShapeDispatchType",
        "typeinfos: zvcdShapeInfoCodecType",
        "typeinfos: zvcdShapeType",
        "vtables: zvcdShape -> zvcdShape",
        "layouts: zvcdShapeType",
        "layouts: zvcdShapeDispatchType",
        "layouts: zvcdShapeInfoCodecType",
        "layouts: zvcdShape",
        "typeinfo: zvcdShape",
        "typeinfo: zvcdShapeDispatchType",
        "typeinfo: zvcdShapeInfoCodecType",
        "typeinfo: zvcdShapeType",
        "layout: zvcdShape",
        "layout: zvcdShapeDispatchType",
        "layout: zvcdShapeInfoCodecType",
        "layout: zvcdShapeType",
        // The collide library's optional components, linked at start-up, and its static null agent.
        "components: zvpSampledHeightFieldShape_CoarseCast",
        "components: zvpSampledHeightFieldShape_DdaCast",
        "components: zvpHeightFieldAgent",
        "components: zvpSampledHeightField_AllCasts",
        "exit: zvpNullAgent",
        // The internal collide and collide libraries' records, now in the module's lists.
        "classes: zvpTazuCode",
        "classes: zvpConvexPieceStreamData",
        "classes: zvpSingleShapeContainer",
        "classes: zvpTazuBvTreeShape",
        "classes: zvpSimpleMeshShape",
        "classes: zvpMeshShape",
        "classes: zvpSampledHeightFieldShape",
        "classes: zvpStorageExtendedMeshShapeMeshSubpartStorage",
        "classes: zvpStorageExtendedMeshShapeShapeSubpartStorage",
        "classes: zvpStorageExtendedMeshShape",
        "classes: zvpExtendedMeshShape",
        "classes: zvpCompressedMeshShape",
        "classes: zvpMultiRayShape",
        "classes: zvpListShape",
        "classes: zvpStorageMeshShapeSubpartStorage",
        "classes: zvpStorageMeshShape",
        "classes: zvpFastMeshShape",
        "classes: zvpTriSampledHeightFieldCollection",
        "classes: zvpTriSampledHeightFieldBvTreeShape",
        "classes: zvpStorageSampledHeightFieldShape",
        "classes: zvpPlaneShape",
        "classes: zvpCompressedSampledHeightFieldShape",
        "classes: zvpConvexPieceMeshShape",
        "classes: zvpTriangleShape",
        "classes: zvpTransformShape",
        "classes: zvpSphereShape",
        "classes: zvpSphereRepShape",
        "classes: zvpShapeInfo",
        "classes: zvpShapeBase",
        "classes: zvpShape",
        "classes: zvpRemoveTerminalsTazuModifier",
        "classes: zvpMultiSphereShape",
        "classes: zvpCylinderShape",
        "classes: zvpConvexVerticesShape",
        "classes: zvpConvexVerticesConnectivity",
        "classes: zvpConvexTranslateShape",
        "classes: zvpConvexTransformShape",
        "classes: zvpConvexListShape",
        "classes: zvpCapsuleShape",
        "classes: zvpBvShape",
        "classes: zvpBoxShape",
        "classes: zvpTazuCodeCodeInfo",
        "classes: zvpTazuCodeReindexedTerminal",
        "classes: zvpHeightFieldShape",
        "classes: zvpShapeContainer",
        "classes: zvpShapeCollectionFilter",
        "classes: zvpShapeCollection",
        "classes: zvpRayShapeCollectionFilter",
        "classes: zvpRayCollidableFilter",
        "classes: zvpPhantomCallbackShape",
        "classes: zvpConvexShape",
        "classes: zvpConvexTransformShapeBase",
        "classes: zvpConvexListFilter",
        "classes: zvpCollisionFilter",
        "classes: zvpCollidableCollidableFilter",
        "classes: zvpBvTreeShape",
        "classes: zvTazuBvTreeShapeBase",
        "classes: zvpSimpleMeshShapeTriangle",
        "classes: zvpMeshShapeSubpart",
        "classes: zvpSampledHeightFieldShapeCoarseMinMaxLevel",
        "classes: zvpStorageExtendedMeshShapeMaterial",
        "classes: zvpExtendedMeshShapeSubpart",
        "classes: zvpExtendedMeshShapeTrianglesSubpart",
        "classes: zvpExtendedMeshShapeShapesSubpart",
        "classes: zvpCompressedMeshShapeChunk",
        "classes: zvpCompressedMeshShapeBigTriangle",
        "classes: zvpCompressedMeshShapeConvexPiece",
        "classes: zvpWeldingUtility",
        "classes: zvpTypedBroadPhaseHandle",
        "classes: zvpNamedMeshMaterial",
        "classes: zvpMultiRayShapeRay",
        "classes: zvpMeshMaterial",
        "classes: zvpListShapeChildInfo",
        "classes: zvpLinkedCollidable",
        "classes: zvpCollidableBoundingVolumeData",
        "classes: zvpCollidable",
        "classes: zvpCdBody",
        "classes: zvpBroadPhaseHandle",
        "classes: zvpNullCollisionFilter",
        "classes: zvpGroupFilter",
        "classes: zvpDefaultConvexListFilter",
        "classes: zvpCollisionFilterList",
        "typeinfos: zvpTazuCode",
        "typeinfos: zvpConvexPieceStreamData",
        "typeinfos: zvpSingleShapeContainer",
        "typeinfos: zvpTazuBvTreeShape",
        "typeinfos: zvpSimpleMeshShape",
        "typeinfos: zvpMeshShape",
        "typeinfos: zvpSampledHeightFieldShape",
        "typeinfos: zvpStorageExtendedMeshShapeMeshSubpartStorage",
        "typeinfos: zvpStorageExtendedMeshShapeShapeSubpartStorage",
        "typeinfos: zvpStorageExtendedMeshShape",
        "typeinfos: zvpExtendedMeshShape",
        "typeinfos: zvpCompressedMeshShape",
        "typeinfos: zvpMultiRayShape",
        "typeinfos: zvpListShape",
        "typeinfos: zvpStorageMeshShapeSubpartStorage",
        "typeinfos: zvpStorageMeshShape",
        "typeinfos: zvpFastMeshShape",
        "typeinfos: zvpTriSampledHeightFieldCollection",
        "typeinfos: zvpTriSampledHeightFieldBvTreeShape",
        "typeinfos: zvpStorageSampledHeightFieldShape",
        "typeinfos: zvpPlaneShape",
        "typeinfos: zvpCompressedSampledHeightFieldShape",
        "typeinfos: zvpConvexPieceMeshShape",
        "typeinfos: zvpTriangleShape",
        "typeinfos: zvpTransformShape",
        "typeinfos: zvpSphereShape",
        "typeinfos: zvpSphereRepShape",
        "typeinfos: zvpShapeInfo",
        "typeinfos: zvpShapeBase",
        "typeinfos: zvpShape",
        "typeinfos: zvpRemoveTerminalsTazuModifier",
        "typeinfos: zvpMultiSphereShape",
        "typeinfos: zvpCylinderShape",
        "typeinfos: zvpConvexVerticesShape",
        "typeinfos: zvpConvexVerticesConnectivity",
        "typeinfos: zvpConvexTranslateShape",
        "typeinfos: zvpConvexTransformShape",
        "typeinfos: zvpConvexListShape",
        "typeinfos: zvpCapsuleShape",
        "typeinfos: zvpBvShape",
        "typeinfos: zvpBoxShape",
        "vtables: zvpTazuCode -> zvpTazuCode",
        "vtables: zvpConvexPieceStreamData -> zvpConvexPieceStreamData",
        "vtables: zvpSingleShapeContainer -> zvpSingleShapeContainer",
        "vtables: zvpTazuBvTreeShape -> zvpTazuBvTreeShape",
        "vtables: zvpSimpleMeshShape -> zvpSimpleMeshShape",
        "vtables: zvpMeshShape -> zvpMeshShape",
        "vtables: zvpSampledHeightFieldShape -> zvpSampledHeightFieldShape",
        "vtables: zvpStorageExtendedMeshShapeMeshSubpartStorage -> zvpStorageExtendedMeshShapeMeshSubpartStorage",
        "vtables: zvpStorageExtendedMeshShapeShapeSubpartStorage -> zvpStorageExtendedMeshShapeShapeSubpartStorage",
        "vtables: zvpStorageExtendedMeshShape -> zvpStorageExtendedMeshShape",
        "vtables: zvpExtendedMeshShape -> zvpExtendedMeshShape",
        "vtables: zvpCompressedMeshShape -> zvpCompressedMeshShape",
        "vtables: zvpMultiRayShape -> zvpMultiRayShape",
        "vtables: zvpListShape -> zvpListShape",
        "vtables: zvpStorageMeshShapeSubpartStorage -> zvpStorageMeshShapeSubpartStorage",
        "vtables: zvpStorageMeshShape -> zvpStorageMeshShape",
        "vtables: zvpFastMeshShape -> zvpFastMeshShape",
        "vtables: zvpTriSampledHeightFieldCollection -> zvpTriSampledHeightFieldCollection",
        "vtables: zvpTriSampledHeightFieldBvTreeShape -> zvpTriSampledHeightFieldBvTreeShape",
        "vtables: zvpStorageSampledHeightFieldShape -> zvpStorageSampledHeightFieldShape",
        "vtables: zvpPlaneShape -> zvpPlaneShape",
        "vtables: zvpCompressedSampledHeightFieldShape -> zvpCompressedSampledHeightFieldShape",
        "vtables: zvpConvexPieceMeshShape -> zvpConvexPieceMeshShape",
        "vtables: zvpTriangleShape -> zvpTriangleShape",
        "vtables: zvpTransformShape -> zvpTransformShape",
        "vtables: zvpSphereShape -> zvpSphereShape",
        "vtables: zvpSphereRepShape -> zvpSphereRepShape",
        "vtables: zvpShapeInfo -> zvpShapeInfo",
        "vtables: zvpShapeBase -> zvpShapeBase",
        "vtables: zvpShape -> zvpShape",
        "vtables: zvpRemoveTerminalsTazuModifier -> zvpRemoveTerminalsTazuModifier",
        "vtables: zvpMultiSphereShape -> zvpMultiSphereShape",
        "vtables: zvpCylinderShape -> zvpCylinderShape",
        "vtables: zvpConvexVerticesShape -> zvpConvexVerticesShape",
        "vtables: zvpConvexVerticesConnectivity -> zvpConvexVerticesConnectivity",
        "vtables: zvpConvexTranslateShape -> zvpConvexTranslateShape",
        "vtables: zvpConvexTransformShape -> zvpConvexTransformShape",
        "vtables: zvpConvexListShape -> zvpConvexListShape",
        "vtables: zvpCapsuleShape -> zvpCapsuleShape",
        "vtables: zvpBvShape -> zvpBvShape",
        "vtables: zvpBoxShape -> zvpBoxShape",
        // The collide filters' type infos, and the wholly constant ones of the collide library's plain
        // structures; the agent sector's record moves to the collide library's rows.
        "classes: zvpAgent1nSector",
        "typeinfos: zvpNullCollisionFilter",
        "typeinfos: zvpGroupFilter",
        "typeinfos: zvpDefaultConvexListFilter",
        "typeinfos: zvpCollisionFilterList",
        "typeinfos: zvpSimpleMeshShapeTriangle",
        "typeinfos: zvpMeshShapeSubpart",
        "typeinfos: zvpSampledHeightFieldShapeCoarseMinMaxLevel",
        "typeinfos: zvpStorageExtendedMeshShapeMaterial",
        "typeinfos: zvpExtendedMeshShapeSubpart",
        "typeinfos: zvpExtendedMeshShapeTrianglesSubpart",
        "typeinfos: zvpExtendedMeshShapeShapesSubpart",
        "typeinfos: zvpCompressedMeshShapeChunk",
        "typeinfos: zvpCompressedMeshShapeBigTriangle",
        "typeinfos: zvpCompressedMeshShapeConvexPiece",
        "typeinfos: zvpWeldingUtility",
        "typeinfos: zvpTypedBroadPhaseHandle",
        "typeinfos: zvpNamedMeshMaterial",
        "typeinfos: zvpMultiRayShapeRay",
        "typeinfos: zvpMeshMaterial",
        "typeinfos: zvpListShapeChildInfo",
        "typeinfos: zvpLinkedCollidable",
        "typeinfos: zvpCollidableBoundingVolumeData",
        "typeinfos: zvpCollidable",
        "typeinfos: zvpCdBody",
        "typeinfos: zvpBroadPhaseHandle",
        "typeinfos: zvpAgent1nSector",
        "vtables: zvpNullCollisionFilter -> zvpNullCollisionFilter",
        "vtables: zvpGroupFilter -> zvpGroupFilter",
        "vtables: zvpDefaultConvexListFilter -> zvpDefaultConvexListFilter",
        "vtables: zvpCollisionFilterList -> zvpCollisionFilterList",
        "typeinfo: zvpNullCollisionFilter",
        "typeinfo: zvpGroupFilter",
        "typeinfo: zvpDefaultConvexListFilter",
        "typeinfo: zvpCollisionFilterList",
        "typeinfo: zvpSimpleMeshShapeTriangle",
        "typeinfo: zvpMeshShapeSubpart",
        "typeinfo: zvpSampledHeightFieldShapeCoarseMinMaxLevel",
        "typeinfo: zvpStorageExtendedMeshShapeMaterial",
        "typeinfo: zvpExtendedMeshShapeSubpart",
        "typeinfo: zvpExtendedMeshShapeTrianglesSubpart",
        "typeinfo: zvpExtendedMeshShapeShapesSubpart",
        "typeinfo: zvpCompressedMeshShapeChunk",
        "typeinfo: zvpCompressedMeshShapeBigTriangle",
        "typeinfo: zvpCompressedMeshShapeConvexPiece",
        "typeinfo: zvpWeldingUtility",
        "typeinfo: zvpTypedBroadPhaseHandle",
        "typeinfo: zvpNamedMeshMaterial",
        "typeinfo: zvpMultiRayShapeRay",
        "typeinfo: zvpMeshMaterial",
        "typeinfo: zvpListShapeChildInfo",
        "typeinfo: zvpLinkedCollidable",
        "typeinfo: zvpCollidableBoundingVolumeData",
        "typeinfo: zvpCollidable",
        "typeinfo: zvpCdBody",
        "typeinfo: zvpBroadPhaseHandle",
        "typeinfo: zvpAgent1nSector",
        // The collide library's tracker layouts of its shape families and its client box-box detector.
        "layouts: zvpSimpleMeshShape",
        "layouts: zvpSimpleMeshShape::Triangle",
        "layouts: zvpFastMeshShape",
        "layouts: zvpMeshShape",
        "layouts: zvpMeshShape::MeshShapeIndexStridingType",
        "layouts: zvpMeshShape::MeshShapeMaterialIndexStridingType",
        "layouts: zvpMeshShape::Subpart",
        "layouts: zvpStorageMeshShape",
        "layouts: zvpStorageMeshShape::SubpartStorage",
        "layouts: zvpExtendedMeshShape",
        "layouts: zvpExtendedMeshShape::IndexStridingType",
        "layouts: zvpExtendedMeshShape::MaterialIndexStridingType",
        "layouts: zvpExtendedMeshShape::SubpartType",
        "layouts: zvpExtendedMeshShape::SubpartTypesAndFlags",
        "layouts: zvpExtendedMeshShape::Subpart",
        "layouts: zvpExtendedMeshShape::TrianglesSubpart",
        "layouts: zvpExtendedMeshShape::ShapesSubpart",
        "layouts: zvpStorageExtendedMeshShape",
        "layouts: zvpStorageExtendedMeshShape::Material",
        "layouts: zvpStorageExtendedMeshShape::MeshSubpartStorage",
        "layouts: zvpStorageExtendedMeshShape::ShapeSubpartStorage",
        "layouts: zvpConvexPieceMeshShape",
        "layouts: zvpConvexPieceMeshShape::Stats",
        "layouts: zvpCompressedMeshShape",
        "layouts: zvpCompressedMeshShape::MaterialType",
        "layouts: zvpCompressedMeshShape::Chunk",
        "layouts: zvpCompressedMeshShape::BigTriangle",
        "layouts: zvpCompressedMeshShape::ConvexPiece",
        "layouts: zvpCompressedSampledHeightFieldShape",
        "layouts: zvpPlaneShape",
        "layouts: zvpSampledHeightFieldShape",
        "layouts: zvpSampledHeightFieldShape::HeightFieldType",
        "layouts: zvpSampledHeightFieldShape::AABBStackElement",
        "layouts: zvpSampledHeightFieldShape::CoarseMinMaxLevel",
        "layouts: zvpStorageSampledHeightFieldShape",
        "layouts: zvpTriSampledHeightFieldBvTreeShape",
        "layouts: zvpTriSampledHeightFieldCollection",
        "layouts: zvpHeightFieldShape",
        "layouts: zvpHeightFieldShape::CollideSpheresInput",
        "layouts: zvpHeightFieldShape::zvpSphereCastInput",
        "layouts: zvpBoxBoxCollisionDetection",
        "layout: zvpSimpleMeshShape",
        "layout: zvpSimpleMeshShape::Triangle",
        "layout: zvpFastMeshShape",
        "layout: zvpMeshShape",
        "layout: zvpMeshShape::MeshShapeIndexStridingType",
        "layout: zvpMeshShape::MeshShapeMaterialIndexStridingType",
        "layout: zvpMeshShape::Subpart",
        "layout: zvpStorageMeshShape",
        "layout: zvpStorageMeshShape::SubpartStorage",
        "layout: zvpExtendedMeshShape",
        "layout: zvpExtendedMeshShape::IndexStridingType",
        "layout: zvpExtendedMeshShape::MaterialIndexStridingType",
        "layout: zvpExtendedMeshShape::SubpartType",
        "layout: zvpExtendedMeshShape::SubpartTypesAndFlags",
        "layout: zvpExtendedMeshShape::Subpart",
        "layout: zvpExtendedMeshShape::TrianglesSubpart",
        "layout: zvpExtendedMeshShape::ShapesSubpart",
        "layout: zvpStorageExtendedMeshShape",
        "layout: zvpStorageExtendedMeshShape::Material",
        "layout: zvpStorageExtendedMeshShape::MeshSubpartStorage",
        "layout: zvpStorageExtendedMeshShape::ShapeSubpartStorage",
        "layout: zvpConvexPieceMeshShape",
        "layout: zvpConvexPieceMeshShape::Stats",
        "layout: zvpCompressedMeshShape",
        "layout: zvpCompressedMeshShape::MaterialType",
        "layout: zvpCompressedMeshShape::Chunk",
        "layout: zvpCompressedMeshShape::BigTriangle",
        "layout: zvpCompressedMeshShape::ConvexPiece",
        "layout: zvpCompressedSampledHeightFieldShape",
        "layout: zvpPlaneShape",
        "layout: zvpSampledHeightFieldShape",
        "layout: zvpSampledHeightFieldShape::HeightFieldType",
        "layout: zvpSampledHeightFieldShape::AABBStackElement",
        "layout: zvpSampledHeightFieldShape::CoarseMinMaxLevel",
        "layout: zvpStorageSampledHeightFieldShape",
        "layout: zvpTriSampledHeightFieldBvTreeShape",
        "layout: zvpTriSampledHeightFieldCollection",
        "layout: zvpHeightFieldShape",
        "layout: zvpHeightFieldShape::CollideSpheresInput",
        "layout: zvpHeightFieldShape::zvpSphereCastInput",
        "layout: zvpBoxBoxCollisionDetection",
        // The collide library's tracker layouts of scope "zvpCollide".
        "layouts: zvpCdBody",
        "layouts: zvpCdPoint",
        "layouts: zvpCollidable",
        "layouts: zvpCollidable::ForceCollideOntoPpuReasons",
        "layouts: zvpCollidable::BoundingVolumeData",
        "layouts: zvpBvCompressedMeshAgent",
        "layouts: zvpBvTreeAgent",
        "layouts: zvpBvTreeAgent::zvpBvAgentEntryInfo",
        "layouts: zvpBvTreeAgent::LinearCastAabbCastCollector",
        "layouts: zvpTazuAgent",
        "layouts: zvpStaticCompoundAgent",
        "layouts: zvpBvTreeStreamAgent",
        "layouts: zvpListAgent",
        "layouts: zvpShapeCollectionAgent",
        "layouts: zvpShapeCollectionAgent::KeyAgentPair",
        "layouts: zvpContactMgr",
        "layouts: zvpContactMgr::Type",
        "layouts: zvpBoxBoxAgent",
        "layouts: zvpCapsuleCapsuleAgent",
        "layouts: zvpCapsuleTriangleAgent",
        "layouts: zvpCapsuleTriangleAgent::ClosestPointResult",
        "layouts: zvpGskBaseAgent",
        "layouts: zvpGskfAgent",
        "layouts: zvpPredGskfAgent",
        "layouts: zvpSphereBoxAgent",
        "layouts: zvpSphereCapsuleAgent",
        "layouts: zvpSphereCapsuleAgent::ClosestPointResult",
        "layouts: zvpSphereSphereAgent",
        "layouts: zvpSphereTriangleAgent",
        "layouts: zvpSphereTriangleAgent::ClosestPointResult",
        "layouts: zvpConvexListAgent",
        "layouts: zvpConvexListAgent::StreamData",
        "layouts: zvpProcessCollisionOutputBackup",
        "layouts: zvpMapPointsToSubShapeContactMgr",
        "layouts: zvpMultiSphereAgent",
        "layouts: zvpMultiSphereAgent::KeyAgentPair",
        "layouts: zvpMultiSphereTriangleAgent",
        "layouts: zvpHeightFieldAgent",
        "layouts: zvpBvAgent",
        "layouts: zvpPhantomAgent",
        "layouts: zvpTransformAgent",
        "layouts: zvpCdBodyPairCollector",
        "layouts: zvpCdPointCollector",
        "layouts: zvpLinearCastCollisionInput",
        "layouts: zvpIterativeLinearCastAgent",
        "layouts: zvpNullAgent",
        "layouts: zvpSymmetricAgentFlipCollector",
        "layouts: zvpSymmetricAgentFlipCastCollector",
        "layouts: zvpSymmetricAgentFlipBodyCollector",
        "layouts: zvpCollisionAgent",
        "layouts: zvpCollisionAgentConfig",
        "layouts: zvpCollisionInput",
        "layouts: zvpCollisionInput::Aabb32Info",
        "layouts: zvpCollisionQualityInfo",
        "layouts: zvpProcessCdPoint",
        "layouts: zvpProcessCollisionData",
        "layouts: zvpProcessCollisionData::ToiInfo",
        "layouts: zvpProcessCollisionInput",
        "layouts: zvpProcessCollisionOutput",
        "layouts: zvpProcessCollisionOutput::ContactRef",
        "layouts: zvpProcessCollisionOutput::PotentialInfo",
        "layouts: zvpCapsuleTriangleCache3",
        "layouts: zvpAgent1nMachineEntry",
        "layouts: zvpAgent1nMachinePaddedEntry",
        "layouts: zvpAgent1nMachineTimEntry",
        "layouts: zvpAgent1nMachine_VisitorInput",
        "layouts: zvpAgent1nSector",
        "layouts: zvpAgent1nTrack",
        "layouts: zvpCpuDoubleContainerIterator",
        "layouts: zvpCpuSingleContainerIterator",
        "layouts: zvpMidphaseAgentData",
        "layouts: zvpAgentNnMachinePaddedEntry",
        "layouts: zvpAgentNnMachineTimEntry",
        "layouts: zvpAgentNnEntry",
        "layouts: zvpAgentNnSector",
        "layouts: zvpAgentNnTrack",
        "layouts: zvpAgentNnTrackType",
        "layouts: zvpLinkedCollidable",
        "layouts: zvpLinkedCollidable::CollisionEntry",
        "layouts: zvpAgentEntry",
        "layouts: zvpAgent3Input",
        "layouts: zvpAgent3ProcessInput",
        "layouts: zvAgent3::StreamCommand",
        "layouts: zvpFeatureContactPoint",
        "layouts: zvpBoxBoxManifold",
        "layouts: zvp3AxisSweep",
        "layouts: zvp3AxisSweep::zvpBpMarkerUse",
        "layouts: zvp3AxisSweep::zvpBpQuerySingleType",
        "layouts: zvp3AxisSweep::zvpBpMarker",
        "layouts: zvp3AxisSweep::zvpBpNode",
        "layouts: zvp3AxisSweep::zvpBpEndPoint",
        "layouts: zvp3AxisSweep::zvpBpAxis",
        "layouts: zvpBroadPhase",
        "layouts: zvpBroadPhase::BroadPhaseType",
        "layouts: zvpBroadPhase::Capabilities",
        "layouts: zvpBroadPhase::zvpCastRayInput",
        "layouts: zvpBroadPhase::zvpCastAabbInput",
        "layouts: zvpBroadPhaseHandle",
        "layouts: zvpBroadPhaseHandlePair",
        "layouts: zvpNullBroadPhaseListener",
        "layouts: zvpTypedBroadPhaseDispatcher",
        "layouts: zvpTypedBroadPhaseHandle",
        "layouts: zvpTypedBroadPhaseHandlePair",
        "layouts: zvpContactMgrFactory",
        "layouts: zvpNullContactMgr",
        "layouts: zvpNullContactMgrFactory",
        "layouts: zvpAgentRegisterUtil",
        "layouts: zvpCollisionDispatcher",
        "layouts: zvpCollisionDispatcher::CollisionQualityLevel",
        "layouts: zvpCollisionDispatcher::AgentFuncs",
        "layouts: zvpCollisionDispatcher::Agent3Funcs",
        "layouts: zvpCollisionDispatcher::InitCollisionQualityInfo",
        "layouts: zvpCollisionDispatcher::ShapeInheritance",
        "layouts: zvpCollisionDispatcher::Agent3FuncsIntern",
        "layouts: zvpCollisionDispatcher::DebugEntry",
        "layouts: zvpDefaultConvexListFilter",
        "layouts: zvpGroupFilter",
        "layouts: zvpCollisionFilterList",
        "layouts: zvpNullCollisionFilter",
        "layouts: zvpCollisionFilter",
        "layouts: zvpCollisionFilter::zvpFilterType",
        "layouts: zvpConvexListFilter",
        "layouts: zvpConvexListFilter::ConvexListCollisionType",
        "layouts: zvpLinearCastInput",
        "layouts: zvpSimpleWorldRayCaster",
        "layouts: zvpWorldLinearCaster",
        "layouts: zvpWorldRayCastInput",
        "layouts: zvpWorldRayCastOutput",
        "layouts: zvpWorldRayCaster",
        "layouts: zvpFlagCdBodyPairCollector",
        "layouts: zvpClosestCdPointCollector",
        "layouts: zvpRootCdPoint",
        "layouts: zvpSimpleClosestContactCollector",
        "layouts: zvpClosestRayHitCollector",
        "layouts: zvpCollisionQueryJobHeader",
        "layouts: zvpCollisionQueryJob",
        "layouts: zvpPairLinearCastCommand",
        "layouts: zvpPairLinearCastJob",
        "layouts: zvpWorldLinearCastCommand",
        "layouts: zvpWorldLinearCastJob",
        "layouts: zvpWorldGetClosestPointsCommand",
        "layouts: zvpWorldGetClosestPointsJob",
        "layouts: zvpShapeRayCastCommand",
        "layouts: zvpShapeRayCastJob",
        "layouts: zvpWorldRayCastCommand",
        "layouts: zvpWorldRayCastJob",
        "layouts: zvpListShape",
        "layouts: zvpListShape::ListShapeFlags",
        "layouts: zvpListShape::ChildInfo",
        "layouts: zvpMeshMaterial",
        "layouts: zvpNamedMeshMaterial",
        "layouts: zvpShapeCollection",
        "layouts: zvpShapeCollection::CollectionType",
        "layouts: zvpRemoveTerminalsTazuModifier",
        "layouts: zvpRemoveTerminalsTazuModifier2",
        "layouts: zvTazuBvTreeShapeBase",
        "layouts: zvpTazuBvTreeShape",
        "layouts: zvpTazuCompilerInput",
        "layouts: zvpTazuUtility",
        "layouts: zvpBvTreeShape",
        "layouts: zvpBvTreeShape::BvTreeType",
        "layouts: zvpBoxShape",
        "layouts: zvpCapsuleShape",
        "layouts: zvpCapsuleShape::RayHitType",
        "layouts: zvpConvexTransformShape",
        "layouts: zvpConvexTranslateShape",
        "layouts: zvpConvexVerticesConnectivity",
        "layouts: zvpConvexVerticesShape",
        "layouts: zvpCylinderShape",
        "layouts: zvpCylinderShape::VertexIdEncoding",
        "layouts: zvpSphereShape",
        "layouts: zvpTriangleShape",
        "layouts: zvpConvexShape",
        "layouts: zvpConvexShape::WeldResult",
        "layouts: zvpConvexTransformShapeBase",
        "layouts: zvpConvexListShape",
        "layouts: zvpConvexPieceShape",
        "layouts: zvpMultiSphereShape",
        "layouts: zvpSampledHeightFieldBaseCinfo",
        "layouts: zvpSphereRepShape",
        "layouts: zvpBvShape",
        "layouts: zvpMultiRayShape",
        "layouts: zvpMultiRayShape::Ray",
        "layouts: zvpPhantomCallbackShape",
        "layouts: zvpTransformShape",
        "layouts: zvpAabbCastCollector",
        "layouts: zvpShapeRayBundleCastInput",
        "layouts: zvpShapeRayCastCollectorOutput",
        "layouts: zvpShapeRayCastInput",
        "layouts: zvpShapeRayCastOutput",
        "layouts: zvpShapeRayBundleCastOutput",
        "layouts: zvpShape",
        "layouts: zvpShape::CalcSizeForSpuInput",
        "layouts: zvpShapeKeyPair",
        "layouts: zvpShapeBase",
        "layouts: zvpShapeBufferStorage",
        "layouts: zvpShapeContainer",
        "layouts: zvpShapeContainer::ReferencePolicy",
        "layouts: zvpSingleShapeContainer",
        "layouts: zvpShapeDepthUtil",
        "layouts: zvpShapeInfo",
        "layouts: zvpWeldingUtility",
        "layouts: zvpWeldingUtility::WeldingType",
        "layouts: zvpWeldingUtility::SectorType",
        "layouts: zvpWeldingUtility::NumAngles",
        "layouts: zvpWeldingUtility::SinCosTableEntry",
        "layouts: zvpFeatureOutput",
        "layouts: zvpCollideTriangleUtil",
        "layouts: zvpCollideTriangleUtil::ClosestPointTriangleStatus",
        "layouts: zvpCollideTriangleUtil::ClosestPointTriangleCache",
        "layouts: zvpCollideTriangleUtil::ClosestPointTriangleResult",
        "layouts: zvpCollideTriangleUtil::PointTriangleDistanceCache",
        "layout: zvpCdBody",
        "layout: zvpCdPoint",
        "layout: zvpCollidable",
        "layout: zvpCollidable::ForceCollideOntoPpuReasons",
        "layout: zvpCollidable::BoundingVolumeData",
        "layout: zvpBvCompressedMeshAgent",
        "layout: zvpBvTreeAgent",
        "layout: zvpBvTreeAgent::zvpBvAgentEntryInfo",
        "layout: zvpBvTreeAgent::LinearCastAabbCastCollector",
        "layout: zvpTazuAgent",
        "layout: zvpStaticCompoundAgent",
        "layout: zvpBvTreeStreamAgent",
        "layout: zvpListAgent",
        "layout: zvpShapeCollectionAgent",
        "layout: zvpShapeCollectionAgent::KeyAgentPair",
        "layout: zvpContactMgr",
        "layout: zvpContactMgr::Type",
        "layout: zvpBoxBoxAgent",
        "layout: zvpCapsuleCapsuleAgent",
        "layout: zvpCapsuleTriangleAgent",
        "layout: zvpCapsuleTriangleAgent::ClosestPointResult",
        "layout: zvpGskBaseAgent",
        "layout: zvpGskfAgent",
        "layout: zvpPredGskfAgent",
        "layout: zvpSphereBoxAgent",
        "layout: zvpSphereCapsuleAgent",
        "layout: zvpSphereCapsuleAgent::ClosestPointResult",
        "layout: zvpSphereSphereAgent",
        "layout: zvpSphereTriangleAgent",
        "layout: zvpSphereTriangleAgent::ClosestPointResult",
        "layout: zvpConvexListAgent",
        "layout: zvpConvexListAgent::StreamData",
        "layout: zvpProcessCollisionOutputBackup",
        "layout: zvpMapPointsToSubShapeContactMgr",
        "layout: zvpMultiSphereAgent",
        "layout: zvpMultiSphereAgent::KeyAgentPair",
        "layout: zvpMultiSphereTriangleAgent",
        "layout: zvpHeightFieldAgent",
        "layout: zvpBvAgent",
        "layout: zvpPhantomAgent",
        "layout: zvpTransformAgent",
        "layout: zvpCdBodyPairCollector",
        "layout: zvpCdPointCollector",
        "layout: zvpLinearCastCollisionInput",
        "layout: zvpIterativeLinearCastAgent",
        "layout: zvpNullAgent",
        "layout: zvpSymmetricAgentFlipCollector",
        "layout: zvpSymmetricAgentFlipCastCollector",
        "layout: zvpSymmetricAgentFlipBodyCollector",
        "layout: zvpCollisionAgent",
        "layout: zvpCollisionAgentConfig",
        "layout: zvpCollisionInput",
        "layout: zvpCollisionInput::Aabb32Info",
        "layout: zvpCollisionQualityInfo",
        "layout: zvpProcessCdPoint",
        "layout: zvpProcessCollisionData",
        "layout: zvpProcessCollisionData::ToiInfo",
        "layout: zvpProcessCollisionInput",
        "layout: zvpProcessCollisionOutput",
        "layout: zvpProcessCollisionOutput::ContactRef",
        "layout: zvpProcessCollisionOutput::PotentialInfo",
        "layout: zvpCapsuleTriangleCache3",
        "layout: zvpAgent1nMachineEntry",
        "layout: zvpAgent1nMachinePaddedEntry",
        "layout: zvpAgent1nMachineTimEntry",
        "layout: zvpAgent1nMachine_VisitorInput",
        "layout: zvpAgent1nSector",
        "layout: zvpAgent1nTrack",
        "layout: zvpCpuDoubleContainerIterator",
        "layout: zvpCpuSingleContainerIterator",
        "layout: zvpMidphaseAgentData",
        "layout: zvpAgentNnMachinePaddedEntry",
        "layout: zvpAgentNnMachineTimEntry",
        "layout: zvpAgentNnEntry",
        "layout: zvpAgentNnSector",
        "layout: zvpAgentNnTrack",
        "layout: zvpAgentNnTrackType",
        "layout: zvpLinkedCollidable",
        "layout: zvpLinkedCollidable::CollisionEntry",
        "layout: zvpAgentEntry",
        "layout: zvpAgent3Input",
        "layout: zvpAgent3ProcessInput",
        "layout: zvAgent3::StreamCommand",
        "layout: zvpFeatureContactPoint",
        "layout: zvpBoxBoxManifold",
        "layout: zvp3AxisSweep",
        "layout: zvp3AxisSweep::zvpBpMarkerUse",
        "layout: zvp3AxisSweep::zvpBpQuerySingleType",
        "layout: zvp3AxisSweep::zvpBpMarker",
        "layout: zvp3AxisSweep::zvpBpNode",
        "layout: zvp3AxisSweep::zvpBpEndPoint",
        "layout: zvp3AxisSweep::zvpBpAxis",
        "layout: zvpBroadPhase",
        "layout: zvpBroadPhase::BroadPhaseType",
        "layout: zvpBroadPhase::Capabilities",
        "layout: zvpBroadPhase::zvpCastRayInput",
        "layout: zvpBroadPhase::zvpCastAabbInput",
        "layout: zvpBroadPhaseHandle",
        "layout: zvpBroadPhaseHandlePair",
        "layout: zvpNullBroadPhaseListener",
        "layout: zvpTypedBroadPhaseDispatcher",
        "layout: zvpTypedBroadPhaseHandle",
        "layout: zvpTypedBroadPhaseHandlePair",
        "layout: zvpContactMgrFactory",
        "layout: zvpNullContactMgr",
        "layout: zvpNullContactMgrFactory",
        "layout: zvpAgentRegisterUtil",
        "layout: zvpCollisionDispatcher",
        "layout: zvpCollisionDispatcher::CollisionQualityLevel",
        "layout: zvpCollisionDispatcher::AgentFuncs",
        "layout: zvpCollisionDispatcher::Agent3Funcs",
        "layout: zvpCollisionDispatcher::InitCollisionQualityInfo",
        "layout: zvpCollisionDispatcher::ShapeInheritance",
        "layout: zvpCollisionDispatcher::Agent3FuncsIntern",
        "layout: zvpCollisionDispatcher::DebugEntry",
        "layout: zvpDefaultConvexListFilter",
        "layout: zvpGroupFilter",
        "layout: zvpCollisionFilterList",
        "layout: zvpNullCollisionFilter",
        "layout: zvpCollisionFilter",
        "layout: zvpCollisionFilter::zvpFilterType",
        "layout: zvpConvexListFilter",
        "layout: zvpConvexListFilter::ConvexListCollisionType",
        "layout: zvpLinearCastInput",
        "layout: zvpSimpleWorldRayCaster",
        "layout: zvpWorldLinearCaster",
        "layout: zvpWorldRayCastInput",
        "layout: zvpWorldRayCastOutput",
        "layout: zvpWorldRayCaster",
        "layout: zvpFlagCdBodyPairCollector",
        "layout: zvpClosestCdPointCollector",
        "layout: zvpRootCdPoint",
        "layout: zvpSimpleClosestContactCollector",
        "layout: zvpClosestRayHitCollector",
        "layout: zvpCollisionQueryJobHeader",
        "layout: zvpCollisionQueryJob",
        "layout: zvpPairLinearCastCommand",
        "layout: zvpPairLinearCastJob",
        "layout: zvpWorldLinearCastCommand",
        "layout: zvpWorldLinearCastJob",
        "layout: zvpWorldGetClosestPointsCommand",
        "layout: zvpWorldGetClosestPointsJob",
        "layout: zvpShapeRayCastCommand",
        "layout: zvpShapeRayCastJob",
        "layout: zvpWorldRayCastCommand",
        "layout: zvpWorldRayCastJob",
        "layout: zvpListShape",
        "layout: zvpListShape::ListShapeFlags",
        "layout: zvpListShape::ChildInfo",
        "layout: zvpMeshMaterial",
        "layout: zvpNamedMeshMaterial",
        "layout: zvpShapeCollection",
        "layout: zvpShapeCollection::CollectionType",
        "layout: zvpRemoveTerminalsTazuModifier",
        "layout: zvpRemoveTerminalsTazuModifier2",
        "layout: zvTazuBvTreeShapeBase",
        "layout: zvpTazuBvTreeShape",
        "layout: zvpTazuCompilerInput",
        "layout: zvpTazuUtility",
        "layout: zvpBvTreeShape",
        "layout: zvpBvTreeShape::BvTreeType",
        "layout: zvpBoxShape",
        "layout: zvpCapsuleShape",
        "layout: zvpCapsuleShape::RayHitType",
        "layout: zvpConvexTransformShape",
        "layout: zvpConvexTranslateShape",
        "layout: zvpConvexVerticesConnectivity",
        "layout: zvpConvexVerticesShape",
        "layout: zvpCylinderShape",
        "layout: zvpCylinderShape::VertexIdEncoding",
        "layout: zvpSphereShape",
        "layout: zvpTriangleShape",
        "layout: zvpConvexShape",
        "layout: zvpConvexShape::WeldResult",
        "layout: zvpConvexTransformShapeBase",
        "layout: zvpConvexListShape",
        "layout: zvpConvexPieceShape",
        "layout: zvpMultiSphereShape",
        "layout: zvpSampledHeightFieldBaseCinfo",
        "layout: zvpSphereRepShape",
        "layout: zvpBvShape",
        "layout: zvpMultiRayShape",
        "layout: zvpMultiRayShape::Ray",
        "layout: zvpPhantomCallbackShape",
        "layout: zvpTransformShape",
        "layout: zvpAabbCastCollector",
        "layout: zvpShapeRayBundleCastInput",
        "layout: zvpShapeRayCastCollectorOutput",
        "layout: zvpShapeRayCastInput",
        "layout: zvpShapeRayCastOutput",
        "layout: zvpShapeRayBundleCastOutput",
        "layout: zvpShape",
        "layout: zvpShape::CalcSizeForSpuInput",
        "layout: zvpShapeKeyPair",
        "layout: zvpShapeBase",
        "layout: zvpShapeBufferStorage",
        "layout: zvpShapeContainer",
        "layout: zvpShapeContainer::ReferencePolicy",
        "layout: zvpSingleShapeContainer",
        "layout: zvpShapeDepthUtil",
        "layout: zvpShapeInfo",
        "layout: zvpWeldingUtility",
        "layout: zvpWeldingUtility::WeldingType",
        "layout: zvpWeldingUtility::SectorType",
        "layout: zvpWeldingUtility::NumAngles",
        "layout: zvpWeldingUtility::SinCosTableEntry",
        "layout: zvpFeatureOutput",
        "layout: zvpCollideTriangleUtil",
        "layout: zvpCollideTriangleUtil::ClosestPointTriangleStatus",
        "layout: zvpCollideTriangleUtil::ClosestPointTriangleCache",
        "layout: zvpCollideTriangleUtil::ClosestPointTriangleResult",
        "layout: zvpCollideTriangleUtil::PointTriangleDistanceCache",
        ZV_NULL};
    // clang-format on

    std::string hex(zvUint64 v, int digits)
    {
        // Room for the widest result: two characters of prefix, sixteen hex digits of a 64-bit
        // value and the terminating zero make 19. A digits argument above 29 would be cut short by
        // snprintf; the callers here pass 8 and 4.
        char buf[32];
        // The star takes the minimum width from digits and the zero pads up to it, so 0x1A with
        // four digits gives 0x001A. A value that needs more digits is printed in full, not cut to
        // the width. The cast makes the argument match the ll length whatever type zvUint64 is.
        std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
        return buf;
    }

    // Quotes a string for the dump. The quotes keep a null pointer (null) apart from a string that
    // spells null ("null") and from an empty one (""). The characters go in unescaped, so a name
    // with a quote or a line break in it would appear that way in the golden text.
    std::string text(const char* s)
    {
        // The null test has to come first, since building a std::string from a null pointer is
        // undefined.
        return s != ZV_NULL ? std::string("\"") + s + "\"" : std::string("null");
    }

    // Writes raw memory as two hex digits per byte, in address order and with no separators. The
    // text therefore depends on the byte order of the machine: a 32-bit 1 gives 01000000 on a
    // little-endian host. A count of zero or less gives an empty string.
    std::string bytes(const void* p, int n)
    {
        std::string out;
        // Reading through unsigned char matters for the format below. A signed char of value -1
        // would be widened to int and print as FFFFFFFF instead of FF.
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (int i = 0; i < n; ++i)
        {
            // Two digits and the terminating zero need three characters, so four are enough as
            // long as the byte is read unsigned.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%02X", b[i]);
            out += buf;
        }
        return out;
    }

    // Reduces a function pointer to whether it is there. The address itself changes with each link
    // and, where modules are loaded at random addresses, with each run, so it can't be part of a
    // text that is compared byte for byte.
    std::string fn(const void* f)
    {
        return f != ZV_NULL ? "set" : "null";
    }

    // The class a virtual table belongs to, from the table's symbol.
    std::string vtableName(const void* vtable)
    {
        // A type info without a virtual table is an ordinary case, so it gets its own word,
        // distinct from the "unnamed" given below to a table whose symbol can't be found.
        if (vtable == ZV_NULL)
            return "null";
        // Filled by dladdr with the symbol nearest at or below the address and with that symbol's
        // start. The strings it points at belong to the loaded module and are not freed here.
        Dl_info info;
        // dladdr returns 0 when the address lies in no loaded module, and leaves the symbol name
        // null when the module is known but no symbol matches, for instance because the symbol is
        // not in the dynamic table. Both print the same word, so a change in which symbols are
        // exported can change the dump.
        if (dladdr(vtable, &info) == 0 || info.dli_sname == ZV_NULL)
            return "unnamed";
        int status = 0;
        // With a null output buffer, __cxa_demangle allocates the result with malloc and hands it
        // to the caller. On failure it returns null and sets a status other than zero.
        char* demangled = abi::__cxa_demangle(info.dli_sname, ZV_NULL, ZV_NULL, &status);
        // The text is copied into a std::string here, before the buffer is freed. If demangling
        // fails, the mangled symbol name is used, so the null result is not read.
        std::string name = status == 0 ? demangled : info.dli_sname;
        // Must be free and not delete, because the demangler uses malloc. After a failed call the
        // pointer is null, which free accepts.
        std::free(demangled);
        // The distance from the start of the symbol to the pointer. Objects usually point past the
        // header words of a table and not at its first byte, so this is often above zero, and it
        // tells apart two pointers into different parts of one table.
        const long off = static_cast<const char*>(vtable) - static_cast<const char*>(info.dli_saddr);
        // As an example, a pointer 16 bytes into the table of zvpShape gives "vtable for
        // zvpShape+16".
        return name + "+" + std::to_string(off);
    }

    // Collects pointers to static records and turns them into one text. Callers add the roots
    // through the add methods, then call run once. Dumping a class adds the classes and enums it
    // refers to, so the collection keeps growing while run works through it. Records are told
    // apart by address, not by name, so two records with one name are both written. The pointers
    // are not owned and must stay valid until run returns.
    class Dumper
    {
    public:
        // Queues a class the first time it is seen. Null is ignored, so callers can pass an
        // optional parent or member class without a test of their own.
        void addClass(const zvClass* k)
        {
            // insert reports true in second only when the pointer was not yet in the set. Without
            // that test a class with a member that refers back to it, directly or through others,
            // would be queued again on each visit and the loop in run would not end.
            if (k != ZV_NULL && m_classSet.insert(k).second)
                m_classQueue.push_back(k);
        }
        // Enums need no queue: dumping one never adds another, so a set that removes duplicates is
        // enough. Besides the direct callers, enumRef adds the enums that members refer to.
        void addEnum(const zvClassEnum* e)
        {
            if (e != ZV_NULL)
                m_enums.insert(e);
        }
        // Type infos come from the static list and from addNamedRecords. Nothing found while
        // dumping adds more, and one that is in both places is kept once.
        void addTypeInfo(const zvTypeInfo* t)
        {
            if (t != ZV_NULL)
                m_typeInfos.insert(t);
        }
        // Takes the definition that a registration node points at, not the node, so a definition
        // registered through two nodes is dumped once, though it still has two rows in the list
        // section.
        void addLayout(const zvMemoryTracker::TypeDefinition* d)
        {
            if (d != ZV_NULL)
                m_layouts.insert(d);
        }

        // Builds the records part of the dump in four groups: classes, enums, type infos and
        // layouts. Classes must be dumped before the enums because dumpClass fills m_enums through
        // enumRef. Each record is first made into a complete string, which is then sorted and
        // filtered as a unit, so its inner lines stay together and in order.
        std::string run()
        {
            std::vector<std::string> classes;
            // The loop goes by index and reads the size afresh on each pass, because dumpClass
            // appends the classes it meets to this same queue. A range-for or an iterator would be
            // left dangling when push_back reallocates. The reference passed to dumpClass is
            // unaffected, since it is to the static record and not to the vector's slot.
            for (size_t i = 0; i < m_classQueue.size(); ++i)
                classes.push_back(dumpClass(*m_classQueue[i]));
            // By now m_enums holds the enums added by name and those that members of the dumped
            // classes refer to. Building this list earlier would leave out the second kind.
            std::vector<std::string> enums;
            for (const zvClassEnum* e : m_enums)
                enums.push_back(dumpEnum("enum", *e));
            // Dumping a type info or a layout adds nothing to the collection, so these two groups
            // could be built at any point before the output is joined.
            std::vector<std::string> typeInfos;
            for (const zvTypeInfo* t : m_typeInfos)
                typeInfos.push_back(dumpTypeInfo(*t));
            std::vector<std::string> layouts;
            for (const zvMemoryTracker::TypeDefinition* d : m_layouts)
                layouts.push_back(dumpLayout(*d));
            std::string out;
            // The order in this list is the order of the groups in the golden file; changing it
            // moves whole sections. The pointers avoid copying the four vectors into the
            // initializer list.
            for (std::vector<std::string>* v : {&classes, &enums, &typeInfos, &layouts})
            {
                // The sets are ordered by address and the queue by discovery, and addresses depend
                // on the link and load. Sorting the finished strings removes that. Each record in
                // a group starts with the same word and then its name, so this sorts by name
                // first, and records that share a name are ordered by the rest of their text.
                std::sort(v->begin(), v->end());
                // The filter works on finished text, so an added record is still dumped in full
                // before being dropped. Only the type info and layout groups can lose records
                // here.
                for (const std::string& s : *v)
                    if (!isAddedRecord(s))
                        out += s;
            }
            return out;
        }

    private:
        // A record whose head line names a "typeinfo: name" or "layout: name" row of s_addedRows.
        static bool isAddedRecord(const std::string& record)
        {
            // s_addedRows ends with a null pointer, which stops this walk; a row placed after the
            // null would not be seen. The whole table is searched for each record, which is slow
            // in principle but happens once per run.
            for (const char* const* r = s_addedRows; *r != ZV_NULL; ++r)
            {
                const std::string row = *r;
                // Classes and enums have no key of this form, so their records always stay in the
                // comparison. A class that joins a list but was already reached through a parent
                // or member must thus still match the golden text.
                for (const std::string kind : {"typeinfo", "layout"})
                {
                    // The colon and space keep the singular rows apart from the list rows:
                    // "typeinfos: zvpBoxShape" has an s where this key has its colon. A plural row
                    // therefore drops a line of the list section but leaves the record itself in
                    // the comparison.
                    const std::string key = kind + ": ";
                    // Rebuilds the start of a record as dumpTypeInfo or dumpLayout writes it, so
                    // "layout: zvpShape" gives the word layout, then zvpShape in quotes, then a
                    // space. The closing quote stops that row from also matching zvpShapeBase.
                    // substr throws when its start lies past the end, hence the min for a row
                    // shorter than the key.
                    const std::string head = kind + " \"" + row.substr(std::min(row.size(), key.size())) + "\" ";
                    // The row must really be of this kind, since the head built from any other row
                    // holds a meaningless cut of its text. compare shortens its range to the
                    // string's length, so a row or record shorter than the prefix simply doesn't
                    // match.
                    if (row.compare(0, key.size(), key) == 0 && record.compare(0, head.size(), head) == 0)
                        return true;
                }
            }
            return false;
        }

        // Writes a reference to a class and also adds that class to the queue. This is how the
        // walk spreads from the roots to parents, member classes and attribute classes, so a
        // caller that printed the name directly would cut those records off. The address is not
        // printed because it isn't stable.
        std::string className(const zvClass* k)
        {
            if (k == ZV_NULL)
                return "null";
            addClass(k);
            // The version is part of the reference, as in zvpShape@2, so a pointer moved from one
            // record to another of the same name but a different version shows up as a difference.
            return std::string(k->getName()) + "@" + std::to_string(k->getDescribedVersion());
        }

        // Writes a set of attributes under the line of the record that owns it, indented as the
        // caller asks. Classes, their members and enums all use it.
        std::string dumpAttributes(const zvCustomAttributes* a, const std::string& indent)
        {
            // No set at all adds no line, while a set with no entries writes "attributes 0", so
            // the two states can be told apart in the dump.
            if (a == ZV_NULL)
                return "";
            std::string out = indent + "attributes " + std::to_string(a->m_numAttributes) + "\n";
            for (int i = 0; i < a->m_numAttributes; ++i)
            {
                const zvCustomAttributesAttribute& at = a->m_attributes[i];
                // className runs here whether or not there is an object, so an attribute's class
                // is added to the collection even when its value is null.
                out += indent + "  " + text(at.m_name) + " class " + className(at.m_value.m_class);
                // Three cases follow. Without an object there is nothing to read. An object
                // without a class can't be decoded, as no record gives its fields, so only its
                // presence is noted. With both, the values are written one per line, four spaces
                // deeper than the attributes heading.
                if (at.m_value.m_object == ZV_NULL)
                    out += " object null\n";
                else if (at.m_value.m_class == ZV_NULL)
                    out += " object set\n";
                else
                    out += "\n" + dumpObject(*at.m_value.m_class, at.m_value.m_object, indent + "    ");
            }
            return out;
        }

        // An attribute object's values through its class record, parents first.
        std::string dumpObject(const zvClass& k, const void* object, const std::string& indent)
        {
            // A class with no members leaves this empty, so its attribute is followed by no value
            // lines.
            std::string out;
            // Member offsets are in bytes, so the sum below has to be done on a char pointer.
            const char* base = static_cast<const char*>(object);
            // getNumMembers and getMember also cover inherited members, unlike the declared tables
            // that dumpClass walks. An attribute object is one complete value, so the fields of
            // its parents belong to it.
            for (int i = 0; i < k.getNumMembers(); ++i)
            {
                const zvClassMember& m = k.getMember(i);
                // The offset counts from the start of the whole object, for inherited members too,
                // so no base adjustment is made. The object must really be of class k or the bytes
                // read have no meaning.
                const char* at = base + m.getOffset();
                out += indent + m.getName() + " = " + memberValue(m, at) + "\n";
            }
            return out;
        }

        // Turns one stored value into text, given its member record and the address where the
        // value lies. dumpObject uses it for attribute objects and dumpClass for default values.
        // Kinds that hold addresses are handled first, because their raw bytes would differ from
        // one load to the next; the rest is written as hex bytes.
        std::string memberValue(const zvClassMember& m, const void* at)
        {
            // The special cases apply to single values only. A member that is an inline C array
            // skips them all and goes to the byte dump at the end.
            if (m.getCstyleArraySize() == 0)
            {
                // at is the address of the member, and the member is itself a char pointer, hence
                // the extra level of indirection. The characters are printed, not the pointer.
                if (m.getType() == zvClassMember::TYPE_CSTRING)
                    return text(*static_cast<const char* const*>(at));
                if (m.getType() == zvClassMember::TYPE_STRINGPTR)
                {
                    // The member is read as one integer because its lowest bit is a flag and not
                    // part of the address. That works only when the characters start at an even
                    // address.
                    const zvUlong word = *static_cast<const zvUlong*>(at);
                    // Clears the flag bit to get the string and reports the bit as a separate
                    // word. A word of 0x1001 reads the characters at 0x1000 and adds " owned";
                    // 0x1000 gives the same text without it. A word of 0 prints null.
                    return text(reinterpret_cast<const char*>(word & ~zvUlong(1))) + ((word & 1) ? " owned" : "");
                }
                // The target of a pointer is not followed, so a change in what it points at
                // doesn't show here, only a change between null and set.
                if (m.getType() == zvClassMember::TYPE_POINTER || m.getType() == zvClassMember::TYPE_FUNCTIONPOINTER)
                    return *static_cast<const void* const*>(at) != ZV_NULL ? "set" : "null";
                // For these types the first pointer-sized word is skipped and the next four bytes
                // are written. With 8-byte pointers those are bytes 8 to 11 of the member.
                if (m.getType() == zvClassMember::TYPE_ARRAY || m.getType() == zvClassMember::TYPE_SIMPLEARRAY ||
                    m.getType() == zvClassMember::TYPE_VARIANT)
                    return "array/variant " + bytes(static_cast<const char*>(at) + sizeof(void*), 4);
            }
            // What is left is plain data such as numbers, enums and vectors, together with inline
            // arrays and structures. Floats appear as their bit patterns, so even a change in the
            // last bit is caught.
            const int size = m.getSizeInBytes();
            // A size of zero or less means the record gives no extent to read, and a question mark
            // is written instead of touching memory.
            return size > 0 ? bytes(at, size) : "?";
        }

        // Writes a short reference to an enum and adds the enum to the collection, as className
        // does for classes. The item count sits beside the name, so an enum named Type with four
        // items gives "Type"/4 with the name in quotes. The items themselves are written in the
        // enum group.
        std::string enumRef(const zvClassEnum* e)
        {
            if (e == ZV_NULL)
                return "null";
            addEnum(e);
            return text(e->getName()) + "/" + std::to_string(e->getNumItems());
        }

        // Writes one enum with its items and attributes. Both callers pass "enum" as the head: run
        // for the enums collected on their own and dumpClass for those a class declares. It never
        // touches m_enums, which matters because run is iterating over that set when it calls
        // here.
        std::string dumpEnum(const std::string& head, const zvClassEnum& e)
        {
            std::string out = head + " " + text(e.m_name) + " flags " + std::to_string(e.m_flags) + " items " +
                              std::to_string(e.m_numItems) + "\n";
            // Items keep the order of the table and are not sorted by value or name, so swapping
            // two of them counts as a difference. The value comes first on the line, then the
            // quoted name.
            for (int i = 0; i < e.m_numItems; ++i)
                out += "    " + std::to_string(e.m_items[i].m_value) + " " + text(e.m_items[i].m_name) + "\n";
            out += dumpAttributes(e.m_attributes, "    ");
            return out;
        }

        // Writes one class record: a head line, then its attributes, declared enums, declared
        // members and default values. The fields are read straight from the record, while the
        // signatures, member sizes and alignments come from the methods that compute them.
        // Inherited members are left to the parent's own record, which className queues.
        std::string dumpClass(const zvClass& k)
        {
            // The order in which the operands of this sum are evaluated is not fixed by the
            // language, and className changes the queue. That affects only the order of discovery,
            // which the sort in run hides. The full signature is written next to the local one, so
            // a difference in just one of them is visible.
            std::string out = "class " + text(k.m_name) + " parent " + className(k.m_parent) + " size " +
                              std::to_string(k.m_objectSize) + " interfaces " +
                              std::to_string(k.m_numImplementedInterfaces) + " flags " + std::to_string(k.m_flags) +
                              " version " + std::to_string(k.m_describedVersion) + " signature " +
                              hex(k.getSignature(), 8) + " local " + hex(k.getSignature(zvClass::SIGNATURE_LOCAL), 8) +
                              "\n";
            out += dumpAttributes(k.m_attributes, "  ");
            // Enums declared by the class are written in place and in table order, but are not
            // added to m_enums by this loop. One of them also appears in the enum group if a
            // member refers to it or it was added by name. The indent applies to the head line;
            // the item lines bring their own.
            for (int i = 0; i < k.m_numDeclaredEnums; ++i)
                out += "  " + dumpEnum("enum", k.m_declaredEnums[i]);
            for (int i = 0; i < k.m_numDeclaredMembers; ++i)
            {
                const zvClassMember& m = k.m_declaredMembers[i];
                // Type and subtype are written as numbers, so renumbering those constants changes
                // the dump even when the tables are the same. Member order is that of the table. A
                // member without a class or enum prints null in that place and adds nothing to the
                // collection.
                out += "  member " + text(m.m_name) + " class " + className(m.m_class) + " enum " + enumRef(m.m_enum) +
                       " type " + std::to_string(m.m_type) + " subtype " + std::to_string(m.m_subtype) +
                       " cArraySize " + std::to_string(m.m_cArraySize) + " flags " + hex(m.m_flags, 4) + " offset " +
                       std::to_string(m.m_offset) + " size " + std::to_string(m.getSizeInBytes()) + " align " +
                       std::to_string(m.getAlignment()) + "\n";
                out += dumpAttributes(m.m_attributes, "    ");
            }
            // Most of the record is done by now; a class without a block of default values ends
            // here and gets no "defaults" heading.
            if (k.m_defaults == ZV_NULL)
                return out;
            out += "  defaults\n";
            // The block begins with one 32-bit entry per declared member, in the same order as the
            // members. An entry that is not negative is the byte distance from the start of the
            // block to that member's value, so table and values lie in one piece of memory.
            const zvInt32* entries = static_cast<const zvInt32*>(k.m_defaults);
            for (int i = 0; i < k.m_numDeclaredMembers; ++i)
            {
                const zvClassMember& m = k.m_declaredMembers[i];
                // The raw entry is written as well as the value, so moving a value inside the
                // block is a difference even when the value stays the same. The name is used
                // without quotes and must not be null.
                out += "    " + std::string(m.m_name) + " " + std::to_string(entries[i]);
                // With entries of -1 and 16, the first member prints just -1 and nothing is read,
                // while the second prints 16 followed by the value found 16 bytes into the block.
                // Testing the sign first is what keeps a negative entry from being used as an
                // address.
                if (entries[i] >= 0)
                    out += " " + memberValue(m, static_cast<const char*>(k.m_defaults) + entries[i]);
                out += "\n";
            }
            return out;
        }

        // Writes a type info as one line. isAddedRecord recognises the record by its opening, the
        // word typeinfo, the quoted type name and a space, so a change to that opening must be
        // made there too or the added records will no longer be dropped.
        std::string dumpTypeInfo(const zvTypeInfo& t)
        {
            // Turning a function pointer into a void pointer is something the language leaves to
            // the platform; POSIX systems, which dladdr needs as well, allow it. The scoped name
            // is kept apart from the type name because either may be null.
            return "typeinfo " + text(t.m_typeName) + " scoped " + text(t.m_scopedName) + " finish " +
                   fn(reinterpret_cast<const void*>(t.m_finishLoadedObjectFunction)) + " cleanup " +
                   fn(reinterpret_cast<const void*>(t.m_cleanupLoadedObjectFunction)) + " vtable " +
                   vtableName(t.m_vtable) + " size " + std::to_string(t.m_size) + "\n";
        }

        // Writes a memory tracker definition, with its member table if it has one. As with type
        // infos, isAddedRecord depends on how the first line opens.
        std::string dumpLayout(const zvMemoryTracker::TypeDefinition& d)
        {
            std::string out = "layout " + text(d.m_typeName) + " scope " + text(d.m_scope) + " size " +
                              std::to_string(d.m_size) + " align " + std::to_string(d.m_alignment) + " type " +
                              std::to_string(d.m_type) + "\n";
            // A basic type has no parent or members. This return must stay ahead of the cast
            // below, because such a definition is not a ClassDefinition and the further fields
            // would be read past its end.
            if (d.m_type == zvMemoryTracker::TypeDefinition::TYPE_BASIC)
                return out;
            // An unchecked downcast: whatever is not marked TYPE_BASIC is taken to be a
            // ClassDefinition. The m_type field alone decides, so a wrong value there means
            // reading fields that don't exist.
            const zvMemoryTracker::ClassDefinition& c = static_cast<const zvMemoryTracker::ClassDefinition&>(d);
            // The count and the presence of the array are written separately, since a definition
            // can claim members while its array is null. The int casts make the small fields print
            // as numbers. The parent is given by name here, so it is not followed the way a
            // class's parent is.
            out += "  parent " + text(c.m_parentTypeName) + " members " + std::to_string(c.m_numMembers) +
                   " baseObject " + std::to_string(int(c.m_isVirtual)) + " parentOffset " +
                   std::to_string(int(c.m_parentOffset)) + " memberArray " + (c.m_members ? "set" : "null") + "\n";
            // Without this return a definition that has a count but no array would make the loop
            // read through null.
            if (c.m_members == ZV_NULL)
                return out;
            for (int i = 0; i < c.m_numMembers; ++i)
            {
                const zvMemoryTracker::Member& m = c.m_members[i];
                // Offset and size come first on the line, then type and name, in the order of the
                // table. Both strings go through text, so a member without a name prints null
                // instead of failing.
                out += "    " + std::to_string(m.m_offset) + " " + std::to_string(m.m_size) + " " + text(m.m_typeName) +
                       " " + text(m.m_name) + " " + std::to_string(int(m.m_flags)) + "\n";
            }
            return out;
        }

        // The classes still to be dumped and those already done, in order of discovery. run walks
        // it from the front while className appends at the back; nothing is ever removed.
        std::vector<const zvClass*> m_classQueue;
        // Holds the same pointers as the queue. It exists for the quick test of whether a class
        // has been seen, and must change together with the queue, which addClass takes care of.
        std::set<const zvClass*> m_classSet;
        // This set and the two below are ordered by address, so walking them gives a different
        // order from one build to the next. Output made from them has to be sorted, as run does.
        std::set<const zvClassEnum*> m_enums;
        std::set<const zvTypeInfo*> m_typeInfos;
        std::set<const zvMemoryTracker::TypeDefinition*> m_layouts;
    };

    // Feeds a list that ends with a null pointer to one of the add methods of Dumper. T is deduced
    // from both the list and the method, so passing a class list with addTypeInfo does not
    // compile.
    template <typename T> void addAll(Dumper& d, const T* const* list, void (Dumper::*add)(const T*))
    {
        // A null list counts as an empty one, as does a list whose first entry is null. The
        // pointer is the function's own copy, so moving it doesn't affect the caller.
        for (; list != ZV_NULL && *list != ZV_NULL; ++list)
            (d.*add)(*list);
    }

    // Records the lists do not reach, by their names.
    void addNamedRecords(Dumper& d)
    {
        // These records are named directly, so each one has to be visible in a header and linked
        // into the test; removing or renaming one breaks the build here and not the comparison.
        // The tracker's record is fetched through a function while the others are objects whose
        // address is taken.
        const zvClass* const named[] = {&zvClassWithVtableClass,
                                        &zvClassWithDefaultsClass,
                                        &zvClassMember20Class,
                                        &zvClassEnumItemOlderClass,
                                        &zvClassEnum12Class,
                                        &zvClassMember24Class,
                                        &zvClassVersion0Class,
                                        &zvOstreamClass,
                                        &zvBufferedStreamWriterClass,
                                        &zvArrayStreamWriterClass,
                                        zvDefaultMemoryTracker::staticClass(),
                                        &zvWorldMemoryAvailableWatchDogClass,
                                        &zvcdStaticMeshTreeBaseSectionDataRunsClass,
                                        &zvcdStaticMeshTreeBaseSectionPrimitivesClass,
                                        &zvcdStaticMeshTreeBaseSectionSharedVerticesClass,
                                        &zvpActionClass,
                                        &zvpBinaryActionClass,
                                        &zvpUnaryActionClass,
                                        &zvpDefaultToiResourceMgrClass,
                                        &zvpSimulationIslandClass,
                                        &zvpSimpleConstraintContactMgrClass,
                                        &zvpToiResourceMgrClass,
                                        &zvpWorldCinfoClass,
                                        &zvpSerializedDisplayRbTransformsDisplayTransformPairClass};
        // A record named here that is later put into a list is still dumped once, because addClass
        // ignores a pointer it already has. No entry has to be taken out when that happens.
        for (const zvClass* k : named)
            d.addClass(k);
        // These enums are added directly so that they are dumped even when no member of a reached
        // class refers to them. If one does, the set keeps a single copy.
        for (const zvClassEnum* e : std::initializer_list<const zvClassEnum*>{
                 &zvcdShapeDispatchTypeEnum, &zvcdShapeInfoCodecTypeEnum, &zvcdShapeTypeEnum})
            d.addEnum(e);
        // A type info is not reached through its class record, since dumpClass doesn't look for
        // one. Those outside the static list therefore need an entry of their own, even where the
        // matching class is named above.
        for (const zvTypeInfo* t : std::initializer_list<const zvTypeInfo*>{
                 &zvcdStaticMeshTreeBaseSectionDataRunsTypeInfo, &zvcdStaticMeshTreeBaseSectionPrimitivesTypeInfo,
                 &zvcdStaticMeshTreeBaseSectionSharedVerticesTypeInfo, &zvcdStaticMeshTreeBasePrimitiveTypeInfo})
            d.addTypeInfo(t);
    }

    // The lists in their order, one line per row; dropped: the added rows.
    std::string dumpLists()
    {
        // The last element of the array is the null that ends it. The division gives the number of
        // elements and the minus one leaves that null out, since building a std::string from it
        // would be undefined. The "typeinfo:" and "layout:" rows go in as well but never match, as
        // no list prefix below is singular.
        std::set<std::string> added(s_addedRows, s_addedRows + (sizeof(s_addedRows) / sizeof(*s_addedRows) - 1));
        std::string out;
        // Adds one line to the output unless exactly that text is in the added set. Each copy of
        // such a row is dropped, and an added row that no list produces goes unnoticed, so
        // s_addedRows doesn't prove that its rows exist. The line is a std::string, so the names
        // passed in must not be null.
        auto row = [&](const char* list, const std::string& line)
        {
            const std::string r = std::string(list) + ": " + line;
            if (!added.count(r))
                out += r + "\n";
        };
        // Nothing here is sorted: the rows keep the order of the list, so reordering a list is a
        // difference even when its contents are the same. Unlike addAll, these loops read the list
        // at once and need it not to be null.
        for (const zvClass* const* k = zvStaticRegistration::getStaticClassList(); *k; ++k)
            row("classes", (*k)->getName());
        for (const zvTypeInfo* const* t = zvStaticRegistration::getStaticTypeInfoList(); *t; ++t)
            row("typeinfos", (*t)->getTypeName());
        // Registered layouts form a linked chain, not an array, and so do the four lists that
        // follow. Each row holds only the type name, so two types with one name but different
        // scopes give the same line; the scope is shown in the layout records.
        for (const zvMemoryTracker::zvTypeRegistrationNode* n = zvMemoryTracker::getRegisteredTypes(); n; n = n->m_next)
            row("layouts", n->m_definition->m_typeName);
        for (const zvSingletonInitNode* n = zvSingletonInitNode::s_head; n; n = n->m_next)
            row("singletons", n->m_name);
        for (const zvOptionalComponent* c = zvOptionalComponent::getFirst(); c; c = c->getNext())
            row("components", c->getName());
        // A predicate is written with its number first. Its name goes through text, so it is
        // quoted, and a missing name prints null instead of failing.
        for (const zvContentPredicate* p = zvContentPredicate::getFirst(); p; p = p->m_next)
            row("predicates", std::to_string(p->m_id) + " " + text(p->m_predicateName));
        for (const zvStaticRegistration::ExitHook* h = zvStaticRegistration::getExitHooks(); h; h = h->m_next)
            row("exit", h->m_name);

        // The pairing the registry fill makes: class i with type info i, and
        // the class each virtual table maps back to.
        zvVtableClassRegistry vtables;
        // The first two arguments are null because only the table from virtual tables to classes
        // is wanted. Filling a local registry shows what the static lists lead to by themselves,
        // apart from whatever other registries hold.
        zvStaticRegistration::fillRegistries(ZV_NULL, ZV_NULL, &vtables);
        const zvClass* const* k = zvStaticRegistration::getStaticClassList();
        // Both lists are walked in step and the loop ends with the shorter one. The class pointer
        // serves only as that limit; the class written in the row comes from the registry, so a
        // wrong pairing of the lists becomes visible.
        for (const zvTypeInfo* const* t = zvStaticRegistration::getStaticTypeInfoList(); *t && *k; ++t, ++k)
        {
            // A type info without a virtual table has nothing to look up and gets no row, so there
            // are fewer of these rows than there are type infos.
            if ((*t)->getVtable() == ZV_NULL)
                continue;
            const zvClass* mapped = vtables.findClassOfVtable((*t)->getVtable());
            // A normal row repeats the name, as in "vtables: zvpShape -> zvpShape". Different
            // names mean the table leads to another class than its type info names, and null on
            // the right means the registry doesn't know the table. These rows pass through the
            // same filter as the others.
            row("vtables", std::string((*t)->getTypeName()) + " -> " + (mapped ? mapped->getName() : "null"));
        }
        return out;
    }

    // The path comes from a macro that has to expand to something a std::string can be built from.
    // The test uses this function for reading, for rewriting and in its messages, so all three
    // name the same file.
    std::string goldenPath()
    {
        return ZV_KIT_RECORDS_GOLDEN;
    }
} // namespace

// Registers the module, collects the root records, builds the list section and the record section,
// and then either rewrites the golden file or compares against it. A failure reports the first
// line that differs and leaves the whole text in a second file, where it can be compared with
// ordinary tools.
TEST(zvKitRecords, DumpEqualsGolden)
{
    // Comes before anything reads the static lists, as it does in the layout test. The roots below
    // and the rows of dumpLists are both taken from the state after this call.
    zvModuleRegistration::registerModule();
    Dumper d;
    addAll(d, zvStaticRegistration::getStaticClassList(), &Dumper::addClass);
    addAll(d, zvStaticRegistration::getStaticTypeInfoList(), &Dumper::addTypeInfo);
    // Layout definitions hang on a chain of nodes and not in an array with a null at its end, so
    // addAll can't be used for them.
    for (const zvMemoryTracker::zvTypeRegistrationNode* n = zvMemoryTracker::getRegisteredTypes(); n; n = n->m_next)
        d.addLayout(n->m_definition);
    // Has to come before run like the other additions, because run goes through what was collected
    // once and returns the text.
    addNamedRecords(d);
    // The list section comes first, then the records. dumpLists reads only the registered lists
    // and doesn't use d, so it makes no difference which of the two operands is evaluated first.
    const std::string actual = dumpLists() + d.run();

    // Only the presence of the variable counts. Setting it to 0 or to an empty value also rewrites
    // the file, so it must be unset to compare again.
    if (std::getenv("ZV_UPDATE_GOLDEN") != ZV_NULL)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement. Binary mode keeps line ends as written, which the exact comparison depends
        // on.
        std::ofstream(goldenPath(), std::ios::binary) << actual;
        // Returns from the test and reports it as skipped, so a run that rewrote the golden file
        // can't be taken for one that compared against it.
        GTEST_SKIP() << "golden rewritten";
    }
    std::ifstream in(goldenPath(), std::ios::binary);
    ASSERT_TRUE(in.good()) << goldenPath();
    std::stringstream golden;
    // Copies the whole file in one go, line ends included. Reading it line by line would lose the
    // difference between a last line with and without a line end.
    golden << in.rdbuf();
    const std::string expected = golden.str();
    // The whole texts are compared, so this alone decides between pass and fail; the line search
    // below just finds a place to report.
    if (actual == expected)
        return;
    // Written only after a mismatch, so a file left from an earlier failure stays there when a
    // later run passes. It is closed at the end of the statement, before the failure message that
    // points to it.
    std::ofstream(std::string(ZV_KIT_RECORDS_ACTUAL), std::ios::binary) << actual;
    std::istringstream a(actual), e(expected);
    std::string la, le;
    // Counts from 1 as editors do. If the first two lines agree and the third differs, the loop
    // below adds one twice and leaves 3 here.
    int line = 1;
    // Reads one line from each text per pass and stops at the first pair that differs, or when
    // either text runs out. The two strings are declared outside the loop so that the differing
    // lines are still there for the message.
    while (std::getline(a, la) && std::getline(e, le) && la == le)
        ++line;
    FAIL() << "dump differs from " << goldenPath() << " at line " << line << "\n  golden: " << le
           << "\n  actual: " << la << "\nwhole dump in " << ZV_KIT_RECORDS_ACTUAL;
}
