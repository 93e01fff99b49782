// Looks the vehicle records up only by name through the registries, so this
// program names no vehicle symbol: the module's static lists must bring the
// records and their type infos in on their own.

#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <Support/zvClassRecordChecks.h>

#include <gtest/gtest.h>

TEST(zvRigidsimVehicleRegistration, RegistriesFindEveryVehicleClass)
{
    zvTest::expectRegistriesFind({"zvpVehicleInstance",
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
                                  "zvpMultithreadedVehicleManager"},
                                 {});
    const zvStaticClassNameRegistry* names = zvStaticRegistration::getStaticClassNameRegistry();
    zvTypeInfoRegistry typeInfos;
    zvStaticRegistration::fillRegistries(ZV_NULL, &typeInfos, ZV_NULL);
    // Bases and nested records come with their class records only.
    for (const char* name : {"zvpVehicleWheelCollide", "zvpVehicleSimulation", "zvpVehicleDataWheelComponentParams",
                             "zvpVehicleLinearCastWheelCollideWheelState", "zvpVehiclePerWheelSimulationWheelData",
                             "zvpTyremarkPoint", "zvpVehicleCastBatchingManager"})
    {
        ASSERT_NE(names->getClassByName(name), nullptr) << name;
        EXPECT_EQ(typeInfos.findTypeInfo(name), nullptr) << name;
    }
}
