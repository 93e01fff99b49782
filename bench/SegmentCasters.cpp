// The segment casters as the traversal analysis uses them: 2 m segments cast
// down onto, swept across and turned against a rolling terrain of 10^4 to
// 10^6 triangles (no peer), and a 2 m segment swept 3 m across a nav mesh of
// about 10^5 quads with holes, against 16 Detour raycasts sampling the same
// sweep after checking that both find the same walls.

#include <Support/BenchSupport.h>

#include <Ai/Internal/SegmentCasting/zvaiGeometrySegmentCaster.h>
#include <Ai/Internal/SegmentCasting/zvaiNavMeshInstanceSegmentCaster.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <Support/Ai/zvaiTestMeshes.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#if ZV_BENCH_HAVE_DETOUR
#include <Support/BenchDetourTile.h>

#include <cfloat>
#endif

namespace
{
    // Two separate groups of benchmarks share the small helpers at the top. In the first, Terrain
    // holds a height field, its acceleration data and fixed probes, and castOnce turns one probe
    // into one of five casts whose result is an interval partition. In the second, isHole decides
    // which grid cells are missing, SweepMesh builds the kit's nav mesh from it, and DetourWindow
    // builds the middle of the same grid for Detour. The Detour benchmark first casts once with
    // the kit and compares sample by sample, so a change to the grid, the holes or the sweep must
    // reach both meshes.
    typedef zvaiGeometrySegmentCaster GeometryCaster;
    typedef zvaiIntervalPartition P;

    const int NUM_PROBES = 256;

    // The fourth component is zero for points and directions alike. The planes in castOnce need a
    // real fourth component and are built without this helper.
    zvVector4f v(float x, float y, float z)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    // The two waves add up to at most 0.6 + 0.25 = 0.85 in magnitude. Probes at height 1.5
    // therefore start above the surface, and a 3 m cast down ends at -1.5, below it.
    float terrainHeight(float x, float y)
    {
        return 0.6f * std::sin(0.37f * x) * std::cos(0.23f * y) + 0.25f * std::sin(1.3f * x + 0.7f * y);
    }

    /// side x side cells of 0.5 m, two triangles each, z up.
    void buildTerrain(int side, zvGeometry& g)
    {
        // Vertices are stored row by row with x running fastest, so vertex (x, y) has index y * vx
        // + x. The triangle loop relies on that order.
        const int vx = side + 1;
        for (int y = 0; y <= side; ++y)
            for (int x = 0; x <= side; ++x)
                g.m_vertices.pushBack(
                    v(0.5f * float(x), 0.5f * float(y), terrainHeight(0.5f * float(x), 0.5f * float(y))));
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                // With side 2, vx is 3 and cell (1, 0) gives a = 1, b = 2, c = 4, d = 5. Its
                // triangles 1 2 5 and 1 5 4 share the diagonal and both run counterclockwise seen
                // from above, which makes the surface face up.
                const int a = y * vx + x, b = a + 1, c = a + vx, d = c + 1;
                zvGeometry::Triangle t;
                t.set(a, b, d);
                g.m_triangles.pushBack(t);
                t.set(a, d, c);
                g.m_triangles.pushBack(t);
            }
    }

    struct Terrain
    {
        explicit Terrain(int numTriangles)
        {
            // Rounds to the nearest whole grid, so the triangle count is only close to the
            // request: 10000 gives side 71 and 2 * 71 * 71 = 10082 triangles, 1000000 gives side
            // 707 and 999698.
            const int side = int(std::sqrt(double(numTriangles) / 2.0) + 0.5);
            buildTerrain(side, m_geometry);
            const zvBitField all;
            // The geometry has to be complete before this call. The reference obtained here is
            // given back in the destructor.
            m_data = GeometryCaster::buildAccelerationData(m_geometry, all, true);
            m_caster.addGeometry(&m_geometry, m_data);
            const float extent = 0.5f * float(side);
            // A fixed seed gives the same probes on each run, so timings of the same terrain size
            // stay comparable.
            zvUint32 state = 212;
            for (int i = 0; i < NUM_PROBES; ++i)
            {
                state = state * 1664525u + 1013904223u;
                // The top 24 bits of the state give a fraction from 0 up to 1, which maps to 2 up
                // to extent - 4. For side 71 the extent is 35.5 and x lies between 2 and 31.5, so
                // the 2 m segment and its sideways casts stay over the terrain. The extent must be
                // larger than 6 for the range to make sense.
                const float x = 2.0f + (extent - 6.0f) * float(state >> 8) / float(1 << 24);
                state = state * 1664525u + 1013904223u;
                const float y = 2.0f + (extent - 6.0f) * float(state >> 8) / float(1 << 24);
                m_probes.push_back(v(x, y, 1.5f));
            }
        }
        ~Terrain() { m_data->removeReference(); }

        zvGeometry m_geometry;
        GeometryCaster::AccelerationData* m_data;
        GeometryCaster m_caster;
        std::vector<zvVector4f> m_probes;
    };

    // The numeric values are the first benchmark argument and appear in the benchmark names, so
    // reordering them changes what a name such as cast:2 measures.
    enum GeometryCast
    {
        CAST_DOWN,
        CAST_DOWN_EXTRUDED,
        CAST_ACROSS_WALLS,
        CAST_TURNED,
        CAST_PROFILE
    };

    /// One probe: a 2 m segment along x at probe height.
    int castOnce(const Terrain& t, const zvVector4f& probe, int cast, P& p, P& q)
    {
        // Both partitions are cleared here because the caller reuses them for each probe. Only the
        // profile cast fills q, and the return value counts the pieces of p alone.
        p.clear();
        q.clear();
        zvVector4f right;
        right.setAdd(probe, v(2.0f, 0.0f, 0.0f));
        const zvVector4f up = v(0.0f, 0.0f, 1.0f);
        switch (cast)
        {
        case CAST_DOWN:
            t.m_caster.castSegment(probe, right, v(0.0f, 0.0f, -3.0f), p);
            break;
        case CAST_DOWN_EXTRUDED:
            t.m_caster.castSegmentWithExtrusion(probe, right, v(0.0f, 0.0f, -3.0f), v(0.0f, 0.0f, 0.5f), p);
            break;
        case CAST_ACROSS_WALLS:
        {
            // The segment is lowered to the terrain height under its left end, and the right end
            // takes that same height to keep it level. At probe height it would pass at least 0.65
            // above the surface and have no terrain edge at its own level.
            zvVector4f low = probe, lowRight = right;
            low.setComponent<2>(terrainHeight(probe.getComponent<0>(), probe.getComponent<1>()));
            lowRight.setComponent<2>(low.getComponent<2>());
            t.m_caster.castSegmentAgainstExtrudedEdges(low, lowRight, v(0.0f, 1.5f, 0.0f), v(0.0f, 0.0f, 1.0f), p);
            break;
        }
        case CAST_TURNED:
        {
            // The ends move 1 m in opposite directions along y while dropping 3 m. The segment
            // goes from (2, 0, 0) to (2, -2, 0), a turn of 45 degrees that also stretches it to
            // about 2.83 m.
            zvVector4f leftEnd, rightEnd;
            leftEnd.setAdd(probe, v(0.0f, 1.0f, -3.0f));
            rightEnd.setAdd(right, v(0.0f, -1.0f, -3.0f));
            t.m_caster.castTurnedSegment(probe, right, leftEnd, rightEnd, p);
            break;
        }
        default:
        {
            // The box 2 m along x, 1 m across, 3 m down from the probe.
            const float x = probe.getComponent<0>(), y = probe.getComponent<1>(), z = probe.getComponent<2>();
            // Normals point outwards and a point is inside when normal * point + w is at most zero
            // for all six planes. For a probe at (10, 20, 1.5) the box covers x 10 to 12, y 19.5
            // to 20.5 and z -1.5 to 1.5.
            const zvVector4f planes[6] = {zvVector4f(-1, 0, 0, x),        zvVector4f(1, 0, 0, -x - 2.0f),
                                          zvVector4f(0, -1, 0, y - 0.5f), zvVector4f(0, 1, 0, -y - 0.5f),
                                          zvVector4f(0, 0, -1, z - 3.0f), zvVector4f(0, 0, 1, -z)};
            t.m_caster.getExtremalProfile(planes, 6, probe, right, up, v(0.0f, 1.0f, 0.0f), up, p, q);
            break;
        }
        }
        return p.getNumIntervals();
    }

    void BM_GeometryCaster(benchmark::State& state)
    {
        zvBench::init();
        const int cast = int(state.range(0));
        // The benchmark library may enter this function several times for one configuration while
        // it settles on an iteration count. Keeping the last terrain avoids rebuilding it on those
        // entries, and deleting it before the next size keeps only one in memory. No registered
        // size is 0, so the first entry builds.
        static int builtFor = 0;
        static Terrain* terrain = nullptr;
        if (builtFor != int(state.range(1)))
        {
            delete terrain;
            terrain = new Terrain(int(state.range(1)));
            builtFor = int(state.range(1));
        }
        P p, q;
        int i = 0, pieces = 0;
        for (auto _ : state)
        {
            pieces += castOnce(*terrain, terrain->m_probes[size_t(i)], cast, p, q);
            i = (i + 1) % NUM_PROBES;
        }
        // An average over the probes visited. With fewer than 256 iterations, only the first
        // probes of the list contribute.
        state.counters["pieces"] = double(pieces) / double(state.iterations());
        state.SetItemsProcessed(state.iterations());
    }

    BENCHMARK(BM_GeometryCaster)
        ->ArgNames({"cast", "triangles"})
        ->ArgsProduct({{CAST_DOWN, CAST_DOWN_EXTRUDED, CAST_ACROSS_WALLS, CAST_TURNED, CAST_PROFILE},
                       {10000, 100000, 1000000}});

    // The sweep: about 10^5 unit quads, holes near the sweep, a segment 2 m along x swept 3 m.

    const int GRID_SIDE = 316;
    const int WINDOW = 24;
    // The window starts at 158 - 12 = 146 and covers cells 146 to 169 on both axes.
    const int WINDOW_X = GRID_SIDE / 2 - WINDOW / 2, WINDOW_Y = GRID_SIDE / 2 - WINDOW / 2;
    // The segment starts at x 157.2 to 159.2, y 158.4, and ends at x 157.8 to 159.8, y 161.4. That
    // is well inside the window, so its border does not affect the result.
    const float SWEEP_X = float(GRID_SIDE / 2) - 0.8f, SWEEP_Y = float(GRID_SIDE / 2) + 0.4f;

    // A pure function of the cell, which is how the kit's mesh and the Detour tile get identical
    // holes. Row 158 stays solid because the segment starts in it, across cells 157 to 159, and
    // both searches need an existing polygon to start from.
    bool isHole(int cx, int cy)
    {
        if (cx < WINDOW_X || cy < WINDOW_Y || cx >= WINDOW_X + WINDOW || cy >= WINDOW_Y + WINDOW || cy == GRID_SIDE / 2)
            return false;
        // The products wrap as unsigned arithmetic, which is well defined, and the remainder test
        // removes roughly one cell in five. Negative coordinates have already returned, so the
        // conversions keep their values.
        const zvUint32 h = (zvUint32(cx) * 73856093u) ^ (zvUint32(cy) * 19349663u);
        return h % 5u == 0;
    }

    struct SweepMesh
    {
        SweepMesh()
        {
            zvaiTest::GridOptions options;
            options.m_nx = GRID_SIDE;
            options.m_ny = GRID_SIDE;
            options.m_faceDataStriding = 0;
            options.m_edgeDataStriding = 0;
            // Visiting the window is enough, as isHole is false outside it. Holes are numbered cy
            // * GRID_SIDE + cx, the same numbering startFace uses to look up m_faceOfCell.
            for (int cy = WINDOW_Y; cy < WINDOW_Y + WINDOW; ++cy)
                for (int cx = WINDOW_X; cx < WINDOW_X + WINDOW; ++cx)
                    if (isHole(cx, cy))
                        options.m_holes.push_back(cy * GRID_SIDE + cx);
            m_mesh = new zvaiNavMesh();
            m_faceOfCell = zvaiTest::buildGrid(*m_mesh, options);
            m_instance.init(m_mesh, 0, false);
        }
        ~SweepMesh() { m_mesh->removeReference(); }

        // Picks the cell under the middle of the segment: int(158.4) = 158 and int(158.2) = 158,
        // so index 158 * 316 + 158 = 50086. This cell is in the solid row and therefore has a
        // face.
        int startFace() const { return m_faceOfCell[size_t(int(SWEEP_Y) * GRID_SIDE + int(SWEEP_X + 1.0f))]; }

        zvaiNavMesh* m_mesh;
        std::vector<int> m_faceOfCell;
        zvaiNavMeshInstance m_instance;
    };

    const zvVector4f s_sweepLeft = v(SWEEP_X, SWEEP_Y, 0.0f), s_sweepRight = v(SWEEP_X + 2.0f, SWEEP_Y, 0.0f);
    const zvVector4f s_sweep = v(0.6f, 3.0f, 0.0f);

    // Built on the first call and kept until the process ends, so repeated entries and both sweep
    // benchmarks use one mesh.
    SweepMesh& sweepMesh()
    {
        static SweepMesh* mesh = new SweepMesh();
        return *mesh;
    }

    void BM_SweepFromFace_Kit(benchmark::State& state)
    {
        zvBench::init();
        SweepMesh& mesh = sweepMesh();
        zvaiNavMeshInstanceSegmentCaster caster(&mesh.m_instance, nullptr);
        const zvVector4f up = v(0.0f, 0.0f, 1.0f);
        P p;
        int pieces = 0;
        for (auto _ : state)
        {
            p.clear();
            caster.castSegmentFromFace(s_sweepLeft, s_sweepRight, s_sweep, up, mesh.startFace(), p);
            pieces += p.getNumIntervals();
        }
        state.counters["pieces"] = double(pieces) / double(state.iterations());
        state.counters["faces"] = double(mesh.m_instance.getNumFaces());
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_SweepFromFace_Kit);

#if ZV_BENCH_HAVE_DETOUR
    /// The window of cells around the sweep as one Detour tile (y up there), the rest of the grid
    /// left out: a raycast only visits the polygons it crosses.
    struct DetourWindow
    {
        /// The window's cells in Detour's form; they only need to outlive the tile's creation.
        struct Cells
        {
            Cells()
            {
                const int side = WINDOW + 1;
                // Detour's vertices are whole cell steps from the tile's corner, with the grid's y
                // stored in Detour's z. The 25 * 25 = 625 vertices fit easily in 16 bits.
                for (int y = 0; y < side; ++y)
                    for (int x = 0; x < side; ++x)
                        m_verts.insert(m_verts.end(), {(unsigned short)x, 0, (unsigned short)y});
                m_polyOfCell.assign(size_t(WINDOW * WINDOW), -1);
                // Polygons are numbered without gaps, skipping holes. The numbering must be
                // finished before the edge loop below, since a cell's neighbour can come later in
                // the order.
                int np = 0;
                for (int c = 0; c < WINDOW * WINDOW; ++c)
                    if (!isHole(WINDOW_X + c % WINDOW, WINDOW_Y + c / WINDOW))
                        m_polyOfCell[size_t(c)] = np++;
                // Each polygon takes 2 * NVP entries: first its vertex indices, then the neighbour
                // across each edge.
                m_polys.assign(size_t(2 * NVP * np), 0xFFFF);
                // Detour's query filter accepts a polygon only if it shares a flag with the
                // filter's include mask, so a zero here would close the polygon to raycasts.
                m_flags.assign(size_t(np), 1);
                m_areas.assign(size_t(np), 0);
                for (int c = 0; c < WINDOW * WINDOW; ++c)
                {
                    const int poly = m_polyOfCell[size_t(c)];
                    if (poly < 0)
                        continue;
                    const int x = c % WINDOW, y = c / WINDOW;
                    // The kit's corners in the other winding, and the cell across each Detour edge.
                    const int corners[4] = {y * side + x, (y + 1) * side + x, (y + 1) * side + x + 1, y * side + x + 1};
                    // Entry k is the cell beyond the edge from corner k to corner k + 1: left,
                    // far, right, near. It has to be changed together with the corner order, or
                    // walls end up on the wrong sides.
                    const int across[4][2] = {{x - 1, y}, {x, y + 1}, {x + 1, y}, {x, y - 1}};
                    for (int k = 0; k < 4; ++k)
                    {
                        m_polys[size_t(2 * NVP * poly + k)] = (unsigned short)corners[k];
                        const int ax = across[k][0], ay = across[k][1];
                        const bool inside = ax >= 0 && ay >= 0 && ax < WINDOW && ay < WINDOW;
                        const int neighbour = inside ? m_polyOfCell[size_t(ay * WINDOW + ax)] : -1;
                        // Detour takes the high bit as an edge of the tile and a low part of 15 as
                        // having no portal, which makes the edge a solid wall. Holes and cells
                        // outside the window both end up here.
                        m_polys[size_t(2 * NVP * poly + NVP + k)] = neighbour < 0 ? 0x800F : (unsigned short)neighbour;
                    }
                }
            }

            dtNavMeshCreateParams params() const
            {
                dtNavMeshCreateParams p = {};
                p.verts = m_verts.data();
                p.vertCount = int(m_verts.size() / 3);
                p.polys = m_polys.data();
                p.polyFlags = m_flags.data();
                p.polyAreas = m_areas.data();
                p.polyCount = int(m_flags.size());
                p.nvp = NVP;
                // With a cell size of 1, a vertex lies at this corner plus its stored steps: (12,
                // 0, 12) is at 158 on both grid axes. Detour polygons thus share the kit's
                // coordinates.
                p.bmin[0] = float(WINDOW_X);
                p.bmin[2] = float(WINDOW_Y);
                p.bmax[0] = float(WINDOW_X + WINDOW);
                p.bmax[1] = 1.0f;
                p.bmax[2] = float(WINDOW_Y + WINDOW);
                p.cs = 1.0f;
                p.ch = 1.0f;
                return p;
            }

            static const int NVP = 4;
            /// The Detour polygon of each window cell, -1 for a hole.
            std::vector<int> m_polyOfCell;
            std::vector<unsigned short> m_verts, m_polys, m_flags;
            std::vector<unsigned char> m_areas;
        };

        // The tile is created from the cells' arrays, so m_cells has to stay declared before
        // m_tile: members are initialised in declaration order.
        DetourWindow() : m_tile(m_cells.params(), 2048) {}

        /// The fraction of the sweep at which sample i of 16 meets a wall, 1 when it never does.
        float raycast(int i) const
        {
            // Samples sit at the middle of 16 equal parts, from 0.03125 to 0.96875, which keeps
            // them off the segment's ends. The check in the benchmark must use the same formula.
            const float s = (float(i) + 0.5f) / 16.0f;
            const float px = SWEEP_X + 2.0f * s, py = SWEEP_Y;
            const float from[3] = {px, 0.0f, py};
            const float to[3] = {px + s_sweep.getComponent<0>(), 0.0f, py + s_sweep.getComponent<1>()};
            // Index of the start cell within the window. Sample 0 has px = 157.2625, giving row
            // 12, column 11 and cell 12 * 24 + 11 = 299. The solid row guarantees that this is not
            // -1.
            const int cell = (int(py) - WINDOW_Y) * WINDOW + (int(px) - WINDOW_X);
            float t = 0.0f, normal[3];
            // The ray covers 3 rows' height and 0.6 across, so it touches about five cells at most
            // and cannot fill the array.
            dtPolyRef path[64];
            int count = 0;
            m_tile.m_query->raycast(m_tile.m_base | dtPolyRef(m_cells.m_polyOfCell[size_t(cell)]), from, to,
                                    &m_tile.m_filter, &t, normal, path, &count, 64);
            // Detour reports FLT_MAX for a ray that reaches its end unhindered. Turning it into 1
            // matches the default the kit's partition is evaluated with, so open samples compare
            // as equal.
            return t == FLT_MAX ? 1.0f : t;
        }

        Cells m_cells;
        zvBench::DetourTile m_tile;
    };

    void BM_SweepRaycasts16_Detour(benchmark::State& state)
    {
        zvBench::init();
        DetourWindow detour;
        if (!detour.m_tile.m_ok)
        {
            state.SkipWithError("Detour refused the tile");
            return;
        }
        SweepMesh& mesh = sweepMesh();
        zvaiNavMeshInstanceSegmentCaster caster(&mesh.m_instance, nullptr);
        P p;
        // One untimed cast supplies the reference. The partition runs from 0 to 1 along the
        // segment, and its value is the fraction of the sweep at which a wall is met.
        caster.castSegmentFromFace(s_sweepLeft, s_sweepRight, s_sweep, v(0.0f, 0.0f, 1.0f), mesh.startFace(), p);
        int walls = 0;
        for (int i = 0; i < 16; ++i)
        {
            const float kit = p.evaluateOrDefault((float(i) + 0.5f) / 16.0f, 1.0f);
            // The tolerance is a fraction of the sweep, which is about 3.06 m long, so 1e-3 allows
            // roughly 3 mm.
            if (std::fabs(kit - detour.raycast(i)) > 1e-3f)
            {
                state.SkipWithError("Detour and the kit disagree on a sample of the sweep");
                return;
            }
            walls += kit < 1.0f;
        }
        float sum = 0.0f;
        for (auto _ : state)
        {
            for (int i = 0; i < 16; ++i)
                sum += detour.raycast(i);
        }
        // Using the sum keeps the compiler from dropping the raycasts as dead code.
        benchmark::DoNotOptimize(sum);
        state.counters["walls"] = double(walls);
        // All 16 raycasts count as one item, so the rate compares directly with one whole kit
        // cast.
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_SweepRaycasts16_Detour);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
