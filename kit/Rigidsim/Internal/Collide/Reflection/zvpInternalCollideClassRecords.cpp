#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideClassRecords.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>

#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Compiler/zvpTazuCompilerChunkInfo.h>
#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceStreamData.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    constexpr zvClassMember s_codeInfoMembers[] = {
        ZV_MEMBER(zvpTazuCode::CodeInfo, m_offset, VECTOR4, VOID),
    };

    constexpr zvClassEnum::Item s_buildTypeItems[] = {
        ZV_ENUM_ITEM(zvpTazuCode, BUILT_WITH_CHUNK_SUBDIVISION),
        ZV_ENUM_ITEM(zvpTazuCode, BUILT_WITHOUT_CHUNK_SUBDIVISION),
        ZV_ENUM_ITEM(zvpTazuCode, BUILD_NOT_SET),
    };
    constexpr zvClassEnum s_codeEnums[] = {{"BuildType", ZVP_TABLE(s_buildTypeItems), ZV_NULL, 0}};
    constexpr zvClassMember s_codeMembers[] = {
        ZV_MEMBER(zvpTazuCode, m_info, STRUCT, VOID, &zvpTazuCodeCodeInfoClass),
        ZV_MEMBER(zvpTazuCode, m_data, ARRAY, UINT8),
        ZV_MEMBER(zvpTazuCode, m_buildType, ENUM, INT8, ZV_NULL, &(s_codeEnums[0])),
    };

    constexpr zvClassMember s_reindexedMembers[] = {
        ZV_MEMBER(zvpTazuCodeReindexedTerminal, m_origShapeKey, UINT32, VOID),
        ZV_MEMBER(zvpTazuCodeReindexedTerminal, m_reindexedShapeKey, UINT32, VOID),
    };

    typedef zvpConvexPieceStreamData StreamData;
    constexpr zvClassMember s_streamDataMembers[] = {
        ZV_MEMBER(StreamData, m_convexPieceStream, ARRAY, UINT32),
        ZV_MEMBER(StreamData, m_convexPieceOffsets, ARRAY, UINT32),
        ZV_MEMBER(StreamData, m_convexPieceSingleTriangles, ARRAY, UINT32),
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

ZVP_INTERNAL_COLLIDE_CLASS_RECORDS(ZVP_DEFINE_LISTED_ACCESSOR)
