// Adding and removing objects, standalone and hybrid, and user objects.

#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhaseBase.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>

namespace
{
    /// The ids a child holds for nodes of its own: a sweep's markers, which may sit between two objects.
    zvUint32 idsOfChildNodes(const zvpBroadPhase* child)
    {
        return child != ZV_NULL && child->getType() == zvpBroadPhase::BROADPHASE_SWEEP_16BIT
                   ? zvUint32(static_cast<const zvp3AxisSweep*>(child)->getNumMarkers())
                   : 0;
    }

    /// No NaN or infinity in x, y, z: the trees refuse such boxes.
    ZV_FORCE_INLINE bool isFiniteBox(const zvAabb& b)
    {
        const __m128 a = _mm_sub_ps(b.m_min.m_quad, b.m_min.m_quad);
        const __m128 c = _mm_sub_ps(b.m_max.m_quad, b.m_max.m_quad);
        return (_mm_movemask_ps(_mm_cmpord_ps(a, c)) & 7) == 7;
    }
} // namespace

template <typename STORAGE> bool zvpTreeBroadPhaseBase<STORAGE>::checkExtents(const zvAabb& aabb) const
{
    zvVector4f mn, mx;
    getExtents(mn, mx);
    mn.setMin(mn, aabb.m_min);
    mx.setMax(mx, aabb.m_max);
    zvVector4f d;
    d.setSub(mx, mn);
    const bool near = d.lengthSquared<3>().getReal() < 3.40282e38f;
    ZV_ASSERT(0x18ed95e9, near, "The added object is too far from the broad phase limits");
    return near;
}

template <typename STORAGE>
bool zvpTreeBroadPhaseBase<STORAGE>::reserveMirror(zvpBroadPhaseHandle* const handles[], int count)
{
    // The child's ids may skip its own nodes' ids, which the mirror holds as empty records.
    HandleArray& table = m_handles[0];
    if (table.reserve(table.getSize() + count + int(idsOfChildNodes(m_childBroadPhase)) + 1) == ZV_SUCCESS)
    {
        return true;
    }
    for (int i = 0; i < count; i++)
    {
        handles[i]->m_id = 0;
    }
    ZV_WARN(0x5A17E029, "Out of memory adding an object to the broadphase: it stays out of it.");
    return false;
}

// ---------------------------------------------------------------------------
// Interface

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::addObject(zvpBroadPhaseHandle* object, const zvAabb& aabb,
                                               zvArray<zvpBroadPhaseHandlePair>& newPairsOut, bool)
{
    checkExtents(aabb);
    if (m_childBroadPhase != ZV_NULL)
    {
        if (!reserveMirror(&object, 1))
        {
            return;
        }
        m_childBroadPhase->addObject(object, aabb, newPairsOut, false);
        insertObjects(&object, &aabb, 1);
        return;
    }
    addObjectsWithPairs(&object, &aabb, 1, newPairsOut);
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::addObjectUint32(zvpBroadPhaseHandle* object, const zvAabbUint32& aabb,
                                                     zvArray<zvpBroadPhaseHandlePair>& newPairsOut, bool)
{
    if (m_childBroadPhase != ZV_NULL)
    {
        if (!reserveMirror(&object, 1))
        {
            return;
        }
        m_childBroadPhase->addObjectUint32(object, aabb, newPairsOut, false);
    }
    zvAabb box;
    convertAabb(aabb, box);
    if (m_childBroadPhase != ZV_NULL)
    {
        insertObjects(&object, &box, 1);
        return;
    }
    addObjectsWithPairs(&object, &box, 1, newPairsOut);
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::addObjectBatch(const zvArray<zvpBroadPhaseHandle*>& addObjectList,
                                                    const zvArray<zvAabb>& addAabbList,
                                                    zvArray<zvpBroadPhaseHandlePair>& newPairsOut)
{
    ZV_ASSERT(0x2b7a0a10, addObjectList.getSize() == addAabbList.getSize(),
              "addObjectList.getSize() == addAabbList.getSize()");
    const int n = zvMin2(addObjectList.getSize(), addAabbList.getSize());
    if (m_childBroadPhase != ZV_NULL)
    {
        if (!reserveMirror(addObjectList.begin(), n))
        {
            return;
        }
        m_childBroadPhase->addObjectBatch(addObjectList, addAabbList, newPairsOut);
        insertObjects(addObjectList.begin(), addAabbList.begin(), n);
        return;
    }
    addObjectsWithPairs(addObjectList.begin(), addAabbList.begin(), n, newPairsOut);
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::removeObject(zvpBroadPhaseHandle* object,
                                                  zvArray<zvpBroadPhaseHandlePair>& delPairsOut)
{
    if (m_childBroadPhase != ZV_NULL)
    {
        // The child answers first: refused the room for the object's pairs, it keeps the object, and so
        // does the mirror.
        const zvUint32 id = object->m_id;
        m_childBroadPhase->removeObject(object, delPairsOut);
        adoptChildNumbering(unlinkObjects(&object, &id, 1));
        return;
    }
    removeObjectsWithPairs(&object, 1, delPairsOut);
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::removeObjectBatch(const zvArray<zvpBroadPhaseHandle*>& removeObjectList,
                                                       zvArray<zvpBroadPhaseHandlePair>& delPairsOut)
{
    if (m_childBroadPhase != ZV_NULL)
    {
        // The ids the records sit under, read before the child renumbers; refused their room, the objects
        // leave one at a time, which needs none.
        const int n = removeObjectList.getSize();
        zvLocalArray<zvUint32> ids(n);
        if (ids.reserve(n) != ZV_SUCCESS)
        {
            for (int i = 0; i < n; i++)
            {
                removeObject(removeObjectList[i], delPairsOut);
            }
            return;
        }
        for (int i = 0; i < n; i++)
        {
            ids.pushBackUnchecked(removeObjectList[i]->m_id);
        }
        m_childBroadPhase->removeObjectBatch(removeObjectList, delPairsOut);
        adoptChildNumbering(unlinkObjects(removeObjectList.begin(), ids.begin(), n));
        return;
    }
    removeObjectsWithPairs(removeObjectList.begin(), removeObjectList.getSize(), delPairsOut);
}

// ---------------------------------------------------------------------------
// Internal steps

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::insertObjects(zvpBroadPhaseHandle* const handles[], const zvAabb* boxes, int count)
{
    HandleArray& table = m_handles[0];
    for (int i = 0; i < count; i++)
    {
        zvpBroadPhaseHandle* h = handles[i];
        // The child refused the object and said so; there is nothing to mirror.
        if (h->m_id == 0 && m_childBroadPhase != ZV_NULL)
        {
            continue;
        }
        // A child numbers its own nodes too (a sweep's markers come first): the ids it skipped for them stay
        // empty records, so that record i still names the object the child calls i. Past the markers a gap
        // is a numbering fault and is reported below.
        const zvUint32 childIds = idsOfChildNodes(m_childBroadPhase);
        if (m_childBroadPhase != ZV_NULL && h->m_id > zvUint32(table.getSize()) &&
            zvUint32(table.getSize()) <= childIds && h->m_id - zvUint32(table.getSize()) <= childIds &&
            h->m_id <= MAX_TABLE_INDEX)
        {
            Handle empty;
            empty.clear();
            while (zvUint32(table.getSize()) < h->m_id)
            {
                table.pushBack(empty);
            }
        }
        const zvUint32 id = zvUint32(table.getSize());
        ZV_ASSERT(0x07de8f72, h->m_id == id, "Invalid handle id");
        // Appending it anyway would give its record an index its id does not name.
        if (h->m_id != id)
        {
            continue;
        }
        const int t = chooseTree(h);
        Handle rec;
        rec.m_bpHandle = h;
        rec.m_bits = 0;
        rec.setTreeIndex(t);
        rec.setUpdateCount(id);
        // A leafless record keeps the child's numbering; every operation skips its leaf.
        Tree& tree = m_trees[t];
        // A leaf's data word must hold the record index too.
        const bool room = tree.getNumLeaves() < MAX_LEAVES_PER_TREE && id <= MAX_TABLE_INDEX;
        ZV_ASSERT(0x2b7a0a11, room, "Tree " << t << " is full");
        if (room)
        {
            const zvUint32 node = tree.insert(boxes[i], id);
            rec.setNodeIndex(node <= MAX_NODE_INDEX ? node : 0);
            // The child holds the object and listed its pairs: only the tree's casts and queries miss it.
            if (node == 0 && m_childBroadPhase != ZV_NULL)
            {
                ZV_WARN(0x5A17E1C5, "Out of memory mirroring an object of the broadphase: the tree's casts and "
                                    "queries miss it.");
            }
        }
        table.pushBack(rec);
    }
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::addObjectsWithPairs(zvpBroadPhaseHandle* const handles[], const zvAabb* boxes,
                                                         int count, zvArray<zvpBroadPhaseHandlePair>& newPairsOut)
{
    if (count <= 0)
    {
        return;
    }
    HandleArray& table = m_handles[0];
    // The records are pushed unchecked below, and the id of each must be its index: the room comes first.
    zvLocalArray<zvpBroadPhaseHandle*> acceptedHandles(count);
    zvLocalArray<zvAabb> acceptedBoxes(count);
    if (table.reserve(table.getSize() + count + 1) != ZV_SUCCESS || acceptedHandles.getCapacity() < count ||
        acceptedBoxes.getCapacity() < count)
    {
        for (int i = 0; i < count; i++)
        {
            handles[i]->m_id = 0;
        }
        ZV_WARN(0x5A17E029, "Out of memory adding an object to the broadphase: it stays out of it.");
        return;
    }

    // Objects the trees cannot take are refused before any id is handed out,
    // so the ids of the accepted ones stay consecutive.
    int pendingLeaves[NUM_TREES] = {0, 0, 0, 0, 0};
    for (int i = 0; i < count; i++)
    {
        const int t = chooseTree(handles[i]);
        const bool finite = isFiniteBox(boxes[i]);
        ZV_ASSERT(0xefb14a14, finite, "Invalid AABB upon insertion");
        const zvUint32 id = zvUint32(table.getSize() + acceptedHandles.getSize());
        const bool room = m_trees[t].getNumLeaves() + pendingLeaves[t] < MAX_LEAVES_PER_TREE && id <= MAX_TABLE_INDEX;
        ZV_ASSERT(0x2b7a0a11, room, "Tree " << t << " is full");
        if (!finite || !room)
        {
            handles[i]->m_id = 0;
            continue;
        }
        pendingLeaves[t]++;
        acceptedHandles.pushBackUnchecked(handles[i]);
        acceptedBoxes.pushBackUnchecked(boxes[i]);
    }

    const int n = acceptedHandles.getSize();
    bool refused = false;
    for (int start = 0; start < n; start += CHUNK_SIZE)
    {
        const int k = zvMin2(CHUNK_SIZE, n - start);
        ChunkTree chunk;
        const zvUint32 base = zvUint32(table.getSize());
        for (int j = 0; j < k; j++)
        {
            zvpBroadPhaseHandle* h = acceptedHandles[start + j];
            h->m_id = base + zvUint32(j);
            chunk.m_objects[j] = h;
            chunk.insert(acceptedBoxes[start + j], zvUint32(j));
        }
        chunk.m_numObjects = k;
        const int numListed = newPairsOut.getSize();
        bool whole = collectBatchPairs(chunk, newPairsOut);
        if (whole)
        {
            insertObjects(acceptedHandles.begin() + start, acceptedBoxes.begin() + start, k);
            // A leaf the heap refused its tree leaves a record no walk finds.
            for (int j = 0; j < k && whole; j++)
            {
                whole = table[int(base) + j].getNodeIndex() != 0;
            }
        }
        if (!whole)
        {
            // An object whose pairs the caller was not told would never collide with them: the chunk stays
            // out whole, and so do its pairs with the chunks before it.
            for (int j = table.getSize() - 1; j >= int(base); j--)
            {
                const Handle& rec = table[j];
                if (rec.getNodeIndex() != 0)
                {
                    m_trees[rec.getTreeIndex()].remove(rec.getNodeIndex());
                }
            }
            table.setSize(int(base));
            for (int j = 0; j < k; j++)
            {
                acceptedHandles[start + j]->m_id = 0;
            }
            newPairsOut.setSize(numListed);
            refused = true;
        }
    }
    if (refused)
    {
        ZV_WARN(0x5A17E029, "Out of memory adding an object to the broadphase: it stays out of it.");
    }
}

template <typename STORAGE>
int zvpTreeBroadPhaseBase<STORAGE>::unlinkObjects(zvpBroadPhaseHandle* const handles[], const zvUint32 ids[],
                                                  int count)
{
    HandleArray& table = m_handles[0];
    int unlinked = 0;
    for (int i = 0; i < count; i++)
    {
        const zvUint32 id = ids[i];
        if (isUserId(id))
        {
            ZV_ASSERT(0x7762907f, false, "User objects cannot be removed using this method, use ::removeUserObjects");
            continue;
        }
        const bool named = id != 0 && id < zvUint32(table.getSize()) && table[int(id)].m_bpHandle == handles[i];
        // A mirrored record without a leaf is one whose leaf the heap refused (said then): it leaves quietly.
        ZV_ASSERT(0xcbc1b398, named, "Invalid handle");
        // A handle still numbered is one the child kept.
        if (!named || handles[i]->m_id != 0)
        {
            continue;
        }
        Handle& rec = table[int(id)];
        if (rec.getNodeIndex() != 0)
        {
            m_trees[rec.getTreeIndex()].remove(rec.getNodeIndex());
        }
        rec.clear();
        unlinked++;
    }
    return unlinked;
}

template <typename STORAGE> void zvpTreeBroadPhaseBase<STORAGE>::adoptChildNumbering(int count)
{
    HandleArray& table = m_handles[0];
    const int size = table.getSize();
    const int newSize = zvMax2(1, size - zvMax2(count, 0));
    for (int i = newSize; i < size; i++)
    {
        const Handle rec = table[i];
        if (rec.m_bpHandle == ZV_NULL)
        {
            continue;
        }
        const zvUint32 t = rec.m_bpHandle->m_id;
        const bool valid = t != 0 && t < zvUint32(newSize) && table[int(t)].m_bpHandle == ZV_NULL;
        ZV_ASSERT(0x9f822ba3, valid, "Invalid mapping");
        Tree& tree = m_trees[rec.getTreeIndex()];
        // Copying onto a held record would lose that object's record while its
        // leaf stays; the unmappable object leaves the mirror instead.
        if (!valid)
        {
            if (rec.getNodeIndex() != 0)
            {
                tree.remove(rec.getNodeIndex());
            }
            continue;
        }
        table[int(t)] = rec;
        if (rec.getNodeIndex() != 0)
        {
            tree.getNode(rec.getNodeIndex()).setChild(1, t);
        }
    }
    table.setSize(newSize);
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::removeObjectsWithPairs(zvpBroadPhaseHandle* const handles[], int count,
                                                            zvArray<zvpBroadPhaseHandlePair>& removedPairsOut)
{
    HandleArray& table = m_handles[0];
    for (int i = 0; i < count; i++)
    {
        zvpBroadPhaseHandle* h = handles[i];
        const zvUint32 id = h->m_id;
        if (isUserId(id))
        {
            ZV_ASSERT(0x7762907f, false, "User objects cannot be removed using this method, use ::removeUserObjects");
            continue;
        }
        const bool named = id != 0 && id < zvUint32(table.getSize()) && table[int(id)].m_bpHandle == h;
        ZV_ASSERT(0xcbc1b398, named && table[int(id)].getNodeIndex() != 0, "Invalid handle");
        if (!named)
        {
            continue;
        }
        const Handle rec = table[int(id)];
        const zvUint32 node = rec.getNodeIndex();
        if (node != 0)
        {
            Tree& tree = m_trees[rec.getTreeIndex()];
            // The caller's list takes every pair before anything changes: an object gone with a pair left
            // unreported would keep its agent, and the body it names, in the caller's hands. Its own leaf
            // is skipped, and a removal only shortcuts its parent, so the pairs come in the order the
            // trees without it give.
            const int numListed = removedPairsOut.getSize();
            if (!collectRemovedPairs(h, tree.getNode(node).getAabb(), removedPairsOut))
            {
                removedPairsOut.setSize(numListed);
                ZV_WARN(0x5A17E0B1, "Out of memory removing an object from the broadphase: it stays in it.");
                continue;
            }
            tree.remove(node);
        }
        h->m_id = 0;
        const int last = table.getSize() - 1;
        if (int(id) != last)
        {
            const Handle moved = table[last];
            table[int(id)] = moved;
            moved.m_bpHandle->m_id = id;
            if (moved.getNodeIndex() != 0)
            {
                m_trees[moved.getTreeIndex()].getNode(moved.getNodeIndex()).setChild(1, id);
            }
        }
        table.popBack();
    }
}

// ---------------------------------------------------------------------------
// User objects

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::addUserObjects(int count, zvpBroadPhaseHandle* const handles[],
                                                    const zvAabb boxes[])
{
    HandleArray& table = m_handles[1];
    Tree& tree = m_trees[USER_TREE];
    for (int i = 0; i < count; i++)
    {
        const zvUint32 index = zvUint32(table.getSize());
        const bool room = tree.getNumLeaves() < MAX_LEAVES_PER_TREE && index <= MAX_TABLE_INDEX;
        ZV_ASSERT(0x2b7a0a11, room, "Tree " << USER_TREE << " is full");
        const zvUint32 node = room ? tree.insert(boxes[i], index) : 0;
        if (node == 0 || node > MAX_NODE_INDEX)
        {
            if (node != 0)
            {
                tree.remove(node);
            }
            handles[i]->m_id = 0;
            continue;
        }
        Handle rec;
        rec.m_bpHandle = handles[i];
        rec.m_bits = 0;
        rec.setTreeIndex(USER_TREE);
        rec.setUpdateCount(index);
        rec.setNodeIndex(node);
        table.pushBack(rec);
        handles[i]->m_id = USER_ID_BIT | index;
    }
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::removeUserObjects(int count, zvpBroadPhaseHandle* const handles[])
{
    HandleArray& table = m_handles[1];
    Tree& tree = m_trees[USER_TREE];
    for (int i = 0; i < count; i++)
    {
        zvpBroadPhaseHandle* h = handles[i];
        if (!isUserId(h->m_id))
        {
            ZV_ASSERT(0xd2d7834a, false, "Handle is not a user object");
            continue;
        }
        const zvUint32 index = h->m_id & ~USER_ID_BIT;
        const bool held = index < zvUint32(table.getSize()) && table[int(index)].m_bpHandle == h;
        ZV_ASSERT(0xd2d7834b, held, "User object already removed");
        if (!held)
        {
            continue;
        }
        h->m_id = 0;
        tree.remove(table[int(index)].getNodeIndex());
        const int last = table.getSize() - 1;
        if (int(index) != last)
        {
            const Handle moved = table[last];
            table[int(index)] = moved;
            tree.getNode(moved.getNodeIndex()).setChild(1, index);
            moved.m_bpHandle->m_id = USER_ID_BIT | index;
        }
        table.popBack();
    }
}
