#pragma once

// Class records and loader entry points of the dynamics classes built here:
// constraint instances and chains, the chain and generic constraint data,
// the motions, and the plain finish steps of the scheme and the contact atom.

#include <Physics/Constraint/Registration/zvpFinishHooks.h>

class zvpGenericConstraintDataScheme;
struct zvpSimpleContactConstraintAtom;

#define ZVP_DYNAMICS_HOOKED_CLASSES(X)                                                                                 \
    X(zvpConstraintInstance, ZV_NULL, &instanceFix<zvpConstraintInstance>)                                             \
    X(zvpConstraintChainInstance, &zvpConstraintInstanceClass, &instanceFix<zvpConstraintChainInstance>)               \
    X(zvpConstraintChainInstanceAction, &zvpActionClass, &chainActionFix)                                              \
    X(zvpBallSocketChainData, &zvpConstraintChainDataClass, &dataFix<zvpBallSocketChainData>)                          \
    X(zvpStiffSpringChainData, &zvpConstraintChainDataClass, &dataFix<zvpStiffSpringChainData>)                        \
    X(zvpPoweredChainData, &zvpConstraintChainDataClass, &dataFix<zvpPoweredChainData>)                                \
    X(zvpGenericConstraintData, &zvpConstraintDataClass, &dataFix<zvpGenericConstraintData>)                           \
    X(zvpBoxMotion, &zvpMotionClass, &motionFix<zvpBoxMotion>)                                                         \
    X(zvpThinBoxMotion, &zvpMotionClass, &motionFix<zvpThinBoxMotion>)                                                 \
    X(zvpSphereMotion, &zvpMotionClass, &motionFix<zvpSphereMotion>)                                                   \
    X(zvpKeyframedRigidMotion, &zvpMotionClass, &motionFix<zvpKeyframedRigidMotion>)                                   \
    X(zvpMaxSizeMotion, &zvpMotionClass, &motionFix<zvpMaxSizeMotion>)                                                 \
    X(zvpFixedRigidMotion, &zvpMotionClass, &motionFix<zvpFixedRigidMotion>)                                           \
    X(zvpCharacterMotion, &zvpMotionClass, &motionFix<zvpCharacterMotion>)

#define ZVP_DYNAMICS_RECORD_CLASSES(X)                                                                                 \
    X(zvpMotion, ZV_NULL)                                                                                              \
    X(zvpConstraintChainData, &zvpConstraintDataClass)                                                                 \
    X(zvpBallSocketChainDataConstraintInfo, ZV_NULL)                                                                   \
    X(zvpStiffSpringChainDataConstraintInfo, ZV_NULL)                                                                  \
    X(zvpPoweredChainDataConstraintInfo, ZV_NULL)                                                                      \
    X(zvpGenericConstraintDataSchemeConstraintInfo, ZV_NULL)                                                           \
    X(zvpGenericConstraintDataScheme, ZV_NULL)                                                                         \
    X(zvpSimpleContactConstraintAtom, &zvpConstraintAtomClass)

#define ZVP_DECLARE_DYNAMICS_HOOKS(CLASS, PARENT, FIX) ZVP_DECLARE_FINISH_HOOKS(CLASS)
#define ZVP_DECLARE_DYNAMICS_RECORD(CLASS, PARENT) ZVP_DECLARE_CLASS_RECORD(CLASS)
ZVP_DYNAMICS_HOOKED_CLASSES(ZVP_DECLARE_DYNAMICS_HOOKS)
ZVP_DYNAMICS_RECORD_CLASSES(ZVP_DECLARE_DYNAMICS_RECORD)
#undef ZVP_DECLARE_DYNAMICS_HOOKS
#undef ZVP_DECLARE_DYNAMICS_RECORD

/// Sizes recounted from the loaded program, which is emptied with a report when it is not sound.
void zvpGenericConstraintDataScheme_finish(zvpGenericConstraintDataScheme& scheme, int finishFlag);
/// When finishing: the properties striding from the user-data counts; a point count, capacity or size that do
/// not fit together leave the atom empty, with a report.
void zvpSimpleContactConstraintAtom_finish(zvpSimpleContactConstraintAtom& atom, int finishFlag);

/// Start-up: the type infos get their virtual tables.
void zvpDynamicsReflection_setVtables();
