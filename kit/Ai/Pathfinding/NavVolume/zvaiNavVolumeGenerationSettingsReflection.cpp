// Class records of the nav-volume generation settings and their nested
// records. The AI internal library lists them in its table. The chunk-domain
// callback belongs to the run and is not stored; a loaded object keeps every
// stored byte, its file name as loaded.

#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeGenerationSettings.h>

#include <Common/Base/Math/zvMathTypes.h>
#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvCustomAttributes.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvClassMember M;
    typedef zvaiNavVolumeGenerationSettings Settings;
    typedef Settings::MaterialConstructionInfo Info;
    typedef Settings::ChunkSettings Chunk;
    typedef Settings::MergingSettings Merging;
    typedef zvCustomAttributesAttribute Attr;
    constexpr int IGNORED = M::SERIALIZE_IGNORED;

    // Pairs an attribute with its class record for use in the tables below. The variant keeps only
    // the address, so the argument must be an object with static lifetime; a temporary would leave
    // a dangling pointer in the table. The const_cast merely fits the pointer type of zvVariant:
    // the attributes are constants, and writing through the variant would be undefined behaviour.
    template <typename T> constexpr zvVariant variant(const T& value, const zvClass& klass)
    {
        return zvVariant{const_cast<T*>(&value), &klass};
    }

    // Spans every value of the UINT16 members it is attached to. It is not constexpr like its
    // neighbours, which is enough because the table below takes just its address, and the address
    // of a namespace-scope object is a constant expression.
    const zvRangeInt32Attribute s_chunkSizeRange(0, 65535, 0, 65535);
    constexpr zvRangeRealAttribute s_positive(0.0f, ZV_REAL_MAX, 0.0f, ZV_REAL_MAX);
    // The second pair is narrower than the first: it ends at 10, while the first runs up to
    // ZV_REAL_MAX. The three character dimensions share this range, so a change here moves height,
    // depth and width together.
    constexpr zvRangeRealAttribute s_agentSize(0.0f, ZV_REAL_MAX, 0.0f, 10.0f);
    constexpr zvDescriptionAttribute s_heightText = {"The character height used to extrude the input geometry."};
    constexpr zvDescriptionAttribute s_depthText = {"The character depth used to extrude the input geometry."};
    constexpr zvDescriptionAttribute s_widthText = {"The character width used to extrude the input geometry."};

    // With constinit the build fails if one of these tables would need code at start-up. The
    // tables are therefore complete before any dynamic initialiser runs, whatever order the
    // translation units are initialised in.
    constinit const Attr s_chunkSizeAttrs[] = {{"zv.RangeInt32", variant(s_chunkSizeRange, zvRangeInt32AttributeClass)}};
    // One entry shared by six attribute sets: merging multiplier, horizontal and vertical range,
    // cell width, border and minimum region volume. A member that needs another range must get an
    // array of its own, otherwise the other five change with it.
    constinit const Attr s_positiveAttrs[] = {{"zv.RangeReal", variant(s_positive, zvRangeRealAttributeClass)}};
    constinit const Attr s_heightAttrs[] = {{"zv.RangeReal", variant(s_agentSize, zvRangeRealAttributeClass)},
                                            {"zv.Description", variant(s_heightText, zvDescriptionAttributeClass)}};
    constinit const Attr s_depthAttrs[] = {{"zv.RangeReal", variant(s_agentSize, zvRangeRealAttributeClass)},
                                           {"zv.Description", variant(s_depthText, zvDescriptionAttributeClass)}};
    constinit const Attr s_widthAttrs[] = {{"zv.RangeReal", variant(s_agentSize, zvRangeRealAttributeClass)},
                                           {"zv.Description", variant(s_widthText, zvDescriptionAttributeClass)}};
    // The second value is the number of entries in the array and is written by hand. An entry
    // added to s_heightAttrs, for example, stays unseen until the 2 in s_height becomes 3, and a
    // number above the array's length would send a reader past its end.
    constinit const zvCustomAttributes s_chunkSizeX = {s_chunkSizeAttrs, 1};
    constinit const zvCustomAttributes s_chunkSizeY = {s_chunkSizeAttrs, 1};
    constinit const zvCustomAttributes s_chunkSizeZ = {s_chunkSizeAttrs, 1};
    constinit const zvCustomAttributes s_multiplier = {s_positiveAttrs, 1};
    constinit const zvCustomAttributes s_horizontalRange = {s_positiveAttrs, 1};
    constinit const zvCustomAttributes s_verticalRange = {s_positiveAttrs, 1};
    constinit const zvCustomAttributes s_height = {s_heightAttrs, 2};
    constinit const zvCustomAttributes s_depth = {s_depthAttrs, 2};
    constinit const zvCustomAttributes s_width = {s_widthAttrs, 2};
    constinit const zvCustomAttributes s_cellWidth = {s_positiveAttrs, 1};
    constinit const zvCustomAttributes s_border = {s_positiveAttrs, 1};
    constinit const zvCustomAttributes s_minRegionVolume = {s_positiveAttrs, 1};

    constexpr zvClassEnum::Item s_materialFlagItems[] = {
        ZV_ENUM_ITEM(Settings, MATERIAL_NONE),
        ZV_ENUM_ITEM(Settings, MATERIAL_BLOCKING),
        ZV_ENUM_ITEM(Settings, MATERIAL_DEFAULT),
    };
    constexpr zvClassEnum::Item s_roundingItems[] = {
        ZV_ENUM_ITEM(Settings, ROUND_TO_ZERO),
        ZV_ENUM_ITEM(Settings, ROUND_TO_NEAREST),
    };
    // Members refer to these enums by position: m_flags of the material record takes entry 0 and
    // m_resolutionRoundingMode takes entry 1. A new enum put in front would silently give both
    // members the wrong names, so add new ones at the end.
    constexpr zvClassEnum s_settingsEnums[] = {
        ZV_ENUM("MaterialFlagsBits", s_materialFlagItems),
        ZV_ENUM("CellWidthToResolutionRounding", s_roundingItems),
    };

    constexpr zvClassMember s_infoMembers[] = {
        ZV_MEMBER(Info, m_materialIndex, INT32, VOID),
        ZV_MEMBER(Info, m_flags, FLAGS, UINT32, ZV_NULL, &s_settingsEnums[0]),
        ZV_MEMBER(Info, m_resolution, INT32, VOID),
    };
    // Each of the three members has a default. The cast gives the flags default the same 32-bit
    // type as the stored member, and a resolution of 1 is the smallest value that
    // checkLoadedSettings accepts without a warning.
    constexpr auto s_infoDefaults =
        zvReflect::defaults(s_infoMembers, ZV_DEFAULT_VALUE(Info, m_materialIndex, -1),
                            ZV_DEFAULT_VALUE(Info, m_flags, zvUint32(Settings::MATERIAL_DEFAULT)),
                            ZV_DEFAULT_VALUE(Info, m_resolution, 1));

    constexpr zvClassMember s_chunkMembers[] = {
        ZV_MEMBER(Chunk, m_maxChunkSizeX, UINT16, VOID, ZV_NULL, ZV_NULL, 0, &s_chunkSizeX),
        ZV_MEMBER(Chunk, m_maxChunkSizeY, UINT16, VOID, ZV_NULL, ZV_NULL, 0, &s_chunkSizeY),
        ZV_MEMBER(Chunk, m_maxChunkSizeZ, UINT16, VOID, ZV_NULL, ZV_NULL, 0, &s_chunkSizeZ),
        ZV_MEMBER(Chunk, m_doGreedyMergeAfterCombine, BOOL, VOID),
    };
    // The three sizes share one stored value.
    constexpr auto s_chunkDefaults = zvReflect::defaults(
        s_chunkMembers, ZV_DEFAULT_VALUE(Chunk, m_maxChunkSizeX, zvUint16(256)),
        ZV_DEFAULT_SAME_AS(Chunk, m_maxChunkSizeY, m_maxChunkSizeX),
        ZV_DEFAULT_SAME_AS(Chunk, m_maxChunkSizeZ, m_maxChunkSizeX),
        ZV_DEFAULT_VALUE(Chunk, m_doGreedyMergeAfterCombine, true));

    constexpr zvClassMember s_mergingMembers[] = {
        ZV_MEMBER(Merging, m_nodeWeight, REAL, VOID),
        ZV_MEMBER(Merging, m_edgeWeight, REAL, VOID),
        ZV_MEMBER(Merging, m_estimateNewEdges, BOOL, VOID),
        ZV_MEMBER(Merging, m_iterationsStabilizationThreshold, INT32, VOID),
        ZV_MEMBER(Merging, m_slopeThreshold, REAL, VOID),
        ZV_MEMBER(Merging, m_maxMergingIterations, INT32, VOID),
        ZV_MEMBER(Merging, m_randomSeed, INT32, VOID),
        ZV_MEMBER(Merging, m_multiplier, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_multiplier),
        ZV_MEMBER(Merging, m_useSimpleFirstMergePass, BOOL, VOID),
    };
    // All nine members have a default, so a stored record that lacks some of them still ends up
    // with defined merging values.
    constexpr auto s_mergingDefaults = zvReflect::defaults(
        s_mergingMembers, ZV_DEFAULT_VALUE(Merging, m_nodeWeight, 10.0f), ZV_DEFAULT_VALUE(Merging, m_edgeWeight, 1.0f),
        ZV_DEFAULT_VALUE(Merging, m_estimateNewEdges, true),
        ZV_DEFAULT_VALUE(Merging, m_iterationsStabilizationThreshold, 10),
        ZV_DEFAULT_VALUE(Merging, m_slopeThreshold, 1.0f), ZV_DEFAULT_VALUE(Merging, m_maxMergingIterations, 1000000),
        ZV_DEFAULT_VALUE(Merging, m_randomSeed, 123), ZV_DEFAULT_VALUE(Merging, m_multiplier, 1.0f),
        ZV_DEFAULT_VALUE(Merging, m_useSimpleFirstMergePass, true));

    // Nested records are described by pointers to their own class records, so a field added to
    // Chunk, Merging or Info is entered in that type's table and not here.
    // m_defaultConstructionInfo and the entries of m_materialMap share one class. Carvers and
    // painters are arrays of pointers to separate objects, whereas the map holds its entries by
    // value. The rounding mode is stored as one byte, which is why its default further down is
    // cast to zvUint8.
    constexpr zvClassMember s_settingsMembers[] = {
        ZV_MEMBER(Settings, m_volumeAabb, STRUCT, VOID, &zvAabbClass),
        ZV_MEMBER(Settings, m_maxHorizontalRange, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_horizontalRange),
        ZV_MEMBER(Settings, m_maxVerticalRange, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_verticalRange),
        ZV_MEMBER(Settings, m_up, VECTOR4, VOID),
        ZV_MEMBER(Settings, m_characterHeight, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_height),
        ZV_MEMBER(Settings, m_characterDepth, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_depth),
        ZV_MEMBER(Settings, m_characterWidth, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_width),
        ZV_MEMBER(Settings, m_cellWidth, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_cellWidth),
        ZV_MEMBER(Settings, m_resolutionRoundingMode, ENUM, UINT8, ZV_NULL, &s_settingsEnums[1]),
        ZV_MEMBER(Settings, m_chunkSettings, STRUCT, VOID, &zvaiNavVolumeGenerationSettingsChunkSettingsClass),
        ZV_MEMBER(Settings, m_chunkDomainCallback, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Settings, m_border, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_border),
        ZV_MEMBER(Settings, m_useBorderCells, BOOL, VOID),
        ZV_MEMBER(Settings, m_mergingSettings, STRUCT, VOID, &zvaiNavVolumeGenerationSettingsMergingSettingsClass),
        ZV_MEMBER(Settings, m_minRegionVolume, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_minRegionVolume),
        ZV_MEMBER(Settings, m_minDistanceToSeedPoints, REAL, VOID),
        ZV_MEMBER(Settings, m_regionSeedPoints, ARRAY, VECTOR4),
        ZV_MEMBER(Settings, m_defaultConstructionInfo, STRUCT, VOID,
                  &zvaiNavVolumeGenerationSettingsMaterialConstructionInfoClass),
        ZV_MEMBER(Settings, m_materialMap, ARRAY, STRUCT, &zvaiNavVolumeGenerationSettingsMaterialConstructionInfoClass),
        ZV_MEMBER(Settings, m_carvers, ARRAY, POINTER, &zvaiCarverClass),
        ZV_MEMBER(Settings, m_painters, ARRAY, POINTER, &zvaiMaterialPainterClass),
        ZV_MEMBER(Settings, m_saveInputSnapshot, BOOL, VOID),
        ZV_MEMBER(Settings, m_snapshotFilename, STRINGPTR, VOID),
    };
    // Stored settings lacking a member get these; a new object differs in region volume and width.
    constexpr auto s_settingsDefaults = zvReflect::defaults(
        s_settingsMembers, ZV_DEFAULT_VALUE(Settings, m_maxHorizontalRange, 10000.0f),
        ZV_DEFAULT_VALUE(Settings, m_maxVerticalRange, 1000.0f),
        ZV_DEFAULT_VECTOR(Settings, m_up, 0.0f, 0.0f, 1.0f, 0.0f),
        ZV_DEFAULT_VALUE(Settings, m_characterHeight, 1.75f), ZV_DEFAULT_VALUE(Settings, m_characterWidth, 1.75f),
        ZV_DEFAULT_VALUE(Settings, m_cellWidth, 1.0f),
        ZV_DEFAULT_VALUE(Settings, m_resolutionRoundingMode, zvUint8(Settings::ROUND_TO_NEAREST)),
        ZV_DEFAULT_VALUE(Settings, m_border, 0.01f), ZV_DEFAULT_VALUE(Settings, m_useBorderCells, true),
        ZV_DEFAULT_VALUE(Settings, m_minRegionVolume, 5.0f),
        ZV_DEFAULT_VALUE(Settings, m_minDistanceToSeedPoints, 1.0f));
} // namespace

// The nested records have no parent class and pass no enum table. The flags member of this one
// still has an enum, reached through the pointer in s_infoMembers to the table that the settings
// record passes.
ZV_CLASS_RECORD(zvaiNavVolumeGenerationSettingsMaterialConstructionInfo, Info, ZV_NULL, 2, 0, ZV_NULL, s_infoMembers,
                &s_infoDefaults);
ZV_CLASS_RECORD(zvaiNavVolumeGenerationSettingsChunkSettings, Chunk, ZV_NULL, 1, 0, ZV_NULL, s_chunkMembers,
                &s_chunkDefaults);
ZV_CLASS_RECORD(zvaiNavVolumeGenerationSettingsMergingSettings, Merging, ZV_NULL, 3, 0, ZV_NULL, s_mergingMembers,
                &s_mergingDefaults);
ZV_CLASS_RECORD(zvaiNavVolumeGenerationSettings, Settings, &zvReferencedObjectClass, 11, 0, s_settingsEnums,
                s_settingsMembers, &s_settingsDefaults);

// Plain records: nothing to finish, and a cleanup that runs the destructor in place.
ZV_TYPE_INFO_SCOPED(zvaiNavVolumeGenerationSettingsMaterialConstructionInfo,
                    "!zvaiNavVolumeGenerationSettings::MaterialConstructionInfo", Info, ZV_NULL,
                    zvCleanupInPlace<Info>);
ZV_TYPE_INFO_SCOPED(zvaiNavVolumeGenerationSettingsChunkSettings, "!zvaiNavVolumeGenerationSettings::ChunkSettings",
                    Chunk, ZV_NULL, zvCleanupInPlace<Chunk>);
ZV_TYPE_INFO_SCOPED(zvaiNavVolumeGenerationSettingsMergingSettings,
                    "!zvaiNavVolumeGenerationSettings::MergingSettings", Merging, ZV_NULL, zvCleanupInPlace<Merging>);

/// Its virtual table is filled by the start-up registration of the AI internal library's table.
ZV_TYPE_INFO(zvaiNavVolumeGenerationSettings, Settings, zvaiNavVolumeGenerationSettings_finishCtor,
             zvaiNavVolumeGenerationSettings_cleanup);

const zvClass* zvaiNavVolumeGenerationSettings::getReflectedClass() const
{
    return &zvaiNavVolumeGenerationSettingsClass;
}

namespace
{
    /// Stored settings are outside input: an unknown rounding mode becomes the default one; values a
    /// generator could not use are reported, as when they are set live.
    void checkLoadedSettings(Settings& settings)
    {
        // The bound relies on ROUND_TO_NEAREST being the highest mode. A mode added above it would
        // be reset on every load until this test is moved along with it.
        if (settings.m_resolutionRoundingMode > Settings::ROUND_TO_NEAREST)
        {
            // Warns before the value is replaced, so the message shows the stored one; the int
            // cast prints it as a number.
            ZV_WARN(0x4E2B7D31, "Loaded nav volume generation settings have an unknown resolution rounding mode "
                                    << int(settings.m_resolutionRoundingMode) << "; rounding to nearest.");
            settings.m_resolutionRoundingMode = Settings::ROUND_TO_NEAREST;
        }
        // One flag gathers the default record and the whole map, so a file with many bad entries
        // gives a single warning. With a default of 1 and map resolutions 4, 0 and 2, the second
        // entry sets the flag and the third can't clear it. The values themselves are left as
        // stored.
        bool badResolution = settings.m_defaultConstructionInfo.m_resolution <= 0;
        for (int i = 0; i < settings.m_materialMap.getSize(); ++i)
        {
            badResolution = badResolution || settings.m_materialMap[i].m_resolution <= 0;
        }
        if (badResolution)
        {
            ZV_WARN(0x4E2B7D32, "Loaded nav volume generation settings have a triangle resolution of 0 or below.");
        }
        const Settings::ChunkSettings& chunks = settings.m_chunkSettings;
        // The sizes are unsigned, so 0 is the one value below 1 to look for. A single zero axis is
        // enough: 256, 0, 256 is reported, and the zero stays in place.
        if (chunks.m_maxChunkSizeX == 0 || chunks.m_maxChunkSizeY == 0 || chunks.m_maxChunkSizeZ == 0)
        {
            ZV_WARN(0x4E2B7D33, "Loaded nav volume generation settings have a maximum chunk size of 0.");
        }
    }
} // namespace

void zvaiNavVolumeGenerationSettings_finishCtor(void* object, int finishFlag)
{
    // The lambda receives the finish flag and acts only when it is not zero. With a zero flag it
    // touches neither the callback nor the other values, so the repair and the warnings are
    // confined to the non-zero case.
    zvFinishObject<Settings>(object, finishFlag,
                             [](Settings& settings, int flag)
                             {
                                 // Not stored: whatever a file held here is no callback of this run.
                                 if (flag != 0)
                                 {
                                     settings.m_chunkDomainCallback = ZV_NULL;
                                     checkLoadedSettings(settings);
                                 }
                             });
}

void zvaiNavVolumeGenerationSettings_cleanup(void* object)
{
    // Runs the destructor without freeing the object's memory, which stays with the caller.
    zvCleanupInPlace<Settings>(object);
}

const void* zvaiNavVolumeGenerationSettings_getVtable()
{
    // Supplies the virtual table address that the type info above is defined without.
    return zvVtableOf<Settings>();
}
