// Whole world steps at 60 Hz against Bullet's btDiscreteDynamicsWorld with a
// btAxisSweep3 of the same extents and its sequential impulse solver, no
// substeps. Scenes: the box pile of samples/BoxPile (10^3 boxes) and a larger
// one (10^4 boxes, 20 x 25 x 20), and 500 spheres dropped on a 64 x 64-quad
// triangle mesh (ours under a Tazu tree, Bullet's a btBvhTriangleMeshShape).
//
// The terrain scene: 1,764 convex hulls (42 x 42) dropped 4.5 m onto a
// 100 x 100-quad (20,000-triangle) waved mesh, so that they meet it at about
// 9 m/s, stepped 600 times on one thread; then 500 vertical rays cast through
// the resting world, closest hit each, as a batch.
//
// Each run builds the scene and steps it 600 times; the counters give the mean
// time per step while the bodies fall (steps 1-60), settle (61-300) and rest
// (301-600), in milliseconds of the thread's CPU time. Ours also splits every step into integrate
// (which holds the solve) and collide. The piles, ours and Bullet's, also say how they end: the
// boxes' mean speed, the lowest and highest box centre, how many of the lattice's columns still
// stand, the largest lean of a column and how deep the deepest box corner lies in the ground.
//
// With ZV_PILE_TRACE set, a further diagnostic (BM_KitPileTrace, below) follows one pile step by step: how deep
// its boxes sink, how its columns lean, which boxes keep it awake and what their contact points hold.
//
// Bullet multiplies the two bodies' friction and restitution where the kit
// takes their geometric mean: each Bullet body gets the square root of the
// kit's combined value, so both see the same pair values.

#include <Support/BenchGridMesh.h>
#include <Support/BenchHullTerrain.h>
#include <Support/BenchStateHash.h>
#include <Support/BenchSupport.h>

#include "BoxPileScene.h"

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastOutput.h>
#include <Physics/Constraint/Contact/zvpSimpleContactConstraintAtom.h>
#include <Rigidsim/Dynamics/Constraint/Contact/zvpSimpleContactConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <Support/BenchBullet.h>
#include <btBulletDynamicsCommon.h>
#endif

namespace
{
    constexpr float STEP = 1.0f / 60.0f;
    constexpr int NUM_STEPS = 600;
    constexpr int FALL_END = 60;
    constexpr int SETTLE_END = 300;
    // Some of these serve only the peer's scenes, which need Bullet.
    [[maybe_unused]] constexpr float WORLD_HALF = 500.0f; // the default world's broadphase extent
    [[maybe_unused]] constexpr float GRAVITY = -9.8f;
    [[maybe_unused]] constexpr float FRICTION = 0.5f;         // the kit's default body friction, so also the pair value
    [[maybe_unused]] constexpr float ANGULAR_DAMPING = 0.05f; // the kit's default

    // The pile of samples/BoxPile.
    [[maybe_unused]] constexpr float SPACING = 1.5f;

    // Spheres on a gently waved mesh.
    constexpr int MESH_SIDE = 64;
    constexpr float MESH_CELL = 1.0f;
    constexpr float SPHERE_RADIUS = 0.5f;
    constexpr int SPHERES_X = 10, SPHERES_Y = 5, SPHERES_Z = 10;
    constexpr float SPHERE_SPACING = 2.0f;

    zvReal meshHeight(zvReal x, zvReal z)
    {
        return 0.3f * std::sin(0.4f * x) * std::sin(0.4f * z);
    }

    struct WaveMesh : zvBench::GridMesh
    {
        WaveMesh() : GridMesh(MESH_SIDE, MESH_SIDE, MESH_CELL, meshHeight) {}
    };

    // Hulls on a terrain.
    using namespace zvBench::HullTerrain;
    constexpr float HULL_DROP = 4.5f;
    constexpr int NUM_RAYS = 500;
    constexpr int RAY_BATCHES = 20;

    /// Centre of hull (i, j) over the terrain, and the rays' end points (straight down through the pile).
    zvVector4f hullStart(int i, int j)
    {
        const float c = 0.5f * TERRAIN_SIDE * TERRAIN_CELL - 0.5f * HULL_SPACING * (HULLS_SIDE - 1);
        const float x = c + HULL_SPACING * i, z = c + HULL_SPACING * j;
        return zvVector4f(x, terrainHeight(x, z) + HULL_DROP, z, 0.0f);
    }

    void rayEnds(int k, zvVector4f& from, zvVector4f& to)
    {
        const float span = HULL_SPACING * (HULLS_SIDE - 1);
        const float c = 0.5f * TERRAIN_SIDE * TERRAIN_CELL - 0.5f * span;
        // A low-discrepancy spread over the pile's square.
        const float x = c + span * std::fmod(0.5f + 0.618034f * float(k), 1.0f);
        const float z = c + span * std::fmod(0.5f + 0.754878f * float(k), 1.0f);
        from.set(x, 10.0f, z, 0.0f);
        to.set(x, -10.0f, z, 0.0f);
    }

    zvVector4f sphereStart(int x, int y, int z)
    {
        const float c = 0.5f * MESH_SIDE * MESH_CELL - 0.5f * SPHERE_SPACING * (SPHERES_X - 1);
        return zvVector4f(c + SPHERE_SPACING * x, 2.0f + SPHERE_SPACING * y, c + SPHERE_SPACING * z, 0.0f);
    }

    /// Where bodies ended against a grid mesh that spans [0, side] in x and z: through it (the centre more
    /// than 0.2 below the surface under it, over the mesh) or off it (over no triangle: rolled over its edge,
    /// which a mesh cannot hold and so is no fault of the collision).
    struct Landing
    {
        int m_through = 0;
        int m_off = 0;

        template <typename POSITION> Landing(int n, POSITION position, zvReal side, zvReal (*heightAt)(zvReal, zvReal))
        {
            for (int i = 0; i < n; ++i)
            {
                const zvVector4f p = position(i);
                const zvReal x = p.getComponent<0>(), y = p.getComponent<1>(), z = p.getComponent<2>();
                if (x < 0.0f || x > side || z < 0.0f || z > side)
                    m_off++;
                else if (y < heightAt(x, z) - 0.2f)
                    m_through++;
            }
        }
        void report(benchmark::State& state) const
        {
            state.counters["fell_through"] = m_through;
            state.counters["off_mesh"] = m_off;
        }
    };

    /// How a pile ends: its boxes' mean speed and the lowest and highest box centre. A resting pile has
    /// almost no speed left; a lowest centre under 0.5 is a unit box pressed into the ground.
    struct PileEnd
    {
        double m_speed = 0.0;
        zvReal m_lowest = 1e30f;
        zvReal m_top = -1e30f;

        template <typename BODY> PileEnd(int n, BODY body)
        {
            for (int i = 0; i < n; ++i)
            {
                zvVector4f position, velocity;
                body(i, position, velocity);
                m_speed += double(std::sqrt(velocity.lengthSquared<3>().getReal()));
                m_lowest = std::fmin(m_lowest, position.getComponent<1>());
                m_top = std::fmax(m_top, position.getComponent<1>());
            }
            m_speed = n > 0 ? m_speed / double(n) : 0.0;
        }
        void report(benchmark::State& state) const
        {
            state.counters["mean_speed_end"] = m_speed;
            state.counters["lowest_centre_end"] = m_lowest;
            state.counters["top_centre_end"] = m_top;
        }
    };

    /// Whether a box pile still stands: a column is the boxes of one lattice position (x, z), listed layer by
    /// layer from the bottom with rows along x, and stands when its highest and lowest box centres are within
    /// 0.1 m of each other horizontally. The ground depth is how far the deepest box corner lies below the
    /// ground's top at y = 0.
    struct PileShape
    {
        int m_upright = 0;
        zvReal m_maxLean = 0.0f;
        zvReal m_groundDepth = 0.0f;

        /// body(i, centre, lowest) gives box i's centre and the height of its lowest corner.
        template <typename BODY> PileShape(int nx, int ny, int nz, BODY body)
        {
            std::vector<zvVector4f> centres(size_t(nx * ny * nz));
            for (int i = 0; i < nx * ny * nz; ++i)
            {
                zvReal lowest;
                body(i, centres[size_t(i)], lowest);
                m_groundDepth = std::fmax(m_groundDepth, -lowest);
            }
            for (int column = 0; column < nx * nz; ++column)
            {
                const zvVector4f* bottom = &centres[size_t(column)];
                const zvVector4f* top = bottom;
                for (int y = 1; y < ny; ++y)
                {
                    const zvVector4f* c = &centres[size_t(y * nx * nz + column)];
                    bottom = c->getComponent<1>() < bottom->getComponent<1>() ? c : bottom;
                    top = c->getComponent<1>() > top->getComponent<1>() ? c : top;
                }
                const zvReal dx = top->getComponent<0>() - bottom->getComponent<0>();
                const zvReal dz = top->getComponent<2>() - bottom->getComponent<2>();
                const zvReal lean = std::sqrt(dx * dx + dz * dz);
                m_maxLean = std::fmax(m_maxLean, lean);
                m_upright += lean <= 0.1f ? 1 : 0;
            }
        }
        void report(benchmark::State& state) const
        {
            state.counters["columns_upright_end"] = m_upright;
            state.counters["max_lean_end"] = m_maxLean;
            state.counters["ground_depth_end"] = m_groundDepth;
        }
    };

    /// Lowest corner of a unit box whose axes' heights are the three values.
    zvReal lowestCorner(zvReal centreY, zvReal ax, zvReal ay, zvReal az)
    {
        return centreY - 0.5f * (std::fabs(ax) + std::fabs(ay) + std::fabs(az));
    }

    /// Per-step times gathered into the three phases.
    struct PhaseClock
    {
        double m_sum[3] = {0.0, 0.0, 0.0};
        double m_integrate = 0.0;
        double m_collide = 0.0;

        /// The thread's CPU time: on a shared machine wall time mostly measures the other programs.
        static double nowMs()
        {
            timespec t;
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return 1e3 * double(t.tv_sec) + 1e-6 * double(t.tv_nsec);
        }
        static double msSince(double start) { return nowMs() - start; }
        void add(int step, double ms) { m_sum[step <= FALL_END ? 0 : step <= SETTLE_END ? 1 : 2] += ms; }
        double total() const { return m_sum[0] + m_sum[1] + m_sum[2]; }
        /// Adds one run and reports its length to the state.
        void addRun(benchmark::State& state, const PhaseClock& run)
        {
            state.SetIterationTime(run.total() / 1000.0);
            for (int i = 0; i < 3; ++i)
                m_sum[i] += run.m_sum[i];
            m_integrate += run.m_integrate;
            m_collide += run.m_collide;
        }

        /// One run's figures into the state; the counters are means over the runs.
        void report(benchmark::State& state, bool split) const
        {
            const auto avg = benchmark::Counter::kAvgIterations;
            state.counters["fall_ms"] = benchmark::Counter(m_sum[0] / FALL_END, avg);
            state.counters["settle_ms"] = benchmark::Counter(m_sum[1] / (SETTLE_END - FALL_END), avg);
            state.counters["rest_ms"] = benchmark::Counter(m_sum[2] / (NUM_STEPS - SETTLE_END), avg);
            state.counters["step_ms"] = benchmark::Counter(total() / NUM_STEPS, avg);
            if (split)
            {
                state.counters["integrate_ms"] = benchmark::Counter(m_integrate / NUM_STEPS, avg);
                state.counters["collide_ms"] = benchmark::Counter(m_collide / NUM_STEPS, avg);
            }
        }
    };

    using zvBench::stateHash;

    void registerOnce()
    {
        static const bool registered =
            (zvModuleRegistration::registerModule(), zvBaseSystem::initProductFeatures(), true);
        (void)registered;
    }

    /// The first step after which none of the bodies is active (-1 for none), looked at outside the timed
    /// part of the step.
    struct SleepWatch
    {
        const std::vector<zvpRigidBody*>* m_bodies = ZV_NULL;
        int m_step = -1;

        void after(zvpWorld* world, int step)
        {
            if (m_bodies == ZV_NULL || m_step >= 0)
                return;
            world->markForRead();
            bool any = false;
            for (const zvpRigidBody* body : *m_bodies)
                any = any || body->isActive();
            world->unmarkForRead();
            if (!any)
                m_step = step;
        }
    };

    /// Steps a kit world through the split step (the same phases stepDeltaTime runs, without a watchdog),
    /// timing integrate and collide.
    void stepKit(zvpWorld* world, PhaseClock& clock, SleepWatch* sleep = ZV_NULL)
    {
        for (int step = 1; step <= NUM_STEPS; ++step)
        {
            const double start = PhaseClock::nowMs();
            world->integrate(STEP);
            const double integrate = PhaseClock::msSince(start);
            const double collideStart = PhaseClock::nowMs();
            world->collide();
            world->advanceTime();
            clock.m_collide += PhaseClock::msSince(collideStart);
            clock.m_integrate += integrate;
            clock.add(step, PhaseClock::msSince(start));
            if (sleep != ZV_NULL)
                sleep->after(world, step);
        }
    }

    /// range(0): boxes; range(1): 1 with the access checks on, as in a program that starts the base system.
    void BM_KitPile(benchmark::State& state)
    {
        zvBench::init();
        registerOnce();
        const int n = int(state.range(0));
        zvBoxPile::Lattice lattice;
        lattice.m_x = lattice.m_z = n == 10000 ? 20 : 10;
        lattice.m_y = n == 10000 ? 25 : 10;
        PhaseClock clock;
        for (auto _ : state)
        {
            zvBench::ScopedAccessChecks checks(state.range(1) != 0);
            {
                zvBoxPile::Scene scene(lattice);
                PhaseClock run;
                SleepWatch sleep;
                sleep.m_bodies = &scene.m_boxes;
                stepKit(scene.m_world, run, &sleep);
                clock.addRun(state, run);
                scene.m_world->markForRead();
                state.counters["active_end"] = scene.numActive();
                PileEnd(int(scene.m_boxes.size()),
                        [&](int i, zvVector4f& position, zvVector4f& velocity)
                        {
                            position = scene.m_boxes[size_t(i)]->getPosition();
                            velocity = scene.m_boxes[size_t(i)]->getLinearVelocity();
                        })
                    .report(state);
                PileShape(lattice.m_x, lattice.m_y, lattice.m_z,
                          [&](int i, zvVector4f& centre, zvReal& lowest)
                          {
                              const zvTransformf& t = scene.m_boxes[size_t(i)]->getTransform();
                              centre = t.getTranslation();
                              const zvRotationf& r = t.getRotation();
                              lowest = lowestCorner(centre.getComponent<1>(), r.getColumn(0).getComponent<1>(),
                                                    r.getColumn(1).getComponent<1>(), r.getColumn(2).getComponent<1>());
                          })
                    .report(state);
                state.counters["state_hash"] = double(stateHash(scene.m_boxes));
                scene.m_world->unmarkForRead();
                state.counters["sleep_step"] = sleep.m_step;
            }
            state.counters["reports"] = checks.numReports();
            state.counters["conflicts"] = checks.numConflicts();
        }
        clock.report(state, true);
    }
    BENCHMARK(BM_KitPile)
        ->ArgNames({"boxes", "checks"})
        ->ArgsProduct({{1000, 10000}, {0, 1}})
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

    /// Diagnostic of how a pile sinks, leans and keeps awake, registered only when ZV_PILE_TRACE names a lattice
    /// ("20x25x20"): it steps samples/BoxPile's scene through the world's step and prints to stderr, every
    /// ZV_PILE_EVERY-th step (10) up to ZV_PILE_STEPS (600), one line of the pile's state, and at the end the first
    /// step with every box asleep. ZV_PILE_PITCH sets the layers' vertical pitch (the scene's 1.5; 1.0 places them
    /// at rest), ZV_PILE_ITERATIONS the solver iterations and ZV_PILE_DEACTIVATION_CLASS every box's deactivation
    /// class (the world's 4 and the body's 2 when unset). ZV_PILE_COLUMN=c lists lattice column c box by box with
    /// the points of the contact below each; ZV_PILE_BOX=i lists box i with all its contacts; ZV_PILE_MOVERS lists
    /// the active islands and the bodies of the largest, the fastest box, the one deepest in the ground and the one
    /// with the deepest point against another box on every line, and every box still moving at the end. ZV_PILE_TILT
    /// turns every box by that many radians about x before the first step, every other layer the other way, so that the
    /// faces of a column meet a little askew.
    struct PileTrace
    {
        zvBoxPile::Scene& m_scene;

        static int option(const char* name, int fallback)
        {
            const char* value = std::getenv(name);
            return value != ZV_NULL ? std::atoi(value) : fallback;
        }

        int indexOf(const zvpEntity* body) const
        {
            for (size_t i = 0; i < m_scene.m_boxes.size(); ++i)
                if (m_scene.m_boxes[i] == body)
                    return int(i);
            return -1;
        }

        /// Box i's centre, velocities and contacts, each as its other body (g: the ground), then every point's
        /// distance / solver distance offset / impulse of the last solve. belowOnly skips contacts with higher boxes.
        void printBox(const char* label, int i, bool belowOnly) const
        {
            zvpRigidBody* b = m_scene.m_boxes[size_t(i)];
            const zvVector4f p = b->getPosition(), v = b->getLinearVelocity(), w = b->getAngularVelocity();
            std::fprintf(stderr, "  %s %d at (%.3f %.3f %.3f) v (%.3f %.3f %.3f) |w| %.3f%s:", label, i,
                         p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>(), v.getComponent<0>(),
                         v.getComponent<1>(), v.getComponent<2>(), std::sqrt(w.lengthSquared<3>().getReal()),
                         b->isActive() ? "" : " asleep");
            for (int c = 0; c < b->getNumConstraints(); ++c)
            {
                const zvpConstraintInstance* ci = b->getConstraint(c);
                const zvpEntity* other = ci->getOtherEntity(b);
                if (ci->getData()->getType() != zvpConstraintData::CONSTRAINT_TYPE_CONTACT ||
                    (belowOnly && other != m_scene.m_ground &&
                     static_cast<const zvpRigidBody*>(other)->getPosition().getComponent<1>() > p.getComponent<1>()))
                    continue;
                zvpSimpleContactConstraintAtom* atom =
                    static_cast<zvpSimpleContactConstraintData*>(ci->getData())->m_atom;
                if (other == m_scene.m_ground)
                    std::fprintf(stderr, " [g");
                else
                    std::fprintf(stderr, " [%d", indexOf(other));
                for (int k = 0; k < atom->getNumActiveContactPoints(); ++k)
                {
                    const zvpContactPointProperties* pp = atom->getContactPointProperties(k);
                    std::fprintf(stderr, " %.3f/%.3f/%.2f", atom->getContactPoints()[k].getDistance(),
                                 pp->m_solverDistance, pp->m_impulseApplied);
                }
                std::fprintf(stderr, "]");
            }
            std::fprintf(stderr, "\n");
        }

        /// One line: boxes awake, lowest centre, deepest corner below the ground, the smallest distance of the
        /// ground's points and of the boxes' points, the smallest solver distance offset, the largest lean and the
        /// columns within 0.1 m of vertical, the largest box speed and the boxes faster than 0.1 m/s, the highest
        /// centre, and the contact points with those this step made (the builder leaves every point it has seen with
        /// a negative offset, so zero marks a new one).
        void printLine(int step, bool movers) const
        {
            const zvBoxPile::Lattice& l = m_scene.m_lattice;
            int active = 0, moving = 0, fastest = -1, deepest = -1, points = 0, newPoints = 0, overlapped = -1;
            zvReal lowest = 1e30f, top = -1e30f, depth = -1e30f, maxSpeed = -1.0f;
            zvReal minGround = 1e30f, minBox = 1e30f, minOffset = 1e30f;
            for (int i = 0; i < int(m_scene.m_boxes.size()); ++i)
            {
                zvpRigidBody* b = m_scene.m_boxes[size_t(i)];
                active += b->isActive() ? 1 : 0;
                const zvTransformf& t = b->getTransform();
                const zvReal y = t.getTranslation().getComponent<1>();
                lowest = std::fmin(lowest, y);
                top = std::fmax(top, y);
                const zvRotationf& r = t.getRotation();
                const zvReal below = -lowestCorner(y, r.getColumn(0).getComponent<1>(),
                                                   r.getColumn(1).getComponent<1>(), r.getColumn(2).getComponent<1>());
                deepest = below > depth ? i : deepest;
                depth = std::fmax(depth, below);
                const zvReal speed = std::sqrt(b->getLinearVelocity().lengthSquared<3>().getReal());
                fastest = speed > maxSpeed ? i : fastest;
                maxSpeed = std::fmax(maxSpeed, speed);
                moving += speed > 0.1f ? 1 : 0;
                for (int c = 0; c < b->getNumConstraints(); ++c)
                {
                    const zvpConstraintInstance* ci = b->getConstraint(c);
                    const bool ground = ci->getOtherEntity(b) == m_scene.m_ground;
                    // Each pair of boxes once, from its entity A.
                    if ((!ground && ci->getEntityA() != b) ||
                        ci->getData()->getType() != zvpConstraintData::CONSTRAINT_TYPE_CONTACT)
                        continue;
                    zvpSimpleContactConstraintAtom* atom =
                        static_cast<zvpSimpleContactConstraintData*>(ci->getData())->m_atom;
                    for (int k = 0; k < atom->getNumActiveContactPoints(); ++k)
                    {
                        zvReal& least = ground ? minGround : minBox;
                        overlapped = !ground && atom->getContactPoints()[k].getDistance() < minBox ? i : overlapped;
                        least = std::fmin(least, atom->getContactPoints()[k].getDistance());
                        const zvReal offset = atom->getContactPointProperties(k)->m_solverDistance;
                        minOffset = std::fmin(minOffset, offset);
                        newPoints += offset == 0.0f ? 1 : 0;
                        ++points;
                    }
                }
            }
            const PileShape shape(l.m_x, l.m_y, l.m_z,
                                  [&](int i, zvVector4f& centre, zvReal& low)
                                  {
                                      const zvTransformf& t = m_scene.m_boxes[size_t(i)]->getTransform();
                                      centre = t.getTranslation();
                                      const zvRotationf& r = t.getRotation();
                                      low = lowestCorner(centre.getComponent<1>(), r.getColumn(0).getComponent<1>(),
                                                         r.getColumn(1).getComponent<1>(),
                                                         r.getColumn(2).getComponent<1>());
                                  });
            const auto shown = [](zvReal least) { return least < 1e29f ? least : std::nanf(""); }; // nan: no points
            std::fprintf(stderr, "%5d %5d %.4f %.4f %.4f %.4f %.4f %.3f %3d %.3f %5d %.3f %d %d\n", step, active,
                         lowest, depth, shown(minGround), shown(minBox), shown(minOffset), shape.m_maxLean,
                         shape.m_upright, maxSpeed, moving, top, points, newPoints);
            if (movers)
            {
                int largest = 0;
                for (const zvpSimulationIsland* island : m_scene.m_world->m_activeSimulationIslands)
                    largest = std::max(largest, island->getNumEntities());
                std::fprintf(stderr, "  islands: %d active, the largest of %d bodies\n",
                             m_scene.m_world->m_activeSimulationIslands.getSize(), largest);
                printBox("fastest", fastest, false);
                printBox("deepest", deepest, false);
                if (overlapped >= 0)
                    printBox("overlapped", overlapped, false);
            }
        }
    };

    void BM_KitPileTrace(benchmark::State& state)
    {
        zvBench::init();
        registerOnce();
        zvBoxPile::Lattice lattice;
        if (std::sscanf(std::getenv("ZV_PILE_TRACE"), "%dx%dx%d", &lattice.m_x, &lattice.m_y, &lattice.m_z) != 3 ||
            lattice.m_x <= 0 || lattice.m_y <= 0 || lattice.m_z <= 0)
        {
            state.SkipWithError("ZV_PILE_TRACE needs a lattice XxYxZ of positive sizes");
            return;
        }
        const int steps = PileTrace::option("ZV_PILE_STEPS", NUM_STEPS);
        const int every = std::max(1, PileTrace::option("ZV_PILE_EVERY", 10));
        const int column = PileTrace::option("ZV_PILE_COLUMN", -1);
        const int box = PileTrace::option("ZV_PILE_BOX", -1);
        const bool movers = std::getenv("ZV_PILE_MOVERS") != ZV_NULL;
        for (auto _ : state)
        {
            zvBoxPile::Scene scene(lattice, zvpWorldCinfo::SIMULATION_TYPE_DISCRETE,
                                   PileTrace::option("ZV_PILE_ITERATIONS", 0));
            const PileTrace trace{scene};
            const int n = int(scene.m_boxes.size());
            scene.m_world->markForWrite();
            const int deactivationClass = PileTrace::option("ZV_PILE_DEACTIVATION_CLASS", 0);
            for (int i = 0; deactivationClass > 0 && i < n; ++i)
                scene.m_boxes[size_t(i)]->getMotion()->setDeactivationClass(deactivationClass);
            if (const char* pitch = std::getenv("ZV_PILE_PITCH"))
            {
                for (int i = 0; i < n; ++i)
                {
                    zvpRigidBody* b = scene.m_boxes[size_t(i)];
                    zvVector4f p = b->getPosition();
                    p.setComponent<1>(0.5f + zvReal(std::atof(pitch)) * zvReal(i / (lattice.m_x * lattice.m_z)));
                    b->setPosition(p);
                }
            }
            if (const char* tilt = std::getenv("ZV_PILE_TILT"))
            {
                for (int i = 0; i < n; ++i)
                {
                    const int layer = i / (lattice.m_x * lattice.m_z);
                    zvQuaternionf q;
                    q.setAxisAngle(zvVector4f(1.0f, 0.0f, 0.0f), zvReal(std::atof(tilt)) * (layer % 2 ? -1.0f : 1.0f));
                    scene.m_boxes[size_t(i)]->setRotation(q);
                }
            }
            scene.m_world->unmarkForWrite();
            std::fprintf(stderr, "step active lowest_centre ground_depth ground_distance box_distance offset max_lean "
                                 "upright max_speed moving top_centre points new_points\n");
            int sleepStep = -1;
            for (int step = 1; step <= steps; ++step)
            {
                scene.step();
                scene.m_world->markForRead();
                if (sleepStep < 0 && scene.numActive() == 0)
                    sleepStep = step;
                if (step % every == 0 || step == steps)
                {
                    trace.printLine(step, movers);
                    for (int k = 0; column >= 0 && column < lattice.m_x * lattice.m_z && k < lattice.m_y; ++k)
                        trace.printBox("box", k * lattice.m_x * lattice.m_z + column, true);
                    if (box >= 0 && box < n)
                        trace.printBox("box", box, false);
                }
                scene.m_world->unmarkForRead();
            }
            scene.m_world->markForRead();
            for (int i = 0; movers && i < n; ++i)
            {
                const zvpRigidBody* b = scene.m_boxes[size_t(i)];
                if (b->getLinearVelocity().lengthSquared<3>().getReal() > 0.01f ||
                    b->getAngularVelocity().lengthSquared<3>().getReal() > 0.04f)
                    trace.printBox("moving", i, false);
            }
            scene.m_world->unmarkForRead();
            std::fprintf(stderr, "sleep_step %d\n", sleepStep);
        }
    }
    [[maybe_unused]] const bool traceRegistered =
        std::getenv("ZV_PILE_TRACE") != ZV_NULL &&
        benchmark::RegisterBenchmark("BM_KitPileTrace", BM_KitPileTrace)->Iterations(1) != ZV_NULL;

    /// A world of default settings but the discrete simulation (and the given broadphase) with the mesh on a
    /// fixed body, marked for write.
    zvpWorld* newMeshWorld(const zvpShape* mesh, int broadPhaseType = zvpWorldCinfo::BROADPHASE_TYPE_SAP)
    {
        zvpWorldCinfo info;
        info.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_DISCRETE;
        info.m_broadPhaseType = zvpWorldCinfo::BroadPhaseType(broadPhaseType);
        zvpWorld* world = new zvpWorld(info, zvpWorld::KIT_VERSION);
        zvpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        world->markForWrite();
        zvpRigidBodyCinfo ground;
        ground.m_shape = mesh;
        ground.m_motionType = zvpMotion::MOTION_FIXED;
        ground.m_restitution = 0.0f;
        zvpRigidBody* groundBody = new zvpRigidBody(ground);
        world->addEntity(groundBody);
        groundBody->removeReference();
        return world;
    }

    void releaseWorld(zvpWorld* world, const std::vector<zvpRigidBody*>& bodies)
    {
        world->markForWrite();
        world->removeReference();
        for (zvpRigidBody* body : bodies)
        {
            body->markForWrite();
            body->removeReference();
        }
    }

    /// 500 spheres dropped on the mesh, held by the kit's Tazu tree on a fixed body.
    struct KitSpheres
    {
        KitSpheres() : m_sphere(new zvpSphereShape(SPHERE_RADIUS))
        {
            m_world = newMeshWorld(m_mesh.m_tree);

            zvpRigidBodyCinfo ball;
            ball.m_shape = m_sphere;
            ball.m_motionType = zvpMotion::MOTION_SPHERE_INERTIA;
            ball.m_restitution = 0.0f;
            zvMassProperties mass;
            zvInertiaTensorComputer::computeSphereVolumeMassProperties(SPHERE_RADIUS, 1.0f, mass);
            ball.setMassProperties(mass);
            for (int y = 0; y < SPHERES_Y; ++y)
                for (int z = 0; z < SPHERES_Z; ++z)
                    for (int x = 0; x < SPHERES_X; ++x)
                    {
                        ball.m_position = sphereStart(x, y, z);
                        zvpRigidBody* body = new zvpRigidBody(ball);
                        m_world->addEntity(body);
                        m_balls.push_back(body);
                    }
            m_world->unmarkForWrite();
        }
        ~KitSpheres()
        {
            releaseWorld(m_world, m_balls);
            m_sphere->removeReference();
        }
        KitSpheres(const KitSpheres&) = delete;
        KitSpheres& operator=(const KitSpheres&) = delete;

        WaveMesh m_gridMesh;
        zvBench::KitMeshTree m_mesh{m_gridMesh};
        zvpSphereShape* m_sphere;
        zvpWorld* m_world;
        std::vector<zvpRigidBody*> m_balls;
    };

    void BM_KitSpheresOnMesh(benchmark::State& state)
    {
        zvBench::init();
        registerOnce();
        PhaseClock clock;
        for (auto _ : state)
        {
            KitSpheres scene;
            PhaseClock run;
            stepKit(scene.m_world, run);
            clock.addRun(state, run);
            scene.m_world->markForRead();
            int active = 0;
            for (const zvpRigidBody* ball : scene.m_balls)
                active += ball->isActive() ? 1 : 0;
            Landing(
                int(scene.m_balls.size()), [&](int i) { return scene.m_balls[size_t(i)]->getPosition(); },
                MESH_SIDE * MESH_CELL, meshHeight)
                .report(state);
            PileEnd(int(scene.m_balls.size()),
                    [&](int i, zvVector4f& position, zvVector4f& velocity)
                    {
                        position = scene.m_balls[size_t(i)]->getPosition();
                        velocity = scene.m_balls[size_t(i)]->getLinearVelocity();
                    })
                .report(state);
            state.counters["state_hash"] = double(stateHash(scene.m_balls));
            scene.m_world->unmarkForRead();
            state.counters["active_end"] = active;
        }
        clock.report(state, true);
    }
    BENCHMARK(BM_KitSpheresOnMesh)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

    /// The hulls and the terrain under a Tazu tree on a fixed body, in a world of default settings but the
    /// discrete simulation.
    struct KitHulls
    {
        explicit KitHulls(int broadPhaseType)
        {
            const std::vector<zvVector4f> points = hullPoints();
            zvStridedVertices sv(reinterpret_cast<const zvFloat32*>(points.data()), int(points.size()),
                                 int(sizeof(zvVector4f)));
            zvArray<zvVector4f> noPlanes;
            m_hull = new zvpConvexVerticesShape(sv, noPlanes, 0.05f);
            m_world = newMeshWorld(m_mesh.m_tree, broadPhaseType);
            zvpRigidBodyCinfo c;
            c.m_shape = m_hull;
            c.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
            c.m_restitution = 0.0f;
            zvMassProperties mass;
            zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(0.4f, 0.3f, 0.35f, 0.0f), 1.0f, mass);
            c.setMassProperties(mass);
            for (int i = 0; i < HULLS_SIDE; ++i)
                for (int j = 0; j < HULLS_SIDE; ++j)
                {
                    c.m_position = hullStart(i, j);
                    zvpRigidBody* body = new zvpRigidBody(c);
                    m_world->addEntity(body);
                    m_bodies.push_back(body);
                }
            m_world->unmarkForWrite();
        }
        ~KitHulls()
        {
            releaseWorld(m_world, m_bodies);
            m_hull->removeReference();
        }
        KitHulls(const KitHulls&) = delete;
        KitHulls& operator=(const KitHulls&) = delete;

        Terrain m_terrain;
        zvBench::KitMeshTree m_mesh{m_terrain};
        zvpConvexVerticesShape* m_hull;
        zvpWorld* m_world;
        std::vector<zvpRigidBody*> m_bodies;
    };

    /// The 600 steps, then the ray batch over the resting world: ray_batch_ms is the mean time of one batch
    /// of 500 rays (thread CPU time), ray_hits the hits of one batch.
    void BM_KitHullsOnTerrain(benchmark::State& state)
    {
        zvBench::init();
        registerOnce();
        PhaseClock clock;
        for (auto _ : state)
        {
            KitHulls scene(int(state.range(0)));
            PhaseClock run;
            SleepWatch sleep;
            sleep.m_bodies = &scene.m_bodies;
            stepKit(scene.m_world, run, &sleep);
            clock.addRun(state, run);
            zvpWorld* world = scene.m_world;
            world->markForRead();
            int hits = 0;
            const double start = PhaseClock::nowMs();
            for (int b = 0; b < RAY_BATCHES; ++b)
            {
                hits = 0;
                for (int k = 0; k < NUM_RAYS; ++k)
                {
                    zvpWorldRayCastInput in;
                    rayEnds(k, in.m_from, in.m_to);
                    zvpWorldRayCastOutput out;
                    world->castRay(in, out);
                    hits += out.hasHit() ? 1 : 0;
                }
            }
            state.counters["ray_batch_ms"] = PhaseClock::msSince(start) / RAY_BATCHES;
            state.counters["ray_hits"] = hits;
            int active = 0;
            for (const zvpRigidBody* body : scene.m_bodies)
                active += body->isActive() ? 1 : 0;
            state.counters["active_end"] = active;
            Landing(
                int(scene.m_bodies.size()), [&](int i) { return scene.m_bodies[size_t(i)]->getPosition(); },
                TERRAIN_SIDE * TERRAIN_CELL, terrainHeight)
                .report(state);
            state.counters["state_hash"] = double(stateHash(scene.m_bodies));
            world->unmarkForRead();
            state.counters["sleep_step"] = sleep.m_step;
        }
        clock.report(state, true);
    }
    /// range(0): the world's broadphase type, the default sweep (0) or the tree over it (2).
    BENCHMARK(BM_KitHullsOnTerrain)
        ->ArgName("broadphase")
        ->Arg(zvpWorldCinfo::BROADPHASE_TYPE_SAP)
        ->Arg(zvpWorldCinfo::BROADPHASE_TYPE_HYBRID)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    /// A btDiscreteDynamicsWorld with the kit world's gravity, broadphase extents and solver iterations.
    struct BulletWorld
    {
        explicit BulletWorld(int iterations)
            : m_dispatcher(&m_config), m_broadphase(btVector3(-WORLD_HALF, -WORLD_HALF, -WORLD_HALF),
                                                    btVector3(WORLD_HALF, WORLD_HALF, WORLD_HALF), 16384),
              m_world(&m_dispatcher, &m_broadphase, &m_solver, &m_config)
        {
            m_world.setGravity(btVector3(0, GRAVITY, 0));
            if (iterations > 0)
                m_world.getSolverInfo().m_numIterations = iterations;
        }
        ~BulletWorld()
        {
            for (auto& body : m_bodies)
                m_world.removeRigidBody(body.get());
        }
        BulletWorld(const BulletWorld&) = delete;
        BulletWorld& operator=(const BulletWorld&) = delete;

        btRigidBody* add(btCollisionShape* shape, float mass, const btVector3& position)
        {
            return zvBench::addBulletBody(m_world, m_bodies, shape, mass, position, std::sqrt(FRICTION),
                                          ANGULAR_DAMPING);
        }

        void run(PhaseClock& clock)
        {
            for (int step = 1; step <= NUM_STEPS; ++step)
            {
                const double start = PhaseClock::nowMs();
                m_world.stepSimulation(STEP, 0);
                clock.add(step, PhaseClock::msSince(start));
                if (m_sleepStep < 0 && numActive() == 0)
                    m_sleepStep = step;
            }
        }

        int numActive() const
        {
            int n = 0;
            for (const auto& body : m_bodies)
                n += !body->isStaticObject() && body->isActive() ? 1 : 0;
            return n;
        }

        /// How the moving bodies end: their mean speed and lowest and highest centre.
        void reportEnd(benchmark::State& state) const
        {
            std::vector<const btRigidBody*> moving;
            for (const auto& body : m_bodies)
                if (!body->isStaticObject())
                    moving.push_back(body.get());
            PileEnd(int(moving.size()),
                    [&](int i, zvVector4f& position, zvVector4f& velocity)
                    {
                        const btVector3& o = moving[size_t(i)]->getWorldTransform().getOrigin();
                        const btVector3& v = moving[size_t(i)]->getLinearVelocity();
                        position.set(o.x(), o.y(), o.z(), 0.0f);
                        velocity.set(v.x(), v.y(), v.z(), 0.0f);
                    })
                .report(state);
        }

        /// The centres of the moving bodies.
        std::vector<zvVector4f> centres() const
        {
            std::vector<zvVector4f> out;
            for (const auto& body : m_bodies)
                if (!body->isStaticObject())
                {
                    const btVector3& o = body->getWorldTransform().getOrigin();
                    out.emplace_back(o.x(), o.y(), o.z(), 0.0f);
                }
            return out;
        }

        btDefaultCollisionConfiguration m_config;
        btCollisionDispatcher m_dispatcher;
        btAxisSweep3 m_broadphase;
        btSequentialImpulseConstraintSolver m_solver;
        btDiscreteDynamicsWorld m_world;
        std::vector<std::unique_ptr<btRigidBody>> m_bodies;
        /// The first step after which no body is active, -1 for none.
        int m_sleepStep = -1;
    };

    /// range(0): boxes (10^3 or 10^4); range(1): solver iterations (0 = Bullet's default).
    void BM_BulletPile(benchmark::State& state)
    {
        const int n = int(state.range(0));
        const int nx = n == 10000 ? 20 : 10, ny = n == 10000 ? 25 : 10;
        btBoxShape ground(btVector3(100.0f, 0.5f, 100.0f));
        btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
        PhaseClock clock;
        for (auto _ : state)
        {
            BulletWorld w(int(state.range(1)));
            w.add(&ground, 0.0f, btVector3(0, -0.5f, 0));
            const float x0 = -0.5f * SPACING * float(nx - 1);
            for (int y = 0; y < ny; ++y)
                for (int z = 0; z < nx; ++z)
                    for (int x = 0; x < nx; ++x)
                        w.add(&box, 1.0f, btVector3(x0 + SPACING * x, 1.0f + SPACING * y, x0 + SPACING * z));
            PhaseClock run;
            w.run(run);
            clock.addRun(state, run);
            state.counters["active_end"] = w.numActive();
            w.reportEnd(state);
            // The boxes follow the ground in the body list, in the kit pile's order.
            PileShape(nx, ny, nx,
                      [&](int i, zvVector4f& centre, zvReal& lowest)
                      {
                          const btTransform& t = w.m_bodies[size_t(i) + 1]->getWorldTransform();
                          const btVector3& o = t.getOrigin();
                          const btMatrix3x3& basis = t.getBasis();
                          centre.set(o.x(), o.y(), o.z(), 0.0f);
                          lowest = lowestCorner(o.y(), basis[1][0], basis[1][1], basis[1][2]);
                      })
                .report(state);
            state.counters["sleep_step"] = w.m_sleepStep;
        }
        clock.report(state, false);
    }
    BENCHMARK(BM_BulletPile)
        ->Args({1000, 4})
        ->Args({1000, 0})
        ->Args({10000, 4})
        ->Args({10000, 0})
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

    void BM_BulletSpheresOnMesh(benchmark::State& state)
    {
        WaveMesh mesh;
        btTriangleIndexVertexArray arrays(mesh.numTriangles(), mesh.m_indices.data(), int(3 * sizeof(int)),
                                          mesh.numVertices(), mesh.m_vertices.data(), int(3 * sizeof(float)));
        btBvhTriangleMeshShape meshShape(&arrays, true);
        btSphereShape sphere(SPHERE_RADIUS);
        PhaseClock clock;
        for (auto _ : state)
        {
            BulletWorld w(int(state.range(0)));
            w.add(&meshShape, 0.0f, btVector3(0, 0, 0));
            for (int y = 0; y < SPHERES_Y; ++y)
                for (int z = 0; z < SPHERES_Z; ++z)
                    for (int x = 0; x < SPHERES_X; ++x)
                    {
                        const zvVector4f p = sphereStart(x, y, z);
                        w.add(&sphere, 1.0f, btVector3(p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()));
                    }
            PhaseClock run;
            w.run(run);
            clock.addRun(state, run);
            const std::vector<zvVector4f> centres = w.centres();
            Landing(
                int(centres.size()), [&](int i) { return centres[size_t(i)]; }, MESH_SIDE * MESH_CELL, meshHeight)
                .report(state);
            w.reportEnd(state);
            state.counters["active_end"] = w.numActive();
        }
        clock.report(state, false);
    }
    BENCHMARK(BM_BulletSpheresOnMesh)->Arg(4)->Arg(0)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

    /// range(0): solver iterations (0 = Bullet's default).
    void BM_BulletHullsOnTerrain(benchmark::State& state)
    {
        BulletShapes shapes;
        btBvhTriangleMeshShape& meshShape = shapes.meshShape;
        btConvexHullShape& hull = shapes.hull;
        PhaseClock clock;
        for (auto _ : state)
        {
            BulletWorld w(int(state.range(0)));
            w.add(&meshShape, 0.0f, btVector3(0, 0, 0));
            for (int i = 0; i < HULLS_SIDE; ++i)
                for (int j = 0; j < HULLS_SIDE; ++j)
                {
                    const zvVector4f p = hullStart(i, j);
                    w.add(&hull, 1.0f, btVector3(p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()));
                }
            PhaseClock run;
            w.run(run);
            clock.addRun(state, run);
            int hits = 0;
            const double start = PhaseClock::nowMs();
            for (int b = 0; b < RAY_BATCHES; ++b)
            {
                hits = 0;
                for (int k = 0; k < NUM_RAYS; ++k)
                {
                    zvVector4f from, to;
                    rayEnds(k, from, to);
                    const btVector3 f(from.getComponent<0>(), from.getComponent<1>(), from.getComponent<2>());
                    const btVector3 t(to.getComponent<0>(), to.getComponent<1>(), to.getComponent<2>());
                    btCollisionWorld::ClosestRayResultCallback cb(f, t);
                    w.m_world.rayTest(f, t, cb);
                    hits += cb.hasHit() ? 1 : 0;
                }
            }
            state.counters["ray_batch_ms"] = PhaseClock::msSince(start) / RAY_BATCHES;
            state.counters["ray_hits"] = hits;
            state.counters["active_end"] = w.numActive();
            state.counters["sleep_step"] = w.m_sleepStep;
            const std::vector<zvVector4f> centres = w.centres();
            Landing(
                int(centres.size()), [&](int i) { return centres[size_t(i)]; }, TERRAIN_SIDE * TERRAIN_CELL,
                terrainHeight)
                .report(state);
        }
        clock.report(state, false);
    }
    BENCHMARK(BM_BulletHullsOnTerrain)->Arg(0)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
