/*
 * Keeps the list of collidables that overlap a world-space box and runs ray and linear casts
 * against that list. Pair dispatch adds and removes entries, overlap listeners may refuse an
 * addition, and a changed list stays marked dirty until ensureDeterministicOrder sorts it. setAabb
 * stores the box and has the base class move it in the broadphase, which is what brings the list
 * up to date. The casts read the list as it stands, so the box has to be moved before a new region
 * is queried.
 */
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Shape/Query/zvpLinearCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastOutput.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

namespace
{
    constexpr int XYZ = zvVector4ComparisonMask::MASK_XYZ;

    // Compares handle ids rather than addresses, so the sorted order does not depend on where
    // collidables were allocated. Both pointers are dereferenced and must not be null.
    ZV_FORCE_INLINE bool byHandleId(const zvpCollidable* a, const zvpCollidable* b)
    {
        return a->getBroadPhaseHandle()->m_id < b->getBroadPhaseHandle()->m_id;
    }
} // namespace

// The base gets a null shape because the box alone defines this phantom. The list starts empty and
// therefore counts as sorted.
zvpAabbPhantom::zvpAabbPhantom(const zvAabb& aabb, zvUint32 collisionFilterInfo)
    : zvpPhantom(ZV_NULL), m_aabb(aabb), m_orderDirty(false)
{
    ZV_ASSERT(0x16b2d783, m_aabb.isValid(), "m_aabb.isValid()");
    m_collidable.getBroadPhaseHandle()->setCollisionFilterInfo(collisionFilterInfo);
}

// Room is reserved before the listeners are asked, so once they accept, the unchecked push cannot
// run out of space. When the reservation fails the listeners hear nothing; when they reject, the
// collidable stays unlisted.
void zvpAabbPhantom::addOverlappingCollidable(zvpCollidable* collidable)
{
    checkWriteAccess();
    if (!takeOverlapRoom(m_overlappingCollidables) || fireCollidableAdded(collidable) == ZV_COLLIDABLE_REJECT)
        return;
    m_overlappingCollidables.pushBackUnchecked(collidable);
    m_orderDirty = true;
}

bool zvpAabbPhantom::isOverlappingCollidableAdded(const zvpCollidable* collidable) const
{
    checkReadAccess();
    return m_overlappingCollidables.indexOf(const_cast<zvpCollidable*>(collidable)) >= 0;
}

// The event goes out before the entry is taken off, so a listener still finds the collidable in
// the list. It is also sent for a collidable that was never listed, for instance one rejected on
// entry, with the presence flag false.
void zvpAabbPhantom::removeOverlappingCollidable(zvpCollidable* collidable)
{
    checkWriteAccess();
    const int i = m_overlappingCollidables.indexOf(collidable);
    fireCollidableRemoved(collidable, i >= 0);
    if (i >= 0)
    {
        m_overlappingCollidables.removeAt(i);
        m_orderDirty = true;
    }
}

// Entries with handle ids 7, 3, 5 become 3, 5, 7. The ray casts walk the list backwards and would
// then visit 7, 5, 3, while linearCast visits 3, 5, 7.
void zvpAabbPhantom::ensureDeterministicOrder()
{
    if (!m_orderDirty)
        return;
    zvAlgorithm::sort(m_overlappingCollidables.begin(), m_overlappingCollidables.getSize(), byHandleId);
    m_orderDirty = false;
}

// The copy is built from the box and filter info alone, so it begins with an empty overlap list
// and fills it only once it is in a world itself.
zvpPhantom* zvpAabbPhantom::clone() const
{
    checkReadAccess();
    zvpAabbPhantom* copy = new zvpAabbPhantom(m_aabb, m_collidable.getBroadPhaseHandle()->getCollisionFilterInfo());
    copyListenersAndProperties(*copy);
    return copy;
}

void zvpAabbPhantom::deallocateInternalArrays()
{
    checkWriteAccess();
    if (!m_overlappingCollidables.isEmpty())
        ZV_WARN(0x234f224e, "Phantom at address " << static_cast<const void*>(this)
                                                  << " has non-zero m_overlappingCollidables array.\nPlease call "
                                                     "in-place destructor to deallocate.\n");
    else
        m_overlappingCollidables.clearAndDeallocate();
    zvpPhantom::deallocateInternalArrays();
}

// The box is stored at once, but the base queues the broadphase move while the world is locked.
// Until that runs, getAabb returns the new box while the overlap list still belongs to the old
// one.
void zvpAabbPhantom::setAabb(const zvAabb& aabb)
{
    checkWriteAccess();
    m_aabb = aabb;
    ZV_ASSERT(0x270ca8e7, m_aabb.isValid(), "m_aabb.isValid()");
    updateBroadPhase(m_aabb);
}

namespace
{
    /// The checks both ray forms make; the ray is cast whatever they find.
    void checkRay(const zvAabb& aabb, const zvpWorldRayCastInput& input, zvUint32 outsideId)
    {
        ZV_ASSERT(0x16656fd2, input.m_from.isOk<3>(), "Input 'from' vector is invalid.");
        ZV_ASSERT(0x1d9b6f86, input.m_to.isOk<3>(), "Input 'to' vector is invalid.");
        // A box is convex, so holding both end points means holding the whole segment. A ray from
        // (0,5,0) to (4,1,0) gives lo (0,1,0) and hi (4,5,0), which must lie within m_min and
        // m_max. The fourth component is masked out of the comparison.
        zvVector4f lo, hi;
        lo.setMin(input.m_from, input.m_to);
        hi.setMax(input.m_from, input.m_to);
        ZV_ASSERT(outsideId, aabb.m_min.lessEqual(lo).allAreSet<XYZ>() && hi.lessEqual(aabb.m_max).allAreSet<XYZ>(),
                  "The AABB of the zvpAabbPhantom does not include the ray. Did you forget to call setAabb");
    }

    /// Calls cast(shape input, collidable) for every listed collidable with a
    /// shape, last to first, the ray moved into the collidable's frame.
    template <typename Cast>
    void castThroughList(const zvpWorld* world, const zvArray<zvpCollidable*>& list, const zvpWorldRayCastInput& input,
                         Cast cast)
    {
        // One input serves the whole walk: the filter fields are set once, while the end points
        // and the collidable are overwritten for each entry.
        zvpShapeRayCastInput shapeInput;
        shapeInput.m_filterInfo = input.m_filterInfo;
        shapeInput.m_userData = input.m_userData;
        if (input.m_enableShapeCollectionFilter && world != ZV_NULL && world->m_collisionFilter != ZV_NULL)
            shapeInput.m_rayShapeCollectionFilter = world->m_collisionFilter;
        for (int i = list.getSize() - 1; i >= 0; --i)
        {
            const zvpCollidable* collidable = list[i];
            if (collidable == ZV_NULL || collidable->getShape() == ZV_NULL)
                continue;
            const zvTransformf& transform = collidable->getTransform();
            // Both ends go through the inverse transform, so the shape is tested in its own space.
            // With an unrotated collidable at (10,0,0), a ray from (8,0,0) to (12,0,0) becomes
            // (-2,0,0) to (2,0,0). A rigid transform keeps lengths, so hit fractions stay
            // comparable between collidables.
            shapeInput.m_from.setTransformedInversePos(transform, input.m_from);
            shapeInput.m_to.setTransformedInversePos(transform, input.m_to);
            shapeInput.m_collidable = collidable;
            cast(shapeInput, collidable);
        }
    }
} // namespace

// The same output is handed to each shape in turn, and the root collidable is replaced whenever a
// shape reports a hit. Ending with the closest hit therefore relies on shapes reporting only hits
// nearer than the one already held. The output must arrive reset, since a leftover root would be
// taken for a hit of this ray.
void zvpAabbPhantom::castRay(const zvpWorldRayCastInput& input, zvpWorldRayCastOutput& output) const
{
    checkReadAccess();
    ZV_ASSERT(0x1344cc46, output.m_rootCollidable == ZV_NULL, "Your output has not been reset");
    checkRay(m_aabb, input, 0x26c49b67);
    ZV_TIMER_BEGIN("TtrcPhantom");
    castThroughList(m_world, m_overlappingCollidables, input,
                    [&output](const zvpShapeRayCastInput& in, const zvpCollidable* collidable)
                    {
                        if (collidable->getShape()->castRay(in, output))
                            output.m_rootCollidable = collidable;
                    });
    if (output.m_rootCollidable != ZV_NULL)
    {
        // The normal is still in the frame of the collidable that was hit. It is turned once,
        // after the walk, when the final root is known; a direction needs the rotation but not the
        // translation.
        const zvVector4f local = output.m_normal;
        output.m_normal.setRotatedDir(output.m_rootCollidable->getTransform().getRotation(), local);
    }
    ZV_TIMER_END();
}

// Normals are not rotated here as in the other form; the collidable is passed along with the
// collector instead.
void zvpAabbPhantom::castRay(const zvpWorldRayCastInput& input, zvpRayHitCollector& collector) const
{
    checkReadAccess();
    ZV_ASSERT(0x5fc4e16f, collector.m_earlyOutHitFraction == 1.0f, "Your collector is not reset");
    checkRay(m_aabb, input, 0x7a3770bc);
    ZV_TIMER_BEGIN("TtrcPhantom");
    castThroughList(m_world, m_overlappingCollidables, input,
                    [&collector](const zvpShapeRayCastInput& in, const zvpCollidable* collidable)
                    { collidable->getShape()->castRayWithCollector(in, *collidable, collector); });
    ZV_TIMER_END();
}

void zvpAabbPhantom::linearCast(const zvpCollidable* toBeCast, const zvpLinearCastInput& input,
                                zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector) const
{
    checkReadAccess();
    if (toBeCast == ZV_NULL)
    {
        ZV_ASSERT(0xdbc00004, false, "zvpCollidable toBeCast is null.");
        return;
    }
    const zvpWorld* world = m_world;
    // A null world yields a null dispatcher, so the test below returns before it reaches
    // world->m_collisionInput.
    const zvpCollisionDispatcher* dispatcher = world ? world->m_collisionDispatcher : ZV_NULL;
    const zvpCollisionFilter* filter = world ? world->m_collisionFilter : ZV_NULL;
    ZV_ASSERT(0xdbc00001, dispatcher != ZV_NULL, "World's collision dispatcher is null.");
    ZV_ASSERT(0xdbc00002, filter != ZV_NULL, "World's collision filter is null");
    if (dispatcher == ZV_NULL || filter == ZV_NULL || world->m_collisionInput == ZV_NULL ||
        toBeCast->getShape() == ZV_NULL)
        return;

    // The early returns all lie above this line, which keeps the timer's begin and end paired.
    ZV_TIMER_BEGIN("TtzvpAabbPhantom::linearCast");
    zvpLinearCastCollisionInput castInput;
    static_cast<zvpCollisionInput&>(castInput) = *world->m_collisionInput;
    zvVector4f path;
    // The path is the displacement from the current position: a body at (1,0,0) with m_to at
    // (4,0,0) sweeps along (3,0,0). Its rotation plays no part.
    path.setSub(input.m_to, toBeCast->getTransform().getTranslation());
    castInput.setPathAndTolerance(path, input.m_startPointTolerance);
    castInput.m_maxExtraPenetration = input.m_maxExtraPenetration;
    castInput.m_config = world->m_collisionInput->m_config;

    const int typeA = toBeCast->getShape()->getType();
    for (int i = 0; i < m_overlappingCollidables.getSize(); i++)
    {
        const zvpCollidable* collidable = m_overlappingCollidables[i];
        if (collidable == ZV_NULL)
        {
            ZV_ASSERT(0xdbc00003, false, "An overlapping collidable is null.");
            continue;
        }
        // The cast collidable may itself be in the overlap list, so it is skipped explicitly.
        if (!filter->isCollisionEnabled(*toBeCast, *collidable) || collidable->getShape() == ZV_NULL ||
            collidable == toBeCast)
            continue;
        // The cast routine depends on both shape types, so it is looked up for each entry; no
        // agent is kept between calls.
        const zvpCollisionDispatcher::LinearCastFunc cast =
            dispatcher->getAgent2Funcs(typeA, collidable->getShape()->getType(), false).m_linearCastFunc;
        cast(*toBeCast, *collidable, castInput, castCollector, startCollector);
    }
    ZV_TIMER_END();
}
