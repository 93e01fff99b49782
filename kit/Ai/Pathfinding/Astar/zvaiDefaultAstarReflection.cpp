/*
 * Describes the default edge filter and cost modifier to the reflection system. Each gets a
 * constant class record chained to its abstract base's record, and a type info naming the
 * functions that finish and clean up an object in place. The hooks for loaded objects are
 * instantiated last, for the same two classes.
 */
#include <Ai/Pathfinding/Astar/zvaiDefaultAstarReflection.h>

#include <Ai/Pathfinding/Astar/CostModifier/zvaiDefaultAstarCostModifier.h>
#include <Ai/Pathfinding/Astar/EdgeFilter/zvaiDefaultAstarEdgeFilter.h>
#include <Ai/Pathfinding/Astar/zvaiAstarReflection.h>
#include <Ai/Pathfinding/Registration/zvaiLoadedObjectHooks.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvaiDefaultAstarEdgeFilter Filter;
    typedef zvaiDefaultAstarCostModifier Modifier;

    // Both mask tables are flagged for 16-byte alignment, which the modifier's half-float table
    // below is not.
    constexpr zvClassMember s_filterMembers[] = {
        ZV_MEMBER(Filter, m_edgeMaskLookupTable, UINT32, VOID, ZV_NULL, ZV_NULL, zvClassMember::ALIGN_16),
        ZV_MEMBER(Filter, m_cellMaskLookupTable, UINT32, VOID, ZV_NULL, ZV_NULL, zvClassMember::ALIGN_16),
    };
    constexpr zvClassMember s_modifierMembers[] = {
        ZV_MEMBER(Modifier, m_maxCostPenalty, REAL, VOID),
        ZV_MEMBER(Modifier, m_costMultiplierLookupTable, HALF, VOID),
    };
    // Only `m_maxCostPenalty` gets a default, 1.0; the multiplier table has none listed.
    constexpr auto s_modifierDefaults =
        zvReflect::defaults(s_modifierMembers, ZV_DEFAULT_VALUE(Modifier, m_maxCostPenalty, 1.0f));
} // namespace

ZV_CONST_CLASS_RECORD(zvaiDefaultAstarEdgeFilter, Filter, &zvaiAstarEdgeFilterClass, 2, 0, ZV_NULL, s_filterMembers,
                      ZV_NULL);
// The only record here that passes defaults; the filter passes null in that place.
ZV_CONST_CLASS_RECORD(zvaiDefaultAstarCostModifier, Modifier, &zvaiAstarCostModifierClass, 3, 0, ZV_NULL,
                      s_modifierMembers, &s_modifierDefaults);

/// Their virtual tables are filled by the start-up registration of the library's table.
ZV_TYPE_INFO(zvaiDefaultAstarEdgeFilter, Filter, zvaiDefaultAstarEdgeFilter_finishCtor,
             zvaiDefaultAstarEdgeFilter_cleanup);
ZV_TYPE_INFO(zvaiDefaultAstarCostModifier, Modifier, zvaiDefaultAstarCostModifier_finishCtor,
             zvaiDefaultAstarCostModifier_cleanup);

ZVAI_DEFINE_LOADED_OBJECT_HOOKS(zvaiDefaultAstarEdgeFilter, Filter)
ZVAI_DEFINE_LOADED_OBJECT_HOOKS(zvaiDefaultAstarCostModifier, Modifier)
