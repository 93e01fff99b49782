#pragma once

// Class records of the collide library: shapes and their containers and
// filters, the mesh, height-field and convex families, their nested records,
// welding, collidables and broadphase handles. The records are constant data;
// zvpGetCollideClassRecords lists them in registration order for the class
// registration and the tools.

class zvClass;
class zvClassEnum;

#define ZVP_COLLIDE_CLASS_RECORDS(X)                                                                                   \
    X(zvpHeightFieldShape)                                                                                             \
    X(zvpShapeContainer)                                                                                               \
    X(zvpSingleShapeContainer)                                                                                         \
    X(zvpShapeCollectionFilter)                                                                                        \
    X(zvpShapeCollection)                                                                                              \
    X(zvpRayShapeCollectionFilter)                                                                                     \
    X(zvpRayCollidableFilter)                                                                                          \
    X(zvpPhantomCallbackShape)                                                                                         \
    X(zvpConvexShape)                                                                                                  \
    X(zvpConvexTransformShapeBase)                                                                                     \
    X(zvpConvexListFilter)                                                                                             \
    X(zvpCollisionFilter)                                                                                              \
    X(zvpCollidableCollidableFilter)                                                                                   \
    X(zvpBvTreeShape)                                                                                                  \
    X(zvTazuBvTreeShapeBase)                                                                                           \
    X(zvpTazuBvTreeShape)                                                                                              \
    X(zvpSimpleMeshShapeTriangle)                                                                                      \
    X(zvpSimpleMeshShape)                                                                                              \
    X(zvpMeshShapeSubpart)                                                                                             \
    X(zvpMeshShape)                                                                                                    \
    X(zvpSampledHeightFieldShapeCoarseMinMaxLevel)                                                                     \
    X(zvpSampledHeightFieldShape)                                                                                      \
    X(zvpStorageExtendedMeshShapeMaterial)                                                                             \
    X(zvpStorageExtendedMeshShapeMeshSubpartStorage)                                                                   \
    X(zvpStorageExtendedMeshShapeShapeSubpartStorage)                                                                  \
    X(zvpStorageExtendedMeshShape)                                                                                     \
    X(zvpExtendedMeshShapeSubpart)                                                                                     \
    X(zvpExtendedMeshShapeTrianglesSubpart)                                                                            \
    X(zvpExtendedMeshShapeShapesSubpart)                                                                               \
    X(zvpExtendedMeshShape)                                                                                            \
    X(zvpCompressedMeshShapeChunk)                                                                                     \
    X(zvpCompressedMeshShapeBigTriangle)                                                                               \
    X(zvpCompressedMeshShapeConvexPiece)                                                                               \
    X(zvpCompressedMeshShape)                                                                                          \
    X(zvpWeldingUtility)                                                                                               \
    X(zvpTypedBroadPhaseHandle)                                                                                        \
    X(zvpNamedMeshMaterial)                                                                                            \
    X(zvpMultiRayShapeRay)                                                                                             \
    X(zvpMultiRayShape)                                                                                                \
    X(zvpMeshMaterial)                                                                                                 \
    X(zvpListShapeChildInfo)                                                                                           \
    X(zvpListShape)                                                                                                    \
    X(zvpLinkedCollidable)                                                                                             \
    X(zvpCollidableBoundingVolumeData)                                                                                 \
    X(zvpCollidable)                                                                                                   \
    X(zvpCdBody)                                                                                                       \
    X(zvpBroadPhaseHandle)                                                                                             \
    X(zvpStorageMeshShapeSubpartStorage)                                                                               \
    X(zvpStorageMeshShape)                                                                                             \
    X(zvpFastMeshShape)                                                                                                \
    X(zvpTriSampledHeightFieldCollection)                                                                              \
    X(zvpTriSampledHeightFieldBvTreeShape)                                                                             \
    X(zvpStorageSampledHeightFieldShape)                                                                               \
    X(zvpPlaneShape)                                                                                                   \
    X(zvpCompressedSampledHeightFieldShape)                                                                            \
    X(zvpConvexPieceMeshShape)                                                                                         \
    X(zvpTriangleShape)                                                                                                \
    X(zvpTransformShape)                                                                                               \
    X(zvpSphereShape)                                                                                                  \
    X(zvpSphereRepShape)                                                                                               \
    X(zvpShapeInfo)                                                                                                    \
    X(zvpShapeBase)                                                                                                    \
    X(zvpShape)                                                                                                        \
    X(zvpRemoveTerminalsTazuModifier)                                                                                  \
    X(zvpNullCollisionFilter)                                                                                          \
    X(zvpMultiSphereShape)                                                                                             \
    X(zvpGroupFilter)                                                                                                  \
    X(zvpDefaultConvexListFilter)                                                                                      \
    X(zvpCylinderShape)                                                                                                \
    X(zvpConvexVerticesShape)                                                                                          \
    X(zvpConvexVerticesConnectivity)                                                                                   \
    X(zvpConvexTranslateShape)                                                                                         \
    X(zvpConvexTransformShape)                                                                                         \
    X(zvpConvexListShape)                                                                                              \
    X(zvpCollisionFilterList)                                                                                          \
    X(zvpCapsuleShape)                                                                                                 \
    X(zvpBvShape)                                                                                                      \
    X(zvpBoxShape)

/// A record's symbol and accessor; the internal library's header declares its records with it too.
#define ZVP_DECLARE_CLASS_RECORD(NAME)                                                                                 \
    extern const zvClass NAME##Class;                                                                                  \
    const zvClass* NAME##_staticClass();
ZVP_COLLIDE_CLASS_RECORDS(ZVP_DECLARE_CLASS_RECORD)

/// The welding enums (WeldingType, SectorType, NumAngles), shared by every
/// record with a welding-type member.
extern const zvClassEnum zvpWeldingUtilityEnums[3];

/// The records above in registration order, null-terminated.
const zvClass* const* zvpGetCollideClassRecords();
