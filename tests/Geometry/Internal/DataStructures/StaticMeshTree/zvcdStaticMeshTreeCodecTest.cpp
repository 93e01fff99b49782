/*
 * Checks the 64-, 32- and 16-bit vertex codecs of zvcdStaticMeshTreeCodec against a box-shaped
 * domain. The s_widths table hides the differences between the widths behind two function
 * pointers, so one test body can quantize a point to three integer fields and decode such fields
 * again at whichever width the loop has reached. Later tests compare the 32-bit snap with the
 * decode of its own code, and pin the element order of the batch decoders. Reports are counted by
 * message id, so a MessageCapture must exist before the call that is expected to raise one.
 */
#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeCodec.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
    typedef zvcdStaticMeshTreeCodec Codec;

    struct Fields
    {
        zvUint32 x, y, z;
    };

    // Splits a word into 21, 21 and 22 bits from the bottom up. z needs no mask, because the shift
    // by 42 leaves just its 22 bits.
    Fields fields64(zvUint64 c)
    {
        return {zvUint32(c & 0x1FFFFF), zvUint32((c >> 21) & 0x1FFFFF), zvUint32(c >> 42)};
    }
    Fields fields32(zvUint32 c)
    {
        return {c & 0x7FF, (c >> 11) & 0x7FF, c >> 22};
    }
    // The 16-bit layout gives the extra bit to z, as at 64 bits (5, 5, 6), whereas the 32-bit one
    // gives z one bit less (11, 11, 10).
    Fields fields16(zvUint16 c)
    {
        return {zvUint32(c & 0x1F), zvUint32((c >> 5) & 0x1F), zvUint32(c >> 10)};
    }

    struct Width
    {
        const char* m_name;
        Fields (*m_quantize)(const zvAabb&, const zvVector4f&);
        zvVector4f (*m_decode)(const zvAabb&, const Fields&);
        // Largest code on each axis, which is also the field with all bits set: 11 bits give 2047,
        // 10 bits give 1023.
        Fields m_steps;
    };

    const Width s_widths[] = {
        {"64",
         [](const zvAabb& d, const zvVector4f& v) { return fields64(Codec::quantizeVertex64(d, v)); },
         [](const zvAabb& d, const Fields& f)
         {
             // Must mirror the shifts in fields64, or a decoded point would not belong to the
             // fields passed in.
             const zvUint64 w = zvUint64(f.x) | (zvUint64(f.y) << 21) | (zvUint64(f.z) << 42);
             return Codec::dequantizeVertex64(Codec::codecParameters64(d), &w);
         },
         {2097151, 2097151, 4194303}},
        {"32",
         [](const zvAabb& d, const zvVector4f& v) { return fields32(Codec::quantizeVertex32(d, v)); },
         [](const zvAabb& d, const Fields& f)
         {
             const zvUint32 w = f.x | (f.y << 11) | (f.z << 22);
             return Codec::dequantizeVertex32(Codec::codecParameters32(d), &w);
         },
         {2047, 2047, 1023}},
        {"16",
         [](const zvAabb& d, const zvVector4f& v) { return fields16(Codec::quantizeVertex16(d, v)); },
         [](const zvAabb& d, const Fields& f)
         {
             const zvUint16 w = zvUint16(f.x | (f.y << 5) | (f.z << 10));
             return Codec::dequantizeVertex16(Codec::codecParameters16(d), &w);
         },
         {31, 31, 63}},
    };

    // Extents are 4, 4 and 16, with no bound at zero, so mixing up axes or dropping the offset
    // changes the results.
    const zvAabb s_domain(zvVector4f(-1, 2, 10, 0), zvVector4f(3, 6, 26, 0));
} // namespace

TEST(zvcdStaticMeshTreeCodec, EdgesOfTheDomainAtEveryWidth)
{
    for (const Width& w : s_widths)
    {
        SCOPED_TRACE(w.m_name);
        zvTest::MessageCapture capture;

        const Fields lo = w.m_quantize(s_domain, s_domain.m_min);
        // The sum is zero only if all three fields are, since fields of at most 22 bits cannot
        // wrap a 32-bit sum.
        EXPECT_EQ(0u, lo.x + lo.y + lo.z);
        const Fields hi = w.m_quantize(s_domain, s_domain.m_max);
        EXPECT_EQ(w.m_steps.x, hi.x);
        EXPECT_EQ(w.m_steps.y, hi.y);
        EXPECT_EQ(w.m_steps.z, hi.z);

        // Half-way between steps 0 and 1 on x rounds up.
        const zvAabb fromZero(zvVector4f(0, 2, 10, 0), zvVector4f(4, 6, 26, 0));
        // x starts at 0 here because half a 64-bit step is about 9.5e-7. The 0.01% margins used
        // below, near 1e-10, would be lost to float rounding if added to a minimum of -1.
        const float half = 4.0f / float(w.m_steps.x) * 0.5f;
        EXPECT_EQ(1u, w.m_quantize(fromZero, zvVector4f(half * 1.0001f, 2, 10)).x);
        EXPECT_EQ(0u, w.m_quantize(fromZero, zvVector4f(half * 0.9999f, 2, 10)).x);

        // An axis of zero extent encodes 0 and decodes to the minimum.
        const zvAabb flat(zvVector4f(-1, 5, 10, 0), zvVector4f(3, 5, 26, 0));
        const Fields f = w.m_quantize(flat, zvVector4f(1, 5, 18));
        EXPECT_EQ(0u, f.y);
        EXPECT_EQ(5.0f, w.m_decode(flat, f).getComponent<1>());
        // The capture has been live since the start of this pass, so points on the faces and on
        // the flat axis are shown to raise no report either.
        EXPECT_EQ(0, capture.countId(0x0DB8EF07));

        // Outside: reported once, clamped to the faces; NaN takes the all-ones field.
        const Fields out = w.m_quantize(s_domain, zvVector4f(-5, 100, std::numeric_limits<float>::quiet_NaN()));
        EXPECT_EQ(1, capture.countId(0x0DB8EF07));
        EXPECT_EQ(0u, out.x);
        EXPECT_EQ(w.m_steps.y, out.y);
        EXPECT_EQ(w.m_steps.z, out.z);

        // A maximum below the minimum gives 0.
        const zvAabb inverted(zvVector4f(3, 2, 10, 0), zvVector4f(-1, 6, 26, 0));
        EXPECT_EQ(0u, w.m_quantize(inverted, zvVector4f(1, 4, 18)).x);
    }
}

TEST(zvcdStaticMeshTreeCodec, SeededPointsDecodeWithinHalfAStep)
{
    std::mt19937 rng(0x5EED);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    // Has to match the size of s_domain, since the error bound is derived from it.
    const float extent[3] = {4, 4, 16};
    for (const Width& w : s_widths)
    {
        SCOPED_TRACE(w.m_name);
        const float steps[3] = {float(w.m_steps.x), float(w.m_steps.y), float(w.m_steps.z)};
        for (int i = 0; i < 2000; ++i)
        {
            const zvVector4f p(-1 + 4 * u(rng), 2 + 4 * u(rng), 10 + 16 * u(rng));
            const zvVector4f d = w.m_decode(s_domain, w.m_quantize(s_domain, p));
            for (int a = 0; a < 3; ++a)
            {
                // Half a step plus an allowance for float rounding, scaled by 26, the largest
                // coordinate in the domain. On x at 32 bits this is 0.5 * 4 / 2047, about 0.00098,
                // plus 0.0001; at 64 bits the allowance dominates.
                const float bound = 0.5f * extent[a] / steps[a] + 4e-6f * 26.0f;
                ASSERT_LE(std::fabs(d.getComponent(a) - p.getComponent(a)), bound) << "axis " << a << " point " << i;
            }
        }
    }
}

TEST(zvcdStaticMeshTreeCodec, SnapEqualsTheDecodeOfTheCode)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int i = 0; i < 200; ++i)
    {
        const zvVector4f p(-1 + 4 * u(rng), 2 + 4 * u(rng), 10 + 16 * u(rng));
        const zvUint32 code = Codec::quantizeVertex32(s_domain, p);
        const zvVector4f snapped = Codec::snapVertex32(s_domain, p);
        const zvVector4f decoded = Codec::dequantizeVertex32InDomain(s_domain, &code);
        // Exact equality, w included: snapping has to give the same floats as decoding, not just
        // close ones.
        for (int a = 0; a < 4; ++a)
        {
            ASSERT_EQ(decoded.getComponent(a), snapped.getComponent(a));
        }
        // Snapping is idempotent.
        EXPECT_EQ(code, Codec::quantizeVertex32(s_domain, snapped));
    }
}

TEST(zvcdStaticMeshTreeCodec, BatchDecodersReadTheSwappedElements)
{
    // Decoded x is the offset plus the stored value, so element e comes out as e + 2. The results
    // 3, 2, 5 therefore name elements 1, 0, 3.
    const zvVector4f offset(1, 0, 0, 0);
    const zvVector4f scale(1, 1, 1, 0);
    // Element e holds x = e + 1.
    const zvUint64 words32[2] = {1u | (zvUint64(2) << 32), 3u | (zvUint64(4) << 32)};
    zvVector4f out[8];
    Codec::decodeVertices32(offset, scale, 3, reinterpret_cast<const zvUint32*>(words32), out);
    EXPECT_EQ(3.0f, out[0].getComponent<0>());
    EXPECT_EQ(2.0f, out[1].getComponent<0>());
    EXPECT_EQ(5.0f, out[2].getComponent<0>());

    zvUint64 words16[2] = {0, 0};
    for (int e = 0; e < 8; ++e)
    {
        // Four elements share a 64-bit word, the first in its lowest 16 bits.
        words16[e / 4] |= zvUint64(e + 1) << (16 * (e % 4));
    }
    Codec::decodeVertices16(offset, scale, 5, reinterpret_cast<const zvUint16*>(words16), out);
    // Stored x values in output order, before the offset is added: elements 3, 2, 1, 0 of the
    // first word, then element 7, the top one of the second.
    const float expected[5] = {4, 3, 2, 1, 8};
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ(expected[k] + 1.0f, out[k].getComponent<0>()) << k;
    }

    zvTest::MessageCapture capture;
    // The buffer is aligned to 8, so raw + 4 is sure to be misaligned for a 64-bit read, and still
    // leaves 12 bytes for the one vertex.
    alignas(8) unsigned char raw[16] = {};
    Codec::decodeVertices64(offset, scale, 1, reinterpret_cast<const zvUint64*>(raw + 4), out);
    EXPECT_EQ(1, capture.countId(0x70AAE483));
}
