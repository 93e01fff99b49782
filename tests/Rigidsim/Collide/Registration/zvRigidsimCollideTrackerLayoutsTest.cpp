/*
 * Registers the module and reads back the memory tracker's type rows whose scope belongs to the
 * collide library. collideRows turns the tracker's newest-first list into registration order, and
 * the tests check those rows: first the order of scopes, unique names and member bounds over all
 * rows, then the exact layout of a few chosen types. Expected offsets and sizes for the mesh shape
 * come from offsetof and sizeof, so they follow the class when its members change.
 */
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvMemoryTracker::TypeDefinition TypeDef;
    typedef zvMemoryTracker::ClassDefinition ClassDef;

    // Compares the ten characters of the prefix, so zvpCollide, zvpCollideClient and the longer
    // per-shape scopes all pass; a row without a scope does not.
    bool isCollideScope(const char* scope)
    {
        return scope != nullptr && std::strncmp(scope, "zvpCollide", 10) == 0;
    }

    // The collide rows in registration order (the list holds the newest first).
    std::vector<const TypeDef*> collideRows()
    {
        std::vector<const TypeDef*> rows;
        for (auto* n = zvMemoryTracker::getRegisteredTypes(); n != nullptr; n = n->m_next)
        {
            if (isCollideScope(n->m_definition->m_scope))
                rows.insert(rows.begin(), n->m_definition);
        }
        return rows;
    }
} // namespace

TEST(zvRigidsimCollideTrackerLayouts, ScopesFollowEachOtherOnceEachAndMembersLieInTheirObject)
{
    zvModuleRegistration::registerModule();
    // The second call must add nothing: were the rows added again, the count of 253 and the
    // unique-name check below would fail.
    zvModuleRegistration::registerModule();
    const std::vector<const TypeDef*> rows = collideRows();
    ASSERT_EQ(253u, rows.size());

    const char* const scopeOrder[] = {"zvpCollidezvpSimpleMeshShape",
                                      "zvpCollidezvpMeshShape",
                                      "zvpCollidezvpExtendedMeshShape",
                                      "zvpCollidezvpConvexPieceMeshShape",
                                      "zvpCollidezvpCompressedMeshShape",
                                      "zvpCollidezvpHeightField",
                                      "zvpCollide",
                                      "zvpCollideClient"};
    size_t scope = 0;
    std::vector<std::string> names;
    for (const TypeDef* d : rows)
    {
        SCOPED_TRACE(d->m_typeName);
        // scope only moves forward. Rows of one scope leave it where it is, and a row of an
        // earlier scope runs it to the end: after zvpCollidezvpHeightField at index 5, a
        // zvpCollidezvpMeshShape row takes it to 8 and the assert fails. A scope with no rows is
        // passed over without a failure.
        while (scope < ZV_COUNT_OF(scopeOrder) && std::strcmp(d->m_scope, scopeOrder[scope]) != 0)
            ++scope;
        ASSERT_LT(scope, ZV_COUNT_OF(scopeOrder)) << "scope " << d->m_scope << " out of order";
        for (const std::string& seen : names)
            EXPECT_NE(seen, d->m_typeName);
        names.push_back(d->m_typeName);
        // Only class rows are ClassDefinition objects with a member list, so the cast below needs
        // this check.
        if (d->m_type != TypeDef::TYPE_CLASS)
            continue;
        const ClassDef* c = static_cast<const ClassDef*>(d);
        for (int i = 0; i < c->m_numMembers; ++i)
        {
            EXPECT_LE(int(c->m_members[i].m_offset) + int(c->m_members[i].m_size), int(d->m_size));
            if (i > 0)
            {
                // Strictly growing offsets mean members are listed in layout order and none twice.
                EXPECT_GT(c->m_members[i].m_offset, c->m_members[i - 1].m_offset);
            }
        }
    }
}

TEST(zvRigidsimCollideTrackerLayouts, ExtendedMeshShapeTracksItsSubpartsMaterialClassAndWeldingInfo)
{
    // Each test registers for itself, since it may run alone; a repeat adds no rows.
    zvModuleRegistration::registerModule();
    const ClassDef* shape = nullptr;
    for (const TypeDef* d : collideRows())
    {
        if (std::strcmp(d->m_typeName, "zvpExtendedMeshShape") == 0)
            shape = static_cast<const ClassDef*>(d);
    }
    ASSERT_NE(nullptr, shape);
    EXPECT_STREQ("zvpCollidezvpExtendedMeshShape", shape->m_scope);
    EXPECT_EQ(sizeof(zvpExtendedMeshShape), shape->m_size);
    EXPECT_EQ(16, shape->m_alignment);
    EXPECT_STREQ("zvpShapeCollection", shape->m_parentTypeName);
    EXPECT_TRUE(shape->m_isVirtual);

    typedef zvpExtendedMeshShape E;
    struct Row
    {
        size_t offset;
        size_t size;
        const char* type;
        const char* name;
    };
    // Rows must be in the order of the members in memory, as shape->m_members is matched by index.
    const Row expected[] = {
        {offsetof(E, m_embeddedTrianglesSubpart), sizeof(E::TrianglesSubpart), "zvpExtendedMeshShape::TrianglesSubpart",
         "m_embeddedTrianglesSubpart"},
        {offsetof(E, m_materialClass), sizeof(void*), "zvClass*", "m_materialClass"},
        {offsetof(E, m_trianglesSubparts), sizeof(E::m_trianglesSubparts),
         "zvArray<zvpExtendedMeshShape::TrianglesSubpart, zvContainerHeapAllocator>", "m_trianglesSubparts"},
        {offsetof(E, m_shapesSubparts), sizeof(E::m_shapesSubparts),
         "zvArray<zvpExtendedMeshShape::ShapesSubpart, zvContainerHeapAllocator>", "m_shapesSubparts"},
        {offsetof(E, m_weldingInfo), sizeof(E::m_weldingInfo), "zvArray<zvUint16, zvContainerHeapAllocator>",
         "m_weldingInfo"},
    };
    // A fatal check, because the loop indexes expected by the tracker's own count.
    ASSERT_EQ(int(ZV_COUNT_OF(expected)), shape->m_numMembers);
    for (int i = 0; i < shape->m_numMembers; ++i)
    {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(expected[i].offset, shape->m_members[i].m_offset);
        EXPECT_EQ(expected[i].size, shape->m_members[i].m_size);
        EXPECT_STREQ(expected[i].type, shape->m_members[i].m_typeName);
        EXPECT_STREQ(expected[i].name, shape->m_members[i].m_name);
    }
}

TEST(zvRigidsimCollideTrackerLayouts, BodiesListTheirPointersAndAgentSectorsAreScannedBlocks)
{
    zvModuleRegistration::registerModule();
    const TypeDef* body = nullptr;
    int numScanned = 0;
    for (const TypeDef* d : collideRows())
    {
        if (std::strcmp(d->m_typeName, "zvpCdBody") == 0)
            body = d;
        if (d->m_type == TypeDef::TYPE_SCAN)
        {
            SCOPED_TRACE(d->m_typeName);
            ++numScanned;
            EXPECT_EQ(512, d->m_size);
            EXPECT_TRUE(std::strcmp(d->m_typeName, "zvpAgent1nSector") == 0 ||
                        std::strcmp(d->m_typeName, "zvpAgentNnSector") == 0);
        }
    }
    // Rows have unique names, so two scanned rows with names from this pair means one of each.
    EXPECT_EQ(2, numScanned);
    ASSERT_NE(nullptr, body);
    // The row must be a class before it is cast to ClassDefinition.
    ASSERT_EQ(TypeDef::TYPE_CLASS, body->m_type);
    const ClassDef* c = static_cast<const ClassDef*>(body);
    EXPECT_EQ(nullptr, c->m_parentTypeName);
    EXPECT_FALSE(c->m_isVirtual);
    // The shape key between the motion and the parent is plain data.
    const char* const expected[][2] = {{"zvpShape*", "m_shape"}, {"void*", "m_motion"}, {"zvpCdBody*", "m_parent"}};
    ASSERT_EQ(3, c->m_numMembers);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(expected[i][0], c->m_members[i].m_typeName);
        EXPECT_STREQ(expected[i][1], c->m_members[i].m_name);
    }
}
