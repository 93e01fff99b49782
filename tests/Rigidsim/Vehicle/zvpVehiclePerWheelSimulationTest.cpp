/*
 * Checks the simulation that gives each wheel its own spin record and friction constraint, first
 * one call at a time and then inside a stepping world. PerWheelWorld builds the car; start()
 * initialises it, place() writes wheel contacts by hand and simulate() feeds in forces, so most
 * tests need neither casts nor a solver. Constraints are expected to appear, change ground and
 * vanish with those contacts. Solver results are written into the friction atoms by hand to check
 * what the post-simulation callback derives from them.
 */
#include <Rigidsim/Vehicle/Simulation/PerWheel/zvpVehiclePerWheelSimulation.h>

#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Vehicle/Simulation/Default/zvpVehicleDefaultSimulation.h>
#include <Rigidsim/Vehicle/WheelCollide/RayCast/zvpVehicleRayCastWheelCollide.h>
#include <Support/zvTestSupport.h>

#include "zvpVehicleTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    typedef zvpVehiclePerWheelSimulation::WheelData WheelData;
    const zvReal DT = 1.0f / 60.0f;

    /// A real world with two fixed ground boxes side by side (tops at y 0) and the test car with the
    /// per-wheel simulation on a chassis at y 1, added to the world but not as an action.
    class PerWheelWorld
    {
    public:
        // Leaves the world marked for write and the chassis outside it until start(). A test that
        // steps the world has to unmark it first and mark it again before teardown.
        PerWheelWorld()
        {
            m_world = zvTest::newSteppingWorld();
            m_groundShape = new zvpBoxShape(zvVector4f(10.0f, 0.5f, 20.0f, 0.0f), 0.0f);
            m_chassisShape = new zvpBoxShape(zvVector4f(1.0f, 0.5f, 2.0f, 0.0f), 0.0f);
            m_ground = addBody(m_groundShape, zvpMotion::MOTION_FIXED, zvVector4f(0.0f, -0.5f, 0.0f), 0.0f);
            // The boxes are 10 wide to either side, so the first covers x -10 to 10 and the second
            // 10 to 30.
            m_otherGround = addBody(m_groundShape, zvpMotion::MOTION_FIXED, zvVector4f(20.0f, -0.5f, 0.0f), 0.0f);
            m_chassis =
                newBody(m_chassisShape, zvpMotion::MOTION_BOX_INERTIA, zvVector4f(0.0f, 1.0f, 0.0f), m_setup.m_mass);
            m_car = zvTest::makeCar(m_chassis, m_setup);
            // The simulation made by makeCar is released and replaced before init(). The car takes
            // over the new one's first reference, so m_simulation is a borrowed pointer and is not
            // released by the destructor.
            m_car->m_vehicleSimulation->removeReference();
            m_simulation = new zvpVehiclePerWheelSimulation;
            m_car->m_vehicleSimulation = m_simulation;
        }
        // The car leaves the world first, while its chassis and the ground bodies that its
        // constraints join still exist. The bodies follow, then the world, then the shapes.
        ~PerWheelWorld()
        {
            if (m_chassis->getWorld() != ZV_NULL)
                m_car->removeFromWorld();
            m_car->removeReference();
            for (zvpRigidBody* body : m_bodies)
            {
                if (body->getWorld() != ZV_NULL)
                    m_world->removeEntity(body);
                body->removeReference();
            }
            m_world->removeReference();
            m_groundShape->removeReference();
            m_chassisShape->removeReference();
        }
        // A copy would release the same raw pointers a second time.
        PerWheelWorld(const PerWheelWorld&) = delete;
        PerWheelWorld& operator=(const PerWheelWorld&) = delete;

        zvpRigidBody* newBody(const zvpShape* shape, int motionType, const zvVector4f& position, zvReal mass)
        {
            zvpRigidBody* body = zvTest::newTestBody(shape, motionType, position, mass);
            m_bodies.push_back(body);
            return body;
        }
        zvpRigidBody* addBody(const zvpShape* shape, int motionType, const zvVector4f& position, zvReal mass)
        {
            zvpRigidBody* body = newBody(shape, motionType, position, mass);
            m_world->addEntity(body);
            return body;
        }

        // Separate from the constructor so that a test can first change wheel data or swap the
        // wheel collide, which init() then sees.
        void start()
        {
            ASSERT_EQ(ZV_SUCCESS, m_car->init());
            m_car->addToWorld(m_world);
            // Filled by hand because most tests never step the world. postSimulationCallback
            // receives only the world, and the side force expected from it is an impulse divided
            // by this step.
            m_world->m_dynamicsStepInfo.m_stepInfo = zvStepInfo(0.0f, DT);
        }

        /// Wheel w on body (null: in the air) under its hard point, its spin axis the chassis's right.
        void place(int w, zvpRigidBody* body)
        {
            zvpVehicleInstance::WheelInfo& wheel = m_car->m_wheelsInfo[w];
            wheel.m_contactBody = body;
            wheel.m_contactFriction = body != ZV_NULL ? 1.0f : 0.0f;
            zvVector4f p = wheel.m_hardPointWs;
            p.setComponent<1>(0.0f);
            wheel.m_contactPoint.setPosition(p);
            wheel.m_contactPoint.setSeparatingNormal(zvVector4f(0.0f, 1.0f, 0.0f, 0.5f));
            wheel.m_suspensionDirectionWs.set(0.0f, -1.0f, 0.0f);
            // With the normal n = (0, 1, 0), n x (-1, 0, 0) = (0, 0, 1), so the wheel's forward
            // direction is +z.
            wheel.m_spinAxisWs.set(-1.0f, 0.0f, 0.0f);
        }

        /// Every wheel pushed with suspension force and driven with force.
        void simulate(zvReal suspension, zvReal force)
        {
            // Zero drag leaves the suspension and drive forces as the only input. No results block
            // is passed, since this simulation refuses one.
            zvpVehicleAerodynamics::AerodynamicsDragOutput drag;
            drag.m_aerodynamicsForce.setZero();
            drag.m_aerodynamicsTorque.setZero();
            zvArray<zvReal> suspensionForces, linearForces;
            for (int i = 0; i < 4; i++)
            {
                suspensionForces.pushBack(suspension);
                linearForces.pushBack(force);
            }
            const zvpVehicleSimulation::SimulationInput input = {drag, suspensionForces, linearForces};
            m_simulation->simulateVehicle(m_car, zvStepInfo(0.0f, DT), input, ZV_NULL);
        }

        zvTest::CarSetup m_setup;
        zvpWorld* m_world;
        zvpBoxShape* m_groundShape;
        zvpBoxShape* m_chassisShape;
        std::vector<zvpRigidBody*> m_bodies;
        zvpRigidBody* m_ground;
        zvpRigidBody* m_otherGround;
        zvpRigidBody* m_chassis;
        zvpVehicleInstance* m_car;
        zvpVehiclePerWheelSimulation* m_simulation;
    };
} // namespace

TEST(zvpVehiclePerWheelSimulation, InitGivesEachWheelItsOwnSpinRecord)
{
    PerWheelWorld t;
    // A wheel without mass covers the case where the inertia cannot be inverted: both values must
    // be 0 and not infinite.
    t.m_car->m_data->m_wheelParams[3].m_mass = 0.0f;
    t.start();
    const zvpVehiclePerWheelSimulation& s = *t.m_simulation;
    EXPECT_EQ(t.m_car, s.m_instance);
    EXPECT_EQ(t.m_world, s.m_world);
    ASSERT_EQ(4, s.m_wheelData.getSize());
    for (int w = 0; w < 4; w++)
    {
        const WheelData& d = s.m_wheelData[w];
        // A solid disc has inertia m * r * r / 2. With mass 20 and radius 0.4 that is 1.6, so the
        // inverse is 2 / 3.2 = 0.625.
        const zvReal expected = w == 3 ? 0.0f : 2.0f / (0.4f * 20.0f * 0.4f);
        EXPECT_FLOAT_EQ(expected, d.m_axle.m_invInertia);
        EXPECT_FLOAT_EQ(w == 3 ? 0.0f : 1.0f / expected, d.m_axle.m_inertia);
        EXPECT_EQ(1, d.m_axle.m_numWheels);
        EXPECT_EQ(0, d.m_axle.m_numWheelsOnGround);
        EXPECT_EQ(1.0f, d.m_axle.m_impulseScaling);
        // The atom points at the axle inside its own record, so a record that is moved or copied
        // needs this pointer set again.
        EXPECT_EQ(&d.m_axle, d.m_frictionData.m_atoms.m_friction.m_axle);
        EXPECT_EQ(1, d.m_frictionData.m_atoms.m_friction.m_isEnabled);
        EXPECT_EQ(0.4f, d.m_frictionData.m_atoms.m_friction.m_radius);
        EXPECT_EQ(ZV_NULL, d.m_frictionConstraint);
    }

    t.m_simulation->m_slipDamping = 0.7f;
    t.m_simulation->m_curbDamping = 3.0f;
    // The clone carries over the tuning values, both the two changed here and the three left
    // alone, and has records for its four wheels. It belongs to no world yet, and the caller owns
    // its reference.
    zvpVehiclePerWheelSimulation* copy = static_cast<zvpVehiclePerWheelSimulation*>(t.m_simulation->clone(t.m_car));
    EXPECT_EQ(0.7f, copy->m_slipDamping);
    EXPECT_EQ(0.05f, copy->m_impulseScaling);
    EXPECT_EQ(2.0f, copy->m_maxImpulse);
    EXPECT_EQ(1.0f, copy->m_takeDynamicVelocity);
    EXPECT_EQ(3.0f, copy->m_curbDamping);
    EXPECT_EQ(4, copy->m_wheelData.getSize());
    EXPECT_EQ(ZV_NULL, copy->m_world);
    copy->removeReference();
}

TEST(zvpVehiclePerWheelSimulation, GroundedWheelsGetAConstraintThatFollowsTheGround)
{
    PerWheelWorld t;
    t.start();
    zvpVehiclePerWheelSimulation& s = *t.m_simulation;
    for (int w = 0; w < 4; w++)
        t.place(w, t.m_ground);
    t.simulate(2000.0f, 0.0f);
    EXPECT_EQ(4, t.m_chassis->getNumConstraints());
    for (const WheelData& d : s.m_wheelData)
    {
        ASSERT_NE(ZV_NULL, d.m_frictionConstraint);
        EXPECT_EQ(t.m_ground, d.m_frictionConstraint->getEntityB());
        EXPECT_EQ(1, d.m_axle.m_numWheelsOnGround);
        // |f (d . n)| friction contactFriction, and the simulation's impulse limits on the axle.
        EXPECT_FLOAT_EQ(2000.0f * 1.5f, d.m_frictionData.m_atoms.m_friction.m_maxFrictionForce);
        EXPECT_EQ(0.05f, d.m_axle.m_impulseScaling);
        EXPECT_EQ(2.0f, d.m_axle.m_impulseMax);
        EXPECT_NEAR(0.0f, d.m_forwardDirectionWs.dot<3>(d.m_sideDirectionWs).getReal(), 1e-6f);
    }
    EXPECT_NEAR(1.0f, s.m_wheelData[0].m_forwardDirectionWs.getComponent<2>(), 1e-3f) << "n x spin axis: +z";

    // Wheel 0 leaves the ground and spins up from its drive torque; wheel 1 rolls onto the other
    // ground; wheel 2 is blocked.
    t.place(0, ZV_NULL);
    t.place(1, t.m_otherGround);
    t.m_car->m_isFixed[2] = true;
    // A spin other than 0 makes sure that the zero checked below comes from the wheel being
    // blocked and not from its start value.
    t.m_car->m_wheelsInfo[2].m_spinVelocity = 5.0f;
    const zvReal force = 100.0f, torque = force * 0.4f;
    t.simulate(2000.0f, force);
    EXPECT_EQ(ZV_NULL, s.m_wheelData[0].m_frictionConstraint);
    EXPECT_EQ(0, s.m_wheelData[0].m_axle.m_numWheelsOnGround);
    // Torque 100 * 0.4 = 40 times 0.625 gives 25, and over a step of 1/60 the spin grows from 0 to
    // about 0.417.
    EXPECT_FLOAT_EQ(DT * torque * s.m_wheelData[0].m_axle.m_invInertia, s.m_wheelData[0].m_axle.m_spinVelocity);
    EXPECT_EQ(s.m_wheelData[0].m_axle.m_spinVelocity, t.m_car->m_wheelsInfo[0].m_noSlipIdealSpinVelocity);
    ASSERT_NE(ZV_NULL, s.m_wheelData[1].m_frictionConstraint);
    // Entity B must be the new ground; a constraint kept from the first call would still hold the
    // wheel to the old one.
    EXPECT_EQ(t.m_otherGround, s.m_wheelData[1].m_frictionConstraint->getEntityB());
    EXPECT_EQ(1, s.m_wheelData[1].m_axle.m_numWheelsOnGround);
    EXPECT_EQ(3, t.m_chassis->getNumConstraints());
    EXPECT_TRUE(s.m_wheelData[2].m_axle.m_isFixed);
    EXPECT_EQ(0.0f, s.m_wheelData[2].m_axle.m_spinVelocity);

    // After the solve: the blocked wheel keeps spin 0 and the slip of the grounded one feeds back.
    WheelData& d3 = s.m_wheelData[3];
    zvpWheelFrictionConstraintAtom& atom = d3.m_frictionData.m_atoms.m_friction;
    // No solver runs here, so its output is written by hand: slip impulses of 3 forward and -2
    // sideways, and a sideways friction impulse of 4.
    atom.m_slipImpulse[0] = 3.0f;
    atom.m_slipImpulse[1] = -2.0f;
    atom.m_frictionImpulse[1] = 4.0f;
    zvpWheelFrictionConstraintAtom& blocked = s.m_wheelData[2].m_frictionData.m_atoms.m_friction;
    blocked.m_slipImpulse[0] = 50.0f;
    s.postSimulationCallback(t.m_world);

    // Recomputes the velocity change at the contact from the slip impulse j = 3 * forward - 2 *
    // side. It is j divided by the mass plus the turn (I^-1 (r x j)) x r, where r is
    // m_contactLocal. The checks below take its squared length for the skid energy and its parts
    // along side and forward for slip and spin.
    zvVector4f j, arm, dw, dv, turn;
    j.setMul(d3.m_forwardDirectionWs, zvSimdReal(3.0f));
    j.addMul(d3.m_sideDirectionWs, zvSimdReal(-2.0f));
    zvMatrix3f inertiaInv;
    t.m_chassis->getMotion()->getInertiaInvWorld(inertiaInv);
    arm.setCross(d3.m_contactLocal, j);
    dw.setRotatedDir(inertiaInv, arm);
    dv.setMul(j, zvSimdReal(1.0f / t.m_setup.m_mass));
    turn.setCross(dw, d3.m_contactLocal);
    dv.add(turn);
    const zvpVehicleInstance::WheelInfo& w3 = t.m_car->m_wheelsInfo[3];
    // Impulse over time: 4 / (1/60) = 240.
    EXPECT_FLOAT_EQ(4.0f / DT, w3.m_sideForce);
    EXPECT_FLOAT_EQ(t.m_setup.m_mass * 0.5f * dv.lengthSquared<3>().getReal() * 0.001f, w3.m_skidEnergyDensity);
    EXPECT_FLOAT_EQ(d3.m_sideDirectionWs.dot<3>(dv).getReal(), w3.m_sideSlipVelocity);
    EXPECT_FLOAT_EQ(-(d3.m_forwardDirectionWs.dot<3>(dv).getReal() / 0.4f) * 0.3f * DT, w3.m_spinVelocity);
    // The impulses have to be cleared once used, or the next callback would count them again.
    EXPECT_EQ(0.0f, atom.m_slipImpulse[0]);
    EXPECT_EQ(0.0f, atom.m_frictionImpulse[1]);
    // Wheel 2 was given a slip impulse of 50, which must not turn it while it is blocked.
    EXPECT_EQ(0.0f, t.m_car->m_wheelsInfo[2].m_spinVelocity);
    EXPECT_EQ(0.0f, t.m_car->m_wheelsInfo[2].m_spinAngle);
    EXPECT_EQ(0.0f, t.m_car->m_wheelsInfo[0].m_sideForce);

    s.removeFromWorld();
    EXPECT_EQ(0, t.m_chassis->getNumConstraints());
    for (const WheelData& d : s.m_wheelData)
    {
        EXPECT_EQ(ZV_NULL, d.m_frictionConstraint);
        EXPECT_EQ(0, d.m_axle.m_numWheelsOnGround);
    }
    EXPECT_EQ(ZV_NULL, s.m_world);
    // Puts the simulation back, so that the car's removeFromWorld in the destructor again meets
    // one that is in a world.
    t.m_simulation->addToWorld(t.m_world);
}

TEST(zvpVehiclePerWheelSimulation, RefusedStepsChangeNothing)
{
    PerWheelWorld t;
    t.start();
    for (int w = 0; w < 4; w++)
        t.place(w, t.m_ground);
    // Shares the chassis but is neither initialised nor added to the world; it serves only as a
    // vehicle that does not own the simulation.
    zvpVehicleInstance* other = zvTest::makeCar(t.m_chassis, t.m_setup);
    zvpVehicleJobResults results;
    zvpVehicleAerodynamics::AerodynamicsDragOutput drag;
    drag.m_aerodynamicsForce.setZero();
    drag.m_aerodynamicsTorque.setZero();
    zvArray<zvReal> forces;
    // Forces other than 0, so a step that was not refused would show in the chassis velocity.
    for (int i = 0; i < 4; i++)
        forces.pushBack(1000.0f);
    const zvpVehicleSimulation::SimulationInput input = {drag, forces, forces};
    struct Row
    {
        zvpVehicleInstance* m_vehicle;
        zvpVehicleJobResults* m_results;
        int m_numWheels;
        zvUint32 m_id;
    };
    // In turn: a results block, a vehicle that is not the simulation's own, and 5 wheels against
    // the 4 records made by init().
    const Row rows[] = {
        {t.m_car, &results, 4, 0x7FE7D20E}, {other, ZV_NULL, 4, 0x7FE7D20F}, {t.m_car, ZV_NULL, 5, 0x7FE7D20D}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.m_id);
        t.m_car->m_data->m_numWheels = zvInt8(r.m_numWheels);
        zvTest::MessageCapture capture;
        t.m_simulation->simulateVehicle(r.m_vehicle, zvStepInfo(0.0f, DT), input, r.m_results);
        EXPECT_TRUE(capture.hasId(r.m_id));
        EXPECT_EQ(0, t.m_chassis->getNumConstraints());
        EXPECT_TRUE(t.m_chassis->getLinearVelocity().allExactlyEqual<3>(zvVector4f(0, 0, 0)));
    }
    // The real count is put back before the car is torn down.
    t.m_car->m_data->m_numWheels = 4;
    other->removeReference();
}

TEST(zvpVehiclePerWheelSimulation, StepsAsAnActionInASteppingWorld)
{
    PerWheelWorld t;
    // Swapped before start(), so init() sees the ray cast; from here on contacts come from the
    // world and not from place().
    t.m_car->m_wheelCollide->removeReference();
    t.m_car->m_wheelCollide = new zvpVehicleRayCastWheelCollide;
    t.start();
    t.m_world->addAction(t.m_car);
    zvTest::MessageCapture capture;
    // The world has to be unmarked for stepping and is marked again below for the checks and the
    // removal. The 120 steps cover 2 seconds.
    t.m_world->unmarkForWrite();
    for (int i = 0; i < 120; i++)
        ASSERT_EQ(t.m_world->stepDeltaTime(DT), ZV_STEP_RESULT_SUCCESS);
    t.m_world->markForWrite();
    // Made and removed inside the step without a deferred operation.
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(4, t.m_chassis->getNumConstraints());
    for (const zvpVehicleInstance::WheelInfo& w : t.m_car->m_wheelsInfo)
        EXPECT_EQ(t.m_ground, w.m_contactBody);
    // The car stops being an action before it leaves the world, and its constraints must go with
    // it.
    t.m_world->removeAction(t.m_car);
    t.m_car->removeFromWorld();
    EXPECT_EQ(0, t.m_chassis->getNumConstraints());
}
