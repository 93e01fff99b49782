/*
 * Implements what phantoms share: listener bookkeeping, event delivery and movement in the
 * broadphase. A move asks the broadphase for gained and lost pairs, hands them to the world's pair
 * dispatcher, and refreshes the collidable's bounding volume data. Derived phantoms keep the
 * overlap list themselves and call back here to collect the listeners' verdict or announce a
 * removal. Moves requested while the world is locked are queued.
 */
#include <Rigidsim/Dynamics/Phantom/zvpPhantom.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Util/zvpWarnOnce.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpCallbackPass.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityAabbUtil.h>
#include <Rigidsim/Dynamics/Phantom/zvpPhantomWorldOperations.h>
#include <Rigidsim/Dynamics/World/Listener/zvpPhantomListener.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

namespace
{
    constexpr const char* s_twiceText = "You cannot add a listener twice to a phantom";
    constexpr const char* s_neverAddedText = "Tried to remove a listener which was never added";

    // The assert does not stop the insertion. A listener added twice hears each event twice and
    // needs two removals.
    template <typename T> void addListener(zvArray<T*>& listeners, T* listener, zvUint32 id)
    {
        ZV_ASSERT(id, listeners.indexOf(listener) < 0, s_twiceText);
        listeners.pushBack(listener);
    }

    template <typename T> void removeListener(zvArray<T*>& listeners, T* listener, zvUint32 id)
    {
        const int i = listeners.indexOf(listener);
        if (i < 0)
        {
            ZV_ASSERT(id, false, s_neverAddedText);
            return;
        }
        // Closes the gap without reordering, because the order of the overlap listeners decides
        // who is asked first.
        listeners.removeAtAndCopy(i);
    }

    template <typename T>
    void deallocateListeners(const zvpPhantom* phantom, zvArray<T*>& listeners, zvUint32 id, const char* name)
    {
        if (!listeners.isEmpty())
            ZV_WARN(id, "Phantom at address " << static_cast<const void*>(phantom) << " has non-zero " << name
                                              << " array.\nPlease call in-place destructor to deallocate.\n");
        else
            listeners.clearAndDeallocate();
    }

    typedef zvLocalArray<zvpBroadPhaseHandlePair> PairArray;

    // The dispatcher walks the result as typed pairs, so the typed pair must have the same size
    // and layout as the base pair.
    ZV_FORCE_INLINE zvpTypedBroadPhaseHandlePair* typed(zvArray<zvpBroadPhaseHandlePair>& pairs)
    {
        return static_cast<zvpTypedBroadPhaseHandlePair*>(pairs.begin());
    }
} // namespace

// Runs for each phantom constructed from a shape, so install() has to tolerate repeated calls.
zvpPhantom::zvpPhantom(const zvpShape* shape) : zvpWorldObject(shape, BROAD_PHASE_PHANTOM)
{
    // Whatever queues a phantom operation first made a phantom.
    zvpPhantomWorldOperations::install();
}

// By now the derived object has been destroyed. A listener may use the base members, but must not
// call getPhantomType, calcAabb or another function that is pure virtual in this class.
zvpPhantom::~zvpPhantom()
{
    checkWriteAccess();
    zvpCallbackPass::run(m_phantomListeners, "TtphntDelCb",
                         [this](zvpPhantomListener* l) { l->phantomDeletedCallback(this); });
}

void zvpPhantom::deallocateInternalArrays()
{
    checkWriteAccess();
    deallocateListeners(this, m_overlapListeners, 0x234f224e, "m_overlapListeners");
    deallocateListeners(this, m_phantomListeners, 0x234f224f, "m_phantomListeners");
}

void zvpPhantom::addPhantomOverlapListener(zvpPhantomOverlapListener* listener)
{
    checkWriteAccess();
    addListener(m_overlapListeners, listener, 0x5d027d23);
}

void zvpPhantom::removePhantomOverlapListener(zvpPhantomOverlapListener* listener)
{
    checkWriteAccess();
    removeListener(m_overlapListeners, listener, 0x5478016a);
}

void zvpPhantom::addPhantomListener(zvpPhantomListener* listener)
{
    checkWriteAccess();
    addListener(m_phantomListeners, listener, 0x782c270a);
}

void zvpPhantom::removePhantomListener(zvpPhantomListener* listener)
{
    checkWriteAccess();
    removeListener(m_phantomListeners, listener, 0x5b2f9aa5);
}

// The three life cycle events use the compacting pass, whereas the overlap events use the plain
// one and leave the clean-up to updateBroadPhase.
void zvpPhantom::firePhantomAdded()
{
    checkReadAccess();
    zvpCallbackPass::runAndCompact(m_phantomListeners, "TtphntAddCb",
                                   [this](zvpPhantomListener* l) { l->phantomAddedCallback(this); });
}

void zvpPhantom::firePhantomRemoved()
{
    checkReadAccess();
    zvpCallbackPass::runAndCompact(m_phantomListeners, "TtphntRemCb",
                                   [this](zvpPhantomListener* l) { l->phantomRemovedCallback(this); });
}

void zvpPhantom::firePhantomShapeSet()
{
    checkReadAccess();
    zvpCallbackPass::runAndCompact(m_phantomListeners, "TtsetShapeCb",
                                   [this](zvpPhantomListener* l) { l->phantomShapeSetCallback(this); });
}

// The constant false lets takeOverlapRoom end its || with this call: a successful reserve gives
// true and never gets here, a failed one warns and gives false.
bool zvpPhantom::refuseOverlap()
{
    ZV_WARN(0x5A17E0E2, "Out of memory listing a phantom's overlap: it is not kept.");
    return false;
}

// All listeners share one event whose result starts as accept, so a phantom without listeners
// accepts everything. A later listener sees, and can overwrite, what an earlier one decided.
zvpCollidableAccept zvpPhantom::fireCollidableAdded(const zvpCollidable* collidable)
{
    zvpCollidableAddedEvent event = {this, collidable, ZV_COLLIDABLE_ACCEPT};
    zvpCallbackPass::run(m_overlapListeners, "TtcolAddCb",
                         [&event](zvpPhantomOverlapListener* l) { l->collidableAddedCallback(event); });
    return event.m_result;
}

// The event is const: unlike an addition, a removal cannot be refused.
void zvpPhantom::fireCollidableRemoved(const zvpCollidable* collidable, bool wasPresent)
{
    const zvpCollidableRemovedEvent event = {this, collidable, wasPresent};
    zvpCallbackPass::run(m_overlapListeners, "TtcolRemCb",
                         [&event](zvpPhantomOverlapListener* l) { l->collidableRemovedCallback(event); });
}

// Assignment replaces whatever the clone held. The arrays contain pointers, so both phantoms then
// notify the same listener objects.
void zvpPhantom::copyListenersAndProperties(zvpPhantom& clone) const
{
    clone.m_overlapListeners = m_overlapListeners;
    clone.m_phantomListeners = m_phantomListeners;
    clone.m_properties = m_properties;
}

void zvpPhantom::updateBroadPhase(const zvAabb& aabb)
{
    zvpWorld* world = m_world;
    if (world == ZV_NULL)
        return;
    if (world->areCriticalOperationsLockedForPhantoms())
    {
        zvpWorldOperation op =
            zvpPhantomWorldOperations::makeOperation(zvpWorldOperation::UPDATE_PHANTOM_BROAD_PHASE, this);
        static_assert(sizeof(zvAabb) == zvpWorldOperation::BLOCK_SIZE, "the queue copies the box as one block");
        // Only the address is set here; queueOperation copies the box, so the caller's aabb need
        // not outlive this call.
        op.m_pointer = &aabb;
        world->queueOperation(op);
        return;
    }
    world->checkReadWrite();
    // Pair dispatch below can call listeners. Holding the lock makes critical operations they
    // request wait until the unlock at the end, instead of changing the broadphase in the middle
    // of this update.
    world->lockCriticalOperations();
    zvpBroadPhase* broadPhase = world->m_broadPhase;
    if (broadPhase != ZV_NULL)
    {
        // Sized from the world's setting so that a usual move needs no reallocation. More pairs
        // still fit, at the cost of the warning below.
        PairArray newPairs(world->m_broadPhaseUpdateSize);
        PairArray delPairs(world->m_broadPhaseUpdateSize);
        broadPhase->lock();
        zvpBroadPhaseHandle* handle = m_collidable.getBroadPhaseHandle();
        broadPhase->updateAabbs(&handle, &aabb, 1, newPairs, delPairs);
        if (newPairs.wasReallocated() || delPairs.wasReallocated())
            ZVP_WARN_ONCE(0x38d14fb1, "Performance warning: big number of AABB overlaps in the broadphase caused "
                                      "reallocation - consider increasing zvpWorldCinfo::m_broadPhaseQuerySize");
        if (!newPairs.isEmpty() || !delPairs.isEmpty())
        {
            // Must precede both dispatch calls, so that a pair present in both lists is not
            // announced as lost and gained in one move.
            zvpTypedBroadPhaseDispatcher::removeDuplicates(newPairs, delPairs);
            if (const zvpTypedBroadPhaseDispatcher* dispatcher = world->m_broadPhaseDispatcher)
            {
                // Losses are dispatched before gains and without the filter, so a pair leaves even
                // if the filter would refuse it today. Only additions are filtered.
                dispatcher->removePairs(typed(delPairs), delPairs.getSize());
                dispatcher->addPairs(typed(newPairs), newPairs.getSize(), world->m_collisionFilter);
            }
            // Done once after the whole batch, when no pass over the overlap listeners from this
            // dispatch is still running.
            zvpCallbackPass::removeNullListeners(m_overlapListeners);
        }
        broadPhase->unlock();
    }
    // Sits outside the broadphase block, so the bounding volume data follows the box even in a
    // world without a broadphase. It also precedes the unlock, so pending operations find it up to
    // date.
    calcExpandedAabb(aabb);
    world->unlockAndAttemptToExecutePendingOperations();
}

// Needs the world's quantisation info; without it the old data stays in place. The alignment test
// wants an address divisible by 16: one ending in 0x40 passes, one ending in 0x48 asserts.
void zvpPhantom::calcExpandedAabb(const zvAabb& aabb)
{
    checkWriteAccess();
    ZV_ASSERT(0x7f7a2b8a, (reinterpret_cast<zvUlong>(this) & 0xF) == 0, "Unaligned bounding volume data!");
    const zvpWorld* world = m_world;
    if (world == ZV_NULL || world->m_collisionInput == ZV_NULL)
        return;
    world->checkReadOnly();
    // The same box is passed twice, so nothing is added for motion or margin.
    zvpEntityAabbUtil::encodeAabbs(world->m_collisionInput->m_aabb32Info, aabb, aabb,
                                   m_collidable.m_boundingVolumeData);
}
