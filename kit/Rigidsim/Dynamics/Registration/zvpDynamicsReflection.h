#pragma once

// Class records and loader entry points of the dynamics classes: constraint
// instances and chains, the chain, generic and wrapper constraint data, the
// motions, phantoms, pair filters, breakable materials, the physics system,
// the simulation, the rigid body and the world's construction record, and the
// plain finish steps of the scheme and the contact atom.

#include <Physics/Constraint/Registration/zvpFinishHooks.h>

class zvpGenericConstraintDataScheme;
struct zvpSimpleContactConstraintAtom;

/// The library's records in link order (the static lists take them from here, grouped by kind: type infos filled
/// at start-up, then the constant ones, then records only), each with its kind, parent record and finish step:
///   TYPE_INFO          the loader creates it: finish constructor (the fix-up given, or none), in-place clean-up,
///                      virtual table and a type info whose table is filled at start-up;
///   OWN_FINISH         the same with the class's own finish function;
///   OUTSIDE_TYPE_INFO  the same, its record and hooks defined beside the class;
///   CONSTANT           a plain record with a wholly constant type info;
///   NONE               a record only (abstract bases);
///   OUTSIDE_NONE       a record only, defined beside the class.
#define ZVP_DYNAMICS_CLASS_RECORDS(X)                                                                                  \
    X(zvpWorldObject, NONE, &zvReferencedObjectClass, ZV_NULL)                                                         \
    X(zvpUnaryAction, OUTSIDE_NONE, ZV_NULL, ZV_NULL)                                                                  \
    X(zvpShapePhantom, NONE, &zvpPhantomClass, ZV_NULL)                                                                \
    X(zvpPhantom, NONE, &zvpWorldObjectClass, ZV_NULL)                                                                 \
    X(zvpMotion, NONE, &zvReferencedObjectClass, ZV_NULL)                                                              \
    X(zvpConstraintChainData, NONE, &zvpConstraintDataClass, ZV_NULL)                                                  \
    X(zvpBreakableMultiMaterialInverseMappingDescriptor, CONSTANT, ZV_NULL, ZV_NULL)                                   \
    X(zvpBreakableMultiMaterialInverseMapping, TYPE_INFO, &zvReferencedObjectClass, ZV_NULL)                           \
    X(zvpBreakableMultiMaterial, NONE, &zvpBreakableMaterialClass, ZV_NULL)                                            \
    X(zvpBreakableMaterial, NONE, &zvReferencedObjectClass, ZV_NULL)                                                   \
    X(zvpBreakableBodyController, TYPE_INFO, &zvReferencedObjectClass, ZV_NULL)                                        \
    X(zvpBreakableBody, NONE, &zvReferencedObjectClass, ZV_NULL)                                                       \
    X(zvpBinaryAction, OUTSIDE_NONE, ZV_NULL, ZV_NULL)                                                                 \
    X(zvpArrayAction, OUTSIDE_NONE, ZV_NULL, ZV_NULL)                                                                  \
    X(zvpAction, OUTSIDE_NONE, ZV_NULL, ZV_NULL)                                                                       \
    X(zvWorldMemoryAvailableWatchDog, OUTSIDE_NONE, ZV_NULL, ZV_NULL)                                                  \
    X(zvpPoweredChainDataConstraintInfo, CONSTANT, ZV_NULL, ZV_NULL)                                                   \
    X(zvpPoweredChainData, TYPE_INFO, &zvpConstraintChainDataClass, &dataFix<zvpPoweredChainData>)                     \
    X(zvpCenterOfMassChangerModifierConstraintAtom, CONSTANT, &zvpModifierConstraintAtomClass, ZV_NULL)                \
    X(zvpIgnoreModifierConstraintAtom, CONSTANT, &zvpModifierConstraintAtomClass, ZV_NULL)                             \
    X(zvpMassChangerModifierConstraintAtom, CONSTANT, &zvpModifierConstraintAtomClass, ZV_NULL)                        \
    X(zvpModifierConstraintAtom, CONSTANT, &zvpConstraintAtomClass, ZV_NULL)                                           \
    X(zvpMovingSurfaceModifierConstraintAtom, CONSTANT, &zvpModifierConstraintAtomClass, ZV_NULL)                      \
    X(zvpSoftContactModifierConstraintAtom, CONSTANT, &zvpModifierConstraintAtomClass, ZV_NULL)                        \
    X(zvpViscousSurfaceModifierConstraintAtom, CONSTANT, &zvpModifierConstraintAtomClass, ZV_NULL)                     \
    X(zvpStiffSpringChainDataConstraintInfo, CONSTANT, ZV_NULL, ZV_NULL)                                               \
    X(zvpStiffSpringChainData, TYPE_INFO, &zvpConstraintChainDataClass, &dataFix<zvpStiffSpringChainData>)             \
    X(zvpSimpleShapePhantomCollisionDetail, CONSTANT, ZV_NULL, ZV_NULL)                                                \
    X(zvpSimpleShapePhantom, TYPE_INFO, &zvpShapePhantomClass, &shapePhantomFix<zvpSimpleShapePhantom>)                \
    X(zvpSimpleContactConstraintAtom, CONSTANT, &zvpConstraintAtomClass, ZV_NULL)                                      \
    X(zvpPairCollisionFilterMapPairFilterKeyOverrideType, CONSTANT, ZV_NULL, ZV_NULL)                                  \
    X(zvpPairCollisionFilter, TYPE_INFO, &zvpCollisionFilterClass, &pairFilterFix<zvpPairCollisionFilter>)             \
    X(zvpMaterial, CONSTANT, ZV_NULL, ZV_NULL)                                                                         \
    X(zvpGenericConstraintDataSchemeConstraintInfo, CONSTANT, ZV_NULL, ZV_NULL)                                        \
    X(zvpGenericConstraintDataScheme, CONSTANT, ZV_NULL, ZV_NULL)                                                      \
    X(zvpEntitySmallArraySerializeOverrideType, CONSTANT, ZV_NULL, ZV_NULL)                                            \
    X(zvpEntitySpuCollisionCallback, CONSTANT, ZV_NULL, ZV_NULL)                                                       \
    X(zvpEntityExtendedListeners, CONSTANT, ZV_NULL, ZV_NULL)                                                          \
    X(zvpEntity, OWN_FINISH, &zvpWorldObjectClass, &zvpEntity::finishLoaded<zvpEntity>)                                \
    X(zvpConstraintInstanceSmallArraySerializeOverrideType, CONSTANT, ZV_NULL, ZV_NULL)                                \
    X(zvpConstraintInstance, TYPE_INFO, &zvReferencedObjectClass, &instanceFix<zvpConstraintInstance>)                 \
    X(zvpBallSocketChainDataConstraintInfo, CONSTANT, ZV_NULL, ZV_NULL)                                                \
    X(zvpBallSocketChainData, TYPE_INFO, &zvpConstraintChainDataClass, &dataFix<zvpBallSocketChainData>)               \
    X(zvpWorldCinfo, OUTSIDE_TYPE_INFO, ZV_NULL, ZV_NULL)                                                              \
    X(zvpWorld, TYPE_INFO, &zvReferencedObjectClass, ZV_NULL)                                                          \
    X(zvpThinBoxMotion, TYPE_INFO, &zvpBoxMotionClass, &motionFix<zvpThinBoxMotion>)                                   \
    X(zvpStaticCompoundShapeBreakableMaterial, TYPE_INFO, &zvpBreakableMultiMaterialClass, ZV_NULL)                    \
    X(zvpSphereMotion, TYPE_INFO, &zvpMotionClass, &motionFix<zvpSphereMotion>)                                        \
    X(zvpSimulation, TYPE_INFO, &zvReferencedObjectClass, ZV_NULL)                                                     \
    X(zvpSimpleBreakableMaterial, TYPE_INFO, &zvpBreakableMaterialClass, &simpleMaterialFix)                           \
    X(zvpRigidBody, OWN_FINISH, &zvpEntityClass, &zvpEntity::finishLoaded<zvpRigidBody>)                               \
    X(zvpPhysicsSystem, TYPE_INFO, &zvReferencedObjectClass, ZV_NULL)                                                  \
    X(zvpKeyframedRigidMotion, TYPE_INFO, &zvpMotionClass, &motionFix<zvpKeyframedRigidMotion>)                        \
    X(zvpMaxSizeMotion, TYPE_INFO, &zvpKeyframedRigidMotionClass, &motionFix<zvpMaxSizeMotion>)                        \
    X(zvpMalleableConstraintData, TYPE_INFO, &zvpWrappedConstraintDataClass, &wrapperFix<zvpMalleableConstraintData>)  \
    X(zvpListShapeBreakableMaterial, TYPE_INFO, &zvpBreakableMultiMaterialClass, ZV_NULL)                              \
    X(zvpGenericConstraintData, TYPE_INFO, &zvpConstraintDataClass, &dataFix<zvpGenericConstraintData>)                \
    X(zvpFixedRigidMotion, TYPE_INFO, &zvpKeyframedRigidMotionClass, &motionFix<zvpFixedRigidMotion>)                  \
    X(zvpExtendedMeshShapeBreakableMaterial, TYPE_INFO, &zvpBreakableMultiMaterialClass, ZV_NULL)                      \
    X(zvpDefaultWorldMemoryWatchDog, TYPE_INFO, &zvWorldMemoryAvailableWatchDogClass, ZV_NULL)                         \
    X(zvpConstraintCollisionFilter, TYPE_INFO, &zvpPairCollisionFilterClass,                                           \
      &pairFilterFix<zvpConstraintCollisionFilter>)                                                                    \
    X(zvpConstraintChainInstanceAction, TYPE_INFO, &zvpActionClass, &chainActionFix)                                   \
    X(zvpConstraintChainInstance, TYPE_INFO, &zvpConstraintInstanceClass, &instanceFix<zvpConstraintChainInstance>)    \
    X(zvpCharacterMotion, TYPE_INFO, &zvpMotionClass, &motionFix<zvpCharacterMotion>)                                  \
    X(zvpCachingShapePhantom, TYPE_INFO, &zvpShapePhantomClass, &shapePhantomFix<zvpCachingShapePhantom>)              \
    X(zvpBreakableShape, TYPE_INFO, &zvReferencedObjectClass, ZV_NULL)                                                 \
    X(zvpBreakableConstraintData, TYPE_INFO, &zvpWrappedConstraintDataClass, &wrapperFix<zvpBreakableConstraintData>)  \
    X(zvpBoxMotion, TYPE_INFO, &zvpMotionClass, &motionFix<zvpBoxMotion>)                                              \
    X(zvpAabbPhantom, TYPE_INFO, &zvpPhantomClass, &aabbPhantomFix)

#define ZVP_DECLARE_DYNAMICS_LISTED(NAME, KIND, PARENT, FIX) ZVP_DECLARE_DYNAMICS_LISTED_##KIND(NAME)
#define ZVP_DECLARE_DYNAMICS_LISTED_TYPE_INFO(NAME) ZVP_DECLARE_FINISH_HOOKS(NAME)
#define ZVP_DECLARE_DYNAMICS_LISTED_OWN_FINISH(NAME) ZVP_DECLARE_FINISH_HOOKS(NAME)
#define ZVP_DECLARE_DYNAMICS_LISTED_OUTSIDE_TYPE_INFO(NAME) ZVP_DECLARE_FINISH_HOOKS(NAME)
#define ZVP_DECLARE_DYNAMICS_LISTED_CONSTANT(NAME)                                                                     \
    ZVP_DECLARE_CLASS_RECORD(NAME)                                                                                     \
    extern const zvTypeInfo NAME##TypeInfo;
#define ZVP_DECLARE_DYNAMICS_LISTED_NONE(NAME) ZVP_DECLARE_CLASS_RECORD(NAME)
#define ZVP_DECLARE_DYNAMICS_LISTED_OUTSIDE_NONE(NAME) ZVP_DECLARE_CLASS_RECORD(NAME)
ZVP_DYNAMICS_CLASS_RECORDS(ZVP_DECLARE_DYNAMICS_LISTED)
#undef ZVP_DECLARE_DYNAMICS_LISTED
#undef ZVP_DECLARE_DYNAMICS_LISTED_TYPE_INFO
#undef ZVP_DECLARE_DYNAMICS_LISTED_OWN_FINISH
#undef ZVP_DECLARE_DYNAMICS_LISTED_OUTSIDE_TYPE_INFO
#undef ZVP_DECLARE_DYNAMICS_LISTED_CONSTANT
#undef ZVP_DECLARE_DYNAMICS_LISTED_NONE
#undef ZVP_DECLARE_DYNAMICS_LISTED_OUTSIDE_NONE

/// A row's static-list kind, its static-list row and its start-up step.
#define ZVP_DYNAMICS_LIST_KIND_TYPE_INFO TYPE_INFO
#define ZVP_DYNAMICS_LIST_KIND_OWN_FINISH TYPE_INFO
#define ZVP_DYNAMICS_LIST_KIND_OUTSIDE_TYPE_INFO TYPE_INFO
#define ZVP_DYNAMICS_LIST_KIND_CONSTANT CONSTANT
#define ZVP_DYNAMICS_LIST_KIND_NONE NONE
#define ZVP_DYNAMICS_LIST_KIND_OUTSIDE_NONE NONE
#define ZVP_DYNAMICS_APPLY_LISTED(MACRO, NAME, KIND) MACRO(NAME, KIND)
#define ZVP_DYNAMICS_LIST_ROW(NAME, KIND, PARENT, FIX)                                                                 \
    ZVP_DYNAMICS_APPLY_LISTED(ZV_STATIC_LIST_ROW, NAME, ZVP_DYNAMICS_LIST_KIND_##KIND)
#define ZVP_DYNAMICS_SET_VTABLE(NAME, KIND, PARENT, FIX)                                                               \
    ZVP_DYNAMICS_APPLY_LISTED(ZV_SET_LISTED_VTABLE, NAME, ZVP_DYNAMICS_LIST_KIND_##KIND)

/// Sizes recounted from the loaded program, which is emptied with a report when it is not sound.
void zvpGenericConstraintDataScheme_finish(zvpGenericConstraintDataScheme& scheme, int finishFlag);
/// When finishing: the properties striding from the user-data counts; a point count, capacity or size that do
/// not fit together leave the atom empty, with a report.
void zvpSimpleContactConstraintAtom_finish(zvpSimpleContactConstraintAtom& atom, int finishFlag);

/// The stored form of a small array (entity and constraint instance members): data, size, capacity and flags.
struct zvpSmallArraySerializeOverrideType
{
    void* m_data;
    zvUint16 m_size;
    zvUint16 m_capacityAndFlags;
};

/// The library's class records in link order, null-terminated.
const zvClass* const* zvpDynamicsReflection_getClassList();

/// Start-up: the type infos get their virtual tables.
void zvpDynamicsReflection_setVtables();

/// Do nothing; the kit's product-feature initialisation calls them.
void zvpDynamicsFeatureStubA();
void zvpDynamicsFeatureStubB();
void zvpDynamicsFeatureStubC();
