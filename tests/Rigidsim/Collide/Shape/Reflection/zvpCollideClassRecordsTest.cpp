/*
 * Compares the reflection records of the collision classes with tables of expected names, parents,
 * versions, sizes, members, defaults, flags and enums. s_expected is the shared list: the first
 * test passes it to the record helpers, and the tests of defaults and of stored data walk the
 * declared members of each of its rows. A record therefore needs a row there before those walks
 * reach it. The later tests check chosen members and enums in detail, with small helpers turning
 * enums into strings so that a whole list is compared at once.
 */
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideClassRecords.h>
#include <Geometry/Internal/Types/zvcdShapeReflection.h>

#include <Rigidsim/Collide/Shape/HeightField/zvpHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/zvpSingleShapeContainer.h>
#include <Rigidsim/Collide/Shape/SphereRep/zvpSphereRepShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/zvpShapeCollection.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpNamedMeshMaterial.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/StorageExtendedMesh/zvpStorageExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpRemoveTerminalsTazuModifier.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexList/zvpConvexListShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesConnectivity.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Misc/PhantomCallback/zvpPhantomCallbackShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/CompressedMesh/zvpCompressedMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/Mesh/zvpFastMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/StorageMesh/zvpStorageMeshShape.h>
#include <Rigidsim/Collide/Shape/HeightField/CompressedSampledHeightField/zvpCompressedSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/HeightField/Plane/zvpPlaneShape.h>
#include <Rigidsim/Collide/Shape/HeightField/StorageSampledHeightField/zvpStorageSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/HeightField/TriSampledHeightField/zvpTriSampledHeightFieldBvTreeShape.h>
#include <Rigidsim/Collide/Shape/HeightField/TriSampledHeightField/zvpTriSampledHeightFieldCollection.h>
#include <Rigidsim/Collide/Shape/Misc/Bv/zvpBvShape.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiRay/zvpMultiRayShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/ShapeInfo/zvpShapeInfo.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Rigidsim/Collide/Filter/zvpCollidableCollidableFilter.h>
#include <Rigidsim/Collide/Filter/zvpRayShapeCollectionFilter.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidableBoundingVolumeData.h>
#include <Rigidsim/Collide/BroadPhase/zvpTypedBroadPhaseHandle.h>
#include <Rigidsim/Collide/Util/Welding/zvpWeldingUtility.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpLinkedCollidable.h>
#include <Rigidsim/Collide/Filter/Group/zvpGroupFilter.h>
#include <Rigidsim/Collide/Filter/List/zvpCollisionFilterList.h>
#include <Rigidsim/Collide/Filter/zvpConvexListFilter.h>
#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestSupport.h>

#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nTrack.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
    // Short name for the scope that holds the member type constants and the serialisation flag
    // used in the tables below.
    typedef zvClassMember M;

    // The macro below fills this struct by position, so its arguments have to follow the field
    // order: record, name, parent, version, size, members.
    typedef zvTest::RecordRow Expected;

// NAME is the record's flat name and TYPE the C++ type, which differ for nested structs: the row
// for zvpMeshShapeSubpart measures sizeof(zvpMeshShape::Subpart). The size is taken from the
// compiler, so a changed layout is compared with the record without editing the table. PARENT is
// nullptr for a record without a base. MEMBERS lists the record's own members in order, separated
// by single spaces; inherited ones belong to the parent's row, which is why zvpSphereShape has an
// empty list although zvpConvexShape declares radius.
#define ZVP_ROW(NAME, TYPE, PARENT, VERSION, MEMBERS)                                                                  \
    {                                                                                                                  \
        NAME##_staticClass(), #NAME, PARENT, VERSION, int(sizeof(TYPE)), MEMBERS                                       \
    }
    // These aliases only shorten the TYPE argument of the rows; the record name still comes from
    // the first argument.
    typedef zvpExtendedMeshShape Emesh;
    typedef zvpStorageExtendedMeshShape Semesh;
    typedef zvpCompressedMeshShape Cms;

    // Registration order, parents, versions and stored member names of the library.
    const Expected s_expected[] = {
        ZVP_ROW(zvpHeightFieldShape, zvpHeightFieldShape, "zvpShape", 0, ""),
        ZVP_ROW(zvpShapeContainer, zvpShapeContainer, nullptr, 0, ""),
        ZVP_ROW(zvpSingleShapeContainer, zvpSingleShapeContainer, "zvpShapeContainer", 0, "childShape"),
        ZVP_ROW(zvpShapeCollectionFilter, zvpShapeCollectionFilter, nullptr, 0, ""),
        ZVP_ROW(zvpShapeCollection, zvpShapeCollection, "zvpShape", 0, "disableWelding collectionType"),
        ZVP_ROW(zvpRayShapeCollectionFilter, zvpRayShapeCollectionFilter, nullptr, 0, ""),
        ZVP_ROW(zvpRayCollidableFilter, zvpRayCollidableFilter, nullptr, 0, ""),
        ZVP_ROW(zvpPhantomCallbackShape, zvpPhantomCallbackShape, "zvpShape", 0, ""),
        ZVP_ROW(zvpConvexShape, zvpConvexShape, "zvpSphereRepShape", 0, "radius"),
        ZVP_ROW(zvpConvexTransformShapeBase, zvpConvexTransformShapeBase, "zvpConvexShape", 0,
                "childShape childShapeSizeForSpu"),
        ZVP_ROW(zvpConvexListFilter, zvpConvexListFilter, "zvReferencedObject", 0, ""),
        ZVP_ROW(zvpCollisionFilter, zvpCollisionFilter, "zvReferencedObject", 0, "prepad type postpad"),
        ZVP_ROW(zvpCollidableCollidableFilter, zvpCollidableCollidableFilter, nullptr, 0, ""),
        ZVP_ROW(zvpBvTreeShape, zvpBvTreeShape, "zvpShape", 1, "bvTreeType"),
        ZVP_ROW(zvTazuBvTreeShapeBase, zvTazuBvTreeShapeBase, "zvpBvTreeShape", 0,
                "code tazuData tazuDataSize codeInfoCopy"),
        ZVP_ROW(zvpTazuBvTreeShape, zvpTazuBvTreeShape, "zvTazuBvTreeShapeBase", 0, "child childSize"),
        ZVP_ROW(zvpSimpleMeshShapeTriangle, zvpSimpleMeshShape::Triangle, nullptr, 0, "a b c weldingInfo"),
        ZVP_ROW(zvpSimpleMeshShape, zvpSimpleMeshShape, "zvpShapeCollection", 0,
                "vertices triangles materialIndices radius weldingType"),
        ZVP_ROW(zvpMeshShapeSubpart, zvpMeshShape::Subpart, nullptr, 0,
                "vertexBase vertexStriding numVertices indexBase stridingType materialIndexStridingType "
                "indexStriding flipAlternateTriangles numTriangles materialIndexBase materialIndexStriding "
                "materialBase materialStriding numMaterials triangleOffset"),
        ZVP_ROW(zvpMeshShape, zvpMeshShape, "zvpShapeCollection", 0,
                "scaling numBitsForSubpartIndex subparts weldingInfo weldingType radius"),
        ZVP_ROW(zvpSampledHeightFieldShapeCoarseMinMaxLevel, zvpSampledHeightFieldShape::CoarseMinMaxLevel, nullptr, 0,
                "minMaxData xRes zRes"),
        ZVP_ROW(zvpSampledHeightFieldShape, zvpSampledHeightFieldShape, "zvpHeightFieldShape", 1,
                "coarseTreeData coarseness raycastMinY raycastMaxY xRes zRes heightCenter useProjectionBasedHeight "
                "heightfieldType intToFloatScale floatToIntScale floatToIntOffsetFloorCorrected extents"),
        ZVP_ROW(zvpStorageExtendedMeshShapeMaterial, Semesh::Material, "zvpMeshMaterial", 1,
                "restitution friction userData"),
        ZVP_ROW(zvpStorageExtendedMeshShapeMeshSubpartStorage, Semesh::MeshSubpartStorage, "zvReferencedObject", 3,
                "vertices indices8 indices16 indices32 materialIndices materials namedMaterials materialIndices16"),
        ZVP_ROW(zvpStorageExtendedMeshShapeShapeSubpartStorage, Semesh::ShapeSubpartStorage, "zvReferencedObject", 2,
                "materialIndices materials materialIndices16"),
        ZVP_ROW(zvpStorageExtendedMeshShape, Semesh, "zvpExtendedMeshShape", 0, "meshstorage shapestorage"),
        ZVP_ROW(zvpExtendedMeshShapeSubpart, Emesh::Subpart, nullptr, 3,
                "typeAndFlags shapeInfo materialStriding materialIndexStriding materialIndexBase materialBase "
                "userData"),
        ZVP_ROW(zvpExtendedMeshShapeTrianglesSubpart, Emesh::TrianglesSubpart, "zvpExtendedMeshShapeSubpart", 3,
                "numTriangleShapes vertexBase numVertices indexBase vertexStriding triangleOffset indexStriding "
                "stridingType flipAlternateTriangles extrusion transform"),
        ZVP_ROW(zvpExtendedMeshShapeShapesSubpart, Emesh::ShapesSubpart, "zvpExtendedMeshShapeSubpart", 1,
                "childShapes rotation translation"),
        ZVP_ROW(zvpExtendedMeshShape, Emesh, "zvpShapeCollection", 4,
                "embeddedTrianglesSubpart aabbHalfExtents aabbCenter materialClass numBitsForSubpartIndex "
                "trianglesSubparts shapesSubparts weldingInfo weldingType defaultCollisionFilterInfo "
                "cachedNumChildShapes triangleRadius"),
        ZVP_ROW(zvpCompressedMeshShapeChunk, Cms::Chunk, nullptr, 4,
                "offset vertices indices stripLengths weldingInfo materialInfo reference transformIndex"),
        ZVP_ROW(zvpCompressedMeshShapeBigTriangle, Cms::BigTriangle, nullptr, 2,
                "a b c material weldingInfo transformIndex"),
        ZVP_ROW(zvpCompressedMeshShapeConvexPiece, Cms::ConvexPiece, nullptr, 4,
                "offset vertices reference transformIndex"),
        ZVP_ROW(zvpCompressedMeshShape, Cms, "zvpShapeCollection", 11,
                "bitsPerIndex bitsPerWIndex wIndexMask indexMask radius weldingType materialType materials "
                "materials16 materials8 transforms bigVertices bigTriangles chunks convexPieces error bounds "
                "defaultCollisionFilterInfo meshMaterials materialStriding numMaterials namedMaterials"),
        ZVP_ROW(zvpWeldingUtility, zvpWeldingUtility, nullptr, 0, ""),
        ZVP_ROW(zvpTypedBroadPhaseHandle, zvpTypedBroadPhaseHandle, "zvpBroadPhaseHandle", 0,
                "type ownerOffset objectQualityType collisionFilterInfo"),
        ZVP_ROW(zvpNamedMeshMaterial, zvpNamedMeshMaterial, "zvpMeshMaterial", 0, "name"),
        ZVP_ROW(zvpMultiRayShapeRay, zvpMultiRayShape::Ray, nullptr, 0, "start end"),
        ZVP_ROW(zvpMultiRayShape, zvpMultiRayShape, "zvpShape", 0, "rays rayPenetrationDistance"),
        ZVP_ROW(zvpMeshMaterial, zvpMeshMaterial, nullptr, 0, "filterInfo"),
        ZVP_ROW(zvpListShapeChildInfo, zvpListShape::ChildInfo, nullptr, 1,
                "shape collisionFilterInfo shapeInfo shapeSize numChildShapes"),
        ZVP_ROW(zvpListShape, zvpListShape, "zvpShapeCollection", 0,
                "childInfo flags numDisabledChildren aabbHalfExtents aabbCenter enabledChildren"),
        ZVP_ROW(zvpLinkedCollidable, zvpLinkedCollidable, "zvpCollidable", 0, "collisionEntries"),
        ZVP_ROW(zvpCollidableBoundingVolumeData, zvpCollidableBoundingVolumeData, nullptr, 1,
                "min expansionMin expansionShift max expansionMax numChildShapeAabbs capacityChildShapeAabbs "
                "childShapeAabbs childShapeKeys"),
        ZVP_ROW(zvpCollidable, zvpCollidable, "zvpCdBody", 0,
                "ownerOffset forceCollideOntoPpu shapeSizeOnSpu broadPhaseHandle boundingVolumeData "
                "allowedPenetrationDepth"),
        ZVP_ROW(zvpCdBody, zvpCdBody, nullptr, 1, "shape shapeKey motion parent"),
        ZVP_ROW(zvpBroadPhaseHandle, zvpBroadPhaseHandle, nullptr, 0, "id"),
        ZVP_ROW(zvpAgent1nSector, zvpAgent1nSector, nullptr, 0, "bytesAllocated pad0 pad1 pad2 data"),
        ZVP_ROW(zvpStorageMeshShapeSubpartStorage, zvpStorageMeshShape::SubpartStorage, "zvReferencedObject", 0,
                "vertices indices16 indices32 materialIndices materials materialIndices16"),
        ZVP_ROW(zvpStorageMeshShape, zvpStorageMeshShape, "zvpMeshShape", 0, "storage"),
        ZVP_ROW(zvpFastMeshShape, zvpFastMeshShape, "zvpMeshShape", 0, ""),
        ZVP_ROW(zvpTriSampledHeightFieldCollection, zvpTriSampledHeightFieldCollection, "zvpShapeCollection", 0,
                "heightfield childSize radius weldingInfo triangleExtrusion"),
        ZVP_ROW(zvpTriSampledHeightFieldBvTreeShape, zvpTriSampledHeightFieldBvTreeShape, "zvpBvTreeShape", 1,
                "childContainer childSize wantAabbRejectionTest"),
        ZVP_ROW(zvpStorageSampledHeightFieldShape, zvpStorageSampledHeightFieldShape, "zvpSampledHeightFieldShape", 0,
                "storage triangleFlip"),
        ZVP_ROW(zvpPlaneShape, zvpPlaneShape, "zvpHeightFieldShape", 0, "plane aabbCenter aabbHalfExtents"),
        ZVP_ROW(zvpCompressedSampledHeightFieldShape, zvpCompressedSampledHeightFieldShape,
                "zvpSampledHeightFieldShape", 0, "storage triangleFlip offset scale"),
        ZVP_ROW(zvpConvexPieceMeshShape, zvpConvexPieceMeshShape, "zvpShapeCollection", 0,
                "convexPieceStream displayMesh radius"),
        ZVP_ROW(zvpTriangleShape, zvpTriangleShape, "zvpConvexShape", 0,
                "weldingInfo weldingType isExtruded vertexA vertexB vertexC extrusion"),
        ZVP_ROW(zvpTransformShape, zvpTransformShape, "zvpShape", 0, "childShape childShapeSize rotation transform"),
        ZVP_ROW(zvpSphereShape, zvpSphereShape, "zvpConvexShape", 0, ""),
        ZVP_ROW(zvpSphereRepShape, zvpSphereRepShape, "zvpShape", 0, ""),
        ZVP_ROW(zvpShapeInfo, zvpShapeInfo, "zvReferencedObject", 0,
                "shape isHierarchicalCompound zvdShapesCollected childShapeNames childTransforms transform"),
        ZVP_ROW(zvpShapeBase, zvpShapeBase, "zvcdShape", 0, ""),
        ZVP_ROW(zvpShape, zvpShape, "zvpShapeBase", 1, "userData"),
        ZVP_ROW(zvpRemoveTerminalsTazuModifier, zvpRemoveTerminalsTazuModifier, "zvReferencedObject", 0,
                "removeInfo tempShapesToRemove"),
        ZVP_ROW(zvpNullCollisionFilter, zvpNullCollisionFilter, "zvpCollisionFilter", 0, ""),
        ZVP_ROW(zvpMultiSphereShape, zvpMultiSphereShape, "zvpSphereRepShape", 0, "numSpheres spheres"),
        ZVP_ROW(zvpGroupFilter, zvpGroupFilter, "zvpCollisionFilter", 0,
                "nextFreeSystemGroup collisionLookupTable pad256"),
        ZVP_ROW(zvpDefaultConvexListFilter, zvpDefaultConvexListFilter, "zvpConvexListFilter", 0, ""),
        ZVP_ROW(zvpCylinderShape, zvpCylinderShape, "zvpConvexShape", 0,
                "cylRadius cylBaseRadiusFactorForHeightFieldCollisions vertexA vertexB perpendicular1 perpendicular2"),
        ZVP_ROW(zvpConvexVerticesShape, zvpConvexVerticesShape, "zvpConvexShape", 6,
                "aabbHalfExtents aabbCenter rotatedVertices numVertices useSpuBuffer planeEquations connectivity"),
        ZVP_ROW(zvpConvexVerticesConnectivity, zvpConvexVerticesConnectivity, "zvReferencedObject", 0,
                "vertexIndices numVerticesPerFace"),
        ZVP_ROW(zvpConvexTranslateShape, zvpConvexTranslateShape, "zvpConvexTransformShapeBase", 0, "translation"),
        ZVP_ROW(zvpConvexTransformShape, zvpConvexTransformShape, "zvpConvexTransformShapeBase", 2,
                "transform extraScale"),
        ZVP_ROW(zvpConvexListShape, zvpConvexListShape, "zvpConvexShape", 0,
                "minDistanceToUseConvexHullForGetClosestPoints aabbHalfExtents aabbCenter useCachedAabb childShapes"),
        ZVP_ROW(zvpCollisionFilterList, zvpCollisionFilterList, "zvpCollisionFilter", 0, "collisionFilters"),
        ZVP_ROW(zvpCapsuleShape, zvpCapsuleShape, "zvpConvexShape", 0, "vertexA vertexB"),
        ZVP_ROW(zvpBvShape, zvpBvShape, "zvpShape", 0, "boundingVolumeShape childShape"),
        ZVP_ROW(zvpBoxShape, zvpBoxShape, "zvpConvexShape", 0, "halfExtents"),
    };

    // The records whose loaded objects are finished through a type info.
    const char* const s_withTypeInfo =
        "zvpSingleShapeContainer zvpTazuBvTreeShape zvpSimpleMeshShape zvpMeshShape zvpSampledHeightFieldShape"
        " zvpStorageExtendedMeshShapeMeshSubpartStorage zvpStorageExtendedMeshShapeShapeSubpartStorage"
        " zvpStorageExtendedMeshShape zvpExtendedMeshShape zvpCompressedMeshShape zvpMultiRayShape zvpListShape"
        " zvpStorageMeshShapeSubpartStorage zvpStorageMeshShape zvpFastMeshShape zvpTriSampledHeightFieldCollection"
        " zvpTriSampledHeightFieldBvTreeShape zvpStorageSampledHeightFieldShape zvpPlaneShape"
        " zvpCompressedSampledHeightFieldShape zvpConvexPieceMeshShape zvpTriangleShape zvpTransformShape"
        " zvpSphereShape zvpSphereRepShape zvpShapeInfo zvpShapeBase zvpShape zvpRemoveTerminalsTazuModifier"
        " zvpMultiSphereShape zvpCylinderShape zvpConvexVerticesShape zvpConvexVerticesConnectivity"
        " zvpConvexTranslateShape zvpConvexTransformShape zvpConvexListShape zvpCapsuleShape zvpBvShape zvpBoxShape"
        " zvpNullCollisionFilter zvpGroupFilter zvpDefaultConvexListFilter zvpCollisionFilterList"
        // The plain structures, with wholly constant type infos.
        " zvpSimpleMeshShapeTriangle zvpMeshShapeSubpart zvpSampledHeightFieldShapeCoarseMinMaxLevel"
        " zvpStorageExtendedMeshShapeMaterial zvpExtendedMeshShapeSubpart zvpExtendedMeshShapeTrianglesSubpart"
        " zvpExtendedMeshShapeShapesSubpart zvpCompressedMeshShapeChunk zvpCompressedMeshShapeBigTriangle"
        " zvpCompressedMeshShapeConvexPiece zvpWeldingUtility zvpTypedBroadPhaseHandle zvpNamedMeshMaterial"
        " zvpMultiRayShapeRay zvpMeshMaterial zvpListShapeChildInfo zvpLinkedCollidable"
        " zvpCollidableBoundingVolumeData zvpCollidable zvpCdBody zvpBroadPhaseHandle zvpAgent1nSector";
#undef ZVP_ROW

    // Looks among the members the record itself declares. A missing member is reported with EXPECT
    // because the ASSERT macros can only be used in functions returning void. The null is still
    // returned, so a caller that wants to stop there needs its own ASSERT_NE.
    const zvClassMember* memberOf(const zvClass* record, const char* name)
    {
        const zvClassMember* m = record->getDeclaredMemberByName(name);
        EXPECT_NE(m, nullptr) << record->getName() << "." << name;
        return m;
    }

    // Joins the items as NAME=value with one space between them and none at either end, in the
    // order the enum stores them. The RayHitType enum, for example, becomes "HIT_CAP0=0 HIT_CAP1=1
    // HIT_BODY=2", and an enum without items gives an empty string.
    std::string itemsOf(const zvClassEnum& e)
    {
        std::string out;
        for (int i = 0; i < e.getNumItems(); ++i)
        {
            // The name is wrapped in std::string because two character pointers cannot be added;
            // the separator is left out before the first item.
            out += (i ? " " : "") + std::string(e.getItem(i).getName()) + "=" + std::to_string(e.getItem(i).getValue());
        }
        return out;
    }

    // Same joining as itemsOf, but over the names of the record's own enums. Comparing the result
    // with a table string catches a missing, extra or reordered enum in one step.
    std::string enumsOf(const zvClass* record)
    {
        std::string out;
        for (int i = 0; i < record->getNumDeclaredEnums(); ++i)
        {
            out += (i ? " " : "") + std::string(record->getDeclaredEnum(i).getName());
        }
        return out;
    }
} // namespace

TEST(zvpCollideClassRecords, StaticListsHoldEveryRecordInOrderWithItsParentVersionSizeAndMembers)
{
    // The count comes from the array itself, so a new row is checked without changing this call.
    zvTest::expectRecordRows(s_expected, ZV_COUNT_OF(s_expected));
    // The same rows are used for the static lists, together with s_withTypeInfo. That string holds
    // record names separated by spaces, and each literal after the first begins with a space so
    // that joined neighbours do not run into one name. A new record that needs a type info has to
    // be added there as well as to s_expected.
    zvTest::expectRecordsInStaticLists(s_expected, ZV_COUNT_OF(s_expected), s_withTypeInfo);
}

// Checks the inheritance answers that the rows cannot give by themselves, since each row names
// only the direct parent.
TEST(zvpCollideClassRecords, EveryRecordIsSoundAndEveryShapeDescendsFromTheGeometryRoot)
{
    // zvcdShape appears in s_expected only as the parent of zvpShapeBase and has no row of its
    // own, so its record is checked here.
    zvTest::expectSoundClassRecord(zvcdShapeClass, "type");

    // Objects that start with a table pointer say so through their root.
    EXPECT_TRUE(zvpBoxShapeClass.hasVtable());
    // The shape container and the collidable filter have no parent record, so each is its own root
    // and must carry the answer itself, whereas the box shape gets it through its chain of
    // parents.
    EXPECT_TRUE(zvpShapeContainerClass.hasVtable());
    EXPECT_TRUE(zvpCollidableCollidableFilterClass.hasVtable());
    // zvpCdBody is a root without a table pointer. The triangles subpart gets the same answer
    // through its parent, zvpExtendedMeshShapeSubpart.
    EXPECT_FALSE(zvpCdBodyClass.hasVtable());
    EXPECT_FALSE(zvpExtendedMeshShapeTrianglesSubpartClass.hasVtable());
    // The object the call is made on is the ancestor and the argument the descendant. For an
    // extended mesh this is a single step.
    EXPECT_TRUE(zvpExtendedMeshShapeClass.isSuperClass(zvpStorageExtendedMeshShapeClass));
    // The walk has to cross several records: zvpBoxShape, zvpConvexShape, zvpSphereRepShape,
    // zvpShape, zvpShapeBase and then zvcdShape.
    EXPECT_TRUE(zvcdShapeClass.isSuperClass(zvpBoxShapeClass));
    // This path reaches the same root through zvpBvTreeShape instead of the convex branch.
    EXPECT_TRUE(zvcdShapeClass.isSuperClass(zvpTriSampledHeightFieldBvTreeShapeClass));
}

// Works in both directions. Each declared member of each expected record is looked up in the
// table: one without an entry must have no default, and one with an entry must have a default of
// the given value. The final count then shows that each table entry was matched to a member.
TEST(zvpCollideClassRecords, DefaultsAreExactlyTheTabledOnes)
{
    // An entry is keyed by record and member name together, because names such as weldingType and
    // weldingInfo occur in several records.
    struct Default
    {
        const zvClass* m_record;
        const char* m_member;
        zvInt32 m_value; // read in the member's own width; 0 for the zero default
        // Selects the floating-point branch, in which m_value is ignored and the default is
        // compared with 0.8.
        bool m_real;
    };
    // A zero entry is not the same as no entry: it demands a stored default whose value is 0. The
    // enum defaults can be read against the items listed in the enum test: collectionType 3 is
    // COLLECTION_USER, bvTreeType 4 is BVTREE_USER, heightfieldType 2 is HEIGHTFIELD_USER and
    // weldingType 6 is WELDING_TYPE_NONE.
    const Default defaults[] = {
        {&zvpShapeCollectionClass, "collectionType", 3, false},
        {&zvpBvTreeShapeClass, "bvTreeType", 4, false},
        {&zvpSimpleMeshShapeTriangleClass, "weldingInfo", 0, false},
        {&zvpSimpleMeshShapeClass, "weldingType", 6, false},
        {&zvpMeshShapeSubpartClass, "triangleOffset", -1, false},
        {&zvpMeshShapeClass, "weldingType", 6, false},
        {&zvpSampledHeightFieldShapeClass, "heightfieldType", 2, false},
        {&zvpExtendedMeshShapeSubpartClass, "userData", 0, false},
        {&zvpExtendedMeshShapeTrianglesSubpartClass, "triangleOffset", -1, false},
        {&zvpExtendedMeshShapeClass, "materialClass", 0, false},
        {&zvpExtendedMeshShapeClass, "weldingType", 6, false},
        {&zvpExtendedMeshShapeClass, "cachedNumChildShapes", -1, false},
        {&zvpCompressedMeshShapeBigTriangleClass, "weldingInfo", 0, false},
        {&zvpCompressedMeshShapeClass, "weldingType", 6, false},
        {&zvpCompressedMeshShapeClass, "meshMaterials", 0, false},
        {&zvpTriangleShapeClass, "weldingInfo", 0, false},
        {&zvpTriangleShapeClass, "weldingType", 6, false},
        {&zvpCylinderShapeClass, "cylBaseRadiusFactorForHeightFieldCollisions", 0, true},
        {&zvpConvexVerticesShapeClass, "useSpuBuffer", 0, false},
        {&zvpConvexListShapeClass, "useCachedAabb", 0, false},
    };
    // Counts members that matched an entry, not entries visited, so a misspelled member, a record
    // absent from s_expected or a repeated entry all leave it below the table size.
    int found = 0;
    for (const Expected& row : s_expected)
    {
        const zvClass* const* r = &row.m_record;
        for (int i = 0; i < (*r)->getNumDeclaredMembers(); ++i)
        {
            const zvClassMember& m = (*r)->getDeclaredMember(i);
            // Adds record and member to any failure inside the loop, which would otherwise show
            // only bare values.
            SCOPED_TRACE(std::string((*r)->getName()) + "." + m.getName());
            const Default* d = nullptr;
            for (const Default& c : defaults)
            {
                // Records are compared by address, so the object returned by NAME_staticClass() in
                // s_expected has to be the same one that NAMEClass names here. Member names are
                // compared as text. The loop runs on after a match and keeps d unchanged for
                // entries that do not fit.
                d = (c.m_record == *r && std::strcmp(c.m_member, m.getName()) == 0) ? &c : d;
            }
            // Defaults are indexed like the declared members, and a null address means that the
            // member has none.
            const void* addr = (*r)->getDeclaredDefault(i);
            // For example, friction of the storage mesh material has no entry, so a stored default
            // for it fails here, even a zero one.
            if (!d)
            {
                EXPECT_EQ(addr, nullptr) << "untabled default";
                continue;
            }
            ++found;
            // Stops the test, since the copies below read from this address.
            ASSERT_NE(addr, nullptr);
            // The member's own width decides how many bytes are read: one for an enum stored as
            // UINT8, two for a UINT16. It must not exceed the eight bytes of v.
            const int size = m.getSizeInBytes();
            if (d->m_real)
            {
                zvReal v;
                // Copying the bytes avoids any assumption about how the default is aligned in its
                // storage.
                std::memcpy(&v, addr, sizeof(v));
                EXPECT_EQ(v, 0.8f);
                continue;
            }
            // Clearing v first matters because a narrow member fills only part of it. On a
            // little-endian machine those are the low-order bytes, so the remaining zeros leave an
            // unsigned value unchanged.
            zvInt64 v = 0;
            std::memcpy(&v, addr, size_t(size));
            // A negative default in a narrow member reads as a large positive number at first.
            // With four bytes, -1 arrives as 0x00000000FFFFFFFF; shifting left by 32 moves its
            // sign bit to the top, and shifting right by 32 spreads it, giving -1 again. Entries
            // that are not negative skip this, so an unsigned member with its top bit set is not
            // turned negative.
            if (d->m_value < 0)
            {
                // Sign-extend the member's width.
                v = (v << (64 - 8 * size)) >> (64 - 8 * size);
            }
            EXPECT_EQ(v, d->m_value);
        }
    }
    // Covers the direction the loop cannot see: an entry that never met a member.
    EXPECT_EQ(found, ZV_COUNT_OF(defaults)) << "a tabled default names no member";
}

// Each declared member must carry the ignore flag exactly when it is named in the list, so both a
// newly ignored member and one that has become stored need an edit here.
TEST(zvpCollideClassRecords, OnlyRuntimeMembersAreLeftOutOfStoredData)
{
    // Names are written as record.member with a space on both sides, including the very first and
    // last. The literals are joined by the compiler, so the space at each seam must stay, or two
    // names would merge and neither would be found.
    const std::string ignored =
        " zvpConvexTransformShapeBase.childShapeSizeForSpu zvTazuBvTreeShapeBase.tazuData"
        " zvTazuBvTreeShapeBase.tazuDataSize zvTazuBvTreeShapeBase.codeInfoCopy zvpTazuBvTreeShape.childSize"
        " zvpMeshShapeSubpart.vertexBase zvpMeshShapeSubpart.indexBase zvpMeshShapeSubpart.materialIndexBase"
        " zvpMeshShapeSubpart.materialBase zvpExtendedMeshShapeSubpart.materialStriding"
        " zvpExtendedMeshShapeSubpart.materialIndexBase zvpExtendedMeshShapeSubpart.materialBase"
        " zvpExtendedMeshShapeTrianglesSubpart.vertexBase zvpExtendedMeshShapeTrianglesSubpart.indexBase"
        " zvpExtendedMeshShape.materialClass zvpCompressedMeshShape.meshMaterials"
        " zvpTypedBroadPhaseHandle.ownerOffset zvpListShapeChildInfo.shapeSize zvpListShapeChildInfo.numChildShapes"
        " zvpCollidableBoundingVolumeData.numChildShapeAabbs zvpCollidableBoundingVolumeData.capacityChildShapeAabbs"
        " zvpCollidableBoundingVolumeData.childShapeAabbs zvpCollidableBoundingVolumeData.childShapeKeys"
        " zvpCollidable.ownerOffset zvpLinkedCollidable.collisionEntries zvpCdBody.motion zvpCdBody.parent "
        "zvpTriSampledHeightFieldCollection.childSize"
        " zvpTriSampledHeightFieldBvTreeShape.childSize zvpTransformShape.childShapeSize"
        " zvpRemoveTerminalsTazuModifier.tempShapesToRemove zvpConvexVerticesShape.useSpuBuffer ";
    for (const Expected& row : s_expected)
    {
        const zvClass* const* r = &row.m_record;
        for (int i = 0; i < (*r)->getNumDeclaredMembers(); ++i)
        {
            const zvClassMember& m = (*r)->getDeclaredMember(i);
            // The surrounding spaces make the search match whole names. Without them
            // zvTazuBvTreeShapeBase.code, which is stored, would be found inside
            // zvTazuBvTreeShapeBase.codeInfoCopy, which is ignored. The same goes for childShape
            // and childShapeSize in zvpTransformShape.
            const std::string key = " " + std::string((*r)->getName()) + "." + m.getName() + " ";
            // Flags may hold other bits too, so only the ignore bit is masked out and compared
            // with the result of the search.
            EXPECT_EQ((m.getFlags() & M::SERIALIZE_IGNORED) != 0, ignored.find(key) != std::string::npos) << key;
        }
    }
}

// Looks closely at members whose description takes more than a name: nested structs, arrays of
// pointers, enums with a storage type, fixed-size arrays and pointers to other records.
TEST(zvpCollideClassRecords, TellingRowsCarryTheirTypesClassesAndEnums)
{
    struct Row
    {
        const zvClass* m_record;
        const char* m_member;
        // The outer kind of the member; the subtype below refines it. For an array it is the
        // element kind, for an enum the integer it is stored in, and for plain values TYPE_VOID.
        M::Type m_type;
        M::Type m_subtype;
        // Record of the struct, pointee or array element. Null means that the class is not
        // compared for this row, not that the member must have none.
        const zvClass* m_class;
        // Length of a fixed array inside the object, or 0 for a member that is not one.
        int m_cArraySize;
    };
    // Reading two rows: childShapes is an array whose elements are pointers to zvpConvexShape
    // records, so kind, subtype and class are all given. The spheres member is a plain vector kind
    // repeated 8 times, so its length appears in the last column and its kind is not TYPE_ARRAY.
    const Row rows[] = {
        {&zvpExtendedMeshShapeClass, "embeddedTrianglesSubpart", M::TYPE_STRUCT, M::TYPE_VOID,
         &zvpExtendedMeshShapeTrianglesSubpartClass, 0},
        {&zvpExtendedMeshShapeClass, "materialClass", M::TYPE_POINTER, M::TYPE_VOID, nullptr, 0},
        {&zvpExtendedMeshShapeClass, "trianglesSubparts", M::TYPE_ARRAY, M::TYPE_STRUCT,
         &zvpExtendedMeshShapeTrianglesSubpartClass, 0},
        {&zvpExtendedMeshShapeClass, "shapesSubparts", M::TYPE_ARRAY, M::TYPE_STRUCT,
         &zvpExtendedMeshShapeShapesSubpartClass, 0},
        {&zvpExtendedMeshShapeClass, "weldingInfo", M::TYPE_ARRAY, M::TYPE_UINT16, nullptr, 0},
        {&zvpExtendedMeshShapeClass, "weldingType", M::TYPE_ENUM, M::TYPE_UINT8, nullptr, 0},
        {&zvpExtendedMeshShapeClass, "defaultCollisionFilterInfo", M::TYPE_UINT32, M::TYPE_VOID, nullptr, 0},
        {&zvpExtendedMeshShapeClass, "triangleRadius", M::TYPE_REAL, M::TYPE_VOID, nullptr, 0},
        {&zvpExtendedMeshShapeSubpartClass, "userData", M::TYPE_UINT32, M::TYPE_VOID, nullptr, 0},
        {&zvpExtendedMeshShapeTrianglesSubpartClass, "stridingType", M::TYPE_ENUM, M::TYPE_INT8, nullptr, 0},
        {&zvpExtendedMeshShapeTrianglesSubpartClass, "transform", M::TYPE_QSTRANSFORM, M::TYPE_VOID, nullptr, 0},
        {&zvpExtendedMeshShapeShapesSubpartClass, "childShapes", M::TYPE_ARRAY, M::TYPE_POINTER, &zvpConvexShapeClass,
         0},
        {&zvpStorageExtendedMeshShapeMaterialClass, "userData", M::TYPE_UINT32, M::TYPE_VOID, nullptr, 0},
        {&zvpStorageExtendedMeshShapeMaterialClass, "friction", M::TYPE_HALF, M::TYPE_VOID, nullptr, 0},
        {&zvpStorageExtendedMeshShapeClass, "meshstorage", M::TYPE_ARRAY, M::TYPE_POINTER,
         &zvpStorageExtendedMeshShapeMeshSubpartStorageClass, 0},
        {&zvpSampledHeightFieldShapeClass, "coarseTreeData", M::TYPE_ARRAY, M::TYPE_STRUCT,
         &zvpSampledHeightFieldShapeCoarseMinMaxLevelClass, 0},
        {&zvpSampledHeightFieldShapeClass, "heightfieldType", M::TYPE_ENUM, M::TYPE_UINT8, nullptr, 0},
        {&zvpConvexVerticesShapeClass, "rotatedVertices", M::TYPE_ARRAY, M::TYPE_MATRIX3, nullptr, 0},
        {&zvpConvexVerticesShapeClass, "connectivity", M::TYPE_POINTER, M::TYPE_STRUCT,
         &zvpConvexVerticesConnectivityClass, 0},
        {&zvpCompressedMeshShapeClass, "bounds", M::TYPE_STRUCT, M::TYPE_VOID, nullptr, 0},
        {&zvpCompressedMeshShapeClass, "namedMaterials", M::TYPE_ARRAY, M::TYPE_STRUCT, &zvpNamedMeshMaterialClass, 0},
        {&zvpListShapeClass, "enabledChildren", M::TYPE_UINT32, M::TYPE_VOID, nullptr, 8},
        {&zvpMultiSphereShapeClass, "spheres", M::TYPE_VECTOR4, M::TYPE_VOID, nullptr, 8},
        {&zvpCollidableBoundingVolumeDataClass, "expansionMax", M::TYPE_UINT8, M::TYPE_VOID, nullptr, 3},
        {&zvpCollidableClass, "broadPhaseHandle", M::TYPE_STRUCT, M::TYPE_VOID, &zvpTypedBroadPhaseHandleClass, 0},
        {&zvpShapeClass, "userData", M::TYPE_ULONG, M::TYPE_VOID, nullptr, 0},
        {&zvpShapeInfoClass, "childShapeNames", M::TYPE_ARRAY, M::TYPE_STRINGPTR, nullptr, 0},
        {&zvpNamedMeshMaterialClass, "name", M::TYPE_STRINGPTR, M::TYPE_VOID, nullptr, 0},
        {&zvTazuBvTreeShapeBaseClass, "code", M::TYPE_POINTER, M::TYPE_STRUCT, &zvpTazuCodeClass, 0},
        {&zvpConvexPieceMeshShapeClass, "convexPieceStream", M::TYPE_POINTER, M::TYPE_STRUCT,
         &zvpConvexPieceStreamDataClass, 0},
        {&zvpTriSampledHeightFieldBvTreeShapeClass, "childContainer", M::TYPE_STRUCT, M::TYPE_VOID,
         &zvpSingleShapeContainerClass, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.m_record->getName()) + "." + row.m_member);
        const zvClassMember* m = memberOf(row.m_record, row.m_member);
        // memberOf has already reported a missing member but does not stop the test; this does,
        // before the pointer is used.
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->getType(), row.m_type);
        EXPECT_EQ(m->getSubType(), row.m_subtype);
        // The class of bounds, for instance, is null in its row and is checked by name after the
        // loop.
        if (row.m_class)
        {
            EXPECT_EQ(m->getClass(), row.m_class);
        }
        // Tells fixed arrays from growing ones: enabledChildren reports 8, while trianglesSubparts
        // is TYPE_ARRAY and reports 0.
        EXPECT_EQ(m->getCstyleArraySize(), row.m_cArraySize);
    }
    // Serialised pointers to reflected records name their record.
    EXPECT_STREQ(memberOf(&zvpCompressedMeshShapeClass, "bounds")->getClass()->getName(), "zvAabb");

    // One published welding enum serves every welding-type member.
    const zvClass* welded[] = {&zvpSimpleMeshShapeClass, &zvpMeshShapeClass, &zvpExtendedMeshShapeClass,
                               &zvpCompressedMeshShapeClass, &zvpTriangleShapeClass};
    // The comparison is by address, so a record with its own copy of the welding enum fails even
    // if names and values agree. The enum is declared on zvpWeldingUtility and the members only
    // point to it.
    for (const zvClass* c : welded)
    {
        EXPECT_EQ(memberOf(c, "weldingType")->getEnumClass(),
                  zvpWeldingUtilityClass.getDeclaredEnumByName("WeldingType"))
            << c->getName();
    }
    // The subpart's member points to an enum declared on the enclosing mesh shape's record, not on
    // the subpart. The extended mesh has a striding enum of its own, so the two subparts must not
    // be given each other's.
    EXPECT_EQ(memberOf(&zvpMeshShapeSubpartClass, "stridingType")->getEnumClass(),
              zvpMeshShapeClass.getDeclaredEnumByName("MeshShapeIndexStridingType"));
    EXPECT_EQ(memberOf(&zvpExtendedMeshShapeTrianglesSubpartClass, "stridingType")->getEnumClass(),
              zvpExtendedMeshShapeClass.getDeclaredEnumByName("IndexStridingType"));
}

// Each row checks two strings: the names of the enums the record declares, and the items of one of
// them. Records with several enums can have several rows, each repeating the full list of names.
TEST(zvpCollideClassRecords, EnumsListTheirItemsInDeclarationOrder)
{
    struct EnumRow
    {
        const zvClass* m_record;
        // The names of the record's enums, in order, in the format that enumsOf builds.
        const char* m_enums;
        const char* m_name;
        // The items of the enum called m_name, in the format that itemsOf builds.
        const char* m_items;
    };
    // Items are listed by declaration, not by value: SectorType begins with ACCEPT_0=1 and only
    // then SNAP_0=0. Sorting a row would break it. Some rows describe packed fields: the
    // SubpartTypesAndFlags masks 1, 6 and 65528 share no bits and add up to 65535, so they fill 16
    // bits, and the shifts 1 and 3 are the lowest bits of the second and third mask. In
    // VertexIdEncoding the value mask 15 takes bits 0 to 3 and the shifts 4 to 7 lie above it.
    const EnumRow rows[] = {
        {&zvpShapeCollectionClass, "CollectionType", "CollectionType",
         "COLLECTION_LIST=0 COLLECTION_EXTENDED_MESH=1 COLLECTION_TRISAMPLED_HEIGHTFIELD=2 COLLECTION_USER=3 "
         "COLLECTION_SIMPLE_MESH=4 COLLECTION_MESH_SHAPE=5 COLLECTION_COMPRESSED_MESH=6 COLLECTION_MAX=7"},
        {&zvpWeldingUtilityClass, "WeldingType SectorType NumAngles", "SectorType",
         "ACCEPT_0=1 SNAP_0=0 REJECT=2 SNAP_1=4 ACCEPT_1=3"},
        {&zvpWeldingUtilityClass, "WeldingType SectorType NumAngles", "WeldingType",
         "WELDING_TYPE_ANTICLOCKWISE=0 WELDING_TYPE_CLOCKWISE=4 WELDING_TYPE_TWO_SIDED=5 WELDING_TYPE_NONE=6"},
        {&zvpWeldingUtilityClass, "WeldingType SectorType NumAngles", "NumAngles", "NUM_ANGLES=31"},
        {&zvpExtendedMeshShapeClass, "IndexStridingType MaterialIndexStridingType SubpartType SubpartTypesAndFlags",
         "SubpartTypesAndFlags",
         "SUBPART_TYPE_MASK=1 SUBPART_MATERIAL_INDICES_MASK=6 SUBPART_MATERIAL_INDICES_SHIFT=1 "
         "SUBPART_NUM_MATERIALS_MASK=65528 SUBPART_NUM_MATERIALS_SHIFT=3"},
        {&zvpMeshShapeClass, "MeshShapeIndexStridingType MeshShapeMaterialIndexStridingType",
         "MeshShapeIndexStridingType", "INDICES_INVALID=0 INDICES_INT16=1 INDICES_INT32=2 INDICES_MAX_ID=3"},
        {&zvpCompressedMeshShapeClass, "MaterialType", "MaterialType",
         "MATERIAL_NONE=0 MATERIAL_SINGLE_VALUE_PER_CHUNK=1 MATERIAL_ONE_BYTE_PER_TRIANGLE=2 "
         "MATERIAL_TWO_BYTES_PER_TRIANGLE=3 MATERIAL_FOUR_BYTES_PER_TRIANGLE=4"},
        {&zvpBvTreeShapeClass, "BvTreeType", "BvTreeType",
         "BVTREE_TAZU=0 BVTREE_TRISAMPLED_HEIGHTFIELD=1 BVTREE_STATIC_COMPOUND=2 BVTREE_COMPRESSED_MESH=3 "
         "BVTREE_USER=4 BVTREE_MAX=5"},
        {&zvpSampledHeightFieldShapeClass, "HeightFieldType", "HeightFieldType",
         "HEIGHTFIELD_STORAGE=0 HEIGHTFIELD_COMPRESSED=1 HEIGHTFIELD_USER=2 HEIGHTFIELD_MAX_ID=3"},
        {&zvpCollidableClass, "ForceCollideOntoPpuReasons", "ForceCollideOntoPpuReasons",
         "FORCE_PPU_USER_REQUEST=1 FORCE_PPU_SHAPE_REQUEST=2 FORCE_PPU_MODIFIER_REQUEST=4 FORCE_PPU_SHAPE_UNCHECKED=8"},
        {&zvpCylinderShapeClass, "VertexIdEncoding", "VertexIdEncoding",
         "VERTEX_ID_ENCODING_IS_BASE_A_SHIFT=7 VERTEX_ID_ENCODING_SIN_SIGN_SHIFT=6 "
         "VERTEX_ID_ENCODING_COS_SIGN_SHIFT=5 VERTEX_ID_ENCODING_IS_SIN_LESSER_SHIFT=4 "
         "VERTEX_ID_ENCODING_VALUE_MASK=15"},
        {&zvpConvexShapeClass, "WeldResult", "WeldResult",
         "WELD_RESULT_REJECT_CONTACT_POINT=0 WELD_RESULT_ACCEPT_CONTACT_POINT_MODIFIED=1 "
         "WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED=2"},
        {&zvpCapsuleShapeClass, "RayHitType", "RayHitType", "HIT_CAP0=0 HIT_CAP1=1 HIT_BODY=2"},
        {&zvpListShapeClass, "ListShapeFlags", "ListShapeFlags",
         "ALL_FLAGS_CLEAR=0 DISABLE_SPU_CACHE_FOR_LIST_CHILD_INFO=1"},
        {&zvcdShapeDispatchTypeClass, "ShapeDispatchTypeEnum", "ShapeDispatchTypeEnum",
         "CONVEX_IMPLICIT=0 CONVEX=1 HEIGHT_FIELD=2 COMPOSITE=3 USER=4 NUM_DISPATCH_TYPES=5"},
        {&zvcdShapeInfoCodecTypeClass, "ShapeInfoCodecTypeEnum", "ShapeInfoCodecTypeEnum",
         "NULL_CODEC=0 UFM358=1 MAX_NUM_CODECS=16"},
    };
    for (const EnumRow& row : rows)
    {
        SCOPED_TRACE(std::string(row.m_record->getName()) + "::" + row.m_name);
        // Compares the full list first, so an added enum is noticed even when no row describes its
        // items.
        EXPECT_EQ(enumsOf(row.m_record), row.m_enums);
        const zvClassEnum* e = row.m_record->getDeclaredEnumByName(row.m_name);
        // The enum is dereferenced on the next line, so a missing name has to stop the test here.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(itemsOf(*e), row.m_items);
    }

    // The shape type names: a bound that shares a value reads as the type before it.
    const zvClassEnum& types = zvcdShapeTypeEnum;
    // Counts names rather than distinct values, as some names share a value.
    EXPECT_EQ(types.getNumItems(), 39);
    const char* name = nullptr;
    // The lookup returns a status and writes the name through the pointer. The status is asserted
    // each time because name keeps its earlier text between calls, and a failed lookup could
    // otherwise be judged by the previous answer.
    ASSERT_EQ(types.getNameOfValue(0, &name), ZV_SUCCESS);
    EXPECT_STREQ(name, "SPHERE");
    ASSERT_EQ(types.getNameOfValue(22, &name), ZV_SUCCESS);
    EXPECT_STREQ(name, "BV_TREE");
    ASSERT_EQ(types.getNameOfValue(35, &name), ZV_SUCCESS);
    EXPECT_STREQ(name, "MAX_PPU_SHAPE_TYPE");
    // The argument is a value and not an index into the items, so a negative one can be found as
    // well.
    ASSERT_EQ(types.getNameOfValue(-1, &name), ZV_SUCCESS);
    EXPECT_STREQ(name, "ALL_SHAPE_TYPES");

    // The type byte is rewritten by every constructor: neither stored nor described.
    const zvClassMember* type = memberOf(&zvcdShapeClass, "type");
    EXPECT_EQ(type->getEnumClass(), nullptr);
    // The flag is tested through its mask, as in the walk over the stored members; that walk does
    // not reach this record, since zvcdShape has no row in s_expected.
    EXPECT_NE(type->getFlags() & M::SERIALIZE_IGNORED, 0);
    // In contrast to type, dispatchType is described by an enum, and it must be the published
    // object itself and not an equal copy.
    EXPECT_EQ(memberOf(&zvcdShapeClass, "dispatchType")->getEnumClass(), &zvcdShapeDispatchTypeEnum);
}
