/*
 * Checks the layout records that the base library hands to the memory tracker. The tests call
 * registerModule first, then read the global linked list that getRegisteredTypes returns, either
 * by name through findLayout or entry by entry. Expected sizes, alignments and offsets mostly come
 * from sizeof, alignof and offsetof, so a changed class moves both sides together. The list is
 * shared by the whole process, and the second test leaves two entries of its own in it.
 */
#include <Common/Base/Memory/Tracker/Default/zvDefaultMemoryTracker.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamColorTable.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Types/Geometry/LocalFrame/zvSimpleLocalFrame.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <string>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvMemoryTracker::TypeDefinition TypeDef;
    typedef zvMemoryTracker::ClassDefinition ClassDef;

    // Returns the first match from the head of the list, or null, but walks on to the end so that
    // countOut also reveals later duplicates. Nodes without a definition are skipped.
    const TypeDef* findLayout(const char* name, int* countOut = nullptr)
    {
        const TypeDef* found = nullptr;
        int count = 0;
        for (auto* n = zvMemoryTracker::getRegisteredTypes(); n != nullptr; n = n->m_next)
        {
            if (n->m_definition != nullptr && std::strcmp(n->m_definition->m_typeName, name) == 0)
            {
                found = found ? found : n->m_definition;
                count++;
            }
        }
        if (countOut)
        {
            *countOut = count;
        }
        return found;
    }
} // namespace

TEST(zvBaseTrackerLayouts, TellingRecordsComeFromTheCompiler)
{
    // Needed in each test here because there is no fixture and a test may be run alone; a repeated
    // call adds nothing.
    zvModuleRegistration::registerModule();

    int count = 0;
    const TypeDef* table = findLayout("zvMonitorStreamColorTable", &count);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(table->m_scope, "zvBasezvMonitorStream");
    ASSERT_EQ(table->m_type, TypeDef::TYPE_CLASS);
    const ClassDef* c = static_cast<const ClassDef*>(table);
    EXPECT_EQ(c->m_size, sizeof(zvMonitorStreamColorTable));
    EXPECT_EQ(c->m_alignment, alignof(zvMonitorStreamColorTable));
    EXPECT_STREQ(c->m_parentTypeName, "zvReferencedObject");
    EXPECT_TRUE(c->m_isVirtual);
    ASSERT_EQ(c->m_numMembers, 1);
    EXPECT_EQ(c->m_members[0].m_offset, offsetof(zvMonitorStreamColorTable, m_colorPairs));
    EXPECT_EQ(c->m_members[0].m_size, sizeof(zvArray<zvMonitorStreamColorTable::ColorPair>));
    EXPECT_STREQ(c->m_members[0].m_typeName, "zvArray<zvMonitorStreamColorTable::ColorPair, zvContainerHeapAllocator>");
    EXPECT_STREQ(c->m_members[0].m_name, "m_colorPairs");
    // The member array has one entry more than m_numMembers, so index 1 is still readable here and
    // marks the end.
    EXPECT_EQ(c->m_members[1].m_typeName, nullptr) << "terminating entry";

    const ClassDef* frame = static_cast<const ClassDef*>(findLayout("zvSimpleLocalFrame"));
    ASSERT_NE(frame, nullptr);
    EXPECT_STREQ(frame->m_scope, "zvBase");
    EXPECT_STREQ(frame->m_parentTypeName, "zvLocalFrame");
    ASSERT_EQ(frame->m_numMembers, 4);
    EXPECT_STREQ(frame->m_members[0].m_name, "m_children");
    EXPECT_EQ(frame->m_members[1].m_offset, offsetof(zvSimpleLocalFrame, m_parentFrame));
    EXPECT_STREQ(frame->m_members[2].m_typeName, "zvLocalFrameGroup*");
    EXPECT_STREQ(frame->m_members[3].m_typeName, "zvStringPtr");

    const TypeDef* lock = findLayout("zvReferencedObject::LockMode");
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->m_type, TypeDef::TYPE_BASIC);
    EXPECT_EQ(lock->m_size, sizeof(zvReferencedObject::LockMode));
    EXPECT_STREQ(lock->m_scope, "zvBaseBaseObject");

    const ClassDef* ref = static_cast<const ClassDef*>(findLayout("zvReferencedObject"));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->m_numMembers, 0);
    // A class without tracked members still has a member array, whose first entry is the
    // terminator.
    EXPECT_EQ(ref->m_members[0].m_name, nullptr);
}

TEST(zvBaseTrackerLayouts, WalkVisitsNewestFirstAndKeepsTheFirstDefinitionOfAName)
{
    zvModuleRegistration::registerModule();
    // Definitions and nodes are static because the global list keeps pointing at them after this
    // test returns.
    static const TypeDef older = {"zvTestTwiceDefinedLayout", "zvTest", 4, 4, TypeDef::TYPE_BASIC};
    static const TypeDef newer = {"zvTestTwiceDefinedLayout", "zvTest", 8, 8, TypeDef::TYPE_BASIC};
    static zvMemoryTracker::zvTypeRegistrationNode nodes[] = {{&older, nullptr}, {&newer, nullptr}};
    zvMemoryTracker::registerTypes(nodes, 2);
    // The same nodes again must change nothing. Were they linked a second time, nodes[0] would
    // point at a node that already leads back to it, and walks of the list would not end.
    zvMemoryTracker::registerTypes(nodes, 2);
    EXPECT_EQ(zvMemoryTracker::getRegisteredTypes(), &nodes[1]);
    EXPECT_EQ(nodes[1].m_next, &nodes[0]);

    zvDefaultMemoryTracker tracker(nullptr);
    zvMemoryTracker::addRegisteredTypes(tracker);
    // The walk meets nodes[1] first, so the 8-byte definition is stored and the later 4-byte one
    // of the same name must not replace it.
    EXPECT_EQ(tracker.findTypeDefinition("zvTestTwiceDefinedLayout"), &newer);
    EXPECT_NE(tracker.findTypeDefinition("zvMonitorStreamColorTable::ColorPair"), nullptr);
}

TEST(zvBaseTrackerLayouts, EveryBaseLayoutIsNamedOnceAndItsMembersLieInside)
{
    zvModuleRegistration::registerModule();
    std::set<std::string> names;
    int numBase = 0;
    for (auto* n = zvMemoryTracker::getRegisteredTypes(); n != nullptr; n = n->m_next)
    {
        const TypeDef* d = n->m_definition;
        // A null definition or null scope becomes an empty scope, which fails the filter below, so
        // d is not dereferenced past that point.
        const std::string scope = d != nullptr && d->m_scope != nullptr ? d->m_scope : "";
        if (scope != "zvBase" && scope != "zvBasezvMonitorStream" && scope != "zvBaseBaseObject")
        {
            continue;
        }
        numBase++;
        // insert reports false in second when the name was already there, which exposes a
        // duplicate across the three scopes.
        EXPECT_TRUE(names.insert(d->m_typeName).second) << d->m_typeName;
        EXPECT_GT(d->m_size, 0) << d->m_typeName;
        EXPECT_GT(d->m_alignment, 0) << d->m_typeName;
        if (d->m_type != TypeDef::TYPE_CLASS)
        {
            continue;
        }
        const ClassDef* c = static_cast<const ClassDef*>(d);
        for (int i = 0; i < c->m_numMembers; ++i)
        {
            // The end of the member may touch the end of the class but not pass it: offset 8 with
            // size 4 needs a class of at least 12 bytes.
            EXPECT_LE(c->m_members[i].m_offset + c->m_members[i].m_size, c->m_size)
                << d->m_typeName << "::" << c->m_members[i].m_name;
            EXPECT_EQ(std::strncmp(c->m_members[i].m_name, "m_", 2), 0) << d->m_typeName;
        }
        EXPECT_EQ(c->m_members[c->m_numMembers].m_name, nullptr) << d->m_typeName;
    }
    // Keeps the loop from passing merely because the filter matched few or no entries.
    EXPECT_GT(numBase, 100);
}
