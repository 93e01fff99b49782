// A tracker scan of a stepping world finds a layout for every type the rigid-body tables list.

#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

#include <Common/Base/Memory/Allocator/Malloc/zvMallocAllocator.h>
#include <Common/Base/Memory/Tracker/Default/zvDefaultMemoryTracker.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutCalculator.h>
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerSnapshotUtil.h>
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsRecordsGolden.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/Action/zvpBinaryAction.h>
#include <Rigidsim/Vehicle/WheelCollide/RayCast/zvpVehicleRayCastWheelCollide.h>
#include <Support/zvRecordsGolden.h>
#include <Support/zvTestSupport.h>

#include "../../Utilities/Registration/zvRigidsimUtilitiesRecordsGolden.h"
#include "../zvpVehicleTestSupport.h"
#include "zvRigidsimVehicleRecordsGolden.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
    /// Pulls its two bodies' velocities towards each other.
    class PairDamper : public zvpBinaryAction
    {
    public:
        // Both entities must be rigid bodies, since applyAction casts them without a check.
        PairDamper(zvpEntity* a, zvpEntity* b) : zvpBinaryAction(a, b) {}
        void applyAction(const zvStepInfo&) override
        {
            zvpRigidBody* a = static_cast<zvpRigidBody*>(m_entityA);
            zvpRigidBody* b = static_cast<zvpRigidBody*>(m_entityB);
            zvVector4f d;
            // The difference is b's velocity minus a's, so a is pushed along it and b against it.
            // The impulses are equal and opposite and leave the total momentum unchanged. With
            // masses of 1, a at rest and b at 2, the impulse is 0.02 and the velocities become
            // 0.02 and 1.98.
            d.setSub(b->getLinearVelocity(), a->getLinearVelocity());
            d.mul(zvSimdReal::fromFloat(0.01f));
            a->applyLinearImpulse(d);
            d.setNeg<4>(d);
            b->applyLinearImpulse(d);
        }
        // Returns null, so this action cannot take part in copying a world.
        zvpAction* clone(const zvArray<zvpEntity*>&, const zvArray<zvpPhantom*>&) const override { return ZV_NULL; }
    };
} // namespace

// 100 boxes on fixed ground, every tenth pair joined by a ball-and-socket constraint and every other tenth pair
// by a damping action, and a car, stepped under a default tracker; a scan of every tracked block then names no type
// of the dynamics, utilities and vehicle tables among the types it found no layout for.
TEST(zvpTrackedWorld, ScanFindsTheLayoutsOfTheTables)
{
    zvModuleRegistration::registerModule();
    // The tracker gets the malloc allocator for its own use and is installed before the world is
    // built, so that the allocations below happen while it is the current instance.
    zvDefaultMemoryTracker* tracker = new zvDefaultMemoryTracker(zvMallocAllocator::s_defaultMallocAllocator);
    zvMemoryTracker::setInstance(tracker);
    int numBlocks = 0;
    // Opened before the world is built and read on the last line, so the messages of the whole run
    // are collected, those of the teardown included.
    zvTest::MessageCapture capture;
    {
        zvpWorld* world = zvTest::newSteppingWorld();
        // The sizes are half extents: 0.5 in y with the body at y -0.5 puts the top of the ground
        // at 0.
        zvpBoxShape* groundShape = new zvpBoxShape(zvVector4f(40.0f, 0.5f, 40.0f, 0.0f), 0.0f);
        zvpBoxShape* boxShape = new zvpBoxShape(zvVector4f(0.4f, 0.4f, 0.4f, 0.0f), 0.0f);
        std::vector<zvpRigidBody*> bodies;
        bodies.push_back(
            zvTest::newTestBody(groundShape, zvpMotion::MOTION_FIXED, zvVector4f(0.0f, -0.5f, 0.0f), 0.0f));
        world->addEntity(bodies.back());
        // Two layers of 50 boxes, ten along x and five along z. For i = 57, x is 7 * 2 - 9 = 5, y
        // is 0.5 + 1 = 1.5 and z is 0 * 2 + 6 = 6. With half extents of 0.4 the boxes start clear
        // of the ground and of each other.
        for (int i = 0; i < 100; i++)
        {
            const zvVector4f at(zvReal(i % 10) * 2.0f - 9.0f, 0.5f + zvReal(i / 50), zvReal(i / 10 % 5) * 2.0f + 6.0f);
            bodies.push_back(zvTest::newTestBody(boxShape, zvpMotion::MOTION_BOX_INERTIA, at, 1.0f));
            world->addEntity(bodies.back());
        }
        std::vector<zvpConstraintInstance*> constraints;
        std::vector<zvpAction*> actions;
        // Index 0 is the ground, so the boxes begin at 1. i takes the values 1, 11, ... 91; bodies
        // i and i + 1 get the constraint, i + 2 and i + 3 the damper. The largest index used is
        // 94, and each group of four lies in one row along x.
        for (int i = 1; i + 1 < 101; i += 10)
        {
            zvpBallAndSocketConstraintData* data = new zvpBallAndSocketConstraintData;
            // Neighbours stand 2 apart along x, so the pivots at +1 and -1 meet halfway: boxes at
            // x -9 and -7 share the point -8, and the joint starts without error.
            data->setInBodySpace(zvVector4f(1.0f, 0.0f, 0.0f), zvVector4f(-1.0f, 0.0f, 0.0f));
            constraints.push_back(world->createAndAddConstraintInstance(bodies[i], bodies[i + 1], data));
            // The test gives up its own reference to the data here but keeps the constraint
            // pointer, whose reference is released in the teardown.
            data->removeReference();
            zvpAction* damper = new PairDamper(bodies[i + 2], bodies[i + 3]);
            world->addAction(damper);
            actions.push_back(damper);
        }

        const zvTest::CarSetup setup;
        zvpRigidBodyCinfo c;
        c.m_shape = new zvpBoxShape(zvVector4f(1.0f, 0.5f, 2.0f, 0.0f), 0.0f);
        c.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
        c.m_mass = setup.m_mass;
        // At z -6 with a half length of 2 the car covers z -8 to -4, well away from the boxes,
        // which begin at z 5.6.
        c.m_position.set(0.0f, 1.0f, -6.0f);
        c.m_inertiaTensor.setDiagonal(setup.m_mass, setup.m_mass, setup.m_mass);
        bodies.push_back(new zvpRigidBody(c));
        // The creation reference is dropped only after the body has been built from c. The cast is
        // there because the construction info holds the shape as a pointer to const.
        const_cast<zvpShape*>(c.m_shape)->removeReference();
        zvpVehicleInstance* car = zvTest::makeCar(bodies.back(), setup);
        // makeCar has already supplied a wheel collide. Its reference goes before the pointer is
        // overwritten, and the new object's creation reference passes to the vehicle. The swap
        // comes before init(), so the vehicle is initialised with the ray cast version.
        car->m_wheelCollide->removeReference();
        car->m_wheelCollide = new zvpVehicleRayCastWheelCollide;
        ASSERT_EQ(ZV_SUCCESS, car->init());
        car->addToWorld(world);
        // The car is registered twice, as a vehicle through addToWorld and as an action here, and
        // the teardown undoes both in the opposite order.
        world->addAction(car);

        // The write mark is given up for the stepping and taken back afterwards, before the scan
        // and the removals. The 60 steps simulate one second.
        world->unmarkForWrite();
        for (int i = 0; i < 60; i++)
            ASSERT_EQ(world->stepDeltaTime(1.0f / 60.0f), ZV_STEP_RESULT_SUCCESS);
        world->markForWrite();

        // The scan has to run while the world, the constraints, the actions and the car are still
        // alive, since blocks already freed would not be there to find.
        zvTrackerScanSnapshot* scan = zvTrackerSnapshotUtil::createSnapshot();
        ASSERT_NE(scan, nullptr);
        // Only the count is kept, as the snapshot itself is released on the next line.
        numBlocks = scan->getBlocks().getSize();
        scan->removeReference();

        // Things are detached from the world while it still exists, and the world goes before the
        // bodies and shapes, for which the test holds references of its own.
        world->removeAction(car);
        car->removeFromWorld();
        car->removeReference();
        for (zvpAction* action : actions)
        {
            world->removeAction(action);
            action->removeReference();
        }
        for (zvpConstraintInstance* constraint : constraints)
            constraint->removeReference();
        world->removeReference();
        for (zvpRigidBody* body : bodies)
        {
            // The world has been released by now, so each body is marked for write individually
            // before its reference is dropped.
            body->markForWrite();
            body->removeReference();
        }
        boxShape->removeReference();
        groundShape->removeReference();
    }
    // The scope above has closed, so its objects are released before the tracker is taken out.
    // Uninstalling comes before the delete; otherwise the current instance would point at a
    // destroyed object.
    zvMemoryTracker::setInstance(ZV_NULL);
    delete tracker;

    // Shows that the scan really covered a populated world. An empty scan would lack no layout and
    // satisfy the last check without testing anything.
    EXPECT_GT(numBlocks, 300);
    // The three tables are merged into one set, so a type listed in more than one of them counts
    // once.
    std::set<std::string> listed = zvTest::goldenLayoutNames(zvpDynamicsRecordsGolden);
    listed.merge(zvTest::goldenLayoutNames(zvpTest::s_vehicleRecordsGolden));
    listed.merge(zvTest::goldenLayoutNames(zvpTest::s_utilitiesRecordsGolden));
    // Guards the final check against an empty or incomplete name set, with one type from the
    // dynamics table and one from the vehicle table as samples.
    ASSERT_TRUE(listed.count("zvpEntity") && listed.count("zvpVehicleInstance"));
    // Building, stepping, scanning and freeing the world report nothing but the layouts the scan lacked.
    zvTest::expectNoMissingLayoutOf(capture.lines(), listed);
}
