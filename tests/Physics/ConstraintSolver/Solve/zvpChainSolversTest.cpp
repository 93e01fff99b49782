/*
 * Checks the chain solvers, which treat a row of linked bodies as one system, against invariants
 * and against a dense solve in double precision. A test sets up bodies, lets a builder write rows
 * and matrices into the chain's schema buffer, converts the bodies with toSolverContext, runs one
 * pass and reads the impulses from the temps or the velocities from the accumulators. Link i joins
 * bodies i and i + 1, so n links need n + 1 bodies. The stabilized chain stores link data and
 * makes its rows anew in each pass, while the ball-socket and stiff-spring chains are given
 * finished rows.
 */
#include <Physics/ConstraintSolver/Solve/zvpChainSolvers.h>

#include <Physics/ConstraintSolver/Constraint/Chain/zvpChainBuildJacobian.h>
#include <Physics/ConstraintSolver/Jacobian/zvpElementaryRowBuilders.h>
#include <Physics/ConstraintSolver/Support/zvpSolverHarness.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <Physics/ConstraintSolver/Constraint/Chain/zvpChainTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
    using zvpTest::Body;
    using zvpTest::ChainBodies;
    typedef zvpJacobianStabilizedBallSocketChainSchema Stabilized;

    /// A stabilized chain over a fixed body and n free ones along x, pivots at the midpoints; body 2 (when
    /// there is one) is pulled 0.1 off the line.
    struct StabilizedChain
    {
        ChainBodies m_chain;
        Stabilized* m_schema;
        zvpSolverInfo m_info = zvpTest::defaultSolverInfo();

        explicit StabilizedChain(int n) : m_chain(bodies(n))
        {
            // Has to come first: it returns the place in the schema where the link data goes,
            // which the loop fills and the builder then reads.
            zvpChainLinkData* links = Stabilized::initBase(m_chain.schema(), n, m_chain.m_offsets.data(), 1.0f, 1.0f,
                                                           0.0f, m_chain.m_in.m_virtMassFactor);
            for (int i = 0; i < n; i++)
            {
                const zvVector4f pivot(zvReal(i) + 0.5f, 0.0f, 0.0f);
                zvVector4f armA, armB;
                armA.setSub(pivot, m_chain.m_accumulators[i].m_centerOfMassInWorld);
                armB.setSub(pivot, m_chain.m_accumulators[i + 1].m_centerOfMassInWorld);
                // Clears the whole record before the three assignments, so members not set here
                // hold zero bytes instead of leftovers from the buffer.
                std::memset(static_cast<void*>(&links[i]), 0, sizeof(zvpChainLinkData));
                links[i].m_leverA = zvpUnitLeverWithLength(armA);
                links[i].m_leverB = zvpUnitLeverWithLength(armB);
                links[i].m_tauTimesInvDeltaTime = 36.0f;
            }
            m_chain.m_out.m_jacobianSchemas = reinterpret_cast<zvpJacobianSchema*>(m_chain.schema());
            zvTest::MessageCapture messages;
            zvpBuildStabilizedBallSocketChainJacobian(n, 1.0f, 1.0f, 0.0f, m_chain.m_offsets.data(), links + n,
                                                      m_chain.m_in, m_chain.m_out);
            EXPECT_TRUE(messages.lines().empty()) << messages.text();
            m_schema = reinterpret_cast<Stabilized*>(m_chain.schema());
            m_chain.toSolverContext();
        }

        static std::vector<Body> bodies(int n)
        {
            std::vector<Body> b = zvpTest::fixedThenFree(n);
            if (n >= 2)
                b[2].m_centerOfMass.set(2.0f, 0.1f, 0.0f);
            return b;
        }

        std::vector<zvReal> pass()
        {
            // Three temps per link plus a spare one, so an empty chain still passes a pointer to
            // real storage. They start at zero in each pass, so the returned values belong to that
            // pass alone.
            std::vector<zvpSolverElemTemp> temps(3 * m_schema->getNumLinks() + 1, {0.0f});
            zvpSolveStabilizedBallSocketChain(m_info, zvSolverStepTemp::forSubStep(0), m_chain.base(), *m_schema,
                                              temps.data());
            std::vector<zvReal> out;
            for (const zvpSolverElemTemp& t : temps)
                out.push_back(t.m_impulseApplied);
            return out;
        }
    };

    /// The next block the thread's stack would hand out.
    void* stackTop()
    {
        // Taking a block and freeing it at once leaves the allocator as it was. Equal addresses
        // before and after a pass therefore show that the solver gave back its stack memory.
        zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
        void* p = stack.fastAllocate(16);
        stack.fastFree(p, 16);
        return p;
    }
} // namespace

TEST(zvpStabilizedChain, EmptyChainTouchesNothing)
{
    StabilizedChain c(0);
    const std::vector<zvpVelocityAccumulator> before = c.m_chain.m_accumulators;
    // Seeded with a nonzero value, so the zero expected below must have been written by the pass.
    c.m_schema->getTemp()[0].setAll(7.0f);
    void* top = stackTop();
    c.pass();
    EXPECT_TRUE(c.m_schema->getTemp()[0].allEqualZero<4>(zvSimdReal(0.0f)));
    EXPECT_EQ(std::memcmp(before.data(), c.m_chain.m_accumulators.data(), sizeof(zvpVelocityAccumulator)), 0);
    EXPECT_EQ(stackTop(), top);
}

// Rows are rebuilt every pass: the same bodies give the same impulses whatever came before.
TEST(zvpStabilizedChain, PassesOverUnmovedBodiesAgree)
{
    StabilizedChain c(3);
    const std::vector<zvpVelocityAccumulator> start = c.m_chain.m_accumulators;
    void* top = stackTop();
    const std::vector<zvReal> first = c.pass();
    EXPECT_EQ(stackTop(), top);
    c.m_chain.m_accumulators = start;
    // Disturbs the last body alone, so the middle pass leaves different temporary data in the
    // schema before the start state is restored.
    c.m_chain.m_accumulators[3].m_sumLinearVel.set(0.0f, 5.0f, 0.0f);
    const std::vector<zvReal> other = c.pass();
    c.m_chain.m_accumulators = start;
    const std::vector<zvReal> again = c.pass();
    EXPECT_EQ(stackTop(), top);
    // Shows that the disturbance did change the impulses; without this the equality below would
    // prove little.
    EXPECT_NE(first, other);
    // Compared bit for bit through float equality, with no tolerance, since the same input must
    // take the same path.
    EXPECT_EQ(first, again);
}

// The fixed first body keeps its velocities; the pulled body moves back towards the line.
TEST(zvpStabilizedChain, FixedFirstBodyStaysPut)
{
    StabilizedChain c(2);
    c.pass();
    EXPECT_TRUE(c.m_chain.m_accumulators[0].m_linearVel.allEqualZero<3>(zvSimdReal(0.0f)));
    EXPECT_TRUE(c.m_chain.m_accumulators[0].m_angularVel.allEqualZero<3>(zvSimdReal(0.0f)));
    EXPECT_LT(c.m_chain.m_accumulators[2].m_linearVel.getComponent<1>(), 0.0f);
}

namespace
{
    /// J M^-1 J^T + cfm I of the chain's rows, solved in double with partial pivoting.
    std::vector<double> denseSolve(const ChainBodies& chain, const zvp1Lin2AngJacobian* rows, int rowsPerLink,
                                   double cfm, const std::vector<double>& rhs)
    {
        const int m = int(rhs.size());
        // Part of row p on body k: linear and angular, by the sign rule of the rows.
        auto part = [&](int p, int k, bool angular, int lane) -> double
        {
            // Rows are grouped by link: with three rows per link, row 7 belongs to link 2 and acts
            // on bodies 2 and 3.
            const int link = p / rowsPerLink;
            const zvp1Lin2AngJacobian& r = rows[p];
            if (k == link)
                return angular ? r.m_angular[0].getComponent(lane) : r.m_linear0.getComponent(lane);
            // The linear part is stored once, for the first body, and is negated for the second.
            // Each body has its own angular part, used with its stored sign.
            if (k == link + 1)
                return angular ? r.m_angular[1].getComponent(lane) : -r.m_linear0.getComponent(lane);
            return 0.0;
        };
        std::vector<double> a(size_t(m) * m, 0.0);
        for (int p = 0; p < m; p++)
            for (int q = 0; q < m; q++)
            {
                double sum = p == q ? cfm : 0.0;
                for (int k = 0; k < int(chain.m_accumulators.size()); k++)
                {
                    // Lanes 0 to 2 are the inverse inertia about the body's own axes and lane 3 is
                    // the inverse mass, so the angular rows must be in those same axes.
                    const zvVector4f& inv = chain.m_accumulators[k].m_invMasses;
                    for (int lane = 0; lane < 3; lane++)
                    {
                        // Rows of neighbouring links both act on the body they share, which gives
                        // the coupling terms off the diagonal. Rows further apart share no body
                        // and add zero.
                        sum += part(p, k, false, lane) * part(q, k, false, lane) * inv.getComponent<3>();
                        sum += part(p, k, true, lane) * part(q, k, true, lane) * inv.getComponent(lane);
                    }
                }
                a[size_t(p) * m + q] = sum;
            }
        std::vector<double> x = rhs;
        for (int c = 0; c < m; c++)
        {
            int best = c;
            for (int r = c + 1; r < m; r++)
                if (std::fabs(a[size_t(r) * m + c]) > std::fabs(a[size_t(best) * m + c]))
                    best = r;
            // The right-hand side entry below is swapped along with the matrix row, so each
            // equation stays whole.
            for (int t = 0; t < m; t++)
                std::swap(a[size_t(c) * m + t], a[size_t(best) * m + t]);
            std::swap(x[c], x[best]);
            for (int r = c + 1; r < m; r++)
            {
                const double f = a[size_t(r) * m + c] / a[size_t(c) * m + c];
                for (int t = c; t < m; t++)
                    a[size_t(r) * m + t] -= f * a[size_t(c) * m + t];
                x[r] -= f * x[c];
            }
        }
        // Runs from the last unknown upward, because each row needs the unknowns after it already
        // solved.
        for (int r = m - 1; r >= 0; r--)
        {
            for (int t = r + 1; t < m; t++)
                x[r] -= a[size_t(r) * m + t] * x[t];
            x[r] /= a[size_t(r) * m + r];
        }
        return x;
    }

    std::vector<Body> randomBodies(int count, std::mt19937& rng)
    {
        std::uniform_real_distribution<float> mass(0.5f, 2.0f), jitter(-0.2f, 0.2f), angle(-3.0f, 3.0f);
        std::vector<Body> bodies(count);
        for (int k = 0; k < count; k++)
        {
            Body& b = bodies[k];
            b.m_invMass = mass(rng);
            b.m_invInertia.set(mass(rng), mass(rng), mass(rng));
            // The z part of 1 outweighs the jitter, so the axis cannot have zero length when it is
            // normalized.
            zvVector4f axis(jitter(rng), jitter(rng), 1.0f);
            axis.normalize<3>();
            b.m_rotation.setAxisAngle(axis, angle(rng));
            // Centres lie about one unit apart along x, matching the pivots that the test puts
            // near i + 0.5.
            b.m_centerOfMass.set(zvReal(k) + jitter(rng), jitter(rng), jitter(rng));
        }
        return bodies;
    }

    double relativeError(const std::vector<double>& expected, const zvpSolverElemTemp* got)
    {
        // The largest difference is divided by the largest expected impulse, so an impulse close
        // to zero is not judged against its own tiny size. At least one expected value must be
        // nonzero.
        double diff = 0.0, size = 0.0;
        for (size_t p = 0; p < expected.size(); p++)
        {
            diff = std::max(diff, std::fabs(expected[p] - got[p].m_impulseApplied));
            size = std::max(size, std::fabs(expected[p]));
        }
        return diff / size;
    }
} // namespace

// One pass from rest, tau 1 and damping 0, solves J M^-1 J^T x = r exactly: compare with the dense system.
TEST(zvpChainSolvers, MatchADenseSolveOfTheWholeChain)
{
    // A fixed seed makes each run draw the same sequence of numbers.
    std::mt19937 rng(44);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    const zvpSolverInfo info = zvpTest::defaultSolverInfo();
    for (int n : {1, 2, 10, 50})
        for (int rowsPerLink : {1, 3})
        {
            ChainBodies chain(randomBodies(n + 1, rng));
            const zvReal cfm = 0.01f;
            // The rows are written straight into the schema buffer, 32 bytes from its start, where
            // the solver will read them. The builder gets rows + m, the address just past the last
            // one.
            auto* rows = reinterpret_cast<zvp1Lin2AngJacobian*>(chain.schema() + 32);
            for (int i = 0; i < n; i++)
            {
                const zvVector4f pA(zvReal(i) + 0.5f + jitter(rng), jitter(rng), jitter(rng));
                zvVector4f pB = pA;
                // Pulls the two pivots apart by up to 0.3 along each axis, so the joints have an
                // error to correct.
                pB.add(zvVector4f(jitter(rng), jitter(rng), jitter(rng)));
                if (rowsPerLink == 3)
                    zvpBuildBallSocketChainLinkRows(pA, pB, chain.link(i), rows + 3 * i);
                else
                {
                    zvVector4f dir(jitter(rng), jitter(rng), 1.0f);
                    dir.normalize<3>();
                    zvpBuildJacobianRowRhs(pA, dir, zvSimdReal(jitter(rng)), chain.link(i), rows[i]);
                }
            }
            const int m = n * rowsPerLink;
            std::vector<double> rhs;
            for (int p = 0; p < m; p++)
                rhs.push_back(rows[p].getRhs().getReal());
            zvTest::MessageCapture messages;
            if (rowsPerLink == 3)
                zvpBuildBallSocketChainJacobian(n, 1.0f, 0.0f, cfm, chain.m_offsets.data(), chain.base(), rows + m,
                                                chain.m_in, chain.m_out);
            else
                zvpBuildStiffSpringChainJacobian(n, 1.0f, 0.0f, cfm, chain.m_offsets.data(), chain.base(), rows + m,
                                                 chain.m_in, chain.m_out);
            EXPECT_TRUE(messages.lines().empty()) << messages.text();
            // The dense matrix is formed from the same rows, masses and cfm that the chain builder
            // was given, so a difference points at the factoring or the solve.
            const std::vector<double> expected = denseSolve(chain, rows, rowsPerLink, cfm, rhs);
            chain.toSolverContext();
            std::vector<zvpSolverElemTemp> temps(m, {0.0f});
            if (rowsPerLink == 3)
                zvpSolveBallSocketChain(info, zvSolverStepTemp::forSubStep(0), chain.base(),
                                        *reinterpret_cast<zvpJacobianBallSocketChainSchema*>(chain.schema()),
                                        temps.data());
            else
                zvpSolveStiffSpringChain(info, zvSolverStepTemp::forSubStep(0), chain.base(),
                                         *reinterpret_cast<zvpJacobianStiffSpringChainSchema*>(chain.schema()),
                                         temps.data());
            EXPECT_LT(relativeError(expected, temps.data()), 1e-4) << "n " << n << " rows " << rowsPerLink;
        }
}

// Moving bodies, tau 1 and damping 1: the forward temp of one link is its block times tau r minus the rows
// applied to the bodies' own velocities (velocity minus sum), both bodies counted, worked in double.
TEST(zvpStabilizedChain, ForwardPassDampsTheOwnVelocitiesOfBothBodies)
{
    // With a single link there are no neighbours to eliminate, so the forward result is simply the
    // solution of one 3 by 3 block.
    StabilizedChain c(1);
    std::vector<zvpVelocityAccumulator>& acc = c.m_chain.m_accumulators;
    acc[0].m_linearVel.set(0.3f, -0.2f, 0.1f);
    acc[0].m_angularVel.set(0.1f, 0.4f, -0.3f);
    acc[0].m_sumLinearVel.set(0.1f, 0.05f, 0.0f);
    acc[0].m_sumAngularVel.set(0.0f, -0.1f, 0.05f);
    acc[1].m_linearVel.set(-0.5f, 0.7f, 0.2f);
    acc[1].m_angularVel.set(0.6f, -0.2f, 0.5f);
    acc[1].m_sumLinearVel.set(0.2f, -0.3f, 0.1f);
    acc[1].m_sumAngularVel.set(-0.2f, 0.1f, 0.3f);
    // The rows and the expected values need the velocities from before the pass, which changes the
    // accumulators.
    const std::vector<zvpVelocityAccumulator> before = acc;

    zvp1Lin2AngJacobian rows[3];
    zvpBuildChainLinkRows(c.m_info, c.m_schema->getLinkDatas()[0], before[0], before[1],
                          zvSimdReal(c.m_schema->m_virtMassFactor), rows);
    // For example, body 1 moves along y at 0.7 with a sum of -0.3, so its own velocity there is
    // 0.7 + 0.3 = 1.0.
    auto own = [&](int k, bool angular, int lane) -> double
    {
        const zvpVelocityAccumulator& a = before[k];
        return angular ? double(a.m_angularVel.getComponent(lane)) - a.m_sumAngularVel.getComponent(lane)
                       : double(a.m_linearVel.getComponent(lane)) - a.m_sumLinearVel.getComponent(lane);
    };
    std::vector<double> rhs;
    for (const zvp1Lin2AngJacobian& row : rows)
    {
        // The minus sign on body 1's linear velocity mirrors the shared linear part; the angular
        // terms of both bodies are added.
        double jv = 0.0;
        for (int lane = 0; lane < 3; lane++)
            jv += row.m_linear0.getComponent(lane) * (own(0, false, lane) - own(1, false, lane)) +
                  row.m_angular[0].getComponent(lane) * own(0, true, lane) +
                  row.m_angular[1].getComponent(lane) * own(1, true, lane);
        rhs.push_back(double(c.m_schema->m_tau) * row.getRhs().getReal() - double(c.m_schema->m_damping) * jv);
    }
    const std::vector<double> expected = denseSolve(c.m_chain, rows, 3, 0.0, rhs);

    c.pass();
    // Slot 1 belongs to the first link; slot 0 is the one an empty chain clears.
    const zvVector4f& temp = c.m_schema->getTemp()[1];
    // The tolerance is relative with a small absolute part, so a component near zero is not held
    // to an impossible bound.
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(temp.getComponent(k), expected[k], 1e-4 * std::fabs(expected[k]) + 1e-5) << "row " << k;
}
