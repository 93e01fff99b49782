// Looks the action and filter records up only by name through the registries, so this
// program names no utilities symbol: the module's static lists must bring
// the records and their type infos in on their own.

#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <Support/zvClassRecordChecks.h>

#include <gtest/gtest.h>

TEST(zvRigidsimUtilitiesRegistration, RegistriesFindTheActionsAndFilters)
{
    zvTest::expectRegistriesFind({"zvpSpringAction", "zvpReorientAction", "zvpMouseSpringAction", "zvpMotorAction",
                                  "zvpDashpotAction", "zvpAngularDashpotAction", "zvpGroupCollisionFilter",
                                  "zvpDisableEntityCollisionFilter", "zvpConstrainedSystemFilter", "zvpBallGun",
                                  "zvpMountedBallGun", "zvpGravityGun", "zvpProjectileGun", "zvpTriggerVolume",
                                  "zvpPoweredChainMapper"},
                                 {});
    const zvStaticClassNameRegistry* names = zvStaticRegistration::getStaticClassNameRegistry();
    zvTypeInfoRegistry typeInfos;
    zvStaticRegistration::fillRegistries(ZV_NULL, &typeInfos, ZV_NULL);
    // The mapper's plain records have constant type infos, counted under their nested names.
    for (const char* name : {"zvpPoweredChainMapperTarget", "zvpPoweredChainMapperLinkInfo"})
    {
        const zvClass* k = names->getClassByName(name);
        ASSERT_NE(k, nullptr) << name;
        EXPECT_EQ(k->getObjectSize(), 16) << name;
        const zvTypeInfo* info = typeInfos.findTypeInfo(name);
        ASSERT_NE(info, nullptr) << name;
        EXPECT_EQ(info->getSize(), 16) << name;
        EXPECT_EQ(info->getVtable(), nullptr) << name;
    }
    EXPECT_STREQ(typeInfos.findTypeInfo("zvpPoweredChainMapperTarget")->getScopedNameRaw(),
                 "!zvpPoweredChainMapper::Target");
}
