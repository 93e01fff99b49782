#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuEarlyExitObbVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuSphereVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuIntAabbVirtualMachine.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>

#include "../zvpTazuTestCodes.h"
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace zvTazuTest;
typedef std::vector<zvUint32> Keys;

namespace
{
    zvTransformf rotatedZ45(const zvVector4f& centre)
    {
        zvTransformf t;
        t.setIdentity();
        const zvReal c = std::sqrt(0.5f);
        t.getRotation().setColumn<0>(zvVector4f(c, c, 0));
        t.getRotation().setColumn<1>(zvVector4f(-c, c, 0));
        t.setTranslation(centre);
        return t;
    }

    zvTransformf at(const zvVector4f& centre)
    {
        zvTransformf t;
        t.setIdentity();
        t.setTranslation(centre);
        return t;
    }

    Keys sphereKeys(const zvpTazuCode* code, const zvVector4f& sphere)
    {
        zvArray<zvpTazuPrimitiveInfo> out;
        zvpTazuSphereVirtualMachine_querySphere(code, sphere, out);
        return keys(out);
    }
}

TEST(TazuEarlyExitObbVirtualMachine, DiagonalSplitsUseTheEnlargedSphere)
{
    // x + y split, high child (terminal 5) above 2 x 25 = 50; low child a bare return.
    Code code({0x17, 0x10, 25, 0x01, 0x00, 0x35});
    // A square of half 4 rotated 45 degrees at (20, 20): its bounding box
    // reaches x + y = 52, its sphere (radius 5.66 -> 6, enlarged to 10) 50.
    const zvTransformf t = rotatedZ45(zvVector4f(20.5f, 20.5f, 5));
    const zvVector4f half(4.0f, 4.0f, 0.0f);
    zvArray<zvpTazuPrimitiveInfo> viaBox;
    zvpTazuObbVirtualMachine_queryObb(code, t, half, 0.0f, viaBox);
    EXPECT_EQ(keys(viaBox), Keys{5});
    EXPECT_FALSE(zvpTazuEarlyExitObbVirtualMachine_queryObb(code, t, half, 0.0f));
    EXPECT_TRUE(zvpTazuEarlyExitObbVirtualMachine_queryObb(code, rotatedZ45(zvVector4f(21.5f, 20.5f, 5)), half, 0.0f));
}

TEST(TazuEarlyExitObbVirtualMachine, ThreeAxisSplitsUseFourRadii)
{
    // x + y + z, high child above 3 x 22 = 66. A point-like box at (20.5, 20.5, 20.5):
    // centre sum 60, radius 1 unit, enlarged to 4: 64 does not pass 66, and 3 x 21 = 63 it does.
    const zvVector4f half(0.01f, 0.01f, 0.01f);
    const zvTransformf t = at(zvVector4f(20.5f, 20.5f, 20.5f));
    EXPECT_FALSE(zvpTazuEarlyExitObbVirtualMachine_queryObb(Code({0x19, 0x00, 22, 0x01, 0x00, 0x35}), t, half, 0.0f));
    EXPECT_TRUE(zvpTazuEarlyExitObbVirtualMachine_queryObb(Code({0x19, 0x00, 21, 0x01, 0x00, 0x35}), t, half, 0.0f));
}

TEST(TazuEarlyExitObbVirtualMachine, StopsAtTheFirstTerminal)
{
    zvTest::MessageCapture cap;
    // The high child is an invalid opcode: walking it would report.
    Code code({0x10, 0xFF, 0x00, 0x01, 0x31, 0xFF});
    EXPECT_TRUE(zvpTazuEarlyExitObbVirtualMachine_queryObb(code, at(zvVector4f(128, 128, 128)),
                                                           zvVector4f(200, 200, 200), 0.0f));
    EXPECT_TRUE(cap.lines().empty());
    // A box in the gap of a split still walks the low child.
    Code gap({0x10, 10, 20, 0x01, 0x31, 0x00});
    EXPECT_TRUE(
        zvpTazuEarlyExitObbVirtualMachine_queryObb(gap, at(zvVector4f(15, 5, 5)), zvVector4f(1, 1, 1), 0.0f));
    EXPECT_FALSE(zvpTazuEarlyExitObbVirtualMachine_queryObb(Code({0x10, 10, 20, 0x01, 0x00, 0x32}),
                                                            at(zvVector4f(15, 5, 5)), zvVector4f(1, 1, 1), 0.0f));
}

TEST(TazuSphereVirtualMachine, TouchingEntersTheHighChildAndRadiusZeroIsOneUnit)
{
    // Sphere of radius 0 at x = 20.5: centre cell 20, radius one unit, so it reaches 21.
    EXPECT_EQ(sphereKeys(Code({0x10, 0x00, 21, 0x01, 0x31, 0x32}), zvVector4f(20.5f, 5, 5, 0)), Keys{2});
    // Not reaching the high child continues in the low child untested.
    EXPECT_EQ(sphereKeys(Code({0x10, 0x00, 22, 0x01, 0x31, 0x32}), zvVector4f(20.5f, 5, 5, 0)), Keys{1});
    // Both when the low bound is reached too.
    EXPECT_EQ(sphereKeys(Code({0x10, 19, 21, 0x01, 0x31, 0x32}), zvVector4f(20.5f, 5, 5, 0)), (Keys{1, 2}));
    // Diagonal x + y + z: c + 4 r against 3 b2 (60 + 4 = 64 = 3 x 21.33): 3 x 21 = 63 entered, 3 x 22 not.
    EXPECT_EQ(sphereKeys(Code({0x19, 0x00, 21, 0x01, 0x31, 0x32}), zvVector4f(20.5f, 20.5f, 20.5f, 0)), Keys{2});
    EXPECT_EQ(sphereKeys(Code({0x19, 0x00, 22, 0x01, 0x31, 0x32}), zvVector4f(20.5f, 20.5f, 20.5f, 0)), Keys{1});
}

TEST(TazuSphereVirtualMachine, BoundsAndRescaleFollowTheSphere)
{
    // Bounds on y [30, 40]: a sphere at y 20 with radius 5 misses, radius 12 reaches.
    Code bounds({0x27, 30, 40, 0x35});
    EXPECT_EQ(sphereKeys(bounds, zvVector4f(5, 20.5f, 5, 5)), Keys{});
    EXPECT_EQ(sphereKeys(bounds, zvVector4f(5, 20.5f, 5, 12)), Keys{5});
    // 24-bit bounds test the full-precision values.
    Code bounds24({0x2A, 0x1E, 0x00, 0x00, 0x28, 0x00, 0x00, 0x36});
    EXPECT_EQ(sphereKeys(bounds24, zvVector4f(5, 20.5f, 5, 9.0f)), Keys{});
    EXPECT_EQ(sphereKeys(bounds24, zvVector4f(5, 20.5f, 5, 9.6f)), Keys{6});
    // Rescale by 4 with (1, 0, 0): frame x = 16 x - 16; a split there at 80 is world x 6.
    Code fine({0x04, 0x01, 0x00, 0x00, 0x10, 0x00, 80, 0x01, 0x31, 0x32});
    EXPECT_EQ(sphereKeys(fine, zvVector4f(6.5f, 5, 5, 0.1f)), Keys{2});
    EXPECT_EQ(sphereKeys(fine, zvVector4f(5.5f, 5, 5, 0.1f)), Keys{1});
}
