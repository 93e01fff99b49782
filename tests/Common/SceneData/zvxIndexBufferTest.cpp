/*
 * Checks how an index buffer counts and returns its triangles, and how an enum finds a value by
 * name. Both tests run tables of cases against freshly made objects. The triangle cases cover
 * lists, strips, unsupported types, the choice between the 16-bit and 32-bit arrays, and triangle
 * numbers that would overflow. A failed triangle read sets all three outputs to -1, whereas a
 * failed name lookup leaves its output alone.
 */
#include <Common/SceneData/Attributes/zvxSparselyAnimatedEnum.h>
#include <Common/SceneData/Mesh/zvxIndexBuffer.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace
{
    // One buffer and one query on it: numTriangles is the count expected for the whole buffer,
    // while triangle is the number asked for. The corners a, b and c are -1 wherever found is
    // false.
    struct TriangleCase
    {
        const char* what;
        int type;
        std::vector<zvUint16> indices16;
        std::vector<zvUint32> indices32;
        int numTriangles;
        int triangle;
        bool found;
        int a, b, c;
    };

    const zvUint32 ALL_BITS = 0xFFFFFFFFu;
    const int LIST = zvxIndexBuffer::INDEX_TYPE_TRI_LIST;
    const int STRIP = zvxIndexBuffer::INDEX_TYPE_TRI_STRIP;

    // A list has a third as many triangles as indices, rounded down: 7 indices give 2, and
    // triangle 1 starts at position 3 with 13, 14, 15. A strip has two fewer than its indices: 5
    // give 3, and triangle 1 is positions 1 to 3 in stored order. Other types have none. When both
    // arrays are filled, the 16-bit one alone counts.
    const TriangleCase s_cases[] = {
        {"list of 7, triangle 1", LIST, {10, 11, 12, 13, 14, 15, 16}, {}, 2, 1, true, 13, 14, 15},
        {"list of 7, past the end", LIST, {10, 11, 12, 13, 14, 15, 16}, {}, 2, 2, false, -1, -1, -1},
        {"strip of 5, odd triangle unswapped", STRIP, {10, 11, 12, 13, 14}, {}, 3, 1, true, 11, 12, 13},
        {"strip of 5, past the end", STRIP, {10, 11, 12, 13, 14}, {}, 3, 3, false, -1, -1, -1},
        {"list of 2", LIST, {1, 2}, {}, 0, 0, false, -1, -1, -1},
        {"strip of 2", STRIP, {1, 2}, {}, 0, 0, false, -1, -1, -1},
        {"fan", zvxIndexBuffer::INDEX_TYPE_TRI_FAN, {0, 1, 2, 3}, {}, 0, 0, false, -1, -1, -1},
        {"invalid", zvxIndexBuffer::INDEX_TYPE_INVALID, {0, 1, 2}, {}, 0, 0, false, -1, -1, -1},
        {"past the enum", zvxIndexBuffer::INDEX_TYPE_MAX_ID, {0, 1, 2}, {}, 0, 0, false, -1, -1, -1},
        {"outside the enum", 7, {0, 1, 2}, {}, 0, 0, false, -1, -1, -1},
        {"negative type", -1, {0, 1, 2}, {}, 0, 0, false, -1, -1, -1},
        {"both arrays: 16-bit only", LIST, {1, 2, 3}, {7, 8, 9, 10, 11, 12}, 1, 0, true, 1, 2, 3},
        {"both arrays: no 32-bit triangle", LIST, {1, 2, 3}, {7, 8, 9, 10, 11, 12}, 1, 1, false, -1, -1, -1},
        {"32-bit only", STRIP, {}, {7, 8, 9, 10}, 2, 1, true, 8, 9, 10},
        {"no indices", LIST, {}, {}, 0, 0, false, -1, -1, -1},
        {"16-bit 0xFFFF is not -1", LIST, {0xFFFF, 0, 1}, {}, 1, 0, true, 65535, 0, 1},
        {"32-bit all bits is -1", LIST, {}, {ALL_BITS, 0, 1}, 1, 0, true, -1, 0, 1},
        // 3 * 0x55555556 is 2 in 32 bits: a valid first position if computed there.
        {"list position wrapping 32 bits", LIST, {1, 2, 3, 4, 5, 6}, {}, 2, 0x55555556, false, -1, -1, -1},
        {"strip position past INT_MAX", STRIP, {1, 2, 3, 4, 5, 6}, {}, 4, INT_MAX, false, -1, -1, -1},
        {"negative triangle", LIST, {1, 2, 3, 4, 5, 6}, {}, 2, -1, false, -1, -1, -1},
        {"negative strip triangle", STRIP, {1, 2, 3, 4, 5, 6}, {}, 4, -2, false, -1, -1, -1},
    };
} // namespace

TEST(zvxIndexBuffer, TrianglesOfTheActiveArrayByTypeAndIndex)
{
    for (const TriangleCase& t : s_cases)
    {
        SCOPED_TRACE(t.what);
        zvxIndexBuffer* buffer = new zvxIndexBuffer();
        // The type is stored in 8 bits, which hold the out-of-range cases 7 and -1 unchanged.
        buffer->m_indexType = zvInt8(t.type);
        for (zvUint16 i : t.indices16)
            buffer->m_indices16.pushBack(i);
        for (zvUint32 i : t.indices32)
            buffer->m_indices32.pushBack(i);
        // The stored length is not what counts.
        buffer->m_length = 99;
        EXPECT_EQ(t.numTriangles, buffer->getNumTriangles());
        // Starting from 5, a value that no case expects, shows that the call writes the outputs
        // both when it succeeds and when it fails.
        int a = 5, b = 5, c = 5;
        EXPECT_EQ(t.found, buffer->getTriangleIndices(t.triangle, a, b, c));
        EXPECT_EQ(t.a, a);
        EXPECT_EQ(t.b, b);
        EXPECT_EQ(t.c, c);
        // Every triangle below the count exists, the one at the count does not.
        for (int i = 0; i < buffer->getNumTriangles(); ++i)
        {
            EXPECT_TRUE(buffer->getTriangleIndices(i, a, b, c)) << i;
        }
        // For types without triangles the count is 0, so this asks for triangle 0 and must fail
        // even though the indices exist.
        EXPECT_FALSE(buffer->getTriangleIndices(buffer->getNumTriangles(), a, b, c));
        buffer->removeReference();
    }
}

TEST(zvxEnum, NamesMatchWhenOnlyAsciiLettersDifferInCase)
{
    zvxEnum* e = new zvxEnum();
    // The item without a name comes first, so each lookup has to pass over it before reaching a
    // real name.
    const struct
    {
        int value;
        const char* name;
    } items[] = {{9, ZV_NULL}, {1, "RED"}, {2, "Green"}, {3, "green"}, {4, "a.b"}, {5, "\xC3\x89t\xC3\xA9"}};
    for (const auto& item : items)
    {
        e->m_items.pushBack(zvxEnum::Item());
        e->m_items.back().m_value = item.value;
        e->m_items.back().m_name = item.name;
    }
    // A failed lookup must leave the value alone, so those rows expect the -7 set before each
    // call. The accented names differ in one byte, 0x89 against 0xA9. That is the same 0x20 step
    // as between ASCII cases, so folding by that bit alone would wrongly match them.
    const struct
    {
        const char* name;
        zvResultEnum result;
        int value;
    } lookups[] = {
        {"red", ZV_SUCCESS, 1},
        {"rEd", ZV_SUCCESS, 1},
        {"RE", ZV_FAILURE, -7},
        {"REDS", ZV_FAILURE, -7},
        // Of two names differing only in case the first item wins.
        {"GREEN", ZV_SUCCESS, 2},
        {"green", ZV_SUCCESS, 2},
        {"a_b", ZV_FAILURE, -7},
        {"A.B", ZV_SUCCESS, 4},
        {"\xC3\x89t\xC3\xA9", ZV_SUCCESS, 5},
        // A capital and a small accented letter are different bytes.
        {"\xC3\xA9t\xC3\xA9", ZV_FAILURE, -7},
        {"", ZV_FAILURE, -7},
        {ZV_NULL, ZV_FAILURE, -7},
    };
    for (const auto& l : lookups)
    {
        SCOPED_TRACE(l.name != ZV_NULL ? l.name : "(null)");
        int value = -7;
        EXPECT_EQ(l.result, e->getValueOfName(l.name, value));
        EXPECT_EQ(l.value, value);
    }
    e->removeReference();

    // With no items at all the lookup fails in the same way, and the 11 stays.
    zvxEnum* empty = new zvxEnum();
    int value = 11;
    EXPECT_EQ(ZV_FAILURE, empty->getValueOfName("red", value));
    EXPECT_EQ(11, value);
    empty->removeReference();
}
