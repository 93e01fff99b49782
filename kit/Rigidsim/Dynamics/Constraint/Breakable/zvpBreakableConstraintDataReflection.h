#pragma once

// Declared tables of the breakable constraint data.

#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Physics/Constraint/Registration/zvpConstraintReflection.h>
#include <Rigidsim/Dynamics/Constraint/Breakable/zvpBreakableConstraintData.h>
#include <Rigidsim/Dynamics/Registration/zvpRecordTables.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

/// The class attribute "zv.PostFinish"; a function address is no constant, so the library's start-up fills it in.
inline constinit zvPostFinishAttribute zvpBreakableConstraintData_postFinishAttribute = {ZV_NULL};

template <> struct zvpRecordTables<zvpBreakableConstraintData> : zvpNoRecordTables
{
    typedef zvpBreakableConstraintData C;
    static constexpr int s_version = 2;
    static constexpr zvClassMember s_members[] = {
        // The bridge atoms are 16-byte aligned; the record says so, as the point-to-path data's does.
        ZV_MEMBER(C, m_atoms, STRUCT, VOID, &zvpBridgeAtomsClass, ZV_NULL, zvClassMember::ALIGN_16),
        ZV_MEMBER(C, m_childRuntimeSize, UINT16, VOID, ZV_NULL, ZV_NULL, zvClassMember::SERIALIZE_IGNORED),
        ZV_MEMBER(C, m_childNumSolverResults, UINT16, VOID, ZV_NULL, ZV_NULL, zvClassMember::SERIALIZE_IGNORED),
        ZV_MEMBER(C, m_solverResultLimit, REAL, VOID),
        ZV_MEMBER(C, m_removeWhenBroken, BOOL, VOID),
        ZV_MEMBER(C, m_revertBackVelocityOnBreak, BOOL, VOID),
    };
    static constexpr zvCustomAttributesAttribute s_attributeList[] = {
        {"zv.PostFinish",
         zvpAttributeValue(zvpBreakableConstraintData_postFinishAttribute, zvPostFinishAttributeClass)}};
    static constexpr zvCustomAttributes s_attributeTable = {s_attributeList, 1};
    static constexpr const zvCustomAttributes* s_attributes = &s_attributeTable;
};

#pragma GCC diagnostic pop
