/*
 * Checks the reflection data of the static mesh tree's nested types and the cleanup and allocation
 * functions that go with them. The first test compares a table of expected records with the class
 * and type info objects. The second swaps a recording allocator into the memory router, so that
 * frees made by the cleanup functions can be counted, and puts the old heap back at the end. The
 * third watches for messages when the size passed to an allocation does or does not match the
 * class.
 */
#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeBase.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassEnum.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace
{
    typedef zvcdStaticMeshTreeBase Mesh;

    // Expected values for one reflected type. klass and typeInfo describe the same type and are
    // checked against the same name and size, while scopedName belongs to the type info alone.
    struct RecordRow
    {
        const zvClass* klass;
        const zvTypeInfo* typeInfo;
        const char* name;
        const char* scopedName;
        int size;
        const char* member;
        zvClassMember::Type type;
        int arraySize;
        int offset;
        int numEnums;
    };
} // namespace

TEST(zvcdStaticMeshTreeBaseReflection, ClassRecordsAndTypeInfos)
{
    // Offsets come from offsetof and follow the real layout, while the sizes are fixed at 4 bytes.
    // An arraySize of 0 marks a plain member; the four index bytes are a C array and give 4.
    // Primitive is the one type here that declares an enum.
    const RecordRow rows[] = {
        {&zvcdStaticMeshTreeBasePrimitiveClass, &zvcdStaticMeshTreeBasePrimitiveTypeInfo,
         "zvcdStaticMeshTreeBasePrimitive", "!zvcdStaticMeshTreeBase::Primitive", 4, "indices",
         zvClassMember::TYPE_UINT8, 4, int(offsetof(Mesh::Primitive, m_indices)), 1},
        {&zvcdStaticMeshTreeBaseSectionSharedVerticesClass, &zvcdStaticMeshTreeBaseSectionSharedVerticesTypeInfo,
         "zvcdStaticMeshTreeBaseSectionSharedVertices", "!zvcdStaticMeshTreeBase::Section::SharedVertices", 4, "data",
         zvClassMember::TYPE_UINT32, 0, int(offsetof(Mesh::Section::SharedVertices, m_data)), 0},
        {&zvcdStaticMeshTreeBaseSectionPrimitivesClass, &zvcdStaticMeshTreeBaseSectionPrimitivesTypeInfo,
         "zvcdStaticMeshTreeBaseSectionPrimitives", "!zvcdStaticMeshTreeBase::Section::Primitives", 4, "data",
         zvClassMember::TYPE_UINT32, 0, int(offsetof(Mesh::Section::Primitives, m_data)), 0},
        {&zvcdStaticMeshTreeBaseSectionDataRunsClass, &zvcdStaticMeshTreeBaseSectionDataRunsTypeInfo,
         "zvcdStaticMeshTreeBaseSectionDataRuns", "!zvcdStaticMeshTreeBase::Section::DataRuns", 4, "data",
         zvClassMember::TYPE_UINT32, 0, int(offsetof(Mesh::Section::DataRuns, m_data)), 0},
    };
    for (const RecordRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(r.name, r.klass->getName());
        EXPECT_EQ(nullptr, r.klass->getParent());
        EXPECT_EQ(0, r.klass->getDescribedVersion());
        EXPECT_EQ(r.size, r.klass->getObjectSize());
        // Fatal on purpose: the lines below read member 0, which has to exist.
        ASSERT_EQ(1, r.klass->getNumDeclaredMembers());
        const zvClassMember& m = r.klass->getDeclaredMember(0);
        EXPECT_STREQ(r.member, m.getName());
        EXPECT_EQ(r.type, m.getType());
        EXPECT_EQ(r.arraySize, m.getCstyleArraySize());
        EXPECT_EQ(r.offset, m.getOffset());
        EXPECT_EQ(r.numEnums, r.klass->getNumDeclaredEnums());

        EXPECT_STREQ(r.name, r.typeInfo->getTypeName());
        EXPECT_STREQ(r.scopedName, r.typeInfo->getScopedNameRaw());
        EXPECT_EQ(r.size, r.typeInfo->getSize());
        EXPECT_EQ(nullptr, r.typeInfo->getVtable());
    }

    const zvClassEnum& types = zvcdStaticMeshTreeBasePrimitiveClass.getDeclaredEnum(0);
    EXPECT_STREQ("Type", types.getName());
    const char* expected[] = {"INVALID", "TRIANGLE", "QUAD", "CUSTOM", "NUM_TYPES"};
    ASSERT_EQ(5, types.getNumItems());
    // Item values equal their positions, so NUM_TYPES is 4, the number of the types listed before
    // it.
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(i, types.getItem(i).getValue());
        EXPECT_STREQ(expected[i], types.getItem(i).getName());
    }
    EXPECT_EQ(&zvcdStaticMeshTreeBasePrimitiveClass, zvcdStaticMeshTreeBasePrimitive_staticClass());
    EXPECT_EQ(&zvcdStaticMeshTreeBaseSectionDataRunsClass, zvcdStaticMeshTreeBaseSectionDataRuns_staticClass());
}

TEST(zvcdStaticMeshTreeBaseReflection, CleanupOfLoadedAndOwnedStorage)
{
    // Both cleanup functions have to accept null.
    zvcdStaticMeshTreeBaseSection_cleanup(nullptr);
    zvcdStaticMeshTreeBase_cleanup(nullptr);

    zvTest::RecordingAllocator rec;
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    // The router's current heap is kept so it can be restored. The inner scope ends before that
    // happens, so the arrays in it are released while the recording allocator is still installed.
    zvMemoryAllocator* saved = &router.heap();
    router.setHeap(&rec);
    {
        // A mesh laid out in a file buffer: every array carries bit 31.
        alignas(16) unsigned char buffer[sizeof(Mesh)];
        Mesh* loaded = new (buffer) Mesh();
        Mesh::Primitive prims[2] = {};
        zvcdStaticTree::Codec3Axis5 nodes[3] = {};
        alignas(16) unsigned char sectionBytes[sizeof(Mesh::Section)];
        Mesh::Section* section = new (sectionBytes) Mesh::Section();
        zvcdStaticTree::Codec3Axis4 sectionNodes[2] = {};
        // The section's nodes are marked as well as the mesh's own arrays, because cleaning up the
        // mesh also reaches its sections. An unmarked array here would have stack memory handed to
        // the allocator.
        section->m_nodes.setDataUserFree(sectionNodes, 2, 2);
        loaded->m_primitives.setDataUserFree(prims, 2, 2);
        loaded->m_nodes.setDataUserFree(nodes, 3, 3);
        loaded->m_sections.setDataUserFree(section, 1, 1);
        zvcdStaticMeshTreeBase_cleanup(loaded);
        EXPECT_TRUE(rec.m_events.empty()) << "nothing of the buffer is freed";

        // An owned section node array is freed; the section itself is not.
        Mesh::Section owned;
        owned.m_nodes.setSize(4);
        // Drops the allocation made by setSize, so that the single event expected below is the
        // free done by the cleanup.
        rec.m_events.clear();
        zvcdStaticMeshTreeBaseSection_cleanup(&owned);
        ASSERT_EQ(1u, rec.m_events.size());
        EXPECT_FALSE(rec.m_events[0].m_isAlloc);
        // The destructor of owned still runs at the closing brace, so the cleanup has to leave the
        // array empty.
        EXPECT_EQ(0, owned.m_nodes.getSize());
    }
    router.setHeap(saved);
}

TEST(zvcdStaticMeshTreeBaseReflection, AllocationSizeChecks)
{
    alignas(16) unsigned char place[sizeof(Mesh::Section)];
    {
        zvTest::MessageCapture cap;
        // Placement new returns the given address in both calls. A size 4 bytes too large is
        // reported but does not change the result, and nothing is constructed in the buffer.
        EXPECT_EQ(static_cast<void*>(place), Mesh::Section::operator new(sizeof(Mesh::Section), place));
        EXPECT_FALSE(cap.hasId(0x77bb90a1));
        EXPECT_EQ(static_cast<void*>(place), Mesh::Section::operator new(sizeof(Mesh::Section) + 4, place));
        EXPECT_TRUE(cap.hasId(0x77bb90a1));
    }
    {
        // Goes through the heap operators of the class instead; creating and deleting with the
        // matching size must stay silent for this id.
        zvTest::MessageCapture cap;
        Mesh* mesh = new Mesh();
        ASSERT_NE(nullptr, mesh);
        delete mesh;
        EXPECT_FALSE(cap.hasId(0x6c787b7f));
    }
}
