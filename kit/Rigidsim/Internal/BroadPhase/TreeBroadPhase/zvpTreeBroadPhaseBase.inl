// Construction, tuning, handles and bodies, the 32-bit box form, accessors
// and the consistency check.

#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhaseBase.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

// ---------------------------------------------------------------------------
// Construction

template <typename STORAGE>
zvpTreeBroadPhaseBase<STORAGE>::zvpTreeBroadPhaseBase(zvpBroadPhase* childBroadPhase, BroadPhaseType type,
                                                      zvUint32 capabilities)
    : zvpBroadPhase(type, zvUint16(sizeof(zvpTreeBroadPhaseBase)), capabilities), m_childBroadPhase(childBroadPhase),
      m_firstStepDone(false), m_offsetsSet(false), m_unscaledReported(false)
{
    if (m_childBroadPhase != ZV_NULL)
    {
        m_childBroadPhase->addReference();
    }
    m_tuning.setZero();
    setMargin(0.01f);
    setOptimizeFraction(1.0f / 60.0f);
    setPredictionFactor(2.0f);
    setNumReorderSteps(0);
    m_intToFloatOffset.setZero();
    m_intToFloatScale.setZero();
    m_offsetLow.setZero();
    m_offsetHigh.setZero();
    Handle empty;
    empty.clear();
    m_handles[0].pushBack(empty);
}

template <typename STORAGE> zvpTreeBroadPhaseBase<STORAGE>::~zvpTreeBroadPhaseBase()
{
    if (m_childBroadPhase != ZV_NULL)
    {
        m_childBroadPhase->removeReference();
        m_childBroadPhase = ZV_NULL;
    }
    for (Tree& t : m_trees)
    {
        t.releaseNodes();
    }
    m_handles[1].clearAndDeallocate();
    m_handles[0].clearAndDeallocate();
}

// ---------------------------------------------------------------------------
// Tuning

template <typename STORAGE> void zvpTreeBroadPhaseBase<STORAGE>::setMargin(zvReal margin)
{
    m_tuning.setComponent<0>(margin);
}

template <typename STORAGE> void zvpTreeBroadPhaseBase<STORAGE>::setOptimizeFraction(zvReal fraction)
{
    m_tuning.setComponent<1>(fraction);
}

template <typename STORAGE> void zvpTreeBroadPhaseBase<STORAGE>::setPredictionFactor(zvReal factor)
{
    m_tuning.setComponent<2>(factor);
}

template <typename STORAGE> void zvpTreeBroadPhaseBase<STORAGE>::setNumReorderSteps(zvUint32 steps)
{
    // Stored anyway after the report: it reads back with bits 24-29 cleared.
    ZV_ASSERT(0xf0781100, steps <= 0xFFFFFFu, "can only store 24 bit integer");
    const zvUint32 bits = steps | 0x3F000000u;
    float w;
    std::memcpy(&w, &bits, sizeof(w));
    m_tuning.setComponent<3>(w);
}

template <typename STORAGE> zvVector4f zvpTreeBroadPhaseBase<STORAGE>::getMargin() const
{
    zvVector4f v;
    v.setBroadcast<0>(m_tuning);
    return v;
}

template <typename STORAGE> zvVector4f zvpTreeBroadPhaseBase<STORAGE>::getOptimizeFraction() const
{
    zvVector4f v;
    v.setBroadcast<1>(m_tuning);
    return v;
}

template <typename STORAGE> zvVector4f zvpTreeBroadPhaseBase<STORAGE>::getPredictionFactor() const
{
    zvVector4f v;
    v.setBroadcast<2>(m_tuning);
    return v;
}

template <typename STORAGE> zvUint32 zvpTreeBroadPhaseBase<STORAGE>::getNumReorderSteps() const
{
    return zvUint32(m_tuning.getInt24W());
}

template <typename STORAGE> int zvpTreeBroadPhaseBase<STORAGE>::getMemoryFootprint() const
{
    int bytes = int(sizeof(void*)) + NUM_TREES * int(sizeof(Tree));
    for (const Tree& t : m_trees)
    {
        bytes += t.m_nodes.getSize() * int(sizeof(typename Tree::Node));
    }
    bytes += (m_handles[0].getSize() + m_handles[1].getSize()) * int(sizeof(Handle));
    return bytes;
}

// ---------------------------------------------------------------------------
// Handles and bodies

template <typename STORAGE>
const zvpTreeBroadPhaseHandle* zvpTreeBroadPhaseBase<STORAGE>::findRecord(const zvpBroadPhaseHandle* handle) const
{
    const zvUint32 id = handle->m_id;
    const HandleArray& table = m_handles[isUserId(id) ? 1 : 0];
    const zvUint32 index = id & ~USER_ID_BIT;
    if (index < zvUint32(table.getSize()) && table[int(index)].m_bpHandle == handle &&
        table[int(index)].getNodeIndex() != 0)
    {
        return &table[int(index)];
    }
    ZV_ASSERT(0xc53db6f6, false, "Null node index");
    return ZV_NULL;
}

template <typename STORAGE>
const zvpRigidBody* zvpTreeBroadPhaseBase<STORAGE>::getBody(const zvpBroadPhaseHandle* handle)
{
    const zvpTypedBroadPhaseHandle* typed = static_cast<const zvpTypedBroadPhaseHandle*>(handle);
    ZV_ASSERT(0xfe456f35, typed->isOwnerSet(),
              "Owner offset for typed broadphase handle incorrect. Did you call setOwner()?");
    // An unset offset would lead 127 bytes past the handle.
    if (!typed->isOwnerSet())
    {
        return ZV_NULL;
    }
    const zvpCollidable* collidable = static_cast<const zvpCollidable*>(typed->getOwner());
    // Any other owner is no rigid body: reading it as one would read foreign memory.
    const bool rigid = collidable->getBroadPhaseHandle()->getType() == BROAD_PHASE_ENTITY;
    ZV_ASSERT(0xad904061, rigid, "Collidable is not of the rigid body type.");
    return rigid ? zvpGetRigidBodyFromCollidable(collidable) : ZV_NULL;
}

template <typename STORAGE> int zvpTreeBroadPhaseBase<STORAGE>::chooseTree(const zvpBroadPhaseHandle* handle) const
{
    const zvpTypedBroadPhaseHandle* typed = static_cast<const zvpTypedBroadPhaseHandle*>(handle);
    switch (typed->getType())
    {
    case BROAD_PHASE_ENTITY:
    {
        // A body that cannot be reached is kept still, with the fixed ones.
        const zvpRigidBody* body = getBody(handle);
        return body == ZV_NULL || zvpRigidBodyAccess::isFixedOrKeyframed(body) ? 2 : 3;
    }
    case BROAD_PHASE_PHANTOM:
    case BROAD_PHASE_BORDER:
        return 1;
    default:
        return 2;
    }
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::convertAabb(const zvAabbUint32& aabb, zvAabb& out) const
{
    ZV_ASSERT(0x70aae483, (zvUlong(&aabb) & 15) == 0, "pointer must be aligned for SIMD.");
    // Without a scale every box becomes the zero box, which overlaps every other one.
    if (!m_offsetsSet && !m_unscaledReported)
    {
        m_unscaledReported = true;
        ZV_WARN(0x2b7a0a12, "32-bit boxes converted before set32BitOffsetAndScale become zero boxes");
    }
    const zvVector4f mn(zvReal(zvInt32(aabb.m_min[0])), zvReal(zvInt32(aabb.m_min[1])), zvReal(zvInt32(aabb.m_min[2])),
                        0.0f);
    const zvVector4f mx(zvReal(zvInt32(aabb.m_max[0])), zvReal(zvInt32(aabb.m_max[1])), zvReal(zvInt32(aabb.m_max[2])),
                        0.0f);
    out.m_min.setAddMul(m_intToFloatOffset, mn, m_intToFloatScale);
    out.m_max.setAddMul(m_intToFloatOffset, mx, m_intToFloatScale);
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::set32BitOffsetAndScale(const zvVector4f& offsetLow, const zvVector4f& offsetHigh,
                                                            const zvVector4f& scale)
{
    const zvSimdReal predictionTime = m_intToFloatOffset.getW();
    const zvSimdReal scaleW = m_intToFloatScale.getW();
    if (m_childBroadPhase != ZV_NULL)
    {
        m_childBroadPhase->set32BitOffsetAndScale(offsetLow, offsetHigh, scale);
    }
    zvVector4f neg;
    neg.setNeg<4>(offsetLow);
    m_intToFloatOffset.setXYZ_W(neg, predictionTime);
    zvVector4f inv;
    inv.setReciprocal<ZV_ACCURACY_FULL, ZV_DIV_RESULT_ZERO>(scale);
    m_intToFloatScale.setXYZ_W(inv, scaleW);
    m_offsetLow = offsetLow;
    m_offsetHigh = offsetHigh;
    m_offsetsSet = true;
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::get32BitOffsets(zvVector4f& offsetLowOut, zvVector4f& offsetHighOut) const
{
    if (m_childBroadPhase != ZV_NULL)
    {
        m_childBroadPhase->get32BitOffsets(offsetLowOut, offsetHighOut);
        return;
    }
    offsetLowOut = m_offsetLow;
    offsetHighOut = m_offsetHigh;
}

// ---------------------------------------------------------------------------
// Accessors

template <typename STORAGE>
const zvpBroadPhase* zvpTreeBroadPhaseBase<STORAGE>::getBroadPhaseWithCapability(zvUint32 capability) const
{
    // Its own capabilities first; the child answers for the rest.
    if (const zvpBroadPhase* self = zvpBroadPhase::getBroadPhaseWithCapability(capability))
    {
        return self;
    }
    return m_childBroadPhase != ZV_NULL ? m_childBroadPhase->getBroadPhaseWithCapability(capability) : ZV_NULL;
}

template <typename STORAGE> int zvpTreeBroadPhaseBase<STORAGE>::getNumObjects() const
{
    if (m_childBroadPhase != ZV_NULL)
    {
        return m_childBroadPhase->getNumObjects();
    }
    int n = 0;
    for (const Tree& t : m_trees)
    {
        n += t.getNumLeaves();
    }
    return n;
}

template <typename STORAGE> void zvpTreeBroadPhaseBase<STORAGE>::getAllAabbs(zvArray<zvAabb>& allAabbs) const
{
    if (m_childBroadPhase != ZV_NULL)
    {
        m_childBroadPhase->getAllAabbs(allAabbs);
        return;
    }
    allAabbs.clear();
    for (const Tree& t : m_trees)
    {
        for (zvUint32 n = t.getRoot(); n != 0; n = t.nextNode(n, 0))
        {
            if (t.isLeaf(n))
            {
                allAabbs.pushBack(t.getNode(n).getAabb());
            }
        }
    }
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::getAabb(const zvpBroadPhaseHandle* object, zvAabb& aabb) const
{
    if (m_childBroadPhase != ZV_NULL && !isUserId(object->m_id))
    {
        m_childBroadPhase->getAabb(object, aabb);
        return;
    }
    const Handle* rec = findRecord(object);
    if (rec == ZV_NULL)
    {
        aabb.setEmpty();
        return;
    }
    aabb = m_trees[rec->getTreeIndex()].getNode(rec->getNodeIndex()).getAabb();
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::getExtents(zvVector4f& worldMinOut, zvVector4f& worldMaxOut) const
{
    if (m_childBroadPhase != ZV_NULL)
    {
        m_childBroadPhase->getExtents(worldMinOut, worldMaxOut);
        return;
    }
    zvAabb u;
    u.setEmpty();
    for (const Tree& t : m_trees)
    {
        if (t.getRoot() != 0)
        {
            u.includeAabb(t.getNode(t.getRoot()).getAabb());
        }
    }
    worldMinOut = u.m_min;
    worldMaxOut = u.m_max;
}

template <typename STORAGE>
bool zvpTreeBroadPhaseBase<STORAGE>::areAabbsOverlapping(const zvpBroadPhaseHandle* a,
                                                         const zvpBroadPhaseHandle* b) const
{
    if (m_childBroadPhase != ZV_NULL && !isUserId(a->m_id) && !isUserId(b->m_id))
    {
        return m_childBroadPhase->areAabbsOverlapping(a, b);
    }
    zvAabb ba, bb;
    getAabb(a, ba);
    getAabb(b, bb);
    return ba.overlaps(bb);
}

template <typename STORAGE> void zvpTreeBroadPhaseBase<STORAGE>::defragment()
{
    if (m_childBroadPhase != ZV_NULL)
    {
        m_childBroadPhase->defragment();
        remapToChildIds();
    }
    m_handles[0].optimizeCapacity(0, true);
    m_handles[1].optimizeCapacity(0, true);
}

template <typename STORAGE> void zvpTreeBroadPhaseBase<STORAGE>::remapToChildIds()
{
    HandleArray& table = m_handles[0];
    const int size = table.getSize();
    HandleArray fresh;
    fresh.setSize(size);
    for (int i = 0; i < size; i++)
    {
        fresh[i].clear();
    }
    for (int i = 1; i < size; i++)
    {
        const Handle rec = table[i];
        if (rec.m_bpHandle == ZV_NULL)
        {
            continue;
        }
        const zvUint32 t = rec.m_bpHandle->m_id;
        const bool valid = t != 0 && t < zvUint32(size) && fresh[int(t)].m_bpHandle == ZV_NULL;
        ZV_ASSERT(0x9f822ba3, valid, "Invalid mapping");
        Tree& tree = m_trees[rec.getTreeIndex()];
        // An object the child does not number consistently leaves the mirror
        // rather than leave a leaf naming a foreign record.
        if (!valid)
        {
            if (rec.getNodeIndex() != 0)
            {
                tree.remove(rec.getNodeIndex());
            }
            continue;
        }
        fresh[int(t)] = rec;
        if (rec.getNodeIndex() != 0)
        {
            tree.getNode(rec.getNodeIndex()).setChild(1, t);
        }
    }
    int n = size;
    while (n > 1 && fresh[n - 1].m_bpHandle == ZV_NULL)
    {
        n--;
    }
    fresh.setSize(n);
    table.swap(fresh);
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::shiftBroadPhase(const zvVector4f&, zvVector4f& effectiveShiftDistanceOut,
                                                     zvArray<zvpBroadPhaseHandlePair>&)
{
    ZV_WARN(0xa2b0295f, "shiftBroadPhase is not supported by the tree broadphase");
    effectiveShiftDistanceOut.setZero();
}

template <typename STORAGE> int zvpTreeBroadPhaseBase<STORAGE>::getAabbCacheSize() const
{
    return m_childBroadPhase != ZV_NULL ? m_childBroadPhase->getAabbCacheSize() : 0;
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::calcAabbCacheForCollidables(const zvArray<const zvpCollidable*>& collidables,
                                                                 char* aabbCacheOut) const
{
    if (m_childBroadPhase != ZV_NULL)
    {
        m_childBroadPhase->calcAabbCacheForCollidables(collidables, aabbCacheOut);
    }
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::calcAabbCacheForAabb(const zvAabb& aabb, char* aabbCacheOut) const
{
    if (m_childBroadPhase != ZV_NULL)
    {
        m_childBroadPhase->calcAabbCacheForAabb(aabb, aabbCacheOut);
    }
}

// ---------------------------------------------------------------------------
// Validation

template <typename STORAGE> void zvpTreeBroadPhaseBase<STORAGE>::checkConsistency() const
{
    int recordsWithLeaves[2] = {0, 0};
    for (int k = 0; k < 2; k++)
    {
        const HandleArray& table = m_handles[k];
        for (int i = 0; i < table.getSize(); i++)
        {
            const Handle& rec = table[i];
            if (rec.m_bpHandle == ZV_NULL)
            {
                ZV_ASSERT(0x5a1c0001, k == 0 && (i == 0 || m_childBroadPhase != ZV_NULL),
                          "empty record " << i << " in a dense table");
                continue;
            }
            const int t = rec.getTreeIndex();
            const zvUint32 n = rec.getNodeIndex();
            const zvUint32 expectId = k == 1 ? (USER_ID_BIT | zvUint32(i)) : zvUint32(i);
            ZV_ASSERT(0x5a1c0002, rec.m_bpHandle->m_id == expectId,
                      "record " << i << " holds a handle with id " << int(rec.m_bpHandle->m_id));
            ZV_ASSERT(0x5a1c0003, (k == 1) == (t == USER_TREE) && t >= 1 && t < NUM_TREES,
                      "record " << i << " names tree " << t);
            if (t < 1 || t >= NUM_TREES || n == 0)
            {
                continue;
            }
            const Tree& tree = m_trees[t];
            const bool leaf = tree.isValidIndex(n) && tree.isLeaf(n) && tree.getLeafData(n) == zvUint32(i);
            ZV_ASSERT(0x5a1c0004, leaf, "record " << i << " does not name its leaf " << int(n));
            recordsWithLeaves[k] += leaf ? 1 : 0;
        }
    }
    int leaves[2] = {m_trees[1].getNumLeaves() + m_trees[2].getNumLeaves() + m_trees[3].getNumLeaves(),
                     m_trees[USER_TREE].getNumLeaves()};
    ZV_ASSERT(0x5a1c0005, m_trees[0].getNumLeaves() == 0, "tree 0 holds leaves");
    ZV_ASSERT(0x5a1c0006, leaves[0] == recordsWithLeaves[0] && leaves[1] == recordsWithLeaves[1],
              "leaves " << leaves[0] << "/" << leaves[1] << " but records " << recordsWithLeaves[0] << "/"
                        << recordsWithLeaves[1]);
}
