/*
 * Pins the memory layout of the velocity accumulator and the behaviour of its accessors. Where it
 * matters which bytes a method writes, the object is first filled with a known pattern, so
 * untouched bytes can be told from written ones. The context set in an accumulator decides whether
 * reading its summed velocities is reported.
 */
#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(zvpVelocityAccumulator, ArrayBytesHoldDummyBodiesAndTerminator)
{
    EXPECT_EQ(zvpAccumulatorArrayBytes(0), 144);
    // 128 bytes for each body plus a fixed 144, which is needed even for none: 5 bodies take 640 +
    // 144 = 784.
    EXPECT_EQ(zvpAccumulatorArrayBytes(5), 5 * 128 + 144);
}

TEST(zvpVelocityAccumulator, TypeAndContextAreOneWord)
{
    zvpVelocityAccumulator a;
    std::memset(static_cast<void*>(&a), 0xCD, sizeof(a));
    a.setTypeAndContext(zvpVelocityAccumulator::ZV_NO_GRAVITY_RIGID_BODY,
                        zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_SOLVER);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&a);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 0xCD);
}

TEST(zvpVelocityAccumulator, SummedVelocitiesAssertOutsideSolverContextAndStillAnswer)
{
    zvpVelocityAccumulator a;
    std::memset(static_cast<void*>(&a), 0, sizeof(a));
    // The sums have no fields of their own: they are read from m_worldToPrincipal0 and
    // m_worldToPrincipal1, hence the 2.0f expected below.
    a.m_worldToPrincipal0.set(1.0f, 2.0f, 3.0f, 4.0f);
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(a.getSumLinearVel().getComponent<1>(), 2.0f);
        EXPECT_EQ(&a.getSumAngularVel(), &a.m_worldToPrincipal1);
        EXPECT_EQ(capture.count("m_context == ACCUMULATOR_CONTEXT_SOLVER"), 2);
    }
    a.m_context = zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_SOLVER;
    zvTest::MessageCapture capture;
    a.getSumLinearVel();
    a.getSumAngularVel();
    EXPECT_TRUE(capture.lines().empty());
}

TEST(zvpVelocityAccumulator, CopyFromTakesTheReadFieldsOnly)
{
    zvpVelocityAccumulator src, dst;
    std::memset(static_cast<void*>(&src), 0, sizeof(src));
    std::memset(static_cast<void*>(&dst), 0xAB, sizeof(dst));
    src.setTypeAndContext(zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY,
                          zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_SOLVER);
    src.m_deactivationClass = 4;
    src.m_gravityFactor = 0.5f;
    src.m_linearVel.set(1, 2, 3, 4);
    src.m_centerOfMassInWorld.set(5, 6, 7, 8);
    src.m_orientation.set(0, 0, 0, 1);
    dst.copyFrom(src);
    EXPECT_EQ(dst.m_type, 1);
    EXPECT_EQ(dst.m_context, 1);
    EXPECT_EQ(dst.m_deactivationClass, 4u);
    EXPECT_EQ(dst.m_gravityFactor, 0.5f);
    // Bytes 16 to 127 must match as a block. The first 16 are checked field by field, since some
    // of them are not copied.
    EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(&dst) + 16, reinterpret_cast<char*>(&src) + 16, 112), 0);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&dst)[2], 0xAB); // the unread bytes stay
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&dst)[12], 0xAB);
}
