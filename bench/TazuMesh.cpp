// Closest-hit ray casts over a 10^5-triangle extended mesh: through its Tazu
// tree shape, through the collection itself (every triangle in turn), and
// through a Bullet triangle-mesh BVH over the same triangles when available.

#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuUtility.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>

#include "Support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#endif

namespace
{
    constexpr int SIDE = 224; // 224 * 224 quads, two triangles each: 100352 triangles
    // The number of distinct rays; longer runs cycle through them again by remainder.
    constexpr int NUM_RAYS = 1024;

    // Builds the mesh, its Tazu code and the tree shape in that order, since each is made from the
    // one before, and keeps the rays beside them so that the benchmarks cast identical input.
    struct MeshScene
    {
        MeshScene()
        {
            const int v = SIDE + 1;
            for (int z = 0; z < v; ++z)
                for (int x = 0; x < v; ++x)
                {
                    m_vertices.push_back(zvFloat32(x));
                    m_vertices.push_back(zvFloat32(2.0 * std::sin(x * 0.1) * std::cos(z * 0.13)));
                    m_vertices.push_back(zvFloat32(z));
                }
            for (int z = 0; z < SIDE; ++z)
                for (int x = 0; x < SIDE; ++x)
                {
                    const int a = z * v + x, b = a + 1, c = a + v, d = c + 1;
                    // The two triangles share the diagonal from b to c. Their winding gives
                    // normals towards +y: from a, the edge to c runs along z and the edge to b
                    // along x, and z cross x is y.
                    m_indices.insert(m_indices.end(), {a, c, b, b, c, d});
                }

            m_mesh = new zvpExtendedMeshShape(0.0f);
            zvpExtendedMeshShape::TrianglesSubpart part;
            part.m_numTriangleShapes = numTriangles();
            // The subpart is described by raw pointers into the two vectors, so both are filled
            // before this and must not be resized afterwards.
            part.m_vertexBase = m_vertices.data();
            part.m_numVertices = int(m_vertices.size() / 3);
            // Strides are in bytes: three 4-byte floats make 12 here, and three 4-byte indices
            // make 12 below.
            part.m_vertexStriding = zvUint16(3 * sizeof(zvFloat32));
            part.m_indexBase = m_indices.data();
            part.m_indexStriding = zvUint16(3 * sizeof(zvInt32));
            part.m_stridingType = zvpExtendedMeshShape::INDICES_INT32;
            m_mesh->addTrianglesSubpart(part);

            zvpTazuCompilerInput in;
            m_code = zvpTazuUtility::buildTazuCode(m_mesh->getContainer(), in);
            m_tree = new zvpTazuBvTreeShape(m_mesh, m_code);

            std::mt19937 rng(5);
            std::uniform_real_distribution<zvReal> p(0.0f, zvReal(SIDE));
            m_rays.resize(NUM_RAYS);
            for (auto& r : m_rays)
            {
                r.m_from.set(p(rng), 10.0f, p(rng));
                r.m_to.set(p(rng), -10.0f, p(rng));
            }
        }
        ~MeshScene()
        {
            // Released in the reverse of creation: the tree first, then the code and mesh it was
            // made from. The vertex and index vectors are members, so they are destroyed only
            // after this body has run.
            m_tree->removeReference();
            if (m_code)
                m_code->removeReference();
            m_mesh->removeReference();
        }
        int numTriangles() const { return int(m_indices.size() / 3); }

        std::vector<zvFloat32> m_vertices;
        std::vector<zvInt32> m_indices;
        zvpExtendedMeshShape* m_mesh;
        zvpTazuCode* m_code;
        zvpTazuBvTreeShape* m_tree;
        std::vector<zvpShapeRayCastInput> m_rays;
    };

    MeshScene& scene()
    {
        // Created on the first call, which the benchmarks make before their timed loop, so
        // building the mesh and tree is not measured.
        static MeshScene s;
        return s;
    }

    // Shared timing loop: cast takes one ray and returns whether it hit. Being a template
    // parameter, the lambda can be inlined, with no indirect call added to each ray.
    template <typename Cast>
    void runRays(benchmark::State& state, Cast cast)
    {
        const MeshScene& s = scene();
        size_t i = 0;
        zvInt64 hits = 0;
        for (auto _ : state)
        {
            // Summing the hits also gives the result a use, so the compiler cannot discard the
            // cast.
            hits += cast(s.m_rays[i++ % NUM_RAYS]) ? 1 : 0;
        }
        state.counters["rays/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        // This grid has no missing quads and the rays go from above it to below it inside its
        // edges, so the ratio should be close to 1. A clearly lower value means triangles are
        // being missed.
        state.counters["hit ratio"] = double(hits) / double(state.iterations());
        state.counters["triangles"] = double(s.numTriangles());
    }

    void BM_TazuMeshRay(benchmark::State& state)
    {
        const zvpTazuBvTreeShape& tree = *scene().m_tree;
        runRays(state, [&](const zvpShapeRayCastInput& ray) {
            // A new output for each ray, so no hit is carried over from the ray before.
            zvpShapeRayCastOutput out;
            return tree.castRay(ray, out);
        });
    }
    BENCHMARK(BM_TazuMeshRay)->MinTime(0.2);

    void BM_BruteForceMeshRay(benchmark::State& state)
    {
        const zvpExtendedMeshShape& mesh = *scene().m_mesh;
        const zvpTazuBvTreeShape& tree = *scene().m_tree;
        int same = 0, cast = 0;
        runRays(state, [&](const zvpShapeRayCastInput& ray) {
            zvpShapeRayCastOutput out;
            const bool hit = mesh.castRay(ray, out);
            // The check against the tree runs with the clock stopped, so the time covers only the
            // cast through the collection.
            state.PauseTiming();
            zvpShapeRayCastOutput viaTree;
            tree.castRay(ray, viaTree);
            // Compares hit fractions, not positions: 0.5 and 0.500004 agree. On a ray 200 units
            // long the tolerance amounts to about 0.002 units.
            same += std::fabs(viaTree.m_hitFraction - out.m_hitFraction) < 1e-5f ? 1 : 0;
            cast++;
            state.ResumeTiming();
            return hit;
        });
        // The closest hits must be the tree's: otherwise the comparison means nothing.
        state.counters["agrees with tree"] = double(same) / double(cast);
    }
    // A fixed, small count, because each ray is tested against 100352 triangles. It covers the
    // first 16 rays of the scene.
    BENCHMARK(BM_BruteForceMeshRay)->Iterations(16)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    // The base class does the ray and triangle test and calls reportHit for a hit; this class only
    // remembers that there was one.
    struct ClosestHit : public btTriangleRaycastCallback
    {
        ClosestHit(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
        btScalar reportHit(const btVector3&, btScalar hitFraction, int, int) override
        {
            m_hit = true;
            return hitFraction; // keeps only nearer hits from here on
        }
        bool m_hit = false;
    };

    struct BulletScene
    {
        // Reads the scene's vectors in place. scene() finishes construction during this
        // constructor, so it is destroyed after this static object and the pointers stay valid
        // throughout.
        BulletScene()
            : m_array(scene().numTriangles(), scene().m_indices.data(), 3 * int(sizeof(int)),
                      int(scene().m_vertices.size() / 3), scene().m_vertices.data(), 3 * int(sizeof(btScalar))),
              m_shape(&m_array, true, true)
        {
        }
        btTriangleIndexVertexArray m_array;
        btBvhTriangleMeshShape m_shape;
    };

    void BM_BulletBvhMeshRay(benchmark::State& state)
    {
        // Static and initialised ahead of runRays, so the tree is built once and outside the
        // timing.
        static BulletScene b;
        runRays(state, [&](const zvpShapeRayCastInput& ray) {
            const btVector3 f(ray.m_from.getComponent<0>(), ray.m_from.getComponent<1>(), ray.m_from.getComponent<2>());
            const btVector3 t(ray.m_to.getComponent<0>(), ray.m_to.getComponent<1>(), ray.m_to.getComponent<2>());
            // Must be new for each ray: it holds the ray's end points, the nearest fraction so far
            // and the hit flag.
            ClosestHit cb(f, t);
            b.m_shape.performRaycast(&cb, f, t);
            return cb.m_hit;
        });
    }
    BENCHMARK(BM_BulletBvhMeshRay)->MinTime(0.2);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
