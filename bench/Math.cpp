// SIMD math core against plain scalar code doing the same work.

#include <Common/Base/Math/Collide/zvLineSegmentUtil.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Support/BenchSupport.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    // Carries w although most of the scalar code needs three components, so a copy moves the same
    // four floats as a zvVector4f.
    struct Vec3
    {
        float x, y, z, w;
    };
    // The four floats must stay in this order: the scalar benchmarks fill them with store<4>()
    // through the address of x.
    struct Quat
    {
        float x, y, z, w;
    };

    // Elements per pass. The matrix and segment benchmarks take them in groups of four, giving 256
    // items.
    constexpr int N = 1024;

    // The fixed seed makes the input repeatable: a SIMD benchmark and its scalar twin pass the
    // same seed and so work on the same numbers.
    std::vector<zvVector4f> randomVectors(unsigned seed, float lo = -10.0f, float hi = 10.0f)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> d(lo, hi);
        std::vector<zvVector4f> v(N);
        for (auto& e : v)
            e.set(d(rng), d(rng), d(rng), d(rng));
        return v;
    }

    // Draws four components in -1 to 1 and scales them to unit length, as rotations need.
    std::vector<zvQuaternionf> randomQuaternions(unsigned seed)
    {
        std::vector<zvVector4f> v = randomVectors(seed, -1.0f, 1.0f);
        std::vector<zvQuaternionf> q(N);
        for (int i = 0; i < N; i++)
        {
            v[i].normalize<4>();
            q[i].m_vec = v[i];
        }
        return q;
    }

    // Scalar references
    void refNormalize(Vec3& v)
    {
        const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
        // A zero vector gets factor 0 and stays zero instead of dividing by zero.
        const float inv = l2 > 0.0f ? 1.0f / std::sqrt(l2) : 0.0f;
        v.x *= inv;
        v.y *= inv;
        v.z *= inv;
        // w is left out of the length but scaled with the rest: (3, 4, 0, 10) has length 5 and
        // becomes (0.6, 0.8, 0, 2).
        v.w *= inv;
    }

    // The Hamilton product with w as the scalar part: the vector part is a.w * b + b.w * a + a x
    // b. The order matters: x axis times y axis, (1,0,0,0) by (0,1,0,0), gives (0,0,1,0), and
    // swapping them flips the sign.
    Quat refMul(const Quat& a, const Quat& b)
    {
        return {a.w * b.x + b.w * a.x + a.y * b.z - a.z * b.y, a.w * b.y + b.w * a.y + a.z * b.x - a.x * b.z,
                a.w * b.z + b.w * a.z + a.x * b.y - a.y * b.x, a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
    }

    // b is taken by value because it may be negated below.
    Quat refSlerp(const Quat& a, Quat b, float t)
    {
        float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        // q and -q are the same rotation. Flipping b when the dot product is negative makes the
        // interpolation take the shorter arc, and leaves c at 0 or above for the acos.
        if (c < 0)
        {
            c = -c;
            b = {-b.x, -b.y, -b.z, -b.w};
        }
        float wa = 1 - t, wb = t;
        // Near c = 1 the sine in the divisor goes to 0, so from 0.999 (an angle of about 2.6
        // degrees) the plain linear weights stay. Below it, c = 0 and t = 0.3 give wa = sin(63
        // degrees) = 0.891 and wb = sin(27 degrees) = 0.454.
        if (c < 0.999f)
        {
            const float ang = std::acos(c);
            const float is = 1.0f / std::sqrt(1 - c * c);
            wa = std::sin((1 - t) * ang) * is;
            wb = std::sin(t * ang) * is;
        }
        Quat r = {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
        // The linear weights cut across the arc and leave the result slightly short, so it is
        // brought back to unit length.
        const float l2 = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
        const float inv = l2 > 0 ? 1.0f / std::sqrt(l2) : 0.0f;
        return {r.x * inv, r.y * inv, r.z * inv, r.w * inv};
    }

    struct Mat3
    {
        float m[3][3]; // [row][col]
    };

    // Inverts in place through the cofactors divided by the determinant. On failure it returns
    // false and leaves the matrix as it was.
    bool refInvert(Mat3& a, float eps)
    {
        // Points into a, so a must keep its old values until the whole result has been worked out
        // in r.
        const float (*m)[3] = a.m;
        const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
        const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
        const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
        const float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
        // The determinant grows with the cube of the matrix's scale, hence eps cubed: 1e-3 gives a
        // limit of about 1e-9. Written as a negated comparison, it also rejects a NaN determinant.
        if (!(std::fabs(det) > eps * eps * eps))
            return false;
        const float inv = 1.0f / det;
        Mat3 r;
        // The cofactors go in transposed: c01, from row 0 and column 1, lands in row 1 and column
        // 0.
        r.m[0][0] = c00 * inv;
        r.m[1][0] = c01 * inv;
        r.m[2][0] = c02 * inv;
        r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
        r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
        r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
        r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
        r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
        r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
        a = r;
        return true;
    }

    // w takes no part, so its value in the inputs doesn't matter.
    float dot3(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    Vec3 sub3(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0}; }

    // Squared distance between the segments a + tA * u and b + tB * v, both parameters in 0 to 1;
    // u and v are directions, not end points. For a = (0,0,0), u = (1,0,0), b = (2,1,0), v =
    // (0,1,0), tA clamps to 1 and tB to 0, and the result is 2.
    float refSegSeg(const Vec3& a, const Vec3& u, const Vec3& b, const Vec3& v)
    {
        const Vec3 ab = sub3(b, a);
        const float e = dot3(v, v), f = dot3(u, ab), g = dot3(ab, v), c = dot3(v, u), d = dot3(u, u);
        // n / h is the tA at which the two infinite lines come closest. h is 0 when the segments
        // are parallel.
        const float n = e * f - g * c, h = std::fabs(e * d - c * c);
        // The comparison n * h >= h * h tests for n / h >= 1 without dividing, and also sends h =
        // 0 to tA = 1. The tiny factor guards against dividing by an h that is mere rounding
        // error.
        float tA = (n * h >= h * h) ? 1.0f : (n > 0 ? (h > (c * c + e * d) * 8 * 1.1920929e-7f ? n / h : 1.0f) : 0.0f);
        // Best tB for the chosen tA, still multiplied by e. Comparing it with e and 0 puts off the
        // division to the case strictly between them, so a zero-length v never divides by 0.
        float tb = tA * c - g, tB;
        bool clamped = true;
        if (tb >= e)
            tB = 1;
        else if (tb > 0)
        {
            tB = tb / e;
            clamped = false;
        }
        else
            tB = 0;
        // Once tB is clamped, the earlier tA is no longer the best partner for it, so the end
        // point of b's segment is projected back onto a's. With a zero-length u, s is 0 and the
        // first test avoids the division by d.
        if (clamped)
        {
            const float s = tB * c + f;
            tA = s <= 0 ? 0.0f : (s >= d ? 1.0f : s / d);
        }
        const Vec3 k = {a.x + u.x * tA - b.x - v.x * tB, a.y + u.y * tA - b.y - v.y * tB, a.z + u.z * tA - b.z - v.z * tB, 0};
        return dot3(k, k);
    }

    // Copies w too, so the scalar benchmarks start from the same four floats.
    std::vector<Vec3> toScalar(const std::vector<zvVector4f>& v)
    {
        std::vector<Vec3> r(v.size());
        for (size_t i = 0; i < v.size(); i++)
            r[i] = {v[i].getComponent<0>(), v[i].getComponent<1>(), v[i].getComponent<2>(), v[i].getComponent<3>()};
        return r;
    }
}

static void BM_Normalize_Simd(benchmark::State& state)
{
    std::vector<zvVector4f> src = randomVectors(1), v(N);
    for (auto _ : state)
    {
        for (int i = 0; i < N; i++)
        {
            // Normalizing works in place, so each pass starts from a fresh copy; otherwise later
            // passes would get vectors that are already unit length. The scalar twin pays for the
            // same copy.
            v[i] = src[i];
            v[i].normalize<3>();
        }
        // Makes the results count as used, so the loop writing them can't be removed.
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_Normalize_Simd);

static void BM_Normalize_Scalar(benchmark::State& state)
{
    // Seed 1 again, to match the SIMD input.
    std::vector<Vec3> src = toScalar(randomVectors(1)), v(N);
    for (auto _ : state)
    {
        for (int i = 0; i < N; i++)
        {
            v[i] = src[i];
            refNormalize(v[i]);
        }
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_Normalize_Scalar);

static void BM_QuaternionMul_Simd(benchmark::State& state)
{
    // Seeds 2 and 3 must match those in the scalar twin, or the two would multiply different
    // pairs.
    const std::vector<zvQuaternionf> a = randomQuaternions(2), b = randomQuaternions(3);
    std::vector<zvQuaternionf> r(N);
    for (auto _ : state)
    {
        for (int i = 0; i < N; i++)
            r[i].setMul(a[i], b[i]);
        benchmark::DoNotOptimize(r.data());
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_QuaternionMul_Simd);

static void BM_QuaternionMul_Scalar(benchmark::State& state)
{
    std::vector<Quat> a(N), b(N), r(N);
    const std::vector<zvQuaternionf> qa = randomQuaternions(2), qb = randomQuaternions(3);
    for (int i = 0; i < N; i++)
    {
        // Writes four floats starting at x, filling the whole Quat. The conversion happens before
        // timing starts.
        qa[i].m_vec.store<4>(&a[i].x);
        qb[i].m_vec.store<4>(&b[i].x);
    }
    for (auto _ : state)
    {
        for (int i = 0; i < N; i++)
            r[i] = refMul(a[i], b[i]);
        benchmark::DoNotOptimize(r.data());
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_QuaternionMul_Scalar);

static void BM_Slerp_Simd(benchmark::State& state)
{
    const std::vector<zvQuaternionf> a = randomQuaternions(4), b = randomQuaternions(5);
    std::vector<zvQuaternionf> r(N);
    for (auto _ : state)
    {
        for (int i = 0; i < N; i++)
            r[i].setSlerp(a[i], b[i], zvSimdReal(0.3f));
        benchmark::DoNotOptimize(r.data());
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_Slerp_Simd);

static void BM_Slerp_Scalar(benchmark::State& state)
{
    std::vector<Quat> a(N), b(N), r(N);
    const std::vector<zvQuaternionf> qa = randomQuaternions(4), qb = randomQuaternions(5);
    for (int i = 0; i < N; i++)
    {
        qa[i].m_vec.store<4>(&a[i].x);
        qb[i].m_vec.store<4>(&b[i].x);
    }
    for (auto _ : state)
    {
        for (int i = 0; i < N; i++)
            r[i] = refSlerp(a[i], b[i], 0.3f);
        benchmark::DoNotOptimize(r.data());
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_Slerp_Scalar);

static void BM_TransformPoints_Simd(benchmark::State& state)
{
    zvQuaternionf q;
    // The axis is already of unit length: 0.36 + 0.64 = 1.
    q.setAxisAngle(zvVector4f(0, 0.6f, 0.8f, 0), 0.7f);
    zvTransformf t;
    t.set(q, zvVector4f(1, 2, 3, 0));
    const std::vector<zvVector4f> src = randomVectors(6);
    std::vector<zvVector4f> out(N);
    for (auto _ : state)
    {
        // One call handles the whole array, so the loop inside the library is part of what is
        // measured.
        zvVector4Util::transformPoints(t, src.data(), N, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_TransformPoints_Simd);

static void BM_TransformPoints_Scalar(benchmark::State& state)
{
    zvQuaternionf q;
    q.setAxisAngle(zvVector4f(0, 0.6f, 0.8f, 0), 0.7f);
    zvTransformf t;
    t.set(q, zvVector4f(1, 2, 3, 0));
    // Row-major 3x4 form of the same transform: rotation in the first three columns, translation
    // in the last.
    float m[3][4];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            m[r][c] = t.m_rotation.getElement(r, c);
    // Repeats the translation given to t.set() above; the two must be changed together.
    m[0][3] = 1;
    m[1][3] = 2;
    m[2][3] = 3;
    const std::vector<Vec3> src = toScalar(randomVectors(6));
    std::vector<Vec3> out(N);
    for (auto _ : state)
    {
        // Each result depends on its own input alone and out is separate from src, so the
        // direction of the loop doesn't affect the values.
        for (int i = N - 1; i >= 0; i--)
        {
            const Vec3& p = src[i];
            // The translation applies to x, y and z; w passes through unchanged.
            out[i] = {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3], m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                      m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3], p.w};
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_TransformPoints_Scalar);

static void BM_Invert3x3_Simd(benchmark::State& state)
{
    const std::vector<zvVector4f> v = randomVectors(7);
    std::vector<zvMatrix3f> src(N / 4), m(N / 4);
    // Three of each four vectors become the columns and the fourth is skipped, so 1024 vectors
    // give 256 matrices.
    for (int i = 0; i < N / 4; i++)
        src[i].setColumns(v[4 * i], v[4 * i + 1], v[4 * i + 2]);
    for (auto _ : state)
    {
        int ok = 0;
        for (int i = 0; i < N / 4; i++)
        {
            // invert() overwrites its matrix, so each pass works on a new copy.
            m[i] = src[i];
            // Counting successes makes use of the returned status, which keeps the check in the
            // measured work.
            ok += m[i].invert(1e-3f) == ZV_SUCCESS;
        }
        benchmark::DoNotOptimize(m.data());
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations() * (N / 4));
}
BENCHMARK(BM_Invert3x3_Simd);

static void BM_Invert3x3_Scalar(benchmark::State& state)
{
    const std::vector<zvVector4f> v = randomVectors(7);
    std::vector<Mat3> src(N / 4), m(N / 4);
    for (int i = 0; i < N / 4; i++)
        for (int c = 0; c < 3; c++)
            for (int r = 0; r < 3; r++)
                src[i].m[r][c] = v[4 * i + c].getComponent(r);
    for (auto _ : state)
    {
        int ok = 0;
        for (int i = 0; i < N / 4; i++)
        {
            m[i] = src[i];
            // Uses the same tolerance as the SIMD version; a success adds 1 and a failure 0.
            ok += refInvert(m[i], 1e-3f);
        }
        benchmark::DoNotOptimize(m.data());
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations() * (N / 4));
}
BENCHMARK(BM_Invert3x3_Scalar);

static void BM_SegmentSegment_Simd(benchmark::State& state)
{
    const std::vector<zvVector4f> v = randomVectors(8);
    for (auto _ : state)
    {
        float sum = 0;
        // Four vectors in a row make one pair of segments: start, direction, start, direction.
        for (int i = 0; i + 3 < N; i += 4)
        {
            zvLineSegmentUtil::ClosestLineSegLineSegResult r;
            zvLineSegmentUtil::closestLineSegLineSeg(v[i], v[i + 1], v[i + 2], v[i + 3], r);
            // Summing the distances gives each call a result that is needed, without storing them.
            sum += r.m_distanceSquared;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (N / 4));
}
BENCHMARK(BM_SegmentSegment_Simd);

static void BM_SegmentSegment_Scalar(benchmark::State& state)
{
    const std::vector<Vec3> v = toScalar(randomVectors(8));
    for (auto _ : state)
    {
        float sum = 0;
        for (int i = 0; i + 3 < N; i += 4)
            sum += refSegSeg(v[i], v[i + 1], v[i + 2], v[i + 3]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (N / 4));
}
BENCHMARK(BM_SegmentSegment_Scalar);

ZV_BENCHMARK_MAIN();
