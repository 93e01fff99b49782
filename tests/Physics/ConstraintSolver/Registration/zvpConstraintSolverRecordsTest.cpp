// The constraint-solver library's records: the golden rows, and the friction
// description as a loader finishes it.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Physics/ConstraintSolver/Registration/zvpConstraintSolverReflection.h>
#include <Physics/ConstraintSolver/VehicleFriction/zvpVehicleFrictionSolver.h>

#include <Support/zvRecordsGolden.h>
#include <Support/zvTestSupport.h>

#include "zvPhysicsConstraintSolverRecordsGolden.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Compares the library's class records with stored golden rows and checks the type infos that turn
// raw saved bytes back into a live object. The first test hands a null-ended list of records to
// the golden comparison and pins the exact list of layouts reported as not built. The second fills
// a type-info registry from the static registration, looks types up by name, and runs one type's
// finish and cleanup functions on a byte buffer. The registry has to be filled before the lookups,
// and the finish function has to run before the buffer is read as an object.
TEST(zvpConstraintSolverRecords, RecordsMatchTheGolden)
{
// The macro ignores KIND and ends each entry with a comma, so the list macro expands to a run of
// addresses that ZV_NULL can follow as the end mark.
#define ZVP_RECORD_OF(NAME, KIND) &NAME##Class,
    const zvClass* const records[] = {ZVP_CONSTRAINT_SOLVER_CLASS_RECORDS(ZVP_RECORD_OF) ZV_NULL};
#undef ZVP_RECORD_OF
    // Every record is built; the layouts not built are those of types this library does not have.
    const std::vector<std::string> notBuilt =
        zvTest::expectRecordsMatchGolden(records, zvpTest::s_constraintSolverRecordsGolden);
    // The vectors are compared whole, so a missing, extra or reordered entry fails the test.
    EXPECT_EQ(notBuilt, (std::vector<std::string>{
                            "layout zvpConstraintSolver zvpVelocityAccumulator2",
                            "layout zvpConstraintSolver zvp1dBilateralConstraintStatus",
                            "layout zvpConstraintSolver zvp1dConstraintMotorInfo",
                            "layout zvpConstraintSolver zvpSolverInfo::DeactivationClass",
                            "layout zvpConstraintSolverInternal zvpFloat16CompressedLaaJacobian",
                            "layout zvpConstraintSolverInternal zvpFloat16CompressedAaJacobian",
                            "layout zvpConstraintSolverInternal zvpFloat16CompressedDoubleLaaJacobian",
                            "layout zvpConstraintSolverInternal zvpJacCompression",
                            "layout zvpConstraintSolverClient zvp1dLinearBilateralConstraintInfo",
                            "layout zvpConstraintSolverClient zvp1dLinearBilateralUserTauConstraintInfo",
                            "layout zvpConstraintSolverClient zvp1dAngularBilateralConstraintInfo",
                            "layout zvpConstraintSolverClient zvpPulleyConstraintInfo",
                            "layout zvpConstraintSolverClient zvpJacDouble2Bil",
                            "layout zvpConstraintSolverClient zvpJacTriple2Bil1Ang",
                        }));
}

TEST(zvpConstraintSolverRecords, LoadedDescriptionGetsItsTable)
{
    zvModuleRegistration::registerModule();
    zvTypeInfoRegistry typeInfos;
    // Just the type-info registry is wanted here; the other two arguments are passed as null.
    zvStaticRegistration::fillRegistries(ZV_NULL, &typeInfos, ZV_NULL);
    const zvTypeInfo* info = typeInfos.findTypeInfo("zvpVehicleFrictionDescription");
    ASSERT_NE(nullptr, info);
    ASSERT_NE(nullptr, info->getVtable());

    // The bytes of a saved description, its table word wiped as a file holds it.
    zvpVehicleFrictionDescription original;
    original.m_wheelDistance = 2.5f;
    original.m_axleDescr[1].m_frictionCircleYtab[15] = 0.75f;
    // The buffer is later read in place as a description, so it is aligned to 16 rather than to a
    // single byte.
    alignas(16) unsigned char bytes[sizeof(zvpVehicleFrictionDescription)];
    std::memcpy(bytes, static_cast<const void*>(&original), sizeof(bytes));
    // The virtual table pointer sits in the first word of the object. Zeroing it means the
    // comparison below can pass only if the finish function wrote the pointer.
    std::memset(bytes, 0, sizeof(void*));
    info->m_finishLoadedObjectFunction(bytes, 1);
    const void* table;
    std::memcpy(&table, bytes, sizeof(table));
    EXPECT_EQ(info->getVtable(), table);
    const auto* loaded = reinterpret_cast<const zvpVehicleFrictionDescription*>(bytes);
    // One scalar and the last-set entry of a nested array are read back, to show that finishing
    // left the saved data as it was.
    EXPECT_EQ(2.5f, loaded->m_wheelDistance);
    EXPECT_EQ(0.75f, loaded->m_axleDescr[1].m_frictionCircleYtab[15]);
    info->m_cleanupLoadedObjectFunction(bytes);

    // The plain records have constant type infos under their nested names.
    for (const char* name : {"zvpVehicleFrictionDescriptionAxisDescription", "zvpVehicleFrictionStatusAxisStatus",
                             "zvpVehicleFrictionStatus"})
    {
        const zvTypeInfo* plain = typeInfos.findTypeInfo(name);
        ASSERT_NE(nullptr, plain) << name;
        // A null table marks a type without virtual functions, so there is no pointer to restore
        // after loading.
        EXPECT_EQ(nullptr, plain->getVtable()) << name;
    }
    EXPECT_STREQ("!zvpVehicleFrictionDescription::AxisDescription",
                 typeInfos.findTypeInfo("zvpVehicleFrictionDescriptionAxisDescription")->getScopedNameRaw());
}
