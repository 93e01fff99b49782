/*
 * Pins down the 128 velocity candidates a character can choose from and the array that holds their
 * scores. Candidates come in 32 blocks of four: block 0 is computed from the current and desired
 * velocity, blocks 1 to 23 come from one of three byte templates picked by speed ratio, and blocks
 * 24 to 31 form a ring. A candidate's two coordinates are laid along the forward and right axes
 * given to init, which has to run before candidates are read.
 */
#include <Ai/Pathfinding/Character/LocalSteering/Sampling/zvaiVelocityCandidateGenerator.h>
#include <Ai/Pathfinding/Character/LocalSteering/Sampling/zvaiVelocityCandidateScores.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
    // Blocks 1 to 23 of the three templates as written in the product tables.
    const char* const s_high[23] = {"f7f2edea6a6c7074", "e8e8e8ea7a7f848a", "edf2f7ec8e929456", "e3dcd6d25b626b75",
                                    "d1d2d6dc7f89939c", "e3ecdfd2a3a8434c", "c8c1bcbb5663707f", "bcc1c8d28e9ba8b2",
                                    "dfcec0b4bb333e4c", "aba6a4a65c6d7f91", "abb4c0cea2b2c0cb", "bbab9f9525334456",
                                    "908e90956a7f94a8", "9fabbba4bacbd91a", "95887f792b3e5268", "77797f887f96acc0",
                                    "95a48b7dd3e41426", "716863613a50677f", "6368717d97aec4d8", "8b706258ea12253a",
                                    "514c4a4c51687f96", "51586270adc4d9ec", "f6f3f67f777f877f"};
    const char* const s_middle[23] = {"c5c3c0bd7f7b7979", "bab8babd7b7f8385", "c0c3d0cc85837f75", "c4b9b1ad6f6f757f",
                                      "b1b9c4cc898f8f89", "ded8c8b57f6d6161", "a59fa5b56d7f919d", "c8d8efe59d917f63",
                                      "cdb0988e5151637f", "98b0cde59badad9b", "e5c6a78c473c4052", "7d7d8ca76f8facbe",
                                      "c6e5c1a2c2b7272b", "877267673a526f8f", "7287a2c1acc4d3d7", "9d81695915223751",
                                      "505059696f8fadc7", "819d725bdce90e22", "4a3d37373954708e", "3d4a5b72aac5dcf0",
                                      "3e3127201c30455c", "1c1c2027738ba2b9", "313e7f7fcee27f7f"};
    const char* const s_low[23] = {"807f7e7e7e7e7e7f", "7e7e7f807f808080", "80817e7c7f7b7b7c", "7b7c7e817f828383",
                                   "8383817a807e7677", "76767a817c828788", "8688867c857f796e", "726e727c747f8a90",
                                   "878f8f878e857970", "7266667268768896", "8493999399907f6e", "8462596265677f97",
                                   "7892a3a3a4a08c72", "92784f4f5e5a6d91", "6588a6b2acb2a07f", "a688653c5e4c527f",
                                   "4c73a1beaac1b996", "bea1734c68453d54", "2f548ec09cc9d3b6", "d4c08e547f482b35",
                                   "2f2f6db362c2e6da", "e2e2b36da35b2418", "2f167f7f3c7f7f7f"};

    // Each snprintf writes two digits and a terminator that the next call overwrites. The last
    // terminator lands in text[16], which is why the buffer holds 17.
    std::string blockHex(const zvUint8* bytes)
    {
        char text[17];
        for (int i = 0; i < 8; ++i)
            std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
        return text;
    }

    zvaiVelocityCandidateGenerator makeGenerator(zvReal maxSpeed, zvReal desiredSpeed,
                                                 const zvVector4f& velocity = zvVector4f(0, 0, 0))
    {
        zvaiVelocityCandidateGenerator g;
        // Forward is x and right is -y, which is forward cross up for an up axis of z. The y
        // component of a velocity therefore has the opposite sign of its right coordinate.
        g.init(zvVector4f(1, 0, 0), zvVector4f(0, -1, 0), velocity, zvSimdReal(maxSpeed), zvSimdReal(desiredSpeed));
        return g;
    }
} // namespace

TEST(zvaiVelocityCandidateGeneratorTest, TemplatesMatchTheTablesByteForByte)
{
    const char* const* tables[3] = {s_high, s_middle, s_low};
    const zvaiVelocityCandidateGenerator::TemplateKind kinds[3] = {
        zvaiVelocityCandidateGenerator::TEMPLATE_HIGH_SPEED, zvaiVelocityCandidateGenerator::TEMPLATE_MIDDLE_SPEED,
        zvaiVelocityCandidateGenerator::TEMPLATE_LOW_SPEED};
    for (int t = 0; t < 3; ++t)
    {
        const zvUint8* bytes = zvaiVelocityCandidateGenerator::getTemplate(kinds[t]);
        EXPECT_EQ(0u, reinterpret_cast<zvUlong>(bytes) & 3u);
        // Block 0 holds only 127, which decodes to zero; its four candidates come from
        // getBlock0Coordinates instead.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(0x7F, bytes[i]) << t;
        for (int b = 1; b <= 23; ++b)
            EXPECT_EQ(tables[t][b - 1], blockHex(bytes + 8 * b)) << "template " << t << " block " << b;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(0, bytes[8 * 32 + i]) << t;
        // The ring: candidate 96 + k at -174.375 + k * 11.25 degrees, F towards R.
        for (int k = 0; k < 32; ++k)
        {
            const double angle = (-174.375 + 11.25 * k) * 3.14159265358979323846 / 180.0;
            // A block stores four forward bytes, then four right bytes. For k = 5 the candidate is
            // 101, in block 25, lane 1: its angle is -118.125 degrees and its bytes sit at offsets
            // 201 and 205.
            const int block = 24 + k / 4, lane = k % 4;
            EXPECT_EQ(int(std::lround(127.0 * (1.0 + std::cos(angle)))), bytes[8 * block + lane]) << t << " " << k;
            EXPECT_EQ(int(std::lround(127.0 * (1.0 + std::sin(angle)))), bytes[8 * block + 4 + lane]) << t << " " << k;
        }
    }
}

TEST(zvaiVelocityCandidateGeneratorTest, DecodesAByteAsItsValueOver127MinusOne)
{
    // The byte for exactly 1 is 254, not 255, and 127 stands for 0, so the scale is symmetric
    // about zero; 200 gives about 0.575.
    const zvUint8 bytes[4] = {0, 127, 254, 200};
    const zvVector4f v = zvaiVelocityCandidateGenerator::decode(bytes);
    EXPECT_FLOAT_EQ(-1.0f, v.getComponent<0>());
    EXPECT_NEAR(0.0f, v.getComponent<1>(), 1e-6f);
    EXPECT_NEAR(1.0f, v.getComponent<2>(), 1e-6f);
    EXPECT_NEAR(200.0f / 127.0f - 1.0f, v.getComponent<3>(), 1e-6f);
}

TEST(zvaiVelocityCandidateGeneratorTest, TheDesiredToMaximumSpeedRatioPicksTheTemplate)
{
    // NaN fails every ordered comparison, so the choice has to be laid out such that failing them
    // ends at the low-speed template.
    const zvReal nan = std::numeric_limits<zvReal>::quiet_NaN();
    // A ratio of 0.25 already picks the middle template, and ratios above 1, such as 9 / 4 = 2.25,
    // stay with the fastest. Multiplying by 4 is exact in binary floating point, so the row values
    // carry no extra rounding near the limits.
    struct Row
    {
        zvReal desired;
        zvaiVelocityCandidateGenerator::TemplateKind kind;
    } rows[] = {{0.2f * 4.0f, zvaiVelocityCandidateGenerator::TEMPLATE_LOW_SPEED},
                {0.25f * 4.0f, zvaiVelocityCandidateGenerator::TEMPLATE_MIDDLE_SPEED},
                {0.78f * 4.0f, zvaiVelocityCandidateGenerator::TEMPLATE_MIDDLE_SPEED},
                {0.7853982f * 4.0f, zvaiVelocityCandidateGenerator::TEMPLATE_HIGH_SPEED},
                {4.0f, zvaiVelocityCandidateGenerator::TEMPLATE_HIGH_SPEED},
                {9.0f, zvaiVelocityCandidateGenerator::TEMPLATE_HIGH_SPEED},
                {nan, zvaiVelocityCandidateGenerator::TEMPLATE_LOW_SPEED}};
    for (const Row& row : rows)
    {
        const zvaiVelocityCandidateGenerator g = makeGenerator(4.0f, row.desired);
        EXPECT_EQ(zvaiVelocityCandidateGenerator::getTemplate(row.kind), g.getTemplate()) << row.desired;
    }
}

TEST(zvaiVelocityCandidateGeneratorTest, BlockZeroHoldsCurrentDesiredHeadingAndStop)
{
    // F = x, R = -y; current velocity (1, -1): F component 1, R component 1.
    const zvaiVelocityCandidateGenerator g = makeGenerator(2.0f, 3.0f, zvVector4f(1, -1, 0));
    zvVector4f velocity;
    g.getCandidateVelocity(0, velocity);
    EXPECT_NEAR(1.0f, velocity.getComponent<0>(), 1e-6f);
    EXPECT_NEAR(-1.0f, velocity.getComponent<1>(), 1e-6f);
    // Desired speed above the maximum still gives exactly s_d F.
    g.getCandidateVelocity(1, velocity);
    EXPECT_EQ(3.0f, velocity.getComponent<0>());
    EXPECT_EQ(0.0f, velocity.getComponent<1>());
    EXPECT_EQ(0.0f, velocity.getComponent<3>());
    // Candidate 2 keeps the current direction at the desired speed: (1, -1) stretched to length 3
    // is about (2.121, -2.121).
    g.getCandidateVelocity(2, velocity);
    EXPECT_NEAR(3.0f, velocity.length<3>().getReal(), 1e-4f);
    EXPECT_NEAR(velocity.getComponent<0>(), -velocity.getComponent<1>(), 1e-5f);
    g.getCandidateVelocity(3, velocity);
    EXPECT_TRUE(velocity.allExactlyEqual<4>(zvVector4f(0, 0, 0, 0)));

    // At rest the heading candidate is the stop candidate too.
    const zvaiVelocityCandidateGenerator rest = makeGenerator(2.0f, 1.0f);
    zvVector4f i, k;
    // The four lanes of i and k belong to candidates 0 to 3, so component 2 is the heading
    // candidate. With no current direction to normalise, it has to come out as zero and not as
    // NaN.
    rest.getBlock0Coordinates(0, i, k);
    EXPECT_EQ(0.0f, i.getComponent<0>());
    EXPECT_EQ(0.0f, k.getComponent<0>());
    EXPECT_EQ(0.0f, i.getComponent<2>());
    EXPECT_EQ(0.0f, k.getComponent<2>());
}

TEST(zvaiVelocityCandidateGeneratorTest, RingCandidatesLieOnTheUnitRingInEveryTemplate)
{
    // With a maximum speed of 1 these speeds equal the ratios, so they select the low, middle and
    // high template in turn.
    for (zvReal desired : {0.1f, 0.5f, 1.0f})
    {
        const zvaiVelocityCandidateGenerator g = makeGenerator(1.0f, desired);
        for (int k = 0; k < 32; ++k)
        {
            zvVector4f velocity;
            g.getCandidateVelocity(96 + k, velocity);
            // The tolerance of 0.006 covers the byte encoding: rounding to steps of 1/127 is off
            // by at most about 0.0039.
            const double angle = (-174.375 + 11.25 * k) * 3.14159265358979323846 / 180.0;
            // Velocity = I F + K R with F = x and R = -y.
            EXPECT_NEAR(std::cos(angle), velocity.getComponent<0>(), 0.006) << k;
            EXPECT_NEAR(std::sin(angle), -velocity.getComponent<1>(), 0.006) << k;
        }
    }
}

TEST(zvaiVelocityCandidateGeneratorTest, BlockVelocitiesAgreeWithSingleCandidates)
{
    const zvaiVelocityCandidateGenerator g = makeGenerator(3.0f, 2.0f, zvVector4f(0.5f, 0.25f, 0));
    // Block 0 takes part too, so computed and table-driven candidates are both compared across the
    // two ways of reading them.
    for (int b = 0; b < 32; ++b)
    {
        zvFourTransposedPoints block;
        g.getBlockVelocities(b, block);
        zvVector4f p[4];
        block.extract(p[0], p[1], p[2], p[3]);
        for (int lane = 0; lane < 4; ++lane)
        {
            zvVector4f single;
            g.getCandidateVelocity(4 * b + lane, single);
            EXPECT_TRUE(single.allEqual<3>(p[lane], zvSimdReal(1e-5f))) << b << " " << lane;
        }
    }
}

TEST(zvaiVelocityCandidateGeneratorTest, InitReportsBadAxes)
{
    zvTest::MessageCapture capture;
    zvaiVelocityCandidateGenerator g;
    // Forward has length 2 and is parallel to right; right itself has length 1, and 0x1038EC72
    // stays silent. Velocity and speeds are zero in both calls to init, and the second reports
    // nothing, so the messages are about the axes.
    g.init(zvVector4f(2, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 0, 0), zvSimdReal(0.0f), zvSimdReal(0.0f));
    EXPECT_TRUE(capture.hasId(0x1038EC71));
    EXPECT_FALSE(capture.hasId(0x1038EC72));
    EXPECT_TRUE(capture.hasId(0x1038EC73));
    EXPECT_TRUE(capture.hasId(0x1038EC74));
    EXPECT_TRUE(capture.hasId(0x1038EC75));
    capture.clear();
    g.init(zvVector4f(0, 0, 0), zvVector4f(0, 0, 0), zvVector4f(0, 0, 0), zvSimdReal(0.0f), zvSimdReal(0.0f));
    EXPECT_EQ(0, capture.count("[0x")) << capture.text();
    zvVector4f i, k;
    // Each accessor reports a block that belongs to the other: block 1 is not computed from the
    // velocities, and block 0 is not read from a template.
    g.getBlock0Coordinates(1, i, k);
    EXPECT_TRUE(capture.hasId(0x3D7BE513));
    g.getTemplateBlockCoordinates(0, i, k);
    EXPECT_TRUE(capture.hasId(0x3D7BE514));
}

TEST(zvaiVelocityCandidateScoresTest, FillReadWriteAndCompare)
{
    zvaiVelocityCandidateScores a, b;
    EXPECT_EQ(128, a.getSize());
    EXPECT_EQ(32, a.getNumBlocks());
    a.fill(2.0f);
    b.fill(2.0f);
    EXPECT_TRUE(a.isApproximatelyEqual(b));
    // A difference of 0.0005 fails the plain comparison but passes the one given a count, so the
    // latter is the looser of the two.
    b.set(7, 2.0005f);
    EXPECT_FALSE(a.isApproximatelyEqual(b));
    EXPECT_TRUE(a.isApproximatelyEqual(b, 128));
    // A difference of 0.002 is too much even for the looser comparison. It sits at index 9, so
    // comparing the first 8 scores does not see it, while comparing 12 does.
    b.set(9, 2.002f);
    EXPECT_TRUE(a.isApproximatelyEqual(b, 8));
    EXPECT_FALSE(a.isApproximatelyEqual(b, 12));
    EXPECT_FLOAT_EQ(2.0005f, b.get(7));
    zvTest::MessageCapture capture;
    EXPECT_EQ(0.0f, b.get(128));
    EXPECT_TRUE(capture.contains("i >= 0 && i < m_size"));
    b.set(-1, 5.0f);
    EXPECT_TRUE(b.isApproximatelyEqual(b, 128));
    // The counts used above, 8, 12 and 128, are whole blocks of four; 6 is not and gets reported.
    a.isApproximatelyEqual(b, 6);
    EXPECT_TRUE(capture.hasId(0x6A4FFAF2));
}
