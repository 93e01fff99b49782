/*
 * Checks how init on a zvpVehicleData turns wheel descriptions into derived data: wheel counts per
 * axle and the chassis's inverse friction inertia. A case fills in an orientation, a wheel count
 * and a list of wheel entries, then passes init the suspension's wheel list and the chassis of a
 * CarWorld. Captured message ids tell the outcomes apart: some reports leave init successful,
 * while a bad wheel description makes it fail with the data still uninitialised.
 */
#include <Rigidsim/Vehicle/zvpVehicleData.h>

#include <Support/zvTestSupport.h>
#include <Support/zvpTestWorld.h>

#include "zvpVehicleTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    zvpVehicleData::WheelComponentParams wheelOnAxle(int axle)
    {
        zvpVehicleData::WheelComponentParams w = {};
        w.m_radius = 0.4f;
        w.m_axle = zvInt8(axle);
        return w;
    }

    struct DataCase
    {
        std::vector<int> m_axles;
        // Expected counts indexed by axle number, so the length is the highest axle plus one: a
        // single wheel on axle 3 gives {0, 0, 0, 1}.
        std::vector<int> m_perAxle;
    };
} // namespace

TEST(zvpVehicleData, AxleCountsAndFrictionInverseInertia)
{
    zvTest::CarWorld car;
    const zvReal massInv = car.m_chassis->getMotion()->getMassInv().getReal();
    for (const DataCase& c : {DataCase{{0, 0, 1, 1}, {2, 2}}, DataCase{{3}, {0, 0, 0, 1}}})
    {
        zvTest::MessageCapture capture;
        zvpVehicleData data;
        data.m_chassisOrientation.setIdentity();
        data.m_numWheels = zvInt8(c.m_axles.size());
        for (int a : c.m_axles)
            data.m_wheelParams.pushBack(wheelOnAxle(a));
        ASSERT_EQ(ZV_SUCCESS, data.init(car.m_vehicle->m_suspension->m_wheelParams, car.m_chassis));
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        ASSERT_EQ(int(c.m_perAxle.size()), data.m_numWheelsPerAxle.getSize());
        for (int i = 0; i < data.m_numWheelsPerAxle.getSize(); i++)
            EXPECT_EQ(c.m_perAxle[i], data.m_numWheelsPerAxle[i]);
        // Default factors: only the yaw part, |column 0| = (1, 0, 0).
        EXPECT_FLOAT_EQ(massInv, data.m_chassisFrictionInertiaInvDiag.getComponent<0>());
        EXPECT_EQ(0.0f, data.m_chassisFrictionInertiaInvDiag.getComponent<1>());
        EXPECT_EQ(0.0f, data.m_chassisFrictionInertiaInvDiag.getComponent<2>());
        // The fourth component holds the inverse mass itself, beside the three rotational ones.
        EXPECT_FLOAT_EQ(massInv, data.m_chassisFrictionInertiaInvDiag.getComponent<3>());
    }

    // A longer axle array keeps its length, the extra entries cleared.
    zvpVehicleData data;
    data.m_chassisOrientation.setIdentity();
    data.m_numWheels = 1;
    data.m_wheelParams.pushBack(wheelOnAxle(0));
    // The stale sevens show that init overwrites the counts instead of adding to them: one wheel
    // on axle 0 must give {1, 0}, not {8, 7}.
    data.m_numWheelsPerAxle.pushBack(7);
    data.m_numWheelsPerAxle.pushBack(7);
    ASSERT_EQ(ZV_SUCCESS, data.init(car.m_vehicle->m_suspension->m_wheelParams, car.m_chassis));
    ASSERT_EQ(2, data.m_numWheelsPerAxle.getSize());
    EXPECT_EQ(1, data.m_numWheelsPerAxle[0]);
    EXPECT_EQ(0, data.m_numWheelsPerAxle[1]);
    zvTest::MessageCapture capture;
    data.init(car.m_vehicle->m_suspension->m_wheelParams, car.m_chassis);
    EXPECT_TRUE(capture.hasId(0x3F55EA27)) << "a second init";
}

TEST(zvpVehicleData, ChecksReportAndBadDataStaysUninitialised)
{
    zvTest::CarWorld car;
    const auto& susp = car.m_vehicle->m_suspension->m_wheelParams;
    {
        // Determinant 1e-5 is rejected, 1.2e-5 passes; a zero yaw factor is reported.
        for (zvReal det : {1e-5f, 1.2e-5f})
        {
            zvTest::MessageCapture capture;
            zvpVehicleData data;
            data.m_chassisOrientation.setDiagonal(det, 1.0f, 1.0f);
            data.m_numWheels = 1;
            data.m_wheelParams.pushBack(wheelOnAxle(0));
            // 1e-5 runs with a yaw factor of 1 and 1.2e-5 with 0, so each round must raise one id
            // and not the other. The value 1.1e-5 merely separates the two rounds.
            data.m_torqueYawFactor = det < 1.1e-5f ? 1.0f : 0.0f;
            EXPECT_EQ(ZV_SUCCESS, data.init(susp, car.m_chassis));
            EXPECT_EQ(det < 1.1e-5f, capture.hasId(0x65456786)) << det;
            EXPECT_EQ(det > 1.1e-5f, capture.hasId(0x5ADBEF9E)) << det;
        }
    }
    struct Bad
    {
        int m_numWheels;
        std::vector<int> m_axles;
        zvUint32 m_id;
    };
    for (const Bad& b : {Bad{0, {}, 0x37C79B1E}, Bad{2, {0}, 0x70620A0B}, Bad{2, {0, -1}, 0x3F55EA28}})
    {
        zvTest::MessageCapture capture;
        zvpVehicleData data;
        data.m_chassisOrientation.setIdentity();
        data.m_numWheels = zvInt8(b.m_numWheels);
        for (int a : b.m_axles)
            data.m_wheelParams.pushBack(wheelOnAxle(a));
        EXPECT_EQ(ZV_FAILURE, data.init(susp, car.m_chassis));
        EXPECT_TRUE(capture.hasId(b.m_id)) << capture.text();
        EXPECT_FALSE(data.m_alreadyInitialised);
        // The last row has a valid wheel on axle 0 ahead of the bad axle -1, so the empty array
        // shows that no wheel is counted before all have been tested.
        EXPECT_EQ(0, data.m_numWheelsPerAxle.getSize()) << "nothing written";
    }
}
