/*
 * Forwards five events in a constraint's life to the listeners registered on that instance. Each
 * entry point only picks a timer label and wraps the matching listener method in a lambda;
 * firePass then hands both, with the instance's own listener list, to the shared callback pass.
 * The added, removed and deleted calls take the instance itself, while the broken and repaired
 * calls find it through their event.
 */
#include <Rigidsim/Dynamics/Constraint/Util/zvpConstraintCallbackUtil.h>

#include <Rigidsim/Dynamics/Entity/Util/zvpCallbackPass.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintEvents.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintListener.h>

namespace
{
    template <typename CALL> void firePass(zvpConstraintInstance* constraint, const char* timerLabel, const CALL& call)
    {
        zvpCallbackPass::runAndCompact(constraint->m_listeners, timerLabel, call);
    }
} // namespace

void zvpConstraintCallbackUtil::fireConstraintAdded(zvpConstraintInstance* constraint)
{
    firePass(constraint, "TtconAddCb",
             [constraint](zvpConstraintListener* l) { l->constraintAddedCallback(constraint); });
}

void zvpConstraintCallbackUtil::fireConstraintRemoved(zvpConstraintInstance* constraint)
{
    firePass(constraint, "TtconRemCb",
             [constraint](zvpConstraintListener* l) { l->constraintRemovedCallback(constraint); });
}

void zvpConstraintCallbackUtil::fireConstraintDeleted(zvpConstraintInstance* constraint)
{
    firePass(constraint, "TtconDeletedCb",
             [constraint](zvpConstraintListener* l) { l->constraintDeletedCallback(constraint); });
}

void zvpConstraintCallbackUtil::fireConstraintBroken(const zvpConstraintBrokenEvent& event)
{
    // The event must name its constraint: firePass reads the listener list through this pointer
    // without testing it.
    firePass(event.m_constraintInstance, "TtconBrokenCb",
             [&event](zvpConstraintListener* l) { l->constraintBreakingCallback(event); });
}

void zvpConstraintCallbackUtil::fireConstraintRepaired(const zvpConstraintRepairedEvent& event)
{
    firePass(event.m_constraintInstance, "TtconRepairedCb",
             [&event](zvpConstraintListener* l) { l->constraintRepairedCallback(event); });
}
