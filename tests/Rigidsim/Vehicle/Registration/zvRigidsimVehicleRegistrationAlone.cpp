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

// Names are compared as strings only, and no vehicle header is included, so a vehicle class
// missing from the static lists shows up here as a failed lookup and not as a link error. The rest
// of the test separates classes that have both a class record and a type info from those that have
// the record alone.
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
    // The name registry is the process-wide static one, while the type info registry is a local
    // that starts empty. What typeInfos finds below therefore comes from the fillRegistries call
    // after it.
    const zvStaticClassNameRegistry* names = zvStaticRegistration::getStaticClassNameRegistry();
    zvTypeInfoRegistry typeInfos;
    // The null first and third arguments leave the type info registry as the one registry being
    // filled.
    zvStaticRegistration::fillRegistries(ZV_NULL, &typeInfos, ZV_NULL);
    // The component interfaces and the cast batching manager come with their class records only; the nested
    // plain records have constant type infos under their nested names.
    for (const char* name : {"zvpVehicleWheelCollide", "zvpVehicleSimulation", "zvpVehicleCastBatchingManager"})
    {
        // Finding the class record first gives the null type info its meaning: the name is known,
        // so the missing type info is not just a misspelt name.
        ASSERT_NE(names->getClassByName(name), nullptr) << name;
        EXPECT_EQ(typeInfos.findTypeInfo(name), nullptr) << name;
    }
    // Each row pairs the flattened name used as the lookup key with the raw scoped name stored in
    // the type info. The raw form starts with '!', even for zvpTyremarkPoint, which has no
    // enclosing class.
    const struct
    {
        const char* m_name;
        const char* m_scopedName;
    } nested[] = {
        {"zvpVehicleDataWheelComponentParams", "!zvpVehicleData::WheelComponentParams"},
        {"zvpVehicleLinearCastWheelCollideWheelState", "!zvpVehicleLinearCastWheelCollide::WheelState"},
        {"zvpVehiclePerWheelSimulationWheelData", "!zvpVehiclePerWheelSimulation::WheelData"},
        {"zvpTyremarkPoint", "!zvpTyremarkPoint"},
    };
    for (const auto& n : nested)
    {
        // Both lookups must stop the test on failure, because the checks after them dereference
        // the two results.
        ASSERT_NE(names->getClassByName(n.m_name), nullptr) << n.m_name;
        const zvTypeInfo* info = typeInfos.findTypeInfo(n.m_name);
        ASSERT_NE(info, nullptr) << n.m_name;
        EXPECT_STREQ(info->getScopedNameRaw(), n.m_scopedName);
        // The class record and the type info each carry a size for the same type. They have to
        // agree, or code that allocates by one and walks members by the other would disagree about
        // where the object ends.
        EXPECT_EQ(info->getSize(), names->getClassByName(n.m_name)->getObjectSize()) << n.m_name;
    }
}
