/*
 * Compares the reflection records of the resource classes with a hand-written table and checks how
 * the root-level container predicate is registered. Support helpers compare the rows and look for
 * them in the static lists, while the code here adds the flag on the parent member, the Type enum
 * and a walk over the linked predicate records.
 */
#include <Common/Serialize/Resource/zvSerializeClassRecords.h>

#include <Common/Base/Reflection/Registration/zvContentPredicate.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassEnum.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Serialize/Resource/zvRootLevelContainer.h>
#include <Common/Serialize/ResourceDatabase/zvMemoryResourceContainer.h>

#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <string>

TEST(zvSerializeClassRecords, RecordsDescribeTheStoredMembersAndComeWithTheStaticLists)
{
    // A row holds the record, its class name, the parent class name or nullptr, a number, the size
    // and the member names in one string. The sizes come from sizeof, so they follow the
    // platform's pointer width.
    const zvTest::RecordRow rows[] = {
        {&zvMemoryResourceContainerClass, "zvMemoryResourceContainer", "zvResourceContainer", 1,
         int(sizeof(zvMemoryResourceContainer)), "name parent resourceHandles children"},
        {&zvMemoryResourceHandleExternalLinkClass, "zvMemoryResourceHandleExternalLink", nullptr, 1,
         int(sizeof(zvMemoryResourceHandle::ExternalLink)), "memberName externalId"},
        {&zvMemoryResourceHandleClass, "zvMemoryResourceHandle", "zvResourceHandle", 3,
         int(sizeof(zvMemoryResourceHandle)), "variant name references"},
        {&zvResourceBaseClass, "zvResourceBase", "zvReferencedObject", 0, int(sizeof(zvResourceBase)), ""},
        {&zvResourceContainerClass, "zvResourceContainer", "zvResourceBase", 0, int(sizeof(zvResourceContainer)), ""},
        {&zvResourceHandleClass, "zvResourceHandle", "zvResourceBase", 0, int(sizeof(zvResourceHandle)), ""},
        {&zvRootLevelContainerNamedVariantClass, "zvRootLevelContainerNamedVariant", nullptr, 1,
         int(sizeof(zvRootLevelContainer::NamedVariant)), "name className variant"},
        {&zvRootLevelContainerClass, "zvRootLevelContainer", nullptr, 0, int(sizeof(zvRootLevelContainer)),
         "namedVariants"},
    };
    const int n = int(sizeof(rows) / sizeof(rows[0]));
    zvTest::expectRecordRows(rows, n);
    zvTest::expectRecordsInStaticLists(
        rows, n,
        "zvMemoryResourceContainer zvMemoryResourceHandleExternalLink zvMemoryResourceHandle "
        "zvRootLevelContainerNamedVariant zvRootLevelContainer");

    // Only the parent pointer is left out of saving.
    for (int i = 0; i < zvMemoryResourceContainerClass.getNumDeclaredMembers(); ++i)
    {
        const zvClassMember& m = zvMemoryResourceContainerClass.getDeclaredMember(i);
        // Both sides are booleans, so one comparison covers both directions: parent has to carry
        // the flag, and the other members must not.
        EXPECT_EQ(std::string(m.getName()) == "parent", (m.getFlags() & zvClassMember::SERIALIZE_IGNORED) != 0)
            << m.getName();
    }
    ASSERT_EQ(1, zvResourceBaseClass.getNumDeclaredEnums());
    const zvClassEnum& type = zvResourceBaseClass.getDeclaredEnum(0);
    EXPECT_STREQ("Type", type.getName());
    // Starts at a value other than the expected 1, so a lookup that reports success without
    // writing the result is noticed.
    int value = -1;
    EXPECT_TRUE(type.getValueOfName("TYPE_CONTAINER", &value).isSuccess());
    EXPECT_EQ(1, value);
}

TEST(zvSerializeClassRecords, TheRootLevelContainerPredicateIsRegisteredOnceAtStartUp)
{
    // The second call must not add another record; the count over the linked list below would then
    // be 2.
    zvModuleRegistration::registerModule();
    zvModuleRegistration::registerModule();
    int records = 0;
    for (const zvContentPredicate* p = zvContentPredicate::getFirst(); p != ZV_NULL; p = p->m_next)
    {
        records += p->hasId(zvContentPredicate::HAS_ROOT_LEVEL_CONTAINER) ? 1 : 0;
    }
    EXPECT_EQ(1, records);
    // The literal number is used instead of the named constant, so a change of the constant's
    // value would show here.
    const zvContentPredicate* p = zvContentPredicate::find(20);
    ASSERT_NE(ZV_NULL, p);
    EXPECT_STREQ("hasRootLevelContainer", p->m_predicateName);
    EXPECT_EQ(&isRootLevelContainerPredicate, p->m_test);
    // The predicate decides by the class alone, so a null object is accepted.
    EXPECT_TRUE(p->test(ZV_NULL, zvRootLevelContainerClass));
    EXPECT_FALSE(p->test(ZV_NULL, zvRootLevelContainerNamedVariantClass));
}
