// The nav-mesh cutter's bookkeeping and upkeep on one section of 10^5 unit
// quads with 100 faces cut as single pieces: resolving persistent keys,
// gathering the pieces' edges along original edges, and each clearance
// reset method after those 100 faces changed. Then one obstacle's silhouette
// from seeded clouds of 8, 28 and 128 points under a rotation: the 2-D
// routine and the point-cloud generator, beside a 2-D hull followed by a
// mitred polygon offset of the same points. Last, applying four-piece cut
// records to 100 and 1,000 faces of a 10^4-face grid and restoring them, and
// matching one pair of cut edges that share only part of their length.
// Per step, a 100 m floor with 1, 50 and 200 moving boxes cut by the world,
// beside the same floor in a tile cache whose box obstacles move, both also
// over fixed runs of 256 and 4,096 steps, and the re-path across either once
// the boxes have walked. And 50 or 200 physics
// boxes dropped onto two sections, the bridge's silhouette step while they
// fall and once they rest, beside the tile cache fed the same bodies' boxes.

#include <Support/AiPathWorlds.h>
#include <Support/BenchSupport.h>
#include <Support/PlanarGeometryHash.h>
#include <Support/Ai/zvaiReferenceFaceCutter.h>

#include <NavMesh/zvaiNavMeshTestMeshes.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeNavMeshQueryMediator.h>
#include <Ai/Internal/FaceCutter/zvaiAbstractFaceCutter.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutterHelper.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Ai/PhysicsBridge/zvaiPhysicsBridgeTestScene.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>

#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiConvex2dUtils.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiPointCloudSilhouetteGenerator.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_TILE_CACHE)
#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourNode.h>
#include <DetourTileCache.h>
#include <DetourTileCacheBuilder.h>
#include <Recast.h>
#endif

#if defined(ZV_BENCH_HAVE_CGAL) && defined(ZV_BENCH_HAVE_CLIPPER)
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/convex_hull_2.h>
#include <polyclipping/clipper.hpp>
#endif

namespace
{
    typedef zvaiNavMeshCutter Cutter;

    /// One section of unit quads and the cutter over it.
    struct GridSection
    {
        GridSection(int width, int height)
        {
            zvBench::init();
            zvModuleRegistration::registerModule();
            m_mesh = new zvaiNavMesh();
            zvaiTest::buildGrid(*m_mesh, width, height);
            m_mediator = zvaiNavMeshUtils::setupQueryMediator(*m_mesh);
            m_collection = new zvaiStreamingCollection();
            m_instance = new zvaiNavMeshInstance();
            m_instance->init(m_mesh, 1, true);
            m_collection->addInstance(m_instance, m_mediator);
            m_cutter = new Cutter();
            zvVector4f up;
            up.set(0.0f, 0.0f, 1.0f, 0.0f);
            m_cutter->init(up, m_collection);
            m_cutter->m_performValidationChecks = false;
            m_cutter->addSection(m_instance->getRuntimeId(), m_instance, false);
        }
        ~GridSection()
        {
            m_cutter->removeReference();
            m_collection->clear();
            m_instance->setRuntimeId(-1);
            m_instance->removeReference();
            m_collection->removeReference();
            m_mediator->removeReference();
            m_mesh->removeReference();
        }

        /// Restores every cut face the way a cutting step does.
        void restoreAll()
        {
            zvArray<zvUint32> keys;
            const zvArray<zvInt32>& magic = m_cutter->m_meshInfos[0].m_magic;
            for (int f = 0; f < m_instance->getNumOriginalFaces(); ++f)
            {
                if (magic[f] != Cutter::FACE_NOT_CUT)
                {
                    keys.pushBack(zvaiGetPackedKey(0, f));
                }
            }
            Cutter::SavedConnectivity changed;
            zvArray<zvUint32> extra;
            m_cutter->prepareUncut(keys, keys, changed, extra);
            zvArray<zvInt32> sections;
            sections.pushBack(0);
            m_cutter->uncutFaces(sections, keys, false);
            for (int i = 0; i < changed.m_storage.getCapacity(); ++i)
            {
                if (changed.m_storage.isSlotUsed(i))
                {
                    m_cutter->m_connectivityInfo.m_storage.insert(changed.m_storage.m_elem[i]);
                }
            }
            changed.m_storage.clearAndDeallocate();
            keys.clearAndDeallocate();
            extra.clearAndDeallocate();
            sections.clearAndDeallocate();
        }

        zvaiNavMesh* m_mesh;
        zvaiStaticTreeNavMeshQueryMediator* m_mediator;
        zvaiStreamingCollection* m_collection;
        zvaiNavMeshInstance* m_instance;
        Cutter* m_cutter;
    };

    /// One 400 x 250 grid section with 100 scattered faces cut into single pieces.
    struct CutSection : GridSection
    {
        CutSection() : GridSection(400, 250)
        {
            std::mt19937 random(11);
            while (int(m_cut.size()) < 100)
            {
                const int f = int(random() % zvUint32(m_mesh->getNumFaces()));
                if (m_instance->getFaceFlags(f) != 0)
                {
                    continue;
                }
                zvaiNavMeshCutterHelper::EdgeToNewFacesMap edgeMap;
                zvaiNavMeshCutterHelper::cutFaceAsSinglePiece(*m_collection, zvaiGetPackedKey(0, f),
                                                              ZVAI_INVALID_PACKED_KEY, m_cutter->m_connectivityInfo,
                                                              m_cutter->m_meshInfos[0].m_magic, edgeMap);
                zvaiNavMeshCutterHelper::clearEdgeMap(edgeMap);
                m_cut.push_back(zvaiGetPackedKey(0, f));
            }
        }

        void resetClearance(benchmark::State& state, Cutter::ClearanceResetMethod method)
        {
            m_cutter->m_clearanceResetMethod = zvUint8(method);
            zvArray<zvInt32> updated;
            updated.pushBack(0);
            zvSetUint32 userEdgeSections;
            zvArray<zvUint32> changed;
            for (zvUint32 key : m_cut)
            {
                changed.pushBack(key);
            }
            for (auto _ : state)
            {
                m_cutter->resetClearanceCaches(updated, userEdgeSections, changed);
                benchmark::ClobberMemory();
            }
            state.SetItemsProcessed(state.iterations() * changed.getSize());
            updated.clearAndDeallocate();
            changed.clearAndDeallocate();
        }

        std::vector<zvUint32> m_cut;
    };

    void BM_CutterResolvePersistentFaceKeys(benchmark::State& state)
    {
        CutSection s;
        // Keys of the pieces and of as many uncut faces.
        std::vector<zvaiPersistentFaceKey> keys;
        for (zvUint32 original : s.m_cut)
        {
            zvaiPersistentFaceKey key;
            Cutter::makePersistentFaceKey(s.m_cutter, s.m_cutter->getFirstCutFaceKey(original), key);
            keys.push_back(key);
            Cutter::makePersistentFaceKey(s.m_cutter, original + 1, key);
            keys.push_back(key);
        }
        for (auto _ : state)
        {
            zvUint32 sum = 0;
            for (const zvaiPersistentFaceKey& key : keys)
            {
                sum += Cutter::resolvePersistentFaceKey(s.m_cutter, key);
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * zvInt64(keys.size()));
    }

    void BM_CutterGatherCutEdges(benchmark::State& state)
    {
        CutSection s;
        zvArray<Cutter::FaceEdgePair> pairs;
        for (auto _ : state)
        {
            for (zvUint32 original : s.m_cut)
            {
                const zvaiNavMesh::Face& face = s.m_instance->getFace(int(zvaiGetIndexFromPacked(original)));
                for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
                {
                    pairs.clear();
                    s.m_cutter->gatherCutEdges(zvaiGetPackedKey(0, e), original, pairs, Cutter::GATHER_ALL_EDGES);
                    benchmark::DoNotOptimize(pairs.begin());
                }
            }
        }
        state.SetItemsProcessed(state.iterations() * zvInt64(s.m_cut.size()) * 4);
        pairs.clearAndDeallocate();
    }

    void BM_CutterResetClearanceAll(benchmark::State& state)
    {
        CutSection s;
        s.resetClearance(state, Cutter::CLEARANCE_RESET_ALL);
    }

    void BM_CutterResetClearanceMediator(benchmark::State& state)
    {
        CutSection s;
        s.resetClearance(state, Cutter::CLEARANCE_RESET_MEDIATOR);
    }

    void BM_CutterResetClearanceFloodFill(benchmark::State& state)
    {
        CutSection s;
        s.resetClearance(state, Cutter::CLEARANCE_RESET_FLOODFILL);
    }
} // namespace

BENCHMARK(BM_CutterResolvePersistentFaceKeys)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CutterGatherCutEdges)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CutterResetClearanceAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutterResetClearanceMediator)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutterResetClearanceFloodFill)->Unit(benchmark::kMillisecond);

namespace
{
    /// One obstacle: a seeded cloud in its own space, its placement and the world's generation parameters.
    struct Obstacle
    {
        explicit Obstacle(int n)
        {
            zvBench::init();
            std::mt19937 random(120 + zvUint32(n));
            std::uniform_real_distribution<float> coord(-2.0f, 2.0f);
            for (int i = 0; i < n; ++i)
            {
                // One draw per statement, so that every compiler builds the same cloud.
                const float x = coord(random);
                const float y = coord(random);
                m_points.push_back(zvVector4f(x, y, 0.5f * coord(random), 0.0f));
            }
            zvVector4f axis(0.3f, -0.2f, 1.0f, 0.0f);
            axis.normalize<3, ZV_ACCURACY_FULL>();
            m_transform.m_rotation.setAxisAngle(axis, 0.7f);
            m_transform.m_translation.set(12.0f, -3.0f, 1.0f, 0.0f);
            m_params.m_extraExpansion = 0.0f;
            m_params.m_bevelThreshold = 0.4f;
            m_params.m_maxSilhouetteSize = 50.0f;
            m_params.m_simplify2dConvexHullThreshold = 0.005f;
            m_params.m_referenceFrame.set(zvVector4f(0, 0, 1, 0), zvVector4f(1, 0, 0, 0));
        }

        std::vector<zvVector4f> m_points;
        zvQTransformf m_transform;
        zvaiSilhouetteGenerationParameters m_params;
    };

    /// The growth radius: the generator's default threshold, as it grows its silhouettes.
    const float s_radius = 0.1f;

    typedef std::vector<std::pair<double, double>> Loop2;

    Loop2 kitLoop(const Obstacle& o)
    {
        zvLocalArray<zvVector4f> loop(128);
        zvaiConvex2dUtils::getSilhouetteFromPointCloud(o.m_points.data(), int(o.m_points.size()), o.m_params,
                                                       o.m_transform, zvSimdReal(s_radius), zvSimdReal(0.01f), loop);
        Loop2 out;
        for (int i = 0; i + 1 < loop.getSize(); ++i)
        {
            out.push_back({loop[i].getComponent<0>(), loop[i].getComponent<1>()});
        }
        return out;
    }

    /// How far p lies outside the counter-clockwise polygon (0 inside).
    double outside(const std::pair<double, double>& p, const Loop2& poly)
    {
        bool inside = true;
        double best = 1e300;
        for (size_t i = 0; i < poly.size(); ++i)
        {
            const auto& a = poly[i];
            const auto& b = poly[(i + 1) % poly.size()];
            const double dx = b.first - a.first, dy = b.second - a.second;
            inside = inside && dx * (p.second - a.second) - dy * (p.first - a.first) >= 0.0;
            double t = ((p.first - a.first) * dx + (p.second - a.second) * dy) / (dx * dx + dy * dy);
            t = std::clamp(t, 0.0, 1.0);
            best = std::min(best, std::hypot(p.first - a.first - t * dx, p.second - a.second - t * dy));
        }
        return inside ? 0.0 : best;
    }

    void BM_KitSilhouetteFromPointCloud(benchmark::State& state)
    {
        const Obstacle o(int(state.range(0)));
        for (auto _ : state)
        {
            zvLocalArray<zvVector4f> loop(128);
            const bool ok = zvaiConvex2dUtils::getSilhouetteFromPointCloud(
                o.m_points.data(), int(o.m_points.size()), o.m_params, o.m_transform, zvSimdReal(s_radius),
                zvSimdReal(0.01f), loop);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(loop.begin());
        }
        state.counters["loop_points"] = double(kitLoop(o).size());
    }

    void BM_KitPointCloudGenerateSilhouettes(benchmark::State& state)
    {
        const Obstacle o(int(state.range(0)));
        zvaiPointCloudSilhouetteGenerator* generator = new zvaiPointCloudSilhouetteGenerator();
        zvArray<zvVector4f> points;
        points.append(o.m_points.data(), int(o.m_points.size()));
        generator->setLocalPoints(points, zvArray<int>());
        for (auto _ : state)
        {
            zvLocalArray<zvVector4f> vertices(zvaiPointCloudSilhouetteGenerator::MAX_SILHOUETTE_POINTS);
            zvLocalArray<int> sizes(1);
            generator->generateSilhouettes(o.m_transform, o.m_params, vertices, sizes);
            benchmark::DoNotOptimize(vertices.begin());
        }
        points.clearAndDeallocate();
        generator->removeReference();
    }

#if defined(ZV_BENCH_HAVE_CGAL) && defined(ZV_BENCH_HAVE_CLIPPER)
    typedef CGAL::Exact_predicates_inexact_constructions_kernel K;

    /// Integer units of the clipper per metre.
    const double s_clipperScale = 1e6;

    /// The cloud placed and projected, its hull, and the hull offset with mitres up to the kit's bevel
    /// threshold (a mitre limit of 1 / 0.4 radii).
    ClipperLib::Paths peerLoop(const Obstacle& o, std::vector<K::Point_2>& projected, std::vector<K::Point_2>& hull)
    {
        projected.clear();
        hull.clear();
        for (const zvVector4f& p : o.m_points)
        {
            zvVector4f w;
            w.setTransformedPos(o.m_transform, p);
            projected.push_back(K::Point_2(w.getComponent<0>(), w.getComponent<1>()));
        }
        CGAL::convex_hull_2(projected.begin(), projected.end(), std::back_inserter(hull));
        ClipperLib::Path path;
        for (const K::Point_2& p : hull)
        {
            path.push_back(ClipperLib::IntPoint(ClipperLib::cInt(std::llround(p.x() * s_clipperScale)),
                                                ClipperLib::cInt(std::llround(p.y() * s_clipperScale))));
        }
        ClipperLib::ClipperOffset offset(1.0 / 0.4);
        offset.AddPath(path, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
        ClipperLib::Paths out;
        offset.Execute(out, s_radius * s_clipperScale);
        return out;
    }

    void BM_CgalHullClipperOffset(benchmark::State& state)
    {
        const Obstacle o(int(state.range(0)));
        std::vector<K::Point_2> projected;
        std::vector<K::Point_2> hull;

        // Both loops must enclose each other within the mitre slack before they are timed.
        const ClipperLib::Paths check = peerLoop(o, projected, hull);
        if (check.size() != 1)
        {
            state.SkipWithError("the offset gave no single loop");
            return;
        }
        Loop2 peer;
        for (const ClipperLib::IntPoint& p : check[0])
        {
            peer.push_back({double(p.X) / s_clipperScale, double(p.Y) / s_clipperScale});
        }
        if (!ClipperLib::Orientation(check[0]))
        {
            std::reverse(peer.begin(), peer.end());
        }
        const Loop2 kit = kitLoop(o);
        const double slack = s_radius / 0.4 + 1e-4;
        double worst = 0.0;
        for (const auto& p : kit)
        {
            worst = std::max(worst, outside(p, peer));
        }
        for (const auto& p : peer)
        {
            worst = std::max(worst, outside(p, kit));
        }
        if (kit.size() < 3 || worst > slack)
        {
            state.SkipWithError("the kit's and the peer's silhouettes differ beyond the mitre slack");
            return;
        }

        for (auto _ : state)
        {
            ClipperLib::Paths out = peerLoop(o, projected, hull);
            benchmark::DoNotOptimize(out.data());
        }
        state.counters["loop_points"] = double(check[0].size());
        state.counters["apart_mm"] = worst * 1e3;
    }
    BENCHMARK(BM_CgalHullClipperOffset)->Arg(8)->Arg(28)->Arg(128)->Unit(benchmark::kMicrosecond);
#endif
} // namespace

BENCHMARK(BM_KitSilhouetteFromPointCloud)->Arg(8)->Arg(28)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitPointCloudGenerateSilhouettes)->Arg(8)->Arg(28)->Arg(128)->Unit(benchmark::kMicrosecond);

namespace
{
    /// Face f of a width-wide grid of unit quads cut at its middle lines into four quads.
    zvaiFaceCutResults fourPieces(zvUint32 faceKey, int f, int width)
    {
        const float x = float(f % width);
        const float y = float(f / width);
        zvaiFaceCutResults res;
        res.m_faceKey = faceKey;
        res.allocateData(4, 16, 9);
        zvVector4f* v = res.getVertices();
        for (int j = 0; j < 3; ++j)
        {
            for (int i = 0; i < 3; ++i)
            {
                v[3 * j + i].set(x + 0.5f * float(i), y + 0.5f * float(j), 0.0f, 0.0f);
            }
        }
        zvaiFaceCutResultsWriter writer(res);
        const zvUint8 N = zvaiFaceCutResults::NOT_ORIGINAL_VERTEX;
        const zvUint8 O = zvaiFaceCutResults::ORIGINAL;
        const zvUint8 I = zvaiFaceCutResults::INTERNAL;
        // Cells (0,0), (1,0), (0,1), (1,1); each cell's edges bottom, right, top, left.
        const zvInt32 verts[4][4] = {{0, 1, 4, 3}, {1, 2, 5, 4}, {3, 4, 7, 6}, {4, 5, 8, 7}};
        const zvInt32 conns[4][4] = {{0, 7, 8, 3}, {0, 1, 12, 1}, {2, 15, 2, 3}, {6, 1, 2, 9}};
        const zvUint8 bytes[4][4] = {
            {O, I | N, I | N, O | N}, {O | N, O, I | N, I | N}, {I | N, I | N, O | N, O}, {I | N, O | N, O, I | N}};
        for (int c = 0; c < 4; ++c)
        {
            writer.addPiece(4, -1, verts[c], conns[c], bytes[c]);
        }
        return res;
    }

    /// Four-piece cuts of the given faces of section `section`, with their keys.
    void fourPieceCuts(int section, const std::vector<int>& faces, int width, zvArray<zvaiFaceCutResults>& results,
                       zvArray<zvUint32>& keys)
    {
        results.clear();
        keys.clear();
        for (int f : faces)
        {
            results.pushBack(fourPieces(zvaiGetPackedKey(section, f), f, width));
            keys.pushBack(zvaiGetPackedKey(section, f));
        }
    }

    /// Times applying the cuts of faces in section 0 and restoring them, one step per iteration.
    void cutAndRestoreSectionZero(benchmark::State& state, GridSection& s, const std::vector<int>& faces, int width)
    {
        zvArray<zvInt32> sections;
        sections.pushBack(0);
        zvArray<zvaiFaceCutResults> results;
        zvArray<zvUint32> keys;
        for (auto _ : state)
        {
            state.PauseTiming();
            fourPieceCuts(0, faces, width, results, keys);
            state.ResumeTiming();
            s.m_cutter->applyCuts(sections, results, keys);
            s.restoreAll();
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * int64_t(faces.size()));
        results.clearAndDeallocate();
        keys.clearAndDeallocate();
        sections.clearAndDeallocate();
    }

    void BM_CutterApplyCutsAndRestore(benchmark::State& state)
    {
        const int width = 100;
        GridSection s(width, 100);
        std::mt19937 random(21);
        std::vector<int> faces(size_t(width * width));
        for (size_t i = 0; i < faces.size(); ++i)
        {
            faces[i] = int(i);
        }
        std::shuffle(faces.begin(), faces.end(), random);
        faces.resize(size_t(state.range(0)));
        cutAndRestoreSectionZero(state, s, faces, width);
    }

    /// A few faces of one section cut and restored while range(0) - 1 unconnected, cut sections are loaded:
    /// a step's cost should follow the faces it cuts, not the world streamed in around them.
    void BM_CutterApplyCutsManySections(benchmark::State& state)
    {
        const int width = 100;
        GridSection s(width, 100);
        std::vector<zvaiStaticTreeNavMeshQueryMediator*> mediators;
        std::vector<zvaiNavMeshInstance*> instances;
        for (int k = 1; k < state.range(0); ++k)
        {
            mediators.push_back(zvaiNavMeshUtils::setupQueryMediator(*s.m_mesh));
            instances.push_back(new zvaiNavMeshInstance());
            instances.back()->init(s.m_mesh, zvUint32(k + 1), true);
            s.m_collection->addInstance(instances.back(), mediators.back());
            s.m_cutter->addSection(instances.back()->getRuntimeId(), instances.back(), false);
        }
        zvArray<zvInt32> sections;
        zvArray<zvaiFaceCutResults> results;
        zvArray<zvUint32> keys;
        // Every other section carries cuts of its own, as a streamed world does.
        std::vector<int> spread;
        for (int f = 0; f < width * width; f += 97)
        {
            spread.push_back(f);
        }
        for (zvaiNavMeshInstance* instance : instances)
        {
            sections.clear();
            sections.pushBack(instance->getRuntimeId());
            fourPieceCuts(instance->getRuntimeId(), spread, width, results, keys);
            s.m_cutter->applyCuts(sections, results, keys);
        }
        results.clearAndDeallocate();
        keys.clearAndDeallocate();
        sections.clearAndDeallocate();
        cutAndRestoreSectionZero(state, s, {4040, 4045, 5050, 5555}, width);
        s.m_collection->clear();
        for (size_t k = 0; k < instances.size(); ++k)
        {
            instances[k]->setRuntimeId(-1);
            instances[k]->removeReference();
            mediators[k]->removeReference();
        }
        s.m_instance->setRuntimeId(-1);
    }

    void BM_CutterMatchEdgesPerPair(benchmark::State& state)
    {
        GridSection s(1, 2);
        zvaiNavMeshInstance& instance = *s.m_instance;
        // A whole-width piece of face 0 below a half-width piece of face 1: the shared part is
        // the middle half of the lower edge, which the match splits out.
        const auto piece = [&](int f, float x0, float y0, float x1, float y1)
        {
            const int v0 = instance.getNumVertices();
            const zvVector4f corners[4] = {zvVector4f(x0, y0, 0, 0), zvVector4f(x1, y0, 0, 0), zvVector4f(x1, y1, 0, 0),
                                           zvVector4f(x0, y1, 0, 0)};
            instance.appendOwnedVertices(corners, 4);
            zvaiNavMeshInstance::AddEdgeContext edges[4];
            std::memset(static_cast<void*>(edges), 0, sizeof(edges));
            for (int k = 0; k < 4; ++k)
            {
                edges[k].m_edge.m_a = v0 + k;
                edges[k].m_edge.m_b = v0 + (k + 1) % 4;
                edges[k].m_edge.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
                edges[k].m_edge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
                edges[k].m_edge.m_flags = zvaiNavMesh::EDGE_ORIGINAL;
                edges[k].m_cutInfo = zvUint16(k);
            }
            zvaiNavMeshInstance::AddFaceContext face = {};
            face.m_face = zvaiNavMesh::Face();
            face.m_face.m_startEdgeIndex = instance.appendOwnedEdges(edges, 4);
            face.m_face.m_numEdges = 4;
            face.m_faceFlags = zvaiNavMesh::FACE_CUT;
            const int index = instance.appendFaceFlagsAndData(&face, 1);
            zvArray<zvInt32>& magic = s.m_cutter->m_meshInfos[0].m_magic;
            magic.pushBack(f);
            magic[f] = index;
            zvaiNavMeshCutterHelper::ensureFaceFlags(instance);
            instance.m_faceFlags[f] = zvaiNavMesh::FACE_HIDDEN;
            return index;
        };
        zvArray<Cutter::FaceEdgePair> pairsA, pairsB;
        for (auto _ : state)
        {
            state.PauseTiming();
            s.restoreAll();
            const int below = piece(0, 0, 0, 1, 1);
            const int above = piece(1, 0.25f, 1, 0.75f, 2);
            pairsA.clear();
            pairsB.clear();
            pairsA.pushBack(
                {zvaiGetPackedKey(0, instance.getFace(below).m_startEdgeIndex + 2), zvaiGetPackedKey(0, below)});
            pairsB.pushBack(
                {zvaiGetPackedKey(0, instance.getFace(above).m_startEdgeIndex), zvaiGetPackedKey(0, above)});
            state.ResumeTiming();
            s.m_cutter->matchEdges(pairsA, pairsB);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations());
        pairsA.clearAndDeallocate();
        pairsB.clearAndDeallocate();
    }
} // namespace

BENCHMARK(BM_CutterApplyCutsAndRestore)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutterApplyCutsManySections)->Arg(1)->Arg(16)->Arg(64)->ArgName("sections")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CutterMatchEdgesPerPair)->Unit(benchmark::kMicrosecond);

namespace
{
    /// A 100 m floor of 10^4 one-metre quads in a world, with box obstacles that walk 0.5 m a
    /// step, bouncing off the floor's sides; stepped as the AI world steps its silhouettes.
    /// Seeded box centres on the 100 m floor and their velocities of 0.5 m a step, bouncing off its sides.
    struct Walkers
    {
        explicit Walkers(int numObstacles)
        {
            std::mt19937 random(122);
            std::uniform_real_distribution<float> at(2.0f, 98.0f);
            std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
            for (int i = 0; i < numObstacles; ++i)
            {
                // One draw per statement, so that every compiler builds the same walk.
                const float x = at(random);
                const float y = at(random);
                const float a = angle(random);
                m_positions.push_back(zvVector4f(x, y, 0.0f, 0.0f));
                m_velocities.push_back(zvVector4f(0.5f * std::cos(a), 0.5f * std::sin(a), 0.0f, 0.0f));
            }
        }
        void move()
        {
            for (size_t i = 0; i < m_positions.size(); ++i)
            {
                zvVector4f& t = m_positions[i];
                zvVector4f& v = m_velocities[i];
                for (int c = 0; c < 2; ++c)
                {
                    const float next = t.getComponent(c) + v.getComponent(c);
                    if (next < 1.0f || next > 99.0f)
                    {
                        v.setComponent(c, -v.getComponent(c));
                    }
                }
                t.add(v);
            }
        }

        std::vector<zvVector4f> m_positions;
        std::vector<zvVector4f> m_velocities;
    };

    /// Half extents of every box obstacle on the floor, metres.
    const float s_boxHalfX = 0.6f;
    const float s_boxHalfY = 0.4f;

    /// The floor's 2 x 10^4 triangles (z up) through the kit's generation, without the character's width:
    /// a few large faces, where the grid has 10^4 unit squares.
    void generateFloor(zvaiNavMesh& mesh)
    {
        zvGeometry g;
        for (int j = 0; j <= 100; ++j)
        {
            for (int i = 0; i <= 100; ++i)
            {
                g.m_vertices.pushBack(zvVector4f(float(i), float(j), 0.0f, 0.0f));
            }
        }
        zvGeometry::Triangle t;
        for (int j = 0; j < 100; ++j)
        {
            for (int i = 0; i < 100; ++i)
            {
                const int a = j * 101 + i;
                t.set(a, a + 1, a + 102, 0);
                g.m_triangles.pushBack(t);
                t.set(a, a + 102, a + 101, 0);
                g.m_triangles.pushBack(t);
            }
        }
        zvaiNavMeshGenerationSettings settings;
        settings.m_up = zvVector4f(0.0f, 0.0f, 1.0f, 0.0f);
        settings.m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
        zvaiNavMeshGenerationUtils::generateNavMeshOnly(settings, g, mesh, ZV_NULL);
    }

    struct CuttingFloor
    {
        /// generated: the floor from the kit's generation, else the grid of unit squares.
        CuttingFloor(int numObstacles, int budget, bool generated = false) : m_walkers(numObstacles)
        {
            zvBench::init();
            zvModuleRegistration::registerModule();
            zvaiWorld::Cinfo info;
            info.m_maxCutFacesPerStep = budget;
            info.m_performValidationChecks = false;
            m_world = new zvaiWorld(info);
            m_mesh = new zvaiNavMesh();
            if (generated)
            {
                generateFloor(*m_mesh);
            }
            else
            {
                zvaiTest::buildGrid(*m_mesh, 100, 100);
            }
            m_mediator = zvaiNavMeshUtils::setupQueryMediator(*m_mesh);
            m_instance = new zvaiNavMeshInstance();
            m_instance->init(m_mesh, 1, true);
            m_world->loadNavMeshInstance(m_instance, m_mediator, ZV_NULL);
            for (int i = 0; i < numObstacles; ++i)
            {
                zvaiPointCloudSilhouetteGenerator* g = new zvaiPointCloudSilhouetteGenerator();
                zvAabb local;
                local.m_min.set(-s_boxHalfX, -s_boxHalfY, -0.5f, 0.0f);
                local.m_max.set(s_boxHalfX, s_boxHalfY, 0.5f, 0.0f);
                g->setLocalPointsFromAabb(local);
                g->m_transform.m_translation = m_walkers.m_positions[size_t(i)];
                m_obstacles.push_back(g);
                m_world->addSilhouetteGenerator(g);
            }
        }
        ~CuttingFloor()
        {
            for (zvaiPointCloudSilhouetteGenerator* g : m_obstacles)
            {
                m_world->removeSilhouetteGenerator(g);
                g->removeReference();
            }
            m_world->removeReference();
            m_instance->removeReference();
            m_mediator->removeReference();
            m_mesh->removeReference();
        }
        void move()
        {
            m_walkers.move();
            for (size_t i = 0; i < m_obstacles.size(); ++i)
            {
                m_obstacles[i]->m_transform.m_translation = m_walkers.m_positions[i];
            }
        }
        /// Every face of the floor as the cut left it, its flags, edges, links and corners, and the
        /// cutter's piece table, so that a faster cut shows it gives the same faces, areas and keys.
        double resultHash() const
        {
            zvBench::PlanarHash h;
            const zvaiNavMeshInstance& inst = *m_instance;
            h.addWord(zvUint32(inst.getNumFaces()));
            for (int f = 0; f < inst.getNumFaces(); ++f)
            {
                const zvaiNavMesh::Face& face = inst.getFace(f);
                h.addWord(inst.getFaceFlags(f));
                h.addWord(zvUint32(face.m_numEdges));
                for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
                {
                    const zvaiNavMesh::Edge& edge = inst.getEdge(e);
                    h.addWord(zvUint32(e));
                    h.addWord(edge.m_oppositeEdge);
                    h.addWord(edge.m_oppositeFace);
                    h.addWord(edge.m_flags);
                    h.add(&inst.getVertexPositionLocal(edge.m_a), 3 * sizeof(float));
                }
            }
            const zvArray<zvInt32>& magic = m_world->m_cutter->m_meshInfos[0].m_magic;
            h.add(magic.begin(), size_t(magic.getSize()) * sizeof(zvInt32));
            return h.value();
        }
        /// Walkable area of the floor: whole faces and pieces.
        double walkableArea() const
        {
            double total = 0.0;
            for (int f = 0; f < m_instance->getNumFaces(); ++f)
            {
                if (m_instance->getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN)
                {
                    continue;
                }
                const zvaiNavMesh::Face& face = m_instance->getFace(f);
                double a = 0.0;
                for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
                {
                    const zvaiNavMesh::Edge& edge = m_instance->getEdge(e);
                    const zvVector4f& p = m_instance->getVertexPositionLocal(edge.m_a);
                    const zvVector4f& q = m_instance->getVertexPositionLocal(edge.m_b);
                    a += double(p.getComponent(0)) * q.getComponent(1) - double(q.getComponent(0)) * p.getComponent(1);
                }
                total += 0.5 * a;
            }
            return total;
        }

        Walkers m_walkers;
        zvaiWorld* m_world;
        zvaiNavMesh* m_mesh;
        zvaiStaticTreeNavMeshQueryMediator* m_mediator;
        zvaiNavMeshInstance* m_instance;
        std::vector<zvaiPointCloudSilhouetteGenerator*> m_obstacles;
    };

#if defined(ZV_BENCH_HAVE_CLIPPER)
    /// The floor minus the union of the silhouettes the last step cut with, by the polygon clipper.
    double clipperWalkableArea(CuttingFloor& floor)
    {
        const double scale = 1 << 20;
        ClipperLib::Clipper clipper;
        ClipperLib::Path rect = {{0, 0},
                                 {ClipperLib::cInt(100 * scale), 0},
                                 {ClipperLib::cInt(100 * scale), ClipperLib::cInt(100 * scale)},
                                 {0, ClipperLib::cInt(100 * scale)}};
        clipper.AddPath(rect, ClipperLib::ptSubject, true);
        zvaiOverlapManager& manager = *floor.m_world->m_overlapManager;
        const zvaiOverlapManagerSection& section = manager.m_sections[0];
        zvaiSilhouetteGenerationParameters params = floor.m_world->m_silhouetteGenerationParameters;
        for (int d = 0; d < section.m_generatorData.getSize(); ++d)
        {
            const zvaiSilhouetteGeneratorSectionContext& c = section.m_generatorData[d]->m_context;
            zvLocalArray<zvVector4f> vertices(2048);
            zvLocalArray<int> sizes(16);
            c.m_generator->generateSilhouettes(c.m_lastRelativeTransform, params, vertices, sizes);
            int offset = 0;
            for (int j = 0; j < sizes.getSize(); ++j)
            {
                ClipperLib::Path path;
                for (int k = 0; k < sizes[j]; ++k)
                {
                    const zvVector4f& p = vertices[offset + k];
                    path.push_back({ClipperLib::cInt(std::llround(p.getComponent(0) * scale)),
                                    ClipperLib::cInt(std::llround(p.getComponent(1) * scale))});
                }
                offset += sizes[j];
                clipper.AddPath(path, ClipperLib::ptClip, true);
            }
        }
        ClipperLib::Paths out;
        clipper.Execute(ClipperLib::ctDifference, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        double total = 0.0;
        for (const ClipperLib::Path& p : out)
        {
            total += ClipperLib::Area(p);
        }
        return total / (scale * scale);
    }
#endif

    /// The face cutter a cutting step uses: the tests' double-precision reference, the kit's sweep-line
    /// cutter or the kit's triangulating cutter.
    enum CutterChoice
    {
        CUTTER_REFERENCE = 0,
        CUTTER_SWEEP_LINE = 1,
        CUTTER_TRIANGULATING = 2
    };

    void cutPerStep(benchmark::State& state, int cutter)
    {
        const int numObstacles = int(state.range(0));
        const int workers = int(state.range(1));
        const int budget = int(state.range(2));
        CuttingFloor floor(numObstacles, budget);
        if (cutter == CUTTER_REFERENCE)
        {
            zvaiReferenceFaceCutter::installHooks();
        }
        floor.m_world->m_cutter->m_useNewCutter = cutter != CUTTER_TRIANGULATING;
        zvTaskQueue* queue = ZV_NULL;
        zvCpuThreadPool* pool = ZV_NULL;
        if (workers > 0)
        {
            queue = new zvTaskQueue();
            zvCpuThreadPoolCinfo info;
            info.m_numThreads = workers;
            pool = new zvCpuThreadPool(info);
        }
        for (int i = 0; i < 4; ++i)
        {
            floor.move();
            floor.m_world->stepSilhouettes(ZV_NULL, queue, pool);
        }
#if defined(ZV_BENCH_HAVE_CLIPPER)
        // Without a budget every face is up to date after a step: the cut area must match.
        if (budget <= 0)
        {
            const double kit = floor.walkableArea();
            const double peer = clipperWalkableArea(floor);
            // The triangulating cutter's grid spans a face grown by the largest silhouette, 50 m on each
            // side: cells of about 3 mm on the unit quads, where the others round to a tenth of a millimetre.
            const double relative = cutter == CUTTER_TRIANGULATING ? 2e-2 : 1e-3;
            if (std::fabs(kit - peer) > relative * std::max(1.0, 1e4 - peer))
            {
                state.SkipWithError("cut area differs from the polygon clipper's difference");
            }
            state.counters["area_diff_m2"] = kit - peer;
        }
#endif
        // The faces after a walk long enough to leave, restore and re-cut faces behind the boxes.
        for (int i = 0; i < 60; ++i)
        {
            floor.move();
            floor.m_world->stepSilhouettes(ZV_NULL, queue, pool);
        }
        state.counters["result_hash"] = floor.resultHash();
        for (auto _ : state)
        {
            floor.move();
            floor.m_world->stepSilhouettes(ZV_NULL, queue, pool);
        }
        // Seconds per moving obstacle and step.
        state.counters["s_per_obstacle"] =
            benchmark::Counter(double(state.iterations()) * double(numObstacles),
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        if (pool)
        {
            pool->removeReference();
            queue->removeReference();
        }
        zvaiAbstractFaceCutter::installHooks();
    }

    /// Update plus cut of one step: obstacles, worker count (0: the stepping thread alone), budget.
    void BM_KitCutPerStep(benchmark::State& state)
    {
        cutPerStep(state, CUTTER_SWEEP_LINE);
    }

    /// The same with a choice of face cutter (the fourth argument, a CutterChoice).
    const bool s_cutPerStepCutters = []
    {
        benchmark::RegisterBenchmark("BM_KitCutPerStep",
                                     [](benchmark::State& state) { cutPerStep(state, int(state.range(3))); })
            ->ArgsProduct({{1, 50, 200}, {0}, {-1}, {CUTTER_REFERENCE, CUTTER_SWEEP_LINE, CUTTER_TRIANGULATING}})
            ->ArgNames({"obstacles", "workers", "budget", "cutter"})
            ->Unit(benchmark::kMillisecond);
        return true;
    }();

    /// One face of 4 to 12 edges cut by 1, 4 or 16 convex silhouettes (a quarter of them painters when asked).
    struct FaceCutCase
    {
        FaceCutCase(int numEdges, int numSilhouettes, bool painters)
        {
            zvBench::init();
            zvModuleRegistration::registerModule();
            std::mt19937 rng(197u + zvUint32(numEdges * 100 + numSilhouettes));
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            std::vector<zvVector4f> corners;
            for (int i = 0; i < numEdges; ++i)
            {
                const float a = 6.2831853f * float(i) / float(numEdges);
                corners.push_back(zvVector4f(2.0f * std::cos(a), 2.0f * std::sin(a), 0.0f, 0.0f));
            }
            zvaiTest::addPolygon(*m_mesh, corners);
            m_instance->tempInit(m_mesh);
            for (int l = 0; l < numSilhouettes; ++l)
            {
                const float cx = 4.0f * (unit(rng) - 0.5f), cy = 4.0f * (unit(rng) - 0.5f);
                const float r = 0.2f + 0.6f * unit(rng);
                const int n = 4 + int(unit(rng) * 12.0f);
                std::vector<zvVector4f> loop;
                for (int k = 0; k < n; ++k)
                {
                    const float a = 6.2831853f * float(k) / float(n);
                    loop.push_back(zvVector4f(cx + r * std::cos(a), cy + r * std::sin(a), 0.0f, 0.0f));
                }
                m_loops.push_back(loop);
                m_materials.push_back(painters && l % 4 == 3 ? 2 + l % 3 : -1);
            }
        }
        ~FaceCutCase()
        {
            m_instance->removeReference();
            m_mesh->removeReference();
        }

        zvaiNavMesh* m_mesh = new zvaiNavMesh();
        zvaiNavMeshInstance* m_instance = new zvaiNavMeshInstance();
        std::vector<std::vector<zvVector4f>> m_loops;
        std::vector<zvInt32> m_materials;
    };

    /// Faces cut per second by one of the kit's face cutters: edges, silhouettes, painters (0 or 1).
    void faceCut(benchmark::State& state, bool sweepLine)
    {
        FaceCutCase c(int(state.range(0)), int(state.range(1)), state.range(2) != 0);
        zvaiAbstractFaceCutter cutter(sweepLine);
        const zvVector4f up(0.0f, 0.0f, 1.0f, 0.0f);
        for (auto _ : state)
        {
            zvLocalArray<zvVector4f> loop(int(state.range(0)) + 1);
            zvLocalArray<zvInt32> remap(int(state.range(0)));
            cutter.addFaceLoop(*c.m_instance, up, false, 0, up, loop, remap);
            for (size_t l = 0; l < c.m_loops.size(); ++l)
            {
                cutter.addSilLoop(c.m_loops[l].data(), int(c.m_loops[l].size()), c.m_materials[l]);
            }
            zvaiFaceCutResults results;
            cutter.computeCxDecompOfCutFace(results, loop, remap);
            benchmark::DoNotOptimize(results.m_numFaces);
            results.releaseData();
        }
        state.counters["faces_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    }

    /// The sweep-line cutter.
    void BM_KitFaceCut(benchmark::State& state)
    {
        faceCut(state, true);
    }

    /// The triangulating cutter.
    void BM_KitTriangulatingFaceCut(benchmark::State& state)
    {
        faceCut(state, false);
    }

#if defined(ZV_BENCH_HAVE_CLIPPER)
    /// The same faces as the polygon clipper's difference of the face and the cutters (painters intersected).
    void BM_ClipperFaceCut(benchmark::State& state)
    {
        FaceCutCase c(int(state.range(0)), int(state.range(1)), state.range(2) != 0);
        const double scale = 1e6;
        auto toPath = [scale](const std::vector<zvVector4f>& points)
        {
            ClipperLib::Path path;
            for (const zvVector4f& p : points)
            {
                path.push_back({ClipperLib::cInt(std::llround(p.getComponent(0) * scale)),
                                ClipperLib::cInt(std::llround(p.getComponent(1) * scale))});
            }
            return path;
        };
        std::vector<zvVector4f> corners;
        const zvaiNavMesh::Face& face = c.m_mesh->m_faces[0];
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            corners.push_back(c.m_mesh->m_vertices[c.m_mesh->m_edges[e].m_a]);
        }
        const ClipperLib::Path facePath = toPath(corners);
        for (auto _ : state)
        {
            ClipperLib::Clipper clipper;
            clipper.AddPath(facePath, ClipperLib::ptSubject, true);
            for (size_t l = 0; l < c.m_loops.size(); ++l)
            {
                if (c.m_materials[l] == -1)
                {
                    clipper.AddPath(toPath(c.m_loops[l]), ClipperLib::ptClip, true);
                }
            }
            ClipperLib::Paths out;
            clipper.Execute(ClipperLib::ctDifference, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
            for (size_t l = 0; l < c.m_loops.size(); ++l)
            {
                if (c.m_materials[l] != -1)
                {
                    ClipperLib::Clipper paint;
                    paint.AddPaths(out, ClipperLib::ptSubject, true);
                    paint.AddPath(toPath(c.m_loops[l]), ClipperLib::ptClip, true);
                    ClipperLib::Paths painted;
                    paint.Execute(ClipperLib::ctIntersection, painted, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
                    benchmark::DoNotOptimize(painted.size());
                }
            }
            benchmark::DoNotOptimize(out.size());
        }
        state.counters["faces_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    }
#endif
} // namespace

BENCHMARK(BM_KitFaceCut)
    ->ArgsProduct({{4, 8, 12}, {1, 4, 16}, {0, 1}})
    ->ArgNames({"edges", "silhouettes", "painters"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitTriangulatingFaceCut)
    ->ArgsProduct({{4, 8, 12}, {1, 4, 16}, {0, 1}})
    ->ArgNames({"edges", "silhouettes", "painters"})
    ->Unit(benchmark::kMicrosecond);
#if defined(ZV_BENCH_HAVE_CLIPPER)
BENCHMARK(BM_ClipperFaceCut)
    ->ArgsProduct({{4, 8, 12}, {1, 4, 16}, {0, 1}})
    ->ArgNames({"edges", "silhouettes", "painters"})
    ->Unit(benchmark::kMicrosecond);
#endif

BENCHMARK(BM_KitCutPerStep)
    ->ArgsProduct({{1, 50, 200}, {0, 1, 2, 8}, {-1, 64}})
    ->ArgNames({"obstacles", "workers", "budget"})
    ->Unit(benchmark::kMillisecond);

namespace
{
    /// Steps at the end of a fixed-length run whose mean is reported on its own.
    const int s_lastSteps = 64;

    /// The time of the last s_lastSteps of a run of a known length, read around each of those steps.
    struct LastStepsClock
    {
        explicit LastStepsClock(zvInt64 steps) : m_first(steps - s_lastSteps) {}
        void start()
        {
            if (m_step >= m_first)
            {
                m_start = std::chrono::steady_clock::now();
            }
        }
        void stop()
        {
            if (m_step++ >= m_first)
            {
                m_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
                ++m_timed;
            }
        }
        /// Milliseconds a step over the last steps.
        double meanMs() const { return m_timed > 0 ? 1e3 * m_seconds / double(m_timed) : 0.0; }

        zvInt64 m_first;
        zvInt64 m_step = 0;
        zvInt64 m_timed = 0;
        std::chrono::steady_clock::time_point m_start;
        double m_seconds = 0.0;
    };

    /// The cut per step over a fixed number of steps from the same start as BM_KitCutPerStep's
    /// rows without workers or budget. The open-ended rows run as many steps as their time allows,
    /// and the step grows dearer as faces left behind the boxes pile up, so a faster build would
    /// carry a longer trail and look slower; here every build times the same steps. result_hash is
    /// the open-ended rows' (the floor after the same warm-up), end_hash the floor after the run,
    /// and the instance's owned and instanced counts show the trail the run left.
    void BM_KitCutFixedSteps(benchmark::State& state)
    {
        const int numObstacles = int(state.range(0));
        CuttingFloor floor(numObstacles, -1);
        floor.m_world->m_cutter->m_useNewCutter = true;
        for (int i = 0; i < 64; ++i)
        {
            floor.move();
            floor.m_world->stepSilhouettes(ZV_NULL, ZV_NULL, ZV_NULL);
        }
        state.counters["result_hash"] = floor.resultHash();
        LastStepsClock last(state.max_iterations);
        for (auto _ : state)
        {
            last.start();
            floor.move();
            floor.m_world->stepSilhouettes(ZV_NULL, ZV_NULL, ZV_NULL);
            last.stop();
        }
        state.counters["last64_ms"] = last.meanMs();
        state.counters["end_hash"] = floor.resultHash();
        const zvaiNavMeshInstance& inst = *floor.m_instance;
        state.counters["owned_faces"] = inst.getNumOwnedFaces();
        state.counters["owned_edges"] = inst.getNumOwnedEdges();
        state.counters["instanced_faces"] = inst.m_instancedFaces.getSize();
        state.counters["instanced_edges"] = inst.m_instancedEdges.getSize();
        state.counters["s_per_obstacle"] =
            benchmark::Counter(double(state.iterations()) * double(numObstacles),
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
} // namespace

BENCHMARK(BM_KitCutFixedSteps)
    ->Arg(1)
    ->Arg(50)
    ->Arg(200)
    ->ArgName("obstacles")
    ->Iterations(256)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitCutFixedSteps)
    ->Arg(1)
    ->Arg(50)
    ->Arg(200)
    ->ArgName("obstacles")
    ->Iterations(4096)
    ->Unit(benchmark::kMillisecond);

namespace
{
    /// The re-path across the floor: from near its left side to near its right, outside every box's walk.
    const float s_pathFrom[2] = {0.15f, 50.5f};
    const float s_pathTo[2] = {99.85f, 49.5f};

    /// Steps the floor takes before a re-path is timed.
    const int s_repathSteps = 8;

    /// The kit's search across the cut floor of the world: closest faces (pieces where cut), then the
    /// smoothed path. The path's length, or -1 when the search fails.
    struct KitRepath
    {
        explicit KitRepath(CuttingFloor& floor) : m_floor(floor)
        {
            m_input = zvBenchAi::newPointInput(m_storage);
            m_output = new zvaiPathfindingUtil::FindPathOutput();
        }
        ~KitRepath()
        {
            m_output->removeReference();
            m_input->clearSearchBuffers();
            m_input->removeReference();
        }
        zvaiPackedKey closest(const float xy[2], zvVector4f& pointOut) const
        {
            zvaiNavMeshQueryMediator::GetClosestPointInput input;
            input.m_position.set(xy[0], xy[1], 0.0f, 0.0f);
            input.m_queryRadius = 1.0f;
            input.m_navMeshCutter = m_floor.m_world->m_cutter;
            return m_floor.m_world->getDynamicQueryMediator()->getClosestPoint(input, pointOut);
        }
        /// What the timed loop runs: the closest faces, the search and the smoothed path; whether it succeeded.
        bool search()
        {
            m_input->m_startFaceKey = closest(s_pathFrom, m_input->m_startPoint);
            m_input->m_goalFaceKeys[0] = closest(s_pathTo, m_input->m_goalPoints[0]);
            m_output->m_visitedEdges.clear();
            m_output->m_pathOut.clear();
            zvaiPathfindingUtil::findPath(*m_floor.m_world->m_streamingCollection, *m_input, *m_output);
            return m_output->m_outputParameters.m_status == zvaiAstarOutputParameters::SEARCH_SUCCEEDED;
        }
        /// The path's length, or -1 when the search fails. Summed outside the timed loop: the smoothed path
        /// has a point at every edge it crosses, so the sum costs more than Detour's over its corners.
        float find() { return search() ? zvBenchAi::KitWorld::length(m_output->m_pathOut) : -1.0f; }
        /// The last path's points alone: the same where the cut changed only faces the path does not cross.
        double pointsHash() const
        {
            zvBench::PlanarHash h;
            for (int i = 0; i < m_output->m_pathOut.getSize(); ++i)
            {
                h.add(&m_output->m_pathOut[i].m_position, 3 * sizeof(float));
            }
            return h.value();
        }
        /// The last path's points and faces.
        double pathHash() const
        {
            zvBench::PlanarHash h;
            for (int i = 0; i < m_output->m_pathOut.getSize(); ++i)
            {
                const zvaiPath::PathPoint& p = m_output->m_pathOut[i];
                h.add(&p.m_position, 3 * sizeof(float));
                h.addWord(p.m_sectionId);
                h.addWord(p.m_userEdgeData);
            }
            h.addWord(zvUint32(m_floor.m_instance->getNumFaces()));
            h.add(m_floor.m_instance->m_faceFlags.begin(), size_t(m_floor.m_instance->m_faceFlags.getSize()));
            return h.value();
        }

        CuttingFloor& m_floor;
        zvaiPathfindingUtil::FindPathInput* m_input;
        zvaiPathfindingUtil::FindPathOutput* m_output;
        zvaiSearchMemoryStorage m_storage;
    };

    void repathAcross(benchmark::State& state, bool generated)
    {
        CuttingFloor floor(int(state.range(0)), -1, generated);
        for (int i = 0; i < s_repathSteps; ++i)
        {
            floor.move();
            floor.m_world->stepSilhouettes(ZV_NULL, ZV_NULL, ZV_NULL);
        }
        KitRepath repath(floor);
        const float length = repath.find();
        if (length < 0.0f)
        {
            state.SkipWithError("the kit finds no path across the cut floor");
            return;
        }
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(repath.search());
        }
        state.counters["path_m"] = length;
        state.counters["result_hash"] = repath.pathHash();
        state.counters["points_hash"] = repath.pointsHash();
        // The search's expansions and the faces it searches over, pieces included; the edges the path
        // crosses and its points.
        state.counters["iterations"] = repath.m_output->m_outputParameters.m_numIterations;
        state.counters["faces"] = floor.m_instance->getNumFaces();
        state.counters["corridor"] = repath.m_output->m_visitedEdges.getSize();
        state.counters["points"] = repath.m_output->m_pathOut.getSize();
    }

    /// The re-path over the grid of unit squares.
    void BM_KitRepathAcrossCutFloor(benchmark::State& state)
    {
        repathAcross(state, false);
    }

    /// The same over the generated floor: a face the boxes cut has many pieces, which the closest-face
    /// look-ups of the path's ends walk.
    void BM_KitRepathAcrossGeneratedFloor(benchmark::State& state)
    {
        repathAcross(state, true);
    }
} // namespace

BENCHMARK(BM_KitRepathAcrossCutFloor)->Arg(1)->Arg(50)->Arg(200)->ArgName("obstacles")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitRepathAcrossGeneratedFloor)
    ->Arg(1)
    ->Arg(50)
    ->Arg(200)
    ->ArgName("obstacles")
    ->Unit(benchmark::kMicrosecond);

namespace
{
    /// Boxes of 0.25 to 0.6 m half extents dropped 1 m onto a 100 m floor of two 50 x 100 sections in a
    /// landed physics world joined to the AI world by the bridge's listener; a lattice apart, so none lands
    /// on another. The same seed for the kit and the tile cache.
    struct DroppedBoxes
    {
        explicit DroppedBoxes(int n) : m_started(start()), m_scene(50, 100, 2, 0.0f)
        {
            std::mt19937 rng(123);
            std::uniform_real_distribution<float> size(0.25f, 0.6f);
            std::uniform_real_distribution<float> angle(0.0f, 3.1f);
            std::uniform_real_distribution<float> jitter(-0.5f, 0.5f);
            const int columns = int(std::ceil(std::sqrt(float(n))));
            const float spacing = 96.0f / float(columns);
            for (int i = 0; i < n; ++i)
            {
                // One draw per statement, so that every compiler builds the same scene.
                const float jx = jitter(rng);
                const float jy = jitter(rng);
                const float hx = size(rng);
                const float hy = size(rng);
                const float hz = size(rng);
                const float a = angle(rng);
                const zvVector4f half(hx, hy, hz, 0.0f);
                const zvVector4f at(2.0f + spacing * (float(i % columns) + 0.5f) + jx,
                                    2.0f + spacing * (float(i / columns) + 0.5f) + jy, 1.0f + hz, 0.0f);
                zvpRigidBody* body = m_scene.makeBox(at, half);
                zvQuaternionf q;
                q.setAxisAngle(zvVector4f(0, 0, 1, 0), a);
                body->setPositionAndRotation(at, q);
                m_scene.m_physicsWorld->addEntity(body);
                m_starts.push_back(at);
                m_rotations.push_back(q);
            }
        }
        /// Back to the drop placements, still.
        void reset()
        {
            for (size_t i = 0; i < m_scene.m_bodies.size(); ++i)
            {
                zvpRigidBody* body = m_scene.m_bodies[i];
                body->setPositionAndRotation(m_starts[i], m_rotations[i]);
                body->setLinearVelocity(zvVector4f(0, 0, 0));
                body->setAngularVelocity(zvVector4f(0, 0, 0));
            }
        }
        void physicsStep()
        {
            m_scene.m_physicsWorld->unmarkForWrite();
            m_scene.m_physicsWorld->stepDeltaTime(zvaiTest::PHYSICS_STEP);
            m_scene.m_physicsWorld->markForWrite();
        }
        /// Phase 0 falls: the boxes start again every 40 steps (they land after about 25); phase 1 rests.
        void prepare(int phase)
        {
            const int settle = phase == 0 ? 1 : 150;
            for (int i = 0; i < settle; ++i)
            {
                physicsStep();
                m_scene.m_aiWorld->stepSilhouettesAllSections(ZV_NULL);
            }
        }
        void advance(int phase, int step)
        {
            if (phase == 0 && step % 40 == 0)
            {
                reset();
            }
            physicsStep();
        }

        /// The kit's default world components (simulations, broadphases), as a program's start-up requests them.
        static bool start()
        {
            zvBench::init();
            static const bool s_features =
                (zvModuleRegistration::registerModule(), zvBaseSystem::initProductFeatures(), true);
            return s_features;
        }

        bool m_started;
        zvaiTest::PhysicsBridgeScene m_scene;
        std::vector<zvVector4f> m_starts;
        std::vector<zvQuaternionf> m_rotations;
    };

    void BM_KitBodySilhouetteStep(benchmark::State& state)
    {
        const int phase = int(state.range(1));
        DroppedBoxes boxes(int(state.range(0)));
        boxes.prepare(phase);
        int step = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            boxes.advance(phase, step++);
            state.ResumeTiming();
            boxes.m_scene.m_aiWorld->stepSilhouettesAllSections(ZV_NULL);
        }
        state.counters["hidden_faces"] = double(boxes.m_scene.numHidden(0) + boxes.m_scene.numHidden(1));
    }
} // namespace

BENCHMARK(BM_KitBodySilhouetteStep)
    ->Args({50, 0})
    ->Args({50, 1})
    ->Args({200, 0})
    ->Args({200, 1})
    ->ArgNames({"boxes", "resting"})
    ->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_TILE_CACHE)
namespace
{
    /// Tile data kept as built: the peer's layers stay uncompressed, which only spares it work.
    struct CopyCompressor : dtTileCacheCompressor
    {
        int maxCompressedSize(const int bufferSize) override { return bufferSize; }
        dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                          const int maxCompressedSize, int* compressedSize) override
        {
            if (bufferSize > maxCompressedSize)
            {
                return DT_FAILURE | DT_BUFFER_TOO_SMALL;
            }
            std::memcpy(compressed, buffer, size_t(bufferSize));
            *compressedSize = bufferSize;
            return DT_SUCCESS;
        }
        dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer,
                            const int maxBufferSize, int* bufferSize) override
        {
            if (compressedSize > maxBufferSize)
            {
                return DT_FAILURE | DT_BUFFER_TOO_SMALL;
            }
            std::memcpy(buffer, compressed, size_t(compressedSize));
            *bufferSize = compressedSize;
            return DT_SUCCESS;
        }
    };

    /// Every polygon the cache builds is walkable for the default query filter.
    struct WalkableFlags : dtTileCacheMeshProcess
    {
        void process(dtNavMeshCreateParams* params, unsigned char*, unsigned short* polyFlags) override
        {
            for (int i = 0; i < params->polyCount; ++i)
            {
                polyFlags[i] = 1;
            }
        }
    };

    /// The same 100 m floor (its 2 x 10^4 triangles, y up) through Recast's layer pipeline into a tile
    /// cache of 8 x 8 tiles of 64 cells of 0.2 m, with the same boxes as axis-aligned box obstacles.
    struct TileCacheFloor
    {
        static constexpr float CS = 0.2f;
        static constexpr float CH = 0.1f;
        static constexpr int TILE = 64;
        static constexpr int TILES = 8;
        static constexpr int BORDER = 3;

        /// maxObstacles bounds the live obstacles and the removed ones the cache has not freed yet.
        explicit TileCacheFloor(int numObstacles, int maxObstacles = 1024) : m_walkers(numObstacles)
        {
            std::vector<float> verts;
            std::vector<int> tris;
            for (int y = 0; y <= 100; ++y)
            {
                for (int x = 0; x <= 100; ++x)
                {
                    verts.insert(verts.end(), {float(x), 0.0f, float(y)});
                }
            }
            for (int y = 0; y < 100; ++y)
            {
                for (int x = 0; x < 100; ++x)
                {
                    const int v00 = y * 101 + x, v10 = v00 + 1, v01 = v00 + 101, v11 = v01 + 1;
                    // Wound so that the normals point up the y axis.
                    tris.insert(tris.end(), {v00, v11, v10, v00, v01, v11});
                }
            }
            const float orig[3] = {0.0f, -1.0f, 0.0f};
            dtTileCacheParams tc = {};
            dtVcopy(tc.orig, orig);
            tc.cs = CS;
            tc.ch = CH;
            tc.width = TILE;
            tc.height = TILE;
            tc.walkableHeight = 2.0f;
            tc.walkableRadius = 0.0f;
            tc.walkableClimb = 0.4f;
            tc.maxSimplificationError = 1.3f;
            tc.maxTiles = TILES * TILES * 4;
            tc.maxObstacles = maxObstacles;
            m_cache = dtAllocTileCache();
            m_ok = dtStatusSucceed(m_cache->init(&tc, &m_alloc, &m_compressor, &m_process));
            dtNavMeshParams nav = {};
            dtVcopy(nav.orig, orig);
            nav.tileWidth = TILE * CS;
            nav.tileHeight = TILE * CS;
            nav.maxTiles = TILES * TILES * 4;
            nav.maxPolys = 1 << 14;
            m_mesh = dtAllocNavMesh();
            m_ok = m_ok && dtStatusSucceed(m_mesh->init(&nav));
            for (int ty = 0; m_ok && ty < TILES; ++ty)
            {
                for (int tx = 0; m_ok && tx < TILES; ++tx)
                {
                    m_ok =
                        addLayers(tx, ty, verts, tris) && dtStatusSucceed(m_cache->buildNavMeshTilesAt(tx, ty, m_mesh));
                }
            }
            m_query = dtAllocNavMeshQuery();
            m_ok = m_ok && dtStatusSucceed(m_query->init(m_mesh, 65535));
            m_refs.assign(size_t(numObstacles), 0);
            for (size_t i = 0; m_ok && i < m_refs.size(); ++i)
            {
                // The cache queues 64 requests.
                m_ok = add(i) && ((i + 1) % 64 != 0 || settle());
            }
            m_ok = m_ok && settle();
            m_path.resize(MAX_PATH);
            m_straight.resize(3 * MAX_PATH);
        }
        ~TileCacheFloor()
        {
            dtFreeNavMeshQuery(m_query);
            dtFreeTileCache(m_cache);
            dtFreeNavMesh(m_mesh);
        }

        /// Recast's normal pipeline for one tile: rasterise, filter, compact, erode, layers, and each
        /// layer into the cache.
        bool addLayers(int tx, int ty, const std::vector<float>& verts, const std::vector<int>& tris)
        {
            const int size = TILE + 2 * BORDER;
            const float bmin[3] = {float(tx * TILE - BORDER) * CS, -1.0f, float(ty * TILE - BORDER) * CS};
            const float bmax[3] = {float((tx + 1) * TILE + BORDER) * CS, 2.0f, float((ty + 1) * TILE + BORDER) * CS};
            const int walkableHeight = 20, walkableClimb = 4;
            const int nv = int(verts.size() / 3), nt = int(tris.size() / 3);
            rcContext ctx(false);
            rcHeightfield* solid = rcAllocHeightfield();
            rcCompactHeightfield* chf = rcAllocCompactHeightfield();
            rcHeightfieldLayerSet* layers = rcAllocHeightfieldLayerSet();
            std::vector<unsigned char> areas(size_t(nt), 0);
            bool ok = rcCreateHeightfield(&ctx, *solid, size, size, bmin, bmax, CS, CH);
            if (ok)
            {
                rcMarkWalkableTriangles(&ctx, 45.0f, verts.data(), nv, tris.data(), nt, areas.data());
                ok = rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *solid, walkableClimb);
            }
            if (ok)
            {
                rcFilterLowHangingWalkableObstacles(&ctx, walkableClimb, *solid);
                rcFilterLedgeSpans(&ctx, walkableHeight, walkableClimb, *solid);
                rcFilterWalkableLowHeightSpans(&ctx, walkableHeight, *solid);
                ok = rcBuildCompactHeightfield(&ctx, walkableHeight, walkableClimb, *solid, *chf) &&
                     rcErodeWalkableArea(&ctx, 0, *chf) &&
                     rcBuildHeightfieldLayers(&ctx, *chf, BORDER, walkableHeight, *layers);
            }
            for (int i = 0; ok && i < layers->nlayers; ++i)
            {
                const rcHeightfieldLayer& layer = layers->layers[i];
                dtTileCacheLayerHeader header;
                header.magic = DT_TILECACHE_MAGIC;
                header.version = DT_TILECACHE_VERSION;
                header.tx = tx;
                header.ty = ty;
                header.tlayer = i;
                dtVcopy(header.bmin, layer.bmin);
                dtVcopy(header.bmax, layer.bmax);
                header.width = (unsigned char)layer.width;
                header.height = (unsigned char)layer.height;
                header.minx = (unsigned char)layer.minx;
                header.maxx = (unsigned char)layer.maxx;
                header.miny = (unsigned char)layer.miny;
                header.maxy = (unsigned char)layer.maxy;
                header.hmin = (unsigned short)layer.hmin;
                header.hmax = (unsigned short)layer.hmax;
                unsigned char* data = ZV_NULL;
                int dataSize = 0;
                ok = dtStatusSucceed(dtBuildTileCacheLayer(&m_compressor, &header, layer.heights, layer.areas,
                                                           layer.cons, &data, &dataSize)) &&
                     dtStatusSucceed(m_cache->addTile(data, dataSize, DT_COMPRESSEDTILE_FREE_DATA, ZV_NULL));
            }
            rcFreeHeightfieldLayerSet(layers);
            rcFreeCompactHeightfield(chf);
            rcFreeHeightField(solid);
            return ok;
        }

        bool add(size_t i)
        {
            const zvVector4f& c = m_walkers.m_positions[i];
            const float lo[3] = {c.getComponent<0>() - s_boxHalfX, -0.5f, c.getComponent<1>() - s_boxHalfY};
            const float hi[3] = {c.getComponent<0>() + s_boxHalfX, 1.0f, c.getComponent<1>() + s_boxHalfY};
            return dtStatusSucceed(m_cache->addBoxObstacle(lo, hi, &m_refs[i]));
        }

        /// Updates until the cache has rebuilt every touched tile.
        bool settle()
        {
            bool upToDate = false;
            while (!upToDate)
            {
                if (dtStatusFailed(m_cache->update(0.0f, m_mesh, &upToDate)))
                {
                    return false;
                }
            }
            return true;
        }

        /// One step: every box removed and added at its new place. The cache queues 64 requests, so
        /// 32 boxes move per round and each round updates until up to date.
        bool step()
        {
            m_walkers.move();
            const size_t round = 32;
            for (size_t first = 0; first < m_refs.size(); first += round)
            {
                for (size_t i = first; i < std::min(first + round, m_refs.size()); ++i)
                {
                    if (dtStatusFailed(m_cache->removeObstacle(m_refs[i])) || !add(i))
                    {
                        return false;
                    }
                }
                if (!settle())
                {
                    return false;
                }
            }
            return true;
        }

        /// Nearest polygons, corridor and straight path; the straight path's corners, or -1 without a complete path.
        int search()
        {
            const float a[3] = {s_pathFrom[0], 0.0f, s_pathFrom[1]};
            const float b[3] = {s_pathTo[0], 0.0f, s_pathTo[1]};
            const float extents[3] = {1.0f, 1.0f, 1.0f};
            dtPolyRef start = 0, goal = 0;
            float startAt[3], goalAt[3];
            m_query->findNearestPoly(a, extents, &m_filter, &start, startAt);
            m_query->findNearestPoly(b, extents, &m_filter, &goal, goalAt);
            int count = 0;
            const dtStatus status =
                m_query->findPath(start, goal, startAt, goalAt, &m_filter, m_path.data(), &count, MAX_PATH);
            if (!start || !goal || dtStatusFailed(status) || dtStatusDetail(status, DT_PARTIAL_RESULT) || count == 0 ||
                m_path[size_t(count - 1)] != goal)
            {
                return -1;
            }
            m_corridor = count;
            int n = 0;
            m_query->findStraightPath(startAt, goalAt, m_path.data(), count, m_straight.data(), ZV_NULL, ZV_NULL, &n,
                                      MAX_PATH);
            return n;
        }

        /// The path's length, or -1 without a complete path.
        float find()
        {
            const int n = search();
            if (n < 0)
            {
                return -1.0f;
            }
            float sum = 0.0f;
            for (int i = 1; i < n; ++i)
            {
                const float* q = &m_straight[size_t(3 * i)];
                const float* r = q - 3;
                sum += std::sqrt((q[0] - r[0]) * (q[0] - r[0]) + (q[1] - r[1]) * (q[1] - r[1]) +
                                 (q[2] - r[2]) * (q[2] - r[2]));
            }
            return sum;
        }

        static constexpr int MAX_PATH = 4096;
        Walkers m_walkers;
        dtTileCacheAlloc m_alloc;
        CopyCompressor m_compressor;
        WalkableFlags m_process;
        dtTileCache* m_cache;
        dtNavMesh* m_mesh;
        dtNavMeshQuery* m_query = ZV_NULL;
        dtQueryFilter m_filter;
        std::vector<dtObstacleRef> m_refs;
        std::vector<dtPolyRef> m_path;
        std::vector<float> m_straight;
        /// Polygons of the last corridor found.
        int m_corridor = 0;
        bool m_ok;
    };

    void BM_DetourTileCacheStep(benchmark::State& state)
    {
        const int numObstacles = int(state.range(0));
        TileCacheFloor floor(numObstacles);
        for (int i = 0; floor.m_ok && i < 4; ++i)
        {
            floor.m_ok = floor.step();
        }
        if (!floor.m_ok)
        {
            state.SkipWithError("the tile cache could not be built or updated");
            return;
        }
        bool ok = true;
        for (auto _ : state)
        {
            ok = floor.step() && ok;
        }
        if (!ok)
        {
            state.SkipWithError("a tile cache update failed");
        }
        state.counters["s_per_obstacle"] =
            benchmark::Counter(double(state.iterations()) * double(numObstacles),
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    /// The tile cache's step over the same fixed numbers of steps as BM_KitCutFixedSteps, from the
    /// same start as BM_DetourTileCacheStep.
    void BM_DetourTileCacheFixedSteps(benchmark::State& state)
    {
        const int numObstacles = int(state.range(0));
        TileCacheFloor floor(numObstacles);
        for (int i = 0; floor.m_ok && i < 4; ++i)
        {
            floor.m_ok = floor.step();
        }
        if (!floor.m_ok)
        {
            state.SkipWithError("the tile cache could not be built or updated");
            return;
        }
        bool ok = true;
        LastStepsClock last(state.max_iterations);
        for (auto _ : state)
        {
            last.start();
            ok = floor.step() && ok;
            last.stop();
        }
        if (!ok)
        {
            state.SkipWithError("a tile cache update failed");
        }
        state.counters["last64_ms"] = last.meanMs();
        state.counters["s_per_obstacle"] =
            benchmark::Counter(double(state.iterations()) * double(numObstacles),
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void BM_DetourRepathAcrossTileCache(benchmark::State& state)
    {
        TileCacheFloor floor(int(state.range(0)));
        for (int i = 0; floor.m_ok && i < s_repathSteps; ++i)
        {
            floor.m_ok = floor.step();
        }
        const float length = floor.m_ok ? floor.find() : -1.0f;
        if (length < 0.0f)
        {
            state.SkipWithError("Detour finds no path across the tile cache's floor");
            return;
        }
        int corners = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(corners = floor.search());
        }
        state.counters["path_m"] = length;
        // The nodes the last search touched, the polygons of its corridor and the straight path's corners.
        state.counters["nodes"] = floor.m_query->getNodePool()->getNodeCount();
        state.counters["corridor"] = floor.m_corridor;
        state.counters["points"] = corners;
    }
    /// The same dropped boxes fed to the tile cache each step: every body's box removed and added
    /// again, 16 at a time (the cache rebuilds at most 64 tiles a round), each round updated until
    /// the cache is up to date.
    void BM_DetourTileCacheBodies(benchmark::State& state)
    {
        const int phase = int(state.range(1));
        DroppedBoxes boxes(int(state.range(0)));
        // Removed boxes hold their slots until the cache frees them, many steps later.
        TileCacheFloor floor(0, 8192);
        std::vector<dtObstacleRef> refs(boxes.m_scene.m_bodies.size(), 0);
        // The physics world is z up, the tile cache y up.
        const auto add = [&](size_t i)
        {
            zvAabb box;
            const zvpRigidBody* body = boxes.m_scene.m_bodies[i];
            body->getCollidable()->getShape()->getAabb(body->getTransform(), 0.0f, box);
            const float lo[3] = {box.m_min.getComponent(0), box.m_min.getComponent(2) - 0.5f,
                                 box.m_min.getComponent(1)};
            const float hi[3] = {box.m_max.getComponent(0), box.m_max.getComponent(2), box.m_max.getComponent(1)};
            return dtStatusSucceed(floor.m_cache->addBoxObstacle(lo, hi, &refs[i]));
        };
        const auto feed = [&](bool first)
        {
            const size_t round = 16;
            for (size_t start = 0; start < refs.size(); start += round)
            {
                for (size_t i = start; i < std::min(start + round, refs.size()); ++i)
                {
                    if ((!first && dtStatusFailed(floor.m_cache->removeObstacle(refs[i]))) || !add(i))
                    {
                        return false;
                    }
                }
                if (!floor.settle())
                {
                    return false;
                }
            }
            return true;
        };
        floor.m_ok = floor.m_ok && feed(true);
        const int settle = phase == 0 ? 1 : 150;
        for (int i = 0; floor.m_ok && i < settle; ++i)
        {
            boxes.physicsStep();
            floor.m_ok = feed(false);
        }
        if (!floor.m_ok)
        {
            state.SkipWithError("the tile cache could not be built or updated");
            return;
        }
        bool ok = true;
        int step = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            boxes.advance(phase, step++);
            state.ResumeTiming();
            ok = feed(false) && ok;
        }
        if (!ok)
        {
            state.SkipWithError("a tile cache update failed");
        }
    }
} // namespace

BENCHMARK(BM_DetourTileCacheBodies)
    ->Args({50, 0})
    ->Args({50, 1})
    ->Args({200, 0})
    ->Args({200, 1})
    ->ArgNames({"boxes", "resting"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_DetourTileCacheStep)->Arg(1)->Arg(50)->Arg(200)->ArgName("obstacles")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetourTileCacheFixedSteps)
    ->Arg(1)
    ->Arg(50)
    ->Arg(200)
    ->ArgName("obstacles")
    ->Iterations(256)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetourTileCacheFixedSteps)
    ->Arg(1)
    ->Arg(50)
    ->Arg(200)
    ->ArgName("obstacles")
    ->Iterations(4096)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetourRepathAcrossTileCache)
    ->Arg(1)
    ->Arg(50)
    ->Arg(200)
    ->ArgName("obstacles")
    ->Unit(benchmark::kMicrosecond);
#endif

ZV_BENCHMARK_MAIN();
