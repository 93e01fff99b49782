#pragma once

// Vertex codecs of the static mesh tree. x is always in the lowest bits:
//   64-bit: x 0-20, y 21-41, z 42-63 (steps 2097151, 2097151, 4194303)
//   32-bit: x 0-10, y 11-21, z 22-31 (steps 2047, 2047, 1023)
//   16-bit: x 0-4,  y 5-9,   z 10-15 (steps 31, 31, 63)
// Encoding clamps to the domain, so a vertex outside it (reported) still gets
// a valid code. Decoding is integer * scale + offset per lane, the fourth
// lane decoding 0.

#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeBase.h>

struct zvcdStaticMeshTreeCodec
{
    typedef zvcdStaticMeshTreeBase::CodecParameters CodecParameters;

    static zvUint64 quantizeVertex64(const zvAabb& domain, const zvVector4f& vertex);
    static zvUint32 quantizeVertex32(const zvAabb& domain, const zvVector4f& vertex);
    static zvUint16 quantizeVertex16(const zvAabb& domain, const zvVector4f& vertex);

    /// The position the 32-bit code of vertex decodes to.
    static zvVector4f snapVertex32(const zvAabb& domain, const zvVector4f& vertex);

    static CodecParameters codecParameters64(const zvAabb& domain);
    static CodecParameters codecParameters32(const zvAabb& domain);
    static CodecParameters codecParameters16(const zvAabb& domain);

    /// The 64-bit word must be 8-byte aligned, the 32-bit word 4-byte aligned (reported otherwise).
    static zvVector4f dequantizeVertex64(const CodecParameters& parms, const zvUint64* word);
    static zvVector4f dequantizeVertex32(const CodecParameters& parms, const zvUint32* word);
    static zvVector4f dequantizeVertex16(const CodecParameters& parms, const zvUint16* word);
    /// A 32-bit word in the domain, with single-precision step factors.
    static zvVector4f dequantizeVertex32InDomain(const zvAabb& domain, const zvUint32* word);

    // Batch decoders of custom-primitive vertex blocks: vertex k of n is
    // element k (64-bit), k ^ 1 (32-bit: the upper half of each 64-bit unit
    // first) or k ^ 3 (16-bit: the uppermost quarter first) counted from first.
    static void decodeVertices64(const zvVector4f& offset, const zvVector4f& scale, int n, const zvUint64* first,
                                 zvVector4f* out);
    static void decodeVertices32(const zvVector4f& offset, const zvVector4f& scale, int n, const zvUint32* first,
                                 zvVector4f* out);
    static void decodeVertices16(const zvVector4f& offset, const zvVector4f& scale, int n, const zvUint16* first,
                                 zvVector4f* out);

    /// Integer fields of one word as float lanes (w = 0).
    static ZV_FORCE_INLINE __m128 unpack64(zvUint64 w)
    {
        return _mm_cvtepi32_ps(_mm_setr_epi32(int(w & 0x1FFFFF), int((w >> 21) & 0x1FFFFF), int(w >> 42), 0));
    }
    static ZV_FORCE_INLINE __m128 unpack32(zvUint32 w)
    {
        return _mm_cvtepi32_ps(_mm_setr_epi32(int(w & 0x7FF), int((w >> 11) & 0x7FF), int(w >> 22), 0));
    }
    static ZV_FORCE_INLINE __m128 unpack16(zvUint32 w)
    {
        return _mm_cvtepi32_ps(_mm_setr_epi32(int(w & 0x1F), int((w >> 5) & 0x1F), int((w >> 10) & 0x3F), 0));
    }
    static ZV_FORCE_INLINE zvVector4f decode(__m128 fields, const zvVector4f& offset, const zvVector4f& scale)
    {
        zvVector4f v;
        v.m_quad = _mm_add_ps(_mm_mul_ps(fields, scale.m_quad), offset.m_quad);
        return v;
    }
};
