/*
 * Compares the reflection data of the static tree types with a hand-written table and with the C++
 * types themselves. records() builds one row per type, and the first test walks the rows, checking
 * class record, declared members, enums and type info. Names, versions and object sizes are
 * literals, while member offsets other than that of the leading node array come from offsetof, so
 * a layout change shows up as a mismatch. The second test checks that the virtual table pointer
 * handed out for zvcdStaticAabbTree is the one that real objects carry. Both register the module
 * before reading a record.
 */
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeRecords.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassEnum.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

using namespace zvcdStaticTree;

namespace
{
    typedef zvClassMember M;
    typedef zvcdStaticMeshTreeBase Mesh;
    // The instantiation behind the record whose name ends in unsignedshort: a 2-byte value plus
    // one byte each for index and count make its 4 bytes.
    typedef Mesh::PrimitiveDataRunBase<zvUint16> DataRunBase;

    // What one declared member must report. The fields stand in the order used by the brace
    // initialisers below, so a new field belongs at the end or every row has to change.
    struct MemberRow
    {
        const char* name;
        M::Type type;
        // The element type of an array or the target type of a pointer, and TYPE_VOID for other
        // members. The node array pairs TYPE_ARRAY with TYPE_STRUCT.
        M::Type subtype;
        // Set when the member, its elements or its target is a struct, otherwise null. It is
        // compared by address, so a record with equal content elsewhere would not pass.
        const zvClass* klass;
        // Length of a C array member, with 0 for a member that is not one: xyz has 3, codecParms
        // has 6, range has 2. A zvArray member also has 0 here, since its length is not part of
        // the type.
        int arraySize;
        size_t offset;
        // Zero except for shouldDeleteTree, which is marked as left out of serialization. That
        // fits its role, because the finish step sets it anew.
        int flags;
    };

    struct EnumRow
    {
        const char* name;
        // A null entry marks a value without an item. {nullptr, "SF_REQUIRE_TREE"} therefore
        // expects a single item with value 1, while the four CM_ names expect the values 0 to 3.
        std::vector<const char*> items; // values are the item positions
    };

    // Expected data for one type. Class record and type info are separate objects that must agree,
    // so name and size are stored once and checked against both.
    struct RecordRow
    {
        const zvClass* klass;
        const zvTypeInfo* typeInfo;
        const char* name;
        // Null for a type without a reflected base. Like the member classes it is compared by
        // address.
        const zvClass* parent;
        // The described version: 3 for the mesh section, 1 for zvcdStaticAabbTree and 0 for the
        // other rows.
        int version;
        // The literal sizes assume 8-byte pointers. An array header is 8 + 4 + 4 = 16 bytes. The
        // mesh tree base is 48 for its tree, 12 for three 4-byte fields, 4 of padding and 3 * 16
        // for its arrays, 112 in total.
        size_t size;
        // Compared in raw form, so the leading exclamation mark is part of the expected text.
        const char* scopedName;
        // True when the type info must offer a finish function. The rows with false are the
        // codecs, the block header and the data runs, which hold plain values and no array or
        // pointer.
        bool finishes;
        // Only members the type declares itself, in declaration order. DynamicStorage4 lists none,
        // although it inherits the node array from its parent.
        std::vector<MemberRow> members;
        std::vector<EnumRow> enums;
    };

    // Row for the node array of a storage type; the types differ only in the codec class of the
    // elements. Offset 0 is fixed because the 16-byte array header is the whole object.
    const MemberRow nodesOf(const zvClass* codec)
    {
        return {"nodes", M::TYPE_ARRAY, M::TYPE_STRUCT, codec, 0, 0, 0};
    }
    // Row for the bounding box of a tree. The box takes 32 bytes, as the raw codec shows that
    // consists of nothing else, so a tree is 16 + 32 = 48 bytes.
    const MemberRow domainAt(size_t offset)
    {
        return {"domain", M::TYPE_STRUCT, M::TYPE_VOID, &zvAabbClass, 0, offset, 0};
    }
    // For types that add no members to their base. A shared name keeps an intended empty list
    // apart from a forgotten one.
    const std::vector<MemberRow> none;

    // Builds the table anew on each call. A parent that has a row stands before its children,
    // which helps reading, but the test treats each row on its own. A new reflected type needs a
    // row here to be checked at all.
    std::vector<RecordRow> records()
    {
        // Template for single-byte members: no subtype, no class, no flags. The lambda below
        // copies it and fills in the name, offset and array length.
        const MemberRow u8 = {"", M::TYPE_UINT8, M::TYPE_VOID, nullptr, 0, 0, 0};
        // The array length defaults to 0, which stands for a plain member; only xyz passes 3.
        auto uint8At = [&](const char* n, size_t off, int arr = 0)
        {
            MemberRow r = u8;
            r.name = n;
            r.offset = off;
            r.arraySize = arr;
            return r;
        };
        // Same idea for other value types that need neither a subtype nor a class. Arrays of
        // structs, embedded structs and pointers are written out in full instead.
        auto simple = [](const char* n, M::Type t, size_t off, int arr = 0)
        { return MemberRow{n, t, M::TYPE_VOID, nullptr, arr, off, 0}; };
        // The codec sizes grow from the 3 axis bytes: one data byte makes 4, two make 5, and
        // hiData plus a 16-bit loData make 3 + 1 + 2 = 6. The DefaultTreeStorage rows stay at 48,
        // the size of their parent, because they add no data.
        return {
            {&zvcdStaticTreeCodec3AxisClass,
             &zvcdStaticTreeCodec3AxisTypeInfo,
             "zvcdStaticTreeCodec3Axis",
             nullptr,
             0,
             3,
             "!zvcdStaticTree::Codec3Axis",
             false,
             {uint8At("xyz", offsetof(Codec3Axis, m_xyz), 3)},
             {}},
            {&zvcdStaticTreeCodec3Axis4Class,
             &zvcdStaticTreeCodec3Axis4TypeInfo,
             "zvcdStaticTreeCodec3Axis4",
             &zvcdStaticTreeCodec3AxisClass,
             0,
             4,
             "!zvcdStaticTree::Codec3Axis4",
             false,
             {uint8At("data", offsetof(Codec3Axis4, m_data))},
             {}},
            {&zvcdStaticTreeCodec3Axis5Class,
             &zvcdStaticTreeCodec3Axis5TypeInfo,
             "zvcdStaticTreeCodec3Axis5",
             &zvcdStaticTreeCodec3AxisClass,
             0,
             5,
             "!zvcdStaticTree::Codec3Axis5",
             false,
             {uint8At("hiData", offsetof(Codec3Axis5, m_hiData)), uint8At("loData", offsetof(Codec3Axis5, m_loData))},
             {}},
            {&zvcdStaticTreeCodec3Axis6Class,
             &zvcdStaticTreeCodec3Axis6TypeInfo,
             "zvcdStaticTreeCodec3Axis6",
             &zvcdStaticTreeCodec3AxisClass,
             0,
             6,
             "!zvcdStaticTree::Codec3Axis6",
             false,
             {uint8At("hiData", offsetof(Codec3Axis6, m_hiData)),
              simple("loData", M::TYPE_UINT16, offsetof(Codec3Axis6, m_loData))},
             {}},
            {&zvcdStaticTreeCodecRawClass,
             &zvcdStaticTreeCodecRawTypeInfo,
             "zvcdStaticTreeCodecRaw",
             nullptr,
             0,
             32,
             "!zvcdStaticTree::CodecRaw",
             false,
             {{"aabb", M::TYPE_STRUCT, M::TYPE_VOID, &zvAabbClass, 0, offsetof(CodecRaw, m_aabb), 0}},
             {}},

            {&zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis4Class,
             &zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis4TypeInfo,
             "zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis4",
             nullptr,
             0,
             16,
             "!zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis4_typename",
             true,
             {nodesOf(&zvcdStaticTreeCodec3Axis4Class)},
             {}},
            {&zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis5Class,
             &zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis5TypeInfo,
             "zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis5",
             nullptr,
             0,
             16,
             "!zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis5_typename",
             true,
             {nodesOf(&zvcdStaticTreeCodec3Axis5Class)},
             {}},
            {&zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis6Class,
             &zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis6TypeInfo,
             "zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis6",
             nullptr,
             0,
             16,
             "!zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis6_typename",
             true,
             {nodesOf(&zvcdStaticTreeCodec3Axis6Class)},
             {}},
            {&zvcdStaticTreeDynamicStoragezvcdStaticTreeCodecRawClass,
             &zvcdStaticTreeDynamicStoragezvcdStaticTreeCodecRawTypeInfo,
             "zvcdStaticTreeDynamicStoragezvcdStaticTreeCodecRaw",
             nullptr,
             0,
             16,
             "!zvcdStaticTreeDynamicStoragezvcdStaticTreeCodecRaw_typename",
             true,
             {nodesOf(&zvcdStaticTreeCodecRawClass)},
             {}},

            {&zvcdStaticTreeDynamicStorage4Class,
             &zvcdStaticTreeDynamicStorage4TypeInfo,
             "zvcdStaticTreeDynamicStorage4",
             &zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis4Class,
             0,
             16,
             "!zvcdStaticTree::DynamicStorage4",
             true,
             none,
             {}},
            {&zvcdStaticTreeDynamicStorage5Class,
             &zvcdStaticTreeDynamicStorage5TypeInfo,
             "zvcdStaticTreeDynamicStorage5",
             &zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis5Class,
             0,
             16,
             "!zvcdStaticTree::DynamicStorage5",
             true,
             none,
             {}},
            {&zvcdStaticTreeDynamicStorage6Class,
             &zvcdStaticTreeDynamicStorage6TypeInfo,
             "zvcdStaticTreeDynamicStorage6",
             &zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis6Class,
             0,
             16,
             "!zvcdStaticTree::DynamicStorage6",
             true,
             none,
             {}},
            {&zvcdStaticTreeDynamicStorage32Class,
             &zvcdStaticTreeDynamicStorage32TypeInfo,
             "zvcdStaticTreeDynamicStorage32",
             &zvcdStaticTreeDynamicStoragezvcdStaticTreeCodecRawClass,
             0,
             16,
             "!zvcdStaticTree::DynamicStorage32",
             true,
             none,
             {}},

            {&zvcdStaticTreeTreezvcdStaticTreeDynamicStorage4Class,
             &zvcdStaticTreeTreezvcdStaticTreeDynamicStorage4TypeInfo,
             "zvcdStaticTreeTreezvcdStaticTreeDynamicStorage4",
             &zvcdStaticTreeDynamicStorage4Class,
             0,
             48,
             "!zvcdStaticTreeTreezvcdStaticTreeDynamicStorage4_typename",
             true,
             {domainAt(offsetof(Tree<DynamicStorage4>, m_domain))},
             {}},
            {&zvcdStaticTreeTreezvcdStaticTreeDynamicStorage5Class,
             &zvcdStaticTreeTreezvcdStaticTreeDynamicStorage5TypeInfo,
             "zvcdStaticTreeTreezvcdStaticTreeDynamicStorage5",
             &zvcdStaticTreeDynamicStorage5Class,
             0,
             48,
             "!zvcdStaticTreeTreezvcdStaticTreeDynamicStorage5_typename",
             true,
             {domainAt(offsetof(Tree<DynamicStorage5>, m_domain))},
             {}},
            {&zvcdStaticTreeTreezvcdStaticTreeDynamicStorage6Class,
             &zvcdStaticTreeTreezvcdStaticTreeDynamicStorage6TypeInfo,
             "zvcdStaticTreeTreezvcdStaticTreeDynamicStorage6",
             &zvcdStaticTreeDynamicStorage6Class,
             0,
             48,
             "!zvcdStaticTreeTreezvcdStaticTreeDynamicStorage6_typename",
             true,
             {domainAt(offsetof(Tree<DynamicStorage6>, m_domain))},
             {}},
            {&zvcdStaticTreeTreezvcdStaticTreeDynamicStorage32Class,
             &zvcdStaticTreeTreezvcdStaticTreeDynamicStorage32TypeInfo,
             "zvcdStaticTreeTreezvcdStaticTreeDynamicStorage32",
             &zvcdStaticTreeDynamicStorage32Class,
             0,
             48,
             "!zvcdStaticTreeTreezvcdStaticTreeDynamicStorage32_typename",
             true,
             {domainAt(offsetof(Tree<DynamicStorage32>, m_domain))},
             {}},

            {&zvcdStaticTreeDefaultTreeStorage4Class,
             &zvcdStaticTreeDefaultTreeStorage4TypeInfo,
             "zvcdStaticTreeDefaultTreeStorage4",
             &zvcdStaticTreeTreezvcdStaticTreeDynamicStorage4Class,
             0,
             48,
             "!zvcdStaticTree::DefaultTreeStorage4",
             true,
             none,
             {}},
            {&zvcdStaticTreeDefaultTreeStorage5Class,
             &zvcdStaticTreeDefaultTreeStorage5TypeInfo,
             "zvcdStaticTreeDefaultTreeStorage5",
             &zvcdStaticTreeTreezvcdStaticTreeDynamicStorage5Class,
             0,
             48,
             "!zvcdStaticTree::DefaultTreeStorage5",
             true,
             none,
             {}},
            {&zvcdStaticTreeDefaultTreeStorage6Class,
             &zvcdStaticTreeDefaultTreeStorage6TypeInfo,
             "zvcdStaticTreeDefaultTreeStorage6",
             &zvcdStaticTreeTreezvcdStaticTreeDynamicStorage6Class,
             0,
             48,
             "!zvcdStaticTree::DefaultTreeStorage6",
             true,
             none,
             {}},
            {&zvcdStaticTreeDefaultTreeStorage32Class,
             &zvcdStaticTreeDefaultTreeStorage32TypeInfo,
             "zvcdStaticTreeDefaultTreeStorage32",
             &zvcdStaticTreeTreezvcdStaticTreeDynamicStorage32Class,
             0,
             48,
             "!zvcdStaticTree::DefaultTreeStorage32",
             true,
             none,
             {}},

            {&zvcdStaticPvsBlockHeaderClass,
             &zvcdStaticPvsBlockHeaderTypeInfo,
             "zvcdStaticPvsBlockHeader",
             nullptr,
             0,
             8,
             "!zvcdStaticPvs::BlockHeader",
             false,
             {simple("offset", M::TYPE_UINT32, offsetof(zvcdStaticPvs::BlockHeader, m_offset)),
              simple("length", M::TYPE_UINT32, offsetof(zvcdStaticPvs::BlockHeader, m_length))},
             {}},
            {&zvcdStaticPvsClass,
             &zvcdStaticPvsTypeInfo,
             "zvcdStaticPvs",
             nullptr,
             0,
             112,
             "!zvcdStaticPvs",
             true,
             {{"cells", M::TYPE_STRUCT, M::TYPE_VOID, &zvcdStaticTreeTreezvcdStaticTreeDynamicStorage6Class, 0,
               offsetof(zvcdStaticPvs, m_cells), 0},
              simple("bytesPerCells", M::TYPE_INT32, offsetof(zvcdStaticPvs, m_bytesPerCells)),
              simple("cellsPerBlock", M::TYPE_INT32, offsetof(zvcdStaticPvs, m_cellsPerBlock)),
              {"pvs", M::TYPE_ARRAY, M::TYPE_UINT8, nullptr, 0, offsetof(zvcdStaticPvs, m_pvs), 0},
              {"map", M::TYPE_ARRAY, M::TYPE_UINT16, nullptr, 0, offsetof(zvcdStaticPvs, m_map), 0},
              {"blocks", M::TYPE_ARRAY, M::TYPE_STRUCT, &zvcdStaticPvsBlockHeaderClass, 0,
               offsetof(zvcdStaticPvs, m_blocks), 0}},
             {}},

            {&zvcdStaticMeshTreeBaseSectionClass,
             &zvcdStaticMeshTreeBaseSectionTypeInfo,
             "zvcdStaticMeshTreeBaseSection",
             &zvcdStaticTreeTreezvcdStaticTreeDynamicStorage4Class,
             3,
             96,
             "!zvcdStaticMeshTreeBase::Section",
             true,
             {simple("codecParms", M::TYPE_REAL, offsetof(Mesh::Section, m_codecParms), 6),
              simple("firstPackedVertex", M::TYPE_UINT32, offsetof(Mesh::Section, m_firstPackedVertex)),
              {"sharedVertices", M::TYPE_STRUCT, M::TYPE_VOID, &zvcdStaticMeshTreeBaseSectionSharedVerticesClass, 0,
               offsetof(Mesh::Section, m_sharedVertices), 0},
              {"primitives", M::TYPE_STRUCT, M::TYPE_VOID, &zvcdStaticMeshTreeBaseSectionPrimitivesClass, 0,
               offsetof(Mesh::Section, m_primitives), 0},
              {"dataRuns", M::TYPE_STRUCT, M::TYPE_VOID, &zvcdStaticMeshTreeBaseSectionDataRunsClass, 0,
               offsetof(Mesh::Section, m_dataRuns), 0},
              uint8At("numPackedVertices", offsetof(Mesh::Section, m_numPackedVertices)),
              uint8At("numSharedIndices", offsetof(Mesh::Section, m_numSharedIndices)),
              simple("leafIndex", M::TYPE_UINT16, offsetof(Mesh::Section, m_leafIndex)),
              uint8At("page", offsetof(Mesh::Section, m_page)),
              uint8At("flags", offsetof(Mesh::Section, m_flags)),
              uint8At("layerData", offsetof(Mesh::Section, m_layerData)),
              uint8At("unusedData", offsetof(Mesh::Section, m_unusedData))},
             {{"Flags", {nullptr, "SF_REQUIRE_TREE"}}}},
            {&zvcdStaticMeshTreeBaseClass,
             &zvcdStaticMeshTreeBaseTypeInfo,
             "zvcdStaticMeshTreeBase",
             &zvcdStaticTreeTreezvcdStaticTreeDynamicStorage5Class,
             0,
             112,
             "!zvcdStaticMeshTreeBase",
             true,
             {simple("numPrimitiveKeys", M::TYPE_INT32, offsetof(Mesh, m_numPrimitiveKeys)),
              simple("bitsPerKey", M::TYPE_INT32, offsetof(Mesh, m_bitsPerKey)),
              simple("maxKeyValue", M::TYPE_UINT32, offsetof(Mesh, m_maxKeyValue)),
              {"sections", M::TYPE_ARRAY, M::TYPE_STRUCT, &zvcdStaticMeshTreeBaseSectionClass, 0,
               offsetof(Mesh, m_sections), 0},
              {"primitives", M::TYPE_ARRAY, M::TYPE_STRUCT, &zvcdStaticMeshTreeBasePrimitiveClass, 0,
               offsetof(Mesh, m_primitives), 0},
              {"sharedVerticesIndex", M::TYPE_ARRAY, M::TYPE_UINT16, nullptr, 0, offsetof(Mesh, m_sharedVerticesIndex),
               0}},
             {{"CompressionMode", {"CM_GLOBAL", "CM_LOCAL_4", "CM_LOCAL_2", "CM_AUTO"}}}},
            {&zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshortClass,
             &zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshortTypeInfo,
             "zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshort",
             nullptr,
             0,
             4,
             "!zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshort_typename",
             false,
             {simple("value", M::TYPE_UINT16, offsetof(DataRunBase, m_value)),
              uint8At("index", offsetof(DataRunBase, m_index)), uint8At("count", offsetof(DataRunBase, m_count))},
             {}},
            {&zvcdStaticMeshTreeDefaultDataRunClass,
             &zvcdStaticMeshTreeDefaultDataRunTypeInfo,
             "zvcdStaticMeshTreeDefaultDataRun",
             &zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshortClass,
             0,
             4,
             "!zvcdStaticMeshTreeDefaultDataRun",
             false,
             none,
             {}},

            {&zvcdAdfClass,
             &zvcdAdfTypeInfo,
             "zvcdAdf",
             nullptr,
             0,
             128,
             "!zvcdAdf",
             true,
             {simple("accuracy", M::TYPE_REAL, offsetof(zvcdAdf, m_accuracy)),
              {"domain", M::TYPE_STRUCT, M::TYPE_VOID, &zvAabbClass, 0, offsetof(zvcdAdf, m_domain), 0},
              simple("origin", M::TYPE_VECTOR4, offsetof(zvcdAdf, m_origin)),
              simple("scale", M::TYPE_VECTOR4, offsetof(zvcdAdf, m_scale)),
              simple("range", M::TYPE_REAL, offsetof(zvcdAdf, m_range), 2),
              {"nodes", M::TYPE_ARRAY, M::TYPE_UINT32, nullptr, 0, offsetof(zvcdAdf, m_nodes), 0},
              {"voxels", M::TYPE_ARRAY, M::TYPE_UINT16, nullptr, 0, offsetof(zvcdAdf, m_voxels), 0}},
             {}},

            {&zvcdStaticAabbTreeClass,
             &zvcdStaticAabbTreeTypeInfo,
             "zvcdStaticAabbTree",
             &zvReferencedObjectClass,
             1,
             24,
             "!zvcdStaticAabbTree",
             true,
             {{"shouldDeleteTree", M::TYPE_BOOL, M::TYPE_VOID, nullptr, 0,
               offsetof(zvcdStaticAabbTree, m_shouldDeleteTree), M::SERIALIZE_IGNORED},
              {"treePtr", M::TYPE_POINTER, M::TYPE_STRUCT, &zvcdStaticTreeDefaultTreeStorage6Class, 0,
               offsetof(zvcdStaticAabbTree, m_treePtr), 0}},
             {}},
        };
    }
} // namespace

TEST(zvcdStaticTreeRecords, ClassRecordsAndTypeInfos)
{
    // Registration comes before the first read of a record. The other test registers as well, so
    // each can run alone, and a second call within one process has to be accepted.
    zvModuleRegistration::registerModule();
    for (const RecordRow& r : records())
    {
        // Names the current row in each failure message; the member loop adds a second trace, so a
        // failure reads as type and member.
        SCOPED_TRACE(r.name);
        const zvClass& k = *r.klass;
        EXPECT_STREQ(r.name, k.getName());
        EXPECT_EQ(r.parent, k.getParent());
        EXPECT_EQ(r.version, k.getDescribedVersion());
        // The record reports its size as int, so the cast avoids comparing signed with unsigned.
        EXPECT_EQ(int(r.size), k.getObjectSize());
        // Has to be an ASSERT: the loop runs to the record's own count and indexes the row with
        // it, so a record with more members would read past the end of r.members. A failure ends
        // the test, and the rows after it are not checked.
        ASSERT_EQ(int(r.members.size()), k.getNumDeclaredMembers());
        for (int i = 0; i < k.getNumDeclaredMembers(); ++i)
        {
            const MemberRow& e = r.members[size_t(i)];
            // Members are matched by position, so two swapped members fail even when both are
            // described correctly.
            const zvClassMember& m = k.getDeclaredMember(i);
            SCOPED_TRACE(e.name);
            EXPECT_STREQ(e.name, m.getName());
            EXPECT_EQ(e.type, m.getType());
            EXPECT_EQ(e.subtype, m.getSubType());
            EXPECT_EQ(e.klass, m.getClass());
            EXPECT_EQ(e.arraySize, m.getCstyleArraySize());
            // Here the record meets the real layout, because the expected value was computed by
            // the compiler for this build.
            EXPECT_EQ(int(e.offset), m.getOffset());
            EXPECT_EQ(e.flags, int(m.getFlags()));
        }
        // Stops for the same reason as the member count: r.enums is indexed up to the record's
        // count.
        ASSERT_EQ(int(r.enums.size()), k.getNumDeclaredEnums());
        for (int i = 0; i < k.getNumDeclaredEnums(); ++i)
        {
            const zvClassEnum& en = k.getDeclaredEnum(i);
            EXPECT_STREQ(r.enums[size_t(i)].name, en.getName());
            // Counts the items found so far and runs apart from v wherever a value has no item.
            // For Flags, v = 0 is skipped, and at v = 1 item 0 is read and must have the value 1.
            int n = 0;
            for (size_t v = 0; v < r.enums[size_t(i)].items.size(); ++v)
            {
                const char* item = r.enums[size_t(i)].items[v];
                if (item == nullptr)
                {
                    continue; // no item with this value
                }
                // Guards getItem(n) against a record with fewer items than the row names.
                ASSERT_LT(n, en.getNumItems());
                EXPECT_STREQ(item, en.getItem(n).getName());
                EXPECT_EQ(int(v), en.getItem(n).getValue());
                n++;
            }
            // Catches surplus items, which the loop above would not notice because it only follows
            // the row.
            EXPECT_EQ(n, en.getNumItems());
        }

        const zvTypeInfo& t = *r.typeInfo;
        // The type info must carry the same name as the class record, so the two can be matched by
        // name.
        EXPECT_STREQ(r.name, t.getTypeName());
        EXPECT_STREQ(r.scopedName, t.getScopedNameRaw());
        EXPECT_EQ(int(r.size), t.getSize());
        EXPECT_EQ(r.finishes, t.hasFinishFunction());
        // Expected for each row, also for plain value types without a finish function.
        EXPECT_TRUE(t.hasCleanupFunction());
        // zvcdStaticAabbTree is the one type in the table with virtual functions; the others must
        // not claim a table.
        EXPECT_EQ(r.klass == &zvcdStaticAabbTreeClass, t.isVirtual());
    }
}

TEST(zvcdStaticTreeRecords, StaticAabbTreeVtableIsAConstructedTreesTable)
{
    zvModuleRegistration::registerModule();
    // The table as a finishing constructor with flag 0 sets it.
    alignas(zvcdStaticAabbTree) unsigned char bytes[sizeof(zvcdStaticAabbTree)] = {};
    ::new (static_cast<void*>(bytes)) zvcdStaticAabbTree(zvFinishFlag{0});
    const void* finished;
    // Copies the first word of the object, where common ABIs keep the virtual table pointer. Using
    // memcpy avoids reading the object through an unrelated pointer type.
    std::memcpy(&finished, bytes, sizeof(finished));

    // An ordinary default-constructed tree provides the reference value.
    zvcdStaticAabbTree built;
    const void* constructed;
    std::memcpy(&constructed, static_cast<const void*>(&built), sizeof(constructed));

    // Four sources must name one table: the normal constructor, the finishing constructor, the
    // getter function and the type info. If one differed, a loaded object could end up with
    // another table than a constructed one.
    EXPECT_EQ(constructed, finished);
    EXPECT_EQ(constructed, zvcdStaticAabbTree_getVtable());
    EXPECT_EQ(constructed, zvcdStaticAabbTreeTypeInfo.getVtable());
    // The accessors must return the very records the table in records() lists, which is why
    // addresses are compared and not names.
    EXPECT_EQ(&zvcdStaticAabbTreeClass, zvcdStaticAabbTree_staticClass());
    EXPECT_EQ(&zvcdStaticTreeDefaultTreeStorage6Class, zvcdStaticTreeDefaultTreeStorage6_staticClass());
    EXPECT_EQ(&zvcdStaticPvsClass, zvcdStaticPvs_staticClass());
    EXPECT_EQ(&zvcdStaticMeshTreeBaseClass, zvcdStaticMeshTreeBase_staticClass());
    // Link anchors only.
    zvcdEmptyFunction();
    zvcdEmptyFunction2();
}
