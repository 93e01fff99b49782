// Looks the vehicle records up only by name through the registries, so this
// program names no vehicle symbol: the module's static lists must bring the
// records and their type infos in on their own.

#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <gtest/gtest.h>

TEST(zvRigidsimVehicleRegistration, RegistriesFindEveryVehicleClass)
{
    zvModuleRegistration::registerModule();
    const zvStaticClassNameRegistry* names = zvStaticRegistration::getStaticClassNameRegistry();
    ASSERT_NE(names, nullptr);
    zvVtableClassRegistry vtables;
    zvTypeInfoRegistry typeInfos;
    zvDynamicClassNameRegistry classNames("zv_2014.1.0-r1");
    zvStaticRegistration::fillRegistries(&classNames, &typeInfos, &vtables);
    for (const char* name : {"zvpVehicleInstance",
                             "zvpVehicleData",
                             "zvpVehicleDefaultAnalogDriverInput",
                             "zvpVehicleDriverInputAnalogStatus",
                             "zvpVehicleDefaultSteering",
                             "zvpVehicleSteeringAckerman",
                             "zvpVehicleDefaultEngine",
                             "zvpVehicleDefaultTransmission",
                             "zvpVehicleDefaultBrake",
                             "zvpVehicleDefaultSuspension",
                             "zvpVehicleDefaultAerodynamics",
                             "zvpVehicleDefaultVelocityDamper",
                             "zvpVehicleRayCastWheelCollide",
                             "zvpVehicleLinearCastWheelCollide",
                             "zvpRejectChassisListener",
                             "zvpVehicleDefaultSimulation",
                             "zvpVehiclePerWheelSimulation",
                             "zvpTyremarksInfo",
                             "zvpTyremarksWheel",
                             "zvpVehicleManager",
                             "zvpVehicleRayCastBatchingManager",
                             "zvpVehicleLinearCastBatchingManager",
                             "zvpMultithreadedVehicleManager"})
    {
        const zvClass* k = names->getClassByName(name);
        ASSERT_NE(k, nullptr) << name;
        EXPECT_EQ(classNames.findClass(name), k) << name;
        const zvTypeInfo* t = typeInfos.findTypeInfo(name);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->getSize(), k->getObjectSize()) << name;
        ASSERT_NE(t->getVtable(), nullptr) << name;
        EXPECT_EQ(vtables.findClassOfVtable(t->getVtable()), k) << name;
    }
    // Bases and nested records come with their class records only.
    for (const char* name : {"zvpVehicleWheelCollide", "zvpVehicleSimulation", "zvpVehicleDataWheelComponentParams",
                             "zvpVehicleLinearCastWheelCollideWheelState", "zvpVehiclePerWheelSimulationWheelData",
                             "zvpTyremarkPoint", "zvpVehicleCastBatchingManager"})
    {
        ASSERT_NE(names->getClassByName(name), nullptr) << name;
        EXPECT_EQ(typeInfos.findTypeInfo(name), nullptr) << name;
    }
}
