// Records of the shape roots, containers, convex and wrapper shapes, trees,
// lists, collidables and broadphase handles.

#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideClassRecords.h>

#include <Geometry/Internal/Types/zvcdShapeReflection.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>

#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Collide/Shape/zvpSingleShapeContainer.h>
#include <Rigidsim/Collide/Shape/SphereRep/zvpSphereRepShape.h>
#include <Rigidsim/Collide/Shape/HeightField/zvpHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/zvpShapeCollection.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/zvpBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvTazuBvTreeShapeBase.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpRemoveTerminalsTazuModifier.h>
#include <Rigidsim/Collide/Shape/Convex/zvpConvexShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexList/zvpConvexListShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShapeBase.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesConnectivity.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Misc/Bv/zvpBvShape.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiRay/zvpMultiRayShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/PhantomCallback/zvpPhantomCallbackShape.h>
#include <Rigidsim/Collide/Shape/Misc/ShapeInfo/zvpShapeInfo.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Rigidsim/Collide/Filter/zvpCollidableCollidableFilter.h>
#include <Rigidsim/Collide/Filter/zvpRayShapeCollectionFilter.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidableBoundingVolumeData.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseHandle.h>
#include <Rigidsim/Collide/BroadPhase/zvpTypedBroadPhaseHandle.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvClassMember M;
    constexpr int IGNORED = M::SERIALIZE_IGNORED;
    constexpr const zvClassEnum& s_weldingTypeEnum = zvpWeldingUtilityEnums[0];

#define ZVP_ITEM(CLASS, X)                                                                                             \
    {                                                                                                                  \
        CLASS::X, #X                                                                                                   \
    }

    // Shape roots and containers.

    constexpr zvClassMember s_singleShapeContainerMembers[] = {
        ZVP_MEMBER_CLASS("childShape", zvpShapeClass, TYPE_POINTER, TYPE_STRUCT, 0, zvpSingleShapeContainer,
                         m_childShape),
    };

    typedef zvpShapeCollection Coll;
    constexpr zvClassEnum::Item s_collectionTypeItems[] = {
        ZVP_ITEM(Coll, COLLECTION_LIST),
        ZVP_ITEM(Coll, COLLECTION_EXTENDED_MESH),
        ZVP_ITEM(Coll, COLLECTION_TRISAMPLED_HEIGHTFIELD),
        ZVP_ITEM(Coll, COLLECTION_USER),
        ZVP_ITEM(Coll, COLLECTION_SIMPLE_MESH),
        ZVP_ITEM(Coll, COLLECTION_MESH_SHAPE),
        ZVP_ITEM(Coll, COLLECTION_COMPRESSED_MESH),
        ZVP_ITEM(Coll, COLLECTION_MAX),
    };
    constexpr zvClassEnum s_collectionEnums[] = {
        {"CollectionType", ZVP_TABLE(s_collectionTypeItems), ZV_NULL, 0},
    };
    constexpr zvClassMember s_collectionMembers[] = {
        ZVP_MEMBER("disableWelding", TYPE_BOOL, Coll, m_disableWelding),
        ZVP_MEMBER_ENUM("collectionType", s_collectionEnums[0], TYPE_UINT8, Coll, m_collectionType),
    };
    // New collections are user collections.
    struct CollectionDefaults
    {
        zvInt32 m_entries[2];
        zvUint8 m_collectionType;
    };
    constexpr CollectionDefaults s_collectionDefaults = {
        {ZVP_NO_DEFAULT, ZVP_DEFAULT_AT(CollectionDefaults, m_collectionType)}, Coll::COLLECTION_USER};

    constexpr zvClassMember s_shapeMembers[] = {
        ZVP_MEMBER("userData", TYPE_ULONG, zvpShape, m_userData),
    };

    // Convex shapes.

    constexpr zvClassEnum::Item s_weldResultItems[] = {
        ZVP_ITEM(zvpConvexShape, WELD_RESULT_REJECT_CONTACT_POINT),
        ZVP_ITEM(zvpConvexShape, WELD_RESULT_ACCEPT_CONTACT_POINT_MODIFIED),
        ZVP_ITEM(zvpConvexShape, WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED),
    };
    constexpr zvClassEnum s_convexEnums[] = {{"WeldResult", ZVP_TABLE(s_weldResultItems), ZV_NULL, 0}};
    constexpr zvClassMember s_convexMembers[] = {
        ZVP_MEMBER("radius", TYPE_REAL, zvpConvexShape, m_radius),
    };

    typedef zvpConvexTransformShapeBase ConvexTransformBase;
    constexpr zvClassMember s_convexTransformBaseMembers[] = {
        ZVP_MEMBER_CLASS("childShape", zvpSingleShapeContainerClass, TYPE_STRUCT, TYPE_VOID, 0, ConvexTransformBase,
                         m_childShape),
        ZVP_MEMBER_F("childShapeSizeForSpu", TYPE_INT32, IGNORED, ConvexTransformBase, m_childShapeSizeForSpu),
    };

    constexpr zvClassMember s_triangleMembers[] = {
        ZVP_MEMBER("weldingInfo", TYPE_UINT16, zvpTriangleShape, m_weldingInfo),
        ZVP_MEMBER_ENUM("weldingType", s_weldingTypeEnum, TYPE_UINT8, zvpTriangleShape, m_weldingType),
        ZVP_MEMBER("isExtruded", TYPE_UINT8, zvpTriangleShape, m_isExtruded),
        ZVP_MEMBER("vertexA", TYPE_VECTOR4, zvpTriangleShape, m_vertexA),
        ZVP_MEMBER("vertexB", TYPE_VECTOR4, zvpTriangleShape, m_vertexB),
        ZVP_MEMBER("vertexC", TYPE_VECTOR4, zvpTriangleShape, m_vertexC),
        ZVP_MEMBER("extrusion", TYPE_VECTOR4, zvpTriangleShape, m_extrusion),
    };
    struct TriangleDefaults
    {
        zvInt32 m_entries[7];
        zvUint8 m_weldingType;
    };
    constexpr TriangleDefaults s_triangleDefaults = {{ZVP_ZERO_DEFAULT, ZVP_DEFAULT_AT(TriangleDefaults, m_weldingType),
                                                      ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,
                                                      ZVP_NO_DEFAULT},
                                                     zvpWeldingUtility::WELDING_TYPE_NONE};

    constexpr zvClassEnum::Item s_vertexIdItems[] = {
        ZVP_ITEM(zvpCylinderShape, VERTEX_ID_ENCODING_IS_BASE_A_SHIFT),
        ZVP_ITEM(zvpCylinderShape, VERTEX_ID_ENCODING_SIN_SIGN_SHIFT),
        ZVP_ITEM(zvpCylinderShape, VERTEX_ID_ENCODING_COS_SIGN_SHIFT),
        ZVP_ITEM(zvpCylinderShape, VERTEX_ID_ENCODING_IS_SIN_LESSER_SHIFT),
        ZVP_ITEM(zvpCylinderShape, VERTEX_ID_ENCODING_VALUE_MASK),
    };
    constexpr zvClassEnum s_cylinderEnums[] = {{"VertexIdEncoding", ZVP_TABLE(s_vertexIdItems), ZV_NULL, 0}};
    constexpr zvClassMember s_cylinderMembers[] = {
        ZVP_MEMBER("cylRadius", TYPE_REAL, zvpCylinderShape, m_cylRadius),
        ZVP_MEMBER("cylBaseRadiusFactorForHeightFieldCollisions", TYPE_REAL, zvpCylinderShape,
                   m_cylBaseRadiusFactorForHeightFieldCollisions),
        ZVP_MEMBER("vertexA", TYPE_VECTOR4, zvpCylinderShape, m_vertexA),
        ZVP_MEMBER("vertexB", TYPE_VECTOR4, zvpCylinderShape, m_vertexB),
        ZVP_MEMBER("perpendicular1", TYPE_VECTOR4, zvpCylinderShape, m_perpendicular1),
        ZVP_MEMBER("perpendicular2", TYPE_VECTOR4, zvpCylinderShape, m_perpendicular2),
    };
    struct CylinderDefaults
    {
        zvInt32 m_entries[6];
        zvReal m_baseRadiusFactor;
    };
    constexpr CylinderDefaults s_cylinderDefaults = {{ZVP_NO_DEFAULT,
                                                      ZVP_DEFAULT_AT(CylinderDefaults, m_baseRadiusFactor),
                                                      ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT},
                                                     0.8f};

    typedef zvpConvexVerticesShape ConvexVertices;
    constexpr zvClassMember s_convexVerticesMembers[] = {
        ZVP_MEMBER("aabbHalfExtents", TYPE_VECTOR4, ConvexVertices, m_aabbHalfExtents),
        ZVP_MEMBER("aabbCenter", TYPE_VECTOR4, ConvexVertices, m_aabbCenter),
        // A block of four transposed points is stored as three rows.
        ZVP_MEMBER_SUB("rotatedVertices", TYPE_ARRAY, TYPE_MATRIX3, 0, ConvexVertices, m_rotatedVertices),
        ZVP_MEMBER("numVertices", TYPE_INT32, ConvexVertices, m_numVertices),
        ZVP_MEMBER_F("useSpuBuffer", TYPE_BOOL, IGNORED, ConvexVertices, m_useSpuBuffer),
        ZVP_MEMBER_SUB("planeEquations", TYPE_ARRAY, TYPE_VECTOR4, 0, ConvexVertices, m_planeEquations),
        ZVP_MEMBER_CLASS("connectivity", zvpConvexVerticesConnectivityClass, TYPE_POINTER, TYPE_STRUCT, 0,
                         ConvexVertices, m_connectivity),
    };
    constexpr zvInt32 s_convexVerticesDefaults[] = {ZVP_NO_DEFAULT,   ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,
                                                    ZVP_ZERO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT};

    constexpr zvClassMember s_connectivityMembers[] = {
        ZVP_MEMBER_SUB("vertexIndices", TYPE_ARRAY, TYPE_UINT16, 0, zvpConvexVerticesConnectivity, m_vertexIndices),
        ZVP_MEMBER_SUB("numVerticesPerFace", TYPE_ARRAY, TYPE_UINT8, 0, zvpConvexVerticesConnectivity,
                       m_numVerticesPerFace),
    };

    constexpr zvClassMember s_convexTranslateMembers[] = {
        ZVP_MEMBER("translation", TYPE_VECTOR4, zvpConvexTranslateShape, m_translation),
    };
    constexpr zvClassMember s_convexTransformMembers[] = {
        ZVP_MEMBER("transform", TYPE_QSTRANSFORM, zvpConvexTransformShape, m_transform),
        ZVP_MEMBER("extraScale", TYPE_VECTOR4, zvpConvexTransformShape, m_extraScale),
    };

    typedef zvpConvexListShape ConvexList;
    constexpr zvClassMember s_convexListMembers[] = {
        ZVP_MEMBER("minDistanceToUseConvexHullForGetClosestPoints", TYPE_REAL, ConvexList,
                   m_minDistanceToUseConvexHullForGetClosestPoints),
        ZVP_MEMBER("aabbHalfExtents", TYPE_VECTOR4, ConvexList, m_aabbHalfExtents),
        ZVP_MEMBER("aabbCenter", TYPE_VECTOR4, ConvexList, m_aabbCenter),
        ZVP_MEMBER("useCachedAabb", TYPE_BOOL, ConvexList, m_useCachedAabb),
        ZVP_MEMBER_CLASS("childShapes", zvpConvexShapeClass, TYPE_ARRAY, TYPE_POINTER, 0, ConvexList, m_childShapes),
    };
    constexpr zvInt32 s_convexListDefaults[] = {ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_ZERO_DEFAULT,
                                                ZVP_NO_DEFAULT};

    constexpr zvClassEnum::Item s_rayHitItems[] = {
        ZVP_ITEM(zvpCapsuleShape, HIT_CAP0),
        ZVP_ITEM(zvpCapsuleShape, HIT_CAP1),
        ZVP_ITEM(zvpCapsuleShape, HIT_BODY),
    };
    constexpr zvClassEnum s_capsuleEnums[] = {{"RayHitType", ZVP_TABLE(s_rayHitItems), ZV_NULL, 0}};
    constexpr zvClassMember s_capsuleMembers[] = {
        ZVP_MEMBER("vertexA", TYPE_VECTOR4, zvpCapsuleShape, m_vertexA),
        ZVP_MEMBER("vertexB", TYPE_VECTOR4, zvpCapsuleShape, m_vertexB),
    };
    constexpr zvClassMember s_boxMembers[] = {
        ZVP_MEMBER("halfExtents", TYPE_VECTOR4, zvpBoxShape, m_halfExtents),
    };

    // Wrappers and other shapes.

    constexpr zvClassMember s_transformMembers[] = {
        ZVP_MEMBER_CLASS("childShape", zvpSingleShapeContainerClass, TYPE_STRUCT, TYPE_VOID, 0, zvpTransformShape,
                         m_childShape),
        ZVP_MEMBER_F("childShapeSize", TYPE_INT32, IGNORED, zvpTransformShape, m_childShapeSize),
        ZVP_MEMBER("rotation", TYPE_QUATERNION, zvpTransformShape, m_rotation),
        ZVP_MEMBER("transform", TYPE_TRANSFORM, zvpTransformShape, m_transform),
    };
    constexpr zvClassMember s_bvMembers[] = {
        ZVP_MEMBER_CLASS("boundingVolumeShape", zvpShapeClass, TYPE_POINTER, TYPE_STRUCT, 0, zvpBvShape,
                         m_boundingVolumeShape),
        ZVP_MEMBER_CLASS("childShape", zvpSingleShapeContainerClass, TYPE_STRUCT, TYPE_VOID, 0, zvpBvShape,
                         m_childShape),
    };
    constexpr zvClassMember s_multiSphereMembers[] = {
        ZVP_MEMBER("numSpheres", TYPE_INT32, zvpMultiSphereShape, m_numSpheres),
        ZVP_MEMBER_CARRAY("spheres", TYPE_VECTOR4, zvpMultiSphereShape::MAX_SPHERES, zvpMultiSphereShape, m_spheres),
    };
    constexpr zvClassMember s_rayMembers[] = {
        ZVP_MEMBER("start", TYPE_VECTOR4, zvpMultiRayShape::Ray, m_start),
        ZVP_MEMBER("end", TYPE_VECTOR4, zvpMultiRayShape::Ray, m_end),
    };
    constexpr zvClassMember s_multiRayMembers[] = {
        ZVP_MEMBER_CLASS("rays", zvpMultiRayShapeRayClass, TYPE_ARRAY, TYPE_STRUCT, 0, zvpMultiRayShape, m_rays),
        ZVP_MEMBER("rayPenetrationDistance", TYPE_REAL, zvpMultiRayShape, m_rayPenetrationDistance),
    };
    constexpr zvClassMember s_shapeInfoMembers[] = {
        ZVP_MEMBER_CLASS("shape", zvpShapeClass, TYPE_POINTER, TYPE_STRUCT, 0, zvpShapeInfo, m_shape),
        ZVP_MEMBER("isHierarchicalCompound", TYPE_BOOL, zvpShapeInfo, m_isHierarchicalCompound),
        ZVP_MEMBER("zvdShapesCollected", TYPE_BOOL, zvpShapeInfo, m_zvdShapesCollected),
        ZVP_MEMBER_SUB("childShapeNames", TYPE_ARRAY, TYPE_STRINGPTR, 0, zvpShapeInfo, m_childShapeNames),
        ZVP_MEMBER_SUB("childTransforms", TYPE_ARRAY, TYPE_TRANSFORM, 0, zvpShapeInfo, m_childTransforms),
        ZVP_MEMBER("transform", TYPE_TRANSFORM, zvpShapeInfo, m_transform),
    };

    // Bounding-volume trees and lists.

    constexpr zvClassEnum::Item s_bvTreeTypeItems[] = {
        ZVP_ITEM(zvpBvTreeShape, BVTREE_TAZU),
        ZVP_ITEM(zvpBvTreeShape, BVTREE_TRISAMPLED_HEIGHTFIELD),
        ZVP_ITEM(zvpBvTreeShape, BVTREE_STATIC_COMPOUND),
        ZVP_ITEM(zvpBvTreeShape, BVTREE_COMPRESSED_MESH),
        ZVP_ITEM(zvpBvTreeShape, BVTREE_USER),
        ZVP_ITEM(zvpBvTreeShape, BVTREE_MAX),
    };
    constexpr zvClassEnum s_bvTreeEnums[] = {{"BvTreeType", ZVP_TABLE(s_bvTreeTypeItems), ZV_NULL, 0}};
    constexpr zvClassMember s_bvTreeMembers[] = {
        ZVP_MEMBER_ENUM("bvTreeType", s_bvTreeEnums[0], TYPE_UINT8, zvpBvTreeShape, m_bvTreeType),
    };
    struct BvTreeDefaults
    {
        zvInt32 m_entries[1];
        zvUint8 m_bvTreeType;
    };
    constexpr BvTreeDefaults s_bvTreeDefaults = {{ZVP_DEFAULT_AT(BvTreeDefaults, m_bvTreeType)},
                                                 zvpBvTreeShape::BVTREE_USER};

    typedef zvTazuBvTreeShapeBase TazuBase;
    constexpr zvClassMember s_tazuBaseMembers[] = {
        ZVP_MEMBER_CLASS("code", zvpTazuCodeClass, TYPE_POINTER, TYPE_STRUCT, 0, TazuBase, m_code),
        ZVP_MEMBER_SUB("tazuData", TYPE_POINTER, TYPE_VOID, IGNORED, TazuBase, m_tazuData),
        ZVP_MEMBER_F("tazuDataSize", TYPE_UINT32, IGNORED, TazuBase, m_tazuDataSize),
        ZVP_MEMBER_F("codeInfoCopy", TYPE_VECTOR4, IGNORED, TazuBase, m_codeInfoCopy),
    };
    constexpr zvClassMember s_tazuMembers[] = {
        ZVP_MEMBER_CLASS("child", zvpSingleShapeContainerClass, TYPE_STRUCT, TYPE_VOID, 0, zvpTazuBvTreeShape, m_child),
        ZVP_MEMBER_F("childSize", TYPE_INT32, IGNORED, zvpTazuBvTreeShape, m_childSize),
    };
    typedef zvpRemoveTerminalsTazuModifier RemoveTerminals;
    constexpr zvClassMember s_removeTerminalsMembers[] = {
        ZVP_MEMBER_SUB("removeInfo", TYPE_ARRAY, TYPE_UINT32, 0, RemoveTerminals, m_removeInfo),
        ZVP_MEMBER_SUB("tempShapesToRemove", TYPE_POINTER, TYPE_VOID, IGNORED, RemoveTerminals, m_tempShapesToRemove),
    };

    typedef zvpListShape::ChildInfo ChildInfo;
    constexpr zvClassMember s_childInfoMembers[] = {
        ZVP_MEMBER_CLASS("shape", zvpShapeClass, TYPE_POINTER, TYPE_STRUCT, 0, ChildInfo, m_shape),
        ZVP_MEMBER("collisionFilterInfo", TYPE_UINT32, ChildInfo, m_collisionFilterInfo),
        ZVP_MEMBER("shapeInfo", TYPE_UINT16, ChildInfo, m_shapeInfo),
        ZVP_MEMBER_F("shapeSize", TYPE_INT16, IGNORED, ChildInfo, m_shapeSize),
        ZVP_MEMBER_F("numChildShapes", TYPE_INT32, IGNORED, ChildInfo, m_numChildShapes),
    };
    constexpr zvClassEnum::Item s_listFlagItems[] = {
        ZVP_ITEM(zvpListShape, ALL_FLAGS_CLEAR),
        ZVP_ITEM(zvpListShape, DISABLE_SPU_CACHE_FOR_LIST_CHILD_INFO),
    };
    constexpr zvClassEnum s_listEnums[] = {{"ListShapeFlags", ZVP_TABLE(s_listFlagItems), ZV_NULL, 0}};
    constexpr zvClassMember s_listMembers[] = {
        ZVP_MEMBER_CLASS("childInfo", zvpListShapeChildInfoClass, TYPE_ARRAY, TYPE_STRUCT, 0, zvpListShape,
                         m_childInfo),
        ZVP_MEMBER("flags", TYPE_UINT16, zvpListShape, m_flags),
        ZVP_MEMBER("numDisabledChildren", TYPE_UINT16, zvpListShape, m_numDisabledChildren),
        ZVP_MEMBER("aabbHalfExtents", TYPE_VECTOR4, zvpListShape, m_aabbHalfExtents),
        ZVP_MEMBER("aabbCenter", TYPE_VECTOR4, zvpListShape, m_aabbCenter),
        ZVP_MEMBER_CARRAY("enabledChildren", TYPE_UINT32, 8, zvpListShape, m_enabledChildren),
    };

    // Bodies and broadphase handles.

    typedef zvpCollidableBoundingVolumeData BoundingVolume;
    constexpr zvClassMember s_boundingVolumeMembers[] = {
        ZVP_MEMBER_CARRAY("min", TYPE_UINT32, 3, BoundingVolume, m_min),
        ZVP_MEMBER_CARRAY("expansionMin", TYPE_UINT8, 3, BoundingVolume, m_expansionMin),
        ZVP_MEMBER("expansionShift", TYPE_UINT8, BoundingVolume, m_expansionShift),
        ZVP_MEMBER_CARRAY("max", TYPE_UINT32, 3, BoundingVolume, m_max),
        ZVP_MEMBER_CARRAY("expansionMax", TYPE_UINT8, 3, BoundingVolume, m_expansionMax),
        // The child-box cache is rebuilt by the world.
        ZVP_MEMBER_F("numChildShapeAabbs", TYPE_UINT16, IGNORED, BoundingVolume, m_numChildShapeAabbs),
        ZVP_MEMBER_F("capacityChildShapeAabbs", TYPE_UINT16, IGNORED, BoundingVolume, m_capacityChildShapeAabbs),
        ZVP_MEMBER_CLASS("childShapeAabbs", zvAabbUint32Class, TYPE_POINTER, TYPE_STRUCT, IGNORED, BoundingVolume,
                         m_childShapeAabbs),
        ZVP_MEMBER_SUB("childShapeKeys", TYPE_POINTER, TYPE_UINT32, IGNORED, BoundingVolume, m_childShapeKeys),
    };

    constexpr zvClassEnum::Item s_forcePpuItems[] = {
        {1, "FORCE_PPU_USER_REQUEST"},
        {2, "FORCE_PPU_SHAPE_REQUEST"},
        {4, "FORCE_PPU_MODIFIER_REQUEST"},
        {8, "FORCE_PPU_SHAPE_UNCHECKED"},
    };
    constexpr zvClassEnum s_collidableEnums[] = {
        {"ForceCollideOntoPpuReasons", ZVP_TABLE(s_forcePpuItems), ZV_NULL, 0}};
    constexpr zvClassMember s_collidableMembers[] = {
        // The owner offset is set when the collidable joins its owner, never loaded.
        ZVP_MEMBER_F("ownerOffset", TYPE_INT8, IGNORED, zvpCollidable, m_ownerOffset),
        ZVP_MEMBER("forceCollideOntoPpu", TYPE_UINT8, zvpCollidable, m_forceCollideOntoPpu),
        ZVP_MEMBER("shapeSizeOnSpu", TYPE_UINT16, zvpCollidable, m_shapeSizeOnSpu),
        ZVP_MEMBER_CLASS("broadPhaseHandle", zvpTypedBroadPhaseHandleClass, TYPE_STRUCT, TYPE_VOID, 0, zvpCollidable,
                         m_broadPhaseHandle),
        ZVP_MEMBER_CLASS("boundingVolumeData", zvpCollidableBoundingVolumeDataClass, TYPE_STRUCT, TYPE_VOID, 0,
                         zvpCollidable, m_boundingVolumeData),
        ZVP_MEMBER("allowedPenetrationDepth", TYPE_REAL, zvpCollidable, m_allowedPenetrationDepth),
    };

    constexpr zvClassMember s_cdBodyMembers[] = {
        ZVP_MEMBER_CLASS("shape", zvpShapeClass, TYPE_POINTER, TYPE_STRUCT, 0, zvpCdBody, m_shape),
        ZVP_MEMBER("shapeKey", TYPE_UINT32, zvpCdBody, m_shapeKey),
        // Motion and parent are links of a live chain, rebuilt when the body is used.
        ZVP_MEMBER_SUB("motion", TYPE_POINTER, TYPE_VOID, IGNORED, zvpCdBody, m_motion),
        ZVP_MEMBER_CLASS("parent", zvpCdBodyClass, TYPE_POINTER, TYPE_STRUCT, IGNORED, zvpCdBody, m_parent),
    };

    constexpr zvClassMember s_broadPhaseHandleMembers[] = {
        ZVP_MEMBER("id", TYPE_UINT32, zvpBroadPhaseHandle, m_id),
    };
    typedef zvpTypedBroadPhaseHandle TypedHandle;
    constexpr zvClassMember s_typedHandleMembers[] = {
        ZVP_MEMBER("type", TYPE_INT8, TypedHandle, m_type),
        ZVP_MEMBER_F("ownerOffset", TYPE_INT8, IGNORED, TypedHandle, m_ownerOffset),
        ZVP_MEMBER("objectQualityType", TYPE_INT8, TypedHandle, m_objectQualityType),
        ZVP_MEMBER("collisionFilterInfo", TYPE_UINT32, TypedHandle, m_collisionFilterInfo),
    };
#undef ZVP_ITEM
} // namespace

// Interfaces are roots of their own: one table pointer each. Classes that add
// an interface to a shape or referenced-object chain count it themselves.
ZVP_CLASS_RECORD(zvpHeightFieldShape, &zvpShapeClass, zvpHeightFieldShape, 0, ZVP_NO_TABLE, ZVP_NO_TABLE, ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpShapeContainer, ZV_NULL, zvpShapeContainer, 1, ZVP_NO_TABLE, ZVP_NO_TABLE, ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpSingleShapeContainer, &zvpShapeContainerClass, zvpSingleShapeContainer, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_singleShapeContainerMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpShapeCollection, &zvpShapeClass, zvpShapeCollection, 1, ZVP_TABLE(s_collectionEnums),
                 ZVP_TABLE(s_collectionMembers), &s_collectionDefaults, 0);
ZVP_CLASS_RECORD(zvpRayShapeCollectionFilter, ZV_NULL, zvpRayShapeCollectionFilter, 1, ZVP_NO_TABLE, ZVP_NO_TABLE,
                 ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpPhantomCallbackShape, &zvpShapeClass, zvpPhantomCallbackShape, 0, ZVP_NO_TABLE, ZVP_NO_TABLE,
                 ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpConvexShape, &zvpSphereRepShapeClass, zvpConvexShape, 0, ZVP_TABLE(s_convexEnums),
                 ZVP_TABLE(s_convexMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpConvexTransformShapeBase, &zvpConvexShapeClass, zvpConvexTransformShapeBase, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_convexTransformBaseMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpCollidableCollidableFilter, ZV_NULL, zvpCollidableCollidableFilter, 1, ZVP_NO_TABLE, ZVP_NO_TABLE,
                 ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpBvTreeShape, &zvpShapeClass, zvpBvTreeShape, 0, ZVP_TABLE(s_bvTreeEnums),
                 ZVP_TABLE(s_bvTreeMembers), &s_bvTreeDefaults, 1);
ZVP_CLASS_RECORD(zvTazuBvTreeShapeBase, &zvpBvTreeShapeClass, zvTazuBvTreeShapeBase, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_tazuBaseMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpTazuBvTreeShape, &zvTazuBvTreeShapeBaseClass, zvpTazuBvTreeShape, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_tazuMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpTypedBroadPhaseHandle, &zvpBroadPhaseHandleClass, zvpTypedBroadPhaseHandle, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_typedHandleMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpMultiRayShapeRay, ZV_NULL, zvpMultiRayShape::Ray, 0, ZVP_NO_TABLE, ZVP_TABLE(s_rayMembers), ZV_NULL,
                 0);
ZVP_CLASS_RECORD(zvpMultiRayShape, &zvpShapeClass, zvpMultiRayShape, 0, ZVP_NO_TABLE, ZVP_TABLE(s_multiRayMembers),
                 ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpListShapeChildInfo, ZV_NULL, zvpListShape::ChildInfo, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_childInfoMembers), ZV_NULL, 1);
ZVP_CLASS_RECORD(zvpListShape, &zvpShapeCollectionClass, zvpListShape, 0, ZVP_TABLE(s_listEnums),
                 ZVP_TABLE(s_listMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpCollidableBoundingVolumeData, ZV_NULL, zvpCollidableBoundingVolumeData, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_boundingVolumeMembers), ZV_NULL, 1);
ZVP_CLASS_RECORD(zvpCollidable, &zvpCdBodyClass, zvpCollidable, 0, ZVP_TABLE(s_collidableEnums),
                 ZVP_TABLE(s_collidableMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpCdBody, ZV_NULL, zvpCdBody, 0, ZVP_NO_TABLE, ZVP_TABLE(s_cdBodyMembers), ZV_NULL, 1);
ZVP_CLASS_RECORD(zvpBroadPhaseHandle, ZV_NULL, zvpBroadPhaseHandle, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_broadPhaseHandleMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpTriangleShape, &zvpConvexShapeClass, zvpTriangleShape, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_triangleMembers), &s_triangleDefaults, 0);
ZVP_CLASS_RECORD(zvpTransformShape, &zvpShapeClass, zvpTransformShape, 0, ZVP_NO_TABLE, ZVP_TABLE(s_transformMembers),
                 ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpSphereShape, &zvpConvexShapeClass, zvpSphereShape, 0, ZVP_NO_TABLE, ZVP_NO_TABLE, ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpSphereRepShape, &zvpShapeClass, zvpSphereRepShape, 0, ZVP_NO_TABLE, ZVP_NO_TABLE, ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpShapeInfo, &zvReferencedObjectClass, zvpShapeInfo, 0, ZVP_NO_TABLE, ZVP_TABLE(s_shapeInfoMembers),
                 ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpShapeBase, &zvcdShapeClass, zvpShapeBase, 0, ZVP_NO_TABLE, ZVP_NO_TABLE, ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpShape, &zvpShapeBaseClass, zvpShape, 0, ZVP_NO_TABLE, ZVP_TABLE(s_shapeMembers), ZV_NULL, 1);
ZVP_CLASS_RECORD(zvpRemoveTerminalsTazuModifier, &zvReferencedObjectClass, zvpRemoveTerminalsTazuModifier, 1,
                 ZVP_NO_TABLE, ZVP_TABLE(s_removeTerminalsMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpMultiSphereShape, &zvpSphereRepShapeClass, zvpMultiSphereShape, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_multiSphereMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpCylinderShape, &zvpConvexShapeClass, zvpCylinderShape, 0, ZVP_TABLE(s_cylinderEnums),
                 ZVP_TABLE(s_cylinderMembers), &s_cylinderDefaults, 0);
ZVP_CLASS_RECORD(zvpConvexVerticesShape, &zvpConvexShapeClass, zvpConvexVerticesShape, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_convexVerticesMembers), s_convexVerticesDefaults, 6);
ZVP_CLASS_RECORD(zvpConvexVerticesConnectivity, &zvReferencedObjectClass, zvpConvexVerticesConnectivity, 0,
                 ZVP_NO_TABLE, ZVP_TABLE(s_connectivityMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpConvexTranslateShape, &zvpConvexTransformShapeBaseClass, zvpConvexTranslateShape, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_convexTranslateMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpConvexTransformShape, &zvpConvexTransformShapeBaseClass, zvpConvexTransformShape, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_convexTransformMembers), ZV_NULL, 2);
ZVP_CLASS_RECORD(zvpConvexListShape, &zvpConvexShapeClass, zvpConvexListShape, 1, ZVP_NO_TABLE,
                 ZVP_TABLE(s_convexListMembers), s_convexListDefaults, 0);
ZVP_CLASS_RECORD(zvpCapsuleShape, &zvpConvexShapeClass, zvpCapsuleShape, 0, ZVP_TABLE(s_capsuleEnums),
                 ZVP_TABLE(s_capsuleMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpBvShape, &zvpShapeClass, zvpBvShape, 0, ZVP_NO_TABLE, ZVP_TABLE(s_bvMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpBoxShape, &zvpConvexShapeClass, zvpBoxShape, 0, ZVP_NO_TABLE, ZVP_TABLE(s_boxMembers), ZV_NULL, 0);
