// The geometry-processing library's entries of the module's static class list
// and static type-info list, in link order. Its types are tracked only (see
// zvGeometryProcessingTrackerLayouts.cpp): none is reflected, so the list
// holds no row until one is.

#ifndef ZV_COMMON_GEOMETRY_PROCESSING_STATIC_LIST_DECLARATIONS
#define ZV_COMMON_GEOMETRY_PROCESSING_STATIC_LIST_DECLARATIONS
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#define ZV_GEOMETRY_PROCESSING_CLASS_RECORDS(X)
#endif

#ifdef ZV_STATIC_LIST_ENTRY
ZV_GEOMETRY_PROCESSING_CLASS_RECORDS(ZV_STATIC_LIST_ROW)
#endif
