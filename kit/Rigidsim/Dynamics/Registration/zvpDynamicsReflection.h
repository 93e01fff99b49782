#pragma once

// Class records and loader entry points of the dynamics classes: constraint
// instances and chains, the chain, generic and wrapper constraint data, the
// motions, phantoms, pair filters, breakable materials, the physics system,
// the simulation, the rigid body and the world's construction record, and the
// plain finish steps of the scheme and the contact atom.

#include <Physics/Constraint/Registration/zvpFinishHooks.h>

class zvpGenericConstraintDataScheme;
struct zvpSimpleContactConstraintAtom;

#define ZVP_DYNAMICS_HOOKED_CLASSES(X)                                                                                 \
    X(zvpConstraintInstance, &zvReferencedObjectClass, &instanceFix<zvpConstraintInstance>)                            \
    X(zvpConstraintChainInstance, &zvpConstraintInstanceClass, &instanceFix<zvpConstraintChainInstance>)               \
    X(zvpConstraintChainInstanceAction, &zvpActionClass, &chainActionFix)                                              \
    X(zvpBallSocketChainData, &zvpConstraintChainDataClass, &dataFix<zvpBallSocketChainData>)                          \
    X(zvpStiffSpringChainData, &zvpConstraintChainDataClass, &dataFix<zvpStiffSpringChainData>)                        \
    X(zvpPoweredChainData, &zvpConstraintChainDataClass, &dataFix<zvpPoweredChainData>)                                \
    X(zvpGenericConstraintData, &zvpConstraintDataClass, &dataFix<zvpGenericConstraintData>)                           \
    X(zvpBoxMotion, &zvpMotionClass, &motionFix<zvpBoxMotion>)                                                         \
    X(zvpThinBoxMotion, &zvpBoxMotionClass, &motionFix<zvpThinBoxMotion>)                                              \
    X(zvpSphereMotion, &zvpMotionClass, &motionFix<zvpSphereMotion>)                                                   \
    X(zvpKeyframedRigidMotion, &zvpMotionClass, &motionFix<zvpKeyframedRigidMotion>)                                   \
    X(zvpMaxSizeMotion, &zvpKeyframedRigidMotionClass, &motionFix<zvpMaxSizeMotion>)                                   \
    X(zvpFixedRigidMotion, &zvpKeyframedRigidMotionClass, &motionFix<zvpFixedRigidMotion>)                             \
    X(zvpCharacterMotion, &zvpMotionClass, &motionFix<zvpCharacterMotion>)                                             \
    X(zvpAabbPhantom, &zvpPhantomClass, &aabbPhantomFix)                                                               \
    X(zvpSimpleShapePhantom, &zvpShapePhantomClass, &shapePhantomFix<zvpSimpleShapePhantom>)                           \
    X(zvpCachingShapePhantom, &zvpShapePhantomClass, &shapePhantomFix<zvpCachingShapePhantom>)                         \
    X(zvpPhysicsSystem, &zvReferencedObjectClass, ZV_NULL)                                                             \
    X(zvpPairCollisionFilter, &zvpCollisionFilterClass, &pairFilterFix<zvpPairCollisionFilter>)                        \
    X(zvpConstraintCollisionFilter, &zvpPairCollisionFilterClass, &pairFilterFix<zvpConstraintCollisionFilter>)        \
    X(zvpSimpleBreakableMaterial, &zvpBreakableMaterialClass, &simpleMaterialFix)                                      \
    X(zvpStaticCompoundShapeBreakableMaterial, &zvpBreakableMultiMaterialClass, ZV_NULL)                               \
    X(zvpListShapeBreakableMaterial, &zvpBreakableMultiMaterialClass, ZV_NULL)                                         \
    X(zvpExtendedMeshShapeBreakableMaterial, &zvpBreakableMultiMaterialClass, ZV_NULL)                                 \
    X(zvpBreakableMultiMaterialInverseMapping, &zvReferencedObjectClass, ZV_NULL)                                      \
    X(zvpBreakableBodyController, &zvReferencedObjectClass, ZV_NULL)                                                   \
    X(zvpBreakableShape, &zvReferencedObjectClass, ZV_NULL)                                                            \
    X(zvpMalleableConstraintData, &zvpWrappedConstraintDataClass, &wrapperFix<zvpMalleableConstraintData>)             \
    X(zvpBreakableConstraintData, &zvpWrappedConstraintDataClass, &wrapperFix<zvpBreakableConstraintData>)             \
    X(zvpSimulation, &zvReferencedObjectClass, ZV_NULL)                                                                \
    X(zvpWorld, &zvReferencedObjectClass, ZV_NULL)                                                                     \
    X(zvpDefaultWorldMemoryWatchDog, &zvWorldMemoryAvailableWatchDogClass, ZV_NULL)

/// Classes that bring their own finish function.
#define ZVP_DYNAMICS_SELF_FINISHED_CLASSES(X)                                                                          \
    X(zvpEntity, &zvpWorldObjectClass, &zvpEntity::finishLoaded<zvpEntity>)                                            \
    X(zvpRigidBody, &zvpEntityClass, &zvpEntity::finishLoaded<zvpRigidBody>)

/// Records and entries defined beside their classes, listed here: records only, then classes with a type info.
#define ZVP_DYNAMICS_OUTSIDE_RECORDS(X)                                                                                \
    X(zvpAction)                                                                                                       \
    X(zvpUnaryAction)                                                                                                  \
    X(zvpBinaryAction)                                                                                                 \
    X(zvpArrayAction)                                                                                                  \
    X(zvWorldMemoryAvailableWatchDog)
#define ZVP_DYNAMICS_OUTSIDE_HOOKED(X) X(zvpWorldCinfo)

/// Records without a type info (abstract bases).
#define ZVP_DYNAMICS_RECORD_CLASSES(X)                                                                                 \
    X(zvpMotion, &zvReferencedObjectClass)                                                                             \
    X(zvpConstraintChainData, &zvpConstraintDataClass)                                                                 \
    X(zvpWorldObject, &zvReferencedObjectClass)                                                                        \
    X(zvpPhantom, &zvpWorldObjectClass)                                                                                \
    X(zvpShapePhantom, &zvpPhantomClass)                                                                               \
    X(zvpBreakableMaterial, &zvReferencedObjectClass)                                                                  \
    X(zvpBreakableMultiMaterial, &zvpBreakableMaterialClass)                                                           \
    X(zvpBreakableBody, &zvReferencedObjectClass)

/// Plain records with a wholly constant type info.
#define ZVP_DYNAMICS_CONSTANT_CLASSES(X)                                                                               \
    X(zvpBallSocketChainDataConstraintInfo, ZV_NULL)                                                                   \
    X(zvpStiffSpringChainDataConstraintInfo, ZV_NULL)                                                                  \
    X(zvpPoweredChainDataConstraintInfo, ZV_NULL)                                                                      \
    X(zvpGenericConstraintDataSchemeConstraintInfo, ZV_NULL)                                                           \
    X(zvpGenericConstraintDataScheme, ZV_NULL)                                                                         \
    X(zvpSimpleContactConstraintAtom, &zvpConstraintAtomClass)                                                         \
    X(zvpSimpleShapePhantomCollisionDetail, ZV_NULL)                                                                   \
    X(zvpEntityExtendedListeners, ZV_NULL)                                                                             \
    X(zvpEntitySpuCollisionCallback, ZV_NULL)                                                                          \
    X(zvpMaterial, ZV_NULL)                                                                                            \
    X(zvpBreakableMultiMaterialInverseMappingDescriptor, ZV_NULL)                                                      \
    X(zvpPairCollisionFilterMapPairFilterKeyOverrideType, ZV_NULL)                                                     \
    X(zvpEntitySmallArraySerializeOverrideType, ZV_NULL)                                                               \
    X(zvpConstraintInstanceSmallArraySerializeOverrideType, ZV_NULL)                                                   \
    X(zvpModifierConstraintAtom, &zvpConstraintAtomClass)                                                              \
    X(zvpSoftContactModifierConstraintAtom, &zvpModifierConstraintAtomClass)                                           \
    X(zvpMassChangerModifierConstraintAtom, &zvpModifierConstraintAtomClass)                                           \
    X(zvpViscousSurfaceModifierConstraintAtom, &zvpModifierConstraintAtomClass)                                        \
    X(zvpMovingSurfaceModifierConstraintAtom, &zvpModifierConstraintAtomClass)                                         \
    X(zvpIgnoreModifierConstraintAtom, &zvpModifierConstraintAtomClass)                                                \
    X(zvpCenterOfMassChangerModifierConstraintAtom, &zvpModifierConstraintAtomClass)

#define ZVP_DECLARE_DYNAMICS_HOOKS(CLASS, PARENT, FIX) ZVP_DECLARE_FINISH_HOOKS(CLASS)
#define ZVP_DECLARE_DYNAMICS_RECORD(CLASS, PARENT) ZVP_DECLARE_CLASS_RECORD(CLASS)
#define ZVP_DECLARE_OUTSIDE_HOOKED(CLASS) ZVP_DECLARE_FINISH_HOOKS(CLASS)
ZVP_DYNAMICS_HOOKED_CLASSES(ZVP_DECLARE_DYNAMICS_HOOKS)
ZVP_DYNAMICS_SELF_FINISHED_CLASSES(ZVP_DECLARE_DYNAMICS_HOOKS)
ZVP_DYNAMICS_RECORD_CLASSES(ZVP_DECLARE_DYNAMICS_RECORD)
ZVP_DYNAMICS_CONSTANT_CLASSES(ZVP_DECLARE_DYNAMICS_RECORD)
#define ZVP_DECLARE_CONSTANT_TYPE_INFO(CLASS, PARENT) extern const zvTypeInfo CLASS##TypeInfo;
ZVP_DYNAMICS_CONSTANT_CLASSES(ZVP_DECLARE_CONSTANT_TYPE_INFO)
#undef ZVP_DECLARE_CONSTANT_TYPE_INFO
ZVP_DYNAMICS_OUTSIDE_RECORDS(ZVP_DECLARE_CLASS_RECORD)
ZVP_DYNAMICS_OUTSIDE_HOOKED(ZVP_DECLARE_OUTSIDE_HOOKED)
#undef ZVP_DECLARE_OUTSIDE_HOOKED
#undef ZVP_DECLARE_DYNAMICS_HOOKS
#undef ZVP_DECLARE_DYNAMICS_RECORD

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
