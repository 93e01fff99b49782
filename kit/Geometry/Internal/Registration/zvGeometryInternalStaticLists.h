// The internal geometry library's entries of the module's static class list
// and static type-info list, in link order. Rows name a class record, its
// type info and its group as in the base library's table (VTABLE: the type
// info's virtual table is filled at start-up; CONSTANT: a wholly constant
// type info); a module's registration unit includes this file once per list
// and group with ZV_STATIC_LIST_ENTRY(GROUP, CLASS, TYPE_INFO) defined.

#ifndef ZV_GEOMETRY_INTERNAL_STATIC_LIST_DECLARATIONS
#define ZV_GEOMETRY_INTERNAL_STATIC_LIST_DECLARATIONS
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeRecords.h>
#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeBase.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeRecords.h>
#include <Geometry/Internal/Types/zvcdShapeReflection.h>
#endif

#ifdef ZV_STATIC_LIST_ENTRY
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticTreeDefaultTreeStorage32Class, zvcdStaticTreeDefaultTreeStorage32TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticTreeDefaultTreeStorage4Class, zvcdStaticTreeDefaultTreeStorage4TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticTreeDefaultTreeStorage5Class, zvcdStaticTreeDefaultTreeStorage5TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticTreeDefaultTreeStorage6Class, zvcdStaticTreeDefaultTreeStorage6TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticTreeTreezvcdStaticTreeDynamicStorage32Class,
                     zvcdStaticTreeTreezvcdStaticTreeDynamicStorage32TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticTreeTreezvcdStaticTreeDynamicStorage4Class,
                     zvcdStaticTreeTreezvcdStaticTreeDynamicStorage4TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticTreeTreezvcdStaticTreeDynamicStorage5Class,
                     zvcdStaticTreeTreezvcdStaticTreeDynamicStorage5TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticTreeTreezvcdStaticTreeDynamicStorage6Class,
                     zvcdStaticTreeTreezvcdStaticTreeDynamicStorage6TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticTreeDynamicStorage32Class, zvcdStaticTreeDynamicStorage32TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticTreeDynamicStorage4Class, zvcdStaticTreeDynamicStorage4TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticTreeDynamicStorage5Class, zvcdStaticTreeDynamicStorage5TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticTreeDynamicStorage6Class, zvcdStaticTreeDynamicStorage6TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis4Class,
                     zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis4TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis5Class,
                     zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis5TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis6Class,
                     zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis6TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticTreeDynamicStoragezvcdStaticTreeCodecRawClass,
                     zvcdStaticTreeDynamicStoragezvcdStaticTreeCodecRawTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticTreeCodec3AxisClass, zvcdStaticTreeCodec3AxisTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticTreeCodec3Axis4Class, zvcdStaticTreeCodec3Axis4TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticTreeCodec3Axis5Class, zvcdStaticTreeCodec3Axis5TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticTreeCodec3Axis6Class, zvcdStaticTreeCodec3Axis6TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticTreeCodecRawClass, zvcdStaticTreeCodecRawTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticPvsBlockHeaderClass, zvcdStaticPvsBlockHeaderTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticPvsClass, zvcdStaticPvsTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticMeshTreeBaseSectionSharedVerticesClass,
                     zvcdStaticMeshTreeBaseSectionSharedVerticesTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticMeshTreeBaseSectionPrimitivesClass,
                     zvcdStaticMeshTreeBaseSectionPrimitivesTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticMeshTreeBaseSectionDataRunsClass,
                     zvcdStaticMeshTreeBaseSectionDataRunsTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticMeshTreeBaseSectionClass, zvcdStaticMeshTreeBaseSectionTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticMeshTreeBasePrimitiveClass, zvcdStaticMeshTreeBasePrimitiveTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticMeshTreeBaseClass, zvcdStaticMeshTreeBaseTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshortClass,
                     zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshortTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdStaticMeshTreeDefaultDataRunClass, zvcdStaticMeshTreeDefaultDataRunTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdSimdTreeNodeClass, zvcdSimdTreeNodeTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvcdSimdTreeClass, zvcdSimdTreeTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdFourAabbClass, zvcdFourAabbTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeDefaultTree32StorageClass, zvcdDynamicTreeDefaultTree32StorageTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeDefaultTree48StorageClass, zvcdDynamicTreeDefaultTree48StorageTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeDefaultTreeInt16StorageClass,
                     zvcdDynamicTreeDefaultTreeInt16StorageTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeDefaultTreePtrStorageClass, zvcdDynamicTreeDefaultTreePtrStorageTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage16Class,
                     zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage16TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage32Class,
                     zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage32TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorageInt16Class,
                     zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorageInt16TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeTreezvcdDynamicTreeDynamicStoragePtrClass,
                     zvcdDynamicTreeTreezvcdDynamicTreeDynamicStoragePtrTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodec32Class,
                     zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodec32TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecInt16Class,
                     zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecInt16TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUintClass,
                     zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUintTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUlongClass,
                     zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUlongTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodec32Class,
                     zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodec32TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecInt16Class,
                     zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecInt16TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUintClass,
                     zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUintTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUlongClass,
                     zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUlongTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeDynamicStorage16Class, zvcdDynamicTreeDynamicStorage16TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeDynamicStorage32Class, zvcdDynamicTreeDynamicStorage32TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeDynamicStorageInt16Class, zvcdDynamicTreeDynamicStorageInt16TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeDynamicStoragePtrClass, zvcdDynamicTreeDynamicStoragePtrTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeCodec18Class, zvcdDynamicTreeCodec18TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeCodec32Class, zvcdDynamicTreeCodec32TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeCodecInt16IntAabbClass, zvcdDynamicTreeCodecInt16IntAabbTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeCodecInt16Class, zvcdDynamicTreeCodecInt16TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeCodecRawUintClass, zvcdDynamicTreeCodecRawUintTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeCodecRawUlongClass, zvcdDynamicTreeCodecRawUlongTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeCodecRawunsignedintClass, zvcdDynamicTreeCodecRawunsignedintTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeCodecRawunsignedlongClass, zvcdDynamicTreeCodecRawunsignedlongTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeAnisotropicMetricClass, zvcdDynamicTreeAnisotropicMetricTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeBalanceMetricClass, zvcdDynamicTreeBalanceMetricTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdDynamicTreeCentroidMetricClass, zvcdDynamicTreeCentroidMetricTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdAdfClass, zvcdAdfTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvcdStaticAabbTreeClass, zvcdStaticAabbTreeTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvcdDynamicAabbTreeClass, zvcdDynamicAabbTreeTypeInfo)
// The geometry collide records: the shape root and the holders of its enums.
ZV_STATIC_LIST_ENTRY(VTABLE, zvcdShapeClass, zvcdShapeTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdShapeDispatchTypeClass, zvcdShapeDispatchTypeTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdShapeInfoCodecTypeClass, zvcdShapeInfoCodecTypeTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvcdShapeTypeClass, zvcdShapeTypeTypeInfo)
#endif
