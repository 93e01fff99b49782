// The world against answers known from mechanics, beside a peer library on
// the same scenes: a ball's rebound, a box on an incline, a pendulum's energy,
// a door against its hinge stop and a thin box's free spin. The program first
// prints each figure for the kit and the peer side by side, then times one
// run of each scene.

#include <Support/BenchSupport.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Rigidsim/Dynamics/World/zvpPhysicsScenes.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <btBulletDynamicsCommon.h>
#endif

namespace
{
#if defined(ZV_BENCH_HAVE_BULLET)
    /// A peer world at 60 steps a second with the kit's gravity; it owns what is added.
    class PeerWorld
    {
    public:
        // The default pulls along -y; the free spin scene passes zero so that no outside force
        // acts on the box.
        explicit PeerWorld(const btVector3& gravity = btVector3(0.0f, -9.8f, 0.0f))
            : m_dispatcher(&m_configuration), m_world(&m_dispatcher, &m_broadphase, &m_solver, &m_configuration)
        {
            m_world.setGravity(gravity);
        }
        ~PeerWorld()
        {
            // Constraints go first because they refer to bodies. This body runs before the members
            // are destroyed, so everything is out of the world by the time the owning pointers
            // free it.
            for (auto& c : m_constraints)
                m_world.removeConstraint(c.get());
            for (auto& b : m_bodies)
                m_world.removeRigidBody(b.get());
        }

        /// Mass 0 makes it fixed. The peer multiplies friction and restitution of a pair where the kit
        /// takes their geometric mean: each body gets the square root so that a pair sees the kit's value.
        btRigidBody* add(btCollisionShape* shape, float mass, const btTransform& pose, float friction,
                         float restitution)
        {
            // Takes ownership at once. Every call stores its own shape, so one shape must not be
            // passed to two calls.
            m_shapes.emplace_back(shape);
            btVector3 inertia(0.0f, 0.0f, 0.0f);
            // A fixed body keeps zero inertia, which together with zero mass is how Bullet marks
            // it as static.
            if (mass > 0.0f)
                shape->calculateLocalInertia(mass, inertia);
            // There is no motion state, so the start pose comes from m_startWorldTransform below.
            btRigidBody::btRigidBodyConstructionInfo c(mass, ZV_NULL, shape, inertia);
            c.m_startWorldTransform = pose;
            // With 0.6 asked for on both bodies, each gets about 0.775 and the product is 0.6
            // again.
            c.m_friction = std::sqrt(friction);
            c.m_restitution = std::sqrt(restitution);
            m_bodies.push_back(std::make_unique<btRigidBody>(c));
            m_world.addRigidBody(m_bodies.back().get());
            return m_bodies.back().get();
        }
        void addConstraint(btTypedConstraint* c)
        {
            m_constraints.emplace_back(c);
            // The second argument turns off collision between the bodies that the constraint
            // links.
            m_world.addConstraint(c, true);
        }
        // The time passed equals the fixed substep, so a call advances the world by one substep
        // with nothing left over to interpolate.
        void step() { m_world.stepSimulation(zvScenes::STEP, 1, zvScenes::STEP); }

        btDefaultCollisionConfiguration m_configuration;
        btCollisionDispatcher m_dispatcher;
        btDbvtBroadphase m_broadphase;
        btSequentialImpulseConstraintSolver m_solver;
        btDiscreteDynamicsWorld m_world;
        // Members are destroyed in reverse order: constraints, then bodies, then the shapes the
        // bodies point to, and the world after them.
        std::vector<std::unique_ptr<btCollisionShape>> m_shapes;
        std::vector<std::unique_ptr<btRigidBody>> m_bodies;
        std::vector<std::unique_ptr<btTypedConstraint>> m_constraints;
    };

    // Puts the position first and lets the rotation default to none, since most scenes here place
    // bodies upright.
    btTransform at(const btVector3& p, const btQuaternion& q = btQuaternion::getIdentity())
    {
        return btTransform(q, p);
    }

    // Returns how high the ball's lowest point climbs after the first bounce, or 0 if it does not
    // rise within 300 steps (5 s). The ground's top is at y = 0 and the ball of radius 0.25 starts
    // at 2.25, a drop of 2 m.
    double peerRebound(float restitution)
    {
        PeerWorld w;
        w.add(new btBoxShape(btVector3(20.0f, 0.5f, 20.0f)), 0.0f, at(btVector3(0.0f, -0.5f, 0.0f)), 0.5f, restitution);
        btRigidBody* ball = w.add(new btSphereShape(0.25f), 1.0f, at(btVector3(0.0f, 2.25f, 0.0f)), 0.5f, restitution);
        bool rising = false;
        double apex = 0.0;
        for (int i = 0; i < 300; i++)
        {
            w.step();
            const double vy = ball->getLinearVelocity().y();
            // Latches at the first upward speed, so the starting height of 2 m is not taken for
            // the apex.
            rising = rising || vy > 0.0;
            if (rising)
            {
                apex = std::max(apex, double(ball->getCenterOfMassPosition().y()) - 0.25);
                // Falling again after the rise means that the apex has been passed, so later
                // bounces are left out.
                if (vy < 0.0)
                    break;
            }
        }
        return apex;
    }

    // Friction of 0.6 is a little above tan 30 degrees = 0.577, so an ideal box would stay put and
    // any travel is the solver's. Travel is split into the first half second and the 5 s after it.
    zvScenes::Incline peerInclineCreep()
    {
        PeerWorld w;
        const float angle = float(zvScenes::PI / 6.0);
        const btQuaternion tilt(btVector3(0.0f, 0.0f, 1.0f), angle);
        // The tilt turns the x axis to (cos, sin), which points uphill, so its negative is the
        // downhill direction. The normal is at right angles to it.
        const btVector3 down(-std::cos(angle), -std::sin(angle), 0.0f);
        const btVector3 normal(-std::sin(angle), std::cos(angle), 0.0f);
        // Shifted by its half thickness against the normal, the slab's top face passes through the
        // origin. The box is raised by its own half size of 0.25 and so starts in touch, with no
        // fall.
        w.add(new btBoxShape(btVector3(20.0f, 0.5f, 20.0f)), 0.0f, at(normal * -0.5f, tilt), 0.6f, 0.0f);
        btRigidBody* box =
            w.add(new btBoxShape(btVector3(0.25f, 0.25f, 0.25f)), 1.0f, at(normal * 0.25f, tilt), 0.6f, 0.0f);
        const btVector3 start = box->getCenterOfMassPosition();
        for (int i = 0; i < 30; i++)
            w.step();
        const btVector3 landed = box->getCenterOfMassPosition();
        for (int i = 0; i < 300; i++)
            w.step();
        // The dot product with the unit vector down keeps the travel along the slope, positive
        // downhill, and drops movement along the normal.
        return {double((landed - start).dot(down)), double((box->getCenterOfMassPosition() - landed).dot(down))};
    }

    double peerPendulumEnergyChange(double degrees)
    {
        PeerWorld w;
        const double a = degrees * zvScenes::PI / 180.0;
        // The rod is 2 long and hangs from (0, 3). At 60 degrees its centre is at (0.866, 2.5),
        // and the matching turn about z puts its upper end on the pivot.
        btRigidBody* rod = w.add(new btBoxShape(btVector3(0.05f, 1.0f, 0.05f)), 1.0f,
                                 at(btVector3(float(std::sin(a)), float(3.0 - std::cos(a)), 0.0f),
                                    btQuaternion(btVector3(0.0f, 0.0f, 1.0f), float(a))),
                                 0.5f, 0.0f);
        // Keeps Bullet from putting the rod to sleep when it moves slowly, which would freeze the
        // swing and spoil the energy figure.
        rod->setActivationState(DISABLE_DEACTIVATION);
        // The form with one body pins the point to where it is in the world at this moment, so the
        // rod has to be in its start pose already.
        w.addConstraint(new btPoint2PointConstraint(*rod, btVector3(0.0f, 1.0f, 0.0f)));
        zvScenes::EnergyWindows windows;
        for (int i = 0; i < zvScenes::EnergyWindows::STEPS; i++)
        {
            w.step();
            // A vector times a matrix multiplies by the transpose, which turns the world angular
            // velocity into the rod's own axes.
            const btVector3 o = rod->getAngularVelocity() * rod->getWorldTransform().getBasis();
            const double spin[3] = {double(o.x()), double(o.y()), double(o.z())};
            windows.add(i, zvScenes::rodEnergy(double(rod->getCenterOfMassPosition().y()),
                                               double(rod->getLinearVelocity().length2()), spin));
        }
        return windows.change();
    }

    zvScenes::HingeStop peerHingeStop()
    {
        PeerWorld w;
        btRigidBody* door =
            w.add(new btBoxShape(btVector3(0.5f, 1.0f, 0.05f)), 10.0f, at(btVector3(0.55f, 0.0f, 0.0f)), 0.5f, 0.0f);
        const float limit = float(zvScenes::PI / 4.0);
        // The hinge sits on the door's edge, 0.5 from its centre, and turns about y. Gravity acts
        // along that axis, so it does not drive the swing.
        btHingeConstraint* hinge =
            new btHingeConstraint(*door, btVector3(-0.5f, 0.0f, 0.0f), btVector3(0.0f, 1.0f, 0.0f));
        hinge->setLimit(-limit, limit);
        w.addConstraint(hinge);
        auto angleOf = [&]
        {
            const btVector3 along = door->getWorldTransform().getBasis() * btVector3(1.0f, 0.0f, 0.0f);
            // A turn by t about y takes the x axis to (cos t, 0, -sin t), hence the minus sign on
            // z: at 45 degrees, atan2(0.707, 0.707) gives 0.785.
            return std::atan2(-double(along.z()), double(along.x()));
        };
        door->setAngularVelocity(btVector3(0.0f, 3.0f, 0.0f));
        // The centre has to move as a point 0.5 from the hinge does: (0, 3, 0) x (0.5, 0, 0) = (0,
        // 0, -1.5). Without it the hinge would have to correct the motion in the first step and
        // change the speed at which the door reaches the stop.
        door->setLinearVelocity(btVector3(0.0f, 3.0f, 0.0f).cross(btVector3(0.5f, 0.0f, 0.0f)));
        zvScenes::HingeTrack track(limit);
        // At 3 rad/s the door needs about 0.26 s, or 16 steps, to reach 45 degrees; the rest of
        // the 2 s shows the overshoot and the rebound.
        for (int i = 0; i < 120; i++)
        {
            w.step();
            track.add(angleOf());
        }
        return track.result();
    }

    zvScenes::Spin peerSpinningThinBox()
    {
        PeerWorld w(btVector3(0.0f, 0.0f, 0.0f));
        btRigidBody* box =
            w.add(new btBoxShape(btVector3(0.5f, 0.05f, 0.3f)), 1.0f, at(btVector3(0.0f, 0.0f, 0.0f)), 0.5f, 0.0f);
        box->setActivationState(DISABLE_DEACTIVATION);
        // The spin is mainly about y, the axis of largest inertia, where free rotation is stable.
        // The small x and z parts start a slight wobble.
        box->setAngularVelocity(btVector3(0.05f, 5.0f, 0.03f));
        // Angular momentum in world axes, inertia times angular velocity. No torque acts, so it
        // should stay constant, which makes its start value the reference for direction and
        // length.
        const btVector3 l0 = box->getInvInertiaTensorWorld().inverse() * box->getAngularVelocity();
        auto axisAngle = [&]
        {
            const btVector3 axis = box->getWorldTransform().getBasis() * btVector3(0.0f, 1.0f, 0.0f);
            return double(axis.angle(l0)) * 180.0 / zvScenes::PI;
        };
        // The axis starts about 0.3 degrees away from the momentum because of the small x and z
        // spin, so wobble is counted from this angle and not from zero.
        const double angle0 = axisAngle();
        double wobble = 0.0;
        for (int i = 0; i < 600; i++)
        {
            w.step();
            wobble = std::max(wobble, std::fabs(axisAngle() - angle0));
        }
        const btVector3 l = box->getInvInertiaTensorWorld().inverse() * box->getAngularVelocity();
        // The length ratio less one is the relative change: -0.02 would mean that 2 percent of the
        // momentum was lost.
        return {wobble, double(l.length() / l0.length()) - 1.0};
    }
#endif

    /// One figure of one scene: the kit's run and, with the peer installed, the peer's.
    struct Figure
    {
        const char* m_name;
        const char* m_unit;
        // Multiplies the scene's raw result into the printed unit, such as 1000 for metres shown
        // as mm or 100 for a ratio shown in percent.
        double m_scale;
        std::function<double()> m_kit;
        // Empty unless figures() fills it in; printFigures tests for that and prints a dash.
        std::function<double()> m_peer = {};
    };

    std::vector<Figure> figures()
    {
        using namespace zvScenes;
        // Restitution scales the rebound speed and height goes with its square, so the 0.5 goal is
        // 2 * 0.5 * 0.5 = 0.5 m. A scene with two results has two rows, and each row runs it
        // afresh.
        std::vector<Figure> f = {
            {"rebound of a 2 m drop, restitution 0.5 (goal 0.5)", "m", 1.0, [] { return reboundHeight(0.5f); }},
            {"rebound of a 2 m drop, restitution 1.0 (goal 2.0)", "m", 1.0, [] { return reboundHeight(1.0f); }},
            {"slip landing on a 30 degree incline, friction 0.6", "mm", 1000.0,
             [] { return inclineCreep().m_landing; }},
            {"creep on that incline in the 5 s after", "mm", 1000.0, [] { return inclineCreep().m_creep; }},
            {"pendulum energy change, 10 degrees, 20 s", "%", 100.0, [] { return pendulumEnergyChange(10.0); }},
            {"pendulum energy change, 60 degrees, 20 s", "%", 100.0, [] { return pendulumEnergyChange(60.0); }},
            {"hinge overshoot past a 45 degree stop", "deg", 1.0, [] { return hingeStop().m_overshoot; }},
            {"hinge rebound over impact speed", "%", 100.0, [] { return hingeStop().m_rebound; }},
            {"thin box spin: axis wobble, 10 s", "deg", 1.0, [] { return spinningThinBox().m_wobble; }},
            {"thin box spin: momentum change, 10 s", "%", 100.0, [] { return spinningThinBox().m_momentumChange; }},
        };
#if defined(ZV_BENCH_HAVE_BULLET)
        // Matched to the rows above by index, so a row added, removed or moved there needs the
        // same change here.
        const std::function<double()> peers[] = {
            [] { return peerRebound(0.5f); },
            [] { return peerRebound(1.0f); },
            [] { return peerInclineCreep().m_landing; },
            [] { return peerInclineCreep().m_creep; },
            [] { return peerPendulumEnergyChange(10.0); },
            [] { return peerPendulumEnergyChange(60.0); },
            [] { return peerHingeStop().m_overshoot; },
            [] { return peerHingeStop().m_rebound; },
            [] { return peerSpinningThinBox().m_wobble; },
            [] { return peerSpinningThinBox().m_momentumChange; },
        };
        for (size_t i = 0; i < f.size(); i++)
            f[i].m_peer = peers[i];
#endif
        return f;
    }

    void printFigures()
    {
        std::printf("%-52s %10s %10s\n", "scene", "kit", "Bullet");
        for (const Figure& f : figures())
        {
            // The scene runs inside this call, so the table fills row by row as the runs finish.
            std::printf("%-52s %10.3f ", f.m_name, f.m_scale * f.m_kit());
            if (f.m_peer)
                std::printf("%10.3f %s\n", f.m_scale * f.m_peer(), f.m_unit);
            else
                std::printf("%10s %s\n", "-", f.m_unit);
        }
        std::printf("\n");
    }

    // One run of every scene, for the cost of the figures.
    void BM_Scenes(benchmark::State& state)
    {
        // Built outside the timed loop, so the loop measures the runs and not the setup of the
        // list.
        const std::vector<Figure> f = figures();
        // One iteration calls all ten figures, so the incline, hinge and spin scenes are each
        // simulated twice in it.
        for (auto _ : state)
            for (const Figure& figure : f)
                benchmark::DoNotOptimize(figure.m_kit());
    }
    BENCHMARK(BM_Scenes)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    void BM_BulletScenes(benchmark::State& state)
    {
        const std::vector<Figure> f = figures();
        for (auto _ : state)
            for (const Figure& figure : f)
                benchmark::DoNotOptimize(figure.m_peer());
    }
    BENCHMARK(BM_BulletScenes)->Unit(benchmark::kMillisecond);
#endif
} // namespace

int main(int argc, char** argv)
{
    // The kit is set up in these three calls before printFigures, which already runs its scenes.
    zvBench::init();
    zvModuleRegistration::registerModule();
    zvBaseSystem::initProductFeatures();
    printFigures();
    ::benchmark::Initialize(&argc, argv);
    // Ends with 1 on an argument the benchmark library does not know. The table has been printed
    // by then, as it does not depend on the arguments.
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
