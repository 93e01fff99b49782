/*
 * Supplies the answers of resource managers that do not override them: both an unsolvable event
 * and depleted resources let the simulation go on without a backstep.
 */
#include <Rigidsim/Dynamics/World/Simulation/Continuous/ToiResourceMgr/zvpToiResourceMgr.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>

zvpToiResourceMgrResponse zvpToiResourceMgr::cannotSolve(zvArrayBase<ConstraintViolationInfo>&)
{
    return ZV_TOI_LISTENER_RESPONSE_CONTINUE;
}

zvpToiResourceMgrResponse zvpToiResourceMgr::resourcesDepleted()
{
    return zvpToiResourceMgrResponse(1);
}

ZV_CONST_CLASS_RECORD(zvpToiResourceMgr, zvpToiResourceMgr, &zvReferencedObjectClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
