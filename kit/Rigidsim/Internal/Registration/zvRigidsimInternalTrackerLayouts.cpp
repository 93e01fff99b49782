// Memory-tracker layouts of the internal library: the tree broadphase in
// "zvpInternalTreeBroadPhase"; the static compound shape, its instance and key
// table in "zvpInternal", its query objects in "zvpInternalInternal", in link
// order. Plain types are TYPE_BASIC, classes
// list their pointer-bearing members only. Sizes, alignments and offsets come
// from the compiler.

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registration/zvTrackerLayoutChecks.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Rigidsim/Collide/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase.h>
#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape_Internals.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpDefaultBvCompressedMeshShapeCinfo.h>
#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceStreamData.h>
#include <Rigidsim/Internal/Collide/Gjk/GskManifold/zvpGskManifold.h>
#include <Rigidsim/Internal/Collide/Gjk/Penetration/zvpConvexPenetrationUtil.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGskCache.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Compiler/zvpTazuCompilerChunkInfo.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuKDopGeometriesVirtualMachine.h>
#include <Physics/Constraint/Atom/zvpSimpleContactConstraintDataInfo.h>
#include <Physics/ConstraintSolver/SimpleConstraints/zvpSimpleConstraintUtil.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShapeTree.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape_Internals.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Assembler/zvpTazuCodeGenerator.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Assembler/zvpTazuDefaultAssembler.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Splitter/zvpTazuDefaultSplitter.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// The member tables of classes whose members are private; the classes name it a friend.
struct zvRigidsimInternalTrackerLayouts
{
    // The default construction info's row lists the two key maps it inherits with its geometry and convex shapes.
    typedef zvpDefaultBvCompressedMeshShapeCinfo DefaultCinfo;
    // Ties the table below to the class: m_convexShapes has to remain the last member of
    // DefaultCinfo. If a member is added behind it, decide first whether it bears a pointer and
    // needs an entry, then move this check to the new last member.
    ZV_LAYOUT_ENDS_WITH(DefaultCinfo, m_convexShapes);
    // The check names the last member, not the last tracked one: m_userData closes the class but
    // gets no entry in s_convexShapeInfoMembers, which lists only m_shape.
    ZV_LAYOUT_ENDS_WITH(DefaultCinfo::ConvexShapeInfo, m_userData);
    // ZV_TRACKED names the members directly, so these tables have to sit inside the befriended
    // struct; in the unnamed namespace below the private names would not compile. The two key maps
    // come from the base class but are written through DefaultCinfo, so that their offsets count
    // from the start of the whole object.
    static constexpr zvMemoryTracker::Member s_defaultCinfoMembers[] = {
        ZV_TRACKED(DefaultCinfo, m_triangleIndexToShapeKeyMap, zvArray<zvUint32, zvContainerHeapAllocator>*),
        ZV_TRACKED(DefaultCinfo, m_convexShapeIndexToShapeKeyMap, zvArray<zvUint32, zvContainerHeapAllocator>*),
        ZV_TRACKED(DefaultCinfo, m_geometry, const zvGeometry*),
        ZV_TRACKED(DefaultCinfo, m_convexShapes,
                   zvArray<zvpDefaultBvCompressedMeshShapeCinfo::ConvexShapeInfo, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Describes one element of m_convexShapes. The element type has a row of its own, under the
    // same name that the array entry above spells out, so the shape pointer inside each element is
    // described too.
    static constexpr zvMemoryTracker::Member s_convexShapeInfoMembers[] = {
        ZV_TRACKED(DefaultCinfo::ConvexShapeInfo, m_shape, const zvpConvexShape*), zvReflect::END_OF_MEMBERS};
    // The arguments are the name, the scope, the member table, the name of a base class or
    // ZV_NULL, and a flag. ZV_NULL here means that no base is named, which is why the inherited
    // key maps have to be in the table itself.
    static constexpr zvMemoryTracker::ClassDefinition s_defaultCinfoRow = zvReflect::classLayout<DefaultCinfo>(
        "zvpDefaultBvCompressedMeshShapeCinfo", "zvpInternal", s_defaultCinfoMembers, ZV_NULL, false);
    // Both rows are built here but take effect only through s_rows, which picks them up by name. A
    // further row added to this struct has to be entered there as well, or it is not registered.
    static constexpr zvMemoryTracker::ClassDefinition s_convexShapeInfoRow =
        zvReflect::classLayout<DefaultCinfo::ConvexShapeInfo>("zvpDefaultBvCompressedMeshShapeCinfo::ConvexShapeInfo",
                                                              "zvpInternal", s_convexShapeInfoMembers, ZV_NULL, false);
};

namespace
{
    // One ClassDef is one row of s_rows, describing one type.
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    // One Member is one entry of a table. classLayout is handed a table without a count, so each
    // table has to close with END_OF_MEMBERS; entries placed after it would not belong to the
    // table.
    typedef zvMemoryTracker::Member Member;
    // In this namespace Shape means the static compound shape, not the general zvpShape that its
    // instances point to. The compressed mesh goes by BvShape further down.
    typedef zvpStaticCompoundShape Shape;
    // The aliases shorten only the first argument of ZV_TRACKED. Its type argument keeps the full
    // spelling, such as zvpShapeKeyTable::Block*, because that argument also supplies the type
    // text the tracker sees; writing Table::Block* there would change the text.
    typedef zvpShapeKeyTable Table;
    namespace In = zvpStaticCompoundShape_Internals;

    typedef zvpTreeBroadPhase Tree;

    const char s_treeScope[] = "zvpInternalTreeBroadPhase";
    // The two rows in the struct above repeat this text as a literal because they come before this
    // declaration. Change all three together, or those rows end up in a different scope from their
    // neighbours.
    const char s_scope[] = "zvpInternal";
    const char s_internalScope[] = "zvpInternalInternal";

    // The handle tables hold every broadphase handle; the child is the broadphase the tree wraps.
    constexpr Member s_treeMembers[] = {
        // The tracker's type text spells the array with a space before its bound.
        // clang-format off
        ZV_TRACKED(Tree, m_handles, zvArray<zvpTreeBroadPhase::Handle, zvContainerHeapAllocator> [2]),
        // clang-format on
        ZV_TRACKED(Tree, m_childBroadPhase, zvpBroadPhase*), zvReflect::END_OF_MEMBERS};
    // Describes one element of the m_handles arrays above. Group and GroupsMasks need no such
    // table: they are entered as basic rows, which take a name and a scope only.
    constexpr Member s_treeHandleMembers[] = {ZV_TRACKED(Tree::Handle, m_bpHandle, zvpBroadPhaseHandle*),
                                              zvReflect::END_OF_MEMBERS};

    // Starts the chain of a key table: m_lists points to a Block, and the Block row below carries
    // on from there through m_next.
    constexpr Member s_tableMembers[] = {ZV_TRACKED(Table, m_lists, zvpShapeKeyTable::Block*),
                                         zvReflect::END_OF_MEMBERS};
    // m_next has the type of the block that holds it, so this single entry describes a chain of
    // any length: from m_lists to the first block, then from block to block.
    constexpr Member s_blockMembers[] = {ZV_TRACKED(Table::Block, m_next, zvpShapeKeyTable::Block*),
                                         zvReflect::END_OF_MEMBERS};
    // The key table is held by value, so its entry has the plain type zvpShapeKeyTable, the same
    // text as the name of that type's row. Its blocks are therefore described by the Table and
    // Block rows and not repeated here. The extra infos are an array of plain integers, listed
    // because the array itself owns a heap buffer.
    constexpr Member s_shapeMembers[] = {
        ZV_TRACKED(Shape, m_instances, zvArray<zvpStaticCompoundShape::Instance, zvContainerHeapAllocator>),
        ZV_TRACKED(Shape, m_instanceExtraInfos, zvArray<zvUint16, zvContainerHeapAllocator>),
        ZV_TRACKED(Shape, m_disabledLargeShapeKeyTable, zvpShapeKeyTable), zvReflect::END_OF_MEMBERS};
    // Describes one element of m_instances. The remaining members of an instance are left out,
    // since a class row lists pointer-bearing members only.
    constexpr Member s_instanceMembers[] = {ZV_TRACKED(Shape::Instance, m_shape, zvpShape*), zvReflect::END_OF_MEMBERS};

    // Serves the row of AabbQueryBase alone. The queries below do not name it as their base, so
    // each of them enters m_owner again with an offset measured in its own class.
    constexpr Member s_queryBaseMembers[] = {ZV_TRACKED(In::AabbQueryBase, m_owner, zvpStaticCompoundShape*),
                                             zvReflect::END_OF_MEMBERS};
    // The query base follows the collector's table, so its members are listed here rather than through it.
    constexpr Member s_limitedMembers[] = {ZV_TRACKED(In::LimitedAabbQuery, m_owner, zvpStaticCompoundShape*),
                                           ZV_TRACKED(In::LimitedAabbQuery, m_keys, zvUint32*),
                                           zvReflect::END_OF_MEMBERS};
    // The cast query and its nested wrapper both have an m_collector entry, but the offsets belong
    // to different classes, so each needs a table of its own.
    constexpr Member s_castMembers[] = {ZV_TRACKED(In::AabbCastQuery, m_owner, zvpStaticCompoundShape*),
                                        ZV_TRACKED(In::AabbCastQuery, m_shapeA, zvpShape*),
                                        ZV_TRACKED(In::AabbCastQuery, m_collector, zvpAabbCastCollector*),
                                        zvReflect::END_OF_MEMBERS};
    typedef In::AabbCastQuery::AabbCastCollectorWrapper Wrapper;
    // The row for this table names zvpAabbCastCollector as the base class, so only the pointers
    // that the wrapper adds are listed here.
    constexpr Member s_wrapperMembers[] = {ZV_TRACKED(Wrapper, m_compound, zvpStaticCompoundShape*),
                                           ZV_TRACKED(Wrapper, m_collector, zvpAabbCastCollector*),
                                           ZV_TRACKED(Wrapper, m_instance, zvpStaticCompoundShape::Instance*),
                                           zvReflect::END_OF_MEMBERS};
    // The four pointers are listed as one flat table, m_owner included, because the row passes
    // ZV_NULL as its base.
    constexpr Member s_rayMembers[] = {ZV_TRACKED(In::RayCastQuery, m_owner, zvpStaticCompoundShape*),
                                       ZV_TRACKED(In::RayCastQuery, m_closestHit, zvpShapeRayCastOutput*),
                                       ZV_TRACKED(In::RayCastQuery, m_body, zvpCdBody*),
                                       ZV_TRACKED(In::RayCastQuery, m_collector, zvpRayHitCollector*),
                                       zvReflect::END_OF_MEMBERS};

    // The compressed mesh's row lists its palettes and its tree: the tree's static-mesh base has a layout of its own,
    // and its vertex and data-run arrays are tracked through the shape. The shape bases hold no pointers.
    typedef zvpBvCompressedMeshShape BvShape;
    // The table below ends with entries reached through m_tree, so the tree has to stay the last
    // member of the shape. A member placed behind it would call for another look at the table.
    ZV_LAYOUT_ENDS_WITH(BvShape, m_tree);
    // Compares the offset of the same member seen from the tree and from its base. They are equal
    // only if the base starts at offset 0 of the tree; were it 16 bytes in, the left side would be
    // 16 larger. The hand-written m_tree entry below relies on this, as it uses the offset of the
    // tree for the base.
    static_assert(offsetof(zvpBvCompressedMeshShapeTree, m_sections) == offsetof(zvcdStaticMeshTreeBase, m_sections),
                  "the tree's static-mesh base lies at its start");
    // The m_tree entry is written by hand because it joins the offset and name of the member with
    // the size and type text of its base class, where ZV_TRACKED takes a single type for the
    // member. The arrays that the tree adds beyond that base follow as entries of their own.
    // Offset and size are cast to 16 bits, which cuts silently: an offset of 65540 would be stored
    // as 4, so the shape has to stay below 65536 bytes. The same table also serves the row of
    // zvpBvCompressedMeshShape_Internals.
    constexpr Member s_bvShapeMembers[] = {
        ZV_TRACKED(BvShape, m_collisionFilterInfoPalette, zvArray<zvUint32, zvContainerHeapAllocator>),
        ZV_TRACKED(BvShape, m_userDataPalette, zvArray<zvUint32, zvContainerHeapAllocator>),
        ZV_TRACKED(BvShape, m_userStringPalette, zvArray<zvStringPtr, zvContainerHeapAllocator>),
        Member{zvUint16(offsetof(BvShape, m_tree)), zvUint16(sizeof(zvcdStaticMeshTreeBase)), "zvcdStaticMeshTreeBase",
               "m_tree", 0},
        ZV_TRACKED(BvShape, m_tree.m_packedVertices, zvArray<zvUint32, zvContainerHeapAllocator>),
        ZV_TRACKED(BvShape, m_tree.m_sharedVertices, zvArray<zvUint64, zvContainerHeapAllocator>),
        ZV_TRACKED(BvShape, m_tree.m_primitiveDataRuns,
                   zvArray<zvpBvCompressedMeshShapeTreeDataRun, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    // The shape's helper scope derives from it and adds no storage: its row is the shape's.
    static_assert(sizeof(zvpBvCompressedMeshShape_Internals) == sizeof(BvShape));

    // Each table below ends where its class ends; the penetration utility holds nothing.
    typedef zvpSimpleConstraintInfo Info;
    // This class holds the two key maps that the default construction info inherits. A pointer
    // member added here has to be entered in s_cinfoMembers and also in s_defaultCinfoMembers,
    // because neither row refers to the other.
    ZV_LAYOUT_ENDS_WITH(zvpBvCompressedMeshShapeCinfo, m_convexShapeIndexToShapeKeyMap);
    ZV_LAYOUT_ENDS_WITH(zvpConvexPieceStreamData, m_convexPieceSingleTriangles);
    // The last member need not reach the last byte. In zvpTazuCode the base, the info and the data
    // take 16 bytes each, so m_buildType lies at offset 48 and ends at 49, while the class is 64
    // bytes long; the remaining 15 bytes are alignment padding.
    ZV_LAYOUT_ENDS_WITH(zvpTazuCode, m_buildType);
    ZV_LAYOUT_ENDS_WITH(zvpTazuPlanesQueryInput, m_planes);
    // m_invMass closes the class but is not tracked. The only entry for Info is the m_bodyInfo
    // array, whose elements have a row of their own.
    ZV_LAYOUT_ENDS_WITH(Info, m_invMass);
    ZV_LAYOUT_ENDS_WITH(Info::BodyInfo, m_transform);
    ZV_LAYOUT_ENDS_WITH(zvpSimpleConstraintInfoInitInput, m_transform);
    // C++ gives even an empty class a size of 1, and no pointer fits into one byte. The row of
    // this class is therefore made without a member table, and this check fails as soon as the
    // class gains a pointer.
    static_assert(sizeof(zvpConvexPenetrationUtil) == 1);
    // Here the last member is tracked itself: m_jumpCommands is also the last entry of
    // s_codeGeneratorMembers.
    ZV_LAYOUT_ENDS_WITH(zvpTazuCodeGenerator, m_jumpCommands);
    // The maps are pointers to arrays, not arrays held by value, hence the trailing * in the type
    // text. Dropping it would describe an array object lying inside the construction info.
    constexpr Member s_cinfoMembers[] = {ZV_TRACKED(zvpBvCompressedMeshShapeCinfo, m_triangleIndexToShapeKeyMap,
                                                    zvArray<zvUint32, zvContainerHeapAllocator>*),
                                         ZV_TRACKED(zvpBvCompressedMeshShapeCinfo, m_convexShapeIndexToShapeKeyMap,
                                                    zvArray<zvUint32, zvContainerHeapAllocator>*),
                                         zvReflect::END_OF_MEMBERS};
    // The three arrays are held by value and have the same element type, so only offset and name
    // tell their entries apart.
    constexpr Member s_convexPieceStreamMembers[] = {
        ZV_TRACKED(zvpConvexPieceStreamData, m_convexPieceStream, zvArray<zvUint32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpConvexPieceStreamData, m_convexPieceOffsets, zvArray<zvUint32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpConvexPieceStreamData, m_convexPieceSingleTriangles, zvArray<zvUint32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Only the byte array refers to memory outside the object. m_info and m_buildType are left out
    // here, but their types CodeInfo and BuildType have basic rows of their own.
    constexpr Member s_tazuCodeMembers[] = {ZV_TRACKED(zvpTazuCode, m_data, zvArray<zvUint8, zvContainerHeapAllocator>),
                                            zvReflect::END_OF_MEMBERS};
    // The entry covers the pointer to the planes and nothing else of the query input, as the other
    // members bear no pointers.
    constexpr Member s_planesQueryMembers[] = {ZV_TRACKED(zvpTazuPlanesQueryInput, m_planes, const zvVector4f*),
                                               zvReflect::END_OF_MEMBERS};
    // The two body infos lie inside the object, so one entry with the bound in its type text
    // covers both. The space before [2] belongs to that text, as with the handle arrays of the
    // tree, and the formatter would remove it.
    constexpr Member s_constraintInfoMembers[] = {
        // clang-format off
        ZV_TRACKED(Info, m_bodyInfo, zvpSimpleConstraintInfo::BodyInfo [2]),
        // clang-format on
        zvReflect::END_OF_MEMBERS};
    // Describes one of the two elements of m_bodyInfo. The transform is reached through a pointer
    // and is not part of the body info.
    constexpr Member s_bodyInfoMembers[] = {ZV_TRACKED(Info::BodyInfo, m_transform, const zvTransformf*),
                                            zvReflect::END_OF_MEMBERS};
    constexpr Member s_initInputMembers[] = {
        ZV_TRACKED(zvpSimpleConstraintInfoInitInput, m_transform, const zvTransformf*), zvReflect::END_OF_MEMBERS};
    // m_code is a raw byte pointer, while m_jumpCommands is an array object. The element type
    // JumpCommandInfo has a basic row, so the commands themselves lead to no further memory.
    constexpr Member s_codeGeneratorMembers[] = {
        ZV_TRACKED(zvpTazuCodeGenerator, m_code, zvUint8*),
        ZV_TRACKED(zvpTazuCodeGenerator, m_jumpCommands,
                   zvArray<zvpTazuCodeGenerator::JumpCommandInfo, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The compressed mesh's queries list their base query's tree, section and primitive pointers with their own.
    typedef zvpBvCompressedMeshShape_Internals BvIn;
// Expands to seven entries parted by commas, with no comma at the end; the table that uses it
// writes that comma and then its own entries. CLASS is the concrete query, so the offsets of the
// inherited members count from the start of that query. A pointer added to the base query belongs
// in this list, which brings it into all four tables that use the macro.
#define ZV_BV_BASE_QUERY(CLASS)                                                                                        \
    ZV_TRACKED(CLASS, m_tree, const zvpBvCompressedMeshShapeTree*),                                                    \
        ZV_TRACKED(CLASS, m_section, const zvcdStaticMeshTreeBase::Section*),                                          \
        ZV_TRACKED(CLASS, m_primitives, const zvcdStaticMeshTreeBase::Primitive*),                                     \
        ZV_TRACKED(CLASS, m_packedVertices, const zvUint32*), ZV_TRACKED(CLASS, m_sharedVertexPage, const zvUint64*),  \
        ZV_TRACKED(CLASS, m_sharedIndices, const zvUint16*),                                                           \
        ZV_TRACKED(CLASS, m_dataRuns, const zvpBvCompressedMeshShapeTreeDataRun*)
    // These checks cover the geometry provider and the four queries. They look at the end of each
    // class only: a member inserted in the middle, or in the base query, passes unnoticed and has
    // to be entered by hand.
    ZV_LAYOUT_ENDS_WITH(BvIn::GeometryProvider, m_caches);
    ZV_LAYOUT_ENDS_WITH(BvIn::AabbCastQuery, m_collector);
    ZV_LAYOUT_ENDS_WITH(BvIn::AabbOverlaps, m_keysOut);
    // This query ends with m_numKeys, which has no entry; the tracked m_keysOut is not its last
    // member, unlike in AabbOverlaps above.
    ZV_LAYOUT_ENDS_WITH(BvIn::AabbOverlapsWithMaxHits, m_numKeys);
    ZV_LAYOUT_ENDS_WITH(BvIn::RayCastQuery, m_collector);
    // The two m_ownGeometry entries reach into a member held by value, so their offsets are that
    // of m_ownGeometry plus that of the array within it. m_caches is an array of pointers, and the
    // objects they point to are described by the Cache row.
    constexpr Member s_geometryProviderMembers[] = {
        ZV_TRACKED(BvIn::GeometryProvider, m_primitiveData,
                   const zvArray<zvpBvCompressedMeshShape_Internals::PrimitiveData, zvContainerHeapAllocator>*),
        ZV_TRACKED(BvIn::GeometryProvider, m_meshCInfo, const zvpBvCompressedMeshShapeCinfo*),
        // The flat copy of the construction info has no layout of its own: its arrays are followed through it.
        ZV_TRACKED(BvIn::GeometryProvider, m_ownGeometry.m_vertices, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(BvIn::GeometryProvider, m_ownGeometry.m_indices, zvArray<int, zvContainerHeapAllocator>),
        ZV_TRACKED(BvIn::GeometryProvider, m_caches,
                   zvArray<zvpBvCompressedMeshShape_Internals::GeometryProvider::Cache*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // With the macro expanded the table holds nine entries: seven from the base query, the
    // collector, and the closing END_OF_MEMBERS.
    constexpr Member s_bvAabbCastMembers[] = {ZV_BV_BASE_QUERY(BvIn::AabbCastQuery),
                                              ZV_TRACKED(BvIn::AabbCastQuery, m_collector, zvpAabbCastCollector*),
                                              zvReflect::END_OF_MEMBERS};
    // m_keysOut points to an array object here, but straight to the integers in the variant with a
    // hit limit below. The type texts differ, so the two queries cannot share a table.
    constexpr Member s_bvAabbOverlapsMembers[] = {
        ZV_BV_BASE_QUERY(BvIn::AabbOverlaps),
        ZV_TRACKED(BvIn::AabbOverlaps, m_keysOut, zvArray<zvUint32, zvContainerHeapAllocator>*),
        zvReflect::END_OF_MEMBERS};
    constexpr Member s_bvAabbOverlapsMaxMembers[] = {ZV_BV_BASE_QUERY(BvIn::AabbOverlapsWithMaxHits),
                                                     ZV_TRACKED(BvIn::AabbOverlapsWithMaxHits, m_keysOut, zvUint32*),
                                                     zvReflect::END_OF_MEMBERS};
    // Four pointers of the ray cast follow the seven of the base query. m_meshShape and the
    // inherited m_tree are separate entries, one for the shape and one for the tree.
    constexpr Member s_bvRayCastMembers[] = {
        ZV_BV_BASE_QUERY(BvIn::RayCastQuery),
        ZV_TRACKED(BvIn::RayCastQuery, m_meshShape, const zvpBvCompressedMeshShape*),
        ZV_TRACKED(BvIn::RayCastQuery, m_input, const zvpShapeRayCastInput*),
        ZV_TRACKED(BvIn::RayCastQuery, m_body, const zvpCdBody*),
        ZV_TRACKED(BvIn::RayCastQuery, m_collector, zvpRayHitCollector*),
        zvReflect::END_OF_MEMBERS};
#undef ZV_BV_BASE_QUERY
    // Describes the objects behind the pointers in GeometryProvider::m_caches. Each cache holds
    // its vertex array by value.
    constexpr Member s_geometryProviderCacheMembers[] = {
        ZV_TRACKED(zvpBvCompressedMeshShape_Internals::GeometryProvider::Cache, m_vertices,
                   zvArray<zvVector4f, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // m_maxima is a bare pointer to reals, so the entry says nothing about their number. The
    // neighbouring zvpTazuPrimitiveArray is entered as a basic row and needs no table.
    constexpr Member s_splitterMaxListMembers[] = {
        ZV_TRACKED(zvpTazuDefaultSplitter::zvpTazuMaxList, m_maxima, zvReal*), zvReflect::END_OF_MEMBERS};

    // Each row pairs a type, which supplies size and alignment, with a name written by hand, so
    // renaming a type means changing its text here too. A row with ZV_NULL as base has to list
    // inherited pointers itself; the tree, the compound shape and the collector wrapper name their
    // base instead. New rows go in at their place in link order. The two rows from the friend
    // struct stand here as ready-made constants.
    constexpr ClassDef s_rows[] = {
        zvReflect::classLayout<Tree>("zvpTreeBroadPhase", s_treeScope, s_treeMembers, "zvpBroadPhase", true),
        zvReflect::basicLayoutRow<Tree::Group>("zvpTreeBroadPhase::Group", s_treeScope),
        zvReflect::basicLayoutRow<Tree::GroupsMasks>("zvpTreeBroadPhase::GroupsMasks", s_treeScope),
        zvReflect::classLayout<Tree::Handle>("zvpTreeBroadPhase::Handle", s_treeScope, s_treeHandleMembers, ZV_NULL,
                                             false),
        zvReflect::classLayout<BvShape>("zvpBvCompressedMeshShape", s_scope, s_bvShapeMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvpBvCompressedMeshShape::PerPrimitiveDataMode>(
            "zvpBvCompressedMeshShape::PerPrimitiveDataMode", s_scope),
        zvReflect::basicLayoutRow<zvpBvCompressedMeshShape::PrimitiveType>("zvpBvCompressedMeshShape::PrimitiveType",
                                                                           s_scope),
        zvReflect::basicLayoutRow<zvpBvCompressedMeshShape::Config>("zvpBvCompressedMeshShape::Config", s_scope),
        zvReflect::classLayout<zvpBvCompressedMeshShapeCinfo>("zvpBvCompressedMeshShapeCinfo", s_scope, s_cinfoMembers,
                                                              ZV_NULL, false),
        zvRigidsimInternalTrackerLayouts::s_defaultCinfoRow,
        zvRigidsimInternalTrackerLayouts::s_convexShapeInfoRow,
        zvReflect::classLayout<zvpConvexPieceStreamData>("zvpConvexPieceStreamData", s_scope,
                                                         s_convexPieceStreamMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvpGskManifold>("zvpGskManifold", s_scope),
        zvReflect::basicLayoutRow<zvpGskManifold::ContactPoint>("zvpGskManifold::ContactPoint", s_scope),
        zvReflect::basicLayoutRow<zvpGskCache>("zvpGskCache", s_scope),
        zvReflect::basicLayoutRow<zvGskCache16>("zvGskCache16", s_scope),
        zvReflect::basicLayoutRow<zvpTazuCodeReindexedTerminal>("zvpTazuCodeReindexedTerminal", s_scope),
        zvReflect::classLayout<zvpTazuCode>("zvpTazuCode", s_scope, s_tazuCodeMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvpTazuCode::BuildType>("zvpTazuCode::BuildType", s_scope),
        zvReflect::basicLayoutRow<zvpTazuCode::CodeInfo>("zvpTazuCode::CodeInfo", s_scope),
        zvReflect::classLayout<zvpTazuPlanesQueryInput>("zvpTazuPlanesQueryInput", s_scope, s_planesQueryMembers,
                                                        ZV_NULL, false),
        zvReflect::basicLayoutRow<zvpTazuInfo>("zvpTazuInfo", s_scope),
        zvReflect::basicLayoutRow<zvpTazuKDopQuery>("zvpTazuKDopQuery", s_scope),
        zvReflect::classLayout<Table>("zvpShapeKeyTable", s_scope, s_tableMembers, ZV_NULL, false),
        zvReflect::classLayout<Table::Block>("zvpShapeKeyTable::Block", s_scope, s_blockMembers, ZV_NULL, false),
        zvReflect::classLayout<Shape>("zvpStaticCompoundShape", s_scope, s_shapeMembers, "zvpBvTreeShape", true),
        zvReflect::basicLayoutRow<Shape::Config>("zvpStaticCompoundShape::Config", s_scope),
        zvReflect::classLayout<Shape::Instance>("zvpStaticCompoundShape::Instance", s_scope, s_instanceMembers, ZV_NULL,
                                                false),
        zvReflect::basicLayoutRow<zvpSimpleContactConstraintDataInfo>("zvpSimpleContactConstraintDataInfo", s_scope),
        zvReflect::classLayout<Info>("zvpSimpleConstraintInfo", s_scope, s_constraintInfoMembers, ZV_NULL, false),
        zvReflect::classLayout<Info::BodyInfo>("zvpSimpleConstraintInfo::BodyInfo", s_scope, s_bodyInfoMembers, ZV_NULL,
                                               false),
        zvReflect::classLayout<zvpSimpleConstraintInfoInitInput>("zvpSimpleConstraintInfoInitInput", s_scope,
                                                                 s_initInputMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvpSimpleConstraintUtilCollideParams>("zvpSimpleConstraintUtilCollideParams",
                                                                        s_scope),
        zvReflect::basicLayoutRow<zvpBodyVelocity>("zvpBodyVelocity", s_scope),
        zvReflect::basicLayoutRow<zvpBvCompressedMeshShapeTreeDataRun>("zvpBvCompressedMeshShapeTreeDataRun",
                                                                       s_internalScope),
        zvReflect::basicLayoutRow<zvpBvCompressedMeshShapeTree>("zvpBvCompressedMeshShapeTree", s_internalScope),
        zvReflect::classLayout<zvpBvCompressedMeshShape_Internals>("zvpBvCompressedMeshShape_Internals",
                                                                   s_internalScope, s_bvShapeMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvpBvCompressedMeshShape_Internals::PrimitiveData>(
            "zvpBvCompressedMeshShape_Internals::PrimitiveData", s_internalScope),
        zvReflect::classLayout<BvIn::GeometryProvider>("zvpBvCompressedMeshShape_Internals::GeometryProvider",
                                                       s_internalScope, s_geometryProviderMembers, ZV_NULL, false),
        zvReflect::classLayout<zvpBvCompressedMeshShape_Internals::GeometryProvider::Cache>(
            "zvpBvCompressedMeshShape_Internals::GeometryProvider::Cache", s_internalScope,
            s_geometryProviderCacheMembers, ZV_NULL, false),
        zvReflect::classLayout<BvIn::AabbCastQuery>("zvpBvCompressedMeshShape_Internals::AabbCastQuery",
                                                    s_internalScope, s_bvAabbCastMembers, ZV_NULL, false),
        zvReflect::classLayout<BvIn::AabbOverlaps>("zvpBvCompressedMeshShape_Internals::AabbOverlaps", s_internalScope,
                                                   s_bvAabbOverlapsMembers, ZV_NULL, false),
        zvReflect::classLayout<BvIn::AabbOverlapsWithMaxHits>(
            "zvpBvCompressedMeshShape_Internals::AabbOverlapsWithMaxHits", s_internalScope, s_bvAabbOverlapsMaxMembers,
            ZV_NULL, false),
        zvReflect::classLayout<BvIn::RayCastQuery>("zvpBvCompressedMeshShape_Internals::RayCastQuery", s_internalScope,
                                                   s_bvRayCastMembers, ZV_NULL, false),
        zvReflect::classLayout<zvpConvexPenetrationUtil>("zvpConvexPenetrationUtil", s_internalScope, ZV_NULL, false),
        zvReflect::classLayout<zvpTazuCodeGenerator>("zvpTazuCodeGenerator", s_internalScope, s_codeGeneratorMembers,
                                                     ZV_NULL, false),
        zvReflect::basicLayoutRow<zvpTazuCodeGenerator::JumpCommandInfo>("zvpTazuCodeGenerator::JumpCommandInfo",
                                                                         s_internalScope),
        zvReflect::basicLayoutRow<zvpTazuAssemblerRescaleCommand>("zvpTazuAssemblerRescaleCommand", s_internalScope),
        zvReflect::basicLayoutRow<zvpTazuAssemblerNodeInfo>("zvpTazuAssemblerNodeInfo", s_internalScope),
        zvReflect::basicLayoutRow<zvpTazuDefaultSplitter::zvpTazuPrimitiveArray>(
            "zvpTazuDefaultSplitter::zvpTazuPrimitiveArray", s_internalScope),
        zvReflect::classLayout<zvpTazuDefaultSplitter::zvpTazuMaxList>(
            "zvpTazuDefaultSplitter::zvpTazuMaxList", s_internalScope, s_splitterMaxListMembers, ZV_NULL, false),
        zvReflect::classLayout<In::AabbQueryBase>("zvpStaticCompoundShape_Internals::AabbQueryBase", s_internalScope,
                                                  s_queryBaseMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<In::UnlimitedAabbQuery>("zvpStaticCompoundShape_Internals::UnlimitedAabbQuery",
                                                          s_internalScope),
        zvReflect::classLayout<In::LimitedAabbQuery>("zvpStaticCompoundShape_Internals::LimitedAabbQuery",
                                                     s_internalScope, s_limitedMembers, ZV_NULL, false),
        zvReflect::classLayout<In::AabbCastQuery>("zvpStaticCompoundShape_Internals::AabbCastQuery", s_internalScope,
                                                  s_castMembers, ZV_NULL, false),
        zvReflect::classLayout<Wrapper>("zvpStaticCompoundShape_Internals::AabbCastQuery::AabbCastCollectorWrapper",
                                        s_internalScope, s_wrapperMembers, "zvpAabbCastCollector", false),
        zvReflect::classLayout<In::RayCastQuery>("zvpStaticCompoundShape_Internals::RayCastQuery", s_internalScope,
                                                 s_rayMembers, ZV_NULL, false),
    };
    // One node for each row, with the count taken from s_rows so that the two arrays cannot drift
    // apart when a row is added. Unlike the rows, the nodes are not constant, and being static
    // they last as long as the program.
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[ZV_COUNT_OF(s_rows)];
} // namespace

// Hands over both arrays in a single call. The rows and member tables are constexpr, so they are
// complete before any start-up code runs and this unit does not depend on another one to fill
// them.
ZV_REGISTRATION_UNIT(zvRigidsimInternalTrackerLayouts, 200)
{
    zvReflect::registerLayouts(s_nodes, s_rows);
}
