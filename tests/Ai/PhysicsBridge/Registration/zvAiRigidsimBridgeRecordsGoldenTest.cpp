// The physics bridge's records against their golden rows, and the golden
// against the figures of the table it transcribes.

#include <Ai/PhysicsBridge/Registration/zvAiPhysicsBridgeStaticLists.h>
#include <Common/Base/Reflection/zvClass.h>

#include "zvAiRigidsimBridgeRecordsGolden.h"

#include <Support/zvRecordsGolden.h>
#include <Support/zvRecordsGoldenCounts.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
#define ZV_TEST_RECORD(NAME, KIND) &NAME##Class,
    const zvClass* const s_records[] = {ZVAI_PHYSICS_BRIDGE_CLASS_RECORDS(ZV_TEST_RECORD) ZV_NULL};
#undef ZV_TEST_RECORD
} // namespace

TEST(zvAiRigidsimBridgeRecordsGolden, GoldenHoldsTheTableFigures)
{
    zvTest::expectGoldenCounts(zvAiRigidsimBridgeRecordsGolden, {3, 3, 0, 0, 0, {{"zvaiRigidsimBridge", 5}}});
}

TEST(zvAiRigidsimBridgeRecordsGolden, TheRecordsMatchTheGolden)
{
    const std::vector<std::string> notBuilt =
        zvTest::expectRecordsMatchGolden(s_records, zvAiRigidsimBridgeRecordsGolden);
    // Every record and tracker layout is built.
    for (const std::string& row : notBuilt)
        ADD_FAILURE() << row;
}
