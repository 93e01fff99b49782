// Names only the internal library and none of its symbols. It links the
// collide, constraint-solver and constraint libraries, which link it back:
// the module's static lists still bring every record in, and the module lists
// the cycle in the order a program naming the collide library gets.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Support/zvClassRecordChecks.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(zvRigidsimInternalRegistration, RegistriesFindTheRecords)
{
    zvTest::expectRegistriesFind({"zvpTazuCode", "zvpConvexPieceStreamData", "zvpStaticCompoundShape",
                                  "zvpBvCompressedMeshShape", "zvpBoxShape", "zvpExtendedMeshShape"},
                                 {"zvpTazuCodeCodeInfo", "zvpStaticCompoundShapeInstance", "zvpHeightFieldShape"});
}

TEST(zvRigidsimInternalRegistration, TheLibraryCycleKeepsTheOrderOfEveryProgram)
{
    const std::vector<std::string> members = {"zvPhysicsConstraint", "zvPhysicsConstraintSolver",
                                              "zvRigidsimInternal", "zvRigidsimCollide"};
    std::vector<std::string> listed;
    for (const char* const* name = zvModuleRegistration::getLibraryNames(); *name != nullptr; ++name)
    {
        for (const std::string& member : members)
        {
            if (member == *name)
            {
                listed.push_back(member);
            }
        }
    }
    EXPECT_EQ(listed, members);
}
