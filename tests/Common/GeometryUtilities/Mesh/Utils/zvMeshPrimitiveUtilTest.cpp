/*
 * Checks how mesh sections turn into index streams: counting indices and primitives, reading and
 * writing triangles one at a time, copying between primitive types and index widths, and appending
 * sections to 16-bit or 32-bit arrays as triangle lists. The last test covers the calculator that
 * picks one primitive type and index width for merged sections. Expected indices are written out
 * by hand, while failures are recognised by the message ids held in a MessageCapture. A capture
 * must therefore exist before the call whose message it checks.
 */
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshShape.h>
#include <Common/GeometryUtilities/Mesh/Utils/PrimitiveUtil/zvMeshPrimitiveUtil.h>
#include <Common/Base/System/Error/zvError.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
    typedef zvMeshSection S;
    typedef zvMeshPrimitiveUtil P;

    // Copies into a std::vector so that EXPECT_EQ can compare a whole array, size included, with a
    // literal list.
    template <typename T> std::vector<T> values(const zvArray<T>& a)
    {
        return std::vector<T>(a.begin(), a.end());
    }

    // Keeps the indices pointer as given, so the caller's array must outlive the section. The
    // start value matters in these tests only when no indices are stored.
    zvMeshSection section(int primitiveType, int numIndices, int indexType, const void* indices, int start = 0)
    {
        zvMeshSection s;
        s.m_primitiveType = zvUint8(primitiveType);
        s.m_numIndices = numIndices;
        s.m_indexType = zvUint8(indexType);
        s.m_indices = indices;
        s.m_vertexStartIndex = start;
        return s;
    }
} // namespace

TEST(zvMeshPrimitiveUtil, CountsPerPrimitiveType)
{
    // Lists need 1, 2 or 3 indices per primitive, so 5 triangles take 15, and 7 indices hold 2
    // triangles with the remainder dropped. A strip shares indices: 5 triangles take 5 + 2 = 7,
    // and 7 indices give 7 - 2 = 5.
    struct Row
    {
        int type;
        int perPrimitive;
        int indicesOf5;
        int primitivesOf7;
    };
    const Row rows[] = {{S::PRIMITIVE_TYPE_POINT_LIST, 1, 5, 7},
                        {S::PRIMITIVE_TYPE_LINE_LIST, 2, 10, 3},
                        {S::PRIMITIVE_TYPE_TRIANGLE_LIST, 3, 15, 2},
                        {S::PRIMITIVE_TYPE_TRIANGLE_STRIP, 3, 7, 5}};
    for (const Row& r : rows)
    {
        EXPECT_EQ(P::getNumVerticesPerPrimitive(r.type), r.perPrimitive);
        EXPECT_EQ(P::calculateNumIndices(r.type, 5), r.indicesOf5);
        EXPECT_EQ(P::calculateNumPrimitives(r.type, 7), r.primitivesOf7);
    }
    // PRIMITIVE_TYPE_UNKNOWN gives 0 silently here, while the unhandled value 5 gives 0 and a
    // message.
    zvTest::MessageCapture capture;
    EXPECT_EQ(P::getNumVerticesPerPrimitive(S::PRIMITIVE_TYPE_UNKNOWN), 0);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(P::getNumVerticesPerPrimitive(5), 0);
    EXPECT_TRUE(capture.hasId(0xDD827296));
    // Both calculate functions report a bad type, UNKNOWN included, under one shared id, hence the
    // count of 2.
    EXPECT_EQ(P::calculateNumIndices(S::PRIMITIVE_TYPE_UNKNOWN, 5), 0);
    EXPECT_EQ(P::calculateNumPrimitives(9, 5), 0);
    EXPECT_EQ(capture.countId(0x31432423), 2);
}

TEST(zvMeshPrimitiveUtil, StripsReadWithOneWindingAndWriteBack)
{
    zvUint16 strip[6] = {0, 1, 2, 3, 4, 5};
    P::PrimitiveProvider reader(strip, S::PRIMITIVE_TYPE_TRIANGLE_STRIP, S::INDEX_TYPE_UINT16);
    EXPECT_EQ(reader.m_a, -1);
    // Odd triangles of a strip come out with their last two corners swapped to keep one winding:
    // indices 1, 2, 3 are read as 1, 3, 2.
    const std::array<int, 3> expected[] = {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}, {3, 5, 4}};
    zvUint32 back[6] = {};
    P::PrimitiveProvider writer(back, S::PRIMITIVE_TYPE_TRIANGLE_STRIP, S::INDEX_TYPE_UINT32);
    for (const auto& t : expected)
    {
        reader.readPrimitive();
        EXPECT_EQ((std::array<int, 3>{reader.m_a, reader.m_b, reader.m_c}), t);
        // The writer has to undo that swap, or the stream would not come back as 0 to 5.
        writer.writePrimitive(reader.m_a, reader.m_b, reader.m_c);
    }
    EXPECT_EQ(std::vector<zvUint32>(back, back + 6), (std::vector<zvUint32>{0, 1, 2, 3, 4, 5}));

    // Implicit streams count positions; points and lines repeat their last index.
    P::PrimitiveProvider points(ZV_NULL, S::PRIMITIVE_TYPE_POINT_LIST, S::INDEX_TYPE_UINT32);
    points.readPrimitive();
    points.readPrimitive();
    EXPECT_EQ((std::array<int, 3>{points.m_a, points.m_b, points.m_c}), (std::array<int, 3>{1, 1, 1}));
    P::PrimitiveProvider lines(ZV_NULL, S::PRIMITIVE_TYPE_LINE_LIST, S::INDEX_TYPE_UINT32);
    lines.readPrimitive();
    EXPECT_EQ((std::array<int, 3>{lines.m_a, lines.m_b, lines.m_c}), (std::array<int, 3>{0, 1, 1}));

    zvTest::MessageCapture capture;
    P::PrimitiveProvider unknown(ZV_NULL, S::PRIMITIVE_TYPE_UNKNOWN, S::INDEX_TYPE_UINT32);
    unknown.readPrimitive();
    EXPECT_TRUE(capture.hasId(0x7E4161A5));
    // The failed read leaves m_a at -1, the value a provider starts with.
    EXPECT_EQ(unknown.m_a, -1);
}

TEST(zvMeshPrimitiveUtil, CopiesChangeTypeWidthAndOffset)
{
    const zvUint16 strip[5] = {0, 1, 2, 3, 4};
    zvUint32 list[9];
    // Three strip triangles become nine list indices, each raised by the offset 100: the swapped
    // second triangle 1, 3, 2 ends as 101, 103, 102.
    P::copyPrimitives(strip, S::PRIMITIVE_TYPE_TRIANGLE_STRIP, S::INDEX_TYPE_UINT16, 3, list,
                      S::PRIMITIVE_TYPE_TRIANGLE_LIST, S::INDEX_TYPE_UINT32, 100);
    EXPECT_EQ(std::vector<zvUint32>(list, list + 9),
              (std::vector<zvUint32>{100, 101, 102, 101, 103, 102, 102, 103, 104}));

    const zvUint32 lines[4] = {3, 1, 2, 0};
    const int remap[4] = {10, 11, 12, 13};
    zvUint16 out[4];
    P::copyRemappedPrimitives(lines, S::PRIMITIVE_TYPE_LINE_LIST, S::INDEX_TYPE_UINT32, 2, out,
                              S::PRIMITIVE_TYPE_LINE_LIST, S::INDEX_TYPE_UINT16, remap);
    EXPECT_EQ(std::vector<zvUint16>(out, out + 4), (std::vector<zvUint16>{13, 11, 12, 10}));

    zvTest::MessageCapture capture;
    // Entry 1 is negative, and the single line copied, from 3 to 1, reaches it.
    const int badRemap[4] = {10, -1, 12, 13};
    P::copyRemappedPrimitives(lines, S::PRIMITIVE_TYPE_LINE_LIST, S::INDEX_TYPE_UINT32, 1, out,
                              S::PRIMITIVE_TYPE_LINE_LIST, S::INDEX_TYPE_UINT16, badRemap);
    EXPECT_TRUE(capture.hasId(0x70FD2364));
}

TEST(zvMeshPrimitiveUtil, SectionsAppendAsTriangleLists)
{
    zvArray<zvUint16> out16;
    // Without stored indices the section stands for consecutive positions from its start, here 10
    // to 14, which form three strip triangles.
    P::appendIndices16(section(S::PRIMITIVE_TYPE_TRIANGLE_STRIP, 5, S::INDEX_TYPE_NONE, ZV_NULL, 10), out16);
    EXPECT_EQ(values(out16), (std::vector<zvUint16>{10, 11, 12, 11, 13, 12, 12, 13, 14}));

    const zvUint16 list16[3] = {4, 5, 6};
    P::appendIndices16(section(S::PRIMITIVE_TYPE_TRIANGLE_LIST, 3, S::INDEX_TYPE_UINT16, list16, 50), out16);
    EXPECT_EQ(out16.getSize(), 12);
    EXPECT_EQ(out16[9], 4); // no offset added to stored indices

    zvArray<zvUint32> out32;
    // Starting at 65535 makes the last two indices too large for 16 bits, and the 32-bit array
    // must keep them whole.
    P::appendIndices32(section(S::PRIMITIVE_TYPE_TRIANGLE_LIST, 3, S::INDEX_TYPE_NONE, ZV_NULL, 65535), out32);
    EXPECT_EQ(values(out32), (std::vector<zvUint32>{65535, 65536, 65537}));
    out32.clear();
    const zvUint16 strip16[4] = {7, 8, 9, 6};
    P::appendIndices32(section(S::PRIMITIVE_TYPE_TRIANGLE_STRIP, 4, S::INDEX_TYPE_UINT16, strip16), out32);
    EXPECT_EQ(values(out32), (std::vector<zvUint32>{7, 8, 9, 8, 6, 9}));

    zvTest::MessageCapture capture;
    const zvUint32 small[2] = {1, 2};
    // Two indices are too few for a strip triangle, and points cannot form a triangle list. The
    // messages of both calls are checked together.
    P::appendIndices16(section(S::PRIMITIVE_TYPE_TRIANGLE_STRIP, 2, S::INDEX_TYPE_UINT32, small), out16);
    P::appendIndices16(section(S::PRIMITIVE_TYPE_POINT_LIST, 3, S::INDEX_TYPE_NONE, ZV_NULL), out16);
    EXPECT_TRUE(capture.hasId(0x00243432));
    EXPECT_TRUE(capture.contains("Unhandled type"));
    P::appendIndices16(section(S::PRIMITIVE_TYPE_LINE_LIST, 2, S::INDEX_TYPE_UINT32, small), out16);
    EXPECT_TRUE(capture.hasId(0x03421423));
    P::appendIndices16(section(S::PRIMITIVE_TYPE_TRIANGLE_LIST, 3, 3, small), out16);
    EXPECT_TRUE(capture.hasId(0x00034234));
    // Still 9 + 3 entries, so none of the rejected sections appended anything.
    EXPECT_EQ(out16.getSize(), 12);
    out16.clearAndDeallocate();
    out32.clearAndDeallocate();
}

TEST(zvMeshPrimitiveUtil, NarrowingWarnsOncePerProcess)
{
    // The first report switches this id off in the shared zvError instance, so it is switched on
    // here in case earlier code in the process has already triggered it.
    zvError::getInstance().setEnabled(0x72922222, true);
    const zvUint32 wide[3] = {70000, 1, 2};
    zvArray<zvUint16> out;
    zvTest::MessageCapture capture;
    P::appendIndices16(section(S::PRIMITIVE_TYPE_TRIANGLE_LIST, 3, S::INDEX_TYPE_UINT32, wide), out);
    P::appendIndices16(section(S::PRIMITIVE_TYPE_TRIANGLE_LIST, 3, S::INDEX_TYPE_UINT32, wide), out);
    // Index 70000 keeps its low 16 bits, 70000 - 65536 = 4464, and the indices are appended
    // despite the warning.
    EXPECT_EQ(values(out), (std::vector<zvUint16>{4464, 1, 2, 4464, 1, 2}));
    EXPECT_EQ(capture.countId(0x72922222), 1);
    EXPECT_TRUE(capture.contains("mesh section index range overflow!"));
    EXPECT_FALSE(zvError::getInstance().isEnabled(0x72922222));
    // Restores the shared state so that a later test can see the warning again.
    zvError::getInstance().setEnabled(0x72922222, true);
    out.clearAndDeallocate();
}

TEST(zvMeshPrimitiveUtil, ShapeSectionsAppendThroughALock)
{
    const zvUint32 strip[5] = {3, 4, 5, 6, 7};
    zvMeshSectionCinfo c;
    c.m_primitiveType = S::PRIMITIVE_TYPE_TRIANGLE_STRIP;
    // Three strip primitives use 3 + 2 = 5 indices, the length of the array above.
    c.m_numPrimitives = 3;
    c.m_indexType = S::INDEX_TYPE_UINT32;
    c.m_indices = strip;
    zvMemoryMeshShape* shape = new zvMemoryMeshShape(&c, 1);
    zvArray<zvUint16> out;
    P::appendSectionIndices16(shape, 0, out);
    EXPECT_EQ(values(out), (std::vector<zvUint16>{3, 4, 5, 4, 6, 5, 5, 6, 7}));
    shape->removeReference();
    out.clearAndDeallocate();
}

TEST(zvMergeMeshPrimitvesCalculator, MergedTypesWidenToWhatHoldsBoth)
{
    struct Row
    {
        int first;
        int second;
        int merged;
    };
    // Equal types stay as they are, a strip with a triangle list becomes a list, and points with
    // lines become lines. The other mixes fall back to a triangle list, and pairs given in both
    // orders agree.
    const Row rows[] = {
        {S::PRIMITIVE_TYPE_TRIANGLE_STRIP, S::PRIMITIVE_TYPE_TRIANGLE_STRIP, S::PRIMITIVE_TYPE_TRIANGLE_STRIP},
        {S::PRIMITIVE_TYPE_TRIANGLE_STRIP, S::PRIMITIVE_TYPE_TRIANGLE_LIST, S::PRIMITIVE_TYPE_TRIANGLE_LIST},
        {S::PRIMITIVE_TYPE_TRIANGLE_LIST, S::PRIMITIVE_TYPE_TRIANGLE_STRIP, S::PRIMITIVE_TYPE_TRIANGLE_LIST},
        {S::PRIMITIVE_TYPE_POINT_LIST, S::PRIMITIVE_TYPE_LINE_LIST, S::PRIMITIVE_TYPE_LINE_LIST},
        {S::PRIMITIVE_TYPE_LINE_LIST, S::PRIMITIVE_TYPE_POINT_LIST, S::PRIMITIVE_TYPE_LINE_LIST},
        {S::PRIMITIVE_TYPE_POINT_LIST, S::PRIMITIVE_TYPE_POINT_LIST, S::PRIMITIVE_TYPE_POINT_LIST},
        {S::PRIMITIVE_TYPE_TRIANGLE_STRIP, S::PRIMITIVE_TYPE_LINE_LIST, S::PRIMITIVE_TYPE_TRIANGLE_LIST},
        {S::PRIMITIVE_TYPE_LINE_LIST, S::PRIMITIVE_TYPE_TRIANGLE_STRIP, S::PRIMITIVE_TYPE_TRIANGLE_LIST},
        {S::PRIMITIVE_TYPE_POINT_LIST, S::PRIMITIVE_TYPE_UNKNOWN, S::PRIMITIVE_TYPE_TRIANGLE_LIST},
    };
    for (const Row& r : rows)
    {
        zvMergeMeshPrimitvesCalculator calc;
        // The index type starts at the narrow width, and one 32-bit section is enough to widen it.
        EXPECT_EQ(calc.getIndexType(), S::INDEX_TYPE_UINT16);
        calc.addSection(6, r.first, S::INDEX_TYPE_UINT16);
        calc.addSection(4, r.second, S::INDEX_TYPE_UINT32);
        EXPECT_EQ(calc.getPrimitiveType(), r.merged) << r.first << " + " << r.second;
        EXPECT_EQ(calc.getIndexType(), S::INDEX_TYPE_UINT32);
        // The total is the plain sum of the first arguments, 6 + 4, whatever the primitive types.
        EXPECT_EQ(calc.getTotal(), 10);
    }
}
