// The TerrainDrop scene as a benchmark: 1,000 seeded bodies (boxes, spheres,
// capsules, 16-point hulls) dropped on a terrain of 708 x 708 quads
// (1,002,528 triangles), held once by a compressed mesh and once by an
// extended mesh under a Tazu tree, each on a fixed body of a default world,
// beside Bullet's btDiscreteDynamicsWorld over a btBvhTriangleMeshShape of the
// same triangles (quantised tree) with a btDbvtBroadphase and its sequential
// impulse solver at its defaults. 1,200 fixed steps of 1/60 s each, one run.
//
// The build benchmarks time the compressed terrain's construction and Bullet's
// tree over the same triangles on their own, three runs each; the compressed
// terrain's both with its welding words (as in the scene's build_ms, which
// Bullet's tree has no part of) and without them.
//
// Counters: build_ms (the terrain shape, for the Tazu mesh with its welding),
// bytes/tri (compressed: its memory statistics; Tazu: vertex and index arrays
// plus the code; Bullet: the quantised tree's serialised size plus the
// arrays), fall_ms (steps 1 to 120) and rest_ms (the last 300) in the thread's
// CPU time per step, the kit's mean active bodies over the last 300 steps
// (active_rest), the active bodies at the end, the bodies whose centre
// ended below the surface beneath it (the middle of their shape's box), and
// the kit's state hash; terrain_bytes is the whole terrain's size.
//
// The lost-body benchmarks drop the lattice of seeds 1 to 12 for 300 steps
// each, the kit's at the default quality (debris) and as moving bodies
// (TerrainDrop's), Bullet's at its defaults: lost counts the bodies whose
// shape's middle went below the surface or that left the world at any step,
// seeds_losing the seeds that lost one; the time is the stepping's.
//
// With ZV_TERRAIN_TRACE set, a diagnostic (BM_TerrainTrace, or BM_TerrainTraceBullet for Bullet's world) follows
// one run and prints to stderr what keeps bodies awake: their speeds and counters, the islands and the members
// that move in them.
//
// The resting-query benchmarks are the meshes' part of a resting step like
// for like: the same 1,000 resting bodies' boxes (the Tazu world's after
// 1,200 steps) queried on each mesh, with a child shape for every key;
// key_hash folds their keys in order.
//
// Bullet multiplies the two bodies' friction and restitution where the kit
// takes their geometric mean: each Bullet body gets the square root of the
// kit's default, so both see the same pair values.

#include <Support/BenchCompressedMeshHash.h>
#include <Support/BenchStateHash.h>
#include <Support/BenchSupport.h>

#include "TerrainDropScene.h"

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/zvpBvTreeShape.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpLinkedCollidable.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Physics/Constraint/Contact/zvpSimpleContactConstraintAtom.h>
#include <Rigidsim/Dynamics/Constraint/Contact/zvpSimpleContactConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/Motion/Util/zvpRigidMotionUtil.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpDefaultBvCompressedMeshShapeCinfo.h>
#include <Rigidsim/Collide/Util/Welding/zvpWeldingUtility.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cstdint>
#include <memory>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <Support/BenchBullet.h>
#include <btBulletDynamicsCommon.h>
#endif

namespace
{
    constexpr int NUM_STEPS = 1200;
    constexpr int FALL_END = 120;
    constexpr int REST_STEPS = 300;
    constexpr int LOSS_SEEDS = 12;
    constexpr int LOSS_STEPS = 300;
    [[maybe_unused]] constexpr float STEP = 1.0f / 60.0f;

    double nowMs()
    {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return 1e3 * double(t.tv_sec) + 1e-6 * double(t.tv_nsec);
    }

    /// The terrain, made once for every benchmark of the program.
    const zvTerrainDrop::Terrain& terrain()
    {
        static const zvTerrainDrop::Terrain t;
        return t;
    }

    void registerOnce()
    {
        static const bool registered =
            (zvModuleRegistration::registerModule(), zvBaseSystem::initProductFeatures(), true);
        (void)registered;
    }

    /// Per-step times of one run, the falling and resting windows.
    struct StepClock
    {
        double m_total = 0.0, m_fall = 0.0, m_rest = 0.0;
        static bool isResting(int step) { return step > NUM_STEPS - REST_STEPS; }
        void add(int step, double ms)
        {
            m_total += ms;
            if (step <= FALL_END)
                m_fall += ms;
            if (isResting(step))
                m_rest += ms;
        }
        void report(benchmark::State& state) const
        {
            state.SetIterationTime(m_total / 1000.0);
            state.counters["fall_ms"] = m_fall / FALL_END;
            state.counters["rest_ms"] = m_rest / REST_STEPS;
            state.counters["step_ms"] = m_total / NUM_STEPS;
        }
    };

    template <typename TERRAIN> void runKit(benchmark::State& state)
    {
        zvBench::init();
        registerOnce();
        const zvTerrainDrop::Terrain& t = terrain();
        for (auto _ : state)
        {
            const TERRAIN shape(t);
            zvTerrainDrop::Scene scene(t, shape.shape());
            StepClock clock;
            double restActive = 0.0;
            for (int step = 1; step <= NUM_STEPS; ++step)
            {
                const double start = nowMs();
                scene.step();
                clock.add(step, nowMs() - start);
                // The resting step's time means little without the bodies it still moved.
                if (StepClock::isResting(step))
                {
                    scene.m_world->markForRead();
                    restActive += scene.numActive();
                    scene.m_world->unmarkForRead();
                }
            }
            clock.report(state);
            state.counters["active_rest"] = restActive / REST_STEPS;
            state.counters["build_ms"] = shape.m_buildMs;
            state.counters["bytes/tri"] = shape.bytes() / t.numTriangles();
            state.counters["terrain_bytes"] = shape.bytes();
            scene.m_world->markForRead();
            state.counters["active_end"] = scene.numActive();
            state.counters["fell_through"] = scene.numBelowSurface();
            state.counters["off_mesh"] = scene.numOutside();
            state.counters["state_hash"] = double(scene.transformHash());
            scene.m_world->unmarkForRead();
        }
    }

    void BM_TerrainCompressedMesh(benchmark::State& state)
    {
        runKit<zvTerrainDrop::CompressedTerrain>(state);
    }
    BENCHMARK(BM_TerrainCompressedMesh)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

    void BM_TerrainTazuMesh(benchmark::State& state)
    {
        runKit<zvTerrainDrop::TazuTerrain>(state);
    }
    BENCHMARK(BM_TerrainTazuMesh)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

    /// The compressed terrain's construction alone, with its welding: the time is build_ms, mesh_hash
    /// folds every stored field of the tree.
    void BM_TerrainCompressedMeshBuild(benchmark::State& state)
    {
        zvBench::init();
        registerOnce();
        const zvTerrainDrop::Terrain& t = terrain();
        for (auto _ : state)
        {
            const zvTerrainDrop::CompressedTerrain shape(t);
            state.SetIterationTime(shape.m_buildMs / 1000.0);
            state.counters["bytes/tri"] = shape.bytes() / t.numTriangles();
            state.counters["mesh_hash"] = double(zvBench::compressedMeshHash(shape.m_shape->m_tree));
        }
    }
    BENCHMARK(BM_TerrainCompressedMeshBuild)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond);

    /// The same construction without welding words, from the terrain already copied into a geometry: the
    /// figure to hold against Bullet's tree, which welds nothing. Welding also keeps the triangle order
    /// (no quads), so the mesh and its hash differ from the welded one's.
    void BM_TerrainCompressedMeshBuildUnwelded(benchmark::State& state)
    {
        zvBench::init();
        registerOnce();
        const zvTerrainDrop::Terrain& t = terrain();
        zvGeometry geometry;
        for (int v = 0; v < t.numVertices(); ++v)
            geometry.m_vertices.pushBack(zvVector4f(t.m_vertices[size_t(3 * v)], t.m_vertices[size_t(3 * v + 1)],
                                                    t.m_vertices[size_t(3 * v + 2)], 0.0f));
        for (int i = 0; i < t.numTriangles(); ++i)
            geometry.m_triangles.expandBy(1)->set(t.m_indices[size_t(3 * i)], t.m_indices[size_t(3 * i + 1)],
                                                  t.m_indices[size_t(3 * i + 2)], 0);
        zvpDefaultBvCompressedMeshShapeCinfo cinfo(&geometry);
        cinfo.m_convexRadius = 0.0f;
        cinfo.m_weldingType = zvpWeldingUtility::WELDING_TYPE_NONE;
        for (auto _ : state)
        {
            const double start = nowMs();
            zvpBvCompressedMeshShape* shape = new zvpBvCompressedMeshShape(cinfo);
            state.SetIterationTime((nowMs() - start) / 1000.0);
            zvpBvCompressedMeshShapeTree::MemoryStatistics stats;
            shape->m_tree.getMemoryStatistics(stats);
            state.counters["bytes/tri"] = double(stats.m_total) / t.numTriangles();
            state.counters["mesh_hash"] = double(zvBench::compressedMeshHash(shape->m_tree));
            shape->removeReference();
        }
    }
    BENCHMARK(BM_TerrainCompressedMeshBuildUnwelded)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond);

    /// The boxes, grown by the world's default collision tolerance, of the bodies after NUM_STEPS on the Tazu
    /// mesh, which keeps every body on the terrain.
    const std::vector<zvAabb>& restingBoxes()
    {
        static const std::vector<zvAabb> boxes = []()
        {
            const zvTerrainDrop::TazuTerrain shape(terrain());
            zvTerrainDrop::Scene scene(terrain(), shape.shape());
            for (int step = 1; step <= NUM_STEPS; ++step)
                scene.step();
            std::vector<zvAabb> out;
            scene.m_world->markForRead();
            for (const zvpRigidBody* body : scene.m_bodies)
            {
                zvAabb box;
                body->getCollidable()->getShape()->getAabb(body->getTransform(), 0.1f, box);
                out.push_back(box);
            }
            scene.m_world->unmarkForRead();
            return out;
        }();
        return boxes;
    }

    /// The mesh's part of a resting step, like for like on both meshes: every resting body's box queried
    /// into a fixed key buffer as a mesh agent does, and a child shape made for every key.
    template <typename TERRAIN> void runRestingQueries(benchmark::State& state)
    {
        zvBench::init();
        registerOnce();
        const std::vector<zvAabb>& boxes = restingBoxes();
        const TERRAIN terrainShape(terrain());
        const zvpBvTreeShape& mesh = static_cast<const zvpBvTreeShape&>(*terrainShape.shape());
        const zvpShapeContainer& container = *mesh.getContainer();
        std::vector<zvpShapeKey> keys(4096);
        double numKeys = 0;
        zvUint32 keyHash = 0;
        for (auto _ : state)
        {
            numKeys = 0;
            keyHash = 2166136261u;
            for (const zvAabb& box : boxes)
            {
                const int n = int(mesh.queryAabbImpl(box, keys.data(), int(keys.size())));
                for (int i = 0; i < n && i < int(keys.size()); ++i)
                    keyHash = (keyHash ^ keys[size_t(i)]) * 16777619u;
                for (int i = 0; i < n && i < int(keys.size()); ++i)
                {
                    zvpShapeBufferStorage buffer;
                    benchmark::DoNotOptimize(container.getChildShape(keys[size_t(i)], buffer));
                }
                numKeys += n;
            }
        }
        state.counters["keys/body"] = numKeys / double(boxes.size());
        state.counters["key_hash"] = double(keyHash);
        state.counters["bodies/s"] =
            benchmark::Counter(double(boxes.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    }
    BENCHMARK_TEMPLATE(runRestingQueries, zvTerrainDrop::CompressedTerrain)
        ->Name("BM_TerrainRestingQueriesCompressedMesh")
        ->MinTime(0.5)
        ->Unit(benchmark::kMicrosecond);
    BENCHMARK_TEMPLATE(runRestingQueries, zvTerrainDrop::TazuTerrain)
        ->Name("BM_TerrainRestingQueriesTazuMesh")
        ->MinTime(0.5)
        ->Unit(benchmark::kMicrosecond);

    /// Whether a body of the kit's scene is lost: its shape's middle below the surface, or out of the world.
    bool kitLost(const zvTerrainDrop::Scene& scene, const zvpRigidBody& body)
    {
        return scene.isBelowSurface(body) || scene.isOutside(body);
    }

    /// Counts the bodies lost at any step of LOSS_STEPS, over seeds 1 to LOSS_SEEDS, and the seeds that lost one.
    struct LossCount
    {
        int m_lost = 0, m_seeds = 0;
        void addSeed(const std::vector<char>& lost)
        {
            int n = 0;
            for (char l : lost)
                n += l;
            m_lost += n;
            m_seeds += n ? 1 : 0;
        }
        void report(benchmark::State& state) const
        {
            state.counters["lost"] = m_lost;
            state.counters["seeds_losing"] = m_seeds;
        }
    };

    /// TerrainDrop's lattice over seeds 1 to 12 for 300 steps; the argument is the bodies' quality type (-1: the
    /// kit's default for a dynamic body, debris; 4: moving, TerrainDrop's).
    template <typename TERRAIN> void runKitLosses(benchmark::State& state)
    {
        zvBench::init();
        registerOnce();
        const zvTerrainDrop::Terrain& t = terrain();
        for (auto _ : state)
        {
            const TERRAIN shape(t);
            LossCount count;
            double ms = 0.0;
            for (int seed = 1; seed <= LOSS_SEEDS; ++seed)
            {
                zvTerrainDrop::Scene scene(t, shape.shape(), std::uint32_t(seed), int(state.range(0)));
                std::vector<char> lost(scene.m_bodies.size(), 0);
                for (int step = 1; step <= LOSS_STEPS; ++step)
                {
                    const double start = nowMs();
                    scene.step();
                    ms += nowMs() - start;
                    scene.m_world->markForRead();
                    for (size_t i = 0; i < lost.size(); ++i)
                        lost[i] = lost[i] || kitLost(scene, *scene.m_bodies[i]);
                    scene.m_world->unmarkForRead();
                }
                count.addSeed(lost);
            }
            state.SetIterationTime(ms / 1000.0);
            count.report(state);
        }
    }
    /// Both qualities, one run each.
    void lossRuns(benchmark::internal::Benchmark* b)
    {
        b->ArgName("quality")
            ->Arg(-1)
            ->Arg(zvTerrainDrop::MOVING_QUALITY)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    BENCHMARK_TEMPLATE(runKitLosses, zvTerrainDrop::CompressedTerrain)
        ->Name("BM_TerrainLostBodiesCompressedMesh")
        ->Apply(lossRuns);
    BENCHMARK_TEMPLATE(runKitLosses, zvTerrainDrop::TazuTerrain)->Name("BM_TerrainLostBodiesTazuMesh")->Apply(lossRuns);

    /// Diagnostic of what keeps the terrain's bodies awake, registered only when ZV_TERRAIN_TRACE names a mesh
    /// ("compressed" or "tazu"; "bullet" runs the peer's form below): every ZV_TERRAIN_EVERY-th step (100) it prints
    /// to stderr the awake bodies by kind, how many of them are still by their own counters (either inactive-frame
    /// count above 5) and their mean and largest speeds, and the active islands (members, still members, loosely
    /// connected, split pending, the groups their agents link, and for islands of 8 or more the moving members with
    /// their contacts). Over the last 300 steps it counts the largest island's moving members, and at the end lists
    /// the most frequent ones with their net move and path, and the awake bodies by net move, so that a rolling body
    /// (a long net move) tells itself from one that jitters in place. ZV_TERRAIN_BODY=i prints body i with its
    /// contacts on every step of those 300.
    struct TerrainTrace
    {
        const zvTerrainDrop::Scene& m_scene;

        /// Still as the island's deactivation counts it: either inactive-frame count above 5.
        static bool isStill(const zvpWorld&, const zvpRigidBody& body)
        {
            const zvpMotion& m = *body.getMotion();
            return std::max(m.getNumInactiveFrames(0), m.getNumInactiveFrames(1)) > 5;
        }

        /// The island's groups by its agents' links (as a split finds them): how many, the largest, and the still
        /// members that share a group with a moving one.
        void printGroups(const zvpSimulationIsland& island) const
        {
            const zvpWorld& world = *m_scene.m_world;
            const int n = island.getNumEntities();
            std::vector<int> parent(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                parent[size_t(i)] = i;
            auto root = [&](int i)
            {
                while (parent[size_t(i)] != i)
                    i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
                return i;
            };
            int links = 0;
            for (int i = 0; i < n; ++i)
                for (const zvpLinkedCollidable::CollisionEntry& entry :
                     island.m_entities[i]->getCollidable()->getCollisionEntries())
                {
                    const zvpEntity* partner = zvpGetRigidBodyFromCollidable(entry.m_partner);
                    if (partner == ZV_NULL || partner->isFixed() || partner->getSimulationIsland() != &island)
                        continue;
                    ++links;
                    parent[size_t(root(i))] = root(partner->m_storageIndex);
                }
            std::vector<int> size(size_t(n), 0), moving(size_t(n), 0);
            for (int i = 0; i < n; ++i)
            {
                size[size_t(root(i))]++;
                moving[size_t(root(i))] |=
                    isStill(world, *static_cast<const zvpRigidBody*>(island.m_entities[i])) ? 0 : 1;
            }
            int groups = 0, largest = 0, movingGroups = 0, stillWithMover = 0;
            for (int i = 0; i < n; ++i)
                if (size[size_t(i)] > 0)
                {
                    ++groups;
                    largest = std::max(largest, size[size_t(i)]);
                    movingGroups += moving[size_t(i)];
                }
            for (int i = 0; i < n; ++i)
                stillWithMover +=
                    moving[size_t(root(i))] && isStill(world, *static_cast<const zvpRigidBody*>(island.m_entities[i]));
            std::fprintf(stderr, " links %d groups %d largest %d moving groups %d still with a mover %d\n", links / 2,
                         groups, largest, movingGroups, stillWithMover);
            if (n < 8)
                return;
            // The island's moving members: kind, speeds, counters, links and the bodies they touch.
            for (int i = 0; i < n; ++i)
            {
                const zvpRigidBody& b = *static_cast<const zvpRigidBody*>(island.m_entities[i]);
                if (isStill(world, b))
                    continue;
                const zvpMotion& m = *b.getMotion();
                int bodyLinks = 0, touching = 0, groundPoints = 0;
                zvReal minDistance = 1e30f;
                for (const zvpLinkedCollidable::CollisionEntry& entry : b.getCollidable()->getCollisionEntries())
                {
                    const zvpEntity* partner = zvpGetRigidBodyFromCollidable(entry.m_partner);
                    bodyLinks += partner != ZV_NULL && !partner->isFixed() ? 1 : 0;
                }
                for (int c = 0; c < b.getNumConstraints(); ++c)
                {
                    const zvpConstraintInstance* ci = const_cast<zvpRigidBody&>(b).getConstraint(c);
                    if (ci->getData()->getType() != zvpConstraintData::CONSTRAINT_TYPE_CONTACT)
                        continue;
                    const zvpSimpleContactConstraintAtom* atom =
                        static_cast<const zvpSimpleContactConstraintData*>(ci->getData())->m_atom;
                    const int points = atom->getNumActiveContactPoints();
                    if (ci->getOtherEntity(&b)->isFixed())
                        groundPoints += points;
                    else
                        touching += points > 0 ? 1 : 0;
                    for (int k = 0; k < points; ++k)
                        minDistance = std::min(minDistance, atom->getContactPoints()[k].getDistance());
                }
                int index = 0;
                while (m_scene.m_bodies[size_t(index)] != &b)
                    ++index;
                static const char* const kinds[] = {"box", "sphere", "capsule", "hull"};
                std::fprintf(
                    stderr,
                    "    mover %4d %-7s |v| %.4f |w| %.4f frames %d/%d ref w %.2g/%.2g body links %d touching %d "
                    "ground points %d min distance %.4f\n",
                    index, kinds[index % 4], std::sqrt(b.getLinearVelocity().lengthSquared<3>().getReal()),
                    std::sqrt(b.getAngularVelocity().lengthSquared<3>().getReal()), m.getNumInactiveFrames(0),
                    m.getNumInactiveFrames(1), m.m_deactivationRefPosition[0].getComponent<3>(),
                    m.m_deactivationRefPosition[1].getComponent<3>(), bodyLinks, touching, groundPoints, minDistance);
            }
        }

        /// One rest step: the largest active island's moving members, each counted with its speed; stats counts
        /// the steps with a largest island of over 100 bodies, those with no moving member, those where the
        /// motions' own check would still refuse the island's sleep, and the sums of moving members and members.
        void countMovers(std::vector<int>& steps, std::vector<double>& speed, int* stats) const
        {
            const zvpWorld& world = *m_scene.m_world;
            const zvpSimulationIsland* largest = ZV_NULL;
            for (const zvpSimulationIsland* island : world.m_activeSimulationIslands)
                if (largest == ZV_NULL || island->getNumEntities() > largest->getNumEntities())
                    largest = island;
            if (largest == ZV_NULL || largest->getNumEntities() <= 100)
                return;
            stats[0]++;
            int movers = 0;
            for (const zvpEntity* e : largest->m_entities)
            {
                const zvpRigidBody& b = *static_cast<const zvpRigidBody*>(e);
                if (isStill(world, b))
                    continue;
                ++movers;
                size_t index = 0;
                while (m_scene.m_bodies[index] != &b)
                    ++index;
                steps[index]++;
                speed[index] += std::sqrt(double(b.getLinearVelocity().lengthSquared<3>().getReal()));
            }
            stats[3] += movers;
            stats[4] += largest->getNumEntities();
            if (movers == 0)
            {
                stats[1]++;
                stats[2] += zvpRigidMotionUtil::checkMotions(world.m_dynamicsStepInfo.m_stepInfo,
                                                             largest->m_entities.begin(), largest->getNumEntities())
                                ? 0
                                : 1;
            }
        }

        /// One body in one step: position, velocities, counters, for each counter the squared rotation and
        /// distance from its reference (what the deactivation check compares with its limits), and each touching
        /// contact's partner (g: the terrain) with its points' distances.
        void printBody(int step, size_t i) const
        {
            const zvpRigidBody& b = *m_scene.m_bodies[i];
            const zvpMotion& m = *b.getMotion();
            const zvVector4f p = b.getPosition(), v = b.getLinearVelocity(), w = b.getAngularVelocity();
            std::fprintf(stderr,
                         "  %d body %zu at (%.4f %.4f %.4f) v (%.4f %.4f %.4f) w (%.4f %.4f %.4f) frames %d/%d%s from "
                         "references",
                         step, i, p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>(), v.getComponent<0>(),
                         v.getComponent<1>(), v.getComponent<2>(), w.getComponent<0>(), w.getComponent<1>(),
                         w.getComponent<2>(), m.getNumInactiveFrames(0), m.getNumInactiveFrames(1),
                         b.isActive() ? "" : " asleep");
            for (int k = 0; k < 2; ++k)
            {
                zvVector4f reference, rotation, distance;
                zvVector4Util::unpackUint32IntoQuaternion(m.m_deactivationRefOrientation[k], reference);
                rotation.setSub(reference, m.m_motionState.m_sweptTransform.m_rotation1.m_vec);
                distance.setSub(m.m_deactivationRefPosition[k], m.m_motionState.m_sweptTransform.m_centerOfMass1);
                std::fprintf(stderr, " %.6f/%.6f", rotation.lengthSquared<4>().getReal(),
                             distance.lengthSquared<3>().getReal());
            }
            std::fprintf(stderr, ":");
            for (int c = 0; c < b.getNumConstraints(); ++c)
            {
                const zvpConstraintInstance* ci = const_cast<zvpRigidBody&>(b).getConstraint(c);
                if (ci->getData()->getType() != zvpConstraintData::CONSTRAINT_TYPE_CONTACT)
                    continue;
                const zvpEntity* other = ci->getOtherEntity(&b);
                const zvpSimpleContactConstraintAtom* atom =
                    static_cast<const zvpSimpleContactConstraintData*>(ci->getData())->m_atom;
                if (atom->getNumActiveContactPoints() == 0)
                    continue;
                if (other->isFixed())
                    std::fprintf(stderr, " [g");
                else
                {
                    size_t j = 0;
                    while (j < m_scene.m_bodies.size() && m_scene.m_bodies[j] != other)
                        ++j;
                    std::fprintf(stderr, " [%zu", j);
                }
                for (int k = 0; k < atom->getNumActiveContactPoints(); ++k)
                    std::fprintf(stderr, " %.4f", atom->getContactPoints()[k].getDistance());
                std::fprintf(stderr, "]");
            }
            std::fprintf(stderr, "\n");
        }

        void printStep(int step) const
        {
            static const char* const kinds[] = {"box", "sphere", "capsule", "hull"};
            const zvpWorld& world = *m_scene.m_world;
            std::fprintf(stderr, "step %d: awake %d\n", step, m_scene.numActive());
            for (int kind = 0; kind < 4; ++kind)
            {
                int awake = 0, still = 0;
                double sumV = 0.0, sumW = 0.0, maxV = 0.0, maxW = 0.0;
                for (size_t i = size_t(kind); i < m_scene.m_bodies.size(); i += 4)
                {
                    const zvpRigidBody& b = *m_scene.m_bodies[i];
                    if (!b.isActive())
                        continue;
                    ++awake;
                    still += isStill(world, b) ? 1 : 0;
                    const double v = std::sqrt(double(b.getLinearVelocity().lengthSquared<3>().getReal()));
                    const double w = std::sqrt(double(b.getAngularVelocity().lengthSquared<3>().getReal()));
                    sumV += v, sumW += w, maxV = std::max(maxV, v), maxW = std::max(maxW, w);
                }
                std::fprintf(stderr, "  %-7s awake %3d still %3d |v| mean %.4f max %.4f |w| mean %.4f max %.4f\n",
                             kinds[kind], awake, still, awake ? sumV / awake : 0.0, maxV, awake ? sumW / awake : 0.0,
                             maxW);
            }
            for (const zvpSimulationIsland* island : world.m_activeSimulationIslands)
            {
                int still = 0;
                for (const zvpEntity* e : island->m_entities)
                    still += isStill(world, *static_cast<const zvpRigidBody*>(e)) ? 1 : 0;
                std::fprintf(stderr, "  island %3d members %3d still %3d loose %d split pending %d",
                             int(island->m_storageIndex), island->getNumEntities(), still,
                             int(island->m_looselyConnected), int(island->m_needsSplitCheck));
                printGroups(*island);
            }
        }
    };

    void BM_TerrainTrace(benchmark::State& state)
    {
        zvBench::init();
        registerOnce();
        const bool tazu = std::strcmp(std::getenv("ZV_TERRAIN_TRACE"), "tazu") == 0;
        const char* everyText = std::getenv("ZV_TERRAIN_EVERY");
        const int every = std::max(1, everyText != ZV_NULL ? std::atoi(everyText) : 100);
        const char* bodyText = std::getenv("ZV_TERRAIN_BODY");
        const int body = bodyText != ZV_NULL ? std::atoi(bodyText) : -1;
        const zvTerrainDrop::Terrain& t = terrain();
        for (auto _ : state)
        {
            std::unique_ptr<zvTerrainDrop::CompressedTerrain> compressed;
            std::unique_ptr<zvTerrainDrop::TazuTerrain> tazuShape;
            const zvpShape* shape;
            if (tazu)
            {
                tazuShape = std::make_unique<zvTerrainDrop::TazuTerrain>(t);
                shape = tazuShape->shape();
            }
            else
            {
                compressed = std::make_unique<zvTerrainDrop::CompressedTerrain>(t);
                shape = compressed->shape();
            }
            zvTerrainDrop::Scene scene(t, shape);
            const TerrainTrace trace{scene};
            const size_t n = scene.m_bodies.size();
            std::vector<zvVector4f> start(n), last(n);
            std::vector<double> path(n, 0.0);
            std::vector<int> moverSteps(n, 0);
            std::vector<double> moverSpeed(n, 0.0);
            int restStats[5] = {};
            for (int step = 1; step <= NUM_STEPS; ++step)
            {
                scene.step();
                scene.m_world->markForRead();
                for (size_t i = 0; i < n; ++i)
                {
                    const zvVector4f p = scene.m_bodies[i]->getPosition();
                    if (step == NUM_STEPS - REST_STEPS)
                        start[i] = p;
                    else if (step > NUM_STEPS - REST_STEPS)
                    {
                        zvVector4f d;
                        d.setSub(p, last[i]);
                        path[i] += std::sqrt(double(d.lengthSquared<3>().getReal()));
                    }
                    last[i] = p;
                }
                if (step % every == 0)
                    trace.printStep(step);
                if (step > NUM_STEPS - REST_STEPS)
                    trace.countMovers(moverSteps, moverSpeed, restStats);
                if (body >= 0 && size_t(body) < n && step > NUM_STEPS - REST_STEPS)
                    trace.printBody(step, size_t(body));
                scene.m_world->unmarkForRead();
            }
            std::fprintf(
                stderr,
                "rest window: steps with a largest island of over 100 bodies %d, of them with no moving member "
                "%d, and of those the motions' check refusing %d\n",
                restStats[0], restStats[1], restStats[2]);
            if (restStats[0] > 0)
                std::fprintf(stderr, "  mean members of that island %.1f, mean moving members %.2f\n",
                             double(restStats[4]) / restStats[0], double(restStats[3]) / restStats[0]);
            std::vector<int> order(n);
            for (size_t i = 0; i < n; ++i)
                order[i] = int(i);
            std::sort(order.begin(), order.end(),
                      [&](int a, int b) { return moverSteps[size_t(a)] > moverSteps[size_t(b)]; });
            int numMovers = 0;
            for (size_t i = 0; i < n; ++i)
                numMovers += moverSteps[i] > 0 ? 1 : 0;
            std::fprintf(stderr, "bodies moving in the largest island in the rest window: %d; the most often:\n",
                         numMovers);
            static const char* const moverKinds[] = {"box", "sphere", "capsule", "hull"};
            for (int k = 0; k < 20 && moverSteps[size_t(order[size_t(k)])] > 0; ++k)
            {
                const int i = order[size_t(k)];
                zvVector4f d;
                d.setSub(last[size_t(i)], start[size_t(i)]);
                std::fprintf(stderr, "  %4d %-7s steps %3d mean |v| %.4f net move %.3f path %.3f\n", i,
                             moverKinds[i % 4], moverSteps[size_t(i)], moverSpeed[size_t(i)] / moverSteps[size_t(i)],
                             std::sqrt(double(d.lengthSquared<3>().getReal())), path[size_t(i)]);
            }
            // Awake bodies by net displacement over the rest window: rolling ones go far, jittering ones do not.
            const double limits[] = {0.01, 0.1, 1.0, 1e30};
            int counts[4][4] = {};
            double paths[4][4] = {};
            for (size_t i = 0; i < n; ++i)
            {
                if (!scene.m_bodies[i]->isActive())
                    continue;
                zvVector4f d;
                d.setSub(last[i], start[i]);
                const double net = std::sqrt(double(d.lengthSquared<3>().getReal()));
                int bin = 0;
                while (net > limits[bin])
                    ++bin;
                counts[i % 4][bin]++;
                paths[i % 4][bin] += path[i];
            }
            std::fprintf(stderr, "awake at the end by net move over the last %d steps (count, mean path in m):\n",
                         REST_STEPS);
            static const char* const kinds[] = {"box", "sphere", "capsule", "hull"};
            for (int k = 0; k < 4; ++k)
            {
                std::fprintf(stderr, "  %-7s", kinds[k]);
                for (int b = 0; b < 4; ++b)
                    std::fprintf(stderr, "  <%-5g: %3d (%.3f)", limits[b], counts[k][b],
                                 counts[k][b] ? paths[k][b] / counts[k][b] : 0.0);
                std::fprintf(stderr, "\n");
            }
        }
    }
    [[maybe_unused]] const bool traceRegistered =
        std::getenv("ZV_TERRAIN_TRACE") != ZV_NULL && std::strcmp(std::getenv("ZV_TERRAIN_TRACE"), "bullet") != 0 &&
        benchmark::RegisterBenchmark("BM_TerrainTrace", BM_TerrainTrace)->Iterations(1) != ZV_NULL;

#if defined(ZV_BENCH_HAVE_BULLET)
    /// The lattice in Bullet's discrete world over the terrain's quantised tree, at Bullet's defaults.
    class BulletScene
    {
    public:
        BulletScene(const zvTerrainDrop::Terrain& terrain, btBvhTriangleMeshShape& meshShape, std::uint32_t seed)
            : m_terrain(terrain), m_dispatcher(&m_config), m_world(&m_dispatcher, &m_broadphase, &m_solver, &m_config)
        {
            const std::vector<zvTerrainDrop::BodySpec> specs = zvTerrainDrop::makeLattice(terrain, seed);
            for (const zvTerrainDrop::BodySpec& spec : specs)
            {
                switch (spec.m_kind)
                {
                case zvTerrainDrop::BodySpec::BOX:
                    m_shapes.emplace_back(new btBoxShape(btVector3(spec.m_size[0], spec.m_size[1], spec.m_size[2])));
                    break;
                case zvTerrainDrop::BodySpec::SPHERE:
                    m_shapes.emplace_back(new btSphereShape(spec.m_size[0]));
                    break;
                case zvTerrainDrop::BodySpec::CAPSULE:
                    m_shapes.emplace_back(new btCapsuleShape(spec.m_size[0], 2.0f * spec.m_size[1]));
                    break;
                case zvTerrainDrop::BodySpec::HULL:
                {
                    btConvexHullShape* hull = new btConvexHullShape();
                    for (size_t p = 0; p + 2 < spec.m_points.size(); p += 3)
                        hull->addPoint(btVector3(spec.m_points[p], spec.m_points[p + 1], spec.m_points[p + 2]), false);
                    hull->recalcLocalAabb();
                    m_shapes.emplace_back(hull);
                    break;
                }
                }
            }
            m_world.setGravity(btVector3(0, -9.8f, 0));
            const float friction = std::sqrt(0.5f), restitution = std::sqrt(0.4f);
            zvBench::addBulletBody(m_world, m_bodies, &meshShape, 0.0f, btVector3(0, 0, 0), friction)
                ->setRestitution(restitution);
            for (size_t i = 0; i < specs.size(); ++i)
            {
                const float* p = specs[i].m_position;
                zvBench::addBulletBody(m_world, m_bodies, m_shapes[i].get(), 1.0f, btVector3(p[0], p[1], p[2]),
                                       friction)
                    ->setRestitution(restitution);
            }
        }
        ~BulletScene()
        {
            for (auto& body : m_bodies)
                m_world.removeRigidBody(body.get());
        }
        BulletScene(const BulletScene&) = delete;
        BulletScene& operator=(const BulletScene&) = delete;

        void step() { m_world.stepSimulation(STEP, 0); }
        int numBodies() const { return int(m_bodies.size()) - 1; }
        const btRigidBody& body(int i) const { return *m_bodies[size_t(i + 1)]; }
        /// The kit's tests: the middle of the body's shape's box below the surface beneath it, or beyond the
        /// terrain's edge.
        bool isBelowSurface(int i) const
        {
            const btVector3 c = centre(i);
            return c.y() < m_terrain.surfaceAt(c.x(), c.z());
        }
        bool isOutside(int i) const
        {
            const btVector3 c = centre(i);
            const float edge = -m_terrain.m_origin;
            return std::fabs(c.x()) > edge || std::fabs(c.z()) > edge;
        }

    private:
        btVector3 centre(int i) const
        {
            const btRigidBody& b = body(i);
            btVector3 lo, hi;
            b.getCollisionShape()->getAabb(b.getWorldTransform(), lo, hi);
            return 0.5f * (lo + hi);
        }

        const zvTerrainDrop::Terrain& m_terrain;
        std::vector<std::unique_ptr<btCollisionShape>> m_shapes;
        btDefaultCollisionConfiguration m_config;
        btCollisionDispatcher m_dispatcher;
        btDbvtBroadphase m_broadphase;
        btSequentialImpulseConstraintSolver m_solver;
        btDiscreteDynamicsWorld m_world;
        std::vector<std::unique_ptr<btRigidBody>> m_bodies;
    };

    /// The terrain's arrays as Bullet reads them.
    struct BulletTerrain
    {
        explicit BulletTerrain(const zvTerrainDrop::Terrain& t)
            : m_indices(t.m_indices.begin(), t.m_indices.end()), m_vertices(t.m_vertices.begin(), t.m_vertices.end()),
              m_arrays(t.numTriangles(), m_indices.data(), int(3 * sizeof(int)), t.numVertices(), m_vertices.data(),
                       int(3 * sizeof(float)))
        {
        }
        std::vector<int> m_indices;
        std::vector<float> m_vertices;
        btTriangleIndexVertexArray m_arrays;
    };

    void BM_TerrainBullet(benchmark::State& state)
    {
        const zvTerrainDrop::Terrain& t = terrain();
        BulletTerrain arrays(t);
        for (auto _ : state)
        {
            const double buildStart = nowMs();
            btBvhTriangleMeshShape meshShape(&arrays.m_arrays, true);
            const double buildMs = nowMs() - buildStart;
            BulletScene scene(t, meshShape, 133);
            StepClock clock;
            for (int step = 1; step <= NUM_STEPS; ++step)
            {
                const double start = nowMs();
                scene.step();
                clock.add(step, nowMs() - start);
            }
            clock.report(state);
            state.counters["build_ms"] = buildMs;
            const double bytes =
                double(meshShape.getOptimizedBvh()->calculateSerializeBufferSize()) +
                double(arrays.m_vertices.size() * sizeof(float) + arrays.m_indices.size() * sizeof(int));
            state.counters["bytes/tri"] = bytes / t.numTriangles();
            state.counters["terrain_bytes"] = bytes;
            int active = 0, below = 0;
            for (int i = 0; i < scene.numBodies(); ++i)
            {
                active += scene.body(i).isActive() ? 1 : 0;
                below += scene.isBelowSurface(i) ? 1 : 0;
            }
            state.counters["active_end"] = active;
            state.counters["fell_through"] = below;
        }
    }
    BENCHMARK(BM_TerrainBullet)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

    /// Bullet's quantised tree over the terrain alone, beside BM_TerrainCompressedMeshBuild.
    void BM_TerrainBulletBuild(benchmark::State& state)
    {
        const zvTerrainDrop::Terrain& t = terrain();
        BulletTerrain arrays(t);
        for (auto _ : state)
        {
            const double buildStart = nowMs();
            btBvhTriangleMeshShape meshShape(&arrays.m_arrays, true);
            state.SetIterationTime((nowMs() - buildStart) / 1000.0);
        }
    }
    BENCHMARK(BM_TerrainBulletBuild)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

    /// The trace's Bullet form (ZV_TERRAIN_TRACE=bullet): every ZV_TERRAIN_EVERY-th step the awake bodies, the
    /// islands among them, and the largest one's bodies above Bullet's sleeping thresholds or below its time to
    /// sleep (2 s), which keep it awake.
    void BM_TerrainTraceBullet(benchmark::State& state)
    {
        const char* everyText = std::getenv("ZV_TERRAIN_EVERY");
        const int every = std::max(1, everyText != ZV_NULL ? std::atoi(everyText) : 100);
        const zvTerrainDrop::Terrain& t = terrain();
        BulletTerrain arrays(t);
        for (auto _ : state)
        {
            btBvhTriangleMeshShape meshShape(&arrays.m_arrays, true);
            BulletScene scene(t, meshShape, 133);
            for (int step = 1; step <= NUM_STEPS; ++step)
            {
                scene.step();
                if (step % every != 0)
                    continue;
                std::vector<int> sizes;
                std::vector<int> tags;
                int awake = 0;
                for (int i = 0; i < scene.numBodies(); ++i)
                {
                    const btRigidBody& b = scene.body(i);
                    if (!b.isActive())
                        continue;
                    ++awake;
                    const auto at = std::find(tags.begin(), tags.end(), b.getIslandTag());
                    if (at == tags.end())
                    {
                        tags.push_back(b.getIslandTag());
                        sizes.push_back(1);
                    }
                    else
                        sizes[size_t(at - tags.begin())]++;
                }
                const size_t largest = size_t(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
                int fast = 0, young = 0;
                for (int i = 0; i < scene.numBodies() && !tags.empty(); ++i)
                {
                    const btRigidBody& b = scene.body(i);
                    if (!b.isActive() || b.getIslandTag() != tags[largest])
                        continue;
                    const btScalar lin = b.getLinearSleepingThreshold(), ang = b.getAngularSleepingThreshold();
                    fast += b.getLinearVelocity().length2() > lin * lin || b.getAngularVelocity().length2() > ang * ang
                                ? 1
                                : 0;
                    young += b.getDeactivationTime() < 2.0f ? 1 : 0;
                }
                std::fprintf(stderr,
                             "step %d: awake %d in %zu islands, the largest %d with %d above the sleeping thresholds "
                             "and %d below the time to sleep\n",
                             step, awake, tags.size(), tags.empty() ? 0 : sizes[largest], fast, young);
            }
        }
    }
    [[maybe_unused]] const bool bulletTraceRegistered =
        std::getenv("ZV_TERRAIN_TRACE") != ZV_NULL && std::strcmp(std::getenv("ZV_TERRAIN_TRACE"), "bullet") == 0 &&
        benchmark::RegisterBenchmark("BM_TerrainTraceBullet", BM_TerrainTraceBullet)->Iterations(1) != ZV_NULL;

    void BM_TerrainLostBodiesBullet(benchmark::State& state)
    {
        const zvTerrainDrop::Terrain& t = terrain();
        BulletTerrain arrays(t);
        for (auto _ : state)
        {
            btBvhTriangleMeshShape meshShape(&arrays.m_arrays, true);
            LossCount count;
            double ms = 0.0;
            for (int seed = 1; seed <= LOSS_SEEDS; ++seed)
            {
                BulletScene scene(t, meshShape, std::uint32_t(seed));
                std::vector<char> lost(size_t(scene.numBodies()), 0);
                for (int step = 1; step <= LOSS_STEPS; ++step)
                {
                    const double start = nowMs();
                    scene.step();
                    ms += nowMs() - start;
                    for (int i = 0; i < scene.numBodies(); ++i)
                        lost[size_t(i)] = lost[size_t(i)] || scene.isBelowSurface(i) || scene.isOutside(i);
                }
                count.addSeed(lost);
            }
            state.SetIterationTime(ms / 1000.0);
            count.report(state);
        }
    }
    BENCHMARK(BM_TerrainLostBodiesBullet)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
