/*
 * Compares tracker layouts, found by name after module registration, with a table of expected
 * rows. A row gives the kind, size and alignment of a type and, for classes, the parent name and
 * the ordered member names. Some sizes are written as sizeof and follow the headers, while others
 * are literals and pin the layout to a fixed number of bytes. A final lookup checks that a name
 * foreign to this library gives no layout.
 */
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>
#include <Geometry/Internal/DataStructures/SimdTree/zvcdDynamicSimdTree.h>

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    typedef zvMemoryTracker::TypeDefinition TypeDef;
    typedef zvMemoryTracker::ClassDefinition ClassDef;

    // Returns the first definition whose full name matches, or null when the list ends without
    // one. The row loop treats null as a failure, while the last check of the test expects it.
    const TypeDef* findLayout(const char* name)
    {
        for (auto* node = zvMemoryTracker::getRegisteredTypes(); node; node = node->m_next)
        {
            if (std::strcmp(node->m_definition->m_typeName, name) == 0)
                return node->m_definition;
        }
        return nullptr;
    }
} // namespace

TEST(zvGeometryInternalTrackerLayoutsDynamic, RowsOfTheTreeTypes)
{
    zvModuleRegistration::registerModule();
    struct Row
    {
        const char* name;
        bool isClass;
        // Zero means that neither size nor alignment is compared, as for
        // zvcdConvexPenetrationUtil.
        int size;
        int align;
        // Null states that the class must have no parent name; it does not mean that the parent
        // goes unchecked.
        const char* parent;
        // Names in the order the definition must list them. An empty list on a basic row is not
        // compared at all.
        std::vector<std::string> members;
    };
    const Row rows[] = {
        {"zvcdConvexPenetrationUtil",
         true,
         0,
         0,
         nullptr,
         {"m_shapeInterface", "m_shapeA", "m_shapeB", "m_supportA", "m_supportB", "m_simplex"}},
        {"zvcdDynamicTree::DefaultTree48Storage",
         false,
         int(sizeof(zvcdDynamicTree::DefaultTree48Storage)),
         8,
         nullptr,
         {}},
        {"zvcdDynamicTree::CodecRawUlong", false, 64, 16, nullptr, {}},
        {"zvcdDynamicTree::Codec18", false, 18, 1, nullptr, {}},
        {"zvcdDynamicTree::AnisotropicMetric::MetricData", false, 32, 16, nullptr, {}},
        {"zvcdSimdTree", true, int(sizeof(zvcdSimdTree)), 8, "zvBaseObject", {"m_nodes"}},
        {"zvcdSimdTree::Node", false, 112, 16, nullptr, {}},
        {"zvcdSimdTree::BuildContext",
         true,
         int(sizeof(zvcdSimdTree::BuildContext)),
         8,
         nullptr,
         {"m_parallel", "m_points"}},
        {"zvcdSimdTree::IParallelBuild::IRunnable", true, 8, 8, nullptr, {}},
        {"zvcdDynamicSimdTree",
         true,
         int(sizeof(zvcdDynamicSimdTree)),
         8,
         "zvcdSimdTree",
         {"m_freeLeaves", "m_freeNodes", "m_nodesParents", "m_leavesLocations"}},
        {"zvcdDynamicSimdTree::Location", false, 4, 4, nullptr, {}},
        {"zvcdFourAabb", false, 96, 16, nullptr, {}},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        const TypeDef* def = findLayout(r.name);
        ASSERT_NE(nullptr, def);
        EXPECT_STREQ("zvcdInternalInternal", def->m_scope);
        EXPECT_EQ(r.isClass ? TypeDef::TYPE_CLASS : TypeDef::TYPE_BASIC, def->m_type);
        if (r.size != 0)
        {
            EXPECT_EQ(r.size, int(def->m_size));
            EXPECT_EQ(r.align, int(def->m_alignment));
        }
        // Basic rows end here, since the cast below is meant for definitions that carry a parent
        // and members.
        if (!r.isClass)
            continue;
        const ClassDef* c = static_cast<const ClassDef*>(def);
        // Both must be null or both non-null. The text is compared separately below, once both are
        // known to exist.
        EXPECT_EQ(r.parent == nullptr, c->m_parentTypeName == nullptr);
        if (r.parent && c->m_parentTypeName)
        {
            EXPECT_STREQ(r.parent, c->m_parentTypeName);
        }
        // Has to stop the test on a mismatch, because the loop below indexes the definition's
        // members by the row's count.
        ASSERT_EQ(int(r.members.size()), int(c->m_numMembers));
        for (size_t i = 0; i < r.members.size(); ++i)
        {
            EXPECT_EQ(r.members[i], c->m_members[i].m_name);
            // A lower bound, not an exact size: with 8-byte pointers a member of 8 bytes or more
            // passes and one of 4 fails.
            EXPECT_LE(int(sizeof(void*)), int(c->m_members[i].m_size)) << "pointer-bearing member";
        }
    }
    // Types that this library does not have are not listed.
    EXPECT_EQ(nullptr, findLayout("zvcdCvxCvxDistByHeuristicSamplingSample"));
}
