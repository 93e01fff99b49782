// Nav-mesh erosion on floors of 10^3, 10^4 and 10^5 unit quads with one-cell
// holes (2 %), r 0.5, in ordinary mode and as a mesh that climbs walls; beside the polygon clipper's round inward
// offset of the same outline, and Recast's rcErodeWalkableArea on a compact heightfield of the same floor at cell size
// r / 4 (and its regions, contours and polygon mesh after it). Items: faces. Counter "area": the walkable area left,
// m^2; the kit's stage counters (ms, from one recorded run): making the cutters, the cut, the clean-up and the
// compaction.

#include <Support/BenchSupport.h>

#include <Ai/Internal/NavMesh/Erosion/zvaiNavMeshErosion.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/Platform/zvPlatform.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTimerCapture.h>

#if defined(ZV_BENCH_HAVE_CLIPPER)
#include <polyclipping/clipper.hpp>
#endif
#if defined(ZV_BENCH_HAVE_RECAST)
#include <Recast.h>
#endif

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // In metres, one unit being one cell's side. The Recast benchmarks express the same radius as
    // 4 cells of m_cs, so the literal 4 there must change with the divisor in m_cs.
    const float s_radius = 0.5f;

    /// n x n unit cells, 2 % of them (seeded) left out.
    zvaiTest::GridOptions floorOptions(int faces)
    {
        zvaiTest::GridOptions options;
        // Rounds to the nearest square floor: 1000 faces give n = 32, so 1024 cells, and 100000
        // give n = 316, so 99856.
        const int n = int(std::lround(std::sqrt(double(faces))));
        options.m_nx = n;
        options.m_ny = n;
        options.m_faceDataStriding = 0;
        options.m_edgeDataStriding = 0;
        // The fixed seed and the plain modulo give the same holes for the same size, so the kit,
        // Clipper and Recast all erode one floor.
        std::mt19937 rng(7);
        for (int i = 0; i < n * n / 50; i++)
        {
            // A cell can be drawn twice and stays one hole, so the share left out can fall
            // slightly below 2 %. For n = 32 there are 20 draws.
            options.m_holes.push_back(int(rng() % zvUint32(n * n)));
        }
        return options;
    }

    bool isHole(const zvaiTest::GridOptions& o, int c)
    {
        // A linear search for each cell, so a whole floor costs cells times holes. Its callers run
        // it during set-up, before their timed loops.
        for (int h : o.m_holes)
        {
            if (h == c)
            {
                return true;
            }
        }
        return false;
    }

    /// Milliseconds per named timer of one run recorded in the calling thread's monitor stream.
    class StageTimes
    {
    public:
        // Notes whether the thread already had a stream before creating one, so that the
        // destructor quits only a stream made here. The 64 MiB size still fits the int that
        // setStaticBuffer is given.
        StageTimes() : m_created(zvMonitorStream::getInstance() == ZV_NULL), m_buffer(size_t(64) << 20)
        {
            if (m_created)
            {
                zvMonitorStream::init();
            }
            zvMonitorStream::getInstance()->setStaticBuffer(m_buffer.data(), int(m_buffer.size()), false);
        }
        ~StageTimes()
        {
            // Detaches the buffer while m_buffer is still alive. Members are destroyed after this
            // body, and the stream must not keep a pointer into freed memory.
            zvMonitorStream::getInstance()->setStaticBuffer(ZV_NULL, 0, false);
            if (m_created)
            {
                zvMonitorStream::quit();
            }
        }
        // A copy would detach the buffer and quit the stream a second time, while the stream
        // points into the first object's buffer.
        StageTimes(const StageTimes&) = delete;
        StageTimes& operator=(const StageTimes&) = delete;

        /// Each begin ("Tt" name) paired with the next end at its depth; runs of one name summed.
        std::map<std::string, double> read() const
        {
            std::map<std::string, double> ms;
            // Stack of timers begun and not yet ended, innermost last. An outer timer's total
            // therefore includes the timers nested in it.
            std::vector<std::pair<std::string, zvUint32>> open;
            const double toMs = 1000.0 / double(zvPlatform::getHighResFrequency());
            const zvMonitorStream* stream = zvMonitorStream::getInstance();
            for (const char* p = stream->m_start; p < stream->m_end;)
            {
                const char* label;
                // Copied out with memcpy because the stream is raw bytes, with no promise that p
                // is aligned for a pointer.
                std::memcpy(&label, p, sizeof(label));
                // So small a value is not taken for a label's address. It is stepped over as eight
                // bytes and never dereferenced.
                if (reinterpret_cast<zvUlong>(label) <= 255)
                {
                    p += 8;
                    continue;
                }
                zvMonitorStream::TimerCommand c;
                std::memcpy(&c, p, sizeof(c));
                if (label[0] == 'T')
                {
                    // The name starts after the two-character tag, so "TtCompact" is stored as
                    // "Compact".
                    open.push_back({label + 2, c.m_time0});
                }
                else if (label[0] == 'E' && !open.empty())
                {
                    // Unsigned 32-bit subtraction stays right when the counter wraps once: a begin
                    // at 0xFFFFFFF0 and an end at 0x10 give 32 ticks.
                    ms[open.back().first] += double(zvUint32(c.m_time0 - open.back().second)) * toMs;
                    open.pop_back();
                }
                // Entries differ in length by their first letter, so a wrong size here would
                // misread everything after it.
                p += zvTest::TimerCapture::entrySize(label[0]);
            }
            return ms;
        }

    private:
        bool m_created;
        std::vector<char> m_buffer;
    };

    /// The floor eroded in ordinary mode or, with climbing, as a mesh that climbs walls (bands and fans carried
    /// over the surface by unfolding, 3-D welds).
    void erodeFloor(benchmark::State& state, bool climbing)
    {
        zvModuleRegistration::registerModule();
        const zvaiTest::GridOptions options = floorOptions(int(state.range(0)));
        zvaiNavMesh mesh;
        zvaiTest::buildGrid(mesh, options);
        // Reference counted, so it lives on the heap and is let go with removeReference at the
        // end, not with delete.
        zvaiNavMeshGenerationSettings* settings = new zvaiNavMeshGenerationSettings();
        settings->m_up = zvVector4f(0.0f, 0.0f, 1.0f, 0.0f);
        // The setting is a full width, hence twice the radius: 1.0 for r = 0.5.
        settings->m_minCharacterWidth = 2.0f * s_radius;
        if (climbing)
        {
            // Climbing is switched on in two places, as a flag on the input mesh and as an option
            // in the settings.
            mesh.m_flags = zvaiNavMesh::MESH_CLIMBING;
            settings->m_wallClimbingSettings.m_enableWallClimbing = true;
        }
        double area = 0.0;
        for (auto _ : state)
        {
            zvaiNavMesh out;
            if (zvaiNavMeshErosion::erodeNavMesh(mesh, *settings, out, ZV_NULL) != ZV_SUCCESS)
            {
                state.SkipWithError("erosion failed");
                break;
            }
            area = zvaiTest::meshAreaXY(out);
        }
        // One more run, outside the timing, for the stages.
        {
            // Recording starts only now, so that writing the monitor stream adds nothing to the
            // measured runs.
            StageTimes stages;
            zvaiNavMesh out;
            zvaiNavMeshErosion::erodeNavMesh(mesh, *settings, out, ZV_NULL);
            // Has to be read while stages is alive, since its destructor takes the buffer away
            // from the stream. The names looked up below must match the kit's timer names exactly;
            // one that was not recorded reads as 0.
            std::map<std::string, double> ms = stages.read();
            state.counters["make_ms"] = ms["Make cutters"];
            state.counters["cut_ms"] = ms["Cut instance"];
            state.counters["cleanup_ms"] = ms["Clean up"];
            state.counters["compact_ms"] = ms["Compact"];
        }
        settings->removeReference();
        state.SetItemsProcessed(state.iterations() * int64_t(mesh.getNumFaces()));
        state.counters["area"] = area;
    }

    void BM_KitErodeNavMesh(benchmark::State& state)
    {
        erodeFloor(state, false);
    }
    BENCHMARK(BM_KitErodeNavMesh)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

    void BM_KitErodeNavMeshWallClimbing(benchmark::State& state)
    {
        erodeFloor(state, true);
    }
    BENCHMARK(BM_KitErodeNavMeshWallClimbing)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_CLIPPER)
    /// The union of the cells, offset inward by r with round joins (arc tolerance 0.1 r); the union is
    /// built once, only the offset is timed.
    void BM_ClipperOffset(benchmark::State& state)
    {
        const zvaiTest::GridOptions o = floorOptions(int(state.range(0)));
        // Clipper works on integer coordinates, so one metre becomes 10000 units and r becomes
        // 5000.
        const double scale = 1e4;
        ClipperLib::Paths squares;
        for (int c = 0; c < o.m_nx * o.m_ny; c++)
        {
            if (isHole(o, c))
            {
                continue;
            }
            // Cells are numbered row by row: with n = 32, cell 33 is x = 1, y = 1 and its square
            // runs from (10000, 10000) to (20000, 20000).
            const ClipperLib::cInt x = c % o.m_nx, y = c / o.m_nx, s = ClipperLib::cInt(scale);
            squares.push_back({{x * s, y * s}, {(x + 1) * s, y * s}, {(x + 1) * s, (y + 1) * s}, {x * s, (y + 1) * s}});
        }
        ClipperLib::Clipper c;
        c.AddPaths(squares, ClipperLib::ptSubject, true);
        ClipperLib::Paths outline;
        // The squares all turn the same way, so under the non-zero rule shared edges vanish and
        // the missing cells remain as holes of opposite orientation.
        c.Execute(ClipperLib::ctUnion, outline, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        double area = 0.0;
        for (auto _ : state)
        {
            // The arc tolerance comes to 500 units, or 0.05 m. The first argument is the miter
            // limit, which round joins do not use.
            ClipperLib::ClipperOffset offset(2.0, 0.1 * s_radius * scale);
            offset.AddPaths(outline, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
            ClipperLib::Paths eroded;
            // A negative delta moves the outer loops inward and widens the holes.
            offset.Execute(eroded, -s_radius * scale);
            area = 0.0;
            for (const ClipperLib::Path& p : eroded)
            {
                // The area is signed and holes count negative, so the plain sum is the net area
                // left.
                area += ClipperLib::Area(p);
            }
        }
        state.SetItemsProcessed(state.iterations() * int64_t(squares.size()));
        // Back from square units to square metres: 1e8 units to one.
        state.counters["area"] = area / (scale * scale);
    }
    BENCHMARK(BM_ClipperOffset)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
#endif

#if defined(ZV_BENCH_HAVE_RECAST)
    /// The floor rasterised at r / 4 (Recast is y-up) into a compact heightfield, rebuilt for every run
    /// outside the timing.
    struct RecastFloor
    {
        explicit RecastFloor(int faces) : m_options(floorOptions(faces))
        {
            const int n = m_options.m_nx;
            for (int y = 0; y <= n; y++)
            {
                for (int x = 0; x <= n; x++)
                {
                    // The floor's second axis goes into Recast's z, leaving y = 0 as the height.
                    // Corners of holes are stored too, which keeps the index arithmetic below
                    // regular.
                    m_verts.insert(m_verts.end(), {float(x), 0.0f, float(y)});
                }
            }
            for (int c = 0; c < n * n; c++)
            {
                if (isHole(m_options, c))
                {
                    continue;
                }
                // A row has n + 1 vertices. With n = 32, cell 33 starts at v = 34, and its other
                // corners are 35, 67 and 68.
                const int v = (c / n) * (n + 1) + c % n;
                // Both triangles are wound so that their normals point up, along +y.
                m_tris.insert(m_tris.end(), {v, v + n + 2, v + 1, v, v + n + 1, v + n + 2});
                // Counted rather than computed from the hole list, which may name a cell twice.
                m_faces++;
            }
            // One area per triangle, set to walkable directly, so no slope test takes part.
            m_areas.assign(m_tris.size() / 3, RC_WALKABLE_AREA);
            rcCalcBounds(m_verts.data(), int(m_verts.size() / 3), m_bmin, m_bmax);
            // The floor is flat, so its computed bounds have no height; the raised top gives the
            // heightfield a vertical range.
            m_bmax[1] = 1.0f;
            rcCalcGridSize(m_bmin, m_bmax, m_cs, &m_w, &m_h);
        }
        rcCompactHeightfield* build(rcContext& ctx) const
        {
            rcHeightfield* hf = rcAllocHeightfield();
            rcCompactHeightfield* chf = rcAllocCompactHeightfield();
            // The chain stops at the first step that fails. With layers of 0.05 m, the 40 and 6
            // passed to the last step mean a walkable height of 2 m and a climb of 0.3 m.
            const bool ok = rcCreateHeightfield(&ctx, *hf, m_w, m_h, m_bmin, m_bmax, m_cs, 0.05f) &&
                            rcRasterizeTriangles(&ctx, m_verts.data(), int(m_verts.size() / 3), m_tris.data(),
                                                 m_areas.data(), int(m_areas.size()), *hf, 1) &&
                            rcBuildCompactHeightfield(&ctx, 40, 6, *hf, *chf);
            // Needed only to make the compact heightfield, so it is freed on success and failure
            // alike. The caller owns the returned chf and must free it; null means a step failed.
            rcFreeHeightField(hf);
            if (!ok)
            {
                rcFreeCompactHeightfield(chf);
                return nullptr;
            }
            return chf;
        }
        static double walkableArea(const rcCompactHeightfield& chf)
        {
            int n = 0;
            for (int i = 0; i < chf.spanCount; i++)
            {
                n += chf.areas[i] != RC_NULL_AREA ? 1 : 0;
            }
            // Each span left covers one cell of 0.125 m by 0.125 m, so 64 spans make one square
            // metre.
            return double(n) * chf.cs * chf.cs;
        }

        zvaiTest::GridOptions m_options;
        std::vector<float> m_verts;
        std::vector<int> m_tris;
        std::vector<unsigned char> m_areas;
        int m_faces = 0;
        float m_cs = s_radius / 4.0f;
        float m_bmin[3], m_bmax[3];
        int m_w = 0, m_h = 0;
    };

    void BM_RecastErodeWalkableArea(benchmark::State& state)
    {
        const RecastFloor floor(int(state.range(0)));
        rcContext ctx(false);
        double area = 0.0;
        for (auto _ : state)
        {
            // Erosion changes the heightfield in place, so every run needs a fresh one, built with
            // the clock stopped.
            state.PauseTiming();
            rcCompactHeightfield* chf = floor.build(ctx);
            state.ResumeTiming();
            if (chf == nullptr)
            {
                state.SkipWithError("Recast could not build the compact heightfield");
                break;
            }
            // The radius is in cells: 4 times 0.125 m is the 0.5 m used by the other benchmarks.
            rcErodeWalkableArea(&ctx, 4, *chf);
            state.PauseTiming();
            area = RecastFloor::walkableArea(*chf);
            rcFreeCompactHeightfield(chf);
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * int64_t(floor.m_faces));
        state.counters["area"] = area;
    }
    BENCHMARK(BM_RecastErodeWalkableArea)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

    /// After the erosion: distance field, regions, contours and the polygon mesh.
    void BM_RecastRegionsToPolyMesh(benchmark::State& state)
    {
        const RecastFloor floor(int(state.range(0)));
        rcContext ctx(false);
        for (auto _ : state)
        {
            state.PauseTiming();
            rcCompactHeightfield* chf = floor.build(ctx);
            if (chf == nullptr)
            {
                state.SkipWithError("Recast could not build the compact heightfield");
                break;
            }
            // Done while the clock is stopped, because only the stages that follow erosion are
            // measured here.
            rcErodeWalkableArea(&ctx, 4, *chf);
            rcContourSet* cset = rcAllocContourSet();
            rcPolyMesh* pmesh = rcAllocPolyMesh();
            state.ResumeTiming();
            // The order is fixed: regions grow from the distance field, contours trace the
            // regions, and the mesh is built from the contours. The 6 is the most vertices a
            // polygon may have.
            const bool ok = rcBuildDistanceField(&ctx, *chf) && rcBuildRegions(&ctx, *chf, 0, 8, 20) &&
                            rcBuildContours(&ctx, *chf, 1.3f, 12, *cset) && rcBuildPolyMesh(&ctx, *cset, 6, *pmesh);
            state.PauseTiming();
            if (!ok)
            {
                // Only marks the error; the loop is left further down, after the mesh, the
                // contours and the heightfield have been freed.
                state.SkipWithError("Recast could not build the polygon mesh");
            }
            rcFreePolyMesh(pmesh);
            rcFreeContourSet(cset);
            rcFreeCompactHeightfield(chf);
            state.ResumeTiming();
            if (!ok)
            {
                break;
            }
        }
        state.SetItemsProcessed(state.iterations() * int64_t(floor.m_faces));
    }
    BENCHMARK(BM_RecastRegionsToPolyMesh)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
