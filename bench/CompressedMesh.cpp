// Key enumeration and child building of the older compressed mesh against an
// extended mesh over the same triangles: a height-field-like grid stored as
// one triangle strip per row.

#include <Rigidsim/Collide/Shape/Deprecated/CompressedMesh/zvpCompressedMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>

#include "Support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    // Builds one triangle grid twice, as quantised 16-bit strips in a compressed mesh and as float
    // vertices with 32-bit indices in an extended mesh, and times the same two jobs on both. The
    // benchmarks share one scene, built on first use. Its constructor fills the compressed chunks,
    // derives the extended arrays from them, then gathers the shape keys of both meshes.
    // Enumeration walks the keys afresh, while child building replays the gathered keys, which
    // keeps key iteration out of its time.
    constexpr int SIDE = 64; // 64 rows of 64 quads: 8192 triangles
    constexpr zvReal STEP = 0.01f;

    // Height in quantisation steps, 0 to 49. For i = 10, r = 0 it is 70 % 50 = 20, which becomes
    // 0.20 once scaled by STEP.
    zvUint16 heightQ(int i, int r) { return zvUint16(((i * 7 + r * 13) % 50)); }

    struct Scene
    {
        Scene()
        {
            m_compressed = new zvpCompressedMeshShape(16, 0.0f);
            // Must be the same step that scales the extended vertices below, or the two meshes
            // would differ in size.
            m_compressed->m_error = STEP;
            for (int r = 0; r < SIDE; ++r)
            {
                m_compressed->m_chunks.pushBack(zvpCompressedMeshShape::Chunk());
                // Fetched again for every row, after the push, because growing the array may move
                // the chunks.
                zvpCompressedMeshShape::Chunk& c = m_compressed->m_chunks[r];
                c.m_offset = zvVector4f(0.0f, 0.0f, zvReal(r), 0.0f);
                for (int i = 0; i <= SIDE; ++i)
                {
                    for (int row = 0; row < 2; ++row)
                    {
                        // The largest x is 64 * 100 = 6400 steps, or 64 units, well inside 16
                        // bits. A row is 100 steps deep, one unit, which matches the row offset in
                        // z.
                        c.m_vertices.pushBack(zvUint16(i * 100));
                        // The far edge of row r uses the heights of r + 1, the same as the near
                        // edge of the next row, so neighbouring rows meet without gaps.
                        c.m_vertices.pushBack(heightQ(i, r + row));
                        c.m_vertices.pushBack(zvUint16(row * 100));
                        c.m_indices.pushBack(zvUint16(2 * i + row));
                    }
                }
                // One strip covers the whole chunk: 65 columns of 2 give 130 indices, hence 128
                // triangles.
                c.m_stripLengths.pushBack(zvUint16(c.m_indices.getSize()));

                // The same triangles in the extended mesh, odd strip triangles turned round.
                const int base = int(m_vertices.size() / 3);
                for (int v = 0; v < c.getNumVertices(); ++v)
                {
                    m_vertices.push_back(c.m_offset.getComponent<0>() + STEP * c.m_vertices[3 * v]);
                    m_vertices.push_back(c.m_offset.getComponent<1>() + STEP * c.m_vertices[3 * v + 1]);
                    m_vertices.push_back(c.m_offset.getComponent<2>() + STEP * c.m_vertices[3 * v + 2]);
                }
                // A strip of n indices yields n - 2 triangles. Odd ones swap their outer corners:
                // p = 1 over 1, 2, 3 is stored as 3, 2, 1, which keeps the winding of the even
                // ones.
                for (int p = 0; p + 2 < c.m_indices.getSize(); ++p)
                {
                    const int a = c.m_indices[p], b = c.m_indices[p + 1], d = c.m_indices[p + 2];
                    m_indices.push_back(base + ((p & 1) ? d : a));
                    m_indices.push_back(base + b);
                    m_indices.push_back(base + ((p & 1) ? a : d));
                }
            }

            m_extended = new zvpExtendedMeshShape(0.0f);
            zvpExtendedMeshShape::TrianglesSubpart part;
            part.m_numTriangleShapes = int(m_indices.size() / 3);
            // Raw pointers into the vectors, taken after the last push_back because growth could
            // move the storage. The vectors are members, so they live as long as the scene.
            part.m_vertexBase = m_vertices.data();
            part.m_numVertices = int(m_vertices.size() / 3);
            part.m_vertexStriding = zvUint16(3 * sizeof(zvFloat32));
            part.m_indexBase = m_indices.data();
            part.m_indexStriding = zvUint16(3 * sizeof(zvInt32));
            part.m_stridingType = zvpExtendedMeshShape::INDICES_INT32;
            m_extended->addTrianglesSubpart(part);

            collect(*m_compressed, m_compressedKeys);
            collect(*m_extended, m_extendedKeys);
        }
        ~Scene()
        {
            m_compressed->removeReference();
            m_extended->removeReference();
        }
        static void collect(const zvpShapeContainer& c, std::vector<zvpShapeKey>& keys)
        {
            for (zvpShapeKey k = c.getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = c.getNextKey(k))
                keys.push_back(k);
        }

        std::vector<zvFloat32> m_vertices;
        std::vector<zvInt32> m_indices;
        zvpCompressedMeshShape* m_compressed;
        zvpExtendedMeshShape* m_extended;
        std::vector<zvpShapeKey> m_compressedKeys;
        std::vector<zvpShapeKey> m_extendedKeys;
    };

    // The benchmarks call this while forming their arguments, so construction is finished before
    // the timed loop starts.
    Scene& scene()
    {
        static Scene* s = new Scene();
        return *s;
    }

    void enumerate(benchmark::State& state, const zvpShapeContainer& c)
    {
        for (auto _ : state)
        {
            int n = 0;
            for (zvpShapeKey k = c.getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = c.getNextKey(k))
                ++n;
            // Keeps the count observable, so the compiler cannot drop the walk.
            benchmark::DoNotOptimize(n);
        }
        state.SetItemsProcessed(state.iterations() * SIDE * SIDE * 2);
    }

    void children(benchmark::State& state, const zvpShapeContainer& c, const std::vector<zvpShapeKey>& keys)
    {
        // One buffer serves all keys, so a child built in it lasts no longer than the next call;
        // nothing here holds on to one.
        zvpShapeBufferStorage buffer;
        for (auto _ : state)
        {
            for (zvpShapeKey k : keys)
                benchmark::DoNotOptimize(c.getChildShape(k, buffer));
        }
        state.SetItemsProcessed(state.iterations() * zvInt64(keys.size()));
        // Reports the number of keys next to the time, so the two meshes can be checked for equal
        // work.
        state.counters["keys"] = benchmark::Counter(double(keys.size()));
    }

    void BM_CompressedMeshEnumerate(benchmark::State& state) { enumerate(state, *scene().m_compressed); }
    void BM_ExtendedMeshEnumerate(benchmark::State& state) { enumerate(state, *scene().m_extended); }
    void BM_CompressedMeshChildren(benchmark::State& state)
    {
        children(state, *scene().m_compressed, scene().m_compressedKeys);
    }
    void BM_ExtendedMeshChildren(benchmark::State& state)
    {
        children(state, *scene().m_extended, scene().m_extendedKeys);
    }
} // namespace

BENCHMARK(BM_CompressedMeshEnumerate)->MinTime(0.05);
BENCHMARK(BM_ExtendedMeshEnumerate)->MinTime(0.05);
BENCHMARK(BM_CompressedMeshChildren)->MinTime(0.05);
BENCHMARK(BM_ExtendedMeshChildren)->MinTime(0.05);

ZV_BENCHMARK_MAIN();
