#pragma once

// Node records of the static trees. A node stores its box as a 3-byte code
// relative to its parent's decoded box: per axis, the high nibble h moves the
// minimum up by h^2 / 226 of the parent's extent and the low nibble l moves
// the maximum down by l^2 / 226. The bytes behind the code hold the second
// child's offset or the leaf's data. Records are stored as they are in files.

#include <Common/Base/Math/Aabb/zvAabb.h>

namespace zvcdStaticTree
{
    struct Codec3Axis
    {
        zvUint8 m_xyz[3];

        /// Decodes against parent into out. out being parent is reported as
        /// aliasing and still decoded correctly.
        void unpackAabb(const zvAabb& parent, zvAabb& out) const;
        /// The tightest code whose decoded box contains child; writes bytes 0-2 only.
        void packAabb(const zvAabb& parent, const zvAabb& child);

        /// 1/226 in single precision.
        static constexpr zvUint32 STEP_BITS = 0x3B90FDBC;

        /// h and l of the three axes as float lanes (w = 0).
        static ZV_FORCE_INLINE void getSteps(const zvUint8* xyz, __m128& h, __m128& l)
        {
            const int bits = int(xyz[0]) | (int(xyz[1]) << 8) | (int(xyz[2]) << 16);
            __m128i v = _mm_cvtsi32_si128(bits);
            v = _mm_unpacklo_epi8(v, _mm_setzero_si128());
            v = _mm_unpacklo_epi16(v, _mm_setzero_si128());
            h = _mm_cvtepi32_ps(_mm_srli_epi32(v, 4));
            l = _mm_cvtepi32_ps(_mm_and_si128(v, _mm_set1_epi32(15)));
        }

        /// The parent's extent times 1/226, shared by the decodes of both children.
        static ZV_FORCE_INLINE __m128 getStepSize(const zvAabb& parent)
        {
            return _mm_mul_ps(_mm_sub_ps(parent.m_max.m_quad, parent.m_min.m_quad),
                              _mm_castsi128_ps(_mm_set1_epi32(int(STEP_BITS))));
        }

        /// Decode with a precomputed step size; out must not be parent.
        static ZV_FORCE_INLINE void decode(const zvAabb& parent, __m128 e, const zvUint8* xyz, zvAabb& out)
        {
            __m128 h, l;
            getSteps(xyz, h, l);
            out.m_min.m_quad = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(h, h), e), parent.m_min.m_quad);
            out.m_max.m_quad = _mm_sub_ps(parent.m_max.m_quad, _mm_mul_ps(_mm_mul_ps(l, l), e));
        }
    };

    /// Internal when bit 0 of data is set. Offsets 2-254 (even), leaf data 0-127.
    struct Codec3Axis4 : public Codec3Axis
    {
        zvUint8 m_data;

        ZV_FORCE_INLINE bool isInternal() const { return (m_data & 1) != 0; }
        int getChildOffset() const;
        /// False (reported, node unchanged) for an offset that does not fit.
        bool setChildOffset(int offset);
        zvUint32 getLeafData() const;
        bool setLeafData(zvUint32 value);
    };

    /// Internal when bit 7 of hiData is set. Offsets up to 0xFFFE (even), leaf data up to 0x7FFF.
    struct Codec3Axis5 : public Codec3Axis
    {
        zvUint8 m_hiData;
        zvUint8 m_loData;

        ZV_FORCE_INLINE int isInternal() const { return m_hiData & 0x80; }
        int getChildOffset() const;
        bool setChildOffset(int offset);
        zvUint32 getLeafData() const;
        bool setLeafData(zvUint32 value);
    };

    /// Internal when bit 7 of hiData is set. Offsets up to 0xFFFFFE (even), leaf data up to 0x7FFFFF.
    struct Codec3Axis6 : public Codec3Axis
    {
        zvUint8 m_hiData;
        zvUint16 m_loData;

        ZV_FORCE_INLINE int isInternal() const { return m_hiData & 0x80; }
        ZV_FORCE_INLINE int getChildOffsetUnchecked() const { return (((m_hiData & 0x7F) << 16) | m_loData) << 1; }
        ZV_FORCE_INLINE zvUint32 getLeafDataUnchecked() const { return (zvUint32(m_hiData) << 16) | m_loData; }
        int getChildOffset() const;
        bool setChildOffset(int offset);
        zvUint32 getLeafData() const;
        bool setLeafData(zvUint32 value);

        static constexpr int MAX_CHILD_OFFSET = 0xFFFFFE;
        static constexpr zvUint32 MAX_LEAF_DATA = 0x7FFFFF;
    };

    /// An uncompressed box.
    struct CodecRaw
    {
        zvAabb m_aabb;
    };

    static_assert(sizeof(Codec3Axis) == 3 && sizeof(Codec3Axis4) == 4 && sizeof(Codec3Axis5) == 5 &&
                      sizeof(Codec3Axis6) == 6 && sizeof(CodecRaw) == 32,
                  "static tree node records have no padding");
} // namespace zvcdStaticTree
