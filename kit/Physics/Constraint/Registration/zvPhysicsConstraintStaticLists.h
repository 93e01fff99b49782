// The constraint library's entries of the module's static class list and
// static type-info list, in link order (VTABLE: the type info's virtual
// table is filled at start-up; NONE: a record without type info).

#ifndef ZV_PHYSICS_CONSTRAINT_STATIC_LIST_DECLARATIONS
#define ZV_PHYSICS_CONSTRAINT_STATIC_LIST_DECLARATIONS
#include <Physics/Constraint/Registration/zvpConstraintReflection.h>
#endif

#ifdef ZV_STATIC_LIST_ENTRY
#define ZVP_LIST_HOOKED(CLASS, PARENT, FIX) ZV_STATIC_LIST_ENTRY(VTABLE, CLASS##Class, CLASS##TypeInfo)
#define ZVP_LIST_RECORD(CLASS, PARENT) ZV_STATIC_LIST_ENTRY(NONE, CLASS##Class, CLASS##Class)
ZVP_CONSTRAINT_HOOKED_CLASSES(ZVP_LIST_HOOKED)
ZVP_CONSTRAINT_RECORD_CLASSES(ZVP_LIST_RECORD)
#undef ZVP_LIST_HOOKED
#undef ZVP_LIST_RECORD
#endif
