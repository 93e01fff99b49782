/*
 * Builds a complete car whose wheel collide type is the template argument, so the same scene can
 * drive different cast implementations. The constructor makes the shapes, ground, chassis and
 * vehicle, and step() then advances the chassis by hand. The caller still has to call the
 * vehicle's init(), and has to add the chassis to the world if the test needs it there. The object
 * owns one reference to each body and shape and to the vehicle, and gives them back in its
 * destructor.
 */
#pragma once

// The test car with a real wheel collide over a phantom world of rigid
// bodies: a fixed ground box whose top is at y 0. The world does not step:
// step() runs the car's action, then gravity and the chassis integration.

#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Support/zvpPhantomTestWorld.h>

#include "zvpVehicleTestSupport.h"

#include <vector>

namespace zvTest
{
    template <class Collide> class CastCar
    {
    public:
        // At the default height of 0.8 the chassis, with a half height of 0.5, has its underside
        // 0.3 above the ground.
        explicit CastCar(const zvVector4f& chassisPosition = zvVector4f(0, 0.8f, 0))
        {
            zvpWorld::installWorldOperations();
            m_box = new zvpBoxShape(zvVector4f(1.0f, 0.5f, 2.0f), 0.0f);
            m_groundShape = new zvpBoxShape(zvVector4f(20.0f, 0.5f, 20.0f), 0.0f);
            m_ground = addBody(m_groundShape, zvpMotion::MOTION_FIXED, zvVector4f(0, -0.5f, 0));
            // Made with newBody and not addBody: the ground is in the world from the start, the
            // chassis is not.
            m_chassis = newBody(m_box, zvpMotion::MOTION_BOX_INERTIA, chassisPosition);
            m_vehicle = makeCar(m_chassis, CarSetup());
            // The wheel collide from makeCar is released before its pointer is replaced. The
            // creation reference of the new one belongs to the vehicle, and m_collide merely gives
            // typed access to it.
            m_vehicle->m_wheelCollide->removeReference();
            m_collide = new Collide;
            m_vehicle->m_wheelCollide = m_collide;
        }
        // The vehicle leaves the world and is released while its chassis still exists; the bodies
        // follow, then the shapes they use. m_world is a member, so it outlives this whole body.
        ~CastCar()
        {
            if (m_chassis->getWorld() != ZV_NULL)
                m_vehicle->removeFromWorld();
            m_vehicle->removeReference();
            for (zvpRigidBody* body : m_bodies)
            {
                // Bodies may never have been added, or may already have been taken out, so each is
                // asked for its world first.
                if (body->getWorld() != ZV_NULL)
                    m_world->removeEntity(body);
                body->removeReference();
            }
            m_box->removeReference();
            m_groundShape->removeReference();
        }
        // A copy would hold the same raw pointers and release every reference a second time.
        CastCar(const CastCar&) = delete;
        CastCar& operator=(const CastCar&) = delete;

        // Registers the body for release in the destructor but leaves it out of the world. Fixed
        // bodies get mass 0, others 1000.
        zvpRigidBody* newBody(const zvpShape* shape, int motionType, const zvVector4f& position)
        {
            zvpRigidBody* body =
                newTestBody(shape, motionType, position, motionType == zvpMotion::MOTION_FIXED ? 0.0f : 1000.0f);
            m_bodies.push_back(body);
            return body;
        }
        zvpRigidBody* addBody(const zvpShape* shape, int motionType, const zvVector4f& position)
        {
            zvpRigidBody* body = newBody(shape, motionType, position);
            m_world->addEntity(body);
            return body;
        }

        /// As the world's step: actions first, then gravity and the integration.
        void step(zvReal dt = 1.0f / 60.0f)
        {
            m_vehicle->applyAction(zvStepInfo(0.0f, dt));
            zvVector4f vel = m_chassis->getLinearVelocity();
            // The velocity is updated first and the position then moves with the new velocity.
            // From rest, with no force from the car, one step of 1/60 s gives a velocity of
            // -0.1635 and a drop of 0.002725.
            vel.addMul(zvVector4f(0, -9.81f, 0), zvSimdReal(dt));
            m_chassis->setLinearVelocity(vel);
            zvVector4f position = m_chassis->getPosition();
            position.addMul(m_chassis->getLinearVelocity(), zvSimdReal(dt));
            const zvVector4f& w = m_chassis->getAngularVelocity();
            // First-order rotation for a small step: half the angle in the vector part and 1 in
            // the real part. At 1 rad/s and 1/60 s the component is about 0.0083. It multiplies
            // from the left because the angular velocity is in world space.
            zvQuaternionf spin(w.getComponent<0>() * 0.5f * dt, w.getComponent<1>() * 0.5f * dt,
                               w.getComponent<2>() * 0.5f * dt, 1.0f);
            zvQuaternionf rotation;
            rotation.setMul(spin, m_chassis->getRotation());
            // The spin quaternion is slightly longer than 1, so without this the rotation would
            // grow with each step.
            rotation.normalize();
            m_chassis->setPositionAndRotation(position, rotation);
        }

        PhantomWorld m_world;
        zvpBoxShape* m_box;
        zvpBoxShape* m_groundShape;
        // Every body made by newBody, the ground and the chassis included, with one reference held
        // for each.
        std::vector<zvpRigidBody*> m_bodies;
        zvpRigidBody* m_ground;
        zvpRigidBody* m_chassis;
        zvpVehicleInstance* m_vehicle;
        // Holds no reference; it is valid for as long as the vehicle keeps this wheel collide.
        Collide* m_collide;
    };
} // namespace zvTest
