// Class records of the path-finding inputs, their search parameters and the
// clustering settings. Search buffers are another run's memory: never stored,
// and cleared when an input is loaded.

#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtilReflection.h>

#include <Ai/Pathfinding/Astar/zvaiAstarReflection.h>
#include <Ai/Pathfinding/Utilities/Hierarchy/zvaiHierarchyUtils.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>
#include <Ai/Pathfinding/Utilities/zvaiVolumePathfindingUtil.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // These aliases let the tables below name nested types in one word; the record macros at the
    // end use them as well, so changing an alias changes both the member table and the record
    // built on it.
    typedef zvClassMember M;
    typedef zvaiSearchParameters::BufferSizes Sizes;
    typedef zvaiSearchParameters::SearchBuffers Buffers;
    typedef zvaiNavMeshPathSearchParameters MeshParams;
    typedef zvaiNavVolumePathSearchParameters VolumeParams;
    typedef zvaiPathfindingUtil::FindPathInput MeshInput;
    typedef zvaiVolumePathfindingUtil::FindPathInput VolumeInput;
    typedef zvaiHierarchyUtils::ClusterSettings Settings;
    // Goes in the last argument of a member entry. The member stays described in its table, but
    // its value is left out of serialization.
    constexpr int IGNORED = M::SERIALIZE_IGNORED;

    // The sizes are plain integers without the ignored flag, so a stored parameter set keeps its
    // memory limits even though the memory itself is not stored.
    constexpr zvClassMember s_sizesMembers[] = {
        ZV_MEMBER(Sizes, m_maxOpenSetSizeBytes, INT32, VOID),
        ZV_MEMBER(Sizes, m_maxSearchStateSizeBytes, INT32, VOID),
    };
    // Both entries are untyped pointers, so there is no class record for what they point at. Each
    // is flagged here, and the inputs below flag the enclosing struct again.
    constexpr zvClassMember s_buffersMembers[] = {
        ZV_MEMBER(Buffers, m_openSetBuffer, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Buffers, m_searchStateBuffer, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
    };

    constexpr zvClassEnum::Item s_outputPathItems[] = {
        ZV_ENUM_ITEM(MeshParams, OUTPUT_PATH_SMOOTHED),
        ZV_ENUM_ITEM(MeshParams, OUTPUT_PATH_PROJECTED),
        ZV_ENUM_ITEM(MeshParams, OUTPUT_PATH_COMPUTE_NORMALS),
    };
    constexpr zvClassEnum::Item s_meshLineOfSightItems[] = {
        ZV_ENUM_ITEM(MeshParams, NO_LINE_OF_SIGHT_CHECK),
        ZV_ENUM_ITEM(MeshParams, EARLY_OUT_IF_NO_COST_MODIFIER),
        ZV_ENUM_ITEM(MeshParams, HANDLE_INTERNAL_VERTICES),
        ZV_ENUM_ITEM(MeshParams, EARLY_OUT_ALWAYS),
    };
    constexpr zvClassEnum::Item s_userEdgeTestItems[] = {
        ZV_ENUM_ITEM(MeshParams, USER_EDGE_TRAVERSAL_TEST_DISABLED),
        ZV_ENUM_ITEM(MeshParams, USER_EDGE_TRAVERSAL_TEST_ENABLED),
    };
    // Members refer to these entries by index, so the order is part of the contract. Putting a new
    // entry first, for example, would move LineOfSightFlags to index 2, and
    // m_userEdgeTraversalTestType would then be described by it. Append new enums at the end, or
    // update the indices in the member table.
    constexpr zvClassEnum s_meshParamEnums[] = {
        ZV_ENUM("OutputPathFlags", s_outputPathItems),
        ZV_ENUM("LineOfSightFlags", s_meshLineOfSightItems),
        ZV_ENUM("UserEdgeTraversalTestType", s_userEdgeTestItems),
    };
    // The cost modifier and edge filter are pointers to run-time objects, so they are flagged as
    // ignored and a stored parameter set does not carry them. Flag and enum members name their
    // storage type, here UINT8, in the fourth argument, which has to match the width of the real
    // field. The two buffer size members share one class record, since both are the same struct.
    constexpr zvClassMember s_meshParamMembers[] = {
        ZV_MEMBER(MeshParams, m_up, VECTOR4, VOID),
        ZV_MEMBER(MeshParams, m_costModifier, POINTER, STRUCT, &zvaiAstarCostModifierClass, ZV_NULL, IGNORED),
        ZV_MEMBER(MeshParams, m_edgeFilter, POINTER, STRUCT, &zvaiAstarEdgeFilterClass, ZV_NULL, IGNORED),
        ZV_MEMBER(MeshParams, m_validateInputs, BOOL, VOID),
        ZV_MEMBER(MeshParams, m_outputPathFlags, FLAGS, UINT8, ZV_NULL, &s_meshParamEnums[0]),
        ZV_MEMBER(MeshParams, m_lineOfSightFlags, FLAGS, UINT8, ZV_NULL, &s_meshParamEnums[1]),
        ZV_MEMBER(MeshParams, m_useHierarchicalHeuristic, BOOL, VOID),
        ZV_MEMBER(MeshParams, m_projectedRadiusCheck, BOOL, VOID),
        ZV_MEMBER(MeshParams, m_userEdgeTraversalTestType, ENUM, UINT8, ZV_NULL, &s_meshParamEnums[2]),
        ZV_MEMBER(MeshParams, m_useGrandparentDistanceCalculation, BOOL, VOID),
        ZV_MEMBER(MeshParams, m_heuristicWeight, REAL, VOID),
        ZV_MEMBER(MeshParams, m_simpleRadiusThreshold, REAL, VOID),
        ZV_MEMBER(MeshParams, m_maximumPathLength, REAL, VOID),
        ZV_MEMBER(MeshParams, m_searchSphereRadius, REAL, VOID),
        ZV_MEMBER(MeshParams, m_searchCapsuleRadius, REAL, VOID),
        ZV_MEMBER(MeshParams, m_bufferSizes, STRUCT, VOID, &zvaiSearchParametersBufferSizesClass),
        ZV_MEMBER(MeshParams, m_hierarchyBufferSizes, STRUCT, VOID, &zvaiSearchParametersBufferSizesClass),
    };

    // The volume search has its own list because its values differ from the mesh one: there is no
    // HANDLE_INTERNAL_VERTICES here. Sharing the mesh table would offer a flag that this list does
    // not have.
    constexpr zvClassEnum::Item s_volumeLineOfSightItems[] = {
        ZV_ENUM_ITEM(VolumeParams, NO_LINE_OF_SIGHT_CHECK),
        ZV_ENUM_ITEM(VolumeParams, EARLY_OUT_IF_NO_COST_MODIFIER),
        ZV_ENUM_ITEM(VolumeParams, EARLY_OUT_ALWAYS),
    };
    // The enum name is the same as in the mesh table. The two stay apart because each is reached
    // only through its own class's enum array and member entries.
    constexpr zvClassEnum s_volumeParamEnums[] = {
        ZV_ENUM("LineOfSightFlags", s_volumeLineOfSightItems),
    };
    // A shorter set than the mesh parameters, with a single buffer size member, as there is no
    // hierarchy entry here. Index 0 is the only valid one into the enum table above.
    constexpr zvClassMember s_volumeParamMembers[] = {
        ZV_MEMBER(VolumeParams, m_up, VECTOR4, VOID),
        ZV_MEMBER(VolumeParams, m_costModifier, POINTER, STRUCT, &zvaiAstarCostModifierClass, ZV_NULL, IGNORED),
        ZV_MEMBER(VolumeParams, m_edgeFilter, POINTER, STRUCT, &zvaiAstarEdgeFilterClass, ZV_NULL, IGNORED),
        ZV_MEMBER(VolumeParams, m_lineOfSightFlags, FLAGS, UINT8, ZV_NULL, &s_volumeParamEnums[0]),
        ZV_MEMBER(VolumeParams, m_heuristicWeight, REAL, VOID),
        ZV_MEMBER(VolumeParams, m_maximumPathLength, REAL, VOID),
        ZV_MEMBER(VolumeParams, m_bufferSizes, STRUCT, VOID, &zvaiSearchParametersBufferSizesClass),
    };

    // For arrays the fourth argument gives the element type, while single values put VOID there;
    // embedded structs name their class record in the fifth. Both buffer members are structs held
    // by value, and the flag on each excludes it as a whole. A new buffer member needs the same
    // flag and must also be reset in the finish function below.
    constexpr zvClassMember s_meshInputMembers[] = {
        ZV_MEMBER(MeshInput, m_startPoint, VECTOR4, VOID),
        ZV_MEMBER(MeshInput, m_goalPoints, ARRAY, VECTOR4),
        ZV_MEMBER(MeshInput, m_startFaceKey, UINT32, VOID),
        ZV_MEMBER(MeshInput, m_goalFaceKeys, ARRAY, UINT32),
        ZV_MEMBER(MeshInput, m_maxNumberOfIterations, INT32, VOID),
        ZV_MEMBER(MeshInput, m_agentInfo, STRUCT, VOID, &zvaiAgentTraversalInfoClass),
        ZV_MEMBER(MeshInput, m_searchParameters, STRUCT, VOID, &zvaiNavMeshPathSearchParametersClass),
        ZV_MEMBER(MeshInput, m_searchBuffers, STRUCT, VOID, &zvaiSearchParametersSearchBuffersClass, ZV_NULL, IGNORED),
        ZV_MEMBER(MeshInput, m_hierarchySearchBuffers, STRUCT, VOID, &zvaiSearchParametersSearchBuffersClass, ZV_NULL,
                  IGNORED),
    };
    // Follows the mesh input with cell keys in place of face keys, and lists one set of search
    // buffers. That is why resetting m_searchBuffers alone is enough for the buffers described
    // here.
    constexpr zvClassMember s_volumeInputMembers[] = {
        ZV_MEMBER(VolumeInput, m_startPoint, VECTOR4, VOID),
        ZV_MEMBER(VolumeInput, m_goalPoints, ARRAY, VECTOR4),
        ZV_MEMBER(VolumeInput, m_startCellKey, UINT32, VOID),
        ZV_MEMBER(VolumeInput, m_goalCellKeys, ARRAY, UINT32),
        ZV_MEMBER(VolumeInput, m_maxNumberOfIterations, INT32, VOID),
        ZV_MEMBER(VolumeInput, m_agentInfo, STRUCT, VOID, &zvaiAgentTraversalInfoClass),
        ZV_MEMBER(VolumeInput, m_searchParameters, STRUCT, VOID, &zvaiNavVolumePathSearchParametersClass),
        ZV_MEMBER(VolumeInput, m_searchBuffers, STRUCT, VOID, &zvaiSearchParametersSearchBuffersClass, ZV_NULL,
                  IGNORED),
    };

    // The mesh parameters are embedded by value and use their own class record, so their ignored
    // cost modifier and edge filter stay ignored inside the settings too.
    constexpr zvClassMember s_settingsMembers[] = {
        ZV_MEMBER(Settings, m_desiredFacesPerCluster, INT32, VOID),
        ZV_MEMBER(Settings, m_searchParameters, STRUCT, VOID, &zvaiNavMeshPathSearchParametersClass),
        ZV_MEMBER(Settings, m_agentInfo, STRUCT, VOID, &zvaiAgentTraversalInfoClass),
    };
    // Only the cluster size is given a default, 20 faces; the search parameters and agent info
    // have none listed. The value is checked against the member table by name, so renaming the
    // field means changing both places.
    constexpr auto s_settingsDefaults =
        zvReflect::defaults(s_settingsMembers, ZV_DEFAULT_VALUE(Settings, m_desiredFacesPerCluster, zvInt32(20)));

    // Finish step for an input with one set of buffers. A flag of zero leaves the object
    // untouched; any other value replaces the set with a default-constructed one. It touches
    // m_searchBuffers only, so a type with a second set would keep its old values there.
    template <typename Input> void clearLoadedBuffers(Input& input, int flag)
    {
        if (flag != 0)
        {
            input.m_searchBuffers = zvaiSearchParameters::SearchBuffers();
        }
    }
} // namespace

// The first argument is the stem of the class symbol, so this record is the
// zvaiSearchParametersBufferSizesClass that the parameter tables above point to.
ZV_CLASS_RECORD(zvaiSearchParametersBufferSizes, Sizes, ZV_NULL, 0, 0, ZV_NULL, s_sizesMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiSearchParametersSearchBuffers, Buffers, ZV_NULL, 0, 0, ZV_NULL, s_buffersMembers, ZV_NULL);
// No member table is passed, because the data of interest sits in the nested structs, which have
// their own records.
ZV_CLASS_RECORD(zvaiSearchParameters, zvaiSearchParameters, ZV_NULL, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CLASS_RECORD(zvaiNavMeshPathSearchParameters, MeshParams, ZV_NULL, 11, 0, s_meshParamEnums, s_meshParamMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvaiNavVolumePathSearchParameters, VolumeParams, ZV_NULL, 6, 0, s_volumeParamEnums,
                s_volumeParamMembers, ZV_NULL);
// The base record is named here, so the member table lists only the input's own fields and leaves
// inherited ones to the base.
ZV_CLASS_RECORD(zvaiPathfindingUtilFindPathInput, MeshInput, &zvReferencedObjectClass, 10, 0, ZV_NULL,
                s_meshInputMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiVolumePathfindingUtilFindPathInput, VolumeInput, &zvReferencedObjectClass, 6, 0, ZV_NULL,
                s_volumeInputMembers, ZV_NULL);
// The one record in this group that passes a defaults table; the others pass null in that place.
ZV_CLASS_RECORD(zvaiHierarchyUtilsClusterSettings, Settings, ZV_NULL, 2, 0, ZV_NULL, s_settingsMembers,
                &s_settingsDefaults);
ZV_CLASS_RECORD(zvaiHierarchyUtils, zvaiHierarchyUtils, ZV_NULL, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);

// Plain records: nothing to finish, and a cleanup that runs the destructor in place.
ZV_TYPE_INFO_SCOPED(zvaiSearchParametersBufferSizes, "!zvaiSearchParameters::BufferSizes", Sizes, ZV_NULL,
                    zvCleanupInPlace<Sizes>);
ZV_TYPE_INFO_SCOPED(zvaiSearchParametersSearchBuffers, "!zvaiSearchParameters::SearchBuffers", Buffers, ZV_NULL,
                    zvCleanupInPlace<Buffers>);
ZV_TYPE_INFO_CONSTANT(zvaiSearchParameters, zvaiSearchParameters, ZV_NULL, zvCleanupInPlace<zvaiSearchParameters>);
ZV_TYPE_INFO_CONSTANT(zvaiNavMeshPathSearchParameters, MeshParams, ZV_NULL, zvCleanupInPlace<MeshParams>);
ZV_TYPE_INFO_CONSTANT(zvaiNavVolumePathSearchParameters, VolumeParams, ZV_NULL, zvCleanupInPlace<VolumeParams>);
// The scoped form is used for nested types and takes the qualified name as a separate string,
// since the stem cannot contain the scope operator.
ZV_TYPE_INFO_SCOPED(zvaiHierarchyUtilsClusterSettings, "!zvaiHierarchyUtils::ClusterSettings", Settings, ZV_NULL,
                    zvCleanupInPlace<Settings>);
ZV_TYPE_INFO_CONSTANT(zvaiHierarchyUtils, zvaiHierarchyUtils, ZV_NULL, zvCleanupInPlace<zvaiHierarchyUtils>);

/// Their virtual tables are filled by the start-up registration of the library's table.
ZV_TYPE_INFO_NESTED(zvaiPathfindingUtilFindPathInput, "!zvaiPathfindingUtil::FindPathInput", MeshInput,
                    zvaiPathfindingUtilFindPathInput_finishCtor, zvaiPathfindingUtilFindPathInput_cleanup);
// Unlike the plain records, both input types name a finish function, because their buffers need
// resetting after loading.
ZV_TYPE_INFO_NESTED(zvaiVolumePathfindingUtilFindPathInput, "!zvaiVolumePathfindingUtil::FindPathInput", VolumeInput,
                    zvaiVolumePathfindingUtilFindPathInput_finishCtor, zvaiVolumePathfindingUtilFindPathInput_cleanup);

// Returns the record defined above, so code holding the object through its base can still find the
// description of the full type.
const zvClass* zvaiPathfindingUtil::FindPathInput::getReflectedClass() const
{
    return &zvaiPathfindingUtilFindPathInputClass;
}

// Passes the object and flag on to zvFinishObject along with the step to run on the typed input.
// The step is a lambda and not clearLoadedBuffers, because this input has a hierarchy set as well
// and the template would reset only the first.
void zvaiPathfindingUtilFindPathInput_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<MeshInput>(object, finishFlag,
                              [](MeshInput& input, int flag)
                              {
                                  // With a zero flag the buffers stay as they are, the same rule
                                  // as in the template.
                                  if (flag != 0)
                                  {
                                      input.clearSearchBuffers();
                                  }
                              });
}

// Ends the object's life without releasing its storage, which remains with the caller.
void zvaiPathfindingUtilFindPathInput_cleanup(void* object)
{
    zvCleanupInPlace<MeshInput>(object);
}

// Gives the virtual table address for this exact type, which a derived type could not share.
const void* zvaiPathfindingUtilFindPathInput_getVtable()
{
    return zvVtableOf<MeshInput>();
}

const zvClass* zvaiVolumePathfindingUtil::FindPathInput::getReflectedClass() const
{
    return &zvaiVolumePathfindingUtilFindPathInputClass;
}

// The template is enough here, as the member table lists one set of buffers; a second set would
// need a step like the mesh one.
void zvaiVolumePathfindingUtilFindPathInput_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<VolumeInput>(object, finishFlag, clearLoadedBuffers<VolumeInput>);
}

void zvaiVolumePathfindingUtilFindPathInput_cleanup(void* object)
{
    zvCleanupInPlace<VolumeInput>(object);
}

const void* zvaiVolumePathfindingUtilFindPathInput_getVtable()
{
    return zvVtableOf<VolumeInput>();
}
