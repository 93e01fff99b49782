/*
 * Computes broadphase boxes for moving bodies: a tight box at the current pose and an expanded one
 * covering the step's motion, both quantised to an integer grid. updateAabbs feeds each entity to
 * updateCollidableAabb, which either boxes the shape as a whole or boxes each child and merges the
 * results. Both paths end in encode, which stores the tight box in full and the expansion as one
 * byte per side with a common shift. Child records are left sorted by minimum x. A non-finite
 * motion skips all of this and keeps the previous box.
 */
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityAabbUtil.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/LocalArray/zvLocalBuffer.h>
#include <Common/Base/Math/Aabb/zvAabbUtil.h>
#include <Common/Base/Math/SweptTransform/zvMotionState.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Geometry/Internal/Types/zvcdShape.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeBufferStorage.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>

#include <bit>
#include <cstring>

namespace
{
    constexpr int XYZ = zvVector4ComparisonMask::MASK_XYZ;

    /// The largest grid coordinate, 0x7FFE0000: it converts to float exactly.
    const zvReal s_gridMax = std::bit_cast<zvReal>(0x4EFFFC00u);

    // Sorting these small pairs avoids moving whole records and keys about; m_index then tells
    // where to fetch both from.
    struct SortPair
    {
        zvUint32 m_minX;
        zvUint32 m_index;
    };

    /// Reported once per run: a body whose motion went non-finite.
    constexpr zvUint32 NON_FINITE_MOTION_WARNING = 0x2D7C6A11;

    // The two swept rotations are quaternions, so all four components are tested; for the other
    // vectors only x, y and z matter.
    bool isFinite(const zvMotionState& ms)
    {
        const zvSweptTransformf& s = ms.m_sweptTransform;
        const zvRotationf& r = ms.m_transform.getRotation();
        return ms.m_transform.getTranslation().isFinite<3>() && r.getColumn<0>().isFinite<3>() &&
               r.getColumn<1>().isFinite<3>() && r.getColumn<2>().isFinite<3>() && s.m_centerOfMass0.isFinite<3>() &&
               s.m_centerOfMass1.isFinite<3>() && s.m_rotation0.m_vec.isFinite<4>() &&
               s.m_rotation1.m_vec.isFinite<4>();
    }

    /// A non-finite motion has no box: the collidable keeps the one it had, so the broadphase keeps its entry
    /// where it was and nothing else sees the body move. A box invalidated meanwhile keeps its y and z and
    /// lies on the grid's lowest x.
    void keepBox(zvpCollidable& collidable)
    {
        zvpCollidableBoundingVolumeData& data = collidable.m_boundingVolumeData;
        if (!data.isValid())
        {
            data.m_min[0] = 0;
            data.m_max[0] = 0;
        }
        zvError* error = zvError::getInstancePtr();
        // With no error handler, or once the warning has been switched off, the body is not even
        // looked up.
        if (error == ZV_NULL || !error->isEnabled(int(NON_FINITE_MOTION_WARNING)))
            return;
        const zvpRigidBody* body = zvpGetRigidBody(&collidable);
        ZV_WARN(NON_FINITE_MOTION_WARNING, "The motion of body " << (body ? body->getUid() : 0)
                                                                 << " is not finite: it keeps its last broadphase "
                                                                    "box and does not collide until it is finite "
                                                                    "again");
        // Switching the id off is what limits the report to once; it silences the warning for
        // every other body too.
        error->setEnabled(int(NON_FINITE_MOTION_WARNING), false);
    }

    ZV_FORCE_INLINE void checkValid(const zvAabb& box)
    {
        ZV_ASSERT(0x4868f301, box.isValid(), "AABB was invalid. (Contains a NaN or min > max)");
    }

    /// truncate(clamp((x + offset) x scale, 0, grid max)); NaN lanes give 0.
    ZV_FORCE_INLINE __m128i quantise(const zvVector4f& x, const zvVector4f& offset, const zvVector4f& scale)
    {
        // Operand order matters: _mm_max_ps returns its second operand when either one is NaN, so
        // a NaN lane becomes 0 here. Swapped, the NaN would reach _mm_min_ps and come out as the
        // grid maximum.
        __m128 v = _mm_mul_ps(_mm_add_ps(x.m_quad, offset.m_quad), scale.m_quad);
        v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(s_gridMax));
        // The clamp has to come first, because a float of 2^31 or more would convert to
        // 0x80000000.
        return _mm_cvttps_epi32(v);
    }

    /// Target is zvAabbUint32 or the collidable's bounding volume data: both
    /// start with the same fields.
    template <typename Target>
    void encode(const zvpCollisionInput::Aabb32Info& info, const zvAabb& unexpanded, const zvAabb& expanded,
                Target& out)
    {
        checkValid(unexpanded);
        // Minima use the low offset and maxima the high one. Truncation rounds both ends down, so
        // any upward rounding of the maxima has to come from the high offset.
        const __m128i aMin = quantise(unexpanded.m_min, info.m_bitOffsetLow, info.m_bitScale);
        const __m128i aMax = quantise(unexpanded.m_max, info.m_bitOffsetHigh, info.m_bitScale);
        checkValid(expanded);
        const __m128i eMin = quantise(expanded.m_min, info.m_bitOffsetLow, info.m_bitScale);
        const __m128i eMax = quantise(expanded.m_max, info.m_bitOffsetHigh, info.m_bitScale);

        // x, y, z only: the w lanes are cleared before the differences are combined.
        const __m128i xyz = _mm_setr_epi32(-1, -1, -1, 0);
        // Each difference is how far the expanded box reaches beyond the tight one on that side,
        // so none may be negative.
        const __m128i dMin = _mm_and_si128(_mm_sub_epi32(aMin, eMin), xyz);
        const __m128i dMax = _mm_and_si128(_mm_sub_epi32(eMax, aMax), xyz);
        __m128i any = _mm_or_si128(dMin, dMax);
        // Folds the upper two lanes onto the lower two, then lane 1 onto lane 0. Lane 0 ends up
        // with the OR of all six differences, whose highest set bit is that of the largest one.
        any = _mm_or_si128(any, _mm_shuffle_epi32(any, _MM_SHUFFLE(1, 0, 3, 2)));
        any = _mm_or_si128(any, _mm_shuffle_epi32(any, _MM_SHUFFLE(2, 3, 0, 1)));
        const zvUint32 all = zvUint32(_mm_cvtsi128_si32(any));
        // Grid coordinates stay below 2^31, so a set top bit can only come from a negative
        // difference.
        ZV_ASSERT(0xf0ed3454, (all & 0x80000000u) == 0, "Your expanded AABB is smaller than the unexpanded AABB");

        // The smallest shift that fits the largest difference into a byte, so no
        // shifted difference exceeds 255.
        const int shift = (32 - std::countl_zero(all | 0xFFu)) - 8;
        // OR-ing in 0xFF keeps the shift from going below 0. A largest difference of 1000 takes 10
        // bits, so the shift is 2 and the stored byte is 250; differences up to 255 are stored
        // unshifted.
        const __m128i count = _mm_cvtsi32_si128(shift);
        // The minimum side lands in bytes 0 to 3 and the maximum side in bytes 4 to 7, which is
        // why the loop reads bytes[4 + i]. No value exceeds 255, so neither pack saturates.
        const __m128i words = _mm_packs_epi32(_mm_srl_epi32(dMin, count), _mm_srl_epi32(dMax, count));
        alignas(16) zvUint8 bytes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(words, words));
        alignas(16) zvUint32 lo[4], hi[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lo), aMin);
        _mm_store_si128(reinterpret_cast<__m128i*>(hi), aMax);
        for (int i = 0; i < 3; i++)
        {
            out.m_min[i] = lo[i];
            out.m_max[i] = hi[i];
            out.m_expansionMin[i] = bytes[i];
            out.m_expansionMax[i] = bytes[4 + i];
        }
        out.m_expansionShift = zvUint8(shift);
    }

    void updateSingle(const zvpCollisionInput& input, zvReal halfTolerance, const zvMotionState& ms,
                      zvpCollidable& collidable)
    {
        zvAabb box;
        // The tight box is taken at m_transform; calcExpandedAabb then extends it back towards the
        // start of the step. Child records are not touched on this path.
        collidable.getShape()->getAabb(ms.m_transform, halfTolerance, box);
        zvAabb expanded;
        zvpEntityAabbUtil::calcExpandedAabb(box, ms, halfTolerance, expanded);
        ZV_ASSERT(0x5237ca31, (reinterpret_cast<zvUlong>(&collidable) & 0xF) == 0, "Unaligned bounding volume data!");
        encode(input.m_aabb32Info, box, expanded, collidable.m_boundingVolumeData);
    }

    /// A child's box at the current transform grown to cover its centre's path
    /// over the step and its turn.
    void expandChild(const zvAabb& box, const zvMotionState& ms, const zvAabbUtil::SweptAabbInput& swept,
                     zvAabb& expandedOut)
    {
        zvVector4f halfExtents;
        halfExtents.setSub(box.m_max, box.m_min);
        halfExtents.mul(zvSimdReal_Inv_2);
        zvVector4f center;
        center.setSub(box.m_min, box.m_max);
        center.mul(zvSimdReal_Inv_2);
        center.add(box.m_max);

        // Takes the child's centre into body space at the end pose and places it again at the
        // start pose, giving its position when the step began.
        zvVector4f local;
        local.setTransformedInversePos(swept.m_endTransform, center);
        zvVector4f start;
        start.setTransformedPos(swept.m_startTransform, local);
        zvVector4f lo, hi;
        lo.setMin(center, start);
        hi.setMax(center, start);
        const zvVector4f& comLocal = ms.m_sweptTransform.m_centerOfMassLocal;
        for (int i = 0; i < swept.m_numTransforms; i++)
        {
            const zvTransformf& t = swept.m_transforms[i];
            zvVector4f q;
            // Scales the centre's arm from the centre of mass by the w of the sample's
            // translation. On one axis, with the centre of mass at 1, the child's centre at 3 and
            // w at 1.5, the point is 1 + 2 x 1.5 = 4; a w of 1 leaves the centre where it is.
            q.setSub(local, comLocal);
            q.mul(t.m_translation.getW());
            q.add(comLocal);
            zvVector4f p;
            p.setTransformedPos(t, q);
            lo.setMin(lo, p);
            hi.setMax(hi, p);
        }

        // Half the box diagonal: the radius of the sphere around the child's centre that holds the
        // box however it is turned.
        const zvSimdReal rho = halfExtents.length<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
        const zvSimdReal sqrt3Minus1(std::bit_cast<zvReal>(0x3F3B67AFu));
        zvSimdReal turn;
        turn.setMin(ms.m_deltaAngle.getW(), sqrt3Minus1 * rho);
        zvVector4f grow;
        grow.setAddMul(halfExtents, zvVector4f(rho.m_real), turn);
        zvVector4f rhoAll;
        rhoAll.setAll(rho);
        // No side needs to exceed that sphere. Half extents of (3, 4, 0) give a rho of 5, so each
        // axis grows to 5 at most.
        grow.setMin(grow, rhoAll);

        lo.sub(grow);
        hi.add(grow);
        // Merging with the tight box keeps the expanded one from being smaller through rounding,
        // which encode would assert on.
        expandedOut.m_min.setMin(box.m_min, lo);
        expandedOut.m_max.setMax(box.m_max, hi);
    }

    void updateCollection(const zvpCollisionInput& input, zvReal halfTolerance, const zvMotionState& ms,
                          zvpCollidable& collidable)
    {
        const zvpShapeContainer* container = collidable.getShape()->getContainer();
        const int n = container->getNumChildShapes();
        zvLocalBuffer<zvAabbUint32> records(n);
        zvLocalBuffer<zvpShapeKey> keys(n);

        alignas(16) zvAabbUtil::SweptAabbInput swept;
        // Depends on the motion alone, so it is prepared once and shared by all children.
        zvAabbUtil::initSweptAabbInput(&ms, swept);

        zvAabb unexpanded, expanded;
        // Empty boxes start with min above max: the first child replaces them, and the test after
        // the loop can tell that there was none.
        unexpanded.setEmpty();
        expanded.setEmpty();

        // Only as many records as the buffers hold: a container yielding more
        // keys than it counts must not write past them.
        const int room = zvMin2(records.getSize(), keys.getSize());
        int numKeys = 0;
        int numRecords = 0;
        zvpShapeBufferStorage buffer;
        for (zvpShapeKey key = container->getFirstKey(); key != ZV_INVALID_SHAPE_KEY; key = container->getNextKey(key))
        {
            // Counts every key, stored or not, so the assert below notices a container that yields
            // more or fewer children than it announced.
            numKeys++;
            zvAabb box;
            container->getChildShape(key, buffer)->getAabb(ms.m_transform, halfTolerance, box);
            zvAabb childExpanded;
            expandChild(box, ms, swept, childExpanded);
            // Children beyond the buffers still widen the body's box, so it covers the whole shape
            // even when their records are dropped.
            unexpanded.includeAabb(box);
            expanded.includeAabb(childExpanded);
            if (numRecords < room)
            {
                zvAabbUint32& record = records.begin()[numRecords];
                encode(input.m_aabb32Info, box, childExpanded, record);
                // The record has room for the low byte of the key only; the full key travels in
                // the parallel array.
                record.m_shapeKeyByte = zvUint8(key);
                keys.begin()[numRecords] = key;
                numRecords++;
            }
        }

        // No child at all: the box is the centre of mass.
        const zvVector4f& com = ms.m_sweptTransform.m_centerOfMass1;
        // Compared per axis; where the box is still empty, both boxes collapse to the centre of
        // mass, so encode gets min equal to max instead of an inverted box.
        const zvVector4fComparison noChild = unexpanded.m_min.greater(unexpanded.m_max);
        unexpanded.m_min.setSelect(noChild, com, unexpanded.m_min);
        unexpanded.m_max.setSelect(noChild, com, unexpanded.m_max);
        expanded.m_min.setSelect(noChild, com, expanded.m_min);
        expanded.m_max.setSelect(noChild, com, expanded.m_max);

        ZV_ASSERT(0x46aefcee, (reinterpret_cast<zvUlong>(&collidable) & 0xF) == 0, "Unaligned bounding volume data!");
        zvpCollidableBoundingVolumeData& data = collidable.m_boundingVolumeData;
        encode(input.m_aabb32Info, unexpanded, expanded, data);

        // Only records that were written and fit the cache are sorted and stored.
        ZV_ASSERT(0xad808141, numKeys == n && numRecords == n,
                  "Attempting to sort AABB's although we failed to extract them in the first place.");
        ZV_ASSERT(0xad808142, numRecords <= data.m_capacityChildShapeAabbs,
                  "Insufficient capacity to store child shape AABBs");
        const int numStored = zvMin2(numRecords, int(data.m_capacityChildShapeAabbs));
        // Set outside the branch so that a body with nothing to store ends up with a count of 0
        // rather than its earlier one.
        data.m_numChildShapeAabbs = zvUint16(numStored);
        if (numStored > 0)
        {
            zvLocalBuffer<SortPair> pairs(numRecords);
            SortPair* p = pairs.begin();
            // Sorts every record, not just as many as fit: with five records and a capacity of
            // three, the three with the lowest minimum x are kept.
            const int numPairs = zvMin2(numRecords, pairs.getSize());
            for (int i = 0; i < numPairs; i++)
            {
                p[i].m_minX = records.begin()[i].m_min[0];
                p[i].m_index = zvUint32(i);
            }
            zvAlgorithm::sort(p, numPairs, [](const SortPair& a, const SortPair& b) { return a.m_minX < b.m_minX; });
            const int numCopied = zvMin2(numStored, numPairs);
            for (int j = 0; j < numCopied; j++)
            {
                // Record and key are fetched through the same index, so entry j of both arrays
                // describes the same child.
                data.m_childShapeAabbs[j] = records.begin()[p[j].m_index];
                data.m_childShapeKeys[j] = keys.begin()[p[j].m_index];
            }
            data.m_numChildShapeAabbs = zvUint16(numCopied);
            for (int j = 0; j + 1 < numCopied; j++)
            {
                ZV_ASSERT(0xf0341232, data.m_childShapeAabbs[j].m_min[0] <= data.m_childShapeAabbs[j + 1].m_min[0],
                          "collidable->m_boundingVolumeData.m_childShapeAabbs[i].m_min[0] <= "
                          "collidable->m_boundingVolumeData.m_childShapeAabbs[i+1].m_min[0]");
            }
        }
    }
} // namespace

// Grows the box for the turn, then for the travel. On one axis take box [4, 6], com1 5, com0 2,
// radius 2, angle 1.5 and no tolerance. The turn is 3, giving [1, 9], which the radius box [3, 7]
// cuts to [3, 7]. Travelling back by -3 then lowers only the minimum, giving [0, 7].
void zvpEntityAabbUtil::calcExpandedAabb(const zvAabb& box, const zvMotionState& ms, zvReal halfTolerance,
                                         zvAabb& expandedOut)
{
    const zvSimdReal radius(ms.m_objectRadius);
    // Angle times radius is the arc length at the farthest point, which bounds how far turning can
    // move any point of the body.
    const zvSimdReal turn = ms.m_deltaAngle.getW() * radius;
    const zvVector4f& com0 = ms.m_sweptTransform.m_centerOfMass0;
    const zvVector4f& com1 = ms.m_sweptTransform.m_centerOfMass1;

    zvVector4f half;
    half.setAll(zvSimdReal(halfTolerance) + radius);
    zvAabb radiusBox;
    radiusBox.m_min.setSub(com1, half);
    radiusBox.m_max.setAdd(com1, half);
    const bool apart =
        radiusBox.m_min.greater(box.m_max).anyIsSet<XYZ>() || box.m_min.greater(radiusBox.m_max).anyIsSet<XYZ>();
    ZV_ASSERT(0x366ca7b2, !apart,
              "Invalid Radius. Did you make changes to a shape or change its center of mass while the owner was "
              "added to the world?");

    // The turn reaches at most the radius box around the centre of mass.
    zvVector4f lo, hi;
    lo.setSub(box.m_min, turn);
    lo.setMax(lo, radiusBox.m_min);
    // If the tight box sticks out of the radius box, the clip above would cut into it; this puts
    // the side back so the result still contains the box.
    lo.setMin(lo, box.m_min);
    hi.setAdd(box.m_max, turn);
    hi.setMin(hi, radiusBox.m_max);
    hi.setMax(hi, box.m_max);

    // The move back to the step's start.
    zvVector4f back, zero, part;
    back.setSub(com0, com1);
    zero.setZero();
    // Splitting by sign moves one side per axis: a path back of (-3, 2, 0) lowers the x minimum by
    // 3 and raises the y maximum by 2.
    part.setMin(back, zero);
    lo.add(part);
    part.setMax(back, zero);
    hi.add(part);

    expandedOut.m_min = lo;
    expandedOut.m_max = hi;
    ZV_ASSERT(0xaf63e413, lo.lessEqual(box.m_min).allAreSet<XYZ>() && hi.greaterEqual(box.m_max).allAreSet<XYZ>(),
              "Expanded AABB is smaller than the unexpanded AABB.");
}

void zvpEntityAabbUtil::encodeAabbs(const zvpCollisionInput::Aabb32Info& info, const zvAabb& unexpanded,
                                    const zvAabb& expanded, zvAabbUint32& out)
{
    encode(info, unexpanded, expanded, out);
}

void zvpEntityAabbUtil::encodeAabbs(const zvpCollisionInput::Aabb32Info& info, const zvAabb& unexpanded,
                                    const zvAabb& expanded, zvpCollidableBoundingVolumeData& out)
{
    encode(info, unexpanded, expanded, out);
}

void zvpEntityAabbUtil::updateCollidableAabb(const zvpCollisionInput& input, const zvMotionState& motionState,
                                             zvpCollidable& collidable)
{
    const zvpShape* shape = collidable.getShape();
    // Without a shape there is nothing to box, and the stored volume stays as it was.
    if (shape == ZV_NULL)
    {
        return;
    }
    // Must come before any box is computed: quantise turns NaN into 0, so the body would jump to
    // the low end of the grid.
    if (!isFinite(motionState))
    {
        keepBox(collidable);
        return;
    }
    // Each body carries half, so two neighbours with a tolerance of 0.1 are padded by 0.05 each
    // and their boxes meet at the full distance.
    const zvReal halfTolerance = input.m_tolerance * 0.5f;
    // Child records need both room in the collidable and a container to walk. Static compounds
    // take the single box even when they have both.
    if (shape->getType() != zvcdShapeType::STATIC_COMPOUND &&
        collidable.m_boundingVolumeData.m_capacityChildShapeAabbs != 0 && shape->getContainer() != ZV_NULL)
    {
        updateCollection(input, halfTolerance, motionState, collidable);
    }
    else
    {
        updateSingle(input, halfTolerance, motionState, collidable);
    }
}

void zvpEntityAabbUtil::updateAabbs(const zvpCollisionInput* input, zvpEntity** entities, int numEntities)
{
    // With the checks on each body's check is a cache miss apart from the data read here: the ones a few bodies
    // on are asked for while this one is read.
    const bool checks = zvMultiThreadCheck::isGlobalActive();
    constexpr int AHEAD = 8;
    for (int i = 0; i < numEntities; i++)
    {
        zvpEntity* entity = entities[i];
        // The bound keeps the look-ahead inside the array, so the last eight entities are read
        // without a prefetch.
        if (checks && i + AHEAD < numEntities)
            __builtin_prefetch(&entities[i + AHEAD]->m_multiThreadCheck);
        entity->checkReadAccess();
        updateCollidableAabb(*input, *entity->getMotion()->getMotionState(), *entity->getCollidableRw());
    }
}

void zvpEntityAabbUtil::invalidateAabbs(zvpEntity** entities, int numEntities)
{
    for (int i = 0; i < numEntities; i++)
    {
        entities[i]->checkWriteAccess();
        // The box stays invalid until the next update writes a new one; if the motion is
        // non-finite by then, keepBox pins its x range to 0 instead.
        entities[i]->getCollidableRw()->m_boundingVolumeData.invalidate();
    }
}
