/*
 * Checks that a vehicle's wheels find the ground by ray casts and that the results become
 * suspension lengths, speeds and contact bodies. The tests with a vehicle in the world follow one
 * order: init, addToWorld, updateBeforeCollisionDetection, which sets the world-space rays in
 * m_wheelsInfo, then collide, which fills one output per wheel. After the chassis moves, the
 * update has to run again before the next collide. Expected values come from hand-worked
 * fractions, made-up cast results, a brute-force search over the bodies and a force balance at
 * rest.
 */
#include <Rigidsim/Vehicle/WheelCollide/RayCast/zvpVehicleRayCastWheelCollide.h>

#include <Common/Base/Config/zvOptionalComponent.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/HeightField/StorageSampledHeightField/zvpStorageSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastOutput.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/Phantom/zvpSimpleShapePhantom.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpPhantomTestWorld.h>

#include "zvpVehicleCastCar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
    typedef zvpVehicleWheelCollide::CollisionDetectionWheelOutput Output;
    // L is the rest length of the suspension and R the wheel radius. A ray is L + R = 0.9 long, so
    // a hit at fraction f gives the length 0.9 f - 0.4.
    const zvReal L = 0.5f, R = 0.4f;

    typedef zvTest::CastCar<zvpVehicleRayCastWheelCollide> RayCar;
} // namespace

TEST(zvpVehicleRayCastWheelCollide, HitAndNoHitOutputs)
{
    RayCar car;
    ASSERT_EQ(ZV_SUCCESS, car.m_vehicle->init());
    car.m_vehicle->addToWorld(car.m_world.world());
    zvpVehicleInstance& v = *car.m_vehicle;
    car.m_chassis->setLinearVelocity(zvVector4f(0, -1.0f, 0));
    v.updateBeforeCollisionDetection();

    // The phantom holds the ground only: never the own chassis.
    const zvArray<zvpCollidable*>& overlaps = car.m_collide->m_phantom->getOverlappingCollidables();
    ASSERT_EQ(1, overlaps.getSize());
    EXPECT_EQ(car.m_ground->getCollidable(), overlaps[0]);

    // With f = 0.8 / 0.9 the ray meets the ground after 0.8, and taking off the radius leaves a
    // length of 0.4. The chassis falls at 1 against a normal of +y, hence the closing speed of -1.
    Output out[4];
    car.m_collide->collide(0.01f, &v, out);
    for (int w = 0; w < 4; w++)
    {
        // Hard points at y 0.8 over the ground's top at 0: f = 0.8 / 0.9.
        EXPECT_EQ(car.m_ground, out[w].m_contactBody);
        EXPECT_NEAR(0.8f - R, out[w].m_currentSuspensionLength, 1e-5f);
        EXPECT_NEAR(0.0f, out[w].m_contactPoint.getPosition().getComponent<1>(), 1e-5f);
        EXPECT_EQ(out[w].m_currentSuspensionLength, out[w].m_contactPoint.getSeparatingNormal().getComponent<3>());
        EXPECT_NEAR(1.0f, out[w].m_suspensionScalingFactor, 1e-6f) << "N . D = -1";
        EXPECT_NEAR(-1.0f, out[w].m_suspensionClosingSpeed, 1e-5f) << "the relative normal speed";
        EXPECT_EQ(car.m_ground->getMaterial().getFriction(), out[w].m_contactFriction);
    }

    // Synthetic cast results: fraction f and 0, a clipped normal, a non-entity and a missing hit.
    struct Row
    {
        // The first four fields are the input and the last three the expected output. m_id is 0
        // for a usable hit; otherwise it is the message that must be reported, and the wheel is
        // then expected to have no body.
        zvReal m_fraction;
        zvVector4f m_normal;
        const zvpCollidable* m_root;
        zvUint32 m_id;
        zvReal m_length, m_closing, m_scaling;
    };
    // Makes the sideways normal unit length while its y part is 0.05. Dividing by that slope would
    // scale by 1 / 0.05 = 20, but the row expects the limited 10 and a closing speed of 0.
    const zvReal s = std::sqrt(1.0f - 0.05f * 0.05f);
    // A hit nearer than the radius gives a negative length that is not clamped: 0.9 * 0.3 - 0.4 =
    // -0.13, and fraction 0 gives -0.4. The last two rows fall back to the rest length, although
    // the fourth has a fraction of 0.5.
    const Row rows[] = {
        {0.3f, zvVector4f(0, 1, 0), car.m_ground->getCollidable(), 0, (L + R) * 0.3f - R, -1.0f, 1.0f},
        {0.0f, zvVector4f(0, 1, 0), car.m_ground->getCollidable(), 0, -R, -1.0f, 1.0f},
        {0.5f, zvVector4f(s, 0.05f, 0), car.m_ground->getCollidable(), 0, (L + R) * 0.5f - R, 0.0f, 10.0f},
        {0.5f, zvVector4f(0, 1, 0), car.m_collide->m_phantom->getCollidable(), 0x1F3B75D4, L, 0.0f, 1.0f},
        {1.0f, zvVector4f(0, 1, 0), ZV_NULL, 0x1EE3F67B, L, 0.0f, 1.0f},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.m_fraction);
        zvpWorldRayCastOutput cast;
        cast.reset();
        cast.m_hitFraction = r.m_fraction;
        cast.m_normal = r.m_normal;
        cast.m_rootCollidable = r.m_root;
        Output o;
        zvTest::MessageCapture capture;
        car.m_collide->getCollisionOutputFromCastResult(&v, 0, cast, o);
        if (r.m_id != 0)
        {
            EXPECT_TRUE(capture.hasId(r.m_id));
        }
        EXPECT_NEAR(r.m_length, o.m_currentSuspensionLength, 1e-5f);
        EXPECT_NEAR(r.m_closing, o.m_suspensionClosingSpeed, 1e-5f);
        EXPECT_NEAR(r.m_scaling, o.m_suspensionScalingFactor, 1e-4f);
        EXPECT_EQ(r.m_id == 0 ? car.m_ground : ZV_NULL, o.m_contactBody);
    }

    // Lifted clear of the ground: no body, friction 0, rest length, position = ray end, normal = -direction.
    car.m_chassis->setPosition(zvVector4f(0, 5, 0));
    // Recomputes the rays for the lifted chassis. Without it collide would work from the rays of
    // the old pose, which still reach the ground.
    v.updateBeforeCollisionDetection();
    car.m_collide->collide(0.01f, &v, out);
    for (int w = 0; w < 4; w++)
    {
        EXPECT_EQ(ZV_NULL, out[w].m_contactBody);
        EXPECT_EQ(0.0f, out[w].m_contactFriction);
        EXPECT_EQ(L, out[w].m_currentSuspensionLength);
        EXPECT_EQ(0.0f, out[w].m_suspensionClosingSpeed);
        EXPECT_EQ(1.0f, out[w].m_suspensionScalingFactor);
        EXPECT_TRUE(out[w].m_contactPoint.getPosition().allExactlyEqual<3>(v.m_wheelsInfo[w].m_rayEndPointWs));
        EXPECT_TRUE(out[w].m_contactPoint.getSeparatingNormal().allExactlyEqual<3>(zvVector4f(0, 1, 0)));
    }
}

TEST(zvpVehicleRayCastWheelCollide, PhantomsAreNeverHitAndThePhantomMustBeInAWorld)
{
    RayCar car;
    ASSERT_EQ(ZV_SUCCESS, car.m_vehicle->init());
    zvpVehicleInstance& v = *car.m_vehicle;
    {
        // The chassis is put into the world by itself, so the wheel collide's phantom stays
        // outside and collide has to report that. The chassis comes out again before addToWorld
        // brings in the whole vehicle.
        zvTest::MessageCapture capture;
        car.m_world->addEntity(car.m_chassis);
        v.updateBeforeCollisionDetection();
        Output out[4];
        car.m_collide->collide(0.01f, &v, out);
        EXPECT_TRUE(capture.hasId(0x676876E3));
        car.m_world->removeEntity(car.m_chassis);
    }
    v.addToWorld(car.m_world.world());
    // This phantom's box surrounds the origin and overlaps the ground, yet the wheel phantom must
    // still list one overlap, the ground.
    zvpAabbPhantom* other = new zvpAabbPhantom(zvAabb(zvVector4f(-3, -1, -3), zvVector4f(3, 3, 3)));
    car.m_world->addPhantom(other);
    v.updateBeforeCollisionDetection();
    const zvArray<zvpCollidable*>& overlaps = car.m_collide->m_phantom->getOverlappingCollidables();
    ASSERT_EQ(1, overlaps.getSize());
    EXPECT_EQ(car.m_ground->getCollidable(), overlaps[0]);
    car.m_world->removePhantom(other);
    other->removeReference();

    zvArray<zvpPhantom*> phantoms;
    v.getPhantoms(phantoms);
    ASSERT_EQ(1, phantoms.getSize());
    EXPECT_EQ(car.m_collide->m_phantom, phantoms[0]);
}

TEST(zvpVehicleRayCastWheelCollide, CloneNeedsAnAabbPhantom)
{
    RayCar car;
    ASSERT_EQ(ZV_SUCCESS, car.m_vehicle->init());
    zvpRigidBody* chassis = car.newBody(car.m_box, zvpMotion::MOTION_BOX_INERTIA, zvVector4f(5, 1, 0));
    zvArray<zvpPhantom*> none;
    zvTransformf t;
    t.setIdentity();
    zvpSimpleShapePhantom* shaped = new zvpSimpleShapePhantom(car.m_box, t);
    zvArray<zvpPhantom*> wrong;
    wrong.pushBack(shaped);
    // An empty list and a list holding a phantom of another type must both fail the same way: a
    // null result and the same message.
    for (const zvArray<zvpPhantom*>* list : {&none, &wrong})
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(ZV_NULL, car.m_collide->clone(*chassis, *list));
        EXPECT_TRUE(capture.hasId(0x1FFE7EA3));
    }
    shaped->removeReference();

    zvpPhantom* copied = car.m_collide->m_phantom->clone();
    zvArray<zvpPhantom*> right;
    right.pushBack(copied);
    zvpVehicleWheelCollide* copy = car.m_collide->clone(*chassis, right);
    ASSERT_NE(ZV_NULL, copy);
    auto* rayCopy = static_cast<zvpVehicleRayCastWheelCollide*>(copy);
    // The clone uses the very phantom it was handed instead of making its own, and its listener
    // rejects the new chassis, not the one of the source vehicle.
    EXPECT_EQ(copied, rayCopy->m_phantom);
    EXPECT_EQ(chassis->getCollidable(), rayCopy->m_rejectRayChassisListener.m_chassis);
    copy->removeReference();
    copied->removeReference();
}

TEST(zvpVehicleRayCastWheelCollide, WheelsMatchABruteForceClosestHit)
{
    // Height field casts are an optional component, so they are requested before the field is
    // created and cast against.
    zvpSampledHeightField_AllCasts_registerComponent().request();
    RayCar car;
    // A 16 x 16 height field of hills and loose boxes on it.
    zvpSampledHeightFieldBaseCinfo hf;
    hf.m_xRes = 16;
    hf.m_zRes = 16;
    hf.m_scale.set(1.0f, 1.0f, 1.0f);
    std::vector<zvReal> heights(256);
    std::mt19937 rng(54);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (zvReal& h : heights)
        h = 0.6f * unit(rng);
    zvpStorageSampledHeightFieldShape* field = new zvpStorageSampledHeightFieldShape(hf, heights.data(), 256);
    car.m_world->removeEntity(car.m_ground);
    // The samples are 1 apart, so the shift by -8 spreads them over -8 to 7 in x and z, around the
    // car's poses in -2 to 2. Heights of 0 to 0.6 end up between -0.3 and 0.3.
    std::vector<zvpRigidBody*> targets = {car.addBody(field, zvpMotion::MOTION_FIXED, zvVector4f(-8, -0.3f, -8))};
    zvpBoxShape* small = new zvpBoxShape(zvVector4f(0.3f, 0.2f, 0.3f), 0.0f);
    for (int i = 0; i < 12; i++)
        targets.push_back(car.addBody(small, zvpMotion::MOTION_DYNAMIC,
                                      zvVector4f(6 * unit(rng) - 3, 0.3f + 0.3f * unit(rng), 6 * unit(rng) - 3)));
    ASSERT_EQ(ZV_SUCCESS, car.m_vehicle->init());
    car.m_vehicle->addToWorld(car.m_world.world());
    zvpVehicleInstance& v = *car.m_vehicle;
    int hits = 0;
    for (int pose = 0; pose < 40; pose++)
    {
        zvQuaternionf q;
        q.setAxisAngle(zvVector4f(0, 1, 0), 6.2831853f * unit(rng));
        car.m_chassis->setPositionAndRotation(zvVector4f(4 * unit(rng) - 2, 0.3f + 0.6f * unit(rng), 4 * unit(rng) - 2),
                                              q);
        v.updateBeforeCollisionDetection();
        Output out[4];
        car.m_collide->collide(0.01f, &v, out);
        for (int w = 0; w < 4; w++)
        {
            const zvpVehicleInstance::WheelInfo& wheel = v.m_wheelsInfo[w];
            // Fraction 1 is the end of the ray, so if no body is hit before it, bestBody stays
            // null and the wheel is expected to have no contact.
            zvReal best = 1.0f;
            const zvpRigidBody* bestBody = ZV_NULL;
            for (const zvpRigidBody* body : targets)
            {
                zvpShapeRayCastInput in;
                // Shapes are cast in their own space, so both ray ends are taken through the
                // inverse of the body's transform. The fraction along the ray is unchanged by this
                // and can be compared between bodies.
                in.m_from.setTransformedInversePos(body->getTransform(), wheel.m_hardPointWs);
                in.m_to.setTransformedInversePos(body->getTransform(), wheel.m_rayEndPointWs);
                zvpShapeRayCastOutput o;
                // Starting from the best fraction so far lets a later body win just by being
                // nearer. With 0.6 already found, a hit at 0.7 is discarded and one at 0.4
                // replaces it.
                o.m_hitFraction = best;
                if (body->getCollidable()->getShape()->castRay(in, o) && o.m_hitFraction < best)
                {
                    best = o.m_hitFraction;
                    bestBody = body;
                }
            }
            SCOPED_TRACE(pose * 4 + w);
            EXPECT_EQ(bestBody, out[w].m_contactBody);
            if (bestBody != ZV_NULL)
            {
                hits++;
                EXPECT_NEAR((L + R) * best - R, out[w].m_currentSuspensionLength, 1e-5f * (L + R));
            }
        }
    }
    // Guards against an empty pass: if nearly all of the 40 * 4 = 160 rays missed, matching null
    // bodies would prove little.
    EXPECT_GT(hits, 60);
    v.removeFromWorld();
    for (zvpRigidBody* body : targets)
        car.m_world->removeEntity(body);
    small->removeReference();
    field->removeReference();
}

TEST(zvpVehicleRayCastWheelCollide, ACarSettlesOnFlatGroundCarriedByItsSprings)
{
    // The world does not step yet: gravity and the chassis integration are done here, the rest by the car.
    // At rest the four springs carry m g.
    RayCar car(zvVector4f(0, 1.0f, 0));
    zvpVehicleInstance& v = *car.m_vehicle;
    ASSERT_EQ(ZV_SUCCESS, v.init());
    v.addToWorld(car.m_world.world());
    for (int i = 0; i < 600; i++)
        car.step();
    zvReal load = 0.0f;
    for (const zvpVehicleInstance::WheelInfo& w : v.m_wheelsInfo)
    {
        EXPECT_EQ(car.m_ground, w.m_contactBody);
        // Each spring carries 50 * compression * 1000. To balance 9810 the four compressions must
        // add up to 0.1962, which for an even load is 0.049 per wheel, or a length of about 0.451.
        load += 50.0f * (L - w.m_currentSuspensionLength) * 1000.0f;
    }
    EXPECT_NEAR(1000.0f * 9.81f, load, 0.01f * 1000.0f * 9.81f);
    EXPECT_LT(car.m_chassis->getLinearVelocity().length<3>().getReal(), 0.01f);
}
