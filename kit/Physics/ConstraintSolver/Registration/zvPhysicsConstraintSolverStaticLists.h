// The constraint-solver library's entries of the module's static class list
// and static type-info list, in link order, from the library's record list
// (VTABLE: the type info's virtual table is filled at start-up; CONSTANT: a
// wholly constant type info).

#ifndef ZV_PHYSICS_CONSTRAINT_SOLVER_STATIC_LIST_DECLARATIONS
#define ZV_PHYSICS_CONSTRAINT_SOLVER_STATIC_LIST_DECLARATIONS
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Physics/ConstraintSolver/Registration/zvpConstraintSolverReflection.h>
#endif

#ifdef ZV_STATIC_LIST_ENTRY
ZVP_CONSTRAINT_SOLVER_CLASS_RECORDS(ZV_STATIC_LIST_ROW)
#endif
