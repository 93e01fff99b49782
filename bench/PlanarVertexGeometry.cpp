// The vertex form of coplanar polygon sets and the exact vertex comparisons.
// createFromPlanarGeometry on brick tilings of 10^3 to 10^5 polygons on a
// tilted support plane (every second column of bricks is cut once more, so
// each long side carries a T-junction), time per polygon; the incidence
// search of the edge split by the full scan (every vertex against every
// polygon box) and by the search over vertices sorted by x and y. Peers: GMP's
// mpq_cmp on the same fractions as compareFractions (random and neighbouring
// values), CGAL's exact orientation of the projected rational points against
// projectedOrientation and its interval filter on the plane triples.

#include <Support/BenchSupport.h>

#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdVertexGeometry.h>

#include <benchmark/benchmark.h>

#if ZV_BENCH_HAVE_GMP
#include <gmp.h>
#endif
#if ZV_BENCH_HAVE_CGAL
#include <CGAL/Cartesian.h>
#include <CGAL/Gmpq.h>
#endif

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
    typedef zvcdPlanarGeometryPrimitives::Plane Plane;
    typedef zvcdPlanarGeometryPredicates P;
    typedef zvcdVertexGeometry VG;

    // Builds the plane n.x + w = 0 from an integer normal and a 128-bit offset. The cast to
    // unsigned keeps the bits of a negative w.
    Plane makePlane(zvInt64 nx, zvInt64 ny, zvInt64 nz, __int128 w)
    {
        zvInt64Vector4 n;
        n.set(nx, ny, nz, 0);
        zvSimdInt128 o;
        o.setU128((unsigned __int128)w);
        Plane p;
        p.setExactEquation(n, o, true);
        return p;
    }

    /// Columns of bricks two rows high; odd columns are cut at every row, so
    /// the sides between columns carry a vertex of the neighbour in their middle.
    struct BrickTiling
    {
        explicit BrickTiling(int numPolygons)
        {
            m_planes = new zvcdPlanarGeometryPlanesCollection();
            m_geometry = new zvcdPlanarGeometry(m_planes);
            // 1.5 polygons per column and row pair.
            const int side = int(std::ceil(std::sqrt(numPolygons / 0.75)));
            // The row count is rounded up to even so that the two-row bricks fill their columns.
            // For 1000 polygons side is 37, giving 37 columns and 38 rows: 19 columns of 19 bricks
            // and 18 columns of 38 make 1045 places, enough for the request.
            const int numColumns = side, numRows = 2 * ((side + 1) / 2);
            const zvInt64 cell = 24;
            // The support plane is 2x - 3y + 11z = 2200000. Its z component is nonzero, so each
            // pair of an x plane and a y plane meets it in exactly one point, and seen along z the
            // bricks form an axis-aligned grid.
            const zvUint32 support = add(makePlane(2, -3, 11, -11 * 200000));
            std::vector<zvUint32> xs, ys;
            // There is one border more than there are columns, border c lying at x = 24 * (c + 1);
            // the rows work the same way in y.
            for (int c = 0; c <= numColumns; c++)
                xs.push_back(add(makePlane(1, 0, 0, -cell * (c + 1))));
            for (int r = 0; r <= numRows; r++)
                ys.push_back(add(makePlane(0, 1, 0, -cell * (r + 1))));
            // Set in a plane id, the flag reverses the side the plane faces. One stored plane can
            // so bound the bricks on both of its sides, which makes neighbours share the same
            // border plane.
            const zvUint32 flip = zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG;
            zvcdPlanarGeometryPolygonCollection* polys = m_geometry->getPolygons();
            // Both loops also stop at the requested count, so the last column may stay partly
            // filled.
            for (int c = 0; c < numColumns && m_numPolygons < numPolygons; c++)
            {
                // Column 0 has a brick from y = 24 to 72, column 1 has bricks from 24 to 48 and
                // from 48 to 72. The corner at y = 48 on their common border x = 48 therefore
                // falls inside the long side of the brick in column 0.
                const int step = (c & 1) ? 1 : 2;
                for (int r = 0; r + step <= numRows && m_numPolygons < numPolygons; r += step)
                {
                    // Left, bottom, right, top: behind x >= left, y >= bottom, x <= right, y <= top.
                    const zvUint32 b[4] = {xs[size_t(c)] | flip, ys[size_t(r)] | flip, xs[size_t(c + 1)],
                                           ys[size_t(r + step)]};
                    const zvUint32 id = polys->addPolygon(support, 1, 4);
                    zvcdPlanarGeometryPolygonCollection::Polygon p = polys->getPolygon(id);
                    for (int k = 0; k < 4; k++)
                    {
                        p.setBoundaryPlaneId(k, b[k]);
                        // The corners stay without vertex ids here; the polygon is described by
                        // its planes alone.
                        p.setVertexId(k, zvcdPlanarGeometryPolygonCollection::INVALID_VERTEX_ID);
                    }
                    m_numPolygons++;
                }
            }
        }
        // Releases the geometry before the plane collection it was built on.
        ~BrickTiling()
        {
            m_geometry->removeReference();
            m_planes->removeReference();
        }
        // Appends the plane and returns its index as the id, without looking for an equal one.
        zvUint32 add(const Plane& p)
        {
            m_planes->accessPlanes().pushBack(p);
            return zvUint32(m_planes->getNumPlanes() - 1);
        }

        zvcdPlanarGeometryPlanesCollection* m_planes;
        zvcdPlanarGeometry* m_geometry;
        // Polygons added so far. The constructor's loops use it as their stop condition, so it
        // must start at zero, and it ends as the count the benchmarks report.
        int m_numPolygons = 0;
    };

    // The tiling is built once outside the timing. Each iteration makes a new vertex geometry from
    // it and releases it again, so the release is part of the measured time.
    void BM_CreateFromPlanarGeometry(benchmark::State& state)
    {
        BrickTiling tiling(int(state.range(0)));
        for (auto _ : state)
        {
            VG* vg = VG::createFromPlanarGeometry(*tiling.m_geometry);
            benchmark::DoNotOptimize(vg->m_edges.getSize());
            // The caller holds the reference to the created object; without this release each
            // iteration would leave one behind.
            vg->removeReference();
        }
        state.SetItemsProcessed(state.iterations() * tiling.m_numPolygons);
        state.counters["polygons"] = tiling.m_numPolygons;
    }
    BENCHMARK(BM_CreateFromPlanarGeometry)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

    /// A vertex geometry up to the edge split: welded, lines merged, boxes made.
    struct BeforeSplit
    {
        // Prepares the common input of both incidence searches. Duplicates are removed before
        // coincident vertices are welded and coincident lines merged, and the boxes are computed
        // last, from the polygons in their merged state.
        explicit BeforeSplit(int numPolygons) : m_tiling(numPolygons)
        {
            zvArray<zvcdPlanarGeometry::PolygonId> ids;
            m_tiling.m_geometry->collectAllPolygons(ids);
            m_vg = new VG(m_tiling.m_planes, ZV_NULL);
            m_vg->appendPlanarPolygons(*m_tiling.m_geometry, ids);
            m_vg->removeDuplicateVertices();
            m_vg->removeDuplicateLines();
            m_vg->weldCoincidentVertices();
            m_vg->mergeCoincidentLines();
            m_vg->computePolygonAabbs(m_bounds);
        }
        // The destructor body runs before the members are destroyed, so the vertex geometry is
        // released while the tiling still holds the plane collection it was created with.
        ~BeforeSplit() { m_vg->removeReference(); }

        BrickTiling m_tiling;
        VG* m_vg;
        zvArray<zvcdIntAabb> m_bounds;
    };

    // Calls the search once per vertex, each time with the boxes of all polygons. Iterations share
    // one prepared geometry, so they are comparable only as long as the search leaves it
    // unchanged.
    void BM_VertexLines_Scan(benchmark::State& state)
    {
        BeforeSplit s(int(state.range(0)));
        for (auto _ : state)
        {
            // A fresh array per iteration keeps the results from piling up, and its growth is
            // timed in both searches.
            zvArray<VG::Incidence> incidences;
            for (int v = 0; v < s.m_vg->m_vertices.getSize(); v++)
                s.m_vg->collectVertexLines(v, s.m_bounds, incidences);
            benchmark::DoNotOptimize(incidences.getSize());
        }
        state.counters["vertices"] = s.m_vg->m_vertices.getSize();
    }
    // The work grows with vertices times polygons: ten times the polygons means about a hundred
    // times the box tests. The swept search below also runs with 100000.
    BENCHMARK(BM_VertexLines_Scan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

    // Same input and same kind of result array as the scan, but a single call gathers the
    // incidences of all vertices.
    void BM_VertexLines_Swept(benchmark::State& state)
    {
        BeforeSplit s(int(state.range(0)));
        for (auto _ : state)
        {
            zvArray<VG::Incidence> incidences;
            s.m_vg->collectAllVertexLinesSwept(s.m_bounds, incidences);
            benchmark::DoNotOptimize(incidences.getSize());
        }
        state.counters["vertices"] = s.m_vg->m_vertices.getSize();
    }
    BENCHMARK(BM_VertexLines_Swept)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

    // Fractions: random ones of the given width and neighbours a/b against (a + 1)/b.

    constexpr int kNumFractions = 1024;

    // Test values held in one flat array: fraction f owns four consecutive values of m_numWords
    // words, compared as a/b against c/d. The kit and GMP benchmarks both read from here, so they
    // work on the same bits.
    struct Fractions
    {
        /// Little-endian 64-bit words of a, b, c, d, each value of bits - 1 bits and a random sign.
        std::vector<std::uint64_t> m_words;
        // Words per value: 4 for 256 bits and 8 for 512.
        int m_numWords;

        // The seed depends on the width and the kind, so equal arguments reproduce equal fractions
        // in both benchmarks.
        Fractions(int bits, bool neighbours) : m_numWords(bits / 64)
        {
            std::mt19937_64 rng(0xF4AC + unsigned(bits) + (neighbours ? 1u : 0u));
            m_words.resize(size_t(kNumFractions) * 4 * size_t(m_numWords));
            for (int f = 0; f < kNumFractions; f++)
            {
                for (int q = 0; q < 4; q++)
                {
                    std::uint64_t* w = word(f, q);
                    for (int i = 0; i < m_numWords; i++)
                        w[i] = rng();
                    // Clearing the two top bits keeps the magnitude below 2^254 for 256-bit
                    // values, which leaves the sign bit free for the negation below.
                    w[m_numWords - 1] >>= 2;
                    // An odd value cannot be zero, so both denominators are valid.
                    w[0] |= 1;
                }
                if (neighbours)
                {
                    // c/d = (a + 1)/b.
                    for (int i = 0; i < m_numWords; i++)
                    {
                        // Copies a to c and b to d while they are still positive; the signs are
                        // drawn afterwards.
                        word(f, 2)[i] = word(f, 0)[i];
                        word(f, 3)[i] = word(f, 1)[i];
                    }
                    word(f, 2)[0] += 1;
                }
                if (rng() & 1)
                    negate(word(f, 0));
                // A random fraction may get a negative d, so the comparison has to cope with a
                // negative denominator. b stays positive in both kinds, and for neighbours d does
                // too.
                if (!neighbours && (rng() & 1))
                    negate(word(f, 3));
            }
        }
        // Start of value q of fraction f, with q from 0 to 3 for a, b, c and d.
        std::uint64_t* word(int f, int q) { return &m_words[(size_t(f) * 4 + size_t(q)) * size_t(m_numWords)]; }
        // Two's complement negation in place: invert every word and add one, starting at the
        // lowest word. The words {1, 0} become two words of all ones, which is -1. It also works
        // on outside buffers, which must hold at least m_numWords words.
        void negate(std::uint64_t* w)
        {
            std::uint64_t carry = 1;
            for (int i = 0; i < m_numWords; i++)
            {
                w[i] = ~w[i] + carry;
                // The carry goes on only while the words come out as zero: {0, 1} becomes 0 with a
                // carry and then all ones, which is -2^64.
                carry = (carry && w[i] == 0) ? 1 : 0;
            }
        }
    };

    /// A hash of the signs of every compare, outside the timing: the kit and
    /// GMP show the same value when they agree on every fraction.
    template <typename Compare> double signHash(const Compare& compare)
    {
        std::uint32_t h = 2166136261u;
        for (int f = 0; f < kNumFractions; f++)
        {
            const int r = compare(f);
            // Reduces the result to 0, 1 or 2 for less, equal or greater before mixing it in.
            // Results of 5 and 1 hash alike, so a comparison may return any magnitude. The mixing
            // depends on the order, so sign changes at different fractions do not simply cancel.
            h = (h ^ std::uint32_t((r > 0) - (r < 0) + 1)) * 16777619u;
        }
        // A double holds every 32-bit integer exactly, so the counter loses no bits of the hash.
        return double(h);
    }

    // The first argument is the width in bits, the second selects neighbouring fractions. The
    // words are converted to the kit's integers before the timing starts.
    void BM_CompareFractions_Zv(benchmark::State& state)
    {
        const int bits = int(state.range(0));
        Fractions fr(bits, state.range(1) != 0);
        std::vector<zvSimdInt512> v512(size_t(kNumFractions) * 4);
        std::vector<zvSimdInt256> v256(size_t(kNumFractions) * 4);
        for (int f = 0; f < kNumFractions; f++)
        {
            for (int q = 0; q < 4; q++)
            {
                const std::uint64_t* w = fr.word(f, q);
                zvUint64 limbs[8];
                // Sign extension to 512 bits: a 256-bit value fills limbs 4 to 7 with ones when
                // negative and with zeros otherwise, so its numeric value stays the same.
                const std::uint64_t fill = (w[fr.m_numWords - 1] >> 63) ? ~std::uint64_t(0) : 0;
                for (int i = 0; i < 8; i++)
                    limbs[i] = i < fr.m_numWords ? w[i] : fill;
                v512[size_t(f * 4 + q)].setLimbs(limbs);
                // The low half carries the complete value at 256 bits. At 512 bits it is a cut-off
                // part that is not used, because compare then takes the 512-bit branch.
                v256[size_t(f * 4 + q)] = v512[size_t(f * 4 + q)].m_lo;
            }
        }
        const auto compare = [&](int f)
        {
            const size_t i = size_t(f) * 4;
            return bits == 256 ? P::compareFractions(v256[i], v256[i + 1], v256[i + 2], v256[i + 3])
                               : P::compareFractions512(v512[i], v512[i + 1], v512[i + 2], v512[i + 3]);
        };
        int sum = 0;
        for (auto _ : state)
        {
            for (int f = 0; f < kNumFractions; f++)
                sum += compare(f);
        }
        // Consuming the sum keeps the compiler from dropping the comparisons.
        benchmark::DoNotOptimize(sum);
        state.counters["sign_hash"] = signHash(compare);
        state.SetItemsProcessed(state.iterations() * kNumFractions);
    }
    BENCHMARK(BM_CompareFractions_Zv)->ArgsProduct({{256, 512}, {0, 1}});

#if ZV_BENCH_HAVE_GMP
    // Loads the same fractions into GMP rationals before the timing, so the loop measures mpq_cmp
    // without the conversion.
    void BM_CompareFractions_Gmp(benchmark::State& state)
    {
        const int bits = int(state.range(0));
        Fractions fr(bits, state.range(1) != 0);
        std::vector<mpq_t> q(size_t(kNumFractions) * 2);
        for (int f = 0; f < kNumFractions; f++)
        {
            // h = 0 builds a/b and h = 1 builds c/d; with part 0 for the numerator and 1 for the
            // denominator, value 2 * h + part is the one to read.
            for (int h = 0; h < 2; h++)
            {
                mpq_t& x = q[size_t(f * 2 + h)];
                mpq_init(x);
                for (int part = 0; part < 2; part++)
                {
                    // A local copy, since the negation below works in place and must not alter the
                    // stored fraction.
                    std::uint64_t w[8] = {};
                    const std::uint64_t* src = fr.word(f, 2 * h + part);
                    for (int i = 0; i < fr.m_numWords; i++)
                        w[i] = src[i];
                    const bool negative = (w[fr.m_numWords - 1] >> 63) != 0;
                    // mpz_import reads an unsigned magnitude, so a negative value is made positive
                    // first and gets its sign back through mpz_neg.
                    if (negative)
                        fr.negate(w);
                    mpz_ptr z = part == 0 ? mpq_numref(x) : mpq_denref(x);
                    // Order -1 means the least significant word comes first, matching the layout
                    // of Fractions; the words are 8 bytes in native byte order.
                    mpz_import(z, size_t(fr.m_numWords), -1, 8, 0, 0, w);
                    if (negative)
                        mpz_neg(z, z);
                }
                // GMP's rational functions need a positive denominator and no common factors. The
                // reduction happens ahead of the timing, so mpq_cmp sees reduced fractions while
                // the kit compares the raw ones.
                mpq_canonicalize(x);
            }
        }
        const auto compare = [&](int f) { return mpq_cmp(q[size_t(f * 2)], q[size_t(f * 2 + 1)]); };
        int sum = 0;
        for (auto _ : state)
        {
            for (int f = 0; f < kNumFractions; f++)
                sum += compare(f);
        }
        benchmark::DoNotOptimize(sum);
        state.counters["sign_hash"] = signHash(compare);
        for (auto& x : q)
            mpq_clear(x);
        state.SetItemsProcessed(state.iterations() * kNumFractions);
    }
    BENCHMARK(BM_CompareFractions_Gmp)->ArgsProduct({{256, 512}, {0, 1}});
#endif

    // Turns of three vertices of one support plane, general ones and ones
    // with the third vertex one unit off the line of the first two.

    constexpr int kNumTriangles = 512;

    struct Triangles
    {
        // Ten planes per triangle: three for each of its three vertices, then the support plane
        // once more. Vertex v of triangle t starts at 10 * t + 3 * v, the support is at 10 * t +
        // 9.
        std::vector<Plane> m_planes;

        explicit Triangles(bool nearCollinear)
        {
            std::mt19937_64 rng(nearCollinear ? 0x7E1 : 0x7E0);
            // Uniform enough draw from lo to hi, both ends included, hence the + 1 in the modulus.
            const auto range = [&](zvInt64 lo, zvInt64 hi) { return lo + zvInt64(rng() % zvUint64(hi - lo + 1)); };
            // A plane with a random normal that evaluates to shift at the given point; with shift
            // 0 it passes through the point exactly.
            const auto through = [&](zvInt64 x, zvInt64 y, zvInt64 z, zvInt64 shift)
            {
                // The largest normal component is 2^30 - 1 in magnitude.
                const zvInt64 lim = (zvInt64(1) << 30) - 1;
                const zvInt64 n[3] = {range(-lim, lim), range(-lim, lim), range(-lim, lim)};
                return makePlane(n[0], n[1], n[2],
                                 -(__int128(n[0]) * x + __int128(n[1]) * y + __int128(n[2]) * z) + shift);
            };
            for (int t = 0; t < kNumTriangles; t++)
            {
                const zvInt64 cx = range(1 << 20, 1 << 22), cy = range(1 << 20, 1 << 22), cz = range(1 << 20, 1 << 22);
                // Both planes contain the point c, so the line in which they meet runs through it.
                const Plane support = through(cx, cy, cz, 0);
                const Plane line = through(cx, cy, cz, 0);
                for (int v = 0; v < 3; v++)
                {
                    // The support plane is the first of each triple, which puts the three vertices
                    // of a triangle on one plane.
                    m_planes.push_back(support);
                    const bool onLine = nearCollinear;
                    // In the near-collinear set the first two vertices use the same line plane, so
                    // both lie on its intersection with the support. In the general set each
                    // vertex gets its own plane through a point up to 9000 units from c in x and
                    // y.
                    m_planes.push_back(onLine ? (v < 2 ? line : through(cx, cy, cz, 1))
                                              : through(cx + range(-9000, 9000), cy + range(-9000, 9000), cz, 0));
                    // The third plane picks the vertex on the line of the other two. It passes
                    // through a point within 9000 units of c in each coordinate.
                    m_planes.push_back(
                        through(cx + range(-9000, 9000), cy + range(-9000, 9000), cz + range(-9000, 9000), 0));
                }
                m_planes.push_back(support);
            }
        }
        // Points at three consecutive planes that meet in the vertex. The pointer stays valid
        // because m_planes grows only in the constructor.
        const Plane* vertex(int t, int v) const { return &m_planes[size_t(t) * 10 + size_t(v) * 3]; }
        const Plane& support(int t) const { return m_planes[size_t(t) * 10 + 9]; }
    };

    // Starts from the plane triples in every call, so whatever the predicate derives from them is
    // part of the time.
    void BM_ProjectedOrientation_ZvExact(benchmark::State& state)
    {
        const Triangles tri(state.range(0) != 0);
        int sum = 0;
        for (auto _ : state)
        {
            for (int t = 0; t < kNumTriangles; t++)
                sum += P::projectedOrientation(tri.vertex(t, 0), tri.vertex(t, 1), tri.vertex(t, 2), tri.support(t), 0,
                                               1, 2);
        }
        benchmark::DoNotOptimize(sum);
        state.SetItemsProcessed(state.iterations() * kNumTriangles);
    }
    BENCHMARK(BM_ProjectedOrientation_ZvExact)->Arg(0)->Arg(1);

    void BM_ProjectedOrientation_ZvApprox(benchmark::State& state)
    {
        const Triangles tri(state.range(0) != 0);
        int sum = 0, undecided = 0;
        for (auto _ : state)
        {
            for (int t = 0; t < kNumTriangles; t++)
            {
                const int r = P::approxProjectedOrientation(tri.vertex(t, 0), tri.vertex(t, 1), tri.vertex(t, 2),
                                                            tri.support(t), 0, 1, 2);
                sum += r;
                // A result of 3 means the filter could not decide the turn. It also enters sum,
                // which therefore serves only to keep the calls alive.
                undecided += r == 3;
            }
        }
        benchmark::DoNotOptimize(sum);
        state.SetItemsProcessed(state.iterations() * kNumTriangles);
        // Share of undecided calls over the whole run: 128 of the 512 triangles in each iteration
        // give 0.25.
        state.counters["undecided"] = double(undecided) / double(state.iterations() * kNumTriangles);
    }
    BENCHMARK(BM_ProjectedOrientation_ZvApprox)->Arg(0)->Arg(1);

#if ZV_BENCH_HAVE_CGAL
    typedef CGAL::Cartesian<CGAL::Gmpq> Exact;

    // The vertices are turned into exact rational points before the timing starts, so the loop
    // measures the orientation test alone, without intersecting planes.
    void BM_ProjectedOrientation_CgalExact(benchmark::State& state)
    {
        const Triangles tri(state.range(0) != 0);
        // Makes the rational num / den, so den must not be zero.
        const auto coordinate = [](const zvSimdInt256& num, const zvSimdInt256& den)
        {
            const auto toGmpz = [](const zvSimdInt256& v)
            {
                zvSimdInt256 a;
                // The import takes a magnitude, so the absolute value is split into four 64-bit
                // words, lowest first, and the sign is put back afterwards.
                a.setAbs(v);
                const unsigned __int128 lo = a.m_lo.getU128(), hi = a.m_hi.getU128();
                const std::uint64_t w[4] = {std::uint64_t(lo), std::uint64_t(lo >> 64), std::uint64_t(hi),
                                            std::uint64_t(hi >> 64)};
                mpz_t z;
                mpz_init(z);
                mpz_import(z, 4, -1, 8, 0, 0, w);
                zvVector4fComparison negative;
                v.lessZero(negative);
                if (negative.anyIsSet())
                    mpz_neg(z, z);
                // The Gmpz keeps its own copy, so z is cleared here and not leaked once per
                // coordinate.
                CGAL::Gmpz r(z);
                mpz_clear(z);
                return r;
            };
            return CGAL::Gmpq(toGmpz(num), toGmpz(den));
        };
        std::vector<Exact::Point_2> points;
        for (int t = 0; t < kNumTriangles; t++)
        {
            for (int v = 0; v < 3; v++)
            {
                zvSimdInt256 x, y, w;
                // Yields the intersection of the three planes as x, y and a common denominator w;
                // z is not requested. The planes must meet in a single point, otherwise w is zero
                // and the divisions below have no value.
                P::computeIntersectionExact(tri.vertex(t, v), &x, &y, ZV_NULL, &w);
                points.emplace_back(coordinate(x, w), coordinate(y, w));
            }
        }
        int sum = 0;
        for (auto _ : state)
        {
            // The orientation is an enumeration of -1, 0 and 1, so the cast gives a sign that can
            // be summed.
            for (int t = 0; t < kNumTriangles; t++)
                sum +=
                    int(CGAL::orientation(points[size_t(t) * 3], points[size_t(t) * 3 + 1], points[size_t(t) * 3 + 2]));
        }
        benchmark::DoNotOptimize(sum);
        state.SetItemsProcessed(state.iterations() * kNumTriangles);
    }
    BENCHMARK(BM_ProjectedOrientation_CgalExact)->Arg(0)->Arg(1);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
