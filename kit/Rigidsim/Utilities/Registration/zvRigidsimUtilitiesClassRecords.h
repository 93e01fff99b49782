/*
 * Keeps the list of 34 classes in one macro that takes another macro as its argument, so each use
 * decides what a row turns into. The start-up unit in zvRigidsimUtilitiesRegistration.cpp passes
 * ZV_SET_LISTED_VTABLE and so visits every row, with the second argument telling hooked classes
 * from constant ones. The six CONSTANT rows match the six type infos declared at the end, which
 * zvRigidsimUtilitiesPlainTypeInfos.cpp defines. The same 34 classes appear in another order in
 * zvRigidsimUtilitiesStaticLists.h, so a class added or removed here has to change there too.
 */
#pragma once

// The physics-utilities library's class records in registration order, each
// with TYPE_INFO when the class has a hooked type info (CLASS##TypeInfo, its
// virtual table filled at start-up) or CONSTANT for a plain record with a
// wholly constant type info; the library's static lists and its start-up are
// made from it. The records are declared beside their classes' reflection.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSaveContactPointsReflection.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesActionReflection.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesConstraintReflection.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesFilterReflection.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesSerializeReflection.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesWeaponReflection.h>

// X receives a class name that can be pasted into CLASS##TypeInfo, so nested types are written as
// one identifier: zvpTriggerVolume::EventInfo becomes zvpTriggerVolumeEventInfo. Row order is
// registration order and should not be sorted. Each row but the last needs its trailing backslash,
// and a line comment between rows would swallow the rest of the list, because lines are joined
// before comments are removed. A new CONSTANT row also needs an extern below and a definition
// among the plain type infos.
#define ZVP_UTILITIES_CLASS_RECORDS(X)                                                                                 \
    X(zvpTriggerVolumeEventInfo, CONSTANT)                                                                             \
    X(zvpTriggerVolume, TYPE_INFO)                                                                                     \
    X(zvpSerializedAgentNnEntry, TYPE_INFO)                                                                            \
    X(zvpSerializedSubTrack1nInfo, CONSTANT)                                                                           \
    X(zvpSerializedTrack1nInfo, CONSTANT)                                                                              \
    X(zvpSerializedDisplayRbTransformsDisplayTransformPair, CONSTANT)                                                  \
    X(zvpSerializedDisplayRbTransforms, TYPE_INFO)                                                                     \
    X(zvpPoweredChainMapperTarget, CONSTANT)                                                                           \
    X(zvpPoweredChainMapperLinkInfo, CONSTANT)                                                                         \
    X(zvpPoweredChainMapper, TYPE_INFO)                                                                                \
    X(zvpSpringAction, TYPE_INFO)                                                                                      \
    X(zvpSerializedDisplayMarkerList, TYPE_INFO)                                                                       \
    X(zvpSerializedDisplayMarker, TYPE_INFO)                                                                           \
    X(zvpReorientAction, TYPE_INFO)                                                                                    \
    X(zvpProjectileGun, TYPE_INFO)                                                                                     \
    X(zvpPhysicsSystemWithContacts, TYPE_INFO)                                                                         \
    X(zvpPhysicsData, TYPE_INFO)                                                                                       \
    X(zvpMouseSpringAction, TYPE_INFO)                                                                                 \
    X(zvpMountedBallGun, TYPE_INFO)                                                                                    \
    X(zvpMotorAction, TYPE_INFO)                                                                                       \
    X(zvpGroupCollisionFilter, TYPE_INFO)                                                                              \
    X(zvpGravityGun, TYPE_INFO)                                                                                        \
    X(zvpFirstPersonGun, TYPE_INFO)                                                                                    \
    X(zvpDisplayBindingDataRigidBody, TYPE_INFO)                                                                       \
    X(zvpDisplayBindingDataPhysicsSystem, TYPE_INFO)                                                                   \
    X(zvpDisplayBindingData, TYPE_INFO)                                                                                \
    X(zvpDisableEntityCollisionFilter, TYPE_INFO)                                                                      \
    X(zvpDashpotAction, TYPE_INFO)                                                                                     \
    X(zvpConstrainedSystemFilter, TYPE_INFO)                                                                           \
    X(zvpCharacterRigidBodyCinfo, TYPE_INFO)                                                                           \
    X(zvpCharacterProxyCinfo, TYPE_INFO)                                                                               \
    X(zvpCharacterControllerCinfo, TYPE_INFO)                                                                          \
    X(zvpBallGun, TYPE_INFO)                                                                                           \
    X(zvpAngularDashpotAction, TYPE_INFO)

// The constant type infos of the plain records (zvRigidsimUtilitiesPlainTypeInfos.cpp).
extern const zvTypeInfo zvpTriggerVolumeEventInfoTypeInfo;
// A const object at namespace scope has internal linkage unless an extern declaration comes first,
// so the defining file includes this header to let other units link to these objects.
extern const zvTypeInfo zvpSerializedTrack1nInfoTypeInfo;
// The derived struct needs a type info of its own although it adds just two 32-bit fields, since
// its size and its cleanup function differ from the base's.
extern const zvTypeInfo zvpSerializedSubTrack1nInfoTypeInfo;
// Names the nested DisplayTransformPair of zvpSerializedDisplayRbTransforms, flattened to match
// its row in the list.
extern const zvTypeInfo zvpSerializedDisplayRbTransformsDisplayTransformPairTypeInfo;
// Belongs to zvpPoweredChainMapper::Target, the element type of the mapper's m_targets.
extern const zvTypeInfo zvpPoweredChainMapperTargetTypeInfo;
// Belongs to zvpPoweredChainMapper::LinkInfo, the element type of the mapper's m_links.
extern const zvTypeInfo zvpPoweredChainMapperLinkInfoTypeInfo;
