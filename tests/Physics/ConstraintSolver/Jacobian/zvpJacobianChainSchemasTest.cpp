/*
 * Checks the memory layout of the four chain schemas: stiff spring, ball socket, stabilized ball
 * socket and powered. In each, initBase writes the fixed part and sets m_size, which depends on
 * the link count; the rows, offsets, motors and other areas are then found from that count. The
 * tests pin sizes and offsets as plain numbers, because builder and solver must agree on them byte
 * for byte. They also check that a refused link count or a misaligned address returns null and
 * leaves the buffer untouched.
 */
#include <Physics/ConstraintSolver/Constraint/Chain/zvpChainBuildJacobian.h>

#include <Physics/ConstraintSolver/Constraint/Chain/zvpChainTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    typedef zvpJacobianStiffSpringChainSchema Spring;
    typedef zvpJacobianBallSocketChainSchema Ball;
    typedef zvpJacobianStabilizedBallSocketChainSchema Stabilized;
    typedef zvpJacobianPoweredChainSchema Powered;

    // The 16-byte alignment is required by initBase, and 8192 bytes hold the largest chain built
    // here, a powered one of three links with 4064 bytes. The arrays have eight entries, enough
    // for the short chains that are accepted.
    struct alignas(16) Buffer
    {
        unsigned char m_bytes[8192];
        std::vector<zvpVelocityAccumulatorOffset> m_offsets = std::vector<zvpVelocityAccumulatorOffset>(8, 0);
        std::vector<zvp3dAngularMotorSolverInfo> m_motors = std::vector<zvp3dAngularMotorSolverInfo>(8);
        zvUint8 m_status[8] = {};

        /// m_size of every type for n links.
        std::vector<int> sizes(int n)
        {
            Spring::initBase(m_bytes, n, m_offsets.data(), 1.0f, 1.0f);
            const int spring = reinterpret_cast<Spring*>(m_bytes)->m_size;
            Ball::initBase(m_bytes, n, m_offsets.data(), 1.0f, 1.0f);
            const int ball = reinterpret_cast<Ball*>(m_bytes)->m_size;
            Stabilized::initBase(m_bytes, n, m_offsets.data(), 1.0f, 1.0f, 0.0f, 1.0f);
            const int stabilized = reinterpret_cast<Stabilized*>(m_bytes)->m_size;
            Powered::initBase(m_bytes, n, m_offsets.data(), 1.0f, 1.0f, m_motors.data(), m_status);
            const int powered = reinterpret_cast<Powered*>(m_bytes)->m_size;
            return {spring, ball, stabilized, powered};
        }
    };

    int offsetIn(const void* s, const void* p)
    {
        return int(static_cast<const char*>(p) - static_cast<const char*>(s));
    }
} // namespace

TEST(zvpJacobianChainSchemas, SizesAndAreaOffsets)
{
    Buffer b;
    EXPECT_EQ(b.sizes(0), (std::vector<int>{48, 64, 64, 80}));
    EXPECT_EQ(b.sizes(1), (std::vector<int>{112, 368, 144, 1408}));

    Ball::initBase(b.m_bytes, 3, b.m_offsets.data(), 1.0f, 1.0f);
    auto* ball = reinterpret_cast<Ball*>(b.m_bytes);
    // Three links join four bodies, and the offsets are the last area: 960 plus the remaining 16
    // bytes gives the size of 976.
    EXPECT_EQ(offsetIn(ball, ball->getOffsets()), 960);
    EXPECT_EQ(ball->m_size, 976);

    Powered::initBase(b.m_bytes, 3, b.m_offsets.data(), 1.0f, 1.0f, b.m_motors.data(), b.m_status);
    auto* powered = reinterpret_cast<Powered*>(b.m_bytes);
    EXPECT_EQ(offsetIn(powered, powered->getMotors()), 3872);
    EXPECT_EQ(powered->m_size, 4064);
    // Element 3 is one past the last link of this chain. A link takes 144 bytes, three rows of 48,
    // after a 32-byte head, so the rows end at 464.
    EXPECT_EQ(offsetIn(powered, powered->getElement(3)), 32 + 144 * 3);
    // 64-bit: the status pointer fills bytes 8-15 and the size stays at 16.
    zvUint8* status;
    // The buffer still holds the powered schema from the last initBase. The fields are copied out
    // by byte position so that the check does not depend on the struct declaration.
    std::memcpy(&status, b.m_bytes + 8, sizeof(status));
    EXPECT_EQ(status, b.m_status);
    zvInt32 size;
    std::memcpy(&size, b.m_bytes + 16, 4);
    EXPECT_EQ(size, 4064);
}

// Row r uses bits 2r and 2r + 1. At max is 1, disabled is 2 and at min is 3, so the states give 1
// + (2 << 2) + (3 << 4) = 0x39. Setting row 2 to free must clear its old bits, not just OR in a
// zero. Row 3 does not exist and is reported.
TEST(zvpJacobianChainSchemas, MotorStatesTakeTwoBitsPerRow)
{
    zvp3dAngularMotorSolverInfo m = {};
    m.setState(0, zvp3dAngularMotorSolverInfo::MOTOR_STATE_AT_MAX);
    m.setState(2, zvp3dAngularMotorSolverInfo::MOTOR_STATE_AT_MIN);
    m.setState(1, zvp3dAngularMotorSolverInfo::MOTOR_STATE_DISABLED);
    EXPECT_EQ(m.m_state, 0x39);
    m.setState(2, zvp3dAngularMotorSolverInfo::MOTOR_STATE_FREE);
    EXPECT_EQ(m.getState(0), 1);
    EXPECT_EQ(m.getState(1), 2);
    EXPECT_EQ(m.getState(2), 0);
    zvTest::MessageCapture messages;
    m.getState(3);
    EXPECT_TRUE(messages.hasId(0xad67d8d8));
}

// The count is 16 bits wide: a longer chain is reported and leaves the buffer as it was.
TEST(zvpJacobianChainSchemas, TooManyLinksWriteNothing)
{
    Buffer b;
    std::memset(b.m_bytes, 0xAB, sizeof(b.m_bytes));
    zvTest::MessageCapture messages;
    // The buffer and the eight-entry offset array are far too small for such a chain, so the count
    // has to be refused before either is used. 65536 is the first count that 16 bits cannot hold,
    // and -1 covers the negative side.
    EXPECT_EQ(Spring::initBase(b.m_bytes, 65536, b.m_offsets.data(), 1.0f, 1.0f), nullptr);
    EXPECT_EQ(Ball::initBase(b.m_bytes, 70000, b.m_offsets.data(), 1.0f, 1.0f), nullptr);
    EXPECT_EQ(Stabilized::initBase(b.m_bytes, 65536, b.m_offsets.data(), 1.0f, 1.0f, 0.0f, 1.0f), nullptr);
    EXPECT_EQ(Powered::initBase(b.m_bytes, -1, b.m_offsets.data(), 1.0f, 1.0f, b.m_motors.data(), b.m_status), nullptr);
    EXPECT_EQ(messages.count("at most 65535 links"), 4);
    for (unsigned char c : b.m_bytes)
        ASSERT_EQ(c, 0xAB);

    zvpTest::ChainBodies chain(zvpTest::fixedThenFree(1));
    zvpJacobianSchema* cursor = chain.m_out.m_jacobianSchemas;
    zvpBuildBallSocketChainJacobian(65536, 1.0f, 1.0f, 0.0f, chain.m_offsets.data(), chain.base(), chain.schema(),
                                    chain.m_in, chain.m_out);
    // The full builder must stop as well: the cursor stays in place and the first byte, where a
    // schema keeps its type, is still 0.
    EXPECT_EQ(chain.m_out.m_jacobianSchemas, cursor);
    EXPECT_EQ(chain.schema()[0], 0);
}

// Built as the chain data builds them, the checks stay silent; rows that end 16 bytes early are named.
TEST(zvpJacobianChainSchemas, LayoutChecks)
{
    for (int shift : {0, -16})
    {
        zvpTest::ChainBodies chain(zvpTest::fixedThenFree(3));
        const int n = chain.numLinks();
        auto* s = reinterpret_cast<Ball*>(chain.schema());
        zvp1Lin2AngJacobian* rows = reinterpret_cast<zvp1Lin2AngJacobian*>(chain.schema() + 32);
        // The rows have to be in place before the chain build, which is handed the end of them.
        // The capture starts only after this loop, so it collects just the reports of the chain
        // build.
        for (int i = 0; i < n; i++)
            zvpBuildBallSocketChainLinkRows(chain.m_accumulators[i].m_centerOfMassInWorld,
                                            chain.m_accumulators[i + 1].m_centerOfMassInWorld, chain.link(i),
                                            rows + 3 * i);
        zvTest::MessageCapture messages;
        zvpBuildBallSocketChainJacobian(n, 0.6f, 1.0f, 0.0f, chain.m_offsets.data(), chain.base(),
                                        reinterpret_cast<char*>(rows + 3 * n) + shift, chain.m_in, chain.m_out);
        // The cursor advances by the full m_size even when the row end is reported, so the next
        // schema starts at the same place in both passes.
        EXPECT_EQ(reinterpret_cast<char*>(chain.m_out.m_jacobianSchemas), chain.schema() + s->m_size);
        if (shift == 0)
            EXPECT_TRUE(messages.lines().empty()) << messages.text();
        else
        {
            EXPECT_TRUE(messages.contains("Matrix buffer corruption.")) << messages.text();
            EXPECT_TRUE(messages.hasId(0xad6755bd));
        }
    }
}

// The areas are written with aligned vector stores: a schema off its 16-byte boundary is reported and left alone.
TEST(zvpJacobianChainSchemas, MisalignedSchemasWriteNothing)
{
    Buffer b;
    std::memset(b.m_bytes, 0xAB, sizeof(b.m_bytes));
    // Four bytes off is still aligned for floats and integers, but not for 16-byte vector stores.
    unsigned char* off = b.m_bytes + 4;
    zvTest::MessageCapture messages;
    EXPECT_EQ(Spring::initBase(off, 1, b.m_offsets.data(), 1.0f, 1.0f), nullptr);
    EXPECT_EQ(Ball::initBase(off, 1, b.m_offsets.data(), 1.0f, 1.0f), nullptr);
    EXPECT_EQ(Stabilized::initBase(off, 1, b.m_offsets.data(), 1.0f, 1.0f, 0.0f, 1.0f), nullptr);
    EXPECT_EQ(Powered::initBase(off, 1, b.m_offsets.data(), 1.0f, 1.0f, b.m_motors.data(), b.m_status), nullptr);
    EXPECT_TRUE(messages.contains("Stiff-spring schema base block size not a multiple of 16."));
    EXPECT_TRUE(messages.contains("Ball-socket schema base block size not a multiple of 16."));
    EXPECT_TRUE(messages.contains("Stabilized ball-socket chain schema base block size not a multiple of 16."));
    EXPECT_TRUE(messages.hasId(0xad7bc98e));
    for (unsigned char c : b.m_bytes)
        ASSERT_EQ(c, 0xAB);
}
