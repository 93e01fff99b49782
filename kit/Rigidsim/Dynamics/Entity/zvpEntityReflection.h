/*
 * Declares compile-time tables that tell the reflection code which members the entity, its
 * material and its helper records have, how each is typed and which are left out of stored data.
 * Each specialization hides the names it declares and takes the rest from zvpNoRecordTables. The
 * entity's table ties the others together, since its struct members point to class records for the
 * material, the callback set-up and the small arrays. A member added or retyped in one of these
 * classes needs the same change here.
 */
#pragma once

// Declared tables of the entity, its material and its stored helper records.

#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Types/Geometry/LocalFrame/zvLocalFrame.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/Motion/zvpMotionReflection.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Rigidsim/Dynamics/Registration/zvpRecordTables.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

template <> struct zvpRecordTables<zvpMaterial> : zvpNoRecordTables
{
    typedef zvpMaterial C;
    static constexpr int s_version = 2;
    static constexpr zvClassEnum::Item s_responseTypeItems[] = {
        ZV_ENUM_ITEM(C, RESPONSE_INVALID),   ZV_ENUM_ITEM(C, RESPONSE_SIMPLE_CONTACT),
        ZV_ENUM_ITEM(C, RESPONSE_REPORTING), ZV_ENUM_ITEM(C, RESPONSE_NONE),
        ZV_ENUM_ITEM(C, RESPONSE_MAX_ID),
    };
    static constexpr zvClassEnum s_enums[] = {ZV_ENUM("ResponseType", s_responseTypeItems)};
    // The response type is an enum kept in a signed byte, so its values have to fit in INT8.
    static constexpr zvClassMember s_members[] = {
        ZV_MEMBER(C, m_responseType, ENUM, INT8, ZV_NULL, &s_enums[0]),
        ZV_MEMBER(C, m_rollingFrictionMultiplier, HALF, VOID),
        ZV_MEMBER(C, m_friction, REAL, VOID),
        ZV_MEMBER(C, m_restitution, REAL, VOID),
    };
    // Built from s_members, so it has to follow that table. Only m_rollingFrictionMultiplier gets
    // a default here, of zero.
    static constexpr auto s_defaultBlock = zvReflect::defaults(s_members, ZV_DEFAULT_ZERO(C, m_rollingFrictionMultiplier));
    static constexpr const void* s_defaults = &s_defaultBlock;
};

/// The stored form of the entity's and the constraint instance's small arrays.
template <> struct zvpRecordTables<zvpSmallArraySerializeOverrideType> : zvpNoRecordTables
{
    typedef zvpSmallArraySerializeOverrideType C;
    static constexpr int s_version = 1;
    // The pointer is not stored, since an address means nothing in another run; the size and
    // capacity words carry no such flag. The entity flags its small-array members as a whole, so
    // there these two are left out as well.
    static constexpr zvClassMember s_members[] = {
        ZV_MEMBER(C, m_data, POINTER, VOID, ZV_NULL, ZV_NULL, zvClassMember::SERIALIZE_IGNORED),
        ZV_MEMBER(C, m_size, UINT16, VOID),
        ZV_MEMBER(C, m_capacityAndFlags, UINT16, VOID),
    };
};

template <> struct zvpRecordTables<zvpEntitySpuCollisionCallback> : zvpNoRecordTables
{
    typedef zvpEntitySpuCollisionCallback C;
    // The event filter is declared as a plain byte, not as an enum. Its initial 3 is
    // SPU_SEND_CONTACT_POINT_ADDED_OR_PROCESS: 1 for added plus 2 for process.
    static constexpr zvClassMember s_members[] = {
        ZV_MEMBER(C, m_util, POINTER, VOID, ZV_NULL, ZV_NULL, zvClassMember::SERIALIZE_IGNORED),
        ZV_MEMBER(C, m_capacity, UINT16, VOID, ZV_NULL, ZV_NULL, zvClassMember::SERIALIZE_IGNORED),
        ZV_MEMBER(C, m_eventFilter, UINT8, VOID),
        ZV_MEMBER(C, m_userFilter, UINT8, VOID),
    };
};

template <> struct zvpRecordTables<zvpEntityExtendedListeners> : zvpNoRecordTables
{
    typedef zvpEntityExtendedListeners C;
    // Neither list is stored, and the entity's pointer to this record carries the same flag.
    static constexpr zvClassMember s_members[] = {
        ZV_MEMBER(C, m_activationListeners, STRUCT, VOID, &zvpEntitySmallArraySerializeOverrideTypeClass, ZV_NULL,
                  zvClassMember::SERIALIZE_IGNORED),
        ZV_MEMBER(C, m_entityListeners, STRUCT, VOID, &zvpEntitySmallArraySerializeOverrideTypeClass, ZV_NULL,
                  zvClassMember::SERIALIZE_IGNORED),
    };
};

template <> struct zvpRecordTables<zvpEntity> : zvpNoRecordTables
{
    typedef zvpEntity C;
    static constexpr int s_version = 3;
    // The values are bits 1, 2 and 4, with 3 combining the first two. The rows are not in value
    // order: position 3 holds value 4 and position 4 holds value 3, so a row's index can't stand
    // for its value.
    static constexpr zvClassEnum::Item s_eventFilterItems[] = {
        ZV_ENUM_ITEM(C, SPU_SEND_NONE),
        ZV_ENUM_ITEM(C, SPU_SEND_CONTACT_POINT_ADDED),
        ZV_ENUM_ITEM(C, SPU_SEND_CONTACT_POINT_PROCESS),
        ZV_ENUM_ITEM(C, SPU_SEND_CONTACT_POINT_REMOVED),
        ZV_ENUM_ITEM(C, SPU_SEND_CONTACT_POINT_ADDED_OR_PROCESS),
    };
    static constexpr zvClassEnum s_enums[] = {ZV_ENUM("SpuCollisionCallbackEventFilter", s_eventFilterItems)};

    static constexpr int IGNORED = zvClassMember::SERIALIZE_IGNORED;
    // m_limitContactImpulseUtilAndFlag is an integer in the class but is declared POINTER, as it
    // holds an address with a flag in bit 0. Of the pointer members only m_localFrame lacks
    // IGNORED, so the local frame belongs to the stored data.
    static constexpr zvClassMember s_members[] = {
        ZV_MEMBER(C, m_material, STRUCT, VOID, &zvpMaterialClass),
        ZV_MEMBER(C, m_limitContactImpulseUtilAndFlag, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(C, m_damageMultiplier, REAL, VOID),
        ZV_MEMBER(C, m_breakableBody, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(C, m_solverData, UINT32, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(C, m_storageIndex, UINT16, VOID),
        ZV_MEMBER(C, m_contactPointCallbackDelay, UINT16, VOID),
        ZV_MEMBER(C, m_constraintsMaster, STRUCT, VOID, &zvpEntitySmallArraySerializeOverrideTypeClass, ZV_NULL,
                  IGNORED),
        ZV_MEMBER(C, m_constraintsSlave, ARRAY, POINTER, &zvpConstraintInstanceClass, ZV_NULL,
                  zvClassMember::NOT_OWNED | IGNORED),
        ZV_MEMBER(C, m_constraintRuntime, ARRAY, UINT8, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(C, m_simulationIsland, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(C, m_autoRemoveLevel, INT8, VOID),
        ZV_MEMBER(C, m_numShapeKeysInContactPointProperties, UINT8, VOID),
        ZV_MEMBER(C, m_responseModifierFlags, UINT8, VOID),
        ZV_MEMBER(C, m_uid, UINT32, VOID),
        ZV_MEMBER(C, m_spuCollisionCallback, STRUCT, VOID, &zvpEntitySpuCollisionCallbackClass),
        // The motion is stored as the motion it is, whatever the embedded slot's class.
        zvpWithAttributes(ZV_MEMBER(C, m_motion, STRUCT, VOID, &zvpMaxSizeMotionClass),
                          zvpRecordTables<zvpMotion>::s_savedAttributes),
        ZV_MEMBER(C, m_contactListeners, STRUCT, VOID, &zvpEntitySmallArraySerializeOverrideTypeClass, ZV_NULL,
                  IGNORED),
        ZV_MEMBER(C, m_actions, STRUCT, VOID, &zvpEntitySmallArraySerializeOverrideTypeClass, ZV_NULL, IGNORED),
        ZV_MEMBER(C, m_localFrame, POINTER, STRUCT, &zvLocalFrameClass),
        ZV_MEMBER(C, m_extendedListeners, POINTER, STRUCT, &zvpEntityExtendedListenersClass, ZV_NULL, IGNORED),
        ZV_MEMBER(C, m_npData, UINT32, VOID),
    };
    // 0xFFFFFFFF is the uid of an entity outside a world, so the default has to be given
    // explicitly; zero would not mean that.
    static constexpr auto s_defaultBlock =
        zvReflect::defaults(s_members, ZV_DEFAULT_VALUE(C, m_damageMultiplier, 1.0f),
                            ZV_DEFAULT_VALUE(C, m_uid, zvUint32(0xFFFFFFFFu)));
    static constexpr const void* s_defaults = &s_defaultBlock;
};

#pragma GCC diagnostic pop
