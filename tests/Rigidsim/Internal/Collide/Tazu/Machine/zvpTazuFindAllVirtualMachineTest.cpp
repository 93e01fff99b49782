#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuFindAllVirtualMachine.h>

#include "../zvpTazuTestCodes.h"

#include <gtest/gtest.h>

using namespace zvTazuTest;
typedef std::vector<zvUint32> Keys;

namespace
{
    enum Walk
    {
        ALL,
        FIRST,
        LAST
    };

    Keys walk(const std::vector<zvUint8>& bytes, Walk w)
    {
        Code code(bytes);
        zvArray<zvpTazuPrimitiveInfo> out;
        zvpTazuFindAllVirtualMachine m;
        m.m_primitives_out = &out;
        EXPECT_TRUE(m.beginWalks(code));
        const zvpTazuFindAllVirtualMachineQuery q = {0, 0};
        if (w == ALL)
            m.findAllRecursive(q, 0);
        else if (w == FIRST)
            m.appendFirstKey(q, 0);
        else
            m.appendLastKey(q, 0);
        return keys(out);
    }
}

TEST(TazuFindAllVirtualMachine, ListsEverySubtreeKeyWithoutTests)
{
    EXPECT_EQ(walk({0x30}, ALL), Keys{0});
    // Rescales and bounds are skipped; every split is followed both ways.
    const std::vector<zvUint8> tree = {0x01, 0x05, 0x05, 0x05, 0x26, 0x00, 0x01, 0x10, 0x00, 0xFF, 0x03,
                                       0x09, 0x10, 0x31, 0x22, 0x00, 0x01, 0x32, 0x33};
    EXPECT_EQ(walk(tree, ALL), (Keys{0x11, 2, 3}));
    EXPECT_EQ(walk(tree, FIRST), Keys{0x11});
    EXPECT_EQ(walk(tree, LAST), Keys{3});
}

TEST(TazuFindAllVirtualMachine, EmptyLowSubtreeAndReoffsets)
{
    // Low subtree a bare return: only the high keys; the first-key walk gives none.
    const std::vector<zvUint8> lowEmpty = {0x10, 0x00, 0x00, 0x01, 0x00, 0x34};
    EXPECT_EQ(walk(lowEmpty, ALL), Keys{4});
    EXPECT_EQ(walk(lowEmpty, FIRST), Keys{});
    // The last key follows a 32-bit re-offset on its path.
    const std::vector<zvUint8> reoff = {0x10, 0x00, 0x00, 0x01, 0x31, 0x0B, 0x00, 0x01, 0x00, 0x00, 0x32};
    EXPECT_EQ(walk(reoff, LAST), Keys{0x10002});
    EXPECT_EQ(walk(reoff, ALL), (Keys{1, 0x10002}));
}
