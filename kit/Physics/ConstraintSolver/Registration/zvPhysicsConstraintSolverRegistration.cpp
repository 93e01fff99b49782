// Start-up registration of the constraint solver: the virtual table of the stored friction description.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Physics/ConstraintSolver/Registration/zvpConstraintSolverReflection.h>

ZV_REGISTRATION_UNIT(zvPhysicsConstraintSolverTypeInfos, 100)
{
    ZVP_CONSTRAINT_SOLVER_CLASS_RECORDS(ZV_SET_LISTED_VTABLE)
}
