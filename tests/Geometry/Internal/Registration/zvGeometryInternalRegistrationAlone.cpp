// Looks records up only by name through the registries, so this file needs no
// tree symbol: the module's static lists must bring them in on their own.

#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <gtest/gtest.h>

namespace
{
    const char* const s_geometryRecords[] = {
        "zvcdStaticMeshTreeBaseSectionSharedVertices", "zvcdStaticMeshTreeBaseSectionPrimitives",
        "zvcdStaticMeshTreeBaseSectionDataRuns", "zvcdStaticMeshTreeBasePrimitive"};
} // namespace

TEST(zvGeometryInternalRegistration, RegistriesFindEveryRecord)
{
    zvModuleRegistration::registerModule();
    const zvStaticClassNameRegistry* names = zvStaticRegistration::getStaticClassNameRegistry();
    ASSERT_NE(names, nullptr);

    zvVtableClassRegistry vtables;
    zvTypeInfoRegistry typeInfos;
    zvDynamicClassNameRegistry classNames("zv_2014.1.0-r1");
    zvStaticRegistration::fillRegistries(&classNames, &typeInfos, &vtables);
    for (const char* name : s_geometryRecords)
    {
        const zvClass* k = names->getClassByName(name);
        ASSERT_NE(k, nullptr) << name;
        EXPECT_STREQ(k->getName(), name);
        EXPECT_EQ(classNames.findClass(name), k) << name;
        const zvTypeInfo* t = typeInfos.findTypeInfo(name);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->getSize(), k->getObjectSize()) << name;
    }
    // The base library's records are still there beside the geometry ones.
    EXPECT_NE(names->getClassByName("zvUuid"), nullptr);
}
