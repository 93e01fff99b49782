// Continuous simulation against Bullet's btDiscreteDynamicsWorld with its
// continuous collision (setCcdMotionThreshold, setCcdSweptSphereRadius):
// 200 spheres of radius 0.1 at 120 to 180 m/s between two fixed walls 0.05
// thick, 30 steps at 60 Hz from a fresh scene, and 500 spheres thrown at
// 40 m/s onto a 64 x 64 quad mesh under gravity, 60 steps. Ours reports the
// time-of-impact events per step and the time in advanceTime (where they are
// handled) besides the whole step. The same spheres on a thin fixed box stand
// beside the mesh scene; every scene counts the spheres that got through.

#include <Support/BenchSupport.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuUtility.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpContinuousSimulation.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <btBulletDynamicsCommon.h>
#endif

namespace
{
    // In one step of 1/60 s a sphere at 120 m/s covers 2 m and one at 180 m/s covers 3 m, while a
    // wall is 0.05 thick. Contact tests at the step ends alone would let it jump across, which is
    // what makes these scenes exercise continuous collision.
    constexpr float STEP = 1.0f / 60.0f;
    constexpr float RADIUS = 0.1f;
    // wallSpheres() lays these out in rows of ten, so 200 fills z from -4.75 to 4.75. A larger
    // count adds rows in z, and the walls reach only 8 to each side of the centre.
    constexpr int NUM_WALL_SPHERES = 200;
    constexpr int WALL_STEPS = 30;
    constexpr int NUM_MESH_SPHERES = 500;
    constexpr int MESH_STEPS = 60;
    // The mesh has 64 quads of side 1 along x and along z, so it spans 0 to 64 on both axes, and
    // the ground box and the sphere grid are placed to match that.
    constexpr int MESH_SIDE = 64;
    /// The collidable quality of fast bodies that must not pass fixed ones.
    constexpr zvInt8 QUALITY_MOVING = 4;

    // Start state of one sphere, in plain floats so that both peers' addSpheres() read the same
    // list and start from identical conditions.
    struct Body
    {
        float m_position[3];
        float m_velocity[3];
    };

    /// The wall scene's spheres: a 10 x 20 grid at x = -3, some slanting into their neighbours' paths.
    std::vector<Body> wallSpheres()
    {
        std::vector<Body> out;
        // The speeds cycle with period 7 and the sideways speeds with period 5, so neighbours
        // differ. For example i = 13 starts at y = -0.75, z = -4.25 and flies at 180 m/s in x and
        // 6 m/s in y. Start points are 0.5 apart against a diameter of 0.2, so no two spheres
        // overlap at the start.
        for (int i = 0; i < NUM_WALL_SPHERES; i++)
            out.push_back({{-3.0f, -2.25f + 0.5f * float(i % 10), -4.75f + 0.5f * float(i / 10)},
                           {120.0f + 10.0f * float(i % 7), 6.0f * float(i % 5 - 2), 0.0f}});
        return out;
    }

    /// The mesh scene's spheres: a 25 x 20 grid in three layers above the mesh, thrown down.
    std::vector<Body> meshSpheres()
    {
        std::vector<Body> out;
        // The grid spans x from 4 to 56.8 and z from 4 to 55.3, inside the mesh's 0 to 64, and the
        // layers start at y = 3, 4 and 5. At 40 m/s a sphere falls about 0.67 per step, so even
        // the top layer arrives within the first ten of the 60 steps.
        for (int i = 0; i < NUM_MESH_SPHERES; i++)
            out.push_back(
                {{4.0f + 2.2f * float(i % 25), 3.0f + 1.0f * float(i % 3), 4.0f + 2.7f * float((i / 25) % 20)},
                 {0.0f, -40.0f, 0.0f}});
        return out;
    }

    // Stays within -0.5 and 0.5 because the sine and cosine product is at most 1 in size.
    // escapedAt() relies on this: its limit of y = -1 lies below the lowest possible vertex.
    float meshHeight(int x, int z)
    {
        return 0.5f * std::sin(float(x) * 0.4f) * std::cos(float(z) * 0.3f);
    }

    struct Mesh
    {
        Mesh()
        {
            // 64 quads in a row need 65 vertices, which makes 4225 vertices in all. The vertices
            // are stored row by row in z, so the vertex at (x, z) has index z * v + x.
            const int v = MESH_SIDE + 1;
            for (int z = 0; z < v; ++z)
                for (int x = 0; x < v; ++x)
                    m_vertices.insert(m_vertices.end(), {float(x), meshHeight(x, z), float(z)});
            for (int z = 0; z < MESH_SIDE; ++z)
                for (int x = 0; x < MESH_SIDE; ++x)
                {
                    // a and b are the quad's corners at z, c and d those at z + 1. The first quad
                    // gives a = 0, b = 1, c = 65, d = 66 and the triangles (0, 65, 1) and (1, 65,
                    // 66). Both wind so that their normals point up, towards the falling spheres;
                    // swapping two indices would flip one.
                    const int a = z * v + x, b = a + 1, c = a + v, d = c + 1;
                    m_indices.insert(m_indices.end(), {a, c, b, b, c, d});
                }
        }
        int numTriangles() const { return int(m_indices.size() / 3); }
        std::vector<float> m_vertices;
        std::vector<int> m_indices;
    };

    const Mesh& mesh()
    {
        // Built on the first call and kept until the process ends. The scenes hand out raw
        // pointers into its two vectors, so the vectors must not change or go away while a scene
        // exists.
        static Mesh m;
        return m;
    }

    /// Outside the walls' gap (the wall scene, walls at x = 0 and -6) or under the mesh (the mesh scene).
    bool escapedAt(bool walls, float x, float y)
    {
        // Tests the sphere's centre against the middle planes of the walls, so a sphere merely
        // pressed into a wall is not counted. In the wall scene y plays no part, and in the mesh
        // and ground scenes x plays none.
        return walls ? x > 0.0f || x < -6.0f : y < -1.0f;
    }

    using Clock = std::chrono::steady_clock;
    double seconds(Clock::time_point a, Clock::time_point b)
    {
        return std::chrono::duration<double>(b - a).count();
    }

    /// Sums over every step of every iteration, reported per step.
    struct Totals
    {
        // Seconds for whole steps. m_advance is a part of this time, not an addition to it.
        double m_step = 0.0;
        double m_advance = 0.0;
        long m_tois = 0;
        long m_steps = 0;
        /// Spheres that ended on the far side of a wall or below the mesh, over all iterations.
        long m_escaped = 0;
        long m_scenes = 0;

        void report(benchmark::State& state, bool withPhases) const
        {
            // The divisors fall back to 1 so that a run without steps or scenes reports zero
            // instead of dividing by zero. Times and events are averaged over steps, escapes over
            // scenes: 6 escapes in 2 scenes of 30 steps report as 3, while the times are divided
            // by 60.
            const double n = double(m_steps > 0 ? m_steps : 1);
            state.counters["step_us"] = 1e6 * m_step / n;
            state.counters["escaped"] = double(m_escaped) / double(m_scenes > 0 ? m_scenes : 1);
            if (withPhases)
            {
                state.counters["advanceTime_us"] = 1e6 * m_advance / n;
                state.counters["tois_per_step"] = double(m_tois) / n;
            }
        }
    };

    class ZvScene
    {
    public:
        // Tells BM_Scene whether step() fills m_advance and m_tois. Bullet's scene sets it to
        // false, so no misleading zero counters are reported there.
        static constexpr bool HAS_PHASES = true;

        explicit ZvScene(bool gravity)
        {
            // A new scene is built for each iteration, but the static's initialiser runs once per
            // process. The comma operator fixes the order: module registration, then product
            // features, both before the first world is created.
            static const bool registered =
                (zvModuleRegistration::registerModule(), zvBaseSystem::initProductFeatures(), true);
            (void)registered;
            zvpWorldCinfo info;
            info.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS;
            // Without gravity the wall spheres fly straight until they hit something, so their
            // speed at the wall is the launch speed.
            if (!gravity)
                info.m_gravity.setZero();
            // The bounds must contain all scenes. The furthest fixed extents are the ground box,
            // reaching 72, and the mesh, reaching 64.
            info.m_broadPhaseWorldAabb.m_min.set(-100.0f, -100.0f, -100.0f);
            info.m_broadPhaseWorldAabb.m_max.set(100.0f, 100.0f, 100.0f);
            m_world = new zvpWorld(info, zvpWorld::KIT_VERSION);
            zvpAgentRegisterUtil::registerAllAgents(m_world->m_collisionDispatcher);
            // The write mark is held from here on so that bodies can be added and positions read.
            // step() gives it up only while the world is being stepped.
            m_world->markForWrite();
            // One shape serves all spheres of the scene. The reference from its creation belongs
            // to the scene and is dropped in the destructor.
            m_sphere = new zvpSphereShape(RADIUS);
        }
        ~ZvScene()
        {
            // References are dropped from the users down to what they use: the world, then the
            // bodies, then their shapes, and last the code that the mesh's tree shape was built
            // with. Each body is marked for write on its own before its reference goes.
            m_world->removeReference();
            for (zvpRigidBody* b : m_bodies)
            {
                b->markForWrite();
                b->removeReference();
            }
            m_sphere->removeReference();
            for (zvpShape* s : m_shapes)
                s->removeReference();
            if (m_code != ZV_NULL)
                m_code->removeReference();
        }
        ZvScene(const ZvScene&) = delete;
        ZvScene& operator=(const ZvScene&) = delete;

        void addFixed(zvpShape* shape, float x, float y, float z)
        {
            // Takes over one reference from the caller: the destructor drops one for each entry in
            // m_shapes. Passing the same shape twice therefore needs an extra reference.
            m_shapes.push_back(shape);
            zvpRigidBodyCinfo c;
            c.m_shape = shape;
            c.m_motionType = zvpMotion::MOTION_FIXED;
            c.m_position.set(x, y, z);
            add(c);
        }
        void addWalls()
        {
            m_walls = true;
            // The box takes half extents, so 0.025 gives the 0.05 thickness. The inner faces lie
            // at x = -0.025 and x = -5.975, and the spheres start midway at x = -3.
            addFixed(new zvpBoxShape(zvVector4f(0.025f, 8.0f, 8.0f, 0.0f)), 0.0f, 0.0f, 0.0f);
            // Both walls share one box, which ends up in m_shapes twice. This reference pays for
            // the second entry; without it the destructor would release the box once too often.
            m_shapes.front()->addReference();
            addFixed(m_shapes.front(), -6.0f, 0.0f, 0.0f);
        }
        // Covers -8 to 72 in x and z, wider than the area the spheres are dropped on, with its top
        // at y = 0.025.
        void addGround() { addFixed(new zvpBoxShape(zvVector4f(40.0f, 0.025f, 40.0f, 0.0f)), 32.0f, 0.0f, 32.0f); }
        void addMesh()
        {
            const Mesh& m = mesh();
            zvpExtendedMeshShape* shape = new zvpExtendedMeshShape(0.0f);
            zvpExtendedMeshShape::TrianglesSubpart part;
            part.m_numTriangleShapes = m.numTriangles();
            part.m_vertexBase = m.m_vertices.data();
            part.m_numVertices = int(m.m_vertices.size() / 3);
            // Strides are in bytes. A vertex is three packed floats; the index stride steps a
            // whole triangle of three ints, not a single index.
            part.m_vertexStriding = zvUint16(3 * sizeof(float));
            part.m_indexBase = m.m_indices.data();
            part.m_indexStriding = zvUint16(3 * sizeof(int));
            part.m_stridingType = zvpExtendedMeshShape::INDICES_INT32;
            shape->addTrianglesSubpart(part);
            zvpTazuCompilerInput in;
            // Built from the shape's container, so the subpart must have been added first. The
            // code is not a shape and has its own member; m_shapes takes the mesh shape here and
            // the tree shape in addFixed(), which lets the destructor release all three.
            m_code = zvpTazuUtility::buildTazuCode(shape->getContainer(), in);
            m_shapes.push_back(shape);
            addFixed(new zvpTazuBvTreeShape(shape, m_code), 0.0f, 0.0f, 0.0f);
        }
        void addSpheres(const std::vector<Body>& bodies)
        {
            zvMassProperties mass;
            // Mass 1 at the shared radius, computed once for all spheres. Bullet's spheres use the
            // same mass, and the two must stay equal for a fair comparison.
            zvInertiaTensorComputer::computeSphereVolumeMassProperties(RADIUS, 1.0f, mass);
            for (const Body& b : bodies)
            {
                zvpRigidBodyCinfo c;
                c.m_shape = m_sphere;
                c.m_motionType = zvpMotion::MOTION_SPHERE_INERTIA;
                c.m_qualityType = QUALITY_MOVING;
                c.m_restitution = 0.0f;
                c.setMassProperties(mass);
                c.m_position.set(b.m_position[0], b.m_position[1], b.m_position[2]);
                c.m_linearVelocity.set(b.m_velocity[0], b.m_velocity[1], b.m_velocity[2]);
                // Has to stay above the fastest launch speed, about 180 m/s, or the spheres would
                // be slowed and the walls tested less hard.
                c.m_maxLinearVelocity = 500.0f;
                add(c);
            }
        }
        void step(Totals& totals)
        {
            // The cast holds because the constructor asks for SIMULATION_TYPE_CONTINUOUS. Another
            // simulation type there would make this access invalid.
            zvpContinuousSimulation* sim = static_cast<zvpContinuousSimulation*>(m_world->m_simulation);
            // The counter is read before and after the step and the difference is added, so its
            // value from earlier steps does not matter.
            const int toisBefore = sim->m_toiCount;
            m_world->unmarkForWrite();
            // The clock starts after the write mark is released and stops before it is taken
            // again, so neither is timed. t1 splits off advanceTime(), which must follow
            // integrate() and collide().
            const Clock::time_point t0 = Clock::now();
            m_world->integrate(STEP);
            m_world->collide();
            const Clock::time_point t1 = Clock::now();
            m_world->advanceTime();
            const Clock::time_point t2 = Clock::now();
            m_world->markForWrite();
            totals.m_step += seconds(t0, t2);
            totals.m_advance += seconds(t1, t2);
            totals.m_tois += sim->m_toiCount - toisBefore;
            totals.m_steps++;
        }

        int escaped() const
        {
            int n = 0;
            // m_bodies also holds the walls, mesh or ground, so fixed bodies are skipped.
            for (const zvpRigidBody* b : m_bodies)
                if (!b->isFixed())
                    n += escapedAt(m_walls, b->getPosition().getComponent<0>(), b->getPosition().getComponent<1>()) ? 1
                                                                                                                    : 0;
            return n;
        }

    private:
        // The scene keeps the reference from creating the body, next to whatever the world holds,
        // so the pointers in m_bodies stay usable until the destructor drops it.
        void add(const zvpRigidBodyCinfo& c)
        {
            zvpRigidBody* body = new zvpRigidBody(c);
            m_world->addEntity(body);
            m_bodies.push_back(body);
        }

        zvpWorld* m_world;
        zvpSphereShape* m_sphere;
        std::vector<zvpShape*> m_shapes;
        zvpTazuCode* m_code = ZV_NULL;
        bool m_walls = false;
        std::vector<zvpRigidBody*> m_bodies;
    };

    template <typename SCENE, typename BUILD>
    void runScenes(benchmark::State& state, int steps, BUILD build, bool withPhases)
    {
        Totals totals;
        for (auto _ : state)
        {
            // Building, counting and tearing down happen with the timer paused, so the benchmark's
            // own time covers the step loop. The step counters come from the clocks inside step().
            state.PauseTiming();
            std::unique_ptr<SCENE> scene = build();
            state.ResumeTiming();
            for (int i = 0; i < steps; i++)
                scene->step(totals);
            state.PauseTiming();
            totals.m_escaped += scene->escaped();
            totals.m_scenes++;
            // Destroyed here on purpose: left to the end of the loop body, the scene would be torn
            // down after ResumeTiming() and its destruction would be timed.
            scene.reset();
            state.ResumeTiming();
        }
        totals.report(state, withPhases);
    }

    enum Kind
    {
        WALLS,
        MESH,
        GROUND
    };

    /// One scene kind for either peer, built fresh for every iteration (the build is not timed).
    template <typename SCENE, Kind KIND> void BM_Scene(benchmark::State& state)
    {
        runScenes<SCENE>(
            state, KIND == WALLS ? WALL_STEPS : MESH_STEPS,
            []
            {
                // The wall scene is the one without gravity. KIND is a template argument, so the
                // lambda captures nothing, and since the branches are plain ifs, SCENE must offer
                // all three add functions whichever kind is chosen.
                auto s = std::make_unique<SCENE>(KIND != WALLS);
                if (KIND == WALLS)
                    s->addWalls();
                else if (KIND == MESH)
                    s->addMesh();
                else
                    s->addGround();
                // The ground scene uses the mesh scene's spheres, so the two differ only in what
                // the spheres land on.
                s->addSpheres(KIND == WALLS ? wallSpheres() : meshSpheres());
                return s;
            },
            SCENE::HAS_PHASES);
    }
// One iteration is a whole scene, so the milliseconds shown are for 30 or 60 steps, while step_us
// is for one.
#define ZV_CONTINUOUS_BENCH(SCENE, KIND, NAME)                                                                         \
    BENCHMARK(BM_Scene<SCENE, KIND>)->Name(NAME)->Unit(benchmark::kMillisecond)->MinTime(0.5)

    ZV_CONTINUOUS_BENCH(ZvScene, WALLS, "BM_FastSpheresThinWalls_Zv");
    ZV_CONTINUOUS_BENCH(ZvScene, MESH, "BM_SpheresOnMesh_Zv");
    ZV_CONTINUOUS_BENCH(ZvScene, GROUND, "BM_SpheresOnThinGround_Zv");

#if defined(ZV_BENCH_HAVE_BULLET)
    class BulletScene
    {
    public:
        static constexpr bool HAS_PHASES = false;

        explicit BulletScene(bool gravity)
            : m_dispatcher(&m_config), m_world(&m_dispatcher, &m_broadphase, &m_solver, &m_config), m_sphere(RADIUS)
        {
            m_world.setGravity(btVector3(0.0f, gravity ? -9.8f : 0.0f, 0.0f));
        }
        ~BulletScene()
        {
            // Removal moves the last object into the freed slot, so walking down from the end
            // visits each object once. Bullet does not own bodies or motion states, so both are
            // deleted here, while the world still exists; all objects added are rigid bodies, so
            // the upcast succeeds.
            for (int i = m_world.getNumCollisionObjects() - 1; i >= 0; i--)
            {
                btCollisionObject* o = m_world.getCollisionObjectArray()[i];
                m_world.removeCollisionObject(o);
                btRigidBody* body = btRigidBody::upcast(o);
                delete body->getMotionState();
                delete body;
            }
        }
        BulletScene(const BulletScene&) = delete;
        BulletScene& operator=(const BulletScene&) = delete;

        void addFixed(btCollisionShape* shape, float x, float y, float z)
        {
            // Mass 0 is what makes a Bullet body static, and escaped() later uses that to leave it
            // out.
            btRigidBody::btRigidBodyConstructionInfo c(
                0.0f, new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), btVector3(x, y, z))), shape);
            m_world.addRigidBody(new btRigidBody(c));
        }
        void addWalls()
        {
            m_walls = true;
            // The same half extents as the other scene's walls. The scene owns the box and both
            // bodies only point to it, so no counting of references is needed.
            m_shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.025f, 8.0f, 8.0f)));
            addFixed(m_shapes.back().get(), 0.0f, 0.0f, 0.0f);
            addFixed(m_shapes.back().get(), -6.0f, 0.0f, 0.0f);
        }
        void addGround()
        {
            m_shapes.push_back(std::make_unique<btBoxShape>(btVector3(40.0f, 0.025f, 40.0f)));
            addFixed(m_shapes.back().get(), 32.0f, 0.0f, 32.0f);
        }
        void addMesh()
        {
            const Mesh& m = mesh();
            // Bullet keeps these pointers instead of copying the data, and its interface takes
            // them as non-const, hence the casts on the shared mesh. Strides are bytes per
            // triangle and per vertex.
            m_array = std::make_unique<btTriangleIndexVertexArray>(
                m.numTriangles(), const_cast<int*>(m.m_indices.data()), 3 * int(sizeof(int)),
                int(m.m_vertices.size() / 3), const_cast<float*>(m.m_vertices.data()), 3 * int(sizeof(float)));
            m_shapes.push_back(std::make_unique<btBvhTriangleMeshShape>(m_array.get(), true, true));
            addFixed(m_shapes.back().get(), 0.0f, 0.0f, 0.0f);
        }
        void addSpheres(const std::vector<Body>& bodies)
        {
            btVector3 inertia;
            // For a solid sphere this is 0.4 * m * r * r, so 0.004 about each axis; it is the same
            // for all spheres and computed once.
            m_sphere.calculateLocalInertia(1.0f, inertia);
            for (const Body& b : bodies)
            {
                btTransform t(btQuaternion::getIdentity(),
                              btVector3(b.m_position[0], b.m_position[1], b.m_position[2]));
                btRigidBody::btRigidBodyConstructionInfo c(1.0f, new btDefaultMotionState(t), &m_sphere, inertia);
                c.m_restitution = 0.0f;
                btRigidBody* body = new btRigidBody(c);
                body->setLinearVelocity(btVector3(b.m_velocity[0], b.m_velocity[1], b.m_velocity[2]));
                // Bullet sweeps a body when its motion in a step exceeds this distance: 0.1 per
                // step is 6 m/s at 60 Hz. The slowest launch, 40 m/s, moves 0.67 per step, so all
                // spheres start out swept.
                body->setCcdMotionThreshold(RADIUS);
                body->setCcdSweptSphereRadius(0.8f * RADIUS);
                m_world.addRigidBody(body);
            }
        }
        void step(Totals& totals)
        {
            const Clock::time_point t0 = Clock::now();
            // With zero substeps Bullet advances by exactly the time passed in. Its usual
            // accumulator could run no step or several in a call, which would break the count of
            // one step per call.
            m_world.stepSimulation(STEP, 0);
            totals.m_step += seconds(t0, Clock::now());
            totals.m_steps++;
        }

        int escaped()
        {
            int n = 0;
            for (int i = 0; i < m_world.getNumCollisionObjects(); i++)
            {
                const btCollisionObject* o = m_world.getCollisionObjectArray()[i];
                if (!o->isStaticObject())
                    n += escapedAt(m_walls, o->getWorldTransform().getOrigin().x(),
                                   o->getWorldTransform().getOrigin().y())
                             ? 1
                             : 0;
            }
            return n;
        }

    private:
        // The declaration order matters: the dispatcher is built from the configuration, and the
        // world from the four members above it.
        btDefaultCollisionConfiguration m_config;
        btCollisionDispatcher m_dispatcher;
        btDbvtBroadphase m_broadphase;
        btSequentialImpulseConstraintSolver m_solver;
        btDiscreteDynamicsWorld m_world;
        btSphereShape m_sphere;
        // Declared before m_shapes so that it is destroyed after the mesh shape, which reads its
        // triangles through this array.
        std::unique_ptr<btTriangleIndexVertexArray> m_array;
        std::vector<std::unique_ptr<btCollisionShape>> m_shapes;
        bool m_walls = false;
    };

    ZV_CONTINUOUS_BENCH(BulletScene, WALLS, "BM_FastSpheresThinWalls_Bullet");
    ZV_CONTINUOUS_BENCH(BulletScene, MESH, "BM_SpheresOnMesh_Bullet");
    ZV_CONTINUOUS_BENCH(BulletScene, GROUND, "BM_SpheresOnThinGround_Bullet");
#endif
} // namespace

ZV_BENCHMARK_MAIN();
