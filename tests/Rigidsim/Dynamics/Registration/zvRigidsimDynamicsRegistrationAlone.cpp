// Looks the dynamics and constraint records up only by name through the
// registries, so this program names no symbol of either library: the
// module's static lists must bring the records and type infos in alone.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClass.h>

#include <Support/zvClassRecordChecks.h>

#include <gtest/gtest.h>

// Checks that class records and type infos reach the registries through registration alone, using
// nothing but string names for the lookup. Naming a class symbol here could make the linker pull
// in its object file from a static library and hide an entry missing from the module's lists. New
// entries should therefore stay plain strings; a misspelled one still compiles and shows up only
// when the test runs.
TEST(zvRigidsimDynamicsRegistration, RegistriesFindTheRecords)
{
    // The two lists are not interchangeable. Names in the second, such as zvpBinaryAction and
    // zvpBreakableBody, are marked "no type info" in zvpDynamicsRecordsGolden, while no name in
    // the first carries that mark there.
    zvTest::expectRegistriesFind({"zvpConstraintChainInstance",
                                  "zvpConstraintChainInstanceAction",
                                  "zvpBallSocketChainData",
                                  "zvpStiffSpringChainData",
                                  "zvpPoweredChainData",
                                  "zvpGenericConstraintData",
                                  "zvpBoxMotion",
                                  "zvpRagdollConstraintData",
                                  "zvpLimitedHingeConstraintData",
                                  "zvpVelocityConstraintMotor",
                                  "zvpLinearParametricCurve",
                                  "zvpAabbPhantom",
                                  "zvpCachingShapePhantom",
                                  "zvpConstraintCollisionFilter",
                                  "zvpSimpleBreakableMaterial",
                                  "zvpBreakableMultiMaterialInverseMapping",
                                  "zvpMalleableConstraintData",
                                  "zvpPhysicsSystem",
                                  "zvpSimulation",
                                  "zvpRigidBody",
                                  "zvpWorldCinfo"},
                                 {"zvpGenericConstraintDataScheme", "zvpSimpleContactConstraintAtom", "zvpBridgeAtoms",
                                  "zvpAngMotorConstraintAtom", "zvpConstraintChainData", "zvpWorld", "zvpMaterial",
                                  "zvpIgnoreModifierConstraintAtom", "zvpBinaryAction",
                                  "zvWorldMemoryAvailableWatchDog",
                                  "zvpPairCollisionFilterMapPairFilterKeyOverrideType", "zvpBreakableBody"});
}
