/*
 * Builds the schema of a chain whose links have three linear rows and three motor rows with
 * impulse limits, and supplies the steps for solving it. Building assembles raw 6 x 6 blocks and
 * factorizes them as a block-tridiagonal system. For a solve, computeVelocities fills the
 * right-hand sides, forwardSubstitute produces intermediate vectors, and the findMotor functions
 * walk backwards over these to pick one motor row to hold at a limit or to free. That choice
 * alters only the motor's state, so the row's right-hand side and the factors from its link on
 * have to be renewed before the next substitution.
 */
#include <Physics/ConstraintSolver/Constraint/Chain/zvpPoweredChainSolverUtil.h>

#include <Physics/ConstraintSolver/Constraint/Chain/zvpChainBuildJacobian.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverFunction.h>
#include <Common/Base/System/Error/zvError.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
    typedef zvpVelocityAccumulator Acc;
    typedef zvp3dAngularMotorSolverInfo Motor;

    /// A row's part for one body: linear and angular.
    struct Part
    {
        zvVector4f m_lin;
        zvVector4f m_ang;
    };

    /// The six rows of link i as seen by its body A (side 0) or B (side 1).
    void linkParts(int i, int side, const zvp1Lin2AngJacobian* linearRows, const zvp2AngJacobian* angularRows,
                   Part* parts)
    {
        for (int j = 0; j < 3; j++)
        {
            const zvp1Lin2AngJacobian& row = linearRows[3 * i + j];
            parts[j].m_lin = row.m_linear0;
            // Body B takes the opposite linear impulse. The angular parts are stored per side, so
            // they need no sign change here.
            if (side)
                parts[j].m_lin.setNeg<4>(row.m_linear0);
            parts[j].m_ang = row.m_angular[side];
            // Motor rows act on rotation alone, so their linear part is zero; they follow the
            // linear rows as rows 3 to 5.
            parts[3 + j].m_lin.setZero();
            parts[3 + j].m_ang = angularRows[3 * i + j].m_angular[side];
        }
    }

    zvReal product(const Part& p, const Part& q, const zvVector4f& m)
    {
        // One entry of J M^-1 J^T for one body: w of m is the inverse mass and weights the linear
        // product, while x, y and z weight the angular one.
        zvVector4f l, a;
        l.setMul(p.m_lin, q.m_lin);
        a.setMul(p.m_ang, m);
        a.mul(q.m_ang);
        return (l.horizontalAdd<3>() * m.getW() + a.horizontalAdd<3>()).getReal();
    }

    const zvVector4f& massesOf(const void* base, const zvpVelocityAccumulatorOffset* offsets, int k)
    {
        return zvpChainBody(base, offsets, k).m_invMasses;
    }

    void mul(const zvMatrix6f& m, const zvVector8f& v, zvVector8f& out)
    {
        m.multiplyVector(v.m_lin, v.m_ang, out.m_lin, out.m_ang);
    }

    void sub(zvVector8f& a, const zvVector8f& b)
    {
        a.m_lin.sub(b.m_lin);
        a.m_ang.sub(b.m_ang);
    }

    /// tau c - (k tau P + d V) of an angular row.
    zvReal angularUserTauError(const zvpSolverInfo& info, const zvp2AngJacobian& row, zvSimdReal c,
                               const zvp1dMotorSolverInfo& motor, Acc& a, Acc& b)
    {
        zvSimdReal own, summed;
        zvpSolverDetail::splitVelocity(row, a, b, own, summed);
        return zvpSolverDetail::userTauError(c, zvSimdReal(motor.m_tau), zvSimdReal(motor.m_damping), info, summed, own)
            .getReal();
    }

    /// x(i) = g(i + 1) - multiplier(i) x(i + 1).
    void backStep(const zvpChainSolverInfo& info, int i, const zvVector8f& next, zvVector8f& out)
    {
        // g is stored one slot up, so link i's own vector lies at i + 1. The last link's
        // multiplier is zero because its coupling is, so next has no influence there.
        zvVector8f t;
        mul(info.m_triples[i].m_multiplier, next, t);
        out = info.m_gTempBuffer[i + 1];
        sub(out, t);
    }

    bool isHeld(int state)
    {
        return state == Motor::MOTOR_STATE_AT_MAX || state == Motor::MOTOR_STATE_AT_MIN;
    }
} // namespace

void zvpChainSolverInfo::set(const zvpSolverInfo& info, zvpVelocityAccumulator* accumulators,
                             zvpJacobianPoweredChainSchema& schema)
{
    // Apart from the link count, tau and damping, this gathers pointers: info, the accumulators
    // and the schema must outlive the object. Motor states changed through m_motorsState are
    // changed for later users of the schema too.
    const int n = schema.getNumLinks();
    m_solverInfo = &info;
    m_numLinks = n;
    m_tau.setAll(schema.m_tau);
    m_damping.setAll(schema.m_damping);
    m_j = schema.getElements();
    m_jAng = schema.getAngularRows();
    m_va = schema.getOffsets();
    m_accumsBase = accumulators;
    m_triples = schema.getTriples();
    m_motorsState = schema.getMotors();
    m_gTempBuffer = schema.getGTempBuffer();
    m_velocitiesBuffer = schema.getVelocitiesBuffer();
}

void zvpBuildPoweredChainJacobian(const zvpPoweredChainBuildJacobianParams& params, zvpConstraintQueryOut& out)
{
    const int n = params.m_numConstraints;
    auto* s = reinterpret_cast<zvpJacobianPoweredChainSchema*>(out.m_jacobianSchemas);
    // A refused set-up leaves the cursor where it was.
    if (!zvpJacobianPoweredChainSchema::initBase(s, n, params.m_accumulators, params.m_tau, params.m_damping,
                                                 params.m_motorsState, params.m_childConstraintStatusWriteBackBuffer))
        return;
    s->m_userWord = params.m_userWord;
    // No rows are passed to initBase, so the linear and angular rows must already lie in the
    // schema. The motors are read back from it because their states decide which couplings the
    // first factorization masks.
    zvpPoweredChainSolverUtil::buildMatrixTriples(n, params.m_cfm, s->getMotors(), s->getElements(),
                                                  s->getAngularRows(), s->getOffsets(), params.m_accumsBase,
                                                  s->getTriples(), int(sizeof(zvpConstraintChainMatrix6Triple)) * n);
    char* next = reinterpret_cast<char*>(s) + s->m_size;
    zvpCheckPoweredChainLayout(s, params.m_jacobiansEnd, next);
    out.m_jacobianSchemas = reinterpret_cast<zvpJacobianSchema*>(next);
}

namespace zvpPoweredChainSolverUtil
{
    void buildDiagonalBlock(int i, const zvpCfmParam& cfm, const zvp1Lin2AngJacobian* linearRows,
                            const zvp2AngJacobian* angularRows, const Offset* offsets, const void* accumulatorsBase,
                            zvMatrix6f& out)
    {
        Part a[6], b[6];
        linkParts(i, 0, linearRows, angularRows, a);
        linkParts(i, 1, linearRows, angularRows, b);
        const zvVector4f& mA = massesOf(accumulatorsBase, offsets, i);
        const zvVector4f& mB = massesOf(accumulatorsBase, offsets, i + 1);
        // Both bodies of the link contribute, each with its own inverse masses; t runs over the
        // same rows as r, so the block is symmetric.
        for (int r = 0; r < 6; r++)
            for (int t = 0; t < 6; t++)
                out.setElement(r, t, product(a[r], a[t], mA) + product(b[r], b[t], mB));
        for (int r = 0; r < 6; r++)
        {
            const bool linear = r < 3;
            const zvReal d = out.getElement(r, r);
            // The diagonal entry is scaled first and then offset: 4 with a multiplier of 1.5 and
            // an addend of 0.5 becomes 6.5. Linear and angular rows have separate pairs.
            out.setElement(r, r, linear ? d * cfm.cfmLinMul + cfm.cfmLinAdd : d * cfm.cfmAngMul + cfm.cfmAngAdd);
        }
    }

    void buildCouplingBlock(int i, const zvp1Lin2AngJacobian* linearRows, const zvp2AngJacobian* angularRows,
                            const Offset* offsets, const void* accumulatorsBase, zvMatrix6f& out)
    {
        // Only body i + 1 belongs to both links, as B of link i and as A of link i + 1, so it
        // alone couples their rows. Link i + 1 must exist, which is why the last link gets a zero
        // block from the caller.
        Part b[6], a[6];
        linkParts(i, 1, linearRows, angularRows, b);
        linkParts(i + 1, 0, linearRows, angularRows, a);
        const zvVector4f& m = massesOf(accumulatorsBase, offsets, i + 1);
        for (int r = 0; r < 6; r++)
            for (int t = 0; t < 6; t++)
                out.setElement(r, t, product(b[r], a[t], m));
    }

    void buildMatrixTriples(int n, const zvpCfmParam& cfm, const zvp3dAngularMotorSolverInfo* motors,
                            const zvp1Lin2AngJacobian* linearRows, const zvp2AngJacobian* angularRows,
                            const Offset* offsets, const void* accumulatorsBase,
                            zvpConstraintChainMatrix6Triple* triplesOut, int outSize)
    {
        ZV_ASSERT(0xad56774d, outSize == int(sizeof(zvpConstraintChainMatrix6Triple)) * n, "Buffer size incorrect.");
        // The raw blocks of all links are stored before any factorization and are not masked in
        // place. refactorizeFrom can therefore run again after a change of state without going
        // back to the rows.
        for (int i = 0; i < n; i++)
        {
            buildDiagonalBlock(i, cfm, linearRows, angularRows, offsets, accumulatorsBase, triplesOut[i].m_diagonal);
            if (i < n - 1)
                buildCouplingBlock(i, linearRows, angularRows, offsets, accumulatorsBase, triplesOut[i].m_coupling);
            else
                triplesOut[i].m_coupling.setZero();
        }
        refactorizeFrom(0, n, motors, triplesOut);
    }

    void maskCoupling(const zvp3dAngularMotorSolverInfo& motor, zvMatrix6f& coupling)
    {
        // Clears the rows of this link's motors that are not free, so the following link's
        // impulses no longer enter their equations. Motor k is row 3 + k: motor 1 clears row 4.
        for (int k = 0; k < 3; k++)
            if (motor.getState(k) != Motor::MOTOR_STATE_FREE)
                for (int t = 0; t < 6; t++)
                    coupling.setElement(3 + k, t, 0.0f);
    }

    void maskPreviousCoupling(const zvp3dAngularMotorSolverInfo& motor, zvMatrix6f& previousCoupling)
    {
        // In the block shared with the link before, this link's rows are the columns, so here
        // columns are cleared: motor 1 clears column 4.
        for (int k = 0; k < 3; k++)
            if (motor.getState(k) != Motor::MOTOR_STATE_FREE)
                for (int r = 0; r < 6; r++)
                    previousCoupling.setElement(r, 3 + k, 0.0f);
    }

    void factorizeLink(zvpConstraintChainMatrix6Triple& triple, const zvp3dAngularMotorSolverInfo& motor,
                       zvMatrix6f& coupling, const zvMatrix6f*& previousMultiplier)
    {
        // Masking works on a copy, since the raw m_coupling is needed by later factorizations and
        // by releaseCandidates.
        zvMatrix6f masked = triple.m_coupling;
        maskCoupling(motor, masked);
        // On entry coupling holds the raw block of the link before, on exit the raw block of this
        // one; the links must therefore be passed in ascending order.
        maskPreviousCoupling(motor, coupling);
        triple.m_previousCoupling.setTranspose(coupling);
        zvMatrix6f reduced;
        reduced.setMul(triple.m_previousCoupling, *previousMultiplier);
        zvMatrix6f pivot = triple.m_diagonal;
        pivot.sub(reduced);
        for (int r = 0; r < 6; r++)
            pivot.setElement(r, r, std::max(pivot.getElement(r, r), FLT_EPSILON));
        // A singular block gives its link no impulse, as on the 3 x 3 path.
        if (triple.m_invPivot.setInverse(pivot) != ZV_SUCCESS)
            triple.m_invPivot.setZero();
        triple.m_multiplier.setMul(triple.m_invPivot, masked);
        // Handed on without this link's mask. The next link clears only the columns of its own
        // motors, so its free rows still feel the impulses held here.
        coupling = triple.m_coupling;
        // A pointer avoids copying a 6 x 6 block; the triples stay in place during the walk, so it
        // remains valid for the next link.
        previousMultiplier = &triple.m_multiplier;
    }

    void refactorizeFrom(int k, int n, const zvp3dAngularMotorSolverInfo* motors,
                         zvpConstraintChainMatrix6Triple* triples)
    {
        // A shared zero multiplier for the first link, which has no link before it.
        static const zvMatrix6f s_zero = []
        {
            zvMatrix6f z;
            z.setZero();
            return z;
        }();
        zvMatrix6f coupling;
        const zvMatrix6f* previous = &s_zero;
        int first = 0;
        // Resumes one link before k, from the coupling and multiplier of link k - 2, which must
        // still be valid. For k = 5, links 4 to n - 1 are redone starting from triples[3]; k = 0
        // and k = 1 both restart at the first link with zero blocks.
        if (k <= 1)
            coupling.setZero();
        else
        {
            first = k - 1;
            coupling = triples[k - 2].m_coupling;
            previous = &triples[k - 2].m_multiplier;
        }
        for (int i = first; i < n; i++)
            factorizeLink(triples[i], motors[i], coupling, previous);
    }

    void computeVelocities(const zvSolverStepTemp& step, const zvpChainSolverInfo& info, zvVector8f* velocitiesOut)
    {
        const zvpSolverInfo& solverInfo = *info.m_solverInfo;
        // The linear rows share the chain's tau and damping, whereas each motor row below uses the
        // pair of its own motor.
        const zvSimdReal tau = info.m_tau.getX(), damping = info.m_damping.getX();
        for (int i = 0; i < info.m_numLinks; i++)
        {
            Acc& a = info.body(i);
            Acc& b = info.body(i + 1);
            zvVector8f& v = velocitiesOut[i];
            v.setZero();
            for (int j = 0; j < 3; j++)
            {
                const zvp1Lin2AngJacobian& row = info.m_j[3 * i + j];
                zvSimdReal own, summed;
                zvpSolverDetail::splitVelocity(row, a, b, own, summed);
                v.m_lin.setComponent(
                    j, zvpSolverDetail::userTauError(row.getRhs(), tau, damping, solverInfo, summed, own).getReal());
            }
            for (int k = 0; k < 3; k++)
            {
                const zvp2AngJacobian& row = info.m_jAng[3 * i + k];
                const zvp1dMotorSolverInfo& motor = info.m_motorsState[i].m_motorInfos[k];
                const zvSimdReal c = row.getRhs() + zvSimdReal(motor.m_velocity) * step.m_stepNumber.getX();
                v.m_ang.setComponent(k, angularUserTauError(solverInfo, row, c, motor, a, b));
            }
        }
    }

    void setHeldRhs(int i, int k, const zvp3dAngularMotorSolverInfo* motors, zvVector8f* velocities)
    {
        // The right-hand side becomes the limit impulse itself instead of a velocity error. Any
        // state other than at-max takes m_minImpulse, so the state has to be set before this call.
        const zvp3dAngularMotorSolverInfo& m = motors[i];
        const zvp1dMotorSolverInfo& motor = m.m_motorInfos[k];
        velocities[i].m_ang.setComponent(k, m.getState(k) == Motor::MOTOR_STATE_AT_MAX ? motor.m_maxImpulse
                                                                                       : motor.m_minImpulse);
    }

    namespace
    {
        zvReal freeRhs(int i, int k, const zvpChainSolverInfo& info)
        {
            const zvp2AngJacobian& row = info.m_jAng[3 * i + k];
            return angularUserTauError(*info.m_solverInfo, row, row.getRhs(), info.m_motorsState[i].m_motorInfos[k],
                                       info.body(i), info.body(i + 1));
        }
    } // namespace

    void setFreeRhs(int i, int k, const zvpChainSolverInfo& info, zvVector8f* velocities)
    {
        // Computed from the bodies' velocities at the time of the call, replacing the limit that
        // setHeldRhs put there.
        velocities[i].m_ang.setComponent(k, freeRhs(i, k, info));
    }

    void forwardSubstitute(const zvpChainSolverInfo& info, zvVector8f* g)
    {
        // g needs m_numLinks + 1 entries: g[0] is a zero in place of a link before the first, and
        // g[i + 1] belongs to link i. backStep reads m_gTempBuffer, so that is the buffer to fill
        // before searching for a motor.
        g[0].setZero();
        for (int i = 0; i < info.m_numLinks; i++)
        {
            const zvpConstraintChainMatrix6Triple& t = info.m_triples[i];
            zvVector8f coupled;
            mul(t.m_previousCoupling, g[i], coupled);
            zvVector8f r = info.m_velocitiesBuffer[i];
            sub(r, coupled);
            // g(i + 1) = inverse pivot * (v(i) - previous coupling * g(i)). The loop has to
            // ascend, as each result feeds the following link.
            mul(t.m_invPivot, r, g[i + 1]);
        }
    }

    void findMotorToHold(const zvpChainSolverInfo& info, int& linkOut, int& rowOut)
    {
        linkOut = -1;
        rowOut = -1;
        zvReal best = 0.0f;
        zvReal bestImpulse = 0.0f;
        zvVector8f x;
        x.setZero();
        // The backward substitution runs alongside the search. Only the latest x is kept, since
        // x(i) depends on no later link but i + 1.
        for (int i = info.m_numLinks - 1; i >= 0; i--)
        {
            zvVector8f xi;
            backStep(info, i, x, xi);
            x = xi;
            const zvp3dAngularMotorSolverInfo& m = info.m_motorsState[i];
            for (int k = 0; k < 3; k++)
            {
                if (m.getState(k) != Motor::MOTOR_STATE_FREE)
                    continue;
                const zvp1dMotorSolverInfo& motor = m.m_motorInfos[k];
                const zvReal c = x.m_ang.getComponent(k);
                // Allows five per cent of slack. With limits of -10 and 10, an impulse of 10.4
                // passes because 10.4 - 10.5 is negative, while 12 and -12 both give a violation
                // of 1.5.
                const zvReal violation = std::max(c - 1.05f * motor.m_maxImpulse, 1.05f * motor.m_minImpulse - c);
                // The strict comparison keeps the earlier find on a tie, so the link nearer the
                // end of the chain wins.
                if (violation > best)
                {
                    best = violation;
                    bestImpulse = c;
                    linkOut = i;
                    rowOut = k;
                }
            }
        }
        if (linkOut < 0)
            return;
        // One row changes per call, the worst one, because holding it shifts the impulses of the
        // others. The outputs tell the caller which right-hand side to set and where to
        // refactorize from; both stay -1 when nothing exceeds its limit.
        zvp3dAngularMotorSolverInfo& m = info.m_motorsState[linkOut];
        m.setState(rowOut, bestImpulse > m.m_motorInfos[rowOut].m_maxImpulse ? Motor::MOTOR_STATE_AT_MAX
                                                                             : Motor::MOTOR_STATE_AT_MIN);
    }

    namespace
    {
        /// The held rows of link i whose produced velocity crossed their free right-hand side, against the
        /// best so far; x(i - 1), x(i), x(i + 1) given.
        void releaseCandidates(const zvpChainSolverInfo& info, int i, const zvVector8f& prev, const zvVector8f& cur,
                               const zvVector8f& next, zvReal& best, int& linkOut, int& rowOut)
        {
            const zvp3dAngularMotorSolverInfo& m = info.m_motorsState[i];
            // Spares the matrix products below for a link with no row at a limit.
            if (!isHeld(m.getState(0)) && !isHeld(m.getState(1)) && !isHeld(m.getState(2)))
                return;
            const zvpConstraintChainMatrix6Triple& t = info.m_triples[i];
            zvVector8f u, term;
            // u is block row i of the whole matrix times x, built from the raw blocks so that the
            // held rows keep the couplings the factorization masks.
            mul(t.m_diagonal, cur, u);
            mul(t.m_coupling, next, term);
            u.m_lin.add(term.m_lin);
            u.m_ang.add(term.m_ang);
            if (i > 0)
            {
                // The block towards the link before is stored with that link as its coupling; by
                // symmetry its transpose applies here.
                zvMatrix6f previousT;
                previousT.setTranspose(info.m_triples[i - 1].m_coupling);
                mul(previousT, prev, term);
                u.m_lin.add(term.m_lin);
                u.m_ang.add(term.m_ang);
            }
            for (int k = 0; k < 3; k++)
            {
                const int state = m.getState(k);
                if (!isHeld(state))
                    continue;
                const zvReal uk = u.m_ang.getComponent(k);
                const zvReal v = freeRhs(i, k, info);
                // A row at its maximum may go when the produced velocity reaches beyond the free
                // right-hand side, since a smaller impulse would do: uk = 3 against v = 2 is a
                // candidate with a difference of 1, while uk = 1 stays held. At the minimum the
                // comparison is reversed. Equality passes this test but not diff > best, so it
                // releases nothing.
                const bool candidate = state == Motor::MOTOR_STATE_AT_MAX ? v <= uk : uk <= v;
                const zvReal diff = std::fabs(uk - v);
                if (candidate && diff > best)
                {
                    best = diff;
                    linkOut = i;
                    rowOut = k;
                }
            }
        }
    } // namespace

    void findMotorToRelease(const zvpChainSolverInfo& info, int& linkOut, int& rowOut)
    {
        linkOut = -1;
        rowOut = -1;
        const int n = info.m_numLinks;
        // backStep would index link -1 for an empty chain.
        if (n == 0)
            return;
        zvReal best = 0.0f;
        // A window x(i + 1), x(i), x(i - 1) slides from the last link down.
        zvVector8f next, cur, prev;
        // Nothing follows the last link, so x(n) is zero.
        next.setZero();
        backStep(info, n - 1, next, cur);
        for (int i = n - 1; i >= 0; i--)
        {
            // The substitution runs one link ahead, because x(i - 1) enters the velocity of link i
            // and must be known before that link is judged. The first link has none before it.
            if (i > 0)
                backStep(info, i - 1, cur, prev);
            else
                prev.setZero();
            releaseCandidates(info, i, prev, cur, next, best, linkOut, rowOut);
            next = cur;
            cur = prev;
        }
        // Frees the one row with the largest difference. Its right-hand side still holds the limit
        // afterwards, which setFreeRhs replaces.
        if (linkOut >= 0)
            info.m_motorsState[linkOut].setState(rowOut, Motor::MOTOR_STATE_FREE);
    }
} // namespace zvpPoweredChainSolverUtil
