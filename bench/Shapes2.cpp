// Mesh enumeration and scaled convex support against their plain forms.

#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>

#include "Support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
    /// A 10^5-triangle grid soup with 16-bit indices in subparts of 50000 triangles.
    struct GridMesh
    {
        GridMesh() : mesh(0.0f, 12)
        {
            // 159 * 159 = 25281 vertices per subpart, which fits the 16-bit indices.
            const int side = 159; // 2 * 158 * 158 = 49928 triangles per subpart
            for (int part = 0; part < 2; ++part)
            {
                auto& v = vertices[part];
                auto& idx = indices[part];
                for (int y = 0; y <= side - 1; ++y)
                    for (int x = 0; x <= side - 1; ++x)
                    {
                        v.push_back(zvFloat32(x));
                        v.push_back(zvFloat32(y));
                        // The two subparts lie one unit apart in z, and a small repeating bump
                        // keeps them from being flat: x = 2, y = 1 gives 17 % 11 = 6 and so adds
                        // 0.06.
                        v.push_back(zvFloat32(part) + 0.01f * zvFloat32((x * 7 + y * 3) % 11));
                    }
                for (int y = 0; y < side - 1; ++y)
                    for (int x = 0; x < side - 1; ++x)
                    {
                        // The corners of one cell: b is next to a, c is one row on and d is
                        // opposite a. At x = 0, y = 1 they are 159, 160, 318 and 319, giving the
                        // triangles (159, 160, 319) and (159, 319, 318).
                        const zvUint16 a = zvUint16(y * side + x), b = zvUint16(a + 1), c = zvUint16(a + side),
                                       d = zvUint16(c + 1);
                        idx.insert(idx.end(), {a, b, d, a, d, c});
                    }
                zvpExtendedMeshShape::TrianglesSubpart p;
                // The pointers are taken only after both vectors have reached their final size,
                // since further growth could move the data. The strides are in bytes: 12 for three
                // floats, 6 for three 16-bit indices.
                p.m_vertexBase = v.data();
                p.m_vertexStriding = 12;
                p.m_numVertices = int(v.size() / 3);
                p.m_indexBase = idx.data();
                p.m_indexStriding = 6;
                p.m_stridingType = zvpExtendedMeshShape::INDICES_INT16;
                p.m_numTriangleShapes = int(idx.size() / 3);
                mesh.addTrianglesSubpart(p);
                numTriangles += p.m_numTriangleShapes;
            }
        }
        // Declared before the mesh, and therefore destroyed after it. They must not be resized
        // once the constructor has passed their addresses on.
        std::vector<zvFloat32> vertices[2];
        std::vector<zvUint16> indices[2];
        zvpExtendedMeshShape mesh;
        int numTriangles = 0;
    };

    GridMesh& grid()
    {
        // Created on first use and never deleted, so the mesh and its arrays stay valid for both
        // benchmarks.
        static GridMesh* g = new GridMesh;
        return *g;
    }

    // Visits the children by key, from the first key until the invalid key ends the walk. Adding
    // up one vertex of each child keeps the work from being optimised away.
    void BM_ExtendedMeshEnumerateChildren(benchmark::State& state)
    {
        const zvpExtendedMeshShape& mesh = grid().mesh;
        zvpShapeBufferStorage buffer;
        for (auto _ : state)
        {
            zvVector4f sum;
            sum.setZero();
            for (zvpShapeKey k = mesh.getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = mesh.getNextKey(k))
            {
                // The buffer is reused for each child, so t is read before the next call may
                // overwrite it. The cast relies on the children of this mesh being triangles.
                const zvpTriangleShape* t = static_cast<const zvpTriangleShape*>(mesh.getChildShape(k, buffer));
                sum.add(t->getVertex(0));
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * grid().numTriangles);
    }

    // The lower bound for the enumeration above: it reads the same triangles straight from the
    // arrays, without keys or child shapes.
    void BM_PlainIndexLoop(benchmark::State& state)
    {
        GridMesh& g = grid();
        for (auto _ : state)
        {
            zvVector4f sum;
            sum.setZero();
            for (int part = 0; part < 2; ++part)
            {
                const std::vector<zvUint16>& idx = g.indices[part];
                const zvFloat32* v = g.vertices[part].data();
                for (size_t i = 0; i < idx.size(); i += 3)
                {
                    zvVector4f c[3];
                    for (int k = 0; k < 3; ++k)
                        c[k].set(v[3 * idx[i + k]], v[3 * idx[i + k] + 1], v[3 * idx[i + k] + 2], 0.0f);
                    sum.add(c[0]);
                    // Only the first corner enters the sum; this makes the compiler build the
                    // other two as well, as a triangle shape would need them.
                    benchmark::DoNotOptimize(c);
                }
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * g.numTriangles);
    }

    // Points drawn from a cube and then normalised, so directions towards its corners are somewhat
    // more frequent. The fixed seed gives both support benchmarks the same 256 directions.
    std::vector<zvVector4f> directions()
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<zvVector4f> d(256);
        for (zvVector4f& v : d)
        {
            v.set(u(rng), u(rng), u(rng), 0.0f);
            v.normalize<3>();
        }
        return d;
    }

    void BM_BoxSupport(benchmark::State& state)
    {
        const zvpBoxShape box(zvVector4f(1, 2, 3), 0.05f);
        const std::vector<zvVector4f> dirs = directions();
        size_t i = 0;
        for (auto _ : state)
        {
            zvcdVertex v;
            // The mask wraps the index to the start of the list, 256 becoming 0. It works because
            // the list has 256 entries, a power of two; another size needs another mask.
            box.getSupportingVertex(dirs[i++ & 255], v);
            benchmark::DoNotOptimize(v);
        }
    }

    void BM_ConvexTransformBoxSupport(benchmark::State& state)
    {
        // The same dimensions and radius as in BM_BoxSupport(), so the difference between the two
        // figures is the cost of the transform.
        zvpBoxShape* box = new zvpBoxShape(zvVector4f(1, 2, 3), 0.05f);
        zvQsTransformf t;
        t.m_translation.set(1, 2, 3, 0);
        t.m_rotation.setAxisAngle(zvVector4f(0, 0, 1), 0.5f);
        // The scale differs per axis, so the direction cannot simply be rotated into the box's
        // space: the support of a shape under a linear map M is M applied to its support along the
        // transposed M times the direction.
        t.m_scale.set(2.0f, 0.5f, 1.5f, 0.0f);
        const zvpConvexTransformShape shape(box, t);
        const std::vector<zvVector4f> dirs = directions();
        size_t i = 0;
        for (auto _ : state)
        {
            zvcdVertex v;
            shape.getSupportingVertex(dirs[i++ & 255], v);
            benchmark::DoNotOptimize(v);
        }
        box->removeReference();
    }
} // namespace

BENCHMARK(BM_ExtendedMeshEnumerateChildren)->Unit(benchmark::kMillisecond)->MinTime(0.05);
BENCHMARK(BM_PlainIndexLoop)->Unit(benchmark::kMillisecond)->MinTime(0.05);
BENCHMARK(BM_BoxSupport)->MinTime(0.05);
BENCHMARK(BM_ConvexTransformBoxSupport)->MinTime(0.05);

ZV_BENCHMARK_MAIN();
