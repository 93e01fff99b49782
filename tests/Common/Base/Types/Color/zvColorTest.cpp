/*
 * Checks how colours are packed into 32 bits, alpha in the top byte, then red, green and blue, and
 * how they are derived from floats, HSV, a palette, a spectrum and a random generator. The last
 * test feeds components outside 0 to 1 and expects messages.
 */
#include <Common/Base/Types/Color/zvColor.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Color, PackingAndPalette)
{
    EXPECT_EQ(zvColor::rgbaFromFloats(1, 0, 0, 1), 0xFFFF0000u);
    EXPECT_EQ(zvColor::rgbaFromFloats(0, 0, 0, 0), 0u);
    // Scaling truncates: 0.999 * 255 is 254.7, which becomes 0xFE and not 0xFF.
    EXPECT_EQ(zvColor::rgbaFromFloats(0.999f, 0, 0, 1), 0xFFFE0000u);
    EXPECT_EQ(zvColor::rgbaToUint32(0x12, 0x34, 0x56, 0x78), 0x78123456u);
    // The index wraps at 32, so 33 selects entry 1, as -31 does below. The second argument becomes
    // the alpha byte.
    EXPECT_EQ(zvColor::getPaletteColor(33, 0x80), 0x80FF0000u);
    EXPECT_EQ(zvColor::getPaletteColor(-31, 0xFF), 0xFFFF0000u); // -31 & 31 == 1
    EXPECT_EQ(zvColor::getPaletteColor(24, 0x01), 0x01202020u);
}

TEST(Color, HsvConversion)
{
    struct Row
    {
        float h, s, v, r, g, b;
    };
    // Hue covers a full turn from 0 to 1, so both ends give red. With saturation 0 the hue has no
    // effect and the value fills all three channels.
    const Row rows[] = {
        {0, 1, 1, 1, 0, 0},
        {1, 1, 1, 1, 0, 0},
        {1.0f / 3, 1, 1, 0, 1, 0},
        {2.0f / 3, 1, 1, 0, 0, 1},
        {0.5f, 0, 0.25f, 0.25f, 0.25f, 0.25f},
        {0.5f, 1, 0.5f, 0, 0.5f, 0.5f},
    };
    for (const Row& row : rows)
    {
        float r, g, b;
        zvColor::hsvToRgb(row.h, row.s, row.v, r, g, b);
        EXPECT_NEAR(r, row.r, 1e-6f) << row.h;
        EXPECT_NEAR(g, row.g, 1e-6f) << row.h;
        EXPECT_NEAR(b, row.b, 1e-6f) << row.h;
    }
    // Alpha 0.5 scales to 127.5 and is cut to 0x7F.
    EXPECT_EQ(zvColor::rgbaFromHsva(zvVector4f(0, 1, 1, 0.5f)), 0x7FFF0000u);
}

TEST(Color, SpectrumAndRandom)
{
    EXPECT_EQ(zvColor::getSpectrumColor(0.5f), 0xFF00FF7Fu);
    EXPECT_EQ(zvColor::getSpectrumColor(-1.0f), 0xFF000000u);
    EXPECT_EQ(zvColor::getSpectrumColor(2.0f), 0xFFFF0000u);
    // NaN gives the same opaque black as a value below the range, whereas one above it gives red.
    EXPECT_EQ(zvColor::getSpectrumColor(std::numeric_limits<float>::quiet_NaN()), 0xFF000000u);
    EXPECT_EQ(zvColor::getSpectrumColor(0.2f), 0xFF0000FFu);

    // Equal seeds give equal sequences, so b replays the draws of a. Separate declarators fix the
    // order red, green, blue, which calls written as function arguments would not.
    zvPseudoRandomGenerator a(0);
    zvPseudoRandomGenerator b(0);
    const float r = b.nextReal01(), g = b.nextReal01(), bl = b.nextReal01();
    EXPECT_EQ(zvColor::getRandomColor(a), zvColor::rgbaFromFloats(r, g, bl, 1.0f));
    EXPECT_EQ(zvColor::getRandomColor(a) >> 24, 0xFFu);
}

TEST(Color, OutOfRangeComponentsAreReported)
{
    zvTest::MessageCapture cap;
    zvColor::rgbaFromFloats(1.5f, 0, 0, 1);
    EXPECT_TRUE(cap.hasId(0x293C6824));
    EXPECT_TRUE(cap.contains("Color component is out of range!"));
    cap.clear();
    // The NaN component is reported and packed as 0, leaving opaque black.
    const zvUint32 c = zvColor::rgbaFromFloats(0, 0, std::nanf(""), 1);
    EXPECT_TRUE(cap.hasId(0x293FF0FE));
    EXPECT_EQ(c, 0xFF000000u);
    cap.clear();
    zvColor::rgbaFromHsva(zvVector4f(0, 2, 1, 1));
    EXPECT_TRUE(cap.hasId(0x3DF5F1A7));
}
