// Class records of the overlapping-triangle fixer: the class declares the
// walkable-triangle enum that its settings record uses.

#include <Ai/Pathfinding/Utilities/OverlappingTriangles/zvaiOverlappingTriangles.h>

#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvaiOverlappingTriangles Fixer;
    typedef zvaiOverlappingTriangles::Settings Settings;

    constexpr zvClassEnum::Item s_walkableItems[] = {
        ZV_ENUM_ITEM(Fixer, ONLY_FIX_WALKABLE),
        ZV_ENUM_ITEM(Fixer, PREFER_WALKABLE),
        ZV_ENUM_ITEM(Fixer, PREFER_UNWALKABLE),
    };
    // Shared by both records below: the fixer's record lists the enum as its own, while the
    // m_walkableTriangleSettings entry points at this first element. That is why the array stands
    // ahead of s_settingsMembers.
    constexpr zvClassEnum s_fixerEnums[] = {ZV_ENUM("WalkableTriangleSettings", s_walkableItems)};

    // The enum member is declared with UINT8 storage to match the one-byte field in Settings; a
    // wider storage type would make the record read past it.
    constexpr zvClassMember s_settingsMembers[] = {
        ZV_MEMBER(Settings, m_coplanarityTolerance, REAL, VOID),
        ZV_MEMBER(Settings, m_raycastLengthMultiplier, REAL, VOID),
        ZV_MEMBER(Settings, m_walkableTriangleSettings, ENUM, UINT8, ZV_NULL, &s_fixerEnums[0]),
    };
} // namespace

// Only members here and only enums in the fixer's record: the fixer has no data of its own.
ZV_CLASS_RECORD(zvaiOverlappingTrianglesSettings, Settings, ZV_NULL, 0, 0, ZV_NULL, s_settingsMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiOverlappingTriangles, Fixer, ZV_NULL, 0, 0, s_fixerEnums, ZV_NULL, ZV_NULL);

ZV_TYPE_INFO_SCOPED(zvaiOverlappingTrianglesSettings, "!zvaiOverlappingTriangles::Settings", Settings, ZV_NULL,
                    zvCleanupInPlace<Settings>);
ZV_TYPE_INFO_CONSTANT(zvaiOverlappingTriangles, Fixer, ZV_NULL, zvCleanupInPlace<Fixer>);
