// The traversal analysis's storage and driver: the paired edge finder's
// direct search over 10^3 to 10^5 boundary edges of one section against
// itself, beside the loop that tests every pair of edges (no peer annotates
// traversals), and a run with no analyzers over 1 to 64 sections in a row,
// which builds each section's acceleration data once (bytes per section).
// Then the five analyzers, one at a time and all together, over a seeded
// level of 1 to 64 sections, each with four lanes of blocks, gaps, walls,
// ledges and beams: time per section pair, annotations found, and the mean
// shortening of 100 seeded paths once the annotations are user edges.

#include <Support/BenchSupport.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiPairedEdgeFinder.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysis.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisInput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisOutput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisSettings.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiClimbUpAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiDropDownAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiDuckUnderAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiJumpAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiVaultAnalyzer.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/Ai/zvaiTraversalLevels.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
    // Two groups of benchmarks share this code. Section builds a mesh of loose rectangles with its
    // instance and acceleration data, and both edge pair searches read that one object, so their
    // pair counts cover the same edges. Level turns a seed into section specs and lanes, which
    // BM_Analyzers and BM_PathShortening hand to a Scene; trips() then picks start and goal pads
    // from the lanes. The engine objects are reference counted by hand, so a raw pointer stored in
    // an analysis needs a reference added for it beforehand. Setup stays outside the timed loops,
    // except that analysis objects and analyzers are made anew in each iteration.
    typedef zvaiPairedEdgeFinder Finder;

    // Both edge pair searches use this one window, so a changed limit moves both counts together.
    // A pair may rise by at most 0.5, fall by at most 1 and lie up to 2 apart horizontally.
    Finder::Settings jumpWindow()
    {
        Finder::Settings s;
        s.m_up = zvVector4f(0, 0, 1, 0);
        s.m_minEdgeLength = 0.1f;
        s.m_minHeightDelta = -1.0f;
        s.m_maxHeightDelta = 0.5f;
        s.m_minHorizontalDelta = 0.0f;
        s.m_maxHorizontalDelta = 2.0f;
        // The cosine and sine must come from the same angle. 1.4707963 is a right angle less 0.1
        // radians, which gives about 0.0998 here and 0.995 on the next line.
        s.m_cosMaxPlanarAngle = std::cos(1.4707963f);
        s.m_sinMaxPlanarAngle = std::sin(1.4707963f);
        // The angle is a right angle to float precision, so this limit is zero but for rounding.
        s.m_cosMaxRelativeSlopeAngle = std::cos(1.5707964f);
        return s;
    }

    /// numEdges / 4 separate rectangles, about one per 9 square units, heights within half a unit.
    struct Section
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
        Finder::AccelerationData* data;

        // The edge count is also the seed, so equal counts give the same section in every
        // benchmark. The count is divided by four and rounded down: 1000 edges make 250
        // rectangles.
        explicit Section(int numEdges)
        {
            std::mt19937 rng{unsigned(numEdges)};
            // The side grows with the square root of the rectangle count, which keeps the density
            // fixed while the section grows. 250 rectangles get a side of about 47.4, an area of
            // 2250, or 9 square units each.
            const float side = 3.0f * std::sqrt(float(numEdges / 4));
            std::uniform_real_distribution<float> coord(0.0f, side), size(0.3f, 2.0f), height(0.0f, 0.5f);
            for (int i = 0; i < numEdges / 4; ++i)
            {
                // Separate declarators are evaluated from left to right, so the five draws have a
                // fixed order. Drawing them inside the call's argument list would lose that.
                const float x = coord(rng), y = coord(rng), w = size(rng), h = size(rng), z = height(rng);
                // The corners run counterclockwise seen from +z, and each rectangle brings its own
                // four, so neighbours share no vertices even where they overlap.
                zvaiTest::addPolygon(*mesh, {zvVector4f(x, y, z), zvVector4f(x + w, y, z), zvVector4f(x + w, y + h, z),
                                             zvVector4f(x, y + h, z)});
            }
            instance->init(mesh, 1, false);
            // Built last, because it reads the instance, which must already be bound to the filled
            // mesh. The null stands where BM_RunNoAnalyzers passes segment caster data.
            data = Finder::buildAccelerationData(*instance, ZV_NULL);
        }
        ~Section()
        {
            // Released in the reverse order of creation: the data was built from the instance, and
            // the instance from the mesh.
            data->removeReference();
            instance->removeReference();
            mesh->removeReference();
        }
    };

    void BM_FindPairs_Direct(benchmark::State& state)
    {
        zvBench::init();
        const Section section(int(state.range(0)));
        // The same instance and data go in on both sides, which makes this a search of the section
        // against itself.
        Finder* finder = new Finder(section.instance, section.data, section.instance, section.data);
        const Finder::Settings settings = jumpWindow();
        zvArray<Finder::EdgePair> pairs;
        for (auto _ : state)
        {
            finder->findPairs(settings, pairs);
            benchmark::DoNotOptimize(pairs.begin());
        }
        // Read after the loop, so it is the size of the list as the last search left it.
        state.counters["pairs"] = double(pairs.getSize());
        pairs.clearAndDeallocate();
        finder->removeReference();
    }
    BENCHMARK(BM_FindPairs_Direct)->ArgName("edges")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

    void BM_FindPairs_AllPairs(benchmark::State& state)
    {
        zvBench::init();
        const Section section(int(state.range(0)));
        const Finder::Settings settings = jumpWindow();
        // The plain loop takes its edges from the list the acceleration data holds, so both
        // searches start from the same boundary edges.
        const zvArray<Finder::BoundaryEdge>& edges = section.data->m_boundaryEdges;
        int found = 0;
        for (auto _ : state)
        {
            // Reset in each iteration, so the counter reports one pass and doesn't grow with the
            // number of iterations.
            found = 0;
            for (const Finder::BoundaryEdge& s : edges)
            {
                zvVector4f a, b;
                section.instance->getEdgePointsWorld(s.m_edge, a, b);
                for (const Finder::BoundaryEdge& e : edges)
                {
                    zvVector4f c, d, p0, p1, q0, q1;
                    section.instance->getEdgePointsWorld(e.m_edge, c, d);
                    // The edge test comes first, so an edge is not tested against itself. The
                    // result adds 0 or 1, and a pair is tried in both orders, so it can count
                    // twice. The first edge goes in with its ends swapped: facing edges of
                    // polygons wound the same way run in opposite directions, and the swap lines
                    // them up.
                    found += s.m_edge != e.m_edge && Finder::testPair(b, a, c, d, settings, p0, p1, q0, q1);
                }
            }
            benchmark::DoNotOptimize(found);
        }
        state.counters["pairs"] = double(found);
    }
    // Stops at 10^4 edges, which already means 10^8 edge combinations per iteration; 10^5 would
    // mean 10^10.
    BENCHMARK(BM_FindPairs_AllPairs)->ArgName("edges")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

    void BM_RunNoAnalyzers(benchmark::State& state)
    {
        zvBench::init();
        const int n = int(state.range(0));
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, 16, 16);
        zvaiTraversalAnalysisInput* input = new zvaiTraversalAnalysisInput();
        for (int i = 0; i < n; ++i)
        {
            zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
            // All instances share one mesh and differ in their id, 100 + i, and in their place
            // along x.
            instance->init(mesh, zvUint32(100 + i), false);
            zvTransformf placed;
            placed.setIdentity();
            placed.getTranslation().set(17.0f * float(i), 0, 0);
            instance->getReferenceFrame().m_transform = placed;
            zvaiTraversalAnalysisInput::Section& s = *input->m_sections.expandBy(1);
            ::new (static_cast<void*>(&s)) zvaiTraversalAnalysisInput::Section();
            // The line above constructs the Section in the raw slot that expandBy returned, and
            // only then may set() write to it.
            s.set(instance, ZV_NULL);
            // Drops the local reference once the section has the instance. The section must hold
            // its own, as m_sections[0] is still read after the timed loop.
            instance->removeReference();
        }
        zvaiTraversalAnalysisSettings* settings = new zvaiTraversalAnalysisSettings();
        for (auto _ : state)
        {
            zvaiTraversalAnalysis* analysis = new zvaiTraversalAnalysis();
            // The analysis gets raw pointers and gives up their references when it is released.
            // Without these two additions the first iteration would use up the references that
            // later iterations and the final releases rely on.
            settings->addReference();
            input->addReference();
            analysis->m_settings = settings;
            analysis->m_input = input;
            analysis->run();
            benchmark::DoNotOptimize(analysis->m_output);
            analysis->removeReference();
        }
        zvaiTraversalAnalysis::SectionAccelerationData* data = new zvaiTraversalAnalysis::SectionAccelerationData();
        const zvaiNavMeshInstance& first = *input->m_sections[0].m_navMeshInstance;
        // Sizes one section's data outside the timed loop; the sections share a mesh, so the first
        // stands for the others. The caster data must come first because the paired edge data is
        // built from it.
        data->m_instanceCasterData = zvaiNavMeshInstanceSegmentCaster::buildAccelerationData(first);
        data->m_pairedEdgeData = Finder::buildAccelerationData(first, data->m_instanceCasterData);
        state.counters["bytes_per_section"] = double(data->getMemorySize());
        data->removeReference();
        state.counters["sections"] = double(n);
        settings->removeReference();
        input->removeReference();
        mesh->removeReference();
    }
    BENCHMARK(BM_RunNoAnalyzers)->ArgName("sections")->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

    using zvaiTraversalTest::Lane;
    using zvaiTraversalTest::SectionSpec;

    /// Sections 20 apart along x, each with four lanes 17 apart along y, of seeded kinds: a gap to
    /// jump, a block to climb and drop off, a wall to vault, a ledge (a walkable platform without a
    /// grab edge) and a beam over a gap to duck under, each with seeded sizes.
    struct Level
    {
        std::vector<SectionSpec> sections;
        // Kept beside the sections because trips() takes its start and goal pads from here.
        std::vector<Lane> lanes;

        Level(int numSections, unsigned seed)
        {
            // One generator runs through the sections in order, so with the same seed a level of 4
            // sections has the same lanes as the first 4 of a level of 16. An extra draw anywhere
            // changes every lane after it.
            std::mt19937 rng{seed};
            std::uniform_int_distribution<int> kindOf(0, 4);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            sections.resize(std::size_t(numSections));
            for (int s = 0; s < numSections; ++s)
            {
                for (int k = 0; k < 4; ++k)
                {
                    const int kind = kindOf(rng);
                    // Section 2, lane 3 starts at x = 41, y = 51.
                    const float x = 20.0f * float(s) + 1.0f, y = 17.0f * float(k);
                    // Only kind 0 draws its gap, from 0.6 to 1.8; the others get 0.4. The next
                    // line does the same for the platform height: 0.8 to 2.5 for kind 1, 2.0 to
                    // 2.8 for kind 3, otherwise 0.
                    const float gap = kind == 0 ? 0.6f + 1.2f * unit(rng) : 0.4f;
                    const float high = kind == 1 ? 0.8f + 1.7f * unit(rng) : kind == 3 ? 2.0f + 0.8f * unit(rng) : 0.0f;
                    // The height function raises c >= 2 with r <= 1 to the drawn height and leaves
                    // the rest at 0; the other function places the whole lane in section s. Both
                    // capture by value, since the lane is stored and outlives these loop
                    // variables.
                    Lane lane{x,
                              y,
                              gap,
                              [high](int c, int r) { return c >= 2 && r <= 1 ? high : 0.0f; },
                              [s](int) { return s; },
                              {},
                              {}};
                    lane.build(sections);
                    std::vector<zvaiTraversalTest::Box>& boxes = sections[std::size_t(s)].m_boxes;
                    if (kind == 1 || kind == 3)
                    {
                        // The box reaches from the ground to the same height as the raised part of
                        // the lane. Its last flag is what separates the two kinds: true for the
                        // block of kind 1, false for the ledge of kind 3.
                        boxes.push_back({{x + 4.2f, y, 0, x + 8.4f, y + 4, high}, true, kind == 1});
                    }
                    else if (kind == 2)
                    {
                        boxes.push_back(
                            zvaiTraversalTest::solidBox({x + 4.1f, y, 0, x + 4.3f, y + 4, 0.6f + 0.8f * unit(rng)}));
                    }
                    else if (kind == 4)
                    {
                        // A draw of 0.5 leaves 1.05 of clearance under a beam that ends at 1.25.
                        // The beam starts half a unit before the lane's y, unlike the wall above.
                        const float under = 0.7f + 0.7f * unit(rng);
                        boxes.push_back(
                            zvaiTraversalTest::cuttingBox({x + 4.1f, y - 0.5f, under, x + 4.3f, y + 4, under + 0.2f}));
                    }
                    lanes.push_back(lane);
                }
            }
        }
    };

    /// Analyzer k of the five (jump, drop-down, climb-up, vault, duck-under); 5 gives all of them.
    std::vector<zvaiTraversalAnalyzer*> analyzers(int k)
    {
        // All five are created on each call and the unwanted ones released, so the caller owns
        // exactly what it receives. k must be 0 to 5; any other value would release all five and
        // then index outside the vector.
        std::vector<zvaiTraversalAnalyzer*> all = {new zvaiJumpAnalyzer(), new zvaiDropDownAnalyzer(),
                                                   new zvaiClimbUpAnalyzer(), new zvaiVaultAnalyzer(),
                                                   new zvaiDuckUnderAnalyzer()};
        if (k == 5)
        {
            return all;
        }
        for (int i = 0; i < 5; ++i)
        {
            if (i != k)
            {
                all[std::size_t(i)]->removeReference();
            }
        }
        return {all[std::size_t(k)]};
    }

    void BM_Analyzers(benchmark::State& state)
    {
        zvBench::init();
        const int kind = int(state.range(0)), n = int(state.range(1));
        const Level level(n, 214u);
        // The sections are made once; each run builds their acceleration data anew, as an analysis does.
        const zvaiTraversalTest::Scene scene(level.sections);
        int annotations = 0;
        for (auto _ : state)
        {
            zvaiTraversalAnalysis* analysis = new zvaiTraversalAnalysis();
            scene.m_analysis->m_settings->addReference();
            scene.m_analysis->m_input->addReference();
            analysis->m_settings = scene.m_analysis->m_settings;
            analysis->m_input = scene.m_analysis->m_input;
            // The analyzers are new in each iteration, and their references pass to the analysis
            // without an extra addReference, so releasing the analysis ends them too.
            for (zvaiTraversalAnalyzer* a : analyzers(kind))
            {
                analysis->m_analyzers.pushBack(a);
            }
            analysis->run();
            // Counted before the analysis is released, because its output goes with it.
            annotations = 0;
            for (const zvaiTraversalAnalysisOutput::Section& s : analysis->m_output->m_sections)
            {
                annotations += s.m_annotationLibrary->getNumAnnotations();
            }
            benchmark::DoNotOptimize(annotations);
            analysis->removeReference();
        }
        // Self pairs and both orders of each neighbour in the row.
        const double pairs = double(n + 2 * (n - 1));
        // 4 sections give 4 + 2 * 3 = 10 pairs, and 64 give 190.
        state.counters["section_pairs"] = pairs;
        state.counters["annotations"] = double(annotations);
        // The two flags multiply the pairs by the iterations, divide by the time and invert the
        // result, which leaves seconds per pair: 5 ms per iteration over 10 pairs reads as 0.5 ms.
        state.counters["per_pair"] =
            benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
    BENCHMARK(BM_Analyzers)
        ->ArgNames({"analyzer", "sections"})
        ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 4, 16, 64}})
        ->Unit(benchmark::kMillisecond);

    /// A seeded start and goal: a lane's two pads in either order, each point within its pad.
    struct Trip
    {
        zvaiTraversalTest::Pad from, to;
    };

    std::vector<Trip> trips(const Level& level, unsigned seed, int count)
    {
        std::mt19937 rng{seed};
        // Both bounds are inclusive, hence the - 1. The level needs at least one lane, or the
        // range would be empty.
        std::uniform_int_distribution<int> laneOf(0, int(level.lanes.size()) - 1), flip(0, 1);
        std::uniform_real_distribution<float> jitter(-1.5f, 1.5f);
        std::vector<Trip> out;
        for (int i = 0; i < count; ++i)
        {
            const Lane& lane = level.lanes[std::size_t(laneOf(rng))];
            Trip t = flip(rng) ? Trip{lane.goal, lane.start} : Trip{lane.start, lane.goal};
            // The pointers lead to the pads copied into t, so the jitter leaves the level's own
            // lanes as they were. Only x and y move, by up to 1.5 each way.
            for (zvaiTraversalTest::Pad* p : {&t.from, &t.to})
            {
                p->centre = zvVector4f(p->centre.getComponent(0) + jitter(rng), p->centre.getComponent(1) + jitter(rng),
                                       p->centre.getComponent(2), 0.0f);
            }
            out.push_back(t);
        }
        return out;
    }

    /// The mean of 1 - (path with the annotations) / (path without) over 100 seeded trips; the timed
    /// part is the 100 searches with the annotations loaded as user edges.
    void BM_PathShortening(benchmark::State& state)
    {
        zvBench::init();
        const int n = int(state.range(0));
        // The same seed as in BM_Analyzers, so equal section counts give equal levels in both.
        const Level level(n, 214u);
        zvaiTraversalTest::Scene scene(level.sections);
        scene.run(analyzers(5));
        zvaiStreamingCollection collection;
        collection.setTree();
        for (zvaiNavMeshInstance* instance : scene.m_instances)
        {
            collection.addInstance(instance, ZV_NULL);
        }
        const std::vector<Trip> all = trips(level, 100u, 100);
        std::vector<float> without;
        // The baseline has to be measured before addUserEdgePairs changes the collection;
        // afterwards these paths could already use the annotations and the shortening would
        // vanish.
        for (const Trip& t : all)
        {
            const zvaiPathfindingUtil::FindPathOutput* path = zvaiTraversalTest::findPath(collection, t.from, t.to);
            without.push_back(zvaiTraversalTest::lengthOf(path->m_pathOut));
            path->removeReference();
        }
        const zvaiUserEdgeUtils::UpdateParameters update;
        for (int s = 0; s < n; ++s)
        {
            zvaiUserEdgeUtils::addUserEdgePairs(collection, scene.library(s).getUserEdgePairs(), update);
        }
        double shortening = 0.0;
        int found = 0;
        for (auto _ : state)
        {
            shortening = 0.0;
            found = 0;
            for (std::size_t i = 0; i < all.size(); ++i)
            {
                const zvaiPathfindingUtil::FindPathOutput* path =
                    zvaiTraversalTest::findPath(collection, all[i].from, all[i].to);
                const float with = zvaiTraversalTest::lengthOf(path->m_pathOut);
                // A trip counts only if both searches gave a path of some length, which also keeps
                // the division from meeting zero. Lengths of 12 with and 20 without add 0.4.
                if (with > 0 && without[i] > 0)
                {
                    shortening += 1.0 - double(with) / double(without[i]);
                    ++found;
                }
                path->removeReference();
            }
        }
        state.counters["mean_shortening"] = found > 0 ? shortening / found : 0.0;
        state.counters["paths"] = double(found);
        state.counters["annotations"] = double(scene.numAnnotations());
        // Emptied while the scene, which lives until the function returns, still holds the
        // instances.
        collection.clear();
    }
    BENCHMARK(BM_PathShortening)->ArgName("sections")->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
} // namespace

ZV_BENCHMARK_MAIN();
