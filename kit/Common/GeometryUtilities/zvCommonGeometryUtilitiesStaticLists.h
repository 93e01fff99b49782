// The mesh utilities' entries of the module's static class list and static
// type-info list, in registration order.

#ifndef ZV_COMMON_GEOMETRY_UTILITIES_STATIC_LIST_DECLARATIONS
#define ZV_COMMON_GEOMETRY_UTILITIES_STATIC_LIST_DECLARATIONS
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/GeometryUtilities/Registration/zvGeometryUtilitiesClassRecords.h>
#endif

#ifdef ZV_STATIC_LIST_ENTRY
ZV_GEOMETRY_UTILITIES_CLASS_RECORDS(ZV_STATIC_LIST_ROW)
#endif
