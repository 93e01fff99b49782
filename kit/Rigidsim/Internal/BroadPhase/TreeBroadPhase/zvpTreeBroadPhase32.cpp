#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase32.h>

#include <Rigidsim/Internal/BroadPhase/zvpWorldBroadPhaseHooks.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

// ---------------------------------------------------------------------------
// Registration

static zvOptionalComponent* s_treeComponent = ZV_NULL;

zvpBroadPhase* zvpTreeBroadPhase32_create(zvpBroadPhase* childBroadPhase)
{
    zvMemoryAllocator::checkObjectSize(int(sizeof(zvpTreeBroadPhase32)));
    return new zvpTreeBroadPhase32(childBroadPhase);
}

void zvpTreeBroadPhase32_register()
{
    zvpWorldBroadPhaseHooks::s_treeBroadPhase32StepHook = &zvpTreeBroadPhase32_stepHook;
}

void zvpTreeBroadPhase32_stepHook(zvpBroadPhase* broadPhase, zvReal deltaTime)
{
    const bool isTree = broadPhase != ZV_NULL && broadPhase->getType() == zvpBroadPhase::BROADPHASE_TREE_32BIT;
    ZV_ASSERT(0x1e490a16, isTree, "broadPhase->getType() == zvpBroadPhase::BROADPHASE_TREE_32BIT");
    // Anything else is not a tree broadphase: stepping it would write into a foreign object.
    if (!isTree)
    {
        return;
    }
    if (s_treeComponent != ZV_NULL)
    {
        s_treeComponent->setUsed();
    }
    static_cast<zvpTreeBroadPhase32*>(broadPhase)->step(deltaTime);
}

static void zvpTreeBroadPhase32_request(zvOptionalComponent*)
{
    zvpTreeBroadPhase32_register();
}

zvOptionalComponent& zvpTreeBroadPhase32_registerComponent()
{
    static zvOptionalComponent component("zvpTreeBroadPhase32", &zvpTreeBroadPhase32_request);
    s_treeComponent = &component;
    return component;
}

// ---------------------------------------------------------------------------
// Construction

zvpTreeBroadPhase32::zvpTreeBroadPhase32(zvpBroadPhase* childBroadPhase)
    : zvpBroadPhase(BROADPHASE_TREE_32BIT, zvUint16(sizeof(zvpTreeBroadPhase32)), 0),
      m_childBroadPhase(childBroadPhase), m_firstStepDone(false)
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

zvpTreeBroadPhase32::~zvpTreeBroadPhase32()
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

void zvpTreeBroadPhase32::setMargin(zvReal margin)
{
    m_tuning.setComponent<0>(margin);
}

void zvpTreeBroadPhase32::setOptimizeFraction(zvReal fraction)
{
    m_tuning.setComponent<1>(fraction);
}

void zvpTreeBroadPhase32::setPredictionFactor(zvReal factor)
{
    m_tuning.setComponent<2>(factor);
}

void zvpTreeBroadPhase32::setNumReorderSteps(zvUint32 steps)
{
    // Stored anyway after the report: it reads back with bits 24-29 cleared.
    ZV_ASSERT(0xf0781100, steps <= 0xFFFFFFu, "can only store 24 bit integer");
    const zvUint32 bits = steps | 0x3F000000u;
    float w;
    std::memcpy(&w, &bits, sizeof(w));
    m_tuning.setComponent<3>(w);
}

zvVector4f zvpTreeBroadPhase32::getMargin() const
{
    zvVector4f v;
    v.setBroadcast<0>(m_tuning);
    return v;
}

zvVector4f zvpTreeBroadPhase32::getOptimizeFraction() const
{
    zvVector4f v;
    v.setBroadcast<1>(m_tuning);
    return v;
}

zvVector4f zvpTreeBroadPhase32::getPredictionFactor() const
{
    zvVector4f v;
    v.setBroadcast<2>(m_tuning);
    return v;
}

zvUint32 zvpTreeBroadPhase32::getNumReorderSteps() const
{
    return zvUint32(m_tuning.getInt24W());
}

int zvpTreeBroadPhase32::getMemoryFootprint() const
{
    int bytes = int(sizeof(void*)) + NUM_TREES * int(sizeof(Tree));
    for (const Tree& t : m_trees)
    {
        bytes += t.m_nodes.getSize() * int(sizeof(Tree::Node));
    }
    bytes += (m_handles[0].getSize() + m_handles[1].getSize()) * int(sizeof(Handle));
    return bytes;
}

// ---------------------------------------------------------------------------
// Handles and bodies

const zvpTreeBroadPhase32::Handle* zvpTreeBroadPhase32::findRecord(const zvpBroadPhaseHandle* handle) const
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

const zvpRigidBody* zvpTreeBroadPhase32::getBody(const zvpBroadPhaseHandle* handle)
{
    const zvpTypedBroadPhaseHandle* typed = static_cast<const zvpTypedBroadPhaseHandle*>(handle);
    ZV_ASSERT(0xfe456f35, typed->isOwnerSet(),
              "Owner offset for typed broadphase handle incorrect. Did you call setOwner()?");
    // An unset offset would lead 127 bytes past the handle.
    if (!typed->isOwnerSet())
    {
        return ZV_NULL;
    }
    return zvpGetRigidBodyFromCollidable(static_cast<const zvpCollidable*>(typed->getOwner()));
}

int zvpTreeBroadPhase32::chooseTree(const zvpBroadPhaseHandle* handle) const
{
    const zvpTypedBroadPhaseHandle* typed = static_cast<const zvpTypedBroadPhaseHandle*>(handle);
    switch (typed->getType())
    {
    case BROAD_PHASE_ENTITY:
        return zvpRigidBodyAccess::isFixedOrKeyframed(getBody(handle)) ? 2 : 3;
    case BROAD_PHASE_PHANTOM:
    case BROAD_PHASE_BORDER:
        return 1;
    default:
        return 2;
    }
}

void zvpTreeBroadPhase32::convertAabb(const zvAabbUint32& aabb, zvAabb& out) const
{
    ZV_ASSERT(0x70aae483, (zvUlong(&aabb) & 15) == 0, "pointer must be aligned for SIMD.");
    const zvVector4f mn(zvReal(zvInt32(aabb.m_min[0])), zvReal(zvInt32(aabb.m_min[1])), zvReal(zvInt32(aabb.m_min[2])),
                        0.0f);
    const zvVector4f mx(zvReal(zvInt32(aabb.m_max[0])), zvReal(zvInt32(aabb.m_max[1])), zvReal(zvInt32(aabb.m_max[2])),
                        0.0f);
    out.m_min.setAddMul(m_intToFloatOffset, mn, m_intToFloatScale);
    out.m_max.setAddMul(m_intToFloatOffset, mx, m_intToFloatScale);
}

void zvpTreeBroadPhase32::set32BitOffsetAndScale(const zvVector4f& offsetLow, const zvVector4f& offsetHigh,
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
}

void zvpTreeBroadPhase32::get32BitOffsets(zvVector4f& offsetLowOut, zvVector4f& offsetHighOut) const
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

const zvpBroadPhase* zvpTreeBroadPhase32::getBroadPhaseWithCapability(zvUint32 capability) const
{
    if (m_childBroadPhase != ZV_NULL)
    {
        return m_childBroadPhase->getBroadPhaseWithCapability(capability);
    }
    return zvpBroadPhase::getBroadPhaseWithCapability(capability);
}

int zvpTreeBroadPhase32::getNumObjects() const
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

void zvpTreeBroadPhase32::getAllAabbs(zvArray<zvAabb>& allAabbs) const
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
                allAabbs.pushBack(t.getNode(n).m_aabb);
            }
        }
    }
}

void zvpTreeBroadPhase32::getAabb(const zvpBroadPhaseHandle* object, zvAabb& aabb) const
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
    aabb = m_trees[rec->getTreeIndex()].getNode(rec->getNodeIndex()).m_aabb;
}

void zvpTreeBroadPhase32::getExtents(zvVector4f& worldMinOut, zvVector4f& worldMaxOut) const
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
            u.includeAabb(t.getNode(t.getRoot()).m_aabb);
        }
    }
    worldMinOut = u.m_min;
    worldMaxOut = u.m_max;
}

bool zvpTreeBroadPhase32::areAabbsOverlapping(const zvpBroadPhaseHandle* a, const zvpBroadPhaseHandle* b) const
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

void zvpTreeBroadPhase32::defragment()
{
    if (m_childBroadPhase != ZV_NULL)
    {
        m_childBroadPhase->defragment();
        remapToChildIds();
    }
    m_handles[0].optimizeCapacity(0, true);
    m_handles[1].optimizeCapacity(0, true);
}

void zvpTreeBroadPhase32::remapToChildIds()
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
            tree.getNode(rec.getNodeIndex()).m_children[1] = t;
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

void zvpTreeBroadPhase32::shiftBroadPhase(const zvVector4f&, zvVector4f& effectiveShiftDistanceOut,
                                          zvArray<zvpBroadPhaseHandlePair>&)
{
    ZV_WARN(0xa2b0295f, "shiftBroadPhase is not supported by the tree broadphase");
    effectiveShiftDistanceOut.setZero();
}

int zvpTreeBroadPhase32::getAabbCacheSize() const
{
    return m_childBroadPhase != ZV_NULL ? m_childBroadPhase->getAabbCacheSize() : 0;
}

void zvpTreeBroadPhase32::calcAabbCacheForCollidables(const zvArray<const zvpCollidable*>& collidables,
                                                      char* aabbCacheOut) const
{
    if (m_childBroadPhase != ZV_NULL)
    {
        m_childBroadPhase->calcAabbCacheForCollidables(collidables, aabbCacheOut);
    }
}

void zvpTreeBroadPhase32::calcAabbCacheForAabb(const zvAabb& aabb, char* aabbCacheOut) const
{
    if (m_childBroadPhase != ZV_NULL)
    {
        m_childBroadPhase->calcAabbCacheForAabb(aabb, aabbCacheOut);
    }
}

// ---------------------------------------------------------------------------
// Validation

void zvpTreeBroadPhase32::checkConsistency() const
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
