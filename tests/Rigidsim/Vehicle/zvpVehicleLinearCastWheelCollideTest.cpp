/*
 * Checks the wheel collide that sweeps a wheel shape along the suspension, against a flat ground,
 * an added block and hand-made hits. Each wheel state pairs a shape with an AABB phantom around
 * the wheel at full extension; the phantom's overlaps become cast commands, and the closest hit
 * becomes the wheel's output. The phantoms must therefore be in the world and moved to the chassis
 * before anything is cast, which start takes care of. Other cases cover shapes supplied by the
 * user, cloning onto a second chassis, and agreement with the ray cast version.
 */
#include <Rigidsim/Vehicle/WheelCollide/LinearCast/zvpVehicleLinearCastWheelCollide.h>

#include <Rigidsim/Collide/Query/Multithreaded/zvpPairLinearCastCommand.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPoint.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/Phantom/zvpSimpleShapePhantom.h>
#include <Rigidsim/Vehicle/WheelCollide/RayCast/zvpVehicleRayCastWheelCollide.h>
#include <Support/zvTestSupport.h>

#include "zvpVehicleCastCar.h"

#include <gtest/gtest.h>

#include <span>

namespace
{
    typedef zvpVehicleWheelCollide::CollisionDetectionWheelOutput Output;
    typedef zvTest::CastCar<zvpVehicleLinearCastWheelCollide> LinearCar;
    const zvReal L = 0.5f, R = 0.4f, W = 0.2f;

    /// The car initialised, its phantoms in the world and moved to the chassis.
    void start(LinearCar& car)
    {
        // The order matters: init creates the phantoms, addToWorld lets them collect overlaps, and
        // the update moves them to the chassis. A failed ASSERT leaves only this helper, not the
        // calling test.
        ASSERT_EQ(ZV_SUCCESS, car.m_vehicle->init());
        car.m_vehicle->addToWorld(car.m_world.world());
        car.m_vehicle->updateBeforeCollisionDetection();
    }

    /// Cylinders drawn with the finest virtual rim: a wheel on a plane rests on a rim vertex
    /// 1 - cos(0.5 / 22.5) below its radius, 1e-4 for these wheels (the default 16 segments sink it 7e-3).
    struct FineCylinders
    {
        // The segment count is global to all cylinders, so the destructor has to put 16 back for
        // the tests that follow. Declared ahead of the cars, the object also outlives them.
        FineCylinders() { zvpCylinderShape::setNumberOfVirtualSideSegments(128); }
        ~FineCylinders() { zvpCylinderShape::setNumberOfVirtualSideSegments(16); }
    };

    zvpRootCdPoint makeHit(const zvpCollidable* b, zvReal distance, const zvVector4f& position)
    {
        // The normal's fourth component is the distance, which a cast result uses for the fraction
        // of the sweep. Both sides hold the same collidable but different keys, 0 and 7, so a
        // check can tell whose key was copied.
        zvpRootCdPoint hit;
        hit.m_contact.setPosition(position);
        zvVector4f normal(0, 1, 0, distance);
        hit.m_contact.setSeparatingNormal(normal);
        hit.m_rootCollidableA = b;
        hit.m_shapeKeyA = 0;
        hit.m_rootCollidableB = b;
        hit.m_shapeKeyB = 7;
        return hit;
    }
} // namespace

TEST(zvpVehicleLinearCastWheelCollide, DefaultCylindersSweepToTheGroundAndMeetItOnTheMidPlane)
{
    FineCylinders fine;
    LinearCar car;
    start(car);
    zvpVehicleLinearCastWheelCollide& c = *car.m_collide;
    EXPECT_EQ(zvpVehicleWheelCollide::LINEAR_CAST_WHEEL_COLLIDE, c.m_type);
    ASSERT_EQ(4, c.m_wheelStates.getSize());
    zvArray<zvpPhantom*> phantoms;
    c.getPhantoms(phantoms);
    ASSERT_EQ(4, phantoms.getSize());
    for (int w = 0; w < 4; w++)
    {
        const zvpVehicleLinearCastWheelCollide::WheelState& s = c.m_wheelStates[w];
        EXPECT_EQ(s.m_phantom, phantoms[w]);
        ASSERT_EQ(zvcdShapeType::CYLINDER, s.m_shape->getType());
        const zvpCylinderShape* cyl = static_cast<const zvpCylinderShape*>(s.m_shape);
        // End points at z = 0.1 and -0.1 make the axis the wheel's local z and the width 0.2. The
        // convex radius checked below is 0, so no extra skin enlarges the wheel beyond R.
        EXPECT_TRUE(cyl->getVertex(0).allExactlyEqual<3>(zvVector4f(0, 0, W / 2)));
        EXPECT_TRUE(cyl->getVertex(1).allExactlyEqual<3>(zvVector4f(0, 0, -W / 2)));
        EXPECT_EQ(R, cyl->getCylinderRadius());
        EXPECT_EQ(0.0f, cyl->getRadius());
        // The cylinder's axis is the axle (the chassis's right, world -x here).
        EXPECT_NEAR(-1.0f, s.m_transform.getRotation().getColumn<2>().getComponent<0>(), 1e-6f);
        EXPECT_TRUE(s.m_transform.getTranslation().allExactlyEqual<3>(car.m_vehicle->m_wheelsInfo[w].m_hardPointWs));
        // The phantom is the wheel at full extension, and it holds the ground only.
        const zvAabb& box = s.m_phantom->getAabb();
        // The hard point is at height 0.8 and the extended wheel's centre 0.5 below it, so the box
        // spans -0.1 to 0.7 and dips below the ground surface at 0.
        EXPECT_NEAR(0.8f - L - R, box.m_min.getComponent<1>(), 1e-5f);
        EXPECT_NEAR(0.8f - L + R, box.m_max.getComponent<1>(), 1e-5f);
        // A wheel has one command per overlapping collidable, so with the ground alone the four
        // wheels make four commands in total.
        ASSERT_EQ(1, c.getNumCommands(zvUint8(w)));
        EXPECT_EQ(car.m_ground->getCollidable(), s.m_phantom->getOverlappingCollidables()[0]);
    }
    EXPECT_EQ(4, c.getTotalNumCommands());

    Output out[4];
    // Sinking at 1 m/s gives a closing speed of -1: negative values mean that the suspension is
    // being shortened.
    car.m_chassis->setLinearVelocity(zvVector4f(0, -1.0f, 0));
    c.collide(0.01f, car.m_vehicle, out);
    for (int w = 0; w < 4; w++)
    {
        SCOPED_TRACE(w);
        // The cylinder's bottom starts 0.4 above the ground: fraction 0.8 of L, as the ray finds.
        EXPECT_EQ(car.m_ground, out[w].m_contactBody);
        EXPECT_NEAR(0.8f - R, out[w].m_currentSuspensionLength, 1e-4f);
        EXPECT_NEAR(1.0f, out[w].m_suspensionScalingFactor, 1e-5f);
        EXPECT_NEAR(-1.0f, out[w].m_suspensionClosingSpeed, 1e-4f);
        zvVector4f local;
        // A cylinder on flat ground can touch it anywhere along its width. The output uses the
        // wheel's middle plane, so in wheel space the contact's z must be 0.
        local.setTransformedInversePos(c.m_wheelStates[w].m_transform, out[w].m_contactPoint.getPosition());
        EXPECT_NEAR(0.0f, local.getComponent<2>(), 1e-6f);
        EXPECT_EQ(ZV_INVALID_SHAPE_KEY, out[w].m_contactShapeKey[1]);
    }

    // Lifted clear: every phantom overlaps nothing, no commands and the no-hit output.
    car.m_chassis->setPosition(zvVector4f(0, 5, 0));
    // The phantoms follow the chassis through this call; without it they would still hold their
    // overlaps from the old place.
    car.m_vehicle->updateBeforeCollisionDetection();
    EXPECT_EQ(0, c.getTotalNumCommands());
    // Null commands are acceptable here only because the wheel has no overlaps, so there is no
    // command to read.
    EXPECT_EQ(ZV_NULL, c.getClosestHit(0, ZV_NULL));
    c.collide(0.01f, car.m_vehicle, out);
    // The array still holds the ground hits from before, so this also shows that a miss overwrites
    // an earlier result.
    for (const Output& o : out)
    {
        EXPECT_EQ(ZV_NULL, o.m_contactBody);
        EXPECT_EQ(L, o.m_currentSuspensionLength);
    }
}

TEST(zvpVehicleLinearCastWheelCollide, HitConversionScalesTheFractionByTheSuspensionLength)
{
    LinearCar car;
    start(car);
    zvpVehicleLinearCastWheelCollide& c = *car.m_collide;
    struct Row
    {
        zvReal m_fraction;
        bool m_entity;
        zvReal m_length;
    };
    // The length is the fraction times 0.5, so 0.3 gives 0.15. The last row hits a phantom, which
    // is no rigid body: the hit is reported and handled as a miss, with the full length of 0.5.
    const Row rows[] = {{1.0f, true, L}, {0.0f, true, 0.0f}, {0.3f, true, 0.3f * L}, {0.3f, false, L}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.m_fraction);
        const zvpCollidable* b =
            r.m_entity ? car.m_ground->getCollidable() : c.m_wheelStates[1].m_phantom->getCollidable();
        const zvpRootCdPoint hit = makeHit(b, r.m_fraction, zvVector4f(0.8f, 0.0f, 1.4f));
        Output o;
        // The filler 3 differs from both the hit's key and the invalid key, so untouched entries
        // can be recognised.
        for (zvUint32& key : o.m_contactShapeKey)
            key = 3;
        zvTest::MessageCapture capture;
        c.getCollisionOutputFromCastResult(car.m_vehicle, 0, hit, o);
        EXPECT_EQ(!r.m_entity, capture.hasId(0x1F3B75D4));
        EXPECT_NEAR(r.m_length, o.m_currentSuspensionLength, 1e-6f);
        EXPECT_EQ(r.m_entity ? car.m_ground : ZV_NULL, o.m_contactBody);
        if (r.m_entity)
        {
            EXPECT_EQ(7u, o.m_contactShapeKey[0]);
            EXPECT_EQ(ZV_INVALID_SHAPE_KEY, o.m_contactShapeKey[1]);
            EXPECT_EQ(3u, o.m_contactShapeKey[2]) << "the other keys are not written";
            // The contact point keeps the raw fraction as its distance, 0.3 in the third row,
            // although the suspension length beside it is scaled to 0.15.
            EXPECT_EQ(r.m_fraction, o.m_contactPoint.getDistance());
        }
    }
}

TEST(zvpVehicleLinearCastWheelCollide, BatchCommandsAndTheClosestHitOfAWheel)
{
    LinearCar car;
    // A second body under wheel 0 only: that wheel gets two commands.
    zvpBoxShape* step = new zvpBoxShape(zvVector4f(0.3f, 0.1f, 0.3f), 0.0f);
    zvpRigidBody* block = car.addBody(step, zvpMotion::MOTION_FIXED, zvVector4f(-0.8f, 0.1f, 1.4f));
    start(car);
    zvpVehicleLinearCastWheelCollide& c = *car.m_collide;
    ASSERT_EQ(5, c.getTotalNumCommands());

    zvpPairLinearCastCommand commands[5];
    zvpRootCdPoint results[5];
    // Raw memory, because the build call constructs the collidables in place; the test must then
    // run their destructors itself. There is one collidable per wheel, but one command and one
    // result per overlap.
    alignas(zvpCollidable) unsigned char storage[4 * sizeof(zvpCollidable)];
    zvpCollidable* swept = reinterpret_cast<zvpCollidable*>(storage);
    ASSERT_EQ(5, c.buildLinearCastCommands(car.m_vehicle, ZV_NULL, swept, commands, results));
    // Commands are packed wheel by wheel in the order of the overlaps: 0 and 1 belong to wheel 0,
    // then 2, 3 and 4 to wheels 1, 2 and 3.
    int index = 0;
    for (int w = 0; w < 4; w++)
    {
        EXPECT_EQ(c.m_wheelStates[w].m_shape, swept[w].getShape());
        EXPECT_EQ(0u, swept[w].getBroadPhaseHandle()->getCollisionFilterInfo());
        for (int j = 0; j < c.getNumCommands(zvUint8(w)); j++, index++)
        {
            const zvpPairLinearCastCommand& cmd = commands[index];
            EXPECT_EQ(&swept[w], cmd.m_collidableA);
            EXPECT_EQ(c.m_wheelStates[w].m_phantom->getOverlappingCollidables()[j], cmd.m_collidableB);
            EXPECT_EQ(&results[index], cmd.m_results);
            // There is room for a single result, and the count starts at 0, so a command that
            // found nothing is recognised as a miss.
            EXPECT_EQ(1, cmd.m_resultsCapacity);
            EXPECT_EQ(0, cmd.m_numResultsOut);
            EXPECT_EQ(0, cmd.m_startPointResultsCapacity);
            EXPECT_TRUE(cmd.m_from.allExactlyEqual<3>(c.m_wheelStates[w].m_transform.getTranslation()));
            EXPECT_TRUE(cmd.m_to.allExactlyEqual<3>(c.m_wheelStates[w].m_to));
        }
    }
    for (zvpCollidable& s : std::span(swept, 4))
        s.~zvpCollidable();

    // Wheel 0's two commands: none written, then one, then an equal and a nearer distance.
    const zvVector4f p(0, 0, 0);
    EXPECT_EQ(ZV_NULL, c.getClosestHit(0, commands));
    results[1] = makeHit(car.m_ground->getCollidable(), 0.6f, p);
    commands[1].m_numResultsOut = 1;
    EXPECT_EQ(&results[1], c.getClosestHit(0, commands));
    results[0] = makeHit(block->getCollidable(), 0.6f, p);
    commands[0].m_numResultsOut = 1;
    EXPECT_EQ(&results[0], c.getClosestHit(0, commands)) << "a tie keeps the earlier command";
    // With 0.2 against 0.6 the later command wins, so the order of commands decides only a tie.
    results[1].m_contact.getSeparatingNormal().setW(zvSimdReal(0.2f));
    EXPECT_EQ(&results[1], c.getClosestHit(0, commands));

    car.m_vehicle->removeFromWorld();
    car.m_world->removeEntity(block);
    step->removeReference();
}

TEST(zvpVehicleLinearCastWheelCollide, UserShapesAreCheckedOnlyWhenTheyAreCylinders)
{
    zvpBoxShape* box = new zvpBoxShape(zvVector4f(R, R, W / 2), 0.0f);
    zvpCylinderShape* exact = new zvpCylinderShape(zvVector4f(0, 0, W / 2), zvVector4f(0, 0, -W / 2), R);
    // An excess of 1e-6 is already reported, so the sizes have to match more closely than that. It
    // is well above the float spacing at 0.1 and 0.4 and is not lost in rounding.
    zvpCylinderShape* wide = new zvpCylinderShape(zvVector4f(0, 0, W / 2 + 1e-6f), zvVector4f(0, 0, -W / 2), R);
    zvpCylinderShape* large = new zvpCylinderShape(zvVector4f(0, 0, W / 2), zvVector4f(0, 0, -W / 2), R + 1e-6f);
    struct Row
    {
        const zvpShape* m_odd;
        const char* m_text;
    };
    // A null text means that no report is expected. The box passes because its size is not checked
    // at all, the exact cylinder because it matches.
    const Row rows[] = {{box, ZV_NULL},
                        {exact, ZV_NULL},
                        {wide, "Provided wheel shape has wrong width."},
                        {large, "Provided wheel shape has wrong radius."}};
    for (const Row& r : rows)
    {
        LinearCar car;
        zvArray<const zvpShape*> shapes;
        for (int i = 0; i < 4; i++)
            shapes.pushBack(i == 2 ? r.m_odd : exact);
        car.m_collide->setWheelShapes(car.m_vehicle, shapes);
        zvTest::MessageCapture capture;
        ASSERT_EQ(ZV_SUCCESS, car.m_vehicle->init());
        EXPECT_EQ(r.m_text != ZV_NULL, capture.hasId(0x9FEE4145));
        if (r.m_text != ZV_NULL)
        {
            EXPECT_TRUE(capture.contains(r.m_text));
        }
        EXPECT_EQ(r.m_odd, car.m_collide->m_wheelStates[2].m_shape) << "kept after the report";
    }

    // Too few shapes store none; states of the wrong size are replaced by default cylinders.
    {
        LinearCar car;
        zvArray<const zvpShape*> shapes;
        shapes.pushBack(box);
        zvTest::MessageCapture capture;
        // One shape for four wheels is refused as a whole: the list is not stored in part, and the
        // states stay empty.
        car.m_collide->setWheelShapes(car.m_vehicle, shapes);
        EXPECT_TRUE(capture.hasId(0x5EFE3917));
        EXPECT_TRUE(car.m_collide->m_wheelStates.isEmpty());
        car.m_collide->m_wheelStates.setSize(1);
        car.m_collide->m_wheelStates[0] = {ZV_NULL, box, zvTransformf::getIdentity(), zvVector4f()};
        // Writing the state by hand takes no reference on the box, so one is added for the state
        // to give up when init replaces it.
        box->addReference();
        ASSERT_EQ(ZV_SUCCESS, car.m_vehicle->init());
        EXPECT_TRUE(capture.contains("Wheel states set to the wrong size."));
        ASSERT_EQ(4, car.m_collide->m_wheelStates.getSize());
        for (const auto& s : car.m_collide->m_wheelStates)
            EXPECT_EQ(zvcdShapeType::CYLINDER, s.m_shape->getType());
    }
    // The creation references are dropped last, after the cars of all the cases have been
    // destroyed.
    for (zvpShape* s : std::initializer_list<zvpShape*>{box, exact, wide, large})
        s->removeReference();
}

TEST(zvpVehicleLinearCastWheelCollide, CloneNeedsAnAabbPhantomPerWheel)
{
    LinearCar car;
    start(car);
    zvpVehicleLinearCastWheelCollide& c = *car.m_collide;
    zvpRigidBody* chassis = car.newBody(car.m_box, zvpMotion::MOTION_BOX_INERTIA, zvVector4f(5, 1, 0));
    zvArray<zvpPhantom*> phantoms;
    // The wheel collide's clone does not copy phantoms itself; it expects them ready made, one per
    // wheel and in wheel order.
    for (const auto& s : c.m_wheelStates)
        phantoms.pushBack(s.m_phantom->clone());
    zvArray<zvpPhantom*> few;
    few.pushBack(phantoms[0]);
    zvpSimpleShapePhantom* shaped = new zvpSimpleShapePhantom(car.m_box, zvTransformf::getIdentity());
    zvArray<zvpPhantom*> wrong = phantoms;
    // The right number but the wrong kind in the last place, so three good entries come before the
    // one that makes the clone fail.
    wrong[3] = shaped;
    for (const zvArray<zvpPhantom*>* list : {&few, &wrong})
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(ZV_NULL, c.clone(*chassis, *list));
        EXPECT_TRUE(capture.hasId(0x1FFE7EA3));
    }
    shaped->removeReference();

    zvpVehicleLinearCastWheelCollide* copy =
        static_cast<zvpVehicleLinearCastWheelCollide*>(c.clone(*chassis, phantoms));
    ASSERT_NE(ZV_NULL, copy);
    EXPECT_EQ(chassis->getCollidable(), copy->m_rejectChassisListener.m_chassis);
    for (int w = 0; w < 4; w++)
    {
        EXPECT_EQ(phantoms[w], copy->m_wheelStates[w].m_phantom);
        EXPECT_EQ(c.m_wheelStates[w].m_shape, copy->m_wheelStates[w].m_shape);
        const zvArray<zvpPhantomOverlapListener*>& listeners = phantoms[w]->getPhantomOverlapListeners();
        // These phantoms were partly in the refused lists too, so a count of exactly 1 shows that
        // a failed clone leaves no listener attached.
        ASSERT_EQ(1, listeners.getSize());
        EXPECT_EQ(&copy->m_rejectChassisListener, listeners[0]);
    }
    // The copy goes first, while the test's own references still keep alive the phantoms its
    // listener is attached to.
    copy->removeReference();
    for (zvpPhantom* p : phantoms)
        p->removeReference();
}

TEST(zvpVehicleLinearCastWheelCollide, RayAndLinearCastCarsSettleAlikeOnFlatGround)
{
    FineCylinders fine;
    zvTest::CastCar<zvpVehicleRayCastWheelCollide> ray(zvVector4f(0, 1.0f, 0));
    LinearCar linear(zvVector4f(0, 1.0f, 0));
    ASSERT_EQ(ZV_SUCCESS, ray.m_vehicle->init());
    ray.m_vehicle->addToWorld(ray.m_world.world());
    start(linear);
    for (int i = 0; i < 300; i++)
    {
        ray.step();
        linear.step();
        // Compared at every step and not only at rest, so the drop and the landing have to agree
        // as well. The tolerance is the size of the error left by the fine rim; the default rim
        // would exceed it.
        for (int w = 0; w < 4; w++)
            ASSERT_NEAR(ray.m_vehicle->m_wheelsInfo[w].m_currentSuspensionLength,
                        linear.m_vehicle->m_wheelsInfo[w].m_currentSuspensionLength, 1e-4f)
                << "step " << i << " wheel " << w;
    }
    // Rules out two cars that agree only because both hang in the air with their suspensions at
    // full length.
    EXPECT_EQ(linear.m_ground, linear.m_vehicle->m_wheelsInfo[0].m_contactBody);
}
