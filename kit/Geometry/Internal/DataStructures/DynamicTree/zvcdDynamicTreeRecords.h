#pragma once

// Class records, type infos and loaded-object functions of the dynamic tree
// classes (storages, node codecs, metrics, the dynamic AABB tree) and of the
// SIMD tree with its node and zvcdFourAabb. Each class FLAT (its stored,
// flattened name) has FLAT##Class, FLAT##TypeInfo and the functions
// FLAT##_staticClass, FLAT##_finishCtor (unless it has nothing to finish) and
// FLAT##_cleanup; the virtual classes add FLAT##_getVtable, and their type
// infos get the table at start-up.
//
// Finishing restores what a loader cannot store (virtual tables, the
// storage-ownership flag of the wrappers) and checks stored dynamic trees;
// clean-up frees only node arrays that own heap storage (bit 31 of the
// capacity word clear), leaving arrays in a loaded buffer alone.

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Geometry/Internal/DataStructures/zvcdTreeRecordSupport.h>

// SIMD tree
ZV_DECLARE_TREE_RECORD(zvcdSimdTreeNode);
/// Restores the table; with a non-zero flag a node array of fewer than 2 nodes becomes the empty tree.
ZV_DECLARE_TREE_VIRTUAL_RECORD(zvcdSimdTree);
ZV_DECLARE_TREE_RECORD(zvcdFourAabb);

// Dynamic tree storages
/// With a non-zero flag the stored tree is checked and, when unsound, reported and emptied (both storages).
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeDefaultTree32Storage);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeDefaultTree48Storage);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeDefaultTreeInt16Storage);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeDefaultTreePtrStorage);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage16);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage32);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorageInt16);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeTreezvcdDynamicTreeDynamicStoragePtr);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodec32);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecInt16);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUint);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUlong);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodec32);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecInt16);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUint);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUlong);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeDynamicStorage16);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeDynamicStorage32);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeDynamicStorageInt16);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeDynamicStoragePtr);

// Node codecs and metrics
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeCodec18);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeCodec32);
ZV_DECLARE_TREE_CLASS_RECORD(zvcdDynamicTreeCodecInt16IntAabb);
void zvcdDynamicTreeCodecInt16IntAabb_cleanup(void* object);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeCodecInt16);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeCodecRawUint);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeCodecRawUlong);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeCodecRawunsignedint);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeCodecRawunsignedlong);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeAnisotropicMetric);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeBalanceMetric);
ZV_DECLARE_TREE_RECORD(zvcdDynamicTreeCentroidMetric);

// The wrapper
/// Restores the table; with a non-zero flag clears shouldDeleteTree (the load
/// owns the storage), then checks the stored tree.
ZV_DECLARE_TREE_VIRTUAL_RECORD(zvcdDynamicAabbTree);
