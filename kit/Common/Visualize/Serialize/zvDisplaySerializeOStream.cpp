/*
 * Writes display geometries and their parts as flat bytes, and computes beforehand how many bytes
 * a geometry takes. writeDisplayGeometry and computeDisplayGeometrySize have matching cases per
 * type, so both must change together, along with the reading side. Transforms go out as
 * translation and quaternion, packed singly by packTransform or in batches by packTransforms,
 * whose wider paths repeat the scalar arithmetic in the same order to get the same bits. Meshes
 * carry state between calls: sizing leaves the saved bytes on the mesh, and the next write uses
 * them up.
 */
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/Writer/Buffered/zvBufferedStreamWriter.h>
#include <Common/Visualize/Shape/zvDisplayMesh.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
    constexpr int BUFFER_SIZE = 8192;

    /// A new buffered writer over writer when it does not buffer itself, else writer; the result carries
    /// one reference of its own only when it is new.
    zvStreamWriter* bufferedOver(zvStreamWriter* writer, bool& created)
    {
        // A null writer counts as not created and is passed through as null.
        created = writer != ZV_NULL && !writer->isBuffered();
        return created ? new zvBufferedStreamWriter(writer, BUFFER_SIZE) : writer;
    }

    // Bytes on the stream: seven floats for a transform, three for a vector. The size functions
    // rest on these, so they must follow any change to packTransform or writeVector3.
    const int TRANSFORM_SIZE = 28;
    const int VECTOR_SIZE = 12;
} // namespace

zvDisplaySerializeOStream::zvDisplaySerializeOStream(zvArray<char>& array) : zvOArchive(array, false) {}

// The base starts with no writer because the choice between the caller's writer and a new buffered
// one is made in the body.
zvDisplaySerializeOStream::zvDisplaySerializeOStream(zvStreamWriter* writer)
    : zvOArchive(static_cast<zvStreamWriter*>(ZV_NULL), false)
{
    bool created = false;
    zvStreamWriter* w = bufferedOver(writer, created);
    setStreamWriter(w);
    // Gives up the reference that came with the new buffered writer, after the archive has been
    // handed it. The caller's own writer is not released here.
    if (created)
        w->removeReference();
}

void zvDisplaySerializeOStream::writeVector3(const zvVector4f& v)
{
    // The fourth component is not sent; the reading side sets it to 0.
    const zvFloat32 f[3] = {v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>()};
    writeArrayFloat32(f, 3);
}

void zvDisplaySerializeOStream::writeKey64(const zvUint64& key)
{
    write64u(key);
}

namespace
{
    /// Whether the rotation's nine elements are those of the identity, bit for bit (no negative zeros).
    bool isIdentityRotation(const zvTransformf& t)
    {
        // Shifts by constants: the byte shift takes an immediate, which an unoptimised build cannot fold from a loop.
        const __m128i one = _mm_castps_si128(_mm_set_ss(1.0f));
        // Compares as integers, four mask bits per float, so -0 differs from +0 here although a
        // float compare would call them equal.
        const auto same = [&](int c, __m128i unit)
        { return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(t.getRotation().getColumn(c).m_quad), unit)); };
        // The unit columns are 1.0f moved up by zero, one and two floats: (1,0,0), (0,1,0) and
        // (0,0,1).
        const int all = same(0, one) & same(1, _mm_slli_si128(one, 4)) & same(2, _mm_slli_si128(one, 8));
        // The low twelve bits stand for the first three floats; the column's fourth float is
        // padding here and may hold anything.
        return (all & 0x0FFF) == 0x0FFF;
    }
} // namespace

namespace
{
    /// Whether the n rotations from t on are all the identity: packed as packTransform packs it without the
    /// extraction, bodies that never turned (a pile as it was built) cost no quaternion.
    bool allIdentityRotations(const zvTransformf* t, int n)
    {
        // Stops at the first rotation that is not the identity, so a group of turned bodies
        // usually costs one test.
        for (int k = 0; k < n; ++k)
            if (!isIdentityRotation(t[k]))
                return false;
        return true;
    }

    // Only for transforms that allIdentityRotations has passed: the rotation is not looked at.
    // Each takes seven floats of out.
    void packIdentities(const zvTransformf* t, int n, zvFloat32* out)
    {
        for (int k = 0; k < n; ++k, out += 7)
        {
            const zvVector4f& p = t[k].getTranslation();
            out[0] = p.getComponent<0>();
            out[1] = p.getComponent<1>();
            out[2] = p.getComponent<2>();
            out[3] = out[4] = out[5] = 0.0f;
            out[6] = 1.0f;
        }
    }
} // namespace

// Writes seven floats: translation, then quaternion x, y, z, w. This is the reference for the
// batch paths: a change to a step or to its order here has to be made in them too, or the bytes
// for a body would depend on its place in the batch.
void zvDisplaySerializeOStream::packTransform(const zvTransformf& t, zvFloat32* out)
{
    const zvVector4f& p = t.getTranslation();
    if (isIdentityRotation(t))
    {
        // What the extraction below makes of it, exactly: a trace of 3, so (+0, +0, +0, 1) twice.
        out[0] = p.getComponent<0>();
        out[1] = p.getComponent<1>();
        out[2] = p.getComponent<2>();
        out[3] = out[4] = out[5] = 0.0f;
        out[6] = 1.0f;
        return;
    }
    // A copy, because the rotation is rebuilt below from the normalised quaternion.
    zvRotationf r = t.getRotation();
    zvQuaternionf q;
    q.setFromRotationNoCheck(r);
    q.m_vec.normalize<4, ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>();
    // The quaternion sent is the one extracted from this rebuilt rotation, not the first one. The
    // two can differ in the last bits or in sign, so dropping the second round would change the
    // output.
    r.setFromQuaternion(q);
    q.setFromRotationNoCheck(r);
    out[0] = p.getComponent<0>();
    out[1] = p.getComponent<1>();
    out[2] = p.getComponent<2>();
    out[3] = q.getComponent<0>();
    out[4] = q.getComponent<1>();
    out[5] = q.getComponent<2>();
    out[6] = q.getComponent<3>();
}

namespace
{
    // Takes a's bits where the mask is set and b's elsewhere. A lane of the mask must be all ones
    // or all zeros, as the compares produce it; a mixed one would blend bits of two floats.
    ZV_FORCE_INLINE __m128 pick(__m128 mask, __m128 a, __m128 b)
    {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    }

    /// A rotation's nine elements, one body a lane.
    struct Rotations4
    {
        // Indexed by row, then column.
        __m128 r[3][3];
    };

    /// setFromRotationNoCheck lane by lane: the same operations in the same order, the branches as masks.
    ZV_FORCE_INLINE void quaternions4(const Rotations4& m, __m128* q)
    {
        const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps();
        const __m128 r00 = m.r[0][0], r11 = m.r[1][1], r22 = m.r[2][2];
        const __m128 trace = _mm_add_ps(_mm_add_ps(r00, r11), r22);
        // A false compare, which includes a NaN trace, sends the lane to the diagonal cases.
        const __m128 positive = _mm_cmpgt_ps(trace, zero);
        const __m128 m1 = _mm_cmplt_ps(r00, r11);
        const __m128 m2 = _mm_cmpgt_ps(r22, pick(m1, r11, r00));
        // One of i0, i1 and i2 is set in each lane, marking the largest diagonal element. Ties go
        // to the lower index, since both compares are strict: for equal r00 and r11 with a smaller
        // r22, m1 and m2 are clear and i0 is set.
        const __m128 i2 = m2, i1 = _mm_andnot_ps(m2, m1),
                     i0 = _mm_andnot_ps(_mm_or_ps(m1, m2), _mm_castsi128_ps(_mm_set1_epi32(-1)));
        // Each lane ends up with four times the square of the quaternion component it will divide
        // by. A half turn about x has the diagonal (1, -1, -1) and trace -1, so trace + 1 would be
        // 0; the i0 case gives 1 + 2 + 1 = 4 instead.
        __m128 arg = _mm_add_ps(trace, one);
        arg = pick(_mm_andnot_ps(positive, i0), _mm_add_ps(_mm_sub_ps(r00, _mm_add_ps(r22, r11)), one), arg);
        arg = pick(_mm_andnot_ps(positive, i1), _mm_add_ps(_mm_sub_ps(r11, _mm_add_ps(r00, r22)), one), arg);
        arg = pick(_mm_andnot_ps(positive, i2), _mm_add_ps(_mm_sub_ps(r22, _mm_add_ps(r11, r00)), one), arg);
        const __m128 sq = _mm_sqrt_ps(arg);
        // For that half turn sq is 2, so f is 0.25 and h is 1, and the result is (1, 0, 0, 0). For
        // a quarter turn about z the trace is 1, arg is 2, h is about 0.707 and c is 2 times
        // 0.354, which gives about (0, 0, 0.707, 0.707).
        const __m128 f = _mm_div_ps(half, sq);
        const __m128 h = _mm_mul_ps(half, sq);
        // Differences of mirrored elements give the vector part when the trace is positive, and w
        // otherwise. The sums below give the two components other than the largest.
        const __m128 a = _mm_mul_ps(_mm_sub_ps(m.r[2][1], m.r[1][2]), f);
        const __m128 b = _mm_mul_ps(_mm_sub_ps(m.r[0][2], m.r[2][0]), f);
        const __m128 c = _mm_mul_ps(_mm_sub_ps(m.r[1][0], m.r[0][1]), f);
        const __m128 p01 = _mm_mul_ps(_mm_add_ps(m.r[1][0], m.r[0][1]), f);
        const __m128 p02 = _mm_mul_ps(_mm_add_ps(m.r[2][0], m.r[0][2]), f);
        const __m128 p12 = _mm_mul_ps(_mm_add_ps(m.r[2][1], m.r[1][2]), f);
        // Positive trace: (a, b, c, h); else by the largest diagonal element i.
        q[0] = pick(positive, a, pick(i0, h, pick(i1, p01, p02)));
        q[1] = pick(positive, b, pick(i0, p01, pick(i1, h, p12)));
        q[2] = pick(positive, c, pick(i0, p02, pick(i1, p12, h)));
        q[3] = pick(positive, h, pick(i0, a, pick(i1, b, c)));
    }

    /// packTransform's quaternion for four transforms, one a lane.
    void packQuaternions4(const zvTransformf* t, __m128* q)
    {
        Rotations4 m;
        for (int c = 0; c < 3; ++c)
        {
            // Loads column c of the four transforms. After the transpose c0 holds the first row's
            // element of all four, c1 the second's and c2 the third's; c3 holds only the columns'
            // fourth floats and is dropped.
            __m128 c0 = t[0].getRotation().getColumn(c).m_quad, c1 = t[1].getRotation().getColumn(c).m_quad;
            __m128 c2 = t[2].getRotation().getColumn(c).m_quad, c3 = t[3].getRotation().getColumn(c).m_quad;
            _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
            m.r[0][c] = c0;
            m.r[1][c] = c1;
            m.r[2][c] = c2;
        }
        quaternions4(m, q);
        // normalize<4, ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>: (x x + y y) + (z z + w w).
        const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(q[0], q[0]), _mm_mul_ps(q[1], q[1])),
                                    _mm_add_ps(_mm_mul_ps(q[2], q[2]), _mm_mul_ps(q[3], q[3])));
        // The mask turns the infinity of 1 / 0 into 0, matching the scalar zero result. An
        // all-zero quaternion then rebuilds as the identity rotation, and the second extraction
        // gives (0, 0, 0, 1).
        const __m128 inv = _mm_and_ps(_mm_cmpgt_ps(d, _mm_setzero_ps()), _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(d)));
        const __m128 x = _mm_mul_ps(q[0], inv), y = _mm_mul_ps(q[1], inv), z = _mm_mul_ps(q[2], inv),
                     w = _mm_mul_ps(q[3], inv);
        // The rotation of the unit quaternion, as zvRotationf::setFromQuaternion builds it.
        const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
        const __m128 xx = _mm_mul_ps(x, x), yy = _mm_mul_ps(y, y), zz = _mm_mul_ps(z, z);
        const __m128 xy = _mm_mul_ps(x, y), xz = _mm_mul_ps(x, z), yz = _mm_mul_ps(y, z);
        const __m128 xw = _mm_mul_ps(x, w), yw = _mm_mul_ps(y, w), zw = _mm_mul_ps(z, w);
        // The grouping of the sums and products is part of the result: regrouping them can change
        // the rounding and so the bits.
        m.r[0][0] = _mm_sub_ps(one, _mm_mul_ps(two, _mm_add_ps(yy, zz)));
        m.r[1][0] = _mm_mul_ps(two, _mm_add_ps(xy, zw));
        m.r[2][0] = _mm_mul_ps(two, _mm_sub_ps(xz, yw));
        m.r[0][1] = _mm_mul_ps(two, _mm_sub_ps(xy, zw));
        m.r[1][1] = _mm_sub_ps(one, _mm_mul_ps(two, _mm_add_ps(xx, zz)));
        m.r[2][1] = _mm_mul_ps(two, _mm_add_ps(yz, xw));
        m.r[0][2] = _mm_mul_ps(two, _mm_add_ps(xz, yw));
        m.r[1][2] = _mm_mul_ps(two, _mm_sub_ps(yz, xw));
        m.r[2][2] = _mm_sub_ps(one, _mm_mul_ps(two, _mm_add_ps(xx, yy)));
        quaternions4(m, q);
        // From one component a register to one transform a register: q[k] becomes x, y, z, w of
        // transform k, ready to be stored whole.
        _MM_TRANSPOSE4_PS(q[0], q[1], q[2], q[3]);
    }
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Tells packTransforms that the wider paths exist. Where it is left undefined, the preprocessor
// reads it as 0 and the four-wide loop starts from the first transform.
#define ZV_DISPLAY_PACK8 1
    namespace pack8
    {
        // Eight transforms a pass where the processor has 256-bit lanes: the same lane operations as the
        // four-wide pass (each correctly rounded), so the same bits, in half the instructions.
#define ZV_PACK_TARGET __attribute__((target("avx")))
        // V, M, WIDTH, the two macros and the small operations below are the vocabulary for the
        // shared lane code, so they have to stand before its include. pack16 defines the same
        // names over wider registers and includes the same code again.
        typedef __m256 V;
        /// All ones or all zeros a lane.
        typedef __m256 M;
        constexpr int WIDTH = 8;
// Undefined at the end of the namespace, like the target macro, so that pack16 can set its own
// value.
#define ZV_PACK_BITS 256

        ZV_PACK_TARGET ZV_FORCE_INLINE M gt(V a, V b)
        {
            // An ordered compare: a lane with a NaN gives false, as in the four-wide pass.
            return _mm256_cmp_ps(a, b, _CMP_GT_OS);
        }
        ZV_PACK_TARGET ZV_FORCE_INLINE M lt(V a, V b)
        {
            return _mm256_cmp_ps(a, b, _CMP_LT_OS);
        }
        ZV_PACK_TARGET ZV_FORCE_INLINE M andNot(M a, M b)
        {
            // The first operand is the one inverted: (not a) and b.
            return _mm256_andnot_ps(a, b);
        }
        ZV_PACK_TARGET ZV_FORCE_INLINE M maskOr(M a, M b)
        {
            return _mm256_or_ps(a, b);
        }
        ZV_PACK_TARGET ZV_FORCE_INLINE M maskNot(M a)
        {
            // AVX has no plain not, so the bits of a are cleared out of a register of all ones.
            return _mm256_andnot_ps(a, _mm256_castsi256_ps(_mm256_set1_epi32(-1)));
        }
        // The and, andnot and or of the four-wide pass: a blend was slower here.
        ZV_PACK_TARGET ZV_FORCE_INLINE V pick(M m, V a, V b)
        {
            return _mm256_or_ps(_mm256_and_ps(m, a), _mm256_andnot_ps(m, b));
        }
        ZV_PACK_TARGET ZV_FORCE_INLINE V keep(M m, V a)
        {
            // Lanes outside the mask become +0.
            return _mm256_and_ps(m, a);
        }

#include <Common/Visualize/Serialize/zvDisplayPackLanes.inl>

        /// m[row][column] of transform k in lane k.
        ZV_PACK_TARGET ZV_FORCE_INLINE void loadRotations(const zvTransformf* t, V (&m)[3][3])
        {
            for (int c = 0; c < 3; ++c)
            {
                // Register k pairs the columns of transforms k and k + 4, one in each 128-bit
                // half. The transpose has to work within the halves: row 0 of transforms 0 to 3
                // then lands in the low half of r[0] and that of 4 to 7 in the high half.
                V r[4];
                for (int k = 0; k < 4; ++k)
                    r[k] = _mm256_insertf128_ps(_mm256_castps128_ps256(t[k].getRotation().getColumn(c).m_quad),
                                                t[k + 4].getRotation().getColumn(c).m_quad, 1);
                transpose(r[0], r[1], r[2], r[3]);
                m[0][c] = r[0];
                m[1][c] = r[1];
                m[2][c] = r[2];
            }
        }

#undef ZV_PACK_BITS
#undef ZV_PACK_TARGET
    } // namespace pack8

#if defined(__GNUC__) && !defined(__clang__)
    // GCC 12 takes the 512-bit intrinsics' undefined pass-through lanes for uninitialised reads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    namespace pack16
    {
        // Sixteen transforms a pass where the processor has 512-bit lanes. A pass is one long chain of square
        // roots and divisions (the extraction, the renormalising and the extraction again), which the processor
        // cannot overlap much with the next pass's: twice the lanes on the same chain is twice the transforms in
        // about the same time. The same lane operations again, the masks as bit masks, so the same bits.
#define ZV_PACK_TARGET __attribute__((target("avx512f")))
        typedef __m512 V;
        // One bit a lane instead of a full register, so the mask operations below are integer
        // ones.
        typedef __mmask16 M;
        constexpr int WIDTH = 16;
#define ZV_PACK_BITS 512

        ZV_PACK_TARGET ZV_FORCE_INLINE M gt(V a, V b)
        {
            // Ordered like the narrower compares, so a NaN clears the lane's bit.
            return _mm512_cmp_ps_mask(a, b, _CMP_GT_OS);
        }
        ZV_PACK_TARGET ZV_FORCE_INLINE M lt(V a, V b)
        {
            return _mm512_cmp_ps_mask(a, b, _CMP_LT_OS);
        }
        ZV_PACK_TARGET ZV_FORCE_INLINE M andNot(M a, M b)
        {
            // The operands are promoted to int, so ~a sets the upper bits too; the cast cuts the
            // result back to sixteen. With a = 0x00FF and b = 0xFFFF the result is 0xFF00.
            return M(~a & b);
        }
        ZV_PACK_TARGET ZV_FORCE_INLINE M maskOr(M a, M b)
        {
            return M(a | b);
        }
        ZV_PACK_TARGET ZV_FORCE_INLINE M maskNot(M a)
        {
            return M(~a);
        }
        ZV_PACK_TARGET ZV_FORCE_INLINE V pick(M m, V a, V b)
        {
            // The intrinsic takes its last operand where the bit is set, so a and b are passed in
            // reverse.
            return _mm512_mask_blend_ps(m, b, a);
        }
        ZV_PACK_TARGET ZV_FORCE_INLINE V keep(M m, V a)
        {
            // Lanes whose bit is clear become +0, like the and of the eight-wide version.
            return _mm512_maskz_mov_ps(m, a);
        }

#include <Common/Visualize/Serialize/zvDisplayPackLanes.inl>

        /// m[row][column] of transform j in lane j.
        ZV_PACK_TARGET ZV_FORCE_INLINE void loadRotations(const zvTransformf* t, V (&m)[3][3])
        {
            for (int c = 0; c < 3; ++c)
            {
                // Register k collects transforms k, k + 4, k + 8 and k + 12, one a quarter.
                // Transform 13 is in register 1, quarter 3, and after the transpose within the
                // quarters in lane 13.
                V r[4];
                for (int k = 0; k < 4; ++k)
                {
                    // The cast leaves the upper three quarters undefined; the three inserts that
                    // follow fill them all.
                    V v = _mm512_castps128_ps512(t[k].getRotation().getColumn(c).m_quad);
                    v = _mm512_insertf32x4(v, t[k + 4].getRotation().getColumn(c).m_quad, 1);
                    v = _mm512_insertf32x4(v, t[k + 8].getRotation().getColumn(c).m_quad, 2);
                    r[k] = _mm512_insertf32x4(v, t[k + 12].getRotation().getColumn(c).m_quad, 3);
                }
                transpose(r[0], r[1], r[2], r[3]);
                m[0][c] = r[0];
                m[1][c] = r[1];
                m[2][c] = r[2];
            }
        }

#undef ZV_PACK_BITS
#undef ZV_PACK_TARGET
    } // namespace pack16

    // The pack8 functions hold AVX instructions whatever the rest of the file is built for, so
    // they may run only after this has returned true.
    bool canPack8()
    {
        // Evaluated once, on the first call. The comma runs the initialisation before the query
        // that depends on it.
        static const bool s_avx = (__builtin_cpu_init(), __builtin_cpu_supports("avx") != 0);
        return s_avx;
    }

    bool canPack16()
    {
        // Tests for the same feature that pack16's target attribute names; the two have to stay in
        // step.
        static const bool s_avx512 = (__builtin_cpu_init(), __builtin_cpu_supports("avx512f") != 0);
        return s_avx512;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
} // namespace

// Packs count transforms into 7 * count floats, widest path first, with each path leaving its
// remainder to the next. Since the paths agree bit for bit, the split shows in the speed and not
// in the output. A count of 0 writes nothing.
void zvDisplaySerializeOStream::packTransforms(const zvTransformf* t, int count, zvFloat32* out)
{
    int i = 0;
#if ZV_DISPLAY_PACK8
    if (canPack16())
    {
        // The return value is how many transforms were packed; i and out both advance by it, so
        // out stays at seven floats times i.
        i = pack16::packTransforms(t, count, out);
        out += 7 * i;
    }
    if (canPack8())
    {
        const int n = pack8::packTransforms(t + i, count - i, out);
        i += n;
        out += 7 * n;
    }
#endif
    // With seven left, one round packs four and the loop at the end packs the other three singly.
    for (; i + 4 <= count; i += 4, out += 28)
    {
        // One turned body sends the whole group through the full computation, which gives the
        // unturned ones the same floats as the shortcut.
        if (allIdentityRotations(t + i, 4))
        {
            packIdentities(t + i, 4, out);
            continue;
        }
        __m128 q[4];
        packQuaternions4(t + i, q);
        for (int k = 0; k < 4; ++k)
        {
            const zvVector4f& p = t[i + k].getTranslation();
            out[7 * k + 0] = p.getComponent<0>();
            out[7 * k + 1] = p.getComponent<1>();
            out[7 * k + 2] = p.getComponent<2>();
            // Stores four floats at an unaligned place. For k = 3 these are floats 24 to 27, the
            // last of the group's 28, so the store does not run past the output.
            _mm_storeu_ps(out + 7 * k + 3, q[k]);
        }
    }
    for (; i < count; ++i, out += 7)
        packTransform(t[i], out);
}

void zvDisplaySerializeOStream::writeTransform(const zvTransformf& t)
{
    zvFloat32 f[7];
    packTransform(t, f);
    writeArrayFloat32(f, 7);
}

void zvDisplaySerializeOStream::writeVectorPair(const zvVector4f& a, const zvVector4f& b)
{
    writeVector3(a);
    writeVector3(b);
}

void zvDisplaySerializeOStream::writeVectorArray(const zvArrayBase<zvVector4f>& v)
{
    // The count goes first because the reader needs it to know where the vectors end.
    write32(v.getSize());
    for (const zvVector4f& p : v)
        writeVector3(p);
}

void zvDisplaySerializeOStream::writeTriangle(const zvGeometry::Triangle& t)
{
    // The indices alone are sent; the triangle's material is not.
    const zvInt32 i[3] = {t.m_a, t.m_b, t.m_c};
    writeArray32(i, 3);
}

void zvDisplaySerializeOStream::writeGeometry(const zvGeometry& g)
{
    // Vertices, then triangles, each behind its own count: the order readGeometry expects.
    writeVectorArray(g.m_vertices);
    write32(g.m_triangles.getSize());
    for (const zvGeometry::Triangle& t : g.m_triangles)
        writeTriangle(t);
}

// g must not be null. The order of the fields in each case is the stream format:
// readDisplayGeometry reads them by position, with nothing between them to recover by.
void zvDisplaySerializeOStream::writeDisplayGeometry(const zvDisplayGeometry* g)
{
    const int type = g->m_type;
    write8u(zvUint8(type));
    switch (type)
    {
    case ZV_DISPLAY_SPHERE:
    {
        const zvDisplaySphere* s = static_cast<const zvDisplaySphere*>(g);
        writeTransform(s->getTransform());
        // The radius is the sphere vector's fourth component, which writeVector3 leaves out, so it
        // is sent on its own.
        writeFloat32(s->m_sphere.getComponent<3>());
        writeVector3(s->m_sphere);
        write32(s->m_depth);
        // A word the reader takes and drops; it is counted as the last 4 in the sphere's size.
        write32(0);
        break;
    }
    case ZV_DISPLAY_BOX:
        writeTransform(g->getTransform());
        writeVector3(static_cast<const zvDisplayBox*>(g)->m_halfExtents);
        break;
    case ZV_DISPLAY_AABB:
    {
        const zvDisplayAABB* a = static_cast<const zvDisplayAABB*>(g);
        writeVectorPair(a->m_min, a->m_max);
        break;
    }
    case ZV_DISPLAY_CONE:
    {
        const zvDisplayCone* c = static_cast<const zvDisplayCone*>(g);
        writeVector3(c->m_apex);
        writeVector3(c->m_axis);
        writeFloat32(c->m_coneAngle);
        writeFloat32(c->m_length);
        write32(c->m_numSegments);
        break;
    }
    case ZV_DISPLAY_SEMICIRCLE:
    {
        const zvDisplaySemiCircle* s = static_cast<const zvDisplaySemiCircle*>(g);
        writeVector3(s->m_centre);
        writeVector3(s->m_normal);
        writeVector3(s->m_startDirection);
        writeFloat32(s->m_radius);
        writeFloat32(s->m_startAngle);
        writeFloat32(s->m_endAngle);
        write32(s->m_numSegments);
        break;
    }
    case ZV_DISPLAY_CONVEX:
        writeTransform(g->getTransform());
        if (g->getGeometry() != ZV_NULL)
        {
            writeGeometry(*g->getGeometry());
        }
        else
        {
            // Sent as an empty geometry, which is what the size counts.
            ZV_ASSERT(0x1C7D3E90, false, "A display geometry must have a valid geometry pointer!");
            // Zero vertices and zero triangles: the 8 bytes computeDisplayGeometrySize counts for
            // a null geometry.
            write32(0);
            write32(0);
        }
        break;
    case ZV_DISPLAY_PLANE:
    {
        const zvDisplayPlane* p = static_cast<const zvDisplayPlane*>(g);
        writeVector3(p->m_centre);
        writeVector3(p->m_normal);
        writeVector3(p->m_inPlaneDirection);
        // Only the first extent is sent; the reader uses it for all three.
        writeFloat32(p->m_extents.getComponent<0>());
        break;
    }
    case ZV_DISPLAY_CAPSULE:
    case ZV_DISPLAY_CYLINDER:
    {
        const zvDisplayCapsule* c = static_cast<const zvDisplayCapsule*>(g);
        writeTransform(c->getTransform());
        writeFloat32(c->m_radius);
        writeVector3(c->m_start);
        writeVector3(c->m_end);
        write32(c->m_numSides);
        write32(c->m_numHeightSegments);
        break;
    }
    case ZV_DISPLAY_TAPERED_CAPSULE:
    {
        const zvDisplayTaperedCapsule* c = static_cast<const zvDisplayTaperedCapsule*>(g);
        writeTransform(c->getTransform());
        // The end radius goes before the start radius, and the reader takes them in that order.
        writeFloat32(c->m_endRadius);
        writeFloat32(c->m_startRadius);
        writeVector3(c->m_start);
        writeVector3(c->m_end);
        write32(c->m_numSides);
        write32(c->m_numHeightSegments);
        break;
    }
    case ZV_DISPLAY_WIREFRAME:
        writeTransform(g->getTransform());
        writeVectorArray(static_cast<const zvDisplayWireframe*>(g)->m_lines);
        break;
    case ZV_DISPLAY_MESH:
    {
        const zvDisplayMesh* m = static_cast<const zvDisplayMesh*>(g);
        // Without a size computed just before, the saved form is made here: the same bytes.
        if (m->m_meshAsTagfile.isEmpty())
            m->saveMeshBody();
        write32(m->m_meshAsTagfile.getSize());
        writeRaw(m->m_meshAsTagfile.begin(), m->m_meshAsTagfile.getSize());
        // Dropped after use, so a later write saves the body afresh instead of repeating old
        // bytes. Between a size call and its write, the bytes stay as they were when sized.
        m->m_meshAsTagfile.clearAndDeallocate();
        break;
    }
    default:
        ZV_ASSERT(0x4E0A7F12, false, "Display stream corrupt or unsupported display geometry cannot serialize!");
        break;
    }
}

int zvDisplaySerializeOStream::computeVectorArraySize(const zvArrayBase<zvVector4f>& v)
{
    return 4 + VECTOR_SIZE * v.getSize();
}

int zvDisplaySerializeOStream::computeGeometrySize(const zvGeometry& g)
{
    // The lone 4 is the triangle count. A tetrahedron with 4 vertices and 4 triangles takes 4 + 48
    // + 4 + 48 = 104 bytes.
    return computeVectorArraySize(g.m_vertices) + 4 + 12 * g.m_triangles.getSize();
}

// The leading 1 in the cases is the type byte. A caller that announces this size ahead of the data
// relies on it matching writeDisplayGeometry to the byte.
int zvDisplaySerializeOStream::computeDisplayGeometrySize(const zvDisplayGeometry* g)
{
    switch (g->m_type)
    {
    case ZV_DISPLAY_SPHERE:
        // 53 bytes: type, transform, radius, centre, depth and the spare word.
        return 1 + TRANSFORM_SIZE + 4 + VECTOR_SIZE + 4 + 4;
    case ZV_DISPLAY_BOX:
        return 1 + TRANSFORM_SIZE + VECTOR_SIZE;
    case ZV_DISPLAY_AABB:
        return 1 + 2 * VECTOR_SIZE;
    case ZV_DISPLAY_CONE:
        // The 12 is angle, length and segment count.
        return 1 + 2 * VECTOR_SIZE + 12;
    case ZV_DISPLAY_SEMICIRCLE:
        // The 16 is radius, two angles and segment count.
        return 1 + 3 * VECTOR_SIZE + 16;
    case ZV_DISPLAY_CONVEX:
        return 1 + TRANSFORM_SIZE + (g->getGeometry() != ZV_NULL ? computeGeometrySize(*g->getGeometry()) : 8);
    case ZV_DISPLAY_PLANE:
        return 1 + 3 * VECTOR_SIZE + 4;
    case ZV_DISPLAY_CAPSULE:
    case ZV_DISPLAY_CYLINDER:
        // One radius and two counts around the end points: 65 bytes. The tapered capsule has a
        // second radius and takes 69.
        return 1 + TRANSFORM_SIZE + 4 + 2 * VECTOR_SIZE + 8;
    case ZV_DISPLAY_TAPERED_CAPSULE:
        return 1 + TRANSFORM_SIZE + 8 + 2 * VECTOR_SIZE + 8;
    case ZV_DISPLAY_WIREFRAME:
        return 1 + TRANSFORM_SIZE + computeVectorArraySize(static_cast<const zvDisplayWireframe*>(g)->m_lines);
    case ZV_DISPLAY_MESH:
    {
        const zvDisplayMesh* m = static_cast<const zvDisplayMesh*>(g);
        // The size is known only once the body has been saved, so this call does that work and
        // leaves the bytes on the mesh for the write.
        m->saveMeshBody();
        // Type byte and four-byte length, then the saved bytes.
        return 5 + m->m_meshAsTagfile.getSize();
    }
    default:
        ZV_ASSERT(0x4E0A7F13, false, "Display stream corrupt or unsupported display geometry cannot serialize!");
        // An unknown type is written as its type byte alone, hence 1.
        return 1;
    }
}
