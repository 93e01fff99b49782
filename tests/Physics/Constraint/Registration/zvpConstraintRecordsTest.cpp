// The constraint library's records as loaders read them: the telling rows,
// the classes with and without type infos, and joints saved to each file
// format and loaded back.

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshFileSupport.h>

#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassEnum.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Physics/Constraint/Data/Hinge/zvpHingeConstraintData.h>
#include <Physics/Constraint/Data/Prismatic/zvpPrismaticConstraintData.h>
#include <Physics/Constraint/Registration/zvpConstraintReflection.h>

#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestSupport.h>
#include <Support/zvRecordsGolden.h>

#include "zvPhysicsConstraintRecordsGolden.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    typedef zvClassMember M;

    // Compares object bytes, not values, so 0.0f and -0.0f count as different and a NaN equals
    // itself when its bits match. That suits a check that saving and loading changed no bit. A
    // type with padding would have the padding compared too, so such types need a field by field
    // check as below.
    template <typename T> bool sameBytes(const T& a, const T& b)
    {
        return std::memcmp(&a, &b, sizeof(T)) == 0;
    }

    /// The stored fields of a ball-socket atom (its bytes between fields are not stored).
    void expectSameBallSocket(const zvpBallSocketConstraintAtom& a, const zvpBallSocketConstraintAtom& b)
    {
        // The second argument holds the expected values: the round trip checks pass the loaded
        // atom first and the original second. Floats and the stabilization factors go through
        // sameBytes, so no rounding is forgiven.
        EXPECT_EQ(b.m_type, a.m_type);
        EXPECT_EQ(b.m_solvingMethod, a.m_solvingMethod);
        EXPECT_EQ(b.m_bodiesToNotify, a.m_bodiesToNotify);
        EXPECT_TRUE(sameBytes(a.m_velocityStabilizationFactor, b.m_velocityStabilizationFactor));
        EXPECT_EQ(b.m_enableLinearImpulseLimit, a.m_enableLinearImpulseLimit);
        EXPECT_TRUE(sameBytes(a.m_breachImpulse, b.m_breachImpulse));
        EXPECT_TRUE(sameBytes(a.m_inertiaStabilizationFactor, b.m_inertiaStabilizationFactor));
    }

    // Looks up a declared member by name without risking a null dereference in the caller. A
    // missing name is recorded as a non-fatal failure that prints class and member, and a static
    // empty member is returned, so the test goes on and the reference stays valid after the
    // return.
    const zvClassMember& member(const zvClass& klass, const char* name)
    {
        const zvClassMember* m = klass.getDeclaredMemberByName(name);
        EXPECT_NE(nullptr, m) << klass.getName() << "." << name;
        static const zvClassMember none{};
        return m != ZV_NULL ? *m : none;
    }

    // Adds nothing to its base; it gives the tests below a suite name of their own on top of the
    // shared fixture.
    class zvpConstraintRecordsTest : public zvaiTest::FrontDoorTest
    {
    };
} // namespace

TEST_F(zvpConstraintRecordsTest, RecordsMatchTheGolden)
{
// Turns a listed name X into "&XClass,". The trailing comma lets the list expand straight into the
// array initialiser, and ZV_NULL closes the array, whose length is not passed on.
#define ZVP_RECORD_OF(NAME, KIND) &NAME##Class,
    const zvClass* const records[] = {ZVP_CONSTRAINT_CLASS_RECORDS(ZVP_RECORD_OF) ZV_NULL};
#undef ZVP_RECORD_OF
    // The helper returns its findings as strings. Comparing them with an empty vector, instead of
    // checking a flag, makes gtest print the differing lines when a record changes.
    EXPECT_EQ(std::vector<std::string>(),
              zvTest::expectRecordsMatchGolden(records, zvpTest::s_constraintRecordsGolden));
}

TEST_F(zvpConstraintRecordsTest, EveryRecordIsSoundAndListed)
{
// Expands to one statement per listed class, so a class added to the list is checked here without
// touching this test.
#define ZVP_CHECK_SOUND(NAME, KIND) zvTest::expectSoundClassRecord(NAME##Class);
    ZVP_CONSTRAINT_CLASS_RECORDS(ZVP_CHECK_SOUND)
#undef ZVP_CHECK_SOUND

    // The abstract bases have records only; every other class a type info of its size.
    const zvStaticClassNameRegistry* names = zvStaticRegistration::getStaticClassNameRegistry();
    // A local registry, filled here from the static registration. The null arguments leave out the
    // other two registries, which this test does not need.
    zvTypeInfoRegistry typeInfos;
    zvStaticRegistration::fillRegistries(ZV_NULL, &typeInfos, ZV_NULL);
    int withTypeInfo = 0;
    int withVtable = 0;
// Checks one class by its name and its KIND. The comparison with "NONE" works both ways: a NONE
// class that has a type info fails, and so does another kind without one. Sizes are compared just
// where an info exists, and withVtable grows by 0 or 1 from the bool. SCOPED_TRACE names the class
// in a failure, since the expanded lines share one line number.
#define ZVP_CHECK_LISTED(NAME, KIND)                                                                                   \
    {                                                                                                                  \
        SCOPED_TRACE(#NAME);                                                                                           \
        EXPECT_EQ(&NAME##Class, names->getClassByName(#NAME));                                                         \
        const zvTypeInfo* info = typeInfos.findTypeInfo(#NAME);                                                        \
        EXPECT_EQ(std::string(#KIND) == "NONE", info == ZV_NULL);                                                      \
        if (info != ZV_NULL)                                                                                           \
        {                                                                                                              \
            withTypeInfo++;                                                                                            \
            withVtable += info->getVtable() != ZV_NULL;                                                                \
            EXPECT_EQ(NAME##Class.getObjectSize(), info->getSize());                                                   \
        }                                                                                                              \
    }
    ZVP_CONSTRAINT_CLASS_RECORDS(ZVP_CHECK_LISTED)
#undef ZVP_CHECK_LISTED
    EXPECT_EQ(74, withTypeInfo);
    // The two totals guard against a change in the list that stays consistent with itself, such as
    // a class whose KIND and type info are dropped together. Adding or removing a class with a
    // type info means changing them by hand.
    EXPECT_EQ(24, withVtable);
    // These five are spelled out so that marking one of them with another KIND, and giving it a
    // type info to match, still fails.
    for (const char* name : {"zvpWrappedConstraintData", "zvpParametricCurve", "zvpLimitedForceConstraintMotor",
                             "zvpConstraintMotor", "zvpConstraintData"})
    {
        EXPECT_EQ(nullptr, typeInfos.findTypeInfo(name)) << name;
    }
    // A nested class is looked up by its flattened name, without "::", while its type info carries
    // the scoped C++ name behind a "!".
    EXPECT_STREQ("!zvpWheelFrictionConstraintAtom::Axle",
                 typeInfos.findTypeInfo("zvpWheelFrictionConstraintAtomAxle")->getScopedNameRaw());
    // C++ gives even an empty class a size of 1, so a size of 1 goes together with no declared
    // members.
    EXPECT_EQ(1, zvpWheelFrictionConstraintDataRuntimeClass.getObjectSize());
    EXPECT_EQ(0, zvpWheelFrictionConstraintDataRuntimeClass.getNumDeclaredMembers());
}

TEST_F(zvpConstraintRecordsTest, AtomEnumsAndTheBallSocketRow)
{
    const zvClass& atom = zvpConstraintAtomClass;
    // Fatal on purpose: enums 0 to 2 are read by index below, so their number must be right first.
    // The item count has the same role for items 30 to 38.
    ASSERT_EQ(3, atom.getNumDeclaredEnums());
    const zvClassEnum& types = atom.getDeclaredEnum(0);
    EXPECT_STREQ("AtomType", types.getName());
    ASSERT_EQ(39, types.getNumItems());
    // Two names share 30 and two share 35; the first of each pair names the value.
    EXPECT_STREQ("FIRST_MODIFIER_TYPE", types.getItem(30).getName());
    EXPECT_STREQ("TYPE_MODIFIER_SOFT_CONTACT", types.getItem(31).getName());
    EXPECT_EQ(types.getItem(30).getValue(), types.getItem(31).getValue());
    // Each shared value takes two items, so index and value drift apart: item 31 holds 30, one
    // behind, and items 37 and 38 hold 35 and 36, two behind. That is how 39 items cover the
    // values 0 to 36.
    EXPECT_EQ(35, types.getItem(37).getValue());
    EXPECT_STREQ("LAST_MODIFIER_TYPE", types.getItem(37).getName());
    EXPECT_EQ(36, types.getItem(38).getValue());
    EXPECT_STREQ("CallbackRequest", atom.getDeclaredEnum(1).getName());
    EXPECT_STREQ("SolvingMethod", atom.getDeclaredEnum(2).getName());
    // Compares addresses: the member has to point at the atom's own enum record, not at an equal
    // copy. The subtype is the width the enum is stored in, here 16 bits.
    EXPECT_EQ(&types, member(atom, "type").getEnumClass());
    EXPECT_EQ(M::TYPE_UINT16, member(atom, "type").getSubType());

    const zvClass& ballSocket = zvpBallSocketConstraintAtomClass;
    EXPECT_EQ(5, ballSocket.getDescribedVersion());
    EXPECT_EQ(&atom.getDeclaredEnum(2), member(ballSocket, "solvingMethod").getEnumClass());
    EXPECT_EQ(&zvUFloat8Class, member(ballSocket, "velocityStabilizationFactor").getClass());
    // solvingMethod defaults to METHOD_OLD, not to the enum's first item; breachImpulse to the kit's large value.
    const int solving = ballSocket.getDeclaredMemberIndexByName("solvingMethod");
    // Fatal, because the next line reads through the default's pointer.
    ASSERT_TRUE(ballSocket.hasDeclaredDefault(solving));
    EXPECT_EQ(zvpConstraintAtom::METHOD_OLD, *static_cast<const zvUint8*>(ballSocket.getDeclaredDefault(solving)));
    const int breach = ballSocket.getDeclaredMemberIndexByName("breachImpulse");
    // The bit pattern is 17 steps below the largest finite float, 0x7F7FFFFF. Comparing bits keeps
    // the two apart, where a printed decimal would look much the same.
    EXPECT_EQ(0x7F7FFFEEu, std::bit_cast<zvUint32>(*static_cast<const zvReal*>(ballSocket.getDeclaredDefault(breach))));
    EXPECT_FALSE(ballSocket.hasDeclaredDefault(ballSocket.getDeclaredMemberIndexByName("velocityStabilizationFactor")));

    // Fixed arrays: the atoms' padding is named (stored only where the
    // current version still stores it), the ragdoll motors are three
    // pointers, the path two transforms.
    const struct
    {
        const zvClass* m_class;
        const char* m_member;
        int m_type;
        int m_cArraySize;
        // Holds the flag itself or 0, not a yes or no, because the loop compares it with the
        // member's flags masked by SERIALIZE_IGNORED.
        int m_ignored;
    } arrays[] = {
        {&zvp2dAngConstraintAtomClass, "padding", M::TYPE_UINT8, 12, 0},
        {&zvp3dAngConstraintAtomClass, "padding", M::TYPE_UINT8, 14, M::SERIALIZE_IGNORED},
        {&zvpSetupStabilizationAtomClass, "padding", M::TYPE_UINT8, 1, M::SERIALIZE_IGNORED},
        {&zvpRagdollMotorConstraintAtomClass, "motors", M::TYPE_POINTER, 3, 0},
        {&zvpPointToPathConstraintDataClass, "transform_OS_KS", M::TYPE_TRANSFORM, 2, 0},
    };
    for (const auto& a : arrays)
    {
        const zvClassMember& m = member(*a.m_class, a.m_member);
        EXPECT_EQ(a.m_type, m.getType()) << a.m_class->getName();
        EXPECT_EQ(a.m_cArraySize, m.getCstyleArraySize()) << a.m_class->getName();
        EXPECT_EQ(a.m_ignored, m.getFlags() & M::SERIALIZE_IGNORED) << a.m_class->getName();
    }
}

TEST_F(zvpConstraintRecordsTest, SavedJointsLoadBack)
{
    zvpBallAndSocketConstraintData* ball = new zvpBallAndSocketConstraintData;
    // The two pivots differ in their first three components, so a loader that swapped or mixed
    // them would be noticed. The solving method and breach impulse are set for the same reason: a
    // field that fell back to its default would show.
    ball->setInBodySpace(zvVector4f(1, 2, 3), zvVector4f(-1, 0.5f, 0));
    ball->setSolvingMethod(zvpConstraintAtom::METHOD_STABILIZED);
    ball->setBreachImpulse(250.0f);
    ball->m_userData = 0x1234;
    // The lambda holds the checks for a loaded copy and reads the original through the captured
    // pointer. The original must therefore live until expectRoundTrips returns, which is why its
    // reference is dropped after the call.
    zvaiTest::expectRoundTrips(*ball, zvpBallAndSocketConstraintDataClass, "zvpBallAndSocketConstraintData",
                               [&](const zvpBallAndSocketConstraintData& loaded)
                               {
                                   EXPECT_EQ(zvpConstraintData::CONSTRAINT_TYPE_BALLANDSOCKET, loaded.getType());
                                   EXPECT_TRUE(loaded.isValid());
                                   EXPECT_EQ(0x1234u, loaded.m_userData);
                                   const auto& a = loaded.m_atoms;
                                   const auto& b = ball->m_atoms;
                                   // The whole vector is compared, including the fourth component,
                                   // which the three-argument constructor calls above do not spell
                                   // out.
                                   EXPECT_TRUE(sameBytes(a.m_pivots.m_translationA, b.m_pivots.m_translationA));
                                   EXPECT_TRUE(sameBytes(a.m_pivots.m_translationB, b.m_pivots.m_translationB));
                                   EXPECT_TRUE(sameBytes(a.m_setupStabilization, b.m_setupStabilization));
                                   expectSameBallSocket(a.m_ballSocket, b.m_ballSocket);
                                   EXPECT_EQ(250.0f, loaded.getBreachImpulse());
                               });
    ball->removeReference();

    zvpHingeConstraintData* hinge = new zvpHingeConstraintData;
    // Both bodies get different vectors, so the two transforms differ and an exchange of A and B
    // on loading would fail the byte comparison.
    hinge->setInBodySpace(zvVector4f(0, 1, 0), zvVector4f(0, -1, 0), zvVector4f(0, 0, 1), zvVector4f(1, 0, 0));
    zvaiTest::expectRoundTrips(*hinge, zvpHingeConstraintDataClass, "zvpHingeConstraintData",
                               [&](const zvpHingeConstraintData& loaded)
                               {
                                   EXPECT_EQ(zvpConstraintData::CONSTRAINT_TYPE_HINGE, loaded.getType());
                                   EXPECT_TRUE(loaded.isValid());
                                   const auto& a = loaded.m_atoms;
                                   const auto& b = hinge->m_atoms;
                                   EXPECT_TRUE(sameBytes(a.m_transforms.m_transformA, b.m_transforms.m_transformA));
                                   EXPECT_TRUE(sameBytes(a.m_transforms.m_transformB, b.m_transforms.m_transformB));
                                   EXPECT_EQ(b.m_2dAng.m_freeRotationAxis, a.m_2dAng.m_freeRotationAxis);
                                   expectSameBallSocket(a.m_ballSocket, b.m_ballSocket);
                                   EXPECT_EQ(zvpConstraintAtom::TYPE_2D_ANG, a.m_2dAng.getType());
                               });
    hinge->removeReference();
}

// A damaged file can give a joint's atoms other types, axis counts asking for more solver results than the
// joint's runtime holds, and bools of any byte: finishing sets them back, reported.
TEST_F(zvpConstraintRecordsTest, FinishingADamagedJointRestoresItsLayout)
{
    zvpPrismaticConstraintData* original = new zvpPrismaticConstraintData;
    original->setInBodySpace(zvVector4f(0, 1, 0), zvVector4f(0, -1, 0), zvVector4f(1, 0, 0), zvVector4f(1, 0, 0),
                             zvVector4f(0, 1, 0), zvVector4f(0, 1, 0));
    // The damage goes into a byte copy, so the original keeps the correct values to compare with.
    // The buffer is aligned to 16 because it is used in place as the constraint data.
    alignas(16) unsigned char bytes[sizeof(zvpPrismaticConstraintData)];
    std::memcpy(bytes, static_cast<const void*>(original), sizeof(bytes));
    auto* loaded = reinterpret_cast<zvpPrismaticConstraintData*>(bytes);
    // A valid atom type, but the wrong one for this place: m_lin0 has to be TYPE_LIN. This is the
    // harder case to notice, as the value itself is in range.
    const zvUint16 modifier = zvpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT;
    std::memcpy(&loaded->m_atoms.m_lin0.m_type, &modifier, sizeof(modifier));
    loaded->m_atoms.m_ang.m_numConstrainedAxes = 200;
    // Assigning 7 to a bool would store 1, so the raw byte is copied in. It is read back below in
    // the same way, because reading a bool that holds another byte is undefined.
    const unsigned char notABool = 7;
    std::memcpy(&loaded->m_atoms.m_motor.m_isEnabled, &notABool, 1);

    zvTypeInfoRegistry typeInfos;
    zvStaticRegistration::fillRegistries(ZV_NULL, &typeInfos, ZV_NULL);
    const zvTypeInfo* info = typeInfos.findTypeInfo("zvpPrismaticConstraintData");
    ASSERT_NE(nullptr, info);
    // Has to exist before the finish function runs, or the two reports checked below would be
    // missed.
    zvTest::MessageCapture capture;
    info->m_finishLoadedObjectFunction(bytes, 1);
    EXPECT_TRUE(capture.hasId(0x5A7E0C01));
    EXPECT_TRUE(capture.hasId(0x5A7E0C02));
    // The type and the axis count are put back to what the original has, so 200 axes become the
    // joint's own number again. The bool byte 7 becomes 1: a nonzero byte counts as true.
    EXPECT_EQ(zvpConstraintAtom::TYPE_LIN, loaded->m_atoms.m_lin0.getType());
    EXPECT_EQ(original->m_atoms.m_ang.m_numConstrainedAxes, loaded->m_atoms.m_ang.m_numConstrainedAxes);
    unsigned char enabled;
    std::memcpy(&enabled, &loaded->m_atoms.m_motor.m_isEnabled, 1);
    EXPECT_EQ(1, enabled);
    zvpConstraintData::ConstraintInfo sizes = {};
    loaded->getConstraintInfo(sizes);
    zvpConstraintData::RuntimeInfo runtime;
    loaded->getRuntimeInfo(true, runtime);
    // This is the point of the repair: the atoms may not ask for more solver results than the
    // runtime info reserves. A leftover count of 200 axes would break that.
    EXPECT_LE(sizes.m_numSolverResults, runtime.m_numSolverResults);
    // The copy lives in a stack buffer, so it is ended through the type info's cleanup function.
    // removeReference is for the original, which came from new.
    info->m_cleanupLoadedObjectFunction(bytes);
    original->removeReference();
}
