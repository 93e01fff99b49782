// The collide library's entries of the module's static class list and static
// type-info list, in link order, from the library's record list (VTABLE: the
// type info's virtual table is filled at start-up; NONE: a record without
// type info).

#ifndef ZV_RIGIDSIM_COLLIDE_STATIC_LIST_DECLARATIONS
#define ZV_RIGIDSIM_COLLIDE_STATIC_LIST_DECLARATIONS
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideMiscReflection.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideShapeReflection.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpDeprecatedShapeReflection.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpHeightFieldShapeReflection.h>
#endif

#ifdef ZV_STATIC_LIST_ENTRY
ZVP_COLLIDE_CLASS_RECORDS(ZV_STATIC_LIST_ROW)
#endif
