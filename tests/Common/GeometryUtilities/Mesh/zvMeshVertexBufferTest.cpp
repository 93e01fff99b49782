/*
 * Checks the vertex format description and the strided memory helpers beneath it. The format tests
 * add elements, either numbered by the format or with a sub-usage given through element(), and
 * look at what is refused, found, ordered, compared and printed. The memory tests run zero and
 * copy over several stride and size pairs and compare every byte, gaps and tail included, with a
 * computed expectation.
 */
#include <Common/GeometryUtilities/Mesh/zvMeshVertexBuffer.h>
#include <Common/Base/Container/String/zvStringBuf.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    typedef zvVertexFormat VF;

    // Sets the sub-usage explicitly. This lets a test build duplicates, gaps and unsorted formats,
    // which the addElement overload that numbers elements itself would not produce.
    VF::Element element(VF::ComponentUsage usage, int subUsage, VF::ComponentType type = VF::TYPE_FLOAT32,
                        int numValues = 2, int flags = 0)
    {
        VF::Element e;
        e.set(usage, type, numValues, subUsage, flags);
        return e;
    }
} // namespace

TEST(zvVertexFormat, AFullFormatAndARepeatedUsageAddNothing)
{
    VF format;
    for (int i = 0; i < VF::MAX_ELEMENTS; ++i)
    {
        // Each call takes the next free sub-usage, so the texture coordinates end up numbered 0 to
        // 31.
        format.addElement(VF::USAGE_TEX_COORD, VF::TYPE_FLOAT32, 2);
    }
    EXPECT_EQ(format.m_elements[31].m_subUsage, 31);
    zvTest::MessageCapture capture;
    format.addElement(VF::USAGE_POSITION, VF::TYPE_FLOAT32, 3);
    EXPECT_TRUE(capture.hasId(0x7BBA5469));
    EXPECT_TRUE(capture.contains("All element entries are used"));
    // Both overloads check for a full format, and each reports under its own id.
    format.addElement(element(VF::USAGE_POSITION, 0));
    EXPECT_TRUE(capture.hasId(0x7BBA5468));
    EXPECT_EQ(format.m_numElements, 32);

    VF small;
    small.addElement(element(VF::USAGE_COLOR, 1));
    capture.clear();
    // Usage and sub-usage together form the key. A different type does not make the element new,
    // so the first one stays and the second is reported.
    small.addElement(element(VF::USAGE_COLOR, 1, VF::TYPE_ARGB32, 1));
    EXPECT_TRUE(capture.hasId(0x424324));
    EXPECT_EQ(small.m_numElements, 1);
    EXPECT_EQ(small.m_elements[0].m_dataType, VF::TYPE_FLOAT32);
}

TEST(zvVertexFormat, SubUsagesSearchAndCanonicalOrder)
{
    VF format;
    format.addElement(element(VF::USAGE_TEX_COORD, 1));
    format.addElement(element(VF::USAGE_POSITION, 0, VF::TYPE_FLOAT32, 3));
    format.addElement(element(VF::USAGE_TEX_COORD, 0));
    // A usage that is not present starts at 0.
    EXPECT_EQ(format.calculateNextSubUsage(VF::USAGE_NORMAL), 0);
    EXPECT_EQ(format.findElementIndex(VF::USAGE_TEX_COORD, 0), 2);
    EXPECT_EQ(format.findElementIndex(VF::USAGE_TEX_COORD, 5), -1);
    EXPECT_FALSE(format.isCanonicalOrder());
    // Sorts by usage first and sub-usage second, which gives position, texture coordinate 0,
    // texture coordinate 1.
    format.makeCanonicalOrder();
    ASSERT_TRUE(format.isCanonicalOrder());
    EXPECT_EQ(format.m_elements[0].m_usage, VF::USAGE_POSITION);
    EXPECT_EQ(format.m_elements[1].m_subUsage, 0);
    EXPECT_EQ(format.m_elements[2].m_subUsage, 1);

    VF gaps;
    gaps.addElement(element(VF::USAGE_TEX_COORD, 0));
    gaps.addElement(element(VF::USAGE_TEX_COORD, 2));
    // The next number is the highest in use plus one, so with 0 and 2 taken it is 3; the hole at 1
    // is not filled.
    EXPECT_EQ(gaps.calculateNextSubUsage(VF::USAGE_TEX_COORD), 3);
    gaps.addElement(VF::USAGE_TEX_COORD, VF::TYPE_FLOAT32, 2);
    EXPECT_EQ(gaps.m_elements[2].m_subUsage, 3);
}

TEST(zvVertexFormat, EqualityIgnoresPadAndSharingCountsNotSharedElements)
{
    VF a, b;
    a.addElement(element(VF::USAGE_POSITION, 0));
    b.addElement(element(VF::USAGE_POSITION, 0));
    // Padding carries no meaning, so equality must go field by field; comparing raw memory would
    // see a difference here.
    b.m_elements[0].m_pad[1] = 0x55;
    EXPECT_TRUE(a == b);
    b.m_elements[0].m_flags = VF::FLAG_DYNAMIC;
    EXPECT_TRUE(a != b);

    VF empty;
    // An empty format has no element marked as not shared and therefore counts as fully shared.
    EXPECT_EQ(empty.getSharingType(), VF::SHARING_ALL_SHARED);
    EXPECT_EQ(a.getSharingType(), VF::SHARING_ALL_SHARED);
    a.addElement(element(VF::USAGE_NORMAL, 0, VF::TYPE_FLOAT32, 3, VF::FLAG_NOT_SHARED));
    EXPECT_EQ(a.getSharingType(), VF::SHARING_MIXTURE);
    a.m_elements[0].m_flags = VF::FLAG_NOT_SHARED;
    EXPECT_EQ(a.getSharingType(), VF::SHARING_ALL_NOT_SHARED);

    // A copy takes the count and the used elements only.
    VF copy(a);
    EXPECT_EQ(copy.m_numElements, 2);
    EXPECT_TRUE(copy == a);
}

TEST(zvVertexFormat, ElementTextAndSizes)
{
    zvStringBuf text;
    element(VF::USAGE_POSITION, 0, VF::TYPE_FLOAT32, 3).getText(text);
    EXPECT_STREQ(text.cString(), "POSITION(0) FLOAT32(3)");
    // The same string is reused, so getText must replace the earlier text and not append to it.
    element(VF::USAGE_BLEND_WEIGHTS_LAST_IMPLIED, 2, VF::TYPE_UINT8_DWORD, 3).getText(text);
    EXPECT_STREQ(text.cString(), "BLEND_WEIGHTS_LAST_IMPLIED(2) UINT8_DWORD(3)");

    struct Row
    {
        int type;
        int numValues;
        int size;
        int aligned;
    };
    // Size is the type's width times the count, and the aligned size rounds up to a multiple of 4:
    // three INT16 take 6 bytes and align to 8. ARGB32 stays at 4 bytes whatever the count, and an
    // unknown type such as 40 has size 0.
    const Row rows[] = {{VF::TYPE_ARGB32, 1, 4, 4},    {VF::TYPE_ARGB32, 4, 4, 4},
                        {VF::TYPE_UINT8, 3, 3, 4},     {VF::TYPE_INT16, 3, 6, 8},
                        {VF::TYPE_VECTOR4, 2, 32, 32}, {VF::TYPE_FLOAT16, 1, 2, 4},
                        {VF::TYPE_NONE, 4, 0, 0},      {40, 4, 0, 0}};
    for (const Row& r : rows)
    {
        VF::Element e = element(VF::USAGE_USER, 0, VF::TYPE_NONE, r.numValues);
        e.m_dataType = zvUint8(r.type); // loaded bytes may hold a type outside the enumeration
        EXPECT_EQ(e.calculateSize(), r.size) << int(r.type);
        EXPECT_EQ(e.calculateAlignedSize(), r.aligned) << int(r.type);
    }
}

TEST(zvStridedMemory, ZeroAndCopyTouchExactlyTheBlocks)
{
    // Sizes that take the word path, the byte path and the single-call path.
    struct Row
    {
        int stride;
        int size;
    };
    // A size of 12 divides into whole words, 6 and 3 do not, and where stride equals size there
    // are no gaps, so the range is one solid block.
    const Row rows[] = {{32, 12}, {32, 6}, {16, 16}, {8, 8}, {10, 3}};
    for (const Row& r : rows)
    {
        const int count = 4;
        // The eight bytes past the last stride are a guard; the 0xCD fill shows a write there or
        // in a gap.
        std::vector<unsigned char> block(size_t(r.stride * count + 8), 0xCD);
        stridedZero(block.data(), r.stride, r.size, count);
        for (int i = 0; i < int(block.size()); ++i)
        {
            // With stride 10 and size 3, bytes 0 to 2 and 10 to 12 are cleared while 3 to 9 keep
            // their fill.
            const bool inBlock = i < r.stride * count && i % r.stride < r.size;
            EXPECT_EQ(block[size_t(i)], inBlock ? 0 : 0xCD) << r.stride << "/" << r.size << " byte " << i;
        }

        std::vector<unsigned char> src(size_t(r.size * count));
        for (size_t i = 0; i < src.size(); ++i)
        {
            // At most 64 bytes are numbered, so the values do not wrap, are all different and
            // never equal the 0xCD fill.
            src[i] = (unsigned char)(i + 1);
        }
        std::vector<unsigned char> dst(size_t(r.stride * count + 8), 0xCD);
        stridedCopy(src.data(), r.size, dst.data(), r.stride, r.size, count);
        for (int i = 0; i < int(dst.size()); ++i)
        {
            const bool inBlock = i < r.stride * count && i % r.stride < r.size;
            // The source is tightly packed. For stride 10 and size 3, byte 21 of the destination
            // is row 2, offset 1, and comes from source byte 2 * 3 + 1 = 7.
            const int expected = inBlock ? src[size_t((i / r.stride) * r.size + i % r.stride)] : 0xCD;
            EXPECT_EQ(dst[size_t(i)], expected) << r.stride << "/" << r.size << " byte " << i;
        }
    }
    // Nothing is touched for a zero count or size.
    unsigned char guard[4] = {1, 2, 3, 4};
    stridedZero(guard, 4, 0, 1);
    stridedZero(guard, 4, 4, 0);
    stridedCopy(guard, 4, guard, 4, 0, 1);
    EXPECT_EQ(guard[0], 1);
    EXPECT_EQ(guard[3], 4);
}
