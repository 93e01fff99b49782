// Interval partitions as the segment casters and traversal analyses use them:
// intersecting, subtracting and joining domains of 10^2 to 10^5 intervals
// (peer: an interval set of half-open float intervals, checked to give the
// same intervals first), and merging pieces and partitions into envelopes
// and sliding-window minima (no peer). Each iteration copies the first
// operand and applies the operation to the copy.

#include <Support/BenchSupport.h>

#include <Ai/Internal/SegmentCasting/zvaiIntervalPartition.h>

#include <benchmark/benchmark.h>

#if ZV_BENCH_HAVE_BOOST_ICL
#include <boost/icl/interval_set.hpp>
#endif

#include <random>
#include <vector>

namespace
{
    // Piece lists drawn from fixed seeds become partitions through fill, and DomainPair or
    // LinePair holds the two operands of a benchmark. The operands stay constant while each timed
    // loop works on a fresh copy, since the partition operations change their left side in place.
    // For the set operations, toIcl converts the same operands, and one untimed run through
    // applyKit and applyIcl must pass sameIntervals before the interval set is timed.
    typedef zvaiIntervalPartition P;

    struct Piece
    {
        float left, right, slope, offset;
    };

    /// n disjoint pieces over about [0, n], gaps and touching neighbours mixed; flat pieces
    /// without data for domains, random lines otherwise.
    std::vector<Piece> randomPieces(int n, unsigned seed, bool domain)
    {
        // The seed alone decides the sequence, so operands of one size are the same on each entry
        // with a given standard library.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<Piece> pieces;
        float x = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            // Seven times in ten a gap of 0.05 to 0.55 is left. Otherwise the piece starts exactly
            // where the previous one ended.
            if (unit(rng) < 0.7f)
            {
                x += 0.05f + 0.5f * unit(rng);
            }
            // Widths run from 0.05 to 0.95. Together with the gaps a piece advances x by about
            // 0.71 on average, so 100 pieces end near x = 71. At 100000 pieces floats are up to
            // 1/128 apart, still fine enough to keep each left end below its right end.
            const float right = x + 0.05f + 0.9f * unit(rng);
            // Braced initialisers are evaluated left to right, so the slope takes its random
            // number before the offset. Domain pieces draw neither, which is why the same seed
            // gives other positions in the two modes.
            pieces.push_back({x, right, domain ? 0.0f : unit(rng) - 0.5f, domain ? 0.0f : unit(rng)});
            x = right;
        }
        return pieces;
    }

    void fill(P& p, const std::vector<Piece>& pieces)
    {
        p.clear();
        for (const Piece& s : pieces)
        {
            P::Interval v;
            v.m_leftX = s.left;
            v.m_rightX = s.right;
            v.m_slope = s.slope;
            v.m_offset = s.offset;
            v.m_intData = -1;
            // Pieces must arrive in ascending order, as randomPieces produces them. Touching
            // domain pieces agree in slope, offset and data. The interval set joins such
            // neighbours, so the later comparison can only pass if the partition joins them too.
            p.appendMerging(v);
        }
    }

    // The benchmarks register these as the plain numbers 0, 1 and 2, so the order here has to
    // match those lists.
    enum SetOp
    {
        INTERSECT,
        SUBTRACT,
        UNION
    };

    void applyKit(P& a, const P& b, SetOp op)
    {
        switch (op)
        {
        case INTERSECT:
            a.intersectWith(b);
            break;
        case SUBTRACT:
            a.subtractDomain(b);
            break;
        case UNION:
            // Domain pieces are all flat at zero, so taking the minimum never changes a value and
            // only the union of the domains remains.
            a.combineUnion<P::OP_MIN>(b);
            break;
        }
    }

    struct DomainPair
    {
        P a, b;
        explicit DomainPair(int n)
        {
            fill(a, randomPieces(n, 212u, true));
            fill(b, randomPieces(n, 213u, true));
        }
    };

    void BM_PartitionSet_Zv(benchmark::State& state)
    {
        const DomainPair pair(int(state.range(1)));
        const SetOp op = SetOp(state.range(0));
        P work;
        for (auto _ : state)
        {
            // Without a fresh copy the second iteration would work on an already intersected,
            // reduced or joined partition and time a different problem.
            work.assign(pair.a);
            applyKit(work, pair.b, op);
            benchmark::DoNotOptimize(work.m_intervals.begin());
        }
        state.SetItemsProcessed(state.iterations() * state.range(1));
    }
    BENCHMARK(BM_PartitionSet_Zv)->ArgNames({"op", "intervals"})->ArgsProduct({{0, 1, 2}, {100, 1000, 10000, 100000}});

#if ZV_BENCH_HAVE_BOOST_ICL
    typedef boost::icl::interval_set<float> IclSet;
    typedef boost::icl::interval<float> IclInterval;

    IclSet toIcl(const P& p)
    {
        IclSet s;
        for (const P::Interval& v : p.m_intervals)
        {
            // Half-open intervals let [0, 1) and [1, 2) join into [0, 2) without a missing or
            // doubled point, and leave no single-point result where two operands merely touch.
            s.add(IclInterval::right_open(v.m_leftX, v.m_rightX));
        }
        return s;
    }

    IclSet applyIcl(const IclSet& a, const IclSet& b, SetOp op)
    {
        switch (op)
        {
        case INTERSECT:
            return a & b;
        case SUBTRACT:
            return a - b;
        default:
            return a + b;
        }
    }

    bool sameIntervals(const P& p, const IclSet& s)
    {
        // Equal counts are established first, so the index in the loop below cannot run past the
        // partition's last interval.
        if (int(boost::icl::interval_count(s)) != p.getNumIntervals())
        {
            return false;
        }
        int i = 0;
        for (const auto& v : s)
        {
            // Exact comparison is right here because set operations only select among the
            // operands' ends and compute no new coordinates.
            if (boost::icl::lower(v) != p.getInterval(i).m_leftX || boost::icl::upper(v) != p.getInterval(i).m_rightX)
            {
                return false;
            }
            ++i;
        }
        return true;
    }

    void BM_PartitionSet_Icl(benchmark::State& state)
    {
        const DomainPair pair(int(state.range(1)));
        const SetOp op = SetOp(state.range(0));
        const IclSet a = toIcl(pair.a), b = toIcl(pair.b);
        P check;
        check.assign(pair.a);
        applyKit(check, pair.b, op);
        if (!sameIntervals(check, applyIcl(a, b, op)))
        {
            state.SkipWithError("the interval set and the partition disagree");
            return;
        }
        for (auto _ : state)
        {
            // The copy is timed, as it is for the partition. The interval set is node based, so
            // this includes allocating and freeing its nodes in each iteration.
            IclSet work = a;
            switch (op)
            {
            case INTERSECT:
                work &= b;
                break;
            case SUBTRACT:
                work -= b;
                break;
            case UNION:
                work += b;
                break;
            }
            benchmark::DoNotOptimize(&work);
        }
        state.SetItemsProcessed(state.iterations() * state.range(1));
    }
    BENCHMARK(BM_PartitionSet_Icl)->ArgNames({"op", "intervals"})->ArgsProduct({{0, 1, 2}, {100, 1000, 10000, 100000}});
#endif

    // Unlike DomainPair, the pieces carry random lines, so where a and b overlap the operation has
    // to compare values and not just ends.
    struct LinePair
    {
        P a, b;
        explicit LinePair(int n)
        {
            fill(a, randomPieces(n, 214u, false));
            fill(b, randomPieces(n, 215u, false));
        }
    };

    /// One piece a tenth of the domain wide merged into the lower envelope.
    void BM_PartitionInsertInterval(benchmark::State& state)
    {
        const LinePair pair(int(state.range(0)));
        const float span = pair.a.getExtremeX<P::OP_MAX>() - pair.a.getExtremeX<P::OP_MIN>();
        P::Interval piece;
        // The piece covers 45% to 55% of the domain. With 100 intervals that is about x = 32 to
        // 39, across some ten of them, so the overlapped part grows with the size.
        piece.m_leftX = pair.a.getExtremeX<P::OP_MIN>() + 0.45f * span;
        piece.m_rightX = piece.m_leftX + 0.1f * span;
        piece.m_slope = 0.0f;
        piece.m_offset = 0.2f;
        // Differs from the -1 that fill stores, so the inserted piece's data is distinct from that
        // of the existing ones.
        piece.m_intData = 1;
        P work;
        for (auto _ : state)
        {
            work.assign(pair.a);
            work.insertInterval<P::OP_MIN>(piece);
            benchmark::DoNotOptimize(work.m_intervals.begin());
        }
        // Counts the intervals of the first operand, not the single inserted piece, because
        // copying that operand is part of each iteration.
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    BENCHMARK(BM_PartitionInsertInterval)->ArgName("intervals")->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);

    void BM_PartitionCombineUnion(benchmark::State& state)
    {
        const LinePair pair(int(state.range(0)));
        P work;
        for (auto _ : state)
        {
            work.assign(pair.a);
            work.combineUnion<P::OP_MIN>(pair.b);
            benchmark::DoNotOptimize(work.m_intervals.begin());
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    BENCHMARK(BM_PartitionCombineUnion)->ArgName("intervals")->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);

    /// Windows of radius 0.1, about a quarter of a piece.
    void BM_PartitionWindowExtreme(benchmark::State& state)
    {
        const LinePair pair(int(state.range(0)));
        P work;
        for (auto _ : state)
        {
            work.assign(pair.a);
            // The radius stays fixed while the domain grows with the interval count, so a window
            // meets about as many pieces at 100000 intervals as at 100.
            work.windowExtreme<P::OP_MIN>(0.1f);
            benchmark::DoNotOptimize(work.m_intervals.begin());
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    BENCHMARK(BM_PartitionWindowExtreme)->ArgName("intervals")->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
} // namespace

ZV_BENCHMARK_MAIN();
