// The dynamics library's entries of the module's static class list and
// static type-info list, in link order, from the library's record list
// (VTABLE: the type info's virtual table is filled at start-up; CONSTANT: a
// wholly constant type info; NONE: a record without type info).

#ifndef ZV_RIGIDSIM_DYNAMICS_STATIC_LIST_DECLARATIONS
#define ZV_RIGIDSIM_DYNAMICS_STATIC_LIST_DECLARATIONS
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#endif

#ifdef ZV_STATIC_LIST_ENTRY
ZVP_DYNAMICS_CLASS_RECORDS(ZVP_DYNAMICS_LIST_ROW)
#endif
