/*
 * Checks the reflection data of the tree classes and the functions that turn loaded bytes into
 * usable objects and release them again. A table of expected rows is compared with the class
 * records and type infos, then the sized operator new and delete are called with right and wrong
 * sizes. The load tests copy a real tree into a buffer the storage does not own, damage it or
 * leave it whole, and run the finish function over it: a sound tree must stay in place and be
 * editable, a broken one must be reported and emptied without a write to the buffer. A recording
 * heap shows that owned memory goes back and the buffer is never freed. Module registration has to
 * come before the vtables in the type infos are used.
 */
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeRecords.h>
#include <Geometry/Internal/DataStructures/SimdTree/zvcdSimdTree.h>

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>

#include <Geometry/Internal/Support/zvcdTreeTestUtil.h>
#include "zvcdRecordingHeap.h"
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

using namespace zvcdDynamicTree;
using zvcdTreeTest::box;

namespace
{
    typedef zvClassMember M;

    // Expected values for one declared member. The rows of a class stand in declaration order,
    // because the test pairs them with the record by index.
    struct MemberRow
    {
        const char* name;
        M::Type type;
        M::Type subtype;
        // The struct type of the member, of an array's elements or of a pointer's target; null for
        // plain numbers and vectors.
        const zvClass* klass;
        // Length of a C-style array and 0 for everything else, a zvArray member included: children
        // has 2, nodes has 0.
        int arraySize;
        int offset;
    };

    // Expected values for one class, checked against both its class record and its type info. The
    // name and the size have to agree in the two.
    struct RecordRow
    {
        const zvClass* record;
        const zvTypeInfo* typeInfo;
        const char* name;
        const char* scopedName;
        // The record of the direct base, compared by address; null for a class without a described
        // base.
        const zvClass* parent;
        int size;
        int version;
        // False for the IntAabb row alone. A cleanup function is expected of each row, so it has
        // no flag here.
        bool hasFinish;
        // Only what the class itself declares. Inherited members are found in the row of the base
        // that declares them.
        std::vector<MemberRow> members;
    };

    // These names also serve offsetof, which is a macro: the comma between the template arguments
    // would otherwise split its first argument in two.
    typedef DynamicStorage0<AnisotropicMetric, Codec32> S0Codec32;
    typedef DynamicStorage0<AnisotropicMetric, CodecInt16> S0CodecInt16;
    typedef DynamicStorage0<AnisotropicMetric, CodecRawUint> S0RawUint;
    typedef DynamicStorage0<AnisotropicMetric, CodecRawUlong> S0RawUlong;
    typedef CodecRaw<zvUint32> RawUint;
    typedef CodecRaw<unsigned long> RawUlong;

// Fills the first three fields of a RecordRow from one flat name, so the record, the type info and
// the expected string cannot drift apart. ROW(zvcdSimdTree) gives &zvcdSimdTreeClass,
// &zvcdSimdTreeTypeInfo, "zvcdSimdTree".
#define ROW(FLAT) &FLAT##Class, &FLAT##TypeInfo, #FLAT

    // The node array sits at offset 0 although the storage derives from a metric class, since that
    // base is empty and takes up no room. The type of firstFree follows the codec's link width, so
    // the caller passes it along with the offset.
    std::vector<MemberRow> storageMembers(const zvClass* node, M::Type link, int firstFreeOffset)
    {
        return {{"nodes", M::TYPE_ARRAY, M::TYPE_STRUCT, node, 0, 0},
                {"firstFree", link, M::TYPE_VOID, ZV_NULL, 0, firstFreeOffset}};
    }
    // Only the root takes the link type of the storage. The leaf count and the path counter are 32
    // bits wide in each tree, even where links have 16 bits or the width of unsigned long.
    template <typename T> std::vector<MemberRow> treeMembers(M::Type root)
    {
        return {{"numLeaves", M::TYPE_UINT32, M::TYPE_VOID, ZV_NULL, 0, int(offsetof(T, m_numLeaves))},
                {"path", M::TYPE_UINT32, M::TYPE_VOID, ZV_NULL, 0, int(offsetof(T, m_path))},
                {"root", root, M::TYPE_VOID, ZV_NULL, 0, int(offsetof(T, m_root))}};
    }
    // Parent and both children share one link type, which sets the node size: a 32-byte box and
    // three 4-byte links make 44, padded to 48; with 8-byte links it is 32 + 24 = 56, padded to
    // 64.
    template <typename T> std::vector<MemberRow> rawMembers(M::Type link)
    {
        return {{"aabb", M::TYPE_STRUCT, M::TYPE_VOID, &zvAabbClass, 0, int(offsetof(T, m_aabb))},
                {"parent", link, M::TYPE_VOID, ZV_NULL, 0, int(offsetof(T, m_parent))},
                {"children", link, M::TYPE_VOID, ZV_NULL, 2, int(offsetof(T, m_children))}};
    }

    // The rows spell out each inheritance chain one step at a time. DefaultTree48Storage leads to
    // Tree<DynamicStorage32>, DynamicStorage32, DefaultDynamicStorage<CodecRawUint>,
    // DynamicStorage0 with the same codec and at last AnisotropicMetric, which has no parent. Of
    // these, only the Tree and DynamicStorage0 levels declare members; the others carry an empty
    // list.
    std::vector<RecordRow> recordRows()
    {
        const std::vector<MemberRow> none;
        // Codec sizes are written as numbers, not as sizeof, so a change of layout fails here.
        // Codec18 is a 16-byte box and a 2-byte parent; CodecInt16 is a 16-byte box, a 4-byte
        // parent, 8 bytes of children and 4 of padding, 32 in all.
        return {
            {ROW(zvcdSimdTreeNode),
             "!zvcdSimdTree::Node",
             &zvcdFourAabbClass,
             sizeof(zvcdSimdTree::Node),
             0,
             true,
             {{"data", M::TYPE_UINT32, M::TYPE_VOID, ZV_NULL, 4, int(offsetof(zvcdSimdTree::Node, data))}}},
            {ROW(zvcdSimdTree),
             "!zvcdSimdTree",
             &zvBaseObjectClass,
             sizeof(zvcdSimdTree),
             1,
             true,
             {{"nodes", M::TYPE_ARRAY, M::TYPE_STRUCT, &zvcdSimdTreeNodeClass, 0,
               int(offsetof(zvcdSimdTree, m_nodes))}}},
            {ROW(zvcdFourAabb),
             "!zvcdFourAabb",
             ZV_NULL,
             sizeof(zvcdFourAabb),
             0,
             true,
             {{"lx", M::TYPE_VECTOR4, M::TYPE_VOID, ZV_NULL, 0, 0},
              {"hx", M::TYPE_VECTOR4, M::TYPE_VOID, ZV_NULL, 0, 16},
              {"ly", M::TYPE_VECTOR4, M::TYPE_VOID, ZV_NULL, 0, 32},
              {"hy", M::TYPE_VECTOR4, M::TYPE_VOID, ZV_NULL, 0, 48},
              {"lz", M::TYPE_VECTOR4, M::TYPE_VOID, ZV_NULL, 0, 64},
              {"hz", M::TYPE_VECTOR4, M::TYPE_VOID, ZV_NULL, 0, 80}}},
            {ROW(zvcdDynamicTreeDefaultTree32Storage), "!zvcdDynamicTree::DefaultTree32Storage",
             &zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage16Class, sizeof(DefaultTree32Storage), 0, true, none},
            {ROW(zvcdDynamicTreeDefaultTree48Storage), "!zvcdDynamicTree::DefaultTree48Storage",
             &zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage32Class, sizeof(DefaultTree48Storage), 0, true, none},
            {ROW(zvcdDynamicTreeDefaultTreeInt16Storage), "!zvcdDynamicTree::DefaultTreeInt16Storage",
             &zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorageInt16Class, sizeof(DefaultTreeInt16Storage), 0, true,
             none},
            {ROW(zvcdDynamicTreeDefaultTreePtrStorage), "!zvcdDynamicTree::DefaultTreePtrStorage",
             &zvcdDynamicTreeTreezvcdDynamicTreeDynamicStoragePtrClass, sizeof(DefaultTreePtrStorage), 0, true, none},
            {ROW(zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage16),
             "!zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage16_typename", &zvcdDynamicTreeDynamicStorage16Class,
             sizeof(Tree<DynamicStorage16>), 0, true, treeMembers<Tree<DynamicStorage16>>(M::TYPE_UINT16)},
            {ROW(zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage32),
             "!zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage32_typename", &zvcdDynamicTreeDynamicStorage32Class,
             sizeof(Tree<DynamicStorage32>), 0, true, treeMembers<Tree<DynamicStorage32>>(M::TYPE_UINT32)},
            {ROW(zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorageInt16),
             "!zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorageInt16_typename",
             &zvcdDynamicTreeDynamicStorageInt16Class, sizeof(Tree<DynamicStorageInt16>), 0, true,
             treeMembers<Tree<DynamicStorageInt16>>(M::TYPE_UINT32)},
            {ROW(zvcdDynamicTreeTreezvcdDynamicTreeDynamicStoragePtr),
             "!zvcdDynamicTreeTreezvcdDynamicTreeDynamicStoragePtr_typename", &zvcdDynamicTreeDynamicStoragePtrClass,
             sizeof(Tree<DynamicStoragePtr>), 0, true, treeMembers<Tree<DynamicStoragePtr>>(M::TYPE_ULONG)},
            {ROW(zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodec32),
             "!zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodec32_typename",
             &zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodec32Class,
             sizeof(DefaultDynamicStorage<Codec32>), 0, true, none},
            {ROW(zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecInt16),
             "!zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecInt16_typename",
             &zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecInt16Class,
             sizeof(DefaultDynamicStorage<CodecInt16>), 0, true, none},
            {ROW(zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUint),
             "!zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUint_typename",
             &zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUintClass,
             sizeof(DefaultDynamicStorage<CodecRawUint>), 0, true, none},
            {ROW(zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUlong),
             "!zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUlong_typename",
             &zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUlongClass,
             sizeof(DefaultDynamicStorage<CodecRawUlong>), 0, true, none},
            {ROW(zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodec32),
             "!zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodec32_typename",
             &zvcdDynamicTreeAnisotropicMetricClass, sizeof(S0Codec32), 0, true,
             storageMembers(&zvcdDynamicTreeCodec32Class, M::TYPE_UINT16, int(offsetof(S0Codec32, m_firstFree)))},
            {ROW(zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecInt16),
             "!zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecInt16_typename",
             &zvcdDynamicTreeAnisotropicMetricClass, sizeof(S0CodecInt16), 0, true,
             storageMembers(&zvcdDynamicTreeCodecInt16Class, M::TYPE_UINT32, int(offsetof(S0CodecInt16, m_firstFree)))},
            {ROW(zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUint),
             "!zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUint_typename",
             &zvcdDynamicTreeAnisotropicMetricClass, sizeof(S0RawUint), 0, true,
             storageMembers(&zvcdDynamicTreeCodecRawUintClass, M::TYPE_UINT32, int(offsetof(S0RawUint, m_firstFree)))},
            {ROW(zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUlong),
             "!zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUlong_typename",
             &zvcdDynamicTreeAnisotropicMetricClass, sizeof(S0RawUlong), 0, true,
             storageMembers(&zvcdDynamicTreeCodecRawUlongClass, M::TYPE_ULONG, int(offsetof(S0RawUlong, m_firstFree)))},
            {ROW(zvcdDynamicTreeDynamicStorage16), "!zvcdDynamicTree::DynamicStorage16",
             &zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodec32Class, sizeof(DynamicStorage16), 0, true, none},
            {ROW(zvcdDynamicTreeDynamicStorage32), "!zvcdDynamicTree::DynamicStorage32",
             &zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUintClass, sizeof(DynamicStorage32), 0, true,
             none},
            {ROW(zvcdDynamicTreeDynamicStorageInt16), "!zvcdDynamicTree::DynamicStorageInt16",
             &zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecInt16Class, sizeof(DynamicStorageInt16), 0, true,
             none},
            {ROW(zvcdDynamicTreeDynamicStoragePtr), "!zvcdDynamicTree::DynamicStoragePtr",
             &zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUlongClass, sizeof(DynamicStoragePtr), 0, true,
             none},
            {ROW(zvcdDynamicTreeCodec18),
             "!zvcdDynamicTree::Codec18",
             ZV_NULL,
             18,
             0,
             true,
             {{"aabb", M::TYPE_STRUCT, M::TYPE_VOID, &zvAabbHalfClass, 0, 0},
              {"parent", M::TYPE_UINT16, M::TYPE_VOID, ZV_NULL, 0, 16}}},
            {ROW(zvcdDynamicTreeCodec32),
             "!zvcdDynamicTree::Codec32",
             ZV_NULL,
             32,
             0,
             true,
             {{"aabb", M::TYPE_STRUCT, M::TYPE_VOID, &zvAabbClass, 0, 0}}},
            {ROW(zvcdDynamicTreeCodecInt16IntAabb), "!zvcdDynamicTree::CodecInt16::IntAabb", &zvAabb16Class, 16, 0,
             false, none},
            {ROW(zvcdDynamicTreeCodecInt16),
             "!zvcdDynamicTree::CodecInt16",
             ZV_NULL,
             32,
             0,
             true,
             {{"aabb", M::TYPE_STRUCT, M::TYPE_VOID, &zvcdDynamicTreeCodecInt16IntAabbClass, 0, 0},
              {"parent", M::TYPE_UINT32, M::TYPE_VOID, ZV_NULL, 0, 16},
              {"children", M::TYPE_UINT32, M::TYPE_VOID, ZV_NULL, 2, 20},
              {"pad", M::TYPE_UINT32, M::TYPE_VOID, ZV_NULL, 0, 28}}},
            {ROW(zvcdDynamicTreeCodecRawUint), "!zvcdDynamicTree::CodecRawUint",
             &zvcdDynamicTreeCodecRawunsignedintClass, 48, 0, true, none},
            {ROW(zvcdDynamicTreeCodecRawUlong), "!zvcdDynamicTree::CodecRawUlong",
             &zvcdDynamicTreeCodecRawunsignedlongClass, 64, 0, true, none},
            {ROW(zvcdDynamicTreeCodecRawunsignedint), "!zvcdDynamicTreeCodecRawunsignedint_typename", ZV_NULL, 48, 0,
             true, rawMembers<RawUint>(M::TYPE_UINT32)},
            {ROW(zvcdDynamicTreeCodecRawunsignedlong), "!zvcdDynamicTreeCodecRawunsignedlong_typename", ZV_NULL, 64, 0,
             true, rawMembers<RawUlong>(M::TYPE_ULONG)},
            {ROW(zvcdDynamicTreeAnisotropicMetric), "!zvcdDynamicTree::AnisotropicMetric", ZV_NULL, 1, 0, true, none},
            {ROW(zvcdDynamicTreeBalanceMetric), "!zvcdDynamicTree::BalanceMetric", ZV_NULL, 1, 0, true, none},
            {ROW(zvcdDynamicTreeCentroidMetric), "!zvcdDynamicTree::CentroidMetric", ZV_NULL, 1, 0, true, none},
            {ROW(zvcdDynamicAabbTree),
             "!zvcdDynamicAabbTree",
             &zvReferencedObjectClass,
             sizeof(zvcdDynamicAabbTree),
             1,
             true,
             {{"shouldDeleteTree", M::TYPE_BOOL, M::TYPE_VOID, ZV_NULL, 0,
               int(offsetof(zvcdDynamicAabbTree, m_shouldDeleteTree))},
              {"treePtr", M::TYPE_POINTER, M::TYPE_STRUCT, &zvcdDynamicTreeDefaultTree48StorageClass, 0,
               int(offsetof(zvcdDynamicAabbTree, m_treePtr))}}},
        };
    }
#undef ROW

    // Compares the single enum a class declares, item by item and in order. The ASSERT lines
    // return from this helper only, so a mismatch in one class does not keep the caller from
    // checking the next.
    void expectEnum(const zvClass& k, const char* name, const std::vector<std::pair<int, const char*>>& items)
    {
        ASSERT_EQ(1, k.getNumDeclaredEnums()) << k.getName();
        const zvClassEnum& e = k.getDeclaredEnum(0);
        EXPECT_STREQ(name, e.getName());
        // The counts must match before the loop, which indexes items by the record's own count.
        ASSERT_EQ(int(items.size()), e.getNumItems());
        for (int i = 0; i < e.getNumItems(); ++i)
        {
            EXPECT_EQ(items[size_t(i)].first, e.getItem(i).getValue());
            EXPECT_STREQ(items[size_t(i)].second, e.getItem(i).getName());
        }
    }

    // Reads the first pointer-sized bytes of the object, where the platform's C++ ABI puts the
    // vtable pointer of a polymorphic class. The result means nothing for a class without virtual
    // functions, so the callers pass only the two virtual ones.
    template <typename T> const void* vtableOf(const T& object)
    {
        const void* v;
        std::memcpy(&v, static_cast<const void*>(&object), sizeof(v));
        return v;
    }

} // namespace

TEST(zvcdDynamicTreeRecords, ClassRecordsAndTypeInfos)
{
    // Registration comes first because the vtable comparisons at the end read type infos that it
    // has to have filled.
    zvModuleRegistration::registerModule();
    for (const RecordRow& r : recordRows())
    {
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(r.name, r.record->getName());
        EXPECT_EQ(r.parent, r.record->getParent());
        EXPECT_EQ(r.version, r.record->getDescribedVersion());
        EXPECT_EQ(r.size, r.record->getObjectSize());
        // A fatal check, since the loop below runs to the record's count and indexes the expected
        // rows with it.
        ASSERT_EQ(int(r.members.size()), r.record->getNumDeclaredMembers());
        for (int i = 0; i < r.record->getNumDeclaredMembers(); ++i)
        {
            const MemberRow& e = r.members[size_t(i)];
            const zvClassMember& m = r.record->getDeclaredMember(i);
            EXPECT_STREQ(e.name, m.getName());
            EXPECT_EQ(e.type, m.getType()) << e.name;
            EXPECT_EQ(e.subtype, m.getSubType()) << e.name;
            EXPECT_EQ(e.klass, m.getClass()) << e.name;
            EXPECT_EQ(e.arraySize, m.getCstyleArraySize()) << e.name;
            EXPECT_EQ(e.offset, m.getOffset()) << e.name;
        }
        EXPECT_STREQ(r.name, r.typeInfo->getTypeName());
        EXPECT_STREQ(r.scopedName, r.typeInfo->getScopedNameRaw());
        EXPECT_EQ(r.size, r.typeInfo->getSize());
        EXPECT_EQ(r.hasFinish, r.typeInfo->hasFinishFunction());
        EXPECT_TRUE(r.typeInfo->hasCleanupFunction());
        // Only the SIMD tree and the wrapper have virtual functions. Storages, nodes and metrics
        // must report none, so that no vtable is expected for them.
        const bool isVirtual = r.record == &zvcdSimdTreeClass || r.record == &zvcdDynamicAabbTreeClass;
        EXPECT_EQ(isVirtual, r.typeInfo->isVirtual());
        // Null objects are ignored by every finish and cleanup function.
        if (r.typeInfo->hasFinishFunction())
            r.typeInfo->m_finishLoadedObjectFunction(nullptr, 1);
        r.typeInfo->m_cleanupLoadedObjectFunction(nullptr);
    }
    // Member 0 is shouldDeleteTree, as the order in its row shows. It is left out of saved data,
    // which fits the finish function: that clears the flag whatever the bytes held.
    EXPECT_EQ(M::SERIALIZE_IGNORED, zvcdDynamicAabbTreeClass.getDeclaredMember(0).getFlags());
    expectEnum(zvcdSimdTreeNodeClass, "Flags", {{1, "HAS_INTERNALS"}, {2, "HAS_LEAVES"}, {4, "HAS_NULLS"}});
    // The values follow the order of the box's vectors, so an index times 16 is the offset of its
    // bound: Z_MAX is 5, and hz lies at 80.
    expectEnum(zvcdFourAabbClass, "BoundIndex",
               {{0, "X_MIN"}, {1, "X_MAX"}, {2, "Y_MIN"}, {3, "Y_MAX"}, {4, "Z_MIN"}, {5, "Z_MAX"}});
    // Compared by address: the accessor must hand out the one registered record, not an equal
    // copy.
    EXPECT_EQ(&zvcdDynamicTreeDefaultTree48StorageClass, zvcdDynamicTreeDefaultTree48Storage_staticClass());
    EXPECT_EQ(&zvcdSimdTreeClass, zvcdSimdTree_staticClass());
    EXPECT_EQ(&zvcdDynamicAabbTreeClass, zvcdDynamicAabbTree_staticClass());

    // The start-up tables equal those of constructed objects.
    zvcdSimdTree simd;
    zvcdDynamicAabbTree tree;
    // The type info and the accessor function are two ways to the same table, and each is held
    // against the table a normal constructor installs.
    EXPECT_EQ(vtableOf(simd), zvcdSimdTreeTypeInfo.getVtable());
    EXPECT_EQ(vtableOf(simd), zvcdSimdTree_getVtable());
    EXPECT_EQ(vtableOf(tree), zvcdDynamicAabbTreeTypeInfo.getVtable());
    EXPECT_EQ(vtableOf(tree), zvcdDynamicAabbTree_getVtable());
}

// The classes bring their own operator new and delete, which compare the size they are given with
// the size of the class. A mismatch is reported, but the call still does its work.
TEST(zvcdDynamicTreeRecords, PlacementAndDeletionSizeChecks)
{
    // The cases call operator new directly, so no constructor runs and the block only provides an
    // address to be handed back.
    alignas(16) unsigned char place[128];
    struct Case
    {
        const char* name;
        // Takes the size as an argument because a new expression would always pass the right one,
        // leaving the mismatch out of reach.
        std::function<void*(std::size_t)> placeNew;
        std::size_t size;
    };
    const Case cases[] = {
        {"Codec18", [&](std::size_t n) { return Codec18::operator new(n, place); }, sizeof(Codec18)},
        {"CodecRawUlong", [&](std::size_t n) { return CodecRawUlong::operator new(n, place); }, sizeof(CodecRawUlong)},
        {"AnisotropicMetric", [&](std::size_t n) { return AnisotropicMetric::operator new(n, place); }, 1},
        {"DynamicStoragePtr", [&](std::size_t n) { return DynamicStoragePtr::operator new(n, place); },
         sizeof(DynamicStoragePtr)},
        {"DefaultTree48Storage", [&](std::size_t n) { return DefaultTree48Storage::operator new(n, place); },
         sizeof(DefaultTree48Storage)},
        {"SimdTree::Node", [&](std::size_t n) { return zvcdSimdTree::Node::operator new(n, place); },
         sizeof(zvcdSimdTree::Node)},
        {"FourAabb", [&](std::size_t n) { return zvcdFourAabb::operator new(n, place); }, sizeof(zvcdFourAabb)},
        {"SimdTree", [&](std::size_t n) { return zvcdSimdTree::operator new(n, place); }, sizeof(zvcdSimdTree)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        zvTest::MessageCapture cap;
        EXPECT_EQ(static_cast<void*>(place), c.placeNew(c.size));
        // Has to be read before the oversized call, as one capture collects the messages of both.
        // The capture is made anew for each case, so an earlier report cannot satisfy a later
        // check.
        EXPECT_FALSE(cap.hasId(0x77bb90a1));
        EXPECT_EQ(static_cast<void*>(place), c.placeNew(c.size + 16));
        EXPECT_TRUE(cap.hasId(0x77bb90a1));
    }

    zvcdTreeTest::RecordingHeap heap;
    // This storage never receives a leaf. The direct operator delete below skips the destructor,
    // which loses nothing only because there is no node array to release.
    DefaultTreeInt16Storage* s = new DefaultTreeInt16Storage();
    ASSERT_NE(nullptr, s);
    {
        zvTest::MessageCapture cap;
        // Eight bytes too many are reported, yet the block has to go back all the same, or the
        // balance at the end would not be 0.
        DefaultTreeInt16Storage::operator delete(s, sizeof(DefaultTreeInt16Storage) + 8);
        EXPECT_TRUE(cap.hasId(0x6c787b7f));
    }
    {
        zvTest::MessageCapture cap;
        DefaultTree48Storage* t = new DefaultTree48Storage();
        ASSERT_NE(nullptr, t);
        // The leaf gives the storage a node array, so the delete has two blocks to return: the
        // nodes through the destructor, then the storage itself.
        t->insert(box(0, 0, 0, 1, 1, 1), 7);
        delete t;
        EXPECT_FALSE(cap.hasId(0x6c787b7f));
        // The size 3 is wrong for the class, but with a null pointer it is not even compared.
        DefaultTree48Storage::operator delete(nullptr, 3);
        EXPECT_FALSE(cap.hasId(0x6c787b7f)) << "null is ignored";
    }
    EXPECT_EQ(0, heap.balance()) << "the storage and its nodes went back";
}

TEST(zvcdDynamicTreeRecords, CleanupFreesOnlyOwnedNodeArrays)
{
    zvcdTreeTest::RecordingHeap heap;
    {
        // Owned arrays are released to {null, 0, 0x80000000}.
        DynamicStoragePtr ptr;
        // A node array without any tree: cleanup looks at who owns the array, not at what the
        // nodes hold.
        ptr.m_nodes.setSize(3);
        DefaultTree48Storage t48;
        t48.insert(box(0, 0, 0, 1, 1, 1), 1);
        // Kept now, because begin() is null once cleanup has run and the freed block could not be
        // named any more.
        const void* block = t48.m_nodes.begin();
        zvcdDynamicTreeDynamicStoragePtr_cleanup(&ptr);
        zvcdDynamicTreeDefaultTree48Storage_cleanup(&t48);
        EXPECT_TRUE(heap.freed(block));
        EXPECT_EQ(nullptr, t48.m_nodes.begin());
        EXPECT_EQ(0, t48.m_nodes.getSize());
        // Bit 31 with a capacity of 0 marks an array that owns nothing, so the destructors at the
        // end of the scope find nothing left to free.
        EXPECT_EQ(int(0x80000000u), t48.m_nodes.getCapacityAndFlags());
        EXPECT_EQ(0, ptr.m_nodes.getSize());
        EXPECT_EQ(0, heap.balance());

        // Arrays inside a loaded buffer (bit 31 set) are left alone.
        heap.m_rec.m_events.clear();
        // The nodes live on the stack, so an attempt to free them would show up as a heap event.
        // The event list was emptied just before, which makes the later check cover this part
        // alone.
        Codec32 nodes[4] = {};
        alignas(16) unsigned char bytes[sizeof(DefaultTree32Storage)];
        // Built in raw bytes, so no destructor runs at the end of the scope and cleanup is the
        // only code that could release the array.
        DefaultTree32Storage* loaded = new (bytes) DefaultTree32Storage();
        loaded->m_nodes.setDataUserFree(nodes, 4, 4);
        zvcdDynamicTreeDefaultTree32Storage_cleanup(loaded);
        EXPECT_TRUE(heap.m_rec.m_events.empty());
    }
}

namespace
{
    /// The bytes a loader leaves for a wrapper: no table, the stored reference
    /// word and flag, the storage pointer.
    void writeLoadedWrapper(unsigned char* bytes, zvUint32 word, bool shouldDelete, DefaultTree48Storage* storage)
    {
        // Zeroing first leaves the vtable pointer null, so a finish function that did not install
        // the table would be noticed. The fields are then copied in by offset, since no object
        // lives in these bytes yet.
        std::memset(bytes, 0, sizeof(zvcdDynamicAabbTree));
        std::memcpy(bytes + offsetof(zvcdDynamicAabbTree, m_memSizeAndRefCount), &word, sizeof(word));
        std::memcpy(bytes + offsetof(zvcdDynamicAabbTree, m_shouldDeleteTree), &shouldDelete, sizeof(shouldDelete));
        std::memcpy(bytes + offsetof(zvcdDynamicAabbTree, m_treePtr), &storage, sizeof(storage));
    }
} // namespace

// Finishing a loaded wrapper must install its vtable, keep the storage pointer and drop ownership.
// The storage here belongs to the test and has to outlive both rounds.
TEST(zvcdDynamicTreeRecords, FinishingAWrapperLeavesTheStorageToTheLoad)
{
    // The type info's table is filled at start-up.
    zvModuleRegistration::registerModule();
    zvcdTreeTest::RecordingHeap heap;
    DefaultTree48Storage storage;
    storage.insert(box(0, 0, 0, 1, 1, 1), 5);
    for (zvUint32 memSize : {0u, 24u})
    {
        SCOPED_TRACE(memSize);
        alignas(16) unsigned char bytes[sizeof(zvcdDynamicAabbTree)];
        // The size goes into the upper 16 bits and the reference count of 1 into the lower: a size
        // of 24 gives (24 << 16) | 1 = 0x00180001. The flag is stored as true on purpose, so that
        // finding it false later proves finishing cleared it.
        writeLoadedWrapper(bytes, (memSize << 16) | 1u, true, &storage);
        zvcdDynamicAabbTree_finishCtor(bytes, 1);
        zvcdDynamicAabbTree* t = reinterpret_cast<zvcdDynamicAabbTree*>(bytes);
        EXPECT_EQ(zvcdDynamicAabbTreeTypeInfo.getVtable(), vtableOf(*t));
        EXPECT_FALSE(t->m_shouldDeleteTree);
        EXPECT_EQ(&storage, t->m_treePtr);
        EXPECT_EQ(1, t->getNumLeaves());
        // Drops what was recorded so far, so that the empty list below speaks for cleanup alone.
        heap.m_rec.m_events.clear();
        zvcdDynamicAabbTree_cleanup(bytes);
        EXPECT_TRUE(heap.m_rec.m_events.empty()) << "the storage is not the wrapper's";
    }
    // The leaf is still there after two wrappers came and went over the same storage.
    EXPECT_EQ(1, storage.getNumLeaves());
}

namespace
{
    /// A storage and its nodes as a loader leaves them: the node array points
    /// into the caller's buffer with bit 31 of its capacity word set.
    struct LoadedStorage
    {
        // Members are initialised in the order of their declaration, so the buffer is filled and
        // m_bytes exists before the storage is built inside it. Nothing destroys that storage: a
        // test that lets it grow has to call the cleanup function, while the buffer goes with its
        // vector.
        explicit LoadedStorage(const DefaultTree48Storage& source)
            : m_buffer(size_t(source.m_nodes.getSize())), m_storage(new (m_bytes) DefaultTree48Storage())
        {
            // The whole array is copied, free nodes included, so that each index in the links, the
            // root and the free list means the same node as in the source.
            std::memcpy(static_cast<void*>(m_buffer.data()), source.m_nodes.begin(),
                        m_buffer.size() * sizeof(CodecRawUint));
            // Capacity equals size, so there is no spare room behind the nodes; a storage that
            // needs more must move to an array of its own.
            m_storage->m_nodes.setDataUserFree(m_buffer.data(), int(m_buffer.size()), int(m_buffer.size()));
            m_storage->m_firstFree = source.m_firstFree;
            m_storage->m_numLeaves = source.m_numLeaves;
            m_storage->m_path = source.m_path;
            m_storage->m_root = source.m_root;
            snapshot();
        }
        // Taken once on construction and again by tests that damage the nodes, so the comparison
        // is with the bytes as finishing finds them, not with the source.
        void snapshot()
        {
            m_original.assign(reinterpret_cast<const unsigned char*>(m_buffer.data()),
                              reinterpret_cast<const unsigned char*>(m_buffer.data() + m_buffer.size()));
        }
        bool bufferUnchanged() const { return std::memcmp(m_original.data(), m_buffer.data(), m_original.size()) == 0; }
        // Reaches into the buffer, not through the storage's array. The two are the same nodes
        // only until the storage grows or is emptied.
        CodecRawUint& node(zvUint32 i) { return m_buffer[i]; }
        // Prefers an internal node other than the root, so that its true parent is a real node and
        // the root can serve as a wrong one. Slot 0 is skipped because index 0 stands for no node;
        // the root is the answer only if nothing else is found.
        zvUint32 anyInternal() const
        {
            for (zvUint32 i = 1; i < m_buffer.size(); ++i)
                if (m_buffer[i].isInternal() && i != m_storage->m_root)
                    return i;
            return m_storage->m_root;
        }

        std::vector<CodecRawUint> m_buffer;
        // Raw room for the storage. It must be declared ahead of m_storage, whose initialiser
        // builds into it.
        alignas(16) unsigned char m_bytes[sizeof(DefaultTree48Storage)];
        DefaultTree48Storage* m_storage;
        std::vector<unsigned char> m_original;
    };

    /// A tree of 20 leaves with 3 nodes on its free list.
    void makeSource(DefaultTree48Storage& t)
    {
        std::mt19937 rng(11);
        std::vector<zvUint32> leaves;
        for (zvUint32 i = 0; i < 23; ++i)
            leaves.push_back(t.insert(zvcdTreeTest::randomBox(rng), 100 + i));
        // Removes the leaves inserted as numbers 0, 5 and 10, which leaves 20 of the 23 and puts
        // freed nodes on the free list.
        for (int i = 0; i < 3; ++i)
            t.remove(leaves[size_t(i) * 5]);
        ASSERT_TRUE(zvcdTreeTest::isValidTree(t));
        // Several damage cases write into the node at m_firstFree, so an empty free list would
        // turn them into writes to slot 0.
        ASSERT_NE(0u, t.m_firstFree);
    }

    /// Every leaf reached once by a pre-order walk, then edits that
    /// allocate, unlink and reinsert; checkAll adds the full structural check
    /// (which a tree with a stale box or a shortened free list fails safely).
    void exerciseTree(DefaultTree48Storage& t, bool checkAll)
    {
        zvArray<zvUint32> seen;
        zvUint32 node = t.getRoot();
        // nextNode returns 0 after the last node. A loop in the links would keep this walk from
        // ending, so it relies on finishing having turned such trees away.
        while (node != 0)
        {
            if (t.isLeaf(node))
                seen.pushBack(t.getLeafData(node));
            node = t.nextNode(node, 0);
        }
        // The walk and the stored counter have to agree: a shared or lost leaf would make them
        // differ.
        EXPECT_EQ(t.getNumLeaves(), seen.getSize());
        std::vector<zvUint32> added;
        for (zvUint32 i = 0; i < 8; ++i)
            added.push_back(t.insert(box(float(i), 0, 0, float(i) + 1, 1, 1), i));
        // Takes leaves out and puts them back, so the parent and child links are rewritten while
        // the added leaves are still in the tree.
        t.optimizeIncremental(2);
        for (zvUint32 leaf : added)
            t.remove(leaf);
        if (checkAll)
        {
            EXPECT_TRUE(zvcdTreeTest::isValidTree(t));
        }
    }
} // namespace

TEST(zvcdDynamicTreeLoaded, SoundTreeIsKeptAndUsable)
{
    DefaultTree48Storage source;
    makeSource(source);
    // Set up after the source is built, so the balance counts only what the loaded storage
    // allocates and frees.
    zvcdTreeTest::RecordingHeap heap;
    {
        LoadedStorage loaded(source);
        zvTest::MessageCapture cap;
        zvcdDynamicTreeDefaultTree48Storage_finishCtor(loaded.m_storage, 1);
        EXPECT_FALSE(cap.hasId(0x3A7C1E50));
        EXPECT_EQ(source.getNumLeaves(), loaded.m_storage->getNumLeaves());
        // A sound tree is used where it lies: finishing neither copies the nodes nor swaps the
        // array.
        EXPECT_EQ(loaded.m_buffer.data(), loaded.m_storage->m_nodes.begin());
        exerciseTree(*loaded.m_storage, true);
        EXPECT_FALSE(heap.freed(loaded.m_buffer.data()));
        // Called by hand because the storage was placed in raw bytes and has no destructor call
        // coming.
        zvcdDynamicTreeDefaultTree48Storage_cleanup(loaded.m_storage);
        EXPECT_EQ(0, heap.balance()) << "a grown copy is freed, the buffer never";
    }
}

// Each case breaks one rule of the links, the counters or the array. Finishing has to answer with
// a single report and an empty tree that can be used again.
TEST(zvcdDynamicTreeLoaded, BrokenLinksAreReportedAndTheTreeEmptied)
{
    DefaultTree48Storage source;
    makeSource(source);
    const zvUint32 size = zvUint32(source.m_nodes.getSize());
    struct Case
    {
        const char* name;
        std::function<void(LoadedStorage&)> corrupt;
    };
    // The links have to form one tree: a root without a parent, two different children inside the
    // array, and parents that point back. The free list must end, stay inside the array and keep
    // out of the tree. The last case leaves the nodes intact, but a capacity of size + 64 would
    // let later inserts write beyond the loaded buffer.
    const Case cases[] = {
        {"root past the array", [&](LoadedStorage& l) { l.m_storage->m_root = size + 5; }},
        {"root has a parent", [&](LoadedStorage& l) { l.node(l.m_storage->m_root).m_parent = 1; }},
        {"node is its own child",
         [&](LoadedStorage& l)
         {
             // The index is fetched first, since the write changes the very node the search looks
             // at.
             const zvUint32 i = l.anyInternal();
             l.node(i).m_children[0] = i;
         }},
        {"child past the array", [&](LoadedStorage& l) { l.node(l.anyInternal()).m_children[1] = 0xFFFFFFF0u; }},
        {"both children the same",
         [&](LoadedStorage& l)
         {
             CodecRawUint& n = l.node(l.anyInternal());
             n.m_children[1] = n.m_children[0];
         }},
        {"parent does not point back",
         [&](LoadedStorage& l) { l.node(l.node(l.anyInternal()).m_children[0]).m_parent = l.m_storage->m_root; }},
        {"leaf count wrong", [&](LoadedStorage& l) { l.m_storage->m_numLeaves += 1; }},
        {"free list leaves the array", [&](LoadedStorage& l) { l.node(l.m_storage->m_firstFree).setNextFree(size); }},
        {"free list loops",
         [&](LoadedStorage& l) { l.node(l.m_storage->m_firstFree).setNextFree(l.m_storage->m_firstFree); }},
        {"free list enters the tree", [&](LoadedStorage& l) { l.m_storage->m_firstFree = l.m_storage->m_root; }},
        {"capacity above the size",
         [&](LoadedStorage& l) { l.m_storage->m_nodes.setDataUserFree(l.m_buffer.data(), int(size), int(size) + 64); }},
    };
    zvcdTreeTest::RecordingHeap heap;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoadedStorage loaded(source);
        c.corrupt(loaded);
        // Repeated after the damage: the check below asks whether finishing wrote to the buffer,
        // and the damage itself must not count.
        loaded.snapshot();
        zvTest::MessageCapture cap;
        zvcdDynamicTreeDefaultTree48Storage_finishCtor(loaded.m_storage, 1);
        // Exactly one report per tree, however many links the one change has put out of order.
        EXPECT_EQ(1, cap.countId(0x3A7C1E50));
        DefaultTree48Storage& t = *loaded.m_storage;
        EXPECT_TRUE(t.isEmpty());
        EXPECT_EQ(0, t.getNumLeaves());
        // The free list is cleared with the nodes; a remaining index would point into an array of
        // size 0.
        EXPECT_EQ(0u, t.m_firstFree);
        EXPECT_EQ(0, t.m_nodes.getSize());
        EXPECT_TRUE(loaded.bufferUnchanged());
        EXPECT_FALSE(heap.freed(loaded.m_buffer.data()));
        // The emptied tree takes new leaves in storage of its own.
        EXPECT_NE(0u, t.insert(box(0, 0, 0, 1, 1, 1), 1));
        EXPECT_TRUE(zvcdTreeTest::isValidTree(t));
        // Releases the array the insert allocated. Without it the balance after the loop would not
        // return to 0.
        zvcdDynamicTreeDefaultTree48Storage_cleanup(&t);
    }
    EXPECT_EQ(0, heap.balance());
}

// Changes one random word in each of 300 copies. A tree is either reported and emptied or
// accepted, and an accepted one must survive a walk and edits.
TEST(zvcdDynamicTreeLoaded, SeededCorruptionNeverReadsOutsideTheArray)
{
    DefaultTree48Storage source;
    makeSource(source);
    const zvUint32 size = zvUint32(source.m_nodes.getSize());
    // A fixed seed gives the same rounds on each run, so the round number in the trace is enough
    // to repeat a failure.
    std::mt19937 rng(20240607);
    zvcdTreeTest::RecordingHeap heap;
    int reported = 0;
    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE(round);
        LoadedStorage loaded(source);
        // A link word or counter gets an index near the array, its own index or any bits.
        const zvUint32 target = 1 + rng() % (size - 1);
        const zvUint32 kind = rng() % 3;
        // Kind 0 gives 0 to size + 2, that is each valid index, 0 and three just past the end:
        // size, size + 1 and size + 2. Kind 1 points the node at itself, and kind 2 takes any 32
        // bits.
        const zvUint32 value = kind == 0 ? rng() % (size + 3) : kind == 1 ? target : zvUint32(rng());
        switch (rng() % 6)
        {
        case 0:
            loaded.node(target).m_parent = value;
            break;
        case 1:
            loaded.node(target).m_children[0] = value;
            break;
        case 2:
            loaded.node(target).m_children[1] = value;
            break;
        case 3:
            // The target may be a node in the tree just as well as a free one, so this can also
            // overwrite a link that is in use.
            loaded.node(target).setNextFree(value);
            break;
        case 4:
            loaded.m_storage->m_root = value;
            break;
        default:
            loaded.m_storage->m_firstFree = value;
            break;
        }
        loaded.snapshot();
        zvTest::MessageCapture cap;
        alignas(16) unsigned char bytes[sizeof(zvcdDynamicAabbTree)];
        // This test goes through the wrapper, unlike the ones above, and so also shows that
        // finishing a wrapper checks the storage it points to.
        writeLoadedWrapper(bytes, 1u, false, loaded.m_storage);
        zvcdDynamicAabbTree_finishCtor(bytes, 1);
        zvcdDynamicAabbTree* w = reinterpret_cast<zvcdDynamicAabbTree*>(bytes);
        // Not each round has to be reported: the random value can equal the one already there and
        // leave the tree sound.
        if (cap.hasId(0x3A7C1E50))
        {
            ++reported;
            EXPECT_TRUE(w->isEmpty());
            EXPECT_EQ(0, loaded.m_storage->m_nodes.getSize());
        }
        else
        {
            // Whatever was accepted is a tree the operations can walk and edit.
            exerciseTree(*loaded.m_storage, false);
        }
        if (cap.hasId(0x3A7C1E50))
        {
            EXPECT_TRUE(loaded.bufferUnchanged());
        }
        EXPECT_FALSE(heap.freed(loaded.m_buffer.data()));
        // The wrapper does not own its storage, so its cleanup leaves the nodes alone and the
        // storage needs a cleanup of its own.
        zvcdDynamicAabbTree_cleanup(bytes);
        zvcdDynamicTreeDefaultTree48Storage_cleanup(loaded.m_storage);
    }
    // Guards the test itself: with more than 100 of 300 rounds reported, the random changes do
    // reach the checks and are not mostly harmless.
    EXPECT_GT(reported, 100);
    EXPECT_EQ(0, heap.balance());
}
