// Box updates with predicted boxes for moving bodies, shifts, user-object updates.
//
// A moving body's leaf holds its box swept ahead by velocity x prediction
// time; while later boxes stay inside, an update costs a counter step and an
// inside test. Every 128th update of an object sets the leaf back to the
// given box (plus the margin when the broadphase reports pairs itself).

#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhaseBase.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/System/Error/zvError.h>

namespace
{
    ZV_FORCE_INLINE bool isInside(const zvAabb& b, const zvAabb& s)
    {
        const __m128 c =
            _mm_and_ps(_mm_cmple_ps(s.m_min.m_quad, b.m_min.m_quad), _mm_cmple_ps(b.m_max.m_quad, s.m_max.m_quad));
        return (_mm_movemask_ps(c) & 7) == 7;
    }

    /// b swept by d: min = min(b.min, b.min + d), max = max(b.max, b.max + d).
    ZV_FORCE_INLINE void sweep(const zvAabb& b, const zvVector4f& d, zvAabb& out)
    {
        zvVector4f mn, mx;
        mn.setAdd(b.m_min, d);
        mx.setAdd(b.m_max, d);
        out.m_min.setMin(b.m_min, mn);
        out.m_max.setMax(b.m_max, mx);
    }

    /// Whether the sweep holds the object at the grid box: refused the room for a move, it keeps the old one.
    bool sweepHolds(const zvp3AxisSweep& sweep, const zvpBroadPhaseHandle* handle, const zvUint16 mn[3],
                    const zvUint16 mx[3])
    {
        const int id = int(handle->m_id);
        if (id == 0 || id >= sweep.m_nodes.getSize() || sweep.m_nodes[id].m_handle != handle)
        {
            return false;
        }
        const zvp3AxisSweep::zvpBpNode& node = sweep.m_nodes[id];
        for (int a = 0; a < 3; a++)
        {
            const zvp3AxisSweep::zvpBpEndPoint* ep = sweep.m_axis[a].m_endPoints.begin();
            if (ep[node.minPos(a)].m_value != mn[a] || ep[node.maxPos(a)].m_value != mx[a])
            {
                return false;
            }
        }
        return true;
    }
} // namespace

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::updateAabbs(zvpBroadPhaseHandle* objects[], const zvAabb* aabbs, int numObjects,
                                                 zvArray<zvpBroadPhaseHandlePair>& addedPairs,
                                                 zvArray<zvpBroadPhaseHandlePair>& removedPairs)
{
    if (m_childBroadPhase != ZV_NULL)
    {
        m_childBroadPhase->updateAabbs(objects, aabbs, numObjects, addedPairs, removedPairs);
        moveMirroredObjects(objects, aabbs, ZV_NULL, numObjects);
        return;
    }
    updateObjectsWithPairs(objects, aabbs, numObjects, addedPairs, removedPairs);
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::updateAabbsUint32(zvpBroadPhaseHandle* objects[], const zvAabbUint32* aabbs,
                                                       int numObjects, zvArray<zvpBroadPhaseHandlePair>& addedPairs,
                                                       zvArray<zvpBroadPhaseHandlePair>& removedPairs)
{
    if (numObjects <= 0)
    {
        return;
    }
    zvLocalArray<zvAabb> boxes(numObjects);
    boxes.setSize(numObjects);
    for (int i = 0; i < numObjects; i++)
    {
        convertAabb(aabbs[i], boxes[i]);
    }
    if (m_childBroadPhase != ZV_NULL)
    {
        m_childBroadPhase->updateAabbsUint32(objects, aabbs, numObjects, addedPairs, removedPairs);
        moveMirroredObjects(objects, boxes.begin(), aabbs, numObjects);
        return;
    }
    updateObjectsWithPairs(objects, boxes.begin(), numObjects, addedPairs, removedPairs);
}

template <typename STORAGE>
bool zvpTreeBroadPhaseBase<STORAGE>::moveObject(zvpBroadPhaseHandle* handle, const zvAabb& box, bool withMargin,
                                                zvAabb& oldOut, zvAabb& newOut)
{
    const zvUint32 id = handle->m_id;
    if (isUserId(id))
    {
        ZV_ASSERT(0x7762906f, false, "User objects cannot be updated using this method, use ::updateUserObjects");
        return false;
    }
    HandleArray& table = m_handles[0];
    // A stale or foreign id would move another object's leaf.
    const bool named = id != 0 && id < zvUint32(table.getSize()) && table[int(id)].m_bpHandle == handle;
    ZV_ASSERT(0xcbc1b398, named, "Invalid handle");
    if (!named)
    {
        return false;
    }
    Handle& rec = table[int(id)];
    const zvUint32 node = rec.getNodeIndex();
    if (node == 0)
    {
        return false;
    }
    const zvUint32 count = (rec.getUpdateCount() + 1) & Handle::COUNT_MASK;
    rec.setUpdateCount(count);
    const int t = rec.getTreeIndex();
    Tree& tree = m_trees[t];
    oldOut = tree.getNode(node).getAabb();
    if (count != 0 && t == 3)
    {
        if (isInside(box, oldOut))
        {
            return false;
        }
        const zvpTypedBroadPhaseHandle* typed = static_cast<const zvpTypedBroadPhaseHandle*>(handle);
        const bool entity = typed->getType() == BROAD_PHASE_ENTITY;
        ZV_ASSERT(0x15c5ef3e, entity, "Invalid handle type");
        zvVector4f v;
        zvpRigidBodyAccess::getLinearVelocity(entity ? getBody(handle) : ZV_NULL, v);
        v.mul(m_intToFloatOffset.getW());
        zvAabb fat;
        sweep(box, v, fat);
        tree.updateLocal(node, fat);
    }
    else if (withMargin)
    {
        const zvSimdReal margin = m_tuning.getX();
        zvAabb grown;
        grown.m_min.setSub(box.m_min, margin);
        grown.m_max.setAdd(box.m_max, margin);
        tree.update(node, grown);
    }
    else
    {
        tree.update(node, box);
    }
    newOut = tree.getNode(node).getAabb();
    return true;
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::moveMirroredObjects(zvpBroadPhaseHandle* const handles[], const zvAabb* boxes,
                                                         const zvAabbUint32* gridBoxes, int count)
{
    // A leaf follows only the objects the sweep moved; one it kept where it was keeps its leaf too.
    const zvp3AxisSweep* sweep = m_childBroadPhase->getType() == zvpBroadPhase::BROADPHASE_SWEEP_16BIT
                                     ? static_cast<const zvp3AxisSweep*>(m_childBroadPhase)
                                     : ZV_NULL;
    zvAabb oldBox, newBox;
    for (int i = 0; i < count; i++)
    {
        if (sweep != ZV_NULL)
        {
            zvUint16 mn[3], mx[3];
            if (gridBoxes != ZV_NULL)
            {
                zvp3AxisSweep::convert32To16(gridBoxes[i], mn, mx);
            }
            else
            {
                sweep->quantize16(boxes[i], mn, mx);
            }
            if (!sweepHolds(*sweep, handles[i], mn, mx))
            {
                continue;
            }
        }
        moveObject(handles[i], boxes[i], false, oldBox, newBox);
    }
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::updateObjectsWithPairs(zvpBroadPhaseHandle* const handles[], const zvAabb* boxes,
                                                            int count, zvArray<zvpBroadPhaseHandlePair>& addedPairsOut,
                                                            zvArray<zvpBroadPhaseHandlePair>& removedPairsOut)
{
    zvAabb oldBox, newBox;
    for (int i = 0; i < count; i++)
    {
        const int numAdded = addedPairsOut.getSize();
        const int numRemoved = removedPairsOut.getSize();
        if (!moveObject(handles[i], boxes[i], true, oldBox, newBox))
        {
            continue;
        }
        bool listed = true;
        for (int t = 1; t <= 3 && listed; t++)
        {
            listed = collectUpdatedPairs(t, oldBox, newBox, handles[i], addedPairsOut, removedPairsOut);
        }
        if (ZV_UNLIKELY(!listed))
        {
            // A begun or ended overlap the caller was not told of would leave its agent wrong: the leaf goes
            // back to its old box, its update count with it, and its pairs come off the lists.
            addedPairsOut.setSize(numAdded);
            removedPairsOut.setSize(numRemoved);
            Handle& rec = m_handles[0][int(handles[i]->m_id)];
            rec.setUpdateCount((rec.getUpdateCount() - 1) & Handle::COUNT_MASK);
            m_trees[rec.getTreeIndex()].update(rec.getNodeIndex(), oldBox);
            ZV_WARN(0x5A17E02B, "Out of memory moving an object in the broadphase: it stays where it was.");
        }
    }
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::shiftAllObjects(const zvVector4f& shiftDistance,
                                                     zvVector4f& effectiveShiftDistanceOut,
                                                     zvArray<zvpBroadPhaseHandlePair>& newCollisionPairs)
{
    if (m_childBroadPhase == ZV_NULL)
    {
        effectiveShiftDistanceOut.setZero();
        return;
    }
    m_childBroadPhase->shiftAllObjects(shiftDistance, effectiveShiftDistanceOut, newCollisionPairs);
    const HandleArray& table = m_handles[0];
    for (int i = 1; i < table.getSize(); i++)
    {
        const Handle& rec = table[i];
        const zvUint32 node = rec.getNodeIndex();
        if (rec.m_bpHandle == ZV_NULL || node == 0)
        {
            continue;
        }
        Tree& tree = m_trees[rec.getTreeIndex()];
        zvAabb b = tree.getNode(node).getAabb();
        b.m_min.add(effectiveShiftDistanceOut);
        b.m_max.add(effectiveShiftDistanceOut);
        tree.update(node, b);
    }
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::updateUserObjects(int count, zvpBroadPhaseHandle* const handles[],
                                                       const zvAabb boxes[], const zvVector4f velocities[])
{
    HandleArray& table = m_handles[1];
    Tree& tree = m_trees[USER_TREE];
    for (int i = 0; i < count; i++)
    {
        const zvUint32 id = handles[i]->m_id;
        const zvUint32 index = id & ~USER_ID_BIT;
        const bool held =
            isUserId(id) && index < zvUint32(table.getSize()) && table[int(index)].m_bpHandle == handles[i];
        ZV_ASSERT(0xd2d7834a, held, "Handle is not a user object");
        if (!held)
        {
            continue;
        }
        Handle& rec = table[int(index)];
        const zvUint32 node = rec.getNodeIndex();
        const zvUint32 c = (rec.getUpdateCount() + 1) & Handle::COUNT_MASK;
        rec.setUpdateCount(c);
        if (c == 0)
        {
            tree.update(node, boxes[i]);
            continue;
        }
        if (isInside(boxes[i], tree.getNode(node).getAabb()))
        {
            continue;
        }
        // The prediction factor enters twice (the prediction time already holds
        // it once); the 16-bit tree sweeps user objects the same way.
        zvVector4f d;
        d.setZero();
        if (velocities != ZV_NULL)
        {
            d.setMul(velocities[i], m_tuning.getZ());
            d.mul(m_intToFloatOffset.getW());
        }
        zvAabb fat;
        sweep(boxes[i], d, fat);
        tree.updateLocal(node, fat);
    }
}
