/*
 * Packs vertices into 64-, 32- or 16-bit words relative to a bounding box and turns such words
 * back into positions. Encoding maps the vertex to [0, 1] per axis, then rounds each axis to an
 * integer field. Decoding splits the word into float lanes and applies a scale and offset derived
 * from the box. A word therefore has meaning only together with the domain and the width it was
 * encoded with. No state is kept between calls.
 */
#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeCodec.h>

#include <Common/Base/Math/Vector/Sse/zvSseMathUtil.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

typedef zvcdStaticMeshTreeCodec Codec;

namespace
{
    constexpr int ONE_BITS = 0x3F800000;

    // Takes raw bit patterns, so the cast reinterprets the integers as floats and converts
    // nothing.
    ZV_FORCE_INLINE __m128 constantBits(int x, int y, int z, int w)
    {
        return _mm_castsi128_ps(_mm_setr_epi32(x, y, z, w));
    }

    // Reciprocal steps of each codec in single precision: 1/(2^n - 1) per axis, 1 on w.
    ZV_FORCE_INLINE __m128 steps64()
    {
        return constantBits(0x35000004, 0x35000004, 0x34800002, ONE_BITS);
    }
    ZV_FORCE_INLINE __m128 steps32()
    {
        return constantBits(0x3A001002, 0x3A001002, 0x3A802008, ONE_BITS);
    }
    ZV_FORCE_INLINE __m128 steps16()
    {
        return constantBits(0x3D042108, 0x3D042108, 0x3C820821, ONE_BITS);
    }

    /// (vertex - min) / extent per axis, clamped to [0, 1]; a zero extent gives 0.
    void normalise(const zvAabb& domain, const zvVector4f& vertex, float tOut[4])
    {
        const __m128 p = vertex.m_quad;
        const __m128 lo = domain.m_min.m_quad;
        const __m128 hi = domain.m_max.m_quad;
        // NaN fails both comparisons and so counts as outside.
        const int inside = _mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(lo, p), _mm_cmple_ps(p, hi))) & 7;
        // The mask 7 drops the w lane, so only x, y and z decide.
        ZV_ASSERT(0x0DB8EF07, inside == 7, "Vertex outside the quantization domain");
        // An inverted axis (max below min) is raised to 0 here and so takes the zero-extent path.
        const __m128 extent = _mm_max_ps(_mm_sub_ps(hi, lo), _mm_setzero_ps());
        const __m128 inverse = zvSseMath::quadReciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>(extent);
        __m128 t = _mm_mul_ps(_mm_sub_ps(p, lo), inverse);
        // Upper clamp first: a NaN lane keeps the 1 of the failed comparison.
        t = _mm_min_ps(t, _mm_set1_ps(1.0f));
        t = _mm_max_ps(t, _mm_setzero_ps());
        _mm_storeu_ps(tOut, t);
    }

    // Rounds to the nearest step. In double the product of a float and a 22-bit step count is
    // exact. t must already lie in [0, 1]: t = 1 gives exactly steps, the largest value the field
    // holds, and anything higher would spill into the next field.
    ZV_FORCE_INLINE zvUint64 fieldDouble(float t, zvUint64 steps)
    {
        return zvUint64(double(t) * double(steps) + 0.5);
    }

    // Single precision is enough for the 5- and 6-bit fields, where the largest sum is 63.5.
    ZV_FORCE_INLINE zvUint32 fieldSingle(float t, zvUint32 steps)
    {
        return zvUint32(t * float(steps) + 0.5f);
    }

    // The scale is the size of one step, so field 0 decodes to the domain minimum and the full
    // field to about its maximum.
    ZV_FORCE_INLINE Codec::CodecParameters parametersOf(const zvAabb& domain, __m128 steps)
    {
        Codec::CodecParameters p;
        p.m_offset = domain.m_min;
        p.m_scale.m_quad = _mm_mul_ps(_mm_sub_ps(domain.m_max.m_quad, domain.m_min.m_quad), steps);
        return p;
    }

    template <typename T> ZV_FORCE_INLINE T load(const T* p)
    {
        T v;
        std::memcpy(&v, p, sizeof(T));
        return v;
    }

    // The alignment must be a power of two for the mask to work: address 12 with alignment 8 gives
    // 12 & 7 = 4, which is misaligned.
    ZV_FORCE_INLINE bool isAligned(const void* p, zvUlong alignment)
    {
        return (reinterpret_cast<zvUlong>(p) & (alignment - 1)) == 0;
    }
} // namespace

zvUint64 Codec::quantizeVertex64(const zvAabb& domain, const zvVector4f& vertex)
{
    float t[4];
    normalise(domain, vertex, t);
    return fieldDouble(t[0], 0x1FFFFF) | (fieldDouble(t[1], 0x1FFFFF) << 21) | (fieldDouble(t[2], 0x3FFFFF) << 42);
}

zvUint32 Codec::quantizeVertex32(const zvAabb& domain, const zvVector4f& vertex)
{
    float t[4];
    normalise(domain, vertex, t);
    return zvUint32(fieldDouble(t[0], 0x7FF) | (fieldDouble(t[1], 0x7FF) << 11) | (fieldDouble(t[2], 0x3FF) << 22));
}

zvUint16 Codec::quantizeVertex16(const zvAabb& domain, const zvVector4f& vertex)
{
    float t[4];
    normalise(domain, vertex, t);
    // For t = (1, 0.5, 0) the fields are 31, 16 and 0, so the code is 31 | 16 << 5 = 543.
    return zvUint16(fieldSingle(t[0], 0x1F) | (fieldSingle(t[1], 0x1F) << 5) | (fieldSingle(t[2], 0x3F) << 10));
}

zvVector4f Codec::snapVertex32(const zvAabb& domain, const zvVector4f& vertex)
{
    const zvUint32 code = quantizeVertex32(domain, vertex);
    // Multiplies in a different order from dequantizeVertex32, so the two results may differ in
    // the last bits.
    return dequantizeVertex32InDomain(domain, &code);
}

Codec::CodecParameters Codec::codecParameters64(const zvAabb& domain)
{
    return parametersOf(domain, steps64());
}

Codec::CodecParameters Codec::codecParameters32(const zvAabb& domain)
{
    return parametersOf(domain, steps32());
}

Codec::CodecParameters Codec::codecParameters16(const zvAabb& domain)
{
    return parametersOf(domain, steps16());
}

zvVector4f Codec::dequantizeVertex64(const CodecParameters& parms, const zvUint64* word)
{
    ZV_ASSERT(0x70AAE483, isAligned(word, 8), "pointer must be aligned for SIMD.");
    return decode(unpack64(load(word)), parms.m_offset, parms.m_scale);
}

zvVector4f Codec::dequantizeVertex32(const CodecParameters& parms, const zvUint32* word)
{
    ZV_ASSERT(0x70AAE483, isAligned(word, 4), "pointer must be aligned for SIMD.");
    return decode(unpack32(load(word)), parms.m_offset, parms.m_scale);
}

zvVector4f Codec::dequantizeVertex16(const CodecParameters& parms, const zvUint16* word)
{
    return decode(unpack16(load(word)), parms.m_offset, parms.m_scale);
}

zvVector4f Codec::dequantizeVertex32InDomain(const zvAabb& domain, const zvUint32* word)
{
    ZV_ASSERT(0x70AAE483, isAligned(word, 4), "pointer must be aligned for SIMD.");
    // The step factors go onto the integers first, then the extent.
    const __m128 steps = constantBits(0x3A001002, 0x3A001002, 0x3A802008, 0);
    const __m128 t = _mm_mul_ps(unpack32(load(word)), steps);
    zvVector4f v;
    v.m_quad = _mm_add_ps(_mm_mul_ps(t, _mm_sub_ps(domain.m_max.m_quad, domain.m_min.m_quad)), domain.m_min.m_quad);
    return v;
}

// The offset and scale must come from codecParameters64, as each width has its own step size.
void Codec::decodeVertices64(const zvVector4f& offset, const zvVector4f& scale, int n, const zvUint64* first,
                             zvVector4f* out)
{
    ZV_ASSERT(0x70AAE483, isAligned(first, 8), "pointer must be aligned for SIMD.");
    for (int k = 0; k < n; ++k)
    {
        out[k] = decode(unpack64(load(first + k)), offset, scale);
    }
}

void Codec::decodeVertices32(const zvVector4f& offset, const zvVector4f& scale, int n, const zvUint32* first,
                             zvVector4f* out)
{
    ZV_ASSERT(0x70AAE483, isAligned(first, 4), "pointer must be aligned for SIMD.");
    for (int k = 0; k < n; ++k)
    {
        // With n = 3 this reads elements 1, 0 and 3, so for an odd n the block must be readable up
        // to the next even count.
        out[k] = decode(unpack32(load(first + (k ^ 1))), offset, scale);
    }
}

void Codec::decodeVertices16(const zvVector4f& offset, const zvVector4f& scale, int n, const zvUint16* first,
                             zvVector4f* out)
{
    for (int k = 0; k < n; ++k)
    {
        // With n = 5 this reads elements 3, 2, 1, 0 and 7, so the block must be readable up to the
        // next multiple of four.
        out[k] = decode(unpack16(load(first + (k ^ 3))), offset, scale);
    }
}
