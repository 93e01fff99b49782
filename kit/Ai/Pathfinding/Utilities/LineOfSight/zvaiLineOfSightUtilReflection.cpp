// Class records of the line-of-sight requests and their output.

#include <Ai/Pathfinding/Astar/zvaiAstarReflection.h>
#include <Ai/Pathfinding/Utilities/LineOfSight/zvaiLineOfSightUtil.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // Short names for the class argument of the macros below; the two derived inputs are spelled
    // out in full where they are used.
    typedef zvaiLineOfSightUtil Util;
    typedef zvaiLineOfSightUtil::InputBase Input;
    typedef zvaiLineOfSightUtil::LineOfSightOutput Output;

    // Values are not unique here: USER_EDGE_IGNORE and USER_EDGE_DISABLED_DEFAULT are both 0, so a
    // value of 0 fits two names. USER_EDGE_ENABLED_DEFAULT is no bit of its own but the sum 4 + 8
    // + 16 + 32 + 64 = 124, which leaves out the two boundary bits 1 and 2.
    constexpr zvClassEnum::Item s_userEdgeItems[] = {
        ZV_ENUM_ITEM(Util, USER_EDGE_IGNORE),
        ZV_ENUM_ITEM(Util, USER_EDGE_UNTRAVERSABLE_AS_BOUNDARY),
        ZV_ENUM_ITEM(Util, USER_EDGE_ALL_AS_BOUNDARY),
        ZV_ENUM_ITEM(Util, USER_EDGE_FOLLOW),
        ZV_ENUM_ITEM(Util, USER_EDGE_PRIORITIZE_REGULAR_EDGE),
        ZV_ENUM_ITEM(Util, USER_EDGE_IGNORE_WINDING),
        ZV_ENUM_ITEM(Util, USER_EDGE_IGNORE_BOUNDARIES_WHEN_TRAVERSING),
        ZV_ENUM_ITEM(Util, USER_EDGE_ROTATE_DIRECTION),
        ZV_ENUM_ITEM(Util, USER_EDGE_DISABLED_DEFAULT),
        ZV_ENUM_ITEM(Util, USER_EDGE_ENABLED_DEFAULT),
    };
    // Kept by hand in step with the enum, in value order from 0 to 9. A result added to the header
    // does not appear here unless it gets its own line.
    constexpr zvClassEnum::Item s_resultItems[] = {
        ZV_ENUM_ITEM(Util, RESULT_INVALID_INPUT),
        ZV_ENUM_ITEM(Util, RESULT_CANT_ADVANCE),
        ZV_ENUM_ITEM(Util, RESULT_REACHED_BOUNDARY_CHECK_LIMIT),
        ZV_ENUM_ITEM(Util, RESULT_IN_PROGRESS),
        ZV_ENUM_ITEM(Util, RESULT_HIT_BOUNDARY_EDGE),
        ZV_ENUM_ITEM(Util, RESULT_HIT_REJECTED_EDGE),
        ZV_ENUM_ITEM(Util, RESULT_REACHED_RADIUS_LIMIT),
        ZV_ENUM_ITEM(Util, RESULT_REACHED_PATH_LENGTH_LIMIT),
        ZV_ENUM_ITEM(Util, RESULT_REACHED_ITERATION_LIMIT),
        ZV_ENUM_ITEM(Util, RESULT_REACHED_GOAL),
    };
    // The order matters: m_userEdgeHandling refers to element 0 by address, so the flag enum has
    // to stay first. Putting another enum before it would compile and silently tie the member to
    // the wrong names.
    constexpr zvClassEnum s_utilEnums[] = {
        ZV_ENUM("UserEdgeFlagBits", s_userEdgeItems),
        ZV_ENUM("LineOfSightResult", s_resultItems),
    };

    // The modes have a table apart from the two above because QueryMode is declared inside
    // InputBase, not in the utility class.
    constexpr zvClassEnum::Item s_modeItems[] = {
        ZV_ENUM_ITEM(Input, MODE_LINE_OF_SIGHT),
        ZV_ENUM_ITEM(Input, MODE_DIRECT_PATH),
    };
    // Has to stand before the member table, which takes the address of its element 0 for m_mode.
    constexpr zvClassEnum s_inputEnums[] = {ZV_ENUM("QueryMode", s_modeItems)};

    // Follows the declaration order of InputBase. The face key is recorded as a plain UINT32, and
    // the mode and the user-edge flags as UINT8 because the struct stores them in a zvUint8, not
    // in the enum type. A change of a field's type in the header has to be repeated here.
    constexpr zvClassMember s_inputMembers[] = {
        ZV_MEMBER(Input, m_startPoint, VECTOR4, VOID),
        ZV_MEMBER(Input, m_up, VECTOR4, VOID),
        ZV_MEMBER(Input, m_startFaceKey, UINT32, VOID),
        ZV_MEMBER(Input, m_maxNumberOfIterations, INT32, VOID),
        ZV_MEMBER(Input, m_agentInfo, STRUCT, VOID, &zvaiAgentTraversalInfoClass),
        ZV_MEMBER(Input, m_searchRadius, REAL, VOID),
        ZV_MEMBER(Input, m_maximumPathLength, REAL, VOID),
        ZV_MEMBER(Input, m_costModifier, POINTER, STRUCT, &zvaiAstarCostModifierClass),
        ZV_MEMBER(Input, m_edgeFilter, POINTER, STRUCT, &zvaiAstarEdgeFilterClass),
        ZV_MEMBER(Input, m_outputEdgesOnFailure, BOOL, VOID),
        ZV_MEMBER(Input, m_projectedRadiusCheck, BOOL, VOID),
        ZV_MEMBER(Input, m_exactInternalVertexHandling, BOOL, VOID),
        ZV_MEMBER(Input, m_isWallClimbing, BOOL, VOID),
        // Fixed up to the enums of the record that declares them.
        ZV_MEMBER(Input, m_mode, ENUM, UINT8, ZV_NULL, &s_inputEnums[0]),
        ZV_MEMBER(Input, m_userEdgeHandling, FLAGS, UINT8, ZV_NULL, &s_utilEnums[0]),
        ZV_MEMBER(Input, m_ignoreBackfacingEdges, BOOL, VOID),
    };
    // Holds just the two fields the derived struct adds; the inherited ones are reached through
    // the parent given in its class record.
    constexpr zvClassMember s_sightMembers[] = {
        ZV_MEMBER(zvaiLineOfSightUtil::LineOfSightInput, m_goalPoint, VECTOR4, VOID),
        ZV_MEMBER(zvaiLineOfSightUtil::LineOfSightInput, m_goalFaceKey, UINT32, VOID),
    };
    constexpr zvClassMember s_directMembers[] = {
        ZV_MEMBER(zvaiLineOfSightUtil::DirectPathInput, m_direction, VECTOR4, VOID),
    };
    // The arrays are described by their element type, so m_visitedEdgesOut is an ARRAY of UINT32,
    // while the scalar fields have VOID in that place.
    constexpr zvClassMember s_outputMembers[] = {
        ZV_MEMBER(Output, m_visitedEdgesOut, ARRAY, UINT32),  ZV_MEMBER(Output, m_distancesOut, ARRAY, REAL),
        ZV_MEMBER(Output, m_pointsOut, ARRAY, VECTOR4),       ZV_MEMBER(Output, m_doNotExceedArrayCapacity, BOOL, VOID),
        ZV_MEMBER(Output, m_numIterationsOut, INT32, VOID),   ZV_MEMBER(Output, m_finalFaceKey, UINT32, VOID),
        ZV_MEMBER(Output, m_accumulatedDistance, REAL, VOID), ZV_MEMBER(Output, m_finalPoint, VECTOR4, VOID),
    };
} // namespace

// The root of the two request records: it has no parent itself, and both derived records point to
// it. It carries the QueryMode enum that m_mode refers to.
ZV_CLASS_RECORD(zvaiLineOfSightUtilInputBase, Input, ZV_NULL, 4, 0, s_inputEnums, s_inputMembers, ZV_NULL);
// The parent pointer mirrors the C++ inheritance, so the fields of InputBase are not listed a
// second time.
ZV_CLASS_RECORD(zvaiLineOfSightUtilLineOfSightInput, zvaiLineOfSightUtil::LineOfSightInput,
                &zvaiLineOfSightUtilInputBaseClass, 0, 0, ZV_NULL, s_sightMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiLineOfSightUtilDirectPathInput, zvaiLineOfSightUtil::DirectPathInput,
                &zvaiLineOfSightUtilInputBaseClass, 0, 0, ZV_NULL, s_directMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiLineOfSightUtilLineOfSightOutput, Output, ZV_NULL, 0, 0, ZV_NULL, s_outputMembers, ZV_NULL);
// The utility has static functions and no data, so its record consists of the two enums and is
// marked as not serializable.
ZV_CLASS_RECORD(zvaiLineOfSightUtil, Util, ZV_NULL, 0, zvClass::FLAGS_NOT_SERIALIZABLE, s_utilEnums, ZV_NULL, ZV_NULL);

// Plain structures: nothing to finish, and a cleanup that runs the destructor in place.
ZV_TYPE_INFO_SCOPED(zvaiLineOfSightUtilInputBase, "!zvaiLineOfSightUtil::InputBase", Input, ZV_NULL,
                    zvCleanupInPlace<Input>);
ZV_TYPE_INFO_SCOPED(zvaiLineOfSightUtilLineOfSightInput, "!zvaiLineOfSightUtil::LineOfSightInput",
                    zvaiLineOfSightUtil::LineOfSightInput, ZV_NULL,
                    zvCleanupInPlace<zvaiLineOfSightUtil::LineOfSightInput>);
ZV_TYPE_INFO_SCOPED(zvaiLineOfSightUtilDirectPathInput, "!zvaiLineOfSightUtil::DirectPathInput",
                    zvaiLineOfSightUtil::DirectPathInput, ZV_NULL,
                    zvCleanupInPlace<zvaiLineOfSightUtil::DirectPathInput>);
// Running the destructor matters here, since it also destroys the three arrays the output holds.
ZV_TYPE_INFO_SCOPED(zvaiLineOfSightUtilLineOfSightOutput, "!zvaiLineOfSightUtil::LineOfSightOutput", Output, ZV_NULL,
                    zvCleanupInPlace<Output>);
// The class has no data members, so its cleanup has nothing to destroy.
ZV_TYPE_INFO_CONSTANT(zvaiLineOfSightUtil, Util, ZV_NULL, zvCleanupInPlace<Util>);
