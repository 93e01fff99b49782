// The vehicle kit's records and tracker layouts against their golden rows.

#include <Rigidsim/Vehicle/Serialize/zvpVehicleReflection.h>

#include <Support/zvRecordsGolden.h>

#include "zvRigidsimVehicleRecordsGolden.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(zvRigidsimVehicleRecords, RecordsAndLayoutsMatchTheGolden)
{
#define ZVP_RECORD_OF(NAME, KIND) &NAME##Class,
    const zvClass* const records[] = {ZVP_VEHICLE_CLASS_RECORDS(ZVP_RECORD_OF) ZV_NULL};
#undef ZVP_RECORD_OF
    // Every record is built; the layouts not built are those of types this kit does not have.
    const std::vector<std::string> notBuilt =
        zvTest::expectRecordsMatchGolden(records, zvpTest::s_vehicleRecordsGolden);
    EXPECT_EQ(notBuilt, (std::vector<std::string>{
                            "layout zvpVehicle zvp1dAngularFollowCam",
                            "layout zvpVehicle zvp1dAngularFollowCam::CameraInput",
                            "layout zvpVehicle zvp1dAngularFollowCam::CameraOutput",
                            "layout zvpVehicle zvp1dAngularFollowCamCinfo",
                            "layout zvpVehicle zvp1dAngularFollowCamCinfo::CameraSet",
                            "layout zvpVehicle zvpVehicleJobQueueUtils",
                            "layout zvpVehicle zvpVehicleJob",
                            "layout zvpVehicle zvpLinearCastWheel",
                            "layout zvpVehicle zvpRaycastWheel",
                            "layout zvpVehicle zvpWheel",
                        }));
}
