// Edge-geometry ray casts against CGAL's AABB tree over the same triangles:
// 10^5 segments over 10^5 small random triangles, closest hit (castSegment
// beside first_intersection on the segment's ray) and any hit (four-segment
// bundles beside do_intersect), plain and with every face swept along an
// extrusion (the CGAL side then answers for the unswept triangles only).
// Then the carver tree's point and painter queries over 10^3 box volumes alone.

#include <Support/BenchSupport.h>

#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiCarverTree.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_CGAL)
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>
#endif

namespace
{
    // The faces share no vertices, so there are three times as many vertices as faces.
    const int NUM_FACES = 100000;
    // A multiple of four, so that the bundle benchmark leaves no segment over: 100000 segments
    // make 25000 bundles.
    const int NUM_SEGMENTS = 100000;

    // Sets w to zero, so that adding an offset to a point leaves w at zero as well.
    zvVector4f v(float x, float y, float z)
    {
        zvVector4f r;
        r.set(x, y, z, 0.0f);
        return r;
    }

    // The input shared by the ray casts and, through CgalScene, by the CGAL side: triangles, the
    // caster set up over them, and the segments as two parallel arrays in which entry i of from
    // and to belong together.
    struct Scene
    {
        Scene()
        {
            // The fixed seed repeats the scene from run to run. Several draws are arguments of one
            // call, and C++ leaves their order to the compiler, so hit counts are best compared
            // within one build.
            std::mt19937 rng(161);
            std::uniform_real_distribution<float> pos(0.0f, 1000.0f);
            std::uniform_real_distribution<float> off(-3.0f, 3.0f);
            geom = new zvaiEdgeGeometry();
            for (int f = 0; f < NUM_FACES; f++)
            {
                // A centre in the cube of side 1000, with corners at most 3 away from it on each
                // axis. The triangles are therefore tiny against the cube and sparsely spread.
                const float cx = pos(rng), cy = pos(rng), cz = pos(rng);
                // Three vertices are pushed per face, so base is 3 * f. CgalScene reads the
                // corners back by that same formula, so this layout must be kept.
                const zvUint32 base = zvUint32(geom->m_vertices.getSize());
                for (int k = 0; k < 3; k++)
                {
                    geom->m_vertices.pushBack(v(cx + off(rng), cy + off(rng), cz + off(rng)));
                }
                zvaiEdgeGeometry::Face face;
                face.set(0, zvUint32(f + 1), zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY);
                geom->m_faces.pushBack(face);
                for (int k = 0; k < 3; k++)
                {
                    zvaiEdgeGeometry::Edge e;
                    // Edges go round the corners 0-1, 1-2, 2-0 and name face f + 1, because slot 0
                    // of a new geometry is already taken.
                    e.set(base + zvUint32(k), base + zvUint32((k + 1) % 3), zvUint32(f + 1), 0);
                    geom->m_edges.pushBack(e);
                }
            }
            // Called only when all faces are in place. The geometry is passed by pointer, so it is
            // left unchanged from here on and lives as long as the scene.
            raycaster.setEdgeGeometry(geom);
            std::uniform_real_distribution<float> dir(-40.0f, 40.0f);
            for (int s = 0; s < NUM_SEGMENTS; s++)
            {
                const zvVector4f a = v(pos(rng), pos(rng), pos(rng));
                // Drawn as an offset of up to 40 on each axis and then moved to the start point,
                // so a segment is at most about 69 long. Its end may lie outside the cube.
                zvVector4f b = v(dir(rng), dir(rng), dir(rng));
                b.add(a);
                from.push_back(a);
                to.push_back(b);
            }
        }
        zvaiEdgeGeometry* geom;
        zvaiEdgeGeometryRaycaster raycaster;
        std::vector<zvVector4f> from;
        std::vector<zvVector4f> to;
    };

    Scene& scene()
    {
        // Built at the first call and kept for the rest of the process. Callers fetch it ahead of
        // their timed loops, so the setup is not measured.
        static Scene* s = new Scene();
        return *s;
    }

    void BM_ZvCastSegment(benchmark::State& state)
    {
        Scene& s = scene();
        const bool extruded = state.range(0) != 0;
        // The sweep vector, two units up in z; it is used only when the argument is 1.
        const zvVector4f e = v(0, 0, 2);
        int hits = 0;
        for (auto _ : state)
        {
            // Cleared in each pass, so the counter gives the hits of one pass over the segments
            // however many passes are run.
            hits = 0;
            for (int i = 0; i < NUM_SEGMENTS; i++)
            {
                hits += extruded ? s.raycaster.castRay(s.from[i], s.to[i], e) : s.raycaster.castSegment(s.from[i], s.to[i]);
            }
            benchmark::DoNotOptimize(hits);
        }
        state.counters["hits"] = hits;
        // Counts segments, so the reported rate is segments per second and can be set beside the
        // CGAL figures.
        state.SetItemsProcessed(state.iterations() * NUM_SEGMENTS);
    }
    BENCHMARK(BM_ZvCastSegment)->ArgName("extruded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

    void BM_ZvRayBundleAnyHit(benchmark::State& state)
    {
        Scene& s = scene();
        const bool extruded = state.range(0) != 0;
        const zvVector4f e = v(0, 0, 2);
        int hits = 0;
        for (auto _ : state)
        {
            hits = 0;
            // Steps by whole bundles. The caster gets the address of the first of four
            // neighbouring entries, which works because vectors are contiguous, and the bound
            // keeps i + 3 inside them.
            for (int i = 0; i + 4 <= NUM_SEGMENTS; i += 4)
            {
                // The early-out flag lets a bundle stop at any hit, not at the closest one, which
                // makes this the counterpart of do_intersect.
                hits += extruded ? s.raycaster.castExtrudedRayBundle(&s.from[i], &s.to[i], e,
                                                                     zvaiEdgeGeometryRaycaster::BUNDLE_EARLY_OUT_ANY_HIT)
                                 : s.raycaster.castRayBundle(&s.from[i], &s.to[i],
                                                             zvaiEdgeGeometryRaycaster::BUNDLE_EARLY_OUT_ANY_HIT);
            }
            benchmark::DoNotOptimize(hits);
        }
        // Sums one return value per bundle of four, so it is not the per-segment count that
        // BM_CgalDoIntersect reports.
        state.counters["bundlesHit"] = hits;
        // Still counted in segments, not in bundles, to keep the rates comparable.
        state.SetItemsProcessed(state.iterations() * NUM_SEGMENTS);
    }
    BENCHMARK(BM_ZvRayBundleAnyHit)->ArgName("extruded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_CGAL)
    typedef CGAL::Simple_cartesian<double> K;
    typedef std::vector<K::Triangle_3>::const_iterator TriIt;
    // The primitives hold iterators into the triangle vector instead of copies of the triangles,
    // so the vector must not change once they are in the tree.
    typedef CGAL::AABB_triangle_primitive<K, TriIt> Primitive;
    typedef CGAL::AABB_tree<CGAL::AABB_traits<K, Primitive>> CgalTree;

    // The same triangles and segments converted to CGAL types in double precision. tris stands
    // before tree among the members, so it exists first and would be destroyed last, as the
    // iterators in the tree require.
    struct CgalScene
    {
        CgalScene()
        {
            Scene& s = scene();
            auto p = [](const zvVector4f& x)
            { return K::Point_3(x.getComponent<0>(), x.getComponent<1>(), x.getComponent<2>()); };
            for (int f = 0; f < NUM_FACES; f++)
            {
                tris.emplace_back(p(s.geom->m_vertices[3 * f]), p(s.geom->m_vertices[3 * f + 1]),
                                  p(s.geom->m_vertices[3 * f + 2]));
            }
            tree.insert(tris.begin(), tris.end());
            // CGAL can put off building until the first query; asking for it here keeps that cost
            // out of the timing.
            tree.build();
            tree.accelerate_distance_queries();
            for (int i = 0; i < NUM_SEGMENTS; i++)
            {
                segs.emplace_back(p(s.from[i]), p(s.to[i]));
            }
        }
        std::vector<K::Triangle_3> tris;
        CgalTree tree;
        std::vector<K::Segment_3> segs;
    };

    CgalScene& cgal()
    {
        static CgalScene* s = new CgalScene();
        return *s;
    }

    void BM_CgalFirstIntersection(benchmark::State& state)
    {
        CgalScene& c = cgal();
        int hits = 0;
        for (auto _ : state)
        {
            hits = 0;
            for (const K::Segment_3& seg : c.segs)
            {
                // A ray runs on beyond the segment's end, so a hit on it is not yet a hit on the
                // segment; the length test below decides that.
                const K::Ray_3 ray(seg.source(), seg.target());
                const auto hit = c.tree.first_intersection(ray);
                if (hit)
                {
                    // The intersection is either a point or, when the ray lies in the triangle's
                    // plane, a segment. Only points are counted.
                    if (const K::Point_3* q = boost::get<K::Point_3>(&hit->first))
                    {
                        // Compares squares, which saves the roots: on a segment of length 10 the
                        // limit is 100, so a hit at distance 12 (144) adds nothing. The first hit
                        // is the nearest, so if it is too far, no later one could count.
                        hits += CGAL::squared_distance(seg.source(), *q) < seg.squared_length();
                    }
                }
            }
            benchmark::DoNotOptimize(hits);
        }
        state.counters["hits"] = hits;
        state.SetItemsProcessed(state.iterations() * NUM_SEGMENTS);
    }
    BENCHMARK(BM_CgalFirstIntersection)->Unit(benchmark::kMillisecond);

    void BM_CgalDoIntersect(benchmark::State& state)
    {
        CgalScene& c = cgal();
        int hits = 0;
        for (auto _ : state)
        {
            hits = 0;
            for (const K::Segment_3& seg : c.segs)
            {
                // Tests the segment itself, so no length check is needed; the bool adds 0 or 1.
                hits += c.tree.do_intersect(seg);
            }
            benchmark::DoNotOptimize(hits);
        }
        state.counters["hits"] = hits;
        state.SetItemsProcessed(state.iterations() * NUM_SEGMENTS);
    }
    BENCHMARK(BM_CgalDoIntersect)->Unit(benchmark::kMillisecond);
#endif

    // A volume that is exactly its own bounding box, so the point test costs next to nothing and
    // the tree's search makes up most of a query.
    class BoxVolume : public zvaiVolume
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(BoxVolume)
        explicit BoxVolume(const zvAabb& box) : m_box(box) {}
        void getAabb(zvAabb& out) const override { out = m_box; }
        // Only sets bits and clears none: the caller has to pass a field with room for n bits,
        // cleared beforehand.
        void calcPointsInside(const zvVector4f* points, int n, zvBitField& out) const override
        {
            for (int i = 0; i < n; i++)
            {
                // A box of zero size at the point turns the box overlap test into a point test.
                zvAabb p;
                p.m_min = points[i];
                p.m_max = points[i];
                if (m_box.overlaps(p))
                    out.set(i);
            }
        }
        // Has no geometry to give: it reports failure and leaves the argument untouched.
        zvResult getGeometry(zvGeometry&) const override { return ZV_FAILURE; }
        zvAabb m_box;
    };

    // The tree over 1000 random boxes together with the points to ask about. Each box serves
    // twice, as a carver and as a painter, so both benchmarks search the same boxes.
    struct Volumes
    {
        Volumes()
        {
            std::mt19937 rng(7);
            std::uniform_real_distribution<float> pos(0.0f, 1000.0f);
            std::uniform_real_distribution<float> size(5.0f, 40.0f);
            for (int i = 0; i < 1000; i++)
            {
                zvAabb b;
                // The drawn position is the lower corner, and adding positive sizes of 5 to 40
                // keeps the minimum below the maximum. Boxes may reach past the cube's upper
                // sides.
                b.m_min = v(pos(rng), pos(rng), pos(rng));
                b.m_max = b.m_min;
                b.m_max.add(v(size(rng), size(rng), size(rng)));
                BoxVolume* vol = new BoxVolume(b);
                carvers.pushBack(new zvaiCarver(vol));
                // The painter's material is the box number, 0 to 999.
                painters.pushBack(new zvaiMaterialPainter(i, vol));
                // Gives up the creation reference, so that the volume is kept alive by the carver
                // and the painter alone. It must come after both have been made.
                vol->removeReference();
            }
            // Built once both arrays are full. They are passed by address and are members beside
            // the tree, so they last as long as it does.
            tree.build(&carvers, &painters);
            for (int i = 0; i < 100000; i++)
            {
                points.push_back(v(pos(rng), pos(rng), pos(rng)));
            }
        }
        zvArray<const zvaiCarver*> carvers;
        zvArray<const zvaiMaterialPainter*> painters;
        zvaiCarverTree tree;
        std::vector<zvVector4f> points;
    };

    Volumes& volumes()
    {
        // Built once at the first call, ahead of the timed loops, and kept until the process ends.
        static Volumes* s = new Volumes();
        return *s;
    }

    void BM_ZvIsPointCarved(benchmark::State& state)
    {
        Volumes& w = volumes();
        int carved = 0;
        for (auto _ : state)
        {
            carved = 0;
            // The results are summed, so the queries cannot be dropped as unused and the counter
            // shows how many points one pass found carved.
            for (const zvVector4f& p : w.points)
                carved += w.tree.isPointCarved(p);
            benchmark::DoNotOptimize(carved);
        }
        state.counters["carved"] = carved;
        state.SetItemsProcessed(state.iterations() * int(w.points.size()));
    }
    BENCHMARK(BM_ZvIsPointCarved)->Unit(benchmark::kMillisecond);

    void BM_ZvPainterMaterial(benchmark::State& state)
    {
        Volumes& w = volumes();
        // Serves only to keep the lookups alive and is not reported. With material numbers up to
        // 999, 100000 points add up to at most 99.9 million, which fits even a 32-bit long.
        long sum = 0;
        for (auto _ : state)
        {
            sum = 0;
            for (const zvVector4f& p : w.points)
            {
                // A new result for each query, so no status carries over from one point to the
                // next.
                zvResult r;
                sum += w.tree.getPainterMaterial(p, 0, ZV_NULL, r);
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * int(w.points.size()));
    }
    BENCHMARK(BM_ZvPainterMaterial)->Unit(benchmark::kMillisecond);
} // namespace

ZV_BENCHMARK_MAIN()
