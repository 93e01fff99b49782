/*
 * Feeds two collectors by hand and checks what they keep. The flag collector raises its early-out
 * on the first pair and must warn on a second; the contact collector takes only points strictly
 * closer than the one it holds. Both must be empty again after reset().
 */
#include <Rigidsim/Collide/Query/Collector/BodyPairCollector/zvpFlagCdBodyPairCollector.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPoint.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(zvpFlagCdBodyPairCollector, SecondPairWarnsAndKeepsTheFlag)
{
    zvpFlagCdBodyPairCollector c;
    const zvpCdBody body;
    zvTest::MessageCapture cap;
    c.addCdBodyPair(body, body);
    EXPECT_EQ(1u, c.m_earlyOut);
    EXPECT_EQ(0, cap.countId(0x5B0B0A20));
    c.addCdBodyPair(body, body);
    EXPECT_EQ(1u, c.m_earlyOut);
    EXPECT_EQ(1,
              cap.count("Warning: Internal inefficiency, this collector has already 'early outted' so you shouldn't be "
                        "getting more hits."));
    c.reset();
    EXPECT_EQ(0u, c.m_earlyOut);
}

TEST(zvpSimpleClosestContactCollector, KeepsTheFirstOfTheClosest)
{
    zvpSimpleClosestContactCollector c;
    zvUint32 bits;
    // Compared by bits to pin the exact start value: 0x7F7FFFEE is 3.40282e38f, 17 float steps
    // below FLT_MAX.
    std::memcpy(&bits, &c.m_earlyOutDistance, 4);
    EXPECT_EQ(0x7F7FFFEEu, bits);
    EXPECT_FALSE(c.hasHit());

    zvpCdPoint p{};
    auto add = [&](float x, float distance)
    {
        p.m_contact.setPosition(zvVector4f(x, 0, 0));
        p.m_contact.setSeparatingNormal(zvVector4f(0, 0, 1, distance));
        c.addCdPoint(p);
    };
    // 0.5 enters; 0.7 and the second 0.5 are not below it, so x stays 1 until 0.2 arrives.
    add(1, 0.5f);
    add(2, 0.7f);
    add(3, 0.5f);
    EXPECT_TRUE(c.hasHit());
    EXPECT_EQ(1.0f, c.m_hitPoint.getPosition().getComponent(0)) << "farther and equal points are ignored";
    add(4, 0.2f);
    EXPECT_EQ(4.0f, c.m_hitPoint.getPosition().getComponent(0));
    EXPECT_EQ(0.2f, c.m_earlyOutDistance);
    c.reset();
    EXPECT_FALSE(c.hasHit());
    EXPECT_EQ(3.40282e38f, c.m_hitPoint.getSeparatingNormal().getComponent(3));
}
