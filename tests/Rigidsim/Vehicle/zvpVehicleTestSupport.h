/*
 * Builds the pieces of a vehicle test in layers. makeCar assembles a car around a given body, and
 * CarWorld adds a world, a chassis and the clean-up. newSteppingWorld and newTestBody stand apart
 * from CarWorld's world, so a test that really steps can use them with makeCar and put its own
 * wheel collide in place. A car from either route still needs init() before use. Objects come back
 * holding their creation reference, which the caller releases unless CarWorld or the vehicle has
 * taken it over.
 */
#pragma once

// A four-wheel car on a box chassis in a test world that does not step: the
// tests call the vehicle's action themselves. The wheel collide is scripted:
// every wheel stands on one ground body at a chosen suspension length, or on
// nothing.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Vehicle/AeroDynamics/Default/zvpVehicleDefaultAerodynamics.h>
#include <Rigidsim/Vehicle/Brake/Default/zvpVehicleDefaultBrake.h>
#include <Rigidsim/Vehicle/DriverInput/Default/zvpVehicleDefaultAnalogDriverInput.h>
#include <Rigidsim/Vehicle/Engine/Default/zvpVehicleDefaultEngine.h>
#include <Rigidsim/Vehicle/Simulation/Default/zvpVehicleDefaultSimulation.h>
#include <Rigidsim/Vehicle/Steering/Default/zvpVehicleDefaultSteering.h>
#include <Rigidsim/Vehicle/Suspension/Default/zvpVehicleDefaultSuspension.h>
#include <Rigidsim/Vehicle/Transmission/Default/zvpVehicleDefaultTransmission.h>
#include <Rigidsim/Vehicle/VelocityDamper/Default/zvpVehicleDefaultVelocityDamper.h>
#include <Rigidsim/Vehicle/zvpVehicleInstance.h>
#include <Support/zvpTestWorld.h>

#include <vector>

namespace zvTest
{
    /// A stepping world of default settings (discrete simulation, gravity -9.81 along y) with every agent,
    /// marked for write.
    inline zvpWorld* newSteppingWorld()
    {
        zvModuleRegistration::registerModule();
        zvpWorldCinfo info;
        info.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_DISCRETE;
        info.m_gravity.set(0.0f, -9.81f, 0.0f, 0.0f);
        zvpWorld* world = new zvpWorld(info, zvpWorld::KIT_VERSION);
        zvpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        // The caller gets the world locked for writing: it must call unmarkForWrite before
        // stepping and markForWrite again before changing or releasing things.
        world->markForWrite();
        return world;
    }

    /// Every wheel on m_ground (null: in the air) with suspension length m_length.
    class ScriptedWheelCollide : public zvpVehicleWheelCollide
    {
    public:
        ScriptedWheelCollide() { m_type = USER_WHEEL_COLLIDE1; }

        // Counts calls, so a test can tell how often the vehicle initialised its wheel collide.
        void init(const zvpVehicleInstance*) override { m_numInits++; }
        void collide(zvReal, const zvpVehicleInstance* vehicle, CollisionDetectionWheelOutput* outputs) override
        {
            for (int i = 0; i < vehicle->getNumWheels(); i++)
            {
                const zvpVehicleInstance::WheelInfo& w = vehicle->m_wheelsInfo[i];
                CollisionDetectionWheelOutput& o = outputs[i];
                // A wheel in the air reports its suspension's rest length, so its spring has no
                // compression. On the ground, the default 0.45 against a rest length of 0.5
                // compresses it by 0.05.
                const zvReal length = m_ground != ZV_NULL ? m_length : vehicle->m_suspension->m_wheelParams[i].m_length;
                zvVector4f p;
                // The point lies at the suspension's end: a hardpoint at y = 1 with direction (0,
                // -1, 0) and length 0.45 gives y = 0.55. The wheel radius plays no part.
                p.setAddMul(w.m_hardPointWs, w.m_suspensionDirectionWs, zvSimdReal(length));
                o.m_contactPoint.setPosition(p);
                zvVector4f n;
                n.setNeg<4>(w.m_suspensionDirectionWs);
                // Must follow setNeg<4>, which writes w as well; here w carries the distance.
                n.setW(zvSimdReal(length));
                o.m_contactPoint.setSeparatingNormal(n);
                o.m_contactBody = m_ground;
                o.m_contactFriction = m_ground != ZV_NULL ? 1.0f : 0.0f;
                for (zvUint32& key : o.m_contactShapeKey)
                    key = 0xFFFFFFFFu;
                o.m_currentSuspensionLength = length;
                // The length is imposed, not moving: changing m_length between two calls yields no
                // closing speed. The factor of 1 fits a normal exactly opposite to the suspension
                // direction.
                o.m_suspensionClosingSpeed = 0.0f;
                o.m_suspensionScalingFactor = 1.0f;
            }
        }
        void getPhantoms(zvArray<zvpPhantom*>&) override {}
        void updateBeforeCollisionDetection(const zvpVehicleInstance*) override {}
        zvpVehicleWheelCollide* clone(const zvpRigidBody&, const zvArray<zvpPhantom*>&) const override
        {
            // The copy keeps the script but ignores the new chassis and phantoms, and its init
            // count starts again at 0.
            ScriptedWheelCollide* c = new ScriptedWheelCollide;
            c->m_ground = m_ground;
            c->m_length = m_length;
            return c;
        }
        void addToWorld(zvpWorld*) override {}
        void removeFromWorld() override {}
        void setCollisionFilterInfo(zvUint32) override {}

        // Borrowed: no reference is added or released here or in clone, so the body must outlive
        // its use as ground.
        zvpRigidBody* m_ground = ZV_NULL;
        zvReal m_length = 0.45f;
        int m_numInits = 0;
    };

    /// A body over shape with a diagonal inertia of mass.
    inline zvpRigidBody* newTestBody(const zvpShape* shape, int motionType, const zvVector4f& position, zvReal mass,
                                     bool deactivation = true)
    {
        zvpRigidBodyCinfo c;
        c.m_enableDeactivation = deactivation;
        c.m_shape = shape;
        c.m_motionType = zvInt8(motionType);
        c.m_mass = mass;
        c.m_position = position;
        // The inertia is simply the mass on each axis, not computed from the shape's size; a fixed
        // body made with mass 0 gets a zero tensor.
        c.m_inertiaTensor.setDiagonal(mass, mass, mass);
        return new zvpRigidBody(c);
    }

    struct CarSetup
    {
        zvReal m_mass = 1000.0f;
        zvReal m_radius = 0.4f;
        zvReal m_restLength = 0.5f;
        // Spring strength per unit of chassis mass. Four wheels carry the car when 4 * 50 * x =
        // 9.81, so x = 0.049 and the resting length is about 0.451, close to the scripted 0.45.
        zvReal m_strength = 50.0f;
        int m_motionType = zvpMotion::MOTION_BOX_INERTIA;
    };

    /// The car's components on chassis with the scripted wheel collide, not yet initialised.
    inline zvpVehicleInstance* makeCar(zvpRigidBody* chassis, const CarSetup& setup)
    {
        zvpVehicleInstance* v = new zvpVehicleInstance(chassis);
        zvpVehicleData* data = new zvpVehicleData;
        data->m_gravity.set(0.0f, -9.81f, 0.0f);
        data->m_numWheels = 4;
        // The columns are up, forward and right in chassis space. The third is the second crossed
        // with the first: (0, 0, 1) x (0, 1, 0) = (-1, 0, 0). They must agree with the hardpoints
        // below, where the front wheels sit at +z.
        data->m_chassisOrientation.setColumn<0>(zvVector4f(0.0f, 1.0f, 0.0f));
        data->m_chassisOrientation.setColumn<1>(zvVector4f(0.0f, 0.0f, 1.0f));
        data->m_chassisOrientation.setColumn<2>(zvVector4f(-1.0f, 0.0f, 0.0f));
        data->m_torqueRollFactor = 0.625f;
        data->m_torquePitchFactor = 0.5f;
        data->m_chassisUnitInertiaYaw = 1.0f;
        data->m_chassisUnitInertiaRoll = 1.0f;
        data->m_chassisUnitInertiaPitch = 1.0f;
        data->m_frictionEqualizer = 0.5f;

        zvpVehicleDefaultSuspension* suspension = new zvpVehicleDefaultSuspension;
        zvpVehicleDefaultBrake* brake = new zvpVehicleDefaultBrake;
        brake->m_wheelsMinTimeToBlock = 1000.0f;
        zvpVehicleDefaultSteering* steering = new zvpVehicleDefaultSteering;
        steering->m_maxSteeringAngle = 0.5f;
        steering->m_maxSpeedFullSteeringAngle = 20.0f;
        zvpVehicleDefaultTransmission* transmission = new zvpVehicleDefaultTransmission;
        transmission->m_downshiftRPM = 1500.0f;
        transmission->m_upshiftRPM = 3500.0f;
        transmission->m_primaryTransmissionRatio = 4.0f;
        transmission->m_clutchDelayTime = 0.2f;
        transmission->m_reverseGearRatio = 1.0f;
        // At an unchanged road speed, shifting up at 3500 rpm leaves 3500 * 1.5 / 2 = 2625 rpm,
        // then 3500 / 1.5 = 2333 rpm. Both stay above the downshift limit of 1500, so the gearbox
        // does not hunt between gears.
        for (zvReal r : {2.0f, 1.5f, 1.0f})
            transmission->m_gearsRatio.pushBack(r);
        // Each pass pushes one entry to every per-wheel array, so index i means the same wheel in
        // all components; the count must match m_numWheels. Wheels 0 and 1 are the front axle, and
        // even indices sit at x = -0.8.
        for (int i = 0; i < 4; i++)
        {
            const bool front = i < 2;
            zvpVehicleData::WheelComponentParams w = {};
            w.m_radius = setup.m_radius;
            w.m_mass = 20.0f;
            w.m_width = 0.2f;
            w.m_friction = 1.5f;
            w.m_viscosityFriction = 0.25f;
            w.m_maxFriction = 2.0f;
            w.m_slipAngle = 0.0f;
            w.m_forceFeedbackMultiplier = 0.1f;
            w.m_maxContactBodyAcceleration = 10.0f;
            w.m_axle = zvInt8(front ? 0 : 1);
            data->m_wheelParams.pushBack(w);

            zvpVehicleSuspension::SuspensionWheelParameters s;
            // The hardpoint is level with the chassis centre. At length 0.45 and radius 0.4 the
            // wheel reaches 0.85 down, which keeps a box of half-height 0.5 clear of flat ground
            // by 0.35.
            s.m_hardpointChassisSpace.set(i % 2 == 0 ? -0.8f : 0.8f, 0.0f, front ? 1.4f : -1.4f);
            s.m_directionChassisSpace.set(0.0f, -1.0f, 0.0f);
            s.m_length = setup.m_restLength;
            suspension->m_wheelParams.pushBack(s);
            suspension->m_wheelSpringParams.pushBack({setup.m_strength, 4.0f, 4.0f});
            brake->m_wheelBrakingProperties.pushBack({1500.0f, 0.9f, !front});
            steering->m_doesWheelSteer.pushBack(front);
            // Four equal shares add up to 1, so all wheels are driven.
            transmission->m_wheelsTorqueRatio.pushBack(0.25f);
        }
        // Plain pointer assignments: the vehicle takes over each creation reference. To swap a
        // component, release the old one before assigning the new.
        v->m_data = data;
        v->m_suspension = suspension;
        v->m_brake = brake;
        v->m_steering = steering;
        v->m_transmission = transmission;
        v->m_driverInput = new zvpVehicleDefaultAnalogDriverInput;
        v->m_engine = new zvpVehicleDefaultEngine;
        v->m_aerodynamics = new zvpVehicleDefaultAerodynamics;
        v->m_velocityDamper = new zvpVehicleDefaultVelocityDamper;
        v->m_vehicleSimulation = new zvpVehicleDefaultSimulation;
        v->m_wheelCollide = new ScriptedWheelCollide;
        zvpVehicleDriverInputAnalogStatus* status = new zvpVehicleDriverInputAnalogStatus;
        status->m_positionX = 0.0f;
        status->m_positionY = 0.0f;
        status->m_handbrakeButtonPressed = false;
        status->m_reverseButtonPressed = false;
        v->m_deviceStatus = status;
        return v;
    }

    /// A car in a world of its own (added, marked for write); the world never steps.
    class CarWorld
    {
    public:
        explicit CarWorld(const CarSetup& setup = CarSetup())
            : m_box(new zvpBoxShape(zvVector4f(1.0f, 0.5f, 2.0f), 0.0f)), m_setup(setup)
        {
            m_world->markForWrite();
            m_world->m_gravity.set(0.0f, -9.81f, 0.0f);
            // newBody needs m_box, and makeVehicle needs m_setup; both are set in the initialiser
            // list before this body runs.
            m_chassis = newBody(setup.m_mass, setup.m_motionType, zvVector4f(0.0f, 1.0f, 0.0f));
            m_world->addEntity(m_chassis);
            m_vehicle = makeVehicle(m_chassis);
        }

        ~CarWorld()
        {
            // The vehicle goes first, while the chassis it was built on still exists.
            m_vehicle->removeReference();
            for (zvpRigidBody* body : m_bodies)
            {
                // Tests may create bodies without adding them, or remove them early; those only
                // lose their reference.
                if (body->getWorld() == m_world.m_world)
                    m_world->removeEntity(body);
                body->removeReference();
            }
            m_world->unmarkForWrite();
            m_box->removeReference();
        }

        CarWorld(const CarWorld&) = delete;
        CarWorld& operator=(const CarWorld&) = delete;

        // The body always has the chassis box as its shape and is not added to the world; the
        // caller does that if needed. CarWorld releases it at the end.
        zvpRigidBody* newBody(zvReal mass, int motionType, const zvVector4f& position)
        {
            zvpRigidBody* body = newTestBody(m_box, motionType, position, mass);
            m_bodies.push_back(body);
            return body;
        }

        zvpVehicleInstance* makeVehicle(zvpRigidBody* chassis)
        {
            zvpVehicleInstance* v = makeCar(chassis, m_setup);
            // Points at the newest car: after a second call, m_wheelCollide scripts that car and
            // no longer m_vehicle. The destructor releases only m_vehicle, so the caller must
            // release any further car.
            m_wheelCollide = static_cast<ScriptedWheelCollide*>(v->m_wheelCollide);
            return v;
        }

        zvpVehicleDriverInputAnalogStatus& status() const
        {
            return *static_cast<zvpVehicleDriverInputAnalogStatus*>(m_vehicle->m_deviceStatus);
        }

        static zvStepInfo stepInfo(zvReal dt = 1.0f / 60.0f) { return zvStepInfo(0.0f, dt); }

        // Declared first, so it is destroyed last, after the destructor has removed the bodies and
        // unlocked it.
        TestWorld m_world;
        zvpBoxShape* m_box;
        CarSetup m_setup;
        std::vector<zvpRigidBody*> m_bodies;
        zvpRigidBody* m_chassis;
        zvpVehicleInstance* m_vehicle;
        // Borrowed from the vehicle, which holds the reference; not valid once that vehicle is
        // gone or its wheel collide is replaced.
        ScriptedWheelCollide* m_wheelCollide;
    };
} // namespace zvTest
