// Class records of the nav-mesh generation settings and their nested records.
// The AI internal library lists them in its table. The painter overlap
// callback belongs to the run and is not stored; a loaded object keeps every
// stored byte, its file names as loaded.

#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>

#include <Common/Base/Math/zvMathTypes.h>
#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvCustomAttributes.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvClassMember M;
    // The aliases stand in for the nested type names as the class argument of the member macros
    // and in the type info registrations further down.
    typedef zvaiNavMeshGenerationSettings Settings;
    typedef Settings::MaterialConstructionPair Pair;
    typedef Settings::OverrideSettings Override;
    typedef Settings::RegionPruningSettings Pruning;
    typedef Settings::WallClimbingSettings Climbing;
    typedef zvCustomAttributesAttribute Attr;
    // Set on the painter overlap callback alone: the member stays in the reflected table, yet its
    // value is not written with the stored settings.
    constexpr int IGNORED = M::SERIALIZE_IGNORED;

    // Pairs an attribute with the class record that tells a reader how to interpret it. Only the
    // address is kept, so the value must have static storage; a temporary would bind to the
    // reference and leave a dangling pointer. The cast is there because the variant holds a
    // non-const pointer.
    template <typename T> constexpr zvVariant variant(const T& value, const zvClass& klass)
    {
        return zvVariant{const_cast<T*>(&value), &klass};
    }

    // Smallest positive normal float. As the lower limit of the grid size and weld threshold it
    // shuts out zero and denormals, while the ranges that start at 0.0f accept zero.
    constexpr zvReal MIN_NORMAL = 1.175494351e-38f;

    // Radians, ending just short of a right angle: 1.57 is about 89.95 degrees. The slope test
    // takes the larger of cos |slope| and cos 89.9 degrees, so values between 89.9 degrees (about
    // 1.569) and this limit all behave like 89.9.
    constexpr zvRangeRealAttribute s_slope(0.0f, 1.57f, 0.0f, 1.57f);
    // The first pair is the wide range and the second lies within it. Here a height of 25 is
    // inside the first pair, 0 to ZV_REAL_MAX, but outside the second, 0 to 10.
    constexpr zvRangeRealAttribute s_positiveTo10(0.0f, ZV_REAL_MAX, 0.0f, 10.0f);
    constexpr zvRangeRealAttribute s_positiveTo1(0.0f, ZV_REAL_MAX, 0.0f, 1.0f);
    constexpr zvRangeRealAttribute s_convex(0.0f, ZV_REAL_MAX, 0.0f, 0.15f);
    // The grid size must be above zero. The stored default, 0.0078125, is exactly 1/128, so it has
    // no rounding error as a float.
    constexpr zvRangeRealAttribute s_gridSize(MIN_NORMAL, ZV_REAL_MAX, MIN_NORMAL, 1.0f);
    constexpr zvRangeRealAttribute s_weld(MIN_NORMAL, ZV_REAL_MAX, MIN_NORMAL, 10.0f);
    constexpr zvRangeRealAttribute s_positive(0.0f, ZV_REAL_MAX, 0.0f, ZV_REAL_MAX);
    // The one range here that admits negative numbers; the others start at zero or above.
    constexpr zvRangeRealAttribute s_border(-ZV_REAL_MAX, ZV_REAL_MAX, -10.0f, 10.0f);
    // A face is merged only while it stays below this many vertices. A quad has 4, so limits of 3
    // and 4 rule quads out and 5 is the first to admit one; the default of 255 allows up to 254.
    // The attribute tables need only the address of this object, so it can be const without being
    // constexpr.
    const zvRangeInt32Attribute s_edgesPerFace(3, 2147483647, 10, 2147483647);
    // At least one pass is required; the default of 2 lies inside both pairs.
    const zvRangeInt32Attribute s_iterations(1, 2147483647, 1, 10);

    constexpr zvSemanticsAttribute s_angle = {zvSemanticsAttribute::ANGLE};
    constexpr zvDescriptionAttribute s_heightText = {"The character height used to extrude the input geometry."};
    constexpr zvDescriptionAttribute s_slopeText = {"The maximum walkable slope. Stored in radians."};

// Wraps a real range as a named attribute. The string and the class record describe the same
// attribute type and have to change together.
#define ZVAI_RANGE(R)                                                                                                  \
    Attr                                                                                                               \
    {                                                                                                                  \
        "zv.RangeReal", variant(R, zvRangeRealAttributeClass)                                                          \
    }
// The integer counterpart, for INT32 members. Using the real wrapper on an integer range would
// label its bytes with the wrong class record.
#define ZVAI_RANGE_INT(R)                                                                                              \
    Attr                                                                                                               \
    {                                                                                                                  \
        "zv.RangeInt32", variant(R, zvRangeInt32AttributeClass)                                                        \
    }
// Defines two objects: an array called NAMEAttrs and the list NAME, which points at it and takes
// its count from sizeof. For s_maxWalkableSlope that gives s_maxWalkableSlopeAttrs with a count of
// 3. constinit makes the compiler reject anything that would need start-up code, so the lists are
// ready before dynamic initialisation begins.
#define ZVAI_ATTRS(NAME, ...)                                                                                          \
    constinit const Attr NAME##Attrs[] = {__VA_ARGS__};                                                                \
    constinit const zvCustomAttributes NAME = {NAME##Attrs, int(sizeof(NAME##Attrs) / sizeof(Attr))}
    // Shares the range of the record's own slope but carries neither its description nor its angle
    // semantics, which is why the two members have separate lists.
    ZVAI_ATTRS(s_overrideSlope, ZVAI_RANGE(s_slope));
    ZVAI_ATTRS(s_minRegionArea, ZVAI_RANGE(s_positive));
    ZVAI_ATTRS(s_minDistanceToSeedPoints, ZVAI_RANGE(s_positive));
    ZVAI_ATTRS(s_borderPreservationTolerance, ZVAI_RANGE(s_border));
    ZVAI_ATTRS(s_characterHeight, ZVAI_RANGE(s_positiveTo10),
               Attr{"zv.Description", variant(s_heightText, zvDescriptionAttributeClass)});
    ZVAI_ATTRS(s_quantizationGridSize, ZVAI_RANGE(s_gridSize));
    // The semantics attribute marks the number as an angle and the text gives the unit. The
    // default of 1.0471976 is 60 degrees, so a face is walkable when the dot product of up and its
    // normal is at least 0.5.
    ZVAI_ATTRS(s_maxWalkableSlope, ZVAI_RANGE(s_slope),
               Attr{"zv.Description", variant(s_slopeText, zvDescriptionAttributeClass)},
               Attr{"zv.Semantics", variant(s_angle, zvSemanticsAttributeClass)});
    ZVAI_ATTRS(s_degenerateAreaThreshold, ZVAI_RANGE(s_positiveTo1));
    ZVAI_ATTRS(s_degenerateWidthThreshold, ZVAI_RANGE(s_positiveTo1));
    ZVAI_ATTRS(s_convexThreshold, ZVAI_RANGE(s_convex));
    ZVAI_ATTRS(s_maxNumEdgesPerFace, ZVAI_RANGE_INT(s_edgesPerFace));
    ZVAI_ATTRS(s_edgeConnectionIterations, ZVAI_RANGE_INT(s_iterations));
    ZVAI_ATTRS(s_weldThreshold, ZVAI_RANGE(s_weld));
    // Zero has to stay inside the range because it is the value that switches width handling off,
    // and it is also the default.
    ZVAI_ATTRS(s_minCharacterWidth, ZVAI_RANGE(s_positiveTo10));
#undef ZVAI_ATTRS
#undef ZVAI_RANGE_INT
#undef ZVAI_RANGE

    // The combined value is listed beside the two single bits: 1 | 2 = 3, so the default
    // construction properties match a named item.
    constexpr zvClassEnum::Item s_constructionItems[] = {
        ZV_ENUM_ITEM(Settings, MATERIAL_WALKABLE),
        ZV_ENUM_ITEM(Settings, MATERIAL_CUTTING),
        ZV_ENUM_ITEM(Settings, MATERIAL_WALKABLE_AND_CUTTING),
    };
    // Serves both the record's own width usage and that of an override entry, so a change here
    // affects how both are reflected.
    constexpr zvClassEnum::Item s_widthItems[] = {
        ZV_ENUM_ITEM(Settings, NONE),
        ZV_ENUM_ITEM(Settings, BLOCK_EDGES),
        ZV_ENUM_ITEM(Settings, SHRINK_NAV_MESH),
    };
    constexpr zvClassEnum::Item s_windingItems[] = {
        ZV_ENUM_ITEM(Settings, WINDING_CCW),
        ZV_ENUM_ITEM(Settings, WINDING_CW),
    };
    // The values start at 1, so a zeroed member matches no item. The defaults below supply
    // ORDER_BY_DISTANCE for stored settings that lack the metric.
    constexpr zvClassEnum::Item s_metricItems[] = {
        ZV_ENUM_ITEM(Settings, ORDER_BY_OVERLAP),
        ZV_ENUM_ITEM(Settings, ORDER_BY_DISTANCE),
    };
    // The order matters: the pointers below pick their enum by position.
    constexpr zvClassEnum s_settingsEnums[] = {
        ZV_ENUM("ConstructionFlagsBits", s_constructionItems),
        ZV_ENUM("CharacterWidthUsage", s_widthItems),
        ZV_ENUM("TriangleWinding", s_windingItems),
        ZV_ENUM("EdgeMatchingMetric", s_metricItems),
    };
    // These indices must follow s_settingsEnums. Inserting or moving an entry there without
    // updating them would still compile, but would attach the wrong names to members.
    constexpr const zvClassEnum* CONSTRUCTION = &s_settingsEnums[0];
    constexpr const zvClassEnum* WIDTH = &s_settingsEnums[1];
    constexpr const zvClassEnum* WINDING = &s_settingsEnums[2];
    constexpr const zvClassEnum* METRIC = &s_settingsEnums[3];

// Fills the class, enum and flag arguments with empty values in order to reach the attribute
// argument, which takes the address of a list made by ZVAI_ATTRS.
#define ZVAI_RANGED(CLASS, FIELD, TYPE, ATTRS) ZV_MEMBER(CLASS, FIELD, TYPE, VOID, ZV_NULL, ZV_NULL, 0, &ATTRS)
    // The flags are reflected as a bit set stored in 32 bits, not as an enum, because a material
    // may be walkable and cutting at once.
    constexpr zvClassMember s_pairMembers[] = {
        ZV_MEMBER(Pair, m_materialIndex, INT32, VOID),
        ZV_MEMBER(Pair, m_flags, FLAGS, UINT32, ZV_NULL, CONSTRUCTION),
    };

    // A null volume is meaningful: it makes the entry apply by material instead of by position.
    // The simplification member uses a class record whose name differs from its C++ type. A field
    // added to the struct needs an entry here to be reflected.
    constexpr zvClassMember s_overrideMembers[] = {
        ZV_MEMBER(Override, m_volume, POINTER, STRUCT, &zvaiVolumeClass),
        ZV_MEMBER(Override, m_material, INT32, VOID),
        ZV_MEMBER(Override, m_characterWidthUsage, ENUM, UINT8, ZV_NULL, WIDTH),
        ZVAI_RANGED(Override, m_maxWalkableSlope, REAL, s_overrideSlope),
        ZV_MEMBER(Override, m_edgeMatchingParams, STRUCT, VOID, &zvaiNavMeshEdgeMatchingParametersClass),
        ZV_MEMBER(Override, m_simplificationSettings, STRUCT, VOID, &zvaiNavMeshSimplificationUtilsSettingsClass),
    };

    // The border tolerance is the member whose range admits negatives; area and seed distance
    // start at zero.
    constexpr zvClassMember s_pruningMembers[] = {
        ZVAI_RANGED(Pruning, m_minRegionArea, REAL, s_minRegionArea),
        ZVAI_RANGED(Pruning, m_minDistanceToSeedPoints, REAL, s_minDistanceToSeedPoints),
        ZVAI_RANGED(Pruning, m_borderPreservationTolerance, REAL, s_borderPreservationTolerance),
        ZV_MEMBER(Pruning, m_preserveVerticalBorderRegions, BOOL, VOID),
        ZV_MEMBER(Pruning, m_pruneBeforeTriangulation, BOOL, VOID),
        ZV_MEMBER(Pruning, m_regionSeedPoints, ARRAY, VECTOR4),
    };
    // The seed points have no default. With the tolerance of 0.1, vertical borders not preserved
    // and up = (0, 0, 1, 0), the border tolerance vector becomes (0.1, 0.1, 0, 0.1): the part
    // along up is taken out.
    constexpr auto s_pruningDefaults =
        zvReflect::defaults(s_pruningMembers, ZV_DEFAULT_VALUE(Pruning, m_minRegionArea, 5.0f),
                            ZV_DEFAULT_VALUE(Pruning, m_minDistanceToSeedPoints, 1.0f),
                            ZV_DEFAULT_VALUE(Pruning, m_borderPreservationTolerance, 0.1f),
                            ZV_DEFAULT_ZERO(Pruning, m_preserveVerticalBorderRegions),
                            ZV_DEFAULT_VALUE(Pruning, m_pruneBeforeTriangulation, true));

    // Neither switch has a reflected default; the constructor sets both to false.
    constexpr zvClassMember s_climbingMembers[] = {
        ZV_MEMBER(Climbing, m_enableWallClimbing, BOOL, VOID),
        ZV_MEMBER(Climbing, m_excludeWalkableFaces, BOOL, VOID),
    };

    // Entries follow the declaration order of the class. Nested structs and array elements name
    // their own class records, through which their members are described. The callback is listed
    // for completeness of the layout but carries the ignore flag.
    constexpr zvClassMember s_settingsMembers[] = {
        ZVAI_RANGED(Settings, m_characterHeight, REAL, s_characterHeight),
        ZV_MEMBER(Settings, m_up, VECTOR4, VOID),
        ZVAI_RANGED(Settings, m_quantizationGridSize, REAL, s_quantizationGridSize),
        ZVAI_RANGED(Settings, m_maxWalkableSlope, REAL, s_maxWalkableSlope),
        ZV_MEMBER(Settings, m_triangleWinding, ENUM, UINT8, ZV_NULL, WINDING),
        ZVAI_RANGED(Settings, m_degenerateAreaThreshold, REAL, s_degenerateAreaThreshold),
        ZVAI_RANGED(Settings, m_degenerateWidthThreshold, REAL, s_degenerateWidthThreshold),
        ZVAI_RANGED(Settings, m_convexThreshold, REAL, s_convexThreshold),
        ZVAI_RANGED(Settings, m_maxNumEdgesPerFace, INT32, s_maxNumEdgesPerFace),
        ZV_MEMBER(Settings, m_edgeMatchingParams, STRUCT, VOID, &zvaiNavMeshEdgeMatchingParametersClass),
        ZV_MEMBER(Settings, m_edgeMatchingMetric, ENUM, UINT32, ZV_NULL, METRIC),
        ZVAI_RANGED(Settings, m_edgeConnectionIterations, INT32, s_edgeConnectionIterations),
        ZV_MEMBER(Settings, m_regionPruningSettings, STRUCT, VOID,
                  &zvaiNavMeshGenerationSettingsRegionPruningSettingsClass),
        ZV_MEMBER(Settings, m_wallClimbingSettings, STRUCT, VOID,
                  &zvaiNavMeshGenerationSettingsWallClimbingSettingsClass),
        ZV_MEMBER(Settings, m_boundsAabb, STRUCT, VOID, &zvAabbClass),
        ZV_MEMBER(Settings, m_carvers, ARRAY, POINTER, &zvaiCarverClass),
        ZV_MEMBER(Settings, m_painters, ARRAY, POINTER, &zvaiMaterialPainterClass),
        ZV_MEMBER(Settings, m_painterOverlapCallback, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Settings, m_defaultConstructionProperties, FLAGS, UINT32, ZV_NULL, CONSTRUCTION),
        ZV_MEMBER(Settings, m_materialMap, ARRAY, STRUCT, &zvaiNavMeshGenerationSettingsMaterialConstructionPairClass),
        ZV_MEMBER(Settings, m_fixupOverlappingTriangles, BOOL, VOID),
        ZV_MEMBER(Settings, m_overlappingTrianglesSettings, STRUCT, VOID, &zvaiOverlappingTrianglesSettingsClass),
        ZV_MEMBER(Settings, m_weldInputVertices, BOOL, VOID),
        ZVAI_RANGED(Settings, m_weldThreshold, REAL, s_weldThreshold),
        ZVAI_RANGED(Settings, m_minCharacterWidth, REAL, s_minCharacterWidth),
        ZV_MEMBER(Settings, m_characterWidthUsage, ENUM, UINT8, ZV_NULL, WIDTH),
        ZV_MEMBER(Settings, m_enableSimplification, BOOL, VOID),
        ZV_MEMBER(Settings, m_simplificationSettings, STRUCT, VOID, &zvaiNavMeshSimplificationUtilsSettingsClass),
        ZV_MEMBER(Settings, m_carvedMaterialDeprecated, INT32, VOID),
        ZV_MEMBER(Settings, m_carvedCuttingMaterialDeprecated, INT32, VOID),
        ZV_MEMBER(Settings, m_setBestFaceCenters, BOOL, VOID),
        ZV_MEMBER(Settings, m_checkEdgeGeometryConsistency, BOOL, VOID),
        ZV_MEMBER(Settings, m_saveInputSnapshot, BOOL, VOID),
        ZV_MEMBER(Settings, m_snapshotFilename, STRINGPTR, VOID),
        ZV_MEMBER(Settings, m_overrideSettings, ARRAY, STRUCT, &zvaiNavMeshGenerationSettingsOverrideSettingsClass),
    };
#undef ZVAI_RANGED
    // Stored settings lacking a member get these; up, welding and simplification have none.
    constexpr auto s_settingsDefaults = zvReflect::defaults(
        s_settingsMembers, ZV_DEFAULT_VALUE(Settings, m_characterHeight, 1.75f),
        ZV_DEFAULT_VALUE(Settings, m_quantizationGridSize, 0.0078125f),
        ZV_DEFAULT_VALUE(Settings, m_maxWalkableSlope, 1.0471976f),
        ZV_DEFAULT_VALUE(Settings, m_triangleWinding, zvUint8(Settings::WINDING_CCW)),
        ZV_DEFAULT_ZERO(Settings, m_degenerateAreaThreshold),
        ZV_DEFAULT_VALUE(Settings, m_degenerateWidthThreshold, 0.005f),
        ZV_DEFAULT_VALUE(Settings, m_convexThreshold, 0.1f), ZV_DEFAULT_VALUE(Settings, m_maxNumEdgesPerFace, 255),
        ZV_DEFAULT_VALUE(Settings, m_edgeMatchingMetric, zvUint32(Settings::ORDER_BY_DISTANCE)),
        ZV_DEFAULT_VALUE(Settings, m_edgeConnectionIterations, 2),
        ZV_DEFAULT_VALUE(Settings, m_defaultConstructionProperties, zvUint32(Settings::MATERIAL_WALKABLE_AND_CUTTING)),
        ZV_DEFAULT_VALUE(Settings, m_fixupOverlappingTriangles, true),
        ZV_DEFAULT_VALUE(Settings, m_weldThreshold, 0.01f), ZV_DEFAULT_ZERO(Settings, m_minCharacterWidth),
        ZV_DEFAULT_VALUE(Settings, m_characterWidthUsage, zvUint8(Settings::BLOCK_EDGES)),
        ZV_DEFAULT_VALUE(Settings, m_setBestFaceCenters, true),
        ZV_DEFAULT_ZERO(Settings, m_checkEdgeGeometryConsistency));
} // namespace

// The nested records have no base class and declare no enums of their own; this one and the
// override record refer to enums that belong to the settings record.
ZV_CLASS_RECORD(zvaiNavMeshGenerationSettingsMaterialConstructionPair, Pair, ZV_NULL, 0, 0, ZV_NULL, s_pairMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvaiNavMeshGenerationSettingsOverrideSettings, Override, ZV_NULL, 4, 0, ZV_NULL, s_overrideMembers,
                ZV_NULL);
// The only nested record with a defaults table, so its defaults are kept here and not in the table
// of the enclosing settings.
ZV_CLASS_RECORD(zvaiNavMeshGenerationSettingsRegionPruningSettings, Pruning, ZV_NULL, 2, 0, ZV_NULL, s_pruningMembers,
                &s_pruningDefaults);
ZV_CLASS_RECORD(zvaiNavMeshGenerationSettingsWallClimbingSettings, Climbing, ZV_NULL, 1, 0, ZV_NULL, s_climbingMembers,
                ZV_NULL);
// Names the reference-counted base, whose members are therefore not repeated in s_settingsMembers.
// The enums are published here, including those used by the nested records.
ZV_CLASS_RECORD(zvaiNavMeshGenerationSettings, Settings, &zvReferencedObjectClass, 29, 0, s_settingsEnums,
                s_settingsMembers, &s_settingsDefaults);

// Nested records: finishing keeps the loaded bytes, and a cleanup that runs the destructor in place.
ZV_TYPE_INFO_SCOPED(zvaiNavMeshGenerationSettingsMaterialConstructionPair,
                    "!zvaiNavMeshGenerationSettings::MaterialConstructionPair", Pair, ZV_NULL, zvCleanupInPlace<Pair>);
// Cleanup matters here because an entry holds a counted reference to its volume, which the
// destructor has to give back.
ZV_TYPE_INFO_SCOPED(zvaiNavMeshGenerationSettingsOverrideSettings, "!zvaiNavMeshGenerationSettings::OverrideSettings",
                    Override, ZV_NULL, zvCleanupInPlace<Override>);
// The seed point array is the one member here that owns memory, and running the destructor is what
// releases it.
ZV_TYPE_INFO_SCOPED(zvaiNavMeshGenerationSettingsRegionPruningSettings,
                    "!zvaiNavMeshGenerationSettings::RegionPruningSettings", Pruning, ZV_NULL,
                    zvCleanupInPlace<Pruning>);
// Holds two switches and owns nothing, so its cleanup has no resource to give back.
ZV_TYPE_INFO_SCOPED(zvaiNavMeshGenerationSettingsWallClimbingSettings,
                    "!zvaiNavMeshGenerationSettings::WallClimbingSettings", Climbing, ZV_NULL,
                    zvCleanupInPlace<Climbing>);

/// Its virtual table is filled by the start-up registration of the AI internal library's table.
ZV_TYPE_INFO(zvaiNavMeshGenerationSettings, Settings, zvaiNavMeshGenerationSettings_finishCtor,
             zvaiNavMeshGenerationSettings_cleanup);

// Lets code that holds only a base pointer find the record of the actual class.
const zvClass* zvaiNavMeshGenerationSettings::getReflectedClass() const
{
    return &zvaiNavMeshGenerationSettingsClass;
}

// Gives the same record as the virtual method, without needing an object.
const zvClass* zvaiNavMeshGenerationSettings_staticClass()
{
    return &zvaiNavMeshGenerationSettingsClass;
}

// Untyped entry point that the type info stores. The object is memory already holding the
// settings' bytes, and the flag tells a loaded object (non-zero) from other uses.
void zvaiNavMeshGenerationSettings_finishCtor(void* object, int finishFlag)
{
    // The lambda receives the typed object and the same flag, so the adjustment for loaded objects
    // stays beside the generic finishing step.
    zvFinishObject<Settings>(object, finishFlag,
                             [](Settings& settings, int flag)
                             {
                                 // Not stored: whatever a file held here is no callback of this run.
                                 if (flag != 0)
                                 {
                                     // The finishing constructor leaves stored bytes alone, so
                                     // without this a stale address would pass for a callback that
                                     // had been set.
                                     settings.m_painterOverlapCallback = ZV_NULL;
                                 }
                             });
}

// Runs the destructor but does not free the storage, which may be part of a larger loaded block
// and stays with the caller.
void zvaiNavMeshGenerationSettings_cleanup(void* object)
{
    zvCleanupInPlace<Settings>(object);
}

// Supplies the virtual table without a caller having to build a settings object. The nested
// structs have no virtual methods and so no counterpart to this function.
const void* zvaiNavMeshGenerationSettings_getVtable()
{
    return zvVtableOf<Settings>();
}
