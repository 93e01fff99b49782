// Class records of the search plug-ins and the agent description that
// queries over nav meshes carry.

#include <Ai/Pathfinding/Astar/CostModifier/zvaiAstarCostModifier.h>
#include <Ai/Pathfinding/Astar/zvaiAstarReflection.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // Both plug-in bases are described the same way: an item table, an enum built on it, and a
    // member that refers to the enum.
    typedef zvaiAstarEdgeFilter Filter;
    typedef zvaiAstarCostModifier Modifier;

    // These tables sit at namespace scope because the enum, the member and the class record refer
    // to one another and need storage that lasts for the whole program.
    constexpr zvClassEnum::Item s_filterTypeItems[] = {
        ZV_ENUM_ITEM(Filter, EDGE_FILTER_DEFAULT),
        ZV_ENUM_ITEM(Filter, EDGE_FILTER_USER),
    };
    constexpr zvClassEnum s_filterEnums[] = {ZV_ENUM("EdgeFilterType", s_filterTypeItems)};
    // `m_type` is described as an enum held in 8 bits, so this entry has to change with the field
    // if its width ever does.
    constexpr zvClassMember s_filterMembers[] = {
        ZV_MEMBER(Filter, m_type, ENUM, UINT8, ZV_NULL, &s_filterEnums[0]),
    };

    constexpr zvClassEnum::Item s_modifierTypeItems[] = {
        ZV_ENUM_ITEM(Modifier, COST_MODIFIER_DEFAULT),
        ZV_ENUM_ITEM(Modifier, COST_MODIFIER_USER),
    };
    constexpr zvClassEnum s_modifierEnums[] = {ZV_ENUM("CostModifierType", s_modifierTypeItems)};
    constexpr zvClassMember s_modifierMembers[] = {
        ZV_MEMBER(Modifier, m_type, ENUM, UINT8, ZV_NULL, &s_modifierEnums[0]),
    };

    // Plain values only, so neither entry names an enum.
    constexpr zvClassMember s_agentMembers[] = {
        ZV_MEMBER(zvaiAgentTraversalInfo, m_diameter, REAL, VOID),
        ZV_MEMBER(zvaiAgentTraversalInfo, m_filterInfo, UINT32, VOID),
    };
} // namespace

// Derives from the referenced-object record, as the cost modifier's record below does.
ZV_CLASS_RECORD(zvaiAstarEdgeFilter, Filter, &zvReferencedObjectClass, 0, 0, s_filterEnums, s_filterMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiAstarCostModifier, Modifier, &zvReferencedObjectClass, 3, 0, s_modifierEnums, s_modifierMembers,
                ZV_NULL);
// Has no parent record, unlike the two plug-ins: the agent description is a plain value.
ZV_CLASS_RECORD(zvaiAgentTraversalInfo, zvaiAgentTraversalInfo, ZV_NULL, 1, 0, ZV_NULL, s_agentMembers, ZV_NULL);

// A plain structure: nothing to finish, and a cleanup that runs the destructor in place.
ZV_TYPE_INFO_CONSTANT(zvaiAgentTraversalInfo, zvaiAgentTraversalInfo, ZV_NULL,
                      zvCleanupInPlace<zvaiAgentTraversalInfo>);
