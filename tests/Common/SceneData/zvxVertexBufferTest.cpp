/*
 * Checks how a vertex buffer spreads its elements over typed arrays, how single vertices are
 * copied between different formats, and how an index buffer hands out triangles. The vertex tests
 * describe a format with addDecl, let setVertexCountAndFormat work out offsets and strides, then
 * read or write through floatsAt. Some tests then change the count or an offset by hand to get a
 * layout that no longer fits its data.
 */
#include <Common/SceneData/Mesh/zvxIndexBuffer.h>
#include <Common/SceneData/Mesh/zvxVertexBuffer.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    typedef zvxVertexDescription D;

    // Sets just type, usage and count; the byte offset and stride are filled in later by
    // setVertexCountAndFormat.
    void addDecl(D& d, D::DataType type, D::DataUsage usage, int n)
    {
        d.m_decls.pushBack(D::ElementDecl());
        D::ElementDecl& e = d.m_decls.back();
        e.m_type = zvUint16(type);
        e.m_usage = zvUint16(usage);
        e.m_numElements = zvUint8(n);
    }

    // Index picks among elements of the same usage, counting from 0. The element must exist, as
    // the lookup result is used without a null check.
    float* floatsAt(zvxVertexBuffer& b, D::DataUsage usage, int index, int vertex)
    {
        const D::ElementDecl* e = b.getDescription().findElementDecl(usage, index);
        return reinterpret_cast<float*>(static_cast<zvUint8*>(b.getVertexDataPtr(*e)) + e->m_byteStride * vertex);
    }
} // namespace

TEST(zvxVertexBuffer, LayoutPlacesEachElementInItsHomeArray)
{
    D format;
    addDecl(format, D::ZVX_DT_FLOAT, D::ZVX_DU_POSITION, 4);
    addDecl(format, D::ZVX_DT_FLOAT, D::ZVX_DU_NORMAL, 3);
    addDecl(format, D::ZVX_DT_FLOAT, D::ZVX_DU_TEXCOORD, 2);
    addDecl(format, D::ZVX_DT_FLOAT, D::ZVX_DU_TEXCOORD, 2);
    addDecl(format, D::ZVX_DT_UINT8, D::ZVX_DU_COLOR, 4);
    addDecl(format, D::ZVX_DT_UINT8, D::ZVX_DU_BLENDINDICES, 4);
    zvxVertexBuffer b;
    b.setVertexCountAndFormat(10, format);
    const zvxVertexBuffer::VertexData& d = b.m_data;
    // Four floats take 16 bytes and the three-float normal is padded to 16, giving 32. The two
    // texture coordinates of 8 bytes share the float array, giving 16.
    EXPECT_EQ(d.m_vectorStride, 32u);
    EXPECT_EQ(d.m_floatStride, 16u);
    EXPECT_EQ(d.m_uint8Stride, 8u);
    EXPECT_EQ(d.m_uint32Stride + d.m_uint16Stride, 0u);
    // Sizes count array entries, not bytes: 10 vertices of 32 bytes are 80 four-byte words, while
    // the byte array below holds 10 times 8 entries.
    EXPECT_EQ(d.m_vectorData.getSize(), 80);
    EXPECT_EQ(d.m_floatData.getSize(), 40);
    EXPECT_EQ(d.m_uint32Data.getSize(), 0);
    EXPECT_EQ(d.m_uint16Data.getSize(), 0);
    EXPECT_EQ(d.m_uint8Data.getSize(), 80);
    // Offsets start again at 0 in each home array, so position, the first texture coordinate and
    // colour all sit at 0.
    const zvUint32 offsets[] = {0, 16, 0, 8, 0, 4};
    const zvUint32 strides[] = {32, 32, 16, 16, 8, 8};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(b.m_desc.m_decls[i].m_byteOffset, offsets[i]) << i;
        EXPECT_EQ(b.m_desc.m_decls[i].m_byteStride, strides[i]) << i;
    }
    EXPECT_TRUE(b.isLayoutValid());
    EXPECT_EQ(b.getDescription().findElementDecl(D::ZVX_DU_TEXCOORD, 2), nullptr);

    // The same count and an equal format (here its own description) leave the data alone.
    floatsAt(b, D::ZVX_DU_POSITION, 0, 3)[0] = 7.0f;
    // An unchanged address shows that the array was not reallocated, and the 7 checked below that
    // it was not cleared.
    const zvUint32* data = b.m_data.m_vectorData.begin();
    b.setVertexCountAndFormat(10, b.m_desc);
    EXPECT_EQ(b.m_data.m_vectorData.begin(), data);
    EXPECT_EQ(floatsAt(b, D::ZVX_DU_POSITION, 0, 3)[0], 7.0f);
}

TEST(zvxVertexBuffer, CopyVertexMatchesElementsByUsageAndNeverOverrunsTheTarget)
{
    D src;
    addDecl(src, D::ZVX_DT_FLOAT, D::ZVX_DU_POSITION, 3);
    addDecl(src, D::ZVX_DT_FLOAT, D::ZVX_DU_TEXCOORD, 2);
    addDecl(src, D::ZVX_DT_FLOAT, D::ZVX_DU_TEXCOORD, 4);
    addDecl(src, D::ZVX_DT_UINT8, D::ZVX_DU_COLOR, 4);
    D dst;
    addDecl(dst, D::ZVX_DT_FLOAT, D::ZVX_DU_TEXCOORD, 2);
    addDecl(dst, D::ZVX_DT_FLOAT, D::ZVX_DU_TEXCOORD, 2);
    addDecl(dst, D::ZVX_DT_FLOAT, D::ZVX_DU_COLOR, 1);
    addDecl(dst, D::ZVX_DT_FLOAT, D::ZVX_DU_POSITION, 4);
    addDecl(dst, D::ZVX_DT_FLOAT, D::ZVX_DU_NORMAL, 3);

    zvxVertexBuffer a;
    a.setVertexCountAndFormat(2, src);
    zvxVertexBuffer b;
    b.setVertexCountAndFormat(2, dst);
    // Elements that copyVertex must skip are later expected to read 0, so the target needs known
    // contents first. The factor 4 turns words into bytes.
    std::memset(b.m_data.m_floatData.begin(), 0, size_t(b.m_data.m_floatData.getSize()) * 4);
    std::memset(b.m_data.m_vectorData.begin(), 0, size_t(b.m_data.m_vectorData.getSize()) * 4);
    for (int k = 0; k < 4; ++k)
    {
        // The source position has three floats in a 16-byte slot, so the fourth value written here
        // lands in its padding.
        floatsAt(a, D::ZVX_DU_POSITION, 0, 1)[k] = float(1 + k);
        floatsAt(a, D::ZVX_DU_TEXCOORD, 1, 1)[k] = float(20 + k);
    }
    floatsAt(a, D::ZVX_DU_TEXCOORD, 0, 1)[0] = 10.0f;
    floatsAt(a, D::ZVX_DU_TEXCOORD, 0, 1)[1] = 11.0f;

    zvTest::MessageCapture capture;
    b.copyVertex(a, 1, 0);
    // Only colour exists on both sides with different base types, bytes against float, so one
    // message is expected.
    EXPECT_EQ(capture.countId(0x0EFE34CE), 1);
    EXPECT_TRUE(capture.contains("copyVertex does not support differemt base types."));
    EXPECT_EQ(floatsAt(b, D::ZVX_DU_TEXCOORD, 0, 0)[0], 10.0f);
    EXPECT_EQ(floatsAt(b, D::ZVX_DU_TEXCOORD, 1, 0)[0], 20.0f);
    EXPECT_EQ(floatsAt(b, D::ZVX_DU_TEXCOORD, 1, 0)[1], 21.0f);
    // The F x 4 set went into an F x 2 slot: only 8 bytes, the colour after it is untouched.
    EXPECT_EQ(floatsAt(b, D::ZVX_DU_COLOR, 0, 0)[0], 0.0f);
    EXPECT_EQ(floatsAt(b, D::ZVX_DU_POSITION, 0, 0)[2], 3.0f);
    // The source has no normal, so the target keeps its zero.
    EXPECT_EQ(floatsAt(b, D::ZVX_DU_NORMAL, 0, 0)[0], 0.0f);

    capture.clear();
    // Both buffers hold 2 vertices, so index 2 is one past the end, first as the source and then
    // as the target.
    b.copyVertex(a, 2, 0);
    b.copyVertex(a, 0, 2);
    EXPECT_EQ(capture.count("zvxVertexBuffer::copyVertex: 'to' or 'from' index of of range"), 2);
}

TEST(zvxVertexBuffer, AFiveFloatElementHasNoHomeAndNoData)
{
    D format;
    addDecl(format, D::ZVX_DT_FLOAT, D::ZVX_DU_USERDATA, 5);
    zvxVertexBuffer b;
    b.setVertexCountAndFormat(3, format);
    EXPECT_EQ(b.m_desc.m_decls[0].m_byteOffset, 0u);
    EXPECT_EQ(b.m_desc.m_decls[0].m_byteStride, 0u);
    zvTest::MessageCapture capture;
    EXPECT_EQ(b.getVertexDataPtr(b.m_desc.m_decls[0]), nullptr);
    EXPECT_TRUE(capture.hasId(0x00234FCF));
}

TEST(zvxVertexBuffer, ALoadedBufferShorterThanItsCountOffersNoData)
{
    D format;
    addDecl(format, D::ZVX_DT_FLOAT, D::ZVX_DU_POSITION, 3);
    zvxVertexBuffer b;
    b.setVertexCountAndFormat(4, format);
    // The arrays were sized for 4 vertices of 16 bytes. Claiming 5 needs 80 bytes where 64 exist,
    // so no pointer may be given out.
    b.m_data.m_numVerts = 5;
    EXPECT_FALSE(b.isLayoutValid());
    EXPECT_EQ(b.getVertexDataPtr(b.m_desc.m_decls[0]), nullptr);
    b.m_data.m_numVerts = 4;
    // With the count right again, an offset of 8 plus 12 bytes of floats ends at 20, beyond the
    // 16-byte stride.
    b.m_desc.m_decls[0].m_byteOffset = 8;
    EXPECT_FALSE(b.isLayoutValid());
}

TEST(zvxIndexBuffer, TrianglesOfListsAndStripsComeInIndexOrder)
{
    zvxIndexBuffer strip;
    strip.m_indexType = zvxIndexBuffer::INDEX_TYPE_TRI_STRIP;
    for (zvUint32 i = 0; i < 5; ++i)
        strip.m_indices32.pushBack(i);
    EXPECT_EQ(strip.getNumTriangles(), 3);
    zvUint32 a, b, c;
    EXPECT_TRUE(strip.getTriangleIndices(1, a, b, c));
    // Triangle 1 of the strip is entries 1, 2 and 3 in stored order, with no swap for the winding
    // of odd triangles.
    EXPECT_EQ(a * 100 + b * 10 + c, 123u);
    EXPECT_FALSE(strip.getTriangleIndices(3, a, b, c));
    EXPECT_EQ(a, zvUint32(-1));

    zvxIndexBuffer list;
    list.m_indexType = zvxIndexBuffer::INDEX_TYPE_TRI_LIST;
    for (zvUint16 i = 0; i < 7; ++i)
        list.m_indices16.pushBack(zvUint16(i + 1));
    // The 16-bit indices are used although the 32-bit array is not empty. Seven of them make two
    // triangles with one left over, and triangle 1 starts at entry 3, whose value is 4.
    list.m_indices32.pushBack(99);
    EXPECT_EQ(list.getNumTriangles(), 2);
    EXPECT_TRUE(list.getTriangleIndices(1, a, b, c));
    EXPECT_EQ(a, 4u);
    EXPECT_FALSE(list.getTriangleIndices(2, a, b, c));
    EXPECT_FALSE(list.getTriangleIndices(-1, a, b, c));

    zvxIndexBuffer fan;
    fan.m_indexType = zvxIndexBuffer::INDEX_TYPE_TRI_FAN;
    fan.m_indices16.pushBack(0);
    fan.m_indices16.pushBack(1);
    fan.m_indices16.pushBack(2);
    // A fan reports no triangles, even with enough indices for one.
    EXPECT_EQ(fan.getNumTriangles(), 0);
    EXPECT_FALSE(fan.getTriangleIndices(0, a, b, c));
}
