#pragma once

// Class records, type infos and loaded-object functions of the static tree
// classes (codecs, storages, trees), the static AABB tree, the
// potentially-visible-set and distance-field records and the static mesh
// tree records. Record names are the flattened names stored in files.

#include <Geometry/Internal/DataStructures/Adf/zvcdAdf.h>
#include <Geometry/Internal/DataStructures/Pvs/zvcdStaticPvs.h>
#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeBase.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticAabbTree.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeStorages.h>

class zvClass;
class zvTypeInfo;

// Every class gets <Name>Class, <Name>TypeInfo and <Name>_staticClass; the
// classes with loaded-object work add <Name>_finishCtor and <Name>_cleanup.
#define ZV_STATIC_TREE_RECORD(NAME)                                                                                    \
    extern const zvClass NAME##Class;                                                                                  \
    extern const zvTypeInfo NAME##TypeInfo;                                                                            \
    const zvClass* NAME##_staticClass();
#define ZV_STATIC_TREE_RECORD_GLUE(NAME)                                                                               \
    ZV_STATIC_TREE_RECORD(NAME)                                                                                        \
    void NAME##_finishCtor(void* object, int finishFlag);                                                              \
    void NAME##_cleanup(void* object);

ZV_STATIC_TREE_RECORD(zvcdStaticTreeCodec3Axis)
ZV_STATIC_TREE_RECORD(zvcdStaticTreeCodec3Axis4)
ZV_STATIC_TREE_RECORD(zvcdStaticTreeCodec3Axis5)
ZV_STATIC_TREE_RECORD(zvcdStaticTreeCodec3Axis6)
ZV_STATIC_TREE_RECORD(zvcdStaticTreeCodecRaw)

ZV_STATIC_TREE_RECORD_GLUE(zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis4)
ZV_STATIC_TREE_RECORD_GLUE(zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis5)
ZV_STATIC_TREE_RECORD_GLUE(zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis6)
ZV_STATIC_TREE_RECORD_GLUE(zvcdStaticTreeDynamicStoragezvcdStaticTreeCodecRaw)
ZV_STATIC_TREE_RECORD_GLUE(zvcdStaticTreeDynamicStorage4)
ZV_STATIC_TREE_RECORD_GLUE(zvcdStaticTreeDynamicStorage5)
ZV_STATIC_TREE_RECORD_GLUE(zvcdStaticTreeDynamicStorage6)
ZV_STATIC_TREE_RECORD_GLUE(zvcdStaticTreeDynamicStorage32)
ZV_STATIC_TREE_RECORD_GLUE(zvcdStaticTreeTreezvcdStaticTreeDynamicStorage4)
ZV_STATIC_TREE_RECORD_GLUE(zvcdStaticTreeTreezvcdStaticTreeDynamicStorage5)
ZV_STATIC_TREE_RECORD_GLUE(zvcdStaticTreeTreezvcdStaticTreeDynamicStorage6)
ZV_STATIC_TREE_RECORD_GLUE(zvcdStaticTreeTreezvcdStaticTreeDynamicStorage32)
ZV_STATIC_TREE_RECORD_GLUE(zvcdStaticTreeDefaultTreeStorage4)
ZV_STATIC_TREE_RECORD_GLUE(zvcdStaticTreeDefaultTreeStorage5)
ZV_STATIC_TREE_RECORD_GLUE(zvcdStaticTreeDefaultTreeStorage6)
ZV_STATIC_TREE_RECORD_GLUE(zvcdStaticTreeDefaultTreeStorage32)

ZV_STATIC_TREE_RECORD(zvcdStaticPvsBlockHeader)
ZV_STATIC_TREE_RECORD_GLUE(zvcdStaticPvs)

ZV_STATIC_TREE_RECORD(zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshort)
ZV_STATIC_TREE_RECORD(zvcdStaticMeshTreeDefaultDataRun)
// Declared here beside the others; the cleanups are in zvcdStaticMeshTreeBase.h.
extern const zvClass zvcdStaticMeshTreeBaseSectionClass;
extern const zvTypeInfo zvcdStaticMeshTreeBaseSectionTypeInfo;
const zvClass* zvcdStaticMeshTreeBaseSection_staticClass();
void zvcdStaticMeshTreeBaseSection_finishCtor(void* object, int finishFlag);
extern const zvClass zvcdStaticMeshTreeBaseClass;
extern const zvTypeInfo zvcdStaticMeshTreeBaseTypeInfo;
const zvClass* zvcdStaticMeshTreeBase_staticClass();
/// The member finish step: loaded members need no work.
void zvcdStaticMeshTreeBase_finishCtor(void* object, int finishFlag);

ZV_STATIC_TREE_RECORD_GLUE(zvcdAdf)

extern const zvClass zvcdStaticAabbTreeClass;
/// Its virtual table is filled by the class-record registration unit.
extern zvTypeInfo zvcdStaticAabbTreeTypeInfo;
const zvClass* zvcdStaticAabbTree_staticClass();
/// Restores the virtual table; with a non-zero flag also the ownership and
/// the check of the stored nodes (zvcdStaticAabbTree::finishLoadedObject).
void zvcdStaticAabbTree_finishCtor(void* object, int finishFlag);
/// Virtual destructor in place; frees only storage the tree owns.
void zvcdStaticAabbTree_cleanup(void* object);
const void* zvcdStaticAabbTree_getVtable();

#undef ZV_STATIC_TREE_RECORD_GLUE
#undef ZV_STATIC_TREE_RECORD

/// Empty: the application's feature initialisation calls them so that the
/// optional parts of this library are linked.
void zvcdEmptyFunction();
void zvcdEmptyFunction2();
