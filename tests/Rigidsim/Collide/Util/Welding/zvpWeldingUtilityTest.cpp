#include <Rigidsim/Collide/Util/Welding/zvpWeldingUtility.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    const float s_pi = 3.14159265358979f;
}

TEST(zvpWeldingUtility, CalcWeldingInfoSectors)
{
    const struct
    {
        float angle;
        int sector;
    } cases[] = {{0.0f, 15}, {-s_pi, 0}, {s_pi, 30}, {1e-4f, 15}, {-1e-4f, 15}, {0.21f, 16}, {-0.21f, 14}, {3.0f, 29}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(zvpWeldingUtility::calcWeldingInfo(c.angle), c.sector) << c.angle;
    }
    zvTest::MessageCapture cap;
    EXPECT_EQ(zvpWeldingUtility::calcWeldingInfo(4.0f), 30);
    EXPECT_EQ(zvpWeldingUtility::calcWeldingInfo(std::nanf("")), 30);
    EXPECT_EQ(cap.countId(0xAF730364), 2);
}

TEST(zvpWeldingUtility, TableWithZeroThresholds)
{
    zvpWeldingUtility::initWeldingTable(0.0f, 0.0f);
    for (int i = 15; i < 30; ++i)
    {
        const zvpWeldingUtility::SinCosTableEntry& e = zvpWeldingUtility::s_sinCosTable[i];
        const float theta = zvpWeldingUtility::getSectorAngle(i);
        EXPECT_NEAR(e.m_cosAccept0, std::cos(theta), 1e-5f) << i;
        EXPECT_NEAR(e.m_sinAccept0, std::sin(theta), 1e-5f) << i;
        EXPECT_NEAR(e.m_cosSnap0, std::cos(theta), 1e-5f) << i;
        EXPECT_NEAR(e.m_cosSnap1, -1.0f, 1e-5f) << i;
        EXPECT_EQ(e.m_cosAccept1, -1.0f) << i;
        EXPECT_EQ(e.m_sinAccept1, 0.0f) << i;
    }
    const zvpWeldingUtility::SinCosTableEntry& flat = zvpWeldingUtility::s_sinCosTable[15];
    EXPECT_EQ(zvpWeldingUtility::getSectorAngle(15), 0.0f);
    EXPECT_NEAR(flat.m_cosAccept0, 1.0f, 1e-6f);
    EXPECT_NEAR(flat.m_cosSnap0, 1.0f, 1e-6f);
    // A concave neighbour: accept-0 is the face itself, accept-1 the folded-back direction.
    const zvpWeldingUtility::SinCosTableEntry& concave = zvpWeldingUtility::s_sinCosTable[10];
    const float t = s_pi - std::fabs(zvpWeldingUtility::getSectorAngle(10));
    EXPECT_EQ(concave.m_cosAccept0, 1.0f);
    EXPECT_NEAR(concave.m_cosAccept1, std::cos(t), 1e-5f);
    EXPECT_NEAR(concave.m_sinAccept1, std::sin(t), 1e-5f);
    EXPECT_EQ(zvpWeldingUtility::getEntry(31), nullptr);
    EXPECT_EQ(zvpWeldingUtility::getEntry(-1), nullptr);
}
