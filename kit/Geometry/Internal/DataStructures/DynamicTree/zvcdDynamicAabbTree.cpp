/*
 * Puts a null-tolerant front on a tree storage: edits are forwarded to the storage's own
 * operations, while queries pass the storage, a traversal stack and the caller's collector to the
 * shared tree query functions. The storage pointer can be null, so methods test it first and then
 * do nothing or return a failure value. One flag, set on construction and cleared when a loaded
 * object is finished, decides whether the destructor frees the storage. Stacks are local to a
 * query call, so no traversal state is kept in the tree.
 */
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

#include <Geometry/Internal/Algorithms/TreeQueries/zvcdTreeQueries.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

zvcdDynamicAabbTree::zvcdDynamicAabbTree() : m_shouldDeleteTree(true)
{
    m_treePtr = new zvcdDynamicTree::DefaultTree48Storage();
}

zvcdDynamicAabbTree::~zvcdDynamicAabbTree()
{
    // Storage supplied by a load has the flag cleared and is left for the load to free.
    if (m_treePtr && m_shouldDeleteTree)
    {
        m_treePtr->releaseNodes();
        delete m_treePtr;
    }
}

void zvcdDynamicAabbTree::finishLoadedObject(int flag)
{
    if (flag)
    {
        // The stored storage is an object of the load itself (inside a loaded
        // buffer, or an uncounted block the loaded resource frees), never the
        // tree's, even when the tree owns its own memory.
        m_shouldDeleteTree = false;
        // Nothing may follow the stored links before they are known to stay inside the array.
        if (m_treePtr)
        {
            m_treePtr->checkLoadedNodes();
        }
    }
}

zvResult zvcdDynamicAabbTree::reserveLeaves(int n)
{
    // Keeps 2 * n inside an int: n = 1073741823 gives 2147483646, and one more would overflow. Two
    // nodes per leaf suffice, since an insertion takes the leaf and, in a non-empty tree, one new
    // parent.
    if (!m_treePtr || n > ZV_INT32_MAX / 2)
    {
        return ZV_FAILURE;
    }
    return m_treePtr->reserveNodes(2 * n);
}

zvUint32 zvcdDynamicAabbTree::insert(const zvAabb& aabb, zvUint32 leafData)
{
    return m_treePtr ? m_treePtr->insert(aabb, leafData) : 0;
}

zvUint32 zvcdDynamicAabbTree::insertPoint(const zvVector4f& point, zvUint32 leafData)
{
    // A point is stored as a box of zero extent, with min equal to max.
    return insert(zvAabb(point, point), leafData);
}

// Test resultOut rather than the index: the two kinds of failure return different values, and
// neither names a leaf.
zvUint32 zvcdDynamicAabbTree::tryInsert(const zvAabb& aabb, zvUint32 leafData, zvResult& resultOut)
{
    if (!m_treePtr)
    {
        resultOut = ZV_FAILURE;
        return 0;
    }
    return m_treePtr->tryInsert(aabb, leafData, resultOut);
}

zvUint32 zvcdDynamicAabbTree::tryInsertPoint(const zvVector4f& point, zvUint32 leafData, zvResult& resultOut)
{
    return tryInsert(zvAabb(point, point), leafData, resultOut);
}

// Also releases the leaf's parent, whose other child moves up a level; the leaf's index may then
// be handed out again by a later insertion.
void zvcdDynamicAabbTree::remove(zvUint32 leaf)
{
    if (m_treePtr)
    {
        m_treePtr->remove(leaf);
    }
}

// Needs no new memory, because unlinking frees the parent node that relinking takes. A box that is
// not finite leaves the leaf as it was.
void zvcdDynamicAabbTree::update(zvUint32 leaf, const zvAabb& aabb)
{
    if (m_treePtr)
    {
        m_treePtr->update(leaf, aabb);
    }
}

// Suits small moves: the descent skips the levels above the ancestor found, and starts at the root
// when none holds the new box.
void zvcdDynamicAabbTree::updateLocal(zvUint32 leaf, const zvAabb& aabb)
{
    if (m_treePtr)
    {
        m_treePtr->updateLocal(leaf, aabb);
    }
}

void zvcdDynamicAabbTree::clear()
{
    if (m_treePtr)
    {
        m_treePtr->clear();
    }
}

zvUint32 zvcdDynamicAabbTree::getLeafData(zvUint32 leaf) const
{
    ZV_ASSERT(0xc53db6f6, leaf != 0, "Null node index");
    if (!m_treePtr || !m_treePtr->isValidIndex(leaf))
    {
        // Indistinguishable from a leaf whose stored value is 0.
        return 0;
    }
    return m_treePtr->getLeafData(leaf);
}

int zvcdDynamicAabbTree::getLeafCapacity() const
{
    // L leaves need L - 1 internal nodes, 2L - 1 in all, and slot 0 is no node: 8 slots leave 7
    // nodes, so (8 + 1) / 2 = 4 leaves.
    return m_treePtr ? (m_treePtr->m_nodes.getSize() + 1) / 2 : 0;
}

int zvcdDynamicAabbTree::getMemoryFootprint() const
{
    return m_treePtr ? m_treePtr->getMemoryFootprint() : 0;
}

void zvcdDynamicAabbTree::queryAabb(const zvAabb& aabb, zvcdAabbTreeQueries::AabbCollector* collector) const
{
    if (!m_treePtr)
    {
        return;
    }
    zvcdTreeQueries::Stack stack;
    zvcdTreeQueries::aabbQuery(*m_treePtr, stack, aabb, collector);
}

zvResult zvcdDynamicAabbTree::queryAabbIntoArray(const zvAabb& aabb,
                                                 zvArray<zvUint32, zvContainerTempAllocator>& leavesOut) const
{
    if (!m_treePtr)
    {
        return ZV_FAILURE;
    }
    zvcdTreeQueries::Stack stack;
    return zvcdTreeQueries::aabbQueryIntoArray(*m_treePtr, stack, aabb, leavesOut);
}

bool zvcdDynamicAabbTree::castRay(const zvVector4f& from, const zvVector4f& to,
                                  zvcdAabbTreeQueries::RaycastCollector* collector) const
{
    if (!m_treePtr)
    {
        return false;
    }
    zvcdRay ray;
    ray.setEndPoints(from, to);
    zvcdTreeQueries::Stack stack;
    return zvcdTreeQueries::rayCast(*m_treePtr, stack, ray, collector);
}

bool zvcdDynamicAabbTree::castSphere(const zvVector4f& from, const zvVector4f& to, const zvVector4f& radius,
                                     zvcdAabbTreeQueries::RaycastCollector* collector) const
{
    if (!m_treePtr)
    {
        return false;
    }
    zvcdRay ray;
    ray.setEndPoints(from, to);
    zvcdTreeQueries::Stack stack;
    return zvcdTreeQueries::sphereCast(*m_treePtr, stack, ray, radius, collector);
}

zvUint32 zvcdDynamicAabbTree::getClosestPoint(const zvVector4f& point, zvSimdReal maxDistance,
                                              zvcdAabbTreeQueries::ClosestPointCollector* collector,
                                              zvVector4f& closestPointOut) const
{
    if (!m_treePtr)
    {
        // Gives the output a defined value even though nothing was searched.
        closestPointOut = point;
        return 0xFFFFFFFFu;
    }
    zvcdTreeQueries::Stack stack;
    return zvcdTreeQueries::closestPoint(*m_treePtr, stack, point, maxDistance, collector, closestPointOut);
}

void zvcdDynamicAabbTree::queryOverlapPairs(zvcdAabbTreeQueries::AllPairsCollector* collector) const
{
    if (!m_treePtr)
    {
        return;
    }
    zvcdTreeQueries::PairStack stack;
    zvcdTreeQueries::allPairsSelf(*m_treePtr, *m_treePtr, stack, collector);
}

void zvcdDynamicAabbTree::queryOverlapPairsWith(const zvcdDynamicAabbTree& other,
                                                zvcdAabbTreeQueries::AllPairsCollector* collector) const
{
    if (!m_treePtr || !other.m_treePtr)
    {
        return;
    }
    zvcdTreeQueries::PairStack stack;
    zvcdTreeQueries::allPairs(*m_treePtr, *other.m_treePtr, stack, collector);
}

zvResult zvcdDynamicAabbTree::rebuild()
{
    if (!m_treePtr)
    {
        return ZV_FAILURE;
    }
    ZV_TIMER_BEGIN("TtREBUILD");
    // The result is held in a local so that the timer is closed before returning, on failure too.
    const zvResult res = m_treePtr->rebuildSAH(m_treePtr->getRoot(), true, 32, 16);
    ZV_TIMER_END();
    return res;
}

// Scales the work with the tree: factor 3 on 100 leaves makes 300 steps, each taking out one leaf
// and inserting it again from 2 levels above where the refit stopped.
void zvcdDynamicAabbTree::optimizeIncremental(int factor)
{
    if (m_treePtr)
    {
        m_treePtr->optimizeIncremental(factor);
    }
}

// A negative levels value restarts each insertion at the root, which searches more widely but
// walks further. Nothing happens for a count of 0 or less, or for a tree of a single leaf.
void zvcdDynamicAabbTree::optimizeIncrementalSteps(int count, int levels)
{
    if (m_treePtr)
    {
        m_treePtr->optimizeIncrementalSteps(count, levels);
    }
}
