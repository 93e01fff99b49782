/*
 * Checks tyre marks at two levels: the ring that stores one wheel's points, and the updater that
 * turns a vehicle's skid energy into points in those rings. The ring tests write numbered points
 * and read them back oldest first. The updater test sets wheel contacts and energies by hand, runs
 * a single update and reads the strips, so no world has to step.
 */
#include <Rigidsim/Vehicle/TyreMarks/zvpTyremarksInfo.h>

#include <Support/zvTestSupport.h>

#include "zvpVehicleTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // The x coordinate serves as the point's number. The right side has y 1, which tells a written
    // point from an untouched slot, where y is 0. The strength travels in the fourth component of
    // both sides.
    zvpTyremarkPoint point(zvReal x, zvReal strength)
    {
        zvpTyremarkPoint p;
        p.m_pointLeft.set(x, 0, 0, strength);
        p.m_pointRight.set(x, 1, 0, strength);
        return p;
    }
} // namespace

TEST(zvpTyremarksWheel, RingOrderAndZeroStrengthRuns)
{
    zvpTyremarksWheel ring;
    ring.setNumPoints(3);
    ring.addTyremarkPoint(point(1, 10));
    // Index 0 is the oldest slot. After one write into three slots, the written point is the
    // newest, at index 2.
    EXPECT_EQ(0.0f, ring.getTyremarkPoint(0).m_pointRight.getComponent<1>()) << "unwritten slots first";
    for (int i = 2; i <= 4; i++)
        ring.addTyremarkPoint(point(zvReal(i), 10));
    // Four points went into three slots, so point 1 was overwritten and 2, 3, 4 remain in order.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(zvReal(i + 2), ring.getTyremarkPoint(i).m_pointLeft.getComponent<0>()) << i;

    // After a skid one point of strength 0, then none.
    ring.addTyremarkPoint(point(5, 0));
    // The newest stored point already has strength 0, so this one and the next are dropped.
    // Otherwise a rolling wheel would push the old skid out of the ring; instead 4 and 5 remain
    // the two newest.
    ring.addTyremarkPoint(point(6, 0));
    ring.addTyremarkPoint(point(7, 0));
    EXPECT_EQ(5.0f, ring.getTyremarkPoint(2).m_pointLeft.getComponent<0>());
    EXPECT_EQ(4.0f, ring.getTyremarkPoint(1).m_pointLeft.getComponent<0>());

    zvTest::MessageCapture capture;
    zvpTyremarksWheel empty;
    empty.setNumPoints(0);
    EXPECT_TRUE(capture.hasId(0x6203F15D));
    EXPECT_EQ(1, empty.m_numPoints) << "positions are taken modulo the count";
    // With a single slot the oldest and the newest point are the same, so index 0 returns what was
    // just written.
    empty.addTyremarkPoint(point(1, 5));
    EXPECT_EQ(1.0f, empty.getTyremarkPoint(0).m_pointLeft.getComponent<0>());
}

TEST(zvpTyremarksInfo, StrengthFollowsTheSkidEnergy)
{
    zvTest::CarWorld car;
    ASSERT_EQ(ZV_SUCCESS, car.m_vehicle->init());
    zvpTyremarksInfo marks(*car.m_vehicle->m_data, 4);
    marks.m_minTyremarkEnergy = 10.0f;
    marks.m_maxTyremarkEnergy = 60.0f;
    ASSERT_EQ(4, marks.m_tyremarksWheel.getSize());
    // Strength rises linearly from 0 at the minimum energy to 255 at the maximum and is clamped
    // outside: 35 gives (35 - 10) / (60 - 10) * 255 = 127.5, 5 stays at 0 and 100 stops at 255.
    const zvReal energies[4] = {5.0f, 10.0f, 35.0f, 100.0f};
    const zvReal strengths[4] = {0.0f, 0.0f, 127.5f, 255.0f};
    for (int i = 0; i < 4; i++)
    {
        zvpVehicleInstance::WheelInfo& w = car.m_vehicle->m_wheelsInfo[i];
        w.m_skidEnergyDensity = energies[i];
        w.m_contactPoint.setPosition(zvVector4f(0, 0, 0));
        w.m_contactPoint.setSeparatingNormal(zvVector4f(0, 1, 0));
    }
    car.m_chassis->setLinearVelocity(zvVector4f(0, 0, 6));
    marks.updateTyremarksInfo(0.5f, car.m_vehicle);
    zvpTyremarkPoint strip[4];
    // Starts at wheel 2, as the first two wheels have strength 0 and store nothing. The one point
    // stored is the newest, so it is the last entry of the strip.
    for (int i = 2; i < 4; i++)
    {
        marks.getWheelTyremarksStrips(car.m_vehicle, i, strip);
        const zvpTyremarkPoint& p = strip[3];
        EXPECT_NEAR(strengths[i], p.getTyremarkStrength(), 1e-3f) << i;
        // Right axis -x, width 0.2, lifted 0.05, moved by v dt = 3 along z.
        EXPECT_TRUE(p.m_pointLeft.allEqual<3>(zvVector4f(0.1f, 0.05f, 3.0f), zvSimdReal(1e-5f)));
        EXPECT_TRUE(p.m_pointRight.allEqual<3>(zvVector4f(-0.1f, 0.05f, 3.0f), zvSimdReal(1e-5f)));
    }
    // Strength 0 after nothing stored: the rings of the first two wheels stay empty.
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(0, marks.m_tyremarksWheel[i]->m_currentPosition) << i;
}
