/*
 * Switches a constraint off and on by adding or removing an ignore modifier, leaving the editing
 * of the modifier chain to zvpWorldConstraintUtil. Both calls first check write access on the
 * owner.
 */
#include <Rigidsim/Dynamics/Constraint/Util/zvpConstraintUtils.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Atom/zvpModifierConstraintAtoms.h>
#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpWorldConstraintUtil.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintOwner.h>

#include <cstring>
#include <new>

void zvpConstraintUtils::disableConstraint(zvpConstraintInstance* constraint, zvpConstraintOwner* owner)
{
    owner->checkAccessRw();
    ZV_TIMER_BEGIN("TtDsblConstr");
    // addModifier asserts on a second modifier of the same type, so disabling twice has to stop
    // here.
    if (zvpWorldConstraintUtil::findModifier(constraint, zvpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT) == ZV_NULL)
    {
        // The atom must come from this heap, because removeModifier later gives it back there with
        // freeBlock and its m_modifierAtomSize.
        void* block = zvMemoryRouter::getInstance().heap().allocateBlock(int(sizeof(zvpIgnoreModifierConstraintAtom)));
        zvpWorldConstraintUtil::addModifier(constraint, owner, new (block) zvpIgnoreModifierConstraintAtom());
    }
    ZV_TIMER_END();
}

void zvpConstraintUtils::enableConstraint(zvpConstraintInstance* constraint, zvpConstraintOwner* owner)
{
    owner->checkAccessRw();
    ZV_TIMER_BEGIN("TtEnblConstr");
    zvpWorldConstraintUtil::removeModifier(constraint, owner, zvpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT);
    zvConstraintInternal* internal = constraint->m_internal;
    ZV_ASSERT(0xF056D145, internal != ZV_NULL,
              "You cannot access internal, this constraint is not added to the world yet");
    if (internal != ZV_NULL && internal->m_runtime != ZV_NULL)
    {
        zvpConstraintData::RuntimeInfo info;
        constraint->m_data->getRuntimeInfo(true, info);
        // The results lie at the start of the runtime, one zvpSolverResults each; clearing them
        // keeps values from before the disabling out of the next solve. Bytes behind them stay as
        // they are.
        std::memset(internal->m_runtime, 0, sizeof(zvpSolverResults) * size_t(info.m_numSolverResults));
    }
    ZV_TIMER_END();
}
