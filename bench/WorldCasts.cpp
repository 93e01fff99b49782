// World ray casts and box sweeps over 10^4 mixed bodies (spheres, boxes,
// capsules) through each broadphase, against Bullet's btCollisionWorld
// rayTest (closest callback) and convexSweepTest; and 100 sets of four
// spheres resting on a 256 x 256 height field, stepped by the height-field
// agent, against Bullet's compound spheres on btHeightfieldTerrainShape.
// And 500 rays over 1,764 convex hulls (42 x 42) resting on a 100 x 100-quad
// (20,000-triangle) waved mesh in a broadphase of the default world's
// extents (half-size 500 m), closest hit each: vertical rays down through the
// pile, and slanted ones from above one side of it to the ground across it;
// against Bullet's btDbvtBroadphase with a btBvhTriangleMeshShape.
// Items per second are rays, sweeps or sphere sets.

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/HeightFieldAgent/zvpHeightFieldAgent.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase.h>
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Query/CastUtil/zvpWorldLinearCaster.h>
#include <Rigidsim/Collide/Query/CastUtil/zvpWorldRayCaster.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/HeightField/StorageSampledHeightField/zvpStorageSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestCdPointCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpLinearCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>
#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase32.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Support/BenchContactMgr.h>
#include <Support/BenchHullTerrain.h>
#include <Support/BenchSupport.h>
#include <Support/BroadPhaseWalk.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMtStepThreads.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletCollisionCommon.h>
#endif

namespace
{
    using zvBench::BroadPhaseWalk::WORLD;
    constexpr int NUM_BODIES = 10000;
    constexpr int NUM_QUERIES = 1000;

    // The values travel as benchmark arguments and are cast back from state.range(0), so the order
    // here decides what each reported number means.
    enum Kind
    {
        KIND_SWEEP,
        KIND_TREE16,
        KIND_TREE32
    };

    /// The seeded scene every side shares: poses, shapes (0 sphere, 1 box, 2 capsule), query end points.
    struct Scene
    {
        struct Body
        {
            zvVector4f position;
            zvQuaternionf rotation;
            int shape;
        };
        std::vector<Body> bodies;
        std::vector<zvVector4f> from, to;

        // Draws everything from one seeded generator, so the order of the draws is part of the
        // scene: changing NUM_BODIES or adding a draw per body also moves all the query end
        // points, and results no longer compare with earlier ones.
        Scene()
        {
            std::mt19937 rng(50);
            std::uniform_real_distribution<float> u(-1.0f, 1.0f);
            // Keeps centres 2 m inside the world's faces. The box reaches furthest from its
            // centre, sqrt(0.25 + 0.09 + 0.16) = 0.71 m, so no body crosses a face whatever its
            // rotation.
            const float inner = WORLD - 2.0f;
            for (int i = 0; i < NUM_BODIES; ++i)
            {
                // The shift puts z between 0.5 and 2.5, so the axis can't have zero length and
                // normalizing it is well defined.
                zvVector4f axis(u(rng), u(rng), u(rng) + 1.5f);
                axis.normalize<3>();
                Body b;
                b.rotation.setAxisAngle(axis, 3.0f * u(rng));
                b.position.set(inner * u(rng), inner * u(rng), inner * u(rng));
                // Cycles through the shapes: 3,334 spheres, 3,333 boxes and 3,333 capsules. The
                // codes index the shapes arrays of both worlds, which have to keep the same order.
                b.shape = i % 3;
                bodies.push_back(b);
            }
            for (int i = 0; i < NUM_QUERIES; ++i)
            {
                from.emplace_back(inner * u(rng), inner * u(rng), inner * u(rng));
                to.emplace_back(inner * u(rng), inner * u(rng), inner * u(rng));
            }
        }
    };

    const Scene& scene()
    {
        // Built on the first call and kept for the whole run, so each benchmark queries the very
        // same scene.
        static Scene s;
        return s;
    }

    /// Items are queries; the share that hit something tells the sides apart if they disagree.
    void reportHits(benchmark::State& state, int hits)
    {
        state.SetItemsProcessed(state.iterations() * NUM_QUERIES);
        // Hits are summed over all iterations, so the divisor has to be too: 3 iterations with 250
        // hits each give 750 of 3,000, or 25%.
        state.counters["hit%"] = 100.0 * double(hits) / double(state.iterations() * NUM_QUERIES);
    }

    /// The kit's side: the shapes, one collidable per body in the chosen broadphase, a dispatcher for sweeps.
    struct KitWorld
    {
        // The collidable is given the address of the transform beside it, so a Body must stay
        // where it was built. That is why the worlds hold them through unique_ptr: growing the
        // vector moves the pointers, not the bodies.
        struct Body
        {
            zvTransformf transform;
            zvpCollidable collidable;
            Body(const zvpShape* shape, const zvTransformf& t) : transform(t), collidable(shape, &transform) {}
        };

        explicit KitWorld(Kind kind)
        {
            const zvVector4f mn(-WORLD, -WORLD, -WORLD), mx(WORLD, WORLD, WORLD);
            // Only the sweep takes the world's corners at construction; the trees get their
            // extents from the grid set below.
            if (kind == KIND_SWEEP)
                bp = new zvp3AxisSweep(mn, mx, 0);
            else if (kind == KIND_TREE16)
                bp = new zvpTreeBroadPhase(ZV_NULL);
            else
                bp = new zvpTreeBroadPhase32(ZV_NULL);
            // All three kinds get the grid before the first object goes in, as the objects' boxes
            // are entered relative to it.
            zvBench::BroadPhaseWalk::setGrid(*bp);
            const zvpShape* shapes[] = {&sphere, &box, &capsule};
            bodies.reserve(NUM_BODIES);
            // Two parallel arrays: entry i of aabbs is the box of entry i of handles.
            zvArray<zvpBroadPhaseHandle*> handles;
            zvArray<zvAabb> aabbs;
            for (const Scene::Body& b : scene().bodies)
            {
                zvTransformf t;
                t.set(b.rotation, b.position);
                bodies.push_back(std::make_unique<Body>(shapes[b.shape], t));
                zvAabb aabb;
                // With a tolerance of 0 the box is not widened, so a cast is not handed extra
                // candidates.
                shapes[b.shape]->getAabb(t, 0.0f, aabb);
                handles.pushBack(bodies.back()->collidable.getBroadPhaseHandle());
                aabbs.pushBack(aabb);
            }
            // The batch insert reports the overlapping pairs it finds. Casts have no use for them,
            // so they are dropped.
            zvArray<zvpBroadPhaseHandlePair> pairs;
            bp->addObjectBatch(handles, aabbs, pairs);
            // Rebuilding after the batch means the casts run over trees made from the full set of
            // bodies. The cast must name the class that was constructed for this kind above; the
            // sweep has no trees to rebuild.
            if (kind == KIND_TREE16)
                static_cast<zvpTreeBroadPhase*>(bp)->rebuildAllTrees();
            else if (kind == KIND_TREE32)
                static_cast<zvpTreeBroadPhase32*>(bp)->rebuildAllTrees();

            // The null agent is the fallback for shape pairs without an agent of their own;
            // registerAllAgents then fills in the real ones. Only the sweeps go through this
            // dispatcher, the ray casts do not use it.
            dispatcher = new zvpCollisionDispatcher(zvpNullAgent::createNullAgent, ZV_NULL);
            zvpAgentRegisterUtil::registerAllAgents(dispatcher);
            input.m_dispatcher = dispatcher;
            // The input keeps pointing at the filter member and the dispatcher, so it can be used
            // only while this world exists.
            input.m_filter = &filter;
        }
        ~KitWorld()
        {
            // Runs before any member is destroyed, so the collidables whose handles are in the
            // broadphase still exist when it is released.
            bp->removeReference();
            dispatcher->removeReference();
        }

        // The shapes are declared before bodies, so they are destroyed after the collidables that
        // point at them.
        zvpSphereShape sphere{0.5f};
        zvpBoxShape box{zvVector4f(0.5f, 0.3f, 0.4f)};
        // The segment is 0.8 m long and the radius adds 0.3 m at each end, 1.4 m in all along y.
        zvpCapsuleShape capsule{zvVector4f(0, -0.4f, 0), zvVector4f(0, 0.4f, 0), 0.3f};
        zvpBroadPhase* bp = ZV_NULL;
        std::vector<std::unique_ptr<Body>> bodies;
        zvpCollisionDispatcher* dispatcher = ZV_NULL;
        zvpNullCollisionFilter filter;
        zvpCollisionInput input;
    };

    void BM_Rays(benchmark::State& state)
    {
        KitWorld world(Kind(state.range(0)));
        const Scene& s = scene();
        int hits = 0;
        for (auto _ : state)
        {
            for (int i = 0; i < NUM_QUERIES; ++i)
            {
                zvpWorldRayCastInput in;
                in.m_from = s.from[size_t(i)];
                in.m_to = s.to[size_t(i)];
                // A collector keeps the closest hit it has seen, so each ray needs a fresh one; a
                // reused one would carry an earlier ray's hit into this count.
                zvpClosestRayHitCollector collector;
                zvpWorldRayCaster().castRay(*world.bp, in, &world.filter, ZV_NULL, collector);
                hits += collector.hasHit();
            }
        }
        reportHits(state, hits);
    }

    void BM_BoxSweeps(benchmark::State& state)
    {
        KitWorld world(Kind(state.range(0)));
        const Scene& s = scene();
        zvpBoxShape castBox(zvVector4f(0.3f, 0.3f, 0.3f));
        zvTransformf at = zvTransformf::getIdentity();
        // The collidable reads its pose through the pointer to at. Moving at to the next start
        // point below is therefore enough to reposition the cast box, with nothing rebuilt between
        // queries.
        zvpCollidable a(&castBox, &at);
        zvpCollisionAgentConfig config;
        int hits = 0;
        for (auto _ : state)
        {
            for (int i = 0; i < NUM_QUERIES; ++i)
            {
                at.setTranslation(s.from[size_t(i)]);
                zvpLinearCastInput in;
                // The end point is a position, not a displacement. The rotation stays at identity,
                // so the box is only translated.
                in.m_to = s.to[size_t(i)];
                zvpClosestCdPointCollector collector;
                // Only the cast itself is collected; the last argument, a second collector, is
                // left null. A sweep counts once however many bodies it meets.
                zvpWorldLinearCaster().linearCast(*world.bp, &a, in, &world.filter, world.input, &config, ZV_NULL,
                                                  collector, ZV_NULL);
                hits += collector.hasHit();
            }
        }
        reportHits(state, hits);
    }

    BENCHMARK(BM_Rays)->Arg(KIND_SWEEP)->Arg(KIND_TREE16)->Arg(KIND_TREE32)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_BoxSweeps)->Arg(KIND_SWEEP)->Arg(KIND_TREE16)->Arg(KIND_TREE32)->Unit(benchmark::kMillisecond);

    // Hulls at rest on a terrain, rays over them.
    using namespace zvBench::HullTerrain;
    constexpr int TERRAIN_RAYS = 500;
    constexpr float DEFAULT_WORLD_HALF = 500.0f;

    /// The resting hulls' poses (each sits on the ground below its centre, turned a little about y) and the
    /// rays: range 0 vertical through the pile, 1 slanted across it.
    struct TerrainScene
    {
        // centres and rotations are parallel, one entry per hull. from and to are indexed first by
        // the kind of ray, then by the ray.
        std::vector<zvVector4f> centres;
        std::vector<zvQuaternionf> rotations;
        std::vector<zvVector4f> from[2], to[2];

        TerrainScene()
        {
            // The distance between the first and last hull centre: 42 hulls have 41 gaps, so a
            // spacing of 1.3 m gives 53.3 m.
            const float span = HULL_SPACING * (HULLS_SIDE - 1);
            // The first hull's x and z, chosen so that the square of hulls is centred on the
            // terrain: half the terrain's side less half the span.
            const float c = 0.5f * TERRAIN_SIDE * TERRAIN_CELL - 0.5f * span;
            std::mt19937 rng(31);
            std::uniform_real_distribution<float> u(0.0f, 1.0f);
            for (int i = 0; i < HULLS_SIDE; ++i)
                for (int j = 0; j < HULLS_SIDE; ++j)
                {
                    const float x = c + HULL_SPACING * i, z = c + HULL_SPACING * j;
                    centres.emplace_back(x, terrainHeight(x, z) + 0.32f, z, 0.0f);
                    zvQuaternionf q;
                    // u is in 0 to 1, so the turn is between -0.25 and 0.25 rad, about 14 degrees
                    // either way.
                    q.setAxisAngle(zvVector4f(0, 1, 0), 0.5f * (u(rng) - 0.5f));
                    rotations.push_back(q);
                }
            for (int k = 0; k < TERRAIN_RAYS; ++k)
            {
                // Steps through the span by a fixed fraction and wraps, which spreads the rays
                // evenly without using the generator. The fractions for k = 0, 1, 2 are 0.5,
                // 0.118, 0.736 in x and, with the other factor, 0.5, 0.255, 0.010 in z. Different
                // factors keep the points off a single diagonal.
                const float x = c + span * std::fmod(0.5f + 0.618034f * float(k), 1.0f);
                const float z = c + span * std::fmod(0.5f + 0.754878f * float(k), 1.0f);
                from[0].emplace_back(x, 10.0f, z);
                to[0].emplace_back(x, -10.0f, z);
                // Start and end are drawn independently over the pile's square, from a height of 6
                // to 10 down to -2, so both direction and slant differ from ray to ray.
                from[1].emplace_back(c + span * u(rng), 6.0f + 4.0f * u(rng), c + span * u(rng));
                to[1].emplace_back(c + span * u(rng), -2.0f, c + span * u(rng));
            }
        }
    };

    const TerrainScene& terrainScene()
    {
        static TerrainScene s;
        return s;
    }

    /// The kit's side: the mesh under its tree and the hulls, one collidable each, in the chosen broadphase.
    struct KitTerrainWorld
    {
        // Only KIND_SWEEP and KIND_TREE16 are meant here: any other kind would get the tree below
        // but not the rebuild at the end.
        explicit KitTerrainWorld(Kind kind)
        {
            const zvVector4f mn(-DEFAULT_WORLD_HALF, -DEFAULT_WORLD_HALF, -DEFAULT_WORLD_HALF),
                mx(DEFAULT_WORLD_HALF, DEFAULT_WORLD_HALF, DEFAULT_WORLD_HALF);
            if (kind == KIND_SWEEP)
                bp = new zvp3AxisSweep(mn, mx, 0);
            else
                bp = new zvpTreeBroadPhase(ZV_NULL);
            // The default world's grid over its extents.
            const zvReal span = 2.0f * DEFAULT_WORLD_HALF;
            // The offset moves coordinates to zero and up, and the scale stretches them to
            // integers: -500 becomes 0, and 500 becomes 1000 * 2147352.576 = 2147352576, just
            // under 2^31 = 2147483648, so it still fits a signed 32-bit value.
            const zvVector4f lo(DEFAULT_WORLD_HALF, DEFAULT_WORLD_HALF, DEFAULT_WORLD_HALF, 0);
            const zvReal high = span * 4.656897e-10f + DEFAULT_WORLD_HALF, scale = 2147352576.0f / span;
            bp->set32BitOffsetAndScale(lo, zvVector4f(high, high, high, 0), zvVector4f(scale, scale, scale, 0));
            const std::vector<zvVector4f> points = hullPoints();
            // Passes the points as floats with a stride of one whole zvVector4f, so the fourth
            // component is skipped. sv refers to the storage of points, which has to live until
            // the hull is built.
            zvStridedVertices sv(reinterpret_cast<const zvFloat32*>(points.data()), int(points.size()),
                                 int(sizeof(zvVector4f)));
            zvArray<zvVector4f> noPlanes;
            hull = new zvpConvexVerticesShape(sv, noPlanes, 0.05f);
            const TerrainScene& s = terrainScene();
            bodies.reserve(s.centres.size() + 1);
            // The mesh is bodies[0], so hull i of the scene is bodies[i + 1].
            bodies.push_back(std::make_unique<KitWorld::Body>(mesh.m_tree, zvTransformf::getIdentity()));
            for (size_t i = 0; i < s.centres.size(); ++i)
            {
                zvTransformf t;
                t.set(s.rotations[i], s.centres[i]);
                bodies.push_back(std::make_unique<KitWorld::Body>(hull, t));
            }
            zvArray<zvpBroadPhaseHandle*> handles;
            zvArray<zvAabb> aabbs;
            for (const auto& b : bodies)
            {
                zvAabb aabb;
                b->collidable.getShape()->getAabb(b->transform, 0.0f, aabb);
                handles.pushBack(b->collidable.getBroadPhaseHandle());
                aabbs.pushBack(aabb);
            }
            zvArray<zvpBroadPhaseHandlePair> pairs;
            bp->addObjectBatch(handles, aabbs, pairs);
            if (kind == KIND_TREE16)
                static_cast<zvpTreeBroadPhase*>(bp)->rebuildAllTrees();
        }
        ~KitTerrainWorld()
        {
            // The collidables go first, so that none is left pointing at the hull when its
            // reference is dropped. The mesh and terrain are members and go after this body has
            // run.
            bodies.clear();
            bp->removeReference();
            hull->removeReference();
        }
        // The destructor drops references held as raw pointers; a copy would drop the same ones a
        // second time.
        KitTerrainWorld(const KitTerrainWorld&) = delete;
        KitTerrainWorld& operator=(const KitTerrainWorld&) = delete;

        // Must stay ahead of mesh, which is built from it: members are constructed in the order of
        // declaration and destroyed in reverse.
        Terrain terrain;
        zvBench::KitMeshTree mesh{terrain};
        zvpConvexVerticesShape* hull = ZV_NULL;
        zvpBroadPhase* bp = ZV_NULL;
        std::vector<std::unique_ptr<KitWorld::Body>> bodies;
        zvpNullCollisionFilter filter;
    };

    /// range(0): the broadphase (sweep or tree); range(1): the rays (vertical or slanted).
    void BM_TerrainRays(benchmark::State& state)
    {
        KitTerrainWorld world(Kind(state.range(0)));
        const TerrainScene& s = terrainScene();
        // range(1) is used directly as an index into the scene's two sets of rays, so it has to be
        // 0 or 1.
        const std::vector<zvVector4f>& from = s.from[state.range(1)];
        const std::vector<zvVector4f>& to = s.to[state.range(1)];
        int hits = 0;
        for (auto _ : state)
        {
            for (int i = 0; i < TERRAIN_RAYS; ++i)
            {
                zvpWorldRayCastInput in;
                in.m_from = from[size_t(i)];
                in.m_to = to[size_t(i)];
                zvpClosestRayHitCollector collector;
                zvpWorldRayCaster().castRay(*world.bp, in, &world.filter, ZV_NULL, collector);
                hits += collector.hasHit();
            }
        }
        // Counted here and not through reportHits, which divides by NUM_QUERIES = 1,000 and not by
        // the 500 rays cast here.
        state.SetItemsProcessed(state.iterations() * TERRAIN_RAYS);
        state.counters["hit%"] = 100.0 * double(hits) / double(state.iterations() * TERRAIN_RAYS);
    }
    BENCHMARK(BM_TerrainRays)
        ->ArgNames({"broadphase", "slanted"})
        ->Args({KIND_SWEEP, 0})
        ->Args({KIND_TREE16, 0})
        ->Args({KIND_SWEEP, 1})
        ->Args({KIND_TREE16, 1})
        ->Unit(benchmark::kMicrosecond);

    // Height field: 256 x 256 samples of rolling terrain, 100 sets of four spheres resting on it.
    constexpr int RES = 256;
    constexpr int NUM_SETS = 100;
    constexpr float MAX_H = 8.0f;

    struct Field
    {
        std::vector<float> heights;
        std::vector<zvVector4f> sets; // each set's centre, just sunk into the surface

        Field() : heights(size_t(RES) * RES)
        {
            // Row by row in z, x running fastest. The product of sine and cosine lies within -1 to
            // 1, so the heights stay between 4 * 0.4 / 1.6 = 1 and 4 * 1.6 / 1.6 = 4, well within
            // the 0 to MAX_H range that both height-field shapes are told.
            for (int z = 0; z < RES; ++z)
                for (int x = 0; x < RES; ++x)
                    heights[size_t(x) + size_t(RES) * z] =
                        0.5f * MAX_H * (1.0f + 0.6f * std::sin(0.05f * x) * std::cos(0.07f * z)) / 1.6f;
            std::mt19937 rng(9);
            // Keeps centres 20 samples off the edges. The wheels reach 1.5 + 0.5 = 2 at most along
            // an axis, so each set lies wholly over the field.
            std::uniform_real_distribution<float> u(20.0f, RES - 20.0f);
            for (int i = 0; i < NUM_SETS; ++i)
            {
                const float x = u(rng), z = u(rng);
                // The spheres have radius 0.5 and their centres lie 0.45 above the sample, so on
                // level ground they sink in by 0.05 and touch.
                sets.emplace_back(x, height(x, z) + 0.45f, z);
            }
        }
        // Truncates to the sample at the lower corner, without interpolating: height(37.8, 20.2)
        // reads heights[37 + 256 * 20], entry 5157. There is no range check, so x and z must lie
        // from 0 to below 256.
        float height(float x, float z) const { return heights[size_t(int(x)) + size_t(RES) * size_t(int(z))]; }
    };

    const Field& field()
    {
        static Field f;
        return f;
    }

    /// The four wheels of a set, relative to its centre.
    const zvVector4f WHEELS[4] = {zvVector4f(-1.0f, 0, -1.5f, 0.5f), zvVector4f(1.0f, 0, -1.5f, 0.5f),
                                  zvVector4f(-1.0f, 0, 1.5f, 0.5f), zvVector4f(1.0f, 0, 1.5f, 0.5f)};

    void BM_HeightFieldSpheres(benchmark::State& state)
    {
        const Field& f = field();
        zvpSampledHeightFieldBaseCinfo ci;
        ci.m_xRes = RES;
        ci.m_zRes = RES;
        ci.m_minHeight = 0.0f;
        ci.m_maxHeight = MAX_H;
        zvpStorageSampledHeightFieldShape terrain(ci, f.heights.data(), int(f.heights.size()));
        // The terrain is a local variable: marked as not owned, it is left for the scope to
        // destroy and not for reference counting to delete. The same holds for the wheels.
        terrain.setNotOwned();
        zvTransformf identity = zvTransformf::getIdentity();
        zvpCollidable fieldBody(&terrain, &identity);
        zvpMultiSphereShape wheels(WHEELS, 4);
        wheels.setNotOwned();

        // No agents are registered beyond the null fallback, because the loop below creates the
        // height-field agent for each pair directly.
        zvpCollisionDispatcher* dispatcher = new zvpCollisionDispatcher(zvpNullAgent::createNullAgent, ZV_NULL);
        zvpProcessCollisionInput input;
        input.m_dispatcher = dispatcher;
        input.m_tolerance = 0.1f;
        zvBench::AcceptingContactMgr mgr;
        // Sized once and never grown, since each collidable below is given the address of its
        // entry.
        std::vector<zvTransformf> poses(NUM_SETS);
        std::vector<std::unique_ptr<zvpCollidable>> sets;
        std::vector<zvpCollisionAgent*> agents;
        for (int i = 0; i < NUM_SETS; ++i)
        {
            poses[size_t(i)].set(zvQuaternionf::getIdentity(), f.sets[size_t(i)]);
            sets.push_back(std::make_unique<zvpCollidable>(&wheels, &poses[size_t(i)]));
            // The agents are created once and kept for the whole run, so the timed loop measures
            // repeated processing of an existing pair, not its creation.
            agents.push_back(zvpHeightFieldAgent::create(*sets.back(), fieldBody, input, &mgr));
        }
        auto output = std::make_unique<zvpProcessCollisionOutput>();
        int points = 0;
        for (auto _ : state)
        {
            for (int i = 0; i < NUM_SETS; ++i)
            {
                // One output serves all pairs. Without the reset the points of earlier sets would
                // still be in it and be counted again.
                output->reset();
                agents[size_t(i)]->processCollision(*sets[size_t(i)], fieldBody, input, *output);
                points += output->getNumContactPoints();
            }
        }
        state.SetItemsProcessed(state.iterations() * NUM_SETS);
        state.counters["points/set"] = double(points) / double(state.iterations() * NUM_SETS);
        // The agents are cleaned up while the contact manager, the collidables and the dispatcher
        // they were created with still exist; the dispatcher is released after them.
        for (zvpCollisionAgent* a : agents)
            a->cleanup(ZV_NULL);
        dispatcher->removeReference();
    }
    BENCHMARK(BM_HeightFieldSpheres)->Unit(benchmark::kMicrosecond);

    // What keeps resting hulls awake: the terrain scene stepped as a world of default settings (discrete
    // simulation, or with range(3) > 0 the multithreaded one stepped on that many threads), 600 steps.
    // range(0): the hulls' spacing in cm (130, the scene above, leaves gaps; 80 packs them side by side),
    // range(1): drop height in cm, range(2): 1 for a random tilt.
    // Counters at the end: the wall time of steps 301 to 600 with the diagnostic's own per-step pass over the bodies (resting_ms), awake bodies, active islands and the
    // largest, and among the awake bodies the restless ones (larger inactive-frame count 5 or less: each keeps its
    // whole island awake) and the still ones (count at its cap of 64). With ZV_SLEEP_TABLE set, stderr gets every 50
    // steps the awake bodies' mean and largest linear and angular speed, the share under both velocity thresholds, and
    // at the end each restless body's displacement against its path length over the last 60 steps (equal for a creeping
    // body, the path far longer for a jittering one). range(4): solver iterations (0 for the world's default),
    // range(5): the tilts' seed. asleep_step is the first step after which no island is active (0: none within 600).
    // The counter below_mesh counts the hulls whose centre ends under the mesh surface beneath it. With
    // ZV_SLEEP_TRACE=i stderr gets body i's deactivation checks over the last 200 steps: the distance of its centre
    // from each counter's reference against the reset limit, the reference rotation's distance, and both counters.
    struct SleepSample
    {
        // slow counts awake bodies under both speed limits. The sums and maxima cover awake bodies
        // only; the sums are divided by the awake count only when a line is printed.
        int awake = 0, islands = 0, largest = 0, restless = 0, still = 0, slow = 0;
        double sumV = 0, maxV = 0, sumW = 0, maxW = 0;
    };

    // Each motion has two inactive-frame counters; the further one decides whether a body is
    // called restless or still.
    int largerInactiveCount(const zvpRigidBody* body)
    {
        const zvpMotion* m = body->getMotion();
        return std::max(m->getNumInactiveFrames(0), m->getNumInactiveFrames(1));
    }

    double length3(const zvVector4f& v)
    {
        // Uses x, y and z only, so whatever the fourth component holds does not count.
        return std::sqrt(double(v.lengthSquared<3>().getReal()));
    }

    // The world must be marked for read by the caller. Islands are read from the world's active
    // list, the rest from the bodies passed in, so the fixed ground is not among the awake. The
    // limits are plain speeds, not the inverses the solver info stores.
    SleepSample sampleSleep(const zvpWorld* world, const std::vector<zvpRigidBody*>& bodies, zvReal linLimit,
                            zvReal angLimit)
    {
        SleepSample s;
        s.islands = world->m_activeSimulationIslands.getSize();
        for (const zvpSimulationIsland* island : world->m_activeSimulationIslands)
            s.largest = std::max(s.largest, island->getNumEntities());
        for (const zvpRigidBody* b : bodies)
        {
            if (!b->isActive())
                continue;
            const int frames = largerInactiveCount(b);
            s.awake++;
            // The two groups can't overlap: 64 or more is still, 5 or fewer is restless, and a
            // count from 6 to 63 falls in neither.
            s.still += frames >= 64 ? 1 : 0;
            s.restless += frames <= 5 ? 1 : 0;
            const double v = length3(b->getLinearVelocity()), w = length3(b->getAngularVelocity());
            s.sumV += v;
            s.sumW += w;
            s.maxV = std::max(s.maxV, v);
            s.maxW = std::max(s.maxW, w);
            s.slow += (v < linLimit && w < angLimit) ? 1 : 0;
        }
        return s;
    }

    /// The grid mesh's height under (x, z), from the triangle of its quad that holds the point.
    zvReal meshHeight(const Terrain& terrain, zvReal x, zvReal z)
    {
        const int side = TERRAIN_SIDE;
        const zvReal fx = x / TERRAIN_CELL, fz = z / TERRAIN_CELL;
        // The clamp sends points on or past the border to the nearest quad. On the far edge with
        // 100 quads, fx = 100 gives i = 99 and u = 1. Further out u leaves 0 to 1 and the
        // triangle's plane is extended.
        const int i = std::clamp(int(std::floor(fx)), 0, side - 1), j = std::clamp(int(std::floor(fz)), 0, side - 1);
        const zvReal u = fx - zvReal(i), v = fz - zvReal(j);
        // Vertices are three floats each, side + 1 to a row; the final + 1 picks y. With side 100,
        // h(2, 1) reads element 3 * (101 + 2) + 1 = 310.
        auto h = [&](int a, int b) { return terrain.m_vertices[3 * (b * (side + 1) + a) + 1]; };
        // The quad is split along the diagonal from (i + 1, j) to (i, j + 1). With corner heights
        // 0 at (i, j), 1 at (i + 1, j), 2 at (i, j + 1) and 5 opposite, u = 0.25, v = 0.5 gives
        // 0.25 + 1 = 1.25. u = 0.75, v = 0.5 falls in the other triangle: 5 - 0.75 - 2 = 2.25. On
        // the diagonal both formulas agree.
        if (u + v <= 1.0f)
            return h(i, j) + u * (h(i + 1, j) - h(i, j)) + v * (h(i, j + 1) - h(i, j));
        return h(i + 1, j + 1) + (1.0f - u) * (h(i, j + 1) - h(i + 1, j + 1)) +
               (1.0f - v) * (h(i + 1, j) - h(i + 1, j + 1));
    }

    /// One line per deactivation check of the traced body: where its counters stand against their limits.
    void traceDeactivation(int step, const zvpRigidBody* body, const zvpSolverInfo::DeactivationInfo& di)
    {
        const zvpMotion* m = body->getMotion();
        const zvVector4f com = body->getCenterOfMassInWorld();
        std::fprintf(stderr, "trace step %d:", step);
        // Each counter has its own reference pose and limits: m_maxDistSqrd[k] for the position
        // and [2 + k] for the rotation. Both are squared, so roots are printed to compare with the
        // distances beside them.
        for (int k = 0; k < 2; ++k)
        {
            zvVector4f ref;
            zvVector4Util::unpackUint32IntoQuaternion(m->m_deactivationRefOrientation[k], ref);
            zvVector4f dq;
            // The length of a difference of quaternions, not an angle: for a small turn it is
            // about half the angle, so 0.1 rad shows as about 0.05. The reference is unpacked from
            // 32 bits, so a body that has not turned may still show a small distance.
            dq.setSub(ref, body->getRotation().m_vec);
            std::fprintf(stderr, "  [%d] moved %.5f/%.3f turned %.4f/%.3f frames %2d", k,
                         std::sqrt(double(m->m_deactivationRefPosition[k].distanceToSquared(com).getReal())),
                         std::sqrt(double(di.m_maxDistSqrd[k])), std::sqrt(double(dq.lengthSquared<4>().getReal())),
                         std::sqrt(double(di.m_maxDistSqrd[2 + k])), m->getNumInactiveFrames(k));
        }
        std::fprintf(stderr, "  |v| %.4f |w| %.4f\n", length3(body->getLinearVelocity()),
                     length3(body->getAngularVelocity()));
    }

    void BM_KitHullsSleepDiagnostic(benchmark::State& state)
    {
        zvBench::init();
        // A static initialized through the comma expression: registration runs once for the
        // process, however many argument sets follow.
        static const bool registered =
            (zvModuleRegistration::registerModule(), zvBaseSystem::initProductFeatures(), true);
        (void)registered;
        const bool table = std::getenv("ZV_SLEEP_TABLE") != ZV_NULL;
        // Benchmark arguments are integers, hence centimetres: 130 and 400 become 1.3 m and 4 m.
        const float spacing = 0.01f * float(state.range(0)), drop = 0.01f * float(state.range(1));
        // The whole experiment, building included, sits inside the loop, and the registration
        // below fixes the count at one iteration. The reported time therefore covers setup and all
        // 600 steps; resting_ms is the narrower figure.
        for (auto _ : state)
        {
            Terrain terrain;
            zvBench::KitMeshTree mesh(terrain);
            const std::vector<zvVector4f> points = hullPoints();
            zvStridedVertices sv(reinterpret_cast<const zvFloat32*>(points.data()), int(points.size()),
                                 int(sizeof(zvVector4f)));
            zvArray<zvVector4f> noPlanes;
            zvpConvexVerticesShape* hull = new zvpConvexVerticesShape(sv, noPlanes, 0.05f);
            zvpWorldCinfo info;
            const int threads = int(state.range(3));
            if (state.range(4) > 0)
                info.m_solverIterations = int(state.range(4));
            info.m_simulationType =
                threads > 0 ? zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED : zvpWorldCinfo::SIMULATION_TYPE_DISCRETE;
            zvpWorld* world = new zvpWorld(info, zvpWorld::KIT_VERSION);
            zvpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
            world->markForWrite();
            // One description is reused: first for the ground, then changed for the hulls.
            // Whatever is not set again carries over, the zero restitution among it, and without a
            // tilt the rotation stays at its default.
            zvpRigidBodyCinfo c;
            c.m_shape = mesh.m_tree;
            c.m_motionType = zvpMotion::MOTION_FIXED;
            c.m_restitution = 0.0f;
            zvpRigidBody* ground = new zvpRigidBody(c);
            world->addEntity(ground);
            // The world keeps the ground alive from here. The hulls' references are kept instead,
            // since their pointers are used until the end.
            ground->removeReference();
            c.m_shape = hull;
            c.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
            zvMassProperties mass;
            // The mass properties come from a box of mass 1 and not from the hull's own points;
            // all hulls share them.
            zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(0.4f, 0.3f, 0.35f, 0.0f), 1.0f, mass);
            c.setMassProperties(mass);
            // Only the tilts draw from this generator, so with range(2) at 0 the seed changes
            // nothing.
            std::mt19937 rng(unsigned(state.range(5)));
            std::uniform_real_distribution<float> u(-1.0f, 1.0f);
            std::vector<zvpRigidBody*> bodies;
            const float start = 0.5f * TERRAIN_SIDE * TERRAIN_CELL - 0.5f * spacing * (HULLS_SIDE - 1);
            for (int i = 0; i < HULLS_SIDE; ++i)
                for (int j = 0; j < HULLS_SIDE; ++j)
                {
                    const float x = start + spacing * i, z = start + spacing * j;
                    // Measured from the ground under the centre, so on a slope the gap to the
                    // surface varies: a drop of 400 cm starts the centre 4.5 m above that point.
                    c.m_position.set(x, terrainHeight(x, z) + 0.5f + drop, z);
                    if (state.range(2) != 0)
                    {
                        zvVector4f axis(u(rng), u(rng), u(rng));
                        axis.normalize<3>();
                        c.m_rotation.setAxisAngle(axis, 3.0f * u(rng));
                    }
                    bodies.push_back(new zvpRigidBody(c));
                    world->addEntity(bodies.back());
                }
            world->unmarkForWrite();

            // Picks the entry for the deactivation class the hulls were created with. The
            // reference points into the world, so it can't be used once the world is released.
            const zvpSolverInfo::DeactivationInfo& di =
                world->m_dynamicsStepInfo.m_solverInfo.m_deactivationInfo[c.m_solverDeactivation];
            // The thresholds are stored as inverses; a stored 10 would mean a limit of 0.1 m/s.
            const zvReal linLimit = 1.0f / di.m_linearVelocityThresholdInv;
            const zvReal angLimit = 1.0f / di.m_angularVelocityThresholdInv;
            if (table)
                std::fprintf(stderr,
                             "spacing %.2f drop %.2f tilt %d; thresholds %.4f m/s, %.4f rad/s\n"
                             "step awake islands largest  mean|v| max|v|  mean|w| max|w|  slow%%  restless  still\n",
                             double(spacing), double(drop), int(state.range(2)), double(linLimit), double(angLimit));
            // Step 541 records the starting positions and steps 542 to 600 add 59 stretches to the
            // path.
            const int window = 540;
            std::vector<zvVector4f> from(bodies.size()), last(bodies.size());
            std::vector<double> path(bodies.size(), 0.0);
            SleepSample s;
            // Stays null without threads, and the step loop picks its way of stepping by that.
            std::unique_ptr<zvTest::MtStepThreads> pool;
            if (threads > 0)
                pool = std::make_unique<zvTest::MtStepThreads>(threads);
            const char* traced = std::getenv("ZV_SLEEP_TRACE");
            // The index follows the creation order, i * HULLS_SIDE + j: 85 is row 2, column 1.
            // Text that is not a number gives 0 and so traces the first hull; an index out of
            // range traces nothing.
            const int tracedBody = traced != ZV_NULL ? std::atoi(traced) : -1;
            std::chrono::steady_clock::time_point restStart;
            int asleepStep = 0;
            for (int step = 1; step <= 600; ++step)
            {
                // Taken before step 301 runs, so that step is part of the measured 300.
                if (step == 301)
                    restStart = std::chrono::steady_clock::now();
                if (pool)
                    pool->step(world);
                else
                    world->stepDeltaTime(1.0f / 60.0f);
                // The state is read between steps under a read mark, which has to be released
                // before the next step changes the world.
                world->markForRead();
                // Set once only: if something wakes later, the first quiet step still stands.
                if (asleepStep == 0 && world->m_activeSimulationIslands.isEmpty())
                    asleepStep = step;
                // Every fourth step from 404 to 600, which makes 50 lines.
                if (tracedBody >= 0 && tracedBody < int(bodies.size()) && step > 400 && step % 4 == 0)
                    traceDeactivation(step, bodies[size_t(tracedBody)], di);
                for (size_t i = 0; i < bodies.size() && step > window; ++i)
                {
                    const zvVector4f p = bodies[i]->getPosition();
                    // The first step of the window has no earlier position to measure from, so it
                    // only sets the start; last is filled in either case for the next step.
                    if (step == window + 1)
                        from[i] = p;
                    else
                        path[i] += std::sqrt(double(p.distanceToSquared(last[i]).getReal()));
                    last[i] = p;
                }
                // The sample is taken even when no table is printed, because the one from step 600
                // supplies the counters at the end.
                if (step % 50 == 0)
                {
                    s = sampleSleep(world, bodies, linLimit, angLimit);
                    // With no body awake the divisor becomes 1, so the means print as 0 and not as
                    // a division by zero.
                    const double n = s.awake > 0 ? double(s.awake) : 1.0;
                    if (table)
                        std::fprintf(stderr, "%4d %5d %7d %7d  %7.4f %6.3f  %7.4f %6.3f  %5.1f  %8d %6d\n", step,
                                     s.awake, s.islands, s.largest, s.sumV / n, s.maxV, s.sumW / n, s.maxW,
                                     100.0 * s.slow / n, s.restless, s.still);
                }
                world->unmarkForRead();
            }
            // Read before the closing report, so the restless lines and the below-mesh count are
            // not in it. The reads and any printing inside the step loop are.
            const double restMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - restStart).count();
            world->markForRead();
            // A body that shakes by 1 mm a step but stays in place shows a path near 0.059 m and a
            // move of about 1 mm; one that creeps steadily shows two nearly equal numbers.
            for (size_t i = 0; i < bodies.size() && table; ++i)
                if (bodies[i]->isActive() && largerInactiveCount(bodies[i]) <= 5)
                    std::fprintf(stderr, "restless %4d at (%.2f %.2f %.2f): moved %.4f, path %.4f; |v| %.3f |w| %.3f\n",
                                 int(i), double(last[i].getComponent<0>()), double(last[i].getComponent<1>()),
                                 double(last[i].getComponent<2>()),
                                 std::sqrt(double(last[i].distanceToSquared(from[i]).getReal())), path[i],
                                 length3(bodies[i]->getLinearVelocity()), length3(bodies[i]->getAngularVelocity()));
            int below = 0;
            for (const zvpRigidBody* b : bodies)
            {
                const zvVector4f p = b->getPosition();
                // Tests the centre alone: a hull that is partly sunk but has its centre above the
                // surface is not counted.
                below += p.getComponent<1>() < meshHeight(terrain, p.getComponent<0>(), p.getComponent<2>()) ? 1 : 0;
            }
            world->unmarkForRead();
            state.counters["below_mesh"] = below;
            state.counters["resting_ms"] = restMs;
            state.counters["asleep_step"] = asleepStep;
            state.counters["awake_end"] = s.awake;
            state.counters["islands_end"] = s.islands;
            state.counters["largest_island_end"] = s.largest;
            state.counters["restless_end"] = s.restless;
            state.counters["still_end"] = s.still;
            // Releasing the world needs the write mark, and there is no unmark since the world is
            // gone afterwards.
            world->markForWrite();
            world->removeReference();
            for (zvpRigidBody* b : bodies)
            {
                // The bodies have outlived their world, so each is marked by itself before its
                // last reference is dropped.
                b->markForWrite();
                b->removeReference();
            }
            hull->removeReference();
        }
    }
    // The rows with 80 cm spacing and 100 cm drop vary one thing at a time from the first of them:
    // the seed (1, 6), the solver iterations (10) and the threads (1).
    BENCHMARK(BM_KitHullsSleepDiagnostic)
        ->ArgNames({"spacing_cm", "drop_cm", "tilt", "threads", "solver_iterations", "seed"})
        ->Args({130, 400, 0, 0, 0, 7})
        ->Args({130, 400, 0, 1, 0, 7})
        ->Args({80, 100, 1, 0, 0, 7})
        ->Args({80, 100, 1, 0, 0, 1})
        ->Args({80, 100, 1, 0, 0, 6})
        ->Args({80, 100, 1, 0, 10, 7})
        ->Args({80, 100, 1, 1, 0, 7})
        ->Args({80, 200, 1, 0, 0, 7})
        ->Args({90, 200, 1, 0, 0, 7})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    btVector3 bt(const zvVector4f& v)
    {
        return btVector3(v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>());
    }

    /// A collision world over Bullet's dynamic AABB tree broadphase.
    struct BulletWorld
    {
        // The order of declaration matters: the dispatcher takes the configuration, and the world
        // takes all three, so each must be constructed before it is handed on.
        btDefaultCollisionConfiguration config;
        btCollisionDispatcher dispatcher{&config};
        btDbvtBroadphase broadphase;
        btCollisionWorld world{&dispatcher, &broadphase, &config};
        std::vector<std::unique_ptr<btCollisionObject>> objects;

        // The vector owns the object and the world gets a plain pointer, which stays valid as the
        // vector grows. The shape is not owned and has to be kept by the caller. The transform is
        // set before the object is added because Bullet computes its first AABB from it.
        void add(btCollisionShape* shape, const btTransform& t)
        {
            objects.push_back(std::make_unique<btCollisionObject>());
            objects.back()->setCollisionShape(shape);
            objects.back()->setWorldTransform(t);
            world.addCollisionObject(objects.back().get());
        }
    };

    struct BulletCastWorld : BulletWorld
    {
        btSphereShape sphere{0.5f};
        btBoxShape box{btVector3(0.5f, 0.3f, 0.4f)};
        // Bullet's height is the distance between the centres of the two caps, so 0.8 matches the
        // kit's segment from -0.4 to 0.4 on the y axis.
        btCapsuleShape capsule{0.3f, 0.8f};

        BulletCastWorld()
        {
            btCollisionShape* shapes[] = {&sphere, &box, &capsule};
            for (const Scene::Body& b : scene().bodies)
            {
                const zvVector4f& q = b.rotation.m_vec;
                btTransform t(
                    btQuaternion(q.getComponent<0>(), q.getComponent<1>(), q.getComponent<2>(), q.getComponent<3>()),
                    bt(b.position));
                add(shapes[b.shape], t);
            }
            world.updateAabbs();
            // Rebuilds the tree after all objects are in, the counterpart of rebuildAllTrees on
            // the kit's side.
            broadphase.optimize();
        }
    };

    void BM_Bullet_Rays(benchmark::State& state)
    {
        BulletCastWorld w;
        const Scene& s = scene();
        int hits = 0;
        for (auto _ : state)
        {
            for (int i = 0; i < NUM_QUERIES; ++i)
            {
                const btVector3 from = bt(s.from[size_t(i)]), to = bt(s.to[size_t(i)]);
                // The callback holds the closest fraction so far, and Bullet clips the ray to it,
                // so each ray gets a new one.
                btCollisionWorld::ClosestRayResultCallback cb(from, to);
                w.world.rayTest(from, to, cb);
                hits += cb.hasHit();
            }
        }
        reportHits(state, hits);
    }

    void BM_Bullet_BoxSweeps(benchmark::State& state)
    {
        BulletCastWorld w;
        const Scene& s = scene();
        btBoxShape castBox(btVector3(0.3f, 0.3f, 0.3f));
        int hits = 0;
        for (auto _ : state)
        {
            for (int i = 0; i < NUM_QUERIES; ++i)
            {
                const btVector3 from = bt(s.from[size_t(i)]), to = bt(s.to[size_t(i)]);
                // Both ends have the identity rotation, so the box is moved without turning, as in
                // the kit's sweep.
                btTransform tf(btQuaternion::getIdentity(), from), tt(btQuaternion::getIdentity(), to);
                btCollisionWorld::ClosestConvexResultCallback cb(from, to);
                w.world.convexSweepTest(&castBox, tf, tt, cb);
                hits += cb.hasHit();
            }
        }
        reportHits(state, hits);
    }

    void BM_Bullet_TerrainRays(benchmark::State& state)
    {
        // Declared before the world, so the mesh and hull shapes outlive the objects that use
        // them.
        BulletShapes shapes;
        btBvhTriangleMeshShape& meshShape = shapes.meshShape;
        btConvexHullShape& hull = shapes.hull;
        BulletWorld w;
        w.add(&meshShape, btTransform::getIdentity());
        const TerrainScene& s = terrainScene();
        for (size_t i = 0; i < s.centres.size(); ++i)
        {
            const zvVector4f& q = s.rotations[i].m_vec;
            w.add(&hull, btTransform(btQuaternion(q.getComponent<0>(), q.getComponent<1>(), q.getComponent<2>(),
                                                  q.getComponent<3>()),
                                     bt(s.centres[i])));
        }
        w.world.updateAabbs();
        w.broadphase.optimize();
        // Bullet runs one broadphase only, so the kind of ray is range(0) here and range(1) in the
        // kit's benchmark.
        const std::vector<zvVector4f>& from = s.from[state.range(0)];
        const std::vector<zvVector4f>& to = s.to[state.range(0)];
        int hits = 0;
        for (auto _ : state)
        {
            for (int i = 0; i < TERRAIN_RAYS; ++i)
            {
                const btVector3 f = bt(from[size_t(i)]), t = bt(to[size_t(i)]);
                btCollisionWorld::ClosestRayResultCallback cb(f, t);
                w.world.rayTest(f, t, cb);
                hits += cb.hasHit();
            }
        }
        state.SetItemsProcessed(state.iterations() * TERRAIN_RAYS);
        state.counters["hit%"] = 100.0 * double(hits) / double(state.iterations() * TERRAIN_RAYS);
    }
    BENCHMARK(BM_Bullet_TerrainRays)->ArgName("slanted")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

    void BM_Bullet_HeightFieldSpheres(benchmark::State& state)
    {
        const Field& f = field();
        BulletWorld w;
        // Bullet centres its field on its box: move it back so the samples sit where ours do.
        btHeightfieldTerrainShape terrain(RES, RES, f.heights.data(), 0.0f, MAX_H, 1, false);
        // The shift is half the field's extent: 255 * 0.5 = 127.5 in x and z puts sample 0 at 0,
        // and 8 * 0.5 = 4 in y turns Bullet's range of -4 to 4 back into 0 to 8.
        w.add(&terrain,
              btTransform(btQuaternion::getIdentity(), btVector3((RES - 1) * 0.5f, MAX_H * 0.5f, (RES - 1) * 0.5f)));
        btSphereShape wheel(0.5f);
        btCompoundShape set;
        for (const zvVector4f& c : WHEELS)
            set.addChildShape(btTransform(btQuaternion::getIdentity(), bt(c)), &wheel);
        for (const zvVector4f& c : f.sets)
            w.add(&set, btTransform(btQuaternion::getIdentity(), bt(c)));
        // One pass before timing, so the pairs and their manifolds already exist and the loop
        // measures repeated updates, as with the kit's agents kept across iterations.
        w.world.performDiscreteCollisionDetection();
        int points = 0;
        for (auto _ : state)
        {
            w.world.performDiscreteCollisionDetection();
            // The contacts are summed over all the manifolds the dispatcher holds; divided by the
            // sets, they give the figure to set beside the kit's points/set.
            for (int m = 0; m < w.dispatcher.getNumManifolds(); ++m)
                points += w.dispatcher.getManifoldByIndexInternal(m)->getNumContacts();
        }
        state.SetItemsProcessed(state.iterations() * NUM_SETS);
        state.counters["points/set"] = double(points) / double(state.iterations() * NUM_SETS);
    }

    BENCHMARK(BM_Bullet_Rays)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_Bullet_BoxSweeps)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_Bullet_HeightFieldSpheres)->Unit(benchmark::kMicrosecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
