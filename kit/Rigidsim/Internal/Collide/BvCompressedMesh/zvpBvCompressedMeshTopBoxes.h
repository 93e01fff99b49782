#pragma once

// Runtime copies of the compressed meshes' top-tree boxes as floats, one per
// shape, decoded once when the shape is built or loaded and kept in a
// process-wide table beside it, never in the stored form. With a copy the
// top-tree descent reads each child's box instead of decoding it from its
// parent; the boxes are the decode's own bits, so every walk gives the same
// keys in the same order. A shape without a copy (a refused heap block, a
// full table, a tree that does not match) walks the decode path.

#include <Common/Base/Math/Aabb/zvAabb.h>

class zvpBvCompressedMeshShapeTree;

namespace zvpBvCompressedMeshTopBoxes
{
    /// Drops the tree's copy, if any, then decodes a new one; false, with no copy, when none could be made.
    bool attach(const zvpBvCompressedMeshShapeTree& tree);
    /// Drops the tree's copy, if any.
    void detach(const zvpBvCompressedMeshShapeTree& tree);
    /// One box per top-tree node (the domain at 0), or null.
    const zvAabb* find(const zvpBvCompressedMeshShapeTree& tree);
    /// Bytes held by the tree's copy, 0 without one.
    int getNumBytes(const zvpBvCompressedMeshShapeTree& tree);
} // namespace zvpBvCompressedMeshTopBoxes
