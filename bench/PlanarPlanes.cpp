// The wide-integer arithmetic under the exact planar decisions against GMP's
// mpz on the same operands: signed 128-by-128-bit products, three-term
// 256-bit dot products and truncated 256-bit quotients; the weld of a planes
// array with copies and negations, and the exact rigid motion of a
// collection's planes.

#include <Support/BenchSupport.h>

#include <Common/Base/Math/LargeInt/zvSimdInt256.h>
#include <Geometry/Collide/DataStructures/Planar/Predicates/zvcdPlanarGeometryPredicates.h>
#include <Geometry/Collide/DataStructures/Planar/Utils/zvcdPlanarGeometryWeldUtil.h>

#include <benchmark/benchmark.h>

#if ZV_BENCH_HAVE_GMP
#include <gmp.h>
#endif

#include <random>
#include <vector>

namespace
{
    // Number of operands in one pass. The loops and the item counts both use it, so the reported
    // rates stay right if it changes.
    constexpr int kCount = 1024;

    /// Signed values of up to 100 bits, the width of cross products of plane normals.
    std::vector<zvSimdInt128> operands(zvUint64 seed)
    {
        // A given seed yields the same values on each call, which is how the GMP benchmarks below
        // get the operands of their counterparts.
        std::mt19937_64 rng(seed);
        std::vector<zvSimdInt128> v(kCount);
        for (zvSimdInt128& x : v)
        {
            // The shift leaves 36 random bits for the high half, so with the 64 low bits the
            // magnitude stays below 2^100.
            const unsigned __int128 m = ((unsigned __int128)(rng() >> 28) << 64) | rng();
            // Negation runs on the unsigned type, modulo 2^128, and gives the two's complement
            // pattern: a magnitude of 5 is stored as 2^128 - 5, which reads back as -5.
            x.setU128((rng() & 1) ? m : (unsigned __int128)0 - m);
        }
        return v;
    }

    /// Divisors a b of up to 200 bits and numerators a s b + r with s below
    /// 2^23, so the quotients are vertex coordinates.
    void ratios(std::vector<zvSimdInt256>& num, std::vector<zvSimdInt256>& den)
    {
        // Fixed seeds again: both ratio benchmarks divide the same pairs.
        const std::vector<zvSimdInt128> a = operands(0xA1), b = operands(0xB2), r = operands(0xC3);
        num.resize(kCount);
        den.resize(kCount);
        std::mt19937_64 rng(0xD4);
        for (int i = 0; i < kCount; i++)
        {
            den[i].setMulInt128(a[i], b[i]);
            zvSimdInt128 as;
            // The shift keeps 23 bits, so s lies in 0 to 2^23 - 1. With a below 2^100 the product
            // stays below 2^123 and fits a signed 128-bit value.
            as.mulInt64(a[i], zvInt64(rng() >> 41));
            num[i].setMulInt128(as, b[i]);
            zvSimdInt256 rem;
            rem.setFromInt128(r[i]);
            // The remainder makes the division inexact. With a b = 15, s = 7 and r = 2 the
            // numerator is 107 and the truncated quotient 7; with r = -2 it is 103 and the
            // quotient 6.
            num[i].add(num[i], rem);
        }
    }

    void BM_SetMulInt128_Zv(benchmark::State& state)
    {
        const std::vector<zvSimdInt128> a = operands(1), b = operands(2);
        zvSimdInt256 acc;
        // The sum is cleared once and runs on through all passes. A product is below 2^200 and a
        // pass of 1024 adds less than 2^210, so a signed 256-bit sum has room for about 2^45
        // passes.
        acc.setZero();
        for (auto _ : state)
        {
            for (int i = 0; i < kCount; i++)
            {
                zvSimdInt256 p;
                p.setMulInt128(a[i], b[i]);
                acc.add(acc, p);
            }
            // Handing the sum to the library keeps the compiler from dropping the products as
            // unused.
            benchmark::DoNotOptimize(acc);
        }
        state.SetItemsProcessed(state.iterations() * kCount);
    }
    BENCHMARK(BM_SetMulInt128_Zv);

    void BM_SetDot3_Zv(benchmark::State& state)
    {
        const std::vector<zvSimdInt128> a = operands(3), b = operands(4);
        zvSimdInt256 acc;
        acc.setZero();
        for (auto _ : state)
        {
            // The triples do not overlap: i takes 0, 3, up to 1017, which is 340 dot products, and
            // the highest element read is 1019.
            for (int i = 0; i + 5 < kCount; i += 3)
            {
                const zvInt128Vector3 u = {a[i], a[i + 1], a[i + 2]};
                const zvInt128Vector3 v = {b[i], b[i + 1], b[i + 2]};
                zvSimdInt256 d;
                d.setDot3(u, v);
                acc.add(acc, d);
            }
            benchmark::DoNotOptimize(acc);
        }
        // (1024 - 3) / 3 truncates to 340, the number of dot products the loop makes. Changing the
        // loop bound or its step means changing this too.
        state.SetItemsProcessed(state.iterations() * ((kCount - 3) / 3));
    }
    BENCHMARK(BM_SetDot3_Zv);

    void BM_ExactRatioToReal_Zv(benchmark::State& state)
    {
        // The ratios are built before the timed loop, so their multiplications do not count.
        std::vector<zvSimdInt256> num, den;
        ratios(num, den);
        int acc = 0;
        for (auto _ : state)
        {
            for (int i = 0; i < kCount; i++)
                acc += zvcdPlanarGeometryPredicates::exactRatioToReal(num[i], den[i]);
            benchmark::DoNotOptimize(acc);
        }
        state.SetItemsProcessed(state.iterations() * kCount);
    }
    BENCHMARK(BM_ExactRatioToReal_Zv);

    /// 10^5 planes after the bounds: a third copies or negations of earlier ones.
    void BM_WeldPlanes(benchmark::State& state)
    {
        zvcdPlanarGeometryPlanesCollection bounds;
        // The list starts with the planes of a new collection; the n random ones are appended
        // behind them.
        zvArray<zvcdPlanarGeometryPrimitives::Plane> planes = bounds.getPlanes();
        std::mt19937_64 rng(0xE5);
        const int n = int(state.range(0));
        for (int i = 0; i < n; i++)
        {
            zvcdPlanarGeometryPrimitives::Plane p;
            // Duplicates start after 17 fresh planes, so there is a stock of earlier ones to pick
            // from.
            if (i > 16 && rng() % 3 == 0)
            {
                // Picks start at index 6, which leaves the first six entries out. A pick may
                // itself be a copy or a negation, so groups of more than two equal planes occur.
                const int j = 6 + int(rng() % zvUint64(planes.getSize() - 6));
                if (rng() & 1)
                    p = planes[j];
                else
                    p.setOpposite(planes[j]);
            }
            else
            {
                zvInt64Vector4 nrm;
                // Each draw keeps 48 bits and is centred by subtracting 2^47, which gives
                // components from -2^47 to 2^47 - 1.
                nrm.set(zvInt64(rng() >> 16) - (zvInt64(1) << 47), zvInt64(rng() >> 16) - (zvInt64(1) << 47),
                        zvInt64(rng() >> 16) - (zvInt64(1) << 47), 0);
                zvSimdInt128 w;
                w.setFromInt32(zvInt32(rng()));
                p.setExactEquation(nrm, w, false);
            }
            planes.pushBack(p);
        }
        zvArray<zvcdPlanarGeometryPrimitives::Plane> out;
        zvArray<int> remap;
        for (auto _ : state)
        {
            zvcdPlanarGeometryWeldUtil::weldPlanes(planes, out, remap);
            benchmark::DoNotOptimize(out.getSize());
        }
        // Counts the n appended planes; the initial ones are welded as well but not counted.
        state.SetItemsProcessed(state.iterations() * n);
    }
    BENCHMARK(BM_WeldPlanes)->Arg(100000)->Unit(benchmark::kMillisecond);

    /// 10^4 planes through integer points of a 2000-unit box, turned and moved
    /// and moved back in turn, so every iteration starts from planes of the
    /// same widths.
    void BM_ApplyTransform(benchmark::State& state)
    {
        zvcdPlanarGeometryPlanesCollection planes;
        planes.setPositionScale(1.0f);
        std::mt19937_64 rng(0xA7);
        const int n = int(state.range(0));
        for (int i = 0; i < n; i++)
        {
            zvInt64Vector4 nrm;
            // The first two components lie in -1000 to 1000. The third lies in 1 to 2001, so the
            // normal cannot be zero.
            nrm.set(zvInt64(rng() % 2001) - 1000, zvInt64(rng() % 2001) - 1000, zvInt64(rng() % 2001) + 1, 0);
            zvSimdInt128 w;
            w.setFromInt32(-zvInt32(rng() % 1000000));
            zvcdPlanarGeometryPrimitives::Plane p;
            p.setExactEquation(nrm, w, true);
            planes.accessPlanes().pushBack(p);
        }
        // Taken before the first motion, this is the source from which each pass restores its
        // planes.
        const zvcdPlanarGeometryPlanesCollection start(planes);
        // The quaternion has unit length, 0.36 + 0.64 = 1, so it is a pure rotation.
        const zvQTransformf motion(zvQuaternionf(0.0f, 0.6f, 0.0f, 0.8f), zvVector4f(5.0f, -3.0f, 2.0f, 0.0f));
        for (auto _ : state)
        {
            planes.applyTransform(motion, 10, true);
            benchmark::DoNotOptimize(planes.getPlane(6).m_iEqn[0]);
            // The starting planes are assigned back with the clock stopped. Without this each pass
            // would transform the result of the one before, and the planes would not keep their
            // starting widths.
            state.PauseTiming();
            planes.accessPlanes() = start.getPlanes();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * n);
    }
    BENCHMARK(BM_ApplyTransform)->Arg(10000)->Unit(benchmark::kMillisecond);

#if ZV_BENCH_HAVE_GMP
    void toMpz(const zvSimdInt128& a, mpz_t out)
    {
        // mpz_import reads magnitudes without a sign, so the sign is split off first and put back
        // by mpz_neg. For -5 the words are {5, 0}. The unsigned negation also holds for -2^127,
        // whose magnitude does not fit the signed type.
        const unsigned __int128 u = a.getU128();
        const bool neg = (u >> 127) != 0;
        const unsigned __int128 m = neg ? (unsigned __int128)0 - u : u;
        const zvUint64 w[2] = {zvUint64(m), zvUint64(m >> 64)};
        mpz_import(out, 2, -1, 8, 0, 0, w);
        if (neg)
            mpz_neg(out, out);
    }
    void toMpz(const zvSimdInt256& a, mpz_t out)
    {
        zvSimdInt256 m;
        m.setAbs(a);
        zvVector4fComparison neg;
        // The sign is taken from a, since m has already lost it.
        a.lessZero(neg);
        // Low word first, to match the order of -1 passed to mpz_import.
        const zvUint64 w[4] = {m.m_lo.getLow64(), m.m_lo.getHigh64(), m.m_hi.getLow64(), m.m_hi.getHigh64()};
        mpz_import(out, 4, -1, 8, 0, 0, w);
        if (neg.anyIsSet())
            mpz_neg(out, out);
    }
    // Owns a row of GMP integers: the constructors initialise them and the destructor clears them.
    // The benchmarks build it in place and do not copy it, because a member-wise copy of an mpz_t
    // shares its limbs.
    struct MpzArray
    {
        explicit MpzArray(int n) : m_v(size_t(n))
        {
            for (auto& x : m_v)
                mpz_init2(x.m, 256);
        }
        // Delegates first, so each item is initialised before toMpz writes to it; the overload
        // follows from T.
        template <typename T> explicit MpzArray(const std::vector<T>& values) : MpzArray(int(values.size()))
        {
            for (size_t i = 0; i < values.size(); i++)
                toMpz(values[i], m_v[i].m);
        }
        ~MpzArray()
        {
            for (auto& x : m_v)
                mpz_clear(x.m);
        }
        // mpz_t is an array type and cannot be a vector element itself, hence the wrapper.
        struct Item
        {
            mpz_t m;
        };
        std::vector<Item> m_v;
    };

    void BM_SetMulInt128_Gmp(benchmark::State& state)
    {
        const MpzArray ma(operands(1)), mb(operands(2));
        mpz_t p, acc;
        mpz_init2(p, 256);
        // mpz_init2 also sets the value to zero, so the sum needs no separate clearing.
        mpz_init2(acc, 256);
        for (auto _ : state)
        {
            for (int i = 0; i < kCount; i++)
            {
                mpz_mul(p, ma.m_v[size_t(i)].m, mb.m_v[size_t(i)].m);
                mpz_add(acc, acc, p);
            }
            benchmark::DoNotOptimize(acc);
        }
        mpz_clear(p);
        mpz_clear(acc);
        state.SetItemsProcessed(state.iterations() * kCount);
    }
    BENCHMARK(BM_SetMulInt128_Gmp);

    void BM_SetDot3_Gmp(benchmark::State& state)
    {
        const MpzArray ma(operands(3)), mb(operands(4));
        mpz_t d, acc;
        mpz_init2(d, 256);
        mpz_init2(acc, 256);
        for (auto _ : state)
        {
            for (int i = 0; i + 5 < kCount; i += 3)
            {
                // mpz_mul overwrites d, so nothing of the previous dot product remains; the two
                // mpz_addmul calls then add to it.
                mpz_mul(d, ma.m_v[size_t(i)].m, mb.m_v[size_t(i)].m);
                mpz_addmul(d, ma.m_v[size_t(i + 1)].m, mb.m_v[size_t(i + 1)].m);
                mpz_addmul(d, ma.m_v[size_t(i + 2)].m, mb.m_v[size_t(i + 2)].m);
                mpz_add(acc, acc, d);
            }
            benchmark::DoNotOptimize(acc);
        }
        mpz_clear(d);
        mpz_clear(acc);
        state.SetItemsProcessed(state.iterations() * ((kCount - 3) / 3));
    }
    BENCHMARK(BM_SetDot3_Gmp);

    void BM_ExactRatioToReal_Gmp(benchmark::State& state)
    {
        std::vector<zvSimdInt256> num, den;
        ratios(num, den);
        // Conversion to GMP happens before the loop, so only the divisions and the summing are
        // timed.
        const MpzArray mn(num), md(den);
        mpz_t q;
        mpz_init2(q, 256);
        long acc = 0;
        for (auto _ : state)
        {
            for (int i = 0; i < kCount; i++)
            {
                // This division truncates toward zero. The quotients are of the size of s, below
                // 2^23, so mpz_get_si returns them whole.
                mpz_tdiv_q(q, mn.m_v[size_t(i)].m, md.m_v[size_t(i)].m);
                acc += mpz_get_si(q);
            }
            benchmark::DoNotOptimize(acc);
        }
        mpz_clear(q);
        state.SetItemsProcessed(state.iterations() * kCount);
    }
    BENCHMARK(BM_ExactRatioToReal_Gmp);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
