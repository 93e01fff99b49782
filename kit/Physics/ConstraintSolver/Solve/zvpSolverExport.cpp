/*
 * Walks the schema stream once more after the solve and hands the outcome back to the constraints:
 * row impulses from the element temps, and position errors worked out from the bodies' summed
 * velocities. A header schema sets the bodies, results pointer, stride and constraint instance
 * that the rows after it use; contact friction writes to the contact's info instead. The temps
 * carry no tags, so the walk stays in step only by advancing them by the count that belongs to
 * each schema. Impulses over a limit go into a breach list built over the start of the stream
 * itself, so the export uses the schemas up and has to come after the last pass and the last
 * integration.
 */
#include <Physics/ConstraintSolver/Solve/zvpSolverExport.h>

#include <Physics/Constraint/Atom/zvpSimpleContactConstraintDataInfo.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianChainSchemas.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverFunction.h>
#include <Common/Base/System/Error/zvError.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
    typedef zvpJacobianSchema S;

    // Reinterprets the bytes with no check, so the caller must have matched the schema's type
    // first.
    template <class T> const T& as(const zvpJacobianSchema* s)
    {
        return *reinterpret_cast<const T*>(s);
    }

    // Copies the field out by byte offset, which lets chain() test a size before it has picked the
    // schema's struct.
    template <class T> T fieldAt(const zvpJacobianSchema* s, int offset)
    {
        T v;
        std::memcpy(&v, reinterpret_cast<const char*>(s) + offset, sizeof(v));
        return v;
    }

    // Counts in bytes, not in schemas, and accepts a negative distance, which a goto may hold.
    const zvpJacobianSchema* advance(const zvpJacobianSchema* s, int bytes)
    {
        return reinterpret_cast<const zvpJacobianSchema*>(reinterpret_cast<const char*>(s) + bytes);
    }

    // Tests the two lowest address bits: 0x1004 passes, 0x1006 leaves 2 and fails.
    bool isAligned4(const void* p)
    {
        return (reinterpret_cast<std::uintptr_t>(p) & 3) == 0;
    }

    /// One export walk. The breach list grows behind the read cursor: every element comes from a schema of at
    /// least 48 bytes after a 32-byte header, so after k elements the list ends at 16 + 24k while the walk has
    /// read at least 32 + 48k bytes.
    class ExportWalk
    {
    public:
        ExportWalk(const zvpSolverInfo& info, const zvpSolverElemTemp* temps, zvpJacobianSchema* schemas,
                   const zvpVelocityAccumulator* accumulators)
            : m_temps(temps), m_start(reinterpret_cast<char*>(schemas)), m_accumulators(accumulators)
        {
            // m_deltaTime is the length of one sub-step, so the frame lasts m_numSteps times as
            // long: 4 steps of 1/240 s give an m_frameTime of 1/60 s. The two factors after it
            // turn a stored right-hand side into the position error it stood for, one for ordinary
            // rows and one for contact friction.
            m_h = zvSimdReal(info.m_deltaTime);
            m_cRhs = zvSimdReal(info.m_dampDivTau) * m_h;
            m_cFric = zvSimdReal(info.m_dampDivFrictionTau) * m_h;
            m_numSteps = zvSimdReal(zvReal(info.m_numSteps));
            m_frameTime = m_numSteps * m_h;
            // With both bodies on a zeroed dummy, a row met before any header reads zero
            // velocities instead of following an unset pointer.
            m_a = m_b = &m_dummy;
            std::memset(static_cast<void*>(&m_dummy), 0, sizeof(m_dummy));
            ZV_ASSERT(0x4E7B2D01, isAligned4(temps), "pointer must be aligned to native size of zvFloat32.");
        }

        // Leaves a valid breach count at the start of the stream on every way out, since each path
        // that ends the walk calls finish() first.
        void run()
        {
            const zvpJacobianSchema* s = reinterpret_cast<const zvpJacobianSchema*>(m_start);
            const int first = s->getType();
            if (first != S::SCHEMA_TYPE_HEADER && first != S::SCHEMA_TYPE_END && first != S::SCHEMA_TYPE_GOTO)
            {
                ZV_ASSERT(0x4E7B2D02, false,
                          "( zvpJacobianSchema::getType(com) == zvpJacobianSchema::SCHEMA_TYPE_HEADER ) || ( "
                          "zvpJacobianSchema::getType(com) == zvpJacobianSchema::SCHEMA_TYPE_END ) || ( "
                          "zvpJacobianSchema::getType(com) == zvpJacobianSchema::SCHEMA_TYPE_GOTO )");
                // Nothing has been walked yet, so this writes a count of 0 and the caller gets an
                // empty list.
                finish();
                return;
            }
            while (s)
                s = step(s);
        }

    private:
        /// Exports one schema; the schema to read next, or null when the walk is over.
        const zvpJacobianSchema* step(const zvpJacobianSchema* s)
        {
            const int type = s->getType();
            switch (type)
            {
            case S::SCHEMA_TYPE_END:
                // The count goes in last, because it shares its bytes with the first schema and is
                // only final once the walk is over.
                finish();
                return nullptr;
            case S::SCHEMA_TYPE_HEADER:
                return header(as<zvpJacobianHeaderSchema>(s));
            case S::SCHEMA_TYPE_GOTO:
                // The offset counts from the goto schema itself, not from the byte after it.
                return jump(s, as<zvpJacobianGotoSchema>(s).m_offset);
            case S::SCHEMA_TYPE_SHIFT_SOLVER_RESULTS_POINTER:
                // Moves only the results pointer; the skipped results have no temps in this
                // stream, so m_temps stays where it is.
                skipResults(as<zvpJacobianShiftSolverResultsPointerSchema>(s).m_numSolverResultsToSkip);
                return advance(s, sizeof(zvpJacobianShiftSolverResultsPointerSchema));
            case S::SCHEMA_TYPE_STIFF_SPRING_CHAIN:
            case S::SCHEMA_TYPE_BALL_SOCKET_CHAIN:
            case S::SCHEMA_TYPE_STABILIZED_BALL_SOCKET_CHAIN:
            case S::SCHEMA_TYPE_POWERED_CHAIN:
                return chain(s, type);
            case S::SCHEMA_TYPE_NP_STABLE_BALL_SOCKET:
            case S::SCHEMA_TYPE_NP_STABLE_STIFF_SPRING:
            case S::SCHEMA_TYPE_NP_STABLE_ANGULAR_3D:
            case S::SCHEMA_TYPE_NP_DEFORMABLE_LINEAR:
            case S::SCHEMA_TYPE_NP_DEFORMABLE_ANGULAR:
                // These types have no export here, so they stop the walk like an unknown type.
                return unknown();
            default:
                // The range tests must come before the table lookup, which would otherwise read
                // outside s_sizes. A type without a defined size is refused too, as row() could
                // not tell where the next schema begins.
                if (type < S::SCHEMA_TYPE_1D_BILATERAL || type >= S::SCHEMA_TYPE_NUM ||
                    S::s_sizes[type] == S::UNDEFINED)
                    return unknown();
                return row(s, type);
            }
        }

        // Without a size there is no way to find the next schema, so the walk ends here. Results
        // and breaches already written stay valid; constraints further on get none.
        const zvpJacobianSchema* unknown()
        {
            ZV_ASSERT(0x4E7B2D03, false, "unknown zvpJacobianSchema");
            finish();
            return nullptr;
        }

        const zvpJacobianSchema* jump(const zvpJacobianSchema* s, zvInt32 offset)
        {
            // An offset of 0 would read the same schema for ever.
            if (offset == 0)
            {
                ZV_ASSERT(0x4E7B2D04, false, "Jacobian schema offset 0 does not advance");
                finish();
                return nullptr;
            }
            return advance(s, offset);
        }

        const zvpJacobianSchema* header(const zvpJacobianHeaderSchema& h)
        {
            // These fields are copied into members because the growing breach list may later
            // overwrite the header they came from. A null results pointer means the constraint
            // wants no results.
            m_results = reinterpret_cast<char*>(h.m_solverResultInMainMemory);
            m_striding = h.m_solverResultStriding;
            // The indices count whole accumulators, unlike the byte offsets of the chains.
            // Pointing m_a and m_b back at the shared array also drops any private copies the
            // previous constraint made.
            m_a = m_accumulators + h.m_bodyAIndex;
            m_b = m_accumulators + h.m_bodyBIndex;
            m_instance = h.m_constraintInstance;
            ZV_ASSERT(0x4E7B2D05, (m_striding % sizeof(zvReal)) == 0, "(solverResultStriding % sizeof(zvReal)) == 0");
            ZV_ASSERT(0x4E7B2D06, isAligned4(m_results), "pointer must be aligned to native size of zvFloat32.");
            // Row velocities are read from the summed fields, which carry the frame's motion only
            // in the solver context.
            ZV_ASSERT(0x4E7B2D07,
                      m_a->m_context == zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_SOLVER &&
                          m_b->m_context == zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_SOLVER,
                      "m_context == ACCUMULATOR_CONTEXT_SOLVER");
            const zvpJacobianSchema* s = advance(reinterpret_cast<const zvpJacobianSchema*>(&h), sizeof(h));
            if (m_results)
                return s;
            // Nothing to write for this constraint: pass its rows, keeping the temps in step.
            for (int type = s->getType();
                 type >= S::SCHEMA_TYPE_1D_BILATERAL && type <= S::SCHEMA_TYPE_NP_DEFORMABLE_ANGULAR;
                 type = s->getType())
            {
                // Both cursors must move together: leaving out the temps would give every later
                // constraint the impulses of its predecessors. Rows passed in this loop are not
                // tested against their limits, so they add no breach.
                m_temps += S::getNumElemTemps(type);
                s = advance(s, S::getSize(s));
            }
            return s;
        }

        /// Chains step by their own size field; their bodies come from the chain's offset table.
        const zvpJacobianSchema* chain(const zvpJacobianSchema* s, int type)
        {
            // The size field lies at byte 16 in a powered chain and at byte 8 in the other three,
            // hence the choice of offset in the test below.
            char* bytes = const_cast<char*>(reinterpret_cast<const char*>(s));
            // A size below one 16-byte block would stall the walk or send it backwards, as in the pass.
            if (fieldAt<zvInt32>(s, type == S::SCHEMA_TYPE_POWERED_CHAIN ? 16 : 8) < 16)
                return unknown();
            switch (type)
            {
            case S::SCHEMA_TYPE_STIFF_SPRING_CHAIN:
            {
                auto& c = *reinterpret_cast<zvpJacobianStiffSpringChainSchema*>(bytes);
                chainRows(c.getElements(), c.getNumLinks(), 1, c.getOffsets());
                return jump(s, c.m_size);
            }
            case S::SCHEMA_TYPE_BALL_SOCKET_CHAIN:
            {
                auto& c = *reinterpret_cast<zvpJacobianBallSocketChainSchema*>(bytes);
                chainRows(c.getElements(), c.getNumLinks(), 3, c.getOffsets());
                return jump(s, c.m_size);
            }
            case S::SCHEMA_TYPE_STABILIZED_BALL_SOCKET_CHAIN:
            {
                auto& c = *reinterpret_cast<zvpJacobianStabilizedBallSocketChainSchema*>(bytes);
                // The solver's residual is not worked out for this type: each link gets three
                // impulses with zero residuals. The temps advance even without a results pointer,
                // since writeThree() checks that itself.
                for (int i = 0; i < c.getNumLinks(); i++, m_temps += 3)
                    writeThree(m_temps);
                return jump(s, c.m_size);
            }
            default:
            {
                auto& c = *reinterpret_cast<zvpJacobianPoweredChainSchema*>(bytes);
                poweredChain(c);
                return jump(s, c.m_size);
            }
            }
        }

        // Offsets are in bytes from the first accumulator. Link i joins bodies i and i + 1, so a
        // chain of n links needs n + 1 offsets.
        const zvpVelocityAccumulator& chainBody(const zvpVelocityAccumulatorOffset* offsets, int k) const
        {
            return *reinterpret_cast<const zvpVelocityAccumulator*>(reinterpret_cast<const char*>(m_accumulators) +
                                                                    offsets[k]);
        }

        // Takes the two bodies as arguments because a chain's links do not use m_a and m_b.
        static zvSimdReal summedVelocity(const zvp1Lin2AngJacobian& j, const zvpVelocityAccumulator& a,
                                         const zvpVelocityAccumulator& b)
        {
            return zvpRowVelocity(j, a.m_sumLinearVel, a.m_sumAngularVel, b.m_sumLinearVel, b.m_sumAngularVel);
        }

        /// rowsPerLink rows of each link, each {t, r h - (J.v) T}.
        void chainRows(const zvp1Lin2AngJacobian* rows, int n, int rowsPerLink,
                       const zvpVelocityAccumulatorOffset* offsets)
        {
            // The temps of all links must still be passed, or the schemas after the chain would
            // read them as their own.
            if (!m_results)
            {
                m_temps += n * rowsPerLink;
                return;
            }
            // Rows, temps and results advance together through both loops. With three rows per
            // link, row 1 of link 2 is row 7 of the chain and reads bodies 2 and 3.
            for (int i = 0; i < n; i++)
                for (int k = 0; k < rowsPerLink; k++, rows++, m_temps++)
                    write(m_temps->m_impulseApplied,
                          residual(rows->getRhs(), m_h,
                                   summedVelocity(*rows, chainBody(offsets, i), chainBody(offsets, i + 1))));
        }

        /// Every link's motor states go back to the chain instance; then six results per link.
        void poweredChain(zvpJacobianPoweredChainSchema& c)
        {
            typedef zvp3dAngularMotorSolverInfo Motor;
            const int n = c.getNumLinks();
            const Motor* motors = c.getMotors();
            // The motor states are written before the results test, so a chain that wants no
            // results still gets them back. They carry over to the next solve through this buffer,
            // which needs one byte per link.
            if (zvUint8* status = c.m_childConstraintStatusWriteBackBuffer)
                for (int i = 0; i < n; i++)
                    status[i] = motors[i].m_state;
            if (!m_results)
            {
                m_temps += 6 * n;
                return;
            }
            const zvp1Lin2AngJacobian* rows = c.getElements();
            const zvp2AngJacobian* angular = c.getAngularRows();
            const zvpVelocityAccumulatorOffset* offsets = c.getOffsets();
            // Each link owns six temps: 0 to 2 belong to its linear rows and 3 to 5 to its angular
            // motor rows.
            for (int i = 0; i < n; i++, m_temps += 6)
            {
                const zvpVelocityAccumulator& a = chainBody(offsets, i);
                const zvpVelocityAccumulator& b = chainBody(offsets, i + 1);
                // The six results of a link lie next to each other from this pointer, linear ones
                // first; the pointer itself then moves on by six strides.
                zvpSolverResults* r = reinterpret_cast<zvpSolverResults*>(m_results);
                for (int k = 0; k < 3; k++)
                {
                    const zvp1Lin2AngJacobian& j = rows[3 * i + k];
                    r[k].m_impulseApplied = m_temps[k].m_impulseApplied;
                    // The factor of 1 means that the right-hand side of a linear chain row enters
                    // as it is, unlike the motor rows below, whose right-hand side is multiplied
                    // by the sub-step.
                    r[k].m_internalSolverData = residual(j.getRhs(), zvSimdReal_1, summedVelocity(j, a, b)).getReal();
                }
                for (int k = 0; k < 3; k++)
                {
                    const zvp2AngJacobian& j = angular[3 * i + k];
                    const zvp1dMotorSolverInfo& motor = motors[i].m_motorInfos[k];
                    // The target velocity is multiplied by the number of steps and then by the
                    // sub-step, which gives the angle wanted over the whole frame. A target of 2
                    // rad/s over 4 steps of 1/240 s asks for 1/30 rad, and the angle really turned
                    // is taken off that.
                    zvReal res = residual(zvSimdReal(motor.m_velocity) * m_numSteps + j.getRhs(), m_h,
                                          zvpRowVelocity(j, a.m_sumAngularVel, b.m_sumAngularVel))
                                     .getReal();
                    // A held row reports no more than the bound it is held at can answer.
                    const zvReal scale = 1.5f * m_h.getReal() / (j.getEffectiveMass().getReal() * motor.m_tau);
                    const int state = motors[i].getState(k);
                    // With a sub-step of 0.01, an effective mass of 0.5 and a tau of 0.6, scale is
                    // 0.05; a row held at a maximum impulse of 4 then reports at most 0.2, even if
                    // its residual is 0.5. At the minimum the bound works from below, and a row
                    // held at neither keeps its residual.
                    if (state == Motor::MOTOR_STATE_AT_MIN)
                        res = std::max(res, scale * motor.m_minImpulse);
                    else if (state == Motor::MOTOR_STATE_AT_MAX)
                        res = std::min(res, scale * motor.m_maxImpulse);
                    r[3 + k].m_impulseApplied = m_temps[3 + k].m_impulseApplied;
                    r[3 + k].m_internalSolverData = res;
                }
                skipResults(6);
            }
        }

        const zvpJacobianSchema* row(const zvpJacobianSchema* s, int type)
        {
            // Every type that reaches here has a defined size and temp count in the tables.
            const zvpJacobianSchema* next = advance(s, S::s_sizes[type]);
            // The cursor moves on before the switch, so the cases must read this schema's temps
            // through t; m_temps already belongs to the next schema.
            const zvpSolverElemTemp* t = m_temps;
            m_temps += S::s_numElemTemps[type];
            switch (type)
            {
            case S::SCHEMA_TYPE_1D_BILATERAL_WITH_IMPULSE_LIMIT:
            {
                const zvp1Lin2AngJacobian& j = as<zvp1Lin2AngJacobian>(s);
                zvSimdReal impulse;
                // This row may push or pull, so the limit is tested against the size of the
                // impulse.
                impulse.setAbs(zvSimdReal(t[0].m_impulseApplied));
                // Consecutive rows of this type are judged as one group. With limits of 100 and
                // impulses of 50, -120 and 30, the second row sets the flag and the third, being
                // the last of the run, adds a single element for all three.
                m_pendingBreach |= impulse.isGreater(limitOf(j));
                write(t[0].m_impulseApplied, residual(j.getRhs(), m_cRhs, linearVelocity(j)));
                if (m_pendingBreach && next->getType() != S::SCHEMA_TYPE_1D_BILATERAL_WITH_IMPULSE_LIMIT)
                {
                    m_pendingBreach = false;
                    // Type 0 and a null result mark a breach of the constraint as a whole, not of
                    // one contact point.
                    breach(0, nullptr, next);
                }
                break;
            }
            case S::SCHEMA_TYPE_1D_BILATERAL:
            case S::SCHEMA_TYPE_1D_BILATERAL_USER_TAU:
            case S::SCHEMA_TYPE_1D_LINEAR_LIMITS:
            case S::SCHEMA_TYPE_SINGLE_CONTACT:
            case S::SCHEMA_TYPE_SINGLE_CONTACT_WITH_ACCESSOR_CHECK:
                bilateral(as<zvp1Lin2AngJacobian>(s), t[0]);
                break;
            case S::SCHEMA_TYPE_SINGLE_CONTACT_WITH_MAX_IMPULSE:
            case S::SCHEMA_TYPE_SINGLE_CONTACT_WITH_MAX_IMPULSE_AND_ACCESSOR_CHECK:
            {
                const zvp1Lin2AngJacobian& j = as<zvp1Lin2AngJacobian>(s);
                // Taken before bilateral() moves the pointer on, so that the breach element names
                // this contact point's own result.
                zvpSolverResults* result = reinterpret_cast<zvpSolverResults*>(m_results);
                // No absolute value here, unlike the bilateral case: only a positive impulse
                // counts against a contact's limit.
                const bool breached = zvSimdReal(t[0].m_impulseApplied).isGreater(limitOf(j));
                bilateral(j, t[0]);
                // Has to stay after the last use of j, because the new element may cover the
                // schema just read: the first element fills bytes 16 to 40, while the first row
                // after a 32-byte header starts at byte 32.
                if (breached)
                    breach(zvpImpulseLimitBreachedElem::TYPE_CONTACT_POINT, result, next);
                break;
            }
            case S::SCHEMA_TYPE_PAIR_CONTACT:
            case S::SCHEMA_TYPE_PAIR_CONTACT_WITH_ACCESSOR_CHECK:
            {
                // Two contact points share one schema but keep a temp and a result each, written
                // in the order of the rows.
                const zvpJacobianPairContactSchema& p = as<zvpJacobianPairContactSchema>(s);
                bilateral(p.m_jac[0], t[0]);
                bilateral(p.m_jac[1], t[1]);
                break;
            }
            case S::SCHEMA_TYPE_1D_FRICTION:
            {
                const zvp1Lin2AngJacobian& j = as<zvp1Lin2AngJacobian>(s);
                // The second temp of a friction row holds no impulse but the factor its residual
                // is scaled by; the same holds for the motor and angular friction rows below.
                write(t[0].m_impulseApplied,
                      residual(j.getRhs(), m_cRhs, linearVelocity(j)) * zvSimdReal(t[1].m_impulseApplied));
                break;
            }
            case S::SCHEMA_TYPE_1D_LINEAR_MOTOR:
            {
                const zvpJacobian1dLinearMotorSchema& m = as<zvpJacobian1dLinearMotorSchema>(s);
                write(t[0].m_impulseApplied,
                      motorResidual(m.m_velocity, m.m_jac.getRhs(), linearVelocity(m.m_jac), t[1]));
                break;
            }
            case S::SCHEMA_TYPE_1D_PULLEY:
            {
                const zvp2Lin2AngJacobian& j = as<zvp2Lin2AngJacobian>(s);
                // A pulley has a separate linear direction for each body, so the sum is built here
                // from four products. Only three components are added, as w carries other data:
                // the right-hand side sits in the w of the first linear part.
                zvVector4f sum;
                sum.setMul(j.m_linear[0], m_a->m_sumLinearVel);
                sum.addMul(j.m_linear[1], m_b->m_sumLinearVel);
                sum.addMul(j.m_angular[0], m_a->m_sumAngularVel);
                sum.addMul(j.m_angular[1], m_b->m_sumAngularVel);
                write(t[0].m_impulseApplied, residual(j.m_linear[0].getW(), m_cRhs, sum.horizontalAdd<3>()));
                break;
            }
            case S::SCHEMA_TYPE_1D_ANGULAR:
            case S::SCHEMA_TYPE_1D_ANGULAR_LIMITS:
            {
                const zvp2AngJacobian& j = as<zvp2AngJacobian>(s);
                // Angular rows scale the right-hand side by the plain sub-step, without the
                // damping factor that the linear rows use.
                write(t[0].m_impulseApplied, residual(j.getRhs(), m_h, angularVelocity(j)));
                break;
            }
            case S::SCHEMA_TYPE_1D_ANGULAR_FRICTION:
            {
                const zvp2AngJacobian& j = as<zvp2AngJacobian>(s);
                write(t[0].m_impulseApplied,
                      residual(j.getRhs(), m_cRhs, angularVelocity(j)) * zvSimdReal(t[1].m_impulseApplied));
                break;
            }
            case S::SCHEMA_TYPE_1D_ANGULAR_MOTOR:
            {
                const zvpJacobian1dAngularMotorSchema& m = as<zvpJacobian1dAngularMotorSchema>(s);
                write(t[0].m_impulseApplied,
                      motorResidual(m.m_velocity, m.m_jac.getRhs(), angularVelocity(m.m_jac), t[1]));
                break;
            }
            case S::SCHEMA_TYPE_STABLE_BALL_SOCKET:
            {
                const zvReal limitSqrd = as<zvpStableBallSocketSchema>(s).m_breachImpulseSqrd2;
                // Compares squares to save the root: impulses of 3, 4 and 12 give 169, which
                // breaches a stored limit of 150. The sum comes from the temps, so it does not
                // depend on a results pointer.
                const zvReal sqrd = t[0].m_impulseApplied * t[0].m_impulseApplied +
                                    t[1].m_impulseApplied * t[1].m_impulseApplied +
                                    t[2].m_impulseApplied * t[2].m_impulseApplied;
                writeThree(t);
                if (sqrd > limitSqrd)
                    breach(0, nullptr, next);
                break;
            }
            case S::SCHEMA_TYPE_STABLE_STIFF_SPRING:
                // The impulse is reported, but the position error is not worked out for this type
                // and reads as zero.
                write(t[0].m_impulseApplied, zvSimdReal_0);
                break;
            case S::SCHEMA_TYPE_STABLE_ANGULAR_3D:
            case S::SCHEMA_TYPE_DEFORMABLE_LINEAR:
            case S::SCHEMA_TYPE_DEFORMABLE_ANGULAR:
                writeThree(t);
                break;
            case S::SCHEMA_TYPE_2D_FRICTION:
            {
                const zvpJacobian2dFrictionSchema& f = as<zvpJacobian2dFrictionSchema>(s);
                // Contact friction reports into the contact's info, so m_contactInfo must point to
                // a live one. Temps 0 and 1 are the impulses and temp 2 the clip ratio; m_data[0]
                // receives the squared size of the impulse, 25 for impulses of 3 and 4, and
                // m_data[1] is left alone.
                zvpSimpleContactConstraintDataInfo& info = *f.m_contactInfo;
                frictionRows(f.m_jac, t[2], info);
                info.m_data[0] =
                    t[0].m_impulseApplied * t[0].m_impulseApplied + t[1].m_impulseApplied * t[1].m_impulseApplied;
                // Only the results pointer is cleared. Another friction schema of the same
                // constraint still exports, since it writes to the contact info.
                m_results = nullptr;
                break;
            }
            case S::SCHEMA_TYPE_3D_FRICTION:
            {
                const zvpJacobian3dFrictionSchema& f = as<zvpJacobian3dFrictionSchema>(s);
                zvpSimpleContactConstraintDataInfo& info = *f.m_contactInfo;
                frictionRows(f.m_jac, t[3], info);
                // The twist row takes the slot that two-row friction leaves alone. It has the
                // third impulse, which moves the clip ratio to temp 3.
                info.m_data[1] = (residual(f.m_twist.getRhs(), m_cFric, angularVelocity(f.m_twist)) *
                                  zvSimdReal(t[3].m_impulseApplied))
                                     .getReal();
                info.m_data[0] = t[0].m_impulseApplied * t[0].m_impulseApplied +
                                 t[1].m_impulseApplied * t[1].m_impulseApplied +
                                 t[2].m_impulseApplied * t[2].m_impulseApplied;
                m_results = nullptr;
                break;
            }
            case S::SCHEMA_TYPE_2D_ROLLING_FRICTION:
            {
                const zvpJacobian2dRollingFrictionSchema& f = as<zvpJacobian2dRollingFrictionSchema>(s);
                zvpSimpleContactConstraintDataInfo& info = *f.m_contactInfo;
                // Rolling friction has its own fields in the contact info, so it does not
                // overwrite the sliding friction of the same contact. Its rows are purely angular
                // and use the plain sub-step as the factor.
                const zvSimdReal ratio(t[2].m_impulseApplied);
                for (int i = 0; i < 2; i++)
                    info.m_rhsRolling[i] =
                        (residual(f.m_jac[i].getRhs(), m_h, angularVelocity(f.m_jac[i])) * ratio).getReal();
                info.m_internalData1 =
                    t[0].m_impulseApplied * t[0].m_impulseApplied + t[1].m_impulseApplied * t[1].m_impulseApplied;
                m_results = nullptr;
                break;
            }
            case S::SCHEMA_TYPE_ADD_VELOCITY:
            {
                const zvpJacobianAddVelocitySchema& v = as<zvpJacobianAddVelocitySchema>(s);
                // m_bodyIndex picks within the constraint's pair, 0 for body A and anything else
                // for body B; it is no index into the accumulators.
                zvpVelocityAccumulator& body =
                    v.m_bodyIndex == 0 ? privateCopy(m_a, m_copyA) : privateCopy(m_b, m_copyB);
                body.m_linearVel.add(v.m_velocity);
                // The rows read the summed velocity, so this is the addition that changes the
                // residuals of the rows that follow.
                body.m_sumLinearVel.add(v.m_velocity);
                break;
            }
            case S::SCHEMA_TYPE_SET_CENTER_OF_MASS:
            {
                const zvpJacobianSetCenterOfMassSchema& c = as<zvpJacobianSetCenterOfMassSchema>(s);
                // Both bodies get a copy, even if only one centre moves, and later rows of this
                // constraint read the shifted velocities.
                shiftCenterOfMass(c.m_rotationA, privateCopy(m_a, m_copyA));
                shiftCenterOfMass(c.m_rotationB, privateCopy(m_b, m_copyB));
                break;
            }
            case S::SCHEMA_TYPE_WHEEL_FRICTION:
                m_results = nullptr;
                break;
            // Nothing to export or change: the residuals depend on velocities and right-hand
            // sides, not on masses. Size and temps were already counted above the switch.
            default: // set mass
                break;
            }
            return next;
        }

        // For rows with an impulse limit the diagonal slot holds that limit. The 0.99 lets an
        // impulse that sits exactly at the limit count as a breach although the comparison is
        // strict: with a limit of 100, anything above 99 is reported.
        static zvSimdReal limitOf(const zvp1Lin2AngJacobian& j) { return zvSimdReal(0.99f) * j.getDiag(); }

        zvSimdReal linearVelocity(const zvp1Lin2AngJacobian& j) const
        {
            return zvpRowVelocity(j, m_a->m_sumLinearVel, m_a->m_sumAngularVel, m_b->m_sumLinearVel,
                                  m_b->m_sumAngularVel);
        }

        // Adds only x, y and z, because the w components hold the row's other values, not part of
        // the velocity.
        zvSimdReal angularVelocity(const zvp2AngJacobian& j) const
        {
            zvVector4f sum;
            sum.setMul(j.m_angular[0], m_a->m_sumAngularVel);
            sum.addMul(j.m_angular[1], m_b->m_sumAngularVel);
            return sum.horizontalAdd<3>();
        }

        /// r c - (J.v) T: the position error the frame left.
        zvSimdReal residual(zvSimdReal rhs, zvSimdReal c, zvSimdReal jv) const { return rhs * c - jv * m_frameTime; }

        // The target is given per second and the right-hand side per sub-step, so the target is
        // multiplied by the number of steps before both are scaled by the sub-step. The ratio then
        // shrinks the error of a motor that was clipped.
        zvSimdReal motorResidual(zvReal targetVelocity, zvSimdReal rhs, zvSimdReal jv,
                                 const zvpSolverElemTemp& ratio) const
        {
            return residual(zvSimdReal(targetVelocity) * m_numSteps + rhs, m_h, jv) *
                   zvSimdReal(ratio.m_impulseApplied);
        }

        void bilateral(const zvp1Lin2AngJacobian& j, const zvpSolverElemTemp& t)
        {
            write(t.m_impulseApplied, residual(j.getRhs(), m_cRhs, linearVelocity(j)));
        }

        /// Residuals of the two friction rows into data[2] and data[3], scaled by the clip ratio.
        void frictionRows(const zvp1Lin2AngJacobian (&jac)[2], const zvpSolverElemTemp& ratio,
                          zvpSimpleContactConstraintDataInfo& info) const
        {
            const zvSimdReal r(ratio.m_impulseApplied);
            info.m_data[2] = (residual(jac[0].getRhs(), m_cFric, linearVelocity(jac[0])) * r).getReal();
            info.m_data[3] = (residual(jac[1].getRhs(), m_cFric, linearVelocity(jac[1])) * r).getReal();
        }

        static void shiftCenterOfMass(const zvVector4f (&rows)[3], zvpVelocityAccumulator& body)
        {
            // The three stored vectors are used as columns, so an angular velocity of (0, 0, 2)
            // adds twice the third vector to the linear velocity. Current and summed velocities
            // get the same map, each from its own angular part.
            zvMatrix3f m;
            m.setColumns(rows[0], rows[1], rows[2]);
            zvVector4f d;
            d.setRotatedDir(m, body.m_angularVel);
            body.m_linearVel.add(d);
            d.setRotatedDir(m, body.m_sumAngularVel);
            body.m_sumLinearVel.add(d);
        }

        /// The modifiers change a copy of the body that lives until the next header.
        static zvpVelocityAccumulator& privateCopy(const zvpVelocityAccumulator*& body, zvpVelocityAccumulator& copy)
        {
            // A body already copied is not copied again, so several modifiers in one constraint
            // add up instead of each starting from the shared accumulator.
            if (body != &copy)
            {
                copy.copyFrom(*body);
                body = &copy;
            }
            return copy;
        }

        void write(zvReal impulse, zvSimdReal residual)
        {
            // A friction schema ends the constraint's results; a row after it has nowhere to go.
            if (!m_results)
                return;
            zvpSolverResults* r = reinterpret_cast<zvpSolverResults*>(m_results);
            r->m_impulseApplied = impulse;
            r->m_internalSolverData = residual.getReal();
            m_results += m_striding;
        }

        /// Three impulses with zero residuals, 24 bytes from the results pointer.
        void writeThree(const zvpSolverElemTemp* t)
        {
            if (m_results)
            {
                zvpSolverResults* r = reinterpret_cast<zvpSolverResults*>(m_results);
                for (int i = 0; i < 3; i++)
                {
                    r[i].m_impulseApplied = t[i].m_impulseApplied;
                    r[i].m_internalSolverData = 0.0f;
                }
            }
            // Stays outside the test because skipResults() has its own, which keeps a null pointer
            // null.
            skipResults(3);
        }

        void skipResults(int n)
        {
            // Null is the mark for no results; adding to it would yield a pointer that later
            // writes take for real memory.
            if (m_results)
                m_results += n * m_striding;
        }

        /// Appends an element; readCursor is the first schema byte the walk has not read yet.
        void breach(zvUint32 type, zvpSolverResults* result, const zvpJacobianSchema* readCursor)
        {
            // With three elements already in the list, the next one begins at byte 16 + 3 x 24 =
            // 88 and ends at 112, which must not lie beyond the read cursor.
            char* element =
                m_start + sizeof(zvpImpulseLimitBreachedHeader) + m_numBreached * sizeof(zvpImpulseLimitBreachedElem);
            if (element + sizeof(zvpImpulseLimitBreachedElem) > reinterpret_cast<const char*>(readCursor))
            {
                // Only a stream that jumps backwards gets here; dropping the element keeps its schemas intact.
                ZV_ASSERT(0x4E7B2D08, false, "The impulse limit breach list would overwrite unread Jacobian schemas");
                return;
            }
            // Filled locally and copied as bytes, since the target is raw stream memory that still
            // holds schema data.
            zvpImpulseLimitBreachedElem e;
            e.m_type = type;
            e.m_unused = 0;
            e.m_constraintInstance = m_instance;
            e.m_solverResult = result;
            std::memcpy(element, &e, sizeof(e));
            m_numBreached++;
        }

        // Sets only the count at the very start; the other bytes before the first element keep
        // whatever the stream held there.
        void finish() { std::memcpy(m_start, &m_numBreached, sizeof(m_numBreached)); }

        // The first temp of the next schema to be read.
        const zvpSolverElemTemp* m_temps;
        // Start of the schema stream and of the breach list that replaces it.
        char* m_start;
        const zvpVelocityAccumulator* m_accumulators;
        // The bodies that rows read: in the shared array, or m_copyA and m_copyB once a modifier
        // has run.
        const zvpVelocityAccumulator* m_a;
        const zvpVelocityAccumulator* m_b;
        char* m_results = nullptr;
        int m_striding = 0;
        zvpConstraintInstance* m_instance = nullptr;
        zvUint32 m_numBreached = 0;
        // Set while a run of impulse-limited rows has a breach that is not yet in the list.
        bool m_pendingBreach = false;
        zvSimdReal m_h, m_cRhs, m_cFric, m_numSteps, m_frameTime;
        zvpVelocityAccumulator m_copyA, m_copyB;
        /// Stands in for the bodies until the first header (a stream that opens with a goto).
        zvpVelocityAccumulator m_dummy;
    };
} // namespace

// Temps and accumulators are only read, while the schemas are overwritten from the front and
// cannot be solved again. The returned header is the address of schemas itself, so the list lives
// as long as the caller keeps that memory and must not be freed separately.
zvpImpulseLimitBreachedHeader* zvpExportSolverResults(const zvpSolverInfo& info, const zvpSolverElemTemp* temps,
                                                      zvpJacobianSchema* schemas,
                                                      const zvpVelocityAccumulator* accumulators)
{
    ExportWalk walk(info, temps, schemas, accumulators);
    walk.run();
    return reinterpret_cast<zvpImpulseLimitBreachedHeader*>(schemas);
}
