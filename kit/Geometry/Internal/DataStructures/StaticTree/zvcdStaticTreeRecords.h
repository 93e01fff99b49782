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
#include <Geometry/Internal/DataStructures/zvcdTreeRecordSupport.h>

// Classes with loaded-object work add <Name>_finishCtor and <Name>_cleanup.
ZV_DECLARE_TREE_CLASS_RECORD(zvcdStaticTreeCodec3Axis);
ZV_DECLARE_TREE_CLASS_RECORD(zvcdStaticTreeCodec3Axis4);
ZV_DECLARE_TREE_CLASS_RECORD(zvcdStaticTreeCodec3Axis5);
ZV_DECLARE_TREE_CLASS_RECORD(zvcdStaticTreeCodec3Axis6);
ZV_DECLARE_TREE_CLASS_RECORD(zvcdStaticTreeCodecRaw);

ZV_DECLARE_TREE_RECORD(zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis4);
ZV_DECLARE_TREE_RECORD(zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis5);
ZV_DECLARE_TREE_RECORD(zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis6);
ZV_DECLARE_TREE_RECORD(zvcdStaticTreeDynamicStoragezvcdStaticTreeCodecRaw);
ZV_DECLARE_TREE_RECORD(zvcdStaticTreeDynamicStorage4);
ZV_DECLARE_TREE_RECORD(zvcdStaticTreeDynamicStorage5);
ZV_DECLARE_TREE_RECORD(zvcdStaticTreeDynamicStorage6);
ZV_DECLARE_TREE_RECORD(zvcdStaticTreeDynamicStorage32);
ZV_DECLARE_TREE_RECORD(zvcdStaticTreeTreezvcdStaticTreeDynamicStorage4);
ZV_DECLARE_TREE_RECORD(zvcdStaticTreeTreezvcdStaticTreeDynamicStorage5);
ZV_DECLARE_TREE_RECORD(zvcdStaticTreeTreezvcdStaticTreeDynamicStorage6);
ZV_DECLARE_TREE_RECORD(zvcdStaticTreeTreezvcdStaticTreeDynamicStorage32);
ZV_DECLARE_TREE_RECORD(zvcdStaticTreeDefaultTreeStorage4);
ZV_DECLARE_TREE_RECORD(zvcdStaticTreeDefaultTreeStorage5);
ZV_DECLARE_TREE_RECORD(zvcdStaticTreeDefaultTreeStorage6);
ZV_DECLARE_TREE_RECORD(zvcdStaticTreeDefaultTreeStorage32);

ZV_DECLARE_TREE_CLASS_RECORD(zvcdStaticPvsBlockHeader);
ZV_DECLARE_TREE_RECORD(zvcdStaticPvs);

ZV_DECLARE_TREE_CLASS_RECORD(zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshort);
ZV_DECLARE_TREE_CLASS_RECORD(zvcdStaticMeshTreeDefaultDataRun);
// The mesh records' cleanups are declared in zvcdStaticMeshTreeBase.h.
ZV_DECLARE_TREE_CLASS_RECORD(zvcdStaticMeshTreeBaseSection);
void zvcdStaticMeshTreeBaseSection_finishCtor(void* object, int finishFlag);
ZV_DECLARE_TREE_CLASS_RECORD(zvcdStaticMeshTreeBase);
/// The member finish step: loaded members need no work.
void zvcdStaticMeshTreeBase_finishCtor(void* object, int finishFlag);

ZV_DECLARE_TREE_RECORD(zvcdAdf);

/// Finishing restores the virtual table; with a non-zero flag also the
/// ownership and the check of the stored nodes
/// (zvcdStaticAabbTree::finishLoadedObject). Cleanup runs the virtual
/// destructor in place and frees only storage the tree owns.
ZV_DECLARE_TREE_VIRTUAL_RECORD(zvcdStaticAabbTree);

/// Empty: the application's feature initialisation calls them so that the
/// optional parts of this library are linked.
void zvcdEmptyFunction();
void zvcdEmptyFunction2();
