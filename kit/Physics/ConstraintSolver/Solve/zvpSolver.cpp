/*
 * Solves a packed stream of variable-size constraint schemas pass by pass and integrates the
 * bodies' velocities between passes. The first byte of a schema picks a step function from a
 * table; the step solves on the body pair chosen by the last header and moves the stream and
 * temporaries cursors together, until the end schema, an error or a given stop position. A full
 * solve converts the accumulators and adds gravity first, then for each sub-step runs its passes
 * and integrates once, the last sub-step in a form of its own. The batch, part, step and
 * time-of-impact entry points run one pass and nothing else, so gravity and integration are up to
 * their callers. Parts let tasks share one stream, which is why a pass works on its own copy of
 * accumulator 0.
 */
#include <Physics/ConstraintSolver/Solve/zvpSolver.h>

#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>
#include <Physics/ConstraintSolver/Solve/zvpChainSolvers.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverFunction.h>
#include <Physics/ConstraintSolver/Solve/zvpStabilizedSolvers.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>
#include <type_traits>
#include <xmmintrin.h>

namespace
{
    typedef zvpJacobianSchema S;
    typedef zvpVelocityAccumulator Acc;

    /// Cursors of one pass and the body pair of the last header.
    struct Pass
    {
        const zvpSolverInfo& m_info;
        const zvSolverStepTemp& m_step;
        Acc* m_accumulators;
        const char* m_schema;
        zvpSolverElemTemp* m_temps;
        // Both stay null until a header is read, unless the stream opens with a goto; a step that
        // solves on the pair must come after one of these.
        Acc* m_bodyA;
        Acc* m_bodyB;
        /// The pass's own copy of accumulator 0, the fixed body's: tasks of one batch that share the fixed
        /// body solve at the same time, and its velocity never changes, so no pass stores into the shared one.
        Acc* m_fixed;
    };

    /// Solves the schema at the cursor (and any run of its type) and moves both cursors past it. False ends
    /// the pass.
    typedef bool (*StepFunc)(Pass& pass);

    // The byte is read unsigned, so a type can't index below the table; stepFor checks the upper
    // bound.
    ZV_FORCE_INLINE int typeAt(const char* schema)
    {
        return *reinterpret_cast<const zvUint8*>(schema);
    }

    // A plain cast with no check of the type: the table entry or the caller's own test of the type
    // byte is what makes T the right view.
    template <class T> ZV_FORCE_INLINE const T& schemaAt(const Pass& pass)
    {
        return *reinterpret_cast<const T*>(pass.m_schema);
    }

    // Index 0 is sent to the pass's own copy, other indices to the shared array: a header with A =
    // 0 and B = 7 gives m_fixed and m_accumulators + 7. If both are 0, both pointers are the same
    // copy, a case solveContactRun has to handle. The temporaries cursor stays put, as a header
    // owns none.
    ZV_FORCE_INLINE void readHeader(Pass& pass)
    {
        const zvpJacobianHeaderSchema& header = schemaAt<zvpJacobianHeaderSchema>(pass);
        pass.m_bodyA = header.m_bodyAIndex ? pass.m_accumulators + header.m_bodyAIndex : pass.m_fixed;
        pass.m_bodyB = header.m_bodyBIndex ? pass.m_accumulators + header.m_bodyBIndex : pass.m_fixed;
        pass.m_schema += sizeof(zvpJacobianHeaderSchema);
    }

    template <class T>
    using SolveFunc = void (*)(const zvpSolverInfo&, const zvSolverStepTemp&, const T&, Acc&, Acc&, zvpSolverElemTemp*);

    /// One schema, cursors advanced.
    template <class T, int NUM_TEMPS, SolveFunc<T> SOLVE> ZV_FORCE_INLINE void solveOne(Pass& pass)
    {
        SOLVE(pass.m_info, pass.m_step, schemaAt<T>(pass), *pass.m_bodyA, *pass.m_bodyB, pass.m_temps);
        pass.m_schema += sizeof(T);
        // Schemas find their temporaries by position alone, so a wrong count here shifts those of
        // the whole rest of the stream.
        pass.m_temps += NUM_TEMPS;
    }

    /// A run of schemas of one type, solved without going back to the table.
    template <class T, int NUM_TEMPS, SolveFunc<T> SOLVE> bool solveRun(Pass& pass)
    {
        // The run compares the exact type byte, so it ends at a header, at the end schema and also
        // at a different type that shares the same solve function.
        const int type = typeAt(pass.m_schema);
        do
            solveOne<T, NUM_TEMPS, SOLVE>(pass);
        while (typeAt(pass.m_schema) == type);
        return true;
    }

    /// A body's solver state while a contact group is solved: the velocities stay in registers instead of
    /// going through memory from one row to the next.
    struct RegisterBody
    {
        // The names match the accumulator's because the same contact and friction templates are
        // instantiated for both types.
        zvVector4f m_linearVel;
        zvVector4f m_angularVel;
        zvVector4f m_invMasses;
    };

    template <class T, class Body>
    using BodySolveFunc = void (*)(const zvpSolverInfo&, const zvSolverStepTemp&, const T&, Body&, Body&,
                                   zvpSolverElemTemp*);

    template <class T, int NUM_TEMPS, class Body, BodySolveFunc<T, Body> SOLVE>
    ZV_FORCE_INLINE void solveOneOn(Pass& pass, Body& a, Body& b)
    {
        SOLVE(pass.m_info, pass.m_step, schemaAt<T>(pass), a, b, pass.m_temps);
        pass.m_schema += sizeof(T);
        // For contacts and their friction this count must equal the one in partStepOf, or a task's
        // part would start on another schema's temporaries.
        pass.m_temps += NUM_TEMPS;
    }

    /// A run of contacts of one type and, when it follows, the group's friction schema; then the next
    /// constraint's header, which usually comes next.
    template <class T, int NUM_TEMPS, class Body, BodySolveFunc<T, Body> SOLVE>
    ZV_FORCE_INLINE void solveContactGroup(Pass& pass, Body& a, Body& b)
    {
        // The first schema is known to be of the type, hence the do loop. At most one friction
        // schema is taken with the group; whatever follows goes back through the table.
        const int type = typeAt(pass.m_schema);
        do
            solveOneOn<T, NUM_TEMPS, Body, SOLVE>(pass, a, b);
        while (typeAt(pass.m_schema) == type);
        // Friction is solved on the same body objects as the contacts, so it sees their new
        // velocities before anything is stored back to the accumulators.
        const int next = typeAt(pass.m_schema);
        if (next == S::SCHEMA_TYPE_3D_FRICTION)
            solveOneOn<zvpJacobian3dFrictionSchema, 4, Body, zvpSolve3dFriction<Body>>(pass, a, b);
        else if (next == S::SCHEMA_TYPE_2D_FRICTION)
            solveOneOn<zvpJacobian2dFrictionSchema, 3, Body, zvpSolve2dFriction<Body>>(pass, a, b);
    }

    // Solves a contact group on local copies of the two bodies and stores the velocities back once
    // at its end. Both solve functions are the same template, one instantiated for accumulators
    // and one for the copies.
    template <class T, int NUM_TEMPS, BodySolveFunc<T, Acc> SOLVE, BodySolveFunc<T, RegisterBody> SOLVE_IN_REGISTERS>
    bool solveContactRun(Pass& pass)
    {
        Acc& a = *pass.m_bodyA;
        Acc& b = *pass.m_bodyB;
        // One accumulator on both sides, such as two indices of 0, can't be split into two copies:
        // each would miss the other's changes and the second store would overwrite the first. That
        // case is solved in memory.
        if (ZV_UNLIKELY(&a == &b))
            solveContactGroup<T, NUM_TEMPS, Acc, SOLVE>(pass, a, b);
        else
        {
            RegisterBody ra{a.m_linearVel, a.m_angularVel, a.m_invMasses};
            RegisterBody rb{b.m_linearVel, b.m_angularVel, b.m_invMasses};
            solveContactGroup<T, NUM_TEMPS, RegisterBody, SOLVE_IN_REGISTERS>(pass, ra, rb);
            // The stores come before the next header is read, since the next constraint may share
            // a body with this one. Inverse masses are not stored, so a contact solver that
            // changed them would lose the change.
            a.m_linearVel = ra.m_linearVel;
            a.m_angularVel = ra.m_angularVel;
            b.m_linearVel = rb.m_linearVel;
            b.m_angularVel = rb.m_angularVel;
        }
        // Taking the header here saves a trip through the table. It also means the cursor can end
        // up one header past a part's end, which stepSchemas allows for.
        if (typeAt(pass.m_schema) == S::SCHEMA_TYPE_HEADER)
            readHeader(pass);
        return true;
    }

    // Friction reached through the table, that is, not directly behind a contact run; one behind
    // contacts is solved in solveContactGroup. It works on the accumulators themselves.
    template <class T, int NUM_TEMPS, SolveFunc<T> SOLVE> bool solveFrictionRun(Pass& pass)
    {
        solveOne<T, NUM_TEMPS, SOLVE>(pass);
        if (typeAt(pass.m_schema) == S::SCHEMA_TYPE_HEADER)
            readHeader(pass);
        return true;
    }

    bool stepEnd(Pass&)
    {
        return false;
    }

    // Of several headers in a row the last one sets the pair.
    bool stepHeader(Pass& pass)
    {
        do
            readHeader(pass);
        while (typeAt(pass.m_schema) == S::SCHEMA_TYPE_HEADER);
        return true;
    }

    // The offset is signed, in bytes, and counts from the goto schema's own start, not from its
    // end: a goto at byte 64 with offset 32 continues at byte 96. The body pair and the
    // temporaries cursor are kept across the jump.
    bool stepGoto(Pass& pass)
    {
        const zvInt32 offset = schemaAt<zvpJacobianGotoSchema>(pass).m_offset;
        // An offset of 0 would meet the same goto for ever.
        if (ZV_UNLIKELY(offset == 0))
        {
            ZV_ASSERT(0x3A7C5E0F, false, "Jacobian schema offset 0 does not advance");
            return false;
        }
        pass.m_schema += offset;
        return true;
    }

    // The schema is stepped over; the temporaries cursor and the body pair stay as they are.
    bool stepShift(Pass& pass)
    {
        pass.m_schema += sizeof(zvpJacobianShiftSolverResultsPointerSchema);
        return true;
    }

    // The pass has to end here: without a known size there is no way to find the next schema, so
    // the ones behind it stay unsolved.
    bool stepUnknown(Pass&)
    {
        ZV_ASSERT(0x3A7C5E01, false, "Internal Error, unknown JacobianSchema in solver");
        return false;
    }

    // Chain solvers take the array base instead of the header's pair, and a schema they may write
    // to.
    template <class T>
    using ChainSolveFunc = void (*)(const zvpSolverInfo&, const zvSolverStepTemp&, Acc*, T&, zvpSolverElemTemp*);

    /// Chains carry their byte size and link count. A size below one 16-byte block would never move the
    /// cursor.
    template <class T, int SIZE_OFFSET, int TEMPS_PER_LINK, ChainSolveFunc<T> SOLVE> bool stepChain(Pass& pass)
    {
        // The fields are copied out by byte position because their place differs between chain
        // types: the link count is at byte 4, the size at SIZE_OFFSET.
        zvInt32 size;
        zvUint16 numLinks;
        std::memcpy(&size, pass.m_schema + SIZE_OFFSET, sizeof(size));
        std::memcpy(&numLinks, pass.m_schema + 4, sizeof(numLinks));
        if (size < 16)
            return stepUnknown(pass);
        // A chain solves into its own temp areas inside the stream.
        SOLVE(pass.m_info, pass.m_step, pass.m_accumulators, *reinterpret_cast<T*>(const_cast<char*>(pass.m_schema)),
              pass.m_temps);
        pass.m_schema += size;
        // A ball socket chain of 5 links moves the cursor by 3 * 5 = 15 temporaries, a powered
        // chain of the same length by 6 * 5 = 30.
        pass.m_temps += TEMPS_PER_LINK * int(numLinks);
        return true;
    }

    // Has a step of its own because its solve function takes no step record and so doesn't fit
    // SolveFunc.
    bool stepWheelFriction(Pass& pass)
    {
        zvpSolveWheelFrictionSchema(pass.m_info, schemaAt<zvpJacobianWheelFrictionSchema>(pass), *pass.m_bodyA,
                                    *pass.m_bodyB, pass.m_temps);
        pass.m_schema += sizeof(zvpJacobianWheelFrictionSchema);
        pass.m_temps += 2;
        return true;
    }

#define ZVP_RUN(T, N, F) solveRun<T, N, F>
// F must be a template over the body type, as it is instantiated for the accumulator and for
// RegisterBody.
#define ZVP_CONTACTS(T, N, F) solveContactRun<T, N, F<Acc>, F<RegisterBody>>

    /// Indexed by the type byte; every type the pass does not solve reports and ends the pass.
    constexpr StepFunc s_steps[S::SCHEMA_TYPE_NUM] = {
        stepEnd,
        stepHeader,
        stepGoto,
        stepShift,
        stepUnknown,
        ZVP_RUN(zvpJacobian1dBilateralSchema, 1, zvpSolve1dBilateral),
        ZVP_RUN(zvpJacobian1dBilateralSchema, 1, zvpSolve1dBilateralWithImpulseLimit),
        ZVP_RUN(zvpJacobian1dBilateralUserTauSchema, 1, zvpSolve1dBilateralUserTau),
        ZVP_RUN(zvpJacobian1dLinearLimitsSchema, 1, zvpSolve1dLinearLimits),
        ZVP_RUN(zvpJacobian1dFrictionSchema, 2, zvpSolve1dFriction),
        ZVP_RUN(zvpJacobian1dLinearMotorSchema, 2, zvpSolve1dLinearMotor),
        ZVP_RUN(zvpJacobian1dPulleySchema, 1, zvpSolve1dPulley),
        ZVP_RUN(zvpJacobian1dAngularSchema, 1, zvpSolve1dAngular),
        ZVP_RUN(zvpJacobian1dAngularLimitsSchema, 1, zvpSolve1dAngularLimits),
        ZVP_RUN(zvpJacobian1dAngularFrictionSchema, 2, zvpSolve1dAngularFriction),
        ZVP_RUN(zvpJacobian1dAngularMotorSchema, 2, zvpSolve1dAngularMotor),
        ZVP_RUN(zvpStableBallSocketSchema, 3, zvpSolveStableBallSocket),
        stepUnknown,
        ZVP_RUN(zvpStableStiffSpringSchema, 1, zvpSolveStableStiffSpring),
        stepUnknown,
        ZVP_CONTACTS(zvpJacobianSingleContactSchema, 1, zvpSolveSingleContactImpulse),
        ZVP_CONTACTS(zvpJacobianSingleContactSchema, 1, zvpSolveSingleContactImpulse),
        ZVP_CONTACTS(zvpJacobianSingleContactSchema, 1, zvpSolveSingleContactMaxImpulse),
        ZVP_CONTACTS(zvpJacobianSingleContactSchema, 1, zvpSolveSingleContactMaxImpulse),
        ZVP_CONTACTS(zvpJacobianPairContactSchema, 2, zvpSolvePairContact),
        ZVP_CONTACTS(zvpJacobianPairContactSchema, 2, zvpSolvePairContact),
        solveFrictionRun<zvpJacobian2dFrictionSchema, 3, zvpSolve2dFriction<Acc>>,
        solveFrictionRun<zvpJacobian3dFrictionSchema, 4, zvpSolve3dFriction<Acc>>,
        ZVP_RUN(zvpJacobian2dRollingFrictionSchema, 3, zvpSolve2dRollingFriction),
        ZVP_RUN(zvpJacobianSetMassSchema, 0, zvpSolveSetMass),
        ZVP_RUN(zvpJacobianAddVelocitySchema, 0, zvpSolveAddVelocity),
        ZVP_RUN(zvpJacobianSetCenterOfMassSchema, 0, zvpSolveSetCenterOfMass),
        ZVP_RUN(zvpStableAngularSchema3d, 3, zvpSolveStableAngular3d),
        stepUnknown,
        ZVP_RUN(zvpDeformableLinSchema, 3, zvpSolveDeformableLinear),
        ZVP_RUN(zvpDeformableAngSchema, 3, zvpSolveDeformableAngular),
        stepUnknown,
        stepUnknown,
        stepUnknown,
        stepChain<zvpJacobianStiffSpringChainSchema, 8, 1, zvpSolveStiffSpringChain>,
        stepChain<zvpJacobianBallSocketChainSchema, 8, 3, zvpSolveBallSocketChain>,
        stepChain<zvpJacobianStabilizedBallSocketChainSchema, 8, 3, zvpSolveStabilizedBallSocketChain>,
        stepChain<zvpJacobianPoweredChainSchema, 16, 6, zvpSolvePoweredChain>,
        stepWheelFriction};

#undef ZVP_RUN
#undef ZVP_CONTACTS

    // The check covers types from SCHEMA_TYPE_NUM up. An entry missing at the end of the table
    // would be a null pointer, not stepUnknown, so a new type needs its entry in the enum's order.
    ZV_FORCE_INLINE StepFunc stepFor(int type)
    {
        return ZV_LIKELY(type < S::SCHEMA_TYPE_NUM) ? s_steps[type] : stepUnknown;
    }

    const zvVector4f s_absurdVelocity(1e6f, 1e6f, 1e6f, 1e6f);

    /// Reports an accumulator type above the terminator; the walk ends there.
    bool isUnknownAccumulatorType(int type, const char* message)
    {
        // The terminator itself passes as known; callers test for it first and stop there without
        // a report.
        if (ZV_LIKELY(type <= Acc::ZV_END_OF_ACCUMULATORS))
            return false;
        ZV_ASSERT(0x3A7C5E04, false, message);
        return true;
    }

    // The tag type picks the last or the intermediate form at compile time. The walk stops at end
    // or at the terminator, whichever comes first; with a null end the terminator alone stops it,
    // so the array must have one.
    template <class Form>
    void integrateWalk(Form, const zvpSolverInfo& info, const zvVector4f& gravity, const zvVector4f& finalSumScale,
                       Acc* first, const Acc* end)
    {
        zvVector4f noGravity;
        noGravity.setZero();
        for (Acc* body = first; body != end; body++)
        {
            const int type = body->m_type;
            if (type == Acc::ZV_END_OF_ACCUMULATORS ||
                isUnknownAccumulatorType(type, "zvSolver::integrateVelocities: Unknown accumulator type"))
                return;
            // Clamping comes before the sums are updated, so they take in the clamped velocity. A
            // keyframed body skips the clamp and the slow-down, but its sums advance like the
            // others'.
            if (type != Acc::ZV_KEYFRAMED_RIGID_BODY)
                zvSolver::checkAndClampVelocities(info, *body);
            // Gravity reaches the intermediate form alone, and there just bodies of type
            // ZV_RIGID_BODY.
            if constexpr (std::is_same_v<Form, zvSolver::LastStep>)
                zvSolver::finishSumVelocities(info, *body, finalSumScale);
            else
                zvSolver::advanceSumVelocities(info, *body, type == Acc::ZV_RIGID_BODY ? gravity : noGravity);
        }
    }

    /// Solves the schemas before end (null: all of them) in one pass.
    void stepSchemas(const zvpSolverInfo& info, const zvSolverStepTemp& step, const zvpJacobianSchema* schemas,
                     const zvpJacobianSchema* end, zvpVelocityAccumulator* accumulators, zvpSolverElemTemp* temps)
    {
        zvpVelocityAccumulator fixed;
        Pass pass{info, step, accumulators, reinterpret_cast<const char*>(schemas), temps, nullptr, nullptr, &fixed};
        zvpVelocityAccumulator dummies[2];
        // A stream may open with the end, a header or a goto; anything else is refused before a
        // step runs.
        switch (typeAt(pass.m_schema))
        {
        case S::SCHEMA_TYPE_END:
            return;
        case S::SCHEMA_TYPE_HEADER:
            break;
        case S::SCHEMA_TYPE_GOTO:
            // Schemas before the first header act on bodies that nothing moves.
            std::memset(static_cast<void*>(dummies), 0, sizeof(dummies));
            pass.m_bodyA = &dummies[0];
            pass.m_bodyB = &dummies[1];
            break;
        default:
            // Reading it as a header would take body indices from arbitrary bytes.
            ZV_ASSERT(0x3A7C5E02, false,
                      "zvSolver::stepJacobian: The input schema does not start with a SCHEMA_TYPE_HEADER");
            return;
        }
        // The whole accumulator is copied, before the first step, because readHeader may point
        // either body at it. What solvers write to the copy is dropped when the pass returns.
        std::memcpy(static_cast<void*>(&fixed), accumulators, sizeof(fixed));
        if (end == nullptr)
        {
            while (stepFor(typeAt(pass.m_schema))(pass))
            {
            }
            return;
        }
        // A step solves the schemas of one constraint at most and reads the next header: the pass stops once it
        // has read the end's, and solves nothing of it.
        const char* const stop = reinterpret_cast<const char*>(end);
        // The end must be the position of a header, since runs don't look at it and a header is
        // what breaks them. With the end at byte 640, a bilateral run stops exactly there, while a
        // contact run also reads that header and lands behind it; both fail the test.
        while (pass.m_schema < stop && stepFor(typeAt(pass.m_schema))(pass))
        {
        }
    }

    /// Bytes and temporaries of a schema of the types a task's part may hold, else 0 bytes: a header, a
    /// contact or its friction touches nothing beyond its two bodies and its own temporaries.
    struct PartStep
    {
        // 0 marks a type that a part may not hold.
        int m_bytes;
        int m_temps;
    };

    // Sizes and counts repeat those of the step table and must change together with it. A type
    // added here must touch nothing but its header's two bodies and its own temporaries.
    PartStep partStepOf(int type)
    {
        switch (type)
        {
        case S::SCHEMA_TYPE_HEADER:
            return {int(sizeof(zvpJacobianHeaderSchema)), 0};
        case S::SCHEMA_TYPE_SINGLE_CONTACT:
        case S::SCHEMA_TYPE_SINGLE_CONTACT_WITH_ACCESSOR_CHECK:
            return {int(sizeof(zvpJacobianSingleContactSchema)), 1};
        case S::SCHEMA_TYPE_PAIR_CONTACT:
        case S::SCHEMA_TYPE_PAIR_CONTACT_WITH_ACCESSOR_CHECK:
            return {int(sizeof(zvpJacobianPairContactSchema)), 2};
        case S::SCHEMA_TYPE_2D_FRICTION:
            return {int(sizeof(zvpJacobian2dFrictionSchema)), 3};
        case S::SCHEMA_TYPE_3D_FRICTION:
            return {int(sizeof(zvpJacobian3dFrictionSchema)), 4};
        default:
            return {0, 0};
        }
    }
} // namespace

// Splits a stream at headers into parts of roughly equal bytes. Both outputs hold numParts - 1
// entries, as part 0 starts at schemas with temporary 0. Returns false and leaves them untouched
// for fewer than two parts, a stream that doesn't open with a header, or a schema type partStepOf
// doesn't list.
bool zvpFindSolveParts(const zvpJacobianSchema* schemas, int numParts, const zvpJacobianSchema** starts, int* temps)
{
    const char* const begin = reinterpret_cast<const char*>(schemas);
    if (numParts < 2 || typeAt(begin) != S::SCHEMA_TYPE_HEADER)
        return false;
    const char* p = begin;
    // The first walk measures the stream and proves that it holds just allowed types; the second
    // can then advance without testing for a size of 0.
    while (typeAt(p) != S::SCHEMA_TYPE_END)
    {
        const PartStep step = partStepOf(typeAt(p));
        if (step.m_bytes == 0)
            return false;
        p += step.m_bytes;
    }
    const std::ptrdiff_t total = p - begin;
    int part = 1;
    int numTemps = 0;
    for (const char* q = begin; typeAt(q) != S::SCHEMA_TYPE_END && part < numParts;)
    {
        // Part j begins at the first header j / numParts of the bytes in.
        if (typeAt(q) == S::SCHEMA_TYPE_HEADER && q != begin && (q - begin) * numParts >= total * part)
        {
            // With 1000 bytes and 4 parts, part 1 starts at the first header at or after byte 250,
            // part 2 at or after 500, part 3 at or after 750. A header starts one part at most, so
            // after a long constraint the next part takes a later header.
            starts[part - 1] = reinterpret_cast<const zvpJacobianSchema*>(q);
            temps[part - 1] = numTemps;
            part++;
        }
        const PartStep step = partStepOf(typeAt(q));
        numTemps += step.m_temps;
        q += step.m_bytes;
    }
    // Too few headers leave the last parts empty, marked by a null start. Passed on as the end of
    // the part before, that null makes it run to the end of the stream.
    for (; part < numParts; part++)
    {
        starts[part - 1] = nullptr;
        temps[part - 1] = numTemps;
    }
    return true;
}

void zvSolver::stepJacobian(const zvpSolverInfo& info, const zvSolverStepTemp& step, const zvpJacobianSchema* schemas,
                            zvpVelocityAccumulator* accumulators, zvpSolverElemTemp* temps)
{
    stepSchemas(info, step, schemas, nullptr, accumulators, temps);
}

// Does two jobs in one walk: bodies of any known type are converted to the solver's context, and
// those of type ZV_RIGID_BODY also get gravity scaled by their own factor. It therefore belongs
// before the first pass, even when gravity is zero.
void zvSolver::applyVelField(const zvpSolverInfo&, const zvVector4f& gravity, zvpVelocityAccumulator* first,
                             const zvpVelocityAccumulator* end)
{
    for (Acc* body = first; body != end; body++)
    {
        // A prefetch is a hint that doesn't fault, so reaching beyond the last accumulator does no
        // harm.
        _mm_prefetch(reinterpret_cast<const char*>(body) + 256, _MM_HINT_T0);
        const int type = body->m_type;
        if (type == Acc::ZV_END_OF_ACCUMULATORS ||
            isUnknownAccumulatorType(type, "zvSolver::applyVelField: Unknown accumulator type"))
            return;
        body->convertToSolverContext();
        if (type == Acc::ZV_RIGID_BODY)
            body->m_linearVel.addMul(gravity, zvSimdReal(body->m_gravityFactor));
    }
}

void zvSolver::integrateVelocities(IntermediateStep form, const zvpSolverInfo& info, const zvVector4f& gravity,
                                   const zvVector4f& finalSumScale, zvpVelocityAccumulator* first,
                                   const zvpVelocityAccumulator* end)
{
    integrateWalk(form, info, gravity, finalSumScale, first, end);
}

void zvSolver::integrateVelocities(LastStep form, const zvpSolverInfo& info, const zvVector4f& gravity,
                                   const zvVector4f& finalSumScale, zvpVelocityAccumulator* first,
                                   const zvpVelocityAccumulator* end)
{
    integrateWalk(form, info, gravity, finalSumScale, first, end);
}

// Integrates after one sub-step for callers that drive the sub-steps themselves. With 4 steps,
// indices 0 to 2 take the intermediate form and 3 takes the last one and sets solveFinished.
int zvSolver::integrateStepVelocities(const zvpSolverInfo& info, int stepIndex, zvpVelocityAccumulator* first,
                                      const zvpVelocityAccumulator* end, bool& solveFinished)
{
    solveFinished = false;
    // The whole step's gravity went in before the first sub-step (see zvpSolveConstraints).
    zvVector4f noGravity;
    noGravity.setZero();
    zvVector4f finalSumScale;
    // Turns the summed velocities into their mean. With a factor of 0.5, its inverse 2 and 4
    // steps, a constant velocity of 8 sums to 4 * 0.5 * 8 = 16, and the scale 2 * 0.25 = 0.5
    // brings it back to 8.
    finalSumScale.setAll(info.m_invIntegrateVelocityFactor.getX() * zvSimdReal(info.m_invNumSteps));
    if (stepIndex < info.m_numSteps - 1)
        integrateVelocities(IntermediateStep(), info, noGravity, finalSumScale, first, end);
    else
    {
        solveFinished = true;
        integrateVelocities(LastStep(), info, noGravity, finalSumScale, first, end);
    }
    return 1;
}

// The counterpart of integrateStepVelocities, which adds no gravity: call it once, before the
// first sub-step.
void zvSolver::applyStepGravity(const zvpSolverInfo& info, zvpVelocityAccumulator* first,
                                const zvpVelocityAccumulator* end)
{
    applyVelField(info, info.m_globalAccelerationPerStep, first, end);
}

void zvSolver::checkAndClampVelocities(const zvpSolverInfo& info, zvpVelocityAccumulator& body)
{
    const zvpSolverInfo::DeactivationInfo& r = info.m_deactivationInfo[body.m_deactivationClass];
    zvVector4f linear, angular;
    linear.setAbs(body.m_linearVel);
    angular.setAbs(body.m_angularVel);
    zvVector4f weighted;
    // Speeds are measured per axis in units of the class's thresholds, linear and angular added.
    // Linear (0.02, 0, 0) with an inverse threshold of 10 and angular (0, 0, 0.1) with one of 5
    // give (0.2, 0, 0.5).
    weighted.setMul(linear, zvSimdReal(r.m_linearVelocityThresholdInv));
    weighted.addMul(angular, zvSimdReal(r.m_angularVelocityThresholdInv));

    // Written as a negated less-than so that NaN, which fails every ordered comparison, is caught
    // along with large values.
    if (ZV_UNLIKELY(!linear.allLess<3>(s_absurdVelocity) || !angular.allLess<3>(s_absurdVelocity)))
    {
        ZV_ASSERT(0x3A7C5E05, false,
                  "NaN velocity or velocity > 1e6f detected, something is seriously wrong (bad inertia tensors?). "
                  "Linear and angular velocities will be set to (1,0,0).");
        body.m_linearVel = zvVector4f::getConstant<ZV_QUADREAL_1000>();
        body.m_angularVel = zvVector4f::getConstant<ZV_QUADREAL_1000>();
    }

    // Two levels of slowness: at 1 or below on all three axes the body is damped, and at the
    // relative sleep threshold or below it is stopped. A weighted speed of (0.2, 0, 0.5) stops
    // with a threshold of 0.6 and is merely damped with 0.3.
    if (weighted.allLessEqual3(zvSimdReal_1))
    {
        if (weighted.allLessEqual3(zvSimdReal(r.m_relativeSleepVelocityThreshold)))
        {
            body.m_linearVel.setZero();
            body.m_angularVel.setZero();
        }
        else
        {
            const zvSimdReal slow(r.m_slowObjectVelocityMultiplier);
            body.m_linearVel.mul(slow);
            body.m_angularVel.mul(slow);
        }
    }
}

// Between sub-steps a body's velocity holds its own velocity plus the sum so far, so the sum is
// taken off, advanced by the factor and added back. With factor 0.5 and velocity 8: own 8, sum 4,
// stored 12; next time 12 - 4 gives own 8 again, sum 8, stored 16.
void zvSolver::advanceSumVelocities(const zvpSolverInfo& info, zvpVelocityAccumulator& body, const zvVector4f& gravity)
{
    const zvVector4f& f = info.m_integrateVelocityFactor;
    zvVector4f& sumLinear = body.getSumLinearVel();
    zvVector4f& sumAngular = body.getSumAngularVel();
    zvVector4f ownLinear, ownAngular;
    ownLinear.setSub(body.m_linearVel, sumLinear);
    ownAngular.setSub(body.m_angularVel, sumAngular);
    sumLinear.addMul(f, ownLinear);
    sumAngular.addMul(f, ownAngular);
    body.m_linearVel.setAdd(ownLinear, sumLinear);
    body.m_linearVel.addMul(gravity, zvSimdReal(body.m_gravityFactor));
    body.m_angularVel.setAdd(ownAngular, sumAngular);
}

// Adds the last share to the sums, then scales them to the mean. The velocity is left as the
// body's own, without the sum that the intermediate form adds back.
void zvSolver::finishSumVelocities(const zvpSolverInfo& info, zvpVelocityAccumulator& body,
                                   const zvVector4f& finalSumScale)
{
    const zvVector4f& f = info.m_integrateVelocityFactor;
    zvVector4f& sumLinear = body.getSumLinearVel();
    zvVector4f& sumAngular = body.getSumAngularVel();
    zvVector4f ownLinear, ownAngular;
    ownLinear.setSub(body.m_linearVel, sumLinear);
    ownAngular.setSub(body.m_angularVel, sumAngular);
    sumLinear.addMul(f, ownLinear);
    sumAngular.addMul(f, ownAngular);
    sumLinear.mul(finalSumScale);
    sumAngular.mul(finalSumScale);
    body.m_linearVel = ownLinear;
    body.m_angularVel = ownAngular;
}

// Both walks over the accumulators get a null end, so the array must close with a terminator.
void zvpSolveConstraints(const zvpSolverInfo& info, const zvpJacobianSchema* schemas,
                         zvpVelocityAccumulator* accumulators, zvpSolverElemTemp* temps)
{
    // The step's whole gravity goes into the velocities before the first sub-step, none after one: the
    // bodies move by the mean of the sub-steps' velocities, and gravity spread over the sub-steps made that
    // mean lag the final velocity, a position update between the old and the new velocity that feeds an
    // oscillator (a pendulum, a body on a joint) energy every step. With the whole impulse first the mean
    // is the final velocity but for the constraints' corrections: positions follow the new velocity.
    zvSolver::applyVelField(info, info.m_globalAccelerationPerStep, accumulators, nullptr);
    zvVector4f gravity;
    gravity.setZero();
    zvVector4f finalSumScale;
    finalSumScale.setAll(info.m_invIntegrateVelocityFactor.getX() * zvSimdReal(info.m_invNumSteps));
    for (int s = 0; s < info.m_numSteps; s++)
    {
        const zvSolverStepTemp step = zvSolverStepTemp::forSubStep(s);
        // The do loop runs one pass even for a count of 0. With 4 steps and 2 micro steps the
        // stream is solved 8 times and integrated 4 times.
        int passes = info.m_numMicroSteps;
        do
            zvSolver::stepJacobian(info, step, schemas, accumulators, temps);
        while (--passes > 0);
        // The last form must run exactly once, after the final sub-step: it scales the sums and
        // takes them back out of the velocities.
        if (s == info.m_numSteps - 1)
            zvSolver::integrateVelocities(zvSolver::LastStep(), info, gravity, finalSumScale, accumulators, nullptr);
        else
            zvSolver::integrateVelocities(zvSolver::IntermediateStep(), info, gravity, finalSumScale, accumulators,
                                          nullptr);
    }
}

// One pass over a whole batch; repeated micro steps take repeated calls.
void zvpSolveConstraintsBatch(const zvpSolverInfo& info, int subStep, int, const zvpJacobianSchema* schemas,
                              zvpVelocityAccumulator* accumulators, zvpSolverElemTemp* temps)
{
    zvSolver::stepJacobian(info, zvSolverStepTemp::forSubStep(subStep), schemas, accumulators, temps);
}

// Solves one part found by zvpFindSolveParts. Of 4 parts, part 2 gets starts[1] as schemas,
// starts[2] as end and the temporaries base plus temps[1], while accumulators stays the base of
// the whole array because headers index from there.
void zvpSolveConstraintsBatchPart(const zvpSolverInfo& info, int subStep, const zvpJacobianSchema* schemas,
                                  const zvpJacobianSchema* end, zvpVelocityAccumulator* accumulators,
                                  zvpSolverElemTemp* temps)
{
    stepSchemas(info, zvSolverStepTemp::forSubStep(subStep), schemas, end, accumulators, temps);
}

void zvpSolveConstraintsStep(const zvpSolverInfo& info, const zvSolverStepTemp& step, const zvpJacobianSchema* schemas,
                             zvpVelocityAccumulator* accumulators, zvpSolverElemTemp* temps)
{
    zvSolver::stepJacobian(info, step, schemas, accumulators, temps);
}

// Differs from a sub-step's pass just in the step record, the one made for a time of impact.
void zvpSolveConstraintsToi(const zvpSolverInfo& info, const zvpJacobianSchema* schemas,
                            zvpVelocityAccumulator* accumulators, zvpSolverElemTemp* temps)
{
    zvSolver::stepJacobian(info, zvSolverStepTemp::forTimeOfImpact(), schemas, accumulators, temps);
}
