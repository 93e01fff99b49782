// The dynamics library's entries of the module's static class list and
// static type-info list, in link order (VTABLE: the type info's virtual
// table is filled at start-up; NONE: a record without type info).

#ifndef ZV_RIGIDSIM_DYNAMICS_STATIC_LIST_DECLARATIONS
#define ZV_RIGIDSIM_DYNAMICS_STATIC_LIST_DECLARATIONS
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#endif

#ifdef ZV_STATIC_LIST_ENTRY
#define ZVP_LIST_HOOKED(CLASS, PARENT, FIX) ZV_STATIC_LIST_ENTRY(VTABLE, CLASS##Class, CLASS##TypeInfo)
#define ZVP_LIST_RECORD(CLASS, PARENT) ZV_STATIC_LIST_ENTRY(NONE, CLASS##Class, CLASS##Class)
ZVP_DYNAMICS_HOOKED_CLASSES(ZVP_LIST_HOOKED)
ZVP_DYNAMICS_RECORD_CLASSES(ZVP_LIST_RECORD)
#undef ZVP_LIST_HOOKED
#undef ZVP_LIST_RECORD
#endif
