/*
 * Checks the class records of the vehicle types and the functions that turn loaded bytes back into
 * working objects. The record test compares names, parents, sizes and members with the compiled
 * types. The loading tests put bytes into a zeroed block, run a class's finishCtor with flag 1 and
 * look at the tables and unsaved fields it restored; cleanup then ends the object while the block
 * keeps the memory. With flag 0 the members must stay as they were. The last test covers the size
 * checks in the allocators of two small record types.
 */
#include <Rigidsim/Vehicle/Serialize/zvpVehicleReflection.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#include <Common/Base/Reflection/zvClassMember.h>
#include <Physics/Constraint/Registration/zvpConstraintReflection.h>
#include <Physics/ConstraintSolver/VehicleFriction/zvpVehicleFrictionSolver.h>
#include <Rigidsim/Vehicle/Manager/LinearCastBatchingManager/zvpVehicleLinearCastBatchingManager.h>
#include <Rigidsim/Vehicle/Manager/MultithreadedVehicleManager/zvpMultithreadedVehicleManager.h>
#include <Rigidsim/Vehicle/Manager/RayCastBatchingManager/zvpVehicleRayCastBatchingManager.h>
#include <Rigidsim/Vehicle/Simulation/PerWheel/zvpVehiclePerWheelSimulation.h>
#include <Rigidsim/Vehicle/Steering/Ackerman/zvpVehicleSteeringAckerman.h>
#include <Rigidsim/Vehicle/TyreMarks/zvpTyremarksInfo.h>
#include <Rigidsim/Vehicle/WheelCollide/LinearCast/zvpVehicleLinearCastWheelCollide.h>
#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestSupport.h>

#include "zvpVehicleTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    typedef zvpVehiclePerWheelSimulation::WheelData WheelData;

    /// A live object's bytes become loader memory: copied into block with a blanked table pointer, the live
    /// object's memory freed without destroying it, so the block alone owns what it points to.
    template <typename T> T* moveIntoBlock(zvTest::ZeroedBlock& block, T* live)
    {
        std::memcpy(block.get(), static_cast<const void*>(live), sizeof(T));
        // The first pointer of the object is its table pointer. Blanking it means that a correct
        // table seen later was put there by the finish function and not carried over from the live
        // object.
        std::memset(block.get(), 0, sizeof(void*));
        // Calling the operator directly frees the storage without running the destructor, so
        // references and arrays held by the members are not released. The caller must not use live
        // afterwards and has to clean up the returned object instead.
        T::operator delete(live, sizeof(T));
        return static_cast<T*>(block.get());
    }

    /// Every member of record (embedded records member by member: their tables are not members) holds the bytes
    /// of before.
    void expectMembersUnchanged(const zvClass& record, const unsigned char* bytes, const unsigned char* before)
    {
        // A record declares just the members its own class adds, so the walk goes up through the
        // parents to cover the inherited ones too.
        for (const zvClass* k = &record; k != ZV_NULL; k = k->getParent())
            for (int m = 0; m < k->getNumDeclaredMembers(); m++)
            {
                const zvClassMember& member = k->getDeclaredMember(m);
                const int at = member.getOffset();
                // A single embedded struct is compared through its own record, which leaves out
                // its table pointer, since finishing may write that. Other members, including
                // arrays of structs, are compared as plain bytes over their full size.
                if (member.getType() == zvClassMember::TYPE_STRUCT && member.getCstyleArraySize() == 0)
                    expectMembersUnchanged(member.getStructClass(), bytes + at, before + at);
                else
                    EXPECT_EQ(0, std::memcmp(bytes + at, before + at, member.getSizeInBytes())) << member.getName();
            }
    }

    const zvClassMember& memberOf(const zvClass& record, const char* name)
    {
        const zvClassMember* m = record.getDeclaredMemberByName(name);
        EXPECT_NE(m, nullptr) << name;
        return *m;
    }
} // namespace

TEST(zvpVehicleReflection, RecordsOfEveryClass)
{
    typedef zvpVehicleInstance I;
    // Each row names a record, its class name, its parent's name or null for a plain struct, the
    // object size and the declared members in order. Inherited members belong to the parent's row:
    // zvpVehicleDefaultSuspension lists wheelSpringParams, while wheelParams stands under
    // zvpVehicleSuspension. The Ackerman steering derives from zvpVehicleSteering directly, so it
    // repeats the three members it has in common with the default steering. Taking sizes from
    // sizeof makes a changed class fail here until its record follows.
    const zvTest::RecordRow rows[] = {
        {&zvpVehicleInstanceClass, "zvpVehicleInstance", "zvpUnaryAction", 2, int(sizeof(I)),
         "data driverInput steering engine transmission brake suspension aerodynamics wheelCollide tyreMarks "
         "velocityDamper vehicleSimulation wheelsInfo deviceStatus isFixed wheelsTimeSinceMaxPedalInput "
         "tryingToReverse torque rpm mainSteeringAngle mainSteeringAngleAssumingNoReduction wheelsSteeringAngle "
         "isReversing currentGear delayed clutchDelayCountdown"},
        {&zvpVehicleInstanceWheelInfoClass, "zvpVehicleInstanceWheelInfo", ZV_NULL, 2, int(sizeof(I::WheelInfo)),
         "contactPoint contactFriction contactBody contactShapeKey hardPointWs rayEndPointWs currentSuspensionLength "
         "suspensionDirectionWs spinAxisChassisSpace spinAxisWs steeringOrientationChassisSpace spinVelocity "
         "noSlipIdealSpinVelocity spinAngle skidEnergyDensity sideForce forwardSlipVelocity sideSlipVelocity"},
        {&zvpVehicleDataClass, "zvpVehicleData", "zvReferencedObject", 2, int(sizeof(zvpVehicleData)),
         "gravity numWheels chassisOrientation torqueRollFactor torquePitchFactor torqueYawFactor extraTorqueFactor "
         "maxVelocityForPositionalFriction chassisUnitInertiaYaw chassisUnitInertiaRoll chassisUnitInertiaPitch "
         "frictionEqualizer normalClippingAngleCos maxFrictionSolverMassRatio wheelParams numWheelsPerAxle "
         "chassisFrictionInertiaInvDiag alreadyInitialised"},
        {&zvpVehicleDataWheelComponentParamsClass, "zvpVehicleDataWheelComponentParams", ZV_NULL, 0,
         int(sizeof(zvpVehicleData::WheelComponentParams)),
         "radius mass width friction viscosityFriction maxFriction slipAngle forceFeedbackMultiplier "
         "maxContactBodyAcceleration axle"},
        {&zvpVehicleDriverInputClass, "zvpVehicleDriverInput", "zvReferencedObject", 0,
         int(sizeof(zvpVehicleDriverInput)), ""},
        {&zvpVehicleDefaultAnalogDriverInputClass, "zvpVehicleDefaultAnalogDriverInput", "zvpVehicleDriverInput", 0,
         int(sizeof(zvpVehicleDefaultAnalogDriverInput)), "slopeChangePointX initialSlope deadZone autoReverse"},
        {&zvpVehicleDriverInputStatusClass, "zvpVehicleDriverInputStatus", "zvReferencedObject", 0,
         int(sizeof(zvpVehicleDriverInputStatus)), ""},
        {&zvpVehicleDriverInputAnalogStatusClass, "zvpVehicleDriverInputAnalogStatus", "zvpVehicleDriverInputStatus", 0,
         int(sizeof(zvpVehicleDriverInputAnalogStatus)),
         "positionX positionY handbrakeButtonPressed reverseButtonPressed"},
        {&zvpVehicleSteeringClass, "zvpVehicleSteering", "zvReferencedObject", 0, int(sizeof(zvpVehicleSteering)), ""},
        {&zvpVehicleDefaultSteeringClass, "zvpVehicleDefaultSteering", "zvpVehicleSteering", 0,
         int(sizeof(zvpVehicleDefaultSteering)), "maxSteeringAngle maxSpeedFullSteeringAngle doesWheelSteer"},
        {&zvpVehicleSteeringAckermanClass, "zvpVehicleSteeringAckerman", "zvpVehicleSteering", 0,
         int(sizeof(zvpVehicleSteeringAckerman)),
         "maxSteeringAngle maxSpeedFullSteeringAngle doesWheelSteer trackWidth wheelBaseLength"},
        {&zvpVehicleEngineClass, "zvpVehicleEngine", "zvReferencedObject", 0, int(sizeof(zvpVehicleEngine)), ""},
        {&zvpVehicleDefaultEngineClass, "zvpVehicleDefaultEngine", "zvpVehicleEngine", 0,
         int(sizeof(zvpVehicleDefaultEngine)),
         "minRPM optRPM maxRPM maxTorque torqueFactorAtMinRPM torqueFactorAtMaxRPM resistanceFactorAtMinRPM "
         "resistanceFactorAtOptRPM resistanceFactorAtMaxRPM clutchSlipRPM"},
        {&zvpVehicleTransmissionClass, "zvpVehicleTransmission", "zvReferencedObject", 0,
         int(sizeof(zvpVehicleTransmission)), ""},
        {&zvpVehicleDefaultTransmissionClass, "zvpVehicleDefaultTransmission", "zvpVehicleTransmission", 0,
         int(sizeof(zvpVehicleDefaultTransmission)),
         "downshiftRPM upshiftRPM primaryTransmissionRatio clutchDelayTime reverseGearRatio gearsRatio "
         "wheelsTorqueRatio"},
        {&zvpVehicleBrakeClass, "zvpVehicleBrake", "zvReferencedObject", 0, int(sizeof(zvpVehicleBrake)), ""},
        {&zvpVehicleDefaultBrakeClass, "zvpVehicleDefaultBrake", "zvpVehicleBrake", 0,
         int(sizeof(zvpVehicleDefaultBrake)), "wheelBrakingProperties wheelsMinTimeToBlock"},
        {&zvpVehicleDefaultBrakeWheelBrakingPropertiesClass, "zvpVehicleDefaultBrakeWheelBrakingProperties", ZV_NULL, 0,
         int(sizeof(zvpVehicleDefaultBrake::WheelBrakingProperties)),
         "maxBreakingTorque minPedalInputToBlock isConnectedToHandbrake"},
        {&zvpVehicleSuspensionClass, "zvpVehicleSuspension", "zvReferencedObject", 0, int(sizeof(zvpVehicleSuspension)),
         "wheelParams"},
        {&zvpVehicleSuspensionSuspensionWheelParametersClass, "zvpVehicleSuspensionSuspensionWheelParameters", ZV_NULL,
         0, int(sizeof(zvpVehicleSuspension::SuspensionWheelParameters)),
         "hardpointChassisSpace directionChassisSpace length"},
        {&zvpVehicleDefaultSuspensionClass, "zvpVehicleDefaultSuspension", "zvpVehicleSuspension", 0,
         int(sizeof(zvpVehicleDefaultSuspension)), "wheelSpringParams"},
        {&zvpVehicleDefaultSuspensionWheelSpringSuspensionParametersClass,
         "zvpVehicleDefaultSuspensionWheelSpringSuspensionParameters", ZV_NULL, 0,
         int(sizeof(zvpVehicleDefaultSuspension::WheelSpringSuspensionParameters)),
         "strength dampingCompression dampingRelaxation"},
        {&zvpVehicleAerodynamicsClass, "zvpVehicleAerodynamics", "zvReferencedObject", 0,
         int(sizeof(zvpVehicleAerodynamics)), ""},
        {&zvpVehicleDefaultAerodynamicsClass, "zvpVehicleDefaultAerodynamics", "zvpVehicleAerodynamics", 0,
         int(sizeof(zvpVehicleDefaultAerodynamics)),
         "airDensity frontalArea dragCoefficient liftCoefficient extraGravityws"},
        {&zvpVehicleVelocityDamperClass, "zvpVehicleVelocityDamper", "zvReferencedObject", 0,
         int(sizeof(zvpVehicleVelocityDamper)), ""},
        {&zvpVehicleDefaultVelocityDamperClass, "zvpVehicleDefaultVelocityDamper", "zvpVehicleVelocityDamper", 0,
         int(sizeof(zvpVehicleDefaultVelocityDamper)), "normalSpinDamping collisionSpinDamping collisionThreshold"},
        {&zvpVehicleWheelCollideClass, "zvpVehicleWheelCollide", "zvReferencedObject", 0,
         int(sizeof(zvpVehicleWheelCollide)), "alreadyUsed type"},
        {&zvpVehicleRayCastWheelCollideClass, "zvpVehicleRayCastWheelCollide", "zvpVehicleWheelCollide", 1,
         int(sizeof(zvpVehicleRayCastWheelCollide)), "wheelCollisionFilterInfo phantom rejectRayChassisListener"},
        {&zvpVehicleLinearCastWheelCollideClass, "zvpVehicleLinearCastWheelCollide", "zvpVehicleWheelCollide", 1,
         int(sizeof(zvpVehicleLinearCastWheelCollide)),
         "wheelCollisionFilterInfo wheelStates rejectChassisListener maxExtraPenetration startPointTolerance "
         "collectStartPointHits"},
        {&zvpVehicleLinearCastWheelCollideWheelStateClass, "zvpVehicleLinearCastWheelCollideWheelState", ZV_NULL, 0,
         int(sizeof(zvpVehicleLinearCastWheelCollide::WheelState)), "phantom shape transform to"},
        {&zvpRejectChassisListenerClass, "zvpRejectChassisListener", "zvReferencedObject", 1,
         int(sizeof(zvpRejectChassisListener)), "chassis"},
        {&zvpVehicleSimulationClass, "zvpVehicleSimulation", "zvReferencedObject", 0, int(sizeof(zvpVehicleSimulation)),
         ""},
        {&zvpVehicleDefaultSimulationClass, "zvpVehicleDefaultSimulation", "zvpVehicleSimulation", 0,
         int(sizeof(zvpVehicleDefaultSimulation)), "frictionStatus frictionDescription"},
        {&zvpVehiclePerWheelSimulationClass, "zvpVehiclePerWheelSimulation", "zvpVehicleSimulation", 0,
         int(sizeof(zvpVehiclePerWheelSimulation)),
         "instance world slipDamping impulseScaling maxImpulse takeDynamicVelocity curbDamping wheelData"},
        {&zvpVehiclePerWheelSimulationWheelDataClass, "zvpVehiclePerWheelSimulationWheelData", ZV_NULL, 0,
         int(sizeof(WheelData)),
         "axle frictionData frictionConstraint forwardDirectionWs sideDirectionWs contactLocal"},
        {&zvpTyremarksInfoClass, "zvpTyremarksInfo", "zvReferencedObject", 0, int(sizeof(zvpTyremarksInfo)),
         "minTyremarkEnergy maxTyremarkEnergy tyremarksWheel"},
        {&zvpTyremarksWheelClass, "zvpTyremarksWheel", "zvReferencedObject", 0, int(sizeof(zvpTyremarksWheel)),
         "currentPosition numPoints tyremarkPoints"},
        {&zvpTyremarkPointClass, "zvpTyremarkPoint", ZV_NULL, 0, int(sizeof(zvpTyremarkPoint)), "pointLeft pointRight"},
        {&zvpVehicleFrictionStatusClass, "zvpVehicleFrictionStatus", ZV_NULL, 0, int(sizeof(zvpVehicleFrictionStatus)),
         "axis"},
        {&zvpVehicleFrictionStatusAxisStatusClass, "zvpVehicleFrictionStatusAxisStatus", ZV_NULL, 0,
         int(sizeof(zvpVehicleFrictionStatus::AxisStatus)),
         "forward_slip_velocity side_slip_velocity skid_energy_density side_force delayed_forward_impulse sideRhs "
         "forwardRhs relativeSideForce relativeForwardForce"},
        {&zvpVehicleFrictionDescriptionClass, "zvpVehicleFrictionDescription", "zvReferencedObject", 1,
         int(sizeof(zvpVehicleFrictionDescription)), "wheelDistance chassisMassInv axleDescr"},
        {&zvpVehicleFrictionDescriptionAxisDescriptionClass, "zvpVehicleFrictionDescriptionAxisDescription", ZV_NULL, 0,
         int(sizeof(zvpVehicleFrictionDescription::AxisDescription)),
         "frictionCircleYtab xStep xStart wheelSurfaceInertia wheelSurfaceInertiaInv wheelChassisMassRatio "
         "wheelRadius wheelRadiusInv wheelDownForceFactor wheelDownForceSumFactor"},
        {&zvpVehicleManagerClass, "zvpVehicleManager", "zvReferencedObject", 0, int(sizeof(zvpVehicleManager)),
         "registeredVehicles"},
        {&zvpVehicleCastBatchingManagerClass, "zvpVehicleCastBatchingManager", "zvpVehicleManager", 0,
         int(sizeof(zvpVehicleCastBatchingManager)), "totalNumWheels"},
        {&zvpVehicleRayCastBatchingManagerClass, "zvpVehicleRayCastBatchingManager", "zvpVehicleCastBatchingManager", 0,
         int(sizeof(zvpVehicleRayCastBatchingManager)), ""},
        {&zvpVehicleLinearCastBatchingManagerClass, "zvpVehicleLinearCastBatchingManager",
         "zvpVehicleCastBatchingManager", 0, int(sizeof(zvpVehicleLinearCastBatchingManager)), ""},
        {&zvpMultithreadedVehicleManagerClass, "zvpMultithreadedVehicleManager", "zvpVehicleManager", 0,
         int(sizeof(zvpMultithreadedVehicleManager)), ""},
    };
    const int n = int(sizeof(rows) / sizeof(rows[0]));
    std::vector<const zvClass*> list;
    for (const zvTest::RecordRow& row : rows)
        list.push_back(row.m_record);
    // The list is closed by a null entry that n does not count, so a new row needs no change here.
    list.push_back(ZV_NULL);
    zvTest::expectRecordList(list.data(), rows, n);
    for (const zvTest::RecordRow& row : rows)
        zvTest::expectSoundClassRecord(*row.m_record);

    // What is never stored, and the declared defaults.
    const std::pair<const zvClass*, const char*> ignored[] = {
        {&zvpVehicleInstanceWheelInfoClass, "contactBody"},
        {&zvpVehicleWheelCollideClass, "type"},
        {&zvpRejectChassisListenerClass, "chassis"},
        {&zvpVehiclePerWheelSimulationClass, "world"},
        {&zvpVehiclePerWheelSimulationWheelDataClass, "frictionConstraint"},
    };
    // Four of these are pointers to things that exist in the running program, and the fifth
    // follows from the class itself. A stored value would be meaningless after loading, so the
    // finish functions have to set such fields again, as the loading tests below check for several
    // of them.
    for (const auto& [record, name] : ignored)
        EXPECT_TRUE(memberOf(*record, name).getFlags() & zvClassMember::SERIALIZE_IGNORED) << name;
    EXPECT_EQ(zvClassMember::TYPE_UINT8, memberOf(zvpVehicleWheelCollideClass, "type").getSubType());
    // Returns -1 when the record declares no default for the member. That differs from the values
    // expected below, so a lost default shows up as a failed comparison. The default is reached
    // through an untyped pointer, hence the copy into a zvReal.
    const auto realDefault = [](const zvClass& record, const char* name)
    {
        const void* p = record.getDeclaredDefault(record.getDeclaredMemberIndexByName(name));
        zvReal value = -1.0f;
        if (p != ZV_NULL)
            std::memcpy(&value, p, sizeof(value));
        return value;
    };
    EXPECT_EQ(30.0f, realDefault(zvpVehicleDataClass, "maxFrictionSolverMassRatio"));
    // Both tolerances default to the single precision epsilon, 2 to the power -23, and the
    // comparison is exact.
    EXPECT_EQ(1.1920929e-07f, realDefault(zvpVehicleLinearCastWheelCollideClass, "maxExtraPenetration"));
    EXPECT_EQ(1.1920929e-07f, realDefault(zvpVehicleLinearCastWheelCollideClass, "startPointTolerance"));
}

TEST(zvpVehicleReflection, ALoadedVehicleWithoutASimulationGetsTheDefaultOne)
{
    zvModuleRegistration::registerModule();
    zvTest::CarWorld car;
    struct Row
    {
        bool m_keepSimulation;
        int m_numWheels;
    };
    // The three cases are a missing simulation that has to be created, an existing one that has to
    // be kept, and a wheel count of 5 on a vehicle whose arrays were built for 4.
    for (const Row& r : {Row{false, 4}, Row{true, 4}, Row{false, 5}})
    {
        SCOPED_TRACE(r.m_numWheels);
        zvpVehicleInstance* live = car.makeVehicle(car.m_chassis);
        ASSERT_EQ(ZV_SUCCESS, live->init());
        // Kept as a bare address for comparison and without a reference of its own. In the row
        // that keeps the simulation, the moved bytes go on owning it.
        const zvpVehicleSimulation* kept = live->m_vehicleSimulation;
        if (!r.m_keepSimulation)
        {
            // The live object's reference is given back before the pointer is cleared. Once the
            // bytes are moved, the null is what the finish function sees as a vehicle stored
            // without a simulation.
            live->m_vehicleSimulation->removeReference();
            live->m_vehicleSimulation = ZV_NULL;
        }
        // Changed after init, so the arrays already have their size for four wheels and a count of
        // 5 disagrees with them.
        live->m_data->m_numWheels = zvInt8(r.m_numWheels);
        zvTest::ZeroedBlock block(sizeof(zvpVehicleInstance));
        // From here on live is freed memory, and the loaded object in the block is the one to use.
        zvpVehicleInstance* loaded = moveIntoBlock(block, live);
        zvTest::MessageCapture capture;
        zvpVehicleInstance_finishCtor(loaded, 1);
        EXPECT_EQ(zvpVehicleInstanceTypeInfo.getVtable(), *reinterpret_cast<void* const*>(loaded));
        EXPECT_EQ(ZV_NULL, loaded->getWorld());
        if (r.m_numWheels != 4)
        {
            // A count that does not match the arrays would index them past their end.
            EXPECT_TRUE(capture.hasId(0x4E345670));
            EXPECT_FALSE(loaded->isInitialised());
            EXPECT_EQ(ZV_NULL, loaded->m_vehicleSimulation);
            // The matching count is put back before the cleanup at the end of the loop, so that
            // the cleanup works on a vehicle whose count and arrays agree again.
            loaded->m_data->m_numWheels = 4;
        }
        else if (r.m_keepSimulation)
        {
            EXPECT_EQ(kept, loaded->m_vehicleSimulation);
        }
        else
        {
            // The cast relies on a valid table in the simulation, and it gives null for a missing
            // simulation as well as for one of another class. The assertion therefore covers both
            // before the pointer is used.
            auto* simulation = dynamic_cast<zvpVehicleDefaultSimulation*>(loaded->m_vehicleSimulation);
            ASSERT_NE(ZV_NULL, simulation);
            EXPECT_NE(ZV_NULL, simulation->m_frictionDescription) << "initialised with the instance";
            EXPECT_STREQ("zvpVehicleDefaultSimulation::getTypeIdentifier",
                         zvpVehicleDefaultSimulation::getTypeIdentifier());
            EXPECT_TRUE(loaded->isInitialised());
        }
        // Works in both directions: the rows with 4 wheels must finish without any message, and
        // the row with 5 must produce one.
        EXPECT_EQ(capture.text().empty(), r.m_numWheels == 4) << capture.text();
        // Ends the object without freeing its memory, which belongs to the block. It is called for
        // the refused vehicle too, since that one still owns its components.
        zvpVehicleInstance_cleanup(loaded);
    }
}

TEST(zvpVehicleReflection, LoadedComponentsGetTheirTablesAndWhatIsNotStored)
{
    zvModuleRegistration::registerModule();
    // The type byte is not stored: whatever it holds, the class decides.
    zvTest::ZeroedBlock rayBlock(sizeof(zvpVehicleRayCastWheelCollide));
    auto* ray = static_cast<zvpVehicleRayCastWheelCollide*>(rayBlock.get());
    // The block starts zeroed, so a junk value is planted to show that the finish function really
    // writes the type. The write goes through a byte pointer because 0x55 need not be a value of
    // the enum.
    std::memset(static_cast<void*>(&ray->m_type), 0x55, 1);
    zvpVehicleRayCastWheelCollide_finishCtor(ray, 1);
    EXPECT_EQ(zvpVehicleWheelCollide::RAY_CAST_WHEEL_COLLIDE, ray->m_type);
    zvTest::ZeroedBlock linearBlock(sizeof(zvpVehicleLinearCastWheelCollide));
    auto* linear = static_cast<zvpVehicleLinearCastWheelCollide*>(linearBlock.get());
    std::memset(static_cast<void*>(&linear->m_type), 0x55, 1);
    zvpVehicleLinearCastWheelCollide_finishCtor(linear, 1);
    EXPECT_EQ(zvpVehicleWheelCollide::LINEAR_CAST_WHEEL_COLLIDE, linear->m_type);
    // The embedded listeners answer through their own tables.
    zvpRejectChassisListener live;
    for (zvpRejectChassisListener* l : {&ray->m_rejectRayChassisListener, &linear->m_rejectChassisListener})
    {
        EXPECT_EQ(*reinterpret_cast<void* const*>(&live), *reinterpret_cast<void* const*>(l));
        // The listener has a second base with a table pointer of its own at another address. The
        // conversion moves the pointer to that base, so this checks the second table where the
        // line above checks the first.
        zvpPhantomOverlapListener* asInterface = l;
        EXPECT_EQ(*reinterpret_cast<void* const*>(static_cast<zvpPhantomOverlapListener*>(&live)),
                  *reinterpret_cast<void* const*>(asInterface));
    }
    zvpVehicleRayCastWheelCollide_cleanup(ray);
    zvpVehicleLinearCastWheelCollide_cleanup(linear);

    // A per-wheel simulation: its wheel records keep no impulse and are bound to their own axles.
    zvpVehiclePerWheelSimulation* simulation = new zvpVehiclePerWheelSimulation;
    // Sized before the loop because each atom is given the address of the axle in its own record.
    // Growing the array later could move the records and leave those addresses behind.
    simulation->m_wheelData.setSize(2);
    for (WheelData& wheel : simulation->m_wheelData)
    {
        wheel.m_frictionData.initFrictionAtom(&wheel.m_axle, 0.4f);
        zvpWheelFrictionConstraintAtom& atom = wheel.m_frictionData.m_atoms.m_friction;
        // Impulses other than zero are planted so that the zeros expected after loading must come
        // from the finish function.
        atom.m_frictionImpulse[0] = atom.m_frictionImpulse[1] = 2.0f;
        atom.m_slipImpulse[0] = atom.m_slipImpulse[1] = 3.0f;
        // This address and the two planted below, for the constraint and the world, point at
        // nothing. They stand for leftovers of a saved session, which finishing has to replace
        // without following them.
        atom.m_axle = reinterpret_cast<zvpWheelFrictionConstraintAtom::Axle*>(0x10);
        wheel.m_frictionConstraint = reinterpret_cast<zvpConstraintInstance*>(0x20);
    }
    simulation->m_world = reinterpret_cast<zvpWorld*>(0x30);
    zvTest::ZeroedBlock simulationBlock(sizeof(zvpVehiclePerWheelSimulation));
    // The copied bytes include the array's pointer to its records, so the wheel records prepared
    // above now belong to the loaded simulation.
    zvpVehiclePerWheelSimulation* loaded = moveIntoBlock(simulationBlock, simulation);
    zvpVehiclePerWheelSimulation_finishCtor(loaded, 1);
    EXPECT_EQ(ZV_NULL, loaded->m_world);
    zvpWorldPostSimulationListener* listener = loaded;
    EXPECT_EQ(*reinterpret_cast<void* const*>(static_cast<zvpWorldPostSimulationListener*>(loaded)),
              *reinterpret_cast<void* const*>(listener));
    for (const WheelData& wheel : loaded->m_wheelData)
    {
        const zvpWheelFrictionConstraintAtom& atom = wheel.m_frictionData.m_atoms.m_friction;
        for (int i = 0; i < 2; i++)
        {
            EXPECT_EQ(0.0f, atom.m_frictionImpulse[i]);
            EXPECT_EQ(0.0f, atom.m_slipImpulse[i]);
        }
        // The atom must point at the axle inside its own wheel record. Two wheels are used so that
        // binding both atoms to the first axle would be noticed.
        EXPECT_EQ(&wheel.m_axle, atom.m_axle);
        EXPECT_EQ(ZV_NULL, wheel.m_frictionConstraint);
        EXPECT_EQ(zvpWheelFrictionConstraintData_getVtable(), *reinterpret_cast<void* const*>(&wheel.m_frictionData));
    }
    // Runs after the planted pointers have been replaced, so the cleanup meets no made-up address.
    zvpVehiclePerWheelSimulation_cleanup(loaded);
}

TEST(zvpVehicleReflection, FinishingWithTheFlagClearChangesNoMember)
{
    zvModuleRegistration::registerModule();
    struct Row
    {
        const zvClass* m_record;
        // The finish functions share this signature, taking raw memory and the flag, which lets
        // one loop drive unrelated classes.
        void (*m_finish)(void*, int);
    };
    // Classes whose arrays a finish with the flag clear does not walk; a zero-length array stays what it is.
    const Row rows[] = {
        {&zvpVehicleInstanceClass, zvpVehicleInstance_finishCtor},
        {&zvpVehicleDataClass, zvpVehicleData_finishCtor},
        {&zvpVehicleDefaultEngineClass, zvpVehicleDefaultEngine_finishCtor},
        {&zvpVehicleDefaultTransmissionClass, zvpVehicleDefaultTransmission_finishCtor},
        {&zvpVehicleRayCastWheelCollideClass, zvpVehicleRayCastWheelCollide_finishCtor},
        {&zvpVehicleLinearCastWheelCollideClass, zvpVehicleLinearCastWheelCollide_finishCtor},
        {&zvpRejectChassisListenerClass, zvpRejectChassisListener_finishCtor},
        {&zvpVehicleDefaultSimulationClass, zvpVehicleDefaultSimulation_finishCtor},
        {&zvpTyremarksInfoClass, zvpTyremarksInfo_finishCtor},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.m_record->getName());
        const int size = r.m_record->getObjectSize();
        zvTest::ZeroedBlock block(size);
        unsigned char* bytes = static_cast<unsigned char*>(block.get());
        // Fills the object with bytes from 0x40 to 0x7F, so byte 70 holds 0x46. None of them is
        // zero, so a member that is cleared stands out, and neighbouring bytes differ, so shifted
        // data does too.
        for (int i = 0; i < size; i++)
            bytes[i] = zvUint8(0x40 + i % 64);
        const std::vector<unsigned char> before(bytes, bytes + size);
        r.m_finish(bytes, 0);
        // Table pointers may change, which is why the members are compared one by one and not the
        // whole block. There is no cleanup here: the pointers inside the object are pattern bytes,
        // and releasing them would follow invalid addresses.
        expectMembersUnchanged(*r.m_record, bytes, before.data());
    }
}

TEST(zvpVehicleReflection, RecordsWithTheirOwnAllocatorCheckTheSize)
{
    // Inherits the allocation operators of WheelData, but new passes them the size of the larger
    // type. That is how a size the operators do not expect reaches them.
    struct LargerWheelData : WheelData
    {
        int m_extra;
    };
    struct LargerPoint : zvpTyremarkPoint
    {
        int m_extra;
    };
    // Raw storage for the placement cases, aligned to 16 for the vector members and used again by
    // the second block.
    alignas(16) unsigned char place[sizeof(LargerWheelData)];
    {
        zvTest::MessageCapture capture;
        // The placement form checks the size as well, although it allocates nothing. The mismatch
        // is reported and construction still goes ahead, so there is a real object to end
        // afterwards.
        LargerWheelData* wheel = new (place) LargerWheelData;
        EXPECT_TRUE(capture.hasId(0x77BB90A1));
        // An object built by placement new has to be ended by hand. Deleting it would try to free
        // the local array.
        wheel->~LargerWheelData();
    }
    {
        zvTest::MessageCapture capture;
        new (place) LargerPoint;
        EXPECT_TRUE(capture.hasId(0x77BB90A1));
    }
    {
        zvTest::MessageCapture capture;
        LargerWheelData* wheel = new LargerWheelData;
        // The class's own delete receives the size of the larger type and has to report it by text
        // and by id. The capture also spans the new above, so the text is what ties the report to
        // the deallocation.
        delete wheel;
        EXPECT_TRUE(capture.contains("Incorrect deallocation size"));
        EXPECT_TRUE(capture.hasId(0x6C787B7F));
    }
}
