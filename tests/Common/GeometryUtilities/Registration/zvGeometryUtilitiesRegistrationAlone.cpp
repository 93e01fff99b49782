// Looks the geometry utilities' records up only by name through the
// registries, so this program names no symbol of the library: the module's
// static lists must bring the records and their type infos in on their own.

#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <Support/zvClassRecordChecks.h>

#include <gtest/gtest.h>

TEST(zvGeometryUtilitiesRegistration, RegistriesFindTheMeshClassesAndTheMassProperties)
{
    zvTest::expectRegistriesFind({"zvStorageSkinnedMeshShape", "zvMultipleVertexBuffer", "zvIndexedTransformSet",
                                  "zvMemoryMeshShape", "zvSkinnedRefMeshShape", "zvSkinBinding",
                                  "zvMemoryMeshVertexBuffer", "zvMemoryMeshTexture", "zvMemoryMeshMaterial",
                                  "zvMemoryMeshBody"},
                                 {"zvMeshShape", "zvMeshVertexBuffer", "zvMeshSection", "zvVertexFormat"});
    const zvStaticClassNameRegistry* names = zvStaticRegistration::getStaticClassNameRegistry();
    const zvClass* mass = names->getClassByName("zvMassProperties");
    ASSERT_NE(nullptr, mass);
    EXPECT_EQ(1, mass->getDescribedVersion());
    EXPECT_EQ(80, mass->getObjectSize());
    // A plain structure: a constant type info without a virtual table.
    zvTypeInfoRegistry typeInfos;
    zvStaticRegistration::fillRegistries(ZV_NULL, &typeInfos, ZV_NULL);
    const zvTypeInfo* info = typeInfos.findTypeInfo("zvMassProperties");
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(80, info->getSize());
    EXPECT_EQ(nullptr, info->getVtable());
}
