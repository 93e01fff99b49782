/*
 * Solves chains of bodies in which link i joins bodies i and i + 1, so n links need n + 1 bodies.
 * A forward sweep reads every link's velocity error and eliminates the coupling to the link before
 * it; a backward sweep then finds the impulses and applies them to the velocity accumulators. The
 * spring chain does this with scalars and the ball-socket chains with 3 x 3 blocks. The stabilized
 * chain first rebuilds its rows and blocks from predicted transforms, and the powered chain first
 * settles which motor rows are held or free.
 */
#include <Physics/ConstraintSolver/Solve/zvpChainSolvers.h>

#include <Physics/ConstraintSolver/Constraint/Chain/zvpChainBuildJacobian.h>
#include <Physics/ConstraintSolver/Constraint/Chain/zvpPoweredChainSolverUtil.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverFunction.h>
#include <Physics/ConstraintSolver/Solve/zvpStabilizedSolverUtil.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstdint>

namespace
{
    typedef zvpVelocityAccumulator Acc;

    Acc& bodyAt(zvpVelocityAccumulator* accumulators, const zvpVelocityAccumulatorOffset* offsets, int k)
    {
        // Offsets count bytes from the start of the accumulators, not elements, hence the detour
        // through char.
        return *reinterpret_cast<Acc*>(reinterpret_cast<char*>(accumulators) + offsets[k]);
    }

    // Both bodies of a link must be in solver context before their velocities are read or changed.
    void checkSolverContext(const Acc& a, const Acc& b)
    {
        ZV_ASSERT(0x5C4A1B01,
                  a.m_context == Acc::ACCUMULATOR_CONTEXT_SOLVER && b.m_context == Acc::ACCUMULATOR_CONTEXT_SOLVER,
                  "m_context == ACCUMULATOR_CONTEXT_SOLVER");
    }

    void checkTemps(const zvpSolverElemTemp* temps)
    {
        ZV_ASSERT(0x5C4A1B02, (reinterpret_cast<std::uintptr_t>(temps) & 3) == 0,
                  "pointer must be aligned to native size of zvFloat32.");
    }

    /// tau r - (k tau P + d V) of a row, r its right-hand side.
    zvSimdReal userTauError(const zvpSolverInfo& info, const zvp1Lin2AngJacobian& row, zvSimdReal tau,
                            zvSimdReal damping, Acc& a, Acc& b)
    {
        // Summed and own velocity stay apart because they are weighted differently: the summed
        // part with tau, the own part with damping.
        zvSimdReal own, summed;
        zvpSolverDetail::splitVelocity(row, a, b, own, summed);
        return zvpSolverDetail::userTauError(row.getRhs(), tau, damping, info, summed, own);
    }

    /// A link's three rows with their parts as matrix columns: the three row velocities are three transposed
    /// products, the three impulses three products.
    struct LinkRows
    {
        zvMatrix3f m_l, m_a, m_b;
        zvVector4f m_rhs;
        // Kept for error functions that need the original rows, so the rows must outlive this
        // object.
        const zvp1Lin2AngJacobian* m_rows;

        explicit LinkRows(const zvp1Lin2AngJacobian* rows) : m_rows(rows)
        {
            m_l.setColumns(rows[0].m_linear0, rows[1].m_linear0, rows[2].m_linear0);
            m_a.setColumns(rows[0].m_angular[0], rows[1].m_angular[0], rows[2].m_angular[0]);
            m_b.setColumns(rows[0].m_angular[1], rows[1].m_angular[1], rows[2].m_angular[1]);
            // Each row keeps its right-hand side in w of its linear part; the three are gathered
            // into one vector.
            m_rhs.set(rows[0].m_linear0.getComponent<3>(), rows[1].m_linear0.getComponent<3>(),
                      rows[2].m_linear0.getComponent<3>(), 0.0f);
        }

        zvVector4f velocity(const zvVector4f& linA, const zvVector4f& angA, const zvVector4f& linB,
                            const zvVector4f& angB) const
        {
            zvVector4f dv, v, t;
            // The linear parts are subtracted but the angular ones added, because the rows already
            // carry body B's sign in their second angular part.
            dv.setSub(linA, linB);
            v.setRotatedInverseDir(m_l, dv);
            t.setRotatedInverseDir(m_a, angA);
            v.add(t);
            t.setRotatedInverseDir(m_b, angB);
            v.add(t);
            return v;
        }

        /// The rows applied to the summed velocities and to the bodies' own (velocity minus sum).
        void splitVelocity(const Acc& a, const Acc& b, zvVector4f& own, zvVector4f& summed) const
        {
            summed = velocity(a.m_sumLinearVel, a.m_sumAngularVel, b.m_sumLinearVel, b.m_sumAngularVel);
            // Projection is linear, so the own part can be had as full minus summed after
            // projecting, without building separate velocity vectors.
            own.setSub(velocity(a.m_linearVel, a.m_angularVel, b.m_linearVel, b.m_angularVel), summed);
        }

        /// x.x, x.y, x.z along the three rows, each added to its temp.
        void apply(const zvVector4f& x, Acc& a, Acc& b, zvpSolverElemTemp* temps) const
        {
            zvVector4f lin, ang;
            lin.setRotatedDir(m_l, x);
            // w of m_invMasses scales the linear impulse. The angular impulse is multiplied by x,
            // y and z lane by lane, which is right only if the angular rows and velocities are in
            // the frame where the body's inertia is diagonal.
            a.m_linearVel.addMul(lin, a.m_invMasses.getW());
            b.m_linearVel.subMul(lin, b.m_invMasses.getW());
            ang.setRotatedDir(m_a, x);
            a.m_angularVel.addMul(a.m_invMasses, ang);
            ang.setRotatedDir(m_b, x);
            b.m_angularVel.addMul(b.m_invMasses, ang);
            // Adds to the temps instead of overwriting them, so they hold the running total over
            // repeated solves.
            for (int k = 0; k < 3; k++)
                temps[k].m_impulseApplied += x.getComponent(k);
        }
    };

    /// tau r - (k tau P + d V) of the three rows.
    zvVector4f userTauErrors(const zvpSolverInfo& info, const LinkRows& rows, zvSimdReal tau, zvSimdReal damping,
                             const Acc& a, const Acc& b)
    {
        zvVector4f own, summed, e;
        rows.splitVelocity(a, b, own, summed);
        e.setMul(rows.m_rhs, tau);
        // With right-hand side 0.2, tau 0.5, a velocity factor of 1, summed velocity 0.1, own
        // velocity 0.02 and damping 1 the error is 0.1 - 0.05 - 0.02 = 0.03.
        e.subMul(summed, info.m_invIntegrateVelocityFactor.getX() * tau);
        e.subMul(own, damping);
        return e;
    }

    /// Block-tridiagonal solve of 3 x 3 blocks: forward into temp(1..n) from temp(0) = 0 with the errors
    /// of each link, then the backward sweep that applies the impulses.
    template <class Errors>
    void solveBlockChain(int n, const zvp1Lin2AngJacobian* rows, const zvpConstraintChainMatrixTriple* triples,
                         zvVector4f* temp, zvpVelocityAccumulator* accumulators,
                         const zvpVelocityAccumulatorOffset* offsets, zvpSolverElemTemp* temps, Errors errors)
    {
        // A zero entry before the first link lets link 0 run through the same formula as the
        // others. The buffer therefore needs n + 1 entries, and link i writes entry i + 1.
        temp[0].setZero();
        for (int i = 0; i < n; i++)
        {
            const zvpConstraintChainMatrixTriple& t = triples[i];
            Acc& a = bodyAt(accumulators, offsets, i);
            Acc& b = bodyAt(accumulators, offsets, i + 1);
            checkSolverContext(a, b);
            zvVector4f coupled;
            coupled.setRotatedDir(t.m_previousCoupling, temp[i]);
            // Errors must all be read before any impulse is applied, since neighbouring links
            // share a body. This is why the impulses wait for the second loop.
            zvVector4f r = errors(LinkRows(rows + 3 * i), a, b);
            r.sub(coupled);
            temp[i + 1].setRotatedDir(t.m_invPivot, r);
        }
        zvVector4f x;
        // The last link has no successor, so the sweep starts from a zero impulse.
        x.setZero();
        for (int i = n - 1; i >= 0; i--)
        {
            zvVector4f g;
            g.setRotatedDir(triples[i].m_multiplier, x);
            // On entry x is the impulse of link i + 1, on exit that of link i. Running this loop
            // in the other direction would use impulses not yet known.
            x.setSub(temp[i + 1], g);
            // The rows are gathered again here instead of being stored by the forward sweep, which
            // trades a little work for no extra scratch memory.
            LinkRows(rows + 3 * i)
                .apply(x, bodyAt(accumulators, offsets, i), bodyAt(accumulators, offsets, i + 1), temps + 3 * i);
        }
    }

    /// Scratch from the thread's stack allocator, padded to 128 bytes; nothing for size 0.
    class StackArray
    {
    public:
        // Rounds up to a multiple of 128: 1 and 128 give 128, 130 gives 256. The memory is raw, as
        // no constructors run on it.
        explicit StackArray(int bytes) : m_size((bytes + 127) & ~127)
        {
            if (m_size)
                m_data = zvMemoryRouter::getInstance().stack().fastAllocate(m_size);
        }
        ~StackArray()
        {
            // Must pass the same rounded size that was allocated. Stack memory goes back in
            // reverse order, which the destruction order of local objects provides.
            if (m_data)
                zvMemoryRouter::getInstance().stack().fastFree(m_data, m_size);
        }
        // A copy would free the same block a second time.
        StackArray(const StackArray&) = delete;
        StackArray& operator=(const StackArray&) = delete;

        template <class T> T* as() const { return static_cast<T*>(m_data); }

    private:
        int m_size;
        void* m_data = nullptr;
    };
} // namespace

void zvpSolveStiffSpringChain(const zvpSolverInfo& info, const zvSolverStepTemp&, zvpVelocityAccumulator* accumulators,
                              zvpJacobianStiffSpringChainSchema& schema, zvpSolverElemTemp* temps)
{
    checkTemps(temps);
    const int n = schema.getNumLinks();
    const zvp1Lin2AngJacobian* rows = schema.getElements();
    const zvpConstraintChainTriple* triples = schema.getTriples();
    const zvpVelocityAccumulatorOffset* offsets = schema.getOffsets();
    zvReal* t = schema.getTemp();
    const zvSimdReal tau(schema.m_tau), damping(schema.m_damping);
    t[0] = 0.0f;
    for (int i = 0; i < n; i++)
    {
        Acc& a = bodyAt(accumulators, offsets, i);
        Acc& b = bodyAt(accumulators, offsets, i + 1);
        checkSolverContext(a, b);
        const zvReal e = userTauError(info, rows[i], tau, damping, a, b).getReal();
        // Example with errors 3 and 0, pivots 2 and 1.5, a coupling of -1 for link 1 and a
        // multiplier of -0.5 for link 0: t[1] = 3 / 2 = 1.5 and t[2] = (0 + 1.5) / 1.5 = 1.
        t[i + 1] = (e - triples[i].m_previousCoupling * t[i]) / triples[i].m_pivot;
    }
    zvReal x = 0.0f;
    for (int i = n - 1; i >= 0; i--)
    {
        // Continuing the example, link 1 gets x = 1 and link 0 gets 1.5 + 0.5 = 2. These satisfy 2
        // * 2 - 1 = 3 and -2 + 2 * 1 = 0, so both links are solved together and not one after the
        // other.
        x = t[i + 1] - triples[i].m_multiplier * x;
        zvpApplyRowImpulse(rows[i], zvSimdReal(x), bodyAt(accumulators, offsets, i),
                           bodyAt(accumulators, offsets, i + 1));
        temps[i].m_impulseApplied += x;
    }
}

void zvpSolveBallSocketChain(const zvpSolverInfo& info, const zvSolverStepTemp&, zvpVelocityAccumulator* accumulators,
                             zvpJacobianBallSocketChainSchema& schema, zvpSolverElemTemp* temps)
{
    checkTemps(temps);
    const zvp1Lin2AngJacobian* rows = schema.getElements();
    const zvSimdReal tau(schema.m_tau), damping(schema.m_damping);
    // Rows and factored blocks come ready from the schema; only the errors depend on the current
    // velocities.
    solveBlockChain(
        schema.getNumLinks(), rows, schema.getTriples(), schema.getTemp(), accumulators, schema.getOffsets(), temps,
        [&](const LinkRows& link, Acc& a, Acc& b) { return userTauErrors(info, link, tau, damping, a, b); });
}

void zvpBuildChainLinkRows(const zvpSolverInfo& info, const zvpChainLinkData& link, const zvpVelocityAccumulator& bodyA,
                           const zvpVelocityAccumulator& bodyB, zvSimdReal virtMassFactor, zvp1Lin2AngJacobian* rowsOut)
{
    zvpPredictedTransform predA, predB;
    // Levers are rotated by the predicted orientations, so the rows and the error describe the
    // same predicted pose.
    zvpPredictBodyTransformsFromSums(info, bodyA, bodyB, predA, predB);
    zvVector4f armA, armB;
    armA.setRotatedDirQuaternion(predA.m_orientation, link.m_leverA);
    // w of a lever scales its rotated arm: (0, 1, 0) with w = 0.5 gives an arm of length 0.5.
    armA.mul(link.m_leverA.getW());
    armB.setRotatedDirQuaternion(predB.m_orientation, link.m_leverB);
    armB.mul(link.m_leverB.getW());
    zvVector4f error, pointA;
    error.setAdd(predB.m_centerOfMass, armB);
    pointA.setAdd(predA.m_centerOfMass, armA);
    // The error points from A's attachment to B's, matching rows that measure A's velocity minus
    // B's. If B's point lies 0.02 ahead on x and the factor is 30, the x row asks for a velocity
    // of 0.6.
    error.sub(pointA);
    error.mul(zvSimdReal(link.m_tauTimesInvDeltaTime));

    zvpConstraintQueryIn in{};
    in.m_bodyA = &bodyA;
    in.m_bodyB = &bodyB;
    for (int k = 0; k < 3; k++)
    {
        zvVector4f axis;
        axis.setZero();
        // The three rows of a link act along the world axes, one each.
        axis.setComponent(k, 1.0f);
        zvVector4f cA, cB, angA, angB;
        cA.setCross(armA, axis);
        // The operands are swapped compared with body A, which gives B's angular part its opposite
        // sign.
        cB.setCross(axis, armB);
        // Brings the angular parts into each body's own frame, where the inverse inertia is
        // applied lane by lane.
        angA.setRotatedInverseDirQuaternion(predA.m_orientation, cA);
        angB.setRotatedInverseDirQuaternion(predB.m_orientation, cB);
        zvpSetLinearRowFromPrincipal(axis, angA, angB, virtMassFactor, zvSimdReal(error.getComponent(k)), in,
                                     rowsOut[k]);
    }
}

void zvpSolveStabilizedBallSocketChain(const zvpSolverInfo& info, const zvSolverStepTemp&,
                                       zvpVelocityAccumulator* accumulators,
                                       zvpJacobianStabilizedBallSocketChainSchema& schema, zvpSolverElemTemp* temps)
{
    checkTemps(temps);
    const int n = schema.getNumLinks();
    const zvpChainLinkData* links = schema.getLinkDatas();
    const zvpVelocityAccumulatorOffset* offsets = schema.getOffsets();
    // One byte count serves both scratch arrays, so the three rows of a link must fit in the size
    // of one matrix triple. Keep that in mind when changing either type.
    const int bytes = int(sizeof(zvpConstraintChainMatrixTriple)) * n;
    // The blocks are taken last so that they go back first.
    StackArray rowArray(bytes);
    // With no links this pointer is null, and the loops over the links do not touch it.
    zvp1Lin2AngJacobian* rows = rowArray.as<zvp1Lin2AngJacobian>();
    const zvSimdReal virtMassFactor(schema.m_virtMassFactor);
    for (int i = 0; i < n; i++)
        zvpBuildChainLinkRows(info, links[i], bodyAt(accumulators, offsets, i), bodyAt(accumulators, offsets, i + 1),
                              virtMassFactor, rows + 3 * i);
    StackArray blockArray(bytes);
    zvpConstraintChainMatrixTriple* blocks = blockArray.as<zvpConstraintChainMatrixTriple>();
    // Reads the rows just built, so it must come after the loop above and before the solve.
    zvpBuildBallSocketChainMatrixTriples(n, schema.m_cfm, rows, offsets, accumulators, blocks, bytes);

    const zvSimdReal tau(schema.m_tau);
    zvVector4f dampingLanes;
    dampingLanes.setAll(schema.m_damping);
    solveBlockChain(n, rows, blocks, schema.getTemp(), accumulators, offsets, temps,
                    [&](const LinkRows& link, Acc& a, Acc& b)
                    {
                        // Only the bodies' own velocities: the error comes from the predicted positions.
                        zvVector4f r;
                        // Fills x, y and z below; w stays zero.
                        r.setZero();
                        for (int k = 0; k < 3; k++)
                            r.setComponent(k, zvpJacobianGetDampedVelocityError(link.m_rows[k], tau, dampingLanes, a, b)
                                                  .getReal());
                        return r;
                    });
}

void zvpSolvePoweredChain(const zvpSolverInfo& info, const zvSolverStepTemp& step, zvpVelocityAccumulator* accumulators,
                          zvpJacobianPoweredChainSchema& schema, zvpSolverElemTemp* temps)
{
    namespace U = zvpPoweredChainSolverUtil;
    typedef zvp3dAngularMotorSolverInfo Motor;
    checkTemps(temps);
    zvpChainSolverInfo chain;
    chain.set(info, accumulators, schema);
    const int n = chain.m_numLinks;
    zvVector8f* velocities = chain.m_velocitiesBuffer;
    // Fills the wanted velocities for all links; the loop below then overrides the angular entries
    // by motor state.
    U::computeVelocities(step, chain, velocities);
    for (int i = 0; i < n; i++)
        for (int k = 0; k < 3; k++)
        {
            // Disabled rows aim for zero, free rows keep the computed value and rows in any other
            // state take the held right-hand side. The linear entries are left as computed.
            const int state = chain.m_motorsState[i].getState(k);
            if (state == Motor::MOTOR_STATE_DISABLED)
                velocities[i].m_ang.setComponent(k, 0.0f);
            else if (state != Motor::MOTOR_STATE_FREE)
                U::setHeldRhs(i, k, chain.m_motorsState, velocities);
        }

    // Releases only free rows and holds only hold them, so each loop ends within 3n rounds.
    int link, row;
    // Each round changes one motor row, so the substitution is repeated before the next row is
    // chosen. A negative link means no row is left to change.
    for (;;)
    {
        U::forwardSubstitute(chain, chain.m_gTempBuffer);
        U::findMotorToRelease(chain, link, row);
        if (link < 0)
            break;
        // Elimination runs from the first link onward, so the factors before the changed link stay
        // valid and need no rebuilding.
        U::refactorizeFrom(link, n, chain.m_motorsState, chain.m_triples);
        U::setFreeRhs(link, row, chain, velocities);
    }
    // Runs after all releases are done. The loop leaves right after a substitution, so
    // m_gTempBuffer matches the final motor states when the backward sweep reads it.
    for (;;)
    {
        U::forwardSubstitute(chain, chain.m_gTempBuffer);
        U::findMotorToHold(chain, link, row);
        if (link < 0)
            break;
        U::refactorizeFrom(link, n, chain.m_motorsState, chain.m_triples);
        U::setHeldRhs(link, row, chain.m_motorsState, velocities);
    }

    zvVector8f x;
    // Same backward sweep as for the 3 x 3 chains, with a linear and an angular half for each
    // link.
    x.setZero();
    for (int i = n - 1; i >= 0; i--)
    {
        zvVector8f g;
        chain.m_triples[i].m_multiplier.multiplyVector(x.m_lin, x.m_ang, g.m_lin, g.m_ang);
        // Entry i + 1 belongs to link i, as entry 0 is the start value of the forward sweep.
        x.m_lin.setSub(chain.m_gTempBuffer[i + 1].m_lin, g.m_lin);
        x.m_ang.setSub(chain.m_gTempBuffer[i + 1].m_ang, g.m_ang);
        Acc& a = chain.body(i);
        Acc& b = chain.body(i + 1);
        checkSolverContext(a, b);
        // Each link owns six temps, the linear rows first and the angular rows after them: link 2
        // uses 12 to 14 and 15 to 17. The row arrays hold three rows per link, so they step by 3.
        LinkRows(chain.m_j + 3 * i).apply(x.m_lin, a, b, temps + 6 * i);
        for (int k = 0; k < 3; k++)
        {
            const zvSimdReal impulse(x.m_ang.getComponent(k));
            // The angular rows are applied one at a time through the general row function, from
            // their own array m_jAng.
            zvpApplyRowImpulse(chain.m_jAng[3 * i + k], impulse, a, b);
            zvpAccumulate(temps[6 * i + 3 + k], impulse);
        }
    }
}
