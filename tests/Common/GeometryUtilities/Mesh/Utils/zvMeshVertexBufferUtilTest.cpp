/*
 * Checks conversion of vertex elements between component types, and reads and writes of elements
 * as vectors or ints. Most tests build small Blocks of guarded memory, run one utility call on
 * their views or on a hand-made LockedVertices, and then compare raw bytes, so that a write past
 * an element shows up as a changed guard byte. One test works from a table of independent byte
 * rules and then requires the remaining type pairs to fail without writing. The last test uses
 * real vertex buffers and their locks. Byte layouts are written for a little-endian machine.
 */
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshVertexBuffer.h>
#include <Common/GeometryUtilities/Mesh/Utils/VertexBufferUtil/zvMeshVertexBufferUtil.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
    typedef zvVertexFormat VF;
    typedef zvMeshVertexBufferUtil U;
    typedef zvMeshVertexBuffer::LockedVertices::Buffer Buffer;

    // A multiple of 16, so that each vertex keeps the 16-byte alignment of the first. It also
    // leaves guard bytes after the largest element used, four VECTOR4 values or 64 bytes.
    constexpr int STRIDE = 80;
    constexpr int VERTICES = 3;
    // About 1/255, given by its bits so that scaled bytes can be compared exactly instead of
    // within a tolerance.
    const float INV = std::bit_cast<float>(0x3B808081u);

    /// Vertex bytes with a guard pattern, viewed as one element per vertex.
    struct Block
    {
        // The 16 extra bytes leave room for data() to move the start up to an aligned address. The
        // whole storage begins as 0xCD, so untouched bytes can be recognised later.
        explicit Block(VF::ComponentType type, int numValues, VF::ComponentUsage usage = VF::USAGE_USER)
            : m_bytes(STRIDE * VERTICES + 16, 0xCD)
        {
            m_view.m_start = data();
            m_view.m_stride = STRIDE;
            m_view.m_element.set(usage, type, numValues);
        }
        zvUint8* data()
        {
            // Rounds the address up to a multiple of 16: one ending in 0x8 moves up by 8, and an
            // aligned one stays.
            return reinterpret_cast<zvUint8*>((reinterpret_cast<std::uintptr_t>(m_bytes.data()) + 15) &
                                              ~std::uintptr_t(15));
        }
        zvUint8* vertex(int i) { return data() + i * STRIDE; }
        // Writes the values back to back from the start of the vertex, whatever type the view
        // declares. That lets a test place raw bytes under an ARGB32 or packed element.
        template <typename T> void put(int i, std::initializer_list<T> values)
        {
            std::memcpy(vertex(i), values.begin(), sizeof(T) * values.size());
        }
        // Counts k in units of T, not in values of the element: get<float>(0, 3) reads bytes 12 to
        // 15. The memcpy avoids reading the byte storage through a pointer of another type.
        template <typename T> T get(int i, int k) const
        {
            T v;
            std::memcpy(&v, const_cast<Block*>(this)->vertex(i) + sizeof(T) * k, sizeof(T));
            return v;
        }
        // Builds the result of a lock by hand, with this block as the only buffer, so nothing
        // needs unlocking. A smaller numVertices limits a call to the first vertices.
        zvMeshVertexBuffer::LockedVertices locked(int numVertices = VERTICES)
        {
            zvMeshVertexBuffer::LockedVertices lv;
            lv.m_buffers[0] = m_view;
            lv.m_numBuffers = 1;
            lv.m_numVertices = numVertices;
            return lv;
        }

        std::vector<zvUint8> m_bytes;
        // Points into m_bytes, so it is valid only while this Block lives, and a copied Block
        // would still view the first one's storage.
        Buffer m_view;
    };

    // Converts just the first vertex unless told otherwise, which is why many tests fill only
    // vertex 0.
    void convert(Block& src, Block& dst, int n = 1)
    {
        U::convert(src.m_view, dst.m_view, n);
    }

    float loadFloat(const zvUint8* p, int k)
    {
        float v;
        std::memcpy(&v, p + 4 * k, 4);
        return v;
    }
    void storeFloat(zvUint8* p, int k, float v)
    {
        std::memcpy(p + 4 * k, &v, 4);
    }
    // Keeps bytes 0, 2, 4 and 6, the low halves of four little-endian shorts. Nothing is clamped:
    // 0x0123 becomes 0x23.
    void lowBytesOfShorts(const zvUint8* s, zvUint8* d)
    {
        for (int k = 0; k < 4; ++k)
            d[k] = s[2 * k];
    }
} // namespace

TEST(zvMeshVertexBufferUtil, ByteAndFloatConversionsFollowTheTable)
{
    Block bytes(VF::TYPE_UINT8, 1);
    Block floats(VF::TYPE_FLOAT32, 1);
    bytes.put<zvUint8>(0, {200});
    convert(bytes, floats);
    EXPECT_EQ(floats.get<float>(0, 0), 200.0f * INV);
    EXPECT_FLOAT_EQ(floats.get<float>(0, 0), 0.7843138f);

    // Truncated to an integer whose low 8 bits are stored: no clamping.
    const std::pair<float, int> toByte[] = {{1.0f, 255}, {0.999f, 254}, {1.5f, 126}, {-0.5f, 129}};
    // Worked through: 0.999 * 255 = 254.7 gives 254; 1.5 * 255 = 382.5 gives 382, whose low byte
    // is 382 - 256 = 126; -0.5 * 255 = -127.5 gives -127, stored as 129.
    for (auto [f, b] : toByte)
    {
        floats.put<float>(0, {f});
        convert(floats, bytes);
        EXPECT_EQ(bytes.get<zvUint8>(0, 0), b) << f;
    }

    Block four(VF::TYPE_FLOAT32, 4);
    Block argb(VF::TYPE_ARGB32, 1, VF::USAGE_COLOR);
    // The last two values lie outside 0 to 1 and must be clamped for ARGB32, unlike the wrapping
    // float to UINT8 path above.
    four.put<float>(0, {0.5f, 1.0f, 1.2f, -0.1f});
    convert(four, argb);
    EXPECT_EQ(argb.get<zvUint32>(0, 0), 0x00FFFF80u); // bytes 128, 255, 255, 0: rounded, half to even
    const zvVector4f v(0.5f, 1.0f, 1.2f, -0.1f);
    // Writing the same values through writeElementVectors clamps as well but cuts 127.5 down to
    // 127, so the two paths may differ by one in a byte.
    ASSERT_TRUE(U::writeElementVectors(argb.locked(1), 0, &v).isSuccess());
    EXPECT_EQ(argb.get<zvUint32>(0, 0), 0x00FFFF7Fu); // truncated: 127

    Block dword(VF::TYPE_UINT8_DWORD, 4);
    dword.put<zvUint8>(0, {10, 20, 30, 40});
    // Packed UINT8_DWORD bytes become plain numbers, 10 to 10.0, while the same bytes typed as
    // ARGB32 below are scaled by 1/255.
    convert(dword, four);
    EXPECT_EQ(four.get<float>(0, 0), 10.0f);
    EXPECT_EQ(four.get<float>(0, 3), 40.0f);
    Block dwordAsArgb(VF::TYPE_ARGB32, 1);
    dwordAsArgb.put<zvUint8>(0, {10, 20, 30, 40});
    convert(dwordAsArgb, four);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(four.get<float>(0, k), float(10 * (k + 1)) * INV);
}

TEST(zvMeshVertexBufferUtil, BlendWeightsDropOrCompleteTheLastWeight)
{
    Block four(VF::TYPE_UINT8, 4, VF::USAGE_BLEND_WEIGHTS);
    Block threeImplied(VF::TYPE_FLOAT32, 3, VF::USAGE_BLEND_WEIGHTS_LAST_IMPLIED);
    four.put<zvUint8>(0, {51, 102, 153, 204});
    // Going from four weights to three with the last implied drops the fourth, 204, without
    // checking it against the others.
    convert(four, threeImplied);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(threeImplied.get<float>(0, k), float(51 * (k + 1)) * INV);
    // Three floats end at byte 12, so this is the first byte after the element.
    EXPECT_EQ(threeImplied.vertex(0)[12], 0xCD);

    Block storedImplied(VF::TYPE_UINT8, 3, VF::USAGE_BLEND_WEIGHTS_LAST_IMPLIED);
    Block fourFloats(VF::TYPE_FLOAT32, 4, VF::USAGE_BLEND_WEIGHTS);
    storedImplied.put<zvUint8>(0, {100, 50, 25});
    convert(storedImplied, fourFloats);
    EXPECT_EQ(fourFloats.get<float>(0, 0), 100.0f * INV);
    EXPECT_EQ(fourFloats.get<float>(0, 2), 25.0f * INV);
    // The missing weight is what remains of 255 after the stored bytes: 100 + 50 + 25 = 175 leaves
    // 80, which is then scaled like the others.
    EXPECT_EQ(fourFloats.get<float>(0, 3), (255.0f - 175.0f) * INV);

    // Floats back to bytes: the implied byte is 255 - S truncated, S the float sum times 255.
    Block impliedFloats(VF::TYPE_FLOAT32, 2, VF::USAGE_BLEND_WEIGHTS_LAST_IMPLIED);
    Block threeBytes(VF::TYPE_UINT8, 3, VF::USAGE_BLEND_WEIGHTS);
    impliedFloats.put<float>(0, {0.25f, 0.5f});
    // The stored weights give 63.75 and 127.5, cut to 63 and 127. The sum S is 191.25, so the last
    // byte is 255 - 191.25 = 63.75, cut to 63. Each byte is truncated on its own, so the three add
    // up to 253, not 255.
    convert(impliedFloats, threeBytes);
    EXPECT_EQ(threeBytes.get<zvUint8>(0, 0), 63);
    EXPECT_EQ(threeBytes.get<zvUint8>(0, 1), 127);
    EXPECT_EQ(threeBytes.get<zvUint8>(0, 2), 63);

    // Same count in another weight form is converted value by value.
    Block fourImplied(VF::TYPE_FLOAT32, 4, VF::USAGE_BLEND_WEIGHTS_LAST_IMPLIED);
    convert(four, fourImplied);
    EXPECT_EQ(fourImplied.get<float>(0, 3), 204.0f * INV);

    zvTest::MessageCapture capture;
    Block twoImplied(VF::TYPE_FLOAT32, 2, VF::USAGE_BLEND_WEIGHTS_LAST_IMPLIED);
    // Four weights can lose one to become three implied, but two stored values fit neither that
    // case nor an equal count, so the destination stays untouched.
    convert(four, twoImplied);
    EXPECT_TRUE(capture.hasId(0x00324342));
    EXPECT_TRUE(capture.contains("Wrong amount of values"));
    EXPECT_EQ(twoImplied.vertex(0)[0], 0xCD);
    capture.clear();
    Block texCoords(VF::TYPE_FLOAT32, 2, VF::USAGE_TEX_COORD);
    // With a usage that is not a blend weight, a differing count has no weight rule to follow and
    // gets a different message.
    convert(four, texCoords);
    EXPECT_TRUE(capture.contains("Don't know how to convert"));
    EXPECT_EQ(texCoords.vertex(0)[0], 0xCD);
}

TEST(zvMeshVertexBufferUtil, ConvertersMatchTheirRulesAndOtherPairsWriteNothing)
{
    // Computes the expected destination bytes of one vertex straight from the source bytes,
    // without calling the utility under test.
    typedef void (*Rule)(const zvUint8* s, zvUint8* d);
    // One supported pair of component types with the value counts and source usage to try it with.
    struct Row
    {
        VF::ComponentType srcType;
        int srcValues;
        VF::ComponentUsage srcUsage;
        VF::ComponentType dstType;
        int dstValues;
        Rule rule;
    };
    const Row rows[] = {
        {VF::TYPE_UINT8_DWORD, 3, VF::USAGE_USER, VF::TYPE_UINT8, 3,
         [](const zvUint8* s, zvUint8* d) { std::memcpy(d, s, 3); }},
        {VF::TYPE_UINT8_DWORD, 4, VF::USAGE_USER, VF::TYPE_INT16, 4,
         [](const zvUint8* s, zvUint8* d)
         {
             // Widening fills the high byte with zero, so byte 200 becomes the short 200 and is
             // not sign-extended.
             for (int k = 0; k < 4; ++k)
             {
                 d[2 * k] = s[k];
                 d[2 * k + 1] = 0;
             }
         }},
        {VF::TYPE_UINT8_DWORD, 4, VF::USAGE_USER, VF::TYPE_ARGB32, 4,
         [](const zvUint8* s, zvUint8* d) { std::memcpy(d, s, 4); }},
        {VF::TYPE_UINT8_DWORD, 4, VF::USAGE_USER, VF::TYPE_FLOAT32, 4,
         [](const zvUint8* s, zvUint8* d)
         {
             // No scaling for the packed type: byte 200 becomes 200.0, where the UINT8 row further
             // down gives 200/255.
             for (int k = 0; k < 4; ++k)
                 storeFloat(d, k, float(s[k]));
         }},
        {VF::TYPE_UINT8, 3, VF::USAGE_USER, VF::TYPE_INT16, 3,
         [](const zvUint8* s, zvUint8* d)
         {
             for (int k = 0; k < 3; ++k)
             {
                 d[2 * k] = s[k];
                 d[2 * k + 1] = 0;
             }
         }},
        {VF::TYPE_UINT8, 2, VF::USAGE_USER, VF::TYPE_UINT16, 4,
         [](const zvUint8* s, zvUint8* d)
         {
             // When the destination has more values than the source, the last source byte is
             // repeated: 7, 9 becomes 7, 9, 9, 9.
             for (int k = 0; k < 4; ++k)
             {
                 d[2 * k] = s[k < 2 ? k : 1];
                 d[2 * k + 1] = 0;
             }
         }},
        {VF::TYPE_UINT8, 3, VF::USAGE_USER, VF::TYPE_UINT8_DWORD, 3,
         [](const zvUint8* s, zvUint8* d)
         {
             std::memcpy(d, s, 3);
             // The packed element has four bytes, and the one without a source value is cleared
             // instead of keeping old contents.
             d[3] = 0;
         }},
        {VF::TYPE_UINT8, 4, VF::USAGE_USER, VF::TYPE_ARGB32, 4,
         [](const zvUint8* s, zvUint8* d) { std::memcpy(d, s, 4); }},
        {VF::TYPE_UINT8, 3, VF::USAGE_USER, VF::TYPE_FLOAT32, 3,
         [](const zvUint8* s, zvUint8* d)
         {
             for (int k = 0; k < 3; ++k)
                 storeFloat(d, k, float(s[k]) * INV);
         }},
        {VF::TYPE_INT16, 3, VF::USAGE_USER, VF::TYPE_UINT8, 3,
         [](const zvUint8* s, zvUint8* d)
         {
             for (int k = 0; k < 3; ++k)
                 d[k] = s[2 * k];
         }},
        {VF::TYPE_UINT16, 3, VF::USAGE_USER, VF::TYPE_UINT8, 3,
         [](const zvUint8* s, zvUint8* d)
         {
             for (int k = 0; k < 3; ++k)
                 d[k] = s[2 * k];
         }},
        {VF::TYPE_INT16, 4, VF::USAGE_USER, VF::TYPE_UINT8_DWORD, 4, lowBytesOfShorts},
        {VF::TYPE_INT16, 4, VF::USAGE_USER, VF::TYPE_ARGB32, 4, lowBytesOfShorts},
        {VF::TYPE_UINT16, 4, VF::USAGE_USER, VF::TYPE_UINT8_DWORD, 4, lowBytesOfShorts},
        {VF::TYPE_UINT16, 4, VF::USAGE_USER, VF::TYPE_ARGB32, 4, lowBytesOfShorts},
        {VF::TYPE_FLOAT32, 3, VF::USAGE_USER, VF::TYPE_UINT8, 3,
         [](const zvUint8* s, zvUint8* d)
         {
             for (int k = 0; k < 3; ++k)
                 d[k] = zvUint8(zvInt32(std::trunc(loadFloat(s, k) * 255.0f)) & 0xFF);
         }},
        {VF::TYPE_FLOAT32, 4, VF::USAGE_USER, VF::TYPE_ARGB32, 1,
         [](const zvUint8* s, zvUint8* d)
         {
             for (int k = 0; k < 4; ++k)
                 d[k] = zvUint8(std::nearbyint(std::fmin(std::fmax(loadFloat(s, k) * 255.0f, 0.0f), 255.0f)));
         }},
        {VF::TYPE_FLOAT32, 3, VF::USAGE_USER, VF::TYPE_VECTOR4, 1,
         [](const zvUint8* s, zvUint8* d)
         {
             std::memcpy(d, s, 12);
             // The fourth component has no source value and is set to zero.
             storeFloat(d, 3, 0.0f);
         }},
        {VF::TYPE_VECTOR4, 1, VF::USAGE_USER, VF::TYPE_FLOAT32, 3,
         [](const zvUint8* s, zvUint8* d) { std::memcpy(d, s, 12); }},
        {VF::TYPE_UINT32, 1, VF::USAGE_USER, VF::TYPE_ARGB32, 1,
         [](const zvUint8* s, zvUint8* d) { std::memcpy(d, s, 4); }},
        {VF::TYPE_UINT32, 1, VF::USAGE_COLOR, VF::TYPE_FLOAT32, 4,
         [](const zvUint8* s, zvUint8* d)
         {
             // The source here carries a colour usage, and its four bytes are scaled as separate
             // channels; the integer itself is not turned into one float.
             for (int k = 0; k < 4; ++k)
                 storeFloat(d, k, float(s[k]) * INV);
         }},
        {VF::TYPE_ARGB32, 1, VF::USAGE_USER, VF::TYPE_UINT32, 1,
         [](const zvUint8* s, zvUint8* d) { std::memcpy(d, s, 4); }},
        {VF::TYPE_ARGB32, 1, VF::USAGE_USER, VF::TYPE_FLOAT32, 4,
         [](const zvUint8* s, zvUint8* d)
         {
             for (int k = 0; k < 4; ++k)
                 storeFloat(d, k, float(s[k]) * INV);
         }},
        {VF::TYPE_ARGB32, 4, VF::USAGE_USER, VF::TYPE_UINT8, 4,
         [](const zvUint8* s, zvUint8* d) { std::memcpy(d, s, 4); }},
    };
    // A fixed seed gives the same source bytes on each run, so a failing row can be repeated.
    std::mt19937 rng(125);
    // Reaches past 0 and 1 on both sides, so that the wrapping and clamping rules are both
    // exercised.
    std::uniform_real_distribution<float> real(-1.5f, 1.5f);
    // Collects the type pairs of the table so that the second loop can treat the rest as
    // unsupported.
    std::set<std::pair<int, int>> covered;
    for (const Row& r : rows)
    {
        covered.insert({r.srcType, r.dstType});
        Block src(r.srcType, r.srcValues, r.srcUsage);
        Block dst(r.dstType, r.dstValues);
        // Starts with the same guard pattern as dst, so bytes the rule does not write are expected
        // to stay 0xCD.
        Block expected(r.dstType, r.dstValues);
        for (int i = 0; i < VERTICES; ++i)
        {
            for (int b = 0; b < 64; ++b)
                src.vertex(i)[b] = zvUint8(rng());
            // Random bits could form a NaN or a huge float, whose conversion to an integer is
            // undefined, so float sources are overwritten with bounded values.
            if (r.srcType == VF::TYPE_FLOAT32 || r.srcType == VF::TYPE_VECTOR4)
                for (int k = 0; k < 4; ++k)
                    storeFloat(src.vertex(i), k, real(rng));
            r.rule(src.vertex(i), expected.vertex(i));
        }
        zvTest::MessageCapture capture;
        U::convert(src.m_view, dst.m_view, VERTICES);
        EXPECT_TRUE(capture.lines().empty()) << r.srcType << " -> " << r.dstType << ": " << capture.text();
        // Compares the complete storage, gaps between vertices included, so a converter that
        // writes too much fails as well.
        EXPECT_EQ(dst.m_bytes, expected.m_bytes) << r.srcType << " -> " << r.dstType;
    }
    // Walks through the pairs of component types from TYPE_NONE up to, but not including,
    // TYPE_LAST. Those outside the table must report a message and leave the destination alone.
    for (int s = VF::TYPE_NONE; s < VF::TYPE_LAST; ++s)
    {
        for (int d = VF::TYPE_NONE; d < VF::TYPE_LAST; ++d)
        {
            // Signed and unsigned shorts are copied between each other without a table row, so
            // these pairs are skipped like equal types.
            const bool both16 =
                (s == VF::TYPE_INT16 || s == VF::TYPE_UINT16) && (d == VF::TYPE_INT16 || d == VF::TYPE_UINT16);
            if (s == d || both16 || covered.count({s, d}) != 0)
                continue;
            Block src(VF::ComponentType(s), 4);
            Block dst(VF::ComponentType(d), 4);
            // A fill that differs from 0xCD makes a wrongly copied byte visible.
            std::memset(src.data(), 0x21, STRIDE * VERTICES);
            zvTest::MessageCapture capture;
            U::convert(src.m_view, dst.m_view, VERTICES);
            // One message for the whole call, although three vertices were passed.
            EXPECT_EQ(capture.countId(0xABBA4523), 1) << s << " -> " << d;
            EXPECT_TRUE(capture.contains("Cannot convert vertex format from " + std::to_string(s) + " to " +
                                         std::to_string(d)));
            EXPECT_TRUE(capture.contains("Don't know how to convert"));
            EXPECT_EQ(dst.m_bytes, std::vector<zvUint8>(dst.m_bytes.size(), 0xCD)) << s << " -> " << d;
        }
    }
}

TEST(zvMeshVertexBufferUtil, SameTypeCopiesAndUnmetConditions)
{
    // Fewer destination values of the same type copy the destination's padded size.
    Block five(VF::TYPE_UINT8, 5);
    Block two(VF::TYPE_UINT8, 2);
    five.put<zvUint8>(0, {1, 2, 3, 4, 5});
    // Two UINT8 values are padded to 4 bytes, so values 3 and 4 land in the padding and only the
    // fifth is left out.
    convert(five, two);
    EXPECT_EQ(std::vector<zvUint8>(two.vertex(0), two.vertex(0) + 5), (std::vector<zvUint8>{1, 2, 3, 4, 0xCD}));

    // 16-bit to a smaller 16-bit element: only what the destination has room for.
    Block shorts(VF::TYPE_INT16, 4);
    Block fewer(VF::TYPE_UINT16, 1);
    shorts.put<zvInt16>(0, {-1, 2, 3, 4});
    convert(shorts, fewer);
    EXPECT_EQ(fewer.get<zvUint16>(0, 0), 0xFFFF);
    // A single short is padded to 4 bytes too, which makes byte 4 the first that must not change.
    EXPECT_EQ(fewer.vertex(0)[4], 0xCD);

    Block floats2(VF::TYPE_FLOAT32, 2);
    Block floats4(VF::TYPE_FLOAT32, 4);
    floats2.put<float>(0, {1.5f, -2.0f});
    convert(floats2, floats4);
    EXPECT_EQ(floats4.get<float>(0, 1), -2.0f);
    // Missing floats are filled with zero, unlike the bytes to UINT16 case, where the last value
    // is repeated.
    EXPECT_EQ(floats4.get<float>(0, 2), 0.0f);
    EXPECT_EQ(floats4.get<float>(0, 3), 0.0f);

    zvTest::MessageCapture capture;
    Block argb(VF::TYPE_ARGB32, 1);
    // Two floats cannot supply the four ARGB32 bytes, so the conversion is refused and nothing is
    // written.
    convert(floats2, argb);
    EXPECT_TRUE(capture.hasId(0xBD838DD9));
    EXPECT_TRUE(capture.contains("Cannot do conversion"));
    Block packed(VF::TYPE_UINT8_DWORD, 4);
    // Two bytes are not enough for a packed element either, though the table above shows that
    // three are accepted.
    convert(two, packed);
    EXPECT_TRUE(capture.hasId(0xBD838DD8));
    EXPECT_EQ(argb.vertex(0)[0], 0xCD);
    EXPECT_EQ(packed.vertex(0)[0], 0xCD);

    capture.clear();
    // The plain copy rejects the very pair that convert has just widened from two floats to four.
    U::copy(floats2.m_view, floats4.m_view, 1);
    EXPECT_TRUE(capture.hasId(0x00024234));
}

TEST(zvMeshVertexBufferUtil, VectorReadsAndWrites)
{
    Block two(VF::TYPE_FLOAT32, 2);
    two.put<float>(0, {1.0f, 2.0f});
    zvVector4f v[VERTICES];
    // Components the element does not hold are read as zero.
    ASSERT_TRUE(U::readElementVectors(two.locked(1), 0, v).isSuccess());
    EXPECT_TRUE(v[0].getComponent<2>() == 0.0f && v[0].getComponent<3>() == 0.0f && v[0].getComponent<1>() == 2.0f);

    Block six(VF::TYPE_FLOAT32, 6);
    six.put<float>(0, {1, 2, 3, 4, 5, 6});
    // A vector takes just the first four of six floats. Writing one back clears the fifth and
    // sixth, and byte 24 is the first beyond the element.
    ASSERT_TRUE(U::readElementVectors(six.locked(1), 0, v).isSuccess());
    EXPECT_EQ(v[0].getComponent<3>(), 4.0f);
    const zvVector4f w(7, 8, 9, 10);
    ASSERT_TRUE(U::writeElementVectors(six.locked(1), 0, &w).isSuccess());
    EXPECT_EQ(six.get<float>(0, 3), 10.0f);
    EXPECT_EQ(six.get<float>(0, 4), 0.0f);
    EXPECT_EQ(six.get<float>(0, 5), 0.0f);
    EXPECT_EQ(six.vertex(0)[24], 0xCD);

    Block implied(VF::TYPE_FLOAT32, 3, VF::USAGE_BLEND_WEIGHTS_LAST_IMPLIED);
    // The stored weights add up to 1.2, so the implied one would be -0.2 and is held at 0. The
    // next vertex adds up to 0.875 and leaves 0.125, exact in binary, which allows an exact
    // comparison.
    implied.put<float>(0, {0.5f, 0.3f, 0.4f});
    implied.put<float>(1, {0.5f, 0.25f, 0.125f});
    ASSERT_TRUE(U::readElementVectors(implied.locked(2), 0, v).isSuccess());
    EXPECT_EQ(v[0].getComponent<3>(), 0.0f);
    EXPECT_EQ(v[1].getComponent<3>(), 0.125f);

    zvTest::MessageCapture capture;
    Block shorts(VF::TYPE_INT16, 2);
    EXPECT_TRUE(U::readElementVectors(shorts.locked(), 0, v).isFailure());
    EXPECT_TRUE(capture.hasId(0xD8279A2C));
    EXPECT_TRUE(U::writeElementVectors(shorts.locked(), 0, v).isFailure());
    EXPECT_TRUE(capture.hasId(0xD8279A2B));
    // The locked set has a single buffer, so element 1 does not exist. That is reported under
    // another id than an unsupported type.
    EXPECT_TRUE(U::readElementVectors(shorts.locked(), 1, v).isFailure());
    EXPECT_TRUE(capture.hasId(0x8270FABB));

    // Indexed reads take bytes of a colour as ARGB32 and add no implied weight.
    Block colour(VF::TYPE_UINT8, 4, VF::USAGE_COLOR);
    colour.put<zvUint8>(2, {255, 0, 51, 102});
    const int indices[] = {2};
    // The index picks vertex 2, but the result goes to the first output slot.
    ASSERT_TRUE(U::readIndexedElementVectors(colour.m_view, indices, v, 1).isSuccess());
    EXPECT_EQ(v[0].getComponent<0>(), 255.0f * INV);
    EXPECT_EQ(v[0].getComponent<3>(), 102.0f * INV);
    const int first[] = {0};
    ASSERT_TRUE(U::readIndexedElementVectors(implied.m_view, first, v, 1).isSuccess());
    EXPECT_EQ(v[0].getComponent<2>(), 0.4f);
    EXPECT_EQ(v[0].getComponent<3>(), 0.0f);

    const zvVector4f range[2] = {zvVector4f(1, 1, 1, 1), zvVector4f(2, 2, 2, 2)};
    Buffer views[1] = {two.m_view};
    // Starts at vertex 1 and writes two vertices, so range[0] goes to vertex 1 and range[1] to
    // vertex 2, the last one in the block.
    ASSERT_TRUE(U::writeElementVectorsRange(views, 0, 1, range, 2).isSuccess());
    EXPECT_EQ(two.get<float>(0, 0), 1.0f);
    EXPECT_EQ(two.get<float>(1, 0), 1.0f);
    EXPECT_EQ(two.get<float>(2, 1), 2.0f);
}

TEST(zvMeshVertexBufferUtil, IntReadsAndWrites)
{
    // Raw little-endian bytes and the int they must be read as. The same bytes 0xFE, 0xFF give -2
    // as INT16 and 65534 as UINT16, and the float -2.7 is cut towards zero to -2.
    struct Row
    {
        VF::ComponentType type;
        std::vector<zvUint8> bytes;
        int expected;
    };
    const float minus27 = -2.7f;
    const Row rows[] = {{VF::TYPE_INT8, {0xFF}, -1},
                        {VF::TYPE_UINT8, {0xFF}, 255},
                        {VF::TYPE_INT16, {0xFE, 0xFF}, -2},
                        {VF::TYPE_UINT16, {0xFE, 0xFF}, 65534},
                        {VF::TYPE_INT32, {0x01, 0x02, 0x03, 0x84}, int(0x84030201u)},
                        {VF::TYPE_FLOAT32,
                         std::vector<zvUint8>(reinterpret_cast<const zvUint8*>(&minus27),
                                              reinterpret_cast<const zvUint8*>(&minus27) + 4),
                         -2}};
    for (const Row& r : rows)
    {
        Block b(r.type, 1);
        std::memcpy(b.vertex(0), r.bytes.data(), r.bytes.size());
        int out = 0;
        ASSERT_TRUE(U::readElementInts(b.locked(1), 0, &out).isSuccess());
        EXPECT_EQ(out, r.expected) << int(r.type);
    }

    Block packed(VF::TYPE_UINT8_DWORD, 4);
    // Ints lie back to back, four for each vertex. The value 250 shows that packed bytes are read
    // back unsigned, since a signed byte would return -6.
    const int in[8] = {1, 2, 250, 4, 9, 8, 7, 6};
    ASSERT_TRUE(U::writeElementInts(packed.locked(2), 0, in).isSuccess());
    int back[8];
    ASSERT_TRUE(U::readElementInts(packed.locked(2), 0, back).isSuccess());
    EXPECT_EQ(std::vector<int>(back, back + 8), std::vector<int>(in, in + 8));
    EXPECT_EQ(packed.vertex(0)[2], 250);

    zvTest::MessageCapture capture;
    Block half(VF::TYPE_FLOAT16, 2);
    // Zero vertices still fail for FLOAT16, so the type is checked even when there is nothing to
    // read. A supported type with zero vertices succeeds, as checked below.
    EXPECT_TRUE(U::readElementInts(half.locked(0), 0, back).isFailure());
    EXPECT_TRUE(capture.contains("Unable to convert type"));
    EXPECT_TRUE(capture.hasId(0xD8279A2A));
    EXPECT_TRUE(U::writeElementInts(half.locked(0), 0, in).isFailure());
    EXPECT_TRUE(capture.hasId(0xD8279A29));
    EXPECT_TRUE(U::readElementInts(packed.locked(0), 0, back).isSuccess());

    // A packed element of fewer than four bytes fails rather than reading past them.
    Block shortPacked(VF::TYPE_UINT8_DWORD, 2);
    capture.clear();
    EXPECT_TRUE(U::readElementInts(shortPacked.locked(1), 0, back).isFailure());
    EXPECT_TRUE(capture.hasId(0x49D3AF33));

    Block shorts(VF::TYPE_INT16, 2);
    const int values[4] = {70000, -3, 5, 6};
    // Writes vertices 1 and 2 and leaves vertex 0 alone. The value 70000 does not fit a short and
    // keeps its low 16 bits, 4464.
    ASSERT_TRUE(U::writeElementIntsRange(shorts.locked(), 0, 1, values, 2).isSuccess());
    EXPECT_EQ(shorts.get<zvInt16>(1, 0), zvInt16(70000 & 0xFFFF));
    EXPECT_EQ(shorts.get<zvInt16>(1, 1), -3);
    EXPECT_EQ(shorts.get<zvInt16>(2, 1), 6);
    EXPECT_EQ(shorts.vertex(0)[0], 0xCD);
    // Vertices 2 and 3 are asked for, but the block ends at vertex 2.
    EXPECT_TRUE(U::writeElementIntsRange(shorts.locked(), 0, 2, values, 2).isFailure());
}

TEST(zvMeshVertexBufferUtil, SelectedReadsStopAtTheCapacity)
{
    Block b(VF::TYPE_UINT8, 2);
    b.put<zvUint8>(0, {1, 2});
    b.put<zvUint8>(1, {3, 4});
    b.put<zvUint8>(2, {5, 6});
    zvBitField selection(VERTICES, 0);
    selection.set(0);
    selection.set(2);
    int out[6] = {-9, -9, -9, -9, -9, -9};
    // Selected vertices are packed without gaps: vertices 0 and 2 fill slots 0 to 3. A capacity of
    // -1 sets no limit here.
    ASSERT_TRUE(U::readSelectedElementInts(b.locked(), 0, selection, out, -1).isSuccess());
    EXPECT_EQ(std::vector<int>(out, out + 5), (std::vector<int>{1, 2, 5, 6, -9}));

    int small[3] = {-9, -9, -9};
    zvTest::MessageCapture capture;
    // The capacity counts ints, not vertices. Vertex 0 uses two of the three slots, and vertex 2
    // would need two more, so the read stops before writing any part of it. The values already
    // written stay despite the failure.
    EXPECT_TRUE(U::readSelectedElementInts(b.locked(), 0, selection, small, 3).isFailure());
    EXPECT_TRUE(capture.hasId(0x510D31A8));
    EXPECT_EQ(std::vector<int>(small, small + 3), (std::vector<int>{1, 2, -9}));

    Block floats(VF::TYPE_FLOAT32, 1);
    floats.put<float>(1, {4.0f});
    zvVector4f v[2];
    // Cleared first, so that the 4.0 checked below can only come from the read.
    v[0].setZero();
    zvBitField middle(VERTICES, 0);
    middle.set(1);
    ASSERT_TRUE(U::readSelectedElementVectors(floats.locked(), 0, middle, v).isSuccess());
    EXPECT_EQ(v[0].getComponent<0>(), 4.0f);
}

TEST(zvMeshVertexBufferUtil, UsageVectorsComeThroughAPartialLock)
{
    zvVertexFormat format;
    format.addElement(VF::USAGE_POSITION, VF::TYPE_FLOAT32, 3);
    format.addElement(VF::USAGE_COLOR, VF::TYPE_ARGB32, 1);
    zvMemoryMeshVertexBuffer* buffer = new zvMemoryMeshVertexBuffer(format, 2);
    // A vertex takes 12 bytes of position and 4 of colour, so byte 12 + 16 is the first colour
    // byte of the second vertex.
    buffer->getVertexData()[12 + 16] = 255;
    zvArray<zvVector4f> vectors;
    ASSERT_TRUE(U::readUsageVectors(buffer, VF::USAGE_COLOR, 0, vectors).isSuccess());
    // Stops the test on a wrong size, because the lines below index both entries.
    ASSERT_EQ(vectors.getSize(), 2);
    EXPECT_EQ(vectors[1].getComponent<0>(), 1.0f);
    EXPECT_EQ(vectors[0].getComponent<0>(), 0.0f);
    // The function takes its own lock and must have released it before returning.
    EXPECT_FALSE(buffer->isLocked());
    // The format has no normals, so the lookup of that usage fails.
    EXPECT_TRUE(U::readUsageVectors(buffer, VF::USAGE_NORMAL, 0, vectors).isFailure());

    // A whole locked set converts buffer by buffer.
    zvVertexFormat wide;
    // Lists the same usages in the same order as the source format, because the conversion pairs
    // buffers by position.
    wide.addElement(VF::USAGE_POSITION, VF::TYPE_VECTOR4, 1);
    wide.addElement(VF::USAGE_COLOR, VF::TYPE_FLOAT32, 4);
    zvMemoryMeshVertexBuffer* target = new zvMemoryMeshVertexBuffer(wide, 2);
    float* p = reinterpret_cast<float*>(buffer->getVertexData());
    p[0] = 1.0f;
    p[1] = 2.0f;
    p[2] = 3.0f;
    zvMeshVertexBuffer::LockedVertices from, to;
    ASSERT_EQ(buffer->lock(zvMeshVertexBuffer::LockInput(), from), zvMeshVertexBuffer::RESULT_SUCCESS);
    ASSERT_EQ(target->lock(zvMeshVertexBuffer::LockInput(), to), zvMeshVertexBuffer::RESULT_SUCCESS);
    // Both sets have to be locked at this point, since the conversion works on the locked views
    // and not on the buffers.
    U::convertLockedVertices(from, to);
    const float* q = reinterpret_cast<const float*>(target->getVertexData());
    // The three position floats gain a zero fourth component, and the first vertex's colour bytes
    // are still zero. One target vertex is 4 + 4 = 8 floats, so q[12] below is the second vertex's
    // first colour value.
    EXPECT_EQ(std::vector<float>(q, q + 8), (std::vector<float>{1, 2, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(q[12], 1.0f); // second vertex's colour, red byte 255
    // Both locks are given back before the references are dropped, while the buffers still exist.
    buffer->unlock(from);
    target->unlock(to);
    target->removeReference();
    buffer->removeReference();
    vectors.clearAndDeallocate();
}
