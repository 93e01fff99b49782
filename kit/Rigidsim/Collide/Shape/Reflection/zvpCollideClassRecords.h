/*
 * Drives the declarations of the collide library's reflection data from a single macro list. The
 * list calls whatever macro it is given once per row, with a name and a kind. Here that macro
 * declares the record and its accessor, then uses the kind to decide whether a type info is
 * declared too. zvpCollideClassRecords.cpp runs the same list again to define the accessors, so
 * the two stay in step. The records themselves are written out by hand in the family units, such
 * as the height-field and mesh ones, which rely on these declarations to point at one another in
 * any order.
 */
#pragma once

// Class records of the collide library: shapes and their containers and
// filters, the mesh, height-field and convex families, their nested records,
// welding, collidables and broadphase handles. The records are constant data;
// the list below gives them in registration order, each with TYPE_INFO when
// the class has a hooked type info (CLASS##TypeInfo, its table filled at
// start-up), CONSTANT when its type info is wholly constant (a plain
// structure) or NONE (interfaces and abstract bases); the library's static
// lists are made from it.

class zvClass;
// A forward declaration is enough here, as the header only declares an extern array of this type.
// Code that indexes the array or reads an element needs the full definition from the reflection
// headers.
class zvClassEnum;
// Named only in extern declarations below, so the incomplete type suffices.
class zvTypeInfo;

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

// X is a macro taking (NAME, KIND). NAME is pasted into identifiers, so a nested class appears
// with its scope flattened: zvpSimpleMeshShape::Triangle is the row zvpSimpleMeshShapeTriangle. A
// new row also needs a matching NAMEClass definition in some unit, or the accessor made from the
// row fails to link. A base may follow its derived class, as zvpMeshMaterial follows
// zvpNamedMeshMaterial, so users of the list must not assume that parents come first. Rows carry
// no separators, so X supplies its own semicolons. Every row but the last needs its trailing
// backslash, and a line comment inside the list would swallow the rows after it.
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
    X(zvpSimpleMeshShapeTriangle, CONSTANT)                                                                            \
    X(zvpSimpleMeshShape, TYPE_INFO)                                                                                   \
    X(zvpMeshShapeSubpart, CONSTANT)                                                                                   \
    X(zvpMeshShape, TYPE_INFO)                                                                                         \
    X(zvpSampledHeightFieldShapeCoarseMinMaxLevel, CONSTANT)                                                           \
    X(zvpSampledHeightFieldShape, TYPE_INFO)                                                                           \
    X(zvpStorageExtendedMeshShapeMaterial, CONSTANT)                                                                   \
    X(zvpStorageExtendedMeshShapeMeshSubpartStorage, TYPE_INFO)                                                        \
    X(zvpStorageExtendedMeshShapeShapeSubpartStorage, TYPE_INFO)                                                       \
    X(zvpStorageExtendedMeshShape, TYPE_INFO)                                                                          \
    X(zvpExtendedMeshShapeSubpart, CONSTANT)                                                                           \
    X(zvpExtendedMeshShapeTrianglesSubpart, CONSTANT)                                                                  \
    X(zvpExtendedMeshShapeShapesSubpart, CONSTANT)                                                                     \
    X(zvpExtendedMeshShape, TYPE_INFO)                                                                                 \
    X(zvpCompressedMeshShapeChunk, CONSTANT)                                                                           \
    X(zvpCompressedMeshShapeBigTriangle, CONSTANT)                                                                     \
    X(zvpCompressedMeshShapeConvexPiece, CONSTANT)                                                                     \
    X(zvpCompressedMeshShape, TYPE_INFO)                                                                               \
    X(zvpWeldingUtility, CONSTANT)                                                                                     \
    X(zvpTypedBroadPhaseHandle, CONSTANT)                                                                              \
    X(zvpNamedMeshMaterial, CONSTANT)                                                                                  \
    X(zvpMultiRayShapeRay, CONSTANT)                                                                                   \
    X(zvpMultiRayShape, TYPE_INFO)                                                                                     \
    X(zvpMeshMaterial, CONSTANT)                                                                                       \
    X(zvpListShapeChildInfo, CONSTANT)                                                                                 \
    X(zvpListShape, TYPE_INFO)                                                                                         \
    X(zvpLinkedCollidable, CONSTANT)                                                                                   \
    X(zvpCollidableBoundingVolumeData, CONSTANT)                                                                       \
    X(zvpCollidable, CONSTANT)                                                                                         \
    X(zvpCdBody, CONSTANT)                                                                                             \
    X(zvpBroadPhaseHandle, CONSTANT)                                                                                   \
    X(zvpAgent1nSector, CONSTANT)                                                                                      \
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
    X(zvpNullCollisionFilter, TYPE_INFO)                                                                               \
    X(zvpMultiSphereShape, TYPE_INFO)                                                                                  \
    X(zvpGroupFilter, TYPE_INFO)                                                                                       \
    X(zvpDefaultConvexListFilter, TYPE_INFO)                                                                           \
    X(zvpCylinderShape, TYPE_INFO)                                                                                     \
    X(zvpConvexVerticesShape, TYPE_INFO)                                                                               \
    X(zvpConvexVerticesConnectivity, TYPE_INFO)                                                                        \
    X(zvpConvexTranslateShape, TYPE_INFO)                                                                              \
    X(zvpConvexTransformShape, TYPE_INFO)                                                                              \
    X(zvpConvexListShape, TYPE_INFO)                                                                                   \
    X(zvpCollisionFilterList, TYPE_INFO)                                                                               \
    X(zvpCapsuleShape, TYPE_INFO)                                                                                      \
    X(zvpBvShape, TYPE_INFO)                                                                                           \
    X(zvpBoxShape, TYPE_INFO)

/// A record's symbol and accessor; the internal library's header declares its records with it too.
#define ZVP_DECLARE_CLASS_RECORD(NAME)                                                                                 \
    extern const zvClass NAME##Class;                                                                                  \
    const zvClass* NAME##_staticClass();
// Pastes KIND onto a macro name to pick the type-info step. The row (zvpMeshMaterial, CONSTANT)
// gives zvpMeshMaterialClass, zvpMeshMaterial_staticClass() and, through
// ZVP_DECLARE_LISTED_TYPE_INFO_CONSTANT, zvpMeshMaterialTypeInfo. The row (zvpPlaneShape,
// TYPE_INFO) gives just the first two. A new kind needs a macro of its own with the matching
// suffix; without one the pasted name stays unexpanded and the row does not compile.
#define ZVP_DECLARE_LISTED_RECORD(NAME, KIND) ZVP_DECLARE_CLASS_RECORD(NAME) ZVP_DECLARE_LISTED_TYPE_INFO_##KIND(NAME)
// A wholly constant type info is declared here, so that its const definition has external linkage;
// the hooked ones are declared beside their loader hooks.
#define ZVP_DECLARE_LISTED_TYPE_INFO_CONSTANT(NAME) extern const zvTypeInfo NAME##TypeInfo;
// Expands to nothing, but has to exist because the pasted name is looked up for each TYPE_INFO
// row. The doubled TYPE_INFO in the name is the common prefix followed by the kind.
#define ZVP_DECLARE_LISTED_TYPE_INFO_TYPE_INFO(NAME)
// Also empty: a NONE row declares its record and accessor and no type info, so a class that
// becomes concrete has to change its kind in the list before a type info is declared for it.
#define ZVP_DECLARE_LISTED_TYPE_INFO_NONE(NAME)
// Runs at namespace scope, where a const object has internal linkage unless an earlier declaration
// says extern. The units that define the records therefore include this header ahead of their
// definitions, so that other units can link to them. Having all the names declared up front also
// lets a member table take the address of a record defined further down, or in another unit: the
// height-field tables use &zvpSingleShapeContainerClass this way.
ZVP_COLLIDE_CLASS_RECORDS(ZVP_DECLARE_LISTED_RECORD)

/// The welding enums (WeldingType, SectorType, NumAngles), shared by every
/// record with a welding-type member.
extern const zvClassEnum zvpWeldingUtilityEnums[3];
