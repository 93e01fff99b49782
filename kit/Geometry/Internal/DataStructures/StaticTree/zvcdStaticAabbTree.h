#pragma once

// A read-only bounding-volume tree made once from a dynamic AABB tree, with
// 6-byte quantised nodes, and the same queries and collectors as the
// dynamic tree. A tree that was never built answers every query as an empty
// tree (after reporting the misuse).
//
// Layout (64-bit): vptr 0, reference word 8, shouldDeleteTree 12, treePtr 16.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdAabbTreeQueries.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeStorages.h>

class zvcdDynamicAabbTree;
struct zvcdRay;

class zvcdStaticAabbTree : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvcdStaticAabbTree)

    zvcdStaticAabbTree();
    /// Finishing constructor: sets the virtual table only, every data byte is the loader's.
    explicit zvcdStaticAabbTree(zvFinishFlag) {}
    ~zvcdStaticAabbTree() override;

    zvcdStaticAabbTree(const zvcdStaticAabbTree&) = delete;
    zvcdStaticAabbTree& operator=(const zvcdStaticAabbTree&) = delete;

    /// For a loaded object: with a non-zero flag the tree never owns its
    /// storage (the load does, whether or not the tree owns its own memory),
    /// and the stored nodes are checked once (every link inside the
    /// array, subtrees splitting their ranges exactly). A corrupt tree is
    /// reported and left empty; loaded storage is never freed.
    void finishLoadedObject(int flag);

    /// Whether the storage's nodes form a full pre-order tree whose links stay inside the array.
    static bool isValidStorage(const zvcdStaticTree::DefaultTreeStorage6& storage);

    /// Id of the report on a loaded tree whose nodes do not form a valid tree.
    static constexpr zvUint32 ID_CORRUPT_LOADED_TREE = 0x3A7C1E51;

    /// Replaces the storage by a conversion of the dynamic tree. ZV_FAILURE
    /// when the storage cannot be allocated (the tree is then unbuilt) or the
    /// conversion fails (the tree is then empty).
    zvResult buildFromDynamicTree(const zvcdDynamicAabbTree& tree);

    /// (node count + 1) / 2; 0 for an unbuilt tree.
    int getNumLeaves() const;
    /// node count x 6 + 48; 0 for an unbuilt tree.
    int getMemoryFootprint() const;

    void queryAabb(const zvAabb& aabb, zvcdAabbTreeQueries::AabbCollector* collector) const;
    /// ZV_FAILURE for an unbuilt tree or when the array could not grow.
    zvResult queryAabbIntoArray(const zvAabb& aabb, zvArray<zvUint32, zvContainerTempAllocator>& leavesOut) const;
    /// Nonzero on a hit.
    int castRay(const zvVector4f& from, const zvVector4f& to, zvcdAabbTreeQueries::RaycastCollector* collector) const;
    int castSphere(const zvVector4f& from, const zvVector4f& to, const zvVector4f& radius,
                   zvcdAabbTreeQueries::RaycastCollector* collector) const;
    /// Leaf data of the nearest leaf strictly within maxDistance, -1 when none.
    int getClosestPoint(const zvVector4f& point, zvSimdReal maxDistance,
                        zvcdAabbTreeQueries::ClosestPointCollector* collector, zvVector4f& closestPointOut) const;
    void queryOverlapPairs(zvcdAabbTreeQueries::AllPairsCollector* collector) const;
    void queryOverlapPairsWith(const zvcdStaticAabbTree& other,
                               zvcdAabbTreeQueries::AllPairsCollector* collector) const;

    /// The walks over a bare storage, for owners that keep one inline. The ray carries its maximum
    /// fraction, which the collector may lower as it finds leaves; castAabb grows every node box by the
    /// half extents, so the ray is the path of a box's centre.
    static void queryAabb(const zvcdStaticTree::DefaultTreeStorage6& storage, const zvAabb& aabb,
                          zvcdAabbTreeQueries::AabbCollector* collector);
    static int castRay(const zvcdStaticTree::DefaultTreeStorage6& storage, const zvcdRay& ray,
                       zvcdAabbTreeQueries::RaycastCollector* collector);
    static int castAabb(const zvcdStaticTree::DefaultTreeStorage6& storage, const zvcdRay& ray,
                        const zvVector4f& halfExtents, zvcdAabbTreeQueries::RaycastCollector* collector);

    /// Public for in-place loading and reflection; use the operations otherwise.
    bool m_shouldDeleteTree;
    zvcdStaticTree::DefaultTreeStorage6* m_treePtr;

private:
    void releaseStorage();
    void pairWalk(const zvcdStaticAabbTree& a, const zvcdStaticAabbTree& b, bool self,
                  zvcdAabbTreeQueries::AllPairsCollector* collector) const;
};

static_assert(sizeof(zvcdStaticAabbTree) == 24, "referenced object, flag in its tail, storage pointer (64-bit)");
