// Class records of the traversal analysis: the annotation library with its
// annotations, the interval partition library with its records, the
// analysis with its settings, input and output, and the analyzers. Loaded
// objects keep every stored member; finishing sets only the virtual table.

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiClimbUpAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiDropDownAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiDuckUnderAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiJumpAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiVaultAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysis.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisInput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisOutput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisReflection.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisSettings.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // The macros below take a record name and a C++ type, and these aliases keep the second one
    // short. The nested types gain most: input and output each declare a type called Section, told
    // apart here as InSection and OutSection.
    typedef zvaiTraversalAnnotationLibrary Library;
    typedef zvaiTraversalAnnotationLibrary::Annotation Annotation;
    typedef zvaiIntervalPartitionLibrary Partitions;
    typedef zvaiIntervalPartitionLibrary::PartitionRecord Record;
    typedef zvaiTraversalAnalysis Analysis;
    typedef zvaiTraversalAnalysisSettings Settings;
    typedef zvaiTraversalAnalysisInput Input;
    typedef zvaiTraversalAnalysisInput::Section InSection;
    typedef zvaiTraversalAnalysisOutput Output;
    typedef zvaiTraversalAnalysisOutput::Section OutSection;
    typedef zvaiTraversalAnalyzer Analyzer;
    typedef zvaiClimbUpAnalyzer ClimbUp;
    typedef zvaiVaultAnalyzer Vault;
    typedef zvaiDuckUnderAnalyzer DuckUnder;
    typedef zvaiJumpAnalyzer Jump;
    typedef zvaiDropDownAnalyzer DropDown;

    // The traversal types are declared by no class: the annotation's member names the record itself.
    constexpr zvClassEnum::Item s_traversalTypeItems[] = {
        {ZVAI_TRAVERSAL_TYPE_JUMP, "ZVAI_TRAVERSAL_TYPE_JUMP"},
        {ZVAI_TRAVERSAL_TYPE_CLIMB_UP, "ZVAI_TRAVERSAL_TYPE_CLIMB_UP"},
        {ZVAI_TRAVERSAL_TYPE_VAULT, "ZVAI_TRAVERSAL_TYPE_VAULT"},
        {ZVAI_TRAVERSAL_TYPE_DUCK_UNDER, "ZVAI_TRAVERSAL_TYPE_DUCK_UNDER"},
        {ZVAI_TRAVERSAL_TYPE_DROP_DOWN, "ZVAI_TRAVERSAL_TYPE_DROP_DOWN"},
        {ZVAI_TRAVERSAL_TYPE_LAST_BUILTIN, "LAST_BUILTIN"},
    };
    // The annotation's member list takes the address of this record, so it must come before that
    // list and stay in static storage.
    constexpr zvClassEnum s_traversalTypeEnum = ZV_ENUM("zvaiTraversalType", s_traversalTypeItems);

    // The stored widths bound what an annotation can hold. Both counts are one byte, so it has at
    // most 255 partitions and 255 vectors, while the first indices have 32 bits. The traversal
    // type is also kept in one byte, so a new type value must lie within 0 to 255. Its class
    // argument is null because the enum record in the last argument describes it.
    constexpr zvClassMember s_annotationMembers[] = {
        ZV_MEMBER(Annotation, m_tEquation, VECTOR4, VOID),
        ZV_MEMBER(Annotation, m_userdata, UINT32, VOID),
        ZV_MEMBER(Annotation, m_firstPartitionIndex, UINT32, VOID),
        ZV_MEMBER(Annotation, m_firstVectorIndex, UINT32, VOID),
        ZV_MEMBER(Annotation, m_numPartitions, UINT8, VOID),
        ZV_MEMBER(Annotation, m_numVectors, UINT8, VOID),
        ZV_MEMBER(Annotation, m_traversalType, ENUM, UINT8, ZV_NULL, &s_traversalTypeEnum),
    };
    // The partition library is embedded by value, not referenced, so it is stored and destroyed
    // with the annotation library. Arrays of STRUCT name the record of their elements; the vector
    // array needs none because VECTOR4 is a basic type.
    constexpr zvClassMember s_libraryMembers[] = {
        ZV_MEMBER(Library, m_up, VECTOR4, VOID),
        ZV_MEMBER(Library, m_intervalPartitionLibrary, STRUCT, VOID, &zvaiIntervalPartitionLibraryClass),
        ZV_MEMBER(Library, m_userEdgePairs, ARRAY, STRUCT, &zvaiUserEdgeUtilsUserEdgePairClass),
        ZV_MEMBER(Library, m_annotations, ARRAY, STRUCT, &zvaiTraversalAnnotationLibraryAnnotationClass),
        ZV_MEMBER(Library, m_vectorLibrary, ARRAY, VECTOR4),
    };

    // The record is made of plain numbers and flags and has no pointer, so it can be stored
    // without any fix-up of its own. The 16-bit count limits one partition to 65535 intervals.
    constexpr zvClassMember s_recordMembers[] = {
        ZV_MEMBER(Record, m_intervalDataOffset, UINT32, VOID),
        ZV_MEMBER(Record, m_numIntervals, UINT16, VOID),
        ZV_MEMBER(Record, m_hasYData, BOOL, VOID),
        ZV_MEMBER(Record, m_hasIntData, BOOL, VOID),
    };
    // The reals lie in one flat array beside the records, so a partition owns no storage of its
    // own.
    constexpr zvClassMember s_partitionsMembers[] = {
        ZV_MEMBER(Partitions, m_data, ARRAY, REAL),
        ZV_MEMBER(Partitions, m_partitionRecords, ARRAY, STRUCT, &zvaiIntervalPartitionLibraryPartitionRecordClass),
    };

    // The array names the record of the analyzer base, whatever the concrete analyzers are; each
    // object reports its own class through getReflectedClass. The output is a stored member like
    // the others, so a loaded analysis can already carry one, and run then refuses to start until
    // it has been cleared.
    constexpr zvClassMember s_analysisMembers[] = {
        ZV_MEMBER(Analysis, m_settings, POINTER, STRUCT, &zvaiTraversalAnalysisSettingsClass),
        ZV_MEMBER(Analysis, m_analyzers, ARRAY, POINTER, &zvaiTraversalAnalyzerClass),
        ZV_MEMBER(Analysis, m_input, POINTER, STRUCT, &zvaiTraversalAnalysisInputClass),
        ZV_MEMBER(Analysis, m_output, POINTER, STRUCT, &zvaiTraversalAnalysisOutputClass),
    };
    // Instance and geometry are stored as pointers because sections hold references on them, while
    // the two bit fields are part of the section. Nothing in this description ties the bit counts
    // to the geometry, so whoever replaces the geometry has to replace the bits as well.
    constexpr zvClassMember s_inSectionMembers[] = {
        ZV_MEMBER(InSection, m_navMeshInstance, POINTER, STRUCT, &zvaiNavMeshInstanceClass),
        ZV_MEMBER(InSection, m_geometry, POINTER, STRUCT, &zvGeometryClass),
        ZV_MEMBER(InSection, m_walkableBitfield, STRUCT, VOID, &zvBitFieldClass),
        ZV_MEMBER(InSection, m_cuttingBitfield, STRUCT, VOID, &zvBitFieldClass),
    };
    // Sections are stored by value in the array. The element record is defined further down, which
    // is enough here because only its address is taken.
    constexpr zvClassMember s_inputMembers[] = {
        ZV_MEMBER(Input, m_sections, ARRAY, STRUCT, &zvaiTraversalAnalysisInputSectionClass),
    };
    // The UID is stored as a value of its own, so a section of a loaded output can be looked up
    // without the input or its instances.
    constexpr zvClassMember s_outSectionMembers[] = {
        ZV_MEMBER(OutSection, m_uid, UINT32, VOID),
        ZV_MEMBER(OutSection, m_annotationLibrary, POINTER, STRUCT, &zvaiTraversalAnnotationLibraryClass),
    };
    // The element record must be the output's section, not the input's. Both have the same C++
    // type, zvClass, so a mix-up would compile and describe the wrong layout.
    constexpr zvClassMember s_outputMembers[] = {
        ZV_MEMBER(Output, m_sections, ARRAY, STRUCT, &zvaiTraversalAnalysisOutputSectionClass),
    };

    // A member added to the settings class also needs a line here, or the record does not describe
    // it, and an entry in the defaults below if files without it are to get a chosen value.
    constexpr zvClassMember s_settingsMembers[] = {
        ZV_MEMBER(Settings, m_up, VECTOR4, VOID),
        ZV_MEMBER(Settings, m_minEdgeLength, REAL, VOID),
        ZV_MEMBER(Settings, m_maxSectionDistance, REAL, VOID),
        ZV_MEMBER(Settings, m_characterHeight, REAL, VOID),
        ZV_MEMBER(Settings, m_characterRadius, REAL, VOID),
        ZV_MEMBER(Settings, m_raiseEdgeHeightLimit, REAL, VOID),
    };
    // The raise limit's stored default differs from what a new object gets: files made before the
    // member existed behave as they did.
    constexpr auto s_settingsDefaults = zvReflect::defaults(
        s_settingsMembers, ZV_DEFAULT_VECTOR(Settings, m_up, 0.0f, 0.0f, 1.0f, 0.0f),
        ZV_DEFAULT_VALUE(Settings, m_minEdgeLength, 0.1f), ZV_DEFAULT_VALUE(Settings, m_maxSectionDistance, 5.0f),
        ZV_DEFAULT_VALUE(Settings, m_characterHeight, 2.0f), ZV_DEFAULT_VALUE(Settings, m_characterRadius, 0.2f),
        ZV_DEFAULT_VALUE(Settings, m_raiseEdgeHeightLimit, 1.0f));

    // These four members are listed once, for the base. The lists of the concrete analyzers leave
    // them out and reach them through the parent record.
    constexpr zvClassMember s_analyzerMembers[] = {
        ZV_MEMBER(Analyzer, m_maxPlanarAngle, REAL, VOID),
        ZV_MEMBER(Analyzer, m_maxRelativeSlopeAngle, REAL, VOID),
        ZV_MEMBER(Analyzer, m_userdata, UINT32, VOID),
        ZV_MEMBER(Analyzer, m_baseCost, REAL, VOID),
    };
    // The two angles repeat the values of the analyzer's constructor, so a change to one place
    // needs the same change in the other. m_userdata and m_baseCost have no entry, so this record
    // states no default for them; a newly constructed analyzer starts them at 0 and 1.0.
    constexpr auto s_analyzerDefaults =
        zvReflect::defaults(s_analyzerMembers, ZV_DEFAULT_VALUE(Analyzer, m_maxPlanarAngle, 1.4707963f),
                            ZV_DEFAULT_VALUE(Analyzer, m_maxRelativeSlopeAngle, 1.5707964f));

    constexpr zvClassMember s_climbUpMembers[] = {
        ZV_MEMBER(ClimbUp, m_maxUnderhang, REAL, VOID),  ZV_MEMBER(ClimbUp, m_minUpHeight, REAL, VOID),
        ZV_MEMBER(ClimbUp, m_maxUpHeight, REAL, VOID),   ZV_MEMBER(ClimbUp, m_grabAngle, REAL, VOID),
        ZV_MEMBER(ClimbUp, m_grabScanDepth, REAL, VOID), ZV_MEMBER(ClimbUp, m_verticalLipHeight, REAL, VOID),
    };
    // Each entry refers to a member of the list passed first, so removing a member there means
    // removing its default here too. All six members have one; the climb height ranges from 0.5 to
    // 3.0.
    constexpr auto s_climbUpDefaults = zvReflect::defaults(
        s_climbUpMembers, ZV_DEFAULT_VALUE(ClimbUp, m_maxUnderhang, 1.0f),
        ZV_DEFAULT_VALUE(ClimbUp, m_minUpHeight, 0.5f), ZV_DEFAULT_VALUE(ClimbUp, m_maxUpHeight, 3.0f),
        ZV_DEFAULT_VALUE(ClimbUp, m_grabAngle, 1.0f), ZV_DEFAULT_VALUE(ClimbUp, m_grabScanDepth, 1.0f),
        ZV_DEFAULT_VALUE(ClimbUp, m_verticalLipHeight, 1.0f));

    // The height limits and the apex carry the same names as members of the jump analyzer, but
    // they are not in the base list: each class has its own, and a change to one leaves the other
    // alone.
    constexpr zvClassMember s_vaultMembers[] = {
        ZV_MEMBER(Vault, m_minWallWidth, REAL, VOID),        ZV_MEMBER(Vault, m_maxWallWidth, REAL, VOID),
        ZV_MEMBER(Vault, m_minWallHeight, REAL, VOID),       ZV_MEMBER(Vault, m_maxWallHeight, REAL, VOID),
        ZV_MEMBER(Vault, m_maxUpHeight, REAL, VOID),         ZV_MEMBER(Vault, m_maxDownHeight, REAL, VOID),
        ZV_MEMBER(Vault, m_verticalApex, REAL, VOID),        ZV_MEMBER(Vault, m_handPlantAngle, REAL, VOID),
        ZV_MEMBER(Vault, m_handPlantLeftExtent, REAL, VOID), ZV_MEMBER(Vault, m_handPlantRightExtent, REAL, VOID),
    };
    // All ten members have a default. The two hand plant extents use the zero form, which states a
    // default of zero; leaving them out would state no default at all. The wall may be 0.5 to 1.5
    // high, and the limits of 0.5 up and 1.0 down equal those of the jump analyzer.
    constexpr auto s_vaultDefaults = zvReflect::defaults(
        s_vaultMembers, ZV_DEFAULT_VALUE(Vault, m_minWallWidth, 0.0078125f),
        ZV_DEFAULT_VALUE(Vault, m_maxWallWidth, 0.5f), ZV_DEFAULT_VALUE(Vault, m_minWallHeight, 0.5f),
        ZV_DEFAULT_VALUE(Vault, m_maxWallHeight, 1.5f), ZV_DEFAULT_VALUE(Vault, m_maxUpHeight, 0.5f),
        ZV_DEFAULT_VALUE(Vault, m_maxDownHeight, 1.0f), ZV_DEFAULT_VALUE(Vault, m_verticalApex, 1.5f),
        ZV_DEFAULT_VALUE(Vault, m_handPlantAngle, 0.5f), ZV_DEFAULT_ZERO(Vault, m_handPlantLeftExtent),
        ZV_DEFAULT_ZERO(Vault, m_handPlantRightExtent));

    constexpr zvClassMember s_duckUnderMembers[] = {
        ZV_MEMBER(DuckUnder, m_maxHorizontalDistance, REAL, VOID),
        ZV_MEMBER(DuckUnder, m_minClearance, REAL, VOID),
        ZV_MEMBER(DuckUnder, m_maxClearance, REAL, VOID),
        ZV_MEMBER(DuckUnder, m_maxHeightDifference, REAL, VOID),
    };
    // All four members have a default; the clearance ranges from 0.5 to 3.0.
    constexpr auto s_duckUnderDefaults = zvReflect::defaults(
        s_duckUnderMembers, ZV_DEFAULT_VALUE(DuckUnder, m_maxHorizontalDistance, 0.5f),
        ZV_DEFAULT_VALUE(DuckUnder, m_minClearance, 0.5f), ZV_DEFAULT_VALUE(DuckUnder, m_maxClearance, 3.0f),
        ZV_DEFAULT_VALUE(DuckUnder, m_maxHeightDifference, 0.5f));

    constexpr zvClassMember s_jumpMembers[] = {
        ZV_MEMBER(Jump, m_maxHorizontalDistance, REAL, VOID),
        ZV_MEMBER(Jump, m_maxUpHeight, REAL, VOID),
        ZV_MEMBER(Jump, m_maxDownHeight, REAL, VOID),
        ZV_MEMBER(Jump, m_verticalApex, REAL, VOID),
    };
    // The apex default is an explicit zero here, whereas the vault analyzer's member of the same
    // name defaults to 1.5.
    constexpr auto s_jumpDefaults =
        zvReflect::defaults(s_jumpMembers, ZV_DEFAULT_VALUE(Jump, m_maxHorizontalDistance, 2.0f),
                            ZV_DEFAULT_VALUE(Jump, m_maxUpHeight, 0.5f), ZV_DEFAULT_VALUE(Jump, m_maxDownHeight, 1.0f),
                            ZV_DEFAULT_ZERO(Jump, m_verticalApex));

    constexpr zvClassMember s_dropDownMembers[] = {
        ZV_MEMBER(DropDown, m_minDropDistance, REAL, VOID),
        ZV_MEMBER(DropDown, m_maxDropDistance, REAL, VOID),
        ZV_MEMBER(DropDown, m_maxUnderhang, REAL, VOID),
        ZV_MEMBER(DropDown, m_verticalLipHeight, REAL, VOID),
    };
    // Underhang and lip height default to 1.0, as in the climb-up analyzer, and the drop range of
    // 0.5 to 3.0 equals its height range. The entries are independent, so keeping the two
    // analyzers alike takes an edit in both.
    constexpr auto s_dropDownDefaults = zvReflect::defaults(
        s_dropDownMembers, ZV_DEFAULT_VALUE(DropDown, m_minDropDistance, 0.5f),
        ZV_DEFAULT_VALUE(DropDown, m_maxDropDistance, 3.0f), ZV_DEFAULT_VALUE(DropDown, m_maxUnderhang, 1.0f),
        ZV_DEFAULT_VALUE(DropDown, m_verticalLipHeight, 1.0f));
} // namespace

// The concrete analyzers' records point to this one as their parent, and the analysis names it as
// the element class of its analyzer array. The base is not among the loaded classes at the end, so
// it gets no finish or clean-up function there.
ZV_CLASS_RECORD(zvaiTraversalAnalyzer, Analyzer, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_analyzerMembers,
                &s_analyzerDefaults);
// The parent is null because an annotation is a plain value inside its library's array and has no
// reference count. The record name joins the outer and the nested name, since an identifier cannot
// contain the scope operator.
ZV_CLASS_RECORD(zvaiTraversalAnnotationLibraryAnnotation, Annotation, ZV_NULL, 0, 0, ZV_NULL, s_annotationMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvaiTraversalAnnotationLibrary, Library, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_libraryMembers,
                ZV_NULL);
// The last argument is null: the analysis states no stored defaults, and the same holds for the
// input, the output and their sections.
ZV_CLASS_RECORD(zvaiTraversalAnalysis, Analysis, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_analysisMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiTraversalAnalysisInputSection, InSection, ZV_NULL, 0, 0, ZV_NULL, s_inSectionMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiTraversalAnalysisInput, Input, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_inputMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiTraversalAnalysisOutputSection, OutSection, ZV_NULL, 0, 0, ZV_NULL, s_outSectionMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiTraversalAnalysisOutput, Output, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_outputMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiIntervalPartitionLibraryPartitionRecord, Record, ZV_NULL, 0, 0, ZV_NULL, s_recordMembers, ZV_NULL);
// Unlike the annotation library that embeds it, the partition library has no parent: it is not
// reference counted and lives exactly as long as its owner.
ZV_CLASS_RECORD(zvaiIntervalPartitionLibrary, Partitions, ZV_NULL, 0, 0, ZV_NULL, s_partitionsMembers, ZV_NULL);
// With its parent the record describes fourteen members, the ten of the vault list and the four of
// the base.
ZV_CLASS_RECORD(zvaiVaultAnalyzer, Vault, &zvaiTraversalAnalyzerClass, 1, 0, ZV_NULL, s_vaultMembers, &s_vaultDefaults);
// Member list and defaults have to belong together, because the defaults were built from exactly
// this list; the analyzer records follow the same rule.
ZV_CLASS_RECORD(zvaiTraversalAnalysisSettings, Settings, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_settingsMembers,
                &s_settingsDefaults);
ZV_CLASS_RECORD(zvaiJumpAnalyzer, Jump, &zvaiTraversalAnalyzerClass, 1, 0, ZV_NULL, s_jumpMembers, &s_jumpDefaults);
ZV_CLASS_RECORD(zvaiDuckUnderAnalyzer, DuckUnder, &zvaiTraversalAnalyzerClass, 1, 0, ZV_NULL, s_duckUnderMembers,
                &s_duckUnderDefaults);
ZV_CLASS_RECORD(zvaiDropDownAnalyzer, DropDown, &zvaiTraversalAnalyzerClass, 2, 0, ZV_NULL, s_dropDownMembers,
                &s_dropDownDefaults);
// Six own members and four from the base make ten. A member moved from here to the base list would
// become part of all five analyzers.
ZV_CLASS_RECORD(zvaiClimbUpAnalyzer, ClimbUp, &zvaiTraversalAnalyzerClass, 2, 0, ZV_NULL, s_climbUpMembers,
                &s_climbUpDefaults);

// Plain records: nothing to finish; cleaning up runs the destructor in place (a section releases
// what it references).
ZV_TYPE_INFO_SCOPED(zvaiTraversalAnnotationLibraryAnnotation, "!zvaiTraversalAnnotationLibrary::Annotation", Annotation,
                    ZV_NULL, zvCleanupInPlace<Annotation>);
// The clean-up runs the section's destructor, which drops the geometry and then the instance. It
// does not free the section's memory, which belongs to the array that holds it.
ZV_TYPE_INFO_CONSTANT(zvaiTraversalAnalysisInputSection, InSection, ZV_NULL, zvCleanupInPlace<InSection>);
// Here the destructor drops the one reference on the annotation library, so a library that someone
// else still references outlives the output.
ZV_TYPE_INFO_CONSTANT(zvaiTraversalAnalysisOutputSection, OutSection, ZV_NULL, zvCleanupInPlace<OutSection>);
ZV_TYPE_INFO_SCOPED(zvaiIntervalPartitionLibraryPartitionRecord, "!zvaiIntervalPartitionLibrary::PartitionRecord",
                    Record, ZV_NULL, zvCleanupInPlace<Record>);
// The finish function is null, in contrast to the classes below, whose finishing sets a virtual
// table.
ZV_TYPE_INFO_CONSTANT(zvaiIntervalPartitionLibrary, Partitions, ZV_NULL, zvCleanupInPlace<Partitions>);

/// The reflection glue of a class the loader creates: its record, finishing that sets only the
/// virtual table, in-place clean-up and the virtual table; the type info's table is filled at
/// start-up.
#define ZVAI_TRAVERSAL_LOADED_CLASS(NAME)                                                                              \
    ZV_TYPE_INFO(NAME, NAME, NAME##_finishCtor, NAME##_cleanup);                                                       \
    const zvClass* NAME::getReflectedClass() const                                                                     \
    {                                                                                                                  \
        return &NAME##Class;                                                                                           \
    }                                                                                                                  \
    void NAME##_finishCtor(void* object, int finishFlag)                                                               \
    {                                                                                                                  \
        zvFinishInPlace<NAME>(object, finishFlag);                                                                     \
    }                                                                                                                  \
    void NAME##_cleanup(void* object)                                                                                  \
    {                                                                                                                  \
        zvCleanupInPlace<NAME>(object);                                                                                \
    }                                                                                                                  \
    const void* NAME##_getVtable()                                                                                     \
    {                                                                                                                  \
        return zvVtableOf<NAME>();                                                                                     \
    }

// The argument must be the full class name, not an alias from above, because the macro pastes it
// into other names: zvaiVaultAnalyzer gives zvaiVaultAnalyzerClass, which is defined above, while
// Vault would give VaultClass, which is not. No semicolon follows, since the expansion ends with a
// function body. A new concrete analyzer needs a member list, a class record and a line here; its
// getReflectedClass then returns its own record even when it is reached through a base pointer.
ZVAI_TRAVERSAL_LOADED_CLASS(zvaiTraversalAnnotationLibrary)
ZVAI_TRAVERSAL_LOADED_CLASS(zvaiTraversalAnalysis)
ZVAI_TRAVERSAL_LOADED_CLASS(zvaiTraversalAnalysisInput)
ZVAI_TRAVERSAL_LOADED_CLASS(zvaiTraversalAnalysisOutput)
ZVAI_TRAVERSAL_LOADED_CLASS(zvaiTraversalAnalysisSettings)
ZVAI_TRAVERSAL_LOADED_CLASS(zvaiVaultAnalyzer)
ZVAI_TRAVERSAL_LOADED_CLASS(zvaiJumpAnalyzer)
ZVAI_TRAVERSAL_LOADED_CLASS(zvaiDuckUnderAnalyzer)
ZVAI_TRAVERSAL_LOADED_CLASS(zvaiDropDownAnalyzer)
ZVAI_TRAVERSAL_LOADED_CLASS(zvaiClimbUpAnalyzer)
