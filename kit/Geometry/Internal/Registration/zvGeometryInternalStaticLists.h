// The internal geometry library's entries of the module's static class list
// and static type-info list, in link order, from the library's record list
// (TYPE_INFO: the type info's virtual table is filled at start-up; CONSTANT:
// a wholly constant type info).

#ifndef ZV_GEOMETRY_INTERNAL_STATIC_LIST_DECLARATIONS
#define ZV_GEOMETRY_INTERNAL_STATIC_LIST_DECLARATIONS
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeRecords.h>
#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeBase.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeRecords.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#define ZV_GEOMETRY_INTERNAL_CLASS_RECORDS(X)                                                                          \
    X(zvcdStaticTreeDefaultTreeStorage32, CONSTANT)                                                                    \
    X(zvcdStaticTreeDefaultTreeStorage4, CONSTANT)                                                                     \
    X(zvcdStaticTreeDefaultTreeStorage5, CONSTANT)                                                                     \
    X(zvcdStaticTreeDefaultTreeStorage6, CONSTANT)                                                                     \
    X(zvcdStaticTreeTreezvcdStaticTreeDynamicStorage32, CONSTANT)                                                      \
    X(zvcdStaticTreeTreezvcdStaticTreeDynamicStorage4, CONSTANT)                                                       \
    X(zvcdStaticTreeTreezvcdStaticTreeDynamicStorage5, CONSTANT)                                                       \
    X(zvcdStaticTreeTreezvcdStaticTreeDynamicStorage6, CONSTANT)                                                       \
    X(zvcdStaticTreeDynamicStorage32, CONSTANT)                                                                        \
    X(zvcdStaticTreeDynamicStorage4, CONSTANT)                                                                         \
    X(zvcdStaticTreeDynamicStorage5, CONSTANT)                                                                         \
    X(zvcdStaticTreeDynamicStorage6, CONSTANT)                                                                         \
    X(zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis4, CONSTANT)                                                 \
    X(zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis5, CONSTANT)                                                 \
    X(zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis6, CONSTANT)                                                 \
    X(zvcdStaticTreeDynamicStoragezvcdStaticTreeCodecRaw, CONSTANT)                                                    \
    X(zvcdStaticTreeCodec3Axis, CONSTANT)                                                                              \
    X(zvcdStaticTreeCodec3Axis4, CONSTANT)                                                                             \
    X(zvcdStaticTreeCodec3Axis5, CONSTANT)                                                                             \
    X(zvcdStaticTreeCodec3Axis6, CONSTANT)                                                                             \
    X(zvcdStaticTreeCodecRaw, CONSTANT)                                                                                \
    X(zvcdStaticPvsBlockHeader, CONSTANT)                                                                              \
    X(zvcdStaticPvs, CONSTANT)                                                                                         \
    X(zvcdStaticMeshTreeBaseSectionSharedVertices, CONSTANT)                                                           \
    X(zvcdStaticMeshTreeBaseSectionPrimitives, CONSTANT)                                                               \
    X(zvcdStaticMeshTreeBaseSectionDataRuns, CONSTANT)                                                                 \
    X(zvcdStaticMeshTreeBaseSection, CONSTANT)                                                                         \
    X(zvcdStaticMeshTreeBasePrimitive, CONSTANT)                                                                       \
    X(zvcdStaticMeshTreeBase, CONSTANT)                                                                                \
    X(zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshort, CONSTANT)                                               \
    X(zvcdStaticMeshTreeDefaultDataRun, CONSTANT)                                                                      \
    X(zvcdSimdTreeNode, CONSTANT)                                                                                      \
    X(zvcdSimdTree, TYPE_INFO)                                                                                         \
    X(zvcdFourAabb, CONSTANT)                                                                                          \
    X(zvcdDynamicTreeDefaultTree32Storage, CONSTANT)                                                                   \
    X(zvcdDynamicTreeDefaultTree48Storage, CONSTANT)                                                                   \
    X(zvcdDynamicTreeDefaultTreeInt16Storage, CONSTANT)                                                                \
    X(zvcdDynamicTreeDefaultTreePtrStorage, CONSTANT)                                                                  \
    X(zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage16, CONSTANT)                                                    \
    X(zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage32, CONSTANT)                                                    \
    X(zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorageInt16, CONSTANT)                                                 \
    X(zvcdDynamicTreeTreezvcdDynamicTreeDynamicStoragePtr, CONSTANT)                                                   \
    X(zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodec32, CONSTANT)                                            \
    X(zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecInt16, CONSTANT)                                         \
    X(zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUint, CONSTANT)                                       \
    X(zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUlong, CONSTANT)                                      \
    X(zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodec32, CONSTANT)                  \
    X(zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecInt16, CONSTANT)               \
    X(zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUint, CONSTANT)             \
    X(zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUlong, CONSTANT)            \
    X(zvcdDynamicTreeDynamicStorage16, CONSTANT)                                                                       \
    X(zvcdDynamicTreeDynamicStorage32, CONSTANT)                                                                       \
    X(zvcdDynamicTreeDynamicStorageInt16, CONSTANT)                                                                    \
    X(zvcdDynamicTreeDynamicStoragePtr, CONSTANT)                                                                      \
    X(zvcdDynamicTreeCodec18, CONSTANT)                                                                                \
    X(zvcdDynamicTreeCodec32, CONSTANT)                                                                                \
    X(zvcdDynamicTreeCodecInt16IntAabb, CONSTANT)                                                                      \
    X(zvcdDynamicTreeCodecInt16, CONSTANT)                                                                             \
    X(zvcdDynamicTreeCodecRawUint, CONSTANT)                                                                           \
    X(zvcdDynamicTreeCodecRawUlong, CONSTANT)                                                                          \
    X(zvcdDynamicTreeCodecRawunsignedint, CONSTANT)                                                                    \
    X(zvcdDynamicTreeCodecRawunsignedlong, CONSTANT)                                                                   \
    X(zvcdDynamicTreeAnisotropicMetric, CONSTANT)                                                                      \
    X(zvcdDynamicTreeBalanceMetric, CONSTANT)                                                                          \
    X(zvcdDynamicTreeCentroidMetric, CONSTANT)                                                                         \
    X(zvcdAdf, CONSTANT)                                                                                               \
    X(zvcdStaticAabbTree, TYPE_INFO)                                                                                   \
    X(zvcdDynamicAabbTree, TYPE_INFO)
#endif

#ifdef ZV_STATIC_LIST_ENTRY
ZV_GEOMETRY_INTERNAL_CLASS_RECORDS(ZV_STATIC_LIST_ROW)
#endif
