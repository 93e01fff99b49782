// The internal library's records and tracker layouts against their golden.

#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideClassRecords.h>

#include <Support/zvRecordsGolden.h>

#include <gtest/gtest.h>

namespace
{
    // The list macro calls ZVP_LIST_RECORD once per entry, and each call becomes the address of
    // that entry's class object followed by a comma; an entry with NAME Foo turns into &FooClass,
    // and its KIND is dropped. The null at the end marks where the array stops, since no count is
    // passed along with it. An entry added to the list macro therefore joins this array without an
    // edit here, but its rows still have to be added to the golden text below.
    const zvClass* const s_records[] = {
#define ZVP_LIST_RECORD(NAME, KIND) &NAME##Class,
        ZVP_INTERNAL_COLLIDE_CLASS_RECORDS(ZVP_LIST_RECORD)
#undef ZVP_LIST_RECORD
            ZV_NULL};

    // The first two records are the bounding-volume compressed mesh's own; the static compound and
    // compressed mesh rows came with those shapes. The default time-of-impact resource manager's
    // record, in neither static list, lives with the dynamics library here.
    const char s_golden[] = R"golden(
zvpBvCompressedMeshShapeTree : zvcdStaticMeshTreezvcdStaticMeshTreeCommonConfigunsignedintunsignedlonglong1121zvpBvCompressedMeshShapeTreeDataRun no type info
zvpBvCompressedMeshShapeTreeDataRun : zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedint no type info
zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedint
zvcdStaticMeshTreezvcdStaticMeshTreeCommonConfigunsignedintunsignedlonglong1121zvpBvCompressedMeshShapeTreeDataRun : zvcdStaticMeshTreeBase
zvpStaticCompoundShapeInstance
zvpStaticCompoundShape : zvpBvTreeShape
  enum Config: NUM_BYTES_FOR_TREE=48
  numBitsForChildShapeKey TYPE_INT8 TYPE_VOID - 0 0
  referencePolicy TYPE_INT8 TYPE_VOID - 0 SERIALIZE_IGNORED
  childShapeKeyMask TYPE_UINT32 TYPE_VOID - 0 SERIALIZE_IGNORED
  instances TYPE_ARRAY TYPE_STRUCT zvpStaticCompoundShapeInstance 0 0
  instanceExtraInfos TYPE_ARRAY TYPE_UINT16 - 0 0
  disabledLargeShapeKeyTable TYPE_STRUCT TYPE_VOID zvpShapeKeyTable 0 0
  tree TYPE_STRUCT TYPE_VOID zvcdStaticTreeDefaultTreeStorage6 0 ALIGN_16
zvpSimpleContactConstraintDataInfo version 2
  flags TYPE_UINT16 TYPE_VOID - 0 ALIGN_16
  biNormalAxis TYPE_UINT16 TYPE_VOID - 0 0
  rollingFrictionMultiplier TYPE_HALF TYPE_VOID - 0 0
  internalData1 TYPE_HALF TYPE_VOID - 0 0
  rhsRolling TYPE_HALF TYPE_VOID - 2 0
  contactRadius TYPE_REAL TYPE_VOID - 0 0
  data TYPE_REAL TYPE_VOID - 4 0
zvpShapeKeyTableBlock
  slots TYPE_UINT32 TYPE_VOID - 63 ALIGN_16
  next TYPE_POINTER TYPE_STRUCT zvpShapeKeyTableBlock 0 0
zvpShapeKeyTable
zvpTazuCodeCodeInfo
zvpTazuCode : zvReferencedObject
zvpTazuCodeReindexedTerminal
zvpConvexPieceStreamData : zvReferencedObject
zvpBvCompressedMeshShape : zvpBvTreeShape version 2
  enum PerPrimitiveDataMode: PER_PRIMITIVE_DATA_NONE=0, PER_PRIMITIVE_DATA_8_BIT=1, PER_PRIMITIVE_DATA_PALETTE=2, PER_PRIMITIVE_DATA_STRING_PALETTE=3
  enum PrimitiveType: PRIMITIVE_TYPE_BOX=0, PRIMITIVE_TYPE_HULL=1, PRIMITIVE_TYPE_SPHERE=2, PRIMITIVE_TYPE_CAPSULE=3, PRIMITIVE_TYPE_CYLINDER=4
  enum Config: NUM_BYTES_FOR_TREE=144, MAX_NUM_VERTICES_PER_HULL=255, MAX_NUM_PRIMITIVES=8388608
  convexRadius TYPE_REAL TYPE_VOID - 0 0
  weldingType TYPE_ENUM TYPE_UINT8 enum:WeldingType 0 0
  hasPerPrimitiveCollisionFilterInfo TYPE_BOOL TYPE_VOID - 0 0
  hasPerPrimitiveUserData TYPE_BOOL TYPE_VOID - 0 0
  collisionFilterInfoPalette TYPE_ARRAY TYPE_UINT32 - 0 0
  userDataPalette TYPE_ARRAY TYPE_UINT32 - 0 0
  userStringPalette TYPE_ARRAY TYPE_STRINGPTR - 0 0
  tree TYPE_STRUCT TYPE_VOID zvpBvCompressedMeshShapeTree 0 ALIGN_16
  defaults -1 =0x06 -1 -1 -1 -1 -1 -1
  fix-up weldingType from zvpWeldingUtility::WeldingType
layouts zvpInternalTreeBroadPhase
  zvpTreeBroadPhase : zvpBroadPhase base
    zvArray<zvpTreeBroadPhase::Handle, zvContainerHeapAllocator> [2] m_handles
    zvpBroadPhase* m_childBroadPhase
  zvpTreeBroadPhase::Group plain
  zvpTreeBroadPhase::GroupsMasks plain
  zvpTreeBroadPhase::Handle
    zvpBroadPhaseHandle* m_bpHandle
layouts zvpInternal
  zvpBvCompressedMeshShape
  zvpBvCompressedMeshShape::PerPrimitiveDataMode plain
  zvpBvCompressedMeshShape::PrimitiveType plain
  zvpBvCompressedMeshShape::Config plain
  zvpBvCompressedMeshShapeCinfo
  zvpDefaultBvCompressedMeshShapeCinfo
  zvpDefaultBvCompressedMeshShapeCinfo::ConvexShapeInfo
  zvpShapeCollectionMaterialMediator
  zvpDefaultShapeCollectionMaterialMediator
  zvpConvexPieceMeshBuilder
  zvpConvexPieceMeshBuilder::TriangleInfo plain
  zvpConvexPieceMeshBuilder::BuilderInput
  zvpConvexPieceMeshBuilder::ConvexPiece
  zvpConvexPieceStreamData
  zvpGskManifold plain
  zvpGskManifold::ContactPoint plain
  zvpGjkCache plain
  zvpGskCache plain
  zvGskCache16 plain
  zvpTazuChunk plain
  zvpTazuCodeReindexedTerminal plain
  zvpTazuCode
  zvpTazuCode::BuildType plain
  zvpTazuCode::CodeInfo plain
  zvp26Dop plain
  zvpTazuPlanesQueryInput
  zvpTazuInfo plain
  zvpTazuKDopQuery plain
  zvpShapeKeyTable
    zvpShapeKeyTable::Block* m_lists
  zvpShapeKeyTable::Block
    zvpShapeKeyTable::Block* m_next
  zvpStaticCompoundShape : zvpBvTreeShape base
    zvArray<zvpStaticCompoundShape::Instance, zvContainerHeapAllocator> m_instances
    zvArray<zvUint16, zvContainerHeapAllocator> m_instanceExtraInfos
    zvpShapeKeyTable m_disabledLargeShapeKeyTable
  zvpStaticCompoundShape::Config plain
  zvpStaticCompoundShape::Instance
    zvpShape* m_shape
  zvpConstraintProjector plain
  zvpSimpleContactConstraintDataInfo plain
  zvpSimpleContactConstraintDataInfoInternal plain
  zvpSimpleConstraintInfo
  zvpSimpleConstraintInfo::BodyInfo
  zvpSimpleConstraintInfoInitInput
  zvpSimpleConstraintUtilCollideParams plain
  zvpBodyVelocity plain
layouts zvpInternalInternal
  zvpBvCompressedMeshShapeTreeDataRun plain
  zvpBvCompressedMeshShapeTree plain
  zvpBvCompressedMeshShape_Internals
  zvpBvCompressedMeshShape_Internals::PrimitiveData plain
  zvpBvCompressedMeshShape_Internals::GeometryProvider
  zvpBvCompressedMeshShape_Internals::GeometryProvider::Cache
  zvpBvCompressedMeshShape_Internals::AabbCastQuery
  zvpBvCompressedMeshShape_Internals::AabbOverlaps
  zvpBvCompressedMeshShape_Internals::AabbOverlapsWithMaxHits
  zvpBvCompressedMeshShape_Internals::RayCastQuery
  zvpFullManifoldUtil plain
  zvpConvexPenetrationUtil
  zvpGjk plain
  zvpTazuCodeGenerator
  zvpTazuCodeGenerator::JumpCommandInfo plain
  zvpTazuDefaultAssembler
  zvpTazuAssemblerRescaleCommand plain
  zvpTazuAssemblerCutCommand plain
  zvpTazuAssemblerNodeInfo plain
  zvpTazuAssemblerCutInfo plain
  zvpFreeListElem
  zvpTazuDefaultSplitter
  zvpTazuDefaultSplitter::zvpTazuDsSide plain
  zvpTazuDefaultSplitter::zvpTazuPrimitiveArray plain
  zvpTazuDefaultSplitter::zvpTazuMaxList
  zvpTazuQueryObject plain
  zvpStaticCompoundShape_Internals
  zvpStaticCompoundShape_Internals::AabbQueryBase
    zvpStaticCompoundShape* m_owner
  zvpStaticCompoundShape_Internals::UnlimitedAabbQuery plain
  zvpStaticCompoundShape_Internals::LimitedAabbQuery
    zvpStaticCompoundShape* m_owner
    zvUint32* m_keys
  zvpStaticCompoundShape_Internals::AabbCastQuery
    zvpStaticCompoundShape* m_owner
    zvpShape* m_shapeA
    zvpAabbCastCollector* m_collector
  zvpStaticCompoundShape_Internals::AabbCastQuery::AabbCastCollectorWrapper : zvpAabbCastCollector
    zvpStaticCompoundShape* m_compound
    zvpAabbCastCollector* m_collector
    zvpStaticCompoundShape::Instance* m_instance
  zvpStaticCompoundShape_Internals::RayCastQuery
    zvpStaticCompoundShape* m_owner
    zvpShapeRayCastOutput* m_closestHit
    zvpCdBody* m_body
    zvpRayHitCollector* m_collector
)golden";
} // namespace

// Compares the listed records with the golden text. In that text a record's own row starts at the
// margin, with its parent after the colon, and its enums and members are indented below it. A
// member row gives name, type, subtype, class or a dash, array length and flags: slots in
// zvpShapeKeyTableBlock is a TYPE_UINT32 array of 63 with ALIGN_16. The sections headed "layouts"
// list types under a group name instead, with the members of some types indented below them. A
// deliberate change to a record's members has to be made in the matching row too.
TEST(zvpInternalRecords, MatchTheGolden)
{
    // The helper takes the null-terminated array and the whole golden text, and returns the rows
    // it found nothing built for instead of deciding about them itself. The loop below makes that
    // decision. An empty result runs no iteration, so the test then rests on the helper's own
    // expectations alone.
    const std::vector<std::string> notBuilt = zvTest::expectRecordsMatchGolden(s_records, s_golden);
    // Only layouts of types not built yet may be missing; the tree broadphase, whose class lives in the
    // collide library, has its rows here.
    for (const std::string& row : notBuilt)
    {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: 0 means the row begins with "layout ", anything else comes back as npos. A
        // returned row that describes a record rather than a layout therefore fails, and the
        // streamed row names it in the message.
        EXPECT_EQ(row.rfind("layout ", 0), 0u) << row;
        // The same prefix test with the opposite expectation: npos means the row does not belong
        // to this group. The space after the group name ends the match there, so a group whose
        // name merely begins the same way would not be caught. Rows of the zvpInternal and
        // zvpInternalInternal groups pass this check, while a missing zvpTreeBroadPhase layout
        // fails it. If another group becomes complete, a line like this one for its name stops its
        // rows from going missing unnoticed.
        EXPECT_EQ(row.rfind("layout zvpInternalTreeBroadPhase ", 0), std::string::npos) << row;
    }
}
