// Nav-mesh spatial queries against Detour over the same triangles (vertices
// on Detour's integer grid, z up here and y up there): the closest face to a
// point (the static face tree of one section against one tile, the dynamic
// mediator over 16 sections against 16 tiles), the faces in a box, and
// building the query structure. Each closest-face benchmark first checks
// that both answer the same face for every query point.

#include <Support/BenchSupport.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeNavMeshQueryMediator.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Math/Aabb/zvAabbUtil.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#if ZV_BENCH_HAVE_DETOUR
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#endif

namespace
{
    /// m x m unit quads, each split along its rising diagonal: triangle 2q = (00, 10, 11), 2q + 1 = (00, 11, 01).
    struct TriangleGrid
    {
        // Takes the smallest side whose 2 * side^2 reaches the requested count, so grids come out
        // slightly larger: 10,000 gives side 71 and 10,082 faces, 100,000 gives side 224 and
        // 100,352. A request of 2 or less gives one cell.
        explicit TriangleGrid(int faces)
        {
            m_side = 1;
            while (2 * m_side * m_side < faces)
            {
                ++m_side;
            }
        }
        int numFaces() const { return 2 * m_side * m_side; }
        int vertex(int x, int y) const { return y * (m_side + 1) + x; }
        void corners(int f, int out[3]) const
        {
            const int q = f / 2, x = q % m_side, y = q / m_side;
            if (f % 2 == 0)
            {
                out[0] = vertex(x, y), out[1] = vertex(x + 1, y), out[2] = vertex(x + 1, y + 1);
            }
            else
            {
                out[0] = vertex(x, y), out[1] = vertex(x + 1, y + 1), out[2] = vertex(x, y + 1);
            }
        }
        /// A point 0.5 above the inside of face f, in the kit's frame.
        zvVector4f above(int f) const
        {
            // (0.7, 0.2) is below the diagonal and (0.2, 0.7) above it, each at least 0.2 from its
            // triangle's edges. Face f is thus 0.5 away and its nearest rival about 0.54, so the
            // closest face is never a tie.
            const int q = f / 2;
            const float x = float(q % m_side), y = float(q / m_side);
            return f % 2 == 0 ? zvVector4f(x + 0.7f, y + 0.2f, 0.5f) : zvVector4f(x + 0.2f, y + 0.7f, 0.5f);
        }

        int m_side;
    };

    // The caller owns the returned reference. Vertices are pushed in the order of
    // TriangleGrid::vertex, on which the corner indices depend.
    zvaiNavMesh* buildKitMesh(const TriangleGrid& grid)
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        for (int y = 0; y <= grid.m_side; ++y)
        {
            for (int x = 0; x <= grid.m_side; ++x)
            {
                mesh->m_vertices.pushBack(zvVector4f(float(x), float(y), 0.0f, 0.0f));
            }
        }
        const int n = grid.numFaces();
        mesh->expandFacesBy(n);
        mesh->expandEdgesBy(3 * n);
        for (int f = 0; f < n; ++f)
        {
            zvaiNavMesh::Face& face = mesh->m_faces[f];
            face = zvaiNavMesh::Face();
            face.m_startEdgeIndex = 3 * f;
            face.m_numEdges = 3;
            int c[3];
            grid.corners(f, c);
            for (int k = 0; k < 3; ++k)
            {
                zvaiNavMesh::Edge& e = mesh->m_edges[3 * f + k];
                e.m_a = c[k];
                e.m_b = c[(k + 1) % 3];
                // Edges stay unlinked: the queries timed here look faces up by position and do not
                // walk from one to the next.
                e.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
                e.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
                e.m_flags = zvaiNavMesh::EDGE_ORIGINAL;
                e.m_paddingByte = 0;
                e.m_userEdgeCost.setBits(0);
            }
        }
        zvAabbUtil::calcAabbOfPoints(mesh->m_vertices.begin(), mesh->getNumVertices(), mesh->m_aabb);
        return mesh;
    }

    /// Query points above a spread of faces.
    std::vector<int> queryFaces(const TriangleGrid& grid, int count)
    {
        std::vector<int> faces;
        // With a fixed seed the faces depend on the grid's size and the count alone, so the kit
        // and Detour benchmarks ask for the same ones. Repeats can occur.
        zvUint32 state = 12345;
        for (int i = 0; i < count; ++i)
        {
            state = state * 1664525u + 1013904223u;
            faces.push_back(int((state >> 8) % zvUint32(grid.numFaces())));
        }
        return faces;
    }

    /// Sections of one grid placed side by side, tiles x tiles, with a dynamic mediator over them.
    struct KitWorld
    {
        // The grid is copied, so a temporary can be passed in. One mesh and one face tree serve
        // all tiles; an instance adds just its placement and its section number.
        KitWorld(const TriangleGrid& grid, int tiles) : m_grid(grid), m_tiles(tiles)
        {
            m_mesh = buildKitMesh(grid);
            m_mediator = zvaiNavMeshUtils::setupQueryMediator(*m_mesh);
            m_collection = new zvaiStreamingCollection();
            for (int t = 0; t < tiles * tiles; ++t)
            {
                zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
                instance->init(m_mesh, zvUint32(t), false);
                // Tiles are numbered along x first: with 4 x 4 tiles, tile 6 is at column 2, row
                // 1. The placement is set before addInstance, so the instance joins the collection
                // already in position.
                instance->getReferenceFrame().m_transform.setTranslation(
                    zvVector4f(float((t % tiles) * grid.m_side), float((t / tiles) * grid.m_side), 0.0f));
                // Instances go in by rising t, since the benchmarks expect tile t to answer with
                // section number t in its keys.
                m_collection->addInstance(instance, m_mediator);
                m_instances.push_back(instance);
            }
            m_dynamic = new zvaiDynamicNavMeshQueryMediator(m_collection, m_collection->getTree(), ZV_NULL);
        }
        // Users go before what they use: first the dynamic mediator, which was built on the
        // collection and its tree, then the instances, and last the mediator and mesh they shared.
        ~KitWorld()
        {
            m_dynamic->removeReference();
            m_collection->clear();
            for (zvaiNavMeshInstance* instance : m_instances)
            {
                // The instance has left the collection, so it gives up its section number before
                // its reference is dropped.
                instance->setRuntimeId(-1);
                instance->removeReference();
            }
            m_collection->removeReference();
            m_mediator->removeReference();
            m_mesh->removeReference();
        }
        /// The query point above face f of tile t, in the world.
        zvVector4f point(int t, int f) const
        {
            // This offset must match the translation given to tile t in the constructor, or the
            // point would lie above another tile.
            zvVector4f p = m_grid.above(f);
            p.add(zvVector4f(float((t % m_tiles) * m_grid.m_side), float((t / m_tiles) * m_grid.m_side), 0.0f));
            return p;
        }

        TriangleGrid m_grid;
        int m_tiles;
        zvaiNavMesh* m_mesh;
        // Works in the mesh's own frame and knows nothing of the tiles; it agrees with world
        // points just for tile 0, whose offset is zero.
        zvaiStaticTreeNavMeshQueryMediator* m_mediator;
        zvaiStreamingCollection* m_collection;
        std::vector<zvaiNavMeshInstance*> m_instances;
        zvaiDynamicNavMeshQueryMediator* m_dynamic;
    };

    zvaiPackedKey kitClosest(const zvaiNavMeshQueryMediator& mediator, const zvVector4f& p)
    {
        zvaiNavMeshQueryMediator::GetClosestPointInput input;
        input.m_position = p;
        // Points sit 0.5 above their face, so a radius of 1 is sure to reach it. The closest
        // position is dropped and the key alone returned.
        input.m_queryRadius = 1.0f;
        zvVector4f out;
        return mediator.getClosestPoint(input, out);
    }

    constexpr int NUM_QUERIES = 1024;

    void BM_KitClosestPointStatic(benchmark::State& state)
    {
        zvBench::init();
        KitWorld world(TriangleGrid(int(state.range(0))), 1);
        const std::vector<int> faces = queryFaces(world.m_grid, NUM_QUERIES);
        for (int f : faces)
        {
            // The static mediator is asked directly, without a section, so its answer is compared
            // with the bare face number.
            if (kitClosest(*world.m_mediator, world.point(0, f)) != zvUint32(f))
            {
                state.SkipWithError("the face tree answers another face");
                return;
            }
        }
        int i = 0;
        for (auto _ : state)
        {
            // DoNotOptimize keeps the compiler from removing a query whose result is not used.
            benchmark::DoNotOptimize(kitClosest(*world.m_mediator, world.point(0, faces[i])));
            i = (i + 1) % NUM_QUERIES;
        }
        state.SetItemsProcessed(state.iterations());
    }

    void BM_KitClosestPointDynamic(benchmark::State& state)
    {
        zvBench::init();
        const int tiles = 4;
        // The argument is the total over all tiles: 10,000 / 16 = 625 per tile, which rounds up to
        // side 18 and 648 faces, 10,368 in all.
        KitWorld world(TriangleGrid(int(state.range(0)) / (tiles * tiles)), tiles);
        const std::vector<int> faces = queryFaces(world.m_grid, NUM_QUERIES);
        std::vector<zvVector4f> points;
        for (int i = 0; i < NUM_QUERIES; ++i)
        {
            // Queries go round the tiles in turn, 64 to each of the 16, so successive queries land
            // in different sections.
            const int t = i % (tiles * tiles);
            points.push_back(world.point(t, faces[i]));
            if (kitClosest(*world.m_dynamic, points.back()) != zvaiGetPackedKey(t, faces[i]))
            {
                state.SkipWithError("the dynamic mediator answers another face");
                return;
            }
        }
        int i = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(kitClosest(*world.m_dynamic, points[i]));
            i = (i + 1) % NUM_QUERIES;
        }
        state.SetItemsProcessed(state.iterations());
    }

    void BM_KitQueryAabb(benchmark::State& state)
    {
        zvBench::init();
        KitWorld world(TriangleGrid(int(state.range(0))), 1);
        const std::vector<int> faces = queryFaces(world.m_grid, NUM_QUERIES);
        zvArray<zvUint32> hits;
        hits.reserve(256);
        int i = 0;
        // 64 bits, because tens of faces per query over many millions of iterations would overflow
        // an int.
        zvInt64 found = 0;
        for (auto _ : state)
        {
            zvaiNavMeshQueryMediator::AabbQueryInput input;
            const zvVector4f p = world.point(0, faces[i]);
            // A box 4 wide around the point, reaching from z = -1.5 to 2.5 and so through the mesh
            // plane. It touches 5 x 5 cells, or 50 triangles, and fewer at the border.
            input.m_aabb.m_min.setSub(p, zvVector4f(2.0f, 2.0f, 2.0f));
            input.m_aabb.m_max.setAdd(p, zvVector4f(2.0f, 2.0f, 2.0f));
            hits.clear();
            world.m_mediator->queryAabb(input, hits);
            found += hits.getSize();
            i = (i + 1) % NUM_QUERIES;
        }
        state.counters["faces"] = double(found) / double(state.iterations());
        state.SetItemsProcessed(state.iterations());
        hits.clearAndDeallocate();
    }

    void BM_KitSetupQueryMediator(benchmark::State& state)
    {
        zvBench::init();
        const TriangleGrid grid(int(state.range(0)));
        zvaiNavMesh* mesh = buildKitMesh(grid);
        for (auto _ : state)
        {
            // Both building the tree and releasing it are timed; the mesh is made once, outside
            // the loop.
            zvaiStaticTreeNavMeshQueryMediator* mediator = zvaiNavMeshUtils::setupQueryMediator(*mesh);
            benchmark::DoNotOptimize(mediator);
            mediator->removeReference();
        }
        state.SetItemsProcessed(state.iterations() * grid.numFaces());
        mesh->removeReference();
    }

#if ZV_BENCH_HAVE_DETOUR
    /// One tile's data: the grid's triangles with Detour's y up; null when Detour refuses it.
    unsigned char* buildTile(const TriangleGrid& grid, int tx, int ty, int& sizeOut)
    {
        const int nv = (grid.m_side + 1) * (grid.m_side + 1);
        const int np = grid.numFaces();
        const int nvp = 3;
        // Per polygon nvp vertex indices and then nvp neighbours. The flag of 1 lets polygons
        // through a default dtQueryFilter, which rejects those without flags.
        std::vector<unsigned short> verts(3 * nv), polys(2 * nvp * np, 0xFFFF), flags(np, 1);
        std::vector<unsigned char> areas(np, 0);
        for (int y = 0; y <= grid.m_side; ++y)
        {
            for (int x = 0; x <= grid.m_side; ++x)
            {
                // Indices are stored as unsigned short. Side 224 gives 50,625 vertices, which
                // fits; from side 256 on the indices would wrap.
                const int v = grid.vertex(x, y);
                verts[3 * v] = (unsigned short)x;
                verts[3 * v + 1] = 0;
                verts[3 * v + 2] = (unsigned short)y;
            }
        }
        for (int f = 0; f < np; ++f)
        {
            int c[3];
            grid.corners(f, c);
            for (int k = 0; k < 3; ++k)
            {
                // With all edges as borders no neighbour index is stored; at 100,352 faces many
                // would not fit below 0x8000.
                polys[2 * nvp * f + k] = (unsigned short)c[k];
                polys[2 * nvp * f + nvp + k] = 0x800F; // a border edge
            }
        }
        dtNavMeshCreateParams params = {};
        params.verts = verts.data();
        params.vertCount = nv;
        params.polys = polys.data();
        params.polyFlags = flags.data();
        params.polyAreas = areas.data();
        params.polyCount = np;
        params.nvp = nvp;
        params.tileX = tx;
        params.tileY = ty;
        // Vertices stay relative to the tile, and bmin moves them into place, so tiles differ in
        // their origin and tile coordinates alone.
        const float ox = float(tx * grid.m_side), oz = float(ty * grid.m_side);
        params.bmin[0] = ox;
        params.bmin[1] = 0.0f;
        params.bmin[2] = oz;
        params.bmax[0] = ox + float(grid.m_side);
        params.bmax[1] = 1.0f;
        params.bmax[2] = oz + float(grid.m_side);
        params.walkableHeight = 2.0f;
        params.walkableRadius = 0.0f;
        params.walkableClimb = 0.0f;
        params.cs = 1.0f;
        params.ch = 1.0f;
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        // On success the caller owns the data and passes it on to a mesh with DT_TILE_FREE_DATA.
        if (!dtCreateNavMeshData(&params, &data, &sizeOut))
        {
            return nullptr;
        }
        return data;
    }

    struct DetourWorld
    {
        DetourWorld(const TriangleGrid& grid, int tiles) : m_grid(grid), m_tiles(tiles)
        {
            m_mesh = dtAllocNavMesh();
            dtNavMeshParams params = {};
            // The tile size must equal the step between the origins set in buildTile, as Detour
            // finds the tiles near a point by dividing by it.
            params.tileWidth = float(grid.m_side);
            params.tileHeight = float(grid.m_side);
            params.maxTiles = tiles * tiles;
            params.maxPolys = grid.numFaces();
            m_ok = dtStatusSucceed(m_mesh->init(&params));
            // Stops at the first tile that fails. t % tiles and t / tiles number the tiles as
            // KitWorld does, so tile t covers the same ground in both.
            for (int t = 0; t < tiles * tiles && m_ok; ++t)
            {
                int size = 0;
                unsigned char* data = buildTile(grid, t % tiles, t / tiles, size);
                // The mesh takes over the data. An empty mesh hands out its tile slots in rising
                // order, so tile t gets index t, which closest reports and detourClosest compares.
                m_ok = data && dtStatusSucceed(m_mesh->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr));
            }
            m_query = dtAllocNavMeshQuery();
            m_ok = m_ok && dtStatusSucceed(m_query->init(m_mesh, 2048));
        }
        ~DetourWorld()
        {
            // The query holds a pointer to the mesh and is freed before it.
            dtFreeNavMeshQuery(m_query);
            dtFreeNavMesh(m_mesh);
        }
        /// The (tile, face) Detour answers for a point in the kit's frame, or (-1, -1).
        std::pair<int, int> closest(const zvVector4f& p) const
        {
            // Swaps y and z, as Detour has y up. The half extents of 1 correspond to the kit's
            // query radius of 1.
            const float centre[3] = {p.getComponent(0), p.getComponent(2), p.getComponent(1)};
            const float extents[3] = {1.0f, 1.0f, 1.0f};
            dtPolyRef ref = 0;
            float nearest[3];
            m_query->findNearestPoly(centre, extents, &m_filter, &ref, nearest);
            // Detour leaves the reference at 0 when no polygon is in reach; decoding it would
            // yield tile 0, face 0, which is a real face.
            if (ref == 0)
            {
                return {-1, -1};
            }
            unsigned int salt, tile, poly;
            m_mesh->decodePolyId(ref, salt, tile, poly);
            return {int(tile), int(poly)};
        }

        TriangleGrid m_grid;
        int m_tiles;
        dtNavMesh* m_mesh;
        dtNavMeshQuery* m_query;
        dtQueryFilter m_filter;
        bool m_ok;
    };

    void detourClosest(benchmark::State& state, int tiles)
    {
        zvBench::init();
        const TriangleGrid grid(int(state.range(0)) / (tiles * tiles));
        DetourWorld detour(grid, tiles);
        // Needed just to produce the same world points as the kit's benchmarks; no kit query runs
        // here.
        KitWorld kit(grid, tiles);
        if (!detour.m_ok)
        {
            state.SkipWithError("Detour refused the tiles");
            return;
        }
        const std::vector<int> faces = queryFaces(grid, NUM_QUERIES);
        std::vector<zvVector4f> points;
        for (int i = 0; i < NUM_QUERIES; ++i)
        {
            const int t = i % (tiles * tiles);
            points.push_back(kit.point(t, faces[i]));
            // The kit's benchmarks check against the same expected faces, so passing here means
            // both libraries answer alike. The points are computed in this pass and stay out of
            // the timing.
            if (detour.closest(points.back()) != std::make_pair(t, faces[i]))
            {
                state.SkipWithError("Detour answers another face than the kit");
                return;
            }
        }
        int i = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(detour.closest(points[i]));
            i = (i + 1) % NUM_QUERIES;
        }
        state.SetItemsProcessed(state.iterations());
    }

    void BM_DetourFindNearestPolyOneTile(benchmark::State& state)
    {
        // One tile, to set against the static face tree.
        detourClosest(state, 1);
    }
    void BM_DetourFindNearestPoly16Tiles(benchmark::State& state)
    {
        // 4 x 4 tiles, to set against the dynamic mediator over 16 sections.
        detourClosest(state, 4);
    }

    void BM_DetourQueryPolygons(benchmark::State& state)
    {
        zvBench::init();
        const TriangleGrid grid(int(state.range(0)));
        DetourWorld detour(grid, 1);
        KitWorld kit(grid, 1);
        if (!detour.m_ok)
        {
            state.SkipWithError("Detour refused the tile");
            return;
        }
        const std::vector<int> faces = queryFaces(grid, NUM_QUERIES);
        dtPolyRef polys[256];
        int i = 0;
        zvInt64 found = 0;
        for (auto _ : state)
        {
            const zvVector4f p = kit.point(0, faces[i]);
            const float centre[3] = {p.getComponent(0), p.getComponent(2), p.getComponent(1)};
            // Half extents of 2 make the same box as BM_KitQueryAabb, about 50 triangles, well
            // within the 256 results. Comparing the "faces" counters shows how many candidates
            // each side returns.
            const float extents[3] = {2.0f, 2.0f, 2.0f};
            int count = 0;
            detour.m_query->queryPolygons(centre, extents, &detour.m_filter, polys, &count, 256);
            found += count;
            i = (i + 1) % NUM_QUERIES;
        }
        state.counters["faces"] = double(found) / double(state.iterations());
        state.SetItemsProcessed(state.iterations());
    }

    void BM_DetourCreateAndInit(benchmark::State& state)
    {
        zvBench::init();
        const TriangleGrid grid(int(state.range(0)));
        for (auto _ : state)
        {
            int size = 0;
            // Filling the input arrays is timed along with Detour's own building of the tile.
            unsigned char* data = buildTile(grid, 0, 0, size);
            dtNavMesh* mesh = dtAllocNavMesh();
            // The null test comes first, so a failed build never reaches init. After a successful
            // init the mesh owns the data, and freeing the mesh frees both.
            if (data == nullptr || dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA)))
            {
                state.SkipWithError("Detour refused the tile");
                dtFreeNavMesh(mesh);
                return;
            }
            dtFreeNavMesh(mesh);
        }
        state.SetItemsProcessed(state.iterations() * grid.numFaces());
    }

    BENCHMARK(BM_DetourFindNearestPolyOneTile)->Arg(10000)->Arg(100000);
    BENCHMARK(BM_DetourFindNearestPoly16Tiles)->Arg(10000)->Arg(100000);
    BENCHMARK(BM_DetourQueryPolygons)->Arg(10000)->Arg(100000);
    BENCHMARK(BM_DetourCreateAndInit)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
#endif

    BENCHMARK(BM_KitClosestPointStatic)->Arg(10000)->Arg(100000);
    BENCHMARK(BM_KitClosestPointDynamic)->Arg(10000)->Arg(100000);
    BENCHMARK(BM_KitQueryAabb)->Arg(10000)->Arg(100000);
    BENCHMARK(BM_KitSetupQueryMediator)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
} // namespace

ZV_BENCHMARK_MAIN();
