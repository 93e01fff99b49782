#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuMachine.h>

#include "../zvpTazuTestCodes.h"
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

using namespace zvTazuTest;
typedef std::vector<zvUint32> Keys;

namespace
{
    struct Result
    {
        Keys partial;
        Keys inside;
    };

    Result planes(const zvpTazuCode* code, const std::vector<zvVector4f>& p, bool ranges = false)
    {
        zvpTazuPlanesQueryInput in;
        in.m_numPlanes = int(p.size());
        in.m_planes = p.data();
        zvArray<zvpTazuPrimitiveInfo> partial, inside;
        if (ranges)
            zvpTazuMachine_queryPlanesRanges(code, in, partial, inside);
        else
            zvpTazuMachine_queryPlanes(code, in, partial, inside);
        return {keys(partial), keys(inside)};
    }

    Result sphere(const zvpTazuCode* code, const zvVector4f& s, bool ranges = false)
    {
        zvArray<zvpTazuPrimitiveInfo> partial, inside;
        if (ranges)
            zvpTazuMachine_querySphereRanges(code, s, partial, inside);
        else
            zvpTazuMachine_querySphere(code, s, partial, inside);
        return {keys(partial), keys(inside)};
    }

    // Box x in [0, 10], then terminal 1.
    const std::vector<zvUint8> kBoxed = {0x26, 0, 10, 0x31};
    // Box [0, 3] x [0, 4] x [0, 0], then terminal 1.
    const std::vector<zvUint8> kCorner = {0x26, 0, 3, 0x27, 0, 4, 0x28, 0, 0, 0x31};
    // x split at 128 into two leaves bounded on x, then a y split in the high side.
    const std::vector<zvUint8> kTree = {0x10, 0x80, 0x80, 0x04, 0x26, 10, 20, 0x31, 0x11, 0x80, 0x80, 0x04,
                                        0x26, 140, 150, 0x32, 0x27, 200, 210, 0x33};
}

TEST(TazuMachine, NoPlanesAndSimpleClassifications)
{
    // Without planes every child box is inside; a root terminal comes out partial.
    const Result all = planes(Code(kTree), {});
    EXPECT_EQ(all.inside, (Keys{2, 3, 1}));
    EXPECT_TRUE(all.partial.empty());
    EXPECT_EQ(planes(Code({0x35}), {}).partial, Keys{5});

    Code boxed(kBoxed);
    // Inside when x > 10: the box's nearest point lies on the plane, so it is outside.
    EXPECT_EQ(planes(boxed, {zvVector4f(-1, 0, 0, 10)}).partial, Keys{});
    // Inside when x > 9.5: crossing, walked to its terminal.
    EXPECT_EQ(planes(boxed, {zvVector4f(-1, 0, 0, 9.5f)}).partial, Keys{1});
    // Inside when x < 20: wholly inside, handed over.
    const Result in = planes(boxed, {zvVector4f(1, 0, 0, -20)});
    EXPECT_EQ(in.inside, Keys{1});
    EXPECT_TRUE(in.partial.empty());
    // The range form of a single terminal gives its key twice.
    EXPECT_EQ(planes(boxed, {zvVector4f(1, 0, 0, -20)}, true).inside, (Keys{1, 1}));
}

TEST(TazuMachine, PlaneGroupsAndTheirLimit)
{
    Code tree(kTree);
    // x < 145, y > 205 and z < 250: the leaf at y [0, 128] is outside, the others cross.
    const std::vector<zvVector4f> three = {zvVector4f(1, 0, 0, -145), zvVector4f(0, -1, 0, 205),
                                           zvVector4f(0, 0, 1, -250)};
    std::vector<zvVector4f> four = three;
    four.push_back(three[0]);
    const Result r3 = planes(tree, three);
    const Result r4 = planes(tree, four);
    EXPECT_EQ(r3.partial, r4.partial);
    EXPECT_EQ(r3.inside, r4.inside);
    // Crossing children: the high one first.
    EXPECT_EQ(r3.partial, (Keys{3, 1}));

    zvTest::MessageCapture cap;
    std::vector<zvVector4f> many(32, zvVector4f(0, 0, 0, -1));
    // 32 planes fit: reported, still answered.
    EXPECT_EQ(planes(tree, many).inside, (Keys{2, 3, 1}));
    EXPECT_TRUE(cap.hasId(0x4FCA669D));
    EXPECT_TRUE(cap.contains("Maximum number of planes exceeded"));
    // More cannot be held: reported, no keys.
    cap.clear();
    many.push_back(zvVector4f(0, 0, 0, -1));
    const Result over = planes(tree, many);
    EXPECT_TRUE(over.inside.empty() && over.partial.empty());
    EXPECT_TRUE(cap.hasId(0x4FCA669D));
}

TEST(TazuMachine, SphereBoundariesAreStrictInsideAndInclusiveOutside)
{
    Code corner(kCorner);
    // The farthest corner (3, 4, 0) exactly on the surface: not inside, so walked.
    EXPECT_EQ(sphere(corner, zvVector4f(0, 0, 0, 5)).partial, Keys{1});
    EXPECT_EQ(sphere(corner, zvVector4f(0, 0, 0, 5.5f)).inside, Keys{1});
    // The nearest point (0, 2, 0) exactly at the radius: not outside.
    EXPECT_EQ(sphere(corner, zvVector4f(-5, 2, 0, 5)).partial, Keys{1});
    const Result miss = sphere(corner, zvVector4f(-5, 2, 0, 4.9f));
    EXPECT_TRUE(miss.partial.empty() && miss.inside.empty());
    EXPECT_EQ(sphere(corner, zvVector4f(0, 0, 0, 5.5f), true).inside, (Keys{1, 1}));
}

TEST(TazuMachine, DiagonalSplitsNeverCullAndRescalesMoveTheFrame)
{
    // A diagonal split walks both children with the parent's box.
    Code diag({0x17, 0x00, 0xFF, 0x01, 0x31, 0x32});
    EXPECT_EQ(planes(diag, {zvVector4f(1, 0, 0, -1)}).partial, (Keys{1, 2}));
    // Rescale by 2 with (4, 0, 0): bounds 16 .. 20 of the new frame are world x 8 .. 9.
    Code fine({0x02, 0x04, 0x00, 0x00, 0x26, 16, 20, 0x33});
    EXPECT_EQ(planes(fine, {zvVector4f(1, 0, 0, -9.5f)}).inside, Keys{3});
    EXPECT_EQ(planes(fine, {zvVector4f(1, 0, 0, -7.5f)}).inside, Keys{});
}
