/*
 * Describes the constraint instance to the reflection system as constant tables: its nested enums,
 * its fields, their defaults and a version number. The tables build on one another: item lists
 * feed the enum table, the enum table feeds the field table, and the field table feeds the
 * defaults block. Each must therefore be declared before the one that uses it.
 */
#pragma once

// Declared tables of the constraint instance.

#include <Physics/Constraint/Registration/zvpConstraintReflection.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Rigidsim/Dynamics/Registration/zvpRecordTables.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// Field offsets are taken in a class that need not be standard layout, which GCC warns about, so
// that warning is switched off around this specialization and restored after it.
template <> struct zvpRecordTables<zvpConstraintInstance> : zvpNoRecordTables
{
    typedef zvpConstraintInstance C;
    static constexpr int s_version = 1;
    // NUM_PRIORITIES is listed as an item like the others, although it is the count and not a
    // priority.
    static constexpr zvClassEnum::Item s_priorityItems[] = {
        ZV_ENUM_ITEM(C, PRIORITY_INVALID),
        ZV_ENUM_ITEM(C, PRIORITY_PSI),
        ZV_ENUM_ITEM(C, PRIORITY_SIMPLIFIED_TOI_UNUSED),
        ZV_ENUM_ITEM(C, PRIORITY_TOI),
        ZV_ENUM_ITEM(C, PRIORITY_TOI_HIGHER),
        ZV_ENUM_ITEM(C, PRIORITY_TOI_FORCED),
        ZV_ENUM_ITEM(C, NUM_PRIORITIES),
    };
    static constexpr zvClassEnum::Item s_instanceTypeItems[] = {
        ZV_ENUM_ITEM(C, TYPE_NORMAL), ZV_ENUM_ITEM(C, TYPE_CHAIN), ZV_ENUM_ITEM(C, TYPE_DISABLE_SPU)};
    static constexpr zvClassEnum::Item s_addReferencesItems[] = {ZV_ENUM_ITEM(C, DO_NOT_ADD_REFERENCES),
                                                                 ZV_ENUM_ITEM(C, DO_ADD_REFERENCES)};
    static constexpr zvClassEnum::Item s_cloningModeItems[] = {
        ZV_ENUM_ITEM(C, CLONE_SHALLOW_IF_NOT_CONSTRAINED_TO_WORLD), ZV_ENUM_ITEM(C, CLONE_DATAS_WITH_MOTORS),
        ZV_ENUM_ITEM(C, CLONE_FORCE_SHALLOW)};
    static constexpr zvClassEnum::Item s_remapItems[] = {ZV_ENUM_ITEM(C, ON_VOVEVAVEVIV_REMAP),
                                                         ZV_ENUM_ITEM(C, ON_VOVEVAVEVIV_REMOVE),
                                                         ZV_ENUM_ITEM(C, ON_VOVEVAVEVIV_RESET_REMOVE)};
    // The order matters: s_members picks its enums by position, [0] for m_priority and [4] for
    // m_vovevavevivRemapInfo. Inserting an entry before either of them means changing those
    // indices too.
    static constexpr zvClassEnum s_enums[] = {
        ZV_ENUM("ConstraintPriority", s_priorityItems), ZV_ENUM("InstanceType", s_instanceTypeItems),
        ZV_ENUM("AddReferences", s_addReferencesItems), ZV_ENUM("CloningMode", s_cloningModeItems),
        ZV_ENUM("OnVovevavevivRemapInfo", s_remapItems)};
    static constexpr int IGNORED = zvClassMember::SERIALIZE_IGNORED;
    // Enum fields give their stored type, UINT8, apart from their enum table, so the values must
    // fit in one byte. Fields flagged IGNORED still have an entry here.
    static constexpr zvClassMember s_members[] = {
        ZV_MEMBER(C, m_owner, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(C, m_data, POINTER, STRUCT, &zvpConstraintDataClass),
        ZV_MEMBER(C, m_constraintModifiers, POINTER, STRUCT, &zvpModifierConstraintAtomClass),
        ZV_MEMBER(C, m_entities, POINTER, STRUCT, &zvpEntityClass),
        ZV_MEMBER(C, m_priority, ENUM, UINT8, ZV_NULL, &s_enums[0]),
        ZV_MEMBER(C, m_wantRuntime, BOOL, VOID),
        ZV_MEMBER(C, m_vovevavevivRemapInfo, ENUM, UINT8, ZV_NULL, &s_enums[4]),
        ZV_MEMBER(C, m_listeners, STRUCT, VOID, &zvpConstraintInstanceSmallArraySerializeOverrideTypeClass, ZV_NULL,
                  IGNORED),
        ZV_MEMBER(C, m_name, STRINGPTR, VOID),
        ZV_MEMBER(C, m_userData, ULONG, VOID),
        ZV_MEMBER(C, m_internal, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(C, m_uid, UINT32, VOID, ZV_NULL, ZV_NULL, IGNORED),
    };
    // Only m_userData is given an explicit default, zero.
    static constexpr auto s_defaultBlock = zvReflect::defaults(s_members, ZV_DEFAULT_ZERO(C, m_userData));
    // The block's type is deduced from the field table, so it is handed on as an untyped pointer.
    static constexpr const void* s_defaults = &s_defaultBlock;
};

#pragma GCC diagnostic pop
