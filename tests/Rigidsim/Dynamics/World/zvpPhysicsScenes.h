#pragma once

// Small scenes whose answers are known from mechanics, each run in a world of
// default settings (discrete simulation, 60 steps a second) and reduced to one
// figure. The world physics tests hold the figures to their tolerances and the
// physics benchmark prints them beside a peer library's.

#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Physics/Constraint/Data/LimitedHinge/zvpLimitedHingeConstraintData.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zvScenes
{
    inline constexpr float STEP = 1.0f / 60.0f;
    inline constexpr double PI = 3.14159265358979;

    /// A discrete world of default settings that owns what is added to it.
    class World
    {
    public:
        explicit World(const zvVector4f& gravity = zvVector4f(0.0f, -9.8f, 0.0f, 0.0f))
        {
            zvpWorldCinfo info;
            info.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_DISCRETE;
            info.m_gravity = gravity;
            m_world = new zvpWorld(info, zvpWorld::KIT_VERSION);
            zvpAgentRegisterUtil::registerAllAgents(m_world->m_collisionDispatcher);
            m_world->markForWrite();
        }
        ~World()
        {
            for (zvpConstraintInstance* c : m_constraints)
            {
                m_world->removeConstraint(c);
                c->removeReference();
            }
            m_world->removeReference();
            for (zvpRigidBody* body : m_bodies)
            {
                body->markForWrite();
                body->removeReference();
            }
            for (zvpShape* shape : m_shapes)
                shape->removeReference();
        }
        World(const World&) = delete;
        World& operator=(const World&) = delete;

        zvpShape* keep(zvpShape* shape)
        {
            m_shapes.push_back(shape);
            return shape;
        }

        /// A body of the shape; mass 0 makes it fixed. Inertia of a solid box or sphere of that mass.
        zvpRigidBody* add(zvpRigidBodyCinfo c, float mass, const zvVector4f& boxHalfExtents, float sphereRadius)
        {
            if (mass == 0.0f)
                c.m_motionType = zvpMotion::MOTION_FIXED;
            else
            {
                zvMassProperties properties;
                if (sphereRadius > 0.0f)
                    zvInertiaTensorComputer::computeSphereVolumeMassProperties(sphereRadius, mass, properties);
                else
                    zvInertiaTensorComputer::computeBoxVolumeMassProperties(boxHalfExtents, mass, properties);
                c.setMassProperties(properties);
            }
            zvpRigidBody* body = new zvpRigidBody(c);
            m_world->addEntity(body);
            m_bodies.push_back(body);
            return body;
        }
        zvpRigidBody* addBox(zvpRigidBodyCinfo c, float mass, const zvVector4f& halfExtents)
        {
            c.m_shape = keep(new zvpBoxShape(halfExtents));
            if (c.m_motionType != zvpMotion::MOTION_THIN_BOX_INERTIA)
                c.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
            return add(c, mass, halfExtents, 0.0f);
        }
        zvpRigidBody* addSphere(zvpRigidBodyCinfo c, float mass, float radius)
        {
            c.m_shape = keep(new zvpSphereShape(radius));
            c.m_motionType = zvpMotion::MOTION_SPHERE_INERTIA;
            return add(c, mass, zvVector4f(0.0f, 0.0f, 0.0f, 0.0f), radius);
        }
        zvpConstraintInstance* addConstraint(zvpRigidBody* a, zvpRigidBody* b, zvpConstraintData* data)
        {
            zvpConstraintInstance* c = new zvpConstraintInstance(a, b, data);
            data->removeReference();
            m_world->addConstraint(c);
            m_constraints.push_back(c);
            return c;
        }

        void step()
        {
            m_world->unmarkForWrite();
            m_world->stepDeltaTime(STEP);
            m_world->markForWrite();
        }

        zvpWorld* m_world;
        std::vector<zvpRigidBody*> m_bodies;
        std::vector<zvpConstraintInstance*> m_constraints;
        std::vector<zvpShape*> m_shapes;
    };

    inline double y(const zvVector4f& v)
    {
        return double(v.getComponent<1>());
    }

    /// A fixed ground whose top is y = 0 and above it a ball (radius 0.25 m, 1 kg) whose bottom is at the
    /// height, both of the restitution.
    inline zvpRigidBody* groundAndBall(World& w, float restitution, float height)
    {
        zvpRigidBodyCinfo ground;
        ground.m_position.set(0.0f, -0.5f, 0.0f);
        ground.m_restitution = restitution;
        w.addBox(ground, 0.0f, zvVector4f(20.0f, 0.5f, 20.0f, 0.0f));
        zvpRigidBodyCinfo c;
        c.m_position.set(0.0f, height + 0.25f, 0.0f);
        c.m_restitution = restitution;
        return w.addSphere(c, 1.0f, 0.25f);
    }

    /// Height of the first rebound of the ball dropped from 2 m onto the ground, both of the given restitution.
    inline double reboundHeight(float restitution)
    {
        World w;
        zvpRigidBody* ball = groundAndBall(w, restitution, 2.0f);
        bool rising = false;
        double apex = 0.0;
        for (int i = 0; i < 300; i++)
        {
            w.step();
            const double vy = y(ball->getLinearVelocity());
            if (vy > 0.0)
                rising = true;
            if (rising)
            {
                apex = std::max(apex, y(ball->getPosition()) - 0.25);
                if (vy < 0.0)
                    break;
            }
        }
        return apex;
    }

    struct Incline
    {
        /// Metres slid down in the half second of landing: the first step has no contact yet.
        double m_landing;
        /// Metres slid down in the 5 s after.
        double m_creep;
    };

    /// A box (friction 0.6) set on a fixed 30 degree incline (friction 0.6; tan 30 degrees is 0.577).
    inline Incline inclineCreep()
    {
        World w;
        const float angle = float(PI / 6.0);
        zvQuaternionf tilt;
        tilt.setAxisAngle(zvVector4f(0.0f, 0.0f, 1.0f, 0.0f), angle);
        // Down the slope and out of it.
        const zvVector4f down(-std::cos(angle), -std::sin(angle), 0.0f, 0.0f);
        const zvVector4f normal(-std::sin(angle), std::cos(angle), 0.0f, 0.0f);
        zvpRigidBodyCinfo ground;
        ground.m_rotation = tilt;
        ground.m_position.setMul(normal, zvSimdReal(-0.5f));
        ground.m_friction = 0.6f;
        w.addBox(ground, 0.0f, zvVector4f(20.0f, 0.5f, 20.0f, 0.0f));
        zvpRigidBodyCinfo c;
        c.m_rotation = tilt;
        c.m_position.setMul(normal, zvSimdReal(0.25f));
        c.m_friction = 0.6f;
        zvpRigidBody* box = w.addBox(c, 1.0f, zvVector4f(0.25f, 0.25f, 0.25f, 0.0f));
        auto slid = [&](const zvVector4f& from)
        {
            zvVector4f moved;
            moved.setSub(box->getPosition(), from);
            return double(moved.dot<3>(down).getReal());
        };
        const zvVector4f start = box->getPosition();
        for (int i = 0; i < 30; i++)
            w.step();
        const zvVector4f landed = box->getPosition();
        for (int i = 0; i < 300; i++)
            w.step();
        return {slid(start) - slid(landed), slid(landed)};
    }

    /// The pendulum's frames, its energy averaged over the first and the last 140 of them (about a full swing).
    struct EnergyWindows
    {
        static constexpr int STEPS = 20 * 60, WINDOW = 140;
        void add(int frame, double energy)
        {
            m_first += frame < WINDOW ? energy : 0.0;
            m_last += frame >= STEPS - WINDOW ? energy : 0.0;
        }
        double change() const { return m_last / m_first - 1.0; }
        double m_first = 0.0, m_last = 0.0;
    };

    /// The rod's energy from its centre's height and speed and its spin in its own frame (principal axes).
    inline double rodEnergy(double height, double speedSquared, const double bodyAngular[3])
    {
        const double inertia[3] = {(4.0 + 0.01) / 12.0, 0.02 / 12.0, (4.0 + 0.01) / 12.0};
        double e = 9.8 * (height - 2.0) + 0.5 * speedSquared;
        for (int i = 0; i < 3; i++)
            e += 0.5 * inertia[i] * bodyAngular[i] * bodyAngular[i];
        return e;
    }

    /// Relative change of a pendulum's energy over 20 s: a 2 m rod (1 kg) hung by one end from a fixed anchor
    /// with a ball-and-socket joint, its centre 1 m below, released at rest at the angle (degrees). The
    /// energy is averaged over the first and the last 140 steps, about a full swing each. Undamped, the rod
    /// has no damping and a deactivation class whose slow-body multiplier is 1: only the joint and the
    /// solver's step act on its energy.
    inline double pendulumEnergyChange(double degrees, bool undamped = false)
    {
        World w;
        const double a = degrees * PI / 180.0;
        zvpRigidBodyCinfo c;
        c.m_position.set(float(std::sin(a)), float(3.0 - std::cos(a)), 0.0f);
        c.m_rotation.setAxisAngle(zvVector4f(0.0f, 0.0f, 1.0f, 0.0f), float(a));
        // A pendulum at rest at the end of a swing for a moment must not fall asleep there.
        c.m_enableDeactivation = false;
        if (undamped)
        {
            c.m_linearDamping = 0.0f;
            c.m_angularDamping = 0.0f;
            c.m_solverDeactivation = 1;
        }
        const zvVector4f half(0.05f, 1.0f, 0.05f, 0.0f);
        zvpRigidBody* rod = w.addBox(c, 1.0f, half);
        zvpBallAndSocketConstraintData* joint = new zvpBallAndSocketConstraintData;
        // Bound to the world's fixed body: an anchor with a shape would touch the rod's end.
        joint->setInBodySpace(zvVector4f(0.0f, 1.0f, 0.0f, 0.0f), zvVector4f(0.0f, 3.0f, 0.0f, 0.0f));
        w.addConstraint(rod, ZV_NULL, joint);
        EnergyWindows windows;
        for (int i = 0; i < EnergyWindows::STEPS; i++)
        {
            w.step();
            zvVector4f o;
            o.setRotatedInverseDir(rod->getTransform().getRotation(), rod->getAngularVelocity());
            const double spin[3] = {double(o.getComponent<0>()), double(o.getComponent<1>()),
                                    double(o.getComponent<2>())};
            windows.add(i, rodEnergy(y(rod->getPosition()),
                                     double(rod->getLinearVelocity().lengthSquared<3>().getReal()), spin));
        }
        return windows.change();
    }

    struct HingeStop
    {
        /// Degrees past the stop.
        double m_overshoot;
        /// Speed leaving the stop over the speed reaching it.
        double m_rebound;
    };

    /// The door's angle frame by frame: how far it passes the stop and how fast it leaves it.
    struct HingeTrack
    {
        explicit HingeTrack(double limit) : m_limit(limit) {}
        void add(double angle)
        {
            const double speed = (angle - m_previous) / double(STEP);
            m_previous = angle;
            m_maxAngle = std::max(m_maxAngle, angle);
            if (!m_hit && angle < m_limit - 0.01)
                m_impact = speed;
            m_hit = m_hit || angle >= m_limit - 0.01;
            if (m_hit)
                m_leaving = std::max(m_leaving, -speed);
        }
        HingeStop result() const
        {
            return {(m_maxAngle - m_limit) * 180.0 / PI, m_impact > 0.0 ? m_leaving / m_impact : 0.0};
        }
        double m_limit, m_maxAngle = 0.0, m_impact = 0.0, m_leaving = 0.0, m_previous = 0.0;
        bool m_hit = false;
    };

    /// A 1 x 2 m door (10 kg) on a vertical limited hinge at its edge, stops at +-45 degrees, swung at 3 rad/s
    /// against the upper stop.
    inline HingeStop hingeStop()
    {
        World w;
        zvpRigidBodyCinfo c;
        c.m_position.set(0.55f, 0.0f, 0.0f);
        c.m_angularDamping = 0.0f;
        zvpRigidBody* door = w.addBox(c, 10.0f, zvVector4f(0.5f, 1.0f, 0.05f, 0.0f));
        zvpLimitedHingeConstraintData* hinge = new zvpLimitedHingeConstraintData;
        // Hung on the world's fixed body: a frame with a shape would touch the door's edge.
        hinge->setInWorldSpace(door->getTransform(), zvTransformf::getIdentity(), zvVector4f(0.05f, 0.0f, 0.0f, 0.0f),
                               zvVector4f(0.0f, 1.0f, 0.0f, 0.0f));
        const float limit = float(PI / 4.0);
        hinge->m_atoms.m_angLimit.m_minAngle = -limit;
        hinge->m_atoms.m_angLimit.m_maxAngle = limit;
        w.addConstraint(door, ZV_NULL, hinge);
        // About the hinge line: the angle of the door's long axis, opening towards -z.
        auto angleOf = [&]
        {
            zvVector4f along;
            along.setRotatedDir(door->getTransform().getRotation(), zvVector4f(1.0f, 0.0f, 0.0f, 0.0f));
            return std::atan2(-double(along.getComponent<2>()), double(along.getComponent<0>()));
        };
        const zvVector4f spin(0.0f, 3.0f, 0.0f, 0.0f);
        door->setAngularVelocity(spin);
        zvVector4f v;
        v.setCross(spin, zvVector4f(0.5f, 0.0f, 0.0f, 0.0f));
        door->setLinearVelocity(v);
        HingeTrack track(limit);
        for (int i = 0; i < 120; i++)
        {
            w.step();
            track.add(angleOf());
        }
        return track.result();
    }

    struct Spin
    {
        /// Largest change in degrees of the angle between the spin axis and the angular momentum.
        double m_wobble;
        /// Relative change of the angular momentum's length.
        double m_momentumChange;
    };

    /// A thin box (1 x 0.1 x 0.6 m, 1 kg, thin box inertia, no damping, no gravity) spun at 5 rad/s about its
    /// major axis with a 1 % sideways component, for 10 s.
    inline Spin spinningThinBox()
    {
        World w(zvVector4f(0.0f, 0.0f, 0.0f, 0.0f));
        zvpRigidBodyCinfo c;
        c.m_motionType = zvpMotion::MOTION_THIN_BOX_INERTIA;
        c.m_angularDamping = 0.0f;
        c.m_linearDamping = 0.0f;
        c.m_maxAngularVelocity = 10.0f; // the most a thin box is advised to turn
        const zvVector4f half(0.5f, 0.05f, 0.3f, 0.0f);
        zvpRigidBody* box = w.addBox(c, 1.0f, half);
        box->setAngularVelocity(zvVector4f(0.05f, 5.0f, 0.03f, 0.0f));
        const double m = 1.0, hx = 1.0, hy = 0.1, hz = 0.6;
        const double inertia[3] = {m * (hy * hy + hz * hz) / 12.0, m * (hx * hx + hz * hz) / 12.0,
                                   m * (hx * hx + hy * hy) / 12.0};
        auto momentum = [&](double out[3])
        {
            // The body's angular velocity in its own frame, times the principal inertia, back in the world.
            zvVector4f local;
            local.setRotatedInverseDir(box->getTransform().getRotation(), box->getAngularVelocity());
            zvVector4f l(float(inertia[0] * double(local.getComponent<0>())),
                         float(inertia[1] * double(local.getComponent<1>())),
                         float(inertia[2] * double(local.getComponent<2>())), 0.0f);
            zvVector4f world;
            world.setRotatedDir(box->getTransform().getRotation(), l);
            for (int i = 0; i < 3; i++)
                out[i] = double(world.getComponent(i));
        };
        auto axisAngle = [&](const double l[3])
        {
            zvVector4f axis;
            axis.setRotatedDir(box->getTransform().getRotation(), zvVector4f(0.0f, 1.0f, 0.0f, 0.0f));
            const double n = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
            const double d = (double(axis.getComponent<0>()) * l[0] + double(axis.getComponent<1>()) * l[1] +
                              double(axis.getComponent<2>()) * l[2]) /
                             n;
            return std::acos(std::min(1.0, std::max(-1.0, d))) * 180.0 / PI;
        };
        double l0[3];
        momentum(l0);
        const double length0 = std::sqrt(l0[0] * l0[0] + l0[1] * l0[1] + l0[2] * l0[2]);
        const double angle0 = axisAngle(l0);
        double wobble = 0.0;
        for (int i = 0; i < 600; i++)
        {
            w.step();
            wobble = std::max(wobble, std::fabs(axisAngle(l0) - angle0));
        }
        double l[3];
        momentum(l);
        return {wobble, std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]) / length0 - 1.0};
    }
} // namespace zvScenes
