// Debug drawing of a nav mesh: the default look (translucent faces, edges by
// kind, user edges) of a 10^5-face grid through showStreamingCollection into
// a handler that only counts, per face; beside it the bare loop that emits
// the same triangles and lines straight from the mesh arrays.

#include <Support/BenchSupport.h>

#include <Support/Ai/zvaiTestMeshes.h>

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Visualize/Debug/zvaiNavMeshDebugUtils.h>
#include <Common/Visualize/zvDebugDisplayHandler.h>

#include <benchmark/benchmark.h>

namespace
{
    // Takes the place of a real display: each override only raises a counter and returns
    // ZV_SUCCESS, so the time measured is that of producing the primitives, not of showing them.
    // Plain lines and triangles have their own counters, and the remaining calls go through
    // other(). Arguments are left unread, so colours, positions and ids have no effect on the
    // counts.
    class CountingHandler : public zvDebugDisplayHandler
    {
    public:
        // The counters start at zero and are not reset between passes, so after a run they hold
        // totals over all its iterations. report() turns the line and triangle totals into figures
        // per pass.
        zvUint64 m_lines = 0;
        zvUint64 m_triangles = 0;
        zvUint64 m_other = 0;

        zvResult addGeometry(const zvArrayBase<zvDisplayGeometry*>&, const zvTransformf&, zvDisplayId, int, zvUlong,
                             zvGeometry::GeometryType) override
        {
            return other();
        }
        zvResult addGeometryInstance(zvDisplayId, const zvTransformf&, zvDisplayId, int, zvUlong) override
        {
            return other();
        }
        zvResult setGeometryPickable(bool, zvDisplayId, int) override { return other(); }
        zvResult setGeometryProperty(zvUint32, zvUint32, zvUint32, zvUint32) override { return other(); }
        zvResult setGeometryColor(Color, zvDisplayId, int) override { return other(); }
        zvResult setGeometryTransparency(float, zvDisplayId, int) override { return other(); }
        zvResult updateGeometryMatrix(const zvMatrix4f&, zvDisplayId, int) override { return other(); }
        zvResult updateGeometry(const zvTransformf&, zvDisplayId, int) override { return other(); }
        zvResult skinGeometry(const zvDisplayId*, int, const zvMatrix4f*, int, const zvMatrix4f&, int) override
        {
            return other();
        }
        zvResult removeGeometry(zvDisplayId, int, zvUlong) override { return other(); }
        zvResult updateCamera(const zvVector4f&, const zvVector4f&, const zvVector4f&, float, float, float,
                              const char*) override
        {
            return other();
        }
        zvResult displayPoint(const zvVector4f&, Color, int, int) override { return other(); }
        zvResult displayLine(const zvVector4f&, const zvVector4f&, Color, int, int) override
        {
            ++m_lines;
            return ZV_SUCCESS;
        }
        zvResult displayTriangle(const zvVector4f&, const zvVector4f&, const zvVector4f&, Color, int, int) override
        {
            ++m_triangles;
            return ZV_SUCCESS;
        }
        zvResult displayText(const char*, Color, int, int) override { return other(); }
        zvResult display3dText(const char*, const zvVector4f&, Color, int, int) override { return other(); }
        zvResult displaySecondaryPoint(zvUint32, zvUint32, zvUint32, zvUint32) override { return other(); }
        zvResult displaySecondaryLine(zvUint32, zvUint32, zvUint32, zvUint32, zvUint32) override { return other(); }
        zvResult displaySecondaryTriangle(zvUint32, zvUint32, zvUint32, zvUint32, zvUint32, zvUint32) override
        {
            return other();
        }
        zvResult displaySecondaryText(zvUint32, zvUint32, float, zvUint32, zvUint32, zvUint32) override
        {
            return other();
        }
        zvResult displayGeometry(const zvArrayBase<zvDisplayGeometry*>&, Color, int, int) override { return other(); }
        zvResult displayGeometryWithTransform(const zvArrayBase<zvDisplayGeometry*>&, const zvTransformf&, Color, int,
                                              int) override
        {
            return other();
        }
        zvResult sendDataBlock(const void*, int) override { return other(); }
        zvResult sendMarker() override { return other(); }

    private:
        // Common end of the overrides that draw neither a plain line nor a plain triangle. The
        // single counter shows that such calls came in, but not which ones.
        zvResult other()
        {
            ++m_other;
            return ZV_SUCCESS;
        }
    };

    /// A 250 x 400 grid of unit quads (10^5 faces) in a one-section collection.
    struct Scene
    {
        // The constructor's steps build on each other: the mesh is filled before tempInit()
        // receives it, and the instance is set up before its entry goes into the collection. Both
        // objects come from new, and the destructor gives up one reference for each.
        Scene() : m_mesh(new zvaiNavMesh()), m_instance(new zvaiNavMeshInstance())
        {
            zvaiTest::buildGrid(*m_mesh, 250, 400);
            m_instance->tempInit(m_mesh);
            m_collection.m_isTemporary = true;
            zvaiStreamingCollection::InstanceInfo info;
            info.m_instancePtr = m_instance;
            m_collection.m_instances.pushBack(info);
        }
        ~Scene()
        {
            // The collection is a member, so it is destroyed only after this body ends. Emptying
            // it here makes sure that no entry still points to the instance once the references
            // below are given up.
            m_collection.clear();
            m_instance->removeReference();
            m_mesh->removeReference();
        }
        zvaiNavMesh* m_mesh;
        zvaiNavMeshInstance* m_instance;
        zvaiStreamingCollection m_collection;
    };

    // Both benchmarks end here, so their counters can be compared directly. Items are faces: 10
    // iterations over 10^5 faces count as 10^6 items. The handler's totals are divided by the
    // iterations, which gives primitives per pass whatever number of passes the library picks.
    void report(benchmark::State& state, const CountingHandler& h, int faces)
    {
        state.SetItemsProcessed(state.iterations() * faces);
        const double n = double(state.iterations());
        state.counters["triangles"] = double(h.m_triangles) / n;
        state.counters["lines"] = double(h.m_lines) / n;
    }

    void BM_KitShowStreamingCollection(benchmark::State& state)
    {
        zvBench::init();
        Scene scene;
        const zvaiNavMeshDebugUtils::DebugInfo settings;
        CountingHandler h;
        // Scene, settings and handler are set up before the loop, so only the drawing call is
        // timed.
        for (auto _ : state)
            zvaiNavMeshDebugUtils::showStreamingCollection(&h, 1, settings, scene.m_collection);
        report(state, h, scene.m_mesh->getNumFaces());
    }
    BENCHMARK(BM_KitShowStreamingCollection)->Unit(benchmark::kMillisecond);

    // The same primitives with nothing chosen per face: fan triangles and every edge from the
    // lower face, read straight from the mesh.
    void BM_PlainFaceWalk(benchmark::State& state)
    {
        zvBench::init();
        Scene scene;
        const zvaiNavMesh& mesh = *scene.m_mesh;
        // Lifts the primitives slightly along z. The addition is done for each vertex as it is
        // read, so it is part of the measured work.
        const zvVector4f offset(0.0f, 0.0f, 0.01f);
        CountingHandler h;
        for (auto _ : state)
        {
            for (int f = 0; f < mesh.getNumFaces(); ++f)
            {
                const zvaiNavMesh::Face& face = mesh.getFace(f);
                zvVector4f v0;
                // The first vertex of the face is the common corner of its triangle fan.
                v0.setAdd(mesh.getVertex(mesh.getEdge(face.m_startEdgeIndex).m_a), offset);
                for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
                {
                    const zvaiNavMesh::Edge& edge = mesh.getEdge(e);
                    zvVector4f a, b;
                    a.setAdd(mesh.getVertex(edge.m_a), offset);
                    b.setAdd(mesh.getVertex(edge.m_b), offset);
                    // The first edge starts at v0 and the last one ends there, so a triangle from
                    // either would have no area. A quad with edges 8 to 11 gives triangles at 9
                    // and 10, and a face with n edges gives n - 2.
                    if (e > face.m_startEdgeIndex && e + 1 < face.endEdgeIndex())
                        h.displayTriangle(v0, a, b, 0x3FFFA500, 0, 1);
                    // A shared edge is met once from each of its two faces, and the index test
                    // keeps one of them: between faces 3 and 7 it is drawn while f is 3 and
                    // skipped while f is 7. An edge without an opposite has no second visit, so it
                    // is drawn at once. The short circuit also keeps getOppositeFaceIndex() from
                    // being asked about such an edge.
                    if (!edge.hasOpposite() || f < edge.getOppositeFaceIndex())
                        h.displayLine(a, b, edge.hasOpposite() ? 0xFF0000FF : 0xFFFF0000, 0, 1);
                }
            }
            // A compiler barrier at the end of each pass, which limits how far memory writes can
            // be merged across passes.
            benchmark::ClobberMemory();
        }
        report(state, h, mesh.getNumFaces());
    }
    BENCHMARK(BM_PlainFaceWalk)->Unit(benchmark::kMillisecond);
} // namespace

ZV_BENCHMARK_MAIN();
