// Class records of split generation: the utility class carries the two enums
// that its settings record stores; the snapshot embeds the generation
// snapshot, whose settings record has a table of its own.

#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationSnapshot.h>

#include <Ai/Pathfinding/Astar/zvaiAstarReflection.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvaiSplitGenerationUtils Utils;
    typedef zvaiSplitGenerationUtils::Settings Settings;
    typedef zvaiSplitGenerationSnapshot Snapshot;
    // Marks the members that are not stored: the borrowed pointers, which mean nothing in another
    // run, and the two members that control writing a snapshot.
    constexpr int IGNORED = zvClassMember::SERIALIZE_IGNORED;

    constexpr zvClassEnum::Item s_optionItems[] = {
        ZV_ENUM_ITEM(Utils, SIMPLIFY_INDIVIDUALLY),
        ZV_ENUM_ITEM(Utils, SIMPLIFY_INDIVIDUALLY_BORDER_PRESERVE),
        ZV_ENUM_ITEM(Utils, SIMPLIFY_ALL_AT_ONCE),
        ZV_ENUM_ITEM(Utils, SIMPLIFY_TWO_PASS),
    };
    constexpr zvClassEnum::Item s_methodItems[] = {
        ZV_ENUM_ITEM(Utils, SPLIT_UNIFORM),
        ZV_ENUM_ITEM(Utils, SPLIT_ADAPTIVE),
    };
    // The settings table below points into this array by position, entry 0 for the simplification
    // options and entry 1 for the split method. Reordering the entries would silently swap the
    // enums of those two members.
    constexpr zvClassEnum s_utilsEnums[] = {ZV_ENUM("SplitAndGenerateOptions", s_optionItems),
                                            ZV_ENUM("SplitMethod", s_methodItems)};

    // Each entry must agree with the field's declared type. The two enum members are stored as
    // UINT8 because the struct holds them as zvUint8, so changing a field's width means changing
    // its entry here too.
    constexpr zvClassMember s_settingsMembers[] = {
        ZV_MEMBER(Settings, m_simplificationOptions, ENUM, UINT8, ZV_NULL, &s_utilsEnums[0]),
        ZV_MEMBER(Settings, m_splitMethod, ENUM, UINT8, ZV_NULL, &s_utilsEnums[1]),
        ZV_MEMBER(Settings, m_generateClusterGraphs, BOOL, VOID),
        ZV_MEMBER(Settings, m_desiredFacesPerCluster, INT32, VOID),
        ZV_MEMBER(Settings, m_costModifier, POINTER, STRUCT, &zvaiAstarCostModifierClass, ZV_NULL, IGNORED),
        ZV_MEMBER(Settings, m_shelver, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Settings, m_borderPreserveShrinkSize, REAL, VOID),
        ZV_MEMBER(Settings, m_streamingEdgeMatchTolerance, REAL, VOID),
        ZV_MEMBER(Settings, m_numX, INT32, VOID),
        ZV_MEMBER(Settings, m_numY, INT32, VOID),
        ZV_MEMBER(Settings, m_maxSplits, INT32, VOID),
        ZV_MEMBER(Settings, m_desiredTrisPerChunk, INT32, VOID),
        ZV_MEMBER(Settings, m_saveInputSnapshot, BOOL, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Settings, m_snapshotFilename, STRINGPTR, VOID, ZV_NULL, ZV_NULL, IGNORED),
    };

    constexpr zvClassMember s_snapshotMembers[] = {
        ZV_MEMBER(Snapshot, m_generationSnapshot, STRUCT, VOID, &zvaiNavMeshGenerationSnapshotClass),
        ZV_MEMBER(Snapshot, m_splitSettings, STRUCT, VOID, &zvaiSplitGenerationUtilsSettingsClass),
    };

    // Built on the first call and shared by later ones; a function-local static is initialised
    // once even if several threads arrive together. The lambda lists the two objects nested inside
    // the generation snapshot, the geometry and the generation settings, by their addresses within
    // a Snapshot. An object of that kind added to the snapshot needs its own line here.
    const zvFinishTableSlots& snapshotSlots()
    {
        static const zvFinishTableSlots s_slots = zvFinishTableSlots::of<Snapshot>(
            [](Snapshot* s, zvFinishTableSlots& slots)
            {
                slots.add(s, sizeof(Snapshot), &s->m_generationSnapshot.m_geometry);
                slots.add(s, sizeof(Snapshot), &s->m_generationSnapshot.m_settings);
            });
        return s_slots;
    }
} // namespace

// The settings record has members but no enums of its own: its enum members refer to the array
// that is registered with the utility class in the next record. That record in turn has enums and
// no members.
ZV_CLASS_RECORD(zvaiSplitGenerationUtilsSettings, Settings, ZV_NULL, 4, 0, ZV_NULL, s_settingsMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiSplitGenerationUtils, Utils, ZV_NULL, 0, 0, s_utilsEnums, ZV_NULL, ZV_NULL);
ZV_CLASS_RECORD(zvaiSplitGenerationSnapshot, Snapshot, ZV_NULL, 0, 0, ZV_NULL, s_snapshotMembers, ZV_NULL);

ZV_TYPE_INFO_CONSTANT(zvaiSplitGenerationUtilsSettings, Settings, ZV_NULL, zvCleanupInPlace<Settings>);
ZV_TYPE_INFO_CONSTANT(zvaiSplitGenerationUtils, Utils, ZV_NULL, zvCleanupInPlace<Utils>);
// Of the three types here, this is the one registered with a finish function, because its nested
// objects need the slots above and its callback has to be cleared.
ZV_TYPE_INFO_CONSTANT(zvaiSplitGenerationSnapshot, Snapshot, zvaiSplitGenerationSnapshot_finishCtor,
                      zvCleanupInPlace<Snapshot>);

// Finishes a snapshot whose bytes are already in place, through the slot list and then the lambda.
// The callback is cleared for a non-zero flag; with flag zero the lambda changes nothing.
void zvaiSplitGenerationSnapshot_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<Snapshot>(object, finishFlag, snapshotSlots(),
                             [](Snapshot& snapshot, int flag)
                             {
                                 // Not stored: whatever a file held here is no callback of this run.
                                 if (flag != 0)
                                 {
                                     snapshot.m_generationSnapshot.m_settings.m_painterOverlapCallback = ZV_NULL;
                                 }
                             });
}

// The split settings are complete once the initialiser list has run, while the generation settings
// are first constructed by the generation snapshot and then overwritten in the body. The geometry
// has to outlive the snapshot, since it is not copied.
zvaiSplitGenerationSnapshot::zvaiSplitGenerationSnapshot(const zvGeometry& geometry,
                                                         const zvaiNavMeshGenerationSettings& settings,
                                                         const zvaiSplitGenerationUtils::Settings& splitSettings)
    : m_generationSnapshot(geometry), m_splitSettings(splitSettings)
{
    m_generationSnapshot.m_settings.assign(settings);
}
