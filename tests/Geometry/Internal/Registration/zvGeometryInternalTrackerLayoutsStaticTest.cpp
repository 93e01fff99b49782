/*
 * Checks tracker layouts against values the compiler computes here with sizeof, alignof and
 * offsetof, along with some literal sizes. A table pass first proves that the listed names are
 * registered exactly once with the right scope, size, alignment and kind. Two classes are then
 * opened to compare individual members, which relies on the table pass having found them as
 * classes. The last part checks an absent name and the bit pattern of a four-lane constant.
 */
#include <Geometry/Internal/Registration/zvGeometryInternalTrackerLayoutsStatic.h>

#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeRecords.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvMemoryTracker::TypeDefinition TypeDef;
    typedef zvMemoryTracker::ClassDefinition ClassDef;

    // Runs through the whole list even after a match, so that count tells how often the name is
    // registered. The first match is the one returned; with no match the result is null and count
    // is 0.
    const TypeDef* findLayout(const char* name, int& count)
    {
        const TypeDef* found = nullptr;
        count = 0;
        for (auto* n = zvMemoryTracker::getRegisteredTypes(); n != nullptr; n = n->m_next)
        {
            if (n->m_definition != nullptr && std::strcmp(n->m_definition->m_typeName, name) == 0)
            {
                // Keeps the first match, while the counter below still advances for later ones.
                found = found ? found : n->m_definition;
                count++;
            }
        }
        return found;
    }

    struct LayoutRow
    {
        const char* name;
        const char* scope;
        size_t size;
        size_t alignment;
        // TYPE_CLASS or TYPE_BASIC; it also decides whether numMembers is compared.
        int type;
        // Looked at only for class rows; basic rows carry 0 as a filler.
        int numMembers;
    };
} // namespace

TEST(zvGeometryInternalTrackerLayoutsStatic, RowsComeFromTheCompilerOnceEach)
{
    zvModuleRegistration::registerModule();
    typedef zvcdStaticMeshTreeBase Mesh;
    const LayoutRow rows[] = {
        {"zvcdAdf", "zvcdInternalInternal", sizeof(zvcdAdf), alignof(zvcdAdf), TypeDef::TYPE_CLASS, 2},
        {"zvcdStaticPvs", "zvcdInternalInternal", sizeof(zvcdStaticPvs), alignof(zvcdStaticPvs), TypeDef::TYPE_CLASS,
         4},
        {"zvcdStaticPvs::BlockHeader", "zvcdInternalInternal", 8, 4, TypeDef::TYPE_BASIC, 0},
        {"zvcdStaticMeshTreeBase", "zvcdInternalInternal", sizeof(Mesh), alignof(Mesh), TypeDef::TYPE_CLASS, 4},
        {"zvcdStaticMeshTreeBase::Section", "zvcdInternalInternal", 96, 16, TypeDef::TYPE_CLASS, 1},
        {"zvcdStaticMeshTreeBase::Connectivity", "zvcdInternalInternal", sizeof(Mesh::Connectivity),
         alignof(Mesh::Connectivity), TypeDef::TYPE_CLASS, 3},
        {"zvcdStaticMeshTreeDefaultDataRun", "zvcdInternalInternal", 4, 2, TypeDef::TYPE_BASIC, 0},
        {"zvcdStaticTree::DefaultTreeStorage6", "zvcdInternalInternal", 48, 16, TypeDef::TYPE_BASIC, 0},
        {"zvcdStaticTree::Codec3Axis6", "zvcdInternalInternal", 6, 2, TypeDef::TYPE_BASIC, 0},
        {"zvcdStaticTree::DynamicStorage32", "zvcdInternalInternal", 16, 8, TypeDef::TYPE_BASIC, 0},
        {"zvcdAabbTreeQueries::AllPairsCollector", "zvcdInternal", sizeof(void*), alignof(void*), TypeDef::TYPE_CLASS,
         0},
        {"zvcdStaticAabbTree", "zvcdInternal", 24, 8, TypeDef::TYPE_CLASS, 1},
        {"zvcdDynamicAabbTree", "zvcdInternal", 24, 8, TypeDef::TYPE_CLASS, 1},
        {"zvcdVertex", "zvcdInternal", 16, 16, TypeDef::TYPE_BASIC, 0},
    };
    for (const LayoutRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        int count = 0;
        const TypeDef* def = findLayout(r.name, count);
        ASSERT_NE(nullptr, def);
        // Catches a layout that two lists both register, which a plain lookup by name would not
        // show.
        EXPECT_EQ(1, count);
        EXPECT_STREQ(r.scope, def->m_scope);
        EXPECT_EQ(r.size, def->m_size);
        EXPECT_EQ(r.alignment, def->m_alignment);
        // Ends the test on a wrong kind, because the branch below casts to ClassDef on the
        // strength of this value.
        ASSERT_EQ(r.type, def->m_type);
        if (r.type == TypeDef::TYPE_CLASS)
        {
            EXPECT_EQ(r.numMembers, static_cast<const ClassDef*>(def)->m_numMembers);
        }
    }

    int count = 0;
    // The cast and the unchecked dereferences rest on the loop above, which has already asserted
    // that this name exists and is a class. Dropping its row from the table would remove that
    // guard. The count passed in is only a place for the output and is not read again.
    const ClassDef* wrapper = static_cast<const ClassDef*>(findLayout("zvcdStaticAabbTree", count));
    EXPECT_STREQ("zvReferencedObject", wrapper->m_parentTypeName);
    EXPECT_TRUE(wrapper->m_isVirtual);
    // Takes the offset from the real class, so moving m_treePtr in the header without the layout
    // following is noticed.
    EXPECT_EQ(offsetof(zvcdStaticAabbTree, m_treePtr), wrapper->m_members[0].m_offset);
    EXPECT_EQ(sizeof(void*), wrapper->m_members[0].m_size);
    // The member is recorded as an untyped pointer, so the tree type behind it does not appear in
    // the layout.
    EXPECT_STREQ("void*", wrapper->m_members[0].m_typeName);
    EXPECT_STREQ("m_treePtr", wrapper->m_members[0].m_name);

    const ClassDef* pvs = static_cast<const ClassDef*>(findLayout("zvcdStaticPvs", count));
    // Index 3 is the last of the four members that the table row for zvcdStaticPvs expects.
    EXPECT_EQ(offsetof(zvcdStaticPvs, m_blocks), pvs->m_members[3].m_offset);
    EXPECT_STREQ("zvArray<zvcdStaticPvs::BlockHeader, zvContainerHeapAllocator>", pvs->m_members[3].m_typeName);

    // Types this library does not have get no row.
    EXPECT_EQ(nullptr, findLayout("zvcdStaticPvs::LruCache", count));

    // Copies the constant's 16 bytes into four integers and compares bits, so even a difference in
    // the last bit of one lane fails, which a comparison with a tolerance would let through.
    zvUint32 lanes[4];
    std::memcpy(lanes, &zvGeometryInternalTolerance4, sizeof(lanes));
    for (zvUint32 bits : lanes)
        EXPECT_EQ(0x38D1B717u, bits);
}
