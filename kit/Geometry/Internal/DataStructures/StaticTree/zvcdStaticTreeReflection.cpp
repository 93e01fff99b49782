// Class records, type infos and loaded-object functions of the static tree
// classes, the static AABB tree and the visibility and distance-field
// records. Everything is constant-initialised except the static AABB tree's
// virtual table, which the class-record unit below fills.

#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

using namespace zvcdStaticTree;

namespace
{
    // Shortens the scope of the serialisation flag in the static AABB tree's member table below.
    typedef zvClassMember M;
    // The template instances are classes of their own beside DynamicStorage4 to DynamicStorage32,
    // which derive from them. Both levels have records, so the tables below need a name for each
    // base; m_nodes is declared at this level.
    typedef DynamicStorage<Codec3Axis4> BaseStorage4;
    typedef DynamicStorage<Codec3Axis5> BaseStorage5;
    typedef DynamicStorage<Codec3Axis6> BaseStorage6;
    typedef DynamicStorage<CodecRaw> BaseStorage32;
    // Instantiated over the derived storages, not over the BaseStorage types, so the parent record
    // of Tree6 has to be that of DynamicStorage6.
    typedef Tree<DynamicStorage4> Tree4;
    typedef Tree<DynamicStorage5> Tree5;
    typedef Tree<DynamicStorage6> Tree6;
    typedef Tree<DynamicStorage32> Tree32;

    // m_xyz is an array of three bytes, but the entry names only the element type. The 4, 5 and 6
    // byte codecs inherit this member and do not list it again.
    constexpr zvClassMember s_codec3AxisMembers[] = {
        ZV_MEMBER(Codec3Axis, m_xyz, UINT8, VOID),
    };
    // Holds only the byte added behind the box code; m_xyz comes in through the parent record
    // given to ZV_PLAIN_RECORD.
    constexpr zvClassMember s_codec3Axis4Members[] = {
        ZV_MEMBER(Codec3Axis4, m_data, UINT8, VOID),
    };
    // Two single bytes rather than one 16-bit value: a zvUint16 behind the 3-byte code would be
    // aligned to offset 4 and grow the record to 6 bytes, against the size of 5 asserted for it.
    constexpr zvClassMember s_codec3Axis5Members[] = {
        ZV_MEMBER(Codec3Axis5, m_hiData, UINT8, VOID),
        ZV_MEMBER(Codec3Axis5, m_loData, UINT8, VOID),
    };
    // Here the 16-bit part can be one member, because m_hiData at offset 3 puts it at offset 4
    // without padding. Bit 7 of m_hiData marks an internal node and the link is stored halved:
    // m_hiData 0x81 with m_loData 0x0003 gives ((1 << 16) | 3) << 1 = 0x20006.
    constexpr zvClassMember s_codec3Axis6Members[] = {
        ZV_MEMBER(Codec3Axis6, m_hiData, UINT8, VOID),
        ZV_MEMBER(Codec3Axis6, m_loData, UINT16, VOID),
    };
    // CodecRaw does not derive from Codec3Axis, so its record has no parent and the full float box
    // is its whole content.
    constexpr zvClassMember s_codecRawMembers[] = {
        ZV_MEMBER(CodecRaw, m_aabb, STRUCT, VOID, &zvAabbClass),
    };

// CODEC_CLASS has to be the record of STORAGE's own node type, since it describes the elements of
// m_nodes. The two are passed separately, so a changed node type means changing both arguments.
#define ZV_NODES_MEMBERS(TABLE, STORAGE, CODEC_CLASS)                                                                  \
    constexpr zvClassMember TABLE[] = {                                                                                \
        ZV_MEMBER(STORAGE, m_nodes, ARRAY, STRUCT, &CODEC_CLASS),                                                      \
    };
    // The codec records are defined further down, but the header declares them extern, which is
    // enough for a constexpr table to hold their addresses. The numbers 4, 5, 6 and 32 are the
    // node sizes in bytes.
    ZV_NODES_MEMBERS(s_storage4Members, BaseStorage4, zvcdStaticTreeCodec3Axis4Class)
    ZV_NODES_MEMBERS(s_storage5Members, BaseStorage5, zvcdStaticTreeCodec3Axis5Class)
    ZV_NODES_MEMBERS(s_storage6Members, BaseStorage6, zvcdStaticTreeCodec3Axis6Class)
    ZV_NODES_MEMBERS(s_storage32Members, BaseStorage32, zvcdStaticTreeCodecRawClass)
#undef ZV_NODES_MEMBERS

#define ZV_DOMAIN_MEMBERS(TABLE, TREE)                                                                                 \
    constexpr zvClassMember TABLE[] = {                                                                                \
        ZV_MEMBER(TREE, m_domain, STRUCT, VOID, &zvAabbClass),                                                         \
    };
    ZV_DOMAIN_MEMBERS(s_tree4Members, Tree4)
    ZV_DOMAIN_MEMBERS(s_tree5Members, Tree5)
    ZV_DOMAIN_MEMBERS(s_tree6Members, Tree6)
    ZV_DOMAIN_MEMBERS(s_tree32Members, Tree32)
#undef ZV_DOMAIN_MEMBERS

    constexpr zvClassMember s_blockHeaderMembers[] = {
        ZV_MEMBER(zvcdStaticPvs::BlockHeader, m_offset, UINT32, VOID),
        ZV_MEMBER(zvcdStaticPvs::BlockHeader, m_length, UINT32, VOID),
    };
    // The cell tree is embedded by value and described as Tree<DynamicStorage6>, not as
    // DefaultTreeStorage6, so its nodes and domain are reached through that record's parent chain.
    // The elements of m_blocks are structs and need a class record; those of m_pvs and m_map are
    // plain integers and need none.
    constexpr zvClassMember s_pvsMembers[] = {
        ZV_MEMBER(zvcdStaticPvs, m_cells, STRUCT, VOID, &zvcdStaticTreeTreezvcdStaticTreeDynamicStorage6Class),
        ZV_MEMBER(zvcdStaticPvs, m_bytesPerCells, INT32, VOID),
        ZV_MEMBER(zvcdStaticPvs, m_cellsPerBlock, INT32, VOID),
        ZV_MEMBER(zvcdStaticPvs, m_pvs, ARRAY, UINT8),
        ZV_MEMBER(zvcdStaticPvs, m_map, ARRAY, UINT16),
        ZV_MEMBER(zvcdStaticPvs, m_blocks, ARRAY, STRUCT, &zvcdStaticPvsBlockHeaderClass),
    };

    // Both arrays hold plain integers, 32-bit nodes and 16-bit voxels, so only m_domain refers to
    // another class record.
    constexpr zvClassMember s_adfMembers[] = {
        ZV_MEMBER(zvcdAdf, m_accuracy, REAL, VOID),  ZV_MEMBER(zvcdAdf, m_domain, STRUCT, VOID, &zvAabbClass),
        ZV_MEMBER(zvcdAdf, m_origin, VECTOR4, VOID), ZV_MEMBER(zvcdAdf, m_scale, VECTOR4, VOID),
        ZV_MEMBER(zvcdAdf, m_range, REAL, VOID),     ZV_MEMBER(zvcdAdf, m_nodes, ARRAY, UINT32),
        ZV_MEMBER(zvcdAdf, m_voxels, ARRAY, UINT16),
    };

    // The ownership flag describes the object in memory, not the stored tree, so it is marked as
    // ignored by serialisation and is set again when a loaded object is finished. The pointer's
    // target is the 6-byte-node tree; another storage behind it would need another class here.
    constexpr zvClassMember s_staticAabbTreeMembers[] = {
        ZV_MEMBER(zvcdStaticAabbTree, m_shouldDeleteTree, BOOL, VOID, ZV_NULL, ZV_NULL, M::SERIALIZE_IGNORED),
        ZV_MEMBER(zvcdStaticAabbTree, m_treePtr, POINTER, STRUCT, &zvcdStaticTreeDefaultTreeStorage6Class),
    };
} // namespace

// A record with its members and a type info without loaded-object functions.
#define ZV_PLAIN_RECORD(NAME, TYPE, SCOPED, PARENT, MEMBERS)                                                           \
    ZV_CONST_CLASS_RECORD(NAME, TYPE, PARENT, 0, 0, ZV_NULL, MEMBERS, ZV_NULL);                                        \
    ZV_TYPE_INFO_SCOPED(NAME, SCOPED, TYPE, ZV_NULL, zvBaseValue_cleanupNothing);                                      \
    const zvClass* NAME##_staticClass()                                                                                \
    {                                                                                                                  \
        return &NAME##Class;                                                                                           \
    }

// A record whose objects are finished (nothing to fix) and cleaned up in
// place; the cleanup frees only the arrays the object owns.
#define ZV_OWNING_RECORD(NAME, TYPE, SCOPED, PARENT, MEMBERS)                                                          \
    void NAME##_finishCtor(void*, int) {}                                                                              \
    void NAME##_cleanup(void* object)                                                                                  \
    {                                                                                                                  \
        zvCleanupInPlace<TYPE>(object);                                                                                \
    }                                                                                                                  \
    ZV_CONST_CLASS_RECORD(NAME, TYPE, PARENT, 0, 0, ZV_NULL, MEMBERS, ZV_NULL);                                        \
    ZV_TYPE_INFO_SCOPED(NAME, SCOPED, TYPE, NAME##_finishCtor, NAME##_cleanup);                                        \
    const zvClass* NAME##_staticClass()                                                                                \
    {                                                                                                                  \
        return &NAME##Class;                                                                                           \
    }

// PARENT is the direct C++ base in each record below, and a class without members of its own
// passes ZV_NULL as its table. For DefaultTreeStorage6 the chain is Tree6, which adds m_domain at
// offset 16, then DynamicStorage6, which adds nothing, then BaseStorage6, which adds m_nodes at
// offset 0. Leaving out a link would lose the members above it. The codecs and the block header
// own no memory and use the plain form; the classes with arrays use the owning form, whose cleanup
// runs their destructor in place.
ZV_PLAIN_RECORD(zvcdStaticTreeCodec3Axis, Codec3Axis, "!zvcdStaticTree::Codec3Axis", ZV_NULL, s_codec3AxisMembers)
ZV_PLAIN_RECORD(zvcdStaticTreeCodec3Axis4, Codec3Axis4, "!zvcdStaticTree::Codec3Axis4", &zvcdStaticTreeCodec3AxisClass,
                s_codec3Axis4Members)
ZV_PLAIN_RECORD(zvcdStaticTreeCodec3Axis5, Codec3Axis5, "!zvcdStaticTree::Codec3Axis5", &zvcdStaticTreeCodec3AxisClass,
                s_codec3Axis5Members)
ZV_PLAIN_RECORD(zvcdStaticTreeCodec3Axis6, Codec3Axis6, "!zvcdStaticTree::Codec3Axis6", &zvcdStaticTreeCodec3AxisClass,
                s_codec3Axis6Members)
ZV_PLAIN_RECORD(zvcdStaticTreeCodecRaw, CodecRaw, "!zvcdStaticTree::CodecRaw", ZV_NULL, s_codecRawMembers)

ZV_OWNING_RECORD(zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis4, BaseStorage4,
                 "!zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis4_typename", ZV_NULL, s_storage4Members)
ZV_OWNING_RECORD(zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis5, BaseStorage5,
                 "!zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis5_typename", ZV_NULL, s_storage5Members)
ZV_OWNING_RECORD(zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis6, BaseStorage6,
                 "!zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis6_typename", ZV_NULL, s_storage6Members)
ZV_OWNING_RECORD(zvcdStaticTreeDynamicStoragezvcdStaticTreeCodecRaw, BaseStorage32,
                 "!zvcdStaticTreeDynamicStoragezvcdStaticTreeCodecRaw_typename", ZV_NULL, s_storage32Members)

ZV_OWNING_RECORD(zvcdStaticTreeDynamicStorage4, DynamicStorage4, "!zvcdStaticTree::DynamicStorage4",
                 &zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis4Class, ZV_NULL)
ZV_OWNING_RECORD(zvcdStaticTreeDynamicStorage5, DynamicStorage5, "!zvcdStaticTree::DynamicStorage5",
                 &zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis5Class, ZV_NULL)
ZV_OWNING_RECORD(zvcdStaticTreeDynamicStorage6, DynamicStorage6, "!zvcdStaticTree::DynamicStorage6",
                 &zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis6Class, ZV_NULL)
ZV_OWNING_RECORD(zvcdStaticTreeDynamicStorage32, DynamicStorage32, "!zvcdStaticTree::DynamicStorage32",
                 &zvcdStaticTreeDynamicStoragezvcdStaticTreeCodecRawClass, ZV_NULL)

ZV_OWNING_RECORD(zvcdStaticTreeTreezvcdStaticTreeDynamicStorage4, Tree4,
                 "!zvcdStaticTreeTreezvcdStaticTreeDynamicStorage4_typename", &zvcdStaticTreeDynamicStorage4Class,
                 s_tree4Members)
ZV_OWNING_RECORD(zvcdStaticTreeTreezvcdStaticTreeDynamicStorage5, Tree5,
                 "!zvcdStaticTreeTreezvcdStaticTreeDynamicStorage5_typename", &zvcdStaticTreeDynamicStorage5Class,
                 s_tree5Members)
ZV_OWNING_RECORD(zvcdStaticTreeTreezvcdStaticTreeDynamicStorage6, Tree6,
                 "!zvcdStaticTreeTreezvcdStaticTreeDynamicStorage6_typename", &zvcdStaticTreeDynamicStorage6Class,
                 s_tree6Members)
ZV_OWNING_RECORD(zvcdStaticTreeTreezvcdStaticTreeDynamicStorage32, Tree32,
                 "!zvcdStaticTreeTreezvcdStaticTreeDynamicStorage32_typename", &zvcdStaticTreeDynamicStorage32Class,
                 s_tree32Members)

ZV_OWNING_RECORD(zvcdStaticTreeDefaultTreeStorage4, DefaultTreeStorage4, "!zvcdStaticTree::DefaultTreeStorage4",
                 &zvcdStaticTreeTreezvcdStaticTreeDynamicStorage4Class, ZV_NULL)
ZV_OWNING_RECORD(zvcdStaticTreeDefaultTreeStorage5, DefaultTreeStorage5, "!zvcdStaticTree::DefaultTreeStorage5",
                 &zvcdStaticTreeTreezvcdStaticTreeDynamicStorage5Class, ZV_NULL)
ZV_OWNING_RECORD(zvcdStaticTreeDefaultTreeStorage6, DefaultTreeStorage6, "!zvcdStaticTree::DefaultTreeStorage6",
                 &zvcdStaticTreeTreezvcdStaticTreeDynamicStorage6Class, ZV_NULL)
ZV_OWNING_RECORD(zvcdStaticTreeDefaultTreeStorage32, DefaultTreeStorage32, "!zvcdStaticTree::DefaultTreeStorage32",
                 &zvcdStaticTreeTreezvcdStaticTreeDynamicStorage32Class, ZV_NULL)

ZV_PLAIN_RECORD(zvcdStaticPvsBlockHeader, zvcdStaticPvs::BlockHeader, "!zvcdStaticPvs::BlockHeader", ZV_NULL,
                s_blockHeaderMembers)
ZV_OWNING_RECORD(zvcdStaticPvs, zvcdStaticPvs, "!zvcdStaticPvs", ZV_NULL, s_pvsMembers)

ZV_OWNING_RECORD(zvcdAdf, zvcdAdf, "!zvcdAdf", ZV_NULL, s_adfMembers)

#undef ZV_OWNING_RECORD
#undef ZV_PLAIN_RECORD

ZV_CONST_CLASS_RECORD(zvcdStaticAabbTree, zvcdStaticAabbTree, &zvReferencedObjectClass, 1, 0, ZV_NULL,
                      s_staticAabbTreeMembers, ZV_NULL);
// Names the two hooks before their definition below, which works because the header declares them.
// This type info stays writable, as its table pointer is filled in at start-up.
ZV_TYPE_INFO(zvcdStaticAabbTree, zvcdStaticAabbTree, zvcdStaticAabbTree_finishCtor, zvcdStaticAabbTree_cleanup);

// Written out because the record macros above, which generate this accessor for the other classes,
// do not fit a virtual class. It only returns an address, so it does not depend on the start-up
// step below.
const zvClass* zvcdStaticAabbTree_staticClass()
{
    return &zvcdStaticAabbTreeClass;
}

// The finish hook skips a null object. Otherwise it restores the virtual table first and then
// calls finishLoadedObject with the same flag, so that the class's own step already runs on an
// object with a valid table.
ZV_DEFINE_TREE_VIRTUAL_HOOKS(zvcdStaticAabbTree, zvcdStaticAabbTree)

void zvcdEmptyFunction() {}

// The body has to stay in this unit: with a static library, a call to it makes the linker take in
// this object file, and with it the registration unit below.
void zvcdEmptyFunction2() {}

// The one piece of start-up work here; the other records and type infos are complete as constants.
ZV_REGISTRATION_UNIT(zvcdStaticTreeClassRecords, 100)
{
    // The table is taken from a scratch object built at run time, so it cannot be part of a
    // constant initialiser. Code that reads m_vtable has to run after this unit.
    zvcdStaticAabbTreeTypeInfo.m_vtable = zvcdStaticAabbTree_getVtable();
}
