/*
 * Places many child shapes, each with its own transform, under one shape and one tree of boxes.
 * Instances are added first, then bake fixes the key mask and builds the tree, after which no more
 * can be added. A shape key carries the instance index in its high bits and the child's own key in
 * the low ones, and nearly every query begins by splitting it. Flags and the disabled bits of
 * small child keys live in the unused w lanes of the instance's translation and scale, while
 * larger disabled keys go into a shared key table. A loaded shape is checked by finishLoadedShape
 * before use.
 */
#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape.h>

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Math/Aabb/zvAabbUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticAabbTree.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeCodecs.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape_Internals.h>

#include <bit>
#include <cstring>

typedef zvpStaticCompoundShape::Instance Instance;

namespace
{
    // The number of bits needed to write v: 0 for 0, 1 for 1, 3 for 5 and 4 for 8.
    ZV_FORCE_INLINE int bitLength(zvUint32 v)
    {
        return 32 - std::countl_zero(v);
    }

    // Only the low 24 bits of the w lane are payload, so the rest is masked off before bits are
    // tested or changed.
    ZV_FORCE_INLINE int wordOf(const zvVector4f& v)
    {
        return v.getInt24W() & 0xFFFFFF;
    }

    /// The bit of a small child key's disabled state, and the word it lives in.
    ZV_FORCE_INLINE zvVector4f& smallKeyWord(Instance& instance, zvpShapeKey childKey, int& bitOut)
    {
        if (childKey < zvpShapeKey(Instance::NUM_SMALL_KEYS_IN_TRANSLATION))
        {
            // The translation word also holds the flags and the stored size, so its key bits start
            // at an offset; the scale word holds nothing but key bits and starts at 0.
            bitOut = int(childKey) + Instance::FIRST_SMALL_KEY_BIT;
            return instance.m_transform.m_translation;
        }
        bitOut = int(childKey) - Instance::NUM_SMALL_KEYS_IN_TRANSLATION;
        return instance.m_transform.m_scale;
    }

    ZV_FORCE_INLINE bool isSmallKeyDisabled(const Instance& instance, zvpShapeKey childKey)
    {
        int bit = 0;
        // The const is cast away only to share the word lookup; nothing is written through it.
        const zvVector4f& word = smallKeyWord(const_cast<Instance&>(instance), childKey, bit);
        return ((wordOf(word) >> bit) & 1) != 0;
    }

    // Rewrites the whole word from its current value, so key bits and the stored size survive. A
    // bit given in both set and clear ends up cleared.
    void setFlags(Instance& instance, int set, int clear)
    {
        zvVector4f& t = instance.m_transform.m_translation;
        t.setInt24W((wordOf(t) | set) & ~clear);
    }
} // namespace

// The size is kept in units of 16 bytes, rounded down, in four bits above the flags: 112 is stored
// as 7 and read as 896 in place (7 << 7). The largest value that fits is 15 units, or 240 bytes;
// beyond that the mask cuts the high bits so that the neighbouring key bits are not touched.
void zvpStaticCompoundShape::Instance::setStoredShapeSize(int size)
{
    const int stored = size / 16;
    ZV_ASSERT(0x08B3E4BD, stored <= ((1 << zvUint32(NUM_BITS_FOR_SHAPE_SIZE)) - 1),
              "storedShapeSize <= ((1 << (zvUint32)NUM_BITS_FOR_SHAPE_SIZE) - 1)");
    const int mask = ((1 << NUM_BITS_FOR_SHAPE_SIZE) - 1) << NUM_BITS_FOR_FLAGS;
    zvVector4f& t = m_transform.m_translation;
    t.setInt24W((wordOf(t) & ~mask) | ((stored << NUM_BITS_FOR_FLAGS) & mask));
}

zvpStaticCompoundShape::zvpStaticCompoundShape(zvpShapeContainer::ReferencePolicy referencePolicy)
    : zvpBvTreeShape(zvcdShapeType::STATIC_COMPOUND, BVTREE_STATIC_COMPOUND), m_numBitsForChildShapeKey(-1),
      m_referencePolicy(zvInt8(referencePolicy)), m_childShapeKeyMask(0)
{
    // An empty domain: min at the largest real on every lane, max at its negation.
    m_tree.m_domain.setEmpty();
}

zvpStaticCompoundShape::zvpStaticCompoundShape(zvFinishFlag f) : zvpBvTreeShape(f), m_disabledLargeShapeKeyTable(f) {}

zvpStaticCompoundShape::~zvpStaticCompoundShape()
{
    // References are dropped only under the policy that made addInstance take them. Under another
    // policy the children must be kept alive by someone else for as long as this shape is used.
    for (Instance& instance : m_instances)
    {
        if (instance.m_shape != ZV_NULL && m_referencePolicy == REFERENCE_POLICY_INCREMENT)
            instance.m_shape->removeReference();
        instance.m_shape = ZV_NULL;
    }
}

// Returns the new instance's index, or -1 with the shape unchanged. All refusals, including a
// failed array growth, come before the key width is stored and before a reference is taken.
int zvpStaticCompoundShape::addInstance(const zvpShape* shape, const zvQsTransformf& transform)
{
    if (shape == this)
    {
        // Every query would recurse into the shape for ever.
        ZV_ASSERT(0x40BD67F4, false, "Cannot add a zvpStaticCompoundShape as a child of itself");
        return -1;
    }
    if (isBaked())
    {
        ZV_ERROR(0x153EA950, "Shape already baked! Cannot add more instances.");
        return -1;
    }
    if (shape == ZV_NULL)
    {
        ZV_ASSERT(0x62A9A2D9, false, "instanceShape");
        return -1;
    }
    const int type = shape->getType();
    if (type == zvcdShapeType::CONVEX_TRANSLATE || type == zvcdShapeType::CONVEX_TRANSFORM)
    {
        ZV_WARN(0x1CECECC4, "Adding a convex transformed or translated shape to a zvpStaticCompoundShape is not "
                            "recommended. Please set the transform in the instance instead.");
    }
    const zvVector4f& scale = transform.getScale();
    const bool uniform =
        scale.getComponent<0>() == scale.getComponent<1>() && scale.getComponent<0>() == scale.getComponent<2>();
    if (!uniform && shape->isConvex() && type != zvcdShapeType::BOX && type != zvcdShapeType::CONVEX_VERTICES)
    {
        ZV_WARN(0xABBABCF3, "Non-uniform scale is not supported for this shape type");
    }

    // Finds how many bits this child's keys need by walking all of them, so the cost grows with
    // the child's size. A list whose largest key is 5 needs 3 bits; a convex child has only key 0
    // but still gets 1, as composeShapeKey expects a width of at least one.
    int childBits = 1;
    if (!shape->isConvex())
    {
        const zvpShapeContainer* container = shape->getContainer();
        ZV_ASSERT(0x153EA951, container, "container");
        zvpShapeKey largest = 0;
        if (container != ZV_NULL)
        {
            for (zvpShapeKey key = container->getFirstKey(); key != ZV_INVALID_SHAPE_KEY;
                 key = container->getNextKey(key))
                largest = key > largest ? key : largest;
        }
        childBits = bitLength(largest) > 1 ? bitLength(largest) : 1;
    }

    int flags = shape->isConvex() ? Instance::FLAG_IS_LEAF : 0;
    zvQsTransformf identity;
    identity.setIdentity();
    // A transform within 0.001 of the identity gets none of the transform flags, although its
    // values are still stored.
    if (!transform.isApproximatelyEqual(identity, 0.001f))
    {
        flags |= Instance::FLAG_HAS_TRANSFORM;
        const zvReal s[3] = {scale.getComponent<0>(), scale.getComponent<1>(), scale.getComponent<2>()};
        if (s[0] != 1.0f || s[1] != 1.0f || s[2] != 1.0f)
        {
            flags |= Instance::FLAG_HAS_SCALE;
            // An odd number of negative scales mirrors the child: (-1, 1, 1) sets the flag, while
            // (-1, -1, 1) amounts to a half turn and does not.
            if (((s[0] < 0.0f) + (s[1] < 0.0f) + (s[2] < 0.0f)) % 2 == 1)
                flags |= Instance::FLAG_HAS_FLIP;
        }
    }

    // The count after adding is measured, not the highest index. A fourth instance reserves 3 bits
    // although indices 0 to 3 fit in 2, so an index never fills its bits with ones and no composed
    // key can be all ones.
    const int instanceBits = bitLength(zvUint32(m_instances.getSize() + 1));
    // One width serves every instance, so it only grows while instances are added. Growing it
    // changes the layout of all keys, so keys should be composed only after bake.
    const int newChildBits = childBits > m_numBitsForChildShapeKey ? childBits : m_numBitsForChildShapeKey;
    if (newChildBits + instanceBits > 32)
    {
        ZV_WARN(0x699EC93D, "Cannot add instance to zvpStaticCompoundShape! No shape key space available.");
        return -1;
    }
    Instance* instance = m_instances.expandBy(1);
    if (instance == ZV_NULL)
        return -1;
    m_numBitsForChildShapeKey = zvInt8(newChildBits);
    instance->m_transform = transform;
    // The flags must be written after the transform is copied, because the copy overwrites the w
    // lane they live in. Scale's w lane starts at 0, meaning no small key is disabled.
    instance->m_transform.m_translation.setInt24W(flags);
    instance->m_transform.m_scale.setInt24W(0);
    instance->m_shape = shape;
    instance->m_filterInfo = 0;
    // With all mask bits set and a filter info of 0, the child's own filter info passes through
    // unchanged.
    instance->m_childFilterInfoMask = 0xFFFFFFFFu;
    instance->m_userData = 0;
    if (m_referencePolicy == REFERENCE_POLICY_INCREMENT)
        shape->addReference();
    return m_instances.getSize() - 1;
}

// Turns the list of instances into the final tree by way of a temporary dynamic tree. Failures
// along the way are only reported with a warning, as there is no return value.
void zvpStaticCompoundShape::bake()
{
    ZV_ASSERT(0x73C596AD, !isBaked(), "Already baked!");
    ZV_ASSERT(0x73C596AE, !m_instances.isEmpty(), "No instances added!");
    if (isBaked())
        return;
    if (m_instances.getCapacity() > m_instances.getSize())
        m_instances.optimizeCapacity(0, true);
    // A width of 5 gives the mask 31. The shift cannot reach 32, since addInstance always keeps at
    // least one bit for the instance.
    m_childShapeKeyMask = m_numBitsForChildShapeKey > 0 ? (1u << m_numBitsForChildShapeKey) - 1u : 0u;

    zvcdDynamicTree::DefaultTree48Storage tree;
    for (int i = 0; i < m_instances.getSize(); ++i)
    {
        const Instance& instance = m_instances[i];
        zvReal p[6];
        // Projects the child on the three positive axes and then on the three negative ones. The
        // negative results are negated to get the minimum: a child from 2 to 5 on x gives p[0] = 5
        // and p[3] = -2, hence a minimum of 2.
        for (int axis = 0; axis < 6; ++axis)
        {
            zvVector4f d;
            d.setZero();
            d.setComponent(axis % 3, axis < 3 ? 1.0f : -1.0f);
            p[axis] = getInstanceMaximumProjection(instance.m_shape, instance.m_transform, d);
        }
        zvAabb box;
        box.m_max.set(p[0], p[1], p[2], 0.0f);
        box.m_min.set(-p[3], -p[4], -p[5], 0.0f);
        // An instance without a valid box is in no query, only in the key walk.
        if (!box.isValid())
            continue;
        // The leaf stores the instance index, which is how a hit in the tree leads back to the
        // instance.
        if (tree.insert(box, zvUint32(i)) == 0)
            ZV_WARN(0x73C596B0, "Out of memory baking zvpStaticCompoundShape: instance " << i << " is left out.");
    }
    // If the better tree cannot be built, the one grown by insertion is compacted and used
    // instead.
    if (tree.rebuildSAH(tree.getRoot(), true, 32, 16).isFailure() && !tree.isEmpty())
        tree.compact();
    if (m_tree.convertFromDynamicTree(tree).isFailure())
        ZV_WARN(0x73C596B1, "zvpStaticCompoundShape could not be baked: its tree could not be built.");
}

// Changes only the instance's own flag. Child keys disabled one by one keep their state and are
// still disabled when the instance is enabled again.
void zvpStaticCompoundShape::setInstanceEnabled(int instanceId, bool enabled)
{
    ZV_ASSERT(0x0017A29C, instanceId >= 0 && instanceId < m_instances.getSize(), "instanceId < m_instances.getSize()");
    if (instanceId < 0 || instanceId >= m_instances.getSize())
        return;
    if (enabled)
        setFlags(m_instances[instanceId], 0, Instance::FLAG_IS_DISABLED);
    else
        setFlags(m_instances[instanceId], Instance::FLAG_IS_DISABLED, 0);
}

// Picks one of three stores for the state: a leaf has a single key, so its whole instance is
// switched; child keys up to MAX_SMALL_KEY use bits inside the instance; larger ones go into the
// shared table under the full key. A key that names no instance is ignored.
void zvpStaticCompoundShape::setShapeKeyEnabled(zvpShapeKey key, bool enabled)
{
    int instanceId = 0;
    zvpShapeKey childKey = 0;
    if (findInstance(key, childKey, instanceId) == ZV_NULL)
        return;
    Instance& instance = m_instances[instanceId];
    const int flags = instance.getFlags();
    if (flags & Instance::FLAG_IS_LEAF)
    {
        setInstanceEnabled(instanceId, enabled);
        return;
    }
    if (childKey > zvpShapeKey(Instance::MAX_SMALL_KEY))
    {
        if (!enabled)
        {
            m_disabledLargeShapeKeyTable.insert(key);
            setFlags(instance, Instance::FLAG_HAS_DISABLED_LARGE_KEYS, 0);
        }
        else if (flags & Instance::FLAG_HAS_DISABLED_LARGE_KEYS)
        {
            m_disabledLargeShapeKeyTable.remove(key);
            // The table is shared by all instances, so only an empty table proves that this one
            // has no large keys left. A flag that stays set costs a lookup but gives no wrong
            // answer.
            if (m_disabledLargeShapeKeyTable.isEmpty())
                setFlags(instance, 0, Instance::FLAG_HAS_DISABLED_LARGE_KEYS);
        }
        return;
    }
    int bit = 0;
    zvVector4f& word = smallKeyWord(instance, childKey, bit);
    if (!enabled)
    {
        // The key bit may lie in the same word as the flags. setFlags reads that word again, so
        // the bit written here is kept.
        word.setInt24W(wordOf(word) | (1 << bit));
        setFlags(instance, Instance::FLAG_HAS_DISABLED_SMALL_KEYS, 0);
    }
    else if (flags & Instance::FLAG_HAS_DISABLED_SMALL_KEYS)
    {
        // The flag stays set even when this was the last disabled small key; queries then just
        // find a zero bit.
        word.setInt24W(wordOf(word) & ~(1 << bit));
    }
}

// The flags are tested before any bit or table lookup, so an instance with nothing disabled is
// answered from one word. The table is asked with the full key, the small bits with the child key.
bool zvpStaticCompoundShape::isInstanceKeyEnabled(zvpShapeKey key, const Instance& instance, int flags,
                                                  zvpShapeKey childKey) const
{
    if (flags & Instance::FLAG_IS_DISABLED)
        return false;
    if (childKey > zvpShapeKey(Instance::MAX_SMALL_KEY))
        return !(flags & Instance::FLAG_HAS_DISABLED_LARGE_KEYS) || !m_disabledLargeShapeKeyTable.exists(key);
    return !(flags & Instance::FLAG_HAS_DISABLED_SMALL_KEYS) || !isSmallKeyDisabled(instance, childKey);
}

// A key counts as enabled only if this compound and the child both allow it. Lists and nested
// static compounds keep disabled states of their own and are asked with the child key; other child
// types are not asked.
bool zvpStaticCompoundShape::isShapeKeyEnabled(zvpShapeKey key) const
{
    int instanceId = 0;
    zvpShapeKey childKey = 0;
    const Instance* instance = findInstance(key, childKey, instanceId);
    if (instance == ZV_NULL || !isInstanceKeyEnabled(key, *instance, instance->getFlags(), childKey))
        return false;
    const zvpShape* shape = instance->m_shape;
    switch (shape->getType())
    {
    case zvcdShapeType::LIST:
    {
        const zvpListShape* list = static_cast<const zvpListShape*>(shape);
        ZV_ASSERT(0xAD808208, int(childKey) < list->getNumChildShapes(), "zvpListShape child index out of bounds");
        // A list keeps a state only for its first MAX_DISABLED_CHILDREN children, so later ones
        // count as enabled.
        return childKey >= zvpShapeKey(zvpListShape::MAX_DISABLED_CHILDREN) || list->isChildEnabled(int(childKey));
    }
    case zvcdShapeType::STATIC_COMPOUND:
        return static_cast<const zvpStaticCompoundShape*>(shape)->isShapeKeyEnabled(childKey);
    default:
        return true;
    }
}

// Resets the disabled states held by this compound; those that a list or nested compound keeps for
// itself are not changed.
void zvpStaticCompoundShape::enableAllInstancesAndShapeKeys()
{
    m_disabledLargeShapeKeyTable.clear();
    // Keep the leaf and transform flags (bits 0-3) and the stored size (bits 7-10).
    const int kept = 0xF | (((1 << Instance::NUM_BITS_FOR_SHAPE_SIZE) - 1) << Instance::NUM_BITS_FOR_FLAGS);
    for (Instance& instance : m_instances)
    {
        zvVector4f& t = instance.m_transform.m_translation;
        t.setInt24W(wordOf(t) & kept);
        instance.m_transform.m_scale.setInt24W(0);
    }
}

// The extra infos may be fewer than the instances; an index outside either array yields 0.
zvUint16 zvpStaticCompoundShape::getInstanceExtraInfo(int instanceId) const
{
    const bool inside =
        instanceId >= 0 && instanceId < m_instances.getSize() && instanceId < m_instanceExtraInfos.getSize();
    ZV_ASSERT(0x0017A29C, inside, "instanceId < m_instances.getSize() && instanceId < m_instanceExtraInfos.getSize()");
    return inside ? m_instanceExtraInfos[instanceId] : zvUint16(0);
}

// With 5 child bits, instance 3 and child key 9 give (3 << 5) | 9 = 105. A child key that is too
// wide is cut by the mask, so it cannot spill into the instance index.
zvpShapeKey zvpStaticCompoundShape::composeShapeKey(int instanceId, zvpShapeKey childKey) const
{
    ZV_ASSERT(0x24FBE155, m_numBitsForChildShapeKey >= 1, "Shape not baked yet!");
    ZV_ASSERT(0x2F7B7CD9, (childKey & ~m_childShapeKeyMask) == 0, "Child shape key is too big!");
    const int bits = m_numBitsForChildShapeKey >= 1 ? m_numBitsForChildShapeKey : 1;
    return (zvpShapeKey(instanceId) << bits) | (childKey & m_childShapeKeyMask);
}

// The inverse of composeShapeKey: with 5 child bits, key 105 splits into instance 3 and child key
// 9. The mask is set by bake, so before that the child part comes out as 0.
void zvpStaticCompoundShape::decomposeShapeKey(zvpShapeKey key, int& instanceIdOut, zvpShapeKey& childKeyOut) const
{
    ZV_ASSERT(0x24FBE155, m_numBitsForChildShapeKey >= 1, "Shape not baked yet!");
    const int bits = m_numBitsForChildShapeKey >= 1 ? m_numBitsForChildShapeKey : 1;
    // A 32-bit child part leaves no instance bits.
    instanceIdOut = bits < 32 ? int(key >> bits) : 0;
    childKeyOut = key & m_childShapeKeyMask;
    ZV_ASSERT(0x5CFBAF05, instanceIdOut >= 0 && instanceIdOut < m_instances.getSize(),
              "instanceIdOut >= 0 && instanceIdOut < m_instances.getSize()");
}

// Returns null for a key whose instance index is out of range, but both outputs are written even
// then.
const Instance* zvpStaticCompoundShape::findInstance(zvpShapeKey key, zvpShapeKey& childKeyOut,
                                                     int& instanceIdOut) const
{
    decomposeShapeKey(key, instanceIdOut, childKeyOut);
    if (instanceIdOut < 0 || instanceIdOut >= m_instances.getSize())
        return ZV_NULL;
    return &m_instances[instanceIdOut];
}

// Moves the direction into the child's space instead of moving the child: it is turned back by the
// rotation, multiplied by the scale, and the translation's share is added at the end. With scale
// 2, translation 3 and direction x, the child is asked about (2, 0, 0); if it answers 2, the
// result is 5. The local direction is therefore not of unit length when there is a scale.
zvReal zvpStaticCompoundShape::getInstanceMaximumProjection(const zvpShape* child, const zvQsTransformf& transform,
                                                            const zvVector4f& direction)
{
    zvVector4f local;
    local.setRotatedInverseDirQuaternion(transform.getRotation(), direction);
    local.mul(transform.getScale());
    return child->getMaximumProjection(local) + direction.dot<3>(transform.getTranslation()).getReal();
}

// Checks a shape whose arrays came from a file and either makes it usable or leaves it empty. The
// first fault found stops the later checks, which rely on the earlier ones.
void zvpStaticCompoundShape::finishLoadedShape()
{
    // The stored policy is overridden, so the destructor of a loaded shape drops one reference on
    // each child.
    m_referencePolicy = REFERENCE_POLICY_INCREMENT;
    const int count = m_instances.getSize();
    const char* fault = ZV_NULL;
    // The same limit as in addInstance, tested first because the width is used as a shift count
    // further down.
    if (count > 0 && (m_numBitsForChildShapeKey < 1 || m_numBitsForChildShapeKey > 31 ||
                      m_numBitsForChildShapeKey + bitLength(zvUint32(count)) > 32))
        fault = "its keys do not fit in 32 bits";
    for (int i = 0; fault == ZV_NULL && i < count; ++i)
    {
        const zvpShape* shape = m_instances[i].m_shape;
        if (shape == ZV_NULL || shape == this)
            fault = "an instance has no shape of its own";
    }
    if (fault == ZV_NULL && !zvcdStaticAabbTree::isValidStorage(m_tree))
        fault = "its tree is not a tree";
    // Node contents are read only after the storage check has passed. A leaf index beyond the
    // instances would make a query read past the array.
    for (int i = 0; fault == ZV_NULL && i < m_tree.getNumNodes(); ++i)
    {
        const zvcdStaticTree::Codec3Axis6& node = m_tree.m_nodes[i];
        if (!node.isInternal() && node.getLeafDataUnchecked() >= zvUint32(count))
            fault = "a tree leaf names no instance";
    }
    // The mask is worked out again from the checked width, so the value in the file does not
    // matter.
    m_childShapeKeyMask = count > 0 && fault == ZV_NULL ? (1u << m_numBitsForChildShapeKey) - 1u : 0u;
    // Until the table has blocks of its own, its blocks are the file's.
    const bool ownBlocks = fault == ZV_NULL;
    // After this call the table holds either blocks of its own or nothing, whether it succeeded or
    // not. That is why ownBlocks is settled before the call and not changed by its result.
    if (ownBlocks && m_disabledLargeShapeKeyTable.takeOverLoadedBlocks().isFailure())
        fault = "its disabled keys are not a key table";
    for (int b = 0; fault == ZV_NULL && m_disabledLargeShapeKeyTable.m_lists != ZV_NULL && b < 32; ++b)
    {
        for (const zvpShapeKeyTable::Block* block = &m_disabledLargeShapeKeyTable.m_lists[b]; block != ZV_NULL;
             block = block->m_next)
            for (zvpShapeKey key : block->m_slots)
                if (key != ZV_INVALID_SHAPE_KEY && int(key >> m_numBitsForChildShapeKey) >= count)
                    fault = "a disabled key names no instance";
    }
    if (fault != ZV_NULL)
    {
        // Emptying the arrays also leaves the destructor no children to release.
        ZV_WARN(ID_DAMAGED_LOADED_SHAPE,
                "Loaded zvpStaticCompoundShape is damaged: " << fault << ". It is left empty.");
        // The arrays and the tree are the file's: they are only emptied, never freed.
        if (ownBlocks)
        {
            m_disabledLargeShapeKeyTable.clear();
        }
        else
        {
            // The table still points at the file's blocks here, so the fields are simply reset;
            // clear would free memory that the table does not own.
            m_disabledLargeShapeKeyTable.m_lists = ZV_NULL;
            m_disabledLargeShapeKeyTable.m_occupancyBitField = 0;
        }
        m_instances.setDataUserFree(ZV_NULL, 0, 0);
        m_instanceExtraInfos.setDataUserFree(ZV_NULL, 0, 0);
        m_tree.m_nodes.setDataUserFree(ZV_NULL, 0, 0);
        m_tree.m_domain.setEmpty();
        m_numBitsForChildShapeKey = -1;
        m_childShapeKeyMask = 0;
        return;
    }
    // The leaf flag decides how every query treats the child: it follows the shape, not the file.
    for (Instance& instance : m_instances)
    {
        if (instance.m_shape->isConvex())
            setFlags(instance, Instance::FLAG_IS_LEAF, 0);
        else
            setFlags(instance, 0, Instance::FLAG_IS_LEAF);
    }
}

// Container

int zvpStaticCompoundShape::getNumChildShapes() const
{
    // A container's count can be costly to get, so it is remembered per shape: a mesh placed a
    // thousand times is asked once and added a thousand times. A child without a container counts
    // as 1.
    zvPointerMap<const zvpShape*, int> counts;
    int total = 0;
    for (const Instance& instance : m_instances)
    {
        const zvpShape* shape = instance.m_shape;
        ZV_ASSERT(0x62A9A2D9, shape, "instanceShape");
        if (shape == ZV_NULL)
            continue;
        int n = counts.getWithDefault(shape, -1);
        if (n < 0)
        {
            const zvpShapeContainer* container = shape->getContainer();
            n = container != ZV_NULL ? container->getNumChildShapes() : 1;
            counts.insert(shape, n);
        }
        total += n;
    }
    return total;
}

// Returns the first key at or after the given instance. Containers without keys are skipped, and
// disabled instances are not, so callers that care must test each key themselves.
zvpShapeKey zvpStaticCompoundShape::firstKeyFrom(int from) const
{
    for (int i = from; i < m_instances.getSize(); ++i)
    {
        const zvpShapeContainer* container = m_instances[i].m_shape->getContainer();
        if (container == ZV_NULL)
            return composeShapeKey(i, 0);
        const zvpShapeKey child = container->getFirstKey();
        if (child != ZV_INVALID_SHAPE_KEY)
            return composeShapeKey(i, child);
    }
    return ZV_INVALID_SHAPE_KEY;
}

zvpShapeKey zvpStaticCompoundShape::getFirstKey() const
{
    ZV_ASSERT(0x73C596AE, isBaked(), "Not baked yet!");
    return firstKeyFrom(0);
}

// Continues inside the same child while it has keys, then moves on to the next instance. A child
// without a container has just the one key, so it moves on at once. The walk ends with
// ZV_INVALID_SHAPE_KEY, also when the old key names no instance.
zvpShapeKey zvpStaticCompoundShape::getNextKey(zvpShapeKey oldKey) const
{
    ZV_ASSERT(0x73C596AF, isBaked(), "Not baked yet!");
    ZV_ASSERT(0x42DB9D56, oldKey != ZV_INVALID_SHAPE_KEY, "oldKey != ZV_INVALID_SHAPE_KEY");
    int instanceId = 0;
    zvpShapeKey childKey = 0;
    const Instance* instance = findInstance(oldKey, childKey, instanceId);
    if (instance == ZV_NULL)
        return ZV_INVALID_SHAPE_KEY;
    if (const zvpShapeContainer* container = instance->m_shape->getContainer())
    {
        const zvpShapeKey next = container->getNextKey(childKey);
        if (next != ZV_INVALID_SHAPE_KEY)
            return composeShapeKey(instanceId, next);
    }
    return firstKeyFrom(instanceId + 1);
}

zvUint32 zvpStaticCompoundShape::getCollisionFilterInfo(zvpShapeKey key) const
{
    ZV_TIMER_BEGIN("TtSCS::getCollisionFilterInfo");
    int instanceId = 0;
    zvpShapeKey childKey = 0;
    const Instance* instance = findInstance(key, childKey, instanceId);
    zvUint32 info = 0;
    if (instance != ZV_NULL)
    {
        zvUint32 childInfo = 0;
        // A zero mask would discard the child's info anyway, so the call into the child is saved;
        // a leaf contributes 0.
        if (instance->m_childFilterInfoMask != 0 && !instance->hasFlag(Instance::FLAG_IS_LEAF))
        {
            const zvpShapeContainer* container = instance->m_shape->getContainer();
            ZV_ASSERT(0x45001DD5, container, "container");
            if (container != ZV_NULL)
                childInfo = container->getCollisionFilterInfo(childKey);
        }
        // The mask chooses which bits the child may supply and the instance's own bits are added
        // on top. Child info 0x35 with mask 0x0F and instance info 0x40 gives 0x45.
        info = (childInfo & instance->m_childFilterInfoMask) | instance->m_filterInfo;
    }
    ZV_TIMER_END();
    return info;
}

// The work is done by placeChild, which is given the caller's buffer; keep that buffer alive while
// the returned shape is in use. The result waits in a local so that the timer is closed before
// returning.
const zvpShape* zvpStaticCompoundShape::getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const
{
    ZV_TIMER_BEGIN("TtSCS::getChildShape");
    const zvpShape* result = zvpStaticCompoundShape_Internals::placeChild(*this, key, buffer);
    ZV_TIMER_END();
    return result;
}
