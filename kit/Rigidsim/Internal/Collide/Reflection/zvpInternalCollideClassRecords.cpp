/*
 * Describes the stored layout of compressed mesh, static compound, Tazu, convex piece and contact
 * data to the reflection system. Enum and member tables come first, then the class records built
 * over them, then type infos for the plain structs and accessors for the listed records. Member
 * tables point to the records of nested types and records point to their parent's record, so a
 * reader can walk from a shape down to its smallest stored element. Each entry repeats a field's
 * name, kind and width by hand, so a changed field in one of these classes needs a matching change
 * here.
 */
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideClassRecords.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>

#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeRecords.h>
#include <Rigidsim/Collide/Util/Welding/zvpWeldingUtility.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape.h>
#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Compiler/zvpTazuCompilerChunkInfo.h>
#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceStreamData.h>
#include <Physics/Constraint/Atom/zvpSimpleContactConstraintDataInfo.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvcdStaticMeshTreeBase::PrimitiveDataRunBase<zvUint32> DataRunBase32;
    // Index and count are single bytes, so each tops out at 255, while the value takes 32 bits.
    // The derived run type has no table of its own and reaches these entries through its parent
    // record.
    constexpr zvClassMember s_dataRunBaseMembers[] = {
        ZV_MEMBER(DataRunBase32, m_value, UINT32, VOID),
        ZV_MEMBER(DataRunBase32, m_index, UINT8, VOID),
        ZV_MEMBER(DataRunBase32, m_count, UINT8, VOID),
    };

    // Looking the template up through the derived tree avoids repeating its arguments, whose
    // commas would split the arguments of the macros that take this type.
    typedef zvpBvCompressedMeshShapeTree::zvcdStaticMeshTree MeshTree;
    // Packed vertices take 32 bits each and shared ones 64. The run array names the derived run
    // record, whose parent holds the actual fields.
    constexpr zvClassMember s_meshTreeMembers[] = {
        ZV_MEMBER(MeshTree, m_packedVertices, ARRAY, UINT32),
        ZV_MEMBER(MeshTree, m_sharedVertices, ARRAY, UINT64),
        ZV_MEMBER(MeshTree, m_primitiveDataRuns, ARRAY, STRUCT, &zvpBvCompressedMeshShapeTreeDataRunClass),
    };

    typedef zvpBvCompressedMeshShape Cms;
    constexpr zvClassEnum::Item s_perPrimitiveDataModeItems[] = {
        ZV_ENUM_ITEM(Cms, PER_PRIMITIVE_DATA_NONE),
        ZV_ENUM_ITEM(Cms, PER_PRIMITIVE_DATA_8_BIT),
        ZV_ENUM_ITEM(Cms, PER_PRIMITIVE_DATA_PALETTE),
        ZV_ENUM_ITEM(Cms, PER_PRIMITIVE_DATA_STRING_PALETTE),
    };
    constexpr zvClassEnum::Item s_primitiveTypeItems[] = {
        ZV_ENUM_ITEM(Cms, PRIMITIVE_TYPE_BOX),      ZV_ENUM_ITEM(Cms, PRIMITIVE_TYPE_HULL),
        ZV_ENUM_ITEM(Cms, PRIMITIVE_TYPE_SPHERE),   ZV_ENUM_ITEM(Cms, PRIMITIVE_TYPE_CAPSULE),
        ZV_ENUM_ITEM(Cms, PRIMITIVE_TYPE_CYLINDER),
    };
    constexpr zvClassEnum::Item s_cmsConfigItems[] = {
        ZV_ENUM_ITEM(Cms, NUM_BYTES_FOR_TREE),
        ZV_ENUM_ITEM(Cms, MAX_NUM_VERTICES_PER_HULL),
        ZV_ENUM_ITEM(Cms, MAX_NUM_PRIMITIVES),
    };
    // None of these three is the type of a member in the table below; they publish names and
    // values only. The Config items are constants of the class rather than alternatives to choose
    // from.
    constexpr zvClassEnum s_cmsEnums[] = {
        ZV_ENUM("PerPrimitiveDataMode", s_perPrimitiveDataModeItems),
        ZV_ENUM("PrimitiveType", s_primitiveTypeItems),
        ZV_ENUM("Config", s_cmsConfigItems),
    };
    // The welding type's enum is the welding utility's own.
    constexpr const zvClassEnum& s_cmsWeldingTypeEnum = zvpWeldingUtilityEnums[0];
    // The welding type is an enum kept in one byte, so its entry carries both the UINT8 storage
    // and the enum. That enum is picked by position, as element 0 of the utility's list, so
    // reordering the list would attach the wrong names to this field.
    constexpr zvClassMember s_cmsMembers[] = {
        ZV_MEMBER(Cms, m_convexRadius, REAL, VOID),
        ZV_MEMBER(Cms, m_weldingType, ENUM, UINT8, ZV_NULL, &(s_cmsWeldingTypeEnum)),
        ZV_MEMBER(Cms, m_hasPerPrimitiveCollisionFilterInfo, BOOL, VOID),
        ZV_MEMBER(Cms, m_hasPerPrimitiveUserData, BOOL, VOID),
        ZV_MEMBER(Cms, m_collisionFilterInfoPalette, ARRAY, UINT32),
        ZV_MEMBER(Cms, m_userDataPalette, ARRAY, UINT32),
        ZV_MEMBER(Cms, m_userStringPalette, ARRAY, STRINGPTR),
        ZV_MEMBER(Cms, m_tree, STRUCT, VOID, &zvpBvCompressedMeshShapeTreeClass, ZV_NULL, zvClassMember::ALIGN_16),
    };
    // The welding type is the only member given a default here. The cast brings the enum value to
    // the one-byte width of the field. The class record keeps the address of this object, so it
    // has to stay at namespace scope, where it has static storage.
    constexpr auto s_cmsDefaults = zvReflect::defaults(
        s_cmsMembers, ZV_DEFAULT_VALUE(Cms, m_weldingType, zvUint8(zvpWeldingUtility::WELDING_TYPE_NONE)));

    typedef zvpStaticCompoundShape::Instance Instance;
    // The child is typed by the general shape record, so this table does not tell which concrete
    // shape class an instance refers to.
    constexpr zvClassMember s_instanceMembers[] = {
        ZV_MEMBER(Instance, m_transform, QSTRANSFORM, VOID),
        ZV_MEMBER(Instance, m_shape, POINTER, STRUCT, &zvpShapeClass),
        ZV_MEMBER(Instance, m_filterInfo, UINT32, VOID),
        ZV_MEMBER(Instance, m_childFilterInfoMask, UINT32, VOID),
        ZV_MEMBER(Instance, m_userData, ULONG, VOID),
    };

    constexpr zvClassEnum::Item s_compoundConfigItems[] = {
        ZV_ENUM_ITEM(zvpStaticCompoundShape, NUM_BYTES_FOR_TREE),
    };
    constexpr zvClassEnum s_compoundEnums[] = {ZV_ENUM("Config", s_compoundConfigItems)};
    // The reference policy and the key mask are listed but marked as ignored by serialization, so
    // code that loads a compound cannot take their values from the stored data.
    constexpr zvClassMember s_compoundMembers[] = {
        ZV_MEMBER(zvpStaticCompoundShape, m_numBitsForChildShapeKey, INT8, VOID),
        ZV_MEMBER(zvpStaticCompoundShape, m_referencePolicy, INT8, VOID, ZV_NULL, ZV_NULL,
                  zvClassMember::SERIALIZE_IGNORED),
        ZV_MEMBER(zvpStaticCompoundShape, m_childShapeKeyMask, UINT32, VOID, ZV_NULL, ZV_NULL,
                  zvClassMember::SERIALIZE_IGNORED),
        ZV_MEMBER(zvpStaticCompoundShape, m_instances, ARRAY, STRUCT, &zvpStaticCompoundShapeInstanceClass),
        ZV_MEMBER(zvpStaticCompoundShape, m_instanceExtraInfos, ARRAY, UINT16),
        ZV_MEMBER(zvpStaticCompoundShape, m_disabledLargeShapeKeyTable, STRUCT, VOID, &zvpShapeKeyTableClass),
        ZV_MEMBER(zvpStaticCompoundShape, m_tree, STRUCT, VOID, &zvcdStaticTreeDefaultTreeStorage6Class, ZV_NULL,
                  zvClassMember::ALIGN_16),
    };

    typedef zvpShapeKeyTable::Block Block;
    // The next pointer names the record of Block itself, which makes the blocks a linked list. The
    // record is defined further down, but a declaration is enough here because only its address is
    // taken.
    constexpr zvClassMember s_blockMembers[] = {
        ZV_MEMBER(Block, m_slots, UINT32, VOID, ZV_NULL, ZV_NULL, zvClassMember::ALIGN_16),
        ZV_MEMBER(Block, m_next, POINTER, STRUCT, &zvpShapeKeyTableBlockClass),
    };
    constexpr zvClassMember s_keyTableMembers[] = {
        ZV_MEMBER(zvpShapeKeyTable, m_lists, POINTER, STRUCT, &zvpShapeKeyTableBlockClass),
        ZV_MEMBER(zvpShapeKeyTable, m_occupancyBitField, UINT32, VOID),
    };

    constexpr zvClassMember s_codeInfoMembers[] = {
        ZV_MEMBER(zvpTazuCode::CodeInfo, m_offset, VECTOR4, VOID),
    };

    constexpr zvClassEnum::Item s_buildTypeItems[] = {
        ZV_ENUM_ITEM(zvpTazuCode, BUILT_WITH_CHUNK_SUBDIVISION),
        ZV_ENUM_ITEM(zvpTazuCode, BUILT_WITHOUT_CHUNK_SUBDIVISION),
        ZV_ENUM_ITEM(zvpTazuCode, BUILD_NOT_SET),
    };
    constexpr zvClassEnum s_codeEnums[] = {ZV_ENUM("BuildType", s_buildTypeItems)};
    // The build type refers to its enum by index into the array above, so an enum inserted before
    // it would shift the index. It is stored as a signed byte.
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
    // All three arrays are flat 32-bit words, so reflection shows no structure inside the stream.
    constexpr zvClassMember s_streamDataMembers[] = {
        ZV_MEMBER(StreamData, m_convexPieceStream, ARRAY, UINT32),
        ZV_MEMBER(StreamData, m_convexPieceOffsets, ARRAY, UINT32),
        ZV_MEMBER(StreamData, m_convexPieceSingleTriangles, ARRAY, UINT32),
    };

    // The solver's per-manifold friction state, stored with a contact atom.
    typedef zvpSimpleContactConstraintDataInfo ContactInfo;
    // Three of the fields are HALF, 16-bit floats that must be converted before use as a REAL,
    // while the contact radius and the data are full REAL values.
    constexpr zvClassMember s_contactInfoMembers[] = {
        ZV_MEMBER(ContactInfo, m_flags, UINT16, VOID, ZV_NULL, ZV_NULL, zvClassMember::ALIGN_16),
        ZV_MEMBER(ContactInfo, m_biNormalAxis, UINT16, VOID),
        ZV_MEMBER(ContactInfo, m_rollingFrictionMultiplier, HALF, VOID),
        ZV_MEMBER(ContactInfo, m_internalData1, HALF, VOID),
        ZV_MEMBER(ContactInfo, m_rhsRolling, HALF, VOID),
        ZV_MEMBER(ContactInfo, m_contactRadius, REAL, VOID),
        ZV_MEMBER(ContactInfo, m_data, REAL, VOID),
    };
} // namespace

// There is no member table because the fields belong to the parent template's record. A reader has
// to follow the parent link to find the vertices and the runs.
ZV_CONST_CLASS_RECORD(
    zvpBvCompressedMeshShapeTree, zvpBvCompressedMeshShapeTree,
    &zvcdStaticMeshTreezvcdStaticMeshTreeCommonConfigunsignedintunsignedlonglong1121zvpBvCompressedMeshShapeTreeDataRunClass,
    0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpBvCompressedMeshShapeTreeDataRun, zvpBvCompressedMeshShapeTreeDataRun,
                      &zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedintClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedint, DataRunBase32, ZV_NULL, 0, 0, ZV_NULL,
                      s_dataRunBaseMembers, ZV_NULL);
// The template arguments are spelled into the record's name because it must be a single
// identifier; the alias supplies the real type.
ZV_CONST_CLASS_RECORD(
    zvcdStaticMeshTreezvcdStaticMeshTreeCommonConfigunsignedintunsignedlonglong1121zvpBvCompressedMeshShapeTreeDataRun,
    MeshTree, &zvcdStaticMeshTreeBaseClass, 0, 0, ZV_NULL, s_meshTreeMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpStaticCompoundShapeInstance, zvpStaticCompoundShape::Instance, ZV_NULL, 0, 0, ZV_NULL,
                      s_instanceMembers, ZV_NULL);
// This form takes the record's full identifier and the class name as separate arguments, where the
// shorter one appends Class itself: zvpTazuCode gives zvpTazuCodeClass.
ZV_CONST_CLASS_RECORD_WITH(zvpStaticCompoundShapeClass, "zvpStaticCompoundShape", zvpStaticCompoundShape,
                           &zvpBvTreeShapeClass, 0, 0, s_compoundEnums, s_compoundMembers, ZV_NULL, 1, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpSimpleContactConstraintDataInfo, zvpSimpleContactConstraintDataInfo, ZV_NULL, 2, 0, ZV_NULL,
                      s_contactInfoMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpShapeKeyTableBlock, zvpShapeKeyTable::Block, ZV_NULL, 0, 0, ZV_NULL, s_blockMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpShapeKeyTable, zvpShapeKeyTable, ZV_NULL, 0, 0, ZV_NULL, s_keyTableMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpTazuCodeCodeInfo, zvpTazuCode::CodeInfo, ZV_NULL, 0, 0, ZV_NULL, s_codeInfoMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpTazuCode, zvpTazuCode, &zvReferencedObjectClass, 0, 0, s_codeEnums, s_codeMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpTazuCodeReindexedTerminal, zvpTazuCodeReindexedTerminal, ZV_NULL, 0, 0, ZV_NULL,
                      s_reindexedMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpConvexPieceStreamData, zvpConvexPieceStreamData, &zvReferencedObjectClass, 0, 0, ZV_NULL,
                      s_streamDataMembers, ZV_NULL);
// The one record here that passes a defaults table. Its tree member leads to the tree records
// above.
ZV_CONST_CLASS_RECORD_WITH(zvpBvCompressedMeshShapeClass, "zvpBvCompressedMeshShape", zvpBvCompressedMeshShape,
                           &zvpBvTreeShapeClass, 2, 0, s_cmsEnums, s_cmsMembers, &s_cmsDefaults, 1, ZV_NULL);

// The plain records' type infos only name and size them: their owners finish them.
#define ZVP_PLAIN_TYPE_INFO(NAME, TYPE) ZV_TYPE_INFO_CONSTANT(NAME, TYPE, ZV_NULL, zvCleanupInPlace<TYPE>)
ZVP_PLAIN_TYPE_INFO(zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedint, DataRunBase32);
// The long name is the same token as in the class record, which ties both descriptions to one
// type.
ZVP_PLAIN_TYPE_INFO(
    zvcdStaticMeshTreezvcdStaticMeshTreeCommonConfigunsignedintunsignedlonglong1121zvpBvCompressedMeshShapeTreeDataRun,
    MeshTree);
ZVP_PLAIN_TYPE_INFO(zvpStaticCompoundShapeInstance, zvpStaticCompoundShape::Instance);
ZVP_PLAIN_TYPE_INFO(zvpSimpleContactConstraintDataInfo, zvpSimpleContactConstraintDataInfo);
ZVP_PLAIN_TYPE_INFO(zvpShapeKeyTableBlock, zvpShapeKeyTable::Block);
ZVP_PLAIN_TYPE_INFO(zvpShapeKeyTable, zvpShapeKeyTable);
ZVP_PLAIN_TYPE_INFO(zvpTazuCodeCodeInfo, zvpTazuCode::CodeInfo);
ZVP_PLAIN_TYPE_INFO(zvpTazuCodeReindexedTerminal, zvpTazuCodeReindexedTerminal);
#undef ZVP_PLAIN_TYPE_INFO

// The list macro applies the accessor macro to its entries, so the set of accessors follows the
// list and is not repeated here.
ZVP_INTERNAL_COLLIDE_CLASS_RECORDS(ZVP_DEFINE_LISTED_ACCESSOR)
