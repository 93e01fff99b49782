#pragma once

// Class records of the collide library: shapes and their containers and
// filters, the mesh, height-field and convex families, their nested records,
// welding, collidables and broadphase handles. The records are constant data;
// the list below gives them in registration order, each with TYPE_INFO when
// the class has a type info (CLASS##TypeInfo, its table filled at start-up)
// or NONE; the library's static lists are made from it.

class zvClass;
class zvClassEnum;

#define ZVP_COLLIDE_CLASS_RECORDS(X)                                                                                   \
    X(zvpHeightFieldShape, NONE)                                                                                       \
    X(zvpShapeContainer, NONE)                                                                                         \
    X(zvpSingleShapeContainer, TYPE_INFO)                                                                              \
    X(zvpShapeCollectionFilter, NONE)                                                                                  \
    X(zvpShapeCollection, NONE)                                                                                        \
    X(zvpRayShapeCollectionFilter, NONE)                                                                               \
    X(zvpRayCollidableFilter, NONE)                                                                                    \
    X(zvpPhantomCallbackShape, NONE)                                                                                   \
    X(zvpConvexShape, NONE)                                                                                            \
    X(zvpConvexTransformShapeBase, NONE)                                                                               \
    X(zvpConvexListFilter, NONE)                                                                                       \
    X(zvpCollisionFilter, NONE)                                                                                        \
    X(zvpCollidableCollidableFilter, NONE)                                                                             \
    X(zvpBvTreeShape, NONE)                                                                                            \
    X(zvTazuBvTreeShapeBase, NONE)                                                                                     \
    X(zvpTazuBvTreeShape, TYPE_INFO)                                                                                   \
    X(zvpSimpleMeshShapeTriangle, NONE)                                                                                \
    X(zvpSimpleMeshShape, TYPE_INFO)                                                                                   \
    X(zvpMeshShapeSubpart, NONE)                                                                                       \
    X(zvpMeshShape, TYPE_INFO)                                                                                         \
    X(zvpSampledHeightFieldShapeCoarseMinMaxLevel, NONE)                                                               \
    X(zvpSampledHeightFieldShape, TYPE_INFO)                                                                           \
    X(zvpStorageExtendedMeshShapeMaterial, NONE)                                                                       \
    X(zvpStorageExtendedMeshShapeMeshSubpartStorage, TYPE_INFO)                                                        \
    X(zvpStorageExtendedMeshShapeShapeSubpartStorage, TYPE_INFO)                                                       \
    X(zvpStorageExtendedMeshShape, TYPE_INFO)                                                                          \
    X(zvpExtendedMeshShapeSubpart, NONE)                                                                               \
    X(zvpExtendedMeshShapeTrianglesSubpart, NONE)                                                                      \
    X(zvpExtendedMeshShapeShapesSubpart, NONE)                                                                         \
    X(zvpExtendedMeshShape, TYPE_INFO)                                                                                 \
    X(zvpCompressedMeshShapeChunk, NONE)                                                                               \
    X(zvpCompressedMeshShapeBigTriangle, NONE)                                                                         \
    X(zvpCompressedMeshShapeConvexPiece, NONE)                                                                         \
    X(zvpCompressedMeshShape, TYPE_INFO)                                                                               \
    X(zvpWeldingUtility, NONE)                                                                                         \
    X(zvpTypedBroadPhaseHandle, NONE)                                                                                  \
    X(zvpNamedMeshMaterial, NONE)                                                                                      \
    X(zvpMultiRayShapeRay, NONE)                                                                                       \
    X(zvpMultiRayShape, TYPE_INFO)                                                                                     \
    X(zvpMeshMaterial, NONE)                                                                                           \
    X(zvpListShapeChildInfo, NONE)                                                                                     \
    X(zvpListShape, TYPE_INFO)                                                                                         \
    X(zvpLinkedCollidable, NONE)                                                                                       \
    X(zvpCollidableBoundingVolumeData, NONE)                                                                           \
    X(zvpCollidable, NONE)                                                                                             \
    X(zvpCdBody, NONE)                                                                                                 \
    X(zvpBroadPhaseHandle, NONE)                                                                                       \
    X(zvpStorageMeshShapeSubpartStorage, TYPE_INFO)                                                                    \
    X(zvpStorageMeshShape, TYPE_INFO)                                                                                  \
    X(zvpFastMeshShape, TYPE_INFO)                                                                                     \
    X(zvpTriSampledHeightFieldCollection, TYPE_INFO)                                                                   \
    X(zvpTriSampledHeightFieldBvTreeShape, TYPE_INFO)                                                                  \
    X(zvpStorageSampledHeightFieldShape, TYPE_INFO)                                                                    \
    X(zvpPlaneShape, TYPE_INFO)                                                                                        \
    X(zvpCompressedSampledHeightFieldShape, TYPE_INFO)                                                                 \
    X(zvpConvexPieceMeshShape, TYPE_INFO)                                                                              \
    X(zvpTriangleShape, TYPE_INFO)                                                                                     \
    X(zvpTransformShape, TYPE_INFO)                                                                                    \
    X(zvpSphereShape, TYPE_INFO)                                                                                       \
    X(zvpSphereRepShape, TYPE_INFO)                                                                                    \
    X(zvpShapeInfo, TYPE_INFO)                                                                                         \
    X(zvpShapeBase, TYPE_INFO)                                                                                         \
    X(zvpShape, TYPE_INFO)                                                                                             \
    X(zvpRemoveTerminalsTazuModifier, TYPE_INFO)                                                                       \
    X(zvpNullCollisionFilter, NONE)                                                                                    \
    X(zvpMultiSphereShape, TYPE_INFO)                                                                                  \
    X(zvpGroupFilter, NONE)                                                                                            \
    X(zvpDefaultConvexListFilter, NONE)                                                                                \
    X(zvpCylinderShape, TYPE_INFO)                                                                                     \
    X(zvpConvexVerticesShape, TYPE_INFO)                                                                               \
    X(zvpConvexVerticesConnectivity, TYPE_INFO)                                                                        \
    X(zvpConvexTranslateShape, TYPE_INFO)                                                                              \
    X(zvpConvexTransformShape, TYPE_INFO)                                                                              \
    X(zvpConvexListShape, TYPE_INFO)                                                                                   \
    X(zvpCollisionFilterList, NONE)                                                                                    \
    X(zvpCapsuleShape, TYPE_INFO)                                                                                      \
    X(zvpBvShape, TYPE_INFO)                                                                                           \
    X(zvpBoxShape, TYPE_INFO)

/// A record's symbol and accessor; the internal library's header declares its records with it too.
#define ZVP_DECLARE_CLASS_RECORD(NAME)                                                                                 \
    extern const zvClass NAME##Class;                                                                                  \
    const zvClass* NAME##_staticClass();
#define ZVP_DECLARE_LISTED_RECORD(NAME, KIND) ZVP_DECLARE_CLASS_RECORD(NAME)
ZVP_COLLIDE_CLASS_RECORDS(ZVP_DECLARE_LISTED_RECORD)

/// A row of a record list as an entry of the module's static lists (ZV_STATIC_LIST_ENTRY, defined by the module
/// unit), and the start-up step that gives a row's type info its virtual table.
#define ZVP_STATIC_LIST_ROW(NAME, KIND) ZVP_STATIC_LIST_ROW_##KIND(NAME)
#define ZVP_STATIC_LIST_ROW_TYPE_INFO(NAME) ZV_STATIC_LIST_ENTRY(VTABLE, NAME##Class, NAME##TypeInfo)
#define ZVP_STATIC_LIST_ROW_NONE(NAME) ZV_STATIC_LIST_ENTRY(NONE, NAME##Class, NAME##Class)
#define ZVP_SET_LISTED_VTABLE(NAME, KIND) ZVP_SET_LISTED_VTABLE_##KIND(NAME)
#define ZVP_SET_LISTED_VTABLE_TYPE_INFO(NAME) NAME##TypeInfo.m_vtable = NAME##_getVtable();
#define ZVP_SET_LISTED_VTABLE_NONE(NAME)

/// The welding enums (WeldingType, SectorType, NumAngles), shared by every
/// record with a welding-type member.
extern const zvClassEnum zvpWeldingUtilityEnums[3];
