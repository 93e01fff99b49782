// The chain data records through the serialisation front door: a powered
// chain's links, with their frames and motors, and a ball-and-socket chain
// load back from every file format.

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshFileSupport.h>
#include <Physics/Constraint/Motor/zvpPositionConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpVelocityConstraintMotor.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpBallSocketChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpPoweredChainData.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace
{
    // Compares object representations, so every byte of T counts, any fourth vector component or
    // padding included. It is stricter than operator== on floats: 0.0f and -0.0f differ here,
    // while a NaN matches an identical NaN. T must hold plain values, since a pointer inside it
    // would be compared as an address.
    template <typename T> bool sameBytes(const T& a, const T& b)
    {
        return std::memcmp(&a, &b, sizeof(T)) == 0;
    }

    class zvpChainDataRecordsTest : public zvaiTest::FrontDoorTest
    {
    };
} // namespace

TEST_F(zvpChainDataRecordsTest, SavedPoweredChainLoadsBackWithItsLinksAndMotors)
{
    // The test owns one reference to each motor and to the chain, and gives them up at the end.
    zvpPositionConstraintMotor* position = new zvpPositionConstraintMotor;
    position->m_maxForce = 75.0f;
    position->m_tau = 0.25f;
    zvpVelocityConstraintMotor* velocity = new zvpVelocityConstraintMotor;
    velocity->m_maxForce = 12.0f;
    zvpPoweredChainData* chain = new zvpPoweredChainData;
    // The last two components are sin 0.25 and cos 0.25, which makes a unit quaternion for a turn
    // of 0.5 radians. The second link uses the identity, so frames swapped between the links would
    // show. Position fills slots 0 and 2 here, and velocity fills slot 1 and the whole second
    // link.
    chain->addConstraintInfo(zvVector4f(0.5f, 0, 0), zvVector4f(-0.5f, 0, 0),
                             zvQuaternionf(0.0f, 0.0f, 0.24740396f, 0.96891242f), position, velocity, position);
    chain->addConstraintInfo(zvVector4f(0, 1, 0), zvVector4f(0, -1, 0), zvQuaternionf::getIdentity(), velocity,
                             velocity, velocity);
    chain->m_infos[1].m_switchBodies = true;
    // m_damping and m_cfmLinAdd are left as constructed, so the checks below also cover values the
    // test never assigned.
    chain->m_tau = 0.4f;
    chain->m_maxErrorDistance = 0.25f;
    chain->m_cfmAngMul = 2.0f;

    // The lambda captures chain by reference and compares against it, so the saved chain has to
    // outlive this call.
    zvaiTest::expectRoundTrips(*chain, zvpPoweredChainDataClass, "zvpPoweredChainData",
                               [&](const zvpPoweredChainData& loaded)
                               {
                                   EXPECT_EQ(zvpConstraintData::CONSTRAINT_TYPE_POWERED_CHAIN, loaded.getType());
                                   // A wrong count returns from the lambda before the loop can
                                   // index past the end; the releases after the round trip still
                                   // run.
                                   ASSERT_EQ(2, loaded.m_infos.getSize());
                                   for (int i = 0; i < 2; ++i)
                                   {
                                       const zvpPoweredChainDataConstraintInfo& a = loaded.m_infos[i];
                                       const zvpPoweredChainDataConstraintInfo& b = chain->m_infos[i];
                                       EXPECT_TRUE(sameBytes(a.m_pivotInA, b.m_pivotInA)) << i;
                                       EXPECT_TRUE(sameBytes(a.m_pivotInB, b.m_pivotInB)) << i;
                                       EXPECT_TRUE(sameBytes(a.m_aTc, b.m_aTc)) << i;
                                       EXPECT_TRUE(sameBytes(a.m_bTc, b.m_bTc)) << i;
                                       EXPECT_EQ(b.m_switchBodies, a.m_switchBodies) << i;
                                   }
                                   // Motors shared by several slots stay one object each.
                                   const zvpConstraintMotor* const* m0 = loaded.m_infos[0].m_motors;
                                   const zvpConstraintMotor* const* m1 = loaded.m_infos[1].m_motors;
                                   // Without these null checks, two lost motors would satisfy the
                                   // pointer comparisons below as null equal to null, and the
                                   // getType calls would dereference null.
                                   ASSERT_NE(nullptr, m0[0]);
                                   ASSERT_NE(nullptr, m0[1]);
                                   EXPECT_EQ(m0[0], m0[2]);
                                   // Sharing also has to survive across links: slot 1 of link 0
                                   // and slot 0 of link 1 were both given the velocity motor.
                                   EXPECT_EQ(m0[1], m1[0]);
                                   EXPECT_EQ(m1[0], m1[2]);
                                   EXPECT_EQ(zvpConstraintMotor::TYPE_POSITION, m0[0]->getType());
                                   // static_cast verifies nothing at run time, which is why the
                                   // type tag is compared before the motor's own fields are read.
                                   EXPECT_EQ(75.0f, static_cast<const zvpPositionConstraintMotor*>(m0[0])->m_maxForce);
                                   EXPECT_EQ(0.25f, static_cast<const zvpPositionConstraintMotor*>(m0[0])->m_tau);
                                   EXPECT_EQ(zvpConstraintMotor::TYPE_VELOCITY, m0[1]->getType());
                                   EXPECT_EQ(12.0f, static_cast<const zvpVelocityConstraintMotor*>(m0[1])->m_maxForce);
                                   // Exact equality is right even though 0.4 has no exact float
                                   // form: both sides start from the same rounded literal, and
                                   // loading must not change it.
                                   EXPECT_EQ(0.4f, loaded.m_tau);
                                   EXPECT_EQ(1.0f, loaded.m_damping);
                                   // Comparing the bit pattern avoids writing a rounded decimal,
                                   // and a difference in the last bit fails.
                                   EXPECT_EQ(0x324CCCCDu, std::bit_cast<zvUint32>(loaded.m_cfmLinAdd));
                                   EXPECT_EQ(2.0f, loaded.m_cfmAngMul);
                                   EXPECT_EQ(0.25f, loaded.m_maxErrorDistance);
                                   // The bridge names the loaded data, not the saved one.
                                   zvpConstraintData::ConstraintInfo info;
                                   loaded.getConstraintInfo(info);
                                   EXPECT_EQ(12, info.m_numSolverResults);
                               });
    // The chain is released first, so both motors still carry the test's references while it lets
    // go of them.
    chain->removeReference();
    position->removeReference();
    velocity->removeReference();
}

TEST_F(zvpChainDataRecordsTest, SavedBallSocketChainLoadsBack)
{
    zvpBallSocketChainData* chain = new zvpBallSocketChainData;
    // Each component differs in size and the two pivots differ in sign, so swapped pivots or
    // reordered components fail the byte comparison.
    chain->addConstraintInfo(zvVector4f(1, 2, 3), zvVector4f(-1, -2, -3));
    chain->m_cfm = 0.125f;
    chain->m_useStabilizedCode = true;
    zvaiTest::expectRoundTrips(*chain, zvpBallSocketChainDataClass, "zvpBallSocketChainData",
                               [&](const zvpBallSocketChainData& loaded)
                               {
                                   // Guards the access to element 0 below.
                                   ASSERT_EQ(1, loaded.m_infos.getSize());
                                   EXPECT_TRUE(sameBytes(loaded.m_infos[0].m_pivotInA, chain->m_infos[0].m_pivotInA));
                                   EXPECT_TRUE(sameBytes(loaded.m_infos[0].m_pivotInB, chain->m_infos[0].m_pivotInB));
                                   EXPECT_EQ(0.125f, loaded.m_cfm);
                                   EXPECT_TRUE(loaded.m_useStabilizedCode);
                               });
    // Released only after the round trips, because the lambda reads the saved pivots through this
    // pointer.
    chain->removeReference();
}
