/*
 * Finds the overlapping child pairs of two compound bodies each step and feeds them to the
 * one-to-n machine. Each body yields a list of integer child boxes sorted by minimum x, taken from
 * a cache, a ready-made box, a tree query or the child shapes; the sweep turns the two lists into
 * key pairs, which are sorted and closed with an invalid pair. When a convex body was wrapped as a
 * list, the pairs shrink to B's keys and the real body replaces the wrapper. Scratch memory comes
 * from the LIFO stack allocator, so blocks must be freed in reverse order.
 */
#include <Rigidsim/Collide/Agent3/CollectionCollectionAgent3/zvpCollectionCollectionAgent3.h>

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Aabb/zvAabbUtil.h>
#include <Common/Base/Math/SweptTransform/zvMotionState.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpBvTreeAgent3.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nMachine.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>

#include <algorithm>
#include <bit>

bool g_zvpCollectionCollectionAgent3Registered = false;

namespace
{
    typedef zv1AxisSweep::AabbInt AabbInt;

    /// 2^31 - 2^17: the largest float below 2^31 that converts exactly.
    const zvReal INT_SPACE_MAX = std::bit_cast<zvReal>(0x4EFFFC00u);
    // With 2047 pairs and the terminator, 2048 entries of 8 bytes fill the 16384 bytes exactly, so
    // raising the pair limit means raising this size too.
    constexpr int PAIR_BUFFER_BYTES = 16384;
    // findKeyPairs casts its output buffer to the sweep's pair type, which works only while both
    // pair types have the same layout; the size is the part checked here.
    static_assert(sizeof(zvpShapeKeyPair) == sizeof(zvKeyPair), "the sweep writes the machine's pairs");
    static_assert((ZV_COLLECTION_AGENT3_MAX_KEY_PAIRS + 1) * int(sizeof(zvpShapeKeyPair)) <= PAIR_BUFFER_BYTES);

    zvLifoAllocator& stack()
    {
        return zvMemoryRouter::getInstance().stack();
    }

    // Bytes for capacity boxes plus the end markers that pad appends, rounded up to a multiple of
    // 128: 130 raw bytes give (130 + 127) & ~127 = 256, while 128 stay 128. The same value must be
    // passed again when the block is freed.
    int aabbBytes(int capacity)
    {
        return ((capacity + zv1AxisSweep::NUM_PADDING) * int(sizeof(AabbInt)) + 127) & ~127;
    }

    /// A warning meant to appear once: sent while its identifier is enabled, then switched off.
    void warnOnce(int id, const char* text)
    {
        // The identifier is the memory of what was already sent, so texts that share one
        // identifier also share the single warning. Without an error handler there is no such
        // memory and the warning is issued on each call.
        zvError* handler = zvError::getInstancePtr();
        if (handler && !handler->isEnabled(id))
            return;
        ZV_WARN(id, text);
        if (handler)
            handler->setEnabled(id, false);
    }

    // A body without a parent is a zvpCollidable, which makes the downcast valid. Child bodies
    // give null, and callers read that as having no bounding volume data.
    const zvpCollidable* rootCollidableOf(const zvpCdBody& body)
    {
        return body.getParent() ? ZV_NULL : static_cast<const zvpCollidable*>(&body);
    }

    // The lowest bit of the motion state pointer is a tag: when set, the pointer leads to a bare
    // transform, which must not be read as a motion state, so the result is null.
    const zvMotionState* motionOf(const zvpCdBody& body)
    {
        const void* m = body.getMotionState();
        return (zvUlong(m) & 1u) ? ZV_NULL : static_cast<const zvMotionState*>(m);
    }

    bool hasChildAabbCache(const zvpCdBody& body)
    {
        const zvpCollidable* root = rootCollidableOf(body);
        return root && root->m_boundingVolumeData.isValid() && root->m_boundingVolumeData.m_childShapeAabbs;
    }

    /// Children a body's box lists can hold: its container's count or its cache's, whichever is larger.
    int capacityOf(const zvpCdBody& body, const zvpShapeContainer* container)
    {
        // The cache can hold more entries than the container reports, and calcChildAabbs copies
        // from the cache when there is one. A container count of 5 with 8 cached boxes therefore
        // gives 8.
        int cached = 0;
        if (const zvpCollidable* root = rootCollidableOf(body))
        {
            const zvpCollidableBoundingVolumeData& bv = root->m_boundingVolumeData;
            const bool a = bv.m_childShapeAabbs != ZV_NULL, k = bv.m_childShapeKeys != ZV_NULL,
                       c = bv.m_capacityChildShapeAabbs != 0;
            // The boxes, the keys and the capacity must be present together or absent together,
            // since the copy loop indexes boxes and keys side by side.
            ZV_ASSERT(0xAD808121, a == k && k == c, "BoundingVolumeData sub-allocations incorrect");
            if (bv.isValid() && a)
                cached = bv.m_numChildShapeAabbs;
        }
        return std::max(container->getNumChildShapes(), cached);
    }

    /// The child list of a tree, when it is a list shape.
    const zvpListShape* childListOf(const zvpShape* tree)
    {
        if (tree->getType() != zvcdShapeType::TAZU)
            return ZV_NULL; // height-field trees hold triangle collections
        const zvpShapeCollection* c = static_cast<const zvpTazuBvTreeShape*>(tree)->getShapeCollection();
        return c->getType() == zvcdShapeType::LIST ? static_cast<const zvpListShape*>(c) : ZV_NULL;
    }

    // Taken from the root body's motion, so a child body reports the radius of the whole object.
    // Zero when the root has only a transform.
    zvReal radiusOf(const zvpCdBody& body)
    {
        const zvMotionState* m = motionOf(*body.getRootCdBody());
        return m ? m->m_objectRadius : 0.0f;
    }

    void toIntSpace(const zvAabb& box, zvpShapeKey key, const zvpCollisionInput::Aabb32Info& info, AabbInt& out)
    {
        // Offsets and scales the box into integer space, then clamps it before conversion, because
        // converting a negative or too large float to an unsigned integer is undefined in C++.
        // With an offset of 100 and a scale of 10, a minimum of 2.5 becomes 1025 and one of -200
        // is clamped to 0. Boxes outside the range thus collapse onto its border instead of
        // wrapping.
        zvVector4f zero, top, lo, hi;
        zero.setZero();
        top.setAll(INT_SPACE_MAX);
        lo.setAdd(box.m_min, info.m_bitOffsetLow);
        lo.mul(info.m_bitScale);
        hi.setAdd(box.m_max, info.m_bitOffsetHigh);
        hi.mul(info.m_bitScale);
        lo.setMin(top, lo);
        lo.setMax(zero, lo);
        hi.setMin(top, hi);
        hi.setMax(zero, hi);
        alignas(16) zvReal l[4], h[4];
        lo.store<4>(l);
        hi.store<4>(h);
        for (int i = 0; i < 3; ++i)
        {
            out.m_min[i] = zvUint32(l[i]);
            out.m_max[i] = zvUint32(h[i]);
        }
        out.m_key = key;
        out.m_max[3] = 0;
    }

    /// A stored integer box, widened by its expansion bytes for continuous quality.
    template <typename Stored> void copyStored(const Stored& s, int shift, zvpShapeKey key, bool widen, AabbInt& out)
    {
        for (int i = 0; i < 3; ++i)
        {
            zvUint32 lo = s.m_min[i], hi = s.m_max[i];
            if (widen)
            {
                // The subtraction is capped at lo so that the unsigned value stops at 0 instead of
                // wrapping to a huge minimum. With lo = 100, an expansion byte of 3 and a shift of
                // 6, 3 << 6 = 192 is cut to 100 and lo becomes 0.
                lo -= std::min(lo, zvUint32(s.m_expansionMin[i]) << shift);
                hi += zvUint32(s.m_expansionMax[i]) << shift;
            }
            out.m_min[i] = lo;
            out.m_max[i] = hi;
        }
        out.m_key = key;
        out.m_max[3] = 0;
    }

    /// A child's box in world space; for continuous quality it also covers the body's motion over the step.
    bool childAabb(const zvpShape* child, const zvpCdBody& body, const zvpProcessCollisionInput& input, zvAabb& out)
    {
        child->getAabb(body.getTransform(), input.m_tolerance, out);
        const zvMotionState* motion = motionOf(*body.getRootCdBody());
        // Only a parentless body with a real motion state is swept. The box at the current
        // transform is then joined with the one at the start of the motion and one for each
        // sampled pose.
        if (input.m_collisionQualityInfo->m_continuous && motion && body.getParent() == ZV_NULL)
        {
            zvAabbUtil::SweptAabbInput swept;
            zvAabbUtil::initSweptAabbInput(motion, swept);
            zvAabb b;
            child->getAabb(swept.m_startTransform, input.m_tolerance, b);
            out.includeAabb(b);
            for (int i = 0; i < swept.m_numTransforms; ++i)
            {
                zvTransformf t = swept.m_transforms[i];
                // The fourth component of the sampled translation carries the bulge factor. It is
                // read out and zeroed before the transform is used to place the child.
                const zvSimdReal factor = t.m_translation.getW();
                t.m_translation.setW(zvSimdReal(0.0f));
                child->getAabb(t, input.m_tolerance, b);
                // Between two sampled poses the box bulges by the segment's factor.
                zvVector4f centre, half;
                // Scales the box about its centre: bounds 0 and 4 with a factor of 1.5 have centre
                // 2 and half size 2, which grows to 3 and gives -1 and 5.
                centre.setAdd(b.m_min, b.m_max);
                centre.mul(zvSimdReal(0.5f));
                half.setSub(b.m_max, centre);
                half.mul(factor);
                b.m_min.setSub(centre, half);
                b.m_max.setAdd(centre, half);
                out.includeAabb(b);
            }
        }
        // A false result makes the callers leave this child out of the list, so it forms no pairs
        // in this step while its siblings are still handled.
        if (!out.isValid())
        {
            ZV_ASSERT(0x4868F301, false, "AABB was invalid. (Contains a NaN or min > max)");
            return false;
        }
        return true;
    }

    void sortByMinX(AabbInt* aabbs, int n)
    {
        // Children with equal minimum x may come out in any order; findKeyPairs sorts the
        // resulting pairs by key afterwards.
        std::sort(aabbs, aabbs + n, [](const AabbInt& a, const AabbInt& b) { return a.m_min[0] < b.m_min[0]; });
    }

    void pad(AabbInt* aabbs, int n)
    {
        // Writes past the n real boxes, so the block must have been sized with aabbBytes for at
        // least n boxes. It has to follow the last sort, or the markers would be missing from the
        // end.
        for (int i = 0; i < zv1AxisSweep::NUM_PADDING; ++i)
            aabbs[n + i].setEndMarker();
    }

    /// Integer boxes of the listed children of body, sorted.
    int hitChildAabbs(AabbInt* out, const zvpCdBody& body, const zvpShapeContainer* container, const zvpShapeKey* keys,
                      const zvpProcessCollisionInput& input)
    {
        // One buffer serves all children in turn, so a shape returned by getChildShape is used
        // only until the next one is fetched.
        zvpShapeBufferStorage buffer;
        int n = 0;
        for (const zvpShapeKey* k = keys; *k != ZV_INVALID_SHAPE_KEY; ++k)
        {
            zvAabb box;
            if (childAabb(container->getChildShape(*k, buffer), body, input, box))
                toIntSpace(box, *k, input.m_aabb32Info, out[n++]);
        }
        ZV_TIMER_SPLIT_LIST("StSortAABBs");
        sortByMinX(out, n);
        return n;
    }
} // namespace

int zvpCollectionCollectionAgent3_calcChildAabbs(zv1AxisSweep::AabbInt* aabbsOut, const zvpCdBody& body,
                                                 const zvpCdBody* standIn, const zvpShapeContainer* container,
                                                 const zvpProcessCollisionInput& input, int capacity)
{
    const zvpCollidable* root = rootCollidableOf(body);
    const bool valid = root && root->m_boundingVolumeData.isValid();
    const bool continuous = input.m_collisionQualityInfo->m_continuous != 0;
    int n = 0, total = 0;
    // Three sources, cheapest first: the cached child boxes, the wrapper's own box for a wrapped
    // convex body, and boxes computed from the child shapes. The first two need valid bounding
    // volume data, which only a parentless body can have.
    if (valid && root->m_boundingVolumeData.m_childShapeAabbs)
    {
        const zvpCollidableBoundingVolumeData& bv = root->m_boundingVolumeData;
        total = bv.m_numChildShapeAabbs;
        n = std::min(total, capacity);
        for (int i = 0; i < n; ++i)
            copyStored(bv.m_childShapeAabbs[i], bv.m_expansionShift, bv.m_childShapeKeys[i], continuous, aabbsOut[i]);
        // Without widening, the cached order is kept as it is, so the cache must already be sorted
        // by minimum x. Widening lowers each minimum by its own amount and can break that order:
        // minima 100 and 110 with expansions 0 and 20 become 100 and 90.
        if (continuous)
            sortByMinX(aabbsOut, n);
    }
    else if (valid && standIn)
    {
        // The wrapper holds one child and an emptied cache, which is why capacityOf gave 1 for it.
        ZV_ASSERT(0xAD873433, capacity == 1,
                  "We're assuming this block is for a zvpCdBody coming from the zvpCollectionAgent3.");
        ZV_ASSERT(0x46AEFCEE, (zvUlong(&root->m_boundingVolumeData) & 15) == 0, "Unaligned bounding volume data!");
        const zvpCollidableBoundingVolumeData& bv = root->m_boundingVolumeData;
        total = 1;
        if (capacity >= 1)
        {
            // The wrapper's box was copied from the convex body and is the box of its only child,
            // whose key in the one-child list is 0. No shape query is needed.
            copyStored(bv, bv.m_expansionShift, 0, continuous, aabbsOut[0]);
            n = 1;
        }
    }
    else
    {
        zvpShapeBufferStorage buffer;
        for (zvpShapeKey key = container->getFirstKey(); key != ZV_INVALID_SHAPE_KEY; key = container->getNextKey(key))
        {
            // Reached only when another key exists after the room is used up. With a capacity of 4
            // and five valid children, four boxes are written and total becomes 5; it signals an
            // excess and is not a full count. Children dropped for an invalid box take no room.
            if (n == capacity)
            {
                total = n + 1; // reported below; the boxes written stay within the caller's room
                break;
            }
            zvAabb box;
            if (childAabb(container->getChildShape(key, buffer), body, input, box))
                toIntSpace(box, key, input.m_aabb32Info, aabbsOut[n++]);
            total = n;
        }
        sortByMinX(aabbsOut, n);
    }
    if (total > capacity)
        ZV_ASSERT(0xAD9755BA, false, "AABB array size & num elements don't match.");
    return n;
}

int zvpCollectionCollectionAgent3_findKeyPairs(const zvpAgent3ProcessInput& input, const zvpShapeContainer* containerA,
                                               const zvpShapeContainer* containerB, zvpShapeKeyPair* pairsOut)
{
    ZV_TIMER_BEGIN_LIST("LtCollColl3", "StInit");
    const zvpProcessCollisionInput& pin = *input.m_input;
    const zvpCdBody& bodyA = *input.m_bodyA;
    const zvpCdBody& bodyB = *input.m_bodyB;
    const int typeA = bodyA.getShape()->getType(), typeB = bodyB.getShape()->getType();
    // Trees are recognised through the dispatcher's alternate types, so the test covers each shape
    // type registered as a kind of BV_TREE.
    const bool treeA = pin.m_dispatcher->hasAlternateType(typeA, zvcdShapeType::BV_TREE);
    const bool treeB = pin.m_dispatcher->hasAlternateType(typeB, zvcdShapeType::BV_TREE);

    // True means B's tree is queried with A's box and all of A's children are listed; false means
    // the reverse. With a single tree, that tree is the one queried.
    bool queryB = treeB;
    if (treeA && treeB)
    {
        // With two trees, the body whose children are cheaper to list in full is listed and the
        // other is queried. A cache on just one side decides first, then child lists: with 3
        // children in A and 40 in B, B is queried. Failing both, the tree with the larger radius
        // is queried. Ties go to B.
        const bool cacheA = hasChildAabbCache(bodyA), cacheB = hasChildAabbCache(bodyB);
        const zvpListShape* listA = childListOf(bodyA.getShape());
        const zvpListShape* listB = childListOf(bodyB.getShape());
        if (cacheA != cacheB)
            queryB = cacheA;
        else if (listA && listB)
            queryB = listB->getNumChildShapes() >= listA->getNumChildShapes(); // enabled children
        else if (listA || listB)
            queryB = listA != ZV_NULL;
        else
        {
            queryB = radiusOf(bodyB) >= radiusOf(bodyA);
            warnOnce(0xAD744AA3, "Colliding two zvBvTreeShapes where neither contains a zvpListShape collections. "
                                 "For perfomance reasons, it's advised for one to have a zvpListShape collection. "
                                 "Other collections are too slow.");
        }
    }
    else if ((!treeA && typeA != zvcdShapeType::LIST) || (!treeB && typeB != zvcdShapeType::LIST))
        warnOnce(0xAD744AA3, "For perfomance reasons, it's advised to only use zvListShapes for compound moving "
                             "bodies. Other collections are too slow. If you use a different collection be sure to "
                             "wrap it with an zvpBvTreeShape.");

    // The first list: all of A's children, or the children of the queried tree that the other body's box hits.
    AabbInt* first;
    int firstBytes, numFirst;
    bool firstIsA;
    // Without a tree nothing can narrow the children down, so all of A's are listed. Only this
    // branch passes the override body on, which lets a wrapped convex body reuse its stored box.
    if (!treeA && !treeB)
    {
        const int capacity = capacityOf(bodyA, containerA);
        firstBytes = aabbBytes(capacity);
        first = static_cast<AabbInt*>(stack().allocateBlock(firstBytes));
        numFirst = zvpCollectionCollectionAgent3_calcChildAabbs(first, bodyA, input.m_overrideBodyA, containerA, pin,
                                                                capacity);
        firstIsA = true;
    }
    else
    {
        ZV_TIMER_SPLIT_LIST("StQueryTree");
        firstBytes = aabbBytes(ZV_BV_TREE_AGENT3_MAX_KEYS);
        first = static_cast<AabbInt*>(stack().allocateBlock(firstBytes));
        // The count leaves out the terminator, for which the allocation has one more entry; the
        // query below is therefore told the full ZV_BV_TREE_AGENT3_MAX_KEYS. The matching free
        // must repeat the same count.
        zvpShapeKey* keys = zvpMidphaseAgent3_allocateKeys(ZV_BV_TREE_AGENT3_MAX_KEYS - 1);
        if (queryB)
        {
            // The box of A is needed in the space of B's tree, the inverse of the transform the
            // input carries.
            zvTransformf bTa;
            bTa.setInverse(input.m_aTb);
            zvpBvTreeAgent3_calcAabbAndQueryTree(bodyA, bodyB, bTa, input.m_linearTimInfo, pin, keys,
                                                 ZV_BV_TREE_AGENT3_MAX_KEYS);
        }
        else
        {
            // Here B is the querying body, so the relative motion estimate, given for the opposite
            // order, changes sign. The input's transform already fits this direction.
            zvVector4f estimate = input.m_linearTimInfo;
            estimate.setNeg<3>(estimate);
            zvpBvTreeAgent3_calcAabbAndQueryTree(bodyB, bodyA, input.m_aTb, estimate, pin, keys,
                                                 ZV_BV_TREE_AGENT3_MAX_KEYS);
        }
        ZV_TIMER_SPLIT_LIST("StCalcAABBs");
        // Only children whose keys the query returned get a box, each computed from its shape,
        // since the query yields keys and not boxes.
        numFirst = queryB ? hitChildAabbs(first, bodyB, containerB, keys, pin)
                          : hitChildAabbs(first, bodyA, containerA, keys, pin);
        zvpMidphaseAgent3_freeKeys(keys, ZV_BV_TREE_AGENT3_MAX_KEYS - 1);
        firstIsA = !queryB;
    }

    // The second list: all children of the other body, unless nothing can pair with them.
    const zvpCdBody& otherBody = firstIsA ? bodyB : bodyA;
    const zvpShapeContainer* otherContainer = firstIsA ? containerB : containerA;
    // With an empty first list no pair is possible and the other body's children are not visited.
    // A small block is still allocated to take the end markers and to keep the frees below the
    // same for both cases.
    int secondBytes = 128, numSecond = 0;
    AabbInt* second;
    if (numFirst == 0)
        second = static_cast<AabbInt*>(stack().allocateBlock(secondBytes));
    else
    {
        const int capacity = capacityOf(otherBody, otherContainer);
        secondBytes = aabbBytes(capacity);
        second = static_cast<AabbInt*>(stack().allocateBlock(secondBytes));
        numSecond =
            zvpCollectionCollectionAgent3_calcChildAabbs(second, otherBody, ZV_NULL, otherContainer, pin, capacity);
    }
    // A wrapped convex body belongs on the branch without trees. If B's tree were queried, the
    // wrapper would end up in the second list, which is built without the override body.
    if (!firstIsA && input.m_overrideBodyA)
        ZV_ASSERT(0xAD634323, false,
                  "When called from the zvpCollectionAgent3::process(), this function can only handle list vs list "
                  "shapes (no bvTrees).");
    pad(first, numFirst);
    pad(second, numSecond);

    ZV_TIMER_SPLIT_LIST("St1-Axis");
    int skipped = 0;
    int n = 0;
    if (numFirst && numSecond)
    {
        // The sweep writes its first argument's keys as A's, so the lists are put back in body
        // order whichever was built first.
        const AabbInt* listA = firstIsA ? first : second;
        const AabbInt* listB = firstIsA ? second : first;
        n = zv1AxisSweep::collideAB(listA, firstIsA ? numFirst : numSecond, listB, firstIsA ? numSecond : numFirst,
                                    reinterpret_cast<zvKeyPair*>(pairsOut), ZV_COLLECTION_AGENT3_MAX_KEY_PAIRS,
                                    skipped);
    }
    // The reverse of the allocation order, as the LIFO stack needs. The pairs lie in the caller's
    // buffer and are unaffected.
    stack().freeBlock(second, secondBytes);
    stack().freeBlock(first, firstBytes);

    if (n)
    {
        // Written as (key of A, key of B), the pairs (2,5), (1,7), (0,5) become (0,5), (2,5),
        // (1,7).
        ZV_TIMER_SPLIT_LIST("StSortKeyPairs");
        ZV_MONITOR_ADD_VALUE("MiNumKeyPairs", n);
        // The one-to-n machine keeps its entries by key of B, then key of A.
        if (n > 1)
            std::sort(pairsOut, pairsOut + n,
                      [](const zvpShapeKeyPair& a, const zvpShapeKeyPair& b) {
                          return a.m_shapeKeyB != b.m_shapeKeyB ? a.m_shapeKeyB < b.m_shapeKeyB
                                                                : a.m_shapeKeyA < b.m_shapeKeyA;
                      });
    }
    // On overflow the excess is reported and the step goes on with the pairs that were kept. As n
    // never exceeds the limit, the terminator still fits in the caller's extra entry.
    if (skipped)
        ZV_ASSERT(0xAD9755BC, false, "Num zvpShapeKeyPairs exceeded");
    pairsOut[n].m_shapeKeyA = ZV_INVALID_SHAPE_KEY;
    pairsOut[n].m_shapeKeyB = ZV_INVALID_SHAPE_KEY;
    ZV_TIMER_END_LIST();
    return n;
}

zvpAgentData* zvpCollectionCollectionAgent3_process(const zvpAgent3ProcessInput& input, zvpAgentEntry*,
                                                    zvpAgentData* data, zvVector4f*, zvpProcessCollisionOutput& output)
{
    ZV_TIMER_BEGIN_LIST("LtProcessCollColl", "StInit");
    const zvpShapeContainer* containerA = input.m_bodyA->getShape()->getContainer();
    const zvpShapeContainer* containerB = input.m_bodyB->getShape()->getContainer();
    // Allocated before findKeyPairs takes its own stack blocks and freed after the machine has
    // read the pairs, which keeps the nesting intact.
    zvpShapeKeyPair* pairs = static_cast<zvpShapeKeyPair*>(stack().allocateBlock(PAIR_BUFFER_BYTES));
    ZV_TIMER_SPLIT_LIST("Stquery");
    const int n = zvpCollectionCollectionAgent3_findKeyPairs(input, containerA, containerB, pairs);
    zvpAgent1nTrack& track = zvpMidphaseAgent3_getData(data)->m_agent1nTrack;
    if (input.m_overrideBodyA)
    {
        ZV_TIMER_SPLIT_LIST("Stshrink");
        zvpShapeKey* keys = zvpMidphaseAgent3_allocateKeys(n);
        // Runs to n inclusive so that the terminator is copied too: pairs with B keys 3 and 8 give
        // 3, 8, ZV_INVALID_SHAPE_KEY. A's key is the same in each pair, so dropping it loses
        // nothing.
        for (int i = 0; i <= n; ++i)
            keys[i] = pairs[i].m_shapeKeyB;
        zvpAgent3ProcessInput in = input;
        // The machine must see the real convex body and not the temporary wrapper, which is gone
        // after this step. The override is cleared because it has now been resolved.
        in.m_bodyA = input.m_overrideBodyA;
        in.m_overrideBodyA = ZV_NULL;
        ZV_TIMER_SPLIT_LIST("Stprocess");
        zvAgent1nMachine_ProcessSingle(track, in, containerB, keys, output);
        zvpMidphaseAgent3_freeKeys(keys, n);
    }
    else
    {
        ZV_TIMER_SPLIT_LIST("Stprocess");
        zvAgent1nMachine_ProcessDouble(track, input, containerA, containerB, pairs, output);
    }
    stack().freeBlock(pairs, PAIR_BUFFER_BYTES);
    ZV_TIMER_END_LIST();
    return zvpMidphaseAgent3_getEnd(data);
}

void zvpCollectionCollectionAgent3_updateFilter(zvpAgentEntry*, zvpAgentData* data, const zvpCdBody& bodyA,
                                                const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                                zvpContactMgr* mgr, zvpConstraintOwner* owner)
{
    zvpAgent1nMachine_VisitorInput v;
    v.m_bodyA = &bodyA;
    v.m_collectionBodyB = &bodyB;
    v.m_containerShapeA = bodyA.getShape()->getContainer();
    v.m_containerShapeB = bodyB.getShape()->getContainer();
    v.m_input = &input;
    v.m_contactMgr = mgr;
    v.m_constraintOwner = owner;
    // The pairwise variant matches the tracks that ProcessDouble fills, where an entry is
    // identified by a key of A and a key of B; hence both containers are supplied.
    zvAgent1nMachine_UpdateFilterDouble(zvpMidphaseAgent3_getData(data)->m_agent1nTrack, v);
}

void zvpCollectionCollectionAgent3_registerAgent3(zvpCollisionDispatcher* dispatcher)
{
    zvpCollisionDispatcher::Agent3Funcs f =
        zvpMidphaseAgent3_makeFuncs(zvpCollectionCollectionAgent3_process, zvpCollectionCollectionAgent3_updateFilter);
    dispatcher->registerAgent3(f, zvcdShapeType::BV_TREE, zvcdShapeType::BV_TREE);
    // Set only after the first registration, so the tree-tree entry goes in without the two flags
    // and the three following ones carry them. Both mixed orders are registered explicitly.
    f.m_ignoreSymmetricVersion = 1;
    f.m_reusePreviousEntry = 1;
    dispatcher->registerAgent3(f, zvcdShapeType::COLLECTION, zvcdShapeType::BV_TREE);
    dispatcher->registerAgent3(f, zvcdShapeType::BV_TREE, zvcdShapeType::COLLECTION);
    dispatcher->registerAgent3(f, zvcdShapeType::COLLECTION, zvcdShapeType::COLLECTION);
    dispatcher->m_midphaseAgent3Registered = 1;
    g_zvpCollectionCollectionAgent3Registered = true;
}
