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

ZVP_CLASS_RECORD(zvpToiResourceMgr, &zvReferencedObjectClass, zvpToiResourceMgr, 0, ZVP_NO_TABLE, ZVP_NO_TABLE, ZV_NULL,
                 0);
