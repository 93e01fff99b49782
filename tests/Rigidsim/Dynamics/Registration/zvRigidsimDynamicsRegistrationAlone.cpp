// Looks the dynamics and constraint records up only by name through the
// registries, so this program names no symbol of either library: the
// module's static lists must bring the records and type infos in alone.

#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <gtest/gtest.h>

TEST(zvRigidsimDynamicsRegistration, RegistriesFindTheRecords)
{
    zvModuleRegistration::registerModule();
    const zvStaticClassNameRegistry* names = zvStaticRegistration::getStaticClassNameRegistry();
    ASSERT_NE(names, nullptr);
    zvVtableClassRegistry vtables;
    zvTypeInfoRegistry typeInfos;
    zvDynamicClassNameRegistry classNames("zv_2014.1.0-r1");
    zvStaticRegistration::fillRegistries(&classNames, &typeInfos, &vtables);
    for (const char* name : {"zvpConstraintChainInstance",
                             "zvpConstraintChainInstanceAction",
                             "zvpBallSocketChainData",
                             "zvpStiffSpringChainData",
                             "zvpPoweredChainData",
                             "zvpGenericConstraintData",
                             "zvpBoxMotion",
                             "zvpRagdollConstraintData",
                             "zvpLimitedHingeConstraintData",
                             "zvpVelocityConstraintMotor",
                             "zvpLinearParametricCurve",
                             "zvpAabbPhantom",
                             "zvpCachingShapePhantom",
                             "zvpConstraintCollisionFilter",
                             "zvpSimpleBreakableMaterial",
                             "zvpBreakableMultiMaterialInverseMapping",
                             "zvpMalleableConstraintData",
                             "zvpPhysicsSystem",
                             "zvpSimulation",
                             "zvpRigidBody",
                             "zvpWorldCinfo"})
    {
        const zvClass* k = names->getClassByName(name);
        ASSERT_NE(k, nullptr) << name;
        const zvTypeInfo* t = typeInfos.findTypeInfo(name);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->getSize(), k->getObjectSize()) << name;
        ASSERT_NE(t->getVtable(), nullptr) << name;
        EXPECT_EQ(vtables.findClassOfVtable(t->getVtable()), k) << name;
    }
    for (const char* name : {"zvpGenericConstraintDataScheme", "zvpSimpleContactConstraintAtom", "zvpBridgeAtoms",
                             "zvpAngMotorConstraintAtom", "zvpConstraintChainData", "zvpWorld", "zvpMaterial",
                             "zvpIgnoreModifierConstraintAtom", "zvpBinaryAction", "zvWorldMemoryAvailableWatchDog",
                             "zvpPairCollisionFilterMapPairFilterKeyOverrideType", "zvpBreakableBody"})
        EXPECT_NE(names->getClassByName(name), nullptr) << name;
}
