// Looks the resource records up only by name through the registries, so this
// program names no symbol of the serialisation library: the module's static
// lists and the library's start-up must bring the records, their type infos
// and the root-level container predicate in on their own.

#include <Common/Base/Reflection/Registration/zvContentPredicate.h>
#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <Support/zvClassRecordChecks.h>

#include <gtest/gtest.h>

TEST(zvCommonSerializeRegistration, RegistriesFindEveryResourceClassAndThePredicate)
{
    zvTest::expectRegistriesFind(
        {"zvMemoryResourceContainer", "zvMemoryResourceHandle"},
        {"zvMemoryResourceHandleExternalLink", "zvRootLevelContainerNamedVariant", "zvRootLevelContainer"});
    const zvStaticClassNameRegistry* names = zvStaticRegistration::getStaticClassNameRegistry();
    zvTypeInfoRegistry typeInfos;
    zvStaticRegistration::fillRegistries(ZV_NULL, &typeInfos, ZV_NULL);
    for (const char* name :
         {"zvMemoryResourceHandleExternalLink", "zvRootLevelContainerNamedVariant", "zvRootLevelContainer"})
    {
        ASSERT_NE(typeInfos.findTypeInfo(name), nullptr) << name;
        EXPECT_EQ(typeInfos.findTypeInfo(name)->getVtable(), nullptr) << name;
    }
    // The interfaces come with their class records only: an object of theirs cannot be finished.
    for (const char* name : {"zvResourceBase", "zvResourceContainer", "zvResourceHandle"})
    {
        ASSERT_NE(names->getClassByName(name), nullptr) << name;
        EXPECT_EQ(typeInfos.findTypeInfo(name), nullptr) << name;
    }
    const zvContentPredicate* p = zvContentPredicate::find(zvContentPredicate::HAS_ROOT_LEVEL_CONTAINER);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ("hasRootLevelContainer", p->m_predicateName);
    EXPECT_TRUE(p->test(ZV_NULL, *names->getClassByName("zvRootLevelContainer")));
    EXPECT_FALSE(p->test(ZV_NULL, *names->getClassByName("zvRootLevelContainerNamedVariant")));
}
