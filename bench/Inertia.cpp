// Mass properties of a 1,000-child list (boxes, spheres, capsules and
// 32-point hulls, each placed by a transform) and of 1,000 separate 32-point
// hulls with the accurate hull computer, against Bullet's compound principal
// axes and its hull computer with the triangle-mesh principal axes (when the
// build finds Bullet).

#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Rigidsim/Utilities/Dynamics/Inertia/zvpAccurateInertiaTensorComputer.h>
#include <Rigidsim/Utilities/Dynamics/Inertia/zvpInertiaTensorComputer.h>
#include <Support/BenchSupport.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btConvexTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>
#include <LinearMath/btConvexHullComputer.h>
#endif

namespace
{
    // Used both for the children of the list and for the number of separate hulls.
    constexpr int NUM_CHILDREN = 1000;
    constexpr int HULL_POINTS = 32;

    enum Kind
    {
        BOX,
        SPHERE,
        CAPSULE,
        HULL
    };

    struct Child
    {
        Kind m_kind;
        // Its meaning depends on the kind: a box uses all three values as half extents, a sphere
        // takes [0] as its radius, and a capsule takes [0] as its radius and [1] as half its
        // segment length. A hull ignores them and uses m_points.
        float m_size[3];
        float m_position[3];
        std::vector<zvVector4f> m_points;
    };

    std::vector<zvVector4f> hullPoints(std::mt19937& rng)
    {
        // Points are scattered around the origin with a different spread on each axis. Some may
        // fall inside the others, so a hull can have fewer than 32 corners.
        std::normal_distribution<float> g(0.0f, 1.0f);
        std::vector<zvVector4f> points;
        for (int i = 0; i < HULL_POINTS; i++)
            points.emplace_back(g(rng) * 0.5f, g(rng) * 0.3f, g(rng) * 0.4f);
        return points;
    }

    const std::vector<Child>& children()
    {
        // Filled on the first call and unchanged afterwards. The fixed seed gives both libraries
        // the same children.
        static std::vector<Child> all;
        if (all.empty())
        {
            std::mt19937 rng(61);
            std::uniform_real_distribution<float> size(0.1f, 0.6f), pos(-20.0f, 20.0f);
            for (int i = 0; i < NUM_CHILDREN; i++)
            {
                // Kinds take turns through i % 4, so there are 250 of each. Braced initialisation
                // evaluates the draws from left to right, which fixes the order in which the
                // generator is used.
                Child c{Kind(i % 4), {size(rng), size(rng), size(rng)}, {pos(rng), pos(rng), pos(rng)}, {}};
                if (c.m_kind == HULL)
                    c.m_points = hullPoints(rng);
                all.push_back(std::move(c));
            }
        }
        return all;
    }

    const std::vector<std::vector<zvVector4f>>& hulls()
    {
        static std::vector<std::vector<zvVector4f>> all;
        if (all.empty())
        {
            std::mt19937 rng(32);
            for (int i = 0; i < NUM_CHILDREN; i++)
                all.push_back(hullPoints(rng));
        }
        return all;
    }

    zvStridedVertices strided(const std::vector<zvVector4f>& p)
    {
        // Only a view of the caller's vector, with a stride of one whole zvVector4f from point to
        // point. The vector must outlive it and must not be resized meanwhile.
        return zvStridedVertices(reinterpret_cast<const zvFloat32*>(p.data()), int(p.size()), sizeof(zvVector4f));
    }

    void requestAccurateHull()
    {
        zvpAccurateInertiaTensorComputer_registerComponent().request();
    }

    void BM_ListMassProperties(benchmark::State& state)
    {
        requestAccurateHull();
        // Both vectors receive the same pointers: placed is the const array handed to the list,
        // and owned is kept to give up this function's references afterwards.
        std::vector<const zvpShape*> placed;
        std::vector<zvpShape*> owned;
        zvArray<zvVector4f> noPlanes;
        for (const Child& c : children())
        {
            zvpShape* shape = nullptr;
            switch (c.m_kind)
            {
            case BOX:
                shape = new zvpBoxShape(zvVector4f(c.m_size[0], c.m_size[1], c.m_size[2]), 0.0f);
                break;
            case SPHERE:
                shape = new zvpSphereShape(c.m_size[0]);
                break;
            case CAPSULE:
                // The segment runs along y from -m_size[1] to +m_size[1]: a value of 0.3 gives a
                // length of 0.6 between the cap centres.
                shape = new zvpCapsuleShape(zvVector4f(0, -c.m_size[1], 0), zvVector4f(0, c.m_size[1], 0), c.m_size[0]);
                break;
            case HULL:
                shape = new zvpConvexVerticesShape(strided(c.m_points), noPlanes, 0.0f);
                break;
            }
            zvTransformf t;
            // Children are moved but not rotated, as in the Bullet compound.
            t.set(zvQuaternionf::getIdentity(), zvVector4f(c.m_position[0], c.m_position[1], c.m_position[2]));
            zvpTransformShape* ts = new zvpTransformShape(shape, t);
            // Gives up the creator's reference now that the transform shape has been handed the
            // child. From here on, only ts is used.
            shape->removeReference();
            placed.push_back(ts);
            owned.push_back(ts);
        }
        zvpListShape* list = new zvpListShape(placed.data(), int(placed.size()));
        // The same hand-over one level up: the references go only after the list has been
        // constructed from the shapes, leaving list as the one handle to release at the end.
        for (zvpShape* s : owned)
            s->removeReference();
        for (auto _ : state)
        {
            zvMassProperties out;
            zvpInertiaTensorComputer::computeShapeVolumeMassProperties(list, 100.0f, out);
            benchmark::DoNotOptimize(out);
        }
        list->removeReference();
    }
    BENCHMARK(BM_ListMassProperties)->Unit(benchmark::kMicrosecond);

    void BM_HullMassProperties(benchmark::State& state)
    {
        for (auto _ : state)
        {
            // One iteration covers all 1,000 hulls, so a reported time of 5,000 us means 5 us for
            // each hull.
            for (const std::vector<zvVector4f>& p : hulls())
            {
                zvMassProperties out;
                zvpAccurateInertiaTensorComputer::computeHullMassProperties(strided(p), 0.0f, out);
                benchmark::DoNotOptimize(out);
            }
        }
    }
    BENCHMARK(BM_HullMassProperties)->Unit(benchmark::kMicrosecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    void BM_BulletCompoundPrincipalAxes(benchmark::State& state)
    {
        btCompoundShape compound;
        // A btCompoundShape does not own its children, so these pointers keep them alive during
        // the measurement and delete them afterwards.
        std::vector<std::unique_ptr<btCollisionShape>> shapes;
        std::vector<btScalar> masses;
        for (const Child& c : children())
        {
            btCollisionShape* shape = nullptr;
            switch (c.m_kind)
            {
            case BOX:
                shape = new btBoxShape(btVector3(c.m_size[0], c.m_size[1], c.m_size[2]));
                break;
            case SPHERE:
                shape = new btSphereShape(c.m_size[0]);
                break;
            case CAPSULE:
                // Bullet takes the full distance between the cap centres, hence twice the half
                // length, and its default capsule also lies along y.
                shape = new btCapsuleShape(c.m_size[0], 2 * c.m_size[1]);
                break;
            case HULL:
            {
                btConvexHullShape* hull = new btConvexHullShape();
                for (const zvVector4f& p : c.m_points)
                    hull->addPoint(btVector3(p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()), false);
                // The points were added with the bounds update switched off, which saves
                // recomputing the box for each of them. This single call is then required to bring
                // the bounds up to date.
                hull->recalcLocalAabb();
                shape = hull;
                break;
            }
            }
            shapes.emplace_back(shape);
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(c.m_position[0], c.m_position[1], c.m_position[2]));
            compound.addChildShape(t, shape);
            // One mass is added for each child, in the same order, as the calculation matches them
            // by index. 1,000 * 0.1 = 100, the figure passed for the list.
            masses.push_back(0.1f);
        }
        for (auto _ : state)
        {
            btTransform principal;
            btVector3 inertia;
            compound.calculatePrincipalAxisTransform(masses.data(), principal, inertia);
            benchmark::DoNotOptimize(inertia);
        }
    }
    BENCHMARK(BM_BulletCompoundPrincipalAxes)->Unit(benchmark::kMicrosecond);

    void BM_BulletHullPrincipalAxes(benchmark::State& state)
    {
        for (auto _ : state)
        {
            for (const std::vector<zvVector4f>& p : hulls())
            {
                btConvexHullComputer computer;
                // Reads the coordinates in place, stepping by a whole zvVector4f. The two zeros
                // leave the hull unshrunk.
                computer.compute(reinterpret_cast<const float*>(p.data()), sizeof(zvVector4f), int(p.size()), 0.0f,
                                 0.0f);
                btTriangleMesh mesh;
                for (int f = 0; f < computer.faces.size(); f++)
                {
                    const btConvexHullComputer::Edge* start = &computer.edges[computer.faces[f]];
                    // Splits each face into a fan around a, the source of its first edge. For a
                    // face 0-1-2-3, e starts at edge 1-2 and gives triangle (0, 1, 2), then edge
                    // 2-3 gives (0, 2, 3). Edge 3-0 leads back to start and ends the loop, so k
                    // corners give k - 2 triangles.
                    const btConvexHullComputer::Edge* e = start->getNextEdgeOfFace();
                    const int a = start->getSourceVertex();
                    while (e->getNextEdgeOfFace() != start)
                    {
                        const int b = e->getSourceVertex();
                        const int c = e->getTargetVertex();
                        mesh.addTriangle(computer.vertices[a], computer.vertices[b], computer.vertices[c]);
                        e = e->getNextEdgeOfFace();
                    }
                }
                // The shape refers to the mesh without copying it, so the mesh is declared first
                // and outlives it.
                btConvexTriangleMeshShape shape(&mesh);
                btTransform principal;
                btVector3 inertia;
                btScalar volume;
                // Integrates over the volume enclosed by the triangles, which is why every face
                // has to be triangulated completely beforehand.
                shape.calculatePrincipalAxisTransform(principal, inertia, volume);
                benchmark::DoNotOptimize(inertia);
            }
        }
    }
    BENCHMARK(BM_BulletHullPrincipalAxes)->Unit(benchmark::kMicrosecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
