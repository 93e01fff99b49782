// Records of the shape roots, containers, convex and wrapper shapes, trees,
// lists, collidables and broadphase handles.

#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideClassRecords.h>

#include <Geometry/Internal/Types/zvcdShapeReflection.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>

#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nTrack.h>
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
    // Marks a row whose member exists in the object but is neither saved nor loaded. The flag is
    // the last argument of ZV_MEMBER, after the class and the enum, so rows without those pass
    // ZV_NULL twice to reach it.
    constexpr int IGNORED = M::SERIALIZE_IGNORED;
    // Bound by position to the first enum of the welding utility. If that array is reordered, the
    // triangle's m_weldingType row silently refers to a different enum.
    constexpr const zvClassEnum& s_weldingTypeEnum = zvpWeldingUtilityEnums[0];

    // Shape roots and containers.

    constexpr zvClassMember s_singleShapeContainerMembers[] = {
        ZV_MEMBER(zvpSingleShapeContainer, m_childShape, POINTER, STRUCT, &zvpShapeClass),
    };

    typedef zvpShapeCollection Coll;
    // The items name the class's own enumerators, so a removed one stops the build, but a newly
    // added one stays unknown to reflection until it gets a row here.
    constexpr zvClassEnum::Item s_collectionTypeItems[] = {
        ZV_ENUM_ITEM(Coll, COLLECTION_LIST),
        ZV_ENUM_ITEM(Coll, COLLECTION_EXTENDED_MESH),
        ZV_ENUM_ITEM(Coll, COLLECTION_TRISAMPLED_HEIGHTFIELD),
        ZV_ENUM_ITEM(Coll, COLLECTION_USER),
        ZV_ENUM_ITEM(Coll, COLLECTION_SIMPLE_MESH),
        ZV_ENUM_ITEM(Coll, COLLECTION_MESH_SHAPE),
        ZV_ENUM_ITEM(Coll, COLLECTION_COMPRESSED_MESH),
        ZV_ENUM_ITEM(Coll, COLLECTION_MAX),
    };
    // The m_collectionType row below points at element 0, so a further enum has to go after this
    // one.
    constexpr zvClassEnum s_collectionEnums[] = {
        ZV_ENUM("CollectionType", s_collectionTypeItems),
    };
    // ENUM with UINT8 means an enum held in one byte. If the member's width changes, this row and
    // the zvUint8 cast in the defaults must change with it. Children are not described here;
    // zvpListShape adds its own rows for them.
    constexpr zvClassMember s_collectionMembers[] = {
        ZV_MEMBER(Coll, m_disableWelding, BOOL, VOID),
        ZV_MEMBER(Coll, m_collectionType, ENUM, UINT8, ZV_NULL, &(s_collectionEnums[0])),
    };
    // New collections are user collections.
    constexpr auto s_collectionDefaults = zvReflect::defaults(
        s_collectionMembers, ZV_DEFAULT_VALUE(Coll, m_collectionType, zvUint8(Coll::COLLECTION_USER)));

    // Stated once for all shapes and reached through the parent records. A box, for example, gets
    // m_userData from here, m_radius from zvpConvexShape and only m_halfExtents from its own
    // table.
    constexpr zvClassMember s_shapeMembers[] = {
        ZV_MEMBER(zvpShape, m_userData, ULONG, VOID),
    };

    // Convex shapes.

    constexpr zvClassEnum::Item s_weldResultItems[] = {
        ZV_ENUM_ITEM(zvpConvexShape, WELD_RESULT_REJECT_CONTACT_POINT),
        ZV_ENUM_ITEM(zvpConvexShape, WELD_RESULT_ACCEPT_CONTACT_POINT_MODIFIED),
        ZV_ENUM_ITEM(zvpConvexShape, WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED),
    };
    // No row refers to this enum. It hangs on the class record alone, so that its names can be
    // found through the class.
    constexpr zvClassEnum s_convexEnums[] = {ZV_ENUM("WeldResult", s_weldResultItems)};
    // Spheres, capsules and boxes have no radius row of their own; this is the one that is saved
    // for them.
    constexpr zvClassMember s_convexMembers[] = {
        ZV_MEMBER(zvpConvexShape, m_radius, REAL, VOID),
    };

    typedef zvpConvexTransformShapeBase ConvexTransformBase;
    // STRUCT means the container lies inside the shape, and the container in turn holds the
    // pointer to the child. It also has a table pointer, so a POINTER row here would describe the
    // wrong layout.
    constexpr zvClassMember s_convexTransformBaseMembers[] = {
        ZV_MEMBER(ConvexTransformBase, m_childShape, STRUCT, VOID, &zvpSingleShapeContainerClass),
        ZV_MEMBER(ConvexTransformBase, m_childShapeSizeForSpu, INT32, VOID, ZV_NULL, ZV_NULL, IGNORED),
    };

    // The welding type uses the enum of the welding utility, not one of the triangle's own, which
    // is why the triangle's record passes no enum array.
    constexpr zvClassMember s_triangleMembers[] = {
        ZV_MEMBER(zvpTriangleShape, m_weldingInfo, UINT16, VOID),
        ZV_MEMBER(zvpTriangleShape, m_weldingType, ENUM, UINT8, ZV_NULL, &(s_weldingTypeEnum)),
        ZV_MEMBER(zvpTriangleShape, m_isExtruded, UINT8, VOID),
        ZV_MEMBER(zvpTriangleShape, m_vertexA, VECTOR4, VOID),
        ZV_MEMBER(zvpTriangleShape, m_vertexB, VECTOR4, VOID),
        ZV_MEMBER(zvpTriangleShape, m_vertexC, VECTOR4, VOID),
        ZV_MEMBER(zvpTriangleShape, m_extrusion, VECTOR4, VOID),
    };
    // Defaults are tied to the rows of the table given first, which must be the same table the
    // class record uses. Only two of the seven rows have one: no welding info and
    // WELDING_TYPE_NONE. The vertices, the extrusion and m_isExtruded have no default here.
    constexpr auto s_triangleDefaults =
        zvReflect::defaults(s_triangleMembers, ZV_DEFAULT_ZERO(zvpTriangleShape, m_weldingInfo),
                            ZV_DEFAULT_VALUE(zvpTriangleShape, m_weldingType,
                                             zvUint8(zvpWeldingUtility::WELDING_TYPE_NONE)));

    constexpr zvClassEnum::Item s_vertexIdItems[] = {
        ZV_ENUM_ITEM(zvpCylinderShape, VERTEX_ID_ENCODING_IS_BASE_A_SHIFT),
        ZV_ENUM_ITEM(zvpCylinderShape, VERTEX_ID_ENCODING_SIN_SIGN_SHIFT),
        ZV_ENUM_ITEM(zvpCylinderShape, VERTEX_ID_ENCODING_COS_SIGN_SHIFT),
        ZV_ENUM_ITEM(zvpCylinderShape, VERTEX_ID_ENCODING_IS_SIN_LESSER_SHIFT),
        ZV_ENUM_ITEM(zvpCylinderShape, VERTEX_ID_ENCODING_VALUE_MASK),
    };
    // Attached to the record only; none of the cylinder rows is typed with it.
    constexpr zvClassEnum s_cylinderEnums[] = {ZV_ENUM("VertexIdEncoding", s_vertexIdItems)};
    constexpr zvClassMember s_cylinderMembers[] = {
        ZV_MEMBER(zvpCylinderShape, m_cylRadius, REAL, VOID),
        ZV_MEMBER(zvpCylinderShape, m_cylBaseRadiusFactorForHeightFieldCollisions, REAL, VOID),
        ZV_MEMBER(zvpCylinderShape, m_vertexA, VECTOR4, VOID),
        ZV_MEMBER(zvpCylinderShape, m_vertexB, VECTOR4, VOID),
        ZV_MEMBER(zvpCylinderShape, m_perpendicular1, VECTOR4, VOID),
        ZV_MEMBER(zvpCylinderShape, m_perpendicular2, VECTOR4, VOID),
    };
    // Only the height-field factor has a default, 0.8. Nothing here supplies a radius, the two
    // vertices or the perpendiculars, so those have to come from the loaded data or from the class
    // itself.
    constexpr auto s_cylinderDefaults = zvReflect::defaults(
        s_cylinderMembers, ZV_DEFAULT_VALUE(zvpCylinderShape, m_cylBaseRadiusFactorForHeightFieldCollisions, 0.8f));

    typedef zvpConvexVerticesShape ConvexVertices;
    // The vertex array counts blocks, not points, so m_numVertices has to be stored as well. Ten
    // points take three blocks with room for twelve, and only the count of 10 tells that the last
    // two places are filler. The connectivity is a separate object with its own record, reached by
    // pointer.
    constexpr zvClassMember s_convexVerticesMembers[] = {
        ZV_MEMBER(ConvexVertices, m_aabbHalfExtents, VECTOR4, VOID),
        ZV_MEMBER(ConvexVertices, m_aabbCenter, VECTOR4, VOID),
        // A block of four transposed points is stored as three rows.
        ZV_MEMBER(ConvexVertices, m_rotatedVertices, ARRAY, MATRIX3),
        ZV_MEMBER(ConvexVertices, m_numVertices, INT32, VOID),
        ZV_MEMBER(ConvexVertices, m_useSpuBuffer, BOOL, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(ConvexVertices, m_planeEquations, ARRAY, VECTOR4),
        ZV_MEMBER(ConvexVertices, m_connectivity, POINTER, STRUCT, &zvpConvexVerticesConnectivityClass),
    };
    // The m_useSpuBuffer row is ignored by loading, so a file cannot supply its value; this zero
    // is the one the tables give it.
    constexpr auto s_convexVerticesDefaults =
        zvReflect::defaults(s_convexVerticesMembers, ZV_DEFAULT_ZERO(ConvexVertices, m_useSpuBuffer));

    // The element types set the limits: an entry of the first array is at most 65535, and an entry
    // of the second at most 255.
    constexpr zvClassMember s_connectivityMembers[] = {
        ZV_MEMBER(zvpConvexVerticesConnectivity, m_vertexIndices, ARRAY, UINT16),
        ZV_MEMBER(zvpConvexVerticesConnectivity, m_numVerticesPerFace, ARRAY, UINT8),
    };

    // This table and the next hold only what each class adds. The child shape of both comes from
    // zvpConvexTransformShapeBase, their common parent.
    constexpr zvClassMember s_convexTranslateMembers[] = {
        ZV_MEMBER(zvpConvexTranslateShape, m_translation, VECTOR4, VOID),
    };
    constexpr zvClassMember s_convexTransformMembers[] = {
        ZV_MEMBER(zvpConvexTransformShape, m_transform, QSTRANSFORM, VOID),
        ZV_MEMBER(zvpConvexTransformShape, m_extraScale, VECTOR4, VOID),
    };

    typedef zvpConvexListShape ConvexList;
    // The children are an array of pointers, and the class argument describes what they point to:
    // convex shapes, not any zvpShape. The cached box is saved together with the flag that goes
    // with it.
    constexpr zvClassMember s_convexListMembers[] = {
        ZV_MEMBER(ConvexList, m_minDistanceToUseConvexHullForGetClosestPoints, REAL, VOID),
        ZV_MEMBER(ConvexList, m_aabbHalfExtents, VECTOR4, VOID),
        ZV_MEMBER(ConvexList, m_aabbCenter, VECTOR4, VOID),
        ZV_MEMBER(ConvexList, m_useCachedAabb, BOOL, VOID),
        ZV_MEMBER(ConvexList, m_childShapes, ARRAY, POINTER, &zvpConvexShapeClass),
    };
    // Starts out false. Unlike m_useSpuBuffer of the convex vertices shape, this row is not
    // ignored, so a file can carry true.
    constexpr auto s_convexListDefaults =
        zvReflect::defaults(s_convexListMembers, ZV_DEFAULT_ZERO(ConvexList, m_useCachedAabb));

    constexpr zvClassEnum::Item s_rayHitItems[] = {
        ZV_ENUM_ITEM(zvpCapsuleShape, HIT_CAP0),
        ZV_ENUM_ITEM(zvpCapsuleShape, HIT_CAP1),
        ZV_ENUM_ITEM(zvpCapsuleShape, HIT_BODY),
    };
    // Not used by either capsule row, only listed on the capsule's record.
    constexpr zvClassEnum s_capsuleEnums[] = {ZV_ENUM("RayHitType", s_rayHitItems)};
    // Two end points are all the capsule adds; its thickness is the inherited m_radius.
    constexpr zvClassMember s_capsuleMembers[] = {
        ZV_MEMBER(zvpCapsuleShape, m_vertexA, VECTOR4, VOID),
        ZV_MEMBER(zvpCapsuleShape, m_vertexB, VECTOR4, VOID),
    };
    // Half sizes, so a box of 2 by 4 by 6 is stored as 1, 2, 3.
    constexpr zvClassMember s_boxMembers[] = {
        ZV_MEMBER(zvpBoxShape, m_halfExtents, VECTOR4, VOID),
    };

    // Wrappers and other shapes.

    constexpr zvClassMember s_transformMembers[] = {
        ZV_MEMBER(zvpTransformShape, m_childShape, STRUCT, VOID, &zvpSingleShapeContainerClass),
        ZV_MEMBER(zvpTransformShape, m_childShapeSize, INT32, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(zvpTransformShape, m_rotation, QUATERNION, VOID),
        ZV_MEMBER(zvpTransformShape, m_transform, TRANSFORM, VOID),
    };
    // The two shapes are linked in different ways: the bounding volume by a plain pointer, the
    // child through an embedded container. The rows must follow the class in this and cannot be
    // made alike.
    constexpr zvClassMember s_bvMembers[] = {
        ZV_MEMBER(zvpBvShape, m_boundingVolumeShape, POINTER, STRUCT, &zvpShapeClass),
        ZV_MEMBER(zvpBvShape, m_childShape, STRUCT, VOID, &zvpSingleShapeContainerClass),
    };
    // The row is not an ARRAY, so the sphere vectors lie inside the object and bring no size of
    // their own. The count therefore needs its own row.
    constexpr zvClassMember s_multiSphereMembers[] = {
        ZV_MEMBER(zvpMultiSphereShape, m_numSpheres, INT32, VOID),
        ZV_MEMBER(zvpMultiSphereShape, m_spheres, VECTOR4, VOID),
    };
    constexpr zvClassMember s_rayMembers[] = {
        ZV_MEMBER(zvpMultiRayShape::Ray, m_start, VECTOR4, VOID),
        ZV_MEMBER(zvpMultiRayShape::Ray, m_end, VECTOR4, VOID),
    };
    // The elements are Ray structures held by value, described by a record that is defined further
    // down. That order is fine because only the record's address is needed here.
    constexpr zvClassMember s_multiRayMembers[] = {
        ZV_MEMBER(zvpMultiRayShape, m_rays, ARRAY, STRUCT, &zvpMultiRayShapeRayClass),
        ZV_MEMBER(zvpMultiRayShape, m_rayPenetrationDistance, REAL, VOID),
    };
    // Names and transforms of the children are two independent arrays. Nothing in the rows ties
    // their lengths together, so code that fills one has to keep the other in step.
    constexpr zvClassMember s_shapeInfoMembers[] = {
        ZV_MEMBER(zvpShapeInfo, m_shape, POINTER, STRUCT, &zvpShapeClass),
        ZV_MEMBER(zvpShapeInfo, m_isHierarchicalCompound, BOOL, VOID),
        ZV_MEMBER(zvpShapeInfo, m_zvdShapesCollected, BOOL, VOID),
        ZV_MEMBER(zvpShapeInfo, m_childShapeNames, ARRAY, STRINGPTR),
        ZV_MEMBER(zvpShapeInfo, m_childTransforms, ARRAY, TRANSFORM),
        ZV_MEMBER(zvpShapeInfo, m_transform, TRANSFORM, VOID),
    };

    // Bounding-volume trees and lists.

    constexpr zvClassEnum::Item s_bvTreeTypeItems[] = {
        ZV_ENUM_ITEM(zvpBvTreeShape, BVTREE_TAZU),
        ZV_ENUM_ITEM(zvpBvTreeShape, BVTREE_TRISAMPLED_HEIGHTFIELD),
        ZV_ENUM_ITEM(zvpBvTreeShape, BVTREE_STATIC_COMPOUND),
        ZV_ENUM_ITEM(zvpBvTreeShape, BVTREE_COMPRESSED_MESH),
        ZV_ENUM_ITEM(zvpBvTreeShape, BVTREE_USER),
        ZV_ENUM_ITEM(zvpBvTreeShape, BVTREE_MAX),
    };
    // Element 0 is what the m_bvTreeType row below points at, so keep this enum first.
    constexpr zvClassEnum s_bvTreeEnums[] = {ZV_ENUM("BvTreeType", s_bvTreeTypeItems)};
    constexpr zvClassMember s_bvTreeMembers[] = {
        ZV_MEMBER(zvpBvTreeShape, m_bvTreeType, ENUM, UINT8, ZV_NULL, &(s_bvTreeEnums[0])),
    };
    // A tree that does not set its type counts as BVTREE_USER, cast to a byte to match the UINT8
    // storage of the row.
    constexpr auto s_bvTreeDefaults = zvReflect::defaults(
        s_bvTreeMembers, ZV_DEFAULT_VALUE(zvpBvTreeShape, m_bvTreeType, zvUint8(zvpBvTreeShape::BVTREE_USER)));

    typedef zvTazuBvTreeShapeBase TazuBase;
    // Only m_code is saved. The data pointer, its size and the info vector are ignored, so after
    // loading they hold nothing from the file and have to be set by code before use.
    constexpr zvClassMember s_tazuBaseMembers[] = {
        ZV_MEMBER(TazuBase, m_code, POINTER, STRUCT, &zvpTazuCodeClass),
        ZV_MEMBER(TazuBase, m_tazuData, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(TazuBase, m_tazuDataSize, UINT32, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(TazuBase, m_codeInfoCopy, VECTOR4, VOID, ZV_NULL, ZV_NULL, IGNORED),
    };
    // The child is saved through its container, but its size is not, so the size cannot be relied
    // on to come from a file.
    constexpr zvClassMember s_tazuMembers[] = {
        ZV_MEMBER(zvpTazuBvTreeShape, m_child, STRUCT, VOID, &zvpSingleShapeContainerClass),
        ZV_MEMBER(zvpTazuBvTreeShape, m_childSize, INT32, VOID, ZV_NULL, ZV_NULL, IGNORED),
    };
    typedef zvpRemoveTerminalsTazuModifier RemoveTerminals;
    // The removal list is saved. The second member is an untyped pointer for temporary use; its
    // target has no class here, so it could not be saved as an object anyway.
    constexpr zvClassMember s_removeTerminalsMembers[] = {
        ZV_MEMBER(RemoveTerminals, m_removeInfo, ARRAY, UINT32),
        ZV_MEMBER(RemoveTerminals, m_tempShapesToRemove, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
    };

    typedef zvpListShape::ChildInfo ChildInfo;
    // One element of the list's child array. The shape pointer, filter info and shape info are
    // saved; the size and child count are ignored but keep their rows, because they take up room
    // in each element.
    constexpr zvClassMember s_childInfoMembers[] = {
        ZV_MEMBER(ChildInfo, m_shape, POINTER, STRUCT, &zvpShapeClass),
        ZV_MEMBER(ChildInfo, m_collisionFilterInfo, UINT32, VOID),
        ZV_MEMBER(ChildInfo, m_shapeInfo, UINT16, VOID),
        ZV_MEMBER(ChildInfo, m_shapeSize, INT16, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(ChildInfo, m_numChildShapes, INT32, VOID, ZV_NULL, ZV_NULL, IGNORED),
    };
    constexpr zvClassEnum::Item s_listFlagItems[] = {
        ZV_ENUM_ITEM(zvpListShape, ALL_FLAGS_CLEAR),
        ZV_ENUM_ITEM(zvpListShape, DISABLE_SPU_CACHE_FOR_LIST_CHILD_INFO),
    };
    // The m_flags row is a plain UINT16 without a link to this enum, so the flag names are found
    // only through the record of the list.
    constexpr zvClassEnum s_listEnums[] = {ZV_ENUM("ListShapeFlags", s_listFlagItems)};
    // Both m_disableWelding and m_collectionType are saved for a list too, through the
    // zvpShapeCollection parent. The box, the count of disabled children and the enabled bits are
    // stored as they are, not worked out from m_childInfo by these tables, so whoever edits the
    // data must keep them consistent.
    constexpr zvClassMember s_listMembers[] = {
        ZV_MEMBER(zvpListShape, m_childInfo, ARRAY, STRUCT, &zvpListShapeChildInfoClass),
        ZV_MEMBER(zvpListShape, m_flags, UINT16, VOID),
        ZV_MEMBER(zvpListShape, m_numDisabledChildren, UINT16, VOID),
        ZV_MEMBER(zvpListShape, m_aabbHalfExtents, VECTOR4, VOID),
        ZV_MEMBER(zvpListShape, m_aabbCenter, VECTOR4, VOID),
        ZV_MEMBER(zvpListShape, m_enabledChildren, UINT32, VOID),
    };

    // Bodies and broadphase handles.

    typedef zvpCollidableBoundingVolumeData BoundingVolume;
    // The box limits are integers, like those of zvAabbUint32. The four cache rows must stay
    // ignored as a group: if a count of 12 were loaded while the pointers were not, the object
    // would claim twelve child boxes that it does not have.
    constexpr zvClassMember s_boundingVolumeMembers[] = {
        ZV_MEMBER(BoundingVolume, m_min, UINT32, VOID),
        ZV_MEMBER(BoundingVolume, m_expansionMin, UINT8, VOID),
        ZV_MEMBER(BoundingVolume, m_expansionShift, UINT8, VOID),
        ZV_MEMBER(BoundingVolume, m_max, UINT32, VOID),
        ZV_MEMBER(BoundingVolume, m_expansionMax, UINT8, VOID),
        // The child-box cache is rebuilt by the world.
        ZV_MEMBER(BoundingVolume, m_numChildShapeAabbs, UINT16, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(BoundingVolume, m_capacityChildShapeAabbs, UINT16, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(BoundingVolume, m_childShapeAabbs, POINTER, STRUCT, &zvAabbUint32Class, ZV_NULL, IGNORED),
        ZV_MEMBER(BoundingVolume, m_childShapeKeys, POINTER, UINT32, ZV_NULL, ZV_NULL, IGNORED),
    };

    // The values are written out by hand, so they must be kept equal to the ones the class uses.
    // Each is a separate bit and they can be added up: 5 is a user request plus a modifier
    // request, and all four make 15, which still fits the UINT8 member.
    constexpr zvClassEnum::Item s_forcePpuItems[] = {
        {1, "FORCE_PPU_USER_REQUEST"},
        {2, "FORCE_PPU_SHAPE_REQUEST"},
        {4, "FORCE_PPU_MODIFIER_REQUEST"},
        {8, "FORCE_PPU_SHAPE_UNCHECKED"},
    };
    // The m_forceCollideOntoPpu row is not typed with this enum, since a sum such as 5 matches
    // none of its items.
    constexpr zvClassEnum s_collidableEnums[] = {ZV_ENUM("ForceCollideOntoPpuReasons", s_forcePpuItems)};
    // The shape and its key are not listed, because they come from the zvpCdBody parent. The
    // handle and the bounding volume are embedded by value and bring their own ignored rows with
    // them.
    constexpr zvClassMember s_collidableMembers[] = {
        // The owner offset is set when the collidable joins its owner, never loaded.
        ZV_MEMBER(zvpCollidable, m_ownerOffset, INT8, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(zvpCollidable, m_forceCollideOntoPpu, UINT8, VOID),
        ZV_MEMBER(zvpCollidable, m_shapeSizeOnSpu, UINT16, VOID),
        ZV_MEMBER(zvpCollidable, m_broadPhaseHandle, STRUCT, VOID, &zvpTypedBroadPhaseHandleClass),
        ZV_MEMBER(zvpCollidable, m_boundingVolumeData, STRUCT, VOID, &zvpCollidableBoundingVolumeDataClass),
        ZV_MEMBER(zvpCollidable, m_allowedPenetrationDepth, REAL, VOID),
    };

    // The parent row points at the record of this very class. A record may refer to itself in this
    // way because the table takes only its address.
    constexpr zvClassMember s_cdBodyMembers[] = {
        ZV_MEMBER(zvpCdBody, m_shape, POINTER, STRUCT, &zvpShapeClass),
        ZV_MEMBER(zvpCdBody, m_shapeKey, UINT32, VOID),
        // Motion and parent are links of a live chain, rebuilt when the body is used.
        ZV_MEMBER(zvpCdBody, m_motion, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(zvpCdBody, m_parent, POINTER, STRUCT, &zvpCdBodyClass, ZV_NULL, IGNORED),
    };

    // The plain handle is just the id. The typed handle below inherits it and adds the type,
    // quality and filter info.
    constexpr zvClassMember s_broadPhaseHandleMembers[] = {
        ZV_MEMBER(zvpBroadPhaseHandle, m_id, UINT32, VOID),
    };
    // A sector is copied as raw bytes: its pad words are rows of their own.
    constexpr zvClassMember s_sectorMembers[] = {
        ZV_MEMBER(zvpAgent1nSector, m_bytesAllocated, UINT32, VOID),
        zvReflect::memberAt("pad0", 4, zvClassMember::TYPE_UINT32, zvClassMember::TYPE_VOID, 0),
        zvReflect::memberAt("pad1", 8, zvClassMember::TYPE_UINT32, zvClassMember::TYPE_VOID, 0),
        zvReflect::memberAt("pad2", 12, zvClassMember::TYPE_UINT32, zvClassMember::TYPE_VOID, 0),
        ZV_MEMBER(zvpAgent1nSector, m_data, UINT8, VOID),
    };
    typedef zvpTypedBroadPhaseHandle TypedHandle;
    // The owner offset is left out of files here for the same reason as in the collidable. It is a
    // signed byte, so it can only span -128 to 127 bytes.
    constexpr zvClassMember s_typedHandleMembers[] = {
        ZV_MEMBER(TypedHandle, m_type, INT8, VOID),
        ZV_MEMBER(TypedHandle, m_ownerOffset, INT8, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(TypedHandle, m_objectQualityType, INT8, VOID),
        ZV_MEMBER(TypedHandle, m_collisionFilterInfo, UINT32, VOID),
    };
} // namespace

// Interfaces are roots of their own: one table pointer each. Classes that add
// an interface to a shape or referenced-object chain count it themselves.
ZV_CONST_CLASS_RECORD(zvpHeightFieldShape, zvpHeightFieldShape, &zvpShapeClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
// This longer form spells out the record's variable and its name and ends with two more arguments,
// the first being the interface count. It is 1 here for the interface's own table pointer.
ZV_CONST_CLASS_RECORD_WITH(zvpShapeContainerClass, "zvpShapeContainer", zvpShapeContainer, ZV_NULL, 0, 0, ZV_NULL,
                           ZV_NULL, ZV_NULL, 1, ZV_NULL);
// The short form has no interface count, and none is needed: the container interface is already
// the parent.
ZV_CONST_CLASS_RECORD(zvpSingleShapeContainer, zvpSingleShapeContainer, &zvpShapeContainerClass, 0, 0, ZV_NULL,
                      s_singleShapeContainerMembers, ZV_NULL);
// A record has room for one parent, and that is zvpShape. The container interface that collections
// also implement appears only as the count of 1.
ZV_CONST_CLASS_RECORD_WITH(zvpShapeCollectionClass, "zvpShapeCollection", zvpShapeCollection, &zvpShapeClass, 0, 0,
                           s_collectionEnums, s_collectionMembers, &s_collectionDefaults, 1, ZV_NULL);
// A pure interface: no parent, no enums and no rows, so there is nothing to save, only the table
// pointer to count.
ZV_CONST_CLASS_RECORD_WITH(zvpRayShapeCollectionFilterClass, "zvpRayShapeCollectionFilter", zvpRayShapeCollectionFilter,
                           ZV_NULL, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL, 1, ZV_NULL);
// Adds no rows, so a file holds only what zvpShape describes. Any state of a derived callback
// shape needs a record of its own.
ZV_CONST_CLASS_RECORD(zvpPhantomCallbackShape, zvpPhantomCallbackShape, &zvpShapeClass, 0, 0, ZV_NULL, ZV_NULL,
                      ZV_NULL);
// The parent is zvpSphereRepShape and not zvpShape directly, so the chain runs from convex through
// sphere representation to shape.
ZV_CONST_CLASS_RECORD(zvpConvexShape, zvpConvexShape, &zvpSphereRepShapeClass, 0, 0, s_convexEnums, s_convexMembers,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpConvexTransformShapeBase, zvpConvexTransformShapeBase, &zvpConvexShapeClass, 0, 0, ZV_NULL,
                      s_convexTransformBaseMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD_WITH(zvpCollidableCollidableFilterClass, "zvpCollidableCollidableFilter",
                           zvpCollidableCollidableFilter, ZV_NULL, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL, 1, ZV_NULL);
// The enum array, the member table and the defaults belong together: the row points into the
// first, and the defaults were built from the second. Replace them as a set.
ZV_CONST_CLASS_RECORD(zvpBvTreeShape, zvpBvTreeShape, &zvpShapeClass, 1, 0, s_bvTreeEnums, s_bvTreeMembers,
                      &s_bvTreeDefaults);
ZV_CONST_CLASS_RECORD(zvTazuBvTreeShapeBase, zvTazuBvTreeShapeBase, &zvpBvTreeShapeClass, 0, 0, ZV_NULL,
                      s_tazuBaseMembers, ZV_NULL);
// Walking up the parents gives what a saved tree holds: m_child from here, m_code from
// zvTazuBvTreeShapeBase, m_bvTreeType from zvpBvTreeShape and m_userData from zvpShape.
ZV_CONST_CLASS_RECORD(zvpTazuBvTreeShape, zvpTazuBvTreeShape, &zvTazuBvTreeShapeBaseClass, 0, 0, ZV_NULL, s_tazuMembers,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpTypedBroadPhaseHandle, zvpTypedBroadPhaseHandle, &zvpBroadPhaseHandleClass, 0, 0, ZV_NULL,
                      s_typedHandleMembers, ZV_NULL);
// The first argument forms the record's identifier and so cannot contain the scope operator; the
// second names the real nested type.
ZV_CONST_CLASS_RECORD(zvpMultiRayShapeRay, zvpMultiRayShape::Ray, ZV_NULL, 0, 0, ZV_NULL, s_rayMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpMultiRayShape, zvpMultiRayShape, &zvpShapeClass, 0, 0, ZV_NULL, s_multiRayMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpListShapeChildInfo, zvpListShape::ChildInfo, ZV_NULL, 1, 0, ZV_NULL, s_childInfoMembers,
                      ZV_NULL);
// No interface count, although a list is a container as well: zvpShapeCollection, its parent, has
// already counted that interface.
ZV_CONST_CLASS_RECORD(zvpListShape, zvpListShape, &zvpShapeCollectionClass, 0, 0, s_listEnums, s_listMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpCollidableBoundingVolumeData, zvpCollidableBoundingVolumeData, ZV_NULL, 1, 0, ZV_NULL,
                      s_boundingVolumeMembers, ZV_NULL);
// The parent record is defined below this one, which does no harm, as only its address is used.
ZV_CONST_CLASS_RECORD(zvpCollidable, zvpCollidable, &zvpCdBodyClass, 0, 0, s_collidableEnums, s_collidableMembers,
                      ZV_NULL);
// No parent: a body is a plain structure and not a referenced object, so it has no reference count
// of its own.
ZV_CONST_CLASS_RECORD(zvpCdBody, zvpCdBody, ZV_NULL, 1, 0, ZV_NULL, s_cdBodyMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpBroadPhaseHandle, zvpBroadPhaseHandle, ZV_NULL, 0, 0, ZV_NULL, s_broadPhaseHandleMembers,
                      ZV_NULL);
// The pad rows take up bytes 4 to 15 and, with the four bytes of m_bytesAllocated, make a header
// of 16 bytes. Their offsets are fixed numbers that do not follow the structure, so a change to
// its layout has to be repeated in the table.
ZV_CONST_CLASS_RECORD(zvpAgent1nSector, zvpAgent1nSector, ZV_NULL, 0, 0, ZV_NULL, s_sectorMembers, ZV_NULL);

// The plain structures' type infos: nothing to finish, and a cleanup that runs the destructor in place.
ZV_TYPE_INFO_CONSTANT(zvpTypedBroadPhaseHandle, zvpTypedBroadPhaseHandle, ZV_NULL,
                      zvCleanupInPlace<zvpTypedBroadPhaseHandle>);
// The scoped form takes the registered name as a string, since a name with the scope operator
// cannot be built from the first argument.
ZV_TYPE_INFO_SCOPED(zvpMultiRayShapeRay, "!zvpMultiRayShape::Ray", zvpMultiRayShape::Ray, ZV_NULL,
                    zvCleanupInPlace<zvpMultiRayShape::Ray>);
ZV_TYPE_INFO_SCOPED(zvpListShapeChildInfo, "!zvpListShape::ChildInfo", zvpListShape::ChildInfo, ZV_NULL,
                    zvCleanupInPlace<zvpListShape::ChildInfo>);
// The registered name presents this type as nested in zvpCollidable, although in C++ it is a type
// of its own. A search by type info name has to use the nested spelling.
ZV_TYPE_INFO_SCOPED(zvpCollidableBoundingVolumeData, "!zvpCollidable::BoundingVolumeData",
                    zvpCollidableBoundingVolumeData, ZV_NULL, zvCleanupInPlace<zvpCollidableBoundingVolumeData>);
// The cleanup is bound to this exact type. Using the one of zvpCdBody instead would run only the
// base destructor. Neither releases the memory, which stays with whoever holds the block.
ZV_TYPE_INFO_CONSTANT(zvpCollidable, zvpCollidable, ZV_NULL, zvCleanupInPlace<zvpCollidable>);
ZV_TYPE_INFO_CONSTANT(zvpCdBody, zvpCdBody, ZV_NULL, zvCleanupInPlace<zvpCdBody>);
ZV_TYPE_INFO_CONSTANT(zvpBroadPhaseHandle, zvpBroadPhaseHandle, ZV_NULL, zvCleanupInPlace<zvpBroadPhaseHandle>);
ZV_TYPE_INFO_CONSTANT(zvpAgent1nSector, zvpAgent1nSector, ZV_NULL, zvCleanupInPlace<zvpAgent1nSector>);
ZV_CONST_CLASS_RECORD(zvpTriangleShape, zvpTriangleShape, &zvpConvexShapeClass, 0, 0, ZV_NULL, s_triangleMembers,
                      &s_triangleDefaults);
// A child of zvpShape, not of the convex shapes, so unlike zvpConvexTransformShape it inherits no
// m_radius.
ZV_CONST_CLASS_RECORD(zvpTransformShape, zvpTransformShape, &zvpShapeClass, 0, 0, ZV_NULL, s_transformMembers, ZV_NULL);
// Needs no rows: a sphere's size is the radius inherited from zvpConvexShape.
ZV_CONST_CLASS_RECORD(zvpSphereShape, zvpSphereShape, &zvpConvexShapeClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
// Carries no data, but it is the link through which both the convex shapes and zvpMultiSphereShape
// reach zvpShape.
ZV_CONST_CLASS_RECORD(zvpSphereRepShape, zvpSphereRepShape, &zvpShapeClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpShapeInfo, zvpShapeInfo, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_shapeInfoMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpShapeBase, zvpShapeBase, &zvcdShapeClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
// The rows of all shapes meet here; above it only zvpShapeBase, which adds none, and zvcdShape
// follow.
ZV_CONST_CLASS_RECORD(zvpShape, zvpShape, &zvpShapeBaseClass, 1, 0, ZV_NULL, s_shapeMembers, ZV_NULL);
// A referenced object that also implements an interface, hence the count of 1 beside the
// zvReferencedObject parent.
ZV_CONST_CLASS_RECORD_WITH(zvpRemoveTerminalsTazuModifierClass, "zvpRemoveTerminalsTazuModifier",
                           zvpRemoveTerminalsTazuModifier, &zvReferencedObjectClass, 0, 0, ZV_NULL,
                           s_removeTerminalsMembers, ZV_NULL, 1, ZV_NULL);
// Hangs directly below the sphere representation and so does not get the single m_radius of the
// convex shapes.
ZV_CONST_CLASS_RECORD(zvpMultiSphereShape, zvpMultiSphereShape, &zvpSphereRepShapeClass, 0, 0, ZV_NULL,
                      s_multiSphereMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpCylinderShape, zvpCylinderShape, &zvpConvexShapeClass, 0, 0, s_cylinderEnums,
                      s_cylinderMembers, &s_cylinderDefaults);
ZV_CONST_CLASS_RECORD(zvpConvexVerticesShape, zvpConvexVerticesShape, &zvpConvexShapeClass, 6, 0, ZV_NULL,
                      s_convexVerticesMembers, &s_convexVerticesDefaults);
ZV_CONST_CLASS_RECORD(zvpConvexVerticesConnectivity, zvpConvexVerticesConnectivity, &zvReferencedObjectClass, 0, 0,
                      ZV_NULL, s_connectivityMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpConvexTranslateShape, zvpConvexTranslateShape, &zvpConvexTransformShapeBaseClass, 0, 0,
                      ZV_NULL, s_convexTranslateMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpConvexTransformShape, zvpConvexTransformShape, &zvpConvexTransformShapeBaseClass, 2, 0,
                      ZV_NULL, s_convexTransformMembers, ZV_NULL);
// Counts an interface itself because its parent, zvpConvexShape, does not. It is not a
// zvpShapeCollection either, so it has no collection type or welding flag.
ZV_CONST_CLASS_RECORD_WITH(zvpConvexListShapeClass, "zvpConvexListShape", zvpConvexListShape, &zvpConvexShapeClass, 0,
                           0, ZV_NULL, s_convexListMembers, &s_convexListDefaults, 1, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpCapsuleShape, zvpCapsuleShape, &zvpConvexShapeClass, 0, 0, s_capsuleEnums, s_capsuleMembers,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpBvShape, zvpBvShape, &zvpShapeClass, 0, 0, ZV_NULL, s_bvMembers, ZV_NULL);
// A box inherits m_radius as well, so a saved box has both its half extents and a radius.
ZV_CONST_CLASS_RECORD(zvpBoxShape, zvpBoxShape, &zvpConvexShapeClass, 0, 0, ZV_NULL, s_boxMembers, ZV_NULL);
