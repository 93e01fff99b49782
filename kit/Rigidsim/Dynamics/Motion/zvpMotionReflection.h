/*
 * Describes zvpMotion to the reflection system through constant tables: a version, the motion type
 * enum and records for its members. The tables feed one another, items into the enum, then the
 * enum and the saved-motion attribute into the member list, so each must be declared before the
 * table that points to it.
 */
#pragma once

// Declared tables of the motion base; the motion kinds add no members.

#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Rigidsim/Dynamics/Motion/zvpMotion.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Rigidsim/Dynamics/Registration/zvpRecordTables.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// Names declared here hide those inherited from zvpNoRecordTables; a table left out falls back to
// whatever that base declares.
template <> struct zvpRecordTables<zvpMotion> : zvpNoRecordTables
{
    typedef zvpMotion C;
    static constexpr int s_version = 3;
    static constexpr zvClassEnum::Item s_motionTypeItems[] = {
        ZV_ENUM_ITEM(C, MOTION_INVALID),          ZV_ENUM_ITEM(C, MOTION_DYNAMIC),
        ZV_ENUM_ITEM(C, MOTION_SPHERE_INERTIA),   ZV_ENUM_ITEM(C, MOTION_BOX_INERTIA),
        ZV_ENUM_ITEM(C, MOTION_KEYFRAMED),        ZV_ENUM_ITEM(C, MOTION_FIXED),
        ZV_ENUM_ITEM(C, MOTION_THIN_BOX_INERTIA), ZV_ENUM_ITEM(C, MOTION_CHARACTER),
        ZV_ENUM_ITEM(C, MOTION_MAX_ID),
    };
    static constexpr zvClassEnum s_enums[] = {ZV_ENUM("MotionType", s_motionTypeItems)};

    // A saved motion, and the motion an entity embeds, are stored as the motion they are.
    static constexpr zvDataObjectTypeAttribute s_savedType = {"zvpMotion"};
    static constexpr zvCustomAttributesAttribute s_savedAttributeList[] = {
        {"zv.DataObjectType", zvpAttributeValue(s_savedType, zvDataObjectTypeAttributeClass)}};
    // The 1 is the length of s_savedAttributeList and must grow with it.
    static constexpr zvCustomAttributes s_savedAttributes = {s_savedAttributeList, 1};

    // m_type is an enum stored in eight bits and finds its names through &s_enums[0], so an enum
    // inserted ahead of MotionType would change what it refers to. m_savedMotion is typed as
    // zvpMaxSizeMotionClass, while its attribute names zvpMotion.
    static constexpr zvClassMember s_members[] = {
        ZV_MEMBER(C, m_type, ENUM, UINT8, ZV_NULL, &s_enums[0]),
        ZV_MEMBER(C, m_deactivationIntegrateCounter, UINT8, VOID),
        ZV_MEMBER(C, m_deactivationNumInactiveFrames, UINT16, VOID),
        ZV_MEMBER(C, m_motionState, STRUCT, VOID, &zvMotionStateClass),
        ZV_MEMBER(C, m_inertiaAndMassInv, VECTOR4, VOID),
        ZV_MEMBER(C, m_linearVelocity, VECTOR4, VOID),
        ZV_MEMBER(C, m_angularVelocity, VECTOR4, VOID),
        ZV_MEMBER(C, m_deactivationRefPosition, VECTOR4, VOID),
        ZV_MEMBER(C, m_deactivationRefOrientation, UINT32, VOID),
        zvpWithAttributes(ZV_MEMBER(C, m_savedMotion, POINTER, STRUCT, &zvpMaxSizeMotionClass), s_savedAttributes),
        ZV_MEMBER(C, m_savedQualityTypeIndex, UINT16, VOID),
        ZV_MEMBER(C, m_gravityFactor, HALF, VOID),
    };
};

#pragma GCC diagnostic pop
