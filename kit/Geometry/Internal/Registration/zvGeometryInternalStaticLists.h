// The internal geometry library's entries of the module's static class list
// and static type-info list, in link order. Rows name a class record, its
// type info and its group as in the base library's table (VTABLE, CONSTANT,
// NONE); a module's registration unit includes this file once per list and
// group with ZV_STATIC_LIST_ENTRY(GROUP, CLASS, TYPE_INFO) defined.

#ifndef ZV_GEOMETRY_INTERNAL_STATIC_LIST_DECLARATIONS
#define ZV_GEOMETRY_INTERNAL_STATIC_LIST_DECLARATIONS
#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeBase.h>
#endif

#ifdef ZV_STATIC_LIST_ENTRY
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticMeshTreeBaseSectionSharedVerticesClass,
                     zvcdStaticMeshTreeBaseSectionSharedVerticesTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticMeshTreeBaseSectionPrimitivesClass,
                     zvcdStaticMeshTreeBaseSectionPrimitivesTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticMeshTreeBaseSectionDataRunsClass,
                     zvcdStaticMeshTreeBaseSectionDataRunsTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticMeshTreeBasePrimitiveClass, zvcdStaticMeshTreeBasePrimitiveTypeInfo)
#endif
