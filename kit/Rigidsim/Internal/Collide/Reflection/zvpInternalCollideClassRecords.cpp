#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideClassRecords.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>

#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Compiler/zvpTazuCompilerChunkInfo.h>
#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceStreamData.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    constexpr zvClassMember s_codeInfoMembers[] = {
        ZVP_MEMBER("offset", TYPE_VECTOR4, zvpTazuCode::CodeInfo, m_offset),
    };

    constexpr zvClassEnum::Item s_buildTypeItems[] = {
        {zvpTazuCode::BUILT_WITH_CHUNK_SUBDIVISION, "BUILT_WITH_CHUNK_SUBDIVISION"},
        {zvpTazuCode::BUILT_WITHOUT_CHUNK_SUBDIVISION, "BUILT_WITHOUT_CHUNK_SUBDIVISION"},
        {zvpTazuCode::BUILD_NOT_SET, "BUILD_NOT_SET"},
    };
    constexpr zvClassEnum s_codeEnums[] = {{"BuildType", ZVP_TABLE(s_buildTypeItems), ZV_NULL, 0}};
    constexpr zvClassMember s_codeMembers[] = {
        ZVP_MEMBER_CLASS("info", zvpTazuCodeCodeInfoClass, TYPE_STRUCT, TYPE_VOID, 0, zvpTazuCode, m_info),
        ZVP_MEMBER_SUB("data", TYPE_ARRAY, TYPE_UINT8, 0, zvpTazuCode, m_data),
        ZVP_MEMBER_ENUM("buildType", s_codeEnums[0], TYPE_INT8, zvpTazuCode, m_buildType),
    };

    constexpr zvClassMember s_reindexedMembers[] = {
        ZVP_MEMBER("origShapeKey", TYPE_UINT32, zvpTazuCodeReindexedTerminal, m_origShapeKey),
        ZVP_MEMBER("reindexedShapeKey", TYPE_UINT32, zvpTazuCodeReindexedTerminal, m_reindexedShapeKey),
    };

    typedef zvpConvexPieceStreamData StreamData;
    constexpr zvClassMember s_streamDataMembers[] = {
        ZVP_MEMBER_SUB("convexPieceStream", TYPE_ARRAY, TYPE_UINT32, 0, StreamData, m_convexPieceStream),
        ZVP_MEMBER_SUB("convexPieceOffsets", TYPE_ARRAY, TYPE_UINT32, 0, StreamData, m_convexPieceOffsets),
        ZVP_MEMBER_SUB("convexPieceSingleTriangles", TYPE_ARRAY, TYPE_UINT32, 0, StreamData,
                       m_convexPieceSingleTriangles),
    };
} // namespace

ZVP_CLASS_RECORD(zvpTazuCodeCodeInfo, ZV_NULL, zvpTazuCode::CodeInfo, 0, ZVP_NO_TABLE, ZVP_TABLE(s_codeInfoMembers),
                 ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpTazuCode, &zvReferencedObjectClass, zvpTazuCode, 0, ZVP_TABLE(s_codeEnums),
                 ZVP_TABLE(s_codeMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpTazuCodeReindexedTerminal, ZV_NULL, zvpTazuCodeReindexedTerminal, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_reindexedMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpConvexPieceStreamData, &zvReferencedObjectClass, zvpConvexPieceStreamData, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_streamDataMembers), ZV_NULL, 0);

ZVP_DEFINE_CLASS_RECORD_LIST(ZVP_INTERNAL_COLLIDE_CLASS_RECORDS, zvpGetInternalCollideClassRecords)
