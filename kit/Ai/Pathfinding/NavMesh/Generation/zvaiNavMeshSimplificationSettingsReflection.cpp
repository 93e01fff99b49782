// Class records of the simplification settings, embedded by value in the
// generation settings and their override entries. The AI internal library
// lists them in its table. A loaded record keeps every stored byte, its file
// name as loaded.

#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshSimplificationSettings.h>

#include <Common/Base/Math/zvMathTypes.h>
#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvCustomAttributes.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvaiNavMeshSimplificationSettings Settings;
    typedef zvaiNavMeshSimplificationExtraVertexSettings Extra;
    typedef zvCustomAttributesAttribute Attr;

    // Pairs the address of a value with its class record. Only the pointer is kept, so the value
    // must have static storage, as the range attributes below do; a temporary would leave the
    // pointer dangling. The const_cast is there because the variant holds a non-const pointer,
    // though the attributes themselves are constant.
    template <typename T> constexpr zvVariant variant(const T& value, const zvClass& klass)
    {
        return zvVariant{const_cast<T*>(&value), &klass};
    }

    // Smallest positive normal float. It stands in for "greater than zero" as the lower bound of
    // the split lengths, because the ranges are given by their end values and 0 itself must stay
    // out.
    constexpr zvReal MIN_NORMAL = 1.175494351e-38f;

    // Each range takes two pairs of limits, and the second pair lies within the first. The names
    // of the form s_positiveToN give the upper end of the second pair: s_positiveTo5 runs to
    // ZV_REAL_MAX in the first pair and to 5 in the second. Several fields share one range object,
    // for example s_unit serves the vertex fraction, the damping and the loop shrink fraction.
    constexpr zvRangeRealAttribute s_unit(0.0f, 1.0f, 0.0f, 1.0f);
    constexpr zvRangeRealAttribute s_positiveTo1(0.0f, ZV_REAL_MAX, 0.0f, 1.0f);
    constexpr zvRangeRealAttribute s_positiveTo5(0.0f, ZV_REAL_MAX, 0.0f, 5.0f);
    constexpr zvRangeRealAttribute s_positiveTo10(0.0f, ZV_REAL_MAX, 0.0f, 10.0f);
    constexpr zvRangeRealAttribute s_positiveTo100(0.0f, ZV_REAL_MAX, 0.0f, 100.0f);
    constexpr zvRangeRealAttribute s_positiveTo10000(0.0f, ZV_REAL_MAX, 0.0f, 10000.0f);
    constexpr zvRangeRealAttribute s_positive(0.0f, ZV_REAL_MAX, 0.0f, ZV_REAL_MAX);
    // A multiple of the best rectangle's area, so it starts at 1: with less than that, a box would
    // be accepted only if it were smaller than the best rectangle.
    constexpr zvRangeRealAttribute s_fraction(1.0f, ZV_REAL_MAX, 1.0f, 5.0f);
    // The first pair is the full range of a cosine. The second starts at 0.9, an angle of about 26
    // degrees between the normals.
    constexpr zvRangeRealAttribute s_cosine(-1.0f, 1.0f, 0.9f, 1.0f);
    constexpr zvRangeRealAttribute s_splitLength(MIN_NORMAL, ZV_REAL_MAX, 1.0f, ZV_REAL_MAX);
    // The attribute tables need only the address of this object, which is a constant expression
    // because the object has static storage, so constexpr is not required here.
    const zvRangeInt32Attribute s_partitionSize(0, 2147483647, 0, 2147483647);

// Builds a one-entry attribute table and the list that points to it, with the count of 1 written
// by hand. constinit makes the compiler reject the table if it would need code at start-up, so the
// member tables can refer to it whatever the order in which static objects are set up. NAME
// becomes part of two identifiers, so each use needs a name of its own.
#define ZVAI_RANGE(NAME, R)                                                                                            \
    constinit const Attr NAME##Attrs[] = {{"zv.RangeReal", variant(R, zvRangeRealAttributeClass)}};                    \
    constinit const zvCustomAttributes NAME = {NAME##Attrs, 1}
    // One list per ranged field, named after the field without its m_ prefix, even where two
    // fields share a range. The limits of one field can then be changed without touching another.
    ZVAI_RANGE(s_vertexFraction, s_unit);
    ZVAI_RANGE(s_areaFraction, s_positiveTo1);
    ZVAI_RANGE(s_minPartitionArea, s_positiveTo10000);
    ZVAI_RANGE(s_iterationDamping, s_unit);
    ZVAI_RANGE(s_boundaryEdgeSplitLength, s_splitLength);
    ZVAI_RANGE(s_partitionBordersSplitLength, s_splitLength);
    ZVAI_RANGE(s_maxBorderSimplifyArea, s_positiveTo5);
    ZVAI_RANGE(s_maxConcaveBorderSimplifyArea, s_positiveTo1);
    ZVAI_RANGE(s_minCorridorWidth, s_positiveTo5);
    ZVAI_RANGE(s_maxCorridorWidth, s_positiveTo10);
    ZVAI_RANGE(s_holeReplacementArea, s_positiveTo100);
    ZVAI_RANGE(s_aabbReplacementAreaFraction, s_fraction);
    ZVAI_RANGE(s_maxLoopShrinkFraction, s_unit);
    ZVAI_RANGE(s_maxBorderHeightError, s_positive);
    ZVAI_RANGE(s_maxPartitionHeightError, s_positiveTo10000);
    ZVAI_RANGE(s_cosPlanarityThreshold, s_cosine);
#undef ZVAI_RANGE
    // Written out by hand because ZVAI_RANGE always names the real-number attribute and its class,
    // while this range is of 32-bit integers.
    constinit const Attr s_partitionSizeAttrs[] = {
        {"zv.RangeInt32", variant(s_partitionSize, zvRangeInt32AttributeClass)}};
    constinit const zvCustomAttributes s_maxPartitionSize = {s_partitionSizeAttrs, 1};

    // Items of the selection method. An enumerator added to the header has to be added here as
    // well to be known by name to the reflection data.
    constexpr zvClassEnum::Item s_methodItems[] = {
        ZV_ENUM_ITEM(Extra, PROPORTIONAL_TO_AREA),
        ZV_ENUM_ITEM(Extra, PROPORTIONAL_TO_VERTICES),
    };
    // The first member entry below points at element 0 of this array, so another enum belongs
    // after it, not before.
    constexpr zvClassEnum s_extraEnums[] = {ZV_ENUM("VertexSelectionMethod", s_methodItems)};

// A real field without limits; ZVAI_RANGED is the same entry with an attribute list in the last
// place. Both macros are undefined after the second member table.
#define ZVAI_REAL(CLASS, FIELD) ZV_MEMBER(CLASS, FIELD, REAL, VOID)
#define ZVAI_RANGED(CLASS, FIELD, ATTRS) ZV_MEMBER(CLASS, FIELD, REAL, VOID, ZV_NULL, ZV_NULL, 0, &ATTRS)
    // Entries follow the order in which the struct declares its fields. The selection method is
    // listed as an enum stored in UINT8, matching the one-byte field in the header, and the user
    // vertices as an array of four-component vectors.
    constexpr zvClassMember s_extraMembers[] = {
        ZV_MEMBER(Extra, m_vertexSelectionMethod, ENUM, UINT8, ZV_NULL, &s_extraEnums[0]),
        ZVAI_RANGED(Extra, m_vertexFraction, s_vertexFraction),
        ZVAI_RANGED(Extra, m_areaFraction, s_areaFraction),
        ZVAI_RANGED(Extra, m_minPartitionArea, s_minPartitionArea),
        ZV_MEMBER(Extra, m_numSmoothingIterations, INT32, VOID),
        ZVAI_RANGED(Extra, m_iterationDamping, s_iterationDamping),
        ZV_MEMBER(Extra, m_addVerticesOnBoundaryEdges, BOOL, VOID),
        ZV_MEMBER(Extra, m_addVerticesOnPartitionBorders, BOOL, VOID),
        ZVAI_RANGED(Extra, m_boundaryEdgeSplitLength, s_boundaryEdgeSplitLength),
        ZVAI_RANGED(Extra, m_partitionBordersSplitLength, s_partitionBordersSplitLength),
        ZVAI_REAL(Extra, m_userVertexOnBoundaryTolerance),
        ZV_MEMBER(Extra, m_userVertices, ARRAY, VECTOR4),
    };
    // Same values as the constructor of the record. The enumerator is cast to zvUint8 because the
    // field is a single byte while the enum type may be wider. The user vertices are the one
    // member without an entry here.
    constexpr auto s_extraDefaults = zvReflect::defaults(
        s_extraMembers, ZV_DEFAULT_VALUE(Extra, m_vertexSelectionMethod, zvUint8(Extra::PROPORTIONAL_TO_AREA)),
        ZV_DEFAULT_VALUE(Extra, m_vertexFraction, 0.025f), ZV_DEFAULT_VALUE(Extra, m_areaFraction, 0.000125f),
        ZV_DEFAULT_VALUE(Extra, m_minPartitionArea, 1000.0f), ZV_DEFAULT_VALUE(Extra, m_numSmoothingIterations, 20),
        ZV_DEFAULT_VALUE(Extra, m_iterationDamping, 0.05f), ZV_DEFAULT_VALUE(Extra, m_addVerticesOnBoundaryEdges, true),
        ZV_DEFAULT_VALUE(Extra, m_addVerticesOnPartitionBorders, true),
        ZV_DEFAULT_VALUE(Extra, m_boundaryEdgeSplitLength, 50.0f),
        ZV_DEFAULT_VALUE(Extra, m_partitionBordersSplitLength, 50.0f),
        ZV_DEFAULT_VALUE(Extra, m_userVertexOnBoundaryTolerance, 0.001f));

    // Also in the order of declaration. The extra-vertex settings are a nested struct, so their
    // entry carries the address of that record's class object, which the header declares and which
    // is defined further down; only the address is needed here. Fields entered through ZVAI_REAL,
    // such as m_maxBorderDistanceError, carry no limits.
    constexpr zvClassMember s_settingsMembers[] = {
        ZVAI_RANGED(Settings, m_maxBorderSimplifyArea, s_maxBorderSimplifyArea),
        ZVAI_RANGED(Settings, m_maxConcaveBorderSimplifyArea, s_maxConcaveBorderSimplifyArea),
        ZVAI_RANGED(Settings, m_minCorridorWidth, s_minCorridorWidth),
        ZVAI_RANGED(Settings, m_maxCorridorWidth, s_maxCorridorWidth),
        ZVAI_RANGED(Settings, m_holeReplacementArea, s_holeReplacementArea),
        ZVAI_RANGED(Settings, m_aabbReplacementAreaFraction, s_aabbReplacementAreaFraction),
        ZVAI_RANGED(Settings, m_maxLoopShrinkFraction, s_maxLoopShrinkFraction),
        ZVAI_RANGED(Settings, m_maxBorderHeightError, s_maxBorderHeightError),
        ZVAI_REAL(Settings, m_maxBorderDistanceError),
        ZV_MEMBER(Settings, m_maxPartitionSize, INT32, VOID, ZV_NULL, ZV_NULL, 0, &s_maxPartitionSize),
        ZV_MEMBER(Settings, m_useHeightPartitioning, BOOL, VOID),
        ZVAI_RANGED(Settings, m_maxPartitionHeightError, s_maxPartitionHeightError),
        ZV_MEMBER(Settings, m_useConservativeHeightPartitioning, BOOL, VOID),
        ZVAI_REAL(Settings, m_hertelMehlhornHeightError),
        ZVAI_RANGED(Settings, m_cosPlanarityThreshold, s_cosPlanarityThreshold),
        ZVAI_REAL(Settings, m_nonconvexityThreshold),
        ZVAI_REAL(Settings, m_boundaryEdgeFilterThreshold),
        ZVAI_REAL(Settings, m_maxSharedVertexHorizontalError),
        ZVAI_REAL(Settings, m_maxSharedVertexVerticalError),
        ZVAI_REAL(Settings, m_maxBoundaryVertexHorizontalError),
        ZVAI_REAL(Settings, m_maxBoundaryVertexVerticalError),
        ZV_MEMBER(Settings, m_mergeLongestEdgesFirst, BOOL, VOID),
        ZV_MEMBER(Settings, m_extraVertexSettings, STRUCT, VOID,
                  &zvaiNavMeshSimplificationUtilsExtraVertexSettingsClass),
        ZV_MEMBER(Settings, m_saveInputSnapshot, BOOL, VOID),
        ZV_MEMBER(Settings, m_snapshotFilename, STRINGPTR, VOID),
    };
#undef ZVAI_RANGED
#undef ZVAI_REAL
    // The height switches are stored as zero defaults; the nested record and the snapshot members have none.
    constexpr auto s_settingsDefaults = zvReflect::defaults(
        s_settingsMembers, ZV_DEFAULT_VALUE(Settings, m_maxBorderSimplifyArea, 1.5f),
        ZV_DEFAULT_VALUE(Settings, m_maxConcaveBorderSimplifyArea, 0.15f),
        ZV_DEFAULT_VALUE(Settings, m_minCorridorWidth, 0.4f), ZV_DEFAULT_VALUE(Settings, m_maxCorridorWidth, 0.6f),
        ZV_DEFAULT_VALUE(Settings, m_holeReplacementArea, 1.0f),
        ZV_DEFAULT_VALUE(Settings, m_aabbReplacementAreaFraction, 1.2f),
        ZV_DEFAULT_VALUE(Settings, m_maxLoopShrinkFraction, 0.75f),
        ZV_DEFAULT_VALUE(Settings, m_maxBorderHeightError, 1.5f),
        ZV_DEFAULT_VALUE(Settings, m_maxBorderDistanceError, 2.0f),
        ZV_DEFAULT_VALUE(Settings, m_maxPartitionSize, 40000), ZV_DEFAULT_ZERO(Settings, m_useHeightPartitioning),
        ZV_DEFAULT_VALUE(Settings, m_maxPartitionHeightError, 100.0f),
        ZV_DEFAULT_ZERO(Settings, m_useConservativeHeightPartitioning),
        ZV_DEFAULT_VALUE(Settings, m_hertelMehlhornHeightError, 0.01f),
        ZV_DEFAULT_VALUE(Settings, m_cosPlanarityThreshold, 0.99f),
        ZV_DEFAULT_VALUE(Settings, m_nonconvexityThreshold, 0.1f),
        ZV_DEFAULT_VALUE(Settings, m_boundaryEdgeFilterThreshold, 0.01f),
        ZV_DEFAULT_VALUE(Settings, m_maxSharedVertexHorizontalError, 1.0f),
        ZV_DEFAULT_VALUE(Settings, m_maxSharedVertexVerticalError, 1.0f),
        ZV_DEFAULT_VALUE(Settings, m_maxBoundaryVertexHorizontalError, 1.0f),
        ZV_DEFAULT_VALUE(Settings, m_maxBoundaryVertexVerticalError, 1.0f),
        ZV_DEFAULT_VALUE(Settings, m_mergeLongestEdgesFirst, true));
} // namespace

// Defines the class object that the nested entry in s_settingsMembers points to. It is outside the
// unnamed namespace because the header declares it extern for other sources.
ZV_CLASS_RECORD(zvaiNavMeshSimplificationUtilsExtraVertexSettings, Extra, ZV_NULL, 4, 0, s_extraEnums, s_extraMembers,
                &s_extraDefaults);
// The settings declare no enum of their own, so the place of the enum table is null; the selection
// method belongs to the nested record.
ZV_CLASS_RECORD(zvaiNavMeshSimplificationUtilsSettings, Settings, ZV_NULL, 13, 0, ZV_NULL, s_settingsMembers,
                &s_settingsDefaults);

// Plain records: finishing keeps the loaded bytes, and a cleanup that frees what they own.
ZV_TYPE_INFO_SCOPED(zvaiNavMeshSimplificationUtilsExtraVertexSettings,
                    "!zvaiNavMeshSimplificationUtils::ExtraVertexSettings", Extra, ZV_NULL, zvCleanupInPlace<Extra>);
// Settings holds the extra-vertex record by value, so destroying the outer object also destroys
// the nested one, with its vertex array, along with the file name.
ZV_TYPE_INFO_SCOPED(zvaiNavMeshSimplificationUtilsSettings, "!zvaiNavMeshSimplificationUtils::Settings", Settings,
                    ZV_NULL, zvCleanupInPlace<Settings>);
