#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuIntAabbVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuFindAllVirtualMachine.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>

#include "../zvpTazuTestCodes.h"
#include "../zvpTazuTestShapes.h"
#include "zvpTazuDeepChains.h"
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace zvTazuTest;
typedef std::vector<zvUint32> Keys;

namespace
{
    Keys boxKeys(const zvpTazuCode* code, const zvAabb& b)
    {
        zvArray<zvpTazuPrimitiveInfo> out;
        zvpTazuIntAabbVirtualMachine_queryAabb(code, b, out);
        return keys(out);
    }

    Keys allKeys(const zvpTazuCode* code)
    {
        zvArray<zvpTazuPrimitiveInfo> out;
        zvpTazuFindAllVirtualMachine_getAllKeys(code, out);
        return keys(out);
    }

    Keys obbKeys(const zvpTazuCode* code, const zvVector4f& centre, const zvVector4f& half, zvReal tol = 0.0f)
    {
        zvTransformf t;
        t.setIdentity();
        t.setTranslation(centre);
        zvArray<zvpTazuPrimitiveInfo> out;
        zvpTazuObbVirtualMachine_queryObb(code, t, half, tol, out);
        return keys(out);
    }

    struct HandCase
    {
        const char* name;
        std::vector<zvUint8> bytes;
        Keys expected;
    };
} // namespace

// Codes without chunks, read the same by the box query and the find-all walk.
TEST(TazuByteCode, HandWrittenCodesGiveTheirKeys)
{
    const HandCase cases[] = {
        {"return only", {0x00}, {}},
        {"short terminal", {0x35}, {5}},
        {"re-offset adds", {0x09, 0x10, 0x35}, {0x15}},
        {"32-bit re-offset replaces", {0x09, 0x07, 0x0B, 0x00, 0x00, 0x01, 0x00, 0x50, 0x02}, {0x102}},
        {"jump of zero", {0x05, 0x00, 0x35}, {5}},
        {"jump over bytes", {0x06, 0x00, 0x02, 0xFF, 0xFF, 0x51, 0x01, 0x2C}, {300}},
        {"24 and 32-bit terminals",
         {0x10, 0xFF, 0x00, 0x04, 0x52, 0x01, 0x00, 0x00, 0x53, 0x12, 0x34, 0x56, 0x78},
         {0x10000, 0x12345678}},
        // 10 b1 b2 r: the high child starts at the split + 4 + r.
        {"high child offset", {0x10, 0xFF, 0x00, 0x02, 0x31, 0x00, 0x32}, {1, 2}},
        // A re-offset inside the low child does not reach the high child.
        {"state stays in its child", {0x10, 0xFF, 0x00, 0x03, 0x09, 0x10, 0x31, 0x32}, {0x11, 2}},
        {"split16 children", {0x23, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x00, 0x33, 0x34}, {4, 3}},
        {"plane split", {0x20, 0x80, 0x01, 0x31, 0x32}, {1, 2}},
    };
    for (const HandCase& c : cases)
    {
        Code code(c.bytes);
        EXPECT_EQ(boxKeys(code, everything()), c.expected) << c.name;
        EXPECT_EQ(allKeys(code), c.expected) << c.name;
    }
}

TEST(TazuByteCode, ChunkIndexEntersKeysOnlyAfterAHeader)
{
    std::vector<zvUint8> withHeader = {0x0D, 0, 0, 0, 0, 0x0C, 0x00, 0x02};
    padTo(withHeader, 1024);
    append(withHeader, {0x33});
    EXPECT_EQ(boxKeys(Code(withHeader), everything()), Keys{0x203});

    std::vector<zvUint8> noHeader = {0x0C, 0x00, 0x02};
    padTo(noHeader, 1024);
    append(noHeader, {0x33});
    EXPECT_EQ(boxKeys(Code(noHeader), everything()), Keys{3});

    // A 32-bit chunk jump to byte 0x600 is chunk 3; the sum and index are OR'ed.
    std::vector<zvUint8> chunk32 = {0x0D, 0, 0, 0, 0, 0x70, 0x00, 0x00, 0x06, 0x00};
    padTo(chunk32, 0x600);
    append(chunk32, {0x37});
    EXPECT_EQ(boxKeys(Code(chunk32), everything()), Keys{0x307});
}

TEST(TazuIntAabbVirtualMachine, SplitTestsAreStrictAfterWideningByOneUnit)
{
    // Low child holds x <= 10, high child x >= 20.
    Code code({0x10, 10, 20, 0x01, 0x31, 0x32});
    // min exactly 10.0 widens to 9.99...: reaches below 10.
    EXPECT_EQ(boxKeys(code, box(10.0f, 0, 0, 12.0f, 1, 1)), Keys{1});
    // One integer unit above: the low sum equals T(b1) and the child is skipped.
    EXPECT_EQ(boxKeys(code, box(10.0f + 2.0f / 65536.0f, 0, 0, 12.0f, 1, 1)), Keys{});
    // max just below 20 plus one unit stays in frame cell 19, whose exclusive high 20 is not above b2.
    EXPECT_EQ(boxKeys(code, box(14.0f, 0, 0, 20.0f - 2.0f / 65536.0f, 1, 1)), Keys{});
    EXPECT_EQ(boxKeys(code, box(14.0f, 0, 0, 20.0f, 1, 1)), Keys{2});
    // A box in the gap between the children ends the path.
    EXPECT_EQ(boxKeys(code, box(12.5f, 0, 0, 17.5f, 1, 1)), Keys{});
    EXPECT_EQ(boxKeys(code, box(5.0f, 0, 0, 25.0f, 1, 1)), (Keys{1, 2}));
}

// A left-deep chain of depth splits; where enter[i] is set the split enters both children, and its high child
// is the terminal 1000 + i. The walk reports the bottom terminal first, then the high children from the deepest
// up: the order holds however many high children wait at once.
TEST(TazuIntAabbVirtualMachine, DeepChainsKeepTheirOrderAndTooDeepReports)
{
    auto chain = [](int depth, const std::vector<bool>& enter, Keys& expected)
    {
        expected = Keys{9999};
        for (int i = depth - 1; i >= 0; --i)
            if (enter[size_t(i)])
                expected.push_back(zvUint32(1000 + i));
        return deepChain(depth, enter);
    };
    const zvAabb query = box(0.1f, 0.1f, 0.1f, 0.9f, 0.9f, 0.9f);
    std::mt19937 rng(5);
    for (const int depth : DEEP_CHAIN_DEPTHS)
        for (int pattern = 0; pattern < NUM_DEEP_CHAIN_PATTERNS; ++pattern)
        {
            const std::vector<bool> enter = deepChainEntries(depth, pattern, rng);
            Keys expected;
            Code code(chain(depth, enter, expected));
            EXPECT_EQ(boxKeys(code, query), expected) << "depth " << depth << ", pattern " << pattern;
        }
    Keys unused;
    Code tooDeep(chain(1025, std::vector<bool>(1025, true), unused));
    zvTest::MessageCapture cap;
    EXPECT_EQ(boxKeys(tooDeep, query), Keys{});
    EXPECT_TRUE(cap.hasId(ZV_TAZU_REPORT_TOO_DEEP)) << cap.text();
}

TEST(TazuIntAabbVirtualMachine, DiagonalSplitsProjectTheBox)
{
    // x - y: T(b) = 2b - 255. b1 = 127 gives -1, b2 = 129 gives 3.
    Code code({0x18, 127, 129, 0x01, 0x31, 0x32});
    // x - y in [-6, -4]: low only.
    EXPECT_EQ(boxKeys(code, box(10.2f, 15.2f, 0, 10.8f, 15.8f, 1)), Keys{1});
    EXPECT_EQ(boxKeys(code, box(20.2f, 15.2f, 0, 20.8f, 15.8f, 1)), Keys{2});
    // x - y around 1: between -1 and 3 after widening, so neither child.
    EXPECT_EQ(boxKeys(code, box(16.2f, 15.2f, 0, 16.8f, 15.8f, 1)), Keys{});
}

TEST(TazuIntAabbVirtualMachine, RescaleRefinesTheFrameForItsChildOnly)
{
    // Low child: rescale by 1 around 0, then a terminal; high child: x bounds
    // [0x90, 0xA0], only met in the unrefined frame.
    Code code({0x10, 0x80, 0x80, 0x05, 0x01, 0x00, 0x00, 0x00, 0x31, 0x26, 0x90, 0xA0, 0x32});
    EXPECT_EQ(boxKeys(code, box(0x70, 0, 0, 0x95, 1, 1)), (Keys{1, 2}));

    // After a rescale by 2 with (4, 0, 0) the frame is 4 times finer and its
    // origin sits at frame cell 16: world x becomes 4 x - 16.
    Code fine({0x02, 0x04, 0x00, 0x00, 0x26, 16, 17, 0x33});
    EXPECT_EQ(boxKeys(fine, box(8.1f, 0, 0, 8.2f, 1, 1)), Keys{3});
    EXPECT_EQ(boxKeys(fine, box(4.1f, 0, 0, 4.2f, 1, 1)), Keys{});
    EXPECT_EQ(boxKeys(fine, box(11.1f, 0, 0, 11.2f, 1, 1)), Keys{});
}

TEST(TazuIntAabbVirtualMachine, Bounds24UsesTheFullPrecisionCorners)
{
    // x in [0x123456, 0x200000] integer units, after a rescale that leaves both in one coarse cell.
    Code code({0x01, 0x00, 0x00, 0x00, 0x29, 0x12, 0x34, 0x56, 0x20, 0x00, 0x00, 0x35});
    EXPECT_EQ(boxKeys(code, box(1.0f, 0, 0, zvReal(0x123450) / 65536.0f, 1, 1)), Keys{});
    EXPECT_EQ(boxKeys(code, box(1.0f, 0, 0, zvReal(0x123455) / 65536.0f, 1, 1)), Keys{5});
}

TEST(TazuIntAabbVirtualMachine, OutputIsAppendedAndHugeOrNaNBoxesAreSafe)
{
    Code code({0x10, 0x80, 0x80, 0x01, 0x31, 0x32});
    zvArray<zvpTazuPrimitiveInfo> out;
    zvpTazuIntAabbVirtualMachine_queryAabb(code, box(1, 1, 1, 2, 2, 2), out);
    zvpTazuIntAabbVirtualMachine_queryAabb(code, box(200, 1, 1, 201, 2, 2), out);
    EXPECT_EQ(keys(out), (Keys{1, 2}));

    // Beyond 2^31 integer units the corners saturate rather than wrap.
    EXPECT_EQ(boxKeys(code, box(1e12f, 0, 0, 2e12f, 1, 1)), Keys{2});
    EXPECT_EQ(boxKeys(code, box(-2e12f, 0, 0, -1e12f, 1, 1)), Keys{1});
    EXPECT_EQ(boxKeys(code, box(-1e30f, 0, 0, 1e30f, 1, 1)), (Keys{1, 2}));
    const zvReal nan = std::numeric_limits<zvReal>::quiet_NaN();
    EXPECT_EQ(boxKeys(code, box(nan, 0, 0, 1, 1, 1)), Keys{});
}

TEST(TazuObbVirtualMachine, QueriesTheWorldBoundingBoxAndSaturates)
{
    Code code({0x10, 0x80, 0x80, 0x01, 0x31, 0x32});
    // A box rotated 45 degrees about z reaches 1.41 times its half extent on x.
    zvTransformf t;
    t.setIdentity();
    const zvReal c = std::sqrt(0.5f);
    t.getRotation().setColumn<0>(zvVector4f(c, c, 0));
    t.getRotation().setColumn<1>(zvVector4f(-c, c, 0));
    const zvVector4f half(1.0f, 1.0f, 1.0f);
    auto rotated = [&](zvReal x, zvReal tol)
    {
        t.setTranslation(zvVector4f(x, 50, 50));
        zvArray<zvpTazuPrimitiveInfo> out;
        zvpTazuObbVirtualMachine_queryObb(code, t, half, tol, out);
        return keys(out);
    };
    EXPECT_EQ(rotated(126.8f, 0.0f), (Keys{1, 2}));
    EXPECT_EQ(obbKeys(code, zvVector4f(126.8f, 50, 50), half), Keys{1});
    EXPECT_EQ(rotated(125.8f, 0.0f), Keys{1});
    // The tolerance grows the box on every side.
    EXPECT_EQ(rotated(125.8f, 2.0f), (Keys{1, 2}));

    EXPECT_EQ(obbKeys(code, zvVector4f(1e10f, 0, 0), zvVector4f(1, 1, 1)), Keys{2});
    EXPECT_EQ(obbKeys(code, zvVector4f(-1e10f, 0, 0), zvVector4f(1, 1, 1)), Keys{1});
}

TEST(TazuIntAabbVirtualMachine, DeprecatedPropertyDeliversTheKeyThenAsserts)
{
    zvTest::MessageCapture cap;
    Code code({0x10, 0xFF, 0x00, 0x03, 0x60, 0x07, 0x35, 0x36});
    EXPECT_EQ(boxKeys(code, everything()), (Keys{5, 6}));
    EXPECT_EQ(cap.countId(0x6DCAD53C), 1);
    EXPECT_TRUE(cap.contains("This TAZU code format has been deprecated. You need to rebuild your TAZU code."));
    // Properties 1 to 3 are not kept and raise nothing.
    cap.clear();
    EXPECT_EQ(boxKeys(Code({0x61, 0x07, 0x35}), everything()), Keys{5});
    EXPECT_FALSE(cap.hasId(0x6DCAD53C));
}

TEST(TazuIntAabbVirtualMachine, BuiltCodesReportTheSameKeysInTheSameOrder)
{
    // The keys of seeded boxes, small to large, over seeded built codes, in order.
    const BuildableContainer container(seededTriangles());
    expectPinnedReports(container, {0xFE4B5FA650100195ull, 0xFDB81AFDC224CC0Dull},
                        [](const zvpTazuCode* code, WordHash& h)
                        {
                            std::mt19937 rng(9);
                            std::uniform_real_distribution<float> p(-10.0f, 110.0f), size(0.0f, 30.0f);
                            for (int i = 0; i < 400; ++i)
                            {
                                // z, y, x drawn in sequence: the order of a call's arguments is the
                                // compiler's.
                                const float lz = p(rng), ly = p(rng), lx = p(rng);
                                const zvVector4f lo(lx, ly, lz);
                                const float sz = size(rng), sy = size(rng), sx = size(rng);
                                zvVector4f hi;
                                hi.setAdd(lo, zvVector4f(sx, sy, sz));
                                for (zvUint32 k : boxKeys(code, zvAabb(lo, hi)))
                                {
                                    h.add(k);
                                }
                                h.add(0xFFFFFFFFu);
                            }
                        });
}
