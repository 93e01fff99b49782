// The vehicle kit's entries of the module's static class list and static
// type-info list, in link order, from the library's record list (VTABLE: the
// type info's virtual table is filled at start-up; NONE: a record without
// type info).

#ifndef ZV_RIGIDSIM_VEHICLE_STATIC_LIST_DECLARATIONS
#define ZV_RIGIDSIM_VEHICLE_STATIC_LIST_DECLARATIONS
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Vehicle/Serialize/zvpVehicleReflection.h>
#endif

#ifdef ZV_STATIC_LIST_ENTRY
ZVP_VEHICLE_CLASS_RECORDS(ZV_STATIC_LIST_ROW)
#endif
