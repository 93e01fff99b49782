// Line of sight and clearance over a grid of linked triangles (the layout of
// the nav-mesh query benchmarks, with a few holes): a radius-0 line of sight
// without boundary checks against Detour's raycast over lines of about 100
// and 1,000 faces (each program run first checks that both answer clear or
// blocked alike for every line), the same walk with an agent radius and its
// boundary checks, face crossings with cold and warm caches, and every
// vertex's clearance by the one-axis sweep against the per-vertex flood.
// "sight_hash" folds every line's answer, final face and point, distance,
// visited edges and the points and distances along it: a faster walk must
// keep it.

#include <Support/BenchSupport.h>

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTraversalUtils.h>
#include <Ai/Pathfinding/Utilities/LineOfSight/zvaiLineOfSightUtil.h>
#include <Common/Base/Math/Aabb/zvAabbUtil.h>

#include <benchmark/benchmark.h>

#include <bit>
#include <map>
#include <utility>
#include <vector>

#if ZV_BENCH_HAVE_DETOUR
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>

#include <cfloat>
#endif

namespace
{
    /// width x height unit cells of two triangles each, 2q = (00, 10, 11) and 2q + 1 = (00, 11, 01),
    /// linked to their neighbours except around the holes.
    struct LinkedGrid
    {
        // Corners come first, then the holes, then the links, since pairing reads both. A hole
        // keeps its corners and its number and loses just its links, so face f stays in cell f / 2
        // whatever holeEvery is.
        LinkedGrid(int width, int height, int holeEvery) : m_side(width), m_height(height)
        {
            const int n = 2 * width * height;
            m_corners.resize(3 * n);
            for (int f = 0; f < n; ++f)
            {
                // Cells run along x first, two faces to a cell. With width 3, face 7 is in cell 3
                // at x = 0, y = 1, and takes the odd row of c: vertices 4, 9 and 8.
                const int q = f / 2, x = q % width, y = q / width;
                const int c[2][3] = {{vertex(x, y), vertex(x + 1, y), vertex(x + 1, y + 1)},
                                     {vertex(x, y), vertex(x + 1, y + 1), vertex(x, y + 1)}};
                for (int k = 0; k < 3; ++k)
                {
                    m_corners[3 * f + k] = c[f % 2][k];
                }
            }
            m_hole.assign(n, false);
            zvUint32 state = 777;
            // A fixed seed gives the same holes for the same size and holeEvery. A holeEvery of
            // zero ends the loop before the modulo could divide by it.
            for (int f = 0; holeEvery > 0 && f < n; ++f)
            {
                state = state * 1664525u + 1013904223u;
                m_hole[f] = (state >> 8) % zvUint32(holeEvery) == 0;
            }
            // Edge k of face f runs from corner k to corner k + 1; its twin runs the other way.
            std::map<std::pair<int, int>, int> byEnds;
            for (int e = 0; e < 3 * n; ++e)
            {
                // Both triangles of a cell wind the same way, so a directed pair of corners
                // belongs to one edge at most and no entry overwrites another.
                byEnds[{m_corners[e], m_corners[3 * (e / 3) + (e % 3 + 1) % 3]}] = e;
            }
            m_opposite.assign(3 * n, -1);
            for (int e = 0; e < 3 * n; ++e)
            {
                const auto twin = byEnds.find({m_corners[3 * (e / 3) + (e % 3 + 1) % 3], m_corners[e]});
                // Border edges find no twin and stay at -1. A hole on either side cuts the link
                // both ways, so links are mutual. In cell q the diagonal is edge 6q + 2 going down
                // and 6q + 3 going up, and these two are twins.
                if (twin != byEnds.end() && !m_hole[e / 3] && !m_hole[twin->second / 3])
                {
                    m_opposite[e] = twin->second;
                }
            }
        }
        int numFaces() const { return 2 * m_side * m_height; }
        int numVertices() const { return (m_side + 1) * (m_height + 1); }
        // Row by row, m_side + 1 vertices to a row; buildKitMesh must push vertices in this order,
        // as the corners index into its array.
        int vertex(int x, int y) const { return y * (m_side + 1) + x; }
        /// The face holding a point of the grid.
        int faceAt(float px, float py) const
        {
            // The point must lie inside the grid: x equal to m_side would land in the next row.
            // With m_side 10, (2.3, 1.6) is in cell 12, and as 0.6 > 0.3 in its upper face, 25. A
            // point on the diagonal counts as the lower face.
            const int x = int(px), y = int(py);
            return 2 * (y * m_side + x) + (py - float(y) > px - float(x) ? 1 : 0);
        }

        /// Cells along x.
        int m_side;
        int m_height;
        // Three vertex indices per face: 3f + k names both corner k of face f and the edge that
        // starts there.
        std::vector<int> m_corners;
        // The twin of each edge, or -1 on the border and around holes; a twin divided by 3 is the
        // neighbouring face.
        std::vector<int> m_opposite;
        std::vector<bool> m_hole;
    };

    // The caller owns the reference made by new and drops it with removeReference. Faces and edges
    // keep the grid's numbers, so a grid index is also a mesh index.
    zvaiNavMesh* buildKitMesh(const LinkedGrid& grid)
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        for (int y = 0; y <= grid.m_height; ++y)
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
            for (int k = 0; k < 3; ++k)
            {
                const int e = 3 * f + k;
                zvaiNavMesh::Edge& edge = mesh->m_edges[e];
                edge.m_a = grid.m_corners[e];
                edge.m_b = grid.m_corners[3 * f + (k + 1) % 3];
                const int o = grid.m_opposite[e];
                // The twin's index is stored without a section number, and its face is o / 3
                // because each face owns three edges in order.
                edge.m_oppositeEdge = o < 0 ? ZVAI_INVALID_PACKED_KEY : zvUint32(o);
                edge.m_oppositeFace = o < 0 ? ZVAI_INVALID_PACKED_KEY : zvUint32(o / 3);
                edge.m_flags = zvaiNavMesh::EDGE_ORIGINAL;
                edge.m_paddingByte = 0;
                edge.m_userEdgeCost.setBits(0);
            }
        }
        zvAabbUtil::calcAabbOfPoints(mesh->m_vertices.begin(), mesh->getNumVertices(), mesh->m_aabb);
        return mesh;
    }

    /// One section of the grid with its clearance caches.
    struct KitWorld
    {
        // The one instance sits at index 0, the section number that sightInput and the benchmarks
        // below pack into their keys.
        explicit KitWorld(const LinkedGrid& grid)
        {
            m_mesh = buildKitMesh(grid);
            m_instance = new zvaiNavMeshInstance();
            m_instance->init(m_mesh, 1, true);
            m_collection = new zvaiStreamingCollection();
            m_collection->m_isTemporary = true;
            zvaiStreamingCollection::InstanceInfo info;
            info.m_instancePtr = m_instance;
            m_collection->m_instances.pushBack(info);
        }
        // The entry was pushed straight into the array, so it is taken out before the collection
        // goes. The references are then dropped in reverse order of creation.
        ~KitWorld()
        {
            m_collection->m_instances.clear();
            m_collection->removeReference();
            m_instance->removeReference();
            m_mesh->removeReference();
        }

        // These pointers hold the references dropped by the destructor, so a KitWorld must not be
        // copied.
        zvaiNavMesh* m_mesh;
        zvaiNavMeshInstance* m_instance;
        zvaiStreamingCollection* m_collection;
    };

    struct Line
    {
        float m_x0, m_y0, m_x1, m_y1;
    };

    /// Lines about `faces` faces long (two faces per unit), at spread positions and slopes.
    std::vector<Line> makeLines(const LinkedGrid& grid, int faces, int count)
    {
        std::vector<Line> lines;
        // With a fixed seed, equal grids and lengths give equal lines, so the kit and Detour
        // benchmarks time the same set.
        zvUint32 state = 4242;
        const float length = float(faces) * 0.5f;
        // The grid must be wider than length + 2. For 100 faces the strip is 70 wide, the length
        // 50 and room 18, so starts lie between x = 1.013 and 19 and ends stay below 69.
        const float room = float(grid.m_side) - length - 2.0f;
        for (int i = 0; i < count; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // With room 18 the start is 1 + (18k + 13) / 1000. 18k + 13 is odd and so never a
            // multiple of 1000, which keeps starts off the vertical grid lines, where rounding
            // would pick the face.
            const float x0 = 1.0f + room * float((state >> 8) % 1000u) / 1000.0f + 0.013f;
            state = state * 1664525u + 1013904223u;
            const float y0 = 2.0f + float(grid.m_height - 4) * float((state >> 8) % 1000u) / 1000.0f + 0.031f;
            // Seven slopes in turn, the fourth flat. At height 30 a step is 0.548, so a line rises
            // or falls by 1.64 at most.
            const float dy = (float(i % 7) - 3.0f) * 0.0731f * float(grid.m_height) / 4.0f;
            // A start at y = 2.03 with the steepest fall would end near 0.39; the clamp lifts that
            // to 1.05, keeping the end a cell away from the border.
            const float y1 = zvMin2(zvMax2(y0 + dy, 1.05f), float(grid.m_height) - 1.05f);
            lines.push_back({x0, y0, x0 + length, y1});
        }
        return lines;
    }

    // The face keys come from faceAt, so both ends must be inside the grid. A diameter of 0 asks
    // for a line without agent size.
    zvaiLineOfSightUtil::LineOfSightInput sightInput(const LinkedGrid& grid, const Line& l, zvReal diameter)
    {
        zvaiLineOfSightUtil::LineOfSightInput input;
        input.m_startPoint = zvVector4f(l.m_x0, l.m_y0, 0.0f);
        input.m_goalPoint = zvVector4f(l.m_x1, l.m_y1, 0.0f);
        input.m_startFaceKey = zvaiGetPackedKey(0, grid.faceAt(l.m_x0, l.m_y0));
        input.m_goalFaceKey = zvaiGetPackedKey(0, grid.faceAt(l.m_x1, l.m_y1));
        input.m_up = zvVector4f(0.0f, 0.0f, 1.0f);
        input.m_agentInfo.m_diameter = diameter;
        return input;
    }

    bool kitSight(const KitWorld& world, const zvaiLineOfSightUtil::LineOfSightInput& input,
                  zvaiLineOfSightUtil::LineOfSightOutput& output)
    {
        // The same output object serves many lines, so its arrays are emptied here and hold
        // nothing from an earlier line, which would otherwise end up in the hash.
        output.m_visitedEdgesOut.clear();
        output.m_distancesOut.clear();
        output.m_pointsOut.clear();
        return zvaiLineOfSightUtil::checkLineOfSight(*world.m_collection, input, output);
    }

    constexpr int NUM_LINES = 64;
    /// A strip long enough for lines of about `faces` faces, within what one Detour tile links
    /// (neighbour indices below 0x8000).
    LinkedGrid stripFor(int faces, int holeEvery)
    {
        // For 1,000 faces this is 520 x 30 cells, or 31,200 faces, just under 0x8000 = 32,768. At
        // this height the width can grow to 546 at most.
        return LinkedGrid(faces / 2 + 20, 30, holeEvery);
    }
    // About 21 holes in the long strip and 3 in the short one. The kit and Detour benchmarks must
    // share this value to run over the same grid.
    constexpr int HOLE_EVERY = 1500;

    void kitLineOfSight(benchmark::State& state, zvReal diameter)
    {
        zvBench::init();
        const LinkedGrid grid = stripFor(int(state.range(0)), HOLE_EVERY);
        KitWorld world(grid);
        const std::vector<Line> lines = makeLines(grid, int(state.range(0)), NUM_LINES);
        zvaiLineOfSightUtil::LineOfSightOutput output;
        zvUint32 hash = 2166136261u;
        // Multiplying after each xor makes the order of the words count, not just their values.
        auto fold = [&hash](zvUint32 word) { hash = (hash ^ word) * 16777619u; };
        for (const Line& line : lines)
        {
            fold(kitSight(world, sightInput(grid, line, diameter), output) ? 1u : 0u);
            fold(output.m_finalFaceKey);
            // The number of iterations is folded as well, so a walk that reaches the same answer
            // in another number of steps changes the hash.
            fold(zvUint32(output.m_numIterationsOut));
            // Floats are folded by their bits, so a difference in the last bit shows up, and so
            // does 0 against -0.
            fold(std::bit_cast<zvUint32>(output.m_accumulatedDistance));
            for (int c = 0; c < 3; ++c)
                fold(std::bit_cast<zvUint32>(output.m_finalPoint.getComponent(c)));
            for (zvUint32 edge : output.m_visitedEdgesOut)
                fold(edge);
            for (zvReal d : output.m_distancesOut)
                fold(std::bit_cast<zvUint32>(d));
            for (const zvVector4f& point : output.m_pointsOut)
                for (int c = 0; c < 3; ++c)
                    fold(std::bit_cast<zvUint32>(point.getComponent(c)));
        }
        int i = 0, clear = 0;
        for (auto _ : state)
        {
            // The hash pass has already walked each line once, so anything the walk caches is
            // filled by now. Building the input is part of the measured time.
            clear += kitSight(world, sightInput(grid, lines[i], diameter), output);
            i = (i + 1) % NUM_LINES;
        }
        // The share of walks that came out clear. It can shift slightly between runs, as the
        // iterations need not be a multiple of NUM_LINES.
        state.counters["clear"] = double(clear) / double(state.iterations());
        state.counters["sight_hash"] = double(hash);
        state.SetItemsProcessed(state.iterations());
    }

    void BM_KitLineOfSight(benchmark::State& state)
    {
        kitLineOfSight(state, 0.0f);
    }

    void BM_KitLineOfSightWithRadius(benchmark::State& state)
    {
        // A diameter of 0.6 in cells one unit wide, so an agent fits through an open cell but not
        // arbitrarily close to a border.
        kitLineOfSight(state, 0.6f);
    }

    /// Crossings of random faces from one edge to the next, at a diameter of 1.
    void faceCrossings(benchmark::State& state, bool cold)
    {
        zvBench::init();
        const LinkedGrid grid(int(state.range(0)), int(state.range(0)), 50);
        KitWorld world(grid);
        const zvaiNavMeshInstance& instance = *world.m_instance;
        // Pausing the timer has a cost of its own; a large batch between pauses spreads it thin.
        constexpr int BATCH = 1024;
        std::vector<int> faces;
        zvUint32 s = 99;
        for (int i = 0; i < BATCH; ++i)
        {
            s = s * 1664525u + 1013904223u;
            // Faces are drawn with repeats, and holes can be drawn too, since a crossing stays
            // within one face.
            faces.push_back(int((s >> 8) % zvUint32(grid.numFaces())));
        }
        const zvVector4f up(0.0f, 0.0f, 1.0f);
        auto crossAll = [&]()
        {
            zvaiSectionAccessor accessor(*world.m_collection);
            int passed = 0;
            for (int f : faces)
            {
                const zvaiNavMesh::Face& face = instance.getFace(f);
                const int ex = face.m_startEdgeIndex, ey = face.m_startEdgeIndex + 1;
                zvVector4f ea, eb, xa, xb;
                instance.getEdgePointsWorld(ex, ea, eb);
                instance.getEdgePointsWorld(ey, xa, xb);
                // The entry edge's ends go in swapped, as eb and ea, which is the direction its
                // twin in the neighbouring face runs; the exit edge keeps its own direction.
                passed += zvaiNavMeshTraversalUtils::checkFaceCrossingClearance(
                    1.0f, accessor, zvaiGetPackedKey(0, f), face, up, instance.getEdge(ex), instance.getEdge(ey),
                    zvaiGetPackedKey(0, ex), zvaiGetPackedKey(0, ey), eb, ea, xa, xb);
            }
            return passed;
        };
        if (!cold)
        {
            // One untimed pass over the same faces, so that the timed passes start with their
            // clearances filled.
            crossAll();
        }
        int passed = 0;
        for (auto _ : state)
        {
            if (cold)
            {
                state.PauseTiming();
                // Cold means cold at the start of a batch: a face that repeats, or shares a vertex
                // with an earlier one, may find values computed moments before.
                world.m_instance->resetVertexClearances();
                state.ResumeTiming();
            }
            passed += crossAll();
        }
        state.counters["passed"] = double(passed) / double(state.iterations() * BATCH);
        state.SetItemsProcessed(state.iterations() * BATCH);
    }

    void BM_KitFaceCrossingCold(benchmark::State& state)
    {
        faceCrossings(state, true);
    }

    void BM_KitFaceCrossingWarm(benchmark::State& state)
    {
        faceCrossings(state, false);
    }

    /// A grid of about `vertices` vertices.
    int sideForVertices(int vertices)
    {
        int side = 1;
        // The test looks one step ahead, so the loop ends at the largest side with (side + 1)^2 <=
        // vertices. 100,000 gives side 315, or 99,856 vertices; anything below 9 gives side 1.
        while ((side + 2) * (side + 2) <= vertices)
        {
            ++side;
        }
        return side;
    }

    void BM_KitBulkVertexClearances(benchmark::State& state)
    {
        zvBench::init();
        const int side = sideForVertices(int(state.range(0)));
        const LinkedGrid grid(side, side, 50);
        KitWorld world(grid);
        const zvVector4f up(0.0f, 0.0f, 1.0f);
        for (auto _ : state)
        {
            // The reset is timed here and in the flood benchmark alike, so it weighs on both sides
            // of the comparison.
            world.m_instance->resetVertexClearances();
            zvaiNavMeshTraversalUtils::calcGlobalVertexClearances(*world.m_instance, up);
        }
        state.SetItemsProcessed(state.iterations() * world.m_instance->getNumVertices());
    }

    void BM_KitFloodVertexClearances(benchmark::State& state)
    {
        zvBench::init();
        const int side = sideForVertices(int(state.range(0)));
        const LinkedGrid grid(side, side, 50);
        KitWorld world(grid);
        const zvaiNavMeshInstance& instance = *world.m_instance;
        const zvVector4f up(0.0f, 0.0f, 1.0f);
        // One face and edge starting at each vertex.
        std::vector<std::pair<int, int>> starts(instance.getNumVertices(), {-1, -1});
        for (int f = 0; f < instance.getNumFaces(); ++f)
        {
            for (int k = 0; k < 3; ++k)
            {
                // Later faces overwrite earlier ones, so a vertex keeps an edge of its
                // highest-numbered face. 3 * f + k is valid because buildKitMesh starts face f at
                // edge 3f.
                starts[instance.getEdge(3 * f + k).m_a] = {f, 3 * f + k};
            }
        }
        for (auto _ : state)
        {
            world.m_instance->resetVertexClearances();
            zvaiSectionAccessor accessor(*world.m_collection);
            for (const auto& [f, e] : starts)
            {
                if (f < 0)
                {
                    continue;
                }
                zvSimdReal value;
                zvaiNavMeshTraversalUtils::computeVertexGlobalClearance(value, accessor, zvaiGetPackedKey(0, f),
                                                                        instance.getEdge(e), up,
                                                                        zvSimdReal(instance.m_maxGlobalClearance));
            }
        }
        state.SetItemsProcessed(state.iterations() * instance.getNumVertices());
    }

#if ZV_BENCH_HAVE_DETOUR
    /// The grid as one Detour tile, y up there; null when Detour refuses it.
    struct DetourWorld
    {
        explicit DetourWorld(const LinkedGrid& grid)
        {
            const int nv = grid.numVertices();
            const int np = grid.numFaces();
            const int nvp = 3;
            // Each polygon takes 2 * nvp entries: its vertices, then the neighbour across each
            // edge. The flag of 1 is needed because a default dtQueryFilter rejects polygons with
            // no flag set.
            std::vector<unsigned short> verts(3 * nv), polys(2 * nvp * np), flags(np, 1);
            std::vector<unsigned char> areas(np, 0);
            for (int y = 0; y <= grid.m_height; ++y)
            {
                for (int x = 0; x <= grid.m_side; ++x)
                {
                    const int v = grid.vertex(x, y);
                    // The kit's y becomes Detour's z. With cs = 1 and bmin at the origin, these
                    // integers are also world coordinates.
                    verts[3 * v] = (unsigned short)x;
                    verts[3 * v + 1] = 0;
                    verts[3 * v + 2] = (unsigned short)y;
                }
            }
            for (int f = 0; f < np; ++f)
            {
                for (int k = 0; k < 3; ++k)
                {
                    // Detour winds the other way round seen from above.
                    const int e = 3 * f + (2 - k);
                    // Corner 0 stays and the other two swap, giving 0, 2, 1. Detour's edge 0 then
                    // joins corners 0 and 2, which is the kit's edge 2, hence the 2 - k in e.
                    polys[2 * nvp * f + k] = (unsigned short)grid.m_corners[3 * f + (3 - k) % 3];
                    const int o = grid.m_opposite[e];
                    // A neighbour's index, or a border edge.
                    polys[2 * nvp * f + nvp + k] = o < 0 ? 0x800F : (unsigned short)(o / 3);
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
            params.bmin[0] = 0.0f;
            params.bmin[1] = 0.0f;
            params.bmin[2] = 0.0f;
            params.bmax[0] = float(grid.m_side);
            params.bmax[1] = 1.0f;
            params.bmax[2] = float(grid.m_height);
            params.walkableHeight = 2.0f;
            params.cs = 1.0f;
            params.ch = 1.0f;
            params.buildBvTree = true;
            unsigned char* data = nullptr;
            int size = 0;
            m_mesh = dtAllocNavMesh();
            m_query = dtAllocNavMeshQuery();
            // Each step runs only if the one before it succeeded. DT_TILE_FREE_DATA hands the data
            // to the mesh, which frees it.
            m_ok = dtCreateNavMeshData(&params, &data, &size) &&
                   dtStatusSucceed(m_mesh->init(data, size, DT_TILE_FREE_DATA)) &&
                   dtStatusSucceed(m_query->init(m_mesh, 2048));
            // The base has polygon index 0, so or-ing in a face number gives that face's
            // reference, as polygons keep the order they were passed in. Without a tile it is 0,
            // so m_ok must be checked before calling clear.
            m_base = m_ok ? m_mesh->getPolyRefBase(m_mesh->getTileAt(0, 0, 0)) : 0;
        }
        ~DetourWorld()
        {
            // The query points into the mesh, so it is freed first.
            dtFreeNavMeshQuery(m_query);
            dtFreeNavMesh(m_mesh);
        }
        /// Whether the ray from the line's start reaches its end.
        bool clear(const LinkedGrid& grid, const Line& l, dtPolyRef* path, int maxPath) const
        {
            const float from[3] = {l.m_x0, 0.0f, l.m_y0};
            const float to[3] = {l.m_x1, 0.0f, l.m_y1};
            float t = 0.0f, normal[3];
            int count = 0;
            m_query->raycast(m_base | dtPolyRef(grid.faceAt(l.m_x0, l.m_y0)), from, to, &m_filter, &t, normal, path,
                             &count, maxPath);
            // Detour sets t to FLT_MAX when the ray reaches its end and to a fraction of the way
            // when a wall stops it.
            return t == FLT_MAX;
        }

        dtNavMesh* m_mesh;
        dtNavMeshQuery* m_query;
        dtQueryFilter m_filter;
        dtPolyRef m_base;
        bool m_ok;
    };

    void BM_DetourRaycast(benchmark::State& state)
    {
        zvBench::init();
        const LinkedGrid grid = stripFor(int(state.range(0)), HOLE_EVERY);
        DetourWorld detour(grid);
        if (!detour.m_ok)
        {
            state.SkipWithError("Detour refused the tile");
            return;
        }
        KitWorld kit(grid);
        const std::vector<Line> lines = makeLines(grid, int(state.range(0)), NUM_LINES);
        // Well above the roughly 1,000 faces of the longest lines, so the path is not cut short.
        std::vector<dtPolyRef> path(4096);
        zvaiLineOfSightUtil::LineOfSightOutput output;
        for (const Line& l : lines)
        {
            // Agreement is checked line by line before timing, because a ray that stops early is
            // cheaper and the two rates would not compare.
            if (detour.clear(grid, l, path.data(), int(path.size())) !=
                kitSight(kit, sightInput(grid, l, 0.0f), output))
            {
                state.SkipWithError("Detour and the kit disagree on a line");
                return;
            }
        }
        int i = 0, clear = 0;
        for (auto _ : state)
        {
            clear += detour.clear(grid, lines[i], path.data(), int(path.size()));
            i = (i + 1) % NUM_LINES;
        }
        state.counters["clear"] = double(clear) / double(state.iterations());
        state.SetItemsProcessed(state.iterations());
    }

    BENCHMARK(BM_DetourRaycast)->Arg(100)->Arg(1000);
#endif

    BENCHMARK(BM_KitLineOfSight)->Arg(100)->Arg(1000);
    BENCHMARK(BM_KitLineOfSightWithRadius)->Arg(100)->Arg(1000);
    // 300 is the side of a square grid, so 180,000 faces, unlike the line benchmarks, whose
    // argument is faces per line.
    BENCHMARK(BM_KitFaceCrossingCold)->Arg(300);
    BENCHMARK(BM_KitFaceCrossingWarm)->Arg(300);
    BENCHMARK(BM_KitBulkVertexClearances)->Arg(100000)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_KitFloodVertexClearances)->Arg(100000)->Unit(benchmark::kMillisecond);
} // namespace

ZV_BENCHMARK_MAIN();
