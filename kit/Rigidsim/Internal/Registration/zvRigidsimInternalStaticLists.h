// The internal collide library's entries of the module's static class list
// and static type-info list, in link order, from the library's record list
// (VTABLE: the type info's virtual table is filled at start-up; NONE: a
// record without type info).

#ifndef ZV_RIGIDSIM_INTERNAL_STATIC_LIST_DECLARATIONS
#define ZV_RIGIDSIM_INTERNAL_STATIC_LIST_DECLARATIONS
#include <Rigidsim/Collide/Shape/Reflection/zvpHeightFieldShapeReflection.h>
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideClassRecords.h>
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideReflection.h>
#endif

#ifdef ZV_STATIC_LIST_ENTRY
ZVP_INTERNAL_COLLIDE_CLASS_RECORDS(ZV_STATIC_LIST_ROW)
#endif
