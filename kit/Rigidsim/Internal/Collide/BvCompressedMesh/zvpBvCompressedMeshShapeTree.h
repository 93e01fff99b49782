#pragma once

// The static mesh tree of the compressed mesh shape: 32-bit packed vertices
// (11, 11, 10 bits), 64-bit shared vertices (21, 21, 22 bits) and runs of
// 32-bit per-primitive words.

#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTree.h>

/// A run of per-primitive words: the word, the section-local first primitive and the count.
struct zvpBvCompressedMeshShapeTreeDataRun : public zvcdStaticMeshTreeBase::PrimitiveDataRunBase<zvUint32>
{
};

class zvpBvCompressedMeshShapeTree
    : public zvcdStaticMeshTree<zvcdStaticMeshTreeCommonConfig<zvUint32, zvUint64, 11, 21>,
                                zvpBvCompressedMeshShapeTreeDataRun>
{
};

static_assert(sizeof(zvpBvCompressedMeshShapeTreeDataRun) == 8, "value, index, count, padding");
static_assert(sizeof(zvpBvCompressedMeshShapeTree) == 160,
              "the base (112), packed vertices, shared vertices, data runs (64-bit)");
