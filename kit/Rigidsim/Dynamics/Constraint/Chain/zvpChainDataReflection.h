/*
 * Describes the chain classes and their link records to the reflection system as compile-time
 * tables, one specialization for each type. A chain's table names the class of its link record as
 * the element type of its array, so the links are described by their own table and not inside the
 * chain's. What a specialization does not declare comes from the empty base tables. A table is
 * tied to its class by member names alone, so a field added to a class stays unknown here until it
 * gets an entry.
 */
#pragma once

// Declared tables of the chain data classes and their link records.

#include <Physics/Constraint/Registration/zvpConstraintReflection.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpBallSocketChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpPoweredChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpStiffSpringChainData.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Rigidsim/Dynamics/Registration/zvpRecordTables.h>

#include <bit>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

template <> struct zvpRecordTables<zvpBallSocketChainDataConstraintInfo> : zvpNoRecordTables
{
    // The member macro takes the class through this short name, which each table defines for
    // itself.
    typedef zvpBallSocketChainDataConstraintInfo C;
    static constexpr zvClassMember s_members[] = {ZV_MEMBER(C, m_pivotInA, VECTOR4, VOID),
                                                  ZV_MEMBER(C, m_pivotInB, VECTOR4, VOID)};
};

// Differs from the ball-and-socket link by the rest length, a plain real behind the two pivots.
template <> struct zvpRecordTables<zvpStiffSpringChainDataConstraintInfo> : zvpNoRecordTables
{
    typedef zvpStiffSpringChainDataConstraintInfo C;
    static constexpr zvClassMember s_members[] = {ZV_MEMBER(C, m_pivotInA, VECTOR4, VOID),
                                                  ZV_MEMBER(C, m_pivotInB, VECTOR4, VOID),
                                                  ZV_MEMBER(C, m_springLength, REAL, VOID)};
};

template <> struct zvpRecordTables<zvpPoweredChainDataConstraintInfo> : zvpNoRecordTables
{
    typedef zvpPoweredChainDataConstraintInfo C;
    // The two rotations are entered as quaternions, not as four-component vectors, so that a
    // reader of the table can tell them from the pivots.
    static constexpr zvClassMember s_members[] = {
        ZV_MEMBER(C, m_pivotInA, VECTOR4, VOID),
        ZV_MEMBER(C, m_pivotInB, VECTOR4, VOID),
        ZV_MEMBER(C, m_aTc, QUATERNION, VOID),
        ZV_MEMBER(C, m_bTc, QUATERNION, VOID),
        // Each link holds one reference on each of its three motors.
        ZV_MEMBER(C, m_motors, POINTER, STRUCT, &zvpConstraintMotorClass),
        ZV_MEMBER(C, m_switchBodies, BOOL, VOID),
    };
};

template <> struct zvpRecordTables<zvpBallSocketChainData> : zvpNoRecordTables
{
    typedef zvpBallSocketChainData C;
    // The other tables in this group declare no version and take what the base gives them.
    static constexpr int s_version = 1;
    // The atoms carry an explicit 16-byte alignment flag, as in the other two chain tables. The
    // array entry needs the link's class record, since the kind STRUCT alone does not tell what an
    // element looks like.
    static constexpr zvClassMember s_members[] = {
        ZV_MEMBER(C, m_atoms, STRUCT, VOID, &zvpBridgeAtomsClass, ZV_NULL, zvClassMember::ALIGN_16),
        ZV_MEMBER(C, m_infos, ARRAY, STRUCT, &zvpBallSocketChainDataConstraintInfoClass),
        ZV_MEMBER(C, m_tau, REAL, VOID),
        ZV_MEMBER(C, m_damping, REAL, VOID),
        ZV_MEMBER(C, m_cfm, REAL, VOID),
        ZV_MEMBER(C, m_maxErrorDistance, REAL, VOID),
        ZV_MEMBER(C, m_useStabilizedCode, BOOL, VOID),
    };
};

template <> struct zvpRecordTables<zvpStiffSpringChainData> : zvpNoRecordTables
{
    typedef zvpStiffSpringChainData C;
    // This chain has no entry for a maximum error distance, which the other two have, so code that
    // handles all three cannot count on it.
    static constexpr zvClassMember s_members[] = {
        ZV_MEMBER(C, m_atoms, STRUCT, VOID, &zvpBridgeAtomsClass, ZV_NULL, zvClassMember::ALIGN_16),
        ZV_MEMBER(C, m_infos, ARRAY, STRUCT, &zvpStiffSpringChainDataConstraintInfoClass),
        ZV_MEMBER(C, m_tau, REAL, VOID),
        ZV_MEMBER(C, m_damping, REAL, VOID),
        ZV_MEMBER(C, m_cfm, REAL, VOID),
    };
};

template <> struct zvpRecordTables<zvpPoweredChainData> : zvpNoRecordTables
{
    typedef zvpPoweredChainData C;
    // Where the other chains have a single mixing term, this one has an added and a multiplied
    // term for the linear part and the same pair for the angular part.
    static constexpr zvClassMember s_members[] = {
        ZV_MEMBER(C, m_atoms, STRUCT, VOID, &zvpBridgeAtomsClass, ZV_NULL, zvClassMember::ALIGN_16),
        ZV_MEMBER(C, m_infos, ARRAY, STRUCT, &zvpPoweredChainDataConstraintInfoClass),
        ZV_MEMBER(C, m_tau, REAL, VOID),
        ZV_MEMBER(C, m_damping, REAL, VOID),
        ZV_MEMBER(C, m_cfmLinAdd, REAL, VOID),
        ZV_MEMBER(C, m_cfmLinMul, REAL, VOID),
        ZV_MEMBER(C, m_cfmAngAdd, REAL, VOID),
        ZV_MEMBER(C, m_cfmAngMul, REAL, VOID),
        ZV_MEMBER(C, m_maxErrorDistance, REAL, VOID),
    };
    // The constraint-force mixing terms are the only defaults: a tool that applies defaults keeps the rest.
    static constexpr auto s_defaultBlock = zvReflect::defaults(
        s_members, ZV_DEFAULT_VALUE(C, m_cfmLinAdd, std::bit_cast<zvReal>(0x324CCCCDu)),
        ZV_DEFAULT_VALUE(C, m_cfmLinMul, 1.0f), ZV_DEFAULT_VALUE(C, m_cfmAngAdd, std::bit_cast<zvReal>(0x324CCCCDu)),
        ZV_DEFAULT_VALUE(C, m_cfmAngMul, 1.0f));
    // The block's type depends on the values it holds, so it is published through an untyped
    // pointer. The block is built from s_members and has to stay below it.
    static constexpr const void* s_defaults = &s_defaultBlock;
};

#pragma GCC diagnostic pop
