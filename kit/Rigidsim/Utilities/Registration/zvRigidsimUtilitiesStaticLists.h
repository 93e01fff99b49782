// The physics-utilities library's entries of the module's static class list
// and static type-info list, in link order. Rows name a class record, its
// type info and its group (VTABLE: the type info's virtual table is filled at
// start-up; NONE: a record without type info); a module's registration unit
// includes this file once per list and group with
// ZV_STATIC_LIST_ENTRY(GROUP, CLASS, TYPE_INFO) defined.

#ifndef ZV_RIGIDSIM_UTILITIES_STATIC_LIST_DECLARATIONS
#define ZV_RIGIDSIM_UTILITIES_STATIC_LIST_DECLARATIONS
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSaveContactPointsReflection.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesActionReflection.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesFilterReflection.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesWeaponReflection.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesConstraintReflection.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesSerializeReflection.h>
#endif

#ifdef ZV_STATIC_LIST_ENTRY
// The rows sit outside the include guard, so the file can be included again for each list and
// group, while the declarations above are taken once. The entry macro is not undefined here, so
// the including unit has to redefine it between passes. Of the 34 rows, 28 are VTABLE and six are
// NONE. A NONE row repeats its class record as the third argument, so a macro that builds the
// type-info list must select by GROUP and not use that argument. Order is link order, which
// differs from ZVP_UTILITIES_CLASS_RECORDS, though both name the same classes.
ZV_STATIC_LIST_ENTRY(VTABLE, zvpSpringActionClass, zvpSpringActionTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpReorientActionClass, zvpReorientActionTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpMouseSpringActionClass, zvpMouseSpringActionTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpMotorActionClass, zvpMotorActionTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpDashpotActionClass, zvpDashpotActionTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpAngularDashpotActionClass, zvpAngularDashpotActionTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpGroupCollisionFilterClass, zvpGroupCollisionFilterTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpDisableEntityCollisionFilterClass, zvpDisableEntityCollisionFilterTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpConstrainedSystemFilterClass, zvpConstrainedSystemFilterTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpFirstPersonGunClass, zvpFirstPersonGunTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpBallGunClass, zvpBallGunTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpMountedBallGunClass, zvpMountedBallGunTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpGravityGunClass, zvpGravityGunTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpProjectileGunClass, zvpProjectileGunTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpTriggerVolumeClass, zvpTriggerVolumeTypeInfo)
ZV_STATIC_LIST_ENTRY(NONE, zvpTriggerVolumeEventInfoClass, zvpTriggerVolumeEventInfoClass)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpSerializedAgentNnEntryClass, zvpSerializedAgentNnEntryTypeInfo)
ZV_STATIC_LIST_ENTRY(NONE, zvpSerializedTrack1nInfoClass, zvpSerializedTrack1nInfoClass)
ZV_STATIC_LIST_ENTRY(NONE, zvpSerializedSubTrack1nInfoClass, zvpSerializedSubTrack1nInfoClass)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpPoweredChainMapperClass, zvpPoweredChainMapperTypeInfo)
ZV_STATIC_LIST_ENTRY(NONE, zvpPoweredChainMapperTargetClass, zvpPoweredChainMapperTargetClass)
ZV_STATIC_LIST_ENTRY(NONE, zvpPoweredChainMapperLinkInfoClass, zvpPoweredChainMapperLinkInfoClass)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpSerializedDisplayRbTransformsClass, zvpSerializedDisplayRbTransformsTypeInfo)
ZV_STATIC_LIST_ENTRY(NONE, zvpSerializedDisplayRbTransformsDisplayTransformPairClass,
                     zvpSerializedDisplayRbTransformsDisplayTransformPairClass)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpSerializedDisplayMarkerListClass, zvpSerializedDisplayMarkerListTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpSerializedDisplayMarkerClass, zvpSerializedDisplayMarkerTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpPhysicsSystemWithContactsClass, zvpPhysicsSystemWithContactsTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpPhysicsDataClass, zvpPhysicsDataTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpDisplayBindingDataRigidBodyClass, zvpDisplayBindingDataRigidBodyTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpDisplayBindingDataPhysicsSystemClass, zvpDisplayBindingDataPhysicsSystemTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpDisplayBindingDataClass, zvpDisplayBindingDataTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpCharacterRigidBodyCinfoClass, zvpCharacterRigidBodyCinfoTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpCharacterProxyCinfoClass, zvpCharacterProxyCinfoTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpCharacterControllerCinfoClass, zvpCharacterControllerCinfoTypeInfo)
#endif
