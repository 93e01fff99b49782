/*
 * The solver meets a wrapped constraint through one bridge atom, and this code passes that work on
 * to the child while keeping a small record of its own behind the child's runtime. Building the
 * rows saves the velocities of both bodies and then builds the child's atoms; the later callback
 * adds up the impulses found at the front of the same runtime and breaks the constraint when they
 * pass the limit. Breaking only sets a flag in the runtime and fires events, so it is the next
 * build that leaves the child's rows out. The child's sizes must be known before a runtime is laid
 * out, since they give the place of the record.
 */
#include <Rigidsim/Dynamics/Constraint/Breakable/zvpBreakableConstraintData.h>

#include <Physics/Constraint/Data/Util/zvpConstraintDataUtils.h>
#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpConstraintCallbackUtil.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintEvents.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintWorldOperations.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>

#include <cmath>

namespace
{
    const char* const NO_RUNTIME_TEXT =
        "The constraint which is wrapped by the zvpBreakableConstraintData does not support breaking";

    // Keeps x, y and z only; the fourth component is dropped, as the record has three reals per
    // velocity.
    ZV_FORCE_INLINE void save(zvReal* out, const zvVector4f& v)
    {
        for (int i = 0; i < 3; ++i)
            out[i] = v.getComponent(i);
    }

    /// saved + f * (current - saved), into both.
    ZV_FORCE_INLINE void revert(zvReal* saved, zvVector4f& current, zvReal f)
    {
        // With saved 2, current 6 and f 0.25 both become 3. The fourth component of the current
        // velocity stays as it was.
        for (int i = 0; i < 3; ++i)
        {
            saved[i] += f * (current.getComponent(i) - saved[i]);
            current.setComponent(i, saved[i]);
        }
    }

    /// The child's atoms, built with the given input.
    void buildChild(const zvpConstraintData* child, const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
    {
        // The child's own atoms are fetched here because the wrapper's info shows only the bridge
        // atom. Without the build hook no rows are written.
        zvpConstraintData::ConstraintInfo info = {};
        child->getConstraintInfo(info);
        if (zvpConstraintWorldOperations::s_buildAtoms != ZV_NULL)
            zvpConstraintWorldOperations::s_buildAtoms(info.m_atoms, int(info.m_sizeOfAllAtoms), in, out);
    }
} // namespace

// Starts unbroken by design of the runtime flag, with a limit of 10 and with neither removal nor
// velocity revert asked for.
zvpBreakableConstraintData::zvpBreakableConstraintData(zvpConstraintData* child)
    : zvpWrappedConstraintData(child), m_childRuntimeSize(0), m_childNumSolverResults(0), m_solverResultLimit(10.0f),
      m_removeWhenBroken(false), m_revertBackVelocityOnBreak(false)
{
    m_atoms.m_bridgeAtom.init(this);
    computeChildSizes();
}

// The runtime size is also the offset at which getRuntime finds the wrapper's record, so it must
// not change while a runtime laid out with the old value is in use. Both numbers are kept in 16
// bits, which a child's sizes have to fit.
void zvpBreakableConstraintData::computeChildSizes()
{
    m_childRuntimeSize = 0;
    m_childNumSolverResults = 0;
    if (m_constraintData == ZV_NULL)
        return;
    // The child is asked with true, because the callback needs its solver results even when nobody
    // else wants a runtime.
    RuntimeInfo info;
    m_constraintData->getRuntimeInfo(true, info);
    m_childRuntimeSize = zvUint16(info.m_sizeOfRuntime);
    m_childNumSolverResults = zvUint16(info.m_numSolverResults);
}

void zvpBreakableConstraintData::getConstraintInfo(ConstraintInfo& infoOut) const
{
    // The child fills everything first, so that its figures for the rows it will write stay valid;
    // then the atoms are replaced by the wrapper's. In the other order the child's atoms would win
    // and the solver would go past the wrapper.
    m_constraintData->getConstraintInfo(infoOut);
    infoOut.m_atoms = m_atoms.getAtoms();
    infoOut.m_sizeOfAllAtoms = zvUint32(m_atoms.getSizeOfAllAtoms());
}

void zvpBreakableConstraintData::getRuntimeInfo(zvBool, RuntimeInfo& infoOut) const
{
    // A child with 24 bytes gives 24 + 52 = 76. The wrapper adds no solver results of its own.
    infoOut.m_sizeOfRuntime = m_childRuntimeSize + int(sizeof(Runtime));
    infoOut.m_numSolverResults = m_childNumSolverResults;
}

void zvpBreakableConstraintData::buildJacobian(const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
{
    if (out.m_constraintRuntime == ZV_NULL)
    {
        ZV_ASSERT(0xf06521fe, false, NO_RUNTIME_TEXT);
        return;
    }
    Runtime* r = getRuntime(out.m_constraintRuntime);
    if (r->m_isBroken)
    {
        // A broken constraint still makes the begin call, but returns before any child atom is
        // built.
        if (in.m_beginConstraints != ZV_NULL)
            in.m_beginConstraints(in, out.m_jacobianSchemas, ZV_NULL, int(sizeof(zvpSolverResults)));
        // Removal is asked for here and not in setBroken, so a constraint that breaks stays in its
        // world until its next build, and the listeners of the break still find it there.
        zvpConstraintInstance* instance = in.m_constraintInstance;
        if (m_removeWhenBroken && instance != ZV_NULL && zvpConstraintWorldOperations::s_removeConstraint != ZV_NULL)
            zvpConstraintWorldOperations::s_removeConstraint(instance->getEntityA()->getWorld(), instance);
        return;
    }
    // These velocities are the baseline that a revert goes back towards, so they are taken anew at
    // each unbroken build.
    save(r->m_linearVelocityA, in.m_bodyA->m_linearVel);
    save(r->m_linearVelocityB, in.m_bodyB->m_linearVel);
    save(r->m_angularVelocityA, in.m_bodyA->m_angularVel);
    save(r->m_angularVelocityB, in.m_bodyB->m_angularVel);
    // The child gets the same output, so its runtime starts at offset 0 and its results lie where
    // the callback reads them.
    buildChild(m_constraintData, in, out);
}

void zvpBreakableConstraintData::buildJacobianCallback(const zvpConstraintQueryIn& in, const zvpConstraintQueryOut& out)
{
    if (out.m_constraintRuntime == ZV_NULL)
    {
        ZV_ASSERT(0xf06521fe, false, NO_RUNTIME_TEXT);
        return;
    }
    // One block is read in two ways: the child's results at its start and the wrapper's record
    // behind the child's bytes.
    zvpSolverResults* results = static_cast<zvpSolverResults*>(out.m_constraintRuntime);
    Runtime* r = getRuntime(out.m_constraintRuntime);
    if (!r->m_isBroken)
    {
        // The limit applies to the length of the impulse vector, compared in squares so that the
        // root is needed only on a break. With limit 10, impulses 6 and 8 give 100 and hold, since
        // the test is strict; a further 3 gives 109 and breaks at about 10.44.
        zvReal sum = 0.0f;
        for (int i = 0; i < m_childNumSolverResults; ++i)
            sum += results[i].m_impulseApplied * results[i].m_impulseApplied;
        if (m_solverResultLimit * m_solverResultLimit < sum)
        {
            const zvReal impulse = std::sqrt(sum);
            setBroken(in.m_constraintInstance, true, impulse);
            // The factor is limit over impulse, which is below 1 after a break: limit 10 and
            // impulse 12.5 give 0.8, so each body keeps 80% of its velocity change since the
            // build.
            if (m_revertBackVelocityOnBreak)
            {
                // The solver's accumulators are the constraint's to change during its own callback.
                const zvReal f = m_solverResultLimit / impulse;
                zvpVelocityAccumulator* a = const_cast<zvpVelocityAccumulator*>(in.m_bodyA);
                zvpVelocityAccumulator* b = const_cast<zvpVelocityAccumulator*>(in.m_bodyB);
                revert(r->m_linearVelocityA, a->m_linearVel, f);
                revert(r->m_linearVelocityB, b->m_linearVel, f);
                revert(r->m_angularVelocityA, a->m_angularVel, f);
                revert(r->m_angularVelocityB, b->m_angularVel, f);
            }
        }
    }
    // Cleared whether or not the constraint is broken, so that impulses summed here are not
    // counted again by the next callback.
    for (int i = 0; i < m_childNumSolverResults; ++i)
        results[i].m_impulseApplied = 0.0f;
}

// Works only on a constraint that has both an internal record and a runtime, because the flag
// lives there; otherwise it asserts and returns without firing an event.
void zvpBreakableConstraintData::setBroken(zvpConstraintInstance* instance, zvBool broken, zvReal impulse)
{
    if (instance == ZV_NULL)
    {
        ZV_ASSERT(0x34322884, false, "Null instance pointer passed to setBroken");
        return;
    }
    zvConstraintInternal* record = instance->m_internal;
    if (record == ZV_NULL)
    {
        ZV_ASSERT(0xf056d145, false, "You cannot access internal, this constraint is not added to the world yet");
        return;
    }
    if (record->m_runtime == ZV_NULL)
    {
        ZV_ASSERT(0x34322883, false, "Runtime must be non-null. This constraint may not be added to the world.");
        return;
    }
    Runtime* r = getRuntime(record->m_runtime);
    // Both sides are reduced to true or false before comparing. Setting the state it already has
    // fires nothing.
    if ((r->m_isBroken != 0) == (broken != 0))
        return;
    // The flag changes before the events fire, so a listener sees the new state, and one that sets
    // the same state again returns at the test above.
    r->m_isBroken = broken ? 1 : 0;
    // The cast is unchecked: the owner has to be a simulation island by now.
    zvpWorld* world = static_cast<zvpSimulationIsland*>(instance->m_owner)->m_world;
    const zvClass* source = getReflectedClass();
    if (broken)
    {
        // A broken constraint gives up its setup callback; the other request bits stay. The repair
        // below sets this bit again, without which the limit would no longer be watched.
        record->m_callbackRequest =
            zvUint8(record->m_callbackRequest & ~zvpConstraintAtom::CALLBACK_REQUEST_SETUP_CALLBACK);
        zvpConstraintBrokenEvent event;
        event.m_world = world;
        event.m_constraintInstance = instance;
        event.m_eventSource = source;
        event.m_actualImpulse = impulse;
        event.m_impulseLimit = m_solverResultLimit;
        // The constraint's own listeners hear of it before the world's. Without a world only the
        // former are told.
        if (!instance->m_listeners.isEmpty())
            zvpConstraintCallbackUtil::fireConstraintBroken(event);
        if (world != ZV_NULL)
            zvpWorldCallbackUtil::fireConstraintBroken(world, event);
        return;
    }
    record->m_callbackRequest = zvUint8(record->m_callbackRequest | zvpConstraintAtom::CALLBACK_REQUEST_SETUP_CALLBACK);
    zvpConstraintRepairedEvent event;
    event.m_world = world;
    event.m_constraintInstance = instance;
    event.m_eventSource = source;
    if (!instance->m_listeners.isEmpty())
        zvpConstraintCallbackUtil::fireConstraintRepaired(event);
    if (world != ZV_NULL)
        zvpWorldCallbackUtil::fireConstraintRepaired(world, event);
}

// Copies the child as well, so the two wrappers share none; answers null when the child cannot be
// copied.
zvpWrappedConstraintData* zvpBreakableConstraintData::clone() const
{
    zvpConstraintData* child = zvpConstraintDataUtils::copyConstraintData(m_constraintData);
    if (child == ZV_NULL)
        return ZV_NULL;
    zvpBreakableConstraintData* copy = new zvpBreakableConstraintData(child);
    // Given up only after the wrapper is built, as the constructor still asks the child for its
    // sizes.
    child->removeReference();
    // Only settings are copied. The broken flag belongs to a constraint's runtime, so a clone does
    // not carry it.
    copy->m_solverResultLimit = m_solverResultLimit;
    copy->m_removeWhenBroken = m_removeWhenBroken;
    copy->m_revertBackVelocityOnBreak = m_revertBackVelocityOnBreak;
    return copy;
}

void zvpBreakableConstraintData_postFinish(void* object)
{
    // The wrapped data must be loaded and usable by now, since it is called for its sizes. Until
    // this has run, getRuntime has no valid offset.
    static_cast<zvpBreakableConstraintData*>(object)->computeChildSizes();
}
