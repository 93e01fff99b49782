/*
 * Builds constexpr tables that describe the enums, members and default values of four classes to
 * the reflection system. Each specialization derives from zvpNoRecordTables and declares just the
 * tables it has something for. Within one, the item arrays feed s_enums, and the member table
 * feeds the default block that s_defaults points to, so the order of declarations matters. The
 * tables repeat what the classes declare and have to be changed together with them.
 */
#pragma once

// Declared tables of the world object, the physics system, the world and the
// simulation (the last two are described but never stored).

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Rigidsim/Dynamics/Registration/zvpRecordTables.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulation.h>
#include <Rigidsim/Dynamics/World/zvpPhysicsSystem.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldObject.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

template <> struct zvpRecordTables<zvpWorldObject> : zvpNoRecordTables
{
    typedef zvpWorldObject C;
    // The items refer to the enumerators of the class itself, so a renamed one stops the build
    // here, while a newly added one stays undescribed until it is listed.
    static constexpr zvClassEnum::Item s_mtChecksItems[] = {ZV_ENUM_ITEM(C, MULTI_THREADING_CHECKS_ENABLE),
                                                            ZV_ENUM_ITEM(C, MULTI_THREADING_CHECKS_IGNORE)};
    static constexpr zvClassEnum::Item s_broadPhaseTypeItems[] = {
        ZV_ENUM_ITEM(C, BROAD_PHASE_INVALID), ZV_ENUM_ITEM(C, BROAD_PHASE_ENTITY), ZV_ENUM_ITEM(C, BROAD_PHASE_PHANTOM),
        ZV_ENUM_ITEM(C, BROAD_PHASE_BORDER),  ZV_ENUM_ITEM(C, BROAD_PHASE_MAX_ID),
    };
    // The class also declares the enum Result, which has no entry in this table.
    static constexpr zvClassEnum s_enums[] = {ZV_ENUM("MtChecks", s_mtChecksItems),
                                              ZV_ENUM("BroadPhaseType", s_broadPhaseTypeItems)};
    // The entries follow the member order of the class. m_world is typed VOID and flagged
    // SERIALIZE_IGNORED, since a back pointer into the running program means nothing in stored
    // data.
    static constexpr zvClassMember s_members[] = {
        ZV_MEMBER(C, m_world, POINTER, VOID, ZV_NULL, ZV_NULL, zvClassMember::SERIALIZE_IGNORED),
        ZV_MEMBER(C, m_userData, ULONG, VOID),
        ZV_MEMBER(C, m_collidable, STRUCT, VOID, &zvpLinkedCollidableClass),
        ZV_MEMBER(C, m_multiThreadCheck, STRUCT, VOID, &zvMultiThreadCheckClass),
        ZV_MEMBER(C, m_name, STRINGPTR, VOID),
        ZV_MEMBER(C, m_properties, ARRAY, STRUCT, &zvSimplePropertyClass),
    };
    // The defaults are built from s_members, so the member table must be declared above this line.
    // m_userData alone is given a default, 0.
    static constexpr auto s_defaultBlock = zvReflect::defaults(s_members, ZV_DEFAULT_ZERO(C, m_userData));
    // The block's type is deduced from its arguments and can differ between classes, so it is
    // published through an untyped pointer.
    static constexpr const void* s_defaults = &s_defaultBlock;
};

template <> struct zvpRecordTables<zvpPhysicsSystem> : zvpNoRecordTables
{
    typedef zvpPhysicsSystem C;
    static constexpr zvClassEnum::Item s_cloneModeItems[] = {
        ZV_ENUM_ITEM(C, CLONE_SHALLOW_IF_NOT_CONSTRAINED_TO_WORLD),
        ZV_ENUM_ITEM(C, CLONE_DEEP_WITH_MOTORS),
        ZV_ENUM_ITEM(C, CLONE_FORCE_SHALLOW),
        ZV_ENUM_ITEM(C, CLONE_DEFAULT),
    };
    static constexpr zvClassEnum s_enums[] = {ZV_ENUM("CloneConstraintMode", s_cloneModeItems)};
    // The first four members are arrays of pointers, each naming the class pointed to;
    // m_properties of zvpWorldObject is by contrast an array of structs held in place.
    static constexpr zvClassMember s_members[] = {
        ZV_MEMBER(C, m_rigidBodies, ARRAY, POINTER, &zvpRigidBodyClass),
        ZV_MEMBER(C, m_constraints, ARRAY, POINTER, &zvpConstraintInstanceClass),
        ZV_MEMBER(C, m_actions, ARRAY, POINTER, &zvpActionClass),
        ZV_MEMBER(C, m_phantoms, ARRAY, POINTER, &zvpPhantomClass),
        ZV_MEMBER(C, m_name, STRINGPTR, VOID),
        ZV_MEMBER(C, m_userData, ULONG, VOID),
        ZV_MEMBER(C, m_active, BOOL, VOID),
    };
    // m_active defaults to true, the one default here that is not zero, so it is given as a value
    // of the member's own type, zvBool.
    static constexpr auto s_defaultBlock =
        zvReflect::defaults(s_members, ZV_DEFAULT_ZERO(C, m_userData), ZV_DEFAULT_VALUE(C, m_active, zvBool(true)));
    static constexpr const void* s_defaults = &s_defaultBlock;
};

template <> struct zvpRecordTables<zvpWorld> : zvpNoRecordTables
{
    typedef zvpWorld C;
    // No s_members is declared beside this flag: the table describes the world by its enums and
    // adds no member records or defaults of its own.
    static constexpr zvUint32 s_flags = zvClass::FLAGS_NOT_SERIALIZABLE;
    static constexpr zvClassEnum::Item s_recollideItems[] = {
        ZV_ENUM_ITEM(C, RR_MODE_REINTEGRATE),
        ZV_ENUM_ITEM(C, RR_MODE_RECOLLIDE_BROADPHASE),
        ZV_ENUM_ITEM(C, RR_MODE_RECOLLIDE_NARROWPHASE),
        ZV_ENUM_ITEM(C, RR_MODE_ALL),
    };
    static constexpr zvClassEnum::Item s_accessItems[] = {ZV_ENUM_ITEM(C, MT_ACCESS_CHECKING_ENABLED),
                                                          ZV_ENUM_ITEM(C, MT_ACCESS_CHECKING_DISABLED)};
    static constexpr zvClassEnum::Item s_aabbItems[] = {ZV_ENUM_ITEM(C, SHIFT_BROADPHASE_UPDATE_ENTITY_AABBS),
                                                        ZV_ENUM_ITEM(C, SHIFT_BROADPHASE_IGNORE_ENTITY_AABBS)};
    static constexpr zvClassEnum s_enums[] = {ZV_ENUM("ReintegrationRecollideMode", s_recollideItems),
                                              ZV_ENUM("MtAccessChecking", s_accessItems),
                                              ZV_ENUM("CachedAabbUpdate", s_aabbItems)};
};

template <> struct zvpRecordTables<zvpSimulation> : zvpNoRecordTables
{
    typedef zvpSimulation C;
    static constexpr zvUint32 s_flags = zvClass::FLAGS_NOT_SERIALIZABLE;
    static constexpr zvClassEnum::Item s_findContactsItems[] = {ZV_ENUM_ITEM(C, FIND_CONTACTS_DEFAULT),
                                                                ZV_ENUM_ITEM(C, FIND_CONTACTS_EXTRA)};
    static constexpr zvClassEnum::Item s_resetItems[] = {ZV_ENUM_ITEM(C, RESET_TOI), ZV_ENUM_ITEM(C, RESET_TIM),
                                                         ZV_ENUM_ITEM(C, RESET_AABB), ZV_ENUM_ITEM(C, RESET_ALL)};
    static constexpr zvClassEnum::Item s_lastStepItems[] = {ZV_ENUM_ITEM(C, INTEGRATE), ZV_ENUM_ITEM(C, COLLIDE)};
    // The order matters: m_lastProcessingStep below points at index 2. An enum put in ahead of
    // LastProcessingStep would bind that member to the wrong value names.
    static constexpr zvClassEnum s_enums[] = {ZV_ENUM("FindContacts", s_findContactsItems),
                                              ZV_ENUM("ResetCollisionInformation", s_resetItems),
                                              ZV_ENUM("LastProcessingStep", s_lastStepItems)};
    // m_lastProcessingStep is an enum kept in one byte, so its record carries both the UINT8
    // storage type and the enum's table. m_world names its class here, while the record in
    // zvpWorldObject leaves its world pointer untyped.
    static constexpr zvClassMember s_members[] = {
        ZV_MEMBER(C, m_determinismCheckFrameCounter, UINT32, VOID),
        ZV_MEMBER(C, m_world, POINTER, STRUCT, &zvpWorldClass),
        ZV_MEMBER(C, m_lastProcessingStep, ENUM, UINT8, ZV_NULL, &s_enums[2]),
        ZV_MEMBER(C, m_currentTime, REAL, VOID),
        ZV_MEMBER(C, m_currentPsiTime, REAL, VOID),
        ZV_MEMBER(C, m_physicsDeltaTime, REAL, VOID),
        ZV_MEMBER(C, m_simulateUntilTime, REAL, VOID),
        ZV_MEMBER(C, m_frameMarkerPsiSnap, REAL, VOID),
        ZV_MEMBER(C, m_previousStepResult, UINT32, VOID),
    };
};

#pragma GCC diagnostic pop
