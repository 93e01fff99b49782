#pragma once

// A changing set of boxes, each with a 32-bit user value, kept in a dynamic
// bounding-volume tree. Leaves are named by node indices (never 0), which
// stay valid until the leaf is removed (compaction renumbers them).
//
// Layout (64-bit): vptr 0, reference word 8, shouldDeleteTree 12, treePtr 16.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdAabbTreeQueries.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>

class zvcdDynamicAabbTree : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvcdDynamicAabbTree)

    /// Owns a new empty storage; treePtr is null when it could not be allocated.
    zvcdDynamicAabbTree();
    ~zvcdDynamicAabbTree() override;

    zvcdDynamicAabbTree(const zvcdDynamicAabbTree&) = delete;
    zvcdDynamicAabbTree& operator=(const zvcdDynamicAabbTree&) = delete;

    /// Finishing constructor: sets the virtual table only; the loader's bytes stay.
    explicit zvcdDynamicAabbTree(zvFinishFlag) {}

    /// For a loaded object: with a non-zero flag the tree never owns its
    /// storage (the load does: a loaded buffer, or the uncounted blocks a
    /// loaded resource frees), and the stored tree is checked (an unsound one is reported and emptied).
    void finishLoadedObject(int flag);

    /// Room for n more leaves (2n nodes); ZV_FAILURE without storage.
    zvResult reserveLeaves(int n);

    /// Adds a leaf; 0 (tree unchanged) when no node can be obtained or the box is not finite.
    zvUint32 insert(const zvAabb& aabb, zvUint32 leafData);
    zvUint32 insertPoint(const zvVector4f& point, zvUint32 leafData);
    /// insert that reports: 0 and ZV_FAILURE without storage, -1 (all bits)
    /// and ZV_FAILURE when no node can be obtained or the box is not finite.
    zvUint32 tryInsert(const zvAabb& aabb, zvUint32 leafData, zvResult& resultOut);
    zvUint32 tryInsertPoint(const zvVector4f& point, zvUint32 leafData, zvResult& resultOut);
    void remove(zvUint32 leaf);
    /// Unlinks the leaf and inserts it again with the new box; index and data stay.
    void update(zvUint32 leaf, const zvAabb& aabb);
    /// update that starts the re-insertion at the lowest ancestor still holding the new box.
    void updateLocal(zvUint32 leaf, const zvAabb& aabb);
    /// Frees the nodes and resets the counters; the storage object stays.
    void clear();

    zvUint32 getLeafData(zvUint32 leaf) const;
    /// (node array size + 1) / 2.
    int getLeafCapacity() const;
    int getMemoryFootprint() const;
    int getNumLeaves() const { return m_treePtr ? m_treePtr->getNumLeaves() : 0; }
    bool isEmpty() const { return !m_treePtr || m_treePtr->isEmpty(); }

    // Queries (each takes its stack from the calling thread's stack allocator)

    void queryAabb(const zvAabb& aabb, zvcdAabbTreeQueries::AabbCollector* collector) const;
    /// Appends the leaf data of every overlapping leaf; ZV_FAILURE without
    /// storage or when the array could not grow (leaves appended before stay).
    zvResult queryAabbIntoArray(const zvAabb& aabb, zvArray<zvUint32, zvContainerTempAllocator>& leavesOut) const;
    bool castRay(const zvVector4f& from, const zvVector4f& to, zvcdAabbTreeQueries::RaycastCollector* collector) const;
    bool castSphere(const zvVector4f& from, const zvVector4f& to, const zvVector4f& radius,
                    zvcdAabbTreeQueries::RaycastCollector* collector) const;
    /// Leaf data of the nearest leaf strictly within maxDistance, else 0xFFFFFFFF.
    zvUint32 getClosestPoint(const zvVector4f& point, zvSimdReal maxDistance,
                             zvcdAabbTreeQueries::ClosestPointCollector* collector, zvVector4f& closestPointOut) const;
    void queryOverlapPairs(zvcdAabbTreeQueries::AllPairsCollector* collector) const;
    void queryOverlapPairsWith(const zvcdDynamicAabbTree& other,
                               zvcdAabbTreeQueries::AllPairsCollector* collector) const;

    // Shape

    /// SAH rebuild of the whole tree (32 bins, groups of 16, with rotations); leaf indices stay.
    zvResult rebuild();
    void optimizeIncremental(int factor);
    void optimizeIncrementalSteps(int count, int levels);

    /// Public for in-place loading and reflection; use the operations otherwise.
    bool m_shouldDeleteTree;
    zvcdDynamicTree::DefaultTree48Storage* m_treePtr;
};

static_assert(sizeof(zvcdDynamicAabbTree) == 24, "referenced object, flag in its tail, storage pointer (64-bit)");
