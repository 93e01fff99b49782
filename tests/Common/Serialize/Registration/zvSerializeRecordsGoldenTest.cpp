// The serialisation library's records against their golden rows, the golden
// against the figures of the table it transcribes, and the library's statics.

#include <Common/Base/Object/zvSingleton.h>
#include <Common/Base/Reflection/Registration/zvContentPredicate.h>
#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Serialize/Packfile/zvPackfileHeader.h>
#include <Common/Serialize/Resource/zvSerializeClassRecords.h>
#include <Common/Serialize/Util/zvStructureLayout.h>

#include "zvSerializeRecordsGolden.h"

#include <Support/zvRecordsGolden.h>
#include <Support/zvRecordsGoldenCounts.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
#define ZV_TEST_RECORD(NAME, KIND) &NAME##Class,
    const zvClass* const s_records[] = {ZV_SERIALIZE_CLASS_RECORDS(ZV_TEST_RECORD) & zvPackfileSectionHeaderClass,
                                        &zvPackfileHeaderClass, ZV_NULL};
#undef ZV_TEST_RECORD

    /// Position of the named node from the head of the singleton list, -1 when absent.
    int singletonPosition(const char* name)
    {
        int at = 0;
        for (const zvSingletonInitNode* n = zvSingletonInitNode::s_head; n != ZV_NULL; n = n->m_next, ++at)
        {
            if (std::strcmp(n->m_name, name) == 0)
            {
                return at;
            }
        }
        return -1;
    }
} // namespace

TEST(zvSerializeRecordsGolden, GoldenHoldsTheTableFigures)
{
    zvTest::expectGoldenCounts(zvSerializeRecordsGolden, {10, 2, 0, 0, 0, {{"zvSerialize", 131, 26}}});
    EXPECT_EQ(6u, sizeof(zvSerializeStaticsGolden) / sizeof(zvSerializeStaticsGolden[0]));
}

TEST(zvSerializeRecordsGolden, TableMatchesTheGoldenForTheRowsBuilt)
{
    const std::vector<std::string> notBuilt = zvTest::expectRecordsMatchGolden(s_records, zvSerializeRecordsGolden);
    // Every record of the table is built; only layouts wait for their types.
    for (const std::string& row : notBuilt)
    {
        EXPECT_EQ(0u, row.rfind("layout zvSerialize ", 0)) << row;
    }
    // The rest are classes the kit does not have (the XML object reader and writer, the loader, the inspector and
    // the others), the copier's flags, and the object-to-native pointer record, the world cloner and the type
    // manager, whose handle, handle map and type union have no tracker layout.
    EXPECT_EQ(23u, notBuilt.size());
}

TEST(zvSerializeRecordsGolden, StaticsAreLinkedInTheirOrder)
{
    zvModuleRegistration::registerModule();
    // The singleton list is pushed at the head: the later link stands nearer it.
    const int patches = singletonPosition("zvVersionPatchManager");
    const int builtins = singletonPosition("zvBuiltinTypeRegistry");
    ASSERT_GE(patches, 0);
    ASSERT_GE(builtins, 0);
    EXPECT_LT(builtins, patches);

    const zvContentPredicate* predicate = zvContentPredicate::find(20);
    ASSERT_NE(nullptr, predicate);
    EXPECT_STREQ("hasRootLevelContainer", predicate->m_predicateName);
    EXPECT_TRUE(predicate->test(ZV_NULL, zvRootLevelContainerClass));
    EXPECT_FALSE(predicate->test(ZV_NULL, zvRootLevelContainerNamedVariantClass));

    // One static class-name registry, over the module's static class list.
    const zvStaticClassNameRegistry* names = zvStaticRegistration::getStaticClassNameRegistry();
    ASSERT_NE(nullptr, names);
    EXPECT_STREQ("zv_2014.1.0-r1", names->getName());
    EXPECT_EQ(&zvRootLevelContainerClass, names->getClassByName("zvRootLevelContainer"));

    // The rules of this host as compiled: its pointers, little-endian, the tail padding of bases with a
    // virtual table reused, empty bases folded.
    const zvStructureLayout::LayoutRules& host = zvStructureLayout::HostLayoutRules;
    EXPECT_EQ(sizeof(void*), size_t(host.m_bytesInPointer));
    EXPECT_EQ(1, host.m_littleEndian);
    EXPECT_EQ(1, host.m_reusePaddingOptimization);
    EXPECT_EQ(1, host.m_emptyBaseClassOptimization);
}
