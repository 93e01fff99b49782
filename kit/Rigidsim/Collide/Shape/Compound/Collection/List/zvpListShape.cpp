/*
 * Groups child shapes under one shape whose keys are plain child indices. Bounds, ray casts and
 * key enumeration walk the array of child records that setShapes fills, skipping null slots.
 * Enable bits cover the first 256 children, and the count of disabled ones must stay in step with
 * them because getNumChildShapes subtracts it. A disabled child is hidden from rays and key
 * enumeration, yet it still adds to the bounds and getChildShape still returns it.
 */
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Filter/zvpRayShapeCollectionFilter.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

namespace
{
    ZV_FORCE_INLINE void changeKeyLevel(zvpShapeRayCastOutput& output, int delta)
    {
        ZV_ASSERT(0x7ee30341,
                  unsigned(output.m_shapeKeyIndex + delta) < unsigned(zvpShapeRayCastOutput::MAX_HIERARCHY_DEPTH),
                  "unsigned(m_shapeKeyIndex+delta) < MAX_HIERARCHY_DEPTH");
        output.m_shapeKeyIndex += delta;
    }

    ZV_FORCE_INLINE int popCount(zvUint32 w)
    {
        return __builtin_popcount(w);
    }
} // namespace

zvpListShape::zvpListShape(const zvpShape* const* shapes, int numShapes,
                           zvpShapeContainer::ReferencePolicy referencePolicy)
    : zvpShapeCollection(zvcdShapeType::LIST, COLLECTION_LIST), m_flags(ALL_FLAGS_CLEAR), m_numDisabledChildren(0),
      m_hasNullChildren(0)
{
    m_aabbHalfExtents.setZero();
    m_aabbCenter.setZero();
    m_childInfo.reserve(4);
    setShapes(shapes, numShapes, ZV_NULL, referencePolicy);
    // setShapes does not read the enable bits, so they can be filled afterwards; all bits set
    // matches a disabled count of zero.
    for (zvUint32& w : m_enabledChildren)
        w = 0xFFFFFFFFu;
    m_flags = ALL_FLAGS_CLEAR;
    m_numDisabledChildren = 0;
}

zvpListShape::~zvpListShape()
{
    // One reference per child is dropped whatever policy setShapes was given, so without
    // REFERENCE_POLICY_INCREMENT the list takes over a reference the caller already holds.
    for (const ChildInfo& info : m_childInfo)
    {
        if (info.m_shape)
            info.m_shape->removeReference();
    }
}

void zvpListShape::setShapes(const zvpShape* const* shapes, int numShapes, const zvUint32* filterInfos,
                             zvpShapeContainer::ReferencePolicy referencePolicy)
{
    ZV_ASSERT(0x282822c7, m_childInfo.isEmpty(), "You can only call setShapes once during construction.");
    ZV_ASSERT(0x221e5b17, numShapes != 0, "You cannot create a zvpListShape with no child shapes");
    if (!m_childInfo.isEmpty() || numShapes <= 0 || !shapes)
        return;

    m_childInfo.reserve(numShapes);
    m_childInfo.setSize(numShapes);
    if (m_childInfo.getSize() != numShapes)
        return;
    for (int i = 0; i < numShapes; ++i)
    {
        ChildInfo& info = m_childInfo[i];
        // A null child leaves this zeroed record in place instead of closing the gap, so the
        // children after it keep their index as key.
        std::memset(static_cast<void*>(&info), 0, sizeof(ChildInfo));
        if (!shapes[i])
        {
            ZV_ASSERT(0x282822c8, false, "A zvpListShape child cannot be NULL");
            m_hasNullChildren = 1;
            continue;
        }
        info.m_shape = shapes[i];
        info.m_collisionFilterInfo = filterInfos ? filterInfos[i] : 0;
        info.m_numChildShapes = numShapes;
        if (referencePolicy == zvpShapeContainer::REFERENCE_POLICY_INCREMENT)
            info.m_shape->addReference();
    }
    recalcAabbExtents();
}

void zvpListShape::disableChild(int index)
{
    const bool valid = index >= 0 && index < MAX_DISABLED_CHILDREN && index < m_childInfo.getSize();
    ZV_ASSERT(0xf0f34fe5, valid, "You can only disable the first 256 children");
    if (!valid)
        return;
    // Index 37 selects bit 5 (37 & 31) of word 1 (37 >> 5).
    const zvUint32 mask = 1u << (index & 31);
    zvUint32& word = m_enabledChildren[index >> 5];
    // The count moves only when the bit changes, so disabling a child twice counts once.
    if (word & mask)
    {
        word &= ~mask;
        ++m_numDisabledChildren;
    }
}

void zvpListShape::enableChild(int index)
{
    const bool valid = index >= 0 && index < MAX_DISABLED_CHILDREN && index < m_childInfo.getSize();
    ZV_ASSERT(0xf0f34fe6, valid, "You can only disable the first 256 children");
    if (!valid)
        return;
    const zvUint32 mask = 1u << (index & 31);
    zvUint32& word = m_enabledChildren[index >> 5];
    if (!(word & mask))
    {
        word |= mask;
        --m_numDisabledChildren;
    }
}

// Replaces whole words and then recounts, since single bit changes are not tracked here.
void zvpListShape::setEnabledChildren(const zvBitField& enabledChildren)
{
    const int numBits = enabledChildren.getSize();
    ZV_ASSERT(0xf03465fe, numBits == m_childInfo.getSize(), "Your bitfield does not match the list shape");
    ZV_ASSERT(0xf03465fe, numBits <= MAX_DISABLED_CHILDREN,
              "Your bitfield is too large, you can only disable 256 children");
    const zvBitFieldWordArray& words = enabledChildren.m_storage.m_words;
    const int numWords = zvMin2(words.getSize(), 8);
    for (int i = 0; i < numWords; ++i)
        m_enabledChildren[i] = words[i];
    recountDisabledChildren();
}

void zvpListShape::recountDisabledChildren()
{
    // Children below min(256, count) whose bit is clear; bits past the last child do not count.
    const int n = zvMin2(int(MAX_DISABLED_CHILDREN), m_childInfo.getSize());
    int enabled = 0;
    for (int w = 0; w * 32 < n; ++w)
    {
        const int bitsInWord = zvMin2(32, n - w * 32);
        // A shift by 32 is undefined, so a full word gets its mask directly. With 40 children,
        // word 1 holds 8 of them and its mask is 0xFF.
        const zvUint32 mask = bitsInWord == 32 ? 0xFFFFFFFFu : ((1u << bitsInWord) - 1u);
        enabled += popCount(m_enabledChildren[w] & mask);
    }
    m_numDisabledChildren = zvUint16(n - enabled);
}

void zvpListShape::setCollisionFilterInfo(int index, zvUint32 filterInfo)
{
    const bool valid = index >= 0 && index < m_childInfo.getSize();
    ZV_ASSERT(0x2D3C4B5A, valid, "index >= 0 && index < m_childInfo.getSize()");
    if (valid)
        m_childInfo[index].m_collisionFilterInfo = filterInfo;
}

void zvpListShape::computeCachedAabb() const
{
    zvAabb box;
    box.setEmpty();
    for (const ChildInfo& info : m_childInfo)
    {
        if (!info.m_shape)
            continue;
        zvAabb childBox;
        info.m_shape->getAabb(zvTransformf::getIdentity(), 0.0f, childBox);
        box.includeAabb(childBox);
    }
    if (box.isEmpty())
    {
        // No child gave a box. The zero extents stored here also make getAabb compute the cache
        // again on its next call.
        m_aabbCenter.setZero();
        m_aabbHalfExtents.setZero();
        return;
    }
    box.getCenter(m_aabbCenter);
    box.getHalfExtents(m_aabbHalfExtents);
}

void zvpListShape::recalcAabbExtents()
{
    computeCachedAabb();
}

// Merges each child's own box under localToWorld; the cached box is not used for the result, only
// refreshed when all its half extents are zero or less.
void zvpListShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    if (m_aabbHalfExtents.lessEqualZero().allAreSet())
        computeCachedAabb();

    // Starts inverted so that the first child replaces both corners; with no usable child the
    // caller receives this inverted box.
    out.m_min.setAll(1.70141e38f);
    out.m_max.setAll(-1.70141e38f);
    for (const ChildInfo& info : m_childInfo)
    {
        if (!info.m_shape)
            continue;
        zvAabb childBox;
        info.m_shape->getAabb(localToWorld, tolerance, childBox);
        out.includeAabb(childBox);
    }
}

bool zvpListShape::castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    ZV_TIMER_BEGIN("TtrcList");
    const zvpShapeRayCastOutput original = output;
    const int numChildren = m_childInfo.getSize();
    int hitIndex = -1;
    for (int i = 0; i < numChildren; ++i)
    {
        const zvpShape* child = m_childInfo[i].m_shape;
        if (!child || !isChildEnabled(i))
            continue;
        if (input.m_rayShapeCollectionFilter &&
            !input.m_rayShapeCollectionFilter->isCollisionEnabled(input, *this, zvpShapeKey(i)))
            continue;
        // The child's key goes in at the current level, then the level moves one deeper so that a
        // nested collection writes its key below this one, not over it.
        output.setKey(zvpShapeKey(i));
        changeKeyLevel(output, 1);
        // All children share one output, so the last to return true supplies the key; a child must
        // therefore return true only for a hit it has written there.
        if (child->castRay(input, output))
            hitIndex = i;
        changeKeyLevel(output, -1);
    }
    if (hitIndex < 0)
    {
        // Undoes whatever the children changed on a miss, so an enclosing list keeps the keys of a
        // hit it found earlier.
        output = original;
        ZV_TIMER_END();
        return false;
    }
    // Later children overwrite this level's key even when they miss: if child 2 hits and child 5
    // is tried last, the key reads 5 until this line.
    output.setKey(zvpShapeKey(hitIndex));
    ZV_TIMER_END();
    return true;
}

void zvpListShape::castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                                        zvpRayHitCollector& collector) const
{
    ZV_TIMER_BEGIN("TtrcList");
    const int numChildren = m_childInfo.getSize();
    for (int i = 0; i < numChildren; ++i)
    {
        const zvpShape* child = m_childInfo[i].m_shape;
        if (!child || !isChildEnabled(i))
            continue;
        if (input.m_rayShapeCollectionFilter &&
            !input.m_rayShapeCollectionFilter->isCollisionEnabled(input, *this, zvpShapeKey(i)))
            continue;
        // The child's body links back to cdBody, which keeps the chain of keys reachable. It is a
        // local, so a collector must not keep its address.
        zvpCdBody childBody(&cdBody);
        childBody.setShape(child, zvpShapeKey(i));
        child->castRayWithCollector(input, childBody, collector);
    }
    ZV_TIMER_END();
}

int zvpListShape::calcSizeForSpu(const CalcSizeForSpuInput& input, int) const
{
    const int numChildren = m_childInfo.getSize();
    // A list that is not fixed or keyframed has the tighter limit with this agent: 252 children
    // pass, 253 are refused. Otherwise up to 2046 pass.
    if (input.m_midphaseAgent3Registered && !input.m_isFixedOrKeyframed && numChildren > 252)
    {
        ZV_WARN(
            0x0f0345d7,
            "This ListShape has too many children to be processed on the SPU using the collection collection agent");
        return -1;
    }
    if (numChildren >= 2047)
    {
        ZV_WARN(0x0f0345d1, "This ListShape has too many children to be processed on the SPU");
        return -1;
    }
    for (int i = 0; i < numChildren; ++i)
    {
        const ChildInfo& info = m_childInfo[i];
        if (!info.m_shape)
            continue;
        const int size = info.m_shape->calcSizeForSpu(input, 256);
        // The size is kept in the child's record, and a single -1 refuses the whole list.
        info.m_shapeSize = zvInt16(size);
        info.m_numChildShapes = numChildren;
        if (size == -1)
        {
            ZV_WARN(0xdbc05911, "Listshape child " << i << " cannot be processed on SPU.");
            return -1;
        }
    }
    return int(sizeof(*this));
}

int zvpListShape::getNumChildShapes() const
{
    // Without null slots subtraction is exact: 5 children with 2 disabled give 3. A null slot is
    // in the array size but skipped by getNextKey, so the base class counts then.
    if (!m_hasNullChildren)
        return m_childInfo.getSize() - m_numDisabledChildren;
    return zvpShapeContainer::getNumChildShapes();
}

zvpShapeKey zvpListShape::getNextKey(zvpShapeKey oldKey) const
{
    const int numChildren = m_childInfo.getSize();
    // An oldKey of 0xFFFFFFFF wraps to 0 and so starts at the first child.
    for (zvUint32 i = oldKey + 1u; i < zvUint32(numChildren); ++i)
    {
        if (m_childInfo[int(i)].m_shape && isChildEnabled(int(i)))
            return zvpShapeKey(i);
    }
    return ZV_INVALID_SHAPE_KEY;
}

zvUint32 zvpListShape::getCollisionFilterInfo(zvpShapeKey key) const
{
    if (key >= zvUint32(m_childInfo.getSize()))
        return 0;
    return m_childInfo[int(key)].m_collisionFilterInfo;
}

const zvpShape* zvpListShape::getChildShape(zvpShapeKey key, zvpShapeBufferStorage&) const
{
    // The buffer stays unused because children are stored objects, not built on demand. A null
    // slot also answers null.
    if (key >= zvUint32(m_childInfo.getSize()))
        return ZV_NULL;
    return m_childInfo[int(key)].m_shape;
}
